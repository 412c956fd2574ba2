/*
 * Creates, copies, edits and frees in-memory images, the DIB sections that go with them and tiled
 * coverage masks. The pixels or indices of an EkBitmap lie either in an EkMemory block or inside
 * the DIB of its system bitmap; direct_ and the offset word of a palette block record which, and
 * FreeBuffer, Indices and RebuildSysBitmap go by them. Creating, copying or loading an image frees
 * the old one first, except that creation at the same size and kind keeps it. Edits work in place,
 * so a system bitmap that holds a separate copy shows them after RebuildSysBitmap. EkAlphaMask
 * holds coverage, for instance from ToAlphaMask, and turns it into spans, a tinted bitmap or a
 * region.
 */
#include "platform/ek_bitmap.h"

#include "core/ek_exception.h"
#include "core/ek_memory.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Below this limit the byte count at 4 bytes a pixel stays under 2^32.
constexpr int64_t kMaxPixels = int64_t{1} << 30;

[[noreturn]] void Throw(const char* text) { throw EkException(EkTranslate(text)); }

// The 64-bit parameters widen the sizes before the product, so it cannot overflow. 32768 x 32768
// is exactly 2^30 and is refused; 32768 x 32767 passes.
void RefuseSize(int64_t width, int64_t height) {
  if (width * height >= kMaxPixels) Throw("Out of memory.");
}

void* Zeroed(size_t bytes) {
  void* block = EkMemory::Allocate(bytes);
  std::memset(block, 0, bytes);
  return block;
}

// A top-down DIB section of 32 or 8 (with the palette) bits per pixel; the
// handle and *bits only when both were made.
void* MakeDib(int32_t width, int32_t height, uint16_t bitCount, const EkColor* palette, void** bits) {
  ekos::BITMAPINFO info;
  info.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so row 0 comes first in memory, as the pixel
  // arithmetic here expects.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biBitCount = bitCount;
  if (bitCount == 8) {
    info.bmiHeader.biClrUsed = 256;
    if (palette != nullptr) std::memcpy(info.bmiColors, palette, EkBitmap::kPaletteBytes);
  }
  void* memory = nullptr;
  void* handle = ekos::CreateDIBSection(nullptr, &info, ekos::DIB_RGB_COLORS, &memory, nullptr, 0);
  if (handle == nullptr || memory == nullptr) {
    // A handle without its bits is of no use to the callers, so it is deleted here and they have
    // just null to test for.
    if (handle != nullptr) ekos::DeleteObject(handle);
    return nullptr;
  }
  if (bits != nullptr) *bits = memory;
  return handle;
}

// The word behind the 1024 palette bytes. It exists in palette blocks alone; in a 32-bit image the
// same place is pixel data, so check paletteFlag first. It is returned by reference because
// creation and CopyFrom also write it.
uint32_t& IndexOffset(void* block) { return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(block) + 1024); }

}  // namespace

void EkSmallMapClear(EkSmallMap8& map) {
  for (EkSmallMapSlot& slot : map.slots) {
    if (slot.key == EkSmallMapSlot::kEmptyKey) continue;
    // The map owns what second points to when first is 2; other kinds are forgotten without a
    // delete.
    if (slot.first == 2) delete reinterpret_cast<EkObject*>(slot.second);
    slot.key = EkSmallMapSlot::kEmptyKey;
    slot.first = 0;
    slot.second = 0;
  }
}

EkSmallMapSlot* EkSmallMapFind(EkSmallMap8& map, uint32_t key) {
  int32_t slot = EkSmallMap8::HomeSlot(key);
  // An empty slot does not end the search, so an entry is found even behind a gap. The mask wraps
  // the index round, which needs a slot count that is a power of two: from home slot 6 of eight
  // the order is 6, 7, 0, 1 and so on.
  for (int32_t probes = 0; probes < EkSmallMap8::kSlotCount; ++probes) {
    if (map.slots[slot].key == key) return &map.slots[slot];
    slot = (slot + 1) & (EkSmallMap8::kSlotCount - 1);
  }
  return nullptr;
}

// Runs after the derived destructor, so the pixels of an EkBitmap are already freed when its
// attachments are deleted.
EkBaseBitmap::~EkBaseBitmap() { EkSmallMapClear(attachments); }

