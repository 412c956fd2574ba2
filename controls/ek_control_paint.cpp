// Invalidation and painting hooks of the control base: dirty marking through
// the style's renderer and native invalidation of the window.
#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "core/ek_sync.h"
#include "raster/ek_renderer.h"
#include "raster/ek_style.h"
#include "raster/ek_window_system.h"

void EkControl::Invalidate() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  InvalidateRect(visibleRect);
}

void EkControl::InvalidateRect(const EkRect& rect) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // Nothing to mark before the first realisation, while painting is suspended
  // or while the control does not show.
  if (!window->GetFlag(EkControlFlag::windowRealized) || window->GetFlag(EkControlFlag::paintSuspended)) return;
  if (rect.right < rect.left || rect.bottom < rect.top || !IsShowing()) return;
  EkStyle* s = GetStyle();
  EkRenderer* renderer = s != nullptr ? s->GetRenderer(this) : nullptr;
  if (renderer == nullptr || !renderer->InvalidateRect(this, rect)) return;
  EkWindowSystem* system = EkGetWindowSystem();
  if (system != nullptr && window->GetFlag(EkControlFlag::nativeWindow))
    system->InvalidateWindow(window, absolutePosition.x + rect.left, absolutePosition.y + rect.top,
                             absolutePosition.x + rect.right + 1, absolutePosition.y + rect.bottom + 1, false);
}

void EkControl::MarkAllDirty() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkSize size = GetEffectiveSize();
  pendingRect = {0, 0, size.width - 1, size.height - 1};
  pendingFlag = 1;
}

void EkControl::CollectPaintRegion(const EkRect* inherited) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (pendingFlag != 0) {
    paintRect = pendingRect;
    paintFlag = 1;
    pendingRect = {0, 0, -1, -1};
    pendingFlag = 0;
  } else if (inherited != nullptr) {
    paintRect = *inherited;
    paintFlag = 1;
  }
  for (EkControl* child : children) child->CollectPaintRegion(nullptr);
}

void EkControl::PaintTree() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (paintFlag != 0) {
    EkStyle* s = GetStyle();
    if (EkRenderer* renderer = s != nullptr ? s->GetRenderer(this) : nullptr) renderer->RenderControl(this, paintRect);
    paintFlag = 0;
  }
  for (EkControl* child : children)
    if (child->GetFlag(EkControlFlag::visible)) child->PaintTree();
  OnPainted.Invoke(EkOnNotifyParams{nullptr, this});
}

void EkControl::RedrawNow() { Invalidate(); }

void EkControl::Refresh() { Invalidate(); }

void EkControl::PaintBackground(EkDrawer* drawer) {
  if (EkStyle* s = GetStyle()) s->DrawFrame(this, drawer);
}

void EkControl::Paint(EkDrawer*) {}
