// The X11 window host: mapping, placement, stacking, titles, icons, shapes,
// monitors and the desktop scale, and what the window manager changes.
#include "os/ek_os_window_x11.h"

#include "os/ek_os_gdi.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ekos::winhost {

void X11::WindowCreated(Handle h) {
  if (IsChild(h)) {
    std::lock_guard<std::mutex> g(lock_);
    children_.push_back(h);
    return;
  }
  RECT r{};
  GetWindowRect(h, &r);
  bool tool = (static_cast<uint32_t>(GetWindowLongPtr(h, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW) != 0;
  XSetWindowAttributes a{};
  a.background_pixel = BlackPixel(display_, screen_);
  a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                 KeyReleaseMask | StructureNotifyMask | LeaveWindowMask | FocusChangeMask | PropertyChangeMask;
  ::Window x;
  {
    x11::ConnectionLock lock(conn_);
    FindMinimizes();  // a manager that started since, whose news the reader has not read yet
    x = XCreateWindow(display_, root_, r.left, r.top, Extent(r.right - r.left), Extent(r.bottom - r.top), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
    // Closed by the manager's request; pings answered, so that a manager can
    // tell a hung program and offer to end it (by its process and machine).
    Atom protocols[] = {deleteWindow_, conn_.AtomNamed("_NET_WM_PING")};
    XSetWMProtocols(display_, x, protocols, 2);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(display_, x, conn_.AtomNamed("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char machine[256] = {};
    if (gethostname(machine, sizeof machine - 1) == 0 && machine[0] != 0)
      XChangeProperty(display_, x, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(machine), static_cast<int>(std::strlen(machine)));
    // It takes the keyboard when the manager gives it (the input hint).
    XWMHints wm{};
    wm.flags = InputHint | StateHint;
    wm.input = True;
    wm.initial_state = NormalState;
    XSetWMHints(display_, x, &wm);
    // Its states (skip-taskbar, modal) and type follow with its role.
  }
  SetIcon(x, WindowIcon(h));
  std::string instance, className;
  if (ApplicationClass(&instance, &className)) {
    XClassHint hint{instance.data(), className.data()};
    x11::ConnectionLock lock(conn_);
    XSetClassHint(display_, x, &hint);
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    windows_[h].x = x;
    windows_[h].tool = tool;
    handles_[x] = h;
    x11::ConnectionLock lock(conn_);
    if (cursor_) XDefineCursor(display_, x, cursor_);
    // Typed text goes through the input method: dead keys and compose sequences.
    if (im_)
      windows_[h].ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, x,
                                 XNFocusWindow, x, nullptr);
  }
  WindowChanged(h);
}

X11::Wanted X11::WantedOf(Handle h) {
  Wanted w;
  w.order = ShownTopLevelWindows();
  GetWindowRect(h, &w.rect);
  w.iconic = IsIconic(h);
  w.visible = IsWindowVisible(h) && !w.iconic;
  w.active = GetForegroundWindow() == h;
  Handle owner = GetParent(h);
  Handle roleOwner = nullptr;
  w.role = GetWindowRole(h, &roleOwner);
  if (!owner) owner = roleOwner;
  while (owner && IsChild(owner)) owner = GetParent(owner);
  w.owner = owner ? XOf(owner) : 0;
  w.menu = w.role == WindowRole::PopupMenu || w.role == WindowRole::DropDownMenu || w.role == WindowRole::Tooltip;
  std::u16string text(static_cast<size_t>(GetWindowTextLength(h)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowText(h, text.data(), static_cast<int32_t>(text.size()))));
  w.name = Utf8(text);
  GetWindowSizeLimits(h, &w.minimal, &w.maximal);
  w.minimizable = (static_cast<uint32_t>(GetWindowLongPtr(h, GWL_STYLE)) & WS_MINIMIZEBOX) != 0;
  return w;
}

// Tells the server what the core holds of the window, one property after
// another, in the order a window manager needs them: typed, hinted and placed
// before it is mapped.
void X11::WindowChanged(Handle h) {
  NoteAcceptor(h);
  ::Window x = XOf(h);
  if (!x) return;
  const Wanted w = WantedOf(h);
  {
    std::lock_guard<std::mutex> g(lock_);  // always before the connection's lock
    auto it = windows_.find(h);
    if (it == windows_.end()) return;  // destroyed meanwhile
    Entry& e = it->second;
    x11::ConnectionLock lock(conn_);
    TypeLocked(e, x, w);
    FunctionsLocked(e, x, w);
    // The limits before the place: a manager keeps a size asked for within
    // the limits it holds when it takes the request.
    HintsLocked(e, x, w);
    const bool moved = e.place.Moves(w.rect);
    AskPlaceLocked(e, w);
    XWindowAttributes now{};
    const bool unmapped = !XGetWindowAttributes(display_, x, &now) || now.map_state == IsUnmapped;
    MoveLocked(e, x, w, moved, unmapped);
    ShowLocked(e, x, w, unmapped);
    XSync(display_, False);  // on the server when the call returns
  }
  Reshape(h, x, w.rect);
  SyncGrab();  // hiding the capture window releases the capture
}

// The window's type and, before it is first mapped, its states. Menus and
// tooltips are no manager's to place, frame or focus (override-redirect).
void X11::TypeLocked(Entry& e, ::Window x, const Wanted& w) {
  if (e.role == w.role) return;
  if (e.menu != w.menu) {
    e.Unmapping(NextRequest(display_));
    lastUnmap_ = NextRequest(display_);
    XUnmapWindow(display_, x);
    XSetWindowAttributes a{};
    a.override_redirect = w.menu ? True : False;
    XChangeWindowAttributes(display_, x, CWOverrideRedirect, &a);
    e.menu = w.menu;
  }
  e.role = w.role;
  const bool dialog = w.role == WindowRole::Dialog || w.role == WindowRole::ModalDialog;
  Atom type = conn_.AtomNamed(dialog                               ? "_NET_WM_WINDOW_TYPE_DIALOG"
                              : w.role == WindowRole::PopupMenu    ? "_NET_WM_WINDOW_TYPE_POPUP_MENU"
                              : w.role == WindowRole::DropDownMenu ? "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"
                              : w.role == WindowRole::Tooltip      ? "_NET_WM_WINDOW_TYPE_TOOLTIP"
                              : e.tool                             ? "_NET_WM_WINDOW_TYPE_UTILITY"
                                                                   : "_NET_WM_WINDOW_TYPE_NORMAL");
  XChangeProperty(display_, x, conn_.AtomNamed("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  // A dialog is its owner's, not a task of its own; a modal one blocks its
  // owner, which a manager then keeps it with. The state is the manager's
  // once the window is mapped.
  std::vector<Atom> states;
  if (e.tool || dialog) states.push_back(conn_.AtomNamed("_NET_WM_STATE_SKIP_TASKBAR"));
  if (w.role == WindowRole::ModalDialog) states.push_back(conn_.AtomNamed("_NET_WM_STATE_MODAL"));
  XWindowAttributes a;
  if (XGetWindowAttributes(display_, x, &a) && a.map_state == IsUnmapped)
    XChangeProperty(display_, x, netState_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
}

// Borderless, as the framework draws its own frame; and what a manager may do
// with the window is what the framework does: a window it offers no
// minimising for is none a manager should minimise, one of a fixed size none
// it should resize or maximise.
void X11::FunctionsLocked(Entry& e, ::Window x, const Wanted& w) {
  constexpr long kFunctions = 1, kDecorations = 2;
  constexpr long kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32;
  const bool wider = w.maximal.cx > w.minimal.cx, taller = w.maximal.cy > w.minimal.cy;
  const long functions = kMove | kClose | (w.minimizable ? kMinimize : 0) | (wider || taller ? kResize : 0) |
                         (wider && taller ? kMaximize : 0);
  if (e.functions == functions) return;
  long hints[5] = {kFunctions | kDecorations, functions, 0, 0, 0};
  XChangeProperty(display_, x, motifHints_, motifHints_, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints),
                  5);
  e.functions = functions;
}

bool X11::Placement::Known(const RECT& told, bool sizeOnly) {
  auto same = [&](const RECT& r) {
    return r.right - r.left == told.right - told.left && r.bottom - r.top == told.bottom - told.top &&
           (sizeOnly || (r.left == told.left && r.top == told.top));
  };
  if (same(asked)) {
    if (!sizeOnly) awaited.clear();  // answered
    return true;
  }
  auto o = std::find_if(awaited.begin(), awaited.end(), same);
  if (o == awaited.end()) return false;
  // An answer to one ask is the last to come of those before it; the size
  // the server tells may be followed by the manager's own answer.
  if (!sizeOnly) awaited.erase(awaited.begin(), o + 1);
  return true;
}

// The core's place becomes the one asked for. A place the manager chose
// (fullscreen, a tiling layout) is not the program's: neither asked for
// again, which the manager would take as a new request and keep after it ends
// its choice, nor taken as its wish.
void X11::AskPlaceLocked(Entry& e, const Wanted& w) {
  Placement& p = e.place;
  const RECT& r = w.rect;
  const RECT asked{r.left, r.top, r.left + static_cast<int32_t>(Extent(r.right - r.left)),
                   r.top + static_cast<int32_t>(Extent(r.bottom - r.top))};
  if (p.following) {
    // Where the manager put it, and no request of ours is on its way.
    p.awaited.clear();
  } else {
    const bool changed = p.Moves(r) || asked.right - asked.left != p.asked.right - p.asked.left ||
                         asked.bottom - asked.top != p.asked.bottom - p.asked.top;
    // A framed window has a manager: no round trip to ask on every step of a drag.
    if (!w.menu && w.visible && changed && (e.framed || ManagerRuns())) {
      constexpr size_t kAwaitedKept = 32;
      if (p.awaited.size() == kAwaitedKept) p.awaited.erase(p.awaited.begin());
      p.awaited.push_back(p.asked);
    }
    p.serial = NextRequest(display_);
  }
  p.asked = asked;
}

// Moves the window where asked. A window about to be framed by a manager seen
// to map windows off the place asked for (see MapAnswered) asks for a place
// that much up and left.
void X11::MoveLocked(Entry& e, ::Window x, const Wanted& w, bool moved, bool unmapped) {
  Placement& p = e.place;
  if (p.following) return;
  const RECT& r = w.rect;
  POINT shift{};
  if (moved) p.check = Placement::MapCheck::Settled;  // a new place: the answer to the map is no news
  if (w.visible && unmapped && !w.menu && ManagerRuns()) {
    shift = mapShift_;
    p.check = Placement::MapCheck::FirstAnswer;
    p.mapAsked = {r.left - shift.x, r.top - shift.y};
  }
  // A manager gets the place of a window it may frame as a request, and
  // applies it whenever it comes to it: for a hidden window that can be
  // after the window became a menu and was placed by us. So such a window
  // is placed when it is shown, just before it is mapped.
  if (w.menu || w.visible || !ManagerRuns())
    XMoveResizeWindow(display_, x, r.left - shift.x, r.top - shift.y, Extent(r.right - r.left),
                      Extent(r.bottom - r.top));
}

// Where the program put it, its size limits, its owner and its title.
void X11::HintsLocked(const Entry& e, ::Window x, const Wanted& w) {
  // Window managers keep the window where the program put it. The place is
  // the window's own, not its frame's (static gravity): the place the
  // program learns from the manager is the one it asks for again.
  XSizeHints hints{};
  hints.flags = USPosition | PPosition | USSize | PSize | PMinSize | PWinGravity;
  hints.win_gravity = StaticGravity;
  if (w.maximal.cx < INT32_MAX || w.maximal.cy < INT32_MAX) hints.flags |= PMaxSize;
  hints.x = w.rect.left;
  hints.y = w.rect.top;
  hints.width = static_cast<int>(Extent(w.rect.right - w.rect.left));
  hints.height = static_cast<int>(Extent(w.rect.bottom - w.rect.top));
  // No smaller than the layout's minimum, no larger than a fixed axis allows.
  hints.min_width = w.minimal.cx;
  hints.min_height = w.minimal.cy;
  hints.max_width = w.maximal.cx;
  hints.max_height = w.maximal.cy;
  if (!e.place.following) XSetWMNormalHints(display_, x, &hints);
  if (w.owner)
    XSetTransientForHint(display_, x, w.owner);
  else
    XDeleteProperty(display_, x, XA_WM_TRANSIENT_FOR);
  XStoreName(display_, x, w.name.c_str());
  XChangeProperty(display_, x, netName_, utf8_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(w.name.data()), static_cast<int>(w.name.size()));
}

// Maps, iconifies or unmaps the window.
void X11::ShowLocked(Entry& e, ::Window x, const Wanted& w, bool unmapped) {
  if (w.visible) {
    // Shown on top when it appears; a change to a shown window (its size,
    // title, limits) leaves the stacking as it is.
    if (unmapped) {
      e.mapped = NextRequest(display_);
      XMapRaised(display_, x);
      // The program activated it as it appeared: with no manager to hand
      // out the keyboard, it takes the keys itself (a menu leaves them
      // where they are).
      if (w.active && !w.menu && !ManagerRuns()) {
        ++ownFocus_[x];
        XSetInputFocus(display_, x, RevertToPointerRoot, CurrentTime);
      }
    }
    RestackLocked(w.order);
  } else if (w.iconic && ManagerRuns()) {
    XIconifyWindow(display_, x, screen_);  // stays in the window manager's task list
  } else {
    e.Unmapping(NextRequest(display_));
    lastUnmap_ = NextRequest(display_);
    XUnmapWindow(display_, x);
  }
}

void X11::WindowDestroyed(Handle h) {
  ForgetSurface(h);  // children too: they are put from their own surfaces
  ::Window x = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    children_.erase(std::remove(children_.begin(), children_.end(), h), children_.end());
    acceptors_.erase(h);
    auto it = windows_.find(h);
    if (it == windows_.end()) return;
    x = it->second.x;
    if (it->second.ic) {
      x11::ConnectionLock lock(conn_);
      XDestroyIC(it->second.ic);
    }
    ownFocus_.erase(x);
    windows_.erase(it);
    handles_.erase(x);
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    x11::ConnectionLock lock(conn_);
    lastUnmap_ = NextRequest(display_);
    XDestroyWindow(display_, x);
  }
  SyncGrab();
}

namespace {

constexpr long kMoveResizeMove = 8, kMoveResizeCancel = 11;

}  // namespace

// A manager that offers _NET_WM_MOVERESIZE moves the window itself: the
// pointer is let go for its grab, and it is asked to move by the left
// button from the press's root position. Only while the button is still
// down where it was pressed: moves made since would never reach the
// manager, and a release made since might reach none of ours; the
// program's own drag, which the press's grab feeds, takes them all.
bool X11::BeginMove(Handle h, POINT p) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = windows_.find(h);
  if (it == windows_.end() || it->second.menu) return false;
  x11::ConnectionLock lock(conn_);
  if (!ManagerSupports({conn_.AtomNamed("_NET_WM_MOVERESIZE")})) return false;
  ::Window rootOut = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned state = 0;
  if (!XQueryPointer(display_, root_, &rootOut, &child, &rx, &ry, &wx, &wy, &state) || !(state & Button1Mask) ||
      rx != p.x || ry != p.y)
    return false;
  XUngrabPointer(display_, CurrentTime);
  SendMoveResizeLocked(it->second.x, p, kMoveResizeMove);
  handedMove_ = h;
  return true;
}

// A handed move ends with the button's release, which goes to the manager's
// grab; one made before that grab goes to whatever the pointer is over, and
// may reach neither the manager nor us. The reader looks at the button every
// 20 ms while the move is on; once it is up, the core learns where the
// pointer is (it takes the release itself when the manager never moved the
// window). Milliseconds until the next look, or -1 for none. On the reader
// thread, after it took the events: it locks the display itself, since a
// ConnectionLock would wake it again at once. Events that came before the
// answer (the release itself, maybe) are taken first.
int X11::WatchHandedMove() {
  Handle h;
  ::Window rootOut = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned state = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!handedMove_) return -1;
    XLockDisplay(display_);
    const bool down =
        XQueryPointer(display_, root_, &rootOut, &child, &rx, &ry, &wx, &wy, &state) && (state & Button1Mask);
    const bool queued = XQLength(display_) > 0;
    XUnlockDisplay(display_);
    if (down) return 20;
    if (queued) return 0;
    h = handedMove_;
    handedMove_ = nullptr;
  }
  HandedMoveReleased(h, POINT{rx, ry});
  return -1;
}

// The release reached us, so the manager had not grabbed the pointer yet: a
// move it begins now would wait for a release that has passed, and take the
// pointer and the next keys (Escape) for itself.
void X11::CancelMove(Handle h) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = windows_.find(h);
  if (it == windows_.end()) return;
  x11::ConnectionLock lock(conn_);
  SendMoveResizeLocked(it->second.x, POINT{}, kMoveResizeCancel);
}

void X11::SendMoveResizeLocked(::Window x, POINT p, long action) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = x;
  e.xclient.message_type = conn_.AtomNamed("_NET_WM_MOVERESIZE");
  e.xclient.format = 32;
  e.xclient.data.l[0] = p.x;
  e.xclient.data.l[1] = p.y;
  e.xclient.data.l[2] = action;
  e.xclient.data.l[3] = 1;  // the left button
  e.xclient.data.l[4] = 1;  // from an application
  XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// With no window manager, stacks our shown windows as the core orders them
// (topmost first): the window brought forward on top, the windows it owns
// (a modal dialog) above it. A manager stacks the windows it frames by their
// transient hints. Locks held.
void X11::RestackLocked(const std::vector<Handle>& order) {
  if (ManagerRuns()) return;
  std::vector<::Window> stack;
  for (Handle h : order)
    if (auto it = windows_.find(h); it != windows_.end() && !it->second.framed) stack.push_back(it->second.x);
  if (stack.size() > 1) XRestackWindows(display_, stack.data(), static_cast<int>(stack.size()));
}

// A window's title (with the connection locked).
std::u16string X11::TitleOf(::Window x) {
  std::u16string title;
  x11::Property name;
  if (x11::ReadProperty(display_, x, netName_, false, &name) && name.format == 8 && name.type == utf8_)
    return Utf16(reinterpret_cast<const char*>(name.bytes.data()), name.bytes.size());
  if (!x11::ReadProperty(display_, x, XA_WM_NAME, false, &name) || name.format != 8) return title;
  if (name.type == XA_STRING) {
    for (unsigned char c : name.bytes) title += static_cast<char16_t>(c);
    return title;
  }
  XTextProperty text{name.bytes.data(), name.type, 8, name.bytes.size()};
  char** list = nullptr;
  int count = 0;
  if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && list) {
    for (int i = 0; i < count; ++i) title += Utf16(list[i], std::strlen(list[i]));
    XFreeStringList(list);
  }
  return title;
}

