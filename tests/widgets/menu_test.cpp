// Pop-up menus on the window-system double: the key table of a two-level
// chain, hovering sub-menus open and shut, focus loss, the notify target,
// measuring into columns within the work area, placement at the screen
// edges, cursors and the menu XML.
#include "widgets/menus/ek_menu.h"

#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "platform/ek_bitmap.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "tests/values/value_test_util.h"
#include "tests/widgets/fixed_content.h"
#include "values/ek_value_number.h"
#include "widgets/ek_key_codes.h"
#include "widgets/ek_tab_set.h"
#include "widgets/ek_value_controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using EkTest::Box;
using EkTest::MakeEvent;
using Ev = EkSystemEvent;

// Records the MenuClosed events it is sent and the keys forwarded to it.
class Target : public EkWindow {
 public:
  Target() : EkWindow(nullptr, "target", "target", 1) {}
  int32_t OnEvent(const EkSystemEvent& event) override {
    // MenuClosed carries two kinds of news. MenuFocusLeft means that the focus went to
    // otherControl while the menus are still open; other results mean that the menu has ended.
    // Testing for the first kind first keeps it out of the closed list.
    if (event.type == Ev::MenuClosed && event.menuResult == Ev::MenuFocusLeft)
      focusLeftFor.push_back(event.otherControl);
    else if (event.type == Ev::MenuClosed)
      closed.push_back({event.menu, event.menuResult});
    if (event.type == Ev::KeyDown) keys.push_back(event.keyCode);
    // Takes every event and does not call the base class, so nothing but the recording happens.
    return 1;
  }
  struct Closed {
    EkWindowClient* menu;
    int32_t result;
  };
  std::vector<Closed> closed;
  std::vector<EkWindowClient*> focusLeftFor;  // where the focus went, for each report that it left the chain
  std::vector<int32_t> keys;
};

struct Chosen : EkEventTarget {
  // The cast holds because the tests connect this to OnChosen of menu items only. Values are
  // stored when the event is delivered, which takes a run of the queue.
  void On(EkOnNotifyParams& p) { items.push_back(static_cast<EkMenuItem*>(p.sender)->Value); }
  std::vector<int32_t> items;
};

EkMenuItem* Item(int32_t value, int32_t width = 50, int32_t height = 10) {
  return new EkMenuItem(Box(width, height), value);
}

// A top menu of four items: "a" (10), "sub" opening a menu of 20 and 21,
// "off" disabled with a sub-menu of its own, and "none" (-1).
class MenuTest : public ::testing::Test {
 protected:
  // Indices into the top menu; they must follow the order in which the constructor adds the items.
  enum { kA, kSub, kOff, kNone };

  MenuTest() {
    host.style.testRenderer.drawer = &measure;
    host.style.metrics[EkStdSize::DefaultListBoxItemHeight] = 20;
    host.style.metrics[EkStdSize::ListBoxItemCheckBoxSize] = 8;
    host.style.icons[EkStdIcon::Right] = &right;
    // One monitor of 800 x 600 whose work area is the whole screen; the corners are inclusive.
    system().monitors = {{{0, 0, 799, 599}, {0, 0, 799, 599}}};
    top = std::make_unique<EkMenu>(nullptr, "top");
    sub = new EkMenu(nullptr, "sub");
    off = new EkMenu(nullptr, "off");
    sub->AddItem(Item(20));
    sub->AddItem(Item(21));
    off->AddItem(Item(30));
    top->AddItem(Item(10));
    // Adds the openers at index 1 and 2, matching kSub and kOff. The items own their menus, so sub
    // and off are borrowed pointers that end with the top menu.
    for (EkMenu* m : {sub, off}) {
      EkMenuItem* owner = Item(0);
      owner->SubMenu = m;
      owner->OwnsSubMenu = 1;
      top->AddItem(owner);
    }
    // Clears just the Enabled bit and keeps the others. The cast is there because ~ works on a
    // wider integer.
    top->GetItemAt(kOff)->flags &= static_cast<uint8_t>(~EkListItemFlags::Enabled);
    top->AddItem(Item(-1));
    // Listens to the four top items and, on the next line, to item 21. Items 20 and 30 have no
    // listener, so choosing them would leave the list empty.
    for (int32_t i = 0; i < top->GetItemCount(); ++i) top->GetItemAt(i)->OnChosen.Connect(&chosen, &Chosen::On);
    sub->GetItemAt(1)->OnChosen.Connect(&chosen, &Chosen::On);
  }

