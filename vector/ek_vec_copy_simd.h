// Copy, set, move and zero kernels shared by the SIMD variants. Each variant's source
// file includes this header and is compiled with its own instruction sets, so all of
// it has internal linkage: no variant's copy can be linked into another variant.
//
// Copy design 1 (Ssse3, Sse41, Avx), design 2 (Sse3) and design 3 (Sse2) differ in
// their large-path thresholds, their small copies and how they load a misaligned
// source; zero, both fills and the two move designs are shared as noted.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#ifdef __SSE3__
#include <pmmintrin.h>
#endif
#ifdef __SSSE3__
#include <tmmintrin.h>
#endif

#include "vector/ek_cpu.h"
#include "vector/ek_vec_copy.h"
#include "vector/ek_vec_dispatch.h"
#include "vector/ek_vec_status.h"

namespace {

using u8 = uint8_t;

inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
template <int N>
inline void Mv(u8* d, const u8* s) {
  __builtin_memcpy(d, s, N);
}
inline uint64_t Ld8(const u8* s) {
  uint64_t v;
  __builtin_memcpy(&v, s, 8);
  return v;
}
inline uint32_t Ld4(const u8* s) {
  uint32_t v;
  __builtin_memcpy(&v, s, 4);
  return v;
}
inline void St8(u8* d, uint64_t v) { __builtin_memcpy(d, &v, 8); }
inline void St4(u8* d, uint32_t v) { __builtin_memcpy(d, &v, 4); }
inline void St2(u8* d, uint16_t v) { __builtin_memcpy(d, &v, 2); }

inline __m128i LdA(const u8* s) { return _mm_load_si128(reinterpret_cast<const __m128i*>(s)); }
inline __m128i LdU(const u8* s) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)); }
#ifdef __SSE3__
inline __m128i LdU3(const u8* s) { return _mm_lddqu_si128(reinterpret_cast<const __m128i*>(s)); }
#endif
// One 16-byte line from two 8-byte or four 4-byte loads.
inline __m128i Ld2x8(const u8* s) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 8)));
}
inline __m128i Ld4x4(const u8* s) {
  const __m128i a = _mm_cvtsi32_si128(int(Ld4(s))), b = _mm_cvtsi32_si128(int(Ld4(s + 4)));
  const __m128i c = _mm_cvtsi32_si128(int(Ld4(s + 8))), d = _mm_cvtsi32_si128(int(Ld4(s + 12)));
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, d));
}
inline void StA(u8* d, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(d), v); }
inline void StU(u8* d, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v); }
inline void StNT(u8* d, __m128i v) { _mm_stream_si128(reinterpret_cast<__m128i*>(d), v); }

inline void Consume(uint32_t v) { __asm__ volatile("" : : "r"(v)); }

// ---- Small copies (n below 64).

// 32, 16, 8 and 4 bytes from the front as the bits of n say, the last 1 to 3 from the end.
inline void SmallCopy1(const u8* s, u8* d, int64_t n) {
  int64_t o = 0;
  if (n & 32) {
    Mv<8>(d, s), Mv<8>(d + 8, s + 8), Mv<8>(d + 16, s + 16), Mv<8>(d + 24, s + 24);
    o = 32;
  }
  if (n & 16) {
    Mv<8>(d + o, s + o), Mv<8>(d + o + 8, s + o + 8);
    o += 16;
  }
  if (n & 8) Mv<8>(d + o, s + o), o += 8;
  if (n & 4) Mv<4>(d + o, s + o), o += 4;
  for (int64_t i = n; i > o; --i) d[i - 1] = s[i - 1];
}

// The last 4 bytes, then 4-byte moves to 4-aligned destination addresses down to the
// front, then the first 4 bytes; below 4 bytes, single bytes from the end.
inline void SmallCopy2(const u8* s, u8* d, int64_t n) {
  if (n < 4) {
    for (int64_t i = n; i > 0; --i) d[i - 1] = s[i - 1];
    return;
  }
  Mv<4>(d + n - 4, s + n - 4);
  const int64_t e = int64_t(Addr(d + n) & 3);
  int64_t o = n - e - 4;
  bool front = false;
  for (; o >= 0; o -= 4) {
    Mv<4>(d + o, s + o);
    front = front || o == 0;
  }
  if (!front) Mv<4>(d, s);
}

