// Add, subtract, absolute value, scaling and the further fill and absolute-value
// kernels, compiled once per SIMD variant (see ek_vec_arith_simd.h).
#include "vector/ek_vec_arith.h"
#include "vector/ek_vec_arith_simd.h"
#include "vector/ek_vec_arith_internal.h"

namespace {

// ---- add and subtract ------------------------------------------------------

#if EK_VEC_LEVEL <= 3
// Whole blocks above this count are written with non-temporal stores.
constexpr int32_t kAddStreamBlocks = EK_VEC_LEVEL == 1 ? 5461 : 10922;

// Scalar twin of AddSub4, used for heads, tails and short vectors. Both take a from b when Sub is
// set, so an element's result does not depend on which path handled it.
template <bool Sub>
inline float AddSubOne(float a, float b) {
  return Sub ? SubF(b, a) : AddF(a, b);
}
template <bool Sub>
inline __m128 AddSub4(__m128 a, __m128 b) {
  return Sub ? _mm_sub_ps(b, a) : _mm_add_ps(a, b);
}

// One line of 4 elements, stored as soon as it is computed: short loops then keep
// to the processor's load rate.
template <bool Sub, bool AlA, bool AlB, bool AlD, bool Nt>
inline void AddSubLine(const float* a, const float* b, float* d) {
  const __m128 r = AddSub4<Sub>(LoadPs<AlA>(a), LoadPs<AlB>(b));
  // The streaming store faults unless d is 16-aligned. AddSubAlignedDst is the one place that
  // passes Nt as true, and it requires an aligned destination.
  if constexpr (Nt)
    _mm_stream_ps(d, r);
  else
    StorePs<AlD>(d, r);
}

// Blocks of 8 elements, one per loop step.
template <bool Sub, bool AlA, bool AlB, bool AlD, bool Nt>
__attribute__((always_inline)) inline void AddSubBlocks(const float* a, const float* b, float* d, int32_t blocks) {
  const intptr_t end = intptr_t(blocks) * 8;
  for (intptr_t i = 0; i < end; i += 8) {
    AddSubLine<Sub, AlA, AlB, AlD, Nt>(a + i, b + i, d + i);
    AddSubLine<Sub, AlA, AlB, AlD, Nt>(a + i + 4, b + i + 4, d + i + 4);
  }
}

// Needs d on a 16-byte boundary. The alignment of the two sources is tested once here and turned
// into template arguments, so the block loop itself has no alignment branches.
template <bool Sub, bool Nt>
void AddSubAlignedDst(const float* a, const float* b, float* d, int32_t blocks) {
  const bool aa = Al16(a), ab = Al16(b);
  if (aa && ab)
    AddSubBlocks<Sub, true, true, true, Nt>(a, b, d, blocks);
  else if (aa)
    AddSubBlocks<Sub, true, false, true, Nt>(a, b, d, blocks);
  else if (ab)
    AddSubBlocks<Sub, false, true, true, Nt>(a, b, d, blocks);
  else
    AddSubBlocks<Sub, false, false, true, Nt>(a, b, d, blocks);
}

// Inlined into each entry point, so that a short vector costs no further calls.
template <bool Sub>
__attribute__((always_inline)) inline void AddSubKernel(const float* a, const float* b, float* d, int32_t c) {
  // From 11 elements on, even the longest head of 3 leaves 8, so the paths below have at least one
  // whole block to work on.
  if (c < 11) {
    for (int32_t i = 0; i < c; ++i) St(d + i, AddSubOne<Sub>(Ld<float>(a + i), Ld<float>(b + i)));
    return;
  }
  // The common case first, with nothing to decide: no head, aligned lines, no streaming.
  if (((Addr(a) | Addr(b) | Addr(d)) & 15) == 0 && c / 8 <= kAddStreamBlocks) {
    AddSubBlocks<Sub, true, true, true, false>(a, b, d, c / 8);
    // c & ~7 is the first index after the whole blocks: with c = 21 it is 16, leaving 16 to 20.
    // Plain indexing is allowed because all three pointers are 16-aligned here.
    for (int32_t i = c & ~7; i < c; ++i) d[i] = AddSubOne<Sub>(a[i], b[i]);
    return;
  }
  // A destination off a 4-byte boundary can never reach a 16-byte one in steps of whole floats. It
  // therefore gets no head, uses unaligned stores throughout and is not streamed, however long it
  // is.
  if (Addr(d) & 3) {
    const int32_t blocks = c / 8;
    AddSubBlocks<Sub, false, false, false, false>(a, b, d, blocks);
    for (int32_t i = blocks * 8; i < c; ++i) St(d + i, AddSubOne<Sub>(Ld<float>(a + i), Ld<float>(b + i)));
    return;
  }
  // Number of single elements up to the next 16-byte boundary of d. An offset of 4 gives 12 / 4 =
  // 3; an offset of 0 gives 16, which the outer mask turns into 0.
  const int32_t h = static_cast<int32_t>((16 - (Addr(d) & 15)) & 15) / 4;
  // The sources go through Ld because only d is known to be 4-aligned at this point.
  for (int32_t i = 0; i < h; ++i) d[i] = AddSubOne<Sub>(Ld<float>(a + i), Ld<float>(b + i));
  a += h, b += h, d += h, c -= h;
  const int32_t blocks = c / 8;
  // Counted after the head is removed. With a limit of 10922 blocks, streaming starts at 10923
  // blocks, which is 87384 elements.
  const bool nt = blocks > kAddStreamBlocks;
  if (nt) VecKernelTrace |= VecTraceStreaming;
  if (nt)
    AddSubAlignedDst<Sub, true>(a, b, d, blocks);
  else
    AddSubAlignedDst<Sub, false>(a, b, d, blocks);
  for (int32_t i = blocks * 8; i < c; ++i) d[i] = AddSubOne<Sub>(Ld<float>(a + i), Ld<float>(b + i));
  // Non-temporal stores are weakly ordered. The fence puts them before any later store, such as a
  // flag telling another thread that the data is ready.
  if (nt) _mm_sfence();
}

// ---- scaling in place ------------------------------------------------------

constexpr int32_t kScalePrefetchElems = EK_VEC_LEVEL == 1 ? 131072 : 262144;

// Multiplies 8 elements in place. Al demands a 16-aligned p.
template <bool Al, bool Pf>
inline void ScaleBlock(__m128 v, float* p) {
  // Asks for the data 64 bytes ahead. Near the end this address may lie past the vector, which is
  // harmless because a prefetch is a hint and does not fault.
  if constexpr (Pf) _mm_prefetch(reinterpret_cast<const char*>(p + 16), _MM_HINT_NTA);
  const __m128 x0 = LoadPs<Al>(p), x1 = LoadPs<Al>(p + 4);
  StorePs<Al>(p, _mm_mul_ps(x0, v));
  StorePs<Al>(p + 4, _mm_mul_ps(x1, v));
}

// Blocks of 8 elements, two per loop step where they are available.
template <bool Al, bool Pf>
void ScaleBlocks(__m128 v, float* p, int32_t blocks) {
  const intptr_t end = intptr_t(blocks) * 8;
  intptr_t i = 0;
  for (; i + 16 <= end; i += 16) {
    ScaleBlock<Al, Pf>(v, p + i);
    ScaleBlock<Al, Pf>(v, p + i + 8);
  }
  // Takes the last block when their number is odd: 5 blocks make 40 elements, the loop covers 0 to
  // 31 and this call 32 to 39.
  if (i < end) ScaleBlock<Al, Pf>(v, p + i);
}

// Multiplies without looking at the value of val; the shortcuts for 0 and 1 belong to the entry
// points. Heads and tails use MulF, the single-lane form of the same multiplication.
void ScaleKernel(float val, float* p, int32_t c) {
  if (c < 11) {
    for (int32_t i = 0; i < c; ++i) St(p + i, MulF(Ld<float>(p + i), val));
    return;
  }
  const __m128 v = _mm_set1_ps(val);
  bool aligned = false;
  // Only a 4-aligned pointer can be brought to a 16-byte boundary by a head of 0 to 3 elements.
  // Any other pointer skips the head and keeps unaligned loads and stores for the whole vector.
  if ((Addr(p) & 3) == 0) {
    const int32_t h = static_cast<int32_t>((16 - (Addr(p) & 15)) & 15) / 4;
    for (int32_t i = 0; i < h; ++i) p[i] = MulF(p[i], val);
    p += h, c -= h;
    aligned = true;
  }
  const int32_t blocks = c / 8;
  // Tests the elements in whole blocks, without head and tail. With the limit at 262144, the first
  // size that prefetches is 262152.
  const bool pf = blocks * 8 > kScalePrefetchElems;
  if (aligned) {
    if (pf)
      ScaleBlocks<true, true>(v, p, blocks);
    else
      ScaleBlocks<true, false>(v, p, blocks);
  } else {
    if (pf)
      ScaleBlocks<false, true>(v, p, blocks);
    else
      ScaleBlocks<false, false>(v, p, blocks);
  }
  // Uses Ld and St because this tail also serves the path where p is not 4-aligned.
  for (int32_t i = blocks * 8; i < c; ++i) St(p + i, MulF(Ld<float>(p + i), val));
}
#endif  // EK_VEC_LEVEL <= 3

// ---- absolute value of floats ----------------------------------------------

inline __m128 AbsMask() { return _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)); }
// Works on the bits, so -0.0 becomes 0.0 and a NaN loses its sign but keeps its payload. Unlike
// the generic variant, it does not make a signalling NaN quiet.
inline void AbsOne(const float* s, float* d) { St<uint32_t>(d, Ld<uint32_t>(s) & 0x7FFFFFFFu); }

