// Menus worked by the user on the real window layer, one table of cases for
// both hosts: on the headless host by scripted input on the virtual clock
// (ScriptedMenuTest), on the X11 host (EK_WINDOW_HOST=x11 on a display with
// XTest) by real input with no window manager and under openbox
// (X11MenuTest). Each case is written once, in MenuCases, against what the
// user does: point, click, press keys.
//
// A menu bar: a click drops an entry's menu down and a second click closes
// it; nothing is highlighted before input; a closed menu leaves the entry
// highlighted after Escape or a second click on it, and nothing highlighted
// after a choice or a click anywhere else; in a sub-menu the pointer
// highlights, Down and Enter choose and a click reports the item's value;
// keys typed at any pace work a menu opened by a click; Enter, Space and
// Down on the focused bar, Alt and an entry's first letter from anywhere in
// the window, and F10 then keys drop a menu with its first item highlighted,
// and Left and Right take the keys to the neighbour's menu. A modal pop-up: a
// choice in a sub-menu ends the top menu's run; a sub-menu opened by the
// pointer takes the pointer, keys and clicks; a click on another program's
// window cancels the chain.
#include "controls/ek_window.h"
#include "core/ek_startup.h"
#include "tests/integration/x11_fixture.h"
#include "tests/integration/x11_menu_window.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/menus/ek_menu.h"
#include "widgets/menus/ek_menu_bar.h"

#include <X11/keysym.h>

#include <chrono>
#include <functional>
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

uint32_t Rgb(EkColor c) { return uint32_t{c.b} | uint32_t{c.g} << 8 | uint32_t{c.r} << 16; }

// The cases, over a fixture of either host (both are wired fixtures); the
// host's fixture says how the user's input is made.
template <class Base>
class MenuCases : public Base {
 protected:
  // ---- What the user does.

  // The pointer to window's point (x, y), in the window's coordinates.
  virtual void PointAt(EkControl* window, int32_t x, int32_t y) = 0;
  // The left button pressed and released, once the program takes clicks
  // again (it takes none for a moment after a menu hid).
  virtual void Click() = 0;
  // A key pressed and released, and handled.
  virtual void Key(uint32_t vk) = 0;
  // A key pressed and released, left to whoever reads input next (a modal
  // run's own loop, which it may end).
  virtual void KeyLeftToRun(uint32_t vk) = 0;
  // Keys pressed in order and released in reverse (Alt and a letter), and handled.
  virtual void Chord(const std::vector<uint32_t>& vks) = 0;
  virtual void ClickLeftToRun() = 0;
  // Time between keys left to run.
  virtual void Pace(uint32_t ms) = 0;
  // Everything the input so far causes handled.
  virtual void Settle() = 0;
  // Whether the program learns of a click on another program's window: with
  // no manager on X11 the server moves no keyboard on a click, and no one
  // tells the program.
  virtual bool LearnsOfClicksElsewhere() { return true; }
  // A click on another program's window, left to whoever reads input next.
  virtual void ClickAnotherProgram() = 0;
  virtual bool AnotherProgramHasTheKeyboard() = 0;
  // The bar's window is on the screen.
  virtual bool BarWindowShown() = 0;
  // The pixel at window's point (x, y) as the screen shows it, 0xRRGGBB.
  virtual uint32_t Pixel(EkControl* window, int32_t x, int32_t y) = 0;
  // Under a window manager: it lags behind the program from BeginLag until
  // EndLag (false when it did not catch up), and a menu stands where the
  // program put it.
  virtual void BeginLag() {}
  virtual bool EndLag() { return true; }
  virtual bool PlacedWherePut(EkControl*) { return true; }

  // ---- The windows.