  EkTest::EkWindowSystemDouble& system() { return host.windowSystem; }
  static int32_t Key(EkMenu* menu, int32_t key, int32_t type = Ev::KeyDown) {
    return menu->DispatchEvent(MakeEvent(type, 0, 0, key));
  }
  // A pointer event at the centre of item index of menu.
  static void Point(EkMenu* menu, int32_t type, int32_t index) {
    // The rectangle is in the menu's own coordinates, which is what an event sent straight to the
    // menu needs.
    const EkRect r = menu->GetItemRect(index);
    menu->DispatchEvent(MakeEvent(type, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }
  static void FocusLost(EkMenu* menu, EkWindowClient* to) {
    EkSystemEvent event = MakeEvent(Ev::Activation, 0, 0, 0, 0);
    event.otherControl = to;
    menu->DispatchEvent(event);
  }
  // Both the menu's own flag and the state of its window in the double must say visible.
  bool Shown(EkMenu* menu) { return menu->GetFlag(EkControlFlag::visible) && system().WindowOf(menu).visible; }
  void Run() { host.queue.ProcessEvents(); }

  // The host is declared first and so destroyed last, after the top menu and the menus it owns.
  EkTest::EkTestControlHost host;
  EkTest::EkFixedStyleDrawer measure{1, 1};
  EkBitmap right{8, 8, true};
  Chosen chosen;
  std::unique_ptr<EkMenu> top;
  EkMenu* sub = nullptr;
  EkMenu* off = nullptr;
};

// ---- Keys and the chain.

TEST_F(MenuTest, TheKeyTableOfAChain) {
  enum On { Top, Sub };
  // One key and the menu it is sent to; the helper does not route keys by focus, so each step
  // names its receiver.
  struct Step {
    On on;
    int32_t key;
  };
  struct Case {
    const char* name;
    int32_t start;
    std::vector<Step> steps;
    bool subShown;
    On focus;
    bool open;              // the top menu after the steps
    int32_t result, value;  // after the run, ended with Escape when still open
  };
  // Result 1 is a choice and 2 a cancel. Right into a sub-menu selects its first item, 20, so a
  // single Down gets to 21 before Enter chooses it.
  const Case cases[] = {
      {"Enter chooses", kA, {{Top, EkKey::Enter}}, false, Top, false, 1, 10},
      {"Space chooses", kA, {{Top, EkKey::Space}}, false, Top, false, 1, 10},
      {"Enter opens a sub-menu and keeps the focus", kSub, {{Top, EkKey::Enter}}, true, Top, true, 2, -1},
      {"Space opens a sub-menu too", kSub, {{Top, EkKey::Space}}, true, Top, true, 2, -1},
      {"Right opens it and moves the focus", kSub, {{Top, EkKey::Right}}, true, Sub, true, 2, -1},
      {"a choice in the sub-menu is the top menu's",
       kSub,
       {{Top, EkKey::Right}, {Sub, EkKey::Down}, {Sub, EkKey::Enter}},
       false,
       Sub,
       false,
       1,
       21},
      {"Escape in the sub-menu closes only the sub-menu",
       kSub,
       {{Top, EkKey::Right}, {Sub, EkKey::Escape}},
       false,
       Top,
       true,
       2,
       -1},
      {"Escape with the focus on the top closes the open sub-menu first",
       kSub,
       {{Top, EkKey::Enter}, {Top, EkKey::Escape}},
       false,
       Top,
       true,
       2,
       -1},
      {"a second Escape closes the top menu",
       kSub,
       {{Top, EkKey::Enter}, {Top, EkKey::Escape}, {Top, EkKey::Escape}},
       false,
       Top,
       false,
       2,
       -1},
      {"Left closes only the sub-menu", kSub, {{Top, EkKey::Right}, {Sub, EkKey::Left}}, false, Top, true, 2, -1},
      {"Left in the top menu closes nothing", kA, {{Top, EkKey::Left}}, false, Top, true, 2, -1},
      {"value -1 chosen counts as no choice", kNone, {{Top, EkKey::Enter}}, false, Top, false, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chosen.items.clear();
    // The steps run inside ShowModal, so the script must be queued before that call. Capturing by
    // reference is fine because the call comes in the same pass of the loop.
    system().modalScripts.push_back([&](EkWindowClient*) {
      top->SetSelectedItem(c.start, false);
      // Gives the focus check a known start: from here only the keys should move the foreground.
      system().foreground = top.get();
      // Every listed key is answered with 1, even Left in the top menu, which closes nothing.
      for (const Step& s : c.steps) EXPECT_EQ(Key(s.on == Top ? top.get() : sub, s.key), 1);
      EXPECT_EQ(Shown(sub), c.subShown);
      EXPECT_FALSE(Shown(off));
      EXPECT_EQ(system().foreground, c.focus == Top ? static_cast<EkWindowClient*>(top.get()) : sub);
      // A modal result of 0 means that the menu has not ended yet.
      EXPECT_EQ(top->modalResult == 0, c.open);
      if (c.open) Key(top.get(), EkKey::Escape);
    });
    EXPECT_EQ(top->ShowModal(nullptr), c.result);
    // A choice made in the sub-menu must arrive in the top menu's ChosenValue, since the caller
    // knows only the top menu.
    EXPECT_EQ(top->ChosenValue, c.value);
    EXPECT_FALSE(Shown(top.get()));
    EXPECT_FALSE(Shown(sub));
    Run();
    // Value -1 is chosen all the same: its event is posted.
    if (c.value != -1 || c.start == kNone) {
      EXPECT_EQ(chosen.items, std::vector<int32_t>{c.value});
      // Choosing the item of value -1 gives the same result 2 and value -1 as a cancel; ChosenItem
      // being set is what tells them apart.
      EXPECT_NE(top->ChosenItem, nullptr);
    } else {
      EXPECT_TRUE(chosen.items.empty());
    }
  }
}

TEST_F(MenuTest, ADisabledItemNeverOpensItsSubMenu) {
  top->Show(nullptr);
  top->SetSelectedItem(kOff, false);
  // Tries the keys first, then hovering and a full click, and drains the queue so that a posted
  // opening would show up.
  for (int32_t key : {EkKey::Enter, EkKey::Space, EkKey::Right}) Key(top.get(), key);
  Point(top.get(), Ev::MouseMove, kOff);
  Point(top.get(), Ev::LeftDown, kOff);
  Point(top.get(), Ev::LeftUp, kOff);
  Run();
  EXPECT_FALSE(Shown(off));
  // The attempts must not close the menu either, and its SubMenu pointer stays null because no
  // sub-menu was opened.
  EXPECT_TRUE(Shown(top.get()));
  EXPECT_EQ(top->SubMenu, nullptr);
}

TEST_F(MenuTest, KeyUpsOfTheMenuKeysStopAtTheMenu) {
  top->Show(nullptr);
  // Starts on the opener, where the press of Enter, Space or Right would open the sub-menu; a
  // release that acted like a press would be seen at once.
  top->SetSelectedItem(kSub, false);
  for (int32_t key : {EkKey::Enter, EkKey::Escape, EkKey::Space, EkKey::Left, EkKey::Right}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(top->OnEvent(MakeEvent(Ev::KeyUp, 0, 0, key)), 1);
    EXPECT_TRUE(Shown(top.get()));
    EXPECT_FALSE(Shown(sub));
    EXPECT_EQ(top->current, kSub);
  }
}

TEST_F(MenuTest, HoveringOpensSubMenusAndShowsTheSameOneAgain) {
  top->Show(nullptr);
  // Goes onto the opener, off it, on again and off to another item, so the same sub-menu is opened
  // a second time after being shut.
  const std::vector<std::pair<int32_t, bool>> path = {{kSub, true}, {kA, false}, {kSub, true}, {kNone, false}};
  for (auto [index, open] : path) {
    Point(top.get(), Ev::MouseMove, index);
    Run();
    EXPECT_EQ(Shown(sub), open) << index;
    // Hovering opens the sub-menu but leaves the foreground with the top menu, unlike Right, which
    // moves it.
    EXPECT_EQ(system().foreground, static_cast<EkWindowClient*>(top.get()));
  }
  // Opened level with its item, at the parent's right edge.
  Point(top.get(), Ev::MouseMove, kSub);
  Run();
  // posx + sizex is the first column to the right of the parent. The item's top is relative to the
  // menu, so the menu's posy is added.
  EXPECT_EQ(sub->posx, top->posx + top->sizex);
  EXPECT_EQ(sub->posy, top->posy + top->GetItemRect(kSub).top);
  // A click on the sub-menu's item chooses it and closes the chain.
  Point(sub, Ev::MouseMove, 1);
  Point(sub, Ev::LeftDown, 1);
  Point(sub, Ev::LeftUp, 1);
  // The queue is not run here: the chosen value, the result and the closing are in place as soon
  // as the button is released.
  EXPECT_EQ(top->ChosenValue, 21);
  EXPECT_EQ(top->modalResult, 1);
  EXPECT_FALSE(Shown(top.get()));
  EXPECT_FALSE(Shown(sub));
}

TEST_F(MenuTest, FocusLeavingTheChainCancelsAFreeStandingMenu) {
  EkWindow foreign(nullptr, "foreign", "foreign", 1);
  struct Case {
    const char* name;
    bool toForeign;  // else to the sub-menu and back
    bool open;
  } cases[] = {{"between the menus of the chain", false, true}, {"to another window", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    top->Show(nullptr);
    top->SetSelectedItem(kSub, false);
    Key(top.get(), EkKey::Right);
    if (c.toForeign) {
      FocusLost(sub, &foreign);
    } else {
      // Moves the focus into the sub-menu and back again; neither step leaves the chain, so
      // nothing may close.
      FocusLost(top.get(), sub);
      FocusLost(sub, top.get());
    }
    EXPECT_EQ(Shown(top.get()), c.open);
    EXPECT_EQ(Shown(sub), c.open);
    EXPECT_EQ(top->ChosenValue, -1);
    if (!c.open) {
      // Without a notify target, the focus leaving counts as a cancel: result 2 and no chosen
      // value.
      EXPECT_EQ(top->modalResult, 2);
    }
    // Closes what the first case leaves open, so that the next one starts from a closed chain.
    top->CloseWindowTree();
  }
}

TEST_F(MenuTest, AMenuWithANotifyTargetReportsItsEndAndOutlivesFocusLoss) {
  Target target;
  EkWindow foreign(nullptr, "foreign", "foreign", 1);
  struct Case {
    const char* name;
    int32_t key;
    int32_t result;
  } cases[] = {{"chosen", EkKey::Enter, 1}, {"cancelled", EkKey::Escape, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target.closed.clear();
    target.focusLeftFor.clear();
    // The target passed here is what changes the handling of a lost focus: the menus report it and
    // stay open.
    top->ShowAt(100, 50, nullptr, &target);
    EXPECT_EQ(system().WindowOf(top.get()).rect.left, 100);
    EXPECT_EQ(system().WindowOf(top.get()).rect.top, 50);
    top->SetSelectedItem(kSub, false);
    Key(top.get(), EkKey::Right);
    // The target learns where the focus went when it leaves the chain, and
    // the menus stay open for it to decide.
    FocusLost(top.get(), sub);
    // Of the three losses the one into the sub-menu stays within the chain and is not reported.
    // The other two are, in order, the second with null because no window is named.
    FocusLost(top.get(), &foreign);
    FocusLost(sub, nullptr);
    EXPECT_EQ(target.focusLeftFor, (std::vector<EkWindowClient*>{&foreign, nullptr}));
    EXPECT_TRUE(target.closed.empty());
    EXPECT_TRUE(Shown(top.get()));
    EXPECT_TRUE(Shown(sub));
    // Escape closes the sub-menu first, then the chain.
    Key(sub, c.key);
    if (c.key == EkKey::Escape) {
      EXPECT_TRUE(target.closed.empty());
      EXPECT_FALSE(Shown(sub));
      Key(top.get(), c.key);
    }
    ASSERT_EQ(target.closed.size(), 1u);
    // The report names the top menu even when the choice was made in its sub-menu, and it comes
    // exactly once.
    EXPECT_EQ(target.closed[0].menu, static_cast<EkWindowClient*>(top.get()));
    EXPECT_EQ(target.closed[0].result, c.result);
    // The target closes the top menu; the chain below is shut already.
    EXPECT_TRUE(Shown(top.get()));
    EXPECT_FALSE(Shown(sub));
    // Plays the target's part: after its report the top menu stays visible until somebody hides
    // it.
    top->HideWindowTree();
  }
  // Left and Right with nothing to open go to the target.
  top->ShowAt(0, 0, nullptr, &target);
  // Item kA has no sub-menu, so Right has nothing to open and Left nothing to close; both are
  // passed on in the order pressed.
  top->SetSelectedItem(kA, false);
  Key(top.get(), EkKey::Left);
  Key(top.get(), EkKey::Right);
  EXPECT_EQ(target.keys, (std::vector<int32_t>{EkKey::Left, EkKey::Right}));
}

// ---- Measuring and placement.

TEST_F(MenuTest, ColumnsRowsAndTheSubMenuColumn) {
  struct Case {
    const char* name;
    int32_t workHeight, count;
    bool withSubMenu, checks;
    int32_t columns, width, height;
  };
  // Items 50 x 10 in rows of 20; an item is 50 + 4 wide, the sub-menu
  // column 8 + 12, the check room 8 + 2 * 4.
  const Case cases[] = {
      {"one column", 600, 5, false, false, 1, 54, 100},
      {"one item is one row", 600, 1, false, false, 1, 54, 20},
      {"70 items in 600", 600, 70, false, false, 3, 162, 480},
      {"a sub-menu widens every row", 600, 5, true, false, 1, 74, 100},
      {"item checks", 600, 5, false, true, 1, 70, 100},
      {"columns capped by the width, rows by the work area", 600, 100000, false, false, 14, 756, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bottom edge is inclusive, so a work height of 600 becomes 599.
    system().monitors = {{{0, 0, 799, c.workHeight - 1}, {0, 0, 799, c.workHeight - 1}}};
    EkMenu menu(nullptr, "m");
    menu.SetListFlag(EkMenu::ItemChecks, c.checks);
    for (int32_t i = 0; i < c.count; ++i) menu.AddItemValue(Item(i));
    // Only lent: OwnsSubMenu is not set, because the fixture's opener owns this menu. The link is
    // cut again at the end of the pass, before the local menu is destroyed.
    if (c.withSubMenu) menu.GetItemAt(0)->SubMenu = sub;
    int32_t w = 0, h = 0;
    menu.GetContentMinimalSize(w, h);
    // With 600 / 20 = 30 rows to a column, 70 items need 3 columns: 3 * 54 = 162 wide, and 24 rows
    // make 480. For 100000 items the width allows 800 / 54, so 14 columns, and the height stops at
    // 600 although the items do not fit.
    EXPECT_EQ(menu.columnCount, c.columns);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(menu.GetItemHeight(), 20);
    menu.GetItemAt(0)->SubMenu = nullptr;
  }
}

TEST_F(MenuTest, AHugeMenuStaysInTheWorkAreaAndEndReachesTheLastItem) {
  EkMenu menu(nullptr, "m");
  for (int32_t i = 0; i < 100000; ++i) menu.AddItemValue(Item(i));
  // Show without a position opens the menu at the pointer, so this puts it near the top left
  // corner.
  system().screenMouse = {10, 10};
  menu.Show(nullptr);
  EXPECT_LE(menu.sizey, 600);
  // The scroll bar stays hidden even though the items cannot all be in view; End must still bring
  // the last one in.
  EXPECT_FALSE(menu.scrollBar->GetFlag(EkControlFlag::visible));
  Key(&menu, EkKey::End);
  EXPECT_EQ(menu.current, 99999);
  const EkRect r = menu.GetItemRect(99999);
  // Rules out an empty rectangle, which could otherwise meet the check of the bottom edge without
  // the item being in view.
  EXPECT_LE(r.top, r.bottom);
  EXPECT_LE(r.bottom, menu.clientRect.bottom);
  menu.CloseWindowTree();
}

TEST_F(MenuTest, MenusEndOnTheScreenEdgesAndSubMenusShiftLeft) {
  struct Case {
    const char* name;
    EkPoint mouse;
    EkPoint at;  // -1: the window's right or bottom edge is the screen's
  } cases[] = {
      {"at the cursor", {100, 100}, {100, 100}},
      {"near the right and bottom edges", {790, 595}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system().screenMouse = c.mouse;
    top->Show(nullptr);
    const EkRect r = system().WindowOf(top.get()).rect;
    // In the first case the menu fits and its top left corner is the pointer. In the second, (790,
    // 595) leaves too little room, so the menu is moved until it ends at 799 and 599.
    if (c.at.x >= 0) {
      EXPECT_EQ(r.left, c.at.x);
      EXPECT_EQ(r.top, c.at.y);
    } else {
      EXPECT_EQ(r.right, 799);
      EXPECT_EQ(r.bottom, 599);
      // The sub-menu would pass the right edge: it ends on it.
      top->SetSelectedItem(kSub, true);
      Run();
      ASSERT_TRUE(Shown(sub));
      EXPECT_EQ(system().WindowOf(sub).rect.right, 799);
    }
    top->CloseWindowTree();
  }
}

TEST_F(MenuTest, TheCursorIsALinkOverItemsOnly) {
  EkMenu menu(nullptr, "m");
  menu.AddItemValue(Item(1));  // one row in a menu at least two rows high
  menu.Show(nullptr);
  EkCursor* cursor = nullptr;
  const EkRect r = menu.GetItemRect(0);
  EXPECT_EQ(menu.HitTest(r.left + 1, r.top + 1, cursor), EkStdCursor::Link);
  // Five pixels under the single row is still inside the menu but on no item, so the answer is the
  // No cursor.
  EXPECT_EQ(menu.HitTest(r.left + 1, r.bottom + 5, cursor), EkStdCursor::No);
  menu.CloseWindowTree();
}

// ---- XML.

TEST_F(MenuTest, XmlItemsAndSubMenus) {
  auto doc = values_test::ParseXml(
      "<menu><item text=\"A\" id=\"1\" icon=\"ok\"/><item text=\"B\"><item text=\"C\" id=\"3\"/></item></menu>");
  EkMenu menu(nullptr, "m");
  menu.LoadFromXml(*doc);
  ASSERT_EQ(menu.GetItemCount(), 2);
  EXPECT_EQ(menu.GetItemAt(0)->Value, 1);
  EXPECT_EQ(menu.GetItemAt(0)->SubMenu, nullptr);
  EkMenuItem* b = menu.GetItemAt(1);
  // An item without an id gets value 0.
  EXPECT_EQ(b->Value, 0);
  ASSERT_NE(b->SubMenu, nullptr);
  // Sub-menus made from XML belong to their items, so the caller has nothing to free.
  EXPECT_EQ(b->OwnsSubMenu, 1);
  ASSERT_EQ(b->SubMenu->GetItemCount(), 1);
  EXPECT_EQ(b->SubMenu->GetItemAt(0)->Value, 3);
  EXPECT_NE(menu.GetItemAt(0)->Content->stml, nullptr);  // the STML row
}

TEST_F(MenuTest, HostileXmlIsRefused) {
  // Builds the given number of item levels: levels - 1 wrapping items and a leaf. So nested(16)
  // has 15 wrappers and is still accepted, and nested(17) is one level too many.
  auto nested = [](int32_t levels) {
    std::string xml = "<menu>";
    for (int32_t i = 1; i < levels; ++i) xml += "<item text=\"x\">";
    xml += "<item text=\"leaf\"/>";
    for (int32_t i = 1; i < levels; ++i) xml += "</item>";
    return xml + "</menu>";
  };
  // Each of the 1025 items holds one child and therefore needs a sub-menu. The nesting is just two
  // deep, so it is the count that gets refused.
  std::string wide = "<menu>";
  for (int32_t i = 0; i < 1025; ++i) wide += "<item><item/></item>";
  wide += "</menu>";
  struct Case {
    const char* name;
    std::string xml;
    const char* error;  // null: accepted
  };
  const Case cases[] = {
      {"16 levels", nested(16), nullptr},
      {"17 levels", nested(17), "Menu is nested too deeply."},
      {"1,025 sub-menus", wide, "Too many sub-menus (1025)."},
      {"an id beyond 32 bits", "<menu><item id=\"99999999999\"/></menu>",
       "Invalid value (99999999999) of attribute (id)."},
      {"a list attribute out of range", "<menu columncount=\"0\"/>", "Invalid value (0) of attribute (columncount)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = values_test::ParseXml(c.xml);
    EkMenu menu(nullptr, "m");
    // A null error marks input that must load; the remaining cases must throw with exactly the
    // given text.
    if (c.error == nullptr) {
      EXPECT_NO_THROW(menu.LoadFromXml(*doc));
      continue;
    }
    try {
      menu.LoadFromXml(*doc);
      // Reached only when LoadFromXml did not throw.
      ADD_FAILURE() << "accepted";
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message().Utf8(), c.error);
    }
    // The bad id is left out of this check, so nothing is promised about the items present after
    // that failure.
    if (std::string(c.name) != "an id beyond 32 bits") {
      EXPECT_EQ(menu.GetItemCount(), 0);  // refused before anything was made
    }
  }
}

// ---- Goldens.

class MenuGolden : public MenuTest {
 protected:
  MenuGolden() {
    host.style.paintFrames = true;
    host.style.typeFrameColor[EkControlType::Menu] = EkColor{0xF4, 0xF4, 0xF4, 255};
    measure.fonts.fill(&font);
    ok.SetAll(EkColor{0x20, 0xA0, 0x20, 255});
    // The base fixture has already registered this bitmap as the Right icon by address, so filling
    // it here changes what is painted.
    right.SetAll(EkColor{0xE0, 0x80, 0x10, 255});
    measure.icons[EkStdIcon::Ok] = &ok;
    measure.metrics[EkStdSize::MaxStdIconSizeX] = 12;
    system().screenMouse = {10, 10};
  }
  // The shown menu painted on a canvas of its size.
  void Expect(EkMenu& menu, const char* golden) {
    // The menu is measured with the fixture's drawer but painted on this one. Font, Ok icon and
    // icon width must be the same on both, or the painted rows would not match the measured ones.
    EkTest::EkFixedStyleDrawer canvas(menu.sizex, menu.sizey);
    canvas.fonts.fill(&font);
    canvas.icons[EkStdIcon::Ok] = &ok;
    canvas.icons[EkStdIcon::Right] = &right;
    canvas.metrics[EkStdSize::MaxStdIconSizeX] = 12;
    canvas.colors[EkStdColor::Text] = EkColor{0x10, 0x10, 0x10, 255};
    // The background goes first, since it would cover the items if painted after them.
    menu.PaintBackground(&canvas);
    menu.Paint(&canvas);
    EXPECT_TRUE(EkTest::MatchesGolden(canvas.target, golden));
  }

  EkTest::EkFontDouble font{5, 9};
  EkBitmap ok{10, 10, true};
};

TEST_F(MenuGolden, IconsASubMenuMarkerADisabledItemAndTheCurrentOne) {
  EkMenu menu(nullptr, "m");
  EkMenu more(nullptr, "more");
  more.AddItem(new EkMenuItem(EkString("x"), -1, 1));
  menu.AddItem(new EkMenuItem(EkString("Open"), EkStdIcon::Ok, 1));
  auto* opener = new EkMenuItem(EkString("More"), -1, 2);
  // The sub-menu is a local and is not marked as owned, so the item must not delete it.
  opener->SubMenu = &more;
  menu.AddItem(opener);
  menu.AddItem(new EkMenuItem(EkString("Off"), EkStdIcon::Ok, 3));
  menu.GetItemAt(2)->flags &= static_cast<uint8_t>(~EkListItemFlags::Enabled);
  menu.AddItem(new EkMenuItem(EkString("Title"), EkString("two lines"), -1, 4));
  menu.Show(nullptr);
  // Highlights the opener without opening its sub-menu, so the golden shows the marker and the
  // current row together.
  menu.SetSelectedItem(1, false);
  Expect(menu, "menu_submenu");
  // Cuts the link before the locals go: more is destroyed before menu, whose item would otherwise
  // point to a dead menu.
  menu.GetItemAt(1)->SubMenu = nullptr;
  menu.CloseWindowTree();
}

TEST_F(MenuGolden, ColumnsInASmallWorkArea) {
  // A work area 100 high holds 5 rows of 20, so 12 items need 3 columns.
  system().monitors = {{{0, 0, 799, 99}, {0, 0, 799, 99}}};
  EkMenu menu(nullptr, "m");
  for (int32_t i = 1; i <= 12; ++i) menu.AddItem(new EkMenuItem(EkString(std::to_string(i).c_str()), -1, i));
  menu.Show(nullptr);
  menu.SetSelectedItem(6, false);
  EXPECT_EQ(menu.columnCount, 3);
  Expect(menu, "menu_columns");
  menu.CloseWindowTree();
}

// ---- The tab set's and the switcher's menus.

struct Changes : EkEventTarget {
  // Counts the notifications and ignores their contents; the tests compare the number to show that
  // a cancel changes nothing.
  void Changed(EkOnNotifyParams&) { ++count; }
  int count = 0;
};

TEST_F(MenuTest, ATabSetOffersItsTabsInAMenu) {
  struct Case {
    const char* name;
    bool fitAll;
    int32_t key;  // on the menu's third item
    int32_t selected, changes;
  } cases[] = {
      {"chosen", false, EkKey::Enter, 2, 1},
      {"cancelled", false, EkKey::Escape, 0, 0},
      {"every tab fits: no menu", true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EkWindow window(nullptr, "w", "w", 1);
    auto* tabs = new EkTabSet(&window, "tabs", c.fitAll);
    for (int32_t i = 0; i < 3; ++i) tabs->AddTab(Box(20, 10), nullptr, 0);
    Changes changes;
    tabs->OnChanged.Connect(&changes, &Changes::Changed);
    tabs->OnEvent(MakeEvent(Ev::RightDown));
    // The release is what brings the menu up; the second right click further down sends nothing
    // else.
    tabs->OnEvent(MakeEvent(Ev::RightUp));
    if (c.fitAll) {
      // With fitAll set the tab set makes no menu at all, so the rest of the pass does not apply.
      EXPECT_EQ(tabs->tabMenu, nullptr);
      continue;
    }
    EkMenu* menu = tabs->tabMenu;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetID().Utf8(), "MixerModeMenu");
    ASSERT_EQ(menu->GetItemCount(), 3);
    // The menu item refers to the tab's own content instead of a copy.
    EXPECT_TRUE(menu->GetItemAt(1)->Content.SharesWith(tabs->tabs[1].content));
    EXPECT_TRUE(Shown(menu));
    menu->SetSelectedItem(2, false);
    Key(menu, c.key);
    // The choice takes effect through the queue, so the selection is read only after this run.
    Run();
    EXPECT_FALSE(Shown(menu));
    EXPECT_EQ(tabs->GetSelected(), c.selected);
    EXPECT_EQ(changes.count, c.changes);
    // A second right click replaces the menu.
    tabs->OnEvent(MakeEvent(Ev::RightUp));
    EXPECT_NE(tabs->tabMenu, nullptr);
  }
}

TEST_F(MenuTest, ASwitcherOffersTheStepsOfADiscreteValue) {
  // Both variables are declared before the window because the switchers' values refer to them and
  // must not outlive them.
  int whole = 0;
  double continuous = 0.5;
  EkWindow window(nullptr, "w", "w", 1);
  auto* discrete = new EkSwitcher(&window, "d", new EkValueInt(EkValueRef<int>(&whole), 0, 2), true);
  auto* smooth = new EkSwitcher(&window, "s", new EkValueDouble(EkValueRef<double>(&continuous), 0, 1), true);
  Changes changes;
  discrete->OnChanged.Connect(&changes, &Changes::Changed);
  EXPECT_EQ(discrete->OnEvent(MakeEvent(Ev::KeyDown, 0, 0, EkKey::Enter)), 1);
  EkMenu* menu = discrete->valueMenu;
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->GetItemCount(), 3);
  EXPECT_TRUE(Shown(menu));
  // The range 0 to 2 gives three items whose values are the steps in order.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(menu->GetItemAt(i)->Value, i);
  menu->SetSelectedItem(2, false);
  Key(menu, EkKey::Enter);
  Run();
  // Choosing the third item writes 2 through the reference into the variable, and the change is
  // notified once.
  EXPECT_EQ(whole, 2);
  EXPECT_EQ(changes.count, 1);
  smooth->OnEvent(MakeEvent(Ev::KeyDown, 0, 0, EkKey::Enter));
  // A continuous value has no steps to list, so neither Enter nor the direct call makes a menu.
  smooth->ShowValueMenu();
  EXPECT_EQ(smooth->valueMenu, nullptr);
}

}  // namespace
