// IIR filtering with single-precision taps: statuses, exact cases, agreement with
// double-precision models on every path, and the kernels at every alignment.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/vector/iir_test_util.h"

namespace {

using namespace iirtest;

// Runs the single-precision IIR filter and its kernels against reference arithmetic, repeating
// most tests for each variant the test loop offers. A test makes a state, builds a model that
// copies the state's taps and delay line, filters a random signal through both, and compares the
// outputs bit for bit or within WithinBound. The model must be built before the state filters
// anything, or the two start from different memory. Split calls only match a single long one if
// the delay line carries over, so several tests cut the same signal in different ways. Kernel
// tests bypass the filter entry point and call through tables indexed by variant.
enum class Kind { Direct, Biquad, Df1 };
// Label for trace messages only; a kind that is neither Direct nor Biquad gets the last one.
const char* Name(Kind k) { return k == Kind::Direct ? "II01" : k == Kind::Biquad ? "II02" : "II29"; }

// A state of the kind for the current variant; size is 0 for family-made states.
Made Make(Kind kind, int32_t count, const std::vector<float>& raw) {
  // The two family makers take the variant as an argument, while IirInitBiquad32f below does not,
  // so the wanted variant must be selected before Make is called.
  const int v = VecDispatchIndex;
  if (kind == Kind::Direct) return MakeDirect32f(v, count, raw.data());
  if (kind == Kind::Df1) return MakeDf1Biquad32f(v, count, raw.data());
  IirState* s = nullptr;
  // No initial delay values are passed, so tests that need a filled delay line first run a prefix
  // through the filter.
  EXPECT_EQ(IirInitBiquad32f(&s, raw.data(), count, nullptr), VecOk);
  return {s, 0};
}

// Filters whose float rounding stays within the bound of WithinBound: direct forms
// with at most four poles, all poles within radius 0.85, long cascades of allpass
// sections with poles within 0.5. (Poles up to 0.95 and clustered direct-form poles
// amplify rounding beyond 2^-18 even in a plain single-precision loop.)
std::vector<float> RandomTaps(std::mt19937& rng, Kind kind, int32_t count) {
  // The pole count is capped, not the order: order 256 still has 256 feed-forward taps beyond b0
  // but only min(256, 4) = 4 poles, while order 2 has 2.
  if (kind == Kind::Direct) return RandomDirectTaps<float>(rng, count, std::min(count, 4), 1.25f, 0.85);
  return count > 8 ? RandomBiquadTaps<float>(rng, count, true, 0.5) : RandomBiquadTaps<float>(rng, count, false, 0.85);
}

// The double-precision model of a state as it stands (a direct-form-I cascade from rest).
struct Model {
  // Only the member that fits the kind is filled from the state; the other stays
  // default-constructed. That lets the retuning test copy both z members without looking at the
  // kind.
  Kind kind;
  DirectModel direct;
  CascadeModel cascade;
  Model(Kind k, IirState* s) : kind(k) {
    if (k == Kind::Direct)
      direct = DirectModel(s);
    else
      cascade = CascadeModel(s, k == Kind::Df1);
  }
  double Step(double x) { return kind == Kind::Direct ? direct.Step(x) : cascade.Step(x); }
  // The memory stays in the model between calls, so two runs in a row stand for one signal cut in
  // two, just as two filter calls on one state do.
  std::vector<double> Run(const std::vector<float>& x) {
    std::vector<double> y;
    for (float v : x) y.push_back(Step(v));
    return y;
  }
};

// Filters x in calls of the given lengths, then passes whatever is left in one last call. With 300
// samples and lengths 1, 2, 3, 7, 64, 101 the list covers 178, and the last call takes 122. An
// empty list means a single call.
std::vector<float> Filter(IirState* s, const std::vector<float>& x, std::initializer_list<int> calls = {}) {
  std::vector<float> y(x.size());
  size_t at = 0;
  for (int n : calls) {
    // Nothing checks the lengths against x here, so a caller's list must add up to at most
    // x.size().
    EXPECT_EQ(IirFilter32f(x.data() + at, y.data() + at, n, s), VecOk);
    at += size_t(n);
  }
  // Lists such as 1, 7, 2492 use up all 2500 samples. A further call of length 0 would return
  // VecErrLength and fail the test, so it is skipped.
  if (at < x.size()) {
    EXPECT_EQ(IirFilter32f(x.data() + at, y.data() + at, int32_t(x.size() - at), s), VecOk);
  }
  return y;
}

// Pairs states made from float taps with the float free function. States with double taps in the
// status test go through IirFree64f instead.
void Release(Made m) { ReleaseChecked(m, IirFree32f); }

// b = (1, 2, 1), a = (1, -0.5, 0.25): one section, or a direct form of order 2.
const std::vector<float> kExample = {1, 2, 1, 1, -0.5f, 0.25f};

// ---- statuses -----------------------------------------------------------------

TEST(IirFilterTest, BadArgumentsTouchNothing) {
  // Gives each bad argument in turn and then checks that neither the destination nor the delay
  // lines changed. The destination starts at 7 and the delay line at four distinct values, so a
  // stray write shows up.
  EK_VEC_FOR_EACH_VARIANT(v) {
    IirState* s = nullptr;
    const float delay[4] = {0.5f, -1, 2, 3};
    // Two sections need four delay values, two for each. The second section has b = (1, 0, 0) and
    // no feedback.
    ASSERT_EQ(IirInitBiquad32f(&s, std::vector<float>{1, 2, 1, 1, -0.5f, 0.25f, 1, 0, 0, 1, 0, 0}.data(), 2, delay),
              VecOk);
    IirState* d64 = nullptr;
    ASSERT_EQ(IirInitBiquad64f(&d64, std::vector<double>{1, 2, 1, 1, 0, 0}.data(), 1, nullptr), VecOk);
    const double t17[4] = {1, 0.5, 1, 0.25};
    Made m17 = MakeDirect64f(v, 1, t17);
    std::vector<float> src(16, 1.0f), dst(16, 7.0f);
    EXPECT_EQ(IirFilter32f(src.data(), dst.data(), 0, s), VecErrLength);
    EXPECT_EQ(IirFilter32f(src.data(), dst.data(), -5, s), VecErrLength);
    // The length is bad here too, which pins the order of the checks: a null pointer is reported
    // before a bad length.
    EXPECT_EQ(IirFilter32f(nullptr, dst.data(), 0, s), VecErrNullPointer);
    EXPECT_EQ(IirFilter32f(src.data(), nullptr, 16, s), VecErrNullPointer);
    EXPECT_EQ(IirFilter32f(src.data(), dst.data(), 16, nullptr), VecErrNullPointer);
    // States with double taps must be refused in both forms, as a cascade here and as a direct
    // form on the next line.
    EXPECT_EQ(IirFilter32f(src.data(), dst.data(), 16, d64), VecErrWrongObject);
    EXPECT_EQ(IirFilter32f(src.data(), dst.data(), 16, m17.state), VecErrWrongObject);
    EXPECT_EQ(dst, std::vector<float>(16, 7.0f));
    EXPECT_TRUE(SameBits(s->At<float>(s->delayLine), delay, sizeof delay));
    EXPECT_EQ(d64->At<double>(d64->delayLine)[0], 0.0);
    EXPECT_EQ(IirFree32f(s), VecOk);
    EXPECT_EQ(IirFree64f(d64), VecOk);
    EXPECT_EQ(IirFree64f(m17.state), VecOk);
  }
}

// ---- exact cases ----------------------------------------------------------------

TEST(IirFilterTest, ImpulseOfTheExampleFilterIsExactOnEveryPath) {
  // Worked by hand from y[n] = x[n] + 2x[n-1] + x[n-2] + 0.5y[n-1] - 0.25y[n-2]: 1, then 2 + 0.5 =
  // 2.5, then 1 + 1.25 - 0.25 = 2, then 1 - 0.625 = 0.375, then 0.1875 - 0.5 = -0.3125.
  const float first[5] = {1, 2.5f, 2.0f, 0.375f, -0.3125f};
  std::vector<float> impulse(40, 0.0f);
  impulse[0] = 1.0f;
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (Kind kind : {Kind::Direct, Kind::Biquad, Kind::Df1}) {
      // One call of 5 (biquad block path with a feedback count of 3; direct sample path),
      // one of 40 (block paths), and 40 calls of one sample.
      for (int split : {5, 40, 1}) {
        SCOPED_TRACE(std::string(Name(kind)) + " calls of " + std::to_string(split));
        // The same six numbers describe both forms, but the count means the order for a direct
        // form (2) and the number of sections for a cascade (1).
        Made m = Make(kind, kind == Kind::Direct ? 2 : 1, kExample);
        const std::vector<double> want = Model(kind, m.state).Run(impulse);
        std::vector<float> got(impulse.size());
        for (size_t at = 0; at < impulse.size(); at += size_t(split)) {
          const int32_t n = int32_t(std::min<size_t>(size_t(split), impulse.size() - at));
          ASSERT_EQ(IirFilter32f(impulse.data() + at, got.data() + at, n, m.state), VecOk);
        }
        EXPECT_TRUE(SameBits(got.data(), first, sizeof first));
        // Equality with the double model is fair here: from the second output on, each one is -1/8
        // of the one three places earlier, as 2.5 leads to -0.3125, so every output fits a float
        // exactly.
        EXPECT_EQ(Widen(got), want);
        Release(m);
      }
    }
  }
}

