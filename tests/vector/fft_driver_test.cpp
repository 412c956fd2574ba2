// The real FFT end to end: both drivers in every variant (paths, scaling, packing,
// work area, errors) and the real split against a scalar model.
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/vector/fft_medium_model.h"
#include "vector/ek_vec_arith.h"
#include "vector/ek_vec_core.h"
#include "vector/fft/ek_fft_small.h"

namespace {

using Driver = int32_t (*)(const float*, float*, const FftSpecReal32f*, uint8_t*);

// A record made by FftInitReal32f of the current variant.
struct Spec {
  // Owned by this struct: made in the constructor, released in the destructor. A failed init is
  // recorded by EXPECT but does not stop the test.
  FftSpecReal32f* spec = nullptr;
  Spec(int order, int flag) { EXPECT_EQ(FftInitReal32f(&spec, order, flag, 0), VecOk); }
  ~Spec() { FftFreeReal32f(spec); }
  // Two copies would free the same record twice, so copying is ruled out.
  Spec(const Spec&) = delete;
  Spec& operator=(const Spec&) = delete;
  // Gives each caller a buffer of its own with the size the library asks for; no alignment is
  // arranged here.
  std::vector<uint8_t> Buffer() const {
    int32_t bytes = 0;
    EXPECT_EQ(FftGetBufferSizeReal32f(spec, &bytes), VecOk);
    return std::vector<uint8_t>(bytes);
  }
};

// Works in place on its own copy of x, so callers can go on using their input. With a null buffer
// the library has to find its own work area when the record needs one.
std::vector<float> Forward(const Spec& s, std::vector<float> x, uint8_t* buffer = nullptr) {
  EXPECT_EQ(FftForwardReal32f(x.data(), s.spec, buffer), VecOk);
  return x;
}
std::vector<float> Inverse(const Spec& s, std::vector<float> x, uint8_t* buffer = nullptr) {
  EXPECT_EQ(FftInverseReal32f(x.data(), s.spec, buffer), VecOk);
  return x;
}

std::vector<float> RandomSamples(int64_t n, uint32_t seed) {
  // Each point holds two floats. Rounding up covers n = 1, where one point is made and only its
  // first float is copied.
  const std::vector<FftMc> p = FftRandomPoints((n + 1) / 2, seed);
  std::vector<float> x(n);
  std::memcpy(x.data(), p.data(), 4 * n);
  return x;
}

// The byte comparison tells +0 from -0, which == would not.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), 4 * a.size()) == 0;
}

// A tolerance of 0 asks for equal values but still lets -0 pass for 0. The size check is an ASSERT
// because the loop indexes both vectors.
void ExpectNear(const std::vector<float>& got, const std::vector<double>& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "float " << i;
}

int QuickTop() { return kFftSanitized ? 18 : 20; }

}  // namespace

