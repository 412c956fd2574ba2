// Waits on the X11 window host for what has happened, never for a time: a
// second X client pings the program's window as a window manager does.
#pragma once

#include "tests/common/ek_test_window_host.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdint>

namespace EkTest {

// Pings x (_NET_WM_PING) and calls drain() until the program answers, which
// its window's thread does when it takes the ping: every event the server
// queued for the program before the ping has then been read, and what each
// posted before it handled. False when no answer came within the guard.
template <class Drain>
bool PingAnswered(Display* display, ::Window x, Drain drain) {
  const ::Window root = DefaultRootWindow(display);
  XWindowAttributes a{};
  XGetWindowAttributes(display, root, &a);
  XSelectInput(display, root, a.your_event_mask | SubstructureNotifyMask);
  static long serial = 0;
  const long id = ++serial;
  XEvent ping{};
  ping.xclient.type = ClientMessage;
  ping.xclient.window = x;
  ping.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  ping.xclient.format = 32;
  ping.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "_NET_WM_PING", False));
  ping.xclient.data.l[1] = id;
  ping.xclient.data.l[2] = static_cast<long>(x);
  XSendEvent(display, x, False, NoEventMask, &ping);
  XSync(display, False);
  bool answered = false;
  PumpUntil(drain, [&] {
    XEvent e;
    while (!answered && XCheckTypedWindowEvent(display, root, ClientMessage, &e))
      answered = e.xclient.data.l[0] == ping.xclient.data.l[0] && e.xclient.data.l[1] == id &&
                 e.xclient.data.l[2] == static_cast<long>(x);
    return answered;
  });
  XSelectInput(display, root, a.your_event_mask);
  return answered;
}

// A top-level window of this process (its _NET_WM_PID), looked for below a
// window manager's frames too; 0 when it shows none.
inline ::Window WindowOfThisProcess(Display* display, ::Window under = 0, int depth = 0) {
  if (under == 0) under = DefaultRootWindow(display);
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  ::Window rootOut = 0, parent = 0, *children = nullptr, found = 0;
  unsigned n = 0;
  if (XQueryTree(display, under, &rootOut, &parent, &children, &n) == 0) return 0;
  for (unsigned i = 0; i < n && found == 0; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && items == 1 &&
        static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == getpid())
      found = children[i];
    if (data != nullptr) XFree(data);
  }
  for (unsigned i = 0; i < n && found == 0 && depth < 2; ++i)
    found = WindowOfThisProcess(display, children[i], depth + 1);
  if (children != nullptr) XFree(children);
  return found;
}

// Until the program has read every event the server queued for it so far,
// those its own requests made included, and handled what they posted: the
// first answer comes after the server has run every request the program sent
// before it, the second after the program read what those made.
template <class Drain>
bool ProgramCaughtUp(Display* display, Drain drain) {
  XSync(display, False);
  const ::Window x = WindowOfThisProcess(display);
  if (x == 0) {
    drain();
    return true;
  }
  const bool caughtUp = PingAnswered(display, x, drain) && PingAnswered(display, x, drain);
  drain();
  return caughtUp;
}

}  // namespace EkTest
