// The software graphics device interface: bitmaps (DIB sections), block
// transfers and alpha blending between contexts, and reading bitmaps back.
#include "os/ek_os_gdi_core.h"

#include <cerrno>
#include <cstdlib>

namespace ekos {

using namespace gdicore;

namespace {

// ---------------------------------------------------------------- transfers

// Copies or blends the source rectangle onto the destination rectangle with
// nearest-pixel scaling; each is a size above 0.
template <class Op>
void Transfer(Target& d, int64_t x, int64_t y, int64_t w, int64_t h, const Target& s, int64_t sx, int64_t sy,
              int64_t sw, int64_t sh, Op op) {
  // Starting at -y skips the rows above the destination, and the second test stops at its bottom
  // edge, so a large offset costs no wasted passes.
  for (int64_t j = std::max<int64_t>(0, -y); j < h && y + j < d.height; ++j) {
    // Samples at the middle of each destination row, in whole numbers. Shrinking 4 source rows to
    // 2 gives j=0: 4/4 = 1 and j=1: 12/4 = 3; stretching 2 rows to 4 gives 0, 0, 1, 1. Columns use
    // the same rule.
    int64_t syj = sy + ((2 * j + 1) * sh) / (2 * h);
    // Destination pixels whose sample falls outside the source keep their old value.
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
  // A run is half-open, a up to b. Marking its two end pixels is enough, because the dirty
  // rectangle grows to cover both. With x0 = 10 and a run from 14 to 20, the kernel gets source +
  // 4 and a count of 6.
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
  // i0 and i1 bound the offsets valid in both the source and the destination, so the kernel needs
  // no bounds checks. With x = -3 and sx = -5, i0 is 5: drawing starts at destination column 2
  // from source column 0.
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
void TransferRowsScaled(Target& d, int64_t x, int64_t y, int64_t w, int64_t h, const Target& s, int64_t sx, int64_t sy,
                        int64_t sw, int64_t sh, AlphaBlendRowFn kernel, uint32_t alpha) {
  // Only the destination is clipped here; the source needs no clipping because the caller
  // guarantees that its rectangle lies inside.
  const int64_t i0 = std::max<int64_t>(0, -x), i1 = std::min<int64_t>(w, int64_t{d.width} - x);
  if (i1 <= i0) return;
  std::vector<int64_t> columns(static_cast<size_t>(i1 - i0));
  // The source column of each destination column is the same for every row, so the divisions are
  // done once.
  for (int64_t i = i0; i < i1; ++i) columns[static_cast<size_t>(i - i0)] = sx + ((2 * i + 1) * sw) / (2 * w);
  std::vector<uint32_t> row(columns.size());
  // No source row is -1, so the first pass always gathers. When 2 rows are stretched to 4, rows 0
  // and 1 share one gathering and rows 2 and 3 another.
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
  // Held until the call returns, so neither context nor its selected objects can be destroyed by
  // another call during the transfer.
  Lock l(G().lock);
  Dc* ddc = FindDc(dest);
  Dc* sdc = FindDc(src);
  if (!ddc || !sdc) return FailB(EBADF);
  if (w < 0 || h < 0 || sw < 0 || sh < 0) return FailB(EINVAL);
  Target d;
  FromDc(d, ddc);
  // A target without pixels has a null row0 and skips the format check; the call then succeeds
  // below without drawing.
  if (d.row0 && d.bpp != 32) return FailB(EINVAL);
  Target s;
  FromDc(s, sdc, &d);
  // Tested before the empty-size exit, so a source rectangle outside the bitmap fails even when
  // the destination size is zero.
  if (sourceInside && (sx < 0 || sy < 0 || sx + sw > s.width || sy + sh > s.height)) return FailB(EINVAL);
  if (w == 0 || h == 0 || sw == 0 || sh == 0 || !d.row0 || !s.row0) return true;
  // A transfer within one set of pixels reads from a copy of the source.
  std::vector<uint32_t> copy;
  Target snapshot;
  const Target* from = &s;
  // Equal first rows mean source and destination are the same pixels. Without the copy, an
  // overlapping move would read pixels it had already overwritten.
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
    // Source coordinates become relative to the copy, which holds only the part inside the source.
    // With sx = 5, x0 is 5 and sx becomes 0; with sx = -2, x0 is 0 and sx stays -2, so the outside
    // columns are still skipped.
    sx -= x0;
    sy -= y0;
    from = &snapshot;
  }
  // The row functions read s directly as 4-byte pixels, so the snapshot and 8-bit sources must go
  // through Transfer. The scaled one also does no source bounds checks, hence its sourceInside
  // condition.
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
  // memcpy needs rows that do not overlap; TransferCall keeps transfers within one set of pixels
  // off this path.
  std::memcpy(row, source, static_cast<size_t>(count) * 4);
}

// AlphaBlend's per-pixel rule for a premultiplied source s under constant alpha c.
uint32_t BlendPremultiplied(uint32_t d, uint32_t s, uint32_t c) {
  // Adding 127 before dividing by 255 rounds to the nearest value. A source alpha of 128 under c =
  // 255 gives a = 128.
  const uint32_t a = ((s >> 24) * c + 127) / 255;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // The source is already multiplied by its own alpha, so it is scaled by c only. With a = 128
    // and c = 255, a source channel of 64 over 200 gives 64 + 100 = 164. Alpha goes through the
    // same formula.
    const uint32_t v = (((s >> shift) & 255) * c + 127) / 255 + (((d >> shift) & 255) * (255 - a) + 127) / 255;
    // A colour channel larger than its alpha can push the sum past 255; without the limit it would
    // carry into the next channel.
    out |= std::min<uint32_t>(255, v) << shift;
  }
  return out;
}

}  // namespace

void AlphaBlendRowScalar(uint32_t* row, const uint32_t* source, int32_t count, uint32_t alpha) {
  for (int32_t i = 0; i < count; ++i) row[i] = BlendPremultiplied(row[i], source[i], alpha);
}

void SetAlphaBlendRowKernel(AlphaBlendRowFn kernel) {
  // Takes no lock: the release store pairs with the acquire load in AlphaBlend. A call that has
  // already loaded the former kernel goes on using it.
  G().blendRow.store(kernel ? kernel : AlphaBlendRowScalar, std::memory_order_release);
}

Handle CreateDIBSection(Handle hdc, const BITMAPINFO* info, uint32_t usage, void** bits, Handle section,
                        uint32_t offset) {
  // Cleared first, so a failed call leaves the caller a null pointer.
  if (bits) *bits = nullptr;
  if (!info) return Fail<void>(EINVAL);
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (!Allowed("CreateDIBSection", hdc, {h.biWidth, h.biHeight, h.biBitCount})) return nullptr;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS || section || offset ||
      h.biCompression != BI_RGB || (h.biBitCount != 32 && h.biBitCount != 8) || h.biPlanes != 1 || h.biWidth <= 0 ||
      h.biHeight == 0)
    return Fail<void>(EINVAL);
  // Widened before taking the absolute value, because the lowest 32-bit height has no positive
  // 32-bit counterpart.
  int64_t width = h.biWidth, height = std::llabs(int64_t{h.biHeight});
  if (width * height >= kMaxPixels) return Fail<void>(ENOMEM);
  // Rounds the row up to 4 bytes: 5 pixels take 8 bytes at 8 bits and 20 bytes at 32 bits.
  int64_t stride = (width * h.biBitCount / 8 + 3) / 4 * 4;
  // The Bitmap destructor releases this with free, so it must come from the malloc family.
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
    // Zero or an excessive count means the full table, which also keeps the copy within 256
    // entries. Entries beyond a smaller count stay zero.
    uint32_t used = h.biClrUsed == 0 || h.biClrUsed > 256 ? 256 : h.biClrUsed;
    std::memcpy(bm->table, info->bmiColors, used * 4);
  }
  Lock l(G().lock);
  Add(bm);
  if (bits) *bits = memory;
  return bm;
}

