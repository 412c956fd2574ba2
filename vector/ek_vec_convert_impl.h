// Conversion kernels, compiled once per SIMD variant: the variant file defines
// EK_VEC_TAG and EK_VEC_LEVEL (1 Sse2 ... 5 Avx) and includes this header.
//
// Every kernel runs one frame: single elements until the destination lies on a
// 16-byte boundary (the test looks at the address bits below 16 that an element
// of the destination type can have, so a destination not aligned to its element
// size leaves the head unaligned), then blocks in one of three loop copies chosen
// once (destination unaligned; destination aligned, source not; both aligned),
// then a tail of halving steps down to single elements. Single elements and tail
// steps go through the block code on a copy of just their own elements, so every
// element sees the same instruction sequence wherever it falls.
#include <cstring>
#include <type_traits>

#include "vector/ek_vec_arith_simd.h"
#include "vector/ek_vec_convert.h"
#include "vector/ek_vec_status.h"

namespace {

// A is a promise by the caller that p lies on a 16-byte boundary; the aligned instruction faults
// if it does not.
template <bool A>
inline __m128i LoadI(const void* p) {
  if constexpr (A)
    return _mm_load_si128(static_cast<const __m128i*>(p));
  else
    return LoadUi(p);
}
template <bool A>
inline void StoreI(void* p, __m128i v) {
  if constexpr (A)
    _mm_store_si128(static_cast<__m128i*>(p), v);
  else
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
template <bool A>
inline __m128d LoadPd(const double* p) {
  if constexpr (A)
    return _mm_load_pd(p);
  else
    return LoadUd(p);
}
template <bool A>
inline void StorePd(double* p, __m128d v) {
  if constexpr (A)
    _mm_store_pd(p, v);
  else
    _mm_storeu_pd(p, v);
}
inline __m128i I32(int32_t v) { return _mm_set1_epi32(v); }
// Makes a float vector from its bit pattern, for constants that are easier to state as an exponent
// field.
inline __m128 F32Bits(uint32_t bits) { return _mm_castsi128_ps(_mm_set1_epi32(int32_t(bits))); }

template <class C>
__attribute__((always_inline)) inline void Part(const C& c, const typename C::S* s, typename C::D* d, int32_t n) {
  // The input is zero-filled so that lanes without an element convert a plain 0. Leftover bytes
  // could be a NaN or a huge value and raise the invalid flag, which FloatToInt reads afterwards.
  alignas(16) typename C::S in[C::B] = {};
  alignas(16) typename C::D out[C::B];
  std::memcpy(in, s, sizeof(typename C::S) * size_t(n));
  // Both buffers are aligned, so the aligned block code applies whatever the addresses of s and d
  // are. The byte copies around it accept any address.
  c.template Block<true, true>(in, out);
  std::memcpy(d, out, sizeof(typename C::D) * size_t(n));
}

// The pointers and the count are references and leave here advanced, so that Frame can go on with
// the tail. On return n is less than one block.
template <class C, bool AS, bool AD>
__attribute__((always_inline)) inline void Blocks(const C& c, const typename C::S*& s, typename C::D*& d, int32_t& n) {
  // Four blocks of eight per loop step, else at least 16 elements (more made the
  // four-element blocks slower).
  constexpr int32_t kUnroll = C::B == 8 ? 4 : C::B >= 16 ? 2 : 16 / C::B;
  // One step covers 32 elements for blocks of 8 or 16, and 16 elements for blocks of 4.
  for (; n >= kUnroll * C::B; n -= kUnroll * C::B, s += kUnroll * C::B, d += kUnroll * C::B) {
#pragma GCC unroll 4
    for (int32_t u = 0; u < kUnroll; ++u) c.template Block<AS, AD>(s + u * C::B, d + u * C::B);
  }
  for (; n >= C::B; n -= C::B, s += C::B, d += C::B) c.template Block<AS, AD>(s, d);
}

template <class C>
__attribute__((always_inline)) inline void Frame(const C c, const typename C::S* s, typename C::D* d, int32_t len) {
  using D = typename C::D;
  int32_t n = len;
  // The mask is 12 for a 4-byte element, 14 for a 2-byte one and 15 for bytes. A float destination
  // ending in 6 steps over 10 and 14 to 2, where 2 & 12 is 0, so the loop ends although the
  // address is not aligned.
  constexpr uintptr_t kHead = 16 - sizeof(D);
  while (Addr(d) & kHead) {
    Part(c, s, d, 1);
    ++s, ++d;
    // A short vector can end inside the head.
    if (--n == 0) return;
  }
  // When the destination is unaligned, the source is treated as unaligned too, even if it happens
  // to be aligned.
  if (!Al16(d))
    Blocks<C, false, false>(c, s, d, n);
  else if (!Al16(s))
    Blocks<C, false, true>(c, s, d, n);
  else
    Blocks<C, true, true>(c, s, d, n);
  if (n == 0) return;
#pragma GCC unroll 4
  // Fewer than B elements remain, so each step size is needed at most once. For B = 16 and n = 13
  // the steps are 8, 4 and 1.
  for (int32_t step = C::B / 2; step >= 1; step /= 2) {
    if (n >= step) {
      Part(c, s, d, step);
      s += step, d += step, n -= step;
    }
  }
}

// ---- integer to float --------------------------------------------------------

struct From8s {
  using S = int8_t;
  using D = float;
  static constexpr int32_t B = 16;
  template <bool AS, bool AD>
  void Block(const S* s, D* d) const {
    const __m128i x = LoadI<AS>(s);
    __m128i w[4];
#if EK_VEC_LEVEL >= 3
    // Copies each byte into all four bytes of its lane. Just the top copy counts: the arithmetic
    // shift by 24 brings it down with its sign. Adding 4 * k to the indices selects the next four
    // source bytes.
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    for (int k = 0; k < 4; ++k)
      w[k] = _mm_srai_epi32(_mm_shuffle_epi8(x, _mm_add_epi8(spread, _mm_set1_epi8(char(4 * k)))), 24);
#else
    // Unpacking x with itself twice gives the same four copies without pshufb. The byte 0xFD
    // becomes 0xFDFDFDFD, and the shift leaves -3.
    const __m128i lo = _mm_unpacklo_epi8(x, x), hi = _mm_unpackhi_epi8(x, x);
    w[0] = _mm_srai_epi32(_mm_unpacklo_epi16(lo, lo), 24);
    w[1] = _mm_srai_epi32(_mm_unpackhi_epi16(lo, lo), 24);
    w[2] = _mm_srai_epi32(_mm_unpacklo_epi16(hi, hi), 24);
    w[3] = _mm_srai_epi32(_mm_unpackhi_epi16(hi, hi), 24);
#endif
    for (int k = 0; k < 4; ++k) StorePs<AD>(d + 4 * k, _mm_cvtepi32_ps(w[k]));
  }
};

struct From8u {
  using S = uint8_t;
  using D = float;
  static constexpr int32_t B = 16;
  template <bool AS, bool AD>
  void Block(const S* s, D* d) const {
    const __m128i x = LoadI<AS>(s), z = _mm_setzero_si128();
    // Interleaving with zero widens without a sign, so 0xFF becomes 255.
    const __m128i lo = _mm_unpacklo_epi8(x, z), hi = _mm_unpackhi_epi8(x, z);
    StorePs<AD>(d, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, z)));
    StorePs<AD>(d + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, z)));
    StorePs<AD>(d + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, z)));
    StorePs<AD>(d + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, z)));
  }
};

