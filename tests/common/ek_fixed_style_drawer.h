// A bitmap drawer over its own bitmap that answers the style's questions from
// settable tables: fonts, icons, bitmaps, colours, metrics, the state alpha
// and a scale factor. Header-only; users link ek_raster.
#pragma once

#include "platform/ek_bitmap.h"
#include "raster/ek_drawer_bitmap.h"

#include <array>

namespace EkTest {

class EkFixedStyleDrawer : public EkDrawerToEkBitmap {
 public:
  EkFixedStyleDrawer(int32_t width, int32_t height) {
    target.CreateSystemBitmap(width, height, true);
    bitmap = &target;
  }

  // Font -1 is the control's own font, ownFont (fonts[0] when unset).
  EkBitmap* GetIcon(int32_t index) override { return index >= 0 && index < 64 ? icons[index] : nullptr; }
  EkBitmap* GetBitmap(int32_t index) override { return index >= 0 && index < 8 ? bitmaps[index] : nullptr; }
  EkFont* GetFont(int32_t index) override {
    if (index >= 0 && index < 8) return fonts[index];
    return ownFont != nullptr ? ownFont : fonts[0];
  }
  EkColor GetColor(int32_t index) override { return index >= 0 && index < 8 ? colors[index] : EkColor{}; }
  int32_t GetMetric(int32_t index) override { return index >= 0 && index < 27 ? metrics[index] : 0; }
  int32_t GetStateAlpha() override { return stateAlpha; }
  int32_t ScaleX(int32_t size) override { return size * scale; }
  int32_t ScaleY(int32_t size) override { return size * scale; }
  uint8_t GetState() override { return 1; }
  void SetState(uint8_t) override {}

  EkBitmap target;
  std::array<EkFont*, 8> fonts{};
  EkFont* ownFont = nullptr;
  std::array<EkBitmap*, 64> icons{};
  std::array<EkBitmap*, 8> bitmaps{};
  std::array<EkColor, 8> colors{};
  std::array<int32_t, 27> metrics{};
  int32_t stateAlpha = 255;
  int32_t scale = 1;
};

}  // namespace EkTest
