// List boxes: the two layouts and the scroll range, selection and checks, the
// key table, clicks, dragging, saved state, help, the list XML and painted
// goldens. Items are boxes of fixed sizes unless a test paints text.
#include "widgets/lists/ek_list_box.h"

#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_state.h"
#include "tests/support/ek_test_style.h"
#include "tests/values/value_test_util.h"
#include "tests/widgets/fixed_content.h"
#include "widgets/ek_scroll_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using EkTest::Box;
using EkTest::MakeEvent;
using Ev = EkSystemEvent;
using Flags = EkListItemFlags;

// Drives list boxes through direct calls and made-up events, then reads back their fields, item
// flags, notifications, saved state and painted output. Make builds a laid-out list of boxes whose
// heights are known, so expected rectangles and scroll positions are plain arithmetic. Tests that
// count notifications connect the shared Events target first and run host.queue.ProcessEvents()
// before reading its counters. TextList and FromXml give lists that are not laid out yet, so tests
// that paint them set a size and update the geometry themselves. The golden fixture adds a font
// and compares pixels.
constexpr int32_t kWidth = 100;  // client width; the bar adds 10
// Rectangles here include their right and bottom pixels, so a width is right - left + 1; with -1
// on those sides it comes to 0.
constexpr EkRect kNoRect{0, 0, -1, -1};

// Counts the notifications a list posts. The vectors keep one entry per notification, so their
// sizes show repeats as well; the item pointers are borrowed from the list under test.
struct Events : EkEventTarget {
  void Selection(EkOnNotifyParams&) { ++selections; }
  void Scrolled(EkOnNotifyParams&) { ++scrolls; }
  void Moved(EkOnNotifyParams&) { ++moves; }
  void MoveEnded(EkOnNotifyParams&) { ++moveEnds; }
  void Activated(EkOnNotifyParams&) { ++activations; }
  void Checked(EkOnItemParams<EkListBoxItem*>& p) { checked.push_back(p.item); }
  void Clicked(EkOnClickParams& p) { clicks.push_back({p.x, p.y}); }
  int selections = 0, scrolls = 0, moves = 0, moveEnds = 0, activations = 0;
  std::vector<std::pair<int32_t, int32_t>> clicks;
  std::vector<EkListBoxItem*> checked;
};

class ListBoxTest : public ::testing::Test {
 protected:
  // Pins the style metrics that the expected coordinates are built on: rows of 20, check boxes of
  // 8 and a scroll bar 10 wide. Changing one of them shifts the numbers throughout the tests.
  ListBoxTest() {
    host.style.testRenderer.drawer = &measure;
    host.style.metrics[EkStdSize::DefaultListBoxItemHeight] = 20;
    host.style.metrics[EkStdSize::ListBoxItemCheckBoxSize] = 8;
    host.style.typeDefaultSize[EkControlType::VScrollBar] = {10, 10};
  }

  // A list of items of the given content heights in a client of kWidth x
  // clientHeight; itemHeight 0 lays the items out by their heights.
  std::unique_ptr<EkListBox> Make(int32_t clientHeight, const std::vector<int32_t>& heights, int32_t itemHeight = 20,
                                  int32_t columns = 1, uint8_t listFlags = 0) {
    auto list = std::make_unique<EkListBox>(nullptr, "list");
    // Added with OR so that flags the list sets by itself stay on.
    list->ListFlags() |= listFlags;
    list->SetItemHeight(itemHeight);
    list->SetColumnCount(columns);
    // The scroll bar takes 10 of this width, which leaves a client of exactly kWidth.
    list->sizex = kWidth + 10;
    list->sizey = clientHeight;
    // Boxes as wide as the client measure their own height there.
    for (int32_t h : heights) list->AddItemValue(new EkListBoxItem(Box(kWidth, h)));
    // Comes last because the layout depends on the size, the row height, the column count and the
    // items set above.
    list->UpdateGeometry();
    return list;
  }
  // The contents are 20 high like the rows, so item i of a one-column list covers y from 20 * i to
  // 20 * i + 19 while the list is at its top.
  std::unique_ptr<EkListBox> MakeFixed(int32_t n, int32_t clientHeight = 100, int32_t columns = 1,
                                       uint8_t listFlags = 0) {
    return Make(clientHeight, std::vector<int32_t>(static_cast<size_t>(n), 20), 20, columns, listFlags);
  }
  // Leaves out OnItemActivate and OnClick, which single tests connect themselves. A listener on
  // the first changes the list's answer to Enter: KeyTable expects 0 without one,
  // EnterAndSpaceActOnTheCurrentItem expects 1 with one.
  void Connect(EkListBox& list) {
    list.OnSelectionChange.Connect(&events, &Events::Selection);
    list.OnScroll.Connect(&events, &Events::Scrolled);
    list.OnItemsMove.Connect(&events, &Events::Moved);
    list.OnItemsMoveEnd.Connect(&events, &Events::MoveEnded);
    list.OnItemCheck.Connect(&events, &Events::Checked);
  }
  // Passes on the answer of OnEvent, which is 1 when the list took the key and 0 when it did not.
  static int32_t Key(EkListBox& list, int32_t key, uint8_t modifiers = 0, int32_t type = Ev::KeyDown) {
    return list.OnEvent(MakeEvent(type, 0, 0, key, 0, modifiers));
  }
  static int32_t Mouse(EkListBox& list, int32_t type, int32_t x, int32_t y, uint8_t modifiers = 0) {
    return list.OnEvent(MakeEvent(type, x, y, 0, 0, modifiers));
  }
  // Reads the flag of each item instead of asking for the current one, because in a
  // multi-selection list the current item and the selected items can differ.
  static std::vector<int32_t> Selected(EkListBox& list) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < list.GetItemCount(); ++i)
      if ((list.GetItemAt(i)->flags & Flags::Selected) != 0) out.push_back(i);
    return out;
  }
  int32_t Calls(const std::string& name) {
    // rfind with position 0 matches only at the start, so this counts the log entries that begin
    // with the name, whatever follows it. The log keeps growing, so callers clear it just before
    // the step they measure.
    return static_cast<int32_t>(std::count_if(host.style.calls.begin(), host.style.calls.end(),
                                              [&](const std::string& c) { return c.rfind(name, 0) == 0; }));
  }

  EkTest::EkTestControlHost host;
  // The drawer the style hands out for measuring. It has no fonts of its own set here; the golden
  // fixture fills them in.
  EkTest::EkFixedStyleDrawer measure{1, 1};
  Events events;
};

// ---- Layout.

