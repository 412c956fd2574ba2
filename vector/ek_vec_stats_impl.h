// Statistics kernels and entries, compiled once per SIMD variant: the variant file
// defines EK_VEC_TAG and EK_VEC_LEVEL (1 Sse2 ... 5 Avx) and includes this header.
//
// Operand order matters: Ext(a, b) is the SSE max (min), which returns b when the
// two are equal or either is NaN. Accumulators come first, so a NaN element
// becomes its lane's value; the index searches put the element first, so they
// never take a NaN element.
#include <climits>
#include <type_traits>

#include "vector/ek_vec_arith_simd.h"
#include "vector/ek_vec_stats.h"
#include "vector/ek_vec_status.h"

namespace {

// Max is fixed at compile time, so one template body serves both the maximum and the minimum.
// Because b also wins when a is NaN, a NaN accumulator lasts only until the next element: with the
// accumulator first, the inputs 9, NaN, 2 leave the lane at 9, then NaN, then 2.
template <bool Max>
inline __m128 Ext(__m128 a, __m128 b) {
  return Max ? _mm_max_ps(a, b) : _mm_min_ps(a, b);
}
// Only lane 0 is compared; lanes 1 to 3 are copied from a. Passing the accumulator first therefore
// keeps its upper lanes intact while single elements are folded in.
template <bool Max>
inline __m128 ExtSs(__m128 a, __m128 b) {
  return Max ? _mm_max_ss(a, b) : _mm_min_ss(a, b);
}
template <bool Max>
inline __m128d ExtD(__m128d a, __m128d b) {
  return Max ? _mm_max_pd(a, b) : _mm_min_pd(a, b);
}
template <bool Max>
inline __m128d ExtSd(__m128d a, __m128d b) {
  return Max ? _mm_max_sd(a, b) : _mm_min_sd(a, b);
}
// Strictly greater (less), ordered.
template <bool Max>
inline bool Beats(float x, float r) {
  return Max ? x > r : x < r;
}
inline __m128 LoadSs(const float* p) { return _mm_set_ss(Ld<float>(p)); }
inline __m128d LoadSd(const double* p) { return _mm_set_sd(Ld<double>(p)); }
// Two floats into lanes 0 and 1, zeros above.
inline __m128 Load8(const void* p) { return _mm_castsi128_ps(_mm_loadl_epi64(static_cast<const __m128i*>(p))); }
inline void Prefetch(const void* p) {
#if EK_VEC_LEVEL >= 2
  // A prefetch is a hint that does not fault, so Extreme32f may pass an address beyond the end of
  // the data.
  _mm_prefetch(static_cast<const char*>(p), _MM_HINT_NTA);
#else
  (void)p;
#endif
}

// max(max(a0, a2), max(a1, a3)) in lane 0.
template <bool Max>
inline __m128 Reduce02(__m128 a) {
  // The pairing order shows only with NaN lanes. For the maximum of lanes (5, 1, 3, NaN), t holds
  // 5 and max(1, NaN) = NaN, and the last step returns NaN.
  const __m128 t = Ext<Max>(a, _mm_movehl_ps(a, a));
  return ExtSs<Max>(t, _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 1)));
}
// max(max(a3, a1), max(a2, a0)) in lane 0.
template <bool Max>
inline __m128 Reduce31(__m128 a) {
  // The shuffles place a3, a2 against a1, a0. The lanes (5, 1, 3, NaN) that give NaN in Reduce02
  // give 5 here: max(NaN, 1) = 1, max(3, 5) = 5, then 5. Swapping one reduction for the other
  // would change results on NaN input.
  const __m128 t =
      Ext<Max>(_mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 0, 2, 3)), _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 0, 0, 1)));
  return ExtSs<Max>(t, _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 1)));
}

// ---- largest, smallest, both -------------------------------------------------

template <bool Max>
void Extreme32f(const float* src, int32_t len, float* pOut) {
  // Single elements lead up to a 16-byte boundary, one vector may lead on to a 32-byte boundary,
  // then come blocks of 16, vectors of 4 and a scalar tail. With src 4 bytes past a 32-byte
  // boundary and len 25, the steps take 3, 4, 16 and 2 elements.
  const float* p = src;
  int32_t c = len;
  // Seeding every lane with element 0 means no lane ever holds a value from outside the data.
  // Element 0 is then compared with itself once more, which does not alter an extreme.
  __m128 acc = _mm_set1_ps(Ld<float>(src));
  __m128 v;
  // Single steps of 4 bytes can never bring such an address to a 16-byte boundary, so this branch
  // stays with unaligned loads throughout.
  if (Addr(p) & 3) {
    for (; c >= 4; c -= 4, p += 4) acc = Ext<Max>(acc, _mm_loadu_ps(p));
    v = Reduce02<Max>(acc);
  } else {
    while (Addr(p) & 15) {
      acc = ExtSs<Max>(acc, LoadSs(p));
      ++p;
      if (--c == 0) {
        _mm_store_ss(pOut, acc);
        return;
      }
    }
    bool reduce = true;
    if (Addr(p) & 16) {
      // With fewer than four elements left, no full vector has been folded in: lanes 1 to 3 still
      // hold element 0, and lane 0 already covers it along with the head elements. Lane 0 is the
      // answer so far, and the reduction is skipped.
      if (c < 4)
        reduce = false;
      else
        acc = Ext<Max>(acc, _mm_load_ps(p)), p += 4, c -= 4;
    }
    if (reduce) {
      // All four accumulators start from acc, so the head elements survive even when the
      // 16-element loop does not run.
      __m128 a0 = acc, a1 = acc, a2 = acc, a3 = acc;
      for (; c >= 16; c -= 16, p += 16) {
        Prefetch(p + 32);
        a0 = Ext<Max>(a0, _mm_load_ps(p));
        a1 = Ext<Max>(a1, _mm_load_ps(p + 4));
        a2 = Ext<Max>(a2, _mm_load_ps(p + 8));
        a3 = Ext<Max>(a3, _mm_load_ps(p + 12));
      }
      a0 = Ext<Max>(a0, a2);
      a1 = Ext<Max>(a1, a3);
      acc = Ext<Max>(a0, a1);
      for (; c >= 4; c -= 4, p += 4) acc = Ext<Max>(acc, _mm_load_ps(p));
      v = Reduce02<Max>(acc);
    } else {
      v = acc;
    }
  }
  // At most three elements remain here. They are folded into lane 0 after the reduction, so
  // nothing has to be reduced again.
  for (; c > 0; --c, ++p) v = ExtSs<Max>(v, LoadSs(p));
  _mm_store_ss(pOut, v);
}

