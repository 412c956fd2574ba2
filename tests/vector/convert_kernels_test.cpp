// Conversions between integer, half-, single- and double-precision arrays: every
// kernel element by element against its scalar model at every alignment, the
// values the conversions pin, and the MXCSR rules of the float-to-integer kernels.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/vector/convert_test_util.h"
#include "vector/ek_vec_status.h"

namespace {

using namespace cvtmodel;

// Copies the bytes out, because the alignment sweep places elements at odd addresses where
// dereferencing a typed pointer would be undefined.
template <class T>
T Get(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// Counterpart of Get: stores v at an address of any alignment.
template <class T>
void Put(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// One kernel: run(tag, src, dst, len), model(src element, dst element) and a
// source generator that mixes range ends, specials and ordinary values.
struct Case {
  // Shown in failure traces; its length also goes into the generator seed, so renaming a case
  // changes its test data.
  std::string name;
  // Element sizes in bytes. The sweep steps through both buffers with them, so they must match the
  // pointer casts inside run and the widths that gen and model use.
  size_t srcSize, dstSize;
  std::function<void(int, const void*, void*, int32_t)> run;
  std::function<void(const void*, void*)> model;
  // Writes one source element that depends on nothing but the seed, so a failure repeats with the
  // same data.
  std::function<void(void*, uint32_t)> gen;
  bool entry = false;  // run is the checking entry, generic variant included
};

// Expects an int named v in scope at the point of use. Any value outside 1 to 4 lands in the Avx
// call, 0 included, so callers take v from SimdVariants. The expansion ends in a closed block,
// which is why uses carry no semicolon.
#define EK_TAG_CALL(fn, ...)                \
  switch (v) {                              \
    case 1: fn##_Sse2(__VA_ARGS__); break;  \
    case 2: fn##_Sse3(__VA_ARGS__); break;  \
    case 3: fn##_Ssse3(__VA_ARGS__); break; \
    case 4: fn##_Sse41(__VA_ARGS__); break; \
    default: fn##_Avx(__VA_ARGS__); break;  \
  }

// One seed in three picks a range end or a small value; the others take bits of a wrapping 32-bit
// product. For unsigned T, T(-1) equals the maximum and the minimum equals 0. With uint16_t it
// also supplies bit patterns for half-precision sources, where 0xFFFF is a NaN.
template <class T>
void GenInt(void* p, uint32_t r) {
  const T pick[] = {std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), T(0), T(1), T(-1)};
  Put<T>(p, r % 3 == 0 ? pick[(r / 3) % 5] : T(r * 2654435761u >> 7));
}
void GenFloat(void* p, uint32_t r) {
  // Mostly values close to where a destination type saturates. For example 127.4 rounds to 127,
  // which fits int8_t, while 127.5 rounds to 128 and must be clamped; 65519.996 still rounds to
  // the largest half, 65504, while 65520 becomes infinity.
  static const float pick[] = {0.5f,     1.5f,     2.5f,          -2.5f,         2.7f,           -2.7f,
                               127.4f,   127.5f,   255.5f,        -128.6f,       32767.6f,       -32768.6f,
                               65535.4f, 65535.6f, 2147483520.0f, 2147483648.0f, -2147483648.0f, -3e9f,
                               1e10f,    -0.0f,    65504.0f,      65520.0f,      65519.996f,     3.4e38f};
  ValueGen g(r);
  // Three sources by r % 3: the table, the value generator, and raw bit patterns that can come out
  // as NaNs or denormals. The sweep's seeds grow by 977 per element, and 977 % 3 is 2, so
  // neighbouring elements go through the three in turn.
  if (r % 3 == 0)
    Put<float>(p, pick[(r / 3) % (sizeof pick / sizeof pick[0])]);
  else if (r % 3 == 1)
    Put<float>(p, g.Float(true));
  else
    Put<uint32_t>(p, r * 2654435761u);
}
void GenDouble(void* p, uint32_t r) {
  static const double pick[] = {2147483647.4, 2147483648.0, -2147483648.5, -2147483649.0, 0.5, -2.5, 1e300};
  ValueGen g(r);
  // The sweep's seed step of 977 is odd, so table values and scaled random values alternate along
  // the array. The factor 1e9 brings the random ones towards the int32_t range.
  if (r % 2)
    Put<double>(p, pick[(r / 2) % 7]);
  else
    Put<double>(p, g.Double(true) * 1e9);
}

std::vector<Case> Cases() {
  std::vector<Case> c;
  // Adds a case whose model is a plain C++ cast to float. The value callback reads the source
  // element with its own type, so signedness is settled there.
  const auto toFloat = [&](std::string name, size_t size, auto fn, auto gen, auto value) {
    c.push_back({name, size, 4, fn, [value](const void* s, void* d) { Put<float>(d, float(value(s))); }, gen});
  };
  toFloat(
      "8sTo32f", 1,
      [](int v, const void* s, void* d, int32_t n) { EK_TAG_CALL(VecConvert8sTo32f, (const int8_t*)s, (float*)d, n) },
      GenInt<int8_t>, [](const void* s) { return Get<int8_t>(s); });
  toFloat(
      "8uTo32f", 1,
      [](int v, const void* s, void* d, int32_t n) { EK_TAG_CALL(VecConvert8uTo32f, (const uint8_t*)s, (float*)d, n) },
      GenInt<uint8_t>, [](const void* s) { return Get<uint8_t>(s); });
  // Called through the table, which is also indexed with variant 0, so this case can run the
  // generic code that EK_TAG_CALL cannot reach.
  toFloat(
      "16sTo32f", 2,
      [](int v, const void* s, void* d, int32_t n) { VecConvert16sTo32fTable[v]((const int16_t*)s, (float*)d, n); },
      GenInt<int16_t>, [](const void* s) { return Get<int16_t>(s); });
  // Refers to the case just pushed, so it has to stay directly after its toFloat call.
  c.back().entry = true;
  toFloat(
      "16uTo32f", 2,
      [](int v, const void* s, void* d, int32_t n) {
        EK_TAG_CALL(VecConvert16uTo32f, (const uint16_t*)s, (float*)d, n)
      },
      GenInt<uint16_t>, [](const void* s) { return Get<uint16_t>(s); });
  toFloat(
      "32sTo32f", 4,
      [](int v, const void* s, void* d, int32_t n) { VecConvert32sTo32fTable[v]((const int32_t*)s, (float*)d, n); },
      GenInt<int32_t>, [](const void* s) { return Get<int32_t>(s); });
  c.back().entry = true;
  // Exact for any input: a double has 53 significant bits and an int32_t needs at most 32, so no
  // rounding mode is involved.
  c.push_back({"32sTo64f", 4, 8,
               [](int v, const void* s, void* d, int32_t n) {
                 EK_TAG_CALL(VecConvert32sTo64f, (const int32_t*)s, (double*)d, n)
               },
               [](const void* s, void* d) { Put<double>(d, double(Get<int32_t>(s))); }, GenInt<int32_t>});
  c.push_back({"16fTo32f", 2, 4,
               [](int v, const void* s, void* d, int32_t n) {
                 EK_TAG_CALL(VecConvert16fTo32f, (const uint16_t*)s, (float*)d, n)
               },
               [](const void* s, void* d) { Put<float>(d, HalfToFloat(Get<uint16_t>(s))); }, GenInt<uint16_t>});
  // 0 truncates and 1 rounds to nearest with ties to even. The lambdas below capture rm and sf by
  // value because they are called long after these loops have ended.
  for (int rm : {0, 1}) {
    const std::string m = rm ? "/round" : "/trunc";
    c.push_back({"16sTo16f" + m, 2, 2,
                 [rm](int v, const void* s, void* d, int32_t n) {
                   EK_TAG_CALL(VecConvert16sTo16f, (const int16_t*)s, (uint16_t*)d, n, rm)
                 },
                 [rm](const void* s, void* d) { Put<uint16_t>(d, Int16ToHalf(Get<int16_t>(s), rm)); },
                 GenInt<int16_t>});
    c.push_back({"32fTo16f" + m, 4, 2,
                 [rm](int v, const void* s, void* d, int32_t n) {
                   EK_TAG_CALL(VecConvert32fTo16f, (const float*)s, (uint16_t*)d, n, rm)
                 },
                 [rm](const void* s, void* d) { Put<uint16_t>(d, FloatToHalf(Get<float>(s), rm)); }, GenFloat});
    // The result is the value times 2^-sf, so positive factors shrink and negative ones enlarge.
    // At 17 even the largest half falls below one half, 65504 / 131072 = 0.4998, and gives 0; at
    // -20 a plain 1.0 already exceeds int16_t and saturates.
    for (int sf : {0, 3, -4, 17, -20}) {
      const std::string ms = m + "/n" + std::to_string(sf);
      c.push_back({"16fTo16s" + ms, 2, 2,
                   [rm, sf](int v, const void* s, void* d, int32_t n) {
                     EK_TAG_CALL(VecConvert16fTo16s, (const uint16_t*)s, (int16_t*)d, n, rm, sf)
                   },
                   [rm, sf](const void* s, void* d) { Put<int16_t>(d, HalfToInt16(Get<uint16_t>(s), rm, sf)); },
                   GenInt<uint16_t>});
    }
    for (int sf : {0, 2, -3}) {
      const std::string ms = m + "/n" + std::to_string(sf);
      // Shared builder for the single-precision to integer cases. The limits are int64_t so that
      // one model covers signed and unsigned destinations up to 32 bits.
      const auto toInt = [&](std::string name, size_t size, auto fn, int64_t lo, int64_t hi) {
        c.push_back({name + ms, 4, size,
                     [fn, rm, sf](int v, const void* s, void* d, int32_t n) { fn(v, s, d, n, rm, sf); },
                     [rm, sf, lo, hi, size](const void* s, void* d) {
                       // The model has already clamped r to lo..hi, so cutting it to size bytes
                       // loses nothing: -128 leaves the byte 0x80, and 255 leaves 0xFF.
                       const int64_t r = FloatToInt(Get<float>(s), rm, sf, lo, hi);
                       std::memcpy(d, &r, size);  // little-endian: the low bytes
                     },
                     GenFloat});
      };
      toInt(
          "32fTo8s", 1,
          [](int v, const void* s, void* d, int32_t n, int rm, int sf) {
            EK_TAG_CALL(VecConvert32fTo8s, (const float*)s, (int8_t*)d, n, rm, sf)
          },
          -128, 127);
      toInt(
          "32fTo8u", 1,
          [](int v, const void* s, void* d, int32_t n, int rm, int sf) {
            EK_TAG_CALL(VecConvert32fTo8u, (const float*)s, (uint8_t*)d, n, rm, sf)
          },
          0, 255);
      toInt(
          "32fTo16s", 2,
          [](int v, const void* s, void* d, int32_t n, int rm, int sf) {
            EK_TAG_CALL(VecConvert32fTo16s, (const float*)s, (int16_t*)d, n, rm, sf)
          },
          -32768, 32767);
      toInt(
          "32fTo16u", 2,
          [](int v, const void* s, void* d, int32_t n, int rm, int sf) {
            EK_TAG_CALL(VecConvert32fTo16u, (const float*)s, (uint16_t*)d, n, rm, sf)
          },
          0, 65535);
      toInt(
          "32fTo32s", 4,
          [](int v, const void* s, void* d, int32_t n, int rm, int sf) {
            EK_TAG_CALL(VecConvert32fTo32s, (const float*)s, (int32_t*)d, n, rm, sf)
          },
          INT32_MIN, INT32_MAX);
      // Pushed directly and not through toInt, because its source elements are 8 bytes wide and
      // its model takes no limits.
      c.push_back({"64fTo32s" + ms, 8, 4,
                   [rm, sf](int v, const void* s, void* d, int32_t n) {
                     EK_TAG_CALL(VecConvert64fTo32s, (const double*)s, (int32_t*)d, n, rm, sf)
                   },
                   [rm, sf](const void* s, void* d) { Put<int32_t>(d, int32_t(DoubleToInt(Get<double>(s), rm, sf))); },
                   GenDouble});
    }
  }
  return c;
}

// Leaves out variant 0, which EK_TAG_CALL would send to the Avx kernel. The result may be empty,
// and callers that need one variant must check for that.
std::vector<int> SimdVariants() {
  std::vector<int> out;
  for (int v : VecTestVariants())
    if (v > 0) out.push_back(v);
  return out;
}

// len 1 to 40 at every source and destination offset within 16 bytes: each element
// as its model says, nothing written around the elements.
TEST(VecConvertKernels, EveryKernelMatchesItsModelAtEveryAlignment) {
  // Long enough for whole 16-byte blocks plus a remainder even with the narrowest elements: 40
  // bytes are two blocks and 8 bytes over.
  constexpr int32_t kMax = 40;
  for (const Case& k : Cases()) {
    SCOPED_TRACE(k.name);
    for (size_t so = 0; so < 16; ++so) {
      GuardedBuffer src(kMax * k.srcSize, so);
      // The seed mixes position, source offset and name length, so the data shifts from one offset
      // to the next and differs between many cases.
      for (int32_t i = 0; i < kMax; ++i) k.gen(src.data() + i * k.srcSize, uint32_t(i * 977 + so * 31 + k.name.size()));
      // Computed once per source offset for the full 40 elements. A shorter run must match a
      // prefix of it, since no element depends on its neighbours or on len.
      std::vector<uint8_t> want(kMax * k.dstSize);
      for (int32_t i = 0; i < kMax; ++i) k.model(src.data() + i * k.srcSize, want.data() + i * k.dstSize);
      for (size_t dof = 0; dof < 16; ++dof) {
        // Room for one element more than the longest run, so that even len 40 leaves bytes inside
        // the buffer for the overrun check below.
        GuardedBuffer dst((kMax + 1) * k.dstSize, dof);
        // Only cases that go through an entry table can take variant 0; the rest call the tagged
        // kernels directly.
        for (int v : k.entry ? VecTestVariants() : SimdVariants()) {
          for (int32_t len = 1; len <= kMax; ++len) {
            // Needed before each run: results left from a previous length would hide elements that
            // this run failed to write.
            dst.Fill(0xC3);
            k.run(v, src.data(), dst.data(), len);
            // Compares bytes and not values, so the sign of zero and the exact NaN pattern count
            // as well.
            ASSERT_EQ(std::memcmp(dst.data(), want.data(), len * k.dstSize), 0)
                << VecVariantTag(v) << " len " << len << " src+" << so << " dst+" << dof;
            for (size_t b = len * k.dstSize; b < dst.size(); ++b)
              ASSERT_EQ(dst.data()[b], 0xC3) << "written past the end";
            ASSERT_TRUE(dst.Intact());
          }
        }
      }
      ASSERT_TRUE(src.Intact());
    }
  }
}

// Calls that break both rules at once fix the order of the checks: a null address with length 0 or
// -5 must report the null pointer, not the length.
TEST(VecConvertEntries, CheckAddressesThenLengthAndWriteNothing) {
  int16_t s16[2] = {1, 2};
  int32_t s32[2] = {1, 2};
  float d[2] = {-7, -7};
  EK_VEC_FOR_EACH_VARIANT(v) {
    EXPECT_EQ(VecConvert16sTo32fTable[v](nullptr, d, 0), VecErrNullPointer);
    EXPECT_EQ(VecConvert16sTo32fTable[v](s16, nullptr, 2), VecErrNullPointer);
    EXPECT_EQ(VecConvert32sTo32fTable[v](s32, nullptr, -5), VecErrNullPointer);
    for (int32_t len : {0, -5}) {
      EXPECT_EQ(VecConvert16sTo32fTable[v](s16, d, len), VecErrLength);
      EXPECT_EQ(VecConvert32sTo32fTable[v](s32, d, len), VecErrLength);
    }
    // None of the rejected calls may touch the destination, so the initial -7 has to survive them.
    EXPECT_EQ(d[0], -7.0f);
    EXPECT_EQ(d[1], -7.0f);
  }
}

// The range ends in the head, in every lane of a block and in the tail, and the
// rounding of large 32-bit integers, in all six variants.
TEST(VecConvertEntries, RangeEndsAndRoundingAboveTwoToThe24) {
  // Above 2^24 floats are 2 apart. 2^24 + 1 lies midway between 16777216 and 16777218 and goes to
  // the even significand, 16777216; 2^24 + 3 goes up to 16777220 for the same reason. INT32_MAX
  // rounds up to 2^31, and INT32_MIN is exact.
  const int32_t big[] = {(1 << 24) + 1, (1 << 24) + 3, INT32_MAX, INT32_MIN};
  const float bigWant[] = {16777216.0f, 16777220.0f, 2147483648.0f, -2147483648.0f};
  alignas(16) int16_t s16[40];
  alignas(16) int32_t s32[40];
  // Aligned to 16 bytes so that off alone decides how many floats precede the next boundary. The
  // furthest write is element 3 + 37 - 1 = 39.
  alignas(16) float d[41];
  for (int i = 0; i < 40; ++i) s16[i] = i % 2 ? -32768 : 32767, s32[i] = big[i % 4];
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int off : {0, 1, 3}) {  // head of 0, 3 and 1 elements
      // Counted in blocks of four floats, heads of 0, 3 and 1 leave 37, 34 and 36 elements, hence
      // tails of 1, 2 and 0. The changing head also moves the source values to other lanes.
      ASSERT_EQ(VecConvert16sTo32fTable[v](s16, d + off, 37), VecOk);
      for (int i = 0; i < 37; ++i) ASSERT_EQ(d[off + i], i % 2 ? -32768.0f : 32767.0f) << i;
      ASSERT_EQ(VecConvert32sTo32fTable[v](s32, d + off, 37), VecOk);
      for (int i = 0; i < 37; ++i) ASSERT_EQ(d[off + i], bigWant[i % 4]) << i;
    }
  }
}

