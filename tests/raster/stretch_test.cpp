// Stretched and tiled transfers, the bilinear sampler, Resize, and the
// pattern and stretch slots with their system paths.
#include "raster/ek_drawer_stretch.h"

#include "core/ek_enum_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using D = EkDrawerToEkBitmap;

// Compares the raw bytes, so alpha has to match as well as the three colours.
bool Same(EkColor x, EkColor y) { return std::memcmp(&x, &y, sizeof x) == 0; }

struct Plotted {
  int32_t x, y;
  EkColor c;
};

// Records every PlotColor in order and leaves the pixels alone.
struct ColorRecorder {
  // Not owned: the vector must outlive the recorder. PlotColor can be const because only the
  // vector behind the pointer changes.
  std::vector<Plotted>* out;
  void PlotColor(EkBitmap&, int32_t x, int32_t y, EkColor c) const { out->push_back({x, y, c}); }
};

// A source whose pixels all differ: B and G carry the position.
EkBitmap& Graded(EkBitmap& b) {
  // The steps of 25 fit into a byte up to position 10 (250); from 11 on they wrap and positions
  // can no longer be read back. Sources in these tests are at most 10 wide or high.
  for (int32_t y = 0; y < b.height; ++y)
    for (int32_t x = 0; x < b.width; ++x)
      b.Pixels()[y * b.width + x] =
          EkColor{static_cast<uint8_t>(x * 25), static_cast<uint8_t>(y * 25), static_cast<uint8_t>(x * 7 + y), 255};
  return b;
}

// The samples of one destination row, in order.
std::vector<EkColor> Row(const std::vector<Plotted>& plots, int32_t y) {
  std::vector<EkColor> row;
  for (const Plotted& p : plots)
    if (p.y == y) row.push_back(p.c);
  return row;
}

// The expected colours come from the sampler itself, so this checks the sampling positions and
// their order. The arithmetic of the sampler is pinned by the SampleBilinear tests.
void ExpectSamples(const std::vector<EkColor>& got, const EkBitmap& source, const std::vector<float>& xs, float y) {
  // A wrong count ends the check here, before got is indexed by the length of xs.
  ASSERT_EQ(got.size(), xs.size());
  for (size_t i = 0; i < xs.size(); ++i) EXPECT_TRUE(Same(got[i], source.SampleBilinear(xs[i], y))) << i;
}

TEST(SampleBilinear, WeightsTruncateAndEveryBlendDividesBy256) {
  EkBitmap b(2, 2, false);
  // Columns of blue 0 and 255, the same in both rows, so a change in the result comes from the
  // weights alone.
  b.Pixels()[0] = b.Pixels()[2] = EkColor{0, 0, 0, 255};
  b.Pixels()[1] = b.Pixels()[3] = EkColor{255, 0, 0, 255};
  // w = trunc(0.5 * 255) = 127: (255 * 127) >> 8 = 126, then (126 * 255) >> 8 = 125.
  EXPECT_EQ(b.SampleBilinear(0.5f, 0).b, 125);
  // (255 * 255) >> 8 = 254, then (254 * 255) >> 8 = 253: even an exact hit on a pixel loses 2.
  EXPECT_EQ(b.SampleBilinear(1, 1).b, 253);  // the last column and row: weight 255 twice
  // Alpha goes through the same two blends as the colours.
  EXPECT_EQ(b.SampleBilinear(0, 0).a, 253);
}

TEST(SampleBilinear, OnePixelWideOrHighBitmaps) {
  EkBitmap column(1, 3, false);
  column.Pixels()[0] = EkColor{0, 0, 0, 0};
  column.Pixels()[1] = EkColor{200, 0, 0, 0};
  column.Pixels()[2] = EkColor{100, 0, 0, 0};
  // Halfway down: (200 * 127 + 0 * 128) >> 8 = 99, from the single column only.
  EXPECT_EQ(column.SampleBilinear(0, 0.5f).b, 99);
  // The last row has no neighbour below and gets weight 255 once: 25500 >> 8 = 99.
  EXPECT_EQ(column.SampleBilinear(0, 2).b, (100 * 255) >> 8);
  EkBitmap row(3, 1, false);
  row.Pixels()[0] = EkColor{0, 0, 0, 0};
  row.Pixels()[1] = EkColor{200, 0, 0, 0};
  row.Pixels()[2] = EkColor{0, 0, 0, 0};
  // A single row is blended across and then still weighted down: (200 * 127) >> 8 = 99, then (99 *
  // 255) >> 8 = 98. The single column above is weighted only once.
  EXPECT_EQ(row.SampleBilinear(0.5f, 0).b, (((200 * 127) >> 8) * 255) >> 8);
}

