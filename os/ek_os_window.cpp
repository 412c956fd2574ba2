// The window core shared by every host: windows and classes, per-thread
// queues, painting state, timers, focus, capture, monitors, dropped files and
// the script and test support. One lock guards all of it; window procedures,
// hooks and back-end calls run with the lock released.
//
// This file holds the host's choice, window classes, windows and their places,
// the back end's view of the core and message boxes; the rest is split by
// concern over ek_os_window_*.cpp around the shared state in ek_os_window_core.h.
#include "os/ek_os_window_core.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ekos {

using namespace wincore;

// ---------------------------------------------------------------- host choice

bool InstallWindowHost(const std::string& kind, std::string* error) {
  // The bare lock, not Guard, as in SetIconLoader: this call makes the choice of host itself.
  std::lock_guard<std::mutex> g(S().lock);
  return InstallLocked(S(), kind, error);
}

std::string WindowHostKind() {
  Guard g;
  return S().backend->Kind();
}

bool MinimizedWindowsComeBack() {
  Guard g;
  return S().backend->Minimizes();
}

uint32_t GetCurrentThreadId() { return ThreadIdSlot(); }

// ---------------------------------------------------------------- classes

uint16_t RegisterClass(const WndClass& wc) {
  if (!wc.className || !*wc.className || !wc.proc) return 0;
  Guard g;
  State& s = S();
  std::u16string name = wc.className;
  // A name already registered is refused and its class left as it was.
  if (s.classes.count(name)) return 0;
  s.classes[name] = wc;
  // The map key holds its own copy of the name; the caller's pointer need not outlive this call,
  // so it is not kept.
  s.classes[name].className = nullptr;
  // The new class is already counted, so the first one gets 0xC001 and 0 is left to mean failure.
  return static_cast<uint16_t>(0xC000 + s.classes.size());
}

bool UnregisterClass(const char16_t* className, Handle) {
  if (!className) return false;
  Guard g;
  return S().classes.erase(className) > 0;
}

void SetIconLoader(IconLoader loader) {
  std::lock_guard<std::mutex> g(S().lock);  // installs no host: a program without windows may call it
  S().iconLoader = loader;
  // Cached icons came from the previous loader and must not be served for the new one.
  S().icons.clear();
}

void SetApplicationClass(const std::string& instance, const std::string& className) {
  std::lock_guard<std::mutex> g(S().lock);  // installs no host, as SetIconLoader
  S().classInstance = instance;
  S().className = className;
}

Handle LoadIcon(Handle instance, uintptr_t resourceId) {
  static std::mutex loading;  // one load of an icon, however many threads ask
  // Held while the loader runs, so a loader must not call LoadIcon itself: it would wait for its
  // own lock.
  std::lock_guard<std::mutex> one(loading);
  IconLoader loader;
  {
    Guard g;
    State& s = S();
    auto it = s.icons.find({instance, resourceId});
    if (it != s.icons.end()) return it->second;
    loader = s.iconLoader;
  }
  // Called without the state lock, so a slow load does not hold up the rest of the window core.
  Handle icon = loader ? loader(instance, resourceId) : nullptr;
  Guard g;
  State& s = S();
  // SetIconLoader may have run during the load; an icon from the replaced loader is returned but
  // not cached. A null result is not cached either, so the next call tries again.
  if (icon && s.iconLoader == loader) s.icons[{instance, resourceId}] = icon;
  return icon;
}

// ---------------------------------------------------------------- windows

