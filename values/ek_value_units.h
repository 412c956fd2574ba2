// Values with units: doubles that show themselves as percents, frequencies,
// decibels, pan positions, milliseconds, degrees or signal shapes, and the
// quantised numbers. Each kind overrides only what differs from the plain
// double value.
#pragma once

#include "values/ek_value_number.h"

#include <cstdint>

using EkValueDoubleRef = EkValueRef<double>;

// The signal generator's default shape position ("Sine").
extern double EkSignalShapeDefaultPosition;

// A number quantised to a multiple of its quantum (halves up) when clamped.
class EkValueStepDouble : public EkValueDouble {
 public:
  // Own storage 0, range 0..100 with the range's step, quantum 0.01.
  EkValueStepDouble();
  // Step = quantum, maximum increment the larger of quantum and 10 quanta.
  EkValueStepDouble(const EkValueDoubleRef& reference, double quantum, double minimum, double maximum);

  void Clamp() override;
  // Also "step": the quantum.
  void LoadDefinitionXml(EkXmlItem& element) override;

  double GetQuantum() const { return quantum_; }

 private:
  double quantum_;
  double reciprocal_;
};

// A quantised fraction shown as a percent.
class EkValueStepPercents : public EkValueStepDouble {
 public:
  using EkValueStepDouble::EkValueStepDouble;
  EkString ToDisplayText() const override;
  EkValueContent GetContentForNormalized(double x) const override;
  bool ParseText(const EkString& text) override;
};

// A fraction, 1 = 100 %.
class EkValuePercents : public EkValueDouble {
 public:
  EkValuePercents(const EkValueDoubleRef& reference, double minimum, double maximum);
  EkString ToDisplayText() const override;
  EkValueContent GetContentForNormalized(double x) const override;
  bool ParseText(const EkString& text) override;
  // "{0.2}%" below 0.01 in magnitude, else "{0.1}%", of 100 * v.
  static EkString FormatValue(double v);
};

// The shape position 0..15 between the 16 named shapes.
class EkValueSignalGeneratorShape : public EkValueDouble {
 public:
  EkValueSignalGeneratorShape(const EkValueDoubleRef& reference, double minimum, double maximum);
  EkString ToDisplayText() const override;
  // The shape at 15 * x whatever the range.
  EkValueContent GetContentForNormalized(double x) const override;
  // A shape name, or "a% name, b% next name" between two shapes.
  static EkString FormatValue(double v);
  // Splits a shape value into a table index 0..14 and the share 0..1 of the
  // next table: 15 and above give (14, 1); below 0 and NaN count as 0.
  static double Locate(double shape, int32_t* index);
};

// A phase as a fraction of a turn, shown in degrees.
class EkValueDegreesFrom01 : public EkValueDouble {
 public:
  EkValueDegreesFrom01(const EkValueDoubleRef& reference, double minimum, double maximum);
  EkString ToDisplayText() const override;
  EkValueContent GetContentForNormalized(double x) const override;
  bool ParseText(const EkString& text) override;
  static EkString FormatValue(double v);
};

// A frequency in Hz whose position 0..1 runs logarithmically.
class EkValueFrequency : public EkValueDouble {
 public:
  EkValueFrequency(const EkValueDoubleRef& reference, double minimum, double maximum);
  void LoadDefinitionXml(EkXmlItem& element) override;
  EkString ToDisplayText() const override;
  EkValueContent GetContentForNormalized(double x) const override;
  bool ParseText(const EkString& text) override;
  // Not limited to 0..1; 1 for a range with equal ends.
  double GetNormalized() const override;
  bool SetNormalized(double x) override;
  // "0 Hz", "{0;.4} Hz", "{0;.2} Hz", "{0;.1} Hz", whole Hz below 10 kHz, then "{0;.1} kHz".
  static EkString FormatValue(double v);

 private:
  void ComputeLogs();

  double logMinimum_ = 0;
  double logMaximum_ = 0;
};

// The base-10 logarithm of a frequency in Hz.
class EkValueFrequencyLog : public EkValueDouble {
 public:
  EkValueFrequencyLog(const EkValueDoubleRef& reference, double minimum, double maximum);
  EkString ToDisplayText() const override;
  EkValueContent GetContentForNormalized(double x) const override;
  // Refuses a number that is not above 0.
  bool ParseText(const EkString& text) override;
};

// A frequency in Hz with a linear position; the content of a position uses the plain format.
class EkValueFrequencyLinear : public EkValueDouble {
 public:
  EkValueFrequencyLinear(const EkValueDoubleRef& reference, double minimum, double maximum);
  EkString ToDisplayText() const override;
};

// A linear gain (1 = 0 dB) shown in decibels.
class EkValueVolume : public EkValueDouble {
 public:
  EkValueVolume(const EkValueDoubleRef& reference, double minimum, double maximum);
  EkString ToDisplayText() const override;
  EkValueContent GetContentForNormalized(double x) const override;
  // Decibels to gain.
  bool ParseText(const EkString& text) override;
  // "silence", or 20 * log10(v) as "{0;.2} dB" (below 10 dB in magnitude) or "{0;.1} dB".
  static EkString FormatValue(double v);
};

// A stereo position, -1 left .. 0 centre .. 1 right.
class EkValuePan : public EkValueDouble {
 public:
  EkValuePan(const EkValueDoubleRef& reference, double minimum, double maximum);
  EkString ToDisplayText() const override;
  EkValueContent GetContentForNormalized(double x) const override;
  // A percent.
  bool ParseText(const EkString& text) override;
  // "center", "{0}% left" or "{0}% right" with the truncated percent.
  static EkString FormatValue(double v);
};

// A pitch factor with the format "{0;+.02}".
class EkValuePitch : public EkValueDouble {
 public:
  EkValuePitch(const EkValueDoubleRef& reference, double minimum, double maximum);
};

// A time in seconds shown in milliseconds.
class EkValueTimeMS : public EkValueDouble {
 public:
  EkValueTimeMS(const EkValueDoubleRef& reference, double minimum, double maximum);
  EkString ToDisplayText() const override;
  EkValueContent GetContentForNormalized(double x) const override;
  // Milliseconds to seconds.
  bool ParseText(const EkString& text) override;
  static EkString FormatValue(double v);
};

// The percent text of a number.
EkString PercentValueText(double v);
// Display-text handler: the shape text of the value's current number; the input text is ignored.
EkString ShapeValueText(EkValue* value, const EkString& text);
