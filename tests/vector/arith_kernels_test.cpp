// Add, subtract, absolute value and scaling in every variant, and the further fill
// and absolute-value kernels: agreement with scalar models over lengths 1 to 300
// and destination misalignments 0 to 15, guard bytes, special values, statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/vector/arith_test_util.h"
#include "vector/ek_vec_arith.h"
#include "vector/ek_vec_status.h"

namespace {

// Vector kernels are run on guarded buffers and their output is compared with scalar models,
// element by element for short vectors and by samples for some long ones. The arithmetic tests
// reach a variant through its dispatch table and check the returned status, while the fill and
// further absolute-value tests call kernels directly through tables filtered by KernelsUnderTest.
// Seeds are fixed per test or variant, so a failure can be repeated. VecKernelTrace is shared
// state: it has to be cleared just before the call whose streaming path is examined.
constexpr int kMaxLen = 300;

// The address may not be a multiple of four, as misalignments run from 0 to 15. The tests hand
// this pointer to kernels but read and write single elements through memcpy.
float* Floats(GuardedBuffer& b) { return reinterpret_cast<float*>(b.data()); }

// Takes its values from the shared generator, so the order in which buffers are filled determines
// their contents.
void FillFloats(GuardedBuffer& b, int n, ValueGen& g, bool specials = true) {
  for (int i = 0; i < n; ++i) {
    const float f = g.Float(specials);
    std::memcpy(b.data() + 4 * i, &f, 4);
  }
}
float At(GuardedBuffer& b, int i) {
  float f;
  std::memcpy(&f, b.data() + 4 * i, 4);
  return f;
}

// Quiet-NaN rule of the generic absolute value.
float GenAbs(float x) {
  uint32_t u = FBits(x) & 0x7FFFFFFFu;
  // Bits above 0x7F800000 mean a NaN once the sign is gone. Setting the top fraction bit makes it
  // quiet: 0x7F800123 becomes 0x7FC00123. Infinity is exactly 0x7F800000 and stays as it is.
  if (u > 0x7F800000u) u |= 0x00400000u;
  return BitsF(u);
}

TEST(VecArith, AddAndSubtractMatchOneIeeeOperationPerElement) {
  for (bool sub : {false, true}) {
    const auto& table = sub ? VecSub32fTable : VecAdd32fTable;
    EK_VEC_FOR_EACH_VARIANT(v) {
      ValueGen g(7 + v);
      for (int n = 1; n <= kMaxLen; ++n) {
        for (int mis = 0; mis < 16; ++mis) {
          // The sources get offsets of their own so that the three buffers are not tied to one
          // common alignment. With n = 5 and mis = 3, a starts at offset 10 and both b and d at 3.
          GuardedBuffer a(4 * n, (mis * 7 + n) % 16), b(4 * n, (mis * 3 + 2 * n) % 16), d(4 * n, mis);
          FillFloats(a, n, g);
          FillFloats(b, n, g);
          ASSERT_EQ(VecOk, table[v](Floats(a), Floats(b), Floats(d), n));
          for (int i = 0; i < n; ++i) {
            // Subtraction is second source minus first, hence the swapped arguments of the model.
            const float want = sub ? MSub(At(b, i), At(a, i)) : MAdd(At(a, i), At(b, i));
            // Two NaNs count as equal whatever their payload, but zeros of different sign do not.
            ASSERT_TRUE(SameFloat(want, At(d, i))) << "sub " << sub << " n " << n << " mis " << mis << " i " << i;
          }
          ASSERT_TRUE(d.Intact()) << "n " << n << " mis " << mis;
        }
      }
    }
  }
}

TEST(VecArith, AddInPlaceAndSubtractOrder) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    // Unequal sources expose a swapped subtraction, which would give -9 and -18.
    float a[2] = {1, 2}, b[2] = {10, 20}, d[2];
    ASSERT_EQ(VecOk, VecSub32fTable[v](a, b, d, 2));
    EXPECT_EQ(9.0f, d[0]);
    EXPECT_EQ(18.0f, d[1]);
    std::vector<float> x(37), y(37);
    for (int i = 0; i < 37; ++i) x[i] = float(i), y[i] = float(100 * i);
    // The destination is also the first source. 37 is no multiple of 4 or 8, so elements remain
    // after the last whole vector. Each sum is i + 100 * i, and adding twice into an element would
    // show.
    ASSERT_EQ(VecOk, VecAdd32fTable[v](x.data(), y.data(), x.data(), 37));
    for (int i = 0; i < 37; ++i) ASSERT_EQ(float(101 * i), x[i]);
  }
}

