// The software graphics device interface. One lock serialises every call, so
// objects may be shared between threads; objects are checked against the set
// of live ones before use.
#include "os/ek_os_gdi.h"

#include "os/ek_os_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>

namespace ekos {
namespace {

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

std::unique_ptr<Bitmap> CloneBitmap(const Bitmap& from) {
  auto copy = std::make_unique<Bitmap>();
  copy->width = from.width;
  copy->height = from.height;
  copy->bpp = from.bpp;
  copy->stride = from.stride;
  copy->bottomUp = from.bottomUp;
  const auto bytes = static_cast<size_t>(from.stride * from.height);
  copy->bits = static_cast<uint8_t*>(std::malloc(bytes > 0 ? bytes : 1));
  if (bytes > 0) std::memcpy(copy->bits, from.bits, bytes);
  std::memcpy(copy->table, from.table, sizeof copy->table);
  return copy;
}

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

Gdi& G() {
  static Gdi* gdi = new Gdi;  // outlives every static destructor that may still draw
  return *gdi;
}

using Lock = std::lock_guard<std::mutex>;

template <class T>
T* Fail(int code, T* value = nullptr) {
  SetLastError(code);
  return value;
}
bool FailB(int code) {
  SetLastError(code);
  return false;
}

// Runs the test hook; false when it makes the call fail.
bool Allowed(const char* name, Handle object, std::vector<int64_t> args = {}) {
  GdiCallHook hook;
  {
    Lock l(G().hookLock);
    hook = G().hook;
  }
  if (!hook) return true;
  if (hook(GdiCall{name, object, std::move(args)})) return true;
  SetLastError(EIO);
  return false;
}

template <class T>
T* Add(T* object) {
  G().live.insert(object);
  return object;
}

void Destroy(Obj* o) {
  G().live.erase(o);
  delete o;
}

// A live, undeleted object of one of the kinds (0: any).
Obj* Find(Handle h, uint32_t type = 0, uint32_t type2 = 0) {
  auto* o = static_cast<Obj*>(h);
  if (!o) return nullptr;
  for (Obj* s : G().stock)
    if (s == o) return (type == 0 || o->type == type || o->type == type2) ? o : nullptr;
  if (o == G().defaultBitmap) return (type == 0 || type == OBJ_BITMAP) ? o : nullptr;
  if (!G().live.count(o) || o->deleted) return nullptr;
  if (type != 0 && o->type != type && o->type != type2) return nullptr;
  return o;
}

Dc* FindDc(Handle h) { return static_cast<Dc*>(Find(h, OBJ_DC, OBJ_MEMDC)); }

void MakeStock() {
  Gdi& g = G();
  if (g.stock[0]) return;
  auto brush = [](uint32_t style, COLORREF c) {
    auto* b = new Brush;
    b->style = style;
    b->color = c;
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
  if (--o->uses == 0 && o->deleted) Destroy(o);
}

void ReleaseSelections(Dc* dc) {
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
  dc->pen = static_cast<Pen*>(G().stock[BLACK_PEN]);
  dc->brush = static_cast<Brush*>(G().stock[WHITE_BRUSH]);
  if (kind == Dc::Memory) dc->bitmap = G().defaultBitmap;
  return dc;
}

// ---------------------------------------------------------------- pixels

struct Pixel {
  uint8_t b, g, r, a;
};

uint32_t Pack(Pixel p) {
  return uint32_t{p.b} | (uint32_t{p.g} << 8) | (uint32_t{p.r} << 16) | (uint32_t{p.a} << 24);
}
Pixel Unpack(uint32_t v) {
  return Pixel{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
               static_cast<uint8_t>(v >> 24)};
}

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

void FromBitmap(Target& t, Bitmap* bm) {
  t.width = bm->width;
  t.height = bm->height;
  t.bpp = bm->bpp;
  t.table = bm->table;
  t.stride = bm->bottomUp ? -bm->stride : bm->stride;
  t.row0 = bm->bottomUp ? bm->bits + (bm->height - 1) * bm->stride : bm->bits;
}

// The context's pixels. A window context locks the surface while the target
// lives; share gives a target of the same window to use instead of a second lock.
void FromDc(Target& t, Dc* dc, const Target* share = nullptr) {
  t.clip = dc->clip ? &*dc->clip : nullptr;
  if (dc->kind == Dc::Memory) {
    FromBitmap(t, dc->bitmap);
  } else if (dc->kind == Dc::Window) {
    if (share && share->hwnd == dc->hwnd) {
      t.row0 = share->row0;
      t.stride = share->stride;
      t.width = share->width;
      t.height = share->height;
      return;
    }
    t.surface = std::make_unique<SurfaceLock>(dc->hwnd);
    if (!t.surface->Valid()) return;
    t.hwnd = dc->hwnd;
    t.row0 = reinterpret_cast<uint8_t*>(t.surface->pixels);
    t.stride = int64_t{t.surface->stride} * 4;
    t.width = t.surface->width;
    t.height = t.surface->height;
  }
}

// ---------------------------------------------------------------- shapes

using Span = std::pair<int64_t, int64_t>;  // [x0, x1)

// The row of the ellipse inscribed in (l, t, r, b): pixels whose centres lie inside.
Span EllipseRow(int64_t l, int64_t t, int64_t r, int64_t b, int64_t y) {
  if (r <= l || b <= t || y < t || y >= b) return {0, 0};
  double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
  double dy = (y + 0.5 - cy) / ry;
  double q = 1.0 - dy * dy;
  if (q < 0) return {0, 0};
  double half = rx * std::sqrt(q);
  auto x0 = static_cast<int64_t>(std::ceil(cx - half - 0.5));
  auto x1 = static_cast<int64_t>(std::floor(cx + half - 0.5)) + 1;
  return {std::max(x0, l), std::min(x1, r)};
}


// A shape with one run per row between top and bottom: the pen draws its
// 4-connected border, the brush the rest.
template <class RowFn>
void DrawRows(Target& t, Dc* dc, int64_t top, int64_t bottom, RowFn row) {
  bool pen = dc->pen->style != PS_NULL, brush = dc->brush->style != BS_NULL;
  auto at = [&](int64_t y) { return (y < top || y >= bottom) ? Span{0, 0} : row(y); };
  for (int64_t y = std::max<int64_t>(top, 0); y < std::min<int64_t>(bottom, t.height); ++y) {
    Span s = at(y);
    if (s.first >= s.second) continue;
    Span up = at(y - 1), down = at(y + 1);
    // The interior: inside the run's ends and below and above the next rows'
    // runs; the rest of the run is border. An outline visits no interior pixel.
    int64_t inner0 = std::max({s.first + 1, up.first, down.first});
    int64_t inner1 = std::min({s.second - 1, up.second, down.second});
    if (inner1 <= inner0 || up.first >= up.second || down.first >= down.second) inner0 = inner1 = s.second;
    if (pen) t.WriteColorRun(y, s.first, inner0, dc->pen->color);
    if (brush) t.WriteColorRun(y, inner0, inner1, dc->brush->color);
    if (pen) t.WriteColorRun(y, inner1, s.second, dc->pen->color);
  }
}

// Calls plot for the pixels of the line from (x0, y0) to (x1, y1), both ends
// included, that fall inside the target: one pixel per step of the longer axis.
template <class Plot>
void LinePixels(const Target& t, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Plot plot) {
  int64_t dx = x1 - x0, dy = y1 - y0;
  bool steep = std::llabs(dy) > std::llabs(dx);
  int64_t a0 = steep ? y0 : x0, a1 = steep ? y1 : x1, b0 = steep ? x0 : y0, b1 = steep ? x1 : y1;
  if (a1 < a0) {
    std::swap(a0, a1);
    std::swap(b0, b1);
  }
  int64_t da = a1 - a0, db = b1 - b0;
  int64_t limit = steep ? t.height : t.width;
  for (int64_t a = std::max<int64_t>(a0, 0); a <= std::min<int64_t>(a1, limit - 1); ++a) {
    int64_t b = b0;
    if (da > 0) {
      // round-half-up of b0 + (a - a0) * db / da
      __int128 num = static_cast<__int128>(2 * (a - a0)) * db + da;
      __int128 q = num / (2 * da);
      if (num % (2 * da) != 0 && num < 0) --q;
      b = b0 + static_cast<int64_t>(q);
    }
    plot(steep ? b : a, steep ? a : b);
  }
}

// Validates the context and makes its target; null when the call cannot draw.
Dc* DrawingDc(Handle hdc, Target& t) {
  Dc* dc = FindDc(hdc);
  if (!dc) return Fail<Dc>(EBADF);
  FromDc(t, dc);
  if (t.row0 && t.bpp != 32) return Fail<Dc>(EINVAL);
  return dc;
}

// ---------------------------------------------------------------- transfers

// Copies or blends the source rectangle onto the destination rectangle with
// nearest-pixel scaling; each is a size above 0.
template <class Op>
void Transfer(Target& d, int64_t x, int64_t y, int64_t w, int64_t h, const Target& s, int64_t sx, int64_t sy,
              int64_t sw, int64_t sh, Op op) {
  for (int64_t j = std::max<int64_t>(0, -y); j < h && y + j < d.height; ++j) {
    int64_t syj = sy + ((2 * j + 1) * sh) / (2 * h);
    if (syj < 0 || syj >= s.height) continue;
    for (int64_t i = std::max<int64_t>(0, -x); i < w && x + i < d.width; ++i) {
      int64_t sxi = sx + ((2 * i + 1) * sw) / (2 * w);
      if (sxi < 0 || sxi >= s.width || !d.Writable(x + i, y + j)) continue;
      d.Write(x + i, y + j, op(s.Read(sxi, syj), d.Read(x + i, y + j)));
    }
  }
}

// The row kernel over each run of writable pixels of row y from x0 up to
// x1; source holds the pixels for x0 on.
void KernelRuns(Target& d, int64_t y, int64_t x0, int64_t x1, const uint32_t* source, AlphaBlendRowFn kernel,
                uint32_t alpha) {
  auto run = [&](int64_t a, int64_t b) {
    kernel(reinterpret_cast<uint32_t*>(d.At(a, y)), source + (a - x0), static_cast<int32_t>(b - a), alpha);
    d.Mark(a, y);
    d.Mark(b - 1, y);
  };
  if (d.clip)
    d.clip->ForEachRun(static_cast<int32_t>(y), x0, x1, run);
  else
    run(x0, x1);
}

// Unscaled 32-bit rows: the row kernel over each run of writable pixels.
void TransferRows(Target& d, int64_t x, int64_t y, int64_t w, int64_t h, const Target& s, int64_t sx, int64_t sy,
                  AlphaBlendRowFn kernel, uint32_t alpha) {
  const int64_t i0 = std::max({int64_t{0}, -x, -sx});
  const int64_t i1 = std::min({w, int64_t{d.width} - x, int64_t{s.width} - sx});
  if (i1 <= i0) return;
  const int64_t j0 = std::max({int64_t{0}, -y, -sy});
  const int64_t j1 = std::min({h, int64_t{d.height} - y, int64_t{s.height} - sy});
  for (int64_t j = j0; j < j1; ++j)
    KernelRuns(d, y + j, x + i0, x + i1, reinterpret_cast<const uint32_t*>(s.At(i0 + sx, sy + j)), kernel, alpha);
}

// Scaled 32-bit rows, sampled as Transfer samples them: each distinct source
// row is gathered once at the destination's width, then the row kernel runs
// over each run of writable pixels. The source rectangle lies inside the
// source.
void TransferRowsScaled(Target& d, int64_t x, int64_t y, int64_t w, int64_t h, const Target& s, int64_t sx,
                        int64_t sy, int64_t sw, int64_t sh, AlphaBlendRowFn kernel, uint32_t alpha) {
  const int64_t i0 = std::max<int64_t>(0, -x), i1 = std::min<int64_t>(w, int64_t{d.width} - x);
  if (i1 <= i0) return;
  std::vector<int64_t> columns(static_cast<size_t>(i1 - i0));
  for (int64_t i = i0; i < i1; ++i) columns[static_cast<size_t>(i - i0)] = sx + ((2 * i + 1) * sw) / (2 * w);
  std::vector<uint32_t> row(columns.size());
  int64_t gathered = -1;
  for (int64_t j = std::max<int64_t>(0, -y); j < h && y + j < d.height; ++j) {
    const int64_t syj = sy + ((2 * j + 1) * sh) / (2 * h);
    if (syj != gathered) {
      for (size_t k = 0; k < columns.size(); ++k) std::memcpy(&row[k], s.At(columns[k], syj), 4);
      gathered = syj;
    }
    KernelRuns(d, y + j, x + i0, x + i1, row.data(), kernel, alpha);
  }
}

// rows: a kernel for transfers between 32-bit pixels, or null; scaled
// transfers use it only for a source rectangle inside the source.
template <class Op>
bool TransferCall(Handle dest, int64_t x, int64_t y, int64_t w, int64_t h, Handle src, int64_t sx, int64_t sy,
                  int64_t sw, int64_t sh, bool sourceInside, Op op, AlphaBlendRowFn rows = nullptr,
                  uint32_t alpha = 0) {
  Lock l(G().lock);
  Dc* ddc = FindDc(dest);
  Dc* sdc = FindDc(src);
  if (!ddc || !sdc) return FailB(EBADF);
  if (w < 0 || h < 0 || sw < 0 || sh < 0) return FailB(EINVAL);
  Target d;
  FromDc(d, ddc);
  if (d.row0 && d.bpp != 32) return FailB(EINVAL);
  Target s;
  FromDc(s, sdc, &d);
  if (sourceInside && (sx < 0 || sy < 0 || sx + sw > s.width || sy + sh > s.height)) return FailB(EINVAL);
  if (w == 0 || h == 0 || sw == 0 || sh == 0 || !d.row0 || !s.row0) return true;
  // A transfer within one set of pixels reads from a copy of the source.
  std::vector<uint32_t> copy;
  Target snapshot;
  const Target* from = &s;
  if (s.row0 == d.row0) {
    int64_t x0 = std::max<int64_t>(sx, 0), y0 = std::max<int64_t>(sy, 0);
    int64_t x1 = std::min<int64_t>(sx + sw, s.width), y1 = std::min<int64_t>(sy + sh, s.height);
    if (x1 <= x0 || y1 <= y0) return true;
    copy.resize(static_cast<size_t>((x1 - x0) * (y1 - y0)));
    for (int64_t yy = y0; yy < y1; ++yy)
      for (int64_t xx = x0; xx < x1; ++xx) copy[(yy - y0) * (x1 - x0) + (xx - x0)] = Pack(s.Read(xx, yy));
    snapshot.row0 = reinterpret_cast<uint8_t*>(copy.data());
    snapshot.stride = (x1 - x0) * 4;
    snapshot.width = static_cast<int32_t>(x1 - x0);
    snapshot.height = static_cast<int32_t>(y1 - y0);
    sx -= x0;
    sy -= y0;
    from = &snapshot;
  }
  if (rows && from == &s && s.bpp == 32 && w == sw && h == sh)
    TransferRows(d, x, y, w, h, s, sx, sy, rows, alpha);
  else if (rows && sourceInside && from == &s && s.bpp == 32)
    TransferRowsScaled(d, x, y, w, h, s, sx, sy, sw, sh, rows, alpha);
  else
    Transfer(d, x, y, w, h, *from, sx, sy, sw, sh, op);
  d.Present();
  return true;
}

Pixel Copy(Pixel s, Pixel) { return s; }

// SRCCOPY between 32-bit pixels: whole rows at once.
void CopyRow(uint32_t* row, const uint32_t* source, int32_t count, uint32_t) {
  std::memcpy(row, source, static_cast<size_t>(count) * 4);
}

// AlphaBlend's per-pixel rule for a premultiplied source s under constant alpha c.
uint32_t BlendPremultiplied(uint32_t d, uint32_t s, uint32_t c) {
  const uint32_t a = ((s >> 24) * c + 127) / 255;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t v = (((s >> shift) & 255) * c + 127) / 255 + (((d >> shift) & 255) * (255 - a) + 127) / 255;
    out |= std::min<uint32_t>(255, v) << shift;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- objects

void SetGdiCallHook(GdiCallHook hook) {
  Lock l(G().hookLock);
  G().hook = std::move(hook);
}

void AlphaBlendRowScalar(uint32_t* row, const uint32_t* source, int32_t count, uint32_t alpha) {
  for (int32_t i = 0; i < count; ++i) row[i] = BlendPremultiplied(row[i], source[i], alpha);
}

void SetAlphaBlendRowKernel(AlphaBlendRowFn kernel) {
  G().blendRow.store(kernel ? kernel : AlphaBlendRowScalar, std::memory_order_release);
}

int64_t GdiObjectCount() {
  Lock l(G().lock);
  return static_cast<int64_t>(G().live.size());
}

Handle CreatePen(int32_t style, int32_t width, COLORREF color) {
  if (!Allowed("CreatePen", nullptr, {style, width, color})) return nullptr;
  if (style != PS_SOLID && style != PS_NULL) return Fail<void>(EINVAL);
  Lock l(G().lock);
  auto* p = Add(new Pen);
  p->style = style;
  p->width = width;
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

Handle CreateDIBSection(Handle hdc, const BITMAPINFO* info, uint32_t usage, void** bits, Handle section,
                        uint32_t offset) {
  if (bits) *bits = nullptr;
  if (!info) return Fail<void>(EINVAL);
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (!Allowed("CreateDIBSection", hdc, {h.biWidth, h.biHeight, h.biBitCount})) return nullptr;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS || section || offset ||
      h.biCompression != BI_RGB || (h.biBitCount != 32 && h.biBitCount != 8) || h.biPlanes != 1 ||
      h.biWidth <= 0 || h.biHeight == 0)
    return Fail<void>(EINVAL);
  int64_t width = h.biWidth, height = std::llabs(int64_t{h.biHeight});
  if (width * height >= kMaxPixels) return Fail<void>(ENOMEM);
  int64_t stride = (width * h.biBitCount / 8 + 3) / 4 * 4;
  auto* memory = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride * height), 1));
  if (!memory) return Fail<void>(ENOMEM);
  auto* bm = new Bitmap;
  bm->width = static_cast<int32_t>(width);
  bm->height = static_cast<int32_t>(height);
  bm->bpp = h.biBitCount;
  bm->stride = stride;
  bm->bottomUp = h.biHeight > 0;
  bm->bits = memory;
  if (h.biBitCount == 8) {
    uint32_t used = h.biClrUsed == 0 || h.biClrUsed > 256 ? 256 : h.biClrUsed;
    std::memcpy(bm->table, info->bmiColors, used * 4);
  }
  Lock l(G().lock);
  Add(bm);
  if (bits) *bits = memory;
  return bm;
}

Handle CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!Allowed("CreateRectRgn", nullptr, {left, top, right, bottom})) return nullptr;
  auto* r = new Rgn;
  r->region = Region::Rectangle(std::min(left, right), std::min(top, bottom), std::max(left, right),
                                std::max(top, bottom));
  Lock l(G().lock);
  return Add(r);
}

