// Bartlett, Hann and Blackman windows: checks, the small lengths, the special
// ends, and every variant against a scalar model of its own weight method.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "tests/vector/arith_test_util.h"
#include "tests/vector/convert_test_util.h"
#include "vector/ek_vec_status.h"
#include "vector/ek_vec_window.h"
#include "vector/ek_vec_window_walk.h"

namespace {

// The values index kKindName, kOut, kCplx and the expected values of the length-4 test, so their
// order must stay the same in all of them.
enum Kind { kBartlett, kHann, kBlackman };
const char* const kKindName[] = {"Bartlett", "Hann", "Blackman"};

int32_t InPlace(Kind kind, int v, float* p, int32_t n) {
  switch (kind) {
    case kBartlett: return WinBartlettInPlace32fTable[v](p, n);
    case kHann: return WinHannInPlace32fTable[v](p, n);
    default: return WinBlackmanInPlace32fTable[v](p, n);
  }
}

// The order is that of the variant numbers: 0 is Gen, 5 is Avx.
#define EK_WIN_SIX(name) \
  { name##_Gen, name##_Sse2, name##_Sse3, name##_Ssse3, name##_Sse41, name##_Avx }
using OutFn = int32_t (*)(const float*, float*, int32_t);
using CplxFn = int32_t (*)(float*, int32_t);
const OutFn kOut[3][6] = {EK_WIN_SIX(WinBartlett32f), EK_WIN_SIX(WinHann32f), EK_WIN_SIX(WinBlackman32f)};
const CplxFn kCplx[3][6] = {EK_WIN_SIX(WinBartlettInPlace32fc), EK_WIN_SIX(WinHannInPlace32fc),
                            EK_WIN_SIX(WinBlackmanInPlace32fc)};

// The weight of each pair as a variant computes it: a double weight multiplies in
// double and rounds once, a single one multiplies in single precision.
struct Weights {
  // One entry per pair, counted from the outside in: w[k] belongs to elements k and n - 1 - k. The
  // middle of an odd length has no entry and stays as it is.
  std::vector<double> w;
  std::vector<bool> single;
  bool storedEnds = false;
};

// Builds the weights with the arithmetic of variant v, step by step. The order of operations
// matters because the tests compare bits: a formula that is equal on paper can round differently.
Weights Model(Kind kind, int v, int32_t n, float alpha = WinBlackmanAlpha) {
  Weights m;
  const int32_t pairs = n / 2;
  const double theta = 6.283185307179586476925286766559 / double(n - 1), c = std::cos(theta);
  const auto add = [&](double w, bool single) { m.w.push_back(w), m.single.push_back(single); };
  // y[k] is half the cosine of k * theta, by the recurrence cos((k+1)t) = 2 cos(t) cos(kt) -
  // cos((k-1)t). The four extra entries let the Hann branch copy four seeds even when there are
  // fewer pairs.
  std::vector<double> y{0.5, 2.0 * c * 0.5 - 0.5 * c};
  while (int32_t(y.size()) < pairs + 4) y.push_back(2.0 * c * y[y.size() - 1] - y[y.size() - 2]);
  // Turns the point (u, vv), the cosine and sine of k * theta, by theta for each pair. u2 holds
  // the new cosine until the sine, which still needs the old one, is done.
  const auto rotation = [&](auto weight) {
    double u = 1, s = std::sqrt(1 - c * c), vv = 0;
    for (int32_t k = 0; k < pairs; ++k) {
      add(weight(u), false);
      const double u2 = u * c - vv * s;
      vv = vv * c + u * s, u = u2;
    }
  };
  if (kind == kBartlett) {
    const double slope = 2.0 / double(n - 1);
    // Length 1281 has 640 pairs and still goes by blocks; 1282 has 641 and takes the running sum
    // in double, as do fewer than four pairs and variant 0.
    if (v == 0 || pairs > 640 || pairs < 4) {
      double w = 0;
      for (int32_t k = 0; k < pairs; ++k, w += slope) add(w, false);
      m.storedEnds = v == 0;
      return m;
    }
    const float sf = float(slope);
    const int32_t blocks = pairs / 4 * 4;
    int32_t k = 0;
    for (; k < blocks; ++k) add(float(k) * sf, true);
    // The rest restarts from the single product float(k) * sf and then adds in double. With n = 11
    // there are 5 pairs: four in the block, and the fifth weighs 4 * sf.
    for (double w = float(k) * sf; k < pairs; ++k, w += double(sf)) add(w, false);
  } else if (kind == kHann) {
    if (v == 0) {
      rotation([](double u) { return 0.5 * (1.0 - u); });
    } else if (v == 2) {
      for (int32_t k = 0; k < pairs; ++k) {
        // The switch is at length 1026, which has 513 pairs. Up to there the cosine is narrowed
        // before the subtraction, so the difference itself rounds in single precision.
        if (pairs > 512)
          add(0.5 - y[k], false);
        else
          add(0.5f - float(y[k]), true);
      }
    } else {
      std::vector<double> z(y.begin(), y.begin() + 4);
      const double cc = 2.0 * std::cos(2.0 * theta);
      for (int32_t k = 0; k < pairs; ++k) {
        // Each value comes from the ones two and four places before it, with the cosine of the
        // doubled angle. Even and odd places thus form separate chains and round differently from
        // y. Here the subtraction is done in double and only its result is narrowed.
        if (k >= 4) z.push_back(cc * z[k - 2] - z[k - 4]);
        add(float(0.5 - z[k]), true);
      }
    }
  } else {
    const double al = alpha;
    if (v == 0) {
      // 2 * u * u - 1 is the cosine of the doubled angle. With alpha = -0.16 the weight is 0.42 -
      // 0.5 cos t + 0.08 cos 2t. The early return leaves storedEnds false for this variant.
      rotation([al](double u) { return ((al + 1.0) / 2.0 - 0.5 * u) - (al / 2.0) * (2.0 * u * u - 1.0); });
      return m;
    }
    // Up to 512 pairs, whole blocks of four run in single precision and the remainder in double;
    // above that all pairs are double. The formula is the one of variant 0 rewritten for y = u /
    // 2: (alpha + 0.5) - y - 4 * alpha * y * y.
    const int32_t blocks = pairs > 512 ? 0 : pairs / 4 * 4;
    const float a05 = float(al + 0.5), a4 = 4.0f * alpha;
    for (int32_t k = 0; k < pairs; ++k) {
      if (k < blocks) {
        const float t = float(y[k]);
        add((a05 - t) - (a4 * t) * t, true);
      } else {
        add(((al + 0.5) - y[k]) - (4.0 * al * y[k]) * y[k], false);
      }
    }
    m.storedEnds = true;
  }
  return m;
}

// A single weight multiplies in float. A double one widens the sample and rounds once at the end,
// which can differ in the last bit.
std::vector<float> Apply(const Weights& m, std::vector<float> x) {
  const int32_t n = int32_t(x.size());
  const auto mul = [&](float a, size_t k) { return m.single[k] ? a * float(m.w[k]) : float(double(a) * m.w[k]); };
  // Length 3 is a case of its own: the ends become +0 whatever they held, and the middle is kept.
  if (n == 3) {
    x[0] = x[2] = 0.0f;
    return x;
  }
  for (size_t k = 0; k < m.w.size(); ++k) x[k] = mul(x[k], k), x[n - 1 - k] = mul(x[n - 1 - k], k);
  // Done after the multiplication, so that it replaces the NaN of infinity times 0 and the -0 of a
  // negative sample with +0.
  if (m.storedEnds) x[0] = x[n - 1] = 0.0f;
  return x;
}

std::vector<float> Ramp(int32_t n, uint32_t seed) {
  ValueGen g(seed);
  std::vector<float> x(static_cast<size_t>(n));
  for (float& f : x) f = g.Float(false);
  return x;
}

TEST(VecWindow, ChecksAndLengthThree) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (Kind kind : {kBartlett, kHann, kBlackman}) {
      SCOPED_TRACE(kKindName[kind]);
      float x[3] = {5.0f, -6.0f, 7.0f};
      // The length is invalid as well, so this pins down that the null check comes first.
      EXPECT_EQ(InPlace(kind, v, nullptr, -1), VecErrNullPointer);
      EXPECT_EQ(kOut[kind][v](x, nullptr, 3), VecErrNullPointer);
      EXPECT_EQ(kCplx[kind][v](nullptr, 0), VecErrNullPointer);
      for (int32_t n : {2, 0, -1}) {
        EXPECT_EQ(InPlace(kind, v, x, n), VecErrLength);
        EXPECT_EQ(kCplx[kind][v](x, n), VecErrLength);
      }
      // The refused calls above must have left the samples alone.
      EXPECT_EQ(x[0], 5.0f);
      EXPECT_EQ(x[1], -6.0f);
      float y[3] = {1, 1, 1};
      // The form with a separate output runs first, because the in-place call overwrites x.
      ASSERT_EQ(kOut[kind][v](x, y, 3), VecOk);
      ASSERT_EQ(InPlace(kind, v, x, 3), VecOk);
      for (const float* r : {x, y}) {
        EXPECT_EQ(FBits(r[0]), 0u);
        EXPECT_EQ(r[1], -6.0f);
        EXPECT_EQ(FBits(r[2]), 0u);
      }
    }
    EXPECT_EQ(WinBlackmanAlphaInPlace32fTable[v](nullptr, 2, 0.1f), VecErrNullPointer);
  }
}

