/*
 * Paints label panels as a gradient with optional borders and turns a left press into a change
 * notice. Paint shrinks one rectangle border by border, fills what is left and then lets the base
 * label draw over it. Colours come from the panel's own fields or, by index, from the drawer,
 * scaled by a factor. The black variant only presets those fields and shares the painting.
 */
#include "controls/ek_panel_gradient.h"

#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "raster/ek_drawer.h"

#include <algorithm>

namespace {

// The drawer's colour of index with red, green and blue scaled, held to 255.
EkColor ScaledColor(EkDrawer* drawer, int32_t index, double factor) {
  EkColor c = drawer->GetColor(index);
  // The clamp comes before the cast because a double out of range has no defined uint8_t value:
  // 200 * 1.5 = 300 becomes 255. Alpha is not scaled.
  auto scale = [factor](uint8_t v) { return static_cast<uint8_t>(std::clamp(v * factor, 0.0, 255.0)); };
  c.r = scale(c.r);
  c.g = scale(c.g);
  c.b = scale(c.b);
  return c;
}

}  // namespace

EkStaticMultiLine::EkStaticMultiLine(EkControl* parent, const EkString& id, const EkString& text, uint8_t textFlags)
    : EkStatic(parent, id, EkContentHandle::FromText(text, static_cast<uint8_t>(textFlags & ~16u))) {
  layoutRatio = {100, 100};
}

EkPanelGradient::EkPanelGradient(EkControl* parent, const EkString& id, const EkContentHandle& handle)
    : EkStatic(parent, id, handle) {
  controlType = EkControlType::NoBackground;
  layoutRatio = {100, 100};
  // Clickable: it keeps its own hit test, unlike a plain label.
  SetFlag(EkControlFlag::partOfParent, false);
}

void EkPanelGradient::Paint(EkDrawer* drawer) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    EkSize size = GetEffectiveSize();
    EkRect r{0, 0, size.width - 1, size.height - 1};
    // Drawing order left, top, right, bottom; edges[] and factors[] keep left, right, top, bottom.
    static constexpr int32_t kOrder[4] = {0, 2, 1, 3};
    // The order decides who owns the corner pixels. With all borders on a 100 by 20 panel, left
    // runs from y 0 to 19, top from x 1 to 99, right from y 1 to 19 and bottom from x 1 to 98.
    for (int32_t side : kOrder) {
      int32_t index = edges[side];
      if (index == -1) continue;
      EkColor c = ScaledColor(drawer, index, factors[2 + side]);
      switch (side) {
        case 0:
          drawer->MoveTo(r.left, r.top);
          drawer->LineTo(r.left, r.bottom, c, EkColorOp::Alphablend);
          ++r.left;
          break;
        case 1:
          drawer->MoveTo(r.right, r.top);
          drawer->LineTo(r.right, r.bottom, c, EkColorOp::Alphablend);
          --r.right;
          break;
        case 2:
          drawer->MoveTo(r.left, r.top);
          drawer->LineTo(r.right, r.top, c, EkColorOp::Alphablend);
          ++r.top;
          break;
        default:
          drawer->MoveTo(r.left, r.bottom);
          drawer->LineTo(r.right, r.bottom, c, EkColorOp::Alphablend);
          --r.bottom;
          break;
      }
    }
    EkColor ends[2];
    for (int i = 0; i < 2; ++i) {
      // An explicit colour is used as it stands, without the factor. Its alpha only selects it, as
      // the next line makes both ends opaque.
      ends[i] = colors[i].a != 0 ? colors[i] : ScaledColor(drawer, gradientKind[i], factors[i]);
      ends[i].a = 255;
    }
    drawer->FillRectangleGradient(r.left, r.top, r.right, r.bottom, ends[0], ends[1], 2, EkColorOp::Alphablend);
  }
  EkStatic::Paint(drawer);
}

int32_t EkPanelGradient::OnEvent(const EkSystemEvent& event) {
  if (event.type != EkSystemEvent::LeftDown) return EkStatic::OnEvent(event);
  OnClick();
  return 1;
}

int32_t EkPanelGradient::HitTest(int32_t x, int32_t y, EkCursor*& cursor) {
  if (GetFlag(EkControlFlag::partOfParent)) return EkStatic::HitTest(x, y, cursor);
  cursor = nullptr;
  return 4;
}

void EkPanelGradient::OnClick() { PostChanged(); }

EkPanelGradientBlack::EkPanelGradientBlack(EkControl* parent, const EkString& id, const EkContentHandle& handle,
                                           bool withBorders)
    : EkPanelGradient(parent, id, handle) {
  colors[0] = EkColor{0x40, 0x40, 0x40, 0xff};
  colors[1] = EkColor{0, 0, 0, 0xff};
  SetWhiteContent(withBorders);
}
