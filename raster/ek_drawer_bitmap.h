// EkDrawerToEkBitmap: the drawer that paints into a 32-bit EkBitmap. Its shape
// families are static templates over the pixel operator that need no drawer
// object: any type with PlotCoverage(bitmap, x, y, coverage) works, and every
// EkPixelOp<1..16> is instantiated once in the library.
//
// Shared rules of the curved shapes: square roots are taken in double of an
// exact argument and stored as float; float sums are formed in double and
// rounded to float only where noted; conversions to int truncate toward zero.
// Every plotted pixel lies inside the bitmap's clip rectangle. Radii above
// 46340 (where r * r overflows) draw nothing.
#pragma once

#include "core/ek_geometry.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer.h"
#include "raster/ek_pixel_op.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>

class EkTextLayout;
struct EkTextRun;

// As a drawer it paints into its bitmap (not owned); each drawing slot picks
// its operator instance once per call. Style questions (slots 3-12) go on to
// the target, so a plain bitmap drawer must not be asked them.
class EkDrawerToEkBitmap : public EkDrawer {
 public:
  static constexpr int32_t kMaxRadius = 46340;

  EkBitmap* bitmap = nullptr;
  // Opaque shapes go through the system when set and the bitmap has a system bitmap.
  uint8_t systemDrawing = 0;

