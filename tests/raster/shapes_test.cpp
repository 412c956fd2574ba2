// Circles and rounded rectangles: the coverages of known shapes, recorded in
// plot order, and properties over random inputs for every operator.
#include "raster/ek_drawer_bitmap.h"
#include "tests/raster/ek_recording_op.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using D = EkDrawerToEkBitmap;
// Zero could not mark an empty cell, because the shapes do plot pixels with coverage 0 and the
// tests tell the two apart.
constexpr int N = -1;  // not plotted

// The random test casts iteration % 4 to this type, so the values have to stay 0 to 3 without a
// gap.
enum Family { kCircle, kFillCircle, kRoundRect, kFillRoundRect };

// The circle families leave c and d unused, and the tests set them to 0.
struct Shape {
  Family family;
  int32_t a, b, c, d;  // centre in a, b, or the rectangle a, b, c, d
  int32_t radius;
};

// The operator is a template parameter so that the same dispatch serves the recorder and the real
// pixel operators; the random test relies on both taking the same path.
template <class Op>
void Draw(EkBitmap& bitmap, const Shape& s, Op op) {
  switch (s.family) {
    case kCircle: D::CircleT(bitmap, EkPoint{s.a, s.b}, s.radius, op); break;
    case kFillCircle: D::FillCircleT(bitmap, EkPoint{s.a, s.b}, s.radius, op); break;
    case kRoundRect: D::RoundRectangleT(bitmap, s.a, s.b, s.c, s.d, s.radius, op); break;
    case kFillRoundRect: D::FillRoundRectangleT(bitmap, s.a, s.b, s.c, s.d, s.radius, op); break;
  }
}

// Draws on a fresh 64 x 64 bitmap and returns the plots in drawing order. The clip is inclusive,
// so the default covers the whole bitmap and a right edge below the left one means an empty clip.
std::vector<EkPlot> Record(const Shape& s, EkRect clip = {0, 0, 63, 63}) {
  EkBitmap bitmap(64, 64, false);
  bitmap.SetClipRect(clip);
  std::vector<EkPlot> plots;
  Draw(bitmap, s, EkRecordingOp{&plots});
  return plots;
}

// The coverages over columns x0.. and rows y0.. of the grid's size, N where
// nothing was plotted; a plot outside the grid or a second plot fails.
std::vector<std::vector<int>> Grid(const std::vector<EkPlot>& plots, int32_t x0, int32_t y0, size_t w, size_t h) {
  std::vector<std::vector<int>> grid(h, std::vector<int>(w, N));
  for (const EkPlot& p : plots) {
    const int32_t gx = p.x - x0, gy = p.y - y0;
    // The signs are tested before the casts, and a stray plot is reported and skipped, since using
    // it as an index would go outside the vectors.
    if (gx < 0 || gy < 0 || gx >= static_cast<int32_t>(w) || gy >= static_cast<int32_t>(h)) {
      ADD_FAILURE() << "plot outside the grid at " << p.x << "," << p.y;
      continue;
    }
    EXPECT_EQ(grid[gy][gx], N) << "pixel " << p.x << "," << p.y << " plotted twice";
    grid[gy][gx] = p.coverage;
  }
  return grid;
}

using Rows = std::vector<std::vector<int>>;

// Completes the lower half of a shape symmetric about its horizontal centre line.
Rows Mirror(Rows top, size_t middle) {
  // The last `middle` rows are the centre and are not copied. With 3 rows and middle 1, i takes 1
  // and then 0, giving 5 rows. The start value is computed once, so growing the vector does not
  // lengthen the loop. middle must not exceed the row count, or the unsigned subtraction wraps.
  for (size_t i = top.size() - middle; i-- > 0;) top.push_back(top[i]);
  return top;
}