// ---- Streaming copy: the destination is 16-aligned. Each 256 KiB chunk of the
// source is touched every T bytes before it is copied with non-temporal stores.
template <int T, void (*Small)(const u8*, u8*, int64_t)>
inline void StreamCopy(const u8* s, u8* d, int64_t n) {
  VecKernelTrace |= VecTraceStreaming;
  constexpr int64_t kChunk = 262144;
  while (n >= kChunk) {
    uint32_t touched = 0;
    for (int64_t i = 0; i < kChunk; i += T) touched += s[i];
    Consume(touched);
    for (int64_t i = 0; i < kChunk; i += 16) StNT(d + i, LdU(s + i));
    s += kChunk, d += kChunk, n -= kChunk;
  }
  if (n == 0) {
    _mm_sfence();
    return;
  }
  uint32_t touched = 0;
  for (int64_t o = n - T; o >= 0; o -= T) touched += s[o];
  Consume(touched);
  int64_t i = 0;
  for (; n - i >= 16; i += 16) StNT(d + i, LdU(s + i));
  _mm_sfence();
  if (n > i) Small(s + i, d + i, n - i);
}

// ---- Both addresses 16-aligned: forward or backward by the caller's decision.
inline void CopyAlignedForward(const u8* s, u8* d, int64_t n) {
  VecKernelTrace |= VecTraceForward;
  for (; n >= 64; s += 64, d += 64, n -= 64) {
    StA(d, LdA(s)), StA(d + 16, LdA(s + 16)), StA(d + 32, LdA(s + 32)), StA(d + 48, LdA(s + 48));
  }
  if (n & 32) StA(d, LdA(s)), StA(d + 16, LdA(s + 16)), s += 32, d += 32;
  if (n & 16) StA(d, LdA(s)), s += 16, d += 16;
  if (n & 8) Mv<8>(d, s), s += 8, d += 8;
  if (n & 4) Mv<4>(d, s), s += 4, d += 4;
  if (n & 2) Mv<2>(d, s), s += 2, d += 2;
  if (n & 1) *d = *s;
}

inline void CopyAlignedBackward(const u8* s, u8* d, int64_t n) {
  VecKernelTrace |= VecTraceBackward;
  int64_t e = n;
  if (n & 1) e -= 1, d[e] = s[e];
  if (n & 2) e -= 2, Mv<2>(d + e, s + e);
  if (n & 4) e -= 4, Mv<4>(d + e, s + e);
  if (n & 8) e -= 8, Mv<8>(d + e, s + e);
  if (n & 16) e -= 16, StA(d + e, LdA(s + e));
  if (n & 32) e -= 32, StA(d + e, LdA(s + e)), StA(d + e + 16, LdA(s + e + 16));
  while (e > 0) {
    e -= 64;
    StA(d + e + 48, LdA(s + e + 48)), StA(d + e + 32, LdA(s + e + 32));
    StA(d + e + 16, LdA(s + e + 16)), StA(d + e, LdA(s + e));
  }
}

// Page-offset rule of copy designs 1 and 2: forward only when the source's offset in
// its 4 KiB page leads the destination's by 1 to 160 bytes or trails it by more than 3936.
inline bool CopyForwardByPageOffset(const void* s, const void* d) {
  const int64_t diff = int64_t(Addr(s) & 4095) - int64_t(Addr(d) & 4095);
  return (diff > 0 && diff <= 160) || diff < -3936;
}

// Destination aligned, source anywhere: 64-byte blocks of unaligned loads.
inline void CopyUnalignedBlocks(const u8*& s, u8*& d, int64_t& n) {
  for (; n >= 64; s += 64, d += 64, n -= 64) {
    const __m128i a = LdU(s), b = LdU(s + 16), c = LdU(s + 32), e = LdU(s + 48);
    StA(d, a), StA(d + 16, b), StA(d + 32, c), StA(d + 48, e);
  }
}