  int32_t GetWidth() override { return bitmap->width; }
  int32_t GetHeight() override { return bitmap->height; }
  EkRect GetClipRect() override { return bitmap->clip; }
  void SetClipRect(const EkRect& rect) override { bitmap->SetClipRect(rect); }
  void BitBlt(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t sx, int32_t sy,
              int32_t alpha, int32_t op) override;
  void PatBlt(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t srcLeft,
              int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t alpha, int32_t op) override;
  void DrawAlphaMask(int32_t left, int32_t top, int32_t right, int32_t bottom, EkAlphaMask& mask, int32_t mx,
                     int32_t my, EkColor color, int32_t op) override;
  void StretchBlt(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t srcLeft,
                  int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t alpha, int32_t op) override;
  void StretchBltH(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t srcLeft,
                   int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t alpha, int32_t op) override;
  void StretchBltV(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t srcLeft,
                   int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t alpha, int32_t op) override;
  // A shadow in the inverted colour at (+1, +1) first when the font's line is
  // over 10 pixels and ((A + 1) shadow alpha) >> 8 is not 0, then the text.
  // Failures end the call; what was drawn stays.
  void AlignedTextOut(EkFont* font, int32_t left, int32_t top, int32_t right, int32_t bottom, const EkString& text,
                      int32_t align, EkColor color, int32_t op) override;
  void MoveTo(int32_t x, int32_t y) override {
    bitmap->penX = x;
    bitmap->penY = y;
  }
  void LineTo(int32_t x, int32_t y, EkColor color, int32_t op) override;
  void MoveToF(double x, double y) override {
    bitmap->penXF = x;
    bitmap->penYF = y;
  }
  void LineToF(double x, double y, EkColor color, int32_t op) override;
  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, EkColor color, int32_t op) override;
  void FillRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, EkColor color, int32_t op) override;
  void FillRectangleGradient(int32_t left, int32_t top, int32_t right, int32_t bottom, EkColor color1, EkColor color2,
                             int32_t direction, int32_t op) override;
  void RoundRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t radius, EkColor color,
                      int32_t op) override;
  void FillRoundRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t radius, EkColor color,
                          int32_t op) override;
  void Circle(int32_t cx, int32_t cy, int32_t radius, EkColor color, int32_t op) override;
  void FillCircle(int32_t cx, int32_t cy, int32_t radius, EkColor color, int32_t op) override;
  // On the system path the outline is closed (last point joined to the first).
  void PolyLine(const EkList<EkPoint>& points, EkColor color, int32_t op) override;
  void FillPolygon(const EkList<EkPoint>& points, EkColor color, int32_t op) override;
  // Opaque black outside the clip rectangle.
  EkColor GetPixel(int32_t x, int32_t y) override;
  // Stores the colour as it is; nothing outside the clip rectangle.
  void SetPixel(int32_t x, int32_t y, EkColor color) override;

  // The bitmap as a 32-bit system bitmap of that size whose memory is its
  // pixels; one of that size (not a palette one) stays as it is, sizes below 1
  // leave it empty.
  static void CreateBitmap(EkBitmap& bitmap, int32_t width, int32_t height);
  // After its pixels changed: drops a non-empty bitmap's premultiplied copy.
  static void UpdateBitmap(EkBitmap& bitmap);
  // Makes the premultiplied copy that system blends read, unless there is one;
  // false for an empty bitmap or when it cannot be made.
  static bool PrepareBitmap(EkBitmap& bitmap);

  // The fast fill: the rectangle cut to the clip (not reordered) set to the
  // colour's four bytes.
  static void FillRectangleCopy(EkBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                EkColor color);
  // One FillRectangle of the drawer per column (direction 1) or row, each byte
  // (c1 (255 - w) + c2 w) >> 8 with w going 0..255 across the lines.
  static void FillGradientLines(EkDrawer& drawer, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                EkColor color1, EkColor color2, int32_t direction, int32_t op);

  // Anti-aliased one-pixel outline of the circle of centre and radius: the four
  // axis pixels, then per column of one octant an outer and an inner pixel
  // whose coverages add up to 255, mirrored eight ways; no pixel twice.
  // Nothing when the bounding square misses the clip rectangle. A negative
  // radius draws the circle of -radius when its square lies wholly inside.
  template <class PixelOp>
  static void CircleT(EkBitmap& bitmap, const EkPoint& centre, int32_t radius, PixelOp op);

  // Solid disc, rows top to bottom; coverage falls from 255 at distance r to 0
  // at r + 1. The first drawn row above the centre and the last drawn row get a
  // coverage per pixel, the other rows only at their two ends. Radius 0 or
  // below draws nothing.
  template <class PixelOp>
  static void FillCircleT(EkBitmap& bitmap, const EkPoint& centre, int32_t radius, PixelOp op);

  // One-pixel outline of the inclusive rectangle with corner arcs of radius
  // min(radius, (right - left) / 2, (bottom - top) / 2); radius 0 is the plain
  // border. Nothing for right < left, bottom < top or a negative radius.
  template <class PixelOp>
  static void RoundRectangleT(EkBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              int32_t radius, PixelOp op);

  // The filled shape: three bands at 255, then the corner rows with edge
  // coverage (whole-row coverage in the rectangle's top and bottom rows).
  // Radius 0 fills every pixel of the rectangle at 255. Nothing for right <
  // left, bottom < top or a negative radius.
  template <class PixelOp>
  static void FillRoundRectangleT(EkBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  int32_t radius, PixelOp op);

  // One-to-one transfer of the source from (sx, sy) into dst (inclusive)
  // through PlotColor; the operator colour's A is the overall alpha.
  template <class PixelOp>
  static void BitBltT(EkBitmap& bitmap, EkRect dst, const EkBitmap& source, int32_t sx, int32_t sy, PixelOp op);
  // Exact copy of all four bytes of every pixel.
  static void BitBltCopy(EkBitmap& bitmap, EkRect dst, const EkBitmap& source, int32_t sx, int32_t sy);

  // The operator's colour through the mask, mask pixel (mx, my) on the
  // rectangle's top-left corner: every pixel of the clipped rectangle, or only
  // the runs of the mask's span list when it has one (raster/ek_drawer_mask.h).
  template <class PixelOp>
  static void DrawAlphaMaskT(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const EkAlphaMask& mask,
                             int32_t mx, int32_t my, PixelOp op);
  // Lays the text out in the box (platform/ek_text_layout.h) and draws it;
  // TextOutT draws from a started layout, line by line (raster/ek_drawer_text.cpp);
  // with a run it also records the run's ink for the text-run probe.
  template <class PixelOp>
  static void AlignedTextOutT(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const EkString& text,
                              EkFont* font, int32_t flags, PixelOp op, EkTextRun* run = nullptr);
  template <class PixelOp>
  static void TextOutT(EkBitmap& bitmap, EkTextLayout layout, PixelOp op, EkTextRun* run = nullptr);

  // One row (column) at coverage 255, ends in either order, cut to the clip.
  template <class PixelOp>
  static void HorzSpanT(EkBitmap& bitmap, int32_t x0, int32_t y, int32_t x1, PixelOp op);
  template <class PixelOp>
  static void VertSpanT(EkBitmap& bitmap, int32_t x, int32_t y0, int32_t y1, PixelOp op);
  // Top row, bottom row, then both columns over the rows strictly between
  // them: a one-row rectangle gets its row twice, a one-column one its column.
  template <class PixelOp>
  static void RectangleT(EkBitmap& bitmap, const EkRect& rect, PixelOp op);
  // Every pixel of the rectangle cut to the clip; right < left or bottom < top
  // fills nothing.
  template <class PixelOp>
  static void FillRectangleT(EkBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, PixelOp op);

  // Scaled and tiled transfers (raster/ek_drawer_stretch.h): one bilinear
  // sample (StretchBlt*) or one source pixel (PatBltT) per destination pixel
  // through PlotColor. StretchBltHT repeats source rows sy0..sy1 downwards,
  // StretchBltVT columns sx0..sx1 across, both from the unclipped start;
  // PatBltT repeats the source rectangle from (ox, oy).
  template <class PixelOp>
  static void StretchBltT(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const EkBitmap& source,
                          float sx0, float sy0, float sx1, float sy1, PixelOp op);
  template <class PixelOp>
  static void StretchBltHT(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const EkBitmap& source,
                           float sx0, int32_t sy0, float sx1, int32_t sy1, PixelOp op);
  template <class PixelOp>
  static void StretchBltVT(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const EkBitmap& source,
                           int32_t sx0, float sy0, int32_t sx1, float sy1, PixelOp op);
  template <class PixelOp>
  static void PatBltT(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const EkBitmap& source,
                      int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, PixelOp op, int32_t ox, int32_t oy);

  // Lines and polygons (raster/ek_drawer_lines.h). DrawLineT: anti-aliased,
  // one pixel wide, both ends at full coverage; LineToT and PolyLineT move
  // the bitmap's pen; DrawLineFT and LineToFT take double end points and the
  // double pen. FillPolygonT: full coverage, no anti-aliasing.
  template <class PixelOp>
  static void DrawLineT(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixelOp op);
  template <class PixelOp>
  static void LineToT(EkBitmap& bitmap, const EkPoint& point, PixelOp op);
  template <class PixelOp>
  static void PolyLineT(EkBitmap& bitmap, const EkList<EkPoint>& points, PixelOp op);
  template <class PixelOp>
  static void DrawLineFT(EkBitmap& bitmap, double x0, double y0, double x1, double y1, PixelOp op);
  template <class PixelOp>
  static void LineToFT(EkBitmap& bitmap, const EkVector2& point, PixelOp op);
  template <class PixelOp>
  static void FillPolygonT(EkBitmap& bitmap, const EkList<EkPoint>& points, PixelOp op);

 protected:
  // True when an opaque shape of this colour and operator goes to the system:
  // the bitmap has a system bitmap, and the system-drawing flag is set unless always.
  bool SystemShapes(EkColor color, int32_t op, bool always) const;

 private:
  void RoundShape(const char* name, bool filled, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  int32_t radius, EkColor color, int32_t op);
  void CircleShape(const char* name, bool filled, int32_t cx, int32_t cy, int32_t radius, EkColor color, int32_t op);
};

