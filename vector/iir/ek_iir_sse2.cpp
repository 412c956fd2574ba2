// The IIR family of the Sse2 variant (group B).
#define EK_VEC_TAG Sse2
#define EK_VEC_LEVEL 1
#define EK_IIR_GROUP 1
#include "vector/iir/ek_iir_simd_impl.h"
#include "vector/iir/ek_iir_complex64_impl.h"
