// Pixel operators: the integer formulas, their weight rules and the colour
// helpers, checked on single pixels.
#include "raster/ek_pixel_op.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Colours as {B, G, R, A}.
constexpr EkColor kBlack{0, 0, 0, 255};
constexpr EkColor kWhite{255, 255, 255, 255};

// Plots at pixel 1 of a two-pixel row and returns it; pixel 0 shows a write to the wrong address.
// An operator number out of range makes EkWithPixelOp return false, which fails the expectation
// instead of passing off an unchanged pixel as a result.
EkColor PlotOne(int32_t op, EkColor color, uint8_t coverage, EkColor dst) {
  EkBitmap bitmap(2, 1, false);
  bitmap.SetAll(dst);
  EXPECT_TRUE(EkWithPixelOp(op, color, [&](auto pixelOp) { pixelOp.PlotCoverage(bitmap, 1, 0, coverage); }));
  EXPECT_EQ(bitmap.Pixels()[0].b, dst.b) << "only the addressed pixel changes";
  return bitmap.Pixels()[1];
}

// The operator colour has black channels and carries just the alpha, so a formula that took its
// channels instead of the source's would show in the result. Callers must pass a valid operator,
// or dst comes back unchanged.
EkColor PlotColorOne(int32_t op, uint8_t alpha, EkColor source, EkColor dst) {
  EkBitmap bitmap(1, 1, false);
  bitmap.SetAll(dst);
  EkWithPixelOp(op, EkColor{0, 0, 0, alpha}, [&](auto pixelOp) { pixelOp.PlotColor(bitmap, 0, 0, source); });
  return bitmap.Pixels()[0];
}

void ExpectColor(EkColor got, EkColor want, const char* what) {
  // Widened to int, the channels print as numbers in a failure message; as uint8_t they could
  // print as characters.
  EXPECT_EQ((std::vector<int>{got.b, got.g, got.r, got.a}), (std::vector<int>{want.b, want.g, want.r, want.a})) << what;
}

struct Case {
  const char* what;
  int32_t op;
  EkColor color;
  uint8_t coverage;
  EkColor dst;
  EkColor want;
};