// Loads all 16 elements before storing any of them, so s and d may be the same array. Each true
// flag promises a 16-aligned pointer.
template <bool AlS, bool AlD>
void AbsBlocks(const float* s, float* d, int32_t blocks) {
  const __m128 m = AbsMask();
  for (int32_t k = 0; k < blocks; ++k, s += 16, d += 16) {
    __m128 x0 = LoadPs<AlS>(s), x1 = LoadPs<AlS>(s + 4), x2 = LoadPs<AlS>(s + 8), x3 = LoadPs<AlS>(s + 12);
    StorePs<AlD>(d, _mm_and_ps(x0, m));
    StorePs<AlD>(d + 4, _mm_and_ps(x1, m));
    StorePs<AlD>(d + 8, _mm_and_ps(x2, m));
    StorePs<AlD>(d + 12, _mm_and_ps(x3, m));
  }
}

void AbsKernel(const float* s, float* d, int32_t c) {
  // Tests address bits 2 and 3 only, so the loop ends after at most 3 elements even when d is not
  // 4-aligned. An offset of 5 moves through 9 and 13 to 1 and stops there, still misaligned.
  while (c > 0 && (Addr(d) & 0xC)) {
    AbsOne(s++, d++);
    --c;
  }
  const int32_t blocks = c / 16;
  // Decides again from the real address, because the head loop cannot align a destination that is
  // off a 4-byte boundary.
  if (Al16(d)) {
    if (Al16(s))
      AbsBlocks<true, true>(s, d, blocks);
    else
      AbsBlocks<false, true>(s, d, blocks);
  } else {
    AbsBlocks<false, false>(s, d, blocks);
  }
  s += blocks * 16, d += blocks * 16, c -= blocks * 16;
  const __m128 m = AbsMask();
  // Fewer than 16 elements remain, so each size is needed at most once: 13 are done as 8, 4 and 1.
  // The unaligned forms fit every alignment case that arrives here.
  if (c >= 8) {
    _mm_storeu_ps(d, _mm_and_ps(LoadU(s), m));
    _mm_storeu_ps(d + 4, _mm_and_ps(LoadU(s + 4), m));
    s += 8, d += 8, c -= 8;
  }
  if (c >= 4) {
    _mm_storeu_ps(d, _mm_and_ps(LoadU(s), m));
    s += 4, d += 4, c -= 4;
  }
  if (c >= 2) {
    // Two floats in one 64-bit word; the mask clears bits 31 and 63, their two sign bits.
    St<uint64_t>(d, Ld<uint64_t>(s) & 0x7FFFFFFF7FFFFFFFull);
    s += 2, d += 2, c -= 2;
  }
  if (c >= 1) AbsOne(s, d);
}