EkSysBitmap::EkSysBitmap(void* handle, int32_t owns) : EkGDIObject(handle, owns) {
  ekos::BITMAP bm;
  if (handle != nullptr && ekos::GetObject(handle, sizeof bm, &bm) != 0) {
    width = bm.bmWidth;
    height = bm.bmHeight;
  }
  // With a null handle or a failed query the size stays 0 x 0, and this gives the empty clip (0,
  // 0, -1, -1).
  clip = {0, 0, width - 1, height - 1};
}

// ---------------------------------------------------------------- DIB sections

void* CreateDIB32(int32_t width, int32_t height, void** bits) { return MakeDib(width, height, 32, nullptr, bits); }

void* CreateDIBFromPixels(int32_t width, int32_t height, const void* pixels, int32_t bytesPerPixel) {
  if (pixels == nullptr || bytesPerPixel < 1 || bytesPerPixel > 4) return nullptr;
  void* bits = nullptr;
  void* handle = CreateDIB32(width, height, &bits);
  if (handle == nullptr) return nullptr;
  int64_t stride = (int64_t{width} * bytesPerPixel + 3) / 4 * 4;
  std::memcpy(bits, pixels, static_cast<size_t>(stride * height));
  return handle;
}

void* GetBitmapBits32(void* handle, int32_t* width, int32_t* height, int32_t* stride, int32_t bytesPerPixel) {
  ekos::BITMAP bm;
  if (handle == nullptr || (bytesPerPixel != 4 && bytesPerPixel != 1) || ekos::GetObject(handle, sizeof bm, &bm) == 0)
    return nullptr;
  // Rows are rounded up to 4 bytes: 5 pixels of 1 byte take 8, while at 4 bytes a pixel nothing is
  // added.
  int64_t rowBytes = (int64_t{bm.bmWidth} * bytesPerPixel + 3) / 4 * 4;
  auto* block = EkMemory::Allocate(static_cast<size_t>(rowBytes * bm.bmHeight));
  ekos::BITMAPINFO info;
  info.bmiHeader.biWidth = bm.bmWidth;
  info.bmiHeader.biHeight = -bm.bmHeight;
  info.bmiHeader.biBitCount = static_cast<uint16_t>(bytesPerPixel * 8);
  info.bmiHeader.biSizeImage = static_cast<uint32_t>(rowBytes * bm.bmHeight);
  void* screen = ekos::GetDC(nullptr);
  int32_t rows =
      ekos::GetDIBits(screen, handle, 0, static_cast<uint32_t>(bm.bmHeight), block, &info, ekos::DIB_RGB_COLORS);
  if (screen != nullptr) ekos::ReleaseDC(nullptr, screen);
  // Fewer rows than asked for count as failure. The block is freed and the three outputs stay
  // untouched; on success the caller owns the block.
  if (rows != bm.bmHeight) {
    EkMemory::Free(block);
    return nullptr;
  }
  *width = bm.bmWidth;
  *height = bm.bmHeight;
  *stride = static_cast<int32_t>(rowBytes);
  return block;
}

void* EkBitmap::CreatePaletteDIB(int32_t width, int32_t height, void** bits, const EkColor* palette) {
  return MakeDib(width, height, 8, palette, bits);
}

void* EkBitmap::CreatePaletteDIBCopy(int32_t width, int32_t height, const uint8_t* indices, const EkColor* palette) {
  void* bits = nullptr;
  void* handle = CreatePaletteDIB(width, height, &bits, palette);
  // Without indices the new DIB is returned as it was made, and the caller can write its pixels
  // itself.
  if (handle == nullptr || indices == nullptr) return handle;
  int64_t stride = (int64_t{width} + 3) / 4 * 4;
  // Source rows are packed and DIB rows padded, so the copy goes row by row: at width 5, row 2 is
  // read from byte 10 and written to byte 16.
  for (int64_t y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(bits) + y * stride, indices + y * width, static_cast<size_t>(width));
  return handle;
}

// ---------------------------------------------------------------- EkBitmap

EkBitmap::EkBitmap() = default;

