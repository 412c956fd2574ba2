// Filters with double-precision taps in one SIMD variant: the "II17" and "II18"
// paths of IirFilter32fTaps64f and the kernels for other sample formats. Included
// at the end of ek_iir_simd_impl.h; the code is the same in every variant and uses
// SSE2 only. Everything but the tagged functions has internal linkage.
//
// All arithmetic is in double; samples are widened on the way in and converted on
// the way out (float: rounded; integers: times 2^-sf, rounded under the current
// rounding mode, limited to the width). Feed-forward sums go two outputs to a pair
// of lanes; the recursion four outputs a step through the look-ahead rows, lanes
// 0-1 and 2-3 of each row in two pairs.

namespace {

inline __m128d BcastLo(__m128d v) { return _mm_unpacklo_pd(v, v); }
inline __m128d BcastHi(__m128d v) { return _mm_unpackhi_pd(v, v); }
inline __m128d MulAddD(__m128d acc, __m128d a, __m128d b) { return _mm_add_pd(acc, _mm_mul_pd(a, b)); }

// Two samples of a format as doubles, and one.
inline __m128d PairOf(const double* p) { return _mm_loadu_pd(p); }
inline __m128d PairOf(const float* p) { return _mm_cvtps_pd(Load2(p)); }
inline __m128d PairOf(const int32_t* p) {
  return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
inline __m128d PairOf(const int16_t* p) {
  const __m128i v = _mm_cvtsi32_si128(Ld<int32_t>(p));
  return _mm_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
}
template <class In>
inline double OneOf(const In* p) {
  return double(Ld<In>(p));
}

// 2^-sf from its bits: the upper word of 1.0 less sf in the exponent, `zero` below.
inline double ScaleFactor(int32_t sf, uint32_t zero = 0) {
  const uint64_t bits = uint64_t(0x3FF00000u - (uint32_t(sf) << 20)) << 32 | zero;
  return Ld<double>(&bits);
}

// Output stages: Pair converts and writes outputs m, m+1; One output m alone.
struct NoOut {
  void Pair(int32_t, __m128d) const {}
  void One(int32_t, double) const {}
};
struct FloatOut {
  float* d;
  void Pair(int32_t m, __m128d v) const { Store2(d + m, _mm_cvtpd_ps(v)); }
  void One(int32_t m, double v) const { St(d + m, _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(v)))); }
};
// 32 bits: limited to -2^31 ... 2^31-1 first; NaN gives 2^31-1 (minpd hands back
// its second operand when either is NaN).
struct Int32Out {
  int32_t* d;
  __m128d f;
  static __m128i Convert(__m128d v, __m128d f) {
    v = _mm_min_pd(_mm_mul_pd(v, f), _mm_set1_pd(2147483647.0));
    return _mm_cvtpd_epi32(_mm_max_pd(v, _mm_set1_pd(-2147483648.0)));
  }
  void Pair(int32_t m, __m128d v) const { _mm_storel_epi64(reinterpret_cast<__m128i*>(d + m), Convert(v, f)); }
  void One(int32_t m, double v) const { St(d + m, _mm_cvtsi128_si32(Convert(_mm_set_sd(v), f))); }
};
// 16 bits: rounded and saturated. NanHigh: NaN gives 32767 (limited to 32767
// before rounding); otherwise NaN stays NaN into the conversion and gives -32768.
template <bool NanHigh>
struct Int16Out {
  int16_t* d;
  __m128d f;
  static __m128i Convert(__m128d v, __m128d f) {
    v = _mm_mul_pd(v, f);
    if constexpr (NanHigh) {
      v = _mm_min_pd(v, _mm_set1_pd(32767.0));
    } else {
      v = _mm_max_pd(_mm_set1_pd(-32768.0), _mm_min_pd(_mm_set1_pd(32767.0), v));
    }
    const __m128i i = _mm_cvtpd_epi32(v);
    return _mm_packs_epi32(i, i);
  }
  void Pair(int32_t m, __m128d v) const { St(d + m, _mm_cvtsi128_si32(Convert(v, f))); }
  void One(int32_t m, double v) const { St(d + m, int16_t(_mm_cvtsi128_si32(Convert(_mm_set_sd(v), f)))); }
};

