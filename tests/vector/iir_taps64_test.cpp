// IIR filtering with double-precision taps: the filter operation on every path
// against a double-precision model, and the kernels for the other sample formats
// (recursions, feed-forward sums at every alignment, integer conversions).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/vector/iir_test_util.h"

namespace {

using namespace iirtest;

// Builds a function table indexed by the variant number v, so the order of entries has to match
// that numbering. The generic slot is null, which is why the tests that call kernels through these
// tables skip VecVariantGen first.
#define EK_IIR_TAGGED(name) \
  { nullptr, name##_Sse2, name##_Sse3, name##_Ssse3, name##_Sse41, name##_Avx }

// The numeric value also goes into a random seed below (count * 2 + kind), so reordering the
// enumerators would change which taps are tested.
enum class Kind { Direct, Biquad };

// Taps that keep double rounding far below a float ulp: direct forms with at most
// four poles within 0.85, cascades within 0.85, long cascades of allpass sections
// within 0.5 (the bound of the single-precision filters, for the same reason).
std::vector<double> RandomTaps64(std::mt19937& rng, Kind kind, int32_t count) {
  // The result holds 2 * (count + 1) values, b0..bN then a0..aN. From order 5 up the number of
  // poles stays at four, so order 256 is no harder on double rounding than order 4.
  if (kind == Kind::Direct) return RandomDirectTaps<double>(rng, count, std::min(count, 4), 1.25, 0.85);
  // Six values per section: b0, b1, b2, a0, a1, a2. Above eight sections the allpass form is
  // chosen, so the 300-section case uses it and the 8-section case does not.
  return count > 8 ? RandomBiquadTaps<double>(rng, count, true, 0.5)
                   : RandomBiquadTaps<double>(rng, count, false, 0.85);
}

// Gives both kinds one owning handle. Only the direct form goes through a helper that takes a
// variant index; the biquad state starts with a null delay line argument and gets 0 as the second
// member of Made. The caller must hand the result to Release64.
Made Make64(Kind kind, int32_t count, const std::vector<double>& taps) {
  if (kind == Kind::Direct) return MakeDirect64f(VecDispatchIndex, count, taps.data());
  IirState* s = nullptr;
  EXPECT_EQ(IirInitBiquad64f(&s, taps.data(), count, nullptr), VecOk);
  return {s, 0};
}

void Release64(Made m) { ReleaseChecked(m, IirFree64f); }

// The filter in double on the stored taps and delay line, in the generic variant's
// order of operations (so the generic variant matches it bit for bit).
struct Model64 {
  // A state stores its taps without a0: a direct form has b0..bN, a1..aN, and a section has b0,
  // b1, b2, a1, a2. This layout explains the tap offsets here and in the kernel tests.
  Kind kind;
  int32_t n;  // order, or sections
  std::vector<double> t, z;
  // Copies taps and delay line out of the state, so the model and the filter advance separately.
  // Build the model before the filter runs: built afterwards, it would start from the state the
  // filter left behind.
  Model64(Kind k, IirState* s) : kind(k), n(k == Kind::Direct ? s->order : s->sections) {
    const double* p = s->At<double>(s->taps);
    t.assign(p, p + (k == Kind::Direct ? 2 * n + 1 : 5 * n));
    const double* d = s->At<double>(s->delayLine);
    // A direct form has n + 1 delay values. The last is a guard that stays zero, so the update of
    // z[n-1] can read z[n] like any other element.
    z.assign(d, d + (k == Kind::Direct ? n + 1 : 2 * n));
  }
  double Step(double x) {
    if (kind == Kind::Direct) {
      const double* b = t.data();
      // The pointer sits one before a1, so that a[k] is the k-th feedback tap. a[0] is really b[n]
      // and must not be read as a tap.
      const double* a = b + n;
      // Returns before z[0] is added: 0.0 + -0.0 is +0.0, so the sum would lose the sign of a
      // negative zero product.
      if (n == 0) return b[0] * x;
      const double y = z[0] + b[0] * x;
      // Ascending order matters, since each z[j] needs the old z[j+1]. For n = 2: z0 = z1 + (b1 x
      // - a1 y), then z1 = z2 + (b2 x - a2 y), where z2 is the zero guard. The brackets fix the
      // rounding order that the bit-exact check relies on.
      for (int j = 0; j < n; ++j) z[size_t(j)] = z[size_t(j) + 1] + (b[j + 1] * x - a[j + 1] * y);
      return y;
    }
    // The output of a section is the input of the next one and stays in double throughout;
    // rounding to float happens only outside the model.
    for (int s = 0; s < n; ++s) {
      const double* c = &t[5 * size_t(s)];
      double* d = &z[2 * size_t(s)];
      const double y = c[0] * x + d[0];
      // d[0] has to be updated before d[1], because it uses the old d[1]. Regrouping the terms
      // would change the last bits and break the comparison with the generic variant.
      d[0] = (c[1] * x + d[1]) - c[3] * y;
      d[1] = c[2] * x - c[4] * y;
      x = y;
    }
    return x;
  }
  std::vector<double> Run(const std::vector<float>& x) {
    std::vector<double> y;
    for (float v : x) y.push_back(Step(v));
    return y;
  }
};

// Every output within one float ulp of the model (at the model's magnitude), with
// an absolute slack of 2^-45 of the peak for outputs that cancel to near zero.
::testing::AssertionResult WithinUlp(const std::vector<float>& got, const std::vector<double>& want) {
  // The peak covers the whole expected signal, so one large output widens the slack for each of
  // the small ones.
  double peak = 0;
  for (double w : want) peak = std::max(peak, std::abs(w));
  for (size_t i = 0; i < want.size(); ++i) {
    // The ulp is the gap from |want| up to the next float, for example 2^-23 at 1.0. If want
    // overflows float, f is infinite and the ulp becomes NaN, so infinite outputs have to be
    // compared directly, as the integrator test does.
    const float f = std::abs(float(want[i]));
    const double ulp = double(std::nextafter(f, std::numeric_limits<float>::infinity())) - double(f);
    const double err = std::abs(double(got[i]) - want[i]);
    // Written as a negated <= so that a NaN in the output, the model or the ulp counts as a
    // failure; err > limit would be false for NaN and let it pass.
    if (!(err <= ulp + std::ldexp(peak, -45)))
      return ::testing::AssertionFailure()
             << "at " << i << ": got " << got[i] << ", want " << want[i] << " (error " << err << ", ulp " << ulp << ")";
  }
  return ::testing::AssertionSuccess();
}

// Runs x through one state in calls of the given lengths and sends what is left in one final call.
// With no lengths given, the whole signal goes in a single call.
std::vector<float> Filter64(IirState* s, const std::vector<float>& x, std::initializer_list<int> calls = {}) {
  std::vector<float> y(x.size());
  size_t at = 0;
  for (int n : calls) {
    EXPECT_EQ(IirFilter32fTaps64f(x.data() + at, y.data() + at, n, s), VecOk);
    at += size_t(n);
  }
  // Skipped when the listed calls used up the signal, as 1 + 7 + 2492 = 2500 does, because a
  // length of 0 is rejected with VecErrLength.
  if (at < x.size()) {
    EXPECT_EQ(IirFilter32fTaps64f(x.data() + at, y.data() + at, int32_t(x.size() - at), s), VecOk);
  }
  return y;
}

// ---- the filter operation ----------------------------------------------------------

TEST(IirTaps64Test, BadArgumentsTouchNothing) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    // Nonzero delay values make a wrongful clear or update visible. A delay line of zeros would
    // look the same after being cleared.
    const double delay[2] = {0.5, -1.5};
    IirState* s18 = nullptr;
    ASSERT_EQ(IirInitBiquad64f(&s18, std::vector<double>{1, 2, 1, 1, -0.5, 0.25}.data(), 1, delay), VecOk);
    Made s17 = MakeDirect64f(v, 2, std::vector<double>{1, 2, 1, 1, -0.5, 0.25}.data());
    // MakeDirect64f gets no delay values here, so one is written straight into the state for the
    // same purpose.
    s17.state->At<double>(s17.state->delayLine)[0] = 0.75;
    IirState* s02 = nullptr;
    // A valid single-precision state serves as the wrong object: the pointer is good and only the
    // type of state differs, so VecErrWrongObject is expected rather than a null pointer error.
    ASSERT_EQ(IirInitBiquad32f(&s02, std::vector<float>{1, 2, 1, 1, -0.5f, 0.25f}.data(), 1, nullptr), VecOk);
    std::vector<float> src(16, 1.0f), dst(16, 7.0f);
    for (IirState* s : {s18, s17.state}) {
      EXPECT_EQ(IirFilter32fTaps64f(src.data(), dst.data(), 0, s), VecErrLength);
      EXPECT_EQ(IirFilter32fTaps64f(src.data(), dst.data(), -3, s), VecErrLength);
      EXPECT_EQ(IirFilter32fTaps64f(nullptr, dst.data(), 16, s), VecErrNullPointer);
      EXPECT_EQ(IirFilter32fTaps64f(src.data(), nullptr, 16, s), VecErrNullPointer);
    }
    EXPECT_EQ(IirFilter32fTaps64f(src.data(), dst.data(), 16, nullptr), VecErrNullPointer);
    EXPECT_EQ(IirFilter32fTaps64f(src.data(), dst.data(), 16, s02), VecErrWrongObject);
    // The destination still holds its fill value after the whole series of rejected calls, so none
    // of them wrote output before finding the error.
    EXPECT_EQ(dst, std::vector<float>(16, 7.0f));
    EXPECT_TRUE(SameBits(s18->At<double>(s18->delayLine), delay, sizeof delay));
    EXPECT_EQ(s17.state->At<double>(s17.state->delayLine)[0], 0.75);
    EXPECT_EQ(s02->At<float>(s02->delayLine)[0], 0.0f);
    EXPECT_EQ(IirFree64f(s18), VecOk);
    Release64(s17);
    EXPECT_EQ(IirFree32f(s02), VecOk);
  }
}

