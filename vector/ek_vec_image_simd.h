// Two-dimensional copy and fill kernels shared by the SIMD variants (internal linkage;
// each variant's file includes this header under its own instruction sets).
#pragma once

#include "vector/ek_vec_copy_simd.h"
#include "vector/ek_vec_image.h"

namespace {

// ---- ImageCopyRow (Sse2, Sse3): one row, destination aligned by a 16-byte head.
inline void ImageShortRow(const u8* s, u8* d, int64_t n) {
  // After this loop n is 0 to 7, so its three low bits name the remaining moves: 15 bytes go as 8
  // + 4 + 2 + 1.
  for (; n >= 8; s += 8, d += 8, n -= 8) Mv<8>(d, s);
  if (n & 4) Mv<4>(d, s), s += 4, d += 4;
  if (n & 2) Mv<2>(d, s), s += 2, d += 2;
  if (n & 1) *d = *s;
}

inline void ImageCopyRowDesign(const void* src, void* dst, int64_t n, bool streaming) {
  if (n <= 0) return;
  const u8* s = static_cast<const u8*>(src);
  u8* d = static_cast<u8*>(dst);
  if (n < 64) {
    ImageShortRow(s, d, n);
    return;
  }
  // The first 16 bytes are stored unaligned, then the pointers advance only to the boundary, so
  // the next store overlaps them. With d 4 past a boundary the step is 12 and a 64-byte row has 52
  // left, hence the second test of n.
  if (Addr(d) & 15) {
    StU(d, LdU(s));
    const int64_t step = 16 - int64_t(Addr(d) & 15);
    s += step, d += step, n -= step;
  }
  if (n >= 64) {
    if (streaming) {
      VecKernelTrace |= VecTraceStreaming;
      for (; n >= 64; s += 64, d += 64, n -= 64)
        StNT(d, Ld2x8(s)), StNT(d + 16, Ld2x8(s + 16)), StNT(d + 32, Ld2x8(s + 32)), StNT(d + 48, Ld2x8(s + 48));
      // Non-temporal stores are weakly ordered; the fence puts them before any later store.
      _mm_sfence();
    } else if ((Addr(s) & 15) == 0) {
      for (; n >= 64; s += 64, d += 64, n -= 64)
        StA(d, LdA(s)), StA(d + 16, LdA(s + 16)), StA(d + 32, LdA(s + 32)), StA(d + 48, LdA(s + 48));
    } else if ((Addr(s) & 7) == 4) {
      for (; n >= 64; s += 64, d += 64, n -= 64)
        StA(d, Ld4x4(s)), StA(d + 16, Ld4x4(s + 16)), StA(d + 32, Ld4x4(s + 32)), StA(d + 48, Ld4x4(s + 48));
    } else {
      for (; n >= 64; s += 64, d += 64, n -= 64)
        StA(d, Ld2x8(s)), StA(d + 16, Ld2x8(s + 16)), StA(d + 32, Ld2x8(s + 32)), StA(d + 48, Ld2x8(s + 48));
    }
  }
  ImageShortRow(s, d, n);
}

using ImageRowFn = void (*)(const void*, void*, int64_t, bool);

inline int32_t ImageCopyMergingRows(ImageRowFn row, const void* src, int32_t srcStep, void* dst, int32_t dstStep,
                                    int32_t width, int32_t height) {
  if (!src || !dst) return VecErrNullPointer;
  if (width < 1 || height < 1) return VecErrLength;
  const int64_t rowLen = int64_t(width) * 4;
  const int64_t total = rowLen * height;
  // The whole region decides, not the row: 512 x 512 pixels are exactly 1048576 bytes and stay
  // cached, while one more row makes every row of 64 bytes or more eligible to stream.
  const bool streaming = total > ImageCopyStreamSse2;
  // With both steps equal to the row length there are no gaps, so the region is one run with a
  // single head and tail.
  if (srcStep == rowLen && dstStep == rowLen) {
    VecKernelTrace |= VecTraceMerged;
    row(src, dst, total, streaming);
    return VecOk;
  }
  const u8* s = static_cast<const u8*>(src);
  u8* d = static_cast<u8*>(dst);
  for (int32_t y = 0; y < height; ++y, s += srcStep, d += dstStep) row(s, d, rowLen, streaming);
  return VecOk;
}

#ifdef __SSSE3__
// ---- ImageCopyRows (Ssse3, Sse41, Avx).
inline void RowsShort(const u8* s, u8* d, int64_t n) {
  // Expects n below 64 and takes its bits from the top, with o as the offset reached: 45 goes as
  // 32 + 8 + 4 + 1.
  int64_t o = 0;
  if (n & 32) Mv<8>(d, s), Mv<8>(d + 8, s + 8), Mv<8>(d + 16, s + 16), Mv<8>(d + 24, s + 24), o = 32;
  if (n & 16) Mv<8>(d + o, s + o), Mv<8>(d + o + 8, s + o + 8), o += 16;
  if (n & 8) Mv<8>(d + o, s + o), o += 8;
  if (n & 4) Mv<4>(d + o, s + o), o += 4;
  for (; o < n; ++o) d[o] = s[o];
}

// Destination aligned, source anywhere: what is left after the block loops (below 64).
inline void RowsRemainder(const u8* s, u8* d, int64_t n) {
  // The 32 and 16 byte steps come first because they keep d on the 16-byte boundary that StA
  // needs.
  if (n & 32) StA(d, LdU(s)), StA(d + 16, LdU(s + 16)), s += 32, d += 32;
  if (n & 16) StA(d, LdU(s)), s += 16, d += 16;
  if (n & 8) Mv<8>(d, s), s += 8, d += 8;
  if (n & 4) Mv<4>(d, s), s += 4, d += 4;
  if (n & 2) Mv<2>(d, s), s += 2, d += 2;
  if (n & 1) *d = *s;
}

// Copies backward when the destination lies 1 to 160 bytes after the source, modulo 4 KiB.
inline bool RowsBackwardByPageOffset(const void* s, const void* d) {
  // The mask makes the distance wrap at a page: s ending in 0xFF0 and d ending in 0x010 give 32,
  // so backward. Equal offsets give 0 and go forward.
  const uintptr_t after = (Addr(d) - Addr(s)) & 4095;
  return after >= 1 && after <= 160;
}

// Needs at least 64 bytes, which the caller's short-row branch ensures; the head step then leaves
// 49 or more.
inline void RowsCached(const u8* s, u8* d, int64_t n) {
  if (Addr(d) & 15) {
    StU(d, LdU(s));
    const int64_t step = 16 - int64_t(Addr(d) & 15);
    s += step, d += step, n -= step;
  }
  if ((Addr(s) & 15) == 0) {
    if (RowsBackwardByPageOffset(s, d))
      CopyAlignedBackward(s, d, n);
    else
      CopyAlignedForward(s, d, n);
    return;
  }
  if ((Addr(s) & 3) == 0) {
    StA(d, LdU(s));
    s += 16, d += 16, n -= 16;
    // At least 49 bytes remained after the head, so taking off 16 twice still leaves a positive
    // count.
    n -= 16;  // reserve for the look-ahead line
    CopyShifted(s, d, n);
    n += 16;
  }
  CopyUnalignedBlocks(s, d, n);
  RowsRemainder(s, d, n);
}

// Does not fence; the caller must do so after its last row.
inline void RowsStreaming(const u8* s, u8* d, int64_t n) {
  VecKernelTrace |= VecTraceStreaming;
  while (n > 0 && (Addr(d) & 15)) *d++ = *s++, --n;
  constexpr int64_t kChunk = 262144;
  for (; n >= kChunk; s += kChunk, d += kChunk, n -= kChunk) {
    uint32_t touched = 0;
    // One byte per 64 is read ahead of the stores, so the chunk's source is pulled toward the
    // cache first. Consume gives the sum a use, which keeps the reads.
    for (int64_t i = 0; i < kChunk; i += 64) touched += s[i];
    Consume(touched);
    for (int64_t i = 0; i < kChunk; i += 16) StNT(d + i, LdU(s + i));
  }
  uint32_t touched = 0;
  // Walks back from the end: 200 bytes left touch offsets 136, 72 and 8, and fewer than 64 touch
  // none.
  for (int64_t o = n - 64; o >= 0; o -= 64) touched += s[o];
  Consume(touched);
  for (; n >= 16; s += 16, d += 16, n -= 16) StNT(d, LdU(s));
  for (; n > 0; --n) *d++ = *s++;
}

inline void ImageCopyRowsDesign(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int64_t rowLen,
                                int32_t height) {
  if (rowLen <= 0 || height <= 0) return;
  const u8* s = static_cast<const u8*>(src);
  u8* d = static_cast<u8*>(dst);
  int64_t total = rowLen * height;
  if (total > INT32_MAX) {
    // Beyond what a 32-bit size describes: stream row by row.
    for (int32_t y = 0; y < height; ++y, s += srcStep, d += dstStep) RowsStreaming(s, d, rowLen);
    _mm_sfence();
    return;
  }
  // Merging must precede the short-row test: 100 gapless rows of 16 bytes become one of 1600 and
  // take the block path.
  if (srcStep == rowLen && dstStep == rowLen) {
    VecKernelTrace |= VecTraceMerged;
    rowLen = total;
    height = 1;
  }
  if (rowLen < 64) {
    for (int32_t y = 0; y < height; ++y, s += srcStep, d += dstStep) RowsShort(s, d, rowLen);
    return;
  }
  bool streaming = false;
  if (total >= ImageCopyLargeRows) {
    int32_t cache = 0;
    // Without a known cache size the copy stays cached. An 8 MiB cache streams from 4 MiB on; one
    // of 4 MiB or less streams every region that gets here.
    streaming = ImageCopyCacheSize(&cache) && total >= cache / 2;
  }
  if (streaming) {
    for (int32_t y = 0; y < height; ++y, s += srcStep, d += dstStep) RowsStreaming(s, d, rowLen);
    _mm_sfence();
  } else {
    for (int32_t y = 0; y < height; ++y, s += srcStep, d += dstStep) RowsCached(s, d, rowLen);
  }
}
#endif

// ---- ImageFillRow32 (all SIMD variants). pattern: the value eight times over.
inline void ImageFillRowDesign(const uint8_t* pattern, void* dst, int64_t n, bool streaming) {
  if (n <= 0) return;
  u8* d = static_cast<u8*>(dst);
  const uint32_t value = Ld4(pattern);
  const u8* p = pattern;
  __m128i v = LdU(p);
  if (n >= 64) {
    if (Addr(d) & 15) {
      StU(d, v);
      const int64_t step = 16 - int64_t(Addr(d) & 15);
      // The pattern pointer moves along with d to keep the pixel phase: a step of 13 starts at
      // byte 1 of the value. The step is at most 15, so the load stays within the 32 bytes.
      d += step, n -= step, p += step;
      v = LdU(p);
    }
    if (streaming) {
      VecKernelTrace |= VecTraceStreaming;
      for (; n >= 64; d += 64, n -= 64) StNT(d, v), StNT(d + 16, v), StNT(d + 32, v), StNT(d + 48, v);
      _mm_sfence();
    } else {
      for (; n >= 64; d += 64, n -= 64) StA(d, v), StA(d + 16, v), StA(d + 32, v), StA(d + 48, v);
    }
  }
  int64_t covered = 0;
  if (n >= 16) StU(d, v), covered = 16;
  if (n > 32) StU(d + 16, v), covered = 32;
  if (n > 48) StU(d + 32, v), covered = 48;
  // The rest as whole pixels placed back from the row's end.
  u8* end = d + n;
  // The row must be whole pixels, so its end is a pixel boundary. With 51 bytes left, 48 are
  // covered and one store over the last 4 overlaps a byte already filled with the same value.
  for (int64_t left = n - covered; left > 0; left -= 4) end -= 4, St4(end, value);
}

using ImageFillFn = void (*)(const uint8_t*, void*, int64_t, bool);

inline int32_t ImageSetDesign(ImageFillFn row, int64_t cacheQueryAbove, const uint8_t* value, void* dst,
                              int32_t dstStep, int32_t width, int32_t height) {
  if (!dst || !value) return VecErrNullPointer;
  if (width < 1 || height < 1) return VecErrLength;
  int64_t rowLen = int64_t(width) * 4;
  const int64_t total = rowLen * height;
  int32_t rows = height;
  if (dstStep == rowLen) {
    VecKernelTrace |= VecTraceMerged;
    rowLen = total;
    rows = 1;
  }
  bool streaming = false;
  if (total > cacheQueryAbove) {
    VecKernelTrace |= VecTraceProbe;
    int32_t cache = 0;
    // A failed query keeps the fill cached. The limit is the full cache size here, against half of
    // it in the SSSE3 copy.
    streaming = VecMaxCacheSize(&cache) == VecOk && total >= cache;
  }
  alignas(16) uint8_t pattern[32];
  for (int i = 0; i < 32; ++i) pattern[i] = value[i & 3];
  u8* d = static_cast<u8*>(dst);
  for (int32_t y = 0; y < rows; ++y, d += dstStep) row(pattern, d, rowLen, streaming);
  return VecOk;
}

}  // namespace