void MinMax32f(const float* src, int32_t len, float* pMin, float* pMax) {
  const float* p = src;
  int32_t c = len;
  __m128 mx = _mm_set1_ps(Ld<float>(src)), mn = mx;
  // The argument's type carries the alignment as a compile-time constant, so one loop body is
  // instantiated once with aligned and once with unaligned loads.
  const auto body = [&](auto aligned) {
    for (; c >= 8; c -= 8, p += 8) {
      const __m128 g0 = LoadPs<decltype(aligned)::value>(p), g1 = LoadPs<decltype(aligned)::value>(p + 4);
      mx = _mm_max_ps(mx, g0), mn = _mm_min_ps(mn, g0);
      mx = _mm_max_ps(mx, g1), mn = _mm_min_ps(mn, g1);
    }
  };
  if (Al16(p))
    body(std::true_type{});
  else
    body(std::false_type{});
  // Up to seven leftover elements go into lane 0 only, which is why both reductions have to come
  // after this loop.
  for (; c > 0; --c, ++p) {
    const __m128 x = LoadSs(p);
    mx = _mm_max_ss(mx, x), mn = _mm_min_ss(mn, x);
  }
  _mm_store_ss(pMin, Reduce31<false>(mn));
  _mm_store_ss(pMax, Reduce31<true>(mx));
}

// ---- index search ------------------------------------------------------------

template <bool Max>
void BlockExtreme32f(const float* src, int32_t n, float* pOut) {
  // The accumulators start from the block's own first eight elements, not from an outside value.
  // The result is thus the extreme of this block alone, which IndexSearch then compares with its
  // running value.
  __m128 a0 = _mm_load_ps(src), a1 = _mm_load_ps(src + 4);
  for (int32_t k = 8; k < n; k += 8) {
    a0 = Ext<Max>(a0, _mm_load_ps(src + k));
    a1 = Ext<Max>(a1, _mm_load_ps(src + k + 4));
  }
  _mm_store_ss(pOut, Reduce02<Max>(Ext<Max>(a0, a1)));
}

// Elements are compared as 32-bit patterns, so a NaN can match itself while +0 and -0 stay
// different. There is no end test: the loop stops only at a match, and each round reads 8
// elements.
int32_t FindEqual32(const void* src, const void* pValue) {
  const __m128i want = _mm_set1_epi32(Ld<int32_t>(pValue));
  const __m128i* p = static_cast<const __m128i*>(src);
  for (int32_t i = 0;; i += 8, p += 2) {
    const __m128i a = _mm_load_si128(p), b = _mm_load_si128(p + 1);
    const int ma = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, want)));
    const int mb = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, want)));
    // Testing a before b, and taking the lowest set bit, gives the first occurrence. A lone match
    // in lane 2 of b makes mb = 4, whose lowest set bit is number 2, so the result is i + 4 + 2.
    if (ma) return i + __builtin_ctz(unsigned(ma));
    if (mb) return i + 4 + __builtin_ctz(unsigned(mb));
  }
}

// Short inputs are searched in one pass that carries an index along with each lane's value. Long
// inputs go block by block: find a block's extreme first, and look for its position only when it
// beats the value so far.
template <bool Max>
void IndexSearch(const float* src, int32_t len, float* pOut, int32_t* pIndex) {
  float val = Ld<float>(src);
  int32_t idx = 0;
  const auto step = [&](int32_t i) {  // the index moves only on strictly greater
    const float x = Ld<float>(src + i);
    if (Beats<Max>(x, val)) idx = i;
    // The element goes first, so an equal or NaN element returns val. This matches the strict test
    // above, and val and idx always change together.
    val = _mm_cvtss_f32(ExtSs<Max>(_mm_set_ss(x), _mm_set_ss(val)));
  };
  if (len < VecIndexSearchLong) {
    const int32_t group = EK_VEC_LEVEL == 1 ? 4 : 8;
    // Element 0 is already in val, so m counts the elements after it and h those needed to reach a
    // 16-byte boundary. With src on such a boundary, len 20 and group 8: m = 19, h = 3, body = 16,
    // and no tail is left.
    const int32_t m = len - 1;
    const float* p1 = src + 1;
    const int32_t h = int32_t((16 - (Addr(p1) & 15)) & 15) / 4;
    int32_t i = 1;
    // Without 4-byte alignment the boundary is out of reach, and with fewer than h + group
    // elements there is no full group. Either way the scalar step handles everything.
    if ((Addr(p1) & 3) || m < h + group) {
      for (; i < len; ++i) step(i);
    } else {
      for (; i <= h; ++i) step(i);
      const int32_t body = (m - h) / group * group;
      // Each lane starts with the value and index found so far, so a lane that meets nothing
      // better still reports a valid element. pos holds the index of the element that each lane
      // reads next.
      __m128 lv = _mm_set1_ps(val);
      __m128i li = _mm_set1_epi32(idx), pos = _mm_setr_epi32(i, i + 1, i + 2, i + 3);
      const __m128i four = _mm_set1_epi32(4);
      const auto lane = [&](const float* q) {
        const __m128 x = _mm_load_ps(q);
        // The comparison is strict and false for NaN, so a lane keeps its earliest index among
        // equal values. It has to be evaluated before lv is updated, because afterwards no element
        // would beat its lane.
        const __m128 beats = Max ? _mm_cmplt_ps(lv, x) : _mm_cmpgt_ps(lv, x);
        li = SelectI(_mm_castps_si128(beats), pos, li);
        lv = Ext<Max>(x, lv);
        pos = _mm_add_epi32(pos, four);
      };
      for (int32_t g = 0; g < body; g += group) {
        lane(src + i + g);
        if (group == 8) lane(src + i + g + 4);
      }
      i += body;
      // The lane holding the reduced value bit for bit gives the index, so the
      // index always points to an element with the value's own bits.
      const __m128 r = Reduce02<Max>(lv);
      const __m128 v = _mm_shuffle_ps(r, r, 0);
      const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(lv), _mm_castps_si128(v));
      if (_mm_movemask_ps(_mm_castsi128_ps(same))) {
        // Lanes that do not hold the value get INT32_MAX, so the minimum over the lanes is the
        // earliest index. With values (7, 3, 7, 5) and indices (9, 2, 7, 4), the candidates are
        // (9, INT32_MAX, 7, INT32_MAX) and idx becomes 7.
        __m128i cand = SelectI(same, li, _mm_set1_epi32(INT32_MAX));
        cand = MinI32(cand, _mm_shuffle_epi32(cand, _MM_SHUFFLE(1, 0, 3, 2)));
        cand = MinI32(cand, _mm_shuffle_epi32(cand, _MM_SHUFFLE(2, 3, 0, 1)));
        idx = _mm_cvtsi128_si32(cand);
      }
      val = _mm_cvtss_f32(v);
      for (; i < len; ++i) step(i);
    }
  } else {
    int32_t i = 0;
    // The block kernels need an aligned start, so elements are taken singly up to the boundary.
    // When src is not 4-byte aligned no boundary comes, and this loop searches the whole input and
    // returns from inside.
    for (; Addr(src + i) & 15; ++i) {
      const float x = Ld<float>(src + i);
      if (Beats<Max>(x, val)) val = x, idx = i;
      if (i + 1 == len) {
        *pOut = val;
        *pIndex = idx;
        return;
      }
    }
    // At least 34 elements came in and at most three were used to align, so n is at least 31 and m
    // at least 24. The block kernels thus never see an empty block.
    const int32_t n = len - i, t = n % 8;
    int32_t m = n - t;
    const auto block = [&](int32_t count) {
      float v;
      if (Max)
        EKV(VecBlockMax32f)(src + i, count, &v);
      else
        EKV(VecBlockMin32f)(src + i, count, &v);
      // Only a strictly better block moves the index, so an equal extreme in a later block leaves
      // the earlier position. val must be assigned before the search, which looks for val's exact
      // bits; they come from this block, so the search ends inside it.
      if (Beats<Max>(v, val)) val = v, idx = i + EKV(VecFindEqual32)(src + i, &val);
      i += count;
    };
    if (m > VecIndexSearchBlock) {
      // Using m - 1 leaves a non-empty last block even when m divides evenly: m = 4096 gives one
      // full block here and 2048 elements for the final call, while m = 5000 gives two and leaves
      // 904.
      for (int32_t j = (m - 1) / VecIndexSearchBlock; j > 0; --j) block(VecIndexSearchBlock), m -= VecIndexSearchBlock;
    }
    block(m);
    for (; i < len; ++i) {
      const float x = Ld<float>(src + i);
      if (Beats<Max>(x, val)) val = x, idx = i;
    }
  }
  *pOut = val;
  *pIndex = idx;
}

