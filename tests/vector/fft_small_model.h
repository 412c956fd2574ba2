// Scalar models of the small-order FFT kernels' flow graphs: every +, - and * one
// rounded float operation in the documented order, so a kernel must match bit for
// bit. Real kernels and forward complex kernels have one model for every variant;
// the inverse complex kernels have a generic and a SIMD form.
#pragma once

#include <cstring>
#include <vector>

namespace fftmodel {

// Computes reference outputs for real and complex transforms of up to 32 points, as plain scalar
// float code on vectors. FwdReal, FwdComplex, InvReal and InvComplex are the entry points; they
// break a length into four-point and eight-point steps with rotations between them, and the longer
// real transforms recurse into half the length. Angles are whole multiples of pi/16, read through
// Cos and Sin. A real spectrum is packed: slot 0 holds bin 0, slot 1 bin N/2, then come re, im
// pairs for the bins between. An algebraically equal rewrite can change the rounding, so the order
// of operations is part of the result.
constexpr float h = 0.70710677f;
constexpr float r2 = 1.41421354f;
constexpr float c8 = 0.92387950f, s8 = 0.38268343f;
constexpr float c16 = 0.98078525f, s16 = 0.19509032f;
constexpr float c3 = 0.83146960f, s3 = 0.55557024f;  // 3 pi/16

// cos(e pi/16) and sin(e pi/16).
inline float Cos(int e) {
  static const float t[32] = {1,  c16,  c8,  c3,  h,  s3,  s8,  s16,  0, -s16, -s8, -s3, -h, -c3, -c8, -c16,
                              -1, -c16, -c8, -c3, -h, -s3, -s8, -s16, 0, s16,  s8,  s3,  h,  c3,  c8,  c16};
  // The second % 32 brings negative steps into range: e = -3 gives -3 + 32 = 29, and t[29] is c3.
  return t[((e % 32) + 32) % 32];
}
// sin x = cos(x - pi/2), and pi/2 is 8 steps: Sin(2) reads entry 26, which is s8.
inline float Sin(int e) { return Cos(e - 8); }

struct C {
  float re, im;
};
inline C operator+(C a, C b) { return {a.re + b.re, a.im + b.im}; }
inline C operator-(C a, C b) { return {a.re - b.re, a.im - b.im}; }
inline C operator*(C a, float f) { return {a.re * f, a.im * f}; }
inline C MulMinusI(C a) { return {a.im, -a.re}; }
inline C MulPlusI(C a) { return {-a.im, a.re}; }
inline C Conj(C a) { return {a.re, -a.im}; }

inline std::vector<C> ToC(const std::vector<float>& f) {
  std::vector<C> c(f.size() / 2);
  for (size_t i = 0; i < c.size(); ++i) c[i] = {f[2 * i], f[2 * i + 1]};
  return c;
}
inline std::vector<float> FromC(const std::vector<C>& c) {
  std::vector<float> f(2 * c.size());
  for (size_t i = 0; i < c.size(); ++i) f[2 * i] = c[i].re, f[2 * i + 1] = c[i].im;
  return f;
}

// ---- forward complex ---------------------------------------------------------------

inline std::vector<C> Four(C z0, C z1, C z2, C z3) {
  const C a = z0 + z2, b = z0 - z2, g = z1 + z3, e = MulMinusI(z1 - z3);
  return {a + g, b + e, a - g, b - e};
}

// W(M)^e: exponent 0 a copy, else (a cos + b sin, b cos - a sin).
inline C FwdTw(C z, int e, int M) {
  // Multiplying by cos 0 = 1 and sin 0 = 0 instead would turn an infinite part into NaN through
  // the 0 product.
  if (e == 0) return z;
  // Rescales to steps of pi/16: M = 16, e = 3 gives u = 6, the angle 3 pi/8.
  const int u = e * (32 / M);
  const float c = Cos(u), s = Sin(u);
  return {z.re * c + z.im * s, z.im * c - z.re * s};
}

// M must be 1, 2, 4, 8, 16 or 32. Length 8 joins an even and an odd four-point half; 16 and 32 run
// four-point rows, rotate them, then run columns of length M/4. Output is in bin order.
inline std::vector<C> FwdComplex(const std::vector<C>& z) {
  const int M = int(z.size());
  if (M == 1) return z;
  if (M == 2) return {z[0] + z[1], z[0] - z[1]};
  if (M == 4) return Four(z[0], z[1], z[2], z[3]);
  std::vector<C> Z(M);
  if (M == 8) {
    const auto E = Four(z[0], z[2], z[4], z[6]), O = Four(z[1], z[3], z[5], z[7]);
    C t[4];
    t[0] = O[0];
    t[1] = {(O[1].re + O[1].im) * h, (O[1].im - O[1].re) * h};
    t[2] = {O[2].im, -O[2].re};
    t[3] = {(O[3].im - O[3].re) * h, (-O[3].re - O[3].im) * h};
    for (int k = 0; k < 4; ++k) Z[k] = E[k] + t[k], Z[k + 4] = E[k] - t[k];
    return Z;
  }
  const int R = M / 4;  // 4 or 8 rows of four-point steps
  std::vector<std::vector<C>> P(R);
  for (int r = 0; r < R; ++r) {
    P[r] = Four(z[r], z[r + R], z[r + 2 * R], z[r + 3 * R]);
    for (int k = 0; k < 4; ++k) P[r][k] = FwdTw(P[r][k], r * k, M);
  }
  if (M == 16) {
    for (int k = 0; k < 4; ++k) {
      const C A = P[0][k] + P[2][k], B = P[0][k] - P[2][k], G = P[1][k] + P[3][k];
      const C D = MulMinusI(P[1][k] - P[3][k]);
      Z[k] = A + G, Z[k + 4] = B + D, Z[k + 8] = A - G, Z[k + 12] = B - D;
    }
    return Z;
  }
  for (int k = 0; k < 4; ++k) {
    C Q[4];
    // For M = 32 a column has eight entries. Sums of rows four apart give its even outputs, bins
    // k, k + 8, k + 16 and k + 24; the differences taken further down give the odd ones.
    for (int r = 0; r < 4; ++r) Q[r] = P[r][k] + P[r + 4][k];
    const C A = Q[0] + Q[2], B = Q[0] - Q[2], G = Q[1] + Q[3], D = MulMinusI(Q[1] - Q[3]);
    Z[k] = A + G, Z[k + 8] = B + D, Z[k + 16] = A - G, Z[k + 24] = B - D;
  }
  auto w8 = [](C v) { return C{v.re * h + v.im * h, v.im * h - v.re * h}; };
  for (int k = 4; k < 8; ++k) {
    const int j = k - 4;
    const C e0 = P[0][j] - P[4][j], e2 = P[2][j] - P[6][j], o1 = P[1][j] - P[5][j], o3 = P[3][j] - P[7][j];
    const C A = e0 + MulMinusI(e2), B = e0 - MulMinusI(e2), G = o1 + MulMinusI(o3), H = o1 - MulMinusI(o3);
    const C Rr = w8(G), S = w8(H);
    Z[k] = A + Rr, Z[k + 16] = A - Rr, Z[k + 8] = B + MulMinusI(S), Z[k + 24] = B - MulMinusI(S);
  }
  return Z;
}

// ---- forward real ------------------------------------------------------------------

// 8 points from their first stage; termwise: t, u formed product by product.
inline std::vector<float> Fwd8(const float* s, const float* d, bool termwise) {
  // s[n] and d[n] are the sum and difference of samples n and n + 4. s alone feeds bins 0, 2 and 4
  // of the packed result, d feeds bins 1 and 3.
  const float p = s[0] + s[2], q = s[1] + s[3];
  const float t = termwise ? d[1] * h + d[3] * -h : (d[1] - d[3]) * h;
  const float u = termwise ? d[3] * -h - d[1] * h : (d[1] + d[3]) * -h;
  return {p + q, p - q, d[0] + t, u - d[2], s[0] - s[2], s[3] - s[1], d[0] - t, d[2] + u};
}

// w[m] = (d[m] - i d[m + M]) W(N)^m, m = M/2 in the difference form (or term by term).
inline C OddW(const float* d, int m, int M, bool termwiseHalf) {
  if (m == 0) return {d[0], -d[M]};
  if (2 * m == M) {
    if (termwiseHalf) return {d[m] * h - d[m + M] * h, d[m] * -h - d[m + M] * h};
    return {(d[m] - d[m + M]) * h, (d[m] + d[m + M]) * -h};
  }
  const int e = m * (32 / (4 * M));
  const float c = Cos(e), s = Sin(e);
  return {c * d[m] - s * d[m + M], -(s * d[m] + c * d[m + M])};
}

// For bins 1 to N/2 - 1 only: bin 0 would overwrite slot 1, where bin N/2 is kept.
inline void Put(std::vector<float>& y, int bin, C v) { y[2 * bin] = v.re, y[2 * bin + 1] = v.im; }

// N = 16 or 32 from the first stage s, d (N/2 each).
inline std::vector<float> FwdTail(int N, const float* s, const float* d, bool inner) {
  std::vector<float> s2(N / 4), d2(N / 4);
  for (int n = 0; n < N / 4; ++n) s2[n] = s[n] + s[n + N / 4], d2[n] = s[n] - s[n + N / 4];
  // The even bins of N points are the N/2-point transform of s. Nested steps use the
  // product-by-product form, hence true in both calls, while a direct 8-point transform passes
  // false.
  const std::vector<float> even = N == 16 ? Fwd8(s2.data(), d2.data(), true) : FwdTail(16, s2.data(), d2.data(), true);
  const int M = N / 4;
  std::vector<C> w(M);
  for (int m = 0; m < M; ++m) w[m] = OddW(d, m, M, N == 16 && inner);
  std::vector<C> Y;
  if (M == 4) {
    Y = Four(w[0], w[1], w[2], w[3]);
  } else {
    // Same split as the 8-point case of FwdComplex, but each pi/4 term is multiplied before the
    // addition, so calling that function here would round differently.
    const auto E = Four(w[0], w[2], w[4], w[6]), O = Four(w[1], w[3], w[5], w[7]);
    C t[4];
    t[0] = O[0];
    t[1] = {O[1].re * h + O[1].im * h, O[1].im * h - O[1].re * h};
    t[2] = MulMinusI(O[2]);
    t[3] = {O[3].im * h - O[3].re * h, O[3].re * -h - O[3].im * h};
    Y.resize(8);
    for (int k = 0; k < 4; ++k) Y[k] = E[k] + t[k], Y[k + 4] = E[k] - t[k];
  }
  std::vector<float> y(N);
  y[0] = even[0], y[1] = even[1];
  for (int k = 1; k < N / 4; ++k) y[4 * k] = even[2 * k], y[4 * k + 1] = even[2 * k + 1];
  for (int j = 0; 4 * j + 1 < N / 2; ++j) Put(y, 4 * j + 1, Y[j]);
  // Y[j] is bin 4 j + 1 of all N, and bins past N/2 mirror the lower ones conjugated. With N = 16,
  // Y[3] is bin 13, so its conjugate is bin 3.
  for (int j = 0; 4 * j + 3 < N / 2; ++j) Put(y, 4 * j + 3, Conj(Y[M - 1 - j]));
  return y;
}

// N is a power of two up to 32. The factor goes in straight after the first additions, not at the
// end, so a scaled result can differ in its last bits from an unscaled one multiplied afterwards.
inline std::vector<float> FwdReal(const std::vector<float>& x, bool scaled, float f) {
  const int N = int(x.size());
  auto sc = [&](float v) { return scaled ? v * f : v; };
  if (N == 1) return {sc(x[0])};
  if (N == 2) return {sc(x[0] + x[1]), sc(x[0] - x[1])};
  if (N == 4) {
    const float p = sc(x[0] + x[2]), q = sc(x[1] + x[3]);
    return {p + q, p - q, sc(x[0] - x[2]), sc(x[3] - x[1])};
  }
  std::vector<float> s(N / 2), d(N / 2);
  for (int n = 0; n < N / 2; ++n) s[n] = sc(x[n] + x[n + N / 2]), d[n] = sc(x[n] - x[n + N / 2]);
  if (N == 8) return Fwd8(s.data(), d.data(), false);
  return FwdTail(N, s.data(), d.data(), false);
}

// ---- inverse complex ---------------------------------------------------------------

inline std::vector<C> B4(C a0, C a1, C a2, C a3, bool scaleFirst, float f) {
  C t0 = a0 + a2, t1 = a0 - a2, t2 = a1 + a3, t3 = a1 - a3;
  if (scaleFirst) t0 = t0 * f, t1 = t1 * f, t2 = t2 * f, t3 = t3 * f;
  return {t0 + t2, t1 + MulPlusI(t3), t0 - t2, t1 - MulPlusI(t3)};
}

// e^(+i u pi/16) z: multiples of pi/2 exact; the generic row takes pi/4 and 3 pi/4
// on the sum and difference; every other product is (a c - b s, a s + b c).
inline C InvTw(C z, int u, bool gen) {
  u = ((u % 32) + 32) % 32;
  if (u == 0) return z;
  if (u == 8) return MulPlusI(z);
  if (u == 16) return {-z.re, -z.im};
  if (u == 24) return MulMinusI(z);
  if (gen && u == 4) return {(z.re - z.im) * h, (z.re + z.im) * h};
  if (gen && u == 12) return {(z.re + z.im) * -h, (z.re - z.im) * h};
  const float c = Cos(u), s = Sin(u);
  return {z.re * c - z.im * s, z.re * s + z.im * c};
}

// M must be 4, 8, 16 or 32; Model in the test sends shorter input to FwdComplex. The factor is
// applied exactly once: in the first level for the generic form, on the finished output for the
// SIMD form.
inline std::vector<C> InvComplex(const std::vector<C>& z, bool gen, bool scaled, float f) {
  const int M = int(z.size());
  const bool first = gen && scaled;
  std::vector<C> y(M);
  auto eight = [&](const C* b, C* out) {
    const auto c0 = B4(b[0], b[2], b[4], b[6], false, 1), c1r = B4(b[1], b[3], b[5], b[7], false, 1);
    for (int m = 0; m < 4; ++m) {
      const C c1 = InvTw(c1r[m], 4 * m, gen);
      out[m] = c0[m] + c1, out[m + 4] = c0[m] - c1;
    }
  };
  if (M == 4) {
    y = B4(z[0], z[1], z[2], z[3], first, f);
  } else if (M == 8) {
    const auto a0 = B4(z[0], z[2], z[4], z[6], first, f), a1 = B4(z[1], z[3], z[5], z[7], first, f);
    for (int q = 0; q < 4; ++q) {
      const C t = InvTw(a1[q], 4 * q, gen);
      y[q] = a0[q] + t, y[q + 4] = a0[q] - t;
    }
  } else {
    const int J = M / 4;
    std::vector<std::vector<C>> A(J);
    for (int j = 0; j < J; ++j) {
      A[j] = B4(z[j], z[j + J], z[j + 2 * J], z[j + 3 * J], first, f);
      for (int q = 0; q < 4; ++q) A[j][q] = InvTw(A[j][q], j * q * (32 / M), gen);
    }
    for (int q = 0; q < 4; ++q) {
      if (M == 16) {
        const auto o = B4(A[0][q], A[1][q], A[2][q], A[3][q], false, 1);
        for (int t = 0; t < 4; ++t) y[q + 4 * t] = o[t];
      } else {
        C b[8], o[8];
        for (int j = 0; j < 8; ++j) b[j] = A[j][q];
        eight(b, o);
        for (int t = 0; t < 8; ++t) y[q + 4 * t] = o[t];
      }
    }
  }
  if (scaled && !gen)
    for (auto& v : y) v = v * f;
  return y;
}

// ---- inverse real ------------------------------------------------------------------

struct Folded {
  // Folding bin k with bin k + N/2 splits the inverse: e0, eq, a and b are the spectrum of the
  // even-numbered samples, o0, oq, c and d that of the odd ones before rotation.
  float e0, o0, eq, oq;
  std::vector<float> a, b, c, d;  // index 1 .. N/4 - 1
};

inline Folded Fold(const std::vector<float>& P, bool scaled, float f) {
  const int N = int(P.size());
  auto sc = [&](float v) { return scaled ? v * f : v; };
  Folded F;
  F.e0 = sc(P[0] + P[1]), F.o0 = sc(P[0] - P[1]);
  F.eq = sc(P[N / 2] + P[N / 2]), F.oq = sc(P[N / 2 + 1] + P[N / 2 + 1]);
  F.a.resize(N / 4), F.b.resize(N / 4), F.c.resize(N / 4), F.d.resize(N / 4);
  for (int k = 1; k < N / 4; ++k) {
    const int kk = N / 2 - k;
    // Bin k + N/2 is the conjugate of bin N/2 - k, hence the opposite signs on the imaginary
    // parts. N = 16, k = 1 pairs bins 1 and 7, floats 2, 3 with 14, 15.
    F.a[k] = sc(P[2 * k] + P[2 * kk]), F.b[k] = sc(P[2 * k + 1] - P[2 * kk + 1]);
    F.c[k] = sc(P[2 * k] - P[2 * kk]), F.d[k] = sc(P[2 * k + 1] + P[2 * kk + 1]);
  }
  return F;
}

inline C Rot(C z, int u) { return {z.re * Cos(u) - z.im * Sin(u), z.re * Sin(u) + z.im * Cos(u)}; }

inline std::vector<float> InvFromFold(int N, const Folded& F, bool ownAngles) {
  std::vector<float> x(N);
  if (N == 4) {
    x[0] = F.e0 + F.eq, x[2] = F.e0 - F.eq, x[1] = F.o0 - F.oq, x[3] = F.o0 + F.oq;
    return x;
  }
  std::vector<float> half(N / 2);
  half[0] = F.e0, half[1] = F.eq;
  for (int k = 1; k < N / 4; ++k) half[2 * k] = F.a[k], half[2 * k + 1] = F.b[k];
  // The half spectrum is folded again without a factor, since F already carries it. The flag is
  // true just for the 16-point step inside a 32-point transform, which rounds differently from a
  // 16-point transform on its own.
  const auto even = InvFromFold(N / 2, Fold(half, false, 1), N == 32);
  for (int m = 0; m < N / 2; ++m) x[2 * m] = even[m];
  if (N == 8) {
    const float a = F.o0 - F.oq, b = F.o0 + F.oq;
    const float t1 = (F.c[1] - F.d[1]) * r2, t3 = (F.c[1] + F.d[1]) * r2;
    x[1] = a + t1, x[5] = a - t1, x[3] = b - t3, x[7] = b + t3;
    return x;
  }
  // r = 1 gives samples 1, 5, 9 and so on, r = 3 gives 3, 7, 11. Four samples further on, bin N/8
  // has turned by pi, so its term T is added and subtracted in turn.
  for (int r = 1; r <= 3; r += 2) {
    const bool one = r == 1;
    const float base = one ? F.o0 - F.oq : F.o0 + F.oq;
    const int Q = N / 8;  // the bin of the sqrt2 term
    const float T = one ? (F.c[Q] - F.d[Q]) * r2 : (F.c[Q] + F.d[Q]) * r2;
    const float bEven = one ? base + T : base - T, bOdd = one ? base - T : base + T;
    auto paired = [&](int k) {
      const int kk = N / 4 - k;
      // At sample r the angles of bins k and N/4 - k add up to r pi/2, so the two can merge first
      // and share a single rotation.
      const C p = one ? C{F.c[k] - F.d[kk], F.d[k] - F.c[kk]} : C{F.c[k] + F.d[kk], F.d[k] + F.c[kk]};
      return Rot(p, k * r * (32 / N));
    };
    if (N == 16) {
      C H;
      if (ownAngles) {
        // Rotates bins 1 and 3 by their own angles and merges afterwards: equal to paired(1) in
        // exact arithmetic, not in float.
        const C a1 = Rot({F.c[1], F.d[1]}, 2 * r), a3 = Rot({F.c[3], F.d[3]}, 6 * r);
        H = {a1.re + a3.re, a1.im - a3.im};
      } else {
        H = paired(1);
      }
      const float u = H.re + H.re, v = H.im + H.im;
      x[r] = bEven + u, x[r + 8] = bEven - u, x[r + 4] = bOdd - v, x[r + 12] = bOdd + v;
    } else {
      const C H1 = paired(1), H2 = paired(2), H3 = paired(3);
      const float ev0 = H2.re + H2.re, ev1 = H2.im + H2.im;
      const float od0 = (H1.re + H3.re) + (H1.re + H3.re), od2 = (H3.im - H1.im) + (H3.im - H1.im);
      const float od1 = ((H1.re - H1.im) - (H3.re + H3.im)) * r2;
      const float od3 = ((H3.re - H3.im) - (H1.re + H1.im)) * r2;
      const float v[4] = {bEven + ev0, bOdd - ev1, bEven - ev0, bOdd + ev1};
      const float od[4] = {od0, od1, od2, od3};
      // Sixteen samples on, the bins behind od have turned by an odd multiple of pi and those
      // behind v by whole turns, so od alone changes sign.
      for (int p = 0; p < 4; ++p) x[r + 4 * p] = v[p] + od[p], x[r + 4 * p + 16] = v[p] - od[p];
    }
  }
  return x;
}

inline std::vector<float> InvReal(const std::vector<float>& P, bool scaled, float f) {
  // One-point and two-point transforms are the same in both directions, so they reuse the forward
  // path.
  if (P.size() <= 2) return FwdReal(P, scaled, f);
  return InvFromFold(int(P.size()), Fold(P, scaled, f), false);
}

}  // namespace fftmodel
