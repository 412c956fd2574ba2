// The envelope's side of the preset manager: payload, reading, the preview
// icon and the small drawing it shows.
#include "controls/ek_content.h"
#include "controls/ek_control_host.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "editors/ek_editor_input.h"
#include "editors/ek_envelope_graph.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer.h"
#include "raster/ek_drawer_bitmap.h"
#include "raster/ek_drawer_style.h"
#include "raster/ek_style.h"
#include "streams/ek_xml_item.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr const char* kRangeNames[4] = {"minx", "maxx", "miny", "maxy"};

// Entry i stands for the same field as kRangeNames[i], so both lists must keep one order. The
// pointer reaches into e itself and serves reading and writing alike; i must be 0 to 3.
double* Ranges(EkEnvelope& e, int32_t i) {
  double* fields[4] = {&e.MinX, &e.MaxX, &e.MinY, &e.MaxY};
  return fields[i];
}

}  // namespace

// Writes the four range bounds beside the serialized envelope under one lock, so both describe the
// same state. MakePresetIcon later compares these attributes with the envelope being edited.
bool EkEnvelopePresetBase::SavePreset(EkXmlItem& preset, int32_t, EkControl*, bool) {
  EkSynchronizerLocker locker(GetLock());
  EkEnvelope& e = *GetEnvelope();
  for (int32_t i = 0; i < 4; ++i) preset.SetAttributeDouble(kRangeNames[i], *Ranges(e, i));
  EkXmlSerializer serializer{true, &preset};
  e.Serialize(serializer);
  return true;
}

bool EkEnvelopePresetBase::LoadPreset(EkXmlItem& preset) {
  {
    EkSynchronizerLocker locker(GetLock());
    EkXmlSerializer serializer{false, &preset};
    GetEnvelope()->Serialize(serializer);
  }
  // The inner scope has already released the lock taken here when the change is announced.
  NotifyChanged();
  return true;
}

bool EkEnvelopePresetBase::MakePresetIcon(EkXmlItem& preset, EkContentHandle& content, EkControl* control) {
  EkEnvelope shown;
  {
    EkSynchronizerLocker locker(GetLock());
    EkEnvelope& e = *GetEnvelope();
    for (int32_t i = 0; i < 4; ++i) {
      const double edited = *Ranges(e, i);
      double saved;
      try {
        saved = EkReadFiniteNumber(preset.GetAttribute(kRangeNames[i], EkFormat("{0.6}", edited)), kRangeNames[i]);
      } catch (const EkException&) {
        return false;
      }
      // The negated test also refuses NaN. The tolerance is far below the spacing of doubles near
      // ordinary bounds, so 1 and 1.000001 differ and the preset gets no icon.
      if (!(std::fabs(saved - edited) < 1e-50)) return false;
    }
    // The loop above found these bounds equal to the preset's. From here on only the local copy is
    // used, so the lock can go.
    for (int32_t i = 0; i < 4; ++i) *Ranges(shown, i) = *Ranges(e, i);
  }
  try {
    EkXmlSerializer serializer{false, &preset};
    shown.Serialize(serializer);
  } catch (const EkException&) {
    return false;
  }

  EkStyle* style = control != nullptr ? control->GetStyle() : nullptr;
  if (style == nullptr) {
    EkControlHost* host = EkGetControlHost();
    style = host != nullptr ? host->GetDefaultStyle() : nullptr;
  }
  if (style == nullptr) return false;
  const int32_t w = style->ScaleX(48), h = style->ScaleY(48);
  if (w <= 0 || h <= 0) return false;
  auto bitmap = std::make_unique<EkBitmap>(w, h, false);
  EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer(control, style);
  drawer.bitmap = bitmap.get();
  EkColor blue = drawer.GetColor(EkStdColor::Blue);
  EkColor clear = blue;
  clear.a = 0;
  bitmap->SetAll(clear);
  EkColor outline = blue;
  // An alpha of 255 becomes (256 * 32) >> 8 = 32, about an eighth.
  outline.a = static_cast<uint8_t>(((blue.a + 1) * 32) >> 8);
  drawer.Rectangle(0, 0, w - 1, h - 1, outline, EkColorOp::Copy);
  EkEnvelopeGraph::Draw(shown, &drawer, EkColorOp::Overlay);
  // The content is first touched here, after the last early return, so a false result leaves it as
  // it was. release() hands the bitmap over to it.
  content.MakeUnique();
  content->SetOwnedBitmap(bitmap.release());
  return true;
}

void EkEnvelopeGraph::Draw(const EkEnvelope& envelope, EkDrawer* drawer, int32_t op) {
  const int32_t w = drawer->GetWidth() - 2, h = drawer->GetHeight() - 2;
  if (w <= 0 || h <= 0) return;
  const double rangeX = envelope.MaxX - envelope.MinX, rangeY = envelope.MaxY - envelope.MinY;
  // Written as !(range > 0), the test refuses NaN along with empty and reversed ranges.
  if (!(rangeX > 0) || !(rangeY > 0) || !std::isfinite(rangeX) || !std::isfinite(rangeY)) return;
  const EkColor color = drawer->GetColor(EkStdColor::Shape);
  EkEnvelopeComputer computer{EkEnvelope()};
  try {
    computer.Build(envelope);
  } catch (const EkException&) {
    // A point of unknown type: the computer keeps its flat stand-in.
  }
  std::vector<double> samples(static_cast<size_t>(w));
  computer.RenderDouble(samples.data(), envelope.MinX, rangeX / w, w);
  // With h = 46 and a range of 0..1, MinY lands on row 46, 0.5 on 23 and MaxY on 0.
  const double s = h / rangeY;
  auto row = [&](double v) { return h - (v - envelope.MinY) * s; };
  drawer->MoveToF(1, row(samples[0]));
  for (int32_t k = 0; k < w; ++k) drawer->LineToF(k + 1, row(samples[k]), color, op);
}
