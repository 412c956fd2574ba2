// Bitmap placement on EkDrawer: the calls it makes to the BitBlt, StretchBlt
// and gradient slots of a recording drawer.
#include "raster/ek_drawer.h"

#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "platform/ek_bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One slot call as the recorder saw it. Alpha and the operator are not kept, so an expectation
// says nothing about them. The defaulted comparison lets a whole list of calls be matched at once,
// order included.
struct Call {
  std::string slot;
  EkRect dst;
  EkRect src;  // BitBlt: (sx, sy, sx, sy); gradients: (colour1.b, colour2.b, direction, 0)
  bool operator==(const Call&) const = default;
};

// gtest prints a mismatching Call through this operator, which has to stand in the namespace of
// Call to be found.
std::ostream& operator<<(std::ostream& out, const Call& c) {
  return out << c.slot << " (" << c.dst.left << "," << c.dst.top << "," << c.dst.right << "," << c.dst.bottom
             << ") from (" << c.src.left << "," << c.src.top << "," << c.src.right << "," << c.src.bottom << ")";
}

// The overridden slots only note their arguments. The placement methods under test are inherited
// from EkDrawer and arrive here by virtual dispatch.
class Recorder : public EkDrawer {
 public:
  std::vector<Call> calls;
  // Wide enough not to cut the small destinations below; the visible-tiles test narrows it.
  EkRect clip{-1000000, -1000000, 1000000, 1000000};

  EkRect GetClipRect() override { return clip; }
  void BitBlt(int32_t l, int32_t t, int32_t r, int32_t b, EkBitmap&, int32_t sx, int32_t sy, int32_t,
              int32_t) override {
    calls.push_back({"BitBlt", {l, t, r, b}, {sx, sy, sx, sy}});
  }
  void StretchBlt(int32_t l, int32_t t, int32_t r, int32_t b, EkBitmap&, int32_t sl, int32_t st, int32_t sr, int32_t sb,
                  int32_t, int32_t) override {
    calls.push_back({"StretchBlt", {l, t, r, b}, {sl, st, sr, sb}});
  }
  // Only the blue bytes are kept, so two colours must differ in blue to be told apart.
  void FillRectangleGradient(int32_t l, int32_t t, int32_t r, int32_t b, EkColor c1, EkColor c2, int32_t direction,
                             int32_t) override {
    calls.push_back({"Gradient", {l, t, r, b}, {c1.b, c2.b, direction, 0}});
  }
};

struct Fixture {
  Recorder drawer;
  EkBitmap source{32, 32, false};
};

TEST(Placement, FittedImages) {
  // Edges are inclusive. A 16 x 16 source fits 100 x 50 and is centred unscaled at (100 - 16) / 2
  // = 42 and (50 - 16) / 2 = 17. A source twice as wide as high is shrunk to half the height and
  // centred at 25. In the expected results 8 moves the image to the top, 2 to the right, 1 | 16 to
  // the bottom left (50 - 16 = 34), and 32 gives up the proportions to fill the destination.
  struct Case {
    EkRect dst, src;
    int32_t flags;
    std::vector<Call> want;
  } cases[] = {
      {{0, 0, 99, 49}, {0, 0, 15, 15}, 0, {{"BitBlt", {42, 17, 57, 32}, {0, 0, 0, 0}}}},
      {{0, 0, 100, 100}, {0, 0, 200, 100}, 0, {{"StretchBlt", {0, 25, 100, 75}, {0, 0, 200, 100}}}},
      {{0, 0, 100, 100}, {0, 0, 200, 100}, 8, {{"StretchBlt", {0, 0, 100, 50}, {0, 0, 200, 100}}}},
      {{0, 0, 100, 100}, {0, 0, 200, 100}, 32, {{"StretchBlt", {0, 0, 100, 100}, {0, 0, 200, 100}}}},
      {{0, 0, 100, 100}, {0, 0, 100, 200}, 2, {{"StretchBlt", {50, 0, 100, 100}, {0, 0, 100, 200}}}},
      {{0, 0, 99, 49}, {3, 3, 18, 18}, 1 | 16, {{"BitBlt", {0, 34, 15, 49}, {3, 3, 3, 3}}}},
      {{0, 0, 99, 49}, {5, 0, 5, 15}, 0, {}},  // one pixel wide: nothing
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so the list holds the calls of that case alone.
    Fixture f;
    f.drawer.DrawBitmapFitted(c.dst, f.source, c.src, c.flags, 255, EkColorOp::Alphablend);
    EXPECT_EQ(f.drawer.calls, c.want) << c.flags;
  }
}

