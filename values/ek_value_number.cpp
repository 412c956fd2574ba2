/*
 * Implements range-limited numbers for whole and floating-point types from one set of templates,
 * choosing the arithmetic at compile time. Calculations run in the wider type C or in double and
 * are narrowed to T only when stored. User-driven changes assign data_, call the virtual Clamp and
 * report whether the number changed; FromText and the XML loaders write the variable without
 * limiting it. Index access is translated to a normalized position first, so a derived class that
 * overrides the normalized methods changes the index methods as well.
 */
#include "values/ek_value_number.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "streams/ek_xml_item.h"
#include "values/ek_value_math.h"

#include <cmath>
#include <type_traits>

using EkValueMath::Add;
using EkValueMath::Mul;
using EkValueMath::Saturate;

template <class T, class C, int Whole>
EkValueNumber<T, C, Whole>::EkValueNumber(const EkValueRef<T>& reference, T minimum, T maximum)
    : data_(reference), minimum_(minimum), maximum_(maximum), format_("{0}") {
  // The limits are applied in place because a virtual call made during construction would not
  // reach a derived class's Clamp.
  if (maximum_ < data_.Get()) data_ = maximum_;
  if (minimum_ > data_.Get()) data_ = minimum_;
  defaultValue_ = reference.Get();
  C step;
  if constexpr (kWhole) {
    C range = EkValueMath::Sub(static_cast<C>(maximum_), static_cast<C>(minimum_));
    // A thousandth of the range, but at least 1 for whole numbers: 0..5000 gives step 5, while
    // 0..100 gives 0.1, cut to 0 and raised to 1.
    step = Saturate<C>(static_cast<double>(range) * 0.001);
    if (step < 1) step = 1;
  } else {
    step = (static_cast<C>(maximum_) - static_cast<C>(minimum_)) * 0.001;
    // Written as a negation so that an empty range, a reversed one and NaN all fall back to 1.
    if (!(step > 0)) step = 1;
  }
  step_ = static_cast<T>(step);
  maxIncrement_ = static_cast<T>(Mul(static_cast<C>(10), static_cast<C>(step_)));
}

template <class T, class C, int Whole>
T EkValueNumber<T, C, Whole>::ReadNumber(const EkString& text) {
  if constexpr (kWhole)
    return static_cast<T>(text.ToInteger(10));
  else
    return static_cast<T>(text.ToDouble());
}

namespace {

// Reads the first slot of text matched against format with the reader of the
// kind; false unless the scanner met exactly one placeholder and, for 32-bit
// and 16-bit numbers, the slot's text gave a number.
template <class T, bool Whole>
bool ScanNumber(const EkString& format, const EkString& text, T& out) {
  try {
    EkScanner scanner(format, text);
    if (scanner.Count() != 1) return false;
    if constexpr (!Whole) {
      double value = 0;
      scanner.Read(value);
      out = static_cast<T>(value);
    } else if constexpr (sizeof(T) >= 8) {
      int64_t value = 0;
      scanner.Read(value);
      out = static_cast<T>(value);
    } else {
      // The wide read gives the number in the placeholder's radix; a narrow
      // read of a second scan tells whether the slot held one at all.
      int64_t wide = 0;
      scanner.Read(wide);
      T expected = static_cast<T>(wide);
      // The probe starts at a number that differs from the expected one (5 ^ 1 is 4), so the two
      // can only agree if the second read really stored the number.
      T probe = static_cast<T>(expected ^ 1);
      EkScanner(format, text).Read(probe);
      if (probe != expected) return false;
      out = expected;
    }
    return true;
  } catch (const EkException&) {
    return false;  // a format that ends inside a placeholder matches nothing
  }
}

}  // namespace

template <class T, class C, int Whole>
EkString EkValueNumber<T, C, Whole>::ToText() const {
  if constexpr (kWhole)
    return EkString::FromInteger(static_cast<int64_t>(data_.Get()));
  else
    return EkString::FromDouble(static_cast<double>(data_.Get()), 6);
}

template <class T, class C, int Whole>
void EkValueNumber<T, C, Whole>::FromText(const EkString& text) {
  data_.Variable() = ReadNumber(text);
}

template <class T, class C, int Whole>
bool EkValueNumber<T, C, Whole>::ResetToDefault() {
  T before = data_.Get();
  data_ = defaultValue_;
  Clamp();
  return !(defaultValue_ == before);
}

