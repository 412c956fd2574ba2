/*
 * Blends a computed colour into a pixel and leaves its alpha alone, the colour being picked by
 * position or built from two HSV conversions; the contrast helper only returns a colour.
 */
#include "raster/ek_pixel_op.h"

EkColor ContrastingBlackOrWhite(EkColor color) {
  // The weights add up to 65535, so a grey of 128 gives luma 127 and yields white, while 129
  // yields black.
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
