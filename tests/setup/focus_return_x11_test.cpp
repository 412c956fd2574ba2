// Keys after the keyboard focus went to another program and came back, with
// no window manager and under openbox: the control that had the keys has them
// again, in the wizard, a message box and the uninstaller. Real input through
// XTest; the other program is a plain window of the test's own X client.
#include "tests/integration/x11_fixture.h"
#include "tests/setup/setup_window_fixture.h"
#include "tests/setup/setup_wizard_fixture.h"
#include "tests/setup/wizard_x11_fixture.h"

#include "setup/ek_uninstall_window.h"
#include "setup/pages/ek_directory_setup_page.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace EkTest;

// A window of another program, and the keyboard focus moved to it and back
// as a user does: through the manager (a pager's activation request) or,
// with none, straight from the server.
class OtherProgram {
 public:
  OtherProgram(Display* display, bool managed, std::function<bool(std::function<bool()>)> pump)
      : display_(display), managed_(managed), pump_(std::move(pump)) {
    x_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 40, 40, 160, 90, 0, 0, 0xFFFFFF);
    XStoreName(display_, x_, "Other program");
    XMapRaised(display_, x_);
    XSync(display_, False);
  }
  ~OtherProgram() {
    XDestroyWindow(display_, x_);
    XSync(display_, False);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // The focus goes here until the program has seen it leave (its own focus
  // is none), then back to x. Call in ASSERT_NO_FATAL_FAILURE.
  void TripFrom(::Window x) {
    ASSERT_TRUE(pump_([&] { return Viewable(x_); })) << "the other window is not shown";
    Activate(x_);
    ASSERT_TRUE(pump_([&] { return Focus() == x_; })) << "the other window never took the focus";
    ASSERT_TRUE(pump_([] { return ekos::GetFocus() == nullptr; })) << "the program never saw the focus leave";
    Activate(x);
    ASSERT_TRUE(pump_([&] { return Focus() == x; })) << "the focus never came back";
  }

 private:
  bool Viewable(::Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, w, &a) != 0 && a.map_state == IsViewable;
  }
  ::Window Focus() {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }
  void Activate(::Window w) {
    if (!managed_) {
      XSetInputFocus(display_, w, RevertToPointerRoot, CurrentTime);
    } else {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = w;
      e.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = 2;  // from a pager: the user's choice
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    XSync(display_, False);
  }

  Display* display_;
  bool managed_;
  std::function<bool(std::function<bool()>)> pump_;
  ::Window x_ = 0;
};

class FocusReturnWizardX11Test : public WizardX11On<X11InputFixtureOn<SetupWizardFixture>> {
 protected:
  std::unique_ptr<OtherProgram> Other() {
    return std::make_unique<OtherProgram>(display_, manager_ != nullptr,
                                          [this](std::function<bool()> done) { return PumpUntil(done); });
  }
  void Type(const char* letters) {
    for (const char* c = letters; *c != 0; ++c) TypeKey(XStringToKeysym(std::string(1, *c).c_str()));
  }
};

