// Small-order FFT kernels and their twelve tables: slot sharing, worked examples,
// bit-exact agreement with the scalar models of the flow graphs, accuracy against a
// double-precision DFT, aliasing and alignment, scaling, variant identity and round
// trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/vector/arith_test_util.h"
#include "tests/vector/fft_small_model.h"
#include "vector/fft/ek_fft_small.h"

namespace {

// Runs the small transform kernels of six processor variants through their tables and checks them
// against independent computations. A kernel is addressed by direction, variant number and slot 0
// to 23: Call turns these into a typed call, Apply adds a fresh output vector, Model picks the
// matching scalar model, and Dft computes the same transform directly in double precision. Kernels
// are run just for the variants that VecTestVariants or VecHostVariant report, while the table
// test only compares pointers and so covers all six. Random inputs come from a ValueGen seeded
// from the loop variables.
const FftSmallKernelTable* const kTables[2][6] = {
    {&FftSmallForwardKernels_Gen, &FftSmallForwardKernels_Sse2, &FftSmallForwardKernels_Sse3,
     &FftSmallForwardKernels_Ssse3, &FftSmallForwardKernels_Sse41, &FftSmallForwardKernels_Avx},
    {&FftSmallInverseKernels_Gen, &FftSmallInverseKernels_Sse2, &FftSmallInverseKernels_Sse3,
     &FftSmallInverseKernels_Ssse3, &FftSmallInverseKernels_Sse41, &FftSmallInverseKernels_Avx}};

// Slots form four groups of six orders: real, real scaled, complex, complex scaled. Slot 21 has 21
// / 6 = 3, complex scaled, and 21 % 6 = 3, order 3, hence 8 points.
bool IsReal(int slot) { return slot < 12; }
bool IsScaled(int slot) { return (slot / 6) % 2 == 1; }
int OrderOf(int slot) { return slot % 6; }
// A complex point takes two floats: slot 21 has 2 << 3 = 16, slot 3 has 1 << 3 = 8.
int FloatsOf(int slot) { return (IsReal(slot) ? 1 : 2) << OrderOf(slot); }

void Call(int inverse, int v, int slot, const float* src, float* dst, float f) {
  const FftSmallKernelTable& t = *kTables[inverse][v];
  const int k = OrderOf(slot);
  switch (slot / 6) {
    case 0: t.real[k](src, dst); break;
    case 1: t.realScaled[k](src, dst, f); break;
    case 2: t.complex[k](src, dst); break;
    default: t.complexScaled[k](src, dst, f); break;
  }
}

// x must hold FloatsOf(slot) floats, because the kernel gets bare pointers and no length. f is
// dropped for unscaled slots.
std::vector<float> Apply(int inverse, int v, int slot, const std::vector<float>& x, float f = 1.0f) {
  std::vector<float> y(x.size());
  Call(inverse, v, slot, x.data(), y.data(), f);
  return y;
}

// v matters only for inverse complex transforms of four points or more, where 0 selects the
// generic flow graph and any other number the SIMD one.
std::vector<float> Model(int inverse, int v, int slot, const std::vector<float>& x, float f) {
  using namespace fftmodel;
  const bool scaled = IsScaled(slot);
  if (IsReal(slot)) return inverse ? InvReal(x, scaled, f) : FwdReal(x, scaled, f);
  // With one or two points the twiddles are just 1 and -1, so both directions give the same values
  // and share the forward model.
  if (!inverse || OrderOf(slot) < 2) {
    auto y = FwdComplex(ToC(x));
    if (scaled)
      for (auto& c : y) c = c * f;
    return FromC(y);
  }
  return FromC(InvComplex(ToC(x), v == 0, scaled, f));
}

// The transform in double precision (times f when scaled).
std::vector<double> Dft(int inverse, int slot, const std::vector<float>& x, float f) {
  const double f64 = IsScaled(slot) ? f : 1.0;
  // The exponent is negative for forward and positive for inverse; neither direction divides by
  // the length.
  const double sign = inverse ? 1.0 : -1.0;
  const int n = int(x.size());
  std::vector<double> y(n);
  // The input is a packed half spectrum here. Bins 0 and n/2 count once; each bin between also
  // stands for its conjugate mirror, hence the factor 2. Lengths 1 and 2 have no bins between and
  // fall through to the forward sum, which gives the same result.
  if (IsReal(slot) && inverse && n >= 4) {
    for (int j = 0; j < n; ++j) {
      double s = x[0] + ((j & 1) ? -1.0 : 1.0) * x[1];
      for (int k = 1; k < n / 2; ++k) {
        const double a = 2 * M_PI * k * j / n;
        s += 2 * (x[2 * k] * std::cos(a) - x[2 * k + 1] * std::sin(a));
      }
      y[j] = s * f64;
    }
    return y;
  }
  if (IsReal(slot)) {
    std::vector<double> re(n / 2 + 1), im(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
      for (int j = 0; j < n; ++j) {
        const double a = 2 * M_PI * k * j / n;
        re[k] += x[j] * std::cos(a), im[k] += sign * x[j] * std::sin(a);
      }
    if (n == 1) return {re[0] * f64};
    y[0] = re[0] * f64, y[1] = re[n / 2] * f64;
    for (int k = 1; k < n / 2; ++k) y[2 * k] = re[k] * f64, y[2 * k + 1] = im[k] * f64;
    return y;
  }
  const int m = n / 2;
  for (int k = 0; k < m; ++k) {
    double re = 0, im = 0;
    for (int j = 0; j < m; ++j) {
      const double a = 2 * M_PI * k * j / m, c = std::cos(a), s = sign * std::sin(a);
      re += x[2 * j] * c - x[2 * j + 1] * s, im += x[2 * j] * s + x[2 * j + 1] * c;
    }
    y[2 * k] = re * f64, y[2 * k + 1] = im * f64;
  }
  return y;
}

std::vector<float> Uniform(ValueGen& g, int n) {
  std::vector<float> x(n);
  // The signed integer maps to [-1, 1) in double; the conversion to float can round the topmost
  // values up to 1.
  for (auto& v : x) v = float(int32_t(g.Next()) * 0x1p-31);
  return x;
}
// Wide range; with specials also signed zeros, infinities, subnormals and NaNs.
std::vector<float> Wide(ValueGen& g, int n, bool specials = false) {
  std::vector<float> x(n);
  for (auto& v : x) v = g.Float(specials);
  return x;
}

// Gap from a to the next float above, 2^-23 for a = 1. Callers pass a largest magnitude, so a is
// not negative.
float Ulp(float a) { return std::nextafter(a, INFINITY) - a; }

const char* kDir[2] = {"forward", "inverse"};

// ---- tables ---------------------------------------------------------------------------

// The kernels a variant owns in slots 3-5, 9-11, 14-17 and 20-23 of one table.
#define OWN(T, Dir)                                                                                                   \
  {                                                                                                                   \
    {                                                                                                                 \
      nullptr, nullptr, nullptr, (FftSmallAnyKernel)FftSmallReal##Dir##3_##T,                                         \
          (FftSmallAnyKernel)FftSmallReal##Dir##4_##T, (FftSmallAnyKernel)FftSmallReal##Dir##5_##T, nullptr, nullptr, \
          nullptr, (FftSmallAnyKernel)FftSmallReal##Dir##Scaled3_##T,                                                 \
          (FftSmallAnyKernel)FftSmallReal##Dir##Scaled4_##T, (FftSmallAnyKernel)FftSmallReal##Dir##Scaled5_##T,       \
          nullptr, nullptr, (FftSmallAnyKernel)FftSmallComplex##Dir##2_##T,                                           \
          (FftSmallAnyKernel)FftSmallComplex##Dir##3_##T, (FftSmallAnyKernel)FftSmallComplex##Dir##4_##T,             \
          (FftSmallAnyKernel)FftSmallComplex##Dir##5_##T, nullptr, nullptr,                                           \
          (FftSmallAnyKernel)FftSmallComplex##Dir##Scaled2_##T, (FftSmallAnyKernel)FftSmallComplex##Dir##Scaled3_##T, \
          (FftSmallAnyKernel)FftSmallComplex##Dir##Scaled4_##T, (FftSmallAnyKernel)FftSmallComplex##Dir##Scaled5_##T  \
    }                                                                                                                 \
  }

// One expected table, filled by OWN, whose double braces match the struct and its array. nullptr
// marks slots that OWN leaves open; the test fills them from its other lists before comparing.
struct Own {
  FftSmallAnyKernel slot[24];
};

// No kernel is called, so every variant is checked on any processor. The expected pointer starts
// from own and is replaced, where they apply, by the unscaled order 0 kernel, the oneTwo list or
// the four list. Kernels of different signatures are cast to one pointer type purely for the
// comparison.
TEST(FftSmallTables, EverySlotHoldsItsKernelWithTheDocumentedSharing) {
  const Own own[2][6] = {{OWN(Gen, Forward), OWN(Sse2, Forward), OWN(Sse3, Forward), OWN(Ssse3, Forward),
                          OWN(Sse41, Forward), OWN(Avx, Forward)},
                         {OWN(Gen, Inverse), OWN(Sse2, Inverse), OWN(Sse3, Inverse), OWN(Ssse3, Inverse),
                          OWN(Sse41, Inverse), OWN(Avx, Inverse)}};
  // Slots 1, 6, 7, 13, 18, 19 by generic / SIMD.
  const FftSmallAnyKernel oneTwo[2][24] = {{nullptr,
                                            (FftSmallAnyKernel)FftSmallRealForward1_Gen,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            (FftSmallAnyKernel)FftSmallRealForwardScaled0_Gen,
                                            (FftSmallAnyKernel)FftSmallRealForwardScaled1_Gen,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            (FftSmallAnyKernel)FftSmallComplexForward1_Gen,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            (FftSmallAnyKernel)FftSmallComplexForwardScaled0_Gen,
                                            (FftSmallAnyKernel)FftSmallComplexForwardScaled1_Gen},
                                           {nullptr,
                                            (FftSmallAnyKernel)FftSmallRealForward1_Sse2,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            (FftSmallAnyKernel)FftSmallRealForwardScaled0_Sse2,
                                            (FftSmallAnyKernel)FftSmallRealForwardScaled1_Sse2,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            (FftSmallAnyKernel)FftSmallComplexForward1_Sse2,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            (FftSmallAnyKernel)FftSmallComplexForwardScaled0_Sse2,
                                            (FftSmallAnyKernel)FftSmallComplexForwardScaled1_Sse2}};
#define FOUR(T, Dir) \
  { (FftSmallAnyKernel) FftSmallReal##Dir##2_##T, (FftSmallAnyKernel)FftSmallReal##Dir##Scaled2_##T }
  // Slots 2 and 8: own in Gen, Sse2, Sse3; the _Ssse3 pair in the three newest.
  const FftSmallAnyKernel four[2][4][2] = {
      {FOUR(Gen, Forward), FOUR(Sse2, Forward), FOUR(Sse3, Forward), FOUR(Ssse3, Forward)},
      {FOUR(Gen, Inverse), FOUR(Sse2, Inverse), FOUR(Sse3, Inverse), FOUR(Ssse3, Inverse)}};
  for (int dir = 0; dir < 2; ++dir) {
    for (int v = 0; v < 6; ++v) {
      for (int slot = 0; slot < 24; ++slot) {
        FftSmallAnyKernel want = own[dir][v].slot[slot];
        // Unscaled order 0 is the same generic kernel in each table, for both directions and all
        // variants.
        if (slot == 0) want = (FftSmallAnyKernel)FftSmallRealForward0_Gen;
        if (slot == 12) want = (FftSmallAnyKernel)FftSmallComplexForward0_Gen;
        // Both rows fill the same slots, so testing row 0 is enough, and entries past slot 19 are
        // null for want of an initialiser. The list names forward kernels only, so the inverse
        // tables are expected to hold those too.
        if (oneTwo[0][slot]) want = oneTwo[v == 0 ? 0 : 1][slot];
        // min sends variants 4 and 5 to row 3, the Ssse3 pair; slot == 8 converts to index 1, the
        // scaled kernel.
        if (slot == 2 || slot == 8) want = four[dir][std::min(v, 3)][slot == 8];
        EXPECT_EQ(want, FftSmallKernelSlot(*kTables[dir][v], slot))
            << kDir[dir] << " " << VecVariantTag(v) << " slot " << slot;
      }
    }
  }
}

// ---- worked examples -------------------------------------------------------------------

TEST(FftSmall, WorkedExamples) {
  using fftmodel::h;
  // A signalling and a quiet NaN. Arithmetic would set the quiet bit of the first, so its bits
  // survive only a plain copy.
  const float nan1 = BitsF(0x7FA12345u), nan2 = BitsF(0xFFC00001u);
  for (int v : VecTestVariants()) {
    SCOPED_TRACE(VecVariantTag(v));
    // Forward.
    EXPECT_EQ(Apply(0, v, 2, {1, 2, 3, 4}), (std::vector<float>{10, -2, -2, 2}));
    // The pair sums 4 and 6 are halved to 2 and 3 before the last step, giving 5 and -1; the
    // differences -2 and 2 become -1 and 1.
    EXPECT_EQ(Apply(0, v, 8, {1, 2, 3, 4}, 0.5f), (std::vector<float>{5, -1, -1, 1}));
    EXPECT_EQ(Apply(0, v, 1, {3, 1}), (std::vector<float>{4, 2}));
    EXPECT_EQ(Apply(0, v, 13, {1, 2, 3, 4}), (std::vector<float>{4, 6, -2, -2}));
    const auto imp0 = Apply(0, v, 3, {1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(imp0, (std::vector<float>{1, 1, 1, 0, 1, 0, 1, 0}));
    // -0 compares equal to 0, so the sign needs its own check. In Fwd8, u is 0 * -h = -0; bin 1
    // takes u - d[2] = -0 - 0, which stays -0, while bin 3 takes 0 + -0, which is +0.
    EXPECT_TRUE(std::signbit(imp0[3]));
    EXPECT_FALSE(std::signbit(imp0[5]) || std::signbit(imp0[7]));
    // A unit sample at index 1 puts W(8)^k in bin k: (h, -h), (0, -1) and (-h, -h).
    EXPECT_EQ(Apply(0, v, 3, {0, 1, 0, 0, 0, 0, 0, 0}), (std::vector<float>{1, -1, h, -h, 0, -1, -h, -h}));
    // Order 0 copies bit for bit in both tables, scaled ones multiply.
    for (int dir = 0; dir < 2; ++dir) {
      EXPECT_EQ(FBits(nan1), FBits(Apply(dir, v, 0, {nan1})[0]));
      const auto c = Apply(dir, v, 12, {nan1, nan2});
      EXPECT_EQ(FBits(nan1), FBits(c[0]));
      EXPECT_EQ(FBits(nan2), FBits(c[1]));
      EXPECT_EQ(Apply(dir, v, 6, {3}, 0.25f), (std::vector<float>{0.75f}));
      EXPECT_EQ(Apply(dir, v, 18, {3, -5}, 0.5f), (std::vector<float>{1.5f, -2.5f}));
    }
    // Inverse real, N = 4 .. 32: spectra with one nonzero value.
    for (int k = 2; k <= 5; ++k) {
      const int n = 1 << k;
      SCOPED_TRACE(n);
      auto only = [&](int idx) {
        std::vector<float> p(n, 0.0f);
        p[idx] = 1;
        return p;
      };
      // Index 0 is bin 0, index 1 is bin n/2, and 2 and 3 are the parts of bin 1 (of bin n/4 too
      // when n = 4). 1/n is a power of two, so the scaled constant is exact as well.
      const auto r0 = Apply(1, v, k, only(0)), r0s = Apply(1, v, 6 + k, only(0), 1.0f / n);
      const auto rh = Apply(1, v, k, only(1)), r1 = Apply(1, v, k, only(2)), i1 = Apply(1, v, k, only(3));
      // Index n/2 + 1 is the imaginary part of bin n/4, which contributes -2 sin(j pi/2): 0, -2,
      // 0, 2 repeated, free of rounding.
      const auto iq = Apply(1, v, k, only(n / 2 + 1));
      for (int j = 0; j < n; ++j) {
        EXPECT_EQ(1.0f, r0[j]);
        EXPECT_EQ(1.0f / n, r0s[j]);
        EXPECT_EQ((j & 1) ? -1.0f : 1.0f, rh[j]);
        EXPECT_NEAR(2 * std::cos(2 * M_PI * j / n), r1[j], 1e-6) << j;
        EXPECT_NEAR(-2 * std::sin(2 * M_PI * j / n), i1[j], 1e-6) << j;
        EXPECT_EQ(float(j % 4 == 1 ? -2 : (j % 4 == 3 ? 2 : 0)), iq[j]) << j;
      }
    }
    // Inverse complex, M = 4 .. 32: z0 = 1 and z1 = 1.
    for (int k = 2; k <= 5; ++k) {
      const int m = 1 << k;
      std::vector<float> z0(2 * m, 0.0f), z1(2 * m, 0.0f);
      // Floats 0 and 2 are the real parts of points 0 and 1. Point 1 alone must give e^(+2 pi i
      // j/m), which pins down the sign of the inverse exponent.
      z0[0] = 1, z1[2] = 1;
      const auto y0 = Apply(1, v, 12 + k, z0), y1 = Apply(1, v, 12 + k, z1);
      for (int j = 0; j < m; ++j) {
        EXPECT_EQ(1.0f, y0[2 * j]);
        EXPECT_EQ(0.0f, y0[2 * j + 1]);
        EXPECT_NEAR(std::cos(2 * M_PI * j / m), y1[2 * j], 1e-7) << m << " " << j;
        EXPECT_NEAR(std::sin(2 * M_PI * j / m), y1[2 * j + 1], 1e-7) << m << " " << j;
      }
    }
  }
}

TEST(FftSmall, ConstantsAreTheNearestFloats) {
  using namespace fftmodel;
  // cos(pi/2) in double is about 6e-17, not 0, while the table holds an exact 0, so tiny values
  // are flattened first.
  auto nearest = [](double v) { return std::fabs(v) < 1e-12 ? 0.0f : float(v); };
  for (int e = 0; e < 32; ++e) {
    EXPECT_EQ(nearest(std::cos(e * M_PI / 16)), Cos(e)) << e;
    EXPECT_EQ(nearest(std::sin(e * M_PI / 16)), Sin(e)) << e;
  }
  EXPECT_EQ(float(std::sqrt(2.0)), r2);
}

// ---- every slot ------------------------------------------------------------------------

// Bits equal to the model (NaN payloads aside); in place and at every 4-byte offset of src and dst the same
// bits with the guards intact; within 4 ulp of the largest output of the DFT.
TEST(FftSmall, EverySlotMatchesItsModelAndTheDft) {
  const float factors[] = {0.125f, 1.0f / 3.0f, 0.17677669f, 1.0f};
  for (int v : VecTestVariants()) {
    for (int dir = 0; dir < 2; ++dir) {
      for (int slot = 0; slot < 24; ++slot) {
        SCOPED_TRACE(::testing::Message() << VecVariantTag(v) << " " << kDir[dir] << " slot " << slot);
        const int n = FloatsOf(slot);
        ValueGen g(slot * 7 + dir * 1000 + v * 31);
        for (int trial = 0; trial < 48; ++trial) {
          const float f = factors[trial % 4];
          // Trials 0 to 31 are uniform, 32 to 39 wide, 40 to 47 wide with specials.
          const auto x = trial < 32 ? Uniform(g, n) : Wide(g, n, trial >= 40);
          const auto want = Model(dir, v, slot, x, f);
          const auto got = Apply(dir, v, slot, x, f);
          for (int i = 0; i < n; ++i) ASSERT_TRUE(SameFloat(want[i], got[i])) << "trial " << trial << " i " << i;
          // These eight trials are all uniform and use each factor twice. Wide values could
          // overflow in float where the double sum does not, so they are left to the model
          // comparison.
          if (trial < 8) {
            const auto ref = Dft(dir, slot, x, f);
            double big = 0;
            for (double r : ref) big = std::max(big, std::fabs(r));
            // The bound follows the largest output, because a small output can be what remains of
            // large terms and still carry their rounding error. With big = 3 the tolerance is 4 *
            // 2^-22, about 9.5e-7.
            const double tol = 4 * Ulp(float(big));
            for (int i = 0; i < n; ++i) ASSERT_NEAR(ref[i], got[i], tol) << "trial " << trial << " i " << i;
          }
        }
        // From here on the kernel is its own reference, so whole buffers can be compared byte for
        // byte.
        const auto x = Wide(g, n);
        const auto want = Apply(dir, v, slot, x, 0.3f);
        for (size_t so = 0; so < 16; so += 4) {
          for (size_t dof = 0; dof < 16; dof += 4) {
            GuardedBuffer src(4 * n, so), dst(4 * n, dof);
            std::memcpy(src.data(), x.data(), 4 * n);
            Call(dir, v, slot, reinterpret_cast<float*>(src.data()), reinterpret_cast<float*>(dst.data()), 0.3f);
            ASSERT_EQ(0, std::memcmp(want.data(), dst.data(), 4 * n)) << so << " " << dof;
            // Has to come before the in-place call, which overwrites src with the result.
            ASSERT_EQ(0, std::memcmp(x.data(), src.data(), 4 * n));
            // In place.
            float* p = reinterpret_cast<float*>(src.data());
            // With src equal to dst, a kernel must load each input before a store covers it.
            Call(dir, v, slot, p, p, 0.3f);
            ASSERT_EQ(0, std::memcmp(want.data(), p, 4 * n)) << "in place " << so;
            ASSERT_TRUE(src.Intact() && dst.Intact());
          }
        }
      }
    }
  }
}

// Scaled complex kernels: the unscaled output times the factor, bit for bit, except
// the generic inverse ones, which scale their first level. Scaled real kernels: the
// same within rounding.
TEST(FftSmall, ScaledTwinsAgreeWithTheUnscaledKernels) {
  for (int v : VecTestVariants()) {
    for (int dir = 0; dir < 2; ++dir) {
      for (int slot = 0; slot < 24; ++slot) {
        // A scaled slot has its unscaled twin six slots lower: slot 21 pairs with slot 15.
        if (!IsScaled(slot)) continue;
        SCOPED_TRACE(::testing::Message() << VecVariantTag(v) << " " << kDir[dir] << " slot " << slot);
        ValueGen g(slot + 77 * v);
        const int n = FloatsOf(slot);
        for (float f : {0.0625f, 0.3f, 1.0f / 3.0f}) {
          const auto x = Uniform(g, n);
          const auto plain = Apply(dir, v, slot - 6, x), scaled = Apply(dir, v, slot, x, f);
          double big = 0;
          for (float p : plain) big = std::max(big, std::fabs(double(p) * f));
          for (int i = 0; i < n; ++i) {
            // A tolerance is needed where the factor enters before the last additions. Generic
            // inverse complex kernels of orders 0 and 1 stay with the exact check, since the
            // inverse table holds forward kernels there, which scale their output.
            if (IsReal(slot) || (dir == 1 && v == 0 && OrderOf(slot) >= 2)) {
              ASSERT_NEAR(double(plain[i]) * f, scaled[i], 4 * Ulp(float(big))) << i;
            } else {
              // The factor is the last operation here, so one float product of the plain output
              // reproduces the result.
              ASSERT_EQ(FBits(plain[i] * f), FBits(scaled[i])) << i;
            }
          }
        }
      }
    }
  }
}

// Avx, Sse41 and Ssse3 agree everywhere; so do Sse2 and Sse3; the five SIMD inverse
// tables agree with each other. Runs over every variant this processor runs.
TEST(FftSmall, VariantsThatMustAgreeGiveIdenticalBits) {
  const int top = VecHostVariant();
  for (int dir = 0; dir < 2; ++dir) {
    for (int slot = 0; slot < 24; ++slot) {
      const int n = FloatsOf(slot);
      ValueGen g(slot * 3 + dir);
      for (int trial = 0; trial < 4; ++trial) {
        const auto x = Wide(g, n);
        std::vector<std::vector<float>> out;
        // out is indexed by variant number, so it is filled from 0 without gaps; variant 0 is
        // computed but has no partner in the comparisons.
        for (int v = 0; v <= top; ++v) out.push_back(Apply(dir, v, slot, x, 0.7f));
        auto same = [&](int a, int b) {
          // Skips pairs beyond the processor's top variant. A failing ASSERT leaves just this
          // lambda, so the remaining pairs are still compared.
          if (a > top || b > top) return;
          for (int i = 0; i < n; ++i)
            ASSERT_TRUE(SameFloat(out[a][i], out[b][i]))
                << kDir[dir] << " slot " << slot << " " << VecVariantTag(a) << "/" << VecVariantTag(b) << " i " << i;
        };
        // Two comparisons cover the group of three: 4 against 5 follows from both matching 3.
        same(3, 4);
        same(3, 5);
        same(1, 2);
        if (dir == 1) {
          for (int b = 2; b <= 5; ++b) same(1, b);
        }
      }
    }
  }
}

// Forward then inverse kernel of the same order and kind: N x (real), M z (complex).
TEST(FftSmall, ForwardThenInverseScalesByTheLength) {
  for (int v : VecTestVariants()) {
    for (int slot : {0, 1, 2, 3, 4, 5, 12, 13, 14, 15, 16, 17}) {
      SCOPED_TRACE(::testing::Message() << VecVariantTag(v) << " slot " << slot);
      ValueGen g(slot + 5 * v);
      // n counts floats, len counts points: slot 17 has n = 64, but the round trip multiplies its
      // input by 32.
      const int n = FloatsOf(slot), len = 1 << OrderOf(slot);
      const auto x = Uniform(g, n);
      // Needs no reordering, since forward output and inverse input share one layout, the packed
      // one for real slots.
      const auto back = Apply(1, v, slot, Apply(0, v, slot, x));
      // The bound grows with the square of the length: 6.4e-6 for 4 points, about 4.1e-4 for 32.
      for (int i = 0; i < n; ++i) ASSERT_NEAR(double(x[i]) * len, back[i], 4e-7 * len * len) << i;
    }
  }
}

}  // namespace
