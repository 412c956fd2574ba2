// Bitmaps of 32-bit B, G, R, A pixels or 8-bit palette indices, the system
// bitmaps (DIB sections) that carry or copy them for the graphics calls, and
// alpha masks of 8-bit coverage in 16 x 16 tiles. Clip rectangles are
// inclusive; an empty bitmap is 0 x 0 with clip (0, 0, -1, -1). Pixel counts of
// 2^30 or more are refused.
//
// Palette images keep one block:
//   offset 0     256 palette entries (EkColor, 1024 bytes)
//   offset 1024  32-bit offset from the block's start to the index bytes, 0 when
//                they live in the palette system bitmap's pixels
//   offset 1028  the index bytes when the bitmap owns them (width x height)
// Index rows are width bytes long. Their DIB pads rows to 4 bytes, so only a
// width that is a multiple of 4 keeps its indices in the system bitmap; other
// widths own their indices and the system bitmap holds a copy made at creation
// (RebuildSysBitmap refreshes it).
#pragma once

#include "core/ek_color.h"
#include "core/ek_geometry.h"
#include "core/ek_hash.h"
#include "core/ek_list.h"
#include "core/ek_object.h"
#include "platform/ek_gdi.h"

#include <cstdint>
#include <functional>

// Empties every used entry; kind-2 entries (first) delete their object (second).
void EkSmallMapClear(EkSmallMap8& map);
// The entry with the tag, probing from its home slot for eight slots; null when absent.
EkSmallMapSlot* EkSmallMapFind(EkSmallMap8& map, uint32_t key);

class EkBaseBitmap : public EkObject {
 public:
  EkBaseBitmap() = default;
  EkBaseBitmap(const EkBaseBitmap&) = delete;
  EkBaseBitmap& operator=(const EkBaseBitmap&) = delete;
  ~EkBaseBitmap() override;  // clears the attachments

  int32_t width = 0;
  int32_t height = 0;
  EkRect clip{0, 0, -1, -1};
  EkSmallMap8 attachments;
};

// A system bitmap handle, its size and the clip rectangle GDI drawing uses.
class EkSysBitmap : public EkGDIObject {
 public:
  explicit EkSysBitmap(void* handle, int32_t owns = 1);

  int32_t width = 0;
  int32_t height = 0;
  EkRect clip{0, 0, -1, -1};
};

class EkAlphaMask;
class EkStream;
struct EkResource;

class EkBitmap : public EkBaseBitmap {
 public:
  static constexpr int32_t kPaletteBytes = 1024;
  static constexpr int32_t kPaletteBlockBytes = 1028;

  EkBitmap();
  EkBitmap(int32_t width, int32_t height, bool direct);
  EkBitmap(const EkBitmap& other);  // an empty bitmap, then CopyFrom
  ~EkBitmap() override;

  // Size, palette flag and pixels of the source; system bitmaps are not copied.
  virtual void CopyFrom(const EkBitmap& source);
  virtual void ToAlphaMask(EkAlphaMask& mask) const;
  virtual EkSysBitmap* RebuildSysBitmap();
  // The premultiplied copy; throws "Could not create system bitmap with alpha."
  // (also for palette and empty bitmaps, which it does not read).
  virtual EkSysBitmap* CreateAlphaSysBitmap();
  virtual void ReleaseAlphaSysBitmap();

  void Reset();  // forgets everything without freeing
  // Exchanges images, system bitmaps and attachments; each object keeps its address.
  void Swap(EkBitmap& other);
  void FreeBuffer();  // frees everything, then Reset
  void CreateSystemBitmap(int32_t width, int32_t height, bool direct);
  void CreatePaletteSystemBitmap(int32_t width, int32_t height, const EkColor* palette);
  // The same with fill writing the index rows (width bytes each, the bitmap
  // already sized) before a system bitmap that copies them is made, so that
  // copy is made once. When fill throws, the copy is made of what it wrote.
  void CreatePaletteSystemBitmap(int32_t width, int32_t height, const EkColor* palette,
                                 const std::function<void(uint8_t* indices)>& fill);
  void SetClipRect(const EkRect& rect);
  void ResetClipRect();
  void FlipVertical();
  void Invert();
  void SetAlpha(uint8_t alpha);
  void SetAll(EkColor color);
  bool LoadFromHBitmap(const EkSysBitmap* bitmap);
  void AdjustContrastBrightness(int32_t contrast, int32_t brightness);
  // The bilinear colour of a 32-bit bitmap at (x, y), both cut to the bitmap:
  // weights trunc(f * 255) on each axis, every blend (q w + p (255 - w)) >> 8.
  EkColor SampleBilinear(float x, float y) const;
  // Resamples the whole image to the new size (bilinear, end pixels onto end
  // pixels) into a new 32-bit bitmap with direct access; the clip becomes the
  // whole bitmap. A width or height below 1 empties the bitmap.
  void Resize(int32_t newWidth, int32_t newHeight);