TEST(FftDriver, KnownSpectra) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    {
      // The packed order is bin 0, bin N/2, then real and imaginary parts of bins 1 up. Four ones
      // sum to 4 without scaling, to 1 when the forward side divides by N, and to 2 when both
      // sides share the factor as 1 / sqrt(N).
      const Spec none(2, FftScaleNone), fwd(2, FftScaleForward), both(2, FftScaleBoth);
      ExpectNear(Forward(none, {1, 1, 1, 1}), {4, 0, 0, 0}, 0);
      // An alternating signal lies wholly in bin N/2, which is packed as the second float.
      ExpectNear(Forward(none, {1, -1, 1, -1}), {0, 4, 0, 0}, 0);
      ExpectNear(Forward(fwd, {1, 1, 1, 1}), {1, 0, 0, 0}, 0);
      ExpectNear(Forward(both, {1, 1, 1, 1}), {2, 0, 0, 0}, 0);
    }
    {
      const Spec none(0, FftScaleNone), both(0, FftScaleBoth);
      ExpectNear(Forward(none, {3.5f}), {3.5}, 0);
      ExpectNear(Inverse(none, {3.5f}), {3.5}, 0);
      ExpectNear(Forward(both, {3.5f}), {3.5 * both.spec->scaleFactor}, 0);
      // For two samples the spectrum is sum and difference: 3 + 5 = 8 and 3 - 5 = -2. The unscaled
      // inverse gives 8 - 2 = 6 and 8 + 2 = 10, twice the input.
      const Spec one(1, FftScaleNone);
      ExpectNear(Forward(one, {3, 5}), {8, -2}, 0);
      ExpectNear(Inverse(one, {8, -2}), {6, 10}, 0);
      const Spec three(3, FftScaleNone);
      ExpectNear(Forward(three, {1, 2, 3, 4, 5, 6, 7, 8}), {36, -4, -4, 9.6569, -4, 4, -4, 1.6569}, 1e-4);
      const Spec n64(6, FftScaleNone);
      std::vector<float> s(64);
      for (int j = 0; j < 64; ++j) s[j] = static_cast<float>(std::sin(M_PI * j / 2));
      std::vector<double> want(64, 0.0);
      // sin(pi j / 2) over 64 samples has 16 periods, so it falls in bin 16, floats 32 and 33. A
      // sine of amplitude 1 gives the imaginary part -N/2 = -32.
      want[33] = -32;
      ExpectNear(Forward(n64, s), want, 2e-5);
    }
    // Constant and lone bin 0 on every path.
    for (int order = 0; order <= QuickTop(); order += order < 12 ? 1 : 3) {
      SCOPED_TRACE(order);
      const int64_t n = int64_t{1} << order;
      const Spec fwd(order, FftScaleForward), none(order, FftScaleNone);
      const std::vector<float> dc = Forward(fwd, std::vector<float>(n, 1.0f));
      const std::vector<float> dcN = Forward(none, std::vector<float>(n, 1.0f));
      EXPECT_FLOAT_EQ(dc[0], 1.0f);
      EXPECT_EQ(dcN[0], static_cast<float>(n));
      float rest = 0;
      // The unscaled result is divided by n, so one limit serves both spectra.
      for (int64_t i = 1; i < n; ++i) rest = std::max({rest, std::abs(dc[i]), std::abs(dcN[i]) / n});
      EXPECT_LE(rest, 1e-6f);
      std::vector<float> bin0(n, 0.0f);
      bin0[0] = static_cast<float>(n);
      const std::vector<float> flat = Inverse(none, bin0);
      // With bin 0 = n and the rest zero, each sample of the unscaled inverse is n itself, which a
      // float holds exactly at these orders, hence the test for equality.
      EXPECT_TRUE(std::all_of(flat.begin(), flat.end(), [&](float f) { return f == static_cast<float>(n); }));
    }
  }
}

// ---- Paths: each driver against its variant's kernels called in order.