TEST(VecConvertHalf, PinnedValues) {
  // A half has 11 significant bits, so from 2048 on integers are 2 apart and from 4096 on 4 apart.
  // 2051 lies midway between 2050 (0x6801) and 2052 (0x6802): nearest takes the even 0x6802,
  // truncation 0x6801. 32767 rounds up to 32768 (0x7800) but truncates to 32752 (0x77FF).
  const struct {
    int16_t x;
    uint16_t round, trunc;
  } from16s[] = {{0, 0, 0},
                 {1, 0x3C00, 0x3C00},
                 {-1, 0xBC00, 0xBC00},
                 {2048, 0x6800, 0x6800},
                 {2049, 0x6800, 0x6800},
                 {2051, 0x6802, 0x6801},
                 {4099, 0x6C01, 0x6C00},
                 {32767, 0x7800, 0x77FF},
                 {-32768, 0xF800, 0xF800}};
  // n is the scale factor. 0x4500 is 5.0, and 5 / 2 = 2.5 ties to 2; 0x4200 is 3.0, and 3 * 16 =
  // 48. Infinities saturate whatever the factor, and NaN gives 0. The smallest half, 2^-24,
  // becomes exactly 1 with -24 and 0.5 with -23, which ties to 0.
  const struct {
    uint16_t h;
    int n;
    int16_t round, trunc;
  } to16s[] = {{0x3C00, 0, 1, 1},           {0x3E00, 0, 2, 1},
               {0x4100, 0, 2, 2},           {0x7BFF, 0, 32767, 32767},
               {0xFBFF, 0, -32768, -32768}, {0x4500, 1, 2, 2},
               {0x4200, -4, 48, 48},        {0x7BFF, 17, 0, 0},
               {0x7C00, 17, 32767, 32767},  {0xFC00, 17, -32768, -32768},
               {0x7E00, 17, 0, 0},          {0x7E00, 0, 0, 0},
               {0x0000, -20, 0, 0},         {0x8000, 3, 0, 0},
               {0x0001, -24, 1, 1},         {0x0001, -23, 0, 0}};
  // 65520 is midway between 65504 and the next step, 65536, so nearest overflows to infinity
  // (0x7C00) while truncation stays at 0x7BFF. An infinite input remains infinite in both modes.
  // The NaN result differs by mode: 0x7FFF when rounding, 0x7E00 when truncating.
  const struct {
    uint32_t x;
    uint16_t round, trunc;
  } toHalf[] = {
      {FBits(65504.0f), 0x7BFF, 0x7BFF}, {FBits(65519.996f), 0x7BFF, 0x7BFF}, {FBits(65520.0f), 0x7C00, 0x7BFF},
      {FBits(3.4e38f), 0x7C00, 0x7BFF},  {0xFF800000u, 0xFC00, 0xFC00},       {FBits(0x1p-24f), 0x0001, 0x0001},
      {FBits(0x1p-25f), 0x0000, 0x0000}, {FBits(0x1p-14f), 0x0400, 0x0400},   {0x7FC00000u, 0x7FFF, 0x7E00},
      {0xFFC00000u, 0xFFFF, 0xFE00},     {0x80000000u, 0x8000, 0x8000},       {0x33000001u, 0x0000, 0x0000},
      {0x337FFFFFu, 0x0001, 0x0001}};
  for (int v : SimdVariants()) {
    SCOPED_TRACE(VecVariantTag(v));
    for (const auto& t : from16s) {
      // 7 shares the expectations of 1: any nonzero rm has to mean rounding to nearest.
      for (int rm : {1, 7, 0}) {
        uint16_t h = 0;
        EK_TAG_CALL(VecConvert16sTo16f, &t.x, &h, 1, rm)
        EXPECT_EQ(h, rm ? t.round : t.trunc) << t.x << " rm " << rm;
      }
    }
    for (const auto& t : to16s) {
      for (int rm : {1, 0}) {
        // 99 is not among the expected results, so a kernel that writes nothing fails.
        int16_t r = 99;
        EK_TAG_CALL(VecConvert16fTo16s, &t.h, &r, 1, rm, t.n)
        EXPECT_EQ(r, rm ? t.round : t.trunc) << std::hex << t.h << std::dec << " n " << t.n << " rm " << rm;
      }
    }
    for (const auto& t : toHalf) {
      for (int rm : {1, 0}) {
        const float x = BitsF(t.x);
        uint16_t h = 0;
        EK_TAG_CALL(VecConvert32fTo16f, &x, &h, 1, rm)
        EXPECT_EQ(h, rm ? t.round : t.trunc) << std::hex << t.x << " rm " << rm;
      }
    }
  }
}

