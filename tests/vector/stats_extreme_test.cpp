// Maximum, minimum and index searches of every variant, and the kernel-only
// extremes over other element types.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/vector/stats_test_util.h"
#include "vector/ek_vec_status.h"

namespace {

using statmodel::At;

using Ext32fKernel = void (*)(const float*, int32_t, float*);
// The tests take v from one table and use it to index its sibling tables, so all of them must list
// the variants in the same order.
const Ext32fKernel kMaxKernel[6] = EK_SIMD5(VecMax32fKernel);
const Ext32fKernel kMinKernel[6] = EK_SIMD5(VecMin32fKernel);

// The address can be any byte offset, odd ones included, so the tests go through Put, At or memcpy
// instead of dereferencing it.
float* Floats(GuardedBuffer& b) { return reinterpret_cast<float*>(b.data()); }

// With specials set, the generator may also produce values such as NaN and infinities; tests that
// need ordinary ordering pass false.
void Fill(float* p, int32_t len, uint32_t seed, bool specials) {
  ValueGen g(seed);
  for (int32_t i = 0; i < len; ++i) {
    const float f = g.Float(specials);
    std::memcpy(p + i, &f, 4);
  }
}
void Put(float* p, int32_t i, float v) { std::memcpy(p + i, &v, 4); }

// The first index of the largest (smallest) element of data without NaN.
std::pair<float, int32_t> FirstExtreme(bool max, const float* p, int32_t len) {
  // Element 0 is read unconditionally, so len must be at least 1. A later element replaces the
  // current one only when it beats it, which is what keeps the first of several equal values.
  float v = At(p, 0);
  int32_t k = 0;
  for (int32_t i = 1; i < len; ++i)
    if (statmodel::Beats(max, At(p, i), v)) v = At(p, i), k = i;
  return {v, k};
}

TEST(VecStats, EntriesCheckAddressesThenLengthAndStoreNothingOnError) {
  float data[4] = {1, 2, 3, 4};
  EK_VEC_FOR_EACH_VARIANT(v) {
    float a = -7.0f, b = -7.0f;
    int32_t k = -7;
    // Null addresses are paired with lengths 0 and -5 here, so the address error has to win over
    // the length error.
    EXPECT_EQ(VecMax32fTable[v](nullptr, 0, &a), VecErrNullPointer);
    EXPECT_EQ(VecMin32fTable[v](data, 4, nullptr), VecErrNullPointer);
    EXPECT_EQ(VecMinMax32fTable[v](data, 4, &a, nullptr), VecErrNullPointer);
    EXPECT_EQ(VecMinMax32fTable[v](nullptr, -5, &a, &b), VecErrNullPointer);
    EXPECT_EQ(VecMaxIndex32fTable[v](nullptr, 0, &a, &k), VecErrNullPointer);
    EXPECT_EQ(VecMinIndex32fTable[v](data, 4, nullptr, &k), VecErrNullPointer);
    for (int32_t len : {0, -5}) {
      EXPECT_EQ(VecMax32fTable[v](data, len, &a), VecErrLength);
      EXPECT_EQ(VecMin32fTable[v](data, len, &a), VecErrLength);
      EXPECT_EQ(VecMinMax32fTable[v](data, len, &a, &b), VecErrLength);
      EXPECT_EQ(VecMaxIndex32fTable[v](data, len, &a, &k), VecErrLength);
      // A null index is not an address error: with a bad length the call still reports the length,
      // and with a good one it succeeds, as checked below.
      EXPECT_EQ(VecMinIndex32fTable[v](data, len, &a, nullptr), VecErrLength);
    }
    // These checks must come before the successful calls, which overwrite a and b.
    EXPECT_EQ(a, -7.0f);
    EXPECT_EQ(b, -7.0f);
    EXPECT_EQ(k, -7);
    // A null index hands over to the plain extreme and writes nothing else.
    EXPECT_EQ(VecMaxIndex32fTable[v](data, 4, &a, nullptr), VecOk);
    EXPECT_EQ(VecMinIndex32fTable[v](data, 4, &b, nullptr), VecOk);
    EXPECT_EQ(a, 4.0f);
    EXPECT_EQ(b, 1.0f);
  }
}

// Every SIMD kernel and index search against its lane model, NaN and infinities
// included, at every source offset within 16 bytes.
TEST(VecStats, SimdKernelsMatchTheirLaneModels) {
  std::vector<int32_t> lens;
  for (int32_t n = 1; n <= 40; ++n) lens.push_back(n);
  // These lengths surround 2048, the block size of the long index path, so they cover one block
  // less a few elements, exactly one block, and one block with a tail of up to 12.
  for (int32_t n = 2040; n <= 2060; ++n) lens.push_back(n);
  for (auto [v, maxK] : KernelsUnderTest(kMaxKernel)) {
    SCOPED_TRACE(VecVariantTag(v));
    for (int32_t len : lens) {
      for (size_t off = 0; off < 16; ++off) {
        GuardedBuffer buf(size_t(len) * 4, off);
        float* p = Floats(buf);
        // Since off is below 16, len * 16 + off gives each length and offset pair its own seed.
        Fill(p, len, uint32_t(len * 16 + off), true);
        float mx = 0, mn = 0, lo = 0, hi = 0, iv = 0;
        int32_t ix = -1;
        maxK(p, len, &mx);
        kMinKernel[v](p, len, &mn);
        ASSERT_EQ(VecMinMax32fTable[v](p, len, &lo, &hi), VecOk);
        const auto [mlo, mhi] = statmodel::MinMax(p, len);
        // NaN compares unequal to itself and +0 equals -0, so only a comparison of bits can check
        // these results.
        ASSERT_EQ(FBits(mx), FBits(statmodel::Extreme(true, p, len))) << len << " @" << off;
        ASSERT_EQ(FBits(mn), FBits(statmodel::Extreme(false, p, len))) << len << " @" << off;
        ASSERT_EQ(FBits(lo), FBits(mlo)) << len << " @" << off;
        ASSERT_EQ(FBits(hi), FBits(mhi)) << len << " @" << off;
        for (bool max : {true, false}) {
          const auto fn = max ? VecMaxIndex32fTable[v] : VecMinIndex32fTable[v];
          ASSERT_EQ(fn(p, len, &iv, &ix), VecOk);
          // The index model takes v, because with NaN or zeros of both signs the variants may
          // settle on different elements. The plain extremes above share one model for all SIMD
          // variants.
          const auto [mv, mi] = statmodel::Index(max, v, p, len);
          ASSERT_EQ(FBits(iv), FBits(mv)) << len << " @" << off << " max " << max;
          ASSERT_EQ(ix, mi) << len << " @" << off << " max " << max;
        }
        ASSERT_TRUE(buf.Intact());
      }
    }
  }
}

// Without NaN and signed zeros every variant finds the value and its first index,
// on both sides of the short/long boundary and element by element when the
// source is not 4-byte aligned.
TEST(VecStats, IndexSearchesFindTheFirstExtremeAtEveryOffset) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int32_t len : {33, 34, 35, 100}) {
      for (size_t off = 0; off < 16; ++off) {
        GuardedBuffer buf(size_t(len) * 4, off);
        float* p = Floats(buf);
        // The background stays within 1 to 29, so the planted 100 and -5 are the unique extreme
        // values.
        for (int32_t i = 0; i < len; ++i) Put(p, i, float((i * 37) % 29) + 1.0f);
        // For len 33 the maximum sits at 11 and again at 31, and the minimum at 16 and again at
        // 32, so the expected indices are 11 and 16. A search that kept the last equal element
        // would return the later ones.
        Put(p, len / 3, 100.0f), Put(p, len - 2, 100.0f);  // a second copy later
        Put(p, len / 2, -5.0f), Put(p, len - 1, -5.0f);
        for (bool max : {true, false}) {
          float val = 0, gen = 0;
          int32_t idx = -1;
          ASSERT_EQ((max ? VecMaxIndex32fTable : VecMinIndex32fTable)[v](p, len, &val, &idx), VecOk);
          (max ? VecMax32fTable : VecMin32fTable)[0](p, len, &gen);
          // Variant 0 of the plain extreme serves as the reference value for the index search of
          // each variant.
          EXPECT_EQ(val, gen);
          EXPECT_EQ(idx, max ? len / 3 : len / 2) << len << " @" << off;
        }
      }
    }
  }
}