// ---- kernel-only extremes --------------------------------------------------

template <bool Max>
void Extreme64f(const double* src, int32_t len, double* pOut) {
  const double* p = src;
  int32_t c = len;
  __m128d acc = _mm_set1_pd(Ld<double>(src));
  // Skipping one element reaches a 16-byte boundary only when src is 8-byte aligned; other
  // addresses take the unaligned loads below. With len 1, c becomes 0 and the stored result is
  // element 0 from acc.
  if (Addr(p) & 8) ++p, --c;  // element 0 is already in
  const auto run = [&](auto aligned) {
    constexpr bool A = decltype(aligned)::value;
    const auto load = [](const double* q) { return A ? _mm_load_pd(q) : _mm_loadu_pd(q); };
    __m128d a0 = acc, a1 = acc, a2 = acc, a3 = acc;
    for (; c >= 8; c -= 8, p += 8) {
      a0 = ExtD<Max>(a0, load(p));
      a1 = ExtD<Max>(a1, load(p + 2));
      a2 = ExtD<Max>(a2, load(p + 4));
      a3 = ExtD<Max>(a3, load(p + 6));
    }
    a0 = ExtD<Max>(a0, a1);
    a2 = ExtD<Max>(a2, a3);
    acc = ExtD<Max>(a0, a2);
    // Fewer than eight elements remain, so one step of four, one of two and one single element
    // finish any length without a loop.
    if (c >= 4) acc = ExtD<Max>(ExtD<Max>(acc, load(p)), load(p + 2)), p += 4, c -= 4;
    if (c >= 2) acc = ExtD<Max>(acc, load(p)), p += 2, c -= 2;
  };
  if (Al16(p))
    run(std::true_type{});
  else
    run(std::false_type{});
  if (c == 1) acc = ExtSd<Max>(acc, LoadSd(p));
  _mm_store_sd(pOut, ExtSd<Max>(_mm_unpackhi_pd(acc, acc), acc));
}

template <bool Max>
inline __m128i Ext16s(__m128i a, __m128i b) {
  return Max ? _mm_max_epi16(a, b) : _mm_min_epi16(a, b);
}
// Folds eight 16-bit lanes by halves to lane 0.
template <bool Max>
inline int16_t Fold16s(__m128i a) {
  // The byte shifts bring zeros into the upper lanes, but none reaches lane 0: it draws on lanes 0
  // to 3 after the first step and on lanes 0 and 1 after the second. A maximum over negative
  // values therefore stays negative.
  a = Ext16s<Max>(a, _mm_srli_si128(a, 8));
  a = Ext16s<Max>(a, _mm_srli_si128(a, 4));
  a = Ext16s<Max>(a, _mm_srli_si128(a, 2));
  return int16_t(_mm_cvtsi128_si32(a));
}

