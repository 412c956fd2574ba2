// Tab sets: geometry in every mode, measuring, page switching, scrolling,
// keys passed to the selected page, cursors and a painted golden.
#include "widgets/ek_tab_set.h"

#include "core/ek_enum_tables.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "tests/widgets/fixed_content.h"
#include "widgets/ek_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using EkTest::Box;
using EkTest::EkTestControlHost;

// A tab set of no parent over the strip 0..99 by 0..19, measured with a fixed drawer.
class TabSetTest : public ::testing::Test {
 protected:
  // The body runs once both members are built, so the renderer may point at measure although it is
  // declared after host.
  TabSetTest() { host.style.testRenderer.drawer = &measure; }

  // Metrics go into the style before the tab set is made. The defaults of zero leave a tab exactly
  // as wide as its content, which keeps the numbers in the tests simple.
  std::unique_ptr<EkTabSet> Make(bool fitAll, std::vector<int32_t> widths, int32_t l = 0, int32_t r = 0,
                                 int32_t o = 0) {
    SetMetrics(l, r, o);
    auto tabs = std::make_unique<EkTabSet>(nullptr, "tabs", fitAll);
    // No window lays this set out, so its rectangles are given by hand. Edges are inclusive: right
    // 99 and bottom 19 mean 100 by 20 pixels.
    tabs->frameRect = tabs->clientRect = {0, 0, 99, 19};
    // A window of its own: no resize edges to answer for.
    tabs->SetFlag(EkControlFlag::resizableX, false);
    tabs->SetFlag(EkControlFlag::resizableY, false);
    // The last argument is a least width; 0 leaves the width to the content and the side metrics.
    for (int32_t w : widths) tabs->AddTab(Box(w, 10), nullptr, 0);
    return tabs;
  }
  // The left and right sizes widen each tab around its content, and the overlap is what neighbours
  // share. With 3, 4 and 2, contents of 10 and 30 give tabs of 17 and 37, the second starting at
  // 17 - 2 = 15.
  void SetMetrics(int32_t l, int32_t r, int32_t o) {
    host.style.metrics[EkStdSize::TabSetLeftSize] = l;
    host.style.metrics[EkStdSize::TabSetRightSize] = r;
    host.style.metrics[EkStdSize::TabSetOverlapSize] = o;
  }

  EkTestControlHost host;
  EkTest::EkFixedStyleDrawer measure{1, 1};
};

TEST_F(TabSetTest, WithoutTabsTheStripIsWholeAndEmpty) {
  auto tabs = Make(false, {});
  // Starting from 5 shows that the call really writes zeros instead of leaving its arguments
  // alone.
  int32_t w = 5, h = 5;
  tabs->GetContentMinimalSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // With no tabs at all, index 0 answers the whole strip. Once there are tabs, an index past the
  // last one gives an empty rectangle instead, as the next test checks.
  EXPECT_EQ(tabs->GetTabRect(0), (EkRect{0, 0, 99, 19}));
  EXPECT_EQ(tabs->TabAtPoint(10, 10), -1);
  EXPECT_FALSE(tabs->downButton->GetFlag(EkControlFlag::visible));
  EkTest::EkFixedStyleDrawer canvas(100, 20);
  tabs->Paint(&canvas);
  EXPECT_TRUE(host.style.calls.empty());
}