TEST(VecArith, AddStreamsOnlyAlignedLongVectors) {
  struct Case {
    int variant;
    int n;
    size_t mis;
    bool streams;
  };
  // The pairs of lengths sit on either side of a variant's switch to streaming: 87383 and 87384
  // for variant 3, 43695 and 43696 for variant 1. In the last row, length is not the obstacle: a
  // float destination at offset 2 can't reach a 16-byte boundary by whole elements, which
  // streaming stores need.
  const Case cases[] = {{3, 87384, 0, true}, {3, 87383, 0, false}, {2, 87384, 0, true},
                        {1, 43696, 0, true}, {1, 43695, 0, false}, {3, 1000000, 2, false}};
  for (const Case& c : cases) {
    if (std::find(VecTestVariants().begin(), VecTestVariants().end(), c.variant) == VecTestVariants().end()) continue;
    GuardedBuffer a(4 * c.n, 0), b(4 * c.n, 0), d(4 * c.n, c.mis);
    for (int i = 0; i < c.n; ++i) {
      // Values up to 999.5 in steps of a half are exact in float, so the sums can be compared with
      // plain equality.
      const float x = float(i % 1000), y = 0.5f;
      std::memcpy(a.data() + 4 * i, &x, 4);
      std::memcpy(b.data() + 4 * i, &y, 4);
    }
    // A streaming bit left by an earlier call would otherwise be taken for this one's.
    VecKernelTrace = 0;
    ASSERT_EQ(VecOk, VecAdd32fTable[c.variant](Floats(a), Floats(b), Floats(d), c.n));
    EXPECT_EQ(c.streams, (VecKernelTrace & VecTraceStreaming) != 0) << c.variant << " " << c.n;
    for (int i = 0; i < c.n; i += 997) ASSERT_EQ(float(i % 1000) + 0.5f, At(d, i));
    // The stride of 997 may step over the last element, where a wrong tail would show.
    ASSERT_EQ(float((c.n - 1) % 1000) + 0.5f, At(d, c.n - 1));
    EXPECT_TRUE(d.Intact());
  }
}

TEST(VecArith, AbsoluteValueClearsOnlyTheSignBit) {
  for (bool inPlace : {false, true}) {
    EK_VEC_FOR_EACH_VARIANT(v) {
      ValueGen g(11 + v);
      for (int n = 1; n <= kMaxLen; ++n) {
        for (int mis = 0; mis < 16; ++mis) {
          GuardedBuffer s(4 * n, (mis * 5 + n) % 16), d(4 * n, mis);
          FillFloats(s, n, g);
          std::vector<float> orig(n);
          // Expected values come from this copy, taken before the kernel runs.
          for (int i = 0; i < n; ++i) orig[i] = At(s, i);
          if (inPlace) {
            std::memcpy(d.data(), s.data(), 4 * n);
            ASSERT_EQ(VecOk, VecAbsInPlace32fTable[v](Floats(d), n));
          } else {
            ASSERT_EQ(VecOk, VecAbs32fTable[v](Floats(s), Floats(d), n));
          }
          for (int i = 0; i < n; ++i) {
            // Variant 0 also makes signalling NaNs quiet, while the others clear the sign and
            // nothing else. The comparison below is on bits, so NaN payloads count here.
            const float want = v == 0 ? GenAbs(orig[i]) : BitsF(FBits(orig[i]) & 0x7FFFFFFFu);
            ASSERT_EQ(FBits(want), FBits(At(d, i))) << "n " << n << " mis " << mis << " i " << i;
          }
          ASSERT_TRUE(d.Intact());
        }
      }
    }
  }
}

