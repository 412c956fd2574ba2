// Header panels painted with a gradient, and the wrapped multi-line label.
#pragma once

#include "controls/ek_control_content.h"

#include <cstdint>

// A label whose text wraps: the single-line flag (16) is taken from its text flags.
class EkStaticMultiLine : public EkStatic {
 public:
  EkStaticMultiLine(EkControl* parent, const EkString& id, const EkString& text, uint8_t textFlags);
};

// A label without background that its painter fills with a gradient between
// two colours; a left press posts OnChanged.
class EkPanelGradient : public EkStatic {
 public:
  EkPanelGradient(EkControl* parent, const EkString& id, const EkContentHandle& content);

  int32_t OnEvent(const EkSystemEvent& event) override;
  // Link everywhere, unless the panel is part of its parent.
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  void OnClick();

  EkColor colors[2] = {EkColor{0, 0, 0, 0}, EkColor{0, 0, 0, 0}};
  int32_t gradientKind[2] = {3, 4};
  int32_t edges[4] = {-1, -1, -1, -1};
  double factors[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
};

// A dark gradient header with opaque white text.
class EkPanelGradientBlack : public EkPanelGradient {
 public:
  EkPanelGradientBlack(EkControl* parent, const EkString& id, const EkContentHandle& content, bool withBorders);
};
