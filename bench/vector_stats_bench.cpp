// Maximum, minimum and maximum, maximum with index and dot product of every
// variant beside a plain loop compiled at -O3 for the same instruction set (SSE4.1
// at most; the generic variant against a scalar loop without vectorisation).
// Sizes are bytes per source array.
#pragma GCC optimize("O3")

#include <cstring>

#include "bench/vector_compare.h"
#include "vector/ek_vec_stats.h"

namespace {

// Stamps out four reference loops per instruction set, each its own function because target()
// applies to a whole function; noinline keeps them from being merged into the timing code. The
// first three read a[0] before the loop, so n must be at least 1, while the dot product returns 0
// for n = 0. The strict comparison in the index loop keeps the first of several equal maxima. The
// dot product is marked unused because the gen_sp instance of it is in no table.
#define EK_PLAIN_STATS(suffix, isa)                                                                               \
  __attribute__((target(isa), noinline)) float PlainMax_##suffix(const float* a, int n) {                         \
    float m = a[0];                                                                                               \
    for (int i = 1; i < n; ++i) m = a[i] > m ? a[i] : m;                                                          \
    return m;                                                                                                     \
  }                                                                                                               \
  __attribute__((target(isa), noinline)) void PlainMinMax_##suffix(const float* a, int n, float* r) {             \
    float lo = a[0], hi = a[0];                                                                                   \
    for (int i = 1; i < n; ++i) lo = a[i] < lo ? a[i] : lo, hi = a[i] > hi ? a[i] : hi;                           \
    r[0] = lo, r[1] = hi;                                                                                         \
  }                                                                                                               \
  __attribute__((target(isa), noinline)) int PlainMaxIndex_##suffix(const float* a, int n) {                      \
    float m = a[0];                                                                                               \
    int k = 0;                                                                                                    \
    for (int i = 1; i < n; ++i)                                                                                   \
      if (a[i] > m) m = a[i], k = i;                                                                              \
    return k;                                                                                                     \
  }                                                                                                               \
  __attribute__((target(isa), noinline, unused)) float PlainDot_##suffix(const float* a, const float* b, int n) { \
    float s = 0;                                                                                                  \
    for (int i = 0; i < n; ++i) s += a[i] * b[i];                                                                 \
    return s;                                                                                                     \
  }

EK_PLAIN_STATS(sse2, "sse2")
EK_PLAIN_STATS(sse3, "sse3")
EK_PLAIN_STATS(ssse3, "ssse3")
EK_PLAIN_STATS(sse41, "sse4.1")

#pragma GCC push_options
#pragma GCC optimize("no-tree-vectorize")
EK_PLAIN_STATS(gen_sp, "sse2")
// The generic dot product's own arithmetic: a double sum rounded once.
__attribute__((noinline)) float PlainDot_gen(const float* a, const float* b, int n) {
  // The sum runs in double: the products 1e8, 1 and -1e8 add up to 1 here, while a float sum loses
  // the 1 and ends at 0.
  double s = 0;
  // Both factors are widened before the multiplication, so each product is exact (two 24-bit
  // significands fit in 53 bits) and only the additions round.
  for (int i = 0; i < n; ++i) s += double(a[i]) * double(b[i]);
  return float(s);
}
#pragma GCC pop_options

using MaxFn = float (*)(const float*, int);
using MinMaxFn = void (*)(const float*, int, float*);
using IndexFn = int (*)(const float*, int);
using DotFn = float (*)(const float*, const float*, int);
const MaxFn kPlainMax[6] = {PlainMax_gen_sp, PlainMax_sse2,  PlainMax_sse3,
                            PlainMax_ssse3,  PlainMax_sse41, PlainMax_sse41};
const MinMaxFn kPlainMinMax[6] = {PlainMinMax_gen_sp, PlainMinMax_sse2,  PlainMinMax_sse3,
                                  PlainMinMax_ssse3,  PlainMinMax_sse41, PlainMinMax_sse41};
const IndexFn kPlainMaxIndex[6] = {PlainMaxIndex_gen_sp, PlainMaxIndex_sse2,  PlainMaxIndex_sse3,
                                   PlainMaxIndex_ssse3,  PlainMaxIndex_sse41, PlainMaxIndex_sse41};