// _NET_WM_ICON: width, height and the ARGB pixels (straight alpha) as cardinals.
// An icon too large for one request is left out.
void X11::SetIcon(::Window x, Handle icon) {
  CursorImage image;
  if (!icon || !GetCursorImage(icon, &image) || image.width <= 0 || image.height <= 0) return;
  std::vector<long> data;
  data.reserve(image.pixels.size() + 2);
  data.push_back(image.width);
  data.push_back(image.height);
  for (uint32_t p : image.pixels) data.push_back(static_cast<long>(p));
  x11::ConnectionLock lock(conn_);
  long limit = XExtendedMaxRequestSize(display_);
  if (!limit) limit = XMaxRequestSize(display_);
  if (static_cast<long>(data.size()) > limit - 64) return;
  XChangeProperty(display_, x, netIcon_, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
}

// The monitors from RandR (1.5), else Xinerama, else the screen as one; the
// first is primary when none is marked. Each work area is the window
// manager's _NET_WORKAREA within the monitor, or the whole monitor.
std::vector<script::Monitor> X11::FindMonitors() {
  std::vector<script::Monitor> found;
  auto add = [&](int x, int y, int w, int h, bool primary) {
    if (w <= 0 || h <= 0) return;
    script::Monitor m;
    m.rect = {x, y, x + w, y + h};
    m.work = m.rect;
    m.primary = primary;
    found.push_back(m);
  };
  x11::ConnectionLock lock(conn_);
  int event, error, major = 0, minor = 0;
  if (XRRQueryExtension(display_, &event, &error) && XRRQueryVersion(display_, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int n = 0;
    if (XRRMonitorInfo* list = XRRGetMonitors(display_, root_, True, &n)) {
      for (int i = 0; i < n; ++i) add(list[i].x, list[i].y, list[i].width, list[i].height, list[i].primary);
      XRRFreeMonitors(list);
    }
  }
  if (found.empty() && XineramaQueryExtension(display_, &event, &error) && XineramaIsActive(display_)) {
    int n = 0;
    if (XineramaScreenInfo* list = XineramaQueryScreens(display_, &n)) {
      for (int i = 0; i < n; ++i) add(list[i].x_org, list[i].y_org, list[i].width, list[i].height, false);
      XFree(list);
    }
  }
  if (found.empty()) add(0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_), true);
  if (std::none_of(found.begin(), found.end(), [](const script::Monitor& m) { return m.primary; }))
    found.front().primary = true;
  x11::Property area;
  Atom workArea = conn_.AtomNamed("_NET_WORKAREA");
  if (workArea != None && x11::ReadProperty(display_, root_, workArea, false, &area) && area.format == 32 &&
      area.items >= 4) {
    const long* v = reinterpret_cast<const long*>(area.bytes.data());
    RECT w{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[0] + v[2]),
           static_cast<int32_t>(v[1] + v[3])};
    for (script::Monitor& m : found) {
      RECT both{std::max(w.left, m.rect.left), std::max(w.top, m.rect.top), std::min(w.right, m.rect.right),
                std::min(w.bottom, m.rect.bottom)};
      if (both.right > both.left && both.bottom > both.top) m.work = both;
    }
  }
  return found;
}

