// Biquad cascades of 1, 2, 4 and 8 sections in every variant beside a plain scalar
// transposed-direct-form-II loop compiled at -O3, on the same signal and output
// arrays: float taps ("II02", BM_Cascade, a float loop) and double taps ("II18",
// BM_Cascade64, a double loop with float in and out). Counters:
// ns_per_sample_section (the variant's), plain_ns (the loop's) and vs_plain (the
// loop's time over the variant's).
//
// Pin the run to one processor (taskset -c N) and repeat it on another one: on a
// shared virtual machine the processors do not all run alike.
#pragma GCC optimize("O3")

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "vector/iir/ek_iir.h"

namespace {

// T: the precision of the taps, the delay values and the signal between sections.
template <class T>
__attribute__((noinline)) void PlainCascade(const float* __restrict src, float* __restrict dst, int n,
                                            const T* __restrict taps, T* __restrict z, int sections) {
  for (int i = 0; i < n; ++i) {
    T x = src[i];
    for (int s = 0; s < sections; ++s) {
      const T* c = taps + 5 * s;
      T* d = z + 2 * s;
      const T y = c[0] * x + d[0];
      d[0] = (c[1] * x + d[1]) - c[3] * y;
      d[1] = c[2] * x - c[4] * y;
      x = y;
    }
    dst[i] = float(x);
  }
}

// Sections with poles at radius 0.9 and unit gain at zero frequency, so that a
// noise signal keeps its level through any number of them.
std::vector<float> CallerTaps(int sections) {
  std::vector<float> taps;
  for (int s = 0; s < sections; ++s) {
    const double angle = 0.3 + 0.25 * s, r = 0.9;
    const double a1 = -2 * r * std::cos(angle), a2 = r * r, g = (1 + a1 + a2) / 4;
    for (double v : {g, 2 * g, g, 1.0, a1, a2}) taps.push_back(float(v));
  }
  return taps;
}

template <class T>
struct Taps;
template <>
struct Taps<float> {
  static constexpr auto& init = IirInitBiquad32fTable;
  static constexpr auto& filter = IirFilter32fTable;
  static constexpr auto& release = IirFree32fTable;
  static constexpr auto plain = PlainCascade<float>;
};
template <>
struct Taps<double> {
  static constexpr auto& init = IirInitBiquad64fTable;
  static constexpr auto& filter = IirFilter32fTaps64fTable;
  static constexpr auto& release = IirFree64fTable;
  static constexpr auto plain = PlainCascade<double>;
};

template <class T>
void BM_CascadeOf(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int v = int(state.range(0)), sections = int(state.range(1)), n = int(state.range(2));
  const std::vector<float> callerFloat = CallerTaps(sections);
  const std::vector<T> caller(callerFloat.begin(), callerFloat.end());
  IirState* iir = nullptr;
  if (Taps<T>::init[v](&iir, caller.data(), sections, nullptr) != 0) {
    state.SkipWithError("initialisation failed");
    return;
  }
  std::vector<T> taps(iir->At<T>(iir->taps), iir->At<T>(iir->taps) + 5 * sections);
  std::vector<T> z(2 * static_cast<size_t>(sections), T(0));
  std::vector<float> src(static_cast<size_t>(n)), dst(static_cast<size_t>(n));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (float& x : src) x = u(rng);
  const int batch = std::max(1, (1 << 16) / n);
  const auto kernel = [&] { Taps<T>::filter[v](src.data(), dst.data(), n, iir); };
  const auto plain = [&] { Taps<T>::plain(src.data(), dst.data(), n, taps.data(), z.data(), sections); };
  const auto run = [&](const auto& call) {
    const auto t0 = Clock::now();
    for (int r = 0; r < batch; ++r) {
      call();
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  run(kernel), run(plain);  // warm up
  double kernelSeconds = 0, plainSeconds = 0;
  bool kernelFirst = true;
  for (auto _ : state) {
    double k, p;
    if (kernelFirst)
      k = run(kernel), p = run(plain);
    else
      p = run(plain), k = run(kernel);
    kernelFirst = !kernelFirst;
    kernelSeconds += k, plainSeconds += p;
    state.SetIterationTime(k);
  }
  const double units = double(state.iterations()) * batch * n * sections;
  state.counters["ns_per_sample_section"] = kernelSeconds * 1e9 / units;
  state.counters["plain_ns"] = plainSeconds * 1e9 / units;
  state.counters["vs_plain"] = plainSeconds / kernelSeconds;
  state.SetItemsProcessed(int64_t(units));
  state.SetLabel(VecVariantTag(v));
  Taps<T>::release[v](iir);
}

void BM_Cascade(benchmark::State& state) { BM_CascadeOf<float>(state); }
void BM_Cascade64(benchmark::State& state) { BM_CascadeOf<double>(state); }

BENCHMARK(BM_Cascade)
    ->ArgsProduct({benchmark::CreateDenseRange(0, VecVariantCount - 1, 1), {1, 2, 4, 8}, {1024, 65536}})
    ->UseManualTime();
BENCHMARK(BM_Cascade64)
    ->ArgsProduct({benchmark::CreateDenseRange(0, VecVariantCount - 1, 1), {1, 2, 4, 8}, {1024, 65536}})
    ->UseManualTime();

}  // namespace
