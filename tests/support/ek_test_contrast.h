// The contrast of text read back from painted pixels: in a box around the
// text, the background is the colour most pixels have, the ink the pixel that
// stands out most from it.
#pragma once

#include "core/ek_geometry.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer_contrast.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace EkTest {

// The ratio of the ink to the background inside box (inclusive, held to the image).
inline double InkContrast(const EkBitmap& image, EkRect box) {
  box = EkRect::Intersect(box, {0, 0, image.width - 1, image.height - 1});
  std::map<uint32_t, int32_t> counts;
  auto key = [](EkColor c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; };
  for (int32_t y = box.top; y <= box.bottom; ++y)
    for (int32_t x = box.left; x <= box.right; ++x) ++counts[key(image.Pixels()[y * image.width + x])];
  if (counts.empty()) return 1;
  const uint32_t modal =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  const EkColor background{static_cast<uint8_t>(modal), static_cast<uint8_t>(modal >> 8),
                           static_cast<uint8_t>(modal >> 16), 255};
  double best = 1;
  for (int32_t y = box.top; y <= box.bottom; ++y)
    for (int32_t x = box.left; x <= box.right; ++x)
      best = std::max(best, EkContrastRatio(image.Pixels()[y * image.width + x], background));
  return best;
}

// The contrast of text on a band whose colour changes from row to row (a
// gradient): each row's background is its pixel in the box's left column,
// the ink the pixel that stands out most from its own row's background; the
// answer is the lowest ratio of that ink to the background of a row holding
// ink (a pixel 1.5:1 from the row's background).
inline double InkContrastOnRows(const EkBitmap& image, EkRect box) {
  box = EkRect::Intersect(box, {0, 0, image.width - 1, image.height - 1});
  auto pixel = [&](int32_t x, int32_t y) { return image.Pixels()[y * image.width + x]; };
  EkColor ink{};
  double best = 0;
  for (int32_t y = box.top; y <= box.bottom; ++y)
    for (int32_t x = box.left; x <= box.right; ++x)
      if (const double r = EkContrastRatio(pixel(x, y), pixel(box.left, y)); r > best) {
        best = r;
        ink = pixel(x, y);
      }
  double lowest = best;
  for (int32_t y = box.top; y <= box.bottom; ++y) {
    bool inked = false;
    for (int32_t x = box.left; x <= box.right && !inked; ++x)
      inked = EkContrastRatio(pixel(x, y), pixel(box.left, y)) >= 1.5;
    if (inked) lowest = std::min(lowest, EkContrastRatio(ink, pixel(box.left, y)));
  }
  return lowest;
}

}  // namespace EkTest
