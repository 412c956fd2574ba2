// The bitmap drawer's slots: the fast and system paths first, else the
// operator's instance.
#include "raster/ek_drawer_bitmap.h"

#include "raster/ek_drawer_system.h"
#include "vector/ek_vec_image.h"

namespace {

// Decides whether FillRectangle may store bytes without reading the destination. Copy qualifies at
// any A, since it takes the colour as it is; Alphablend only at A 255, where nothing of the old
// pixel remains.
bool Opaque(EkColor color, int32_t op) {
  return op == EkColorOp::Copy || (op == EkColorOp::Alphablend && color.a == 255);
}

// Coordinates handed to the system, kept where adding one cannot overflow.
int32_t Narrow(int64_t v) {
  // Limits v to plus or minus 1073741824, leaving room below the 32-bit limit for a later +1.
  return static_cast<int32_t>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
}

}  // namespace

void EkDrawerToEkBitmap::BitBlt(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t sx,
                                int32_t sy, int32_t alpha, int32_t op) {
  EkCatchAll("EkDrawerToEkBitmap::BitBlt", [&] {
    EkRect dst{left, top, right, bottom};
    // Operators outside the range end the call before the source is prepared, so they cost nothing
    // and leave the source untouched.
    if (op < EkColorOp::Alphablend || op > EkColorOp::AddAndOverflow) return;
    // Copy moves the raw four bytes and ignores alpha, so it is handled before PrepareBitmap and
    // needs no premultiplied copy of the source.
    if (op == EkColorOp::Copy) {
      BitBltCopy(*bitmap, dst, source, sx, sy);
      return;
    }
    // False for an empty source or when the premultiplied copy cannot be made; nothing is drawn
    // then, even with operators that take the software path.
    if (!PrepareBitmap(source)) return;
    if (op == EkColorOp::Alphablend && bitmap->sysBitmap != nullptr) {
      // Cut to what both bitmaps hold first, as the software transfer does.
      EkPoint src{sx, sy};
      if (EkClipBlit(*bitmap, dst, src, source)) return;
      // The source rectangle is derived from the clipped dst, so both have the same size. If dst
      // 10..19 is cut to 12..19 and src.x moves from 0 to 2, the source's right edge is 2 + 19 -
      // 12 = 9, inclusive.
      ekraster::SystemBlend(*bitmap, dst, source,
                            EkRect{src.x, src.y, src.x + dst.right - dst.left, src.y + dst.bottom - dst.top}, alpha,
                            ekraster::SystemTiling::None);
      return;
    }
    // The overall alpha travels as the A of an otherwise black operator colour; BitBltT takes the
    // colours themselves from the source pixels.
    EkWithPixelOp(op, EkColor{0, 0, 0, static_cast<uint8_t>(alpha)},
                  [&](auto pixelOp) { BitBltT(*bitmap, dst, source, sx, sy, pixelOp); });
  });
}

// The system bitmap is tested first, so without one the software path is taken whatever the flags
// say. The always argument overrides only systemDrawing, not the colour and operator test.
bool EkDrawerToEkBitmap::SystemShapes(EkColor color, int32_t op, bool always) const {
  return bitmap->sysBitmap != nullptr && ekraster::SystemShapeColor(color, op) && (always || systemDrawing != 0);
}

void EkDrawerToEkBitmap::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, EkColor color,
                                   int32_t op) {
  EkCatchAll("EkDrawerToEkBitmap::Rectangle", [&] {
    // Passes always as true, so straight outlines use the system even with systemDrawing at 0,
    // unlike the round shapes below.
    if (SystemShapes(color, op, true)) {
      ekraster::SystemShape(*bitmap, color, false, [&](EkWin32DC& dc) { dc.Rectangle(left, top, right, bottom); });
      return;
    }
    const EkRect rect{left, top, right, bottom};
    EkWithPixelOp(op, color, [&](auto pixelOp) { RectangleT(*bitmap, rect, pixelOp); });
  });
}

void EkDrawerToEkBitmap::FillRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, EkColor color,
                                       int32_t op) {
  // The direct store keeps exact values: a byte of 200 stays 200, where the BlendFillPixel rule at
  // 255 gives (200 * 255) >> 8 = 199. It also writes A.
  if (Opaque(color, op)) {
    FillRectangleCopy(*bitmap, left, top, right, bottom, color);
    return;
  }
  EkWithPixelOp(op, color, [&](auto pixelOp) { FillRectangleT(*bitmap, left, top, right, bottom, pixelOp); });
}

void EkDrawerToEkBitmap::RoundRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t radius,
                                        EkColor color, int32_t op) {
  RoundShape("EkDrawerToEkBitmap::RoundRectangle", false, left, top, right, bottom, radius, color, op);
}

void EkDrawerToEkBitmap::FillRoundRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t radius,
                                            EkColor color, int32_t op) {
  RoundShape("EkDrawerToEkBitmap::FillRoundRectangle", true, left, top, right, bottom, radius, color, op);
}

void EkDrawerToEkBitmap::Circle(int32_t cx, int32_t cy, int32_t radius, EkColor color, int32_t op) {
  CircleShape("EkDrawerToEkBitmap::Circle", false, cx, cy, radius, color, op);
}

