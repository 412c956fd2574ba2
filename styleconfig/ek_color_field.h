// The hue/saturation/value field of the colour editor: a 256 x 256 field of
// two components and a 24 x 256 strip of the third (the strip component,
// chosen by the editor's radio group), both kept as system bitmaps that are
// rebuilt only when what they show changes and copied when the field paints.
//
//   strip component   strip (255 top .. 0 bottom)   field x (0..255)   field y (255 top .. 0 bottom)
//   0 hue             hue at s 255, v 255           saturation         value
//   1 saturation      saturation at h, v            hue                value
//   2 value           value at h, s                 hue                saturation
#pragma once

#include "controls/ek_control.h"
#include "core/ek_color.h"
#include "platform/ek_bitmap.h"

#include <cstdint>

class EkColorEditorField : public EkControl {
 public:
  static constexpr int32_t kFieldSize = 256;
  static constexpr int32_t kStripWidth = 24;
  // The strip's left edge and the start of its hit area, from the field's left.
  static constexpr int32_t kStripLeft = kFieldSize + 16;
  static constexpr int32_t kStripHitLeft = kFieldSize + 8;

  EkColorEditorField(EkControl* parent, const EkString& id);

  // HsvToRgb of the three bytes, alpha 255.
  EkColor GetColor();
  // Value always; saturation when the value is not 0; hue when the saturation
  // is not 0 (black keeps hue and saturation, a grey the hue). Both images
  // are rebuilt and the field redrawn.
  void SetColor(EkColor color);
  // The strip component (0 hue, 1 saturation, 2 value; others read as 0);
  // both images are rebuilt and the field redrawn.
  void SetStripComponent(int32_t component);

  // The strip image from the current bytes.
  void PaintGradientA();
  // The field image from the current bytes.
  void PaintGradientB();

  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  void Paint(EkDrawer* drawer) override;
  // A left press, or a move with the left button held: on the strip (from
  // x 264) the strip component takes 255 - y, else the field's two components
  // take x and 255 - y; clamped to 0..255; redraws and posts the change.
  int32_t OnEvent(const EkSystemEvent& event) override;

  // The strip component's byte, and the two field components' bytes (x, y).
  uint8_t& StripByte();
  uint8_t& FieldXByte();
  uint8_t& FieldYByte();

  uint8_t hue = 0;
  uint8_t saturation = 128;
  uint8_t value = 128;
  int32_t stripComponent = 0;
  EkBitmap field;
  EkBitmap strip;

 private:
  // Hands a rebuilt image to the style's renderer.
  void PrepareImage(EkBitmap& image);
};
