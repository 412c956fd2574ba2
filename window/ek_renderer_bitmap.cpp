/*
 * Paints controls into back buffers of their own and keeps track of the area that still has to be
 * painted. InvalidateRect only records: it grows a pending rectangle on the control and, for a
 * control without a buffer, on the nearest ancestor of another type. RenderControl does the
 * painting: it finds or creates the buffer, lays the background under the area, lets the control
 * draw over it and copies the area to the window's surface. The buffer's pointer sits in the
 * control's property map, where ReleaseControlBitmap finds it again.
 */
#include "window/ek_renderer_bitmap.h"

#include <algorithm>

#include "core/ek_color.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer_bitmap.h"
#include "raster/ek_drawer_style.h"
#include "raster/ek_pixel_op.h"
#include "raster/ek_window_client.h"
#include "raster/ek_window_system.h"
#include "window/ek_windows.h"

namespace {

// "KBCP", the first character in the low byte.
constexpr uint32_t kBackBufferKey = 'K' | 'B' << 8 | 'C' << 16 | static_cast<uint32_t>('P') << 24;
// Tag stored beside the pointer in the map; ReleaseControlBitmap deletes the bitmap only when it
// finds this value there.
constexpr intptr_t kOwned = 2;
constexpr int32_t kTypeEmpty = 0;
constexpr int32_t kTypeWindow = 2;
constexpr EkColor kOpaqueBlack{0, 0, 0, 255};

// Right and bottom belong to the rectangle, so equal edges still hold one pixel; {0, 0, -1, -1} is
// empty.
bool IsEmpty(const EkRect& r) { return r.right < r.left || r.bottom < r.top; }

EkPoint Plus(EkPoint a, EkPoint b) { return {a.x + b.x, a.y + b.y}; }

}  // namespace

bool EkRenderer_EkBitmap::AddDirtyRect(EkWindowClient* control, const EkRect& r) {
  EkRect p = control->GetPendingRect();
  // An empty pending rectangle cannot hold a non-empty r, so this test may come before the check
  // for emptiness.
  if (p.left <= r.left && p.top <= r.top && r.right <= p.right && r.bottom <= p.bottom) return false;
  if (IsEmpty(p)) {
    p = r;
  } else if (!IsEmpty(r)) {
    // A bounding box, not the exact union: {0, 0, 9, 9} and {5, 5, 20, 7} give {0, 0, 20, 9}.
    p = {std::min(p.left, r.left), std::min(p.top, r.top), std::max(p.right, r.right), std::max(p.bottom, r.bottom)};
  }
  control->SetPending(p, true);
  return true;
}

bool EkRenderer_EkBitmap::InvalidateRect(EkWindowClient* control, const EkRect& r) {
  if (!AddDirtyRect(control, r)) return false;
  if (control->GetControlType() != kTypeEmpty) return true;
  // Offset from the control's coordinates to those of a. With the control at (5, 5) in a type 0
  // parent at (10, 20), d is (15, 25) once a is the grandparent, so left 2 becomes 17 there. The
  // position of a itself must stay out of it.
  EkPoint d = control->GetLayoutPosition();
  for (EkWindowClient* a = control->GetParent(); a != nullptr; a = a->GetParent()) {
    if (a->GetControlType() != kTypeEmpty) {
      const EkRect v = a->GetVisibleRect();
      AddDirtyRect(a, EkRect::Intersect({r.left + d.x, r.top + d.y, r.right + d.x, r.bottom + d.y}, v));
      break;
    }
    d = Plus(d, a->GetLayoutPosition());
  }
  return true;
}

EkBitmap* EkRenderer_EkBitmap::FindControlBitmap(EkWindowClient* control) {
  EkSmallMap16& map = control->GetProperties();
  const int32_t slot = map.SlotOf(kBackBufferKey);
  return slot < 0 ? nullptr : reinterpret_cast<EkBitmap*>(map.slots[slot].second);
}

