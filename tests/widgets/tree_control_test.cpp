// Tree controls: display order and layout, geometry and hit tests, painting
// from the recorded style calls, input, saved state, tree XML, help, deep
// item nesting and two painted goldens.
#include "widgets/trees/ek_tree_control_item.h"

#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "raster/ek_drawer_style.h"
#include "raster/ek_system_event.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_state.h"
#include "tests/support/ek_test_style.h"
#include "tests/values/value_test_util.h"
#include "widgets/ek_scroll_bar.h"

#include "os/ek_os_window_script.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using EkTest::EkTestControlHost;
using EkTest::MakeEvent;
using Ev = EkSystemEvent;
using Item = EkTreeControlItem;

// XML text written with single quotes.
std::unique_ptr<EkXmlItem> Xml(std::string text) {
  std::replace(text.begin(), text.end(), '\'', '"');
  return values_test::ParseXml(text);
}

struct Notices : EkEventTarget {
  void Select(EkOnNotifyParams&) { ++selects; }
  void Scroll(EkOnNotifyParams&) { ++scrolls; }
  void Check(EkOnItemParams<Item*>& p) { checked.push_back(p.item); }
  void Open(EkOnItemParams<Item*>& p) { opened.push_back(p.item); }
  int selects = 0, scrolls = 0;
  std::vector<Item*> checked, opened;
};

// "r" with the children A (A1, A2, A3), B (B1) and C; every item open.
constexpr const char* kSmallTree =
    "<tree><item text='r'>"
    "<item text='A'><item text='A1'/><item text='A2'/><item text='A3'/></item>"
    "<item text='B'><item text='B1'/></item>"
    "<item text='C'/>"
    "</item></tree>";

// A tree at the window's origin: 100 pixels of rows beside a 10-pixel bar,
// rows of 16 pixels, check boxes of 13.
class TreeTest : public ::testing::Test {
 protected:
  TreeTest() {
    host.style.metrics[EkStdSize::DefaultTreeItemHeight] = 16;
    host.style.metrics[EkStdSize::TreeItemCheckBoxSize] = 13;
    host.style.typeDefaultSize[EkControlType::VScrollBar] = {10, 10};
  }

  // Loads xml into a new tree of the given height; shows the window unless told not to.
  EkTreeControl* Make(const std::string& xml, int32_t height, bool show = true) {
    window = EkTest::MakeTestWindow("w", 110, height);
    tree = EkTest::Place<EkTreeControl>(window.get(), "tree", {0, 0, 109, height - 1});
    window->SetClientControl(tree);
    if (!xml.empty()) {
      doc = Xml(xml);
      tree->LoadFromXml(*doc);
    }
    tree->OnSelect.Connect(&notices, &Notices::Select);
    tree->OnScroll.Connect(&notices, &Notices::Scroll);
    tree->OnItemCheck.Connect(&notices, &Notices::Check);
    tree->OnItemOpen.Connect(&notices, &Notices::Open);
    if (show) window->ShowWindowTree();
    return tree;
  }
  // The item named by a "/"-separated path of texts below the root.
  Item* Find(const std::string& path) {
    Item* item = tree->root;
    size_t start = 0;
    while (item != nullptr && start < path.size()) {
      size_t end = path.find('/', start);
      std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
      Item* found = nullptr;
      for (Item* child : item->children)
        if (child->GetText().Utf8() == name) found = child;
      item = found;
      start = end == std::string::npos ? path.size() : end + 1;
    }
    return item;
  }
  std::string Text(Item* item) { return item != nullptr ? item->GetText().Utf8() : "null"; }
  // Texts of the rows from the top item on, at most n.
  std::string Rows(int n) {
    std::string rows;
    Item* item = tree->FirstVisibleItem();
    for (int i = 0; i < n && item != nullptr; ++i, item = tree->NextVisibleItem(item))
      rows += (rows.empty() ? "" : " ") + Text(item);
    return rows;
  }
  int32_t Send(int32_t type, int32_t x = 0, int32_t y = 0, int32_t key = 0) {
    return tree->OnEvent(MakeEvent(type, x, y, key));
  }
  int32_t Key(int32_t key) { return Send(Ev::KeyDown, 0, 0, key); }
  int32_t Wheel(int32_t delta) {
    EkSystemEvent event = MakeEvent(Ev::MouseWheel, 5, 5);
    event.wheelDelta = delta;
    return tree->OnEvent(event);
  }
  int Selects() {
    host.queue.ProcessEvents();
    return std::exchange(notices.selects, 0);
  }
  // The style calls of one paint of the whole tree.
  std::vector<std::string> PaintCalls() {
    host.style.calls.clear();
    EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer(tree, &host.style);
    EkBitmap bitmap(110, tree->sizey, false);
    drawer.bitmap = &bitmap;
    drawer.state = 1;
    drawer.SetClipRect({0, 0, 109, tree->sizey - 1});
    tree->Paint(&drawer);
    std::vector<std::string> calls;
    for (const std::string& c : host.style.calls)
      if (c.rfind("Draw", 0) == 0) calls.push_back(c);
    return calls;
  }
  static bool Has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  EkTestControlHost host;
  std::unique_ptr<EkWindow> window;
  std::unique_ptr<EkXmlItem> doc;
  EkTreeControl* tree = nullptr;
  Notices notices;
};