Handle CreateEllipticRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!Allowed("CreateEllipticRgn", nullptr, {left, top, right, bottom})) return nullptr;
  auto* r = new Rgn;
  r->region = Region::Ellipse(std::min(left, right), std::min(top, bottom), std::max(left, right),
                              std::max(top, bottom));
  Lock l(G().lock);
  return Add(r);
}

namespace {
int32_t KindOf(const Region& r) {
  if (r.Empty()) return NULLREGION;
  RECT b = r.Bounds();
  return r == Region::Rectangle(b.left, b.top, b.right, b.bottom) ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

int32_t CombineRgn(Handle dest, Handle src1, Handle src2, int32_t mode) {
  if (!Allowed("CombineRgn", dest, {mode})) return RGN_ERROR;
  Lock l(G().lock);
  auto* d = static_cast<Rgn*>(Find(dest, OBJ_REGION));
  auto* a = static_cast<Rgn*>(Find(src1, OBJ_REGION));
  auto* b = mode == RGN_COPY ? a : static_cast<Rgn*>(Find(src2, OBJ_REGION));
  if (!d || !a || !b) return (SetLastError(EBADF), RGN_ERROR);
  if (mode < RGN_AND || mode > RGN_COPY) return (SetLastError(EINVAL), RGN_ERROR);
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
  return r && r->region.Contains(x, y);
}

const Region* RegionPixels(Handle region) {
  Lock l(G().lock);
  auto* r = static_cast<Rgn*>(Find(region, OBJ_REGION));
  return r ? &r->region : nullptr;
}

bool DeleteObject(Handle object) {
  if (!Allowed("DeleteObject", object)) return false;
  Lock l(G().lock);
  Obj* o = Find(object);
  if (!o || o->type == OBJ_DC || o->type == OBJ_MEMDC || o->type == kObjIcon) return FailB(EBADF);
  if (o->stock) return true;
  o->deleted = true;
  if (o->uses == 0) Destroy(o);
  return true;
}

uint32_t GetObjectType(Handle object) {
  Lock l(G().lock);
  Obj* o = Find(object);
  return o && o->type != kObjIcon ? o->type : 0;
}

int32_t GetObject(Handle object, int32_t size, void* out) {
  Lock l(G().lock);
  Obj* o = Find(object);
  if (!o) return (SetLastError(EBADF), 0);
  auto give = [&](const auto& value) -> int32_t {
    auto need = static_cast<int32_t>(sizeof value);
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
    default:
      return (SetLastError(EINVAL), 0);
  }
}

// ---------------------------------------------------------------- contexts

Handle CreateCompatibleDC(Handle hdc) {
  if (!Allowed("CreateCompatibleDC", hdc)) return nullptr;
  Lock l(G().lock);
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
  if (!dc || (dc->kind == Dc::Memory) != memory) return FailB(EBADF);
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
        if (bm == dc->bitmap) return bm;
        if (bm->selectedIn) return Fail<void>(EINVAL);
        Bitmap* old = dc->bitmap;
        if (old->selectedIn == dc) old->selectedIn = nullptr;
        if (!bm->stock) bm->selectedIn = dc;
        Use(bm);
        dc->bitmap = bm;
        dc->clip.reset();  // the clip belongs to the old pixels
        Unuse(old);
        return old;
      }
      case OBJ_REGION:
        dc->clip = static_cast<Rgn*>(o)->region;
        regionKind = KindOf(*dc->clip);
        break;
      default:
        return Fail<void>(EINVAL);
    }
  }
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
  auto* r = static_cast<Rgn*>(Find(region, OBJ_REGION));
  if (!r) return (SetLastError(EBADF), RGN_ERROR);
  dc->clip = r->region;
  return KindOf(r->region);
}

