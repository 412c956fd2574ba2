// The X11 window host: every top-level window of the core is an X window of
// the same place and size; child windows are drawn into their top-level
// window. A reader thread waits with poll() on the X connection and an
// eventfd (its stop signal) and feeds input into the core as a user's.
#include "os/ek_os_gdi.h"
#include "os/ek_os_window_backend.h"
#include "os/ek_os_window_script.h"
#include "os/ek_os_x11.h"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ekos::x11 {

std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf16(const char* s, size_t n) {
  std::u16string out;
  for (size_t i = 0; i < n;) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + len > n) break;
    uint32_t c = len == 1 ? b : b & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

void Connection::Wake() const {
  uint64_t one = 1;
  if (write(wake, &one, sizeof one) < 0) {
  }
}

Atom Connection::AtomNamed(const char* name) const {
  auto it = atoms.find(std::string_view(name));
  return it != atoms.end() ? it->second : XInternAtom(display, name, False);
}

void InternAtoms(Connection& c, const std::vector<const char*>& names) {
  std::vector<Atom> found(names.size(), None);
  std::vector<char*> list;
  for (const char* n : names) list.push_back(const_cast<char*>(n));
  if (XInternAtoms(c.display, list.data(), static_cast<int>(list.size()), False, found.data()) == 0) return;
  for (size_t i = 0; i < names.size(); ++i)
    if (found[i] != None) c.atoms.emplace(names[i], found[i]);
}

ConnectionLock::ConnectionLock(const Connection& c) : c_(c) { XLockDisplay(c_.display); }
ConnectionLock::~ConnectionLock() {
  XFlush(c_.display);
  XUnlockDisplay(c_.display);
  c_.Wake();
}

bool ReadProperty(Display* d, ::Window w, Atom property, bool remove, Property* out) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 0x7FFFFFF, remove ? True : False, AnyPropertyType, &type, &format,
                         &count, &after, &data) != Success) {
    return false;
  }
  bool ok = type != None;
  if (ok) {
    out->type = type;
    out->format = format;
    out->items = count;
    size_t unit = format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
    out->bytes.assign(data, data + count * unit);
  }
  if (data) XFree(data);
  return ok;
}

}  // namespace ekos::x11

