/*
 * Gives double values a unit: the data keeps a computing form such as a fraction, a gain or
 * seconds, and the text shows percent, dB, Hz, degrees or milliseconds. The static FormatValue
 * functions write these texts for both the current number and the preview of a position, and most
 * ParseText overrides undo the conversion and pass the result to AssignAndClamp. Two kinds change
 * more than the text: EkValueStepDouble snaps numbers to a quantum inside Clamp, and
 * EkValueFrequency maps positions logarithmically through cached logarithms of its limits.
 */
#include "values/ek_value_units.h"

#include "core/ek_enum_tables.h"
#include "core/ek_formatter.h"
#include "streams/ek_xml_item.h"
#include "values/ek_value_math.h"

#include <cmath>

using EkValueMath::RoundHalfUp;

double EkSignalShapeDefaultPosition = 5.0;

namespace {

// Magnitudes below this count as zero in the texts, which also keeps log10 away from 0.
constexpr double kTiny = 1e-50;

EkString DegreeSign() { return EkString::FromChar(u'\u00B0'); }

}  // namespace

// ---------------------------------------------------------------- unit texts

EkString EkValuePercents::FormatValue(double v) {
  // Fractions under one percent get the finer format: 0.005 is shown as 0.5 percent through
  // "{0.2}", 0.25 as 25 percent through "{0.1}".
  if (std::fabs(v) < 0.01) return EkFormat("{0.2}%", 100.0 * v);
  return EkFormat("{0.1}%", 100.0 * v);
}

EkString PercentValueText(double v) { return EkValuePercents::FormatValue(v); }

EkString EkValueVolume::FormatValue(double v) {
  if (std::fabs(v) < kTiny) return "silence";
  // The data is a linear gain: 1 gives 0 dB and 0.1 gives -20 dB.
  double d = 20.0 * std::log10(v);
  if (std::fabs(d) < 10) return EkFormat("{0;.2} dB", d);
  return EkFormat("{0;.1} dB", d);
}

// Precision falls as the number grows, and from 10000 the unit changes to kHz. The unit is chosen
// before rounding, so 9999.7 still reads "10000 Hz".
EkString EkValueFrequency::FormatValue(double v) {
  double m = std::fabs(v);
  if (m < 1e-5) return "0 Hz";
  if (m < 1) return EkFormat("{0;.4} Hz", v);
  if (m < 10) return EkFormat("{0;.2} Hz", v);
  if (m < 100) return EkFormat("{0;.1} Hz", v);
  if (m < 10000) return EkFormat("{0} Hz", static_cast<int64_t>(RoundHalfUp(v)));
  return EkFormat("{0;.1} kHz", v * 0.001);
}

EkString EkValuePan::FormatValue(double v) {
  if (std::fabs(v) < kTiny) return "center";
  // The sign becomes a word and the percentage is cut, not rounded: -0.25 reads "25% left" and
  // 0.257 reads "25% right".
  if (v < 0) return EkFormat("{0}% left", EkValueMath::Saturate<int64_t>(-100.0 * v));
  return EkFormat("{0}% right", EkValueMath::Saturate<int64_t>(100.0 * v));
}

// The data is in seconds. Short times keep decimals, and from 0.01 s on the text is in whole
// milliseconds: 0.25 reads "250 ms".
EkString EkValueTimeMS::FormatValue(double v) {
  double m = std::fabs(v);
  if (m < kTiny) return "0 ms";
  int decimals;
  if (m < 0.0001)
    decimals = 3;
  else if (m < 0.001)
    decimals = 2;
  else if (m < 0.01)
    decimals = 1;
  else
    return EkString::FromInt64(EkValueMath::Saturate<int64_t>(RoundHalfUp(1000.0 * v))) + " ms";
  return EkString::FromDouble(1000.0 * v, decimals) + " ms";
}