// ---------------------------------------------------------------- transfers

bool BitBlt(Handle dest, int32_t x, int32_t y, int32_t width, int32_t height, Handle src, int32_t sx, int32_t sy,
            uint32_t rop) {
  if (!Allowed("BitBlt", dest, {x, y, width, height, sx, sy, rop})) return false;
  if (rop != SRCCOPY) return FailB(EINVAL);
  return TransferCall(dest, x, y, width, height, src, sx, sy, width, height, false, Copy, CopyRow);
}

bool StretchBlt(Handle dest, int32_t x, int32_t y, int32_t width, int32_t height, Handle src, int32_t sx,
                int32_t sy, int32_t sw, int32_t sh, uint32_t rop) {
  if (!Allowed("StretchBlt", dest, {x, y, width, height, sx, sy, sw, sh, rop})) return false;
  if (rop != SRCCOPY) return FailB(EINVAL);
  return TransferCall(dest, x, y, width, height, src, sx, sy, sw, sh, false, Copy, CopyRow);
}

bool AlphaBlend(Handle dest, int32_t x, int32_t y, int32_t width, int32_t height, Handle src, int32_t sx,
                int32_t sy, int32_t sw, int32_t sh, BLENDFUNCTION blend) {
  if (!Allowed("AlphaBlend", dest,
               {x, y, width, height, sx, sy, sw, sh, blend.SourceConstantAlpha, blend.AlphaFormat}))
    return false;
  if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || blend.AlphaFormat > AC_SRC_ALPHA)
    return FailB(EINVAL);
  const uint32_t c = blend.SourceConstantAlpha;
  if (blend.AlphaFormat == AC_SRC_ALPHA) {
    return TransferCall(
        dest, x, y, width, height, src, sx, sy, sw, sh, true,
        [c](Pixel s, Pixel d) { return Unpack(BlendPremultiplied(Pack(d), Pack(s), c)); },
        G().blendRow.load(std::memory_order_acquire), c);
  }
  return TransferCall(dest, x, y, width, height, src, sx, sy, sw, sh, true, [c](Pixel s, Pixel d) {
    auto ch = [&](uint8_t sv, uint8_t dv) { return static_cast<uint8_t>((sv * c + dv * (255 - c) + 127) / 255); };
    return Pixel{ch(s.b, d.b), ch(s.g, d.g), ch(s.r, d.r), ch(s.a, d.a)};
  });
}