// With order 0 there is only b0. A value of 1 must copy the bits, either zero must write positive
// zeros, and any other value multiplies.
TEST(IirFilterTest, OrderZeroDirectFormCopiesClearsOrScales) {
  const uint32_t special[] = {0x7FA00001u, 0xFFC12345u, 0x80000000u, 0x7F800000u,
                              0x00000003u, 0x3F800000u, 0xC0490FDBu};
  std::vector<float> src(37);
  for (size_t i = 0; i < src.size(); ++i) {
    // The shifted index changes the second-lowest byte so that repeats of a pattern differ: at i =
    // 8, 0xFFC12345 becomes 0xFFC12B45. The infinity pattern is left alone, because a set mantissa
    // bit would make it a NaN.
    const uint32_t bits = special[i % 7] ^ uint32_t(i << 8 & 0x0000FF00u & (special[i % 7] == 0x7F800000u ? 0 : ~0u));
    std::memcpy(&src[i], &bits, 4);
  }
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (float b0 : {1.0f, 0.0f, -0.0f, 3.0f}) {
      Made m = MakeDirect32f(v, 0, std::vector<float>{b0, 1.0f}.data());
      // At order 0 the delay line is nothing but its closing guard value, which the call must
      // leave at positive zero.
      float* guard = m.state->At<float>(m.state->delayLine);
      std::vector<float> dst(src.size(), 5.0f);
      ASSERT_EQ(IirFilter32f(src.data(), dst.data(), int32_t(src.size()), m.state), VecOk);
      for (size_t i = 0; i < src.size(); ++i) {
        // Since -0.0f == 0.0f, both zero taps take the middle branch. They must give +0 for every
        // input, even for infinities and NaNs, where a real multiplication would give NaN.
        const float want = b0 == 1.0f ? src[i] : b0 == 0.0f ? 0.0f : src[i] * b0;
        // A copied NaN must keep its payload bits. A NaN that went through a multiplication only
        // has to be some NaN, as the arithmetic may change its bits.
        if (std::isnan(want))
          EXPECT_TRUE(b0 == 1.0f ? SameBits(&dst[i], &want, 4) : std::isnan(dst[i])) << i;
        else
          EXPECT_TRUE(SameBits(&dst[i], &want, 4)) << "b0 " << b0 << " at " << i;
      }
      EXPECT_EQ(*guard, 0.0f);
      // The comparison above also accepts -0, so the sign needs its own check.
      EXPECT_FALSE(std::signbit(*guard));
      std::vector<float> inPlace = src;
      // The same state can be used again without a reset because an order 0 filter remembers
      // nothing between calls.
      ASSERT_EQ(IirFilter32f(inPlace.data(), inPlace.data(), int32_t(src.size()), m.state), VecOk);
      EXPECT_EQ(std::memcmp(inPlace.data(), dst.data(), 4 * src.size()), 0);
      Release(m);
    }
  }
}