#ifdef __SSSE3__
// Destination aligned, source K bytes into its 16-byte line: every output line joins
// two neighbouring aligned source lines. The caller keeps 16 bytes in reserve beyond n,
// so the look-ahead line stays inside the source.
template <int K>
inline void CopyShiftedBlocks(const u8*& s, u8*& d, int64_t& n) {
  const u8* a = s - K;
  __m128i prev = LdA(a);
  for (; n >= 64; a += 64, s += 64, d += 64, n -= 64) {
    const __m128i l1 = LdA(a + 16), l2 = LdA(a + 32), l3 = LdA(a + 48), l4 = LdA(a + 64);
    StA(d, _mm_alignr_epi8(l1, prev, K));
    StA(d + 16, _mm_alignr_epi8(l2, l1, K));
    StA(d + 32, _mm_alignr_epi8(l3, l2, K));
    StA(d + 48, _mm_alignr_epi8(l4, l3, K));
    prev = l4;
  }
}

inline void CopyShifted(const u8*& s, u8*& d, int64_t& n) {
  VecKernelTrace |= VecTraceShifted;
  switch (Addr(s) & 15) {
    case 4: CopyShiftedBlocks<4>(s, d, n); break;
    case 8: CopyShiftedBlocks<8>(s, d, n); break;
    default: CopyShiftedBlocks<12>(s, d, n); break;
  }
}

// ---- Copy design 1 (Ssse3, Sse41, Avx).
inline void* CopyDesign1(const void* src, void* dst, int64_t n) {
  if (n <= 0) return dst;  // nothing to do (callers pass at least 1)
  const u8* s = static_cast<const u8*>(src);
  u8* d = static_cast<u8*>(dst);
  if (n < 64) {
    SmallCopy1(s, d, n);
    return dst;
  }
  bool large;
  if ((Addr(d) & 15) == 0) {
    large = n >= VecCopyLargeDesign1;
  } else {
    StU(d, LdU(s));
    const int64_t step = 16 - int64_t(Addr(d) & 15);
    s += step, d += step, n -= step;
    if (n < 64) {
      SmallCopy1(s, d, n);
      return dst;
    }
    large = (Addr(s) & 15) != 0 && n >= VecCopyLargeDesign1;
  }
  if (large) {
    int32_t cache = 0;
    if (VecProbeLargeCache(&cache) && n >= cache / 2) {
      StreamCopy<64, SmallCopy1>(s, d, n);
      return dst;
    }
  }
  if ((Addr(s) & 15) == 0) {
    if (CopyForwardByPageOffset(s, d))
      CopyAlignedForward(s, d, n);
    else
      CopyAlignedBackward(s, d, n);
    return dst;
  }
  if ((Addr(s) & 3) == 0) {
    StA(d, LdU(s));
    s += 16, d += 16, n -= 16;
    n -= 16;  // reserve for the look-ahead line
    CopyShifted(s, d, n);
    n += 16;
  }
  CopyUnalignedBlocks(s, d, n);
  if (n > 0) SmallCopy1(s, d, n);
  return dst;
}
#endif

#ifdef __SSE3__
// ---- Copy design 2 (Sse3).
inline void* CopyDesign2(const void* src, void* dst, int64_t n) {
  if (n <= 0) return dst;  // nothing to do (callers pass at least 1)
  const u8* s = static_cast<const u8*>(src);
  u8* d = static_cast<u8*>(dst);
  if (n < 64) {
    SmallCopy2(s, d, n);
    return dst;
  }
  bool large;
  if ((Addr(d) & 15) == 0) {
    large = n >= VecCopyLargeDesign2;
  } else {
    StU(d, LdU(s));
    const int64_t step = 16 - int64_t(Addr(d) & 15);
    s += step, d += step, n -= step;
    if (n < 64) {
      SmallCopy2(s, d, n);
      return dst;
    }
    large = (Addr(s) & 15) != 0 && n >= VecCopyLargeDesign2;
  }
  if (large) {
    int32_t cache = 0;
    if (VecProbeLargeCache(&cache) && n >= cache / 2) {
      StreamCopy<64, SmallCopy2>(s, d, n);
      return dst;
    }
  }
  if ((Addr(s) & 15) == 0) {
    if (n >= 512 && CopyForwardByPageOffset(s, d))
      CopyAlignedForward(s, d, n);
    else
      CopyAlignedBackward(s, d, n);
    return dst;
  }
  for (; n >= 64; s += 64, d += 64, n -= 64) {
    const __m128i a = LdU3(s), b = LdU3(s + 16), c = LdU3(s + 32), e = LdU3(s + 48);
    StA(d, a), StA(d + 16, b), StA(d + 32, c), StA(d + 48, e);
  }
  if (n > 0) SmallCopy2(s, d, n);
  return dst;
}
#endif

