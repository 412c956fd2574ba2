// XML elements from fuzz input and back to text, for the harnesses that read
// editor values.
#pragma once

#include "core/ek_exception.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ekfuzz {

// Parses bytes into item; false when they hold no mark-up or the parser refused them.
inline bool ParseXml(const void* data, size_t size, EkXmlItem& item) {
  EkMemoryStream input;
  input.Write(data, static_cast<int32_t>(size));
  input.Seek(0, EkSeekBegin);
  try {
    return item.Parse(input);
  } catch (const EkException&) {
    return false;
  }
}

// The element as compact XML text.
inline std::string XmlText(const EkXmlItem& item) {
  EkMemoryStream out;
  item.Write(out, true, "utf-8");
  std::string text(static_cast<size_t>(out.GetSize()), '\0');
  out.Seek(0, EkSeekBegin);
  out.Read(text.data(), static_cast<int32_t>(text.size()));
  return text;
}

}  // namespace ekfuzz