// Eight 16-bit integers widened to two vectors of 32-bit lanes.
template <bool Signed>
inline void Widen16(__m128i x, __m128i& lo, __m128i& hi) {
  const __m128i z = _mm_setzero_si128();
  if constexpr (!Signed) {
    lo = _mm_unpacklo_epi16(x, z), hi = _mm_unpackhi_epi16(x, z);
  } else {
#if EK_VEC_LEVEL >= 3
    // The comparison yields 0xFFFF for negative values and 0 otherwise, which is just the upper
    // half of the sign-extended number.
    const __m128i sign = _mm_cmpgt_epi16(z, x);
    lo = _mm_unpacklo_epi16(x, sign), hi = _mm_unpackhi_epi16(x, sign);
#else
    // Places the word in the upper half of the lane and shifts it down arithmetically, with the
    // same result as the other branch.
    lo = _mm_srai_epi32(_mm_unpacklo_epi16(z, x), 16), hi = _mm_srai_epi32(_mm_unpackhi_epi16(z, x), 16);
#endif
  }
}

template <class T>
struct From16 {
  using S = T;
  using D = float;
  static constexpr int32_t B = 8;
  template <bool AS, bool AD>
  void Block(const S* s, D* d) const {
    __m128i lo, hi;
    Widen16<std::is_signed_v<T>>(LoadI<AS>(s), lo, hi);
    StorePs<AD>(d, _mm_cvtepi32_ps(lo));
    StorePs<AD>(d + 4, _mm_cvtepi32_ps(hi));
  }
};

