// IIR kernels for complex samples with complex single-precision taps: the one-sample
// steps (scalar and vector forms), the block kernels, and their 16-bit forms, against
// a double-precision complex model and the real kernels.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/vector/iir_test_util.h"

namespace {

using namespace iirtest;
using Cd = std::complex<double>;

// The tables are indexed by the variant v, so the slots must keep the order of the variant
// enumerators. The generic slot is null, which is why each variant loop skips VecVariantGen before
// it calls through a table.
#define EK_IIR_TAGGED(name) \
  { nullptr, name##_Sse2, name##_Sse3, name##_Ssse3, name##_Sse41, name##_Avx }

using StepC = void (*)(IirComplex32f, IirComplex32f*, IirState*);
using StepC16 = void (*)(IirComplex16s, IirComplex16s*, IirState*, int32_t);
using StepC16F = void (*)(IirComplex16s, IirComplex16s*, IirComplex32f*, IirState*, int32_t);
const StepC kDirectC[] = EK_IIR_TAGGED(IirDirectSampleComplex32f);
const StepC kBiquadC[] = EK_IIR_TAGGED(IirBiquadSampleComplex32f);
const StepC16 kDirectC16[] = EK_IIR_TAGGED(IirDirectSampleComplex16s);
const StepC16F kDirectC16F[] = EK_IIR_TAGGED(IirDirectSampleComplex16sWithFloat);
const StepC16 kBiquadC16[] = EK_IIR_TAGGED(IirBiquadSampleComplex16s);

// Bytes from p to the next 16-byte boundary.
inline size_t Addr16(const void* p) { return (16 - reinterpret_cast<uintptr_t>(p) % 16) % 16; }

using StepF = void (*)(float, float*, IirState*);
const StepF kDirect32[] = EK_IIR_TAGGED(IirDirectSample32f);
const StepF kBiquad32[] = EK_IIR_TAGGED(IirBiquadSample32f);

// For the complex states only; the real-valued states built for comparison are freed through the
// 32f functions instead.
void Release(Made m) { ReleaseChecked(m, IirFreeOther); }

// Braced initialization evaluates left to right, so the real part is always drawn first and a seed
// gives the same sequence on each run. Each part is bounded by scale, so the magnitude can reach
// scale times the square root of 2.
Cx RandomCx(std::mt19937& rng, float scale) {
  std::uniform_real_distribution<float> u(-scale, scale);
  return {u(rng), u(rng)};
}
// Taps whose feedback sum stays below 0.8 in magnitude (stable, mildly resonant).
void RandomComplexDirect(std::mt19937& rng, int32_t n, std::vector<Cx>& b, std::vector<Cx>& a) {
  // a[0] stays 0 as a placeholder, so that a[k] is the tap for the output k samples back.
  b.assign(size_t(n) + 1, 0), a.assign(size_t(n) + 1, 0);
  for (auto& t : b) t = RandomCx(rng, 1.0f / float(n + 1));
  // Each part is at most 0.55/N, so a tap's magnitude is at most about 0.778/N and the N of them
  // sum to less than 0.8. With N = 0 the loop does not run and the division is never reached.
  for (int32_t k = 1; k <= n; ++k) a[size_t(k)] = RandomCx(rng, 0.55f / float(n));
}
// Five taps per section in the order b0, b1, b2, a1, a2. The feedback parts stay within 0.3, so
// |a1| + |a2| is at most about 0.85 and each section is stable by itself.
std::vector<Cx> RandomComplexCascade(std::mt19937& rng, int32_t sections) {
  std::vector<Cx> t;
  for (int32_t s = 0; s < sections; ++s)
    for (float scale : {0.4f, 0.4f, 0.4f, 0.3f, 0.3f}) t.push_back(RandomCx(rng, scale));
  return t;
}

// Double-precision complex models on the stored taps and delay line.
struct ComplexModel {
  bool cascade;
  int32_t n;
  std::vector<Cd> t, z;
  // Copies the taps and the delay line out of the state, widened to double. Build the model before
  // the first kernel step, or it starts from a delay line that has already advanced.
  ComplexModel(IirState* s, bool isCascade) : cascade(isCascade), n(isCascade ? s->sections : s->order) {
    const Cx* p = s->At<Cx>(s->taps);
    // A direct form stores b0..bN followed by a1..aN, 2N + 1 taps with no a0; a cascade stores
    // five per section.
    t.assign(p, p + (cascade ? 5 * n : 2 * n + 1));
    const Cx* d = s->At<Cx>(s->delayLine);
    // The direct form has one entry beyond its N delays, a zero guard that lets the last delay use
    // the same formula as the others.
    z.assign(d, d + (cascade ? 2 * n : n + 1));
  }
  // Transposed direct form II: the output needs only b0 and the first delay, and the delays are
  // then updated from the input and that new output. It has to be called once per kernel step, in
  // the same order, to stay level with the state.
  Cd Step(Cd x) {
    if (!cascade) {
      if (n == 0) return t[0] * x;
      const Cd y = t[0] * x + z[0];
      // Going upward reads z[k + 1] before it is overwritten. For N = 2 and k = 1 this takes b2
      // from t[2], a2 from t[4] and the zero guard from z[2].
      for (int32_t k = 0; k < n; ++k) z[size_t(k)] = t[size_t(k) + 1] * x - t[size_t(n + k) + 1] * y + z[size_t(k) + 1];
      return y;
    }
    for (int32_t s = 0; s < n; ++s) {
      const Cd* c = &t[5 * size_t(s)];
      Cd* d = &z[2 * size_t(s)];
      const Cd y = c[0] * x + d[0];
      // d[0] needs the old d[1], so it is updated first; x may be replaced by y only after both
      // delays have used it, since y is the next section's input.
      d[0] = c[1] * x + d[1] - c[3] * y;
      d[1] = c[2] * x - c[4] * y;
      x = y;
    }
    return x;
  }
};

// Every part within 2^-18 of the peak magnitude.
::testing::AssertionResult CloseComplex(const std::vector<Cx>& got, const std::vector<Cd>& want) {
  // Real and imaginary parts are interleaved into plain lists so that both are held to one common
  // peak. The loop runs over got, so want must be at least as long.
  std::vector<float> g;
  std::vector<double> w;
  for (size_t i = 0; i < got.size(); ++i) {
    g.push_back(got[i].real()), g.push_back(got[i].imag());
    w.push_back(want[i].real()), w.push_back(want[i].imag());
  }
  return WithinBound(g, w);
}

// n must be at least 1, because the first sample is overwritten.
std::vector<Cx> RandomComplexSignal(std::mt19937& rng, size_t n) {
  std::vector<Cx> x(n);
  for (auto& v : x) v = RandomCx(rng, 1.0f);
  x[0] = {1.0f, 0.0f};  // an impulse first: the start is the impulse response
  return x;
}

TEST(IirComplexKernelTest, OneSampleStepsFollowTheComplexModel) {
  std::mt19937 rng(6121);
  const auto x = RandomComplexSignal(rng, 48);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    // The orders lie on both sides of the switch from the scalar to the vector form, which comes
    // between 3 and 4; order 0 has no recursion at all.
    for (int32_t n : {0, 1, 2, 3, 4, 5, 8}) {
      std::vector<Cx> b, a;
      RandomComplexDirect(rng, n, b, a);
      Made m = MakeComplexDirect(n, b, a);
      ComplexModel model(m.state, false);
      std::vector<Cx> got;
      std::vector<Cd> want;
      for (const Cx& s : x) {
        IirComplex32f y;
        kDirectC[v]({s.real(), s.imag()}, &y, m.state);
        got.push_back({y.re, y.im}), want.push_back(model.Step(Cd(s)));
      }
      EXPECT_TRUE(CloseComplex(got, want)) << "order " << n;
      // The step reads this entry as the zero above the last delay. If a vector store spilled into
      // it, later outputs would pick up a stray term.
      EXPECT_EQ(m.state->At<Cx>(m.state->delayLine)[n], Cx(0)) << "guard, order " << n;
      Release(m);
    }
    // One to four sections take the scalar path, and five or more the vector path.
    for (int32_t sections : {1, 3, 4, 5, 7}) {
      Made m = MakeComplexCascade(sections, RandomComplexCascade(rng, sections));
      ComplexModel model(m.state, true);
      std::vector<Cx> got;
      std::vector<Cd> want;
      for (const Cx& s : x) {
        IirComplex32f y;
        kBiquadC[v]({s.real(), s.imag()}, &y, m.state);
        got.push_back({y.re, y.im}), want.push_back(model.Step(Cd(s)));
      }
      EXPECT_TRUE(CloseComplex(got, want)) << "sections " << sections;
      Release(m);
    }
  }
}

// Scalar and vector forms at their thresholds: order 3 against order 4 with b4 = a4 = 0
// (z3 stays 0), four sections against five whose last passes its input; and with
// zero imaginary parts the real kernels' results, imaginary parts staying 0.
TEST(IirComplexKernelTest, ScalarAndVectorFormsAndRealFilters) {
  std::mt19937 rng(6122);
  const auto x = RandomComplexSignal(rng, 40);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    std::vector<Cx> b, a;
    RandomComplexDirect(rng, 3, b, a);
    Made m3 = MakeComplexDirect(3, b, a);
    b.push_back(0), a.push_back(0);
    Made m4 = MakeComplexDirect(4, b, a);
    auto taps = RandomComplexCascade(rng, 4);
    Made c4 = MakeComplexCascade(4, taps);
    // A section with b0 = 1 and the rest 0 returns x + 0 and keeps both of its delays at 0, so the
    // fifth section changes the code path but not the result.
    for (Cx t : {Cx(1), Cx(0), Cx(0), Cx(0), Cx(0)}) taps.push_back(t);
    Made c5 = MakeComplexCascade(5, taps);
    std::vector<Cx> y3s, y4s, u4s, u5s;
    for (const Cx& s : x) {
      IirComplex32f y3, y4, u4, u5;
      kDirectC[v]({s.real(), s.imag()}, &y3, m3.state);
      kDirectC[v]({s.real(), s.imag()}, &y4, m4.state);
      kBiquadC[v]({s.real(), s.imag()}, &u4, c4.state);
      kBiquadC[v]({s.real(), s.imag()}, &u5, c5.state);
      y3s.push_back({y3.re, y3.im}), y4s.push_back({y4.re, y4.im});
      u4s.push_back({u4.re, u4.im}), u5s.push_back({u5.re, u5.im});
      ASSERT_EQ(m4.state->At<Cx>(m4.state->delayLine)[3], Cx(0));
    }
    const auto widen = [](const std::vector<Cx>& c) { return std::vector<Cd>(c.begin(), c.end()); };
    EXPECT_TRUE(CloseComplex(y4s, widen(y3s)));
    EXPECT_TRUE(CloseComplex(u5s, widen(u4s)));
    const Cx* z3 = m3.state->At<Cx>(m3.state->delayLine);
    const Cx* z4 = m4.state->At<Cx>(m4.state->delayLine);
    // The extra 1.0 on both sides raises the peak to at least 1, so small delay values are not
    // held to a bound derived from their own size.
    EXPECT_TRUE(CloseComplex({z4[0], z4[1], z4[2], 1.0f}, {Cd(z3[0]), Cd(z3[1]), Cd(z3[2]), 1.0}));
    Release(m3), Release(m4), Release(c4), Release(c5);
    // Real taps: the float kernels on the real parts.
    for (int32_t n : {3, 5}) {
      // The real list holds b0..bN and then a0..aN, so a_k is at n + 1 + k; for order 3, a1 is
      // real[5]. The complex list gets a 0 in place of a0.
      const auto real = RandomDirectTaps<float>(rng, n, std::min(n, 4), 1.0f, 0.85);
      std::vector<Cx> rb, ra(1, 0);
      for (int32_t k = 0; k <= n; ++k) rb.push_back(real[size_t(k)]);
      for (int32_t k = 1; k <= n; ++k) ra.push_back(real[size_t(n + 1 + k)]);
      Made c = MakeComplexDirect(n, rb, ra), r = MakeDirect32f(v, n, real.data());
      std::vector<Cx> got;
      std::vector<Cd> want;
      for (const Cx& s : x) {
        IirComplex32f y;
        float w;
        kDirectC[v]({s.real(), 0.0f}, &y, c.state);
        kDirect32[v](s.real(), &w, r.state);
        // Each product with an imaginary part has a zero factor, so nothing may leak into this
        // part. The comparison accepts -0.0 as well.
        ASSERT_EQ(y.im, 0.0f);
        got.push_back({y.re, 0.0f}), want.push_back(w);
      }
      EXPECT_TRUE(CloseComplex(got, want));
      Release(c), ReleaseChecked(r, IirFree32f);
    }
    for (int32_t sections : {2, 6}) {  // both paths of the cascade
      const auto real = RandomBiquadTaps<float>(rng, sections, false, 0.85);
      IirState* r = nullptr;
      ASSERT_EQ(IirInitBiquad32fTable[v](&r, real.data(), sections, nullptr), VecOk);
      // The complex cascade is built from the taps as the real state stores them, five per
      // section, so both filters run on identical values.
      const float* stored = r->At<float>(r->taps);
      Made c = MakeComplexCascade(sections, std::vector<Cx>(stored, stored + 5 * sections));
      std::vector<Cx> got;
      std::vector<Cd> want;
      for (const Cx& s : x) {
        IirComplex32f y;
        float w;
        kBiquadC[v]({s.real(), 0.0f}, &y, c.state);
        kBiquad32[v](s.real(), &w, r);
        ASSERT_EQ(y.im, 0.0f);
        got.push_back({y.re, 0.0f}), want.push_back(w);
      }
      EXPECT_TRUE(CloseComplex(got, want)) << sections;
      Release(c);
      // This state came straight from the init table rather than a Made helper, so it is released
      // through the matching free table.
      EXPECT_EQ(IirFree32fTable[v](r), VecOk);
    }
  }
}

