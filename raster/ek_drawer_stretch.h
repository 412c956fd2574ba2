// The scaled and tiled transfers of EkDrawerToEkBitmap. Each destination pixel
// takes one bilinear sample (StretchBltT, StretchBltHT, StretchBltVT) or one
// source pixel (PatBltT) through the operator's PlotColor; the operator
// colour's A is the overall alpha.
//
// A scaled axis maps destination d0..d1 onto source positions s0..s1 (floats;
// the first destination pixel samples s0, the last s1): step = (s1 - s0) /
// (d1 - d0) as float, 0 for one pixel. Clipping the destination start moves
// the source start by the cut pixels times the step; a negative source start
// moves the destination start right by trunc(-s0 / step) and restarts the
// source at 0; a source end at or past the bitmap's edge ends the destination
// where the source reaches its last pixel. Every position is start + step *
// index, formed in double and rounded to float, never accumulated.
//
// A repeated axis takes source rows (columns) s0..s1, cut to the bitmap; the
// repetition's phase is counted from the unclipped destination start.
#pragma once

#include "platform/ek_bilinear.h"
#include "raster/ek_drawer_bitmap.h"

#include <cmath>

namespace ekraster {

// A scaled axis after clipping: destination d0..d1, d sampling source
// position Position(d).
struct ScaledAxis {
  int32_t d0 = 0, d1 = -1;
  float s0 = 0, step = 0;

  // Clips d0..d1 to lo..hi and the source range s0..s1 to 0..size - 1; false
  // when nothing is left (reversed or non-finite ranges included).
  bool Prepare(int32_t first, int32_t last, float s0, float s1, int32_t lo, int32_t hi, int32_t size);
  float Position(int32_t d) const {
    return static_cast<float>(static_cast<double>(s0) + static_cast<double>(d - d0) * static_cast<double>(step));
  }
};

// A repeated axis after clipping: rows (columns) s0.. of the period, counted
// from the unclipped destination start.
struct RepeatedAxis {
  int32_t d0 = 0, d1 = -1;
  int32_t origin = 0;
  int32_t s0 = 0, period = 1;

  bool Prepare(int32_t first, int32_t last, int32_t s0, int32_t s1, int32_t lo, int32_t hi, int32_t size);
  int32_t Source(int32_t d) const { return s0 + static_cast<int32_t>((int64_t{d} - origin) % period); }
  float Position(int32_t d) const { return static_cast<float>(Source(d)); }
};

// a mod n in 0..n - 1 for n >= 1, whatever the sign of a.
inline int32_t PositiveMod(int64_t a, int32_t n) {
  const int64_t m = a % n;
  return static_cast<int32_t>(m < 0 ? m + n : m);
}

inline bool Readable(const EkBitmap& source) {
  return source.Pixels() != nullptr && source.width > 0 && source.height > 0;
}

// Prepares both axes and draws rows top to bottom, columns left to right,
// each pixel the bilinear sample at its two positions; the column taps are
// prepared once per call (per row and block for very wide destinations).
template <class AxisX, class AxisY, class SourceX, class SourceY, class PixelOp>
void Stretch(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const EkBitmap& source, SourceX sx0,
             SourceY sy0, SourceX sx1, SourceY sy1, const PixelOp& op) {
  using namespace ekbilinear;
  const EkRect& c = bitmap.clip;
  AxisX ax;
  AxisY ay;
  if (!Readable(source) || !ax.Prepare(x0, x1, sx0, sx1, c.left, c.right, source.width) ||
      !ay.Prepare(y0, y1, sy0, sy1, c.top, c.bottom, source.height))
    return;
  constexpr int32_t kBlock = 1024;
  Tap columns[kBlock];
  const EkColor* pixels = source.Pixels();
  const int32_t w = source.width, h = source.height;
  const int64_t count = int64_t{ax.d1} - ax.d0 + 1;
  auto prepare = [&](int64_t first, int64_t n) {
    for (int64_t i = 0; i < n; ++i) columns[i] = AxisTap(ax.Position(static_cast<int32_t>(ax.d0 + first + i)), w);
  };
  const bool once = count <= kBlock;
  if (once) prepare(0, count);
  for (int32_t y = ay.d0; y <= ay.d1; ++y) {
    const Tap row = AxisTap(ay.Position(y), h);
    for (int64_t first = 0; first < count; first += kBlock) {
      const int64_t n = std::min<int64_t>(kBlock, count - first);
      if (!once) prepare(first, n);
      const auto x = static_cast<int32_t>(ax.d0 + first);
      if (w > 1 && h > 1) {
        const EkColor* upper = pixels + int64_t{row.i} * w;
        for (int32_t i = 0; i < n; ++i) op.PlotColor(bitmap, x + i, y, Sample2x2(upper, upper + w, columns[i], row.w));
      } else {
        for (int32_t i = 0; i < n; ++i) op.PlotColor(bitmap, x + i, y, Sample(pixels, w, h, columns[i], row));
      }
    }
  }
}

}  // namespace ekraster

