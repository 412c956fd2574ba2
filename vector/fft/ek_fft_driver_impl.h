// Real FFT drivers and the real split, shared by every variant's source.
//
// The forward transform runs a complex FFT of M = N/2 points on z[m] = (x[2m],
// x[2m+1]), packs X[0] and X[N/2] into bin 0 and splits bins 1..M-1 into the real
// spectrum; the inverse runs those steps backwards. Each variant's file instantiates
// the drivers with its own kernels and path limits.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "vector/ek_vec_arith.h"
#include "vector/ek_vec_core.h"
#include "vector/fft/ek_fft.h"
#include "vector/fft/ek_fft_small.h"

namespace {

// ---- Real split.
//
// Forward, bins k and M-k with X = Z[k], Y = Z[M-k], A = 0.5 cos, B = 0.5 - 0.5 sin:
//   d = Xr - Yr, s = Yi + Xi, T = s*A + d*B, U = s*B - d*A,
//   bin k = (Yr + T, U - Yi), bin M-k = (Xr - T, U - Xi); bin M/2 conjugated.
// Inverse, with U = cos, V = -sin, from src into dst:
//   d = Xr - Yr, r = Xr + Yr, s = Xi + Yi, e = Xi - Yi, P = V*s + U*d, R = V*d - U*s,
//   bin k = (r + R, e + P), bin M-k = (r - R, P - e); bin M/2 = (2 Xr, -2 Xi).

// Generic members: plain (first, second) pairs indexed by k.
inline void FftSplitForwardPlain(float* data, int32_t m, const float* table) {
  for (int32_t k = 1; k < m / 2; ++k) {
    float* x = data + 2 * k;
    float* y = data + 2 * (m - k);
    const float xr = x[0], xi = x[1], yr = y[0], yi = y[1];
    const float a = table[2 * k], b = table[2 * k + 1];
    const float d = xr - yr, s = yi + xi;
    const float t = s * a + d * b, u = s * b - d * a;
    x[0] = yr + t;
    x[1] = u - yi;
    y[0] = xr - t;
    y[1] = u - xi;
  }
  if (m >= 2) data[m + 1] = -data[m + 1];
}

inline void FftSplitInversePlain(const float* src, float* dst, int32_t m, const float* table) {
  if (m >= 2) {
    const float hr = src[m], hi = src[m + 1];
    dst[m] = 2.0f * hr;
    dst[m + 1] = -(2.0f * hi);
  }
  for (int32_t k = 1; k < m / 2; ++k) {
    const float xr = src[2 * k], xi = src[2 * k + 1];
    const float yr = src[2 * (m - k)], yi = src[2 * (m - k) + 1];
    const float uu = table[2 * k], vv = table[2 * k + 1];
    const float d = xr - yr, r = xr + yr, s = xi + yi, e = xi - yi;
    const float p = vv * s + uu * d, q = vv * d - uu * s;
    dst[2 * k] = r + q;
    dst[2 * k + 1] = e + p;
    dst[2 * (m - k)] = r - q;
    dst[2 * (m - k) + 1] = p - e;
  }
}

// SIMD members: four pairs per step. Front bins 4g+1..4g+4 go into lanes in the order
// 4g+2, 4g+1, 4g+4, 4g+3, their partners M-4g-2, M-4g-1, M-4g-4, M-4g-3 likewise, so
// one 32-byte table group (four first values, four second values) applies lane by
// lane. The last step (front lane 4g+4 = M/2) drops its results for bin M/2.
struct FftLanes {
  __m128 re, im;
};

inline FftLanes FftLoadFront(const float* p) {  // p: bin 4g+1
  const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
  return {_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 2, 0, 2)), _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 3, 1, 3))};
}
template <bool Aligned>
inline FftLanes FftLoadBack(const float* p) {                            // p: bin M-4g-4
  const __m128 lo = Aligned ? _mm_load_ps(p) : _mm_loadu_ps(p);          // M-4g-4, M-4g-3
  const __m128 hi = Aligned ? _mm_load_ps(p + 4) : _mm_loadu_ps(p + 4);  // M-4g-2, M-4g-1
  return {_mm_shuffle_ps(hi, lo, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(hi, lo, _MM_SHUFFLE(3, 1, 3, 1))};
}
// Front results: bins 4g+1..4g+3 always, 4g+4 unless last.
inline void FftStoreFront(float* p, FftLanes v, bool last) {
  const __m128 lo = _mm_unpacklo_ps(v.re, v.im);  // 4g+2, 4g+1
  const __m128 hi = _mm_unpackhi_ps(v.re, v.im);  // 4g+4, 4g+3
  _mm_storeu_ps(p, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
  const __m128 h = _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2));
  if (last) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p + 4), h);
  } else {
    _mm_storeu_ps(p + 4, h);
  }
}
// Back results: bins M-4g-3..M-4g-1 always, M-4g-4 unless last.
template <bool Aligned>
inline void FftStoreBack(float* p, FftLanes v, bool last) {
  const __m128 hi = _mm_unpacklo_ps(v.re, v.im);  // M-4g-2, M-4g-1
  const __m128 lo = _mm_unpackhi_ps(v.re, v.im);  // M-4g-4, M-4g-3
  if (Aligned) {
    _mm_store_ps(p + 4, hi);
  } else {
    _mm_storeu_ps(p + 4, hi);
  }
  if (last) {
    _mm_storeh_pi(reinterpret_cast<__m64*>(p + 2), lo);
  } else if (Aligned) {
    _mm_store_ps(p, lo);
  } else {
    _mm_storeu_ps(p, lo);
  }
}

