// The framework's own SSE kernels and their wrappers (baseline SSE2 code).
#include "vector/ek_sse_kernels.h"

#include <cmath>
#include <type_traits>

#define EK_VEC_LEVEL 1
#include "vector/ek_cpu.h"
#include "vector/ek_vec_arith_simd.h"
#include "vector/ek_vec_copy.h"

namespace {

using AlignedT = std::true_type;
using UnalignedT = std::false_type;

// The tag type picks the instruction at compile time. The aligned load faults on an address that
// is not a multiple of 16, so AlignedT may only come from Walk, after its alignment test.
template <class A>
inline __m128 L4(const float* p, A) {
  if constexpr (A::value)
    return _mm_load_ps(p);
  else
    return _mm_loadu_ps(p);
}

// Walks count floats: single elements until the lead pointer is 16-byte aligned,
// then Step floats per iteration (with aligned loads of the other operands when
// othersAligned(i) holds there), 4 floats per step for single-array kernels, and
// the rest one at a time. A lead that is not 4-byte aligned never aligns, so
// every element then takes the single path.
template <int Step, bool Single, class OthersAligned, class One, class Four>
inline void Walk(const void* lead, int32_t n, OthersAligned othersAligned, One one, Four four) {
  // One index runs through all phases, so each element is handled once and in ascending order.
  // With Step 16, n = 20 and a lead 8 bytes past a 16-byte boundary, elements 0 and 1 go singly,
  // 2..17 as one block, and 18 and 19 singly. A count of 0 or less does nothing.
  int32_t i = 0;
  while (i < n && ((Addr(lead) + 4u * uint32_t(i)) & 15)) one(i++);
  // The tag argument instantiates this body twice, so the choice between aligned and unaligned
  // loads costs nothing inside the loop.
  auto body = [&](auto al) {
    for (; i + Step <= n; i += Step) {
      for (int j = 0; j < Step; j += 4) four(i + j, al);
    }
    if constexpr (Single) {
      // Without this pass, kernels that have Single false leave up to Step - 1 trailing elements
      // to the single path, 15 for a Step of 16.
      for (; i + 4 <= n; i += 4) four(i, al);
    }
  };
  // One test is enough: each block moves all pointers by a multiple of 16 bytes, so their
  // alignment cannot change later in the loop.
  if (i < n && othersAligned(i))
    body(AlignedT{});
  else
    body(UnalignedT{});
  for (; i < n; ++i) one(i);
}

// Builds the test that Walk calls with the index where the blocks start. All the pointers must be
// 16-byte aligned at that same index, not at their beginning.
template <class... P>
inline auto AllAligned(P... ps) {
  return [=](int32_t i) { return ((((Addr(ps) + 4u * uint32_t(i)) & 15) == 0) && ...); };
}
// For kernels whose block code uses no aligned load on an array other than the lead.
constexpr auto kNoOthers = [](int32_t) { return true; };

inline float F(const float* p, int32_t i) { return Ld<float>(p + i); }
inline void SF(float* p, int32_t i, float v) { St(p + i, v); }

// ---- reductions ----------------------------------------------------------------

template <class Term1, class Term4>
float SumLanes(const float* x, int32_t n, Term1 t1, Term4 t4) {
  // Single elements add into lane 0 only, while blocks add into all four lanes. The split depends
  // on the address of x, so the last bits of a sum can differ between two copies of the same data.
  // An empty input gives 0.
  __m128 acc = _mm_setzero_ps();
  Walk<16, true>(
      x, n, kNoOthers, [&](int32_t i) { acc = _mm_add_ss(acc, _mm_set_ss(t1(F(x, i)))); },
      [&](int32_t i, auto) { acc = _mm_add_ps(acc, t4(_mm_load_ps(x + i))); });
  alignas(16) float l[4];
  _mm_store_ps(l, acc);
  // Lanes are paired 0 with 2 and 1 with 3, the same order as in EkDotProductSSE; another order
  // could round differently.
  return (l[0] + l[2]) + (l[1] + l[3]);
}

// Clears the sign bit only, so -0 becomes 0 and a NaN stays a NaN. Abs4 does the same for each
// lane.
inline float AbsF(float v) { return FromBits(Bits(v) & 0x7FFFFFFFu); }
inline __m128 Abs4(__m128 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }

// Lanes start as the first four elements; each step keeps the accumulated value
// only when strictly greater (Max) or less (Min) than the new one.
template <bool IsMax, bool IsAbs>
float Extreme(const float* x, int32_t n) {
  // The operand order matters for NaN: these instructions return the second operand when either
  // one is NaN. A NaN sample therefore enters the accumulator, and the next sample in that lane
  // replaces it.
  auto pick4 = [](__m128 acc, __m128 v) { return IsMax ? _mm_max_ps(acc, v) : _mm_min_ps(acc, v); };
  auto pick1 = [](__m128 acc, __m128 v) { return IsMax ? _mm_max_ss(acc, v) : _mm_min_ss(acc, v); };
  auto prep = [](__m128 v) { return IsAbs ? Abs4(v) : v; };
  // Reads four elements without looking at n, so callers must pass at least 4. The walk then
  // starts at the fifth element.
  __m128 acc = prep(_mm_loadu_ps(x));
  const float* y = x + 4;
  Walk<16, true>(
      y, n - 4, kNoOthers, [&](int32_t i) { acc = pick1(acc, prep(_mm_set_ss(F(y, i)))); },
      [&](int32_t i, auto) { acc = pick4(acc, prep(_mm_load_ps(y + i))); });
  // Folds lanes 2 and 3 onto 0 and 1, then lane 1 onto 0. For a maximum, lanes 3, 9, 5, 1 become
  // 5, 9 and then 9.
  const __m128 c = pick4(acc, _mm_movehl_ps(acc, acc));
  return _mm_cvtss_f32(pick1(c, _mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 1, 1, 1))));
}