namespace {

// One row for each variant, with the kernels ByKernels calls to rebuild the driver's work. The
// two-element arrays are indexed by the inverse flag: 0 is forward, 1 is inverse.
struct PathKernels {
  int variant;
  Driver forward, inverse;
  const FftSmallKernelTable *fk, *ik;
  void (*oneCall[2])(const float*, float*, int32_t, const float*, const int32_t*, float*);
  void (*reverse)(float*, int32_t, const int32_t*);
  void (*passes[2])(float*, int32_t, const float*, float*, int32_t);
  // Used instead of passes where set: the generic passes take neither a work area nor the last
  // argument.
  void (*genPasses[2])(float*, int32_t, const float*);
  void (*large[2])(const FftSpecReal32f*, const float*, float*, int32_t, float*);
  void (*post)(float*, int32_t, int32_t, const float*);
  void (*pre)(const float*, float*, int32_t, int32_t, const float*);
  int32_t (*scale)(float, float*, int32_t);
  // Upper limits, each inclusive. Orders above passesMax go to the large kernels.
  int smallMax, oneCallMax, passesMax;  // real orders; real kernels below 5 (Gen 6)
};

// a is the highest order done by a single complex call and b the highest done as reversal plus
// passes. The small-kernel limit is 6 in each of these rows.
#define EK_PATH_ROW(T, a, b)                                                                                   \
  {                                                                                                            \
    VecVariant##T, FftRealForwardDriver_##T, FftRealInverseDriver_##T, &FftSmallForwardKernels_##T,            \
        &FftSmallInverseKernels_##T, {FftComplexForward_##T, FftComplexInverse_##T}, FftBitReverseInPlace_##T, \
        {FftComplexForwardPasses_##T, FftComplexInversePasses_##T}, {nullptr, nullptr},                        \
        {FftLargeForward_##T, FftLargeInverse_##T}, FftRealForwardPost_##T, FftRealInversePre_##T,             \
        VecMulScalarInPlace32f_##T, 6, a, b                                                                    \
  }
// The generic row has oneCallMax equal to smallMax, so the one-call branch is not reached for it
// and its null oneCall pointers are not used.
const PathKernels kPaths[] = {
    {VecVariantGen,
     FftRealForwardDriver_Gen,
     FftRealInverseDriver_Gen,
     &FftSmallForwardKernels_Gen,
     &FftSmallInverseKernels_Gen,
     {nullptr, nullptr},
     FftBitReverseInPlace_Gen,
     {nullptr, nullptr},
     {FftComplexForwardPasses_Gen, FftComplexInversePasses_Gen},
     {FftLargeForward_Gen, FftLargeInverse_Gen},
     FftRealForwardPost_Gen,
     FftRealInversePre_Gen,
     VecMulScalarInPlace32f_Gen,
     6,
     6,
     11},
    EK_PATH_ROW(Sse2, 15, 16),
    EK_PATH_ROW(Sse3, 16, 17),
    EK_PATH_ROW(Ssse3, 17, 18),
    EK_PATH_ROW(Sse41, 17, 18),
    EK_PATH_ROW(Avx, 17, 18),
};
#undef EK_PATH_ROW

// The transform by direct kernel calls, in place.
void ByKernels(const PathKernels& k, const FftSpecReal32f* s, float* x, bool inv, float* work) {
  // 2^order real samples are treated as m = 2^(order - 1) complex points: order 7 gives c = 6, m =
  // 64. The complex tables and kernels go by c and m, the limits in the row by the real order.
  const int order = s->order, c = order - 1;
  const int32_t m = int32_t{1} << c;
  const bool scaled = inv ? s->scaleInverse : s->scaleForward;
  const FftSmallKernelTable& t = inv ? *k.ik : *k.fk;
  // These kernels do the whole real transform, split included, so nothing may be added before or
  // after them.
  if (order <= (k.variant == VecVariantGen ? 5 : 4)) {
    scaled ? t.realScaled[order](x, x, s->scaleFactor) : t.real[order](x, x);
    return;
  }
  if (inv) {
    // Bins 0 and N/2 share the first complex slot and are combined by hand. Both floats are read
    // before either is written: 8 and -2 become 6 and 10.
    const float a = x[0], b = x[1];
    k.pre(x, x, m, -1, s->RealInverseTable());
    x[0] = a + b;
    x[1] = a - b;
  }
  if (order <= k.smallMax) {
    scaled ? t.complexScaled[c](x, x, s->scaleFactor) : t.complex[c](x, x);
  } else if (order > k.passesMax) {
    // The large kernel takes the record itself and gets no separate scale step here; that step
    // belongs to the branch below.
    k.large[inv](s, x, x, c, work);
  } else {
    if (order <= k.oneCallMax) {
      k.oneCall[inv](x, x, m, s->TwiddleTable(), s->BitRevTable(), work);
    } else {
      k.reverse(x, m, s->BitRevTable());
      // The reversal must run before the passes, which work on bit-reversed data.
      if (k.genPasses[inv]) {
        k.genPasses[inv](x, m, s->TwiddleTable());
      } else {
        k.passes[inv](x, m, s->TwiddleTable(), work, 1);
      }
    }
    // Scaling comes after the passes and, going forward, before the split. Another order could
    // round differently and break the comparison of bits. The count is in floats, two per complex
    // point.
    if (scaled) k.scale(s->scaleFactor, x, 2 * m);
  }
  if (!inv) {
    // The forward counterpart of the step above: the first complex value yields bin 0 as the sum
    // and bin N/2 as the difference of its parts.
    const float a = x[0], b = x[1];
    x[0] = a + b;
    x[1] = a - b;
    k.post(x, m, 1, s->RealForwardTable());
  }
}

}  // namespace

TEST(FftDriver, EachPathIsItsKernelsInOrder) {
  for (const PathKernels& k : kPaths) {
    // The kernels are called directly, so a row runs only if its variant is in the list of those
    // to be tested.
    if (std::find(VecTestVariants().begin(), VecTestVariants().end(), k.variant) == VecTestVariants().end()) continue;
    // Must be set before a record is made: init builds the tables for the current variant, and the
    // row's kernels read them.
    ScopedVariant sv(k.variant);
    SCOPED_TRACE(VecVariantTag(k.variant));
    // The orders sit on both sides of each path change: 4 and 5, 6 and 7, then the row's own
    // limits. For the Sse2 row the last four are 15, 16, 16 and 17.
    std::vector<int> orders = {4, 5, 6, 7, k.oneCallMax, k.oneCallMax + 1, k.passesMax, k.passesMax + 1};
    // Keeps 4, 5, 6, 7 and oneCallMax, and drops the larger orders from the sanitizer build.
    if (kFftSanitized) orders.resize(5);
    for (int order : orders) {
      for (int flag : {FftScaleNone, FftScaleForward, FftScaleInverse}) {
        SCOPED_TRACE(order * 100 + flag);
        const Spec s(order, flag);
        std::vector<uint8_t> buffer = s.Buffer();
        // Rounds up to the next 32-byte boundary. The driver gets the raw buffer, while the
        // kernels called by hand need the aligned address.
        float* work = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(buffer.data()) + 31) & ~uintptr_t{31});
        const std::vector<float> x = RandomSamples(int64_t{1} << order, order + flag);
        for (bool inv : {false, true}) {
          // Both sides start from equal copies and run in place, so any difference in the bits
          // comes from the path taken.
          std::vector<float> a = x, b = x;
          EXPECT_EQ((inv ? k.inverse : k.forward)(a.data(), a.data(), s.spec, buffer.data()), VecOk);
          ByKernels(k, s.spec, b.data(), inv, s.spec->workBytes ? work : nullptr);
          EXPECT_TRUE(SameBits(a, b)) << (inv ? "inverse" : "forward");
        }
      }
    }
  }
}

