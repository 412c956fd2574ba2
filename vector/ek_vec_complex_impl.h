// Complex multiplication and the magnitude kernels (float, double and integer
// complex vectors), compiled once per SIMD variant (see ek_vec_arith_simd.h).
#include "vector/ek_vec_arith.h"
#include "vector/ek_vec_arith_simd.h"
#include "vector/ek_vec_arith_internal.h"

namespace {

// ---- complex product ---------------------------------------------------------

// Two interleaved complex elements: (a.re*b.re - a.im*b.im, a.re*b.im + a.im*b.re),
// each product rounded, then the difference and the sum.
inline __m128 CMul2(__m128 a, __m128 b) {
  // Swaps the two parts of each element of b, (br, bi) to (bi, br), so that the products with a.im
  // land in the lanes where they are needed.
  const __m128 bs = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1));
#if EK_VEC_LEVEL >= 2
  // addsub subtracts in the even lanes and adds in the odd ones. For (1+2i)(3+4i) the products are
  // (3, 4) and (8, 6), which gives 3-8 = -5 and 4+6 = 10.
  return _mm_addsub_ps(_mm_mul_ps(_mm_moveldup_ps(a), b), _mm_mul_ps(_mm_movehdup_ps(a), bs));
#else
  // SSE2 has neither moveldup nor addsub, so shuffles duplicate the real and the imaginary parts.
  const __m128 re = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 2, 0, 0));
  const __m128 im = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 1, 1));
  // The sign bit is set in lanes 0 and 2, the real parts. Flipping it in the second product turns
  // the addition below into the subtraction for those lanes.
  const __m128 sign = _mm_castsi128_ps(_mm_set_epi32(0, int32_t(0x80000000u), 0, int32_t(0x80000000u)));
  return _mm_add_ps(_mm_mul_ps(re, b), _mm_xor_ps(_mm_mul_ps(im, bs), sign));
#endif
}

// Scalar form of CMul2 with the same products and the same order of operations, used for heads and
// tails. All four values are read before the first store, so d may be a or b.
inline void CMulOne(const float* a, const float* b, float* d) {
  const float ar = Ld<float>(a), ai = Ld<float>(a + 1), br = Ld<float>(b), bi = Ld<float>(b + 1);
  const float re = SubF(MulF(ar, br), MulF(ai, bi));
  const float im = AddF(MulF(ar, bi), MulF(ai, br));
  St(d, re);
  St(d + 1, im);
}

// One block is four complex elements, or eight floats. Both results are computed before either is
// stored, which keeps the block correct when d equals a or b. Stream requires d on a 16-byte
// boundary, because _mm_stream_ps faults otherwise.
template <bool AlA, bool AlB, bool AlD, bool Stream>
inline void CMulBlock(const float* a, const float* b, float* d) {
  if constexpr (Stream) {
    // Fetches 64 floats, or 256 bytes, ahead. Near the end of the arrays this address lies beyond
    // them, which is harmless because a prefetch does not fault.
    _mm_prefetch(reinterpret_cast<const char*>(a + 64), _MM_HINT_NTA);
    _mm_prefetch(reinterpret_cast<const char*>(b + 64), _MM_HINT_NTA);
  }
  const __m128 r0 = CMul2(LoadPs<AlA>(a), LoadPs<AlB>(b));
  const __m128 r1 = CMul2(LoadPs<AlA>(a + 4), LoadPs<AlB>(b + 4));
  if constexpr (Stream) {
    _mm_stream_ps(d, r0);
    _mm_stream_ps(d + 4, r1);
  } else {
    StorePs<AlD>(d, r0);
    StorePs<AlD>(d + 4, r1);
  }
}

// Blocks of four complex elements, two per loop step where they are available.
template <bool AlA, bool AlB, bool AlD, bool Stream>
void CMulBlocks(const float* a, const float* b, float* d, int32_t blocks) {
  // The index counts floats, eight per block, and is pointer-sized because the float count of a
  // long vector can exceed 32 bits.
  const intptr_t end = intptr_t(blocks) * 8;
  intptr_t i = 0;
  for (; i + 16 <= end; i += 16) {
    CMulBlock<AlA, AlB, AlD, Stream>(a + i, b + i, d + i);
    CMulBlock<AlA, AlB, AlD, Stream>(a + i + 8, b + i + 8, d + i + 8);
  }
  // At most one block is left over. With 5 blocks, end is 40, the loop handles i = 0 and 16, and
  // the last block starts at 32.
  if (i < end) CMulBlock<AlA, AlB, AlD, Stream>(a + i, b + i, d + i);
}

