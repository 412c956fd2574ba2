// The SIMD variants of the elementary functions, compiled once per variant file,
// which defines EK_VEC_TAG (Sse2 ... Avx) and EK_VEC_LEVEL (1 to 5). Four lanes of
// 128-bit SSE arithmetic throughout; the one-lane runs and the per-lane routines use
// the same four-lane formulas on a broadcast element, so an element gets the same
// bits on every path that uses the vector formula.
#include <bit>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "vector/ek_vec_math_internal.h"

// Provides four-lane logarithm, square root and power loops, with per-lane routines for what the
// vector formulas cannot take. Public functions pick a test, a core and a lane routine and pass
// them to Blocks8, or call PowLoop; the level 4 and 5 square root has its own loop. A block with a
// rejected lane is redone one element at a time. Lane routines store the result, set the caller's
// status and report through the error stub or Raise, so status holds the last error. EK_VEC_LEVEL
// selects the square root formula, the exception unit and the order of the power tests.
#define EKM_CAT2(a, b) a##_##b
// The extra level lets EK_VEC_TAG expand before ## pastes it: with the tag Avx, EKM(VecSqrt32f)
// becomes VecSqrt32f_Avx. Pasting directly would append the macro's own name.
#define EKM_CAT(a, b) EKM_CAT2(a, b)
#define EKM(name) EKM_CAT(name, EK_VEC_TAG)

namespace {

// Context words handed to the error path (never read).
const int32_t kLog10Context = 0, kLog10FastContext = 0, kSqrtContext = 0, kSqrtFastContext = 0;
// These two are passed to templates by address, so PowLane and PowSpecial are instantiated
// separately for them even though the values are equal.
const int32_t kPowContext = 0, kPowAltContext = 0;

inline __m128i I4(uint32_t v) { return _mm_set1_epi32(int32_t(v)); }
inline __m128 F4(uint32_t bits) { return _mm_castsi128_ps(I4(bits)); }
inline __m128 Bcast(float v) { return _mm_set1_ps(v); }
inline float Lane0(__m128 v) { return _mm_cvtss_f32(v); }
// Nonzero when (bits - 0x80800000), signed, exceeds -16777217: not a positive normal.
inline int SpecialMask(__m128i b) {
  // The subtraction moves 0x00800000, the least normal, to the most negative integer and
  // 0x7F7FFFFF to 0xFEFFFFFF. Positive normals thus fill the bottom of the signed range, and zero,
  // subnormals, negatives, infinities and NaNs land above the limit.
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_sub_epi32(b, I4(0x80800000u)), I4(0xFEFFFFFFu))));
}

}  // namespace

void EKM(VmathRaiseFpException)(int32_t code, int32_t, const float*, const float*, float*, float*, int32_t) {
#if EK_VEC_LEVEL >= 4
  RaiseSse(code);
#else
  RaiseX87(code);
#endif
}