TEST(StretchBlt, OneToOneOpaqueWhiteCopyGives253) {
  EkBitmap source(10, 10, false), family(10, 10, false), slot(10, 10, false);
  source.SetAll(EkColor{255, 255, 255, 255});
  family.SetAll(EkColor{1, 2, 3, 4});
  slot.SetAll(EkColor{1, 2, 3, 4});
  // Even at a scale of one to one the pixels go through the sampler, so white arrives as 253 in
  // all four bytes.
  D::StretchBltT(family, 0, 0, 9, 9, source, 0, 0, 9, 9, EkPixelOp<EkColorOp::Copy>{EkColor{0, 0, 0, 255}});
  D drawer;
  // The drawer works on the bitmap it points to, so this has to be set before the slot is called.
  drawer.bitmap = &slot;
  drawer.StretchBlt(0, 0, 9, 9, source, 0, 0, 9, 9, 255, EkColorOp::Copy);
  for (const EkBitmap* b : {&family, &slot})
    for (int64_t i = 0; i < 100; ++i) ASSERT_TRUE(Same(b->Pixels()[i], EkColor{253, 253, 253, 253})) << i;
}

TEST(StretchBlt, SamplePositionsAlongAScaledAxis) {
  EkBitmap source(10, 4, false);
  Graded(source);
  // The step is source span over destination span: 9 / 18 = 0.5. A clip starting at column 5
  // begins at 5 * 0.5 = 2.5, not at the source start. A source start of -3 with step 2 covers 1.5
  // columns, of which one is skipped, and sampling then begins at 0, not at -1. With step 2 up to
  // source 18, drawing stops after column 4, because the source ends at 9.
  struct Case {
    int32_t x0, x1;  // destination columns
    float sx0, sx1;  // source range
    int32_t clipLeft;
    int32_t firstDrawn;
    std::vector<float> xs;
  } cases[] = {
      {3, 3, 2, 7, 0, 3, {2}},                         // one column: step 0, sx0
      {0, 3, 0, 1, 0, 0, {0, 1.0f / 3, 2.0f / 3, 1}},  // 2 columns onto 4
      {0, 18, 0, 9, 0, 0, {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f, 7, 7.5f, 8, 8.5f, 9}},
      {0, 18, 0, 9, 5, 5, {2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f, 7, 7.5f, 8, 8.5f, 9}},  // clipped start
      {0, 4, -3, 5, 0, 1, {0, 2, 4, 6}},        // source start -3, step 2: x0 + 1
      {0, 4, -3, 7, 0, 1, {0, 2.5f, 5, 7.5f}},  // step 2.5: also x0 + 1
      {0, 9, 0, 18, 0, 0, {0, 2, 4, 6, 8}},     // source end past the edge: ends at source 9
  };
  for (const Case& c : cases) {
    EkBitmap target(20, 4, false);
    target.SetClipRect({c.clipLeft, 0, 19, 3});
    std::vector<Plotted> plots;
    // One destination row and one source row, so the vertical position stays at 2 and only the x
    // axis is tested.
    D::StretchBltT(target, c.x0, 1, c.x1, 1, source, c.sx0, 2, c.sx1, 2, ColorRecorder{&plots});
    // Guards the front call below, which needs at least one plot.
    ASSERT_FALSE(plots.empty()) << c.x0 << ".." << c.x1;
    EXPECT_EQ(plots.front().x, c.firstDrawn);
    ExpectSamples(Row(plots, 1), source, c.xs, 2);
  }
}

