// Scalar models of the SIMD complex FFT kernels (every operation rounded to float, in
// the kernels' order), a double-precision reference FFT and layout helpers.
#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/vector/fft_test_util.h"

// The sanitizer build runs the heaviest orders of the FFT tests only in the normal build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kFftSanitized = true;
#else
inline constexpr bool kFftSanitized = false;
#endif

struct FftMc {
  float re, im;
};
inline FftMc operator+(FftMc a, FftMc b) { return {a.re + b.re, a.im + b.im}; }
inline FftMc operator-(FftMc a, FftMc b) { return {a.re - b.re, a.im - b.im}; }

// x times (c + i d), or times its conjugate.
inline FftMc FftModelMul(FftMc x, float c, float d, bool inv) {
  if (inv) return {x.re * c + x.im * d, x.im * c - x.re * d};
  return {x.re * c - x.im * d, x.re * d + x.im * c};
}

// 4-point transform of a, b, c, d a quarter apart: (a+c)+(b+d), (a-c)-+i(b-d), ...
inline void FftModelBfly4(FftMc a, FftMc b, FftMc c, FftMc d, bool inv, FftMc* y) {
  const FftMc s0 = a + c, d0 = a - c, s1 = b + d, d1 = b - d;
  const FftMc minus{d0.re + d1.im, d0.im - d1.re}, plus{d0.re - d1.im, d0.im + d1.re};
  y[0] = s0 + s1;
  y[1] = inv ? plus : minus;
  y[2] = s0 - s1;
  y[3] = inv ? minus : plus;
}

// The radix-4 pass of span s at positions base + r + k*s, record of r from `sub`.
inline void FftModelRadix4(FftMc* x, int64_t s, int64_t r, const float* sub, bool inv) {
  const float* rec = sub + 24 * (r / 4);
  const int l = static_cast<int>(r % 4);
  FftMc y[4];
  FftModelBfly4(x[r], FftModelMul(x[r + 2 * s], rec[l], rec[4 + l], inv),
                FftModelMul(x[r + s], rec[8 + l], rec[12 + l], inv),
                FftModelMul(x[r + 3 * s], rec[16 + l], rec[20 + l], inv), inv, y);
  for (int k = 0; k < 4; ++k) x[r + k * s] = y[k];
}

// The radix-2 pass of span h at position r, record of r from `sub`.
inline void FftModelRadix2(FftMc* x, int64_t h, int64_t r, const float* sub, bool inv) {
  const float* rec = sub + 8 * (r / 4);
  const int l = static_cast<int>(r % 4);
  const FftMc v = FftModelMul(x[r + h], rec[l], rec[4 + l], inv);
  const FftMc a = x[r];
  x[r] = a + v;
  x[r + h] = a - v;
}

// Passes on bit-reversed x (n >= 8): 4-point transforms; with `join` (Sse2 odd orders,
// and every 8-point one-call transform) radix-8 joins with cosines/negSines; radix-4
// passes of span 4 (8 after joins) with the table's sub-tables; a radix-2 pass for odd
// orders without joins. Returns natural order.
inline std::vector<FftMc> FftModelPasses(std::vector<FftMc> x, const float* tw, bool inv, bool join,
                                         const float* cosines, const float* negSines) {
  const int64_t n = static_cast<int64_t>(x.size());
  for (int64_t p = 0; p < n; p += 4) {
    FftMc y[4];
    FftModelBfly4(x[p], x[p + 2], x[p + 1], x[p + 3], inv, y);
    for (int k = 0; k < 4; ++k) x[p + k] = y[k];
  }
  if (join) {
    for (int64_t p = 0; p < n; p += 8) {
      for (int k = 0; k < 4; ++k) {
        const FftMc v = FftModelMul(x[p + 4 + k], cosines[k], negSines[k], inv);
        const FftMc a = x[p + k];
        x[p + k] = a + v;
        x[p + 4 + k] = a - v;
      }
    }
  }
  const float* sub = tw;
  int64_t s = join ? 8 : 4;
  for (; 4 * s <= n; s *= 4) {
    for (int64_t base = 0; base < n; base += 4 * s) {
      for (int64_t r = 0; r < s; ++r) FftModelRadix4(x.data() + base, s, r, sub, inv);
    }
    sub += 6 * s;
  }
  if (2 * s == n && !join) {
    for (int64_t r = 0; r < n / 2; ++r) FftModelRadix2(x.data(), n / 2, r, sub, inv);
  }
  return x;
}