// Long path: blocks of 2048 from an aligned source, the extreme in every kind of
// place and again later; the first copy wins.
TEST(VecStats, LongPathTakesTheFirstBlockAndTheFirstElementInIt) {
  // One block, one block and 8 elements, two blocks, and two blocks and 8 elements.
  for (int32_t len : {2048, 2056, 4096, 4104}) {
    GuardedBuffer buf(size_t(len) * 4, 0);
    float* p = Floats(buf);
    // The places cover the start of the first block, the edges of its last 8 elements, and the
    // edges of the last 8 elements of the source.
    std::vector<int32_t> places = {0, 1, 3, 5, 7, 8, 2040, 2047, len - 9, len - 8, len - 1};
    // With a tail after two blocks, the start and end of the second block and the first element of
    // the tail are tried as well.
    if (len > 4096) places.insert(places.end(), {2048, 2055, 4095, 4096});
    for (int32_t place : places) {
      if (place >= len) continue;
      // The background runs from -48 to 48 and repeats every 97 elements, so its minimum occurs
      // many times and starts at index 0.
      for (int32_t i = 0; i < len; ++i) Put(p, i, float(i % 97) - 48.0f);
      Put(p, place, 1e6f);
      // The first copy falls in a later block or the tail, the second three elements further on,
      // often in the same block. Neither may displace the one at place.
      if (place + 2049 < len) Put(p, place + 2049, 1e6f);
      if (place + 3 < len) Put(p, place + 3, 1e6f);
      // Normally this plants the minimum among the last five elements: for len 2056 and place 2047
      // it goes to 2055 - 2 = 2053. The other places lie at least 8 from the end and are not
      // overwritten. When place is the last element, 1e6 is written again instead and the minimum
      // stays the -48 at index 0.
      Put(p, len - 1 - (place == len - 1 ? 0 : place % 5), place == len - 1 ? 1e6f : -1e6f);
      EK_VEC_FOR_EACH_VARIANT(v) {
        float val = 0;
        int32_t idx = -1;
        ASSERT_EQ(VecMaxIndex32fTable[v](p, len, &val, &idx), VecOk);
        EXPECT_EQ(val, 1e6f);
        EXPECT_EQ(idx, place) << len;
        const auto [mv, mi] = FirstExtreme(false, p, len);
        ASSERT_EQ(VecMinIndex32fTable[v](p, len, &val, &idx), VecOk);
        EXPECT_EQ(val, mv);
        EXPECT_EQ(idx, mi) << len << " place " << place;
      }
    }
  }
}