template <class T, class C, int Whole>
bool EkValueNumber<T, C, Whole>::SaveXml(EkXmlItem& element) {
  T v = data_.Get();
  // The floating-point types must be tested before the size: a double is 8 bytes wide too and
  // would otherwise be cut to a 64-bit integer.
  if constexpr (std::is_same_v<T, double>)
    element.SetAttributeDouble(name_, v);
  else if constexpr (std::is_same_v<T, float>)
    element.SetAttributeFloat(name_, v);
  else if constexpr (sizeof(T) >= 8)
    element.SetAttributeInteger64(name_, static_cast<int64_t>(v));
  else
    element.SetAttributeInteger(name_, static_cast<int32_t>(v));
  return true;
}

template <class T, class C, int Whole>
void EkValueNumber<T, C, Whole>::LoadXml(EkXmlItem& element) {
  if (!element.HasAttribute(name_)) {
    ResetToDefault();
    return;
  }
  T v{};
  // Matches against the bare "{0}" and not format_, because SaveXml writes the plain number
  // without the display format's extra text.
  if (ScanNumber<T, kWhole>("{0}", element.GetCachedAttribute(), v)) {
    data_.Variable() = v;
    data_.SetAssigned();
  }
}

template <class T, class C, int Whole>
void EkValueNumber<T, C, Whole>::LoadDefinitionXml(EkXmlItem& element) {
  LoadId(element);
  // New limits do not recompute step_ or maxIncrement_; those keep the constructor's numbers
  // unless "inc" or "maxinc" replaces them.
  if (element.HasAttribute("min")) minimum_ = ReadNumber(element.GetCachedAttribute());
  if (element.HasAttribute("max")) maximum_ = ReadNumber(element.GetCachedAttribute());
  bool hasDefault = element.HasAttribute("default");
  if (hasDefault) {
    defaultValue_ = ReadNumber(element.GetCachedAttribute());
    data_.Variable() = defaultValue_;
    data_.SetAssigned();
  }
  if (element.HasAttribute("value")) {
    T v = ReadNumber(element.GetCachedAttribute());
    data_.Variable() = v;
    if (!hasDefault) defaultValue_ = v;
  }
  if (element.HasAttribute("inc")) step_ = ReadNumber(element.GetCachedAttribute());
  if (element.HasAttribute("maxinc"))
    maxIncrement_ = ReadNumber(element.GetCachedAttribute());
  else if (maxIncrement_ < step_)
    maxIncrement_ = step_;
  if (element.HasAttribute("format")) format_ = element.GetCachedAttribute();
}

template <class T, class C, int Whole>
EkString EkValueNumber<T, C, Whole>::FormatNumber(T number) const {
  try {
    EkFormatter formatter(format_);
    if constexpr (kWhole)
      formatter.ArgumentInt64(static_cast<int64_t>(number));
    else
      formatter.Argument(static_cast<double>(number));
    return formatter.Result();
  } catch (const EkException&) {
    // A broken format shows the plain number.
    if constexpr (kWhole)
      return EkString::FromInteger(static_cast<int64_t>(number));
    else
      return EkFormat("{0}", static_cast<double>(number));
  }
}

template <class T, class C, int Whole>
EkString EkValueNumber<T, C, Whole>::ToDisplayText() const {
  return FormatNumber(data_.Get());
}

template <class T, class C, int Whole>
T EkValueNumber<T, C, Whole>::ValueAt(double x) const {
  if constexpr (kWhole) {
    C range = EkValueMath::Sub(static_cast<C>(maximum_), static_cast<C>(minimum_));
    C offset = Saturate<C>(static_cast<double>(range) * x + 0.5);
    return static_cast<T>(Add(static_cast<C>(minimum_), offset));
  } else {
    C lo = static_cast<C>(minimum_);
    return static_cast<T>(lo + (static_cast<C>(maximum_) - lo) * x);
  }
}

template <class T, class C, int Whole>
EkValueContent EkValueNumber<T, C, Whole>::GetContentForNormalized(double x) const {
  return MakeContent(FormatNumber(ValueAt(x)));
}

// The text has to match the display format: with "{0} px", "12 px" gives 12. False means either no
// match or no change after clamping, so typing 150 into a 0..100 value that already holds 100
// answers false.
template <class T, class C, int Whole>
bool EkValueNumber<T, C, Whole>::ParseText(const EkString& text) {
  T v{};
  if (!ScanNumber<T, kWhole>(format_, text, v)) return false;
  T before = data_.Get();
  data_ = v;
  Clamp();
  return !(data_.Get() == before);
}

// The minimum is applied last, so it wins if the limits are reversed. A number inside the range is
// not assigned at all. Derived classes override this to add rules that the setters then pick up.
template <class T, class C, int Whole>
void EkValueNumber<T, C, Whole>::Clamp() {
  if (maximum_ < data_.Get()) data_ = maximum_;
  if (minimum_ > data_.Get()) data_ = minimum_;
}

