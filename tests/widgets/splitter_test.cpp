// Splitters: the size lists and the cell table, fitting sizes to the client
// area, moving a bar, arrangement, bars under the pointer, cursors, minima
// and the painted bars.
#include "widgets/ek_splitter.h"

#include "core/ek_enum_tables.h"
#include "raster/ek_drawer.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using EkTest::EkTestControlHost;

EkSplitterSizes MakeSizes(std::vector<std::pair<double, int32_t>> entries) {
  EkSplitterSizes sizes;
  for (auto [size, minimal] : entries) sizes.Add(EkSplitterSize{size, minimal});
  return sizes;
}

// Drops the minima and keeps the order. Callers compare the doubles exactly, which works because
// the expected sizes are whole numbers.
std::vector<double> SizesOf(const EkSplitterSizes& sizes) {
  std::vector<double> v;
  for (const EkSplitterSize& e : sizes) v.push_back(e.size);
  return v;
}

TEST(SplitterListsTest, AppendCopiesTruncateAndCellResize) {
  EkSplitterSizes sizes;
  sizes.AppendCopies(3, EkSplitterSize{7.0, 2});
  // The list grows from three to five entries here, so the copied record must keep its values even
  // if the growth moves the storage it sits in.
  sizes.AppendCopies(2, sizes[0]);  // a record of the list itself
  ASSERT_EQ(sizes.Count(), 5);
  EXPECT_EQ(sizes.Capacity(), 8);
  EXPECT_EQ(sizes[4].size, 7.0);
  EXPECT_EQ(sizes[4].minimal, 2);
  sizes.Truncate(3);
  // Truncating to more than the count changes nothing: the list stays at three entries and is not
  // extended to five.
  sizes.Truncate(5);
  EXPECT_EQ(sizes.Count(), 3);
  // Emptying the list also gives up its storage, hence the capacity of 0 below.
  sizes.Truncate(0);
  EXPECT_EQ(sizes.Count(), 0);
  EXPECT_EQ(sizes.Capacity(), 0);

  EkSplitterCells cells;
  cells.Resize(2, 1);
  EkControl marker(nullptr, "marker");
  cells.At(1, 0).control = &marker;
  cells.At(1, 0).minimalWidth = 40;
  // Both dimensions grow at once, so a cell has to be carried over by its column and row, whatever
  // its linear position becomes. Cells that are new get a null control and minima of 1.
  cells.Resize(3, 2);
  EXPECT_EQ(cells.At(1, 0).control, &marker);
  EXPECT_EQ(cells.At(1, 0).minimalWidth, 40);
  EXPECT_EQ(cells.At(2, 1).control, nullptr);
  EXPECT_EQ(cells.At(2, 1).minimalHeight, 1);
  // This drops the cell that points to marker. The marker is a local object, so the table must let
  // go of the pointer without deleting it.
  cells.Resize(1, 1);
  EXPECT_EQ(cells.Columns(), 1);
  EXPECT_EQ(cells.Rows(), 1);
}

