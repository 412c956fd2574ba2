// IIR kernels with single-precision taps that no filter operation calls: two
// channels through one section each, and the 16-bit one-sample steps and block
// kernels (conversion, what they leave in y and dst, agreement with the float kernels).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/vector/iir_test_util.h"

namespace {

using namespace iirtest;

// Calls IIR kernels directly, through tables this macro fills in variant order with a null entry
// for the generic variant, which each test therefore skips. States are made mainly to supply taps,
// matrices and delay lines in the form a given variant expects. Conversion tests set up filters
// whose float output is a known value and look at its 16-bit result; the others compare with a
// simpler kernel or a plain loop. Buffers are filled with marker values first, so the tests also
// show which elements a kernel leaves alone.
#define EK_IIR_TAGGED(name) \
  { nullptr, name##_Sse2, name##_Sse3, name##_Ssse3, name##_Sse41, name##_Avx }

using Block2Ch = void (*)(const float*, const float*, float*, float*, int32_t, const float*, const float*, float*,
                          float*);
using Block1Ch = void (*)(const float*, float*, int32_t, const float*, float*);
void Release(Made m) { ReleaseChecked(m, IirFree32f); }

const Block2Ch kBlock2Ch[] = EK_IIR_TAGGED(IirBiquadSectionBlock2Ch32f);
const Block1Ch kBlock1Ch[] = EK_IIR_TAGGED(IirBiquadSectionBlock32f);

// Each channel against the one-channel kernel of the same variant: bit for bit when
// both destinations sit alike within 16 bytes (the head is the same), otherwise the
// second channel within rounding.
TEST(IirMoreKernelTest, TwoChannelsAreTheOneChannelKernelTwice) {
  // Runs the two-channel kernel, then the one-channel kernel on each channel with its own copy of
  // the same start values, and compares outputs and final states.
  std::mt19937 rng(6101);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    Made m = MakeDf1Biquad32f(v, 2, RandomBiquadTaps<float>(rng, 2, false, 0.85).data());
    // The work buffer of this state holds the block matrices, 32 floats for each section. Two
    // sections are made so that each channel gets a different matrix.
    const float* mat1 = m.state->At<float>(m.state->workBuffer);
    const float* mat2 = mat1 + 32;
    const auto x1 = RandomSignal(rng, 64), x2 = RandomSignal(rng, 64), st = RandomSignal(rng, 8);
    for (int32_t len : {1, 3, 4, 37})
      for (size_t d1 : {0, 1, 3})
        for (size_t d2 : {0, 1, 2})
          for (size_t so : {0, 1}) {
            SCOPED_TRACE("len " + std::to_string(len) + " dst1+" + std::to_string(d1) + " dst2+" + std::to_string(d2) +
                         " src+" + std::to_string(so));
            alignas(16) float in1[72], in2[72], out1[72], out2[72], ref1[72], ref2[72];
            std::copy(x1.begin(), x1.end(), in1 + so), std::copy(x2.begin(), x2.end(), in2 + so);
            float s1[4], s2[4], r1[4], r2[4];
            // Each channel has four state values. The reference needs copies, because the kernels
            // update them in place.
            std::copy(st.begin(), st.begin() + 4, s1), std::copy(st.begin() + 4, st.end(), s2);
            std::copy(s1, s1 + 4, r1), std::copy(s2, s2 + 4, r2);
            std::fill(out2, out2 + 72, 9.0f);
            // The longest case writes 37 floats from offset 3 at most, well within 72.
            kBlock2Ch[v](in1 + so, in2 + so, out1 + d1, out2 + d2, len, mat1, mat2, s1, s2);
            kBlock1Ch[v](in1 + so, ref1 + d1, len, mat1, r1);
            kBlock1Ch[v](in2 + so, ref2 + d2, len, mat2, r2);
            EXPECT_TRUE(SameBits(out1 + d1, ref1 + d1, 4 * size_t(len)));
            EXPECT_TRUE(SameBits(s1, r1, sizeof s1));
            const std::vector<float> got2(out2 + d2, out2 + d2 + len), want2(ref2 + d2, ref2 + d2 + len);
            // The difference is unsigned and may wrap, as for 0 - 1, but 4 divides the range of
            // size_t, so the remainder is still right. With these offsets only 0 with 0 and 1 with
            // 1 sit alike.
            if ((d1 - d2) % 4 == 0) {
              EXPECT_EQ(got2, want2);
              EXPECT_TRUE(SameBits(s2, r2, sizeof s2));
            } else {
              EXPECT_TRUE(WithinBound(got2, Widen(want2)));
            }
            // The element just past the second output must keep its marker.
            EXPECT_EQ(out2[d2 + size_t(len)], 9.0f);
          }
    Release(m);
  }
}

const float kNaNf = std::numeric_limits<float>::quiet_NaN(), kInff = std::numeric_limits<float>::infinity();

// A float output (b0 times a sample of 1, or a work value through a recursion with
// zero feedback) and what it gives in 16 bits.
struct To16Case {
  float value;
  // The result is the value times 2^-sf, so a positive sf makes it smaller: 5 with sf 1 gives 2.5,
  // and 20000 with sf -1 gives 40000.
  int32_t sf;
  int16_t want;
};
// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and 7 with sf 1 is again 3.5 and
// gives 4. Values out of range stop at the nearer limit, infinities included, while NaN gives
// -32768.
const To16Case kTo16[] = {
    {2.5f, 0, 2},      {3.5f, 0, 4},        {-2.5f, 0, -2},     {32767.5f, 0, 32767}, {-32768.5f, 0, -32768},
    {40000, 0, 32767}, {-40000, 0, -32768}, {3e9f, 0, 32767},   {kNaNf, 0, -32768},   {5, 1, 2},
    {7, 1, 4},         {-5, 1, -2},         {20000, -1, 32767}, {-20000, -1, -32768}, {2.5f, -1, 5},
    {kInff, 0, 32767}, {-kInff, 0, -32768},
};

using Step16 = void (*)(int16_t, int16_t*, IirState*, int32_t);
using Step16F = void (*)(int16_t, int16_t*, float*, IirState*, int32_t);
using Step32 = void (*)(float, float*, IirState*);
const Step16 kDirect16[] = EK_IIR_TAGGED(IirDirectSample16s);
const Step16F kDirect16F[] = EK_IIR_TAGGED(IirDirectSample16sWithFloat);
const Step16 kBiquad16[] = EK_IIR_TAGGED(IirBiquadSample16s);
const Step32 kDirect32[] = EK_IIR_TAGGED(IirDirectSample32f);
const Step32 kBiquad32[] = EK_IIR_TAGGED(IirBiquadSample32f);

// Feeds a sample of 1 through filters whose b0 is the table value, so the float output before
// conversion is exactly that value.
TEST(IirMoreKernelTest, SixteenBitStepsConvertLikeTheTable) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    for (const To16Case& c : kTo16) {
      SCOPED_TRACE("value " + std::to_string(c.value) + " sf " + std::to_string(c.sf));
      // Order 0: (x b0) 2^-sf, delay line (the guard) untouched.
      Made direct = MakeDirect32f(v, 0, std::vector<float>{c.value, 1.0f}.data());
      // Starts at 1, which is not a result in the table, so a step that wrote nothing would fail.
      int16_t y = 1, yf = 1;
      float u = 0;
      kDirect16[v](1, &y, direct.state, c.sf);
      kDirect16F[v](1, &yf, &u, direct.state, c.sf);
      EXPECT_EQ(y, c.want);
      EXPECT_EQ(yf, c.want);
      // The float output is the value before scaling, so its bits must not depend on sf.
      EXPECT_TRUE(SameBits(&u, &c.value, 4));
      EXPECT_EQ(direct.state->At<float>(direct.state->delayLine)[0], 0.0f);
      Release(direct);
      // A section that passes its input, scaled by b0.
      IirState* bq = nullptr;
      ASSERT_EQ(IirInitBiquad32fTable[v](&bq, std::vector<float>{c.value, 0, 0, 1, 0, 0}.data(), 1, nullptr), VecOk);
      kBiquad16[v](1, &y, bq, c.sf);
      EXPECT_EQ(y, c.want);
      EXPECT_EQ(IirFree32fTable[v](bq), VecOk);
    }
    // Samples through a pass-through section.
    IirState* pass = nullptr;
    // With b0 = 1 and the other taps zero the sample itself reaches the conversion.
    ASSERT_EQ(IirInitBiquad32fTable[v](&pass, std::vector<float>{1, 0, 0, 1, 0, 0}.data(), 1, nullptr), VecOk);
    const struct {
      int16_t x;
      int32_t sf;
      int16_t want;
    } samples[] = {{5, 1, 2}, {7, 1, 4}, {-5, 1, -2}, {32767, -1, 32767}, {-32768, -1, -32768}, {-32768, 0, -32768}};
    for (const auto& s : samples) {
      int16_t y = 0;
      kBiquad16[v](s.x, &y, pass, s.sf);
      EXPECT_EQ(y, s.want) << s.x << " sf " << s.sf;
    }
    EXPECT_EQ(IirFree32fTable[v](pass), VecOk);
  }
}