// Turns the run-time alignment of the two sources into template arguments, so that the loop itself
// has no branches on it. Streaming survives only in the copy where both sources and the
// destination are aligned.
template <bool AlD, bool StreamAligned>
void CMulBlocksD(const float* a, const float* b, float* d, int32_t blocks) {
  const bool aa = Al16(a), ab = Al16(b);
  if (aa && ab)
    CMulBlocks<true, true, AlD, AlD && StreamAligned>(a, b, d, blocks);
  else if (aa)
    CMulBlocks<true, false, AlD, false>(a, b, d, blocks);
  else if (ab)
    CMulBlocks<false, true, AlD, false>(a, b, d, blocks);
  else
    CMulBlocks<false, false, AlD, false>(a, b, d, blocks);
}

// Size of the product in bytes above which streaming is considered. At 8 bytes per element this
// means more than 131072 elements.
constexpr int64_t kCMulStreamBytes = 1 << 20;

// a: first source, b: second source, d: destination (may be a or b).
template <bool StreamAligned>
void CMulKernel(const float* a, const float* b, float* d, int32_t n) {
  // Short vectors skip the alignment logic. This also guarantees that at least four elements, one
  // full block, remain after the head below has taken one.
  if (n < 5) {
    for (int32_t i = 0; i < n; ++i) CMulOne(a + 2 * i, b + 2 * i, d + 2 * i);
    return;
  }
  // The common case first, with nothing to decide: no head, aligned lines, no streaming.
  if (((Addr(a) | Addr(b) | Addr(d)) & 15) == 0 && !(StreamAligned && int64_t(n) * 8 > kCMulStreamBytes)) {
    // n / 4 blocks cover the first n & ~3 elements, and the scalar loop takes the up to three that
    // remain.
    CMulBlocks<true, true, true, false>(a, b, d, n / 4);
    for (int32_t i = n & ~3; i < n; ++i) CMulOne(a + 2 * i, b + 2 * i, d + 2 * i);
    return;
  }
  // Stays false when d is not a multiple of 8. Whole elements are 8 bytes, so stepping over them
  // could not bring such an address to a 16-byte boundary.
  bool alD = false;
  if ((Addr(d) & 7) == 0) {
    // An address that is a multiple of 8 but not of 16 needs exactly one element to become
    // aligned. The sources move along with it, so their alignment must be tested after this step.
    if (Addr(d) & 15) {
      CMulOne(a, b, d);
      a += 2, b += 2, d += 2, --n;
    }
    alD = true;
  }
  const int32_t blocks = n / 4;
  // Streaming pays only when the product does not stay in the cache anyway.
  if (StreamAligned && alD && Al16(a) && Al16(b) && int64_t(n) * 8 > kCMulStreamBytes) {
    // Records in the trace word that the streaming path was taken. The OR keeps the bits that are
    // already there.
    VecKernelTrace |= VecTraceStreaming;
    CMulBlocksD<true, true>(a, b, d, blocks);
  } else if (alD) {
    CMulBlocksD<true, false>(a, b, d, blocks);
  } else {
    CMulBlocksD<false, false>(a, b, d, blocks);
  }
  // The blocks were counted after the head, so this index is relative to the advanced pointers.
  for (int32_t i = blocks * 4; i < n; ++i) CMulOne(a + 2 * i, b + 2 * i, d + 2 * i);
}

// ---- magnitudes of single-precision complex values ---------------------------

inline float MinNormal() { return FromBits(0x00800000u); }

// A zero, subnormal or NaN sum fails the comparison and takes the SqrtF path. For (3, 4) the sum
// is 25, so the fast root is used.
inline float MagInterleavedOne(float re, float im) {
  const float s = AddF(MulF(re, re), MulF(im, im));
  return (s >= MinNormal()) ? FastSqrtScalar(s) : SqrtF(s);
}

