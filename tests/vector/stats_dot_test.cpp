// Dot products: every variant against a model of its own order of summation.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/vector/stats_test_util.h"
#include "vector/ek_vec_status.h"

namespace {

using statmodel::At;

// The pointer may sit off a 4-byte boundary, because buffers here are placed at offsets such as 2
// and 6. Plain indexing through it would then be a misaligned access, so elements are written with
// memcpy and read with At.
float* Floats(GuardedBuffer& b) { return reinterpret_cast<float*>(b.data()); }

// The sequence depends on the seed alone, so a failing length and offset pair can be replayed with
// identical data.
void FillProducts(float* p, int32_t len, uint32_t seed) {
  ValueGen g(seed);
  for (int32_t i = 0; i < len; ++i) {
    const float f = g.Float(false);
    std::memcpy(p + i, &f, 4);
  }
}

// Model for variant 0. The product of two floats fits a double exactly (24 + 24 significant bits
// against 53), so rounding happens in the running sum and once more in the final conversion to
// float.
float GenDot(const float* a, const float* b, int32_t len) {
  double s = 0;
  for (int32_t i = 0; i < len; ++i) s += double(At(a, i)) * double(At(b, i));
  return float(s);
}

TEST(VecDot, EntriesCheckAddressesThenLength) {
  const float a[2] = {1, 2};
  EK_VEC_FOR_EACH_VARIANT(v) {
    float r = -7.0f;
    // A null address combined with length 0 must report the address, which fixes the order of the
    // two checks.
    EXPECT_EQ(VecDotProduct32fTable[v](nullptr, a, 0, &r), VecErrNullPointer);
    EXPECT_EQ(VecDotProduct32fTable[v](a, nullptr, 2, &r), VecErrNullPointer);
    EXPECT_EQ(VecDotProduct32fTable[v](a, a, 2, nullptr), VecErrNullPointer);
    EXPECT_EQ(VecDotProduct32fTable[v](a, a, 0, &r), VecErrLength);
    EXPECT_EQ(VecDotProduct32fTable[v](a, a, -5, &r), VecErrLength);
    // The starting value survives all the failing calls, so an error leaves the result untouched.
    EXPECT_EQ(r, -7.0f);
  }
}

// Offsets 0, 4, 8, 12 and 2 past a 4-byte boundary for both operands.
TEST(VecDot, EveryVariantReproducesItsDistribution) {
  const size_t offsets[] = {0, 4, 8, 12, 6};
  std::vector<int32_t> lens;
  for (int32_t n = 1; n <= 64; ++n) lens.push_back(n);
  lens.push_back(200);
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int32_t len : lens) {
      for (size_t o1 : offsets) {
        for (size_t o2 : offsets) {
          GuardedBuffer b1(size_t(len) * 4, o1), b2(size_t(len) * 4, o2);
          float* x = Floats(b1);
          float* y = Floats(b2);
          // The seed of y is larger than the seed of x for every length and offset pair, so the
          // operands never come from the same seed and the products are not squares.
          FillProducts(x, len, uint32_t(len * 7 + o1));
          FillProducts(y, len, uint32_t(len * 11 + o2 + 1000));
          float got = 0;
          ASSERT_EQ(VecDotProduct32fTable[v](x, y, len, &got), VecOk);
          // The model receives the real pointers as well as v, because the grouping of the sums
          // can depend on where the operands lie.
          const float want = v == 0 ? GenDot(x, y, len) : statmodel::Dot(v, x, y, len);
          // Bits are compared rather than values, so a sum taken in another order fails even when
          // it differs only in the last place or in the sign of zero.
          ASSERT_EQ(FBits(got), FBits(want)) << len << " @" << o1 << "," << o2;
          ASSERT_TRUE(b1.Intact() && b2.Intact());
        }
      }
    }
  }
}