namespace ekos::winhost {
namespace {

using x11::Utf16;
using x11::Utf8;

// Keysyms that have a virtual-key code; letters and digits are mapped by range.
struct KeyName {
  KeySym sym;
  uint32_t vk;
};
constexpr KeyName kKeys[] = {
    {XK_BackSpace, 0x08}, {XK_Tab, 0x09},      {XK_ISO_Left_Tab, 0x09}, {XK_Return, 0x0D},  {XK_KP_Enter, 0x0D},
    {XK_Shift_L, 0x10},   {XK_Shift_R, 0x10},  {XK_Control_L, 0x11},    {XK_Control_R, 0x11}, {XK_Alt_L, 0x12},
    {XK_Alt_R, 0x12},     {XK_Pause, 0x13},    {XK_Caps_Lock, 0x14},    {XK_Escape, 0x1B},  {XK_space, 0x20},
    {XK_Prior, 0x21},     {XK_Next, 0x22},     {XK_End, 0x23},          {XK_Home, 0x24},    {XK_Left, 0x25},
    {XK_Up, 0x26},        {XK_Right, 0x27},    {XK_Down, 0x28},         {XK_Insert, 0x2D},  {XK_Delete, 0x2E},
    {XK_KP_Multiply, 0x6A}, {XK_KP_Add, 0x6B}, {XK_KP_Subtract, 0x6D},  {XK_KP_Decimal, 0x6E}, {XK_KP_Divide, 0x6F},
    {XK_Num_Lock, 0x90},  {XK_Scroll_Lock, 0x91},
};

uint32_t VirtualKey(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<uint32_t>('A' + (sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z) return static_cast<uint32_t>(sym);
  if (sym >= XK_0 && sym <= XK_9) return static_cast<uint32_t>(sym);
  if (sym >= XK_F1 && sym <= XK_F24) return static_cast<uint32_t>(0x70 + (sym - XK_F1));
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<uint32_t>(0x60 + (sym - XK_KP_0));
  for (const KeyName& k : kKeys)
    if (k.sym == sym) return k.vk;
  return 0;
}

// A request can name a window that was destroyed in between (an expose read
// on the reader thread races its destruction): such errors are dropped, others
// reported, and never end the process as Xlib's default handler would.
// The MIT-SHM major opcode, and whether a request of it failed.
std::atomic<int> shmOpcode{-1};
std::atomic<bool> shmFailed{false};

int OnXError(Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
  if (e->request_code == shmOpcode) {
    shmFailed = true;  // e.g. a server on another machine: plain XPutImage then
    return 0;
  }
  char text[256] = {};
  XGetErrorText(display, e->error_code, text, sizeof text);
  std::fprintf(stderr, "x11 window host: %s (request %d)\n", text, e->request_code);
  return 0;
}

// What a key without a virtual-key code types: Latin-1 and Unicode keysyms
// give their character, others what the lookup gave when it is ASCII.
std::u16string TextOf(KeySym sym, const char* text, int n) {
  if (sym >= 0x20 && sym <= 0xFF) return std::u16string(1, static_cast<char16_t>(sym));
  if ((sym & 0xFF000000) == 0x01000000) {
    uint32_t c = static_cast<uint32_t>(sym & 0xFFFFFF);
    if (c >= 0x110000 || (c >= 0xD800 && c < 0xE000)) return {};
    if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
    c -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
  }
  std::u16string out;
  for (int i = 0; i < n; ++i)
    if (static_cast<unsigned char>(text[i]) < 0x80) out += static_cast<char16_t>(text[i]);
  return out;
}

constexpr uint32_t kCursorThreshold = 128;

bool IsChild(Handle h) { return (static_cast<uint32_t>(GetWindowLongPtr(h, GWL_STYLE)) & WS_CHILD) != 0; }

class X11 final : public Backend {
 public:
  X11(Display* display, int32_t depth) : display_(display), depth_(depth) {
    screen_ = DefaultScreen(display_);
    root_ = RootWindow(display_, screen_);
    visual_ = DefaultVisual(display_, screen_);
    conn_.display = display_;
    // Every atom of the host and its parts (clipboard, drops) in one round trip.
    x11::InternAtoms(conn_, {"WM_DELETE_WINDOW", "WM_PROTOCOLS", "_MOTIF_WM_HINTS", "_NET_WM_NAME", "UTF8_STRING",
                             "_NET_ACTIVE_WINDOW", "WM_STATE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                             "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_ICON",
                             "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_STATE_SKIP_TASKBAR",
                             "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_WORKAREA",
                             "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                             "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                             "_NET_WM_MOVERESIZE",
                             // the clipboard
                             "CLIPBOARD", "TARGETS", "TIMESTAMP", "INCR", "text/plain;charset=utf-8", "TEXT",
                             "CLIPBOARD_MANAGER", "SAVE_TARGETS", "EK_SELECTION", "EK_TIME",
                             // drops
                             "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop",
                             "XdndFinished", "XdndSelection", "XdndTypeList", "XdndActionCopy", "text/uri-list",
                             "EK_DROP"});
    deleteWindow_ = conn_.AtomNamed("WM_DELETE_WINDOW");
    protocols_ = conn_.AtomNamed("WM_PROTOCOLS");
    motifHints_ = conn_.AtomNamed("_MOTIF_WM_HINTS");
    netName_ = conn_.AtomNamed("_NET_WM_NAME");
    utf8_ = conn_.AtomNamed("UTF8_STRING");
    activeWindow_ = conn_.AtomNamed("_NET_ACTIVE_WINDOW");
    wmState_ = conn_.AtomNamed("WM_STATE");
    netState_ = conn_.AtomNamed("_NET_WM_STATE");
    netHidden_ = conn_.AtomNamed("_NET_WM_STATE_HIDDEN");
    netMaxVert_ = conn_.AtomNamed("_NET_WM_STATE_MAXIMIZED_VERT");
    netMaxHorz_ = conn_.AtomNamed("_NET_WM_STATE_MAXIMIZED_HORZ");
    netIcon_ = conn_.AtomNamed("_NET_WM_ICON");
    int event, error;
    shapes_ = XShapeQueryExtension(display_, &event, &error);
    shared_ = ProbeShared();
    XSetLocaleModifiers("");
    im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    conn_.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    clipboard_ = x11::MakeClipboard(conn_);
    dnd_ = x11::MakeDragDrop(conn_);
    reader_ = std::thread([this] { Read(); });
  }
  ~X11() override {
    uint64_t one = 1;
    if (write(stop_, &one, sizeof one) < 0) {
    }
    reader_.join();
    clipboard_.reset();
    dnd_.reset();
    if (im_) XCloseIM(im_);
    close(stop_);
    close(conn_.wake);
    XCloseDisplay(display_);
  }

  std::string Kind() const override { return "x11"; }
  std::vector<script::Monitor> Monitors() override { return FindMonitors(); }
  double Scale() override { return FindScale(); }

  void WindowCreated(Handle h) override {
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
                   KeyReleaseMask | StructureNotifyMask | LeaveWindowMask | FocusChangeMask |
                   PropertyChangeMask;
    ::Window x;
    {
      x11::ConnectionLock lock(conn_);
      x = XCreateWindow(display_, root_, r.left, r.top, Extent(r.right - r.left), Extent(r.bottom - r.top), 0,
                        CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
      // Borderless: the framework draws its own frame.
      long hints[5] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
      XChangeProperty(display_, x, motifHints_, motifHints_, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(hints), 5);
      XSetWMProtocols(display_, x, &deleteWindow_, 1);
      if (tool) {  // its type follows with its role
        Atom state = conn_.AtomNamed("_NET_WM_STATE_SKIP_TASKBAR");
        XChangeProperty(display_, x, netState_, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&state), 1);
      }
    }
    SetIcon(x, WindowIcon(h));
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

  void WindowChanged(Handle h) override {
    NoteAcceptor(h);
    ::Window x = XOf(h);
    if (!x) return;
    const std::vector<Handle> order = ShownTopLevelWindows();
    RECT r{};
    GetWindowRect(h, &r);
    bool visible = IsWindowVisible(h) && !IsIconic(h);
    Handle owner = GetParent(h);
    Handle roleOwner = nullptr;
    const WindowRole role = GetWindowRole(h, &roleOwner);
    if (!owner) owner = roleOwner;
    while (owner && IsChild(owner)) owner = GetParent(owner);
    ::Window ownerX = owner ? XOf(owner) : 0;
    const bool menu = role == WindowRole::PopupMenu || role == WindowRole::DropDownMenu;
    std::u16string text(static_cast<size_t>(GetWindowTextLength(h)) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowText(h, text.data(), static_cast<int32_t>(text.size()))));
    std::string name = Utf8(text);
    SIZE minimal, maximal;
    GetWindowSizeLimits(h, &minimal, &maximal);
    {
      std::lock_guard<std::mutex> g(lock_);  // always before the connection's lock
      x11::ConnectionLock lock(conn_);
      auto it = windows_.find(h);
      if (it != windows_.end() && it->second.role != role) {
        // Placed, hinted and typed before the window is mapped: a window manager
        // reads all of it when the window first appears. Menus are no
        // manager's to place, frame or focus.
        Entry& e = it->second;
        if (e.menu != menu) {
          XUnmapWindow(display_, x);
          XSetWindowAttributes a{};
          a.override_redirect = menu ? True : False;
          XChangeWindowAttributes(display_, x, CWOverrideRedirect, &a);
          e.menu = menu;
        }
        e.role = role;
        Atom type = conn_.AtomNamed(role == WindowRole::Dialog         ? "_NET_WM_WINDOW_TYPE_DIALOG"
                                    : role == WindowRole::PopupMenu    ? "_NET_WM_WINDOW_TYPE_POPUP_MENU"
                                    : role == WindowRole::DropDownMenu ? "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"
                                    : e.tool                           ? "_NET_WM_WINDOW_TYPE_UTILITY"
                                                                       : "_NET_WM_WINDOW_TYPE_NORMAL");
        XChangeProperty(display_, x, conn_.AtomNamed("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&type), 1);
      }
      if (it != windows_.end()) {
        it->second.placed = NextRequest(display_);
        it->second.sent = {r.left, r.top, r.left + static_cast<int32_t>(Extent(r.right - r.left)),
                           r.top + static_cast<int32_t>(Extent(r.bottom - r.top))};
      }
      XMoveResizeWindow(display_, x, r.left, r.top, Extent(r.right - r.left), Extent(r.bottom - r.top));
      // Where the program put it: window managers keep it there.
      XSizeHints hints{};
      hints.flags = USPosition | PPosition | USSize | PSize | PMinSize;
      if (maximal.cx < INT32_MAX || maximal.cy < INT32_MAX) hints.flags |= PMaxSize;
      hints.x = r.left;
      hints.y = r.top;
      hints.width = static_cast<int>(Extent(r.right - r.left));
      hints.height = static_cast<int>(Extent(r.bottom - r.top));
      // No smaller than the layout's minimum, no larger than a fixed axis allows.
      hints.min_width = minimal.cx;
      hints.min_height = minimal.cy;
      hints.max_width = maximal.cx;
      hints.max_height = maximal.cy;
      XSetWMNormalHints(display_, x, &hints);
      if (ownerX)
        XSetTransientForHint(display_, x, ownerX);
      else
        XDeleteProperty(display_, x, XA_WM_TRANSIENT_FOR);
      XStoreName(display_, x, name.c_str());
      XChangeProperty(display_, x, netName_, utf8_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
      if (visible) {
        // Shown on top when it appears; a change to a shown window (its size,
        // title, limits) leaves the stacking as it is.
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, x, &a) || a.map_state == IsUnmapped) XMapRaised(display_, x);
        RestackLocked(order);
      } else if (IsIconic(h) && ManagerRuns())
        XIconifyWindow(display_, x, screen_);  // stays in the window manager's task list
      else
        XUnmapWindow(display_, x);
      XSync(display_, False);  // on the server when the call returns
    }
    Reshape(h, x, r);
    SyncGrab();  // hiding the capture window releases the capture
  }

  void WindowDestroyed(Handle h) override {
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
      x11::ConnectionLock lock(conn_);
      XDestroyWindow(display_, x);
    }
    SyncGrab();
  }

  void Present(Handle h, const RECT& rect) override {
    // A child's area is shown through its top-level window, at its offset there.
    Handle top = h;
    while (top && IsChild(top)) top = GetParent(top);
    ::Window x = top ? XOf(top) : 0;
    if (!x) return;
    RECT self{}, topRect{};
    GetWindowRect(h, &self);
    GetWindowRect(top, &topRect);
    Put(h, x, rect, self.left - topRect.left, self.top - topRect.top);
  }

  void CaptureChanged() override { SyncGrab(); }

  // A manager that offers _NET_WM_MOVERESIZE moves the window itself: the
  // pointer is let go for its grab, and it is asked to move by the left
  // button from the press's root position.
  bool BeginMove(Handle h, POINT p) override {
    std::lock_guard<std::mutex> g(lock_);
    auto it = windows_.find(h);
    if (it == windows_.end() || it->second.menu) return false;
    x11::ConnectionLock lock(conn_);
    const Atom moveResize = conn_.AtomNamed("_NET_WM_MOVERESIZE");
    if (!ManagerSupports(moveResize)) return false;
    XUngrabPointer(display_, CurrentTime);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = it->second.x;
    e.xclient.message_type = moveResize;
    e.xclient.format = 32;
    e.xclient.data.l[0] = p.x;
    e.xclient.data.l[1] = p.y;
    e.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
    e.xclient.data.l[3] = 1;  // the left button
    e.xclient.data.l[4] = 1;  // from an application
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    return true;
  }

  // Asks a window manager that takes _NET_ACTIVE_WINDOW to activate the
  // window; without one the window takes the keyboard focus itself. A menu
  // leaves the keyboard where it is when one of ours has it: keys go to the
  // core's focus whichever of our windows the server gives them to, and no
  // manager then sees the focus leave the window it framed.
  void Activated(Handle h) override {
    ::Window x = XOf(h);
    if (!x) return;
    const std::vector<Handle> order = ShownTopLevelWindows();
    std::lock_guard<std::mutex> g(lock_);
    x11::ConnectionLock lock(conn_);
    auto entry = windows_.find(h);
    const bool menu = entry != windows_.end() && entry->second.menu;
    if (menu) {
      ::Window focus;
      int revert;
      XGetInputFocus(display_, &focus, &revert);
      if (handles_.count(focus) != 0) return;
    }
    if (!menu && ManagerActivates()) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = x;
      e.xclient.message_type = activeWindow_;
      e.xclient.format = 32;
      e.xclient.data.l[0] = 1;  // from an application
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
      return;
    }
    XWindowAttributes a;
    ::Window focus;
    int revert;
    XGetInputFocus(display_, &focus, &revert);
    if (focus != x && XGetWindowAttributes(display_, x, &a) && a.map_state == IsViewable) {
      ++ownFocus_[x];
      XSetInputFocus(display_, x, RevertToPointerRoot, CurrentTime);
    }
    RestackLocked(order);
  }

  // With no window manager, stacks our shown windows as the core orders them
  // (topmost first): the window brought forward on top, the windows it owns
  // (a modal dialog) above it. A manager stacks the windows it frames by their
  // transient hints. Locks held.
  void RestackLocked(const std::vector<Handle>& order) {
    if (ManagerRuns()) return;
    std::vector<::Window> stack;
    for (Handle h : order)
      if (auto it = windows_.find(h); it != windows_.end() && !it->second.framed) stack.push_back(it->second.x);
    if (stack.size() > 1) XRestackWindows(display_, stack.data(), static_cast<int>(stack.size()));
  }

  // The cursor goes to every top-level window; pixels below half opacity are
  // left out, the rest shown opaque. Null: no cursor.
  void CursorChanged(Handle cursor) override {
    CursorImage image;
    if (cursor && !GetCursorImage(cursor, &image)) return;
    if (!cursor || image.width <= 0 || image.height <= 0) {
      image.width = image.height = 1;
      image.hotX = image.hotY = 0;
      image.pixels.assign(1, 0);
    }
    XcursorImage* x = XcursorImageCreate(image.width, image.height);
    if (!x) return;
    x->xhot = static_cast<XcursorDim>(std::clamp(image.hotX, 0, image.width - 1));
    x->yhot = static_cast<XcursorDim>(std::clamp(image.hotY, 0, image.height - 1));
    for (size_t i = 0; i < image.pixels.size(); ++i)
      x->pixels[i] = (image.pixels[i] >> 24) >= kCursorThreshold ? (image.pixels[i] | 0xFF000000u) : 0;
    std::lock_guard<std::mutex> g(lock_);
    x11::ConnectionLock lock(conn_);
    ::Cursor made = XcursorImageLoadCursor(display_, x);
    XcursorImageDestroy(x);
    for (const auto& [handle, entry] : windows_) XDefineCursor(display_, entry.x, made);
    if (cursor_) XFreeCursor(display_, cursor_);
    cursor_ = made;
  }

  void PointerMoved(POINT p) override {
    x11::ConnectionLock lock(conn_);
    {
      std::lock_guard<std::mutex> g(warpLock_);
      warpSerial_ = NextRequest(display_);
      warpTarget_ = p;
    }
    XWarpPointer(display_, None, root_, 0, 0, 0, 0, p.x, p.y);
  }

  // Down the chain of windows that hold the point, from the root: the first of
  // ours ends it; else the other program's window is the first that a window
  // manager marks as a client (WM_STATE), or the top one without a manager.
  Hit WindowAt(POINT p, Handle* window) override {
    *window = nullptr;
    std::vector<::Window> chain;
    {
      x11::ConnectionLock lock(conn_);
      ::Window from = root_, child = 0;
      int x = p.x, y = p.y;
      while (chain.size() < 64 && XTranslateCoordinates(display_, root_, from, p.x, p.y, &x, &y, &child) && child) {
        chain.push_back(child);
        from = child;
      }
    }
    if (chain.empty()) return Hit::Nothing;
    {
      std::lock_guard<std::mutex> g(lock_);
      for (::Window w : chain)
        if (auto it = handles_.find(w); it != handles_.end()) {
          *window = it->second;
          return Hit::Ours;
        }
    }
    ::Window client = chain.front();
    {
      x11::ConnectionLock lock(conn_);
      for (::Window w : chain) {
        x11::Property state;
        if (x11::ReadProperty(display_, w, wmState_, false, &state)) {
          client = w;
          break;
        }
      }
    }
    std::lock_guard<std::mutex> g(lock_);
    auto it = foreign_.find(client);
    if (it == foreign_.end()) {
      Handle h = NewForeignHandle();
      it = foreign_.emplace(client, h).first;
      foreignX_[h] = client;
      x11::ConnectionLock lock(conn_);
      XSelectInput(display_, client, StructureNotifyMask);  // its DestroyNotify drops the handle
    }
    *window = it->second;
    return Hit::Foreign;
  }

  void ForgetForeign(::Window x) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = foreign_.find(x);
    if (it == foreign_.end()) return;
    foreignX_.erase(it->second);
    foreign_.erase(it);
  }