// Eight elements (four vectors of interleaved floats): exact roots for the whole
// group when any sum is zero, subnormal or NaN, fast roots otherwise.
inline void MagGroup8(__m128 v0, __m128 v1, __m128 v2, __m128 v3, __m128* out0, __m128* out1) {
  // Separates the parts: lanes 0 and 2 of both vectors are the real parts, lanes 1 and 3 the
  // imaginary parts.
  const __m128 re0 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 im0 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
  const __m128 re1 = _mm_shuffle_ps(v2, v3, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 im1 = _mm_shuffle_ps(v2, v3, _MM_SHUFFLE(3, 1, 3, 1));
  const __m128 s0 = _mm_add_ps(_mm_mul_ps(re0, re0), _mm_mul_ps(im0, im0));
  const __m128 s1 = _mm_add_ps(_mm_mul_ps(re1, re1), _mm_mul_ps(im1, im1));
  const __m128 lim = _mm_set1_ps(MinNormal());
  // The negated comparison is also true for NaN, which a plain "less or equal" would miss. One
  // such lane moves all eight elements to the exact root, so which root an element gets depends on
  // its neighbours in the group.
  if (_mm_movemask_ps(_mm_or_ps(_mm_cmpngt_ps(s0, lim), _mm_cmpngt_ps(s1, lim)))) {
    *out0 = _mm_sqrt_ps(s0);
    *out1 = _mm_sqrt_ps(s1);
  } else {
    *out0 = FastSqrt4(s0);
    *out1 = FastSqrt4(s1);
  }
}

// Single elements run until dst is aligned, because the main loop uses aligned stores. If dst is
// not even a multiple of 4, it never becomes aligned and this loop handles the whole vector
// correctly.
void MagKernel(const float* src, float* dst, int32_t n) {
  while (n > 0 && !Al16(dst)) {
    St(dst, MagInterleavedOne(Ld<float>(src), Ld<float>(src + 1)));
    src += 2, ++dst, --n;
  }
  // Tested once after the head. Each step moves src by 64 bytes, so the answer stays valid for the
  // loop.
  const bool alS = Al16(src);
  for (; n >= 8; n -= 8, src += 16, dst += 8) {
    __m128 r0, r1;
    if (alS)
      MagGroup8(_mm_load_ps(src), _mm_load_ps(src + 4), _mm_load_ps(src + 8), _mm_load_ps(src + 12), &r0, &r1);
    else
      MagGroup8(LoadU(src), LoadU(src + 4), LoadU(src + 8), LoadU(src + 12), &r0, &r1);
    _mm_store_ps(dst, r0);
    _mm_store_ps(dst + 4, r1);
  }
  // The last one to seven elements go through the same group code by way of local buffers, so
  // nothing beyond the n elements is read or written.
  if (n > 0) {
    alignas(16) float in[16];
    alignas(16) float out[8];
    for (int32_t i = 0; i < 8; ++i) {
      // Fills the group by repeating the last element. With n = 3 the indices are 0, 1, 2, 2, 2,
      // 2, 2, 2. Padding with zeros would force the exact root on the real elements.
      const int32_t j = i < n ? i : n - 1;
      in[2 * i] = Ld<float>(src + 2 * j);
      in[2 * i + 1] = Ld<float>(src + 2 * j + 1);
    }
    __m128 r0, r1;
    MagGroup8(_mm_load_ps(in), _mm_load_ps(in + 4), _mm_load_ps(in + 8), _mm_load_ps(in + 12), &r0, &r1);
    _mm_store_ps(out, r0);
    _mm_store_ps(out + 4, r1);
    for (int32_t i = 0; i < n; ++i) St(dst + i, out[i]);
  }
}

// Per lane: zero sums give exactly 0, subnormal sums the exact root, all others
// the fast root.
inline __m128 MagSplit4(__m128 re, __m128 im) {
  const __m128 s = _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
  const __m128 zero = _mm_cmpeq_ps(s, _mm_setzero_ps());
  // The reciprocal root of 0 is infinity, and 0 times infinity is NaN. Feeding 3 in those lanes
  // keeps r finite, so that s * r is 0 and the result is 0.
  const __m128 r = _mm_rsqrt_ps(Select(zero, _mm_set1_ps(3.0f), s));
  const __m128 sr = _mm_mul_ps(s, r);
  // One Newton step on the estimate, 0.5 * s * r * (3 - s * r * r), with both signs turned. For s
  // = 4 and r = 0.49, sr is 1.96 and the result is about 1.9988, against a true root of 2.
  __m128 y = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(-0.5f), sr), _mm_sub_ps(_mm_mul_ps(sr, r), _mm_set1_ps(3.0f)));
  // _mm_rsqrt_ps treats subnormal inputs as zero and returns infinity, so these lanes need the
  // exact root. Zero lanes are left out because y already holds 0 there.
  const __m128 sub = _mm_andnot_ps(zero, _mm_cmplt_ps(s, _mm_set1_ps(MinNormal())));
  if (_mm_movemask_ps(sub)) y = Select(sub, _mm_sqrt_ps(s), y);
  return y;
}

// The pointers and the count are references, so the caller continues with the tail where this loop
// stops. dst must be aligned.
template <bool AlRe, bool AlIm>
void MagSplitBody(const float*& re, const float*& im, float*& dst, int32_t& n) {
  for (; n >= 8; n -= 8, re += 8, im += 8, dst += 8) {
    _mm_store_ps(dst, MagSplit4(LoadPs<AlRe>(re), LoadPs<AlIm>(im)));
    _mm_store_ps(dst + 4, MagSplit4(LoadPs<AlRe>(re + 4), LoadPs<AlIm>(im + 4)));
  }
}

