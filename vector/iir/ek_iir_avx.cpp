// The IIR family of the Avx variant (group A).
#define EK_VEC_TAG Avx
#define EK_VEC_LEVEL 5
#define EK_IIR_GROUP 2
#include "vector/iir/ek_iir_simd_impl.h"
