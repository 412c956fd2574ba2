// The value creators of the control-tree loader, and every value type through a
// real XML document and back.
#include "values/ek_value_creators.h"
#include "values/ek_value_enum.h"
#include "values/ek_value_units.h"
#include "value_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using values_test::ParseXml;
using values_test::ThroughDocument;
using values_test::U8;

namespace {

// Creates values from a type name and an element, and checks the creators' defaults, the overrides
// in the element and the trip through a document. Create parses a short element, passes it to
// EkCreateValue and owns the result, which is null for an unknown name. The element is gone when
// Create returns, so a value must not depend on it afterwards. Since callers get a plain EkValue,
// the tests use dynamic_cast both to prove the concrete type and to reach its number.
std::unique_ptr<EkValue> Create(const char* type, const char* xml = "<value/>") {
  auto element = ParseXml(xml);
  return std::unique_ptr<EkValue>(EkCreateValue(type, *element));
}

}  // namespace

// The logarithmic frequency row holds base-10 exponents: log10(20) is about 1.301, log10(20000)
// about 4.301, and the value 2 stands for 100. Its span of 3 gives a step of 3 / 1000 = 0.003 and
// a maximum increment of 0.03.
TEST(EkValueCreatorsTest, InitialValuesRangesAndSteps) {
  struct Case {
    const char* type;
    double value, minimum, maximum, step, maxIncrement;
  } cases[] = {
      {"double", 0, 0, 100, 0.1, 1},
      {"percents", 0, 0, 1, 0.001, 0.01},
      {"signalgeneratorshape", 5, 0, 15, 0.015, 0.15},
      {"frequency", 1000, 20, 20000, 1, 100},
      {"frequencylog", 2, 1.3010299956639813, 4.301029995663981, 0.003, 0.03},
      {"frequencylinear", 1000, 20, 20000, 19.98, 199.8},
      {"volume", 1, 0, 1, 0.00039999998989515007, 0.10000000149011612},
      {"panorama", 0, -1, 1, 0.009999999776482582, 0.10000000149011612},
      {"pitch", 1, 0.25, 4, 0.10000000149011612, 1},
      {"timems", 1, 0, 1, 0.0010000000474974513, 0.009999999776482582},
      {"stepdouble", 0, 0, 100, 0.1, 1},
  };
  for (const auto& c : cases) {
    auto value = Create(c.type);
    auto* d = dynamic_cast<EkValueDouble*>(value.get());
    // Stops the test here, since the lines below would dereference a null pointer.
    ASSERT_NE(d, nullptr) << c.type;
    EXPECT_DOUBLE_EQ(d->Get(), c.value) << c.type;
    EXPECT_DOUBLE_EQ(d->GetMinimum(), c.minimum) << c.type;
    EXPECT_DOUBLE_EQ(d->GetMaximum(), c.maximum) << c.type;
    // Constants such as 0.10000000149011612 are the float 0.1f widened to double. Writing 0.1 in
    // the table would miss this tolerance, as the two differ by about 1.5e-9.
    EXPECT_NEAR(d->GetStep(), c.step, 1e-12) << c.type;
    EXPECT_NEAR(d->GetMaxIncrement(), c.maxIncrement, 1e-12) << c.type;
  }
  EXPECT_NE(dynamic_cast<EkValueStepDouble*>(Create("stepdouble").get()), nullptr);
  // Type names are matched without regard to case.
  EXPECT_NE(dynamic_cast<EkValuePitch*>(Create("PITCH").get()), nullptr);

  for (const char* type : {"int", "int32", "Int32"}) {
    auto value = Create(type);
    auto* i = dynamic_cast<EkValueInt*>(value.get());
    ASSERT_NE(i, nullptr) << type;
    EXPECT_EQ(i->GetMaximum(), 100);
    EXPECT_EQ(i->GetStep(), 1);
    EXPECT_EQ(i->GetMaxIncrement(), 10);
  }
  EXPECT_NE(dynamic_cast<EkValueInt64*>(Create("int64").get()), nullptr);
  EXPECT_NE(dynamic_cast<EkValueInt16*>(Create("int16").get()), nullptr);
  EXPECT_NE(dynamic_cast<EkValueFloat*>(Create("float").get()), nullptr);
  EXPECT_NE(dynamic_cast<EkValueEnum<EkLocale::Country>*>(Create("country").get()), nullptr);
  EXPECT_EQ(Create("colour"), nullptr);
  // Pins the size of the creator table, so adding or removing a creator means changing this number
  // too.
  EXPECT_EQ(EkValueCreatorCount, 30);
}