// ---- Copy design 3 (Sse2).
inline void Design3AlignedLoop(const u8* s, u8* d, int64_t n) {
  VecKernelTrace |= VecTraceForward;
  for (; n >= 64; s += 64, d += 64, n -= 64) {
    StA(d, LdA(s)), StA(d + 16, LdA(s + 16)), StA(d + 32, LdA(s + 32)), StA(d + 48, LdA(s + 48));
  }
  for (; n >= 16; s += 16, d += 16, n -= 16) StA(d, LdA(s));
  if (n > 0) SmallCopy2(s, d, n);
}

inline void Design3SplitLoads(const u8* s, u8* d, int64_t n) {
  if ((Addr(s) & 7) == 4) {
    for (; n >= 64; s += 64, d += 64, n -= 64)
      StA(d, Ld4x4(s)), StA(d + 16, Ld4x4(s + 16)), StA(d + 32, Ld4x4(s + 32)), StA(d + 48, Ld4x4(s + 48));
  } else {
    for (; n >= 64; s += 64, d += 64, n -= 64)
      StA(d, Ld2x8(s)), StA(d + 16, Ld2x8(s + 16)), StA(d + 32, Ld2x8(s + 32)), StA(d + 48, Ld2x8(s + 48));
  }
  if (n > 0) SmallCopy2(s, d, n);
}

inline void* CopyDesign3(const void* src, void* dst, int64_t n) {
  if (n <= 0) return dst;  // nothing to do (callers pass at least 1)
  const u8* s = static_cast<const u8*>(src);
  u8* d = static_cast<u8*>(dst);
  if (n < 64) {
    SmallCopy2(s, d, n);
    return dst;
  }
  bool splitLoads = false;
  if ((Addr(d) & 15) != 0) {
    StU(d, LdU(s));
    const int64_t step = 16 - int64_t(Addr(d) & 15);
    s += step, d += step, n -= step;
    if (n < 64) {
      SmallCopy2(s, d, n);
      return dst;
    }
    splitLoads = true;  // whatever the source's alignment
  }
  if (n > VecCopyLargeDesign3) {
    int32_t cache = 0;
    if (VecProbeLargeCache(&cache) && n >= cache / 2) {
      StreamCopy<32, SmallCopy2>(s, d, n);
      return dst;
    }
    splitLoads = (Addr(s) & 15) != 0;
  }
  if (!splitLoads && (Addr(s) & 15) == 0)
    Design3AlignedLoop(s, d, n);
  else
    Design3SplitLoads(s, d, n);
  return dst;
}

// ---- Zero (Sse2 to Avx).
inline void SmallZero(u8* d, int64_t n) {
  if (n >= 8) {
    if (n > 8) St8(d, 0);
    St8(d + n - 8, 0);
  } else if (n >= 4) {
    if (n > 4) St4(d, 0);
    St4(d + n - 4, 0);
  } else {
    for (int64_t i = 0; i < n; ++i) d[i] = 0;
  }
}

// Large fills that do not stream: from a 16-aligned p, whole 8-byte words with the
// string store, which reaches the memory's write bandwidth where 16-byte stores
// first read every line they write. The stores are ordinary cached stores.
inline u8* StoreWords(u8* p, uint64_t q, int64_t words) {
  __asm__ volatile("rep stosq" : "+D"(p), "+c"(words) : "a"(q) : "memory");
  return p;
}

