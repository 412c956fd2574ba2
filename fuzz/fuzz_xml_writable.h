// Whether an element tree can be written and read back as it is. Not so when
// it holds control characters (a zero ends a line, the others read as white
// space, so a second reading joins them differently), names with units that
// do not survive UTF-8 (from bytes that are no UTF-8; such a name may be
// written empty), or a repeated attribute name (the parser puts it before the
// earlier one, so a second reading swaps them).
#pragma once

#include "streams/ek_xml_item.h"

namespace ekfuzz {

inline bool PlainText(const EkString& text) {
  for (int32_t i = 0; i < text.Length(); ++i)
    if (text[i] < 32) return false;
  return EkString::FromUtf8(text.Utf8()) == text;
}

inline bool Writable(EkXmlItem& root) {
  EkXmlTreeIterator walk;
  walk.Begin(&root);
  for (EkXmlItem* item = &root; item != nullptr; item = walk.Next()) {
    if (!PlainText(item->Name()) || !PlainText(item->Text())) return false;
    const auto& attributes = item->Attributes();
    for (int32_t i = 0; i < attributes.Count(); ++i) {
      const EkAttribute& a = *attributes[i];
      if (a.name.IsEmpty() || !PlainText(a.name) || !PlainText(a.value)) return false;
      if (i > 0 && a.name.CompareNoCase(attributes[i - 1]->name) == 0) return false;
    }
  }
  return true;
}

}  // namespace ekfuzz