EkBitmap::EkBitmap(int32_t width, int32_t height, bool direct) { CreateSystemBitmap(width, height, direct); }

EkBitmap::EkBitmap(const EkBitmap& other) : EkBaseBitmap() { CopyFrom(other); }

EkBitmap::~EkBitmap() { FreeBuffer(); }

uint8_t* EkBitmap::Indices() const {
  if (paletteFlag == 0 || pixels == nullptr) return nullptr;
  // A non-zero offset means the indices follow in the same block; 0 sends the caller to the DIB's
  // bits, remembered in systemIndices_.
  uint32_t offset = IndexOffset(pixels);
  return offset != 0 ? static_cast<uint8_t*>(pixels) + offset : systemIndices_;
}

// Calling this while the bitmap still owns memory leaks it; FreeBuffer calls it last. The
// attachments and the pen position are left as they are.
void EkBitmap::Reset() {
  width = height = 0;
  pixels = nullptr;
  paletteFlag = 0;
  sysBitmap = nullptr;
  alphaSysBitmap = nullptr;
  clip = {0, 0, -1, -1};
  systemIndices_ = nullptr;
  direct_ = false;
}

void EkBitmap::Swap(EkBitmap& other) {
  std::swap(width, other.width);
  std::swap(height, other.height);
  std::swap(clip, other.clip);
  std::swap(attachments.slots, other.attachments.slots);
  std::swap(paletteFlag, other.paletteFlag);
  std::swap(pixels, other.pixels);
  std::swap(sysBitmap, other.sysBitmap);
  std::swap(alphaSysBitmap, other.alphaSysBitmap);
  std::swap(penX, other.penX);
  std::swap(penY, other.penY);
  std::swap(penXF, other.penXF);
  std::swap(penYF, other.penYF);
  // These two must travel with the pixels: they tell FreeBuffer and Indices who owns the memory
  // and where the indices are.
  std::swap(systemIndices_, other.systemIndices_);
  std::swap(direct_, other.direct_);
}

// A palette block is freed here even when its indices were in the DIB, because direct_ is set for
// 32-bit images alone. After Reset a second call finds nothing to free.
void EkBitmap::FreeBuffer() {
  ReleaseAlphaSysBitmap();
  delete sysBitmap;
  // Direct pixels went with the system bitmap; any other block is ours.
  if (pixels != nullptr && !direct_) EkMemory::Free(pixels);
  Reset();
}

void EkBitmap::CreateSystemBitmap(int32_t w, int32_t h, bool direct) {
  // An image of this size and kind keeps its contents, its clip and its storage, whatever direct
  // says.
  if (w == width && h == height && paletteFlag == 0) return;
  FreeBuffer();
  if (w < 1 || h < 1) return;
  // The old image is already gone here, so a refused size leaves the bitmap empty.
  RefuseSize(w, h);
  if (direct) {
    void* bits = nullptr;
    void* handle = CreateDIB32(w, h, &bits);
    if (handle == nullptr) Throw("Could not create system bitmap with direct access.");
    sysBitmap = new EkSysBitmap(handle, 1);
    pixels = bits;
    direct_ = true;
  } else {
    // This memory is not cleared, and no system bitmap is made until RebuildSysBitmap is called.
    pixels = EkMemory::Allocate(static_cast<size_t>(int64_t{w} * h * 4));
  }
  width = w;
  height = h;
  ResetClipRect();
}

void EkBitmap::CreatePaletteSystemBitmap(int32_t w, int32_t h, const EkColor* palette) {
  CreatePaletteSystemBitmap(w, h, palette, nullptr);
}

