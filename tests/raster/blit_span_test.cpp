// Block transfers, spans, outlines, fills and line clipping. Plot counts come
// from AddAndOverflow with blue 1 over a zero bitmap: each pixel's blue is the
// number of times it was plotted.
#include "raster/ek_drawer_bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Stands in the global namespace, beside EkColor, because the templates behind EXPECT_EQ find it
// through the namespace of its argument type. Inside the unnamed namespace below they would not
// see it.
static bool operator==(const EkColor& x, const EkColor& y) {
  return x.b == y.b && x.g == y.g && x.r == y.r && x.a == y.a;
}

namespace {

using D = EkDrawerToEkBitmap;
using Count = EkPixelOp<EkColorOp::AddAndOverflow>;
constexpr Count kOne{EkColor{1, 0, 0, 255}};

// A fresh canvas for one case. The constructor clears every pixel, since the additive operation
// counts upwards from whatever is already there.
struct Bitmap10 {
  EkBitmap bitmap{10, 10, false};
  Bitmap10() {
    for (int64_t i = 0; i < bitmap.PixelCount(); ++i) bitmap.Pixels()[i] = EkColor{0, 0, 0, 0};
  }
  // Rows of plot counts, '.' for 0.
  std::vector<std::string> Counts() const {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < 10; ++y) {
      std::string row;
      for (int32_t x = 0; x < 10; ++x) {
        const uint8_t b = bitmap.Pixels()[y * 10 + x].b;
        // One character stands for one pixel, so a count reads as a digit only up to 9. The
        // expected tables go no higher than 2.
        row += b == 0 ? '.' : static_cast<char>('0' + b);
      }
      rows.push_back(row);
    }
    return rows;
  }
};

using Rows = std::vector<std::string>;
const Rows kOutline2254 = {"..........", "..........", "..1111....", "..1..1....", "..1111....",
                           "..........", "..........", "..........", "..........", ".........."};

// Right and bottom belong to the rectangle, and the corners may come in either order. An ordinary
// outline plots each pixel once, corners included: {2, 2, 5, 4} gives 4 + 4 + 2 = 10 plots. When
// two opposite edges coincide, both are still drawn: {2, 2, 5, 2} counts 2 along its row, while
// {3, 1, 3, 5} counts 1 at the two ends and 2 between them.
TEST(Outline, PlotCountsPerPixel) {
  struct Case {
    EkRect rect;
    Rows want;
  } cases[] = {
      {{2, 2, 5, 4}, kOutline2254},
      {{5, 4, 2, 2}, kOutline2254},
      {{2, 2, 5, 2},
       {"..........", "..........", "..2222....", "..........", "..........", "..........", "..........", "..........",
        "..........", ".........."}},
      {{2, 2, 5, 3},
       {"..........", "..........", "..1111....", "..1111....", "..........", "..........", "..........", "..........",
        "..........", ".........."}},
      {{3, 1, 3, 5},
       {"..........", "...1......", "...2......", "...2......", "...2......", "...1......", "..........", "..........",
        "..........", ".........."}},
      {{-2, -2, 4, 4},
       {"....1.....", "....1.....", "....1.....", "....1.....", "11111.....", "..........", "..........", "..........",
        "..........", ".........."}},
      {{0, 0, 4, 4},
       {"11111.....", "1...1.....", "1...1.....", "1...1.....", "11111.....", "..........", "..........", "..........",
        "..........", ".........."}},
      {{0, 0, 4, 1},
       {"11111.....", "11111.....", "..........", "..........", "..........", "..........", "..........", "..........",
        "..........", ".........."}},
      {{0, 3, 4, 3},
       {"..........", "..........", "..........", "22222.....", "..........", "..........", "..........", "..........",
        "..........", ".........."}},
  };
  for (const Case& c : cases) {
    Bitmap10 b;
    // Edges outside the bitmap are dropped, not moved to its border. For {-2, -2, 4, 4} only
    // column 4 and row 4 remain, and their shared corner still counts 1.
    D::RectangleT(b.bitmap, c.rect, kOne);
    EXPECT_EQ(b.Counts(), c.want) << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
  }
}

