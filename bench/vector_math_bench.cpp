// The six elementary functions of every variant beside plain loops over the C
// library's log10f, sqrtf and powf compiled at -O3 for the same instruction set
// (SSE4.1 at most; the generic variant against a loop without vectorisation), by
// the harness of bench/vector_compare.h ("vs_plain" at least 1 when the kernel is
// at least as fast). Sizes are bytes per source array. Pin the run (taskset -c N).
#pragma GCC optimize("O3")

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "bench/vector_compare.h"
#include "vector/ek_vec_math.h"

namespace {

// The target attribute governs the loop around the calls, not the code inside the C library's
// log10f and powf. Noinline keeps each loop a separate function that can be reached through the
// tables below.
#define EK_PLAIN_MATH(suffix, isa)                                                                                 \
  __attribute__((target(isa), noinline)) void PlainLog10_##suffix(const float* s, float* d, int n) {               \
    for (int i = 0; i < n; ++i) d[i] = log10f(s[i]);                                                               \
  }                                                                                                                \
  __attribute__((target(isa), noinline)) void PlainSqrt_##suffix(const float* s, float* d, int n) {                \
    for (int i = 0; i < n; ++i) d[i] = sqrtf(s[i]);                                                                \
  }                                                                                                                \
  __attribute__((target(isa), noinline)) void PlainPow_##suffix(const float* x, const float* y, float* d, int n) { \
    for (int i = 0; i < n; ++i) d[i] = powf(x[i], y[i]);                                                           \
  }

// The gen set after these four also targets SSE2, but is expanded where vectorisation is switched
// off.
EK_PLAIN_MATH(sse2, "sse2")
EK_PLAIN_MATH(sse3, "sse3")
EK_PLAIN_MATH(ssse3, "ssse3")
EK_PLAIN_MATH(sse41, "sse4.1")

#pragma GCC push_options
#pragma GCC optimize("no-tree-vectorize")
EK_PLAIN_MATH(gen, "sse2")
#pragma GCC pop_options

using UnaryPlain = void (*)(const float*, float*, int);
using BinaryPlain = void (*)(const float*, const float*, float*, int);
// Indexed by variant number, generic first and AVX last. AVX reuses the SSE4.1 loop, so index 5
// stays valid without an AVX build.
const UnaryPlain kPlainLog10[6] = {PlainLog10_gen,   PlainLog10_sse2,  PlainLog10_sse3,
                                   PlainLog10_ssse3, PlainLog10_sse41, PlainLog10_sse41};
const UnaryPlain kPlainSqrt[6] = {PlainSqrt_gen,   PlainSqrt_sse2,  PlainSqrt_sse3,
                                  PlainSqrt_ssse3, PlainSqrt_sse41, PlainSqrt_sse41};
const BinaryPlain kPlainPow[6] = {PlainPow_gen,   PlainPow_sse2,  PlainPow_sse3,
                                  PlainPow_ssse3, PlainPow_sse41, PlainPow_sse41};

// Bases in [0.5, 1000) at a, exponents in [-4, 4) at b, results at d.
void Fill(vecbench::Arrays& m) {
  // The fixed seed is set anew on each call, so all placements hold the same values and differ
  // only in address.
  std::mt19937 random(0x5EED);
  // Positive bases keep the logarithm, root and power free of NaN. The powers stay between about
  // 1e-12 and 1e12, so none overflows or turns subnormal.
  std::uniform_real_distribution<float> base(0.5f, 1000.0f), exponent(-4.0f, 4.0f);
  auto* x = reinterpret_cast<float*>(m.a);
  auto* y = reinterpret_cast<float*>(m.b);
  // Base and exponent are drawn in turn from one generator, so a smaller array holds the beginning
  // of a larger one. Region d is left unset, because each call writes it before anything could
  // read it.
  for (size_t i = 0; i < m.bytes / 4; ++i) x[i] = base(random), y[i] = exponent(random);
}
const float* X(vecbench::Arrays& m) { return reinterpret_cast<const float*>(m.a); }
const float* Y(vecbench::Arrays& m) { return reinterpret_cast<const float*>(m.b); }
float* D(vecbench::Arrays& m) { return reinterpret_cast<float*>(m.d); }

// Both tables are template arguments, so one body serves the exact and fast forms, and v indexes
// kernel and loop alike.
template <const VecLog10_32fFn* Table, const UnaryPlain* PlainTable>
void BM_Unary(benchmark::State& state) {
  const int v = int(state.range(0));
  const int32_t n = int32_t(state.range(1) / 4);
  // Eight bytes per element: one float read, one written. Region b is filled but not used.
  vecbench::Compare(
      state, size_t(n) * 8, Fill, [&](vecbench::Arrays& m) { Table[v](X(m), D(m), n); },
      [&](vecbench::Arrays& m) { PlainTable[v](X(m), D(m), n); });
}

template <const VecPow32fFn* Table>
void BM_Pow(benchmark::State& state) {
  const int v = int(state.range(0));
  const int32_t n = int32_t(state.range(1) / 4);
  // Twelve bytes per element: a base and an exponent read, a result written.
  vecbench::Compare(
      state, size_t(n) * 12, Fill, [&](vecbench::Arrays& m) { Table[v](X(m), Y(m), D(m), n); },
      [&](vecbench::Arrays& m) { kPlainPow[v](X(m), Y(m), D(m), n); });
}

// Registration happens during static initialisation, before main runs the benchmarks; the returned
// 0 only gives the constant a value.
const int kRegistered = [] {
  // The Fast and Alt kernels share the plain loop of their ordinary form, so their ratios can be
  // compared directly. The explicit 0 is needed to reach the size argument, which leaves out the
  // default 16 MiB.
  vecbench::RegisterAll({{"BM_Log10", BM_Unary<VecLog10_32fTable, kPlainLog10>},
                         {"BM_Log10Fast", BM_Unary<VecLog10Fast32fTable, kPlainLog10>},
                         {"BM_Sqrt", BM_Unary<VecSqrt32fTable, kPlainSqrt>},
                         {"BM_SqrtFast", BM_Unary<VecSqrtFast32fTable, kPlainSqrt>},
                         {"BM_Pow", BM_Pow<VecPow32fTable>},
                         {"BM_PowAlt", BM_Pow<VecPowAlt32fTable>}},
                        0, {1 << 10, 1 << 16});
  return 0;
}();

}  // namespace