using FeedForwardC = void (*)(const IirComplex32f*, IirComplex32f*, int32_t, const float*, int32_t);
using FeedForwardC16 = void (*)(const IirComplex16s*, IirComplex32f*, int32_t, const float*, int32_t);
using FeedBackC = void (*)(const IirComplex32f*, IirComplex32f*, int32_t, const float*, int32_t);
using FeedBackC16 = void (*)(const IirComplex32f*, IirComplex32f*, int32_t, const float*, int32_t, IirComplex16s*,
                             int32_t);
// The feed-forward kernels turn source samples into a work array, which the feedback kernels take
// as their input. The 16-bit feedback form also receives a destination and a scale factor.
const FeedForwardC kFeedForwardC[] = EK_IIR_TAGGED(IirDirectFeedForwardComplex32f);
const FeedForwardC16 kFeedForwardC16[] = EK_IIR_TAGGED(IirDirectFeedForwardComplex16s);
const FeedBackC kFeedBackC[] = EK_IIR_TAGGED(IirDirectFeedBackComplex32f);
const FeedBackC16 kFeedBackC16[] = EK_IIR_TAGGED(IirDirectFeedBackComplex16s);

// Feed-forward sums of float and 16-bit complex sources at every 8-byte (float) or
// 4-byte (16-bit) position within 16 bytes, the same at each; count 0 writes nothing.
TEST(IirComplexKernelTest, FeedForwardSumsAtEverySourcePosition) {
  std::mt19937 rng(6123);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    for (int32_t n : {0, 1, 2, 3, 4, 5, 8}) {
      std::vector<Cx> b, a;
      RandomComplexDirect(rng, n, b, a);
      // The kernels read the taps in this prepared float layout, while the expected sums below use
      // b directly, so an error in the layout shows up as a wrong sum.
      const auto vectors = ComplexForwardVectors(b);
      for (int32_t count : {0, 1, 2, 3, 5, 8, 9, 17}) {
        // The source begins with the N samples that precede the block. For N = 2 and count = 3 it
        // holds five samples, and the first output is b0 x[2] + b1 x[1] + b2 x[0].
        const size_t len = size_t(count + n);
        std::vector<Cx> xf(len);
        std::vector<IirComplex16s> xs(len);
        for (size_t i = 0; i < len; ++i) {
          xf[i] = RandomCx(rng, 1.0f);
          // The subtraction is done in unsigned arithmetic and may wrap; the conversion to int16_t
          // brings the value back, so a remainder of 0 becomes -32768 and the full 16-bit range is
          // covered.
          xs[i] = {int16_t(rng() % 65536 - 32768), int16_t(rng() % 65536 - 32768)};
        }
        for (bool sixteen : {false, true}) {
          std::vector<Cd> want;
          for (int32_t m = 0; m < count; ++m) {
            Cd acc = 0;
            for (int32_t j = 0; j <= n; ++j) {
              const size_t at = size_t(m + n - j);
              acc += Cd(b[size_t(j)]) * (sixteen ? Cd(xs[at].re, xs[at].im) : Cd(xf[at]));
            }
            want.push_back(acc);
          }
          std::vector<Cx> first;
          for (size_t pos = 0; pos < 4; ++pos) {
            // A float sample takes 8 bytes, so only offsets 0 and 8 apply to it; the 16-bit source
            // is tried at 0, 4, 8 and 12.
            if (!sixteen && pos % 2) continue;
            const size_t offset = 4 * pos;  // bytes
            std::vector<unsigned char> raw(offset + (sixteen ? 4 : 8) * len);
            if (len && sixteen) std::memcpy(raw.data() + offset, xs.data(), 4 * len);
            if (len && !sixteen) std::memcpy(raw.data() + offset, xf.data(), 8 * len);
            alignas(16) IirComplex32f work[32];
            // A marker value fills the whole array, so the check of work[count] after the call
            // notices a store past the last output.
            std::fill(work, work + 32, IirComplex32f{-3.0f, -3.0f});
            const unsigned char* at = raw.data() + offset;
            if (sixteen)
              kFeedForwardC16[v](reinterpret_cast<const IirComplex16s*>(at), work, count, vectors.data(), n);
            else
              kFeedForwardC[v](reinterpret_cast<const IirComplex32f*>(at), work, count, vectors.data(), n);
            EXPECT_EQ(work[count].re, -3.0f);
            std::vector<Cx> got;
            for (int32_t m = 0; m < count; ++m) got.push_back({work[m].re, work[m].im});
            if (count) {
              EXPECT_TRUE(CloseComplex(got, want)) << "order " << n << " count " << count << " 16-bit " << sixteen;
            }
            // The first position supplies the reference and later ones must equal it exactly, not
            // just within the bound. With count 0 the reference stays empty and there is nothing
            // to compare.
            if (first.empty())
              first = got;
            else
              EXPECT_EQ(got, first) << "offset " << offset;
          }
        }
      }
    }
  }
}

