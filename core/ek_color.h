// EkColor, a 32-bit colour: bytes B, G, R, A in memory (0xAARRGGBB read as a
// little-endian word); alpha 255 is opaque, 0 transparent; never premultiplied.
#pragma once

#include "core/ek_string.h"

#include <cstdint>

struct EkColor {
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;
  uint8_t a = 0;

  // Eight upper-case hexadecimal digits RRGGBBAA.
  static EkString ToHexText(const EkColor& color);
  // The leading hexadecimal digits of the text ("#" is none): RRGGBBAA when the
  // text is exactly 8 characters long, else RRGGBB with alpha 255.
  static EkColor FromHexText(const EkString& text);
  // Hue, saturation and value, each 0..255; hue wraps modulo 256.
  void ToHSV(uint8_t& hue, uint8_t& saturation, uint8_t& value) const;
};

static_assert(sizeof(EkColor) == 4, "EkColor is one 32-bit word");

// Sets B, G, R from hue, saturation and value (each 0..255); A stays.
void HsvToRgb(EkColor& out, uint8_t hue, uint8_t saturation, uint8_t value);
