// Buttons and check boxes: the push button's frame with its focus ring and
// default edge, the check box's frame with its mark and focus ring, the focus
// ring itself, and the content shift of a pressed button.
#include "styles/ek_textured_style.h"

#include "raster/ek_drawer.h"
#include "raster/ek_window_client.h"
#include "styles/ek_style_faces.h"

#include <algorithm>

int32_t EkTexturedStyle::FocusRingWidth() { return std::max(1, ScaleX(1)); }

EkColor EkTexturedStyle::FocusRingColor(EkDrawer* drawer) {
  // The highlight a fifth darker: 3:1 also against the light greys of a
  // frame's inner edge and shading, where the highlight itself is not.
  EkColor color = drawer->GetColor(EkStdColor::Highlight);
  color.r = static_cast<uint8_t>(color.r * 4 / 5);
  color.g = static_cast<uint8_t>(color.g * 4 / 5);
  color.b = static_cast<uint8_t>(color.b * 4 / 5);
  return color;
}

void EkTexturedStyle::DrawFocusRing(EkDrawer* drawer, EkRect rect, int32_t width) {
  DrawFocusRing(drawer, rect, width, FocusRingColor(drawer));
}

void EkTexturedStyle::DrawFocusRing(EkDrawer* drawer, EkRect rect, int32_t width, EkColor color) {
  for (int32_t i = 0; i < width; ++i) {
    if (rect.right < rect.left || rect.bottom < rect.top) return;
    drawer->Rectangle(rect.left, rect.top, rect.right, rect.bottom, color, EkColorOp::Alphablend);
    rect = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  }
}

void EkTexturedStyle::DrawButtonFrame(EkWindowClient* client, EkDrawer* drawer, int32_t w, int32_t h, uint8_t s) {
  // The ring in place of the focused bevel's own, which blurs when the image
  // is scaled.
  button.image.Draw(drawer, 0, 0, w - 1, h - 1, static_cast<uint8_t>(s & ~EkStyleStateFlags::Focused));
  if (ShowsFocus(s)) DrawInnerFocusRing(drawer, w, h, 2);
  // The default button: its edge in the dark colour, as wide as the ring.
  auto* face = dynamic_cast<EkStyleButtonFace*>(client);
  if (face == nullptr || (s & EkStyleStateFlags::Enabled) == 0 || !face->IsEnterTarget()) return;
  DrawFocusRing(drawer, {0, 0, w - 1, h - 1}, FocusRingWidth(), drawer->GetColor(EkStdColor::Dark));
}

void EkTexturedStyle::DrawCheckBoxFrame(EkWindowClient* client, EkDrawer* drawer, int32_t w, int32_t h, uint8_t s) {
  auto* box = dynamic_cast<EkStyleCheckFace*>(client);
  const EkCheckTexture& section = box != nullptr && box->IsInButtonGroup() ? radiobutton : checkbox;
  // The mark looks the same with and without the focus (a focused mark read
  // as another check state); the ring around the label shows the focus.
  const bool focused = (s & EkStyleStateFlags::Focused) != 0;
  s = static_cast<uint8_t>(s & ~EkStyleStateFlags::Focused);
  section.image.Draw(drawer, 0, 0, w - 1, h - 1, s);
  if (box == nullptr) return;
  if (EkRect ring; focused && box->GetFocusRect(drawer, ring))
    DrawFocusRing(drawer, EkRect::Intersect(ring, {0, 0, w - 1, h - 1}), FocusRingWidth());
  // A stored state may be anything: the low two bits count, 3 reads as on.
  const uint8_t raw = box->GetCheckState() & 3;
  const int32_t state = raw == 3 ? 1 : raw;
  const int32_t m = drawer->GetMetric(EkStdSize::CheckBoxIconSize);
  // The mark is centred beside the first line of the text, however tall the
  // box: its centring area moves by the line's distance from the box's middle
  // (a pixel of rounding is left alone).
  int32_t shift = 0;
  if (const int32_t middle = box->GetCheckMarkMiddle(drawer); middle >= 0) {
    shift = std::clamp(middle, m / 2, std::max(m / 2, h - 1 - m / 2)) - (h - 1) / 2;
    if (shift >= -1 && shift <= 1) shift = 0;
  }
  const int32_t top = shift, bottom = h - 1 + shift;
  uint8_t alpha = 255;
  const int32_t image = box->GetCheckImage(state, alpha);
  if (EkBitmap* own = image != 0 ? GetIcon(image, client, s) : nullptr) {
    drawer->DrawBitmapFitted({0, top, m, bottom}, *own, {0, 0, own->width - 1, own->height - 1}, 0, alpha,
                             EkColorOp::Alphablend);
    return;
  }
  const EkTextureSet& mark = state == 0 ? section.off : state == 1 ? section.on : section.grayed;
  mark.DrawFitted(drawer, 0, top, m, bottom, 0, s);
}

void EkTexturedStyle::OffsetPressedContent(EkWindowClient* client, EkRect& content) {
  if (client == nullptr) return;
  const int32_t type = client->GetControlType();
  if (type != EkControlType::Button && type != EkControlType::CaptionButton) return;
  uint8_t s = 0;
  client->GetStateFlags(s);
  if ((s & EkStyleStateFlags::Clicked) == 0) return;
  const EkButtonTexture& section = type == EkControlType::Button ? button : captionbutton;
  content = {content.left + section.contentmovex, content.top + section.contentmovey,
             content.right + section.contentmovex, content.bottom + section.contentmovey};
}