void MagSplitKernel(const float* re, const float* im, float* dst, int32_t n) {
  // The head broadcasts one element through MagSplit4, so that it gets the same arithmetic as the
  // vector loop. A dst that is not a multiple of 4 is handled here to the end.
  while (n > 0 && !Al16(dst)) {
    St(dst, _mm_cvtss_f32(MagSplit4(_mm_set1_ps(Ld<float>(re)), _mm_set1_ps(Ld<float>(im)))));
    ++re, ++im, ++dst, --n;
  }
  if (n == 0) return;
  // The sum of squares does not depend on which part comes first, so the pointers can be swapped.
  // That removes the case "only im aligned" and leaves three loop copies instead of four.
  if (!Al16(re) && Al16(im)) {
    const float* t = re;
    re = im, im = t;
  }
  if (Al16(re) && Al16(im))
    MagSplitBody<true, true>(re, im, dst, n);
  else if (Al16(re))
    MagSplitBody<true, false>(re, im, dst, n);
  else
    MagSplitBody<false, false>(re, im, dst, n);
  // At most seven elements remain, taken as four, two and one.
  if (n >= 4) {
    _mm_storeu_ps(dst, MagSplit4(LoadU(re), LoadU(im)));
    re += 4, im += 4, dst += 4, n -= 4;
  }
  if (n >= 2) {
    // Loads two floats into the low half and zeros into the high half, so that exactly 8 bytes are
    // read. The zero lanes give 0 and are not stored.
    const __m128 r = _mm_castsi128_ps(_mm_cvtsi64_si128(Ld<int64_t>(re)));
    const __m128 i = _mm_castsi128_ps(_mm_cvtsi64_si128(Ld<int64_t>(im)));
    St<int64_t>(dst, _mm_cvtsi128_si64(_mm_castps_si128(MagSplit4(r, i))));
    re += 2, im += 2, dst += 2, n -= 2;
  }
  if (n == 1) St(dst, _mm_cvtss_f32(MagSplit4(_mm_set1_ps(Ld<float>(re)), _mm_set1_ps(Ld<float>(im)))));
}

// ---- magnitudes in double precision ------------------------------------------

#if EK_VEC_LEVEL != 2
inline double MagD(double re, double im) {
  // Uses the square root instruction directly. The squares are not scaled first, so parts beyond
  // about 1.3e154 overflow to infinity.
  return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(re * re + im * im)));
}

void Mag64fcKernel(const double* src, double* dst, int32_t n) {
  // One element brings dst from 8 to a multiple of 16. It is processed without a look at n, so n
  // must be at least 1. Any other misalignment is left to the unaligned stores.
  if ((Addr(dst) & 15) == 8) {
    St(dst, MagD(Ld<double>(src), Ld<double>(src + 1)));
    src += 2, ++dst, --n;
  }
  const bool alS = Al16(src), alD = Al16(dst);
  for (; n >= 2; n -= 2, src += 4, dst += 2) {
    const __m128d v0 = alS ? _mm_load_pd(src) : LoadUd(src);
    const __m128d v1 = alS ? _mm_load_pd(src + 2) : LoadUd(src + 2);
    const __m128d q0 = _mm_mul_pd(v0, v0), q1 = _mm_mul_pd(v1, v1);
    // The unpacks regroup the squares of two elements into (re0, re1) and (im0, im1), so that one
    // addition gives both sums.
    const __m128d r = _mm_sqrt_pd(_mm_add_pd(_mm_unpacklo_pd(q0, q1), _mm_unpackhi_pd(q0, q1)));
    if (alD)
      _mm_store_pd(dst, r);
    else
      _mm_storeu_pd(dst, r);
  }
  if (n == 1) St(dst, MagD(Ld<double>(src), Ld<double>(src + 1)));
}