// The desktop scale from the resource manager's Xft.dpi (RESOURCE_MANAGER of
// the root window, as xrdb sets it), else from the primary monitor's size.
double X11::FindScale() {
  x11::ConnectionLock lock(conn_);
  std::string resources;
  x11::Property text;
  if (x11::ReadProperty(display_, root_, XA_RESOURCE_MANAGER, false, &text) && text.format == 8)
    resources.assign(text.bytes.begin(), text.bytes.end());
  double dpi = 0;
  int event, error, major = 0, minor = 0;
  if (XRRQueryExtension(display_, &event, &error) && XRRQueryVersion(display_, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int n = 0;
    if (XRRMonitorInfo* list = XRRGetMonitors(display_, root_, True, &n)) {
      for (int i = 0; i < n; ++i) {
        const XRRMonitorInfo& m = list[i];
        if ((m.primary || i == 0) && m.mwidth > 0 && m.mheight > 0 && m.width > 0 && m.height > 0) {
          // Both axes must tell the same density, else the size is made up.
          const double across = m.width * 25.4 / m.mwidth, down = m.height * 25.4 / m.mheight;
          dpi = std::fabs(across - down) <= 0.1 * across ? across : 0;
        }
      }
      XRRFreeMonitors(list);
    }
  }
  return ScaleFromDesktop(resources, dpi);
}

// A window's shape goes to the server as rectangles of its rows' runs; the
// server then sends input in its holes to what lies below.
void X11::Reshape(Handle h, ::Window x, const RECT& r) {
  if (!shapes_) return;
  Region shape;
  bool shaped = WindowShape(h, &shape);
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = windows_.find(h);
    if (it == windows_.end()) return;
    Entry& e = it->second;
    if (e.shaped == shaped && (!shaped || e.shape == shape)) return;
    e.shaped = shaped;
    e.shape = shape;
  }
  std::vector<XRectangle> rects;
  if (shaped) {
    RECT b = shape.Bounds();
    b.left = std::max(b.left, 0);
    b.top = std::max(b.top, 0);
    b.right = std::min(b.right, r.right - r.left);
    b.bottom = std::min(b.bottom, r.bottom - r.top);
    for (int32_t y = b.top; y < b.bottom; ++y)
      for (int32_t x0 = b.left; x0 < b.right;) {
        if (!shape.Contains(x0, y)) {
          ++x0;
          continue;
        }
        int32_t x1 = x0;
        while (x1 < b.right && shape.Contains(x1, y)) ++x1;
        rects.push_back(
            XRectangle{static_cast<short>(x0), static_cast<short>(y), static_cast<unsigned short>(x1 - x0), 1});
        x0 = x1;
      }
  }
  x11::ConnectionLock lock(conn_);
  if (!shaped) {
    XShapeCombineMask(display_, x, ShapeBounding, 0, 0, None, ShapeSet);
  } else {
    XShapeCombineRectangles(display_, x, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet,
                            Unsorted);
  }
}