// ---- The split against a scalar model.

namespace {

struct SplitMembers {
  int variant;
  // Selects how TableAt reads the tables: in groups of four bins, or as plain pairs.
  bool grouped;
  void (*post)(float*, int32_t, int32_t, const float*);
  void (*pre)(const float*, float*, int32_t, int32_t, const float*);
  float* (*forwardTable)(int32_t, const float*, int32_t, float*);
  float* (*inverseTable)(int32_t, const float*, int32_t, float*);
};
// The Sse41 and Avx rows use the Ssse3 builder for the inverse table, so a change to that builder
// affects three rows.
const SplitMembers kSplits[] = {
    {VecVariantGen, false, FftRealForwardPost_Gen, FftRealInversePre_Gen, FftBuildRealForwardTable_Gen,
     FftBuildRealInverseTable_Gen},
    {VecVariantSse2, true, FftRealForwardPost_Sse2, FftRealInversePre_Sse2, FftBuildRealForwardTable_Sse2,
     FftBuildRealInverseTable_Sse2},
    {VecVariantSse3, true, FftRealForwardPost_Sse3, FftRealInversePre_Sse3, FftBuildRealForwardTable_Sse3,
     FftBuildRealInverseTable_Sse3},
    {VecVariantSsse3, true, FftRealForwardPost_Ssse3, FftRealInversePre_Ssse3, FftBuildRealForwardTable_Ssse3,
     FftBuildRealInverseTable_Ssse3},
    {VecVariantSse41, true, FftRealForwardPost_Sse41, FftRealInversePre_Sse41, FftBuildRealForwardTable_Sse41,
     FftBuildRealInverseTable_Ssse3},
    {VecVariantAvx, true, FftRealForwardPost_Avx, FftRealInversePre_Avx, FftBuildRealForwardTable_Avx,
     FftBuildRealInverseTable_Ssse3},
};

// Table values (first, second) of bin k.
std::pair<float, float> TableAt(const float* t, bool grouped, int64_t k) {
  if (!grouped) return {t[2 * k], t[2 * k + 1]};
  // A group has eight floats for four bins, counted from bin 1: four first values, then four
  // second ones, with neighbouring lanes swapped. Bin 1 reads t[1] and t[5]; bin 6 is in group 1,
  // lane 0, and reads t[8] and t[12].
  const int64_t g = (k - 1) / 4, lane = ((k - 1) % 4) ^ 1;
  return {t[8 * g + lane], t[8 * g + 4 + lane]};
}

// Bins k and m - k are computed from each other, so both are read before either is stored. Slot 0
// is left as it is; the driver combines it on its own.
std::vector<FftMc> ModelForward(std::vector<FftMc> z, const float* t, bool grouped) {
  const int64_t m = z.size();
  for (int64_t k = 1; k < m / 2; ++k) {
    const FftMc x = z[k], y = z[m - k];
    const auto [a, b] = TableAt(t, grouped, k);
    const float d = x.re - y.re, s = y.im + x.im;
    // Plain float arithmetic, in contrast to a double model: results are compared bit for bit, so
    // regrouping these terms could change the last bit.
    const float tt = s * a + d * b, u = s * b - d * a;
    z[k] = {y.re + tt, u - y.im};
    z[m - k] = {x.re - tt, u - x.im};
  }
  // Bin m / 2 is its own partner and is left out of the loop; the forward split reduces to a
  // conjugate there.
  z[m / 2].im = -z[m / 2].im;
  return z;
}

std::vector<FftMc> ModelInverse(const std::vector<FftMc>& x, const float* t, bool grouped) {
  const int64_t m = x.size();
  std::vector<FftMc> z = x;
  // The middle bin is conjugated and doubled, as the inverse split has a gain of 2: (1.5, -0.25)
  // becomes (3, 0.5).
  z[m / 2] = {2 * x[m / 2].re, -(2 * x[m / 2].im)};
  for (int64_t k = 1; k < m / 2; ++k) {
    const FftMc a = x[k], b = x[m - k];
    const auto [uu, vv] = TableAt(t, grouped, k);
    const float d = a.re - b.re, r = a.re + b.re, s = a.im + b.im, e = a.im - b.im;
    const float p = vv * s + uu * d, q = vv * d - uu * s;
    // p and q come from the old values of both bins, so one pass over k fills the lower and the
    // upper half together.
    z[k] = {r + q, e + p};
    z[m - k] = {r - q, p - e};
  }
  return z;
}

}  // namespace

