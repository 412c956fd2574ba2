// The enumerated values.
#include "values/ek_value_enum.h"
#include "value_test_util.h"

#include <gtest/gtest.h>

using values_test::ParseXml;
using values_test::U8;

// Exercises EkValueEnum, which holds a member of an enumeration as an int32_t counted from 0. The
// tests move from positions and steps to the clamping of a bound variable, then to member names in
// texts and XML, and last to definitions with a separate default. Numbers outside the enumeration
// are pulled to its nearest end, while an unknown name loads as 0.
TEST(EkValueEnumTest, PositionsAndSteps) {
  EkValueEnum<EkCheckBoxState> state;
  EXPECT_EQ(state.GetStepCount(), 3);
  // Three states lie at 0, 0.5 and 1. The position is scaled by 2 and rounded: 0.74 gives 1.48 and
  // so 1, while 0.75 gives 1.5 and so 2.
  EXPECT_TRUE(state.SetNormalized(0.74));
  EXPECT_EQ(state.Get(), 1);
  EXPECT_DOUBLE_EQ(state.GetNormalized(), 0.5);
  EXPECT_TRUE(state.SetNormalized(0.75));
  EXPECT_EQ(state.Get(), 2);
  EXPECT_EQ(U8(state.GetContentForNormalized(0.2).text), "off");
  EXPECT_EQ(U8(state.GetContentForIndex(2).text), "grayed");
  EXPECT_EQ(state.GetContentForIndex(2).alignment, 8);

  EkValueEnum<EkStdFont> font;
  // The magnitude of 5 has no effect here; one step moves one member.
  EXPECT_TRUE(font.Increment(1, 5));
  EXPECT_EQ(font.Get(), 1);
  EXPECT_TRUE(font.Increment(-1, 0));
  EXPECT_FALSE(font.Increment(-1, 0));

  EkValueEnum<EkThread::Priority> priority;
  EXPECT_TRUE(priority.Step(100));
  EXPECT_EQ(priority.Get(), 6);
  // 6 is the last member, so a further step forward changes nothing.
  EXPECT_FALSE(priority.Step(100));

  // SetIndex takes the index as it is.
  EXPECT_TRUE(priority.SetIndex(2));
  EXPECT_EQ(priority.Get(), 2);
  EXPECT_FALSE(priority.SetIndex(2));

  // These counts pin the member tables; adding a member to one of the enumerations means changing
  // its number here.
  struct Counts {
    int32_t steps, expected;
  } counts[] = {
      {EkValueEnum<EkStdIcon>().GetStepCount(), 53},
      {EkValueEnum<EkStdBitmap>().GetStepCount(), 5},
      {EkValueEnum<EkStdCursor>().GetStepCount(), 14},
      {EkValueEnum<EkStdColor>().GetStepCount(), 8},
      {EkValueEnum<EkHorizontalObjectLayout>().GetStepCount(), 3},
      {EkValueEnum<EkVerticalObjectLayout>().GetStepCount(), 3},
      {EkValueEnum<EkLocale::Language>().GetStepCount(), 142},
      {EkValueEnum<EkLocale::Country>().GetStepCount(), 241},
      {EkValueEnum<EkControlType>().GetStepCount(), 21},
      {EkValueEnum<EkCaptionType>().GetStepCount(), 4},
      {EkValueEnum<EkModalValue>().GetStepCount(), 5},
  };
  for (const auto& c : counts) EXPECT_EQ(c.steps, c.expected);
}

TEST(EkValueEnumTest, ConstructionClampsTheBoundVariable) {
  int32_t variable = 9;
  EkValueEnum<EkCheckBoxState> state{EkValueRef<int32_t>(&variable)};
  // The clamp writes through to the variable, 9 becoming 2, and the default is taken after it, so
  // it is 2 as well.
  EXPECT_EQ(variable, 2);
  EXPECT_EQ(state.GetDefault(), 2);
  // Writing the variable directly bypasses the value, so -4 stays until Clamp is called.
  variable = -4;
  state.Clamp();
  EXPECT_EQ(variable, 0);
  EXPECT_TRUE(state.ResetToDefault());
  EXPECT_EQ(variable, 2);
}

TEST(EkValueEnumTest, TextsAndXml) {
  EkValueEnum<EkStdColor> color{EkValueRef<int32_t>(5)};
  EXPECT_EQ(U8(color.ToText()), "red");
  EXPECT_EQ(U8(color.ToDisplayText()), "red");
  auto element = ParseXml("<e/>");
  color.SaveXml(*element);
  EXPECT_EQ(U8(element->GetAttribute("value")), "red");

  EkValueEnum<EkStdColor> back;
  back.LoadXml(*element);
  EXPECT_EQ(back.Get(), 5);
  auto unknown = ParseXml("<e value=\"purple\"/>");
  // An unknown name replaces the earlier 5 by 0 instead of keeping it.
  back.LoadXml(*unknown);
  EXPECT_EQ(back.Get(), 0);

  EXPECT_TRUE(back.SetFromDisplayText("BLUE"));
  EXPECT_EQ(back.Get(), 7);
  // Blue is already set, so parsing it again reports no change.
  EXPECT_FALSE(back.ParseText("blue"));
}

TEST(EkValueEnumTest, DefinitionXml) {
  EkValueEnum<EkStdCursor> cursor;
  auto valueOnly = ParseXml("<v id=\"c\" value=\"nothing\"/>");
  // Starts away from 0, so that the 0 found below must come from loading the definition.
  cursor.Set(3);
  cursor.LoadDefinitionXml(*valueOnly);
  EXPECT_EQ(U8(cursor.GetName()), "c");
  EXPECT_EQ(cursor.Get(), 0);
  // With no default attribute, the loaded value becomes the default too.
  EXPECT_EQ(cursor.GetDefault(), 0);

  // With both attributes present, the default and the current value are kept apart.
  auto both = ParseXml("<v default=\"wait\" value=\"move\"/>");
  cursor.LoadDefinitionXml(*both);
  EXPECT_EQ(cursor.Get(), EkStdCursor::Move);
  EXPECT_EQ(cursor.GetDefault(), EkStdCursor::Wait);
  EXPECT_TRUE(cursor.ResetToDefault());
  EXPECT_EQ(cursor.Get(), EkStdCursor::Wait);
}
