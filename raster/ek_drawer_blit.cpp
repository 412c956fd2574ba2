// Block-transfer clipping, the exact copy and double-precision line clipping.
#include "raster/ek_drawer_bitmap.h"
#include "vector/ek_vec_image.h"

#include <utility>

// Returns true when nothing is left to copy, with dst and src untouched. Otherwise it narrows both
// together, so each remaining pixel keeps its source partner. Edges are inclusive.
bool EkClipBlit(const EkBitmap& target, EkRect& dst, EkPoint& src, const EkBaseBitmap& source) {
  if (dst.right < dst.left || dst.bottom < dst.top) return true;
  const EkRect& c = target.clip;
  // Wide arithmetic: clip and source offsets may lie far apart.
  int64_t x0 = dst.left, y0 = dst.top, x1 = dst.right, y1 = dst.bottom, sx = src.x, sy = src.y;
  if (x0 < c.left) {
    sx += c.left - x0;
    x0 = c.left;
  }
  if (y0 < c.top) {
    sy += c.top - y0;
    y0 = c.top;
  }
  // A negative source offset cuts the destination instead: x0 = 10 with sx = -3 becomes x0 = 13,
  // sx = 0. This follows the clip step, which may already have raised sx.
  if (sx < 0) {
    x0 -= sx;
    sx = 0;
  }
  if (sy < 0) {
    y0 -= sy;
    sy = 0;
  }
  x1 = std::min<int64_t>(x1, c.right);
  y1 = std::min<int64_t>(y1, c.bottom);
  // The last column read is x1 - x0 + sx. With width 8, sx 5, x0 10 and x1 20 that is 15, so x1
  // becomes 12 and columns 5 to 7 are read.
  if (x1 - x0 + sx >= source.width) x1 = source.width - sx + x0 - 1;
  if (y1 - y0 + sy >= source.height) y1 = source.height - sy + y0 - 1;
  if (x1 < x0 || y1 < y0) return true;
  // What remains lies inside the clip and the source, so it fits 32 bits.
  dst = EkRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1), static_cast<int32_t>(y1)};
  src = EkPoint{static_cast<int32_t>(sx), static_cast<int32_t>(sy)};
  return false;
}

void EkDrawerToEkBitmap::BitBltCopy(EkBitmap& bitmap, EkRect dst, const EkBitmap& source, int32_t sx, int32_t sy) {
  EkPoint src{sx, sy};
  if (EkClipBlit(bitmap, dst, src, source)) return;
  const EkColor* from = source.Pixels() + int64_t{src.y} * source.width + src.x;
  EkColor* to = bitmap.Pixels() + int64_t{dst.top} * bitmap.width + dst.left;
  ImageCopy32(from, source.width * 4, to, bitmap.width * 4, dst.right - dst.left + 1, dst.bottom - dst.top + 1);
}

namespace {

int32_t OutCode(const EkRectD& r, const EkVector2& p) {
  return (p.x < r.left ? 1 : 0) | (p.x > r.right ? 2 : 0) | (p.y < r.top ? 4 : 0) | (p.y > r.bottom ? 8 : 0);
}

// Moves the point q of the segment p0-p1 along it to the row y.
void ToRow(EkVector2& q, const EkVector2& p0, const EkVector2& p1, double y) {
  // q is p0 or p1 itself, so x must be computed before q.y changes the divisor.
  q.x = q.x + (p1.x - p0.x) * (y - q.y) / (p1.y - p0.y);
  q.y = y;
}

}  // namespace

bool EkClipLineDouble(const EkRectD& r, EkVector2& p0, EkVector2& p1) {
  // The negated tests also reject NaN edges.
  if (!(r.left + 1e-50 < r.right) || !(r.top + 1e-50 < r.bottom)) return false;
  // Once ordered by x and past the shared-side test, only p0 can lie left and only p1 right, so
  // the divisions below have a nonzero width. The caller may get its points back swapped.
  if (p1.x < p0.x) std::swap(p0, p1);
  int32_t c0 = OutCode(r, p0), c1 = OutCode(r, p1);
  if (c0 & c1) return false;
  int32_t both = c0 | c1;
  if (both & 1) {
    p0.y = p0.y + (r.left - p0.x) * (p1.y - p0.y) / (p1.x - p0.x);
    p0.x = r.left;
  }
  if (both & 2) {
    p1.y = p1.y - (p1.y - p0.y) * (p1.x - r.right) / (p1.x - p0.x);
    p1.x = r.right;
  }
  // Moving an end changes its y, so a segment passing outside a corner may only now prove to be
  // wholly above or below. Returning false here can leave the points altered.
  c0 = OutCode(r, p0);
  c1 = OutCode(r, p1);
  if (c0 & c1) return false;
  both = c0 | c1;
  if (both & 4) ToRow(r.top > p0.y ? p0 : p1, p0, p1, r.top);
  if (both & 8) ToRow(p0.y > r.bottom ? p0 : p1, p0, p1, r.bottom);
  return true;
}

bool EkBitmapClipLineDouble(const EkBitmap& bitmap, EkVector2& p0, EkVector2& p1) {
  const EkRect& c = bitmap.clip;
  return EkClipLineDouble(EkRectD{static_cast<double>(c.left), static_cast<double>(c.top), static_cast<double>(c.right),
                                  static_cast<double>(c.bottom)},
                          p0, p1);
}