struct From32s {
  using S = int32_t;
  using D = float;
  // The block size also sets the unrolling in Blocks: 4 at level 1 gives 16 elements per step, 8
  // gives 32.
  static constexpr int32_t B = EK_VEC_LEVEL == 1 ? 4 : 8;
  template <bool AS, bool AD>
  void Block(const S* s, D* d) const {
    // Integers beyond 2^24 in magnitude may not fit a float and are rounded by the mode in MXCSR.
    for (int k = 0; k < B; k += 4) StorePs<AD>(d + k, _mm_cvtepi32_ps(LoadI<AS>(s + k)));
  }
};

struct From32sTo64f {
  using S = int32_t;
  using D = double;
  static constexpr int32_t B = 4;
  template <bool, bool AD>
  void Block(const S* s, D* d) const {  // the source in 8-byte pieces
    // Reads exactly 8 bytes, two integers, with a load that needs no alignment. The source
    // alignment parameter is therefore unnamed. The conversion to double is exact.
    StorePd<AD>(d, _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s))));
    StorePd<AD>(d + 2, _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 2))));
  }
};

// ---- half precision ----------------------------------------------------------

// 32-bit lanes holding (h << 16) to single precision, exactly.
inline __m128 HalfHighToFloat(__m128i w) {
  const __m128i sign = _mm_and_si128(w, I32(int32_t(0x80000000u)));
  // Moves the exponent and mantissa of the half to their places in a float, with the exponent bias
  // still that of the half. The multiplication by 2^112 corrects it: 0x3C00 becomes 0x07800000,
  // which is 2^-112, and then 1.0.
  __m128i rest = _mm_srli_epi32(_mm_and_si128(w, I32(0x7FFFFFFF)), 3);
  // An exponent of all ones means infinity or NaN. Its float exponent must be all ones too, and
  // the multiplication then leaves it as it is.
  const __m128i top = _mm_cmpeq_epi32(_mm_and_si128(w, I32(0x7C000000)), I32(0x7C000000));
  rest = _mm_or_si128(rest, _mm_and_si128(top, I32(0x7F800000)));
  return _mm_mul_ps(_mm_castsi128_ps(_mm_or_si128(sign, rest)), F32Bits(0x77800000u));  // x 2^112
}

// Rounds half to even at the 13 mantissa bits that go (a carry may run on).
inline __m128i RoundAt13(__m128i b) {
  // Adds 0xFFF plus the lowest kept bit, and the caller's shift drops the rest. The tie 0x1000
  // becomes 0x1FFF and goes down to 0, while the tie 0x3000 becomes 0x4000 and goes up to 2.
  return _mm_add_epi32(b, _mm_add_epi32(I32(0xFFF), _mm_and_si128(_mm_srli_epi32(b, 13), I32(1))));
}

struct From16sToHalf {
  using S = int16_t;
  using D = uint16_t;
  static constexpr int32_t B = 8;
  bool round;
  __m128i Lanes(__m128i x) const {
    __m128i b = _mm_castps_si128(_mm_cvtepi32_ps(x));
    if (round) b = RoundAt13(b);
    // The saturating subtraction acts on the upper word, where 0x3800 is 112 in the exponent
    // field. For 1 the bits 0x3F800000 become 0x07800000 and then 0x3C00. Zero would go negative,
    // but saturates to 0.
    b = _mm_srli_epi32(_mm_subs_epu16(b, I32(0x38000000)), 13);  // exponent 127 -> 15, zero stays
    // Fills all bits from 15 upwards for negative inputs. The lane is then a negative 32-bit
    // number within the int16 range, which the signed pack in Block passes unchanged: -1 gives
    // 0xBC00.
    return _mm_or_si128(b, _mm_and_si128(_mm_srai_epi32(x, 31), I32(int32_t(0xFFFF8000u))));
  }
  template <bool AS, bool AD>
  void Block(const S* s, D* d) const {
    __m128i lo, hi;
    Widen16<true>(LoadI<AS>(s), lo, hi);
    StoreI<AD>(d, _mm_packs_epi32(Lanes(lo), Lanes(hi)));
  }
};

