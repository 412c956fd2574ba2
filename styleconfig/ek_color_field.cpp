/*
 * Draws and tracks a colour picker made of a square field and a strip beside it. One of hue,
 * saturation and value belongs to the strip, the other two to the field's x and y; stripComponent
 * decides which, and three accessors turn that choice into references shared by painting and mouse
 * handling. The gradients are cached in two bitmaps, so a changed byte or component has to repaint
 * the bitmap that depends on it before Invalidate.
 */
#include "styleconfig/ek_color_field.h"

#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "raster/ek_drawer.h"
#include "raster/ek_pixel_op.h"
#include "raster/ek_renderer.h"
#include "raster/ek_style.h"
#include "raster/ek_system_event.h"

#include <algorithm>

using Ev = EkSystemEvent;

EkColorEditorField::EkColorEditorField(EkControl* parentArg, const EkString& id) : EkControl(parentArg, id) {
  controlType = EkControlType::NoBackground;
  SetFlag(EkControlFlag::tabStop, false);
  field.CreateSystemBitmap(kFieldSize, kFieldSize, true);
  strip.CreateSystemBitmap(kStripWidth, kFieldSize, true);
  PaintGradientA();
  PaintGradientB();
}

// Component 0 puts hue on the strip, with saturation across the field and value up; 1 puts
// saturation there, with hue across and value up; 2 puts value there, with hue across and
// saturation up. The references reach the members themselves, so callers hold the window lock.
uint8_t& EkColorEditorField::StripByte() {
  return stripComponent == 1 ? saturation : stripComponent == 2 ? value : hue;
}
uint8_t& EkColorEditorField::FieldXByte() { return stripComponent == 0 ? saturation : hue; }
uint8_t& EkColorEditorField::FieldYByte() { return stripComponent == 2 ? saturation : value; }

EkColor EkColorEditorField::GetColor() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkColor color{0, 0, 0, 255};
  HsvToRgb(color, hue, saturation, value);
  return color;
}

void EkColorEditorField::SetColor(EkColor color) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    uint8_t h, s, v;
    color.ToHSV(h, s, v);
    value = v;
    // Black tells neither hue nor saturation and a grey tells no hue; the old bytes stay, so the
    // markers do not jump.
    if (v != 0) {
      saturation = s;
      if (s != 0) hue = h;
    }
  }
  PaintGradientA();
  PaintGradientB();
  Invalidate();
}

void EkColorEditorField::SetStripComponent(int32_t component) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    // Anything outside 0 to 2 falls back to hue.
    stripComponent = component >= 0 && component <= 2 ? component : 0;
  }
  PaintGradientA();
  PaintGradientB();
  Invalidate();
}

void EkColorEditorField::PrepareImage(EkBitmap& image) {
  EkStyle* style = GetStyle();
  if (style != nullptr && style->renderer != nullptr) style->renderer->UpdateBitmap(image);
}

void EkColorEditorField::PaintGradientA() {
  {
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    EkColor* pixels = strip.Pixels();
    if (pixels == nullptr) return;
    EkColor c{0, 0, 0, 255};
    for (int32_t i = 0; i < kFieldSize; ++i) {
      const auto b = static_cast<uint8_t>(i);
      switch (stripComponent) {
        case 1: HsvToRgb(c, hue, b, value); break;
        case 2: HsvToRgb(c, hue, saturation, b); break;
        // The hue strip ignores the other two bytes, so its hues stay distinct even when the
        // colour is black or grey.
        default: HsvToRgb(c, b, 255, 255); break;
      }
      // Rows count down from the top, bytes up from the bottom: i = 0 fills the last row.
      EkColor* row = pixels + static_cast<ptrdiff_t>(kFieldSize - 1 - i) * kStripWidth;
      std::fill(row, row + kStripWidth, c);
    }
  }
  PrepareImage(strip);
}