TEST_F(TreeTest, ConstructionDefaults) {
  Make("", 80, false);
  EXPECT_EQ(tree->controlType, EkControlType::TreeControl);
  EXPECT_FALSE(tree->GetFlag(EkControlFlag::pressedLook));
  EXPECT_EQ(tree->Options(), EkTreeControl::ShowRoot | EkTreeControl::OwnsRoot);
  EXPECT_EQ(tree->RowHeight(), 16);
  EXPECT_EQ(tree->checkSize, 13);
  EXPECT_EQ(tree->scrollBar->GetID().Utf8(), "VScrollBar");
  EXPECT_FALSE(tree->scrollBar->IsHorizontal());
  int32_t w = 7, h = 7;
  tree->GetContentMinimalSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 32);
  uint8_t axes = 0;
  tree->GetLayoutDrivenAxes(axes);
  EXPECT_EQ(axes, 3);
  EXPECT_TRUE(tree->HasBuiltInHelp());
}

TEST_F(TreeTest, WithoutRootNothingIsShownOrAnswered) {
  Make("", 80);
  EXPECT_EQ(tree->CountItems(), 0);
  EXPECT_EQ(tree->Root(), nullptr);
  EXPECT_EQ(tree->FirstVisibleItem(), nullptr);
  EXPECT_EQ(tree->LastItem(), nullptr);
  EXPECT_EQ(tree->ItemAtRow(0), nullptr);
  EXPECT_EQ(tree->ItemAtY(5), nullptr);
  EXPECT_EQ(tree->CheckBoxItemAt({20, 5}), nullptr);
  EXPECT_EQ(tree->ExpanderItemAt({5, 5}), nullptr);
  EXPECT_EQ(tree->VisibleIndexOf(nullptr), -1);
  EXPECT_TRUE(PaintCalls().empty());
}

TEST_F(TreeTest, HiddenChildlessRootShowsNothingAndDisablesTheBar) {
  Make("<tree showroot='0'/>", 80);
  ASSERT_NE(tree->root, nullptr);
  EXPECT_EQ(tree->Root(), nullptr);
  EXPECT_EQ(tree->selected, nullptr);
  EXPECT_EQ(tree->itemCount, 0);
  EXPECT_EQ(tree->scrollBar->minimum, 0);
  EXPECT_EQ(tree->scrollBar->maximum, -1);
  EXPECT_FALSE(tree->scrollBar->GetFlag(EkControlFlag::enabled));
  // Keys that move the selection do nothing without one.
  EXPECT_EQ(Key(40), 1);
  EXPECT_EQ(Wheel(-120), 1);
  EXPECT_EQ(Selects(), 0);
}

TEST_F(TreeTest, DisplayOrderWithShownAndHiddenRoot) {
  Make(kSmallTree, 80);
  EXPECT_EQ(tree->itemCount, 8);
  EXPECT_EQ(Rows(9), "r A A1 A2 A3 B B1 C");
  EXPECT_EQ(Text(tree->selected), "r");  // defaulted, without an event
  EXPECT_EQ(Selects(), 0);
  EXPECT_EQ(Text(tree->PreviousItem(Find("B"))), "A3");
  EXPECT_EQ(Text(tree->PreviousItem(Find("A/A1"))), "A");
  EXPECT_EQ(Text(tree->LastItem()), "C");
  EXPECT_EQ(tree->VisibleIndexOf(Find("B/B1")), 6);
  Find("A")->SetFlag(kEkTreeItemOpen, false);
  EXPECT_EQ(tree->VisibleIndexOf(Find("A/A2")), -1);
  EXPECT_EQ(Text(tree->PreviousItem(Find("B"))), "A");

  tree->SetOption(EkTreeControl::ShowRoot, false);
  EXPECT_EQ(Text(tree->Root()), "A");
  EXPECT_EQ(tree->PreviousItem(Find("A")), tree->root);  // callers test for the hidden root
  EXPECT_EQ(tree->ItemAtRow(2), Find("B/B1"));
  EXPECT_EQ(tree->VisibleIndexOf(tree->root), -1);
}