// All 65536 halves to single precision; a sweep of 2^24 single-precision patterns
// to half precision in both modes.
TEST(VecConvertHalf, ExhaustiveHalfToFloatAndSweptFloatToHalf) {
  std::vector<uint16_t> halves(65536);
  std::vector<float> floats(65536);
  for (uint32_t i = 0; i < 65536; ++i) halves[i] = uint16_t(i);
  std::vector<uint32_t> pats(1 << 16);
  std::vector<uint16_t> out(1 << 16);
  for (int v : SimdVariants()) {
    SCOPED_TRACE(VecVariantTag(v));
    // Compared as bit patterns, because a NaN is unequal to itself as a float and -0.0 would pass
    // for 0.0.
    EK_TAG_CALL(VecConvert16fTo32f, halves.data(), floats.data(), 65536)
    for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(FBits(floats[i]), FBits(HalfToFloat(uint16_t(i)))) << std::hex << i;
  }
  // The long sweep runs on one variant, the last in the list. With no SIMD variant it must return
  // here, since v = 0 would select the Avx kernel.
  const int v = SimdVariants().empty() ? 0 : SimdVariants().back();
  if (v == 0) return;
  for (int rm : {1, 0}) {
    for (uint32_t chunk = 0; chunk < 256; ++chunk) {
      // chunk and j together run through all values of the upper 24 bits: sign, exponent and the
      // top 15 fraction bits. The low byte comes from j * 37; as 37 is odd, any 256 consecutive j
      // give all 256 low bytes.
      for (uint32_t j = 0; j < pats.size(); ++j) pats[j] = ((chunk << 16 | j) << 8) | (j * 37 & 0xFF);
      EK_TAG_CALL(VecConvert32fTo16f, reinterpret_cast<const float*>(pats.data()), out.data(), int32_t(pats.size()), rm)
      for (uint32_t j = 0; j < pats.size(); ++j)
        ASSERT_EQ(out[j], FloatToHalf(BitsF(pats[j]), rm)) << std::hex << pats[j] << " rm " << rm;
    }
  }
}

