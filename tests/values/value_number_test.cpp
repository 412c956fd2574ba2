// The numeric values: steps, increments, positions, texts, parsing and XML.
#include "values/ek_value_number.h"
#include "value_test_util.h"

#include <gtest/gtest.h>

using values_test::ParseXml;
using values_test::U8;

// Checks the arithmetic of the numeric values, for whole-number and floating-point kinds side by
// side. The construction range yields the step and the maximum increment; Increment, Step,
// SetNormalized and ParseText then change the number, clamp it and report whether it changed.
// FromText and the XML loaders store a number without clamping, so it can lie outside the range
// until a later operation pulls it back. Where a table of cases is used, each row gets a fresh
// value, so rows cannot influence one another.
TEST(EkValueNumberTest, StepsFromTheRange) {
  EkValueDouble d(EkValueRef<double>(0.0), 0, 100);
  // The step is a thousandth of the range, 100 / 1000 = 0.1, and the maximum increment is ten
  // steps.
  EXPECT_DOUBLE_EQ(d.GetStep(), 0.1);
  EXPECT_DOUBLE_EQ(d.GetMaxIncrement(), 1.0);
  EkValueInt i;
  // For the default range of 0 to 100 the thousandth, 0.1, truncates to 0 and is raised to 1; ten
  // such steps give the maximum increment of 10.
  EXPECT_EQ(i.GetStep(), 1);
  EXPECT_EQ(i.GetMaxIncrement(), 10);
  EkValueInt big(EkValueRef<int>(0), 0, 5000);
  EXPECT_EQ(big.GetStep(), 5);
  EXPECT_EQ(big.GetMaxIncrement(), 50);
  EkValueInt small(EkValueRef<int>(0), 0, 999);  // 0.999 truncates to 0, then 1
  EXPECT_EQ(small.GetStep(), 1);
  EkValueDouble flat(EkValueRef<double>(0.0), 2, 2);
  // An empty range would give a step of 0, so 1 is used instead.
  EXPECT_DOUBLE_EQ(flat.GetStep(), 1.0);
  EkValueFloat f(EkValueRef<float>(0.0f), 0, 100);
  EXPECT_FLOAT_EQ(f.GetStep(), 0.1f);
}

// Each step is scaled by two to the power of the magnitude and limited to the maximum increment
// before it is multiplied by the count. With a step of 0.1, magnitude 4 gives 1.6, limited to 1,
// so 50 becomes 51. For -2 steps at magnitude 3 it is 2 * 0.8 = 1.6, so 50 becomes 48.4.
TEST(EkValueNumberTest, IncrementAndStep) {
  struct Case {
    int steps, magnitude;
    double start, expected;
    bool changed;
  } doubles[] = {
      {1, 0, 50, 50.1, true},  {1, 4, 50, 51, true},  {-2, 3, 50, 48.4, true},
      {1, 0, 100, 100, false}, {-1, 2, 0.1, 0, true}, {1, -2, 50, 50.025, true},
  };
  for (const auto& c : doubles) {
    EkValueDouble v(EkValueRef<double>(c.start), 0, 100);
    EXPECT_EQ(v.Increment(c.steps, c.magnitude), c.changed) << c.steps << "," << c.magnitude;
    EXPECT_NEAR(v.Get(), c.expected, 1e-9) << c.steps << "," << c.magnitude;
  }
  struct IntCase {
    int steps, magnitude, start, expected;
    bool changed;
  } ints[] = {
      {1, 0, 50, 51, true},   {1, 3, 50, 58, true}, {1, 4, 50, 60, true},
      {1, -1, 50, 50, false}, {-3, 2, 5, 0, true},  {1, 40, 50, 60, true},
  };
  // Whole numbers truncate the scaled step: magnitude -1 turns 1 into 0.5 and then 0, so nothing
  // changes. Three steps down at magnitude 2 take 12 from 5, and the clamp leaves 0.
  for (const auto& c : ints) {
    EkValueInt v(EkValueRef<int>(c.start), 0, 100);
    EXPECT_EQ(v.Increment(c.steps, c.magnitude), c.changed) << c.steps << "," << c.magnitude;
    EXPECT_EQ(v.Get(), c.expected) << c.steps << "," << c.magnitude;
  }
  // Huge step counts wrap in the computation type instead of overflowing; the clamp catches them.
  EkValueInt wide(EkValueRef<int>(0), -2000000000, 2000000000);
  wide.Increment(2000000000, 30);
  EXPECT_GE(wide.Get(), -2000000000);

  EkValueInt whole(EkValueRef<int>(10), 0, 100);
  // The whole-number kind uses only the sign of the argument, so 3 moves up by one and -7 down by
  // one.
  EXPECT_TRUE(whole.Step(3));
  EXPECT_EQ(whole.Get(), 11);
  EXPECT_TRUE(whole.Step(-7));
  EXPECT_EQ(whole.Get(), 10);
  EXPECT_FALSE(whole.Step(0));
  EkValueDouble real(EkValueRef<double>(10.0), 0, 100);
  // The floating-point kind takes the full count: 10 + 3 * 0.1 = 10.3.
  EXPECT_TRUE(real.Step(3));
  EXPECT_NEAR(real.Get(), 10.3, 1e-9);
}

