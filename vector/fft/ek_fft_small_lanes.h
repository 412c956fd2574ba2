// Four float lanes holding two interleaved complex values (re0, im0, re1, im1), the
// register of the small complex kernels. SIMD variants (EK_FFT_SMALL_SIMD 1) map it
// onto SSE/SSE2 instructions, the generic variant onto scalar floats; both give the
// same bits for the same operations. Internal linkage.
#pragma once

#include <cstdint>
#include <cstring>

#include "vector/fft/ek_fft_small_flow.h"

#if EK_FFT_SMALL_SIMD
#include <emmintrin.h>
#include <xmmintrin.h>
#if defined(__AVX__)
#error "vector kernels must not use VEX-encoded instructions"
#endif
#endif

namespace {

#if EK_FFT_SMALL_SIMD

struct V {
  __m128 m;
};
EKF_INLINE V Set(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
template <bool kAligned>
EKF_INLINE V Load(const float* p) {
  if constexpr (kAligned) return {_mm_load_ps(p)};
  return {_mm_loadu_ps(p)};
}
template <bool kAligned>
EKF_INLINE void Store(float* p, V v) {
  if constexpr (kAligned) {
    _mm_store_ps(p, v.m);
  } else {
    _mm_storeu_ps(p, v.m);
  }
}
// One complex value: 8-byte moves of the low lanes (upper lanes zero on load).
EKF_INLINE V Load2(const float* p) { return {_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))}; }
EKF_INLINE void Store2(float* p, V v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), v.m); }
EKF_INLINE void Store2Hi(float* p, V v) { _mm_storeh_pi(reinterpret_cast<__m64*>(p), v.m); }
EKF_INLINE V operator+(V a, V b) { return {_mm_add_ps(a.m, b.m)}; }
EKF_INLINE V operator-(V a, V b) { return {_mm_sub_ps(a.m, b.m)}; }
EKF_INLINE V operator*(V a, V b) { return {_mm_mul_ps(a.m, b.m)}; }
EKF_INLINE V operator*(V a, float f) { return {_mm_mul_ps(a.m, _mm_set1_ps(f))}; }
// Lanes 1, 0, 3, 2: real and imaginary parts exchanged.
EKF_INLINE V Swap(V a) { return {_mm_shuffle_ps(a.m, a.m, _MM_SHUFFLE(2, 3, 0, 1))}; }
// Sign bit flipped in the lanes of the mask (bit i = lane i), by exclusive or.
template <int kMask>
EKF_INLINE V Negate(V a) {
  const __m128i s = _mm_setr_epi32((kMask & 1) ? int32_t(0x80000000u) : 0, (kMask & 2) ? int32_t(0x80000000u) : 0,
                                   (kMask & 4) ? int32_t(0x80000000u) : 0, (kMask & 8) ? int32_t(0x80000000u) : 0);
  return {_mm_xor_ps(a.m, _mm_castsi128_ps(s))};
}
// (a0, a1, b0, b1) and (a2, a3, b2, b3).
EKF_INLINE V Low(V a, V b) { return {_mm_movelh_ps(a.m, b.m)}; }
EKF_INLINE V High(V a, V b) { return {_mm_movehl_ps(b.m, a.m)}; }
// The first complex value of lo, the second of hi.
EKF_INLINE V Join(V lo, V hi) { return {_mm_castpd_ps(_mm_move_sd(_mm_castps_pd(hi.m), _mm_castps_pd(lo.m)))}; }

#else

struct V {
  float f[4];
};
EKF_INLINE V Set(float a, float b, float c, float d) { return {{a, b, c, d}}; }
template <bool kAligned>
EKF_INLINE V Load(const float* p) {
  V v;
  std::memcpy(v.f, p, 16);
  return v;
}
template <bool kAligned>
EKF_INLINE void Store(float* p, V v) {
  std::memcpy(p, v.f, 16);
}
EKF_INLINE V Load2(const float* p) {
  V v{{0, 0, 0, 0}};
  std::memcpy(v.f, p, 8);
  return v;
}
EKF_INLINE void Store2(float* p, V v) { std::memcpy(p, v.f, 8); }
EKF_INLINE void Store2Hi(float* p, V v) { std::memcpy(p, v.f + 2, 8); }
EKF_INLINE V operator+(V a, V b) { return {{a.f[0] + b.f[0], a.f[1] + b.f[1], a.f[2] + b.f[2], a.f[3] + b.f[3]}}; }
EKF_INLINE V operator-(V a, V b) { return {{a.f[0] - b.f[0], a.f[1] - b.f[1], a.f[2] - b.f[2], a.f[3] - b.f[3]}}; }
EKF_INLINE V operator*(V a, V b) { return {{a.f[0] * b.f[0], a.f[1] * b.f[1], a.f[2] * b.f[2], a.f[3] * b.f[3]}}; }
EKF_INLINE V operator*(V a, float f) { return {{a.f[0] * f, a.f[1] * f, a.f[2] * f, a.f[3] * f}}; }
EKF_INLINE V Swap(V a) { return {{a.f[1], a.f[0], a.f[3], a.f[2]}}; }
template <int kMask>
EKF_INLINE V Negate(V a) {
  return {{(kMask & 1) ? -a.f[0] : a.f[0], (kMask & 2) ? -a.f[1] : a.f[1], (kMask & 4) ? -a.f[2] : a.f[2],
           (kMask & 8) ? -a.f[3] : a.f[3]}};
}
EKF_INLINE V Low(V a, V b) { return {{a.f[0], a.f[1], b.f[0], b.f[1]}}; }
EKF_INLINE V High(V a, V b) { return {{a.f[2], a.f[3], b.f[2], b.f[3]}}; }
EKF_INLINE V Join(V lo, V hi) { return {{lo.f[0], lo.f[1], hi.f[2], hi.f[3]}}; }

#endif

// -i z and +i z of both values.
EKF_INLINE V MinusI(V a) { return Negate<0b1010>(Swap(a)); }
EKF_INLINE V PlusI(V a) { return Negate<0b0101>(Swap(a)); }
// Each value times (c + i s): (re c + im (-s), im c + re s).
EKF_INLINE V Rotate(V a, float c0, float s0, float c1, float s1) {
  return a * Set(c0, c0, c1, c1) + Swap(a) * Set(-s0, s0, -s1, s1);
}

}  // namespace