// ---- fills of 16-bit and 16-byte values ------------------------------------

void* Set16(uint16_t val, void* dst, int32_t count) {
  unsigned char* p = static_cast<unsigned char*>(dst);
  // Repeats the value in both halves: 0xABCD becomes 0xABCDABCD.
  const uint32_t v32 = val * 0x00010001u;
  const __m128i line = _mm_set1_epi32(static_cast<int32_t>(v32));
  int64_t b = int64_t(count) * 2;
  auto storeSmall = [&]() {  // b below 16 bytes, at any even offset
    if (b >= 8) {
      // Two stores, one from the start and one ending at the last byte, cover 8 to 15 bytes. For b
      // = 10 they write bytes 0 to 7 and 2 to 9. The overlap is harmless since b is even, which
      // keeps both copies of the pattern in step.
      if (b > 8) St<uint64_t>(p, uint64_t(v32) * 0x100000001ull);
      St<uint64_t>(p + b - 8, uint64_t(v32) * 0x100000001ull);
    } else if (b >= 4) {
      // Same overlapping scheme for 4 to 7 bytes: b = 6 writes bytes 0 to 3 and 2 to 5.
      if (b > 4) St<uint32_t>(p, v32);
      St<uint32_t>(p + b - 4, v32);
    } else if (b == 2) {
      St<uint16_t>(p, val);
    }
  };
  auto storeAligned = [&]() {  // p 16-aligned
    while (b >= 64) {
      _mm_store_si128(reinterpret_cast<__m128i*>(p), line);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), line);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 32), line);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 48), line);
      p += 64, b -= 64;
    }
    while (b >= 16) {
      _mm_store_si128(reinterpret_cast<__m128i*>(p), line);
      p += 16, b -= 16;
    }
    storeSmall();
  };
  // Odd addresses share this branch with large fills because both begin with the element loop
  // below.
  if ((Addr(p) & 1) || count > 524288) {
    // From an even address this stops after at most 7 values. From an odd address steps of 2 never
    // reach a 16-byte boundary, so the loop writes the whole fill and the test after it returns.
    while (b > 0 && !Al16(p)) {
      St<uint16_t>(p, val);
      p += 2, b -= 2;
    }
    if (b == 0) return dst;
    int32_t s = 0;
    VecKernelTrace |= VecTraceProbe;
    // Streams only if the probe succeeds and the remaining bytes exceed the size it put in s, both
    // halved here. Otherwise the fill goes on with ordinary aligned stores.
    if (!VecProbeLargeCache(&s) || b / 2 <= s / 2) {
      storeAligned();
      return dst;
    }
    VecKernelTrace |= VecTraceStreaming;
    while (b >= 16) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(p), line);
      p += 16, b -= 16;
    }
    // Orders the weakly ordered streaming stores before the remaining small stores and whatever
    // the caller writes next.
    _mm_sfence();
    storeSmall();
    return dst;
  }
  if (b >= 16) {
    // These two stores fill the first 16 bytes at any even address, replacing an element loop as
    // the head.
    St<uint64_t>(p, uint64_t(v32) * 0x100000001ull);
    St<uint64_t>(p + 8, uint64_t(v32) * 0x100000001ull);
    // Distance to the next 16-byte boundary, 2 to 16 for an even address. At offset 6 it is 10, so
    // the 6 bytes already written beyond the boundary are written again with the same values.
    const int64_t adv = 16 - (Addr(p) & 15);
    p += adv, b -= adv;
    // Reached with b = 0 when the fill was exactly 16 bytes at an aligned address.
    if (b <= 0) return dst;
    storeAligned();
    return dst;
  }
  storeSmall();
  return dst;
}