void EkBitmap::CreatePaletteSystemBitmap(int32_t w, int32_t h, const EkColor* palette,
                                         const std::function<void(uint8_t* indices)>& fill) {
  if (w == width && h == height && paletteFlag != 0) {
    if (fill) {
      fill(Indices());
      // A non-zero offset means the DIB holds a copy that fill has just outdated. With offset 0
      // fill wrote into the DIB itself.
      if (IndexOffset(pixels) != 0) RebuildSysBitmap();
    }
    return;
  }
  FreeBuffer();
  if (w < 1 || h < 1) return;
  RefuseSize(w, h);
  // Rows of a multiple of 4 bytes are the DIB's own; other widths keep their rows here.
  const bool inSystem = w % 4 == 0;
  // A 5 x 3 image takes 1028 + 15 = 1043 bytes; an 8 x 3 image takes 1028, as its 24 index bytes
  // lie in the DIB.
  size_t bytes = kPaletteBlockBytes + (inSystem ? 0 : static_cast<size_t>(int64_t{w} * h));
  // Clearing makes index 0 the default, and also zeroes the palette when none is given.
  void* block = Zeroed(bytes);
  if (palette != nullptr) std::memcpy(block, palette, kPaletteBytes);
  IndexOffset(block) = inSystem ? 0 : kPaletteBlockBytes;
  pixels = block;
  paletteFlag = 1;
  width = w;
  height = h;
  // Takes ownership of the handle. Without one it frees the half-built image before throwing, so
  // the caller is left with an empty bitmap. ResetClipRect must follow the assignment to sysBitmap
  // to reach its clip too.
  auto attach = [this](void* handle) {
    if (handle == nullptr) {
      FreeBuffer();
      Throw("Could not create system bitmap with direct access.");
    }
    sysBitmap = new EkSysBitmap(handle, 1);
    ResetClipRect();
  };
  if (inSystem) {
    void* bits = nullptr;
    attach(CreatePaletteDIB(w, h, &bits, static_cast<EkColor*>(block)));
    // Set before fill runs, so that Indices() already works inside it.
    systemIndices_ = static_cast<uint8_t*>(bits);
    if (fill) fill(systemIndices_);
    return;
  }
  uint8_t* indices = static_cast<uint8_t*>(block) + kPaletteBlockBytes;
  auto copy = [&] { attach(CreatePaletteDIBCopy(w, h, indices, static_cast<EkColor*>(block))); };
  if (fill) {
    try {
      fill(indices);
    } catch (...) {
      // The system bitmap is still made from what fill wrote, so the image stays usable when the
      // exception goes on to the caller.
      copy();
      throw;
    }
  }
  copy();
}

// The result owns its memory, even where the source's pixels belong to a DIB. The clip becomes the
// whole image rather than the source's clip, and the attachments are not copied.
void EkBitmap::CopyFrom(const EkBitmap& source) {
  if (&source == this) return;
  FreeBuffer();
  if (source.width < 1 || source.height < 1 || source.pixels == nullptr) return;
  const int64_t count = source.PixelCount();
  if (source.paletteFlag != 0) {
    void* block = EkMemory::Allocate(static_cast<size_t>(count + kPaletteBlockBytes));
    std::memcpy(block, source.pixels, kPaletteBytes);
    // The offset is written afresh instead of copied: the source may hold 0, but here the indices
    // follow the palette whatever the width.
    IndexOffset(block) = kPaletteBlockBytes;
    std::memcpy(static_cast<uint8_t*>(block) + kPaletteBlockBytes, source.Indices(), static_cast<size_t>(count));
    pixels = block;
    paletteFlag = 1;
  } else {
    pixels = EkMemory::Allocate(static_cast<size_t>(count * 4));
    std::memcpy(pixels, source.pixels, static_cast<size_t>(count * 4));
  }
  width = source.width;
  height = source.height;
  ResetClipRect();
}

// Palette images give the alpha of the entry each index picks. Set allocates a tile on its first
// non-zero value, so fully transparent tiles take no data.
void EkBitmap::ToAlphaMask(EkAlphaMask& mask) const {
  mask.Allocate(width, height);
  if (pixels == nullptr) return;
  const EkColor* palette = Palette();
  const uint8_t* indices = Indices();
  const EkColor* own = Pixels();
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      int64_t i = int64_t{y} * width + x;
      mask.Set(x, y, palette != nullptr ? palette[indices[i]].a : own[i].a);
    }
}

