// The window core: pointer, keys, cursor, focus, capture and dropped files.
#include "os/ek_os_window_core.h"

#include <algorithm>

namespace ekos {

using namespace wincore;

// ---------------------------------------------------------------- pointer and keys

bool GetCursorPos(POINT* point) {
  // A null pointer is refused before the lock is taken. The position returned is the core's own
  // copy, as MoveLocked last left it, and not a question to the display; GetDisplayPointer asks
  // that.
  if (!point) return false;
  Guard g;
  *point = S().cursor;
  return true;
}

bool GetDisplayPointer(POINT* point) {
  // Asks the back end for the pointer. The back end is fetched under the lock but called after it
  // is released, the pattern the back-end calls in these functions follow.
  if (!point) return false;
  winhost::Backend* backend;
  {
    Guard g;
    backend = S().backend.get();
  }
  return backend->PointerNow(point);
}

bool SetCursorPos(int32_t x, int32_t y) {
  winhost::Backend* backend;
  {
    Guard g;
    // The core's own position changes first, under the lock, and the back end is told afterwards.
    // The script's Move makes only the first of these two steps.
    MoveLocked(S(), POINT{x, y});
    backend = S().backend.get();
  }
  backend->PointerMoved(POINT{x, y});
  return true;
}

// Keys and buttons as the program saw them go down, or as the display has them now.
int16_t GetAsyncKeyState(int32_t vk) {
  // The range check also guards the keys table, which has 256 entries, so 255 is the last valid
  // index.
  if (vk < 0 || vk > 255) return 0;
  winhost::Backend* backend;
  {
    Guard g;
    // The script's or program's own record wins; the display is asked only when that record says
    // the key is up. The result carries just the top bit, so a caller sees a negative number for a
    // held key and 0 otherwise.
    if (S().keys[vk]) return static_cast<int16_t>(0x8000);
    backend = S().backend.get();
  }
  return backend->KeyDown(vk) ? static_cast<int16_t>(0x8000) : int16_t{0};
}

Handle SetCursor(Handle cursor) {
  Handle old;
  winhost::Backend* backend;
  {
    Guard g;
    old = S().cursorShape;
    S().cursorShape = cursor;
    backend = S().backend.get();
  }
  // Setting the same shape again costs no back-end call, so a program may set its cursor on every
  // mouse move.
  if (old != cursor) backend->CursorChanged(cursor);
  return old;
}

Handle GetCursor() {
  Guard g;
  return S().cursorShape;
}

// ---------------------------------------------------------------- focus and capture

bool SetForegroundWindow(Handle hwnd) {
  Calls calls;
  Handle activated = nullptr;
  winhost::Backend* backend = nullptr;
  {
    Guard g;
    State& s = S();
    Window* w = Find(s, hwnd);
    // A hidden window, like an unknown one, cannot come to the foreground.
    if (!w || !Visible(s, *w)) return false;
    // Nothing is done when the window's root is already in front and some window has the focus, so
    // a repeated call does not move the focus away from a child. With the focus empty, activation
    // runs even for the front window.
    if (s.foreground != Root(s, hwnd) || !s.focus) {
      ActivateLocked(s, hwnd, calls);
      activated = s.foreground;
      backend = s.backend.get();
    }
  }
  // The back end hears of the activation before the window procedures run, and both happen without
  // the lock, because a procedure may call back into these functions.
  if (activated) backend->Activated(activated);
  Deliver(calls);
  return true;
}

Handle GetForegroundWindow() {
  Guard g;
  return S().foreground;
}

Handle SetFocus(Handle hwnd) {
  Calls calls;
  Handle old;
  Handle activated = nullptr;
  winhost::Backend* backend = nullptr;
  {
    Guard g;
    State& s = S();
    old = s.focus;
    // A null handle takes the focus away from every window but leaves the foreground window as it
    // is.
    if (hwnd) {
      if (!Live(s, hwnd)) return nullptr;
      Handle root = Root(s, hwnd);
      // Focus in another top-level window brings that window to the front first, so that
      // foreground is the root of the focused window by the time SetFocusLocked runs.
      if (s.foreground != root) {
        Raise(s, root);
        s.foreground = root;
        activated = root;
        backend = s.backend.get();
      }
    }
    SetFocusLocked(s, hwnd, calls);
  }
  if (activated) backend->Activated(activated);
  Deliver(calls);
  return old;
}

Handle GetFocus() {
  Guard g;
  return S().focus;
}

Handle SetCapture(Handle hwnd) {
  Calls calls;
  Handle old;
  winhost::Backend* backend;
  {
    Guard g;
    State& s = S();
    if (!Live(s, hwnd)) return nullptr;
    old = s.capture;
    s.capture = hwnd;
    // The loser is told who took the capture, in lParam. A window that captures again while it
    // holds the capture gets no message, though the back end is still told.
    if (old && old != hwnd) calls.push_back({old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd)});
    backend = s.backend.get();
  }
  backend->CaptureChanged();
  Deliver(calls);
  return old;
}

