// The IIR family of the Sse41 variant (group A).
#define EK_VEC_TAG Sse41
#define EK_VEC_LEVEL 4
#define EK_IIR_GROUP 2
#include "vector/iir/ek_iir_simd_impl.h"