// Clips a transfer of the source from src into dst against the target's clip
// and the source's size, rewriting both; true when nothing remains.
bool EkClipBlit(const EkBitmap& target, EkRect& dst, EkPoint& src, const EkBaseBitmap& source);

// Clips the segment p0-p1 to the rectangle, leaving p0 the left end; false when
// nothing is visible (the points may have changed). A rectangle without width
// or height accepts nothing.
bool EkClipLineDouble(const EkRectD& rect, EkVector2& p0, EkVector2& p1);
// EkClipLineDouble against the bitmap's clip rectangle.
bool EkBitmapClipLineDouble(const EkBitmap& bitmap, EkVector2& p0, EkVector2& p1);

namespace ekraster {

// Columns x0..x1 of row y, already clipped; operators with a span step use it.
template <class PixelOp>
inline void PlotSpan(EkBitmap& bitmap, const PixelOp& op, int32_t x0, int32_t x1, int32_t y, uint8_t coverage) {
  if constexpr (requires { op.PlotSpan(bitmap, x0, x1, y, coverage); }) {
    if (x0 <= x1) op.PlotSpan(bitmap, x0, x1, y, coverage);
  } else {
    for (int32_t x = x0; x <= x1; ++x) op.PlotCoverage(bitmap, x, y, coverage);
  }
}

// Wide coordinates: an arc's outer pixel may lie one beyond the radius.
template <class PixelOp>
inline void PlotClipped(EkBitmap& bitmap, const PixelOp& op, int64_t x, int64_t y, uint8_t coverage) {
  const EkRect& c = bitmap.clip;
  if (c.left <= x && x <= c.right && c.top <= y && y <= c.bottom)
    op.PlotCoverage(bitmap, static_cast<int32_t>(x), static_cast<int32_t>(y), coverage);
}

// Columns x0..x1 of row y at one coverage, cut to the clip rectangle.
template <class PixelOp>
inline void PlotRow(EkBitmap& bitmap, const PixelOp& op, int32_t y, int32_t x0, int32_t x1, uint8_t coverage) {
  if (y < bitmap.clip.top || y > bitmap.clip.bottom) return;
  x0 = std::max(x0, bitmap.clip.left);
  x1 = std::min(x1, bitmap.clip.right);
  PlotSpan(bitmap, op, x0, x1, y, coverage);
}

// Rows y0..y1 of column x at one coverage, cut to the clip rectangle.
template <class PixelOp>
inline void PlotColumn(EkBitmap& bitmap, const PixelOp& op, int32_t x, int32_t y0, int32_t y1, uint8_t coverage) {
  if (x < bitmap.clip.left || x > bitmap.clip.right) return;
  y0 = std::max(y0, bitmap.clip.top);
  y1 = std::min(y1, bitmap.clip.bottom);
  for (int32_t y = y0; y <= y1; ++y) op.PlotCoverage(bitmap, x, y, coverage);
}

// One column i of an arc of radius r: s = sqrt(r^2 - i^2) as float, the outer
// pixel's offset o = trunc(s + 1) and its coverage b = trunc(255 - 255 (o - s)).
struct ArcColumn {
  int32_t o;
  uint8_t b;