EkSysBitmap* EkBitmap::RebuildSysBitmap() {
  void* handle = nullptr;
  void* bits = nullptr;
  if (paletteFlag != 0) {
    // The DIB gets a fresh copy of both indices and palette, so palette edits reach its colour
    // table here.
    handle = CreatePaletteDIBCopy(width, height, Indices(), Palette());
    if (handle != nullptr && IndexOffset(pixels) == 0) {
      // The indices lived in the old system bitmap: the copy takes their place.
      ekos::BITMAP bm;
      ekos::GetObject(handle, sizeof bm, &bm);
      systemIndices_ = static_cast<uint8_t*>(bm.bmBits);
    } else if (handle == nullptr && IndexOffset(pixels) == 0) {
      return sysBitmap;  // the indices cannot go with the old one
    }
  } else if (direct_) {
    handle = CreateDIB32(width, height, &bits);
    if (handle == nullptr) return sysBitmap;  // the pixels cannot go with the old one
    std::memcpy(bits, pixels, static_cast<size_t>(PixelCount() * 4));
    // Direct pixels move to the new DIB, so pointers taken earlier from Pixels() are dead after
    // this call.
    pixels = bits;
  } else if (pixels != nullptr) {
    handle = CreateDIBFromPixels(width, height, pixels, 4);
  }
  // The old system bitmap goes last, because the copies above may read from its memory.
  delete sysBitmap;
  sysBitmap = new EkSysBitmap(handle, 1);
  // The constructor sets the clip to the full size, so the bitmap's current clip is put back.
  sysBitmap->clip = clip;
  return sysBitmap;
}

EkSysBitmap* EkBitmap::CreateAlphaSysBitmap() {
  ReleaseAlphaSysBitmap();
  void* bits = nullptr;
  void* handle = paletteFlag == 0 && pixels != nullptr ? CreateDIB32(width, height, &bits) : nullptr;
  if (handle == nullptr) Throw("Could not create system bitmap with alpha.");
  const EkColor* from = Pixels();
  auto* to = static_cast<EkColor*>(bits);
  for (int64_t i = 0, n = PixelCount(); i < n; ++i) {
    EkColor c = from[i];
    // Each colour channel is multiplied by alpha and divided by 256, rounding down: 200 at alpha
    // 128 gives 100, and 255 at alpha 255 gives 254. The bitmap's own pixels stay unmultiplied.
    to[i] = EkColor{static_cast<uint8_t>((c.b * c.a) >> 8), static_cast<uint8_t>((c.g * c.a) >> 8),
                    static_cast<uint8_t>((c.r * c.a) >> 8), c.a};
  }
  alphaSysBitmap = new EkSysBitmap(handle, 1);
  return alphaSysBitmap;
}

void EkBitmap::ReleaseAlphaSysBitmap() {
  delete alphaSysBitmap;
  // Cleared so that a later release or FreeBuffer does not delete it twice.
  alphaSysBitmap = nullptr;
}

void EkBitmap::SetClipRect(const EkRect& rect) {
  if (rect.left > rect.right || rect.top > rect.bottom)
    clip = {0, 0, -1, -1};
  else
    clip = {std::max(0, rect.left), std::max(0, rect.top), std::min(width - 1, rect.right),
            std::min(height - 1, rect.bottom)};
  if (sysBitmap != nullptr) sysBitmap->clip = rect;
}

void EkBitmap::ResetClipRect() {
  clip = {0, 0, width - 1, height - 1};
  if (sysBitmap != nullptr) sysBitmap->clip = clip;
}

void EkBitmap::FlipVertical() {
  if (pixels == nullptr) return;
  // Both kinds of image have rows without padding here: 32-bit rows need none, and indices lie in
  // a DIB only at widths that are multiples of 4.
  const int64_t rowBytes = int64_t{width} * (paletteFlag != 0 ? 1 : 4);
  auto* base = paletteFlag != 0 ? Indices() : static_cast<uint8_t*>(pixels);
  // Swaps rows from both ends inwards; with an odd height the middle row stays where it is.
  for (int64_t i = 0; i < height / 2; ++i)
    std::swap_ranges(base + i * rowBytes, base + (i + 1) * rowBytes, base + (height - 1 - i) * rowBytes);
}

namespace {
// The 32-bit pixels, or the palette entries of a palette image.
template <class Fn>
void EachColor(EkBitmap& bitmap, Fn fn) {
  if (bitmap.pixels == nullptr) return;
  auto* colors = static_cast<EkColor*>(bitmap.pixels);
  // Palette images have their 256 entries changed and their indices left alone, so the cost does
  // not depend on the image size.
  int64_t n = bitmap.paletteFlag != 0 ? 256 : bitmap.PixelCount();
  for (int64_t i = 0; i < n; ++i) fn(colors[i]);
}
}  // namespace

