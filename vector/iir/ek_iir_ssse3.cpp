// The IIR family of the Ssse3 variant (group A).
#define EK_VEC_TAG Ssse3
#define EK_VEC_LEVEL 3
#define EK_IIR_GROUP 2
#include "vector/iir/ek_iir_simd_impl.h"