bool ReleaseCapture() {
  Calls calls;
  winhost::Backend* backend;
  {
    Guard g;
    // The messages are only collected here and are delivered after the lock is released. The call
    // returns true even when no window had the capture.
    ReleaseCaptureLocked(S(), calls);
    backend = S().backend.get();
  }
  backend->CaptureChanged();
  Deliver(calls);
  return true;
}

Handle GetCapture() {
  Guard g;
  return S().capture;
}

bool TrackMouseEvent(TrackMouseEventInfo* info) {
  if (!info) return false;
  Guard g;
  State& s = S();
  if (info->dwFlags & TME_CANCEL) {
    // There is a single tracking slot, so a cancel counts only when it names the window being
    // tracked; another window's request stays in force.
    if (s.tracking == info->hwndTrack) s.tracking = nullptr;
    return true;
  }
  if (!(info->dwFlags & TME_LEAVE)) return true;
  Window* w = Live(s, info->hwndTrack);
  if (!w) return false;
  // Being over a child counts as being over the window. The request replaces that of any window
  // tracked before.
  if (IsWithin(s, HitOurs(s, s.cursor), info->hwndTrack)) {
    s.tracking = info->hwndTrack;
  } else {
    PostLocked(s, *w, WM_MOUSELEAVE, 0, 0);  // the pointer is already elsewhere
  }
  return true;
}

// ---------------------------------------------------------------- dropped files

void DragAcceptFiles(Handle hwnd, bool accept) {
  {
    Guard g;
    Window* w = Live(S(), hwnd);
    if (!w) return;
    const uint32_t exStyle = accept ? (w->exStyle | WS_EX_ACCEPTFILES) : (w->exStyle & ~WS_EX_ACCEPTFILES);
    // Asked again after every paint: an unchanged window tells the back end nothing.
    if (exStyle == w->exStyle) return;
    w->exStyle = exStyle;
  }
  // Reached only when the flag really changed, and with the lock released by the end of the block
  // above.
  Changed(hwnd);
}

uint32_t DragQueryFile(Handle drop, uint32_t index, char16_t* buffer, uint32_t capacity) {
  Guard g;
  auto it = S().drops.find(drop);
  if (it == S().drops.end()) return 0;
  const Drop& d = it->second;
  // The index 0xFFFFFFFF asks for the number of files. It is handled before the comparison with
  // unreadable, whose default is the same value, so a drop without an unreadable file refuses no
  // index.
  if (index == 0xFFFFFFFFu) return static_cast<uint32_t>(d.files.size());
  if (index >= d.files.size() || index == d.unreadable) {
    if (buffer && capacity) buffer[0] = 0;
    return 0;
  }
  const std::u16string& name = d.files[index];
  // Without a buffer the answer is the length needed, not counting the terminating zero.
  if (!buffer) return static_cast<uint32_t>(name.size());
  if (!capacity) return 0;
  // One unit is kept for the terminator. A name of 6 units with a capacity of 4 gives n = min(6,
  // 3) = 3: three units are copied, buffer[3] becomes 0 and 3 is returned.
  auto n = static_cast<uint32_t>(std::min<size_t>(name.size(), capacity - 1));
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

bool DragQueryPoint(Handle drop, POINT* clientPoint) {
  Guard g;
  auto it = S().drops.find(drop);
  if (it == S().drops.end() || !clientPoint) return false;
  *clientPoint = it->second.point;
  return true;
}

void DragFinish(Handle drop) {
  Guard g;
  // A drop lives in the table from DropFiles until this call or ResetHost; afterwards its handle
  // gives 0 or false in the queries above. An unknown handle is ignored.
  S().drops.erase(drop);
}

}  // namespace ekos