TEST_F(TreeTest, LowClientKeepsTheBarsRangeAndPartRowsPaint) {
  Make(kSmallTree, 40);  // two whole rows and half a third
  EXPECT_EQ(tree->pageRows, 2);
  EXPECT_EQ(tree->RowOnScreen(Find("A/A1")), 2);  // the partly visible row
  EXPECT_EQ(tree->RowOnScreen(Find("A/A2")), -1);
  EkRect r{0, 0, -1, -1};
  EXPECT_EQ(tree->GetItemRect(Find("A/A1"), r), 2);
  EXPECT_EQ(r, (EkRect{0, 32, 99, 47}));
  int lines = 0;
  for (const std::string& c : PaintCalls())
    if (c.rfind("DrawSelector", 0) == 0) ++lines;
  EXPECT_EQ(lines, 3);
  host.style.testRenderer.calls.clear();
  tree->InvalidateItem(Find("A/A1"));
  EXPECT_EQ(host.style.testRenderer.calls.size(), 1u);

  const int32_t maximum = tree->scrollBar->maximum;
  tree->sizey = 10;
  tree->UpdateGeometry();
  EXPECT_EQ(tree->pageRows, 0);
  EXPECT_EQ(tree->scrollBar->maximum, maximum);
}

TEST_F(TreeTest, ClosingNearTheEndFillsThePageButNeverTopsAHiddenRoot) {
  Make(kSmallTree, 64);  // four rows
  tree->SetTopItem(Find("B"));
  EXPECT_EQ(Rows(4), "A3 B B1 C");  // three rows from B: the page is filled upward
  tree->ToggleItem(Find("A"));      // the top item goes with A's rows: A takes its place
  EXPECT_EQ(Rows(4), "A B B1 C");
  tree->ToggleItem(Find("B"));
  EXPECT_EQ(Rows(4), "r A B C");
  EXPECT_EQ(tree->topIndex, 0);

  tree->SetOption(EkTreeControl::ShowRoot, false);
  tree->top = Find("C");
  tree->Refresh();
  EXPECT_EQ(Rows(4), "A B C");
  EXPECT_EQ(tree->scrollBar->maximum, 2);
}

TEST_F(TreeTest, FirstLayoutScrollsToTheSelectionLaterLayoutsDoNot) {
  Make(
      "<tree><item text='r'><item text='A'/><item text='B'/><item text='C'/><item text='D'/>"
      "<item text='E' selected='1'/></item></tree>",
      48);
  EXPECT_EQ(Text(tree->selected), "E");
  EXPECT_EQ(Rows(3), "C D E");
  tree->SetTopItem(Find("A"));
  tree->UpdateGeometry();
  EXPECT_EQ(Rows(1), "A");
}

TEST_F(TreeTest, GeometryOfChecksContentAndExpanders) {
  Make("<tree itemchecks='1'><item text='r'><item text='A'><item text='A1' hascheckbox='0'/></item></item></tree>", 80);
  Item* a = Find("A");
  // Level 2: the box from client.left + 2 + 28, content 16 further.
  EXPECT_EQ(tree->ItemCheckBoxRect(a, 16), (EkRect{30, 16 + 8 - 6, 42, 16 + 8 - 6 + 12}));
  EXPECT_EQ(tree->CheckBoxItemAt({30 + 13, 20}), a);  // one pixel right of the box
  EXPECT_EQ(tree->CheckBoxItemAt({30 + 14, 20}), nullptr);
  EXPECT_EQ(tree->CheckBoxItemAt({45, 40}), nullptr);  // A1 has no box
  EXPECT_EQ(tree->ExpanderItemAt({16, 31}), a);        // column 1, whole row height
  EXPECT_EQ(tree->ExpanderItemAt({30, 16}), a);
  EXPECT_EQ(tree->ExpanderItemAt({31, 16}), nullptr);
  EXPECT_EQ(tree->ExpanderItemAt({30, 40}), nullptr);  // A1 has no children
  EkCursor* cursor = nullptr;
  EXPECT_EQ(tree->HitTest(35, 20, cursor), EkStdCursor::Link);
  EXPECT_EQ(tree->HitTest(20, 20, cursor), EkStdCursor::Link);
  EXPECT_NE(tree->HitTest(80, 20, cursor), EkStdCursor::Link);

  const std::vector<std::string> calls = PaintCalls();
  EXPECT_TRUE(Has(calls, "DrawItemCheckBox(w_tree,0,30,18,42,30,state 3)"));
  EXPECT_TRUE(Has(calls, "DrawItemCheckBox(w_tree,0,16,2,28,14,state 3)"));  // the root at level 1
}

