/*
 * Builds a system cursor from a 32-bit image by drawing two bitmaps, a mask and a colour plane,
 * and joining them. The result is cached in the attachments of its source, so later uses skip the
 * drawing. Changes to the image, hot spot or threshold after that show up once the attachments are
 * cleared and the cursor is built anew.
 */
#include "platform/ek_cursor.h"

#include "core/ek_exception.h"
#include "platform/ek_bitmap.h"
#include "platform/ek_gdi.h"

namespace {
[[noreturn]] void ThrowNoCursor() { throw EkException(EkTranslate("Could not create system cursor.")); }
}  // namespace

EkCursor::~EkCursor() {
  ReleaseAll();
  EkSmallMapClear(attachments);
}

// Pointers are reset, so a second call finds nothing to delete. References from Attached are
// invalid afterwards.
void EkCursor::ReleaseAll() {
  EkSmallMapClear(attachments);
  delete image;
  image = nullptr;
}

EkWin32Cursor::EkWin32Cursor(const EkCursor& cursor) {
  const EkBitmap* image = cursor.image;
  const EkColor* pixels = image != nullptr ? image->Pixels() : nullptr;
  if (pixels == nullptr || image->width < 1 || image->height < 1) ThrowNoCursor();
  const int32_t w = image->width, h = image->height;
  EkSysBitmap mask(CreateDIB32(w, h, nullptr), 1);
  EkSysBitmap color(CreateDIB32(w, h, nullptr), 1);
  if (mask.Handle() == nullptr || color.Handle() == nullptr) ThrowNoCursor();
  {
    EkWin32DC screen;
    screen.CreateForWindow(nullptr);
    EkWin32DC maskDc, colorDc;
    maskDc.CreateCompatible(screen);
    colorDc.CreateCompatible(screen);
    maskDc.Select(mask);
    colorDc.Select(color);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const EkColor p = pixels[int64_t{y} * w + x];
        // With a threshold of 128, alpha 127 is transparent and 128 is opaque; with 0 no pixel is
        // transparent.
        const bool transparent = p.a < cursor.alphaThreshold;
        // White in the mask with black in the colour plane keeps the screen pixel; black in the
        // mask lets the colour replace it.
        ekos::SetPixel(maskDc.Handle(), x, y, transparent ? 0xFFFFFF : 0);
        ekos::SetPixel(colorDc.Handle(), x, y, transparent ? 0 : EkColorRef(p));
      }
    // A bitmap still selected into a device context cannot be relied on by other calls, so both
    // are released before the cursor is made.
    maskDc.Deselect(mask);
    colorDc.Deselect(color);
  }
  ekos::ICONINFO info;
  // False asks for a cursor; for an icon the hot spot would be ignored.
  info.fIcon = false;
  info.xHotspot = static_cast<uint32_t>(cursor.hotSpotX);
  info.yHotspot = static_cast<uint32_t>(cursor.hotSpotY);
  info.hbmMask = mask.Handle();
  info.hbmColor = color.Handle();
  // The system copies both bitmaps, so the local ones may go at the end of the constructor.
  handle = ekos::CreateIconIndirect(&info);
  if (handle == nullptr) ThrowNoCursor();
}

EkWin32Cursor::~EkWin32Cursor() {
  if (handle != nullptr) ekos::DestroyIcon(handle);
}

EkWin32Cursor& EkWin32Cursor::Attached(EkCursor& cursor) {
  // The slot holds an EkObject pointer as an integer, so it must be cast back through EkObject,
  // just as it was stored.
  if (EkSmallMapSlot* slot = EkSmallMapFind(cursor.attachments, kTag))
    return *static_cast<EkWin32Cursor*>(reinterpret_cast<EkObject*>(slot->second));
  auto* made = new EkWin32Cursor(cursor);
  try {
    cursor.attachments.Insert(kTag, 2, reinterpret_cast<intptr_t>(static_cast<EkObject*>(made)));
  } catch (...) {
    // Until the insertion succeeds nobody else owns the new cursor.
    delete made;
    throw;
  }
  return *made;
}

void EkWin32Cursor::Show(EkCursor& cursor) { ekos::SetCursor(Attached(cursor).handle); }
