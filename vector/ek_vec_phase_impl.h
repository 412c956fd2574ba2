// Phase of complex values and reversal of element order, compiled once per SIMD
// variant (see ek_vec_arith_simd.h).
#include <bit>

#include "vector/ek_vec_arith.h"
#include "vector/ek_vec_arith_simd.h"
#include "vector/ek_vec_arith_internal.h"

namespace {

// ---- phase -------------------------------------------------------------------

constexpr float kAbsBits = std::bit_cast<float>(0x7FFFFFFFu);

// Rational arc tangent on [0, 1] and the quadrant constants, four equal lanes each.
alignas(16) const float kPhaseConstants[13][4] = {
    {0.00856118929f, 0.00856118929f, 0.00856118929f, 0.00856118929f},  // numerator t^6
    {0.0490175895f, 0.0490175895f, 0.0490175895f, 0.0490175895f},      // denominator t^6
    {0.280504555f, 0.280504555f, 0.280504555f, 0.280504555f},          // numerator t^4
    {0.565030992f, 0.565030992f, 0.565030992f, 0.565030992f},          // denominator t^4
    {1.12023401f, 1.12023401f, 1.12023401f, 1.12023401f},              // numerator t^2
    {1.45356715f, 1.45356715f, 1.45356715f, 1.45356715f},              // denominator t^2
    {1.0f, 1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},
    {1.57079637f, 1.57079637f, 1.57079637f, 1.57079637f},  // pi/2
    {3.14159274f, 3.14159274f, 3.14159274f, 3.14159274f},  // pi
    {2.0f, 2.0f, 2.0f, 2.0f},
    {kAbsBits, kAbsBits, kAbsBits, kAbsBits},  // sign-clearing mask
    {0.0f, 0.0f, 0.0f, 0.0f},
};

// The aligned load relies on the alignas(16) of the table; row picks one constant repeated in four
// lanes.
inline __m128 K(int row) { return _mm_load_ps(kPhaseConstants[row]); }

// Four-lane arc tangent of y/x over the full circle. The smaller magnitude is divided by the
// larger, a rational function gives the angle of that quotient, and the quadrant is restored
// afterwards. For x = -1, y = -2: t = 1/2 gives 0.4636, the swap turns it into pi/2 - 0.4636 =
// 1.1071, the negative x into pi - 1.1071 = 2.0344, and the sign of y makes it -2.0344.
inline __m128 PhaseQuad(__m128 x, __m128 y) {
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  // The arithmetic shift spreads the sign bit over the lane, so -0.0 counts as negative here,
  // which a floating-point comparison with zero would miss.
  const __m128 xNeg = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31));
  const __m128 ySign = _mm_andnot_ps(absMask, y);
  const __m128 ax = _mm_and_ps(x, absMask), ay = _mm_and_ps(y, absMask);
  // With the sign bits cleared, float patterns order the same way as signed integers, so an
  // integer comparison finds the larger magnitude. Equal magnitudes do not swap.
  const __m128 swap = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_castps_si128(ay), _mm_castps_si128(ax)));
  const __m128 n = Select(swap, ax, ay);
  __m128 d = Select(swap, ay, ax);
  const __m128 two = K(10);
  // The larger magnitude is zero only when both inputs are zero. Dividing by 2 instead then keeps
  // t at 0, so the result is 0 or pi with the sign of y rather than a NaN.
  d = Select(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(d), _mm_setzero_si128())), two, d);
  const __m128 r = _mm_rcp_ps(d);
  // The reciprocal estimate has only about 12 good bits; one Newton step, r * (2 - d * r), roughly
  // doubles that before the multiplication by n.
  const __m128 t = _mm_mul_ps(n, _mm_mul_ps(r, _mm_sub_ps(two, _mm_mul_ps(d, r))));
  const __m128 t2 = _mm_mul_ps(t, t);
  // Numerator and denominator are both cubic in t^2, evaluated by Horner's rule; the odd factor t
  // is multiplied into the numerator at the end. At t = 1 they come to about 2.40930 and 3.06762,
  // whose quotient is 0.785398, or pi/4.
  __m128 p = _mm_add_ps(_mm_mul_ps(K(0), t2), K(2));
  p = _mm_add_ps(_mm_mul_ps(p, t2), K(4));
  p = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(p, t2), K(6)), t);
  __m128 q = _mm_add_ps(_mm_mul_ps(K(1), t2), K(3));
  q = _mm_add_ps(_mm_mul_ps(q, t2), K(5));
  q = _mm_add_ps(_mm_mul_ps(q, t2), K(7));
  const __m128 qr = _mm_rcp_ps(q);
  __m128 a = _mm_mul_ps(_mm_mul_ps(qr, _mm_sub_ps(two, _mm_mul_ps(q, qr))), p);
  // The swap is undone before the reflection for negative x, because that reflection expects the
  // angle of |y|/|x|. The angle is still non-negative after both steps, so the sign of y can
  // simply be OR-ed in.
  a = Select(swap, _mm_sub_ps(K(8), a), a);
  a = Select(xNeg, _mm_sub_ps(K(9), a), a);
  return _mm_or_ps(a, ySign);
}

