/*
 * Measures contrast between colours and paints text in a colour picked from the pixels beneath it.
 * The background must be painted before EkDrawReadableText runs, because it reads the drawer's
 * current pixels. It settles the colour of every visible column before the first draw call, so
 * text from one run cannot sway the choice for the next. Columns and single backgrounds go through
 * the same chooser.
 */
#include "raster/ek_drawer_contrast.h"

#include "raster/ek_drawer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Undoes the sRGB curve so that channels can be summed as light. Values 0 to 10 fall on its
// straight part.
double Linear(uint8_t channel) {
  const double v = channel / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The colour for one column whose background runs from dark to light.
EkColor ChooseFor(EkColor dark, EkColor light, EkColor preferred) {
  if (EkContrastRatio(dark, preferred) >= kEkMinTextContrast && EkContrastRatio(light, preferred) >= kEkMinTextContrast)
    return preferred;
  const EkColor black{0, 0, 0, 255}, white{255, 255, 255, 255};
  // Each candidate is judged by its worse extreme. If a column holds both pure black and pure
  // white, both score 1 and the tie goes to black.
  const double onBlack = std::min(EkContrastRatio(dark, black), EkContrastRatio(light, black));
  const double onWhite = std::min(EkContrastRatio(dark, white), EkContrastRatio(light, white));
  return onBlack >= onWhite ? black : white;
}

bool Same(EkColor a, EkColor b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

double EkRelativeLuminance(EkColor c) { return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b); }

double EkContrastRatio(EkColor a, EkColor b) {
  const double la = EkRelativeLuminance(a), lb = EkRelativeLuminance(b);
  // The 0.05 keeps the divisor above zero; white on black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

EkColor EkReadableTextColor(EkColor background, EkColor preferred) {
  return ChooseFor(background, background, preferred);
}

void EkDrawReadableText(EkDrawer* drawer, const EkRect& rect, EkColor preferred,
                        const std::function<void(EkColor color)>& draw, bool clipRows) {
  const EkRect clip = drawer->GetClipRect();
  const EkRect area{std::max(rect.left, clip.left), std::max(rect.top, clip.top), std::min(rect.right, clip.right),
                    std::min(rect.bottom, clip.bottom)};
  if (area.right < area.left || area.bottom < area.top) return;
  std::vector<EkColor> colors;
  colors.reserve(static_cast<size_t>(area.right - area.left + 1));
  for (int32_t x = area.left; x <= area.right; ++x) {
    EkColor dark{}, light{};
    // Both start outside 0..1, so the first pixel sets dark and light.
    double darkest = 2, lightest = -1;
    for (int32_t y = area.top; y <= area.bottom; ++y) {
      const EkColor p = drawer->GetPixel(x, y);
      const double l = EkRelativeLuminance(p);
      if (l < darkest) darkest = l, dark = p;
      if (l > lightest) lightest = l, light = p;
    }
    colors.push_back(ChooseFor(dark, light, preferred));
  }
  EkDrawerClip restore(drawer);
  for (size_t from = 0; from < colors.size();) {
    size_t to = from;
    while (to + 1 < colors.size() && Same(colors[to + 1], colors[from])) ++to;
    // Run indexes count from area.left: with left 10, run 2 to 4 clips to columns 12 to 14.
    drawer->SetClipRect({area.left + static_cast<int32_t>(from), clipRows ? area.top : clip.top,
                         area.left + static_cast<int32_t>(to), clipRows ? area.bottom : clip.bottom});
    draw(colors[from]);
    from = to + 1;
  }
}