void EkBitmap::Invert() {
  EachColor(*this, [](EkColor& c) {
    c.b = static_cast<uint8_t>(255 - c.b);
    c.g = static_cast<uint8_t>(255 - c.g);
    c.r = static_cast<uint8_t>(255 - c.r);
  });
}

// On a palette image this sets the alpha of the 256 entries.
void EkBitmap::SetAlpha(uint8_t alpha) {
  EachColor(*this, [alpha](EkColor& c) { c.a = alpha; });
}

void EkBitmap::SetAll(EkColor color) {
  EachColor(*this, [color](EkColor& c) { c = color; });
}

bool EkBitmap::LoadFromHBitmap(const EkSysBitmap* bitmap) {
  FreeBuffer();
  int32_t w = 0, h = 0, stride = 0;
  void* block = GetBitmapBits32(bitmap != nullptr ? bitmap->Handle() : nullptr, &w, &h, &stride, 4);
  if (block == nullptr) return false;
  width = w;
  height = h;
  pixels = block;
  ResetClipRect();
  const EkColor* p = Pixels();
  bool anyAlpha = false;
  // Many GDI bitmaps leave the fourth byte 0. If no pixel has alpha the image is taken as opaque;
  // a single non-zero alpha keeps all values as read.
  for (int64_t i = 0, n = PixelCount(); i < n && !anyAlpha; ++i) anyAlpha = p[i].a != 0;
  if (!anyAlpha) SetAlpha(255);
  return true;
}

void EkBitmap::AdjustContrastBrightness(int32_t contrast, int32_t brightness) {
  EkColor* p = Pixels();
  if (p == nullptr) return;
  auto adjust = [&](uint8_t v) {
    // Contrast 255 with brightness 0 changes nothing, and 127 is the fixed point. Contrast 510
    // turns 200 into 510 * 73 / 255 + 127 = 273, which is cut to 255. The 64-bit product keeps
    // large contrasts from overflowing.
    int64_t r = int64_t{contrast} * (v - 127) / 255 + brightness + 127;
    return static_cast<uint8_t>(std::clamp<int64_t>(r, 0, 255));
  };
  // Works inside the clip alone. The clip is a public field, so it is cut to the image again
  // before it is used as an index. Palette images have returned above, as Pixels() is null for
  // them.
  for (int32_t y = std::max(0, clip.top); y <= std::min(height - 1, clip.bottom); ++y)
    for (int32_t x = std::max(0, clip.left); x <= std::min(width - 1, clip.right); ++x) {
      EkColor& c = p[int64_t{y} * width + x];
      c.b = adjust(c.b);
      c.g = adjust(c.g);
      c.r = adjust(c.r);
    }
}

// ---------------------------------------------------------------- EkAlphaMask

EkAlphaMask::~EkAlphaMask() { Free(); }

void EkAlphaMask::Free() {
  if (tiles != nullptr) {
    // Tiles without data hold no block of their own, so the tile array is all there is to free for
    // them.
    for (int64_t i = 0, n = int64_t{tilesPerRow} * tileRows; i < n; ++i)
      if (tiles[i].data != nullptr) EkMemory::Free(tiles[i].data);
    EkMemory::Free(tiles);
  }
  tiles = nullptr;
  delete spans;
  spans = nullptr;
  width = height = 0;
  tilesPerRow = tileRows = 0;
  clip = {0, 0, -1, -1};
}

void EkAlphaMask::Allocate(int32_t w, int32_t h) {
  Free();
  if (w < 1 || h < 1) return;
  RefuseSize(w, h);
  // Sizes are rounded up to whole 16-pixel tiles: a width of 37 takes 3 tiles.
  int64_t across = (int64_t{w} + 15) >> 4, down = (int64_t{h} + 15) >> 4;
  // The tile counts are stored in 16 bits, so a long thin mask can be refused although its pixel
  // count is allowed.
  if (across > INT16_MAX || down > INT16_MAX) Throw("Out of memory.");
  // Zeroed tiles have constant 0 and no data, which is coverage 0 throughout.
  tiles = static_cast<EkAlphaTile*>(Zeroed(static_cast<size_t>(across * down) * sizeof(EkAlphaTile)));
  tilesPerRow = static_cast<int16_t>(across);
  tileRows = static_cast<int16_t>(down);
  width = w;
  height = h;
  clip = {0, 0, w - 1, h - 1};
}