TEST_F(TabSetTest, TabRectanglesInEachMode) {
  struct Case {
    const char* name;
    bool fitAll, equal;
    std::vector<int32_t> widths;
    int32_t l, r, o, offset;
    std::vector<EkRect> rects;
  };
  // In the equal case of three tabs, (99 + 2 * 2) / 3 = 34 is the distance from left to right edge
  // and the next tab starts 34 - 2 = 32 further. Since edges are inclusive, neighbours share
  // pixels 32..34, one more than the metric, and the last tab takes the remainder up to 99. In
  // scrolling mode the tabs keep their own widths and share exactly 2 pixels, 15 and 16.
  const Case cases[] = {
      {"equal widths, no metrics", true, true, {5, 40}, 0, 0, 0, 0, {{0, 0, 49, 19}, {49, 0, 99, 19}}},
      {"equal widths, overlap o + 1",
       true,
       true,
       {5, 5, 5},
       3,
       4,
       2,
       0,
       {{0, 0, 34, 19}, {32, 0, 66, 19}, {64, 0, 99, 19}}},
      {"content widths share the spare", true, false, {10, 30}, 3, 4, 2, 0, {{0, 0, 41, 19}, {39, 0, 100, 19}}},
      {"scrolling, overlap o", false, true, {10, 30}, 3, 4, 2, 0, {{0, 0, 16, 19}, {15, 0, 51, 19}}},
      {"scrolled", false, true, {10, 30}, 3, 4, 2, 5, {{-5, 0, 11, 19}, {10, 0, 46, 19}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tabs = Make(c.fitAll, c.widths, c.l, c.r, c.o);
    // A new tab set has EqualWidths on, so only the cases without it need a change. The cast is
    // needed because ~ yields an int.
    if (!c.equal) tabs->Options() &= static_cast<uint8_t>(~EkTabSet::EqualWidths);
    // The offset is simply subtracted from both edges: 5 turns 0..16 into -5..11.
    tabs->scrollOffset = c.offset;
    for (size_t i = 0; i < c.rects.size(); ++i) EXPECT_EQ(tabs->GetTabRect(static_cast<int32_t>(i)), c.rects[i]) << i;
    // One index past the last tab: right and bottom of -1 make the rectangle empty, not a single
    // pixel.
    EXPECT_EQ(tabs->GetTabRect(static_cast<int32_t>(c.rects.size())), (EkRect{0, 0, -1, -1}));
  }
  // The overlap belongs to the earlier tab; content goes inside the sides.
  auto tabs = Make(false, {10, 30}, 3, 4, 2);
  // Tabs 0..16 and 15..51 both contain pixel 15. Pixel 17 is the first that belongs to the second
  // tab alone, and 52 is the first past the last tab.
  EXPECT_EQ(tabs->TabAtPoint(15, 5), 0);
  EXPECT_EQ(tabs->TabAtPoint(17, 5), 1);
  EXPECT_EQ(tabs->TabAtPoint(52, 5), -1);
  // The area for content loses the left size of 3 and the right size of 4: 15 + 3 = 18 and 51 - 4
  // = 47.
  EXPECT_EQ(tabs->GetTabArea({15, 0, 51, 19}), (EkRect{18, 0, 47, 19}));
  EkCursor* cursor = nullptr;
  EXPECT_EQ(tabs->HitTest(20, 5, cursor), EkStdCursor::Link);
  EXPECT_EQ(tabs->HitTest(80, 5, cursor), EkStdCursor::Arrow);
}

TEST_F(TabSetTest, MinimalSizeByMode) {
  SetMetrics(3, 4, 2);
  EkTabSet tabs(nullptr, "tabs", false);
  tabs.AddTab(Box(10, 8), nullptr);
  tabs.AddTab(Box(30, 12), nullptr);
  tabs.AddTab(Box(20, 5), nullptr);
  // The sides make the tabs 17, 37 and 27 wide. Scrolling needs room for the widest only, 37.
  // Equal widths need three of those less two overlaps, 3 * 37 - 2 * 2 = 107. Content widths need
  // 17 + 37 + 27 - 4 = 77. The height is that of the tallest content, 12, in every mode.
  struct Case {
    uint8_t options;
    int32_t width;
  } cases[] = {{0, 37}, {EkTabSet::FitAllButtons | EkTabSet::EqualWidths, 107}, {EkTabSet::FitAllButtons, 77}};
  for (const Case& c : cases) {
    tabs.Options() = c.options;
    int32_t w = 0, h = 0;
    tabs.GetContentMinimalSize(w, h);
    EXPECT_EQ(w, c.width) << int(c.options);
    EXPECT_EQ(h, 12);
  }
  // Starting from 9 proves that the 0 is written by the call; contents that do not wrap drive no
  // axis.
  uint8_t axes = 9;
  tabs.GetLayoutDrivenAxes(axes);
  EXPECT_EQ(axes, 0);

  // A wrapping tab lower than the height asked for narrows to it.
  EkTabSet wrapping(nullptr, "wrapping", false);
  wrapping.AddTab(Box(40, 5, {}, true), nullptr);
  // The height goes in as a request here: at 10 high the 40 by 5 box is 20 wide, and the sides add
  // 3 + 4.
  int32_t w = 0, h = 10;
  wrapping.GetContentMinimalSize(w, h);
  EXPECT_EQ(w, 20 + 7);
  EXPECT_EQ(h, 10);
  wrapping.GetLayoutDrivenAxes(axes);
  EXPECT_EQ(axes, 3);
}

TEST_F(TabSetTest, HugeTabWidthsSaturateInsteadOfWrapping) {
  const int32_t huge = INT32_MAX;
  // Adding the sides to the first width alone already exceeds 32 bits, so every later edge has to
  // stop at INT32_MAX.
  auto tabs = Make(false, {huge, huge, 10}, 3, 4, 2);
  EXPECT_EQ(tabs->GetTabRect(1).right, huge);
  EXPECT_EQ(tabs->GetTabRect(2).left, huge);
  EXPECT_EQ(tabs->TabAtPoint(50, 5), 0);
  struct Case {
    uint8_t options;
    int32_t width;
  } cases[] = {{0, huge}, {EkTabSet::FitAllButtons | EkTabSet::EqualWidths, huge}, {EkTabSet::FitAllButtons, huge}};
  for (const Case& c : cases) {
    tabs->Options() = c.options;
    int32_t w = 0, h = 0;
    tabs->GetContentMinimalSize(w, h);
    EXPECT_EQ(w, c.width) << int(c.options);
  }
  // Content widths: the spare is negative and far larger than 32 bits.
  EXPECT_LE(tabs->GetTabRect(0).left, tabs->GetTabRect(1).left);
}

TEST_F(TabSetTest, SelectionSwitchesPagesAndBindsOutsideVariables) {
  EkPanel root(nullptr, "root", true);
  auto* tabs = new EkTabSet(&root, "tabs", true);
  EkControl* pages[3];
  for (int i = 0; i < 3; ++i) {
    pages[i] = new EkControl(&root, "");
    tabs->AddTab(Box(10, 10), pages[i], 0);
  }
  auto shown = [&] {
    std::vector<bool> v;
    for (EkControl* p : pages) v.push_back(p->GetFlag(EkControlFlag::visible));
    return v;
  };
  // The first tab refreshed the set: only its page shows.
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));

  struct Changes : EkEventTarget {
    void Changed(EkOnNotifyParams&) { ++count; }
    int count = 0;
  } changes;
  tabs->OnChanged.Connect(&changes, &Changes::Changed);
  // The second argument asks for OnChanged to be posted; the calls further down pass false and
  // switch pages all the same.
  tabs->SetValue(EkValueBinding<int32_t>(2), true);
  // The notice goes through the host's queue, so the count is read only after the queue has run.
  host.queue.ProcessEvents();
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(changes.count, 1);
  tabs->SetValue(EkValueBinding<int32_t>(2), true);  // unchanged: nothing
  host.queue.ProcessEvents();
  EXPECT_EQ(changes.count, 1);

  // With three tabs 9 is out of range. Binding the variable writes the corrected index, 2, back
  // into it.
  int32_t outside = 9;
  tabs->SetValue(EkValueBinding<int32_t>(&outside), false);
  EXPECT_EQ(outside, 2);  // kept to the tabs
  // A plain value does not undo the binding; it is written through to the bound variable.
  tabs->SetValue(EkValueBinding<int32_t>(1), false);
  EXPECT_EQ(outside, 1);
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
  tabs->SetValue(EkValueBinding<int32_t>(), false);  // back to its own value
  // The set's own value is still the 2 given before the binding, because the 1 went to the outside
  // variable only.
  EXPECT_EQ(tabs->GetSelected(), 2);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
}

