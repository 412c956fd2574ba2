// Menu bars on the window-system double: entry geometry and measuring,
// dropping menus down and switching them, choices and cancels reported
// through OnMenu, entries without a menu, the keys, focus and the pointer
// leaving, disabled entries, menus deleted elsewhere, the XML and goldens of
// a bar and of a combo edit.
#include "widgets/menus/ek_menu_bar.h"

#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_render.h"
#include "tests/support/ek_test_style.h"
#include "tests/values/value_test_util.h"
#include "tests/widgets/fixed_content.h"
#include "widgets/ek_button.h"
#include "widgets/ek_key_codes.h"
#include "widgets/menus/ek_combo_edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using EkTest::Box;
using EkTest::MakeEvent;
using Ev = EkSystemEvent;
using Entry = EkMenuBar::Item;

// Collects what the bar reports through OnMenu and what its entries report through OnClick. Both
// lists append in order of arrival, so a test can check the number of reports as well as their
// content. The pointers are borrowed and can be compared only while the menus and entries exist.
struct Reports : EkEventTarget {
  struct Menu {
    EkMenu* menu;
    EkMenuItem* item;
    EkObject* entry;
  };
  void OnMenu(EkOnMenuParams& p) { menus.push_back({p.menu, p.item, p.entry}); }
  void OnClick(EkOnNotifyParams& p) { clicks.push_back(p.sender); }
  std::vector<Menu> menus;
  std::vector<EkObject*> clicks;
};

// Gives one 30 x 10 item for each value, in the order listed. The menu is a bare allocation, so
// the caller must hand it to an entry or item that owns it, or delete it.
EkMenu* MenuOf(std::initializer_list<int32_t> values) {
  auto* menu = new EkMenu(nullptr, "m");
  for (int32_t v : values) menu->AddItemValue(new EkMenuItem(Box(30, 10), v));
  return menu;
}

// A window at (100, 50) holding a bar at (10, 5) of 300 x 20 with the metrics
// L 4, R 4, O 2.
class MenuBarTest : public ::testing::Test {
 protected:
  MenuBarTest() {
    host.style.testRenderer.drawer = &measure;
    host.style.metrics[EkStdSize::DefaultListBoxItemHeight] = 20;
    host.style.metrics[EkStdSize::MenuBarLeftSize] = 4;
    host.style.metrics[EkStdSize::MenuBarRightSize] = 4;
    host.style.metrics[EkStdSize::MenuBarOverlapSize] = 2;
    window = EkTest::MakeTestWindow("w", 400, 200);
    // The rectangle is inclusive: 10 to 309 is 300 pixels and 5 to 24 is 20.
    bar = EkTest::Place<EkMenuBar>(window.get(), "bar", {10, 5, 309, 24});
    bar->OnMenu.Connect(&reports, &Reports::OnMenu);
  }
  // Entries of 30, 40 and 20 wide: a menu of 1 and 2 (with a sub-menu of 3
  // behind a third item), a menu of 5, none.
  void MakeEntries() {
    file = MenuOf({1, 2, 0});
    sub = MenuOf({3});
    EkMenuItem* opener = file->GetItemAt(2);
    opener->SubMenu = sub;
    // With this set the sub-menu goes with its item, so the fixture's sub pointer is borrowed.
    opener->OwnsSubMenu = 1;
    edit = MenuOf({5});
    // The two flags say whether the entry owns its menu and whether it is enabled. With the
    // fixture's metrics the three entries are 38, 48 and 28 wide, and neighbours share 2 pixels.
    bar->AddEntry(new Entry(Box(30, 10), file, true, true));
    bar->AddEntry(new Entry(Box(40, 10), edit, true, true));
    bar->AddEntry(new Entry(Box(20, 10), nullptr, false, true));
    for (Entry* e : bar->Entries) e->OnClick.Connect(&reports, &Reports::OnClick);
    Show();
  }
  void Show() {
    window->ShowWindowTree();
    // The move follows the showing and fixes the screen origin that the expected menu positions
    // and pointer positions add up from.
    host.windowSystem.MoveSystemWindow(window.get(), {100, 50});
  }
  // A pointer event over the middle of entry index.
  void Pointer(int32_t type, int32_t index) {
    const EkRect r = bar->GetEntryRect(index);
    // The event goes in at the window, so finding the bar under the pointer is tested too. Entry 0
    // covers x 0 to 37, so its middle is 18 from the bar's left edge; y 10 is halfway down the 20
    // rows.
    window->DispatchEvent(
        MakeEvent(type, bar->absolutePosition.x + (r.left + r.right) / 2, bar->absolutePosition.y + 10));
  }
  int32_t Key(EkControl* target, int32_t key, int32_t type = Ev::KeyDown) {
    // Calls OnEvent directly, so the result is the target's own answer: 1 means it took the key.
    return target->OnEvent(MakeEvent(type, 0, 0, key));
  }
  bool Shown(EkMenu* menu) { return host.windowSystem.WindowOf(menu).visible; }
  // The menu's window loses the focus to another window (null: another program's).
  static void FocusLost(EkMenu* menu, EkWindowClient* to) {
    EkSystemEvent event = MakeEvent(Ev::Activation);
    event.otherControl = to;
    menu->DispatchEvent(event);
  }
  // Choices reach OnMenu through the queue. A test must run it before it reads the reports, and
  // also before it concludes that there are none.
  void Run() { host.queue.ProcessEvents(); }