TEST(Placement, TilesAndBands) {
  Fixture f;
  // The source part is 10 x 10 and the destination 25 x 15, so three columns by two rows of tiles
  // come out row by row. The last column and row are cut to 5 pixels by their destination edges;
  // the source origin stays the same.
  f.drawer.PatBlt(0, 0, 24, 14, f.source, 2, 3, 11, 12, 255, EkColorOp::Copy);
  EXPECT_EQ(f.drawer.calls, (std::vector<Call>{{"BitBlt", {0, 0, 9, 9}, {2, 3, 2, 3}},
                                               {"BitBlt", {10, 0, 19, 9}, {2, 3, 2, 3}},
                                               {"BitBlt", {20, 0, 24, 9}, {2, 3, 2, 3}},
                                               {"BitBlt", {0, 10, 9, 14}, {2, 3, 2, 3}},
                                               {"BitBlt", {10, 10, 19, 14}, {2, 3, 2, 3}},
                                               {"BitBlt", {20, 10, 24, 14}, {2, 3, 2, 3}}}));
  f.drawer.calls.clear();
  // Stretched across, repeated down in bands of the source height, 10. The last band has 5 rows
  // left and takes only source rows 0..4, which keeps the vertical scale at one to one.
  f.drawer.StretchBltH(0, 0, 49, 24, f.source, 0, 0, 7, 9, 255, EkColorOp::Copy);
  EXPECT_EQ(f.drawer.calls, (std::vector<Call>{{"StretchBlt", {0, 0, 49, 9}, {0, 0, 7, 9}},
                                               {"StretchBlt", {0, 10, 49, 19}, {0, 0, 7, 9}},
                                               {"StretchBlt", {0, 20, 49, 24}, {0, 0, 7, 4}}}));
  f.drawer.calls.clear();
  // The same with the axes exchanged: pieces 10 wide, the last one 5 wide from source columns
  // 1..5.
  f.drawer.StretchBltV(0, 0, 14, 30, f.source, 1, 0, 10, 7, 255, EkColorOp::Copy);
  EXPECT_EQ(f.drawer.calls, (std::vector<Call>{{"StretchBlt", {0, 0, 9, 30}, {1, 0, 10, 7}},
                                               {"StretchBlt", {10, 0, 14, 30}, {1, 0, 5, 7}}}));
  // Reversed or empty sources draw nothing.
  f.drawer.calls.clear();
  EkBitmap empty;
  f.drawer.PatBlt(0, 0, 24, 14, f.source, 5, 0, 4, 9, 255, EkColorOp::Copy);
  f.drawer.StretchBltH(0, 0, 24, 14, f.source, 0, 5, 9, 4, 255, EkColorOp::Copy);
  f.drawer.StretchBltV(0, 0, 24, 14, empty, 0, 0, 9, 9, 255, EkColorOp::Copy);
  EXPECT_TRUE(f.drawer.calls.empty());
}

TEST(Placement, OnlyVisibleTilesOfAHugeDestination) {
  Fixture f;
  f.drawer.clip = {0, 0, 99, 99};
  // The destination is 4,000,000,001 pixels wide, more than int32_t can hold, so widths and tile
  // counts need wider arithmetic. Its start is a multiple of the tile size 10, which puts a tile
  // corner exactly at 0,0; the 100 x 100 clip then shows 10 x 10 tiles.
  f.drawer.PatBlt(-2000000000, -2000000000, 2000000000, 2000000000, f.source, 0, 0, 9, 9, 255, EkColorOp::Copy);
  ASSERT_EQ(f.drawer.calls.size(), 100u);
  EXPECT_EQ(f.drawer.calls.front(), (Call{"BitBlt", {0, 0, 9, 9}, {0, 0, 0, 0}}));
  // Through an offset view the pieces arrive shifted, with the view's own clip.
  Recorder target;
  target.clip = {0, 0, 39, 39};
  EkDrawer view(&target, 10, 20);
  view.PatBlt(0, 0, 14, 4, f.source, 0, 0, 9, 9, 255, EkColorOp::Copy);
  EXPECT_EQ(target.calls, (std::vector<Call>{{"BitBlt", {10, 20, 19, 24}, {0, 0, 0, 0}},
                                             {"BitBlt", {20, 20, 24, 24}, {0, 0, 0, 0}}}));
}