inline void* ZeroDesign(void* dst, int64_t n) {
  if (n <= 0) return dst;  // nothing to do (callers pass at least 1)
  u8* d = static_cast<u8*>(dst);
  if (n < 16) {
    SmallZero(d, n);
    return dst;
  }
  if (Addr(d) & 15) {
    const int64_t h = 16 - int64_t(Addr(d) & 15);
    if (h & 1) *d = 0, d += 1;
    if (h & 2) St2(d, 0), d += 2;
    if (h & 4) St4(d, 0), d += 4;
    if (h & 8) St8(d, 0), d += 8;
    n -= h;
    if (n == 0) return dst;
  }
  const __m128i z = _mm_setzero_si128();
  if (n > VecZeroLarge) {
    int32_t cache = 0;
    if (VecProbeLargeCache(&cache) && n >= cache) {
      VecKernelTrace |= VecTraceStreaming;
      for (; n >= 16; d += 16, n -= 16) StNT(d, z);
      _mm_sfence();
      SmallZero(d, n);
      return dst;
    }
    d = StoreWords(d, 0, n / 16 * 2);
    SmallZero(d, n & 15);
    return dst;
  }
  for (; n >= 64; d += 64, n -= 64) StA(d, z), StA(d + 16, z), StA(d + 32, z), StA(d + 48, z);
  for (; n >= 16; d += 16, n -= 16) StA(d, z);
  SmallZero(d, n);
  return dst;
}

// ---- Fill with a 32-bit value (Sse2 to Avx). From a 4-aligned p on, the value's
// bytes keep their phase: the byte at offset j from p is byte j mod 4 of the value.
inline void Set32Tail(u8* p, int64_t b, uint32_t v) {
  const uint64_t v2 = v | (uint64_t(v) << 32);
  if (b == 4)
    St4(p, v);
  else if (b == 8)
    St8(p, v2);
  else if (b == 12)
    St8(p, v2), St8(p + 4, v2);
}

inline void Set32Lines(u8* p, int64_t b, uint32_t v) {
  const __m128i x = _mm_set1_epi32(int(v));
  for (; b >= 64; p += 64, b -= 64) StA(p, x), StA(p + 16, x), StA(p + 32, x), StA(p + 48, x);
  for (; b >= 16; p += 16, b -= 16) StA(p, x);
  Set32Tail(p, b, v);
}

inline void* Set32Design(uint32_t v, void* dst, int32_t c) {
  if (c <= 0) return dst;  // nothing to do (callers pass at least 1)
  u8* p = static_cast<u8*>(dst);
  if (Addr(p) & 1) {
    for (int32_t i = 0; i < c; ++i) St4(p + 4 * int64_t(i), v);
    return dst;
  }
  if (Addr(p) & 2) {
    St4(p, v);
    St4(p + 4 * int64_t(c - 1), v);
    v = (v >> 16) | (v << 16);
    p += 2, c -= 1;
    if (c == 0) return dst;
  }
  if (c > VecSet32Large) {
    while (Addr(p) & 15) St4(p, v), p += 4, c -= 1;
    int32_t cache = 0;
    int64_t b = 4 * int64_t(c);
    if (VecProbeLargeCache(&cache) && c > cache / 4) {
      VecKernelTrace |= VecTraceStreaming;
      const __m128i x = _mm_set1_epi32(int(v));
      for (; b >= 16; p += 16, b -= 16) StNT(p, x);
      _mm_sfence();
      Set32Tail(p, b, v);
    } else {
      p = StoreWords(p, v | (uint64_t(v) << 32), b / 16 * 2);
      Set32Tail(p, b & 15, v);
    }
    return dst;
  }
  int64_t b = 4 * int64_t(c);
  if (b < 16) {
    Set32Tail(p, b, v);
    return dst;
  }
  const uint64_t v2 = v | (uint64_t(v) << 32);
  St8(p, v2), St8(p + 8, v2);
  const int64_t step = 16 - int64_t(Addr(p) & 15);
  p += step, b -= step;
  if (b > 0) Set32Lines(p, b, v);
  return dst;
}

// ---- Fill with a 64-bit value (Sse2 to Avx).
inline void Set64Lines(u8* p, int64_t b, uint64_t v) {
  const __m128i x = _mm_set1_epi64x(int64_t(v));
  for (; b >= 64; p += 64, b -= 64) StA(p, x), StA(p + 16, x), StA(p + 32, x), StA(p + 48, x);
  for (; b >= 16; p += 16, b -= 16) StA(p, x);
  if (b == 8) St8(p, v);
}