  static ArcColumn At(int32_t r2, int32_t i) {
    const float s = static_cast<float>(std::sqrt(static_cast<double>(r2 - i * i)));
    const auto o = static_cast<int32_t>(static_cast<double>(s) + 1.0);
    const float f = static_cast<float>(static_cast<double>(o) - static_cast<double>(s));
    return {o, static_cast<uint8_t>(static_cast<int32_t>(255.0 - 255.0 * static_cast<double>(f)))};
  }
};

// The eight-way arcs of radius r >= 1 around four corner centres (one centre
// for a circle): offsets +x / +y go from cxR / cyB, -x / -y from cxL / cyT.
template <class PixelOp>
void PlotArcs(EkBitmap& bitmap, const PixelOp& op, int64_t cxL, int64_t cxR, int64_t cyT, int64_t cyB, int32_t r) {
  const int32_t r2 = r * r;
  auto outer4 = [&](int32_t i, int32_t o, uint8_t c) {
    PlotClipped(bitmap, op, cxR + i, cyB + o, c);
    PlotClipped(bitmap, op, cxR + i, cyT - o, c);
    PlotClipped(bitmap, op, cxL - i, cyB + o, c);
    PlotClipped(bitmap, op, cxL - i, cyT - o, c);
  };
  auto mirrored4 = [&](int32_t i, int32_t o, uint8_t c) {
    PlotClipped(bitmap, op, cxR + o, cyB + i, c);
    PlotClipped(bitmap, op, cxR + o, cyT - i, c);
    PlotClipped(bitmap, op, cxL - o, cyB + i, c);
    PlotClipped(bitmap, op, cxL - o, cyT - i, c);
  };
  int32_t i = 1;
  ArcColumn col = ArcColumn::At(r2, i);
  while (col.o > i + 1) {
    outer4(i, col.o, col.b);
    mirrored4(i, col.o, col.b);
    if (col.b != 255) {
      const auto inner = static_cast<uint8_t>(255 - col.b);
      outer4(i, col.o - 1, inner);
      mirrored4(i, col.o - 1, inner);
    }
    ++i;
    col = ArcColumn::At(r2, i);
  }
  outer4(i, col.o, col.b);
  if (col.o <= i) return;  // the diagonal pixels only
  mirrored4(i, col.o, col.b);
  // The inner pixels lie on the diagonals; their mirrored twins are the same pixels.
  if (col.b != 255) outer4(i, col.o - 1, static_cast<uint8_t>(255 - col.b));
}

// Coverage at offsets (i, j) from a centre of radius rf: 255 up to distance r,
// falling linearly to 0 at r + 1.
inline uint8_t DiscCoverage(float rf, int32_t i, int32_t j) {
  const float d = static_cast<float>(std::sqrt(static_cast<double>(int64_t{i} * i + int64_t{j} * j)));
  const float e = static_cast<float>(static_cast<double>(rf) - static_cast<double>(d));
  return static_cast<uint8_t>(static_cast<int32_t>(255.0 * std::clamp(static_cast<double>(e) + 1.0, 0.0, 1.0)));
}

// The corner radius of a rectangle: min(radius, half width, half height), or
// -1 when nothing is to be drawn.
inline int32_t CornerRadius(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t radius) {
  if (right < left || bottom < top || radius < 0) return -1;
  const int64_t hw = (int64_t{right} - left) / 2;
  const int64_t hh = (int64_t{bottom} - top) / 2;
  const auto r = static_cast<int32_t>(std::min({int64_t{radius}, hw, hh}));
  return r > EkDrawerToEkBitmap::kMaxRadius ? -1 : r;
}

// True when the square of the circle misses the clip rectangle.
inline bool OutsideClip(const EkBitmap& bitmap, const EkPoint& c, int32_t r) {
  return int64_t{c.x} - r > bitmap.clip.right || int64_t{c.x} + r < bitmap.clip.left ||
         int64_t{c.y} - r > bitmap.clip.bottom || int64_t{c.y} + r < bitmap.clip.top;
}

}  // namespace ekraster