TEST_F(TabSetTest, ScrollingKeepsTheTabInTheStrip) {
  // Five tabs of 23 take 115 pixels in a strip of 100, so the offset can be 15 at most.
  auto tabs = Make(false, {23, 23, 23, 23, 23});
  EXPECT_TRUE(tabs->upButton->GetFlag(EkControlFlag::visible));
  tabs->ScrollToTab(4);
  EXPECT_EQ(tabs->scrollOffset, 15);
  // Unscrolled, the last tab covers 92..114; less 15 that is 77..99.
  EXPECT_EQ(tabs->GetTabRect(4), (EkRect{77, 0, 99, 19}));
  // The down button leads to earlier tabs and the up button to later ones, so at the end of the
  // strip only the first is enabled.
  EXPECT_TRUE(tabs->downButton->GetFlag(EkControlFlag::enabled));
  EXPECT_FALSE(tabs->upButton->GetFlag(EkControlFlag::enabled));
  // A wider strip: the last tab ends at its right edge again.
  tabs->frameRect.right = 109;
  // An index of no tab brings the old offset back into range without aiming at a tab: 115 - 110 =
  // 5.
  tabs->ScrollToTab(-1);
  EXPECT_EQ(tabs->scrollOffset, 5);
  tabs->ScrollToTab(0);
  EXPECT_EQ(tabs->scrollOffset, 0);
  EXPECT_FALSE(tabs->downButton->GetFlag(EkControlFlag::enabled));
  EXPECT_TRUE(tabs->upButton->GetFlag(EkControlFlag::enabled));

  // The "Up" button scrolls to the tab after the one at the right edge.
  tabs->frameRect.right = 99;
  // The click is called directly on the button, and the scroll happens when the queue runs.
  tabs->upButton->OnClick(0, 0);
  host.queue.ProcessEvents();
  EXPECT_EQ(tabs->scrollOffset, 15);
  tabs->downButton->OnClick(0, 0);
  host.queue.ProcessEvents();
  EXPECT_EQ(tabs->scrollOffset, 0);

  // In fit-all mode the offset stays 0 even when the last tab is asked for.
  tabs->SetFitAllButtons(true);
  tabs->ScrollToTab(4);
  EXPECT_EQ(tabs->scrollOffset, 0);
}

