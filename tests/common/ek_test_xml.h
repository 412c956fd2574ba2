// XML elements from text and back to compact text, for tests and fuzz
// harnesses that read and write element values.
#pragma once

#include "streams/ek_memory_stream.h"
#include "streams/ek_stream.h"
#include "streams/ek_xml_item.h"

#include <cstdint>
#include <memory>
#include <string>

namespace EkTest {

// Parses the text into item (an EkException on a refused document).
inline bool ParseXmlInto(const std::string& xml, EkXmlItem& item) {
  EkMemoryStream stream;
  stream.Write(xml.data(), static_cast<int32_t>(xml.size()));
  stream.Seek(0, EkSeekBegin);
  return item.Parse(stream);
}

inline std::unique_ptr<EkXmlItem> ParseXml(const std::string& xml) {
  auto item = std::make_unique<EkXmlItem>();
  ParseXmlInto(xml, *item);
  return item;
}

// The element as compact XML, without the declaration line and the line breaks around it.
inline std::string XmlText(const EkXmlItem& item) {
  EkMemoryStream out;
  item.Write(out, true, "utf-8");
  std::string text(static_cast<size_t>(out.GetSize()), '\0');
  out.Seek(0, EkSeekBegin);
  out.Read(text.data(), static_cast<int32_t>(text.size()));
  size_t body = text.find("?>");
  if (body != std::string::npos) text = text.substr(body + 2);
  size_t first = text.find_first_not_of(" \r\n");
  size_t last = text.find_last_not_of(" \r\n");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace EkTest
