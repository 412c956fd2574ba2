// Complex multiplication and the magnitude kernels (float, double and integer
// complex vectors) against scalar models of their own arithmetic.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/vector/arith_test_util.h"
#include "vector/ek_vec_arith.h"
#include "vector/ek_vec_status.h"

namespace {

// Complex products and magnitudes from the vector kernels are checked against models that repeat
// the same operations, or against exact integer arithmetic for scaled 16-bit results. Inputs are
// drawn from seeded generators, expected products are worked out before a call that may overwrite
// its operands, and guard bytes are checked afterwards. Interleaved vectors hold the real part at
// index 2 * i and the imaginary part at 2 * i + 1, while split ones use two buffers. The 32-bit
// test changes the processor's rounding mode and must restore it before its model runs.
constexpr int kMaxLen = 300;

// The index counts single numbers of type T, not complex pairs. memcpy allows any address, which
// the misaligned buffers need.
template <class T>
T Get(const uint8_t* p, int i) {
  T v;
  std::memcpy(&v, p + sizeof(T) * i, sizeof(T));
  return v;
}
// Counterpart of Get with the same indexing. T also fixes how many bytes are written, so the type
// of the argument matters.
template <class T>
void Put(uint8_t* p, int i, T v) {
  std::memcpy(p + sizeof(T) * i, &v, sizeof(T));
}

// The generic variant works in double and rounds to float at the end, while the SIMD variants
// round each product and each sum to float. The results can differ when the products nearly
// cancel, so the model has to match the variant. For (1, 2) times (3, 4) both give 3 - 8 = -5 and
// 4 + 6 = 10.
void ModelCMul(bool gen, float ar, float ai, float br, float bi, float* re, float* im) {
  if (gen) {
    *re = float(double(ar) * br - double(ai) * bi);
    *im = float(double(ai) * br + double(ar) * bi);
  } else {
    *re = MSub(MMul(ar, br), MMul(ai, bi));
    *im = MAdd(MMul(ar, bi), MMul(ai, br));
  }
}

// Modes: separate destination, destination = first source, = second source.
TEST(VecComplex, MultiplicationMatchesModelInEveryAliasing) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    ValueGen g(23 + v);
    for (int mode = 0; mode < 3; ++mode) {
      for (int n = 1; n <= kMaxLen; ++n) {
        for (int mis = 0; mis < 16; ++mis) {
          // Whichever buffer serves as destination gets mis as its offset, so each mode covers
          // destination offsets 0 to 15.
          GuardedBuffer a(8 * n, mode == 1 ? mis : (mis * 5 + n) % 16);
          GuardedBuffer b(8 * n, mode == 2 ? mis : (mis * 11 + 3 * n) % 16);
          GuardedBuffer d(8 * n, mis);
          for (int i = 0; i < 2 * n; ++i) Put(a.data(), i, g.Float()), Put(b.data(), i, g.Float());
          // Computed before the call, because modes 1 and 2 overwrite one of the sources.
          std::vector<float> want(2 * n);
          for (int i = 0; i < n; ++i) {
            ModelCMul(v == 0, Get<float>(a.data(), 2 * i), Get<float>(a.data(), 2 * i + 1), Get<float>(b.data(), 2 * i),
                      Get<float>(b.data(), 2 * i + 1), &want[2 * i], &want[2 * i + 1]);
          }
          float* pa = reinterpret_cast<float*>(a.data());
          float* pb = reinterpret_cast<float*>(b.data());
          float* pd = mode == 0 ? reinterpret_cast<float*>(d.data()) : (mode == 1 ? pa : pb);
          // This calls the dispatching function, not the table entry, yet the model was chosen by
          // v. The results therefore agree only if the dispatcher follows the variant of the loop.
          ASSERT_EQ(VecOk, VecMulComplex32f(pa, pb, pd, n));
          const uint8_t* out = reinterpret_cast<const uint8_t*>(pd);
          for (int i = 0; i < 2 * n; ++i) {
            ASSERT_TRUE(SameFloat(want[i], Get<float>(out, i)))
                << "mode " << mode << " n " << n << " mis " << mis << " i " << i;
          }
          ASSERT_TRUE(a.Intact() && b.Intact() && d.Intact());
        }
      }
    }
  }
}