void EkDrawerToEkBitmap::FillCircle(int32_t cx, int32_t cy, int32_t radius, EkColor color, int32_t op) {
  CircleShape("EkDrawerToEkBitmap::FillCircle", true, cx, cy, radius, color, op);
}

// Shared body of the outline and filled slots; name only labels the call for EkCatchAll. The
// system path is tried first, then the operator is turned into a type so that the template loops
// need no test per pixel.
void EkDrawerToEkBitmap::RoundShape(const char* name, bool filled, int32_t left, int32_t top, int32_t right,
                                    int32_t bottom, int32_t radius, EkColor color, int32_t op) {
  EkCatchAll(name, [&] {
    if (SystemShapes(color, op, false)) {
      ekraster::SystemShape(*bitmap, color, filled,
                            [&](EkWin32DC& dc) { dc.RoundRect(left, top, right, bottom, radius, radius); });
      return;
    }
    EkWithPixelOp(op, color, [&](auto pixelOp) {
      if (filled)
        FillRoundRectangleT(*bitmap, left, top, right, bottom, radius, pixelOp);
      else
        RoundRectangleT(*bitmap, left, top, right, bottom, radius, pixelOp);
    });
  });
}

void EkDrawerToEkBitmap::CircleShape(const char* name, bool filled, int32_t cx, int32_t cy, int32_t radius,
                                     EkColor color, int32_t op) {
  EkCatchAll(name, [&] {
    if (SystemShapes(color, op, false)) {
      ekraster::SystemShape(*bitmap, color, filled, [&](EkWin32DC& dc) {
        // The sums are formed in 64 bits before narrowing: centre 2000000000 plus radius
        // 1000000000 would overflow an int32_t, and here becomes 1073741824.
        dc.Ellipse(Narrow(int64_t{cx} - radius), Narrow(int64_t{cy} - radius), Narrow(int64_t{cx} + radius),
                   Narrow(int64_t{cy} + radius));
      });
      return;
    }
    EkWithPixelOp(op, color, [&](auto pixelOp) {
      if (filled)
        FillCircleT(*bitmap, EkPoint{cx, cy}, radius, pixelOp);
      else
        CircleT(*bitmap, EkPoint{cx, cy}, radius, pixelOp);
    });
  });
}

EkColor EkDrawerToEkBitmap::GetPixel(int32_t x, int32_t y) {
  // This test is also what keeps the index below inside the pixel array, so the clip must stay
  // within the bitmap.
  if (!bitmap->clip.Contains(x, y)) return EkColor{0, 0, 0, 255};
  return bitmap->Pixels()[int64_t{y} * bitmap->width + x];
}

void EkDrawerToEkBitmap::SetPixel(int32_t x, int32_t y, EkColor color) {
  // Replaces the pixel, A included, with no operator involved; y is widened so that the row offset
  // is computed in 64 bits.
  if (bitmap->clip.Contains(x, y)) bitmap->Pixels()[int64_t{y} * bitmap->width + x] = color;
}

void EkDrawerToEkBitmap::FillRectangleCopy(EkBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                           EkColor color) {
  const EkRect& c = bitmap.clip;
  left = std::max(left, c.left);
  top = std::max(top, c.top);
  right = std::min(right, c.right);
  bottom = std::min(bottom, c.bottom);
  // Tested after the cut, because a rectangle that misses the clip only becomes reversed there.
  if (right < left || bottom < top) return;
  const uint8_t value[4] = {color.b, color.g, color.r, color.a};
  // Edges are inclusive, hence the + 1: columns 3 to 5 are 3 pixels. The row step is in bytes,
  // four per pixel.
  ImageSet32(value, bitmap.Pixels() + int64_t{top} * bitmap.width + left, bitmap.width * 4, right - left + 1,
             bottom - top + 1);
}

void EkDrawerToEkBitmap::FillGradientLines(EkDrawer& drawer, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                           EkColor color1, EkColor color2, int32_t direction, int32_t op) {
  if (right < left || bottom < top) return;
  const bool columns = direction == 1;
  const int64_t first = columns ? left : top, last = columns ? right : bottom;
  // At least 1, so a single line does not divide by zero; it gets w 0, the color1 end.
  const int64_t n = std::max<int64_t>(1, last - first);
  // The shift divides by 256, so 255 mixed with 255 gives 254. An opaque gradient therefore goes
  // out with A 254, and its Alphablend fills do not count as Opaque.
  auto mix = [](uint8_t c1, uint8_t c2, int64_t w) { return static_cast<uint8_t>((c1 * (255 - w) + c2 * w) >> 8); };
  // Runs over the whole rectangle and leaves clipping to the drawer, so the colours do not depend
  // on the clip. The 64-bit counter can step past the largest int32_t and end the loop.
  for (int64_t line = first; line <= last; ++line) {
    const int64_t w = 255 * (line - first) / n;
    const EkColor c{mix(color1.b, color2.b, w), mix(color1.g, color2.g, w), mix(color1.r, color2.r, w),
                    mix(color1.a, color2.a, w)};
    const auto at = static_cast<int32_t>(line);
    if (columns)
      drawer.FillRectangle(at, top, at, bottom, c, op);
    else
      drawer.FillRectangle(left, at, right, at, c, op);
  }
}