template <class PixelOp>
void EkDrawerToEkBitmap::CircleT(EkBitmap& bitmap, const EkPoint& centre, int32_t radius, PixelOp op) {
  using namespace ekraster;
  if (radius > kMaxRadius || radius < -kMaxRadius || OutsideClip(bitmap, centre, radius)) return;
  const int32_t cx = centre.x, cy = centre.y, r = radius;
  PlotClipped(bitmap, op, cx, cy + r, 255);
  PlotClipped(bitmap, op, cx, cy - r, 255);
  PlotClipped(bitmap, op, cx + r, cy, 255);
  PlotClipped(bitmap, op, cx - r, cy, 255);
  if (r * r - 1 < 0) return;
  PlotArcs(bitmap, op, cx, cx, cy, cy, std::abs(r));
}

template <class PixelOp>
void EkDrawerToEkBitmap::FillCircleT(EkBitmap& bitmap, const EkPoint& centre, int32_t radius, PixelOp op) {
  using namespace ekraster;
  if (radius <= 0 || radius > kMaxRadius || OutsideClip(bitmap, centre, radius)) return;
  const int32_t cx = centre.x, cy = centre.y, r = radius;
  const EkRect& clip = bitmap.clip;
  const int32_t r2 = r * r;
  const auto rf = static_cast<float>(r);
  const int32_t jfirst = std::max(-r, clip.top - cy);
  const int32_t jlast = std::min(r, clip.bottom - cy);
  for (int32_t j = jfirst; j <= jlast; ++j) {
    const double t = static_cast<double>(static_cast<float>(std::abs(j))) - 0.5;
    const auto w = static_cast<float>(static_cast<double>(r2) - t * t);
    if (w < 0) continue;
    const float s = static_cast<float>(std::sqrt(static_cast<double>(w)));
    const auto hw = static_cast<int32_t>(static_cast<double>(s) + 0.5);
    const int32_t a = std::max(-hw, clip.left - cx);
    const int32_t b = std::min(hw, clip.right - cx);
    if (a > b) continue;
    const int32_t y = cy + j;
    if ((j == jfirst && jfirst < 0) || j == jlast) {
      for (int32_t i = a; i <= b; ++i) op.PlotCoverage(bitmap, cx + i, y, DiscCoverage(rf, i, j));
      continue;
    }
    op.PlotCoverage(bitmap, cx + a, y, DiscCoverage(rf, a, j));
    PlotSpan(bitmap, op, cx + a + 1, cx + b - 1, y, 255);
    if (b > a) op.PlotCoverage(bitmap, cx + b, y, DiscCoverage(rf, b, j));
  }
}