// At order 0 the tap is first rounded to float, and that float picks the path. 1.0 + 1e-12 rounds
// to 1.0f and must copy, -0.0 equals 0.0f and must clear, and 3.0000000001 scales by 3.0f.
TEST(IirTaps64Test, OrderZeroCopiesClearsOrScalesByB0AsFloat) {
  const uint32_t special[] = {0x7FA00001u, 0xFFC12345u, 0x80000000u, 0x7F800000u,
                              0x00000003u, 0x3F800000u, 0xC0490FDBu};
  std::vector<float> src(29);
  // The patterns go in as raw bits, so NaN payloads reach the filter unchanged. The length of 29
  // is not a multiple of 4, which leaves a remainder after any four-wide loop.
  for (size_t i = 0; i < src.size(); ++i) std::memcpy(&src[i], &special[i % 7], 4);
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (double b0 : {1.0, 1.0 + 1e-12, 0.0, -0.0, 3.0000000001}) {
      Made m = MakeDirect64f(v, 0, std::vector<double>{b0, 1.0}.data());
      std::vector<float> dst(src.size(), 5.0f);
      ASSERT_EQ(IirFilter32fTaps64f(src.data(), dst.data(), int32_t(src.size()), m.state), VecOk);
      const float f = float(b0);
      for (size_t i = 0; i < src.size(); ++i) {
        // Clearing differs from multiplying by zero: infinity or NaN times 0 would give NaN,
        // whereas the clear path must write +0.0 for such samples too.
        const float want = f == 1.0f ? src[i] : f == 0.0f ? 0.0f : src[i] * f;
        // A scaled NaN only has to remain a NaN, as its payload is not pinned down. A copied NaN
        // (f == 1) takes the other branch and must keep its exact bits.
        if (std::isnan(want) && f != 1.0f)
          EXPECT_TRUE(std::isnan(dst[i]));
        else
          EXPECT_TRUE(SameBits(&dst[i], &want, 4)) << "b0 " << b0 << " at " << i;
      }
      // Order 0 still owns one delay value, the guard, and filtering must leave its eight bytes
      // zero.
      EXPECT_TRUE(SameBits(m.state->At<double>(m.state->delayLine), "\0\0\0\0\0\0\0\0", 8)) << "guard";
      Release64(m);
    }
  }
}