TEST(VecComplex, WorkedProductAndStatuses) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    float a[2] = {1, 2}, b[2] = {3, 4}, d[2] = {0, 0};
    ASSERT_EQ(VecOk, VecMulComplex32fTable[v](a, b, d, 1));
    EXPECT_EQ(-5.0f, d[0]);
    EXPECT_EQ(10.0f, d[1]);
    // The real part must not be stored before the imaginary part has been formed from the old one.
    // Otherwise the second result would be -5 * 4 + 2 * 3 = -14 instead of 10.
    ASSERT_EQ(VecOk, VecMulComplex32f(a, b, a, 1));  // in place, through the stub
    EXPECT_EQ(-5.0f, a[0]);
    EXPECT_EQ(10.0f, a[1]);
    float e[2] = {7, 7};
    // Null pointer and zero length together must report the pointer, so that check comes first.
    EXPECT_EQ(VecErrNullPointer, VecMulComplex32fTable[v](nullptr, b, e, 0));
    EXPECT_EQ(VecErrNullPointer, VecMagnitude32fcTable[v](b, nullptr, 0));
    EXPECT_EQ(VecErrLength, VecMulComplex32fTable[v](a, b, e, 0));
    EXPECT_EQ(VecErrLength, VecMagnitude32fcTable[v](b, e, -1));
    EXPECT_EQ(7.0f, e[0]);
  }
}

TEST(VecComplex, Sse3StreamsOnlyLargeAlignedProducts) {
  if (std::find(VecTestVariants().begin(), VecTestVariants().end(), 2) == VecTestVariants().end()) return;
  // One length well below the switch to streaming and one well above it: the destinations take
  // 8000 and 1,600,000 bytes.
  for (int n : {1000, 200000}) {
    GuardedBuffer a(8 * size_t(n), 0), b(8 * size_t(n), 0), d(8 * size_t(n), 0);
    // Small whole numbers keep products and sums exact, so plain equality is enough below.
    for (int i = 0; i < 2 * n; ++i) Put(a.data(), i, float(i % 7)), Put(b.data(), i, float(i % 5));
    // Cleared for each length so that the bit can't be left over from an earlier call.
    VecKernelTrace = 0;
    ASSERT_EQ(VecOk, VecMulComplex32f_Sse3(reinterpret_cast<float*>(a.data()), reinterpret_cast<float*>(b.data()),
                                           reinterpret_cast<float*>(d.data()), n));
    EXPECT_EQ(n > 100000, (VecKernelTrace & VecTraceStreaming) != 0);
    for (int i = 0; i < n; i += 97) {
      float re, im;
      ModelCMul(false, Get<float>(a.data(), 2 * i), Get<float>(a.data(), 2 * i + 1), Get<float>(b.data(), 2 * i),
                Get<float>(b.data(), 2 * i + 1), &re, &im);
      ASSERT_EQ(re, Get<float>(d.data(), 2 * i));
      ASSERT_EQ(im, Get<float>(d.data(), 2 * i + 1));
    }
    EXPECT_TRUE(d.Intact());
  }
}

using InPlaceFn = void (*)(const float*, float*, int32_t);
// Written out by hand because there is no such kernel at index 1. The null entry keeps the other
// kernels at their variant numbers.
const InPlaceFn kInPlace[6] = {nullptr,
                               nullptr,
                               VecMulComplexInPlaceKernel_Sse3,
                               VecMulComplexInPlaceKernel_Ssse3,
                               VecMulComplexInPlaceKernel_Sse41,
                               VecMulComplexInPlaceKernel_Avx};