// ---------------------------------------------------------------- shapes

namespace {
// Runs a drawing body on a validated context's target and presents the result.
template <class Body>
bool Draw(Handle hdc, Body body) {
  Lock l(G().lock);
  Target t;
  Dc* dc = DrawingDc(hdc, t);
  if (!dc) return false;
  if (t.row0) body(t, dc);
  t.Present();
  return true;
}

void Order(int32_t& a, int32_t& b) {
  if (b < a) std::swap(a, b);
}
}  // namespace

bool Rectangle(Handle hdc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!Allowed("Rectangle", hdc, {left, top, right, bottom})) return false;
  Order(left, right);
  Order(top, bottom);
  return Draw(hdc, [&](Target& t, Dc* dc) {
    if (dc->brush->style != BS_NULL || right <= left || bottom <= top) {
      DrawRows(t, dc, top, bottom, [&](int64_t) { return Span{left, right}; });
      return;
    }
    // An outline: its four spans, as the rows would draw them.
    if (dc->pen->style == PS_NULL) return;
    const COLORREF c = dc->pen->color;
    t.WriteColorRun(top, left, right, c);
    if (bottom - 1 > top) t.WriteColorRun(bottom - 1, left, right, c);
    const int64_t y0 = std::max<int64_t>(int64_t{top} + 1, 0), y1 = std::min<int64_t>(int64_t{bottom} - 1, t.height);
    const int64_t xl = left, xr = int64_t{right} - 1;
    const uint32_t bgr = Target::ShapeBytes(c);
    const bool hasLeft = xl >= 0 && xl < t.width, hasRight = xr >= 0 && xr < t.width;
    if (y1 <= y0 || (!hasLeft && !hasRight)) return;
    // Both sides of a row at once: one pass over the rows' pages.
    uint8_t* row = t.row0 + y0 * t.stride;
    for (int64_t y = y0; y < y1; ++y, row += t.stride) {
      for (int64_t x : {xl, xr}) {
        if (x < 0 || x >= t.width) continue;
        if (t.clip && !t.clip->Contains(static_cast<int32_t>(x), static_cast<int32_t>(y))) continue;
        uint8_t* d = row + x * 4;
        d[0] = static_cast<uint8_t>(bgr);
        d[1] = static_cast<uint8_t>(bgr >> 8);
        d[2] = static_cast<uint8_t>(bgr >> 16);
      }
    }
    t.Mark(hasLeft ? xl : xr, y0);
    t.Mark(hasRight ? xr : xl, y1 - 1);
  });
}