// ---- complex -------------------------------------------------------------------

template <bool Accumulate>
void ComplexMul(float* dst, const float* a, const float* b, int32_t n) {
  if (n == 0) return;
  int32_t i = 0;
  // The odd elements are done first, so the block loop ends exactly at n. With n = 10, elements 0
  // and 1 go singly and the blocks start at 2 and 6.
  for (; (n - i) % 4 != 0; ++i) {
    // Both inputs are read completely before dst is written, here and in the block loop, so dst
    // may be the same array as a or b.
    const float ar = F(a, 2 * i), ai = F(a, 2 * i + 1), br = F(b, 2 * i), bi = F(b, 2 * i + 1);
    float re = ar * br - ai * bi, im = ar * bi + ai * br;
    if (Accumulate) re = re + F(dst, 2 * i), im = im + F(dst, 2 * i + 1);
    SF(dst, 2 * i, re);
    SF(dst, 2 * i + 1, im);
  }
  // A complex element takes 8 bytes and a block 32, so the alignment found here holds for the
  // remaining blocks. Only the plain stores depend on it; the loads accept any address.
  const bool alD = ((Addr(dst) + 8u * uint32_t(i)) & 15) == 0;
  for (; i < n; i += 4) {
    const __m128 a0 = _mm_loadu_ps(a + 2 * i), a1 = _mm_loadu_ps(a + 2 * i + 4);
    const __m128 b0 = _mm_loadu_ps(b + 2 * i), b1 = _mm_loadu_ps(b + 2 * i + 4);
    // Gathers the even floats (real parts) and the odd floats (imaginary parts) of four elements
    // into separate registers.
    const __m128 ar = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0)),
                 ai = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 br = _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0)),
                 bi = _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1));
    __m128 re = _mm_sub_ps(_mm_mul_ps(ar, br), _mm_mul_ps(ai, bi));
    __m128 im = _mm_add_ps(_mm_mul_ps(ar, bi), _mm_mul_ps(ai, br));
    // Puts the parts back into re, im order: lo holds elements 0 and 1 of the block, hi holds 2
    // and 3.
    __m128 lo = _mm_unpacklo_ps(re, im), hi = _mm_unpackhi_ps(re, im);
    if (Accumulate) {
      lo = _mm_add_ps(lo, _mm_loadu_ps(dst + 2 * i));
      hi = _mm_add_ps(hi, _mm_loadu_ps(dst + 2 * i + 4));
    }
    if (alD) {
      _mm_store_ps(dst + 2 * i, lo);
      _mm_store_ps(dst + 2 * i + 4, hi);
    } else {
      _mm_storeu_ps(dst + 2 * i, lo);
      _mm_storeu_ps(dst + 2 * i + 4, hi);
    }
  }
}

// ---- conversions ---------------------------------------------------------------

inline int32_t RoundToInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }
// The maximum is taken first with the limit as second operand, so a NaN comes out as low. If low
// is above high, the result is high. Clamp4 keeps the same order, so both paths agree.
inline float ClampF(float v, float low, float high) {
  return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_set_ss(low)), _mm_set_ss(high)));
}
inline __m128 Clamp4(__m128 v, __m128 low, __m128 high) { return _mm_min_ps(_mm_max_ps(v, low), high); }

// Low 16 bits of four 32-bit lanes, into the low 8 bytes.
inline __m128i Low16(__m128i v) {
  // The shifts sign-extend the low 16 bits, so the saturating pack that follows has nothing to
  // saturate. 40000 thus wraps to -25536, just as the int16_t cast does in the single path.
  v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
  return _mm_packs_epi32(v, v);
}

template <bool Clamp>
void To16(int16_t* dst, const float* src, int32_t n, float scale, float low, float high) {
  // The limits apply before scaling, so they are in source units. With a scale of 32768 an
  // unclamped 1.0 becomes 32768 and wraps to -32768; a high limit of 32767 / 32768 avoids that.
  // Rounding follows the current SSE mode, by default to nearest even.
  const __m128 s4 = _mm_set1_ps(scale), lo4 = _mm_set1_ps(low), hi4 = _mm_set1_ps(high);
  Walk<4, false>(
      src, n, kNoOthers,
      [&](int32_t i) {
        const float v = Clamp ? ClampF(F(src, i), low, high) : F(src, i);
        St<int16_t>(dst + i, static_cast<int16_t>(RoundToInt(v * scale)));
      },
      [&](int32_t i, auto) {
        __m128 v = _mm_load_ps(src + i);
        if (Clamp) v = Clamp4(v, lo4, hi4);
        // The store writes just 8 bytes, the four converted samples, so nothing past the block in
        // dst is touched.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), Low16(_mm_cvtps_epi32(_mm_mul_ps(v, s4))));
      });
}

