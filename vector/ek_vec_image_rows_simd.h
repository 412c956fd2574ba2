// Row kernels of other pixel sizes, masked rows and channel copies, shared by the SIMD
// variants (internal linkage). No entry point reaches them.
#pragma once

#include "vector/ek_vec_image_simd.h"

namespace {

// Fills n bytes from a repeated pattern of P bytes (16 or 48); `pattern` holds 2 x P
// bytes (the pattern twice) so that any P bytes can be read from its first P offsets.
// The plan of ImageFillRow32: unaligned head to a 16-byte boundary, aligned blocks
// (non-temporal with the streaming flag), then smaller stores for the last stretch.
template <int P>
inline void FillRowPattern(const uint8_t* pattern, void* dst, int64_t n, bool streaming) {
  if (n <= 0) return;
  static_assert(P == 16 || P == 48);
  u8* d = static_cast<u8*>(dst);
  int q = 0;  // pattern offset of d
  if (n >= 64) {
    if (Addr(d) & 15) {
      StU(d, LdU(pattern));
      const int step = 16 - int(Addr(d) & 15);
      d += step, n -= step, q = step;
    }
    if (P == 16) {
      const __m128i v = LdU(pattern + q);
      if (streaming) {
        VecKernelTrace |= VecTraceStreaming;
        for (; n >= 64; d += 64, n -= 64) StNT(d, v), StNT(d + 16, v), StNT(d + 32, v), StNT(d + 48, v);
        _mm_sfence();
      } else {
        for (; n >= 64; d += 64, n -= 64) StA(d, v), StA(d + 16, v), StA(d + 32, v), StA(d + 48, v);
      }
    } else {
      const __m128i a = LdU(pattern + q), b = LdU(pattern + q + 16), c = LdU(pattern + q + 32);
      if (streaming) {
        VecKernelTrace |= VecTraceStreaming;
        for (; n >= 48; d += 48, n -= 48) StNT(d, a), StNT(d + 16, b), StNT(d + 32, c);
        _mm_sfence();
      } else {
        for (; n >= 48; d += 48, n -= 48) StA(d, a), StA(d + 16, b), StA(d + 32, c);
      }
    }
  }
  for (; n >= 16; d += 16, n -= 16, q = (q + 16) % P) StU(d, LdU(pattern + q));
  if (n & 8) Mv<8>(d, pattern + q), d += 8, q = (q + 8) % P;
  if (n & 4) Mv<4>(d, pattern + q), d += 4, q = (q + 4) % P;
  if (n & 2) Mv<2>(d, pattern + q), d += 2, q = (q + 2) % P;
  if (n & 1) *d = pattern[q];
}

// Blocks of pixels with one mask byte per pixel: a block whose mask bytes are all zero
// is skipped, one whose bytes are all set is written whole, any other is blended
// through byte masks. S is the pixel size, B the pixels per block (16 or 48 bytes).
// `from` is the source row, or with Fill the pixel value repeated over one block.
template <int S, bool Fill>
inline void MaskedRow(const u8* from, u8* d, int32_t count, const uint8_t* mask) {
  constexpr int kBlockBytes = (16 % S == 0) ? 16 : 48;
  constexpr int B = kBlockBytes / S;
  constexpr int kLines = kBlockBytes / 16;
  int32_t i = 0;
  for (; count - i >= B; i += B, d += kBlockBytes) {
    const u8* s = Fill ? from : from + int64_t(i) * S;
    int set = 0;
    for (int k = 0; k < B; ++k) set += mask[i + k] != 0;
    if (set == 0) continue;
    if (set == B) {
      for (int l = 0; l < kLines; ++l) StU(d + 16 * l, LdU(s + 16 * l));
      continue;
    }
    alignas(16) uint8_t bytes[kBlockBytes];
    for (int k = 0; k < kBlockBytes; ++k) bytes[k] = mask[i + k / S] ? 0xFF : 0;
    for (int l = 0; l < kLines; ++l) {
      const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * l));
      const __m128i v = _mm_or_si128(_mm_and_si128(m, LdU(s + 16 * l)), _mm_andnot_si128(m, LdU(d + 16 * l)));
      StU(d + 16 * l, v);
    }
  }
  for (; i < count; ++i, d += S) {
    if (!mask[i]) continue;
    const u8* s = Fill ? from + (int64_t(i) % B) * S : from + int64_t(i) * S;
    for (int k = 0; k < S; ++k) d[k] = s[k];
  }
}

template <int S>
inline void MaskedFill(const uint8_t* value, void* dst, int32_t count, const uint8_t* mask) {
  constexpr int kBlockBytes = (16 % S == 0) ? 16 : 48;
  uint8_t block[kBlockBytes];
  for (int k = 0; k < kBlockBytes; ++k) block[k] = value[k % S];
  MaskedRow<S, true>(block, static_cast<u8*>(dst), count, mask);
}