void MagSplit64Kernel(const double* re, const double* im, double* dst, int32_t n) {
  // If re is not a multiple of 8, no number of doubles could align it. The sum of squares is
  // symmetric, so im may take its place as the pointer to be aligned.
  if (Addr(re) & 7) {
    const double* t = re;
    re = im, im = t;
  }
  // Unlike the interleaved version, the head aligns the first source instead of dst. It also needs
  // n to be at least 1.
  if ((Addr(re) & 15) == 8) {
    St(dst, MagD(Ld<double>(re), Ld<double>(im)));
    ++re, ++im, ++dst, --n;
  }
  const bool alR = Al16(re), alI = Al16(im), alD = Al16(dst);
  for (; n >= 2; n -= 2, re += 2, im += 2, dst += 2) {
    const __m128d r = alR ? _mm_load_pd(re) : LoadUd(re);
    const __m128d i = alI ? _mm_load_pd(im) : LoadUd(im);
    const __m128d m = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(r, r), _mm_mul_pd(i, i)));
    if (alD)
      _mm_store_pd(dst, m);
    else
      _mm_storeu_pd(dst, m);
  }
  if (n == 1) St(dst, MagD(Ld<double>(re), Ld<double>(im)));
}
#endif

// ---- magnitudes of integer complex values ------------------------------------

// Sums of squares of four interleaved 16-bit pairs, exact in 32 bits except
// (-32768, -32768), which wraps to -2^31.
inline __m128i Sums16(__m128i pairs) { return _mm_madd_epi16(pairs, pairs); }

inline __m128 Mag16Float4(__m128i s) {
  // Clearing the sign bit repairs the one sum that wraps: for (-32768, -32768) the lane holds
  // -2^31, and its absolute value is the true sum 2^31.
  const __m128 f = _mm_and_ps(_mm_cvtepi32_ps(s), _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  const __m128 zero = _mm_cmpeq_ps(f, _mm_setzero_ps());
  // Zero lanes get 0.5 in place of 0 to keep the estimate finite. The result is still 0, because
  // sr is formed with f itself.
  const __m128 r = _mm_rsqrt_ps(Select(zero, _mm_set1_ps(0.5f), f));
  const __m128 sr = _mm_mul_ps(f, r);
  return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(sr, r))), sr);
}

// Copies exactly k pairs, each as one 32-bit word, and leaves the other lanes zero, so the read
// stays inside the array.
inline __m128i LoadPairs(const int16_t* src, int32_t k) {  // k of 1 to 4 pairs
  alignas(16) uint32_t tmp[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < k; ++i) tmp[i] = Ld<uint32_t>(src + 2 * i);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(tmp));
}

void Mag16Float(const int16_t* src, float* dst, int32_t n) {
  // The head runs until the destination is aligned (the SSE2 version: the source).
  auto lead = [&]() -> const void* { return EK_VEC_LEVEL == 1 ? static_cast<const void*>(src) : dst; };
  // The lambda captures the pointers by reference and is called again after each step, so it sees
  // the advanced address. The alignment here is for speed alone: the main loop uses unaligned
  // loads and stores.
  while (n > 0 && !Al16(lead())) {
    St(dst, _mm_cvtss_f32(Mag16Float4(Sums16(LoadPairs(src, 1)))));
    src += 2, ++dst, --n;
  }
  for (; n >= 8; n -= 8, src += 16, dst += 8) {
    const __m128i p0 = LoadUi(src), p1 = LoadUi(src + 8);
    _mm_storeu_ps(dst, Mag16Float4(Sums16(p0)));
    _mm_storeu_ps(dst + 4, Mag16Float4(Sums16(p1)));
  }
  // The rest goes in steps of four, two and one: 7 elements become 4 + 2 + 1.
  while (n > 0) {
    const int32_t k = n >= 4 ? 4 : (n >= 2 ? 2 : 1);
    alignas(16) float out[4];
    _mm_store_ps(out, Mag16Float4(Sums16(LoadPairs(src, k))));
    for (int32_t i = 0; i < k; ++i) St(dst + i, out[i]);
    src += 2 * k, dst += k, n -= k;
  }
}

// Scaled, correctly rounded and saturated 16-bit magnitudes of four sums
// (32-bit lanes, wrapped as formed); the kind selects the scale-factor case.
enum class ScaleKind { kZero, kPositive, kNegative };

// Constants that depend on the scale factor alone, computed once per call and passed by reference
// to each group.
struct ScaleParams {
  __m128 m;         // 0.5 * 2^-sf
  __m128i shift;    // 2 * |sf|
  __m128i quarter;  // 4^(sf - 1) for sf > 0
};

