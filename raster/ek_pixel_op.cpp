#include "raster/ek_pixel_op.h"

void HsvToRgb(EkColor& out, uint8_t hue, uint8_t saturation, uint8_t value) {
  const int32_t v = value;
  const int32_t sat = saturation;
  if (sat == 0) {
    out.b = out.g = out.r = value;
    return;
  }
  const int32_t k = 6 * hue;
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

EkColor ContrastingBlackOrWhite(EkColor color) {
  const int32_t luma = (19595 * color.r + 38469 * color.g + 7471 * color.b) >> 16;
  return luma >= 128 ? EkColor{0, 0, 0, 255} : EkColor{255, 255, 255, 255};
}

void EkPixelOpChecker::Plot(EkBitmap& bitmap, int32_t x, int32_t y, uint8_t) const {
  const EkColor& c = ((x + y) & 1) != 0 ? color1 : color0;
  EkColor& p = bitmap.Pixels()[y * bitmap.width + x];
  p.b = ekraster::Blend(c.b, p.b, c.a);
  p.g = ekraster::Blend(c.g, p.g, c.a);
  p.r = ekraster::Blend(c.r, p.r, c.a);
}

namespace ekraster {

void ColorStep(EkColor& pixel, EkColor source, int32_t a) {
  uint8_t hs, ss, vs, hd, sd, vd;
  source.ToHSV(hs, ss, vs);
  pixel.ToHSV(hd, sd, vd);
  EkColor c = pixel;
  HsvToRgb(c, hs, sd, vd);
  pixel.b = Blend(c.b, pixel.b, a);
  pixel.g = Blend(c.g, pixel.g, a);
  pixel.r = Blend(c.r, pixel.r, a);
}

}  // namespace ekraster
