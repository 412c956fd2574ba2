// Square root, accurate and fast: special values, block fall-back, model identity
// and accuracy.
#include "tests/vector/math_test_util.h"

namespace {

using namespace vmtest;

using SqrtTest = MathTest;

TEST_F(SqrtTest, SpecialAndEdgeValues) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (const UnaryFn* t : {VecSqrt32fTable, VecSqrtFast32fTable}) {
      // The generic variant is exact for both entries, the accurate entry also from variant 4 on.
      // The other combinations are held to a relative bound.
      const bool exact = v == 0 || (t == VecSqrt32fTable && v >= 4);
      int32_t st = -1;
      // Negative zero is no domain error: it comes back with its sign, although its sign bit is
      // set like that of the negatives below.
      EXPECT_EQ(Bits(One(t[v], -0.0f, &st)), 0x80000000u);
      EXPECT_EQ(st, 0);
      EXPECT_EQ(Bits(One(t[v], 0.0f, &st)), 0u);
      EXPECT_EQ(Bits(One(t[v], F(0x7F800000u), &st)), 0x7F800000u);
      for (uint32_t neg : {0xBF800000u, 0xFF800000u, 0x80000001u}) {
        EXPECT_EQ(Bits(One(t[v], F(neg), &st)), 0xFFC00000u) << std::hex << neg;
        EXPECT_EQ(st, 19);
      }
      // A NaN with the sign bit set must not be taken for a negative number, so the status stays
      // 0.
      EXPECT_TRUE(std::isnan(One(t[v], F(0xFFA12345u), &st)));
      EXPECT_EQ(st, 0);
      EXPECT_EQ(Bits(One(t[v], F(0x7FA00000u))), 0x7FE00000u);  // made quiet
      // The smallest subnormal is 2^-149, so its root is 2^-74.5, about 3.74e-23, a normal float.
      const float tiny = One(t[v], F(0x00000001u)), four = One(t[v], 4.0f), two = One(t[v], 2.0f);
      if (exact) {
        EXPECT_EQ(tiny, 3.7433921e-23f);
        EXPECT_EQ(four, 2.0f);
        EXPECT_EQ(two, 1.4142135f);
      } else {
        const double bound = t == VecSqrt32fTable ? 0x1p-23 : 1.5 * 0x1p-12;
        EXPECT_NEAR(tiny / 3.7433921e-23, 1.0, bound);
        EXPECT_NEAR(four / 2.0, 1.0, bound);
      }
    }
  }
}

TEST_F(SqrtTest, BlockWithOneNegativeKeepsItsNeighbours) {
  std::vector<float> in(21);
  for (size_t i = 0; i < in.size(); ++i) in[i] = 0.7f + 1.3f * float(i);
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (const UnaryFn* t : {VecSqrt32fTable, VecSqrtFast32fTable}) {
      const std::vector<float> clean = Apply(t[v], in);
      std::vector<float> hole = in;
      hole[9] = -5.0f;
      int32_t st = 0;
      const std::vector<float> out = Apply(t[v], hole, &st);
      EXPECT_EQ(st, 19);
      for (size_t i = 0; i < in.size(); ++i) {
        // The neighbours in the block of index 9 must keep their bits in both forms, so the
        // fall-back has to give what the vector path gives, not just a close value.
        EXPECT_EQ(Bits(out[i]), i == 9 ? 0xFFC00000u : Bits(clean[i])) << i;
      }
    }
  }
}

TEST_F(SqrtTest, VectorVariantsMatchTheModel) {
  std::vector<float> in = OrdinarySample(Slow() ? (1u << 24) : (1u << 16));
  // Rounding down to a multiple of eight and taking off three leaves a remainder of five: 65536
  // elements would become 65533, or 8191 blocks and five more.
  in.resize(in.size() - in.size() % 8 - 3);  // a tail of five too
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == 0) continue;
    const std::vector<float> acc = Apply(VecSqrt32fTable[v], in);
    const std::vector<float> fast = Apply(VecSqrtFast32fTable[v], in);
    size_t bad = 0;
    for (size_t i = 0; i < in.size() && bad < 5; ++i) {
      // The model takes the variant because the accurate entry does not give the same bits in each
      // of them.
      if (Bits(acc[i]) != Bits(SqrtModel(v, in[i]))) {
        ++bad;
        ADD_FAILURE() << "accurate " << std::hexfloat << in[i];
      }
      if (Bits(fast[i]) != Bits(in[i] * Rsqrt(in[i]))) {
        ++bad;
        ADD_FAILURE() << "fast " << std::hexfloat << in[i];
      }
    }
  }
}

TEST_F(SqrtTest, Accuracy) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    double worstUlp = 0, worstFast = 0;
    size_t notRounded = 0;
    Sweep(4093, [&](const std::vector<uint32_t>& bits) {
      const std::vector<float> in = PositiveFinite(bits);
      // A batch may hold no positive finite pattern, for instance when its patterns are all
      // negative.
      if (in.empty()) return;
      const std::vector<float> acc = Apply(VecSqrt32fTable[v], in);
      const std::vector<float> fast = Apply(VecSqrtFast32fTable[v], in);
      for (size_t i = 0; i < in.size(); ++i) {
        const long double ref = std::sqrt((long double)in[i]);
        worstUlp = std::max(worstUlp, UlpError(acc[i], ref));
        // Adds 1 for each result that differs from the correctly rounded root.
        notRounded += Bits(acc[i]) != Bits(std::sqrt(in[i]));
        worstFast = std::max(worstFast, double(std::fabs((long double)fast[i] / ref - 1)));
      }
    });
    std::printf("sqrt %s: accurate %.3f ulp, fast %.3g relative\n", VecVariantTag(v), worstUlp, worstFast);
    if (v == 0 || v >= 4) {
      EXPECT_EQ(notRounded, 0u);
    }
    EXPECT_LE(worstUlp, 1.0);
    // Roots of positive floats are never subnormal, so correct rounding keeps the relative error
    // within 2^-24 over the whole sweep.
    EXPECT_LE(worstFast, v == 0 ? 0x1p-24 : 1.5 * 0x1p-12);
  }
}

}  // namespace