TEST(VecComplex, InPlaceKernelMultipliesIntoSecondOperand) {
  for (auto [v, fn] : KernelsUnderTest(kInPlace)) {
    SCOPED_TRACE(VecVariantTag(v));
    ValueGen g(29 + v);
    for (int n = 1; n <= kMaxLen; ++n) {
      for (int mis = 0; mis < 16; ++mis) {
        GuardedBuffer s(8 * n, (mis * 3 + n) % 16), d(8 * n, mis);
        for (int i = 0; i < 2 * n; ++i) Put(s.data(), i, g.Float()), Put(d.data(), i, g.Float());
        // The second operand is also the destination, so its old contents must be used before the
        // kernel runs.
        std::vector<float> want(2 * n);
        for (int i = 0; i < n; ++i) {
          ModelCMul(false, Get<float>(s.data(), 2 * i), Get<float>(s.data(), 2 * i + 1), Get<float>(d.data(), 2 * i),
                    Get<float>(d.data(), 2 * i + 1), &want[2 * i], &want[2 * i + 1]);
        }
        fn(reinterpret_cast<float*>(s.data()), reinterpret_cast<float*>(d.data()), n);
        for (int i = 0; i < 2 * n; ++i) ASSERT_TRUE(SameFloat(want[i], Get<float>(d.data(), i))) << n << " " << i;
        ASSERT_TRUE(d.Intact());
      }
    }
  }
}

// Magnitudes of interleaved floats: elements before the destination's 16-byte
// boundary one at a time, then groups of eight that take the exact root when any
// of their sums is zero, subnormal or NaN.
std::vector<float> ModelMagnitude(const uint8_t* src, uintptr_t dstAddr, int n) {
  // s holds the sums of squares. Whether an element takes the fast or the exact root depends on
  // its sum and, after the head, on the sums of its neighbours.
  std::vector<float> out(n), s(n);
  for (int i = 0; i < n; ++i) s[i] = ModelSumSquares(Get<float>(src, 2 * i), Get<float>(src, 2 * i + 1));
  // If the address is no multiple of four, whole floats never reach a 16-byte boundary and all
  // elements are treated one at a time.
  int head = n;
  // With an address 4 bytes past a boundary, (16 - 4) / 4 = 3 elements come first. On a boundary
  // the head is empty.
  if (dstAddr % 4 == 0) head = std::min<int>(n, int((16 - dstAddr % 16) % 16 / 4));
  // A NaN fails the comparison and goes to the exact root, as do zero and subnormal sums.
  for (int i = 0; i < head; ++i) out[i] = s[i] >= MinNormalF() ? ModelFastSqrt(s[i]) : MSqrt(s[i]);
  for (int g = head; g < n; g += 8) {
    // The last group may hold fewer than eight elements, and only those present decide its path.
    const int e = std::min(n, g + 8);
    bool exact = false;
    // Written as a negation so that a NaN also asks for the exact root. A sum equal to the
    // smallest normal number counts as exact here, while the head takes the fast path for it.
    for (int i = g; i < e; ++i) exact = exact || !(s[i] > MinNormalF());
    for (int i = g; i < e; ++i) out[i] = exact ? MSqrt(s[i]) : ModelFastSqrt(s[i]);
  }
  return out;
}

// Mostly ordinary pairs, some zero pairs, tiny pairs and NaNs.
void FillPairs(uint8_t* p, int n, ValueGen& g) {
  for (int i = 0; i < n; ++i) {
    const uint32_t r = g.Next() % 32;
    // Without specials the parts lie between 2^-20 and 2^21 in size, so their squares neither
    // overflow nor become subnormal. The cases below add the difficult sums on purpose, each for
    // about one pair in 32.
    float re = g.Float(false), im = g.Float(false);
    if (r == 0) re = im = 0.0f;
    // The square, about 1e-40, is subnormal in float though the part itself is a normal number.
    if (r == 1) re = 1e-20f, im = -0.0f;
    if (r == 2) im = std::numeric_limits<float>::quiet_NaN();
    Put(p, 2 * i, re);
    Put(p, 2 * i + 1, im);
  }
}