// k (1 to 4) elements through the four-lane routine; the last one fills the
// lanes not needed and nothing past the k-th element is read.
inline void PhasePartial(const float* re, const float* im, size_t step, float* dst, int32_t k) {
  alignas(16) float x[4], y[4], out[4];
  for (int32_t i = 0; i < 4; ++i) {
    // Needs k >= 1, since k = 0 would make this index -1. For k = 2 the lanes take elements 0, 1,
    // 1, 1.
    const int32_t j = i < k ? i : k - 1;
    x[i] = Ld<float>(re + j * step);
    y[i] = Ld<float>(im + j * step);
  }
  _mm_store_ps(out, PhaseQuad(_mm_load_ps(x), _mm_load_ps(y)));
  for (int32_t i = 0; i < k; ++i) St(dst + i, out[i]);
}

// Interleaved (step 2) or split (step 1) sources.
template <bool Split>
void PhaseKernel(const float* re, const float* im, float* dst, int32_t n) {
  // Distance in floats between successive real parts, and likewise between imaginary parts.
  constexpr size_t kStep = Split ? 1 : 2;
  // Elements to process before dst reaches a 16-byte boundary: an address ending in 4 gives (16 -
  // 4) / 4 = 3. A dst that is not a multiple of 4 never gets there, which is why the main loop
  // stores unaligned.
  int32_t k = static_cast<int32_t>(((16 - (Addr(dst) & 15)) & 15) / 4);
  if (k > n) k = n;
  if (k > 0) {
    PhasePartial(re, im, kStep, dst, k);
    re += k * kStep, im += k * kStep, dst += k, n -= k;
  }
  for (; n >= 8; n -= 8, re += 8 * kStep, im += 8 * kStep, dst += 8) {
    __m128 x0, y0, x1, y1;
    if constexpr (Split) {
      x0 = LoadU(re), x1 = LoadU(re + 4), y0 = LoadU(im), y1 = LoadU(im + 4);
    } else {
      // Even lanes hold the real parts and odd lanes the imaginary ones, so each pair of loads
      // yields four of both. im is not read in this branch but still has to advance for the
      // partial calls below.
      const __m128 v0 = LoadU(re), v1 = LoadU(re + 4), v2 = LoadU(re + 8), v3 = LoadU(re + 12);
      x0 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
      y0 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
      x1 = _mm_shuffle_ps(v2, v3, _MM_SHUFFLE(2, 0, 2, 0));
      y1 = _mm_shuffle_ps(v2, v3, _MM_SHUFFLE(3, 1, 3, 1));
    }
    _mm_storeu_ps(dst, PhaseQuad(x0, y0));
    _mm_storeu_ps(dst + 4, PhaseQuad(x1, y1));
  }
  // Gathering element by element serves both layouts, so the group of four needs no shuffles of
  // its own.
  if (n >= 4) {
    PhasePartial(re, im, kStep, dst, 4);
    re += 4 * kStep, im += 4 * kStep, dst += 4, n -= 4;
  }
  if (n > 0) PhasePartial(re, im, kStep, dst, n);
}

// ---- reversal ----------------------------------------------------------------