TEST(VecWindow, SmallLengthsSymmetryAndTheMiddle) {
  // For n = 4 the inner angle is 120 degrees, with cosines -0.5 for it and its double: Hann gives
  // 0.5 + 0.25 = 0.75, Blackman 0.42 + 0.25 - 0.04 = 0.63. Bartlett's slope is 2/3.
  const float want4[3][2] = {{0.0f, 2.0f / 3.0f}, {0.0f, 0.75f}, {0.0f, 0.63f}};
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (Kind kind : {kBartlett, kHann, kBlackman}) {
      SCOPED_TRACE(kKindName[kind]);
      float x[4] = {1, 1, 1, 1};
      ASSERT_EQ(InPlace(kind, v, x, 4), VecOk);
      for (int i = 0; i < 4; ++i) {
        const float w = want4[kind][i == 0 || i == 3 ? 0 : 1];
        // Allows one float step above the expected weight; at the ends, where that is 0, the step
        // is the smallest denormal.
        EXPECT_LE(std::fabs(x[i] - w), std::nextafter(w, 2.0f) - w) << i;
      }
      // Five samples make two pairs, so index 2 belongs to none and must keep its exact bits.
      float five[5] = {3, 3, BitsF(0x3F9E0651u), 3, 3};
      ASSERT_EQ(InPlace(kind, v, five, 5), VecOk);
      EXPECT_EQ(FBits(five[2]), 0x3F9E0651u);
      // The slope 2 / 4 is exact in binary, so 3 * 0.5 can be compared for equality.
      if (kind == kBartlett) {
        EXPECT_EQ(five[1], 1.5f);
      }
      for (int32_t n : {6, 33, 100, 1027}) {
        std::vector<float> c(size_t(n), 1.25f);
        ASSERT_EQ(InPlace(kind, v, c.data(), n), VecOk);
        // The input is constant, so equal bits at mirrored places mean that both ends of a pair
        // got the same weight.
        for (int32_t k = 0; k < n / 2; ++k) ASSERT_EQ(FBits(c[k]), FBits(c[n - 1 - k])) << n << " " << k;
      }
    }
  }
}