TEST(VecDot, ShortAndBlockPathsAndSingleProducts) {
  alignas(16) float x[16], y[16];
  // The alternating sign of y makes neighbouring products nearly cancel, which leaves rounding
  // differences visible in the small remaining sum.
  for (int i = 0; i < 16; ++i) x[i] = 1.0f + float(i) * 1e-3f, y[i] = (i % 2 ? -1.0f : 1.0f) * 3.3f;
  EK_VEC_FOR_EACH_VARIANT(v) {
    // Variant 0 sums in double and has its own model, GenDot, so statmodel::Dot does not apply to
    // it.
    if (v == 0) continue;
    float r15 = 0, r16 = 0;
    VecDotProduct32fTable[v](x, y, 15, &r15);
    VecDotProduct32fTable[v](x, y, 16, &r16);
    EXPECT_EQ(FBits(r15), FBits(statmodel::Dot(v, x, y, 15)));
    EXPECT_EQ(FBits(r16), FBits(statmodel::Dot(v, x, y, 16)));
  }
  const float three = 3.0f, seventh = 1.0f / 7.0f, negZero = -0.0f, two = 2.0f;
  EK_VEC_FOR_EACH_VARIANT(v) {
    float r = 1;
    VecDotProduct32fTable[v](&three, &seventh, 1, &r);
    EXPECT_EQ(r, 3.0f * seventh);
    // The product is -0, and adding -0 to a sum that starts at +0 gives +0. Returning the bare
    // product would set the sign bit and fail the bit comparison.
    VecDotProduct32fTable[v](&negZero, &two, 1, &r);
    EXPECT_EQ(FBits(r), 0u);  // a zero product gives +0
  }
}

// Both operands 2 bytes past a 4-byte boundary: the SSE3 and SSE2 heads take every
// product into one sum, the sequential single-precision sum.
TEST(VecDot, MisalignedOperandsSumSequentiallyInSse2AndSse3) {
  const int32_t len = 40;
  GuardedBuffer b1(len * 4, 2), b2(len * 4, 6);
  float* x = Floats(b1);
  float* y = Floats(b2);
  FillProducts(x, len, 5), FillProducts(y, len, 6);
  float seq = 0;
  // One accumulator in index order is the whole model here; any split into lanes would round
  // differently.
  for (int32_t i = 0; i < len; ++i) seq = MAdd(seq, MMul(At(x, i), At(y, i)));
  for (int v : VecTestVariants()) {
    if (v != 1 && v != 2) continue;
    float r = 0;
    VecDotProduct32fTable[v](x, y, len, &r);
    EXPECT_EQ(FBits(r), FBits(seq)) << VecVariantTag(v);
  }
}

// Products near 2e38 meet in one single-precision sum and overflow before later
// products cancel them; the generic double sum stays finite.
TEST(VecDot, SinglePrecisionPartialSumsOverflowWhereTheGenericSumDoesNot) {
  alignas(16) float x[32], y[32];
  for (int i = 0; i < 32; ++i) x[i] = 0.0f, y[i] = 1.0f;
  // In single precision 2e38 + 2e38 exceeds the largest float, about 3.4e38, so L0 becomes +inf
  // and L2 -inf, and joining them cannot give a finite value. In index order the double sum runs
  // 2e38, 0, 2e38, 0 and ends at 1.
  x[0] = 2e38f, x[16] = 2e38f, x[2] = -2e38f, x[18] = -2e38f, x[31] = 1.0f;  // L0 takes 0 and 16, L2 takes 2 and 18
  EK_VEC_FOR_EACH_VARIANT(v) {
    float r = 0;
    VecDotProduct32fTable[v](x, y, 32, &r);
    if (v == 0)
      EXPECT_EQ(r, 1.0f);
    else
      EXPECT_FALSE(std::isfinite(r));
  }
}