// At desktop scale 2 the expand box and the area that opens an item by a
// click are twice those at scale 1 (a centre pixel and doubled sides across,
// the whole row down).
TEST_F(TreeTest, ExpandersAndTheirHitAreaFollowTheDesktopScale) {
  struct Measured {
    int32_t boxWidth = 0, boxHeight = 0, hitWidth = 0, hitHeight = 0;
  };
  const auto measure = [&](double scale) -> Measured {
    ekos::script::SetDesktopScale(scale);
    // A style's row height follows the desktop, as the skin's does.
    host.style.metrics[EkStdSize::DefaultTreeItemHeight] = static_cast<int32_t>(16 * scale);
    Make("<tree><item text='r'><item text='A'/></item></tree>", 120);
    Measured m;
    int32_t middle = 0;
    for (const std::string& call : PaintCalls()) {
      if (call.rfind("DrawTreeExpander(", 0) != 0) continue;
      int32_t left = 0, top = 0, right = 0, bottom = 0;
      EXPECT_EQ(std::sscanf(call.c_str(), "DrawTreeExpander(w_tree,%d,%d,%d,%d", &left, &top, &right, &bottom), 4)
          << call;
      m.boxWidth = right - left + 1;
      m.boxHeight = bottom - top + 1;
      middle = (left + right) / 2;
    }
    for (int32_t x = 0; x < 100; ++x) m.hitWidth += tree->ExpanderItemAt({x, 8}) == tree->root ? 1 : 0;
    for (int32_t y = 0; y < 120; ++y) m.hitHeight += tree->ExpanderItemAt({middle, y}) == tree->root ? 1 : 0;
    ekos::script::SetDesktopScale(1.0);
    host.style.metrics[EkStdSize::DefaultTreeItemHeight] = 16;
    return m;
  };
  const Measured one = measure(1.0), two = measure(2.0);
  ASSERT_GT(one.boxWidth, 0);
  ASSERT_GT(one.hitWidth, 0);
  EXPECT_EQ(two.boxWidth, 2 * one.boxWidth - 1);
  EXPECT_EQ(two.boxHeight, 2 * one.boxHeight - 1);
  EXPECT_EQ(two.hitWidth, 2 * one.hitWidth - 1);
  EXPECT_EQ(two.hitHeight, 2 * one.hitHeight);  // the whole row
}

TEST_F(TreeTest, PaintingLinesExpandersAndDisabledSelection) {
  Make(
      "<tree><item text='r'><item text='A'><item text='A1'/></item><item text='B' enabled='0' selected='1'/>"
      "</item></tree>",
      80);
  const std::vector<std::string> calls = PaintCalls();
  // The root: column 0, last child: its vertical line ends at the row's middle.
  EXPECT_TRUE(Has(calls, "DrawTreeLine(w_tree,7,0,7,7)"));
  EXPECT_TRUE(Has(calls, "DrawTreeLine(w_tree,7,7,12,7)"));
  EXPECT_TRUE(Has(calls, "DrawTreeExpander(w_tree,3,3,12,12,7,7,open)"));
  // A has a next sibling: its line runs the full row; A1 draws A's line as an ancestor line.
  EXPECT_TRUE(Has(calls, "DrawTreeLine(w_tree,21,16,21,31)"));
  EXPECT_TRUE(Has(calls, "DrawTreeLine(w_tree,35,32,35,39)"));
  EXPECT_TRUE(Has(calls, "DrawTreeLine(w_tree,21,32,21,47)"));
  // Only items with children get an expander.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.rfind("DrawTreeExpander", 0) == 0; }),
            2);
  // B: disabled and selected: no selected bit, current, and a drawer state
  // without the enabled bit (the focused tree's state is 3).
  EXPECT_TRUE(Has(calls, "DrawSelector(w_tree,2,48,97,63," + std::to_string(kEkTreeItemOpen | kEkTreeItemHasCheckBox) +
                             ",current,state 2)"));
  tree->SelectItem(Find("A"), false);
  EXPECT_TRUE(Has(PaintCalls(), "DrawSelector(w_tree,2,16,97,31," +
                                    std::to_string(kEkTreeItemEnabled | kEkTreeItemSelected | kEkTreeItemOpen |
                                                   kEkTreeItemHasCheckBox) +
                                    ",current,state 3)"));

  // Hidden root: the first shown level draws in column 0.
  tree->SetOption(EkTreeControl::ShowRoot, false);
  tree->top = nullptr;
  EXPECT_TRUE(Has(PaintCalls(), "DrawTreeLine(w_tree,7,0,7,15)"));
}

