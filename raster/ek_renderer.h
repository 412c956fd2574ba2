// EkRenderer: between the control tree and the rasteriser. A style hands one
// out; it marks controls dirty, paints a control into its back buffer and onto
// the window's surface, and lends drawers for measuring.
#pragma once

#include "core/ek_geometry.h"

#include <cstdint>

class EkBitmap;
class EkDrawer;
class EkWindowClient;
class EkWindows;

class EkRenderer {
 public:
  virtual void SetOwner(EkWindows* owner) = 0;                // 0
  virtual void GeometryChanged(EkWindowClient* control) = 0;  // 1
  // Adds rect (control coordinates) to what is to be painted; false when it was
  // covered already.
  virtual bool InvalidateRect(EkWindowClient* control, const EkRect& rect) = 0;  // 2
  // Paints the part rect of the control and copies it onto the window's surface.
  virtual void RenderControl(EkWindowClient* control, const EkRect& rect) = 0;  // 3
  // A drawer without a target that answers the style's queries; returned
  // through DeleteDrawer.
  virtual EkDrawer* CreateDrawer(EkWindowClient* control) = 0;               // 4
  virtual void DeleteDrawer(EkWindowClient* control, EkDrawer* drawer) = 0;  // 5
  // Drops the bitmap's premultiplied copy after its pixels changed.
  virtual void UpdateBitmap(EkBitmap& bitmap) = 0;                                 // 6
  virtual void CreateBitmap(EkBitmap& bitmap, int32_t width, int32_t height) = 0;  // 7
  virtual void ReleaseControlBitmap(EkWindowClient* control) = 0;                  // 8
  virtual void ReleaseControl(EkWindowClient* control) = 0;                        // 9

  // After the operations, so that their slots keep their numbers; deleting
  // through the interface runs the whole destructor.
  virtual ~EkRenderer() = default;
};

// The renderers' first operation: they keep the windows manager that owns
// their style (the textured style hands it over when it makes its renderer).
class EkRendererWithOwner : public EkRenderer {
 public:
  void SetOwner(EkWindows* owner) override { owner_ = owner; }
  EkWindows* GetOwner() const { return owner_; }

 protected:
  EkWindows* owner_ = nullptr;  // not owned
};
