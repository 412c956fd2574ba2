// The software graphics device interface: opaque shapes, lines and single pixels.
#include "os/ek_os_gdi_core.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace ekos {

using namespace gdicore;

namespace {

// ---------------------------------------------------------------- shapes

using Span = std::pair<int64_t, int64_t>;  // [x0, x1)

// The row of the ellipse inscribed in (l, t, r, b): pixels whose centres lie inside.
Span EllipseRow(int64_t l, int64_t t, int64_t r, int64_t b, int64_t y) {
  if (r <= l || b <= t || y < t || y >= b) return {0, 0};
  double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
  double dy = (y + 0.5 - cy) / ry;
  double q = 1.0 - dy * dy;
  if (q < 0) return {0, 0};
  double half = rx * std::sqrt(q);
  auto x0 = static_cast<int64_t>(std::ceil(cx - half - 0.5));
  auto x1 = static_cast<int64_t>(std::floor(cx + half - 0.5)) + 1;
  return {std::max(x0, l), std::min(x1, r)};
}

// A shape with one run per row between top and bottom: the pen draws its
// 4-connected border, the brush the rest.
template <class RowFn>
void DrawRows(Target& t, Dc* dc, int64_t top, int64_t bottom, RowFn row) {
  bool pen = dc->pen->style != PS_NULL, brush = dc->brush->style != BS_NULL;
  auto at = [&](int64_t y) { return (y < top || y >= bottom) ? Span{0, 0} : row(y); };
  for (int64_t y = std::max<int64_t>(top, 0); y < std::min<int64_t>(bottom, t.height); ++y) {
    Span s = at(y);
    if (s.first >= s.second) continue;
    Span up = at(y - 1), down = at(y + 1);
    // The interior: inside the run's ends and below and above the next rows'
    // runs; the rest of the run is border. An outline visits no interior pixel.
    int64_t inner0 = std::max({s.first + 1, up.first, down.first});
    int64_t inner1 = std::min({s.second - 1, up.second, down.second});
    if (inner1 <= inner0 || up.first >= up.second || down.first >= down.second) inner0 = inner1 = s.second;
    if (pen) t.WriteColorRun(y, s.first, inner0, dc->pen->color);
    if (brush) t.WriteColorRun(y, inner0, inner1, dc->brush->color);
    if (pen) t.WriteColorRun(y, inner1, s.second, dc->pen->color);
  }
}

// Calls plot for the pixels of the line from (x0, y0) to (x1, y1), both ends
// included, that fall inside the target: one pixel per step of the longer axis.
template <class Plot>
void LinePixels(const Target& t, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Plot plot) {
  int64_t dx = x1 - x0, dy = y1 - y0;
  bool steep = std::llabs(dy) > std::llabs(dx);
  int64_t a0 = steep ? y0 : x0, a1 = steep ? y1 : x1, b0 = steep ? x0 : y0, b1 = steep ? x1 : y1;
  if (a1 < a0) {
    std::swap(a0, a1);
    std::swap(b0, b1);
  }
  int64_t da = a1 - a0, db = b1 - b0;
  int64_t limit = steep ? t.height : t.width;
  for (int64_t a = std::max<int64_t>(a0, 0); a <= std::min<int64_t>(a1, limit - 1); ++a) {
    int64_t b = b0;
    if (da > 0) {
      // round-half-up of b0 + (a - a0) * db / da
      __int128 num = static_cast<__int128>(2 * (a - a0)) * db + da;
      __int128 q = num / (2 * da);
      if (num % (2 * da) != 0 && num < 0) --q;
      b = b0 + static_cast<int64_t>(q);
    }
    plot(steep ? b : a, steep ? a : b);
  }
}

// Validates the context and makes its target; null when the call cannot draw.
Dc* DrawingDc(Handle hdc, Target& t) {
  Dc* dc = FindDc(hdc);
  if (!dc) return Fail<Dc>(EBADF);
  FromDc(t, dc);
  if (t.row0 && t.bpp != 32) return Fail<Dc>(EINVAL);
  return dc;
}

}  // namespace

// ---------------------------------------------------------------- shapes