TEST(VecWindow, SpecialEndsAreStoredOrMultiplied) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (Kind kind : {kBartlett, kHann, kBlackman}) {
      SCOPED_TRACE(kKindName[kind]);
      float x[8] = {INFINITY, 1, 1, 1, 1, 1, 1, NAN};
      float neg[8] = {-2, 1, 1, 1, 1, 1, 1, -3};
      ASSERT_EQ(InPlace(kind, v, x, 8), VecOk);
      ASSERT_EQ(InPlace(kind, v, neg, 8), VecOk);
      // The same split as storedEnds in Model. The weight at the ends is 0: multiplying turns
      // infinity into NaN and -2 into -0, while storing gives +0 for both.
      const bool stored = (kind == kBartlett && v == 0) || (kind == kBlackman && v != 0);
      for (int i : {0, 7}) {
        EXPECT_EQ(FBits(neg[i]), stored ? 0u : 0x80000000u) << i;
        if (stored) {
          EXPECT_EQ(FBits(x[i]), 0u) << i;
        } else {
          EXPECT_TRUE(std::isnan(x[i])) << i;
        }
      }
    }
  }
}

// Lengths around the block switches (1281/1282 pairs of Bartlett, 1025/1026 of
// Blackman and the SSE3 Hann) and a spread of others; all forms share the weights.
TEST(VecWindow, EveryVariantMatchesTheModelOfItsMethod) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (Kind kind : {kBartlett, kHann, kBlackman}) {
      SCOPED_TRACE(kKindName[kind]);
      for (int32_t n : {4, 5, 7, 8, 9, 10, 15, 16, 17, 64, 101, 1025, 1026, 1281, 1282, 1283, 3001}) {
        const std::vector<float> x = Ramp(n, uint32_t(n));
        const std::vector<float> want = Apply(Model(kind, v, n), x);
        // The 9.0 fill makes an element that the output form never writes stand out.
        std::vector<float> in = x, out(size_t(n), 9.0f);
        ASSERT_EQ(InPlace(kind, v, in.data(), n), VecOk);
        ASSERT_EQ(kOut[kind][v](x.data(), out.data(), n), VecOk);
        for (int32_t i = 0; i < n; ++i) {
          ASSERT_EQ(FBits(in[i]), FBits(want[size_t(i)])) << n << " @" << i;
          ASSERT_EQ(FBits(out[i]), FBits(want[size_t(i)])) << n << " @" << i;
        }
        std::vector<float> z(2 * size_t(n));
        const std::vector<float> y = Ramp(n, uint32_t(n) + 99);
        // Real and imaginary parts hold different samples, so a mix-up of the two shows; each must
        // come out as if windowed alone.
        for (int32_t i = 0; i < n; ++i) z[2 * i] = x[size_t(i)], z[2 * i + 1] = y[size_t(i)];
        const std::vector<float> wantY = Apply(Model(kind, v, n), y);
        ASSERT_EQ(kCplx[kind][v](z.data(), n), VecOk);
        for (int32_t i = 0; i < n; ++i) {
          ASSERT_EQ(FBits(z[2 * i]), FBits(want[size_t(i)])) << n << " @" << i;
          ASSERT_EQ(FBits(z[2 * i + 1]), FBits(wantY[size_t(i)])) << n << " @" << i;
        }
      }
    }
    // 40 samples make 20 pairs, which are whole blocks of four, and an input of ones shows the
    // weights themselves.
    const int32_t n = 40;
    std::vector<float> x(n, 1.0f);
    ASSERT_EQ(WinBlackmanAlphaInPlace32fTable[v](x.data(), n, -0.3f), VecOk);
    const std::vector<float> want = Apply(Model(kBlackman, v, n, -0.3f), std::vector<float>(n, 1.0f));
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(FBits(x[i]), FBits(want[size_t(i)])) << i;
  }
}

