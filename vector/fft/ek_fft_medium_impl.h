// Medium-order complex FFT kernels, shared by the SIMD variants' sources (internal
// linkage). SSE and SSE2 operations only.
//
// Every kernel is one schedule on the quad-split layout: a first pass that turns the
// input into 4-point transforms (Sse2 odd orders: 8-point ones), radix-4 passes of
// span s = 4, 16, ... each reading its own twiddle sub-table, and a last pass (radix 4
// of span n/4, or radix 2 of span n/2) that writes the result. The order in which the
// butterflies run (blocks, gather orders) never changes a bit of the result.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "vector/fft/ek_fft.h"

namespace {

constexpr FftKernelConstantBlock FftKernelConstantValues() {
  const float r = std::bit_cast<float>(0x3F3504F4u);
  const uint32_t z = 0, s = 0x80000000u;
  return {{1.0f, r, 0.0f, -r}, {0.0f, -r, -1.0f, -r}, {z, z, s, z}, {z, z, z, s}, {s, z, s, z}};
}

// How a variant arranges the schedule.
struct FftMediumShape {
  int32_t block;     // points per cache block (passes up to span 256 run block by block above it); 0: none
  bool radix8First;  // odd orders: 8-point first pass with the constants, radix-4 from span 8, no radix-2 pass
  bool wideGather;   // the first pass reads four adjacent points per place from n = 2048 on (aligned source)
};

struct FftV {
  __m128 re, im;
};

inline FftV operator+(FftV a, FftV b) { return {_mm_add_ps(a.re, b.re), _mm_add_ps(a.im, b.im)}; }
inline FftV operator-(FftV a, FftV b) { return {_mm_sub_ps(a.re, b.re), _mm_sub_ps(a.im, b.im)}; }
// a - i*t and a + i*t.
inline FftV FftMinusI(FftV a, FftV t) { return {_mm_add_ps(a.re, t.im), _mm_sub_ps(a.im, t.re)}; }
inline FftV FftPlusI(FftV a, FftV t) { return {_mm_sub_ps(a.re, t.im), _mm_add_ps(a.im, t.re)}; }

// x times (c + i*d), or times its conjugate for the inverse.
template <bool kInv>
inline FftV FftMul(FftV x, __m128 c, __m128 d) {
  if (kInv)
    return {_mm_add_ps(_mm_mul_ps(x.re, c), _mm_mul_ps(x.im, d)), _mm_sub_ps(_mm_mul_ps(x.im, c), _mm_mul_ps(x.re, d))};
  return {_mm_sub_ps(_mm_mul_ps(x.re, c), _mm_mul_ps(x.im, d)), _mm_add_ps(_mm_mul_ps(x.re, d), _mm_mul_ps(x.im, c))};
}

// 4-point transform of (a, b, c, d) taken a quarter apart.
template <bool kInv>
inline void FftBfly4(FftV a, FftV b, FftV c, FftV d, FftV* y) {
  const FftV s0 = a + c, d0 = a - c, s1 = b + d, d1 = b - d;
  y[0] = s0 + s1;
  y[2] = s0 - s1;
  y[1] = kInv ? FftPlusI(d0, d1) : FftMinusI(d0, d1);
  y[3] = kInv ? FftMinusI(d0, d1) : FftPlusI(d0, d1);
}

// Radix-4 butterfly with the three twiddles of one 24-float record: x1 (offset s)
// takes w^2r, x2 (offset 2s) w^r, x3 (offset 3s) w^3r.
template <bool kInv>
inline void FftRadix4Step(FftV x0, FftV x1, FftV x2, FftV x3, const float* rec, FftV* y) {
  FftBfly4<kInv>(x0, FftMul<kInv>(x2, _mm_load_ps(rec), _mm_load_ps(rec + 4)),
                 FftMul<kInv>(x1, _mm_load_ps(rec + 8), _mm_load_ps(rec + 12)),
                 FftMul<kInv>(x3, _mm_load_ps(rec + 16), _mm_load_ps(rec + 20)), y);
}

// Radix-8 join of two 4-point transforms p (first) and q: p + C q, p - C q.
template <bool kInv>
inline void FftRadix8Join(FftV p, FftV q, const FftKernelConstantBlock* k, FftV* lo, FftV* hi) {
  const FftV v = FftMul<kInv>(q, _mm_load_ps(k->cosines), _mm_load_ps(k->negSines));
  *lo = p + v;
  *hi = p - v;
}

inline FftV FftLoadGroup(const float* w, int64_t g) { return {_mm_load_ps(w + 8 * g), _mm_load_ps(w + 8 * g + 4)}; }
inline void FftStoreGroup(float* w, int64_t g, FftV v) {
  _mm_store_ps(w + 8 * g, v.re);
  _mm_store_ps(w + 8 * g + 4, v.im);
}
// Two interleaved points each from a and b as one vector of four lanes.
inline FftV FftDeinterleave(__m128 a, __m128 b) {
  return {_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))};
}
inline void FftTranspose(FftV* v) {
  _MM_TRANSPOSE4_PS(v[0].re, v[1].re, v[2].re, v[3].re);
  _MM_TRANSPOSE4_PS(v[0].im, v[1].im, v[2].im, v[3].im);
}