TEST(StretchBlt, VerticalAxisAndOneColumnDestination) {
  EkBitmap source(4, 10, false);
  Graded(source);
  std::vector<Plotted> plots;
  EkBitmap target(8, 8, false);
  // A single destination column samples source column 1, the start of its range, and never moves
  // towards 3. Downwards the step is 9 / 3 = 3, giving rows 0, 3, 6 and 9.
  D::StretchBltT(target, 2, 0, 2, 3, source, 1, 0, 3, 9, ColorRecorder{&plots});
  ASSERT_EQ(plots.size(), 4u);
  for (int32_t j = 0; j < 4; ++j) EXPECT_TRUE(Same(plots[j].c, source.SampleBilinear(1, 3.0f * j))) << j;
}

TEST(StretchBlt, RepeatedRowsKeepTheirPhaseFromTheUnclippedStart) {
  EkBitmap source(4, 8, false);
  Graded(source);
  // Draws one column and returns the source row behind each destination row that was drawn.
  auto rows = [&](int32_t y0, int32_t y1, int32_t sy0, int32_t sy1, int32_t clipTop) {
    EkBitmap target(4, 30, false);
    target.SetClipRect({0, clipTop, 3, 29});
    std::vector<Plotted> plots;
    D::StretchBltHT(target, 0, y0, 0, y1, source, 1, sy0, 1, sy1, ColorRecorder{&plots});
    std::vector<int32_t> used;
    // G carries the source row (less what the sampler loses).
    for (const Plotted& p : plots) used.push_back((p.c.g + 12) / 25);
    return used;
  };
  EXPECT_EQ(rows(0, 9, 3, 5, 0), (std::vector<int32_t>{3, 4, 5, 3, 4, 5, 3, 4, 5, 3}));
  // Three rows are clipped off, one whole period of 3..5, so the list starts with 3 as before.
  EXPECT_EQ(rows(0, 9, 3, 5, 3), (std::vector<int32_t>{3, 4, 5, 3, 4, 5, 3}));
  // Row 12 is 2 below the start, so the source row is 2 + 2 = 4; restarting the pattern at the
  // clip would give 2.
  EXPECT_EQ(rows(10, 16, 2, 4, 12), (std::vector<int32_t>{4, 2, 3, 4, 2}));
  // The source has 8 rows, so 6..20 becomes 6..7 and the period shrinks from 15 to 2.
  EXPECT_EQ(rows(0, 5, 6, 20, 0), (std::vector<int32_t>{6, 7, 6, 7, 6, 7}));  // cut to the bitmap
  // Ranges wholly above or wholly below the bitmap, and a reversed one, leave no rows to repeat.
  EXPECT_TRUE(rows(0, 9, -5, -2, 0).empty());
  EXPECT_TRUE(rows(0, 9, 8, 12, 0).empty());
  EXPECT_TRUE(rows(0, 9, 5, 3, 0).empty());
}

TEST(StretchBlt, RepeatedColumnsMirrorTheRows) {
  EkBitmap source(6, 4, false);
  Graded(source);
  EkBitmap target(20, 4, false);
  target.SetClipRect({12, 0, 19, 3});
  std::vector<Plotted> plots;
  // Columns 2..4 from x = 10; the clip starts at 12: 4, 2, 3, 4, 2 ...; 4..9 is cut to 4..5.
  D::StretchBltVT(target, 10, 0, 16, 0, source, 2, 0.0f, 4, 0.0f, ColorRecorder{&plots});
  std::vector<int32_t> used;
  for (const Plotted& p : plots) used.push_back((p.c.b + 12) / 25);
  EXPECT_EQ(used, (std::vector<int32_t>{4, 2, 3, 4, 2}));
  plots.clear();
  // The source is 6 columns wide, so the period is 2. The destination starts at the clip edge, so
  // no phase is skipped.
  D::StretchBltVT(target, 12, 0, 16, 0, source, 4, 0.0f, 9, 0.0f, ColorRecorder{&plots});
  used.clear();
  for (const Plotted& p : plots) used.push_back((p.c.b + 12) / 25);
  EXPECT_EQ(used, (std::vector<int32_t>{4, 5, 4, 5, 4}));
  plots.clear();
  // Wholly left of the source, so nothing is left after the cut.
  D::StretchBltVT(target, 12, 0, 16, 0, source, -4, 0.0f, -1, 0.0f, ColorRecorder{&plots});
  EXPECT_TRUE(plots.empty());
}

