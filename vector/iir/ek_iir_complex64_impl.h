// Complex-sample kernels with complex double-precision taps: one copy, no variant
// tag, SSE2 only (compiled into the Sse2 variant's file, after ek_iir_simd_impl.h,
// whose output stages they share). No operation calls them or builds their tables:
//   a complex tap t in form A is (t.re, t.re), (-t.im, t.im): t v = A0 v + A1 swap(v);
//   in form B (t.re, t.im), (-t.im, t.re): t v = B0 v.re + B1 v.im;
//   direct form: sampleVectors b_0 (A), then b_k, c_k (A) for k = 1 ... N, c = -a;
//     delay line z_0 ... z_{N-1} and a zero guard; order N;
//   cascade: sampleVectors b0 b1 b2 c1 c2 (B) per section; delay pairs; sections S;
//   feed-forward table b_0 ... b_N (A); feedback table N rows of eight vectors,
//     row k: c_k (A), d_k = c_1 c_k + c_{k+1} (A), four unused.
// Integer outputs: times 2^-sf, limited (a NaN part gives the upper limit), rounded.

namespace {

inline __m128d SwapD(__m128d v) { return _mm_shuffle_pd(v, v, 1); }
// t v with t in form A at p.
inline __m128d MulA(const double* p, __m128d v) {
  return _mm_add_pd(_mm_mul_pd(_mm_load_pd(p), v), _mm_mul_pd(_mm_load_pd(p + 2), SwapD(v)));
}
// t v with t in form B at p.
inline __m128d MulB(const double* p, __m128d v) {
  return _mm_add_pd(_mm_mul_pd(_mm_load_pd(p), BcastLo(v)), _mm_mul_pd(_mm_load_pd(p + 2), BcastHi(v)));
}

// One complex sample of a format as (re, im) doubles.
inline __m128d ComplexOf(const double* p) { return _mm_loadu_pd(p); }
inline __m128d ComplexOf(const float* p) { return PairOf(p); }
inline __m128d ComplexOf(const int32_t* p) { return PairOf(p); }
inline __m128d ComplexOf(const int16_t* p) { return PairOf(p); }

// An output stage of ek_iir_taps64_impl.h on one complex value at complex index m.
template <class Parts>
struct ComplexPartsOut {
  Parts parts;
  void Put(int32_t m, __m128d v) const { parts.Pair(2 * m, v); }
};

__m128d DirectStepC64(__m128d x, IirState* state) {
  const int32_t n = state->order;
  const double* sv = state->At<double>(state->sampleVectors);
  if (n <= 0) return MulA(sv, x);
  double* z = state->At<double>(state->delayLine);
  const __m128d y = _mm_add_pd(_mm_load_pd(z), MulA(sv, x));
  for (int32_t k = 0; k < n; ++k) {
    const double* t = sv + 4 + 8 * k;
    _mm_store_pd(z + 2 * k, _mm_add_pd(_mm_load_pd(z + 2 * k + 2), _mm_add_pd(MulA(t, x), MulA(t + 4, y))));
  }
  return y;
}

__m128d BiquadStepC64(__m128d v, IirState* state) {
  const int32_t sections = state->sections;
  const double* q = state->At<double>(state->sampleVectors);
  double* z = state->At<double>(state->delayLine);
  int32_t s = 0;
  do {
    const __m128d u = _mm_add_pd(MulB(q, v), _mm_load_pd(z));
    const __m128d z0 = _mm_add_pd(MulB(q + 12, u), _mm_add_pd(_mm_load_pd(z + 2), MulB(q + 4, v)));
    const __m128d z1 = _mm_add_pd(MulB(q + 16, u), MulB(q + 8, v));
    _mm_store_pd(z, z0), _mm_store_pd(z + 2, z1);
    v = u;
    q += 20, z += 4;
  } while (++s < sections);
  return v;
}

// w[m] = sum_j b_j src[m+N-j], taps from b_N (on the oldest sample) down to b_0.
template <class In>
void FeedForwardC64(const In* src, double* w, int32_t count, const double* forward, int32_t order) {
  const auto one = [&](int32_t m) {
    __m128d acc = _mm_setzero_pd();
    for (int32_t j = order; j >= 0; --j)
      acc = _mm_add_pd(acc, MulA(forward + 4 * j, ComplexOf(src + 2 * (m + order - j))));
    _mm_store_pd(w + 2 * m, acc);
  };
  int32_t m = 0;
  for (; m + 2 <= count; m += 2) one(m), one(m + 1);
  if (m < count) one(m);
}

// y[m] = sum_k c_k y[m-k] + w[m-N]; two outputs a step, the second through d_k and
// c_1 w[m-N]; an odd count's last output alone. Every output is stored.
template <class Out>
void FeedBackC64(const double* w, double* y, int32_t count, const double* table, int32_t order, const Out& out) {
  const auto Y = [&](int32_t m) { return _mm_loadu_pd(y + 2 * m); };
  int32_t i = 0;
  for (; i + 2 <= count; i += 2) {
    const int32_t m = order + i;
    __m128d y0 = _mm_setzero_pd(), y1 = _mm_setzero_pd();
    for (int32_t k = order; k >= 1; --k) {
      const double* row = table + 16 * (k - 1);
      const __m128d e = Y(m - k);
      y0 = _mm_add_pd(y0, MulA(row, e)), y1 = _mm_add_pd(y1, MulA(row + 4, e));
    }
    const __m128d w0 = _mm_load_pd(w + 2 * i), w1 = _mm_load_pd(w + 2 * i + 2);
    y0 = _mm_add_pd(y0, w0);
    y1 = _mm_add_pd(y1, _mm_add_pd(w1, MulA(table, w0)));
    _mm_storeu_pd(y + 2 * m, y0), _mm_storeu_pd(y + 2 * m + 2, y1);
    out.Put(m, y0), out.Put(m + 1, y1);
  }
  if (i < count) {
    const int32_t m = order + i;
    __m128d acc = _mm_setzero_pd();
    for (int32_t k = order; k >= 1; --k) acc = _mm_add_pd(acc, MulA(table + 16 * (k - 1), Y(m - k)));
    acc = _mm_add_pd(acc, _mm_load_pd(w + 2 * i));
    _mm_storeu_pd(y + 2 * m, acc);
    out.Put(m, acc);
  }
}

// The direct step, its output converted; `keep` (if any) takes the unscaled output
// when N >= 1.
template <class Parts, class In>
void DirectStepTo(const In* x, double* keep, IirState* state, const Parts& parts) {
  const __m128d y = DirectStepC64(ComplexOf(x), state);
  if (keep && state->order >= 1) _mm_storeu_pd(keep, y);
  parts.Pair(0, y);
}

inline __m128d Factor(int32_t sf, uint32_t zero) { return _mm_set1_pd(ScaleFactor(sf, zero)); }

}  // namespace

