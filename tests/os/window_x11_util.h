// The X11 host's test fixture and a second X client playing the other
// program: reading and owning selections, and finding windows.
#pragma once

#include "tests/common/ek_test_window_host.h"
#include "tests/os/window_test_util.h"
// After the headers that name keys: X11 defines KeyPress.
#include "os/ek_os_x11.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace EkTest {

// The end of a wait for what must come: kWaitGuard from now.
inline std::chrono::steady_clock::time_point GuardEnd() { return std::chrono::steady_clock::now() + kWaitGuard; }

// A property read whole and deleted; false when absent.
bool TakeProperty(Display* d, ::Window w, Atom property, std::string* bytes, Atom* type);

// Reads a selection as another program would, INCR pieces included; false
// when the owner refuses or gives nothing within kWaitGuard.
bool ReadSelection(const char* selection, const char* target, std::string* bytes, std::string* type = nullptr);

// Another program owning selections on its own connection and thread:
// answers TARGETS and the offered targets (INCR above 64 KiB). As a
// clipboard manager it owns CLIPBOARD_MANAGER and, asked for SAVE_TARGETS,
// copies the CLIPBOARD's UTF8_STRING and takes the CLIPBOARD over.
class SelectionOwner {
 public:
  SelectionOwner(const std::string& selection, std::map<std::string, std::string> offered, bool manager = false);
  ~SelectionOwner();
  SelectionOwner(const SelectionOwner&) = delete;
  SelectionOwner& operator=(const SelectionOwner&) = delete;
  bool Saved() const { return saved_; }

 private:
  void Serve();
  void Answer(const XSelectionRequestEvent& r);

  struct Transfer {
    ::Window requestor;
    Atom property, type;
    std::string bytes;
    size_t offset;
  };
  Display* d_;
  ::Window w_;
  bool manager_;
  std::map<Atom, std::map<Atom, std::string>> offered_;  // selection -> target -> bytes
  std::vector<Transfer> transfers_;
  std::atomic<bool> stop_{false}, saved_{false};
  std::thread thread_;
};

class X11Windows : public RecordingWindows {
 protected:
  void SetUp() override {
    RecordingWindows::SetUp();
    if (ekos::WindowHostKind() != "x11") GTEST_SKIP() << "x11 host only";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    // The other program of a test is a thread of this loaded process: its
    // answers to the clipboard are waited for as long as the guard.
    ekos::x11::SetClipboardAnswerTime(kWaitGuard);
  }
  void TearDown() override {
    ekos::x11::SetClipboardAnswerTime(std::chrono::seconds(2));
    if (display_) XCloseDisplay(display_);
    RecordingWindows::TearDown();
  }

  // The X window titled so, waiting up to kWaitGuard for it.
  ::Window FindByTitle(const std::string& name) {
    for (const auto until = GuardEnd(); std::chrono::steady_clock::now() < until;) {
      XSync(display_, False);
      ::Window rootOut, parent, *children = nullptr, found = 0;
      unsigned n = 0;
      XQueryTree(display_, DefaultRootWindow(display_), &rootOut, &parent, &children, &n);
      for (unsigned i = 0; i < n && !found; ++i) {
        char* got = nullptr;
        if (XFetchName(display_, children[i], &got) && got) {
          if (name == got) found = children[i];
          XFree(got);
        }
      }
      if (children) XFree(children);
      if (found) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no X window titled " << name;
    return 0;
  }

  // A shown 64x48 popup titled so, and its X window.
  ekos::Handle MakeShown(const char16_t* title, ::Window* x, ekos::Handle owner = nullptr) {
    ekos::Handle h = Make(40, 30, 64, 48, owner);
    ekos::SetWindowText(h, title);
    *x = FindByTitle(std::string(title, title + std::char_traits<char16_t>::length(title)));
    return h;
  }

  // Pumps messages until the window has seen the message; false when it did
  // not within the wait guard.
  bool WaitFor(ekos::Handle h, uint32_t message) {
    return PumpUntil([this] { Drain(); }, [&] { return !SeenBy(h, {message}).empty(); });
  }

  // Another program's shown 20x20 window at (x, y), given the keyboard focus.
  ::Window FocusOther(int x, int y) {
    ::Window other = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, 20, 20, 0, 0, 0);
    XMapWindow(display_, other);
    XSync(display_, False);
    XSetInputFocus(display_, other, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    return other;
  }

  void SendToWindow(::Window x, XEvent& e, long mask) {
    e.xany.display = display_;
    e.xany.window = x;
    XSendEvent(display_, x, True, mask, &e);
    XSync(display_, False);
  }

  Display* display_ = nullptr;
};

}  // namespace EkTest