TEST(StretchBlt, NothingForReversedOrNonFiniteRanges) {
  EkBitmap source(4, 4, false);
  Graded(source);
  std::vector<Plotted> plots;
  EkBitmap target(8, 8, false);
  const ColorRecorder rec{&plots};
  D::StretchBltT(target, 5, 0, 4, 3, source, 0, 0, 3, 3, rec);
  D::StretchBltT(target, 0, 0, 4, 3, source, 3, 0, 2, 3, rec);
  // Comparisons with NaN are false, so a test for a reversed range alone would let this one
  // through.
  D::StretchBltT(target, 0, 0, 4, 3, source, 0, std::nanf(""), 3, 3, rec);
  D::StretchBltT(target, 20, 0, 30, 3, source, 0, 0, 3, 3, rec);  // wholly right of the clip
  EXPECT_TRUE(plots.empty());
}

TEST(StretchBlt, HugeDestinationsStayInsideTheClip) {
  EkBitmap source(4, 4, false);
  Graded(source);
  EkBitmap target(8, 8, false);
  std::vector<Plotted> plots;
  // The spans of 4,000,000,000 do not fit into int32_t. The 8 x 8 clip has to be filled
  // completely, and the time taken must follow the clip and not the destination.
  D::StretchBltT(target, -2000000000, -2000000000, 2000000000, 2000000000, source, 0, 0, 3, 3, ColorRecorder{&plots});
  EXPECT_EQ(plots.size(), 64u);
  for (const Plotted& p : plots) ASSERT_TRUE(target.clip.Contains(p.x, p.y));
}

TEST(Resize, EqualsTheCopyStretchOfTheWholeImage) {
  EkBitmap source(7, 5, false);
  Graded(source);
  EkBitmap expected(12, 3, false);
  // 0..6 and 0..4 are the inclusive source edges of the whole 7 x 5 image.
  D::StretchBltT(expected, 0, 0, 11, 2, source, 0, 0, 6, 4, EkPixelOp<EkColorOp::Copy>{EkColor{0, 0, 0, 255}});
  EkBitmap resized(7, 5, false);
  Graded(resized);
  // A narrow clip set before the resize must neither limit the stretch nor survive it.
  resized.SetClipRect({1, 1, 2, 2});
  resized.Resize(12, 3);
  ASSERT_EQ(resized.width, 12);
  ASSERT_EQ(resized.height, 3);
  EXPECT_NE(resized.sysBitmap, nullptr);  // 32-bit with direct access
  EXPECT_EQ(resized.clip, (EkRect{0, 0, 11, 2}));
  // Both images are compared byte for byte, with 4 bytes to a pixel.
  EXPECT_EQ(std::memcmp(resized.Pixels(), expected.Pixels(), 12 * 3 * 4), 0);
  // A zero width is accepted and leaves a bitmap without pixels.
  resized.Resize(0, 5);
  EXPECT_EQ(resized.width, 0);
  EXPECT_EQ(resized.Pixels(), nullptr);
}

// PatBltT with a recorder over a graded source: which source pixel lands where.
std::vector<Plotted> Pattern(const EkBitmap& source, EkRect dst, EkRect src, EkRect clip, int32_t ox, int32_t oy) {
  // The last two arguments, ox and oy, name the destination pixel on which the first pixel of the
  // tile falls.
  EkBitmap target(40, 40, false);
  target.SetClipRect(clip);
  std::vector<Plotted> plots;
  D::PatBltT(target, dst.left, dst.top, dst.right, dst.bottom, source, src.left, src.top, src.right, src.bottom,
             ColorRecorder{&plots}, ox, oy);
  return plots;
}

// Undoes Graded. Pattern transfers copy source pixels without blending, so the division is exact
// and needs no allowance as in the stretch tests.
EkPoint SourceOf(const Plotted& p) { return {p.c.b / 25, p.c.g / 25}; }