struct FromHalfTo32f {
  using S = uint16_t;
  using D = float;
  static constexpr int32_t B = 8;
  template <bool AS, bool AD>
  void Block(const S* s, D* d) const {
    const __m128i x = LoadI<AS>(s), z = _mm_setzero_si128();
    // Interleaving with zero in the lower word gives the (h << 16) lanes that HalfHighToFloat
    // expects.
    StorePs<AD>(d, HalfHighToFloat(_mm_unpacklo_epi16(z, x)));
    StorePs<AD>(d + 4, HalfHighToFloat(_mm_unpackhi_epi16(z, x)));
  }
};

struct FromFloatToHalf {
  using S = float;
  using D = uint16_t;
  static constexpr int32_t B = 8;
  bool round;
  __m128i Magnitude(__m128 x) const {
    // The sign is removed here and put back in Block, so that limiting and rounding act on the
    // magnitude.
    const __m128i bits = _mm_and_si128(_mm_castps_si128(x), I32(0x7FFFFFFF));
    __m128 a = _mm_castsi128_ps(bits);
    if (round) {
      a = _mm_min_ps(F32Bits(0x47800000u), a);  // 65536, a NaN stays
      // Multiplying by 2^-112 moves the exponent to the bias of a half, and 65536 then gives
      // exactly 0x7C00, infinity. A NaN gives more than 32767 and the signed pack turns it into
      // 0x7FFF, still a NaN.
      return _mm_srli_epi32(RoundAt13(_mm_castps_si128(_mm_mul_ps(a, F32Bits(0x07800000u)))), 13);
    }
    // Truncation: below 65536 for finite values, 65536 (infinity) for the rest.
    const __m128i finite = _mm_cmplt_epi32(bits, I32(0x7F800000));
    // 0x477FFFFF is the largest float below 65536. Truncated, it becomes 0x7BFF, or 65504, so
    // large finite values stop at the largest half instead of turning into infinity.
    a = _mm_min_ps(_mm_castsi128_ps(SelectI(finite, I32(0x477FFFFF), I32(0x47800000))), a);
    return _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(_mm_mul_ps(a, F32Bits(0x07800000u))), 13), I32(0x7FFF));
  }
  template <bool AS, bool AD>
  void Block(const S* s, D* d) const {
    const __m128 x0 = LoadPs<AS>(s), x1 = LoadPs<AS>(s + 4);
    const __m128i mag = _mm_packs_epi32(Magnitude(x0), Magnitude(x1));
    // The shift spreads the sign bit over the lane. The pack keeps -1 and 0 as they are, and the
    // mask then leaves bit 15.
    const __m128i sign =
        _mm_packs_epi32(_mm_srai_epi32(_mm_castps_si128(x0), 31), _mm_srai_epi32(_mm_castps_si128(x1), 31));
    StoreI<AD>(d, _mm_or_si128(mag, _mm_and_si128(sign, _mm_set1_epi16(short(0x8000)))));
  }
};

