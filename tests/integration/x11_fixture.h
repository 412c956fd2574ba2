// The wired fixture (or the built-in skin's, X11SkinFixture) on the X11 host
// with a second X client that plays the window manager and the user: finding
// the program's windows by title, their mapping, their pixels on the screen,
// and pumping until something holds. Skips on any other host.
#pragma once

#include "tests/integration/wired_fixture.h"
#include "tests/support/ek_test_skin_windows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace EkTest {

template <class Base>
class X11FixtureOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (ekos::WindowHostKind() != "x11") GTEST_SKIP() << "x11 host only";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
    Base::TearDown();
  }

  // The window manager's close request (WM_DELETE_WINDOW) to the window.
  void SendClose(::Window x) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = display_;
    e.xclient.window = x;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    XSendEvent(display_, x, True, NoEventMask, &e);
    XSync(display_, False);
  }

  // Whether the server lets this client fake input (XTest).
  bool HasXTest() {
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(display_, &event, &error, &major, &minor) != 0;
  }

  // The top-level X window titled so, or 0.
  ::Window FindByTitle(const std::string& title) {
    XSync(display_, False);
    ::Window rootOut = 0, parent = 0, *children = nullptr, found = 0;
    unsigned n = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &rootOut, &parent, &children, &n);
    for (unsigned i = 0; i < n && found == 0; ++i) {
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
        if (title == name) found = children[i];
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  bool Viewable(::Window x) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, x, &attributes) != 0 && attributes.map_state == IsViewable;
  }

  // The screen's pixel at client (cx, cy) of the window, read from the root
  // window so that no read can fail on the window itself.
  uint32_t ScreenPixel(::Window x, int cx, int cy) {
    int sx = 0, sy = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, x, DefaultRootWindow(display_), cx, cy, &sx, &sy, &child);
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), sx, sy, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const auto pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return pixel & 0xFFFFFFu;
  }

  // Pumps the window's messages until done() or two seconds have passed.
  template <class Done>
  bool PumpUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
      this->Drain();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  Display* display_ = nullptr;
};

using X11WiredFixture = X11FixtureOn<WiredFixture>;
using X11SkinFixture = X11FixtureOn<SkinWindowsTest>;

}  // namespace EkTest
