// The elementary functions' tables: the committed file is what the generator
// writes, and each table keeps its rule (checked here in long double).
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/vector/math_test_util.h"
#include "vector/ek_vec_math_internal.h"

namespace {

using namespace vmtest;
using namespace ekvmath;

// Binary mode keeps line endings as they are, so the comparison is byte for byte. A file that
// cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(MathTablesTest, CommittedFileIsTheGeneratorsOutput) {
  if (std::getenv("EK_VEC_VARIANT")) GTEST_SKIP() << "the tables do not depend on the variant";
  // The process id keeps test processes that run at the same time from writing to one file.
  const std::string out = std::string(testing::TempDir()) + "/ek_vec_math_tables_" + std::to_string(::getpid()) + ".h";
  const std::string command = std::string("python3 ") + EK_SOURCE_DIR + "/tools/gen_vmath_tables.py " + out;
  // A failed generator ends the test here, as there would be no output to compare.
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string generated = Slurp(out);
  std::remove(out.c_str());
  EXPECT_EQ(generated, Slurp(std::string(EK_SOURCE_DIR) + "/vector/ek_vec_math_tables.h"));
}

// Counts mantissa bits down to the last one set. Each doubling shifts one bit above the point and
// the floor removes it: 0.375 has m = 0.75, then 0.5, then 0, so the result is 2. v must be
// finite, or m never reaches 0.
int SignificantBits(double v) {
  if (v == 0) return 0;
  int e;
  long double m = std::frexp((long double)std::fabs(v), &e);
  int n = 0;
  while (m != 0) {
    m = m * 2 - std::floor(m * 2);
    ++n;
  }
  return n;
}

TEST(MathTablesTest, EntriesKeepTheirRules) {
  const long double lg2 = std::log10(2.0L);
  // Logarithm, vector: R' = 0.43359375 / (1 + k/128) rounded down to 8 bits, A + B = L.
  for (int k = 0; k <= 128; ++k) {
    const float* e = kLog10Table + 4 * k;
    const long double exact = 0.43359375L / (1 + k / 128.0L);
    EXPECT_EQ(e[0], e[1]);
    EXPECT_LE(SignificantBits(e[0]), 8);
    EXPECT_LE(e[0], exact);
    // The added term is one unit of an 8-bit mantissa, so with the check above e[0] is the largest
    // such value not over the exact quotient.
    EXPECT_GT(e[0] + std::ldexp(1.0L, std::ilogb(e[0]) - 7), exact) << k;
    // From k = 64 on, log10(2) is taken off, as if the argument were halved and its exponent
    // raised by one. L is therefore 0 at both ends: at k = 128 the ratio is 1/2 and the two terms
    // cancel.
    const long double L = -std::log10((long double)e[0] / 0.43359375L) - (k >= 64 ? lg2 : 0);
    EXPECT_LE(SignificantBits(e[2]), 9);
    EXPECT_LE(std::fabs(e[2]), std::fabs(L) * (1 + 1e-15L)) << k;
    EXPECT_LE(std::fabs((long double)e[2] + e[3] - L), std::ldexp(std::fabs((long double)e[3]), -24) + 1e-18L) << k;
  }
  EXPECT_EQ(Bits(kLog10Table[4 * 124 + 3]), 0xB53835F9u);
  // Logarithm, generic: n = 8192 / (64 + j) rounded, Tb + Tc = -log10(n / 128).
  for (int j = 0; j <= 64; ++j) {
    const double* e = kLog10GenTable + 3 * j;
    // n runs from 128 at j = 0 down to 64 at j = 64. Nothing is folded here, so the last logarithm
    // is log10(2), not 0.
    const int n = int(std::floor(8192.0 / (64 + j) + 0.5));
    EXPECT_EQ(e[0], 0.43359375 * n / 128);
    EXPECT_LE(SignificantBits(e[1]), 41);
    EXPECT_NEAR((long double)e[1] + e[2], -std::log10(n / 128.0L), 1e-18L) << j;
  }
  // Square root, generic: round(2048 / sqrt((1 + f/256) 2^o)) / 2048.
  for (int j = 0; j < 512; ++j) {
    // The low eight bits of j are f and bit 8 is o. j = 256 means an argument of 2: 2048 / sqrt(2)
    // = 1448.15, stored as 1448 / 2048.
    const long double exact = 2048 / std::sqrt((1 + (j & 255) / 256.0L) * ((j >> 8) + 1));
    EXPECT_EQ(kSqrtGenTable[j] * 2048, std::nearbyint(exact)) << j;
  }
  // Power, vector: correctly rounded logarithms and reciprocals, exponential tables.
  for (int j = 0; j <= 256; ++j) {
    const long double l = std::log1p(j / 256.0L);
    // Half a unit in the last place of a double, with 0.1% of slack for the reference's own error.
    // Row 0 must be exactly 0.
    const long double halfUlp = j == 0 ? 0 : std::ldexp(1.0L, std::ilogb(double(l)) - 53) * 1.001L;
    EXPECT_LE(std::fabs(kPowLogTable[2 * j] - l), halfUlp) << j;
    EXPECT_EQ(kPowLogTable[2 * j + 1], double(256.0L / (256 + j)));
  }
  for (int j = 0; j < 128; ++j) {
    const long double v = std::exp2(j / 128.0L);
    const float hi = kPowExpSingle[2 * j];
    EXPECT_LE(hi, v);
    EXPECT_GT(std::nextafter(hi, 2.0f), v);
    // The second float is the relative remainder, so hi * (1 + it) restores v beyond float
    // precision.
    EXPECT_NEAR(kPowExpSingle[2 * j + 1], double((v - hi) / hi), 0x1p-48);
    // The table leaves out the exponent field; the bits of 1023 supply it and put the value in [1,
    // 2).
    EXPECT_NEAR((long double)D((uint64_t(1023) << 52) | kPowExpDouble[j]), v, 0x1p-53L) << j;
  }
  // Power, generic: short reciprocals and their logarithms in pairs.
  auto checkPairs = [](const double* t, const double* l, int n, int bits, double base, bool minusOne) {
    for (int j = 0; j < n; ++j) {
      EXPECT_LE(SignificantBits(t[j]), bits) << j;
      EXPECT_LE(SignificantBits(l[2 * j]), 42) << j;
      // The base divides out a factor common to the table. minusOne folds the upper half, so T1's
      // last entry, near 1/2, has a logarithm near 0.
      const long double want = -std::log2((long double)t[j] / base) - (minusOne && j >= 16 ? 1 : 0);
      EXPECT_NEAR((long double)l[2 * j] + l[2 * j + 1], want, 1e-18L) << j;
    }
  };
  checkPairs(kPowGenT1, kPowGenL1, 33, 15, 1.0, true);
  checkPairs(kPowGenT2, kPowGenL2, 33, 15, 1.0, false);
  checkPairs(kPowGenT3, kPowGenL3, 129, 23, kPowGenT3[0], false);
  for (int j = 0; j <= 32; ++j) EXPECT_NEAR(kPowGenT1[j] * (1 + j / 32.0), 1.0, 0x1p-15) << j;
  EXPECT_EQ(Bits64(kPowGenT3[0]), 0x3FF7154740000000ull);
  EXPECT_EQ(kPowGenT3[128], kPowGenT3[0]);
  for (int i = 0; i < 128; ++i)
    EXPECT_NEAR((long double)kPowGenE[2 * i] + kPowGenE[2 * i + 1], std::exp2(i / 128.0L), 1e-18L) << i;
}

}  // namespace

