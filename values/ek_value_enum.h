// EkValueEnum<E>: a value holding one member of the enumeration class E as its
// number 0 .. E::Count - 1, shown by its name from E's names table and taken
// back by E's (lenient) parse.
//
// Instances and their control-tree type names: EkStdIcon "stdicon", EkStdBitmap
// "stdbitmap", EkStdCursor "stdcursor", EkStdFont "stdfont", EkStdColor
// "stdcolor", EkHorizontalObjectLayout "horizontalobjectlayout",
// EkVerticalObjectLayout "verticalobjectlayout", EkLocale::Language "language",
// EkLocale::Country "country", EkThread::Priority "threadpriority",
// EkControlType "controltype", EkCaptionType "captiontype", EkModalValue
// "modalvalue", EkCheckBoxState "checkboxstate".
#pragma once

#include "core/ek_enum_tables.h"
#include "core/ek_thread.h"
#include "values/ek_value.h"

#include <cstdint>

template <class E>
class EkValueEnum : public EkValue {
 public:
  static constexpr int32_t kCount = E::Count;

  // Binds the data, clamps it into the members and takes the clamped number as default.
  explicit EkValueEnum(const EkValueRef<int32_t>& reference = EkValueRef<int32_t>(0));

  // The display text: the handler's, else the member's name.
  EkString ToText() const override;
  // SetFromDisplayText: parse, then clamp.
  void FromText(const EkString& text) override;
  bool ResetToDefault() override;
  // The storable form, then Clamp.
  void LoadXml(EkXmlItem& element) override;
  // "id", "default", "value"; then Clamp (the default itself is kept as read).
  void LoadDefinitionXml(EkXmlItem& element) override;
  EkString ToDisplayText() const override;
  // The member at trunc(x * (N - 1) + 0.5).
  EkValueContent GetContentForNormalized(double x) const override;
  // E's parse (a text naming no member gives 0); no clamp here.
  bool ParseText(const EkString& text) override;
  void Clamp() override;
  // Moves by whole members; the magnitude is ignored.
  bool Increment(int32_t steps, int32_t magnitude) override;
  bool Step(int32_t count) override;
  double GetNormalized() const override;
  bool SetNormalized(double x) override;
  int32_t GetStepCount() const override;
  EkValueContent GetContentForIndex(int32_t index) const override;
  // Assigns the index as it is (no clamp).
  bool SetIndex(int32_t index) override;

  int32_t Get() const { return data_.Get(); }
  void Set(int32_t value) { data_ = value; }
  int32_t GetDefault() const { return defaultValue_; }
  const EkValueRef<int32_t>& Data() const { return data_; }

 private:
  bool MoveBy(int32_t delta);
  int32_t MemberAt(double x) const;

  EkValueRef<int32_t> data_;
  int32_t defaultValue_;
};

extern template class EkValueEnum<EkStdIcon>;
extern template class EkValueEnum<EkStdBitmap>;
extern template class EkValueEnum<EkStdCursor>;
extern template class EkValueEnum<EkStdFont>;
extern template class EkValueEnum<EkStdColor>;
extern template class EkValueEnum<EkHorizontalObjectLayout>;
extern template class EkValueEnum<EkVerticalObjectLayout>;
extern template class EkValueEnum<EkLocale::Language>;
extern template class EkValueEnum<EkLocale::Country>;
extern template class EkValueEnum<EkThread::Priority>;
extern template class EkValueEnum<EkControlType>;
extern template class EkValueEnum<EkCaptionType>;
extern template class EkValueEnum<EkModalValue>;
extern template class EkValueEnum<EkCheckBoxState>;