template <class PixelOp>
void EkDrawerToEkBitmap::RoundRectangleT(EkBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                         int32_t radius, PixelOp op) {
  using namespace ekraster;
  const int32_t r = CornerRadius(left, top, right, bottom, radius);
  if (r < 0) return;
  if (r == 0) {
    PlotRow(bitmap, op, top, left, right, 255);
    if (bottom != top) PlotRow(bitmap, op, bottom, left, right, 255);
    if (int64_t{bottom} - top < 2) return;
    PlotColumn(bitmap, op, left, top + 1, bottom - 1, 255);
    if (right != left) PlotColumn(bitmap, op, right, top + 1, bottom - 1, 255);
    return;
  }
  const int32_t cxL = left + r, cxR = right - r, cyT = top + r, cyB = bottom - r;
  PlotRow(bitmap, op, top, cxL, cxR - 1, 255);
  PlotRow(bitmap, op, bottom, cxL, cxR - 1, 255);
  PlotColumn(bitmap, op, left, cyT, cyB - 1, 255);
  PlotColumn(bitmap, op, right, cyT, cyB - 1, 255);
  PlotClipped(bitmap, op, cxR, bottom, 255);
  PlotClipped(bitmap, op, cxR, top, 255);
  PlotClipped(bitmap, op, right, cyB, 255);
  PlotClipped(bitmap, op, left, cyB, 255);
  PlotArcs(bitmap, op, cxL, cxR, cyT, cyB, r);
}