// Fills c copies of a 16-byte value with lo at the lower address, and returns dst. c must be at
// least 1: the path for a destination 8 bytes off alignment writes before it looks at c.
void* Set128(uint64_t lo, uint64_t hi, void* dst, int32_t c) {
  unsigned char* p = static_cast<unsigned char*>(dst);
  // Without 8-byte alignment, neither whole values nor halves lead to a 16-byte boundary, so every
  // store is unaligned.
  if (Addr(p) & 7) {
    const __m128i v = _mm_set_epi64x(static_cast<int64_t>(hi), static_cast<int64_t>(lo));
    for (int32_t i = 0; i < c; ++i, p += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    return dst;
  }
  // Writes the first lo and the last hi singly, which leaves c - 1 aligned lines in between, each
  // holding hi then lo. For c = 3 these are bytes 0 to 7, bytes 40 to 47, and two swapped lines in
  // bytes 8 to 39.
  if (Addr(p) & 8) {
    St<uint64_t>(p, lo);
    // Must come before p and c change, since the end of the fill is computed from their original
    // values.
    St<uint64_t>(p + int64_t(c) * 16 - 8, hi);
    const uint64_t t = lo;
    lo = hi, hi = t;
    p += 8, --c;
    if (c == 0) return dst;
  }
  const __m128i v = _mm_set_epi64x(static_cast<int64_t>(hi), static_cast<int64_t>(lo));
  __m128i* q = reinterpret_cast<__m128i*>(p);
  int32_t s = 0;
  if (c > 65536) VecKernelTrace |= VecTraceProbe;
  // The order of the conditions matters: the probe runs only for more than 65536 lines, and s is
  // read only after it succeeded. s / 16 expresses the probed size in lines.
  if (c > 65536 && VecProbeLargeCache(&s) && c > s / 16) {
    VecKernelTrace |= VecTraceStreaming;
    for (int32_t i = 0; i < c; ++i) _mm_stream_si128(q + i, v);
    _mm_sfence();
    return dst;
  }
  if (c < 4) {
    for (int32_t i = 0; i < c; ++i) _mm_store_si128(q + i, v);
    return dst;
  }
  for (; c >= 4; c -= 4, q += 4) {
    _mm_store_si128(q, v);
    _mm_store_si128(q + 1, v);
    _mm_store_si128(q + 2, v);
    _mm_store_si128(q + 3, v);
  }
  for (; c > 0; --c) _mm_store_si128(q++, v);
  return dst;
}

// ---- absolute values of doubles and saturating integers --------------------

inline __m128d AbsMaskD() { return _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll)); }
inline void AbsOneD(const double* s, double* d) { St<uint64_t>(d, Ld<uint64_t>(s) & 0x7FFFFFFFFFFFFFFFull); }