// Writers of a pass: group g of the result.
struct FftToWork {
  float* p;
  void operator()(int64_t g, FftV v) const { FftStoreGroup(p, g, v); }
};
struct FftToQuad {
  float* p;
  void operator()(int64_t g, FftV v) const {
    _mm_storeu_ps(p + 8 * g, v.re);
    _mm_storeu_ps(p + 8 * g + 4, v.im);
  }
};
struct FftToInterleaved {
  float* p;
  void operator()(int64_t g, FftV v) const {
    _mm_storeu_ps(p + 8 * g, _mm_unpacklo_ps(v.re, v.im));
    _mm_storeu_ps(p + 8 * g + 4, _mm_unpackhi_ps(v.re, v.im));
  }
};
struct FftToPlanar {
  float* re;
  float* im;
  void operator()(int64_t g, FftV v) const {
    _mm_storeu_ps(re + 4 * g, v.re);
    _mm_storeu_ps(im + 4 * g, v.im);
  }
};

// The radix-4 butterfly on groups b, b + q, b + 2q, b + 3q with record rec; it reads
// its four groups before out writes them.
template <bool kInv, class Out>
inline void FftRadix4At(const float* w, int64_t b, int64_t q, const float* rec, Out out) {
  FftV y[4];
  FftRadix4Step<kInv>(FftLoadGroup(w, b), FftLoadGroup(w, b + q), FftLoadGroup(w, b + 2 * q),
                      FftLoadGroup(w, b + 3 * q), rec, y);
  out(b, y[0]);
  out(b + q, y[1]);
  out(b + 2 * q, y[2]);
  out(b + 3 * q, y[3]);
}

// Radix-4 pass of span s over `points` points of the work area w (groups of 4s).
template <bool kInv, class Out>
void FftRadix4Pass(const float* w, int64_t points, int64_t s, const float* tw, Out out) {
  const int64_t q = s / 4;
  if (q == 1) {  // one record for every butterfly: a single loop
    for (int64_t b = 0; b < points / 4; b += 4) FftRadix4At<kInv>(w, b, 1, tw, out);
    return;
  }
  for (int64_t base = 0; base < points / 4; base += 4 * q) {
    for (int64_t g = 0; g < q; ++g) FftRadix4At<kInv>(w, base + g, q, tw + 24 * g, out);
  }
}

// Radix-2 pass of span h over `points` points (groups of 2h), 8-float records.
template <bool kInv, class Out>
void FftRadix2Pass(const float* w, int64_t points, int64_t h, const float* tw, Out out) {
  const int64_t q = h / 4;
  for (int64_t base = 0; base < points / 4; base += 2 * q) {
    for (int64_t g = 0; g < q; ++g) {
      const FftV a = FftLoadGroup(w, base + g);
      const FftV v = FftMul<kInv>(FftLoadGroup(w, base + q + g), _mm_load_ps(tw + 8 * g), _mm_load_ps(tw + 8 * g + 4));
      out(base + g, a + v);
      out(base + q + g, a - v);
    }
  }
}

