// Lines and polygon fill of EkDrawerToEkBitmap.
//
// DrawLineT: the segment is clipped, then walked from its left end (a
// vertical one in argument order) one major-axis step at a time; each step
// plots the pixel nearest the ideal line at 255 - |t| and, where the line is
// off its centre, the neighbour on that side at |t| (t in 1/256 pixel). Both
// ends get 255; no pixel is plotted twice by one call. Every plot is tested
// against the clip rectangle first.
//
// DrawLineFT: unit steps along the line from its left end (from its upper end
// when nearly vertical); each sample is spread over its four pixels with
// weights (fx + 1, 256 - fx) across and (fy, 255 - fy) down.
//
// FillPolygonT: an edge table of the non-horizontal edges sorted by top, an
// active list walked row by row (x recomputed from the end points, order kept
// by a stable two-way bubble sort), and spans from an edge to the next edge
// of the other direction; coincident edges of opposite directions (turning
// vertices) are passed over.
#pragma once

#include "raster/ek_drawer_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// Clips the segment a-b to the inclusive rectangle, a ending up the left end
// (the points may be exchanged); false when nothing is left. Products are
// formed wide, so any 32-bit coordinates work.
bool EkClipLine(const EkRect& rect, EkPoint& a, EkPoint& b);

namespace ekraster {

// The plot of the line families: PlotCoverage, or Plot for the checker.
template <class PixelOp>
inline void PlotIn(EkBitmap& bitmap, const PixelOp& op, int32_t x, int32_t y, int32_t coverage) {
  if (!bitmap.clip.Contains(x, y)) return;
  if constexpr (requires { op.Plot(bitmap, x, y, uint8_t{0}); })
    op.Plot(bitmap, x, y, static_cast<uint8_t>(coverage));
  else
    op.PlotCoverage(bitmap, x, y, static_cast<uint8_t>(coverage));
}

// a * b / c truncated, wide where the product needs it.
inline int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
  int64_t p;
  if (!__builtin_mul_overflow(a, b, &p)) return p / c;
  return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}

struct PolygonEdge {
  int32_t x, y;
  int32_t xTop, yTop;
  int32_t xBottom, yBottom;
  int32_t direction;  // +1 where the outline runs down along it, -1 up
};

// Paints the spans of row y from the active edges in x order.
template <class PixelOp>
void PolygonSpans(EkBitmap& bitmap, const PixelOp& op, const std::vector<PolygonEdge>& e, int32_t y) {
  const EkRect& clip = bitmap.clip;
  const auto n = static_cast<int64_t>(e.size());
  int32_t c = clip.left;
  int64_t k = 0;
  while (k < n) {
    const int32_t d = e[k].direction;
    c = std::max(c, e[k].x);
    ++k;
    while (k < n - 1) {
      if (k < n - 2 && e[k].x == e[k + 1].x && e[k].direction != e[k + 1].direction) {
        k += 2;  // a turning vertex neither opens nor closes
        continue;
      }
      if (e[k].direction != d) break;
      ++k;
    }
    if (k < n && e[k].x != e[k - 1].x)
      while (k < n - 2 && e[k + 1].direction != d) ++k;
    const int32_t l = e[std::min(k, n - 1)].x;
    if (c <= clip.right && l >= clip.left) {
      const int32_t end = std::max(std::min(l, clip.right), c);
      PlotSpan(bitmap, op, c, end, y, 255);
      c = end + 1;
    }
    ++k;
  }
}