template <int S>
inline void MaskedCopy(const void* src, void* dst, int32_t count, const uint8_t* mask) {
  MaskedRow<S, false>(static_cast<const u8*>(src), static_cast<u8*>(dst), count, mask);
}

// First three 16-bit channels of 4-channel pixels; the fourth keeps its value.
// count is in 16-bit units (4 per pixel).
inline void CopyRow16First3(const uint16_t* src, uint16_t* dst, int32_t count) {
  const __m128i keep = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  int32_t i = 0;
  for (; count - i >= 8; i += 8) {
    const u8* s = reinterpret_cast<const u8*>(src + i);
    u8* d = reinterpret_cast<u8*>(dst + i);
    StU(d, _mm_or_si128(_mm_andnot_si128(keep, LdU(s)), _mm_and_si128(keep, LdU(d))));
  }
  for (; i + 4 <= count; i += 4) {
    __builtin_memcpy(dst + i, src + i, 6);
  }
}

}  // namespace

// Kernels of all five SIMD variants.
#define EK_VEC_DEFINE_IMAGE_ROWS(T)                                                                                    \
  void ImageFillRow16_##T(const uint8_t* p, void* d, int64_t n, bool s) { FillRowPattern<16>(p, d, n, s); }            \
  void ImageFillRow48_##T(const uint8_t* p, void* d, int64_t n, bool s) { FillRowPattern<48>(p, d, n, s); }            \
  void ImageFillRow64_##T(const uint8_t* p, void* d, int64_t n, bool s) { FillRowPattern<16>(p, d, n, s); }            \
  void ImageFillRow96_##T(const uint8_t* p, void* d, int64_t n, bool s) { FillRowPattern<48>(p, d, n, s); }            \
  void ImageFillRow128_##T(const uint8_t* p, void* d, int64_t n, bool s) { FillRowPattern<16>(p, d, n, s); }           \
  void ImageMaskedFillRow8_##T(const uint8_t* v, void* d, int32_t n, const uint8_t* m) { MaskedFill<1>(v, d, n, m); }  \
  void ImageMaskedFillRow24_##T(const uint8_t* v, void* d, int32_t n, const uint8_t* m) { MaskedFill<3>(v, d, n, m); } \
  void ImageCopyRow16First3_##T(const uint16_t* s, uint16_t* d, int32_t n) { CopyRow16First3(s, d, n); }

// Kernels that only the SSE2 and SSE3 variants carry.
#define EK_VEC_DEFINE_IMAGE_ROWS_OLD(T)                                                                                \
  void ImageFillRow8_##T(const uint8_t* p, void* d, int64_t n, bool s) { FillRowPattern<16>(p, d, n, s); }             \
  void ImageFillRow24_##T(const uint8_t* p, void* d, int64_t n, bool s) { FillRowPattern<48>(p, d, n, s); }            \
  void ImageMaskedFillRow16_##T(const uint8_t* v, void* d, int32_t n, const uint8_t* m) { MaskedFill<2>(v, d, n, m); } \
  void ImageMaskedFillRow32_##T(const uint8_t* v, void* d, int32_t n, const uint8_t* m) { MaskedFill<4>(v, d, n, m); } \
  void ImageMaskedFillRow48_##T(const uint8_t* v, void* d, int32_t n, const uint8_t* m) { MaskedFill<6>(v, d, n, m); } \
  void ImageMaskedFillRow96_##T(const uint8_t* v, void* d, int32_t n, const uint8_t* m) {                              \
    MaskedFill<12>(v, d, n, m);                                                                                        \
  }                                                                                                                    \
  void ImageMaskedCopyRow8_##T(const void* s, void* d, int32_t n, const uint8_t* m) { MaskedCopy<1>(s, d, n, m); }     \
  void ImageMaskedCopyRow16_##T(const void* s, void* d, int32_t n, const uint8_t* m) { MaskedCopy<2>(s, d, n, m); }    \
  void ImageMaskedCopyRow24_##T(const void* s, void* d, int32_t n, const uint8_t* m) { MaskedCopy<3>(s, d, n, m); }    \
  void ImageMaskedCopyRow32_##T(const void* s, void* d, int32_t n, const uint8_t* m) { MaskedCopy<4>(s, d, n, m); }    \
  void ImageMaskedCopyRow48_##T(const void* s, void* d, int32_t n, const uint8_t* m) { MaskedCopy<6>(s, d, n, m); }    \
  void ImageMaskedCopyRow96_##T(const void* s, void* d, int32_t n, const uint8_t* m) { MaskedCopy<12>(s, d, n, m); }
