// The frame that every elementary function shares: argument checks, status,
// floating-point environment and raised exceptions.
#include "tests/vector/math_test_util.h"

namespace {

using namespace vmtest;

// The name labels failure traces; table[v] selects variant v, so one loop body serves the four
// unary entries.
struct Unary {
  const char* name;
  const UnaryFn* table;
};
const Unary kUnary[] = {{"log10", VecLog10_32fTable},
                        {"log10fast", VecLog10Fast32fTable},
                        {"sqrt", VecSqrt32fTable},
                        {"sqrtfast", VecSqrtFast32fTable}};
const BinaryFn* const kBinary[] = {VecPow32fTable, VecPowAlt32fTable};

using FrameTest = MathTest;

// The length is tested before the pointers: null pointers with length 0 or -1 give -6, and -8
// appears once the length is 1. Each pointer is then nulled in turn while the others are valid.
TEST_F(FrameTest, BadArgumentsTouchNothing) {
  float buf[2] = {1.0f, 2.0f};
  const uint32_t mxcsr = 0x7F80u;  // toward zero: a call that got past its checks would load nearest
  VecLoadMxcsr(mxcsr);
  for (int v = 0; v < VecVariantCount; ++v) {
    SCOPED_TRACE(VecVariantTag(v));
    for (const Unary& u : kUnary) {
      SCOPED_TRACE(u.name);
      EXPECT_EQ(u.table[v](nullptr, nullptr, 0), -6);
      EXPECT_EQ(u.table[v](nullptr, nullptr, -1), -6);
      EXPECT_EQ(u.table[v](nullptr, buf, 1), -8);
      EXPECT_EQ(u.table[v](buf, nullptr, 1), -8);
    }
    for (const BinaryFn* t : kBinary) {
      EXPECT_EQ(t[v](nullptr, nullptr, nullptr, 0), -6);
      EXPECT_EQ(t[v](nullptr, nullptr, nullptr, -1), -6);
      EXPECT_EQ(t[v](nullptr, buf, buf, 1), -8);
      EXPECT_EQ(t[v](buf, nullptr, buf, 1), -8);
      EXPECT_EQ(t[v](buf, buf, nullptr, 1), -8);
    }
  }
  // buf was the source in some calls and the destination in others, so unchanged values mean that
  // no rejected call wrote through a valid pointer.
  EXPECT_EQ(buf[0], 1.0f);
  EXPECT_EQ(buf[1], 2.0f);
  // The loaded word has no exception flags set, so a flag raised by a rejected call would fail
  // here too, not just a changed rounding mode.
  EXPECT_EQ(VecGetMxcsr(), mxcsr);
}

// Inputs with ordinary and special lanes for each function, run whole.
std::vector<float> MixedInputs() {
  std::vector<float> v;
  // 37 elements make four blocks of eight and a tail of five. The specials at 5, 12 and 20 fall
  // into the first three blocks, one each; the fourth block and the tail stay ordinary.
  for (int i = 0; i < 37; ++i) v.push_back(0.37f + 1.7f * float(i));
  v[5] = 0.0f;
  v[12] = -2.0f;
  v[20] = 1e-41f;
  return v;
}

TEST_F(FrameTest, RoundTowardZeroCallerGetsNearestResultsAndItsWordBack) {
  const std::vector<float> in = MixedInputs();
  std::vector<float> py(in.size(), 1.37f);
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (const Unary& u : kUnary) {
      SCOPED_TRACE(u.name);
      VecLoadMxcsr(0x1F80);
      const std::vector<float> nearest = Apply(u.table[v], in);
      // With the flags set beforehand, an exception raised inside the call cannot change the word,
      // so the equality below tests that the caller's control bits come back.
      const uint32_t word = 0x1F80u | 0x6000u | 0x8000u | 0x3Fu;  // toward zero, flush, all flags
      VecLoadMxcsr(word);
      int32_t status = 0;
      const std::vector<float> rz = Apply(u.table[v], in, &status);
      EXPECT_EQ(VecGetMxcsr(), word);
      VecLoadMxcsr(0x1F80);
      // Compared as bytes because the results hold NaNs, which never compare equal as floats.
      EXPECT_EQ(std::memcmp(nearest.data(), rz.data(), 4 * in.size()), 0);
    }
    for (const BinaryFn* t : kBinary) {
      std::vector<float> a(in.size()), b(in.size());
      VecLoadMxcsr(0x1F80);
      t[v](in.data(), py.data(), a.data(), int32_t(in.size()));
      VecLoadMxcsr(0x7F80u);
      VecLoadX87Control(0x0F7F);  // 64-bit precision, toward zero
      t[v](in.data(), py.data(), b.data(), int32_t(in.size()));
      EXPECT_EQ(VecGetMxcsr(), 0x7F80u);
      EXPECT_EQ(VecGetX87Control(), 0x0F7F);
      VecLoadMxcsr(0x1F80);
      EXPECT_EQ(std::memcmp(a.data(), b.data(), 4 * in.size()), 0);
    }
  }
}