TEST(IirTaps64Test, EveryVariantIsWithinAnUlpOfTheDoubleModel) {
  std::mt19937 rng(6001);
  const auto x = RandomSignal(rng, 4096);
  const struct {
    Kind kind;
    std::vector<int> counts;
  } cases[] = {{Kind::Direct, {1, 2, 3, 4, 5, 8, 255, 256}}, {Kind::Biquad, {1, 2, 3, 4, 5, 6, 7, 8, 300}}};
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (const auto& c : cases)
      for (int count : c.counts) {
        SCOPED_TRACE(std::string(c.kind == Kind::Direct ? "II17 " : "II18 ") + std::to_string(count));
        // The seed depends on kind and count alone: direct 3 gives 6, biquad 3 gives 7. Every
        // variant therefore filters the same taps, and a failure in one can be compared with the
        // others.
        std::mt19937 filterRng(uint32_t(count * 2 + int(c.kind)));
        Made m = Make64(c.kind, count, RandomTaps64(filterRng, c.kind, count));
        Model64 model(c.kind, m.state);
        const auto want = model.Run(x);
        const auto got = Filter64(m.state, x);
        EXPECT_TRUE(WithinUlp(got, want));
        // Only the generic variant shares the model's order of operations, so only here are bits
        // compared: the outputs after rounding each double to float, and the delay line, including
        // the guard of a direct form.
        if (v == VecVariantGen) {
          std::vector<float> rounded(want.begin(), want.end());
          EXPECT_TRUE(SameBits(got.data(), rounded.data(), 4 * x.size()));
          EXPECT_TRUE(SameBits(m.state->At<double>(m.state->delayLine), model.z.data(), 8 * model.z.size()));
        }
        Release64(m);
      }
  }
}

// From a state the sample path filled, n samples through the variant and the model:
// n = 4N (4S) takes the sample path, 4N+1 (4S+1) the block path (S = 1, n = 5: a
// feedback count of 3, all remainder).
TEST(IirTaps64Test, SamplePathAndBlockPathMeetAtTheirBoundary) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (Kind kind : {Kind::Direct, Kind::Biquad})
      for (int32_t count : {1, 2, 3, 4, 5, 8})
        for (int32_t extra : {0, 1, 2, 7}) {
          const int32_t n = 4 * count + extra;
          SCOPED_TRACE(std::to_string(count) + " n " + std::to_string(n));
          std::mt19937 rng(uint32_t(6002 + count));
          Made m = Make64(kind, count, RandomTaps64(rng, kind, count));
          Model64 model(kind, m.state);
          // The prefix has exactly 4 * count samples, so it takes the sample path and leaves
          // realistic delay values behind. Both signals come from the same generator in this
          // order, so swapping them would change the data.
          const auto prefix = RandomSignal(rng, size_t(4 * count)), x = RandomSignal(rng, size_t(n));
          EXPECT_TRUE(WithinUlp(Filter64(m.state, prefix), model.Run(prefix)));
          EXPECT_TRUE(WithinUlp(Filter64(m.state, x), model.Run(x)));
          const double* line = m.state->At<double>(m.state->delayLine);
          // The paths reach the delay line by different sequences of operations, so it is compared
          // with a tolerance instead of bit for bit.
          for (size_t j = 0; j < model.z.size(); ++j) EXPECT_NEAR(line[j], model.z[j], 1e-13) << "z" << j;
          if (kind == Kind::Direct) {
            // The guard needs exact equality: a tiny leftover here would be added into the last
            // delay value at the next step.
            EXPECT_EQ(line[count], 0.0);
          }
          Release64(m);
        }
  }
}

TEST(IirTaps64Test, LongRecursionsNeverTakeTheBlockPath) {
  std::mt19937 rng(6003);
  // With a count of 256, 1024 samples are exactly 4N (4S), the longest call that takes the sample
  // path by the rule of the boundary test above.
  const auto x = RandomSignal(rng, 1024);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    for (Kind kind : {Kind::Direct, Kind::Biquad}) {
      Made m = Make64(kind, 256, RandomTaps64(rng, kind, 256));
      Model64 model(kind, m.state);
      // Both work buffers, IirBlockLength doubles each, are filled with a marker byte. The block
      // path would write its intermediate sums there, so an intact marker afterwards shows it did
      // not run.
      for (uint32_t buffer : {m.state->workBuffer, m.state->workBuffer2})
        std::memset(m.state->At<char>(buffer), 0x5C, 8 * IirBlockLength);
      EXPECT_TRUE(WithinUlp(Filter64(m.state, x), model.Run(x)));
      for (uint32_t buffer : {m.state->workBuffer, m.state->workBuffer2}) {
        const auto* w = m.state->At<unsigned char>(buffer);
        EXPECT_TRUE(std::all_of(w, w + 8 * IirBlockLength, [](unsigned char c) { return c == 0x5C; }));
      }
      Release64(m);
    }
  }
}