TEST(PixelOpTest, FormulasAndEdgeCases) {
  using O = EkColorOp;
  const EkColor d0{100, 50, 1, 77};  // weight-0 probe
  // The values in this group fit a mix of (s x w + d x (255 - w)) >> 8, which loses one step even
  // at weight 0: 100 x 255 >> 8 = 99 and 1 x 255 >> 8 = 0. The other group returns d unchanged.
  // Copy belongs to neither: it stores the colour with alpha 0.
  const EkColor dm1{99, 49, 0, 77};  // d -> d - 1
  const EkColor any{200, 100, 30, 255};
  // Lighten and Darken fit one factor for all channels, which keeps their ratio: 100 + 128 = 228
  // turns 50 into 50 x 228 / 100 = 114, and 200 - 55 = 145 turns 100 into 72. DarkenByContrast at
  // 128 about doubles the distance from white: 200 is 55 away and ends at 145, while 100 clamps at
  // 0. AddAndOverflow wraps: 100 + 200 = 300 becomes 44. Overlay raises alpha, and 200 + 100 stops
  // at 255.
  const std::vector<Case> cases = {
      {"alphablend white over black", O::Alphablend, kWhite, 255, kBlack, {254, 254, 254, 255}},
      {"copy A=255 at coverage 128", O::Copy, {10, 20, 30, 255}, 128, kWhite, {10, 20, 30, 128}},
      {"copy A=0 at coverage 255", O::Copy, {10, 20, 30, 0}, 255, kWhite, {10, 20, 30, 0}},
      {"copy at weight 0", O::Copy, any, 0, d0, {200, 100, 30, 0}},
      {"alphablend weight 0", O::Alphablend, any, 0, d0, dm1},
      {"modulate weight 0", O::Modulate, any, 0, d0, dm1},
      {"invert weight 0", O::Invert, any, 0, d0, dm1},
      {"difference weight 0", O::Difference, any, 0, d0, dm1},
      {"inccontrast weight 0", O::IncContrast, any, 0, d0, dm1},
      {"deccontrast weight 0", O::DecContrast, any, 0, d0, dm1},
      {"overlay weight 0", O::Overlay, any, 0, d0, dm1},
      {"add weight 0", O::Add, any, 0, d0, d0},
      {"subtract weight 0", O::Subtract, any, 0, d0, d0},
      {"lighten weight 0", O::Lighten, any, 0, d0, d0},
      {"darken weight 0", O::Darken, any, 0, d0, d0},
      {"lightenbycontrast weight 0", O::LightenByContrast, any, 0, d0, d0},
      {"darkenbycontrast weight 0", O::DarkenByContrast, any, 0, d0, d0},
      {"overlay on alpha 200, a=100", O::Overlay, {0, 0, 0, 100}, 255, {10, 10, 10, 200}, {6, 6, 6, 255}},
      {"overlay fills alpha 0", O::Overlay, {1, 2, 3, 100}, 255, {10, 10, 10, 0}, {1, 2, 3, 100}},
      {"modulate", O::Modulate, {128, 255, 0, 255}, 255, {200, 200, 200, 9}, {99, 199, 0, 9}},
      {"invert", O::Invert, any, 255, {0, 100, 255, 9}, {254, 154, 0, 9}},
      {"add saturates", O::Add, kWhite, 255, {1, 128, 250, 9}, {255, 255, 255, 9}},
      {"subtract s=0 leaves", O::Subtract, kBlack, 255, {1, 128, 250, 9}, {1, 128, 250, 9}},
      {"subtract", O::Subtract, {99, 99, 99, 255}, 255, {1, 128, 250, 9}, {0, 29, 151, 9}},
      {"difference clamps at 0", O::Difference, {100, 100, 100, 255}, 255, {200, 50, 100, 9}, {0, 49, 0, 9}},
      {"lighten", O::Lighten, {128, 0, 0, 255}, 255, {100, 50, 0, 9}, {228, 114, 0, 9}},
      {"lighten black by white", O::Lighten, kWhite, 255, kBlack, kWhite},
      {"darken white source", O::Darken, kWhite, 255, {100, 50, 0, 9}, {100, 50, 0, 9}},
      {"darken black source, a=55", O::Darken, kBlack, 55, {200, 100, 0, 9}, {145, 72, 0, 9}},
      {"inccontrast s=128", O::IncContrast, {128, 128, 128, 255}, 255, {128, 128, 128, 9}, {134, 134, 134, 9}},
      {"inccontrast clamps", O::IncContrast, kBlack, 255, {200, 100, 127, 9}, {254, 0, 126, 9}},
      {"deccontrast s=0", O::DecContrast, kBlack, 255, {0, 200, 255, 9}, {126, 126, 126, 9}},
      {"deccontrast s=255", O::DecContrast, kWhite, 255, {0, 200, 255, 9}, {0, 199, 254, 9}},
      {"lightenbycontrast", O::LightenByContrast, {128, 128, 128, 255}, 255, {100, 200, 0, 9}, {200, 255, 0, 9}},
      {"lightenbycontrast e=255", O::LightenByContrast, kWhite, 255, {0, 1, 2, 9}, {255, 255, 255, 9}},
      {"darkenbycontrast s=255", O::DarkenByContrast, kWhite, 255, {0, 100, 255, 9}, {0, 100, 255, 9}},
      {"darkenbycontrast s=0", O::DarkenByContrast, kBlack, 255, {0, 100, 255, 9}, {0, 0, 0, 9}},
      {"darkenbycontrast", O::DarkenByContrast, {128, 128, 128, 255}, 255, {100, 200, 0, 9}, {0, 145, 0, 9}},
      {"addandoverflow ignores weight", O::AddAndOverflow, {200, 1, 0, 0}, 0, {100, 255, 7, 7}, {44, 0, 7, 7}},
      {"color on grey", O::Color, {0, 0, 255, 255}, 255, kWhite, {254, 254, 254, 255}},
      {"color red over blue 255", O::Color, {0, 0, 255, 255}, 255, {255, 0, 0, 255}, {0, 0, 254, 255}},
      {"color red over blue 128", O::Color, {0, 0, 255, 255}, 255, {128, 0, 0, 7}, {0, 0, 127, 7}},
  };
  for (const Case& c : cases) ExpectColor(PlotOne(c.op, c.color, c.coverage, c.dst), c.want, c.what);
}

