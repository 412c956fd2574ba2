// Flow graphs of the small-order kernels in scalar single precision: the real
// kernels (forward and inverse, every variant) and the generic variant's inverse
// complex kernels. Every +, - and * is one rounded float operation in the order
// written; negations and swaps of real and imaginary parts are exact. Included by
// each variant's file; everything has internal linkage.
#pragma once

#include <cstdint>
#include <cstring>

// Every helper is inlined: the kernels are straight-line code without calls.
#define EKF_INLINE inline __attribute__((always_inline))

namespace {

// Nearest floats of the exact values; negative constants are these with the sign set.
constexpr float kH = 0.70710677f;                          // cos(pi/4)
constexpr float kSqrt2 = 1.41421354f;                      // 2 cos(pi/4)
constexpr float kC8 = 0.92387950f, kS8 = 0.38268343f;      // pi/8
constexpr float kC16 = 0.98078525f, kS16 = 0.19509032f;    // pi/16
constexpr float kC316 = 0.83146960f, kS316 = 0.55557024f;  // 3 pi/16

// cos and sin of e*pi/16 from the constants above (exact symmetries).
constexpr float Cos32(int e) {
  constexpr float base[9] = {1.0f, kC16, kC8, kC316, kH, kS316, kS8, kS16, 0.0f};
  e = ((e % 32) + 32) % 32;
  if (e == 8 || e == 24) return 0.0f;
  if (e <= 8) return base[e];
  if (e <= 16) return -base[16 - e];
  if (e <= 24) return -base[e - 16];
  return base[32 - e];
}
constexpr float Sin32(int e) { return Cos32(8 - e); }

struct Cx {
  float re, im;
};
EKF_INLINE Cx Add(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
EKF_INLINE Cx Sub(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
EKF_INLINE Cx Scale(Cx a, float f) { return {a.re * f, a.im * f}; }
EKF_INLINE Cx MinusI(Cx a) { return {a.im, -a.re}; }
EKF_INLINE Cx PlusI(Cx a) { return {-a.im, a.re}; }
EKF_INLINE Cx Conj(Cx a) { return {a.re, -a.im}; }
// a * (c + i s): (re c - im s, re s + im c).
EKF_INLINE Cx Rotate(Cx a, float c, float s) { return {a.re * c - a.im * s, a.re * s + a.im * c}; }

EKF_INLINE Cx LoadCx(const float* p, int i) { return {p[2 * i], p[2 * i + 1]}; }
EKF_INLINE void StoreCx(float* p, int i, Cx v) {
  p[2 * i] = v.re;
  p[2 * i + 1] = v.im;
}

// First stage of a real transform of N points: s[n] = x[n] + x[n + N/2] and
// d[n] = x[n] - x[n + N/2], each times f right after it when scaled.
template <int N, bool kScaled>
EKF_INLINE void RealStage(const float* x, float* s, float* d, float f) {
#pragma GCC unroll 64
  for (int n = 0; n < N / 2; ++n) {
    s[n] = x[n] + x[n + N / 2];
    d[n] = x[n] - x[n + N / 2];
    if constexpr (kScaled) {
      s[n] = s[n] * f;
      d[n] = d[n] * f;
    }
  }
}

// Forward four-point steps: a = z0 + z2, b = z0 - z2, g = z1 + z3,
// e = -i (z1 - z3); out = a + g, b + e, a - g, b - e.
EKF_INLINE void Forward4(Cx z0, Cx z1, Cx z2, Cx z3, Cx* out) {
  const Cx a = Add(z0, z2), b = Sub(z0, z2), g = Add(z1, z3), e = MinusI(Sub(z1, z3));
  out[0] = Add(a, g);
  out[1] = Add(b, e);
  out[2] = Sub(a, g);
  out[3] = Sub(b, e);
}

// ---- forward real -----------------------------------------------------------------

// Eight points after the first stage (s, d: 4 each), packed output. kTermwise forms
// the two products by h term by term (the even half of the 16-point kernel).
template <bool kTermwise>
EKF_INLINE void ForwardReal8Tail(const float* s, const float* d, float* y) {
  const float p = s[0] + s[2], q = s[1] + s[3];
  float t, u;
  if constexpr (kTermwise) {
    t = d[1] * kH + d[3] * (-kH);
    u = d[3] * (-kH) - d[1] * kH;
  } else {
    t = (d[1] - d[3]) * kH;
    u = (d[1] + d[3]) * (-kH);
  }
  y[0] = p + q;
  y[1] = p - q;
  y[2] = d[0] + t;
  y[3] = u - d[2];
  y[4] = s[0] - s[2];
  y[5] = s[3] - s[1];
  y[6] = d[0] - t;
  y[7] = d[2] + u;
}

// w[m] = (d[m] - i d[m + M]) W(N)^m for the angle theta = m pi/16 * (32/N).
EKF_INLINE Cx OddInput(float dm, float dmM, float c, float s) { return {c * dm - s * dmM, -(s * dm + c * dmM)}; }

// Packed spectrum of N points from the even bins (the packed spectrum of N/2 points)
// and the odd ones: X[4j + 1] = Y[j], X[4j + 3] = conj Y[N/4 - 1 - j].
template <int N>
EKF_INLINE void PackSpectrum(const float* even, const Cx* Y, float* y) {
  y[0] = even[0];
  y[1] = even[1];
#pragma GCC unroll 64
  for (int j = 1; j < N / 4; ++j) {
    y[4 * j] = even[2 * j];
    y[4 * j + 1] = even[2 * j + 1];
  }
#pragma GCC unroll 64
  for (int j = 0; j < N / 8; ++j) {
    StoreCx(y, 4 * j + 1, Y[j]);
    StoreCx(y, 4 * j + 3, Conj(Y[N / 4 - 1 - j]));
  }
}

// Sixteen points after the first stage (s, d: 8 each). kTermwiseW2 forms w[2] term
// by term (the even half of the 32-point kernel).
template <bool kTermwiseW2>
EKF_INLINE void ForwardReal16Tail(const float* s, const float* d, float* y) {
  float s2[4], d2[4], even[8];
  RealStage<8, false>(s, s2, d2, 1.0f);
  ForwardReal8Tail<true>(s2, d2, even);
  const Cx w0 = {d[0], -d[4]};
  const Cx w1 = OddInput(d[1], d[5], kC8, kS8);
  Cx w2;
  if constexpr (kTermwiseW2) {
    w2 = {d[2] * kH - d[6] * kH, d[2] * (-kH) - d[6] * kH};
  } else {
    w2 = {(d[2] - d[6]) * kH, (d[2] + d[6]) * (-kH)};
  }
  const Cx w3 = OddInput(d[3], d[7], kS8, kC8);
  Cx Y[4];
  Forward4(w0, w1, w2, w3, Y);
  PackSpectrum<16>(even, Y, y);
}

// Thirty-two points after the first stage (s, d: 16 each).
EKF_INLINE void ForwardReal32Tail(const float* s, const float* d, float* y) {
  float s2[8], d2[8], even[16];
  RealStage<16, false>(s, s2, d2, 1.0f);
  ForwardReal16Tail<true>(s2, d2, even);
  Cx w[8];
  w[0] = {d[0], -d[8]};
  w[4] = {(d[4] - d[12]) * kH, (d[4] + d[12]) * (-kH)};
  w[1] = OddInput(d[1], d[9], kC16, kS16);
  w[2] = OddInput(d[2], d[10], kC8, kS8);
  w[3] = OddInput(d[3], d[11], kC316, kS316);
  w[5] = OddInput(d[5], d[13], kS316, kC316);
  w[6] = OddInput(d[6], d[14], kS8, kC8);
  w[7] = OddInput(d[7], d[15], kS16, kC16);
  // Eight-point steps with t[1] and t[3] formed term by term.
  Cx E[4], O[4], Y[8];
  Forward4(w[0], w[2], w[4], w[6], E);
  Forward4(w[1], w[3], w[5], w[7], O);
  Cx t[4];
  t[0] = O[0];
  t[1] = {O[1].re * kH + O[1].im * kH, O[1].im * kH - O[1].re * kH};
  t[2] = MinusI(O[2]);
  t[3] = {O[3].im * kH - O[3].re * kH, O[3].re * (-kH) - O[3].im * kH};
#pragma GCC unroll 64
  for (int k = 0; k < 4; ++k) {
    Y[k] = Add(E[k], t[k]);
    Y[k + 4] = Sub(E[k], t[k]);
  }
  PackSpectrum<32>(even, Y, y);
}

template <bool kScaled>
EKF_INLINE void ForwardReal2(const float* x, float* y, float f) {
  const float x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
  float p = x0 + x2, q = x1 + x3, r = x0 - x2, i = x3 - x1;
  if constexpr (kScaled) {
    p = p * f;
    q = q * f;
    r = r * f;
    i = i * f;
  }
  y[0] = p + q;
  y[1] = p - q;
  y[2] = r;
  y[3] = i;
}

template <int N, bool kScaled>
EKF_INLINE void ForwardReal(const float* x, float* y, float f) {
  float s[N / 2], d[N / 2], out[N];
  RealStage<N, kScaled>(x, s, d, f);
  if constexpr (N == 8) ForwardReal8Tail<false>(s, d, out);
  if constexpr (N == 16) ForwardReal16Tail<false>(s, d, out);
  if constexpr (N == 32) ForwardReal32Tail(s, d, out);
  std::memcpy(y, out, sizeof out);
}

// ---- inverse real -----------------------------------------------------------------
//
// Fold of a packed spectrum P of N points (k' = N/2 - k):
//   e0 = R0 + R(N/2), o0 = R0 - R(N/2), eq = R(N/4) + R(N/4), oq = I(N/4) + I(N/4),
//   a = Rk + Rk', b = Ik - Ik', c = Rk - Rk', d = Ik + Ik' for k = 1 .. N/4 - 1.
// The even samples are the inverse of N/2 points of [e0, eq, a1, b1, a2, b2, ...];
// the odd samples come from o0, oq, c and d. The pair of samples n and n + N/2 is
// formed last, as the sum and the difference of two values.

template <int N>
struct Fold {
  float e0, o0, eq, oq;
  float a[N / 4 + 1], b[N / 4 + 1], c[N / 4 + 1], d[N / 4 + 1];  // index 1 .. N/4 - 1
};

template <int N, bool kScaled>
EKF_INLINE void FoldSpectrum(const float* P, Fold<N>& F, float f) {
  F.e0 = P[0] + P[1];
  F.o0 = P[0] - P[1];
  F.eq = P[N / 2] + P[N / 2];
  F.oq = P[N / 2 + 1] + P[N / 2 + 1];
  if constexpr (kScaled) {
    F.e0 = F.e0 * f;
    F.o0 = F.o0 * f;
    F.eq = F.eq * f;
    F.oq = F.oq * f;
  }
#pragma GCC unroll 64
  for (int k = 1; k < N / 4; ++k) {
    const int kk = N / 2 - k;
    F.a[k] = P[2 * k] + P[2 * kk];
    F.b[k] = P[2 * k + 1] - P[2 * kk + 1];
    F.c[k] = P[2 * k] - P[2 * kk];
    F.d[k] = P[2 * k + 1] + P[2 * kk + 1];
    if constexpr (kScaled) {
      F.a[k] = F.a[k] * f;
      F.b[k] = F.b[k] * f;
      F.c[k] = F.c[k] * f;
      F.d[k] = F.d[k] * f;
    }
  }
}

// Odd samples of 8 points: x1, x5 = (o0 - oq) +- (c1 - d1) sqrt2,
// x3, x7 = (o0 + oq) -+ (c1 + d1) sqrt2.
EKF_INLINE void InverseOdd8(const Fold<8>& F, float* x) {
  const float a = F.o0 - F.oq, b = F.o0 + F.oq;
  const float t1 = (F.c[1] - F.d[1]) * kSqrt2, t3 = (F.c[1] + F.d[1]) * kSqrt2;
  x[1] = a + t1;
  x[5] = a - t1;
  x[3] = b - t3;
  x[7] = b + t3;
}

// Odd samples of 16 points, class r = 1 (n = 1 mod 4, s = +1) and r = 3 (s = -1).
// Paired form: h = (c1 - s d3) + i (d1 - s c3) rotated by r pi/8. With kOwnAngles
// (the even half of the 32-point kernel) bins 1 and 3 are rotated by their own
// angles, r pi/8 and 3r pi/8, and then added: h = rot1 + conj(rot3). Then with
// u = 2 Re h, v = 2 Im h and T = (c2 -+ d2) sqrt2:
//   x[r], x[r+8] = (base + sT) +- u;  x[r+4], x[r+12] = (base - sT) -+ v.
template <bool kOwnAngles>
EKF_INLINE void InverseOdd16(const Fold<16>& F, float* x) {
#pragma GCC unroll 64
  for (int r = 1; r <= 3; r += 2) {
    const bool plus = r == 1;
    const float base = plus ? F.o0 - F.oq : F.o0 + F.oq;
    Cx h;
    if constexpr (kOwnAngles) {
      const Cx r1 = Rotate({F.c[1], F.d[1]}, Cos32(2 * r), Sin32(2 * r));
      const Cx r3 = Rotate({F.c[3], F.d[3]}, Cos32(6 * r), Sin32(6 * r));
      h = {r1.re + r3.re, r1.im - r3.im};
    } else {
      const Cx p = plus ? Cx{F.c[1] - F.d[3], F.d[1] - F.c[3]} : Cx{F.c[1] + F.d[3], F.d[1] + F.c[3]};
      h = Rotate(p, Cos32(2 * r), Sin32(2 * r));
    }
    const float T = plus ? (F.c[2] - F.d[2]) * kSqrt2 : (F.c[2] + F.d[2]) * kSqrt2;
    const float u = h.re + h.re, v = h.im + h.im;
    const float v0 = plus ? base + T : base - T;
    const float v1 = plus ? base - T : base + T;
    x[r] = v0 + u;
    x[r + 8] = v0 - u;
    x[r + 4] = v1 - v;
    x[r + 12] = v1 + v;
  }
}

// Odd samples of 32 points, per class r (s = +1 for r = 1, -1 for r = 3):
// H_k = ((c_k - s d_(8-k)) + i (d_k - s c_(8-k))) rotated by k r pi/16 (k = 1..3),
// T = (c4 -+ d4) sqrt2, t = sT for even p and -sT for odd p; then the sum over p of
// sample r + 4p splits into the part of H2 (same for p and p + 4) and that of H1, H3
// (opposite), the pair formed last:
//   ev0 = 2 Re H2, ev1 = 2 Im H2,
//   od0 = 2 (Re H1 + Re H3), od2 = 2 (Im H3 - Im H1),
//   od1 = ((Re H1 - Im H1) - (Re H3 + Im H3)) sqrt2,
//   od3 = ((Re H3 - Im H3) - (Re H1 + Im H1)) sqrt2,
//   p = 0: ((base + t) + ev0) +- od0;  p = 1: ((base + t) - ev1) +- od1;
//   p = 2: ((base + t) - ev0) +- od2;  p = 3: ((base + t) + ev1) +- od3.
EKF_INLINE void InverseOdd32(const Fold<32>& F, float* x) {
#pragma GCC unroll 64
  for (int r = 1; r <= 3; r += 2) {
    const bool plus = r == 1;
    const float base = plus ? F.o0 - F.oq : F.o0 + F.oq;
    Cx H[4];
#pragma GCC unroll 64
    for (int k = 1; k <= 3; ++k) {
      const Cx p = plus ? Cx{F.c[k] - F.d[8 - k], F.d[k] - F.c[8 - k]} : Cx{F.c[k] + F.d[8 - k], F.d[k] + F.c[8 - k]};
      H[k] = Rotate(p, Cos32(k * r), Sin32(k * r));
    }
    const float T = plus ? (F.c[4] - F.d[4]) * kSqrt2 : (F.c[4] + F.d[4]) * kSqrt2;
    const float bEven = plus ? base + T : base - T;
    const float bOdd = plus ? base - T : base + T;
    const float ev0 = H[2].re + H[2].re, ev1 = H[2].im + H[2].im;
    float od0 = H[1].re + H[3].re;
    od0 = od0 + od0;
    float od2 = H[3].im - H[1].im;
    od2 = od2 + od2;
    const float od1 = ((H[1].re - H[1].im) - (H[3].re + H[3].im)) * kSqrt2;
    const float od3 = ((H[3].re - H[3].im) - (H[1].re + H[1].im)) * kSqrt2;
    const float v0 = bEven + ev0, v1 = bOdd - ev1, v2 = bEven - ev0, v3 = bOdd + ev1;
    x[r] = v0 + od0;
    x[r + 16] = v0 - od0;
    x[r + 4] = v1 + od1;
    x[r + 20] = v1 - od1;
    x[r + 8] = v2 + od2;
    x[r + 24] = v2 - od2;
    x[r + 12] = v3 + od3;
    x[r + 28] = v3 - od3;
  }
}

// Samples of N points from the fold; kOwnAngles reaches the 16-point odd samples.
template <int N, bool kOwnAngles>
EKF_INLINE void InverseFromFold(const Fold<N>& F, float* x) {
  if constexpr (N == 4) {
    x[0] = F.e0 + F.eq;
    x[2] = F.e0 - F.eq;
    x[1] = F.o0 - F.oq;
    x[3] = F.o0 + F.oq;
  } else {
    float packed[N / 2], even[N / 2];
    packed[0] = F.e0;
    packed[1] = F.eq;
#pragma GCC unroll 64
    for (int k = 1; k < N / 4; ++k) {
      packed[2 * k] = F.a[k];
      packed[2 * k + 1] = F.b[k];
    }
    Fold<N / 2> G;
    FoldSpectrum<N / 2, false>(packed, G, 1.0f);
    InverseFromFold<N / 2, N == 32>(G, even);
#pragma GCC unroll 64
    for (int m = 0; m < N / 2; ++m) x[2 * m] = even[m];
    if constexpr (N == 8) InverseOdd8(F, x);
    if constexpr (N == 16) InverseOdd16<kOwnAngles>(F, x);
    if constexpr (N == 32) InverseOdd32(F, x);
  }
}

template <int N, bool kScaled>
EKF_INLINE void InverseReal(const float* P, float* y, float f) {
  Fold<N> F;
  FoldSpectrum<N, kScaled>(P, F, f);
  float out[N];
  InverseFromFold<N, false>(F, out);
  std::memcpy(y, out, sizeof out);
}

// ---- inverse complex, generic form --------------------------------------------------
//
// B4(a0, a1, a2, a3): t0 = a0 + a2, t1 = a0 - a2, t2 = a1 + a3, t3 = a1 - a3;
// out = t0 + t2, t1 + i t3, t0 - t2, t1 - i t3. The first level's t values (the
// 2M values z[j] +- z[j + M/2]) are scaled in the scaled kernels. Twiddles of
// e^(+i e pi/16): multiples of pi/2 exchange and negate; pi/4 is
// ((a - b) h, (a + b) h), 3 pi/4 is ((a + b) (-h), (a - b) h); other angles are
// (a c - b s, a s + b c).

template <bool kScaled>
EKF_INLINE void InverseB4(Cx a0, Cx a1, Cx a2, Cx a3, Cx* out, float f) {
  Cx t0 = Add(a0, a2), t1 = Sub(a0, a2), t2 = Add(a1, a3), t3 = Sub(a1, a3);
  if constexpr (kScaled) {
    t0 = Scale(t0, f);
    t1 = Scale(t1, f);
    t2 = Scale(t2, f);
    t3 = Scale(t3, f);
  }
  const Cx it3 = PlusI(t3);
  out[0] = Add(t0, t2);
  out[1] = Add(t1, it3);
  out[2] = Sub(t0, t2);
  out[3] = Sub(t1, it3);
}

// e^(+i e pi/16) times a, generic forms.
EKF_INLINE Cx GenTwiddle(Cx a, int e) {
  switch (((e % 32) + 32) % 32) {
    case 0: return a;
    case 8: return PlusI(a);
    case 16: return {-a.re, -a.im};
    case 24: return MinusI(a);
    case 4: return {(a.re - a.im) * kH, (a.re + a.im) * kH};
    case 12: return {(a.re + a.im) * (-kH), (a.re - a.im) * kH};
    default: return Rotate(a, Cos32(e), Sin32(e));
  }
}

// Radix-8 step of eight values b[0..7] (B4 of the even and the odd ones, the odd
// results times 1, w8, i, w8^3), results to out[0..7].
EKF_INLINE void GenInverse8Of(const Cx* b, Cx* out) {
  Cx c0[4], c1[4];
  InverseB4<false>(b[0], b[2], b[4], b[6], c0, 1.0f);
  InverseB4<false>(b[1], b[3], b[5], b[7], c1, 1.0f);
#pragma GCC unroll 64
  for (int m = 1; m < 4; ++m) c1[m] = GenTwiddle(c1[m], 4 * m);
#pragma GCC unroll 64
  for (int m = 0; m < 4; ++m) {
    out[m] = Add(c0[m], c1[m]);
    out[m + 4] = Sub(c0[m], c1[m]);
  }
}

template <int M, bool kScaled>
EKF_INLINE void GenInverseComplex(const float* src, float* dst, float f) {
  Cx z[M], y[M];
#pragma GCC unroll 64
  for (int i = 0; i < M; ++i) z[i] = LoadCx(src, i);
  if constexpr (M == 4) {
    InverseB4<kScaled>(z[0], z[1], z[2], z[3], y, f);
  } else if constexpr (M == 8) {
    Cx a[2][4];
#pragma GCC unroll 64
    for (int j = 0; j < 2; ++j) InverseB4<kScaled>(z[j], z[j + 2], z[j + 4], z[j + 6], a[j], f);
#pragma GCC unroll 64
    for (int q = 1; q < 4; ++q) a[1][q] = GenTwiddle(a[1][q], 4 * q);
#pragma GCC unroll 64
    for (int q = 0; q < 4; ++q) {
      y[q] = Add(a[0][q], a[1][q]);
      y[q + 4] = Sub(a[0][q], a[1][q]);
    }
  } else {
    // Rows of B4 on z[j + mJ], twiddles w(M)^(jq), then per column q the B4 of the
    // four rows (M = 16) or the radix-8 step of the eight (M = 32): y[q + 4t].
    constexpr int J = M / 4;
    Cx a[J][4];
#pragma GCC unroll 64
    for (int j = 0; j < J; ++j) InverseB4<kScaled>(z[j], z[j + J], z[j + 2 * J], z[j + 3 * J], a[j], f);
#pragma GCC unroll 64
    for (int j = 1; j < J; ++j)
#pragma GCC unroll 64
      for (int q = 1; q < 4; ++q) a[j][q] = GenTwiddle(a[j][q], j * q * (32 / M));
#pragma GCC unroll 64
    for (int q = 0; q < 4; ++q) {
      Cx b[J], o[J];
#pragma GCC unroll 64
      for (int j = 0; j < J; ++j) b[j] = a[j][q];
      if constexpr (M == 16) {
        InverseB4<false>(b[0], b[1], b[2], b[3], o, 1.0f);
      } else {
        GenInverse8Of(b, o);
      }
#pragma GCC unroll 64
      for (int t = 0; t < J; ++t) y[q + 4 * t] = o[t];
    }
  }
#pragma GCC unroll 64
  for (int i = 0; i < M; ++i) StoreCx(dst, i, y[i]);
}

}  // namespace
