// Dispatch tables of the window functions (no stubs).
#include "vector/ek_vec_window.h"

// Gives the in-place real windows one entry per variant; the slot chosen also affects the last
// result bits, since variants compute their weights differently.
const WinBartlettInPlace32fFn WinBartlettInPlace32fTable[VecVariantCount] = EK_VEC_SIX(WinBartlettInPlace32f);
const WinBlackmanInPlace32fFn WinBlackmanInPlace32fTable[VecVariantCount] = EK_VEC_SIX(WinBlackmanInPlace32f);
const WinHannInPlace32fFn WinHannInPlace32fTable[VecVariantCount] = EK_VEC_SIX(WinHannInPlace32f);
const WinBlackmanAlphaInPlace32fFn WinBlackmanAlphaInPlace32fTable[VecVariantCount] =
    EK_VEC_SIX(WinBlackmanAlphaInPlace32f);
