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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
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

// Three arrays at fixed distances that are not a multiple of 4 KiB, from `base` on.
struct Arrays {
  Arrays(float* base, size_t bytes) : n(bytes / 4) {
    const size_t gap = bytes + 1152;
    a = base, b = a + gap / 4, d = a + 2 * gap / 4;
    for (size_t i = 0; i < n; ++i) a[i] = float(i % 1000) * 0.001f + 0.5f, b[i] = 1.0f - a[i], d[i] = a[i];
  }
  static size_t Span(size_t bytes) { return 3 * (bytes + 1152); }
  float *a, *b, *d;
  size_t n;  // floats per array
};

// The kernel and the plain loop are measured over the same set of placements, so
// that neither gains from where one allocation happened to fall: up to sixteen
// sets of arrays, each in its own 4 MiB stretch of one reservation at a random page
// and cache-line offset (only the pages used are ever touched).
class Placements {
 public:
  explicit Placements(size_t bytes) {
    const size_t span = Arrays::Span(bytes), stretch = size_t(4) << 20;
    const size_t count = std::clamp<size_t>(stretch / span, 1, 16);
    const size_t size = std::max(count * stretch, span + 4096);
    region_ = static_cast<char*>(std::aligned_alloc(4096, size));
    std::mt19937_64 random(0x5EED);
    for (size_t j = 0; j < count; ++j) {
      const size_t room = (count == 1 ? size : stretch) - span - 4096;
      const size_t offset = j * stretch + (room ? random() % room : 0) / 64 * 64;
      arrays_.emplace_back(reinterpret_cast<float*>(region_ + offset), bytes);
    }
  }
  ~Placements() { std::free(region_); }
  Placements(const Placements&) = delete;
  Placements& operator=(const Placements&) = delete;
  std::vector<Arrays>& all() { return arrays_; }

 private:
  char* region_;
  std::vector<Arrays> arrays_;
};

// Each benchmark runs the kernel and its plain loop in alternating batches on the
// same arrays, so that both see the same addresses and the same machine state, and
// reports "vs_plain": the plain loop's time over the kernel's (at least 1 when the
// kernel is at least as fast). A batch takes about 10 microseconds or one call.
// The reported time is the kernel's, for one batch on every placement.
template <class Kernel, class Plain>
void Compare(benchmark::State& state, size_t bytesPerCall, Kernel kernel, Plain plain) {
  using Clock = std::chrono::steady_clock;
  const size_t bytes = size_t(state.range(1));
  Placements placed(bytes);
  std::vector<Arrays>& placements = placed.all();
  const int batch = int(std::max<size_t>(1, (size_t(1) << 19) / bytes));
  const auto run = [&](auto& call, Arrays& m) {
    const auto t0 = Clock::now();
    for (int r = 0; r < batch; ++r) {
      call(m);
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  for (Arrays& m : placements) run(kernel, m), run(plain, m);  // warm up
  double kernelSeconds = 0, plainSeconds = 0;
  bool kernelFirst = true;
  for (auto _ : state) {
    double k = 0, p = 0;
    for (Arrays& m : placements) {
      if (kernelFirst) k += run(kernel, m), p += run(plain, m);
      else p += run(plain, m), k += run(kernel, m);
      kernelFirst = !kernelFirst;
    }
    kernelSeconds += k, plainSeconds += p;
    state.SetIterationTime(k);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * batch * int64_t(placements.size() * bytesPerCall));
  state.counters["vs_plain"] = plainSeconds / kernelSeconds;
  state.SetLabel(VecVariantTag(int(state.range(0))));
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
  const struct {
    const char* name;
    void (*run)(benchmark::State&);
  } ops[] = {{"BM_Add", BM_Add}, {"BM_Scale", BM_Scale}, {"BM_ComplexMul", BM_ComplexMul}, {"BM_Magnitude", BM_Magnitude}};
  for (const auto& op : ops)
    benchmark::RegisterBenchmark(op.name, op.run)
        ->ArgsProduct({benchmark::CreateDenseRange(0, VecVariantCount - 1, 1), {1 << 10, 1 << 16, 1 << 24}})
        ->UseManualTime();
  return 0;
}();

}  // namespace