// Error of each variant against a long double sum, within the bound of
// single-precision summation of n products.
TEST(VecDot, ErrorAgainstALongDoubleReferenceStaysBounded) {
  const int32_t len = 1000;
  GuardedBuffer b1(len * 4, 4), b2(len * 4, 8);
  float* x = Floats(b1);
  float* y = Floats(b2);
  FillProducts(x, len, 9), FillProducts(y, len, 10);
  // The signed sum is the reference, while the sum of magnitudes scales the error bound, since
  // cancellation can make ref far smaller than the terms that were rounded.
  long double ref = 0, mag = 0;
  for (int32_t i = 0; i < len; ++i) {
    ref += (long double)At(x, i) * At(y, i);
    mag += std::fabs((long double)At(x, i) * At(y, i));
  }
  EK_VEC_FOR_EACH_VARIANT(v) {
    float r = 0;
    VecDotProduct32fTable[v](x, y, len, &r);
    const long double err = std::fabs((long double)r - ref);
    // 6e-8 is just above 2^-24, the relative error of one float rounding. Variant 0 rounds to
    // float once, so it is held to |ref| plus a small allowance for the double sum. The others may
    // round at each step, giving 1001 * 6e-8, about 6e-5 of mag.
    const long double bound = v == 0 ? std::fabs(ref) * 6e-8L + mag * 1e-15L : mag * (len + 1) * 6e-8L;
    EXPECT_LE(err, bound) << VecVariantTag(v);
  }
}

// ---- complex kernels ----------------------------------------------------------

// Real by complex: `accs` accumulators of two complex halves; element j of a block
// goes to accumulator slot(j), half j % 2; `block(offset of src2, src1)` picks the
// block size after the first element that an offset of 8 takes alone.
void ModelRealComplex(const float* r, const float* z, int32_t len, float out[2], int accs, int (*slot)(int32_t),
                      int32_t (*block)(uintptr_t, const float*)) {
  // With two accumulators, entries 2 and 3 stay zero and are not read.
  float acc[4][2][2] = {};  // [accumulator][half][re/im]
  int32_t i = 0;
  // Advances the shared index i itself, so elements are consumed strictly in order whichever
  // accumulator they go to.
  const auto add = [&](int a, int h) {
    acc[a][h][0] = MAdd(acc[a][h][0], MMul(At(r, i), At(z, 2 * i)));
    acc[a][h][1] = MAdd(acc[a][h][1], MMul(At(r, i), At(z, 2 * i + 1)));
    ++i;
  };
  // Only the complex operand decides the alignment. At offset 8 one 8-byte element brings it to a
  // 16-byte boundary; this step is not guarded by a length check, so len must be at least 1.
  const uintptr_t off = statmodel::A(z) % 16;
  if (off == 8) add(0, 0);
  // The block size is chosen once, from the original addresses. With k = 12 and len = 30, two
  // blocks take 24 elements and the last 6 all go to accumulator 0, half 0.
  for (const int32_t k = block(off, r); len - i >= k;)
    for (int32_t j = 0; j < k; ++j) add(slot(j), j % 2);
  while (i < len) add(0, 0);
  // Accumulators are joined within each half first and the two halves last. Float addition is not
  // associative, so this grouping is part of what the model checks.
  for (int c = 0; c < 2; ++c) {
    float s[2];
    for (int h = 0; h < 2; ++h) {
      s[h] = MAdd(acc[0][h][c], acc[1][h][c]);
      if (accs == 4) s[h] = MAdd(s[h], MAdd(acc[2][h][c], acc[3][h][c]));
    }
    out[c] = accs == 4 ? MAdd(s[0], s[1]) : MAdd(MAdd(acc[0][0][c], acc[1][0][c]), MAdd(acc[0][1][c], acc[1][1][c]));
  }
}

void ModelRealComplexSse3(const float* r, const float* z, int32_t len, float out[2]) {
  // Slots run 0, 0, 1, 1 and repeat, so a block of 12 gives each accumulator six elements, while a
  // block of 6 gives accumulator 0 four and accumulator 1 two.
  ModelRealComplex(
      r, z, len, out, 2, [](int32_t j) { return int((j / 2) % 2); },
      [](uintptr_t off, const float* r1) -> int32_t {
        return off == 0 ? 12 : off == 8 ? (statmodel::A(r1) % 4 ? 6 : 12) : 6;
      });
}

void ModelRealComplexSse2(const float* r, const float* z, int32_t len, float out[2]) {
  // A block of 8 spreads over all four accumulators; a block of 4 reaches only 0 and 1, and the
  // other two add zeros at the end.
  ModelRealComplex(
      r, z, len, out, 4, [](int32_t j) { return int(j / 2); },
      [](uintptr_t off, const float*) -> int32_t { return off == 0 || off == 8 ? 8 : 4; });
}