namespace {

void Raise(int32_t code, int32_t index, const float* a1, const float* a2, float* r1, float* r2, int32_t ctx) {
  EKM(VmathRaiseFpException)(code, index, a1, a2, r1, r2, ctx);
}

// ---- base-10 logarithm, accurate ---------------------------------------------

struct alignas(16) Log10Consts {
  // 129 rows of four floats, for indexes 0 to 128. The field sizes are multiples of 16 bytes,
  // which keeps the fields aligned for _mm_load_ps; a field of another size would break the ones
  // after it.
  float table[516];
  float c4[4], c3[4], c2[4], c1[4], s[4], lhi[4], llo[4];
  uint32_t mant[4], split[4], one[4], hiMask[4], bias[4];
  float subScale[4], subCorr[4];
};

constexpr float FB(uint32_t b) { return std::bit_cast<float>(b); }

// lhi is 0.3125, short enough that its product with an exponent is exact, and llo is the rest of
// log10(2), about -0.01147. subScale is 2^23, and subCorr is 23 log10(2), about 6.9237.
constexpr Log10Consts MakeLog10Consts() {
  Log10Consts t{};
  for (int i = 0; i < 516; ++i) t.table[i] = ekvmath::kLog10Table[i];
  VmathFill(t.c4, FB(0xC04498E8u));
  VmathFill(t.c3, FB(0x3FE3509Fu));
  VmathFill(t.c2, FB(0xBF93D797u));
  VmathFill(t.c1, FB(0x3AD3D366u));
  VmathFill(t.s, FB(0x3EDE0000u));
  VmathFill(t.lhi, FB(0x3EA00000u));
  VmathFill(t.llo, FB(0xBC3BECAFu));
  VmathFill(t.mant, 0x007FFFFFu);
  VmathFill(t.split, 0x3F3F8000u);
  VmathFill(t.one, 0x3F800000u);
  VmathFill(t.hiMask, 0xFFFF8000u);
  VmathFill(t.bias, 0x4B400000u);
  VmathFill(t.subScale, FB(0x4B000000u));
  VmathFill(t.subCorr, FB(0x40DD8EDEu));
  return t;
}
constexpr Log10Consts kLog10 = MakeLog10Consts();

inline __m128 Ld(const float (&v)[4]) { return _mm_load_ps(v); }
inline __m128i LdI(const uint32_t (&v)[4]) { return _mm_load_si128(reinterpret_cast<const __m128i*>(v)); }

// Four ordinary lanes (bits b); Corrected subtracts 23 log10(2) before the last sum.
template <bool Corrected = false>
inline __m128 Log10Core(__m128i b) {
  const Log10Consts& c = kLog10;
  // Rounds 128(m - 1) to the nearest integer; adding 0x8000 may carry to 128. For 1000 = 1.953125
  // * 2^9 the index is 122.
  const __m128i k =
      _mm_srli_epi32(_mm_and_si128(_mm_add_epi32(_mm_and_si128(b, I4(0x7F8000u)), I4(0x8000u)), I4(0xFF0000u)), 16);
  // The split constant raises e by one exactly where the index reaches 64, so 1000 gets e = 10 and
  // 0.75 gets e = 0. Values just below 1 then need no cancelling exponent term.
  const __m128i ei = _mm_srai_epi32(_mm_sub_epi32(b, LdI(c.split)), 23);
  // Adding a small signed integer to the bits of 1.5 * 2^23 and subtracting that float converts it
  // exactly, negative values included.
  const __m128 e = _mm_sub_ps(_mm_castsi128_ps(_mm_add_epi32(ei, LdI(c.bias))), Bcast(12582912.0f));
  const __m128 m = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(b, LdI(c.mant)), LdI(c.one)));
  // mhi keeps nine significant bits, so its product with a short table factor loses nothing; mlo
  // is the exact remainder.
  const __m128 mhi = _mm_and_ps(m, _mm_castsi128_ps(LdI(c.hiMask)));
  const __m128 mlo = _mm_sub_ps(m, mhi);
  __m128 r = _mm_load_ps(c.table + 4 * _mm_extract_epi16(k, 0));
  __m128 r1 = _mm_load_ps(c.table + 4 * _mm_extract_epi16(k, 2));
  __m128 a = _mm_load_ps(c.table + 4 * _mm_extract_epi16(k, 4));
  __m128 bb = _mm_load_ps(c.table + 4 * _mm_extract_epi16(k, 6));
  _MM_TRANSPOSE4_PS(r, r1, a, bb);  // R', R', A, B
  const __m128 thi = _mm_sub_ps(_mm_mul_ps(mhi, r), Ld(c.s));
  const __m128 tlo = _mm_mul_ps(mlo, r);
  const __m128 t = _mm_add_ps(tlo, thi);
  const __m128 A = _mm_add_ps(_mm_mul_ps(e, Ld(c.lhi)), a);
  const __m128 B = _mm_add_ps(_mm_mul_ps(e, Ld(c.llo)), bb);
  // tlo enters the sum once: with the large terms where B is zero, otherwise with the small ones
  // through cc.
  const __m128 zeroB = _mm_cmpeq_ps(B, _mm_setzero_ps());
  const __m128 s1 = _mm_add_ps(_mm_add_ps(thi, A), _mm_and_ps(zeroB, tlo));
  const __m128 cc = _mm_andnot_ps(zeroB, tlo);
  __m128 p = _mm_add_ps(_mm_mul_ps(Ld(c.c4), t), Ld(c.c3));
  p = _mm_add_ps(_mm_mul_ps(p, t), Ld(c.c2));
  p = _mm_add_ps(_mm_mul_ps(p, t), Ld(c.c1));
  // The polynomial holds only the terms beyond t itself, as t is already present as thi and tlo.
  __m128 s2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(t, p), B), cc);
  if constexpr (Corrected) s2 = _mm_sub_ps(s2, Ld(c.subCorr));
  return _mm_add_ps(s2, s1);
}

}  // namespace

void EKM(VmathErrorStub)(int32_t code, int32_t index, const float* a1, const float* a2, float* r1, float* r2) {
  Raise(code, index, a1, a2, r1, r2, kLog10Context);
}

namespace {

// Shared tail of the one-argument special lanes: a pole (18) or a domain error (19).
inline void Fail(int32_t code, float value, int32_t i, const float* src, float* dst, int32_t* status) {
  // The value is stored before the error is raised, so the handler finds the result in dst.
  dst[i] = value;
  *status = code;
  EKM(VmathErrorStub)(code, i, src, src, dst, dst);
}

}  // namespace

