// Colour adjustments through HSV, the palette view and icons as bitmaps.
#include "core/ek_memory.h"
#include "platform/ek_bitmap.h"

#include <algorithm>
#include <cmath>

namespace {

// The 32-bit pixels, or the 256 palette entries of a palette image.
template <class Fn>
void EachColor(EkBitmap& bitmap, Fn fn) {
  // A bitmap without a buffer is left alone, so the adjustments below need no check of their own.
  if (bitmap.pixels == nullptr) return;
  auto* colors = static_cast<EkColor*>(bitmap.pixels);
  // For a palette image the loop recolours the 256 entries and leaves the index bytes alone.
  const int64_t n = bitmap.IsPalette() ? 256 : bitmap.PixelCount();
  for (int64_t i = 0; i < n; ++i) fn(colors[i]);
}

// The weights add up to 255 but the shift divides by 256, so results round down: t = 255 at a =
// 255 gives 65025 >> 8 = 254.
uint8_t Mix(int32_t t, int32_t p, int32_t a) { return static_cast<uint8_t>((t * a + p * (255 - a)) >> 8); }

// Alpha of p is not touched; a is the strength of the tint, not a new opacity.
void BlendIn(EkColor& p, EkColor t, int32_t a) {
  p.b = Mix(t.b, p.b, a);
  p.g = Mix(t.g, p.g, a);
  p.r = Mix(t.r, p.r, a);
}

}  // namespace

EkSharedBuffer EkBitmap::PaletteView(const EkColor* palette) {
  return EkSharedBuffer::FromExternal(palette, kPaletteBytes);
}

// Takes the hue alone from the colour; saturation and value stay those of the pixel, so greys stay
// grey.
void EkBitmap::Colorize(EkColor color) {
  uint8_t hue, s, v;
  color.ToHSV(hue, s, v);
  EachColor(*this, [&](EkColor& p) {
    uint8_t h, ps, pv;
    p.ToHSV(h, ps, pv);
    EkColor t = p;
    HsvToRgb(t, hue, ps, pv);
    BlendIn(p, t, color.a);
  });
}

void EkBitmap::ColorizeWithSaturation(EkColor color) {
  uint8_t hue, saturation, v;
  color.ToHSV(hue, saturation, v);
  EachColor(*this, [&](EkColor& p) {
    EkColor t = p;
    // The largest channel is the HSV value, so brightness is had without converting the whole
    // pixel.
    HsvToRgb(t, hue, saturation, std::max({p.r, p.g, p.b}));
    BlendIn(p, t, color.a);
  });
}

void EkBitmap::ChangeSaturation(int32_t add, float factor) {
  EachColor(*this, [&](EkColor& p) {
    uint8_t h, s, v;
    p.ToHSV(h, s, v);
    // The product is cut to a whole number before the addition: s = 101, factor 0.5 and add 10
    // give 50 + 10 = 60.
    const double scaled = std::trunc(static_cast<double>(s) * static_cast<double>(factor));
    // Clamping comes before the narrowing, as 300 would otherwise wrap to 44.
    const auto saturation = static_cast<uint8_t>(std::clamp(scaled + add, 0.0, 255.0));
    HsvToRgb(p, h, saturation, v);
  });
}

bool EkBitmap::FromIcon(void* icon) {
  FreeBuffer();
  ekos::ICONINFO info;
  if (icon == nullptr || !ekos::GetIconInfo(icon, &info)) return false;
  // GetIconInfo hands over bitmaps that the caller must delete; the destructor does so on each
  // return below.
  struct Release {
    ekos::ICONINFO& info;
    ~Release() {
      if (info.hbmColor != nullptr) ekos::DeleteObject(info.hbmColor);
      if (info.hbmMask != nullptr) ekos::DeleteObject(info.hbmMask);
    }
  } release{info};
  const EkSysBitmap colour(info.hbmColor, 0);
  if (!LoadFromHBitmap(&colour)) return false;
  int32_t w = 0, h = 0, stride = 0;
  auto* mask = static_cast<uint8_t*>(GetBitmapBits32(info.hbmMask, &w, &h, &stride, 1));
  // Without mask bits the colour image stands as loaded, and that counts as success.
  if (mask == nullptr) return true;
  // Rows at the mask's own stride; a mask smaller than the image covers what it covers.
  EkColor* p = Pixels();
  // A nonzero mask byte clears alpha and keeps the colour. With a stride of 36, x = 5 in row 2 is
  // byte 77.
  for (int32_t y = 0, rows = std::min(h, height); y < rows; ++y)
    for (int32_t x = 0, columns = std::min(w, width); x < columns; ++x)
      if (mask[int64_t{y} * stride + x] != 0) p[int64_t{y} * width + x].a = 0;
  EkMemory::Free(mask);
  return true;
}