// First pass on four quarter vectors x[Q] (lane l: the point j_l + Q*n/4): the 4-point
// transforms, transposed into one group per lane (lane l -> groups[l]).
template <bool kInv>
inline void FftFirstGroups(const FftV* x, const int64_t* groups, float* w) {
  FftV y[4];
  FftBfly4<kInv>(x[0], x[1], x[2], x[3], y);
  FftTranspose(y);
  for (int l = 0; l < 4; ++l) FftStoreGroup(w, groups[l], y[l]);
}

// Fused first passes on 16 bit-reversed points given as four runs of four (lane j of
// r[k]: point 4k + j): the 4-point transforms, then the span-4 pass with the first
// record (or, with k set, two radix-8 joins), into groups g0..g0+3 of w.
template <bool kInv>
inline void FftFusedRun(FftV* r, float* w, int64_t g0, const float* tw, const FftKernelConstantBlock* k) {
  FftTranspose(r);
  FftV y[4];
  FftBfly4<kInv>(r[0], r[2], r[1], r[3], y);
  FftTranspose(y);
  FftV z[4];
  if (k) {
    FftRadix8Join<kInv>(y[0], y[1], k, &z[0], &z[1]);
    FftRadix8Join<kInv>(y[2], y[3], k, &z[2], &z[3]);
  } else {
    FftRadix4Step<kInv>(y[0], y[1], y[2], y[3], tw, z);
  }
  for (int l = 0; l < 4; ++l) FftStoreGroup(w, g0 + l, z[l]);
}

inline bool FftAligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// The schedule of n = 2^m points.
struct FftSchedule {
  int64_t n;
  int64_t firstSpan;  // span of the first radix-4 pass (4, or 8 after an 8-point first pass)
  bool radix2Last;
  const float* tw;

  FftSchedule(int64_t points, const FftMediumShape& shape, const float* twiddles) : n(points), tw(twiddles) {
    const bool odd = (std::countr_zero(static_cast<uint64_t>(points)) & 1) != 0;
    firstSpan = shape.radix8First && odd ? 8 : 4;
    radix2Last = odd && !shape.radix8First;
  }
  // The last radix-4 span (4s <= n).
  int64_t TopSpan() const {
    int64_t s = firstSpan;
    while (16 * s <= n) s *= 4;
    return s;
  }
  const float* Sub(int64_t s) const {
    int64_t off = 0;
    for (int64_t t = firstSpan; t < s; t *= 4) off += 6 * t;
    return tw + off;
  }
  // Radix-4 passes from span `from` up to `to` (inclusive) that are not the last pass.
  template <bool kInv>
  void Middle(float* w, int64_t points, int64_t from, int64_t to) const {
    const int64_t top = radix2Last ? TopSpan() : TopSpan() / 4;
    for (int64_t s = from; s <= top && s <= to; s *= 4) FftRadix4Pass<kInv>(w, points, s, Sub(s), FftToWork{w});
  }
  template <bool kInv, class Out>
  void Last(const float* w, int64_t points, Out out) const {
    if (radix2Last) {
      FftRadix2Pass<kInv>(w, points, n / 2, Sub(4 * TopSpan()), out);
    } else {
      FftRadix4Pass<kInv>(w, points, n / 4, Sub(n / 4), out);
    }
  }
  // The passes after the first ones: block by block up to span 256 when points exceed
  // the block (each block first runs first(offset, block points)), then the rest.
  template <bool kInv, class First>
  void Run(float* w, int64_t points, int64_t from, int64_t block, First first) const {
    if (block > 0 && points > block) {
      for (int64_t b = 0; b < points; b += block) {
        first(b, block);
        Middle<kInv>(w + 2 * b, block, from, 256);
      }
      Middle<kInv>(w, points, 1024, n);
    } else {
      first(0, points);
      Middle<kInv>(w, points, from, n);
    }
  }
};