// The generic variant's arithmetic, one sample at a time.
struct GenericModel {
  // Copies taps and delay line from the state, so the model and the filter can then run
  // independently. The grouping of each sum in Step is part of the expected result, since float
  // addition rounds differently when regrouped.
  Kind kind;
  std::vector<float> t, z;
  int32_t n;
  GenericModel(Kind k, IirState* s) : kind(k), n(k == Kind::Direct ? s->order : s->sections) {
    const float* p = s->At<float>(s->taps);
    // The leading feedback tap is not stored: a direct form keeps n + 1 forward and n feedback
    // taps, a section keeps b0, b1, b2, a1, a2.
    t.assign(p, p + (k == Kind::Direct ? 2 * n + 1 : 5 * n));
    const float* d = s->At<float>(s->delayLine);
    // A direct form holds n values and a guard. A transposed section needs two values, a
    // direct-form-I section four.
    z.assign(d, d + (k == Kind::Direct ? n + 1 : k == Kind::Biquad ? 2 * n : 4 * n));
  }
  float Step(float x) {
    if (kind == Kind::Direct) {
      const float* b = t.data();
      // Offset by n, not n + 1, so that a[1] lands on the first feedback tap just after b[n]; a[0]
      // is really b[n] and must not be used as a tap.
      const float* a = b + n;
      const float y = z[0] + b[0] * x;
      // Going upwards reads z[j + 1] before it is replaced. The last step reads z[n], the guard,
      // which is never written and has to stay zero. For the example filter and a first input of
      // 1, z[0] becomes 0 + (2 + 0.5) = 2.5.
      for (int j = 0; j < n; ++j) z[j] = z[j + 1] + (b[j + 1] * x - a[j + 1] * y);
      return y;
    }
    for (int s = 0; s < n; ++s) {
      const float* c = &t[5 * s];
      if (kind == Kind::Biquad) {
        float* d = &z[2 * s];
        const float y = c[0] * x + d[0];
        // This needs the old d[1], so it must come before the line that overwrites it.
        d[0] = (c[1] * x + d[1]) - c[3] * y;
        d[1] = c[2] * x - c[4] * y;
        x = y;
      } else {
        float* d = &z[4 * s];
        // The four values are the last two inputs, then the last two outputs, older first in each
        // pair. The new input's term is added last; another order could round differently.
        const float y = (((c[1] * d[1] + c[2] * d[0]) - c[3] * d[3]) - c[4] * d[2]) + c[0] * x;
        // Both pairs move down by one. The input has to be stored before x is replaced by this
        // section's output, which is the next section's input.
        d[0] = d[1], d[1] = x, d[2] = d[3], d[3] = y;
        x = y;
      }
    }
    return x;
  }
};