// The recursion against the one-at-a-time one in double, for orders 1 to 8 and counts
// with and without a remainder; the 16-bit form writes dst[N ...] converted and leaves
// dst[0 .. N-1]; the last N entries of y hold the last outputs.
TEST(IirComplexKernelTest, FeedBackFollowsThePlainRecursion) {
  std::mt19937 rng(6124);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    for (int32_t n = 1; n <= 8; ++n) {
      std::vector<Cx> b, a;
      RandomComplexDirect(rng, n, b, a);
      // Built from a alone; the reference recursion below uses a itself, so the table's layout is
      // tested along with the kernel.
      const auto table = ComplexFeedbackTable(a, n);
      for (int32_t count : {0, 1, 3, 4, 7, 8, 13}) {
        SCOPED_TRACE("order " + std::to_string(n) + " count " + std::to_string(count));
        alignas(16) IirComplex32f w[16], y[32], y16[32];
        std::vector<Cd> want;
        for (int32_t i = 0; i < n; ++i) {
          const Cx e = RandomCx(rng, 100.0f);
          // The first N entries of y are the earlier outputs that the recursion reads, so they are
          // set in both buffers and in the reference before any call.
          y[i] = y16[i] = {e.real(), e.imag()};
          want.push_back(Cd(e));
        }
        for (int32_t i = 0; i < count; ++i) {
          const Cx e = RandomCx(rng, 100.0f);
          w[i] = {e.real(), e.imag()};
          Cd acc = Cd(e);
          // Output i is at want[n + i], so the tap t looks back to want[n + i - t]. For N = 2 and
          // i = 0 that is want[1] for a1 and want[0] for a2, both of them starting values.
          for (int32_t t = 1; t <= n; ++t) acc -= Cd(a[size_t(t)]) * want[size_t(n + i - t)];
          want.push_back(acc);
        }
        std::fill(y + n, y + 32, IirComplex32f{-7.0f, -7.0f});
        std::fill(y16 + n, y16 + 32, IirComplex32f{-7.0f, -7.0f});
        std::vector<IirComplex16s> dst(32, IirComplex16s{-9, -9});
        kFeedBackC[v](w, y, count, table.data(), n);
        // The last argument is the scale factor: outputs are multiplied by 2^-1 on conversion,
        // hence the halved expectations for dst below.
        kFeedBackC16[v](w, y16, count, table.data(), n, dst.data(), 1);
        std::vector<Cx> got, got16;
        for (int32_t i = 0; i < n + count; ++i) got.push_back({y[i].re, y[i].im});
        // Only the last N entries of y16 are compared, since those are what the next block needs.
        // For N = 2 and count = 7 they are y16[7] and y16[8]; for count 0 they are the starting
        // values.
        for (int32_t i = count; i < n + count; ++i) got16.push_back({y16[i].re, y16[i].im});
        EXPECT_TRUE(CloseComplex(got, want));
        EXPECT_TRUE(CloseComplex(got16, std::vector<Cd>(want.begin() + count, want.end())));
        EXPECT_EQ(y[n + count].re, -7.0f);
        for (int32_t i = 0; i < 32; ++i) {
          if (i < n || i >= n + count) {
            EXPECT_EQ(dst[size_t(i)].re, -9) << i;
          } else {
            EXPECT_NEAR(dst[size_t(i)].re, want[size_t(i)].real() / 2, 1.0) << i;
            EXPECT_NEAR(dst[size_t(i)].im, want[size_t(i)].imag() / 2, 1.0) << i;
          }
        }
      }
    }
  }
}