TEST(VecMagnitude, InterleavedFloatsFollowTheGroupRule) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    ValueGen g(31 + v);
    for (int n = 1; n <= kMaxLen; ++n) {
      for (int mis = 0; mis < 16; ++mis) {
        GuardedBuffer s(8 * n, (mis * 7 + n) % 16), d(4 * n, mis);
        FillPairs(s.data(), n, g);
        ASSERT_EQ(VecOk,
                  VecMagnitude32fcTable[v](reinterpret_cast<float*>(s.data()), reinterpret_cast<float*>(d.data()), n));
        std::vector<float> want;
        if (v == 0) {
          for (int i = 0; i < n; ++i) {
            // The generic variant squares and adds in double and rounds to float at the end, so it
            // needs no special path for small sums.
            const double re = Get<float>(s.data(), 2 * i), im = Get<float>(s.data(), 2 * i + 1);
            want.push_back(float(std::sqrt(re * re + im * im)));
          }
        } else {
          // The model needs the real destination address, because that decides where the head ends
          // and the groups begin.
          want = ModelMagnitude(s.data(), reinterpret_cast<uintptr_t>(d.data()), n);
        }
        for (int i = 0; i < n; ++i) {
          ASSERT_TRUE(SameFloat(want[i], Get<float>(d.data(), i))) << "n " << n << " mis " << mis << " i " << i;
        }
        ASSERT_TRUE(d.Intact());
      }
    }
  }
}

TEST(VecMagnitude, WorkedCases) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    // The aligned destination makes these eight pairs one group without a head. The pair (0, 0)
    // forces the exact root on the whole group, which is why 5 and 10 can be compared for equality
    // in the SIMD variants.
    alignas(16) float src[16] = {0, 0, 3, 4, 1e-20f, 0, 6, 8, 5, 12, 8, 15, 7, 24, 20, 21};
    alignas(16) float dst[8];
    ASSERT_EQ(VecOk, VecMagnitude32fcTable[v](src, dst, 8));
    EXPECT_EQ(0.0f, dst[0]);
    EXPECT_EQ(5.0f, dst[1]);              // exact in a group holding (0, 0)
    EXPECT_NEAR(1e-20f, dst[2], 1e-25f);  // the sum itself is subnormal
    EXPECT_EQ(10.0f, dst[3]);
    float nan[2] = {std::numeric_limits<float>::quiet_NaN(), 1}, out;
    // A single NaN pair must stay NaN whether it falls in the head or in a short group.
    ASSERT_EQ(VecOk, VecMagnitude32fcTable[v](nan, &out, 1));
    EXPECT_TRUE(std::isnan(out));
  }
}

using Split32Fn = void (*)(const float*, const float*, float*, int32_t);
// These kernels take real and imaginary parts from separate vectors.
const Split32Fn kSplit32[6] = EK_SIMD5(VecMagnitudeSplit32fKernel);

TEST(VecMagnitude, SplitFloatsRepairPerLane) {
  for (auto [v, fn] : KernelsUnderTest(kSplit32)) {
    SCOPED_TRACE(VecVariantTag(v));
    ValueGen g(37 + v);
    for (int n = 1; n <= kMaxLen; ++n) {
      for (int mis = 0; mis < 16; ++mis) {
        GuardedBuffer re(4 * n, (mis * 4 + n) % 16), im(4 * n, (mis * 8 + 2 * n) % 16), d(4 * n, mis);
        // FillPairs writes interleaved pairs, so they are made here and then dealt out to the two
        // source buffers.
        std::vector<uint8_t> pairs(8 * n);
        FillPairs(pairs.data(), n, g);
        for (int i = 0; i < n; ++i) {
          Put(re.data(), i, Get<float>(pairs.data(), 2 * i));
          Put(im.data(), i, Get<float>(pairs.data(), 2 * i + 1));
        }
        fn(reinterpret_cast<float*>(re.data()), reinterpret_cast<float*>(im.data()), reinterpret_cast<float*>(d.data()),
           n);
        for (int i = 0; i < n; ++i) {
          const float s = ModelSumSquares(Get<float>(re.data(), i), Get<float>(im.data(), i));
          // The choice is made for each element by itself, so a zero or tiny neighbour has no
          // effect, unlike in the groups of the interleaved kernel. A NaN sum fails both
          // comparisons and stays NaN through the fast formula.
          float want;
          if (s == 0.0f)
            want = 0.0f;
          else if (s < MinNormalF())
            want = MSqrt(s);
          else
            want = ModelFastSqrt(s);
          ASSERT_TRUE(SameFloat(want, Get<float>(d.data(), i))) << "n " << n << " mis " << mis << " i " << i;
        }
        ASSERT_TRUE(d.Intact());
      }
    }
  }
}

