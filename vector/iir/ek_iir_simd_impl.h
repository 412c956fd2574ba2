// The filter kernels and the filter operation of one SIMD variant. The including
// file defines EK_VEC_TAG, EK_VEC_LEVEL (1 Sse2 ... 5 Avx) and EK_IIR_GROUP (1 group
// B, 2 group A). Everything but the tagged functions has internal linkage.
//
// Direct form, blocks of n > 4N samples: the feed-forward sums of outputs N ... n-1
// into the work buffer, outputs 0 ... N-1 one sample at a time from the old delay
// line, the feed-forward half of the new delay line from the last N inputs, the
// recursion four outputs a step through the look-ahead vectors, and the feedback
// half of the delay line from the last N outputs. Every input is read before its
// place in dst is written, so src may equal dst.
#include "vector/ek_vec_arith_simd.h"
#include "vector/iir/ek_iir_setup_impl.h"

namespace {

template <int Lane>
inline __m128 Bcast(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
}
inline __m128 MulAdd(__m128 acc, __m128 a, __m128 b) { return _mm_add_ps(acc, _mm_mul_ps(a, b)); }
inline __m128 Load2(const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
inline void Store2(float* p, __m128 v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v)); }
inline float Lane0(__m128 v) { return _mm_cvtss_f32(v); }

// ---- gain path ---------------------------------------------------------------

#if EK_VEC_LEVEL <= 3
// dst[i] = src[i] * f: a head until dst is 16-byte aligned, groups of eight, the
// rest one at a time; past streamGroups groups the stores bypass the cache.
template <bool AlignedSrc, bool Stream, bool AlignedDst>
__attribute__((always_inline)) inline void ScaleGroups(const float* src, __m128 f, float* dst, int32_t groups) {
  for (int32_t g = 0; g < groups; ++g, src += 8, dst += 8) {
    const __m128 r0 = _mm_mul_ps(LoadPs<AlignedSrc>(src), f), r1 = _mm_mul_ps(LoadPs<AlignedSrc>(src + 4), f);
    if constexpr (Stream)
      _mm_stream_ps(dst, r0), _mm_stream_ps(dst + 4, r1);
    else
      StorePs<AlignedDst>(dst, r0), StorePs<AlignedDst>(dst + 4, r1);
  }
}

void ScaleKernel(const float* src, float factor, float* dst, int32_t n, int32_t streamGroups) {
  const auto one = [&](int32_t i) { St(dst + i, Ld<float>(src + i) * factor); };
  if (n <= 10) {
    for (int32_t i = 0; i < n; ++i) one(i);
    return;
  }
  const __m128 f = _mm_set1_ps(factor);
  if (Addr(dst) & 3) {
    ScaleGroups<false, false, false>(src, f, dst, n / 8);
    for (int32_t i = n & ~7; i < n; ++i) one(i);
    return;
  }
  const int32_t head = int32_t((16 - (Addr(dst) & 15)) & 15) / 4;
  for (int32_t i = 0; i < head; ++i) one(i);
  src += head, dst += head, n -= head;
  const int32_t groups = n / 8;
  const bool stream = groups > streamGroups;
  if (stream) VecKernelTrace |= VecTraceStreaming;
  if (Al16(src)) {
    if (stream)
      ScaleGroups<true, true, true>(src, f, dst, groups);
    else
      ScaleGroups<true, false, true>(src, f, dst, groups);
  } else {
    if (stream)
      ScaleGroups<false, true, true>(src, f, dst, groups);
    else
      ScaleGroups<false, false, true>(src, f, dst, groups);
  }
  if (stream) _mm_sfence();
  for (int32_t i = groups * 8; i < n; ++i) one(i);
}
#endif

// ---- direct form -------------------------------------------------------------