// 16-bit steps: conversion of each part, N = 0 leaving the delay line, WithFloat
// writing what the plain step writes, and the float steps' recursion.
TEST(IirComplexKernelTest, SixteenBitStepsConvertEachPart) {
  // Each case runs through a filter of order 0, so the result is b0 * x * 2^-sf, rounded to
  // nearest with ties to even and then limited. With b0 = 1 and sf = 1, the parts 5 and 7 become
  // 2.5 and 3.5 and give 2 and 4; with sf = -2, 3 becomes 12. A NaN converts to -32768 here.
  const struct {
    Cx b0;
    IirComplex16s x;
    int32_t sf;
    IirComplex16s want;
  } cases[] = {
      {{2.5f, 3.5f}, {1, 0}, 0, {2, 4}},
      {{-2.5f, 32767.6f}, {1, 0}, 0, {-2, 32767}},
      {{-40000.0f, 1e10f}, {1, 0}, 0, {-32768, 32767}},
      {{-1e10f, std::numeric_limits<float>::quiet_NaN()}, {1, 0}, 0, {-32768, -32768}},
      {{1.0f, 0.0f}, {5, 7}, 1, {2, 4}},
      {{1.0f, 0.0f}, {3, -3}, -2, {12, -12}},
      {{0.0f, 1.0f}, {3, 5}, 0, {-5, 3}},  // i (3 + 5i)
  };
  std::mt19937 rng(6125);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == VecVariantGen) continue;
    for (const auto& c : cases) {
      Made m = MakeComplexDirect(0, {c.b0}, {Cx(0)});
      IirComplex16s y{1, 1}, yw{1, 1};
      IirComplex32f yf{};
      kDirectC16[v](c.x, &y, m.state, c.sf);
      kDirectC16F[v](c.x, &yw, &yf, m.state, c.sf);
      EXPECT_EQ(y.re, c.want.re) << c.b0;
      EXPECT_EQ(y.im, c.want.im) << c.b0;
      EXPECT_TRUE(SameBits(&y, &yw, 4));
      EXPECT_EQ(m.state->At<Cx>(m.state->delayLine)[0], Cx(0));
      Release(m);
      Made bq = MakeComplexCascade(1, {c.b0, 0, 0, 0, 0});
      // A single section with only b0 set must agree bit for bit with the order 0 direct form,
      // whose result is still in yw.
      kBiquadC16[v](c.x, &y, bq.state, c.sf);
      EXPECT_TRUE(SameBits(&y, &yw, 4));
      Release(bq);
    }
    // Orders 3 and 5, 4 and 5 sections: the float steps' outputs, converted.
    for (int32_t n : {3, 5}) {
      std::vector<Cx> b, a;
      RandomComplexDirect(rng, n, b, a);
      // With tap parts of up to 250 at order 3 and samples of up to 1000, outputs can leave the
      // 16-bit range, so the limits are exercised too. Scaling b leaves the feedback, and so the
      // stability, unchanged.
      for (auto& t : b) t *= 1000.0f;
      Made p = MakeComplexDirect(n, b, a), q = MakeComplexDirect(n, b, a);
      for (int i = 0; i < 30; ++i) {
        const IirComplex16s x = {int16_t(rng() % 2001 - 1000), int16_t(rng() % 2001 - 1000)};
        IirComplex16s y, yw;
        IirComplex32f f, yf;
        kDirectC16F[v](x, &yw, &yf, p.state, -1);
        kDirectC[v]({float(x.re), float(x.im)}, &f, q.state);
        // The unconverted output has to be identical to the float step's, which shows that scaling
        // and rounding are applied to the stored result only and never enter the recursion.
        ASSERT_TRUE(SameBits(&yf, &f, 8));
        // The scale factor is -1, so the expected value is doubled. That is done in double, where
        // it is exact, leaving one rounding to 16 bits.
        ASSERT_EQ(yw.re, int16_t(std::clamp(std::nearbyint(2.0 * f.re), -32768.0, 32767.0)));
        ASSERT_EQ(yw.im, int16_t(std::clamp(std::nearbyint(2.0 * f.im), -32768.0, 32767.0)));
        ASSERT_TRUE(
            SameBits(p.state->At<Cx>(p.state->delayLine), q.state->At<Cx>(q.state->delayLine), 8 * size_t(n + 1)));
        // Both states take a second step with the same x, this time p through the plain form. p
        // and q must always advance together, or the delay line comparison in the next round
        // fails.
        kDirectC16[v](x, &y, p.state, -1);
        kDirectC[v]({float(x.re), float(x.im)}, &f, q.state);
        ASSERT_EQ(y.re, int16_t(std::clamp(std::nearbyint(2.0 * f.re), -32768.0, 32767.0)));
      }
      Release(p), Release(q);
    }
    for (int32_t sections : {4, 5}) {
      const auto taps = RandomComplexCascade(rng, sections);
      Made p = MakeComplexCascade(sections, taps), q = MakeComplexCascade(sections, taps);
      for (int i = 0; i < 30; ++i) {
        const IirComplex16s x = {int16_t(rng() % 2001 - 1000), int16_t(rng() % 2001 - 1000)};
        IirComplex16s y;
        IirComplex32f f;
        kBiquadC16[v](x, &y, p.state, 0);
        kBiquadC[v]({float(x.re), float(x.im)}, &f, q.state);
        // No limiting in the expected value: the taps are not scaled up here, and the output has
        // to fit 16 bits for this cast to be meaningful.
        ASSERT_EQ(y.re, int16_t(std::nearbyint(f.re)));
        ASSERT_EQ(y.im, int16_t(std::nearbyint(f.im)));
      }
      // Each section keeps two complex floats, 16 bytes, and they must match bit for bit after all
      // the steps.
      EXPECT_TRUE(
          SameBits(p.state->At<Cx>(p.state->delayLine), q.state->At<Cx>(q.state->delayLine), 16 * size_t(sections)));
      Release(p), Release(q);
    }
  }
}