// ---- float to integer and MXCSR ------------------------------------------------

TEST(VecConvertToInt, PinnedRoundingScalingAndSaturation) {
  for (int v : SimdVariants()) {
    SCOPED_TRACE(VecVariantTag(v));
    const float in[] = {0.5f, 1.5f, 2.5f, -2.5f, 2.7f, -2.7f};
    const int32_t nearest[] = {0, 2, 2, -2, 3, -3}, trunc[] = {0, 1, 2, -2, 2, -2};
    int32_t out[7];
    // rm 5 stands for any nonzero mode and must round to nearest, with ties to even: 0.5 gives 0,
    // while 1.5 and 2.5 both give 2.
    EK_TAG_CALL(VecConvert32fTo32s, in, out, 6, 5, 0)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], nearest[i]) << i;
    EK_TAG_CALL(VecConvert32fTo32s, in, out, 6, 0, 0)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], trunc[i]) << i;
    const float five = 5.0f, three = 3.0f, big = 1e30f;
    for (int rm : {0, 1}) {
      // 5 / 2 = 2.5 gives 2 either way, by the tie rule or by truncation.
      EK_TAG_CALL(VecConvert32fTo32s, &five, out, 1, rm, 1)
      EXPECT_EQ(out[0], 2);
    }
    EK_TAG_CALL(VecConvert32fTo32s, &three, out, 1, 1, -4)
    EXPECT_EQ(out[0], 48);
    // 2^-150 lies below the smallest positive float, 2^-149, so the factor itself has no
    // single-precision form; the result must still be 0.
    EK_TAG_CALL(VecConvert32fTo32s, &big, out, 1, 1, 150)
    EXPECT_EQ(out[0], 0);
    // 2147483520 is the largest float below 2^31 and must convert exactly, while 2^31 itself
    // saturates. The same inputs then go to uint16_t, where negative infinity and NaN give 0 and
    // the large values give 65535.
    const float sat[] = {INFINITY, -INFINITY, NAN, -NAN, 2147483520.0f, 2147483648.0f, 65535.4f};
    EK_TAG_CALL(VecConvert32fTo32s, sat, out, 7, 1, 0)
    const int32_t want32[] = {INT32_MAX, INT32_MIN, 0, 0, 2147483520, INT32_MAX, 65535};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], want32[i]) << i;
    uint16_t u16[7];
    EK_TAG_CALL(VecConvert32fTo16u, sat, u16, 7, 1, 0)
    const uint16_t want16u[] = {65535, 0, 0, 0, 65535, 65535, 65535};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(u16[i], want16u[i]) << i;
    // Doubles can hold fractions next to the limits: 2147483647.4 rounds to INT32_MAX without
    // clamping, -2147483648.5 ties to the even INT32_MIN, and -2147483649 has to be clamped.
    const double dsat[] = {INFINITY, -INFINITY, NAN, 2147483647.4, -2147483648.5, -2147483649.0};
    const int32_t wantD[] = {INT32_MAX, INT32_MIN, 0, INT32_MAX, INT32_MIN, INT32_MIN};
    EK_TAG_CALL(VecConvert64fTo32s, dsat, out, 6, 1, 0)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], wantD[i]) << i;
  }
}