// The generic variant must match the scalar model in every bit, in outputs and in the delay line,
// both for one call of 300 samples and for the same samples cut into seven calls.
TEST(IirFilterTest, GenericVariantIsItsScalarModelWhateverTheCallLengths) {
  // Must come before any Make, which reads the selected variant.
  ScopedVariant gen(VecVariantGen);
  std::mt19937 rng(59);
  const auto x = RandomSignal(rng, 300);
  for (Kind kind : {Kind::Direct, Kind::Biquad, Kind::Df1})
    for (int count : {1, 2, 3, 6}) {
      SCOPED_TRACE(std::string(Name(kind)) + " " + std::to_string(count));
      const auto taps = RandomTaps(rng, kind, count);
      Made whole = Make(kind, count, taps), cut = Make(kind, count, taps);
      GenericModel model(kind, whole.state);
      std::vector<float> want;
      for (float s : x) want.push_back(model.Step(s));
      const auto a = Filter(whole.state, x);
      const auto b = Filter(cut.state, x, {1, 2, 3, 7, 64, 101});
      EXPECT_TRUE(SameBits(a.data(), want.data(), 4 * x.size()));
      EXPECT_TRUE(SameBits(b.data(), want.data(), 4 * x.size()));
      EXPECT_TRUE(SameBits(whole.state->At<float>(whole.state->delayLine), model.z.data(), 4 * model.z.size()));
      if (kind == Kind::Direct) {
        // The guard past the last delay value has to survive filtering, since each sample adds it
        // in as a zero.
        EXPECT_EQ(whole.state->At<float>(whole.state->delayLine)[count], 0.0f);
      }
      Release(whole), Release(cut);
    }
}

// ---- agreement with the double-precision models ---------------------------------

TEST(IirFilterTest, EveryVariantIsCloseToTheDoubleModel) {
  // Drawn once, so that each variant and each filter sees the same 4096 samples.
  std::mt19937 rng(5901);
  const auto x = RandomSignal(rng, 4096);
  struct Case {
    Kind kind;
    std::vector<int> counts;
  } cases[] = {{Kind::Direct, {1, 2, 3, 4, 5, 6, 7, 8, 16, 255, 256}},
               {Kind::Biquad, {1, 2, 3, 4, 5, 6, 7, 8, 300}},
               {Kind::Df1, {1, 2, 3, 4, 5, 6, 7, 8, 300}}};
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (const Case& c : cases)
      for (int count : c.counts) {
        SCOPED_TRACE(std::string(Name(c.kind)) + " " + std::to_string(count));
        // Kind runs from 0 to 2, so count * 3 + kind gives each case a seed of its own: a cascade
        // of 4 sections gets 13.
        std::mt19937 filterRng(uint32_t(count * 3 + int(c.kind)));  // the same filter in every variant
        const auto taps = RandomTaps(filterRng, c.kind, count);
        Made m = Make(c.kind, count, taps);
        Model model(c.kind, m.state);
        // The two runs may be evaluated in either order. That is harmless, because the model
        // copied its start values on the line before.
        EXPECT_TRUE(WithinBound(Filter(m.state, x), model.Run(x)));
        Release(m);
      }
  }
}

// From a state that one call along the sample path has filled (n = 4N or 4S samples),
// runs n samples through both the variant and the model; outputs and delay lines
// must agree.
void ExpectBlockAgrees(Kind kind, int32_t count, int32_t n, std::mt19937& rng) {
  SCOPED_TRACE(std::string(Name(kind)) + " count " + std::to_string(count) + " n " + std::to_string(n));
  Made m = Make(kind, count, RandomTaps(rng, kind, count));
  Model model(kind, m.state);
  const auto prefix = RandomSignal(rng, size_t(4 * count));
  // This run also advances the model, so both sides enter the tested call with matching, nonzero
  // memory.
  EXPECT_TRUE(WithinBound(Filter(m.state, prefix), model.Run(prefix)));
  const auto x = RandomSignal(rng, size_t(n));
  EXPECT_TRUE(WithinBound(Filter(m.state, x), model.Run(x)));
  // The guard of a direct form is left out here and checked separately below. Two values per
  // section fits only transposed cascades, so Df1 must not be passed to this function.
  const int32_t values = kind == Kind::Direct ? count : 2 * count;
  const float* line = m.state->At<float>(m.state->delayLine);
  const auto& z = kind == Kind::Direct ? model.direct.z : model.cascade.z;
  std::vector<float> got(line, line + values);
  std::vector<double> want(z.begin(), z.begin() + values);
  want.push_back(1.0);  // a scale for the bound
  got.push_back(1.0f);
  EXPECT_TRUE(WithinBound(got, want)) << "delay line";
  if (kind == Kind::Direct) {
    EXPECT_EQ(line[count], 0.0f);
  }
  Release(m);
}