// ---- complex double-precision taps (one copy, no variant) -----------------------------

void RandomComplexDirect64(std::mt19937& rng, int32_t n, std::vector<Cxd>& b, std::vector<Cxd>& a) {
  // Drawn as floats and widened, so the stability bound of the float version carries over.
  std::vector<Cx> bf, af;
  RandomComplexDirect(rng, n, bf, af);
  b.assign(bf.begin(), bf.end()), a.assign(af.begin(), af.end());
}

// Works on the source taps rather than on a state. The order comes from the size of b, and the
// caller must give z one entry more than the order, with the last one zero; Step reads that entry
// but does not write it.
struct Model64 {
  std::vector<Cxd> b, a, z;  // direct form; a cascade is run section by section below
  Cxd Step(Cxd x) {
    const size_t n = b.size() - 1;
    if (n == 0) return b[0] * x;
    const Cxd y = b[0] * x + z[0];
    for (size_t k = 0; k < n; ++k) z[k] = z[k + 1] + b[k + 1] * x - a[k + 1] * y;
    return y;
  }
};

::testing::AssertionResult Close64(const std::vector<Cxd>& got, const std::vector<Cxd>& want, double rel) {
  // The bound is relative to the largest expected magnitude, and the tiny start value keeps the
  // peak above zero when every expected value is 0.
  double peak = 1e-300;
  for (const Cxd& w : want) peak = std::max(peak, std::abs(w));
  // The comparison is written as a negated <= so that a NaN difference fails rather than slipping
  // through. The length comes from want, so got must not be shorter.
  for (size_t i = 0; i < want.size(); ++i)
    if (!(std::abs(got[i] - want[i]) <= rel * peak))
      return ::testing::AssertionFailure() << "at " << i << ": got " << got[i] << ", want " << want[i];
  return ::testing::AssertionSuccess();
}