namespace {

// The power function's constant tables: the same values in every variant, the
// second entry's table the first's without the index vectors.
TEST(MathTablesTest, PowConstantTables) {
  const VecPowConstTable* pow[5] = {VecPowConsts32f_Sse2(), VecPowConsts32f_Sse3(), VecPowConsts32f_Ssse3(),
                                    VecPowConsts32f_Sse41(), VecPowConsts32f_Avx()};
  const VecPowAltConstTable* alt[5] = {VecPowAltConsts32f_Sse2(), VecPowAltConsts32f_Sse3(), VecPowAltConsts32f_Ssse3(),
                                       VecPowAltConsts32f_Sse41(), VecPowAltConsts32f_Avx()};
  for (int v = 0; v < 5; ++v) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pow[v]) % 16, 0u);
    // Masking, adding indexRound and masking with indexKeep rounds a fraction field to its top
    // eight bits. 0x7FC000 carries to 0x800000, or 256 after a shift by 15, which matches the last
    // row of kPowLogTable.
    EXPECT_EQ(pow[v]->indexMask[3], 0x007FC000u);
    EXPECT_EQ(pow[v]->indexRound[0], 0x00004000u);
    EXPECT_EQ(pow[v]->indexKeep[0], 0x00FF8000u);
    EXPECT_EQ(Bits64(pow[v]->rest.fastLimit[1]), 0x4055D55C00000000ull);
    EXPECT_EQ(pow[v]->rest.overflow[0], 1.404448428688076e306);
    // Finite as a double, but beyond the float range, so narrowing it gives infinity.
    EXPECT_GT(float(pow[v]->rest.overflow[0]), 3.4e38f);
    // Compares raw bytes, so rest and the second entry's table must share one layout, padding
    // included.
    EXPECT_EQ(std::memcmp(&pow[v]->rest, alt[v], sizeof(VecPowAltConstTable)), 0);
    EXPECT_EQ(std::memcmp(pow[v], pow[0], sizeof(VecPowConstTable)), 0);
  }
}

}  // namespace