template <bool Max>
void Extreme16s(const int16_t* src, int32_t len, int16_t* pOut) {
  if (len < 8) {
    if (len >= 4) {
      // The first four and the last four elements cover lengths 4 to 7, overlapping in the middle;
      // counting an element twice does not change an extreme. Duplicating the low half afterwards
      // keeps the zeroed upper lanes out of the fold.
      const __m128i v = Ext16s<Max>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)),
                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + len - 4)));
      *pOut = Fold16s<Max>(_mm_unpacklo_epi64(v, v));
    } else if (len >= 2) {
      // The same overlap with two elements at each end covers lengths 2 and 3. The pair is then
      // spread over all lanes, so that no zero takes part in the fold.
      const __m128i v = Ext16s<Max>(_mm_cvtsi32_si128(Ld<int32_t>(src)), _mm_cvtsi32_si128(Ld<int32_t>(src + len - 2)));
      *pOut = Fold16s<Max>(_mm_shuffle_epi32(v, 0));
    } else {
      *pOut = Ld<int16_t>(src);
    }
    return;
  }
  __m128i acc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const int16_t* end = src + len;
  const int16_t* p;
  const auto run = [&](auto aligned) {
    constexpr bool A = decltype(aligned)::value;
    const auto load = [](const int16_t* q) {
      return A ? _mm_load_si128(reinterpret_cast<const __m128i*>(q))
               : _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    };
    __m128i a0 = acc, a1 = acc, a2 = acc, a3 = acc;
    for (; end - p >= 32; p += 32) {
      a0 = Ext16s<Max>(a0, load(p));
      a1 = Ext16s<Max>(a1, load(p + 8));
      a2 = Ext16s<Max>(a2, load(p + 16));
      a3 = Ext16s<Max>(a3, load(p + 24));
    }
    acc = Ext16s<Max>(Ext16s<Max>(a0, a1), Ext16s<Max>(a2, a3));
    // After the 32-element loop fewer than 32 elements remain, so each of these two steps runs at
    // most once and leaves fewer than 8.
    if (end - p >= 16) acc = Ext16s<Max>(Ext16s<Max>(acc, load(p)), load(p + 8)), p += 16;
    if (end - p >= 8) acc = Ext16s<Max>(acc, load(p)), p += 8;
  };
  if (Addr(src) & 1) {
    p = src + 8;
    run(std::false_type{});
  } else {
    // This is the first boundary strictly after src, at most eight elements on, so acc already
    // covers everything before p. For src 6 bytes past a boundary, p is src + 5 and elements 5 to
    // 7 are read twice.
    p = reinterpret_cast<const int16_t*>((Addr(src) + 16) & ~uintptr_t(15));
    run(std::true_type{});
  }
  // The rest is covered by the last eight elements, which overlap ones already seen. That load
  // stays inside the data because len is at least 8 here: with 21 elements from an aligned src it
  // reads 13 to 20.
  if (p < end) acc = Ext16s<Max>(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 8)));
  *pOut = Fold16s<Max>(acc);
}

// Min and max of integer lanes, per type.
struct Ops8u {
  using T = uint8_t;
  static constexpr int kLanes = 16;
  static __m128i Min(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
  static __m128i Max(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
  static __m128i Splat(T v) { return _mm_set1_epi8(char(v)); }
};
struct Ops16s {
  using T = int16_t;
  static constexpr int kLanes = 8;
  static __m128i Min(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
  static __m128i Max(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
  static __m128i Splat(T v) { return _mm_set1_epi16(v); }
};
struct Ops16u {  // unsigned through the saturating difference
  using T = uint16_t;
  static constexpr int kLanes = 8;
  // The saturating difference is a - b when a is larger and 0 otherwise. For a = 7, b = 5 it is 2,
  // giving min 7 - 2 = 5 and max 2 + 5 = 7; for a = 5, b = 7 it is 0, giving min 5 and max 7.
  static __m128i Min(__m128i a, __m128i b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }
  static __m128i Max(__m128i a, __m128i b) { return _mm_add_epi16(_mm_subs_epu16(a, b), b); }
  static __m128i Splat(T v) { return _mm_set1_epi16(short(v)); }
};
struct Ops32s {
  using T = int32_t;
  static constexpr int kLanes = 4;
  // SSE2 has no 32-bit integer minimum or maximum instruction, so the comparison mask picks the
  // operand in each lane.
  static __m128i Min(__m128i a, __m128i b) { return SelectI(_mm_cmplt_epi32(a, b), a, b); }
  static __m128i Max(__m128i a, __m128i b) { return SelectI(_mm_cmpgt_epi32(a, b), a, b); }
  static __m128i Splat(T v) { return _mm_set1_epi32(v); }
};

template <class O>
void MinMaxInt(const typename O::T* src, int32_t len, typename O::T* pMin, typename O::T* pMax) {
  using T = typename O::T;
  // A round covers 16 elements for the 8-bit and 16-bit types (one and two vectors) and 4 for
  // 32-bit ones. Up to 15 elements can therefore be left for the scalar tail.
  constexpr int B = O::kLanes * (O::kLanes == 8 ? 2 : 1);
  __m128i mx = O::Splat(Ld<T>(src)), mn = mx;
  const T* p = src;
  int32_t c = len;
  const auto run = [&](auto aligned) {
    constexpr bool A = decltype(aligned)::value;
    const auto load = [](const T* q) { return A ? _mm_load_si128(reinterpret_cast<const __m128i*>(q)) : LoadUi(q); };
    for (; c >= B; c -= B, p += B) {
      for (int k = 0; k < B; k += O::kLanes) {
        const __m128i g = load(p + k);
        mx = O::Max(mx, g), mn = O::Min(mn, g);
      }
    }
  };
  if (Al16(p))
    run(std::true_type{});
  else
    run(std::false_type{});
  // Both arrays are sized for the type with the most lanes; narrower lane counts fill and read
  // only the first kLanes entries.
  alignas(16) T lo[16], hi[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lo), mn);
  _mm_store_si128(reinterpret_cast<__m128i*>(hi), mx);
  // The tail is merged into entry 0 before the lanes are folded, so the fold below has to come
  // after this loop.
  for (; c > 0; --c, ++p) {
    const T x = Ld<T>(p);
    if (x < lo[0]) lo[0] = x;
    if (x > hi[0]) hi[0] = x;
  }
  T a = lo[0], b = hi[0];
  for (int k = 1; k < O::kLanes; ++k) a = lo[k] < a ? lo[k] : a, b = hi[k] > b ? hi[k] : b;
  *pMin = a;
  *pMax = b;
}

void MinMax64f(const double* src, int32_t len, double* pMin, double* pMax) {
  __m128d mx = _mm_set1_pd(Ld<double>(src)), mn = mx;
  const double* p = src;
  int32_t c = len;
  const auto run = [&](auto aligned) {
    constexpr bool A = decltype(aligned)::value;
    const auto load = [](const double* q) { return A ? _mm_load_pd(q) : _mm_loadu_pd(q); };
    for (; c >= 4; c -= 4, p += 4) {
      const __m128d g0 = load(p), g1 = load(p + 2);
      mx = _mm_max_pd(mx, g0), mn = _mm_min_pd(mn, g0);
      mx = _mm_max_pd(mx, g1), mn = _mm_min_pd(mn, g1);
    }
  };
  if (Al16(p))
    run(std::true_type{});
  else
    run(std::false_type{});
  // Up to three leftover elements go into lane 0 alone; the upper lane passes through unchanged
  // and joins in the two stores below.
  for (; c > 0; --c, ++p) {
    const __m128d x = LoadSd(p);
    mx = _mm_max_sd(mx, x), mn = _mm_min_sd(mn, x);
  }
  _mm_store_sd(pMax, _mm_max_sd(_mm_unpackhi_pd(mx, mx), mx));
  _mm_store_sd(pMin, _mm_min_sd(_mm_unpackhi_pd(mn, mn), mn));
}

// Two passes: the first finds the extreme with vectors, the second scans from the start for the
// first element with the same bits. Comparing bits lets a NaN result find its element and keeps +0
// apart from -0.
template <bool Max>
void ExtremeIndex64f(const double* src, int32_t len, double* pOut, int32_t* pIndex) {
  const double* p = src;
  int32_t c = len;
  __m128d a0 = _mm_set1_pd(Ld<double>(src)), a1 = a0;
  // For an 8-byte aligned src this makes p 16-byte aligned, as the aligned loads below require.
  if (Addr(p) & 8) a0 = ExtSd<Max>(a0, LoadSd(p)), ++p, --c;
  for (; c >= 4; c -= 4, p += 4) {
    a0 = ExtD<Max>(a0, _mm_load_pd(p));
    a1 = ExtD<Max>(a1, _mm_load_pd(p + 2));
  }
  for (; c > 0; --c, ++p) a0 = ExtSd<Max>(a0, LoadSd(p));
  const __m128d r = ExtD<Max>(a0, a1);
  const __m128d v = ExtSd<Max>(r, _mm_unpackhi_pd(r, r));
  const uint64_t want = Ld<uint64_t>(&v);
  int32_t i = 0, found = -1;
  // An odd length has element 0 tested alone, so the loop below runs over complete pairs and never
  // reads past the end.
  if (len & 1) {
    if (Ld<uint64_t>(src) == want)
      found = 0;
    else
      i = 1;
  }
  // The scan relies on max and min passing one operand through bit for bit: the value then matches
  // some element, and found is set before the data runs out.
  for (; found < 0 && i < len; i += 2) {
    if (Ld<uint64_t>(src + i) == want)
      found = i;
    else if (Ld<uint64_t>(src + i + 1) == want)
      found = i + 1;
  }
  _mm_store_sd(pOut, v);
  *pIndex = found;
}

template <bool Max>
int32_t BlockExtreme16s(const int16_t* src, int32_t n) {
  const __m128i* p = reinterpret_cast<const __m128i*>(src);
  __m128i a0 = _mm_load_si128(p), a1 = _mm_load_si128(p + 1);
  // k counts vectors, not elements. n is a multiple of 16, so the vectors come in pairs and p + k
  // + 1 stays inside the block.
  for (int32_t k = 2; k < n / 8; k += 2) {
    a0 = Ext16s<Max>(a0, _mm_load_si128(p + k));
    a1 = Ext16s<Max>(a1, _mm_load_si128(p + k + 1));
  }
  return Fold16s<Max>(Ext16s<Max>(a0, a1));
}

int32_t FindEqual16(const int16_t* src, int32_t value) {
  const __m128i want = _mm_set1_epi16(short(value));
  const __m128i* p = reinterpret_cast<const __m128i*>(src);
  for (int32_t i = 0;; i += 16, p += 2) {
    const int ma = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(p), want));
    const int mb = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(p + 1), want));
    // The byte mask has two bits per 16-bit lane, hence the division: a match in lane 3 sets bits
    // 6 and 7, and 6 / 2 = 3.
    if (ma) return i + __builtin_ctz(unsigned(ma)) / 2;
    if (mb) return i + 8 + __builtin_ctz(unsigned(mb)) / 2;
  }
}

