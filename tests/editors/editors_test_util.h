// Helpers of the editor tests: XML elements from text and as compact text,
// envelopes from rows of points.
#pragma once

#include "core/ek_string.h"
#include "editors/ek_envelope.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_stream.h"
#include "streams/ek_xml_item.h"

#include "core/ek_exception.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

namespace editors_test {

inline std::unique_ptr<EkXmlItem> ParseXml(const std::string& xml) {
  EkMemoryStream stream;
  stream.Write(xml.data(), static_cast<int32_t>(xml.size()));
  stream.Seek(0, EkSeekBegin);
  auto item = std::make_unique<EkXmlItem>();
  item->Parse(stream);
  return item;
}

// The element as compact XML text, without the declaration line.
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

inline std::string Attribute(const EkXmlItem& item, const char* name) {
  return item.GetAttribute(name, "<none>").Utf8();
}

// The message of the EkException body throws, or "<no exception>".
inline std::string ExceptionMessage(const std::function<void()>& body) {
  try {
    body();
  } catch (const EkException& e) {
    return e.Message().Utf8();
  }
  return "<no exception>";
}

struct PointRow {
  double x, y;
  int32_t type = EkEnvelopePointType::Mode1;
  double c = 0.0;
  int32_t flags = EkEnvelopePoint::LockSides | EkEnvelopePoint::Proportional;
};

inline void AddPoints(EkEnvelope& envelope, std::initializer_list<PointRow> rows) {
  for (const PointRow& row : rows) {
    EkEnvelopePoint* p = new EkEnvelopePoint;
    p->x = row.x;
    p->y = row.y;
    p->Type = row.type;
    p->c = row.c;
    p->Flags = row.flags;
    envelope.Points.Add(p);
  }
}

}  // namespace editors_test