// Walks the rows of the edge table (sorted here by top, then top x).
template <class PixelOp>
void FillPolygonScan(EkBitmap& bitmap, const PixelOp& op, std::vector<PolygonEdge>& table) {
  constexpr int64_t kWalk = 1 << 16;
  if (table.empty()) return;
  std::sort(table.begin(), table.end(), [](const PolygonEdge& a, const PolygonEdge& b) {
    return a.yTop != b.yTop ? a.yTop < b.yTop : a.xTop < b.xTop;
  });
  const EkRect& clip = bitmap.clip;
  std::vector<PolygonEdge> active;
  size_t next = 0;
  int64_t y = table[0].yTop;
  auto append = [&] {
    while (next < table.size() && table[next].yTop == y) active.push_back(table[next++]);
  };
  append();
  while (!active.empty() && y <= clip.bottom) {
    if (y >= clip.top) PolygonSpans(bitmap, op, active, static_cast<int32_t>(y));
    // The order of edges with equal x depends on the rows before, so rows are
    // walked one by one; only far above the clip (beyond kWalk rows) are they
    // passed in one step, up to the next edge's top at the most.
    int64_t to = y + 1;
    if (to < int64_t{clip.top} - kWalk) {
      to = int64_t{clip.top} - kWalk;
      if (next < table.size()) to = std::min<int64_t>(to, table[next].yTop);
    }
    std::erase_if(active, [&](const PolygonEdge& edge) { return edge.yBottom < to; });
    for (PolygonEdge& edge : active) {
      edge.y = static_cast<int32_t>(to);
      edge.x = static_cast<int32_t>(
          edge.xTop + MulDiv(int64_t{edge.xBottom} - edge.xTop, to - edge.yTop, int64_t{edge.yBottom} - edge.yTop));
    }
    y = to;
    append();
    // Stable two-way bubble sort: the list is nearly in order from the last row.
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (size_t i = 1; i < active.size(); ++i)
        if (active[i].x < active[i - 1].x) {
          std::swap(active[i], active[i - 1]);
          swapped = true;
        }
      if (!swapped) break;
      swapped = false;
      for (size_t i = active.size() - 1; i > 0; --i)
        if (active[i].x < active[i - 1].x) {
          std::swap(active[i], active[i - 1]);
          swapped = true;
        }
    }
  }
}

}  // namespace ekraster

template <class PixelOp>
void EkDrawerToEkBitmap::DrawLineT(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixelOp op) {
  using ekraster::PlotIn;
  EkPoint a{x0, y0}, b{x1, y1};
  if (!EkClipLine(bitmap.clip, a, b)) return;
  const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
  const bool xMajor = std::llabs(dx) > std::llabs(dy);
  const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  const int32_t majorStep = major < 0 ? -1 : 1, minorStep = minor < 0 ? -1 : 1;
  const int64_t m = std::llabs(major), n = std::llabs(minor);
  // The current pixel in (major, minor) coordinates.
  int32_t p = xMajor ? a.x : a.y, q = xMajor ? a.y : a.x;
  const int32_t end = xMajor ? b.x : b.y;
  auto plot = [&](int32_t pm, int32_t pn, int32_t coverage) {
    if (xMajor)
      PlotIn(bitmap, op, pm, pn, coverage);
    else
      PlotIn(bitmap, op, pn, pm, coverage);
  };
  int64_t e = -m, acc = 0;  // acc = 256 (e + m)
  while (p != end) {
    const auto t = static_cast<int32_t>(acc / (2 * m));
    plot(p, q, 255 - std::abs(t));
    if (t != 0) plot(p, t > 0 ? q + minorStep : q - minorStep, std::abs(t));
    e += 2 * n;
    acc += 512 * n;
    if (e >= 0) {
      e -= 2 * m;
      acc -= 512 * m;
      q += minorStep;
    }
    p += majorStep;
  }
  PlotIn(bitmap, op, b.x, b.y, 255);
}

template <class PixelOp>
void EkDrawerToEkBitmap::LineToT(EkBitmap& bitmap, const EkPoint& point, PixelOp op) {
  if (point.x == bitmap.penX && point.y == bitmap.penY) return;
  DrawLineT(bitmap, bitmap.penX, bitmap.penY, point.x, point.y, op);
  bitmap.penX = point.x;
  bitmap.penY = point.y;
}

template <class PixelOp>
void EkDrawerToEkBitmap::PolyLineT(EkBitmap& bitmap, const EkList<EkPoint>& points, PixelOp op) {
  if (points.IsEmpty()) return;
  bitmap.penX = points[0].x;
  bitmap.penY = points[0].y;
  for (int32_t i = 1; i < points.Count(); ++i) LineToT(bitmap, points[i], op);
}

