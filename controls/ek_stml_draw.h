// Colour helpers shared by the rich-text drawing code.
#pragma once

#include "core/ek_color.h"

#include <cstdint>

class EkDrawer;

// R, G and B each 255 minus itself; alpha kept.
EkColor EkSTMLInvertRGB(EkColor c);
// Hue and saturation kept, value 255 minus itself, alpha kept.
EkColor EkSTMLInvertValue(EkColor c);
// alpha * (colorAlpha + 1) >> 8.
uint8_t EkSTMLScaleAlpha(int32_t alpha, uint8_t colorAlpha);
// The two-colour fill of backgrounds and bars: from the colour to a shade 16
// steps of value away (darker for bright colours) in the top half, back in the
// bottom half; Alphablend.
void EkSTMLDoubleGradient(EkDrawer* drawer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, EkColor color);