EkBitmap* EkRenderer_EkBitmap::GetControlBitmap(EkWindowClient* control) {
  const EkSize size = control->GetEffectiveSize();
  EkBitmap* bitmap = FindControlBitmap(control);
  if (bitmap != nullptr) {
    bitmap->CreateSystemBitmap(size.width, size.height, true);
    return bitmap;
  }
  bitmap = new EkBitmap();
  control->GetProperties().Insert(kBackBufferKey, kOwned, reinterpret_cast<intptr_t>(bitmap));
  bitmap->CreateSystemBitmap(size.width, size.height, true);
  bitmap->SetAll(kOpaqueBlack);
  return bitmap;
}

void EkRenderer_EkBitmap::RenderControl(EkWindowClient* control, const EkRect& r) {
  if (control->GetControlType() == kTypeEmpty) return;
  EkBitmap* buffer = GetControlBitmap(control);
  buffer->SetClipRect(r);

  // The background: what the nearest ancestor with a buffer holds behind r.
  if (EkWindowClient* parent = control->GetParent(); parent != nullptr) {
    EkPoint at = Plus(control->GetLayoutPosition(), {r.left, r.top});
    EkWindowClient* a = parent;
    while (a != nullptr && a->GetControlType() == kTypeEmpty) {
      at = Plus(at, a->GetLayoutPosition());
      a = a->GetParent();
    }
    // Without such a buffer nothing is copied, and the control paints over what its own buffer
    // already holds.
    if (EkBitmap* behind = a != nullptr ? FindControlBitmap(a) : nullptr; behind != nullptr)
      EkDrawerToEkBitmap::BitBltCopy(*buffer, r, *behind, at.x, at.y);
  } else if (control->GetControlType() == kTypeWindow || fillBlack) {
    // Every paint of a window starts from the black of its new buffer: a frame
    // with see-through pixels (a skin's antialiased corners) would otherwise
    // blend over its own last paint and change a little at each repaint.
    EkDrawerToEkBitmap::FillRectangleCopy(*buffer, r.left, r.top, r.right, r.bottom, kOpaqueBlack);
  }

  EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer(control, control->GetStyle());
  drawer.bitmap = buffer;
  drawer.systemDrawing = gdi ? 1 : 0;
  {
    // Lifts the clip again even when a painting call throws, since the buffer outlives this call
    // and is used for the next one.
    struct ResetClip {
      EkBitmap* bitmap;
      ~ResetClip() { bitmap->ResetClipRect(); }
    } reset{buffer};
    buffer->SetClipRect(r);
    control->PaintBackground(&drawer);
    if (!control->IsCollapsed()) control->Paint(&drawer);
  }

  EkWindowSystem* system = owner_ != nullptr ? owner_->GetWindowSystem() : nullptr;
  EkDrawer* surface = system != nullptr ? system->GetWindowDrawer(control->GetWindow()) : nullptr;
  if (surface == nullptr) return;
  const EkPoint abs = control->GetAbsolutePosition();
  surface->BitBlt(r.left + abs.x, r.top + abs.y, r.right + abs.x, r.bottom + abs.y, *buffer, r.left, r.top, 255,
                  EkColorOp::Copy);
}

EkDrawer* EkRenderer_EkBitmap::CreateDrawer(EkWindowClient* control) {
  return new EkDrawerUsingStyle<EkDrawerToEkBitmap>(control, control->GetStyle());
}

void EkRenderer_EkBitmap::DeleteDrawer(EkWindowClient*, EkDrawer* drawer) { delete drawer; }

void EkRenderer_EkBitmap::UpdateBitmap(EkBitmap& bitmap) { EkDrawerToEkBitmap::UpdateBitmap(bitmap); }

void EkRenderer_EkBitmap::CreateBitmap(EkBitmap& bitmap, int32_t width, int32_t height) {
  EkDrawerToEkBitmap::CreateBitmap(bitmap, width, height);
}

// Pointers obtained from GetControlBitmap or FindControlBitmap must not be used after this; a
// later GetControlBitmap starts with a new black buffer.
void EkRenderer_EkBitmap::ReleaseControlBitmap(EkWindowClient* control) {
  EkSmallMap16& map = control->GetProperties();
  const int32_t slot = map.SlotOf(kBackBufferKey);
  if (slot < 0) return;
  if (map.slots[slot].first == kOwned) delete reinterpret_cast<EkBitmap*>(map.slots[slot].second);
  map.Erase(slot);
}
