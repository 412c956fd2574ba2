// Pop-up menus run modally on the real window layer (headless, or X11 with
// EK_WINDOW_HOST=x11), played with keys and clicks: a choice made in a
// sub-menu ends the top menu's run with it and hides the whole chain; a
// sub-menu opened by the pointer takes the pointer, keys and clicks; a click
// on a foreign window cancels the chain.
#include "tests/integration/wired_fixture.h"
#include "tests/integration/x11_menu_window.h"
#include "widgets/menus/ek_menu_bar.h"

#include "core/ek_enum_tables.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/widgets/fixed_content.h"
#include "widgets/menus/ek_menu.h"

namespace EkTest {
namespace {

class MenuRunTest : public WiredFixture {
 protected:
  void SetUp() override {
    WiredFixture::SetUp();
    style->metrics[EkStdSize::DefaultListBoxItemHeight] = 20;
    renderer.drawer = &measure;
    top = std::make_unique<EkMenu>(nullptr, "top");
    sub = new EkMenu(nullptr, "sub");
    for (int32_t v : {20, 21}) sub->AddItem(new EkMenuItem(Box(60, 10), v));
    auto* opener = new EkMenuItem(Box(60, 10), 0);
    opener->SubMenu = sub;
    opener->OwnsSubMenu = 1;
    top->AddItem(opener);
    top->AddItem(new EkMenuItem(Box(60, 10), 10));
  }
  void TearDown() override {
    top.reset();
    WiredFixture::TearDown();
  }

  // Keys go to the window focused when they are pressed, so each menu gets
  // its own once it has the focus (a sub-menu shows before the key that
  // opened it moves the focus there). The menu opens at the pointer, which
  // would select the item under it on the next move: the pointer goes away
  // first.
  void On(const char* menu, std::function<void(ekos::Handle)> play) {
    ekos::script::Match match;
    match.name = menu;
    ekos::script::AddTrigger(match, {RunAction([this, play = std::move(play)](ekos::Handle hwnd) {
                                       ekos::RECT r{};
                                       ekos::GetWindowRect(hwnd, &r);
                                       // The display's pointer too, so that none of its moves comes back here.
                                       ekos::SetCursorPos(r.right + 40, r.bottom + 40);
                                       PumpUntil([&] { return ekos::GetFocus() == hwnd; });
                                       play(hwnd);
                                     })});
  }

  // The pointer to the middle of item index of menu, then the messages it
  // makes handled.
  void PointTo(EkMenu* menu, int32_t index) {
    ekos::RECT r{};
    ekos::GetWindowRect(Hwnd(menu), &r);
    const EkRect item = menu->GetItemRect(index);
    ekos::script::Move(r.left + (item.left + item.right) / 2, r.top + (item.top + item.bottom) / 2);
    Drain();
  }
  // A key pressed, and handled unless it is the last of a run (handled by
  // the run's own loop, which ends when it ends the run).
  void Key(uint32_t vk, bool last = false) {
    ekos::script::KeyPress(vk);
    if (!last) Drain();
  }