TEST(VecArith, AbsoluteValueOfSpecials) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    // The last two entries are a quiet and a signalling NaN, both negative with payload 0x123.
    // They differ in the top fraction bit.
    float d[5] = {-0.0f, -std::numeric_limits<float>::infinity(), -3.5f, BitsF(0xFFC00123u), BitsF(0xFF800123u)};
    ASSERT_EQ(VecOk, VecAbsInPlace32fTable[v](d, 5));
    EXPECT_EQ(0u, FBits(d[0]));
    EXPECT_EQ(0x7F800000u, FBits(d[1]));
    EXPECT_EQ(3.5f, d[2]);
    EXPECT_EQ(0x7FC00123u, FBits(d[3]));
    // A signalling NaN keeps its kind in the SIMD variants and becomes quiet in the generic one.
    EXPECT_EQ(v == 0 ? 0x7FC00123u : 0x7F800123u, FBits(d[4]));
  }
}

TEST(VecArith, ScalingMultipliesOrShortcuts) {
  // 1 and both zeros take the shortcuts, and the other factors are multiplied. NaN belongs to the
  // second group because it compares equal to neither 1 nor 0.
  const float factors[] = {1.0f, 0.0f, -0.0f, -1.0f, 3.25f, 1e-30f, std::numeric_limits<float>::quiet_NaN()};
  EK_VEC_FOR_EACH_VARIANT(v) {
    ValueGen g(19 + v);
    for (float f : factors) {
      // Only 3.25 is run at each length. A stride of 7 shortens the other runs and still meets
      // every remainder modulo 16, since 7 and 16 share no factor.
      for (int n = 1; n <= kMaxLen; n += (f == 3.25f ? 1 : 7)) {
        for (int mis = 0; mis < 16; ++mis) {
          GuardedBuffer d(4 * n, mis);
          FillFloats(d, n, g);
          std::vector<float> orig(n);
          for (int i = 0; i < n; ++i) orig[i] = At(d, i);
          ASSERT_EQ(VecOk, VecMulScalarInPlace32fTable[v](f, Floats(d), n));
          for (int i = 0; i < n; ++i) {
            // The test for zero also matches -0.0, and its result is +0.0 for any element, even
            // where a multiplication would give -0.0 or NaN.
            float want;
            if (f == 1.0f)
              want = orig[i];
            else if (f == 0.0f)
              want = 0.0f;
            else
              want = MMul(orig[i], f);
            // With factor 1 the elements must keep their exact bits, NaN payloads included, so the
            // tolerance for NaNs is switched off.
            ASSERT_TRUE(SameFloat(want, At(d, i), f != 1.0f)) << "f " << f << " n " << n << " i " << i;
          }
          ASSERT_TRUE(d.Intact());
        }
      }
    }
  }
}

TEST(VecArith, ScalingSpecialCases) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    float d[3] = {-2.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    ASSERT_EQ(VecOk, VecMulScalarInPlace32fTable[v](-0.0f, d, 3));
    // Multiplying infinity or NaN by zero would give NaN. The expected zero bits show that the
    // elements are overwritten, not multiplied.
    for (float x : d) EXPECT_EQ(0u, FBits(x));
    float s[2] = {BitsF(0x7F800001u), -0.0f};
    ASSERT_EQ(VecOk, VecMulScalarInPlace32fTable[v](1.0f, s, 2));
    // A real multiplication by 1 would return the quiet NaN 0x7FC00001, so the unchanged bits
    // prove that the elements are left alone.
    EXPECT_EQ(0x7F800001u, FBits(s[0]));
    EXPECT_EQ(0x80000000u, FBits(s[1]));
    float m[2] = {2.0f, -0.0f};
    ASSERT_EQ(VecOk, VecMulScalarInPlace32fTable[v](std::numeric_limits<float>::quiet_NaN(), m, 2));
    EXPECT_TRUE(std::isnan(m[0]) && std::isnan(m[1]));
  }
}