TEST(VecStats, NanFirstElementStaysWithIndexZero) {
  // The payload bits make this NaN recognisable, so a result with a freshly made default NaN would
  // fail the bit comparison.
  const float nan = BitsF(0x7FC00123u);
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int32_t len : {1, 2, 9, 33, 34, 2048, 2061}) {
      for (size_t off : {0u, 2u, 4u, 8u, 12u}) {
        GuardedBuffer buf(size_t(len) * 4, off);
        float* p = Floats(buf);
        // The rest is filled without specials. Ordered comparisons with NaN are false, so no later
        // element may replace the first.
        Fill(p, len, uint32_t(len), false);
        Put(p, 0, nan);
        for (bool max : {true, false}) {
          float val = 0;
          int32_t idx = -1;
          ASSERT_EQ((max ? VecMaxIndex32fTable : VecMinIndex32fTable)[v](p, len, &val, &idx), VecOk);
          EXPECT_EQ(FBits(val), FBits(nan)) << len << " @" << off;
          EXPECT_EQ(idx, 0);
        }
      }
    }
  }
}

// A largest value 0 with zeros of both signs: the generic search returns the
// first zero; every search returns an index that holds a zero of the returned bits.
TEST(VecStats, SignedZeroMaximumPointsToAZeroOfItsOwnBits) {
  for (int32_t len : {12, 33, 40, 2100}) {
    GuardedBuffer buf(size_t(len) * 4, 0);
    float* p = Floats(buf);
    for (int32_t i = 0; i < len; ++i) Put(p, i, -1.0f - float(i % 7));
    // Zeros stand at 3, 8, 13 and so on with alternating signs: 3 / 5 = 0 gives -0 at index 3, and
    // 8 / 5 = 1 gives +0 at index 8.
    for (int32_t i = 3; i < len; i += 5) Put(p, i, (i / 5) % 2 ? 0.0f : -0.0f);
    EK_VEC_FOR_EACH_VARIANT(v) {
      float val = 1;
      int32_t idx = -1;
      ASSERT_EQ(VecMaxIndex32fTable[v](p, len, &val, &idx), VecOk);
      // This accepts a zero of either sign; the bit comparison below ties the sign to the element
      // at the returned index.
      EXPECT_EQ(val, 0.0f);
      // Stops the test before a leftover -1 would be used to read in front of the buffer.
      ASSERT_GE(idx, 0);
      EXPECT_EQ(FBits(At(p, idx)), FBits(val)) << len;
      // The generic comparison sees both zeros as equal, so it keeps index 3, whose -0 has just
      // the sign bit set. The SIMD variants are left free to choose a zero of either sign.
      if (v == 0) {
        EXPECT_EQ(idx, 3);
        EXPECT_EQ(FBits(val), 0x80000000u);
      }
    }
  }
}

