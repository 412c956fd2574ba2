/*
 * Paints a plain filled swatch whose colour is worked out anew on each paint. The colour is
 * fetched from the drawer or taken from ownColour, its alpha is scaled, and the frame less the
 * inset is then filled.
 */
#include "widgets/ek_color_box.h"

#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "raster/ek_drawer.h"

#include <algorithm>

EkColorBox::EkColorBox(EkControl* parent, const EkString& id) : EkControl(parent, id), colourIndex(EkStdColor::Shape) {
  controlType = EkControlType::NoBackground;
  SetFlag(EkControlFlag::tabStop, false);
  SetFlag(EkControlFlag::partOfParent, true);
}

void EkColorBox::GetContentMinimalSize(int32_t& width, int32_t& height) {
  // One pixel at 96 dpi.
  width = height = std::max(1, EkDesktopPixels(1));
}

void EkColorBox::Paint(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  SetFlag(EkControlFlag::inverted, false);
  EkColor colour = ownColour;
  if (styleOpacity != 0) {
    colour = drawer->GetColor(colourIndex);
    // Adding 1 before the division keeps full alpha full: 255 at opacity 255 gives 256 * 255 / 256
    // = 255.
    colour.a = static_cast<uint8_t>((colour.a + 1) * styleOpacity / 256);
  }
  colour.a = static_cast<uint8_t>((colour.a + 1) * drawer->GetStateAlpha() / 256);
  const int32_t left = frameRect.left + inset, top = frameRect.top + inset;
  const int32_t right = frameRect.right - inset, bottom = frameRect.bottom - inset;
  // Both edges are inclusive, so equal ones still leave one pixel to fill.
  if (right < left || bottom < top) return;
  if (cornerRadius != 0)
    drawer->FillRoundRectangle(left, top, right, bottom, cornerRadius, colour, EkColorOp::Alphablend);
  else
    drawer->FillRectangle(left, top, right, bottom, colour, EkColorOp::Alphablend);
}