namespace {
// Runs a drawing body on a validated context's target and presents the result.
template <class Body>
bool Draw(Handle hdc, Body body) {
  Lock l(G().lock);
  Target t;
  Dc* dc = DrawingDc(hdc, t);
  if (!dc) return false;
  if (t.row0) body(t, dc);
  t.Present();
  return true;
}

void Order(int32_t& a, int32_t& b) {
  if (b < a) std::swap(a, b);
}
}  // namespace

bool Rectangle(Handle hdc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!Allowed("Rectangle", hdc, {left, top, right, bottom})) return false;
  Order(left, right);
  Order(top, bottom);
  return Draw(hdc, [&](Target& t, Dc* dc) {
    if (dc->brush->style != BS_NULL || right <= left || bottom <= top) {
      DrawRows(t, dc, top, bottom, [&](int64_t) { return Span{left, right}; });
      return;
    }
    // An outline: its four spans, as the rows would draw them.
    if (dc->pen->style == PS_NULL) return;
    const COLORREF c = dc->pen->color;
    t.WriteColorRun(top, left, right, c);
    if (bottom - 1 > top) t.WriteColorRun(bottom - 1, left, right, c);
    const int64_t y0 = std::max<int64_t>(int64_t{top} + 1, 0), y1 = std::min<int64_t>(int64_t{bottom} - 1, t.height);
    const int64_t xl = left, xr = int64_t{right} - 1;
    const uint32_t bgr = Target::ShapeBytes(c);
    const bool hasLeft = xl >= 0 && xl < t.width, hasRight = xr >= 0 && xr < t.width;
    if (y1 <= y0 || (!hasLeft && !hasRight)) return;
    // Both sides of a row at once: one pass over the rows' pages.
    uint8_t* row = t.row0 + y0 * t.stride;
    for (int64_t y = y0; y < y1; ++y, row += t.stride) {
      for (int64_t x : {xl, xr}) {
        if (x < 0 || x >= t.width) continue;
        if (t.clip && !t.clip->Contains(static_cast<int32_t>(x), static_cast<int32_t>(y))) continue;
        uint8_t* d = row + x * 4;
        d[0] = static_cast<uint8_t>(bgr);
        d[1] = static_cast<uint8_t>(bgr >> 8);
        d[2] = static_cast<uint8_t>(bgr >> 16);
      }
    }
    t.Mark(hasLeft ? xl : xr, y0);
    t.Mark(hasRight ? xr : xl, y1 - 1);
  });
}

bool Ellipse(Handle hdc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!Allowed("Ellipse", hdc, {left, top, right, bottom})) return false;
  Order(left, right);
  Order(top, bottom);
  return Draw(hdc, [&](Target& t, Dc* dc) {
    DrawRows(t, dc, top, bottom, [&](int64_t y) { return EllipseRow(left, top, right, bottom, y); });
  });
}

bool RoundRect(Handle hdc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipseWidth,
               int32_t ellipseHeight) {
  if (!Allowed("RoundRect", hdc, {left, top, right, bottom, ellipseWidth, ellipseHeight})) return false;
  Order(left, right);
  Order(top, bottom);
  int64_t l = left, t0 = top, r = right, b = bottom;
  int64_t ew = std::clamp<int64_t>(ellipseWidth, 0, r - l), eh = std::clamp<int64_t>(ellipseHeight, 0, b - t0);
  return Draw(hdc, [&](Target& t, Dc* dc) {
    DrawRows(t, dc, t0, b, [&](int64_t y) {
      if (ew < 2 || eh < 2) return Span{l, r};
      bool topZone = y < t0 + eh / 2, bottomZone = y >= b - eh / 2;
      if (!topZone && !bottomZone) return Span{l, r};
      int64_t et = topZone ? t0 : b - eh;  // top of the corner ellipses' box
      Span left = EllipseRow(l, et, l + ew, et + eh, y), right = EllipseRow(r - ew, et, r, et + eh, y);
      if (left.first >= left.second || right.first >= right.second) return Span{0, 0};
      return Span{left.first, right.second};
    });
  });
}

