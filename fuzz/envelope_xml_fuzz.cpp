// Any bytes as an envelope element: parsed as XML, read into an envelope with
// the ranges 0..1 and -1..1 and into a list of 32 floats. A refused element
// must end in an EkException that leaves the envelope as it was. After a
// successful read the envelope is written and its points read back as they
// stand (without the normalising pass, which may still move points that lie
// on one x): they must match to the written precision, and writing them again
// must reproduce that text from the second write on (the first write rounds
// to 12 decimals, so a value such as 4e-13 becomes "0.000000000000" there and
// no attribute after it).
// The curve is then built and rendered over the range and a margin, as floats
// and doubles, and looked up forwards and backwards: every value finite.
// Dictionary: xml
// Links: ek_editors
#include "core/ek_exception.h"
#include "editors/ek_envelope.h"
#include "editors/ek_envelope_computer.h"
#include "fuzz/fuzz_xml.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string Written(EkEnvelope& envelope) {
  EkXmlItem item;
  item.SetName("Envelope");
  EkXmlSerializer save{true, &item};
  envelope.Serialize(save);
  return EkTest::XmlText(item);
}

// The points of a written envelope, read without normalising.
void ReadPoints(const std::string& text, EkList<EkEnvelopePoint, 2>& points) {
  EkXmlItem item;
  ekfuzz::ParseXml(text.data(), text.size(), item);
  EkXmlSerializer load{false, &item};
  load.SerializePoints(points, "Point", true);
}

std::string WrittenPoints(EkList<EkEnvelopePoint, 2>& points) {
  EkXmlItem item;
  item.SetName("Envelope");
  EkXmlSerializer save{true, &item};
  save.SerializePoints(points, "Point", true);
  return EkTest::XmlText(item);
}

bool Near(double a, double b) { return std::fabs(a - b) <= 1e-12 * (1 + std::fabs(a)); }

EkEnvelope MakeEnvelope() {
  EkEnvelope envelope;
  envelope.MinY = -1;
  envelope.AddEndPoints(0.25, -0.5);
  return envelope;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  EkXmlItem item;
  if (!ekfuzz::ParseXml(data, size, item)) return 0;

  float values[32];
  for (float& v : values) v = 2.0f;
  try {
    EkXmlSerializer load{false, &item};
    load.SerializeFloats32(values, "Item", 0);
  } catch (const EkException&) {
    for (float v : values)
      if (v != 2.0f) std::abort();  // a refused list changes nothing
  }

  EkEnvelope envelope = MakeEnvelope();
  try {
    EkXmlSerializer load{false, &item};
    envelope.Serialize(load);
  } catch (const EkException&) {
    if (envelope.Points.Count() != 2 || envelope.Points[1]->y != -0.5) std::abort();
    return 0;
  }
  for (const EkEnvelopePoint* p : envelope.Points)
    if (!(p->x >= 0 && p->x <= 1 && p->y >= -1 && p->y <= 1)) std::abort();

  std::string first = Written(envelope);
  EkList<EkEnvelopePoint, 2> points;
  ReadPoints(first, points);
  if (points.Count() != envelope.Points.Count()) std::abort();
  for (int32_t i = 0; i < points.Count(); ++i) {
    const EkEnvelopePoint& a = *envelope.Points[i];
    const EkEnvelopePoint& b = *points[i];
    if (!Near(a.x, b.x) || !Near(a.y, b.y) || !Near(a.c, b.c) || !Near(a.cx, b.cx) || !Near(a.SmoothX1, b.SmoothX1) ||
        !Near(a.SmoothX2, b.SmoothX2) || a.Flags != b.Flags || a.Type != b.Type || a.SmoothingType != b.SmoothingType)
      std::abort();
  }
  std::string second = WrittenPoints(points);
  EkList<EkEnvelopePoint, 2> again;
  ReadPoints(second, again);
  if (WrittenPoints(again) != second) std::abort();

  // The curve: every rendered and looked-up value is finite.
  EkEnvelopeComputer computer(envelope);
  float floats[257];
  double doubles[257];
  double x0 = envelope.MinX - 0.1;
  double dx = (envelope.MaxX - envelope.MinX + 0.2) / 256;
  computer.RenderFloat(floats, x0, dx, 257);
  computer.RenderDouble(doubles, x0, dx, 257);
  for (int i = 0; i < 257; ++i)
    if (!std::isfinite(floats[i]) || !std::isfinite(doubles[i])) std::abort();
  for (int i = 0; i <= 64; ++i)
    if (!std::isfinite(computer.GetValue(x0 + i * dx * 4))) std::abort();
  for (int i = 64; i >= 0; --i) {
    double v = computer.GetValue(x0 + i * dx * 4);
    if (!std::isfinite(v) || v != computer.GetValue(x0 + i * dx * 4)) std::abort();
  }
  return 0;
}
