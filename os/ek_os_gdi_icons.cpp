// The software graphics device interface: icons and cursors.
#include "os/ek_os_gdi_core.h"

#include <cerrno>

namespace ekos {

using namespace gdicore;

// ---------------------------------------------------------------- cursors

Handle CreateIconIndirect(const ICONINFO* info) {
  if (!info) return Fail<void>(EINVAL);
  if (!Allowed("CreateIconIndirect", info->hbmColor)) return nullptr;
  Lock l(G().lock);
  auto* color = static_cast<Bitmap*>(Find(info->hbmColor, OBJ_BITMAP));
  auto* mask = static_cast<Bitmap*>(Find(info->hbmMask, OBJ_BITMAP));
  // Both bitmaps are required: an icon with only a mask is refused with EBADF, just like a stale
  // handle.
  if (!color || !mask) return Fail<void>(EBADF);
  Target c, m;
  FromBitmap(c, color);
  FromBitmap(m, mask);
  auto* icon = new Icon;
  CursorImage& image = icon->image;
  image.width = color->width;
  image.height = color->height;
  image.hotX = static_cast<int32_t>(info->xHotspot);
  image.hotY = static_cast<int32_t>(info->yHotspot);
  image.isIcon = info->fIcon;
  // The product is taken in 64 bits, since 70000 by 70000 pixels would already overflow an
  // int32_t.
  image.pixels.resize(static_cast<size_t>(int64_t{color->width} * color->height));
  // A colour bitmap whose alpha is zero everywhere is treated as having no alpha channel. One
  // nonzero alpha anywhere keeps the stored values; otherwise every pixel starts opaque (255), or
  // the whole icon would be invisible.
  bool anyAlpha = false;
  for (int64_t y = 0; y < color->height; ++y)
    for (int64_t x = 0; x < color->width; ++x) anyAlpha |= c.Read(x, y).a != 0;
  for (int64_t y = 0; y < color->height; ++y) {
    for (int64_t x = 0; x < color->width; ++x) {
      Pixel p = c.Read(x, y);
      if (!anyAlpha) p.a = 255;
      // The mask may be smaller than the colour bitmap; pixels beyond it keep their alpha.
      if (m.Inside(x, y)) {
        // An 8-bit mask is judged by its raw byte, other depths by the low 24 bits of the packed
        // pixel; nonzero means transparent.
        bool transparent = mask->bpp == 8 ? *m.At(x, y) != 0 : (Pack(m.Read(x, y)) & 0xFFFFFF) != 0;
        if (transparent) p.a = 0;
      }
      image.pixels[static_cast<size_t>(y * color->width + x)] = Pack(p);
    }
  }
  // The merged pixels cannot give the mask back, so copies of both bitmaps stay with the icon for
  // GetIconInfo.
  icon->color = CloneBitmap(*color);
  icon->mask = CloneBitmap(*mask);
  return Add(icon);
}

bool GetIconInfo(Handle icon, ICONINFO* info) {
  if (!info) return FailB(EINVAL);
  if (!Allowed("GetIconInfo", icon)) return false;
  Lock l(G().lock);
  auto* o = static_cast<Icon*>(Find(icon, kObjIcon));
  if (!o) return FailB(EBADF);
  info->fIcon = o->image.isIcon;
  info->xHotspot = static_cast<uint32_t>(o->image.hotX);
  info->yHotspot = static_cast<uint32_t>(o->image.hotY);
  // Each call registers new clones, so what the caller does to these handles leaves the icon
  // unchanged.
  info->hbmColor = Add(CloneBitmap(*o->color).release());
  info->hbmMask = Add(CloneBitmap(*o->mask).release());
  return true;
}

bool DestroyIcon(Handle icon) {
  Lock l(G().lock);
  Obj* o = Find(icon, kObjIcon);
  if (!o) return FailB(EBADF);
  Destroy(o);
  return true;
}

bool GetCursorImage(Handle cursor, CursorImage* image) {
  Lock l(G().lock);
  auto* icon = static_cast<Icon*>(Find(cursor, kObjIcon));
  if (!icon || !image) return FailB(icon ? EINVAL : EBADF);
  *image = icon->image;
  return true;
}

}  // namespace ekos
