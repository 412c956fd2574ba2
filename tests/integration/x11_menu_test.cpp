// A menu bar used through real X input, with no window manager and under
// openbox: a click on an entry drops its menu down and a second click closes
// it, nothing is highlighted before input, and in a sub-menu of three items
// the pointer highlights, Down and Enter choose and a click reports the
// item's value; a modal pop-up's sub-menu does the same; keys typed at any
// pace work the menus. Runs only with EK_WINDOW_HOST=x11 on a display with
// XTest.
#include "controls/ek_window.h"
#include "core/ek_startup.h"
#include "tests/integration/x11_fixture.h"
#include "tests/integration/x11_menu_window.h"
#include "tests/values/value_test_util.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/menus/ek_menu_bar.h"

#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

struct Chosen : EkEventTarget {
  void OnMenu(EkOnMenuParams& p) { values.push_back(p.item != nullptr ? p.item->Value : -1); }
  std::vector<int32_t> values;
};

class X11MenuTest : public X11InputFixture {
 protected:
  void SetUp() override {
    X11InputFixture::SetUp();
    if (IsSkipped()) return;
    window_ = MenuBarWindow(style, "menus",
        "<window>"
        "<menubar id=\"bar\" posx=\"0\" posy=\"0\" sizex=\"300\" sizey=\"20\">"
        "<item text=\"File\"><item text=\"Open\" id=\"1\"/>"
        "<item text=\"More\"><item text=\"One\" id=\"11\"/><item text=\"Two\" id=\"12\"/>"
        "<item text=\"Three\" id=\"13\"/></item></item>"
        "<item text=\"Edit\"><item text=\"Cut\" id=\"2\"/></item>"
        "</menubar></window>", &bar_);
    ASSERT_NE(bar_, nullptr);
    bar_->OnMenu.Connect(&chosen_, &Chosen::OnMenu);
    file_ = bar_->Entries[0]->Menu;
    more_ = file_->GetItemAt(1)->SubMenu;
    ASSERT_NE(more_, nullptr);
    window_->Show(nullptr);
    ASSERT_TRUE(PumpUntilShown("menus", &x_));
    Settle();
  }
  void TearDown() override {
    window_.reset();
    X11InputFixture::TearDown();
  }

  bool Shown(EkControl* menu) { return menu->GetFlag(EkControlFlag::visible) && ekos::IsWindowVisible(Hwnd(menu)); }

  // The pointer to the middle of the menu's item index.
  void PointerToItem(EkMenuOfItems* menu, int32_t index) {
    ekos::RECT r{};
    ekos::GetWindowRect(Hwnd(menu), &r);
    const EkRect item = menu->GetItemRect(index);
    XTestFakeMotionEvent(display_, -1, r.left + (item.left + item.right) / 2, r.top + (item.top + item.bottom) / 2,
                         0);
    XSync(display_, False);
    Settle();
  }
  // A key pressed and released on the server, left to whoever pumps next.
  void RawKey(KeySym sym) {
    for (Bool down : {True, False}) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down, 0);
  }
  // Whether the server shows the menu where the program put it: the window on
  // top at the menu's middle has the menu's place and size.
  bool OnScreenWherePut(EkControl* menu) {
    ekos::RECT r{};
    ekos::GetWindowRect(Hwnd(menu), &r);
    XSync(display_, False);
    const ::Window root = DefaultRootWindow(display_);
    ::Window top = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(display_, root, root, (r.left + r.right) / 2, (r.top + r.bottom) / 2, &x, &y, &top);
    XWindowAttributes a;
    if (top == 0 || XGetWindowAttributes(display_, top, &a) == 0) return false;
    return a.x == r.left && a.y == r.top && a.width == r.right - r.left && a.height == r.bottom - r.top;
  }
  // A click on the bar's entry index. The press waits out the moment after a
  // menu hid, in which the program takes no clicks (the chain a click on an
  // item closed).
  void ClickEntry(int32_t index) {
    const EkRect r = bar_->GetEntryRect(index);
    PointerTo(x_, (r.left + r.right) / 2, 10);
    ASSERT_TRUE(PumpUntil([&] { return windows->MouseInputAllowed(); }));
    LeftButton(true);
    LeftButton(false);
  }

  std::unique_ptr<EkWindow> window_;
  EkMenuBar* bar_ = nullptr;
  EkMenu* file_ = nullptr;
  EkMenuOfItems* more_ = nullptr;
  Chosen chosen_;
  ::Window x_ = 0;
};