TEST_F(TabSetTest, InAWindowTheScrollButtonsBoundTheStrip) {
  auto window = EkTest::MakeTestWindow("w", 200, 50);
  auto* tabs = EkTest::Place<EkTabSet>(window.get(), "tabs", {0, 0, 199, 19}, false);
  // The button sizes must be set before the window is shown, because the layout takes their widths
  // off the strip: 200 - 2 * 12 leaves 12..187.
  for (EkRepeaterButton* button : {tabs->downButton, tabs->upButton}) {
    button->sizex = 12;
    button->sizey = 20;
  }
  // The least width of 80 outweighs the content of 10. Three such tabs need 240 pixels and the
  // strip has 176, so it has to scroll.
  for (int i = 0; i < 3; ++i) tabs->AddTab(Box(10, 10), nullptr, 80);
  window->ShowWindowTree();
  EXPECT_EQ(tabs->frameRect, (EkRect{12, 0, 187, 19}));
  EXPECT_EQ(tabs->GetTabRect(0), (EkRect{12, 0, 91, 19}));
  EXPECT_FALSE(tabs->downButton->GetFlag(EkControlFlag::enabled));
  EXPECT_TRUE(tabs->upButton->GetFlag(EkControlFlag::enabled));
  // Selecting a tab also scrolls it into view; its right edge lands on the strip's, 187.
  tabs->SetValue(EkValueBinding<int32_t>(2), false);
  EXPECT_EQ(tabs->GetTabRect(2).right, 187);
  EXPECT_TRUE(tabs->downButton->GetFlag(EkControlFlag::enabled));

  // Fit-all: no buttons, the whole width.
  tabs->SetFitAllButtons(true);
  EXPECT_FALSE(tabs->upButton->GetFlag(EkControlFlag::visible));
  EXPECT_EQ(tabs->frameRect, (EkRect{0, 0, 199, 19}));
  EXPECT_EQ(tabs->GetTabRect(2).right, 199);
}

