// What the installer's windows tell a window manager on the X11 host, read
// back from the server: the input hint, the process and machine, the
// protocols (close, ping) and a ping answered; the wizard's functions; the
// exit question as a modal dialog of the wizard, out of the task bar.
#include "tests/integration/x11_fixture.h"
#include "tests/setup/setup_wizard_fixture.h"
#include "tests/setup/wizard_x11_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace EkTest;

class WindowHintsX11Test : public WizardX11On<X11InputFixtureOn<SetupWizardFixture>> {
 protected:
  // The property as 32-bit items; empty when missing.
  std::vector<long> Longs(::Window x, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(display_, x, XInternAtom(display_, name, False), 0, 64, False, AnyPropertyType, &type,
                           &format, &items, &after, &data) == Success &&
        format == 32)
      out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
    if (data != nullptr) XFree(data);
    return out;
  }
  bool Has(const std::vector<long>& atoms, const char* name) {
    return std::find(atoms.begin(), atoms.end(), static_cast<long>(XInternAtom(display_, name, False))) != atoms.end();
  }
};

TEST_P(WindowHintsX11Test, TheWizardAndItsQuestionTellTheManagerWhatTheyAre) {
  ::Window x = 0;
  ASSERT_NO_FATAL_FAILURE(ShowOffThePointer(&x));

  XWMHints* hints = XGetWMHints(display_, x);
  ASSERT_NE(hints, nullptr) << "no WM_HINTS";
  EXPECT_TRUE((hints->flags & InputHint) != 0 && hints->input == True);
  XFree(hints);
  EXPECT_EQ(Longs(x, "_NET_WM_PID"), std::vector<long>{static_cast<long>(getpid())});
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  XTextProperty machine{};
  ASSERT_NE(XGetWMClientMachine(display_, x, &machine), 0) << "no WM_CLIENT_MACHINE";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems), host);
  XFree(machine.value);
  const std::vector<long> protocols = Longs(x, "WM_PROTOCOLS");
  EXPECT_TRUE(Has(protocols, "WM_DELETE_WINDOW"));
  EXPECT_TRUE(Has(protocols, "_NET_WM_PING"));
  // A fixed-size window: moved, closed and minimised, never resized or maximised.
  const std::vector<long> motif = Longs(x, "_MOTIF_WM_HINTS");
  ASSERT_GE(motif.size(), 2u);
  constexpr long kResize = 2, kMinimize = 8, kMaximize = 16;
  EXPECT_EQ(motif[1] & (kResize | kMinimize | kMaximize), GetParam() ? kMinimize : 0) << motif[1];

  // A ping as a manager sends it comes back to the root window, once the
  // program's thread took it.
  if (!GetParam()) {
    EXPECT_TRUE(PingAnswered(x)) << "no answer to the ping";

    // Moved by someone else (a manager's fullscreen, a tiling layout): the
    // program follows, and keeps its own wish in WM_NORMAL_HINTS.
    XSizeHints before{}, after{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(display_, x, &before, &supplied), 0);
    const ekos::Handle native = EkWindows::Instance()->GetWindowSystem()->GetNativeHandle(wizard.get());
    XMoveWindow(display_, x, before.x + 37, before.y + 23);
    XSync(display_, False);
    EXPECT_TRUE(PumpUntil([&] {
      ekos::RECT r{};
      ekos::GetWindowRect(native, &r);
      return r.left == before.x + 37 && r.top == before.y + 23;
    })) << "the program did not follow";
    ASSERT_NE(XGetWMNormalHints(display_, x, &after, &supplied), 0);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.width, before.width);
  }

  // The exit question: a modal dialog of the wizard that stays out of the task bar.
  std::vector<long> type, state;
  ::Window transientFor = 0;
  DialogResponder::Answer no = kNo;
  no.first = [&](EkControl*) {
    const ::Window question = FindByTitle("Question");
    if (question == 0) return;
    XGetTransientForHint(display_, question, &transientFor);
    type = Longs(question, "_NET_WM_WINDOW_TYPE");
    state = Longs(question, "_NET_WM_STATE");
  };
  responder->ExpectTitle(kQuestion, no);
  SendClose(x);
  ASSERT_TRUE(PumpUntil([&] { return responder->Pending() == 0; }));
  EXPECT_EQ(transientFor, x);
  EXPECT_TRUE(Has(type, "_NET_WM_WINDOW_TYPE_DIALOG"));
  EXPECT_TRUE(Has(state, "_NET_WM_STATE_MODAL"));
  EXPECT_TRUE(Has(state, "_NET_WM_STATE_SKIP_TASKBAR"));
}

// The keyboard given to the wizard late (a manager busy while the question
// came up): the program follows, and the question is still on top and takes
// its answer.
TEST_P(WindowHintsX11Test, TheQuestionTakesItsClickAfterALateFocusOnTheWizard) {
  ::Window x = 0;
  ASSERT_NO_FATAL_FAILURE(ShowOffThePointer(&x));
  const ekos::Handle native = EkWindows::Instance()->GetWindowSystem()->GetNativeHandle(wizard.get());
  bool followed = false;
  DialogResponder::Answer no = kNo;
  // Waits for the reader thread alone: pumping here would take the news the
  // click has to overtake.
  no.first = [&](EkControl*) {
    XSetInputFocus(display_, x, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    const auto until = std::chrono::steady_clock::now() + kWaitGuard;
    while (!(followed = ekos::GetForegroundWindow() == native) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  responder->ExpectTitle(kQuestion, no);
  SendClose(x);
  ASSERT_TRUE(PumpUntil([&] { return responder->Pending() == 0; }));
  // A manager may give the keyboard back to the question before it is followed.
  if (!GetParam()) {
    EXPECT_TRUE(followed);
  }
  EXPECT_TRUE(Viewable(x)) << "No: the wizard stays";
}

INSTANTIATE_TEST_SUITE_P(WindowManager, WindowHintsX11Test, ::testing::Values(false, true), WindowManagerName);

}  // namespace
