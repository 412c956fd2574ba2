// Integer and fractional lines, segment clipping, the pen slots and polygon
// fill. Plot lists come from the recording operator; plot counts from
// AddAndOverflow with blue 1 over a zero bitmap.
#include "raster/ek_drawer_lines.h"

#include "core/ek_enum_tables.h"
#include "os/ek_os_gdi.h"
#include "tests/raster/ek_recording_op.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using D = EkDrawerToEkBitmap;
using Plots = std::vector<EkPlot>;

// The plots of one drawing into a 100 x 100 bitmap with the clip.
template <class Draw>
Plots Record(EkRect clip, Draw draw) {
  // Each call starts from a new bitmap, so neither a clip nor a pen position carries over from an
  // earlier drawing. Clip edges are inclusive: {0, 0, 99, 99} is the whole bitmap and {0, 0, -1,
  // -1} holds no pixel.
  EkBitmap b(100, 100, false);
  b.SetClipRect(clip);
  Plots plots;
  draw(b, EkRecordingOp{&plots});
  return plots;
}

Plots Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, EkRect clip = {0, 0, 99, 99}) {
  return Record(clip, [&](EkBitmap& b, EkRecordingOp op) { D::DrawLineT(b, x0, y0, x1, y1, op); });
}

// Orders by row, column, then coverage, so two lists compare equal when they hold the same plots
// in whatever order; duplicates stay and still count.
Plots Sorted(Plots p) {
  std::sort(p.begin(), p.end(), [](const EkPlot& a, const EkPlot& b) {
    return a.y != b.y ? a.y < b.y : a.x != b.x ? a.x < b.x : a.coverage < b.coverage;
  });
  return p;
}