using Mag64Fn = void (*)(const double*, double*, int32_t);
using Split64Fn = void (*)(const double*, const double*, double*, int32_t);
// Index 2 is null here and in the split table below, where no separate kernel of that variant is
// listed.
const Mag64Fn kMag64[6] = {nullptr,
                           VecMagnitude64fcKernel_Sse2,
                           nullptr,
                           VecMagnitude64fcKernel_Ssse3,
                           VecMagnitude64fcKernel_Sse41,
                           VecMagnitude64fcKernel_Avx};
const Split64Fn kSplit64[6] = {nullptr,
                               VecMagnitudeSplit64fKernel_Sse2,
                               nullptr,
                               VecMagnitudeSplit64fKernel_Ssse3,
                               VecMagnitudeSplit64fKernel_Sse41,
                               VecMagnitudeSplit64fKernel_Avx};

TEST(VecMagnitude, DoublesAreCorrectlyRounded) {
  for (int v : VecTestVariants()) {
    // Both tables have their null entries at the same positions, so this one check covers the
    // split call too.
    if (!kMag64[v]) continue;
    SCOPED_TRACE(VecVariantTag(v));
    ValueGen g(41 + v);
    for (int n = 1; n <= kMaxLen; ++n) {
      for (int mis = 0; mis < 16; ++mis) {
        GuardedBuffer s(16 * n, (mis * 3 + n) % 16), re(8 * n, (mis + n) % 16), im(8 * n, (mis * 5) % 16);
        GuardedBuffer d(8 * n, mis), d2(8 * n, mis);
        for (int i = 0; i < n; ++i) {
          // Both layouts receive the same numbers, so a single expected value serves the two
          // kernels. Ordinary values stay below 2^32 in size and their squares can't overflow.
          const double x = g.Double(), y = g.Double();
          Put(s.data(), 2 * i, x), Put(s.data(), 2 * i + 1, y), Put(re.data(), i, x), Put(im.data(), i, y);
        }
        kMag64[v](reinterpret_cast<double*>(s.data()), reinterpret_cast<double*>(d.data()), n);
        kSplit64[v](reinterpret_cast<double*>(re.data()), reinterpret_cast<double*>(im.data()),
                    reinterpret_cast<double*>(d2.data()), n);
        for (int i = 0; i < n; ++i) {
          const double x = Get<double>(s.data(), 2 * i), y = Get<double>(s.data(), 2 * i + 1);
          // Products, sum and root are each rounded to double. The kernels have to match the
          // outcome bit for bit, so a shortcut by estimate would show.
          const double want = std::sqrt(x * x + y * y);
          const double got = Get<double>(d.data(), i), got2 = Get<double>(d2.data(), i);
          ASSERT_TRUE(DBits(want) == DBits(got) || (std::isnan(want) && std::isnan(got))) << n << " " << i;
          ASSERT_TRUE(DBits(want) == DBits(got2) || (std::isnan(want) && std::isnan(got2))) << n << " " << i;
        }
        ASSERT_TRUE(d.Intact() && d2.Intact());
      }
    }
  }
}

// ---- integer complex magnitudes ---------------------------------------------------

using Mag16fFn = void (*)(const int16_t*, float*, int32_t);
using Mag16sFn = void (*)(const int16_t*, int16_t*, int32_t, int32_t);
using MagSplit16sFn = void (*)(const int16_t*, const int16_t*, int16_t*, int32_t, int32_t);
using Mag32sFn = void (*)(const int32_t*, int32_t*, int32_t, int32_t);
const Mag16fFn kMag16f[6] = EK_SIMD5(VecMagnitude16sc32fKernel);
const Mag16sFn kMag16s[6] = EK_SIMD5(VecMagnitude16scScaledKernel);
const MagSplit16sFn kMagSplit16s[6] = EK_SIMD5(VecMagnitudeSplit16sScaledKernel);
// The scaled kernels take the length and then the scale factor sf, and return the magnitude times
// 2^-sf. A negative sf therefore enlarges the result.
const Mag32sFn kMag32s[6] = EK_SIMD5(VecMagnitude32scScaledKernel);