Handle CreateWindowEx(uint32_t exStyle, const char16_t* className, const char16_t* title, uint32_t style, int32_t x,
                      int32_t y, int32_t width, int32_t height, Handle parent, uintptr_t id, Handle instance,
                      void* createParam) {
  Handle h;
  winhost::Backend* backend;
  {
    Guard g;
    State& s = S();
    if (!className) return nullptr;
    auto cls = s.classes.find(className);
    if (cls == s.classes.end()) return nullptr;
    if (parent && !Find(s, parent)) return nullptr;
    if ((style & WS_CHILD) && !parent) return nullptr;
    auto w = std::make_unique<Window>();
    h = reinterpret_cast<Handle>(s.nextHandle);
    // Handles are numbers from a counter, not addresses. NewForeignHandle draws from the same
    // counter, so the two kinds do not collide.
    s.nextHandle += 0x10;
    w->handle = h;
    w->thread = GetCurrentThreadId();
    QueueOf(s, w->thread);
    w->className = className;
    // Style and procedure are copied, so unregistering the class later leaves this window working.
    w->classStyle = cls->second.style;
    w->proc = cls->second.proc;
    w->style = style;
    w->exStyle = exStyle;
    // A child keeps exactly the parent given. For other windows the field holds the owner, which
    // is the Root of the window given.
    w->parent = (style & WS_CHILD) ? parent : Root(s, parent);
    w->x = x;
    w->y = y;
    w->width = std::max(width, 0);
    w->height = std::max(height, 0);
    w->id = id;
    if (title) w->text = title;
    w->restore = {0, 0, 0, 0};
    AllocateSurface(*w);
    // The Window lives on the heap, so this reference stays valid when its unique_ptr moves into
    // the map.
    Window& ref = *w;
    s.windows[h] = std::move(w);
    Link(s, ref);
    if (style & WS_VISIBLE) InvalidateLocked(s, ref, nullptr, true);
    backend = s.backend.get();
  }
  // The back end learns of the window before WM_CREATE, so the procedure can already use calls
  // that reach it.
  backend->WindowCreated(h);
  CreateStruct cs{createParam, instance, id, parent, height, width, y, x, style, title, className, exStyle};
  // An answer of -1 refuses the creation: the window is erased without WM_DESTROY, and the back
  // end gets WindowDestroyed to balance WindowCreated.
  if (CallProc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    {
      Guard g;
      EraseLocked(S(), h);
    }
    backend->WindowDestroyed(h);
    return nullptr;
  }
  return h;
}

// Works in stages with the lock released between them: mark the window, destroy the windows it
// owns, send WM_DESTROY down its subtree, then erase it and tell the back end.
bool DestroyWindow(Handle hwnd) {
  std::vector<Handle> owned;
  Calls calls;
  {
    Guard g;
    State& s = S();
    Window* w = Live(s, hwnd);
    // Only the creating thread may destroy a window. The destroying flag makes a second call, such
    // as one from the window's own WM_DESTROY, return false instead of recursing.
    if (!w || w->thread != GetCurrentThreadId() || w->destroying) return false;
    w->destroying = true;
    // Collected first and destroyed later, because each destruction needs the lock released and
    // may change zorder.
    for (Handle h : s.zorder)
      if (Window* o = Find(s, h); o && !o->foreign && !IsChildWindow(*o) && o->parent == hwnd) owned.push_back(h);
  }
  for (Handle o : owned) DestroyWindow(o);
  std::vector<Handle> subtree;
  Handle heir;
  winhost::Backend* backend;
  {
    Guard g;
    State& s = S();
    // Looked up again: procedures ran while the owned windows went, so the earlier pointer may be
    // stale.
    Window* w = Live(s, hwnd);
    if (!w) return false;
    heir = LeaveLocked(s, *w, calls);
    if (s.capture && IsWithin(s, s.capture, hwnd)) ReleaseCaptureLocked(s, calls);
    w->style &= ~WS_VISIBLE;
    // WM_DESTROY goes to the window first, then to its children.
    std::vector<Handle> pending{hwnd};
    // Walks the tree level by level: a window with children A and B, where A has a child C, gives
    // window, A, B, C.
    while (!pending.empty()) {
      Handle h = pending.front();
      pending.erase(pending.begin());
      subtree.push_back(h);
      if (Window* x = Find(s, h)) pending.insert(pending.end(), x->children.begin(), x->children.end());
    }
    for (Handle h : subtree) calls.push_back({h, WM_DESTROY, 0, 0});
    backend = s.backend.get();
  }
  // Back-end calls and procedures may call into the core again, so both wait until the lock is
  // released.
  if (heir) backend->Activated(heir);
  Deliver(calls);
  {
    Guard g;
    EraseLocked(S(), hwnd);
    backend = S().backend.get();
  }
  // Uses the list made before WM_DESTROY was delivered, so the back end hears of each window
  // recorded there.
  for (Handle h : subtree) backend->WindowDestroyed(h);
  return true;
}