// The float step runs unchanged: the same delay line as the float kernel on the
// sample as float, the same float output, and its conversion.
TEST(IirMoreKernelTest, SixteenBitStepsLeaveTheFloatKernelsDelayLine) {
  // Steps two states made from the same taps side by side, one with 16-bit and one with float
  // kernels, and compares their memory after each sample.
  std::mt19937 rng(6102);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    for (int32_t order : {1, 3, 5}) {
      const auto taps = RandomDirectTaps<float>(rng, order, std::min(order, 4), 1.25f, 0.85);
      Made a = MakeDirect32f(v, order, taps.data()), b = MakeDirect32f(v, order, taps.data());
      for (int i = 0; i < 40; ++i) {
        const auto x = int16_t(sample(rng));
        // Cycles through -1, 0 and 1. The scale applies to the 16-bit result only, so the delay
        // lines must agree whatever it is.
        const int32_t sf = i % 3 - 1;
        int16_t y;
        float u, want;
        kDirect16F[v](x, &y, &u, a.state, sf);
        kDirect32[v](float(x), &want, b.state);
        ASSERT_TRUE(SameBits(&u, &want, 4));
        // The expected value is computed in double, where the scaling is exact; nearbyint in the
        // default mode rounds halves to even, and the clamp comes before the narrowing cast. With
        // sf = 1 the factor is 0.5.
        ASSERT_EQ(y, int16_t(std::clamp(std::nearbyint(double(want) * std::ldexp(1.0, -sf)), -32768.0, 32767.0)));
        ASSERT_TRUE(SameBits(a.state->At<float>(a.state->delayLine), b.state->At<float>(b.state->delayLine),
                             4 * size_t(order + 1)));
        // The same sample goes in a second time, through the step without a float output. Both
        // states must take this extra step, or they would differ from here on.
        kDirect16[v](x, &y, a.state, sf);
        kDirect32[v](float(x), &want, b.state);
        ASSERT_TRUE(SameBits(a.state->At<float>(a.state->delayLine), b.state->At<float>(b.state->delayLine),
                             4 * size_t(order + 1)));
      }
      Release(a), Release(b);
    }
    const auto bqTaps = RandomBiquadTaps<float>(rng, 3, false, 0.85);
    IirState *a = nullptr, *b = nullptr;
    ASSERT_EQ(IirInitBiquad32fTable[v](&a, bqTaps.data(), 3, nullptr), VecOk);
    ASSERT_EQ(IirInitBiquad32fTable[v](&b, bqTaps.data(), 3, nullptr), VecOk);
    for (int i = 0; i < 40; ++i) {
      const auto x = int16_t(sample(rng));
      int16_t y;
      float want;
      kBiquad16[v](x, &y, a, 0);
      kBiquad32[v](float(x), &want, b);
      ASSERT_EQ(y, int16_t(std::clamp(std::nearbyint(double(want)), -32768.0, 32767.0)));
      // Three sections with two floats each make six values.
      ASSERT_TRUE(SameBits(a->At<float>(a->delayLine), b->At<float>(b->delayLine), 4 * 6));
    }
    EXPECT_EQ(IirFree32fTable[v](a), VecOk);
    EXPECT_EQ(IirFree32fTable[v](b), VecOk);
  }
}