TEST(FftSplit, MatchesTheScalarModel) {
  for (const SplitMembers& sm : kSplits) {
    if (std::find(VecTestVariants().begin(), VecTestVariants().end(), sm.variant) == VecTestVariants().end()) continue;
    SCOPED_TRACE(VecVariantTag(sm.variant));
    // Starts at 8 points, which still leaves three pairs beside the middle bin, and goes up to
    // 2^16.
    for (int c = 3; c <= 16; ++c) {
      SCOPED_TRACE(c);
      const int64_t m = int64_t{1} << c;
      int b = 0;
      // The split tables belong to the real order, one above the complex order c, so sine table
      // and builders take c + 1.
      const std::vector<float> sines = FftModelSines(c + 1, &b);
      FftAlignedFloats ft(2 * m + 16), it(2 * m + 16);
      sm.forwardTable(c + 1, sines.data(), b, ft.p);
      sm.inverseTable(c + 1, sines.data(), b, it.p);
      const std::vector<FftMc> z = FftRandomPoints(m, 77 + c);
      // The models read the same tables as the kernels. This test therefore checks the arithmetic
      // of the split and not the table values.
      const std::vector<FftMc> wantF = ModelForward(z, ft.p, sm.grouped);
      const std::vector<FftMc> wantI = ModelInverse(z, it.p, sm.grouped);
      // Offsets 0 and 2 floats: aligned and 8-byte back accesses.
      FftAlignedFloats src(2 * m + 8), dst(2 * m + 8);
      for (int off : {0, 2}) {
        std::memcpy(src.p + off, z.data(), 8 * m);
        sm.post(src.p + off, static_cast<int32_t>(m), 1, ft.p);
        EXPECT_TRUE(FftSameBits(FftFromPairs(src.p + off, m), wantF)) << "forward, offset " << off;
        // The forward step has overwritten the points, so they are loaded again for the inverse.
        std::memcpy(src.p + off, z.data(), 8 * m);
        sm.pre(src.p + off, src.p + off, static_cast<int32_t>(m), -1, it.p);
        EXPECT_TRUE(FftSameBits(FftFromPairs(src.p + off, m), wantI)) << "inverse in place, offset " << off;
        for (int dOff : {0, 2}) {
          std::memcpy(src.p + off, z.data(), 8 * m);
          // The model keeps slot 0 as in z. Loading z into the destination first makes that slot
          // match even if the kernel does not write it.
          std::memcpy(dst.p + dOff, z.data(), 8 * m);
          sm.pre(src.p + off, dst.p + dOff, static_cast<int32_t>(m), -1, it.p);
          EXPECT_TRUE(FftSameBits(FftFromPairs(dst.p + dOff, m), wantI)) << "inverse, offsets " << off << dOff;
          // Out of place, the source must come back unchanged.
          EXPECT_TRUE(FftSameBits(FftFromPairs(src.p + off, m), z));
        }
      }
    }
  }
}