// w[i] = sum_{k=0..order} b_k src[i+order-k]: pairs of outputs, oldest tap first;
// steps of eight (orders 0-2) or four outputs, then two, then one.
template <class In>
void FeedForward64(const In* src, double* w, int32_t count, const double* vectors, int32_t order) {
  const auto pair = [&](int32_t i) {
    const In* s = src + i + order;
    __m128d acc = _mm_mul_pd(PairOf(s - order), _mm_load_pd(vectors + 2 * order));
    for (int32_t k = order - 1; k >= 0; --k) acc = MulAddD(acc, PairOf(s - k), _mm_load_pd(vectors + 2 * k));
    _mm_store_pd(w + i, acc);
  };
  int32_t i = 0;
  if (order <= 2) {
    for (; i + 8 <= count; i += 8) pair(i), pair(i + 2), pair(i + 4), pair(i + 6);
  }
  for (; i + 4 <= count; i += 4) pair(i), pair(i + 2);
  if (i + 2 <= count) pair(i), i += 2;
  if (i < count) {
    const In* s = src + i + order;
    double acc = vectors[2 * order] * OneOf(s - order);
    for (int32_t k = order - 1; k >= 0; --k) acc = acc + vectors[2 * k] * OneOf(s - k);
    w[i] = acc;
  }
}

// y[N+i] = w[i] + sum_k c_k y[N+i-k], four outputs a step by the look-ahead rows
// (M_k for y[m-1-k], M_N for w[m]; (h1, h2) for w[m+1] in lanes 2-3; (1, h1) of
// M_N for w[m+2]; w[m+1] and w[m+3] added directly in lanes 1 and 3). FixedN 1-4
// carries the last four outputs in registers and stores only the last step's
// (StoreAll: every step's); any other order reads the earlier outputs from y and
// stores every output. The count mod 4 outputs left go one at a time.
template <int FixedN, bool StoreAll, class Out>
void FeedBack64(const double* w, double* y, int32_t count, const double* mat, int32_t order, const Out& out) {
  const int32_t n = FixedN ? FixedN : order;
  const double* mn = mat + 4 * n;
  const __m128d mnLo = _mm_load_pd(mn), mnHi = _mm_load_pd(mn + 2);
  const __m128d w1Hi = FixedN ? _mm_load_pd(mat) : _mm_load_pd(mn + 6);
  const __m128d hiLane = _mm_castsi128_pd(_mm_setr_epi32(0, 0, -1, -1));
  const int32_t groups = count & ~3;
  __m128d prevLo = _mm_setr_pd(n >= 4 ? y[n - 4] : 0.0, n >= 3 ? y[n - 3] : 0.0);
  __m128d prevHi = _mm_setr_pd(n >= 2 ? y[n - 2] : 0.0, y[n - 1]);
  for (int32_t i = 0; i < groups; i += 4) {
    const int32_t m = n + i;
    const __m128d w01 = _mm_load_pd(w + i), w23 = _mm_load_pd(w + i + 2);
    const __m128d wa = BcastLo(w01);
    __m128d lo = MulAddD(_mm_and_pd(w01, hiLane), mnLo, wa);
    __m128d hi = MulAddD(_mm_and_pd(w23, hiLane), mnHi, wa);
    hi = _mm_add_pd(hi, _mm_add_pd(_mm_mul_pd(w1Hi, BcastHi(w01)), _mm_mul_pd(mnLo, BcastLo(w23))));
    if constexpr (FixedN == 0) {
      for (int32_t k = n - 1; k >= 0; --k) {
        const __m128d yk = _mm_set1_pd(y[m - 1 - k]);
        lo = MulAddD(lo, _mm_load_pd(mat + 4 * k), yk);
        hi = MulAddD(hi, _mm_load_pd(mat + 4 * k + 2), yk);
      }
    } else {
      // The previous step's outputs, a tree per pair: the only chain between steps.
      const __m128d y1 = BcastHi(prevHi);
      __m128d rLo = _mm_mul_pd(_mm_load_pd(mat), y1), rHi = _mm_mul_pd(_mm_load_pd(mat + 2), y1);
      if (FixedN >= 2) {
        const __m128d y2 = BcastLo(prevHi);
        rLo = MulAddD(rLo, _mm_load_pd(mat + 4), y2), rHi = MulAddD(rHi, _mm_load_pd(mat + 6), y2);
      }
      if (FixedN >= 3) {
        const __m128d y3 = BcastHi(prevLo);
        __m128d oLo = _mm_mul_pd(_mm_load_pd(mat + 8), y3), oHi = _mm_mul_pd(_mm_load_pd(mat + 10), y3);
        if (FixedN >= 4) {
          const __m128d y4 = BcastLo(prevLo);
          oLo = MulAddD(oLo, _mm_load_pd(mat + 12), y4), oHi = MulAddD(oHi, _mm_load_pd(mat + 14), y4);
        }
        rLo = _mm_add_pd(rLo, oLo), rHi = _mm_add_pd(rHi, oHi);
      }
      lo = _mm_add_pd(lo, rLo), hi = _mm_add_pd(hi, rHi);
    }
    prevLo = lo, prevHi = hi;
    out.Pair(m, lo);
    out.Pair(m + 2, hi);
    if (FixedN == 0 || StoreAll || i + 4 == groups) _mm_storeu_pd(y + m, lo), _mm_storeu_pd(y + m + 2, hi);
  }
  for (int32_t i = groups; i < count; ++i) {
    const int32_t m = n + i;
    double acc = w[i];
    for (int32_t k = n; k >= 1; --k) acc = acc + mat[4 * (k - 1)] * y[m - k];
    y[m] = acc;
    out.One(m, acc);
  }
}

