// The X11 window host: every top-level window of the core is an X window of
// the same place and size; child windows are drawn into their top-level
// window. A reader thread waits with poll() on the X connection and an
// eventfd (its stop signal) and feeds input into the core as a user's.
#include "os/ek_os_window_x11.h"

#include "os/ek_os_files.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ekos::x11 {

// Walks UTF-16 units and writes one to four bytes for each code point. A surrogate without its
// partner becomes U+FFFD, so the result is valid UTF-8 whatever the input holds; an empty string
// gives an empty one.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // A high half followed by a low half is one code point, and the ++i in the sum consumes the
    // low half. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F
    // 98 80.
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

// Decodes exactly n bytes and looks for no terminator. A sequence cut off by the end of the input
// stops the decoding, and what was decoded before it is returned.
std::u16string Utf16(const char* s, size_t n) {
  std::u16string out;
  for (size_t i = 0; i < n;) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + len > n) break;
    // The mask strips the length bits of the lead byte. For E2 82 AC the length is 3, 0xFF >> 4
    // leaves 0x0F, so c starts at 2 and becomes 0x82, then 0x20AC.
    uint32_t c = len == 1 ? b : b & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    // Beyond 16 bits the code point needs two units: 0x1F600 less 0x10000 is 0xF600, whose upper
    // ten bits give D83D and lower ten DE00.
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

// Adds one to the eventfd's counter, which ends the poll() in X11::Read. Wakes that come before
// the reader clears the counter merge into one. A failed write can be ignored when the counter is
// full, because the descriptor is then readable anyway.
void Connection::Wake() const {
  uint64_t one = 1;
  if (write(wake, &one, sizeof one) < 0) {
  }
}

// A name that InternAtoms did not store costs a round trip to the server at every call, as the
// answer is not kept here.
Atom Connection::AtomNamed(const char* name) const {
  auto it = atoms.find(std::string_view(name));
  return it != atoms.end() ? it->second : XInternAtom(display, name, False);
}

// When the request fails nothing is stored, and AtomNamed then asks for each name by itself. The
// const_cast only satisfies Xlib's signature.
void InternAtoms(Connection& c, const std::vector<const char*>& names) {
  std::vector<Atom> found(names.size(), None);
  std::vector<char*> list;
  for (const char* n : names) list.push_back(const_cast<char*>(n));
  if (XInternAtoms(c.display, list.data(), static_cast<int>(list.size()), False, found.data()) == 0) return;
  for (size_t i = 0; i < names.size(); ++i)
    if (found[i] != None) c.atoms.emplace(names[i], found[i]);
}

ConnectionLock::ConnectionLock(const Connection& c) : c_(c) { XLockDisplay(c_.display); }
// A call that waits for a reply can pull events off the socket into Xlib's own queue, where poll()
// on the socket no longer sees them. The wake-up makes the reader look at XPending again; without
// it such events could lie there until the next traffic. The flush comes first so that the
// requests made under the lock leave now.
ConnectionLock::~ConnectionLock() {
  XFlush(c_.display);
  XUnlockDisplay(c_.display);
  c_.Wake();
}

// Copies the whole property into *out and returns true only when it exists; otherwise *out stays
// untouched. With remove set, the server deletes the property once it has been read to its end.
bool ReadProperty(Display* d, ::Window w, Atom property, bool remove, Property* out) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 0x7FFFFFF, remove ? True : False, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success) {
    return false;
  }
  bool ok = type != None;
  if (ok) {
    out->type = type;
    out->format = format;
    out->items = count;
    // Xlib hands out items of format 32 as longs, whatever a long's size: where it has 8 bytes,
    // three atoms fill 24 bytes, not 12. Readers must therefore cast the bytes to long, as
    // ManagerSupports does.
    size_t unit = format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
    out->bytes.assign(data, data + count * unit);
  }
  if (data) XFree(data);
  return ok;
}

}  // namespace ekos::x11

