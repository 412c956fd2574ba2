// Cursors: EkCursor, a 32-bit image with a hot spot and an alpha threshold
// (pixels with alpha below it are transparent), and EkWin32Cursor, the system
// cursor made from it once and kept in the cursor's attachments under "W3CD".
#pragma once

#include "core/ek_hash.h"
#include "core/ek_object.h"

#include <cstdint>

class EkBitmap;

class EkCursor : public EkObject {
 public:
  EkCursor() = default;
  EkCursor(const EkCursor&) = delete;
  EkCursor& operator=(const EkCursor&) = delete;
  ~EkCursor() override;

  // Deletes the attached system cursor and the image.
  void ReleaseAll();

  EkBitmap* image = nullptr;  // owned
  int16_t hotSpotX = 0;
  int16_t hotSpotY = 0;
  uint8_t alphaThreshold = 0;
  EkSmallMap8 attachments;
};

class EkWin32Cursor : public EkObject {
 public:
  static constexpr uint32_t kTag = 0x44433357;  // "W3CD"

  // Throws "Could not create system cursor." when the system refuses.
  explicit EkWin32Cursor(const EkCursor& cursor);
  EkWin32Cursor(const EkWin32Cursor&) = delete;
  EkWin32Cursor& operator=(const EkWin32Cursor&) = delete;
  ~EkWin32Cursor() override;

  // The cursor's system cursor, made and attached (owned) on first use.
  static EkWin32Cursor& Attached(EkCursor& cursor);
  // Makes the cursor's system cursor the pointer's shape.
  static void Show(EkCursor& cursor);

  void* handle = nullptr;
};