// Checks values that can be worked out by hand, so a mistake shared by the tables and the scalar
// model would still show.
TEST(FftSplit, ImpulseAndMiddleBin) {
  for (const SplitMembers& sm : kSplits) {
    if (std::find(VecTestVariants().begin(), VecTestVariants().end(), sm.variant) == VecTestVariants().end()) continue;
    SCOPED_TRACE(VecVariantTag(sm.variant));
    const int32_t m = 16;
    int b = 0;
    const std::vector<float> sines = FftModelSines(5, &b);
    FftAlignedFloats ft(2 * m + 16), it(2 * m + 16), z(2 * m);
    sm.forwardTable(5, sines.data(), b, ft.p);
    sm.inverseTable(5, sines.data(), b, it.p);
    // Impulse at 0: Z[m] = (1, 0), bin 0 packed as (1, 1) -> every X[k] = (1, 0).
    for (int i = 0; i < m; ++i) z.p[2 * i] = 1, z.p[2 * i + 1] = 0;
    z.p[1] = 1;
    sm.post(z.p, m, 1, ft.p);
    // Starts at 1 because slot 0 keeps its packed input; the split does not turn it into a bin.
    for (int k = 1; k < m; ++k) {
      EXPECT_NEAR(z.p[2 * k], 1.0f, 1e-6f) << k;
      EXPECT_NEAR(z.p[2 * k + 1], 0.0f, 1e-6f) << k;
    }
    for (int i = 0; i < 2 * m; ++i) z.p[i] = 0;
    // Bin m / 2 = 8 has its real part at float 2 * 8 = 16, which is m. All other bins are zero, so
    // the result is the doubled conjugate alone.
    z.p[m] = 1.5f, z.p[m + 1] = -0.25f;
    sm.pre(z.p, z.p, m, -1, it.p);
    EXPECT_EQ(z.p[m], 3.0f);
    EXPECT_EQ(z.p[m + 1], 0.5f);
  }
}

// ---- End to end against references.

namespace {

// Largest error over the largest bin of a packed spectrum against a reference r2c
// output (N/2 + 1 bins).
template <class C>
double PackedError(const std::vector<float>& y, const C* ref, int64_t n) {
  // Undoes the packing. For n = 8, bins 0 and 4 are y[0] and y[1], both real, and bins 1 to 3 are
  // the pairs from y[2] to y[7]. For n = 2 no pair is read at all.
  auto bin = [&](int64_t k) -> std::complex<double> {
    if (n == 1) return y[0];
    if (k == 0) return y[0];
    if (k == n / 2) return y[1];
    return {y[2 * k], y[2 * k + 1]};
  };
  double err = 0, top = 0;
  for (int64_t k = 0; k <= n / 2; ++k) {
    const std::complex<double> r(ref[k][0], ref[k][1]);
    err = std::max(err, std::abs(bin(k) - r));
    top = std::max(top, std::abs(r));
  }
  // The error is relative to the largest bin, not to each bin, so small bins do not blow up the
  // figure. The reference must not be all zero.
  return err / top;
}

// Runs one order on the current variant and raises the caller's three figures: against float FFTW,
// against double FFTW, and for the round trip.
void CheckOrder(int order, double worst[3]) {
  const int64_t n = int64_t{1} << order;
  const std::vector<float> x = RandomSamples(n, 500 + order);
  const Spec none(order, FftScaleNone);
  const std::vector<float> y = Forward(none, x);
  std::vector<float> inF(n);
  std::vector<double> inD(n);
  std::copy(x.begin(), x.end(), inF.begin());
  // Widening float to double is exact, so both references transform the same signal. The double
  // one adds almost no rounding of its own.
  std::copy(x.begin(), x.end(), inD.begin());
  auto* outF = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
  auto* outD = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1)));
  fftwf_plan pf = fftwf_plan_dft_r2c_1d(int(n), inF.data(), outF, FFTW_ESTIMATE);
  fftw_plan pd = fftw_plan_dft_r2c_1d(int(n), inD.data(), outD, FFTW_ESTIMATE);
  fftwf_execute(pf);
  fftw_execute(pd);
  const double ef = PackedError(y, outF, n), ed = PackedError(y, outD, n);
  // The limit is the same for each order, unlike the core tests, whose limit grows with log2 n.
  EXPECT_LE(ef, 5e-7) << "order " << order;
  EXPECT_LE(ed, 5e-7) << "order " << order;
  fftwf_destroy_plan(pf);
  fftw_destroy_plan(pd);
  fftwf_free(outF);
  fftw_free(outD);
  worst[0] = std::max(worst[0], ef);
  worst[1] = std::max(worst[1], ed);
  // Round trips: flag 8 gives N x, flags 1, 2 and 4 give x.
  float top = 0;
  for (float v : x) top = std::max(top, std::abs(v));
  double rt = 0;
  for (int flag : {FftScaleNone, FftScaleForward, FftScaleInverse, FftScaleBoth}) {
    const Spec s(order, flag);
    // One record serves both directions, so the forward and inverse factors of its flag are
    // applied together.
    const std::vector<float> back = Inverse(s, Forward(s, x));
    const double k = flag == FftScaleNone ? static_cast<double>(n) : 1.0;
    double e = 0;
    // Dividing by k brings the unscaled case back to the size of x, so a single limit fits all
    // four flags.
    for (int64_t i = 0; i < n; ++i) e = std::max(e, std::abs(back[i] - k * x[i]) / k);
    EXPECT_LE(e, 1e-6 * top) << "order " << order << " flag " << flag;
    rt = std::max(rt, e / top);
  }
  worst[2] = std::max(worst[2], rt);
}