TEST(PixelOpTest, PlotColorWeightAndSource) {
  // The weight fits ((coverage + 1) x A) >> 8, here with the source alpha as coverage. At A = 255
  // that gives back the alpha itself, as in 129 x 255 >> 8 = 128. The assertion stops at the first
  // mismatch.
  for (int32_t alpha = 0; alpha < 256; ++alpha) {
    const EkColor got = PlotColorOne(EkColorOp::Copy, 255, {1, 2, 3, static_cast<uint8_t>(alpha)}, kBlack);
    ASSERT_EQ(got.a, alpha) << "Copy at A=255 keeps the source alpha";
  }
  // The operator colour supplies only A; the source's channels blend.
  ExpectColor(PlotColorOne(EkColorOp::Alphablend, 255, kWhite, kBlack), {254, 254, 254, 255}, "alphablend");
  // Over a pixel of alpha 0 the source channels are taken whole, not mixed with the 9s, and the
  // alpha becomes the weight, 256 x 128 >> 8 = 128.
  ExpectColor(PlotColorOne(EkColorOp::Overlay, 128, {1, 2, 3, 255}, {9, 9, 9, 0}), {1, 2, 3, 128}, "overlay");
  // Source alpha 0 brings the weight to 0 even at A = 255, and the mix then lowers each colour
  // channel by one.
  ExpectColor(PlotColorOne(EkColorOp::Color, 255, {0, 0, 255, 0}, {100, 50, 200, 9}), {99, 49, 199, 9},
              "color, source alpha 0");
}

TEST(PixelOpTest, OutOfRangeOperatorsDrawNothing) {
  // The callback fails the test if it runs at all, so both the false result and the missing call
  // are checked.
  for (int32_t op : {0, 17, -1}) EXPECT_FALSE(EkWithPixelOp(op, kWhite, [](auto) { FAIL(); }));
}

TEST(PixelOpTest, Checker) {
  EkBitmap bitmap(2, 2, false);
  bitmap.SetAll(kBlack);
  // The second colour has alpha 128, so over black its red is 255 x 128 >> 8 = 127, while the
  // first reaches 254 at full alpha.
  const EkPixelOpChecker op{{255, 255, 255, 255}, {0, 0, 255, 128}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) op.Plot(bitmap, x, y, 0);
  ExpectColor(bitmap.Pixels()[0], {254, 254, 254, 255}, "(0,0) colour 0");
  ExpectColor(bitmap.Pixels()[1], {0, 0, 127, 255}, "(1,0) colour 1");
  ExpectColor(bitmap.Pixels()[2], {0, 0, 127, 255}, "(0,1) colour 1");
  ExpectColor(bitmap.Pixels()[3], {254, 254, 254, 255}, "(1,1) colour 0");
}

TEST(PixelOpTest, ContrastingBlackOrWhite) {
  // The answer switches to black at L = 128. Grey 128 comes out at 127, so 129 is the first grey
  // that gets black. The input's alpha of 0 does not reach the result, which is opaque.
  const struct {
    EkColor in;
    EkColor want;
  } cases[] = {
      {{0, 255, 0, 0}, kBlack},      // green, L = 149
      {{255, 0, 0, 0}, kWhite},      // blue, L = 29
      {{128, 128, 128, 0}, kWhite},  // L = 127
      {{129, 129, 129, 0}, kBlack},  // L = 128
  };
  for (const auto& c : cases) ExpectColor(ContrastingBlackOrWhite(c.in), c.want, "luma");
}

TEST(PixelOpTest, HsvToRgb) {
  // Hue 0 to 255 covers the circle in six sectors. Hue 43 gives 43 x 6 = 258, two past the yellow
  // corner at 256, so red is 255 - 2 = 253; hue 255 gives 1530 = 5 x 256 + 250, leaving blue at 5.
  // With saturation 0 the hue has no effect and the channels equal the value.
  const struct {
    uint8_t h, s, v;
    EkColor want;
  } cases[] = {
      {0, 255, 255, {0, 0, 255, 42}},   {43, 255, 255, {0, 255, 253, 42}}, {128, 255, 255, {255, 255, 0, 42}},
      {255, 255, 255, {5, 0, 255, 42}}, {77, 0, 99, {99, 99, 99, 42}},     {200, 128, 100, {100, 50, 85, 42}},
  };
  for (const auto& c : cases) {
    // Alpha 42 must come back untouched, while the starting 1, 2, 3 must be overwritten.
    EkColor out{1, 2, 3, 42};
    HsvToRgb(out, c.h, c.s, c.v);
    ExpectColor(out, c.want, "hsv");
  }
}

}  // namespace