TEST(Placement, LayoutPieces) {
  Fixture f;
  const uint8_t s = EkBitmapFill::Stretch;
  // Destination and source are both 16 x 16, so the frame need not be taken apart and one plain
  // copy does.
  f.drawer.DrawBitmapLayout({10, 10, 25, 25}, f.source, {0, 0, 15, 15}, 4, 4, s, s, s, 255, 1);
  EXPECT_EQ(f.drawer.calls, (std::vector<Call>{{"BitBlt", {10, 10, 25, 25}, {0, 0, 0, 0}}}));
  f.drawer.calls.clear();
  // With a vertical margin of 0 there are no corners, top or bottom: only left, right and then the
  // centre.
  f.drawer.DrawBitmapLayout({0, 0, 99, 49}, f.source, {0, 0, 15, 15}, 4, 0, s, s, s, 255, 1);
  EXPECT_EQ(f.drawer.calls, (std::vector<Call>{{"StretchBlt", {0, 0, 3, 49}, {0, 0, 3, 15}},
                                               {"StretchBlt", {96, 0, 99, 49}, {12, 0, 15, 15}},
                                               {"StretchBlt", {4, 0, 95, 49}, {4, 0, 11, 15}}}));
  f.drawer.calls.clear();
  // Top and bottom repeated across (8 wide over 92: 12 pieces each), left and
  // right repeated down (10 high over 44: 5 bands each), corners, centre.
  f.drawer.DrawBitmapLayout({0, 0, 99, 49}, f.source, {0, 0, 15, 15}, 4, 3, s, EkBitmapFill::HPattern,
                            EkBitmapFill::VPattern, 255, 1);
  // The order is top, bottom, corners, left, right, centre; the indices below depend on it.
  ASSERT_EQ(f.drawer.calls.size(), 24u + 4u + 10u + 1u);
  // The twelfth top piece: 92 = 11 * 8 + 4, so it starts at 4 + 88 = 92 and takes 4 of the 8
  // source columns.
  EXPECT_EQ(f.drawer.calls[11], (Call{"StretchBlt", {92, 0, 95, 2}, {4, 0, 7, 2}}));
  EXPECT_EQ(f.drawer.calls[24], (Call{"BitBlt", {0, 0, 3, 2}, {0, 0, 0, 0}}));
  EXPECT_EQ(f.drawer.calls[27], (Call{"BitBlt", {96, 47, 99, 49}, {12, 13, 12, 13}}));
  // Index 28 is the first left band, so 32 is the fifth: 44 = 4 * 10 + 4 leaves 4 rows from 3 + 40
  // = 43.
  EXPECT_EQ(f.drawer.calls[32], (Call{"StretchBlt", {0, 43, 3, 46}, {0, 3, 3, 6}}));
  EXPECT_EQ(f.drawer.calls.back(), (Call{"StretchBlt", {4, 3, 95, 46}, {4, 3, 11, 12}}));
}

TEST(Placement, FillModesAndTheInvalidMode) {
  Fixture f;
  try {
    f.drawer.DrawBitmapFill({0, 0, 9, 9}, f.source, {0, 0, 3, 3}, 7, 255, 1);
    // Reached only if nothing was thrown; FAIL then returns from the test.
    FAIL() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), EkString("Invalid bitmap layout flags specified for processing."));
  }
  EkBitmap empty;
  f.drawer.DrawBitmapFill({0, 0, 9, 9}, empty, {0, 0, 3, 3}, 7, 255, 1);  // empty source first: no throw
  f.drawer.DrawBitmapFill({0, 0, 9, 9}, f.source, {0, 0, 3, 3}, EkBitmapFill::Pattern, 255, 1);
  // Tiles of 4 x 4 over 10 x 10 make 3 x 3 pieces. The count also shows that the two calls before
  // added nothing.
  EXPECT_EQ(f.drawer.calls.size(), 9u);
}

TEST(Placement, DoubleGradientSplitsInTheMiddle) {
  Fixture f;
  // Direction 2 splits the ten rows into 0..4 and 5..9, direction 1 the columns. The second half
  // gets the colours exchanged, so the second colour meets itself in the middle.
  f.drawer.FillRectangleDoubleGradient(0, 0, 9, 9, EkColor{1, 0, 0, 0}, EkColor{2, 0, 0, 0}, 2, 1);
  f.drawer.FillRectangleDoubleGradient(0, 0, 9, 9, EkColor{1, 0, 0, 0}, EkColor{2, 0, 0, 0}, 1, 1);
  EXPECT_EQ(f.drawer.calls, (std::vector<Call>{{"Gradient", {0, 0, 9, 4}, {1, 2, 2, 0}},
                                               {"Gradient", {0, 5, 9, 9}, {2, 1, 2, 0}},
                                               {"Gradient", {0, 0, 4, 9}, {1, 2, 1, 0}},
                                               {"Gradient", {5, 0, 9, 9}, {2, 1, 1, 0}}}));
}

}  // namespace
