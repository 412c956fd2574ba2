// The X11 window host: keys, buttons and pointer moves into the core, the
// cursor, focus and activation, the pointer grab and other programs' windows.
#include "os/ek_os_window_x11.h"

#include "os/ek_os_gdi.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

namespace ekos::winhost {

namespace {

// Keysyms that have a virtual-key code; letters and digits are mapped by range.
struct KeyName {
  KeySym sym;
  uint32_t vk;
};
constexpr KeyName kKeys[] = {
    {XK_BackSpace, 0x08},  {XK_Tab, 0x09},         {XK_ISO_Left_Tab, 0x09}, {XK_Return, 0x0D},
    {XK_KP_Enter, 0x0D},   {XK_Shift_L, 0x10},     {XK_Shift_R, 0x10},      {XK_Control_L, 0x11},
    {XK_Control_R, 0x11},  {XK_Alt_L, 0x12},       {XK_Alt_R, 0x12},        {XK_Pause, 0x13},
    {XK_Caps_Lock, 0x14},  {XK_Escape, 0x1B},      {XK_space, 0x20},        {XK_Prior, 0x21},
    {XK_Next, 0x22},       {XK_End, 0x23},         {XK_Home, 0x24},         {XK_Left, 0x25},
    {XK_Up, 0x26},         {XK_Right, 0x27},       {XK_Down, 0x28},         {XK_Insert, 0x2D},
    {XK_Delete, 0x2E},     {XK_KP_Multiply, 0x6A}, {XK_KP_Add, 0x6B},       {XK_KP_Subtract, 0x6D},
    {XK_KP_Decimal, 0x6E}, {XK_KP_Divide, 0x6F},   {XK_Num_Lock, 0x90},     {XK_Scroll_Lock, 0x91},
};

// The server's state bit of each modifier key the core holds.
struct ModifierBit {
  unsigned mask;
  int32_t vk;
};
constexpr ModifierBit kModifierBits[] = {{ShiftMask, VK_SHIFT}, {ControlMask, VK_CONTROL}, {Mod1Mask, VK_MENU}};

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

}  // namespace

// Asks a window manager that takes _NET_ACTIVE_WINDOW to activate the
// window; without one the window takes the keyboard focus itself. A menu
// leaves the keyboard where it is when one of ours has it: keys go to the
// core's focus whichever of our windows the server gives them to, and no
// manager then sees the focus leave the window it framed.
void X11::Activated(Handle h) {
  // A minimised window the core makes its foreground one (the owner of a
  // dialog minimised with it) stays minimised: a manager asked to activate
  // it would show it again, and its dialog with it.
  if (IsIconic(h)) return;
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

// The cursor goes to every top-level window; pixels below half opacity are
// left out, the rest shown opaque. Null: no cursor.
void X11::CursorChanged(Handle cursor) {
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

void X11::PointerMoved(POINT p) {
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
Backend::Hit X11::WindowAt(POINT p, Handle* window) {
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

void X11::ForgetForeign(::Window x) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = foreign_.find(x);
  if (it == foreign_.end()) return;
  foreignX_.erase(it->second);
  foreign_.erase(it);
}

// The title is _NET_WM_NAME (UTF-8), else WM_NAME (Latin-1 or compound text).
bool X11::ForeignWindow(Handle h, std::u16string* title) {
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

bool X11::PointerNow(POINT* p) {
  x11::ConnectionLock lock(conn_);
  ::Window rootOut, child;
  int wx, wy;
  unsigned state = 0;
  return XQueryPointer(display_, root_, &rootOut, &child, &p->x, &p->y, &wx, &wy, &state) != 0;
}

// The server's key and button mask now; 0 when it cannot tell.
unsigned X11::ServerMask() {
  x11::ConnectionLock lock(conn_);
  ::Window rootOut, child;
  int rx, ry, wx, wy;
  unsigned state = 0;
  return XQueryPointer(display_, root_, &rootOut, &child, &rx, &ry, &wx, &wy, &state) ? state : 0;
}

// Shift, Ctrl and Alt as the server held them at an event of ours (its state
// field) or when the keyboard came back from elsewhere. The core follows the
// server's changes since it last looked: a release another client's grab
// took, or one sent where none of ours got it, lets the key go, while a key
// the program's script holds, which the server never saw, stays held.
void X11::TakeModifiers(unsigned mask) {
  const unsigned changed = (mask ^ serverModifiers_) & (ShiftMask | ControlMask | Mod1Mask);
  serverModifiers_ ^= changed;
  for (const ModifierBit& m : kModifierBits)
    if (changed & m.mask) FollowModifier(m.vk, (mask & m.mask) != 0);
}

// Buttons and modifiers from the server's pointer state.
bool X11::KeyDown(int32_t vk) {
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
  return (ServerMask() & mask) != 0;
}

// The keyboard focus came to a top-level window or left for another
// program's. Checked against the server's focus now, since a later request
// of ours may already have moved it on. A focus we did not give ourselves
// (another client's grab ended, a window manager's choice) comes with the
// modifiers as the server holds them: releases may have gone elsewhere.
// The core's focus goes with the keyboard: cleared when it leaves for another
// program, and back on the window that had it when it returns.
void X11::FocusChanged(Handle h, const XFocusChangeEvent& e) {
  if (e.type == FocusIn && e.mode == NotifyUngrab) TakeModifiers(ServerMask());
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
    TakeModifiers(ServerMask());
    if (focus != e.window) return;
    Handle back = nullptr;
    {
      std::lock_guard<std::mutex> g(lock_);
      auto it = windows_.find(h);
      if (it != windows_.end()) std::swap(back, it->second.focusLeft);
    }
    // No focus: none was given since it left (a click, the program).
    const bool lost = !GetFocus();
    if (GetForegroundWindow() != h)
      SetForegroundWindow(h);
    else if (lost)
      SetFocus(h);
    Handle top = back && back != h && IsWindow(back) ? back : nullptr;
    while (top && IsChild(top)) top = GetParent(top);
    if (lost && top == h && GetFocus() == h) SetFocus(back);
  } else if (!HandleOf(focus)) {
    {
      // A window the program hid or destroyed only let the focus revert:
      // nothing left for another program. Told by the event's serial, as the
      // window may be shown and focused again by now while the server's
      // focus lags.
      std::lock_guard<std::mutex> g(lock_);
      auto it = windows_.find(h);
      if (it == windows_.end() || it->second.UnmappedAt(e.serial)) return;
      // No one has the focus now and one of ours went after this event: the
      // focus this one handed to our window reverted as that went; no other
      // program took it.
      if ((focus == PointerRoot || focus == None) && lastUnmap_ > e.serial) return;
    }
    ForgetKeys();          // their releases go to the other program
    serverModifiers_ = 0;  // so those still down when it comes back are taken again
    const Handle had = GetFocus();
    Handle f = had;
    while (f && IsChild(f)) f = GetParent(f);
    {
      // A menu left the keyboard on the window it opened from: it loses the
      // focus with that window.
      std::lock_guard<std::mutex> g(lock_);
      auto menu = f ? windows_.find(f) : windows_.end();
      if (f != h && (menu == windows_.end() || !menu->second.menu)) return;
      if (auto it = windows_.find(h); it != windows_.end() && f == h) it->second.focusLeft = had;
    }
    SetFocus(nullptr);
  }
}

// The pointer is grabbed for the top-level window of the capture window, so
// that moves and buttons outside it reach it too.
void X11::SyncGrab() {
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
void X11::GrabLost(const XCrossingEvent& e) {
  {
    std::lock_guard<std::mutex> grab(grabLock_);
    if (e.mode != NotifyUngrab || !grabbed_ || e.window != grabbed_ || e.serial < grabSerial_) return;
    grabbed_ = 0;
  }
  ReleaseCapture();
}

// A key goes to the core by its virtual-key code; a press without one types
// what the input method (else the keysym) makes of it.
void X11::Key(XKeyEvent& k) {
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
  for (const ModifierBit& m : kModifierBits)  // the server's state after this key
    if (static_cast<uint32_t>(m.vk) == vk)
      serverModifiers_ = k.type == KeyPress ? serverModifiers_ | m.mask : serverModifiers_ & ~m.mask;
  if (vk) {
    if (k.type == KeyPress)
      script::KeyDown(vk);
    else
      script::KeyUp(vk);
  } else if (k.type == KeyPress) {
    std::u16string typed =
        composed ? Utf16(text.data(), static_cast<size_t>(std::max(n, 0))) : TextOf(sym, text.data(), n);
    if (!typed.empty()) script::Text(typed);
  }
}

// The program's warps come back as moves, which the core made already;
// moves from before its last warp are past.
void X11::MovedTo(int x, int y, unsigned long serial) {
  {
    std::lock_guard<std::mutex> g(warpLock_);
    if (serial < warpSerial_ || (serial == warpSerial_ && x == warpTarget_.x && y == warpTarget_.y)) return;
  }
  POINT now{};
  GetCursorPos(&now);
  if (now.x != x || now.y != y) script::Move(x, y);
}

}  // namespace ekos::winhost