// work[m] = sum of b_j src[m+N-j], taps j = hi down to lo, added one after the other
// to what work[m] holds (Accumulate) or to the first product.
template <bool Accumulate>
void FeedForwardTaps(const float* src, float* work, int32_t count, const float* vectors, int32_t order, int32_t hi,
                     int32_t lo) {
  int32_t m = 0;
  for (; m + 8 <= count; m += 8) {
    const float* s = src + m + order;
    __m128 a0, a1;
    int32_t j = hi;
    if constexpr (Accumulate) {
      a0 = _mm_load_ps(work + m), a1 = _mm_load_ps(work + m + 4);
    } else {
      const __m128 b = _mm_load_ps(vectors + 4 * j);
      a0 = _mm_mul_ps(b, LoadU(s - j)), a1 = _mm_mul_ps(b, LoadU(s - j + 4));
      --j;
    }
    for (; j >= lo; --j) {
      const __m128 b = _mm_load_ps(vectors + 4 * j);
      a0 = MulAdd(a0, b, LoadU(s - j)), a1 = MulAdd(a1, b, LoadU(s - j + 4));
    }
    _mm_store_ps(work + m, a0), _mm_store_ps(work + m + 4, a1);
  }
  for (; m < count; ++m) {
    const float* s = src + m + order;
    int32_t j = hi;
    float acc;
    if constexpr (Accumulate) {
      acc = work[m];
    } else {
      acc = vectors[4 * j] * Ld<float>(s - j);
      --j;
    }
    for (; j >= lo; --j) acc = acc + vectors[4 * j] * Ld<float>(s - j);
    work[m] = acc;
  }
}

// The recursion of a direct form of order N (FixedN, or N when FixedN is 0) four
// outputs a step: y[m..m+3] = w-terms + sum_k y[m-1-k] M_k. The last four outputs
// stay in a register; ZeroDiag adds all four w itself (group A), otherwise w[m+3]
// alone comes in directly and the others through the ones on the diagonal.
// Out sees every output (Four: outputs m ... m+3; One: output m) for the kernels
// that convert them; !StoreAll keeps only the last group of a fixed order in y.
struct NoConvert {
  void Four(int32_t, __m128) const {}
  void One(int32_t, float) const {}
};
template <bool ZeroDiag, int FixedN, bool StoreAll = true, class Out = NoConvert>
void FeedBack(const float* w, float* y, int32_t count, const float* mat, int32_t order, const Out& out = Out()) {
  const int32_t n = FixedN ? FixedN : order;
  const auto M = [&](int32_t k) { return _mm_load_ps(mat + 4 * k); };
  const auto Y = [&](int32_t i) { return Ld<float>(y + i); };
  const __m128 lastLane = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
  __m128 prev = _mm_setr_ps(n >= 4 ? Y(n - 4) : 0.0f, n >= 3 ? Y(n - 3) : 0.0f, n >= 2 ? Y(n - 2) : 0.0f, Y(n - 1));
  const int32_t groups = count & ~3;
  for (int32_t i = 0; i < groups; i += 4) {
    const int32_t m = n + i;
    const __m128 w4 = _mm_load_ps(w + i);
    __m128 acc = ZeroDiag ? w4 : _mm_and_ps(w4, lastLane);
    acc = MulAdd(acc, Bcast<0>(w4), M(n));
    acc = _mm_add_ps(acc, _mm_add_ps(_mm_mul_ps(Bcast<1>(w4), M(n + 1)), _mm_mul_ps(Bcast<2>(w4), M(n + 2))));
    for (int32_t k = n - 1; k >= 4; --k) acc = MulAdd(acc, _mm_set1_ps(Y(m - 1 - k)), M(k));
    // The outputs of the previous step, as a tree: the only dependency between steps.
    __m128 recent = _mm_mul_ps(Bcast<3>(prev), M(0));
    if (n >= 2) recent = _mm_add_ps(recent, _mm_mul_ps(Bcast<2>(prev), M(1)));
    if (n >= 3) {
      __m128 older = _mm_mul_ps(Bcast<1>(prev), M(2));
      if (n >= 4) older = MulAdd(older, Bcast<0>(prev), M(3));
      recent = _mm_add_ps(recent, older);
    }
    prev = _mm_add_ps(acc, recent);
    out.Four(m, prev);
    if (StoreAll || FixedN == 0 || i + 4 == groups) _mm_storeu_ps(y + m, prev);
  }
  for (int32_t i = groups; i < count; ++i) {
    const int32_t m = n + i;
    float acc = 0.0f;
    for (int32_t k = n - 1; k >= 0; --k) acc = acc + mat[4 * k] * Y(m - 1 - k);
    St(y + m, acc + w[i]);
    out.One(m, acc + w[i]);
  }
}

template <bool ZeroDiag, class Out = NoConvert>
void FeedBackAnyOrder(const float* w, float* y, int32_t count, const float* mat, int32_t order,
                      const Out& out = Out()) {
  switch (order) {
    case 1: FeedBack<ZeroDiag, 1>(w, y, count, mat, order, out); break;
    case 2: FeedBack<ZeroDiag, 2>(w, y, count, mat, order, out); break;
    case 3: FeedBack<ZeroDiag, 3>(w, y, count, mat, order, out); break;
    case 4: FeedBack<ZeroDiag, 4>(w, y, count, mat, order, out); break;
    default: FeedBack<ZeroDiag, 0>(w, y, count, mat, order, out); break;
  }
}