template <bool Clamp>
void To32(int32_t* dst, const float* src, int32_t n, float scale, float low, float high) {
  // No wrapping here: a product outside the int32_t range, or a NaN, converts to INT32_MIN. A
  // sample of 1.0 with a scale of 2^31 therefore becomes the most negative value unless the upper
  // limit prevents it.
  const __m128 s4 = _mm_set1_ps(scale), lo4 = _mm_set1_ps(low), hi4 = _mm_set1_ps(high);
  Walk<4, false>(
      src, n, kNoOthers,
      [&](int32_t i) {
        const float v = Clamp ? ClampF(F(src, i), low, high) : F(src, i);
        St<int32_t>(dst + i, RoundToInt(v * scale));
      },
      [&](int32_t i, auto) {
        __m128 v = _mm_load_ps(src + i);
        if (Clamp) v = Clamp4(v, lo4, hi4);
        // Only src is aligned by the walk, so dst is stored without any alignment demand.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_cvtps_epi32(_mm_mul_ps(v, s4)));
      });
}

// ---- matrix mixes --------------------------------------------------------------

template <bool Gain, bool Add>
void MatrixMix(float* outL, float* outR, const float* inL, const float* inR, const float* gains, int32_t n, float a,
               float b, float c, float d) {
  const __m128 a4 = _mm_set1_ps(a), b4 = _mm_set1_ps(b), c4 = _mm_set1_ps(c), d4 = _mm_set1_ps(d);
  // Without gains, inR is passed twice: both arms of the conditional need the same closure type,
  // and the unused gains pointer must not influence the alignment test.
  auto others = Gain ? AllAligned(inL, inR, gains) : AllAligned(inL, inR, inR);
  Walk<4, false>(
      outL, n, others,
      [&](int32_t i) {
        // Both inputs are read before either output is written, so the mix can run in place on the
        // same two channel arrays.
        float l = F(inL, i), r = F(inR, i);
        if (Gain) l = l * F(gains, i), r = r * F(gains, i);
        // a and b feed the left output, c and d the right one. With l = 2, r = 6, a = 1, b = 0.5,
        // c = 0 and d = 1 the outputs are L = 5 and R = 6.
        float L = l * a + r * b, R = l * c + r * d;
        if (Add) L = L + F(outL, i), R = R + F(outR, i);
        SF(outL, i, L);
        SF(outR, i, R);
      },
      [&](int32_t i, auto al) {
        __m128 l = L4(inL + i, al), r = L4(inR + i, al);
        if (Gain) {
          const __m128 g = L4(gains + i, al);
          l = _mm_mul_ps(l, g), r = _mm_mul_ps(r, g);
        }
        __m128 L = _mm_add_ps(_mm_mul_ps(l, a4), _mm_mul_ps(r, b4));
        __m128 R = _mm_add_ps(_mm_mul_ps(l, c4), _mm_mul_ps(r, d4));
        // outL is the lead and therefore aligned here. outR is not part of the alignment test, so
        // its loads and stores must stay unaligned.
        if (Add) L = _mm_add_ps(L, _mm_load_ps(outL + i)), R = _mm_add_ps(R, _mm_loadu_ps(outR + i));
        _mm_store_ps(outL + i, L);
        _mm_storeu_ps(outR + i, R);
      });
}

// ---- interpolating readers -----------------------------------------------------

template <class T, bool Cubic>
void Interpolate(const double* position, const double* step, int32_t n, const T* src, float* dst, int32_t highest,
                 double gain) {
  // The running position is local and not written back; a caller that continues in the next block
  // has to advance its own position.
  double pos = *position;
  for (int32_t o = 0; o < n; ++o) {
    int64_t i = static_cast<int64_t>(pos);
    // Only the index stops at highest. The fraction t keeps growing past 1, so later outputs
    // continue the curve of that last segment.
    if (i > highest) i = highest;
    const double t = pos - static_cast<double>(i);
    pos += *step;
    // Reads one element past the index, so src needs a readable element at highest + 1.
    const double y0 = Ld<T>(src + i), y1 = Ld<T>(src + i + 1);
    double v;
    if constexpr (Cubic) {
      // The cubic form also reads one element before the index and two after it, so src needs
      // readable neighbours on both sides, up to highest + 2.
      const double ym1 = Ld<T>(src + i - 1), y2 = Ld<T>(src + i + 2);
      // A cubic through y0 and y1 whose end slopes are half the difference of the neighbours. For
      // the samples 0, 0, 1, 1 and t = 0.5: m0 = 0.5, w = -0.5, a = -1, b = -1.5 and v = 0.5.
      const double m0 = 0.5 * (y1 - ym1);
      const double w = m0 + (y0 - y1);
      const double a = (0.5 * (y2 - y0) + w) + (y0 - y1);
      const double b = a + w;
      v = ((a * t - b) * t + m0) * t + y0;
    } else {
      v = (1.0 - t) * y0 + t * y1;
    }
    if (gain != 1.0) v = v * gain;
    SF(dst, o, static_cast<float>(v));
  }
}

// ---- biquads -------------------------------------------------------------------