template <class PixelOp>
void EkDrawerToEkBitmap::FillRoundRectangleT(EkBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                             int32_t radius, PixelOp op) {
  using namespace ekraster;
  const int32_t r = CornerRadius(left, top, right, bottom, radius);
  if (r < 0) return;
  const EkRect& clip = bitmap.clip;
  auto band = [&](int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
    for (int32_t y = std::max(y0, clip.top), last = std::min(y1, clip.bottom); y <= last; ++y)
      PlotRow(bitmap, op, y, x0, x1, 255);
  };
  if (r == 0) {
    band(top, bottom, left, right);
    return;
  }
  const int32_t cxL = left + r, cxR = right - r, cyT = top + r, cyB = bottom - r;
  band(top, cyT - 1, cxL, cxR - 1);
  band(cyB, bottom, cxL, cxR - 1);
  band(cyT, cyB - 1, left, right);
  const auto rf = static_cast<float>(r);
  const auto edge = static_cast<double>(0.99f);
  for (int32_t j = -r; j <= r; ++j) {
    const int32_t y = j < 0 ? cyT + j : cyB + j;
    if (y < clip.top || y > clip.bottom) continue;
    const auto t = static_cast<float>(static_cast<double>(static_cast<float>(std::abs(j))) - 0.5);
    const auto q = static_cast<float>(static_cast<double>(t) * t);
    const auto w = static_cast<float>(static_cast<double>(r * r) - q);
    const float s = static_cast<float>(std::sqrt(static_cast<double>(w)));
    const auto h = static_cast<int32_t>(static_cast<double>(s) + edge);
    if (j == -r || j == r) {
      for (int32_t x = cxL - h; x < cxL; ++x) PlotClipped(bitmap, op, x, y, DiscCoverage(rf, x - cxL, j));
      for (int32_t x = cxR; x <= cxR + h; ++x) PlotClipped(bitmap, op, x, y, DiscCoverage(rf, x - cxR, j));
      continue;
    }
    PlotClipped(bitmap, op, cxL - h, y, DiscCoverage(rf, -h, j));
    PlotRow(bitmap, op, y, cxL - h + 1, cxL - 1, 255);
    PlotRow(bitmap, op, y, cxR, cxR + h - 1, 255);
    PlotClipped(bitmap, op, cxR + h, y, DiscCoverage(rf, h, j));
  }
}

template <class PixelOp>
void EkDrawerToEkBitmap::BitBltT(EkBitmap& bitmap, EkRect dst, const EkBitmap& source, int32_t sx, int32_t sy,
                                 PixelOp op) {
  EkPoint src{sx, sy};
  if (EkClipBlit(bitmap, dst, src, source)) return;
  const EkColor* in = source.Pixels();
  for (int32_t y = dst.top; y <= dst.bottom; ++y) {
    const EkColor* row = in + int64_t{src.y + y - dst.top} * source.width + src.x;
    if constexpr (std::is_same_v<PixelOp, EkPixelOp<EkColorOp::Alphablend>>)
      ekraster::BlendCopyRow(bitmap.Pixels() + int64_t{y} * bitmap.width + dst.left, row, dst.right - dst.left + 1,
                             op.color.a);
    else
      for (int32_t x = dst.left; x <= dst.right; ++x) op.PlotColor(bitmap, x, y, row[x - dst.left]);
  }
}

template <class PixelOp>
void EkDrawerToEkBitmap::HorzSpanT(EkBitmap& bitmap, int32_t x0, int32_t y, int32_t x1, PixelOp op) {
  if (x1 < x0) std::swap(x0, x1);
  ekraster::PlotRow(bitmap, op, y, x0, x1, 255);
}

template <class PixelOp>
void EkDrawerToEkBitmap::VertSpanT(EkBitmap& bitmap, int32_t x, int32_t y0, int32_t y1, PixelOp op) {
  if (y1 < y0) std::swap(y0, y1);
  ekraster::PlotColumn(bitmap, op, x, y0, y1, 255);
}

