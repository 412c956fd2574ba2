/*
 * Wraps GDI pens, brushes, regions and device contexts in C++ objects and turns failed creation,
 * drawing and transfer calls into exceptions. A wrapper and its copies point at one counted
 * record; dropping the last reference releases the handle if the record owns it. To draw, a
 * context is created, objects are selected into it, shapes or blends are issued, and the objects
 * are deselected again before the context goes. The handle an object displaced is kept in that
 * object's own record, so selections must be undone on the same context, in reverse order. Callers
 * pass inclusive rectangles, which are widened by one where GDI expects an exclusive edge or a
 * size.
 */
#include "platform/ek_gdi.h"

#include "core/ek_exception.h"
#include "os/ek_os_files.h"
#include "platform/ek_bitmap.h"

#include <algorithm>

namespace {

[[noreturn]] void Throw(const char* text, int32_t code = 0) { throw EkException(EkTranslate(text), code); }

void Check(bool ok) {
  if (!ok) Throw("GDI operation error.", EkErrGDI);
}

}  // namespace

// ---------------------------------------------------------------- records

EkGDIPreObject::EkGDIPreObject(void* handle, int32_t owns) : record(new EkGDIHandleRecord) {
  record->handle = handle;
  record->owns = owns;
}

EkGDIPreObject::EkGDIPreObject(const EkGDIPreObject& other) : EkObject(other), record(other.record) {
  if (record != nullptr) ++record->references;
}

// Does not drop the record: once this destructor runs the derived part is gone and Release is pure
// virtual here. A derived class therefore has to call DropRecord in its own destructor.
EkGDIPreObject::~EkGDIPreObject() = default;

// Clears the pointer at the end, so a second call does nothing. With two wrappers on a record the
// first drop only lowers the count from 2 to 1; the second reaches 0 and releases.
void EkGDIPreObject::DropRecord() {
  if (record == nullptr) return;
  if (--record->references < 1) {
    if (record->handle != nullptr && record->owns != 0) Release();
    delete record;
  }
  record = nullptr;
}

EkGDIObject::~EkGDIObject() { DropRecord(); }

void EkGDIObject::Release() { ekos::DeleteObject(record->handle); }

// Only this wrapper moves to the new record; copies made earlier keep the old one and its handle.
void EkGDIObject::Assign(void* handle, int32_t owns) {
  DropRecord();
  record = new EkGDIHandleRecord;
  record->handle = handle;
  record->owns = owns;
}

ekos::COLORREF EkColorRef(EkColor color) { return ekos::RGB(color.r, color.g, color.b); }

// ---------------------------------------------------------------- pens, brushes, regions

namespace {
// The handle, or the creation failure's text.
void* Made(void* handle, const char* failure) {
  // Evaluated as an argument of the base constructor, so a failure throws before a record has been
  // allocated.
  if (handle == nullptr) Throw(failure);
  return handle;
}
}  // namespace

EkWin32Pen::EkWin32Pen(int32_t width, EkColor color, int32_t style)
    : EkGDIObject(Made(ekos::CreatePen(style, width, EkColorRef(color)), "Could not create system pen."), 1) {}

EkWin32Brush::EkWin32Brush(EkColor color)
    : EkGDIObject(Made(ekos::CreateSolidBrush(EkColorRef(color)), "Could not create solid brush."), 1) {}

// Stock objects belong to the system, hence owns is 0 and DropRecord frees only the record.
EkWin32Brush::EkWin32Brush()
    : EkGDIObject(Made(ekos::GetStockObject(ekos::NULL_BRUSH), "Could not create hollow brush."), 0) {}

// GDI leaves out a region's right and bottom edges, so inclusive 0 to 9 is passed as 0 to 10 and
// covers ten columns.
EkWin32Region::EkWin32Region(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t rectangular)
    : EkGDIObject(Made(rectangular != 0 ? ekos::CreateRectRgn(left, top, right + 1, bottom + 1)
                                        : ekos::CreateEllipticRgn(left, top, right + 1, bottom + 1),
                       "Could not create rectangular region."),
                  1) {}

// ---------------------------------------------------------------- device contexts

EkWin32DC::EkWin32DC(void* handle, int32_t owns) : EkGDIPreObject(handle, owns) {}