namespace ekos::winhost {

namespace {

// A request can name a window that was destroyed in between (an expose read
// on the reader thread races its destruction): such errors are dropped, others
// reported, and never end the process as Xlib's default handler would.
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

}  // namespace

// No request has the code -1, so OnXError takes nothing for a shared-memory error until a real
// opcode is stored. Both are atomic because the error handler runs on whichever thread happens to
// read the error.
std::atomic<int> shmOpcode{-1};
std::atomic<bool> shmFailed{false};

bool IsChild(Handle h) { return (static_cast<uint32_t>(GetWindowLongPtr(h, GWL_STYLE)) & WS_CHILD) != 0; }

// The order matters: the atoms come before FindMinimizes and the parts that use them, and the
// reader thread starts last, because it uses the members set here from its first event on.
X11::X11(Display* display, int32_t depth, int stop, int wake) : display_(display), depth_(depth), stop_(stop) {
  screen_ = DefaultScreen(display_);
  root_ = RootWindow(display_, screen_);
  visual_ = DefaultVisual(display_, screen_);
  conn_.display = display_;
  conn_.wake = wake;
  // Every atom of the host and its parts (clipboard, drops) in one round trip.
  x11::InternAtoms(
      conn_, {"WM_DELETE_WINDOW", "WM_PROTOCOLS", "_MOTIF_WM_HINTS", "_NET_WM_NAME", "UTF8_STRING",
              "_NET_ACTIVE_WINDOW", "WM_STATE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_MAXIMIZED_VERT",
              "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_ICON", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY",
              "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_MODAL", "_NET_WM_PING", "_NET_WM_PID",
              "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_WORKAREA", "_NET_WM_WINDOW_TYPE_NORMAL",
              "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
              "_NET_WM_MOVERESIZE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_STATE_FULLSCREEN",
              // the clipboard
              "CLIPBOARD", "TARGETS", "TIMESTAMP", "INCR", "text/plain;charset=utf-8", "TEXT", "CLIPBOARD_MANAGER",
              "SAVE_TARGETS", "EK_SELECTION", "EK_TIME",
              // drops
              "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished",
              "XdndSelection", "XdndTypeList", "XdndActionCopy", "text/uri-list", "EK_DROP"});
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
  // A manager that starts or ends announces it on the root window.
  XSelectInput(display_, root_, PropertyChangeMask);
  // Looked up after the root window's events are selected: a manager that starts in between is
  // then reported by an event instead of being missed.
  FindMinimizes();
  int event, error;
  shapes_ = XShapeQueryExtension(display_, &event, &error);
  shared_ = ProbeShared();
  // Must come before XOpenIM, which picks the input method by these modifiers; the empty string
  // takes them from the environment. XOpenIM may fail, and im_ is then null.
  XSetLocaleModifiers("");
  im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
  clipboard_ = x11::MakeClipboard(conn_);
  dnd_ = x11::MakeDragDrop(conn_);
  reader_ = std::thread([this] { Read(); });
}

// The reader is stopped and joined first, since it calls into the clipboard and drop parts. These
// go while the connection and its wake-up still exist, and the display is closed last.
X11::~X11() {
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

int32_t X11::ShowMessageBox(Handle owner, const std::u16string& text, const std::u16string& caption, uint32_t) {
  // Only top-level windows have an X window, so the owner is climbed to its top-level window.
  // Without an owner the box gets 0.
  Handle top = owner;
  while (top && IsChild(top)) top = GetParent(top);
  return x11::ShowBox(top ? XOf(top) : 0, text, caption);
}

// The window's thread took the ping of the manager's time: the answer goes
// back to the root window.
void X11::Answer(Handle h, LPARAM time) {
  ::Window x = XOf(h);
  // The window may have been destroyed since the ping was posted; there is nothing to answer then.
  if (!x) return;
  XEvent pong{};
  pong.xclient.type = ClientMessage;
  pong.xclient.window = root_;
  pong.xclient.message_type = protocols_;
  pong.xclient.format = 32;
  pong.xclient.data.l[0] = static_cast<long>(conn_.AtomNamed("_NET_WM_PING"));
  pong.xclient.data.l[1] = static_cast<long>(time);
  // The event's window field names the root, so the manager learns from this item which window
  // answered.
  pong.xclient.data.l[2] = static_cast<long>(x);
  x11::ConnectionLock lock(conn_);
  XSendEvent(display_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &pong);
}

// Whether a window manager announces itself on the root window.
bool X11::ManagerRuns() {
  x11::Property check;
  return x11::ReadProperty(display_, root_, conn_.AtomNamed("_NET_SUPPORTING_WM_CHECK"), false, &check) &&
         check.format == 32 && check.items >= 1;
}

// An atom list counts only while a manager announces itself. A list that is missing or not of
// format 32 supports nothing.
bool X11::ManagerSupports(std::initializer_list<Atom> what) {
  x11::Property supported;
  if (!ManagerRuns()) return false;
  if (!x11::ReadProperty(display_, root_, conn_.AtomNamed("_NET_SUPPORTED"), false, &supported) ||
      supported.format != 32)
    return false;
  const long* atoms = reinterpret_cast<const long*>(supported.bytes.data());
  return std::all_of(what.begin(), what.end(), [&](Atom atom) {
    return std::find(atoms, atoms + supported.items, static_cast<long>(atom)) != atoms + supported.items;
  });
}

::Window X11::XOf(Handle h) {
  // The lock covers the lookup alone, so the X window may be gone by the time the caller uses it;
  // OnXError drops the resulting BadWindow. Callers must hold neither lock_, which is not
  // recursive, nor the connection's lock, which comes after it.
  std::lock_guard<std::mutex> g(lock_);
  auto it = windows_.find(h);
  return it == windows_.end() ? 0 : it->second.x;
}

Handle X11::HandleOf(::Window x) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = handles_.find(x);
  return it == handles_.end() ? nullptr : it->second;
}

// The reader thread's loop: drain the queued events, let the timed work run, then sleep until the
// socket, the stop signal, a wake-up or the nearest deadline.
void X11::Read() {
  int fd = ConnectionNumber(display_);
  for (;;) {
    XLockDisplay(display_);
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      // Events are handled with the connection unlocked: the handlers take lock_, which must come
      // before the connection's lock, and other threads can send requests meanwhile.
      XUnlockDisplay(display_);
      // The input method sees each event first, then the clipboard, then the drops; the first to
      // take it keeps it from Dispatch.
      if (!XFilterEvent(&e, None) && !clipboard_->OnEvent(e) && !dnd_->OnEvent(e)) Dispatch(e);
      XLockDisplay(display_);
    }
    XUnlockDisplay(display_);
    // A negative timeout means no deadline, and poll() then waits without limit. With -1 here and
    // parts due in 50 and 20 ms, the wait is 20 ms.
    int timeout = WatchHandedMove();
    for (x11::Part* part : {clipboard_.get(), static_cast<x11::Part*>(dnd_.get())}) {
      int due = part->Tick();
      if (due >= 0) timeout = timeout < 0 ? due : std::min(timeout, due);
    }
    pollfd fds[3] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}, {conn_.wake, POLLIN, 0}};
    // An interrupted wait starts the round again, so queued events are drained before the next
    // sleep.
    if (poll(fds, 3, timeout) < 0) continue;
    if (fds[1].revents) return;
    if (fds[2].revents) {
      uint64_t n;
      // Reading resets the counter; otherwise every later poll() would return at once. The wake-up
      // carries no data, as the next round looks at the queue anyway.
      if (read(conn_.wake, &n, sizeof n) < 0) {
      }
    }
  }
}

