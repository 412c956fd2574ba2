// Kernel-beside-plain-loop harness of the statistics and conversion benchmarks.
//
// Each benchmark runs the kernel and its plain loop in alternating batches on the
// same arrays (up to sixteen placements, each in its own 4 MiB stretch at a random
// page and cache-line offset), so that both see the same addresses and machine
// state, and reports "vs_plain": the plain loop's time over the kernel's (at least 1
// when the kernel is at least as fast), and "vs_plain_med": the median over rounds
// of the same ratio within one round, which a preempted batch moves far less. The
// reported time is the kernel's. Pin the run with taskset: the processors of a
// shared machine need not run alike.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "vector/ek_vec_dispatch.h"

namespace vecbench {

// Three regions of `bytes` each at fixed distances that are not a multiple of 4 KiB.
struct Arrays {
  Arrays(char* base, size_t bytes) : bytes(bytes) {
    const size_t gap = bytes + 1152;
    a = base, b = a + gap, d = a + 2 * gap;
  }
  static size_t Span(size_t bytes) { return 3 * (bytes + 1152); }
  char *a, *b, *d;
  size_t bytes;
};

class Placements {
 public:
  template <class FillFn>
  Placements(size_t bytes, FillFn fill) {
    const size_t span = Arrays::Span(bytes), stretch = size_t(4) << 20;
    const size_t count = std::clamp<size_t>(stretch / span, 1, 16);
    const size_t size = std::max(count * stretch, span + 4096);
    region_ = static_cast<char*>(std::aligned_alloc(4096, size));
    std::mt19937_64 random(0x5EED);
    for (size_t j = 0; j < count; ++j) {
      const size_t room = (count == 1 ? size : stretch) - span - 4096;
      const size_t offset = j * stretch + (room ? random() % room : 0) / 64 * 64;
      arrays_.emplace_back(region_ + offset, bytes);
      fill(arrays_.back());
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

// state.range(0) is the variant, state.range(1) the bytes of one source array.
template <class FillFn, class Kernel, class Plain>
void Compare(benchmark::State& state, size_t bytesPerCall, FillFn fill, Kernel kernel, Plain plain) {
  using Clock = std::chrono::steady_clock;
  const size_t bytes = size_t(state.range(1));
  Placements placed(bytes, fill);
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
  std::vector<double> ratios;
  bool kernelFirst = true;
  for (auto _ : state) {
    double k = 0, p = 0;
    for (Arrays& m : placements) {
      if (kernelFirst)
        k += run(kernel, m), p += run(plain, m);
      else
        p += run(plain, m), k += run(kernel, m);
      kernelFirst = !kernelFirst;
    }
    kernelSeconds += k, plainSeconds += p;
    ratios.push_back(p / k);
    state.SetIterationTime(k);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * batch * int64_t(placements.size() * bytesPerCall));
  state.counters["vs_plain"] = plainSeconds / kernelSeconds;
  if (!ratios.empty()) {
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["vs_plain_med"] = ratios[ratios.size() / 2];
  }
  state.SetLabel(VecVariantTag(int(state.range(0))));
}

// Registers each benchmark for the variants from `first` on at the given sizes
// (1 KiB, 64 KiB and 16 MiB unless told).
inline void RegisterAll(std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>> ops, int first = 0,
                        std::vector<int64_t> sizes = {1 << 10, 1 << 16, 1 << 24}) {
  for (const auto& op : ops)
    benchmark::RegisterBenchmark(op.first, op.second)
        ->ArgsProduct({benchmark::CreateDenseRange(first, VecVariantCount - 1, 1), sizes})
        ->UseManualTime();
}

}  // namespace vecbench