// ---- kernel-only operations --------------------------------------------------

using Max16sFn = void (*)(const int16_t*, int32_t, int16_t*);
const Max16sFn kMax16s[6] = EK_SIMD5(VecMax16s);
const Max16sFn kMin16s[6] = EK_SIMD5(VecMin16s);

TEST(VecStatsKernels, Max16sAndMin16sAtOddAndEvenAddresses) {
  for (auto [v, maxK] : KernelsUnderTest(kMax16s)) {
    SCOPED_TRACE(VecVariantTag(v));
    for (int32_t len = 1; len <= 40; ++len) {
      // Odd offsets put the 16-bit elements across their natural alignment, which is why the
      // reference loop copies each one out with memcpy.
      for (size_t off = 0; off < 16; ++off) {
        GuardedBuffer buf(size_t(len) * 2, off);
        auto* p = reinterpret_cast<int16_t*>(buf.data());
        buf.FillRandom(uint32_t(len * 31 + off));
        // Each accumulator starts at the far end of the range, so the first element always
        // replaces or equals it.
        int16_t want = INT16_MIN, wantMin = INT16_MAX;
        for (int32_t i = 0; i < len; ++i) {
          int16_t x;
          std::memcpy(&x, p + i, 2);
          want = std::max(want, x), wantMin = std::min(wantMin, x);
        }
        int16_t got = 0, gotMin = 0;
        maxK(p, len, &got);
        kMin16s[v](p, len, &gotMin);
        ASSERT_EQ(got, want) << len << " @" << off;
        ASSERT_EQ(gotMin, wantMin) << len << " @" << off;
        ASSERT_TRUE(buf.Intact());
      }
    }
  }
}

