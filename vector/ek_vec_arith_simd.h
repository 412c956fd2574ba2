// Building blocks shared by the per-variant kernel files of the arithmetic,
// complex, phase and flip families. Each variant file defines EK_VEC_TAG (Sse2,
// Sse3, Ssse3, Sse41, Avx) and EK_VEC_LEVEL (its dispatch index 1 to 5) and then
// includes the family's implementation header. Everything here has internal
// linkage, so each variant keeps its own copy compiled with its own flags.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <emmintrin.h>
#include <xmmintrin.h>
#if EK_VEC_LEVEL >= 2
#include <pmmintrin.h>
#endif
#if EK_VEC_LEVEL >= 3
#include <tmmintrin.h>
#endif
#if EK_VEC_LEVEL >= 4
#include <smmintrin.h>
#endif

#if EK_VEC_LEVEL >= 2 && !defined(__SSE3__)
#error "this variant needs SSE3 code generation"
#endif
#if EK_VEC_LEVEL >= 3 && !defined(__SSSE3__)
#error "this variant needs SSSE3 code generation"
#endif
#if EK_VEC_LEVEL >= 4 && !defined(__SSE4_1__)
#error "this variant needs SSE4.1 code generation"
#endif
#if defined(__AVX__)
#error "vector kernels must not use VEX-encoded instructions"
#endif

#define EKV_CAT2(a, b) a##_##b
#define EKV_CAT(a, b) EKV_CAT2(a, b)
#define EKV(name) EKV_CAT(name, EK_VEC_TAG)

namespace {

inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
inline bool Al16(const void* p) { return (Addr(p) & 15) == 0; }

// Element access that stays defined at any address.
template <class T>
inline T Ld(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline void St(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

inline uint32_t Bits(float f) { return Ld<uint32_t>(&f); }
inline float FromBits(uint32_t u) { return Ld<float>(&u); }

// Misaligned 16-byte loads: the SSE3 variants use the cache-line-split load.
inline __m128 LoadU(const float* p) {
#if EK_VEC_LEVEL >= 2
  return _mm_castsi128_ps(_mm_lddqu_si128(reinterpret_cast<const __m128i*>(p)));
#else
  return _mm_loadu_ps(p);
#endif
}
inline __m128d LoadUd(const double* p) {
#if EK_VEC_LEVEL >= 2
  return _mm_castsi128_pd(_mm_lddqu_si128(reinterpret_cast<const __m128i*>(p)));
#else
  return _mm_loadu_pd(p);
#endif
}
inline __m128i LoadUi(const void* p) {
#if EK_VEC_LEVEL >= 2
  return _mm_lddqu_si128(static_cast<const __m128i*>(p));
#else
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
#endif
}

template <bool Aligned>
inline __m128 LoadPs(const float* p) {
  if constexpr (Aligned)
    return _mm_load_ps(p);
  else
    return LoadU(p);
}
template <bool Aligned>
inline void StorePs(float* p, __m128 v) {
  if constexpr (Aligned)
    _mm_store_ps(p, v);
  else
    _mm_storeu_ps(p, v);
}

// Single-lane arithmetic through the SSE unit, so that every element of a
// kernel sees exactly the same operation whatever path it takes.
inline float AddF(float a, float b) { return _mm_cvtss_f32(_mm_add_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline float SubF(float a, float b) { return _mm_cvtss_f32(_mm_sub_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline float MulF(float a, float b) { return _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline float RsqrtEst(float s) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s))); }
inline float RcpEst(float s) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(s))); }
inline float SqrtF(float s) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(s))); }

// One Newton step on the reciprocal-square-root estimate:
// y = (-0.5 * (s*r)) * ((s*r)*r - 3).
inline float FastSqrtScalar(float s) {
  float r = RsqrtEst(s);
  float sr = MulF(s, r);
  return MulF(MulF(-0.5f, sr), SubF(MulF(sr, r), 3.0f));
}
inline __m128 FastSqrt4(__m128 s) {
  __m128 r = _mm_rsqrt_ps(s);
  __m128 sr = _mm_mul_ps(s, r);
  return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(-0.5f), sr), _mm_sub_ps(_mm_mul_ps(sr, r), _mm_set1_ps(3.0f)));
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b) {  // mask ? a : b
#if EK_VEC_LEVEL >= 4
  return _mm_blendv_ps(b, a, mask);
#else
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
#endif
}
inline __m128i SelectI(__m128i mask, __m128i a, __m128i b) {
#if EK_VEC_LEVEL >= 4
  return _mm_blendv_epi8(b, a, mask);
#else
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
#endif
}

inline __m128i MinI32(__m128i a, __m128i b) {
#if EK_VEC_LEVEL >= 4
  return _mm_min_epi32(a, b);
#else
  return SelectI(_mm_cmpgt_epi32(a, b), b, a);
#endif
}
inline __m128i MaxI32(__m128i a, __m128i b) {
#if EK_VEC_LEVEL >= 4
  return _mm_max_epi32(a, b);
#else
  return SelectI(_mm_cmpgt_epi32(a, b), a, b);
#endif
}

inline __m128 Reverse4(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

}  // namespace