EkWin32DC::EkWin32DC(EkSysBitmap& bitmap) {
  CreateForDesktop();
  try {
    Select(bitmap);
    const EkRect& c = bitmap.clip;
    // A clip covering the whole bitmap needs no region: for 100 x 50 pixels that is 0, 0, 99, 49.
    if (c.left != 0 || c.top != 0 || c.right != bitmap.width - 1 || c.bottom != bitmap.height - 1) {
      EkWin32Region region(c.left, c.top, c.right, c.bottom, 1);
      // The system copies the region into the context, so the local object may be deleted at the
      // end of this block.
      SelectClipRegion(region);
    }
  } catch (...) {
    DropRecord();  // no destructor runs for a constructor that throws
    throw;
  }
}

EkWin32DC::~EkWin32DC() { DropRecord(); }

void EkWin32DC::Release() {
  // A context from GetDC must go back through ReleaseDC with the same window; memory contexts are
  // deleted instead.
  if (record->kind == 1)
    ekos::ReleaseDC(record->window, record->handle);
  else
    ekos::DeleteDC(record->handle);
}

// Overwrites the record pointer without dropping it, so callers call DropRecord first.
void EkWin32DC::Adopt(void* handle, int32_t kind, void* window) {
  record = new EkGDIHandleRecord;
  record->handle = handle;
  record->owns = 1;
  record->kind = kind;
  record->window = window;
}

void EkWin32DC::CreateForDesktop() {
  DropRecord();
  void* dc = ekos::CreateCompatibleDC(nullptr);
  if (dc == nullptr) Throw("Could not create device context compatible with desktop.");
  Adopt(dc, 0, nullptr);
}

void EkWin32DC::CreateCompatible(const EkWin32DC& other) {
  // Created before the old record is dropped: other may be this object or share its record, and a
  // failure leaves the present context in place.
  void* dc = ekos::CreateCompatibleDC(other.Handle());
  if (dc == nullptr) Throw("Could not create compatible device context.");
  DropRecord();
  Adopt(dc, 0, nullptr);
}

void EkWin32DC::CreateForWindow(void* window) {
  DropRecord();
  ekos::InstallGdiDcHooks();
  void* dc = ekos::GetDC(window);
  if (dc == nullptr) Throw("Could create device context for a window.");
  Adopt(dc, 1, window);
}

void EkWin32DC::Select(EkGDIPreObject& object) {
  if (object.Handle() == nullptr) Throw("Not initialized GDI object specified to select.");
  // Failure is judged by the last error alone, so a value left by an earlier call has to be
  // cleared first.
  ekos::SetLastError(0);
  void* previous = ekos::SelectObject(Handle(), object.Handle());
  if (ekos::LastError() != 0) Throw("GDI operation error.", EkErrGDI);
  // There is one slot per record, shared with copies: selecting the object again before Deselect
  // overwrites the handle to be restored.
  object.record->previous = previous;
}

void EkWin32DC::Deselect(EkGDIPreObject& object) {
  if (object.record == nullptr) Throw("Not initialized GDI object specified to select.");
  // Null means nothing to restore, so a repeated Deselect has no effect.
  if (object.record->previous != nullptr) {
    ekos::SelectObject(Handle(), object.record->previous);
    object.record->previous = nullptr;
  }
}

void EkWin32DC::SelectClipRegion(EkWin32Region& region) {
  // A null region would make SelectClipRgn remove the clipping instead of failing, so it is
  // refused here.
  if (region.Handle() == nullptr) Throw("Not initialized clipping region specified to select.");
  Check(ekos::SelectClipRgn(Handle(), region.Handle()) != ekos::RGN_ERROR);
}

void EkWin32DC::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Check(ekos::Rectangle(Handle(), left, top, right + 1, bottom + 1));
}

void EkWin32DC::DrawFocusRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  ekos::RECT r{left, top, right + 1, bottom + 1};
  Check(ekos::DrawFocusRect(Handle(), &r));
}

void EkWin32DC::RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipseWidth,
                          int32_t ellipseHeight) {
  Check(ekos::RoundRect(Handle(), left, top, right + 1, bottom + 1, ellipseWidth, ellipseHeight));
}

void EkWin32DC::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Check(ekos::Ellipse(Handle(), left, top, right + 1, bottom + 1));
}