bool Ellipse(Handle hdc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!Allowed("Ellipse", hdc, {left, top, right, bottom})) return false;
  Order(left, right);
  Order(top, bottom);
  return Draw(hdc, [&](Target& t, Dc* dc) {
    DrawRows(t, dc, top, bottom, [&](int64_t y) { return EllipseRow(left, top, right, bottom, y); });
  });
}

bool RoundRect(Handle hdc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipseWidth,
               int32_t ellipseHeight) {
  if (!Allowed("RoundRect", hdc, {left, top, right, bottom, ellipseWidth, ellipseHeight})) return false;
  Order(left, right);
  Order(top, bottom);
  int64_t l = left, t0 = top, r = right, b = bottom;
  int64_t ew = std::clamp<int64_t>(ellipseWidth, 0, r - l), eh = std::clamp<int64_t>(ellipseHeight, 0, b - t0);
  return Draw(hdc, [&](Target& t, Dc* dc) {
    DrawRows(t, dc, t0, b, [&](int64_t y) {
      if (ew < 2 || eh < 2) return Span{l, r};
      bool topZone = y < t0 + eh / 2, bottomZone = y >= b - eh / 2;
      if (!topZone && !bottomZone) return Span{l, r};
      int64_t et = topZone ? t0 : b - eh;  // top of the corner ellipses' box
      Span left = EllipseRow(l, et, l + ew, et + eh, y), right = EllipseRow(r - ew, et, r, et + eh, y);
      if (left.first >= left.second || right.first >= right.second) return Span{0, 0};
      return Span{left.first, right.second};
    });
  });
}