template <class C, class In, class Out>
void Biquad(const C* k, C* state, const In* src, Out* dst, int32_t n) {
  // s0 and s1 are the input and output of two samples ago, s2 and s3 those of the previous sample.
  // A caller that prepares or clears the state must follow this order.
  C s0 = state[0], s1 = state[1], s2 = state[2], s3 = state[3];
  const C offset = static_cast<C>(1e-15);
  for (int32_t i = 0; i < n; ++i) {
    const C x = static_cast<C>(Ld<In>(src + i));
    // The feedback terms k[2] and k[4] are added, so the coefficients must already carry the sign
    // that this form needs.
    C y = ((k[1] * s0 + k[3] * s2) + (k[2] * s1 + k[4] * s3)) + k[0] * x;
    // The tiny offset also enters the feedback through s3. It keeps a decaying filter from
    // settling into denormal numbers, which are slow on many processors.
    y = y + offset;
    St<Out>(dst + i, static_cast<Out>(y));
    // The history keeps y in the precision of C, before the narrowing to Out, so float output does
    // not add rounding error to the feedback of a double filter.
    s0 = s2, s1 = s3, s2 = x, s3 = y;
  }
  // Saving the history lets the next block continue seamlessly: two calls of 32 samples give the
  // same output as one call of 64.
  state[0] = s0, state[1] = s1, state[2] = s2, state[3] = s3;
}

// ---- ramps ---------------------------------------------------------------------

template <class Out, class Value>
void Ramp(Out* out, const double* start, const double* step, int32_t count, Value value) {
  // x grows by repeated addition, so rounding adds up along the ramp, and *start is not updated.
  // The loop ends on equality, so count must not be negative. Start 0, step 0.25 and count 4
  // evaluate at 0, 0.25, 0.5 and 0.75.
  double x = *start;
  for (int32_t i = 0; i != count; ++i) {
    St<Out>(out + i, static_cast<Out>(value(x)));
    x = x + *step;
  }
}

// Coefficients run from the highest power down: k[0] belongs to x^3 and k[3] is the constant.
// Quadratic and Quartic use the same order.
inline double Cubic(const double* k, double x) {
  const double x2 = x * x, x3 = x2 * x;
  return ((k[2] * x + k[3]) + k[0] * x3) + k[1] * x2;
}
inline double Quadratic(const double* k, double x) { return (k[1] * x + k[2]) + k[0] * (x * x); }
inline double QuadraticSqrt(const double* k, const double* s, double x) {
  const double u = s[2] * x + s[1];
  // A negative or NaN radicand counts as 0, so t is then just s[0]. The quadratic is evaluated at
  // t, not at x.
  const double t = std::sqrt(u > 0.0 ? u : 0.0) * s[3] + s[0];
  return (k[1] * t + k[2]) + k[0] * (t * t);
}
inline double Quartic(const double* k, double x) {
  const double x2 = x * x, x3 = x2 * x, x4 = x3 * x;
  return (((k[3] * x + k[4]) + k[2] * x2) + k[0] * x4) + k[1] * x3;
}

}  // namespace

// ---- wrappers ----------------------------------------------------------------------

void EkAddScalar(float* data, int32_t count, float value) {
  // The choice depends on the flag that EkDetectCpuFeatures sets. The plain loop computes in
  // double and rounds once when storing.
  if (EkCpuHasSse) return EkAddScalarSSE(data, count, value);
  for (int32_t i = 0; i < count; ++i) SF(data, i, static_cast<float>(double(F(data, i)) + value));
}
void EkMulScalar(float* data, int32_t count, float value) {
  if (EkCpuHasSse) return EkMulScalarSSE(data, count, value);
  for (int32_t i = 0; i < count; ++i) SF(data, i, static_cast<float>(double(F(data, i)) * value));
}
void EkScaledCopy(float* dst, const float* src, int32_t count, float gain) {
  if (EkCpuHasSse) return EkScaledCopySSE(dst, src, count, gain);
  for (int32_t i = 0; i < count; ++i) SF(dst, i, static_cast<float>(double(F(src, i)) * gain));
}
void EkScaledAdd(float* dst, const float* src, int32_t count, float gain) {
  if (EkCpuHasSse) return EkScaledAddSSE(dst, src, count, gain);
  // Product and sum are formed in double and rounded once, while EkScaledAddSSE rounds the float
  // product first. The two paths can therefore differ in the last bit.
  for (int32_t i = 0; i < count; ++i) SF(dst, i, static_cast<float>(double(F(src, i)) * gain + F(dst, i)));
}
void EkMix(float* dst, const float* a, float gainA, const float* b, float gainB, int32_t count) {
  if (EkCpuHasSse) return EkMixSSE(dst, a, gainA, b, gainB, count);
  for (int32_t i = 0; i < count; ++i) {
    SF(dst, i, static_cast<float>(double(F(a, i)) * gainA + double(F(b, i)) * gainB));
  }
}

// ---- reductions --------------------------------------------------------------------