// 8-point transform straight from src to dst (read before written), scalar.
struct FftC {
  float re, im;
};
inline FftC operator+(FftC a, FftC b) { return {a.re + b.re, a.im + b.im}; }
inline FftC operator-(FftC a, FftC b) { return {a.re - b.re, a.im - b.im}; }
template <bool kInv>
inline void FftBfly4(FftC a, FftC b, FftC c, FftC d, FftC* y) {
  const FftC s0 = a + c, d0 = a - c, s1 = b + d, d1 = b - d;
  const FftC minus{d0.re + d1.im, d0.im - d1.re}, plus{d0.re - d1.im, d0.im + d1.re};
  y[0] = s0 + s1;
  y[2] = s0 - s1;
  y[1] = kInv ? plus : minus;
  y[3] = kInv ? minus : plus;
}
template <bool kInv>
inline void FftEightPoint(const float* sre, const float* sim, int64_t stride, float* dre, float* dim,
                          const FftKernelConstantBlock* k) {
  FftC x[8];
  for (int j = 0; j < 8; ++j) x[j] = {sre[stride * j], sim[stride * j]};
  FftC e[4], o[4];
  FftBfly4<kInv>(x[0], x[2], x[4], x[6], e);
  FftBfly4<kInv>(x[1], x[3], x[5], x[7], o);
  for (int j = 0; j < 4; ++j) {
    const float c = k->cosines[j], d = k->negSines[j];
    const FftC v = kInv ? FftC{o[j].re * c + o[j].im * d, o[j].im * c - o[j].re * d}
                        : FftC{o[j].re * c - o[j].im * d, o[j].re * d + o[j].im * c};
    const FftC lo = e[j] + v, hi = e[j] - v;
    dre[stride * j] = lo.re;
    dim[stride * j] = lo.im;
    dre[stride * (j + 4)] = hi.re;
    dim[stride * (j + 4)] = hi.im;
  }
}

// ---- Interleaved kernels.

// 4-point transforms of two adjacent interleaved points p[0..3] taken a quarter
// (floats) apart, as the groups of the first (lo) and the second point (hi). The
// transforms run on the interleaved pairs: -i*d is d with re and im swapped and the
// new im negated, added or subtracted.
template <bool kInv>
inline void FftFirstTwoGroups(const float* p, int64_t quarter, FftV* lo, FftV* hi) {
  const __m128 x0 = _mm_loadu_ps(p), x1 = _mm_loadu_ps(p + quarter);
  const __m128 x2 = _mm_loadu_ps(p + 2 * quarter), x3 = _mm_loadu_ps(p + 3 * quarter);
  const __m128 s0 = _mm_add_ps(x0, x2), d0 = _mm_sub_ps(x0, x2);
  const __m128 s1 = _mm_add_ps(x1, x3), d1 = _mm_sub_ps(x1, x3);
  const __m128 odd = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
  const __m128 t = _mm_xor_ps(_mm_shuffle_ps(d1, d1, _MM_SHUFFLE(2, 3, 0, 1)), odd);  // -i * d1
  __m128 y0 = _mm_add_ps(s0, s1), y2 = _mm_sub_ps(s0, s1);
  __m128 y1 = kInv ? _mm_sub_ps(d0, t) : _mm_add_ps(d0, t);
  __m128 y3 = kInv ? _mm_add_ps(d0, t) : _mm_sub_ps(d0, t);
  _MM_TRANSPOSE4_PS(y0, y1, y2, y3);  // rows: re and im of the first point, then of the second
  *lo = {y0, y1};
  *hi = {y2, y3};
}

