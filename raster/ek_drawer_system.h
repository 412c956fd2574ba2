// The bitmap drawer's system paths: a memory context on a system bitmap,
// blends and opaque shapes drawn by the graphics calls (platform/ek_gdi.h) on a
// bitmap's system bitmap. The drawer's operations run their bodies in
// EkCatchAll (core/ek_exception.h) under "EkDrawerToEkBitmap::<name>".
#pragma once

#include "core/ek_exception.h"
#include "platform/ek_bitmap.h"
#include "platform/ek_gdi.h"

#include <cstdint>
#include <functional>
#include <utility>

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

// The operator and colour of an opaque shape that the system may draw: Copy,
// or Alphablend with colour alpha 240 or more.
inline bool SystemShapeColor(EkColor color, int32_t op) { return op == 3 || (op == 1 && color.a >= 0xF0); }

// Draws on the bitmap's system bitmap (clipped by its clip rectangle) with a
// one-pixel solid pen of the colour's R, G, B and the hollow brush, or a solid
// brush of the same colour when filled; draw makes the shape call. The pixels'
// alpha stays. Throws what the graphics wrappers throw.
void SystemShape(EkBitmap& bitmap, EkColor color, bool filled, const std::function<void(EkWin32DC&)>& draw);

enum class SystemTiling { None, Both, Down, Across };

// Blends the source's premultiplied copy (PrepareBitmap made it) from src onto
// dst of the target's system bitmap: source-over, constant alpha, per-pixel
// source alpha. None scales src to dst once; Both repeats src unscaled from
// dst's top-left corner; Down runs bands as high as src down dst, each
// stretched to dst's width; Across runs bands as wide as src across dst, each
// stretched to dst's height. Throws what the graphics wrappers throw.
void SystemBlend(EkBitmap& target, const EkRect& dst, EkBitmap& source, const EkRect& src, int32_t alpha,
                 SystemTiling tiling);

}  // namespace ekraster