TEST_F(TreeTest, MouseInput) {
  Make(kSmallTree, 80);
  EXPECT_EQ(Send(Ev::LeftDown, 40, 20), 1);  // row 1: A
  EXPECT_EQ(Text(tree->selected), "A");
  EXPECT_EQ(Selects(), 1);
  // Below the last item inside the client area: swallowed, nothing changes.
  tree->ToggleItem(Find("A"));
  tree->ToggleItem(Find("B"));
  host.queue.ProcessEvents();
  EXPECT_EQ(Send(Ev::LeftDown, 40, 75), 1);
  EXPECT_EQ(Text(tree->selected), "A");
  EXPECT_EQ(Selects(), 0);
  // On the bar's side the base answers.
  EXPECT_EQ(Send(Ev::LeftDown, 104, 20), 0);
  // The expander column toggles; a double click there toggles twice.
  notices.opened.clear();
  EXPECT_EQ(Send(Ev::LeftDown, 18, 24), 1);
  EXPECT_TRUE(Find("A")->IsOpen());
  Send(Ev::LeftDoubleClick, 18, 24);
  EXPECT_FALSE(Find("A")->IsOpen());
  // A double click on the content selects and toggles once.
  Send(Ev::LeftDoubleClick, 60, 40);  // row 2: B
  EXPECT_EQ(Text(tree->selected), "B");
  EXPECT_TRUE(Find("B")->IsOpen());
  host.queue.ProcessEvents();
  EXPECT_EQ(notices.opened.size(), 3u);
}

TEST_F(TreeTest, Keys) {
  Make(
      "<tree showroot='0' itemchecks='1'><item><item text='A'><item text='A1' hascheckbox='0'/></item>"
      "<item text='B'/><item text='C'/><item text='D'/><item text='E'/><item text='F'/></item></tree>",
      48);
  EXPECT_EQ(Text(tree->selected), "A");
  // Up on the first shown item does nothing, also with the root hidden.
  Key(38);
  EXPECT_EQ(Text(tree->selected), "A");
  EXPECT_EQ(Selects(), 0);
  // Space checks an item with a box, and opens or closes one without.
  Key(32);
  EXPECT_EQ(Find("A")->CheckState(), 1);
  Key(40);
  EXPECT_EQ(Text(tree->selected), "A1");
  Key(32);
  EXPECT_EQ(Text(tree->selected), "A1");  // A1 has no children: nothing opens
  Key(38);
  Key(13);  // Enter closes A
  EXPECT_FALSE(Find("A")->IsOpen());
  Selects();
  // End: the last item in the last row of a full page; Home: the first on top.
  Key(35);
  EXPECT_EQ(Text(tree->selected), "F");
  EXPECT_EQ(Rows(3), "D E F");
  Key(40);
  EXPECT_EQ(Text(tree->selected), "F");
  EXPECT_EQ(Selects(), 1);
  Key(34);  // Page Down on the last item still posts
  EXPECT_EQ(Selects(), 1);
  Key(36);
  EXPECT_EQ(Text(tree->selected), "A");
  EXPECT_EQ(Rows(1), "A");
  Key(34);
  EXPECT_EQ(Text(tree->selected), "D");
  Key(33);
  EXPECT_EQ(Text(tree->selected), "A");
  // Key-ups of the ten keys are swallowed; Tab goes to the base.
  for (int32_t key : {13, 32, 33, 34, 35, 36, 37, 38, 39, 40}) EXPECT_EQ(Send(Ev::KeyUp, 0, 0, key), 1) << key;
  Item* before = tree->selected;
  for (int32_t type : {Ev::KeyDown, Ev::KeyUp})
    for (int32_t key : {9}) {
      EkSystemEvent event = MakeEvent(type, 0, 0, key);
      EkControl plain(nullptr, "plain");
      EXPECT_EQ(tree->OnEvent(event), plain.EkControl::OnEvent(event)) << key;
    }
  EXPECT_EQ(tree->selected, before);
}