TEST_F(TabSetTest, KeysGoToTheSelectedPagesShortcuts) {
  struct Keys : EkEventTarget {
    void Key(EkOnKeyboardShortcutParams& p) { senders.push_back(p.sender); }
    std::vector<EkControl*> senders;
  } keys;
  EkPanel root(nullptr, "root", true);
  auto* tabs = new EkTabSet(&root, "tabs", true);
  auto* page = new EkControl(&root, "page");
  page->shortcuts.Connect(&keys, &Keys::Key, 'S', EkSystemEvent::CtrlKey, false, 1);
  const EkSystemEvent ctrlS = EkTest::MakeEvent(EkSystemEvent::KeyDown, 0, 0, 'S', 0, EkSystemEvent::CtrlKey);
  EXPECT_EQ(tabs->OnInputEvent(nullptr, ctrlS), 0);  // no tab yet

  tabs->AddTab(Box(10, 10), page);
  EXPECT_EQ(tabs->OnInputEvent(nullptr, ctrlS), 1);
  host.queue.ProcessEvents();
  // The shortcut is connected on the page, yet the target sees the tab set as the sender.
  EXPECT_EQ(keys.senders, (std::vector<EkControl*>{tabs}));
  EkSystemEvent release = ctrlS;
  // The release of the same combination is consumed too, but an additional Shift makes it a
  // different one and the tab set lets it pass.
  release.type = EkSystemEvent::KeyUp;
  EXPECT_EQ(tabs->OnInputEvent(nullptr, release), 1);
  release.modifiers = EkSystemEvent::CtrlKey | EkSystemEvent::ShiftKey;
  EXPECT_EQ(tabs->OnInputEvent(nullptr, release), 0);
  EXPECT_EQ(tabs->OnInputEvent(nullptr, EkTest::MakeEvent(EkSystemEvent::Character, 0, 0, 'S')), 0);

  tabs->AddTab(Box(10, 10), nullptr);
  // The first tab's page still has its shortcut connected; it is not asked, because its tab is no
  // longer the selected one.
  tabs->SetValue(EkValueBinding<int32_t>(1), false);
  EXPECT_EQ(tabs->OnInputEvent(nullptr, ctrlS), 0);  // a tab without a page
}

TEST_F(TabSetTest, ASingleTabNeverScrolls) {
  // Even when it is wider than the strip.
  auto tabs = Make(false, {300});
  tabs->ScrollToTab(0);
  EXPECT_EQ(tabs->scrollOffset, 0);
  for (EkRepeaterButton* button : {tabs->downButton, tabs->upButton}) {
    // Visible and enabled are separate: in scrolling mode the buttons show, but with a single tab
    // there is nowhere to scroll to.
    EXPECT_TRUE(button->GetFlag(EkControlFlag::visible));
    EXPECT_FALSE(button->GetFlag(EkControlFlag::enabled));
  }
  tabs->SetFitAllButtons(true);
  tabs->Refresh();  // no window shows it, so the setter left the buttons alone
  for (EkRepeaterButton* button : {tabs->downButton, tabs->upButton})
    EXPECT_FALSE(button->GetFlag(EkControlFlag::visible));
}

struct Changes : EkEventTarget {
  void Changed(EkOnNotifyParams&) { ++count; }
  int count = 0;
};

// Scripted input through a shown window of 200 x 50 holding a tab set of
// three 40-pixel tabs at (0,0)-(199,19), with pages beside it.
class TabSetInputTest : public TabSetTest {
 protected:
  TabSetInputTest() {
    tabs = EkTest::Place<EkTabSet>(window.get(), "tabs", {0, 0, 199, 19}, true);
    for (int i = 0; i < 3; ++i) {
      // The pages lie on top of one another, so the tab set must keep exactly one of them visible.
      pages[i] = EkTest::Place<EkControl>(window.get(), "page", {0, 20, 199, 49});
      tabs->AddTab(Box(10, 10), pages[i], 40);
    }
    tabs->OnChanged.Connect(&changes, &Changes::Changed);
    window->ShowWindowTree();
  }
  int32_t Send(int32_t type, int32_t x, int32_t y, int32_t key = 0) {
    return window->DispatchEvent(EkTest::MakeEvent(type, x, y, key));
  }
  // Runs the queue, then returns the count and resets it, so each call reports only the notices
  // since the previous one.
  int Posted() {
    host.queue.ProcessEvents();
    return std::exchange(changes.count, 0);
  }
  // Index of the one visible page; -1 if none is visible and -2 if several are.
  int32_t Shown() {
    int32_t shown = -1;
    for (int i = 0; i < 3; ++i)
      if (pages[i]->GetFlag(EkControlFlag::visible)) shown = shown == -1 ? i : -2;
    return shown;
  }