inline __m128i Rev16x8(__m128i v) {
  v = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
  return _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
}
// Reversing the words leaves the two bytes of each word in their old order, so they are exchanged
// afterwards by the shifts.
inline __m128i Rev8x16(__m128i v) {
  v = Rev16x8(v);
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}
// Exchanges the 32-bit halves, then the 16-bit neighbours: words a b c d become c d a b, then d c
// b a.
inline uint64_t Rev16x4(uint64_t v) {
  v = (v >> 32) | (v << 32);
  return ((v >> 16) & 0x0000FFFF0000FFFFull) | ((v & 0x0000FFFF0000FFFFull) << 16);
}
inline uint64_t Rev32x2(uint64_t v) { return (v >> 32) | (v << 32); }

template <class T>
inline void Swap(unsigned char* a, unsigned char* b) {
  const T x = Ld<T>(a);
  St<T>(a, Ld<T>(b));
  St<T>(b, x);
}

// Writes dst forwards while reading src backwards from its end, so the buffers must not overlap;
// reversing a buffer onto itself is the job of FlipInPlace32. Throughout, end - src stays equal to
// the n elements still to do.
void Flip32(const unsigned char* src, unsigned char* dst, int32_t n) {
  const unsigned char* end = src + int64_t(n) * 4;  // read backwards from here
  if (n >= 16 && Al16(dst)) {
    // end moves only in steps of 16 inside the loop, so its alignment can be tested once.
    const bool alEnd = Al16(end);
    for (; n >= 16; n -= 16, dst += 64) {
      for (int j = 0; j < 4; ++j) {
        end -= 16;
        __m128 v;
#if EK_VEC_LEVEL == 1
        v = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(end)),
                         reinterpret_cast<const __m64*>(end + 8));
#else
        v = alEnd ? _mm_load_ps(reinterpret_cast<const float*>(end)) : LoadU(reinterpret_cast<const float*>(end));
#endif
        _mm_store_ps(reinterpret_cast<float*>(dst + 16 * j), Reverse4(v));
      }
    }
    (void)alEnd;
  } else if (n > 0 && (Addr(dst) & 7) == 4) {
    end -= 4;
    St<uint32_t>(dst, Ld<uint32_t>(end));
    dst += 4, --n;
  }
  for (; n >= 8; n -= 8, dst += 32) {
    for (int j = 0; j < 4; ++j) {
      end -= 8;
      St<uint64_t>(dst + 8 * j, Rev32x2(Ld<uint64_t>(end)));
    }
  }
  for (; n >= 2; n -= 2, dst += 8) {
    end -= 8;
    St<uint64_t>(dst, Rev32x2(Ld<uint64_t>(end)));
  }
  if (n == 1) St<uint32_t>(dst, Ld<uint32_t>(end - 4));
}

// Same forward-write, backward-read scheme as Flip32 for 2-byte elements, again for buffers that
// do not overlap. The vector loop takes blocks of 32 from a length of kWide on, and the 8-byte
// integer code does the rest.
void Flip16(const unsigned char* src, unsigned char* dst, int32_t n) {
  const unsigned char* end = src + int64_t(n) * 2;
  constexpr int32_t kWide = EK_VEC_LEVEL == 1 ? 32 : 136;
  if (n >= kWide && Al16(dst)) {
    for (; n >= 32; n -= 32, dst += 64) {
      for (int j = 0; j < 4; ++j) {
        end -= 16;
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + 16 * j), Rev16x8(LoadUi(end)));
      }
    }
  }
  // The overlapping group below reads and writes four whole elements, so shorter runs have to
  // leave here.
  if (n < 4) {
    for (; n > 0; --n, dst += 2) {
      end -= 2;
      St<uint16_t>(dst, Ld<uint16_t>(end));
    }
    return;
  }
  // An odd dst cannot reach an 8-byte boundary in 2-byte steps and goes on unaligned.
  if ((Addr(dst) & 7) && !(Addr(dst) & 1)) {
    // One reversed group at the start, then on from the next 8-byte boundary;
    // the overlapped elements receive the same values twice.
    St<uint64_t>(dst, Rev16x4(Ld<uint64_t>(end - 8)));
    // With dst 2 past a boundary, skip is (8 - 2) / 2 = 3: four elements were written, three are
    // counted, and the fourth is written again by the next group. As n is at least 4 here, at
    // least one element remains.
    const int32_t skip = static_cast<int32_t>((8 - (Addr(dst) & 7)) / 2);
    dst += 2 * skip, end -= 2 * skip, n -= skip;
  }
  for (; n >= 16; n -= 16, dst += 32) {
    for (int j = 0; j < 4; ++j) {
      end -= 8;
      St<uint64_t>(dst + 8 * j, Rev16x4(Ld<uint64_t>(end)));
    }
  }
  for (; n >= 4; n -= 4, dst += 8) {
    end -= 8;
    St<uint64_t>(dst, Rev16x4(Ld<uint64_t>(end)));
  }
  for (; n > 0; --n, dst += 2) {
    end -= 2;
    St<uint16_t>(dst, Ld<uint16_t>(end));
  }
}