using FeedBack16 = void (*)(const float*, float*, int32_t, const float*, int32_t, int16_t*, int32_t);
using BqFeedBack16 = void (*)(const float*, float*, int32_t, const float*, int16_t*, int32_t);
using FeedForward16 = void (*)(const int16_t*, float*, int32_t, const float*, int32_t);
using BqFeedForward16 = void (*)(const int16_t*, float*, int32_t, const float*);
using BqFeedForward32 = void (*)(const float*, float*, int32_t, const float*);
using BqFeedBack32 = void (*)(const float*, float*, int32_t, const float*);
const FeedBack16 kFeedBack16[] = EK_IIR_TAGGED(IirDirectFeedBack16s);
const BqFeedBack16 kBqFeedBack16[] = EK_IIR_TAGGED(IirBiquadFeedBack16s);
const FeedForward16 kFeedForward16[] = EK_IIR_TAGGED(IirDirectFeedForward16s);
const BqFeedForward16 kBqFeedForward16[] = EK_IIR_TAGGED(IirBiquadFeedForward16s);
const BqFeedForward32 kBqFeedForward32[] = EK_IIR_TAGGED(IirBiquadFeedForward32f);
const BqFeedBack32 kBqFeedBack32[] = EK_IIR_TAGGED(IirBiquadFeedBack32f);