// Each case: what is set up and typed before the trip, the keys after it,
// and what shows that they arrived.
TEST_P(FocusReturnWizardX11Test, KeysReachTheFocusedControlAfterTheFocusCameBack) {
  struct Case {
    const char* name;
    std::function<void(::Window)> before;
    std::function<void()> after;
    std::function<bool()> arrived;
  };
  const char* const question = "Are you sure you want to exit the installation.";
  EkEdit* edit = nullptr;
  EkMessageDialogWindow* box = nullptr;
  ::Window boxX = 0;
  const Case cases[] = {
      {"Escape on the wizard asks the exit question", [&](::Window) { responder->ExpectTitle(kQuestion, kNo); },
       [&] { KeyAtOnce(XK_Escape); }, [&] { return responder->Pending() == 0; }},
      {"a folder typed half before and half after the trip keeps both halves",
       [&](::Window x) {
         Build(
             Definition("<configuration id=\"std\" name=\"Standard\" setup=\"0\"/>"
                        "<directory id=\"main\" name=\"Main\" default=\"/opt/x\"/>"
                        "<files name=\"Core\" destination=\"{main}\"><dir name=\"data\" op=\"create\"/></files>" +
                        std::string(kSuccess)));
         wizard->Show(nullptr);
         Drain();
         ASSERT_TRUE(PumpUntilShown("Foo installer", &x));
         auto* page = dynamic_cast<EkDirectorySetupPage*>(wizard->currentPage);
         ASSERT_NE(page, nullptr) << Current();
         edit = page->edits[0];
         edit->SetText("");
         Settle();
         EkWindows::Instance()->SetMouseBlockDeadline(0);  // the replaced wizard's guard against a click through it
         const EkPoint at = edit->GetAbsolutePosition();
         ClickAt(x, at.x + 4, at.y + edit->GetEffectiveSize().height / 2);
         ASSERT_TRUE(PumpUntil([&] { return edit->IsFocused(); }));
         ASSERT_TRUE(PumpUntilFocused(x));
         Type("ab");
         ASSERT_TRUE(PumpUntil([&] { return edit->GetText().Utf8() == "ab"; }));
       },
       [&] { Type("cd"); }, [&] { return edit->GetText().Utf8() == "abcd"; }},
      {"Tab in a message box moves on to its next button",
       [&](::Window) {
         box = new EkMessageDialogWindow(wizard.get(), "Box", EkContentHandle::FromText("Go on?", 8),
                                         EkContentHandle::Create(), 2, 0);
         box->ShowWindowTree();
         Drain();
         ASSERT_TRUE(PumpUntilShown("Box", &boxX));
         // A manager may keep the focus on the wizard, shown a moment before:
         // the user clicks the box (off its buttons).
         ClickAt(boxX, 3, 3);
         ASSERT_TRUE(PumpUntilFocused(boxX));
         ASSERT_TRUE(PumpUntil([&] { return box->buttons[0]->IsFocused(); }));
       },
       [&] { KeyAtOnce(XK_Tab); }, [&] { return box->buttons[1]->IsFocused(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::Window x = 0;
    ASSERT_NO_FATAL_FAILURE(ShowOffThePointer(&x));
    ASSERT_TRUE(PumpUntilFocused(x));
    boxX = 0;
    ASSERT_NO_FATAL_FAILURE(c.before(x));
    if (edit != nullptr) x = FindByTitle("Foo installer");
    {
      auto other = Other();
      ASSERT_NO_FATAL_FAILURE(other->TripFrom(boxX != 0 ? boxX : x));
      c.after();
      EXPECT_TRUE(PumpUntil(c.arrived)) << "the keys went nowhere";
    }
    if (box != nullptr) {
      box->DestroyWindowTree();
      delete box;
      box = nullptr;
    }
    edit = nullptr;
    wizard.reset();
    Drain();
  }
  EXPECT_EQ(responder->Infos(), std::vector<std::string>{question});
}

INSTANTIATE_TEST_SUITE_P(WindowManager, FocusReturnWizardX11Test, ::testing::Values(false, true), WindowManagerName);

class PumpedSetupWindowTest : public SetupWindowTest {
 protected:
  void Drain() {
    EkWindowSystem* system = EkWindows::Instance()->GetWindowSystem();
    for (int rounds = 0; rounds < 100 && system->ProcessPendingMessages() > 0; ++rounds) {
    }
  }
};

class FocusReturnUninstallerX11Test : public X11InputFixtureOn<PumpedSetupWindowTest> {};

// In the uninstaller, Space on a reason and the comment typed across the trip.
TEST_P(FocusReturnUninstallerX11Test, KeysReachTheFocusedControlAfterTheFocusCameBack) {
  WriteState(" adminrights=\"0\"");
  EkUninstallWindow window(nullptr, MainFolder());
  ASSERT_FALSE(window.ended);
  XTestFakeMotionEvent(display_, -1, 0, 0, 0);
  XSync(display_, False);
  window.ShowWindowTree();
  Drain();
  const ekos::Handle native = EkWindows::Instance()->GetWindowSystem()->GetNativeHandle(&window);
  char16_t title[256] = {};
  const int32_t length = ekos::GetWindowText(native, title, 256);
  ::Window x = 0;
  EXPECT_EQ(EkString(title, length).Utf8(), "Sample Synth uninstaller") << "the title is what the window shows";
  ASSERT_TRUE(PumpUntilShown(EkString(title, length).Utf8(), &x));
  ASSERT_TRUE(PumpUntilFocused(x));
  OtherProgram other(display_, manager_ != nullptr, [this](std::function<bool()> done) { return PumpUntil(done); });

  EkCheckBox* reason = window.reasonBoxes[0];
  EkPoint at = reason->GetAbsolutePosition();
  ClickAt(x, at.x + 4, at.y + reason->GetEffectiveSize().height / 2);
  ASSERT_TRUE(PumpUntil([&] { return reason->IsFocused() && reason->GetState() == 1; }));
  ASSERT_TRUE(PumpUntilFocused(x));
  ASSERT_NO_FATAL_FAILURE(other.TripFrom(x));
  KeyAtOnce(XK_space);
  EXPECT_TRUE(PumpUntil([&] { return reason->GetState() == 0; })) << "Space went nowhere";

  EkEdit* comment = window.commentsEdit;
  at = comment->GetAbsolutePosition();
  ClickAt(x, at.x + comment->GetEffectiveSize().width / 2, at.y + comment->GetEffectiveSize().height / 2);
  ASSERT_TRUE(PumpUntil([&] { return comment->IsFocused(); }));
  TypeKey(XK_a);
  TypeKey(XK_b);
  ASSERT_TRUE(PumpUntil([&] { return comment->GetText().Utf8() == "ab"; }));
  ASSERT_NO_FATAL_FAILURE(other.TripFrom(x));
  TypeKey(XK_c);
  TypeKey(XK_d);
  EXPECT_TRUE(PumpUntil([&] { return comment->GetText().Utf8() == "abcd"; })) << comment->GetText().Utf8();
  window.DestroyWindowTree();
  Drain();
}

INSTANTIATE_TEST_SUITE_P(WindowManager, FocusReturnUninstallerX11Test, ::testing::Values(false, true),
                         WindowManagerName);

}  // namespace