// Right opens or goes down a level, Left closes or goes up; a wheel notch
// scrolls three rows and never moves the selection. Every step is taken by
// the tree, so the focus stays in it.
TEST_F(TreeTest, ArrowKeysAndWheel) {
  Make(
      "<tree showroot='0'><item><item text='A' open='0'><item text='A1'/><item text='A2'/></item><item text='B'/>"
      "<item text='C'/><item text='D'/><item text='E'/><item text='F'/><item text='G'/></item></tree>",
      48);
  constexpr int32_t kKey = 0, kWheel = 1;
  const struct {
    int32_t kind, value;
    const char* selected;
    bool aOpen;
    const char* top;
    int selects;
  } steps[] = {
      {kKey, 39, "A", true, "A", 0},                                         // Right opens a closed item
      {kKey, 39, "A1", true, "A", 1},                                        // then goes to its first child
      {kKey, 39, "A1", true, "A", 0},                                        // a leaf stays
      {kKey, 37, "A", true, "A", 1},                                         // Left on a leaf goes to the parent
      {kKey, 37, "A", false, "A", 0},                                        // then closes it
      {kKey, 37, "A", false, "A", 0},                                        // the hidden root is never selected
      {kWheel, -120, "A", false, "D", 0},                                    // a notch down: three rows
      {kWheel, -240, "A", false, "E", 0},                                    // two notches, held at the last page
      {kWheel, 120, "A", false, "B", 0},  {kWheel, 60, "A", false, "B", 0},  // less than a notch: nothing
      {kWheel, 720, "A", false, "A", 0},                                     // held at the first row
  };
  Selects();
  for (const auto& step : steps) {
    const std::string what = std::to_string(step.kind) + ":" + std::to_string(step.value);
    EXPECT_EQ(step.kind == kKey ? Key(step.value) : Wheel(step.value), 1) << what;
    EXPECT_EQ(Text(tree->selected), step.selected) << what;
    EXPECT_EQ(Find("A")->IsOpen(), step.aOpen) << what;
    EXPECT_EQ(Text(tree->FirstVisibleItem()), step.top) << what;
    EXPECT_EQ(Selects(), step.selects) << what;
  }
}

TEST_F(TreeTest, ChecksOpeningAndScrolling) {
  Make(
      "<tree itemchecks='1'><item text='r'><item text='A' check='2'/><item text='B' enabled='0'/>"
      "<item text='C' open='0'><item text='C1'><item text='C2'/></item></item><item text='D'/><item text='E'/>"
      "</item></tree>",
      48);
  tree->ToggleCheck(Find("A"));
  EXPECT_EQ(Find("A")->CheckState(), 0);  // grayed turns off
  tree->ToggleCheck(Find("B"));
  EXPECT_EQ(Find("B")->CheckState(), 0);       // disabled: left alone, nothing posted
  EXPECT_TRUE(tree->ClickCheckBox({30, 40}));  // swallowed
  host.queue.ProcessEvents();
  ASSERT_EQ(notices.checked.size(), 1u);
  EXPECT_EQ(notices.checked[0], Find("A"));

  // Scrolling to an item inside a closed item opens its ancestors and tops it.
  Item* c2 = Find("C/C1/C2");
  tree->ScrollToItem(c2);
  EXPECT_TRUE(Find("C")->IsOpen());
  EXPECT_EQ(tree->FirstVisibleItem(), c2);
  host.queue.ProcessEvents();
  EXPECT_EQ(notices.scrolls, 1);
  EXPECT_TRUE(notices.opened.empty());

  // Closing an item that holds the selection selects it and says so.
  tree->SelectItem(c2, false);
  tree->ToggleItem(Find("C"));
  EXPECT_EQ(tree->selected, Find("C"));
  EXPECT_EQ(Selects(), 1);
}

TEST_F(TreeTest, SavedStateOfTheExample) {
  Make(
      "<tree showroot='0'><item><item text='A' open='0'><item text='B' open='0'/></item><item text='Z' open='0'/>"
      "</item></tree>",
      48);
  tree->ToggleItem(Find("A"));
  tree->SelectItem(Find("A/B"), false);
  tree->SetTopItem(Find("A"));
  EkTest::SavedState saved = EkTest::SaveStateOf(*tree);
  EXPECT_TRUE(saved.answer);
  EXPECT_EQ(saved.Text(),
            "<ControlState open=\"1\"><selected><item id=\"A\"/><item id=\"B\"/></selected>"
            "<firstvisible><item id=\"A\"/></firstvisible><item id=\"A\" open=\"1\"/></ControlState>");

  // Back into a tree of the same items, all closed.
  EkTreeControl* first = tree;
  auto firstWindow = std::move(window);
  Make(
      "<tree showroot='0'><item><item text='A' open='0'><item text='B' open='0'/></item><item text='Z' open='0'/>"
      "</item></tree>",
      48);
  Selects();
  tree->LoadState(*saved.element);
  EXPECT_TRUE(Find("A")->IsOpen());
  EXPECT_FALSE(Find("Z")->IsOpen());
  EXPECT_EQ(tree->selected, Find("A/B"));
  EXPECT_EQ(tree->FirstVisibleItem(), Find("A"));
  EXPECT_EQ(Selects(), 1);
  EXPECT_EQ(EkTest::SaveStateOf(*tree).Text(), saved.Text());
  (void)first;
}

