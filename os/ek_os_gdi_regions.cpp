// The software graphics device interface: regions.
#include "os/ek_os_gdi_core.h"

#include <cerrno>

namespace ekos {

namespace gdicore {

// Compares the region with the full rectangle of its own bounds: an L shape lacks some of those
// pixels and is therefore complex. The empty case has to be answered first, as an empty region is
// a kind of its own.
int32_t KindOf(const Region& r) {
  if (r.Empty()) return NULLREGION;
  RECT b = r.Bounds();
  return r == Region::Rectangle(b.left, b.top, b.right, b.bottom) ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace gdicore

using namespace gdicore;

Handle CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!Allowed("CreateRectRgn", nullptr, {left, top, right, bottom})) return nullptr;
  auto* r = new Rgn;
  // Corners may come in any order: (10, 10, 2, 4) becomes (2, 4, 10, 10).
  r->region =
      Region::Rectangle(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
  Lock l(G().lock);
  return Add(r);
}

Handle CreateEllipticRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!Allowed("CreateEllipticRgn", nullptr, {left, top, right, bottom})) return nullptr;
  auto* r = new Rgn;
  r->region =
      Region::Ellipse(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
  // The lock starts here because nobody else can reach the new object until Add gives it a handle.
  Lock l(G().lock);
  return Add(r);
}

int32_t CombineRgn(Handle dest, Handle src1, Handle src2, int32_t mode) {
  if (!Allowed("CombineRgn", dest, {mode})) return RGN_ERROR;
  Lock l(G().lock);
  auto* d = static_cast<Rgn*>(Find(dest, OBJ_REGION));
  auto* a = static_cast<Rgn*>(Find(src1, OBJ_REGION));
  // RGN_COPY ignores src2, so b stands in as a and the null check below passes even without a
  // second source.
  auto* b = mode == RGN_COPY ? a : static_cast<Rgn*>(Find(src2, OBJ_REGION));
  if (!d || !a || !b) return (SetLastError(EBADF), RGN_ERROR);
  if (mode < RGN_AND || mode > RGN_COPY) return (SetLastError(EINVAL), RGN_ERROR);
  // Combining into a separate region lets dest also be src1 or src2: the old contents are still
  // read while the result is built, and dest changes only at the end.
  Region result = a->region;
  if (mode != RGN_COPY) result.Combine(b->region, mode);
  d->region = std::move(result);
  return KindOf(d->region);
}

int32_t GetRgnBox(Handle region, RECT* box) {
  Lock l(G().lock);
  auto* r = static_cast<Rgn*>(Find(region, OBJ_REGION));
  if (!r || !box) return (SetLastError(r ? EINVAL : EBADF), RGN_ERROR);
  *box = r->region.Bounds();
  return KindOf(r->region);
}

bool PtInRegion(Handle region, int32_t x, int32_t y) {
  Lock l(G().lock);
  auto* r = static_cast<Rgn*>(Find(region, OBJ_REGION));
  // A bad handle gives the same false as a point outside.
  return r && r->region.Contains(x, y);
}

const Region* RegionPixels(Handle region) {
  Lock l(G().lock);
  auto* r = static_cast<Rgn*>(Find(region, OBJ_REGION));
  return r ? &r->region : nullptr;
}

}  // namespace ekos
