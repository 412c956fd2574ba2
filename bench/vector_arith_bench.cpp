// Add, scale, complex multiply and magnitude of every variant beside a plain loop
// compiled at -O3 for the same instruction set (SSE4.1 at most; the generic
// variant against a scalar x87 loop). Sizes are bytes per source array.
//
// On a virtual machine the processors may not run alike (a core shared with
// another guest runs these loops up to half again slower), and a process can land
// on either kind: pin the run (taskset -c N) and repeat it on another processor to
// compare like with like.
#pragma GCC optimize("O3")

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>

#include "bench/vector_compare.h"
#include "vector/ek_vec_arith.h"

namespace {

#define EK_PLAIN_LOOPS(suffix, isa)                                                                                 \
  __attribute__((target(isa), noinline)) void PlainAdd_##suffix(const float* a, const float* b, float* d, int n) {  \
    for (int i = 0; i < n; ++i) d[i] = a[i] + b[i];                                                                 \
  }                                                                                                                 \
  __attribute__((target(isa), noinline)) void PlainScale_##suffix(float v, float* d, int n) {                       \
    for (int i = 0; i < n; ++i) d[i] *= v;                                                                          \
  }                                                                                                                 \
  __attribute__((target(isa), noinline)) void PlainCMul_##suffix(const float* a, const float* b, float* d, int n) { \
    for (int i = 0; i < n; ++i) {                                                                                   \
      const float ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];                               \
      d[2 * i] = ar * br - ai * bi;                                                                                 \
      d[2 * i + 1] = ar * bi + ai * br;                                                                             \
    }                                                                                                               \
  }                                                                                                                 \
  __attribute__((target(isa), noinline)) void PlainMag_##suffix(const float* s, float* d, int n) {                  \
    for (int i = 0; i < n; ++i) d[i] = std::sqrt(s[2 * i] * s[2 * i] + s[2 * i + 1] * s[2 * i + 1]);                \
  }

EK_PLAIN_LOOPS(sse2, "sse2")
EK_PLAIN_LOOPS(sse3, "sse3")
EK_PLAIN_LOOPS(ssse3, "ssse3")
EK_PLAIN_LOOPS(sse41, "sse4.1")

// The generic variant's yardstick: the generic variant's own arithmetic (products
// and roots in double precision, rounded once) in plain loops on the x87 unit,
// without vectorisation.
#pragma GCC push_options
#pragma GCC optimize("no-tree-vectorize")
#pragma GCC target("fpmath=387")
__attribute__((noinline)) void PlainAdd_gen(const float* a, const float* b, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = a[i] + b[i];
}
__attribute__((noinline)) void PlainScale_gen(float v, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] *= v;
}
__attribute__((noinline)) void PlainCMul_gen(const float* a, const float* b, float* d, int n) {
  for (int i = 0; i < n; ++i) {
    const double ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
    d[2 * i] = float(ar * br - ai * bi);
    d[2 * i + 1] = float(ai * br + ar * bi);
  }
}
__attribute__((noinline)) void PlainMag_gen(const float* s, float* d, int n) {
  for (int i = 0; i < n; ++i) {
    const double re = s[2 * i], im = s[2 * i + 1];
    d[i] = float(std::sqrt(re * re + im * im));
  }
}
#pragma GCC pop_options

using AddFn = void (*)(const float*, const float*, float*, int);
using ScaleFn = void (*)(float, float*, int);
using MagFn = void (*)(const float*, float*, int);
const AddFn kPlainAdd[6] = {PlainAdd_gen, PlainAdd_sse2, PlainAdd_sse3, PlainAdd_ssse3, PlainAdd_sse41, PlainAdd_sse41};
const ScaleFn kPlainScale[6] = {PlainScale_gen,   PlainScale_sse2,  PlainScale_sse3,
                                PlainScale_ssse3, PlainScale_sse41, PlainScale_sse41};
