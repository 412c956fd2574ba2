// Helpers of the editor tests: attributes as text, exception messages,
// envelopes from rows of points.
#pragma once

#include "core/ek_exception.h"
#include "core/ek_string.h"
#include "editors/ek_envelope.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_test_xml.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

namespace editors_test {

using EkTest::ParseXml;
using EkTest::XmlText;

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
