// Add, scale, complex multiply and magnitude of every variant beside a plain loop
// compiled at -O3 for the same instruction set (SSE4.1 at most; the generic
// variant against a scalar x87 loop). Sizes are bytes per source array.
#pragma GCC optimize("O3")

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vector/ek_vec_arith.h"

namespace {

#define EK_PLAIN_LOOPS(suffix, isa)                                                                        \
  __attribute__((target(isa), noinline)) void PlainAdd_##suffix(const float* a, const float* b, float* d,  \
                                                                    int n) {                                  \
    for (int i = 0; i < n; ++i) d[i] = a[i] + b[i];                                                           \
  }                                                                                                           \
  __attribute__((target(isa), noinline)) void PlainScale_##suffix(float v, float* d, int n) {              \
    for (int i = 0; i < n; ++i) d[i] *= v;                                                                    \
  }                                                                                                           \
  __attribute__((target(isa), noinline)) void PlainCMul_##suffix(const float* a, const float* b, float* d, \
                                                                    int n) {                                  \
    for (int i = 0; i < n; ++i) {                                                                             \
      const float ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];                         \
      d[2 * i] = ar * br - ai * bi;                                                                           \
      d[2 * i + 1] = ar * bi + ai * br;                                                                       \
    }                                                                                                         \
  }                                                                                                           \
  __attribute__((target(isa), noinline)) void PlainMag_##suffix(const float* s, float* d, int n) {         \
    for (int i = 0; i < n; ++i) d[i] = std::sqrt(s[2 * i] * s[2 * i] + s[2 * i + 1] * s[2 * i + 1]);         \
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
const ScaleFn kPlainScale[6] = {PlainScale_gen, PlainScale_sse2, PlainScale_sse3,
                                PlainScale_ssse3, PlainScale_sse41, PlainScale_sse41};
const AddFn kPlainCMul[6] = {PlainCMul_gen, PlainCMul_sse2, PlainCMul_sse3, PlainCMul_ssse3, PlainCMul_sse41, PlainCMul_sse41};
const MagFn kPlainMag[6] = {PlainMag_gen, PlainMag_sse2, PlainMag_sse3, PlainMag_ssse3, PlainMag_sse41, PlainMag_sse41};

// Three arrays in one page-aligned block, at fixed distances that are not a
// multiple of 4 KiB, so that every run sees the same address pattern.
struct Arrays {
  explicit Arrays(size_t bytes) : n(bytes / 4) {
    const size_t gap = bytes + 1152;
    block = static_cast<float*>(std::aligned_alloc(4096, (3 * gap + 4095) / 4096 * 4096));
    a = block, b = block + gap / 4, d = block + 2 * gap / 4;
    for (size_t i = 0; i < n; ++i) a[i] = float(i % 1000) * 0.001f + 0.5f, b[i] = 1.0f - a[i], d[i] = a[i];
  }
  ~Arrays() { std::free(block); }
  float* block;
  float *a, *b, *d;
  size_t n;  // floats per array
};

void SetBytes(benchmark::State& state, size_t bytesPerIteration) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesPerIteration));
  state.SetLabel(VecVariantTag(int(state.range(0))));
}

void BM_Add(benchmark::State& state) {
  Arrays m(size_t(state.range(1)));
  const int v = int(state.range(0));
  for (auto _ : state) {
    VecAdd32fTable[v](m.a, m.b, m.d, int32_t(m.n));
    benchmark::ClobberMemory();
  }
  SetBytes(state, 3 * m.n * 4);
}
void BM_AddPlain(benchmark::State& state) {
  Arrays m(size_t(state.range(1)));
  const int v = int(state.range(0));
  for (auto _ : state) {
    kPlainAdd[v](m.a, m.b, m.d, int(m.n));
    benchmark::ClobberMemory();
  }
  SetBytes(state, 3 * m.n * 4);
}

// Alternating factors keep the values bounded; the shortcuts for 1 and 0 stay unused.
void BM_Scale(benchmark::State& state) {
  Arrays m(size_t(state.range(1)));
  const int v = int(state.range(0));
  float f = 1.5f;
  for (auto _ : state) {
    VecMulScalarInPlace32fTable[v](f, m.d, int32_t(m.n));
    f = 1.0f / f;
    benchmark::ClobberMemory();
  }
  SetBytes(state, 2 * m.n * 4);
}
void BM_ScalePlain(benchmark::State& state) {
  Arrays m(size_t(state.range(1)));
  const int v = int(state.range(0));
  float f = 1.5f;
  for (auto _ : state) {
    kPlainScale[v](f, m.d, int(m.n));
    f = 1.0f / f;
    benchmark::ClobberMemory();
  }
  SetBytes(state, 2 * m.n * 4);
}

void BM_ComplexMul(benchmark::State& state) {
  Arrays m(size_t(state.range(1)));
  const int v = int(state.range(0));
  for (auto _ : state) {
    VecMulComplex32fTable[v](m.a, m.b, m.d, int32_t(m.n / 2));
    benchmark::ClobberMemory();
  }
  SetBytes(state, 3 * m.n * 4);
}
void BM_ComplexMulPlain(benchmark::State& state) {
  Arrays m(size_t(state.range(1)));
  const int v = int(state.range(0));
  for (auto _ : state) {
    kPlainCMul[v](m.a, m.b, m.d, int(m.n / 2));
    benchmark::ClobberMemory();
  }
  SetBytes(state, 3 * m.n * 4);
}

void BM_Magnitude(benchmark::State& state) {
  Arrays m(size_t(state.range(1)));
  const int v = int(state.range(0));
  for (auto _ : state) {
    VecMagnitude32fcTable[v](m.a, m.d, int32_t(m.n / 2));
    benchmark::ClobberMemory();
  }
  SetBytes(state, m.n * 4 + m.n * 2);
}
void BM_MagnitudePlain(benchmark::State& state) {
  Arrays m(size_t(state.range(1)));
  const int v = int(state.range(0));
  for (auto _ : state) {
    kPlainMag[v](m.a, m.d, int(m.n / 2));
    benchmark::ClobberMemory();
  }
  SetBytes(state, m.n * 4 + m.n * 2);
}

// Each kernel is registered right beside its plain loop, so that both see the
// same machine state.
const int kRegistered = [] {
  using Bm = void (*)(benchmark::State&);
  const struct {
    const char* name;
    Bm kernel;
    Bm plain;
  } ops[] = {{"Add", BM_Add, BM_AddPlain},
             {"Scale", BM_Scale, BM_ScalePlain},
             {"ComplexMul", BM_ComplexMul, BM_ComplexMulPlain},
             {"Magnitude", BM_Magnitude, BM_MagnitudePlain}};
  for (const auto& op : ops) {
    for (int v = 0; v < VecVariantCount; ++v) {
      for (int64_t bytes : {int64_t(1) << 10, int64_t(1) << 16, int64_t(1) << 24}) {
        benchmark::RegisterBenchmark((std::string("BM_") + op.name).c_str(), op.kernel)->Args({v, bytes});
        benchmark::RegisterBenchmark((std::string("BM_") + op.name + "Plain").c_str(), op.plain)->Args({v, bytes});
      }
    }
  }
  return 0;
}();

}  // namespace