// The window manager iconified, restored or maximised a window (WM_STATE,
// _NET_WM_STATE): the core follows, which reports it as WM_SIZE.
void X11::StateChanged(Handle h, const XPropertyEvent& e) {
  if (e.state != PropertyNewValue || (e.atom != wmState_ && e.atom != netState_)) return;
  x11::Property p;
  if (!x11::ReadProperty(display_, e.window, e.atom, false, &p) || p.format != 32 || p.items < 1) return;
  const long* v = reinterpret_cast<const long*>(p.bytes.data());
  bool iconic = IsIconic(h), hidden = iconic, maximised = false, fullScreen = false;
  const Atom fullScreenAtom = conn_.AtomNamed("_NET_WM_STATE_FULLSCREEN");
  if (e.atom == wmState_) {
    hidden = v[0] == IconicState;
    maximised = IsZoomed(h);
  } else {
    bool vert = false, horz = false;
    hidden = false;
    for (size_t i = 0; i < p.items; ++i) {
      auto a = static_cast<Atom>(v[i]);
      hidden = hidden || a == netHidden_;
      vert = vert || a == netMaxVert_;
      horz = horz || a == netMaxHorz_;
      fullScreen = fullScreen || a == fullScreenAtom;
    }
    maximised = vert && horz;
  }
  SIZE minimal, maximal;
  GetWindowSizeLimits(h, &minimal, &maximal);
  if (fullScreen && maximal.cx <= minimal.cx && maximal.cy <= minimal.cy) {
    // A window of a fixed size has nothing to show on a whole screen (a
    // manager would show it in a corner of a black one): it asks to leave
    // the fullscreen the manager gave it, as managers that refuse it do.
    XEvent leave{};
    leave.xclient.type = ClientMessage;
    leave.xclient.window = e.window;
    leave.xclient.message_type = netState_;
    leave.xclient.format = 32;
    leave.xclient.data.l[0] = 0;  // remove
    leave.xclient.data.l[1] = static_cast<long>(fullScreenAtom);
    leave.xclient.data.l[3] = 1;  // from an application
    x11::ConnectionLock lock(conn_);
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &leave);
    XFlush(display_);
  }
  if (hidden && !iconic && (static_cast<uint32_t>(GetWindowLongPtr(h, GWL_STYLE)) & WS_MINIMIZEBOX) == 0) {
    // A window the program offers no minimising for has nothing of its own to
    // come back with (a manager may minimise a dialog's whole group): mapping
    // it asks the manager to show it again.
    x11::ConnectionLock lock(conn_);
    XMapWindow(display_, e.window);
    XFlush(display_);
  } else if (hidden != iconic) {
    ShowWindow(h, hidden ? SW_MINIMIZE : SW_RESTORE);
  } else if (!hidden && maximised != IsZoomed(h)) {
    ShowWindow(h, maximised ? SW_MAXIMIZE : SW_RESTORE);
  }
}