template <class PixelOp>
void EkDrawerToEkBitmap::StretchBltT(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                     const EkBitmap& source, float sx0, float sy0, float sx1, float sy1, PixelOp op) {
  using namespace ekraster;
  Stretch<ScaledAxis, ScaledAxis>(bitmap, x0, y0, x1, y1, source, sx0, sy0, sx1, sy1, op);
}

template <class PixelOp>
void EkDrawerToEkBitmap::StretchBltHT(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                      const EkBitmap& source, float sx0, int32_t sy0, float sx1, int32_t sy1,
                                      PixelOp op) {
  using namespace ekraster;
  Stretch<ScaledAxis, RepeatedAxis>(bitmap, x0, y0, x1, y1, source, sx0, sy0, sx1, sy1, op);
}

template <class PixelOp>
void EkDrawerToEkBitmap::StretchBltVT(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                      const EkBitmap& source, int32_t sx0, float sy0, int32_t sx1, float sy1,
                                      PixelOp op) {
  using namespace ekraster;
  Stretch<RepeatedAxis, ScaledAxis>(bitmap, x0, y0, x1, y1, source, sx0, sy0, sx1, sy1, op);
}

// The source rectangle is cut to the source bitmap (nothing when nothing is
// left); its top-left pixel lands on (ox, oy) and repeats from there, with a
// true modulo for starts on either side of the origin.
template <class PixelOp>
void EkDrawerToEkBitmap::PatBltT(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                 const EkBitmap& source, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, PixelOp op,
                                 int32_t ox, int32_t oy) {
  using namespace ekraster;
  if (!Readable(source)) return;
  const EkRect& c = bitmap.clip;
  x0 = std::max(x0, c.left);
  y0 = std::max(y0, c.top);
  x1 = std::min(x1, c.right);
  y1 = std::min(y1, c.bottom);
  sx0 = std::max(sx0, 0);
  sy0 = std::max(sy0, 0);
  sx1 = std::min(sx1, source.width - 1);
  sy1 = std::min(sy1, source.height - 1);
  if (x1 < x0 || y1 < y0 || sx1 < sx0 || sy1 < sy0) return;
  const int32_t c0 = sx0 + PositiveMod(int64_t{x0} - ox, sx1 - sx0 + 1);
  int32_t r = sy0 + PositiveMod(int64_t{y0} - oy, sy1 - sy0 + 1);
  for (int32_t y = y0; y <= y1; ++y, ++r) {
    if (r > sy1) r = sy0;
    const EkColor* row = source.Pixels() + int64_t{r} * source.width;
    const EkColor* first = row + sx0;
    const EkColor* last = row + sx1;
    const EkColor* s = row + c0;
    for (int32_t x = x0; x <= x1; ++x) {
      op.PlotColor(bitmap, x, y, *s);
      s = s == last ? first : s + 1;
    }
  }
}

#define EK_STRETCH_INSTANCES(prefix, n)                                                                               \
  prefix template void EkDrawerToEkBitmap::StretchBltT<EkPixelOp<n>>(                                                 \
      EkBitmap&, int32_t, int32_t, int32_t, int32_t, const EkBitmap&, float, float, float, float, EkPixelOp<n>);      \
  prefix template void EkDrawerToEkBitmap::StretchBltHT<EkPixelOp<n>>(                                                \
      EkBitmap&, int32_t, int32_t, int32_t, int32_t, const EkBitmap&, float, int32_t, float, int32_t, EkPixelOp<n>);  \
  prefix template void EkDrawerToEkBitmap::StretchBltVT<EkPixelOp<n>>(                                                \
      EkBitmap&, int32_t, int32_t, int32_t, int32_t, const EkBitmap&, int32_t, float, int32_t, float, EkPixelOp<n>);  \
  prefix template void EkDrawerToEkBitmap::PatBltT<EkPixelOp<n>>(EkBitmap&, int32_t, int32_t, int32_t, int32_t,       \
                                                                 const EkBitmap&, int32_t, int32_t, int32_t, int32_t, \
                                                                 EkPixelOp<n>, int32_t, int32_t);
#define EK_STRETCH_INSTANCES_ALL(prefix) EK_FOR_EACH_PIXEL_OP(EK_STRETCH_INSTANCES, prefix)

EK_STRETCH_INSTANCES_ALL(extern)