TEST(SplitterSizesTest, MovingABarKeepsThePairsTotalAndMinima) {
  struct Case {
    const char* name;
    int32_t position, bar;
    std::vector<double> sizes;
  } cases[] = {
      {"inside", 150, 0, {150, 50, 50}},
      {"past the neighbour", 195, 0, {180, 20, 50}},
      {"before its own minimum", 3, 0, {10, 190, 50}},
      {"second bar, after the first entry and bar", 150, 1, {100, 46, 104}},
      {"no neighbour", 150, 2, {100, 100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EkSplitterSizes sizes = MakeSizes({{100, 10}, {100, 20}, {50, 5}});
    // The bar's entry gets the position minus everything before it, and the next entry takes the
    // rest of the pair. For bar 1 at 150, the first entry and its bar take 100 + 4, leaving 46,
    // and the neighbour gets 150 - 46 = 104. Either entry's minimum limits the move, and the last
    // entry has no neighbour, so its bar changes nothing.
    EkSplitter::MoveBar(c.position, c.bar, 4, sizes);
    EXPECT_EQ(SizesOf(sizes), c.sizes);
  }
}

TEST(SplitterSizesTest, NormalizingScalesThenRaisesEntriesToTheirMinima) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, int32_t>> entries;
    int32_t total;
    std::vector<double> sizes;
  } cases[] = {
      {"no room", {{100, 1}, {50, 1}, {3, 1}}, 0, {1, 1, 1}},
      {"negative room", {{100, 1}, {50, 1}}, -5, {1, 1}},
      {"scaled", {{100, 1}, {300, 1}}, 200, {50, 150}},
      {"deficit covered", {{10, 60}, {90, 1}}, 100, {60, 40}},
      {"deficit too large", {{10, 60}, {30, 1}}, 40, {10, 30}},
      {"surplus given in order", {{20, 50}, {40, 30}, {40, 10}}, 100, {50, 30, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EkSplitterSizes sizes = MakeSizes(c.entries);
    // Sizes are first scaled to the total, then entries below their minima are raised at the cost
    // of those with room to spare. In the last case the first entry lacks 30: the second can give
    // 10 and the third gives the other 20. If the spare room is less than the shortage, as with 29
    // against 50, the scaled sizes stay as they are, below the minimum. With no room at all, each
    // entry gets its minimum.
    EkSplitter::Normalize(sizes, c.total);
    EXPECT_EQ(SizesOf(sizes), c.sizes);
  }
}

// Records the bars the splitter paints.
class BarStyle : public EkTest::EkTestStyle {
 public:
  // Only records the call and never touches the drawer, so a test may paint with a null one. The
  // corners are inclusive; orientation is 2 for a column bar and 1 for a row bar.
  void DrawSplitterBar(EkWindowClient*, EkDrawer*, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t orientation,
                       bool active) override {
    bars.push_back(std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," + std::to_string(y2) +
                   " o" + std::to_string(orientation) + (active ? " active" : ""));
  }
  std::vector<std::string> bars;
};

// A 105 x 65 splitter of 2 x 2 cells with 5-pixel bars: a 30 x 20 control
// top left, a 10 x 10 one top right, the bottom row empty.
class SplitterTest : public ::testing::Test {
 protected:
  SplitterTest() {
    style.metrics[EkStdSize::VSplitterSize] = 5;
    style.metrics[EkStdSize::HSplitterSize] = 5;
    host.defaultStyle = &style;
    // Less one 5-pixel bar each way, this leaves 100 x 60, which halves evenly into columns of 50
    // and rows of 30.
    splitter.sizex = 105;
    splitter.sizey = 65;
    // A window of its own: no resize edges to answer for.
    splitter.SetFlag(EkControlFlag::resizableX, false);
    splitter.SetFlag(EkControlFlag::resizableY, false);
    // The minima must be set before SetCellControl, which copies them into the cell. The grid must
    // also be sized first, because a column outside it throws.
    a->minClientSize = {30, 20};
    b->minClientSize = {10, 10};
    splitter.SetGridSize(2, 2);
    splitter.SetCellControl(0, 0, a);
    splitter.SetCellControl(1, 0, b);
    splitter.SetCellControl(0, 1, nullptr);
  }

  EkTestControlHost host;
  BarStyle style;
  EkSplitter splitter{nullptr, "splitter", false};
  // Both children take the splitter as parent in their initializers, so they have to stay declared
  // after it.
  EkControl* a = new EkControl(&splitter, "a");
  EkControl* b = new EkControl(&splitter, "b");
};

TEST_F(SplitterTest, CellsTakeTheirControlsMinimaAndRatios) {
  EXPECT_EQ(splitter.controlType, EkControlType::NoBackground);
  EXPECT_EQ(splitter.cells.At(0, 0).minimalWidth, 30);
  EXPECT_EQ(splitter.columns[0].size, 100.0);
  a->layoutRatio = {0, 0};
  // Placing the control again is what carries its changed ratio into the column and row sizes.
  splitter.SetCellControl(0, 0, a);
  EXPECT_EQ(splitter.columns[0].size, 0.0);
  EXPECT_EQ(splitter.rows[0].size, 0.0);
  EXPECT_THROW(splitter.SetCellControl(2, 0, a), EkException);

  int32_t w = 0, h = 0;
  splitter.GetContentMinimalSize(w, h);
  // The bar plus each column's minimum, which is the largest cell minimum in it plus 1: 30 + 1 and
  // 10 + 1. The empty bottom row counts 1 + 1 in the height.
  EXPECT_EQ(w, 5 + 31 + 11);
  EXPECT_EQ(h, 5 + 21 + 2);
  uint8_t axes = 0;
  splitter.GetLayoutDrivenAxes(axes);
  // Bit 1 stands for the horizontal axis and bit 2 for the vertical one. Each call overwrites the
  // value, and hidden controls do not count.
  EXPECT_EQ(axes, 3);  // b still stretches
  b->layoutRatio = {0, 100};
  splitter.GetLayoutDrivenAxes(axes);
  EXPECT_EQ(axes, 2);
  b->SetFlag(EkControlFlag::visible, false);
  splitter.GetLayoutDrivenAxes(axes);
  EXPECT_EQ(axes, 0);

  splitter.SetGridSize(1, 1);
  EXPECT_EQ(splitter.columns.Count(), 1);
  EXPECT_EQ(splitter.rows.Count(), 1);
  EXPECT_EQ(splitter.cells.At(0, 0).control, a);
}

TEST_F(SplitterTest, HugeCellMinimaSaturateTheMinimalSize) {
  // Adding the extra pixel, the bar or the other column to this would overflow, so each sum must
  // stop at INT32_MAX. The height is driven through an empty cell, which counts as well.
  splitter.cells.At(0, 0).minimalWidth = INT32_MAX;
  splitter.cells.At(1, 1).minimalHeight = INT32_MAX;
  int32_t w = 0, h = 0;
  splitter.GetContentMinimalSize(w, h);
  EXPECT_EQ(splitter.columns[0].minimal, INT32_MAX);
  EXPECT_EQ(w, INT32_MAX);
  EXPECT_EQ(h, INT32_MAX);
}

TEST_F(SplitterTest, ArrangementBarsAndCursors) {
  splitter.UpdateGeometry();
  EXPECT_EQ(SizesOf(splitter.columns), (std::vector<double>{50, 50}));
  EXPECT_EQ(SizesOf(splitter.rows), (std::vector<double>{30, 30}));
  EXPECT_EQ(a->GetPosition(), (EkRect{0, 0, 49, 29}));
  EXPECT_EQ(b->GetPosition(), (EkRect{55, 0, 104, 29}));

  struct Case {
    int32_t x, y, column, row, cursor;
  } cases[] = {
      {52, 10, 0, -1, EkStdCursor::ArrowLR}, {10, 32, -1, 0, EkStdCursor::ArrowUD}, {54, 30, 0, 0, EkStdCursor::Size},
      {10, 10, -1, -1, EkStdCursor::Arrow},  {105, 32, -1, -1, EkStdCursor::Arrow},  // outside the client area
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    // Starts at a value that is neither a bar nor -1, so the checks also prove that BarAt writes
    // both results on a miss.
    int32_t column = 9, row = 9;
    splitter.BarAt(c.x, c.y, false, column, row);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(row, c.row);
    EkCursor* cursor = nullptr;
    EXPECT_EQ(splitter.HitTest(c.x, c.y, cursor), c.cursor);
  }
  int32_t column = 0, row = 0;
  // Passing true stores how far into each bar the point lies: 53 - 50 and 33 - 30.
  splitter.BarAt(53, 33, true, column, row);
  EXPECT_EQ(splitter.grabX, 3);
  EXPECT_EQ(splitter.grabY, 3);
  // While a bar is dragged its cursor holds everywhere.
  splitter.draggedRowBar = 0;
  EkCursor* cursor = nullptr;
  EXPECT_EQ(splitter.HitTest(10, 10, cursor), EkStdCursor::ArrowUD);

  splitter.draggedRowBar = -1;
  splitter.draggedColumnBar = 0;
  splitter.Paint(nullptr);
  EXPECT_EQ(style.bars, (std::vector<std::string>{"50,0,54,64 o2 active", "0,30,104,34 o1"}));
}

TEST_F(SplitterTest, DraggedBarsStopAtTheMinimaAndPairsKeepTheirTotal) {
  using Ev = EkSystemEvent;
  splitter.UpdateGeometry();  // columns 50 + 50, rows 30 + 30; minima 31 and 11, 21 and 2
  auto send = [&](int32_t type, int32_t x, int32_t y) { return splitter.DispatchEvent(EkTest::MakeEvent(type, x, y)); };
  EXPECT_EQ(send(Ev::LeftDown, 52, 10), 1);
  EXPECT_EQ(splitter.draggedColumnBar, 0);
  EXPECT_EQ(splitter.draggedRowBar, -1);
  // The pointer is far outside, but the pair keeps its total of 100 and the second column its
  // minimum of 11, leaving 89. The move to -50 then stops at the first column's 31.
  EXPECT_EQ(send(Ev::MouseMove, 200, 10), 1);
  EXPECT_EQ(SizesOf(splitter.columns), (std::vector<double>{89, 11}));
  send(Ev::MouseMove, -50, 10);
  EXPECT_EQ(SizesOf(splitter.columns), (std::vector<double>{31, 69}));
  EXPECT_EQ(SizesOf(splitter.rows), (std::vector<double>{30, 30}));
  EXPECT_EQ(send(Ev::LeftUp, -50, 10), 1);
  EXPECT_EQ(splitter.draggedColumnBar, -1);
  EXPECT_FALSE(splitter.GetFlag(EkControlFlag::leftPressed));
  send(Ev::MouseMove, 80, 10);  // released: nothing moves
  EXPECT_EQ(SizesOf(splitter.columns), (std::vector<double>{31, 69}));

  // A crossing moves both bars; the grab offsets keep them under the pointer.
  send(Ev::LeftDown, 33, 32);
  EXPECT_EQ(splitter.draggedColumnBar, 0);
  EXPECT_EQ(splitter.draggedRowBar, 0);
  // The press was 2 pixels into both bars, which began at 31 and 30. The new sizes are therefore
  // 60 - 2 = 58 and 40 - 2 = 38, and the neighbours get 100 - 58 and 60 - 38.
  send(Ev::MouseMove, 60, 40);
  EXPECT_EQ(SizesOf(splitter.columns), (std::vector<double>{58, 42}));
  EXPECT_EQ(SizesOf(splitter.rows), (std::vector<double>{38, 22}));
  send(Ev::LeftUp, 60, 40);
  // A press beside the bars drags nothing.
  send(Ev::LeftDown, 10, 10);
  send(Ev::MouseMove, 90, 50);
  send(Ev::LeftUp, 90, 50);
  EXPECT_EQ(SizesOf(splitter.columns), (std::vector<double>{58, 42}));
  EXPECT_EQ(SizesOf(splitter.rows), (std::vector<double>{38, 22}));
}

// The bars in the test style's flat colours over the cells' frames.
TEST(SplitterGolden, TwoByTwoWithTheDraggedColumnBarHighlighted) {
  EkTestControlHost host;
  host.style.paintFrames = true;
  host.style.metrics[EkStdSize::VSplitterSize] = 4;
  host.style.metrics[EkStdSize::HSplitterSize] = 4;
  host.style.typeFrameColor[EkControlType::Control] = EkColor{0xC0, 0xD0, 0xE0, 0xFF};
  EkSplitter splitter(nullptr, "splitter", false);
  splitter.sizex = 64;
  splitter.sizey = 48;
  splitter.SetFlag(EkControlFlag::resizableX, false);
  splitter.SetFlag(EkControlFlag::resizableY, false);
  splitter.SetGridSize(2, 2);
  for (int32_t i = 0; i < 4; ++i) {
    auto* cell = new EkControl(&splitter, "cell");
    // Selects the frame colour set for this type above, so the cells show up in the image.
    cell->controlType = EkControlType::Control;
    splitter.SetCellControl(i % 2, i / 2, cell);
  }
  splitter.UpdateGeometry();
  splitter.DispatchEvent(EkTest::MakeEvent(EkSystemEvent::LeftDown, 31, 10));
  // The press at 31 is one pixel into the bar at 30 to 33, so this asks for a first column of 19.
  // No release follows, since the bar is highlighted only while it is dragged.
  splitter.DispatchEvent(EkTest::MakeEvent(EkSystemEvent::MouseMove, 20, 10));
  splitter.UpdateGeometry();
  EkTest::EkFixedStyleDrawer canvas(64, 48);
  EkDrawerToEkBitmap::FillRectangleCopy(canvas.target, 0, 0, 63, 47, EkColor{0xFF, 0xFF, 0xFF, 0xFF});
  host.style.testRenderer.target = &canvas;
  host.style.testRenderer.RenderControl(&splitter, {0, 0, 63, 47});
  for (EkControl* cell : splitter.children) {
    // The rectangle passed below starts at 0, 0 for every cell, so the cell's place on the canvas
    // depends on an up-to-date absolute position.
    cell->UpdateAbsolutePosition();
    host.style.testRenderer.RenderControl(cell, {0, 0, cell->sizex - 1, cell->sizey - 1});
  }
  EXPECT_TRUE(EkTest::MatchesGolden(canvas.target, "splitter_drag"));
}

}  // namespace