// Largest whole number whose square does not exceed x.
uint64_t ISqrt(unsigned __int128 x) {
  // The floating-point root is only a starting point, as the conversion and the root may round.
  // The two loops then move it down or up until r * r <= x < (r + 1) * (r + 1).
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(x)));
  while (static_cast<unsigned __int128>(r) * r > x) --r;
  while (static_cast<unsigned __int128>(r + 1) * (r + 1) <= x) ++r;
  return r;
}

// The correctly rounded, saturated value of sqrt(re^2 + im^2) * 2^-sf (exact halves,
// possible only for sf > 0, go to the even neighbour).
int64_t ExactScaledMagnitude(int64_t re, int64_t im, int sf, int64_t top) {
  // The products are formed in 64 bits and widened afterwards, so the parts must be small enough.
  // 16-bit parts give at most 2^31, but two parts of -2^31 would overflow.
  const unsigned __int128 s = static_cast<unsigned __int128>(re * re + im * im);
  uint64_t q;
  unsigned __int128 lhs, rhs;  // compare 4 * value^2 with (2q + 1)^2
  if (sf >= 0) {
    // Shifting the whole-number root gives the same floor as dividing the real root by 2^sf.
    q = ISqrt(s) >> sf;
    lhs = 4 * s;
    rhs = static_cast<unsigned __int128>(2 * q + 1) * (2 * q + 1) << (2 * sf);
  } else {
    // Scaling up moves into the square: for (3, 4) and sf = -1, 25 << 2 is 100 and its root 10.
    const unsigned __int128 big = s << (-2 * sf);
    q = ISqrt(big);
    lhs = 4 * big;
    rhs = static_cast<unsigned __int128>(2 * q + 1) * (2 * q + 1);
  }
  // Staying in integers makes ties exact. (3, 4) with sf = 1 has q = 2 and 100 on both sides, and
  // the even 2 stays. (3, 0) with sf = 1 has q = 1 and 36 on both sides, so the odd 1 becomes 2.
  if (lhs > rhs || (lhs == rhs && (q & 1))) ++q;
  // Two parts of -32768 give 46341 at sf = 0, which is cut to 32767.
  return std::min<int64_t>(static_cast<int64_t>(q), top);
}

float ModelMag16f(int16_t re, int16_t im) {
  // Two parts of -32768 sum to 2^31, which wraps to the most negative 32-bit number. Adding as
  // unsigned avoids signed overflow.
  const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(re * re) + static_cast<uint32_t>(im * im));
  // Clearing the sign turns the wrapped -2^31 back into 2^31. Other sums are not negative and
  // don't change.
  const float f = BitsF(FBits(static_cast<float>(s)) & 0x7FFFFFFFu);
  // The estimate for 0 is infinity, and 0 times infinity would be NaN. With 0.5 fed in instead, r
  // is finite and the product with f = 0 gives 0.
  const float feed = f == 0.0f ? 0.5f : f;
  const float r = MRsqrt(feed);
  const float sr = MMul(f, r);
  return MMul(MMul(0.5f, MSub(3.0f, MMul(sr, r))), sr);
}

// Each extreme comes up about once in eight draws and so do parts between -7 and 7, so saturation,
// wrapping sums and rounding ties are met often.
int16_t RandomPart(ValueGen& g) {
  const uint32_t r = g.Next();
  switch (r % 8) {
    case 0: return -32768;
    case 1: return 32767;
    case 2: return int16_t(r >> 16) % 8;
    default: return int16_t(r >> 16);
  }
}

