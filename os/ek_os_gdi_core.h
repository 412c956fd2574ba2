// The software graphics device interface's objects and the helpers its files
// share. Private to os/: the interface is split by the kinds of object it
// stands in for over ek_os_gdi*.cpp, and only those include it. One lock
// (Gdi::lock) serialises every call; objects are checked against the set of
// live ones before use.
#pragma once

#include "os/ek_os_files.h"
#include "os/ek_os_gdi.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

namespace ekos::gdicore {

constexpr uint32_t kObjIcon = 0x100;
constexpr int64_t kMaxPixels = int64_t{1} << 30;

struct Obj {
  explicit Obj(uint32_t t) : type(t) {}
  virtual ~Obj() = default;
  uint32_t type;
  bool stock = false;
  bool deleted = false;
  int32_t uses = 0;  // selections into contexts
};

struct Pen : Obj {
  Pen() : Obj(OBJ_PEN) {}
  int32_t style = PS_SOLID;
  int32_t width = 1;
  COLORREF color = 0;
};

struct Brush : Obj {
  Brush() : Obj(OBJ_BRUSH) {}
  uint32_t style = BS_SOLID;
  COLORREF color = 0;
};

struct Dc;

struct Bitmap : Obj {
  Bitmap() : Obj(OBJ_BITMAP) {}
  ~Bitmap() override { std::free(bits); }
  int32_t width = 0;
  int32_t height = 0;
  int32_t bpp = 32;
  int64_t stride = 0;  // bytes per row
  bool bottomUp = false;
  uint8_t* bits = nullptr;
  uint32_t table[256] = {};
  Dc* selectedIn = nullptr;
};

std::unique_ptr<Bitmap> CloneBitmap(const Bitmap& from);

struct Rgn : Obj {
  Rgn() : Obj(OBJ_REGION) {}
  Region region;
};

struct Dc : Obj {
  enum Kind { Memory, Window, Screen };
  explicit Dc(Kind k) : Obj(k == Memory ? OBJ_MEMDC : OBJ_DC), kind(k) {}
  Kind kind;
  Handle hwnd = nullptr;
  Bitmap* bitmap = nullptr;
  Pen* pen = nullptr;
  Brush* brush = nullptr;
  std::optional<Region> clip;
};

struct Icon : Obj {
  Icon() : Obj(kObjIcon) {}
  CursorImage image;
  std::unique_ptr<Bitmap> color, mask;  // copies of what it was made from
};

struct Gdi {
  std::mutex lock;
  std::unordered_set<Obj*> live;
  Obj* stock[9] = {};
  Bitmap* defaultBitmap = nullptr;
  std::mutex hookLock;
  GdiCallHook hook;
  std::atomic<AlphaBlendRowFn> blendRow{AlphaBlendRowScalar};
};

Gdi& G();

using Lock = std::lock_guard<std::mutex>;

template <class T>
T* Fail(int code, T* value = nullptr) {
  SetLastError(code);
  return value;
}
bool FailB(int code);

bool Allowed(const char* name, Handle object, std::vector<int64_t> args = {});

template <class T>
T* Add(T* object) {
  G().live.insert(object);
  return object;
}

void Destroy(Obj* o);

Obj* Find(Handle h, uint32_t type = 0, uint32_t type2 = 0);
Dc* FindDc(Handle h);
void MakeStock();

void Use(Obj* o);
void Unuse(Obj* o);
void ReleaseSelections(Dc* dc);
Dc* NewDc(Dc::Kind kind, Handle hwnd);

struct Pixel {
  uint8_t b, g, r, a;
};

uint32_t Pack(Pixel p);
Pixel Unpack(uint32_t v);

// What a call draws on or reads from: a bitmap's rows or a window's surface.
struct Target {
  uint8_t* row0 = nullptr;
  int64_t stride = 0;  // bytes, negative for bottom-up bitmaps
  int32_t width = 0;
  int32_t height = 0;
  int32_t bpp = 32;
  const uint32_t* table = nullptr;
  const Region* clip = nullptr;
  Handle hwnd = nullptr;
  std::unique_ptr<SurfaceLock> surface;
  RECT dirty{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

  bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  bool Writable(int64_t x, int64_t y) const {
    return Inside(x, y) && (!clip || clip->Contains(static_cast<int32_t>(x), static_cast<int32_t>(y)));
  }
  uint8_t* At(int64_t x, int64_t y) const { return row0 + y * stride + x * (bpp / 8); }
  Pixel Read(int64_t x, int64_t y) const {
    if (bpp == 8) return Unpack(table[*At(x, y)]);
    Pixel p;
    std::memcpy(&p, At(x, y), 4);
    return p;
  }
  void Mark(int64_t x, int64_t y) {
    auto xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y);
    dirty.left = std::min(dirty.left, xi);
    dirty.top = std::min(dirty.top, yi);
    dirty.right = std::max(dirty.right, xi + 1);
    dirty.bottom = std::max(dirty.bottom, yi + 1);
  }
  void Write(int64_t x, int64_t y, Pixel p) {
    std::memcpy(At(x, y), &p, 4);
    Mark(x, y);
  }
  // Shapes write B, G and R and keep the alpha: the pixel's bytes for a COLORREF.
  static uint32_t ShapeBytes(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
  static void StoreShape(uint8_t* d, uint32_t bgr) {
    uint32_t v;
    std::memcpy(&v, d, 4);
    v = (v & 0xFF000000u) | bgr;
    std::memcpy(d, &v, 4);
  }
  void StoreColor(int64_t x, int64_t y, COLORREF c) { StoreShape(At(x, y), ShapeBytes(c)); }
  void WriteColor(int64_t x, int64_t y, COLORREF c) {
    StoreColor(x, y, c);
    Mark(x, y);
  }
  // The pixels from x0 up to x1 of row y that the clip lets through.
  void WriteColorRun(int64_t y, int64_t x0, int64_t x1, COLORREF c) {
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, width);
    if (x1 <= x0 || y < 0 || y >= height) return;
    const uint32_t bgr = ShapeBytes(c);
    auto run = [&](int64_t a, int64_t b) {
      uint8_t* d = At(a, y);
      for (int64_t n = b - a; n > 0; --n, d += 4) StoreShape(d, bgr);
      Mark(a, y);
      Mark(b - 1, y);
    };
    if (clip)
      clip->ForEachRun(static_cast<int32_t>(y), x0, x1, run);
    else
      run(x0, x1);
  }
  // Shows a window context's changes.
  void Present() {
    surface.reset();
    if (hwnd && dirty.left < dirty.right) PresentWindowSurface(hwnd, &dirty);
  }
};

void FromBitmap(Target& t, Bitmap* bm);

void FromDc(Target& t, Dc* dc, const Target* share = nullptr);

// The kind of a region (NULLREGION, SIMPLEREGION, COMPLEXREGION).
int32_t KindOf(const Region& r);

}  // namespace ekos::gdicore