TEST_P(X11MenuTest, AClickOpensAnEntrysMenuAndASecondClickClosesIt) {
  EXPECT_EQ(bar_->CurrentEntry, -1);  // nothing highlighted before input
  ClickEntry(0);
  EXPECT_TRUE(PumpUntil([&] { return Shown(file_); }));
  ClickEntry(0);
  EXPECT_TRUE(PumpUntil([&] { return !Shown(file_); }));
  EXPECT_EQ(bar_->DropDownMode, 0);
  // And again: the bar is not stuck half open.
  ClickEntry(0);
  EXPECT_TRUE(PumpUntil([&] { return Shown(file_); }));
  TypeKey(XK_Escape);
  EXPECT_TRUE(PumpUntil([&] { return !Shown(file_); }));
  EXPECT_TRUE(Viewable(x_));  // Escape closed only the menu
  EXPECT_TRUE(chosen_.values.empty());
}

// The bar holding the focus with its first entry highlighted (as when it is
// the window's first control): a click on that entry drops its menu down.
TEST_P(X11MenuTest, AClickOnTheHighlightedEntryOfAFocusedBarOpensItsMenu) {
  bar_->SetFocus();
  bar_->SelectEntry(0);
  Settle();
  ASSERT_EQ(bar_->CurrentEntry, 0);
  ClickEntry(0);
  EXPECT_TRUE(PumpUntil([&] { return Shown(file_); }));
  TypeKey(XK_Escape);
  EXPECT_TRUE(PumpUntil([&] { return !Shown(file_); }));
}

TEST_P(X11MenuTest, InASubMenuThePointerHighlightsAndDownAndEnterChoose) {
  ClickEntry(0);
  ASSERT_TRUE(PumpUntil([&] { return Shown(file_); }));
  PointerToItem(file_, 1);
  ASSERT_TRUE(PumpUntil([&] { return Shown(more_); }));
  PointerToItem(more_, 0);
  EXPECT_TRUE(PumpUntil([&] { return more_->current == 0; })) << more_->current;
  TypeKey(XK_Down);
  EXPECT_TRUE(PumpUntil([&] { return more_->current == 1; })) << more_->current;
  TypeKey(XK_Return);
  EXPECT_TRUE(PumpUntil([&] { return chosen_.values == std::vector<int32_t>{12}; }));
  EXPECT_TRUE(PumpUntil([&] { return !Shown(file_) && !Shown(more_); }));
}

TEST_P(X11MenuTest, AClickOnASubMenuItemReportsItsValue) {
  ClickEntry(0);
  ASSERT_TRUE(PumpUntil([&] { return Shown(file_); }));
  PointerToItem(file_, 1);
  ASSERT_TRUE(PumpUntil([&] { return Shown(more_); }));
  PointerToItem(more_, 2);
  LeftButton(true);
  LeftButton(false);
  EXPECT_TRUE(PumpUntil([&] { return chosen_.values == std::vector<int32_t>{13}; }));
  EXPECT_TRUE(PumpUntil([&] { return !Shown(file_) && !Shown(more_); }));
  // Escape in a sub-menu closes that sub-menu only.
  ClickEntry(0);
  ASSERT_TRUE(PumpUntil([&] { return Shown(file_); }));
  PointerToItem(file_, 1);
  ASSERT_TRUE(PumpUntil([&] { return Shown(more_); }));
  PointerToItem(more_, 0);
  TypeKey(XK_Escape);
  EXPECT_TRUE(PumpUntil([&] { return !Shown(more_); }));
  Settle();
  EXPECT_TRUE(Shown(file_));
  TypeKey(XK_Escape);
  EXPECT_TRUE(PumpUntil([&] { return !Shown(file_); }));
  EXPECT_TRUE(Viewable(x_));
}

