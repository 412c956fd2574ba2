// The six elementary functions of every variant beside plain loops over the C
// library's log10f, sqrtf and powf compiled at -O3 for the same instruction set
// (SSE4.1 at most; the generic variant against a loop without vectorisation).
// Sizes are bytes per source array. The kernel and the plain loop run in
// alternating batches on the same arrays; "vs_plain" is the plain loop's time over
// the kernel's (at least 1 when the kernel is at least as fast).
//
// Pin the run (taskset -c N): the processors of a shared machine do not run alike.
#pragma GCC optimize("O3")

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "vector/ek_cpu.h"
#include "vector/ek_vec_math.h"

namespace {

#define EK_PLAIN_MATH(suffix, isa)                                                               \
  __attribute__((target(isa), noinline)) void PlainLog10_##suffix(const float* s, float* d, int n) { \
    for (int i = 0; i < n; ++i) d[i] = log10f(s[i]);                                               \
  }                                                                                              \
  __attribute__((target(isa), noinline)) void PlainSqrt_##suffix(const float* s, float* d, int n) {  \
    for (int i = 0; i < n; ++i) d[i] = sqrtf(s[i]);                                                \
  }                                                                                              \
  __attribute__((target(isa), noinline)) void PlainPow_##suffix(const float* x, const float* y, float* d, \
                                                                int n) {                           \
    for (int i = 0; i < n; ++i) d[i] = powf(x[i], y[i]);                                           \
  }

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
const UnaryPlain kPlainLog10[6] = {PlainLog10_gen,   PlainLog10_sse2,  PlainLog10_sse3,
                                   PlainLog10_ssse3, PlainLog10_sse41, PlainLog10_sse41};
const UnaryPlain kPlainSqrt[6] = {PlainSqrt_gen,   PlainSqrt_sse2,  PlainSqrt_sse3,
                                  PlainSqrt_ssse3, PlainSqrt_sse41, PlainSqrt_sse41};
const BinaryPlain kPlainPow[6] = {PlainPow_gen,   PlainPow_sse2,  PlainPow_sse3,
                                  PlainPow_ssse3, PlainPow_sse41, PlainPow_sse41};

struct Arrays {
  explicit Arrays(size_t bytes) : n(bytes / 4), x(n), y(n), d(n) {
    std::mt19937 random(0x5EED);
    std::uniform_real_distribution<float> base(0.5f, 1000.0f), exponent(-4.0f, 4.0f);
    for (size_t i = 0; i < n; ++i) x[i] = base(random), y[i] = exponent(random);
  }
  size_t n;
  std::vector<float> x, y, d;
};

// Alternating batches of about half a megabyte of source each.
template <class Kernel, class Plain>
void Compare(benchmark::State& state, Kernel kernel, Plain plain) {
  using Clock = std::chrono::steady_clock;
  const int v = int(state.range(0));
  static const int host = (VecCpuInit(), VecDispatchIndex);
  if (v > host) {
    state.SkipWithError("variant not supported here");
    return;
  }
  Arrays m(size_t(state.range(1)));
  const int batch = int(std::max<size_t>(1, (size_t(1) << 19) / (m.n * 4)));
  const auto run = [&](auto& call) {
    const auto t0 = Clock::now();
    for (int r = 0; r < batch; ++r) {
      call(m);
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  run(kernel), run(plain);
  double kernelSeconds = 0, plainSeconds = 0;
  bool kernelFirst = true;
  for (auto _ : state) {
    double k, p;
    if (kernelFirst) k = run(kernel), p = run(plain);
    else p = run(plain), k = run(kernel);
    kernelFirst = !kernelFirst;
    kernelSeconds += k, plainSeconds += p;
    state.SetIterationTime(k);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * batch * int64_t(m.n));
  state.counters["vs_plain"] = plainSeconds / kernelSeconds;
  state.SetLabel(VecVariantTag(v));
}

template <const VecLog10_32fFn* Table, const UnaryPlain* PlainTable>
void BM_Unary(benchmark::State& state) {
  const int v = int(state.range(0));
  Compare(
      state, [&](Arrays& m) { Table[v](m.x.data(), m.d.data(), int32_t(m.n)); },
      [&](Arrays& m) { PlainTable[v](m.x.data(), m.d.data(), int(m.n)); });
}

template <const VecPow32fFn* Table>
void BM_Pow(benchmark::State& state) {
  const int v = int(state.range(0));
  Compare(
      state, [&](Arrays& m) { Table[v](m.x.data(), m.y.data(), m.d.data(), int32_t(m.n)); },
      [&](Arrays& m) { kPlainPow[v](m.x.data(), m.y.data(), m.d.data(), int(m.n)); });
}

const int kRegistered = [] {
  const struct {
    const char* name;
    void (*run)(benchmark::State&);
  } ops[] = {{"BM_Log10", BM_Unary<VecLog10_32fTable, kPlainLog10>},
             {"BM_Log10Fast", BM_Unary<VecLog10Fast32fTable, kPlainLog10>},
             {"BM_Sqrt", BM_Unary<VecSqrt32fTable, kPlainSqrt>},
             {"BM_SqrtFast", BM_Unary<VecSqrtFast32fTable, kPlainSqrt>},
             {"BM_Pow", BM_Pow<VecPow32fTable>},
             {"BM_PowAlt", BM_Pow<VecPowAlt32fTable>}};
  for (const auto& op : ops)
    benchmark::RegisterBenchmark(op.name, op.run)
        ->ArgsProduct({benchmark::CreateDenseRange(0, VecVariantCount - 1, 1), {1 << 10, 1 << 16}})
        ->UseManualTime();
  return 0;
}();

}  // namespace