TEST(CircleTest, WorkedExamples) {
  // Beside the axis the circle lies at sqrt(4 - 1) = 1.732. The outer pixel gets the fraction,
  // 0.732 * 255 = 186, and the inner one the rest, 255 - 186 = 69. The axis pixels are full.
  EXPECT_EQ(Grid(Record({kCircle, 10, 10, 0, 0, 2}), 8, 8, 5, 5),
            Mirror({{N, 186, 255, 186, N}, {186, 69, N, 69, 186}, {255, N, N, N, 255}}, 1));
  // For radius 3 the offsets 1 and 2 give sqrt(8) = 2.828 and sqrt(5) = 2.236, hence the pairs 211
  // with 44 and 60 with 195.
  EXPECT_EQ(Grid(Record({kCircle, 10, 10, 0, 0, 3}), 7, 7, 7, 7), Mirror({{N, 60, 211, 255, 211, 60, N},
                                                                          {60, 195, 44, N, 44, 195, 60},
                                                                          {211, 44, N, N, N, 44, 211},
                                                                          {255, N, N, N, N, N, 255}},
                                                                         1));
  // The corners are plotted with coverage 0 rather than left out.
  EXPECT_EQ(Grid(Record({kCircle, 10, 10, 0, 0, 1}), 9, 9, 3, 3), Mirror({{0, 255, 0}, {255, N, 255}}, 1));
  // 3, 4, 5 is a right triangle, so the circle passes exactly through whole pixels: those are full
  // and their outer neighbours are plotted with 0. The loops check this in the four quadrants.
  const auto r5 = Grid(Record({kCircle, 10, 10, 0, 0, 5}), 5, 5, 11, 11);
  for (int sy : {-1, 1})
    for (int sx : {-1, 1}) {
      EXPECT_EQ(r5[5 + 5 * sy][5 + 3 * sx], 0);
      EXPECT_EQ(r5[5 + 3 * sy][5 + 5 * sx], 0);
      EXPECT_EQ(r5[5 + 4 * sy][5 + 3 * sx], 255);
      EXPECT_EQ(r5[5 + 3 * sy][5 + 4 * sx], 255);
      EXPECT_EQ(r5[5 + 4 * sy][5 + 4 * sx], 0);
    }
  // Radius 0 makes the four axis pixels coincide, so the centre is plotted four times. Grid would
  // reject that, hence the comparison with the raw list.
  EXPECT_EQ(Record({kCircle, 10, 10, 0, 0, 0}), std::vector<EkPlot>(4, EkPlot{10, 10, 255}));
  EXPECT_TRUE(Record({kCircle, 10, 10, 0, 0, 0}, {11, 0, 63, 63}).empty());
}

TEST(CircleTest, NegativeRadiusAndRejection) {
  // The circle of -r, axis pixels in the order of the signed radius, when wholly inside.
  const auto neg = Record({kCircle, 10, 10, 0, 0, -2});
  // The 16 plots are the 3 + 4 + 2 + 4 + 3 pixels of the radius 2 grid above.
  ASSERT_EQ(neg.size(), 16u);
  // The first axis pixel is centre plus signed radius, 10 + (-2) = 8; the third does the same
  // along x.
  EXPECT_EQ(neg[0], (EkPlot{10, 8, 255}));
  EXPECT_EQ(neg[2], (EkPlot{8, 10, 255}));
  // The leftmost column would be 1 - 2 = -1. A circle with a negative radius is not clipped there
  // but dropped whole.
  EXPECT_TRUE(Record({kCircle, 1, 10, 0, 0, -2}).empty());
  // With a positive radius the circle ends at column -3 + 2 = -1, just outside.
  EXPECT_TRUE(Record({kCircle, -3, 10, 0, 0, 2}).empty());
  EXPECT_TRUE(Record({kCircle, 10, 10, 0, 0, 2}, {0, 0, -1, -1}).empty());
  // 46340 is the largest radius whose square fits into int32_t: 46340 squared is 2,147,395,600,
  // 46341 squared already 2,147,488,281. Larger radii draw nothing.
  EXPECT_TRUE(Record({kCircle, 10, 10, 0, 0, 46341}).empty());
  EXPECT_TRUE(Record({kFillCircle, 10, 10, 0, 0, 46341}).empty());
  // The largest radius still works: the top pixel is at 46350 - 46340 = 10, while the centre lies
  // far below the bitmap.
  EXPECT_EQ(Record({kCircle, 10, 46350, 0, 0, 46340}).front(), (EkPlot{10, 10, 255}));
}