TEST(VecIntMagnitude, SixteenBitKernelsAgreeWithExactRounding) {
  const int scales[] = {0, 1, 2, 5, 15, -1, -3, -15};
  for (int v : VecTestVariants()) {
    if (v == 0) continue;
    SCOPED_TRACE(VecVariantTag(v));
    ValueGen g(43 + v);
    for (int n = 1; n <= kMaxLen; ++n) {
      for (int mis = 0; mis < 16; ++mis) {
        // Sixteen offsets run through the eight scales twice for each length.
        const int sf = scales[(n + mis) % 8];
        GuardedBuffer s(4 * n, (mis * 3 + n) % 16), re(2 * n, (mis + 2 * n) % 16), im(2 * n, (mis * 7) % 16);
        // The split result starts six bytes further on, modulo 16, so the two scaled kernels are
        // tried at different alignments.
        GuardedBuffer df(4 * n, mis), ds(2 * n, mis), dsp(2 * n, (mis + 6) % 16);
        for (int i = 0; i < n; ++i) {
          const int16_t x = RandomPart(g), y = RandomPart(g);
          Put(s.data(), 2 * i, x), Put(s.data(), 2 * i + 1, y), Put(re.data(), i, x), Put(im.data(), i, y);
        }
        const int16_t* ps = reinterpret_cast<const int16_t*>(s.data());
        kMag16f[v](ps, reinterpret_cast<float*>(df.data()), n);
        kMag16s[v](ps, reinterpret_cast<int16_t*>(ds.data()), n, sf);
        kMagSplit16s[v](reinterpret_cast<int16_t*>(re.data()), reinterpret_cast<int16_t*>(im.data()),
                        reinterpret_cast<int16_t*>(dsp.data()), n, sf);
        for (int i = 0; i < n; ++i) {
          const int16_t x = Get<int16_t>(s.data(), 2 * i), y = Get<int16_t>(s.data(), 2 * i + 1);
          // The reciprocal root estimate may differ between processors. Bits can still be compared
          // because the model runs the same instruction on the same machine.
          ASSERT_EQ(FBits(ModelMag16f(x, y)), FBits(Get<float>(df.data(), i))) << x << "," << y;
          const int64_t want = ExactScaledMagnitude(x, y, sf, 32767);
          ASSERT_EQ(want, Get<int16_t>(ds.data(), i)) << x << "," << y << " sf " << sf;
          ASSERT_EQ(want, Get<int16_t>(dsp.data(), i)) << x << "," << y << " sf " << sf;
        }
        ASSERT_TRUE(df.Intact() && ds.Intact() && dsp.Intact());
      }
    }
  }
}

TEST(VecIntMagnitude, WorkedCases) {
  struct Case {
    int16_t re, im;
    int sf;
    int16_t want;
  };
  // Halves go to the even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2. The large pair has
  // magnitude 46340.95, which saturates at sf = 0, gives 23170 at sf = 1 and 11585 at sf = 2.
  const Case cases[] = {{0, 0, 0, 0},
                        {0, 0, 7, 0},
                        {0, 0, -7, 0},
                        {3, 4, 0, 5},
                        {3, 4, 1, 2},
                        {3, 4, 2, 1},
                        {3, 4, -1, 10},
                        {1, 0, 1, 0},
                        {3, 0, 1, 2},
                        {5, 0, 1, 2},
                        {-32768, -32768, 0, 32767},
                        {-32768, -32768, 1, 23170},
                        {-32768, -32768, 2, 11585},
                        {32767, 32767, 0, 32767},
                        {32767, 32767, -3, 32767}};
  for (int v : VecTestVariants()) {
    if (v == 0) continue;
    SCOPED_TRACE(VecVariantTag(v));
    for (const Case& c : cases) {
      const int16_t src[2] = {c.re, c.im};
      // No case expects -1, so an output that was never written is noticed.
      int16_t out = -1, outSplit = -1;
      kMag16s[v](src, &out, 1, c.sf);
      kMagSplit16s[v](&src[0], &src[1], &outSplit, 1, c.sf);
      EXPECT_EQ(c.want, out) << c.re << "," << c.im << " sf " << c.sf;
      EXPECT_EQ(c.want, outSplit) << c.re << "," << c.im << " sf " << c.sf;
    }
    const int16_t big[2] = {-32768, -32768}, tri[2] = {3, 4};
    float f = 0;
    kMag16f[v](big, &f, 1);
    // The sum of squares is 2^31 here, the one that doesn't fit a signed 32-bit number.
    EXPECT_NEAR(46340.95f, f, 0.01f);
    kMag16f[v](tri, &f, 1);
    EXPECT_NEAR(5.0f, f, 1e-6f);
  }
}

