// Complex kernels of orders 2 to 5 on lane pairs (ek_fft_small_lanes.h): the
// forward kernels of every variant and the inverse kernels of the SIMD variants.
// Orders 3 to 5 hold two neighbouring values per register and run their butterflies
// together; order 2 holds one value per register. Internal linkage.
//
// Forward (z input, Z output, W(n) = e^(-2 pi i/n)):
//   four-point steps: a = z0 + z2, b = z0 - z2, g = z1 + z3, e = -i (z1 - z3);
//     Z = a + g, b + e, a - g, b - e.
//   order 3: E, O = four-point steps on the even and the odd inputs; with O[k] = (a, b):
//     t0 = O0, t1 = ((a + b) h, (b - a) h), t2 = (b, -a), t3 = ((b - a) h, (-a - b) h);
//     Z[k] = E[k] + t[k], Z[k + 4] = E[k] - t[k].
//   orders 4, 5: F(r) = four-point steps on z[r], z[r + M/4], ...; P(r, k) = W(M)^(rk) F(r)[k],
//     a copy for exponent 0, else (a cos + b sin, b cos - a sin); then
//     order 4: A = P0 + P2, B = P0 - P2, G = P1 + P3, D = -i (P1 - P3);
//       Z[k], Z[k+4], Z[k+8], Z[k+12] = A + G, B + D, A - G, B - D.
//     order 5, k < 4: Q(r) = P(r, k) + P(r + 4, k), then the order-4 combination of the Q
//       into Z[k], Z[k+8], Z[k+16], Z[k+24]; k >= 4 from the differences
//       e0 = P0 - P4, e2 = P2 - P6, o1 = P1 - P5, o3 = P3 - P7 (at k - 4):
//       A, B = e0 +- (-i e2), G, H = o1 +- (-i o3), R = W(8) G, S = W(8) H term by term
//       ((a h + b h, b h - a h)); Z[k], Z[k+16] = A +- R, Z[k+8], Z[k+24] = B +- (-i S).
//   Scaled: every output times the factor, last.
// Inverse (SIMD rows), y[n] = sum z[j] e^(+2 pi i jn/M):
//   B4(a0..a3): t0 = a0 + a2, t1 = a0 - a2, t2 = a1 + a3, t3 = a1 - a3;
//     out = t0 + t2, t1 + i t3, t0 - t2, t1 - i t3.
//   M = 4: B4 of the input. M = 8: A_j = B4(z[j], z[j+2], z[j+4], z[j+6]) for j = 0, 1,
//   A_1[q] times w8^q; y[q], y[q+4] = A_0[q] +- A_1[q]. M = 16: A_j = B4 of z[j + 4m],
//   A_j[q] times w16^(jq), y[q + 4t] = B4(A_0[q] .. A_3[q])[t]. M = 32: A_j = B4 of
//   z[j + 8m], times w32^(jq), then the M = 8 scheme on A_0[q] .. A_7[q] gives y[q + 4t].
//   A twiddle that is a multiple of pi/2 exchanges and negates; any other is the
//   product (a c - b s, b c + a s) with the constant vectors of both lanes.
//   Scaled: every result times the factor after the last stage.

#pragma once

#include <cstdint>

#include "vector/fft/ek_fft_small_flow.h"
#include "vector/fft/ek_fft_small_lanes.h"