// ---- dot product -------------------------------------------------------------

// The sixteen partial sums L0-L15 as four accumulators.
struct Partials {
  // Lane j of a[k] is L(4k + j). Which product goes into which sum fixes the rounding, so a
  // different block size or load path can change the last bits of a result.
  __m128 a[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
  // One product into L0.
  void One(const float* x, const float* y) { a[0] = _mm_add_ss(a[0], _mm_mul_ss(LoadSs(x), LoadSs(y))); }
  // Two products into L0 and L1 (the upper lanes take +0).
  void Two(const float* x, const float* y) {
    const __m128 px = Load8(x);
    const __m128 py = Load8(y);
    a[0] = _mm_add_ps(a[0], _mm_mul_ps(px, py));
  }
  // Pairs into L0 and L1, a last single product into L0.
  void Rest(const float* x, const float* y, int32_t c) {
    // The pointers and the count are copies, so the caller's own do not move; this is meant as the
    // closing step before Total.
    for (; c >= 2; c -= 2, x += 2, y += 2) Two(x, y);
    if (c) One(x, y);
  }
  float Total() const {
    // Lane j becomes (Lj + Lj+4) + (Lj+8 + Lj+12), then lanes 0 and 2, and 1 and 3, are added, and
    // finally those two sums. Another order would round differently.
    const __m128 u = _mm_add_ps(_mm_add_ps(a[0], a[1]), _mm_add_ps(a[2], a[3]));
    const __m128 t = _mm_add_ps(u, _mm_movehl_ps(u, u));
    return _mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 1))));
  }
};

enum class Ld4 { Aligned, Unaligned, Pieces8, Pieces4 };
// Each variant returns p[0] to p[3] in lane order and differs only in how memory is read. In the
// four-piece case the inner unpacks give (p0, p2) and (p1, p3), and the outer one interleaves them
// to (p0, p1, p2, p3).
template <Ld4 K>
inline __m128 Load4(const float* p) {
  if constexpr (K == Ld4::Aligned)
    return _mm_load_ps(p);
  else if constexpr (K == Ld4::Unaligned)
    return LoadU(p);
  else if constexpr (K == Ld4::Pieces8)
    return _mm_loadh_pi(Load8(p), reinterpret_cast<const __m64*>(p + 2));
  else
    return _mm_unpacklo_ps(_mm_unpacklo_ps(LoadSs(p), LoadSs(p + 2)), _mm_unpacklo_ps(LoadSs(p + 1), LoadSs(p + 3)));
}