TEST(FillCircleTest, WorkedExamples) {
  // A filled disc weighs its edge by distance instead: radius + 1 - distance, times 255. The
  // corner at distance 1.414 gets 0.586 * 255 = 149.
  EXPECT_EQ(Grid(Record({kFillCircle, 10, 10, 0, 0, 1}), 9, 9, 3, 3), Mirror({{149, 255, 149}, {255, 255, 255}}, 1));
  // One beside the axis at the edge, the distance is sqrt(5) = 2.236 and 0.764 * 255 = 194.
  EXPECT_EQ(Grid(Record({kFillCircle, 10, 10, 0, 0, 2}), 8, 8, 5, 5),
            Mirror({{N, 194, 255, 194, N}, {194, 255, 255, 255, 194}, {255, 255, 255, 255, 255}}, 1));
  // Radius 3: half-widths 2, 3, 3, 3, 3, 3, 2.
  const auto r3 = Grid(Record({kFillCircle, 10, 10, 0, 0, 3}), 7, 7, 7, 7);
  const int widths[] = {5, 7, 7, 7, 7, 7, 5};
  for (int row = 0; row < 7; ++row) {
    int count = 0;
    // The comparison adds 1 for each plotted cell, whatever its coverage.
    for (int v : r3[row]) count += v != N;
    EXPECT_EQ(count, widths[row]) << row;
  }
  EXPECT_EQ(r3[0], (std::vector<int>{N, 100, 213, 255, 213, 100, N}));
  // Radius 8, rows -8 and -7, whole and with the clip's top at row -7.
  const auto r8 = Grid(Record({kFillCircle, 20, 20, 0, 0, 8}), 12, 12, 17, 17);
  EXPECT_EQ(r8[0], (std::vector<int>{N, N, N, N, N, 116, 192, 239, 255, 239, 192, 116, N, N, N, N, N}));
  EXPECT_EQ(r8[1], (std::vector<int>{N, N, N, 101, 255, 255, 255, 255, 255, 255, 255, 255, 255, 101, N, N, N}));
  const auto cut = Grid(Record({kFillCircle, 20, 20, 0, 0, 8}, {0, 13, 63, 63}), 12, 12, 17, 17);
  EXPECT_EQ(cut[0], std::vector<int>(17, N));
  // Row -7 is now the first drawn row, so its inner pixels get edge coverage too. At offset 4 the
  // distance is sqrt(16 + 49) = 8.062, which gives 239 where the whole disc has 255. The row ends
  // keep 101, and the next row is unchanged.
  EXPECT_EQ(cut[1], (std::vector<int>{N, N, N, 101, 239, 255, 255, 255, 255, 255, 255, 255, 239, 101, N, N, N}));
  EXPECT_EQ(cut[2], r8[2]);
  // Unlike the outline, the filled disc draws nothing for zero or negative radii.
  EXPECT_TRUE(Record({kFillCircle, 10, 10, 0, 0, 0}).empty());
  EXPECT_TRUE(Record({kFillCircle, 10, 10, 0, 0, -3}).empty());
}

