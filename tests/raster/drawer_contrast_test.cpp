// The contrast ratio and the text colour chosen on a background.
#include "raster/ek_drawer_contrast.h"

#include <gtest/gtest.h>

namespace {

// Checks contrast ratios against fixed numbers, then uses the same ratio to judge the chosen text
// colour. EkColor stores blue first, so this helper takes red, green, blue and swaps them.
constexpr EkColor Rgb(uint8_t r, uint8_t g, uint8_t b) { return EkColor{b, g, r, 255}; }

TEST(DrawerContrast, RatioOfKnownPairs) {
  struct Case {
    EkColor a, b;
    double ratio;
  };
  for (const Case& c :
       {Case{Rgb(0, 0, 0), Rgb(255, 255, 255), 21.0}, Case{Rgb(119, 119, 119), Rgb(255, 255, 255), 4.48},
        Case{Rgb(255, 0, 0), Rgb(0, 0, 0), 5.25}, Case{Rgb(40, 90, 200), Rgb(40, 90, 200), 1.0}}) {
    // Both argument orders must agree. Pure red has luminance 0.2126, so against black the ratio
    // is (0.2126 + 0.05) / 0.05, about 5.25.
    EXPECT_NEAR(EkContrastRatio(c.a, c.b), c.ratio, 0.01);
    EXPECT_NEAR(EkContrastRatio(c.b, c.a), c.ratio, 0.01);
  }
}

TEST(DrawerContrast, PreferredColourStaysWhenItReadsElseBlackOrWhite) {
  struct Case {
    EkColor background, preferred, chosen;
  };
  // Only the first preferred colour has enough contrast and is kept; the others give way to black
  // or to white, as on the dark red.
  for (const Case& c : {Case{Rgb(255, 255, 255), Rgb(16, 16, 16), Rgb(16, 16, 16)},
                        Case{Rgb(61, 123, 217), Rgb(64, 64, 64), Rgb(0, 0, 0)},
                        Case{Rgb(150, 0, 0), Rgb(40, 40, 40), Rgb(255, 255, 255)},
                        Case{Rgb(128, 128, 128), Rgb(110, 140, 230), Rgb(0, 0, 0)}}) {
    const EkColor got = EkReadableTextColor(c.background, c.preferred);
    EXPECT_EQ(EkColor::ToHexText(got).Utf8(), EkColor::ToHexText(c.chosen).Utf8());
    EXPECT_GE(EkContrastRatio(got, c.background), kEkMinTextContrast);
  }
}

}  // namespace