void CheckOrders(int from, int to) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    // Reset for each variant, so the printed line holds that variant's own worst figures.
    double worst[3] = {0, 0, 0};
    for (int order = from; order <= to; ++order) CheckOrder(order, worst);
    std::printf("[ real FFT %s, orders %d-%d ] error / largest bin: %.3g (FFTW), %.3g (double); round trip %.3g\n",
                VecVariantTag(v), from, to, worst[0], worst[1], worst[2]);
  }
}

}  // namespace

TEST(FftDriver, AgainstReferencesAndRoundTrips) { CheckOrders(0, QuickTop()); }

// Orders 21-23 in the default run: one round trip each, in place on one buffer, the
// scale flags taken in turn over the orders and variants, within 1e-6 of the
// largest sample. The sanitizer build takes one of the three orders per variant.
TEST(FftDriver, LargeOrderRoundTrips) {
  const int flags[4] = {FftScaleNone, FftScaleForward, FftScaleInverse, FftScaleBoth};
  // Allocated once at the largest size; the smaller orders use the first n samples.
  std::vector<float> x(int64_t{1} << 23), y(x.size());
  uint32_t r = 700;
  for (float& v : x) {
    r = r * 1664525u + 1013904223u;
    // The shift leaves a signed 24-bit value, which a float holds exactly; times 2^-23 it lies in
    // [-1, 1).
    v = static_cast<float>(static_cast<int32_t>(r) >> 8) * 0x1p-23f;
  }
  int turn = 0;
  EK_VEC_FOR_EACH_VARIANT(v) {
    float worst = 0;
    for (int order = 21; order <= 23; ++order) {
      // The variant number modulo 3 picks 21, 22 or 23, so different variants can cover different
      // orders.
      if (kFftSanitized && order != 21 + v % 3) continue;
      // turn moves on after the skip above, so left-out orders use up no flag. With three orders
      // and four flags, the first variant gets flags 0, 1, 2 and the next 3, 0, 1.
      const int flag = flags[turn++ % 4];
      SCOPED_TRACE(order * 100 + flag);
      const int64_t n = int64_t{1} << order;
      const Spec s(order, flag);
      std::copy(x.begin(), x.begin() + n, y.begin());
      // ASSERT, because the loop below would only report noise for a failed call. The null buffer
      // leaves the work area to the library.
      ASSERT_EQ(FftForwardReal32f(y.data(), s.spec, nullptr), VecOk);
      ASSERT_EQ(FftInverseReal32f(y.data(), s.spec, nullptr), VecOk);
      const float k = flag == FftScaleNone ? static_cast<float>(n) : 1.0f;
      float top = 0, e = 0;
      for (int64_t i = 0; i < n; ++i) {
        top = std::max(top, std::abs(x[i]));
        e = std::max(e, std::abs(y[i] - k * x[i]) / k);
      }
      EXPECT_LE(e, 1e-6f * top);
      worst = std::max(worst, e / top);
    }
    std::printf("[ real FFT %s, orders 21-23 ] round trip %.3g\n", VecVariantTag(v), worst);
  }
}

TEST(FftSlowDriver, LargestOrders) {
  // Opt-in because of run time and memory: order 27 alone has 2^27 samples, 512 MB for each float
  // copy.
  if (!FftEnvSlow()) GTEST_SKIP();
  CheckOrders(QuickTop() + 1, 27);
}

// ---- Errors, work area and threads.

namespace {
// Takes the place of the library's allocate handler and reports failure for any size.
void* FailingAllocate(size_t) { return nullptr; }
}  // namespace