TEST(IirTaps64Test, SplitCallsAndRetuningCarryTheDelayLine) {
  std::mt19937 rng(6004);
  const auto x = RandomSignal(rng, 2500);
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (Kind kind : {Kind::Direct, Kind::Biquad}) {
      // Six poles either way: order 6, or three sections of order 2.
      const int32_t count = kind == Kind::Direct ? 6 : 3;
      const auto taps = RandomTaps64(rng, kind, count);
      // In the first split, the calls of 1 and 7 samples lie below 4 * count (24 or 12) and take
      // the sample path, while 2492 takes the block path. The delay line must therefore carry over
      // from one path to the other.
      for (std::initializer_list<int> calls : {std::initializer_list<int>{}, {1, 7, 2492}, {1024, 1024, 452}}) {
        Made m = Make64(kind, count, taps);
        Model64 model(kind, m.state);
        EXPECT_TRUE(WithinUlp(Filter64(m.state, x, calls), model.Run(x))) << calls.size();
        Release64(m);
      }
      Made m = Make64(kind, count, taps);
      Model64 model(kind, m.state);
      const std::vector<float> head(x.begin(), x.begin() + 1000), tail(x.begin() + 1000, x.end());
      EXPECT_TRUE(WithinUlp(Filter64(m.state, head), model.Run(head)));
      ASSERT_EQ(IirSetTaps64f(RandomTaps64(rng, kind, count).data(), m.state), VecOk);
      // Built after the tap change to pick up the new taps from the state, then given the old
      // model's delay values. If IirSetTaps64f cleared or altered the delay line, the start of the
      // tail would no longer match.
      Model64 retuned(kind, m.state);
      retuned.z = model.z;
      EXPECT_TRUE(WithinUlp(Filter64(m.state, tail), retuned.Run(tail))) << "retuned";
      // In place on the block path gives what separate arrays give.
      Made a = Make64(kind, count, taps), b = Make64(kind, count, taps);
      std::vector<float> y = x;
      ASSERT_EQ(IirFilter32fTaps64f(y.data(), y.data(), int32_t(y.size()), b.state), VecOk);
      EXPECT_EQ(Filter64(a.state, x), y);
      Release64(m), Release64(a), Release64(b);
    }
  }
}

// Between sections the signal stays double: a cascade equals its sections applied in
// double, and differs from separate filters chained through float.
TEST(IirTaps64Test, CascadeKeepsDoublesBetweenSections) {
  std::mt19937 rng(6005);
  const auto x = RandomSignal(rng, 600);
  EK_VEC_FOR_EACH_VARIANT(v) {
    const auto taps = RandomTaps64(rng, Kind::Biquad, 3);
    Made whole = Make64(Kind::Biquad, 3, taps);
    Model64 model(Kind::Biquad, whole.state);
    const auto y = Filter64(whole.state, x);
    EXPECT_TRUE(WithinUlp(y, model.Run(x)));
    std::vector<float> chained = x;
    for (int s = 0; s < 3; ++s) {
      // Section s occupies taps 6s to 6s + 5 in the input layout, which still includes a0.
      Made one = Make64(Kind::Biquad, 1, std::vector<double>(taps.begin() + 6 * s, taps.begin() + 6 * s + 6));
      chained = Filter64(one.state, chained);
      Release64(one);
    }
    // One differing sample is enough. The chained version rounds to float twice along the way, so
    // identical output would suggest that the cascade rounds between its sections as well.
    EXPECT_NE(chained, y);
    Release64(whole);
  }
}

// An integrator (c1 = 1) grows without any clamping: the float output overflows to
// +inf while the delay line keeps the double sum.
TEST(IirTaps64Test, IntegratorOverflowsOnlyInTheFloatOutput) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    // For order 1, a call of 4 samples is the longest on the sample path and 20 samples take the
    // block path.
    for (int32_t n : {4, 20}) {
      // The taps b = {1, 0}, a = {1, -1} give y[i] = x[i] + y[i-1].
      Made m = MakeDirect64f(v, 1, std::vector<double>{1, 0, 1, -1}.data());
      const std::vector<float> x(size_t(n), 1e38f);
      const auto y = Filter64(m.state, x);
      for (int32_t i = 0; i < n; ++i) {
        // With 1e38 per step, the third output, 3e38, still fits a float and the fourth, 4e38,
        // exceeds the maximum of about 3.4e38 and becomes infinity. A float times a small integer
        // is exact in double, so exact comparison is valid.
        const double want = double(i + 1) * double(1e38f);
        EXPECT_EQ(y[size_t(i)],
                  want > std::numeric_limits<float>::max() ? std::numeric_limits<float>::infinity() : float(want))
            << i;
      }
      // The single delay value is b1 x - a1 y, which here is the last output itself, still finite
      // in double.
      EXPECT_EQ(m.state->At<double>(m.state->delayLine)[0], double(n) * double(1e38f));
      Release64(m);
    }
  }
}

// ---- the kernels ---------------------------------------------------------------------

// The plain recursion y[N+i] = w[i] - sum a_k y[N+i-k].
std::vector<double> PlainRecursion(const std::vector<double>& w, std::vector<double> y, const double* a, int32_t n) {
  // y comes in holding the N earlier outputs, oldest first, and grows by one per step. For N = 2
  // and i = 0 the sum reads y[1] for a1 and y[0] for a2. a[0] is not read.
  for (size_t i = 0; i < w.size(); ++i) {
    double acc = w[i];
    for (int32_t k = 1; k <= n; ++k) acc -= a[k] * y[size_t(n) + i - size_t(k)];
    y.push_back(acc);
  }
  return y;
}

using FeedBackF = void (*)(const double*, double*, int32_t, const double*, int32_t, float*);
using FeedBack64 = void (*)(const double*, double*, int32_t, const double*, int32_t);
using FeedBackS = void (*)(const double*, double*, int32_t, const double*, int32_t, int32_t*, int32_t);
using FeedBackH = void (*)(const double*, double*, int32_t, const double*, int32_t, int16_t*, int32_t);
using BqFeedBackF = void (*)(const double*, double*, int32_t, const double*, float*);
using BqFeedBack64 = void (*)(const double*, double*, int32_t, const double*);
using BqFeedBackS = void (*)(const double*, double*, int32_t, const double*, int32_t*, int32_t);
using BqFeedBackH = void (*)(const double*, double*, int32_t, const double*, int16_t*, int32_t);
// The feedback kernels share one layout: w holds the feed-forward sums, y starts with the N
// previous outputs, and output i lands at index N + i of the destination. The integer versions
// also take a scale factor at the end.
const FeedBackF kFeedBackF[] = EK_IIR_TAGGED(IirFeedBack32fTaps64f);
const FeedBack64 kFeedBack64[] = EK_IIR_TAGGED(IirFeedBack64f);
const FeedBackS kFeedBackS[] = EK_IIR_TAGGED(IirFeedBack32sTaps64f);
const FeedBackH kFeedBackH[] = EK_IIR_TAGGED(IirFeedBack16sTaps64f);
// The biquad versions take no order argument, as the order is fixed at two.
const BqFeedBackF kBqFeedBackF[] = EK_IIR_TAGGED(IirBiquadFeedBack32fTaps64f);
const BqFeedBack64 kBqFeedBack64[] = EK_IIR_TAGGED(IirBiquadFeedBack64f);
const BqFeedBackS kBqFeedBackS[] = EK_IIR_TAGGED(IirBiquadFeedBack32sTaps64f);
const BqFeedBackH kBqFeedBackH[] = EK_IIR_TAGGED(IirBiquadFeedBack16sTaps64f);