// Each unit of magnitude doubles the step until maxIncrement_ caps it. With step 2 and maximum 20,
// magnitude 3 gives 16 and magnitude 4 gives 32, cut to 20; steps then multiplies the result.
// Whole numbers do not move at magnitude -1, as 0.5 is cut to 0, while floating-point kinds move
// by half a step.
template <class T, class C, int Whole>
bool EkValueNumber<T, C, Whole>::Increment(int32_t steps, int32_t magnitude) {
  C inc;
  if constexpr (kWhole) {
    // The scale is 2^magnitude cut to a whole number (0 below magnitude 0).
    double scale = std::trunc(std::ldexp(1.0, magnitude));
    double product = static_cast<double>(step_) * scale;
    // Compared as doubles before the conversion, so a huge magnitude ends at the maximum increment
    // instead of overflowing C.
    inc = product > static_cast<double>(maxIncrement_) ? static_cast<C>(maxIncrement_) : Saturate<C>(product);
  } else {
    inc = static_cast<C>(step_) * std::ldexp(1.0, magnitude);
    if (inc > static_cast<C>(maxIncrement_)) inc = static_cast<C>(maxIncrement_);
  }
  T before = data_.Get();
  data_ = static_cast<T>(Add(static_cast<C>(before), Mul(static_cast<C>(steps), inc)));
  Clamp();
  return !(data_.Get() == before);
}

// Whole numbers use only the sign of count, so a count of 3 with step 5 moves by 5; floating-point
// kinds multiply, so a count of 3 with step 0.5 moves by 1.5.
template <class T, class C, int Whole>
bool EkValueNumber<T, C, Whole>::Step(int32_t count) {
  C change;
  if constexpr (kWhole)
    change = Mul(static_cast<C>(count > 0 ? 1 : (count < 0 ? -1 : 0)), static_cast<C>(step_));
  else
    change = static_cast<C>(count) * static_cast<C>(step_);
  T before = data_.Get();
  data_ = static_cast<T>(Add(static_cast<C>(before), change));
  Clamp();
  return !(data_.Get() == before);
}

template <class T, class C, int Whole>
double EkValueNumber<T, C, Whole>::GetNormalized() const {
  // A single-number range has no length to divide by.
  if (minimum_ == maximum_) return 0.0;
  double lo = static_cast<double>(minimum_);
  double r = (static_cast<double>(data_.Get()) - lo) / (static_cast<double>(maximum_) - lo);
  // Needed because loading and FromText can leave the number outside the limits: 150 in 0..100
  // answers 1.
  if (r < 0) r = 0;
  if (r > 1) r = 1;
  return r;
}

template <class T, class C, int Whole>
bool EkValueNumber<T, C, Whole>::SetNormalized(double x) {
  T v = ValueAt(x);
  T before = data_.Get();
  data_ = v;
  Clamp();
  return !(v == before);
}

template <class T, class C, int Whole>
int32_t EkValueNumber<T, C, Whole>::GetStepCount() const {
  return kWhole ? IndexCount() : 0;
}

template <class T, class C, int Whole>
EkValueContent EkValueNumber<T, C, Whole>::GetContentForIndex(int32_t index) const {
  return GetContentForNormalized(IndexToPosition(index, IndexCount()));
}

template <class T, class C, int Whole>
bool EkValueNumber<T, C, Whole>::SetIndex(int32_t index) {
  return SetNormalized(IndexToPosition(index, IndexCount()));
}

template <class T, class C, int Whole>
int32_t EkValueNumber<T, C, Whole>::IndexCount() const {
  if constexpr (kWhole) {
    // Added up in double, since the count of a full 32-bit range does not fit an int32_t and has
    // to saturate.
    return Saturate<int32_t>(static_cast<double>(maximum_) - static_cast<double>(minimum_) + 1.0);
  } else {
    // Only whole numbers inside the limits count: 0.5..3.7 holds 1, 2 and 3, so 3 - 1 + 1 = 3, and
    // 0.2..0.8 gives 0 - 1 + 1 = 0. The 64-bit variables keep the difference from overflowing.
    int64_t hi = Saturate<int32_t>(std::floor(static_cast<double>(maximum_)));
    int64_t lo = Saturate<int32_t>(std::ceil(static_cast<double>(minimum_)));
    return Saturate<int32_t>(static_cast<double>(hi - lo + 1));
  }
}

template class EkValueNumber<double, double, 0>;
template class EkValueNumber<float, double, 0>;
template class EkValueNumber<int, int, 1>;
template class EkValueNumber<short, int, 1>;
template class EkValueNumber<long long, long long, 1>;
