// The bitmap drawer's slots: operator range, fast fill and copy, gradients,
// pixels and the shared pen.
#include "raster/ek_drawer_bitmap.h"
#include "tests/raster/ek_test_canvas.h"

#include "core/ek_enum_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using EkTest::Canvas;
using EkTest::Same;

// Draws through the bitmap drawer into small bitmaps and compares exact bytes, so a rounding
// change of one step fails a test. Expected colours are worked out by hand from the canvas's
// starting pixel (10, 20, 30, 40). Clip and pen are kept in the EkBitmap rather than the drawer,
// which is why a second drawer or an offset view on the same bitmap shares them.
TEST(BitmapDrawer, OperatorsOutsideOneToSixteenDrawNothing) {
  EkBitmap source(4, 4, false);
  for (int32_t i = 0; i < 16; ++i) source.Pixels()[i] = EkColor{200, 100, 50, 255};
  const EkColor c{1, 2, 3, 255};
  const std::function<void(EkDrawer&, int32_t)> slots[] = {
      [&](EkDrawer& d, int32_t op) { d.BitBlt(0, 0, 3, 3, source, 0, 0, 255, op); },
      [&](EkDrawer& d, int32_t op) { d.Rectangle(1, 1, 9, 9, c, op); },
      [&](EkDrawer& d, int32_t op) { d.FillRectangle(1, 1, 9, 9, c, op); },
      [&](EkDrawer& d, int32_t op) { d.FillRectangleGradient(1, 1, 9, 9, c, c, 1, op); },
      [&](EkDrawer& d, int32_t op) { d.RoundRectangle(1, 1, 9, 9, 3, c, op); },
      [&](EkDrawer& d, int32_t op) { d.FillRoundRectangle(1, 1, 9, 9, 3, c, op); },
      [&](EkDrawer& d, int32_t op) { d.Circle(8, 8, 4, c, op); },
      [&](EkDrawer& d, int32_t op) { d.FillCircle(8, 8, 4, c, op); },
  };
  // Also on a system bitmap with system drawing on.
  for (bool system : {false, true})
    for (const auto& slot : slots)
      for (int32_t op : {0, 17}) {
        // A fresh canvas for each operator keeps the Copy drawing at the end of one round out of
        // the next round's comparison.
        Canvas canvas(EkColor{10, 20, 30, 40}, system);
        canvas.drawer.systemDrawing = 1;
        const auto before = canvas.Bytes();
        slot(canvas.drawer, op);
        EXPECT_EQ(canvas.Bytes(), before) << op;
        // The same call with a valid operator must change the bitmap; otherwise a slot that never
        // draws would pass the check above.
        slot(canvas.drawer, EkColorOp::Copy);
        EXPECT_NE(canvas.Bytes(), before);
      }
}

TEST(BitmapDrawer, FastFillIsExactAndAlpha254Blends) {
  const EkColor c{0x11, 0x22, 0x33, 0x44};
  Canvas copy, opaque, blended;
  // The rectangle reaches past the 16 x 16 bitmap on four sides and is cut to it, with (15, 15)
  // still painted. Copy stores the colour's own alpha 0x44.
  copy.drawer.FillRectangle(-3, -3, 20, 20, c, EkColorOp::Copy);
  EXPECT_TRUE(Same(copy.At(15, 15), c));
  const EkColor solid{0x11, 0x22, 0x33, 255};
  opaque.drawer.FillRectangle(0, 0, 15, 15, solid, EkColorOp::Alphablend);
  EXPECT_TRUE(Same(opaque.At(7, 7), solid));
  blended.drawer.FillRectangle(0, 0, 15, 15, EkColor{0x11, 0x22, 0x33, 254}, EkColorOp::Alphablend);
  // The colour's channels are 17, 34 and 51; each lands one lower and the old alpha 40 stays.
  // Alpha 255 above is stored unchanged instead.
  EXPECT_TRUE(Same(blended.At(7, 7), (EkColor{16, 33, 50, 40})));  // weight 254 over the old pixel
  Canvas reversed;
  const auto before = reversed.Bytes();
  // Right 4 is less than left 5, so the rectangle is empty; its edges are not swapped.
  reversed.drawer.FillRectangle(5, 5, 4, 9, c, EkColorOp::Copy);
  EXPECT_EQ(reversed.Bytes(), before);
}

TEST(BitmapDrawer, CopyBlitKeepsSourceAlphaAndEmptySourceDrawsNothing) {
  EkBitmap source(2, 2, false);
  // The alphas are 0, 60, 120 and 180, so a pixel shows which source position it came from.
  for (int32_t i = 0; i < 4; ++i) source.Pixels()[i] = EkColor{9, 8, 7, static_cast<uint8_t>(60 * i)};
  Canvas canvas;
  canvas.drawer.BitBlt(3, 3, 10, 10, source, 0, 0, 17, EkColorOp::Copy);
  // (4, 4) is one step from the corner (3, 3) on both axes, hence source pixel 3 with alpha 180.
  // The blit's alpha 17 has no effect under Copy, and (5, 4) lies past the 2 x 2 source.
  EXPECT_TRUE(Same(canvas.At(4, 4), source.Pixels()[3]));
  EXPECT_TRUE(Same(canvas.At(5, 4), (EkColor{10, 20, 30, 40})));
  EkBitmap empty;
  const auto before = canvas.Bytes();
  for (int32_t op = 1; op <= 16; ++op) canvas.drawer.BitBlt(0, 0, 15, 15, empty, 0, 0, 255, op);
  EXPECT_EQ(canvas.Bytes(), before);
}