TEST(Span, EndsInEitherOrderAndClipped) {
  struct Case {
    bool horizontal;
    // A horizontal span takes its row in the middle: (5, 3, 2) covers columns 2 to 5 of row 3. A
    // vertical one takes its column first: (1, 8, 6) covers rows 6 to 8 of column 1. Both ends are
    // included.
    int32_t a, b, c;  // HorzSpanT(a, b, c) or VertSpanT(a, b, c)
    Rows want;
  } cases[] = {
      {true,
       5,
       3,
       2,
       {"..........", "..........", "..........", "..1111....", "..........", "..........", "..........", "..........",
        "..........", ".........."}},
      {true,
       2,
       3,
       5,
       {"..........", "..........", "..........", "..1111....", "..........", "..........", "..........", "..........",
        "..........", ".........."}},
      {true,
       2,
       12,
       5,
       {"..........", "..........", "..........", "..........", "..........", "..........", "..........", "..........",
        "..........", ".........."}},
      {true,
       20,
       9,
       -5,
       {"..........", "..........", "..........", "..........", "..........", "..........", "..........", "..........",
        "..........", "1111111111"}},
      {false,
       1,
       8,
       6,
       {"..........", "..........", "..........", "..........", "..........", "..........", ".1........", ".1........",
        ".1........", ".........."}},
      {false,
       -1,
       0,
       9,
       {"..........", "..........", "..........", "..........", "..........", "..........", "..........", "..........",
        "..........", ".........."}},
  };
  for (const Case& c : cases) {
    Bitmap10 b;
    if (c.horizontal)
      D::HorzSpanT(b.bitmap, c.a, c.b, c.c, kOne);
    else
      D::VertSpanT(b.bitmap, c.a, c.b, c.c, kOne);
    EXPECT_EQ(b.Counts(), c.want) << c.a << "," << c.b << "," << c.c;
  }
}

// The clip rectangle's right edge is inclusive, so columns 3 to 6 survive, four pixels. The ends
// are given from right to left and lie far outside on both sides, so exchanging them and cutting
// them must work together.
TEST(Span, LongSpanCutAtANarrowClip) {
  Bitmap10 b;
  b.bitmap.SetClipRect(EkRect{3, 0, 6, 9});
  D::HorzSpanT(b.bitmap, 20, 5, -20, kOne);
  EXPECT_EQ(b.Counts()[5], "...1111...");
}

// Unlike outlines and spans, a fill does not exchange reversed edges: {3, 1, 1, 2} has left beyond
// right and plots nothing. With inclusive edges {1, 1, 3, 2} is 3 x 2 = 6 pixels, and {-5, 8, 20,
// 30} is cut to rows 8 and 9, 20 pixels.
TEST(Fill, ClippedAndNotReordered) {
  struct Case {
    EkRect rect;
    int32_t pixels;
    // Both are -1 when nothing is plotted, the values the scan below starts from.
    int32_t firstRow, lastRow;
  } cases[] = {
      {{1, 1, 3, 2}, 6, 1, 2},
      {{3, 1, 1, 2}, 0, -1, -1},
      {{-5, 8, 20, 30}, 20, 8, 9},
  };
  for (const Case& c : cases) {
    Bitmap10 b;
    D::FillRectangleT(b.bitmap, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, kOne);
    int32_t pixels = 0, first = -1, last = -1;
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 10; ++x)
        if (b.bitmap.Pixels()[y * 10 + x].b != 0) {
          // An additive operation would show a pixel filled twice as 2, which the pixel total
          // alone would not reveal.
          EXPECT_EQ(b.bitmap.Pixels()[y * 10 + x].b, 1);
          ++pixels;
          if (first < 0) first = y;
          last = y;
        }
    EXPECT_EQ(pixels, c.pixels);
    EXPECT_EQ(first, c.firstRow);
    EXPECT_EQ(last, c.lastRow);
  }
}

// A Copy fill stores the colour with its alpha of 128 and doesn't weight it. AddAndOverflow wraps
// each channel at 256, so blue 192 + 128 = 320 becomes 64, and the target keeps its own alpha of
// 77.
TEST(Fill, CopyExactAndAddAndOverflowWraps) {
  Bitmap10 b;
  const EkColor red{0, 0, 255, 128};
  D::FillRectangleT(b.bitmap, 0, 0, 9, 9, EkPixelOp<EkColorOp::Copy>{red});
  EXPECT_EQ(b.bitmap.Pixels()[55], red);
  for (int64_t i = 0; i < 100; ++i) b.bitmap.Pixels()[i] = EkColor{192, 7, 9, 77};
  D::FillRectangleT(b.bitmap, 0, 0, 9, 9, EkPixelOp<EkColorOp::AddAndOverflow>{EkColor{128, 0, 0, 255}});
  EXPECT_EQ(b.bitmap.Pixels()[99], (EkColor{64, 7, 9, 77}));
}

// Source 4 x 3 with pixel (x, y) = (x, y, 10 x + y, 255).
EkBitmap Source() {
  EkBitmap s(4, 3, false);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x)
      s.Pixels()[y * 4 + x] =
          EkColor{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(10 * x + y), 255};
  return s;
}