// ---- biquad sections through their matrices --------------------------------

// One sample: y = (((p2 R0 + p1 R1) + q2 R6) + q1 R7) + x R2 (lane 0 of each vector).
inline float EKV(IirBiquadSectionStep32f)(float x, const float* r, float& p2, float& p1, float& q2, float& q1) {
  const float y = (((p2 * r[0] + p1 * r[4]) + q2 * r[24]) + q1 * r[28]) + x * r[8];
  p2 = p1, p1 = x, q2 = q1, q1 = y;
  return y;
}

// One section's state with each value in all four lanes, and its matrix.
struct SectionLanes {
  const float* r;
  __m128 p2, p1, q2, q1;
  SectionLanes(const float* matrix, float sp2, float sp1, float sq2, float sq1)
      : r(matrix), p2(_mm_set1_ps(sp2)), p1(_mm_set1_ps(sp1)), q2(_mm_set1_ps(sq2)), q1(_mm_set1_ps(sq1)) {}
  // The four outputs of the four inputs x; only the last two outputs carry on.
  __attribute__((always_inline)) __m128 Group(__m128 x) {
    const __m128 x2 = Bcast<2>(x), x3 = Bcast<3>(x);
    const __m128 xa = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(p2, _mm_load_ps(r)), _mm_mul_ps(p1, _mm_load_ps(r + 4))),
        _mm_add_ps(_mm_mul_ps(Bcast<0>(x), _mm_load_ps(r + 8)), _mm_mul_ps(Bcast<1>(x), _mm_load_ps(r + 12))));
    const __m128 xs =
        _mm_add_ps(xa, _mm_add_ps(_mm_mul_ps(x2, _mm_load_ps(r + 16)), _mm_mul_ps(x3, _mm_load_ps(r + 20))));
    const __m128 out =
        _mm_add_ps(xs, _mm_add_ps(_mm_mul_ps(q2, _mm_load_ps(r + 24)), _mm_mul_ps(q1, _mm_load_ps(r + 28))));
    p2 = x2, p1 = x3, q2 = Bcast<2>(out), q1 = Bcast<3>(out);
    return out;
  }
  void Get(float& sp2, float& sp1, float& sq2, float& sq1) const {
    sp2 = Lane0(p2), sp1 = Lane0(p1), sq2 = Lane0(q2), sq1 = Lane0(q1);
  }
};

template <bool AlignedSrc>
__attribute__((always_inline)) inline void SectionGroups(const float* src, float* dst, int32_t groups, const float* r,
                                                         float& p2, float& p1, float& q2, float& q1) {
  SectionLanes a(r, p2, p1, q2, q1);
  for (int32_t g = 0; g < groups; ++g, src += 4, dst += 4) _mm_store_ps(dst, a.Group(LoadPs<AlignedSrc>(src)));
  a.Get(p2, p1, q2, q1);
}

#if EK_IIR_GROUP == 2
// Two sections in one pass, the second a group behind the first, so that their
// recursions overlap; every output is what the two sections give one after the
// other. st holds the two section states (x[n-2], x[n-1], y[n-2], y[n-1]).
template <bool AlignedSrc>
__attribute__((always_inline)) inline void SectionPairGroups(const float* src, float* dst, int32_t groups,
                                                             const float* ra, const float* rb, float* st) {
  SectionLanes a(ra, st[0], st[1], st[2], st[3]), b(rb, st[4], st[5], st[6], st[7]);
  __m128 mid = a.Group(LoadPs<AlignedSrc>(src));
  for (int32_t g = 1; g < groups; ++g) {
    const __m128 next = a.Group(LoadPs<AlignedSrc>(src + 4 * g));
    _mm_store_ps(dst + 4 * (g - 1), b.Group(mid));
    mid = next;
  }
  _mm_store_ps(dst + 4 * (groups - 1), b.Group(mid));
  a.Get(st[0], st[1], st[2], st[3]);
  b.Get(st[4], st[5], st[6], st[7]);
}
#endif

// ---- biquad cascade, group B block path -------------------------------------

