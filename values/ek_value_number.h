// Range-limited numbers: EkValueNumber<stored type, computation type, whole>.
// Whole-number kinds (flag 1) step by whole steps and read with the scanner's
// integer reader; floating-point kinds (flag 0) use the double reader.
//
// Instances: <double,double,0> "double", <float,double,0> "float",
// <int,int,1> "int"/"int32", <short,int,1> "int16", <long long,long long,1> "int64".
#pragma once

#include "values/ek_value.h"

#include <cstdint>

template <class T, class C, int Whole>
class EkValueNumber : public EkValue {
 public:
  using Stored = T;
  using Computed = C;
  static constexpr bool kWhole = Whole != 0;

  // Binds the data, clamps it into minimum..maximum and takes the default from
  // the argument's own variable (the clamped external one, or the unclamped
  // value the reference holds). Step = (maximum - minimum) * 0.001 by the
  // flag's rule, maximum increment 10 steps.
  EkValueNumber(const EkValueRef<T>& reference, T minimum, T maximum);
  // (0, 0, 100) for the whole-number kinds.
  EkValueNumber() requires(Whole != 0) : EkValueNumber(EkValueRef<T>(T(0)), T(0), T(100)) {}

  EkString ToText() const override;
  // Writes the variable directly: no clamp, `assigned` untouched.
  void FromText(const EkString& text) override;
  bool ResetToDefault() override;
  bool SaveXml(EkXmlItem& element) override;
  // Sets the variable to the attribute's number without a clamp; an unreadable
  // text changes nothing; a missing attribute resets.
  void LoadXml(EkXmlItem& element) override;
  // "id", "min", "max", "default", "value", "inc", "maxinc", "format"; nothing is clamped.
  void LoadDefinitionXml(EkXmlItem& element) override;
  EkString ToDisplayText() const override;
  EkValueContent GetContentForNormalized(double x) const override;
  bool ParseText(const EkString& text) override;
  void Clamp() override;
  bool Increment(int32_t steps, int32_t magnitude) override;
  bool Step(int32_t count) override;
  double GetNormalized() const override;
  bool SetNormalized(double x) override;
  // Whole numbers: maximum - minimum + 1; floating-point kinds are continuous
  // and answer 0.
  int32_t GetStepCount() const override;
  // Both map indexes over the whole numbers of the range (IndexCount), also
  // for the floating-point kinds.
  EkValueContent GetContentForIndex(int32_t index) const override;
  bool SetIndex(int32_t index) override;
  // The whole numbers in the range: maximum - minimum + 1, or floor(maximum)
  // - ceil(minimum) + 1 for the floating-point kinds.
  int32_t IndexCount() const;

  T Get() const { return data_.Get(); }
  // Assigns through the reference (marks it assigned; writes only a different number).
  void Set(T value) { data_ = value; }
  const EkValueRef<T>& Data() const { return data_; }
  T GetMinimum() const { return minimum_; }
  T GetMaximum() const { return maximum_; }
  T GetStep() const { return step_; }
  T GetMaxIncrement() const { return maxIncrement_; }
  T GetDefault() const { return defaultValue_; }
  EkString GetFormat() const { return format_; }
  void SetStep(T step) { step_ = step; }
  void SetMaxIncrement(T maxIncrement) { maxIncrement_ = maxIncrement; }
  void SetFormat(const EkString& format) { format_ = format; }
  // What a reset returns to.
  void SetDefault(T value) { defaultValue_ = value; }

 protected:
  // The number that position x stands for.
  T ValueAt(double x) const;
  // The number with the value's format.
  EkString FormatNumber(T number) const;
  // A definition attribute's number (integer reader in radix 10 or double reader).
  static T ReadNumber(const EkString& text);
  // Assigns, clamps and tells whether the number changed.
  bool AssignAndClamp(T value) {
    T before = data_.Get();
    data_ = value;
    Clamp();
    return !(data_.Get() == before);
  }

  EkValueRef<T> data_;
  T minimum_;
  T maximum_;
  T step_;
  T maxIncrement_;
  T defaultValue_;
  EkString format_;
};

extern template class EkValueNumber<double, double, 0>;
extern template class EkValueNumber<float, double, 0>;
extern template class EkValueNumber<int, int, 1>;
extern template class EkValueNumber<short, int, 1>;
extern template class EkValueNumber<long long, long long, 1>;

using EkValueDouble = EkValueNumber<double, double, 0>;
using EkValueFloat = EkValueNumber<float, double, 0>;
using EkValueInt = EkValueNumber<int, int, 1>;
using EkValueInt16 = EkValueNumber<short, int, 1>;
using EkValueInt64 = EkValueNumber<long long, long long, 1>;
