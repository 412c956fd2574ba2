// The generic complex core: passes against a scalar model, a double-precision DFT
// and FFTW, impulses, and the round trip.
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "tests/vector/fft_test_util.h"

namespace {

// The tests below call the _Gen functions directly instead of going through the current variant,
// so they skip when that variant is not selected.
bool GenUnderTest() {
  const auto& v = VecTestVariants();
  return std::find(v.begin(), v.end(), int{VecVariantGen}) != v.end();
}

// Generic twiddles of complex order c from a sine table of order 12.
std::vector<float> Twiddles(int c) {
  // The order 12 table is built on first use and serves all smaller orders too; b only receives
  // the function's second result and is not read.
  static const std::vector<float> sines = [] {
    int b;
    return FftModelSines(12, &b);
  }();
  // Six floats for each of n / 4 + 1 records, plus 8 spare: c = 4 gives 5 records and 38 floats.
  std::vector<float> t(6 * ((1 << c) / 4 + 1) + 8);
  FftBuildTwiddles_Gen(c, sines.data(), 12, t.data());
  return t;
}

struct Cd {
  double re, im;
};
struct Cf {
  float re, im;
  // Widening is implicit, so stored floats go straight into the double helpers. The way back is
  // explicit through Round, which keeps every rounding visible in the model.
  operator Cd() const { return {re, im}; }
};
// A double result rounded to the stored floats.
Cf Round(Cd v) { return {static_cast<float>(v.re), static_cast<float>(v.im)}; }
Cd Mul(Cd w, Cd b) { return {w.re * b.re - w.im * b.im, w.re * b.im + w.im * b.re}; }
Cd Add(Cd a, Cd b) { return {a.re + b.re, a.im + b.im}; }
Cd Sub(Cd a, Cd b) { return {a.re - b.re, a.im - b.im}; }
// a + s*i*t for s = +1 or -1.
Cd AddI(Cd a, Cd t, int s) { return s > 0 ? Cd{a.re - t.im, a.im + t.re} : Cd{a.re + t.im, a.im - t.re}; }

// Scalar model: the stages as the generic core defines them, each butterfly in
// double, each stored result rounded to float.
std::vector<Cf> ModelPasses(std::vector<Cf> x, int c, const float* tw, bool inverse) {
  const int n = 1 << c;
  const int rot = inverse ? 1 : -1;  // the sign of i in x1 = t1 + rot*i*t3
  const float conj = inverse ? -1.0f : 1.0f;
  // The input is already bit-reversed, so neighbours in a group of four are the terms of a 4-point
  // DFT and need no twiddles. All four are read before the first is overwritten.
  for (int r = 0; r < n; r += 4) {
    const Cd t0 = Add(x[r], x[r + 1]), t1 = Sub(x[r], x[r + 1]);
    const Cd t2 = Add(x[r + 2], x[r + 3]), t3 = Sub(x[r + 2], x[r + 3]);
    x[r] = Round(Add(t0, t2));
    x[r + 1] = Round(AddI(t1, t3, rot));
    x[r + 2] = Round(Sub(t0, t2));
    x[r + 3] = Round(AddI(t1, t3, -rot));
  }
  // An odd order has one factor of 2 left over, taken here as a radix-2 stage of span 8: n = 32 is
  // done as 4 * 2 * 4.
  if (c % 2 == 1 && n >= 8) {
    const float* rec = tw + 6 * (n / 8);
    // Both parts of an eighth root have the same size, so one stored float gives the real and the
    // imaginary part. Entries 0 and 2 are not used: those cases need no multiplication.
    const Cd w[4] = {{1, 0}, {rec[0], -conj * rec[0]}, {0, 0}, {rec[1], conj * rec[1]}};
    for (int r = 0; r < n; r += 8) {
      for (int k = 0; k < 4; ++k) {
        const Cd b = x[r + k + 4];
        Cd v = b;
        if (k == 1 || k == 3) v = Mul(w[k], b);
        // A factor of i or -i is an exact swap of the parts with one sign change.
        if (k == 2) v = inverse ? Cd{-b.im, b.re} : Cd{b.im, -b.re};
        const Cd a = x[r + k];
        x[r + k] = Round(Add(a, v));
        x[r + k + 4] = Round(Sub(a, v));
      }
    }
  }
  // Each pass joins four blocks of span / 4: even orders go 16, 64, 256, odd ones 32, 128, 512.
  // For n below the first span the loop does not run.
  for (int span = c % 2 ? 32 : 16; span <= n; span *= 4) {
    const int q = span / 4;
    for (int r = 0; r < n; r += span) {
      for (int k = 0; k < q; ++k) {
        Cd a = x[r + k], b = x[r + k + q], d1 = x[r + k + 2 * q], d3 = x[r + k + 3 * q];
        if (k > 0) {
          // All spans share one table by stride: n = 64, span 16, k = 3 reads record 12. Since k <
          // span / 4 the record number stays below n / 4.
          const float* rec = tw + 6 * (k * (n / span));
          // Bit-reversed input puts the four sub-transforms in the order 0, 2, 1, 3, so the second
          // block takes the factor for 2k and the third the one for k.
          b = Mul({rec[2], conj * rec[3]}, b);
          d1 = Mul({rec[0], conj * rec[1]}, d1);
          d3 = Mul({rec[4], conj * rec[5]}, d3);
        }
        const Cd t0 = Add(a, b), t1 = Sub(a, b), t2 = Add(d1, d3), t3 = Sub(d1, d3);
        x[r + k] = Round(Add(t0, t2));
        x[r + k + 2 * q] = Round(Sub(t0, t2));
        x[r + k + q] = Round(AddI(t1, t3, rot));
        x[r + k + 3 * q] = Round(AddI(t1, t3, -rot));
      }
    }
  }
  return x;
}

std::vector<Cf> RandomSignal(int n, uint32_t seed) {
  std::vector<Cf> x(n);
  // A xorshift state of 0 would stay 0 for good; the added 1 keeps seed 0 away from it.
  uint32_t s = seed * 2654435761u + 1;
  auto next = [&] {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(static_cast<int32_t>(s)) / 2147483648.0f;
  };
  for (auto& v : x) v = {next(), next()};
  return x;
}

float* F(std::vector<Cf>& x) { return reinterpret_cast<float*>(x.data()); }

// The signal is taken by value, so the caller's copy keeps its order while this one is permuted in
// place.
std::vector<Cf> Reversed(std::vector<Cf> x, int c) {
  const std::vector<int32_t> list = FftTestSwapList(c);
  FftBitReverseInPlace_Gen(F(x), static_cast<int32_t>(x.size()), list.data());
  return x;
}

// The passes expect bit-reversed input and leave the spectrum in natural order, so the reversal
// has to come first.
std::vector<Cf> Forward(const std::vector<Cf>& x, int c, const std::vector<float>& tw) {
  std::vector<Cf> y = Reversed(x, c);
  FftComplexForwardPasses_Gen(F(y), 1 << c, tw.data());
  return y;
}

// Largest difference over the largest reference magnitude.
template <class Ref>
double RelError(const std::vector<Cf>& y, const Ref& ref) {
  double err = 0, top = 0;
  for (size_t k = 0; k < y.size(); ++k) {
    const std::complex<double> r = ref(k);
    err = std::max(err, std::abs(std::complex<double>(y[k].re, y[k].im) - r));
    top = std::max(top, std::abs(r));
  }
  return err / top;
}

// Comparing bytes is stricter than ==: +0 and -0 count as different.
bool SameBits(const std::vector<Cf>& a, const std::vector<Cf>& b) {
  return std::memcmp(a.data(), b.data(), a.size() * sizeof(Cf)) == 0;
}

TEST(FftGenericCore, PassesMatchTheModelBitForBit) {
  if (!GenUnderTest()) GTEST_SKIP() << "generic variant not under test";
  for (int c = 2; c <= 12; ++c) {
    SCOPED_TRACE("c=" + std::to_string(c));
    const std::vector<float> tw = Twiddles(c);
    // The kernel and the model start from the same reversed input, so a mismatch points at the
    // passes and not at the reversal.
    const std::vector<Cf> x = Reversed(RandomSignal(1 << c, c), c);
    for (bool inverse : {false, true}) {
      std::vector<Cf> y = x;
      (inverse ? FftComplexInversePasses_Gen : FftComplexForwardPasses_Gen)(F(y), 1 << c, tw.data());
      EXPECT_TRUE(SameBits(y, ModelPasses(x, c, tw.data(), inverse))) << (inverse ? "inverse" : "forward");
    }
  }
}

TEST(FftGenericCore, ImpulsesGiveFlatSpectrumAndTwiddles) {
  if (!GenUnderTest()) GTEST_SKIP() << "generic variant not under test";
  for (int c = 2; c <= 12; ++c) {
    const int n = 1 << c;
    const std::vector<float> tw = Twiddles(c);
    std::vector<Cf> x(n, Cf{0, 0});
    x[0] = {1, 0};
    const std::vector<Cf> flat = Forward(x, c, tw);
    // An impulse at 0 only ever meets zeros in the butterflies, so each bin is exactly 1 and no
    // tolerance is needed.
    for (int k = 0; k < n; ++k) ASSERT_TRUE(flat[k].re == 1.0f && flat[k].im == 0.0f) << "c=" << c << " k=" << k;
    // Moved to index 1, the impulse makes bin k equal exp(-2 pi i k / n), so the output shows the
    // twiddles themselves.
    x[0] = {0, 0};
    x[1] = {1, 0};
    const std::vector<Cf> y = Forward(x, c, tw);
    const double err = RelError(y, [&](size_t k) { return std::polar(1.0, -2.0 * M_PI * double(k) / n); });
    // The bound grows with the number of stages: 4e-7 at c = 2 and 2.4e-6 at c = 12.
    EXPECT_LE(err, 2e-7 * c) << "c=" << c;
  }
}

// Error against a double-precision DFT and against FFTW in single precision, and the
// round trip forward, reversal, inverse = n * x; the largest figures are printed.
TEST(FftGenericCore, AccuracyAgainstReferences) {
  if (!GenUnderTest()) GTEST_SKIP() << "generic variant not under test";
  double worst[3] = {0, 0, 0};
  for (int c = 2; c <= 12; ++c) {
    SCOPED_TRACE("c=" + std::to_string(c));
    const int n = 1 << c;
    const std::vector<float> tw = Twiddles(c);
    const std::vector<Cf> x = RandomSignal(n, 100 + c);
    const std::vector<Cf> y = Forward(x, c, tw);

    std::vector<std::complex<double>> dft(n), w(n);
    for (int j = 0; j < n; ++j) w[j] = std::polar(1.0, -2.0 * M_PI * j / n);
    for (int k = 0; k < n; ++k) {
      std::complex<double> s = 0;
      // The factor depends on j * k modulo n alone, so n table entries are enough: for n = 8, j =
      // 3 and k = 5 give 15, which is entry 7.
      for (int j = 0; j < n; ++j) s += std::complex<double>(x[j].re, x[j].im) * w[(int64_t(j) * k) % n];
      dft[k] = s;
    }
    const double eDft = RelError(y, [&](size_t k) { return dft[k]; });

    auto* in = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
    auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
    fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    for (int j = 0; j < n; ++j) {
      in[j][0] = x[j].re;
      in[j][1] = x[j].im;
    }
    fftwf_execute(plan);
    const double eFftw = RelError(y, [&](size_t k) { return std::complex<double>(out[k][0], out[k][1]); });
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);

    // The spectrum is in natural order and must be reversed again for the inverse passes. No step
    // scales, so the result is compared with n * x.
    std::vector<Cf> back = Reversed(y, c);
    FftComplexInversePasses_Gen(F(back), n, tw.data());
    const double eTrip = RelError(back, [&](size_t k) { return std::complex<double>(x[k].re, x[k].im) * double(n); });

    EXPECT_LE(eDft, 2e-7 * c);
    EXPECT_LE(eFftw, 2e-7 * c);
    EXPECT_LE(eTrip, 2e-7 * c);
    worst[0] = std::max(worst[0], eDft / c);
    worst[1] = std::max(worst[1], eFftw / c);
    worst[2] = std::max(worst[2], eTrip / c);
  }
  std::printf("largest error / log2 n: DFT %.3g, FFTW %.3g, round trip %.3g\n", worst[0], worst[1], worst[2]);
}

}  // namespace