// A manager that tells no frame extents may ignore the window's gravity and
// map a window off the place asked for by its decoration (a tiling manager
// puts a borderless floating window there as if it had a title bar); the
// program, which learns that place, would ask for it the next time and
// creep. Such a manager's first answer after the map that moves the window
// without resizing it, from a place within a work area (nothing to keep it
// out of), is answered by asking once more; when the manager then puts the
// window there, later windows are mapped that much up and left at once.
// True when the answer was taken so.
bool X11::MapAnswered(Handle h, const XConfigureEvent& e) {
  using MapCheck = Placement::MapCheck;
  RECT asked{};
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = windows_.find(h);
    if (it == windows_.end()) return false;
    Placement& p = it->second.place;
    if (p.check == MapCheck::Settled || p.following || e.serial < p.serial) return false;
    asked = p.asked;
    const bool there = e.x == asked.left && e.y == asked.top;
    if (p.check == MapCheck::AskedAgain || there || e.width != asked.right - asked.left ||
        e.height != asked.bottom - asked.top) {
      // Put where asked: on the second ask, the manager does as asked later too.
      if (p.check == MapCheck::AskedAgain && there) mapShift_ = p.mapShift;
      p.check = MapCheck::Settled;
      return false;
    }
  }
  MonitorInfo info;
  const Handle monitor =
      MonitorFromPoint(POINT{(asked.left + asked.right) / 2, (asked.top + asked.bottom) / 2}, MONITOR_DEFAULTTONULL);
  const bool inWork = monitor && GetMonitorInfo(monitor, &info) && asked.left >= info.rcWork.left &&
                      asked.top >= info.rcWork.top && asked.right <= info.rcWork.right &&
                      asked.bottom <= info.rcWork.bottom;
  std::lock_guard<std::mutex> g(lock_);
  auto it = windows_.find(h);
  if (it == windows_.end()) return false;
  Placement& p = it->second.place;
  const bool same = p.check == MapCheck::FirstAnswer && p.asked.left == asked.left && p.asked.top == asked.top;
  p.check = MapCheck::Settled;
  if (!same || !inWork) return false;
  x11::ConnectionLock lock(conn_);
  if (FrameExtentsTold(e.window)) return false;
  p.mapShift = {e.x - p.mapAsked.x, e.y - p.mapAsked.y};
  p.check = MapCheck::AskedAgain;
  p.serial = NextRequest(display_);
  XMoveWindow(display_, e.window, asked.left, asked.top);
  XFlush(display_);
  return true;
}

