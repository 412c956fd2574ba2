// Phase of complex values and reversal of element order, in every variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/vector/arith_test_util.h"
#include "vector/ek_vec_arith.h"
#include "vector/ek_vec_status.h"

namespace {

// Runs the phase and reversal functions at lengths 1 to 300 and destination misalignments 0 to 15,
// with the sources given offsets of their own. Values come from a seeded generator and go into
// guarded byte buffers. Phases are then compared by bit pattern with a reference, and reversed
// elements byte for byte with the mirrored source. After the outputs are checked, the guards must
// still be intact. Variant 0 is a separate case: its phase is held to atan2, and the reversal
// kernel test skips it.
constexpr int kMaxLen = 300;
// The float nearest to pi, so expected values on the negative real axis can be compared bit for
// bit.
constexpr float kPi = 3.14159274f;

template <class T>
T Get(const uint8_t* p, int i) {
  // Copied through memcpy because an odd buffer offset leaves the element misaligned for T, and a
  // direct load would then be undefined.
  T v;
  std::memcpy(&v, p + sizeof(T) * i, sizeof(T));
  return v;
}
template <class T>
void Put(uint8_t* p, int i, T v) {
  std::memcpy(p + sizeof(T) * i, &v, sizeof(T));
}

// Ordinary components with zeros of both signs and equal magnitudes mixed in.
float PhaseComponent(ValueGen& g) {
  // Three draws in sixteen give special values. Two components that both come out as 1.5 or -1.5
  // land on a diagonal, where neither magnitude is larger.
  const uint32_t r = g.Next() % 16;
  if (r == 0) return 0.0f;
  if (r == 1) return -0.0f;
  if (r == 2) return (g.Next() & 1) ? 1.5f : -1.5f;
  return g.Float(false);
}

TEST(VecPhase, KernelsMatchTheirModelAndGenericMatchesAtan2) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    ValueGen g(53 + v);
    for (int n = 1; n <= kMaxLen; ++n) {
      for (int mis = 0; mis < 16; ++mis) {
        // Since 5 is odd, the source offset takes all sixteen values as mis runs, and n shifts the
        // pairing: n = 2, mis = 3 puts the source at 1 and the destination at 3.
        GuardedBuffer s(8 * n, (mis * 5 + n) % 16), d(4 * n, mis);
        for (int i = 0; i < 2 * n; ++i) Put(s.data(), i, PhaseComponent(g));
        ASSERT_EQ(VecOk,
                  VecPhase32fcTable[v](reinterpret_cast<float*>(s.data()), reinterpret_cast<float*>(d.data()), n));
        for (int i = 0; i < n; ++i) {
          const float x = Get<float>(s.data(), 2 * i), y = Get<float>(s.data(), 2 * i + 1);
          // Variant 0 must equal the double atan2 rounded to float; the others must reproduce
          // ModelPhase, whose bits may differ from that.
          const float want = v == 0 ? float(std::atan2(double(y), double(x))) : ModelPhase(x, y);
          ASSERT_EQ(FBits(want), FBits(Get<float>(d.data(), i))) << x << "," << y << " n " << n << " mis " << mis;
          if (v != 0) {
            // Ties the model itself to atan2, so an error shared by model and kernel would still
            // show.
            ASSERT_NEAR(std::atan2(double(y), double(x)), double(want), 1e-6);
          }
        }
        ASSERT_TRUE(d.Intact());
      }
    }
  }
}

TEST(VecPhase, SplitKernelGivesTheSameBits) {
  using SplitFn = void (*)(const float*, const float*, float*, int32_t);
  const SplitFn split[6] = EK_SIMD5(VecPhaseSplit32fKernel);
  for (auto [v, fn] : KernelsUnderTest(split)) {
    SCOPED_TRACE(VecVariantTag(v));
    ValueGen g(59 + v);
    for (int n = 1; n <= kMaxLen; ++n) {
      for (int mis = 0; mis < 16; ++mis) {
        // The real and imaginary parts get independent offsets, so a kernel can't rely on both
        // being aligned together.
        GuardedBuffer re(4 * n, (mis * 3 + n) % 16), im(4 * n, (mis * 7) % 16), d(4 * n, mis);
        for (int i = 0; i < n; ++i) Put(re.data(), i, PhaseComponent(g)), Put(im.data(), i, PhaseComponent(g));
        fn(reinterpret_cast<float*>(re.data()), reinterpret_cast<float*>(im.data()), reinterpret_cast<float*>(d.data()),
           n);
        for (int i = 0; i < n; ++i) {
          ASSERT_EQ(FBits(ModelPhase(Get<float>(re.data(), i), Get<float>(im.data(), i))),
                    FBits(Get<float>(d.data(), i)));
        }
        ASSERT_TRUE(d.Intact());
      }
    }
  }
}