bool Polygon(Handle hdc, const POINT* points, int32_t count) {
  if (!Allowed("Polygon", hdc, {count})) return false;
  if (!points || count < 2) return FailB(EINVAL);
  return Draw(hdc, [&](Target& t, Dc* dc) {
    if (dc->brush->style != BS_NULL) {
      // Even-odd rule on pixel centres.
      int64_t ymin = INT64_MAX, ymax = INT64_MIN;
      for (int32_t i = 0; i < count; ++i) {
        ymin = std::min<int64_t>(ymin, points[i].y);
        ymax = std::max<int64_t>(ymax, points[i].y);
      }
      std::vector<double> xs;
      for (int64_t y = std::max<int64_t>(ymin, 0); y < std::min<int64_t>(ymax, t.height); ++y) {
        double yc = y + 0.5;
        xs.clear();
        for (int32_t i = 0; i < count; ++i) {
          const POINT& a = points[i];
          const POINT& b = points[(i + 1) % count];
          if ((a.y <= yc) == (b.y <= yc)) continue;
          xs.push_back(a.x + (yc - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
          // pixels whose centre lies in [xs[k], xs[k + 1])
          auto x0 = static_cast<int64_t>(std::ceil(xs[k] - 0.5));
          auto x1 = static_cast<int64_t>(std::ceil(xs[k + 1] - 0.5));
          for (int64_t x = std::max<int64_t>(x0, 0); x < std::min<int64_t>(x1, t.width); ++x)
            if (t.Writable(x, y)) t.WriteColor(x, y, dc->brush->color);
        }
      }
    }
    if (dc->pen->style != PS_NULL) {
      for (int32_t i = 0; i < count; ++i) {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % count];
        LinePixels(t, a.x, a.y, b.x, b.y, [&](int64_t x, int64_t y) {
          if (t.Writable(x, y)) t.WriteColor(x, y, dc->pen->color);
        });
      }
    }
  });
}

COLORREF SetPixel(Handle hdc, int32_t x, int32_t y, COLORREF color) {
  if (!Allowed("SetPixel", hdc, {x, y, color})) return CLR_INVALID;
  bool written = false;
  if (!Draw(hdc, [&](Target& t, Dc*) {
        if (!t.Writable(x, y)) return;
        t.WriteColor(x, y, color);
        written = true;
      }))
    return CLR_INVALID;
  return written ? (color & 0xFFFFFF) : CLR_INVALID;
}

COLORREF GetPixel(Handle hdc, int32_t x, int32_t y) {
  Lock l(G().lock);
  Dc* dc = FindDc(hdc);
  if (!dc) return (SetLastError(EBADF), CLR_INVALID);
  Target t;
  FromDc(t, dc);
  if (!t.row0 || !t.Inside(x, y)) return CLR_INVALID;
  Pixel p = t.Read(x, y);
  return RGB(p.r, p.g, p.b);
}

bool DrawFocusRect(Handle hdc, const RECT* rect) {
  if (!rect) return FailB(EINVAL);
  if (!Allowed("DrawFocusRect", hdc, {rect->left, rect->top, rect->right, rect->bottom})) return false;
  int64_t l = rect->left, t0 = rect->top, r = rect->right, b = rect->bottom;
  if (r <= l || b <= t0) return Draw(hdc, [](Target&, Dc*) {});
  return Draw(hdc, [&](Target& t, Dc*) {
    auto flip = [&](int64_t x, int64_t y) {
      if (((x + y) & 1) != 0 || !t.Writable(x, y)) return;
      uint8_t* d = t.At(x, y);
      for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(255 - d[k]);
      t.Mark(x, y);
    };
    for (int64_t y = std::max<int64_t>(t0, 0); y < std::min<int64_t>(b, t.height); ++y) {
      if (y == t0 || y == b - 1) {
        for (int64_t x = std::max<int64_t>(l, 0); x < std::min<int64_t>(r, t.width); ++x) flip(x, y);
      } else {
        flip(l, y);
        if (r - 1 != l) flip(r - 1, y);
      }
    }
  });
}

}  // namespace ekos