const AddFn kPlainCMul[6] = {PlainCMul_gen,   PlainCMul_sse2,  PlainCMul_sse3,
                             PlainCMul_ssse3, PlainCMul_sse41, PlainCMul_sse41};
const MagFn kPlainMag[6] = {PlainMag_gen, PlainMag_sse2, PlainMag_sse3, PlainMag_ssse3, PlainMag_sse41, PlainMag_sse41};

// The three float arrays of one placement.
struct Arrays {
  float *a, *b, *d;
  size_t n;  // floats per array
};

void FillRamp(vecbench::Arrays& m) {
  float* a = reinterpret_cast<float*>(m.a);
  float* b = reinterpret_cast<float*>(m.b);
  float* d = reinterpret_cast<float*>(m.d);
  for (size_t i = 0; i < m.bytes / 4; ++i) a[i] = float(i % 1000) * 0.001f + 0.5f, b[i] = 1.0f - a[i], d[i] = a[i];
}

// The kernel and its plain loop alternate on the same placements (bench/vector_compare.h).
template <class Kernel, class Plain>
void Compare(benchmark::State& state, size_t bytesPerCall, Kernel kernel, Plain plain) {
  const auto floats = [](vecbench::Arrays& m) {
    return Arrays{reinterpret_cast<float*>(m.a), reinterpret_cast<float*>(m.b), reinterpret_cast<float*>(m.d),
                  m.bytes / 4};
  };
  vecbench::Compare(
      state, bytesPerCall, FillRamp,
      [&](vecbench::Arrays& m) {
        Arrays f = floats(m);
        kernel(f);
      },
      [&](vecbench::Arrays& m) {
        Arrays f = floats(m);
        plain(f);
      });
}

void BM_Add(benchmark::State& state) {
  const int v = int(state.range(0));
  const size_t n = size_t(state.range(1)) / 4;
  Compare(
      state, 3 * n * 4, [&](Arrays& m) { VecAdd32fTable[v](m.a, m.b, m.d, int32_t(m.n)); },
      [&](Arrays& m) { kPlainAdd[v](m.a, m.b, m.d, int(m.n)); });
}

// Alternating factors keep the values bounded; the shortcuts for 1 and 0 stay unused.
void BM_Scale(benchmark::State& state) {
  const int v = int(state.range(0));
  const size_t n = size_t(state.range(1)) / 4;
  float fk = 1.5f, fp = 1.5f;
  Compare(
      state, 2 * n * 4,
      [&](Arrays& m) {
        VecMulScalarInPlace32fTable[v](fk, m.d, int32_t(m.n));
        fk = 1.0f / fk;
      },
      [&](Arrays& m) {
        kPlainScale[v](fp, m.d, int(m.n));
        fp = 1.0f / fp;
      });
}

void BM_ComplexMul(benchmark::State& state) {
  const int v = int(state.range(0));
  const size_t n = size_t(state.range(1)) / 4;
  Compare(
      state, 3 * n * 4, [&](Arrays& m) { VecMulComplex32fTable[v](m.a, m.b, m.d, int32_t(m.n / 2)); },
      [&](Arrays& m) { kPlainCMul[v](m.a, m.b, m.d, int(m.n / 2)); });
}

void BM_Magnitude(benchmark::State& state) {
  const int v = int(state.range(0));
  const size_t n = size_t(state.range(1)) / 4;
  Compare(
      state, n * 4 + n * 2, [&](Arrays& m) { VecMagnitude32fcTable[v](m.a, m.d, int32_t(m.n / 2)); },
      [&](Arrays& m) { kPlainMag[v](m.a, m.d, int(m.n / 2)); });
}

const int kRegistered = [] {
  vecbench::RegisterAll(
      {{"BM_Add", BM_Add}, {"BM_Scale", BM_Scale}, {"BM_ComplexMul", BM_ComplexMul}, {"BM_Magnitude", BM_Magnitude}});
  return 0;
}();

}  // namespace