// Loads and stores one pair at a time, which works in place when s equals d.
template <bool AlS, bool AlD>
void Abs64Blocks(const double* s, double* d, int32_t blocks) {
  const __m128d m = AbsMaskD();
  for (int32_t k = 0; k < blocks; ++k, s += 8, d += 8) {
    for (int j = 0; j < 8; j += 2) {
      __m128d x = AlS ? _mm_load_pd(s + j) : LoadUd(s + j);
      x = _mm_and_pd(x, m);
      if constexpr (AlD)
        _mm_store_pd(d + j, x);
      else
        _mm_storeu_pd(d + j, x);
    }
  }
}

void Abs64f(const double* s, double* d, int32_t c) {
  // One element moves an 8-aligned destination to a 16-byte boundary. If d is not 8-aligned it
  // stays misaligned, and the Al16 test below selects unaligned stores.
  if (Addr(d) & 8) {
    AbsOneD(s++, d++);
    if (--c == 0) return;
  }
  const int32_t blocks = c / 8;
  if (Al16(d)) {
    if (Al16(s))
      Abs64Blocks<true, true>(s, d, blocks);
    else
      Abs64Blocks<false, true>(s, d, blocks);
  } else {
    Abs64Blocks<false, false>(s, d, blocks);
  }
  s += blocks * 8, d += blocks * 8, c -= blocks * 8;
  const __m128d m = AbsMaskD();
  // At most 7 elements remain, so one pass over 4, 2 and the final single element is enough: 7 = 4
  // + 2 + 1.
  for (int n : {4, 2}) {
    if (c >= n) {
      for (int j = 0; j < n; j += 2) _mm_storeu_pd(d + j, _mm_and_pd(LoadUd(s + j), m));
      s += n, d += n, c -= n;
    }
  }
  if (c >= 1) AbsOneD(s, d);
}

// The lowest value has no positive counterpart in the type, so -32768 gives 32767.
inline int16_t SatAbs16(int16_t x) { return x == INT16_MIN ? INT16_MAX : static_cast<int16_t>(x < 0 ? -x : x); }
// The lowest value is tested first because negating it would overflow int32_t, which is undefined.
inline int32_t SatAbs32(int32_t x) { return x == INT32_MIN ? INT32_MAX : (x < 0 ? -x : x); }