// A step that falls between two pixels gives two plots whose coverages add up to 255. On (0, 0) to
// (4, 1) the line is at y = 0.25 for x = 1, so row 1 gets 64 and row 0 gets 191. The ends, and
// lines that run level or at 45 degrees, give one full plot per step.
TEST(Line, CoverageTablesAndReversedLines) {
  struct Case {
    EkPoint a, b;
    Plots want;
  } cases[] = {
      {{0, 0},
       {4, 1},
       {{0, 0, 255}, {1, 0, 191}, {1, 1, 64}, {2, 1, 127}, {2, 0, 128}, {3, 1, 191}, {3, 0, 64}, {4, 1, 255}}},
      {{0, 0}, {2, 1}, {{0, 0, 255}, {1, 1, 127}, {1, 0, 128}, {2, 1, 255}}},
      {{0, 0},
       {1, 4},
       {{0, 0, 255}, {0, 1, 191}, {1, 1, 64}, {1, 2, 127}, {0, 2, 128}, {1, 3, 191}, {0, 3, 64}, {1, 4, 255}}},
      {{0, 0},
       {8, 3},
       {{0, 0, 255},
        {1, 0, 159},
        {1, 1, 96},
        {2, 1, 191},
        {2, 0, 64},
        {3, 1, 223},
        {3, 2, 32},
        {4, 2, 127},
        {4, 1, 128},
        {5, 2, 223},
        {5, 1, 32},
        {6, 2, 191},
        {6, 3, 64},
        {7, 3, 159},
        {7, 2, 96},
        {8, 3, 255}}},
      {{0, 0}, {5, 0}, {{0, 0, 255}, {1, 0, 255}, {2, 0, 255}, {3, 0, 255}, {4, 0, 255}, {5, 0, 255}}},
      {{0, 0}, {3, 3}, {{0, 0, 255}, {1, 1, 255}, {2, 2, 255}, {3, 3, 255}}},
      {{0, 4}, {4, 0}, {{0, 4, 255}, {1, 3, 255}, {2, 2, 255}, {3, 1, 255}, {4, 0, 255}}},
      {{7, 7}, {7, 7}, {{7, 7, 255}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Line(c.a.x, c.a.y, c.b.x, c.b.y), c.want) << c.b.x << "," << c.b.y;
    // The reversed line may emit its plots in another order, so the order is left out of the
    // comparison; the uneven halves 127 and 128 must still land on the same pixels.
    EXPECT_EQ(Sorted(Line(c.b.x, c.b.y, c.a.x, c.a.y)), Sorted(c.want)) << "reversed " << c.b.x << "," << c.b.y;
  }
}

TEST(Line, ClippedSegmentsDrawAsTheirVisiblePart) {
  const EkRect clip{0, 0, 9, 9};
  // The wanted side is a fresh line between integer ends, so the coverages follow the clipped
  // ends, not the original slope. The true line crosses x = 9 at y = 3.4, yet the end is row 4:
  // that fits an offset truncated from the far end, 10 - 11 x 15 / 25 = 10 - 6.
  EXPECT_EQ(Line(-5, -5, 20, 10, clip), Line(3, 0, 9, 4, clip));
  EXPECT_EQ(Line(-3, 12, 12, -3, clip), Line(0, 9, 9, 0, clip));
  EXPECT_TRUE(Line(-5, 3, -1, 8, clip).empty());
  EXPECT_TRUE(Line(0, 0, 5, 5, {0, 0, -1, -1}).empty());
  // Products past 32 bits: (0, 2) -> (9, 3) once clipped.
  EXPECT_EQ(Line(-2000000000, 0, 2000000000, 5, clip), Line(0, 2, 9, 3, clip));
  // Over the ten visible rows x stays close to 4.5. The plots are checked for lying inside the
  // clip, not for exact coverage.
  const Plots steep = Line(3, -2000000000, 6, 2000000000, clip);
  ASSERT_FALSE(steep.empty());
  for (const EkPlot& p : steep) ASSERT_TRUE(clip.Contains(p.x, p.y));
}

TEST(Line, InPlaceAndCheckerOperators) {
  EkBitmap b(10, 10, false);
  b.SetAll(EkColor{0, 0, 0, 0});
  // AddAndOverflow gives every touched pixel the whole colour, once.
  D::DrawLineT(b, 0, 0, 4, 1, EkPixelOp<EkColorOp::AddAndOverflow>{EkColor{10, 0, 0, 0}});
  int32_t touched = 0;
  // Blue would read 20 after a second plot on the same pixel, so allowing just 0 and 10 shows that
  // no pixel is hit twice.
  for (int64_t i = 0; i < 100; ++i) {
    EXPECT_TRUE(b.Pixels()[i].b == 0 || b.Pixels()[i].b == 10);
    touched += b.Pixels()[i].b == 10 ? 1 : 0;
  }
  // Eight is the number of plots listed for (0, 0) to (4, 1) in the coverage table above.
  EXPECT_EQ(touched, 8);
  // Copy at coverage 255 stores alpha A.
  D::DrawLineT(b, 0, 5, 3, 5, EkPixelOp<EkColorOp::Copy>{EkColor{1, 2, 3, 77}});
  EXPECT_EQ(b.Pixels()[52].a, 77);
  // Checker: first colour where x + y is even, second where it is odd, in full.
  D::DrawLineT(b, 0, 8, 3, 8, EkPixelOpChecker{EkColor{0, 0, 255, 255}, EkColor{255, 0, 0, 255}});
  for (int32_t x = 0; x < 4; ++x) {
    const EkColor c = b.Pixels()[80 + x];
    // Row 8 is even, so the parity of x picks the colour. Full weight over zero gives 254, not
    // 255: 255 x 255 >> 8 = 254.
    EXPECT_EQ(x % 2 == 0 ? c.r : c.b, 254) << x;
    EXPECT_EQ(x % 2 == 0 ? c.b : c.r, 0) << x;
  }
}

TEST(Line, PenAndPointLists) {
  EkBitmap b(20, 20, false);
  Plots plots;
  const EkRecordingOp rec{&plots};
  // A new bitmap's pen stands on (0, 0).
  D::LineToT(b, EkPoint{2, 0}, rec);
  EXPECT_EQ(plots, (Plots{{0, 0, 255}, {1, 0, 255}, {2, 0, 255}}));
  plots.clear();
  D::LineToT(b, EkPoint{2, 0}, rec);  // onto the pen: nothing
  EXPECT_TRUE(plots.empty());
  EkList<EkPoint> points;
  D::PolyLineT(b, points, rec);  // empty: nothing, pen kept
  EXPECT_TRUE(plots.empty());
  EXPECT_EQ(b.penX, 2);
  // The repeated (4, 0) adds no plot. The two real segments give 5 + 4 = 9 plots, with the shared
  // corner plotted by both. A line from the old pen at (2, 0) to the first point would add more,
  // so the list starts at its own first point.
  for (EkPoint p : {EkPoint{0, 0}, EkPoint{4, 0}, EkPoint{4, 0}, EkPoint{4, 3}}) points.Add(p);
  D::PolyLineT(b, points, rec);
  EXPECT_EQ(std::count(plots.begin(), plots.end(), EkPlot{4, 0, 255}), 2);
  EXPECT_EQ(plots.size(), 9u);
  EXPECT_EQ((EkPoint{b.penX, b.penY}), (EkPoint{4, 3}));
}

Plots LineF(double x0, double y0, double x1, double y1, EkRect clip = {0, 0, 99, 99}) {
  return Record(clip, [&](EkBitmap& b, EkRecordingOp op) { D::DrawLineFT(b, x0, y0, x1, y1, op); });
}

TEST(LineF, SamplesSpreadOverFourPixels) {
  // Whole coordinates leave no share for neighbouring pixels, and shares of zero are not plotted,
  // so each sample gives one plot.
  EXPECT_EQ(LineF(0, 0, 4, 0), (Plots{{0, 0, 255}, {1, 0, 255}, {2, 0, 255}, {3, 0, 255}, {4, 0, 255}}));
  EXPECT_EQ(Sorted(LineF(4, 0, 0, 0)), Sorted(LineF(0, 0, 4, 0)));
  Plots half;
  // At y = 0.5 the 255 splits into 127 for row 1 and the remaining 128 for row 0, with row 1
  // plotted first.
  for (int32_t x = 0; x < 4; ++x) {
    half.push_back({x, 1, 127});
    half.push_back({x, 0, 128});
  }
  EXPECT_EQ(LineF(0, 0.5, 3, 0.5), half);
  Plots vertical;
  for (int32_t y = 0; y < 4; ++y) {
    vertical.push_back({1, y, 127});
    vertical.push_back({0, y, 128});
  }
  EXPECT_EQ(LineF(0.5, 0, 0.5, 3), vertical);
  // Compared unsorted: an upright line drawn from bottom to top gives its plots in the same order
  // as one drawn from top to bottom.
  EXPECT_EQ(LineF(0.5, 3, 0.5, 0), vertical);
  // A line of no length still gives one sample. The values fit a split by row, then by column: row
  // 2 takes 191 and row 1 takes 64; column 3 gets a quarter of each (47 and 16), column 2 three
  // quarters (143 and 48). Truncation leaves a sum of 254.
  EXPECT_EQ(LineF(2.25, 1.75, 2.25, 1.75), (Plots{{3, 2, 47}, {3, 1, 16}, {2, 2, 143}, {2, 1, 48}}));
  // Four samples at x = 1.5 to 4.5 touch four pixels each, which makes 16 plots. Neighbouring
  // samples share a column, so columns 2 to 4 get four plots and the outer columns 1 and 5 get
  // two.
  const Plots overlap = LineF(1.5, 1.5, 4.5, 1.5);
  EXPECT_EQ(overlap.size(), 16u);
  for (int32_t x = 1; x <= 5; ++x)
    EXPECT_EQ(std::count_if(overlap.begin(), overlap.end(), [&](const EkPlot& p) { return p.x == x; }),
              x == 1 || x == 5 ? 2 : 4)
        << x;
}

TEST(LineF, NothingOnNarrowClipsOrNonFiniteEnds) {
  // The line lies on the clip's single column and is still not drawn.
  EXPECT_TRUE(LineF(5, 0, 5, 50, {5, 0, 5, 99}).empty());
  const double inf = std::numeric_limits<double>::infinity();
  // One non-finite coordinate, at either end, is enough to drop the line.
  EXPECT_TRUE(LineF(0, 0, inf, 3).empty());
  EXPECT_TRUE(LineF(std::nan(""), 0, 3, 3).empty());
}

TEST(LineF, PenMovesOnlyBeyondTheTolerance) {
  EkBitmap b(10, 10, false);
  Plots plots;
  // A target this close counts as the pen itself, so nothing is drawn and the pen stays at exactly
  // 0. The 1e-40 below is already a move; it plots a single pixel because its share for column 1
  // comes to zero.
  D::LineToFT(b, EkVector2{1e-60, 0}, EkRecordingOp{&plots});
  EXPECT_TRUE(plots.empty());
  EXPECT_EQ(b.penXF, 0);
  D::LineToFT(b, EkVector2{1e-40, 0}, EkRecordingOp{&plots});
  EXPECT_EQ(plots, (Plots{{0, 0, 255}}));
  EXPECT_EQ(b.penXF, 1e-40);
}

// Plot counts of a polygon in a 10 x 10 zero bitmap, '.' for none.
std::vector<std::string> Polygon(std::initializer_list<EkPoint> pts, EkRect clip = {0, 0, 9, 9}) {
  EkBitmap b(10, 10, false);
  b.SetAll(EkColor{0, 0, 0, 0});
  b.SetClipRect(clip);
  EkList<EkPoint> points;
  for (EkPoint p : pts) points.Add(p);
  D::FillPolygonT(b, points, EkPixelOp<EkColorOp::AddAndOverflow>{EkColor{1, 0, 0, 255}});
  std::vector<std::string> rows;
  for (int32_t y = 0; y < 10; ++y) {
    std::string row;
    for (int32_t x = 0; x < 10; ++x) {
      // AddAndOverflow ignores coverage and adds blue 1 per plot, so blue is the number of times
      // the fill hit this pixel. The digit form holds up to 9.
      const uint8_t n = b.Pixels()[y * 10 + x].b;
      row += n == 0 ? '.' : static_cast<char>('0' + n);
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(Polygon, SpansVerticesAndNotches) {
  using Rows = std::vector<std::string>;
  // Right and bottom edges belong to the shape: columns 2 to 6 and rows 1 to 4 are filled.
  EXPECT_EQ(Polygon({{2, 1}, {6, 1}, {6, 4}, {2, 4}}),
            (Rows{"..........", "..11111...", "..11111...", "..11111...", "..11111...", "..........", "..........",
                  "..........", "..........", ".........."}));
  // Two edges meet in the apex, yet it is plotted once. A count above 1 in a row would mean
  // overlapping spans, which a blending operator would show as a doubled tint.
  const Rows apex = Polygon({{5, 0}, {9, 6}, {1, 6}});
  EXPECT_EQ(apex[0], ".....1....");
  for (const std::string& row : apex) EXPECT_EQ(row.find_first_of("23456789"), std::string::npos);
  // A notch from the top with its tip on row 3: the tip row is whole.
  const Rows notch = Polygon({{0, 0}, {4, 0}, {5, 3}, {6, 0}, {9, 0}, {9, 9}, {0, 9}});
  EXPECT_EQ(notch[3], "1111111111");
  // On row 1 the notch is open from about x = 4.3 to x = 5.7, so column 5 lies outside.
  EXPECT_EQ(notch[1][5], '.');
  // Two towers; a notch tip in the first span on row 3 keeps the gap at x = 5.
  const Rows towers = Polygon({{0, 0}, {1, 0}, {2, 3}, {3, 0}, {4, 0}, {4, 6}, {6, 6}, {6, 0}, {9, 0}, {9, 9}, {0, 9}});
  EXPECT_EQ(towers[3], "11111.1111");
}

TEST(Polygon, ClipTopCutsEdgesAdvancedFromTheirTrueTop) {
  // The slanted edge follows x = y, so at the first visible row it must stand at x = 4, not at its
  // starting x = 0.
  const auto whole = Polygon({{0, 0}, {9, 9}, {0, 9}});
  const auto cut = Polygon({{0, 0}, {9, 9}, {0, 9}}, {0, 4, 9, 9});
  for (int32_t y = 0; y < 10; ++y) EXPECT_EQ(cut[y], y < 4 ? ".........." : whole[y]) << y;
  // A self-crossing outline: edges that meet on a row keep the order their
  // crossing gave them, clipped or not.
  const std::initializer_list<EkPoint> crossing = {{5, -16}, {7, 3},    {0, -12}, {10, -10},
                                                   {5, 6},   {10, -10}, {-2, -8}, {8, 9}};
  const auto crossingWhole = Polygon(crossing);
  const auto crossingCut = Polygon(crossing, {0, 3, 9, 9});
  for (int32_t y = 3; y < 10; ++y) EXPECT_EQ(crossingCut[y], crossingWhole[y]) << y;
  // An apex two billion rows up: the rows far above the clip are passed at once.
  const auto tall = Polygon({{0, -2000000000}, {9, 9}, {0, 9}});
  // The right edge has 9 rows left of two billion, so at row 0 it stands just under x = 9;
  // truncated that is 8, and columns 0 to 8 are filled.
  EXPECT_EQ(tall[0], "111111111.");
  EXPECT_EQ(tall[9], "1111111111");
}

TEST(Polygon, CopyStoresAlphaAndDegenerateListsDrawNothing) {
  EkBitmap b(10, 10, false);
  b.SetAll(EkColor{9, 9, 9, 255});
  EkList<EkPoint> points;
  for (EkPoint p : {EkPoint{1, 1}, EkPoint{5, 1}, EkPoint{3, 5}}) points.Add(p);
  D::FillPolygonT(b, points, EkPixelOp<EkColorOp::Copy>{EkColor{1, 2, 3, 77}});
  EXPECT_EQ(b.Pixels()[2 * 10 + 3].a, 77);
  const std::vector<std::string> none(10, "..........");
  EXPECT_EQ(Polygon({}), none);
  EXPECT_EQ(Polygon({{3, 3}}), none);
  // Three points on one row enclose no height, so nothing is drawn, although a bottom edge is
  // filled in shapes that have one.
  EXPECT_EQ(Polygon({{1, 3}, {8, 3}, {4, 3}}), none);
  EXPECT_EQ(Polygon({{20, 20}, {30, 20}, {25, 30}}), none);
}

struct Canvas {
  EkBitmap bitmap;
  D drawer;
  explicit Canvas(bool direct) : bitmap(12, 12, direct) {
    bitmap.SetAll(EkColor{0, 0, 0, 255});
    drawer.bitmap = &bitmap;
  }
  EkColor At(int32_t x, int32_t y) const { return bitmap.Pixels()[y * 12 + x]; }
};

TEST(LineSlots, PenSlotsAndOperatorRange) {
  Canvas c(false);
  const EkColor white{255, 255, 255, 255};
  // Had this refused call moved the pen to (3, 0), the Copy line below would have no length and
  // leave pixels 0 to 2 black.
  c.drawer.LineTo(3, 0, white, 0);
  c.drawer.LineToF(3, 0, white, 17);
  EXPECT_EQ(c.At(1, 0).b, 0);
  EXPECT_EQ(c.bitmap.penX, 0);                    // nothing drawn, nothing moved
  c.drawer.LineTo(3, 0, white, EkColorOp::Copy);  // from the new bitmap's pen (0, 0)
  for (int32_t x = 0; x <= 3; ++x) EXPECT_EQ(c.At(x, 0).b, 255) << x;
  c.drawer.MoveToF(0, 2);
  c.drawer.LineToF(3, 2, white, EkColorOp::Copy);
  EXPECT_EQ(c.At(2, 2).b, 255);
}

TEST(LineSlots, PolyLineClosesTheFigureOnlyOnTheSystemPath) {
  EkList<EkPoint> points;
  for (EkPoint p : {EkPoint{1, 1}, EkPoint{9, 1}, EkPoint{9, 9}}) points.Add(p);
  const EkColor white{255, 255, 255, 255};
  Canvas software(true);
  // The canvas has a system bitmap, yet with the flag clear the software path runs. It leaves the
  // figure open, so no edge passes through (5, 5).
  software.drawer.PolyLine(points, white, EkColorOp::Copy);  // system drawing flag clear
  EXPECT_EQ(software.At(9, 5).b, 255);
  EXPECT_EQ(software.At(5, 5).b, 0);
  Canvas system(true);
  system.drawer.systemDrawing = 1;
  system.drawer.PolyLine(points, white, EkColorOp::Copy);
  EXPECT_EQ(system.At(5, 5).b, 255);  // the closing edge (9, 9) -> (1, 1)
  EXPECT_EQ(system.At(3, 7).b, 0);    // outline only
  Canvas filled(true);
  filled.drawer.systemDrawing = 1;
  filled.drawer.FillPolygon(points, white, EkColorOp::Alphablend);
  EXPECT_EQ(filled.At(7, 3).b, 255);  // exact: the software blend would give 254
  EXPECT_EQ(filled.At(7, 3).a, 255);  // the system keeps the pixel's alpha
  // A failing system call leaves the shape undrawn and raises nothing.
  Canvas failing(true);
  failing.drawer.systemDrawing = 1;
  // Returning false for the call named "Polygon" makes that call fail. The hook is shared state
  // and must be removed before the next drawing.
  ekos::SetGdiCallHook([](const ekos::GdiCall& call) { return call.name != "Polygon"; });
  EXPECT_NO_THROW(failing.drawer.FillPolygon(points, white, EkColorOp::Copy));
  ekos::SetGdiCallHook(nullptr);
  EXPECT_EQ(failing.At(7, 3).b, 0);
  // Below alpha 240 the software fill blends.
  Canvas blended(true);
  blended.drawer.systemDrawing = 1;
  blended.drawer.FillPolygon(points, EkColor{255, 255, 255, 128}, EkColorOp::Alphablend);
  // Over black the blend gives 255 x 128 >> 8 = 127, which tells it from the plain 255 of the
  // system fill.
  EXPECT_EQ(blended.At(7, 3).b, 127);
}

}  // namespace