// A pop-up menu run modally over the window, its sub-menu opened by the
// pointer: the pointer highlights in the sub-menu, Down and Enter choose, a
// click chooses, Escape closes one level. The user's input comes while the
// run goes on, from a trigger on the pop-up.
TEST_P(X11MenuTest, APopUpMenusSubMenuTakesThePointerKeysAndClicks) {
  enum Way { Keys, Click, Escape };
  struct Case {
    const char* name;
    Way way;
    int32_t result, value;
  };
  const Case cases[] = {
      {"Down and Enter choose", Keys, 1, 12},
      {"a click chooses", Click, 1, 13},
      {"Escape closes one level a press", Escape, 2, -1},
  };
  EkMenu popup(nullptr, "popup");
  auto* sub = new EkMenu(nullptr, "popupsub");
  for (int32_t v : {11, 12, 13}) sub->AddItem(new EkMenuItem(EkString("Item"), -1, v));
  popup.AddItem(new EkMenuItem(EkString("First"), -1, 1));
  auto* opener = new EkMenuItem(EkString("More"), -1, 0);
  opener->SubMenu = sub;
  opener->OwnsSubMenu = 1;
  popup.AddItem(opener);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t hovered = -2, afterDown = -2;
    bool oneLevel = false;
    ekos::script::Match match;
    match.name = "popup";
    ekos::script::AddTrigger(match, {RunAction([&](ekos::Handle) {
      PointerToItem(&popup, 1);
      if (!PumpUntil([&] { return Shown(sub); })) return;
      // The move reached the sub-menu once it is active: a new one's current
      // item is 0 before any, and keys would still go to the pop-up.
      PointerToItem(sub, 0);
      PumpUntil([&] { return sub->current == 0 && sub->IsActive(); });
      hovered = sub->current;
      // The last input is left to the run's own loop, which it ends.
      switch (c.way) {
        case Keys:
          TypeKey(XK_Down);
          PumpUntil([&] { return sub->current == 1; });
          afterDown = sub->current;
          RawKey(XK_Return);
          break;
        case Click:
          PointerToItem(sub, 2);
          PumpUntil([&] { return windows->MouseInputAllowed(); });
          XTestFakeButtonEvent(display_, 1, True, 0);
          XTestFakeButtonEvent(display_, 1, False, 0);
          break;
        case Escape:
          TypeKey(XK_Escape);
          PumpUntil([&] { return !Shown(sub); });
          oneLevel = !Shown(sub) && Shown(&popup);
          RawKey(XK_Escape);
          break;
      }
      XSync(display_, False);
    })});
    // The pop-up opens at the pointer, in the window.
    PointerTo(x_, 150, 60);
    EXPECT_EQ(popup.ShowModal(window_.get()), c.result);
    EXPECT_EQ(hovered, 0);
    if (c.way == Keys) {
      EXPECT_EQ(afterDown, 1);
    }
    if (c.way == Escape) {
      EXPECT_TRUE(oneLevel);
    }
    EXPECT_EQ(popup.ChosenValue, c.value);
    EXPECT_TRUE(PumpUntil([&] { return !Shown(&popup) && !Shown(sub); }));
    EXPECT_TRUE(Viewable(x_));
  }
}

// The keys table of a menu dropped by a click: key sequence x delay x
// expected state. Each case opens the menu again after the last one's keys
// moved its highlight: a menu opened by a click highlights nothing. A
// manager lags behind the keys (it is stopped while the program handles
// them): the menu that drops, shown for the first time, stands where the
// program put it once the manager has caught up.
TEST_P(X11MenuTest, KeysTypedAtAnyPaceWorkAMenuOpenedByAClick) {
  enum Outcome { SubMenuOpen, NextEntry, NothingChosen };
  struct Case {
    std::vector<KeySym> keys;
    int delayMs;
    Outcome outcome;
  };
  const Case cases[] = {
      {{XK_Down, XK_Down, XK_Right}, 0, SubMenuOpen},
      {{XK_Down, XK_Down, XK_Right}, 100, SubMenuOpen},
      {{XK_Down, XK_Right}, 0, NextEntry},  // "Open" has no sub-menu
      {{XK_Down, XK_Right}, 100, NextEntry},
      {{XK_Return}, 100, NothingChosen},
  };
  EkMenu* edit = bar_->Entries[1]->Menu;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys.size() << " keys, " << c.delayMs << " ms apart");
    ClickEntry(0);
    ASSERT_TRUE(PumpUntil([&] { return Shown(file_); }));
    EXPECT_EQ(file_->current, -1);
    if (manager_) manager_->Pause();
    for (KeySym key : c.keys) {
      RawKey(key);
      XSync(display_, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
    }
    EkControl* dropped = nullptr;
    switch (c.outcome) {
      case SubMenuOpen:
        EXPECT_TRUE(PumpUntil([&] { return Shown(more_) && ekos::GetFocus() == Hwnd(more_); }));
        EXPECT_EQ(bar_->CurrentEntry, 0);
        dropped = more_;
        break;
      case NextEntry:
        EXPECT_TRUE(PumpUntil([&] { return Shown(edit) && !Shown(file_); }));
        EXPECT_EQ(bar_->CurrentEntry, 1);
        dropped = edit;
        break;
      case NothingChosen:
        Settle();
        EXPECT_TRUE(Shown(file_));
        break;
    }
    if (manager_) {
      ASSERT_TRUE(manager_->Resume());
    }
    if (dropped != nullptr) {
      EXPECT_TRUE(OnScreenWherePut(dropped));
    }
    EXPECT_TRUE(chosen_.values.empty());
    // Back to the window, one level an Escape.
    for (int i = 0; i < 3 && (Shown(file_) || Shown(edit)); ++i) TypeKey(XK_Escape);
    EXPECT_TRUE(PumpUntil([&] { return !Shown(file_) && !Shown(edit) && !Shown(more_); }));
    bar_->SelectEntry(-1);
    Settle();
  }
}

INSTANTIATE_TEST_SUITE_P(WindowManager, X11MenuTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "None"; });

}  // namespace
}  // namespace EkTest