inline std::vector<FftMc> FftModelBitReverse(const std::vector<FftMc>& x) {
  const int64_t n = static_cast<int64_t>(x.size());
  int bits = 0;
  while ((int64_t{1} << bits) < n) ++bits;
  std::vector<FftMc> y(n);
  for (int64_t i = 0; i < n; ++i) y[FftRev(i, bits)] = x[i];
  return y;
}

// Interleaved points <-> quad-split groups.
inline std::vector<FftMc> FftFromQuad(const float* q, int64_t n) {
  std::vector<FftMc> x(n);
  for (int64_t p = 0; p < n; ++p) x[p] = {q[8 * (p / 4) + p % 4], q[8 * (p / 4) + 4 + p % 4]};
  return x;
}
inline std::vector<FftMc> FftFromPairs(const float* f, int64_t n) {
  std::vector<FftMc> x(n);
  std::memcpy(x.data(), f, 8 * n);
  return x;
}
inline bool FftSameBits(const std::vector<FftMc>& a, const std::vector<FftMc>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), 8 * a.size()) == 0;
}
inline std::vector<FftMc> FftConj(std::vector<FftMc> x) {
  for (auto& v : x) v.im = -v.im;
  return x;
}

inline std::vector<FftMc> FftRandomPoints(int64_t n, uint32_t seed) {
  std::vector<FftMc> x(n);
  uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
  auto next = [&s] {  // splitmix64, top 24 bits
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<float>(static_cast<int32_t>(z >> 40) - (1 << 23)) / static_cast<float>(1 << 23);
  };
  for (auto& v : x) v = {next(), next()};
  return x;
}

// Double-precision transform of x (FFTW in double), sign -1 forward, +1 inverse.
inline std::vector<std::complex<double>> FftReferenceDouble(const std::vector<FftMc>& x, int sign) {
  const int n = static_cast<int>(x.size());
  auto* in = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
  auto* out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
  fftw_plan plan = fftw_plan_dft_1d(n, in, out, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
  for (int i = 0; i < n; ++i) {
    in[i][0] = x[i].re;
    in[i][1] = x[i].im;
  }
  fftw_execute(plan);
  std::vector<std::complex<double>> y(n);
  for (int i = 0; i < n; ++i) y[i] = {out[i][0], out[i][1]};
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
  return y;
}

// FFTW single precision (FFTW_ESTIMATE).
inline std::vector<std::complex<double>> FftReferenceFftw(const std::vector<FftMc>& x, int sign) {
  const int n = static_cast<int>(x.size());
  auto* in = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
  auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
  fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
  for (int i = 0; i < n; ++i) {
    in[i][0] = x[i].re;
    in[i][1] = x[i].im;
  }
  fftwf_execute(plan);
  std::vector<std::complex<double>> y(n);
  for (int i = 0; i < n; ++i) y[i] = {out[i][0], out[i][1]};
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  return y;
}

// Largest error over the largest reference output.
inline double FftRelError(const std::vector<FftMc>& y, const std::vector<std::complex<double>>& ref) {
  double err = 0, top = 0;
  for (size_t k = 0; k < y.size(); ++k) {
    err = std::max(err, std::norm(std::complex<double>(y[k].re, y[k].im) - ref[k]));
    top = std::max(top, std::norm(ref[k]));
  }
  return std::sqrt(err / top);
}

// Floats at a 32-byte boundary (move-only).
struct FftAlignedFloats {
  std::unique_ptr<float[]> raw;
  float* p = nullptr;
  explicit FftAlignedFloats(size_t count) : raw(new float[count + 8]()) {
    p = raw.get();
    while (reinterpret_cast<uintptr_t>(p) & 31) ++p;
  }
};

// Twiddles of complex order c from a builder, with the sine table a record of real
// order c + 1 reads.
inline FftAlignedFloats FftModelTwiddles(float* (*build)(int32_t, const float*, int32_t, float*), int c) {
  int b;
  const std::vector<float> sines = FftModelSines(std::max(c + 1, 10), &b);
  FftAlignedFloats t((size_t{2} << c) + 8);
  build(c, sines.data(), b, t.p);
  return t;
}