inline void* Set64Design(uint64_t v, void* dst, int32_t c) {
  if (c <= 0) return dst;  // nothing to do (callers pass at least 1)
  u8* p = static_cast<u8*>(dst);
  if (Addr(p) & 3) {
    for (int32_t i = 0; i < c; ++i) St8(p + 8 * int64_t(i), v);
    return dst;
  }
  if (Addr(p) & 4) {
    St8(p, v);
    St8(p + 8 * int64_t(c - 1), v);
    v = (v >> 32) | (v << 32);
    p += 4, c -= 1;
    if (c == 0) return dst;
  }
  if (c > VecSet64Large) {
    if (Addr(p) & 15) St8(p, v), p += 8, c -= 1;
    int32_t cache = 0;
    int64_t b = 8 * int64_t(c);
    if (VecProbeLargeCache(&cache) && c > cache / 8) {
      VecKernelTrace |= VecTraceStreaming;
      const __m128i x = _mm_set1_epi64x(int64_t(v));
      for (; b >= 16; p += 16, b -= 16) StNT(p, x);
      _mm_sfence();
      if (b == 8) St8(p, v);
    } else {
      p = StoreWords(p, v, b / 16 * 2);
      if (b & 8) St8(p, v);
    }
    return dst;
  }
  if (c == 1) {
    St8(p, v);
    return dst;
  }
  StU(p, _mm_set1_epi64x(int64_t(v)));
  const int64_t step = 16 - int64_t(Addr(p) & 15);
  const int64_t b = 8 * int64_t(c) - step;
  p += step;
  if (b > 0) Set64Lines(p, b, v);
  return dst;
}

// ---- Move design 1 (Ssse3, Sse41, Avx). Every step reads its bytes before it writes
// them, and writes on the side of the data already read, so any overlap comes out right.
template <int N>
inline void MvPiece(u8* d, const u8* s) {
  if constexpr (N <= 8) {
    Mv<N>(d, s);
  } else {
    uint64_t t[N / 8];
    for (int i = 0; i < N / 8; ++i) t[i] = Ld8(s + 8 * i);
    for (int i = 0; i < N / 8; ++i) St8(d + 8 * i, t[i]);
  }
}

inline void MoveSmallBits(const u8* s, u8* d, int64_t n, bool forward) {
  if (forward) {
    if (n & 32) MvPiece<32>(d, s), s += 32, d += 32;
    if (n & 16) MvPiece<16>(d, s), s += 16, d += 16;
    if (n & 8) MvPiece<8>(d, s), s += 8, d += 8;
    if (n & 4) MvPiece<4>(d, s), s += 4, d += 4;
    if (n & 2) MvPiece<2>(d, s), s += 2, d += 2;
    if (n & 1) *d = *s;
  } else {
    int64_t e = n;
    if (n & 1) e -= 1, d[e] = s[e];
    if (n & 2) e -= 2, MvPiece<2>(d + e, s + e);
    if (n & 4) e -= 4, MvPiece<4>(d + e, s + e);
    if (n & 8) e -= 8, MvPiece<8>(d + e, s + e);
    if (n & 16) e -= 16, MvPiece<16>(d + e, s + e);
    if (n & 32) e -= 32, MvPiece<32>(d + e, s + e);
  }
}

// One 32-byte step (two lines loaded, then two aligned stores) with the source loaded
// by its alignment: 0 aligned, 1 eight 4-byte loads, 2 four 8-byte loads.
inline void Move32Step(const u8* s, u8* d, int kind) {
  __m128i a, b;
  if (kind == 0)
    a = LdA(s), b = LdA(s + 16);
  else if (kind == 1)
    a = Ld4x4(s), b = Ld4x4(s + 16);
  else
    a = Ld2x8(s), b = Ld2x8(s + 16);
  StA(d, a), StA(d + 16, b);
}

