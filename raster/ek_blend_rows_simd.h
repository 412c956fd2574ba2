// The SIMD blend rows, built once per variant: a variant file defines
// EK_BLEND_TAG (Sse2, Sse41) and includes this header. Four pixels travel as
// two vectors of eight 16-bit channels; with SSSE3 and later one byte shuffle
// spreads a weight over a pixel's channels, before that two word shuffles or
// an unpack do it. Everything here has internal linkage.
#pragma once

#include "raster/ek_blend_rows.h"
#include "os/ek_os_gdi.h"
#include "raster/ek_blend_rows_scalar.h"

#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

#define EK_BLEND_CAT2(a, b) a##_##b
#define EK_BLEND_CAT(a, b) EK_BLEND_CAT2(a, b)
#define EK_BLEND_NAME(name) EK_BLEND_CAT(name, EK_BLEND_TAG)

namespace ekraster {
namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Pixels 0-1 and 2-3 of a vector as 16-bit channels.
inline __m128i Low16(__m128i v) {
#if defined(__SSE4_1__)
  return _mm_cvtepu8_epi16(v);
#else
  return _mm_unpacklo_epi8(v, _mm_setzero_si128());
#endif
}
inline __m128i High16(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

// floor((v + 127) / 255) for v up to 255 * 255 in every 16-bit channel:
// u / 255 = (u * 0x8081) >> 23 for every 16-bit u.
inline __m128i Div255Rounded(__m128i v) {
  const __m128i u = _mm_add_epi16(v, _mm_set1_epi16(127));
  return _mm_srli_epi16(_mm_mulhi_epu16(u, _mm_set1_epi16(static_cast<int16_t>(0x8081))), 7);
}

// Each pixel's alpha channel copied to its four channels.
inline __m128i SpreadAlpha16(__m128i v) {
#if defined(__SSSE3__)
  return _mm_shuffle_epi8(v, _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
#else
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
#endif
}

// Weights in the low byte of each 32-bit lane (at most 255) as 16-bit (w, w,
// w, 0) per pixel: pixels 0-1 in lo, 2-3 in hi.
inline void SpreadWeights(__m128i w32, __m128i& lo, __m128i& hi) {
#if defined(__SSSE3__)
  const char z = static_cast<char>(0x80);
  lo = _mm_shuffle_epi8(w32, _mm_setr_epi8(0, z, 0, z, 0, z, z, z, 4, z, 4, z, 4, z, z, z));
  hi = _mm_shuffle_epi8(w32, _mm_setr_epi8(8, z, 8, z, 8, z, z, z, 12, z, 12, z, 12, z, z, z));
#else
  const __m128i pair = _mm_or_si128(w32, _mm_slli_epi32(w32, 16));
  const __m128i keep = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
  lo = _mm_and_si128(_mm_unpacklo_epi32(pair, pair), keep);
  hi = _mm_and_si128(_mm_unpackhi_epi32(pair, pair), keep);
#endif
}

// (s w + d (K - w)) >> 8 with K = 255 for B, G, R and 256 for A, where w is 0:
// the colour channels blend, the alpha channel stays.
inline __m128i BlendHalf(__m128i s, __m128i d, __m128i w) {
  const __m128i k = _mm_setr_epi16(255, 255, 255, 256, 255, 255, 255, 256);
  const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s, w), _mm_mullo_epi16(d, _mm_sub_epi16(k, w)));
  return _mm_srli_epi16(sum, 8);
}

// Four pixels at a time (eight per round); returns where the last one to
// three pixels begin.
template <class Four>
inline int32_t Rows(int32_t count, Four four) {
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    four(i);
    four(i + 4);
  }
  if (i + 4 <= count) {
    four(i);
    i += 4;
  }
  return i;
}

}  // namespace

void EK_BLEND_NAME(BlendFillRow)(EkColor* row, int32_t count, EkColor color, int32_t a) {
  // s a and K - a for the colour channels, 0 and 256 for alpha.
  const auto sa = [&](uint8_t c) { return static_cast<int16_t>(c * a); };
  const auto m = static_cast<int16_t>(255 - a);
  const __m128i term =
      _mm_setr_epi16(sa(color.b), sa(color.g), sa(color.r), 0, sa(color.b), sa(color.g), sa(color.r), 0);
  const __m128i mul = _mm_setr_epi16(m, m, m, 256, m, m, m, 256);
  auto four = [&](int32_t i) {
    EkColor* p = row + i;
    const __m128i d = Load(p);
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(Low16(d), mul), term), 8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(High16(d), mul), term), 8);
    Store(p, _mm_packus_epi16(lo, hi));
  };
  for (int32_t i = Rows(count, four); i < count; ++i) BlendFillPixel(row[i], color, a);
}

void EK_BLEND_NAME(BlendCopyRow)(EkColor* row, const EkColor* source, int32_t count, int32_t alpha) {
  const __m128i overall = _mm_set1_epi32(alpha);
  auto four = [&](int32_t i) {
    EkColor* p = row + i;
    const __m128i s = Load(source + i), d = Load(p);
    // (alpha (A + 1)) >> 8 stays below 2^16, so a 16-bit product per lane does.
    const __m128i a1 = _mm_add_epi32(_mm_srli_epi32(s, 24), _mm_set1_epi32(1));
    const __m128i w32 = _mm_srli_epi32(_mm_mullo_epi16(a1, overall), 8);
    __m128i wlo, whi;
    SpreadWeights(w32, wlo, whi);
    Store(p, _mm_packus_epi16(BlendHalf(Low16(s), Low16(d), wlo), BlendHalf(High16(s), High16(d), whi)));
  };
  for (int32_t i = Rows(count, four); i < count; ++i) BlendCopyPixel(row[i], source[i], alpha);
}

void EK_BLEND_NAME(SystemBlendRow)(uint32_t* row, const uint32_t* source, int32_t count, uint32_t alpha) {
  const __m128i c = _mm_set1_epi16(static_cast<int16_t>(alpha));
  const __m128i full = _mm_set1_epi16(255);
  const bool opaque = alpha == 255;  // (s 255 + 127) / 255 = s
  auto half = [&](__m128i s, __m128i d) {
    const __m128i sc = opaque ? s : Div255Rounded(_mm_mullo_epi16(s, c));
    const __m128i keep = _mm_sub_epi16(full, SpreadAlpha16(sc));
    return _mm_add_epi16(sc, Div255Rounded(_mm_mullo_epi16(d, keep)));
  };
  auto four = [&](int32_t i) {
    uint32_t* p = row + i;
    const __m128i s = Load(source + i), d = Load(p);
    // The sums stay below 511; the pack saturates them to 255.
    Store(p, _mm_packus_epi16(half(Low16(s), Low16(d)), half(High16(s), High16(d))));
  };
  const int32_t rest = Rows(count, four);
  ekos::AlphaBlendRowScalar(row + rest, source + rest, count - rest, alpha);
}

}  // namespace ekraster