// Whether the manager told the window's frame extents (connection locked):
// one that does keeps to the gravity the window gives.
bool X11::FrameExtentsTold(::Window x) {
  x11::Property extents;
  return x11::ReadProperty(display_, x, conn_.AtomNamed("_NET_FRAME_EXTENTS"), false, &extents) &&
         extents.format == 32 && extents.items == 4;
}

// The window is mapped: a manager that framed it and told its frame placed
// it as asked.
void X11::Mapped(Handle h, ::Window x) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = windows_.find(h);
  if (it == windows_.end() || it->second.place.check != Placement::MapCheck::FirstAnswer) return;
  x11::ConnectionLock lock(conn_);
  if (FrameExtentsTold(x)) it->second.place.check = Placement::MapCheck::Settled;
}

void X11::SetFollowing(Handle h, bool on) {
  std::lock_guard<std::mutex> g(lock_);
  if (auto it = windows_.find(h); it != windows_.end()) it->second.place.following = on;
}

// Someone else (a window manager) moved or sized a window: the core follows,
// which gives WM_SIZE. Events older than our last request of the window
// describe a place the program has since left. Under a manager a real event
// gives the place in its frame, or a passing place while it takes the window
// in: only the manager's own (synthetic) events tell where the window went.
void X11::Configured(Handle h, const XConfigureEvent& e) {
  if (e.send_event && MapAnswered(h, e)) return;
  bool managed = false;
  if (!e.send_event) {
    x11::ConnectionLock lock(conn_);
    managed = ManagerRuns();
  }
  int x = e.x, y = e.y;
  bool sameSize;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = windows_.find(h);
    if (it == windows_.end() || e.serial < it->second.place.serial) return;
    Placement& p = it->second.place;
    const RECT& sent = p.asked;
    // A real event under a manager tells the size alone.
    const bool sizeOnly = !e.send_event && (managed || it->second.framed);
    if (sizeOnly) {
      x = sent.left;
      y = sent.top;
    }
    sameSize = e.width == sent.right - sent.left && e.height == sent.bottom - sent.top;
    // The place asked for, or a place asked before it whose answer or
    // retelling comes late: taken as news, it would move the window back,
    // and the answer to that move forth again.
    if (p.Known(RECT{x, y, x + e.width, y + e.height}, sizeOnly)) return;
  }
  RECT r{};
  GetWindowRect(h, &r);
  {
    FollowingManager following(*this, h);
    SetWindowPos(h, nullptr, x, y, sameSize ? r.right - r.left : e.width, sameSize ? r.bottom - r.top : e.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (x != r.left || y != r.top) PostMessage(h, WM_MOVE, 0, MakeLParam(x, y));  // the program learns its place
}

}  // namespace ekos::winhost
