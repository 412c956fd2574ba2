// Axis preparation of the scaled and tiled transfers, their instances, and the
// pattern and stretch slots: system copy or blend where it applies, else the
// operator's instance.
#include "raster/ek_drawer_stretch.h"

#include "core/ek_exception.h"
#include "raster/ek_drawer_system.h"

#include <algorithm>
#include <cmath>

EK_STRETCH_INSTANCES_ALL()

namespace ekraster {

namespace {

// trunc(v), kept within a range where destination arithmetic cannot overflow.
int64_t TruncWide(double v) { return static_cast<int64_t>(std::clamp(v, -4e18, 4e18)); }

}  // namespace

bool PrepareScaledAxis(int32_t d0, int32_t d1, float s0, float s1, int32_t lo, int32_t hi, int32_t size,
                       ScaledAxis& axis) {
  if (d0 > d1 || !std::isfinite(s0) || !std::isfinite(s1) || s1 < s0) return false;
  int64_t a = d0, b = d1;
  const float step = b == a ? 0.0f : static_cast<float>((double{s1} - double{s0}) / static_cast<double>(b - a));
  const float inverse = step == 0.0f ? 0.0f : static_cast<float>(1.0 / double{step});
  if (a < lo) {
    s0 = static_cast<float>(double{s0} + static_cast<double>(lo - a) * step);
    a = lo;
  }
  if (s0 < 0) {
    a -= TruncWide(double{s0} * inverse);
    s0 = 0;
  }
  if (b > hi) {
    s1 = static_cast<float>(double{s1} - static_cast<double>(b - hi) * step);
    b = hi;
  }
  if (s1 >= static_cast<float>(size)) b = a + TruncWide(double{inverse} * (static_cast<double>(size - 1) - s0));
  // Float rounding must not carry a write past the clip.
  b = std::min<int64_t>(b, hi);
  if (b < a) return false;
  axis.d0 = static_cast<int32_t>(a);
  axis.d1 = static_cast<int32_t>(b);
  axis.s0 = s0;
  axis.step = step;
  return true;
}

bool PrepareRepeatedAxis(int32_t d0, int32_t d1, int32_t s0, int32_t s1, int32_t lo, int32_t hi, int32_t size,
                         RepeatedAxis& axis) {
  if (d0 > d1 || s0 > s1) return false;
  axis.origin = d0;
  axis.d0 = std::max(d0, lo);
  axis.d1 = std::min(d1, hi);
  s0 = std::max(s0, 0);
  s1 = std::min(s1, size - 1);
  if (s1 < s0 || axis.d1 < axis.d0) return false;
  axis.s0 = s0;
  axis.period = s1 - s0 + 1;
  return true;
}

bool PrepareBlendSource(EkBitmap& source) {
  if (source.width < 1 || source.height < 1) return false;
  if (source.alphaSysBitmap != nullptr) return true;
  try {
    source.CreateAlphaSysBitmap();
    return true;
  } catch (const EkException&) {
    return false;
  }
}

bool SystemShape(const EkBitmap& target, uint8_t systemDrawing, EkColor color, int32_t op) {
  return systemDrawing != 0 && target.sysBitmap != nullptr &&
         (op == EkColorOp::Copy || (op == EkColorOp::Alphablend && color.a >= 240));
}

}  // namespace ekraster