  // The bar's window; the bar has File (Open, More: One, Two, Three) and
  // Edit (Cut), and a button lies below it.
  void MakeBarWindow() {
    window_ = MenuBarWindow(this->style, "menus",
                            "<window>"
                            "<menubar id=\"bar\" posx=\"0\" posy=\"0\" sizex=\"300\" sizey=\"20\">"
                            "<item text=\"File\"><item text=\"Open\" id=\"1\"/>"
                            "<item text=\"More\"><item text=\"One\" id=\"11\"/><item text=\"Two\" id=\"12\"/>"
                            "<item text=\"Three\" id=\"13\"/></item></item>"
                            "<item text=\"Edit\"><item text=\"Cut\" id=\"2\"/></item>"
                            "</menubar>"
                            "<button id=\"button\" text=\"Button\" posx=\"10\" posy=\"30\" sizex=\"80\" sizey=\"24\"/>"
                            "</window>",
                            &bar_);
    ASSERT_NE(bar_, nullptr);
    button_ = window_->children.Count() > 1 ? window_->children[1] : nullptr;
    ASSERT_NE(button_, nullptr);
    bar_->OnMenu.Connect(&chosen_, &Chosen::OnMenu);
    file_ = bar_->Entries[0]->Menu;
    edit_ = bar_->Entries[1]->Menu;
    more_ = file_->GetItemAt(1)->SubMenu;
    ASSERT_NE(more_, nullptr);
    ShowBarWindow();
  }
  virtual void ShowBarWindow() = 0;
  void TearDown() override {
    window_.reset();
    Base::TearDown();
  }

