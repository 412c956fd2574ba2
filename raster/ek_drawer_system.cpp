// The bitmap drawer's system paths and its bitmap operations.
#include "raster/ek_drawer_system.h"

#include "raster/ek_blend_rows.h"
#include "raster/ek_drawer_bitmap.h"

namespace ekraster {

void SystemShape(EkBitmap& bitmap, EkColor color, bool filled, const std::function<void(EkWin32DC&)>& draw) {
  EkSysBitmap& target = *bitmap.sysBitmap;
  EkWin32DC dc(target);
  EkWin32Pen pen(1, color, ekos::PS_SOLID);
  EkWin32Brush brush = filled ? EkWin32Brush(color) : EkWin32Brush();
  dc.Select(pen);
  dc.Select(brush);
  draw(dc);
  dc.Deselect(brush);
  dc.Deselect(pen);
  dc.Deselect(target);
}

void SystemBlend(EkBitmap& target, const EkRect& dst, EkBitmap& source, const EkRect& src, int32_t alpha,
                 SystemTiling tiling) {
  InstallSystemBlendRow();
  EkSysBitmap& to = *target.sysBitmap;
  EkSysBitmap& from = *source.alphaSysBitmap;
  EkWin32DC toDc(to);
  EkWin32DC fromDc(from);
  const auto a = static_cast<uint32_t>(alpha) & 255;
  switch (tiling) {
    case SystemTiling::None: toDc.AlphaBlend(dst, fromDc, src, a, 1); break;
    case SystemTiling::Both: toDc.AlphaBlendTile(dst, fromDc, src, a, 1); break;
    case SystemTiling::Down: toDc.AlphaBlendTileV(dst, fromDc, src, a, 1); break;
    case SystemTiling::Across: toDc.AlphaBlendTileH(dst, fromDc, src, a, 1); break;
  }
  fromDc.Deselect(from);
  toDc.Deselect(to);
}

}  // namespace ekraster

void EkDrawerToEkBitmap::CreateBitmap(EkBitmap& bitmap, int32_t width, int32_t height) {
  ekraster::Guarded("EkDrawerToEkBitmap::CreateBitmap", [&] { bitmap.CreateSystemBitmap(width, height, true); });
}

void EkDrawerToEkBitmap::UpdateBitmap(EkBitmap& bitmap) {
  ekraster::Guarded("EkDrawerToEkBitmap::UpdateBitmap", [&] {
    if (bitmap.width > 0 && bitmap.height > 0) bitmap.ReleaseAlphaSysBitmap();
  });
}

bool EkDrawerToEkBitmap::PrepareBitmap(EkBitmap& bitmap) {
  if (bitmap.width <= 0 || bitmap.height <= 0) return false;
  if (bitmap.alphaSysBitmap != nullptr) return true;
  return ekraster::Guarded("EkDrawerToEkBitmap::PrepareBitmap", [&] { bitmap.CreateAlphaSysBitmap(); });
}

void EkDrawerToEkBitmap::FillRectangleGradient(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                               EkColor color1, EkColor color2, int32_t direction, int32_t op) {
  ekraster::Guarded("EkDrawerToEkBitmap::FillRectangleGradient",
                    [&] { FillGradientLines(*this, left, top, right, bottom, color1, color2, direction, op); });
}