void BiquadFeedForward(const float* src, float* work, int32_t count, const float* v) {
  const __m128 b0 = _mm_load_ps(v), b1 = _mm_load_ps(v + 4), b2 = _mm_load_ps(v + 8);
  const auto group = [&](int32_t m) {
    const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(b2, LoadU(src + m)), _mm_mul_ps(b1, LoadU(src + m + 1))),
                                _mm_mul_ps(b0, LoadU(src + m + 2)));
    _mm_storeu_ps(work + m, s);
  };
  int32_t m = 0;
  for (; m + 8 <= count; m += 8) group(m), group(m + 4);
  if (m + 4 <= count) group(m), m += 4;
  for (; m < count; ++m)
    St(work + m, (v[8] * Ld<float>(src + m) + v[4] * Ld<float>(src + m + 1)) + v[0] * Ld<float>(src + m + 2));
}

#if EK_IIR_GROUP == 1

// The recursion of one section (one-diagonal vectors M_0 ... M_4), eight outputs a
// step: the second four lanes come straight from y[m-2], y[m-1] and w[m..m+7]
// through weights continued from the section's vectors (g the impulse response of
// 1/A, g_0 = 1, g_k = lane k-1 of M_0), so two steps' worth of outputs wait on one
// multiply-add chain. Then a step of four, then single outputs.
void BiquadFeedBack(const float* w, float* y, int32_t count, const float* mat) {
  const __m128 m0 = _mm_load_ps(mat), m1 = _mm_load_ps(mat + 4), m2 = _mm_load_ps(mat + 8);
  const __m128 m3 = _mm_load_ps(mat + 12), m4 = _mm_load_ps(mat + 16);
  const __m128 lastLane = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
  const float c1 = mat[0], c2 = mat[4];
  float g[9] = {1.0f, mat[0], mat[1], mat[2], mat[3]};
  float e1[8] = {mat[4], mat[5], mat[6], mat[7]};
  for (int k = 5; k < 9; ++k) g[k] = c1 * g[k - 1] + c2 * g[k - 2];
  for (int k = 4; k < 8; ++k) e1[k] = c1 * e1[k - 1] + c2 * e1[k - 2];
  const __m128 e0v = _mm_loadu_ps(g + 5), e1v = _mm_loadu_ps(e1 + 4);
  const __m128 g0 = _mm_setr_ps(g[4], g[5], g[6], g[7]), g1 = _mm_setr_ps(g[3], g[4], g[5], g[6]);
  const __m128 g2 = _mm_setr_ps(g[2], g[3], g[4], g[5]), g3 = _mm_setr_ps(g[1], g[2], g[3], g[4]);
  __m128 prev = _mm_setr_ps(0.0f, 0.0f, Ld<float>(y), Ld<float>(y + 1));
  float* out = y + 2;
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128 wa = _mm_load_ps(w + i), wb = _mm_load_ps(w + i + 4);
    const __m128 wa0 = Bcast<0>(wa), wa1 = Bcast<1>(wa), wa2 = Bcast<2>(wa), wa3 = Bcast<3>(wa);
    __m128 lo = _mm_add_ps(_mm_and_ps(wa, lastLane), _mm_mul_ps(wa0, m2));
    lo = _mm_add_ps(lo, _mm_add_ps(_mm_mul_ps(wa1, m3), _mm_mul_ps(wa2, m4)));
    __m128 hi = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wa0, g0), _mm_mul_ps(wa1, g1)),
                           _mm_add_ps(_mm_mul_ps(wa2, g2), _mm_mul_ps(wa3, g3)));
    hi = _mm_add_ps(hi, _mm_add_ps(_mm_and_ps(wb, lastLane), _mm_mul_ps(Bcast<0>(wb), m2)));
    hi = _mm_add_ps(hi, _mm_add_ps(_mm_mul_ps(Bcast<1>(wb), m3), _mm_mul_ps(Bcast<2>(wb), m4)));
    const __m128 y2 = Bcast<2>(prev), y1 = Bcast<3>(prev);
    const __m128 outLo = _mm_add_ps(lo, _mm_add_ps(_mm_mul_ps(y2, m1), _mm_mul_ps(y1, m0)));
    prev = _mm_add_ps(hi, _mm_add_ps(_mm_mul_ps(y2, e1v), _mm_mul_ps(y1, e0v)));
    _mm_storeu_ps(out + i, outLo);
    _mm_storeu_ps(out + i + 4, prev);
  }
  if (i + 4 <= count) {
    const __m128 wa = _mm_load_ps(w + i);
    __m128 lo = _mm_add_ps(_mm_and_ps(wa, lastLane), _mm_mul_ps(Bcast<0>(wa), m2));
    lo = _mm_add_ps(lo, _mm_add_ps(_mm_mul_ps(Bcast<1>(wa), m3), _mm_mul_ps(Bcast<2>(wa), m4)));
    prev = _mm_add_ps(lo, _mm_add_ps(_mm_mul_ps(Bcast<2>(prev), m1), _mm_mul_ps(Bcast<3>(prev), m0)));
    _mm_storeu_ps(out + i, prev);
    i += 4;
  }
  for (; i < count; ++i) St(out + i, (w[i] + c2 * Ld<float>(out + i - 2)) + c1 * Ld<float>(out + i - 1));
}
#endif

}  // namespace