inline __m128i Abs16x8(__m128i x) {
#if EK_VEC_LEVEL >= 3
  // The instruction leaves -32768 as 0x8000. The logical shift then yields 1 for that lane alone,
  // and 0 for all others.
  __m128i r = _mm_abs_epi16(x);
  return _mm_sub_epi16(r, _mm_srli_epi16(r, 15));  // 0x8000 becomes 0x7FFF
#else
  // m is -1 for negative lanes and 0 otherwise, so flipping the bits and subtracting m negates: -5
  // becomes 4, then 5. For -32768 the flip gives 32767, and the saturating subtraction holds it
  // there.
  __m128i m = _mm_srai_epi16(x, 15);
  return _mm_subs_epi16(_mm_xor_si128(x, m), m);
#endif
}
inline __m128i Abs32x4(__m128i x) {
#if EK_VEC_LEVEL >= 3
  __m128i r = _mm_abs_epi32(x);
#else
  __m128i m = _mm_srai_epi32(x, 31);
  __m128i r = _mm_sub_epi32(_mm_xor_si128(x, m), m);
#endif
  // Both branches leave the lowest value as 0x80000000, as there is no saturating 32-bit
  // subtraction to use here. Its top bit shifts down to 1, and subtracting that gives 0x7FFFFFFF.
  return _mm_sub_epi32(r, _mm_srli_epi32(r, 31));
}

// Source loads of the integer kernels: aligned, 8-aligned (plain unaligned) or
// anything else (cache-line-split load from SSE3 on).
enum class SrcAl { k16, k8, kAny };
// k16 needs a 16-aligned address, since the aligned load faults otherwise; the other two accept
// any address.
template <SrcAl A>
inline __m128i LoadSrcI(const void* p) {
  if constexpr (A == SrcAl::k16)
    return _mm_load_si128(static_cast<const __m128i*>(p));
  else if constexpr (A == SrcAl::k8)
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
  else
    return LoadUi(p);
}

// A block is two registers: 16 elements of int16_t or 8 of int32_t. Both are loaded before either
// is stored, so s and d may be the same array.
template <class T, SrcAl A, bool AlD>
void AbsIntBlocks(const T* s, T* d, int32_t blocks) {
  constexpr int kPer = 16 / sizeof(T);
  for (int32_t k = 0; k < blocks; ++k, s += 2 * kPer, d += 2 * kPer) {
    __m128i x0 = LoadSrcI<A>(s), x1 = LoadSrcI<A>(s + kPer);
    if constexpr (sizeof(T) == 2)
      x0 = Abs16x8(x0), x1 = Abs16x8(x1);
    else
      x0 = Abs32x4(x0), x1 = Abs32x4(x1);
    if constexpr (AlD) {
      _mm_store_si128(reinterpret_cast<__m128i*>(d), x0);
      _mm_store_si128(reinterpret_cast<__m128i*>(d + kPer), x1);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), x0);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + kPer), x1);
    }
  }
}

template <class T>
inline T SatAbs(T x) {
  if constexpr (sizeof(T) == 2)
    return SatAbs16(x);
  else
    return SatAbs32(x);
}

template <class T>
void AbsInt(const T* s, T* d, int32_t c) {
  constexpr int kPer = 16 / sizeof(T);
  // The mask drops the address bits below the element size: 14 for int16_t, 12 for int32_t. The
  // loop thus ends even if d is not aligned to its element. An int16_t destination at offset 6
  // takes 5 single elements.
  while (c > 0 && (Addr(d) & (15 & ~uintptr_t(sizeof(T) - 1)))) {
    St<T>(d++, SatAbs(Ld<T>(s++)));
    --c;
  }
  const int32_t blocks = c / (2 * kPer);
  if (!Al16(d)) {
    AbsIntBlocks<T, SrcAl::kAny, false>(s, d, blocks);
  } else if (Al16(s)) {
    AbsIntBlocks<T, SrcAl::k16, true>(s, d, blocks);
#if EK_VEC_LEVEL >= 2
  } else if ((Addr(s) & 7) == 0) {
    AbsIntBlocks<T, SrcAl::k8, true>(s, d, blocks);
#endif
  } else {
    AbsIntBlocks<T, SrcAl::kAny, true>(s, d, blocks);
  }
  s += blocks * 2 * kPer, d += blocks * 2 * kPer, c -= blocks * 2 * kPer;
  // The rest is less than two registers, so each power of two occurs at most once: 13 values of
  // int16_t go as 8, 4 and 1, one value at a time within each step.
  for (int n = kPer; n >= 1; n /= 2) {
    if (c < n) continue;
    for (int i = 0; i < n; ++i) St<T>(d + i, SatAbs(Ld<T>(s + i)));
    s += n, d += n, c -= n;
  }
}

}  // namespace

// ---- per-variant functions -------------------------------------------------

