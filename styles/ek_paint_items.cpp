// Item painters: the check marks and selection of list, tree and menu items,
// tab-set tabs, menu-bar entries, splitter bars, and the tree's expand boxes
// and connector lines.
#include "styles/ek_textured_style.h"

#include "raster/ek_drawer.h"
#include "raster/ek_window_client.h"
#include "raster/ek_drawer_bitmap.h"
#include "raster/ek_drawer_lines.h"
#include "raster/ek_pixel_op.h"
#include "window/ek_renderer_bitmap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

constexpr uint8_t kEnabled = EkStyleStateFlags::Enabled;
constexpr uint8_t kClicked = EkStyleStateFlags::Clicked;

// value x factor, clamped to a byte and truncated; NaN gives 0.
uint8_t Faded(double value) { return !(value > 0.0) ? 0 : value >= 255.0 ? 255 : static_cast<uint8_t>(value); }

using Blend = EkPixelOp<EkColorOp::Alphablend>;

// The colour is taken by value, so the skin's own colour keeps its alpha.
EkColor WithAlpha(EkColor color, uint8_t alpha) {
  color.a = alpha;
  return color;
}

// An axis-parallel stroke whose last point is left out.
void Stroke(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, EkColor color) {
  // Without this test an empty stroke would be taken as a vertical one and lengthened by a pixel
  // in the next step.
  if (x0 == x1 && y0 == y1) return;
  // The end point is pulled one pixel back toward the start, whichever way the stroke runs: 4 to 9
  // paints 4 to 8, and 9 to 4 paints 9 to 5.
  if (x0 == x1)
    y1 += y1 > y0 ? -1 : 1;
  else
    x1 += x1 > x0 ? -1 : 1;
  EkDrawerToEkBitmap::DrawLineT(bitmap, x0, y0, x1, y1, Blend{color});
}

}  // namespace

void EkTexturedStyle::DrawItemCheckBox(EkWindowClient*, EkDrawer* drawer, uint8_t checkState, const EkRect& rect) {
  // Only the low two bits count. 0 is off, 2 is grayed, and 1 as well as 3 show the on mark, the
  // same reading as in DrawCheckBoxFrame.
  const uint8_t state = checkState & 3;
  EkBitmap& mark = state == 0 ? controlCheckBox.off : state == 2 ? controlCheckBox.grayed : controlCheckBox.on;
  // An empty mark would give a source rectangle that ends at -1.
  if (mark.width <= 0 || mark.height <= 0) return;
  // The skin's alpha is multiplied by the factor of the drawer's current state; Faded keeps a
  // product above 255 from wrapping round.
  const uint8_t alpha = Faded(controlCheckBox.alpha * static_cast<double>(GetStateFactor(drawer->GetState())));
  drawer->StretchBlt(rect.left, rect.top, rect.right, rect.bottom, mark, 0, 0, mark.width - 1, mark.height - 1, alpha,
                     EkColorOp::Alphablend);
}

void EkTexturedStyle::DrawSelector(EkWindowClient* control, EkDrawer* drawer, const EkRect& rect, uint8_t itemFlags,
                                   bool isCurrent) {
  uint8_t s = drawer->GetState();
  // An item without bit 0x04 is painted as disabled even in an enabled control. The reverse does
  // not hold: an item with the bit stays disabled when the drawer's state is.
  if ((itemFlags & 0x04) == 0) s &= static_cast<uint8_t>(~kEnabled);
  // A null control is accepted and uses the list's section.
  const bool isMenu = control != nullptr && control->GetControlType() == EkControlType::Menu;
  const EkSelectorTexture& section = isMenu ? menuSelector : listSelector;
  // An item can be both selected (bit 0x08) and current. The selection goes first so that the
  // current item's selector lies over it.
  if ((itemFlags & 0x08) != 0) section.selecteditem.Draw(drawer, rect.left, rect.top, rect.right, rect.bottom, s);
  if (isCurrent) section.selector.Draw(drawer, rect.left, rect.top, rect.right, rect.bottom, s);
}

void EkTexturedStyle::DrawTabSetItem(EkWindowClient*, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                     bool selected) {
  (selected ? tabset.selecteditem : tabset.item).Draw(drawer, x1, y1, x2, y2, drawer->GetState());
}

void EkTexturedStyle::DrawMenuBarItem(EkWindowClient*, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                      bool selected, bool enabled) {
  uint8_t s = drawer->GetState();
  // The bit is only ever cleared, so an enabled entry still looks disabled when the whole bar is.
  if (!enabled) s &= static_cast<uint8_t>(~kEnabled);
  (selected ? menubar.selecteditem : menubar.item).Draw(drawer, x1, y1, x2, y2, s);
}