TEST(EkValueNumberTest, PositionsAndStepCounts) {
  EkValueInt zero(EkValueRef<int>(0), 0, 0);
  // With equal bounds there is no span to divide by, and the position is 0.
  EXPECT_EQ(zero.GetNormalized(), 0.0);
  EXPECT_EQ(zero.GetStepCount(), 1);
  // Floating-point kinds are continuous; their indexes still run over the
  // whole numbers of the range.
  EkValueDouble half(EkValueRef<double>(1.0), 0.5, 3.5);
  EXPECT_EQ(half.GetStepCount(), 0);
  // The whole numbers inside 0.5 to 3.5 are 1, 2 and 3: floor 3 - ceil 1 + 1 = 3.
  EXPECT_EQ(half.IndexCount(), 3);
  EkValueDouble hundred(EkValueRef<double>(0.0), 0, 100);
  EXPECT_EQ(hundred.GetStepCount(), 0);
  EXPECT_EQ(hundred.IndexCount(), 101);
  EXPECT_EQ(U8(hundred.GetContentForIndex(25).text), "25.0000");
  EXPECT_TRUE(hundred.SetIndex(40));
  EXPECT_DOUBLE_EQ(hundred.Get(), 40.0);
  EkValueInt hundredInt(EkValueRef<int>(0), 0, 100);
  EXPECT_EQ(hundredInt.GetStepCount(), 101);

  EkValueInt i3(EkValueRef<int>(0), 0, 3);
  // The middle of 0 to 3 is 1.5, which a whole number rounds to 2; the double below keeps 1.5.
  EXPECT_TRUE(i3.SetNormalized(0.5));
  EXPECT_EQ(i3.Get(), 2);
  EXPECT_FALSE(i3.SetNormalized(0.5));
  EkValueDouble d3(EkValueRef<double>(0.0), 0, 3);
  EXPECT_TRUE(d3.SetNormalized(0.5));
  EXPECT_DOUBLE_EQ(d3.Get(), 1.5);
  EXPECT_DOUBLE_EQ(d3.GetNormalized(), 0.5);
  // The change is judged before the clamp.
  EXPECT_TRUE(d3.SetNormalized(2.0));
  EXPECT_DOUBLE_EQ(d3.Get(), 3.0);
  // Still reports a change although the number stays at 3: position 2.0 stands for 6, which is
  // compared with 3 before the clamp.
  EXPECT_TRUE(d3.SetNormalized(2.0));
  EXPECT_EQ(U8(d3.GetContentForNormalized(0.25).text), "0.7500");
  EXPECT_EQ(U8(i3.GetContentForNormalized(1.0).text), "3");
}

