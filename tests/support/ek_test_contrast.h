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
  const uint32_t modal = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                           return a.second < b.second;
                         })->first;
  const EkColor background{static_cast<uint8_t>(modal), static_cast<uint8_t>(modal >> 8),
                           static_cast<uint8_t>(modal >> 16), 255};
  double best = 1;
  for (int32_t y = box.top; y <= box.bottom; ++y)
    for (int32_t x = box.left; x <= box.right; ++x)
      best = std::max(best, EkContrastRatio(image.Pixels()[y * image.width + x], background));
  return best;
}

}  // namespace EkTest