template <bool StoreAll, class Out>
void FeedBack64AnyOrder(const double* w, double* y, int32_t count, const double* mat, int32_t order, const Out& out) {
  switch (order) {
    case 1: FeedBack64<1, StoreAll>(w, y, count, mat, order, out); break;
    case 2: FeedBack64<2, StoreAll>(w, y, count, mat, order, out); break;
    case 3: FeedBack64<3, StoreAll>(w, y, count, mat, order, out); break;
    case 4: FeedBack64<4, StoreAll>(w, y, count, mat, order, out); break;
    default: FeedBack64<0, StoreAll>(w, y, count, mat, order, out); break;
  }
}

// One sample through a direct form with double taps: y = b0 v + z0, then
// z_j = (b_{j+1} v - a_{j+1} y) + z_{j+1} in pairs (each pair reads its old
// z_{j+1}, z_{j+2} first) and a last single for odd N, which reads the guard.
double DirectStep64(double v, IirState* state) {
  const int32_t n = state->order;
  const double* b = state->At<double>(state->taps);
  if (n <= 0) return v * b[0];
  const double* a = b + n;
  double* z = state->At<double>(state->delayLine);
  const double y = b[0] * v + z[0];
  const __m128d vv = _mm_set1_pd(v), vy = _mm_set1_pd(y);
  int32_t j = 0;
  for (; j + 2 <= n; j += 2)
    _mm_store_pd(
        z + j, _mm_add_pd(_mm_sub_pd(_mm_mul_pd(_mm_loadu_pd(b + j + 1), vv), _mm_mul_pd(_mm_loadu_pd(a + j + 1), vy)),
                          _mm_loadu_pd(z + j + 1)));
  if (j < n) z[j] = (b[j + 1] * v - a[j + 1] * y) + z[j + 1];
  return y;
}

// One sample through every section (at least one): (u, u) = (b0, b0) v + (z0, z0),
// (z0, z1) = (b1, b2) v + ((z1, 0) + (-a1, -a2) u).
double BiquadStep64(double x, IirState* state) {
  const int32_t sections = state->order / 2;
  const double* g = state->At<double>(state->sampleVectors);
  double* z = state->At<double>(state->delayLine);
  __m128d v = _mm_set1_pd(x);
  int32_t s = 0;
  do {
    const __m128d d = _mm_load_pd(z);
    const __m128d u = _mm_add_pd(_mm_mul_pd(_mm_load_pd(g), v), BcastLo(d));
    const __m128d z1 = _mm_unpackhi_pd(d, _mm_setzero_pd());
    _mm_store_pd(z, _mm_add_pd(_mm_mul_pd(_mm_load_pd(g + 2), v), _mm_add_pd(z1, _mm_mul_pd(_mm_load_pd(g + 4), u))));
    v = u;
    g += 6, z += 2;
  } while (++s < sections);
  return _mm_cvtsd_f64(v);
}

}  // namespace