// First pass of the interleaved one-call kernel: step t covers 16 points, four from
// each quarter; the reversal table gives J = rev of the first (and ends the steps
// with 0). Wide: the four points of a quarter are adjacent (2J, 2J + 1, 2J + 2,
// 2J + 3) and go to groups t, t + n/8, t + n/16, t + 3n/16; otherwise they are J,
// J + 1, J + n/8, J + n/8 + 1 and go to groups 2t, n/8 + 2t, 2t + 1, n/8 + 2t + 1.
template <bool kInv, bool kWide, bool kJoin>
void FftOneCallFirst(const float* src, float* w, int64_t n, const int32_t* bitRev, const FftKernelConstantBlock* k) {
  const int64_t quarter = n / 2;  // floats
  const int64_t second = kWide ? 4 : n / 4;
  for (int64_t t = 0, J = 0;;) {
    const float* a = src + (kWide ? 4 * J : 2 * J);
    FftV y[4];
    FftFirstTwoGroups<kInv>(a, quarter, &y[0], &y[1]);
    FftFirstTwoGroups<kInv>(a + second, quarter, &y[2], &y[3]);
    if constexpr (kJoin) {
      FftRadix8Join<kInv>(y[0], y[2], k, &y[0], &y[2]);
      FftRadix8Join<kInv>(y[1], y[3], k, &y[1], &y[3]);
    }
    if constexpr (kWide) {
      FftStoreGroup(w, t, y[0]);
      FftStoreGroup(w, t + n / 8, y[1]);
      FftStoreGroup(w, t + n / 16, y[2]);
      FftStoreGroup(w, t + 3 * n / 16, y[3]);
    } else {
      FftStoreGroup(w, 2 * t, y[0]);
      FftStoreGroup(w, 2 * t + 1, y[2]);
      FftStoreGroup(w, n / 8 + 2 * t, y[1]);
      FftStoreGroup(w, n / 8 + 2 * t + 1, y[3]);
    }
    ++t;
    J = bitRev[4 * t];
    if (J == 0) break;
  }
}

template <bool kInv>
void FftMediumOneCall(const FftMediumShape& shape, const FftKernelConstantBlock* k, const float* src, float* dst,
                      int32_t count, const float* tw, const int32_t* bitRev, float* work) {
  const int64_t n = count;
  if (n == 8) {
    FftEightPoint<kInv>(src, src + 1, 2, dst, dst + 1, k);
    return;
  }
  const FftSchedule sched(n, shape, tw);
  float* w = src != dst && FftAligned16(dst) ? dst : work;
  if (shape.wideGather && n >= 2048 && FftAligned16(src)) {
    FftOneCallFirst<kInv, true, false>(src, w, n, bitRev, k);
  } else if (sched.firstSpan == 8) {
    FftOneCallFirst<kInv, false, true>(src, w, n, bitRev, k);
  } else {
    FftOneCallFirst<kInv, false, false>(src, w, n, bitRev, k);
  }
  sched.Run<kInv>(w, n, sched.firstSpan, shape.block, [](int64_t, int64_t) {});
  sched.Last<kInv>(w, n, FftToInterleaved{dst});
}

template <bool kInv>
void FftMediumPasses(const FftMediumShape& shape, const FftKernelConstantBlock* k, float* data, int32_t count,
                     const float* tw, float* work, int32_t form) {
  const int64_t n = count;
  const FftSchedule sched(n, shape, tw);
  float* w = FftAligned16(data) ? data : work;
  const bool join = sched.firstSpan == 8;
  auto first = [&](int64_t begin, int64_t points) {
    for (int64_t p = begin; p < begin + points; p += 16) {
      FftV r[4];
      for (int j = 0; j < 4; ++j) {
        r[j] = FftDeinterleave(_mm_loadu_ps(data + 2 * p + 8 * j), _mm_loadu_ps(data + 2 * p + 8 * j + 4));
      }
      FftFusedRun<kInv>(r, w, p / 4, tw, join ? k : nullptr);
    }
  };
  sched.Run<kInv>(w, n, join ? 8 : 16, shape.block, first);
  if (form == 1) {
    sched.Last<kInv>(w, n, FftToInterleaved{data});
  } else {
    sched.Last<kInv>(w, n, FftToQuad{data});
  }
}

constexpr FftMediumShape FftShapeNewest{2048, false, true};  // Avx, Sse41, Ssse3

// ---- Planar kernels (newest shape, always in the work area).