// Blocks of k = 4 x vectors (k = 16, 12 or 8): product j into L_j, while `more`
// elements or more remain. `x` is read aligned, `y` by the given load.
template <int Vecs, Ld4 K>
void Blocks(Partials& s, const float*& x, const float*& y, int32_t& c, int32_t more) {
  // The sums are held in locals during the loop and written back at the end; those the block size
  // does not use return unchanged. x, y and c are references, so the caller goes on where the
  // blocks stopped. `more` must be at least 4 * Vecs to keep the reads inside the data.
  __m128 a0 = s.a[0], a1 = s.a[1], a2 = s.a[2], a3 = s.a[3];
  for (; c >= more; c -= 4 * Vecs, x += 4 * Vecs, y += 4 * Vecs) {
    a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_load_ps(x), Load4<K>(y)));
    a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_load_ps(x + 4), Load4<K>(y + 4)));
    if constexpr (Vecs >= 3) a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_load_ps(x + 8), Load4<K>(y + 8)));
    if constexpr (Vecs >= 4) a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_load_ps(x + 12), Load4<K>(y + 12)));
  }
  s.a[0] = a0, s.a[1] = a1, s.a[2] = a2, s.a[3] = a3;
}

#if EK_VEC_LEVEL >= 3
// Blocks of 12 while 16 or more remain, `y` Shift bytes past a 16-byte boundary:
// its vectors are joined from aligned loads that stay inside the vector (the four
// elements before y have been read already).
template <int Shift>
void Blocks12Joined(Partials& s, const float*& x, const float*& y, int32_t& c) {
  __m128 a0 = s.a[0], a1 = s.a[1], a2 = s.a[2];
  // q is the 16-byte boundary below y. With Shift 4, v0 is (y[-1], y0, y1, y2) and v1 is (y3 to
  // y6); shifting the joined pair right by 4 bytes gives y0 to y3.
  const __m128i* q = reinterpret_cast<const __m128i*>(reinterpret_cast<const char*>(y) - Shift);
  __m128i v0 = _mm_load_si128(q);
  // A round uses 12 elements but reads further: with Shift 4 the last load covers y[11] to y[14].
  // Requiring 16 remaining elements keeps it inside the vector.
  for (; c >= 16; c -= 12, x += 12, y += 12, q += 3) {
    const __m128i v1 = _mm_load_si128(q + 1), v2 = _mm_load_si128(q + 2), v3 = _mm_load_si128(q + 3);
    a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_load_ps(x), _mm_castsi128_ps(_mm_alignr_epi8(v1, v0, Shift))));
    a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_load_ps(x + 4), _mm_castsi128_ps(_mm_alignr_epi8(v2, v1, Shift))));
    a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_load_ps(x + 8), _mm_castsi128_ps(_mm_alignr_epi8(v3, v2, Shift))));
    v0 = v3;
  }
  s.a[0] = a0, s.a[1] = a1, s.a[2] = a2;
}

// Four-start, then blocks of 12 while 16 or more remain; x aligned, y 4-byte aligned.
void FourStartJoined(Partials& s, const float*& x, const float*& y, int32_t& c) {
  // These first four products make the aligned load below y valid in Blocks12Joined. Advancing by
  // 16 bytes does not change y's offset, and callers pass a y that is off the boundary, so the
  // offset is 4, 8 or 12.
  s.a[0] = _mm_add_ps(s.a[0], _mm_mul_ps(_mm_load_ps(x), _mm_loadu_ps(y)));
  x += 4, y += 4, c -= 4;
  switch (Addr(y) & 15) {
    case 4: Blocks12Joined<4>(s, x, y, c); break;
    case 8: Blocks12Joined<8>(s, x, y, c); break;
    default: Blocks12Joined<12>(s, x, y, c); break;
  }
}
#endif

// Head: products into L0 until `*a` reaches a 16-byte boundary (all of them when
// it is not 4-byte aligned).
inline void Head(Partials& s, const float*& a, const float*& b, int32_t& c) {
  for (; c > 0 && (Addr(a) & 15); --c, ++a, ++b) s.One(a, b);
}

float DotProduct(const float* s1, const float* s2, int32_t len) {
  Partials s;
  int32_t c = len;
  if (c <= 15) {
    for (; c >= 2; c -= 2, s1 += 2, s2 += 2) s.Two(s1, s2);
    if (c) {
      const __m128 prod = _mm_mul_ss(LoadSs(s1), LoadSs(s2));
      // The unpack moves the last product to lane 1, so in short vectors it is added to L1,
      // whereas Rest adds it to L0. For three elements the result is (p1 + p2) + p0.
      s.a[0] = _mm_add_ps(s.a[0], _mm_unpacklo_ps(_mm_setzero_ps(), prod));
    }
    return _mm_cvtss_f32(_mm_add_ss(_mm_shuffle_ps(s.a[0], s.a[0], _MM_SHUFFLE(1, 1, 1, 1)), s.a[0]));
  }
  if (Al16(s1) && Al16(s2)) {
    Blocks<4, Ld4::Aligned>(s, s1, s2, c, 16);
    s.Rest(s1, s2, c);
    return s.Total();
  }
#if EK_VEC_LEVEL >= 3
  if ((Addr(s1) & 3) || (Addr(s2) & 3)) {
    // Without 4-byte alignment on both sides, the joined loads cannot be used, and the whole sum
    // runs in pairs through L0 and L1.
    s.Rest(s1, s2, c);
  } else if (Al16(s1) || Al16(s2)) {
    if (Al16(s1))
      FourStartJoined(s, s1, s2, c);
    else
      FourStartJoined(s, s2, s1, c);
    s.Rest(s1, s2, c);
  } else {
    // Head uses at most three elements, so at least 13 of the 16 or more remain, enough for the
    // four that FourStartJoined takes unconditionally.
    Head(s, s2, s1, c);
    if (Al16(s1))
      Blocks<4, Ld4::Aligned>(s, s1, s2, c, 16);
    else
      FourStartJoined(s, s2, s1, c);
    s.Rest(s1, s2, c);
  }
#else
  // The aligning operand a: src2 when 4-byte aligned, else src1 when it is.
  const bool firstAligns = (Addr(s2) & 3) && !(Addr(s1) & 3);
  // a and b are references to s1 and s2 themselves, so Head and Blocks advance the real pointers
  // and the final Rest continues at the right elements whichever operand was chosen.
  const float*& a = firstAligns ? s1 : s2;
  const float*& b = firstAligns ? s2 : s1;
  // Either a ends up on a 16-byte boundary or c is used up, so the aligned reads of a in Blocks
  // never meet a misaligned address.
  Head(s, a, b, c);
#if EK_VEC_LEVEL == 2
  Blocks<4, Ld4::Unaligned>(s, a, b, c, 16);
#else
  // b's offset selects both the load and the block size. At offset 8, two 8-byte halves are each
  // aligned; the same branch also takes a b that is not 4-byte aligned.
  const uintptr_t other = Addr(b) & 15;
  if (other == 0)
    Blocks<4, Ld4::Aligned>(s, a, b, c, 16);
  else if (other == 4 || other == 12)
    Blocks<2, Ld4::Pieces4>(s, a, b, c, 8);
  else
    Blocks<3, Ld4::Pieces8>(s, a, b, c, 12);
#endif
  s.Rest(s1, s2, c);
#endif
  return s.Total();
}

}  // namespace