TEST(BitmapDrawer, GradientLines) {
  Canvas row;
  row.drawer.FillRectangleGradient(0, 5, 15, 5, EkColor{100, 200, 255, 255}, EkColor{0, 0, 0, 0}, 0, EkColorOp::Copy);
  // Direction 0 runs from top to bottom, so this single row is the first step, and even that one
  // is scaled: 100 * 255 >> 8 is 99 and 255 * 255 >> 8 is 254.
  EXPECT_TRUE(Same(row.At(3, 5), (EkColor{99, 199, 254, 254})));
  Canvas white;
  white.drawer.FillRectangleGradient(0, 0, 15, 15, EkColor{255, 255, 255, 255}, EkColor{255, 255, 255, 255}, 0,
                                     EkColorOp::Copy);
  // Two equal end colours lose one step as well: 255 comes out as 254.
  EXPECT_TRUE(Same(white.At(15, 15), (EkColor{254, 254, 254, 254})));

  EkBitmap wide(256, 1, false);
  EkDrawerToEkBitmap drawer;
  drawer.bitmap = &wide;
  drawer.FillRectangleGradient(0, 0, 255, 0, EkColor{0, 0, 0, 0}, EkColor{255, 255, 255, 255}, 1, EkColorOp::Copy);
  for (int32_t i = 0; i < 256; ++i) {
    // Direction 1 runs from left to right. Over 256 pixels the weight is the column itself: column
    // 2 gives 510 >> 8 = 1 and column 255 gives 254, so the end colour is not quite reached.
    const auto v = static_cast<uint8_t>((255 * i) >> 8);
    ASSERT_TRUE(Same(wide.Pixels()[i], (EkColor{v, v, v, v}))) << i;
  }
}

TEST(BitmapDrawer, PixelsAndPenLiveInTheBitmap) {
  Canvas canvas;
  canvas.bitmap.SetClipRect(EkRect{2, 2, 5, 5});
  // Reading outside the clip gives opaque black, not the stored pixel. The clip's edges are
  // inclusive, so (2, 5) is still readable.
  EXPECT_TRUE(Same(canvas.drawer.GetPixel(1, 1), (EkColor{0, 0, 0, 255})));
  EXPECT_TRUE(Same(canvas.drawer.GetPixel(2, 5), (EkColor{10, 20, 30, 40})));
  canvas.drawer.SetPixel(6, 2, EkColor{1, 1, 1, 1});
  EXPECT_TRUE(Same(canvas.At(6, 2), (EkColor{10, 20, 30, 40})));
  canvas.drawer.SetPixel(5, 2, EkColor{1, 2, 3, 4});
  EXPECT_TRUE(Same(canvas.At(5, 2), (EkColor{1, 2, 3, 4})));

  EkDrawerToEkBitmap other;
  other.bitmap = &canvas.bitmap;
  canvas.drawer.MoveTo(7, 9);
  // The whole-number pen and the fractional pen are separate fields, so this move leaves 7 and 9
  // in place.
  canvas.drawer.MoveToF(1.5, 2.5);
  EXPECT_EQ(canvas.bitmap.penX, 7);
  EXPECT_EQ(canvas.bitmap.penY, 9);
  EXPECT_EQ(canvas.bitmap.penXF, 1.5);
  EXPECT_EQ(other.GetClipRect(), (EkRect{2, 2, 5, 5}));
  EXPECT_EQ(other.GetWidth(), 16);
}

TEST(BitmapDrawer, OffsetViewOverBitmap) {
  EkBitmap bitmap(100, 50, false);
  EkDrawerToEkBitmap drawer;
  drawer.bitmap = &bitmap;
  EkDrawer view(&drawer, 10, 20);
  EXPECT_EQ(view.GetClipRect(), (EkRect{-10, -20, 89, 29}));
  view.SetClipRect(EkRect{0, 0, 5, 5});
  EXPECT_EQ(bitmap.clip, (EkRect{10, 20, 15, 25}));
  view.FillRectangle(0, 0, 0, 0, EkColor{1, 2, 3, 4}, EkColorOp::Copy);
  // View (0, 0) is bitmap (10, 20), in a bitmap 100 pixels wide: index 20 * 100 + 10.
  EXPECT_TRUE(Same(bitmap.Pixels()[20 * 100 + 10], (EkColor{1, 2, 3, 4})));
}

}  // namespace