TEST(VecArith, StatusChecksComeBeforeAnyWrite) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    float a[1] = {1}, b[1] = {2}, d[1] = {7};
    // Both the pointer and the length are bad here. The expected status fixes the order of the
    // checks: pointers first, then length.
    EXPECT_EQ(VecErrNullPointer, VecAdd32fTable[v](nullptr, b, d, 0));
    EXPECT_EQ(VecErrNullPointer, VecSub32fTable[v](a, nullptr, d, 1));
    EXPECT_EQ(VecErrNullPointer, VecAdd32fTable[v](a, b, nullptr, 1));
    EXPECT_EQ(VecErrNullPointer, VecAbs32fTable[v](nullptr, d, 0));
    EXPECT_EQ(VecErrNullPointer, VecAbsInPlace32fTable[v](nullptr, 0));
    // The shortcut for factor 0 must not come before the checks.
    EXPECT_EQ(VecErrNullPointer, VecMulScalarInPlace32fTable[v](0.0f, nullptr, 0));
    EXPECT_EQ(VecErrLength, VecAdd32fTable[v](a, b, d, 0));
    EXPECT_EQ(VecErrLength, VecSub32fTable[v](a, b, d, -3));
    EXPECT_EQ(VecErrLength, VecAbs32fTable[v](a, d, 0));
    EXPECT_EQ(VecErrLength, VecAbsInPlace32fTable[v](d, 0));
    EXPECT_EQ(VecErrLength, VecMulScalarInPlace32fTable[v](0.0f, d, 0));
    // d was passed as destination to several of the rejected calls, so its first value shows that
    // none of them wrote.
    EXPECT_EQ(7.0f, d[0]);
  }
}

// ---- fills and further absolute values ------------------------------------------------

using Set16Fn = void* (*)(uint16_t, void*, int32_t);
using Set128Fn = void* (*)(uint64_t, uint64_t, void*, int32_t);
// Entry 0 is null because the generic variant has no such kernel. KernelsUnderTest skips null
// entries, so the position in the table stays equal to the variant number.
const Set16Fn kSet16[6] = EK_SIMD5(VecSet16Kernel);
const Set128Fn kSet128[6] = EK_SIMD5(VecSet128Kernel);

TEST(VecFillKernels, Set16WritesEveryElementAndNothingElse) {
  for (auto [v, fn] : KernelsUnderTest(kSet16)) {
    SCOPED_TRACE(VecVariantTag(v));
    for (int n = 1; n <= kMaxLen; ++n) {
      for (int mis = 0; mis < 16; ++mis) {
        GuardedBuffer d(2 * n, mis);
        // Starting from zeros makes a skipped element read as 0 instead of the pattern.
        d.Fill(0);
        // The kernel returns its destination pointer, as memset does.
        ASSERT_EQ(d.data(), fn(0xBEEF, d.data(), n));
        for (int i = 0; i < n; ++i) {
          uint16_t x;
          std::memcpy(&x, d.data() + 2 * i, 2);
          ASSERT_EQ(0xBEEF, x) << n << " " << mis << " " << i;
        }
        ASSERT_TRUE(d.Intact()) << n << " " << mis;
      }
    }
    // The large path, at an even and at an odd address.
    for (size_t mis : {0, 6, 1}) {
      // 1.2 MB in total. From an odd address each 16-byte boundary falls inside an element, so an
      // aligned block starts with the high byte 0x12 instead of the low byte 0x34.
      const int n = 600000;
      GuardedBuffer d(2 * n, mis);
      fn(0x1234, d.data(), n);
      for (int i = 0; i < n; i += 1009) {
        uint16_t x;
        std::memcpy(&x, d.data() + 2 * i, 2);
        ASSERT_EQ(0x1234, x);
      }
      uint16_t last;
      std::memcpy(&last, d.data() + 2 * (n - 1), 2);
      EXPECT_EQ(0x1234, last);
      EXPECT_TRUE(d.Intact());
    }
  }
}

