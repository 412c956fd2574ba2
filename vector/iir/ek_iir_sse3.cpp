// The IIR family of the Sse3 variant (group B).
#define EK_VEC_TAG Sse3
#define EK_VEC_LEVEL 2
#define EK_IIR_GROUP 1
#include "vector/iir/ek_iir_simd_impl.h"
