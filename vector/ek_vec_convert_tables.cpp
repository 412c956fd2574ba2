// Dispatch tables of the integer-to-float conversions (no stubs).
#include "vector/ek_vec_convert.h"

const VecConvert16sTo32fFn VecConvert16sTo32fTable[VecVariantCount] = EK_VEC_SIX(VecConvert16sTo32f);
const VecConvert32sTo32fFn VecConvert32sTo32fTable[VecVariantCount] = EK_VEC_SIX(VecConvert32sTo32f);