// The steps of every format against the double model (float outputs within a float
// rounding); Keep gives the unscaled output and the plain step's dst; a one-section
// cascade is the order-2 direct form.
TEST(IirComplex64KernelTest, StepsOfEveryFormat) {
  std::mt19937 rng(6126);
  for (int32_t n : {0, 1, 2, 3, 5}) {
    std::vector<Cxd> b, a;
    RandomComplexDirect64(rng, n, b, a);
    for (auto& t : b) t *= 100.0;
    // Every step advances the delay line, so each of the functions under test gets a state of its
    // own.
    Made m64 = MakeComplexDirect64(n, b, a), m32 = MakeComplexDirect64(n, b, a), mk = MakeComplexDirect64(n, b, a);
    Made ms = MakeComplexDirect64(n, b, a), msk = MakeComplexDirect64(n, b, a);
    Model64 model{b, a, std::vector<Cxd>(size_t(n) + 1, 0.0)};
    std::vector<Cxd> got64, got32, want;
    for (int i = 0; i < 40; ++i) {
      // The parts are integers from -100 to 100, which float, int32 and double all hold exactly,
      // so one model run serves every format. Converting to int32_t before subtracting avoids
      // unsigned wrap.
      const IirComplex32s xs = {int32_t(rng() % 201) - 100, int32_t(rng() % 201) - 100};
      const Cxd x(xs.re, xs.im);
      IirComplex64f y64, keep{-1, -1};
      IirComplex32f y32, yk;
      IirComplex32s s32, sk;
      IirDirectSampleComplex64f({x.real(), x.imag()}, &y64, m64.state);
      IirDirectSampleComplex32fTaps64f({float(xs.re), float(xs.im)}, &y32, m32.state);
      IirDirectSampleKeepComplex32fTaps64f({float(xs.re), float(xs.im)}, &yk, &keep, mk.state);
      IirDirectSampleComplex32sTaps64f(xs, &s32, ms.state, 0, 1);
      IirDirectSampleKeepComplex32sTaps64f(xs, &sk, &keep, msk.state, 0, 1);
      const Cxd w = model.Step(x);
      got64.push_back({y64.re, y64.im}), got32.push_back({y32.re, y32.im}), want.push_back(w);
      ASSERT_TRUE(SameBits(&y32, &yk, 8));
      ASSERT_TRUE(SameBits(&s32, &sk, 8));
      if (n == 0) {
        ASSERT_EQ(keep.re, -1.0);  // N = 0: dst only
      } else {
        // keep was last written by the 32-bit integer step, whose scale factor is 1; it must still
        // hold the full output, not half of it.
        ASSERT_NEAR(keep.re, w.real(), 1e-9 * (1 + std::abs(w)));  // unscaled
      }
      ASSERT_NEAR(s32.re, std::nearbyint(w.real() / 2), 1.0);
      ASSERT_NEAR(s32.im, std::nearbyint(w.imag() / 2), 1.0);
    }
    EXPECT_TRUE(Close64(got64, want, 1e-13)) << "order " << n;
    // Much looser than the double bound, because these outputs are rounded to float; the recursion
    // behind them still runs in double.
    EXPECT_TRUE(Close64(got32, want, std::ldexp(1.0, -22))) << "order " << n;
    EXPECT_EQ(m64.state->At<Cxd>(m64.state->delayLine)[n], Cxd(0)) << "guard";
    for (Made m : {m64, m32, mk, ms, msk}) Release(m);
  }
  // One section against the order-2 direct form, and a cascade of three against the model.
  std::vector<Cxd> b, a;
  RandomComplexDirect64(rng, 2, b, a);
  // The cascade takes a1 and a2 directly after b2, so the placeholder a[0] is left out.
  Made direct = MakeComplexDirect64(2, b, a), one = MakeComplexCascade64(1, {b[0], b[1], b[2], a[1], a[2]});
  for (int i = 0; i < 30; ++i) {
    const IirComplex64f x = {double(i % 5) - 2, double(i % 3)};
    IirComplex64f y1, y2;
    IirDirectSampleComplex64f(x, &y1, direct.state);
    IirBiquadSampleComplex64f(x, &y2, one.state);
    // One sample is compared at a time, so the bound is relative to that sample rather than to the
    // peak of the whole run.
    ASSERT_TRUE(Close64({{y2.re, y2.im}}, {{y1.re, y1.im}}, 1e-14));
  }
  const Cxd* zd = direct.state->At<Cxd>(direct.state->delayLine);
  const Cxd* zc = one.state->At<Cxd>(one.state->delayLine);
  // Equal outputs alone could hide a different split between the two delays, so these are compared
  // as well.
  EXPECT_TRUE(Close64({zc[0], zc[1]}, {zd[0], zd[1]}, 1e-14));
  Release(direct), Release(one);
}