// ---- kernels -----------------------------------------------------------------

void EKV(VecMax32fKernel)(const float* src, int32_t len, float* pMax) { Extreme32f<true>(src, len, pMax); }
void EKV(VecMin32fKernel)(const float* src, int32_t len, float* pMin) { Extreme32f<false>(src, len, pMin); }
void EKV(VecMinMax32fKernel)(const float* src, int32_t len, float* pMin, float* pMax) {
  MinMax32f(src, len, pMin, pMax);
}
// IndexSearch reaches the block kernels and the equality search through these tagged names, so
// their alignment and length rules bind it like any other caller.
void EKV(VecBlockMax32f)(const float* src, int32_t n, float* pMax) { BlockExtreme32f<true>(src, n, pMax); }
void EKV(VecBlockMin32f)(const float* src, int32_t n, float* pMin) { BlockExtreme32f<false>(src, n, pMin); }
int32_t EKV(VecFindEqual32)(const void* src, const void* pValue) { return FindEqual32(src, pValue); }
void EKV(VecMax64f)(const double* src, int32_t len, double* pValue) { Extreme64f<true>(src, len, pValue); }
void EKV(VecMin64f)(const double* src, int32_t len, double* pValue) { Extreme64f<false>(src, len, pValue); }
void EKV(VecMax16s)(const int16_t* src, int32_t len, int16_t* pValue) { Extreme16s<true>(src, len, pValue); }
void EKV(VecMin16s)(const int16_t* src, int32_t len, int16_t* pValue) { Extreme16s<false>(src, len, pValue); }
void EKV(VecMinMax64f)(const double* src, int32_t len, double* pMin, double* pMax) { MinMax64f(src, len, pMin, pMax); }
void EKV(VecMinMax16s)(const int16_t* src, int32_t len, int16_t* pMin, int16_t* pMax) {
  MinMaxInt<Ops16s>(src, len, pMin, pMax);
}
void EKV(VecMinMax8u)(const uint8_t* src, int32_t len, uint8_t* pMin, uint8_t* pMax) {
  MinMaxInt<Ops8u>(src, len, pMin, pMax);
}
void EKV(VecMinMax16u)(const uint16_t* src, int32_t len, uint16_t* pMin, uint16_t* pMax) {
  MinMaxInt<Ops16u>(src, len, pMin, pMax);
}
void EKV(VecMinMax32s)(const int32_t* src, int32_t len, int32_t* pMin, int32_t* pMax) {
  MinMaxInt<Ops32s>(src, len, pMin, pMax);
}
void EKV(VecMaxIndex64f)(const double* src, int32_t len, double* pValue, int32_t* pIndex) {
  ExtremeIndex64f<true>(src, len, pValue, pIndex);
}
void EKV(VecMinIndex64f)(const double* src, int32_t len, double* pValue, int32_t* pIndex) {
  ExtremeIndex64f<false>(src, len, pValue, pIndex);
}
int32_t EKV(VecBlockMax16s)(const int16_t* src, int32_t n) { return BlockExtreme16s<true>(src, n); }
int32_t EKV(VecBlockMin16s)(const int16_t* src, int32_t n) { return BlockExtreme16s<false>(src, n); }
int32_t EKV(VecFindEqual16)(const int16_t* src, int32_t value) { return FindEqual16(src, value); }
void EKV(VecDotProduct32fKernel)(const float* src1, const float* src2, int32_t len, float* pDp) {
  *pDp = DotProduct(src1, src2, len);
}

// ---- entries -----------------------------------------------------------------

int32_t EKV(VecMax32f)(const float* src, int32_t len, float* pMax) {
  if (!src || !pMax) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  EKV(VecMax32fKernel)(src, len, pMax);
  return VecOk;
}
int32_t EKV(VecMin32f)(const float* src, int32_t len, float* pMin) {
  if (!src || !pMin) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  EKV(VecMin32fKernel)(src, len, pMin);
  return VecOk;
}
int32_t EKV(VecMinMax32f)(const float* src, int32_t len, float* pMin, float* pMax) {
  if (!src || !pMin || !pMax) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  EKV(VecMinMax32fKernel)(src, len, pMin, pMax);
  return VecOk;
}
int32_t EKV(VecMaxIndex32f)(const float* src, int32_t len, float* pMax, int32_t* pIndex) {
  if (!src || !pMax) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  // The value can differ from the indexed search when NaNs occur, because VecMax32f keeps the
  // accumulator first. For {1, NaN} it stores NaN, while the search stores 1 with index 0.
  if (!pIndex) return EKV(VecMax32f)(src, len, pMax);
  IndexSearch<true>(src, len, pMax, pIndex);
  return VecOk;
}
int32_t EKV(VecMinIndex32f)(const float* src, int32_t len, float* pMin, int32_t* pIndex) {
  if (!src || !pMin) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  if (!pIndex) return EKV(VecMin32f)(src, len, pMin);
  IndexSearch<false>(src, len, pMin, pIndex);
  return VecOk;
}
int32_t EKV(VecDotProduct32f)(const float* src1, const float* src2, int32_t len, float* pDp) {
  if (!src1 || !src2 || !pDp) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  EKV(VecDotProduct32fKernel)(src1, src2, len, pDp);
  return VecOk;
}

// ---- complex dot products --------------------------------------------------