TEST(PatBlt, TilesFromTheOriginWhateverTheClip) {
  EkBitmap source(8, 8, false);
  Graded(source);
  // With the clip at 12 the first two columns are hidden, but the pattern still counts from the
  // origin at 10.
  for (int32_t clipLeft : {0, 12}) {
    const auto plots = Pattern(source, {10, 20, 16, 24}, {2, 3, 4, 4}, {clipLeft, 0, 39, 39}, 10, 20);
    // Columns 10..16 or 12..16 by 5 rows: 35 or 25 plots.
    ASSERT_EQ(plots.size(), static_cast<size_t>((17 - std::max(10, clipLeft)) * 5));
    for (const Plotted& p : plots)
      EXPECT_EQ(SourceOf(p), (EkPoint{2 + (p.x - 10) % 3, 3 + (p.y - 20) % 2})) << p.x << "," << p.y;
    // (12 - 10) % 3 = 2, so the first visible column shows source column 2 + 2 = 4.
    EXPECT_EQ(SourceOf(plots.front()).x, clipLeft == 12 ? 4 : 2);
  }
  // A tile of one pixel is valid, since its edges are inclusive; it fills the 6 x 6 area.
  const auto one = Pattern(source, {0, 0, 5, 5}, {3, 3, 3, 3}, {0, 0, 39, 39}, 0, 0);
  ASSERT_EQ(one.size(), 36u);
  for (const Plotted& p : one) EXPECT_EQ(SourceOf(p), (EkPoint{3, 3}));
  // A reversed tile, then one wholly past the right edge of the bitmap.
  EXPECT_TRUE(Pattern(source, {0, 0, 5, 5}, {3, 0, 2, 4}, {0, 0, 39, 39}, 0, 0).empty());
  EXPECT_TRUE(Pattern(source, {0, 0, 5, 5}, {9, 0, 12, 4}, {0, 0, 39, 39}, 0, 0).empty());
}

// The tile is cut to the source bitmap and the phase is a true modulo, so
// neither a tile past the bitmap nor a start far left of the origin reads
// outside the source (the sanitizer build checks the reads).
TEST(PatBlt, SourcePastTheBitmapAndStartsFarLeftOfTheOrigin) {
  EkBitmap source(4, 4, false);
  Graded(source);
  const int32_t ox = 15001, oy = 3 * 5000;  // 5,000 periods (and one pixel) right of x = 0
  // The tile 1..9 is cut to 1..3, so the period is 3 on both axes.
  const auto plots = Pattern(source, {0, 0, 5, 2}, {1, 1, 9, 9}, {0, 0, 39, 39}, ox, oy);
  ASSERT_EQ(plots.size(), 18u);
  for (const Plotted& p : plots) {
    const EkPoint s = SourceOf(p);
    // The remainder in C++ takes the sign of the dividend. At x = 0, -15001 % 3 is -1; adding 3
    // and taking the remainder again gives phase 2, source column 3.
    EXPECT_EQ(s.x, 1 + ((p.x - ox) % 3 + 3) % 3);
    EXPECT_EQ(s.y, 1 + p.y % 3);
  }
}

TEST(PatBlt, InPlaceOperators) {
  EkBitmap source(2, 2, false), copy(4, 4, false), add(4, 4, false);
  source.SetAll(EkColor{100, 100, 100, 255});
  copy.SetAll(EkColor{9, 9, 9, 255});
  add.SetAll(EkColor{200, 200, 200, 7});
  // Copy takes the colours from the source and the alpha, 128, from the operator. Pixel 5 is at
  // 1,1, inside the first 2 x 2 tile.
  D::PatBltT(copy, 0, 0, 3, 3, source, 0, 0, 1, 1, EkPixelOp<EkColorOp::Copy>{EkColor{0, 0, 0, 128}}, 0, 0);
  EXPECT_TRUE(Same(copy.Pixels()[5], EkColor{100, 100, 100, 128}));
  // The sum wraps within the byte: 200 + 100 = 300, less 256 is 44. The alpha of the target stays
  // 7. Pixel 15 lies in the last tile.
  D::PatBltT(add, 0, 0, 3, 3, source, 0, 0, 1, 1, EkPixelOp<EkColorOp::AddAndOverflow>{EkColor{0, 0, 0, 1}}, 0, 0);
  EXPECT_TRUE(Same(add.Pixels()[15], EkColor{44, 44, 44, 7}));
}