  // The base class has built host before this window is made, and host is destroyed after it. The
  // tab set and the pages are plain pointers into the window's tree.
  std::unique_ptr<EkWindow> window = EkTest::MakeTestWindow("w", 200, 50);
  EkTabSet* tabs;
  EkControl* pages[3];
  Changes changes;
};

TEST_F(TabSetInputTest, ClicksAndArrowsSelectAndPost) {
  using Ev = EkSystemEvent;
  const EkRect second = tabs->GetTabRect(1);
  const int32_t x1 = (second.left + second.right) / 2;
  EXPECT_EQ(Send(Ev::LeftDown, x1, 10), 1);
  Send(Ev::LeftUp, x1, 10);
  EXPECT_EQ(tabs->GetSelected(), 1);
  EXPECT_EQ(Shown(), 1);
  // The click sets the hover by itself, without a move before it.
  EXPECT_EQ(tabs->hover, 1);
  EXPECT_EQ(Posted(), 1);
  // The selected tab again, and a click beside the tabs: nothing changes.
  Send(Ev::LeftDown, x1, 10);
  Send(Ev::LeftUp, x1, 10);
  const int32_t beyond = tabs->GetTabRect(2).right + 5;
  Send(Ev::LeftDown, beyond, 10);
  Send(Ev::LeftUp, beyond, 10);
  EXPECT_EQ(tabs->GetSelected(), 1);
  EXPECT_EQ(Posted(), 0);

  // The steps depend on their order: each starts from the selection the previous one left, the
  // first from tab 1. Selection stops at both ends and does not wrap round, and key releases are
  // consumed without posting.
  struct Key {
    int32_t type, key, answer, selected, posted;
  } keys[] = {
      {Ev::KeyDown, 39, 1, 2, 1}, {Ev::KeyUp, 39, 1, 2, 0},    // Right
      {Ev::KeyDown, 39, 1, 2, 0},                              // from the last tab: consumed, nothing
      {Ev::KeyDown, 37, 1, 1, 1}, {Ev::KeyDown, 37, 1, 0, 1},  // Left twice
      {Ev::KeyDown, 37, 1, 0, 0}, {Ev::KeyUp, 37, 1, 0, 0},   {Ev::KeyDown, 65, 0, 0, 0},  // 'A' is not the tab set's
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(std::to_string(k.type) + " " + std::to_string(k.key));
    // The event goes straight to the tab set, so the result does not depend on which control has
    // the focus.
    EXPECT_EQ(tabs->OnEvent(EkTest::MakeEvent(k.type, 0, 0, k.key)), k.answer);
    EXPECT_EQ(tabs->GetSelected(), k.selected);
    EXPECT_EQ(Posted(), k.posted);
  }
  EXPECT_EQ(Shown(), 0);
}

TEST_F(TabSetInputTest, HoverFollowsThePointerAndRightClicksAreConsumed) {
  using Ev = EkSystemEvent;
  const EkRect third = tabs->GetTabRect(2);
  EXPECT_EQ(Send(Ev::MouseMove, third.left + 2, 5), 1);
  EXPECT_EQ(tabs->hover, 2);
  Send(Ev::MouseMove, third.right + 20, 5);
  EXPECT_EQ(tabs->hover, -1);
  // Hovers a tab again, so that the -1 below can only come from the leave event.
  Send(Ev::MouseMove, third.left + 2, 5);
  tabs->OnEvent(EkTest::MakeEvent(Ev::MouseLeave));
  EXPECT_EQ(tabs->hover, -1);

  // With fit-all no menu, without it the tab menu's window; nothing is
  // selected and the press ends either way.
  for (bool fitAll : {true, false}) {
    tabs->SetFitAllButtons(fitAll);
    EXPECT_EQ(Send(Ev::RightDown, third.left + 2, 5), 1);
    EXPECT_EQ(Send(Ev::RightUp, third.left + 2, 5), 1);
    EXPECT_FALSE(tabs->GetFlag(EkControlFlag::rightPressed));
    EXPECT_EQ(window->captureChild, nullptr);
    // The test's own window counts as one and the menu's as the second. Fit-all goes first, while
    // no menu has been opened.
    EXPECT_EQ(host.windows.size(), fitAll ? 1u : 2u);
    EXPECT_EQ(tabs->GetSelected(), 0);
    EXPECT_EQ(Posted(), 0);
  }
}

