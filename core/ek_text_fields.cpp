/*
 * Splits a text into at most 32 fields, joining any surplus back into the last one.
 */
#include "core/ek_text_fields.h"

#include "core/ek_list.h"

EkTextFields::EkTextFields(const EkString& text, char16_t separator) : source(text) {
  EkList<EkString> parts;
  text.Split(separator, parts);
  count = parts.Count() < kMaxFields ? parts.Count() : kMaxFields;
  for (int32_t i = 0; i < count; ++i) fields[i] = parts[i];
  if (parts.Count() <= kMaxFields) return;
  // With 34 parts, fields[31] becomes parts 31, 32 and 33 with separators between them.
  EkString& rest = fields[kMaxFields - 1];
  for (int32_t i = kMaxFields; i < parts.Count(); ++i) {
    rest += separator;
    rest += parts[i];
  }
}