TEST(VecFillKernels, LargeFillsStreamPastTheCache) {
  FakeCpu cpu;
  cpu.Leaf2({0x86});  // 512 KiB
  // Stays in scope through both loops, so the expected path rests on the cache size given above
  // and not on the machine running the test.
  ScopedFakeCpu fake(cpu);
  for (auto [v, fn] : KernelsUnderTest(kSet16)) {
    SCOPED_TRACE(VecVariantTag(v));
    // 524288 elements of two bytes are 1 MiB, twice the reported cache. Both lengths lie above
    // that, the first by a single element.
    for (int n : {524289, 600001}) {
      GuardedBuffer d(2 * size_t(n), 0);
      VecKernelTrace = 0;
      fn(0x5AA5, d.data(), n);
      EXPECT_EQ(n > 524288, (VecKernelTrace & VecTraceStreaming) != 0);
      // The low byte of 0x5AA5 comes first in memory, so even offsets hold 0xA5 and the very last
      // byte is 0x5A.
      for (int i = 0; i < n; i += 997) ASSERT_EQ(0xA5, d.data()[2 * i]);
      ASSERT_EQ(0x5A, d.data()[2 * n - 1]);
      EXPECT_TRUE(d.Intact());
    }
  }
  for (auto [v, fn] : KernelsUnderTest(kSet128)) {
    SCOPED_TRACE(VecVariantTag(v));
    for (size_t mis : {0, 8}) {
      // 70000 elements of 16 bytes are 1,120,000 bytes, more than 1 MiB, so streaming is expected
      // at both offsets.
      const int n = 70000;
      GuardedBuffer d(16 * size_t(n), mis);
      VecKernelTrace = 0;
      fn(0x1111111111111111ull, 0x2222222222222222ull, d.data(), n);
      EXPECT_TRUE(VecKernelTrace & VecTraceStreaming);
      for (int i = 0; i < n; i += 331) ASSERT_EQ(0x11, d.data()[16 * i]) << i;
      ASSERT_EQ(0x22, d.data()[16 * size_t(n) - 1]);
      EXPECT_TRUE(d.Intact());
    }
  }
}

TEST(VecFillKernels, Set128WritesLowerHalfFirst) {
  // Stored low byte first, the two halves give the bytes 0 to 15 in order, so byte j of an element
  // must equal j. Swapped halves would start with 8.
  const uint64_t lo = 0x0706050403020100ull, hi = 0x0F0E0D0C0B0A0908ull;
  for (auto [v, fn] : KernelsUnderTest(kSet128)) {
    SCOPED_TRACE(VecVariantTag(v));
    std::vector<int> lengths;
    for (int n = 1; n <= kMaxLen; ++n) lengths.push_back(n);
    lengths.push_back(70000);
    for (int n : lengths) {
      for (int mis = 0; mis < 16; ++mis) {
        GuardedBuffer d(16 * size_t(n), mis);
        ASSERT_EQ(d.data(), fn(lo, hi, d.data(), n));
        for (int i = 0; i < n; ++i) {
          for (int j = 0; j < 16; ++j) ASSERT_EQ(j, d.data()[16 * i + j]) << n << " " << mis << " " << i;
        }
        ASSERT_TRUE(d.Intact());
      }
    }
  }
}

using Abs64Fn = void (*)(const double*, double*, int32_t);
using Abs16Fn = void (*)(const int16_t*, int16_t*, int32_t);
using Abs32Fn = void (*)(const int32_t*, int32_t*, int32_t);
const Abs64Fn kAbs64[6] = EK_SIMD5(VecAbs64fKernel);
const Abs16Fn kAbs16[6] = EK_SIMD5(VecAbs16sKernel);
const Abs32Fn kAbs32[6] = EK_SIMD5(VecAbs32sKernel);
using AbsFFn = void (*)(const float*, float*, int32_t);
const AbsFFn kAbsF[6] = EK_SIMD5(VecAbsKernel);

// Runs an element-wise kernel over every length and both misalignments against a model.
template <class T, class Fn, class Model>
void CheckElementwise(Fn fn, Model model, uint32_t seed) {
  ValueGen g(seed);
  for (int n = 1; n <= kMaxLen; ++n) {
    for (int mis = 0; mis < 16; ++mis) {
      GuardedBuffer s(sizeof(T) * n, (mis * 9 + n) % 16), d(sizeof(T) * n, mis);
      // Random bytes rather than generated numbers, so a floating-point element can be any bit
      // pattern.
      s.FillRandom(g.Next());
      if (n > 2) {  // the extreme values appear in every run
        // For integers this is the value whose absolute value doesn't fit the type. For float and
        // double it is the most negative finite number. Runs of one or two elements leave it out.
        const T lowest = std::numeric_limits<T>::lowest();
        std::memcpy(s.data(), &lowest, sizeof(T));
      }
      fn(reinterpret_cast<const T*>(s.data()), reinterpret_cast<T*>(d.data()), n);
      for (int i = 0; i < n; ++i) {
        T x, y;
        std::memcpy(&x, s.data() + sizeof(T) * i, sizeof(T));
        std::memcpy(&y, d.data() + sizeof(T) * i, sizeof(T));
        const T want = model(x);
        // Comparing bytes makes the sign of zero and the payload of a NaN count, which == would
        // not.
        ASSERT_EQ(0, std::memcmp(&want, &y, sizeof(T))) << "n " << n << " mis " << mis << " i " << i;
      }
      ASSERT_TRUE(d.Intact()) << n << " " << mis;
    }
  }
}

