// The wizard on the X11 host: it maps under its title, and a close request
// from the window manager (a second X client here) asks the exit question
// instead of closing. Runs only with EK_WINDOW_HOST=x11.
#include "tests/setup/setup_wizard_fixture.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace EkTest;

class SetupWizardX11Test : public SetupWizardFixture {
 public:
  void SetUp() override {
    SetupWizardFixture::SetUp();
    if (ekos::WindowHostKind() != "x11") GTEST_SKIP() << "x11 host only";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
    SetupWizardFixture::TearDown();
  }

  // The viewable top-level X window titled so, or 0.
  ::Window Mapped(const std::string& title) {
    XSync(display_, False);
    ::Window rootOut = 0, parent = 0, *children = nullptr, found = 0;
    unsigned n = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &rootOut, &parent, &children, &n);
    for (unsigned i = 0; i < n && found == 0; ++i) {
      char* name = nullptr;
      XWindowAttributes attributes;
      if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
        if (title == name && XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable)
          found = children[i];
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  template <class Done>
  bool PumpUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      Drain();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  Display* display_ = nullptr;
};

TEST_F(SetupWizardX11Test, CloseRequestAsksTheExitQuestion) {
  Build(Definition("<onstart>" + Info("Hello") + "</onstart>" + kSuccess));
  Show();
  ::Window x = 0;
  ASSERT_TRUE(PumpUntil([&] { return (x = Mapped("Foo installer")) != 0; }));
  responder->ExpectTitle(kQuestion, kNo);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = display_;
  e.xclient.window = x;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  XSendEvent(display_, x, True, NoEventMask, &e);
  XSync(display_, False);
  ASSERT_TRUE(PumpUntil([&] { return responder->Pending() == 0; }));
  EXPECT_EQ(responder->Infos(), std::vector<std::string>{"Are you sure you want to exit the installation."});
  EXPECT_EQ(Current(), "onstart");
  EXPECT_NE(Mapped("Foo installer"), 0u) << "the window stays";
}

}  // namespace
