// Bartlett, Hann and Blackman windows of the vector library, symmetric (both
// ends on the window's zeros, theta = 2 pi / (N - 1)).
//
// Every form returns -8 for a null array (tested first), -6 for N below 3, else 0.
// Element k and element N-1-k get the same weight; the middle element of an odd
// N is never multiplied (the out-of-place forms copy it); N = 3 stores +0 at both
// ends. The weights are produced incrementally, never by one cosine per element,
// and each variant has its own method, so results differ in the last bits:
//   Bartlett  Gen: slope and its sum in double, +0 stored at the ends.
//             Sse2..Avx: single-precision weights k x slope over blocks of four
//             pairs from both ends, the rest in double; more than 640 or fewer than 4
//             pairs go one pair at a time in double. The ends are multiplied by 0.
//   Hann      Gen: rotation (u, v) -> (uc - vs, vc + us) in double.
//             Sse2, Ssse3, Sse41, Avx: Chebyshev recurrence with step 2 in double.
//             Sse3: Chebyshev recurrence with step 1, single-precision weights over
//             blocks of four pairs, all in double above 512 pairs.
//   Blackman  Gen: rotation in double, multiplied ends.
//             Sse2..Avx: Chebyshev recurrence, single-precision weights over blocks
//             of four pairs, the rest in double, all in double above 512 pairs;
//             +0 stored at both ends after the walk.
// WinBlackmanInPlace32f is WinBlackmanAlphaInPlace32f with alpha = -0.16f.
#pragma once

#include <cstdint>

#include "vector/ek_vec_dispatch.h"

// Operation tables: WinBartlettInPlace32f is table 37, WinBlackmanInPlace32f 38,
// WinHannInPlace32f 39.
EK_VEC_FAMILY(WinBartlettInPlace32f, int32_t, (float* values, int32_t len))
EK_VEC_FAMILY(WinBlackmanInPlace32f, int32_t, (float* values, int32_t len))
EK_VEC_FAMILY(WinHannInPlace32f, int32_t, (float* values, int32_t len))
EK_VEC_FAMILY(WinBlackmanAlphaInPlace32f, int32_t, (float* values, int32_t len, float alpha))

inline constexpr float WinBlackmanAlpha = -0.16f;
// Beyond these pair counts the block methods give way to double-precision weights.
inline constexpr int32_t WinBartlettBlockPairs = 640;
inline constexpr int32_t WinChebyshevBlockPairs = 512;

// Out-of-place forms (src and dst of len floats, not overlapping) and in-place
// forms over len complex elements (both parts scaled by one weight), with the
// weights of the in-place form of the same tag; no tables.
#define EK_VEC_WINDOW_FORMS(T)                                           \
  int32_t WinBartlett32f_##T(const float* src, float* dst, int32_t len); \
  int32_t WinHann32f_##T(const float* src, float* dst, int32_t len);     \
  int32_t WinBlackman32f_##T(const float* src, float* dst, int32_t len); \
  int32_t WinBartlettInPlace32fc_##T(float* values, int32_t len);        \
  int32_t WinHannInPlace32fc_##T(float* values, int32_t len);            \
  int32_t WinBlackmanInPlace32fc_##T(float* values, int32_t len);
EK_VEC_WINDOW_FORMS(Gen)
EK_VEC_WINDOW_FORMS(Sse2)
EK_VEC_WINDOW_FORMS(Sse3)
EK_VEC_WINDOW_FORMS(Ssse3)
EK_VEC_WINDOW_FORMS(Sse41)
EK_VEC_WINDOW_FORMS(Avx)
#undef EK_VEC_WINDOW_FORMS