TEST(VecAbsKernels, EveryKernelMatchesItsModel) {
  for (auto [v, fn] : KernelsUnderTest(kAbsF)) {
    SCOPED_TRACE(VecVariantTag(v));
    CheckElementwise<float>(
        fn, [](float x) { return BitsF(FBits(x) & 0x7FFFFFFFu); }, 3);
  }
  for (auto [v, fn] : KernelsUnderTest(kAbs64)) {
    SCOPED_TRACE(VecVariantTag(v));
    CheckElementwise<double>(
        fn,
        [](double x) {
          const uint64_t u = DBits(x) & 0x7FFFFFFFFFFFFFFFull;
          double r;
          std::memcpy(&r, &u, 8);
          return r;
        },
        4);
  }
  for (auto [v, fn] : KernelsUnderTest(kAbs16)) {
    SCOPED_TRACE(VecVariantTag(v));
    // -32768 has no positive counterpart in 16 bits and saturates to 32767.
    CheckElementwise<int16_t>(
        fn, [](int16_t x) { return int16_t(x == INT16_MIN ? INT16_MAX : std::abs(x)); }, 5);
  }
  for (auto [v, fn] : KernelsUnderTest(kAbs32)) {
    SCOPED_TRACE(VecVariantTag(v));
    // INT32_MIN is picked out first because std::abs of it overflows, which is undefined.
    CheckElementwise<int32_t>(
        fn, [](int32_t x) { return x == INT32_MIN ? INT32_MAX : std::abs(x); }, 6);
  }
  // This kernel exists as one function that works in place, so the lambda copies the source to the
  // destination first to fit the two-pointer form. Index 2 is the variant it belongs to.
  if (std::find(VecTestVariants().begin(), VecTestVariants().end(), 2) != VecTestVariants().end()) {
    CheckElementwise<double>(
        [](const double* s, double* d, int32_t n) {
          std::memcpy(d, s, 8 * size_t(n));
          VecAbsInPlace64fKernel_Sse3(d, n);
        },
        [](double x) {
          const uint64_t u = DBits(x) & 0x7FFFFFFFFFFFFFFFull;
          double r;
          std::memcpy(&r, &u, 8);
          return r;
        },
        8);
  }
}

TEST(VecAbsKernels, SaturationAndSpecials) {
  for (int v : VecTestVariants()) {
    // Entry 0 of these tables is null and can't be called.
    if (v == 0) continue;
    SCOPED_TRACE(VecVariantTag(v));
    const int16_t s16[4] = {-32768, -1, 0, 32767};
    int16_t d16[4];
    kAbs16[v](s16, d16, 4);
    EXPECT_EQ((std::vector<int16_t>{32767, 1, 0, 32767}), std::vector<int16_t>(d16, d16 + 4));
    const int32_t s32[2] = {INT32_MIN, -5};
    int32_t d32[2];
    kAbs32[v](s32, d32, 2);
    EXPECT_EQ(INT32_MAX, d32[0]);
    EXPECT_EQ(5, d32[1]);
    double sd[3] = {-0.0, -HUGE_VAL, 0}, dd[3];
    const uint64_t snan = 0xFFF0000000000005ull;
    // The NaN is copied in as bytes so that no floating-point operation can make it quiet. Its
    // result must stay signalling and lose only the sign.
    std::memcpy(&sd[2], &snan, 8);
    kAbs64[v](sd, dd, 3);
    EXPECT_EQ(0u, DBits(dd[0]));
    EXPECT_EQ(0x7FF0000000000000ull, DBits(dd[1]));
    EXPECT_EQ(0x7FF0000000000005ull, DBits(dd[2]));
  }
}

}  // namespace