// A 16 x 16 target and a drawer bound to it. The drawer points at the member beside it, so a Slots
// object must not be copied or moved.
struct Slots {
  EkBitmap target;
  D drawer;
  explicit Slots(bool direct) : target(16, 16, direct) {
    target.SetAll(EkColor{10, 20, 30, 255});
    drawer.bitmap = &target;
  }
  // Returns a copy of the pixel bytes, so a snapshot taken before a call is not changed by it.
  std::vector<uint8_t> Bytes() const {
    const auto* p = reinterpret_cast<const uint8_t*>(target.Pixels());
    return {p, p + 16 * 16 * 4};
  }
};

TEST(StretchSlots, OperatorsOutsideTheRangeAndEmptySourcesDrawNothing) {
  EkBitmap source(4, 4, false), empty;
  source.SetAll(EkColor{200, 100, 50, 255});
  using Slot =
      void (D::*)(int32_t, int32_t, int32_t, int32_t, EkBitmap&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
  // The four slots share one signature, so a member pointer runs the same checks on each, with and
  // without direct access to the target.
  for (Slot slot : {&D::PatBlt, &D::StretchBlt, &D::StretchBltH, &D::StretchBltV})
    for (bool direct : {false, true}) {
      Slots s(direct);
      const auto before = s.Bytes();
      // 0 and 17 are the values just outside the operator range 1 to 16.
      for (int32_t op : {0, 17}) (s.drawer.*slot)(1, 1, 9, 9, source, 0, 0, 3, 3, 255, op);
      (s.drawer.*slot)(1, 1, 9, 9, empty, 0, 0, 3, 3, 255, EkColorOp::Copy);
      EXPECT_EQ(s.Bytes(), before);
      (s.drawer.*slot)(1, 1, 9, 9, source, 0, 0, 3, 3, 255, EkColorOp::Copy);
      // The same arguments with a valid operator and source do change the target, which shows that
      // the equality above did not come from a bad destination.
      EXPECT_NE(s.Bytes(), before);
    }
}

TEST(StretchSlots, CopyBetweenSystemBitmapsGoesThroughTheSystem) {
  // Nearest-pixel scaling copies all four bytes exactly; the software path
  // would blend (253, ...).
  EkBitmap source(2, 2, true);
  // Sixteen different bytes, so a swapped channel or a mixed pixel is noticed.
  const EkColor px[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  std::memcpy(source.Pixels(), px, sizeof px);
  Slots s(true);
  s.drawer.StretchBlt(0, 0, 3, 3, source, 0, 0, 1, 1, 255, EkColorOp::Copy);
  // From 2 x 2 to 4 x 4 each source pixel covers a 2 x 2 block: x / 2 and y / 2 pick the source
  // pixel, and the target has 16 pixels to a row.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_TRUE(Same(s.target.Pixels()[y * 16 + x], px[(y / 2) * 2 + x / 2]));
  // The same call onto a target without direct access. The sampler turns a byte of 1 into 255 >> 8
  // = 0, so the first pixel cannot equal the source.
  Slots software(false);
  software.drawer.StretchBlt(0, 0, 3, 3, source, 0, 0, 1, 1, 255, EkColorOp::Copy);
  EXPECT_FALSE(Same(software.target.Pixels()[0], px[0]));
}

TEST(StretchSlots, AlphablendOntoASystemBitmapTilesLikeTheSoftwarePattern) {
  // Opaque source, alpha 255: both paths store the source colour exactly.
  EkBitmap source(3, 2, false);
  Graded(source);
  for (bool direct : {false, true}) {
    Slots s(direct);
    s.drawer.PatBlt(1, 1, 8, 6, source, -4, 0, 2, 1, 255, EkColorOp::Alphablend);  // cut to 0..2 on both paths
    for (int32_t y = 1; y <= 6; ++y)
      for (int32_t x = 1; x <= 8; ++x) {
        // The pattern starts at the destination corner 1,1, with the period 3 x 2 of the cut tile.
        const EkColor want = source.Pixels()[((y - 1) % 2) * 3 + (x - 1) % 3];
        const EkColor got = s.target.Pixels()[y * 16 + x];
        // The bytes are promoted to int, so the differences may be negative. Blue and green
        // together may be off by 2, which leaves room for rounding but not for a wrong source
        // pixel, 25 away.
        EXPECT_LE(std::abs(got.b - want.b) + std::abs(got.g - want.g), 2) << direct << " " << x << "," << y;
      }
    EXPECT_NE(source.alphaSysBitmap, nullptr);  // made for the blit, kept for the next
  }
}

}  // namespace

// One-column and one-row destinations on every side of the clip, and across
// it: a scaled or repeated transfer writes inside destination and clip only.
TEST(StretchBlt, ThinDestinationsWriteOnlyInsideDestinationAndClip) {
  EkBitmap source(4, 4, false);
  Graded(source);
  // Lies strictly inside the 20 x 10 target, so there are pixels to be hit by mistake on each of
  // its four sides.
  const EkRect clip{5, 2, 15, 7};
  // Thin columns and rows beside, above and below the clip, some that cross it, then single
  // pixels: one on the clip corner and two diagonally outside it.
  const EkRect cases[] = {
      {0, 0, 0, 3},  {0, 2, 0, 7}, {18, 2, 18, 7}, {10, 0, 10, 1}, {10, 8, 10, 9}, {10, 0, 10, 9}, {0, 0, 19, 0},
      {0, 9, 19, 9}, {0, 4, 3, 4}, {16, 4, 19, 4}, {0, 4, 19, 4},  {5, 2, 5, 2},   {4, 1, 4, 1},   {16, 8, 16, 8},
  };
  for (const EkRect& d : cases) {
    SCOPED_TRACE(std::to_string(d.left) + "," + std::to_string(d.top) + "," + std::to_string(d.right) + "," +
                 std::to_string(d.bottom));
    const EkRect allowed = EkRect::Intersect(d, clip);
    auto inside = [&](int32_t x, int32_t y) {
      // Reversed edges after the intersection mean no common part, and then no pixel at all may be
      // written.
      return allowed.right >= allowed.left && allowed.bottom >= allowed.top && allowed.Contains(x, y);
    };
    std::vector<Plotted> plots;
    EkBitmap target(20, 10, false);
    target.clip = clip;
    const ColorRecorder rec{&plots};
    // Source column 4 is one past the last column of the 4-wide source, so the right end of the
    // source range is tested as well.
    D::StretchBltT(target, d.left, d.top, d.right, d.bottom, source, 0, 0, 4.0f, 3.0f, rec);
    D::StretchBltHT(target, d.left, d.top, d.right, d.bottom, source, 0, 0, 4.0f, 3, rec);
    D::StretchBltVT(target, d.left, d.top, d.right, d.bottom, source, 0, 0, 4, 3.0f, rec);
    // The plots of the three families are checked together, so a failure names the pixel but not
    // the family.
    for (const Plotted& p : plots) EXPECT_TRUE(inside(p.x, p.y)) << p.x << "," << p.y;

    // The slot, in software and between system bitmaps.
    for (bool direct : {false, true}) {
      // Source and target are made of the same kind, so the second round runs between two system
      // bitmaps.
      EkBitmap slotSource(4, 4, direct);
      std::memcpy(slotSource.Pixels(), source.Pixels(), 16 * sizeof(EkColor));
      EkBitmap slotTarget(20, 10, direct);
      // A known background, so that a write outside shows as a changed pixel.
      slotTarget.SetAll(EkColor{10, 20, 30, 255});
      slotTarget.SetClipRect(clip);
      D drawer;
      drawer.bitmap = &slotTarget;
      drawer.StretchBlt(d.left, d.top, d.right, d.bottom, slotSource, 0, 0, 4, 3, 255, EkColorOp::Copy);
      for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
          // Only pixels outside are compared; what the transfer draws inside is left to the other
          // tests.
          if (!inside(x, y)) {
            EXPECT_TRUE(Same(slotTarget.Pixels()[y * 20 + x], EkColor{10, 20, 30, 255}))
                << (direct ? "system " : "") << x << "," << y;
          }
        }
      }
    }
  }
}