TEST(EkValueNumberTest, ConstructionClampsAndTakesTheDefault) {
  int variable = 150;
  EkValueInt bound(EkValueRef<int>(&variable), 0, 100);
  // The clamp goes through to the variable before the default is read, so both are 100 and a reset
  // has nothing to change.
  EXPECT_EQ(variable, 100);
  EXPECT_EQ(bound.GetDefault(), 100);
  EXPECT_FALSE(bound.ResetToDefault());

  // A reference holding its value gives the unclamped number as default.
  EkValueInt held(EkValueRef<int>(150), 0, 100);
  EXPECT_EQ(held.Get(), 100);
  EXPECT_EQ(held.GetDefault(), 150);
  held.Set(50);
  // The default of 150 is clamped again on reset, so 50 becomes 100.
  EXPECT_TRUE(held.ResetToDefault());
  EXPECT_EQ(held.Get(), 100);

  // A minimum above the maximum leaves the number at the minimum.
  EkValueInt inverted(EkValueRef<int>(7), 10, 5);
  EXPECT_EQ(inverted.Get(), 10);
}

TEST(EkValueNumberTest, ParseText) {
  EkValueInt hex(EkValueRef<int>(0), 0, 1000);
  hex.SetFormat("{0x}");
  // The placeholder's x makes parsing hexadecimal; with the default format the same text is
  // unreadable to this type.
  EXPECT_TRUE(hex.ParseText("ff"));
  EXPECT_EQ(hex.Get(), 255);

  // Unreadable or empty text keeps the 5. Reading stops at the first character that does not fit,
  // so "12 34" gives 12. "-3" is read, then clamped to 0, which is a change from 5.
  struct Case {
    const char* text;
    bool changed;
    int expected;
  } ints[] = {
      {"ff", false, 5}, {"12 34", true, 12}, {"-3", true, 0}, {"77", true, 77}, {"", false, 5},
  };
  for (const auto& c : ints) {
    EkValueInt v(EkValueRef<int>(5), 0, 100);
    EXPECT_EQ(v.ParseText(c.text), c.changed) << c.text;
    EXPECT_EQ(v.Get(), c.expected) << c.text;
    EkValueInt16 s(EkValueRef<short>(5), 0, 100);
    EXPECT_EQ(s.ParseText(c.text), c.changed) << c.text;
    EXPECT_EQ(s.Get(), c.expected) << c.text;
  }
  EkValueInt64 wide(EkValueRef<long long>(5), 0, 100);
  // Unlike the int and 16-bit kinds, the 64-bit kind takes unreadable text as 0, and the double
  // below does the same.
  EXPECT_TRUE(wide.ParseText("ff"));
  EXPECT_EQ(wide.Get(), 0);
  EkValueDouble d(EkValueRef<double>(5.0), 0, 100);
  EXPECT_TRUE(d.ParseText("abc"));
  EXPECT_EQ(d.Get(), 0.0);

  // The literal after the placeholder may be missing from a typed text.
  EkValueDouble unit(EkValueRef<double>(0.0), 0, 100);
  unit.SetFormat("{0;.1} units");
  EXPECT_EQ(U8(unit.ToDisplayText()), "0.0 units");
  EXPECT_TRUE(unit.ParseText("12.5"));
  EXPECT_DOUBLE_EQ(unit.Get(), 12.5);
  // A format that ends inside a placeholder neither shows nor takes anything back.
  unit.SetFormat("{0");
  EXPECT_FALSE(unit.ParseText("3"));
  // With the unfinished format the text falls back to the plain number with four decimals.
  EXPECT_EQ(U8(unit.ToDisplayText()), "12.5000");
}