  // Members are destroyed in reverse order, so the window goes before the host and the drawer it
  // uses, and the host goes last.
  EkTest::EkTestControlHost host;
  EkTest::EkFixedStyleDrawer measure{1, 1};
  std::unique_ptr<EkWindow> window;
  EkMenuBar* bar = nullptr;
  EkMenu* file = nullptr;
  EkMenu* sub = nullptr;
  EkMenu* edit = nullptr;
  Reports reports;
};

TEST_F(MenuBarTest, EntryGeometryAndMeasures) {
  Show();
  // Starting from 5 shows that an empty bar really writes zeros instead of leaving the arguments
  // alone.
  int32_t w = 5, h = 5;
  bar->GetContentMinimalSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // Without entries, index 0 yields the whole client area. Once there are entries, an index past
  // the last yields the empty rectangle (0, 0, -1, -1), as checked below.
  EXPECT_EQ(bar->GetEntryRect(0), bar->clientRect);
  EkTest::EkFixedStyleDrawer canvas(300, 20);
  // Drops the calls recorded while the window was shown, so that anything found afterwards comes
  // from this Paint.
  host.style.calls.clear();
  bar->Paint(&canvas);
  EXPECT_TRUE(host.style.calls.empty());

  bar->AddEntry(new Entry(Box(30, 10), nullptr, false, true));
  bar->AddEntry(new Entry(Box(40, 12), nullptr, false, true));
  bar->UpdateGeometry();
  h = 20;
  bar->GetContentMinimalSize(w, h);
  // Each entry is its content plus 4 left and 4 right, and neighbours overlap by 2: 38 + 48 - 2 =
  // 84. The height is that of the taller content, 12, whatever h held before.
  EXPECT_EQ(w, 84);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(bar->GetEntryRect(0), (EkRect{0, 0, 37, 19}));
  EXPECT_EQ(bar->GetEntryRect(1), (EkRect{36, 0, 83, 19}));
  // Only the side margins come off: 36 + 4 = 40 and 83 - 4 = 79. The vertical extent stays that of
  // the entry.
  EXPECT_EQ(bar->GetEntryContentRect(bar->GetEntryRect(1)), (EkRect{40, 0, 79, 19}));
  EXPECT_EQ(bar->GetEntryRect(2), (EkRect{0, 0, -1, -1}));
  // Columns 36 and 37 lie in both rectangles and go to the left entry; the right one answers from
  // 38. Both 84 and -1 are just outside and give -1.
  struct Hit {
    int32_t x, entry;
  } hits[] = {{0, 0}, {36, 0}, {37, 0}, {38, 1}, {83, 1}, {84, -1}, {-1, -1}};
  for (const Hit& hit : hits) EXPECT_EQ(bar->EntryAtPoint(hit.x, 10), hit.entry) << hit.x;
}

