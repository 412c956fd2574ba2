// Any bytes as an envelope element: parsed as XML, read into an envelope with
// the ranges 0..1 and -1..1 and into a list of 32 floats. A refused element
// must end in an EkException that leaves the envelope as it was. After a
// successful read the envelope is written, read back and written again: from
// the second write on the text must not change (the first one rounds to 12
// decimals, which may bring two points closer than the reader keeps apart).
// Links: ek_editors
#include "core/ek_exception.h"
#include "editors/ek_envelope.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string Written(EkEnvelope& envelope) {
  EkXmlItem item;
  item.SetName("Envelope");
  EkXmlSerializer save{true, &item};
  envelope.Serialize(save);
  EkMemoryStream out;
  item.Write(out, true, "utf-8");
  std::string text(static_cast<size_t>(out.GetSize()), '\0');
  out.Seek(0, EkSeekBegin);
  out.Read(text.data(), static_cast<int32_t>(text.size()));
  return text;
}

void ReadBack(const std::string& text, EkEnvelope& envelope) {
  EkMemoryStream in;
  in.Write(text.data(), static_cast<int32_t>(text.size()));
  in.Seek(0, EkSeekBegin);
  EkXmlItem item;
  item.Parse(in);
  EkXmlSerializer load{false, &item};
  envelope.Serialize(load);
}

EkEnvelope MakeEnvelope() {
  EkEnvelope envelope;
  envelope.MinY = -1;
  envelope.AddEndPoints(0.25, -0.5);
  return envelope;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  EkMemoryStream input;
  input.Write(data, static_cast<int32_t>(size));
  input.Seek(0, EkSeekBegin);
  EkXmlItem item;
  try {
    if (!item.Parse(input)) return 0;
  } catch (const EkException&) {
    return 0;
  }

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
  EkEnvelope second = MakeEnvelope();
  ReadBack(first, second);
  std::string secondText = Written(second);
  EkEnvelope third = MakeEnvelope();
  ReadBack(secondText, third);
  if (Written(third) != secondText) std::abort();
  return 0;
}
