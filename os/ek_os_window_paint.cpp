// The window core: update areas, painting and window surfaces.
#include "os/ek_os_window_core.h"

#include <algorithm>

namespace ekos {

using namespace wincore;

// ---------------------------------------------------------------- painting

bool InvalidateRect(Handle hwnd, const RECT* rect, bool erase) {
  Guard g;
  Window* w = Live(S(), hwnd);
  if (!w) return false;
  // Without a rectangle InvalidateLocked receives null. Nothing is painted here; the area waits
  // for WM_PAINT or UpdateWindow.
  InvalidateLocked(S(), *w, rect, erase);
  return true;
}

bool ValidateRect(Handle hwnd, const RECT* rect) {
  Guard g;
  Window* w = Live(S(), hwnd);
  if (!w) return false;
  // The update area is one rectangle: validating part of it keeps what is left
  // only when a whole side is cut off.
  if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top && rect->right >= w->update.right &&
                rect->bottom >= w->update.bottom)) {
    w->hasUpdate = false;
    w->erase = false;
  } else if (w->hasUpdate && rect->top <= w->update.top && rect->bottom >= w->update.bottom) {
    // The rectangle spans the full height, so it can cut off the left or right side. With an
    // update area from 0 to 100 across, validating 0 to 30 moves its left to 30. The max keeps a
    // rectangle lying wholly to the left from widening the area.
    if (rect->left <= w->update.left) w->update.left = std::max(w->update.left, rect->right);
    if (rect->right >= w->update.right) w->update.right = std::min(w->update.right, rect->left);
    if (w->update.right <= w->update.left) w->hasUpdate = false;
  } else if (w->hasUpdate && rect->left <= w->update.left && rect->right >= w->update.right) {
    // The same for a rectangle that spans the full width and cuts off the top or bottom. A
    // rectangle in the middle or at a corner matches no branch and leaves the area whole, so too
    // much is repainted rather than too little.
    if (rect->top <= w->update.top) w->update.top = std::max(w->update.top, rect->bottom);
    if (rect->bottom >= w->update.bottom) w->update.bottom = std::min(w->update.bottom, rect->top);
    if (w->update.bottom <= w->update.top) w->hasUpdate = false;
  }
  return true;
}

bool GetUpdateRect(Handle hwnd, RECT* rect, bool) {
  Guard g;
  Window* w = Live(S(), hwnd);
  if (!w) return false;
  // A window with nothing to paint gives an empty rectangle, not the stale one left in update.
  if (rect) *rect = w->hasUpdate ? w->update : RECT{};
  return w->hasUpdate;
}

Handle BeginPaint(Handle hwnd, PaintStruct* paint) {
  WindowDcMaker maker;
  {
    Guard g;
    Window* w = Live(S(), hwnd);
    if (!w || !paint) return nullptr;
    paint->rcPaint = w->hasUpdate ? w->update : RECT{};
    paint->erase = w->erase;
    // The area is cleared before the program draws, so whatever is invalidated during the painting
    // stays for the next WM_PAINT.
    w->hasUpdate = false;
    w->erase = false;
    maker = S().dcMaker;
  }
  // The hook runs without the lock. Without a hook the paint has no device context, and null is
  // returned although the update area was taken.
  paint->hdc = maker ? maker(hwnd) : nullptr;
  return paint->hdc;
}

bool EndPaint(Handle hwnd, const PaintStruct* paint) {
  if (!paint) return false;
  WindowDcReleaser releaser;
  winhost::Backend* backend;
  {
    Guard g;
    if (!Live(S(), hwnd)) return false;
    releaser = S().dcReleaser;
    backend = S().backend.get();
  }
  if (releaser && paint->hdc) releaser(hwnd, paint->hdc);
  // The device context is released before the picture is shown. An empty area, as from a
  // BeginPaint with nothing to update, shows nothing.
  if (paint->rcPaint.right > paint->rcPaint.left && paint->rcPaint.bottom > paint->rcPaint.top)
    backend->Present(hwnd, paint->rcPaint);
  return true;
}

bool UpdateWindow(Handle hwnd) {
  {
    Guard g;
    Window* w = Live(S(), hwnd);
    if (!w) return false;
    // A hidden window keeps its update area for when it is shown; the call still succeeds.
    if (!w->hasUpdate || !Visible(S(), *w)) return true;
  }
  SendMessage(hwnd, WM_PAINT, 0, 0);
  return true;
}

SurfaceLock::SurfaceLock(Handle hwnd) {
  std::shared_ptr<Surface> surface;
  {
    Guard g;
    Window* w = Live(S(), hwnd);
    if (!w) return;
    // The shared pointer keeps the surface alive even if the window is destroyed while its pixels
    // are in use. The core's lock is released before the surface's is taken, so waiting for a
    // surface does not hold up the whole core.
    surface = w->surface;
  }
  surface->lock.lock();
  // A surface without pixels is not held: its lock is given back at once, and the destructor then
  // has nothing to undo.
  if (surface->pixels.empty()) {
    surface->lock.unlock();
    return;
  }
  pixels = surface->pixels.data();
  width = surface->width;
  height = surface->height;
  stride = surface->width;
  // The reference is kept on the heap behind held_. The destructor unlocks before it deletes the
  // reference, since deleting the last one destroys the mutex.
  held_ = new std::shared_ptr<Surface>(std::move(surface));
}

SurfaceLock::~SurfaceLock() {
  if (!held_) return;
  auto* surface = static_cast<std::shared_ptr<Surface>*>(held_);
  (*surface)->lock.unlock();
  delete surface;
}

void PresentWindowSurface(Handle hwnd, const RECT* rect) {
  RECT r;
  winhost::Backend* backend;
  {
    Guard g;
    Window* w = Live(S(), hwnd);
    if (!w) return;
    // Without a rectangle the whole window is shown, in the window's own coordinates from 0, 0.
    r = rect ? *rect : RECT{0, 0, w->width, w->height};
    backend = S().backend.get();
  }
  backend->Present(hwnd, r);
}

void SetWindowDcHooks(WindowDcMaker make, WindowDcReleaser release) {
  Guard g;
  // Both hooks are set under one lock, so BeginPaint and EndPaint do not see half of a change.
  S().dcMaker = make;
  S().dcReleaser = release;
}

}  // namespace ekos
