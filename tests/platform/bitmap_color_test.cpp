// Hexadecimal colour texts, the HSV colour adjustments, icons as bitmaps and
// rebuilt palette system bitmaps.
#include "core/ek_memory.h"
#include "platform/ek_bitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Checks colour parsing, the colour adjustments on pixels and on palettes, and the conversions
// from icons and to system bitmaps. EkColor lists its bytes as blue, green, red, alpha, so {0, 0,
// 255, 255} is opaque red throughout. Expected values are mostly exact, because the blending
// rounds down in a fixed way; only the round trip through HSV gets a tolerance. The icon and
// palette tests use widths that are not multiples of four, where packed rows and padded system
// rows differ in length.
bool Same(EkColor x, EkColor y) { return x.b == y.b && x.g == y.g && x.r == y.r && x.a == y.a; }

TEST(BitmapColor, FromHexText) {
  // The text runs red, green, blue, alpha: "FF000080" is red 255 and alpha 128, stored as {0, 0,
  // 255, 128}. Six digits mean alpha 255. A leading # is not understood and gives opaque black,
  // like the empty text.
  struct Case {
    const char* text;
    EkColor colour;
  } cases[] = {
      {"FF000080", {0, 0, 255, 128}}, {"00FF00", {0, 255, 0, 255}},           {"#00FF00", {0, 0, 0, 255}},
      {"ff8000", {0, 128, 255, 255}}, {"12345678", {0x56, 0x34, 0x12, 0x78}}, {"", {0, 0, 0, 255}},
  };
  for (const Case& c : cases) EXPECT_TRUE(Same(EkColor::FromHexText(c.text), c.colour)) << c.text;
}

// A 4 x 1 bitmap of the given pixels.
struct Row {
  // Pixels on the heap, four of them: a longer list would write past the end.
  EkBitmap bitmap{4, 1, false};
  explicit Row(std::initializer_list<EkColor> colours) {
    int i = 0;
    for (EkColor c : colours) bitmap.Pixels()[i++] = c;
  }
  EkColor operator[](int i) const { return bitmap.Pixels()[i]; }
};

TEST(BitmapColor, ColorizeAndSaturation) {
  // Grey has no saturation: colourised opaque it stays grey, one level darker.
  Row grey({{0, 0, 0, 255}, {100, 100, 100, 7}, {200, 200, 200, 255}, {255, 255, 255, 0}});
  grey.bitmap.Colorize(EkColor{0, 0, 255, 255});
  for (int i = 0; i < 4; ++i) {
    // The blend multiplies by 255 and shifts by 8, so 100 becomes 25500 >> 8 = 99, 200 becomes 199
    // and 255 becomes 254. The pixel's own alpha is kept.
    const uint8_t v = static_cast<uint8_t>((255 * (i == 0 ? 0 : i == 1 ? 100 : i == 2 ? 200 : 255)) >> 8);
    EXPECT_TRUE(Same(grey[i], EkColor{v, v, v, i == 1 ? uint8_t{7} : i == 3 ? uint8_t{0} : uint8_t{255}})) << i;
  }
  // A colour of alpha 0 only scales each byte by 255 / 256.
  Row any({{10, 200, 30, 255}, {255, 0, 128, 9}, {1, 2, 3, 4}, {90, 90, 250, 255}});
  any.bitmap.Colorize(EkColor{0, 255, 0, 0});
  EXPECT_TRUE(Same(any[0], EkColor{9, 199, 29, 255}));
  EXPECT_TRUE(Same(any[1], EkColor{254, 0, 127, 9}));
  // The hue and saturation of the colour, the value of the pixel.
  Row value({{0, 0, 0, 255}, {10, 20, 200, 255}, {40, 40, 40, 255}, {255, 0, 0, 255}});
  value.bitmap.ColorizeWithSaturation(EkColor{0, 0, 255, 255});
  EXPECT_TRUE(Same(value[1], EkColor{0, 0, 199, 255}));  // pure red at V 200, blended by 255 / 256
  EXPECT_TRUE(Same(value[3], EkColor{0, 0, 254, 255}));

  // No change up to the rounding of the round trip through HSV (a hue step
  // is 6 levels of a channel).
  Row colours({{10, 200, 30, 255}, {255, 0, 128, 9}, {60, 70, 80, 4}, {90, 90, 250, 255}});
  Row same({{10, 200, 30, 255}, {255, 0, 128, 9}, {60, 70, 80, 4}, {90, 90, 250, 255}});
  same.bitmap.ChangeSaturation(0, 1.0f);
  // A channel crosses its 255 levels in a sixth of the hue circle, about 42 steps, hence 6 levels
  // for one step.
  for (int i = 0; i < 4; ++i) {
    EXPECT_LE(std::abs(same[i].r - colours[i].r), 6) << i;
    EXPECT_LE(std::abs(same[i].g - colours[i].g), 6) << i;
    EXPECT_LE(std::abs(same[i].b - colours[i].b), 6) << i;
    EXPECT_EQ(same[i].a, colours[i].a);
  }
  // With the saturation gone the three channels all take the value, the largest of them: {10, 200,
  // 30} becomes 200, and alpha stays.
  colours.bitmap.ChangeSaturation(-255, 1.0f);
  EXPECT_TRUE(Same(colours[0], EkColor{200, 200, 200, 255}));
  EXPECT_TRUE(Same(colours[1], EkColor{255, 255, 255, 9}));

  // A palette image changes its 256 entries only.
  EkColor palette[256];
  for (int i = 0; i < 256; ++i)
    palette[i] = EkColor{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 255};
  EkBitmap indexed;
  indexed.CreatePaletteSystemBitmap(6, 2, palette);
  indexed.Indices()[3] = 77;
  // Grey entries have no saturation to lose, so what shows in entry 200 is the Colorize below: 200
  // * 255 >> 8 = 199.
  indexed.ChangeSaturation(0, 0.0f);
  indexed.Colorize(EkColor{0, 0, 255, 0});
  EXPECT_TRUE(Same(indexed.Palette()[200], EkColor{199, 199, 199, 255}));
  EXPECT_EQ(indexed.Indices()[3], 77);
  // The view points at the caller's array without a copy, so the array must outlive it. Its size
  // is 256 entries of 4 bytes.
  EXPECT_EQ(EkBitmap::PaletteView(palette).Data(), reinterpret_cast<const uint8_t*>(palette));
  EXPECT_EQ(EkBitmap::PaletteView(palette).Size(), 1024);
}