// Each feedback kernel (general order and biquad, every output format) against the
// plain recursion: dst[N ...] converted, dst[0 .. N-1] and everything past the last
// output left alone, the last N outputs in y.
TEST(IirTaps64KernelTest, FeedBackKernelsFollowThePlainRecursion) {
  std::mt19937 rng(6006);
  std::uniform_real_distribution<double> u(-100.0, 100.0);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    for (int32_t order : {1, 2, 3, 4, 5, 8}) {
      Made m = MakeDirect64f(v, order, RandomTaps64(rng, Kind::Direct, order).data());
      const double* a = m.state->At<double>(m.state->taps) + order;
      const double* mat = m.state->At<double>(m.state->feedbackMatrix);
      IirState* bq = nullptr;
      // Creating and freeing through the tables indexed by v uses the functions of the variant
      // under test directly, without the dispatched entry points.
      ASSERT_EQ(IirInitBiquad64fTable[v](&bq, RandomTaps64(rng, Kind::Biquad, 1).data(), 1, nullptr), VecOk);
      // Stored taps 3 and 4 of a section are a1 and a2. The leading 1 only fills index 0, which
      // PlainRecursion skips.
      const double aBq[3] = {1, bq->At<double>(bq->taps)[3], bq->At<double>(bq->taps)[4]};
      for (int32_t count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 17}) {
        // form % 4 selects the output format (0 float, 1 double, 2 32-bit, 3 16-bit), and forms 4
        // to 7 are the biquad kernels, which run only at order 2.
        for (int form = 0; form < 8; ++form) {
          const bool biquad = form >= 4;
          if (biquad && order != 2) continue;
          SCOPED_TRACE("order " + std::to_string(order) + " count " + std::to_string(count) + " form " +
                       std::to_string(form));
          std::vector<double> w(static_cast<size_t>(count)), y0(static_cast<size_t>(order));
          for (double& e : w) e = u(rng);
          for (double& e : y0) e = u(rng);
          const auto want = PlainRecursion(w, y0, biquad ? aBq : a, order);
          alignas(16) double wbuf[24];
          std::copy(w.begin(), w.end(), wbuf);
          alignas(16) double y[40];
          // The largest case uses 8 + 17 = 25 entries, so 40 leaves marked space behind the
          // outputs where a stray write would show.
          std::fill(y, y + 40, -7.0);
          std::copy(y0.begin(), y0.end(), y);
          float df[40];
          int32_t ds[40];
          int16_t dh[40];
          std::fill(df, df + 40, -9.0f), std::fill(ds, ds + 40, -9), std::fill(dh, dh + 40, int16_t(-9));
          const double* bqRows = bq->At<double>(bq->feedbackMatrix);
          switch (form) {
            case 0: kFeedBackF[v](wbuf, y, count, mat, order, df); break;
            case 1: kFeedBack64[v](wbuf, y, count, mat, order); break;
            case 2: kFeedBackS[v](wbuf, y, count, mat, order, ds, 0); break;
            case 3: kFeedBackH[v](wbuf, y, count, mat, order, dh, 0); break;
            case 4: kBqFeedBackF[v](wbuf, y, count, bqRows, df); break;
            case 5: kBqFeedBack64[v](wbuf, y, count, bqRows); break;
            case 6: kBqFeedBackS[v](wbuf, y, count, bqRows, ds, 0); break;
            case 7: kBqFeedBackH[v](wbuf, y, count, bqRows, dh, 0); break;
          }
          const size_t end = size_t(order + count);
          // The caller needs the last N values of y as history for its next block. If count is
          // less than N, part of them is old history: order 8 with count 2 checks y[2] to y[9], of
          // which y[2] to y[7] were there before the call.
          for (size_t i = end - size_t(order); i < end; ++i)
            EXPECT_NEAR(y[i], want[i], 1e-9 * (1 + std::abs(want[i]))) << "y " << i;
          if (form == 1 || form == 5) {  // the double kernels store every output
            for (size_t i = size_t(order); i < end; ++i) EXPECT_NEAR(y[i], want[i], 1e-9 * (1 + std::abs(want[i])));
          }
          EXPECT_EQ(y[end], -7.0);
          for (size_t i = 0; i < 40; ++i) {
            const bool out = i >= size_t(order) && i < end;
            // Outside the output range the expected value is the fill value -9, so the integer
            // branches below check results and untouched entries with one comparison. nearbyint
            // rounds ties to even in the default rounding mode.
            const double r = out ? std::nearbyint(want[i]) : -9.0, r16 = std::clamp(r, -32768.0, 32767.0);
            if (form % 4 == 0) {
              EXPECT_TRUE(out ? WithinUlp({df[i]}, {want[i]}) : ::testing::AssertionResult(df[i] == -9.0f)) << i;
            } else if (form % 4 == 2) {
              EXPECT_EQ(ds[i], int32_t(r)) << i;
            } else if (form % 4 == 3) {
              EXPECT_EQ(dh[i], int16_t(r16)) << i;
            }
          }
        }
      }
      EXPECT_EQ(IirFree64fTable[v](bq), VecOk);
      Release64(m);
    }
  }
}