bool Polygon(Handle hdc, const POINT* points, int32_t count) {
  if (!Allowed("Polygon", hdc, {count})) return false;
  if (!points || count < 2) return FailB(EINVAL);
  return Draw(hdc, [&](Target& t, Dc* dc) {
    if (dc->brush->style != BS_NULL) {
      // Even-odd rule on pixel centres.
      int64_t ymin = INT64_MAX, ymax = INT64_MIN;
      for (int32_t i = 0; i < count; ++i) {
        ymin = std::min<int64_t>(ymin, points[i].y);
        ymax = std::max<int64_t>(ymax, points[i].y);
      }
      std::vector<double> xs;
      for (int64_t y = std::max<int64_t>(ymin, 0); y < std::min<int64_t>(ymax, t.height); ++y) {
        double yc = y + 0.5;
        xs.clear();
        for (int32_t i = 0; i < count; ++i) {
          const POINT& a = points[i];
          const POINT& b = points[(i + 1) % count];
          if ((a.y <= yc) == (b.y <= yc)) continue;
          xs.push_back(a.x + (yc - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
          // pixels whose centre lies in [xs[k], xs[k + 1])
          auto x0 = static_cast<int64_t>(std::ceil(xs[k] - 0.5));
          auto x1 = static_cast<int64_t>(std::ceil(xs[k + 1] - 0.5));
          for (int64_t x = std::max<int64_t>(x0, 0); x < std::min<int64_t>(x1, t.width); ++x)
            if (t.Writable(x, y)) t.WriteColor(x, y, dc->brush->color);
        }
      }
    }
    if (dc->pen->style != PS_NULL) {
      for (int32_t i = 0; i < count; ++i) {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % count];
        LinePixels(t, a.x, a.y, b.x, b.y, [&](int64_t x, int64_t y) {
          if (t.Writable(x, y)) t.WriteColor(x, y, dc->pen->color);
        });
      }
    }
  });
}

COLORREF SetPixel(Handle hdc, int32_t x, int32_t y, COLORREF color) {
  if (!Allowed("SetPixel", hdc, {x, y, color})) return CLR_INVALID;
  bool written = false;
  if (!Draw(hdc, [&](Target& t, Dc*) {
        if (!t.Writable(x, y)) return;
        t.WriteColor(x, y, color);
        written = true;
      }))
    return CLR_INVALID;
  return written ? (color & 0xFFFFFF) : CLR_INVALID;
}

COLORREF GetPixel(Handle hdc, int32_t x, int32_t y) {
  Lock l(G().lock);
  Dc* dc = FindDc(hdc);
  if (!dc) return (SetLastError(EBADF), CLR_INVALID);
  Target t;
  FromDc(t, dc);
  if (!t.row0 || !t.Inside(x, y)) return CLR_INVALID;
  Pixel p = t.Read(x, y);
  return RGB(p.r, p.g, p.b);
}

bool DrawFocusRect(Handle hdc, const RECT* rect) {
  if (!rect) return FailB(EINVAL);
  if (!Allowed("DrawFocusRect", hdc, {rect->left, rect->top, rect->right, rect->bottom})) return false;
  int64_t l = rect->left, t0 = rect->top, r = rect->right, b = rect->bottom;
  if (r <= l || b <= t0) return Draw(hdc, [](Target&, Dc*) {});
  return Draw(hdc, [&](Target& t, Dc*) {
    auto flip = [&](int64_t x, int64_t y) {
      if (((x + y) & 1) != 0 || !t.Writable(x, y)) return;
      uint8_t* d = t.At(x, y);
      for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(255 - d[k]);
      t.Mark(x, y);
    };
    for (int64_t y = std::max<int64_t>(t0, 0); y < std::min<int64_t>(b, t.height); ++y) {
      if (y == t0 || y == b - 1) {
        for (int64_t x = std::max<int64_t>(l, 0); x < std::min<int64_t>(r, t.width); ++x) flip(x, y);
      } else {
        flip(l, y);
        if (r - 1 != l) flip(r - 1, y);
      }
    }
  });
}

// ---------------------------------------------------------------- reading

int32_t GetDIBits(Handle hdc, Handle bitmap, uint32_t start, uint32_t lines, void* bits, BITMAPINFO* info,
                  uint32_t usage) {
  if (!Allowed("GetDIBits", bitmap, {start, lines})) return 0;
  Lock l(G().lock);
  auto* bm = static_cast<Bitmap*>(Find(bitmap, OBJ_BITMAP));
  if (!bm || (hdc && !FindDc(hdc))) return (SetLastError(EBADF), 0);
  if (!info || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER))
    return (SetLastError(EINVAL), 0);
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (!bits) {
    h.biWidth = bm->width;
    h.biHeight = bm->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bm->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<uint32_t>(bm->stride * bm->height);
    h.biClrUsed = bm->bpp == 8 ? 256 : 0;
    if (bm->bpp == 8) std::memcpy(info->bmiColors, bm->table, sizeof bm->table);
    return 1;
  }
  if (h.biCompression != BI_RGB || h.biWidth != bm->width || h.biHeight == 0 ||
      (h.biBitCount != 32 && (h.biBitCount != 8 || bm->bpp != 8)))
    return (SetLastError(EINVAL), 0);
  if (start >= static_cast<uint32_t>(bm->height)) return 0;
  int64_t count = std::min<int64_t>(lines, bm->height - int64_t{start});
  int64_t stride = (int64_t{bm->width} * h.biBitCount / 8 + 3) / 4 * 4;
  Target t;
  FromBitmap(t, bm);
  auto* out = static_cast<uint8_t*>(bits);
  for (int64_t k = 0; k < count; ++k) {
    int64_t y = h.biHeight < 0 ? start + k : bm->height - 1 - (start + k);
    uint8_t* row = out + k * stride;
    if (h.biBitCount == 8) {
      std::memcpy(row, t.At(0, y), static_cast<size_t>(bm->width));
    } else {
      for (int64_t x = 0; x < bm->width; ++x) {
        Pixel p = t.Read(x, y);
        std::memcpy(row + x * 4, &p, 4);
      }
    }
  }
  if (h.biBitCount == 8) std::memcpy(info->bmiColors, bm->table, sizeof bm->table);
  return static_cast<int32_t>(count);
}

