// Layout managers: strips, client layouts, grid, corner, switch and occupied
// borders, as golden rectangles with spacing 4 unless a case says otherwise.
#include "controls/ek_control.h"
#include "controls/ek_layout.h"
#include "core/ek_exception.h"
#include "streams/ek_xml_item.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using EkTest::EkTestControlHost;

// A plastic control whose content area is fixed: the other length is area / length.
class AreaControl : public EkControl {
 public:
  // The plastic flag is set here, so a test has nothing to switch on before the grid asks for
  // ComputePlasticSize.
  AreaControl(EkControl* parent, const char* id, int32_t area) : EkControl(parent, id), area(area) {
    SetFlag(EkControlFlag::plastic, true);
  }
  // The first argument is ignored: both axes use the same quotient. An area of 800 at length 40
  // gives 20, and a length of zero or less gives 0 instead of a division by zero.
  int32_t ComputePlasticSize(int32_t, int32_t length) override { return length > 0 ? area / length : 0; }
  int32_t area;
};

// Right and bottom are inclusive, hence the -1. A control of width 0 at x 44 therefore reads as
// left 44, right 43, which is how the goldens below show an empty control.
EkRect Rect(EkControl* c) { return {c->posx, c->posy, c->posx + c->sizex - 1, c->posy + c->sizey - 1}; }