using FeedForwardFn32f = void (*)(const float*, double*, int32_t, const double*, int32_t);
using FeedForwardFn64f = void (*)(const double*, double*, int32_t, const double*, int32_t);
using FeedForwardFn32s = void (*)(const int32_t*, double*, int32_t, const double*, int32_t);
using FeedForwardFn16s = void (*)(const int16_t*, double*, int32_t, const double*, int32_t);
// In the feed-forward kernels, the source starts with the N samples before the block, so a kernel
// reads count + N samples and writes count sums.
const FeedForwardFn32f kFeedForward32f[] = EK_IIR_TAGGED(IirFeedForward32fTaps64f);
const FeedForwardFn64f kFeedForward64f[] = EK_IIR_TAGGED(IirFeedForward64f);
const FeedForwardFn32s kFeedForward32s[] = EK_IIR_TAGGED(IirFeedForward32sTaps64f);
const FeedForwardFn16s kFeedForward16s[] = EK_IIR_TAGGED(IirFeedForward16sTaps64f);
using BqFeedForwardFn32f = void (*)(const float*, double*, int32_t, const double*);
using BqFeedForwardFn64f = void (*)(const double*, double*, int32_t, const double*);
using BqFeedForwardFn32s = void (*)(const int32_t*, double*, int32_t, const double*);
using BqFeedForwardFn16s = void (*)(const int16_t*, double*, int32_t, const double*);
const BqFeedForwardFn32f kBqFeedForward32f[] = EK_IIR_TAGGED(IirBiquadFeedForward32fTaps64f);
const BqFeedForwardFn64f kBqFeedForward64f[] = EK_IIR_TAGGED(IirBiquadFeedForward64f);
const BqFeedForwardFn32s kBqFeedForward32s[] = EK_IIR_TAGGED(IirBiquadFeedForward32sTaps64f);
const BqFeedForwardFn16s kBqFeedForward16s[] = EK_IIR_TAGGED(IirBiquadFeedForward16sTaps64f);

// Copies the samples to `offset` bytes into a buffer of exactly their size, so the
// sanitizer sees any read past the last one.
template <class T>
struct Placed {
  std::vector<unsigned char> raw;
  Placed(const std::vector<T>& v, size_t offset) : raw(offset + sizeof(T) * v.size()) {
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes. This happens for order 0 with count 0.
    if (!v.empty()) std::memcpy(raw.data() + offset, v.data(), sizeof(T) * v.size());
  }
  // The object does not remember its offset, so callers must pass the one given to the
  // constructor.
  const T* at(size_t offset) const { return reinterpret_cast<const T*>(raw.data() + offset); }
};

// Every feed-forward kernel against the plain sums, every source format at every
// offset within 16 bytes (the same sums at each), count 0 writing nothing.
TEST(IirTaps64KernelTest, FeedForwardSumsAtEverySourceOffset) {
  std::mt19937 rng(6007);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    for (int32_t order : {0, 1, 2, 3, 4, 5, 8}) {
      alignas(16) double vectors[2 * 9];
      // Each tap is stored twice in a row, so one aligned 16-byte load yields it in both lanes.
      // Tap k sits at 2k and 2k + 1, and 2 * 9 entries are enough for order 8.
      for (int32_t k = 0; k <= order; ++k) vectors[2 * k] = vectors[2 * k + 1] = u(rng);
      for (int32_t count : {0, 1, 2, 3, 5, 8, 9, 12, 17}) {
        const size_t len = size_t(count + order);
        std::vector<double> s64(len);
        std::vector<float> s32f(len);
        std::vector<int32_t> s32s(len);
        std::vector<int16_t> s16s(len);
        for (size_t i = 0; i < len; ++i) {
          s64[i] = u(rng), s32f[i] = float(u(rng));
          // The factors keep the products inside the integer ranges (2e9 is below 2^31, 32000
          // below 32768), so the casts are well defined.
          s32s[i] = int32_t(u(rng) * 2e9), s16s[i] = int16_t(u(rng) * 32000);
        }
        // The most negative value has no positive counterpart in 32 bits, so a conversion that
        // negates or takes a magnitude would get it wrong.
        if (len) s32s[0] = std::numeric_limits<int32_t>::min();
        for (int format = 0; format < 4; ++format) {
          std::vector<double> want(static_cast<size_t>(count)), scale(static_cast<size_t>(count));
          for (int32_t i = 0; i < count; ++i) {
            double acc = 0, mag = 1;
            // Tap k multiplies the sample k places before the newest. For order 2 and i = 0 the
            // sum is b2 x[0] + b1 x[1] + b0 x[2], taken in that order.
            for (int32_t k = order; k >= 0; --k) {
              const size_t at = size_t(i + order - k);
              const double x = format == 0   ? s64[at]
                               : format == 1 ? double(s32f[at])
                               : format == 2 ? double(s32s[at])
                                             : double(s16s[at]);
              acc += vectors[2 * k] * x, mag += std::abs(vectors[2 * k] * x);
            }
            // The tolerance follows the sum of the term magnitudes, not the result, because terms
            // of opposite sign can cancel to a small sum that still carries the rounding error of
            // the large ones.
            want[size_t(i)] = acc, scale[size_t(i)] = mag;
          }
          // Declared outside the biquad loop, so at order 2 the biquad kernels must also match the
          // general kernel bit for bit, besides matching themselves across offsets.
          std::vector<double> first;
          for (bool biquad : {false, true}) {
            if (biquad && order != 2) continue;
            for (size_t offset = 0; offset < 16; ++offset) {
              alignas(16) double w[20];
              std::fill(w, w + 20, -3.0);
              const Placed<double> p64(s64, offset);
              const Placed<float> p32f(s32f, offset);
              const Placed<int32_t> p32s(s32s, offset);
              const Placed<int16_t> p16s(s16s, offset);
              switch (format + 4 * biquad) {
                case 0: kFeedForward64f[v](p64.at(offset), w, count, vectors, order); break;
                case 1: kFeedForward32f[v](p32f.at(offset), w, count, vectors, order); break;
                case 2: kFeedForward32s[v](p32s.at(offset), w, count, vectors, order); break;
                case 3: kFeedForward16s[v](p16s.at(offset), w, count, vectors, order); break;
                case 4: kBqFeedForward64f[v](p64.at(offset), w, count, vectors); break;
                case 5: kBqFeedForward32f[v](p32f.at(offset), w, count, vectors); break;
                case 6: kBqFeedForward32s[v](p32s.at(offset), w, count, vectors); break;
                case 7: kBqFeedForward16s[v](p16s.at(offset), w, count, vectors); break;
              }
              // For count 0 this is w[0], so the check also proves that nothing was written.
              EXPECT_EQ(w[count], -3.0);
              const std::vector<double> got(w, w + count);
              for (int32_t i = 0; i < count; ++i)
                ASSERT_NEAR(got[size_t(i)], want[size_t(i)], 1e-14 * scale[size_t(i)])
                    << "format " << format << " biquad " << biquad << " order " << order << " count " << count
                    << " offset " << offset << " at " << i;
              if (first.empty())
                first = got;
              else
                EXPECT_TRUE(SameBits(first.data(), got.data(), 8 * got.size()));
            }
          }
        }
      }
    }
  }
}

