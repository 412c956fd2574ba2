// Window functions, compiled once per variant: the variant file defines EK_VEC_TAG
// and EK_VEC_LEVEL (0 Gen, 1 Sse2 ... 5 Avx) and includes this header. The weight
// methods are described in ek_vec_window.h.
#include <cmath>

#include "vector/ek_vec_arith_simd.h"
#include "vector/ek_vec_status.h"
#include "vector/ek_vec_window.h"
#include "vector/ek_vec_window_walk.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// The four floats at p times four double weights, each product rounded once to
// single. Each pair is widened straight from memory (no shuffle to reach the upper
// two).
inline __m128d WidenPair(const float* p) {
  return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
inline __m128 MulDouble(const float* p, __m128d w01, __m128d w23) {
  const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(WidenPair(p), w01));
  const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(WidenPair(p + 2), w23));
  return _mm_movelh_ps(lo, hi);
}
inline __m128d Swap(__m128d w) { return _mm_shuffle_pd(w, w, 1); }

// Where the weights go: pair k is element k and element n-1-k. Single-precision
// weights multiply in single precision, double weights in double (rounded once).
struct RealInPlace {
  float* v;
  int32_t n;
  void Single(int32_t k, float w) const { v[k] *= w, v[n - 1 - k] *= w; }
  void Double(int32_t k, double w) const {
    v[k] = float(double(v[k]) * w), v[n - 1 - k] = float(double(v[n - 1 - k]) * w);
  }
  // Four pairs from k on: the front block by (w0..w3), the back block, ending at
  // element n-1-k, by the same weights reversed.
  void Block(int32_t k, __m128 w) const {
    _mm_storeu_ps(v + k, _mm_mul_ps(_mm_loadu_ps(v + k), w));
    _mm_storeu_ps(v + n - 4 - k, _mm_mul_ps(_mm_loadu_ps(v + n - 4 - k), Reverse4(w)));
  }
  // Four pairs from k on with double weights (w0, w1) and (w2, w3), as Double.
  void BlockDouble(int32_t k, __m128d w01, __m128d w23) const {
    _mm_storeu_ps(v + k, MulDouble(v + k, w01, w23));
    float* b = v + n - 4 - k;
    _mm_storeu_ps(b, MulDouble(b, Swap(w23), Swap(w01)));
  }
  void Ends() const { v[0] = 0.0f, v[n - 1] = 0.0f; }
  void Middle() const {}
};

struct RealOutOfPlace {
  const float* s;
  float* d;
  int32_t n;
  void Single(int32_t k, float w) const { d[k] = s[k] * w, d[n - 1 - k] = s[n - 1 - k] * w; }
  void Double(int32_t k, double w) const {
    d[k] = float(double(s[k]) * w), d[n - 1 - k] = float(double(s[n - 1 - k]) * w);
  }
  void Block(int32_t k, __m128 w) const {
    _mm_storeu_ps(d + k, _mm_mul_ps(_mm_loadu_ps(s + k), w));
    _mm_storeu_ps(d + n - 4 - k, _mm_mul_ps(_mm_loadu_ps(s + n - 4 - k), Reverse4(w)));
  }
  void BlockDouble(int32_t k, __m128d w01, __m128d w23) const {
    _mm_storeu_ps(d + k, MulDouble(s + k, w01, w23));
    _mm_storeu_ps(d + n - 4 - k, MulDouble(s + n - 4 - k, Swap(w23), Swap(w01)));
  }
  void Ends() const { d[0] = 0.0f, d[n - 1] = 0.0f; }
  void Middle() const {
    if (n % 2) d[n / 2] = s[n / 2];
  }
};

