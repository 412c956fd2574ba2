// Elementary functions of the Sse3 variant.
#define EK_VEC_TAG Sse3
#define EK_VEC_LEVEL 2
#include "vector/ek_vec_math_impl.h"