// ---------------------------------------------------------------- cursors

Handle CreateIconIndirect(const ICONINFO* info) {
  if (!info) return Fail<void>(EINVAL);
  if (!Allowed("CreateIconIndirect", info->hbmColor)) return nullptr;
  Lock l(G().lock);
  auto* color = static_cast<Bitmap*>(Find(info->hbmColor, OBJ_BITMAP));
  auto* mask = static_cast<Bitmap*>(Find(info->hbmMask, OBJ_BITMAP));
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
  image.pixels.resize(static_cast<size_t>(int64_t{color->width} * color->height));
  bool anyAlpha = false;
  for (int64_t y = 0; y < color->height; ++y)
    for (int64_t x = 0; x < color->width; ++x) anyAlpha |= c.Read(x, y).a != 0;
  for (int64_t y = 0; y < color->height; ++y) {
    for (int64_t x = 0; x < color->width; ++x) {
      Pixel p = c.Read(x, y);
      if (!anyAlpha) p.a = 255;
      if (m.Inside(x, y)) {
        bool transparent = mask->bpp == 8 ? *m.At(x, y) != 0 : (Pack(m.Read(x, y)) & 0xFFFFFF) != 0;
        if (transparent) p.a = 0;
      }
      image.pixels[static_cast<size_t>(y * color->width + x)] = Pack(p);
    }
  }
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
