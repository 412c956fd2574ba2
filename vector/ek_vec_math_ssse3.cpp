// Elementary functions of the Ssse3 variant.
#define EK_VEC_TAG Ssse3
#define EK_VEC_LEVEL 3
#include "vector/ek_vec_math_impl.h"