template <ScaleKind K>
inline __m128i MagScaled4(__m128i s, const ScaleParams& sp) {
  // Estimate: the wrapped sum stands for 2^31; a zero sum feeds 3 to the estimate.
  const __m128 f = _mm_and_ps(_mm_cvtepi32_ps(s), _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  const __m128 zero = _mm_cmpeq_ps(f, _mm_setzero_ps());
  const __m128 r = _mm_rsqrt_ps(Select(zero, _mm_set1_ps(3.0f), f));
  const __m128 sr = _mm_mul_ps(f, r);
  // The Newton step with its factor 0.5 replaced by 0.5 * 2^-sf, so that the root comes out
  // already scaled.
  const __m128 y = _mm_mul_ps(_mm_mul_ps(sp.m, _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(sr, r))), sr);
  // Truncation leaves a candidate q. The float estimate cannot decide the rounding near a half, so
  // the branches below decide in integers whether q must be raised by one.
  const __m128i q = _mm_cvttps_epi32(y);
  // _mm_madd_epi16 squares signed 16-bit halves, so a larger q, such as 46340, would be squared
  // wrongly.
  const __m128i q16 = MinI32(q, _mm_set1_epi32(32767));
  __m128i up;
  if constexpr (K == ScaleKind::kZero) {
    // Tests s > q*q + q, which for integers means root > q + 0.5. For s = 7, q is 2 and 5 > 4
    // raises it to 3. For s = 6, 4 > 4 fails and 2 stays. An exact tie cannot occur.
    up = _mm_cmpgt_epi32(_mm_sub_epi32(s, q16), _mm_madd_epi16(q16, q16));
  } else if constexpr (K == ScaleKind::kPositive) {
    // Tests s against 4^sf * (q + 0.5)^2, where ties are possible. Adding the lowest bit of q
    // sends them to even. With sf = 1, s = 9 is 1.5: 5 > 4 raises 1 to 2. s = 25 is 2.5: 16 > 16
    // fails and 2 stays.
    __m128i lhs = _mm_sub_epi32(s, sp.quarter);
    lhs = _mm_sub_epi32(lhs, _mm_sll_epi32(q, sp.shift));
    lhs = _mm_add_epi32(lhs, _mm_and_si128(q, _mm_set1_epi32(1)));
    up = _mm_cmpgt_epi32(lhs, _mm_sll_epi32(_mm_madd_epi16(q, q), sp.shift));
  } else {
    // The same test with the sum scaled up instead. With sf = -1 and s = 2, q is 2 and 8 - 4 = 4 >
    // 2 gives 3. The clamp to 32767 ensures that a q16 of 32767 is not raised.
    __m128i t = _mm_sub_epi32(_mm_sll_epi32(s, sp.shift), _mm_madd_epi16(q16, q16));
    t = MaxI32(MinI32(t, _mm_set1_epi32(32767)), _mm_set1_epi32(-32768));
    up = _mm_cmpgt_epi32(t, q16);
  }
  // The mask is -1 in lanes to be raised, so subtracting it adds one.
  return _mm_sub_epi32(q16, up);  // 32768 saturates when packed
}

template <ScaleKind K>
void Mag16ScaledLoop(const int16_t* src, int16_t* dst, int32_t n, const ScaleParams& sp) {
  // The main loop uses aligned loads, so src must reach a boundary first. One element is 4 bytes;
  // a src that is not a multiple of 4 stays in this loop until n is 0.
  while (n > 0 && !Al16(src)) {
    const __m128i r = _mm_packs_epi32(MagScaled4<K>(Sums16(LoadPairs(src, 1)), sp), _mm_setzero_si128());
    St<int16_t>(dst, static_cast<int16_t>(_mm_cvtsi128_si32(r)));
    src += 2, ++dst, --n;
  }
  // Each step moves dst by 16 bytes, so one test holds for the whole loop.
  const bool alD = Al16(dst);
  for (; n >= 8; n -= 8, src += 16, dst += 8) {
    const __m128i a = MagScaled4<K>(Sums16(_mm_load_si128(reinterpret_cast<const __m128i*>(src))), sp);
    const __m128i b = MagScaled4<K>(Sums16(_mm_load_si128(reinterpret_cast<const __m128i*>(src + 8))), sp);
    const __m128i r = _mm_packs_epi32(a, b);
    if (alD)
      _mm_store_si128(reinterpret_cast<__m128i*>(dst), r);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), r);
  }
  while (n > 0) {
    const int32_t k = n >= 4 ? 4 : (n >= 2 ? 2 : 1);
    alignas(16) int16_t out[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(out),
                    _mm_packs_epi32(MagScaled4<K>(Sums16(LoadPairs(src, k)), sp), _mm_setzero_si128()));
    for (int32_t i = 0; i < k; ++i) St<int16_t>(dst + i, out[i]);
    src += 2 * k, dst += k, n -= k;
  }
}