// Runs on the reader thread with no lock held. Events of the keyboard mapping, foreign windows and
// the root window are dealt with before the handle lookup, because no window of the core stands
// behind them.
void X11::Dispatch(XEvent& e) {
  if (e.type == MappingNotify) {  // the keyboard was remapped: look keys up anew
    XRefreshKeyboardMapping(&e.xmapping);
    return;
  }
  if (e.type == DestroyNotify) ForgetForeign(e.xdestroywindow.window);
  if (e.type == PropertyNotify && e.xproperty.window == root_ &&
      (e.xproperty.atom == conn_.AtomNamed("_NET_SUPPORTING_WM_CHECK") ||
       e.xproperty.atom == conn_.AtomNamed("_NET_SUPPORTED"))) {
    {
      std::lock_guard<std::mutex> g(lock_);
      // The offset was learned from the previous manager and would misplace windows under the new
      // one.
      mapShift_ = {};  // another manager
    }
    x11::ConnectionLock lock(conn_);
    FindMinimizes();
    return;
  }
  ekos::Handle h = HandleOf(e.xany.window);
  if (!h) return;
  switch (e.type) {
    case ConfigureNotify: Configured(h, e.xconfigure); break;
    case MapNotify: Mapped(h, e.xmap.window); break;
    case ReparentNotify: {
      std::lock_guard<std::mutex> g(lock_);
      // The entry is looked up again under the lock, as the window may have gone since HandleOf. A
      // parent other than the root is a manager's frame; a return to the root clears the flag.
      if (auto it = windows_.find(h); it != windows_.end()) it->second.framed = e.xreparent.parent != root_;
      break;
    }
    case Expose: {
      RECT r{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height};
      Exposed(h, e.xany.window, r);
      break;
    }
    case MotionNotify:
      TakeModifiers(e.xmotion.state);
      MovedTo(e.xmotion.x_root, e.xmotion.y_root, e.xmotion.serial);
      break;
    case ButtonPress:
    case ButtonRelease: {
      TakeModifiers(e.xbutton.state);
      // The core's pointer goes to the event's own position first, since a press, release or wheel
      // step acts where the pointer is.
      script::Move(e.xbutton.x_root, e.xbutton.y_root);
      unsigned b = e.xbutton.button;
      // X reports a wheel notch as a press and a release of button 4 or 5. Only the press counts,
      // or one notch would scroll by 240 instead of 120.
      if (b == 4 || b == 5) {
        if (e.type == ButtonPress) script::Wheel(b == 4 ? 120 : -120);
        break;
      }
      // X numbers the buttons 1 left, 2 middle, 3 right, the core 0 left, 1 right, 2 middle.
      // Further buttons, such as 8, become -1 and are dropped.
      script::Button button = b == 1   ? script::Left
                              : b == 3 ? script::Right
                              : b == 2 ? script::Middle
                                       : script::Button(-1);
      if (button < 0) break;
      // The server's time tells when the button really went down, so a reader that falls behind
      // does not stretch a double click.
      if (e.type == ButtonPress)
        script::PressAt(button, static_cast<uint32_t>(e.xbutton.time));
      else
        script::Release(button);
      break;
    }
    case KeyPress:
    case KeyRelease:
      TakeModifiers(e.xkey.state);  // before this key: its own press or release follows
      Key(e.xkey);
      break;
    case LeaveNotify:
      // Gets every leave event, also those that grabs cause, which the condition below keeps from
      // moving the pointer.
      GrabLost(e.xcrossing);
      // Left for a place none of ours gets moves from: the core sees it go (WM_MOUSELEAVE).
      if (e.xcrossing.mode == NotifyNormal && e.xcrossing.detail != NotifyInferior)
        MovedTo(e.xcrossing.x_root, e.xcrossing.y_root, e.xcrossing.serial);
      break;
    case FocusIn:
    case FocusOut: FocusChanged(h, e.xfocus); break;
    case PropertyNotify: StateChanged(h, e.xproperty); break;
    case ClientMessage:
      if (e.xclient.message_type == protocols_ && static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow_) {
        // Posted, not carried out here: the window's own thread takes the message and decides
        // whether to close.
        PostMessage(h, WM_CLOSE, 0, 0);
      } else if (e.xclient.message_type == protocols_ &&
                 static_cast<Atom>(e.xclient.data.l[0]) == conn_.AtomNamed("_NET_WM_PING")) {
        // Answered once the window's thread takes it: a hung program stays silent.
        PostMessage(h, kAnswerMessage, 0, static_cast<LPARAM>(e.xclient.data.l[1]));
      }
      break;
    default: break;
  }
}