TEST(VecIntMagnitude, ThirtyTwoBitKernelRoundsToNearestEvenAndKeepsTheCallersRounding) {
  const int scales[] = {0, 1, 3, 31, -1, -2};
  // The control register is kept so that the caller's settings can be put back after each kernel
  // call.
  const unsigned saved = _mm_getcsr();
  for (int v : VecTestVariants()) {
    if (v == 0) continue;
    SCOPED_TRACE(VecVariantTag(v));
    ValueGen g(47 + v);
    // Rounding to nearest, toward zero and downward, as encoded in the two rounding bits 0x6000 of
    // the register.
    for (unsigned rounding : {0x0000u, 0x6000u, 0x2000u}) {
      for (int n = 1; n <= kMaxLen; ++n) {
        for (int mis = 0; mis < 16; ++mis) {
          const int sf = scales[(n + mis) % 6];
          GuardedBuffer s(8 * n, (mis * 3 + n) % 16), d(4 * n, mis);
          for (int i = 0; i < 2 * n; ++i) {
            const uint32_t r = g.Next();
            // About a fifth of the parts are the most negative number and a fifth lie below 100.
            // The large ones reach saturation and the small ones give ties when scaled.
            Put<int32_t>(s.data(), i, r % 5 == 0 ? INT32_MIN : (r % 5 == 1 ? int32_t(r % 100) : int32_t(r)));
          }
          // Only the rounding bits change, and the exception masks keep their saved state.
          _mm_setcsr((saved & ~0x6000u) | rounding);
          kMag32s[v](reinterpret_cast<int32_t*>(s.data()), reinterpret_cast<int32_t*>(d.data()), n, sf);
          const unsigned after = _mm_getcsr();
          // Restored before the assertion, which may leave the test, and before the model, whose
          // root and nearbyint follow the current rounding mode.
          _mm_setcsr(saved);
          ASSERT_EQ(rounding, after & 0x6000u);
          for (int i = 0; i < n; ++i) {
            const double x = Get<int32_t>(s.data(), 2 * i), y = Get<int32_t>(s.data(), 2 * i + 1);
            double m = std::sqrt(x * x + y * y) * std::ldexp(1.0, -sf);
            // Only sf <= 0 can exceed the range. The largest magnitude is about 3.04e9, and
            // halving it already brings it below 2147483647.
            if (sf <= 0) m = std::min(m, 2147483647.0);
            ASSERT_EQ(int32_t(std::nearbyint(m)), Get<int32_t>(d.data(), i)) << x << "," << y << " sf " << sf;
          }
          ASSERT_TRUE(d.Intact());
        }
      }
    }
    // Each row holds re, im, sf and the expected result. 3.5 must become 4, although the mode set
    // below would cut it to 3, so the kernel has to round by its own rule. The magnitude 2^31 in
    // the first row saturates.
    const int32_t cases[][4] = {{INT32_MIN, 0, 0, 2147483647}, {5, 0, 1, 2}, {7, 0, 1, 4}, {0, 0, 5, 0}};
    for (auto& c : cases) {
      int32_t out = -1;
      _mm_setcsr(saved | 0x6000u);  // toward zero
      // The row itself is the source: with length 1 the kernel reads just its first two numbers.
      kMag32s[v](c, &out, 1, c[2]);
      const unsigned after = _mm_getcsr();
      _mm_setcsr(saved);
      EXPECT_EQ(c[3], out);
      EXPECT_EQ(0x6000u, after & 0x6000u);
    }
  }
}

}  // namespace