uint8_t EkAlphaMask::Get(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  // The upper bits pick the tile and the low four bits the byte in it: (37, 20) is column 2, row 1
  // of the tiles, byte 4 * 16 + 5 = 69.
  const EkAlphaTile& t = tiles[(y >> 4) * tilesPerRow + (x >> 4)];
  return t.data != nullptr ? t.data[((y & 15) << 4) | (x & 15)] : t.constant;
}

void EkAlphaMask::Set(int32_t x, int32_t y, uint8_t value) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  // Spans describe the coverage they were built from.
  delete spans;
  spans = nullptr;
  EkAlphaTile& t = tiles[(y >> 4) * tilesPerRow + (x >> 4)];
  if (t.data == nullptr) {
    // Writing the constant again needs no data, so uniform tiles stay small.
    if (value == t.constant) return;
    t.data = static_cast<uint8_t*>(EkMemory::Allocate(256));
    // The other 255 pixels of the tile must keep the value they had, since Get ignores the
    // constant once data exists.
    std::memset(t.data, t.constant, 256);
  }
  t.data[((y & 15) << 4) | (x & 15)] = value;
}

// Lists the runs of non-zero coverage from top to bottom and left to right. A row of 0, 9, 9, 0, 5
// gives the spans 1 to 2 and 4 to 4. The list is a snapshot, and a later Set inside the mask drops
// it.
void EkAlphaMask::BuildSpans() {
  delete spans;
  spans = new EkList<EkAlphaSpan>;
  for (int32_t y = 0; y < height; ++y) {
    int32_t x = 0;
    while (x < width) {
      while (x < width && Get(x, y) == 0) ++x;
      if (x >= width) break;
      int32_t start = x;
      while (x < width && Get(x, y) != 0) ++x;
      spans->Add(EkAlphaSpan{y, start, x - 1});
    }
  }
}

// Pixels get the colour unmultiplied, with alpha = coverage * (color.a + 1) >> 8. Alpha 255 keeps
// the coverage exactly; alpha 127 turns coverage 200 into 100.
void EkAlphaMask::RenderToBitmap(EkBitmap& bitmap, EkColor color) const {
  bitmap.CreateSystemBitmap(width, height, true);
  EkColor* p = bitmap.Pixels();
  if (p == nullptr) return;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      p[int64_t{y} * width + x] =
          EkColor{color.b, color.g, color.r, static_cast<uint8_t>((Get(x, y) * (color.a + 1)) >> 8)};
}

void EkAlphaMask::ToRegion(EkWin32Region& region, uint8_t threshold) const {
  // The whole rectangle less the runs below the threshold, a run at a time.
  EkWin32Region result(0, 0, width - 1, height - 1, 1);
  for (int32_t y = 0; y < height; ++y) {
    int32_t x = 0;
    while (x < width) {
      while (x < width && Get(x, y) >= threshold) ++x;
      if (x >= width) break;
      int32_t start = x;
      while (x < width && Get(x, y) < threshold) ++x;
      EkWin32Region run(start, y, x - 1, y, 1);
      // XOR takes the run away because it lies wholly inside the region and no two runs overlap.
      // With threshold 128, a row of 200, 50, 60, 128 loses pixels 1 to 2. A failure throws before
      // region is changed.
      if (ekos::CombineRgn(result.Handle(), result.Handle(), run.Handle(), ekos::RGN_XOR) == ekos::RGN_ERROR)
        throw EkException(EkTranslate("GDI operation error."), EkErrGDI);
    }
  }
  // Ownership passes in two steps: region takes the handle, then result gives it up, or both would
  // delete it.
  region.Assign(result.Handle(), 1);
  result.record->owns = 0;  // the handle now belongs to region
}