EkString EkValueDegreesFrom01::FormatValue(double v) {
  if (std::fabs(v) < kTiny) return EkFormat("0{0} (0%)", DegreeSign());
  // The data is a fraction of a full turn, shown both ways: 0.25 gives 90 degrees and 25 percent.
  return EkFormat("{0}{1} ({2.1}%)", EkValueMath::Saturate<int64_t>(RoundHalfUp(360.0 * v)), DegreeSign(), 100.0 * v);
}

// Splits a shape position into the lower shape's index and the share of the next one: 3.25 gives
// index 3 and 0.25. The index never exceeds 14, so index + 1 remains a usable name; 15 and above
// become index 14 with a full share.
double EkValueSignalGeneratorShape::Locate(double shape, int32_t* index) {
  if (shape >= 15) {
    *index = 14;
    return 1.0;
  }
  if (!(shape > 0)) shape = 0;  // NaN counts as 0
  *index = static_cast<int32_t>(shape);
  return shape - *index;
}

EkString EkValueSignalGeneratorShape::FormatValue(double v) {
  int32_t i;
  double f = Locate(v, &i);
  int64_t b = static_cast<int64_t>(RoundHalfUp(100.0 * f));
  // A blend that rounds to 0 or 100 percent shows one name only: 3.004 gives Names[3] and 3.997
  // gives Names[4], while 3.25 gives 75% of Names[3] and 25% of Names[4].
  if (b == 0) return EkSignalShapeNames::Names[i];
  if (b == 100) return EkSignalShapeNames::Names[i + 1];
  return EkFormat("{0}% {1}, {2}% {3}", 100 - b, EkSignalShapeNames::Names[i], b, EkSignalShapeNames::Names[i + 1]);
}

EkString ShapeValueText(EkValue* value, const EkString&) {
  // A null value, or one not based on EkValueDouble, is shown as shape 0.
  auto* number = dynamic_cast<EkValueDouble*>(value);
  return EkValueSignalGeneratorShape::FormatValue(number != nullptr ? number->Get() : 0.0);
}

// ---------------------------------------------------------------- quantised numbers

EkValueStepDouble::EkValueStepDouble()
    : EkValueDouble(EkValueDoubleRef(0.0), 0.0, 100.0), quantum_(0.01), reciprocal_(100.0) {}

EkValueStepDouble::EkValueStepDouble(const EkValueDoubleRef& reference, double quantum, double minimum, double maximum)
    : EkValueDouble(reference, minimum, maximum), quantum_(quantum), reciprocal_(1.0 / quantum) {
  // Replaces the range-based step of the base: quantum 0.25 steps by 0.25 and increments by at
  // most 2.5. The initial number is limited but not snapped until the first Clamp.
  step_ = quantum;
  maxIncrement_ = quantum > 10 * quantum ? quantum : 10 * quantum;
}

// Snaps before limiting, so a limit holds even if it is no multiple of the quantum: with quantum
// 0.3 and maximum 1, 1.1 becomes 1.2 and then 1.
void EkValueStepDouble::Clamp() {
  // A zero quantum would turn every number into NaN: it quantises nothing.
  if (quantum_ != 0) data_ = quantum_ * RoundHalfUp(data_.Get() * reciprocal_);
  // With a zero quantum nothing has been assigned above, so the mark is set explicitly.
  data_.SetAssigned();
  if (maximum_ < data_.Get()) data_ = maximum_;
  if (minimum_ > data_.Get()) data_ = minimum_;
}

void EkValueStepDouble::LoadDefinitionXml(EkXmlItem& element) {
  EkValueDouble::LoadDefinitionXml(element);
  // "step" sets the snapping quantum, while the base's "inc" sets the increment step. The
  // reciprocal must change together with the quantum, as Clamp uses both.
  if (element.HasAttribute("step")) {
    quantum_ = element.GetCachedAttribute().ToDouble();
    reciprocal_ = 1.0 / quantum_;
  }
}

EkString EkValueStepPercents::ToDisplayText() const { return EkValuePercents::FormatValue(Get()); }