TEST(EkValueCreatorsTest, TheElementOverridesTheDefaults) {
  auto value = Create("frequency", "<value id=\"cutoff\" min=\"100\" max=\"10000\" value=\"200\" format=\"{0}\"/>");
  auto* f = dynamic_cast<EkValueFrequency*>(value.get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(U8(f->GetName()), "cutoff");
  // The step stays at the creator's 1 although the element narrows the range.
  EXPECT_EQ(f->GetStep(), 1);
  // The position is logarithmic: log10(200 / 100) over log10(10000 / 100), which is 0.301 / 2, or
  // about 0.15.
  EXPECT_NEAR(f->GetNormalized(), std::log10(2.0) / 2, 1e-12);

  auto step = Create("stepdouble", "<value step=\"0.5\" max=\"2\" value=\"0.7\"/>");
  // Clamping also puts the number on the step grid: with a step of 0.5, 0.7 goes to 0.5 and not to
  // 1.
  step->Clamp();
  EXPECT_DOUBLE_EQ(dynamic_cast<EkValueStepDouble*>(step.get())->Get(), 0.5);

  auto language = Create("language", "<value value=\"german\"/>");
  EXPECT_EQ(U8(language->GetDisplayText()), "German");
  EXPECT_EQ(language->GetStepCount(), 142);
}

// Sets a number that differs from the creator's default, saves it in a
// document, loads it into a fresh value of the same type and compares texts.
TEST(EkValueCreatorsTest, EveryTypeSurvivesADocument) {
  // Runs over the creator table itself, so a newly added type is covered without a change here.
  for (int32_t i = 0; i < EkValueCreatorCount; ++i) {
    const char* type = EkValueCreators[i].typeName;
    auto element = ParseXml("<value id=\"x\"/>");
    std::unique_ptr<EkValue> value(EkCreateValue(type, *element));
    ASSERT_NE(value, nullptr) << type;
    value->SetNormalized(0.37);
    EkString before = value->ToText();

    auto state = ParseXml("<state/>");
    EXPECT_TRUE(value->SaveXml(*state));
    auto reread = ThroughDocument(*state);

    // The fresh value has the same id, which names the attribute to read, and starts from the
    // creator's default, so a match must come from the document.
    std::unique_ptr<EkValue> fresh(EkCreateValue(type, *element));
    fresh->LoadXml(*reread);
    EXPECT_EQ(U8(fresh->ToText()), U8(before)) << type;
    EXPECT_EQ(U8(fresh->GetDisplayText()), U8(value->GetDisplayText())) << type;
    if (auto* d = dynamic_cast<EkValueDouble*>(value.get())) {
      // Texts may agree while the numbers differ in later decimals, so the number is compared as
      // well. The tolerance leaves room for the rounding of the saved text.
      EXPECT_NEAR(dynamic_cast<EkValueDouble*>(fresh.get())->Get(), d->Get(), 1e-11) << type;
    }
  }
}

TEST(EkValueCreatorsTest, OutOfRangeStoredNumbers) {
  auto state = ParseXml("<state x=\"250\"/>");
  auto definition = ParseXml("<value id=\"x\"/>");
  // Numbers are kept as stored until an operation clamps them.
  std::unique_ptr<EkValue> number(EkCreateValue("int", *definition));
  number->LoadXml(*state);
  EXPECT_EQ(U8(number->ToText()), "250");
  // A step of 0 moves nothing but still clamps, which brings the stored 250 down to 100.
  number->Step(0);
  EXPECT_EQ(U8(number->ToText()), "100");
  // Enumerations clamp on loading.
  auto member = ParseXml("<state x=\"hollow\"/>");
  std::unique_ptr<EkValue> cursor(EkCreateValue("stdcursor", *definition));
  cursor->LoadXml(*member);
  EXPECT_EQ(U8(cursor->ToText()), "hollow");
}