bool IsWindow(Handle hwnd) {
  winhost::Backend* backend;
  {
    Guard g;
    if (Find(S(), hwnd)) return true;
    backend = S().backend.get();
  }
  // A handle the core does not hold may still be another program's window, which only the back end
  // can tell.
  return hwnd && backend->ForeignWindow(hwnd, nullptr);
}

Handle SetParent(Handle hwnd, Handle parent) {
  Handle old;
  {
    Guard g;
    State& s = S();
    Window* w = Live(s, hwnd);
    // A parent inside the window's own subtree is refused, since it would close the tree into a
    // loop. Null is also the result when the window had no parent before.
    if (!w || (parent && (!Find(s, parent) || IsWithin(s, parent, hwnd)))) return nullptr;
    old = w->parent;
    w->parent = parent && !(w->style & WS_CHILD) ? Root(s, parent) : parent;
    // Must follow the change of parent, so that the window is linked under its new place.
    Link(s, *w);
  }
  Changed(hwnd);
  return old;
}

Handle GetParent(Handle hwnd) {
  Guard g;
  Window* w = Find(S(), hwnd);
  return w ? w->parent : nullptr;
}

intptr_t GetWindowLongPtr(Handle hwnd, int32_t index) {
  Guard g;
  Window* w = Find(S(), hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<intptr_t>(w->proc);
    case GWLP_HWNDPARENT: return reinterpret_cast<intptr_t>(w->parent);
    case GWLP_ID: return static_cast<intptr_t>(w->id);
    // Passing through int32_t sign-extends the style: 0x80000000 comes back as -2147483648, not as
    // a large positive number.
    case GWL_STYLE: return static_cast<int32_t>(w->style);
    case GWL_EXSTYLE: return static_cast<int32_t>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: return 0;
  }
}

// Swaps one value and returns the old one. Procedure, id, user data and owner return at once; the
// two styles leave the switch so that Changed runs after the lock is released. A result of 0 can
// be either a failure or an old value of 0.
intptr_t SetWindowLongPtr(Handle hwnd, int32_t index, intptr_t value) {
  intptr_t old = 0;
  {
    Guard g;
    State& s = S();
    Window* w = Live(s, hwnd);
    if (!w) return 0;
    switch (index) {
      case GWLP_WNDPROC:
        old = reinterpret_cast<intptr_t>(w->proc);
        w->proc = reinterpret_cast<WndProc>(value);
        return old;
      case GWLP_ID:
        old = static_cast<intptr_t>(w->id);
        w->id = static_cast<uintptr_t>(value);
        return old;
      case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
      case GWL_EXSTYLE:
        old = static_cast<int32_t>(w->exStyle);
        w->exStyle = static_cast<uint32_t>(value);
        break;
      case GWLP_HWNDPARENT:
        old = reinterpret_cast<intptr_t>(w->parent);
        // Only a window without WS_CHILD takes a new owner here; for a child the call just reports
        // its parent.
        if (!IsChildWindow(*w)) w->parent = Root(s, reinterpret_cast<Handle>(value));
        return old;
      case GWL_STYLE: {
        old = static_cast<int32_t>(w->style);
        bool wasChild = IsChildWindow(*w);
        w->style = static_cast<uint32_t>(value);
        // Gaining or losing WS_CHILD turns an owned window into a child or back, so it has to be
        // linked anew.
        if (wasChild != IsChildWindow(*w)) Link(s, *w);
        break;
      }
      default: return 0;
    }
  }
  Changed(hwnd);
  return old;
}

uint32_t GetWindowThreadId(Handle hwnd) {
  Guard g;
  Window* w = Find(S(), hwnd);
  return w ? w->thread : 0;
}

bool IsWindowVisible(Handle hwnd) {
  Guard g;
  Window* w = Find(S(), hwnd);
  return w && Visible(S(), *w);
}

bool IsIconic(Handle hwnd) {
  Guard g;
  Window* w = Find(S(), hwnd);
  return w && w->minimized;
}

bool IsZoomed(Handle hwnd) {
  Guard g;
  Window* w = Find(S(), hwnd);
  return w && w->maximized;
}

