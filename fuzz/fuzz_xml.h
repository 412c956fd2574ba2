// XML elements from fuzz input, for the harnesses that read editor values
// (back to text with EkTest::XmlText).
#pragma once

#include "core/ek_exception.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_test_xml.h"

#include <cstddef>
#include <cstdint>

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

}  // namespace ekfuzz