void EkMaxSSE(const float* src, int32_t count, float* out) { *out = Extreme<true, false>(src, count); }
// Like the other Extreme kernels, needs a count of at least 4.
void EkMinSSE(const float* src, int32_t count, float* out) { *out = Extreme<false, false>(src, count); }
void EkMaxAbsSSE(const float* src, int32_t count, float* out) { *out = Extreme<true, true>(src, count); }
void EkMinMaxSSE(const float* src, int32_t count, float* outMin, float* outMax) {
  // Both extremes start from the first four elements, so count must be at least 4. One pass then
  // updates both, with the same operand order as Extreme.
  __m128 lo = _mm_loadu_ps(src), hi = lo;
  const float* y = src + 4;
  Walk<16, true>(
      y, count - 4, kNoOthers,
      [&](int32_t i) {
        const __m128 v = _mm_set_ss(F(y, i));
        lo = _mm_min_ss(lo, v), hi = _mm_max_ss(hi, v);
      },
      [&](int32_t i, auto) {
        const __m128 v = _mm_load_ps(y + i);
        lo = _mm_min_ps(lo, v), hi = _mm_max_ps(hi, v);
      });
  // The same fold as in Extreme, done once for each result: upper lanes onto lower ones, then lane
  // 1 onto lane 0.
  const __m128 cl = _mm_min_ps(lo, _mm_movehl_ps(lo, lo)), ch = _mm_max_ps(hi, _mm_movehl_ps(hi, hi));
  *outMin = _mm_cvtss_f32(_mm_min_ss(cl, _mm_shuffle_ps(cl, cl, _MM_SHUFFLE(1, 1, 1, 1))));
  *outMax = _mm_cvtss_f32(_mm_max_ss(ch, _mm_shuffle_ps(ch, ch, _MM_SHUFFLE(1, 1, 1, 1))));
}
void EkSumSSE(const float* src, int32_t count, float* out) {
  *out = SumLanes(
      src, count, [](float v) { return v; }, [](__m128 v) { return v; });
}
void EkSumAbsSSE(const float* src, int32_t count, float* out) { *out = SumLanes(src, count, AbsF, Abs4); }
void EkSumSquaresSSE(const float* src, int32_t count, float* out) {
  *out = SumLanes(
      src, count, [](float v) { return v * v; }, [](__m128 v) { return _mm_mul_ps(v, v); });
}
void EkDotProductSSE(const float* a, const float* b, int32_t count, float* out) {
  __m128 acc = _mm_setzero_ps();
  // b is the lead and gets the aligned loads; a is loaded according to the alignment test. Up to
  // 15 trailing products are added to lane 0 only.
  Walk<16, false>(
      b, count, AllAligned(a), [&](int32_t i) { acc = _mm_add_ss(acc, _mm_set_ss(F(a, i) * F(b, i))); },
      [&](int32_t i, auto al) { acc = _mm_add_ps(acc, _mm_mul_ps(L4(a + i, al), _mm_load_ps(b + i))); });
  alignas(16) float l[4];
  _mm_store_ps(l, acc);
  *out = (l[0] + l[2]) + (l[1] + l[3]);
}

// ---- element-wise ------------------------------------------------------------------

#define EK_SSE_UNARY(name, expr1, expr4, ...)          \
  void name(float* data, int32_t count, __VA_ARGS__) { \
    Walk<16, true>(                                    \
        data, count, kNoOthers,                        \
        [&](int32_t i) {                               \
          const float x = F(data, i);                  \
          SF(data, i, expr1);                          \
        },                                             \
        [&](int32_t i, auto) {                         \
          const __m128 x = _mm_load_ps(data + i);      \
          _mm_store_ps(data + i, expr4);               \
        });                                            \
  }

// In these macros expr1 sees the operands as floats and expr4 as four lanes. Both must compute the
// same function in the same order of operations, since the address of the lead decides which one
// handles an element.
EK_SSE_UNARY(EkAddScalarSSE, x + value, _mm_add_ps(x, _mm_set1_ps(value)), float value)
EK_SSE_UNARY(EkMulScalarSSE, x* value, _mm_mul_ps(x, _mm_set1_ps(value)), float value)
EK_SSE_UNARY(EkClampSSE, ClampF(x, low, high), Clamp4(x, _mm_set1_ps(low), _mm_set1_ps(high)), float low, float high)
#undef EK_SSE_UNARY

// dst = f(dst, s) with one source.
#define EK_SSE_BINARY(name, step, expr1, expr4, ...)                                  \
  void name(float* dst, const float* src, int32_t count __VA_OPT__(, ) __VA_ARGS__) { \
    Walk<step, false>(                                                                \
        dst, count, AllAligned(src),                                                  \
        [&](int32_t i) {                                                              \
          const float d = F(dst, i), s = F(src, i);                                   \
          SF(dst, i, expr1);                                                          \
        },                                                                            \
        [&](int32_t i, auto al) {                                                     \
          const __m128 d = _mm_load_ps(dst + i), s = L4(src + i, al);                 \
          (void)d;                                                                    \
          _mm_store_ps(dst + i, expr4);                                               \
        });                                                                           \
  }

EK_SSE_BINARY(EkAddSSE, 16, d + s, _mm_add_ps(d, s))
EK_SSE_BINARY(EkSubtractSSE, 16, d - s, _mm_sub_ps(d, s))
EK_SSE_BINARY(EkScaledCopySSE, 16, ((void)d, s* gain), _mm_mul_ps(s, _mm_set1_ps(gain)), float gain)
EK_SSE_BINARY(EkScaledAddSSE, 16, s* gain + d, _mm_add_ps(_mm_mul_ps(s, _mm_set1_ps(gain)), d), float gain)
EK_SSE_BINARY(EkDecayPeakSSE, 4, _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(d* factor + offset), _mm_set_ss(s))),
              _mm_max_ps(_mm_add_ps(_mm_mul_ps(d, _mm_set1_ps(factor)), _mm_set1_ps(offset)), s), float factor,
              float offset)
