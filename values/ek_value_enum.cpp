/*
 * Holds an enumeration value as a plain member number and converts it to and from names,
 * normalized positions and indexes. The number lives in data_, and defaultValue_ keeps what a
 * reset returns to. Resets, moves, positions and both XML loaders finish with Clamp, while
 * ParseText and SetIndex store what they are given. The template bodies are compiled here, for the
 * enumerations listed at the end.
 */
#include "values/ek_value_enum.h"

#include "core/ek_enum.h"
#include "streams/ek_xml_item.h"
#include "values/ek_value_math.h"

template <class E>
EkValueEnum<E>::EkValueEnum(const EkValueRef<int32_t>& reference) : data_(reference) {
  int32_t v = data_.Get();
  if (v > kCount - 1) v = kCount - 1;
  if (v < 0) v = 0;
  data_ = v;
  defaultValue_ = v;
}

template <class E>
EkString EkValueEnum<E>::ToText() const {
  return GetDisplayText();
}

template <class E>
void EkValueEnum<E>::FromText(const EkString& text) {
  SetFromDisplayText(text);
}

template <class E>
bool EkValueEnum<E>::ResetToDefault() {
  int32_t before = data_.Get();
  data_ = defaultValue_;
  Clamp();
  return defaultValue_ != before;
}

template <class E>
void EkValueEnum<E>::LoadXml(EkXmlItem& element) {
  EkStorable::LoadXml(element);
  Clamp();
}

template <class E>
void EkValueEnum<E>::LoadDefinitionXml(EkXmlItem& element) {
  LoadId(element);
  // GetCachedAttribute takes no name and relies on the HasAttribute just before it, so each pair
  // must stay together.
  bool hasDefault = element.HasAttribute("default");
  if (hasDefault) {
    defaultValue_ = E::Parse(element.GetCachedAttribute());
    data_.Variable() = defaultValue_;
    data_.SetAssigned();
  }
  // Read after "default" so that it wins as the current number; without a default it also becomes
  // the number a reset returns to.
  if (element.HasAttribute("value")) {
    int32_t v = E::Parse(element.GetCachedAttribute());
    data_ = v;
    if (!hasDefault) defaultValue_ = v;
  }
  Clamp();
}

template <class E>
EkString EkValueEnum<E>::ToDisplayText() const {
  return EkEnumNameOf<E>(data_.Get());
}

// Adding 0.5 before the truncation picks the nearest member: with 5 members, x = 0.65 gives 0.65 *
// 4 + 0.5 = 3.1, so member 3. A position well above 1 gives a number past the last member, which
// SetNormalized clamps.
template <class E>
int32_t EkValueEnum<E>::MemberAt(double x) const {
  return EkValueMath::Saturate<int32_t>(x * (kCount - 1) + 0.5);
}

template <class E>
EkValueContent EkValueEnum<E>::GetContentForNormalized(double x) const {
  return MakeContent(EkEnumNameOf<E>(MemberAt(x)));
}

template <class E>
bool EkValueEnum<E>::ParseText(const EkString& text) {
  int32_t before = data_.Get();
  data_ = E::Parse(text);
  return data_.Get() != before;
}

template <class E>
void EkValueEnum<E>::Clamp() {
  if (data_.Get() < 0) data_ = 0;
  if (data_.Get() > kCount - 1) data_ = kCount - 1;
}

// With 5 members, moving 3 by 4 gives 7, clamped to 4, and answers true; the same move again
// answers false.
template <class E>
bool EkValueEnum<E>::MoveBy(int32_t delta) {
  int32_t before = data_.Get();
  data_ = EkValueMath::Add(before, delta);
  Clamp();
  return data_.Get() != before;
}

template <class E>
bool EkValueEnum<E>::Increment(int32_t steps, int32_t) {
  return MoveBy(steps);
}

template <class E>
bool EkValueEnum<E>::Step(int32_t count) {
  return MoveBy(count);
}

template <class E>
double EkValueEnum<E>::GetNormalized() const {
  return static_cast<double>(data_.Get()) / static_cast<double>(kCount - 1);
}

template <class E>
bool EkValueEnum<E>::SetNormalized(double x) {
  int32_t v = MemberAt(x);
  int32_t before = data_.Get();
  data_ = v;
  Clamp();
  return v != before;
}

template <class E>
int32_t EkValueEnum<E>::GetStepCount() const {
  return kCount;
}

template <class E>
EkValueContent EkValueEnum<E>::GetContentForIndex(int32_t index) const {
  return MakeContent(EkEnumNameOf<E>(index));
}

template <class E>
bool EkValueEnum<E>::SetIndex(int32_t index) {
  int32_t before = data_.Get();
  data_ = index;
  return data_.Get() != before;
}

// The header declares these instances extern, so an enumeration added there needs its line here
// too, or linking fails.
template class EkValueEnum<EkStdIcon>;
template class EkValueEnum<EkStdBitmap>;
template class EkValueEnum<EkStdCursor>;
template class EkValueEnum<EkStdFont>;
template class EkValueEnum<EkStdColor>;
template class EkValueEnum<EkHorizontalObjectLayout>;
template class EkValueEnum<EkVerticalObjectLayout>;
template class EkValueEnum<EkLocale::Language>;
template class EkValueEnum<EkLocale::Country>;
template class EkValueEnum<EkThread::Priority>;
template class EkValueEnum<EkControlType>;
template class EkValueEnum<EkCaptionType>;
template class EkValueEnum<EkModalValue>;
template class EkValueEnum<EkCheckBoxState>;