ScaleParams MakeScaleParams(int32_t sf) {
  // At most one of the two loops runs. sf = 3 gives 0.5 / 8 = 0.0625, and sf = -2 gives 0.5 * 4 =
  // 2.
  float m = 0.5f;
  for (int32_t i = 0; i < sf; ++i) m *= 0.5f;
  for (int32_t i = 0; i > sf; --i) m *= 2.0f;
  const int32_t a = sf < 0 ? -sf : sf;
  ScaleParams sp;
  sp.m = _mm_set1_ps(m);
  sp.shift = _mm_cvtsi32_si128(2 * a);
  // The quarter comes from (q + 0.5)^2 = q*q + q + 1/4, multiplied by 4^sf. For sf = 3 it is 1 <<
  // 4 = 16.
  sp.quarter = _mm_set1_epi32(sf > 0 ? int32_t(1u << (2 * sf - 2)) : 0);
  return sp;
}

void Mag16Scaled(const int16_t* src, int16_t* dst, int32_t n, int32_t sf) {
  const ScaleParams sp = MakeScaleParams(sf);
  // The sign of sf is resolved once here, so the loops carry no test for it.
  if (sf == 0)
    Mag16ScaledLoop<ScaleKind::kZero>(src, dst, n, sp);
  else if (sf > 0)
    Mag16ScaledLoop<ScaleKind::kPositive>(src, dst, n, sp);
  else
    Mag16ScaledLoop<ScaleKind::kNegative>(src, dst, n, sp);
}

// Builds the re, im word pairs that Sums16 expects from k elements of two separate arrays. Unused
// pairs stay zero.
inline __m128i InterleavePairs(const int16_t* re, const int16_t* im, int32_t k) {
  alignas(16) int16_t tmp[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int32_t i = 0; i < k; ++i) tmp[2 * i] = Ld<int16_t>(re + i), tmp[2 * i + 1] = Ld<int16_t>(im + i);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(tmp));
}

template <ScaleKind K>
void MagSplit16ScaledLoop(const int16_t* re, const int16_t* im, int16_t* dst, int32_t n, const ScaleParams& sp) {
  // The loop below loads re with the aligned form, so this head must run first. im and dst may
  // have any alignment.
  while (n > 0 && !Al16(re)) {
    const __m128i r = _mm_packs_epi32(MagScaled4<K>(Sums16(InterleavePairs(re, im, 1)), sp), _mm_setzero_si128());
    St<int16_t>(dst, static_cast<int16_t>(_mm_cvtsi128_si32(r)));
    ++re, ++im, ++dst, --n;
  }
  for (; n >= 8; n -= 8, re += 8, im += 8, dst += 8) {
    const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(re));
    const __m128i i = LoadUi(im);
    // Unpacking the two sources gives the same re, im pairs as the interleaved layout, so the rest
    // of the code is shared.
    const __m128i a = MagScaled4<K>(Sums16(_mm_unpacklo_epi16(r, i)), sp);
    const __m128i b = MagScaled4<K>(Sums16(_mm_unpackhi_epi16(r, i)), sp);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packs_epi32(a, b));
  }
  while (n > 0) {
    const int32_t k = n >= 4 ? 4 : (n >= 2 ? 2 : 1);
    alignas(16) int16_t out[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(out),
                    _mm_packs_epi32(MagScaled4<K>(Sums16(InterleavePairs(re, im, k)), sp), _mm_setzero_si128()));
    for (int32_t j = 0; j < k; ++j) St<int16_t>(dst + j, out[j]);
    re += k, im += k, dst += k, n -= k;
  }
}

void MagSplit16Scaled(const int16_t* re, const int16_t* im, int16_t* dst, int32_t n, int32_t sf) {
  // Swapping is harmless because the sum of squares is symmetric. From here on, re means the
  // pointer that the head aligns.
  if (Addr(re) & 3) {
    const int16_t* t = re;
    re = im, im = t;
  }
  const ScaleParams sp = MakeScaleParams(sf);
  if (sf == 0)
    MagSplit16ScaledLoop<ScaleKind::kZero>(re, im, dst, n, sp);
  else if (sf > 0)
    MagSplit16ScaledLoop<ScaleKind::kPositive>(re, im, dst, n, sp);
  else
    MagSplit16ScaledLoop<ScaleKind::kNegative>(re, im, dst, n, sp);
}

inline double Pow2(int32_t e) {  // 2^e by its exponent field, e in -1022..1023
  // The bias of the double exponent is 1023, so e = -3 gives the field 1020 and the value 0.125.
  const uint64_t bits = uint64_t(1023 + e) << 52;
  return Ld<double>(&bits);
}

