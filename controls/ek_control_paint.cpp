// Invalidation and painting: dirty marking through the style's renderer,
// native invalidation, the two steps of a paint pass and the paint-time
// services of the control base.
#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer.h"
#include "raster/ek_renderer.h"
#include "raster/ek_style.h"
#include "raster/ek_window_system.h"

#include <algorithm>

namespace {

// Changes are marked first and painted later. Invalidation clips a rectangle to the visible part,
// offers it to the style's renderer and tells the window system only if the renderer accepts it.
// CollectPaintRegion then walks the tree from parent to child, moving the pending region into the
// paint region and adding what the parent repaints. PaintTree draws from that paint region, so it
// has to run after the collecting pass. Rectangles are inclusive and relative to the control that
// holds them.
constexpr EkRect kEmpty{0, 0, -1, -1};

bool IsEmpty(const EkRect& r) { return r.right < r.left || r.bottom < r.top; }

EkRenderer* RendererOf(EkControl* c) {
  EkStyle* s = c->GetStyle();
  return s != nullptr ? s->GetRenderer(c) : nullptr;
}

// Whether invalidation reaches the control at all.
bool Invalidatable(EkControl* c) {
  // Both flags are read from the window, so a suspended or unrealized window blocks invalidation
  // for its whole tree.
  return c->window->GetFlag(EkControlFlag::windowRealized) && !c->window->GetFlag(EkControlFlag::paintSuspended) &&
         c->IsShowing();
}

// The native invalidation of rect (control coordinates, inclusive): window
// coordinates, exclusive right and bottom, without erasing.
void InvalidateNative(EkControl* c, const EkRect& rect) {
  EkWindowSystem* system = EkGetWindowSystem();
  if (system == nullptr || !c->window->GetFlag(EkControlFlag::nativeWindow)) return;
  EkPoint a = c->absolutePosition;
  // Inclusive edges become exclusive ones here: with the control at x 10, columns 0 to 4 turn into
  // 10 to 15.
  system->InvalidateWindow(c->window, a.x + rect.left, a.y + rect.top, a.x + rect.right + 1, a.y + rect.bottom + 1,
                           true);
}

}  // namespace

// The result tells the caller whether native invalidation should follow. Neither realization nor
// showing is tested here; callers that care check that first.
bool EkControl::MarkDirty(const EkRect& rect) {
  if (IsEmpty(rect) || window->GetFlag(EkControlFlag::paintSuspended)) return false;
  EkRenderer* renderer = RendererOf(this);
  return renderer != nullptr && renderer->InvalidateRect(this, rect);
}

void EkControl::Invalidate() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (!Invalidatable(this)) return;
  if (MarkDirty(visibleRect)) InvalidateNative(this, visibleRect);
}

void EkControl::InvalidateRect(const EkRect& rect) {
  // Callers hold the lock already; taking it shared again costs little and
  // keeps a stray caller safe.
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (!Invalidatable(this)) return;
  const EkRect clipped = EkRect::Intersect(rect, visibleRect);
  if (MarkDirty(clipped)) InvalidateNative(this, clipped);
}

void EkControl::MarkAllDirty() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkSize size = GetEffectiveSize();
  // The full size is marked, not just the visible part, and nothing is sent to the window system.
  // A zero width gives a right edge of -1, which counts as empty.
  MarkDirty({0, 0, size.width - 1, size.height - 1});
}

void EkControl::RedrawNow() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (!window->GetFlag(EkControlFlag::windowRealized)) return;
  Invalidate();
  UpdateWindowNow();
}

void EkControl::UpdateWindowNow() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkWindowSystem* system = EkGetWindowSystem();
  if (system != nullptr && window->GetFlag(EkControlFlag::windowRealized) &&
      window->GetFlag(EkControlFlag::nativeWindow))
    system->UpdateSystemWindow(window);
}