template <bool kInv>
void FftPlanarOneCall(const FftKernelConstantBlock* k, const float* sre, const float* sim, float* dre, float* dim,
                      int32_t count, const float* tw, const int32_t* bitRev, float* work) {
  const int64_t n = count;
  if (n == 8) {
    FftEightPoint<kInv>(sre, sim, 1, dre, dim, k);
    return;
  }
  const FftSchedule sched(n, FftShapeNewest, tw);
  for (int64_t t = 0;;) {
    const int64_t j = t ? 2 * bitRev[4 * t] : 0;
    const int64_t groups[4] = {t, t + n / 8, t + n / 16, t + 3 * n / 16};
    FftV x[4];
    for (int64_t Q = 0; Q < 4; ++Q) x[Q] = {_mm_loadu_ps(sre + j + Q * n / 4), _mm_loadu_ps(sim + j + Q * n / 4)};
    FftFirstGroups<kInv>(x, groups, work);
    ++t;
    if (bitRev[4 * t] == 0) break;
  }
  sched.Run<kInv>(work, n, 4, FftShapeNewest.block, [](int64_t, int64_t) {});
  sched.Last<kInv>(work, n, FftToPlanar{dre, dim});
}

template <bool kInv>
void FftPlanarPasses(float* re, float* im, int32_t count, const float* tw, float* work) {
  const int64_t n = count;
  const FftSchedule sched(n, FftShapeNewest, tw);
  auto first = [&](int64_t begin, int64_t points) {
    for (int64_t p = begin; p < begin + points; p += 16) {
      FftV r[4];
      for (int j = 0; j < 4; ++j) r[j] = {_mm_loadu_ps(re + p + 4 * j), _mm_loadu_ps(im + p + 4 * j)};
      FftFusedRun<kInv>(r, work, p / 4, tw, nullptr);
    }
  };
  sched.Run<kInv>(work, n, 16, FftShapeNewest.block, first);
  sched.Last<kInv>(work, n, FftToPlanar{re, im});
}

// ---- Dual kernels: both channels' n points in one 2n-point area, U's half first.

// load(p) gives (re u, im u, re v, im v) of record p.
template <bool kInv, class Load>
void FftDualRun(Load load, float* dst, int32_t count, const float* tw, const int32_t* bitRev, float* w) {
  const int64_t n = count;
  const FftSchedule sched(n, FftShapeNewest, tw);
  for (int64_t k = 0; k < n / 4; k += 4) {
    FftV u[4], v[4];
    for (int64_t Q = 0; Q < 4; ++Q) {
      __m128 rec[4];
      for (int l = 0; l < 4; ++l) {
        const int64_t r = k + l ? bitRev[k + l] / 2 : 0;
        rec[l] = load(r + Q * n / 4);
      }
      _MM_TRANSPOSE4_PS(rec[0], rec[1], rec[2], rec[3]);
      u[Q] = {rec[0], rec[1]};
      v[Q] = {rec[2], rec[3]};
    }
    const int64_t ug[4] = {k, k + 1, k + 2, k + 3};
    const int64_t vg[4] = {n / 4 + k, n / 4 + k + 1, n / 4 + k + 2, n / 4 + k + 3};
    FftFirstGroups<kInv>(u, ug, w);
    FftFirstGroups<kInv>(v, vg, w);
  }
  sched.Run<kInv>(w, 2 * n, 4, FftShapeNewest.block, [](int64_t, int64_t) {});
  sched.Last<kInv>(w, 2 * n, FftToQuad{dst});
}

template <bool kInv>
void FftDualComplex(const float* src, float* dst, int32_t n, const float* tw, const int32_t* bitRev, float* work) {
  float* w = src != dst && FftAligned16(dst) ? dst : work;
  FftDualRun<kInv>([src](int64_t p) { return _mm_loadu_ps(src + 8 * p); }, dst, n, tw, bitRev, w);
}

// Two floats, any alignment.
inline __m128 FftLoad2(const float* p) {
  return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

template <bool kInv>
void FftDualSplit(const float* re, const float* im, float* dst, int32_t n, const float* tw, const int32_t* bitRev) {
  auto load = [re, im](int64_t p) {
    // (re u, re v, im u, im v) -> (re u, im u, re v, im v)
    const __m128 a = _mm_movelh_ps(FftLoad2(re + 4 * p), FftLoad2(im + 4 * p));
    return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 2, 0));
  };
  FftDualRun<kInv>(load, dst, n, tw, bitRev, dst);
}

}  // namespace

