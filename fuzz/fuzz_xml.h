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

// Reads the bytes as an XML file plain, then zlib-packed, and calls
// use(tree, packed, parsed) for each reading the reader did not refuse with an
// EkException; parsed is false when the plain reading found no mark-up.
template <class Use>
void ForEachReading(const uint8_t* data, size_t size, Use&& use) {
  EkMemoryStream input;
  input.Write(data, static_cast<int32_t>(size));
  for (bool packed : {false, true}) {
    input.Seek(0, EkSeekBegin);
    EkXmlItem tree;
    bool parsed = true;
    try {
      if (packed)
        tree.LoadZLib(input);
      else
        parsed = tree.Parse(input);
    } catch (const EkException&) {
      continue;
    }
    use(tree, packed, parsed);
  }
}

}  // namespace ekfuzz
