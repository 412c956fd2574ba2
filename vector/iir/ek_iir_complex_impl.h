// Complex-sample kernels with complex single-precision taps, in one SIMD variant
// (included at the end of ek_iir_simd_impl.h; SSE2 code, the same in every variant).
// No operation calls them or makes a state with complex taps; the layouts they read:
//   direct form: taps b_0..b_N, a_1..a_N (complex); delay line z_0..z_{N-1} and a zero
//     guard, 16-byte aligned; from N = 4 on, sampleVectors (b0.re, b0.re, -b0.im, b0.im)
//     then per pair of delay values (k, k+1) four vectors F, G, H, K:
//     (b.re, b.re, b'.re, b'.re), (-b.im, b.im, -b'.im, b'.im), (-a.re, -a.im, -a'.re, -a'.im),
//     (a.im, -a.re, a'.im, -a'.re) with b = b_{k+1}, b' = b_{k+2} (a likewise);
//   cascade: taps b0 b1 b2 a1 a2 per section; delay pairs; from 5 sections on,
//     sampleVectors P, F, G, H, K per section: (b0.re, b0.im, -b0.im, b0.re),
//     (b1.re, b1.im, b2.re, b2.im), (-b1.im, b1.re, -b2.im, b2.re), (-a1.re, -a1.im, -a2.re, -a2.im),
//     (a1.im, -a1.re, a2.im, -a2.re);
//   block kernels: per tap (b.re x4) and (-b.im, b.im, -b.im, b.im); the feedback table
//     N+1 groups of four vectors holding weights c_0..c_3 as (c0, c1), (i c0, i c1),
//     (c2, c3), (i c2, i c3) (group g < N: of y[m-1-g]; group N: of w[m]).
// Two complex values share a register as (re, im, re, im).

namespace {

struct Cf {
  float re, im;
};
inline Cf Mul(Cf p, Cf q) { return {p.re * q.re - p.im * q.im, p.re * q.im + p.im * q.re}; }
inline Cf Add(Cf p, Cf q) { return {p.re + q.re, p.im + q.im}; }
inline Cf Sub(Cf p, Cf q) { return {p.re - q.re, p.im - q.im}; }

inline __m128 Swap(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }
inline __m128 Both(Cf c) { return _mm_setr_ps(c.re, c.im, c.re, c.im); }

// Two complex samples as floats: (re, im, re, im).
inline __m128 TwoOf(const float* p) { return LoadU(p); }
inline __m128 TwoOf(const int16_t* p) { return Load16s(p); }
inline Cf OneOf(const float* p) { return {Ld<float>(p), Ld<float>(p + 1)}; }
inline Cf OneOf(const int16_t* p) { return {float(Ld<int16_t>(p)), float(Ld<int16_t>(p + 1))}; }

// y = b_0 x + z_0, then z_k = b_{k+1} x - a_{k+1} y + z_{k+1} (old z_{k+1}).
Cf DirectStepComplex(Cf x, IirState* state) {
  const int32_t n = state->order;
  const Cf* t = state->At<Cf>(state->taps);
  const Cf nx = {-x.im, x.re};  // i x: b.im (-x.im) and b.im x.re as one product
  if (n <= 0) return {t[0].re * x.re + t[0].im * nx.re, t[0].re * x.im + t[0].im * nx.im};
  float* z = state->At<float>(state->delayLine);
  if (n <= 3) {
    const Cf* b = t;
    const Cf* a = t + n;
    const Cf y = {(b[0].re * x.re + b[0].im * nx.re) + z[0], (b[0].re * x.im + b[0].im * x.re) + z[1]};
    for (int32_t k = 0; k < n; ++k) {
      const Cf bb = b[k + 1], aa = a[k + 1];
      const float re = ((bb.re * x.re + bb.im * nx.re) - (aa.re * y.re + aa.im * -y.im)) + z[2 * k + 2];
      const float im = ((bb.re * x.im + bb.im * x.re) - (aa.re * y.im + aa.im * y.re)) + z[2 * k + 3];
      z[2 * k] = re, z[2 * k + 1] = im;
    }
    return y;
  }
  const float* sv = state->At<float>(state->sampleVectors);
  const Cf y = {(z[0] + sv[0] * x.re) + sv[2] * x.im, (z[1] + sv[1] * x.im) + sv[3] * x.re};
  const __m128 vx = Both(x), vxs = Swap(vx), yr = _mm_set1_ps(y.re), yi = _mm_set1_ps(y.im);
  const float* v = sv + 4;
  int32_t k = 0;
  const auto terms = [&](const float* q) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(q), vx), _mm_mul_ps(_mm_load_ps(q + 4), vxs)),
                      _mm_add_ps(_mm_mul_ps(_mm_load_ps(q + 8), yr), _mm_mul_ps(_mm_load_ps(q + 12), yi)));
  };
  for (; k + 2 <= n; k += 2, v += 16) _mm_store_ps(z + 2 * k, _mm_add_ps(terms(v), LoadU(z + 2 * k + 2)));
  if (k < n) Store2(z + 2 * k, terms(v));  // the last one alone; its guard term is 0
  return y;
}