// Entry 0 is PlainDot_gen with its double sum, not the float loop PlainDot_gen_sp that the macro
// also produces.
const DotFn kPlainDot[6] = {PlainDot_gen, PlainDot_sse2, PlainDot_sse3, PlainDot_ssse3, PlainDot_sse41, PlainDot_sse41};

// Volatile, so that every store has to be made and the compiler cannot drop the computation behind
// it.
volatile float gSinkF;
volatile int gSinkI;

// Fills both arrays with a repeatable pattern between -5 and 5.006. For i = 1 the remainder is
// 7919, so a is 2.919 and b is 0.7081. The values repeat after 10007 elements, so a larger array
// holds its maximum more than once.
void FillFloats(vecbench::Arrays& m) {
  float* a = reinterpret_cast<float*>(m.a);
  float* b = reinterpret_cast<float*>(m.b);
  // b is computed from the a[i] just stored, so the order of the two assignments matters.
  for (size_t i = 0; i < m.bytes / 4; ++i) a[i] = float((i * 7919) % 10007) * 1e-3f - 5.0f, b[i] = 1.0f - a[i] * 0.1f;
}

// Rounds down as the loop in FillFloats does, so no element is read that was not filled: 4099
// bytes give 1024 floats.
int32_t Count(const vecbench::Arrays& m) { return int32_t(m.bytes / 4); }
const float* A(const vecbench::Arrays& m) { return reinterpret_cast<const float*>(m.a); }
const float* B(const vecbench::Arrays& m) { return reinterpret_cast<const float*>(m.b); }

// Argument 0 picks the variant, 0 to 5, and argument 1 the size in bytes. Both bodies use the same
// v, which pairs a library function with the plain loop for its instruction set.
void BM_Max(benchmark::State& state) {
  const int v = int(state.range(0));
  vecbench::Compare(
      state, size_t(state.range(1)), FillFloats,
      [&](vecbench::Arrays& m) {
        float r;
        VecMax32fTable[v](A(m), Count(m), &r);
        gSinkF = r;
      },
      [&](vecbench::Arrays& m) { gSinkF = kPlainMax[v](A(m), Count(m)); });
}

void BM_MinMax(benchmark::State& state) {
  const int v = int(state.range(0));
  vecbench::Compare(
      state, size_t(state.range(1)), FillFloats,
      [&](vecbench::Arrays& m) {
        float lo, hi;
        VecMinMax32fTable[v](A(m), Count(m), &lo, &hi);
        // The sum makes a single store depend on both results, so neither search can be optimised
        // away.
        gSinkF = lo + hi;
      },
      [&](vecbench::Arrays& m) {
        float r[2];
        kPlainMinMax[v](A(m), Count(m), r);
        gSinkF = r[0] + r[1];
      });
}

void BM_MaxIndex(benchmark::State& state) {
  const int v = int(state.range(0));
  vecbench::Compare(
      state, size_t(state.range(1)), FillFloats,
      [&](vecbench::Arrays& m) {
        float r;
        int32_t k;
        VecMaxIndex32fTable[v](A(m), Count(m), &r, &k);
        // Only the index is kept, since the plain loop returns nothing else; the library function
        // writes the maximum as well.
        gSinkI = k;
      },
      [&](vecbench::Arrays& m) { gSinkI = kPlainMaxIndex[v](A(m), Count(m)); });
}

// Passes twice the size argument, because a dot product reads two source arrays.
void BM_Dot(benchmark::State& state) {
  const int v = int(state.range(0));
  vecbench::Compare(
      state, 2 * size_t(state.range(1)), FillFloats,
      [&](vecbench::Arrays& m) {
        float r;
        VecDotProduct32fTable[v](A(m), B(m), Count(m), &r);
        gSinkF = r;
      },
      [&](vecbench::Arrays& m) { gSinkF = kPlainDot[v](A(m), B(m), Count(m)); });
}

// The initialiser runs for its side effect: it registers the four cases during static
// initialisation, and the constant itself carries no information.
const int kRegistered = [] {
  vecbench::RegisterAll(
      {{"BM_Max", BM_Max}, {"BM_MinMax", BM_MinMax}, {"BM_MaxIndex", BM_MaxIndex}, {"BM_Dot", BM_Dot}});
  return 0;
}();

}  // namespace
