// The software graphics device interface: its objects' table, checks, stock
// objects and pixel access, and the calls that make, read and delete pens,
// brushes and any object (ek_os_gdi_core.h). One lock serialises every call, so
// objects may be shared between threads; objects are checked against the set
// of live ones before use.
#include "os/ek_os_gdi_core.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace ekos {
namespace gdicore {

// Deep copy with a pixel buffer of its own. Use count, selection and stock mark are not taken
// over, and the copy is not entered in the live set.
std::unique_ptr<Bitmap> CloneBitmap(const Bitmap& from) {
  auto copy = std::make_unique<Bitmap>();
  copy->width = from.width;
  copy->height = from.height;
  copy->bpp = from.bpp;
  copy->stride = from.stride;
  copy->bottomUp = from.bottomUp;
  const auto bytes = static_cast<size_t>(from.stride * from.height);
  // An empty bitmap still asks for one byte, since malloc(0) may return null.
  copy->bits = static_cast<uint8_t*>(std::malloc(bytes > 0 ? bytes : 1));
  if (bytes > 0) std::memcpy(copy->bits, from.bits, bytes);
  std::memcpy(copy->table, from.table, sizeof copy->table);
  return copy;
}

Gdi& G() {
  static Gdi* gdi = new Gdi;  // outlives every static destructor that may still draw
  return *gdi;
}

bool FailB(int code) {
  SetLastError(code);
  return false;
}

// Runs the test hook; false when it makes the call fail.
bool Allowed(const char* name, Handle object, std::vector<int64_t> args) {
  GdiCallHook hook;
  {
    // The hook is copied under its lock and run after release, so it may replace itself without
    // deadlock. The calls below ask it before they take G().lock, so it may also call back into
    // this interface.
    Lock l(G().hookLock);
    hook = G().hook;
  }
  if (!hook) return true;
  if (hook(GdiCall{name, object, std::move(args)})) return true;
  SetLastError(EIO);
  return false;
}

void Destroy(Obj* o) {
  // Leaves the live set before the memory goes, so the handle stops validating. The caller must
  // have seen the use count reach zero.
  G().live.erase(o);
  delete o;
}

// A live, undeleted object of one of the kinds (0: any).
Obj* Find(Handle h, uint32_t type, uint32_t type2) {
  auto* o = static_cast<Obj*>(h);
  if (!o) return nullptr;
  // Stock objects are not in the live set, so they are matched by address first.
  for (Obj* s : G().stock)
    if (s == o) return (type == 0 || o->type == type || o->type == type2) ? o : nullptr;
  if (o == G().defaultBitmap) return (type == 0 || type == OBJ_BITMAP) ? o : nullptr;
  // Membership is tested before the first dereference, as a stale handle may point to freed
  // memory. A deleted object that a context still holds is in the set but is refused here.
  if (!G().live.count(o) || o->deleted) return nullptr;
  if (type != 0 && o->type != type && o->type != type2) return nullptr;
  return o;
}

Dc* FindDc(Handle h) { return static_cast<Dc*>(Find(h, OBJ_DC, OBJ_MEMDC)); }

void MakeStock() {
  Gdi& g = G();
  // Slot 0 marks the table as built. Callers hold G().lock, which keeps two threads from filling
  // it at once.
  if (g.stock[0]) return;
  auto brush = [](uint32_t style, COLORREF c) {
    auto* b = new Brush;
    b->style = style;
    b->color = c;
    // The stock mark exempts an object from use counting and makes DeleteObject succeed without
    // doing anything.
    b->stock = true;
    return b;
  };
  auto pen = [](int32_t style, COLORREF c) {
    auto* p = new Pen;
    p->style = style;
    p->color = c;
    p->stock = true;
    return p;
  };
  g.stock[WHITE_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
  g.stock[1] = brush(BS_SOLID, RGB(192, 192, 192));
  g.stock[2] = brush(BS_SOLID, RGB(128, 128, 128));
  g.stock[3] = brush(BS_SOLID, RGB(64, 64, 64));
  g.stock[BLACK_BRUSH] = brush(BS_SOLID, 0);
  g.stock[NULL_BRUSH] = brush(BS_NULL, 0);
  g.stock[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
  g.stock[BLACK_PEN] = pen(PS_SOLID, 0);
  g.stock[NULL_PEN] = pen(PS_NULL, 0);
  auto* bm = new Bitmap;
  bm->width = bm->height = 1;
  bm->stride = 4;
  bm->bits = static_cast<uint8_t*>(std::calloc(1, 4));
  bm->stock = true;
  g.defaultBitmap = bm;
}

// Use counts keep a deleted object alive while a context holds it.
void Use(Obj* o) {
  if (o && !o->stock) ++o->uses;
}
void Unuse(Obj* o) {
  if (!o || o->stock) return;
  // Completes a deferred deletion: a pen selected once and then deleted has uses 1; releasing it
  // gives 0 and frees it. Every call must pair with an earlier Use.
  if (--o->uses == 0 && o->deleted) Destroy(o);
}

void ReleaseSelections(Dc* dc) {
  // Must precede Unuse, which may free the bitmap. The pointers are cleared below so that a second
  // call releases nothing twice.
  if (dc->bitmap && dc->bitmap->selectedIn == dc) dc->bitmap->selectedIn = nullptr;
  Unuse(dc->bitmap);
  Unuse(dc->pen);
  Unuse(dc->brush);
  dc->bitmap = nullptr;
  dc->pen = nullptr;
  dc->brush = nullptr;
}

Dc* NewDc(Dc::Kind kind, Handle hwnd) {
  MakeStock();
  auto* dc = Add(new Dc(kind));
  dc->hwnd = hwnd;
  // Assigned without Use, because stock objects are not counted.
  dc->pen = static_cast<Pen*>(G().stock[BLACK_PEN]);
  dc->brush = static_cast<Brush*>(G().stock[WHITE_BRUSH]);
  if (kind == Dc::Memory) dc->bitmap = G().defaultBitmap;
  return dc;
}

// Blue takes the lowest byte: r 0x11, g 0x22, b 0x33, a 0xFF pack to 0xFF112233.
uint32_t Pack(Pixel p) { return uint32_t{p.b} | (uint32_t{p.g} << 8) | (uint32_t{p.r} << 16) | (uint32_t{p.a} << 24); }
Pixel Unpack(uint32_t v) {
  return Pixel{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
               static_cast<uint8_t>(v >> 24)};
}

void FromBitmap(Target& t, Bitmap* bm) {
  t.width = bm->width;
  t.height = bm->height;
  t.bpp = bm->bpp;
  t.table = bm->table;
  // Row y lies at row0 + y * stride for both orders. Bottom-up with height 3 and stride 8 gives
  // row0 = bits + 16 and stride -8, so row 2 is at bits + 0.
  t.stride = bm->bottomUp ? -bm->stride : bm->stride;
  t.row0 = bm->bottomUp ? bm->bits + (bm->height - 1) * bm->stride : bm->bits;
}

// The context's pixels. A window context locks the surface while the target
// lives; share gives a target of the same window to use instead of a second lock.
void FromDc(Target& t, Dc* dc, const Target* share) {
  // Points into the context, so the target must not outlive the context's clip. It is set before
  // sharing is considered: two targets on one window keep their own clips.
  t.clip = dc->clip ? &*dc->clip : nullptr;
  if (dc->kind == Dc::Memory) {
    FromBitmap(t, dc->bitmap);
  } else if (dc->kind == Dc::Window) {
    // The shared target holds no lock itself, so share must outlive it.
    if (share && share->hwnd == dc->hwnd) {
      t.row0 = share->row0;
      t.stride = share->stride;
      t.width = share->width;
      t.height = share->height;
      return;
    }
    t.surface = std::make_unique<SurfaceLock>(dc->hwnd);
    // The window is recorded after this check, so a target whose lock failed does not pass its
    // pixels on through share.
    if (!t.surface->Valid()) return;
    t.hwnd = dc->hwnd;
    t.row0 = reinterpret_cast<uint8_t*>(t.surface->pixels);
    // The surface counts its stride in pixels of 4 bytes: 100 becomes 400. Widening first keeps
    // the product from overflowing 32 bits.
    t.stride = int64_t{t.surface->stride} * 4;
    t.width = t.surface->width;
    t.height = t.surface->height;
  }
}

}  // namespace gdicore

using namespace gdicore;

// ---------------------------------------------------------------- objects

void SetGdiCallHook(GdiCallHook hook) {
  Lock l(G().hookLock);
  // A call that copied the previous hook beforehand may still run it after this returns.
  G().hook = std::move(hook);
}

int64_t GdiObjectCount() {
  Lock l(G().lock);
  // Includes deleted objects that a context still holds; stock objects are not counted.
  return static_cast<int64_t>(G().live.size());
}

Handle CreatePen(int32_t style, int32_t width, COLORREF color) {
  if (!Allowed("CreatePen", nullptr, {style, width, color})) return nullptr;
  if (style != PS_SOLID && style != PS_NULL) return Fail<void>(EINVAL);
  Lock l(G().lock);
  auto* p = Add(new Pen);
  p->style = style;
  p->width = width;
  // Drops the top byte, so 0xFF0000FF is stored as 0x0000FF.
  p->color = color & 0xFFFFFF;
  return p;
}

Handle CreateSolidBrush(COLORREF color) {
  if (!Allowed("CreateSolidBrush", nullptr, {color})) return nullptr;
  Lock l(G().lock);
  auto* b = Add(new Brush);
  b->color = color & 0xFFFFFF;
  return b;
}

Handle GetStockObject(int32_t which) {
  if (!Allowed("GetStockObject", nullptr, {which})) return nullptr;
  Lock l(G().lock);
  MakeStock();
  if (which < 0 || which > NULL_PEN) return Fail<void>(EINVAL);
  return G().stock[which];
}

bool DeleteObject(Handle object) {
  if (!Allowed("DeleteObject", object)) return false;
  Lock l(G().lock);
  Obj* o = Find(object);
  // Contexts and icons are refused here like unknown handles. So is a second deletion of an object
  // still in use, as Find no longer returns it.
  if (!o || o->type == OBJ_DC || o->type == OBJ_MEMDC || o->type == kObjIcon) return FailB(EBADF);
  if (o->stock) return true;
  o->deleted = true;
  // While a context holds the object it stays allocated, and the last Unuse frees it.
  if (o->uses == 0) Destroy(o);
  return true;
}

uint32_t GetObjectType(Handle object) {
  Lock l(G().lock);
  Obj* o = Find(object);
  // Icons read as 0, like an invalid handle; the last error is not touched.
  return o && o->type != kObjIcon ? o->type : 0;
}

int32_t GetObject(Handle object, int32_t size, void* out) {
  Lock l(G().lock);
  Obj* o = Find(object);
  if (!o) return (SetLastError(EBADF), 0);
  auto give = [&](const auto& value) -> int32_t {
    auto need = static_cast<int32_t>(sizeof value);
    // A null buffer asks for the size needed. A buffer that is too small gets nothing, and a
    // larger one is filled just up to that size.
    if (!out) return need;
    if (size < need) return (SetLastError(EINVAL), 0);
    std::memcpy(out, &value, sizeof value);
    return need;
  };
  switch (o->type) {
    case OBJ_BITMAP: {
      auto* bm = static_cast<Bitmap*>(o);
      BITMAP b;
      b.bmWidth = bm->width;
      b.bmHeight = bm->height;
      b.bmWidthBytes = static_cast<int32_t>(bm->stride);
      b.bmBitsPixel = static_cast<uint16_t>(bm->bpp);
      // The bitmap's own pixels and not a copy: the pointer is valid while the bitmap lives.
      b.bmBits = bm->bits;
      return give(b);
    }
    case OBJ_PEN: {
      auto* p = static_cast<Pen*>(o);
      LOGPEN lp;
      lp.lopnStyle = static_cast<uint32_t>(p->style);
      lp.lopnWidth.x = p->width;
      lp.lopnColor = p->color;
      return give(lp);
    }
    case OBJ_BRUSH: {
      auto* b = static_cast<Brush*>(o);
      LOGBRUSH lb;
      lb.lbStyle = b->style;
      lb.lbColor = b->color;
      return give(lb);
    }
    default: return (SetLastError(EINVAL), 0);
  }
}

}  // namespace ekos