#if EK_VEC_LEVEL <= 2
namespace {
// Products of one real element with one complex element: (r*re, r*im) in lanes 0, 1.
inline __m128 RealByComplex1(const float* r, const float* z) {
  // The unpack gives (r, r, 0, 0), and the upper lanes of the complex element are zero too, so
  // adding the product leaves the sums in lanes 2 and 3 as they were.
  const __m128 rr = LoadSs(r);
  return _mm_mul_ps(_mm_unpacklo_ps(rr, rr), Load8(z));
}
// Two real elements with two complex ones: (r0*z0, r1*z1) over four lanes.
inline __m128 RealByComplex2(const float* r, const float* z, bool zAligned) {
  const __m128 rr = Load8(r);
  // The unaligned form reads the same 16 bytes as two doubles and only reinterprets them as four
  // floats, without converting values.
  const __m128 zz = zAligned ? _mm_load_ps(z) : _mm_castpd_ps(_mm_loadu_pd(reinterpret_cast<const double*>(z)));
  return _mm_mul_ps(_mm_unpacklo_ps(rr, rr), zz);
}
}  // namespace
#endif

#if EK_VEC_LEVEL == 2
void VecDotProduct32f32fc_Sse3(const float* src1, const float* src2, int32_t len, float* pDp) {
  __m128 acc[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
  int32_t c = len;
  const float* r = src1;
  const float* z = src2;
  // Block size decides the assignment: a block of 12 alternates acc 0, 1, 0, 1, 0, 1, while one of
  // 6 goes 0, 1, 0 and the next starts at 0 again. It also decides how many elements the single
  // loop below must take.
  const auto blocks = [&](int32_t k) {  // element j of a block into acc[(j / 2) % 2], half j % 2
    for (; c >= k; c -= k)
      for (int32_t j = 0; j < k; j += 2, r += 2, z += 4)
        acc[(j / 2) % 2] = _mm_add_ps(acc[(j / 2) % 2], RealByComplex2(r, z, Al16(z)));
  };
  const uintptr_t off = Addr(src2) & 15;
  if (off == 0) {
    blocks(12);
  } else if (off == 8) {
    // A complex element is 8 bytes, so taking one moves z from offset 8 to a 16-byte boundary. The
    // kernel's minimum length of 1 guarantees that this element exists.
    acc[0] = _mm_add_ps(acc[0], RealByComplex1(r, z)), ++r, z += 2, --c;
    blocks((Addr(src1) & 3) ? 6 : 12);
  } else {
    blocks(6);
  }
  for (; c > 0; --c, ++r, z += 2) acc[0] = _mm_add_ps(acc[0], RealByComplex1(r, z));
  // Each half of an accumulator is a (real, imaginary) pair, so adding the high half to the low
  // half completes both sums, and the store writes exactly two floats.
  const __m128 lo = _mm_add_ps(acc[0], acc[1]);
  _mm_storel_pi(reinterpret_cast<__m64*>(pDp), _mm_add_ps(lo, _mm_movehl_ps(lo, lo)));
}
#endif

#if EK_VEC_LEVEL == 1
void VecDotProduct32f32fc_Sse2(const float* src1, const float* src2, int32_t len, float* pDp) {
  __m128 acc[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
  int32_t c = len;
  const float* r = src1;
  const float* z = src2;
  const auto blocks = [&](int32_t k) {  // element j of a block into acc[j / 2], half j % 2
    for (; c >= k; c -= k)
      for (int32_t j = 0; j < k; j += 2, r += 2, z += 4)
        acc[j / 2] = _mm_add_ps(acc[j / 2], RealByComplex2(r, z, Al16(z)));
  };
  const uintptr_t off = Addr(src2) & 15;
  if (off == 0) {
    blocks(8);
  } else if (off == 8) {
    acc[0] = _mm_add_ps(acc[0], RealByComplex1(r, z)), ++r, z += 2, --c;
    blocks(8);
  } else {
    // Blocks of 4 use only acc[0] and acc[1]; the other two stay zero and add nothing to the final
    // sum.
    blocks(4);
  }
  for (; c > 0; --c, ++r, z += 2) acc[0] = _mm_add_ps(acc[0], RealByComplex1(r, z));
  const __m128 s = _mm_add_ps(_mm_add_ps(acc[0], acc[1]), _mm_add_ps(acc[2], acc[3]));
  _mm_storel_pi(reinterpret_cast<__m64*>(pDp), _mm_add_ps(s, _mm_movehl_ps(s, s)));
}

void VecDotProduct32fc_Sse2(const float* src1, const float* src2, int32_t len, float* pDp) {
  // same: (ar*br, ai*bi) per element; cross: (ar*bi, ai*br); low halves lanes 0-1.
  __m128 same = _mm_setzero_ps(), cross = _mm_setzero_ps();
  const auto add = [&](__m128 a, __m128 b) {
    same = _mm_add_ps(same, _mm_mul_ps(a, b));
    // Swapping real and imaginary parts of b lines up the mixed products. For (1 + 2i)(3 + 4i),
    // same is (3, 8) and cross is (4, 6), giving 3 - 8 = -5 and 4 + 6 = 10.
    cross = _mm_add_ps(cross, _mm_mul_ps(a, _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1))));
  };
  const auto one = [](const float* p) { return Load8(p); };
  const auto two = [](const float* p) { return _mm_castpd_ps(_mm_loadu_pd(reinterpret_cast<const double*>(p))); };
  const float* a = src1;
  const float* b = src2;
  int32_t c = len;
  // The chosen operand only decides whether one element is taken alone first. The pair loads
  // accept any address, so a null align simply means no such lead element.
  const float* align = (Addr(src2) & 7) == 0 ? src2 : (Addr(src1) & 7) == 0 ? src1 : nullptr;
  if (align && (Addr(align) & 15) == 8) add(one(a), one(b)), a += 2, b += 2, --c;
  for (; c >= 2; c -= 2, a += 4, b += 4) add(two(a), two(b));
  // An odd last element is loaded with zeros in its upper lanes, so only the low halves of both
  // sums receive it.
  if (c) add(one(a), one(b));
  const __m128 s = _mm_add_ps(same, _mm_movehl_ps(same, same));
  const __m128 x = _mm_add_ps(cross, _mm_movehl_ps(cross, cross));
  // The minus sign is applied once, to the finished sums: real products minus imaginary products.
  // Both halves therefore have to be folded together before this step.
  pDp[0] = _mm_cvtss_f32(_mm_sub_ss(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 1, 1, 1))));
  pDp[1] = _mm_cvtss_f32(_mm_add_ss(x, _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1))));
}
#endif