  EkFixedStyleDrawer measure{1, 1};
  std::unique_ptr<EkMenu> top;
  EkMenu* sub = nullptr;
};

TEST_F(MenuRunTest, AChoiceInASubMenuEndsTheTopMenusRun) {
  On("top", [](ekos::Handle) {
    for (uint32_t vk : {ekos::VK_DOWN, ekos::VK_RIGHT}) ekos::script::KeyPress(vk);
  });
  On("sub", [](ekos::Handle) {
    for (uint32_t vk : {ekos::VK_DOWN, ekos::VK_RETURN}) ekos::script::KeyPress(vk);
  });
  EXPECT_EQ(top->ShowModal(nullptr), 1);
  EXPECT_EQ(top->ChosenValue, 21);
  EXPECT_EQ(top->ChosenItem, sub->GetItemAt(1));
  EXPECT_FALSE(top->IsWindowVisible());
  EXPECT_FALSE(sub->IsWindowVisible());
  EXPECT_EQ(ekos::script::PendingTriggers(), 0u);

  // Shown again, with nothing highlighted: Escape in the sub-menu closes it,
  // the next one the top menu.
  On("top", [&](ekos::Handle) {
    EXPECT_EQ(top->current, -1);
    for (uint32_t vk : {ekos::VK_DOWN, ekos::VK_RIGHT}) ekos::script::KeyPress(vk);
  });
  On("sub", [&](ekos::Handle) {
    Key(ekos::VK_ESCAPE);
    EXPECT_FALSE(sub->IsWindowVisible());
    Key(ekos::VK_ESCAPE, true);
  });
  EXPECT_EQ(top->ShowModal(nullptr), 2);
  EXPECT_EQ(top->ChosenValue, -1);
  EXPECT_FALSE(sub->IsWindowVisible());
}

// A sub-menu opened by the pointer is worked as a menu bar's is: the pointer
// highlights, keys go to it, a click or Enter chooses.
TEST_F(MenuRunTest, ASubMenuOpenedByThePointerTakesThePointerKeysAndClicks) {
  enum Way { Keys, Click, HoverOnly };
  struct Case {
    const char* name;
    Way way;
    int32_t result, value;
  };
  const Case cases[] = {
      {"Down and Enter choose", Keys, 1, 21},
      {"a click chooses", Click, 1, 21},
      {"the pointer highlights, Escape goes back", HoverOnly, 2, -1},
  };
  std::unique_ptr<EkWindow> owner = MakePanelWindow("owner");
  owner->Show(nullptr);
  struct Run {
    const Case* c;
    EkControl* ownedBy;
  };
  std::vector<Run> runs;
  for (const Case& c : cases)
    for (EkControl* ownedBy : {static_cast<EkControl*>(nullptr), static_cast<EkControl*>(owner.get())})
      runs.push_back({&c, ownedBy});
  for (const Run& run : runs) {
    const Case& c = *run.c;
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(run.ownedBy != nullptr ? "owned by a window" : "without owner");
    int32_t hovered = -2, afterDown = -2;
    bool subFocused = false;
    On("top", [&](ekos::Handle) {
      PointTo(top.get(), 0);
      ASSERT_TRUE(PumpUntil([&] { return sub->IsWindowVisible(); }));
      PointTo(sub, 0);
      hovered = sub->current;
      subFocused = ekos::GetFocus() == Hwnd(sub);
      switch (c.way) {
        case Keys:
          Key(ekos::VK_DOWN);
          afterDown = sub->current;
          Key(ekos::VK_RETURN, true);
          break;
        case Click:
          PointTo(sub, 1);
          // Clicks wait out the moment after a window hid (the last case's menus).
          ASSERT_TRUE(PumpUntil([&] { return windows->MouseInputAllowed(); }));
          ekos::script::Click(ekos::script::Left);
          break;
        case HoverOnly:
          Key(ekos::VK_ESCAPE);
          EXPECT_FALSE(sub->IsWindowVisible());
          EXPECT_TRUE(top->IsWindowVisible());
          Key(ekos::VK_ESCAPE, true);
          break;
      }
    });
    EXPECT_EQ(top->ShowModal(run.ownedBy), c.result);
    EXPECT_EQ(hovered, 0);
    EXPECT_TRUE(subFocused);
    if (c.way == Keys) {
      EXPECT_EQ(afterDown, 1);
    }
    EXPECT_EQ(top->ChosenValue, c.value);
    EXPECT_FALSE(top->IsWindowVisible());
    EXPECT_FALSE(sub->IsWindowVisible());
  }
}

TEST_F(MenuRunTest, AClickOnAForeignWindowCancelsTheChain) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "foreign windows are the headless host's";
  ekos::script::AddForeignWindow(u"elsewhere", {1500, 900, 1600, 1000});
  ekos::script::Move(10, 10);
  On("top", [](ekos::Handle) {
    for (uint32_t vk : {ekos::VK_DOWN, ekos::VK_RIGHT}) ekos::script::KeyPress(vk);
  });
  On("sub", [](ekos::Handle) {
    ekos::script::Move(1550, 950);
    ekos::script::Click(ekos::script::Left);
  });
  EXPECT_EQ(top->ShowModal(nullptr), 2);
  EXPECT_EQ(top->ChosenValue, -1);
  EXPECT_FALSE(top->IsWindowVisible());
  EXPECT_FALSE(sub->IsWindowVisible());
}

// The keys table of a menu a click dropped from a bar, on the virtual clock:
// key sequence x delay x expected state. Each case opens the menu again
// after the last one's keys moved its highlight: a menu opened by a click
// highlights nothing.
class MenuBarKeysTest : public WiredFixture {};

TEST_F(MenuBarKeysTest, KeysTypedAtAnyPaceWorkAMenuOpenedByAClick) {
  EkMenuBar* bar = nullptr;
  std::unique_ptr<EkWindow> window = MenuBarWindow(style, "menus",
      "<window><menubar id=\"bar\" posx=\"0\" posy=\"0\" sizex=\"300\" sizey=\"20\">"
      "<item text=\"File\"><item text=\"Open\" id=\"1\"/>"
      "<item text=\"More\"><item text=\"One\" id=\"11\"/><item text=\"Two\" id=\"12\"/></item></item>"
      "<item text=\"Edit\"><item text=\"Cut\" id=\"2\"/></item></menubar></window>", &bar);
  ASSERT_NE(bar, nullptr);
  EkMenu* file = bar->Entries[0]->Menu;
  EkMenu* edit = bar->Entries[1]->Menu;
  EkMenuOfItems* more = file->GetItemAt(1)->SubMenu;
  window->Show(nullptr);
  Drain();
  ekos::script::UseVirtualClock(true);
  std::vector<int32_t> chosen;
  struct Chosen : EkEventTarget {
    void On(EkOnMenuParams& p) { values->push_back(p.item != nullptr ? p.item->Value : -1); }
    std::vector<int32_t>* values;
  } target;
  target.values = &chosen;
  bar->OnMenu.Connect(&target, &Chosen::On);
  enum Outcome { SubMenuOpen, NextEntry, NothingChosen };
  struct Case {
    std::vector<uint32_t> keys;
    uint32_t delayMs;
    Outcome outcome;
  };
  const Case cases[] = {
      {{ekos::VK_DOWN, ekos::VK_DOWN, ekos::VK_RIGHT}, 0, SubMenuOpen},
      {{ekos::VK_DOWN, ekos::VK_DOWN, ekos::VK_RIGHT}, 100, SubMenuOpen},
      {{ekos::VK_DOWN, ekos::VK_RIGHT}, 100, NextEntry},  // "Open" has no sub-menu
      {{ekos::VK_RETURN}, 100, NothingChosen},
  };
  auto shown = [&](EkControl* menu) { return menu->GetFlag(EkControlFlag::visible) && ekos::IsWindowVisible(Hwnd(menu)); };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys.size() << " keys, " << c.delayMs << " ms apart");
    ekos::RECT r{};
    ekos::GetWindowRect(Hwnd(window.get()), &r);
    const EkRect entry = bar->GetEntryRect(0);
    ekos::script::Move(r.left + (entry.left + entry.right) / 2, r.top + 10);
    ekos::script::Advance(200);  // past the moment after the last case's menus hid
    ekos::script::Click(ekos::script::Left);
    Drain();
    ASSERT_TRUE(shown(file));
    EXPECT_EQ(file->current, -1);
    for (uint32_t vk : c.keys) {
      ekos::script::KeyPress(vk);
      if (c.delayMs == 0) continue;
      ekos::script::Advance(c.delayMs);
      Drain();
    }
    Drain();
    switch (c.outcome) {
      case SubMenuOpen:
        EXPECT_TRUE(shown(more));
        EXPECT_EQ(ekos::GetFocus(), Hwnd(more));
        EXPECT_EQ(bar->CurrentEntry, 0);
        break;
      case NextEntry:
        EXPECT_TRUE(shown(edit));
        EXPECT_FALSE(shown(file));
        EXPECT_EQ(bar->CurrentEntry, 1);
        break;
      case NothingChosen:
        EXPECT_TRUE(shown(file));
        break;
    }
    EXPECT_TRUE(chosen.empty());
    for (int i = 0; i < 3 && (shown(file) || shown(edit)); ++i) {
      ekos::script::KeyPress(ekos::VK_ESCAPE);
      Drain();
    }
    EXPECT_FALSE(shown(file) || shown(edit) || shown(more));
    bar->SelectEntry(-1);
  }
}

}  // namespace
}  // namespace EkTest
