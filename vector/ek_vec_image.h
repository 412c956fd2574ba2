// Two-dimensional copy and fill of 32-bit pixels: a region is a pointer to its first
// row, a row step in bytes (any value, never validated), a width in pixels and a
// height in rows. Pointers are checked first (-8), then width and height (-6).
// Source and destination must not overlap.
#pragma once

#include <cstdint>

#include "vector/ek_vec_dispatch.h"

int32_t ImageCopy32(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height);
// value: the four bytes written to every pixel, in memory order.
int32_t ImageSet32(const uint8_t* value, void* dst, int32_t dstStep, int32_t width, int32_t height);

EK_VEC_FAMILY(ImageCopy32, int32_t,
              (const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height))
EK_VEC_FAMILY(ImageSet32, int32_t, (const uint8_t* value, void* dst, int32_t dstStep, int32_t width, int32_t height))

// Row kernels. Lengths are in bytes.
void ImageCopyRow_Sse2(const void* src, void* dst, int64_t len, bool streaming);
void ImageCopyRow_Sse3(const void* src, void* dst, int64_t len, bool streaming);
void ImageCopyRows_Ssse3(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int64_t rowLen, int32_t height);
void ImageCopyRows_Sse41(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int64_t rowLen, int32_t height);
void ImageCopyRows_Avx(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int64_t rowLen, int32_t height);
// pattern: 32 bytes, the pixel value eight times over.
void ImageFillRow32_Sse2(const uint8_t* pattern, void* dst, int64_t len, bool streaming);
void ImageFillRow32_Sse3(const uint8_t* pattern, void* dst, int64_t len, bool streaming);
void ImageFillRow32_Ssse3(const uint8_t* pattern, void* dst, int64_t len, bool streaming);
void ImageFillRow32_Sse41(const uint8_t* pattern, void* dst, int64_t len, bool streaming);
void ImageFillRow32_Avx(const uint8_t* pattern, void* dst, int64_t len, bool streaming);

// Thresholds.
inline constexpr int64_t ImageCopyStreamSse2 = 1048576;    // SSE2/SSE3 copy streams when T > this
inline constexpr int64_t ImageCopyLargeRows = 2097152;     // SSSE3+ copy asks the cache when T >= this
inline constexpr int64_t ImageSetCacheQuerySse2 = 524288;  // SSE2 fill asks the cache when T > this
inline constexpr int64_t ImageSetCacheQuery = 1048576;     // other SIMD fills
// The SSSE3+ copy's cache lookup, made on every call that needs it: 1 and the largest
// listed cache of a "GenuineIntel" processor whose leaf 2 names one, else 0.
int32_t ImageCopyCacheSize(int32_t* size);
// The copy kernel's leaf-2 list: {descriptor byte, size code m<<4|e} for m x 2^(e+18) bytes.
extern const uint8_t ImageCopyCacheDescriptors[43 * 2 + 1];

// ---- Row kernels that no entry point reaches.
// Fills: `pattern` holds the pixel repeated over 2 x 16 bytes (1-, 2-, 8- and 16-byte
// pixels) or 2 x 48 bytes (3-, 6- and 12-byte pixels); len in bytes.
// Masked rows: one mask byte per pixel, a pixel is written where it is nonzero;
// `value` is one pixel; counts in pixels.
#define EK_VEC_IMAGE_ROW_KERNELS(T)                                                                   \
  void ImageFillRow16_##T(const uint8_t* pattern, void* dst, int64_t len, bool streaming);            \
  void ImageFillRow48_##T(const uint8_t* pattern, void* dst, int64_t len, bool streaming);            \
  void ImageFillRow64_##T(const uint8_t* pattern, void* dst, int64_t len, bool streaming);            \
  void ImageFillRow96_##T(const uint8_t* pattern, void* dst, int64_t len, bool streaming);            \
  void ImageFillRow128_##T(const uint8_t* pattern, void* dst, int64_t len, bool streaming);           \
  void ImageMaskedFillRow8_##T(const uint8_t* value, void* dst, int32_t count, const uint8_t* mask);  \
  void ImageMaskedFillRow24_##T(const uint8_t* value, void* dst, int32_t count, const uint8_t* mask); \
  /* First three 16-bit channels of 4-channel pixels; count in 16-bit units. */                       \
  void ImageCopyRow16First3_##T(const uint16_t* src, uint16_t* dst, int32_t count);
#define EK_VEC_IMAGE_ROW_KERNELS_OLD(T)                                                               \
  void ImageFillRow8_##T(const uint8_t* pattern, void* dst, int64_t len, bool streaming);             \
  void ImageFillRow24_##T(const uint8_t* pattern, void* dst, int64_t len, bool streaming);            \
  void ImageMaskedFillRow16_##T(const uint8_t* value, void* dst, int32_t count, const uint8_t* mask); \
  void ImageMaskedFillRow32_##T(const uint8_t* value, void* dst, int32_t count, const uint8_t* mask); \
  void ImageMaskedFillRow48_##T(const uint8_t* value, void* dst, int32_t count, const uint8_t* mask); \
  void ImageMaskedFillRow96_##T(const uint8_t* value, void* dst, int32_t count, const uint8_t* mask); \
  void ImageMaskedCopyRow8_##T(const void* src, void* dst, int32_t count, const uint8_t* mask);       \
  void ImageMaskedCopyRow16_##T(const void* src, void* dst, int32_t count, const uint8_t* mask);      \
  void ImageMaskedCopyRow24_##T(const void* src, void* dst, int32_t count, const uint8_t* mask);      \
  void ImageMaskedCopyRow32_##T(const void* src, void* dst, int32_t count, const uint8_t* mask);      \
  void ImageMaskedCopyRow48_##T(const void* src, void* dst, int32_t count, const uint8_t* mask);      \
  void ImageMaskedCopyRow96_##T(const void* src, void* dst, int32_t count, const uint8_t* mask);
EK_VEC_IMAGE_ROW_KERNELS(Sse2)
EK_VEC_IMAGE_ROW_KERNELS(Sse3)
EK_VEC_IMAGE_ROW_KERNELS(Ssse3)
EK_VEC_IMAGE_ROW_KERNELS(Sse41)
EK_VEC_IMAGE_ROW_KERNELS(Avx)
EK_VEC_IMAGE_ROW_KERNELS_OLD(Sse2)
EK_VEC_IMAGE_ROW_KERNELS_OLD(Sse3)
#undef EK_VEC_IMAGE_ROW_KERNELS
#undef EK_VEC_IMAGE_ROW_KERNELS_OLD

// Shared by all variants: copy bytes 0 to 2 of 4-byte pixels, keeping byte 3; write a
// plane of bytes into byte `channel` (0 to 3) of each pixel; gather that byte into a plane.
void ImageCopyRow8First3(const void* src, void* dst, int32_t count);
void ImageScatterChannel8(const uint8_t* plane, void* pixels, int32_t count, int32_t channel);
void ImageGatherChannel8(const void* pixels, uint8_t* plane, int32_t count, int32_t channel);