void IirDirectSampleComplex64f(IirComplex64f x, IirComplex64f* dst, IirState* state) {
  _mm_storeu_pd(&dst->re, DirectStepC64(_mm_setr_pd(x.re, x.im), state));
}
void IirBiquadSampleComplex64f(IirComplex64f x, IirComplex64f* dst, IirState* state) {
  _mm_storeu_pd(&dst->re, BiquadStepC64(_mm_setr_pd(x.re, x.im), state));
}
void IirFeedForwardComplex64f(const IirComplex64f* src, IirComplex64f* w, int32_t count, const double* forward,
                              int32_t order) {
  FeedForwardC64(&src->re, &w->re, count, forward, order);
}
void IirFeedBackComplex64f(const IirComplex64f* w, IirComplex64f* y, int32_t count, const double* feedback,
                           int32_t order) {
  FeedBackC64(&w->re, &y->re, count, feedback, order, ComplexPartsOut<NoOut>{});
}

void IirDirectSampleComplex32fTaps64f(IirComplex32f x, IirComplex32f* dst, IirState* state) {
  DirectStepTo(&x.re, nullptr, state, FloatOut{reinterpret_cast<float*>(dst)});
}
void IirDirectSampleKeepComplex32fTaps64f(IirComplex32f x, IirComplex32f* dst, IirComplex64f* y, IirState* state) {
  DirectStepTo(&x.re, &y->re, state, FloatOut{reinterpret_cast<float*>(dst)});
}
void IirBiquadSampleComplex32fTaps64f(IirComplex32f x, IirComplex32f* dst, IirState* state) {
  FloatOut{reinterpret_cast<float*>(dst)}.Pair(0, BiquadStepC64(ComplexOf(&x.re), state));
}
void IirFeedForwardComplex32fTaps64f(const IirComplex32f* src, IirComplex64f* w, int32_t count, const double* forward,
                                     int32_t order) {
  FeedForwardC64(&src->re, &w->re, count, forward, order);
}
void IirFeedBackComplex32fTaps64f(const IirComplex64f* w, IirComplex64f* y, int32_t count, const double* feedback,
                                  int32_t order, IirComplex32f* dst) {
  FeedBackC64(&w->re, &y->re, count, feedback, order, ComplexPartsOut<FloatOut>{{reinterpret_cast<float*>(dst)}});
}