// ---- kernels of the float filter ---------------------------------------------------

void EKV(IirDirectSample32fTaps64f)(float x, float* out, IirState* state) {
  FloatOut{out}.One(0, DirectStep64(x, state));
}
void EKV(IirDirectSampleKeep32fTaps64f)(float x, float* out, double* out64, IirState* state) {
  const double y = DirectStep64(x, state);
  *out64 = y;
  FloatOut{out}.One(0, y);
}
void EKV(IirFeedForward32fTaps64f)(const float* src, double* dst, int32_t count, const double* vectors, int32_t order) {
  FeedForward64(src, dst, count, vectors, order);
}
void EKV(IirFeedBack32fTaps64f)(const double* w, double* y, int32_t count, const double* matrix, int32_t order,
                                float* out) {
  FeedBack64AnyOrder<false>(w, y, count, matrix, order, FloatOut{out});
}
void EKV(IirBiquadSample32fTaps64f)(float x, float* out, IirState* state) {
  FloatOut{out}.One(0, BiquadStep64(x, state));
}
void EKV(IirFeedForward64f)(const double* src, double* dst, int32_t count, const double* vectors, int32_t order) {
  FeedForward64(src, dst, count, vectors, order);
}
void EKV(IirFeedBack64f)(const double* w, double* y, int32_t count, const double* matrix, int32_t order) {
  FeedBack64AnyOrder<true>(w, y, count, matrix, order, NoOut{});
}

// ---- biquad kernels for other formats ------------------------------------------------

void EKV(IirBiquadSample64f)(double x, double* y, IirState* state) { *y = BiquadStep64(x, state); }
void EKV(IirBiquadSample16sTaps64f)(int32_t x, int16_t* y, IirState* state, uint32_t zero, int32_t sf) {
  Int16Out<false>{y, _mm_set1_pd(ScaleFactor(sf, zero))}.One(0, BiquadStep64(double(int16_t(x)), state));
}
void EKV(IirBiquadSample32sTaps64f)(int32_t x, int32_t* y, IirState* state, uint32_t zero, int32_t sf) {
  Int32Out{y, _mm_set1_pd(ScaleFactor(sf, zero))}.One(0, BiquadStep64(double(x), state));
}
void EKV(IirBiquadFeedForward64f)(const double* src, double* w, int32_t count, const double* forward) {
  FeedForward64(src, w, count, forward, 2);
}
void EKV(IirBiquadFeedForward16sTaps64f)(const int16_t* src, double* w, int32_t count, const double* forward) {
  FeedForward64(src, w, count, forward, 2);
}
void EKV(IirBiquadFeedForward32sTaps64f)(const int32_t* src, double* w, int32_t count, const double* forward) {
  FeedForward64(src, w, count, forward, 2);
}
void EKV(IirBiquadFeedForward32fTaps64f)(const float* src, double* w, int32_t count, const double* forward) {
  FeedForward64(src, w, count, forward, 2);
}
void EKV(IirBiquadFeedBack64f)(const double* w, double* y, int32_t count, const double* rows) {
  FeedBack64<2, true>(w, y, count, rows, 2, NoOut{});
}
void EKV(IirBiquadFeedBack16sTaps64f)(const double* w, double* y, int32_t count, const double* rows, int16_t* dst,
                                      int32_t sf) {
  FeedBack64<2, false>(w, y, count, rows, 2, Int16Out<false>{dst, _mm_set1_pd(ScaleFactor(sf))});
}
void EKV(IirBiquadFeedBack32sTaps64f)(const double* w, double* y, int32_t count, const double* rows, int32_t* dst,
                                      int32_t sf) {
  FeedBack64<2, false>(w, y, count, rows, 2, Int32Out{dst, _mm_set1_pd(ScaleFactor(sf))});
}
void EKV(IirBiquadFeedBack32fTaps64f)(const double* w, double* y, int32_t count, const double* rows, float* dst) {
  FeedBack64<2, false>(w, y, count, rows, 2, FloatOut{dst});
}