void EkControl::CollectPaintRegion(const EkRect* inherited) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // Leaving before anything is copied keeps the pending region for the first pass after suspension
  // ends.
  if (window->GetFlag(EkControlFlag::paintSuspended)) return;
  paintRect = pendingRect;
  paintFlag = pendingFlag;
  if (inherited != nullptr) {
    paintFlag = 1;
    if (IsEmpty(paintRect))
      paintRect = *inherited;
    else if (!IsEmpty(*inherited))
      paintRect = {std::min(paintRect.left, inherited->left), std::min(paintRect.top, inherited->top),
                   std::max(paintRect.right, inherited->right), std::max(paintRect.bottom, inherited->bottom)};
  }
  // The parent paints beneath its children: what it repaints, the showing
  // children that overlap it repaint too.
  for (EkControl* child : children) {
    if (!child->IsShowing()) {
      // A child that is not showing loses its pending region, and its own children are not
      // visited.
      child->pendingRect = kEmpty;
      child->pendingFlag = 0;
      child->paintFlag = 0;
      continue;
    }
    EkRect overlap = kEmpty;
    if (paintFlag != 0 && !IsEmpty(paintRect)) {
      int32_t x = child->GetLayoutX(), y = child->GetLayoutY();
      EkSize size = child->GetEffectiveSize();
      overlap = EkRect::Intersect(paintRect, {x, y, x + size.width - 1, y + size.height - 1});
      // Parent coordinates become child coordinates. For a child at x 20 with width 10 and a
      // parent repainting 0 to 24, the overlap 20 to 24 becomes 0 to 4.
      overlap = {overlap.left - x, overlap.top - y, overlap.right - x, overlap.bottom - y};
    }
    // The call is made even without overlap, since the child may have a pending region of its own
    // to move over.
    child->CollectPaintRegion(IsEmpty(overlap) ? nullptr : &overlap);
  }
  pendingRect = kEmpty;
  pendingFlag = 0;
}

void EkControl::PaintTree() {
  // The whole pass holds the window's lock shared, so workers cannot change
  // the tree under it.
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (!IsShowing()) return;
  EkRect area = kEmpty;
  // While painting is suspended the collecting pass leaves the paint region stale, so the whole
  // visible part is drawn instead.
  if (window->GetFlag(EkControlFlag::paintSuspended))
    area = visibleRect;
  else if (paintFlag != 0)
    area = EkRect::Intersect(paintRect, visibleRect);
  if (!IsEmpty(area))
    if (EkRenderer* renderer = RendererOf(this)) renderer->RenderControl(this, area);
  // Children come after their parent's own drawing so that they end up on top of it.
  for (EkControl* child : children) child->PaintTree();
  OnPainted.Invoke(EkOnNotifyParams{nullptr, this});
}

void EkControl::NotifyHidden() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The bitmap is released before the event goes out, and the control hears of the hiding before
  // its children do.
  if (EkRenderer* renderer = RendererOf(this)) renderer->ReleaseControlBitmap(this);
  EkSystemEvent event;
  event.type = EkSystemEvent::Hidden;
  DispatchEvent(event);
  for (EkControl* child : children)
    if (child->GetFlag(EkControlFlag::visible)) child->NotifyHidden();
}

void EkControl::Refresh() { Invalidate(); }

EkFont* EkControl::GetStyleFont() {
  uint8_t state = 0;
  GetStateFlags(state);
  EkStyle* s = GetStyle();
  return s != nullptr ? s->GetFont(font, this, state) : nullptr;
}

void EkControl::PaintBackground(EkDrawer* drawer) {
  if (window == this && backgroundBitmap != nullptr) {
    drawer->BitBlt(0, 0, backgroundBitmap->width - 1, backgroundBitmap->height - 1, *backgroundBitmap, 0, 0, 255,
                   EkColorOp::Copy);
    return;
  }
  if (EkStyle* s = GetStyle()) s->DrawFrame(this, drawer);
}

void EkControl::Paint(EkDrawer*) {}
