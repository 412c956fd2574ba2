// The arithmetic of the bilinear sampler (EkBitmap::SampleBilinear), shared
// with the stretched transfers, which prepare the taps of one axis once for
// many pixels and so give the same samples.
#pragma once

#include "core/ek_color.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ekbilinear {

// A position on one axis: the pixel with a neighbour after it (the one pixel
// of a size-1 axis) and the neighbour's weight 0..255.
struct Tap {
  int32_t i = 0;
  uint32_t w = 0;
};

// The position cut to 0..size - 1 (NaN gives 0); weight trunc(f * 255).
inline Tap AxisTap(float at, int32_t size) {
  const auto last = static_cast<float>(size - 1);
  at = at > 0 ? std::min(at, last) : 0.0f;
  Tap t;
  t.i = static_cast<int32_t>(at);
  if (size > 1 && t.i >= size - 1) t.i = size - 2;
  t.w = static_cast<uint32_t>((at - static_cast<float>(t.i)) * 255.0f);
  return t;
}

// (q w + p (255 - w)) >> 8 on all four bytes at once: B and R, then G and A,
// share one 32-bit product each (every lane stays below 2^16).
[[gnu::always_inline]] inline uint32_t Lerp(uint32_t p, uint32_t q, uint32_t w) {
  const uint32_t v = 255 - w;
  const uint32_t br = (((q & 0xFF00FFu) * w + (p & 0xFF00FFu) * v) >> 8) & 0xFF00FFu;
  const uint32_t ga = ((((q >> 8) & 0xFF00FFu) * w + ((p >> 8) & 0xFF00FFu) * v) >> 8) & 0xFF00FFu;
  return br | (ga << 8);
}

inline uint32_t Word(const EkColor* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline EkColor ToColor(uint32_t v) {
  return EkColor{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                 static_cast<uint8_t>(v >> 24)};
}

// Sample for a bitmap of at least 2 x 2 pixels: the four pixels from the
// upper row at x.i and the row below it.
[[gnu::always_inline]] inline EkColor Sample2x2(const EkColor* upperRow, const EkColor* lowerRow, Tap x, uint32_t wy) {
  const uint32_t upper = Lerp(Word(upperRow + x.i), Word(upperRow + x.i + 1), x.w);
  const uint32_t lower = Lerp(Word(lowerRow + x.i), Word(lowerRow + x.i + 1), x.w);
  return ToColor(Lerp(upper, lower, wy));
}

// The upper pair blended across, the lower pair likewise (one column: the
// pixels themselves; one row: the upper pixel), then the two down.
inline EkColor Sample(const EkColor* pixels, int32_t width, int32_t height, Tap x, Tap y) {
  const EkColor* row = pixels + int64_t{y.i} * width + x.i;
  const uint32_t p00 = Word(row);
  const uint32_t upper = width > 1 ? Lerp(p00, Word(row + 1), x.w) : p00;
  uint32_t lower = p00;
  if (height > 1) {
    const EkColor* next = row + width;
    lower = width > 1 ? Lerp(Word(next), Word(next + 1), x.w) : Word(next);
  }
  return ToColor(Lerp(upper, lower, y.w));
}

}  // namespace ekbilinear