TEST(RoundRectangleTest, WorkedExamples) {
  // The corners are quarters of the radius 3 circle above, pulled apart by straight edges of full
  // coverage.
  EXPECT_EQ(Grid(Record({kRoundRect, 5, 5, 15, 13, 3}), 5, 5, 11, 9),
            Mirror({{N, 60, 211, 255, 255, 255, 255, 255, 211, 60, N},
                    {60, 195, 44, N, N, N, N, N, 44, 195, 60},
                    {211, 44, N, N, N, N, N, N, N, 44, 211},
                    {255, N, N, N, N, N, N, N, N, N, 255},
                    {255, N, N, N, N, N, N, N, N, N, 255}},
                   1));
  EXPECT_EQ(Grid(Record({kRoundRect, 5, 5, 13, 11, 2}), 5, 5, 9, 7), Mirror({{N, 186, 255, 255, 255, 255, 255, 186, N},
                                                                             {186, 69, N, N, N, N, N, 69, 186},
                                                                             {255, N, N, N, N, N, N, N, 255},
                                                                             {255, N, N, N, N, N, N, N, 255}},
                                                                            1));
  // Radius 20 on 10 x 10 takes r = 4.
  const auto big = Grid(Record({kRoundRect, 5, 5, 14, 14, 20}), 5, 5, 10, 10);
  // The radius is cut to (10 - 1) / 2 = 4, so sqrt(15) = 3.873 and sqrt(12) = 3.464 give 222 and
  // 118. The even width leaves two full pixels between the arcs.
  EXPECT_EQ(big[0], (std::vector<int>{N, N, 118, 222, 255, 255, 222, 118, N, N}));
  // Radius 1: the rectangle's own corners at 0.
  const auto r1 = Grid(Record({kRoundRect, 5, 5, 9, 9, 1}), 5, 5, 5, 5);
  EXPECT_EQ(r1[0], (std::vector<int>{0, 255, 255, 255, 0}));
  EXPECT_EQ(r1[4], (std::vector<int>{0, 255, 255, 255, 0}));
  EXPECT_EQ(r1[2], (std::vector<int>{255, N, N, N, 255}));
  // Radius 0: the plain border once; a pixel; a column.
  EXPECT_EQ(Grid(Record({kRoundRect, 5, 5, 8, 7, 0}), 5, 5, 4, 3),
            (Rows{{255, 255, 255, 255}, {255, N, N, 255}, {255, 255, 255, 255}}));
  // A single pixel leaves no room for a radius and is plotted once, not once per side.
  EXPECT_EQ(Record({kRoundRect, 5, 5, 5, 5, 3}), std::vector<EkPlot>(1, EkPlot{5, 5, 255}));
  EXPECT_EQ(Grid(Record({kRoundRect, 5, 5, 5, 9, 3}), 5, 5, 1, 5), Rows(5, std::vector<int>{255}));
  // Right of left by -1, bottom above top, or a negative radius: nothing is drawn. A circle, by
  // contrast, accepts the negative radius.
  EXPECT_TRUE(Record({kRoundRect, 5, 5, 4, 9, 0}).empty());
  EXPECT_TRUE(Record({kRoundRect, 5, 5, 9, 4, 0}).empty());
  EXPECT_TRUE(Record({kRoundRect, 5, 5, 9, 9, -1}).empty());
}

TEST(FillRoundRectangleTest, WorkedExamples) {
  EXPECT_EQ(Grid(Record({kFillRoundRect, 5, 5, 15, 13, 3}), 5, 5, 11, 9),
            Mirror({{N, 100, 213, 255, 255, 255, 255, 255, 213, 100, N},
                    {100, 255, 255, 255, 255, 255, 255, 255, 255, 255, 100},
                    {213, 255, 255, 255, 255, 255, 255, 255, 255, 255, 213},
                    std::vector<int>(11, 255),
                    std::vector<int>(11, 255)},
                   1));
  // The corner is at distance sqrt(8) = 2.828, so 0.172 * 255 = 43. The filled disc of the same
  // radius leaves that pixel unplotted; the rounded rectangle does not.
  EXPECT_EQ(Grid(Record({kFillRoundRect, 5, 5, 13, 11, 2}), 5, 5, 9, 7),
            Mirror({{43, 194, 255, 255, 255, 255, 255, 194, 43},
                    {194, 255, 255, 255, 255, 255, 255, 255, 194},
                    std::vector<int>(9, 255),
                    std::vector<int>(9, 255)},
                   1));
  Rows r1(6, std::vector<int>(7, 255));
  r1[0][0] = r1[0][6] = r1[5][0] = r1[5][6] = 149;
  EXPECT_EQ(Grid(Record({kFillRoundRect, 5, 5, 11, 10, 1}), 5, 5, 7, 6), r1);
  const auto big = Grid(Record({kFillRoundRect, 5, 5, 14, 14, 20}), 5, 5, 10, 10);
  EXPECT_EQ(big[0], (std::vector<int>{N, N, 134, 223, 255, 255, 223, 134, N, N}));
  // The row ends are at offsets 4 and 3, distance 5, exactly radius + 1: coverage 0, but still
  // plotted.
  EXPECT_EQ(big[1], (std::vector<int>{0, 255, 255, 255, 255, 255, 255, 255, 255, 0}));
  // Cutting off row 0 leaves row 1 with edge coverage.
  const auto cut = Grid(Record({kFillRoundRect, 5, 5, 14, 14, 20}, {0, 6, 63, 63}), 5, 5, 10, 10);
  EXPECT_EQ(cut[0], std::vector<int>(10, N));
  EXPECT_EQ(cut[1], big[1]);
  // Radius 0 fills every pixel, the bottom-right one included.
  EXPECT_EQ(Grid(Record({kFillRoundRect, 5, 5, 8, 7, 0}), 5, 5, 4, 3), Rows(3, std::vector<int>(4, 255)));
  // Two columns cut radius 7 down to 0, so the shape is solid.
  EXPECT_EQ(Grid(Record({kFillRoundRect, 5, 5, 6, 9, 7}), 5, 5, 2, 5), Rows(5, std::vector<int>(2, 255)));
  EXPECT_TRUE(Record({kFillRoundRect, 5, 5, 4, 9, 0}).empty());
  EXPECT_TRUE(Record({kFillRoundRect, 5, 5, 9, 4, 0}).empty());
  EXPECT_TRUE(Record({kFillRoundRect, 5, 5, 9, 9, -1}).empty());
}