// Puts call lengths at and just past four times the order or section count, where the filter
// changes paths. For three sections these are 12 to 16 samples, for order 5 they are 20, 21, 22
// and 27.
TEST(IirFilterTest, SamplePathAndBlockPathMeetAtTheirBoundary) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int32_t order : {1, 2, 3, 4, 5, 8})
      for (int32_t n : {4 * order, 4 * order + 1, 4 * order + 2, 4 * order + 7}) {
        std::mt19937 rng(uint32_t(5902 + order));  // the same filter at every n and in every variant
        ExpectBlockAgrees(Kind::Direct, order, n, rng);
      }
    for (int32_t sections : {1, 2, 3, 5})
      for (int32_t extra = 0; extra <= 4; ++extra) {
        std::mt19937 rng(uint32_t(5912 + sections));
        ExpectBlockAgrees(Kind::Biquad, sections, 4 * sections + extra, rng);
      }
  }
}

// Marks the work buffer with a byte pattern and expects it intact after filtering, which shows
// that no block was staged there. The 1024 samples are exactly 4 * 256, the last length that still
// belongs to the sample path.
TEST(IirFilterTest, LongRecursionsNeverTakeTheBlockPath) {
  std::mt19937 rng(5903);
  const auto x = RandomSignal(rng, 1024);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    Made direct = Make(Kind::Direct, 256, RandomTaps(rng, Kind::Direct, 256));
    // The pattern must be written after the state is made and before it filters. 4096 bytes cover
    // 1024 floats.
    std::memset(direct.state->At<float>(direct.state->workBuffer), 0x5C, 4096);
    Filter(direct.state, x);
    const auto* w = direct.state->At<unsigned char>(direct.state->workBuffer);
    EXPECT_TRUE(std::all_of(w, w + 4096, [](unsigned char c) { return c == 0x5C; }));
    Release(direct);
    if (GroupA(v)) continue;  // group A cascades have no blocks at all
    Made cascade = Make(Kind::Biquad, 256, RandomTaps(rng, Kind::Biquad, 256));
    std::memset(cascade.state->At<float>(cascade.state->workBuffer), 0x5C, 4096);
    Filter(cascade.state, x);
    w = cascade.state->At<unsigned char>(cascade.state->workBuffer);
    EXPECT_TRUE(std::all_of(w, w + 4096, [](unsigned char c) { return c == 0x5C; }));
    Release(cascade);
  }
}

// Checks that cutting the signal does not change the result, and that new taps take effect without
// clearing the memory.
TEST(IirFilterTest, SplitCallsAndRetuningCarryTheDelayLine) {
  std::mt19937 rng(5904);
  const auto x = RandomSignal(rng, 2500);
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (Kind kind : {Kind::Direct, Kind::Biquad, Kind::Df1}) {
      const int32_t count = kind == Kind::Direct ? 6 : 3;
      const auto taps = RandomTaps(rng, kind, count);
      // The empty list sends all 2500 samples in one call; the other two lists also add up to
      // 2500.
      for (std::initializer_list<int> calls : {std::initializer_list<int>{}, {1, 7, 2492}, {1024, 1024, 452}}) {
        Made m = Make(kind, count, taps);
        Model model(kind, m.state);
        EXPECT_TRUE(WithinBound(Filter(m.state, x, calls), model.Run(x))) << Name(kind) << " " << calls.size();
        Release(m);
      }
      // Retuned between two calls: the second call goes on from the first one's delay line.
      if (kind == Kind::Df1) continue;  // its memory is inputs and outputs, which the model does not keep
      Made m = Make(kind, count, taps);
      Model model(kind, m.state);
      const std::vector<float> head(x.begin(), x.begin() + 1000), tail(x.begin() + 1000, x.end());
      EXPECT_TRUE(WithinBound(Filter(m.state, head), model.Run(head)));
      // The new taps must be set before the second model is built, since the model reads them from
      // the state.
      ASSERT_EQ(IirSetTaps32f(RandomTaps(rng, kind, count).data(), m.state), VecOk);
      Model retuned(kind, m.state);
      // The fresh model took its memory from the state's rounded floats. Replacing it with the
      // first model's doubles keeps the reference free of the rounding from the first 1000
      // samples.
      retuned.direct.z = model.direct.z, retuned.cascade.z = model.cascade.z;
      EXPECT_TRUE(WithinBound(Filter(m.state, tail), retuned.Run(tail))) << Name(kind) << " retuned";
      Release(m);
    }
  }
}

// ---- in place, alignment, short calls --------------------------------------------

