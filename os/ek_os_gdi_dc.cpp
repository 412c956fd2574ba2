// The software graphics device interface: device contexts and what is
// selected into them.
#include "os/ek_os_gdi_core.h"

#include <cerrno>

namespace ekos {

using namespace gdicore;

// ---------------------------------------------------------------- contexts

Handle CreateCompatibleDC(Handle hdc) {
  if (!Allowed("CreateCompatibleDC", hdc)) return nullptr;
  Lock l(G().lock);
  // The given context is only checked; nothing from it is passed on to the new one.
  if (hdc && !FindDc(hdc)) return Fail<void>(EBADF);
  return NewDc(Dc::Memory, nullptr);
}

Handle GetDC(Handle hwnd) {
  if (!Allowed("GetDC", hwnd)) return nullptr;
  if (hwnd && !IsWindow(hwnd)) return Fail<void>(EBADF);
  Lock l(G().lock);
  return NewDc(hwnd ? Dc::Window : Dc::Screen, hwnd);
}

namespace {
bool DropDc(Handle hdc, bool memory) {
  Lock l(G().lock);
  Dc* dc = FindDc(hdc);
  // Keeps the two ways of ending a context apart: DeleteDC accepts only memory contexts, ReleaseDC
  // only window and screen ones.
  if (!dc || (dc->kind == Dc::Memory) != memory) return FailB(EBADF);
  // Must come before Destroy, since it works on the context itself.
  ReleaseSelections(dc);
  Destroy(dc);
  return true;
}
}  // namespace

bool DeleteDC(Handle hdc) {
  if (!Allowed("DeleteDC", hdc)) return false;
  return DropDc(hdc, true);
}

int32_t ReleaseDC(Handle hwnd, Handle hdc) {
  if (!Allowed("ReleaseDC", hdc, {reinterpret_cast<intptr_t>(hwnd)})) return 0;
  return DropDc(hdc, false) ? 1 : 0;
}

void InstallGdiDcHooks() {
  // Both hooks go through the public calls, so the test hook and the lock apply to them too.
  SetWindowDcHooks([](Handle hwnd) { return GetDC(hwnd); }, [](Handle hwnd, Handle hdc) { ReleaseDC(hwnd, hdc); });
}

Handle SelectObject(Handle hdc, Handle object) {
  if (!Allowed("SelectObject", hdc, {reinterpret_cast<intptr_t>(object)})) return nullptr;
  int32_t regionKind = 0;
  {
    Lock l(G().lock);
    Dc* dc = FindDc(hdc);
    Obj* o = Find(object);
    if (!dc || !o) return Fail<void>(EBADF);
    switch (o->type) {
      case OBJ_PEN: {
        Obj* old = dc->pen;
        // The new pen is counted before the old one is let go. Reselecting the same pen then takes
        // its count from 1 to 2 and back, never through zero.
        Use(o);
        dc->pen = static_cast<Pen*>(o);
        Unuse(old);
        return old;
      }
      case OBJ_BRUSH: {
        Obj* old = dc->brush;
        Use(o);
        dc->brush = static_cast<Brush*>(o);
        Unuse(old);
        return old;
      }
      case OBJ_BITMAP: {
        auto* bm = static_cast<Bitmap*>(o);
        if (dc->kind != Dc::Memory) return Fail<void>(EINVAL);
        // Needed before the next test, which would otherwise refuse a bitmap already selected in
        // this very context.
        if (bm == dc->bitmap) return bm;
        if (bm->selectedIn) return Fail<void>(EINVAL);
        Bitmap* old = dc->bitmap;
        if (old->selectedIn == dc) old->selectedIn = nullptr;
        // Stock bitmaps record no owner, so several contexts can hold one at once.
        if (!bm->stock) bm->selectedIn = dc;
        Use(bm);
        dc->bitmap = bm;
        dc->clip.reset();  // the clip belongs to the old pixels
        Unuse(old);
        return old;
      }
      case OBJ_REGION:
        // The clip is a copy, so the region is not counted as in use and later changes to it do
        // not reach this context.
        dc->clip = static_cast<Rgn*>(o)->region;
        regionKind = KindOf(*dc->clip);
        break;
      default: return Fail<void>(EINVAL);
    }
  }
  // This is a small number, not an object; it must not be selected back.
  return reinterpret_cast<Handle>(static_cast<intptr_t>(regionKind));
}

int32_t SelectClipRgn(Handle hdc, Handle region) {
  if (!Allowed("SelectClipRgn", hdc, {reinterpret_cast<intptr_t>(region)})) return RGN_ERROR;
  Lock l(G().lock);
  Dc* dc = FindDc(hdc);
  if (!dc) return (SetLastError(EBADF), RGN_ERROR);
  if (!region) {
    dc->clip.reset();
    return SIMPLEREGION;
  }
  // Looked up before the clip is touched, so a bad handle leaves the former clip in place.
  auto* r = static_cast<Rgn*>(Find(region, OBJ_REGION));
  if (!r) return (SetLastError(EBADF), RGN_ERROR);
  dc->clip = r->region;
  return KindOf(r->region);
}

}  // namespace ekos