// Every section in turn (at least one): u = b0 v + z0, z0 = b1 v + z1 - a1 u,
// z1 = b2 v - a2 u, v = u.
Cf BiquadStepComplex(Cf v, IirState* state) {
  const int32_t sections = state->sections;
  float* z = state->At<float>(state->delayLine);
  if (sections <= 4) {
    const Cf* t = state->At<Cf>(state->taps);
    const int32_t count = state->order / 2;
    int32_t s = 0;
    do {
      const Cf b0 = t[0], b1 = t[1], b2 = t[2], a1 = t[3], a2 = t[4];
      const Cf u = {(b0.re * v.re + z[0]) + b0.im * -v.im, (b0.re * v.im + z[1]) + b0.im * v.re};
      const float z0re = ((b1.re * v.re + z[2]) + b1.im * -v.im) - (a1.re * u.re - a1.im * u.im);
      const float z0im = ((b1.re * v.im + z[3]) + b1.im * v.re) - (a1.im * u.re + a1.re * u.im);
      const float z1re = (b2.re * v.re + b2.im * -v.im) - (a2.re * u.re - a2.im * u.im);
      const float z1im = (b2.re * v.im + b2.im * v.re) - (a2.im * u.re + a2.re * u.im);
      z[0] = z0re, z[1] = z0im, z[2] = z1re, z[3] = z1im;
      v = u;
      t += 5, z += 4;
    } while (++s < count);
    return v;
  }
  const float* q = state->At<float>(state->sampleVectors);
  for (int32_t s = 0; s < sections; ++s, q += 20, z += 4) {
    const __m128 vr = _mm_set1_ps(v.re), vi = _mm_set1_ps(v.im), d = _mm_load_ps(z);
    const __m128 p = _mm_load_ps(q);
    const __m128 u = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p, vr), _mm_mul_ps(_mm_movehl_ps(p, p), vi)), d);
    // Lanes 0-1 of u: (b0.re v.re - b0.im v.im, b0.im v.re + b0.re v.im) + z0.
    const Cf un = {Lane0(u), Lane0(Bcast<1>(u))};
    const __m128 z1 = _mm_movehl_ps(_mm_setzero_ps(), d);
    const __m128 fb = _mm_add_ps(_mm_mul_ps(_mm_load_ps(q + 4), vr), _mm_mul_ps(_mm_load_ps(q + 8), vi));
    const __m128 fa = _mm_add_ps(_mm_mul_ps(_mm_load_ps(q + 12), _mm_set1_ps(un.re)),
                                 _mm_mul_ps(_mm_load_ps(q + 16), _mm_set1_ps(un.im)));
    _mm_store_ps(z, _mm_add_ps(_mm_add_ps(z1, fb), fa));
    v = un;
  }
  return v;
}