// Changes state under the lock and collects the messages in calls, then activates, delivers and
// notifies once it is released. The result is whether the window's own WS_VISIBLE bit was set
// before, not whether the call worked.
bool ShowWindow(Handle hwnd, int32_t command) {
  bool wasVisible;
  Calls calls;
  Handle heir = nullptr;
  winhost::Backend* backend;
  {
    Guard g;
    State& s = S();
    Window* w = Live(s, hwnd);
    if (!w) return false;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    bool topLevel = !IsChildWindow(*w);
    backend = s.backend.get();
    if (command == SW_HIDE) {
      w->style &= ~WS_VISIBLE;
      heir = LeaveLocked(s, *w, calls);
    } else {
      w->style |= WS_VISIBLE;
      if (!wasVisible) InvalidateLocked(s, *w, nullptr, true);
      // Children are never activated, nor are windows shown by one of the two commands that ask
      // for no activation.
      bool activate = topLevel && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
      if (command == SW_MINIMIZE) {
        activate = false;
        if (!w->minimized) {
          w->minimized = true;
          calls.push_back({hwnd, WM_SIZE, SIZE_MINIMIZED, 0});
          // A minimized window must not keep the focus, even when one of its descendants holds it.
          if (s.focus && IsWithin(s, s.focus, hwnd)) SetFocusLocked(s, nullptr, calls);
          if (s.foreground == hwnd) s.foreground = nullptr;
        }
      } else if (command == SW_MAXIMIZE) {
        if (w->minimized) w->minimized = false;
        if (!w->maximized) {
          w->maximized = true;
          // Saved before PlaceLocked overwrites the place, and as edges, not as a size: a 300 by
          // 200 window at 100,50 is kept as 100,50,400,250, and restoring subtracts the edges
          // again.
          w->restore = {w->x, w->y, w->x + w->width, w->y + w->height};
          POINT o = Origin(s, *w);
          // The monitor is chosen by the window's centre in screen coordinates, so a window across
          // two monitors fills the one its centre is on, or the nearest if it is on none.
          size_t m = MonitorIndex(s, POINT{o.x + w->width / 2, o.y + w->height / 2}, MONITOR_DEFAULTTONEAREST);
          RECT work = s.monitors[m].work;
          PlaceLocked(s, *w, work.left, work.top, work.right - work.left, work.bottom - work.top, SWP_NOZORDER, calls,
                      SIZE_MAXIMIZED);
        }
      } else if (command == SW_SHOWNORMAL || command == SW_RESTORE || command == SW_SHOWNOACTIVATE) {
        // Minimized is undone first: a window that is also maximized stays so, and a second call
        // brings back the saved rectangle.
        if (w->minimized) {
          w->minimized = false;
          // Minimizing left width and height alone, so they are still the right size to report.
          calls.push_back({hwnd, WM_SIZE, SIZE_RESTORED, MakeLParam(w->width, w->height)});
        } else if (w->maximized) {
          w->maximized = false;
          RECT r = w->restore;
          PlaceLocked(s, *w, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER, calls);
        }
      }
      if (activate) ActivateLocked(s, hwnd, calls);
    }
  }
  if (heir) backend->Activated(heir);
  Deliver(calls);
  Changed(hwnd);
  return wasVisible;
}

// The handle to insert after is not used. Messages from the move are delivered before the window
// is shown or hidden, and ShowWindow runs only once the lock is free.
bool SetWindowPos(Handle hwnd, Handle, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
  {
    Calls calls;
    {
      Guard g;
      Window* w = Live(S(), hwnd);
      if (!w) return false;
      PlaceLocked(S(), *w, x, y, width, height, flags, calls);
    }
    Deliver(calls);
  }
  // SW_SHOWNA carries SWP_NOACTIVATE over to ShowWindow, which would otherwise activate a
  // top-level window.
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  Changed(hwnd);
  return true;
}

bool MoveWindow(Handle hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool) {
  // Keeps the stacking order and the activation; the repaint argument is ignored.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool GetWindowRect(Handle hwnd, RECT* rect) {
  Guard g;
  Window* w = Find(S(), hwnd);
  if (!w || !rect) return false;
  // Child positions are relative to the parent, so the screen place comes from Origin, not from x
  // and y.
  POINT o = Origin(S(), *w);
  *rect = {o.x, o.y, o.x + w->width, o.y + w->height};
  return true;
}

