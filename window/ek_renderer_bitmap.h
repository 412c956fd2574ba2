// EkRenderer_EkBitmap: every control of a type other than 0 paints into its own
// back buffer (a system bitmap under "KBCP" in its property map), starting from
// the pixels its nearest ancestor with a buffer holds behind it (a window from
// opaque black, so that every paint of it looks the same); the painted
// part is then copied onto the window's drawing surface. A control of type 0
// has no buffer: its invalidations go to that ancestor. The surfaces are the
// window system's of the windows manager given to SetOwner; without an owner
// painting stays in the back buffers.
#pragma once

#include "core/ek_geometry.h"
#include "raster/ek_renderer.h"

#include <cstdint>

class EkBitmap;
class EkDrawer;
class EkWindowClient;

class EkRenderer_EkBitmap : public EkRendererWithOwner {
 public:
  EkRenderer_EkBitmap(bool gdi, bool fillBlack) : gdi(gdi), fillBlack(fillBlack) {}

  void GeometryChanged(EkWindowClient*) override {}
  bool InvalidateRect(EkWindowClient* control, const EkRect& rect) override;
  void RenderControl(EkWindowClient* control, const EkRect& rect) override;
  EkDrawer* CreateDrawer(EkWindowClient* control) override;
  void DeleteDrawer(EkWindowClient* control, EkDrawer* drawer) override;
  void UpdateBitmap(EkBitmap& bitmap) override;
  void CreateBitmap(EkBitmap& bitmap, int32_t width, int32_t height) override;
  void ReleaseControlBitmap(EkWindowClient* control) override;
  void ReleaseControl(EkWindowClient* control) override { ReleaseControlBitmap(control); }

  // Grows the control's pending rectangle to hold rect; false when it held it.
  static bool AddDirtyRect(EkWindowClient* control, const EkRect& rect);
  // The control's back buffer at its effective size; a new one is opaque black.
  static EkBitmap* GetControlBitmap(EkWindowClient* control);
  // The back buffer, or null.
  static EkBitmap* FindControlBitmap(EkWindowClient* control);

  bool gdi = false;       // the system-drawing flag of the painting drawers
  bool fillBlack = true;  // a parentless control starts from black (a window does without it too)
};