// work[m] = sum_j b_j src[m+N-j]: two outputs a register, taps from the oldest;
// groups of eight (orders 0-1), four (2-3) or two outputs, then one at a time.
template <class In>
void FeedForwardComplex(const In* src, float* work, int32_t count, const float* vectors, int32_t order) {
  const auto two = [&](int32_t m) {
    const In* s = src + 2 * (m + order);
    __m128 acc = _mm_setzero_ps();
    for (int32_t j = order; j >= 0; --j) {
      const __m128 x = TwoOf(s - 2 * j);
      acc = _mm_add_ps(acc, _mm_add_ps(_mm_mul_ps(_mm_load_ps(vectors + 8 * j), x),
                                       _mm_mul_ps(_mm_load_ps(vectors + 8 * j + 4), Swap(x))));
    }
    _mm_store_ps(work + 2 * m, acc);
  };
  const int32_t step = order <= 1 ? 8 : order <= 3 ? 4 : 2;
  int32_t m = 0;
  for (; m + step <= count; m += step)
    for (int32_t p = 0; p < step; p += 2) two(m + p);
  for (; m < count; ++m) {
    Cf acc = {0.0f, 0.0f};
    for (int32_t j = order; j >= 0; --j) {
      const Cf b = {vectors[8 * j], vectors[8 * j + 5]};
      acc = Add(acc, Mul(b, OneOf(src + 2 * (m + order - j))));
    }
    St(work + 2 * m, acc.re), St(work + 2 * m + 1, acc.im);
  }
}

struct NoConvertComplex {
  void Two(int32_t, __m128) const {}
  void One(int32_t, Cf) const {}
};
struct ConvertComplex16 {
  int16_t* d;
  __m128 f;
  void Two(int32_t m, __m128 v) const {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 2 * m), To16(_mm_mul_ps(v, f)));
  }
  void One(int32_t m, Cf v) const {
    St(d + 2 * m, _mm_cvtsi128_si32(To16(_mm_mul_ps(_mm_setr_ps(v.re, v.im, 0.0f, 0.0f), f))));
  }
};

// y[N+i] = w[i] - sum_t a_t y[N+i-t], four outputs a group through the table (w[m]
// by group N, w[m+1] directly in y[m+1] and by the first half of group 0 in y[m+2],
// y[m+3], w[m+2] by the first half of group N, w[m+3] directly); every output is
// stored. The count mod 4 left go one at a time with the first weight of each group.
template <class Out>
void FeedBackComplex(const float* w, float* y, int32_t count, const float* table, int32_t order, const Out& out) {
  const int32_t n = order;
  const float* tn = table + 16 * n;
  const __m128 hiPair = _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, -1));
  const int32_t groups = count & ~3;
  for (int32_t i = 0; i < groups; i += 4) {
    const int32_t m = n + i;
    __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
    for (int32_t g = n - 1; g >= 0; --g) {
      const float* c = table + 16 * g;
      const __m128 r = _mm_set1_ps(y[2 * (m - 1 - g)]), im = _mm_set1_ps(y[2 * (m - 1 - g) + 1]);
      lo = _mm_add_ps(lo, _mm_add_ps(_mm_mul_ps(_mm_load_ps(c), r), _mm_mul_ps(_mm_load_ps(c + 4), im)));
      hi = _mm_add_ps(hi, _mm_add_ps(_mm_mul_ps(_mm_load_ps(c + 8), r), _mm_mul_ps(_mm_load_ps(c + 12), im)));
    }
    const __m128 w01 = LoadU(w + 2 * i), w23 = LoadU(w + 2 * i + 4);
    const auto weigh = [](const float* c, __m128 v, bool second) {  // (c0, c1) or (c2, c3) times v's first value
      const __m128 r = Bcast<0>(v), im = Bcast<1>(v);
      return _mm_add_ps(_mm_mul_ps(_mm_load_ps(c + (second ? 8 : 0)), r),
                        _mm_mul_ps(_mm_load_ps(c + (second ? 12 : 4)), im));
    };
    lo = _mm_add_ps(lo, _mm_add_ps(weigh(tn, w01, false), _mm_and_ps(w01, hiPair)));
    hi = _mm_add_ps(hi, _mm_add_ps(weigh(tn, w01, true), weigh(table, _mm_movehl_ps(w01, w01), false)));
    hi = _mm_add_ps(hi, _mm_add_ps(weigh(tn, w23, false), _mm_and_ps(w23, hiPair)));
    _mm_storeu_ps(y + 2 * m, lo), _mm_storeu_ps(y + 2 * m + 4, hi);
    out.Two(m, lo), out.Two(m + 2, hi);
  }
  for (int32_t i = groups; i < count; ++i) {
    const int32_t m = n + i;
    Cf acc = {0.0f, 0.0f};
    for (int32_t g = n - 1; g >= 0; --g)
      acc = Add(acc, Mul({table[16 * g], table[16 * g + 1]}, {y[2 * (m - 1 - g)], y[2 * (m - 1 - g) + 1]}));
    acc = Add(acc, {w[2 * i], w[2 * i + 1]});
    y[2 * m] = acc.re, y[2 * m + 1] = acc.im;
    out.One(m, acc);
  }
}