// The four interleaved kernels and the constant block of variant T.
#define EK_FFT_MEDIUM_MEMBERS(T, shape)                                                                       \
  const FftKernelConstantBlock FftKernelConstants_##T = FftKernelConstantValues();                            \
  void FftComplexForward_##T(const float* src, float* dst, int32_t n, const float* tw, const int32_t* bitRev, \
                             float* work) {                                                                   \
    FftMediumOneCall<false>(shape, &FftKernelConstants_##T, src, dst, n, tw, bitRev, work);                   \
  }                                                                                                           \
  void FftComplexInverse_##T(const float* src, float* dst, int32_t n, const float* tw, const int32_t* bitRev, \
                             float* work) {                                                                   \
    FftMediumOneCall<true>(shape, &FftKernelConstants_##T, src, dst, n, tw, bitRev, work);                    \
  }                                                                                                           \
  void FftComplexForwardPasses_##T(float* data, int32_t n, const float* tw, float* work, int32_t form) {      \
    FftMediumPasses<false>(shape, &FftKernelConstants_##T, data, n, tw, work, form);                          \
  }                                                                                                           \
  void FftComplexInversePasses_##T(float* data, int32_t n, const float* tw, float* work, int32_t form) {      \
    FftMediumPasses<true>(shape, &FftKernelConstants_##T, data, n, tw, work, form);                           \
  }

// The planar and dual kernels of variant T (newest shape).
#define EK_FFT_PLANAR_DUAL_MEMBERS(T)                                                                             \
  void FftPlanarComplexForward_##T(const float* sre, const float* sim, float* dre, float* dim, int32_t n,         \
                                   const float* tw, const int32_t* bitRev, float* work) {                         \
    FftPlanarOneCall<false>(&FftKernelConstants_##T, sre, sim, dre, dim, n, tw, bitRev, work);                    \
  }                                                                                                               \
  void FftPlanarComplexInverse_##T(const float* sre, const float* sim, float* dre, float* dim, int32_t n,         \
                                   const float* tw, const int32_t* bitRev, float* work) {                         \
    FftPlanarOneCall<true>(&FftKernelConstants_##T, sre, sim, dre, dim, n, tw, bitRev, work);                     \
  }                                                                                                               \
  void FftPlanarComplexForwardPasses_##T(float* re, float* im, int32_t n, const float* tw, float* work) {         \
    FftPlanarPasses<false>(re, im, n, tw, work);                                                                  \
  }                                                                                                               \
  void FftPlanarComplexInversePasses_##T(float* re, float* im, int32_t n, const float* tw, float* work) {         \
    FftPlanarPasses<true>(re, im, n, tw, work);                                                                   \
  }                                                                                                               \
  void FftDualComplexForward_##T(const float* src, float* dst, int32_t n, const float* tw, const int32_t* bitRev, \
                                 float* work) {                                                                   \
    FftDualComplex<false>(src, dst, n, tw, bitRev, work);                                                         \
  }                                                                                                               \
  void FftDualComplexInverse_##T(const float* src, float* dst, int32_t n, const float* tw, const int32_t* bitRev, \
                                 float* work) {                                                                   \
    FftDualComplex<true>(src, dst, n, tw, bitRev, work);                                                          \
  }                                                                                                               \
  void FftDualSplitForward_##T(const float* re, const float* im, float* dst, int32_t n, const float* tw,          \
                               const int32_t* bitRev) {                                                           \
    FftDualSplit<false>(re, im, dst, n, tw, bitRev);                                                              \
  }                                                                                                               \
  void FftDualSplitInverse_##T(const float* re, const float* im, float* dst, int32_t n, const float* tw,          \
                               const int32_t* bitRev) {                                                           \
    FftDualSplit<true>(re, im, dst, n, tw, bitRev);                                                               \
  }