TEST_F(MenuBarTest, ClicksDropMenusDownAndHoverSwitchesThem) {
  MakeEntries();
  Pointer(Ev::LeftDown, 0);
  ASSERT_TRUE(Shown(file));
  // Directly below the entry, left-aligned, owned by the bar's window and reporting to the bar.
  const EkRect r = host.windowSystem.WindowOf(file).rect;
  // The window's 100, the bar's 10 and the entry's 0 give 110. The top is 75, the first row under
  // the bar, which covers screen rows 55 to 74.
  EXPECT_EQ(r.left, 100 + 10 + bar->GetEntryRect(0).left);
  EXPECT_EQ(r.top, 50 + 5 + 20);
  EXPECT_EQ(file->ownerWindow, window.get());
  EXPECT_EQ(file->NotifyTarget, bar);
  // The press did it all: the bar keeps no pressed look for a release that goes elsewhere.
  EXPECT_FALSE(bar->GetFlag(EkControlFlag::leftPressed));
  // A second press on the open entry shuts its menu but leaves the entry highlighted.
  Pointer(Ev::LeftDown, 0);
  EXPECT_FALSE(Shown(file));
  EXPECT_EQ(bar->CurrentEntry, 0);

  Pointer(Ev::LeftDown, 0);
  Pointer(Ev::MouseMove, 1);
  EXPECT_FALSE(Shown(file));
  EXPECT_TRUE(Shown(edit));
  EXPECT_EQ(bar->CurrentEntry, 1);
  // Left and Right in the menu move along the bar, with the open menu.
  Key(edit, EkKey::Left);
  EXPECT_TRUE(Shown(file));
  EXPECT_FALSE(Shown(edit));
  Key(file, EkKey::Right);
  EXPECT_TRUE(Shown(edit));
  // Escape closes the menu and keeps the entry highlighted; the bar's window is active.
  Key(edit, EkKey::Escape);
  EXPECT_FALSE(Shown(edit));
  EXPECT_EQ(bar->CurrentEntry, 1);
  EXPECT_EQ(bar->DropDownMode, 0);
  EXPECT_EQ(host.windowSystem.foreground, static_cast<EkWindowClient*>(window.get()));
  // Switching menus and cancelling with Escape must post no OnMenu report, so the queue is drained
  // before looking.
  Run();
  EXPECT_TRUE(reports.menus.empty());
}