inline void MoveDesign1(const void* src, void* dst, int64_t n) {
  if (n <= 0) return;  // nothing to do (callers pass at least 1)
  const u8* s = static_cast<const u8*>(src);
  u8* d = static_cast<u8*>(dst);
  if (s == d) return;
  const bool forward = s > d;
  VecKernelTrace |= forward ? VecTraceForward : VecTraceBackward;
  if (n < 64) {
    MoveSmallBits(s, d, n, forward);
    return;
  }
  if (((Addr(s) | Addr(d)) & 15) == 0) {
    if (forward) {
      for (; n >= 64; s += 64, d += 64, n -= 64) {
        const __m128i a = LdA(s), b = LdA(s + 16), c = LdA(s + 32), e = LdA(s + 48);
        StA(d, a), StA(d + 16, b), StA(d + 32, c), StA(d + 48, e);
      }
      MoveSmallBits(s, d, n, true);
    } else {
      int64_t e = n;
      if (n & 1) e -= 1, d[e] = s[e];
      if (n & 2) e -= 2, MvPiece<2>(d + e, s + e);
      if (n & 4) e -= 4, MvPiece<4>(d + e, s + e);
      if (n & 8) e -= 8, MvPiece<8>(d + e, s + e);
      if (n & 16) e -= 16, StA(d + e, LdA(s + e));
      if (n & 32) {
        e -= 32;
        const __m128i a = LdA(s + e), b = LdA(s + e + 16);
        StA(d + e, a), StA(d + e + 16, b);
      }
      while (e > 0) {
        e -= 64;
        const __m128i a = LdA(s + e), b = LdA(s + e + 16), c = LdA(s + e + 32), f = LdA(s + e + 48);
        StA(d + e, a), StA(d + e + 16, b), StA(d + e + 32, c), StA(d + e + 48, f);
      }
    }
    return;
  }
  if (forward) {
    if (Addr(d) & 1) *d = *s, s += 1, d += 1, n -= 1;
    if (Addr(d) & 2) MvPiece<2>(d, s), s += 2, d += 2, n -= 2;
    if (Addr(d) & 4) MvPiece<4>(d, s), s += 4, d += 4, n -= 4;
    if (Addr(d) & 8) MvPiece<8>(d, s), s += 8, d += 8, n -= 8;
    const int kind = (Addr(s) & 15) == 0 ? 0 : (Addr(s) & 7) == 4 ? 1 : 2;
    for (; n >= 32; s += 32, d += 32, n -= 32) Move32Step(s, d, kind);
    if (n & 16) StA(d, Ld2x8(s)), s += 16, d += 16;
    if (n & 8) MvPiece<8>(d, s), s += 8, d += 8;
    if (n & 4) MvPiece<4>(d, s), s += 4, d += 4;
    if (n & 2) MvPiece<2>(d, s), s += 2, d += 2;
    if (n & 1) *d = *s;
  } else {
    int64_t e = n;
    if (Addr(d + e) & 1) e -= 1, d[e] = s[e];
    if (Addr(d + e) & 2) e -= 2, MvPiece<2>(d + e, s + e);
    if (Addr(d + e) & 4) e -= 4, MvPiece<4>(d + e, s + e);
    if (Addr(d + e) & 8) e -= 8, MvPiece<8>(d + e, s + e);
    const int kind = (Addr(s + e) & 15) == 0 ? 0 : (Addr(s + e) & 7) == 4 ? 1 : 2;
    for (; e >= 32; e -= 32) Move32Step(s + e - 32, d + e - 32, kind);
    if (e & 16) e -= 16, StA(d + e, Ld2x8(s + e));
    if (e & 8) e -= 8, MvPiece<8>(d + e, s + e);
    if (e & 4) e -= 4, MvPiece<4>(d + e, s + e);
    if (e & 2) e -= 2, MvPiece<2>(d + e, s + e);
    if (e & 1) e -= 1, d[e] = s[e];
  }
}

// ---- Move design 2 (Sse2, Sse3).
inline void MoveDesign2Pieces(const u8* s, u8* d, int64_t n, bool forward) {
  // Pieces of 32, 16, 8 and 4 bytes, each once when that many remain, then single bytes.
  if (forward) {
    if (n >= 32) MvPiece<32>(d, s), s += 32, d += 32, n -= 32;
    if (n >= 16) MvPiece<16>(d, s), s += 16, d += 16, n -= 16;
    if (n >= 8) MvPiece<8>(d, s), s += 8, d += 8, n -= 8;
    if (n >= 4) MvPiece<4>(d, s), s += 4, d += 4, n -= 4;
    for (int64_t i = 0; i < n; ++i) d[i] = s[i];
  } else {
    if (n >= 32) n -= 32, MvPiece<32>(d + n, s + n);
    if (n >= 16) n -= 16, MvPiece<16>(d + n, s + n);
    if (n >= 8) n -= 8, MvPiece<8>(d + n, s + n);
    if (n >= 4) n -= 4, MvPiece<4>(d + n, s + n);
    while (n > 0) --n, d[n] = s[n];
  }
}