// ---- tagged kernels ------------------------------------------------------------

#if EK_VEC_LEVEL == 1
void IirScaleKernel32f_Sse2(const float* src, float factor, float* dst, int32_t n) {
  ScaleKernel(src, factor, dst, n, IirScaleStreamGroupsSse2);
}
#define EK_IIR_SCALE_KERNEL IirScaleKernel32f_Sse2
#elif EK_VEC_LEVEL == 2
void IirScaleKernel32f_Sse3(const float* src, float factor, float* dst, int32_t n) {
  ScaleKernel(src, factor, dst, n, IirScaleStreamGroups);
}
#define EK_IIR_SCALE_KERNEL IirScaleKernel32f_Sse3
#else
#if EK_VEC_LEVEL == 3
void IirScaleKernel32f_Ssse3(const float* src, float factor, float* dst, int32_t n) {
  ScaleKernel(src, factor, dst, n, IirScaleStreamGroups);
}
#endif
#define EK_IIR_SCALE_KERNEL IirScaleKernel32f_Ssse3
#endif

int32_t EKV(IirScale32f)(const float* src, float factor, float* dst, int32_t n) {
  if (!src || !dst) return VecErrNullPointer;
  if (n < 1) return VecErrLength;
  if (factor == 1.0f) return src == dst ? VecOk : EKV(VecCopy32)(src, dst, n);
  if (factor == 0.0f) return EKV(VecZero32)(dst, n);
  EK_IIR_SCALE_KERNEL(src, factor, dst, n);
  return VecOk;
}

// y = b0 x + z0, then z_k = (b_{k+1} x - a_{k+1} y) + z_{k+1} in groups of four, two
// and one; each group reads its z_{k+1} ... before it writes z_k ....
void EKV(IirDirectSample32f)(float x, float* y, IirState* state) {
  const int32_t n = state->order;
  const float* b = state->At<float>(state->taps);
  if (n <= 0) {
    St(y, x * b[0]);
    return;
  }
  const float* a = b + n;
  float* z = state->At<float>(state->delayLine);
  const float out = b[0] * x + z[0];
  const __m128 vx = _mm_set1_ps(x), vy = _mm_set1_ps(out);
  int32_t k = 0;
  for (; k + 4 <= n; k += 4)
    _mm_storeu_ps(z + k, _mm_add_ps(_mm_sub_ps(_mm_mul_ps(LoadU(b + k + 1), vx), _mm_mul_ps(LoadU(a + k + 1), vy)),
                                    LoadU(z + k + 1)));
  if (n & 2) {
    Store2(z + k, _mm_add_ps(_mm_sub_ps(_mm_mul_ps(Load2(b + k + 1), vx), _mm_mul_ps(Load2(a + k + 1), vy)),
                             Load2(z + k + 1)));
    k += 2;
  }
  if (n & 1) z[k] = (b[k + 1] * x - a[k + 1] * out) + z[k + 1];
  St(y, out);
}