// Byte version, built on 4-byte swaps once the vector loop is done or not taken. Source and
// destination must not overlap.
void Flip8(const unsigned char* src, unsigned char* dst, int32_t n) {
  const unsigned char* end = src + n;
  // Above level 1 a source end on a 4-byte boundary goes to the word loops, whose loads are then
  // aligned if dst is too.
  const bool wide = n >= 32 && Al16(dst) && (EK_VEC_LEVEL == 1 || (Addr(end) & 3) != 0);
  if (wide) {
    for (; n >= 32; n -= 32, dst += 32) {
      end -= 16;
      _mm_store_si128(reinterpret_cast<__m128i*>(dst), Rev8x16(LoadUi(end)));
      end -= 16;
      _mm_store_si128(reinterpret_cast<__m128i*>(dst + 16), Rev8x16(LoadUi(end)));
    }
  }
  if (n < 4) {
    for (; n > 0; --n) *dst++ = *--end;
    return;
  }
  if (Addr(dst) & 3) {  // one overlapping word, then on from the next 4-byte boundary
    St<uint32_t>(dst, __builtin_bswap32(Ld<uint32_t>(end - 4)));
    const int32_t skip = static_cast<int32_t>(4 - (Addr(dst) & 3));
    dst += skip, end -= skip, n -= skip;
  }
  for (; n >= 16; n -= 16, dst += 16) {
    for (int j = 0; j < 4; ++j) {
      end -= 4;
      St<uint32_t>(dst + 4 * j, __builtin_bswap32(Ld<uint32_t>(end)));
    }
  }
  if (n >= 8) {
    St<uint32_t>(dst, __builtin_bswap32(Ld<uint32_t>(end - 4)));
    St<uint32_t>(dst + 4, __builtin_bswap32(Ld<uint32_t>(end - 8)));
    dst += 8, end -= 8, n -= 8;
  }
  // src is still the start of the unread bytes, so the second word can be taken from it. For n = 6
  // the first store writes source bytes 5 4 3 2 to dst 0 to 3 and the second writes 3 2 1 0 to dst
  // 2 to 5; the shared two agree.
  if (n >= 4) {  // 4 to 7 bytes: two overlapping words
    St<uint32_t>(dst, __builtin_bswap32(Ld<uint32_t>(end - 4)));
    St<uint32_t>(dst + n - 4, __builtin_bswap32(Ld<uint32_t>(src)));
    return;
  }
  for (; n > 0; --n) *dst++ = *--end;
}

// In place: lo walks up from the start, hi down from the end; h pairs remain.
template <class T>
inline void SwapElems(unsigned char*& lo, unsigned char*& hi, int64_t& h, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    hi -= sizeof(T);
    Swap<T>(lo, hi);
    lo += sizeof(T);
  }
  h -= count;
}

// Finishes the remaining h pairs. With an odd length the halved count leaves out the middle
// element, which stays where it is.
template <class T>
void FlipInPlaceTail(unsigned char* lo, unsigned char* hi, int64_t h) {
  while (h >= 4) SwapElems<T>(lo, hi, h, 4);
  if (h >= 2) SwapElems<T>(lo, hi, h, 2);
  if (h >= 1) SwapElems<T>(lo, hi, h, 1);
}