void EkTexturedStyle::DrawSplitterBar(EkWindowClient*, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                      int32_t orientation, bool active) {
  uint8_t s = drawer->GetState();
  // The clicked bit follows the active argument alone; whatever the drawer's state held for it is
  // overwritten.
  s = active ? static_cast<uint8_t>(s | kClicked) : static_cast<uint8_t>(s & ~kClicked);
  (orientation == 2 ? splitter.vimage : splitter.himage).Draw(drawer, x1, y1, x2, y2, s);
}

// Draws the circle and its plus or minus straight into the control's bitmap instead of through the
// drawer, so a control without such a bitmap gets nothing. The state's factor is therefore applied
// by hand to the alphas of both colours.
void EkTexturedStyle::DrawTreeExpander(EkWindowClient* control, EkDrawer* drawer, const EkRect& box, int32_t x,
                                       int32_t y, bool expanded) {
  EkBitmap* bitmap = EkRenderer_EkBitmap::FindControlBitmap(control);
  if (bitmap == nullptr) return;
  const double factor = GetStateFactor(drawer->GetState());
  const EkColor line = WithAlpha(tree.linecolor, Faded(tree.linecolor.a * factor));
  const EkColor fill = WithAlpha(tree.fillcolor, Faded(tree.fillcolor.a * factor));
  // The sums are taken in 64 bits because two large int32 edges could overflow. A box from 10 to
  // 20 has its centre at 15 and a half width of 5.
  const EkPoint centre{static_cast<int32_t>((int64_t{box.left} + box.right) / 2),
                       static_cast<int32_t>((int64_t{box.top} + box.bottom) / 2)};
  // The circle fills the box; a box narrower than 3 pixels has no room for it.
  const int64_t half = (int64_t{box.right} - box.left) / 2;
  // A radius out of range drops only the circle; the cross is still drawn. The fill precedes the
  // outline, which would otherwise be painted over.
  if (half >= 1 && half <= EkDrawerToEkBitmap::kMaxRadius) {
    EkDrawerToEkBitmap::FillCircleT(*bitmap, centre, static_cast<int32_t>(half), Blend{fill});
    EkDrawerToEkBitmap::CircleT(*bitmap, centre, static_cast<int32_t>(half), Blend{line});
  }
  // A cross centred on (x, y) that ends parentcrossoffset - 1 pixels inside
  // the circle, at least three pixels long: minus when open, plus when closed.
  const int64_t arm = std::clamp<int64_t>(half - tree.parentcrossoffset + 1, 1, INT32_MAX / 4);
  // With a half width of 7 and an offset of 3 the arm is 7 - 3 + 1 = 5, so the bar covers x - 5 to
  // x + 5, 11 pixels. The upper clamp makes the narrowing lossless.
  const auto a = static_cast<int32_t>(arm);
  // Together with the clamp on the arm, this keeps x + a + 1 and the other sums below inside
  // int32.
  if (x < INT32_MIN / 2 || x > INT32_MAX / 2 || y < INT32_MIN / 2 || y > INT32_MAX / 2) return;
  Stroke(*bitmap, x - a, y, x + a + 1, y, line);
  // The plus stroke in two halves, so that the middle is not blended twice.
  if (!expanded) {
    // Both halves run toward the centre and leave it out, since the horizontal bar has already
    // painted it. An arm of 5 covers y - 5 to y - 1 here and y + 5 to y + 1 in the next stroke.
    Stroke(*bitmap, x, y - a, x, y, line);
    Stroke(*bitmap, x, y + a, x, y, line);
  }
}

// Like DrawTreeExpander, this paints into the control's bitmap and does nothing when there is
// none.
void EkTexturedStyle::DrawTreeLine(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2,
                                   int32_t y2) {
  EkBitmap* bitmap = EkRenderer_EkBitmap::FindControlBitmap(control);
  if (bitmap == nullptr) return;
  const uint8_t a = Faded(tree.linecolor.a * static_cast<double>(GetStateFactor(drawer->GetState())));
  // The checker gets the line colour at full and at half alpha, the half rounded up: 255 pairs
  // with 128, and 1 with 1. The sum is an int, so 255 + 1 does not wrap.
  const EkPixelOpChecker checker{WithAlpha(tree.linecolor, a),
                                 WithAlpha(tree.linecolor, static_cast<uint8_t>((a + 1) / 2))};
  EkDrawerToEkBitmap::DrawLineT(*bitmap, x1, y1, x2, y2, checker);
}