void EKM(VecLog10Lane32f)(int32_t i, const float* src, float* dst, int32_t* status) {
  const float x = src[i];
  const uint32_t b = Bits(x);
  if (Ordinary(b)) {
    dst[i] = Lane0(Log10Core(_mm_set1_epi32(int32_t(b))));
  } else if (b != 0 && b < 0x00800000u) {
    // Scaling by 2^23 makes any positive subnormal normal: the smallest, 2^-149, becomes 2^-126.
    // The Corrected core takes the 23 binary places off again.
    const float scaled = x * Lane0(Ld(kLog10.subScale));
    dst[i] = Lane0(Log10Core<true>(_mm_set1_epi32(int32_t(Bits(scaled)))));
  } else if ((b & 0x7FFFFFFFu) == 0) {
    Fail(VmathSingularity, FromBits(kNegInf), i, src, dst, status);
  } else if (b > 0x80000000u && b <= kNegInf) {
    // Includes -infinity. Bits above kNegInf are NaNs with the sign set and fall through to the
    // last branch.
    Fail(VmathDomain, FromBits(kQuietNan), i, src, dst, status);
  } else {
    // +infinity, or a NaN kept bit for bit (the product flags a signalling NaN).
    volatile float one = 1.0f;
    const float probe = x * one;
    (void)probe;
    dst[i] = x;
  }
}

namespace {

// Blocks of eight whose special lanes show in test(x); the rest one at a time, by the
// one-lane formula when OneLaneTail, else by the per-lane routine.
template <bool OneLaneTail, class Test, class Core, class Lane>
int32_t Blocks8(const float* src, float* dst, int32_t len, Test test, Core core, Lane lane) {
  if (len < 1) return VecErrLength;
  if (!src || !dst) return VecErrNullPointer;
  // Built after the argument checks, so the early returns come before any change of rounding mode.
  MxcsrNearest env;
  int32_t status = 0;
  int32_t i = 0;
  for (; i + 8 <= len; i += 8) {
    const __m128 x0 = _mm_loadu_ps(src + i), x1 = _mm_loadu_ps(src + i + 4);
    // One special lane sends all eight elements to lane(), so lane() must handle ordinary values
    // too. Nothing has been stored yet, which keeps in-place calls working.
    if (test(x0) | test(x1)) {
      for (int32_t k = 0; k < 8; ++k) lane(i + k, src, dst, &status);
      continue;
    }
    const __m128 r0 = core(x0), r1 = core(x1);
    _mm_storeu_ps(dst + i, r0);
    _mm_storeu_ps(dst + i + 4, r1);
  }
  for (; i < len; ++i) {
    if constexpr (OneLaneTail) {
      // All four lanes hold the same element, so test(x) speaks for that element alone.
      const __m128 x = Bcast(src[i]);
      if (!test(x)) {
        dst[i] = Lane0(core(x));
        continue;
      }
    }
    lane(i, src, dst, &status);
  }
  return status;
}

// The source bits' own test: not a positive normal number.
inline int BitTest(__m128 x) { return SpecialMask(_mm_castps_si128(x)); }

}  // namespace

int32_t EKM(VecLog10_32f)(const float* src, float* dst, int32_t len) {
  return Blocks8<false>(
      src, dst, len, [](__m128 x) { return BitTest(x); }, [](__m128 x) { return Log10Core(_mm_castps_si128(x)); },
      EKM(VecLog10Lane32f));
}

// ---- base-10 logarithm, fast ---------------------------------------------------

namespace {

inline __m128 Log10FastCore(__m128i b) {
  const __m128i frac = _mm_and_si128(b, I4(0x007FFFFFu));
  // The addition carries into bit 23 when the fraction is 0x3504F3 or more, that is when m reaches
  // sqrt(2).
  const __m128i h = _mm_and_si128(_mm_add_epi32(frac, I4(0x004AFB0Du)), I4(0x00800000u));
  // The XOR lowers the exponent for those lanes, so f is m/2 - 1 instead of m - 1 and stays
  // between about -0.293 and 0.414. For 1.5, f = -0.25 and e = 1.
  const __m128 f = _mm_sub_ps(_mm_castsi128_ps(_mm_or_si128(frac, _mm_xor_si128(h, I4(0x3F800000u)))), F4(0x3F800000u));
  const __m128i ebits = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(b, I4(0x7F800000u)), h), 23);
  // ORing a small integer into the bits of 2^23 gives the float 2^23 + n; subtracting 2^23 + 127
  // removes the exponent bias in the same step.
  const __m128 e = _mm_sub_ps(_mm_castsi128_ps(_mm_or_si128(ebits, I4(0x4B000000u))), F4(0x4B00007Fu));
  __m128 p = _mm_add_ps(_mm_mul_ps(F4(0x3D9E345Au), f), F4(0xBDF273EDu));
  p = _mm_add_ps(_mm_mul_ps(p, f), F4(0x3E15AA79u));
  p = _mm_add_ps(_mm_mul_ps(p, f), F4(0xBE5E13BAu));
  p = _mm_add_ps(_mm_mul_ps(p, f), F4(0x3EDE59AFu));
  // There is no constant term, so x = 1 (f = 0, e = 0) gives exactly 0.
  return _mm_add_ps(_mm_mul_ps(p, f), _mm_mul_ps(e, F4(0x3E9A209Bu)));
}

}  // namespace