// Plants hi and lo in a narrow band of background values, takes the expected results from a scalar
// scan and compares each kernel with them. Passing the bounds of T exposes a comparison made with
// the wrong signedness.
template <class T, class Fn>
void CheckIntMinMax(const Fn (&table)[6], T lo, T hi) {
  for (auto [v, fn] : KernelsUnderTest(table)) {
    SCOPED_TRACE(VecVariantTag(v));
    for (int32_t len : {1, 2, 7, 15, 16, 17, 33, 64, 71}) {
      for (size_t off : {0u, 1u, 4u, 8u}) {
        GuardedBuffer buf(size_t(len) * sizeof(T), off);
        T* p = reinterpret_cast<T*>(buf.data());
        for (int32_t i = 0; i < len; ++i) {
          // The background is lo / 2 plus 0 to 4, which lies strictly below hi and never below lo
          // for the types used here.
          const T x = T(lo / 2 + T(i % 5));
          std::memcpy(p + i, &x, sizeof x);
        }
        // For len 16 hi goes to 10 and lo to 11. For len 2 hi goes to 1 and lo wraps round to 0.
        const int32_t at = (len * 7) / 11;
        std::memcpy(p + at, &hi, sizeof hi);
        // A single element has to hold hi, so lo is left out and the scan then yields hi for both
        // results.
        if (len > 1) std::memcpy(p + (at + 1) % len, &lo, sizeof lo);
        T wantLo, wantHi;
        std::memcpy(&wantLo, p, sizeof wantLo);
        wantHi = wantLo;
        for (int32_t i = 1; i < len; ++i) {
          T x;
          std::memcpy(&x, p + i, sizeof x);
          wantLo = std::min(wantLo, x), wantHi = std::max(wantHi, x);
        }
        // Checks the setup itself: hi must have survived the writing of lo.
        EXPECT_EQ(wantHi, hi);
        T gotLo{}, gotHi{};
        fn(p, len, &gotLo, &gotHi);
        EXPECT_EQ(gotLo, wantLo) << len << " @" << off;
        EXPECT_EQ(gotHi, wantHi) << len << " @" << off;
      }
    }
  }
}

using MinMax8uFn = void (*)(const uint8_t*, int32_t, uint8_t*, uint8_t*);
using MinMax16uFn = void (*)(const uint16_t*, int32_t, uint16_t*, uint16_t*);
using MinMax16sFn = void (*)(const int16_t*, int32_t, int16_t*, int16_t*);
using MinMax32sFn = void (*)(const int32_t*, int32_t, int32_t*, int32_t*);
const MinMax8uFn kMinMax8u[6] = EK_SIMD5(VecMinMax8u);
const MinMax16uFn kMinMax16u[6] = EK_SIMD5(VecMinMax16u);
const MinMax16sFn kMinMax16s[6] = EK_SIMD5(VecMinMax16s);
const MinMax32sFn kMinMax32s[6] = EK_SIMD5(VecMinMax32s);

TEST(VecStatsKernels, IntegerMinMaxReachTheTypeBounds) {
  // The type is named explicitly because the literals would otherwise deduce int. Read as a signed
  // byte, 255 would be -1 and lose to the background, so a signed comparison fails here.
  CheckIntMinMax<uint8_t>(kMinMax8u, 0, 255);
  CheckIntMinMax<uint16_t>(kMinMax16u, 0, 65535);
  CheckIntMinMax<int16_t>(kMinMax16s, -32768, 32767);
  CheckIntMinMax<int32_t>(kMinMax32s, INT32_MIN, INT32_MAX);
}

using Ext64fFn = void (*)(const double*, int32_t, double*);
using MinMax64fFn = void (*)(const double*, int32_t, double*, double*);
using Index64fFn = void (*)(const double*, int32_t, double*, int32_t*);
const Ext64fFn kMax64f[6] = EK_SIMD5(VecMax64f);
const Ext64fFn kMin64f[6] = EK_SIMD5(VecMin64f);
const MinMax64fFn kMinMax64f[6] = EK_SIMD5(VecMinMax64f);
const Index64fFn kMaxIndex64f[6] = EK_SIMD5(VecMaxIndex64f);
const Index64fFn kMinIndex64f[6] = EK_SIMD5(VecMinIndex64f);

