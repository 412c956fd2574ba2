// The installer's and the uninstaller's windows moved by a real drag (XTest)
// on the wizard's header and on the uninstaller's caption, with no window
// manager and under openbox; under a manager that offers it the host hands
// the move to the manager (_NET_WM_MOVERESIZE). Runs only with
// EK_WINDOW_HOST=x11 on a display with XTest.
#include "tests/integration/x11_fixture.h"
#include "tests/setup/setup_window_fixture.h"
#include "tests/setup/setup_wizard_fixture.h"
#include "tests/setup/wizard_x11_fixture.h"

#include "setup/ek_uninstall_window.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace EkTest;

// Pumps until a message of this kind is in the program's queue, left there.
bool PumpUntilQueued(uint32_t message) {
  ekos::Msg m{};
  return EkTest::PumpUntil([] {}, [&] { return ekos::PeekMessage(&m, nullptr, message, message, ekos::PM_NOREMOVE); });
}

// The gradient header that stands for a window's caption.
EkControl* HeaderOf(EkControl* window) {
  for (EkControl* child : window->children)
    if (child->GetID().Utf8() == "gradient") return child;
  return nullptr;
}

// The drag itself and what it is checked by, for either window.
template <class Base>
class WindowMoveX11Test : public X11InputFixtureOn<Base> {
 protected:
  void SetUp() override {
    X11InputFixtureOn<Base>::SetUp();
    if (this->IsSkipped()) return;
    // The host's requests to the manager come to every client that listens
    // on the root window.
    XSelectInput(this->display_, DefaultRootWindow(this->display_), SubstructureNotifyMask);
  }

  EkPoint OnScreen(::Window x) {
    XSync(this->display_, False);
    int sx = 0, sy = 0;
    ::Window child = 0;
    XTranslateCoordinates(this->display_, x, DefaultRootWindow(this->display_), 0, 0, &sx, &sy, &child);
    return {sx, sy};
  }

  // Presses at client (cx, cy) of x, moves by (dx, dy) in four steps,
  // releases; then waits until the server and the program show the window
  // moved by it. Busy: press, two moves and release come with no pause, and
  // all wait in the program's queue before it handles the press (no further
  // input follows them: a manager that holds the pointer for a press passes
  // the moves on at the pointer's latest place).
  void DragBy(::Window x, EkControl* window, int cx, int cy, int dx, int dy, bool busy = false) {
    const EkPoint before = OnScreen(x);
    const EkPoint core{window->posx, window->posy};
    const int sx = before.x + cx, sy = before.y + cy;
    if (busy) {
      XTestFakeMotionEvent(this->display_, -1, sx, sy, 0);
      XTestFakeButtonEvent(this->display_, 1, True, 0);
      XTestFakeMotionEvent(this->display_, -1, sx + dx / 2, sy + dy / 2, 0);
      XTestFakeMotionEvent(this->display_, -1, sx + dx, sy + dy, 0);
      XTestFakeButtonEvent(this->display_, 1, False, 0);
      XSync(this->display_, False);
      ASSERT_TRUE(PumpUntilQueued(ekos::WM_LBUTTONUP)) << "the release never reached the program";
    } else {
      // Each step handled before the next: the press while the button is
      // still down where it was pressed, so a manager takes the move over.
      this->PointerTo(x, cx, cy);
      XTestFakeButtonEvent(this->display_, 1, True, 0);
      XSync(this->display_, False);
      ASSERT_TRUE(PumpUntilQueued(ekos::WM_LBUTTONDOWN)) << "the press never reached the program";
      this->Settle();
      for (int step = 1; step <= 4; ++step) {
        XTestFakeMotionEvent(this->display_, -1, sx + dx * step / 4, sy + dy * step / 4, 0);
        XSync(this->display_, False);
        this->Settle();
      }
      this->LeftButton(false);
    }
    EkPoint after{};
    EXPECT_TRUE(this->PumpUntil([&] {
      after = OnScreen(x);
      return std::abs(after.x - before.x - dx) <= 2 && std::abs(after.y - before.y - dy) <= 2;
    })) << "from "
        << before.x << "," << before.y << " to " << after.x << "," << after.y;
    EXPECT_TRUE(this->PumpUntil([&] {
      return std::abs(window->posx - core.x - dx) <= 2 && std::abs(window->posy - core.y - dy) <= 2;
    })) << "the program has it at "
        << window->posx << "," << window->posy;
  }