// The focus leaving a dropped menu's chain: a press on the bar works the bar
// (the menu stays for it); the focus anywhere else closes the menu, leaves
// nothing highlighted and activates nothing.
TEST_F(MenuBarTest, TheFocusLeavingADroppedMenuClosesItUnlessThePressIsOnTheBar) {
  MakeEntries();
  EkWindow other(nullptr, "other", "other", 1);
  struct Case {
    const char* name;
    EkWindowClient* to;
    EkPoint pointer;  // on the screen
    bool stays;
  };
  // On the screen the bar covers x 110 to 409 and y 55 to 74. So (200, 150) is on the window's
  // body, (310, 65) is on the bar beyond its entries, and (120, 65) is on entry 0.
  const Case cases[] = {
      {"another program", nullptr, {0, 0}, false},
      {"another window", &other, {0, 0}, false},
      {"the window, the pointer on its body", window.get(), {200, 150}, false},
      {"the window, the pointer on the bar", window.get(), {100 + 10 + 200, 50 + 5 + 10}, true},
      {"the window, the pointer on the open entry", window.get(), {100 + 10 + 10, 50 + 5 + 10}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pointer(Ev::LeftDown, 0);
    ASSERT_TRUE(Shown(file));
    // Nothing is selected in a freshly dropped menu, so three Downs reach index 2, the item with
    // the sub-menu, and Right opens it.
    for (int32_t key : {EkKey::Down, EkKey::Down, EkKey::Down, EkKey::Right}) Key(file, key);
    ASSERT_TRUE(Shown(sub));
    // Clearing the foreground makes an unwanted activation visible: it must still be null after
    // the focus loss. The pointer has to be set before the event, because the event itself names
    // only the window that gained the focus.
    host.windowSystem.foreground = nullptr;
    host.windowSystem.screenMouse = c.pointer;
    // The loss is sent to the innermost menu, yet the whole chain must close or stay together.
    FocusLost(sub, c.to);
    EXPECT_EQ(Shown(file), c.stays);
    EXPECT_EQ(Shown(sub), c.stays);
    EXPECT_EQ(bar->CurrentEntry, c.stays ? 0 : -1);
    EXPECT_EQ(bar->DropDownMode, c.stays ? 1 : 0);
    EXPECT_EQ(host.windowSystem.foreground, nullptr);
    Run();
    EXPECT_TRUE(reports.menus.empty());
    // In the cases where the menu stays, the bar is still in drop-down mode. Without this reset
    // the next case's press on entry 0 would shut the menu instead of opening it.
    bar->DropDownMode = 0;
    bar->SelectEntry(-1);
  }
}

TEST_F(MenuBarTest, ChoicesAndEntriesWithoutAMenuAreReported) {
  MakeEntries();
  struct Case {
    const char* name;
    int32_t entry;
    std::vector<std::pair<bool, int32_t>> keys;  // (in the sub-menu, key)
    EkMenu* menu;
    int32_t value;  // of the reported item, -1: none
    bool entryReported;
  };
  const Case cases[] = {
      {"a choice in the menu", 0, {{false, EkKey::Down}, {false, EkKey::Enter}}, nullptr, 1, false},
      {"a choice in its sub-menu",
       0,
       {{false, EkKey::Down}, {false, EkKey::Down}, {false, EkKey::Down}, {false, EkKey::Right}, {true, EkKey::Enter}},
       nullptr,
       3,
       false},
      {"an entry without a menu", 2, {}, nullptr, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.menus.clear();
    reports.clicks.clear();
    Pointer(Ev::LeftDown, c.entry);
    // The queue runs after each key, so whatever one key posts is done before the next key
    // arrives.
    for (auto [inSub, key] : c.keys) {
      Key(inSub ? sub : file, key);
      Run();
    }
    Run();
    ASSERT_EQ(reports.menus.size(), 1u);
    const Reports::Menu& got = reports.menus[0];
    if (c.entryReported) {
      EXPECT_EQ(got.menu, nullptr);
      EXPECT_EQ(got.item, nullptr);
      // An entry without a menu is reported twice over: through OnMenu with only the entry filled
      // in, and through its own OnClick.
      EXPECT_EQ(got.entry, bar->Entries[c.entry]);
      EXPECT_EQ(reports.clicks, std::vector<EkObject*>{bar->Entries[c.entry]});
    } else {
      // A choice made in the sub-menu still names the dropped top menu; the item tells where it
      // was made.
      EXPECT_EQ(got.menu, file);
      ASSERT_NE(got.item, nullptr);
      EXPECT_EQ(got.item->Value, c.value);
      EXPECT_EQ(got.entry, nullptr);
    }
    EXPECT_EQ(bar->CurrentEntry, -1);
    EXPECT_EQ(bar->DropDownMode, 0);
    EXPECT_FALSE(Shown(file));
    EXPECT_FALSE(Shown(sub));
  }
}

TEST_F(MenuBarTest, KeysFocusAndThePointerLeaving) {
  MakeEntries();
  // The ends do not wrap: Left on 0 stays at 0 and Right on 2 stays at 2. With nothing
  // highlighted, either key goes to entry 0.
  struct Case {
    int32_t current, key, next;
  } cases[] = {{0, EkKey::Left, 0},   {2, EkKey::Right, 2}, {-1, EkKey::Left, 0},
               {-1, EkKey::Right, 0}, {0, EkKey::Right, 1}, {2, EkKey::Left, 1}};
  for (const Case& c : cases) {
    bar->SelectEntry(c.current);
    EXPECT_EQ(Key(bar, c.key), 1);
    EXPECT_EQ(bar->CurrentEntry, c.next) << c.current << " " << c.key;
  }
  // The last case above left entry 1 highlighted. Releases are taken with 1 but must not move it.
  for (int32_t key : {EkKey::Enter, EkKey::Left, EkKey::Right}) {
    EXPECT_EQ(Key(bar, key, Ev::KeyUp), 1);
    EXPECT_EQ(bar->CurrentEntry, 1);
  }
  bar->OnEvent(MakeEvent(Ev::FocusLost));
  EXPECT_EQ(bar->CurrentEntry, -1);
  // The focus a window hands out before it is active highlights nothing.
  window->SetFlag(EkControlFlag::active, false);
  bar->OnEvent(MakeEvent(Ev::FocusGained));
  EXPECT_EQ(bar->CurrentEntry, -1);
  window->SetFlag(EkControlFlag::active, true);
  bar->OnEvent(MakeEvent(Ev::FocusGained));
  EXPECT_EQ(bar->CurrentEntry, 0);

  // The highlight survives the pointer leaving when the bar has the focus or a menu is dropped;
  // with neither it goes.
  struct Leave {
    bool focused, dropped;
    int32_t current;
  } leaves[] = {{false, false, -1}, {true, false, 1}, {false, true, 1}};
  for (const Leave& l : leaves) {
    bar->SelectEntry(1);
    // Setting the field directly avoids a FocusGained event, which would move the highlight to
    // entry 0.
    window->focusedControl = l.focused ? bar : nullptr;
    bar->DropDownMode = l.dropped ? 1 : 0;
    bar->OnEvent(MakeEvent(Ev::MouseLeave));
    EXPECT_EQ(bar->CurrentEntry, l.current) << l.focused << l.dropped;
  }
  // Enter drops the highlighted entry's menu down.
  bar->DropDownMode = 0;
  // The last case left the bar in drop-down mode, hence the reset first. Entry 1 is highlighted,
  // so its menu is the one expected.
  Key(bar, EkKey::Enter);
  EXPECT_TRUE(Shown(edit));
}

TEST_F(MenuBarTest, DisabledEntriesAndMenusDeletedElsewhere) {
  // Passed to its entry below as not owned, because the test deletes it itself while the bar is
  // alive.
  EkMenu* kept = MenuOf({7});
  auto* off = new Entry(Box(30, 10), MenuOf({8}), true, false);
  bar->AddEntry(off);
  bar->AddEntry(new Entry(Box(30, 10), kept, false, true));
  bar->AddEntry(new Entry(Box(30, 10), nullptr, false, false));
  for (Entry* e : bar->Entries) e->OnClick.Connect(&reports, &Reports::OnClick);
  Show();
  EkCursor* cursor = nullptr;
  // The offset of 5 gets past the two shared columns: entry 1 starts at 36, so x 41 belongs to it
  // alone.
  EXPECT_NE(bar->HitTest(bar->GetEntryRect(0).left + 5, 10, cursor), EkStdCursor::Link);
  EXPECT_EQ(bar->HitTest(bar->GetEntryRect(1).left + 5, 10, cursor), EkStdCursor::Link);
  Pointer(Ev::LeftDown, 0);
  // A press on a disabled entry still highlights it but drops nothing.
  EXPECT_FALSE(Shown(off->Menu));
  EXPECT_EQ(bar->CurrentEntry, 0);

  // The second entry's menu goes: the entry acts as one without a menu.
  delete kept;
  EXPECT_EQ(bar->Entries[1]->Menu, nullptr);
  bar->DropDownMode = 0;
  // Entry 1 is enabled and has lost its menu; entry 2 is disabled and had none. Both presses are
  // expected to be reported through OnMenu.
  for (int32_t index : {1, 2}) {
    reports.menus.clear();
    Pointer(Ev::LeftDown, index);
    Run();
    ASSERT_EQ(reports.menus.size(), 1u) << index;
    EXPECT_EQ(reports.menus[0].entry, bar->Entries[index]);
    EXPECT_EQ(bar->CurrentEntry, -1);
  }
  // A menu that outlives its bar forgets the entries.
  EkMenu* survivor = MenuOf({9});
  {
    EkMenuBar other(nullptr, "other");
    // The entry must not own the menu, or the end of this scope would delete it before the delete
    // below.
    other.AddEntry(new Entry(Box(10, 10), survivor, false, true));
  }
  // No expectation follows: the point is that this deletion does not reach into the entry
  // destroyed with its bar.
  delete survivor;
}

TEST_F(MenuBarTest, EntriesFromXml) {
  auto doc = values_test::ParseXml(
      "<menubar><item text=\"File\"><item text=\"Open\" id=\"1\"/><item text=\"More\"><item text=\"x\" id=\"2\"/>"
      "</item></item><item text=\"Go\"/></menubar>");
  bar->LoadFromXml(*doc);
  // Only the outermost items become entries; what is nested in them becomes menus, which the
  // entries own.
  ASSERT_EQ(bar->Entries.Count(), 2);
  Entry* fileEntry = bar->Entries[0];
  ASSERT_NE(fileEntry->Menu, nullptr);
  EXPECT_EQ(fileEntry->Flags, Entry::OwnsMenu | Entry::Enabled);
  ASSERT_EQ(fileEntry->Menu->GetItemCount(), 2);
  EXPECT_EQ(fileEntry->Menu->GetItemAt(0)->Value, 1);
  ASSERT_NE(fileEntry->Menu->GetItemAt(1)->SubMenu, nullptr);
  EXPECT_EQ(bar->Entries[1]->Menu, nullptr);
  EXPECT_EQ(bar->Entries[1]->Content->GetText(bar->Entries[1]->Content).Utf8(), "Go");
}

// ---- Goldens.

class MenuBarGolden : public MenuBarTest {
 protected:
  MenuBarGolden() {
    host.style.paintFrames = true;
    // Measuring and painting get the same font, so the entries are painted in the room they were
    // measured for.
    host.style.fonts.fill(&font);
    host.style.colors[EkStdColor::Text] = EkColor{0x10, 0x10, 0x10, 0xFF};
    measure.fonts.fill(&font);
  }
  EkBitmap Render(EkWindow& w) {
    w.ShowWindowTree();
    // Cleared after showing, so the picture does not depend on where the focus ended up.
    w.focusedControl = nullptr;
    return EkTest::RenderWindowTree(&w, &host.style, EkColor{0xFF, 0xFF, 0xFF, 0xFF});
  }
  EkTest::EkFontDouble font{5, 9};
};

TEST_F(MenuBarGolden, ThreeEntriesTheMiddleHighlightedOneDisabled) {
  auto w = EkTest::MakeTestWindow("g", 120, 20);
  auto* b = EkTest::Place<EkMenuBar>(w.get(), "b", {0, 0, 119, 19});
  for (const char* text : {"File", "Edit", "View"})
    b->AddEntry(new Entry(EkContentHandle::FromText(text), nullptr, false, std::string(text) != "View"));
  // Entry 1, "Edit", is highlighted and enabled; the disabled entry is "View", so the golden holds
  // both looks separately.
  b->SelectEntry(1);
  EXPECT_TRUE(EkTest::MatchesGolden(Render(*w), "menubar_three"));
}

TEST_F(MenuBarGolden, AComboEditWithItsButton) {
  host.style.typeDefaultSize[EkControlType::Button] = {16, 16};
  host.style.typeFrameBorder[EkControlType::Button] = 1;
  host.style.typeFrameColor[EkControlType::Button] = EkColor{0x90, 0xC0, 0x90, 0xFF};
  // Declared before the window, so the bitmap outlives the window that paints with it.
  EkBitmap down(8, 8, true);
  down.SetAll(EkColor{0x20, 0x40, 0xC0, 0xFF});
  host.style.icons[EkStdIcon::Down] = &down;
  auto w = EkTest::MakeTestWindow("g", 100, 20);
  auto* combo = EkTest::Place<EkComboEdit>(w.get(), "c", {0, 0, 99, 19}, EkString("text"));
  combo->MenuButton->sizex = combo->MenuButton->sizey = 16;  // a test window detects no minimal sizes
  EXPECT_TRUE(EkTest::MatchesGolden(Render(*w), "comboedit_button"));
}

}  // namespace