void Mag32Scaled(const int32_t* src, int32_t* dst, int32_t n, int32_t sf) {
  const unsigned csr = _mm_getcsr();
  // Bits 13 and 14 of MXCSR hold the rounding mode, and zero means to nearest. Clearing them makes
  // the roots and the integer conversion independent of the caller's mode.
  const unsigned rounding = csr & 0x6000u;
  if (rounding) _mm_setcsr(csr & ~0x6000u);
  // Pow2 bounds the scale factor: -sf must lie in -1022..1023.
  const __m128d scale = _mm_set1_pd(Pow2(-sf));
  const __m128d top = _mm_set1_pd(2147483647.0);
  auto mag2 = [&](__m128d re, __m128d im) {
    __m128d r = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im)));
    if (sf != 0) r = _mm_mul_pd(r, scale);
    // The largest magnitude is about 3037000500, beyond int32, and the conversion would turn it
    // into -2^31. With sf > 0 it is at most half of that and fits, so the limit is skipped.
    if (sf <= 0) r = _mm_min_pd(r, top);
    return _mm_cvtpd_epi32(r);
  };
  for (; n >= 2; n -= 2, src += 4, dst += 2) {
    const __m128d re = _mm_set_pd(Ld<int32_t>(src + 2), Ld<int32_t>(src));
    const __m128d im = _mm_set_pd(Ld<int32_t>(src + 3), Ld<int32_t>(src + 1));
    St<uint64_t>(dst, static_cast<uint64_t>(_mm_cvtsi128_si64(mag2(re, im))));
  }
  if (n == 1) {
    // The single element fills both lanes, and the low result is stored.
    const __m128i r = mag2(_mm_set1_pd(Ld<int32_t>(src)), _mm_set1_pd(Ld<int32_t>(src + 1)));
    St<int32_t>(dst, _mm_cvtsi128_si32(r));
  }
  // Puts the caller's rounding bits back into the current word, not the saved one, so that
  // exception flags raised in between are kept.
  if (rounding) _mm_setcsr(_mm_getcsr() | rounding);
}

}  // namespace

// ---- per-variant functions -------------------------------------------------

void EKV(VecMulComplexKernel)(const float* src1, const float* src2, float* dst, int32_t len) {
  // Streaming is compiled in at level 2 alone. The other variants use ordinary stores for any
  // length.
  CMulKernel<EK_VEC_LEVEL == 2>(src1, src2, dst, len);
}
#if EK_VEC_LEVEL >= 2
// srcDst is both second factor and destination. This works because each block reads its inputs
// before it stores.
void EKV(VecMulComplexInPlaceKernel)(const float* src, float* srcDst, int32_t len) {
  CMulKernel<false>(src, srcDst, srcDst, len);
}
#endif

int32_t EKV(VecMulComplex32f)(const float* src1, const float* src2, float* dst, int32_t len) {
  // The pointers are tested before the length, so a null pointer combined with a bad length
  // reports VecErrNullPointer.
  if (!src1 || !src2 || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  EKV(VecMulComplexKernel)(src1, src2, dst, len);
  return VecOk;
}

void EKV(VecMagnitudeKernel)(const float* src, float* dst, int32_t len) { MagKernel(src, dst, len); }

int32_t EKV(VecMagnitude32fc)(const float* src, float* dst, int32_t len) {
  // The kernel does not validate its arguments, so callers that skip this entry must make these
  // checks themselves.
  if (!src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  EKV(VecMagnitudeKernel)(src, dst, len);
  return VecOk;
}

void EKV(VecMagnitudeSplit32fKernel)(const float* re, const float* im, float* dst, int32_t len) {
  MagSplitKernel(re, im, dst, len);
}
#if EK_VEC_LEVEL != 2
void EKV(VecMagnitude64fcKernel)(const double* src, double* dst, int32_t len) { Mag64fcKernel(src, dst, len); }
void EKV(VecMagnitudeSplit64fKernel)(const double* re, const double* im, double* dst, int32_t len) {
  MagSplit64Kernel(re, im, dst, len);
}
#endif
void EKV(VecMagnitude16sc32fKernel)(const int16_t* src, float* dst, int32_t len) { Mag16Float(src, dst, len); }
void EKV(VecMagnitude16scScaledKernel)(const int16_t* src, int16_t* dst, int32_t len, int32_t sf) {
  Mag16Scaled(src, dst, len, sf);
}
void EKV(VecMagnitudeSplit16sScaledKernel)(const int16_t* re, const int16_t* im, int16_t* dst, int32_t len,
                                           int32_t sf) {
  MagSplit16Scaled(re, im, dst, len, sf);
}
void EKV(VecMagnitude32scScaledKernel)(const int32_t* src, int32_t* dst, int32_t len, int32_t sf) {
  Mag32Scaled(src, dst, len, sf);
}