void EKM(VecLog10FastLane32f)(int32_t i, const float* src, float* dst, int32_t* status) {
  const float x = src[i];
  const float k = FromBits(0x3E9A209Bu);
  float r;
  // fyl2x computes st(1) * log2(st(0)), so k, about log10(2), is loaded first and x on top. The
  // instruction pops one value and fstps the other, leaving the x87 stack as it was.
  __asm__ volatile("flds %2\n\tflds %1\n\tfyl2x\n\tfstps %0" : "=m"(r) : "m"(x), "m"(k) : "st", "st(1)");
  dst[i] = r;
  // Tests the copy of x, as dst[i] has already been written and may be the same memory as src[i].
  // The x87 result stands for special inputs too; this part only reports.
  const uint32_t b = Bits(x);
  if ((b & 0x7FFFFFFFu) == 0) {
    *status = VmathSingularity;
    EKM(VmathErrorStub)(VmathSingularity, i, src, src, dst, dst);
  } else if (b > 0x80000000u && b <= kNegInf) {
    *status = VmathDomain;
    EKM(VmathErrorStub)(VmathDomain, i, src, src, dst, dst);
  }
}

int32_t EKM(VecLog10Fast32f)(const float* src, float* dst, int32_t len) {
  // The lane routine uses a different formula, so ordinary tail elements take the one-lane vector
  // path. An ordinary element in the same block of eight as a special one gets the x87 result
  // instead.
  return Blocks8<true>(
      src, dst, len, [](__m128 x) { return BitTest(x); }, [](__m128 x) { return Log10FastCore(_mm_castps_si128(x)); },
      EKM(VecLog10FastLane32f));
}

// ---- square root ---------------------------------------------------------------

namespace {

// The special values shared by every square root (the root of positive subnormals
// excepted); true when x was special.
inline bool SqrtSpecial(int32_t i, const float* src, float* dst, int32_t* status) {
  // Writes dst[i] only when it returns true. On false, x is a positive finite number, possibly
  // subnormal, and the caller must compute the root.
  const float x = src[i];
  const uint32_t b = Bits(x);
  if ((b & 0x7FFFFFFFu) == 0 || b == kPosInf) {
    dst[i] = x;
  } else if ((b & 0x7FFFFFFFu) > kPosInf) {
    volatile float one = 1.0f;
    // The multiplication turns a signalling NaN into a quiet one; volatile stops the compiler from
    // dropping it.
    dst[i] = x * one;
  } else if (b & 0x80000000u) {
    Fail(VmathDomain, FromBits(kQuietNan), i, src, dst, status);
  } else {
    return false;
  }
  return true;
}

// Lanes whose value is infinite or NaN (magnitude bits above 0x7F7FFFFF).
inline int NotFiniteMask(__m128 v) {
  // With the sign bit cleared, the signed integer comparison orders magnitudes correctly.
  const __m128i m = _mm_and_si128(_mm_castps_si128(v), I4(0x7FFFFFFFu));
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(m, I4(0x7F7FFFFFu))));
}

// rsqrtps returns infinity for zero, and 0 * infinity would be NaN. Clearing those lanes lets
// zeros stay on the vector path, while subnormals, negatives and infinity still show up as a
// non-finite product.
inline __m128 RsqrtNonzero(__m128 x) { return _mm_andnot_ps(_mm_cmpeq_ps(x, _mm_setzero_ps()), _mm_rsqrt_ps(x)); }

