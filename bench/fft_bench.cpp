// The generic complex FFT (bit reversal and passes) beside FFTW's single-precision
// complex transform of the same size, and the bit reversal of 8-byte elements by
// groups (each SIMD variant) and by swap list. Sizes alternate ours / FFTW.
// Run pinned: taskset -c 2 build/bench/bench_fft_bench
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "vector/ek_cpu.h"
#include "vector/fft/ek_fft.h"

namespace {

// Generic twiddles of complex order c, sine table of order 12.
std::vector<float> GenTwiddles(int c) {
  // The sine table keeps order 12 whatever c is; the orders registered for this path, 10 and 12,
  // do not exceed it.
  const int n = 1 << 12;
  std::vector<float> sines(n / 4 + 1);
  FftBuildSines_Gen(12, sines.data());
  // For c = 10 this reserves 6 * (256 + 1) + 8 = 1550 floats, which the builder fills through a
  // bare pointer.
  std::vector<float> t(6 * ((1 << c) / 4 + 1) + 8);
  FftBuildTwiddles_Gen(c, sines.data(), 12, t.data());
  return t;
}

std::vector<int32_t> SwapList(int c) {
  std::vector<int32_t> list((1 << c) / 4 + 16);
  FftBuildBitReverseTable_Gen(c, list.data());
  return list;
}

// Returns n complex values as 2n floats with real and imaginary parts interleaved, the layout
// BM_FftwComplex unpacks pair by pair.
std::vector<float> Signal(int n) {
  std::vector<float> x(2 * n);
  for (int i = 0; i < 2 * n; ++i) x[i] = std::sin(0.37f * i) + 0.25f * std::cos(1.3f * i);
  return x;
}

void BM_GenericComplex(benchmark::State& state) {
  const int c = int(state.range(0));
  const int n = 1 << c;
  const std::vector<float> tw = GenTwiddles(c);
  const std::vector<int32_t> list = SwapList(c);
  std::vector<float> x = Signal(n);
  for (auto _ : state) {
    FftBitReverseInPlace_Gen(x.data(), n, list.data());
    FftComplexForwardPasses_Gen(x.data(), n, tw.data());
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_FftwComplex(benchmark::State& state) {
  const int n = 1 << int(state.range(0));
  auto* data = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
  fftwf_plan plan = fftwf_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_MEASURE);
  // Planning with FFTW_MEASURE overwrites the arrays, so the signal is copied in only after the
  // plan exists.
  const std::vector<float> x = Signal(n);
  for (int i = 0; i < n; ++i) {
    data[i][0] = x[2 * i];
    data[i][1] = x[2 * i + 1];
  }
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(data);
  }
  state.SetItemsProcessed(state.iterations() * n);
  fftwf_destroy_plan(plan);
  fftwf_free(data);
}

using GroupFn = void (*)(float*, int32_t, const int32_t*);
// Indexed by the variant number that BM_BitReverse compares with VecDispatchIndex, so the order
// must follow that numbering. Entry 0 is null because variant 0 takes the generic branch.
constexpr GroupFn kGroup[VecVariantCount] = {nullptr,
                                             FftBitReverseInPlace_Sse2,
                                             FftBitReverseInPlace_Sse3,
                                             FftBitReverseInPlace_Ssse3,
                                             FftBitReverseInPlace_Sse41,
                                             FftBitReverseInPlace_Avx};

// range(0): variant (0: the generic swap-list reversal), range(1): order.
void BM_BitReverse(benchmark::State& state) {
  const int v = int(state.range(0));
  const int c = int(state.range(1));
  const int n = 1 << c;
  VecCpuInit();
  // A variant above the detected level could execute an illegal instruction, so it is skipped
  // before its function is called.
  if (v > VecDispatchIndex) {
    state.SkipWithError("variant not supported by this processor");
    return;
  }
  std::vector<int32_t> table((1 << c) / 4 + 16);
  if (v == 0) {
    FftBuildBitReverseTable_Gen(c, table.data());
  } else {
    // One group table serves every SIMD variant, while the generic reversal walks a swap list, so
    // builder and reversal must be chosen by the same test on v.
    FftBuildBitReverseTable_Ssse3(c, table.data());
  }
  std::vector<float> x = Signal(n);
  // Bit reversal is its own inverse, so repeated runs in place only switch between two orders and
  // the values never grow.
  for (auto _ : state) {
    if (v == 0) {
      FftBitReverseInPlace_Gen(x.data(), n, table.data());
    } else {
      kGroup[v](x.data(), n, table.data());
    }
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void Register() {
  for (int c : {10, 12}) {
    benchmark::RegisterBenchmark("GenericComplex", BM_GenericComplex)->Arg(c);
    benchmark::RegisterBenchmark("FftwComplex", BM_FftwComplex)->Arg(c);
  }
  for (int c : {12, 16}) {
    for (int v = 0; v < VecVariantCount; ++v) benchmark::RegisterBenchmark("BitReverse", BM_BitReverse)->Args({v, c});
  }
}
// The comma expression runs Register during static initialization, so the benchmarks exist before
// main runs them.
const int kRegistered = (Register(), 0);

}  // namespace
