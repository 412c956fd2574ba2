// Elementary functions of the Sse2 variant.
#define EK_VEC_TAG Sse2
#define EK_VEC_LEVEL 1
#include "vector/ek_vec_math_impl.h"
