// The wired fixture (or the built-in skin's, X11SkinFixture) on the X11 host
// with a second X client that plays the window manager and the user: finding
// the program's windows by title, their mapping, their pixels on the screen,
// and pumping until something holds. Skips on any other host.
#pragma once

#include "tests/common/ek_test_x11_ping.h"
#include "tests/integration/wired_fixture.h"
#include "tests/support/ek_test_skin_windows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

extern char** environ;

namespace EkTest {

template <class Base>
class X11FixtureOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (ekos::WindowHostKind() != "x11") GTEST_SKIP() << "x11 host only";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    // Keys are the events the test sends: a key held while the machine is
    // slow must not repeat.
    XAutoRepeatOff(display_);
    XSync(display_, False);
  }
  void TearDown() override {
    if (display_ != nullptr) {
      XAutoRepeatOn(display_);
      XCloseDisplay(display_);
    }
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

  // The top-level X window titled so, or 0; a window manager's frames are
  // looked into.
  ::Window FindByTitle(const std::string& title) {
    XSync(display_, False);
    return FindBelow(DefaultRootWindow(display_), title, 0);
  }
  ::Window FindBelow(::Window under, const std::string& title, int depth) {
    ::Window rootOut = 0, parent = 0, *children = nullptr, found = 0;
    unsigned n = 0;
    if (XQueryTree(display_, under, &rootOut, &parent, &children, &n) == 0) return 0;
    for (unsigned i = 0; i < n && found == 0; ++i) {
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
        if (title == name) found = children[i];
        XFree(name);
      }
    }
    for (unsigned i = 0; i < n && found == 0 && depth < 2; ++i) found = FindBelow(children[i], title, depth + 1);
    if (children != nullptr) XFree(children);
    return found;
  }

  // Pumps until the program has read every event the server queued for it
  // so far and handled what they posted.
  void Settle() {
    EXPECT_TRUE(ProgramCaughtUp(display_, [this] { this->Drain(); }));
  }

  // Real input through XTest: the pointer to client (cx, cy) of window x,
  // the left button, a key.
  void PointerTo(::Window x, int cx, int cy) {
    int sx = 0, sy = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, x, DefaultRootWindow(display_), cx, cy, &sx, &sy, &child);
    XTestFakeMotionEvent(display_, -1, sx, sy, 0);
    XSync(display_, False);
    Settle();
  }
  void LeftButton(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, 0);
    XSync(display_, False);
    Settle();
  }
  void ClickAt(::Window x, int cx, int cy) {
    PointerTo(x, cx, cy);
    LeftButton(true);
    LeftButton(false);
  }
  void FakeKey(KeySym sym, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, 0);
    XSync(display_, False);
    Settle();
  }
  void TypeKey(KeySym sym) {
    FakeKey(sym, true);
    FakeKey(sym, false);
  }
  // A key down and up before the program handles either: a key still held
  // when a modal run starts inside the pump would repeat.
  void KeyAtOnce(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(display_, sym);
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    XSync(display_, False);
  }
  // Pumps until the server's keyboard focus is on x.
  bool PumpUntilFocused(::Window x) {
    return PumpUntil([&] {
      ::Window focus = 0;
      int revert = 0;
      XGetInputFocus(display_, &focus, &revert);
      return focus == x;
    });
  }

  // Waits until every input the display reported so far is in the program's
  // queue (handled or not): the pointer goes to a spot near x's lower right
  // corner where neither the display's nor the program's pointer is, and the
  // program's pointer gets there once the host has passed all before it on.
  bool WaitForInputQueued(::Window x) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display_, x, &a) == 0) return false;
    ::Window root = 0, child = 0;
    int px = 0, py = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &px, &py, &wx, &wy, &mask);
    ekos::POINT seen{};
    ekos::GetCursorPos(&seen);
    int sx = 0, sy = 0;
    for (int left = 3; left < 6; ++left) {
      XTranslateCoordinates(display_, x, DefaultRootWindow(display_), a.width - left, a.height - 3, &sx, &sy, &child);
      if ((sx != px || sy != py) && (sx != seen.x || sy != seen.y)) break;
    }
    XTestFakeMotionEvent(display_, -1, sx, sy, 0);
    XSync(display_, False);
    return EkTest::PumpUntil([] {},
                             [&] {
                               ekos::POINT now{};
                               ekos::GetCursorPos(&now);
                               return now.x == sx && now.y == sy;
                             });
  }

  // Pings the window as a window manager does and pumps until the program
  // answers: its window thread has then taken every event the server sent it
  // before the ping, and what each posted.
  bool PingAnswered(::Window x) {
    return EkTest::PingAnswered(display_, x, [this] { this->Drain(); });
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

  // Pumps the window's messages until done() holds; false when it did not
  // within the guard.
  template <class Done>
  bool PumpUntil(Done done, std::chrono::milliseconds limit = kWaitGuard) {
    return EkTest::PumpUntil([this] { this->Drain(); }, done, limit);
  }
  // Pumps until our top-level window titled so is viewable; its X window in *x
  // (0 while none is found).
  bool PumpUntilShown(const std::string& title, ::Window* x) {
    return PumpUntil([&] { return (*x = FindByTitle(title)) != 0 && Viewable(*x); });
  }

  Display* display_ = nullptr;
};