TEST_F(TreeTest, SavedChecksAndOddStates) {
  Make(
      "<tree itemchecks='1'><item text='r'><item text='A' check='2' open='0'/><item text='B' check='1' "
      "open='0'/><item/>"
      "</item></tree>",
      80);
  tree->root->children[2]->SetCheckState(1);  // empty text: never written
  EkTest::SavedState saved = EkTest::SaveStateOf(*tree);
  EXPECT_EQ(saved.Text(),
            "<ControlState open=\"1\"><selected/><firstvisible/>"
            "<item check=\"2\" id=\"A\"/><item check=\"1\" id=\"B\"/></ControlState>");
  Find("A")->SetCheckState(0);
  Find("B")->SetCheckState(0);
  tree->LoadState(*saved.element);
  EXPECT_EQ(Find("A")->CheckState(), 2);  // grayed comes back grayed
  EXPECT_EQ(Find("B")->CheckState(), 1);
  auto old = Xml("<s><item id='A' check='1'/></s>");  // files of before: on
  tree->LoadState(*old);
  EXPECT_EQ(Find("A")->CheckState(), 1);
  EXPECT_EQ(Find("B")->CheckState(), 0);

  // No "selected" path: the root is selected, and OnSelect posted.
  tree->SelectItem(Find("A"), false);
  Selects();
  auto none = Xml("<s open='1'/>");
  tree->LoadState(*none);
  EXPECT_EQ(tree->selected, tree->root);
  EXPECT_EQ(Selects(), 1);
  // Paths match exactly first, then without regard to case.
  Item* lower = new Item;
  lower->content->SetText("a");
  tree->root->AppendChild(lower);
  EXPECT_EQ(tree->ChildIndexOf(tree->root, "a"), 3);
  EXPECT_EQ(tree->ChildIndexOf(tree->root, "A"), 0);
  EXPECT_EQ(tree->ChildIndexOf(tree->root, "b"), 1);
  EXPECT_EQ(tree->ChildIndexOf(tree->root, ""), -1);
}

TEST_F(TreeTest, RowHeightsAreScaledOnce) {
  host.style.metrics[EkStdSize::DefaultTreeItemHeight] = 24;  // as loaded: already scaled
  host.style.scaleY = 1.5;
  Make("", 80, false);
  EXPECT_EQ(tree->RowHeight(), 24);
  auto doc16 = Xml("<tree itemheight='16'/>");
  tree->LoadFromXml(*doc16);
  EXPECT_EQ(tree->RowHeight(), 24);
  tree->SetItemHeight(10);
  EXPECT_EQ(tree->RowHeight(), 15);
}

TEST_F(TreeTest, TreeXml) {
  struct Case {
    const char* xml;
    const char* check;  // state of A
    const char* after;  // after Space on A
  } cases[] = {
      {"<tree itemchecks='1'><item text='r'><item text='A' check='2'><item text='A1'/></item></item></tree>", "2",
       "0 open"},
      {"<tree itemchecks='1'><item text='r'><item text='A' hascheckbox='0'><item text='A1'/></item></item></tree>", "0",
       "0 closed"},
      {"<tree itemchecks='abc'><item text='r'><item text='A' check='1'><item text='A1'/></item></item></tree>", "1",
       "1 closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    Make(c.xml, 80);
    Item* a = Find("A");
    EXPECT_EQ(std::to_string(a->CheckState()), c.check);
    tree->SelectItem(a, false);
    Key(32);
    EXPECT_EQ(std::to_string(a->CheckState()) + (a->IsOpen() ? " open" : " closed"), c.after);
  }

  // A marked item inside a closed one is selected and scrolled into view; a
  // marked descendant wins over its marked ancestor.
  Make(
      "<tree><item text='r'><item text='A'/><item text='B'/><item text='C' open='0' selected='1'>"
      "<item text='C1' selected='1'/></item></item></tree>",
      32);
  EXPECT_EQ(Text(tree->selected), "C1");
  EXPECT_TRUE(Find("C")->IsOpen());
  EXPECT_EQ(tree->RowOnScreen(tree->selected), 1);

  // No "item": an empty root, and the element gets one.
  Make("<tree minvisiblerows='abc'/>", 80);
  ASSERT_NE(tree->root, nullptr);
  EXPECT_TRUE(tree->root->children.IsEmpty());
  EXPECT_TRUE(doc->HasSubItem("item"));
  EXPECT_EQ(tree->minVisibleRows, 0);

  // Height 0 gives 1-pixel rows.
  Make("<tree itemheight='0'><item text='r'><item text='A'/></item></tree>", 80);
  EXPECT_EQ(tree->RowHeight(), 1);
  EXPECT_EQ(tree->ItemAtY(1), Find("A"));
  EXPECT_FALSE(PaintCalls().empty());

  for (const char* bad : {"<tree itemheight='4097'/>", "<tree minvisiblerows='-1'/>"}) {
    SCOPED_TRACE(bad);
    window.reset();
    EXPECT_THROW(Make(bad, 80, false), EkException);
  }
}

TEST_F(TreeTest, TheLoaderMakesTreeControls) {
  EkControl root(nullptr, "root");
  auto xml =
      Xml("<root><treecontrol id='t' showroot='0'><item text='r'><item text='A'/></item>"
          "</treecontrol></root>");
  root.LoadFromXml(*xml);
  ASSERT_EQ(root.children.Count(), 1);
  auto* t = dynamic_cast<EkTreeControl*>(root.children[0]);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->ShowsRoot());
  EXPECT_EQ(t->Root()->GetText().Utf8(), "A");
}

