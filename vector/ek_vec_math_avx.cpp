// Elementary functions of the Avx variant.
#define EK_VEC_TAG Avx
#define EK_VEC_LEVEL 5
#include "vector/ek_vec_math_impl.h"