EkValueContent EkValueStepPercents::GetContentForNormalized(double x) const {
  return MakeContent(EkValuePercents::FormatValue(ValueAt(x)));
}

// The virtual Clamp also snaps typed numbers: 40 gives 0.4, which a quantum of 0.25 turns into
// 0.5.
bool EkValueStepPercents::ParseText(const EkString& text) { return AssignAndClamp(text.ToDouble() * 0.01); }

// ---------------------------------------------------------------- percents

EkValuePercents::EkValuePercents(const EkValueDoubleRef& reference, double minimum, double maximum)
    : EkValueDouble(reference, minimum, maximum) {}

EkString EkValuePercents::ToDisplayText() const { return FormatValue(Get()); }

EkValueContent EkValuePercents::GetContentForNormalized(double x) const { return MakeContent(FormatValue(ValueAt(x))); }

bool EkValuePercents::ParseText(const EkString& text) { return AssignAndClamp(text.ToDouble() * 0.01); }

// ---------------------------------------------------------------- signal shape

EkValueSignalGeneratorShape::EkValueSignalGeneratorShape(const EkValueDoubleRef& reference, double minimum,
                                                         double maximum)
    : EkValueDouble(reference, minimum, maximum) {}

EkString EkValueSignalGeneratorShape::ToDisplayText() const { return FormatValue(Get()); }

EkValueContent EkValueSignalGeneratorShape::GetContentForNormalized(double x) const {
  // Spreads the position over shapes 0..15 instead of the value's own limits: 0.5 gives 7.5, an
  // even blend of Names[7] and Names[8].
  return MakeContent(FormatValue(15.0 * x));
}

// ---------------------------------------------------------------- degrees

EkValueDegreesFrom01::EkValueDegreesFrom01(const EkValueDoubleRef& reference, double minimum, double maximum)
    : EkValueDouble(reference, minimum, maximum) {}

EkString EkValueDegreesFrom01::ToDisplayText() const { return FormatValue(Get()); }

EkValueContent EkValueDegreesFrom01::GetContentForNormalized(double x) const {
  return MakeContent(FormatValue(ValueAt(x)));
}

bool EkValueDegreesFrom01::ParseText(const EkString& text) { return AssignAndClamp(text.ToDouble() / 360.0); }

// ---------------------------------------------------------------- frequencies

EkValueFrequency::EkValueFrequency(const EkValueDoubleRef& reference, double minimum, double maximum)
    : EkValueDouble(reference, minimum, maximum) {
  ComputeLogs();
}

// Must run after every change of the limits, which have to be above 0 for finite logarithms.
void EkValueFrequency::ComputeLogs() {
  logMinimum_ = std::log10(minimum_);
  logMaximum_ = std::log10(maximum_);
}

void EkValueFrequency::LoadDefinitionXml(EkXmlItem& element) {
  EkValueDouble::LoadDefinitionXml(element);
  ComputeLogs();
}

EkString EkValueFrequency::ToDisplayText() const { return FormatValue(Get()); }

EkValueContent EkValueFrequency::GetContentForNormalized(double x) const {
  // Equal distances are equal frequency ratios: over 20..20000 Hz, x = 0.5 gives 10 to the power
  // of 2.801, about 632 Hz.
  return MakeContent(FormatValue(std::pow(10.0, logMinimum_ + (logMaximum_ - logMinimum_) * x)));
}

bool EkValueFrequency::ParseText(const EkString& text) { return AssignAndClamp(text.ToDouble()); }

double EkValueFrequency::GetNormalized() const {
  // Equal limits would divide by zero, so the position is fixed at 1.
  if (minimum_ == maximum_) return 1.0;
  return (std::log10(Get()) - logMinimum_) / (logMaximum_ - logMinimum_);
}

bool EkValueFrequency::SetNormalized(double x) {
  double v = std::pow(10.0, logMinimum_ + (logMaximum_ - logMinimum_) * x);
  // Setting a position counts as an assignment even when the number stays the same, so the mark
  // comes before the comparison.
  data_.SetAssigned();
  if (v == Get()) {
    Clamp();
    return false;
  }
  data_ = v;
  Clamp();
  return true;
}