// The walk by stretches gives every weight the bits of one addition per pair: from
// 0 and from the slope, across many binades, through a binade where the slope lies
// on a half of the grid (3 x 2^-30 above 2^23, from an even and an odd multiple of
// the grid), in every rounding mode; mostly by blocks of four.
TEST(VecWindow, SlopeWalkEqualsThePlainWalk) {
  struct Case {
    double w, slope;
    int32_t pairs;
    bool tie;
  };
  const Case cases[] = {{0.0, 2.0 / 999998.0, 500001, false}, {2.0 / 99998.0, 2.0 / 99998.0, 49999, false},
                        {0.0, 2.0 / 16383.0, 8192, false},    {0.0, 0x1p-20, 1 << 20, false},
                        {0x1p23, 3 * 0x1p-30, 40000, true},   {0x1.0000000000001p23, 3 * 0x1p-30, 40000, true},
                        {0.0, 2.0 / 1283.0, 641, false},      {0x1.fffffffffff00p-1, 0x1p-50, 4099, false}};
  // Bits 13 and 14 of MXCSR choose the rounding: nearest, down, up and toward zero, in this order,
  // with the exceptions masked.
  for (uint32_t mode : {0x1F80u, 0x3F80u, 0x5F80u, 0x7F80u}) {
    const cvtmodel::ScopedMxcsr fp(mode);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hexfloat << c.slope << " mode " << mode);
      // No weight is negative, so a -1.0 left in walk marks a pair that neither callback received.
      std::vector<double> plain(size_t(c.pairs)), walk(size_t(c.pairs), -1.0);
      double w = c.w;
      // The reference: one addition per pair. It has to run under the same rounding mode as the
      // walk.
      for (double& p : plain) p = w, w += c.slope;
      int32_t fours = 0;
      WinSlopeWalk(
          0, c.pairs, c.w, c.slope,
          [&](int32_t k, __m128d w01, __m128d w23) {
            _mm_storeu_pd(&walk[size_t(k)], w01);
            _mm_storeu_pd(&walk[size_t(k) + 2], w23);
            ++fours;
          },
          [&](int32_t k, double wk) { walk[size_t(k)] = wk; });
      EXPECT_EQ(std::memcmp(plain.data(), walk.data(), 8 * plain.size()), 0);
      // More than pairs / 8 blocks of four means that at least about half the pairs came in
      // blocks: for 641 pairs, at least 81 blocks or 324 pairs. The tie cases are held to this
      // only when rounding to nearest.
      if (!c.tie || mode == 0x1F80u) {
        EXPECT_GT(fours, c.pairs / 8);
      }
    }
  }
}

