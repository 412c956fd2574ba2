// The real FFT (forward and inverse, in place) of each variant this processor runs,
// beside FFTW's single-precision r2c and c2r with FFTW_MEASURE plans made before
// timing. For each order the variants and FFTW alternate in one run; on a shared
// machine interleave their repetitions so both sides see the same load:
//   taskset -c 2 build/bench/bench_vector_fft_bench --benchmark_repetitions=8
//   --benchmark_min_time=0.02 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "vector/ek_cpu.h"
#include "vector/fft/ek_fft.h"

namespace {

std::vector<float> Signal(int n) {
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[i] = std::sin(0.37f * i) + 0.25f * std::cos(1.3f * i);
  return x;
}

// state.range: variant, order, direction (0 forward, 1 inverse).
void BM_RealFft(benchmark::State& state) {
  const int v = int(state.range(0)), order = int(state.range(1));
  const bool inverse = state.range(2) != 0;
  VecCpuInit();
  if (v > VecDispatchIndex) {
    state.SkipWithError("variant not supported by this processor");
    return;
  }
  FftSpecReal32f* spec = nullptr;
  if (FftInitReal32fTable[v](&spec, order, FftScaleNone, 0) != VecOk) {
    state.SkipWithError("init failed");
    return;
  }
  int32_t bytes = 0;
  FftGetBufferSizeReal32f(spec, &bytes);
  std::vector<uint8_t> buffer(bytes > 0 ? bytes : 1);
  std::vector<float> x = Signal(1 << order);
  const auto run = inverse ? FftInverseReal32fTable[v] : FftForwardReal32fTable[v];
  for (auto _ : state) {
    run(x.data(), spec, buffer.data());
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << order));
  FftFreeReal32f(spec);
}

void BM_Fftw(benchmark::State& state) {
  const int order = int(state.range(1));
  const bool inverse = state.range(2) != 0;
  const int n = 1 << order;
  float* real = fftwf_alloc_real(n);
  fftwf_complex* spectrum = fftwf_alloc_complex(n / 2 + 1);
  fftwf_plan plan = inverse ? fftwf_plan_dft_c2r_1d(n, spectrum, real, FFTW_MEASURE)
                            : fftwf_plan_dft_r2c_1d(n, real, spectrum, FFTW_MEASURE);
  const std::vector<float> x = Signal(n);
  for (int i = 0; i < n; ++i) real[i] = x[i];
  for (int k = 0; k <= n / 2; ++k) spectrum[k][0] = x[k % n], spectrum[k][1] = 0;
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(real);
    benchmark::DoNotOptimize(spectrum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{n});
  fftwf_destroy_plan(plan);
  fftwf_free(real);
  fftwf_free(spectrum);
}

void Register() {
  for (int order : {6, 10, 12, 16}) {
    for (int dir : {0, 1}) {
      const char* name = dir ? "Inverse" : "Forward";
      for (int v = VecVariantCount - 1; v >= 0; --v) {
        benchmark::RegisterBenchmark((std::string("RealFft") + name).c_str(), BM_RealFft)->Args({v, order, dir});
        if (v == VecVariantSse41) {
          benchmark::RegisterBenchmark((std::string("Fftw") + name).c_str(), BM_Fftw)->Args({-1, order, dir});
        }
      }
    }
  }
}
const int kRegistered = (Register(), 0);

}  // namespace