// Each error must return its own code and leave the data as it was, bit for bit.
TEST(FftDriver, ErrorsWriteNothing) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int order : {2, 8, 14}) {
      SCOPED_TRACE(order);
      const int64_t n = int64_t{1} << order;
      const Spec s(order, FftScaleNone);
      const std::vector<float> x = RandomSamples(n, 9);
      std::vector<float> d = x;
      for (auto op : {FftForwardReal32f, FftInverseReal32f}) {
        EXPECT_EQ(op(d.data(), nullptr, nullptr), VecErrNullPointer);
        EXPECT_EQ(op(nullptr, s.spec, nullptr), VecErrNullPointer);
        // A wrong id is reported even when the data pointer is null too, so the record is checked
        // before the data. With a null record the answer is the null pointer error.
        s.spec->id = 5;
        EXPECT_EQ(op(d.data(), s.spec, nullptr), VecErrWrongObject);
        EXPECT_EQ(op(nullptr, s.spec, nullptr), VecErrWrongObject);
        // The id has to be valid again before the next checks and before the destructor hands the
        // record to the free function.
        s.spec->id = FftSpecId;
        if (s.spec->workBytes > 0) {
          // The handler table is global, so it is saved and put back at once. The check between is
          // an EXPECT, which does not return, so the restore is reached even on a mismatch.
          const VecAllocatorTable saved = VecAllocatorHandlers;
          VecAllocatorHandlers.allocate = FailingAllocate;
          EXPECT_EQ(op(d.data(), s.spec, nullptr), VecErrAllocation);
          VecAllocatorHandlers = saved;
        }
        EXPECT_TRUE(SameBits(d, x));
      }
    }
  }
}

TEST(FftDriver, WorkBufferAlignmentAndUnusedBuffer) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int order : {5, 9, 12, 16, 19}) {
      if (kFftSanitized && order > 16) continue;
      SCOPED_TRACE(order);
      const Spec s(order, FftScaleForward);
      const std::vector<float> x = RandomSamples(int64_t{1} << order, 31 + order);
      // The reference results come from calls with a null buffer; a caller's buffer must give the
      // same bits.
      const std::vector<float> want = Forward(s, x), wantBack = Inverse(s, want);
      int32_t bytes = 0;
      ASSERT_EQ(FftGetBufferSizeReal32f(s.spec, &bytes), VecOk);
      if (s.spec->workBytes == 0) {
        // A buffer is ignored: a sentinel survives.
        std::vector<uint8_t> sentinel(64, 0x5C);
        EXPECT_TRUE(SameBits(Forward(s, x, sentinel.data()), want));
        EXPECT_TRUE(SameBits(Inverse(s, want, sentinel.data()), wantBack));
        EXPECT_TRUE(std::all_of(sentinel.begin(), sentinel.end(), [](uint8_t b) { return b == 0x5C; }));
        continue;
      }
      for (int misalign = 0; misalign < 32; ++misalign) {
        // The buffer has exactly the reported size between guards, so that size must already allow
        // for aligning a start address that is up to 31 bytes off.
        GuardedBuffer buffer(static_cast<size_t>(bytes), static_cast<size_t>(misalign));
        // Random contents show that the result does not depend on what the work area held before.
        buffer.FillRandom(misalign);
        EXPECT_TRUE(SameBits(Forward(s, x, buffer.data()), want)) << misalign;
        EXPECT_TRUE(SameBits(Inverse(s, want, buffer.data()), wantBack)) << misalign;
        EXPECT_TRUE(buffer.Intact());
        // With the loop's own increment this is a step of 7: offsets 0, 7, 14, 21 and 28 instead
        // of all 32.
        if (kFftSanitized || order > 12) misalign += 6;
      }
    }
  }
}

TEST(FftDriver, ThreadsShareOneRecord) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int order : {6, 13, kFftSanitized ? 16 : 19}) {
      // Both threads use this one record at the same time, so a driver that wrote to it could
      // spoil the other thread's result.
      const Spec s(order, FftScaleInverse);
      const std::vector<float> x1 = RandomSamples(int64_t{1} << order, 1), x2 = RandomSamples(int64_t{1} << order, 2);
      // The expected spectra are made on one thread before the others start.
      const std::vector<float> y1 = Forward(s, x1), y2 = Forward(s, x2);
      std::vector<float> r1, r2, b1, b2;
      auto run = [&](const std::vector<float>& x, std::vector<float>* y, std::vector<float>* back) {
        // The record may be shared but the work area may not, so each thread makes its own.
        std::vector<uint8_t> buffer = s.Buffer();
        // Repeating gives the two threads more time to overlap; the results of the last round are
        // the ones compared.
        for (int i = 0; i < 4; ++i) {
          *y = Forward(s, x, buffer.data());
          *back = Inverse(s, *y, buffer.data());
        }
      };
      std::thread t1(run, std::cref(x1), &r1, &b1), t2(run, std::cref(x2), &r2, &b2);
      // Both joins must come before the results are read and before s and the vectors go out of
      // scope.
      t1.join();
      t2.join();
      EXPECT_TRUE(SameBits(r1, y1));
      EXPECT_TRUE(SameBits(r2, y2));
      EXPECT_TRUE(SameBits(b1, Inverse(s, y1)));
      EXPECT_TRUE(SameBits(b2, Inverse(s, y2)));
    }
  }
}