// Half to 16-bit integers scaled by 2^-n, for -15 <= n <= 16 (Mid), n > 16 (Big:
// every finite value gives 0) and n < -15 (Small).
enum class HalfScale { Mid, Big, Small };
template <HalfScale K>
struct FromHalfTo16s {
  using S = uint16_t;
  using D = int16_t;
  static constexpr int32_t B = 8;
  bool round;
  int32_t n;
  __m128i Lanes(__m128i h) const {
    const __m128i mag = _mm_and_si128(h, I32(0x7FFF)), sign = _mm_and_si128(h, I32(0x8000));
    // Without its sign, a half above 0x7BFF is infinity or NaN, and above 0x7C00 it is NaN.
    const __m128i special = _mm_cmpgt_epi32(mag, I32(0x7BFF)), nan = _mm_cmpgt_epi32(mag, I32(0x7C00));
    const __m128i negative = _mm_cmpeq_epi32(sign, I32(0x8000));
    const __m128i inf = SelectI(negative, I32(-32768), I32(32767));
    // The result for the special inputs: the saturated limit for infinities and 0 for NaN.
    const __m128i fixed = _mm_andnot_si128(nan, inf);
    // The largest finite half, 65504, times 2^-17 is just under 0.5, so finite inputs give 0 in
    // both rounding modes.
    if constexpr (K == HalfScale::Big) return _mm_and_si128(special, fixed);
    __m128i r;
    // Example for normal values: 3.0 is 0x4200, shifted by 13 it is 0x08400000. With n = 1, adding
    // 111 << 23 gives 0x3FC00000, or 1.5, which rounds to 2 and truncates to 1.
    if constexpr (K == HalfScale::Mid) {
      // Normal values: the half's bits become a float whose exponent is rebiased by 112 - n.
      const __m128i normalBits =
          _mm_add_epi32(_mm_or_si128(_mm_slli_epi32(sign, 16), _mm_slli_epi32(mag, 13)), I32((112 - n) << 23));
      // Zero and subnormals: +-m x 2^(-24-n), exact in single precision.
      const __m128i m = _mm_sub_epi32(_mm_xor_si128(mag, negative), negative);
      const __m128 sub = _mm_mul_ps(_mm_cvtepi32_ps(m), _mm_castsi128_ps(I32((127 - 24 - n) << 23)));
      const __m128i normal = _mm_cmpgt_epi32(mag, I32(0x03FF));
      __m128 f = _mm_castsi128_ps(SelectI(normal, normalBits, _mm_castps_si128(sub)));
      // Clears infinities and NaN before the conversion; their lanes are filled from fixed at the
      // end.
      f = _mm_andnot_ps(_mm_castsi128_ps(special), f);
      // Even at n = -15 the largest value, 65504 * 32768, is below 2^31. The conversion therefore
      // cannot overflow, and the pack in Block does the saturating.
      r = round ? _mm_cvtps_epi32(f) : _mm_cvttps_epi32(f);
    } else {
      // Every non-zero finite value saturates from 2^40 on, so the scale stops there.
      const int32_t k = -n > 40 ? 40 : -n;
      const __m128 f = _mm_andnot_ps(_mm_castsi128_ps(special), HalfHighToFloat(_mm_slli_epi32(h, 16)));
      const __m128d scale = _mm_castsi128_pd(_mm_set1_epi64x(int64_t(1023 + k) << 52));
      const auto half = [&](__m128 v) {
        __m128d x = _mm_mul_pd(_mm_cvtps_pd(v), scale);
        // The limits must come before the conversion, which returns -2^31 for anything outside
        // int32, positive values too.
        x = _mm_min_pd(_mm_max_pd(x, _mm_set1_pd(-32768.0)), _mm_set1_pd(32767.0));
        return round ? _mm_cvtpd_epi32(x) : _mm_cvttpd_epi32(x);
      };
      r = _mm_unpacklo_epi64(half(f), half(_mm_movehl_ps(f, f)));
    }
    return SelectI(special, fixed, r);
  }
  template <bool AS, bool AD>
  void Block(const S* s, D* d) const {
    __m128i lo, hi;
    // The inputs are bit patterns, not numbers, so they are widened without a sign even though the
    // result is signed.
    Widen16<false>(LoadI<AS>(s), lo, hi);
    StoreI<AD>(d, _mm_packs_epi32(Lanes(lo), Lanes(hi)));
  }
};

// ---- float to integer --------------------------------------------------------

enum class To { I8, U8, I16, U16, I32 };

// Maps the target tag to its element type, so that FromFloat can derive D from T.
template <To T>
struct IntOf;
template <>
struct IntOf<To::I8> {
  using type = int8_t;
};
template <>
struct IntOf<To::U8> {
  using type = uint8_t;
};
template <>
struct IntOf<To::I16> {
  using type = int16_t;
};
template <>
struct IntOf<To::U16> {
  using type = uint16_t;
};
template <>
struct IntOf<To::I32> {
  using type = int32_t;
};