  // The title is _NET_WM_NAME (UTF-8), else WM_NAME (Latin-1 or compound text).
  bool ForeignWindow(Handle h, std::u16string* title) override {
    ::Window x;
    {
      std::lock_guard<std::mutex> g(lock_);
      auto it = foreignX_.find(h);
      if (it == foreignX_.end()) return false;
      x = it->second;
    }
    bool live;
    {
      x11::ConnectionLock lock(conn_);
      XWindowAttributes a;
      live = XGetWindowAttributes(display_, x, &a) != 0;
      if (live && title) *title = TitleOf(x);
    }
    if (!live) ForgetForeign(x);  // gone: its id may come back for another window
    return live;
  }

  // Buttons and modifiers from the server's pointer state.
  bool KeyDown(int32_t vk) override {
    unsigned mask;
    switch (vk) {
      case VK_LBUTTON: mask = Button1Mask; break;
      case VK_RBUTTON: mask = Button3Mask; break;
      case VK_MBUTTON: mask = Button2Mask; break;
      case VK_SHIFT: mask = ShiftMask; break;
      case VK_CONTROL: mask = ControlMask; break;
      case VK_MENU: mask = Mod1Mask; break;
      default: return false;
    }
    x11::ConnectionLock lock(conn_);
    ::Window rootOut, child;
    int rx, ry, wx, wy;
    unsigned state = 0;
    return XQueryPointer(display_, root_, &rootOut, &child, &rx, &ry, &wx, &wy, &state) && (state & mask);
  }

