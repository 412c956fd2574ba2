// Power function (both entries): special values, exact powers, paths, model
// identity of the fast formula and accuracy.
#include "tests/vector/math_test_util.h"

#include <limits>

namespace {

using namespace vmtest;

using PowTest = MathTest;
using LaneFn = void (*)(const float*, const float*, float*, int32_t, int32_t*);
const LaneFn kLane[6] = {
    nullptr, VecPowLane32f_Sse2, VecPowLane32f_Sse3, VecPowLane32f_Ssse3, VecPowLane32f_Sse41, VecPowLane32f_Avx};

const float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kNan = 0xFFC00000u;

// x, y, result bits, status. Rows of the special-value table, then edge cases.
struct Case {
  float x, y;
  uint32_t r;
  int32_t status;
};
const Case kCases[] = {
    {5.0f, 0.0f, 0x3F800000u, 0},
    {F(0x7FC00001u), -0.0f, 0x3F800000u, 0},
    {1.0f, F(0x7FC00000u), 0x3F800000u, 0},
    {1.0f, kInf, 0x3F800000u, 0},
    {-1.0f, kInf, 0x3F800000u, 0},
    {-1.0f, -kInf, 0x3F800000u, 0},
    {0.0f, -kInf, 0x7F800000u, 19},
    {-0.0f, -kInf, 0x7F800000u, 19},
    {3.0f, -kInf, 0u, 0},
    {-3.0f, kInf, 0x7F800000u, 0},
    {0.5f, -kInf, 0x7F800000u, 0},
    {-0.5f, kInf, 0u, 0},
    {0.0f, kInf, 0u, 0},
    {-0.0f, kInf, 0u, 0},
    {kInf, -2.0f, 0u, 0},
    {kInf, 0.5f, 0x7F800000u, 0},
    {-kInf, 3.0f, 0xFF800000u, 0},
    {-kInf, 2.0f, 0x7F800000u, 0},
    {-kInf, 0.5f, 0x7F800000u, 0},
    {-kInf, -3.0f, 0x80000000u, 0},
    {-kInf, -2.0f, 0u, 0},
    {0.0f, -1.0f, 0x7F800000u, 19},
    {0.0f, 3.0f, 0u, 0},
    {-0.0f, -1.0f, 0xFF800000u, 19},
    {-0.0f, -2.0f, 0x7F800000u, 19},
    {-0.0f, -0.5f, 0x7F800000u, 19},
    {-0.0f, 3.0f, 0x80000000u, 0},
    {-0.0f, 2.0f, 0u, 0},
    {-2.0f, 0.5f, kNan, 19},
    {-8.0f, 1.0f / 3, kNan, 19},
    {-1.0f, 0.5f, kNan, 19},
    {-2.0f, 3.0f, 0xC1000000u, 0},
    {-2.0f, 2.0f, 0x40800000u, 0},
    {-2.0f, 127.0f, 0xFF000000u, 0},
    {-1e-40f, 3.0f, 0x80000000u, 0},
    {-1.0f, 3.0f, 0xBF800000u, 0},
    {-1.0f, 1e30f, 0x3F800000u, 0},
    {2.0f, 10.0f, 0x44800000u, 0},
    {4.0f, 0.5f, 0x40000000u, 0},
    {9.0f, 0.5f, 0x40400000u, 0},
    {10.0f, 2.0f, 0x42C80000u, 0},
    {0.5f, -3.0f, 0x41000000u, 0},
    {100.0f, 1.5f, 0x447A0000u, 0},
    {1.5f, 2.0f, 0x40100000u, 0},
    {2.0f, 0.5f, 0x3FB504F3u, 0},
    {2.0f, 128.0f, 0x7F800000u, 0},
    {2.0f, -126.0f, 0x00800000u, 0},
    {2.0f, -149.0f, 0x00000001u, 0},
    {2.0f, -150.0f, 0u, 0},
    {1e-40f, 0.5f, Bits(9.999973025467516e-21f), 0},
    {1e38f, 1.0f, Bits(1e38f), 0},
    {F(1u), 1.0f, 1u, 0},
};

TEST_F(PowTest, SpecialAndEdgeValues) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (const BinaryFn* t : {VecPow32fTable, VecPowAlt32fTable}) {
      for (const Case& c : kCases) {
        // One element (one-lane path) and a block of eight.
        int32_t st = -1;
        const float r = OnePow(t[v], c.x, c.y, &st);
        EXPECT_EQ(Bits(r), c.r) << std::hexfloat << c.x << " ^ " << c.y;
        EXPECT_EQ(st, c.status) << std::hexfloat << c.x << " ^ " << c.y;
        std::vector<float> xs(8, c.x), ys(8, c.y), out(8);
        EXPECT_EQ(t[v](xs.data(), ys.data(), out.data(), 8), c.status);
        EXPECT_EQ(Bits(out[7]), c.r) << std::hexfloat << c.x << " ^ " << c.y;
      }
      int32_t st = -1;
      EXPECT_TRUE(std::isnan(OnePow(t[v], -1.0f, F(0x7FC00000u), &st)));
      EXPECT_EQ(st, 0);
      // NaN operands: kept bit for bit by the SIMD variants, made quiet by the generic one.
      EXPECT_EQ(Bits(OnePow(t[v], F(0x7FA00000u), 2.0f)), v == 0 ? 0x7FE00000u : 0x7FA00000u);
      EXPECT_EQ(Bits(OnePow(t[v], 2.0f, F(0x7FC00123u))), 0x7FC00123u);
    }
  }
  // The generic variant's range test.
  EXPECT_EQ(OnePow(VecPow32f_Gen, 2.0f, 2048.0f), kInf);
  EXPECT_EQ(Bits(OnePow(VecPow32f_Gen, 0.5f, 2048.0f)), 0u);
  EXPECT_EQ(OnePow(VecPow32f_Gen, 3.0f, 1e-25f), 1.0f);
}