  // Image files (platform/ek_image.h). Each loader frees the bitmap first.
  void LoadTGA(EkStream& stream, bool direct);
  void LoadTGAResource(EkResource& resource, bool direct);
  void LoadPng(EkStream& stream);
  void SavePng(EkStream& stream) const;
  void LoadPngFile(const EkString& path);
  void SavePngFile(const EkString& path) const;

  // 8-bit top-down DIB sections with the palette as colour table; null on failure.
  static void* CreatePaletteDIB(int32_t width, int32_t height, void** bits, const EkColor* palette);
  static void* CreatePaletteDIBCopy(int32_t width, int32_t height, const uint8_t* indices, const EkColor* palette);
  // The 1024 palette bytes as a buffer that does not own them (they must outlive it).
  static EkSharedBuffer PaletteView(const EkColor* palette);

  // Colour adjustments of every pixel, or of the palette entries of a palette
  // image (platform/ek_bitmap_color.cpp); alpha bytes stay. Colorize takes the
  // colour's hue with each pixel's saturation and value, ColorizeWithSaturation
  // its hue and saturation with each pixel's largest channel; both blend the
  // result in by the colour's alpha. ChangeSaturation sets each saturation to
  // trunc(s factor) + add, cut to 0..255.
  void Colorize(EkColor color);
  void ColorizeWithSaturation(EkColor color);
  void ChangeSaturation(int32_t add, float factor);
  // The icon's colour image, transparent where its mask is non-zero (an icon
  // without any alpha is opaque elsewhere). False, with the bitmap empty, when
  // the icon's images cannot be had or the colour image cannot be read.
  bool FromIcon(void* icon);

  bool IsPalette() const { return paletteFlag != 0; }
  // 32-bit pixels (null for palette images); palette entries and index bytes of
  // palette images (null otherwise).
  EkColor* Pixels() const { return paletteFlag == 0 ? static_cast<EkColor*>(pixels) : nullptr; }
  EkColor* Palette() const { return paletteFlag != 0 ? static_cast<EkColor*>(pixels) : nullptr; }
  uint8_t* Indices() const;
  int64_t PixelCount() const { return int64_t{width} * height; }

  uint8_t paletteFlag = 0;
  void* pixels = nullptr;
  EkSysBitmap* sysBitmap = nullptr;
  EkSysBitmap* alphaSysBitmap = nullptr;
  int32_t penX = 0;
  int32_t penY = 0;
  double penXF = 0;
  double penYF = 0;

 private:
  uint8_t* systemIndices_ = nullptr;  // the palette system bitmap's pixels, when they hold the indices
  bool direct_ = false;               // 32-bit pixels that are the system bitmap's
};

// DIB-section helpers over the graphics calls.
void* CreateDIB32(int32_t width, int32_t height, void** bits);
// Copies height rows of (width x bytesPerPixel + 3) / 4 x 4 bytes; bytesPerPixel 1 to 4.
void* CreateDIBFromPixels(int32_t width, int32_t height, const void* pixels, int32_t bytesPerPixel);
// The bitmap's pixels top-down in a new EkMemory block, or null; 4 bytes per
// pixel, or 1 (palette indices, from 8-bit bitmaps only); rows padded to 4 bytes.
void* GetBitmapBits32(void* handle, int32_t* width, int32_t* height, int32_t* stride, int32_t bytesPerPixel);

struct EkAlphaTile {
  uint8_t constant = 0;
  uint8_t* data = nullptr;  // 256 bytes, row by row, or null
};

struct EkAlphaSpan {
  int32_t y = 0;
  int32_t x0 = 0;
  int32_t x1 = 0;  // inclusive
};

class EkAlphaMask : public EkBaseBitmap {
 public:
  EkAlphaMask() = default;
  ~EkAlphaMask() override;

  void Free();
  // Every coverage 0; sizes below 1 leave the mask empty.
  void Allocate(int32_t width, int32_t height);
  uint8_t Get(int32_t x, int32_t y) const;
  // The tile rule: a tile without data gets it only for a value other than its
  // constant. Drops the span list.
  void Set(int32_t x, int32_t y, uint8_t value);
  void BuildSpans();
  void RenderToBitmap(EkBitmap& bitmap, EkColor color) const;
  // The pixels whose coverage is at least the threshold.
  void ToRegion(EkWin32Region& region, uint8_t threshold) const;

  EkAlphaTile* tiles = nullptr;
  int16_t tilesPerRow = 0;
  int16_t tileRows = 0;
  EkList<EkAlphaSpan>* spans = nullptr;
};