TEST(VecPhase, ZerosAndQuadrants) {
  struct Case {
    float re, im, want;
    bool exactBits;
  };
  // The sign of a zero still matters: a real part of -0 turns the angle from 0 to pi, and the
  // imaginary part's sign carries over to the result. Only the diagonals get a tolerance.
  const Case cases[] = {{0.0f, 0.0f, 0.0f, true},          {-0.0f, 0.0f, kPi, true},
                        {-0.0f, -0.0f, -kPi, true},        {0.0f, -0.0f, -0.0f, true},
                        {0.0f, 1.0f, 1.57079637f, true},   {0.0f, -1.0f, -1.57079637f, true},
                        {-1.0f, 0.0f, kPi, true},          {-1.0f, -0.0f, -kPi, true},
                        {1.0f, 1.0f, 0.785398163f, false}, {-1.0f, 1.0f, 2.35619449f, false}};
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (const Case& c : cases) {
      alignas(16) float src[2] = {c.re, c.im};
      float out;
      ASSERT_EQ(VecOk, VecPhase32fcTable[v](src, &out, 1));
      if (c.exactBits)
        EXPECT_EQ(FBits(c.want), FBits(out)) << c.re << "," << c.im;
      else
        EXPECT_NEAR(c.want, out, 1e-6) << c.re << "," << c.im;
    }
    float e = 7;
    // Null with length 0 must report the null pointer, which fixes the order of the two checks.
    // Neither failing call may write to e.
    EXPECT_EQ(VecErrNullPointer, VecPhase32fcTable[v](nullptr, &e, 0));
    EXPECT_EQ(VecErrLength, VecPhase32fcTable[v](&e, &e, 0));
    EXPECT_EQ(7.0f, e);
  }
}

// ---- reversal -----------------------------------------------------------------

template <size_t E>
void CheckReversal(void (*out)(const void*, void*, int32_t), void (*in)(void*, int32_t), uint32_t seed) {
  ValueGen g(seed);
  for (int n = 1; n <= kMaxLen; ++n) {
    for (int mis = 0; mis < 16; ++mis) {
      GuardedBuffer s(E * n, (mis * 5 + n) % 16), d(E * n, mis);
      // Random bytes include NaN patterns, so a kernel that altered values while moving them would
      // fail the byte comparison.
      s.FillRandom(g.Next());
      out(s.data(), d.data(), n);
      for (int i = 0; i < n; ++i) {
        // With E = 4 and n = 3, destination bytes 0 to 3 must equal source bytes 8 to 11: elements
        // swap places but keep their inner byte order.
        ASSERT_EQ(0, std::memcmp(d.data() + E * i, s.data() + E * (n - 1 - i), E))
            << "n " << n << " mis " << mis << " i " << i;
      }
      ASSERT_TRUE(d.Intact()) << n << " " << mis;
      // Restores the original order first; reversing the previous output in place would only give
      // the source back.
      std::memcpy(d.data(), s.data(), E * n);
      in(d.data(), n);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(0, std::memcmp(d.data() + E * i, s.data() + E * (n - 1 - i), E))
            << "in place n " << n << " mis " << mis;
      }
      ASSERT_TRUE(d.Intact()) << n << " " << mis;
    }
  }
}

TEST(VecFlip, EveryKernelReversesAtEveryAlignment) {
  using OutFn = void (*)(const void*, void*, int32_t);
  using InFn = void (*)(void*, int32_t);
  const OutFn out8[6] = EK_SIMD5(VecFlip8Kernel), out16[6] = EK_SIMD5(VecFlip16Kernel);
  const OutFn out32[6] = EK_SIMD5(VecFlip32fKernel);
  const InFn in8[6] = EK_SIMD5(VecFlipInPlace8Kernel), in16[6] = EK_SIMD5(VecFlipInPlace16Kernel);
  const InFn in32[6] = EK_SIMD5(VecFlipInPlace32fKernel);
  for (int v : VecTestVariants()) {
    // Slot 0 is passed over here; the entry point test below covers variant 0.
    if (v == 0) continue;
    SCOPED_TRACE(VecVariantTag(v));
    CheckReversal<1>(out8[v], in8[v], 61);
    CheckReversal<2>(out16[v], in16[v], 67);
    CheckReversal<4>(out32[v], in32[v], 71);
  }
}

TEST(VecFlip, EntryPointsInEveryVariant) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    // ASSERT_EQ returns from the enclosing function, which must be void. Inside this lambda a
    // failure ends only the lambda, and the test goes on to the comparison.
    auto out = [v](const void* s, void* d, int32_t n) { ASSERT_EQ(VecOk, VecFlip32fTable[v](s, d, n)); };
    auto in = [v](void* d, int32_t n) { ASSERT_EQ(VecOk, VecFlipInPlace32fTable[v](d, n)); };
    ValueGen g(73 + v);
    for (int n = 1; n <= kMaxLen; ++n) {
      for (int mis = 0; mis < 16; ++mis) {
        GuardedBuffer s(4 * n, (mis * 3 + n) % 16), d(4 * n, mis);
        s.FillRandom(g.Next());
        out(s.data(), d.data(), n);
        for (int i = 0; i < n; ++i) ASSERT_EQ(0, std::memcmp(d.data() + 4 * i, s.data() + 4 * (n - 1 - i), 4));
        std::memcpy(d.data(), s.data(), 4 * n);
        in(d.data(), n);
        for (int i = 0; i < n; ++i) ASSERT_EQ(0, std::memcmp(d.data() + 4 * i, s.data() + 4 * (n - 1 - i), 4));
        ASSERT_TRUE(d.Intact());
      }
    }
    uint32_t x = 5;
    EXPECT_EQ(VecErrNullPointer, VecFlip32fTable[v](nullptr, &x, 0));
    EXPECT_EQ(VecErrNullPointer, VecFlipInPlace32fTable[v](nullptr, 0));
    EXPECT_EQ(VecErrLength, VecFlip32fTable[v](&x, &x, 0));
    // A negative length is refused like zero, and x keeps its value through all four failing
    // calls.
    EXPECT_EQ(VecErrLength, VecFlipInPlace32fTable[v](&x, -1));
    EXPECT_EQ(5u, x);
  }
}

}  // namespace
