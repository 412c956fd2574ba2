// Dispatch tables of the statistics (no stubs).
#include "vector/ek_vec_stats.h"

// Binds each single-precision statistic to its per-variant implementations, one array per
// operation; slot order must match the variant numbering, because a function is picked purely by
// index.
const VecMax32fFn VecMax32fTable[VecVariantCount] = EK_VEC_SIX(VecMax32f);
const VecMin32fFn VecMin32fTable[VecVariantCount] = EK_VEC_SIX(VecMin32f);
const VecMinMax32fFn VecMinMax32fTable[VecVariantCount] = EK_VEC_SIX(VecMinMax32f);
const VecMaxIndex32fFn VecMaxIndex32fTable[VecVariantCount] = EK_VEC_SIX(VecMaxIndex32f);
const VecMinIndex32fFn VecMinIndex32fTable[VecVariantCount] = EK_VEC_SIX(VecMinIndex32f);
const VecDotProduct32fFn VecDotProduct32fTable[VecVariantCount] = EK_VEC_SIX(VecDotProduct32f);
