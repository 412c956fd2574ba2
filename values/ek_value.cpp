/*
 * Supplies the default behaviour that concrete values inherit: storage in one XML attribute, and
 * display text, content and index access. These defaults rest on virtual methods such as ToText,
 * ParseText and SetNormalized. GetCachedAttribute takes no name, so it must directly follow the
 * HasAttribute call that found the attribute.
 */
#include "values/ek_value.h"

#include "core/ek_enum_tables.h"
#include "streams/ek_xml_item.h"

EkStorable::EkStorable() : name_("value") {}

EkStorable::~EkStorable() { attached.Reset(); }

EkString EkStorable::ToText() const { return EkString(); }

void EkStorable::FromText(const EkString&) {}

bool EkStorable::ResetToDefault() { return false; }

bool EkStorable::SaveXml(EkXmlItem& element) {
  element.SetAttribute(name_, ToText());
  return true;
}

void EkStorable::LoadXml(EkXmlItem& element) {
  if (element.HasAttribute(name_))
    FromText(element.GetCachedAttribute());
  else
    ResetToDefault();
}

EkString EkValue::GetDisplayText() const {
  // Empty text asks the handler for the display text; SetFromDisplayText passes the typed text to
  // the same handler.
  if (displayHandler_ != nullptr) return displayHandler_(const_cast<EkValue*>(this), EkString());
  return ToDisplayText();
}

EkValueContent EkValue::MakeContent(const EkString& text) {
  EkValueContent content;
  content.text = text;
  content.alignment = EkAlignment::CenterBottom;
  return content;
}

EkValueContent EkValue::GetDisplayContent() const { return MakeContent(GetDisplayText()); }

bool EkValue::SetFromDisplayText(const EkString& text) {
  if (displayHandler_ != nullptr) {
    displayHandler_(this, text);
    Clamp();
    // Reports true even if the handler left the value as it was.
    return true;
  }
  bool changed = ParseText(text);
  Clamp();
  return changed;
}

// With five steps, index 2 gives 2 / 4 = 0.5. The test avoids dividing by zero for a single step.
double EkValue::IndexToPosition(int32_t index, int32_t n) {
  if (n > 1) return static_cast<double>(index) / static_cast<double>(n - 1);
  return 0.0;
}

EkValueContent EkValue::GetContentForIndex(int32_t index) const {
  return GetContentForNormalized(IndexToPosition(index));
}

int32_t EkValue::GetMenuColumnCount() const { return 0; }

bool EkValue::SetIndex(int32_t index) { return SetNormalized(IndexToPosition(index)); }

void EkValue::LoadId(EkXmlItem& element) {
  if (element.HasAttribute("id")) name_ = element.GetCachedAttribute();
}