// EkClipBlit returns true when nothing is left to transfer. A negative source start moves the
// destination: from -3, the source's column 0 lands at 10 + 3 = 13, and its four columns end at
// 16. A destination that starts at (-2, -1) moves the source start to (2, 1) instead, which leaves
// two columns and two rows. Reversed destination edges count as empty and are not exchanged.
TEST(ClipBlit, Table) {
  EkBitmap target(20, 20, false);
  const EkBitmap source = Source();
  struct Case {
    EkRect dst;
    EkPoint src;
    bool empty;
    EkRect wantDst;
    EkPoint wantSrc;
  } cases[] = {
      {{5, 5, 4, 9}, {0, 0}, true, {}, {}},
      {{5, 5, 9, 4}, {0, 0}, true, {}, {}},
      {{10, 10, 19, 19}, {-3, 0}, false, {13, 10, 16, 12}, {0, 0}},
      {{10, 10, 19, 19}, {0, -2}, false, {10, 12, 13, 14}, {0, 0}},
      {{10, 10, 19, 19}, {4, 0}, true, {}, {}},
      {{10, 10, 19, 19}, {0, 3}, true, {}, {}},
      {{-30, 0, -25, 5}, {0, 0}, true, {}, {}},
      {{-2, -1, 5, 5}, {0, 0}, false, {0, 0, 1, 1}, {2, 1}},
      {{18, 18, 30, 30}, {1, 1}, false, {18, 18, 19, 19}, {1, 1}},
  };
  for (const Case& c : cases) {
    // The call changes both arguments in place, so it works on copies and the table row stays
    // intact for the message.
    EkRect dst = c.dst;
    EkPoint src = c.src;
    ASSERT_EQ(EkClipBlit(target, dst, src, source), c.empty) << c.dst.left << "," << c.src.x;
    // After an empty result the rectangle and the point are not part of the expectation.
    if (c.empty) continue;
    EXPECT_EQ(dst, c.wantDst);
    EXPECT_EQ(src, c.wantSrc);
  }
}

TEST(BitBlt, ColumnZeroLandsPastTheNegativeSource) {
  EkBitmap target(20, 20, false);
  for (int64_t i = 0; i < 400; ++i) target.Pixels()[i] = EkColor{0, 0, 0, 0};
  const EkBitmap source = Source();
  // The same geometry as in the clipping table, now through the pixels. The checks below take the
  // first and last copied pixels and the neighbours just outside them, so a shift by one column
  // would show.
  D::BitBltT(target, EkRect{10, 10, 19, 19}, source, -3, 0, EkPixelOp<EkColorOp::Copy>{EkColor{0, 0, 0, 255}});
  EXPECT_EQ(target.Pixels()[10 * 20 + 12], (EkColor{0, 0, 0, 0}));
  EXPECT_EQ(target.Pixels()[10 * 20 + 13], source.Pixels()[0]);
  EXPECT_EQ(target.Pixels()[12 * 20 + 16], source.Pixels()[2 * 4 + 3]);
  EXPECT_EQ(target.Pixels()[12 * 20 + 17], (EkColor{0, 0, 0, 0}));
}

// Three ways of copying one source. BitBltCopy keeps alpha exactly. Copy with an operation colour
// scales the source alpha by the colour's alpha, so 77 becomes (128 * 78) >> 8 = 39, and ignores
// the colour's channels. Alphablend with alpha 0 still rounds down: every colour channel above 0
// loses one, 200 becoming 199, while 0 stays 0 and the target's alpha stays 255.
TEST(BitBlt, CopyMembersAndAlphaZeroBlend) {
  EkBitmap source = Source();
  source.Pixels()[5].a = 77;
  EkBitmap exact(4, 3, false), weighted(4, 3, false), blended(4, 3, false);
  for (int32_t i = 0; i < 12; ++i) {
    exact.Pixels()[i] = weighted.Pixels()[i] = EkColor{0, 0, 0, 0};
    blended.Pixels()[i] = EkColor{static_cast<uint8_t>(i), 1, 200, 255};
  }
  const EkRect all{0, 0, 3, 2};
  D::BitBltCopy(exact, all, source, 0, 0);
  D::BitBltT(weighted, all, source, 0, 0, EkPixelOp<EkColorOp::Copy>{EkColor{9, 9, 9, 128}});
  D::BitBltT(blended, all, source, 0, 0, EkPixelOp<EkColorOp::Alphablend>{EkColor{0, 0, 0, 0}});
  for (int32_t i = 0; i < 12; ++i) {
    EXPECT_EQ(exact.Pixels()[i], source.Pixels()[i]);
    const EkColor s = source.Pixels()[i];
    EXPECT_EQ(weighted.Pixels()[i], (EkColor{s.b, s.g, s.r, static_cast<uint8_t>((128 * (s.a + 1)) >> 8)}));
    EXPECT_EQ(blended.Pixels()[i], (EkColor{static_cast<uint8_t>(i == 0 ? 0 : i - 1), 0, 199, 255}));
  }
  EXPECT_EQ(weighted.Pixels()[0].a, 128);
}

