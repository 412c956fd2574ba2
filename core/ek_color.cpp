#include "core/ek_color.h"

#include <algorithm>

void EkColor::ToHSV(uint8_t& hue, uint8_t& saturation, uint8_t& value) const {
  const int32_t R = r, G = g, B = b;
  const int32_t v = std::max({R, G, B});
  const int32_t d = v - std::min({R, G, B});
  value = static_cast<uint8_t>(v);
  if (d == 0) {
    hue = 0;
    saturation = 0;
    return;
  }
  saturation = static_cast<uint8_t>(d * 255 / v);
  int32_t h;
  if (v == R)
    h = (G - B) * 255 / (6 * d);
  else if (v == G)
    h = 85 + (B - R) * 255 / (6 * d);
  else
    h = 170 + (R - G) * 255 / (6 * d);
  hue = static_cast<uint8_t>(h & 0xFF);
}