  bool Shown(EkControl* menu) {
    return menu->GetFlag(EkControlFlag::visible) && ekos::IsWindowVisible(this->Hwnd(menu));
  }
  // The pointer to the middle of the menu's item index, or of the bar's entry.
  void PointAtItem(EkMenuOfItems* menu, int32_t index) {
    const EkRect item = menu->GetItemRect(index);
    PointAt(menu, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
  }
  void PointAtEntry(int32_t index) {
    const EkRect r = bar_->GetEntryRect(index);
    PointAt(window_.get(), bar_->absolutePosition.x + (r.left + r.right) / 2, bar_->absolutePosition.y + 10);
  }
  void ClickEntry(int32_t index) {
    PointAtEntry(index);
    Click();
  }
  // What the screen shows of the bar's entry: its fill beside the content.
  uint32_t EntryPixel(int32_t index) {
    const EkRect r = bar_->GetEntryRect(index);
    return Pixel(window_.get(), bar_->absolutePosition.x + r.left + 1, bar_->absolutePosition.y + 2);
  }
  template <class Done>
  bool PumpUntil(Done done) {
    return Base::PumpUntil(done);
  }

  // ---- A menu bar.

  void AClickOpensAnEntrysMenuAndASecondClickClosesIt() {
    EXPECT_EQ(bar_->CurrentEntry, -1);  // nothing highlighted before input
    ClickEntry(0);
    EXPECT_TRUE(PumpUntil([&] { return Shown(file_); }));
    ClickEntry(0);
    EXPECT_TRUE(PumpUntil([&] { return !Shown(file_); }));
    EXPECT_EQ(bar_->DropDownMode, 0);
    // And again: the bar is not stuck half open.
    ClickEntry(0);
    EXPECT_TRUE(PumpUntil([&] { return Shown(file_); }));
    Key(ekos::VK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return !Shown(file_); }));
    EXPECT_TRUE(BarWindowShown());  // Escape closed only the menu
    EXPECT_TRUE(chosen_.values.empty());
  }

  // The bar holding the focus with its first entry highlighted (as when it
  // is the window's first control): a click on that entry drops its menu.
  void AClickOnTheHighlightedEntryOfAFocusedBarOpensItsMenu() {
    bar_->SetFocus();
    bar_->SelectEntry(0);
    Settle();
    ASSERT_EQ(bar_->CurrentEntry, 0);
    ClickEntry(0);
    EXPECT_TRUE(PumpUntil([&] { return Shown(file_); }));
    Key(ekos::VK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return !Shown(file_); }));
  }

  // How a dropped menu closes decides what stays highlighted: the entry
  // after Escape (the keys stay in the bar) or a second click on it (the
  // pointer is on it); nothing after a choice or a click anywhere else, and
  // a click on another program leaves the keyboard there. The screen shows
  // it, and the bar keeps no pressed look or pointer.
  void HowADroppedMenuClosesDecidesWhatStaysHighlighted() {
    enum Way { Escape, EntryAgain, Choice, WindowBody, AnotherProgram };
    struct Case {
      const char* name;
      Way way;
      bool highlighted;
    };
    const Case cases[] = {
        {"Escape", Escape, true},
        {"a second click on the entry", EntryAgain, true},
        {"a choice", Choice, false},
        {"a click on the window's body", WindowBody, false},
        {"a click on another program's window", AnotherProgram, false},
    };
    const uint32_t plain = Rgb(this->style->menuBarColor), highlight = Rgb(this->style->menuBarSelectedColor);
    EXPECT_TRUE(PumpUntil([&] { return EntryPixel(0) == plain; })) << std::hex << EntryPixel(0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.way == AnotherProgram && !LearnsOfClicksElsewhere()) continue;
      chosen_.values.clear();
      ClickEntry(0);
      ASSERT_TRUE(PumpUntil([&] { return Shown(file_); }));
      EXPECT_TRUE(PumpUntil([&] { return EntryPixel(0) == highlight; })) << std::hex << EntryPixel(0);
      switch (c.way) {
        case Escape: Key(ekos::VK_ESCAPE); break;
        case EntryAgain: Click(); break;
        case Choice:
          PointAtItem(file_, 0);
          Click();
          break;
        case WindowBody:
          PointAt(window_.get(), 150, 100);
          Click();
          break;
        case AnotherProgram: ClickAnotherProgram(); break;
      }
      EXPECT_TRUE(PumpUntil([&] { return !Shown(file_); }));
      if (c.way != EntryAgain) PointAt(window_.get(), 150, 100);
      Settle();
      EXPECT_EQ(bar_->CurrentEntry, c.highlighted ? 0 : -1);
      EXPECT_EQ(bar_->DropDownMode, 0);
      const uint32_t want = c.highlighted ? highlight : plain;
      EXPECT_TRUE(PumpUntil([&] { return EntryPixel(0) == want; })) << std::hex << EntryPixel(0);
      uint8_t state = 0;
      bar_->GetStateFlags(state);
      EXPECT_EQ(state & 8, 0);  // not pressed
      EXPECT_EQ(ekos::GetCapture(), nullptr);
      EXPECT_EQ(chosen_.values, c.way == Choice ? std::vector<int32_t>{1} : std::vector<int32_t>{});
      if (c.way == AnotherProgram) {
        EXPECT_TRUE(AnotherProgramHasTheKeyboard());
      }
      bar_->SelectEntry(-1);
    }
  }

  void InASubMenuThePointerHighlightsAndDownAndEnterChoose() {
    ClickEntry(0);
    ASSERT_TRUE(PumpUntil([&] { return Shown(file_); }));
    PointAtItem(file_, 1);
    ASSERT_TRUE(PumpUntil([&] { return Shown(more_); }));
    PointAtItem(more_, 0);
    EXPECT_TRUE(PumpUntil([&] { return more_->current == 0; })) << more_->current;
    Key(ekos::VK_DOWN);
    EXPECT_TRUE(PumpUntil([&] { return more_->current == 1; })) << more_->current;
    Key(ekos::VK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return chosen_.values == std::vector<int32_t>{12}; }));
    EXPECT_TRUE(PumpUntil([&] { return !Shown(file_) && !Shown(more_); }));
  }

  void AClickOnASubMenuItemReportsItsValue() {
    ClickEntry(0);
    ASSERT_TRUE(PumpUntil([&] { return Shown(file_); }));
    PointAtItem(file_, 1);
    ASSERT_TRUE(PumpUntil([&] { return Shown(more_); }));
    PointAtItem(more_, 2);
    Click();
    EXPECT_TRUE(PumpUntil([&] { return chosen_.values == std::vector<int32_t>{13}; }));
    EXPECT_TRUE(PumpUntil([&] { return !Shown(file_) && !Shown(more_); }));
    // Escape in a sub-menu closes that sub-menu only.
    ClickEntry(0);
    ASSERT_TRUE(PumpUntil([&] { return Shown(file_); }));
    PointAtItem(file_, 1);
    ASSERT_TRUE(PumpUntil([&] { return Shown(more_); }));
    PointAtItem(more_, 0);
    Key(ekos::VK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return !Shown(more_); }));
    Settle();
    EXPECT_TRUE(Shown(file_));
    Key(ekos::VK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return !Shown(file_); }));
    EXPECT_TRUE(BarWindowShown());
  }

  // The keys table of a menu dropped by a click: key sequence x pace x
  // expected state. Each case opens the menu again after the last one's
  // keys moved its highlight: a menu opened by a click highlights nothing.
  // A manager lags behind the keys: the menu that drops, shown for the first
  // time, stands where the program put it once the manager has caught up.
  void KeysTypedAtAnyPaceWorkAMenuOpenedByAClick() {
    enum Outcome { SubMenuOpen, NextEntry, NothingChosen };
    struct Case {
      std::vector<uint32_t> keys;
      uint32_t paceMs;
      Outcome outcome;
    };
    const Case cases[] = {
        {{ekos::VK_DOWN, ekos::VK_DOWN, ekos::VK_RIGHT}, 0, SubMenuOpen},
        {{ekos::VK_DOWN, ekos::VK_DOWN, ekos::VK_RIGHT}, 100, SubMenuOpen},
        {{ekos::VK_DOWN, ekos::VK_RIGHT}, 0, NextEntry},  // "Open" has no sub-menu
        {{ekos::VK_DOWN, ekos::VK_RIGHT}, 100, NextEntry},
        {{ekos::VK_RETURN}, 100, NothingChosen},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.keys.size() << " keys, " << c.paceMs << " ms apart");
      ClickEntry(0);
      ASSERT_TRUE(PumpUntil([&] { return Shown(file_); }));
      EXPECT_EQ(file_->current, -1);
      BeginLag();
      for (uint32_t vk : c.keys) {
        KeyLeftToRun(vk);
        Pace(c.paceMs);
      }
      EkControl* dropped = nullptr;
      switch (c.outcome) {
        case SubMenuOpen:
          EXPECT_TRUE(PumpUntil([&] { return Shown(more_) && ekos::GetFocus() == this->Hwnd(more_); }));
          EXPECT_EQ(bar_->CurrentEntry, 0);
          dropped = more_;
          break;
        case NextEntry:
          EXPECT_TRUE(PumpUntil([&] { return Shown(edit_) && !Shown(file_); }));
          EXPECT_EQ(bar_->CurrentEntry, 1);
          dropped = edit_;
          break;
        case NothingChosen:
          Settle();
          EXPECT_TRUE(Shown(file_));
          break;
      }
      ASSERT_TRUE(EndLag());
      if (dropped != nullptr) {
        EXPECT_TRUE(PlacedWherePut(dropped));
      }
      EXPECT_TRUE(chosen_.values.empty());
      // Back to the window, one level an Escape.
      for (int i = 0; i < 3 && (Shown(file_) || Shown(edit_)); ++i) Key(ekos::VK_ESCAPE);
      EXPECT_TRUE(PumpUntil([&] { return !Shown(file_) && !Shown(edit_) && !Shown(more_); }));
      bar_->SelectEntry(-1);
      Settle();
    }
  }

  // The keys table of the bar: where the focus starts x keys x the menu
  // open at the end (-1 none) and its highlighted item, and what was chosen.
  void KeysDropTheBarsMenusWithTheirFirstItemHighlighted() {
    enum Start { OnTheBar, OnTheButton };
    const uint32_t alt = ekos::VK_MENU, down = ekos::VK_DOWN, enter = ekos::VK_RETURN;
    struct Case {
      const char* name;
      Start start;
      std::vector<std::vector<uint32_t>> keys;
      int32_t entry, item;
      std::vector<int32_t> chosen;
    };
    const Case cases[] = {
        {"Down on the bar", OnTheBar, {{down}}, 0, 0, {}},
        {"Enter on the bar", OnTheBar, {{enter}}, 0, 0, {}},
        {"Space on the bar", OnTheBar, {{ekos::VK_SPACE}}, 0, 0, {}},
        {"Down, then Right to the neighbour", OnTheBar, {{down}, {ekos::VK_RIGHT}}, 1, 0, {}},
        {"Alt+E from the button", OnTheButton, {{alt, 'E'}}, 1, 0, {}},
        {"Alt+F, Right and Left", OnTheButton, {{alt, 'F'}, {ekos::VK_RIGHT}, {ekos::VK_LEFT}}, 0, 0, {}},
        {"Alt+F and Enter choose the first item", OnTheButton, {{alt, 'F'}, {enter}}, -1, -1, {1}},
        {"Alt+F, Escape: the keys stay on the bar",
         OnTheButton,
         {{alt, 'F'}, {ekos::VK_ESCAPE}, {ekos::VK_RIGHT}, {down}},
         1,
         0,
         {}},
        {"F10, Right and Down", OnTheButton, {{ekos::VK_F10}, {ekos::VK_RIGHT}, {down}}, 1, 0, {}},
        {"Alt+X names no entry", OnTheButton, {{alt, 'X'}}, -1, -1, {}},
    };
    EkMenu* menus[] = {file_, edit_};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      chosen_.values.clear();
      if (c.start == OnTheBar) {
        bar_->SetFocus();
        bar_->SelectEntry(0);
      } else {
        button_->SetFocus();
      }
      Settle();
      for (const std::vector<uint32_t>& keys : c.keys) Chord(keys);
      if (c.entry >= 0) {
        EkMenu* open = menus[c.entry];
        EXPECT_TRUE(PumpUntil([&] { return Shown(open) && ekos::GetFocus() == this->Hwnd(open); }));
        EXPECT_FALSE(Shown(menus[1 - c.entry]));
        EXPECT_EQ(bar_->CurrentEntry, c.entry);
        EXPECT_EQ(open->current, c.item);
      } else {
        Settle();
        EXPECT_FALSE(Shown(file_) || Shown(edit_));
      }
      EXPECT_TRUE(PumpUntil([&] { return chosen_.values == c.chosen; }));
      for (int i = 0; i < 3 && (Shown(file_) || Shown(edit_)); ++i) Key(ekos::VK_ESCAPE);
      EXPECT_TRUE(PumpUntil([&] { return !Shown(file_) && !Shown(edit_) && !Shown(more_); }));
      bar_->SelectEntry(-1);
      Settle();
    }
  }

  // ---- A modal pop-up menu.

  // A pop-up of First (1) and More, whose sub-menu holds three items (11,
  // 12, 13), run modally; the user's input comes from a trigger on the
  // pop-up while the run goes on.
  void MakePopUp() {
    popup_ = std::make_unique<EkMenu>(nullptr, "popup");
    popupSub_ = new EkMenu(nullptr, "popupsub");
    for (int32_t v : {11, 12, 13}) popupSub_->AddItem(new EkMenuItem(EkString("Item"), -1, v));
    popup_->AddItem(new EkMenuItem(EkString("First"), -1, 1));
    auto* opener = new EkMenuItem(EkString("More"), -1, 0);
    opener->SubMenu = popupSub_;
    opener->OwnsSubMenu = 1;
    popup_->AddItem(opener);
  }
  void On(const char* menu, std::function<void()> play) {
    ekos::script::Match match;
    match.name = menu;
    ekos::script::AddTrigger(match, {RunAction([play = std::move(play)](ekos::Handle) { play(); })});
  }
  // The pop-up opens at the pointer, which would highlight the item under
  // it on its next move: played by keys, the pointer goes away first, and
  // the keys wait for the pop-up's focus.
  void PointAway() {
    ekos::RECT r{};
    ekos::GetWindowRect(this->Hwnd(popup_.get()), &r);
    PointAt(popup_.get(), r.right - r.left + 40, r.bottom - r.top + 40);
    PumpUntil([&] { return popup_->IsActive(); });
  }
  // Runs the pop-up modally, opened at the pointer in the bar's window.
  int32_t RunPopUp(EkControl* owner) {
    PointAt(window_.get(), 150, 60);
    return popup_->ShowModal(owner);
  }

  void AChoiceInASubMenuEndsTheTopMenusRun() {
    On("popup", [&] {
      PointAway();
      for (uint32_t vk : {ekos::VK_DOWN, ekos::VK_DOWN, ekos::VK_RIGHT}) Key(vk);
      PumpUntil([&] { return popupSub_->IsActive(); });
      Key(ekos::VK_DOWN);
      KeyLeftToRun(ekos::VK_RETURN);
    });
    // A sub-menu shown for the first time has its first item current.
    EXPECT_EQ(RunPopUp(nullptr), 1);
    EXPECT_EQ(popup_->ChosenValue, 12);
    EXPECT_EQ(popup_->ChosenItem, popupSub_->GetItemAt(1));
    EXPECT_TRUE(PumpUntil([&] { return !Shown(popup_.get()) && !Shown(popupSub_); }));
    EXPECT_EQ(ekos::script::PendingTriggers(), 0u);

    // Shown again, with nothing highlighted: Escape in the sub-menu closes
    // it, the next one the top menu.
    int32_t current = -2;
    bool subClosed = false;
    On("popup", [&] {
      PointAway();
      current = popup_->current;
      for (uint32_t vk : {ekos::VK_DOWN, ekos::VK_DOWN, ekos::VK_RIGHT}) Key(vk);
      PumpUntil([&] { return popupSub_->IsActive(); });
      Key(ekos::VK_ESCAPE);
      subClosed = PumpUntil([&] { return !Shown(popupSub_); });
      KeyLeftToRun(ekos::VK_ESCAPE);
    });
    EXPECT_EQ(RunPopUp(nullptr), 2);
    EXPECT_EQ(current, -1);
    EXPECT_TRUE(subClosed);
    EXPECT_EQ(popup_->ChosenValue, -1);
    EXPECT_TRUE(PumpUntil([&] { return !Shown(popup_.get()) && !Shown(popupSub_); }));
  }

  // The sub-menu opened by the pointer takes the pointer (it highlights and
  // has the focus), keys and clicks; Escape closes one level a press. With
  // no owner and owned by the window.
  void ASubMenuOpenedByThePointerTakesThePointerKeysAndClicks() {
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
    for (const Case& c : cases) {
      for (EkControl* owner : {static_cast<EkControl*>(nullptr), static_cast<EkControl*>(window_.get())}) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(owner != nullptr ? "owned by a window" : "without owner");
        int32_t hovered = -2, afterDown = -2;
        bool focused = false, oneLevel = false;
        On("popup", [&] {
          PointAtItem(popup_.get(), 1);
          if (!PumpUntil([&] { return Shown(popupSub_); })) return;
          // The move reached the sub-menu once it is active: a new one's
          // current item is 0 before any, and keys would still go to the
          // pop-up.
          PointAtItem(popupSub_, 0);
          PumpUntil([&] { return popupSub_->current == 0 && popupSub_->IsActive(); });
          hovered = popupSub_->current;
          focused = ekos::GetFocus() == this->Hwnd(popupSub_);
          switch (c.way) {
            case Keys:
              Key(ekos::VK_DOWN);
              PumpUntil([&] { return popupSub_->current == 1; });
              afterDown = popupSub_->current;
              KeyLeftToRun(ekos::VK_RETURN);
              break;
            case Click:
              PointAtItem(popupSub_, 2);
              ClickLeftToRun();
              break;
            case Escape:
              Key(ekos::VK_ESCAPE);
              PumpUntil([&] { return !Shown(popupSub_); });
              oneLevel = !Shown(popupSub_) && Shown(popup_.get());
              KeyLeftToRun(ekos::VK_ESCAPE);
              break;
          }
        });
        EXPECT_EQ(RunPopUp(owner), c.result);
        EXPECT_EQ(hovered, 0);
        EXPECT_TRUE(focused);
        if (c.way == Keys) {
          EXPECT_EQ(afterDown, 1);
        }
        if (c.way == Escape) {
          EXPECT_TRUE(oneLevel);
        }
        EXPECT_EQ(popup_->ChosenValue, c.value);
        EXPECT_TRUE(PumpUntil([&] { return !Shown(popup_.get()) && !Shown(popupSub_); }));
        EXPECT_TRUE(BarWindowShown());
      }
    }
  }

  void AClickOnAnotherProgramsWindowCancelsTheChain() {
    if (!LearnsOfClicksElsewhere()) GTEST_SKIP() << "no manager moves the keyboard on a click elsewhere";
    On("popup", [&] {
      PointAway();
      for (uint32_t vk : {ekos::VK_DOWN, ekos::VK_DOWN, ekos::VK_RIGHT}) Key(vk);
      PumpUntil([&] { return popupSub_->IsActive(); });
      ClickAnotherProgram();
    });
    EXPECT_EQ(RunPopUp(nullptr), 2);
    EXPECT_EQ(popup_->ChosenValue, -1);
    EXPECT_TRUE(PumpUntil([&] { return !Shown(popup_.get()) && !Shown(popupSub_); }));
    EXPECT_TRUE(AnotherProgramHasTheKeyboard());
  }

  std::unique_ptr<EkWindow> window_;
  EkMenuBar* bar_ = nullptr;
  EkControl* button_ = nullptr;
  EkMenu* file_ = nullptr;
  EkMenu* edit_ = nullptr;
  EkMenuOfItems* more_ = nullptr;
  Chosen chosen_;
  std::unique_ptr<EkMenu> popup_;
  EkMenu* popupSub_ = nullptr;
};