TEST(EkValueNumberTest, TextsAndXml) {
  EkValueDouble d(EkValueRef<double>(1.0 / 3), 0, 100);
  EXPECT_EQ(U8(d.ToText()), "0.333333");
  auto element = ParseXml("<v/>");
  d.SaveXml(*element);
  // A double is saved with twelve decimals, against six in ToText, so that less is lost on
  // reloading; the float below is saved with six.
  EXPECT_EQ(U8(element->GetAttribute("value")), "0.333333333333");
  EkValueFloat f(EkValueRef<float>(0.25f), 0, 100);
  f.SaveXml(*element);
  EXPECT_EQ(U8(element->GetAttribute("value")), "0.250000");
  EkValueInt64 big(EkValueRef<long long>(5000000000LL), 0, 10000000000LL);
  big.SaveXml(*element);
  EXPECT_EQ(U8(element->GetAttribute("value")), "5000000000");

  // FromText writes without a clamp; the 16-bit kind keeps the low 16 bits.
  EkValueInt16 s(EkValueRef<short>(0), 0, 100);
  s.FromText("65537");
  // 65537 is 65536 + 1, so only the 1 remains.
  EXPECT_EQ(s.Get(), 1);
  EkValueInt i(EkValueRef<int>(0), 0, 5);
  i.FromText("x");
  EXPECT_EQ(i.Get(), 0);
}

TEST(EkValueNumberTest, LoadXmlKeepsOutOfRangeNumbersUntilTheNextClamp) {
  EkValueInt v(EkValueRef<int>(2), 0, 5);
  // The capital in the attribute name is deliberate: it is found without regard to case.
  auto seven = ParseXml("<s Value=\"7\"/>");
  v.LoadXml(*seven);
  EXPECT_EQ(v.Get(), 7);
  // 7 + 1 = 8 is clamped to 5, which differs from the stored 7 and so counts as a change.
  EXPECT_TRUE(v.Step(1));
  EXPECT_EQ(v.Get(), 5);

  auto junk = ParseXml("<s value=\"junk\"/>");
  v.LoadXml(*junk);
  EXPECT_EQ(v.Get(), 5);  // unreadable: no change, no reset
  auto missing = ParseXml("<s/>");
  v.LoadXml(*missing);
  EXPECT_EQ(v.Get(), 2);  // missing: default
}

TEST(EkValueNumberTest, DefinitionXml) {
  auto element = ParseXml("<v id=\"gain\" min=\"-10\" max=\"10\" value=\"30\" inc=\"0.5\" format=\"{0;.1} dB\"/>");
  EkValueDouble v(EkValueRef<double>(0.0), 0, 100);
  v.LoadDefinitionXml(*element);
  EXPECT_EQ(U8(v.GetName()), "gain");
  EXPECT_EQ(v.GetMinimum(), -10);
  EXPECT_EQ(v.GetMaximum(), 10);
  EXPECT_EQ(v.Get(), 30);  // not clamped yet
  EXPECT_EQ(v.GetDefault(), 30);
  EXPECT_EQ(v.GetStep(), 0.5);
  EXPECT_EQ(v.GetMaxIncrement(), 1.0);  // the larger of step and the old maximum increment
  EXPECT_EQ(U8(v.ToDisplayText()), "30.0 dB");
  EXPECT_FALSE(v.ResetToDefault());  // the default equals the number before the clamp
  // The reset clamped the number from 30 to 10 even though it reported no change.
  EXPECT_EQ(v.Get(), 10);

  auto keeps = ParseXml("<v min=\"0\" max=\"1000\" default=\"3\" value=\"4\" maxinc=\"0.25\"/>");
  EkValueDouble w(EkValueRef<double>(0.0), 0, 100);
  w.LoadDefinitionXml(*keeps);
  EXPECT_DOUBLE_EQ(w.GetStep(), 0.1);  // the step of the construction range
  // An explicit maximum increment is taken as given, even when the step comes from construction.
  EXPECT_EQ(w.GetMaxIncrement(), 0.25);
  EXPECT_EQ(w.GetDefault(), 3);
  EXPECT_EQ(w.Get(), 4);
  // Loading a value from a definition also marks the reference as assigned.
  EXPECT_TRUE(w.Data().IsAssigned());
}