#undef EK_SSE_BINARY

// dst = f(dst, a, b) with two sources.
#define EK_SSE_TERNARY(name, expr1, expr4, ...)                                                     \
  void name(float* dst, const float* a, const float* b, int32_t count __VA_OPT__(, ) __VA_ARGS__) { \
    Walk<16, false>(                                                                                \
        dst, count, AllAligned(a, b),                                                               \
        [&](int32_t i) {                                                                            \
          const float d = F(dst, i), x = F(a, i), y = F(b, i);                                      \
          (void)d;                                                                                  \
          SF(dst, i, expr1);                                                                        \
        },                                                                                          \
        [&](int32_t i, auto al) {                                                                   \
          const __m128 d = _mm_load_ps(dst + i), x = L4(a + i, al), y = L4(b + i, al);              \
          (void)d;                                                                                  \
          _mm_store_ps(dst + i, expr4);                                                             \
        });                                                                                         \
  }

EK_SSE_TERNARY(EkMulSSE, x* y, _mm_mul_ps(x, y))
EK_SSE_TERNARY(EkMulScaledSSE, (x * y) * gain, _mm_mul_ps(_mm_mul_ps(x, y), _mm_set1_ps(gain)), float gain)
EK_SSE_TERNARY(EkMulAddSSE, x* y + d, _mm_add_ps(_mm_mul_ps(x, y), d))
EK_SSE_TERNARY(EkMulScaledAddSSE, (x * y) * gain + d, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(x, y), _mm_set1_ps(gain)), d),
               float gain)
#undef EK_SSE_TERNARY

void EkMixSSE(float* dst, const float* a, float gainA, const float* b, float gainB, int32_t count) {
  // The gains are spread over four lanes once, outside the loop. dst is the lead, while a and b
  // are only tested for alignment.
  const __m128 ga = _mm_set1_ps(gainA), gb = _mm_set1_ps(gainB);
  Walk<16, false>(
      dst, count, AllAligned(a, b), [&](int32_t i) { SF(dst, i, F(a, i) * gainA + F(b, i) * gainB); },
      [&](int32_t i, auto al) {
        _mm_store_ps(dst + i, _mm_add_ps(_mm_mul_ps(L4(a + i, al), ga), _mm_mul_ps(L4(b + i, al), gb)));
      });
}

void EkScaledCopy2SSE(float* dst1, float* dst2, const float* src, int32_t count, float gain) {
  const __m128 g = _mm_set1_ps(gain);
  Walk<16, false>(
      dst1, count, AllAligned(src),
      [&](int32_t i) {
        // The product is computed before either store, and both destinations receive the identical
        // value.
        const float v = F(src, i) * gain;
        SF(dst1, i, v);
        SF(dst2, i, v);
      },
      [&](int32_t i, auto al) {
        const __m128 v = _mm_mul_ps(L4(src + i, al), g);
        _mm_store_ps(dst1 + i, v);
        // Only dst1 is aligned by the walk and only src is tested, so dst2 is stored at any
        // alignment.
        _mm_storeu_ps(dst2 + i, v);
      });
}

void EkScaledAdd2SSE(float* dst1, float* dst2, const float* src, int32_t count, float gain) {
  const __m128 g = _mm_set1_ps(gain);
  // The smaller step of 8 leaves at most 7 trailing elements to the single path, against 15 in the
  // kernels with 16.
  Walk<8, false>(
      dst1, count, AllAligned(src),
      [&](int32_t i) {
        const float v = F(src, i) * gain;
        SF(dst1, i, v + F(dst1, i));
        SF(dst2, i, v + F(dst2, i));
      },
      [&](int32_t i, auto al) {
        const __m128 v = _mm_mul_ps(L4(src + i, al), g);
        _mm_store_ps(dst1 + i, _mm_add_ps(v, _mm_load_ps(dst1 + i)));
        // dst2 takes no part in the alignment test, so both its load and its store are unaligned.
        _mm_storeu_ps(dst2 + i, _mm_add_ps(v, _mm_loadu_ps(dst2 + i)));
      });
}

void EkMulScaled2SSE(float* dst1, float* dst2, const float* a, const float* b, int32_t count, float gain) {
  const __m128 g = _mm_set1_ps(gain);
  Walk<16, false>(
      dst1, count, AllAligned(a, b),
      [&](int32_t i) {
        // a * b is formed first and then scaled, as in the block path; multiplying the gain in
        // earlier could change the rounding.
        const float v = (F(a, i) * F(b, i)) * gain;
        SF(dst1, i, v);
        SF(dst2, i, v);
      },
      [&](int32_t i, auto al) {
        const __m128 v = _mm_mul_ps(_mm_mul_ps(L4(a + i, al), L4(b + i, al)), g);
        _mm_store_ps(dst1 + i, v);
        _mm_storeu_ps(dst2 + i, v);
      });
}

