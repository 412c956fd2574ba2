// Payloads of the colour, style and step-sequence presets and their contents.
#include "presets/ek_preset_payload.h"

#include "controls/ek_content.h"
#include "core/ek_enum_tables.h"
#include "core/ek_formatter.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer_bitmap.h"
#include "raster/ek_pixel_op.h"
#include "raster/ek_style.h"
#include "streams/ek_xml_item.h"

namespace {

const EkString kValue("value");
const EkString kName("name");

// Appends the index without padding, so 0 to 3 give "value0" to "value3". The writer, the reader
// and the icon maker all take their names from here and must keep doing so to stay in step.
EkString MainColorName(int32_t k) { return kValue + EkString::FromInteger(k); }

int32_t ScaleX(EkStyle* style, int32_t size) { return style != nullptr ? style->ScaleX(size) : size; }
int32_t ScaleY(EkStyle* style, int32_t size) { return style != nullptr ? style->ScaleY(size) : size; }

// The bitmap becomes the icon of a content of its own.
void SetIcon(EkContentHandle& content, EkBitmap* bitmap) {
  // An empty handle has no data to hold an icon, so it gets some first. It is then made unique
  // before the write, so that another handle on the same data keeps its own icon.
  if (content.IsEmpty()) content = EkContentHandle::Create();
  content.MakeUnique();
  content->SetOwnedBitmap(bitmap);
}

}  // namespace

void EkPresetPayload::WriteColor(EkXmlItem& preset, EkColor color) {
  preset.SetAttribute(kValue, EkColor::ToHexText(color));
}

EkColor EkPresetPayload::ReadColor(const EkXmlItem& preset) {
  return EkColor::FromHexText(preset.GetAttribute(kValue));
}

bool EkPresetPayload::MakeColorIcon(const EkXmlItem& preset, EkContentHandle& content, EkStyle* style) {
  auto* bitmap = new EkBitmap(ScaleX(style, 48), ScaleY(style, 24), true);
  bitmap->SetAll(ReadColor(preset));
  // Hands the bitmap over: the content owns it from here, and nothing in this method may delete
  // it.
  SetIcon(content, bitmap);
  return true;
}

void EkPresetPayload::WriteMainColors(EkXmlItem& preset, const EkColor (&colors)[4]) {
  for (int32_t k = 0; k < 4; ++k) preset.SetAttribute(MainColorName(k), EkColor::ToHexText(colors[k]));
}

void EkPresetPayload::ReadMainColors(const EkXmlItem& preset, EkColor (&colors)[4]) {
  for (int32_t k = 0; k < 4; ++k) {
    // Looks the attribute up by index because a missing one must be told from a present one:
    // GetAttribute would turn a missing colour into opaque black, as the icon maker below accepts,
    // instead of leaving colours[k] alone.
    int32_t i = preset.FindAttributeIndex(MainColorName(k));
    if (i >= 0) colors[k] = EkColor::FromHexText(preset.Attributes()[i]->value);
  }
}

bool EkPresetPayload::MakeMainColorsIcon(const EkXmlItem& preset, EkContentHandle& content, EkStyle* style) {
  const int32_t w = ScaleX(style, 24), h = ScaleY(style, 24);
  // The width is four times the scaled square, not 96 scaled at once, so rounding cannot leave a
  // gap or cut off the last square.
  auto* bitmap = new EkBitmap(4 * w, h, true);
  for (int32_t k = 0; k < 4; ++k) {
    EkPixelOp<EkColorOp::Copy> copy{EkColor::FromHexText(preset.GetAttribute(MainColorName(k)))};
    // Both corners are inclusive, hence the "- 1": with w = 24, square 1 covers columns 24 to 47
    // and square 2 starts at 48.
    EkDrawerToEkBitmap::FillRectangleT(*bitmap, k * w, 0, k * w + w - 1, h - 1, copy);
  }
  SetIcon(content, bitmap);
  return true;
}

void EkPresetPayload::WriteSteps(EkXmlItem& preset, int32_t count, const float (&values)[kStepCount]) {
  preset.SetAttributeInteger("Count", count);
  // Steps past count are written too: a count of 16 still stores Item16 to Item31, so their values
  // survive a later rise of the count.
  for (int32_t i = 0; i < kStepCount; ++i) preset.SetAttributeFloat(EkFormat("Item{0}", i), values[i]);
}

bool EkPresetPayload::MakeNameText(const EkXmlItem& preset, EkContentHandle& content) {
  int32_t i = preset.FindAttributeIndex(kName);
  if (i < 0) return false;
  EkString name = preset.Attributes()[i]->value;
  if (content.IsEmpty()) content = EkContentHandle::Create();
  content.MakeUnique();
  // Plain text, never mark-up: a name shows as it was typed.
  content->Reset();
  content->SetText(name.IsEmpty() ? EkString("Unnamed preset") : name);
  return true;
}
