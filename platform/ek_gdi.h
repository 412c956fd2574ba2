// Wrappers of the graphics objects: pens, brushes, regions and device
// contexts sharing one reference-counted handle record per handle, and the
// transfers, blends and shapes the drawer and the window system call. Every
// failed drawing or transfer call throws "GDI operation error." (code 768).
// Rectangles are inclusive unless an operation takes sizes.
#pragma once

#include "core/ek_color.h"
#include "core/ek_geometry.h"
#include "core/ek_object.h"
#include "os/ek_os_gdi.h"

#include <cstdint>

constexpr int32_t EkErrGDI = 768;

// Shared by a wrapper and its copies.
struct EkGDIHandleRecord {
  void* handle = nullptr;
  void* previous = nullptr;  // what Select replaced, for Deselect
  int32_t owns = 0;          // 1: the handle is released with the last reference
  int32_t kind = 0;          // 1: a device context obtained for a window
  void* window = nullptr;
  int32_t references = 1;
};

class EkGDIPreObject : public EkObject {
 public:
  EkGDIPreObject() = default;
  EkGDIPreObject(void* handle, int32_t owns);
  EkGDIPreObject(const EkGDIPreObject& other);  // shares the record
  EkGDIPreObject& operator=(const EkGDIPreObject&) = delete;
  ~EkGDIPreObject() override;
  // Releases the record's handle.
  virtual void Release() = 0;

  void* Handle() const { return record != nullptr ? record->handle : nullptr; }

  EkGDIHandleRecord* record = nullptr;

 protected:
  // One reference less; the last one releases an owned handle and frees the
  // record. Derived destructors call it while their Release is still theirs.
  void DropRecord();
};

class EkGDIObject : public EkGDIPreObject {
 public:
  using EkGDIPreObject::EkGDIPreObject;
  EkGDIObject(const EkGDIObject&) = default;
  ~EkGDIObject() override;
  void Release() override;  // DeleteObject
  // Lets go of the present handle and takes this one.
  void Assign(void* handle, int32_t owns);
};

// The colour as the system takes it: R low, G, B; alpha dropped.
ekos::COLORREF EkColorRef(EkColor color);

class EkWin32Pen : public EkGDIObject {
 public:
  EkWin32Pen(int32_t width, EkColor color, int32_t style = 0);
};

class EkWin32Brush : public EkGDIObject {
 public:
  explicit EkWin32Brush(EkColor color);
  EkWin32Brush();  // the stock hollow brush, never deleted
};

class EkWin32Region : public EkGDIObject {
 public:
  // The inclusive rectangle, or the ellipse inscribed in it when rectangular is 0.
  EkWin32Region(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t rectangular);
  // Takes an owned region handle.
  explicit EkWin32Region(void* handle) : EkGDIObject(handle, 1) {}
};

class EkSysBitmap;

class EkWin32DC : public EkGDIPreObject {
 public:
  EkWin32DC() = default;
  EkWin32DC(void* handle, int32_t owns);
  // A memory context with the bitmap selected and its clip rectangle as clip
  // region; deselect the bitmap before the context goes.
  explicit EkWin32DC(EkSysBitmap& bitmap);
  EkWin32DC(const EkWin32DC&) = default;
  ~EkWin32DC() override;
  void Release() override;  // ReleaseDC for a window's context, else DeleteDC

  void CreateForDesktop();
  void CreateCompatible(const EkWin32DC& other);
  void CreateForWindow(void* window);  // null: the screen

  void Select(EkGDIPreObject& object);
  void Deselect(EkGDIPreObject& object);
  void SelectClipRegion(EkWin32Region& region);

  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void DrawFocusRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipseWidth, int32_t ellipseHeight);
  void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void Polygon(const ekos::POINT* points, int32_t count);
  void BitBlt(int32_t x, int32_t y, int32_t width, int32_t height, EkWin32DC& source, int32_t sx, int32_t sy,
              uint32_t rop);
  void StretchBlt(int32_t x, int32_t y, int32_t width, int32_t height, EkWin32DC& source, int32_t sx, int32_t sy,
                  int32_t sw, int32_t sh, uint32_t rop);
  // alpha: the constant alpha in its low 8 bits; perPixel: premultiplied source alpha.
  void AlphaBlend(const EkRect& dest, EkWin32DC& source, const EkRect& src, uint32_t alpha, int32_t perPixel);
  void AlphaBlendTileV(const EkRect& dest, EkWin32DC& source, const EkRect& src, uint32_t alpha, int32_t perPixel);
  void AlphaBlendTileH(const EkRect& dest, EkWin32DC& source, const EkRect& src, uint32_t alpha, int32_t perPixel);
  void AlphaBlendTile(const EkRect& dest, EkWin32DC& source, const EkRect& src, uint32_t alpha, int32_t perPixel);

 private:
  void Adopt(void* handle, int32_t kind, void* window);
  void TileBlend(const EkRect& dest, EkWin32DC& source, const EkRect& src, uint32_t alpha, int32_t perPixel,
                 bool across, bool down);
};
