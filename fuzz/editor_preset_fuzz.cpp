// Any bytes as an editor preset: parsed as XML and read as a step-sequence
// preset, the reading the step-sequencer window applies, and as an envelope
// preset, as the envelope editors load and preview it. A refused preset must
// end in an EkException that leaves what it was read into as it was; an
// accepted one leaves the count in 2..32 and every step finite, or every
// envelope point finite, inside the ranges and in x order.
// Dictionary: xml
// Links: ek_editors
#include "controls/ek_content.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "editors/ek_envelope_graph.h"
#include "editors/ek_step_sequencer.h"
#include "fuzz/fuzz_xml.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer_bitmap.h"
#include "streams/ek_xml_item.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void CheckSteps(EkXmlItem& item) {
  int32_t count = 7;
  float values[32];
  for (float& v : values) v = 0.5f;
  try {
    EkReadStepSequencePreset(item, count, values);
  } catch (const EkException&) {
    if (count != 7) std::abort();
    for (float v : values)
      if (v != 0.5f) std::abort();
    return;
  }
  if (count < 2 || count > 32) std::abort();
  for (float v : values)
    if (!std::isfinite(v)) std::abort();
}

// A bitmap drawer that answers the palette questions itself.
struct IconDrawer : EkDrawerToEkBitmap {
  EkColor GetColor(int32_t) override { return EkColor{200, 100, 50, 255}; }
};

struct Target : EkEnvelopePresetBase {
  EkEnvelope* GetEnvelope() override { return &envelope; }
  EkEnvelope envelope;
};

void CheckEnvelope(EkXmlItem& item, double minY) {
  Target target;
  target.envelope.MinY = minY;
  EkEnvelopePoint* first = new EkEnvelopePoint;
  first->x = 0.25;
  first->y = 0.5;
  target.envelope.Points.Add(first);
  EkContentHandle content = EkContentHandle::Create();
  // Without a control host there is no style: the icon stops before drawing,
  // after the range checks and the reading it must survive.
  bool icon = target.MakePresetIcon(item, content, nullptr);
  if (icon || content->image != nullptr) std::abort();
  try {
    target.LoadPreset(item);
  } catch (const EkException&) {
    const EkEnvelope& e = target.envelope;
    if (e.Points.Count() != 1 || e.Points[0]->x != 0.25 || e.Points[0]->y != 0.5) std::abort();
    return;
  }
  const EkEnvelope& e = target.envelope;
  double last = e.MinX;
  for (const EkEnvelopePoint* p : e.Points) {
    if (!std::isfinite(p->x) || !std::isfinite(p->y) || p->x < last || p->x > e.MaxX || p->y < e.MinY || p->y > e.MaxY)
      std::abort();
    last = p->x;
  }
  // The preview's drawing of what was read.
  EkBitmap bitmap(48, 48, false);
  IconDrawer drawer;
  drawer.bitmap = &bitmap;
  EkEnvelopeGraph::Draw(e, &drawer, EkColorOp::Overlay);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  EkXmlItem item;
  if (!ekfuzz::ParseXml(data, size, item)) return 0;
  CheckSteps(item);
  CheckEnvelope(item, 0.0);
  CheckEnvelope(item, -1.0);
  return 0;
}