// XInitThreads has to precede the other Xlib calls, since the reader and the windows' threads
// share the connection. On failure the result is null, with what was opened here closed again.
std::unique_ptr<Backend> MakeX11Backend(std::string* error) {
  XInitThreads();
  XSetErrorHandler(&OnXError);
  Display* display = x11::OpenDisplayWithin(error);
  if (!display) return nullptr;
  Visual* visual = DefaultVisual(display, DefaultScreen(display));
  int depth = DefaultDepth(display, DefaultScreen(display));
  // These masks with the low byte first put a pixel in memory as blue, green, red and a fourth
  // byte.
  if (visual->c_class != TrueColor || (depth != 24 && depth != 32) || visual->red_mask != 0xFF0000 ||
      visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF || ImageByteOrder(display) != LSBFirst) {
    XCloseDisplay(display);
    if (error)
      *error = "The X display's default visual is not 24/32-bit TrueColor (BGRA); the x11 window host needs it.";
    return nullptr;
  }
  // The reader's stop signal and wake-up: without them it could never be
  // stopped (the program's end would wait for it) nor woken, so a host that
  // cannot make them (no file left under the limit) does not start.
  const int stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The second is tried only when the first was made, so wake < 0 covers the failure of either.
  const int wake = stop >= 0 ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  if (wake < 0) {
    // Saved at once, because close and XCloseDisplay may overwrite errno.
    const int cause = errno;
    if (stop >= 0) close(stop);
    XCloseDisplay(display);
    if (error) *error = "The x11 window host cannot start: " + ErrorText(cause) + ".";
    return nullptr;
  }
  // From here the X11 object owns the display and both descriptors, and its destructor closes
  // them.
  return std::make_unique<X11>(display, depth, stop, wake);
}

}  // namespace ekos::winhost