TEST(ShapesTest, ExtremeCoordinatesStayInsideTheClip) {
  // Adding a radius to these limits, or subtracting kMin from kMax, overflows int32_t, so the
  // shapes need wider arithmetic and must cut their loops to the clip before running them.
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  const Shape shapes[] = {
      {kCircle, kMax, 10, 0, 0, 46340},        {kCircle, kMin, kMin, 0, 0, -46340},
      {kFillCircle, kMin, 10, 0, 0, 46340},    {kFillCircle, kMax, kMax, 0, 0, 46340},
      {kRoundRect, kMin, kMin, kMax, kMax, 0}, {kRoundRect, kMin, kMin, kMax, kMax, 46340},
      {kRoundRect, 3, kMax, 9, kMax, 0},       {kRoundRect, 3, kMin, 9, kMin, 0},
      {kFillRoundRect, kMin, 3, kMax, 9, 0},   {kFillRoundRect, kMin, kMin, kMax, kMax, kMax},
  };
  for (const Shape& s : shapes)
    for (const EkPlot& p : Record(s, {2, 2, 40, 40})) ASSERT_TRUE(EkRect({2, 2, 40, 40}).Contains(p.x, p.y));
  // Columns 2..40 are 39 pixels. Row 6 has border pixels only at kMin and kMax, both outside the
  // clip.
  EXPECT_EQ(Record({kRoundRect, kMin, 5, kMax, 7, 0}, {2, 2, 40, 40}).size(), 2u * 39u)
      << "rows 5 and 7 whole, row 6 at neither end";
}

// A filled disc gives its first drawn row above the centre, its last drawn row
// and the two ends of every other drawn row their own coverage, so a clip that
// cuts rows or columns changes those pixels.
void RecoverCutEdges(std::vector<EkPlot>& plots, const Shape& s) {
  // front and back below need at least one plot.
  if (plots.empty()) return;
  // Relies on the plots coming row by row from top to bottom; the row start and end tests below
  // need the same order.
  const int32_t first = plots.front().y, last = plots.back().y;
  const auto rf = static_cast<float>(s.radius);
  for (size_t k = 0; k < plots.size(); ++k) {
    EkPlot& p = plots[k];
    const bool rowStart = k == 0 || plots[k - 1].y != p.y;
    const bool rowEnd = k + 1 == plots.size() || plots[k + 1].y != p.y;
    // The first drawn row counts as an edge only above the centre, the last one wherever it lies.
    const bool whole = (p.y == first && first < s.b) || p.y == last;
    if (whole || rowStart || rowEnd) p.coverage = ekraster::DiscCoverage(rf, p.x - s.a, p.y - s.b);
  }
}