void IirDirectSampleComplex32sTaps64f(IirComplex32s x, IirComplex32s* dst, IirState* state, uint32_t zero, int32_t sf) {
  DirectStepTo(&x.re, nullptr, state, Int32Out{reinterpret_cast<int32_t*>(dst), Factor(sf, zero)});
}
void IirDirectSampleKeepComplex32sTaps64f(IirComplex32s x, IirComplex32s* dst, IirComplex64f* y, IirState* state,
                                          uint32_t zero, int32_t sf) {
  DirectStepTo(&x.re, &y->re, state, Int32Out{reinterpret_cast<int32_t*>(dst), Factor(sf, zero)});
}
void IirBiquadSampleComplex32sTaps64f(IirComplex32s x, IirComplex32s* dst, IirState* state, uint32_t zero, int32_t sf) {
  Int32Out{reinterpret_cast<int32_t*>(dst), Factor(sf, zero)}.Pair(0, BiquadStepC64(ComplexOf(&x.re), state));
}
void IirFeedForwardComplex32sTaps64f(const IirComplex32s* src, IirComplex64f* w, int32_t count, const double* forward,
                                     int32_t order) {
  FeedForwardC64(&src->re, &w->re, count, forward, order);
}
void IirFeedBackComplex32sTaps64f(const IirComplex64f* w, IirComplex64f* y, int32_t count, const double* feedback,
                                  int32_t order, IirComplex32s* dst, int32_t sf) {
  const Int32Out parts{reinterpret_cast<int32_t*>(dst), Factor(sf, 0)};
  FeedBackC64(&w->re, &y->re, count, feedback, order, ComplexPartsOut<Int32Out>{parts});
}

void IirDirectSampleComplex16sTaps64f(IirComplex16s x, IirComplex16s* dst, IirState* state, uint32_t zero, int32_t sf) {
  DirectStepTo(&x.re, nullptr, state, Int16Out<true>{reinterpret_cast<int16_t*>(dst), Factor(sf, zero)});
}
void IirDirectSampleKeepComplex16sTaps64f(IirComplex16s x, IirComplex16s* dst, IirComplex64f* y, IirState* state,
                                          uint32_t zero, int32_t sf) {
  DirectStepTo(&x.re, &y->re, state, Int16Out<true>{reinterpret_cast<int16_t*>(dst), Factor(sf, zero)});
}
void IirBiquadSampleComplex16sTaps64f(IirComplex16s x, IirComplex16s* dst, IirState* state, uint32_t zero, int32_t sf) {
  Int16Out<true>{reinterpret_cast<int16_t*>(dst), Factor(sf, zero)}.Pair(0, BiquadStepC64(ComplexOf(&x.re), state));
}
void IirFeedForwardComplex16sTaps64f(const IirComplex16s* src, IirComplex64f* w, int32_t count, const double* forward,
                                     int32_t order) {
  FeedForwardC64(&src->re, &w->re, count, forward, order);
}
void IirFeedBackComplex16sTaps64f(const IirComplex64f* w, IirComplex64f* y, int32_t count, const double* feedback,
                                  int32_t order, IirComplex16s* dst, int32_t sf) {
  const Int16Out<true> parts{reinterpret_cast<int16_t*>(dst), Factor(sf, 0)};
  FeedBackC64(&w->re, &y->re, count, feedback, order, ComplexPartsOut<Int16Out<true>>{parts});
}