template <To T, bool Round, bool Scaled>
struct FromFloat {
  using S = float;
  using D = typename IntOf<T>::type;
  static constexpr int32_t B = 8;
  __m128 factor;
  __m128i Lanes(__m128 x) const {
    if constexpr (Scaled) x = _mm_mul_ps(x, factor);
    // The upper limit is needed because the conversion turns large positive values into -2^31.
    // Large negative values get the same result, which the packs correctly saturate to the
    // minimum. A NaN takes the limit and raises the invalid flag, which triggers the pass in
    // FloatToInt.
    if constexpr (T == To::I8) x = _mm_min_ps(x, _mm_set1_ps(127.0f));
    if constexpr (T == To::U8) x = _mm_min_ps(x, _mm_set1_ps(255.0f));
    if constexpr (T == To::I16) x = _mm_min_ps(x, _mm_set1_ps(32767.0f));
    // The maximum returns its second operand for a NaN, so NaN becomes 0 here and this target
    // needs no pass afterwards.
    if constexpr (T == To::U16) x = _mm_max_ps(x, _mm_setzero_ps());
    __m128i r = Round ? _mm_cvtps_epi32(x) : _mm_cvttps_epi32(x);
    // Moves the unsigned range into the signed one for the pack, and Block undoes it with 0x8000:
    // 40000 becomes 7232 and then 40000 again. An overflowed -2^31 wraps to a large positive
    // number and ends as 65535.
    if constexpr (T == To::U16) r = _mm_add_epi32(r, I32(-32768));
    // Compared as integers, bits above 0x4EFFFFFF mean a value of 2^31 or more. Its conversion
    // gave 0x80000000, and flipping all bits makes that 0x7FFFFFFF. Negative floats are negative
    // integers and do not match.
    if constexpr (T == To::I32) r = _mm_xor_si128(r, _mm_cmpgt_epi32(_mm_castps_si128(x), I32(0x4EFFFFFF)));
    return r;
  }
  template <bool AS, bool AD>
  void Block(const S* s, D* d) const {
    const __m128i a = Lanes(LoadPs<AS>(s)), b = Lanes(LoadPs<AS>(s + 4));
    if constexpr (T == To::I32) {
      StoreI<AD>(d, a), StoreI<AD>(d + 4, b);
    } else if constexpr (T == To::I8 || T == To::U8) {
      const __m128i w = _mm_packs_epi32(a, b);
      // Stores just the low 8 bytes, the eight results, with an instruction that needs no
      // alignment.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d), T == To::I8 ? _mm_packs_epi16(w, w) : _mm_packus_epi16(w, w));
    } else if constexpr (T == To::I16) {
      StoreI<AD>(d, _mm_packs_epi32(a, b));
    } else {
      StoreI<AD>(d, _mm_xor_si128(_mm_packs_epi32(a, b), _mm_set1_epi16(short(0x8000))));
    }
  }
};

template <bool Round, bool Scaled>
struct FromDouble {
  using S = double;
  using D = int32_t;
  static constexpr int32_t B = 4;
  __m128d factor;
  __m128i Lanes(__m128d x) const {
    if constexpr (Scaled) x = _mm_mul_pd(x, factor);
    // Limits the upper side alone, since the conversion already gives -2^31 for values below the
    // range. A NaN becomes 2147483647 here and is set to 0 by the pass in FloatToInt.
    x = _mm_min_pd(x, _mm_set1_pd(2147483647.0));
    return Round ? _mm_cvtpd_epi32(x) : _mm_cvttpd_epi32(x);
  }
  template <bool AS, bool AD>
  void Block(const S* s, D* d) const {
    StoreI<AD>(d, _mm_unpacklo_epi64(Lanes(LoadPd<AS>(s)), Lanes(LoadPd<AS>(s + 2))));
  }
};

// The rounding field, the invalid-operation flag and the denormals-are-zero bit of MXCSR.
constexpr uint32_t kMxcsrRounding = 0x6000, kMxcsrInvalid = 0x1, kMxcsrDaz = 0x40;