TEST(IirFilterTest, InPlaceEqualsSeparateArraysOnEveryPath) {
  // Two states from the same taps filter the same input, one into a new array and one over its own
  // input. The outputs must agree in every bit as well as lie near the model, so an input
  // overwritten too early shows up.
  std::mt19937 rng(5905);
  EK_VEC_FOR_EACH_VARIANT(v) {
    struct Case {
      Kind kind;
      // Several lengths sit on either side of four times the count: two sections with 8 and 9
      // samples, three with 13, four with 17.
      int32_t count, n;
    } cases[] = {{Kind::Direct, 0, 50}, {Kind::Direct, 3, 12},   {Kind::Direct, 3, 1500}, {Kind::Direct, 9, 37},
                 {Kind::Biquad, 1, 3},  {Kind::Biquad, 2, 8},    {Kind::Biquad, 2, 9},    {Kind::Biquad, 3, 13},
                 {Kind::Biquad, 4, 17}, {Kind::Biquad, 4, 1024}, {Kind::Biquad, 3, 2100}, {Kind::Df1, 3, 41}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(c.kind)) + " " + std::to_string(c.count) + " n " + std::to_string(c.n));
      const auto taps = RandomTaps(rng, c.kind, c.count);
      const auto x = RandomSignal(rng, size_t(c.n));
      Made a = Make(c.kind, c.count, taps), b = Make(c.kind, c.count, taps);
      Model model(c.kind, a.state);
      const auto separate = Filter(a.state, x);
      std::vector<float> inPlace = x;
      ASSERT_EQ(IirFilter32f(inPlace.data(), inPlace.data(), c.n, b.state), VecOk);
      EXPECT_EQ(std::memcmp(separate.data(), inPlace.data(), 4 * size_t(c.n)), 0);
      EXPECT_TRUE(WithinBound(inPlace, model.Run(x)));
      Release(a), Release(b);
    }
  }
}

TEST(IirFilterTest, ShortCascadeCallsAndUnalignedDestinations) {
  std::mt19937 rng(5906);
  const auto x = RandomSignal(rng, 64);
  EK_VEC_FOR_EACH_VARIANT(v) {
    const auto taps = RandomTaps(rng, Kind::Biquad, 3);
    // Calls of 1 to 4 samples, in place and not, against the generic cascade.
    for (bool inPlace : {false, true}) {
      Made m = Make(Kind::Biquad, 3, taps);
      Model model(Kind::Biquad, m.state);
      std::vector<float> y = x;
      // The length cycles through 1, 2, 3, 4. Six rounds cover 60 samples, then come 1 and 2, and
      // the last call is cut from 3 to the single sample left.
      for (size_t at = 0, n = 1; at < x.size(); at += n, n = n % 4 + 1) {
        const size_t len = std::min(n, x.size() - at);
        ASSERT_EQ(IirFilter32f(inPlace ? y.data() + at : x.data() + at, y.data() + at, int32_t(len), m.state), VecOk);
      }
      EXPECT_TRUE(WithinBound(y, model.Run(x))) << "in place " << inPlace;
      Release(m);
    }
    // Destinations 4, 8 and 12 bytes past a 16-byte boundary, calls shorter and longer than the head.
    for (size_t offset : {1, 2, 3})
      for (size_t len : {2, 3, 45}) {
        Made m = Make(Kind::Biquad, 3, taps);
        Model model(Kind::Biquad, m.state);
        alignas(16) float out[64];
        const std::vector<float> part(x.begin(), x.begin() + len);
        ASSERT_EQ(IirFilter32f(part.data(), out + offset, int32_t(len), m.state), VecOk);
        EXPECT_TRUE(WithinBound(std::vector<float>(out + offset, out + offset + len), model.Run(part)));
        Release(m);
      }
    // A direct-form-I cascade from rest filters like the transposed one.
    Made df1 = Make(Kind::Df1, 3, taps), tdf = Make(Kind::Biquad, 3, taps);
    // The model follows the transposed state and serves as the reference for both filters. This
    // holds only from rest, because the two forms keep different things in their memory.
    Model model(Kind::Biquad, tdf.state);
    const auto want = model.Run(x);
    EXPECT_TRUE(WithinBound(Filter(df1.state, x), want));
    EXPECT_TRUE(WithinBound(Filter(tdf.state, x), want));
    Release(df1), Release(tdf);
  }
}

// A cascade gives bit for bit what its sections give one after the other, however
// many sections one pass takes together (group B picks its path by the number of
// sections, so a short call there takes another road than one section alone).
TEST(IirFilterTest, CascadeEqualsItsSectionsInTurn) {
  // Runs three sections as one cascade and again as three single-section states in a row, then
  // compares outputs and each section's two delay values.
  std::mt19937 rng(5910);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantSse2 || v == VecVariantSse3) continue;
    const auto taps = RandomTaps(rng, Kind::Biquad, 3);
    for (int32_t len : {3, 6, 64, 301}) {
      const auto x = RandomSignal(rng, size_t(len));
      Made whole = Make(Kind::Biquad, 3, taps);
      std::vector<float> y = x;
      ASSERT_EQ(IirFilter32f(y.data(), y.data(), len, whole.state), VecOk);
      std::vector<float> z = x;
      for (int s = 0; s < 3; ++s) {
        // Each section takes six raw taps, so section 1 uses elements 6 to 11.
        Made one = Make(Kind::Biquad, 1, std::vector<float>(taps.begin() + 6 * s, taps.begin() + 6 * s + 6));
        // Filtering z in place hands each section's output to the next, as the cascade does
        // internally.
        ASSERT_EQ(IirFilter32f(z.data(), z.data(), len, one.state), VecOk);
        EXPECT_TRUE(SameBits(one.state->At<float>(one.state->delayLine),
                             whole.state->At<float>(whole.state->delayLine) + 2 * s, 8))
            << "section " << s;
        Release(one);
      }
      EXPECT_TRUE(SameBits(y.data(), z.data(), 4 * size_t(len))) << "len " << len;
      Release(whole);
    }
  }
}