struct ComplexInPlace {
  float* v;  // n complex elements
  int32_t n;
  void Single(int32_t k, float w) const {
    float* a = v + 2 * k;
    float* b = v + 2 * (n - 1 - k);
    a[0] *= w, a[1] *= w, b[0] *= w, b[1] *= w;
  }
  void Double(int32_t k, double w) const {
    float* a = v + 2 * k;
    float* b = v + 2 * (n - 1 - k);
    a[0] = float(double(a[0]) * w), a[1] = float(double(a[1]) * w);
    b[0] = float(double(b[0]) * w), b[1] = float(double(b[1]) * w);
  }
  void Block(int32_t k, __m128 w) const {
    float* a = v + 2 * k;
    float* b = v + 2 * (n - 4 - k);
    _mm_storeu_ps(a, _mm_mul_ps(_mm_loadu_ps(a), _mm_unpacklo_ps(w, w)));
    _mm_storeu_ps(a + 4, _mm_mul_ps(_mm_loadu_ps(a + 4), _mm_unpackhi_ps(w, w)));
    const __m128 r = Reverse4(w);
    _mm_storeu_ps(b, _mm_mul_ps(_mm_loadu_ps(b), _mm_unpacklo_ps(r, r)));
    _mm_storeu_ps(b + 4, _mm_mul_ps(_mm_loadu_ps(b + 4), _mm_unpackhi_ps(r, r)));
  }
  void BlockDouble(int32_t k, __m128d w01, __m128d w23) const {
    float* a = v + 2 * k;
    float* b = v + 2 * (n - 4 - k);
    const __m128d w0 = _mm_unpacklo_pd(w01, w01), w1 = _mm_unpackhi_pd(w01, w01);
    const __m128d w2 = _mm_unpacklo_pd(w23, w23), w3 = _mm_unpackhi_pd(w23, w23);
    _mm_storeu_ps(a, MulDouble(a, w0, w1));
    _mm_storeu_ps(a + 4, MulDouble(a + 4, w2, w3));
    _mm_storeu_ps(b, MulDouble(b, w3, w2));
    _mm_storeu_ps(b + 4, MulDouble(b + 4, w1, w0));
  }
  void Ends() const { v[0] = v[1] = v[2 * n - 2] = v[2 * n - 1] = 0.0f; }
  void Middle() const {}
};

// The double walk of WinSlopeWalk onto the pairs of a.
template <class Acc>
void DoubleWalk(const Acc& a, int32_t k, int32_t end, double w, double slope) {
  WinSlopeWalk(
      k, end, w, slope, [&a](int32_t at, __m128d w01, __m128d w23) { a.BlockDouble(at, w01, w23); },
      [&a](int32_t at, double wk) { a.Double(at, wk); });
}

template <class Acc>
void Bartlett(const Acc& a, int32_t n) {
  const double slope = 2.0 / double(n - 1);
  const int32_t pairs = n / 2;
  if (EK_VEC_LEVEL == 0) {
    a.Ends();
    DoubleWalk(a, 1, pairs, slope, slope);
    return;
  }
  if (pairs > WinBartlettBlockPairs || pairs < 4) {
    DoubleWalk(a, 0, pairs, 0.0, slope);
    return;
  }
  // Block weights (k + j) x slope from an exact float count: a running sum of
  // 4 x slope would drift by tens of units over 160 blocks.
  const float sf = float(slope);
  const __m128 lanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), vsf = _mm_set1_ps(sf), four = _mm_set1_ps(4.0f);
  __m128 base = _mm_setzero_ps();
  int32_t k = 0;
  for (; pairs - k >= 4; k += 4, base = _mm_add_ps(base, four)) a.Block(k, _mm_mul_ps(_mm_add_ps(base, lanes), vsf));
  double wd = double(float(k) * sf);
  for (; k < pairs; ++k, wd += double(sf)) a.Double(k, wd);
}

// Rotation: u_k = cos(k theta) in double, from c = cos(theta).
struct Rotation {
  double c, s, u = 1.0, v = 0.0;
  explicit Rotation(double cosTheta) : c(cosTheta), s(std::sqrt(1.0 - cosTheta * cosTheta)) {}
  void Next() {
    const double u2 = u * c - v * s;
    v = v * c + u * s;
    u = u2;
  }
};

// Step-1 Chebyshev recurrence on y_k = 0.5 cos(k theta): y_0 = 0.5,
// y_1 = (2c) 0.5 - 0.5c, y_(k+1) = (2c) y_k - y_(k-1), all in double.
struct Chebyshev {
  double c2, y0, y1;  // the next two values
  explicit Chebyshev(double c) : c2(2.0 * c), y0(0.5), y1(c2 * 0.5 - 0.5 * c) {}
  double Take() {
    const double y = y0, next = c2 * y1 - y0;
    y0 = y1, y1 = next;
    return y;
  }
};