template <bool Aligned>
inline void FftSplitForwardStep(float* data, int32_t m, const float* table, int32_t g, bool last) {
  float* front = data + 2 * (4 * g + 1);
  float* back = data + 2 * (m - 4 * g - 4);
  const FftLanes x = FftLoadFront(front);
  const FftLanes y = FftLoadBack<Aligned>(back);
  const __m128 a = _mm_load_ps(table + 8 * g), b = _mm_load_ps(table + 8 * g + 4);
  const __m128 d = _mm_sub_ps(x.re, y.re), s = _mm_add_ps(y.im, x.im);
  const __m128 t = _mm_add_ps(_mm_mul_ps(s, a), _mm_mul_ps(d, b));
  const __m128 u = _mm_sub_ps(_mm_mul_ps(s, b), _mm_mul_ps(d, a));
  FftStoreFront(front, {_mm_add_ps(y.re, t), _mm_sub_ps(u, y.im)}, last);
  FftStoreBack<Aligned>(back, {_mm_sub_ps(x.re, t), _mm_sub_ps(u, x.im)}, last);
}

template <bool Aligned>
void FftSplitForwardLoop(float* data, int32_t m, const float* table) {
  const int32_t steps = m / 8;
  for (int32_t g = 0; g < steps - 1; ++g) FftSplitForwardStep<Aligned>(data, m, table, g, false);
  FftSplitForwardStep<Aligned>(data, m, table, steps - 1, true);
  data[m + 1] = -data[m + 1];
}

template <bool Aligned>
inline void FftSplitInverseStep(const float* src, float* dst, int32_t m, const float* table, int32_t g, bool last) {
  const FftLanes x = FftLoadFront(src + 2 * (4 * g + 1));
  const FftLanes y = FftLoadBack<Aligned>(src + 2 * (m - 4 * g - 4));
  const __m128 uu = _mm_load_ps(table + 8 * g), vv = _mm_load_ps(table + 8 * g + 4);
  const __m128 d = _mm_sub_ps(x.re, y.re), r = _mm_add_ps(x.re, y.re);
  const __m128 s = _mm_add_ps(x.im, y.im), e = _mm_sub_ps(x.im, y.im);
  const __m128 p = _mm_add_ps(_mm_mul_ps(vv, s), _mm_mul_ps(uu, d));
  const __m128 q = _mm_sub_ps(_mm_mul_ps(vv, d), _mm_mul_ps(uu, s));
  FftStoreFront(dst + 2 * (4 * g + 1), {_mm_add_ps(r, q), _mm_add_ps(e, p)}, last);
  FftStoreBack<Aligned>(dst + 2 * (m - 4 * g - 4), {_mm_sub_ps(r, q), _mm_sub_ps(p, e)}, last);
}

template <bool Aligned>
void FftSplitInverseLoop(const float* src, float* dst, int32_t m, const float* table) {
  const float hr = src[m], hi = src[m + 1];
  const int32_t steps = m / 8;
  for (int32_t g = 0; g < steps - 1; ++g) FftSplitInverseStep<Aligned>(src, dst, m, table, g, false);
  FftSplitInverseStep<Aligned>(src, dst, m, table, steps - 1, true);
  dst[m] = 2.0f * hr;
  dst[m + 1] = -(2.0f * hi);
}

inline bool FftEndAligned(const float* p, int32_t m) { return (reinterpret_cast<uintptr_t>(p + 2 * m) & 15) == 0; }

