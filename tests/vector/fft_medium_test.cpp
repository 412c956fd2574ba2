// The medium-order complex kernels of the SIMD variants and their planar and dual
// forms: a scalar model bit for bit, error against a double-precision FFT and FFTW,
// work-area choice, output forms, alignment and guards.
#include <cstdio>

#include "tests/vector/fft_medium_model.h"

namespace {

using OneCallFn = void (*)(const float*, float*, int32_t, const float*, const int32_t*, float*);
using PassesFn = void (*)(float*, int32_t, const float*, float*, int32_t);
using TwiddleFn = float* (*)(int32_t, const float*, int32_t, float*);

// Everything the tests need to drive one SIMD variant. Both function arrays are indexed by the
// `inv` loop variable, 0 for forward and 1 for inverse, so the entries of each pair must stay in
// that order.
struct Medium {
  int variant;
  const char* name;
  OneCallFn oneCall[2];  // forward, inverse
  PassesFn passes[2];
  TwiddleFn twiddles;
  const FftKernelConstantBlock* k;
  // Makes Model() use radix-8 joins for odd orders, where the other variants end with a radix-2
  // pass; the two round differently, so a wrong flag breaks the bit comparison.
  bool sse2;
  int maxOneCall;  // highest order of the one-call kernel the drivers use
  // One above maxOneCall in each row, so the top order is reached through the passes kernel alone.
  int maxPasses;
};

// The twiddle builder has its own argument because a variant may share another's: the Avx row uses
// the Sse41 builder.
#define EK_MEDIUM_ROW(T, tw, sse2, one, passes)                                                                     \
  {                                                                                                                 \
    VecVariant##T, #T, {FftComplexForward_##T, FftComplexInverse_##T},                                              \
        {FftComplexForwardPasses_##T, FftComplexInversePasses_##T}, FftBuildTwiddles_##tw, &FftKernelConstants_##T, \
        sse2, one, passes                                                                                           \
  }
// Rows must follow the variant numbering without gaps, starting at Sse2, because Row() finds them
// by subtraction.
const Medium kAll[] = {
    EK_MEDIUM_ROW(Sse2, Sse2, true, 14, 15),    EK_MEDIUM_ROW(Sse3, Sse3, false, 15, 16),
    EK_MEDIUM_ROW(Ssse3, Ssse3, false, 16, 17), EK_MEDIUM_ROW(Sse41, Sse41, false, 16, 17),
    EK_MEDIUM_ROW(Avx, Sse41, false, 16, 17),
};

// Rows for the variants that VecTestVariants() lists, in its order; a variant without a row is
// skipped. The pointers refer to kAll, so they stay valid for the whole run.
std::vector<const Medium*> UnderTest() {
  std::vector<const Medium*> out;
  for (int v : VecTestVariants()) {
    for (const auto& m : kAll) {
      if (m.variant == v) out.push_back(&m);
    }
  }
  return out;
}
// Unchecked index: the variant must be one of those in kAll.
const Medium& Row(int variant) { return kAll[variant - VecVariantSse2]; }

// Filled into a work area before a call; if every byte still holds it afterwards, the kernel left
// that area alone.
constexpr uint8_t kSentinel = 0x5A;
bool AllBytes(GuardedBuffer& b, uint8_t v) {
  return std::all_of(b.data(), b.data() + b.size(), [v](uint8_t x) { return x == v; });
}
float* F(GuardedBuffer& b) { return reinterpret_cast<float*>(b.data()); }
// Copies 8 bytes per point from the start of the buffer, which must be at least that large.
void Put(GuardedBuffer& b, const std::vector<FftMc>& x) { std::memcpy(b.data(), x.data(), 8 * x.size()); }

// Tables of order m (none for n = 8).
struct Tables {
  // For order 3 this is a small placeholder that is never handed out, since Tw() returns null
  // there.
  FftAlignedFloats tw;
  std::vector<int32_t> rev;
  Tables(const Medium& v, int m)
      : tw(m > 3 ? FftModelTwiddles(v.twiddles, m) : FftAlignedFloats(0)), rev(FftTestReversalTable(m)) {}
  // The model accepts the null as well: at n = 8 it joins, so its span starts at 8, and neither
  // the radix-4 loop (4 * 8 > 8) nor the radix-2 pass reads the table.
  const float* Tw(int m) const { return m > 3 ? tw.p : nullptr; }
  const int32_t* Rev(int m) const { return m > 3 ? rev.data() : nullptr; }
};

// Reference result in natural order, built from the kernel's own constants and the table passed
// in. For n = 32 with sse2 set, the model runs 4-point transforms, joins to 8 and one radix-4 pass
// of span 8; without it, 4-point transforms, a radix-4 pass of span 4 and a radix-2 pass of span
// 16.
std::vector<FftMc> Model(const Medium& v, const std::vector<FftMc>& x, const float* tw, bool inv) {
  const int64_t n = static_cast<int64_t>(x.size());
  // n is a power of two, so its trailing zero count is the order: 32 gives 5, which is odd.
  const bool odd = (std::countr_zero(static_cast<uint64_t>(n)) & 1) != 0;
  return FftModelPasses(FftModelBitReverse(x), tw, inv, n == 8 || (v.sse2 && odd), v.k->cosines, v.k->negSines);
}

// One-call result out of place (dst at the given misalignment, src aligned).
std::vector<FftMc> OneCall(const Medium& v, int inv, const std::vector<FftMc>& x, const Tables& t, int m) {
  const int64_t n = static_cast<int64_t>(x.size());
  GuardedBuffer src(8 * n, 0), dst(8 * n, 0), work(8 * n, 0);
  Put(src, x);
  v.oneCall[inv](F(src), F(dst), static_cast<int32_t>(n), t.Tw(m), t.Rev(m), F(work));
  return FftFromPairs(F(dst), n);
}

// Passes on bit-reversed points (aligned, in their own work area); the result interleaved.
std::vector<FftMc> Passes(const Medium& v, int inv, const std::vector<FftMc>& xr, const float* tw, int form) {
  const int64_t n = static_cast<int64_t>(xr.size());
  FftAlignedFloats data(2 * n);
  std::memcpy(data.p, xr.data(), 8 * n);
  // The null work area relies on data.p being 32-byte aligned, which lets the passes run within
  // the data itself.
  v.passes[inv](data.p, static_cast<int32_t>(n), tw, nullptr, form);
  // Form 1 leaves interleaved pairs; the other forms are read as groups of four real parts
  // followed by four imaginary parts.
  return form == 1 ? FftFromPairs(data.p, n) : FftFromQuad(data.p, n);
}

// Compares each kernel with the scalar model through memcmp, so even a zero of the wrong sign
// fails. Each placement of the buffers must give the same bits, since alignment and work area may
// change where a kernel computes but not what it computes.
TEST(FftMedium, EveryOrderMatchesTheModelInEveryPlacement) {
  for (const Medium* v : UnderTest()) {
    for (int m = 3; m <= v->maxPasses; ++m) {
      SCOPED_TRACE(std::string(v->name) + " m=" + std::to_string(m));
      const int64_t n = int64_t{1} << m;
      const Tables t(*v, m);
      const std::vector<FftMc> x = FftRandomPoints(n, m);
      const std::vector<FftMc> xr = FftModelBitReverse(x);
      for (int inv = 0; inv < 2; ++inv) {
        // Model and kernel read the same twiddle table, so this comparison checks the arithmetic
        // and its order, not the table's accuracy; the comparison with FFTW covers that.
        const std::vector<FftMc> ref = Model(*v, x, t.Tw(m), inv);
        if (m <= v->maxOneCall) {
          // Out of place into a 16-byte aligned dst: dst is the work area.
          GuardedBuffer src(8 * n, 0), dst(8 * n, 0), work(8 * n, 0);
          Put(src, x);
          work.Fill(kSentinel);
          v->oneCall[inv](F(src), F(dst), static_cast<int32_t>(n), t.Tw(m), t.Rev(m), F(work));
          EXPECT_TRUE(FftSameBits(FftFromPairs(F(dst), n), ref));
          EXPECT_TRUE(FftSameBits(FftFromPairs(F(src), n), x));
          // Must come before the in-place and 8-byte aligned calls below, which may write to the
          // work area.
          EXPECT_TRUE(AllBytes(work, kSentinel));
          // In place; and src, dst only 8-byte aligned.
          GuardedBuffer in(8 * n, 8), src8(8 * n, 8), dst8(8 * n, 8);
          Put(in, x);
          Put(src8, x);
          v->oneCall[inv](F(in), F(in), static_cast<int32_t>(n), t.Tw(m), t.Rev(m), F(work));
          EXPECT_TRUE(FftSameBits(FftFromPairs(F(in), n), ref));
          if (n == 8) {
            EXPECT_TRUE(AllBytes(work, kSentinel));
          }
          v->oneCall[inv](F(src8), F(dst8), static_cast<int32_t>(n), t.Tw(m), t.Rev(m), F(work));
          EXPECT_TRUE(FftSameBits(FftFromPairs(F(dst8), n), ref));
          EXPECT_TRUE(src.Intact() && dst.Intact() && work.Intact() && in.Intact() && dst8.Intact());
        }
        if (m >= 5) {
          // Passes on the bit-reversed points: aligned data is its own work area.
          GuardedBuffer data(8 * n, 0), data8(8 * n, 8), quad(8 * n, 0), quad8(8 * n, 8), work(8 * n, 0);
          // Each buffer needs its own copy of the points because the passes overwrite their input.
          for (GuardedBuffer* b : {&data, &data8, &quad, &quad8}) Put(*b, xr);
          work.Fill(kSentinel);
          v->passes[inv](F(data), static_cast<int32_t>(n), t.Tw(m), F(work), 1);
          v->passes[inv](F(quad), static_cast<int32_t>(n), t.Tw(m), F(work), 0);
          // Placed between the two aligned calls and the two misaligned ones, because only the
          // aligned ones must leave the work area untouched.
          EXPECT_TRUE(AllBytes(work, kSentinel));
          v->passes[inv](F(data8), static_cast<int32_t>(n), t.Tw(m), F(work), 1);
          // Form 2 is expected in the same quad-split layout as form 0.
          v->passes[inv](F(quad8), static_cast<int32_t>(n), t.Tw(m), F(work), 2);
          EXPECT_TRUE(FftSameBits(FftFromPairs(F(data), n), ref));
          EXPECT_TRUE(FftSameBits(FftFromPairs(F(data8), n), ref));
          EXPECT_TRUE(FftSameBits(FftFromQuad(F(quad), n), ref));
          EXPECT_TRUE(FftSameBits(FftFromQuad(F(quad8), n), ref));
          EXPECT_TRUE(data.Intact() && data8.Intact() && quad.Intact() && quad8.Intact() && work.Intact());
        }
      }
      // The two older variants' inverse is the conjugated forward, bit for bit.
      if (v->variant <= VecVariantSse3) {
        if (m <= v->maxOneCall) {
          // Conjugating input and output reverses the sign of the exponent, which turns a forward
          // transform into an inverse. Conjugation only flips sign bits and adds no rounding, so
          // equality can be exact.
          EXPECT_TRUE(FftSameBits(OneCall(*v, 1, x, t, m), FftConj(OneCall(*v, 0, FftConj(x), t, m))));
        }
        if (m >= 5) {
          EXPECT_TRUE(FftSameBits(Passes(*v, 1, xr, t.Tw(m), 1), FftConj(Passes(*v, 0, FftConj(xr), t.Tw(m), 1))));
        }
      }
    }
  }
}

TEST(FftMedium, ErrorAgainstDoubleAndFftw) {
  for (const Medium* v : UnderTest()) {
    double worst[2] = {0, 0};
    // Capped at 14, the run stays within every variant's one-call limit, so the passes branch
    // below is used only in the normal build, at each variant's top order.
    for (int m = 3; m <= (kFftSanitized ? 14 : v->maxPasses); ++m) {
      const int64_t n = int64_t{1} << m;
      const Tables t(*v, m);
      const std::vector<FftMc> x = FftRandomPoints(n, 100 + m);
      for (int inv = 0; inv < 2; ++inv) {
        std::vector<FftMc> y;
        if (m <= v->maxOneCall) {
          y = OneCall(*v, inv, x, t, m);
        } else {
          y = Passes(*v, inv, FftModelBitReverse(x), t.Tw(m), 1);
        }
        // Neither side divides by n in either direction, so the outputs compare directly. The
        // bound of 3e-7 is about 2.5 times the float epsilon, relative to the largest output.
        const double e0 = FftRelError(y, FftReferenceDouble(x, inv ? 1 : -1));
        // This reference is itself computed in single precision, so the figure also contains
        // FFTW's own rounding error.
        const double e1 = FftRelError(y, FftReferenceFftw(x, inv ? 1 : -1));
        EXPECT_LE(e0, 3e-7) << v->name << " m=" << m << " inv=" << inv;
        EXPECT_LE(e1, 3e-7) << v->name << " m=" << m << " inv=" << inv;
        worst[0] = std::max(worst[0], e0);
        worst[1] = std::max(worst[1], e1);
      }
    }
    std::printf("[ medium %s ] largest error / largest output: %.3g (double), %.3g (FFTW)\n", v->name, worst[0],
                worst[1]);
  }
}

TEST(FftMedium, ImpulsesAndRoundTrip) {
  for (const Medium* v : UnderTest()) {
    for (int m : {3, 4, 5, 6, 11, 13}) {
      SCOPED_TRACE(std::string(v->name) + " m=" + std::to_string(m));
      const int64_t n = int64_t{1} << m;
      const Tables t(*v, m);
      std::vector<FftMc> x(n, FftMc{0, 0});
      x[0] = {1, 0};
      for (int inv = 0; inv < 2; ++inv) {
        // Exact equality is possible because the impulse stays in the first input of each
        // butterfly, which has no twiddle factor; the multiplied inputs are all zero. Comparing
        // with == also accepts an imaginary part of -0.
        for (const FftMc& y : OneCall(*v, inv, x, t, m)) EXPECT_TRUE(y.re == 1.0f && y.im == 0.0f);
      }
      x[0] = {0, 0};
      x[1] = {1, 0};
      for (int inv = 0; inv < 2; ++inv) {
        const std::vector<FftMc> y = OneCall(*v, inv, x, t, m);
        for (int64_t k = 0; k < n; ++k) {
          // An impulse at index 1 gives the twiddles themselves. For n = 8 and k = 2 the forward
          // angle is -pi/2, so the expected output is (0, -1), which exposes a swapped direction.
          const double a = (inv ? 2 : -2) * M_PI * static_cast<double>(k) / static_cast<double>(n);
          EXPECT_NEAR(y[k].re, std::cos(a), 1e-6);
          EXPECT_NEAR(y[k].im, std::sin(a), 1e-6);
        }
      }
      const std::vector<FftMc> r = FftRandomPoints(n, 7);
      const std::vector<FftMc> back = OneCall(*v, 1, OneCall(*v, 0, r, t, m), t, m);
      for (int64_t k = 0; k < n; ++k) {
        // A round trip scales by n, as no step normalises. The tolerance grows with size and
        // order: 2.4e-5 for n = 8, about 0.11 for n = 8192.
        EXPECT_NEAR(back[k].re, n * r[k].re, 1e-6 * n * m);
        EXPECT_NEAR(back[k].im, n * r[k].im, 1e-6 * n * m);
      }
    }
  }
}

TEST(FftMedium, VariantsAgreeBitForBit) {
  std::vector<int> host;
  for (int i = VecVariantSse2; i <= VecHostVariant(); ++i) host.push_back(i);
  // Ends at 14 because that is the highest one-call order of the Sse2 row.
  for (int m = 6; m <= 14; ++m) {
    const int64_t n = int64_t{1} << m;
    const std::vector<FftMc> x = FftRandomPoints(n, 300 + m);
    std::vector<FftMc> out[VecVariantCount][2];
    for (int v : host) {
      const Tables t(Row(v), m);
      for (int inv = 0; inv < 2; ++inv) out[v][inv] = OneCall(Row(v), inv, x, t, m);
    }
    for (int inv = 0; inv < 2; ++inv) {
      for (int v : host) {
        // The variants in `host` are consecutive from Sse2, so whenever a later one is present the
        // Ssse3 result has been computed too.
        if (v > VecVariantSsse3) {
          EXPECT_TRUE(FftSameBits(out[v][inv], out[VecVariantSsse3][inv])) << v << " m=" << m;
        }
      }
      // Odd orders are left out because Sse2 handles them with radix-8 joins and Sse3 with a final
      // radix-2 pass, which round differently. The size check ensures that Sse3 ran; otherwise its
      // vector would be empty and the comparison would fail.
      if (m % 2 == 0 && host.size() >= 2) {
        EXPECT_TRUE(FftSameBits(out[VecVariantSse2][inv], out[VecVariantSse3][inv])) << m;
      }
    }
  }
}

// The model takes cosines and negSines from the same block as the kernels, so an altered value
// could shift both together and still match bit for bit. These checks fix selected entries
// independently.
TEST(FftMedium, KernelConstants) {
  for (const auto& v : kAll) {
    uint32_t bits;
    std::memcpy(&bits, &v.k->cosines[1], 4);
    EXPECT_EQ(bits, 0x3F3504F4u);
    EXPECT_EQ(v.k->negSines[2], -1.0f);
    EXPECT_EQ(v.k->negLane2[2], 0x80000000u);
    EXPECT_EQ(v.k->negLane3[3], 0x80000000u);
    // Holds when lane 0 carries the sign bit and lanes 1 and 3 are zero. Lane 2 is not part of the
    // sum.
    EXPECT_EQ(v.k->negLanes02[0] + v.k->negLanes02[1] + v.k->negLanes02[3], 0x80000000u);
  }
}

// ---- Planar and dual forms (Ssse3, Sse41, Avx).

struct Forms {
  // Entry points of the planar and dual kernels, indexed by direction like those in Medium. The
  // split form is the only one without a work area parameter.
  int variant;
  void (*planar[2])(const float*, const float*, float*, float*, int32_t, const float*, const int32_t*, float*);
  void (*planarPasses[2])(float*, float*, int32_t, const float*, float*);
  void (*dual[2])(const float*, float*, int32_t, const float*, const int32_t*, float*);
  void (*split[2])(const float*, const float*, float*, int32_t, const float*, const int32_t*);
};
#define EK_FORMS_ROW(T)                                                         \
  {                                                                             \
    VecVariant##T, {FftPlanarComplexForward_##T, FftPlanarComplexInverse_##T},  \
        {FftPlanarComplexForwardPasses_##T, FftPlanarComplexInversePasses_##T}, \
        {FftDualComplexForward_##T, FftDualComplexInverse_##T}, {               \
      FftDualSplitForward_##T, FftDualSplitInverse_##T                          \
    }                                                                           \
  }
const Forms kForms[] = {EK_FORMS_ROW(Ssse3), EK_FORMS_ROW(Sse41), EK_FORMS_ROW(Avx)};

// Matches by variant value, so the order of kForms is free. Sse2 and Sse3 have no row, and if only
// those are under test the list is empty and the tests using it do nothing.
std::vector<const Forms*> FormsUnderTest() {
  std::vector<const Forms*> out;
  for (int v : VecTestVariants()) {
    for (const auto& f : kForms) {
      if (f.variant == v) out.push_back(&f);
    }
  }
  return out;
}

// Uses the interleaved kernel of the same variant as reference rather than the model, since that
// kernel is already compared with the model above.
TEST(FftMedium, PlanarEqualsInterleaved) {
  for (const Forms* f : FormsUnderTest()) {
    const Medium& v = Row(f->variant);
    for (int m : {3, 4, 5, 6, 7, 11, 12, 13}) {
      SCOPED_TRACE("variant " + std::to_string(f->variant) + " m=" + std::to_string(m));
      const int64_t n = int64_t{1} << m;
      const Tables t(v, m);
      const std::vector<FftMc> x = FftRandomPoints(n, 500 + m);
      for (int inv = 0; inv < 2; ++inv) {
        const std::vector<FftMc> ref = OneCall(v, inv, x, t, m);
        // An offset of 4 leaves the planes aligned only to a single float.
        for (size_t mis : {size_t{0}, size_t{4}}) {
          GuardedBuffer sre(4 * n, mis), sim(4 * n, mis), dre(4 * n, mis), dim(4 * n, mis), work(8 * n, 0);
          for (int64_t p = 0; p < n; ++p) {
            F(sre)[p] = x[p].re;
            F(sim)[p] = x[p].im;
          }
          work.Fill(kSentinel);
          f->planar[inv](F(sre), F(sim), F(dre), F(dim), static_cast<int32_t>(n), t.Tw(m), t.Rev(m), F(work));
          if (n == 8) {
            EXPECT_TRUE(AllBytes(work, kSentinel));
          }
          auto planes = [n](GuardedBuffer& re, GuardedBuffer& im) {
            std::vector<FftMc> y(n);
            for (int64_t p = 0; p < n; ++p) y[p] = {F(re)[p], F(im)[p]};
            return y;
          };
          EXPECT_TRUE(FftSameBits(planes(dre, dim), ref));
          // In place, so it has to follow the out-of-place call: it overwrites the source planes.
          f->planar[inv](F(sre), F(sim), F(sre), F(sim), static_cast<int32_t>(n), t.Tw(m), t.Rev(m), F(work));
          EXPECT_TRUE(FftSameBits(planes(sre, sim), ref));
          if (m >= 5) {
            // Passes on the bit-reversed planes against the interleaved passes.
            const std::vector<FftMc> xr = FftModelBitReverse(x);
            // The output planes, already checked, are reused as the in-place input of the passes.
            for (int64_t p = 0; p < n; ++p) {
              F(dre)[p] = xr[p].re;
              F(dim)[p] = xr[p].im;
            }
            const std::vector<FftMc> y = Passes(v, inv, xr, t.Tw(m), 1);
            f->planarPasses[inv](F(dre), F(dim), static_cast<int32_t>(n), t.Tw(m), F(work));
            EXPECT_TRUE(FftSameBits(planes(dre, dim), y));
          }
          EXPECT_TRUE(sre.Intact() && sim.Intact() && dre.Intact() && dim.Intact() && work.Intact());
        }
      }
    }
  }
}

TEST(FftMedium, DualTransformsEachChannel) {
  for (const Forms* f : FormsUnderTest()) {
    const Medium& v = Row(f->variant);
    for (int m : {5, 6, 7, 11, 12}) {
      SCOPED_TRACE("variant " + std::to_string(f->variant) + " m=" + std::to_string(m));
      const int64_t n = int64_t{1} << m;
      const Tables t(v, m);
      const std::vector<FftMc> u = FftRandomPoints(n, 700 + m), w = FftRandomPoints(n, 800 + m);
      for (int inv = 0; inv < 2; ++inv) {
        // Each channel has to equal a separate single transform of its points, bit for bit.
        const std::vector<FftMc> refU = Model(v, u, t.tw.p, inv), refW = Model(v, w, t.tw.p, inv);
        // Records (re u, im u, re v, im v, 4 unread floats), the unread ones by seed.
        auto records = [&](const std::vector<FftMc>& b, uint32_t seed) {
          // 2 * n random points supply the four spare floats of each record. Running seeds 1 and 2
          // against unchanged references shows that these floats do not affect the result.
          std::vector<FftMc> junk = FftRandomPoints(2 * n, seed);
          std::vector<float> r(8 * n);
          for (int64_t p = 0; p < n; ++p) {
            const float rec[8] = {
                u[p].re,           u[p].im, b[p].re, b[p].im, junk[2 * p].re, junk[2 * p].im, junk[2 * p + 1].re,
                junk[2 * p + 1].im};
            std::memcpy(&r[8 * p], rec, 32);
          }
          return r;
        };
        auto check = [&](const float* out, const std::vector<FftMc>& second) {
          EXPECT_TRUE(FftSameBits(FftFromQuad(out, n), refU));
          // The output holds one whole spectrum after the other, each 2 * n floats: for n = 32 the
          // second starts at float 64.
          EXPECT_TRUE(FftSameBits(FftFromQuad(out + 2 * n, n), second));
        };
        // An input record takes 32 bytes per point, but the two output channels together take only
        // 16.
        GuardedBuffer src(32 * n, 0), dst(16 * n, 0), dst4(16 * n, 4), work(16 * n, 0);
        for (uint32_t seed : {1u, 2u}) {
          work.Fill(kSentinel);
          const std::vector<float> r = records(w, seed);
          std::memcpy(src.data(), r.data(), 32 * n);
          f->dual[inv](F(src), F(dst), static_cast<int32_t>(n), t.tw.p, t.rev.data(), F(work));
          check(F(dst), refW);
          // Checked before the call on dst4, whose 4-byte alignment may bring the work area into
          // use.
          EXPECT_TRUE(AllBytes(work, kSentinel));
          f->dual[inv](F(src), F(dst4), static_cast<int32_t>(n), t.tw.p, t.rev.data(), F(work));
          check(F(dst4), refW);
          // Split records: (re u, re v) and (im u, im v), each followed by two unread floats.
          GuardedBuffer re(16 * n, 4), im(16 * n, 4), out(16 * n, 0);
          for (int64_t p = 0; p < n; ++p) {
            const float a[4] = {r[8 * p], r[8 * p + 2], r[8 * p + 4], r[8 * p + 5]};
            const float b[4] = {r[8 * p + 1], r[8 * p + 3], r[8 * p + 6], r[8 * p + 7]};
            std::memcpy(re.data() + 16 * p, a, 16);
            std::memcpy(im.data() + 16 * p, b, 16);
          }
          f->split[inv](F(re), F(im), F(out), static_cast<int32_t>(n), t.tw.p, t.rev.data());
          check(F(out), refW);
          EXPECT_TRUE(re.Intact() && im.Intact() && out.Intact());
        }
        // u = v gives U = V; in place over the records.
        const std::vector<float> same = records(u, 3);
        std::memcpy(src.data(), same.data(), 32 * n);
        // The result fills only the first half of src, since the output is half the size of the
        // records.
        f->dual[inv](F(src), F(src), static_cast<int32_t>(n), t.tw.p, t.rev.data(), F(work));
        check(F(src), refU);
        EXPECT_TRUE(src.Intact() && dst.Intact() && dst4.Intact() && work.Intact());
      }
      // Forward then inverse gives n times each channel.
      GuardedBuffer src(32 * n, 0), spec(16 * n, 0), back(16 * n, 0), work(16 * n, 0);
      for (int64_t p = 0; p < n; ++p) {
        const float rec[4] = {u[p].re, u[p].im, w[p].re, w[p].im};
        std::memcpy(src.data() + 32 * p, rec, 16);
      }
      f->dual[0](F(src), F(spec), static_cast<int32_t>(n), t.tw.p, t.rev.data(), F(work));
      // The spectrum comes out quad-split by channel while the dual kernel reads records, so it
      // must be repacked before the inverse.
      const std::vector<FftMc> U = FftFromQuad(F(spec), n), W = FftFromQuad(F(spec) + 2 * n, n);
      for (int64_t p = 0; p < n; ++p) {
        const float rec[4] = {U[p].re, U[p].im, W[p].re, W[p].im};
        std::memcpy(src.data() + 32 * p, rec, 16);
      }
      f->dual[1](F(src), F(back), static_cast<int32_t>(n), t.tw.p, t.rev.data(), F(work));
      const std::vector<FftMc> bu = FftFromQuad(F(back), n), bw = FftFromQuad(F(back) + 2 * n, n);
      for (int64_t p = 0; p < n; ++p) {
        // The same scaling by n and the same tolerance as the single round trip: about 0.05 for n
        // = 4096.
        EXPECT_NEAR(bu[p].re, n * u[p].re, 1e-6 * n * m);
        EXPECT_NEAR(bw[p].im, n * w[p].im, 1e-6 * n * m);
      }
    }
  }
}

}  // namespace
