// Two-dimensional copy and fill of 32-bit pixels: a region is a pointer to its first
// row, a row step in bytes (any value, never validated), a width in pixels and a
// height in rows. Pointers are checked first (-8), then width and height (-6).
// Source and destination must not overlap.
#pragma once

#include <cstdint>

#include "vector/ek_vec_dispatch.h"

int32_t ImageCopy32(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width,
                    int32_t height);
// value: the four bytes written to every pixel, in memory order.
int32_t ImageSet32(const uint8_t* value, void* dst, int32_t dstStep, int32_t width, int32_t height);

EK_VEC_FAMILY(ImageCopy32, int32_t,
              (const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height))
EK_VEC_FAMILY(ImageSet32, int32_t, (const uint8_t* value, void* dst, int32_t dstStep, int32_t width, int32_t height))

// Row kernels. Lengths are in bytes.
void ImageCopyRow_Sse2(const void* src, void* dst, int64_t len, bool streaming);
void ImageCopyRow_Sse3(const void* src, void* dst, int64_t len, bool streaming);
void ImageCopyRows_Ssse3(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int64_t rowLen,
                         int32_t height);
void ImageCopyRows_Sse41(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int64_t rowLen,
                         int32_t height);
void ImageCopyRows_Avx(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int64_t rowLen,
                       int32_t height);
// pattern: 32 bytes, the pixel value eight times over.
void ImageFillRow32_Sse2(const uint8_t* pattern, void* dst, int64_t len, bool streaming);
void ImageFillRow32_Sse3(const uint8_t* pattern, void* dst, int64_t len, bool streaming);
void ImageFillRow32_Ssse3(const uint8_t* pattern, void* dst, int64_t len, bool streaming);
void ImageFillRow32_Sse41(const uint8_t* pattern, void* dst, int64_t len, bool streaming);
void ImageFillRow32_Avx(const uint8_t* pattern, void* dst, int64_t len, bool streaming);

// Thresholds.
inline constexpr int64_t ImageCopyStreamSse2 = 1048576;     // SSE2/SSE3 copy streams when T > this
inline constexpr int64_t ImageCopyLargeRows = 2097152;      // SSSE3+ copy asks the cache when T >= this
inline constexpr int64_t ImageSetCacheQuerySse2 = 524288;   // SSE2 fill asks the cache when T > this
inline constexpr int64_t ImageSetCacheQuery = 1048576;      // other SIMD fills
// The SSSE3+ copy's cache lookup, made on every call that needs it: 1 and the largest
// listed cache of a "GenuineIntel" processor whose leaf 2 names one, else 0.
int32_t ImageCopyCacheSize(int32_t* size);
// The copy kernel's leaf-2 list: {descriptor byte, size code m<<4|e} for m x 2^(e+18) bytes.
extern const uint8_t ImageCopyCacheDescriptors[43 * 2 + 1];