// m: a multiple of 8. smallUnaligned sends m = 8 to the unaligned loop.
inline void FftSplitForwardGrouped(float* data, int32_t m, const float* table, bool smallUnaligned) {
  if (FftEndAligned(data, m) && !(smallUnaligned && m == 8)) {
    FftSplitForwardLoop<true>(data, m, table);
  } else {
    FftSplitForwardLoop<false>(data, m, table);
  }
}
inline void FftSplitInverseGrouped(const float* src, float* dst, int32_t m, const float* table, bool smallUnaligned) {
  if (FftEndAligned(src, m) && FftEndAligned(dst, m) && !(smallUnaligned && m == 8)) {
    FftSplitInverseLoop<true>(src, dst, m, table);
  } else {
    FftSplitInverseLoop<false>(src, dst, m, table);
  }
}

// ---- Drivers.

// A variant's path limits (real orders) and kernels. Orders up to realMax use the
// real kernels, up to smallMax the small complex ones, up to oneCallMax the one-call
// complex FFT, up to passesMax bit reversal then passes, above that the large one.
struct FftDriverOps {
  int32_t realMax, smallMax, oneCallMax, passesMax;
  const FftSmallKernelTable* forwardKernels;
  const FftSmallKernelTable* inverseKernels;
  void (*complexForward)(const float*, float*, int32_t, const float*, const int32_t*, float*);
  void (*complexInverse)(const float*, float*, int32_t, const float*, const int32_t*, float*);
  void (*reverseInPlace)(float*, int32_t, const int32_t*);
  void (*reverseCopy)(const float*, float*, int32_t, const int32_t*);
  void (*passes[2])(float*, int32_t, const float*, float*);  // forward, inverse
  void (*large[2])(const FftSpecReal32f*, const float*, float*, int32_t, float*);
  void (*post)(float*, int32_t, int32_t, const float*);
  void (*pre)(const float*, float*, int32_t, int32_t, const float*);
  int32_t (*scale)(float, float*, int32_t);
};

// Checks shared by both drivers; 0 when the transform may go on.
inline int32_t FftDriverCheck(const float* src, const float* dst, const FftSpecReal32f* spec) {
  if (!spec) return VecErrNullPointer;
  if (spec->id != FftSpecId) return VecErrWrongObject;
  if (!src || !dst) return VecErrNullPointer;
  return VecOk;
}

// The 32-byte-aligned work area for the complex FFT (or none).
class FftWorkArea {
 public:
  FftWorkArea(const FftSpecReal32f* spec, uint8_t* buffer) {
    if (spec->workBytes <= 0) return;
    if (buffer) {
      work_ = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(buffer) + 31) & ~uintptr_t{31});
    } else {
      owned_ = VecAlignedMalloc(spec->workBytes);
      work_ = static_cast<float*>(owned_);
      failed_ = owned_ == nullptr;
    }
  }
  ~FftWorkArea() { VecAlignedFree(owned_); }
  FftWorkArea(const FftWorkArea&) = delete;
  FftWorkArea& operator=(const FftWorkArea&) = delete;
  bool failed() const { return failed_; }
  float* get() const { return work_; }

 private:
  float* work_ = nullptr;
  void* owned_ = nullptr;
  bool failed_ = false;
};

// The complex FFT in dst of the M values read from src (inverse: src == dst).
inline void FftDriverComplex(const FftDriverOps& ops, bool inverse, const float* src, float* dst,
                             const FftSpecReal32f* spec, float* work) {
  const int32_t order = spec->order, c = order - 1, m = int32_t{1} << c;
  const bool scaled = inverse ? spec->scaleInverse == 1 : spec->scaleForward == 1;
  const FftSmallKernelTable& kernels = inverse ? *ops.inverseKernels : *ops.forwardKernels;
  if (order <= ops.smallMax) {
    if (scaled) {
      kernels.complexScaled[c](src, dst, spec->scaleFactor);
    } else {
      kernels.complex[c](src, dst);
    }
    return;
  }
  if (order > ops.passesMax) {
    ops.large[inverse](spec, src, dst, c, work);
    return;
  }
  if (order <= ops.oneCallMax) {
    (inverse ? ops.complexInverse : ops.complexForward)(src, dst, m, spec->TwiddleTable(), spec->BitRevTable(), work);
  } else {
    if (src == dst) {
      ops.reverseInPlace(dst, m, spec->BitRevTable());
    } else {
      ops.reverseCopy(src, dst, m, spec->BitRevTable());
    }
    ops.passes[inverse](dst, m, spec->TwiddleTable(), work);
  }
  if (scaled) ops.scale(spec->scaleFactor, dst, 2 * m);
}