// Rectangles are compared as text in the order left, top, right, bottom, so a failing golden
// prints both sides in readable form.
std::string Text(const EkRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The order is consumed x and y, need x and y, then the trailing left, top, right and bottom. "0
// 14 124 0 0 4 0 0" thus means consumedY 14, needX 124 and trailTop 4.
std::string Text(const EkSizeRecord& r) {
  return std::to_string(r.consumedX) + " " + std::to_string(r.consumedY) + " " + std::to_string(r.needX) + " " +
         std::to_string(r.needY) + " " + std::to_string(r.trailLeft) + " " + std::to_string(r.trailTop) + " " +
         std::to_string(r.trailRight) + " " + std::to_string(r.trailBottom);
}

class LayoutTest : public ::testing::Test {
 protected:
  // metrics[0] is the spacing behind the goldens. The fixture is built anew for each test, so a
  // changed value cannot leak into another test, but it does last until the end of the test that
  // changed it.
  LayoutTest() { host.style.metrics[0] = 4; }

  // A child of the owner with a current size and layout ratios.
  EkControl* Child(const char* id, int32_t w, int32_t h, int32_t rx, int32_t ry) {
    // Creating the child does not put it into a layout; the test still has to add it. A ratio of 0
    // keeps the size given here on that axis, while a positive one lets the layout stretch it.
    auto* c = new EkControl(&owner, id);
    c->sizex = w;
    c->sizey = h;
    c->layoutRatio = {rx, ry};
    return c;
  }

  // The host is declared before the owner, so it is constructed first and destroyed last, and the
  // control tree lives entirely within the host's lifetime.
  EkTestControlHost host;
  EkControl owner{nullptr, "w"};
};

TEST_F(LayoutTest, HiddenControlsLeaveStripRectangleAndRecordUnchanged) {
  for (int32_t side = 0; side < 4; ++side) {
    EkControl o(nullptr, "o");
    auto* layout = new EkLayoutSide(&o, side);
    for (const char* id : {"a", "b"}) {
      auto* c = new EkControl(&o, id);
      c->sizex = c->sizey = 20;
      // Both the current and the minimal size are 20, so a strip that counted a hidden control
      // would change the rectangle or the record.
      c->minimalSize = {20, 20};
      c->SetFlag(EkControlFlag::visible, false);
      layout->Add(c);
    }
    EkRect r{3, 5, 102, 80};
    EXPECT_EQ(Text(layout->Arrange(&o, r)), Text(r)) << side;
    EkSizeRecord rec;
    // The record starts with values other than zero, so the comparison catches a layout that
    // resets the record as well as one that adds to it.
    rec.needX = 7;
    rec.trailTop = 2;
    EkSizeRecord before = rec;
    layout->ComputeMinimalSize(&o, rec);
    EXPECT_EQ(Text(rec), Text(before)) << side;
  }
}

TEST_F(LayoutTest, StripsAndClientLayoutsPlaceGoldenRectangles) {
  struct Case {
    const char* name;
    int32_t spacing;
    EkRect rect;
    int32_t layoutKind;                          // 0..3 sides, 10 horizontal, 11 vertical
    std::vector<std::vector<int32_t>> controls;  // w, h, ratio x, ratio y
    std::vector<std::string> rects;
    // The area Arrange returns as left over. The client layouts use up the whole rectangle and
    // return 0,0,-1,-1, which is empty because the edges are inclusive.
    std::string rest;
  };
  // In the left strip the second control starts at 20 + 4 = 24, keeps its width of 25 and
  // stretches down to 59; the rest begins after the widest control, at 30 + 4 = 34. In the top
  // strip the control of height 10 is centred in the row of 20, from 10 + 5 = 15 to 24, whereas
  // the narrower control of the left strip stays at the left edge.
  const std::vector<Case> cases = {
      // 108 px less three spacings of 4 and a returned one: 100 shared, the last takes the rest.
      {"three ratio controls, vertical",
       4,
       {0, 0, 49, 107},
       11,
       {{10, 10, 100, 100}, {10, 10, 100, 100}, {10, 10, 100, 100}},
       {"0,0,49,32", "0,37,49,69", "0,74,49,107"},
       "0,0,-1,-1"},
      // Fixed heights larger than the strip: the ratio control gets 0, the fixed ones run past the end.
      {"overflowing fixed sizes",
       4,
       {0, 0, 49, 49},
       11,
       {{10, 40, 100, 0}, {10, 10, 100, 100}, {10, 30, 100, 0}},
       {"0,0,49,39", "0,44,49,43", "0,48,49,77"},
       "0,0,-1,-1"},
      {"overflowing fixed sizes, row",
       4,
       {0, 0, 49, 19},
       10,
       {{40, 10, 0, 100}, {10, 10, 100, 100}, {30, 10, 0, 100}},
       {"0,0,39,19", "44,0,43,19", "48,0,77,19"},
       "0,0,-1,-1"},
      {"left strip",
       4,
       {0, 0, 99, 59},
       0,
       {{30, 20, 0, 0}, {25, 10, 0, 100}},
       {"0,0,29,19", "0,24,24,59"},
       "34,0,99,59"},
      {"top strip",
       4,
       {10, 10, 109, 69},
       1,
       {{30, 20, 0, 0}, {25, 10, 100, 0}},
       {"10,10,39,29", "44,15,109,24"},
       "10,34,109,69"},
      {"right strip", 0, {0, 0, 99, 59}, 2, {{30, 20, 0, 0}}, {"70,0,99,19"}, "0,0,69,59"},
      {"bottom strip", 0, {0, 0, 99, 59}, 3, {{30, 20, 0, 0}}, {"0,40,29,59"}, "0,0,99,39"},
  };
  for (const Case& tc : cases) {
    host.style.metrics[0] = tc.spacing;
    EkControl o(nullptr, "o");
    // Kinds from 10 up become the client direction by subtracting 10, so 10 passes 0 and 11 passes
    // 1. The cast gives both branches of the conditional a common pointer type.
    EkLayout* layout = tc.layoutKind >= 10 ? static_cast<EkLayout*>(new EkLayoutClient(&o, tc.layoutKind - 10))
                                           : new EkLayoutSide(&o, tc.layoutKind);
    std::vector<EkControl*> made;
    for (const auto& values : tc.controls) {
      auto* c = new EkControl(&o, "");
      c->sizex = values[0];
      c->sizey = values[1];
      c->layoutRatio = {values[2], values[3]};
      layout->Add(c);
      made.push_back(c);
    }
    // Arrange also moves and resizes the controls, so the rectangles checked in the loop below are
    // valid only after this call.
    EXPECT_EQ(Text(layout->Arrange(&o, tc.rect)), tc.rest) << tc.name;
    // The expected rectangles are matched to the controls by index, so a case needs one entry in
    // rects for each entry in controls.
    for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(Text(Rect(made[i])), tc.rects[i]) << tc.name << " #" << i;
  }
}

TEST_F(LayoutTest, GridArrangementGoldenRectangles) {
  {  // An empty column without ratio takes ratio 100 when arranging, nothing when sizing.
    EkLayoutGrid grid(nullptr, 2, 0);
    EkControl* a = Child("a", 30, 10, 0, 0);
    grid.Add(a);
    // Skipping a cell leaves the second column of the first row empty, so the next Add starts the
    // second row, at y = 10 + 4 = 14.
    grid.NextCell();
    EkControl* wide = Child("wide", 10, 10, 100, 0);
    grid.Add(wide);
    grid.SetColumnSpan(wide, 2, true);
    grid.Arrange(&owner, {0, 0, 99, 49});
    EXPECT_EQ(Text(Rect(a)), "0,0,29,9");
    EXPECT_EQ(Text(Rect(wide)), "0,14,99,23");
    EkSizeRecord rec;
    // Two rows of 10, each with a spacing of 4, consume 28. The width needed is 30 + 4 + 0 = 34,
    // as the empty second column adds nothing but its spacing.
    grid.ComputeCurrentSize(&owner, rec);
    EXPECT_EQ(Text(rec), "0 28 34 0 0 4 0 0");
  }
  {  // Vertical fill: two rows of ratio 100 in 101 px with spacing 1.
    host.style.metrics[0] = 1;
    EkLayoutGrid grid(nullptr, 1, 0);
    grid.verticalFill = true;
    EkControl* a = Child("a", 10, 10, 100, 100);
    EkControl* b = Child("b", 10, 10, 100, 100);
    grid.Add(a);
    grid.Add(b);
    // The spacing of 1 leaves 100 px for two equal rows of 50, at 0 to 49 and 51 to 100. The
    // returned top is one spacing past the last row, 101 + 1 = 102, so it lies below the bottom of
    // 100 and the rest is empty.
    EXPECT_EQ(Text(grid.Arrange(&owner, {0, 0, 19, 100})), "0,102,19,100");
    EXPECT_EQ(Text(Rect(a)), "0,0,19,49");
    EXPECT_EQ(Text(Rect(b)), "0,51,19,100");
    // The value 3 has the bits 1 and 2 set; the grid of the sizing test below, without vertical
    // fill and with ratios in x alone, reports 1.
    EXPECT_EQ(grid.GetDrivenAxes(), 3);
    // The later blocks of this test share the host and expect a spacing of 4 again.
    host.style.metrics[0] = 4;
  }
  {  // Narrower than the measured columns: every column keeps its width.
    EkLayoutGrid grid(nullptr, 2, 0);
    EkControl* a = Child("a", 60, 10, 0, 0);
    EkControl* b = Child("b", 70, 10, 0, 0);
    grid.Add(a);
    grid.Add(b);
    // The columns need 60 + 4 + 70 = 134 px but get 100. Neither is shrunk, so b starts at 64 and
    // runs past the rectangle to 133.
    grid.Arrange(&owner, {0, 0, 99, 49});
    EXPECT_EQ(Text(Rect(a)), "0,0,59,9");
    EXPECT_EQ(Text(Rect(b)), "64,0,133,9");
  }
  {  // An all-plastic row takes its height from the settled column width.
    EkLayoutGrid grid(nullptr, 2, 0);
    EkControl* a = Child("a", 40, 10, 0, 0);
    EkControl* b = Child("b", 10, 10, 100, 0);
    auto* p = new AreaControl(&owner, "p", 800);
    // Starting from 1 x 1, the height of 20 checked below cannot be a size left over from before.
    p->sizex = p->sizey = 1;
    grid.Add(a);
    grid.Add(b);
    grid.Add(p);
    // Column widths have to be settled first: column 0 is 40 wide, so p in the second row gets 800
    // / 40 = 20 and covers y 14 to 33. Column 1 takes what is left, from 44 to 99.
    grid.Arrange(&owner, {0, 0, 99, 99});
    EXPECT_EQ(Text(Rect(b)), "44,0,99,9");
    EXPECT_EQ(Text(Rect(p)), "0,14,39,33");
  }
}

TEST_F(LayoutTest, GridSizingMakesRatioColumnsProportional) {
  EkLayoutGrid grid(nullptr, 2, 0);
  grid.Add(Child("a", 30, 10, 100, 0));
  grid.Add(Child("b", 10, 10, 300, 0));
  EkSizeRecord rec;
  // The column with the largest claim sets the total. Taken alone, b would ask for 10 at three
  // quarters of the share, less than 14 in all, so the 120 that a asks for decides. In y, the row
  // of 10 and its spacing make 14.
  grid.ComputeCurrentSize(&owner, rec);
  // a needs 30 at a quarter of the share: 120 in all, 30 + 90 and one spacing.
  EXPECT_EQ(Text(rec), "0 14 124 0 0 4 0 0");
  EXPECT_EQ(grid.GetDrivenAxes(), 1);
}

TEST_F(LayoutTest, CornerControlsTakeTheirCornersAndSpacingTowardsTheRest) {
  auto* corner = new EkLayoutCorner(&owner);
  EkControl* tl = Child("tl", 10, 8, 0, 0);
  tl->minimalSize = {10, 8};
  EkControl* br = Child("br", 12, 6, 0, 0);
  br->minimalSize = {12, 6};
  // Index 0 is the top left corner and 3 the bottom right one, as the rectangles at the end of the
  // test show.
  corner->SetCorner(0, tl);
  corner->SetCorner(3, br);
  EkSizeRecord rec;
  // Each corner control counts with one spacing towards the middle: 10 + 4 + 12 + 4 = 30 across
  // and 8 + 4 + 6 + 4 = 22 down.
  corner->ComputeMinimalSize(&owner, rec);
  EXPECT_EQ(Text(rec), "30 22 0 0 0 0 0 0");
  // The rest starts at 10 + 4 = 14 and 8 + 4 = 12. The bottom right control begins at 88 and 94,
  // so the rest ends one spacing before it, at 83 and 89.
  EXPECT_EQ(Text(corner->Arrange(&owner, {0, 0, 99, 99})), "14,12,83,89");
  EXPECT_EQ(Text(Rect(tl)), "0,0,9,7");
  EXPECT_EQ(Text(Rect(br)), "88,94,99,99");
}

TEST_F(LayoutTest, GridSpansFromXmlAndColumnLimit) {
  EkLayoutGrid grid(nullptr, 1, 0);
  EkXmlItem element;
  element.SetAttribute(EkString("columns"), EkString("4"));
  grid.LoadFromXml(element);
  EXPECT_EQ(grid.columnCount, 4);
  EkControl* a = Child("a", 10, 10, 0, 0);
  EkControl* b = Child("b", 10, 10, 0, 0);
  EkXmlItem span;
  span.SetAttribute(EkString("hspan"), EkString("3"));
  grid.Add(a);
  // The span is read before b is added: a then covers columns 0 to 2, and the next Add lands in
  // cell 3 of the same row.
  grid.LoadControlAttributes(a, span);
  grid.Add(b);
  ASSERT_EQ(grid.rows.size(), 1u);
  EXPECT_EQ(grid.rows[0].cells[0], a);
  EXPECT_EQ(grid.rows[0].cells[3], b);
  EXPECT_EQ(grid.ColumnSpan(a, 0), 3);

  EkXmlItem many;
  many.SetAttribute(EkString("columns"), EkString("40"));
  grid.LoadFromXml(many);
  // The requested 40 columns are limited to 32 without an error.
  EXPECT_EQ(grid.columnCount, 32);
  grid.SetColumnCount(2);  // column 3 goes and b with it
  // The row can still be read at index 3 after shrinking to two columns; the cell is null, and b
  // has lost its layoutManaged flag with it.
  EXPECT_EQ(grid.rows[0].cells[3], nullptr);
  EXPECT_FALSE(b->GetFlag(EkControlFlag::layoutManaged));

  grid.RemoveControl(a);  // the emptied row goes
  EXPECT_TRUE(grid.rows.empty());
  EXPECT_EQ(grid.controls.Count(), 0);
}

TEST_F(LayoutTest, OccupyBorderTakesBottomFromY2OrY1AndCountsItOnce) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> attributes;
    int32_t top, bottom, innerHeight;
  };
  for (const Case& tc : std::vector<Case>{{{{"y1", "10"}}, 10, 10, 20}, {{{"y1", "10"}, {"y2", "3"}}, 10, 3, 13}}) {
    EkControl o(nullptr, "o");
    // The layout is tied to the control by its constructor alone, and UpdateMinimalSizes below
    // already finds it through o.
    auto* layout = new EkLayoutOccupyBorder(&o, 0, 0, 0, 0);
    EkXmlItem element;
    for (const auto& [name, value] : tc.attributes) element.SetAttribute(EkString(name), EkString(value));
    // x1 is not copied to the right as y1 is copied to the bottom: the minimal width is 5, not 10,
    // and the arranged rectangle still ends at 99.
    element.SetAttribute(EkString("x1"), EkString("5"));
    layout->LoadFromXml(element);
    EXPECT_EQ(layout->borderTop, tc.top);
    EXPECT_EQ(layout->borderBottom, tc.bottom);
    o.UpdateMinimalSizes();
    // Without y2 the height is 10 + 10 = 20; with y2 = 3 it is 10 + 3 = 13, so each border enters
    // the sum once.
    EXPECT_EQ(o.minimalSize.height, tc.innerHeight);
    EXPECT_EQ(o.minimalSize.width, 5);
    EXPECT_EQ(Text(layout->Arrange(&o, {0, 0, 99, 99})), "5,10,99," + std::to_string(99 - tc.bottom));
  }
}