// An icon of the given width, 4 rows: colour pixels without alpha, a mask
// marking columns 1 to 3 transparent.
void* MakeIcon(int32_t width) {
  ekos::BITMAPINFO info;
  info.bmiHeader.biWidth = width;
  // A negative height means rows from the top down, so row y starts at y * stride.
  info.bmiHeader.biHeight = -4;
  info.bmiHeader.biBitCount = 32;
  void* colourBits = nullptr;
  void* colour = ekos::CreateDIBSection(nullptr, &info, ekos::DIB_RGB_COLORS, &colourBits, nullptr, 0);
  for (int32_t i = 0; i < width * 4; ++i) static_cast<EkColor*>(colourBits)[i] = EkColor{9, 8, 7, 0};
  info.bmiHeader.biBitCount = 8;
  info.bmiHeader.biClrUsed = 256;
  void* maskBits = nullptr;
  void* mask = ekos::CreateDIBSection(nullptr, &info, ekos::DIB_RGB_COLORS, &maskBits, nullptr, 0);
  // System bitmap rows are padded to 4 bytes: the widths 5, 6 and 7 all give a stride of 8.
  const int32_t stride = (width + 3) / 4 * 4;
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 1; x <= 3; ++x) static_cast<uint8_t*>(maskBits)[y * stride + x] = 1;
  ekos::ICONINFO icon;
  icon.fIcon = true;
  icon.hbmColor = colour;
  icon.hbmMask = mask;
  void* handle = ekos::CreateIconIndirect(&icon);
  // The icon must hold images of its own, since these two go before it is used.
  ekos::DeleteObject(colour);
  ekos::DeleteObject(mask);
  return handle;
}

TEST(BitmapColor, FromIconKeepsTheMaskedColumnOnEveryRow) {
  const int64_t objects = ekos::GdiObjectCount();
  // For these widths a mask read at width bytes a row instead of 8 would shift the transparent
  // columns from the second row on.
  for (int32_t width : {5, 6, 7}) {
    SCOPED_TRACE(width);
    void* icon = MakeIcon(width);
    ASSERT_NE(icon, nullptr);
    EkBitmap bitmap(2, 2, true);
    ASSERT_TRUE(bitmap.FromIcon(icon));
    ASSERT_EQ(bitmap.width, width);
    ASSERT_EQ(bitmap.height, 4);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < width; ++x)
        EXPECT_TRUE(
            Same(bitmap.Pixels()[y * width + x], EkColor{9, 8, 7, x >= 1 && x <= 3 ? uint8_t{0} : uint8_t{255}}))
            << x << "," << y;
    ekos::DestroyIcon(icon);
  }
  EkBitmap none(2, 2, true);
  // A failed load also empties the bitmap. It is still alive at the count below, so its 2 x 2
  // system bitmap must be released by then.
  EXPECT_FALSE(none.FromIcon(nullptr));
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(ekos::GdiObjectCount(), objects);  // both icon images released
}

TEST(BitmapColor, RebuildSysBitmapOfAPaletteImage) {
  EkColor palette[256];
  // Red, green and blue differ and alpha is 0, so swapped channels or an altered fourth byte show
  // in the comparison at the end.
  for (int i = 0; i < 256; ++i) palette[i] = EkColor{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7, 0};
  EkBitmap indexed;
  indexed.CreatePaletteSystemBitmap(5, 3, palette);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) indexed.Indices()[y * 5 + x] = static_cast<uint8_t>(10 * y + x);
  EkSysBitmap* rebuilt = indexed.RebuildSysBitmap();
  ASSERT_NE(rebuilt, nullptr);
  int32_t w = 0, h = 0, stride = 0;
  // For this palette image the buffer holds 8-bit indices, not 32-bit pixels, at the padded
  // stride: 5 rounds up to 8. The caller owns the buffer and frees it with EkMemory::Free.
  auto* bits = static_cast<uint8_t*>(GetBitmapBits32(rebuilt->Handle(), &w, &h, &stride, 1));
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(stride, 8);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(bits[y * stride + x], 10 * y + x);
  EkMemory::Free(bits);
  ekos::BITMAPINFO info;
  info.bmiHeader.biBitCount = 8;
  // Without a pixel buffer the call only fills in the header and the colour table, and here it
  // returns 1 rather than a number of rows.
  ASSERT_EQ(ekos::GetDIBits(nullptr, rebuilt->Handle(), 0, 3, nullptr, &info, ekos::DIB_RGB_COLORS), 1);
  EXPECT_EQ(std::memcmp(info.bmiColors, palette, 1024), 0);
}

}  // namespace