namespace {

using ekraster::BitmapDC;

enum class Tiling { None, Both, Down, Across };

// Blends the source's premultiplied copy onto the target's system bitmap with
// the constant alpha, plain or tiled.
void SystemBlend(EkBitmap& target, EkBitmap& source, const EkRect& dst, const EkRect& src, int32_t alpha,
                 Tiling tiling) {
  BitmapDC to(*target.sysBitmap);
  BitmapDC from(*source.alphaSysBitmap);
  const auto a = static_cast<uint32_t>(alpha) & 0xFFu;
  switch (tiling) {
    case Tiling::None: to->AlphaBlend(dst, *from, src, a, 1); break;
    case Tiling::Both: to->AlphaBlendTile(dst, *from, src, a, 1); break;
    case Tiling::Down: to->AlphaBlendTileV(dst, *from, src, a, 1); break;
    case Tiling::Across: to->AlphaBlendTileH(dst, *from, src, a, 1); break;
  }
}

// Width of an inclusive range, or 0 when it does not fit 32 bits.
int32_t Extent(int32_t first, int32_t last) {
  const int64_t n = int64_t{last} - first + 1;
  return n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

bool ValidOp(int32_t op) { return op >= EkColorOp::Alphablend && op <= EkColorOp::AddAndOverflow; }

EkColor AlphaOnly(int32_t alpha) { return EkColor{0, 0, 0, static_cast<uint8_t>(alpha)}; }

// The checks the pattern and stretch slots share: a valid operator, a source
// with pixels and its premultiplied copy; then the system blend for
// Alphablend onto a system bitmap. False when the slot has nothing more to do.
bool ToSoftware(EkBitmap& target, EkBitmap& source, const EkRect& dst, const EkRect& src, int32_t alpha,
                int32_t op, Tiling tiling) {
  if (!ValidOp(op) || !ekraster::PrepareBlendSource(source)) return false;
  if (op == EkColorOp::Alphablend && target.sysBitmap != nullptr) {
    SystemBlend(target, source, dst, src, alpha, tiling);
    return false;
  }
  return true;
}

}  // namespace

void EkDrawerToEkBitmap::PatBlt(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source,
                                int32_t srcLeft, int32_t srcTop, int32_t srcRight, int32_t srcBottom,
                                int32_t alpha, int32_t op) {
  EkCatchAll("EkDrawerToEkBitmap::PatBlt", [&] {
    const EkRect dst{left, top, right, bottom}, src{srcLeft, srcTop, srcRight, srcBottom};
    if (!ToSoftware(*bitmap, source, dst, src, alpha, op, Tiling::Both)) return;
    EkWithPixelOp(op, AlphaOnly(alpha), [&](auto pixelOp) {
      PatBltT(*bitmap, left, top, right, bottom, source, srcLeft, srcTop, srcRight, srcBottom, pixelOp, left, top);
    });
  });
}

void EkDrawerToEkBitmap::StretchBlt(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source,
                                    int32_t srcLeft, int32_t srcTop, int32_t srcRight, int32_t srcBottom,
                                    int32_t alpha, int32_t op) {
  EkCatchAll("EkDrawerToEkBitmap::StretchBlt", [&] {
    if (source.width < 1 || source.height < 1) return;
    if (op == EkColorOp::Copy && bitmap->sysBitmap != nullptr && source.sysBitmap != nullptr) {
      const int32_t w = Extent(left, right), h = Extent(top, bottom);
      const int32_t sw = Extent(srcLeft, srcRight), sh = Extent(srcTop, srcBottom);
      if (w < 1 || h < 1 || sw < 1 || sh < 1) return;
      BitmapDC to(*bitmap->sysBitmap);
      BitmapDC from(*source.sysBitmap);
      to->StretchBlt(left, top, w, h, *from, srcLeft, srcTop, sw, sh, ekos::SRCCOPY);
      return;
    }
    const EkRect dst{left, top, right, bottom}, src{srcLeft, srcTop, srcRight, srcBottom};
    if (!ToSoftware(*bitmap, source, dst, src, alpha, op, Tiling::None)) return;
    EkWithPixelOp(op, AlphaOnly(alpha), [&](auto pixelOp) {
      StretchBltT(*bitmap, left, top, right, bottom, source, static_cast<float>(srcLeft),
                  static_cast<float>(srcTop), static_cast<float>(srcRight), static_cast<float>(srcBottom), pixelOp);
    });
  });
}

void EkDrawerToEkBitmap::StretchBltH(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source,
                                     int32_t srcLeft, int32_t srcTop, int32_t srcRight, int32_t srcBottom,
                                     int32_t alpha, int32_t op) {
  EkCatchAll("EkDrawerToEkBitmap::StretchBltH", [&] {
    const EkRect dst{left, top, right, bottom}, src{srcLeft, srcTop, srcRight, srcBottom};
    if (!ToSoftware(*bitmap, source, dst, src, alpha, op, Tiling::Down)) return;
    EkWithPixelOp(op, AlphaOnly(alpha), [&](auto pixelOp) {
      StretchBltHT(*bitmap, left, top, right, bottom, source, static_cast<float>(srcLeft), srcTop,
                   static_cast<float>(srcRight), srcBottom, pixelOp);
    });
  });
}

void EkDrawerToEkBitmap::StretchBltV(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source,
                                     int32_t srcLeft, int32_t srcTop, int32_t srcRight, int32_t srcBottom,
                                     int32_t alpha, int32_t op) {
  EkCatchAll("EkDrawerToEkBitmap::StretchBltV", [&] {
    const EkRect dst{left, top, right, bottom}, src{srcLeft, srcTop, srcRight, srcBottom};
    if (!ToSoftware(*bitmap, source, dst, src, alpha, op, Tiling::Across)) return;
    EkWithPixelOp(op, AlphaOnly(alpha), [&](auto pixelOp) {
      StretchBltVT(*bitmap, left, top, right, bottom, source, srcLeft, static_cast<float>(srcTop), srcRight,
                   static_cast<float>(srcBottom), pixelOp);
    });
  });
}
