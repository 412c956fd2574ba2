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

  // Borders (left, top, right, bottom) as 1-pixel lines, each moving that
  // edge in by one; the rest a vertical gradient; the content over it.
  void Paint(EkDrawer* drawer) override;
  int32_t OnEvent(const EkSystemEvent& event) override;
  // Link everywhere, unless the panel is part of its parent.
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  void OnClick();

  // Top and bottom: an explicit colour wins over the index when its alpha is set.
  EkColor colors[2] = {EkColor{0, 0, 0, 0}, EkColor{0, 0, 0, 0}};
  int32_t gradientKind[2] = {3, 4};     // EkStdColor of top and bottom
  int32_t edges[4] = {-1, -1, -1, -1};  // EkStdColor of the left, right, top and bottom border; -1 none
  // Brightness of top, bottom, then the left, right, top and bottom border.
  double factors[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
};

// A dark gradient header with opaque white text.
class EkPanelGradientBlack : public EkPanelGradient {
 public:
  EkPanelGradientBlack(EkControl* parent, const EkString& id, const EkContentHandle& content, bool withBorders);
};