template <class PixelOp>
void EkDrawerToEkBitmap::DrawLineFT(EkBitmap& bitmap, double x0, double y0, double x1, double y1, PixelOp op) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  EkVector2 a{x0, y0}, b{x1, y1};
  if (!EkBitmapClipLineDouble(bitmap, a, b)) return;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  double ux = 1, uy = 0;
  if (length != 0) {
    ux = dx * (1 / length);
    uy = dy * (1 / length);
  }
  auto spread = [&](double x, double y) {
    const auto ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
    const int32_t fx = std::clamp(static_cast<int32_t>(255 * (x - ix)), 0, 254);
    const int32_t fy = std::clamp(static_cast<int32_t>(255 * (y - iy)), 0, 254);
    const int32_t w[4] = {((fx + 1) * fy) >> 8, ((fx + 1) * (255 - fy)) >> 8, ((256 - fx) * fy) >> 8,
                          ((256 - fx) * (255 - fy)) >> 8};
    const int32_t px[4] = {ix + 1, ix + 1, ix, ix}, py[4] = {iy + 1, iy, iy + 1, iy};
    for (int32_t i = 0; i < 4; ++i)
      if (w[i] > 0) ekraster::PlotIn(bitmap, op, px[i], py[i], w[i]);
  };
  if (std::abs(ux) < 0.001) {
    // Nearly vertical: from the upper end towards the other.
    if (b.y < a.y) {
      std::swap(a, b);
      ux = -ux;
      uy = -uy;
    }
    for (double x = a.x, y = a.y; y <= b.y + 1.2e-38; x += ux, y += uy) spread(x, y);
    return;
  }
  for (double x = a.x, y = a.y; x <= b.x + 1.2e-38; x += ux, y += uy) spread(x, y);
}

template <class PixelOp>
void EkDrawerToEkBitmap::LineToFT(EkBitmap& bitmap, const EkVector2& point, PixelOp op) {
  if (std::abs(point.x - bitmap.penXF) < 1e-50 && std::abs(point.y - bitmap.penYF) < 1e-50) return;
  DrawLineFT(bitmap, bitmap.penXF, bitmap.penYF, point.x, point.y, op);
  bitmap.penXF = point.x;
  bitmap.penYF = point.y;
}

template <class PixelOp>
void EkDrawerToEkBitmap::FillPolygonT(EkBitmap& bitmap, const EkList<EkPoint>& points, PixelOp op) {
  const int32_t n = points.Count();
  std::vector<ekraster::PolygonEdge> table;
  for (int32_t i = 0; i < n; ++i) {
    const EkPoint& p = points[i == 0 ? n - 1 : i - 1];
    const EkPoint& q = points[i];
    if (p.y == q.y) continue;
    const bool up = p.y > q.y;
    const EkPoint& upper = up ? q : p;
    const EkPoint& lower = up ? p : q;
    table.push_back({upper.x, upper.y, upper.x, upper.y, lower.x, lower.y, up ? -1 : 1});
  }
  ekraster::FillPolygonScan(bitmap, op, table);
}

#define EK_LINE_INSTANCES(prefix, n)                                                                                 \
  prefix template void EkDrawerToEkBitmap::DrawLineT<EkPixelOp<n>>(EkBitmap&, int32_t, int32_t, int32_t, int32_t,    \
                                                                   EkPixelOp<n>);                                    \
  prefix template void EkDrawerToEkBitmap::LineToT<EkPixelOp<n>>(EkBitmap&, const EkPoint&, EkPixelOp<n>);           \
  prefix template void EkDrawerToEkBitmap::PolyLineT<EkPixelOp<n>>(EkBitmap&, const EkList<EkPoint>&, EkPixelOp<n>); \
  prefix template void EkDrawerToEkBitmap::DrawLineFT<EkPixelOp<n>>(EkBitmap&, double, double, double, double,       \
                                                                    EkPixelOp<n>);                                   \
  prefix template void EkDrawerToEkBitmap::LineToFT<EkPixelOp<n>>(EkBitmap&, const EkVector2&, EkPixelOp<n>);        \
  prefix template void EkDrawerToEkBitmap::FillPolygonT<EkPixelOp<n>>(EkBitmap&, const EkList<EkPoint>&, EkPixelOp<n>);
#define EK_LINE_INSTANCES_ALL(prefix) EK_FOR_EACH_PIXEL_OP(EK_LINE_INSTANCES, prefix)

EK_LINE_INSTANCES_ALL(extern)
extern template void EkDrawerToEkBitmap::DrawLineT<EkPixelOpChecker>(EkBitmap&, int32_t, int32_t, int32_t, int32_t,
                                                                     EkPixelOpChecker);
