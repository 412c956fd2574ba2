// A 16 x 16 bitmap of one colour with a bitmap drawer on it, with or without
// a system bitmap, for the drawer tests.
#pragma once

#include "raster/ek_drawer_bitmap.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace EkTest {

inline bool Same(EkColor x, EkColor y) { return std::memcmp(&x, &y, sizeof x) == 0; }

struct Canvas {
  EkBitmap bitmap;
  EkDrawerToEkBitmap drawer;
  explicit Canvas(EkColor fill = EkColor{10, 20, 30, 40}, bool system = false) : bitmap(16, 16, system) {
    for (int64_t i = 0; i < bitmap.PixelCount(); ++i) bitmap.Pixels()[i] = fill;
    drawer.bitmap = &bitmap;
  }
  EkColor At(int32_t x, int32_t y) const { return bitmap.Pixels()[y * 16 + x]; }
  std::vector<uint8_t> Bytes() const {
    const auto* p = reinterpret_cast<const uint8_t*>(bitmap.Pixels());
    return {p, p + 16 * 16 * 4};
  }
};

}  // namespace EkTest