TEST_F(ListBoxTest, AnEmptyListHasNothingToScrollOrHit) {
  auto list = MakeFixed(0);
  EXPECT_EQ(list->scrollBar->minimum, 0);
  EXPECT_EQ(list->scrollBar->maximum, 0);
  EXPECT_EQ(list->scrollBar->pageSize, 1);
  EXPECT_FALSE(list->scrollBar->GetFlag(EkControlFlag::enabled));
  // The current index stays 0 although there is no item 0, so code must go by GetSelectedItem,
  // which gives null, and not by the index alone.
  EXPECT_EQ(list->current, 0);
  EXPECT_EQ(list->ItemAtPoint(10, 10), -1);
  EXPECT_EQ(list->GetItemRect(0), kNoRect);
  EXPECT_EQ(list->GetSelectedItem(), nullptr);
  EXPECT_EQ(list->GetItemAt(0), nullptr);
  EXPECT_EQ(list->GetItemAt(-1), nullptr);
}

// Checks the counts at the top of the list, then where an asked-for top item really lands. Ten
// rows of 20 in 110 show 5 in full and a sixth in part; asking for top 8 gives 10 - 5 = 5, so no
// gap opens below the last item. Seven items in three columns make three rows, two of them in
// view, so the furthest top is one row down, item 3.
TEST_F(ListBoxTest, ScrollRangeAndTopItemInEachLayout) {
  struct Case {
    const char* name;
    int32_t clientHeight;
    std::vector<int32_t> heights;
    int32_t itemHeight, columns;
    // The count of visible items includes the one that follows the last full item, even when it
    // starts right at the bottom edge: heights 20, 20 and 10 fill a client of 50, yet 4 are
    // counted.
    int32_t fullRows, fully, visible, maximum, page;
    int32_t topAsked, topGiven;
  };
  const std::vector<int32_t> ten(10, 20), seven(7, 20);
  const Case cases[] = {
      {"lower than one row", 10, {20, 20, 20}, 20, 1, 0, 0, 1, 2, 0, 2, 2},
      {"ten rows in 110", 110, ten, 20, 1, 5, 5, 6, 9, 5, 8, 5},
      {"two columns", 110, ten, 20, 2, 5, 10, 12, 10, 10, 0, 0},
      {"three columns, two rows", 40, seven, 20, 3, 2, 6, 6, 9, 6, 9, 3},
      {"content heights that all fit", 100, {10, 30, 20}, 0, 1, 1, 3, 3, 2, 3, 0, 0},
      {"content heights, one cut", 50, {20, 20, 20, 20}, 0, 1, 1, 2, 3, 3, 2, 1, 1},
      {"content heights, scrolled to the end", 50, {20, 20, 10, 10, 10}, 0, 1, 1, 3, 4, 4, 3, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = Make(c.clientHeight, c.heights, c.itemHeight, c.columns);
    // With rows sized by their contents there is no common row height, so the 1 in that column of
    // the table is only a filler.
    if (c.itemHeight != 0) {
      EXPECT_EQ(list->fullRows, c.fullRows);
    }
    EXPECT_EQ(list->fullyVisibleCount, c.fully);
    EXPECT_EQ(list->visibleCount, c.visible);
    EXPECT_EQ(list->scrollBar->maximum, c.maximum);
    EXPECT_EQ(list->scrollBar->pageSize, c.page);
    list->SetTopItem(c.topAsked);
    EXPECT_EQ(list->topItem, c.topGiven);
    // The bar has to follow the corrected top item, not the one asked for.
    EXPECT_EQ(list->scrollBar->position, c.topGiven);
  }
}

// Showing the bar narrows the client, which can change the wrapped heights or the column count and
// so whether the bar is needed. The cases near the limit make sure that the list settles on one
// answer and does not flip between the two.
TEST_F(ListBoxTest, ABarOnlyWhenNeededShowsForRowsTallerThanTheView) {
  // A client of 100 x 100 with the bar, 110 wide without it.
  struct Case {
    const char* name;
    std::vector<int32_t> heights;
    int32_t itemHeight;
    int32_t columnWidth;  // a computed column count for a width above 0
    bool bar;
  };
  const std::vector<int32_t> four(4, 20), five(5, 20), six(6, 20), ten(10, 20), eleven(11, 20);
  const Case cases[] = {
      {"empty", {}, 20, 0, false},
      {"shorter", four, 20, 0, false},
      {"exactly fitting", five, 20, 0, false},
      {"taller", six, 20, 0, true},
      {"content heights, shorter", {30, 30}, 0, 0, false},
      {"content heights, exactly fitting", {50, 50}, 0, 0, false},
      // Boxes keep their area: 50 + 51 at 100 wide, 45 + 46 at 110.
      {"content heights that fit only without the bar", {50, 51}, 0, 0, false},
      {"content heights, taller", {60, 60}, 0, 0, true},
      // Columns of 55: one beside the bar, two without it.
      {"columns that fit only without the bar", ten, 20, 55, false},
      {"columns taller even without the bar", eleven, 20, 55, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = Make(100, c.heights, c.itemHeight);
    list->scrollBarOnlyWhenNeeded = true;
    // At 110 wide, 110 / 55 gives two columns, so ten items make five rows of 20 and just fill the
    // 100. An eleventh item starts a sixth row, which needs 120.
    if (c.columnWidth > 0) {
      list->SetColumnWidth(c.columnWidth);
      list->SetComputeColumnCount(true);
    }
    // One pass sets the bar, the next lays the list out with it, a third
    // changes nothing.
    for (int i = 0; i < 3; ++i) list->UpdateGeometry();
    EXPECT_EQ(list->scrollBar->GetFlag(EkControlFlag::visible), c.bar);
    EXPECT_EQ(list->clientRect.right - list->clientRect.left + 1, c.bar ? kWidth : kWidth + 10);
    // The bar shows exactly when some item is not fully in view.
    EXPECT_EQ(list->fullyVisibleCount < list->GetItemCount(), c.bar);
  }
}

TEST_F(ListBoxTest, TheLastItemEndsAtTheBottomWhenScrolledToTheEnd) {
  auto list = Make(50, {20, 20, 10, 10, 10}, 0);
  // Asked for the last item, the view starts at 2 (the count fully shown at
  // the top), then takes in item 1 above, which still fits.
  list->SetTopItem(4);
  EXPECT_EQ(list->topItem, 1);
  EXPECT_EQ(list->fullyVisibleCount, 4);
  EXPECT_EQ(list->visibleCount, 4);
  // Items 1 to 3 take 20 + 10 + 10 = 40 above it, so item 4 covers 40 to 49 and ends on the last
  // client row.
  EXPECT_EQ(list->GetItemRect(4), (EkRect{0, 40, 99, 49}));
  EXPECT_EQ(list->GetItemRect(0), kNoRect);  // above the top
  list->SetTopItem(0);
  // Items 0 to 2 fill 0 to 49, so item 3 starts just past the client. It still gets a rectangle
  // because it counts as visible.
  EXPECT_EQ(list->GetItemRect(3), (EkRect{0, 50, 99, 59}));  // cut by the bottom
}

// The two layouts fill in different directions: fixed rows go across first, rows sized by their
// contents go down a column before starting the next. The same index therefore lands in different
// places.
TEST_F(ListBoxTest, ItemRectanglesAndHitsInBothLayouts) {
  auto fixed = MakeFixed(10, 100, 2);
  EXPECT_EQ(fixed->columnWidth, 50);
  // Index 3 in two columns is row 3 / 2 = 1 and column 3 % 2 = 1, hence left 50 and top 20.
  EXPECT_EQ(fixed->GetItemRect(3), (EkRect{50, 20, 99, 39}));
  EXPECT_EQ(fixed->ItemAtPoint(60, 25), 3);
  EXPECT_EQ(fixed->ItemAtPoint(500, 500), 9);  // clamped
  EXPECT_EQ(fixed->ItemAtPoint(-5, -5), 0);

  // Two items of 20 use 40 of the 45 high client, so the item of 30 moves to the second column.
  // There 30 + 10 fit and the next 10 is cut at 45, which makes five visible items, four of them
  // in full.
  auto columns = Make(45, {20, 20, 30, 10, 10, 10}, 0, 2);
  EXPECT_EQ(columns->GetItemRect(1), (EkRect{0, 20, 49, 39}));
  EXPECT_EQ(columns->GetItemRect(2), (EkRect{50, 0, 99, 29}));
  EXPECT_EQ(columns->GetItemRect(4), (EkRect{50, 40, 99, 49}));  // cut
  EXPECT_EQ(columns->visibleCount, 5);
  EXPECT_EQ(columns->fullyVisibleCount, 4);
  EXPECT_EQ(columns->ItemAtPoint(10, 25), 1);
  EXPECT_EQ(columns->ItemAtPoint(60, 35), 3);
  // The last column's cut item is hit where it shows.
  EXPECT_EQ(columns->ItemAtPoint(60, 42), 4);
}

// Column width, column count and item heights are used as divisors or steps, so sizes of zero or
// less have to be survived without a division by zero or an index out of range.
TEST_F(ListBoxTest, DivisorsStayPositive) {
  auto list = MakeFixed(5, 100, 1, EkListBoxOfItems::ComputeColumnCount);
  list->SetColumnWidth(0);
  // The width of 5 is less than the 10 of the scroll bar, so nothing is left for the client.
  list->sizex = 5;  // a client narrower than a column
  list->UpdateGeometry();
  EXPECT_GE(list->columnCount, 1);
  list->ListFlags() &= static_cast<uint8_t>(~EkListBoxOfItems::ComputeColumnCount);
  list->sizex = 0;
  list->UpdateGeometry();
  EXPECT_GE(list->columnWidth, 1);
  EXPECT_GE(list->ItemAtPoint(3, 3), 0);
  // Two items without height share one position with the third. Points outside must still resolve
  // to an end of the list: above gives the first item, below the last.
  auto flat = Make(40, {0, 0, 20}, 0);  // contents that measure 0 high
  EXPECT_EQ(flat->ItemAtPoint(5, -30), 0);
  EXPECT_EQ(flat->ItemAtPoint(5, 100), 2);
}

TEST_F(ListBoxTest, RowHeightsAreScaledOnce) {
  // At a scale of 1.5 a height that is set, 20, becomes 30, while the default from the style stays
  // at 20. Scaling the default as well would enlarge it twice.
  host.style.scaleY = 1.5;
  auto list = std::make_unique<EkListBox>(nullptr, "list");
  EXPECT_EQ(list->GetItemHeight(), 20);  // the metric is in pixels already
  list->SetItemHeight(20);
  EXPECT_EQ(list->GetItemHeight(), 30);
  list->SetListFlag(EkListBoxOfItems::UnscaledItemHeight, true);
  EXPECT_EQ(list->GetItemHeight(), 20);
  int32_t w = 0, h = 0;
  list->GetContentMinimalSize(w, h);
  // The width is one check box of 8 with 4 pixels on both sides; the height is two rows of the
  // unscaled 20.
  EXPECT_EQ(w, 8 + 2 * 4);
  EXPECT_EQ(h, 2 * 20);
}

// ---- Selection and checks.

TEST_F(ListBoxTest, SelectionAndCheckRules) {
  auto multi = MakeFixed(3, 100, 1, EkListBoxOfItems::MultiSelection);
  EXPECT_EQ(Selected(*multi), std::vector<int32_t>{0});  // the current item, selected by the layout
  multi->GetItemAt(2)->flags |= Flags::Selected;         // written straight into the item
  Mouse(*multi, Ev::LeftDown, 50, 25);
  EXPECT_EQ(Selected(*multi), std::vector<int32_t>{1});  // a plain click clears it too

  auto list = MakeFixed(4);
  // The check state sits in the low bits of the flags. Toggling takes 2 to 0 and then 0 to 1, so
  // state 2 does not come back by toggling.
  list->GetItemAt(2)->flags |= 2;
  list->ToggleItemCheck(2, false);
  EXPECT_EQ(list->GetItemAt(2)->flags & Flags::CheckState, 0);
  list->ToggleItemCheck(2, false);
  EXPECT_EQ(list->GetItemAt(2)->flags & Flags::CheckState, 1);
  list->GetItemAt(1)->flags &= static_cast<uint8_t>(~Flags::Enabled);
  list->ToggleItemCheck(1, false);
  EXPECT_EQ(list->GetItemAt(1)->flags & Flags::CheckState, 0);  // disabled: untouched

  // The item about to be removed is both the last and the current one, so current would point past
  // the end if it waited for the next layout to be corrected.
  list->SetSelectedItem(3, false);
  list->RemoveItemAt(3);
  EXPECT_EQ(list->current, 2);  // clamped at once
  // An index out of range removes nothing: the count is still the 4 - 1 = 3 of the removal before.
  list->RemoveItemAt(7);
  EXPECT_EQ(list->GetItemCount(), 3);
}

// Toggling one item of a selection acts on the whole selection. Item 3 is disabled after
// SelectAll, so it is part of the selection but keeps its state, and three notifications are
// posted for four items.
TEST_F(ListBoxTest, TogglingASelectedItemChecksTheSelection) {
  auto list = MakeFixed(4, 100, 1, EkListBoxOfItems::MultiSelection | EkListBoxOfItems::ItemChecks);
  Connect(*list);
  list->SelectAll(true, false);
  list->GetItemAt(3)->flags &= static_cast<uint8_t>(~Flags::Enabled);
  list->ToggleItemCheck(1, true);
  host.queue.ProcessEvents();
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list->GetItemAt(i)->flags & Flags::CheckState, 1) << i;
  EXPECT_EQ(list->GetItemAt(3)->flags & Flags::CheckState, 0);
  EXPECT_EQ(events.checked.size(), 3u);
}

// ---- Input.

TEST_F(ListBoxTest, KeyTable) {
  struct Case {
    const char* name;
    int32_t n, columns;
    int32_t start, key, type;
    uint8_t modifiers;
    int32_t handled, current;
  };
  const Case cases[] = {
      {"down on the last", 4, 1, 3, 40, Ev::KeyDown, 0, 1, 3},
      {"up on the first", 4, 1, 0, 38, Ev::KeyDown, 0, 1, 0},
      {"page down short of a page", 8, 1, 4, 34, Ev::KeyDown, 0, 1, 4},
      {"page down by the visible count", 20, 1, 0, 34, Ev::KeyDown, 0, 1, 7},
      {"page up", 20, 1, 8, 33, Ev::KeyDown, 0, 1, 1},
      {"end", 8, 1, 2, 35, Ev::KeyDown, 0, 1, 7},
      {"home", 8, 1, 5, 36, Ev::KeyDown, 0, 1, 0},
      {"right in one column", 4, 1, 1, 39, Ev::KeyDown, 0, 1, 1},
      {"left in one column", 4, 1, 1, 37, Ev::KeyDown, 0, 1, 1},
      {"down in three columns", 9, 3, 1, 40, Ev::KeyDown, 0, 1, 4},
      {"right in three columns", 9, 3, 1, 39, Ev::KeyDown, 0, 1, 2},
      {"left from the first", 9, 3, 0, 37, Ev::KeyDown, 0, 1, 0},
      {"arrow release", 4, 1, 1, 40, Ev::KeyUp, 0, 1, 1},
      {"enter without a handler", 4, 1, 1, 13, Ev::KeyDown, 0, 0, 1},
      {"ctrl+A in a single-selection list", 4, 1, 1, 65, Ev::KeyDown, 0x10, 0, 1},
      {"space without checks", 4, 1, 1, 32, Ev::KeyDown, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = MakeFixed(c.n, 130, c.columns);
    // Passing false keeps the set-up quiet, here and in the other calls that end with it.
    list->SetSelectedItem(c.start, false);
    EXPECT_EQ(Key(*list, c.key, c.modifiers, c.type), c.handled);
    EXPECT_EQ(list->current, c.current);
  }
}

// Enter and Space depend on the kind of list: with checks both toggle the check of the current
// item, with multi-selection Enter toggles its selection, and otherwise Enter activates it if
// someone listens.
TEST_F(ListBoxTest, EnterAndSpaceActOnTheCurrentItem) {
  auto plain = MakeFixed(3);
  plain->OnItemActivate.Connect(&events, &Events::Activated);
  EXPECT_EQ(Key(*plain, 13), 1);
  // The release is taken as well but does nothing more, which the single activation below
  // confirms.
  EXPECT_EQ(Key(*plain, 13, 0, Ev::KeyUp), 1);
  host.queue.ProcessEvents();
  EXPECT_EQ(events.activations, 1);

  auto checks = MakeFixed(3, 100, 1, EkListBoxOfItems::ItemChecks);
  checks->SetSelectedItem(1, false);
  EXPECT_EQ(Key(*checks, 32), 1);
  EXPECT_EQ(Key(*checks, 32, 0, Ev::KeyUp), 1);
  EXPECT_EQ(checks->GetItemAt(1)->flags & Flags::CheckState, 1);
  EXPECT_EQ(Key(*checks, 13), 1);
  EXPECT_EQ(checks->GetItemAt(1)->flags & Flags::CheckState, 0);
  // An item without a check box gives Space nothing to do, so the key is not taken even though the
  // list has checks.
  checks->GetItemAt(1)->flags &= static_cast<uint8_t>(~Flags::HasCheckBox);
  EXPECT_EQ(Key(*checks, 32), 0);

  auto multi = MakeFixed(3, 100, 1, EkListBoxOfItems::MultiSelection);
  EXPECT_EQ(Key(*multi, 65, 0x10), 1);
  EXPECT_EQ(Selected(*multi), (std::vector<int32_t>{0, 1, 2}));
  // Item 0 is current, so Enter takes it alone out of the full selection.
  EXPECT_EQ(Key(*multi, 13), 1);
  EXPECT_EQ(Selected(*multi), (std::vector<int32_t>{1, 2}));
}

// One notch is 120, and a negative delta moves down. In three columns a row is 3 items: 4 goes to
// 7, and another step to 10 would pass the last index 8, so current stays put and does not stop at
// 8. A delta of 240 moves two rows, from 7 to 1.
TEST_F(ListBoxTest, WheelMovesOneRowPerNotchAndStopsAtTheEnds) {
  auto list = MakeFixed(9, 100, 3);
  list->SetSelectedItem(4, false);
  Ev wheel = MakeEvent(Ev::MouseWheel);
  wheel.wheelDelta = -120;
  EXPECT_EQ(list->OnEvent(wheel), 1);
  EXPECT_EQ(list->current, 7);
  EXPECT_EQ(list->OnEvent(wheel), 1);
  EXPECT_EQ(list->current, 7);  // past the end: nothing
  wheel.wheelDelta = 240;
  list->OnEvent(wheel);
  EXPECT_EQ(list->current, 1);
  list->OnEvent(wheel);
  EXPECT_EQ(list->current, 1);
}

// The box and the rest of the row are separate targets. A press on the box changes the check and
// leaves current alone; a press beside it selects the item and leaves the check alone.
TEST_F(ListBoxTest, ClicksOnItemsAndCheckBoxes) {
  auto list = MakeFixed(5, 100, 1, EkListBoxOfItems::ItemChecks);
  Connect(*list);
  list->SetSelectedItem(1, false);
  // The box of item 3: 8 pixels, 4 in from the left, centred on the row 60..79.
  EXPECT_EQ(list->GetCheckBoxRect(3), (EkRect{4, 66, 11, 73}));
  EXPECT_EQ(Mouse(*list, Ev::LeftDown, 6, 68), 1);
  EXPECT_EQ(list->GetItemAt(3)->flags & Flags::CheckState, 1);
  EXPECT_EQ(list->current, 1);
  Mouse(*list, Ev::LeftUp, 6, 68);
  Mouse(*list, Ev::LeftDown, 50, 68);
  EXPECT_EQ(list->current, 3);
  EXPECT_EQ(list->GetItemAt(3)->flags & Flags::CheckState, 1);
  host.queue.ProcessEvents();
  EXPECT_EQ(events.checked.size(), 1u);
  // The quiet SetSelectedItem and the press on the box add nothing, so the one notification comes
  // from the press at x = 50.
  EXPECT_EQ(events.selections, 1);

  EkCursor* cursor = nullptr;
  // The box of item 1 covers y from 26 to 33, so the point lies on it. The cursor tells whether a
  // click would act: a disabled item shows the refusing cursor on its box but not on the rest of
  // the row.
  EXPECT_EQ(list->HitTest(6, 28, cursor), EkStdCursor::Link);
  list->GetItemAt(1)->flags &= static_cast<uint8_t>(~Flags::Enabled);
  EXPECT_EQ(list->HitTest(6, 28, cursor), EkStdCursor::No);
  EXPECT_NE(list->HitTest(50, 28, cursor), EkStdCursor::No);

  auto hover = MakeFixed(5, 100, 1, EkListBoxOfItems::ItemChecks | EkListBoxOfItems::SelectOnMove);
  // The point lies on the check box of item 3, which shows that hovering selects the item without
  // checking it.
  Mouse(*hover, Ev::MouseMove, 6, 68);
  EXPECT_EQ(hover->current, 3);
  EXPECT_EQ(hover->GetItemAt(3)->flags & Flags::CheckState, 0);
}

// A release in the rows is a click, as on any control, so that a listener
// (the file dialogs) hears a clicked item; one on the scroll bar is not.
TEST_F(ListBoxTest, ReleasesInTheRowsAreClicks) {
  auto list = MakeFixed(8, 100);
  list->OnClick.Connect(&events, &Events::Clicked);
  struct Case {
    int32_t x, y;
    bool click;
  };
  // The third point lies in the 10 pixels of the bar, right of the client. Eight rows of 20 exceed
  // the height of 100, so there is something to scroll.
  for (const Case& c : {Case{50, 45, true}, Case{5, 95, true}, Case{kWidth + 5, 45, false}}) {
    events.clicks.clear();
    Mouse(*list, Ev::LeftDown, c.x, c.y);
    Mouse(*list, Ev::LeftUp, c.x, c.y);
    host.queue.ProcessEvents();
    const std::vector<std::pair<int32_t, int32_t>> expected =
        c.click ? std::vector<std::pair<int32_t, int32_t>>{{c.x, c.y}} : std::vector<std::pair<int32_t, int32_t>>{};
    EXPECT_EQ(events.clicks, expected) << c.x << "," << c.y;
  }
  // Left by the second point, 95 / 20 = 4; the press on the bar did not change it.
  EXPECT_EQ(list->current, 4);
}

// The anchor is set by a plain click and stays in place under Shift, so a second Shift click
// replaces the first range and does not add to it: from anchor 2, item 4 gives 2 to 4 and then
// item 0 gives 0 to 2.
TEST_F(ListBoxTest, ShiftClicksExtendFromTheAnchor) {
  auto list = MakeFixed(6, 130, 1, EkListBoxOfItems::MultiSelection);
  Mouse(*list, Ev::LeftDown, 50, 45);  // item 2
  Mouse(*list, Ev::LeftUp, 50, 45);
  Mouse(*list, Ev::LeftDown, 50, 85, Ev::ShiftKey);  // item 4
  EXPECT_EQ(Selected(*list), (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(list->anchor, 2);
  EXPECT_EQ(list->current, 4);
  Mouse(*list, Ev::LeftDown, 50, 5, Ev::ShiftKey);  // item 0
  EXPECT_EQ(Selected(*list), (std::vector<int32_t>{0, 1, 2}));
  Mouse(*list, Ev::LeftDown, 50, 25, Ev::CtrlKey);  // item 1 off
  EXPECT_EQ(Selected(*list), (std::vector<int32_t>{0, 2}));
  Mouse(*list, Ev::LeftDown, 50, 105);  // item 5 alone
  EXPECT_EQ(Selected(*list), std::vector<int32_t>{5});
  EXPECT_EQ(list->anchor, 5);
}

// Selected items move by the distance of the mouse and keep their gaps while there is room: 1 and
// 3 moved by two land at 3 and 5. Moved by four they would land at 5 and 7, so they close up at
// the end as 4 and 5. Upwards, 2 and 4 moved by three close up at 0 and 1.
TEST_F(ListBoxTest, DraggingMovesTheSelectedItemsAsABlock) {
  struct Case {
    const char* name;
    bool multi;
    std::vector<int32_t> selected;
    int32_t from, to;
    std::vector<int32_t> order;  // original indexes in their new order
  };
  const Case cases[] = {
      {"two down by two", true, {1, 3}, 1, 3, {0, 2, 4, 1, 5, 3}},
      {"two down by four", true, {1, 3}, 1, 5, {0, 2, 4, 5, 1, 3}},
      {"two up by three", true, {2, 4}, 4, 1, {2, 4, 0, 1, 3, 5}},
      {"single selection", false, {}, 4, 1, {0, 4, 1, 2, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = MakeFixed(6, 130, 1, EkListBoxOfItems::MovableItems | (c.multi ? EkListBoxOfItems::MultiSelection : 0));
    Connect(*list);
    std::vector<EkListBoxItem*> before;
    for (int32_t i = 0; i < 6; ++i) before.push_back(list->GetItemAt(i));
    list->SetSelectedItem(c.from, false);
    // SetSelectedItem has made the grabbed item current and may have marked it selected. The marks
    // are cleared and written straight into the flags so that current stays where it is.
    list->SelectAll(false, false);
    for (int32_t i : c.selected) list->GetItemAt(i)->flags |= Flags::Selected;
    // The item pressed belongs to the selection, and the press must keep the others selected or
    // only one item would move. The 5 puts the point inside the row.
    Mouse(*list, Ev::LeftDown, 50, c.from * 20 + 5);
    Mouse(*list, Ev::MouseMove, 50, c.to * 20 + 5);
    Mouse(*list, Ev::LeftUp, 50, c.to * 20 + 5);
    for (size_t i = 0; i < c.order.size(); ++i)
      EXPECT_EQ(list->GetItemAt(static_cast<int32_t>(i)), before[static_cast<size_t>(c.order[i])]) << i;
    // Current is the row under the mouse, which need not hold the grabbed item: when moved down by
    // four, item 1 ends at 4 while current is 5.
    EXPECT_EQ(list->current, c.to);
    host.queue.ProcessEvents();
    // One mouse move is one notification, however many rows it spans and however many items it
    // carries.
    EXPECT_EQ(events.moves, 1);
    EXPECT_EQ(events.moveEnds, 1);
    // The counters belong to the fixture and would otherwise carry over into the next case.
    events.moves = events.moveEnds = 0;
  }
}

// ---- Saved state, help and XML.

std::unique_ptr<EkListBox> TextList(uint8_t listFlags, std::vector<const char*> texts) {
  // Sets no size and lays nothing out. That is enough for saved state and help; Texts adds the
  // geometry for painting.
  auto list = std::make_unique<EkListBox>(nullptr, "list");
  list->ListFlags() |= listFlags;
  for (const char* t : texts) list->AddItemValue(new EkListBoxItem(EkContentHandle::FromText(EkString::FromUtf8(t))));
  return list;
}

TEST_F(ListBoxTest, SavedStateRoundTrips) {
  const uint8_t both = EkListBoxOfItems::ItemChecks | EkListBoxOfItems::MultiSelection;
  auto from = TextList(both, {"a", "b", "c", "d"});
  from->SetSelectedItem(2, false);
  from->SelectAll(false, false);
  from->SetItemSelected(1, true, false);
  from->SetItemSelected(2, true, false);
  from->SetItemCheck(3, 2, false);
  // The texts differ from the saved ones in case alone, so the load has to match items without
  // regard to case.
  auto to = TextList(both, {"A", "B", "C", "D"});
  Connect(*to);
  // Checked before the load so that the test can see a saved state clear a check as well as set
  // one.
  to->SetItemCheck(0, 1, false);
  EkTest::SavedState saved = EkTest::RoundTripState(*from, *to);
  EXPECT_TRUE(saved.answer);
  EXPECT_NE(saved.Text().find("selected=\"c\""), std::string::npos) << saved.Text();
  EXPECT_EQ(to->current, 2);
  EXPECT_EQ(Selected(*to), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(to->GetItemAt(0)->flags & Flags::CheckState, 0);
  EXPECT_EQ(to->GetItemAt(3)->flags & Flags::CheckState, 2);
  host.queue.ProcessEvents();
  // The load changes two check states, item 0 to 0 and item 3 to 2, but the listener hears of it
  // once.
  EXPECT_EQ(events.checked.size(), 1u);
  EXPECT_GE(events.selections, 1);
}

TEST_F(ListBoxTest, StateIdsAreMatchedOnceAndEmptyOnesAreNotStored) {
  auto blank = TextList(0, {"", "x"});
  EXPECT_EQ(EkTest::SaveStateOf(*blank).Text().find("selected"), std::string::npos);

  // Equal texts make equal ids, and an id always names the first item that has it. The check for
  // "SAME" therefore goes to item 0, and the third item, spelled just like that, keeps 0.
  auto twins = TextList(EkListBoxOfItems::ItemChecks, {"same", "other", "SAME", "\xC3\x89t\xC3\xA9"});
  // "SAME" comes right after "other", as the list has it, yet names the first twin.
  auto element = values_test::ParseXml(
      "<ControlState selected=\"Same\"><item id=\"other\" check=\"1\"/><item id=\"SAME\" check=\"2\"/>"
      "<item id=\"ete\" check=\"1\"/></ControlState>");
  // Current is moved off item 0 so that the load has to bring it back.
  twins->SetSelectedItem(1, false);
  twins->LoadState(*element);
  EXPECT_EQ(twins->current, 0);
  EXPECT_EQ(twins->GetItemAt(0)->flags & Flags::CheckState, 2);
  EXPECT_EQ(twins->GetItemAt(1)->flags & Flags::CheckState, 1);
  EXPECT_EQ(twins->GetItemAt(2)->flags & Flags::CheckState, 0);
  EXPECT_EQ(twins->GetItemAt(3)->flags & Flags::CheckState, 1);  // accents folded as the comparison folds them
  EXPECT_EQ(twins->FindItemByStateId(EkString("OTHER")), 1);
  EXPECT_EQ(twins->FindItemByStateId(EkString()), -1);
}

// A window lock that records each time a reader found it taken and had to wait.
class ReaderRecordingLock : public EkERWLock {
 public:
  // Atomic because the thread that holds the lock polls it while the waiting reader raises it.
  std::atomic<int> refusedReaders{0};

 protected:
  bool CanAcquire(int32_t mode) override {
    // The answer of the base class is returned unchanged, so the lock behaves as usual. Refusals
    // are counted, not readers, and one reader may be refused more than once.
    const bool can = EkERWLock::CanAcquire(mode);
    if (!can && mode == EkSyncShared) ++refusedReaders;
    return can;
  }
};

// Takes no flags, so a single braced list of texts picks this overload and not the one above.
std::unique_ptr<EkListBox> TextList(const std::vector<std::string>& texts) {
  auto list = std::make_unique<EkListBox>(nullptr, "list");
  for (const std::string& t : texts)
    list->AddItemValue(new EkListBoxItem(EkContentHandle::FromText(EkString::FromUtf8(t.c_str()))));
  return list;
}

TEST_F(ListBoxTest, FindItemByTextGivesTheFirstItemEqualWithoutCaseOrAccents) {
  struct Case {
    std::vector<std::string> texts;
    const char* find;
    int32_t index;
  };
  const Case cases[] = {
      {{}, "a", -1},                                // empty box
      {{"one", "Two", "three"}, "TWO", 1},          // other case
      {{"cafe", "r\u00e9sum\u00e9"}, "RESUME", 1},  // accents folded
      {{"x", "Same", "same", "SAME"}, "same", 1},   // the first of equal texts
      {{"one", "two"}, "on", -1},                   // a prefix is no match
      {{"one", "two"}, "", -1},
  };
  for (const Case& c : cases) {
    auto list = TextList(c.texts);
    EXPECT_EQ(list->FindItemByText(EkString::FromUtf8(c.find)), c.index) << c.find;
  }
  // String list boxes keep a plain string in the item instead of a content handle, and the search
  // has to work for them too.
  EkStringListBox strings(nullptr, "strings");
  strings.AddItemValue(new EkStringListBoxItem(EkString("Plain")));
  strings.AddItemValue(new EkStringListBoxItem(EkString("Dark")));
  EXPECT_EQ(strings.FindItemByText(EkString("DARK")), 1);
}

// The reader looks for a text that is added only while the writer holds the lock, so the result
// tells on which side of the writer's work the search ran.
TEST_F(ListBoxTest, FindItemByTextWaitsForAWriterHoldingTheWindowLock) {
  auto list = TextList({"one", "two"});
  auto* lock = new ReaderRecordingLock;
  // Swapped before the second thread exists, so no one can be using the old lock when it goes.
  delete list->lock;
  list->lock = lock;

  // Starts at -2, which is neither an index nor the -1 of a failed search, so it means that the
  // search has not returned.
  std::atomic<int32_t> found{-2};
  std::thread reader;
  {
    EkSyncLocker writer(lock, EkSyncExclusive);
    reader = std::thread([&] { found = list->FindItemByText(EkString("three")); });
    while (lock->refusedReaders == 0) std::this_thread::yield();  // the reader waits for us
    EXPECT_EQ(found, -2);
    list->AddItemValue(new EkListBoxItem(EkContentHandle::FromText("Three")));
  }
  // Has to stand outside the block: the writer lets go at its end, and joining while still holding
  // the lock would wait forever.
  reader.join();
  EXPECT_EQ(found, 2);  // it searched after the writer was done
}

// The item has no content of its own; the traits make it from the string when asked, with the
// alignment of the list. The same string is the id under which the selection is saved.
TEST_F(ListBoxTest, StringItemsShowOneLineAndAreSavedByTheirText) {
  EkStringListBox list(nullptr, "styles");
  list.AddItemValue(new EkStringListBoxItem(EkString("Plain")));
  list.AddItemValue(new EkStringListBoxItem(EkString("Dark")));
  EkStringListBoxItem* dark = list.GetItemAt(1);
  EkContentHandle content = EkListItemTraits<EkStringListBoxItem>::GetContent(*dark, &list, 0);
  EXPECT_EQ(content->text.Utf8(), "Dark");
  EXPECT_EQ(content->textAlignment, 0x18);
  EXPECT_EQ(content->alignment, EkAlignment::LeftTop);
  list.SetSelectedItem(1, false);
  EkTest::SavedState saved = EkTest::SaveStateOf(list);
  EXPECT_NE(saved.Text().find("selected=\"Dark\""), std::string::npos) << saved.Text();
  // Moves the selection away, so that only the load can bring it back to 1.
  list.SetSelectedItem(0, false);
  list.LoadState(*saved.element);
  EXPECT_EQ(list.current, 1);
}

TEST_F(ListBoxTest, HelpNamesTheKindAndItsLines) {
  struct Case {
    uint8_t listFlags;
    const char* name;
    int32_t lines;
  };
  // Multi-selection and movable items together add three lines to the five of a plain list and
  // change the name.
  const Case cases[] = {
      {EkListBoxOfItems::MultiSelection | EkListBoxOfItems::MovableItems, "Multi-selection listbox", 8},
      {0, "Listbox", 5},
  };
  for (const Case& c : cases) {
    auto list = TextList(c.listFlags, {});
    EkXmlItem help(nullptr, "help");
    list->StoreHelpInfo(help);
    EXPECT_TRUE(list->HasBuiltInHelp());
    EXPECT_EQ(help.GetAttribute("controlname").Utf8(), c.name);
    EXPECT_EQ(help.SubItems().Count(), c.lines);
  }
}

// An exception from LoadFromXml goes on to the caller, and the two unique_ptrs free the element
// and the half-loaded list on the way.
std::unique_ptr<EkListBox> FromXml(const std::string& xml) {
  auto element = values_test::ParseXml(xml);
  auto list = std::make_unique<EkListBox>(nullptr, "list");
  list->LoadFromXml(*element);
  return list;
}

TEST_F(ListBoxTest, ListXmlItemsAndAttributes) {
  auto list = FromXml(
      "<listbox itemchecks=\"1\" selected=\"2\" itemheight=\"16\" columncount=\"2\" minvisiblerows=\"3\">"
      "<item text=\"a\" check=\"3\"/><item text=\"b\" check=\"5\" hascheckbox=\"0\"/>"
      "<Item text=\"c\" enabled=\"0\" alignment=\"right,top\"/></listbox>");
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetItemAt(0)->flags & Flags::CheckState, 3);
  // A check of 5 comes out as 1, while the 3 of the first item is kept.
  EXPECT_EQ(list->GetItemAt(1)->flags & Flags::CheckState, 1);
  EXPECT_EQ(list->GetItemAt(1)->flags & Flags::HasCheckBox, 0);
  EXPECT_EQ(list->GetItemAt(2)->flags & Flags::Enabled, 0);
  EXPECT_EQ(list->current, 2);
  EXPECT_EQ(list->itemHeight, 16);
  EXPECT_EQ(list->columnCount, 2);
  EXPECT_EQ(list->minVisibleRows, 3);
  const EkContentHandle& a = list->GetItemAt(0)->content;
  // The alignment an item gets when its element names none; the third item shows one being given.
  EXPECT_EQ(a->alignment, EkAlignment::LeftCenter);
  EXPECT_EQ(a->textAlignment, 0x18);
  EXPECT_EQ(list->GetItemAt(2)->content->alignment, EkAlignment::RightTop);

  // Index 7 does not exist among three items, so the list falls back to the first and raises no
  // error.
  EXPECT_EQ(FromXml("<listbox selected=\"7\"><item/><item/><item/></listbox>")->current, 0);
  // Items that were selected by a layout per item are selected the same way.
  auto multi = FromXml("<listbox multiselect=\"1\"><item/><item/><item selected=\"1\"/></listbox>");
  EXPECT_EQ(Selected(*multi), (std::vector<int32_t>{0, 2}));
}

// A count or size out of range must stop the load with an exception and not be bent into range.
TEST_F(ListBoxTest, HostileListAttributesAreRefused) {
  const char* cases[] = {
      "<listbox columncount=\"0\"/>",     "<listbox columncount=\"4097\"/>", "<listbox columnwidth=\"0\"/>",
      "<listbox itemheight=\"-1\"/>",     "<listbox itemheight=\"5000\"/>",  "<listbox minvisiblerows=\"-2\"/>",
      "<listbox columnwidth=\"70000\"/>",
  };
  for (const char* xml : cases) {
    SCOPED_TRACE(xml);
    try {
      FromXml(xml);
      // Reached only if the load accepted the value. ADD_FAILURE records the failure and lets the
      // loop go on with the other cases.
      ADD_FAILURE() << "accepted";
    } catch (const EkException& e) {
      EXPECT_NE(e.Message().Utf8().find("Invalid value"), std::string::npos);
    }
  }
}

TEST_F(ListBoxTest, CheckBoxesShowOnlyWhereTheItemHasOne) {
  auto list = FromXml("<listbox itemchecks=\"1\"><item text=\"a\"/><item text=\"b\" hascheckbox=\"0\"/></listbox>");
  list->sizex = kWidth + 10;
  list->sizey = 40;
  list->UpdateGeometry();
  // Drops what the layout logged, so that the counts below come from Paint alone.
  host.style.calls.clear();
  EkTest::EkFixedStyleDrawer canvas(kWidth + 10, 40);
  list->Paint(&canvas);
  EXPECT_EQ(Calls("DrawItemCheckBox"), 1);
  // Both rows get a selector; only the first one also gets a check box.
  EXPECT_EQ(Calls("DrawSelector"), 2);
}

// With a client of 10 and rows of 20 the visible count is 1, as the layout table shows, so
// painting cannot go by that count alone.
TEST_F(ListBoxTest, NothingIsPaintedInAClientLowerThanOneRow) {
  auto list = MakeFixed(3, 10);
  host.style.calls.clear();
  EkTest::EkFixedStyleDrawer canvas(kWidth + 10, 10);
  list->Paint(&canvas);
  EXPECT_EQ(Calls("DrawSelector"), 0);
}

// ---- Goldens.

class ListBoxGolden : public ListBoxTest {
 protected:
  ListBoxGolden() {
    host.style.paintFrames = true;
    // The same font goes into the measuring drawer here and into the canvas in Expect. With
    // different ones, the text would be laid out for other widths than those painted.
    measure.fonts.fill(&font);
    host.style.typeFrameColor[EkControlType::ListBox] = EkColor{0xF4, 0xF4, 0xF4, 255};
  }
  // The list painted on a canvas of its size.
  void Expect(EkListBox& list, const char* golden) {
    list.sizex = kWidth + 10;
    // Lays the list out once more, so changes made after it was built, such as columns or disabled
    // items, show in the picture.
    list.UpdateGeometry();
    // The canvas is 10 narrower than the list, so the scroll bar lies outside the golden.
    EkTest::EkFixedStyleDrawer canvas(kWidth, list.sizey);
    canvas.fonts.fill(&font);
    canvas.colors[EkStdColor::Text] = EkColor{0x10, 0x10, 0x10, 255};
    // The background goes first because the rows are painted over it.
    list.PaintBackground(&canvas);
    list.Paint(&canvas);
    EXPECT_TRUE(EkTest::MatchesGolden(canvas.target, golden));
  }
  std::unique_ptr<EkListBox> Texts(uint8_t listFlags, int32_t height, std::vector<const char*> texts) {
    auto list = TextList(listFlags, texts);
    list->sizex = kWidth + 10;
    list->sizey = height;
    list->UpdateGeometry();
    return list;
  }

  EkTest::EkFontDouble font{5, 9};
};

TEST_F(ListBoxGolden, SingleSelectionWithCurrentAndDisabledItems) {
  auto list = Texts(0, 60, {"one", "two", "three"});
  list->GetItemAt(2)->flags &= static_cast<uint8_t>(~Flags::Enabled);
  list->SetSelectedItem(1, false);
  Expect(*list, "listbox_single");
}

TEST_F(ListBoxGolden, ChecksInAMultiSelectionList) {
  auto list = Texts(EkListBoxOfItems::MultiSelection | EkListBoxOfItems::ItemChecks, 80, {"a", "b", "c", "d"});
  list->SetItemSelected(2, true, false);
  list->SetItemCheck(0, 1, false);
  list->SetItemCheck(1, 2, false);
  list->SetItemCheck(2, 1, false);
  // Clears the old state before setting 3, so the picture holds check states 1, 2, 1 and 3 from
  // top to bottom.
  list->GetItemAt(3)->flags = static_cast<uint8_t>((list->GetItemAt(3)->flags & ~Flags::CheckState) | 3);
  Expect(*list, "listbox_checks_multi");
}

TEST_F(ListBoxGolden, Columns) {
  auto list = Texts(0, 40, {"1", "2", "3", "4", "5", "6", "7"});
  list->SetColumnCount(3);
  list->Refresh();  // not realised: the count alone lays nothing out
  // Index 4 is the middle cell of the second row. Seven items in three columns need a third row,
  // which lies below the height of 40.
  list->SetSelectedItem(4, false);
  Expect(*list, "listbox_columns");
}

// STML items of their own heights.
class Heading : public EkSTMLListBoxItem<0> {
 public:
  explicit Heading(const char* markup) : markup_(markup) {}

 protected:
  EkSTML* CreateDocument(EkControl*, bool) override {
    EkContentHandle parsed = EkContentHandle::Create();
    parsed->SetSTML(EkString(markup_));
    EkSTML* document = parsed->stml;
    // Takes the document out of the handle before the handle goes away, so that the caller
    // receives one that the handle no longer refers to.
    parsed->stml = nullptr;
    return document;
  }

 private:
  const char* markup_;
};

TEST_F(ListBoxGolden, VariableHeights) {
  // This is another list type than Expect takes, so the paint steps are repeated below.
  EkListBoxT<EkList<Heading, 2>> list(nullptr, "list");
  // Height 0 makes the rows follow their contents, so the wrapped second item is taller than the
  // other two.
  list.SetItemHeight(0);
  list.AddItemValue(new Heading("<b>Title</b>"));
  list.AddItemValue(new Heading("a longer item whose text wraps onto more lines"));
  list.AddItemValue(new Heading("x"));
  list.SetSelectedItem(1, false);
  list.sizex = kWidth + 10;
  list.sizey = 60;
  list.UpdateGeometry();
  EkTest::EkFixedStyleDrawer canvas(kWidth, 60);
  canvas.fonts.fill(&font);
  canvas.colors[EkStdColor::Text] = EkColor{0x10, 0x10, 0x10, 255};
  list.PaintBackground(&canvas);
  list.Paint(&canvas);
  EXPECT_TRUE(EkTest::MatchesGolden(canvas.target, "listbox_variable"));
}

}  // namespace
