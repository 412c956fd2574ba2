// Pixel-exact images against the fixtures in tests/raster/golden/
// (scripts/update_golden.sh rewrites them, e.g. for another FreeType).
#include "platform/ek_bitmap.h"
#include "platform/ek_font.h"
#include "platform/ek_text_layout.h"
#include "raster/ek_drawer_bitmap.h"
#include "tests/raster/ek_shadow_drawer.h"
#include "tests/common/ek_golden.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(Golden, TextWithShadow) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  ASSERT_TRUE(in) << "DejaVu Sans is missing";
  // The extra parentheses round the first iterator keep this a variable; without them the line
  // would declare a function.
  const std::vector<char> face((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(EkFreeTypeInitialize());
  {
    // The block ends the font, the bitmap and the drawer before EkFreeTypeRelease below, so the
    // font does not outlive the library it was loaded with.
    EkFont font;
    font.LoadMemory(face.data(), static_cast<int32_t>(face.size()));
    font.SetSize(-11, 0);
    ASSERT_GT(font.lineHeight, 10);  // tall enough for the shadow
    EkBitmap bitmap(64, 20, true);
    bitmap.SetAll(EkColor{96, 128, 160, 255});
    EkShadowDrawer drawer(&bitmap, 128);
    drawer.AlignedTextOut(&font, 2, 2, 61, 17, "Setup 1.0", EkTextCenterVertically | EkTextCenter,
                          EkColor{255, 255, 255, 255}, EkColorOp::Alphablend);
    EXPECT_TRUE(EkTest::MatchesGolden(bitmap, "text_setup_shadow"));
  }
  EkFreeTypeRelease();
}

TEST(Golden, ColorizedImage) {
  EkBitmap image(16, 16, false);
  // Each channel has its own slope, so a swapped channel or axis changes the image. No cast wraps:
  // blue and green reach 15 x 16 = 240, red falls to 255 - 120 - 105 = 30 at (15, 15), and alpha
  // runs from 255 down to 240.
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      image.Pixels()[y * 16 + x] = EkColor{static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16),
                                           static_cast<uint8_t>(255 - x * 8 - y * 7), static_cast<uint8_t>(255 - x)};
  image.Colorize(EkColor{0, 128, 255, 200});
  EXPECT_TRUE(EkTest::MatchesGolden(image, "colorized_16"));
}

}  // namespace