#if EK_IIR_GROUP == 2
// Passes of up to four taps over the whole block, oldest taps first, each adding
// into the work buffer.
void EKV(IirDirectFeedForward32f)(const float* src, float* work, int32_t count, const float* vectors, int32_t order) {
  int32_t hi = order;
  FeedForwardTaps<false>(src, work, count, vectors, order, hi, hi >= 3 ? hi - 3 : 0);
  for (hi -= 4; hi >= 0; hi -= 4) FeedForwardTaps<true>(src, work, count, vectors, order, hi, hi >= 3 ? hi - 3 : 0);
}
void EKV(IirDirectFeedBack32f)(const float* work, float* y, int32_t count, const float* matrix, int32_t order) {
  FeedBackAnyOrder<true>(work, y, count, matrix, order);
}
// One section's block kernels, which no filter of group A calls.
void EKV(IirBiquadFeedForward32f)(const float* src, float* work, int32_t count, const float* vectors) {
  BiquadFeedForward(src, work, count, vectors);
}
void EKV(IirBiquadFeedBack32f)(const float* work, float* y, int32_t count, const float* matrix) {
  FeedBack<true, 2>(work, y, count, matrix, 2);
}
#else
// One pass: each group of outputs takes every tap before it is stored.
void EKV(IirDirectFeedForward32f)(const float* src, float* work, int32_t count, const float* vectors, int32_t order) {
  FeedForwardTaps<false>(src, work, count, vectors, order, order, 0);
}
void EKV(IirDirectFeedBack32f)(const float* work, float* y, int32_t count, const float* matrix, int32_t order) {
  FeedBackAnyOrder<false>(work, y, count, matrix, order);
}
void EKV(IirBiquadFeedForward32f)(const float* src, float* work, int32_t count, const float* vectors) {
  BiquadFeedForward(src, work, count, vectors);
}
void EKV(IirBiquadFeedBack32f)(const float* work, float* y, int32_t count, const float* matrix) {
  BiquadFeedBack(work, y, count, matrix);
}
#endif

// Every section of the cascade for one sample, the sample in all four lanes:
// (g0 v, g1 v, g2 v, g3 v) + (z0, z1, 0, 0) gives u = g0 v + z0 in lane 0, and the
// lanes shifted down plus (g4 u, g5 u) the new z0, z1.
void EKV(IirBiquadSample32f)(float x, float* y, IirState* state) {
  const int32_t sections = state->sections;
  const float* g = state->At<float>(state->sampleVectors);
  float* z = state->At<float>(state->delayLine);
  __m128 v = _mm_set1_ps(x);
#pragma GCC unroll 2
  for (int32_t s = 0; s < sections; ++s, g += 8, z += 2) {
    const __m128 l = _mm_add_ps(_mm_mul_ps(_mm_load_ps(g), v), Load2(z));
    const __m128 u = Bcast<0>(l);
    const __m128 shifted = _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(l), 4));
    Store2(z, _mm_add_ps(shifted, _mm_mul_ps(Load2(g + 4), u)));
    v = u;
  }
  St(y, Lane0(v));
}

void EKV(IirBiquadSectionBlock32f)(const float* src, float* dst, int32_t len, const float* matrix, float* st) {
  float p2 = st[0], p1 = st[1], q2 = st[2], q1 = st[3];
  int32_t k = 0;
  for (; k < len && (Addr(dst + k) & 15) != 0; ++k)
    St(dst + k, EKV(IirBiquadSectionStep32f)(Ld<float>(src + k), matrix, p2, p1, q2, q1));
  if (k < len) {
    const int32_t groups = (len - k) / 4;
    if (Al16(src + k))
      SectionGroups<true>(src + k, dst + k, groups, matrix, p2, p1, q2, q1);
    else
      SectionGroups<false>(src + k, dst + k, groups, matrix, p2, p1, q2, q1);
    for (k += 4 * groups; k < len; ++k)
      St(dst + k, EKV(IirBiquadSectionStep32f)(Ld<float>(src + k), matrix, p2, p1, q2, q1));
  }
  st[0] = p2, st[1] = p1, st[2] = q2, st[3] = q1;
}

int32_t EKV(IirFilterDf1Cascade32f)(const float* src, float* dst, int32_t len, IirState* state) {
  const float* matrices = state->At<float>(state->workBuffer);
  float* line = state->At<float>(state->delayLine);
  for (int32_t s = 0; s < state->sections; ++s)
    EKV(IirBiquadSectionBlock32f)(s == 0 ? src : dst, dst, len, matrices + 32 * s, line + 4 * s);
  return VecOk;
}

