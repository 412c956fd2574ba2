/*
 * Converts colours to and from two other notations, hue/saturation/value and hexadecimal text,
 * using integer arithmetic alone. Both HSV routines treat the hue byte as a full circle of six
 * sectors and cut off fractions, so a round trip can shift a channel slightly.
 */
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
  // Between red and magenta h is negative and the mask wraps it: R 255, G 0, B 128 gives -21,
  // stored as 235.
  hue = static_cast<uint8_t>(h & 0xFF);
}

void HsvToRgb(EkColor& out, uint8_t hue, uint8_t saturation, uint8_t value) {
  const int32_t v = value;
  const int32_t sat = saturation;
  if (sat == 0) {
    out.b = out.g = out.r = value;
    return;
  }
  const int32_t k = 6 * hue;
  // Hue 255 gives k = 1530, so the sector stays within 0..5 and the default case is sector 5.
  const int32_t sector = k >> 8;
  const int32_t f = k & 255;
  const auto p = static_cast<uint8_t>(((255 - sat) * (v + 1)) >> 8);
  const auto q = static_cast<uint8_t>(((255 - (((sat + 1) * f) >> 8)) * (v + 1)) >> 8);
  const auto t = static_cast<uint8_t>(((255 - (((sat + 1) * (255 - f)) >> 8)) * (v + 1)) >> 8);
  uint8_t r, g, b;
  switch (sector) {
    case 0: r = value, g = t, b = p; break;
    case 1: r = q, g = value, b = p; break;
    case 2: r = p, g = value, b = t; break;
    case 3: r = p, g = q, b = value; break;
    case 4: r = t, g = p, b = value; break;
    default: r = value, g = p, b = q; break;
  }
  out.r = r;
  out.g = g;
  out.b = b;
}

EkColor EkColor::FromHexText(const EkString& text) {
  const auto v = static_cast<uint32_t>(text.ToInteger(16));
  // The members are initialised in the order B, G, R, A, so "FF800040" becomes B 0, G 128, R 255,
  // A 64.
  if (text.Length() == 8)
    return EkColor{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24),
                   static_cast<uint8_t>(v)};
  return EkColor{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 255};
}