inline Cf AsCf(IirComplex32f c) { return {c.re, c.im}; }
inline Cf AsCf(IirComplex16s c) { return {float(c.re), float(c.im)}; }

}  // namespace

void EKV(IirDirectSampleComplex32f)(IirComplex32f x, IirComplex32f* y, IirState* state) {
  const Cf r = DirectStepComplex(AsCf(x), state);
  *y = {r.re, r.im};
}
void EKV(IirBiquadSampleComplex32f)(IirComplex32f x, IirComplex32f* y, IirState* state) {
  const Cf r = BiquadStepComplex(AsCf(x), state);
  *y = {r.re, r.im};
}
void EKV(IirDirectFeedForwardComplex32f)(const IirComplex32f* src, IirComplex32f* work, int32_t count,
                                         const float* vectors, int32_t order) {
  FeedForwardComplex(reinterpret_cast<const float*>(src), reinterpret_cast<float*>(work), count, vectors, order);
}
void EKV(IirDirectFeedBackComplex32f)(const IirComplex32f* work, IirComplex32f* y, int32_t count, const float* table,
                                      int32_t order) {
  FeedBackComplex(reinterpret_cast<const float*>(work), reinterpret_cast<float*>(y), count, table, order,
                  NoConvertComplex{});
}

void EKV(IirDirectSampleComplex16s)(IirComplex16s x, IirComplex16s* dst, IirState* state, int32_t sf) {
  ConvertComplex16{&dst->re, _mm_set1_ps(ScaleFactor32(sf))}.One(0, DirectStepComplex(AsCf(x), state));
}
void EKV(IirDirectSampleComplex16sWithFloat)(IirComplex16s x, IirComplex16s* dst, IirComplex32f* yf, IirState* state,
                                             int32_t sf) {
  const Cf r = DirectStepComplex(AsCf(x), state);
  *yf = {r.re, r.im};
  ConvertComplex16{&dst->re, _mm_set1_ps(ScaleFactor32(sf))}.One(0, r);
}
void EKV(IirBiquadSampleComplex16s)(IirComplex16s x, IirComplex16s* dst, IirState* state, int32_t sf) {
  ConvertComplex16{&dst->re, _mm_set1_ps(ScaleFactor32(sf))}.One(0, BiquadStepComplex(AsCf(x), state));
}
void EKV(IirDirectFeedForwardComplex16s)(const IirComplex16s* src, IirComplex32f* w, int32_t count,
                                         const float* vectors, int32_t order) {
  FeedForwardComplex(reinterpret_cast<const int16_t*>(src), reinterpret_cast<float*>(w), count, vectors, order);
}
void EKV(IirDirectFeedBackComplex16s)(const IirComplex32f* w, IirComplex32f* y, int32_t count, const float* table,
                                      int32_t order, IirComplex16s* dst, int32_t sf) {
  FeedBackComplex(reinterpret_cast<const float*>(w), reinterpret_cast<float*>(y), count, table, order,
                  ConvertComplex16{reinterpret_cast<int16_t*>(dst), _mm_set1_ps(ScaleFactor32(sf))});
}