// ---- The headless host: scripted input on the virtual clock.

class ScriptedMenuTest : public MenuCases<WiredFixture> {
 protected:
  void SetUp() override {
    WiredFixture::SetUp();
    if (!ekos::script::IsHeadless()) GTEST_SKIP() << "the X11 host runs X11MenuTest";
    ekos::script::UseVirtualClock(true);
    elsewhere_ = ekos::script::AddForeignWindow(u"elsewhere", {1500, 900, 1600, 1000});
    MakeBarWindow();
    MakePopUp();
  }
  void TearDown() override {
    popup_.reset();
    MenuCases::TearDown();
  }
  void ShowBarWindow() override {
    window_->Show(nullptr);
    Drain();
  }

  void PointAt(EkControl* window, int32_t x, int32_t y) override {
    ekos::RECT r{};
    ekos::GetWindowRect(Hwnd(window), &r);
    ekos::script::Move(r.left + x, r.top + y);
    Drain();
  }
  void Click() override {
    ekos::script::Advance(200);  // past the moment after a menu hid
    ekos::script::Click(ekos::script::Left);
    Drain();
  }
  void ClickLeftToRun() override {
    ekos::script::Advance(200);
    ekos::script::Click(ekos::script::Left);
  }
  // Down and up (the X11 headers take the name KeyPress).
  void Key(uint32_t vk) override {
    KeyLeftToRun(vk);
    Drain();
  }
  void KeyLeftToRun(uint32_t vk) override {
    ekos::script::KeyDown(vk);
    ekos::script::KeyUp(vk);
  }
  void Chord(const std::vector<uint32_t>& vks) override {
    for (uint32_t vk : vks) ekos::script::KeyDown(vk);
    for (auto vk = vks.rbegin(); vk != vks.rend(); ++vk) ekos::script::KeyUp(*vk);
    Drain();
  }
  void Pace(uint32_t ms) override {
    if (ms == 0) return;
    ekos::script::Advance(ms);
    Drain();
  }
  void Settle() override { Drain(); }
  void ClickAnotherProgram() override {
    ekos::script::Move(1550, 950);
    ekos::script::Advance(200);
    ekos::script::Click(ekos::script::Left);
  }
  bool AnotherProgramHasTheKeyboard() override { return ekos::GetForegroundWindow() == elsewhere_; }
  bool BarWindowShown() override { return ekos::IsWindowVisible(Hwnd(window_.get())); }
  uint32_t Pixel(EkControl* window, int32_t x, int32_t y) override {
    ekos::SurfaceLock surface(Hwnd(window));
    if (!surface.Valid() || x < 0 || y < 0 || x >= surface.width || y >= surface.height) return 0;
    return surface.pixels[static_cast<size_t>(y) * surface.stride + x] & 0xFFFFFFu;
  }

