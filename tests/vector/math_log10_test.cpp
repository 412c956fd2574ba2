// Base-10 logarithm, accurate and fast: special values, block fall-back, model
// identity of the vector formulas and accuracy against long double.
#include "tests/vector/math_test_util.h"

namespace {

using namespace vmtest;

using Log10Test = MathTest;

TEST_F(Log10Test, SpecialAndEdgeValues) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (const UnaryFn* t : {VecLog10_32fTable, VecLog10Fast32fTable}) {
      const bool accurate = t == VecLog10_32fTable || v == 0;
      int32_t st = -1;
      EXPECT_EQ(Bits(One(t[v], 1.0f, &st)), 0u);
      EXPECT_EQ(st, 0);
      EXPECT_EQ(Bits(One(t[v], 0.0f, &st)), 0xFF800000u);
      EXPECT_EQ(st, 18);
      EXPECT_EQ(Bits(One(t[v], -0.0f, &st)), 0xFF800000u);
      EXPECT_EQ(st, 18);
      for (uint32_t neg : {0xBF800000u, 0xFF800000u, 0x80000001u}) {
        EXPECT_EQ(Bits(One(t[v], F(neg), &st)), 0xFFC00000u) << std::hex << neg;
        EXPECT_EQ(st, 19);
      }
      EXPECT_EQ(Bits(One(t[v], F(0x7F800000u), &st)), 0x7F800000u);
      EXPECT_EQ(st, 0);
      EXPECT_NEAR(One(t[v], F(0x00000001u), &st), -44.85346, 1e-4);
      EXPECT_EQ(st, 0);
      const float qnan = F(0x7FC12345u);
      if (accurate)
        EXPECT_EQ(Bits(One(t[v], qnan, &st)), 0x7FC12345u);
      else
        EXPECT_TRUE(std::isnan(One(t[v], qnan, &st)));
      EXPECT_EQ(st, 0);
      if (accurate) {
        EXPECT_NEAR(One(t[v], F(0x3F7FFFFFu)), -2.5886e-8, 1e-11);
      }
    }
    if (v > 0) {
      // The vector path of the accurate form: exact decade, powers of two.
      std::vector<float> in(8, 10.0f);
      EXPECT_EQ(Apply(VecLog10_32fTable[v], in)[0], 1.0f);
      for (int n = -20; n <= 20; ++n) {
        std::vector<float> p(8, std::ldexp(1.0f, n));
        const float want = float(n) * 0.3125f + float(n) * F(0xBC3BECAFu);
        EXPECT_EQ(Apply(VecLog10_32fTable[v], p)[0], want) << n;
      }
      EXPECT_NEAR(One(VecLog10Fast32fTable[v], 10.0f), 1.0000017f, 2e-7f);
    }
  }
}

TEST_F(Log10Test, BlockWithOneZeroKeepsItsNeighbours) {
  std::vector<float> in(19);
  for (size_t i = 0; i < in.size(); ++i) in[i] = 0.3f + 0.91f * float(i);
  EK_VEC_FOR_EACH_VARIANT(v) {
    const std::vector<float> clean = Apply(VecLog10_32fTable[v], in);
    std::vector<float> hole = in;
    hole[10] = 0.0f;
    int32_t st = 0;
    const std::vector<float> out = Apply(VecLog10_32fTable[v], hole, &st);
    EXPECT_EQ(st, 18);
    for (size_t i = 0; i < in.size(); ++i) {
      EXPECT_EQ(Bits(out[i]), i == 10 ? 0xFF800000u : Bits(clean[i])) << i;
    }
    // Fast form: the block's neighbours come from the x87 logarithm, still close.
    const std::vector<float> fast = Apply(VecLog10Fast32fTable[v], hole);
    for (size_t i = 0; i < in.size(); ++i) {
      if (i != 10) {
        EXPECT_NEAR(fast[i], std::log10(double(in[i])), 1.3e-5) << i;
      }
    }
  }
}

// The vector variants give the model's bits on every ordinary input, in blocks and
// in one-lane tails, and all five agree.
TEST_F(Log10Test, VectorVariantsMatchTheModel) {
  const std::vector<float> in = OrdinarySample(Slow() ? (1u << 24) : (1u << 16));
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == 0) continue;
    const std::vector<float> acc = Apply(VecLog10_32fTable[v], in);
    const std::vector<float> fast = Apply(VecLog10Fast32fTable[v], in);
    size_t bad = 0;
    for (size_t i = 0; i < in.size() && bad < 5; ++i) {
      if (Bits(acc[i]) != Bits(Log10Model(Bits(in[i])))) {
        ++bad;
        ADD_FAILURE() << "accurate " << std::hexfloat << in[i];
      }
      if (Bits(fast[i]) != Bits(Log10FastModel(Bits(in[i])))) {
        ++bad;
        ADD_FAILURE() << "fast " << std::hexfloat << in[i];
      }
    }
    // Tail elements (len mod 8) take the same formula.
    for (size_t i = 0; i < 64; ++i) {
      float r;
      VecLog10Fast32fTable[v](&in[i * 17], &r, 1);
      EXPECT_EQ(Bits(r), Bits(Log10FastModel(Bits(in[i * 17]))));
      VecLog10_32fTable[v](&in[i * 17], &r, 1);
      EXPECT_EQ(Bits(r), Bits(Log10Model(Bits(in[i * 17]))));
    }
  }
}

// Strided sweep of all positive finite patterns (every pattern under EK_VEC_SLOW=1).
TEST_F(Log10Test, Accuracy) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    double worstUlp = 0, worstFast = 0;
    Sweep(4093, [&](const std::vector<uint32_t>& bits) {
      const std::vector<float> in = PositiveFinite(bits);
      if (in.empty()) return;
      const std::vector<float> acc = Apply(VecLog10_32fTable[v], in);
      const std::vector<float> fast = Apply(VecLog10Fast32fTable[v], in);
      for (size_t i = 0; i < in.size(); ++i) {
        const long double ref = std::log10((long double)in[i]);
        worstUlp = std::max(worstUlp, UlpError(acc[i], ref));
        worstFast = std::max(worstFast, double(std::fabs((long double)fast[i] - ref)));
      }
    });
    RecordProperty(std::string("log10_ulp_") + VecVariantTag(v), std::to_string(worstUlp));
    std::printf("log10 %s: accurate %.3f ulp, fast %.3g absolute\n", VecVariantTag(v), worstUlp, worstFast);
    EXPECT_LT(worstUlp, 1.0);
    // The polynomial's 7.7e-6 plus the rounding of results up to 38 in magnitude
    // (half an ulp there is 1.9e-6): 1.313e-5 over every pattern.
    if (v > 0) {
      EXPECT_LE(worstFast, 1.32e-5);
    }
  }
}

}  // namespace