// For random shapes and clips: the clipped list is the unclipped one cut to the
// clip (for discs, with the edges the cut makes); no pixel twice; every operator's pixels equal a replay of the list
// through its PlotCoverage, and nothing outside the clip changes.
TEST(ShapesTest, RandomShapesEveryOperator) {
  // A fixed seed makes a failure repeatable, and adding or reordering a draw changes the shapes
  // that follow.
  std::mt19937 rng(20261214);
  auto uniform = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  constexpr int32_t kSize = 40;
  for (int iteration = 0; iteration < 160; ++iteration) {
    const auto family = static_cast<Family>(iteration % 4);
    // Braces evaluate their parts from left to right, so the order of the random draws is fixed.
    // Centres may lie up to 8 pixels outside the bitmap, and radii may be zero or negative.
    Shape s{family, uniform(-8, kSize + 8), uniform(-8, kSize + 8), 0, 0, uniform(-2, 24)};
    if (family == kRoundRect || family == kFillRoundRect) {
      // -1 puts the right or bottom edge one before the left or top, so empty rectangles occur as
      // well; the clip below can be empty in the same way.
      s.c = s.a + uniform(-1, 30);
      s.d = s.b + uniform(-1, 30);
    }
    const int32_t cl = uniform(0, kSize / 2), ct = uniform(0, kSize / 2);
    const EkRect clip{cl, ct, cl + uniform(-1, kSize / 2), ct + uniform(-1, kSize / 2)};
    SCOPED_TRACE(testing::Message() << "family " << family << " shape " << s.a << "," << s.b << "," << s.c << "," << s.d
                                    << " r " << s.radius << " clip " << clip.left << "," << clip.top << ","
                                    << clip.right << "," << clip.bottom);

    const auto whole = Record(s, {0, 0, kSize - 1, kSize - 1});
    std::set<std::pair<int32_t, int32_t>> seen;
    for (const EkPlot& p : whole) ASSERT_TRUE(seen.insert({p.x, p.y}).second) << "twice: " << p.x << "," << p.y;
    std::vector<EkPlot> inside;
    // Filtering keeps the plot order, so the later comparison checks order as well as pixels.
    for (const EkPlot& p : whole)
      if (clip.Contains(p.x, p.y)) inside.push_back(p);
    if (family == kFillCircle) RecoverCutEdges(inside, s);

    EkBitmap start(kSize, kSize, false);
    for (int32_t i = 0; i < kSize * kSize; ++i)
      start.Pixels()[i] = {static_cast<uint8_t>(uniform(0, 255)), static_cast<uint8_t>(uniform(0, 255)),
                           static_cast<uint8_t>(uniform(0, 255)), static_cast<uint8_t>(uniform(0, 255))};
    const EkColor color{static_cast<uint8_t>(uniform(0, 255)), static_cast<uint8_t>(uniform(0, 255)),
                        static_cast<uint8_t>(uniform(0, 255)), static_cast<uint8_t>(uniform(0, 255))};
    // 1 to 16 is the range of operator values for which the slots draw.
    for (int32_t opValue = 1; opValue <= 16; ++opValue) {
      // The generic lambda is compiled once for each operator type. An ASSERT inside it returns
      // from the lambda only, so the loop goes on with the next operator.
      EkWithPixelOp(opValue, color, [&](auto op) {
        EkBitmap drawn(start), replayed(start);
        drawn.SetClipRect(clip);
        std::vector<EkPlot> plots;
        // The recording pass runs on the bitmap that the operator draws on next, so it must leave
        // the pixels as they are.
        Draw(drawn, s, EkRecordingOp{&plots});
        ASSERT_EQ(plots, inside) << "operator " << opValue;
        Draw(drawn, s, op);
        // One PlotCoverage per recorded pixel is the reference: however a shape applies its
        // operator, the result has to be the same.
        for (const EkPlot& p : inside) op.PlotCoverage(replayed, p.x, p.y, static_cast<uint8_t>(p.coverage));
        // Compares the whole bitmap. The replay touches only recorded pixels, so a stray write
        // outside the clip shows up here too.
        ASSERT_EQ(std::memcmp(drawn.Pixels(), replayed.Pixels(), sizeof(EkColor) * kSize * kSize), 0)
            << "operator " << opValue;
      });
    }
    // AddAndOverflow counts the plots of each pixel.
    EkBitmap counts(kSize, kSize, false);
    counts.SetAll({0, 0, 0, 0});
    // Each plot adds 1 to blue whatever its coverage, so pixels with coverage 0 are counted as
    // well and the sum can equal the number of plots.
    Draw(counts, s, EkPixelOp<EkColorOp::AddAndOverflow>{{1, 0, 0, 0}});
    int32_t total = 0;
    for (int32_t i = 0; i < kSize * kSize; ++i) {
      ASSERT_LE(counts.Pixels()[i].b, 1);
      total += counts.Pixels()[i].b;
    }
    EXPECT_EQ(total, static_cast<int32_t>(whole.size()));
  }
}

}  // namespace