// Group B's block path read the first input after writing the first output; in
// place, and for every section after the first, that gave wrong outputs.
TEST(IirFilterTest, GroupBCascadeBlocksInPlaceFromTheSecondSectionOn) {
  std::mt19937 rng(5907);
  for (int v : {VecVariantSse2, VecVariantSse3}) {
    // A variant that is not among those under test is skipped, not failed.
    if (std::find(VecTestVariants().begin(), VecTestVariants().end(), v) == VecTestVariants().end()) continue;
    ScopedVariant scope(v);
    for (int32_t sections = 2; sections <= 4; ++sections)
      for (int32_t n : {4 * sections + 1, 1024}) {
        const auto taps = RandomTaps(rng, Kind::Biquad, sections);
        const auto x = RandomSignal(rng, size_t(n));
        Made a = Make(Kind::Biquad, sections, taps), b = Make(Kind::Biquad, sections, taps);
        Model model(Kind::Biquad, a.state);
        const auto want = model.Run(x);
        const auto separate = Filter(a.state, x);
        std::vector<float> y = x;
        ASSERT_EQ(IirFilter32f(y.data(), y.data(), n, b.state), VecOk);
        EXPECT_EQ(separate, y);
        EXPECT_TRUE(WithinBound(y, want)) << VecVariantTag(v) << " S " << sections << " n " << n;
        Release(a), Release(b);
      }
  }
}

// ---- kernels ---------------------------------------------------------------------

using FeedForwardFn = void (*)(const float*, float*, int32_t, const float*, int32_t);
// Indexed by variant number, so the entries must keep that order. The generic variant has no such
// kernel, and tests must skip it before the lookup.
const FeedForwardFn kFeedForward[] = {nullptr,
                                      IirDirectFeedForward32f_Sse2,
                                      IirDirectFeedForward32f_Sse3,
                                      IirDirectFeedForward32f_Ssse3,
                                      IirDirectFeedForward32f_Sse41,
                                      IirDirectFeedForward32f_Avx};

// Compares the forward sums with a scalar loop bit for bit, for each source position within 16
// bytes.
TEST(IirKernelTest, DirectFeedForwardSumsAtEverySourceOffset) {
  std::mt19937 rng(5908);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    for (int32_t order : {0, 1, 2, 3, 4, 5, 7, 8, 11}) {
      alignas(16) float vectors[4 * 12];
      std::vector<float> b(size_t(order) + 1);
      for (int32_t j = 0; j <= order; ++j) {
        b[size_t(j)] = std::uniform_real_distribution<float>(-1, 1)(rng);
        // The kernel takes each tap repeated four times, one copy per vector lane, so tap j starts
        // at vectors[4 * j].
        for (int l = 0; l < 4; ++l) vectors[4 * j + l] = b[size_t(j)];
      }
      for (int32_t count : {1, 3, 4, 7, 8, 15, 16, 17, 37}) {
        // Output m needs samples m to m + order, so count outputs read count + order samples.
        const auto samples = RandomSignal(rng, size_t(count + order));
        std::vector<float> want(static_cast<size_t>(count));
        for (int32_t m = 0; m < count; ++m) {
          float acc = b[size_t(order)] * samples[size_t(m)];
          // The sum starts at the oldest sample and the highest tap and ends with b[0]. For order
          // 2 the first output is (b2 s0 + b1 s1) + b0 s2, and the kernel must add in this same
          // order to match in every bit.
          for (int32_t j = order - 1; j >= 0; --j) acc = acc + b[size_t(j)] * samples[size_t(m + order - j)];
          want[size_t(m)] = acc;
        }
        // Offsets are in bytes, so most of them do not even fall on a float boundary.
        for (size_t offset = 0; offset < 16; ++offset) {
          // Exactly the samples the kernel may read, so that the sanitizer sees any read beyond them.
          std::vector<unsigned char> raw(offset + 4 * samples.size());
          std::memcpy(raw.data() + offset, samples.data(), 4 * samples.size());
          alignas(16) float work[48];
          kFeedForward[v](reinterpret_cast<const float*>(raw.data() + offset), work, count, vectors, order);
          EXPECT_TRUE(SameBits(work, want.data(), 4 * size_t(count)))
              << "order " << order << " count " << count << " offset " << offset;
        }
      }
    }
  }
}