TEST_F(LayoutTest, CornerWithEdgeControlsOnlyReservesWhatItArranges) {
  auto* corner = new EkLayoutCorner(&owner);
  EkControl* top = Child("top", 30, 20, 100, 0);
  top->minimalSize = {30, 20};
  top->layoutPlacement = 1 | 4;
  EkXmlItem element;
  element.SetAttribute(EkString("target"), EkString("top"));
  corner->Add(top);
  // The target attribute decides the place. For "top" the control passes to the nested strip, so
  // its managing layout is corner->top and not the corner layout itself.
  corner->LoadControlAttributes(top, element);
  EXPECT_EQ(top->managingLayout, corner->top);
  EkSizeRecord rec;
  corner->ComputeMinimalSize(&owner, rec);
  // The top strip takes 20 and its own spacing; the corner adds one more towards the rest.
  EXPECT_EQ(Text(rec), "0 28 30 0 0 0 0 0");
  EkRect rest = corner->Arrange(&owner, {0, 0, 99, 99});
  EXPECT_EQ(Text(rest), "0,28,99,99");
  EXPECT_EQ(Text(Rect(top)), "0,0,99,19");

  EkControl* pin = Child("pin", 8, 8, 0, 0);
  // Setting the attribute again replaces "top" in the reused element. Unlike the control above,
  // pin was not added first; reading its attributes is enough to put it into corner 3.
  element.SetAttribute(EkString("target"), EkString("corner3"));
  corner->LoadControlAttributes(pin, element);
  EXPECT_EQ(corner->corners[3], pin);
  EXPECT_EQ(pin->layoutPlacement, 0);
}