// Work values through recursions with zero feedback taps (y = w): in a group of four
// and alone. Infinite values only alone: the zero weights of a group turn them into NaN.
TEST(IirMoreKernelTest, SixteenBitFeedBackConvertsLikeTheTable) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    // One feedback tap of zero, so each output equals its work value and only the conversion is
    // tested.
    Made direct = MakeDirect32f(v, 1, std::vector<float>{1, 0, 1, 0}.data());
    IirState* bq = nullptr;
    ASSERT_EQ(IirInitBiquad32fTable[v](&bq, std::vector<float>{1, 0, 0, 1, 0, 0}.data(), 1, nullptr), VecOk);
    for (const To16Case& c : kTo16)
      for (int32_t count : {4, 1}) {
        if (std::isinf(c.value) && count == 4) continue;
        // The zeros in y and yb also stand for the earlier outputs that the recursion reads.
        alignas(16) float w[4] = {c.value, c.value, c.value, c.value}, y[8] = {}, yb[8] = {};
        int16_t d[8] = {}, e[8] = {};
        kFeedBack16[v](w, y, count, direct.state->At<float>(direct.state->feedbackMatrix), 1, d, c.sf);
        kBqFeedBack16[v](w, yb, count, bq->At<float>(bq->feedbackMatrix), e, c.sf);
        for (int32_t i = 0; i < count; ++i) {
          // Outputs start after the earlier ones: at index 1 for order 1, and at index 2 for a
          // section.
          EXPECT_EQ(d[1 + i], c.want) << c.value << " sf " << c.sf << " count " << count;
          EXPECT_EQ(e[2 + i], c.want) << c.value << " sf " << c.sf << " count " << count;
        }
      }
    Release(direct);
    EXPECT_EQ(IirFree32fTable[v](bq), VecOk);
  }
}