// A caller in round-toward-zero asking for nearest gets nearest and its own word
// back, denormals-are-zero included; an invalid flag clear before is clear after.
TEST(VecConvertToInt, CallerMxcsrComesBack) {
  // The NaN and 1e20 do not fit an integer, the kind of input for which the SSE conversion
  // instructions raise the invalid flag.
  const float in[] = {2.5f, 3.5f, NAN, 1e20f, -1.5f};
  for (int v : SimdVariants()) {
    SCOPED_TRACE(VecVariantTag(v));
    for (uint32_t word : {kMxcsrDefault | kRoundTowardZero, kMxcsrDefault | kRoundTowardZero | kDaz,
                          kMxcsrDefault | kDaz, kMxcsrDefault, kMxcsrDefault | kInvalid | kRoundTowardZero}) {
      int16_t out[5];
      uint32_t after;
      {
        // The register must be read inside this scope, while the word loaded for the test is still
        // the one in force.
        ScopedMxcsr m(word);
        EK_TAG_CALL(VecConvert32fTo16s, in, out, 5, 1, 0)
        after = _mm_getcsr();
      }
      // The mask drops flag bits 1 to 5 and keeps bit 0, the invalid flag, along with the
      // rounding, denormal and exception mask bits. A word that starts with invalid set must
      // therefore also come back with it set.
      EXPECT_EQ(after & ~0x3Eu, word) << std::hex << word;  // other flags may be raised
      // 3.5 tells the modes apart: nearest gives 4, while the caller's round-toward-zero would
      // give 3.
      const int16_t want[] = {2, 4, 0, 32767, -2};
      for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], want[i]) << std::hex << word << " " << i;
      {
        ScopedMxcsr m(word);
        EK_TAG_CALL(VecConvert32fTo16s, in, out, 5, 0, 0)
        after = _mm_getcsr();
      }
      EXPECT_EQ(after & ~0x3Eu, word) << std::hex << word;
      // The reverse check: under the words that round to nearest, 3.5 would become 4, so a 3 shows
      // that rm decides and not the caller's register.
      EXPECT_EQ(out[1], 3);
    }
  }
}

}  // namespace