// Integer and float conversions of the one-sample steps and the feedback kernels.
struct Conversion {
  // The expected result is value * 2^-sf, rounded and saturated to the format. feedBack16 applies
  // to the general 16-bit feedback kernel only; the steps and the biquad feedback kernel are
  // checked against step16.
  double value;
  int32_t sf;
  int16_t step16, feedBack16;
  int32_t out32;
};
const double kNaN = std::numeric_limits<double>::quiet_NaN(), kInf = std::numeric_limits<double>::infinity();
// Ties go to even: 2.5 gives 2, and 7 with sf 1 is 3.5 and gives 4. A negative sf scales up:
// -20000 with sf -1 is -40000, which fits 32 bits but saturates to -32768 in 16. The NaN row is
// the only one where step16 and feedBack16 differ.
const Conversion kConversions[] = {
    {2.5, 0, 2, 2, 2},
    {3.5, 0, 4, 4, 4},
    {-2.5, 0, -2, -2, -2},
    {32767.6, 0, 32767, 32767, 32768},
    {-32768.5, 0, -32768, -32768, -32768},
    {40000, 0, 32767, 32767, 40000},
    {-40000, 0, -32768, -32768, -40000},
    {1e10, 0, 32767, 32767, 2147483647},
    {-1e10, 0, -32768, -32768, -2147483647 - 1},
    {3e9, 0, 32767, 32767, 2147483647},
    {-3e9, 0, -32768, -32768, -2147483647 - 1},
    {2147483647.4, 0, 32767, 32767, 2147483647},
    {kInf, 0, 32767, 32767, 2147483647},
    {-kInf, 0, -32768, -32768, -2147483647 - 1},
    {kNaN, 0, -32768, 32767, 2147483647},
    {5, 1, 2, 2, 2},
    {7, 1, 4, 4, 4},
    {3, -2, 12, 12, 12},
    {-20000, -1, -32768, -32768, -40000},
};

using Step16 = void (*)(int32_t, int16_t*, IirState*, uint32_t, int32_t);
using Step32 = void (*)(int32_t, int32_t*, IirState*, uint32_t, int32_t);
using Keep16 = void (*)(int32_t, int16_t*, double*, IirState*, uint32_t, int32_t);
using Keep32 = void (*)(int32_t, int32_t*, double*, IirState*, uint32_t, int32_t);
const Step16 kDirect16[] = EK_IIR_TAGGED(IirDirectSample16sTaps64f);
const Step32 kDirect32[] = EK_IIR_TAGGED(IirDirectSample32sTaps64f);
// The Keep versions return the output twice, as a converted integer and as the double before
// scaling.
const Keep16 kKeep16[] = EK_IIR_TAGGED(IirDirectSampleKeep16sTaps64f);
const Keep32 kKeep32[] = EK_IIR_TAGGED(IirDirectSampleKeep32sTaps64f);
const Step16 kBiquad16[] = EK_IIR_TAGGED(IirBiquadSample16sTaps64f);
const Step32 kBiquad32[] = EK_IIR_TAGGED(IirBiquadSample32sTaps64f);