#if EK_IIR_GROUP == 2
namespace {

// Two sections over a block, the second filtering the first one's output.
void SectionPairBlock(const float* src, float* dst, int32_t len, const float* ra, const float* rb, float* st) {
  const auto both = [&](int32_t k) {
    const float mid = EKV(IirBiquadSectionStep32f)(Ld<float>(src + k), ra, st[0], st[1], st[2], st[3]);
    St(dst + k, EKV(IirBiquadSectionStep32f)(mid, rb, st[4], st[5], st[6], st[7]));
  };
  int32_t k = 0;
  for (; k < len && (Addr(dst + k) & 15) != 0; ++k) both(k);
  const int32_t groups = (len - k) / 4;
  if (groups > 0) {
    if (Al16(src + k))
      SectionPairGroups<true>(src + k, dst + k, groups, ra, rb, st);
    else
      SectionPairGroups<false>(src + k, dst + k, groups, ra, rb, st);
  }
  for (k += 4 * groups; k < len; ++k) both(k);
}

// The first two outputs of a section from its delay pair (x0, x1 its first inputs).
inline void FirstTwo(const float* t, const float* z, float x0, float x1, float& y0, float& y1) {
  y0 = t[0] * x0 + z[0];
  y1 = ((t[0] * x1 + z[1]) - t[3] * y0) + t[1] * x0;
}

// The delay pair after a block, from the section state (x[n-2], x[n-1], y[n-2], y[n-1]).
inline void DelayFromState(const float* t, const float* st, float* z) {
  z[0] = ((t[1] * st[1] + t[2] * st[0]) - t[3] * st[3]) - t[4] * st[2];
  z[1] = t[2] * st[1] - t[4] * st[3];
}

}  // namespace

// Section by section over the whole call (two sections at a time in one pass). The
// first two outputs of a section come from its delay pair; the rest from the
// section matrix, with the section's last two inputs and outputs as its state (a
// lone last section's in the four floats after the delay line); the delay pair is then
// rebuilt from the last two inputs and outputs.
int32_t EKV(IirFilterBiquad32f)(const float* src, float* dst, int32_t len, IirState* state) {
  const int32_t sections = state->sections;
  const float* taps = state->At<float>(state->taps);
  float* line = state->At<float>(state->delayLine);
  float* scratch = line + 2 * sections;
  const float* matrices = state->At<float>(state->workBuffer);
  for (int32_t s = 0; s < sections;) {
    const float* in = s == 0 ? src : dst;
    const float* t = taps + 5 * s;
    float* z = line + 2 * s;
    if (len == 1) {
      const float x = Ld<float>(in), y = t[0] * x + z[0];
      St(dst, y);
      z[0] = (t[1] * x + z[1]) - t[3] * y;
      z[1] = t[2] * x - t[4] * y;
      ++s;
      continue;
    }
    const float x0 = Ld<float>(in), x1 = Ld<float>(in + 1);
    if (len == 2) {
      const float y0 = t[0] * x0 + z[0];
      const float y1 = ((t[0] * x1 + t[1] * x0) + z[1]) - t[3] * y0;
      St(dst, y0), St(dst + 1, y1);
      z[0] = ((t[1] * x1 + t[2] * x0) - t[3] * y1) - t[4] * y0;
      z[1] = t[2] * x1 - t[4] * y1;
      ++s;
      continue;
    }
    float y0, y1;
    FirstTwo(t, z, x0, x1, y0, y1);
    if (s + 1 < sections) {
      float v0, v1, st[8];
      FirstTwo(t + 5, z + 2, y0, y1, v0, v1);
      St(dst, v0), St(dst + 1, v1);
      st[0] = x0, st[1] = x1, st[2] = y0, st[3] = y1, st[4] = y0, st[5] = y1, st[6] = v0, st[7] = v1;
      SectionPairBlock(in + 2, dst + 2, len - 2, matrices + 32 * s, matrices + 32 * (s + 1), st);
      DelayFromState(t, st, z);
      DelayFromState(t + 5, st + 4, z + 2);
      s += 2;
      continue;
    }
    St(dst, y0), St(dst + 1, y1);
    scratch[0] = x0, scratch[1] = x1, scratch[2] = y0, scratch[3] = y1;
    EKV(IirBiquadSectionBlock32f)(in + 2, dst + 2, len - 2, matrices + 32 * s, scratch);
    DelayFromState(t, scratch, z);
    ++s;
  }
  return VecOk;
}
#else
namespace {
// Blocks of n > 4S samples, section by section: the feed-forward sums w[2..n-1]
// into the work buffer, the first two outputs from the delay pair, then the
// recursion four outputs a step; the delay pair is rebuilt from the block's last
// two inputs and outputs. Every input is read before its place in dst is written.
void BiquadBlock(const float* src, float* dst, int32_t n, IirState* state) {
  const float* taps = state->At<float>(state->taps);
  const float* fwd = state->At<float>(state->forwardVectors);
  const float* mat = state->At<float>(state->feedbackMatrix);
  float* line = state->At<float>(state->delayLine);
  float* work = state->At<float>(state->workBuffer);
  for (int32_t s = 0; s < state->sections; ++s) {
    const float* in = s == 0 ? src : dst;
    const float* v = fwd + 12 * s;
    const float* m = mat + 20 * s;
    const float b0 = taps[5 * s], b1 = v[4], b2 = v[8], a1 = taps[5 * s + 3];
    float* z = line + 2 * s;
    EKV(IirBiquadFeedForward32f)(in, work, n - 2, v);
    const float x0 = Ld<float>(in), x1 = Ld<float>(in + 1);
    const float y0 = b0 * x0 + z[0];
    const float y1 = ((z[1] - a1 * y0) + b0 * x1) + b1 * x0;
    St(dst, y0), St(dst + 1, y1);
    const float nz0 = b2 * Ld<float>(in + n - 2) + b1 * Ld<float>(in + n - 1), nz1 = b2 * Ld<float>(in + n - 1);
    EKV(IirBiquadFeedBack32f)(work, dst, n - 2, m);
    const float c1 = m[0], c2 = m[4], yl2 = Ld<float>(dst + n - 2), yl1 = Ld<float>(dst + n - 1);
    z[0] = (c2 * yl2 + c1 * yl1) + nz0;
    z[1] = c2 * yl1 + nz1;
  }
}
}  // namespace
#endif

