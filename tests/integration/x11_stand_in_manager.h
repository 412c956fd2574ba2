// A stand-in window manager in the test's own connection, as a tiling
// manager treats a floating window: it maps a window a decoration's size off
// the place asked for (as if the window had a title bar, which it has not),
// tells no frame extents, puts a window where a request asks (and tells it
// only for a mapped one), and takes a fullscreen request (_NET_WM_STATE) by
// covering the screen and putting the window back where it was when it ends.
// It tells each place by a synthetic ConfigureNotify. Serve() handles what
// the server redirected so far, in the order it came; call it while pumping.
// With KeepLimits(), as a floating manager does besides, it keeps a size
// asked for within the window's WM_NORMAL_HINTS as it holds them when it
// takes the request, and tells the place it holds again when they change.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace EkTest {

class StandInManager {
 public:
  StandInManager(Display* display, int shiftX, int shiftY) : display_(display), shiftX_(shiftX), shiftY_(shiftY) {
    root_ = DefaultRootWindow(display_);
    state_ = XInternAtom(display_, "_NET_WM_STATE", False);
    fullScreen_ = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
    check_ = XCreateSimpleWindow(display_, root_, -10, -10, 1, 1, 0, 0, 0);
    const long id = static_cast<long>(check_);
    XChangeProperty(display_, root_, XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
    const long supported[] = {static_cast<long>(state_), static_cast<long>(fullScreen_)};
    XChangeProperty(display_, root_, XInternAtom(display_, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 2);
    XWindowAttributes a{};
    XGetWindowAttributes(display_, root_, &a);
    rootMask_ = a.your_event_mask;
    XSelectInput(display_, root_, rootMask_ | SubstructureRedirectMask);
    XSync(display_, False);
  }
  ~StandInManager() {
    XSelectInput(display_, root_, rootMask_);
    XDeleteProperty(display_, root_, XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False));
    XDeleteProperty(display_, root_, XInternAtom(display_, "_NET_SUPPORTED", False));
    XDestroyWindow(display_, check_);
    XSync(display_, False);
  }
  StandInManager(const StandInManager&) = delete;
  StandInManager& operator=(const StandInManager&) = delete;

  void KeepLimits() { limits_ = true; }

  void Serve() {
    XSync(display_, False);
    XEvent e;
    while (XCheckIfEvent(display_, &e, &Served, reinterpret_cast<XPointer>(this))) {
      if (e.type == PropertyNotify) {
        XWindowAttributes a{};
        if (e.xproperty.atom == XA_WM_NORMAL_HINTS && XGetWindowAttributes(display_, e.xproperty.window, &a) &&
            a.map_state != IsUnmapped)
          Tell(e.xproperty.window);
      } else if (e.type == MapRequest) {
        XWindowAttributes a{};
        XGetWindowAttributes(display_, e.xmaprequest.window, &a);
        if (limits_) XSelectInput(display_, e.xmaprequest.window, a.your_event_mask | PropertyChangeMask);
        XMoveWindow(display_, e.xmaprequest.window, a.x + shiftX_, a.y + shiftY_);
        XMapWindow(display_, e.xmaprequest.window);
        Tell(e.xmaprequest.window);
      } else if (e.type == ConfigureRequest) {
        const XConfigureRequestEvent& r = e.xconfigurerequest;
        XWindowChanges c{};
        c.x = r.x;
        c.y = r.y;
        c.width = r.width;
        c.height = r.height;
        XSizeHints hints{};
        long supplied = 0;
        if (limits_ && XGetWMNormalHints(display_, r.window, &hints, &supplied)) {
          if (hints.flags & PMinSize) {
            c.width = std::max(c.width, hints.min_width);
            c.height = std::max(c.height, hints.min_height);
          }
          if (hints.flags & PMaxSize) {
            c.width = std::min(c.width, hints.max_width);
            c.height = std::min(c.height, hints.max_height);
          }
        }
        c.border_width = r.border_width;
        c.sibling = r.above;
        c.stack_mode = r.detail;
        XConfigureWindow(display_, r.window, static_cast<unsigned>(r.value_mask), &c);
        XWindowAttributes a{};
        const bool mapped = XGetWindowAttributes(display_, r.window, &a) && a.map_state != IsUnmapped;
        if (mapped && (r.value_mask & (CWX | CWY | CWWidth | CWHeight))) Tell(r.window);
      } else if (e.type == ClientMessage && e.xclient.message_type == state_ &&
                 static_cast<Atom>(e.xclient.data.l[1]) == fullScreen_) {
        FullScreen(e.xclient.window, e.xclient.data.l[0] == 1);
      }
    }
    XSync(display_, False);
  }

 private:
  static Bool Served(Display*, XEvent* e, XPointer self) {
    const auto* manager = reinterpret_cast<const StandInManager*>(self);
    return e->type == MapRequest || e->type == ConfigureRequest || e->type == CirculateRequest ||
           e->type == ClientMessage || (e->type == PropertyNotify && manager->limits_);
  }
  void FullScreen(::Window x, bool on) {
    ::Window unused = 0;
    int gx = 0, gy = 0;
    unsigned gw = 0, gh = 0, border = 0, depth = 0;
    if (on) {
      XGetGeometry(display_, x, &unused, &gx, &gy, &gw, &gh, &border, &depth);
      saved_ = {gx, gy, static_cast<int>(gw), static_cast<int>(gh)};
      XMoveResizeWindow(display_, x, 0, 0, static_cast<unsigned>(DisplayWidth(display_, DefaultScreen(display_))),
                        static_cast<unsigned>(DisplayHeight(display_, DefaultScreen(display_))));
      const long states[] = {static_cast<long>(fullScreen_)};
      XChangeProperty(display_, x, state_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(states),
                      1);
    } else {
      XMoveResizeWindow(display_, x, saved_[0], saved_[1], static_cast<unsigned>(saved_[2]),
                        static_cast<unsigned>(saved_[3]));
      XChangeProperty(display_, x, state_, XA_ATOM, 32, PropModeReplace, nullptr, 0);
    }
    Tell(x);
  }
  void Tell(::Window x) {
    ::Window unused = 0;
    int gx = 0, gy = 0;
    unsigned gw = 0, gh = 0, border = 0, depth = 0;
    if (!XGetGeometry(display_, x, &unused, &gx, &gy, &gw, &gh, &border, &depth)) return;
    XEvent c{};
    c.xconfigure.type = ConfigureNotify;
    c.xconfigure.event = x;
    c.xconfigure.window = x;
    c.xconfigure.x = gx;
    c.xconfigure.y = gy;
    c.xconfigure.width = static_cast<int>(gw);
    c.xconfigure.height = static_cast<int>(gh);
    XSendEvent(display_, x, False, StructureNotifyMask, &c);
  }

  Display* display_;
  int shiftX_, shiftY_;
  ::Window root_ = 0, check_ = 0;
  Atom state_ = 0, fullScreen_ = 0;
  long rootMask_ = 0;
  std::vector<int> saved_ = {0, 0, 1, 1};
  bool limits_ = false;
};

}  // namespace EkTest
