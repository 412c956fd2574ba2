// Scroll bars: the track and locator painter, and the track input and hit
// test, which the bar does itself with the skin's arrow size.
#include "styles/ek_textured_style.h"

#include "raster/ek_drawer.h"
#include "raster/ek_window_client.h"
#include "styles/ek_style_faces.h"

namespace {

// The bar must not be null. DrawFrame has checked that already, and the mouse and hit-test methods
// call this only after their cast has succeeded.
bool Horizontal(EkWindowClient* bar) { return bar->GetControlType() == EkControlType::HScrollBar; }

}  // namespace

void EkTexturedStyle::DrawScrollBarFrame(EkWindowClient* client, EkDrawer* drawer, int32_t w, int32_t h, uint8_t s) {
  const bool horizontal = Horizontal(client);
  const EkScrollBarTexture& section = horizontal ? hscrollbar : vscrollbar;
  section.image.Draw(drawer, 0, 0, w - 1, h - 1, s);
  auto* bar = dynamic_cast<EkStyleScrollFace*>(client);
  if (bar == nullptr) return;
  // The skin's arrow and locator sizes must reach the bar before GetThumb is asked, or the locator
  // could be drawn from a span that does not fit this skin.
  bar->UpdateThumb(section.arrowsize, section.locatorsize);
  int32_t start = 0, end = 0;
  bar->GetThumb(start, end);
  // Both ends are inclusive: equal ends still draw one pixel, and an end before the start means no
  // locator.
  if (end < start) return;
  if (horizontal)
    section.locator.Draw(drawer, start, 0, end, h - 1, s);
  else
    section.locator.Draw(drawer, 0, start, w - 1, end, s);
}

int32_t EkTexturedStyle::ScrollBarMouseEvent(EkWindowClient* client, const EkSystemEvent& event) {
  auto* bar = dynamic_cast<EkStyleScrollFace*>(client);
  if (bar == nullptr) return 0;
  // The arrow size comes from the same section that DrawScrollBarFrame paints with, so input and
  // picture agree on where the arrows end.
  return bar->HandleTrackMouse((Horizontal(client) ? hscrollbar : vscrollbar).arrowsize, event);
}

int32_t EkTexturedStyle::ScrollBarHitTest(EkWindowClient* client, int32_t x, int32_t y, int32_t) {
  auto* bar = dynamic_cast<EkStyleScrollFace*>(client);
  if (bar == nullptr) return 0;
  // Uses the same arrow size as ScrollBarMouseEvent, so that a point is assigned to the part that
  // a click there would reach.
  return bar->PartAt((Horizontal(client) ? hscrollbar : vscrollbar).arrowsize, x, y);
}