TEST(VecStatsKernels, DoubleExtremesAndTheirFirstBitIdenticalIndex) {
  for (auto [v, maxK] : KernelsUnderTest(kMax64f)) {
    SCOPED_TRACE(VecVariantTag(v));
    for (int32_t len = 1; len <= 24; ++len) {
      for (size_t off : {0u, 8u, 4u}) {
        GuardedBuffer buf(size_t(len) * 8, off);
        auto* p = reinterpret_cast<double*>(buf.data());
        for (int32_t i = 0; i < len; ++i) {
          // The background cycles through -3 to 3 and starts with -3 at index 0.
          const double x = double((i * 13) % 7) - 3.0;
          std::memcpy(p + i, &x, 8);
        }
        // For len 8 the maximum goes to 5 and the minimum to 6. For some lengths the two places
        // coincide, as at len 5 where both are 3; the maximum is then kept and lo is not written.
        const int32_t hiAt = (len * 5) / 7, loAt = len - 1 - (len * 2) / 9;
        const double hi = 1e300, lo = -1e300;
        std::memcpy(p + hiAt, &hi, 8);
        if (loAt != hiAt) std::memcpy(p + loAt, &lo, 8);
        // Without lo, the minimum is the background's -3 at index 0, or hi itself when there is
        // only one element.
        const double wantLo = loAt != hiAt ? lo : (len == 1 ? hi : -3.0);
        double a = 0, b = 0;
        maxK(p, len, &a);
        kMin64f[v](p, len, &b);
        EXPECT_EQ(a, hi);
        EXPECT_EQ(b, wantLo) << len;
        // The minimum is stored through the first result pointer and the maximum through the
        // second, hence b before a.
        kMinMax64f[v](p, len, &b, &a);
        EXPECT_EQ(a, hi);
        EXPECT_EQ(b, wantLo);
        if (off % 8) continue;  // the index kernels need 8-byte alignment
        int32_t idx = -1;
        kMaxIndex64f[v](p, len, &a, &idx);
        EXPECT_EQ(a, hi);
        EXPECT_EQ(idx, hiAt) << len << " @" << off;
        kMinIndex64f[v](p, len, &b, &idx);
        // Finds the first element with exactly these bits. The loop has no bound because wantLo is
        // known to be in the buffer: index 6 for len 8, index 0 for len 5.
        int32_t firstLo = 0;
        while (std::memcmp(p + firstLo, &wantLo, 8) != 0) ++firstLo;
        EXPECT_EQ(idx, firstLo) << len << " @" << off;
      }
    }
  }
}

using Block16sFn = int32_t (*)(const int16_t*, int32_t);
using Find16Fn = int32_t (*)(const int16_t*, int32_t);
const Block16sFn kBlockMax16s[6] = EK_SIMD5(VecBlockMax16s);
const Block16sFn kBlockMin16s[6] = EK_SIMD5(VecBlockMin16s);
const Find16Fn kFindEqual16[6] = EK_SIMD5(VecFindEqual16);

TEST(VecStatsKernels, SixteenBitBlocksAndEqualitySearch) {
  alignas(16) int16_t data[64];
  // The background stays within -11 to 11, so the three values planted next are the extremes, with
  // 32767 present twice.
  for (int i = 0; i < 64; ++i) data[i] = int16_t(i * 7 % 23 - 11);
  data[45] = -32768, data[37] = 32767, data[50] = 32767;
  for (auto [v, blockMax] : KernelsUnderTest(kBlockMax16s)) {
    SCOPED_TRACE(VecVariantTag(v));
    EXPECT_EQ(blockMax(data, 64), 32767);
    EXPECT_EQ(kBlockMin16s[v](data, 64), -32768);  // sign-extended
    // All planted values lie beyond index 31, so half the length must give the background maximum
    // of 11, found at index 13 (91 % 23 = 22). Reading past the length would return 32767.
    EXPECT_EQ(blockMax(data, 32), 11);
    EXPECT_EQ(kFindEqual16[v](data, 32767), 37);
    // The value is passed here as 32768, zero-extended, while data[0] below is passed as a
    // negative int. Both must be found, so only the low 16 bits may take part in the search.
    EXPECT_EQ(kFindEqual16[v](data, -32768 & 0xFFFF), 45);
    EXPECT_EQ(kFindEqual16[v](data, data[0]), 0);
  }
}

}  // namespace