void EkWin32DC::Polygon(const ekos::POINT* points, int32_t count) { Check(ekos::Polygon(Handle(), points, count)); }

void EkWin32DC::BitBlt(int32_t x, int32_t y, int32_t width, int32_t height, EkWin32DC& source, int32_t sx, int32_t sy,
                       uint32_t rop) {
  Check(ekos::BitBlt(Handle(), x, y, width, height, source.Handle(), sx, sy, rop));
}

void EkWin32DC::StretchBlt(int32_t x, int32_t y, int32_t width, int32_t height, EkWin32DC& source, int32_t sx,
                           int32_t sy, int32_t sw, int32_t sh, uint32_t rop) {
  Check(ekos::StretchBlt(Handle(), x, y, width, height, source.Handle(), sx, sy, sw, sh, rop));
}

void EkWin32DC::AlphaBlend(const EkRect& d, EkWin32DC& source, const EkRect& s, uint32_t alpha, int32_t perPixel) {
  // An empty destination is a silent no-op, not an error.
  if (d.right < d.left || d.bottom < d.top) return;
  ekos::BLENDFUNCTION blend;
  // Only the low 8 bits count: 255 is opaque, while 256 wraps to 0.
  blend.SourceConstantAlpha = static_cast<uint8_t>(alpha);
  blend.AlphaFormat = perPixel != 0 ? ekos::AC_SRC_ALPHA : 0;
  Check(ekos::AlphaBlend(Handle(), d.left, d.top, d.right - d.left + 1, d.bottom - d.top + 1, source.Handle(), s.left,
                         s.top, s.right - s.left + 1, s.bottom - s.top + 1, blend));
}

// The tiles start at the source's top-left corner and are cut at the
// destination's far edges; an empty source rectangle draws nothing.
void EkWin32DC::TileBlend(const EkRect& d, EkWin32DC& source, const EkRect& s, uint32_t alpha, int32_t perPixel,
                          bool across, bool down) {
  // Also guards the loops: a source with right one less than left would give a step of 0 and never
  // advance.
  if (s.right < s.left || s.bottom < s.top) return;
  const int32_t w = s.right - s.left, h = s.bottom - s.top;
  // w and h are one less than the tile size, hence the step of h + 1. The 64-bit counter keeps the
  // last step from overflowing near the int32_t limit.
  for (int64_t y = d.top; y <= d.bottom; y += int64_t{h} + 1) {
    auto y0 = static_cast<int32_t>(y);
    int32_t band = down ? static_cast<int32_t>(std::min<int64_t>(y + h, d.bottom)) : d.bottom;
    int32_t srcBottom = down ? s.top + (band - y0) : s.bottom;
    for (int64_t x = d.left; x <= d.right; x += int64_t{w} + 1) {
      auto x0 = static_cast<int32_t>(x);
      // With a destination of 0 to 24 and a source of 0 to 9, tiles start at 0, 10 and 20. The
      // last ends at min(29, 24) = 24 and takes source columns 0 to 4, so it is cut, not squeezed.
      // Without across, the full source width is stretched over the destination in one piece.
      int32_t piece = across ? static_cast<int32_t>(std::min<int64_t>(x + w, d.right)) : d.right;
      int32_t srcRight = across ? s.left + (piece - x0) : s.right;
      AlphaBlend({x0, y0, piece, band}, source, {s.left, s.top, srcRight, srcBottom}, alpha, perPixel);
      if (!across) break;
    }
    if (!down) break;
  }
}

// Repeats downwards and stretches across the width; AlphaBlendTileH does the reverse.
void EkWin32DC::AlphaBlendTileV(const EkRect& d, EkWin32DC& source, const EkRect& s, uint32_t alpha, int32_t perPixel) {
  TileBlend(d, source, s, alpha, perPixel, false, true);
}

void EkWin32DC::AlphaBlendTileH(const EkRect& d, EkWin32DC& source, const EkRect& s, uint32_t alpha, int32_t perPixel) {
  TileBlend(d, source, s, alpha, perPixel, true, false);
}

void EkWin32DC::AlphaBlendTile(const EkRect& d, EkWin32DC& source, const EkRect& s, uint32_t alpha, int32_t perPixel) {
  TileBlend(d, source, s, alpha, perPixel, true, true);
}