  int32_t ShowMessageBox(Handle owner, const std::u16string& text, const std::u16string& caption,
                         uint32_t) override {
    Handle top = owner;
    while (top && IsChild(top)) top = GetParent(top);
    return x11::ShowBox(top ? XOf(top) : 0, text, caption);
  }

 private:
  struct Entry {
    ::Window x = 0;
    XIC ic = nullptr;
    unsigned long placed = 0;  // serial of our last move or resize
    RECT sent;                 // and where it put the window
    bool shaped = false;
    Region shape;  // what the server was given
    bool tool = false;  // WS_EX_TOOLWINDOW
    std::optional<WindowRole> role;  // the type the server was given
    bool menu = false;  // override-redirect
    bool framed = false;  // a window manager's frame holds it
  };

  static unsigned Extent(int32_t v) { return v > 0 ? static_cast<unsigned>(v) : 1u; }

  // A window's title (with the connection locked).
  std::u16string TitleOf(::Window x) {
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
  void SetIcon(::Window x, Handle icon) {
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
  std::vector<script::Monitor> FindMonitors() {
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
  double FindScale() {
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
  void Reshape(Handle h, ::Window x, const RECT& r) {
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
          rects.push_back(XRectangle{static_cast<short>(x0), static_cast<short>(y), static_cast<unsigned short>(x1 - x0),
                                     1});
          x0 = x1;
        }
    }
    x11::ConnectionLock lock(conn_);
    if (!shaped) {
      XShapeCombineMask(display_, x, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
      XShapeCombineRectangles(display_, x, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                              ShapeSet, Unsorted);
    }
  }

  // Whether a window manager announces itself on the root window.
  bool ManagerRuns() {
    x11::Property check;
    return x11::ReadProperty(display_, root_, conn_.AtomNamed("_NET_SUPPORTING_WM_CHECK"), false,
                             &check) &&
           check.format == 32 && check.items >= 1;
  }

  // Whether a running window manager lists the atom in _NET_SUPPORTED.
  bool ManagerSupports(Atom what) {
    x11::Property supported;
    if (!ManagerRuns()) return false;
    if (!x11::ReadProperty(display_, root_, conn_.AtomNamed("_NET_SUPPORTED"), false, &supported) ||
        supported.format != 32)
      return false;
    const long* atoms = reinterpret_cast<const long*>(supported.bytes.data());
    return std::find(atoms, atoms + supported.items, static_cast<long>(what)) != atoms + supported.items;
  }
  bool ManagerActivates() { return ManagerSupports(activeWindow_); }

  // The window manager iconified, restored or maximised a window (WM_STATE,
  // _NET_WM_STATE): the core follows, which reports it as WM_SIZE.
  void StateChanged(Handle h, const XPropertyEvent& e) {
    if (e.state != PropertyNewValue || (e.atom != wmState_ && e.atom != netState_)) return;
    x11::Property p;
    if (!x11::ReadProperty(display_, e.window, e.atom, false, &p) || p.format != 32 || p.items < 1) return;
    const long* v = reinterpret_cast<const long*>(p.bytes.data());
    bool iconic = IsIconic(h), hidden = iconic, maximised = false;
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
      }
      maximised = vert && horz;
    }
    if (hidden != iconic) {
      ShowWindow(h, hidden ? SW_MINIMIZE : SW_RESTORE);
    } else if (!hidden && maximised != IsZoomed(h)) {
      ShowWindow(h, maximised ? SW_MAXIMIZE : SW_RESTORE);
    }
  }

  // The keyboard focus came to a top-level window or left for another
  // program's. Checked against the server's focus now, since a later request
  // of ours may already have moved it on.
  void FocusChanged(Handle h, const XFocusChangeEvent& e) {
    if (e.mode != NotifyNormal && e.mode != NotifyWhileGrabbed) return;
    if (e.detail == NotifyInferior || e.detail == NotifyPointer || e.detail == NotifyPointerRoot ||
        e.detail == NotifyDetailNone)
      return;
    ::Window focus;
    int revert;
    {
      x11::ConnectionLock lock(conn_);
      XGetInputFocus(display_, &focus, &revert);
    }
    if (e.type == FocusIn) {
      {
        // The focus we gave ourselves: the core has it already, and may have moved on.
        std::lock_guard<std::mutex> g(lock_);
        auto own = ownFocus_.find(e.window);
        if (own != ownFocus_.end()) {
          if (--own->second == 0) ownFocus_.erase(own);
          return;
        }
      }
      if (focus == e.window && GetForegroundWindow() != h) SetForegroundWindow(h);
    } else if (!HandleOf(focus)) {
      ForgetKeys();  // their releases go to the other program
      Handle f = GetFocus();
      while (f && IsChild(f)) f = GetParent(f);
      if (f == h) SetFocus(nullptr);
    }
  }

  // The pointer is grabbed for the top-level window of the capture window, so
  // that moves and buttons outside it reach it too.
  void SyncGrab() {
    Handle top = GetCapture();
    while (top && IsChild(top)) top = GetParent(top);
    ::Window x = top ? XOf(top) : 0;
    std::lock_guard<std::mutex> grab(grabLock_);
    if (x == grabbed_) return;
    x11::ConnectionLock lock(conn_);
    grabbed_ = 0;
    if (x) {
      grabSerial_ = NextRequest(display_);
      if (XGrabPointer(display_, x, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                       GrabModeAsync, None, None, CurrentTime) == GrabSuccess)
        grabbed_ = x;
    } else {
      XUngrabPointer(display_, CurrentTime);
    }
  }

  // The server ended our grab (its window became unviewable): the capture is lost.
  void GrabLost(const XCrossingEvent& e) {
    {
      std::lock_guard<std::mutex> grab(grabLock_);
      if (e.mode != NotifyUngrab || !grabbed_ || e.window != grabbed_ || e.serial < grabSerial_) return;
      grabbed_ = 0;
    }
    ReleaseCapture();
  }

  // A top-level X window is a drop target while a window in its tree takes files.
  void NoteAcceptor(Handle h) {
    Handle top = h;
    while (top && IsChild(top)) top = GetParent(top);
    bool accepts = (static_cast<uint32_t>(GetWindowLongPtr(h, GWL_EXSTYLE)) & WS_EX_ACCEPTFILES) != 0;
    ::Window x = top ? XOf(top) : 0;
    bool aware = false, was = false;
    {
      std::lock_guard<std::mutex> g(lock_);
      for (const auto& [handle, topX] : acceptors_) was = was || (topX == x && x);
      if (accepts && x)
        acceptors_[h] = x;
      else
        acceptors_.erase(h);
      for (const auto& [handle, topX] : acceptors_) aware = aware || (topX == x && x);
    }
    if (x && aware != was) dnd_->SetAware(x, aware);
  }

  ::Window XOf(Handle h) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = windows_.find(h);
    return it == windows_.end() ? 0 : it->second.x;
  }
  Handle HandleOf(::Window x) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = handles_.find(x);
    return it == handles_.end() ? nullptr : it->second;
  }