EkValueFrequencyLog::EkValueFrequencyLog(const EkValueDoubleRef& reference, double minimum, double maximum)
    : EkValueDouble(reference, minimum, maximum) {}

// The data and its limits are base-10 exponents of the frequency, so 3 stands for 1000 Hz. The
// base's linear position mapping therefore already moves logarithmically in Hz.
EkString EkValueFrequencyLog::ToDisplayText() const { return EkValueFrequency::FormatValue(std::pow(10.0, Get())); }

EkValueContent EkValueFrequencyLog::GetContentForNormalized(double x) const {
  return MakeContent(EkValueFrequency::FormatValue(std::pow(10.0, ValueAt(x))));
}

bool EkValueFrequencyLog::ParseText(const EkString& text) {
  double hz = text.ToDouble();
  // Zero, negative numbers and NaN have no usable logarithm, so they leave the value unchanged.
  if (!(hz > 0)) return false;
  return AssignAndClamp(std::log10(hz));
}

EkValueFrequencyLinear::EkValueFrequencyLinear(const EkValueDoubleRef& reference, double minimum, double maximum)
    : EkValueDouble(reference, minimum, maximum) {}

EkString EkValueFrequencyLinear::ToDisplayText() const { return EkValueFrequency::FormatValue(Get()); }

// ---------------------------------------------------------------- volume, pan, pitch, time

EkValueVolume::EkValueVolume(const EkValueDoubleRef& reference, double minimum, double maximum)
    : EkValueDouble(reference, minimum, maximum) {}

EkString EkValueVolume::ToDisplayText() const { return FormatValue(Get()); }

EkValueContent EkValueVolume::GetContentForNormalized(double x) const { return MakeContent(FormatValue(ValueAt(x))); }

// Reverses the dB formula, as dividing by 20 is multiplying by 0.05: -20 gives a gain of 0.1.
bool EkValueVolume::ParseText(const EkString& text) { return AssignAndClamp(std::pow(10.0, text.ToDouble() * 0.05)); }

EkValuePan::EkValuePan(const EkValueDoubleRef& reference, double minimum, double maximum)
    : EkValueDouble(reference, minimum, maximum) {}

EkString EkValuePan::ToDisplayText() const { return FormatValue(Get()); }

EkValueContent EkValuePan::GetContentForNormalized(double x) const {
  // Narrowing to float absorbs tiny double errors before the percentage is cut: over -1..1, x =
  // 0.6 gives 0.19999999999999996, which would read 19% but reads 20% as a float.
  return MakeContent(FormatValue(static_cast<float>(ValueAt(x))));
}

bool EkValuePan::ParseText(const EkString& text) { return AssignAndClamp(text.ToDouble() * 0.01); }

EkValuePitch::EkValuePitch(const EkValueDoubleRef& reference, double minimum, double maximum)
    : EkValueDouble(reference, minimum, maximum) {
  // Set after the base constructor, which fills in its own format and steps. Increment at
  // magnitude 3 moves by about 0.8, while magnitude 4 would give 1.6 and is capped at 1.
  format_ = "{0;+.02}";
  step_ = static_cast<double>(0.1f);
  maxIncrement_ = 1.0;
}

EkValueTimeMS::EkValueTimeMS(const EkValueDoubleRef& reference, double minimum, double maximum)
    : EkValueDouble(reference, minimum, maximum) {}

EkString EkValueTimeMS::ToDisplayText() const { return FormatValue(Get()); }

EkValueContent EkValueTimeMS::GetContentForNormalized(double x) const { return MakeContent(FormatValue(ValueAt(x))); }

// Typed numbers are milliseconds and are stored as seconds: 250 gives 0.25.
bool EkValueTimeMS::ParseText(const EkString& text) { return AssignAndClamp(text.ToDouble() * 0.001); }