TEST_F(TreeTest, Help) {
  Make("", 80, false);
  EkXmlItem help(nullptr, "help");
  tree->StoreHelpInfo(help);
  EXPECT_EQ(help.GetAttribute("controlname").Utf8(), "Tree-control");
  EXPECT_FALSE(help.HasAttribute("control"));
  ASSERT_EQ(help.SubItems().Count(), 7);
  EXPECT_EQ(help.SubItems()[1]->GetText().Utf8(),
            "<control>Mouse-wheel</control> scrolls the tree by three rows and leaves the selection.");
  EXPECT_EQ(help.SubItems()[3]->GetText().Utf8(), "<control>Enter</control> opens/closes selected item.");
  EXPECT_EQ(help.SubItems()[6]->GetText().Utf8(),
            "<control>Home</control> key selects the topmost item, <control>End</control> selects the last one.");
}

TEST_F(TreeTest, DeepNestingLoadsSavesAndFreesWithoutRecursion) {
  const int depth = 4000;
  std::string xml = "<tree>";
  for (int i = 0; i < depth; ++i) xml += "<item text='n'>";
  for (int i = 0; i < depth; ++i) xml += "</item>";
  xml += "</tree>";
  Make(xml, 80);
  EkTest::SavedState saved = EkTest::SaveStateOf(*tree);
  tree->ResetItemStates(tree->root);
  tree->LoadState(*saved.element);
  Item* deepest = tree->root;
  while (!deepest->children.IsEmpty()) deepest = deepest->children[0];
  EXPECT_EQ(deepest->depth, depth - 1);
  EXPECT_TRUE(deepest->parent->IsOpen());
  tree->root->ClearChildren();
  EXPECT_TRUE(tree->root->children.IsEmpty());
}

// Goldens through the test style's flat item parts.
class TreeGoldenTest : public TreeTest {
 protected:
  void ExpectGolden(const char* name) {
    host.style.paintFrames = true;
    EkBitmap bitmap(110, tree->sizey, false);
    EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer(tree, &host.style);
    drawer.bitmap = &bitmap;
    drawer.state = 1;
    drawer.SetClipRect({0, 0, 109, tree->sizey - 1});
    drawer.FillRectangle(0, 0, 109, tree->sizey - 1, EkColor{0xF0, 0xF0, 0xF0, 0xFF}, EkColorOp::Copy);
    tree->Paint(&drawer);
    EXPECT_TRUE(EkTest::MatchesGolden(bitmap, name));
  }
};

TEST_F(TreeGoldenTest, LinesExpandersAndSelection) {
  Make(
      "<tree><item text='r'><item text='A'><item text='A1'/><item text='A2'/></item>"
      "<item text='B' open='0'><item text='B1'/></item><item text='C' selected='1'/></item></tree>",
      96);
  ExpectGolden("tree_lines");
}

TEST_F(TreeGoldenTest, ItemChecksInEveryState) {
  Make(
      "<tree itemchecks='1' showroot='0'><item><item text='A' check='0'/><item text='B' check='1'/>"
      "<item text='C' check='2'/><item text='D' check='1' enabled='0'/></item></tree>",
      64);
  ExpectGolden("tree_checks");
}

}  // namespace