  // Whether the host asked the manager to move the window.
  bool SentMoveResize() {
    const Atom moveResize = XInternAtom(this->display_, "_NET_WM_MOVERESIZE", False);
    XSync(this->display_, False);
    XEvent e;
    bool sent = false;
    while (XCheckTypedEvent(this->display_, ClientMessage, &e))
      sent = sent || (e.xclient.message_type == moveResize && e.xclient.data.l[2] == 8);  // move
    return sent;
  }
};

// The installer windows' fixture with the wizard fixture's message pump.
class SetupWindowPumped : public SetupWindowTest {
 protected:
  void Drain() {
    EkWindowSystem* system = EkWindows::Instance()->GetWindowSystem();
    for (int rounds = 0; rounds < 100 && system->ProcessPendingMessages() > 0; ++rounds) {
    }
  }
};

class WizardMoveX11Test : public WizardX11On<WindowMoveX11Test<SetupWizardFixture>> {
 protected:
  // Drags the header by (dx, dy) with the manager stopped from the press's
  // handling until after the release; overTheWindow: the release falls on
  // the window, so the program gets it.
  void ReleaseBeforeTheManagersGrab(int dx, int dy, bool overTheWindow) {
    ::Window x = 0;
    ASSERT_NO_FATAL_FAILURE(ShowOffThePointer(&x));
    ASSERT_TRUE(PumpUntilFocused(x));
    EkControl* header = HeaderOf(wizard.get());
    ASSERT_NE(header, nullptr);
    const EkPoint at = header->GetAbsolutePosition();
    const EkPoint before = OnScreen(x);
    const EkPoint core{wizard->posx, wizard->posy};
    const int sx = before.x + at.x + header->GetEffectiveSize().width / 3;
    const int sy = before.y + at.y + header->GetEffectiveSize().height / 2;
    ASSERT_GT(sy + dy, 0) << "no room above the window";
    XTestFakeMotionEvent(display_, -1, sx, sy, 0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XSync(display_, False);
    ASSERT_TRUE(PumpUntilQueued(ekos::WM_LBUTTONDOWN)) << "the press never reached the program";
    if (manager_) manager_->Pause();
    Drain();  // the press
    EXPECT_EQ(SentMoveResize(), GetParam());
    XTestFakeMotionEvent(display_, -1, sx + dx / 2, sy + dy / 2, 0);
    XTestFakeMotionEvent(display_, -1, sx + dx, sy + dy, 0);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XSync(display_, False);
    if (overTheWindow) {
      ASSERT_TRUE(PumpUntilQueued(ekos::WM_LBUTTONUP)) << "the release never reached the program";
    }
    Settle();
    if (manager_) {
      ASSERT_TRUE(manager_->Resume());
    }
    EkPoint after{};
    EXPECT_TRUE(PumpUntil([&] {
      after = OnScreen(x);
      return after.x == before.x + dx && after.y == before.y + dy;
    })) << "from "
        << before.x << "," << before.y << " to " << after.x << "," << after.y;
    EXPECT_TRUE(PumpUntil([&] { return wizard->posx == core.x + dx && wizard->posy == core.y + dy; }))
        << "the program has it at " << wizard->posx << "," << wizard->posy;
    responder->ExpectTitle(kQuestion, kNo);
    KeyAtOnce(XK_Escape);
    EXPECT_TRUE(PumpUntil([&] { return responder->Pending() == 0; })) << "Escape was swallowed";
  }
};
using UninstallerMoveX11Test = WindowMoveX11Test<SetupWindowPumped>;

TEST_P(WizardMoveX11Test, ADragOnTheHeaderMovesTheWindow) {
  this->Build(Definition("<onstart>" + Info("Hello") + "</onstart>" + kSuccess));
  this->Show();
  ::Window x = 0;
  ASSERT_TRUE(PumpUntilShown("Foo installer", &x));
  Settle();
  EkControl* header = HeaderOf(wizard.get());
  ASSERT_NE(header, nullptr);
  const EkPoint at = header->GetAbsolutePosition();
  const EkSize size = header->GetEffectiveSize();
  DragBy(x, wizard.get(), at.x + size.width / 3, at.y + size.height / 2, 100, 50);
  EXPECT_EQ(SentMoveResize(), GetParam());
}

// Dragged by (-200, -100) right after it appears, while the program is still
// busy: press, moves and release all wait in its queue before it handles the
// press, and the release falls above the window, off every window of ours.
// The window ends where the pointer was released, and the next Escape reaches
// the wizard (it asks the exit question): no drag is left holding the pointer
// or the keys. Each run starts with the pointer at (0, 0), off the window.
TEST_P(WizardMoveX11Test, AFastDragRightAfterTheWindowAppearsEndsWhereReleased) {
  ::Window x = 0;
  ASSERT_NO_FATAL_FAILURE(ShowOffThePointer(&x));
  EkControl* header = HeaderOf(wizard.get());
  ASSERT_NE(header, nullptr);
  const EkPoint at = header->GetAbsolutePosition();
  const EkSize size = header->GetEffectiveSize();
  ASSERT_GT(OnScreen(x).y + at.y + size.height / 2, 100) << "no room above the window";
  DragBy(x, wizard.get(), at.x + size.width / 3, at.y + size.height / 2, -200, -100, true);
  // The keys go where the display's focus is: to the window, which took it
  // as it appeared or which the manager gave it.
  ASSERT_TRUE(PumpUntilFocused(x));
  responder->ExpectTitle(kQuestion, kNo);
  KeyAtOnce(XK_Escape);
  EXPECT_TRUE(PumpUntil([&] { return responder->Pending() == 0; })) << "Escape was swallowed";
  EXPECT_EQ(responder->Infos(), std::vector<std::string>{"Are you sure you want to exit the installation."});
  EXPECT_EQ(Current(), "onstart");
}

// The same fast drag while the program is busy, released over another of its
// windows: the release, queued for that window before the press began the
// drag, ends the drag. The window ends where the pointer was released, and
// the other window gets no click.
TEST_P(WizardMoveX11Test, AFastDragReleasedOverAnotherOfTheProgramsWindowsEndsWhereReleased) {
  ::Window x = 0;
  ASSERT_NO_FATAL_FAILURE(ShowOffThePointer(&x));
  EkControl* header = HeaderOf(wizard.get());
  ASSERT_NE(header, nullptr);
  const EkPoint at = header->GetAbsolutePosition();
  const EkSize size = header->GetEffectiveSize();
  const EkPoint origin = OnScreen(x);
  const int cx = at.x + size.width / 3, cy = at.y + size.height / 2;
  const int sx = origin.x + cx, sy = origin.y + cy;
  ASSERT_GT(sy, 170) << "no room above the window";
  // The other window, above and left of the press, by a class that records
  // the clicks it gets.
  static int clicks = 0;
  clicks = 0;
  ekos::WndClass wc;
  wc.proc = [](ekos::Handle h, uint32_t m, ekos::WPARAM w, ekos::LPARAM l) -> ekos::LRESULT {
    if (m == ekos::WM_LBUTTONDOWN || m == ekos::WM_LBUTTONUP) ++clicks;
    return ekos::DefWindowProc(h, m, w, l);
  };
  wc.className = u"MoveTestOther";
  ekos::RegisterClass(wc);
  ekos::Handle other = ekos::CreateWindowEx(0, wc.className, u"Other", ekos::WS_POPUP, sx - 260, sy - 160, 120, 120,
                                            nullptr, 0, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  ekos::ShowWindow(other, ekos::SW_SHOWNOACTIVATE);
  ::Window ox = 0;
  ASSERT_TRUE(PumpUntilShown("Other", &ox));
  Settle();
  const EkPoint o = OnScreen(ox);
  ASSERT_FALSE(sx >= o.x && sx < o.x + 120 && sy >= o.y && sy < o.y + 120) << "the other window hides the press";
  DragBy(x, wizard.get(), cx, cy, o.x + 60 - sx, o.y + 60 - sy, true);
  EXPECT_EQ(clicks, 0);
  ekos::DestroyWindow(other);
}

// The press is handled while the button is still down, so the move is
// handed to the manager; the manager lags (it is stopped) and the moves and
// the release come before its grab. Released over the window, the release
// reaches the program; released off every window of ours, it goes to
// whatever the pointer is over and reaches neither the program nor the
// manager. Either way the window ends where the pointer was released, on the
// server and in the program, and the manager holds neither the pointer nor
// the keys: Escape asks the exit question. With no manager the program drags
// it.
TEST_P(WizardMoveX11Test, AReleaseBeforeTheManagersGrabEndsTheDragWhereReleased) {
  ReleaseBeforeTheManagersGrab(100, 50, true);
}

TEST_P(WizardMoveX11Test, AReleaseOffOurWindowsBeforeTheManagersGrabEndsTheDragWhereReleased) {
  ReleaseBeforeTheManagersGrab(-200, -100, false);
}

// The program moves its window twice while the manager lags: the manager's
// late answer to the first move is no news, and the window ends and stays
// where it was put last (it went back and forth between the two before).
TEST_P(WizardMoveX11Test, AnswersToEarlierMovesLeaveTheWindowWhereItWasPutLast) {
  ::Window x = 0;
  ASSERT_NO_FATAL_FAILURE(ShowOffThePointer(&x));
  Settle();
  const EkPoint before = OnScreen(x);
  const EkPoint core{wizard->posx, wizard->posy};
  if (manager_) manager_->Pause();
  wizard->SetWindowPos({core.x + 200, core.y + 150});
  Drain();
  wizard->SetWindowPos({core.x + 100, core.y + 50});
  Drain();
  auto there = [&] {
    const EkPoint now = OnScreen(x);
    return now.x == before.x + 100 && now.y == before.y + 50 && wizard->posx == core.x + 100 &&
           wizard->posy == core.y + 50;
  };
  for (int round = 0; round < 6; ++round) {
    // Each round the manager has handled all that came before it.
    if (manager_) {
      ASSERT_TRUE(manager_->Resume());
    }
    Settle();
    EXPECT_TRUE(there()) << "round " << round << ": at " << OnScreen(x).x << "," << OnScreen(x).y
                         << ", the program has it at " << wizard->posx << "," << wizard->posy;
  }
}

// The uninstaller's header replaces its caption.
TEST_P(UninstallerMoveX11Test, ADragOnTheCaptionMovesTheWindow) {
  WriteState(" adminrights=\"0\"");
  EkUninstallWindow window(nullptr, MainFolder());
  window.ShowWindowTree();
  ::Window x = 0;
  ASSERT_TRUE(PumpUntilShown(window.GetCaption().Utf8(), &x));
  Settle();
  EkControl* header = HeaderOf(&window);
  ASSERT_NE(header, nullptr);
  const EkPoint at = header->GetAbsolutePosition();
  const EkSize size = header->GetEffectiveSize();
  DragBy(x, &window, at.x + size.width / 2, at.y + 3, 100, 50);
  EXPECT_EQ(SentMoveResize(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(WindowManager, WizardMoveX11Test, ::testing::Values(false, true), WindowManagerName);
INSTANTIATE_TEST_SUITE_P(WindowManager, UninstallerMoveX11Test, ::testing::Values(false, true), WindowManagerName);

}  // namespace