// The wide loops run only for even lengths; other cases fall through to the element swaps at the
// end.
void FlipInPlace32(unsigned char* p, int32_t n) {
  unsigned char* lo = p;
  unsigned char* hi = p + int64_t(n) * 4;
  int64_t h = n / 2;
  if (n % 2 == 0 && n >= 16 && (Addr(p) & 3) == 0) {
    // Both ends move towards each other by equal amounts, so they reach 16-byte boundaries
    // together only if lo is as far below one as hi is above one. For p 4 past a boundary and n =
    // 26, both distances are 12: three swaps align both, and 10 of the 13 pairs remain.
    if (((16 - (Addr(lo) & 15)) & 15) == (Addr(hi) & 15)) {
      SwapElems<uint32_t>(lo, hi, h, static_cast<int64_t>(((16 - (Addr(lo) & 15)) & 15) / 4));
      for (; h >= 8; h -= 8, lo += 32, hi -= 32) {
        // The front vectors must be held before the stores overwrite them. h >= 8 means at least
        // 64 bytes lie between lo and hi, so the two 32-byte blocks do not overlap.
        const __m128 f0 = _mm_load_ps(reinterpret_cast<float*>(lo));
        const __m128 f1 = _mm_load_ps(reinterpret_cast<float*>(lo + 16));
        const __m128 b0 = _mm_load_ps(reinterpret_cast<float*>(hi - 16));
        const __m128 b1 = _mm_load_ps(reinterpret_cast<float*>(hi - 32));
        _mm_store_ps(reinterpret_cast<float*>(lo), Reverse4(b0));
        _mm_store_ps(reinterpret_cast<float*>(lo + 16), Reverse4(b1));
        _mm_store_ps(reinterpret_cast<float*>(hi - 16), Reverse4(f0));
        _mm_store_ps(reinterpret_cast<float*>(hi - 32), Reverse4(f1));
      }
    } else {
      // An even count of 4-byte elements puts lo and hi at the same offset modulo 8, so this
      // single swap aligns both.
      if ((Addr(lo) & 7) == 4) SwapElems<uint32_t>(lo, hi, h, 1);
      for (; h >= 4; h -= 4, lo += 16, hi -= 16) {
        const uint64_t f0 = Ld<uint64_t>(lo), f1 = Ld<uint64_t>(lo + 8);
        St<uint64_t>(lo, Rev32x2(Ld<uint64_t>(hi - 8)));
        St<uint64_t>(lo + 8, Rev32x2(Ld<uint64_t>(hi - 16)));
        St<uint64_t>(hi - 8, Rev32x2(f0));
        St<uint64_t>(hi - 16, Rev32x2(f1));
      }
    }
  }
  FlipInPlaceTail<uint32_t>(lo, hi, h);
}

void FlipInPlace16(unsigned char* p, int32_t n) {
  unsigned char* lo = p;
  unsigned char* hi = p + int64_t(n) * 2;
  int64_t h = n / 2;
  // The same matching-distance test as in FlipInPlace32, here for 8-byte boundaries. With p 2 past
  // a boundary and n = 34 both distances are 6, so three swaps align both ends and 14 pairs
  // remain.
  if (n % 2 == 0 && (Addr(p) & 1) == 0 && h >= 16 && ((8 - (Addr(lo) & 7)) & 7) == (Addr(hi) & 7)) {
    SwapElems<uint16_t>(lo, hi, h, static_cast<int64_t>(((8 - (Addr(lo) & 7)) & 7) / 2));
    for (; h >= 8; h -= 8, lo += 16, hi -= 16) {
      const uint64_t f0 = Ld<uint64_t>(lo), f1 = Ld<uint64_t>(lo + 8);
      St<uint64_t>(lo, Rev16x4(Ld<uint64_t>(hi - 8)));
      St<uint64_t>(lo + 8, Rev16x4(Ld<uint64_t>(hi - 16)));
      St<uint64_t>(hi - 8, Rev16x4(f0));
      St<uint64_t>(hi - 16, Rev16x4(f1));
    }
  }
  FlipInPlaceTail<uint16_t>(lo, hi, h);
}