template <class Acc>
void Hann(const Acc& a, int32_t n) {
  const double theta = kTwoPi / double(n - 1);
  const int32_t pairs = n / 2;
  if constexpr (EK_VEC_LEVEL == 0) {
    Rotation r(std::cos(theta));
    for (int32_t k = 0; k < pairs; ++k, r.Next()) a.Double(k, 0.5 * (1.0 - r.u));
  } else if constexpr (EK_VEC_LEVEL == 2) {
    Chebyshev y(std::cos(theta));
    int32_t k = 0;
    if (pairs > WinChebyshevBlockPairs) {
      for (; k < pairs; ++k) a.Double(k, 0.5 - y.Take());
      return;
    }
    const auto weight = [&] { return 0.5f - float(y.Take()); };
    for (; pairs - k >= 4; k += 4) {
      const float w0 = weight(), w1 = weight(), w2 = weight(), w3 = weight();
      a.Block(k, _mm_setr_ps(w0, w1, w2, w3));
    }
    for (; k < pairs; ++k) a.Single(k, weight());
  } else {
    // Step 2: y_(k+4) = 2 cos(2 theta) y_(k+2) - y_k, two pairs per step.
    const double c = std::cos(theta), cc = 2.0 * std::cos(2.0 * theta);
    Chebyshev seed(c);
    double y[4];
    for (double& e : y) e = seed.Take();
    int32_t k = 0;
    for (; pairs - k >= 2; k += 2) {
      a.Single(k, float(0.5 - y[0]));
      a.Single(k + 1, float(0.5 - y[1]));
      const double y4 = cc * y[2] - y[0], y5 = cc * y[3] - y[1];
      y[0] = y[2], y[1] = y[3], y[2] = y4, y[3] = y5;
    }
    if (k < pairs) a.Single(k, float(0.5 - y[0]));
  }
}

template <class Acc>
void Blackman(const Acc& a, int32_t n, float alpha) {
  const double theta = kTwoPi / double(n - 1);
  const int32_t pairs = n / 2;
  const double al = alpha;
  if constexpr (EK_VEC_LEVEL == 0) {
    Rotation r(std::cos(theta));
    for (int32_t k = 0; k < pairs; ++k, r.Next()) {
      const double c2 = 2.0 * r.u * r.u - 1.0;
      a.Double(k, ((al + 1.0) / 2.0 - 0.5 * r.u) - (al / 2.0) * c2);
    }
  } else {
    Chebyshev y(std::cos(theta));
    const auto weightD = [&] {
      const double t = y.Take();
      return ((al + 0.5) - t) - (4.0 * al * t) * t;
    };
    int32_t k = 0;
    if (pairs <= WinChebyshevBlockPairs) {
      const float a05 = float(al + 0.5), a4 = 4.0f * alpha;
      const auto weight = [&] {
        const float t = float(y.Take());
        return (a05 - t) - (a4 * t) * t;
      };
      for (; pairs - k >= 4; k += 4) {
        const float w0 = weight(), w1 = weight(), w2 = weight(), w3 = weight();
        a.Block(k, _mm_setr_ps(w0, w1, w2, w3));
      }
    }
    for (; k < pairs; ++k) a.Double(k, weightD());
    a.Ends();
  }
}

template <class Acc, class Walk>
int32_t Run(const Acc& a, int32_t n, Walk walk) {
  if (n == 3) {
    a.Ends();
  } else {
    walk(a, n);
  }
  a.Middle();
  return VecOk;
}

}  // namespace

#define EK_VEC_WINDOW_ENTRIES(Name, Walk)                                  \
  int32_t EKV(Win##Name##InPlace32f)(float* values, int32_t len) {         \
    if (!values) return VecErrNullPointer;                                 \
    if (len < 3) return VecErrLength;                                      \
    return Run(RealInPlace{values, len}, len, Walk);                       \
  }                                                                        \
  int32_t EKV(Win##Name##32f)(const float* src, float* dst, int32_t len) { \
    if (!src || !dst) return VecErrNullPointer;                            \
    if (len < 3) return VecErrLength;                                      \
    return Run(RealOutOfPlace{src, dst, len}, len, Walk);                  \
  }                                                                        \
  int32_t EKV(Win##Name##InPlace32fc)(float* values, int32_t len) {        \
    if (!values) return VecErrNullPointer;                                 \
    if (len < 3) return VecErrLength;                                      \
    return Run(ComplexInPlace{values, len}, len, Walk);                    \
  }

EK_VEC_WINDOW_ENTRIES(Bartlett, [](const auto& a, int32_t n) { Bartlett(a, n); })
EK_VEC_WINDOW_ENTRIES(Hann, [](const auto& a, int32_t n) { Hann(a, n); })
EK_VEC_WINDOW_ENTRIES(Blackman, [](const auto& a, int32_t n) { Blackman(a, n, WinBlackmanAlpha); })
#undef EK_VEC_WINDOW_ENTRIES

int32_t EKV(WinBlackmanAlphaInPlace32f)(float* values, int32_t len, float alpha) {
  if (!values) return VecErrNullPointer;
  if (len < 3) return VecErrLength;
  return Run(RealInPlace{values, len}, len, [alpha](const auto& a, int32_t n) { Blackman(a, n, alpha); });
}
