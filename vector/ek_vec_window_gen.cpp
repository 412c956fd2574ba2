// Window functions of the Gen variant.
#define EK_VEC_TAG Gen
#define EK_VEC_LEVEL 0
#include "vector/ek_vec_window_impl.h"
