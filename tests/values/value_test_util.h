// Helpers of the value tests: XML elements from text and back through real
// documents, and readable texts.
#pragma once

#include "core/ek_string.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_stream.h"
#include "streams/ek_xml_item.h"

#include <memory>
#include <string>

namespace values_test {

inline std::string U8(const EkString& s) { return s.Utf8(); }

inline std::unique_ptr<EkXmlItem> ParseXml(const std::string& xml) {
  EkMemoryStream stream;
  stream.Write(xml.data(), static_cast<int32_t>(xml.size()));
  stream.Seek(0, EkSeekBegin);
  auto item = std::make_unique<EkXmlItem>();
  item->Parse(stream);
  return item;
}

// Writes the element as a document and parses it back.
inline std::unique_ptr<EkXmlItem> ThroughDocument(const EkXmlItem& item) {
  EkMemoryStream out;
  item.Write(out, true, "utf-8");
  out.Seek(0, EkSeekBegin);
  auto back = std::make_unique<EkXmlItem>();
  back->Parse(out);
  return back;
}

}  // namespace values_test
