// The keyboard after one of the program's windows goes, with no window
// manager and under openbox: the modifiers follow the server's after Alt+F4
// (the Alt key's release may never reach the program: a manager's grab takes
// it), and the keys reach the owner of an active window hidden or deleted.
// Runs only with EK_WINDOW_HOST=x11 on a display with XTest.
#include "controls/ek_window.h"
#include "core/ek_startup.h"
#include "tests/integration/x11_fixture.h"
#include "widgets/ek_widgets_xml.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>
#include <vector>

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

// Records the presses, keys and characters that reach it.
struct InputProbe : EkControl {
  using EkControl::EkControl;
  int32_t OnEvent(const EkSystemEvent& event) override {
    if (event.type == EkSystemEvent::LeftDown || event.type == EkSystemEvent::KeyDown ||
        event.type == EkSystemEvent::Character)
      seen.push_back(event);
    return event.type == EkSystemEvent::LeftDown ? 1 : EkControl::OnEvent(event);
  }
  const EkSystemEvent* Last(int32_t type) const {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->type == type) return &*it;
    return nullptr;
  }
  std::vector<EkSystemEvent> seen;
};

class X11ModifierTest : public X11InputFixture {
 protected:
  void TearDown() override {
    closing_.reset();
    owner_.reset();
    X11InputFixture::TearDown();
  }
  std::unique_ptr<EkWindow> MakeWindow(const char* title, int32_t x, int32_t y) {
    auto w = std::make_unique<EkWindow>(nullptr, title, title, 1);
    w->minClientSize = {240, 160};
    w->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    w->SetFlag(EkControlFlag::autoSaveState, false);
    w->SetFlag(EkControlFlag::moveToScreenCenter, false);
    w->posx = x;
    w->posy = y;
    return w;
  }

  // The owner window shown, its probe filling it and focused.
  void ShowOwner() {
    owner_ = MakeWindow("owner", 100, 100);
    probe_ = Place<InputProbe>(owner_.get(), "probe", {0, 0, 239, 159});
    owner_->Show(nullptr);
    ASSERT_TRUE(PumpUntilShown("owner", &ownerX_));
    probe_->SetFocus();
  }

  // A window owned by it, shown and given the keyboard; its X window in *x.
  void ShowClosing(::Window* x) {
    closing_ = MakeWindow("closing", 500, 100);
    closing_->Show(owner_.get());
    ASSERT_TRUE(PumpUntilShown("closing", x));
    ASSERT_TRUE(PumpUntilFocused(*x));
  }

  std::unique_ptr<EkWindow> owner_, closing_;
  InputProbe* probe_ = nullptr;
  ::Window ownerX_ = 0;
};

TEST_P(X11ModifierTest, AfterAltF4ClosesAWindowTheNextClickAndKeyCarryNoAlt) {
  ASSERT_NO_FATAL_FAILURE(ShowOwner());
  ::Window closingX = 0;
  ASSERT_NO_FATAL_FAILURE(ShowClosing(&closingX));

  // Alt+F4 with Alt let go before F4, all before the program has handled the
  // first: under a manager whose grab takes F4, Alt's release goes to it too.
  const KeyCode alt = XKeysymToKeycode(display_, XK_Alt_L), f4 = XKeysymToKeycode(display_, XK_F4);
  XTestFakeKeyEvent(display_, alt, True, 0);
  XTestFakeKeyEvent(display_, f4, True, 0);
  XTestFakeKeyEvent(display_, alt, False, 0);
  XTestFakeKeyEvent(display_, f4, False, 0);
  XSync(display_, False);
  ASSERT_TRUE(PumpUntil([&] { return !closing_->IsShowing() && !Viewable(closingX); }));
  ASSERT_TRUE(PumpUntilFocused(ownerX_));
  EXPECT_TRUE(PumpUntil([] { return ekos::GetAsyncKeyState(ekos::VK_MENU) == 0; }))
      << "Alt held with the keyboard back";
  EkWindows::Instance()->SetMouseBlockDeadline(0);  // the closed window's guard against a click through it

  ClickAt(ownerX_, 60, 40);
  ASSERT_TRUE(PumpUntil([&] { return probe_->Last(EkSystemEvent::LeftDown) != nullptr; }));
  EXPECT_EQ(probe_->Last(EkSystemEvent::LeftDown)->modifiers & EkSystemEvent::AltKey, 0);
  probe_->SetFocus();
  TypeKey(XK_a);
  ASSERT_TRUE(PumpUntil([&] { return probe_->Last(EkSystemEvent::Character) != nullptr; }));
  EXPECT_EQ(probe_->Last(EkSystemEvent::Character)->character, 'a');
  ASSERT_NE(probe_->Last(EkSystemEvent::KeyDown), nullptr);
  EXPECT_EQ(probe_->Last(EkSystemEvent::KeyDown)->modifiers & EkSystemEvent::AltKey, 0);
}

// A window the program hides or deletes while it is active hands the
// keyboard to its owner: the keys a user types next reach the owner's focused
// control, also with no window manager to give the focus back.
TEST_P(X11ModifierTest, KeysReachTheOwnerOfAnActiveWindowThatIsHiddenOrDeleted) {
  ASSERT_NO_FATAL_FAILURE(ShowOwner());
  ::Window closingX = 0;
  for (bool deleted : {false, true}) {
    ASSERT_NO_FATAL_FAILURE(ShowClosing(&closingX));
    PointerTo(ownerX_, 60, 40);
    if (deleted)
      closing_.reset();
    else
      closing_->HideWindowTree();
    ASSERT_TRUE(PumpUntil([&] { return !Viewable(closingX); }));
    probe_->seen.clear();
    TypeKey(XK_a);
    EXPECT_TRUE(PumpUntil([&] { return probe_->Last(EkSystemEvent::Character) != nullptr; }))
        << (deleted ? "deleted" : "hidden");
  }
}

// Ctrl held by the program's script, which the server never saw, stays held
// through the server's events and focus changes (a window shown and deleted,
// a click); the server's own press and release of it still come through.
TEST_P(X11ModifierTest, AScriptHeldModifierStaysUntilTheServerChangesIt) {
  ASSERT_NO_FATAL_FAILURE(ShowOwner());
  ekos::script::KeyDown(ekos::VK_CONTROL);
  ::Window closingX = 0;
  ASSERT_NO_FATAL_FAILURE(ShowClosing(&closingX));
  closing_.reset();
  ASSERT_TRUE(PumpUntil([&] { return !Viewable(closingX); }));
  ASSERT_TRUE(PumpUntilFocused(ownerX_));
  EkWindows::Instance()->SetMouseBlockDeadline(0);  // the deleted window's guard against a click through it
  ClickAt(ownerX_, 60, 40);
  ASSERT_TRUE(PumpUntil([&] { return probe_->Last(EkSystemEvent::LeftDown) != nullptr; }));
  EXPECT_NE(probe_->Last(EkSystemEvent::LeftDown)->modifiers & EkSystemEvent::CtrlKey, 0);
  EXPECT_EQ(ekos::GetAsyncKeyState(ekos::VK_CONTROL), static_cast<int16_t>(0x8000));

  FakeKey(XK_Control_L, true);
  FakeKey(XK_Control_L, false);
  EXPECT_TRUE(PumpUntil([] { return ekos::GetAsyncKeyState(ekos::VK_CONTROL) == 0; })) << "Ctrl held after its release";
}

INSTANTIATE_TEST_SUITE_P(Hosts, X11ModifierTest, ::testing::Values(false, true), WindowManagerName);

}  // namespace
}  // namespace EkTest
