// Values with units: their texts, parsing, quantising and logarithmic positions.
#include "values/ek_value_units.h"
#include "value_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

using values_test::ParseXml;
using values_test::U8;

// Typed values are built with a range, then formatted, parsed, quantised or moved by position, and
// the resulting text or number is compared with a fixed expectation. Display text goes out through
// the unit's formatter and comes back through SetFromDisplayText, while positions between 0 and 1
// are mapped onto the range. Several tests reuse one object through successive steps, so their
// order matters: a later expectation may rest on the value or definition left by an earlier call.
TEST(EkValueUnitsTest, UnitTexts) {
  struct Case {
    EkString (*format)(double);
    double v;
    // The number of decimals follows the size of the number: 0.5 gives 50.0% but 0.005 gives
    // 0.50%. Volume is 20 * log10(v), so 0.5 gives -6.02 dB. Pan cuts off, 0.999 giving 99%, while
    // 440.5 Hz rounds up to 441. A shape's fraction is the share of the next shape, so 5.25 is 75%
    // of shape 5 and 25% of shape 6.
    const char* text;
  } cases[] = {
      {EkValuePercents::FormatValue, 0.5, "50.0%"},
      {EkValuePercents::FormatValue, 0.005, "0.50%"},
      {EkValuePercents::FormatValue, -0.005, "-0.50%"},
      {EkValuePercents::FormatValue, 1, "100.0%"},
      {PercentValueText, 0.25, "25.0%"},
      {EkValueVolume::FormatValue, 0, "silence"},
      {EkValueVolume::FormatValue, 1, "0.00 dB"},
      {EkValueVolume::FormatValue, 0.5, "-6.02 dB"},
      {EkValueVolume::FormatValue, 0.1, "-20.0 dB"},
      {EkValueVolume::FormatValue, 3.2, "10.1 dB"},
      {EkValueFrequency::FormatValue, 0, "0 Hz"},
      {EkValueFrequency::FormatValue, 0.5, "0.5000 Hz"},
      {EkValueFrequency::FormatValue, 5, "5.00 Hz"},
      {EkValueFrequency::FormatValue, 50, "50.0 Hz"},
      {EkValueFrequency::FormatValue, 440.5, "441 Hz"},
      {EkValueFrequency::FormatValue, 9999.6, "10000 Hz"},
      {EkValueFrequency::FormatValue, 12345, "12.3 kHz"},
      {EkValuePan::FormatValue, 0, "center"},
      {EkValuePan::FormatValue, -0.5, "50% left"},
      {EkValuePan::FormatValue, 0.999, "99% right"},
      {EkValuePan::FormatValue, 1, "100% right"},
      {EkValuePan::FormatValue, 1.5, "150% right"},
      {EkValueTimeMS::FormatValue, 0.5, "500 ms"},
      {EkValueTimeMS::FormatValue, 0.0625, "63 ms"},
      {EkValueTimeMS::FormatValue, 0.005, "5.0 ms"},
      {EkValueTimeMS::FormatValue, 0.0005, "0.50 ms"},
      {EkValueTimeMS::FormatValue, 0.00005, "0.050 ms"},
      {EkValueTimeMS::FormatValue, 0, "0 ms"},
      {EkValueDegreesFrom01::FormatValue, 0.25, "90\u00B0 (25.0%)"},
      {EkValueDegreesFrom01::FormatValue, 0, "0\u00B0 (0%)"},
      {EkValueDegreesFrom01::FormatValue, 0.999, "360\u00B0 (99.9%)"},
      {EkValueSignalGeneratorShape::FormatValue, 0, "Exponencial"},
      {EkValueSignalGeneratorShape::FormatValue, 5, "Sine"},
      {EkValueSignalGeneratorShape::FormatValue, 5.25, "75% Sine, 25% Harmonics"},
      {EkValueSignalGeneratorShape::FormatValue, 14.999, "Mess"},
      {EkValueSignalGeneratorShape::FormatValue, 15, "Mess"},
      {EkValueSignalGeneratorShape::FormatValue, 20, "Mess"},
      {EkValueSignalGeneratorShape::FormatValue, -3, "Exponencial"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(c.format(c.v)), c.text) << c.v;
}

TEST(EkValueUnitsTest, DisplayAndContent) {
  // The stored number and both limits are base-10 logarithms of the frequency, so 2.0 is shown as
  // 100 Hz.
  EkValueFrequencyLog log(EkValueDoubleRef(2.0), std::log10(20.0), std::log10(20000.0));
  EXPECT_EQ(U8(log.ToDisplayText()), "100 Hz");
  EXPECT_EQ(U8(log.GetContentForNormalized(1.0).text), "20.0 kHz");

  EkValueFrequency frequency(EkValueDoubleRef(1000.0), 20, 20000);
  EXPECT_EQ(U8(frequency.GetContentForNormalized(0.0).text), "20.0 Hz");
  // The middle position is the geometric mean of the limits: 20 * sqrt(20000 / 20) is about 632.
  EXPECT_EQ(U8(frequency.GetContentForNormalized(0.5).text), "632 Hz");

  // The linear frequency shows Hz but its positions use the plain format.
  EkValueFrequencyLinear linear(EkValueDoubleRef(1000.0), 20, 20000);
  EXPECT_EQ(U8(linear.ToDisplayText()), "1000 Hz");
  EXPECT_EQ(U8(linear.GetContentForNormalized(1.0).text), "20000.0000");

  EkValueSignalGeneratorShape shape(EkValueDoubleRef(5.25), 0, 15);
  EXPECT_EQ(U8(shape.GetDisplayText()), "75% Sine, 25% Harmonics");
  // A third of the range 0 to 15 is 5, the whole number of the pure sine.
  EXPECT_EQ(U8(shape.GetContentForNormalized(1.0 / 3).text), "Sine");
  EXPECT_EQ(U8(shape.ToText()), "5.250000");

  EkValuePan pan(EkValueDoubleRef(0.0), -1, 1);
  EXPECT_EQ(U8(pan.GetContentForNormalized(0.0).text), "100% left");
  EXPECT_EQ(U8(pan.GetContentForNormalized(0.5).text), "center");

  EkValuePitch pitch(EkValueDoubleRef(1.0), 0.25, 4);
  EXPECT_EQ(U8(pitch.ToDisplayText()), "+1.00");
  // The step is the float 0.1 widened to double, which differs from the double 0.1, so an exact
  // comparison needs the cast.
  EXPECT_EQ(pitch.GetStep(), static_cast<double>(0.1f));
  EXPECT_EQ(pitch.GetMaxIncrement(), 1.0);

  // The signal generator editor's handler shows the shape and ignores typed text.
  shape.SetDisplayHandler(ShapeValueText);
  // The result is true although nothing changes. 7 lies within 0 to 15, so clamping can't explain
  // the kept 5.25.
  EXPECT_TRUE(shape.SetFromDisplayText("7"));
  EXPECT_DOUBLE_EQ(shape.Get(), 5.25);
  EXPECT_EQ(U8(shape.GetDisplayText()), "75% Sine, 25% Harmonics");
}

TEST(EkValueUnitsTest, Parsing) {
  EkValuePan pan(EkValueDoubleRef(0.0), -1, 1);
  EXPECT_TRUE(pan.SetFromDisplayText("50"));
  EXPECT_DOUBLE_EQ(pan.Get(), 0.5);
  EXPECT_EQ(U8(pan.GetDisplayText()), "50% right");

  EkValueVolume volume(EkValueDoubleRef(1.0), 0, 1);
  EXPECT_TRUE(volume.SetFromDisplayText("-6"));
  // -6 dB is 10^(-6/20), about 0.5012.
  EXPECT_NEAR(volume.Get(), 0.501, 0.0005);
  EXPECT_TRUE(volume.SetFromDisplayText("+12"));  // above 0 dB: clamped to the range
  EXPECT_EQ(volume.Get(), 1.0);

  EkValueTimeMS time(EkValueDoubleRef(1.0), 0, 1);
  EXPECT_TRUE(time.SetFromDisplayText("250"));
  EXPECT_DOUBLE_EQ(time.Get(), 0.25);

  EkValueFrequencyLog log(EkValueDoubleRef(2.0), std::log10(20.0), std::log10(20000.0));
  // Zero and negative frequencies have no logarithm, and "abc" holds no number. Refusal must leave
  // the old value in place.
  for (const char* refused : {"0", "-5", "abc"}) {
    EXPECT_FALSE(log.SetFromDisplayText(refused)) << refused;
    EXPECT_EQ(log.Get(), 2.0) << refused;
  }
  EXPECT_TRUE(log.SetFromDisplayText("1000"));
  EXPECT_DOUBLE_EQ(log.Get(), 3.0);

  EkValuePercents percents(EkValueDoubleRef(0.0), 0, 1);
  EXPECT_TRUE(percents.SetFromDisplayText("12.5%"));
  EXPECT_DOUBLE_EQ(percents.Get(), 0.125);
  EkValueDegreesFrom01 degrees(EkValueDoubleRef(0.0), 0, 1);
  EXPECT_TRUE(degrees.SetFromDisplayText("90"));
  EXPECT_DOUBLE_EQ(degrees.Get(), 0.25);
  EkValueFrequency frequency(EkValueDoubleRef(1000.0), 20, 20000);
  EXPECT_TRUE(frequency.SetFromDisplayText("5"));
  // Unlike the logarithmic type's refusals, a number below the range is accepted and raised to the
  // minimum.
  EXPECT_EQ(frequency.Get(), 20.0);
}

TEST(EkValueUnitsTest, QuantisedNumbers) {
  EkValueStepDouble q(EkValueDoubleRef(0.0), 0.25, 0, 1);
  EXPECT_EQ(q.GetStep(), 0.25);
  EXPECT_EQ(q.GetMaxIncrement(), 2.5);
  struct Case {
    // Halves go up: 0.375 / 0.25 is 1.5, which becomes 2 steps or 0.5. 1.2 and -0.1 end at the
    // limits.
    double in, out;
  } cases[] = {{0.3, 0.25}, {0.375, 0.5}, {1.2, 1.0}, {-0.1, 0.0}, {0.125, 0.25}};
  for (const auto& c : cases) {
    q.Set(c.in);
    q.Clamp();
    EXPECT_DOUBLE_EQ(q.Get(), c.out) << c.in;
  }
  EkValueStepDouble plain;
  EXPECT_EQ(plain.GetQuantum(), 0.01);
  EXPECT_EQ(plain.GetMaximum(), 100);
  plain.Set(12.345);
  plain.Clamp();
  // 12.345 is 1234.5 steps of 0.01 and goes up to 1235. The tolerance allows for 0.01 having no
  // exact binary form.
  EXPECT_NEAR(plain.Get(), 12.35, 1e-12);

  auto element = ParseXml("<v step=\"0.5\" value=\"3.3\"/>");
  plain.LoadDefinitionXml(*element);
  EXPECT_EQ(plain.GetQuantum(), 0.5);
  plain.Clamp();
  // The definition replaced both quantum and value: 3.3 / 0.5 is 6.6, rounded to 7 steps, or 3.5.
  EXPECT_DOUBLE_EQ(plain.Get(), 3.5);
  // A zero quantum leaves numbers as they are.
  auto zero = ParseXml("<v step=\"0\"/>");
  plain.LoadDefinitionXml(*zero);
  plain.Set(1.234);
  plain.Clamp();
  EXPECT_DOUBLE_EQ(plain.Get(), 1.234);

  EkValueStepPercents sp(EkValueDoubleRef(1.0), 0.1, 0.8, 2.0);
  EXPECT_EQ(U8(sp.ToDisplayText()), "100.0%");
  EXPECT_TRUE(sp.SetFromDisplayText("137"));
  // 137% is 1.37, or 13.7 steps of 0.1, which rounds to 14 steps.
  EXPECT_NEAR(sp.Get(), 1.4, 1e-12);
}

TEST(EkValueUnitsTest, LogarithmicFrequencyPositions) {
  EkValueFrequency f(EkValueDoubleRef(632.46), 20, 20000);
  EXPECT_NEAR(f.GetNormalized(), 0.5, 1e-4);
  EXPECT_TRUE(f.SetNormalized(1.0));
  EXPECT_NEAR(f.Get(), 20000, 1e-9);
  EXPECT_TRUE(f.SetNormalized(0.5));
  // The result tells whether the value changed, so repeating the same position returns false.
  EXPECT_FALSE(f.SetNormalized(0.5));
  EXPECT_TRUE(f.SetNormalized(0.0));
  EXPECT_NEAR(f.Get(), 20, 1e-9);

  EkValueFrequency flat(EkValueDoubleRef(100.0), 100, 100);
  // Equal limits leave a logarithmic span of zero, so the position is fixed at 1.0 instead of
  // coming from 0 / 0.
  EXPECT_EQ(flat.GetNormalized(), 1.0);

  // The logarithms follow a new range from the definition.
  auto element = ParseXml("<v min=\"10\" max=\"1000\"/>");
  f.LoadDefinitionXml(*element);
  f.Set(100);
  // 100 is the geometric mean of 10 and 1000. Logarithms kept from the old limits 20 and 20000
  // would give about 0.23.
  EXPECT_NEAR(f.GetNormalized(), 0.5, 1e-12);
}