inline int32_t FftDriverForward(const FftDriverOps& ops, const float* src, float* dst, const FftSpecReal32f* spec,
                                uint8_t* buffer) {
  if (const int32_t status = FftDriverCheck(src, dst, spec)) return status;
  const int32_t order = spec->order;
  if (order <= ops.realMax) {
    if (spec->scaleForward == 1) {
      ops.forwardKernels->realScaled[order](src, dst, spec->scaleFactor);
    } else {
      ops.forwardKernels->real[order](src, dst);
    }
    return VecOk;
  }
  FftWorkArea work(spec, buffer);
  if (work.failed()) return VecErrAllocation;
  FftDriverComplex(ops, false, src, dst, spec, work.get());
  const float a = dst[0], b = dst[1];
  dst[0] = a + b;
  dst[1] = a - b;
  ops.post(dst, int32_t{1} << (order - 1), 1, spec->RealForwardTable());
  return VecOk;
}

inline int32_t FftDriverInverse(const FftDriverOps& ops, const float* src, float* dst, const FftSpecReal32f* spec,
                                uint8_t* buffer) {
  if (const int32_t status = FftDriverCheck(src, dst, spec)) return status;
  const int32_t order = spec->order;
  if (order <= ops.realMax) {
    if (spec->scaleInverse == 1) {
      ops.inverseKernels->realScaled[order](src, dst, spec->scaleFactor);
    } else {
      ops.inverseKernels->real[order](src, dst);
    }
    return VecOk;
  }
  FftWorkArea work(spec, buffer);
  if (work.failed()) return VecErrAllocation;
  const float a = src[0], b = src[1];
  ops.pre(src, dst, int32_t{1} << (order - 1), -1, spec->RealInverseTable());
  dst[0] = a + b;
  dst[1] = a - b;
  FftDriverComplex(ops, true, dst, dst, spec, work.get());
  return VecOk;
}

}  // namespace

// The drivers of variant T, with its split members defined elsewhere.
#define EK_FFT_DRIVER_MEMBERS(T, ops)                                                                           \
  int32_t FftRealForwardDriver_##T(const float* src, float* dst, const FftSpecReal32f* spec, uint8_t* buffer) { \
    return FftDriverForward(ops, src, dst, spec, buffer);                                                       \
  }                                                                                                             \
  int32_t FftRealInverseDriver_##T(const float* src, float* dst, const FftSpecReal32f* spec, uint8_t* buffer) { \
    return FftDriverInverse(ops, src, dst, spec, buffer);                                                       \
  }

// The split members and drivers of an SSE-class variant with path limits oneCallMax
// and passesMax (real orders).
#define EK_FFT_DRIVER_SIMD(T, oneCallMax, passesMax, smallUnaligned)                                 \
  void FftRealForwardPost_##T(float* data, int32_t m, int32_t, const float* table) {                 \
    FftSplitForwardGrouped(data, m, table, smallUnaligned);                                          \
  }                                                                                                  \
  void FftRealInversePre_##T(const float* src, float* dst, int32_t m, int32_t, const float* table) { \
    FftSplitInverseGrouped(src, dst, m, table, smallUnaligned);                                      \
  }                                                                                                  \
  namespace {                                                                                        \
  void FftPassesForward(float* data, int32_t m, const float* tw, float* work) {                      \
    FftComplexForwardPasses_##T(data, m, tw, work, 1);                                               \
  }                                                                                                  \
  void FftPassesInverse(float* data, int32_t m, const float* tw, float* work) {                      \
    FftComplexInversePasses_##T(data, m, tw, work, 1);                                               \
  }                                                                                                  \
  const FftDriverOps kDriverOps = {FftRealMax_##T,                                                   \
                                   6,                                                                \
                                   oneCallMax,                                                       \
                                   passesMax,                                                        \
                                   &FftSmallForwardKernels_##T,                                      \
                                   &FftSmallInverseKernels_##T,                                      \
                                   FftComplexForward_##T,                                            \
                                   FftComplexInverse_##T,                                            \
                                   FftBitReverseInPlace_##T,                                         \
                                   FftBitReverseCopy_##T,                                            \
                                   {FftPassesForward, FftPassesInverse},                             \
                                   {FftLargeForward_##T, FftLargeInverse_##T},                       \
                                   FftRealForwardPost_##T,                                           \
                                   FftRealInversePre_##T,                                            \
                                   VecMulScalarInPlace32f_##T};                                      \
  }                                                                                                  \
  EK_FFT_DRIVER_MEMBERS(T, kDriverOps)
