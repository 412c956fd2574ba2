// What the bitmap drawer's system paths share: a memory context on a system
// bitmap, and the premultiplied copy that blends read from.
#pragma once

#include "platform/ek_bitmap.h"
#include "platform/ek_gdi.h"

namespace ekraster {

// A memory context with the system bitmap selected (and its clip as clip
// region); the bitmap leaves the context when this goes.
class BitmapDC {
 public:
  explicit BitmapDC(EkSysBitmap& bitmap) : bitmap_(bitmap), dc_(bitmap) {}
  ~BitmapDC() { dc_.Deselect(bitmap_); }
  BitmapDC(const BitmapDC&) = delete;
  BitmapDC& operator=(const BitmapDC&) = delete;

  EkWin32DC& operator*() { return dc_; }
  EkWin32DC* operator->() { return &dc_; }

 private:
  EkSysBitmap& bitmap_;
  EkWin32DC dc_;
};

// The source's premultiplied copy, made when missing: false for an empty
// source or when it cannot be made (the failure is not passed on).
bool PrepareBlendSource(EkBitmap& source);

// The system draws an opaque shape: the flag is set, the target has a system
// bitmap, and the operator is Copy or Alphablend with alpha 240 or more.
bool SystemShape(const EkBitmap& target, uint8_t systemDrawing, EkColor color, int32_t op);

}  // namespace ekraster