// y = value * 1 (b0 the value) through order-0 direct forms (whose delay line stays as it is) and
// pass-through sections; y = w through recursions with zero feedback taps, in the
// stepped part (count 4) and one at a time (count 1).
TEST(IirTaps64KernelTest, IntegerConversionsRoundSaturateAndScale) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    for (const Conversion& c : kConversions) {
      SCOPED_TRACE("value " + std::to_string(c.value) + " sf " + std::to_string(c.sf));
      // With an input sample of 1, b0 * x is the value under test itself, which brings fractions,
      // infinities and NaN to the conversion through an integer input.
      const double b0 = c.value;
      const int32_t x = 1;
      Made direct = MakeDirect64f(v, 0, std::vector<double>{b0, 1.0}.data());
      double* guard = direct.state->At<double>(direct.state->delayLine);
      *guard = 0.0;
      int16_t h = 1, hk = 1;
      int32_t s = 1, sk = 1;
      double y16 = 0, y32 = 0;
      kDirect16[v](x, &h, direct.state, 0, c.sf);
      kKeep16[v](x, &hk, &y16, direct.state, 0, c.sf);
      kDirect32[v](x, &s, direct.state, 0, c.sf);
      kKeep32[v](x, &sk, &y32, direct.state, 0, c.sf);
      EXPECT_EQ(h, c.step16);
      EXPECT_EQ(hk, c.step16);
      EXPECT_EQ(s, c.out32);
      EXPECT_EQ(sk, c.out32);
      const double unscaled = b0 * x;
      // For value 5 with sf 1 the integer is 2 while the kept double is still 5. Bits are compared
      // because NaN is unequal to itself.
      EXPECT_TRUE(SameBits(&y16, &unscaled, 8) && SameBits(&y32, &unscaled, 8)) << "Keep output unscaled";
      EXPECT_EQ(*guard, 0.0);
      Release64(direct);
      IirState* bq = nullptr;
      ASSERT_EQ(IirInitBiquad64fTable[v](&bq, std::vector<double>{b0, 0, 0, 1, 0, 0}.data(), 1, nullptr), VecOk);
      kBiquad16[v](x, &h, bq, 0, c.sf);
      // With an infinite output, the zero feedback taps form inf * 0 = NaN in the delay line.
      // Without this reset, the 32-bit step would add that NaN to its output.
      std::fill(bq->At<double>(bq->delayLine), bq->At<double>(bq->delayLine) + 2, 0.0);  // inf * 0 left NaN
      kBiquad32[v](x, &s, bq, 0, c.sf);
      EXPECT_EQ(h, c.step16);
      EXPECT_EQ(s, c.out32);
      // Recursions with zero feedback taps: y = w (not for infinite sums, which the
      // zero weights of the look-ahead rows turn into NaN).
      if (std::isinf(c.value)) {
        // The continue skips the cleanup at the end of the loop, so the section is freed here; the
        // order-1 filter has not been created yet.
        EXPECT_EQ(IirFree64fTable[v](bq), VecOk);
        continue;
      }
      Made pass = MakeDirect64f(v, 1, std::vector<double>{1, 0, 1, 0}.data());
      const double* mat = pass.state->At<double>(pass.state->feedbackMatrix);
      const double* rows = bq->At<double>(bq->feedbackMatrix);
      for (int32_t count : {4, 1}) {
        // y is not reset between the four calls. With zero feedback taps a finite leftover adds
        // nothing, and in the NaN row each output is NaN regardless.
        alignas(16) double w[4] = {c.value, c.value, c.value, c.value}, y[8] = {0, 0};
        int16_t d16[8] = {}, b16[8] = {};
        int32_t d32[8] = {}, b32[8] = {};
        kFeedBackH[v](w, y, count, mat, 1, d16, c.sf);
        kFeedBackS[v](w, y, count, mat, 1, d32, c.sf);
        kBqFeedBackH[v](w, y, count, rows, b16, c.sf);
        kBqFeedBackS[v](w, y, count, rows, b32, c.sf);
        for (int32_t i = 0; i < count; ++i) {
          // Outputs start after the history: at index 1 for order 1 and at index 2 for the biquad
          // kernels.
          EXPECT_EQ(d16[1 + i], c.feedBack16) << count;
          EXPECT_EQ(d32[1 + i], c.out32) << count;
          EXPECT_EQ(b16[2 + i], c.step16) << count;
          EXPECT_EQ(b32[2 + i], c.out32) << count;
        }
      }
      Release64(pass);
      EXPECT_EQ(IirFree64fTable[v](bq), VecOk);
    }
    // The most negative 32-bit sample converts exactly, in the steps and the sums.
    Made unit = MakeDirect64f(v, 0, std::vector<double>{1.0, 1.0}.data());
    int32_t s = 0;
    double y = 0;
    kKeep32[v](std::numeric_limits<int32_t>::min(), &s, &y, unit.state, 0, 0);
    EXPECT_EQ(s, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(y, -2147483648.0);
    Release64(unit);
  }
}

// The one-sample steps of every format against the model, and an order-3 filter
// against the order-4 one with b4 = a4 = 0 (whose z3 stays 0, like every guard).
TEST(IirTaps64KernelTest, OneSampleStepsAndOddOrders) {
  using Step64 = void (*)(double, double*, IirState*);
  const Step64 direct64[] = EK_IIR_TAGGED(IirDirectSample64f);
  const Step64 biquad64[] = EK_IIR_TAGGED(IirBiquadSample64f);
  std::mt19937 rng(6008);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    auto t3 = RandomTaps64(rng, Kind::Direct, 3);
    // The zeros go in at b4 and a4. t3[4] is a0, so the feedback half starts at index 5 of the
    // longer list.
    std::vector<double> t4 = {t3[0], t3[1], t3[2], t3[3], 0.0, t3[4], t3[5], t3[6], t3[7], 0.0};
    Made m3 = MakeDirect64f(v, 3, t3.data()), m4 = MakeDirect64f(v, 4, t4.data());
    // One model serves both direct filters, since the extra zero taps do not change the recursion.
    Model64 model(Kind::Direct, m3.state);
    const auto bqTaps = RandomTaps64(rng, Kind::Biquad, 3);
    IirState* bq = nullptr;
    ASSERT_EQ(IirInitBiquad64fTable[v](&bq, bqTaps.data(), 3, nullptr), VecOk);
    Model64 cascade(Kind::Biquad, bq);
    for (float x : RandomSignal(rng, 64)) {
      double y3, y4, yb;
      direct64[v](x * 1000.0, &y3, m3.state);
      direct64[v](x * 1000.0, &y4, m4.state);
      biquad64[v](x * 1000.0, &yb, bq);
      const double want = model.Step(x * 1000.0), wantB = cascade.Step(x * 1000.0);
      ASSERT_NEAR(y3, want, 1e-10);
      ASSERT_NEAR(y4, want, 1e-10);
      ASSERT_NEAR(yb, wantB, 1e-10);
      // z3 of the order-4 filter is z4 + b4 x - a4 y, hence exactly zero, and z4 is its guard. In
      // the order-3 filter, z3 is itself the guard.
      ASSERT_EQ(m4.state->At<double>(m4.state->delayLine)[3], 0.0);
      ASSERT_EQ(m4.state->At<double>(m4.state->delayLine)[4], 0.0);
      ASSERT_EQ(m3.state->At<double>(m3.state->delayLine)[3], 0.0);
    }
    // The same pair through the filter operation, on the sample path and the block path.
    for (int32_t n : {12, 100}) {
      const auto x = RandomSignal(rng, size_t(n));
      ScopedVariant scope(v);
      // The temporary model starts from the current delay line of m3, which has seen the same
      // input as m4 up to here. It must be built before m3 filters x.
      EXPECT_TRUE(WithinUlp(Filter64(m4.state, x), Model64(Kind::Direct, m3.state).Run(x)));
      // The output is not needed; the call brings m3 level with m4 so that the next round again
      // starts from matching states.
      Filter64(m3.state, x);
      EXPECT_EQ(m4.state->At<double>(m4.state->delayLine)[3], 0.0);
    }
    EXPECT_EQ(IirFree64fTable[v](bq), VecOk);
    Release64(m3), Release64(m4);
  }
}

}  // namespace