inline __m128i MoveLine2(const u8* s) {
  if ((Addr(s) & 15) == 0) return LdA(s);
  if ((Addr(s) & 7) == 4) return Ld4x4(s);
  return Ld2x8(s);
}

inline void MoveDesign2(const void* src, void* dst, int64_t n) {
  if (n <= 0) return;  // nothing to do (callers pass at least 1)
  const u8* s = static_cast<const u8*>(src);
  u8* d = static_cast<u8*>(dst);
  if (s == d) return;
  const bool forward = s > d;
  VecKernelTrace |= forward ? VecTraceForward : VecTraceBackward;
  if (n < 64) {
    MoveDesign2Pieces(s, d, n, forward);
    return;
  }
  if (forward) {
    int64_t missing = int64_t((16 - (Addr(d) & 15)) & 15);
    if (missing >= 8) MvPiece<8>(d, s), s += 8, d += 8, n -= 8, missing -= 8;
    if (missing >= 4) MvPiece<4>(d, s), s += 4, d += 4, n -= 4, missing -= 4;
    for (; missing > 0; --missing) *d++ = *s++, --n;
    for (; n >= 32; s += 32, d += 32, n -= 32) {
      StA(d, MoveLine2(s));
      StA(d + 16, MoveLine2(s + 16));
    }
  } else {
    int64_t missing = int64_t(Addr(d + n) & 15);
    if (missing >= 8) n -= 8, MvPiece<8>(d + n, s + n), missing -= 8;
    if (missing >= 4) n -= 4, MvPiece<4>(d + n, s + n), missing -= 4;
    for (; missing > 0; --missing) --n, d[n] = s[n];
    for (; n >= 32; n -= 32) {
      StA(d + n - 16, MoveLine2(s + n - 16));
      StA(d + n - 32, MoveLine2(s + n - 32));
    }
  }
  MoveDesign2Pieces(s, d, n, forward);
}

}  // namespace

// Per-variant entry points: pointers, then the count, then the kernel.
#define EK_VEC_DEFINE_COPY_ENTRIES(T)                                                                       \
  int32_t VecCopy32_##T(const void* src, void* dst, int32_t len) {                                          \
    if (!src || !dst) return VecErrNullPointer;                                                             \
    if (len < 1) return VecErrLength;                                                                       \
    VecCopyBytes_##T(src, dst, int64_t(len) * 4);                                                           \
    return VecOk;                                                                                           \
  }                                                                                                         \
  int32_t VecMove32_##T(const void* src, void* dst, int32_t len) {                                          \
    if (!src || !dst) return VecErrNullPointer;                                                             \
    if (len < 1) return VecErrLength;                                                                       \
    VecMoveBytes_##T(src, dst, int64_t(len) * 4);                                                           \
    return VecOk;                                                                                           \
  }                                                                                                         \
  int32_t VecZero32_##T(void* dst, int32_t len) {                                                           \
    if (!dst) return VecErrNullPointer;                                                                     \
    if (len < 1) return VecErrLength;                                                                       \
    VecZeroBytes_##T(dst, int64_t(len) * 4);                                                                \
    return VecOk;                                                                                           \
  }                                                                                                         \
  int32_t VecSet32_##T(uint32_t val, void* dst, int32_t len) {                                              \
    if (!dst) return VecErrNullPointer;                                                                     \
    if (len < 1) return VecErrLength;                                                                       \
    VecSet32Kernel_##T(val, dst, len);                                                                      \
    return VecOk;                                                                                           \
  }                                                                                                         \
  int32_t VecSet64_##T(uint64_t val, void* dst, int32_t len) {                                              \
    if (!dst) return VecErrNullPointer;                                                                     \
    if (len < 1) return VecErrLength;                                                                       \
    VecSet64Kernel_##T(val, dst, len);                                                                      \
    return VecOk;                                                                                           \
  }                                                                                                         \
  void* VecZeroBytes_##T(void* dst, int64_t len) { return ZeroDesign(dst, len); }                           \
  void* VecSet32Kernel_##T(uint32_t val, void* dst, int32_t count) { return Set32Design(val, dst, count); } \
  void* VecSet64Kernel_##T(uint64_t val, void* dst, int32_t count) { return Set64Design(val, dst, count); }