// ---- direct-form kernels for other formats --------------------------------------------

void EKV(IirDirectSample64f)(double x, double* y, IirState* state) { *y = DirectStep64(x, state); }
void EKV(IirFeedForward32sTaps64f)(const int32_t* src, double* w, int32_t count, const double* vectors, int32_t order) {
  FeedForward64(src, w, count, vectors, order);
}
void EKV(IirFeedBack32sTaps64f)(const double* w, double* y, int32_t count, const double* matrix, int32_t order,
                                int32_t* dst, int32_t sf) {
  FeedBack64AnyOrder<false>(w, y, count, matrix, order, Int32Out{dst, _mm_set1_pd(ScaleFactor(sf))});
}
void EKV(IirDirectSample32sTaps64f)(int32_t x, int32_t* dst, IirState* state, uint32_t zero, int32_t sf) {
  Int32Out{dst, _mm_set1_pd(ScaleFactor(sf, zero))}.One(0, DirectStep64(double(x), state));
}
void EKV(IirDirectSampleKeep32sTaps64f)(int32_t x, int32_t* dst, double* y, IirState* state, uint32_t zero,
                                        int32_t sf) {
  *y = DirectStep64(double(x), state);
  Int32Out{dst, _mm_set1_pd(ScaleFactor(sf, zero))}.One(0, *y);
}
void EKV(IirDirectSample16sTaps64f)(int32_t x, int16_t* dst, IirState* state, uint32_t zero, int32_t sf) {
  Int16Out<false>{dst, _mm_set1_pd(ScaleFactor(sf, zero))}.One(0, DirectStep64(double(int16_t(x)), state));
}
void EKV(IirDirectSampleKeep16sTaps64f)(int32_t x, int16_t* dst, double* y, IirState* state, uint32_t zero,
                                        int32_t sf) {
  *y = DirectStep64(double(int16_t(x)), state);
  Int16Out<false>{dst, _mm_set1_pd(ScaleFactor(sf, zero))}.One(0, *y);
}
void EKV(IirFeedForward16sTaps64f)(const int16_t* src, double* w, int32_t count, const double* forward, int32_t order) {
  FeedForward64(src, w, count, forward, order);
}
void EKV(IirFeedBack16sTaps64f)(const double* w, double* y, int32_t count, const double* matrix, int32_t order,
                                int16_t* dst, int32_t sf) {
  FeedBack64AnyOrder<false>(w, y, count, matrix, order, Int16Out<true>{dst, _mm_set1_pd(ScaleFactor(sf))});
}

// ---- the filter operation --------------------------------------------------------------

namespace {

// "II17", one block of n > 4N samples: the feed-forward sums of outputs N ... n-1,
// outputs 0 ... N-1 from the old delay line (their doubles the recursion's history),
// the feed-forward half of the new delay line from the last N inputs, the recursion,
// and the feedback half from the last N outputs.
void DirectBlock64(const float* src, float* dst, int32_t n, IirState* state) {
  const int32_t order = state->order;
  const double* b = state->At<double>(state->taps);
  const double* a = b + order;
  double* z = state->At<double>(state->delayLine);
  double* work = state->At<double>(state->workBuffer);
  double* hist = state->At<double>(state->workBuffer2);
  EKV(IirFeedForward32fTaps64f)(src, work, n - order, state->At<double>(state->forwardVectors), order);
  for (int32_t i = 0; i < order; ++i) EKV(IirDirectSampleKeep32fTaps64f)(Ld<float>(src + i), dst + i, hist + i, state);
  for (int32_t j = 0; j < order; ++j) {
    double acc = 0.0;
    for (int32_t k = order; k > j; --k) acc = acc + b[k] * double(Ld<float>(src + n + j - k));
    z[j] = acc;
  }
  EKV(IirFeedBack32fTaps64f)(work, hist, n - order, state->At<double>(state->feedbackMatrix), order, dst);
  for (int32_t j = 0; j < order; ++j) {
    double acc = z[j];
    for (int32_t k = order; k > j; --k) acc = acc - a[k] * hist[n + j - k];
    z[j] = acc;
  }
}

}  // namespace

