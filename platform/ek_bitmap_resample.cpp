// Bilinear sampling and resizing of 32-bit bitmaps.
#include "platform/ek_bitmap.h"

#include "platform/ek_bilinear.h"

EkColor EkBitmap::SampleBilinear(float x, float y) const {
  using namespace ekbilinear;
  return Sample(Pixels(), width, height, AxisTap(x, width), AxisTap(y, height));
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