#if EK_VEC_LEVEL >= 4
// The processor's correctly rounded root.
inline __m128 SqrtCore(__m128 x) { return _mm_sqrt_ps(x); }
#elif EK_VEC_LEVEL >= 2
// Reciprocal-root estimate, one coupled Newton step and a residual correction.
// Special lanes: x times the estimate is infinite or NaN.
inline int SqrtTest(__m128 x) { return NotFiniteMask(_mm_mul_ps(x, RsqrtNonzero(x))); }
// y0 estimates sqrt(x) and h0 half its reciprocal; e improves both. s carries the sign of x, so
// that -0 comes out as -0.
inline __m128 SqrtCore(__m128 x) {
  const __m128 r0 = RsqrtNonzero(x);
  const __m128 s = _mm_and_ps(x, F4(0x80000000u));
  const __m128 y0 = _mm_mul_ps(x, r0);
  const __m128 h0 = _mm_mul_ps(Bcast(0.5f), r0);
  const __m128 e = _mm_sub_ps(Bcast(0.5f), _mm_mul_ps(h0, y0));
  const __m128 h1 = _mm_add_ps(h0, _mm_mul_ps(h0, e));
  const __m128 y1 = _mm_add_ps(y0, _mm_mul_ps(y0, e));
  // yhi keeps eight significant bits, which makes yhi * yhi exact. d is then y1^2 - x, and
  // subtracting d * h1 is the final Newton correction.
  const __m128 yhi = _mm_and_ps(y1, F4(0xFFFF0000u));
  const __m128 ylo = _mm_sub_ps(y1, yhi);
  const __m128 z = _mm_or_ps(y1, s);
  const __m128 d =
      _mm_add_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(yhi, yhi), x), _mm_mul_ps(yhi, ylo)), _mm_mul_ps(ylo, z));
  return _mm_sub_ps(z, _mm_mul_ps(d, h1));
}
#else
// Estimate cut to 9 bits and corrected by the third-order series of (1 + e)^(-1/2).
inline __m128 SqrtRcut(__m128 x) { return _mm_and_ps(RsqrtNonzero(x), F4(0xFFFF8000u)); }
// Special lanes: the high part of x times the cut estimate is infinite or NaN.
inline int SqrtTest(__m128 x) { return NotFiniteMask(_mm_mul_ps(_mm_and_ps(x, F4(0xFFFF8000u)), SqrtRcut(x))); }
// With r cut to nine bits, the products xhi * r and r * r are exact.
inline __m128 SqrtCore(__m128 x) {
  const __m128 r = SqrtRcut(x);
  const __m128 xhi = _mm_and_ps(x, F4(0xFFFF8000u));
  const __m128 xlo = _mm_sub_ps(x, xhi);
  const __m128 s = _mm_and_ps(x, F4(0x80000000u));
  const __m128 a = _mm_mul_ps(xhi, r);
  const __m128 r2 = _mm_mul_ps(r, r);
  // e is x * r^2 - 1, the amount by which the estimate misses. The root is x * r * (1 + e)^(-1/2).
  const __m128 e = _mm_add_ps(_mm_mul_ps(r2, xlo), _mm_sub_ps(_mm_mul_ps(xhi, r2), Bcast(1.0f)));
  const __m128 p = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(Bcast(-0.3125f), e), Bcast(0.375f)), e), Bcast(0.5f));
  // Adds the pieces from small to large: the series correction, the low part of x times r, then
  // the exact a.
  const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(e, p), r), x), _mm_mul_ps(xlo, r)), a);
  return _mm_or_ps(v, s);
}
#endif

}  // namespace

void EKM(VecSqrtLane32f)(int32_t i, const float* src, float* dst, int32_t* status) {
  if (SqrtSpecial(i, src, dst, status)) return;
  const float x = src[i];
#if EK_VEC_LEVEL >= 4
  dst[i] = Lane0(SqrtCore(Bcast(x)));
#else
  // A subnormal is multiplied by 2^26, an even power, so its root is corrected by exactly 2^-13.
  // The smallest one, 2^-149, becomes 2^-123, well inside the normal range.
  if (Bits(x) < 0x00800000u)
    dst[i] = Lane0(SqrtCore(Bcast(x * 67108864.0f))) * 0.0001220703125f;
  else
    dst[i] = Lane0(SqrtCore(Bcast(x)));
#endif
}

int32_t EKM(VecSqrt32f)(const float* src, float* dst, int32_t len) {
#if EK_VEC_LEVEL >= 4
  // Blocks of four: roots first, then the test of the sources.
  if (len < 1) return VecErrLength;
  if (!src || !dst) return VecErrNullPointer;
  MxcsrNearest env;
  int32_t status = 0;
  int32_t i = 0;
  for (; i + 4 <= len; i += 4) {
    const __m128 x = _mm_loadu_ps(src + i);
    const __m128 r = SqrtCore(x);
    // The roots already computed are dropped if any lane is not a positive normal, and all four
    // elements go through the lane routine, which sorts out zeros, subnormals and errors.
    if (SpecialMask(_mm_castps_si128(x))) {
      for (int32_t k = 0; k < 4; ++k) EKM(VecSqrtLane32f)(i + k, src, dst, &status);
    } else {
      _mm_storeu_ps(dst + i, r);
    }
  }
  for (; i < len; ++i) EKM(VecSqrtLane32f)(i, src, dst, &status);
  return status;
#else
  // Here the test looks at the estimate's product rather than the source bits, so zeros pass it.
  // Level 1 leaves the tail to the lane routine; the higher levels use the broadcast formula.
  return Blocks8<(EK_VEC_LEVEL >= 2)>(
      src, dst, len, [](__m128 x) { return SqrtTest(x); }, [](__m128 x) { return SqrtCore(x); }, EKM(VecSqrtLane32f));
#endif
}

// ---- square root, fast ---------------------------------------------------------

namespace {

// No refinement follows, so the accuracy is that of the rsqrtps estimate.
inline __m128 SqrtFastCore(__m128 x) { return _mm_mul_ps(x, RsqrtNonzero(x)); }
inline int SqrtFastTest(__m128 x) { return NotFiniteMask(SqrtFastCore(x)); }

}  // namespace