// Parts are converted, limited and rounded on their own; a NaN part gives the upper limit.
TEST(IirComplex64KernelTest, IntegerConversionsOfEachPart) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The value is multiplied by 2^-sf, limited to the target range and rounded with ties to even: 5
  // and 7 with sf = 1 give 2 and 4, and 3e9 is cut off at both widths while 40000 is cut only at
  // 16 bits. The NaN result is the opposite of the float-tap kernels, which give the lower limit.
  const struct {
    Cxd value;
    int32_t sf;
    IirComplex16s want16;
    IirComplex32s want32;
  } cases[] = {
      {{40000, -2.5}, 0, {32767, -2}, {40000, -2}},
      {{3e9, -3e9}, 0, {32767, -32768}, {2147483647, -2147483647 - 1}},
      {{2.5, 3.5}, 0, {2, 4}, {2, 4}},
      {{5, 7}, 1, {2, 4}, {2, 4}},
      {{3, -3}, -2, {12, -12}, {12, -12}},
      {{nan, 5}, 0, {32767, 5}, {2147483647, 5}},
  };
  for (const auto& c : cases) {
    // Through a recursion with zero feedback taps (y = w) and an odd count: the last alone.
    const auto table = ComplexFeedback64({0, 0}, 1);
    // y[0] is the one earlier output and y[1] receives the result. With a single output, a NaN
    // value is never fed back into the recursion.
    alignas(16) IirComplex64f w[1] = {{c.value.real(), c.value.imag()}}, y[2] = {{0, 0}, {9, 9}};
    IirComplex16s d16[2] = {{-9, -9}, {-9, -9}};
    IirComplex32s d32[2] = {{-9, -9}, {-9, -9}};
    IirFeedBackComplex16sTaps64f(w, y, 1, table.data(), 1, d16, c.sf);
    IirFeedBackComplex32sTaps64f(w, y, 1, table.data(), 1, d32, c.sf);
    EXPECT_TRUE(SameBits(&d16[1], &c.want16, 4)) << c.value << " " << d16[1].re << " " << d16[1].im;
    EXPECT_TRUE(SameBits(&d32[1], &c.want32, 8)) << c.value << " " << d32[1].re << " " << d32[1].im;
    // Entry 0 of the destination lines up with the earlier output and must keep its marker.
    EXPECT_EQ(d16[0].re, -9);
    if (std::isnan(c.value.real())) continue;  // a NaN tap would spread to both parts
    // Through the one-sample steps: b0 = value, x = 1.
    Made m = MakeComplexDirect64(0, {c.value}, {0});
    IirComplex16s s16;
    IirComplex32s s32;
    // With x = 1 and order 0 the output is the tap itself, so the expected values of the feedback
    // path apply here unchanged.
    IirDirectSampleComplex16sTaps64f({1, 0}, &s16, m.state, 0, c.sf);
    IirDirectSampleComplex32sTaps64f({1, 0}, &s32, m.state, 0, c.sf);
    EXPECT_TRUE(SameBits(&s16, &c.want16, 4)) << c.value;
    EXPECT_TRUE(SameBits(&s32, &c.want32, 8)) << c.value;
    Made bq = MakeComplexCascade64(1, {c.value, 0, 0, 0, 0});
    IirBiquadSampleComplex16sTaps64f({1, 0}, &s16, bq.state, 0, c.sf);
    IirBiquadSampleComplex32sTaps64f({1, 0}, &s32, bq.state, 0, c.sf);
    EXPECT_TRUE(SameBits(&s16, &c.want16, 4)) << c.value;
    EXPECT_TRUE(SameBits(&s32, &c.want32, 8)) << c.value;
    Release(m), Release(bq);
  }
}