// The recursions against the plain one in double; what they store in y and leave in
// dst; the same 16-bit outputs in every variant, each with its own matrix form.
TEST(IirMoreKernelTest, SixteenBitFeedBackRecursionAndWhatItStores) {
  // Checks a recursion four ways: 16-bit outputs, float outputs kept in y, elements left
  // untouched, and equal 16-bit results in all variants. Taps and work values are drawn outside
  // the variant loop for that last comparison.
  std::mt19937 rng(6103);
  std::uniform_real_distribution<float> u(-3000.0f, 3000.0f);
  for (int32_t order : {1, 2, 3, 4, 5, 7}) {
    const auto taps = RandomDirectTaps<float>(rng, order, std::min(order, 4), 1.0f, 0.85);
    const auto bqTaps = RandomBiquadTaps<float>(rng, 1, false, 0.85);
    for (int32_t count : {1, 3, 4, 8, 9, 13}) {
      std::vector<float> w(static_cast<size_t>(count)), before(static_cast<size_t>(order));
      for (float& e : w) e = u(rng);
      for (float& e : before) e = u(rng);
      std::vector<int16_t> first, firstBq;
      EK_VEC_FOR_EACH_VARIANT(v) {
        if (v == VecVariantGen) continue;
        SCOPED_TRACE("order " + std::to_string(order) + " count " + std::to_string(count));
        Made m = MakeDirect32f(v, order, taps.data());
        IirState* bq = nullptr;
        ASSERT_EQ(IirInitBiquad32fTable[v](&bq, bqTaps.data(), 1, nullptr), VecOk);
        for (bool biquad : {false, true}) {
          // A section has two earlier outputs, so it can share the data only when the order is 2.
          if (biquad && order != 2) continue;
          // Shifted so that stored[1] is the first feedback tap in both layouts: index 3 in a
          // section's b0, b1, b2, a1, a2, and index order + 1 in a direct form.
          const float* stored = biquad ? bq->At<float>(bq->taps) + 2 : m.state->At<float>(m.state->taps) + order;
          std::vector<double> want(before.begin(), before.end());
          for (int32_t i = 0; i < count; ++i) {
            double acc = w[size_t(i)];
            // The earlier outputs fill want[0] to want[order - 1], so output i sits at order + i
            // and the one t samples before it at order + i - t.
            for (int32_t t = 1; t <= order; ++t) acc -= double(stored[t]) * want[size_t(order + i - t)];
            want.push_back(acc);
          }
          alignas(16) float wa[16], y[24];
          std::copy(w.begin(), w.end(), wa);
          std::fill(y, y + 24, -7.0f);
          // The kernel expects the earlier outputs at the front of y, oldest first, and writes
          // after them.
          std::copy(before.begin(), before.end(), y);
          std::vector<int16_t> dst(24, -9);
          if (biquad)
            kBqFeedBack16[v](wa, y, count, bq->At<float>(bq->feedbackMatrix), dst.data(), 1);
          else
            kFeedBack16[v](wa, y, count, m.state->At<float>(m.state->feedbackMatrix), order, dst.data(), 1);
          const size_t end = size_t(order + count);
          for (size_t i = 0; i < 24; ++i) {
            if (i < size_t(order) || i >= end) {
              EXPECT_EQ(dst[i], -9) << i;
            } else {
              // The scale factor of 1 halves the output. Rounding takes up to 0.5 of the
              // tolerance, and the rest covers the float recursion's own error.
              EXPECT_NEAR(dst[i], std::clamp(want[i] / 2, -32768.0, 32767.0), 1.0) << i;
            }
          }
          // y: the last N outputs always; a biquad's groups store only their last one.
          const size_t groups = size_t(count / 4);
          for (size_t i = size_t(order); i < end; ++i) {
            // The last group starts at 4 * groups - 2. With count 9 there are two groups: y[2] to
            // y[5] keep their marker, y[6] to y[9] hold the second group, and y[10] holds the
            // single sample after it.
            const bool kept = biquad && groups > 0 && i < 4 * groups - 2;
            if (kept) {
              EXPECT_EQ(y[i], -7.0f) << i;
            } else {
              EXPECT_NEAR(y[i], want[i], 1e-4 * (1 + std::abs(want[i]))) << i;
            }
          }
          EXPECT_EQ(y[end], -7.0f);
          auto& ref = biquad ? firstBq : first;
          // The first variant's whole array becomes the reference, markers included, and each
          // later one must equal it.
          if (ref.empty())
            ref = dst;
          else
            EXPECT_EQ(dst, ref) << "differs from the first variant";
        }
        EXPECT_EQ(IirFree32fTable[v](bq), VecOk);
        Release(m);
      }
    }
  }
}