TEST_F(LayoutTest, SwitchShowsTheFirstVisibleAlternative) {
  EkLayoutSwitch layout(nullptr);
  // The hidden control comes first and has ratios on both axes, so choosing it by mistake would
  // fill the whole width instead of 30 px.
  EkControl* hidden = Child("hidden", 10, 10, 100, 100);
  hidden->SetFlag(EkControlFlag::visible, false);
  EkControl* shown = Child("shown", 30, 20, 0, 100);
  layout.Add(hidden);
  layout.Add(shown);
  EXPECT_EQ(Text(layout.Arrange(&owner, {0, 0, 99, 49})), "33,0,99,49");
  EXPECT_EQ(Text(Rect(shown)), "0,0,29,49");
  EkSizeRecord rec;
  layout.ComputeCurrentSize(&owner, rec);
  EXPECT_EQ(Text(rec), "0 0 30 50 0 0 0 0");  // the shown one was stretched to 50
}

TEST_F(LayoutTest, ErrorsCarryTheirMessages) {
  // Runs the action and returns the message of the EkException it throws. Another type of
  // exception is not caught here and fails the test by itself.
  auto message = [](auto&& action) {
    try {
      action();
    } catch (const EkException& e) {
      return e.Message().Utf8();
    }
    // An action that throws nothing yields this text, so the comparison fails with a readable
    // reason.
    return std::string("no exception");
  };
  // The constructor accepts the direction 4, one past the last valid side. The error comes when
  // the layout is used, from Arrange and from the sizing call alike.
  EkLayoutSide side(nullptr, 4);
  EXPECT_EQ(message([&] { side.Arrange(&owner, {0, 0, 9, 9}); }), "Invalid side-layout direction.");
  EkSizeRecord rec;
  EXPECT_EQ(message([&] { side.ComputeMinimalSize(&owner, rec); }), "Invalid side-layout direction.");

  EkLayoutCorner corner(nullptr);
  EkControl* c = Child("c", 10, 10, 0, 0);
  EkXmlItem none;
  EXPECT_EQ(message([&] { corner.LoadControlAttributes(c, none); }), "Invalid target for corner layout.");
  EkXmlItem wrong;
  // The corners are numbered 0 to 3, so this is the first name past the range; it gets the same
  // message as an absent target.
  wrong.SetAttribute(EkString("target"), EkString("corner4"));
  EXPECT_EQ(message([&] { corner.LoadControlAttributes(c, wrong); }), "Invalid target for corner layout.");

  EkLayoutVertical vertical(nullptr);
  // The control was not added to this layout, so there is no index to remove.
  EXPECT_EQ(message([&] { vertical.RemoveControl(c); }), "Index out of range.");
  EkLayoutOccupyBorder border(nullptr, 0, 0, 0, 0);
  // A border layout reserves space and holds no controls, so Add reports an error instead of
  // ignoring the call.
  EXPECT_EQ(message([&] { border.Add(c); }), "Service \"add control to occupy-space layout\" is not implemented.");
}

}  // namespace