// A window manager (openbox from PATH) for the life of the object, on the
// display the test uses; running() is false when none could start.
class ScopedWindowManager {
 public:
  explicit ScopedWindowManager(Display* display) : display_(display) {
    char folder[] = "/tmp/ek-wm-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    const std::string startup = "touch " + folder_ + "/ready";
    char arg0[] = "openbox";
    char arg1[] = "--sm-disable";
    char arg2[] = "--startup";
    char* argv[] = {arg0, arg1, arg2, const_cast<char*>(startup.c_str()), nullptr};
    if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv, environ) != 0) {
      pid_ = 0;
      return;
    }
    // The manager announces itself (_NET_SUPPORTED) well before it manages
    // windows: one mapped until it has read its settings and framed the
    // windows already shown is never mapped at all. It runs the startup
    // command once all that is done, right before it starts handling events.
    const std::string ready = folder_ + "/ready";
    const auto until = std::chrono::steady_clock::now() + kWaitGuard;
    while (!(ready_ = access(ready.c_str(), F_OK) == 0) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~ScopedWindowManager() {
    if (!folder_.empty()) {
      unlink((folder_ + "/ready").c_str());
      rmdir(folder_.c_str());
    }
    if (pid_ == 0) return;
    kill(pid_, SIGCONT);  // a stopped process would hold SIGTERM
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // No stale mark may tell later tests that a manager runs.
    XDeleteProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False));
    XDeleteProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_SUPPORTED", False));
    XSync(display_, False);
  }
  ScopedWindowManager(const ScopedWindowManager&) = delete;
  ScopedWindowManager& operator=(const ScopedWindowManager&) = delete;
  bool running() const { return pid_ != 0 && ready_ && Supported(); }

  // Stops the manager, as a busy one lags: what the server redirects to it
  // waits until Resume.
  void Pause() { kill(pid_, SIGSTOP); }
  // Lets it run on and waits until it has handled everything redirected to
  // it before: it answers a request for a window's frame extents, which
  // comes after all of that. False when no answer came within the guard.
  bool Resume() {
    kill(pid_, SIGCONT);
    const ::Window probe = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, probe, PropertyChangeMask);
    const Atom extents = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = probe;
    e.xclient.message_type = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
    e.xclient.format = 32;
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(display_, False);
    bool answered = false;
    const auto until = std::chrono::steady_clock::now() + kWaitGuard;
    while (!answered && std::chrono::steady_clock::now() < until) {
      XEvent got;
      if (XCheckTypedWindowEvent(display_, probe, PropertyNotify, &got))
        answered = got.xproperty.atom == extents;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XDestroyWindow(display_, probe);
    XSync(display_, False);
    return answered;
  }

 private:
  bool Supported() const {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int got =
        XGetWindowProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_SUPPORTED", False), 0, 1,
                           False, AnyPropertyType, &type, &format, &items, &after, &data);
    if (data != nullptr) XFree(data);
    return got == Success && items > 0;
  }

  Display* display_;
  std::string folder_;  // holds the file the startup command makes
  pid_t pid_ = 0;
  bool ready_ = false;
};

using X11WiredFixture = X11FixtureOn<WiredFixture>;
using X11SkinFixture = X11FixtureOn<SkinWindowsTest>;

// Real input through XTest, with no window manager or (parameter true) under
// openbox; skipped when either is missing. A subclass's TearDown ends its
// windows before calling this one, which ends the manager.
template <class Base>
class X11InputFixtureOn : public X11FixtureOn<Base>, public ::testing::WithParamInterface<bool> {
 protected:
  using Fixture = X11FixtureOn<Base>;
  void SetUp() override {
    Fixture::SetUp();
    if (this->IsSkipped()) return;
    if (!this->HasXTest()) GTEST_SKIP() << "no XTest on this server";
    if (this->GetParam()) {
      manager_ = std::make_unique<ScopedWindowManager>(this->display_);
      if (!manager_->running()) GTEST_SKIP() << "openbox is not installed";
    }
  }
  void TearDown() override {
    manager_.reset();
    Fixture::TearDown();
  }
  std::unique_ptr<ScopedWindowManager> manager_;
};

using X11InputFixture = X11InputFixtureOn<WiredFixture>;

// Names the runs of an X11InputFixtureOn suite.
inline std::string WindowManagerName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Openbox" : "None";
}

}  // namespace EkTest