// Tests the bits as integers, so the check raises no floating-point flag and works at any address.
inline bool IsNan(const float* p) { return (Ld<uint32_t>(p) & 0x7FFFFFFFu) > 0x7F800000u; }
inline bool IsNan(const double* p) {
  const uint64_t u = Ld<uint64_t>(p);
  const uint32_t hi = uint32_t(u >> 32) & 0x7FFFFFFFu;
  // The mantissa of a double spans both words. With an upper word of exactly 0x7FF00000, the lower
  // word separates infinity (0) from NaN.
  return hi > 0x7FF00000u || (hi == 0x7FF00000u && uint32_t(u) != 0);
}

// The float-to-integer frame: rounding to nearest only when asked and not set
// already, the caller's own MXCSR word back when its rounding or invalid flag
// changed, and a pass that writes 0 for NaN sources when the invalid flag shows.
// Out of line, so that the conversions stay between the MXCSR reads and writes.
template <class C>
__attribute__((noinline)) void FrameApart(const C c, const typename C::S* s, typename C::D* d, int32_t len) {
  Frame(c, s, d, len);
}

template <template <bool, bool> class C, bool NanPass, class S, class D, class F>
void FloatToInt(const S* src, D* dst, int32_t len, int32_t roundMode, int32_t scaleFactor, F factor) {
  const uint32_t saved = _mm_getcsr();
  // MXCSR is written only if rounding to nearest is asked for and the caller uses another mode.
  // Denormals-are-zero is cleared in the same write.
  if (roundMode != 0 && (saved & kMxcsrRounding)) _mm_setcsr(saved & ~(kMxcsrRounding | kMxcsrDaz));
  // Rounding and scaling become template arguments here, so the loops hold no tests for them.
  if (roundMode != 0 && scaleFactor != 0)
    FrameApart(C<true, true>{factor}, src, dst, len);
  else if (roundMode != 0)
    FrameApart(C<true, false>{factor}, src, dst, len);
  else if (scaleFactor != 0)
    FrameApart(C<false, true>{factor}, src, dst, len);
  else
    FrameApart(C<false, false>{factor}, src, dst, len);
  const uint32_t now = _mm_getcsr();
  // Writing the saved word back also removes an invalid flag that the conversion raised. now keeps
  // that flag for the test below.
  if ((now ^ saved) & (kMxcsrRounding | kMxcsrInvalid)) _mm_setcsr(saved);
  // The flag can also come from an overflow or from the caller's own earlier work, so each source
  // element is tested and only NaN elements are overwritten.
  if (NanPass && (now & kMxcsrInvalid)) {
    for (int32_t i = 0; i < len; ++i)
      if (IsNan(src + i)) St<D>(dst + i, D(0));
  }
}

// Fixes the target type and leaves the two bool parameters open, the form that FloatToInt takes as
// its template argument.
template <To T>
struct FloatTo {
  template <bool R, bool Sc>
  using type = FromFloat<T, R, Sc>;
};

}  // namespace

// ---- kernels -----------------------------------------------------------------

__m128 EKV(VecScaleFactor32f)(int32_t n) {
  // Works in the lowest lane and spreads the result at the end. For n = 3 three halvings give
  // 0.125, and for n = -2 two doublings give 4.
  __m128 f = _mm_set_ss(1.0f);
  const __m128 step = _mm_set_ss(n > 0 ? 0.5f : 2.0f);
  // Counted in 64 bits, because the negation of the smallest int32 does not fit in 32.
  const int64_t count = n > 0 ? int64_t(n) : -int64_t(n);
  for (int64_t i = 0; i < count; ++i) {
    f = _mm_mul_ss(f, step);
    const uint32_t bits = uint32_t(_mm_cvtsi128_si32(_mm_castps_si128(f)));
    if (bits == 0 || bits == 0x7F800000u) break;  // further steps change nothing
  }
  return _mm_shuffle_ps(f, f, 0);
}