TEST(BitBlt, CopyRespectsTheClipAndEmptyTransfers) {
  const EkBitmap source = Source();
  EkBitmap target(6, 6, false);
  for (int32_t i = 0; i < 36; ++i) target.Pixels()[i] = EkColor{0, 0, 0, 0};
  // Clipping must not shift the picture: the source stays anchored at the destination's corner, so
  // target (1, 1) receives source (1, 1). Rows 3 and 4 of the clip get nothing because the source
  // ends at row 2.
  target.SetClipRect(EkRect{1, 1, 2, 4});
  D::BitBltCopy(target, EkRect{0, 0, 5, 5}, source, 0, 0);
  // Left 3 lies beyond right 2, so this transfer is empty and must leave the first result alone.
  D::BitBltCopy(target, EkRect{3, 3, 2, 5}, source, 0, 0);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      const bool in = x >= 1 && x <= 2 && y >= 1 && y <= 2;  // the source has 3 rows
      EXPECT_EQ(target.Pixels()[y * 6 + x], in ? source.Pixels()[y * 4 + x] : (EkColor{0, 0, 0, 0})) << x << "," << y;
    }
}

// A visible line comes back with the end of smaller x first, even if nothing was cut. Points on
// the border count as inside. In the last two rows y = x + 2 enters at (0, 2) and y = x - 4 at (4,
// 0), whereas the line from (-4, 3) to (3, -4) crosses x = 0 at y = -1 and misses.
TEST(ClipLineDouble, Table) {
  const EkRectD r{0, 0, 10, 10};
  struct Case {
    EkVector2 p0, p1;
    bool visible;
    EkVector2 w0, w1;
  } cases[] = {
      {{8, 2}, {3, 4}, true, {3, 4}, {8, 2}},     // exchanged, no clipping
      {{0, 2}, {0, 8}, true, {0, 2}, {0, 8}},     // on the left edge
      {{-1, 2}, {-3, 8}, false, {}, {}},          // both left
      {{-5, 5}, {15, 5}, true, {0, 5}, {10, 5}},  // both sides cut
      {{5, -5}, {5, 15}, true, {5, 0}, {5, 10}},  // top and bottom cut
      {{-4, 3}, {3, -4}, false, {}, {}},          // passes outside the top-left corner
      {{-2, 0}, {2, 4}, true, {0, 2}, {2, 4}},   {{2, -2}, {6, 2}, true, {4, 0}, {6, 2}},
  };
  for (const Case& c : cases) {
    EkVector2 p0 = c.p0, p1 = c.p1;
    ASSERT_EQ(EkClipLineDouble(r, p0, p1), c.visible) << c.p0.x << "," << c.p0.y;
    if (!c.visible) continue;
    EXPECT_DOUBLE_EQ(p0.x, c.w0.x);
    EXPECT_DOUBLE_EQ(p0.y, c.w0.y);
    EXPECT_DOUBLE_EQ(p1.x, c.w1.x);
    EXPECT_DOUBLE_EQ(p1.y, c.w1.y);
  }
}

// A clip one column or one row wide has equal opposite edges as a rectangle of doubles, and the
// function rejects every line for it, even one that starts on it at (4, 4).
TEST(ClipLineDouble, OnePixelClipRejectsEverything) {
  EkBitmap bitmap(10, 10, false);
  for (const EkRect clip : {EkRect{4, 0, 4, 9}, EkRect{0, 4, 9, 4}}) {
    bitmap.SetClipRect(clip);
    EkVector2 p0{4, 4}, p1{4, 4.5};
    EXPECT_FALSE(EkBitmapClipLineDouble(bitmap, p0, p1));
    p0 = {0, 0};
    p1 = {9, 9};
    EXPECT_FALSE(EkBitmapClipLineDouble(bitmap, p0, p1));
  }
  bitmap.SetClipRect(EkRect{0, 0, 9, 9});
  EkVector2 p0{-1, 1}, p1{20, 1};
  EXPECT_TRUE(EkBitmapClipLineDouble(bitmap, p0, p1));
  // The far end is cut to the last inclusive coordinate, 9, and not to the bitmap's width of 10.
  EXPECT_DOUBLE_EQ(p1.x, 9);
}

}  // namespace