namespace {

// Both lanes' twiddles e^(-i E pi/(M/2)) (forward: exponent 0 is a copy, any other a
// product) and e^(+i E 2pi/M) (inverse: multiples of pi/2 exact, others a product).
template <int kE0, int kE1, int kM>
EKF_INLINE V ForwardTwiddle(V a) {
  constexpr int e0 = kE0 * (32 / kM), e1 = kE1 * (32 / kM);
  if constexpr (e0 == 0 && e1 == 0) {
    return a;
  } else {
    const V p = Rotate(a, Cos32(e0), -Sin32(e0), Cos32(e1), -Sin32(e1));
    if constexpr (e0 == 0) return Join(a, p);
    if constexpr (e1 == 0) return Join(p, a);
    return p;
  }
}

template <int kQuarter>
EKF_INLINE V ExactTurn(V a) {
  if constexpr (kQuarter == 0) return a;
  if constexpr (kQuarter == 1) return PlusI(a);
  if constexpr (kQuarter == 2) return Negate<0b1111>(a);
  if constexpr (kQuarter == 3) return MinusI(a);
}

template <int kE0, int kE1, int kM>
EKF_INLINE V InverseTwiddle(V a) {
  constexpr int e0 = (kE0 * (32 / kM)) % 32, e1 = (kE1 * (32 / kM)) % 32;
  constexpr bool x0 = e0 % 8 == 0, x1 = e1 % 8 == 0;
  if constexpr (x0 && x1) {
    if constexpr (e0 == e1) return ExactTurn<e0 / 8>(a);
    return Join(ExactTurn<e0 / 8>(a), ExactTurn<e1 / 8>(a));
  } else {
    const V p = Rotate(a, Cos32(e0), Sin32(e0), Cos32(e1), Sin32(e1));
    if constexpr (x0) return Join(ExactTurn<e0 / 8>(a), p);
    if constexpr (x1) return Join(p, ExactTurn<e1 / 8>(a));
    return p;
  }
}

// The four-point butterfly: forward a0 +- a2, a1 +- a3 and -i (a1 - a3); inverse the
// same with +i (B4).
template <bool kInverse>
EKF_INLINE void Butterflies(V a0, V a1, V a2, V a3, V* out) {
  const V t0 = a0 + a2, t1 = a0 - a2, t2 = a1 + a3;
  const V t3 = kInverse ? PlusI(a1 - a3) : MinusI(a1 - a3);
  out[0] = t0 + t2;
  out[1] = t1 + t3;
  out[2] = t0 - t2;
  out[3] = t1 - t3;
}

template <bool kScaled>
EKF_INLINE V Out(V v, float f) {
  if constexpr (kScaled) return v * f;
  return v;
}

// ---- forward ----------------------------------------------------------------------

// Order 2, both directions: one value per register, 8-byte moves.
template <bool kInverse, bool kScaled>
EKF_INLINE void Complex2(const float* src, float* dst, float f) {
  V Z[4];
  Butterflies<kInverse>(Load2(src), Load2(src + 2), Load2(src + 4), Load2(src + 6), Z);
#pragma GCC unroll 64
  for (int k = 0; k < 4; ++k) Store2(dst + 2 * k, Out<kScaled>(Z[k], f));
}

template <bool kScaled>
EKF_INLINE void ForwardComplex3(const float* src, float* dst, float f) {
  // Lanes (E[k], O[k]) from the pairs (z0, z1), (z2, z3), (z4, z5), (z6, z7).
  V F[4];
  Butterflies<false>(Load<false>(src), Load<false>(src + 4), Load<false>(src + 8), Load<false>(src + 12), F);
  const V e02 = Low(F[0], F[2]), e13 = Low(F[1], F[3]);
  const V o02 = High(F[0], F[2]), o13 = High(F[1], F[3]);
  const V t02 = Join(o02, MinusI(o02));                    // (O0, -i O2)
  const V t13 = (MinusI(o13) + Negate<0b1100>(o13)) * kH;  // (t1, t3)
  const V z02 = Out<kScaled>(e02 + t02, f), z13 = Out<kScaled>(e13 + t13, f);
  const V z46 = Out<kScaled>(e02 - t02, f), z57 = Out<kScaled>(e13 - t13, f);
  Store2(dst, z02);
  Store2(dst + 2, z13);
  Store2Hi(dst + 4, z02);
  Store2Hi(dst + 6, z13);
  Store2(dst + 8, z46);
  Store2(dst + 10, z57);
  Store2Hi(dst + 12, z46);
  Store2Hi(dst + 14, z57);
}

template <int kR, int kM>
EKF_INLINE void ForwardTwiddleColumn(V* g) {
  g[1] = ForwardTwiddle<kR * 1, (kR + 1) * 1, kM>(g[1]);
  g[2] = ForwardTwiddle<kR * 2, (kR + 1) * 2, kM>(g[2]);
  g[3] = ForwardTwiddle<kR * 3, (kR + 1) * 3, kM>(g[3]);
}

template <int kJ, int kM>
EKF_INLINE void InverseTwiddleColumn(V* a) {
  a[1] = InverseTwiddle<kJ * 1, (kJ + 1) * 1, kM>(a[1]);
  a[2] = InverseTwiddle<kJ * 2, (kJ + 1) * 2, kM>(a[2]);
  a[3] = InverseTwiddle<kJ * 3, (kJ + 1) * 3, kM>(a[3]);
}

template <bool kInverse, int kR, int kM>
EKF_INLINE void TwiddleColumn(V* g) {
  if constexpr (kInverse) {
    InverseTwiddleColumn<kR, kM>(g);
  } else {
    ForwardTwiddleColumn<kR, kM>(g);
  }
}

// Order 5: rows r = 2p, 2p + 1 (p = 0..3) of butterflies on z[r + 8m], twiddled:
// g[p][k] = (P(2p, k), P(2p + 1, k)).
template <bool kInverse, bool kAligned>
EKF_INLINE void Rows32(const float* src, V (*g)[4]) {
#pragma GCC unroll 64
  for (int p = 0; p < 4; ++p) {
    const float* s = src + 4 * p;
    Butterflies<kInverse>(Load<kAligned>(s), Load<kAligned>(s + 16), Load<kAligned>(s + 32), Load<kAligned>(s + 48),
                          g[p]);
  }
  TwiddleColumn<kInverse, 0, 32>(g[0]);
  TwiddleColumn<kInverse, 2, 32>(g[1]);
  TwiddleColumn<kInverse, 4, 32>(g[2]);
  TwiddleColumn<kInverse, 6, 32>(g[3]);
}

// W(8) times both values, term by term: (a h + b h, b h - a h).
EKF_INLINE V TimesW8(V v) {
  const V t = v * kH;
  return t + Negate<0b1010>(Swap(t));
}

template <bool kAligned, bool kScaled>
EKF_INLINE void ForwardComplex5Body(const float* src, float* dst, float f) {
  V g[4][4];
  Rows32<false, kAligned>(src, g);
#pragma GCC unroll 64
  for (int k = 0; k < 4; k += 2) {
    V s[2], d[2];
#pragma GCC unroll 64
    for (int i = 0; i < 2; ++i) {
      const V q01 = g[0][k + i] + g[2][k + i], q23 = g[1][k + i] + g[3][k + i];
      s[i] = q01 + q23;  // (A, G)
      d[i] = q01 - q23;  // (B, Q1 - Q3)
    }
    const V a = Low(s[0], s[1]), gg = High(s[0], s[1]), b = Low(d[0], d[1]), dd = MinusI(High(d[0], d[1]));
    Store<kAligned>(dst + 2 * k, Out<kScaled>(a + gg, f));
    Store<kAligned>(dst + 2 * k + 16, Out<kScaled>(b + dd, f));
    Store<kAligned>(dst + 2 * k + 32, Out<kScaled>(a - gg, f));
    Store<kAligned>(dst + 2 * k + 48, Out<kScaled>(b - dd, f));
  }
#pragma GCC unroll 64
  for (int k = 0; k < 4; k += 2) {
    V ar[2], bs[2];
#pragma GCC unroll 64
    for (int i = 0; i < 2; ++i) {
      const V eo = g[0][k + i] - g[2][k + i];         // (e0, o1)
      const V x = MinusI(g[1][k + i] - g[3][k + i]);  // -i (e2, o3)
      const V u = eo + x, w = eo - x;                 // (A, G), (B, H)
      ar[i] = Join(u, TimesW8(u));                    // (A, R)
      bs[i] = Join(w, TimesW8(w));                    // (B, S)
    }
    const V a = Low(ar[0], ar[1]), r = High(ar[0], ar[1]), b = Low(bs[0], bs[1]), is = MinusI(High(bs[0], bs[1]));
    float* out = dst + 2 * (k + 4);
    Store<kAligned>(out, Out<kScaled>(a + r, f));
    Store<kAligned>(out + 16, Out<kScaled>(b + is, f));
    Store<kAligned>(out + 32, Out<kScaled>(a - r, f));
    Store<kAligned>(out + 48, Out<kScaled>(b - is, f));
  }
}

// ---- inverse (SIMD rows) -------------------------------------------------------------

// Inverse results: aligned 16-byte stores, or two 8-byte stores.
template <bool kAligned>
EKF_INLINE void StorePair(float* p, V v) {
  if constexpr (kAligned) {
    Store<true>(p, v);
  } else {
    Store2(p, v);
    Store2Hi(p + 2, v);
  }
}

// The M = 8 scheme on pairs u = (b0, b1), (b2, b3), (b4, b5), (b6, b7): v[m] =
// (C0[m], C1[m] w8^m); the outputs m and m + 4 are the lanes' sum and difference.
EKF_INLINE void InverseEightLanes(const V* u, V* v) {
  Butterflies<true>(u[0], u[1], u[2], u[3], v);
  v[1] = InverseTwiddle<0, 1, 8>(v[1]);
  v[2] = InverseTwiddle<0, 2, 8>(v[2]);
  v[3] = InverseTwiddle<0, 3, 8>(v[3]);
}

template <bool kScaled>
EKF_INLINE void InverseComplex3(const float* src, float* dst, float f) {
  const V u[4] = {Load<false>(src), Load<false>(src + 4), Load<false>(src + 8), Load<false>(src + 12)};
  V v[4];
  InverseEightLanes(u, v);
#pragma GCC unroll 64
  for (int q = 0; q < 4; q += 2) {
    const V p = Low(v[q], v[q + 1]), r = High(v[q], v[q + 1]);
    StorePair<false>(dst + 2 * q, Out<kScaled>(p + r, f));
    StorePair<false>(dst + 2 * q + 8, Out<kScaled>(p - r, f));
  }
}

template <bool kAligned, bool kScaled>
EKF_INLINE void InverseComplex5Body(const float* src, float* dst, float f) {
  V a[4][4];  // a[p][q] = (A_2p[q], A_2p+1[q])
  Rows32<true, kAligned>(src, a);
#pragma GCC unroll 64
  for (int q = 0; q < 4; q += 2) {
    V v[2][4];
#pragma GCC unroll 64
    for (int i = 0; i < 2; ++i) {
      const V u[4] = {a[0][q + i], a[1][q + i], a[2][q + i], a[3][q + i]};
      InverseEightLanes(u, v[i]);
    }
#pragma GCC unroll 64
    for (int m = 0; m < 4; ++m) {
      const V p = Low(v[0][m], v[1][m]), r = High(v[0][m], v[1][m]);
      StorePair<kAligned>(dst + 2 * q + 8 * m, Out<kScaled>(p + r, f));
      StorePair<kAligned>(dst + 2 * q + 8 * m + 32, Out<kScaled>(p - r, f));
    }
  }
}

// ---- orders 4 and 5, both directions -------------------------------------------------

// Order 4: four rows of butterflies, the twiddles, then per column the butterfly of
// the rows (forward: the four-point steps, -i; inverse: B4, +i), two columns at once.
template <bool kInverse, bool kAligned, bool kScaled>
EKF_INLINE void Complex4Body(const float* src, float* dst, float f) {
  V g01[4], g23[4];
  Butterflies<kInverse>(Load<kAligned>(src), Load<kAligned>(src + 8), Load<kAligned>(src + 16),
                        Load<kAligned>(src + 24), g01);
  Butterflies<kInverse>(Load<kAligned>(src + 4), Load<kAligned>(src + 12), Load<kAligned>(src + 20),
                        Load<kAligned>(src + 28), g23);
  TwiddleColumn<kInverse, 0, 16>(g01);
  TwiddleColumn<kInverse, 2, 16>(g23);
#pragma GCC unroll 64
  for (int k = 0; k < 4; k += 2) {
    const V s0 = g01[k] + g23[k], s1 = g01[k + 1] + g23[k + 1];  // (P0 + P2, P1 + P3)
    const V d0 = g01[k] - g23[k], d1 = g01[k + 1] - g23[k + 1];  // (P0 - P2, P1 - P3)
    const V a = Low(s0, s1), g = High(s0, s1), b = Low(d0, d1);
    const V d = kInverse ? PlusI(High(d0, d1)) : MinusI(High(d0, d1));
    float* out = dst + 2 * k;
    if constexpr (kInverse) {
      StorePair<kAligned>(out, Out<kScaled>(a + g, f));
      StorePair<kAligned>(out + 8, Out<kScaled>(b + d, f));
      StorePair<kAligned>(out + 16, Out<kScaled>(a - g, f));
      StorePair<kAligned>(out + 24, Out<kScaled>(b - d, f));
    } else {
      Store<kAligned>(out, Out<kScaled>(a + g, f));
      Store<kAligned>(out + 8, Out<kScaled>(b + d, f));
      Store<kAligned>(out + 16, Out<kScaled>(a - g, f));
      Store<kAligned>(out + 24, Out<kScaled>(b - d, f));
    }
  }
}

template <int kOrder, bool kInverse, bool kAligned, bool kScaled>
EKF_INLINE void LargeBody(const float* src, float* dst, float f) {
  if constexpr (kOrder == 4) {
    Complex4Body<kInverse, kAligned, kScaled>(src, dst, f);
  } else if constexpr (kInverse) {
    InverseComplex5Body<kAligned, kScaled>(src, dst, f);
  } else {
    ForwardComplex5Body<kAligned, kScaled>(src, dst, f);
  }
}

EKF_INLINE bool BothAligned(const float* src, const float* dst) {
  return ((reinterpret_cast<uintptr_t>(src) | reinterpret_cast<uintptr_t>(dst)) & 15) == 0;
}

// Orders 4 and 5 test src and dst once: aligned moves when both are 16-byte aligned.
template <int kOrder, bool kInverse, bool kScaled>
EKF_INLINE void ComplexLarge(const float* src, float* dst, float f) {
  if (BothAligned(src, dst)) {
    LargeBody<kOrder, kInverse, true, kScaled>(src, dst, f);
  } else {
    LargeBody<kOrder, kInverse, false, kScaled>(src, dst, f);
  }
}

}  // namespace