// Ordinary pairs inside the fast range: x in [2^-40, 2^40), |y ln x| < 80.
std::vector<float> FastPairs(size_t n, std::vector<float>* ys) {
  std::vector<float> xs;
  uint32_t s = 0x2468ACE1u;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  while (xs.size() < n) {
    const float x = std::ldexp(1.0f + float(next() >> 9) * 0x1p-23f, int(next() % 80) - 40);
    const double lim = 80.0 / std::max(std::fabs(std::log(double(x))), 1e-3);
    const float y = float((double(next()) / 4294967296.0 * 2 - 1) * std::min(lim, 1e6));
    xs.push_back(x);
    ys->push_back(y);
  }
  return xs;
}

TEST_F(PowTest, PathsAndModel) {
  std::vector<float> ys;
  const std::vector<float> xs = FastPairs(Slow() ? (1u << 24) : (1u << 15), &ys);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == 0) continue;
    std::vector<float> out(xs.size());
    EXPECT_EQ(VecPow32fTable[v](xs.data(), ys.data(), out.data(), int32_t(xs.size())), 0);
    size_t bad = 0;
    for (size_t i = 0; i < xs.size() && bad < 5; ++i) {
      if (Bits(out[i]) != Bits(PowFastModel(xs[i], ys[i]))) {
        ++bad;
        ADD_FAILURE() << std::hexfloat << xs[i] << " ^ " << ys[i];
      }
    }
    // len 7: every element by the one-lane formula.
    float r7[7];
    VecPow32fTable[v](xs.data(), ys.data(), r7, 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Bits(r7[i]), Bits(PowFastModel(xs[i], ys[i])));
    // len 8 with a NaN exponent at the end: the whole block from the per-element routine,
    // the next block from the vector formula again.
    std::vector<float> x16(xs.begin(), xs.begin() + 16), y16(ys.begin(), ys.begin() + 16), r16(16);
    y16[7] = F(0x7FC00000u);
    EXPECT_EQ(VecPow32fTable[v](x16.data(), y16.data(), r16.data(), 16), 0);
    int32_t st = 0;
    float lanes[8];
    for (int i = 0; i < 8; ++i) {
      kLane[v](x16.data(), y16.data(), lanes, i, &st);
      EXPECT_EQ(Bits(r16[i]), Bits(lanes[i])) << i;
    }
    for (int i = 8; i < 16; ++i) EXPECT_EQ(Bits(r16[i]), Bits(PowFastModel(x16[i], y16[i]))) << i;
  }
}

// Both entries agree in every element and in the status, in place too.
TEST_F(PowTest, SecondEntryIsIdentical) {
  std::vector<float> ys;
  std::vector<float> xs = FastPairs(4096, &ys);
  for (size_t i = 0; i < xs.size(); i += 37) {
    const Case& c = kCases[(i / 37) % (sizeof(kCases) / sizeof(kCases[0]))];
    xs[i] = c.x;
    ys[i] = c.y;
  }
  for (size_t i = 5; i < xs.size(); i += 101) xs[i] = -xs[i];
  EK_VEC_FOR_EACH_VARIANT(v) {
    std::vector<float> a(xs.size()), b = xs;
    const int32_t sa = VecPow32fTable[v](xs.data(), ys.data(), a.data(), int32_t(xs.size()));
    const int32_t sb = VecPowAlt32fTable[v](b.data(), ys.data(), b.data(), int32_t(xs.size()));
    EXPECT_EQ(sa, 19);
    EXPECT_EQ(sb, sa);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), 4 * a.size()), 0);
  }
}

// Maximum error over strided bases, each with an exponent that keeps the result in
// the float range, and negative bases with integer exponents.
TEST_F(PowTest, Accuracy) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    double worst = 0;
    Sweep(1u << 14, [&](const std::vector<uint32_t>& bits) {
      std::vector<float> xs, ys;
      uint32_t s = bits[0] ^ 0x9E3779B9u;
      for (uint32_t b : bits) {
        const float x = F(b & 0x7FFFFFFFu);
        if (!(x > 0) || std::isinf(x) || x == 1.0f) continue;
        s = s * 1664525u + 1013904223u;
        const double l2 = std::fabs(std::log2(double(x)));
        const double u = double(s) / 4294967296.0 * 2 - 1;
        float y = float(u * std::min(160.0 / l2, 1e7));
        if (b & 0x80000000u) y = std::nearbyint(y);  // negative base: integer exponent
        xs.push_back((b & 0x80000000u) ? -x : x);
        ys.push_back(y);
      }
      std::vector<float> out(xs.size());
      VecPow32fTable[v](xs.data(), ys.data(), out.data(), int32_t(xs.size()));
      for (size_t i = 0; i < xs.size(); ++i) {
        const long double ref = std::pow((long double)xs[i], (long double)ys[i]);
        const double e = UlpError(out[i], ref);
        if (e > worst) worst = e;
      }
    });
    std::printf("pow %s: %.3f ulp\n", VecVariantTag(v), worst);
    EXPECT_LE(worst, 2.0);
  }
}

}  // namespace