// ---------------------------------------------------------------- transfers

bool BitBlt(Handle dest, int32_t x, int32_t y, int32_t width, int32_t height, Handle src, int32_t sx, int32_t sy,
            uint32_t rop) {
  if (!Allowed("BitBlt", dest, {x, y, width, height, sx, sy, rop})) return false;
  if (rop != SRCCOPY) return FailB(EINVAL);
  // Source and destination sizes are equal, so 32-bit sources outside the destination's own pixels
  // are copied by rows.
  return TransferCall(dest, x, y, width, height, src, sx, sy, width, height, false, Copy, CopyRow);
}

bool StretchBlt(Handle dest, int32_t x, int32_t y, int32_t width, int32_t height, Handle src, int32_t sx, int32_t sy,
                int32_t sw, int32_t sh, uint32_t rop) {
  if (!Allowed("StretchBlt", dest, {x, y, width, height, sx, sy, sw, sh, rop})) return false;
  if (rop != SRCCOPY) return FailB(EINVAL);
  // CopyRow serves only the unscaled case here; sourceInside is false, so scaled copies go pixel
  // by pixel.
  return TransferCall(dest, x, y, width, height, src, sx, sy, sw, sh, false, Copy, CopyRow);
}

bool AlphaBlend(Handle dest, int32_t x, int32_t y, int32_t width, int32_t height, Handle src, int32_t sx, int32_t sy,
                int32_t sw, int32_t sh, BLENDFUNCTION blend) {
  if (!Allowed("AlphaBlend", dest, {x, y, width, height, sx, sy, sw, sh, blend.SourceConstantAlpha, blend.AlphaFormat}))
    return false;
  if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || blend.AlphaFormat > AC_SRC_ALPHA) return FailB(EINVAL);
  const uint32_t c = blend.SourceConstantAlpha;
  // The lambda and the built-in kernel share BlendPremultiplied, so the path TransferCall picks
  // does not change the result.
  if (blend.AlphaFormat == AC_SRC_ALPHA) {
    return TransferCall(
        dest, x, y, width, height, src, sx, sy, sw, sh, true,
        [c](Pixel s, Pixel d) { return Unpack(BlendPremultiplied(Pack(d), Pack(s), c)); },
        G().blendRow.load(std::memory_order_acquire), c);
  }
  return TransferCall(dest, x, y, width, height, src, sx, sy, sw, sh, true, [c](Pixel s, Pixel d) {
    // A plain mix that ignores the source alpha as a weight and mixes the alpha byte too. With c =
    // 128, 200 over 100 gives (25600 + 12700 + 127) / 255 = 150.
    auto ch = [&](uint8_t sv, uint8_t dv) { return static_cast<uint8_t>((sv * c + dv * (255 - c) + 127) / 255); };
    return Pixel{ch(s.b, d.b), ch(s.g, d.g), ch(s.r, d.r), ch(s.a, d.a)};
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
  // A query reports a positive height, so a header reused unchanged for reading asks for bottom-up
  // rows.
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
  // Only the sign of biHeight matters beyond zero; its size is not compared with the bitmap's.
  if (h.biCompression != BI_RGB || h.biWidth != bm->width || h.biHeight == 0 ||
      (h.biBitCount != 32 && (h.biBitCount != 8 || bm->bpp != 8)))
    return (SetLastError(EINVAL), 0);
  if (start >= static_cast<uint32_t>(bm->height)) return 0;
  int64_t count = std::min<int64_t>(lines, bm->height - int64_t{start});
  // The stride follows the requested format, which may differ from the bitmap's own.
  int64_t stride = (int64_t{bm->width} * h.biBitCount / 8 + 3) / 4 * 4;
  Target t;
  FromBitmap(t, bm);
  auto* out = static_cast<uint8_t*>(bits);
  for (int64_t k = 0; k < count; ++k) {
    // For a height of 10 and start 2, the first row out is y = 2 when top-down and 10 - 1 - 2 = 7
    // when bottom-up.
    int64_t y = h.biHeight < 0 ? start + k : bm->height - 1 - (start + k);
    uint8_t* row = out + k * stride;
    if (h.biBitCount == 8) {
      // Copies the indices only; padding bytes at the end of the caller's row are left as they
      // were.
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

}  // namespace ekos