// Every member of the one-sample cascade step, also those no filter operation
// calls, against the generic variant's arithmetic.
TEST(IirKernelTest, OneSampleCascadeStepOfEveryMember) {
  using StepFn = void (*)(float, float*, IirState*);
  const StepFn steps[] = {nullptr,
                          IirBiquadSample32f_Sse2,
                          IirBiquadSample32f_Sse3,
                          IirBiquadSample32f_Ssse3,
                          IirBiquadSample32f_Sse41,
                          IirBiquadSample32f_Avx};
  std::mt19937 rng(5911);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    for (int sections : {1, 2, 5}) {
      Made m = Make(Kind::Biquad, sections, RandomTaps(rng, Kind::Biquad, sections));
      GenericModel model(Kind::Biquad, m.state);
      for (float x : RandomSignal(rng, 40)) {
        float y;
        // One call takes the sample through all sections and updates the state, so the model must
        // step once per call too.
        steps[v](x, &y, m.state);
        const float want = model.Step(x);
        ASSERT_TRUE(SameBits(&y, &want, 4)) << sections;
      }
      // Two floats per section make 8 bytes each.
      EXPECT_TRUE(SameBits(m.state->At<float>(m.state->delayLine), model.z.data(), 8 * size_t(sections)));
      Release(m);
    }
  }
}

using ScaleKernelFn = void (*)(const float*, float, float*, int32_t);

// Checks the argument handling of each scale entry, then the kernels at mixed alignments, and last
// whether long arrays switch to streaming stores at the expected length.
TEST(IirKernelTest, ScaleKernelsAtEveryAlignmentAndPastTheStreamingThreshold) {
  const struct {
    int variant;
    ScaleKernelFn fn;
    int32_t streamGroups;
  } kernels[] = {{VecVariantSse2, IirScaleKernel32f_Sse2, IirScaleStreamGroupsSse2},
                 {VecVariantSse3, IirScaleKernel32f_Sse3, IirScaleStreamGroups},
                 {VecVariantSsse3, IirScaleKernel32f_Ssse3, IirScaleStreamGroups}};
  using ScaleFn = int32_t (*)(const float*, float, float*, int32_t);
  // Unlike the kernel tables this one has a generic entry, so no variant is skipped.
  const ScaleFn entries[] = {IirScale32f_Gen,   IirScale32f_Sse2,  IirScale32f_Sse3,
                             IirScale32f_Ssse3, IirScale32f_Sse41, IirScale32f_Avx};
  EK_VEC_FOR_EACH_VARIANT(v) {
    float a[4] = {1, 2, 3, 4}, b[4] = {9, 9, 9, 9};
    EXPECT_EQ(entries[v](nullptr, 2.0f, b, 4), VecErrNullPointer);
    EXPECT_EQ(entries[v](a, 2.0f, nullptr, 4), VecErrNullPointer);
    EXPECT_EQ(entries[v](a, 2.0f, b, 0), VecErrLength);
    EXPECT_EQ(b[0], 9.0f);
    EXPECT_EQ(entries[v](a, 2.0f, b, 3), VecOk);
    // The fourth value lies past the length of 3 and must still be 9.
    EXPECT_EQ(std::vector<float>(b, b + 4), (std::vector<float>{2, 4, 6, 9}));
  }
  std::mt19937 rng(5909);
  const auto src = RandomSignal(rng, 200);
  for (const auto& k : kernels) {
    if (std::find(VecTestVariants().begin(), VecTestVariants().end(), k.variant) == VecTestVariants().end()) continue;
    SCOPED_TRACE(VecVariantTag(k.variant));
    for (int32_t n : {1, 10, 11, 12, 19, 27, 100})
      for (size_t so : {0, 4, 6, 8, 12})
        for (size_t dOff : {0, 2, 4, 8, 12}) {
          alignas(16) unsigned char in[1024], out[1024];
          std::memcpy(in + so, src.data(), 4 * size_t(n));
          std::memset(out, 0xEE, sizeof out);
          k.fn(reinterpret_cast<const float*>(in + so), -1.75f, reinterpret_cast<float*>(out + dOff), n);
          for (int32_t i = 0; i < n; ++i) {
            float got;
            // Copied out as bytes, because the destination may not be aligned for a float.
            std::memcpy(&got, out + dOff + 4 * size_t(i), 4);
            ASSERT_EQ(got, src[size_t(i)] * -1.75f) << "n " << n << " src+" << so << " dst+" << dOff << " at " << i;
          }
          EXPECT_EQ(out[dOff + 4 * size_t(n)], 0xEE);
          // The byte before the destination exists only when the offset is not zero.
          if (dOff) {
            EXPECT_EQ(out[dOff - 1], 0xEE);
          }
        }
    // In place, just at and just past the streaming threshold.
    for (int32_t groups : {k.streamGroups, k.streamGroups + 1}) {
      std::vector<float> data(size_t(groups) * 8 + 3, 2.0f);
      // Cleared before each call, as a bit left from an earlier one would pass for streaming in
      // this one.
      VecKernelTrace = 0;
      k.fn(data.data(), 0.5f, data.data(), int32_t(data.size()));
      EXPECT_EQ((VecKernelTrace & VecTraceStreaming) != 0, groups > k.streamGroups);
      EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](float f) { return f == 1.0f; }));
    }
  }
}

}  // namespace
