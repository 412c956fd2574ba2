// Bilinear sampling and resizing of 32-bit bitmaps.
#include "platform/ek_bitmap.h"

#include <algorithm>
#include <cstring>

namespace {

// (q w + p (255 - w)) >> 8 on all four bytes at once: B and R, then G and A,
// share one 32-bit product each (every lane stays below 2^16).
inline uint32_t Lerp(uint32_t p, uint32_t q, uint32_t w) {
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

// A position cut to 0..last (NaN gives 0), its integer part moved so that it
// has a right neighbour, and its weight trunc(f * 255).
inline void Axis(float at, int32_t size, int32_t& i, uint32_t& w) {
  const auto last = static_cast<float>(size - 1);
  at = at > 0 ? std::min(at, last) : 0.0f;
  i = static_cast<int32_t>(at);
  if (size > 1 && i >= size - 1) i = size - 2;
  w = static_cast<uint32_t>((at - static_cast<float>(i)) * 255.0f);
}

}  // namespace

EkColor EkBitmap::SampleBilinear(float x, float y) const {
  const EkColor* p = Pixels();
  int32_t ix, iy;
  uint32_t wx, wy;
  Axis(x, width, ix, wx);
  Axis(y, height, iy, wy);
  const EkColor* row = p + int64_t{iy} * width + ix;
  const uint32_t p00 = Word(row);
  const uint32_t upper = width > 1 ? Lerp(p00, Word(row + 1), wx) : p00;
  uint32_t lower = p00;
  if (height > 1) {
    const EkColor* next = row + width;
    lower = width > 1 ? Lerp(Word(next), Word(next + 1), wx) : Word(next);
  }
  const uint32_t v = Lerp(upper, lower, wy);
  return EkColor{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                 static_cast<uint8_t>(v >> 24)};
}

void EkBitmap::Resize(int32_t newWidth, int32_t newHeight) {
  if (newWidth == width && newHeight == height) return;
  if (newWidth < 1 || newHeight < 1) {
    FreeBuffer();
    return;
  }
  EkBitmap fresh;
  fresh.CreateSystemBitmap(newWidth, newHeight, true);
  // End pixels map onto end pixels; each position is start + step * index,
  // rounded to float, as the stretched transfer computes it.
  if (const EkColor* from = Pixels(); from != nullptr && width > 0 && height > 0) {
    auto step = [](int32_t source, int32_t target) {
      return target == 1 ? 0.0f : static_cast<float>(static_cast<double>(source - 1) / (target - 1));
    };
    const float kx = step(width, newWidth), ky = step(height, newHeight);
    EkColor* to = fresh.Pixels();
    for (int32_t j = 0; j < newHeight; ++j) {
      const auto sy = static_cast<float>(static_cast<double>(j) * ky);
      for (int32_t i = 0; i < newWidth; ++i)
        *to++ = SampleBilinear(static_cast<float>(static_cast<double>(i) * kx), sy);
    }
  }
  FreeBuffer();
  width = fresh.width;
  height = fresh.height;
  paletteFlag = fresh.paletteFlag;
  pixels = fresh.pixels;
  sysBitmap = fresh.sysBitmap;
  alphaSysBitmap = fresh.alphaSysBitmap;
  direct_ = fresh.direct_;
  fresh.Reset();
  ResetClipRect();
}
