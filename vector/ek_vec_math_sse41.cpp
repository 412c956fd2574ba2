// Elementary functions of the Sse41 variant.
#define EK_VEC_TAG Sse41
#define EK_VEC_LEVEL 4
#include "vector/ek_vec_math_impl.h"