namespace {

void DirectBlock(const float* src, float* dst, int32_t n, IirState* state) {
  const int32_t order = state->order;
  const float* b = state->At<float>(state->taps);
  const float* a = b + order;
  float* z = state->At<float>(state->delayLine);
  float* work = state->At<float>(state->workBuffer);
  EKV(IirDirectFeedForward32f)(src, work, n - order, state->At<float>(state->forwardVectors), order);
  for (int32_t i = 0; i < order; ++i) EKV(IirDirectSample32f)(Ld<float>(src + i), dst + i, state);
  for (int32_t i = 0; i < order; ++i) {
    float acc = 0.0f;
    for (int32_t t = order; t > i; --t) acc = acc + b[t] * Ld<float>(src + n + i - t);
    z[i] = acc;
  }
  EKV(IirDirectFeedBack32f)(work, dst, n - order, state->At<float>(state->feedbackMatrix), order);
  for (int32_t i = 0; i < order; ++i) {
    float acc = z[i];
    for (int32_t t = order; t > i; --t) acc = acc - a[t] * Ld<float>(dst + n + i - t);
    z[i] = acc;
  }
}

}  // namespace

int32_t EKV(IirFilter32f)(const float* src, float* dst, int32_t len, IirState* state) {
  if (!state || !src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  const uint32_t id = state->id;
  if (id == IirIdDf1Biquad32f) return EKV(IirFilterDf1Cascade32f)(src, dst, len, state);
#if EK_IIR_GROUP == 2
  if (id == IirIdBiquad32f) return EKV(IirFilterBiquad32f)(src, dst, len, state);
#endif
  if (id != IirIdDirect32f && id != IirIdBiquad32f) return VecErrWrongObject;
  const int32_t order = state->order, sections = state->sections;
  for (int32_t done = 0; done < len;) {
    const int32_t n = len - done < IirBlockLength ? len - done : IirBlockLength;
    const float* s = src + done;
    float* d = dst + done;
    if (id == IirIdDirect32f) {
      if (order <= 0)
        EKV(IirScale32f)(s, state->At<float>(state->forwardVectors)[0], d, n);
      else if (n <= 4 * int64_t(order))
        for (int32_t i = 0; i < n; ++i) EKV(IirDirectSample32f)(Ld<float>(s + i), d + i, state);
      else
        DirectBlock(s, d, n, state);
    } else {
#if EK_IIR_GROUP != 2
      if (n <= 4 * int64_t(sections))
        for (int32_t i = 0; i < n; ++i) EKV(IirBiquadSample32f)(Ld<float>(s + i), d + i, state);
      else
        BiquadBlock(s, d, n, state);
#endif
    }
    done += n;
  }
  (void)sections;
  return VecOk;
}

#include "vector/iir/ek_iir_taps64_impl.h"
#include "vector/iir/ek_iir_more_impl.h"
#include "vector/iir/ek_iir_complex_impl.h"
