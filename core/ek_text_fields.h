// A text split into fields: the source text and at most 32 field strings.
#pragma once

#include "core/ek_object.h"
#include "core/ek_string.h"

#include <cstdint>

class EkTextFields : public EkObject {
 public:
  static constexpr int32_t kMaxFields = 32;

  EkTextFields() = default;
  // The fields of text as EkString::Split gives them; when there are more than
  // 32, the last one holds the rest of the text, so nothing is lost.
  EkTextFields(const EkString& text, char16_t separator);
  EkTextFields(const EkTextFields&) = delete;
  EkTextFields& operator=(const EkTextFields&) = delete;

  EkString source;
  EkString fields[kMaxFields];
  int32_t count = 0;
};