bool GetClientRect(Handle hwnd, RECT* rect) {
  Guard g;
  Window* w = Find(S(), hwnd);
  // The client area is the whole window: no frame or title is taken off, and ScreenToClient counts
  // from the same corner.
  if (!w || !rect) return false;
  *rect = {0, 0, w->width, w->height};
  return true;
}

bool SetWindowText(Handle hwnd, const char16_t* text) {
  {
    Guard g;
    Window* w = Find(S(), hwnd);
    if (!w) return false;
    w->text = text ? text : u"";
  }
  Changed(hwnd);
  return true;
}

namespace {

// The text of a window of the core, or of another program's window the back end knows.
std::u16string TextOf(Handle hwnd) {
  winhost::Backend* backend;
  {
    Guard g;
    if (Window* w = Find(S(), hwnd)) return w->text;
    backend = S().backend.get();
  }
  std::u16string text;
  // Clears the text on failure, so nothing a failed query may have written gets out.
  if (!hwnd || !backend->ForeignWindow(hwnd, &text)) text.clear();
  return text;
}

}  // namespace

int32_t GetWindowText(Handle hwnd, char16_t* buffer, int32_t capacity) {
  if (!buffer || capacity <= 0) return 0;
  std::u16string text = TextOf(hwnd);
  // One place is kept for the closing null: with capacity 4, "Hello" is cut to "Hel" and 3 is
  // returned.
  auto n = static_cast<int32_t>(std::min<size_t>(text.size(), static_cast<size_t>(capacity - 1)));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

int32_t GetWindowTextLength(Handle hwnd) { return static_cast<int32_t>(TextOf(hwnd).size()); }

bool SetWindowRgn(Handle hwnd, const Region* region, bool redraw) {
  {
    Guard g;
    Window* w = Find(S(), hwnd);
    if (!w) return false;
    // A null region removes the shape. The flag keeps that apart from an empty region, which is a
    // shape too.
    w->hasShape = region != nullptr;
    w->shape = region ? *region : Region();
    if (redraw) InvalidateLocked(S(), *w, nullptr, true);
  }
  Changed(hwnd);
  return true;
}

bool SetWindowSizeLimits(Handle hwnd, SIZE minimal, SIZE maximal) {
  // Raises each limit to at least 1; a maximum of 0 therefore means 1, not unlimited.
  minimal = {std::max(minimal.cx, 1), std::max(minimal.cy, 1)};
  maximal = {std::max(maximal.cx, 1), std::max(maximal.cy, 1)};
  {
    Guard g;
    Window* w = Live(S(), hwnd);
    if (!w) return false;
    // Nothing changed, so the back end is not notified again.
    if (w->minimalSize.cx == minimal.cx && w->minimalSize.cy == minimal.cy && w->maximalSize.cx == maximal.cx &&
        w->maximalSize.cy == maximal.cy)
      return true;
    w->minimalSize = minimal;
    w->maximalSize = maximal;
  }
  Changed(hwnd);
  return true;
}

bool SetWindowRole(Handle hwnd, WindowRole role, Handle owner) {
  {
    Guard g;
    Window* w = Live(S(), hwnd);
    if (!w) return false;
    // Repeating the same role and owner succeeds without another notification.
    if (w->role == role && w->roleOwner == owner) return true;
    w->role = role;
    w->roleOwner = owner;
  }
  Changed(hwnd);
  return true;
}

// The manager saw none of the drag (its grab came after the release): the
// window goes where it was released, and the program learns its place.
void wincore::EndManagerMove(winhost::Backend* backend, Handle h, POINT to) {
  // Call with the state lock released, since SetWindowPos takes it. The size of 0 by 0 below is
  // ignored because of SWP_NOSIZE.
  backend->CancelMove(h);
  SetWindowPos(h, nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  PostMessage(h, WM_MOVE, 0, MakeLParam(to.x, to.y));
}

// Hands a drag that has begun in the program over to the window manager. pressed is in client
// coordinates. False means that nothing was handed over and the caller still has the drag.
bool BeginWindowMove(Handle hwnd, POINT pressed) {
  winhost::Backend* backend;
  POINT at;
  {
    Guard g;
    State& s = S();
    Window* w = Live(s, hwnd);
    if (!w || IsChildWindow(*w) || !s.keys[VK_LBUTTON]) return false;
    backend = s.backend.get();
    const POINT o = Origin(s, *w);
    // Client to screen: a press at 10,5 in a window whose origin is 200,100 becomes 210,105.
    at = {pressed.x + o.x, pressed.y + o.y};
    // Recorded before the manager is asked, because the button may be released while the lock is
    // free; that release can then find the pending move and end it.
    s.managerMove = hwnd;
    s.managerMoveTaken = false;
    s.managerMoveOrigin = o;
    s.managerMovePress = at;
  }
  const bool taken = backend->BeginMove(hwnd, at);
  bool releasedMeanwhile;
  POINT to;
  {
    Guard g;
    State& s = S();
    // A release during the request has replaced managerMove, so a different value here shows that
    // it happened.
    releasedMeanwhile = s.managerMove != hwnd;
    to = s.managerMoveTo;
    if (!releasedMeanwhile) {
      s.managerMoveTaken = taken;
      // A refusal withdraws the pending move, so that a later release is not taken for the end of
      // a handed drag.
      if (!taken) s.managerMove = nullptr;
    }
    if (!taken) return false;
  }
  // Released while the manager was being asked: the release left it to here.
  if (releasedMeanwhile) EndManagerMove(backend, hwnd, to);
  ReleaseCapture();
  Guard g;
  // The manager has the drag from here, so the button is marked up instead of staying held for a
  // release that may not arrive.
  S().keys[VK_LBUTTON] = false;
  return true;
}

void winhost::HandedMoveReleased(Handle hwnd, POINT at) {
  {
    Guard g;
    State& s = S();
    if (s.managerMove != hwnd) return;  // the release reached us
    Window* w = Live(s, hwnd);
    const POINT o = w ? Origin(s, *w) : POINT{};
    // A window that is gone or no longer at its starting origin needs no replay: the pending move
    // is just forgotten.
    if (!w || o.x != s.managerMoveOrigin.x || o.y != s.managerMoveOrigin.y) {
      s.managerMove = nullptr;
      return;
    }
  }
  // The window has not moved, so the drag's end is replayed as a pointer move and a left release,
  // outside the locked block.
  script::Move(at.x, at.y);
  script::Release(script::Left);
}

WindowRole GetWindowRole(Handle hwnd, Handle* owner) {
  Guard g;
  Window* w = Find(S(), hwnd);
  // An unknown window gives a null owner and the Normal role, so *owner is always set.
  if (owner) *owner = w ? w->roleOwner : nullptr;
  return w ? w->role : WindowRole::Normal;
}

bool GetWindowSizeLimits(Handle hwnd, SIZE* minimal, SIZE* maximal) {
  Guard g;
  Window* w = Live(S(), hwnd);
  // On failure neither limit is written.
  if (!w) return false;
  *minimal = w->minimalSize;
  *maximal = w->maximalSize;
  return true;
}

namespace winhost {

bool WindowShape(Handle hwnd, Region* region) {
  Guard g;
  Window* w = Live(S(), hwnd);
  // False means the window is unshaped or unknown, and *region is left as it was.
  if (!w || !w->hasShape) return false;
  *region = w->shape;
  return true;
}

Handle WindowIcon(Handle hwnd) {
  Guard g;
  State& s = S();
  Window* w = Live(s, hwnd);
  if (!w) return nullptr;
  // Looked up by name at each call, so a window whose class has been unregistered has no icon.
  auto cls = s.classes.find(w->className);
  return cls == s.classes.end() ? nullptr : cls->second.icon;
}

bool ApplicationClass(std::string* instance, std::string* className) {
  std::lock_guard<std::mutex> g(S().lock);
  // One of the two names is enough; the other may come back empty.
  if (S().classInstance.empty() && S().className.empty()) return false;
  *instance = S().classInstance;
  *className = S().className;
  return true;
}

Handle OwnWindowFromPoint(POINT screenPoint) {
  Guard g;
  return HitOurs(S(), screenPoint);
}

std::vector<Handle> ShownTopLevelWindows() {
  Guard g;
  State& s = S();
  std::vector<Handle> shown;
  for (Handle h : s.zorder)
    if (Window* w = Live(s, h); w && !IsChildWindow(*w) && (w->style & WS_VISIBLE) && !w->minimized) shown.push_back(h);
  return shown;
}

Handle NewForeignHandle() {
  Guard g;
  Handle h = reinterpret_cast<Handle>(S().nextHandle);
  S().nextHandle += 0x10;
  return h;
}

void ForgetKeys() {
  Guard g;
  State& s = S();
  // Forgets held keys but keeps the mouse buttons, so a drag in progress is not cut off.
  for (size_t vk = 0; vk < std::size(s.keys); ++vk)
    if (vk != VK_LBUTTON && vk != VK_RBUTTON && vk != VK_MBUTTON) s.keys[vk] = false;
}

void FollowModifier(int32_t vk, bool down) {
  Guard g;
  // vk indexes the key table directly, so the caller must pass a code within it.
  S().keys[vk] = down;
}

}  // namespace winhost

// The display decides whether another program's window covers the point;
// otherwise the core's own windows (and those the script added for other
// programs) decide.
Handle WindowFromPoint(POINT screenPoint) {
  winhost::Backend* backend;
  {
    Guard g;
    backend = S().backend.get();
  }
  Handle top = nullptr;
  // Asked without the lock, so the window it names may be gone by the time the lock is taken
  // again; Live checks that below.
  winhost::Backend::Hit hit = backend->WindowAt(screenPoint, &top);
  Guard g;
  State& s = S();
  Handle core = HitTest(s, screenPoint);
  switch (hit) {
    case winhost::Backend::Hit::Ours:  // the core's order decides among its windows
      if (core) return core;
      // The core's own test found nothing although the display names one of our windows: it is
      // accepted only if it really covers the point, and then narrowed to its deepest child there.
      if (Window* w = Live(s, top); w && Hits(s, *w, screenPoint)) return Deepest(s, *w, screenPoint);
      return nullptr;
    case winhost::Backend::Hit::Foreign: {
      Window* w = Find(s, core);
      // A foreign window the core itself holds at that point is preferred to the display's handle;
      // one of our own windows is not, since another program's window covers it.
      return w && w->foreign ? core : top;
    }
    default: return core;
  }
}

bool ScreenToClient(Handle hwnd, POINT* point) {
  Guard g;
  Window* w = Find(S(), hwnd);
  if (!w || !point) return false;
  POINT o = Origin(S(), *w);
  point->x -= o.x;
  point->y -= o.y;
  return true;
}

bool ClientToScreen(Handle hwnd, POINT* point) {
  Guard g;
  Window* w = Find(S(), hwnd);
  if (!w || !point) return false;
  POINT o = Origin(S(), *w);
  point->x += o.x;
  point->y += o.y;
  return true;
}

// ---------------------------------------------------------------- message boxes

int32_t MessageBox(Handle owner, const char16_t* text, const char16_t* caption, uint32_t flags) {
  // Null texts become empty ones, and the strings are copied into the call record.
  MessageBoxCall call{owner, text ? text : u"", caption ? caption : u"", flags};
  std::function<int32_t(const MessageBoxCall&)> hook;
  winhost::Backend* backend;
  {
    Guard g;
    State& s = S();
    hook = s.boxHook;
    backend = s.backend.get();
    // With no hook and no display, nobody could answer: the box is recorded and the preset answer
    // returned at once, without waiting.
    if (!hook && backend->Kind() == "headless") {
      s.boxes.push_back(call);
      return s.boxAnswer;
    }
  }
  if (hook) {
    {
      Guard g;
      // Recorded before the hook runs. The hook itself is called with the lock released, so it may
      // use the window functions.
      S().boxes.push_back(call);
    }
    return hook(call);
  }
  // A box shown by a real back end is not added to the recorded ones.
  return backend->ShowMessageBox(owner, call.text, call.caption, flags);
}

}  // namespace ekos