void EKM(VecSqrtFastLane32f)(int32_t i, const float* src, float* dst, int32_t* status) {
  if (SqrtSpecial(i, src, dst, status)) return;
  const float x = src[i];
  if (Bits(x) < 0x00800000u) {
    // rsqrtps can be used without the zero mask, since SqrtSpecial has already dealt with zeros.
    // The scaling by 2^26 and 2^-13 keeps the estimate away from subnormal input, for which it
    // would be infinite.
    const __m128 xs = Bcast(x * 67108864.0f);
    dst[i] = Lane0(_mm_mul_ps(_mm_mul_ps(_mm_rsqrt_ps(xs), xs), Bcast(1.0f))) * 0.0001220703125f;
  } else {
    const __m128 xv = Bcast(x);
    dst[i] = Lane0(_mm_mul_ps(_mm_mul_ps(_mm_rsqrt_ps(xv), xv), Bcast(1.0f)));
  }
}

int32_t EKM(VecSqrtFast32f)(const float* src, float* dst, int32_t len) {
  return Blocks8<false>(
      src, dst, len, [](__m128 x) { return SqrtFastTest(x); }, [](__m128 x) { return SqrtFastCore(x); },
      EKM(VecSqrtFastLane32f));
}

// ---- power ---------------------------------------------------------------------

namespace {

// kPowConsts.rest serves VecPow32f and the lane routine of both power functions; kPowAltConsts
// serves only the block and tail formulas of VecPowAlt32f.
constexpr VecPowConstTable kPowConsts = VmathMakePowTable();
constexpr VecPowAltConstTable kPowAltConsts = VmathMakePowAltTable();

inline __m128d LdD(const double (&v)[2]) { return _mm_load_pd(v); }
inline __m128i LdQ(const uint64_t (&v)[2]) { return _mm_load_si128(reinterpret_cast<const __m128i*>(v)); }

// The logarithm stage of two lanes: T = y ln x in double precision.
inline __m128d PowLog2(const VecPowAltConstTable& c, __m128 x2, __m128 y2, int j0, int j1) {
  // Widens the low two floats. Even a subnormal becomes a normal double, though PowInputMask has
  // already kept those out.
  const __m128d X = _mm_cvtps_pd(x2);
  const __m128i xb = _mm_castpd_si128(X);
  const __m128i bias = _mm_load_si128(reinterpret_cast<const __m128i*>(c.bias1023));
  const __m128i ex = _mm_sub_epi64(_mm_srli_epi64(xb, 52), bias);
  // Adding the integer exponent to the shifter's bits and subtracting the shifter converts it to
  // double without a 64-bit conversion instruction.
  const __m128d E = _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(ex, _mm_castpd_si128(LdD(c.shifter)))), LdD(c.shifter));
  const __m128d m = _mm_or_pd(_mm_and_pd(X, _mm_castsi128_pd(LdQ(c.mantMask))), LdD(c.one));
  // Adding and subtracting a large constant drops the low bits of m and leaves the centre cc. It
  // has to be the centre that belongs to rows j0 and j1, or inv and lnj would not fit.
  const __m128d cc =
      _mm_sub_pd(_mm_add_pd(_mm_or_pd(m, _mm_castsi128_pd(LdQ(c.roundBits))), LdD(c.two44)), LdD(c.two44));
  const __m128d e0 = _mm_load_pd(c.logTable + 2 * j0), e1 = _mm_load_pd(c.logTable + 2 * j1);
  const __m128d lnj = _mm_unpacklo_pd(e0, e1), inv = _mm_unpackhi_pd(e0, e1);
  // r is the relative distance of m from its centre, so ln x = E ln2 + lnj + ln(1 + r), with the
  // last term taken as r + a2 r^2 + a3 r^3.
  const __m128d r = _mm_mul_pd(_mm_sub_pd(m, cc), inv);
  const __m128d poly = _mm_mul_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(LdD(c.a3), r), LdD(c.a2)), r), r);
  const __m128d L = _mm_add_pd(_mm_add_pd(poly, r), _mm_add_pd(_mm_mul_pd(E, LdD(c.ln2)), lnj));
  return _mm_mul_pd(_mm_cvtps_pd(y2), L);
}

// Table indexes of four lanes of x (0 to 256).
inline __m128i PowIndex(__m128i xb) {
  // Rounds 256(m - 1) to the nearest integer: m = 1.5 gives 128. The carry out of the fraction is
  // kept by the second mask, so m just below 2 gives 256.
  return _mm_srli_epi32(
      _mm_and_si128(_mm_add_epi32(_mm_and_si128(xb, I4(0x007FC000u)), I4(0x00004000u)), I4(0x00FF8000u)), 15);
}