// Long Bartlett walks go by stretches of steps on one binade's grid: the same bits
// as the plain double walk, in every form, also when rounding toward zero or up.
TEST(VecWindow, LongBartlettWalksMatchThePlainWalk) {
  using cvtmodel::kMxcsrDefault, cvtmodel::kRoundTowardZero;
  for (int32_t n : {65537, 99999, 524291}) {
    for (uint32_t mode : {kMxcsrDefault, kMxcsrDefault | kRoundTowardZero, kMxcsrDefault | 0x4000u}) {
      if (mode != kMxcsrDefault && n > 99999) continue;
      // The last digit of the trace is the rounding field: 655372 is length 65537 rounding up.
      SCOPED_TRACE(n * 10 + (mode >> 13));
      const cvtmodel::ScopedMxcsr fp(mode);
      const std::vector<float> x = Ramp(n, uint32_t(n));
      // These lengths have far more than 640 pairs, so both models use the same running sum and
      // differ only in the stored ends. Model 1 serves variants 1 to 5, since the Bartlett model
      // tests only for variant 0.
      const std::vector<float> wantGen = Apply(Model(kBartlett, 0, n), x), wantSimd = Apply(Model(kBartlett, 1, n), x);
      EK_VEC_FOR_EACH_VARIANT(v) {
        const std::vector<float>& want = v == 0 ? wantGen : wantSimd;
        std::vector<float> in = x, out(x.size()), z(2 * x.size());
        for (int32_t i = 0; i < n; ++i) z[2 * i] = z[2 * i + 1] = x[size_t(i)];
        ASSERT_EQ(InPlace(kBartlett, v, in.data(), n), VecOk);
        ASSERT_EQ(kOut[kBartlett][v](x.data(), out.data(), n), VecOk);
        ASSERT_EQ(kCplx[kBartlett][v](z.data(), n), VecOk);
        EXPECT_EQ(std::memcmp(in.data(), want.data(), 4 * x.size()), 0);
        EXPECT_EQ(std::memcmp(out.data(), want.data(), 4 * x.size()), 0);
        bool same = true;
        for (int32_t i = 0; i < n; ++i) {
          same &= FBits(z[2 * i]) == FBits(want[size_t(i)]) && FBits(z[2 * i + 1]) == FBits(want[size_t(i)]);
        }
        EXPECT_TRUE(same);
      }
    }
  }
}

// Error against the exact window, in units of 2^-24 (the spacing of floats just
// below 1, the window's peak): within 4 units on both sides of the switches.
TEST(VecWindow, CloseToTheExactWindowAroundTheSwitches) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (Kind kind : {kBartlett, kHann, kBlackman}) {
      SCOPED_TRACE(kKindName[kind]);
      for (int32_t n : {1025, 1026, 1281, 1282}) {
        // With ones as input the output is the window itself.
        std::vector<float> x(size_t(n), 1.0f);
        ASSERT_EQ(InPlace(kind, v, x.data(), n), VecOk);
        double worst = 0;
        for (int32_t k = 0; k < n; ++k) {
          const long double t = 6.283185307179586476925286766559L * k / (n - 1);
          long double exact;
          if (kind == kBartlett)
            exact = 1.0L - std::fabs(2.0L * k / (n - 1) - 1.0L);
          else if (kind == kHann)
            exact = 0.5L - 0.5L * std::cos(t);
          else
            exact = 0.42L - 0.5L * std::cos(t) + 0.08L * std::cos(2 * t);
          // The scale 16777216 is 2^24, so worst counts in the units of the limit below.
          worst = std::max(worst, double(std::fabs(x[k] - exact) * 16777216.0L));
        }
        EXPECT_LE(worst, 4.0) << n;
        // Setting EK_WINDOW_ERRORS to anything prints the measured error of each case, also when
        // it is within the limit.
        if (std::getenv("EK_WINDOW_ERRORS")) printf("%s %s %d: %.2f\n", kKindName[kind], VecVariantTag(v), n, worst);
      }
    }
  }
}

}  // namespace