// The block kernels of every format against plain sums and the plain recursion: the
// same sums and outputs at either alignment of a complex-double source or y, count 0
// writing nothing, an odd count's last output alone, the last N outputs in y.
TEST(IirComplex64KernelTest, BlockKernelsOfEveryFormat) {
  std::mt19937 rng(6127);
  for (int32_t n : {1, 2, 3, 5}) {
    std::vector<Cxd> b, a;
    RandomComplexDirect64(rng, n, b, a);
    const auto forward = ComplexForward64(b);
    const auto table = ComplexFeedback64(a, n);
    for (int32_t count : {0, 1, 2, 3, 5, 8}) {
      SCOPED_TRACE("order " + std::to_string(n) + " count " + std::to_string(count));
      const size_t len = size_t(count + n);
      std::vector<Cxd> x(len);
      // Integers within 1000 are exact in all the source formats, so the same expected sums hold
      // for each of them.
      for (auto& v : x) v = {double(int(rng() % 2001) - 1000), double(int(rng() % 2001) - 1000)};
      std::vector<Cxd> want;
      for (int32_t m = 0; m < count; ++m) {
        Cxd acc = 0;
        for (int32_t j = 0; j <= n; ++j) acc += b[size_t(j)] * x[size_t(m + n - j)];
        want.push_back(acc);
      }
      std::vector<IirComplex32f> xf;
      std::vector<IirComplex32s> xs;
      std::vector<IirComplex16s> xh;
      for (const Cxd& v : x) {
        xf.push_back({float(v.real()), float(v.imag())});
        xs.push_back({int32_t(v.real()), int32_t(v.imag())});
        xh.push_back({int16_t(v.real()), int16_t(v.imag())});
      }
      // The 8 spare bytes leave room to shift the source off a 16-byte boundary.
      std::vector<unsigned char> raw(8 + 16 * len);
      std::vector<Cxd> first;
      for (int format = 0; format < 5; ++format) {
        alignas(16) IirComplex64f w[16];
        std::fill(w, w + 16, IirComplex64f{-3, -3});
        if (format < 2) {  // complex doubles at 0 and 8 bytes past a 16-byte boundary
          // Addr16 first reaches a boundary, then 8 is added for format 1 and the sum is reduced
          // to stay below 16. If raw starts 8 past a boundary, format 0 uses offset 8 and format 1
          // uses 16 % 16 = 0.
          auto* at = reinterpret_cast<IirComplex64f*>(raw.data() + (Addr16(raw.data()) + 8 * format) % 16);
          std::memcpy(at, x.data(), 16 * len);
          IirFeedForwardComplex64f(at, w, count, forward.data(), n);
        } else if (format == 2) {
          IirFeedForwardComplex32fTaps64f(xf.data(), w, count, forward.data(), n);
        } else if (format == 3) {
          IirFeedForwardComplex32sTaps64f(xs.data(), w, count, forward.data(), n);
        } else {
          IirFeedForwardComplex16sTaps64f(xh.data(), w, count, forward.data(), n);
        }
        EXPECT_EQ(w[count].re, -3.0);
        std::vector<Cxd> got;
        for (int32_t m = 0; m < count; ++m) got.push_back({w[m].re, w[m].im});
        EXPECT_TRUE(Close64(got, want, 1e-13)) << "format " << format;
        // Both alignments run the same kernel on the same data, so their sums must be exactly
        // equal, while the other formats are held only to the bound.
        if (format == 0) {
          first = got;
        } else if (format == 1) {
          EXPECT_EQ(got, first);
        }
      }
      // Feedback: plain recursion from N earlier outputs.
      alignas(16) IirComplex64f w[16];
      std::vector<Cxd> ref;
      for (int32_t i = 0; i < n; ++i) ref.push_back({double(i) - 1, 0.5 * i});
      for (int32_t i = 0; i < count; ++i) {
        // The reference starts from the stored w, not from want, so that the scaling by 1e-3 is
        // rounded once and both sides see the same input.
        w[i] = {want[size_t(i)].real() * 1e-3, want[size_t(i)].imag() * 1e-3};
        Cxd acc(w[i].re, w[i].im);
        for (int32_t k = 1; k <= n; ++k) acc -= a[size_t(k)] * ref[size_t(n + i - k)];
        ref.push_back(acc);
      }
      for (int form = 0; form < 5; ++form) {
        // Room for 20 entries even when y starts 8 bytes in; the largest case uses 5 + 8 = 13 of
        // them, plus the marker after the end.
        alignas(16) IirComplex64f ybuf[24];
        // The complex-double kernel also at 8 bytes past a boundary (form 1).
        IirComplex64f* y = form == 1 ? reinterpret_cast<IirComplex64f*>(reinterpret_cast<char*>(ybuf) + 8) : ybuf;
        std::fill(y, y + 20, IirComplex64f{-7, -7});
        for (int32_t i = 0; i < n; ++i) y[i] = {ref[size_t(i)].real(), ref[size_t(i)].imag()};
        IirComplex32f df[20];
        IirComplex32s ds[20];
        IirComplex16s dh[20];
        std::fill(df, df + 20, IirComplex32f{-9, -9});
        std::fill(ds, ds + 20, IirComplex32s{-9, -9});
        std::fill(dh, dh + 20, IirComplex16s{-9, -9});
        if (form < 2)
          IirFeedBackComplex64f(w, y, count, table.data(), n);
        else if (form == 2)
          IirFeedBackComplex32fTaps64f(w, y, count, table.data(), n, df);
        else if (form == 3)
          IirFeedBackComplex32sTaps64f(w, y, count, table.data(), n, ds, -2);
        else
          IirFeedBackComplex16sTaps64f(w, y, count, table.data(), n, dh, -2);
        std::vector<Cxd> got;
        for (int32_t i = count; i < n + count; ++i) got.push_back({y[i].re, y[i].im});
        // For count less than N, some of these last N entries are starting values, which the
        // kernel must leave in place.
        EXPECT_TRUE(Close64(got, std::vector<Cxd>(ref.begin() + count, ref.end()), 1e-12)) << "form " << form;
        EXPECT_EQ(y[n + count].re, -7.0);
        for (int32_t i = 0; i < 20; ++i) {
          // The destination uses the same indexing as y: the first N entries belong to earlier
          // outputs and must keep their markers, as must everything after the block.
          const bool out = i >= n && i < n + count;
          const Cxd r = out ? ref[size_t(i)] : Cxd(-9, -9);
          if (form == 2) {
            EXPECT_EQ(df[i].re, float(out ? r.real() : -9.0)) << i;
          } else if (form == 3) {
            // The scale factor is -2, so outputs are multiplied by 4. A difference of 1 is allowed
            // where a value falls near a rounding tie; outside the block the tolerance is 0, so
            // the marker must be intact.
            EXPECT_NEAR(ds[i].re, out ? std::nearbyint(4 * r.real()) : -9.0, out ? 1.0 : 0.0) << i;
          } else if (form == 4) {
            const double want16 = out ? std::clamp(std::nearbyint(4 * r.imag()), -32768.0, 32767.0) : -9.0;
            EXPECT_NEAR(dh[i].im, want16, out ? 1.0 : 0.0) << i;
          }
        }
      }
    }
  }
}

}  // namespace