TEST_F(FrameTest, DomainErrorLeavesTheInvalidFlagInItsUnit) {
  const float neg = -1.0f;
  EK_VEC_FOR_EACH_VARIANT(v) {
    // Variants 0 to 3 leave the flag in the x87 status word, 4 and 5 in MXCSR.
    const bool sse = v >= 4;
    for (const Unary& u : kUnary) {
      SCOPED_TRACE(u.name);
      VecLoadMxcsr(0x1F80);
      // Flags are sticky in both units, so both are cleared before the call; otherwise the
      // previous function's flag would satisfy the check.
      VecGetAndClearX87Status();
      float r;
      EXPECT_EQ(u.table[v](&neg, &r, 1), 19);
      EXPECT_EQ(Bits(r), 0xFFC00000u);
      if (sse)
        EXPECT_TRUE(VecGetMxcsr() & 0x1);
      else
        EXPECT_TRUE(VecGetX87Status() & 0x1);
    }
    VecLoadMxcsr(0x1F80);
    VecGetAndClearX87Status();
    const float half = 0.5f;
    float r;
    EXPECT_EQ(VecPow32fTable[v](&neg, &half, &r, 1), 19);
    if (sse)
      EXPECT_TRUE(VecGetMxcsr() & 0x1);
    else
      EXPECT_TRUE(VecGetX87Status() & 0x1);
  }
}

TEST_F(FrameTest, RaiseFpExceptionByCode) {
  using RaiseFn = void (*)(int32_t, int32_t, const float*, const float*, float*, float*, int32_t);
  // Listed in variant order, so raise[v] belongs to the same v as in the function tables.
  const RaiseFn raise[6] = {VmathRaiseFpException_Gen,   VmathRaiseFpException_Sse2,  VmathRaiseFpException_Sse3,
                            VmathRaiseFpException_Ssse3, VmathRaiseFpException_Sse41, VmathRaiseFpException_Avx};
  // Code -> flags (the same bits in MXCSR and the x87 status word).
  const struct {
    int32_t code;
    uint32_t flags;
  } cases[] = {{0, 0}, {13, 0}, {12, 0x28}, {17, 0x30}, {18, 0x4}, {19, 0x1}};
  const uint16_t cw = VecGetX87Control();
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.code);
      VecLoadMxcsr(0x1F80);
      VecGetAndClearX87Status();
      // The arrays are null and the length is 0, so the flags cannot come from arithmetic on
      // elements.
      raise[v](c.code, 3, nullptr, nullptr, nullptr, nullptr, 0);
      const uint32_t sseFlags = VecGetMxcsr() & 0x3F, x87Flags = VecGetX87Status() & 0x3F;
      EXPECT_EQ(v >= 4 ? sseFlags : x87Flags, c.flags);
      // The other unit must stay clear. Code 12 in variant 5, for example, gives 0x28 (overflow
      // and inexact) in MXCSR and 0 in the x87 status.
      EXPECT_EQ(v >= 4 ? x87Flags : sseFlags, 0u);
    }
  }
  EXPECT_EQ(VecGetX87Control(), cw);
}

TEST_F(FrameTest, StatusIsTheLastErrorAndX87WordIsRestored) {
  // Two blocks of eight: the zero sits in the first, the negative in the second.
  std::vector<float> in(16, 2.0f);
  in[3] = 0.0f;    // 18
  in[10] = -3.0f;  // 19
  VecLoadX87Control(0x037F);
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (const UnaryFn* t : {VecLog10_32fTable, VecLog10Fast32fTable}) {
      int32_t status = 0;
      const std::vector<float> out = Apply(t[v], in, &status);
      EXPECT_EQ(status, 19);
      EXPECT_EQ(Bits(out[3]), 0xFF800000u);
      EXPECT_EQ(Bits(out[10]), 0xFFC00000u);
    }
    // Without the negative the second block has no error, and the first block's 18 must survive
    // it.
    in[10] = 2.0f;
    int32_t status = 0;
    Apply(VecLog10_32fTable[v], in, &status);
    EXPECT_EQ(status, 18);
    in[10] = -3.0f;
    std::vector<float> y(16, 0.5f), out(16);
    EXPECT_EQ(VecPow32fTable[v](in.data(), y.data(), out.data(), 16), 19);
    EXPECT_EQ(VecGetX87Control(), 0x037F);
  }
}

}  // namespace