// Sign bits of the classification of four lanes: bases that are not positive
// normal numbers, NaN exponents.
inline int PowInputMask(__m128i xb, __m128i yb) {
  // Subtracting 1 lets y = 0 (which becomes -1) and infinite y (0x7F7FFFFF) pass, and only NaN
  // exceeds the limit. A zero y gives T = 0 and a result of 1; an infinite one makes T non-finite,
  // which PowLogStage marks as bad.
  const __m128i ay = _mm_sub_epi32(_mm_and_si128(yb, I4(0x7FFFFFFFu)), I4(1u));
  return SpecialMask(xb) | _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(ay, I4(0x7F7FFFFFu))));
}

// T of four lanes (two pairs) and the mask of lanes whose |T| is out of the fast range.
struct PowLogs {
  __m128d t01, t23;
  int bad;
};

inline PowLogs PowLogStage(const VecPowAltConstTable& c, __m128 x, __m128 y, __m128i j) {
  PowLogs s;
  alignas(16) int32_t jj[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(jj), j);
  s.t01 = PowLog2(c, x, y, jj[0], jj[1]);
  s.t23 = PowLog2(c, _mm_movehl_ps(x, x), _mm_movehl_ps(y, y), jj[2], jj[3]);
  // Collects the high words of the four doubles in lane order. With the sign cleared, they compare
  // as integers by magnitude, and infinity and NaN rank above any finite limit.
  const __m128i hiWords =
      _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(s.t01), _mm_castpd_ps(s.t23), _MM_SHUFFLE(3, 1, 3, 1)));
  s.bad = _mm_movemask_ps(
      _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_and_si128(hiWords, I4(0x7FFFFFFFu)), I4(High32(c.fastLimit[0])))));
  return s;
}

// The exponential stage of four lanes in single precision.
inline __m128 PowExpStage(const VecPowAltConstTable& c, const PowLogs& s) {
  // Rounds T * 128 / ln 2 to an integer k held in the low bits of the sum. The low words picked
  // below give k itself, and subtracting shifter2 gives it as a double.
  const __m128d t01 = _mm_add_pd(_mm_mul_pd(s.t01, LdD(c.invLn2x128)), LdD(c.shifter2));
  const __m128d t23 = _mm_add_pd(_mm_mul_pd(s.t23, LdD(c.invLn2x128)), LdD(c.shifter2));
  const __m128i k = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(t01), _mm_castpd_ps(t23), _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128d kf01 = _mm_sub_pd(t01, LdD(c.shifter2)), kf23 = _mm_sub_pd(t23, LdD(c.shifter2));
  // The reduction is done in double precision and only the small remainder rho is narrowed, so the
  // cancellation costs no float accuracy.
  const __m128d rho01 = _mm_sub_pd(s.t01, _mm_mul_pd(kf01, LdD(c.ln2Over128)));
  const __m128d rho23 = _mm_sub_pd(s.t23, _mm_mul_pd(kf23, LdD(c.ln2Over128)));
  const __m128 rho = _mm_movelh_ps(_mm_cvtpd_ps(rho01), _mm_cvtpd_ps(rho23));
  alignas(16) int32_t ki[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(ki), _mm_and_si128(k, I4(127u)));
  const auto entry = [&](int n) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.expSingle + 2 * ki[n])); };
  const __m128i q0 = entry(0), q1 = entry(1), q2 = entry(2), q3 = entry(3);
  const __m128 p01 = _mm_castsi128_ps(_mm_unpacklo_epi64(q0, q1)), p23 = _mm_castsi128_ps(_mm_unpacklo_epi64(q2, q3));
  const __m128 hi = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 lo = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
  // Shifting by 16 puts k >> 7 into the exponent field and k & 127 into the fraction, where
  // expMask has to remove it. For k = -96 the index is 32 and the exponent step -1: 2^(32/128 - 1)
  // = 2^-0.75.
  const __m128 scale =
      _mm_castsi128_ps(_mm_and_si128(_mm_add_epi32(_mm_slli_epi32(k, 16), LdI(c.oneF)), LdI(c.expMask)));
  // q approximates e^rho - 1, with the table's low part added; hi * q + hi then keeps the large
  // term for the last addition.
  const __m128 q = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(rho, rho), Ld(c.half)), _mm_add_ps(lo, rho));
  return _mm_mul_ps(_mm_add_ps(_mm_mul_ps(q, hi), hi), scale);
}

// The value is stored whether or not there is an error. A zero code leaves status alone, so an
// earlier failure stays recorded.
template <const int32_t* Ctx>
void PowSpecial(const float* x, const float* y, float* dst, int32_t i, int32_t* status) {
  float v;
  const int32_t code = PowSpecialValue(x[i], y[i], &v);
  dst[i] = v;
  if (code) {
    *status = code;
    Raise(code, i, x, y, dst, dst, *Ctx);
  }
}

template <const int32_t* Ctx>
void PowLane(const float* x, const float* y, float* dst, int32_t i, int32_t* status) {
  float v;
  // PowLaneValue returns false when it leaves the element to PowSpecial, and v is used only when
  // it returns true.
  if (PowLaneValue(kPowConsts.rest, x[i], y[i], &v))
    dst[i] = v;
  else
    PowSpecial<Ctx>(x, y, dst, i, status);
}