void EKV(VecConvert16sTo32fKernel)(const int16_t* src, float* dst, int32_t len) {
  Frame(From16<int16_t>{}, src, dst, len);
}
void EKV(VecConvert32sTo32fKernel)(const int32_t* src, float* dst, int32_t len) { Frame(From32s{}, src, dst, len); }
void EKV(VecConvert8sTo32f)(const int8_t* src, float* dst, int32_t len) { Frame(From8s{}, src, dst, len); }
void EKV(VecConvert8uTo32f)(const uint8_t* src, float* dst, int32_t len) { Frame(From8u{}, src, dst, len); }
void EKV(VecConvert16uTo32f)(const uint16_t* src, float* dst, int32_t len) { Frame(From16<uint16_t>{}, src, dst, len); }
void EKV(VecConvert32sTo64f)(const int32_t* src, double* dst, int32_t len) { Frame(From32sTo64f{}, src, dst, len); }

void EKV(VecConvert16sTo16f)(const int16_t* src, uint16_t* dst, int32_t len, int32_t roundMode) {
  Frame(From16sToHalf{roundMode != 0}, src, dst, len);
}
void EKV(VecConvert16fTo16s)(const uint16_t* src, int16_t* dst, int32_t len, int32_t roundMode, int32_t scaleFactor) {
  const bool round = roundMode != 0;
  // The class is chosen once for the whole vector: above 16, from -15 to 16, and below -15.
  if (scaleFactor > 16)
    Frame(FromHalfTo16s<HalfScale::Big>{round, scaleFactor}, src, dst, len);
  else if (scaleFactor >= -15)
    Frame(FromHalfTo16s<HalfScale::Mid>{round, scaleFactor}, src, dst, len);
  else
    Frame(FromHalfTo16s<HalfScale::Small>{round, scaleFactor}, src, dst, len);
}
void EKV(VecConvert16fTo32f)(const uint16_t* src, float* dst, int32_t len) { Frame(FromHalfTo32f{}, src, dst, len); }
void EKV(VecConvert32fTo16f)(const float* src, uint16_t* dst, int32_t len, int32_t roundMode) {
  Frame(FromFloatToHalf{roundMode != 0}, src, dst, len);
}

// The factor is computed before FloatToInt touches MXCSR, so it follows the caller's settings. The
// value 1 is a placeholder that the unscaled instantiations do not read.
#define EK_VEC_FLOAT_TO_INT(Name, T, Dst, NanPass)                                                  \
  void EKV(Name)(const float* src, Dst* dst, int32_t len, int32_t roundMode, int32_t scaleFactor) { \
    const __m128 factor = scaleFactor ? EKV(VecScaleFactor32f)(scaleFactor) : _mm_set1_ps(1.0f);    \
    FloatToInt<FloatTo<T>::template type, NanPass>(src, dst, len, roundMode, scaleFactor, factor);  \
  }
EK_VEC_FLOAT_TO_INT(VecConvert32fTo8s, To::I8, int8_t, true)
EK_VEC_FLOAT_TO_INT(VecConvert32fTo8u, To::U8, uint8_t, true)
EK_VEC_FLOAT_TO_INT(VecConvert32fTo16s, To::I16, int16_t, true)
EK_VEC_FLOAT_TO_INT(VecConvert32fTo16u, To::U16, uint16_t, false)
EK_VEC_FLOAT_TO_INT(VecConvert32fTo32s, To::I32, int32_t, true)
#undef EK_VEC_FLOAT_TO_INT

void EKV(VecConvert64fTo32s)(const double* src, int32_t* dst, int32_t len, int32_t roundMode, int32_t scaleFactor) {
  // The factor is built in single precision; widening a power of two to double is exact.
  const __m128d factor = scaleFactor ? _mm_cvtps_pd(EKV(VecScaleFactor32f)(scaleFactor)) : _mm_set1_pd(1.0);
  FloatToInt<FromDouble, true>(src, dst, len, roundMode, scaleFactor, factor);
}

// ---- entries -----------------------------------------------------------------

int32_t EKV(VecConvert16sTo32f)(const int16_t* src, float* dst, int32_t len) {
  // Null pointers are reported before a bad length, and nothing is written in either case.
  if (!src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  EKV(VecConvert16sTo32fKernel)(src, dst, len);
  return VecOk;
}
int32_t EKV(VecConvert32sTo32f)(const int32_t* src, float* dst, int32_t len) {
  if (!src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  EKV(VecConvert32sTo32fKernel)(src, dst, len);
  return VecOk;
}