  ekos::Handle elsewhere_ = nullptr;
};

// ---- The X11 host: real input through XTest, with no manager and under openbox.

class X11MenuTest : public MenuCases<X11InputFixture> {
 protected:
  void SetUp() override {
    X11InputFixture::SetUp();
    if (IsSkipped()) return;
    // Another client's window, mapped first (a manager gives the keyboard
    // to the window mapped last), away from the bar's window in the middle.
    elsewhere_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 1000, 750, 200, 200, 0, 0, 0xFFFFFF);
    XStoreName(display_, elsewhere_, "elsewhere");
    XSizeHints place{};
    place.flags = USPosition | USSize;
    place.x = 1000;
    place.y = 750;
    place.width = place.height = 200;
    XSetWMNormalHints(display_, elsewhere_, &place);
    XMapWindow(display_, elsewhere_);
    XSync(display_, False);
    ASSERT_TRUE(MenuCases::PumpUntil([&] { return Viewable(elsewhere_); }));
    MakeBarWindow();
    MakePopUp();
  }
  void TearDown() override {
    popup_.reset();
    window_.reset();
    if (elsewhere_ != 0) XDestroyWindow(display_, elsewhere_);
    MenuCases::TearDown();
  }
  void ShowBarWindow() override {
    window_->Show(nullptr);
    ASSERT_TRUE(PumpUntilShown("menus", &x_));
    // A manager hands the keyboard to the new window when it gets to it;
    // arriving later, it would take it from a menu shown meanwhile.
    ASSERT_TRUE(PumpUntilFocused(x_));
    X11InputFixture::Settle();
  }

  // The bar's window by the server's place of it (a manager moves it); a
  // menu, which no manager handles, where the program put it.
  void PointAt(EkControl* window, int32_t x, int32_t y) override {
    if (window == window_.get()) {
      PointerTo(x_, x, y);
      return;
    }
    ekos::RECT r{};
    ekos::GetWindowRect(Hwnd(window), &r);
    XTestFakeMotionEvent(display_, -1, r.left + x, r.top + y, 0);
    XSync(display_, False);
    X11InputFixture::Settle();
  }
  void Click() override {
    MenuCases::PumpUntil([&] { return windows->MouseInputAllowed(); });
    LeftButton(true);
    LeftButton(false);
  }
  void ClickLeftToRun() override {
    MenuCases::PumpUntil([&] { return windows->MouseInputAllowed(); });
    XTestFakeButtonEvent(display_, 1, True, 0);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XSync(display_, False);
  }
  static KeySym SymOf(uint32_t vk) {
    switch (vk) {
      case ekos::VK_DOWN: return XK_Down;
      case ekos::VK_RIGHT: return XK_Right;
      case ekos::VK_LEFT: return XK_Left;
      case ekos::VK_RETURN: return XK_Return;
      case ekos::VK_ESCAPE: return XK_Escape;
      case ekos::VK_SPACE: return XK_space;
      case ekos::VK_MENU: return XK_Alt_L;
      case ekos::VK_F10: return XK_F10;
      default: return vk >= 'A' && vk <= 'Z' ? XK_a + (vk - 'A') : NoSymbol;
    }
  }
  void Key(uint32_t vk) override { TypeKey(SymOf(vk)); }
  void KeyLeftToRun(uint32_t vk) override {
    for (Bool down : {True, False}) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, SymOf(vk)), down, 0);
    XSync(display_, False);
  }
  void Chord(const std::vector<uint32_t>& vks) override {
    for (uint32_t vk : vks) FakeKey(SymOf(vk), true);
    for (auto vk = vks.rbegin(); vk != vks.rend(); ++vk) FakeKey(SymOf(*vk), false);
  }
  void Pace(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void Settle() override { X11InputFixture::Settle(); }
  bool LearnsOfClicksElsewhere() override { return manager_ != nullptr; }
  void ClickAnotherProgram() override {
    PointerTo(elsewhere_, 100, 100);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XSync(display_, False);
  }
  bool AnotherProgramHasTheKeyboard() override {
    return MenuCases::PumpUntil([&] {
      ::Window focus = 0;
      int revert = 0;
      XGetInputFocus(display_, &focus, &revert);
      return focus == elsewhere_;
    });
  }
  bool BarWindowShown() override { return Viewable(x_); }
  uint32_t Pixel(EkControl*, int32_t x, int32_t y) override { return ScreenPixel(x_, x, y); }
  void BeginLag() override {
    if (manager_) manager_->Pause();
  }
  bool EndLag() override { return !manager_ || manager_->Resume(); }
  // The window on top at the menu's middle has the menu's place and size.
  bool PlacedWherePut(EkControl* menu) override {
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

  ::Window x_ = 0;
  ::Window elsewhere_ = 0;
};

// Each case on both hosts.
#define EK_MENU_CASE(name)                   \
  TEST_F(ScriptedMenuTest, name) { name(); } \
  TEST_P(X11MenuTest, name) { name(); }

EK_MENU_CASE(AClickOpensAnEntrysMenuAndASecondClickClosesIt)
EK_MENU_CASE(AClickOnTheHighlightedEntryOfAFocusedBarOpensItsMenu)
EK_MENU_CASE(HowADroppedMenuClosesDecidesWhatStaysHighlighted)
EK_MENU_CASE(InASubMenuThePointerHighlightsAndDownAndEnterChoose)
EK_MENU_CASE(AClickOnASubMenuItemReportsItsValue)
EK_MENU_CASE(KeysTypedAtAnyPaceWorkAMenuOpenedByAClick)
EK_MENU_CASE(KeysDropTheBarsMenusWithTheirFirstItemHighlighted)
EK_MENU_CASE(AChoiceInASubMenuEndsTheTopMenusRun)
EK_MENU_CASE(ASubMenuOpenedByThePointerTakesThePointerKeysAndClicks)
EK_MENU_CASE(AClickOnAnotherProgramsWindowCancelsTheChain)

#undef EK_MENU_CASE

INSTANTIATE_TEST_SUITE_P(WindowManager, X11MenuTest, ::testing::Values(false, true), WindowManagerName);

}  // namespace
}  // namespace EkTest
