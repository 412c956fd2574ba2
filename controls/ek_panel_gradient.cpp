#include "controls/ek_panel_gradient.h"

#include "core/ek_enum_tables.h"

EkStaticMultiLine::EkStaticMultiLine(EkControl* parent, const EkString& id, const EkString& text, uint8_t textFlags)
    : EkStatic(parent, id, EkContentHandle::FromText(text, static_cast<uint8_t>(textFlags & ~16u))) {
  layoutRatio = {100, 100};
}

EkPanelGradient::EkPanelGradient(EkControl* parent, const EkString& id, const EkContentHandle& handle)
    : EkStatic(parent, id, handle) {
  controlType = EkControlType::NoBackground;
  layoutRatio = {100, 100};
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
