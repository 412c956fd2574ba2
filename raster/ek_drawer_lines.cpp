// Segment clipping, the line and polygon instances, and the pen, polyline and
// polygon slots: opaque outlines and fills go through the system where it
// applies, everything else to the operator's instance.
#include "raster/ek_drawer_lines.h"

#include "raster/ek_drawer_system.h"

#include <utility>
#include <vector>

EK_LINE_INSTANCES_ALL()
template void EkDrawerToEkBitmap::DrawLineT<EkPixelOpChecker>(EkBitmap&, int32_t, int32_t, int32_t, int32_t,
                                                              EkPixelOpChecker);

namespace {

int32_t OutCode(const EkRect& r, const EkPoint& p) {
  return (p.x < r.left ? 1 : 0) | (p.x > r.right ? 2 : 0) | (p.y < r.top ? 4 : 0) | (p.y > r.bottom ? 8 : 0);
}

// Results lie between the segment's ends, so they fit 32 bits again.
int32_t Narrow(int64_t v) { return static_cast<int32_t>(v); }

}  // namespace

bool EkClipLine(const EkRect& r, EkPoint& a, EkPoint& b) {
  using ekraster::MulDiv;
  if (r.right < r.left || r.bottom < r.top) return false;
  if (a.x > b.x) std::swap(a, b);
  int32_t ca = OutCode(r, a), cb = OutCode(r, b);
  if ((ca & cb) != 0) return false;
  int32_t c = ca | cb;
  if ((c & 1) != 0) {
    a.y = Narrow(a.y + MulDiv(int64_t{b.y} - a.y, int64_t{r.left} - a.x, int64_t{b.x} - a.x));
    a.x = r.left;
  }
  if ((c & 2) != 0) {
    b.y = Narrow(b.y - MulDiv(int64_t{b.y} - a.y, int64_t{b.x} - r.right, int64_t{b.x} - a.x));
    b.x = r.right;
  }
  ca = OutCode(r, a);
  cb = OutCode(r, b);
  if ((ca & cb) != 0) return false;
  c = ca | cb;
  if ((c & 4) != 0) {
    if (a.y < r.top) {
      a.x = Narrow(a.x + MulDiv(int64_t{r.top} - a.y, int64_t{b.x} - a.x, int64_t{b.y} - a.y));
      a.y = r.top;
    } else {
      b.x = Narrow(b.x + MulDiv(int64_t{r.top} - b.y, int64_t{b.x} - a.x, int64_t{b.y} - a.y));
      b.y = r.top;
    }
  }
  if ((c & 8) != 0) {
    if (a.y > r.bottom) {
      a.x = Narrow(a.x - MulDiv(int64_t{b.x} - a.x, int64_t{a.y} - r.bottom, int64_t{b.y} - a.y));
      a.y = r.bottom;
    } else {
      b.x = Narrow(b.x - MulDiv(int64_t{b.x} - a.x, int64_t{b.y} - r.bottom, int64_t{b.y} - a.y));
      b.y = r.bottom;
    }
  }
  return true;
}

void EkDrawerToEkBitmap::LineTo(int32_t x, int32_t y, EkColor color, int32_t op) {
  EkWithPixelOp(op, color, [&](auto pixelOp) { LineToT(*bitmap, EkPoint{x, y}, pixelOp); });
}

void EkDrawerToEkBitmap::LineToF(double x, double y, EkColor color, int32_t op) {
  EkWithPixelOp(op, color, [&](auto pixelOp) { LineToFT(*bitmap, EkVector2{x, y}, pixelOp); });
}

namespace {

// The opaque outline or fill through the system where it applies, else the
// operator's instance of the family.
// The closed outline (hollow brush) or the filled shape through the system,
// with a one-pixel pen of the colour; the colour's alpha is not written.
void SystemPolygon(EkBitmap& target, const EkList<EkPoint>& points, EkColor color, bool fill) {
  std::vector<ekos::POINT> at;
  at.reserve(static_cast<size_t>(points.Count()));
  for (const EkPoint& p : points) at.push_back({p.x, p.y});
  ekraster::SystemShape(target, color, fill, [&](EkWin32DC& dc) { dc.Polygon(at.data(), points.Count()); });
}

// The opaque outline or fill through the system where it applies, else the
// operator's instance of the family.
template <class Family>
void Shape(const char* name, bool system, EkBitmap& target, const EkList<EkPoint>& points, EkColor color, int32_t op,
           bool fill, Family family) {
  EkCatchAll(name, [&] {
    if (system)
      SystemPolygon(target, points, color, fill);
    else
      EkWithPixelOp(op, color, family);
  });
}

}  // namespace

void EkDrawerToEkBitmap::PolyLine(const EkList<EkPoint>& points, EkColor color, int32_t op) {
  Shape("EkDrawerToEkBitmap::PolyLine", SystemShapes(color, op, false), *bitmap, points, color, op, false,
        [&](auto pixelOp) { PolyLineT(*bitmap, points, pixelOp); });
}

void EkDrawerToEkBitmap::FillPolygon(const EkList<EkPoint>& points, EkColor color, int32_t op) {
  Shape("EkDrawerToEkBitmap::FillPolygon", SystemShapes(color, op, false), *bitmap, points, color, op, true,
        [&](auto pixelOp) { FillPolygonT(*bitmap, points, pixelOp); });
}