// Keeps the four partial products in separate sums, each with two halves, and combines them only
// after the last element.
void ModelComplexSse2(const float* a, const float* b, int32_t len, float out[2]) {
  float rr[2] = {}, ii[2] = {}, ri[2] = {}, ir[2] = {};
  int32_t i = 0;
  const auto add = [&](int h) {
    const float ar = At(a, 2 * i), ai = At(a, 2 * i + 1), br = At(b, 2 * i), bi = At(b, 2 * i + 1);
    rr[h] = MAdd(rr[h], MMul(ar, br)), ii[h] = MAdd(ii[h], MMul(ai, bi));
    ri[h] = MAdd(ri[h], MMul(ar, bi)), ir[h] = MAdd(ir[h], MMul(ai, br));
    ++i;
  };
  // The second operand is preferred for alignment, the first is used if only it is 8-byte aligned,
  // and otherwise no element is taken ahead. With b at offset 4 and a at offset 8, a is chosen and
  // one element goes first into half 0.
  const float* align = statmodel::A(b) % 8 == 0 ? b : statmodel::A(a) % 8 == 0 ? a : nullptr;
  if (align && statmodel::A(align) % 16 == 8) add(0);
  while (len - i >= 2) add(0), add(1);
  if (i < len) add(0);
  out[0] = MSub(MAdd(rr[0], rr[1]), MAdd(ii[0], ii[1]));
  out[1] = MAdd(MAdd(ri[0], ri[1]), MAdd(ir[0], ir[1]));
}

using ComplexDotFn = void (*)(const float*, const float*, int32_t, float*);

TEST(VecDotComplex, KernelsMatchTheirAccumulatorModels) {
  // The kernels are called directly instead of through a variant table, so the test itself must
  // make sure the host can run them.
  if (VecHostVariant() < 2) GTEST_SKIP() << "needs SSE3";
  const struct {
    ComplexDotFn fn;
    void (*model)(const float*, const float*, int32_t, float*);
    // Sets the element size of the first operand: 8 bytes when it is complex, 4 when it is real.
    // The second is complex in all three kernels.
    bool complexFirst;
    const char* name;
  } kernels[] = {{VecDotProduct32f32fc_Sse3, ModelRealComplexSse3, false, "32f32fc_Sse3"},
                 {VecDotProduct32f32fc_Sse2, ModelRealComplexSse2, false, "32f32fc_Sse2"},
                 {VecDotProduct32fc_Sse2, ModelComplexSse2, true, "32fc_Sse2"}};
  for (const auto& k : kernels) {
    SCOPED_TRACE(k.name);
    for (int32_t len = 1; len <= 30; ++len) {
      for (size_t o1 : {0u, 4u, 8u, 12u, 2u}) {
        for (size_t o2 : {0u, 4u, 8u, 12u, 6u}) {
          GuardedBuffer b1(size_t(len) * (k.complexFirst ? 8 : 4), o1), b2(size_t(len) * 8, o2);
          FillProducts(Floats(b1), len * (k.complexFirst ? 2 : 1), uint32_t(len + o1));
          FillProducts(Floats(b2), len * 2, uint32_t(len * 3 + o2));
          float got[2], want[2];
          k.fn(Floats(b1), Floats(b2), len, got);
          k.model(Floats(b1), Floats(b2), len, want);
          ASSERT_EQ(FBits(got[0]), FBits(want[0])) << len << " @" << o1 << "," << o2;
          ASSERT_EQ(FBits(got[1]), FBits(want[1])) << len << " @" << o1 << "," << o2;
        }
      }
    }
  }
  // (1 + 2i)(3 + 4i) = (3 - 8) + (4 + 6)i = -5 + 10i, so neither operand is conjugated; i * i = -1
  // confirms the sign of the real part.
  const float a[2] = {1, 2}, b[2] = {3, 4}, i1[2] = {0, 1};
  float r[2];
  VecDotProduct32fc_Sse2(a, b, 1, r);
  EXPECT_EQ(r[0], -5.0f);
  EXPECT_EQ(r[1], 10.0f);
  VecDotProduct32fc_Sse2(i1, i1, 1, r);
  EXPECT_EQ(r[0], -1.0f);
  EXPECT_EQ(r[1], 0.0f);
}

}  // namespace