template <class PixelOp>
void EkDrawerToEkBitmap::RectangleT(EkBitmap& bitmap, const EkRect& rect, PixelOp op) {
  HorzSpanT(bitmap, rect.left, rect.top, rect.right, op);
  HorzSpanT(bitmap, rect.left, rect.bottom, rect.right, op);
  const int64_t first = int64_t{std::min(rect.top, rect.bottom)} + 1;
  const int64_t last = int64_t{std::max(rect.top, rect.bottom)} - 1;
  if (first > last) return;
  VertSpanT(bitmap, rect.left, static_cast<int32_t>(first), static_cast<int32_t>(last), op);
  VertSpanT(bitmap, rect.right, static_cast<int32_t>(first), static_cast<int32_t>(last), op);
}

template <class PixelOp>
void EkDrawerToEkBitmap::FillRectangleT(EkBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                        PixelOp op) {
  const EkRect& c = bitmap.clip;
  left = std::max(left, c.left);
  right = std::min(right, c.right);
  for (int32_t y = std::max(top, c.top), last = std::min(bottom, c.bottom); y <= last; ++y)
    ekraster::PlotSpan(bitmap, op, left, right, y, 255);
}

// One instance per operator, made once in the library.
#define EK_SHAPE_INSTANCES(prefix, n)                                                                                  \
  prefix template void EkDrawerToEkBitmap::CircleT<EkPixelOp<n>>(EkBitmap&, const EkPoint&, int32_t, EkPixelOp<n>);    \
  prefix template void EkDrawerToEkBitmap::FillCircleT<EkPixelOp<n>>(EkBitmap&, const EkPoint&, int32_t,               \
                                                                     EkPixelOp<n>);                                    \
  prefix template void EkDrawerToEkBitmap::RoundRectangleT<EkPixelOp<n>>(EkBitmap&, int32_t, int32_t, int32_t,         \
                                                                         int32_t, int32_t, EkPixelOp<n>);              \
  prefix template void EkDrawerToEkBitmap::FillRoundRectangleT<EkPixelOp<n>>(EkBitmap&, int32_t, int32_t, int32_t,     \
                                                                             int32_t, int32_t, EkPixelOp<n>);          \
  prefix template void EkDrawerToEkBitmap::BitBltT<EkPixelOp<n>>(EkBitmap&, EkRect, const EkBitmap&, int32_t, int32_t, \
                                                                 EkPixelOp<n>);                                        \
  prefix template void EkDrawerToEkBitmap::HorzSpanT<EkPixelOp<n>>(EkBitmap&, int32_t, int32_t, int32_t,               \
                                                                   EkPixelOp<n>);                                      \
  prefix template void EkDrawerToEkBitmap::VertSpanT<EkPixelOp<n>>(EkBitmap&, int32_t, int32_t, int32_t,               \
                                                                   EkPixelOp<n>);                                      \
  prefix template void EkDrawerToEkBitmap::RectangleT<EkPixelOp<n>>(EkBitmap&, const EkRect&, EkPixelOp<n>);           \
  prefix template void EkDrawerToEkBitmap::FillRectangleT<EkPixelOp<n>>(EkBitmap&, int32_t, int32_t, int32_t, int32_t, \
                                                                        EkPixelOp<n>);
// Expands m(prefix, n) for every operator n, 1 to 16.
#define EK_FOR_EACH_PIXEL_OP(m, prefix)                                                                                \
  m(prefix, 1) m(prefix, 2) m(prefix, 3) m(prefix, 4) m(prefix, 5) m(prefix, 6) m(prefix, 7) m(prefix, 8) m(prefix, 9) \
      m(prefix, 10) m(prefix, 11) m(prefix, 12) m(prefix, 13) m(prefix, 14) m(prefix, 15) m(prefix, 16)
#define EK_SHAPE_INSTANCES_ALL(prefix) EK_FOR_EACH_PIXEL_OP(EK_SHAPE_INSTANCES, prefix)

EK_SHAPE_INSTANCES_ALL(extern)