// One block of eight: false (nothing stored) when an element fails the classification.
// Interleaved runs both halves' logarithm stages before testing; otherwise each
// half is tested as soon as its inputs and then its logarithms are known.
template <bool Interleaved>
inline bool PowBlock(const VecPowAltConstTable& c, const float* x, const float* y, float* dst) {
  // All sixteen inputs are loaded and both halves finished before the first store. A false return
  // therefore leaves dst unchanged, and the caller can redo the block even when dst is x or y.
  const __m128i xb0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
  const __m128i yb0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
  const __m128i xb1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 4));
  const __m128i yb1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 4));
  if constexpr (Interleaved) {
    if (PowInputMask(xb0, yb0) | PowInputMask(xb1, yb1)) return false;
    const PowLogs l0 = PowLogStage(c, _mm_castsi128_ps(xb0), _mm_castsi128_ps(yb0), PowIndex(xb0));
    const PowLogs l1 = PowLogStage(c, _mm_castsi128_ps(xb1), _mm_castsi128_ps(yb1), PowIndex(xb1));
    if (l0.bad | l1.bad) return false;
    const __m128 r0 = PowExpStage(c, l0), r1 = PowExpStage(c, l1);
    _mm_storeu_ps(dst, r0);
    _mm_storeu_ps(dst + 4, r1);
  } else {
    // A failure in the first half skips all work on the second.
    if (PowInputMask(xb0, yb0)) return false;
    const PowLogs l0 = PowLogStage(c, _mm_castsi128_ps(xb0), _mm_castsi128_ps(yb0), PowIndex(xb0));
    if (l0.bad) return false;
    if (PowInputMask(xb1, yb1)) return false;
    const PowLogs l1 = PowLogStage(c, _mm_castsi128_ps(xb1), _mm_castsi128_ps(yb1), PowIndex(xb1));
    if (l1.bad) return false;
    const __m128 r0 = PowExpStage(c, l0), r1 = PowExpStage(c, l1);
    _mm_storeu_ps(dst, r0);
    _mm_storeu_ps(dst + 4, r1);
  }
  return true;
}

template <bool Interleaved, const int32_t* Ctx>
int32_t PowLoop(const VecPowAltConstTable& c, const float* x, const float* y, float* dst, int32_t len) {
  if (len < 1) return VecErrLength;
  if (!x || !y || !dst) return VecErrNullPointer;
  MxcsrNearest env;
  X87Double x87;
  int32_t status = 0;
  int32_t i = 0;
  for (; i + 8 <= len; i += 8) {
    // A single failing element makes the whole block go through PowLane, which also takes ordinary
    // elements.
    if (!PowBlock<Interleaved>(c, x + i, y + i, dst + i))
      for (int32_t k = 0; k < 8; ++k) PowLane<Ctx>(x, y, dst, i + k, &status);
  }
  for (; i < len; ++i) {
    // Broadcasts the element and runs the same two stages as a block. PowLane is the fallback when
    // either the input mask or the range test fails.
    const __m128i xb = _mm_set1_epi32(int32_t(Bits(x[i]))), yb = _mm_set1_epi32(int32_t(Bits(y[i])));
    if (!PowInputMask(xb, yb)) {
      const PowLogs l = PowLogStage(c, _mm_castsi128_ps(xb), _mm_castsi128_ps(yb), PowIndex(xb));
      if (!l.bad) {
        dst[i] = Lane0(PowExpStage(c, l));
        continue;
      }
    }
    PowLane<Ctx>(x, y, dst, i, &status);
  }
  return status;
}

}  // namespace

void EKM(VecPowLane32f)(const float* x, const float* y, float* dst, int32_t index, int32_t* status) {
  PowLane<&kPowContext>(x, y, dst, index, status);
}
void EKM(VecPowSpecial32f)(const float* x, const float* y, float* dst, int32_t index, int32_t* status) {
  PowSpecial<&kPowContext>(x, y, dst, index, status);
}
// Both accessors return pointers to static constant tables, which the caller must not free.
const VecPowConstTable* EKM(VecPowConsts32f)() { return &kPowConsts; }
const VecPowAltConstTable* EKM(VecPowAltConsts32f)() { return &kPowAltConsts; }

int32_t EKM(VecPow32f)(const float* x, const float* y, float* dst, int32_t len) {
  // From level 2 up, both halves are run together before testing; level 1 tests one half at a
  // time.
  return PowLoop<(EK_VEC_LEVEL >= 2), &kPowContext>(kPowConsts.rest, x, y, dst, len);
}
int32_t EKM(VecPowAlt32f)(const float* x, const float* y, float* dst, int32_t len) {
  // Uses its own constants and the half-by-half order at every level.
  return PowLoop<false, &kPowAltContext>(kPowAltConsts, x, y, dst, len);
}