int32_t EKV(IirFilterDirectTaps64f)(const float* src, float* dst, int32_t len, IirState* state) {
  const int32_t order = state->order;
  for (int32_t done = 0; done < len;) {
    const int32_t n = len - done < IirBlockLength ? len - done : IirBlockLength;
    const float* s = src + done;
    float* d = dst + done;
    if (order <= 0)
      EKV(IirScale32f)(s, float(state->At<double>(state->taps)[0]), d, n);
    else if (n <= 4 * int64_t(order))
      for (int32_t i = 0; i < n; ++i) EKV(IirDirectSample32fTaps64f)(Ld<float>(s + i), d + i, state);
    else
      DirectBlock64(s, d, n, state);
    done += n;
  }
  return VecOk;
}

// "II18", one block: short blocks sample by sample through the cascade; longer ones
// section by section over the block, the signal between sections in workBuffer2 as
// doubles (float in at the first section, float out at the last).
int32_t EKV(IirFilterBiquadTaps64f)(const float* src, float* dst, int32_t n, IirState* state) {
  const int32_t sections = state->sections;
  if (n <= 4 * int64_t(sections)) {
    for (int32_t i = 0; i < n; ++i) EKV(IirBiquadSample32fTaps64f)(Ld<float>(src + i), dst + i, state);
    return VecOk;
  }
  const double* taps = state->At<double>(state->taps);
  const double* fwd = state->At<double>(state->forwardVectors);
  const double* mat = state->At<double>(state->feedbackMatrix);
  double* line = state->At<double>(state->delayLine);
  double* work = state->At<double>(state->workBuffer);
  double* u = state->At<double>(state->workBuffer2);
  for (int32_t s = 0; s < sections; ++s) {
    const double* t = taps + 5 * s;
    const double* m = mat + 20 * s;
    double* z = line + 2 * s;
    const bool first = s == 0, last = s + 1 == sections;
    const auto in = [&](int32_t i) { return first ? double(Ld<float>(src + i)) : u[i]; };
    if (first)
      EKV(IirFeedForward32fTaps64f)(src, work, n - 2, fwd + 6 * s, 2);
    else
      EKV(IirFeedForward64f)(u, work, n - 2, fwd + 6 * s, 2);
    const double x0 = in(0), x1 = in(1), xl2 = in(n - 2), xl1 = in(n - 1);
    const double y0 = t[0] * x0 + z[0];
    const double y1 = ((t[0] * x1 + t[1] * x0) + z[1]) - t[3] * y0;
    z[0] = t[2] * xl2 + t[1] * xl1;
    z[1] = t[2] * xl1;
    u[0] = y0, u[1] = y1;
    if (last) {
      FloatOut{dst}.One(0, y0);
      FloatOut{dst}.One(1, y1);
      EKV(IirFeedBack32fTaps64f)(work, u, n - 2, m, 2, dst);
    } else {
      EKV(IirFeedBack64f)(work, u, n - 2, m, 2);
    }
    const double c1 = m[0], c2 = m[4];
    z[0] = (c2 * u[n - 2] + c1 * u[n - 1]) + z[0];
    z[1] = c2 * u[n - 1] + z[1];
  }
  return VecOk;
}

int32_t EKV(IirFilter32fTaps64f)(const float* src, float* dst, int32_t len, IirState* state) {
  if (!state || !src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  if (state->id == IirIdDirect64f) return EKV(IirFilterDirectTaps64f)(src, dst, len, state);
  if (state->id != IirIdBiquad64f) return VecErrWrongObject;
  for (int32_t done = 0; done < len;) {
    const int32_t n = len - done < IirBlockLength ? len - done : IirBlockLength;
    if (const int32_t st = EKV(IirFilterBiquadTaps64f)(src + done, dst + done, n, state); st != VecOk) return st;
    done += n;
  }
  return VecOk;
}