  void ForgetSurface(Handle h) {
    std::lock_guard<std::mutex> g(putLock_);
    auto it = segments_.find(h);
    if (it == segments_.end()) return;
    x11::ConnectionLock lock(conn_);
    DropShared(&it->second);
    segments_.erase(it);
  }

  // A shared-memory image of a surface's size.
  struct Shared {
    XShmSegmentInfo info{};
    XImage* image = nullptr;
  };

  // Whether the server takes images through shared memory: it has MIT-SHM and
  // can attach a segment of ours (a local server).
  bool ProbeShared() {
    int opcode, event, error;
    if (!XShmQueryExtension(display_) || !XQueryExtension(display_, "MIT-SHM", &opcode, &event, &error)) return false;
    shmOpcode = opcode;
    Shared probe;
    if (!MakeShared(1, 1, &probe)) return false;
    DropShared(&probe);
    return true;
  }

  bool MakeShared(int32_t width, int32_t height, Shared* out) {
    XShmSegmentInfo& info = out->info;
    XImage* image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &info,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image) return false;
    info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    if (info.shmid < 0) {
      XDestroyImage(image);
      return false;
    }
    info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    info.readOnly = True;
    shmFailed = false;
    bool attached = info.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display_, &info);
    XSync(display_, False);
    shmctl(info.shmid, IPC_RMID, nullptr);  // gone once both sides detach
    if (!attached || shmFailed) {
      if (info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info.shmaddr);
      image->data = nullptr;
      XDestroyImage(image);
      return false;
    }
    out->image = image;
    return true;
  }

  void DropShared(Shared* shared) {
    if (!shared->image) return;
    XShmDetach(display_, &shared->info);
    XSync(display_, False);
    shmdt(shared->info.shmaddr);
    shared->image->data = nullptr;
    XDestroyImage(shared->image);
    shared->image = nullptr;
  }

  // Puts an area of a window's surface into the X window at an offset. BGRA
  // rows are the ZPixmap layout of a 24/32-bit TrueColor visual on little-endian.
  // Through shared memory when the server offers it: the area is copied into
  // the window's segment and put from there.
  void Put(Handle h, ::Window x, const RECT& rect, int32_t dx, int32_t dy) {
    SurfaceLock s(h);
    if (!s.Valid()) return;
    int32_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    int32_t right = std::min(rect.right, s.width), bottom = std::min(rect.bottom, s.height);
    if (right <= left || bottom <= top) return;
    auto w = static_cast<unsigned>(right - left), hgt = static_cast<unsigned>(bottom - top);
    std::lock_guard<std::mutex> g(putLock_);
    x11::ConnectionLock lock(conn_);
    GC gc = DefaultGC(display_, screen_);
    if (shared_) {
      Shared& shared = segments_[h];
      if (shared.image && (shared.image->width != s.width || shared.image->height != s.height)) DropShared(&shared);
      if (shared.image || MakeShared(s.width, s.height, &shared)) {
        int32_t stride = shared.image->bytes_per_line / 4;
        for (int32_t y = top; y < bottom; ++y)
          std::memcpy(reinterpret_cast<uint32_t*>(shared.image->data) + y * stride + left,
                      s.pixels + y * s.stride + left, w * 4);
        XShmPutImage(display_, x, gc, shared.image, left, top, left + dx, top + dy, w, hgt, False);
        XSync(display_, False);  // the segment may be written again once the server has it
        return;
      }
    }
    XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                                 reinterpret_cast<char*>(s.pixels), static_cast<unsigned>(s.width),
                                 static_cast<unsigned>(s.height), 32, s.stride * 4);
    if (image) {
      XPutImage(display_, x, gc, image, left, top, left + dx, top + dy, w, hgt);
      image->data = nullptr;  // the surface's memory, not the image's
      XDestroyImage(image);
    }
  }

  void Read() {
    int fd = ConnectionNumber(display_);
    for (;;) {
      XLockDisplay(display_);
      while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        XUnlockDisplay(display_);
        if (!XFilterEvent(&e, None) && !clipboard_->OnEvent(e) && !dnd_->OnEvent(e)) Dispatch(e);
        XLockDisplay(display_);
      }
      XUnlockDisplay(display_);
      int timeout = -1;
      for (x11::Part* part : {clipboard_.get(), static_cast<x11::Part*>(dnd_.get())}) {
        int due = part->Tick();
        if (due >= 0) timeout = timeout < 0 ? due : std::min(timeout, due);
      }
      pollfd fds[3] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}, {conn_.wake, POLLIN, 0}};
      if (poll(fds, 3, timeout) < 0) continue;
      if (fds[1].revents) return;
      if (fds[2].revents) {
        uint64_t n;
        if (read(conn_.wake, &n, sizeof n) < 0) {
        }
      }
    }
  }

  // A key goes to the core by its virtual-key code; a press without one types
  // what the input method (else the keysym) makes of it.
  void Key(XKeyEvent& k) {
    std::string text(64, '\0');
    KeySym sym = NoSymbol;
    int n = 0;
    bool composed = false;
    if (k.type == KeyPress) {
      std::lock_guard<std::mutex> g(lock_);  // the context lives while the window does
      auto handle = handles_.find(k.window);
      auto it = handle == handles_.end() ? windows_.end() : windows_.find(handle->second);
      if (it != windows_.end() && it->second.ic) {
        Status status = 0;
        n = Xutf8LookupString(it->second.ic, &k, text.data(), static_cast<int>(text.size()), &sym, &status);
        if (status == XBufferOverflow) {
          text.resize(static_cast<size_t>(n));
          n = Xutf8LookupString(it->second.ic, &k, text.data(), n, &sym, &status);
        }
        if (status != XLookupKeySym && status != XLookupBoth) sym = NoSymbol;
        if (status != XLookupChars && status != XLookupBoth) n = 0;
        composed = true;
      }
    }
    if (!composed) n = XLookupString(&k, text.data(), static_cast<int>(text.size()), &sym, nullptr);
    uint32_t vk = VirtualKey(sym);
    if (vk) {
      if (k.type == KeyPress)
        script::KeyDown(vk);
      else
        script::KeyUp(vk);
    } else if (k.type == KeyPress) {
      std::u16string typed = composed ? Utf16(text.data(), static_cast<size_t>(std::max(n, 0)))
                                      : TextOf(sym, text.data(), n);
      if (!typed.empty()) script::Text(typed);
    }
  }

  // Someone else (a window manager) moved or sized a window: the core follows,
  // which gives WM_SIZE. Events older than our last request of the window
  // describe a place the program has since left. Under a manager a real event
  // gives the place in its frame, or a passing place while it takes the window
  // in: only the manager's own (synthetic) events tell where the window went.
  void Configured(Handle h, const XConfigureEvent& e) {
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
      if (it == windows_.end() || e.serial < it->second.placed) return;
      const RECT& sent = it->second.sent;
      if (!e.send_event && (managed || it->second.framed)) {
        x = sent.left;
        y = sent.top;
      }
      sameSize = e.width == sent.right - sent.left && e.height == sent.bottom - sent.top;
      if (x == sent.left && y == sent.top && sameSize) return;  // where we put it
    }
    RECT r{};
    GetWindowRect(h, &r);
    SetWindowPos(h, nullptr, x, y, sameSize ? r.right - r.left : e.width, sameSize ? r.bottom - r.top : e.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (x != r.left || y != r.top) PostMessage(h, WM_MOVE, 0, MakeLParam(x, y));  // the program learns its place
  }

  // The surfaces hold what was painted last: the window's and then its
  // visible children's (older first) are shown again where they meet the area.
  void Exposed(Handle h, ::Window x, const RECT& area) {
    Put(h, x, area, 0, 0);
    std::vector<Handle> children;
    {
      std::lock_guard<std::mutex> g(lock_);
      children = children_;
    }
    RECT top{};
    GetWindowRect(h, &top);
    for (Handle c : children) {
      Handle root = c;
      while (root && IsChild(root)) root = GetParent(root);
      if (root != h || !IsWindowVisible(c)) continue;
      RECT r{};
      GetWindowRect(c, &r);
      int32_t dx = r.left - top.left, dy = r.top - top.top;  // the child's offset in the window
      RECT inChild{area.left - dx, area.top - dy, area.right - dx, area.bottom - dy};
      Put(c, x, inChild, dx, dy);
    }
  }

  // The program's warps come back as moves, which the core made already;
  // moves from before its last warp are past.
  void MovedTo(int x, int y, unsigned long serial) {
    {
      std::lock_guard<std::mutex> g(warpLock_);
      if (serial < warpSerial_ || (serial == warpSerial_ && x == warpTarget_.x && y == warpTarget_.y)) return;
    }
    POINT now{};
    GetCursorPos(&now);
    if (now.x != x || now.y != y) script::Move(x, y);
  }

  void Dispatch(XEvent& e) {
    if (e.type == MappingNotify) {  // the keyboard was remapped: look keys up anew
      XRefreshKeyboardMapping(&e.xmapping);
      return;
    }
    if (e.type == DestroyNotify) ForgetForeign(e.xdestroywindow.window);
    ekos::Handle h = HandleOf(e.xany.window);
    if (!h) return;
    switch (e.type) {
      case ConfigureNotify:
        Configured(h, e.xconfigure);
        break;
      case ReparentNotify: {
        std::lock_guard<std::mutex> g(lock_);
        if (auto it = windows_.find(h); it != windows_.end()) it->second.framed = e.xreparent.parent != root_;
        break;
      }
      case Expose: {
        RECT r{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height};
        Exposed(h, e.xany.window, r);
        break;
      }
      case MotionNotify:
        MovedTo(e.xmotion.x_root, e.xmotion.y_root, e.xmotion.serial);
        break;
      case ButtonPress:
      case ButtonRelease: {
        script::Move(e.xbutton.x_root, e.xbutton.y_root);
        unsigned b = e.xbutton.button;
        if (b == 4 || b == 5) {
          if (e.type == ButtonPress) script::Wheel(b == 4 ? 120 : -120);
          break;
        }
        script::Button button = b == 1 ? script::Left : b == 3 ? script::Right : b == 2 ? script::Middle
                                                                                         : script::Button(-1);
        if (button < 0) break;
        if (e.type == ButtonPress)
          script::PressAt(button, static_cast<uint32_t>(e.xbutton.time));
        else
          script::Release(button);
        break;
      }
      case KeyPress:
      case KeyRelease:
        Key(e.xkey);
        break;
      case LeaveNotify:
        GrabLost(e.xcrossing);
        // Left for a place none of ours gets moves from: the core sees it go (WM_MOUSELEAVE).
        if (e.xcrossing.mode == NotifyNormal && e.xcrossing.detail != NotifyInferior)
          MovedTo(e.xcrossing.x_root, e.xcrossing.y_root, e.xcrossing.serial);
        break;
      case FocusIn:
      case FocusOut:
        FocusChanged(h, e.xfocus);
        break;
      case PropertyNotify:
        StateChanged(h, e.xproperty);
        break;
      case ClientMessage:
        if (e.xclient.message_type == protocols_ && static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow_)
          PostMessage(h, WM_CLOSE, 0, 0);
        break;
      default:
        break;
    }
  }

  Display* display_;
  int32_t depth_;
  int screen_ = 0;
  ::Window root_ = 0;
  Visual* visual_ = nullptr;
  Atom deleteWindow_ = 0, protocols_ = 0, motifHints_ = 0, netName_ = 0, utf8_ = 0, activeWindow_ = 0;
  Atom wmState_ = 0, netState_ = 0, netHidden_ = 0, netMaxVert_ = 0, netMaxHorz_ = 0, netIcon_ = 0;
  int stop_ = -1;
  std::mutex lock_;  // taken before the connection's lock, never while holding it
  std::map<ekos::Handle, Entry> windows_;
  std::map<::Window, ekos::Handle> handles_;
  std::map<ekos::Handle, ::Window> acceptors_;  // windows that take files -> their top-level X window
  std::vector<ekos::Handle> children_;  // child windows, in the order they were made
  std::map<::Window, int> ownFocus_;  // focus requests of ours whose FocusIn is still to come
  std::map<::Window, ekos::Handle> foreign_;  // other programs' windows WindowAt named
  std::map<ekos::Handle, ::Window> foreignX_;
  bool shapes_ = false;  // the server has the SHAPE extension
  XIM im_ = nullptr;     // the input method, when one opens
  bool shared_ = false;  // the server takes images through shared memory
  std::mutex putLock_;
  std::map<ekos::Handle, Shared> segments_;  // per surface, under putLock_
  ::Cursor cursor_ = 0;  // the current cursor, under lock_
  std::mutex grabLock_;
  ::Window grabbed_ = 0;  // the window holding our pointer grab
  unsigned long grabSerial_ = 0;  // serial of the grab request
  std::mutex warpLock_;
  unsigned long warpSerial_ = 0;  // the program's last pointer warp: its serial and where it went
  POINT warpTarget_;
  x11::Connection conn_;
  std::unique_ptr<x11::Part> clipboard_;
  std::unique_ptr<x11::DragDrop> dnd_;
  std::thread reader_;
};

}  // namespace

std::unique_ptr<Backend> MakeX11Backend(std::string* error) {
  XInitThreads();
  XSetErrorHandler(&OnXError);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    if (error) *error = "Cannot open X display.";
    return nullptr;
  }
  Visual* visual = DefaultVisual(display, DefaultScreen(display));
  int depth = DefaultDepth(display, DefaultScreen(display));
  if (visual->c_class != TrueColor || (depth != 24 && depth != 32) || visual->red_mask != 0xFF0000 ||
      visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF || ImageByteOrder(display) != LSBFirst) {
    XCloseDisplay(display);
    if (error) *error = "The X display's default visual is not 24/32-bit TrueColor (BGRA); the x11 window host needs it.";
    return nullptr;
  }
  return std::make_unique<X11>(display, depth);
}

}  // namespace ekos::winhost