void EkMulScaledAdd2SSE(float* dst1, float* dst2, const float* a, const float* b, int32_t count, float gain) {
  const __m128 g = _mm_set1_ps(gain);
  Walk<16, false>(
      dst1, count, AllAligned(a, b),
      [&](int32_t i) {
        const float v = (F(a, i) * F(b, i)) * gain;
        SF(dst1, i, v + F(dst1, i));
        SF(dst2, i, v + F(dst2, i));
      },
      [&](int32_t i, auto al) {
        const __m128 v = _mm_mul_ps(_mm_mul_ps(L4(a + i, al), L4(b + i, al)), g);
        // The old contents are read just before the store at the same place, so the sum builds on
        // whatever dst1 and dst2 held at entry.
        _mm_store_ps(dst1 + i, _mm_add_ps(v, _mm_load_ps(dst1 + i)));
        _mm_storeu_ps(dst2 + i, _mm_add_ps(v, _mm_loadu_ps(dst2 + i)));
      });
}

// ---- complex -----------------------------------------------------------------------

void EkComplexMulSSE(float* dst, const float* a, const float* b, int32_t count) { ComplexMul<false>(dst, a, b, count); }
void EkComplexMulAddSSE(float* dst, const float* a, const float* b, int32_t count) {
  ComplexMul<true>(dst, a, b, count);
}

void EkMagnitudeSSE(float* dst, const float* src, int32_t count) {
  int32_t i = 0;
  // src holds 2 * count floats. Writing never overtakes reading, since element i is stored at i
  // but read from 2 * i, so dst may be the same array as src.
  for (; i + 4 <= count; i += 4) {
    const __m128 v0 = _mm_loadu_ps(src + 2 * i), v1 = _mm_loadu_ps(src + 2 * i + 4);
    const __m128 re = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 im = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
    // The squares are formed in float, so parts beyond about 1.8e19 overflow and give infinity.
    // The pair 3, 4 gives 5.
    _mm_storeu_ps(dst + i, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(im, im), _mm_mul_ps(re, re))));
  }
  for (; i < count; ++i) {  // the last count mod 4 elements as well
    const float re = F(src, 2 * i), im = F(src, 2 * i + 1);
    SF(dst, i, SqrtF(im * im + re * re));
  }
}

// ---- conversions -------------------------------------------------------------------

void EkConvert16sTo32fSSE(float* dst, const int16_t* src, int32_t count, float scale) {
  const __m128 s4 = _mm_set1_ps(scale);
  Walk<4, false>(
      dst, count, kNoOthers, [&](int32_t i) { SF(dst, i, static_cast<float>(Ld<int16_t>(src + i)) * scale); },
      [&](int32_t i, auto) {
        // Loads only 8 bytes, four samples, so the last block does not read beyond src.
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
        // Pairing each sample with itself puts it into the upper half of a 32-bit lane, and the
        // arithmetic shift brings it down with its sign: 0xFFFE becomes 0xFFFEFFFE and then -2.
        const __m128i v = _mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16);
        _mm_store_ps(dst + i, _mm_mul_ps(_mm_cvtepi32_ps(v), s4));
      });
}

// A float holds 24 significant bits, so larger integers are rounded before scaling: 16777217
// becomes 16777216.
void EkConvert32sTo32fSSE(float* dst, const int32_t* src, int32_t count, float scale) {
  const __m128 s4 = _mm_set1_ps(scale);
  Walk<4, false>(
      dst, count, kNoOthers,
      [&](int32_t i) { SF(dst, i, _mm_cvtss_f32(_mm_cvtsi32_ss(_mm_setzero_ps(), Ld<int32_t>(src + i))) * scale); },
      [&](int32_t i, auto) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_store_ps(dst + i, _mm_mul_ps(_mm_cvtepi32_ps(v), s4));
      });
}

void EkConvert32fTo16sSSE(int16_t* dst, const float* src, int32_t count, float scale) {
  // The two zeros are placeholders for limits that the unclamped form never applies, so large
  // values wrap as described in To16.
  To16<false>(dst, src, count, scale, 0, 0);
}
void EkConvert32fTo32sSSE(int32_t* dst, const float* src, int32_t count, float scale) {
  To32<false>(dst, src, count, scale, 0, 0);
}
void EkConvert32fTo16sClampSSE(int16_t* dst, const float* src, int32_t count, float scale, float low, float high) {
  To16<true>(dst, src, count, scale, low, high);
}
void EkConvert32fTo32sClampSSE(int32_t* dst, const float* src, int32_t count, float scale, float low, float high) {
  To32<true>(dst, src, count, scale, low, high);
}

// ---- matrix mixes ------------------------------------------------------------------

void EkMatrixMixSSE(float* outL, float* outR, const float* inL, const float* inR, int32_t count, float a, float b,
                    float c, float d) {
  // The null gains pointer is never read, because the Gain parameter is false.
  MatrixMix<false, false>(outL, outR, inL, inR, nullptr, count, a, b, c, d);
}
void EkMatrixMixGainSSE(float* outL, float* outR, const float* inL, const float* inR, const float* gains, int32_t count,
                        float a, float b, float c, float d) {
  MatrixMix<true, false>(outL, outR, inL, inR, gains, count, a, b, c, d);
}
void EkMatrixMixAddSSE(float* outL, float* outR, const float* inL, const float* inR, int32_t count, float a, float b,
                       float c, float d) {
  MatrixMix<false, true>(outL, outR, inL, inR, nullptr, count, a, b, c, d);
}
void EkMatrixMixGainAddSSE(float* outL, float* outR, const float* inL, const float* inR, const float* gains,
                           int32_t count, float a, float b, float c, float d) {
  MatrixMix<true, true>(outL, outR, inL, inR, gains, count, a, b, c, d);
}