void EkColorEditorField::PaintGradientB() {
  {
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    EkColor* pixels = field.Pixels();
    if (pixels == nullptr) return;
    EkColor c{0, 0, 0, 255};
    for (int32_t j = 0; j < kFieldSize; ++j) {
      EkColor* row = pixels + static_cast<ptrdiff_t>(kFieldSize - 1 - j) * kFieldSize;
      const auto y = static_cast<uint8_t>(j);
      for (int32_t i = 0; i < kFieldSize; ++i) {
        const auto x = static_cast<uint8_t>(i);
        // The use of x and y has to match FieldXByte and FieldYByte, or the marker would sit on
        // another colour than the one chosen.
        switch (stripComponent) {
          case 1: HsvToRgb(c, x, saturation, y); break;
          case 2: HsvToRgb(c, x, y, value); break;
          default: HsvToRgb(c, hue, x, y); break;
        }
        row[i] = c;
      }
    }
  }
  PrepareImage(field);
}

void EkColorEditorField::GetContentMinimalSize(int32_t& width, int32_t& height) {
  // The right marker line ends 8 pixels past the strip, within the 16 added here.
  width = kStripLeft + kStripWidth + 16;
  height = kFieldSize;
}

void EkColorEditorField::Paint(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const EkRect r = frameRect;
  const int32_t l = r.left, t = r.top;
  const int32_t bottom = std::min(r.bottom, t + kFieldSize - 1);
  drawer->BitBlt(l, t, std::min(r.right, l + kFieldSize - 1), bottom, field, 0, 0, 255, EkColorOp::Copy);

  const int32_t mx = FieldXByte(), my = kFieldSize - 1 - FieldYByte();
  // The pixel beneath the marker decides whether its circle is black or white, so that it stands
  // out on light and dark parts.
  const EkColor under = field.Pixels() != nullptr ? field.Pixels()[my * kFieldSize + mx] : EkColor{};
  drawer->Circle(l + mx, t + my, 4, ContrastingBlackOrWhite(under), EkColorOp::Alphablend);

  const int32_t s = l + kStripLeft;
  drawer->BitBlt(s, t, std::min(r.right, s + kStripWidth - 1), bottom, strip, 0, 0, 255, EkColorOp::Copy);
  const int32_t y = t + kFieldSize - 1 - StripByte();
  const EkColor shape = drawer->GetColor(EkStdColor::Shape);
  drawer->MoveTo(s - 8, y);
  drawer->LineTo(s - 1, y, shape, EkColorOp::Alphablend);
  drawer->MoveTo(s + kStripWidth, y);
  drawer->LineTo(s + kStripWidth + 8, y, shape, EkColorOp::Alphablend);
}

int32_t EkColorEditorField::OnEvent(const EkSystemEvent& event) {
  if (event.type != Ev::LeftDown && event.type != Ev::MouseMove) return EkControl::OnEvent(event);
  if (event.type == Ev::MouseMove && !GetFlag(EkControlFlag::leftPressed)) return 0;
  bool onStrip;
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    const int32_t dx = event.x - absolutePosition.x - frameRect.left;
    // A pointer dragged past an edge sticks to it: 10 pixels above the top gives dy 0 and so the
    // highest byte.
    const int32_t dy = std::clamp(event.y - absolutePosition.y - frameRect.top, 0, kFieldSize - 1);
    onStrip = dx >= kStripHitLeft;
    if (onStrip) {
      StripByte() = static_cast<uint8_t>(kFieldSize - 1 - dy);
    } else {
      FieldXByte() = static_cast<uint8_t>(std::clamp(dx, 0, kFieldSize - 1));
      FieldYByte() = static_cast<uint8_t>(kFieldSize - 1 - dy);
    }
  }
  // Neither gradient depends on the bytes its own part selects, so a move on the strip repaints
  // only the field, and a move in the field only the strip.
  if (onStrip)
    PaintGradientB();
  else
    PaintGradientA();
  Invalidate();
  PostChanged();
  return 1;
}
