/*
 * Checks the helpers that read and change the SSE and x87 control words, the status flags, and the
 * NaN and finite tests for doubles. The control tests chain their calls: an update returns the
 * word from before the change, so each expectation depends on the calls above it and lines cannot
 * be reordered freely. The portable form is checked both by its own return value and by the raw
 * x87 word it produces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/vector/vec_test_util.h"
#include "vector/ek_vec_core.h"

namespace {

using FpControlTest = VecFpStateTest;

TEST_F(FpControlTest, MxcsrOperationsFollowTheirMasks) {
  EXPECT_EQ(VecResetMxcsr(), mxcsr_);
  EXPECT_EQ(VecGetMxcsr() & 0xFFFF, 0x1F80u);
  // The second argument is a mask: 0x40 lies outside 0x6000 and is dropped, so 0x1F80 becomes
  // 0x7F80.
  EXPECT_EQ(VecSetMxcsrBits(0x6000 | 0x40, 0x6000), 0x1F80u);
  EXPECT_EQ(VecGetMxcsr() & 0xFFFF, 0x7F80u);
  // Already rounding toward zero: nothing loaded; then nearest.
  EXPECT_EQ(VecUpdateMxcsrRounding(0x6000), 0x7F80u);
  EXPECT_EQ(VecUpdateMxcsrRounding(0x0000), 0x7F80u);
  EXPECT_EQ(VecGetMxcsr() & 0xFFFF, 0x1F80u);
}

TEST_F(FpControlTest, X87ControlBitsAndUpdates) {
  VecLoadX87Control(0x037F);
  EXPECT_EQ(VecSetX87ControlBits(0x0C00, 0x0C00), 0x037F);
  EXPECT_EQ(VecGetX87Control(), 0x0F7F);
  EXPECT_EQ(VecUpdateX87Control(0x0400, 0x0C00), 0x0F7F);
  // The masked field is replaced, not ORed: 0x0F7F without 0x0C00 is 0x037F, and adding 0x0400
  // gives 0x077F.
  EXPECT_EQ(VecGetX87Control(), 0x077F);
  EXPECT_EQ(VecUpdateX87Control(0x0400, 0x0C00), 0x077F);
  EXPECT_EQ(VecGetX87Control(), 0x077F);
}

TEST_F(FpControlTest, PortableFormMapsToTheX87Word) {
  const struct {
    uint32_t portable;
    uint16_t x87;
  } cases[] = {
      {0x10 | 0x1 | 0x200 | 0x10000 | 0x40000, 0x1A21},  // invalid, inexact masked; up; 53-bit; infinity
      {0x8 | 0x4 | 0x2 | 0x80000 | 0x300, 0x0F1E},       // toward zero, 64-bit
      {0x20000 | 0x100, 0x0400},                         // 24-bit, down
      {0x30000, 0x0000},                                 // loads as 24-bit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portable);
    EXPECT_EQ(VecSetFpControl(c.portable, 0xFFFFFFFFu), c.portable);
    EXPECT_EQ(VecGetX87Control() & 0x1F3F, c.x87);
  }
  EXPECT_EQ(VecX87ControlToPortable(0x0100) & 0x30000, 0u);  // reserved precision reads as 64-bit
  // Only the masked field changes.
  VecSetFpControl(0x3F | 0x80000 | 0x10000, 0xFFFFFFFFu);
  // Bit 0x20 went in with 0x3F but has no x87 field, so the returned value holds only 0x1F.
  EXPECT_EQ(VecSetFpControl(0x300, 0x300), 0x1F | 0x80000 | 0x10000 | 0x300u);
}

TEST_F(FpControlTest, StatusFlagsReadAndClear) {
  VecGetAndClearX87Status();
  EXPECT_EQ(VecGetFpStatus(), 0u);
  // The final fstp pops the quotient, leaving the register stack as it was.
  __asm__ volatile("fld1\n\tfldz\n\tfdivrp\n\tfstp %%st(0)" ::: "st");  // 1 / 0, masked
  EXPECT_NE(VecGetFpStatus() & 0x8, 0u);
  EXPECT_NE(VecGetAndClearFpStatus() & 0x8, 0u);
  EXPECT_EQ(VecGetFpStatus(), 0u);
}

TEST(VecFloatClassTest, NanAndFinite) {
  const double qnan = std::numeric_limits<double>::quiet_NaN();
  const double snan = std::numeric_limits<double>::signaling_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(VecIsNan64f(qnan), 1);
  EXPECT_EQ(VecIsNan64f(snan), 1);
  EXPECT_EQ(VecIsNan64f(-qnan), 1);
  EXPECT_EQ(VecIsNan64f(inf), 0);
  EXPECT_EQ(VecIsNan64f(1.0), 0);
  EXPECT_EQ(VecIsFinite64f(inf), 0);
  EXPECT_EQ(VecIsFinite64f(-inf), 0);
  EXPECT_EQ(VecIsFinite64f(qnan), 0);
  EXPECT_EQ(VecIsFinite64f(std::numeric_limits<double>::denorm_min()), 1);
  EXPECT_EQ(VecIsFinite64f(-0.0), 1);
  // Every x86-64 processor reports denormals-are-zero in its MXCSR mask.
  EXPECT_EQ(VecHasDenormalsAreZero(), 1);
}

}  // namespace