// The feed-forward sums of 16-bit samples at every position within 16 bytes (the
// same at each), against the plain sums; the float biquad block kernels of every
// variant against the plain section.
TEST(IirMoreKernelTest, FeedForwardSumsAndFloatSectionKernels) {
  // Checks 16-bit forward sums at eight source positions, then the two float kernels of a section
  // with its own taps.
  std::mt19937 rng(6104);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    for (int32_t order : {0, 1, 2, 3, 4, 6}) {
      alignas(16) float vectors[4 * 7];
      for (int32_t j = 0; j <= order; ++j)
        std::fill(vectors + 4 * j, vectors + 4 * j + 4, std::uniform_real_distribution<float>(-1, 1)(rng));
      // A count of 0 must write nothing, which the marker at work[0] shows.
      for (int32_t count : {0, 1, 3, 4, 7, 8, 9, 17}) {
        std::vector<int16_t> src(size_t(count + order));
        for (auto& s : src) s = int16_t(sample(rng));
        // Shared by both kernels, so at order 2 the section's sums must equal the direct form's
        // exactly, as well as agree across offsets.
        std::vector<float> first;
        for (bool biquad : {false, true}) {
          if (biquad && order != 2) continue;
          // Offsets count 16-bit samples, so 0 to 7 cover each even byte position within 16.
          for (size_t offset = 0; offset < 8; ++offset) {
            std::vector<int16_t> raw(offset + src.size());
            std::copy(src.begin(), src.end(), raw.begin() + long(offset));
            alignas(16) float work[32];
            std::fill(work, work + 32, -3.0f);
            if (biquad)
              kBqFeedForward16[v](raw.data() + offset, work, count, vectors);
            else
              kFeedForward16[v](raw.data() + offset, work, count, vectors, order);
            EXPECT_EQ(work[count], -3.0f);
            for (int32_t m = 0; m < count; ++m) {
              // The magnitude starts at 1 and adds the size of each term, so the tolerance stays
              // sensible when large terms cancel and the sum is near zero.
              double want = 0, mag = 1;
              for (int32_t j = order; j >= 0; --j) {
                want += double(vectors[4 * j]) * src[size_t(m + order - j)];
                mag += std::abs(double(vectors[4 * j]) * src[size_t(m + order - j)]);
              }
              ASSERT_NEAR(work[m], want, 1e-6 * mag) << "order " << order << " count " << count << " at " << m;
            }
            const std::vector<float> got(work, work + count);
            if (first.empty())
              first = got;
            else
              EXPECT_EQ(got, first) << "offset " << offset;
          }
        }
      }
    }
    // One float section: (b2 x[m] + b1 x[m+1]) + b0 x[m+2] exactly, and the recursion.
    IirState* bq = nullptr;
    ASSERT_EQ(IirInitBiquad32fTable[v](&bq, RandomBiquadTaps<float>(rng, 1, false, 0.85).data(), 1, nullptr), VecOk);
    const float* t = bq->At<float>(bq->taps);
    // 38 outputs need two samples more, so the longest case reads all 40.
    const auto x = RandomSignal(rng, 40);
    for (int32_t count : {1, 3, 4, 8, 13, 38}) {
      alignas(16) float work[40], y[42];
      kBqFeedForward32[v](x.data(), work, count, bq->At<float>(bq->forwardVectors));
      for (int32_t m = 0; m < count; ++m)
        ASSERT_EQ(work[m], (t[2] * x[size_t(m)] + t[1] * x[size_t(m) + 1]) + t[0] * x[size_t(m) + 2]) << m;
      // The two earlier outputs, older first. In the reference below the newer one is therefore
      // multiplied by t[3] and the older one by t[4].
      y[0] = 0.25f, y[1] = -0.5f;
      std::vector<double> want = {0.25, -0.5};
      for (int32_t m = 0; m < count; ++m)
        want.push_back(work[m] - double(t[3]) * want[size_t(m) + 1] - double(t[4]) * want[size_t(m)]);
      kBqFeedBack32[v](work, y, count, bq->At<float>(bq->feedbackMatrix));
      EXPECT_TRUE(WithinBound(std::vector<float>(y, y + count + 2), want)) << count;
    }
    EXPECT_EQ(IirFree32fTable[v](bq), VecOk);
  }
}

}  // namespace
