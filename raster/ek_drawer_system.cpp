// The bitmap drawer's system paths and its bitmap operations.
#include "raster/ek_drawer_system.h"

#include "raster/ek_blend_rows.h"
#include "raster/ek_drawer_bitmap.h"

namespace ekraster {

namespace {

// An object selected into a context for the scope.
class Selected {
 public:
  Selected(EkWin32DC& dc, EkGDIPreObject& object) : dc_(dc), object_(object) { dc_.Select(object_); }
  ~Selected() { dc_.Deselect(object_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  EkWin32DC& dc_;
  EkGDIPreObject& object_;
};

}  // namespace

void SystemShape(EkBitmap& bitmap, EkColor color, bool filled, const std::function<void(EkWin32DC&)>& draw) {
  BitmapDC dc(*bitmap.sysBitmap);
  EkWin32Pen pen(1, color, ekos::PS_SOLID);
  EkWin32Brush brush = filled ? EkWin32Brush(color) : EkWin32Brush();
  // Declared after the context, pen and brush, so the two selections are undone first, brush then
  // pen, while all three objects still exist. This order also holds when draw throws.
  Selected withPen(*dc, pen);
  Selected withBrush(*dc, brush);
  draw(*dc);
}

void SystemBlend(EkBitmap& target, const EkRect& dst, EkBitmap& source, const EkRect& src, int32_t alpha,
                 SystemTiling tiling) {
  InstallSystemBlendRow();
  BitmapDC to(*target.sysBitmap);
  // PrepareBitmap must have succeeded for source before this, because the copy is dereferenced
  // without a test.
  BitmapDC from(*source.alphaSysBitmap);
  // Only the low eight bits reach the blend: 255 stays 255, 256 becomes 0 and -1 becomes 255.
  const auto a = static_cast<uint32_t>(alpha) & 255;
  switch (tiling) {
    case SystemTiling::None: to->AlphaBlend(dst, *from, src, a, 1); break;
    case SystemTiling::Both: to->AlphaBlendTile(dst, *from, src, a, 1); break;
    case SystemTiling::Down: to->AlphaBlendTileV(dst, *from, src, a, 1); break;
    case SystemTiling::Across: to->AlphaBlendTileH(dst, *from, src, a, 1); break;
  }
}

}  // namespace ekraster

void EkDrawerToEkBitmap::CreateBitmap(EkBitmap& bitmap, int32_t width, int32_t height) {
  EkCatchAll("EkDrawerToEkBitmap::CreateBitmap", [&] { bitmap.CreateSystemBitmap(width, height, true); });
}

void EkDrawerToEkBitmap::UpdateBitmap(EkBitmap& bitmap) {
  EkCatchAll("EkDrawerToEkBitmap::UpdateBitmap", [&] {
    // Only the copy is released; building a new one is left to PrepareBitmap, so several pixel
    // changes in a row do not each pay for a conversion.
    if (bitmap.width > 0 && bitmap.height > 0) bitmap.ReleaseAlphaSysBitmap();
  });
}

bool EkDrawerToEkBitmap::PrepareBitmap(EkBitmap& bitmap) {
  if (bitmap.width <= 0 || bitmap.height <= 0) return false;
  // An existing copy is returned as it is, so pixels changed after it was made show in blends only
  // once UpdateBitmap has run.
  if (bitmap.alphaSysBitmap != nullptr) return true;
  return EkCatchAll("EkDrawerToEkBitmap::PrepareBitmap", [&] { bitmap.CreateAlphaSysBitmap(); });
}

void EkDrawerToEkBitmap::FillRectangleGradient(int32_t left, int32_t top, int32_t right, int32_t bottom, EkColor color1,
                                               EkColor color2, int32_t direction, int32_t op) {
  EkCatchAll("EkDrawerToEkBitmap::FillRectangleGradient",
             [&] { FillGradientLines(*this, left, top, right, bottom, color1, color2, direction, op); });
}
