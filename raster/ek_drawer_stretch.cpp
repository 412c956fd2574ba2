// Axis preparation of the scaled and tiled transfers, their instances, and the
// pattern and stretch slots: system copy or blend where it applies, else the
// operator's instance.
#include "raster/ek_drawer_stretch.h"

#include "raster/ek_drawer_system.h"

#include <algorithm>
#include <cmath>

EK_STRETCH_INSTANCES_ALL()

namespace ekraster {

namespace {

// trunc(v), kept within a range where destination arithmetic cannot overflow.
int64_t TruncWide(double v) { return static_cast<int64_t>(std::clamp(v, -4e18, 4e18)); }

}  // namespace

bool ScaledAxis::Prepare(int32_t first, int32_t last, float from, float to, int32_t lo, int32_t hi, int32_t size) {
  if (first > last || !std::isfinite(from) || !std::isfinite(to) || to < from) return false;
  // Nothing is written outside both the destination and the clip, whatever the
  // source adjustments below make of the ends.
  const int64_t lowest = std::max(first, lo), highest = std::min(last, hi);
  if (highest < lowest) return false;
  int64_t a = first, b = last;
  const float k = b == a ? 0.0f : static_cast<float>((double{to} - double{from}) / static_cast<double>(b - a));
  const float inverse = k == 0.0f ? 0.0f : static_cast<float>(1.0 / double{k});
  if (a < lo) {
    from = static_cast<float>(double{from} + static_cast<double>(lo - a) * k);
    a = lo;
  }
  if (from < 0) {
    a -= TruncWide(double{from} * inverse);
    from = 0;
  }
  if (b > hi) {
    to = static_cast<float>(double{to} - static_cast<double>(b - hi) * k);
    b = hi;
  }
  if (to >= static_cast<float>(size)) b = a + TruncWide(double{inverse} * (static_cast<double>(size - 1) - from));
  // Float rounding must not carry a write past the clip.
  b = std::min(b, highest);
  if (b < a) return false;
  d0 = static_cast<int32_t>(a);
  d1 = static_cast<int32_t>(b);
  s0 = from;
  step = k;
  return true;
}

bool RepeatedAxis::Prepare(int32_t first, int32_t last, int32_t from, int32_t to, int32_t lo, int32_t hi,
                           int32_t size) {
  if (first > last || from > to) return false;
  origin = first;
  d0 = std::max(first, lo);
  d1 = std::min(last, hi);
  from = std::max(from, 0);
  to = std::min(to, size - 1);
  if (to < from || d1 < d0) return false;
  s0 = from;
  period = to - from + 1;
  return true;
}

}  // namespace ekraster

namespace {

using ekraster::BitmapDC;
using ekraster::SystemTiling;

// Width of an inclusive range, or 0 when it does not fit 32 bits.
int32_t Extent(int32_t first, int32_t last) {
  const int64_t n = int64_t{last} - first + 1;
  return n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

bool ValidOp(int32_t op) { return op >= EkColorOp::Alphablend && op <= EkColorOp::AddAndOverflow; }

// The pattern and stretch slots after their system copy: a valid operator and
// a source with its premultiplied copy, then the system blend for Alphablend
// onto a system bitmap, else the operator's instance of the family.
template <class Family>
void Transfer(const char* name, EkBitmap& target, EkBitmap& source, const EkRect& dst, const EkRect& src, int32_t alpha,
              int32_t op, SystemTiling tiling, Family family) {
  EkCatchAll(name, [&] {
    if (!ValidOp(op) || !EkDrawerToEkBitmap::PrepareBitmap(source)) return;
    if (op == EkColorOp::Alphablend && target.sysBitmap != nullptr) {
      ekraster::SystemBlend(target, dst, source, src, alpha, tiling);
      return;
    }
    EkWithPixelOp(op, EkColor{0, 0, 0, static_cast<uint8_t>(alpha)}, family);
  });
}

}  // namespace

void EkDrawerToEkBitmap::PatBlt(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source,
                                int32_t srcLeft, int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t alpha,
                                int32_t op) {
  // The tile cut to the source, as PatBltT cuts it, so that the system path
  // draws the same tiles (it refuses a rectangle past the source).
  const EkRect tile =
      EkRect::Intersect({srcLeft, srcTop, srcRight, srcBottom}, {0, 0, source.width - 1, source.height - 1});
  if (tile.right < tile.left || tile.bottom < tile.top) return;
  Transfer("EkDrawerToEkBitmap::PatBlt", *bitmap, source, {left, top, right, bottom}, tile, alpha, op,
           SystemTiling::Both, [&](auto pixelOp) {
             PatBltT(*bitmap, left, top, right, bottom, source, tile.left, tile.top, tile.right, tile.bottom, pixelOp,
                     left, top);
           });
}

void EkDrawerToEkBitmap::StretchBlt(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source,
                                    int32_t srcLeft, int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t alpha,
                                    int32_t op) {
  const char* name = "EkDrawerToEkBitmap::StretchBlt";
  if (source.width < 1 || source.height < 1) return;
  if (op == EkColorOp::Copy && bitmap->sysBitmap != nullptr && source.sysBitmap != nullptr) {
    EkCatchAll(name, [&] {
      const int32_t w = Extent(left, right), h = Extent(top, bottom);
      const int32_t sw = Extent(srcLeft, srcRight), sh = Extent(srcTop, srcBottom);
      if (w < 1 || h < 1 || sw < 1 || sh < 1) return;
      BitmapDC to(*bitmap->sysBitmap);
      BitmapDC from(*source.sysBitmap);
      to->StretchBlt(left, top, w, h, *from, srcLeft, srcTop, sw, sh, ekos::SRCCOPY);
    });
    return;
  }
  Transfer(name, *bitmap, source, {left, top, right, bottom}, {srcLeft, srcTop, srcRight, srcBottom}, alpha, op,
           SystemTiling::None, [&](auto pixelOp) {
             StretchBltT(*bitmap, left, top, right, bottom, source, static_cast<float>(srcLeft),
                         static_cast<float>(srcTop), static_cast<float>(srcRight), static_cast<float>(srcBottom),
                         pixelOp);
           });
}

void EkDrawerToEkBitmap::StretchBltH(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source,
                                     int32_t srcLeft, int32_t srcTop, int32_t srcRight, int32_t srcBottom,
                                     int32_t alpha, int32_t op) {
  Transfer("EkDrawerToEkBitmap::StretchBltH", *bitmap, source, {left, top, right, bottom},
           {srcLeft, srcTop, srcRight, srcBottom}, alpha, op, SystemTiling::Down, [&](auto pixelOp) {
             StretchBltHT(*bitmap, left, top, right, bottom, source, static_cast<float>(srcLeft), srcTop,
                          static_cast<float>(srcRight), srcBottom, pixelOp);
           });
}

void EkDrawerToEkBitmap::StretchBltV(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source,
                                     int32_t srcLeft, int32_t srcTop, int32_t srcRight, int32_t srcBottom,
                                     int32_t alpha, int32_t op) {
  Transfer("EkDrawerToEkBitmap::StretchBltV", *bitmap, source, {left, top, right, bottom},
           {srcLeft, srcTop, srcRight, srcBottom}, alpha, op, SystemTiling::Across, [&](auto pixelOp) {
             StretchBltVT(*bitmap, left, top, right, bottom, source, srcLeft, static_cast<float>(srcTop), srcRight,
                          static_cast<float>(srcBottom), pixelOp);
           });
}
