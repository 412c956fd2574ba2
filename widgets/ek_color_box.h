// The colour box: a swatch filled with a standard colour of the style (its
// alpha scaled by a factor) or with an explicit colour, optionally rounded,
// inside a border. No tab stop; hit tests go to its parent.
#pragma once

#include "controls/ek_control.h"
#include "core/ek_color.h"

#include <cstdint>

class EkColorBox : public EkControl {
 public:
  EkColorBox(EkControl* parent, const EkString& id);
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  // The frame less the border, Alphablend, the drawer's state alpha applied.
  void Paint(EkDrawer* drawer) override;

  int32_t colourIndex;         // EkStdColor
  uint8_t styleOpacity = 255;  // 0: ownColour instead of the standard colour
  EkColor ownColour{0, 0, 0, 0};
  int32_t cornerRadius = 0;
  int32_t inset = 0;
};