// ---- interpolating readers ---------------------------------------------------------

void EkInterpolateCubicSSE(const double* position, const double* step, int32_t count, const float* src, float* dst,
                           int32_t highest) {
  Interpolate<float, true>(position, step, count, src, dst, highest, 1.0);
}
void EkInterpolateCubic16sSSE(const double* position, const double* step, int32_t count, const int16_t* src, float* dst,
                              int32_t highest) {
  // The factor maps the 16-bit range to -1 up to just below 1, and is applied after interpolation.
  Interpolate<int16_t, true>(position, step, count, src, dst, highest, 1.0 / 32768.0);
}
void EkInterpolateLinear16sSSE(const double* position, const double* step, int32_t count, const int16_t* src,
                               float* dst, int32_t highest) {
  // The linear form reads only the elements at the index and one above it, so it may start at
  // position 0 without an element before src.
  Interpolate<int16_t, false>(position, step, count, src, dst, highest, 1.0 / 32768.0);
}

// ---- biquads -----------------------------------------------------------------------

void EkBiquadSSE(const float* coef, float* state, const float* src, float* dst, int32_t count) {
  Biquad<float, float, float>(coef, state, src, dst, count);
}
void EkBiquadDoubleStateSSE(const double* coef, double* state, const float* src, float* dst, int32_t count) {
  // The samples are float, but coefficients, arithmetic and history are double, so state must
  // point to four doubles.
  Biquad<double, float, float>(coef, state, src, dst, count);
}
void EkBiquadDoubleSSE(const double* coef, double* state, const double* src, double* dst, int32_t count) {
  Biquad<double, double, double>(coef, state, src, dst, count);
}

// ---- ramps -------------------------------------------------------------------------

void EkEvalCubicRampSSE(const double* k, double* out, const double* start, const double* step, int32_t count) {
  // Ramp takes the element type from out, so the double and Float versions share the same double
  // arithmetic and differ only in the final cast.
  Ramp(out, start, step, count, [k](double x) { return Cubic(k, x); });
}
void EkEvalCubicRampFloatSSE(const double* k, float* out, const double* start, const double* step, int32_t count) {
  Ramp(out, start, step, count, [k](double x) { return Cubic(k, x); });
}
void EkEvalQuadraticRampSSE(const double* k, double* out, const double* start, const double* step, int32_t count) {
  Ramp(out, start, step, count, [k](double x) { return Quadratic(k, x); });
}
void EkEvalQuadraticRampFloatSSE(const double* k, float* out, const double* start, const double* step, int32_t count) {
  Ramp(out, start, step, count, [k](double x) { return Quadratic(k, x); });
}
void EkEvalQuadraticSqrtRampSSE(const double* k, const double* s, double* out, const double* start, const double* step,
                                int32_t count) {
  // k holds the three quadratic coefficients and s the four numbers for the square root; both are
  // read afresh for each element.
  Ramp(out, start, step, count, [k, s](double x) { return QuadraticSqrt(k, s, x); });
}
void EkEvalQuadraticSqrtRampFloatSSE(const double* k, const double* s, float* out, const double* start,
                                     const double* step, int32_t count) {
  Ramp(out, start, step, count, [k, s](double x) { return QuadraticSqrt(k, s, x); });
}
void EkEvalQuarticRampSSE(const double* k, double* out, const double* start, const double* step, int32_t count) {
  Ramp(out, start, step, count, [k](double x) { return Quartic(k, x); });
}
void EkEvalQuarticRampFloatSSE(const double* k, float* out, const double* start, const double* step, int32_t count) {
  Ramp(out, start, step, count, [k](double x) { return Quartic(k, x); });
}

// ---- resampling --------------------------------------------------------------------

void ResampleLinear(float* dst, int32_t n, const float* src, int32_t m) {
  // Both counts must be at least 1. This case fills dst with the first source element, copied as
  // raw bits, and also keeps n - 1 from being a zero divisor below.
  if (m == 1 || n == 1) {
    VecSet32(Ld<uint32_t>(src), dst, n);
    return;
  }
  if (m == n) {
    VecCopy32(src, dst, n);
    return;
  }
  // The step makes the first and last elements of both arrays coincide. With m = 3 and n = 5 it is
  // 0.5, and the source 0, 10, 20 becomes 0, 5, 10, 15, 20.
  const double step = double(m - 1) / double(n - 1);
  SF(dst, 0, F(src, 0));
  double p = step;
  for (int32_t i = 1; i <= n - 2; ++i) {
    int32_t j = static_cast<int32_t>(p);
    if (j > m - 2) j = m - 2;  // keeps s[j + 1] inside the source
    // The fraction is taken from the limited index, so a position that rounding pushed slightly
    // too far still belongs to the last source pair.
    const double f = p - j;
    SF(dst, i, static_cast<float>((1.0 - f) * F(src, j) + f * F(src, j + 1)));
    p = p + step;
  }
  // The last element is copied directly, so rounding accumulated in p cannot shift the end point.
  SF(dst, n - 1, F(src, m - 1));
}