#if EK_VEC_LEVEL <= 3
void EKV(VecAddKernel)(const float* src1, const float* src2, float* dst, int32_t len) {
  AddSubKernel<false>(src1, src2, dst, len);
}
void EKV(VecSubKernel)(const float* src1, const float* src2, float* dst, int32_t len) {
  // The sources keep their order here; the Sub flag makes the kernel compute src2 - src1.
  AddSubKernel<true>(src1, src2, dst, len);
}
void EKV(VecMulScalarInPlaceKernel)(float val, float* srcDst, int32_t len) { ScaleKernel(val, srcDst, len); }

int32_t EKV(VecAdd32f)(const float* src1, const float* src2, float* dst, int32_t len) {
  if (!src1 || !src2 || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  EKV(VecAddKernel)(src1, src2, dst, len);
  return VecOk;
}
int32_t EKV(VecSub32f)(const float* src1, const float* src2, float* dst, int32_t len) {
  if (!src1 || !src2 || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  EKV(VecSubKernel)(src1, src2, dst, len);
  return VecOk;
}
#define EK_VEC_SCALE_KERNEL EKV(VecMulScalarInPlaceKernel)
#else
// ScaleKernel is not compiled above level 3, so these variants call the Ssse3 function and have to
// be linked together with it.
#define EK_VEC_SCALE_KERNEL VecMulScalarInPlaceKernel_Ssse3
#endif

void EKV(VecAbsKernel)(const float* src, float* dst, int32_t len) { AbsKernel(src, dst, len); }

int32_t EKV(VecAbs32f)(const float* src, float* dst, int32_t len) {
  if (!src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  EKV(VecAbsKernel)(src, dst, len);
  return VecOk;
}
int32_t EKV(VecAbsInPlace32f)(float* srcDst, int32_t len) {
  if (!srcDst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  // Source and destination are the same pointer. This works because the kernel loads each group of
  // elements before storing to the same addresses.
  EKV(VecAbsKernel)(srcDst, srcDst, len);
  return VecOk;
}
int32_t EKV(VecMulScalarInPlace32f)(float val, float* srcDst, int32_t len) {
  if (!srcDst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
#if EK_VEC_LEVEL == 1
  // Widening a float to double is exact, so these tests decide the same way as the
  // single-precision ones below.
  const double wide = val;  // this variant compares the widened factor
  if (wide == 1.0) return VecOk;
  if (wide == 0.0) return EKV(VecZero32)(srcDst, len);
#else
  if (val == 1.0f) return VecOk;
  // Catches -0.0 as well. The vector is filled with zeros, not multiplied, so NaN or infinite
  // elements do not survive; calling the kernel directly with 0 would give NaN for them.
  if (val == 0.0f) return EKV(VecZero32)(srcDst, len);
#endif
  EK_VEC_SCALE_KERNEL(val, srcDst, len);
  return VecOk;
}
#undef EK_VEC_SCALE_KERNEL

void* EKV(VecSet16Kernel)(uint16_t val, void* dst, int32_t len) { return Set16(val, dst, len); }
void* EKV(VecSet128Kernel)(uint64_t lo, uint64_t hi, void* dst, int32_t len) { return Set128(lo, hi, dst, len); }
void EKV(VecAbs64fKernel)(const double* src, double* dst, int32_t len) { Abs64f(src, dst, len); }
void EKV(VecAbs16sKernel)(const int16_t* src, int16_t* dst, int32_t len) { AbsInt<int16_t>(src, dst, len); }
void EKV(VecAbs32sKernel)(const int32_t* src, int32_t* dst, int32_t len) { AbsInt<int32_t>(src, dst, len); }

#if EK_VEC_LEVEL == 2
void VecAbsInPlace64fKernel_Sse3(double* srcDst, int32_t len) {
  // Clears bit 31 of every upper word with integer operations.
  const __m128i m = _mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll);
  unsigned char* p = reinterpret_cast<unsigned char*>(srcDst);
  int32_t c = len;
  // Unaligned loads and stores serve every address, so there is no head; each step handles 64
  // bytes.
  for (; c >= 8; c -= 8, p += 64) {
    for (int j = 0; j < 64; j += 16) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + j), _mm_and_si128(x, m));
    }
  }
  // On this little-endian platform the sign is in the word at p + 4, so the lower word need not be
  // read or written.
  for (; c > 0; --c, p += 8) St<uint32_t>(p + 4, Ld<uint32_t>(p + 4) & 0x7FFFFFFFu);
}
#endif