// Paints each tab as a filled, outlined box: the selected one white, the others grey.
class TabPaintingStyle : public EkTest::EkTestStyle {
 public:
  void DrawTabSetItem(EkWindowClient*, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      bool selected) override {
    EkColor fill = selected ? EkColor{0xFF, 0xFF, 0xFF, 0xFF} : EkColor{0xA0, 0xA0, 0xA0, 0xFF};
    drawer->FillRectangle(x1, y1, x2, y2, fill, EkColorOp::Copy);
    // Drawn after the fill, which covers the same rectangle and would hide the outline.
    drawer->Rectangle(x1, y1, x2, y2, EkColor{0x20, 0x20, 0x20, 0xFF}, EkColorOp::Copy);
  }
};

TEST_F(TabSetTest, GoldenThreeTabsWithTheSelectedOnTop) {
  TabPaintingStyle style;
  style.metrics[EkStdSize::TabSetLeftSize] = 5;
  style.metrics[EkStdSize::TabSetRightSize] = 5;
  style.metrics[EkStdSize::TabSetOverlapSize] = 8;
  // The style is a local of this test, so the host may refer to it only until the end of the body.
  host.defaultStyle = &style;
  struct Case {
    int32_t type;
    const char* golden;
  } cases[] = {{EkControlType::TabSet, "tabset_three"}, {EkControlType::NoBackground, "tabset_three_plain"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    EkTabSet tabs(nullptr, "tabs", true);
    tabs.controlType = c.type;
    tabs.sizex = 120;
    tabs.sizey = 24;
    tabs.frameRect = {0, 0, 119, 23};
    tabs.AddTab(Box(10, 10, {0x00, 0x00, 0xC0, 0xFF}), nullptr, 20);
    tabs.AddTab(Box(10, 10, {0x00, 0xA0, 0x00, 0xFF}), nullptr, 20);
    tabs.AddTab(Box(10, 10, {0xC0, 0x00, 0x00, 0xFF}), nullptr, 20);
    // The middle tab is selected because it overlaps a neighbour on either side, so it must be
    // painted after both.
    tabs.SetValue(EkValueBinding<int32_t>(1), false);
    EkTest::EkFixedStyleDrawer canvas(120, 24);
    canvas.colors[EkStdColor::Shape] = EkColor{0x40, 0x80, 0xC0, 0xFF};
    // A known background makes pixels the tab set leaves alone comparable with the golden.
    EkDrawerToEkBitmap::FillRectangleCopy(canvas.target, 0, 0, 119, 23, EkColor{0xF0, 0xF0, 0xF0, 0xFF});
    tabs.Paint(&canvas);
    EXPECT_TRUE(EkTest::MatchesGolden(canvas.target, c.golden));
    // The selected tab (37..82) covers where its neighbours' contents reach under it.
    if (c.type == EkControlType::TabSet) {
      // Row 12 of a bitmap 120 pixels wide. The neighbours cover 0..45 and 74..119, and with sides
      // of 5 their content areas are 5..40 and 79..114, so 40 and 80 lie inside them. Of the
      // colours used here only the selected tab's white has a green of 0xFF.
      for (int32_t x : {40, 80}) EXPECT_EQ(canvas.target.Pixels()[12 * 120 + x].g, 0xFF) << x;
    }
  }
  // Must come before the local style is destroyed, since host outlives this body; an early return
  // above would leave the pointer dangling.
  host.defaultStyle = &host.style;
}

}  // namespace