void FlipInPlace8(unsigned char* p, int32_t n) {
  unsigned char* lo = p;
  unsigned char* hi = p + n;
  int64_t h = n / 2;
  // The 4-byte boundaries are matched first; the 16-byte test is made afterwards on the moved
  // pointers. At least 24 pairs leave enough for up to three byte swaps and three word swaps
  // before the vector loop.
  if (n % 2 == 0 && h >= 24 && ((4 - (Addr(lo) & 3)) & 3) == (Addr(hi) & 3)) {
    SwapElems<uint8_t>(lo, hi, h, static_cast<int64_t>((4 - (Addr(lo) & 3)) & 3));
    if (((16 - (Addr(lo) & 15)) & 15) == (Addr(hi) & 15)) {
      for (; !Al16(lo) && h >= 4; h -= 4, lo += 4, hi -= 4) {
        const uint32_t f = Ld<uint32_t>(lo);
        St<uint32_t>(lo, __builtin_bswap32(Ld<uint32_t>(hi - 4)));
        St<uint32_t>(hi - 4, __builtin_bswap32(f));
      }
      if (Al16(lo)) {
        for (; h >= 16; h -= 16, lo += 16, hi -= 16) {
          const __m128i f = _mm_load_si128(reinterpret_cast<__m128i*>(lo));
          _mm_store_si128(reinterpret_cast<__m128i*>(lo), Rev8x16(_mm_load_si128(reinterpret_cast<__m128i*>(hi - 16))));
          _mm_store_si128(reinterpret_cast<__m128i*>(hi - 16), Rev8x16(f));
        }
      }
    }
  }
  // Also the main path when the ends could not be aligned together. Rounds of 8 pairs run until
  // fewer than 8 are left, then at most one round of 4: h = 14 gives one of each and leaves 2 for
  // the tail.
  for (int64_t step : {8, 4}) {
    while (h >= step) {
      for (int64_t j = 0; j < step; j += 4, lo += 4, hi -= 4) {
        const uint32_t f = Ld<uint32_t>(lo);
        St<uint32_t>(lo, __builtin_bswap32(Ld<uint32_t>(hi - 4)));
        St<uint32_t>(hi - 4, __builtin_bswap32(f));
      }
      h -= step;
      if (step == 4) break;
    }
  }
  FlipInPlaceTail<uint8_t>(lo, hi, h);
}

}  // namespace

// ---- per-variant functions -------------------------------------------------

void EKV(VecPhaseKernel)(const float* src, float* dst, int32_t len) { PhaseKernel<false>(src, src + 1, dst, len); }
// Kernels do not check their arguments; a length of zero does nothing.
void EKV(VecPhaseSplit32fKernel)(const float* re, const float* im, float* dst, int32_t len) {
  PhaseKernel<true>(re, im, dst, len);
}
// Null pointers are reported before a bad length, and a length of zero counts as an error here,
// unlike in the kernel.
int32_t EKV(VecPhase32fc)(const float* src, float* dst, int32_t len) {
  if (!src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  EKV(VecPhaseKernel)(src, dst, len);
  return VecOk;
}

// Elements are moved as raw 4-byte patterns with no arithmetic, so other 4-byte types can be
// reversed as well.
void EKV(VecFlip32fKernel)(const void* src, void* dst, int32_t len) {
  Flip32(static_cast<const unsigned char*>(src), static_cast<unsigned char*>(dst), len);
}
void EKV(VecFlip16Kernel)(const void* src, void* dst, int32_t len) {
  Flip16(static_cast<const unsigned char*>(src), static_cast<unsigned char*>(dst), len);
}
void EKV(VecFlip8Kernel)(const void* src, void* dst, int32_t len) {
  Flip8(static_cast<const unsigned char*>(src), static_cast<unsigned char*>(dst), len);
}
void EKV(VecFlipInPlace32fKernel)(void* srcDst, int32_t len) {
  FlipInPlace32(static_cast<unsigned char*>(srcDst), len);
}
void EKV(VecFlipInPlace16Kernel)(void* srcDst, int32_t len) { FlipInPlace16(static_cast<unsigned char*>(srcDst), len); }
void EKV(VecFlipInPlace8Kernel)(void* srcDst, int32_t len) { FlipInPlace8(static_cast<unsigned char*>(srcDst), len); }

int32_t EKV(VecFlip32f)(const void* src, void* dst, int32_t len) {
  if (!src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  EKV(VecFlip32fKernel)(src, dst, len);
  return VecOk;
}
int32_t EKV(VecFlipInPlace32f)(void* srcDst, int32_t len) {
  if (!srcDst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  EKV(VecFlipInPlace32fKernel)(srcDst, len);
  return VecOk;
}
