// Reading every entry of a large payload of mixed files, beside `tar -xjf` of
// the same files packed by `tar -cjf`. Both are bound by libbzip2's own
// decompression speed; the ratio is printed as the "vs_tar" counter.
// EK_BENCH_PAYLOAD_MB sets the payload size (default 200).
#include "bench/bench_product.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

EkBenchProduct& Get() {
  static EkBenchProduct f("ek_payload_bench_", 1000, 200, "EK_BENCH_PAYLOAD_MB");
  return f;
}

void BM_ReadEveryEntry(benchmark::State& state) {
  EkBenchProduct& f = Get();
  double seconds = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    EkLargeResourceLibrary library;
    library.OwnFile().Open(f.payload, EkFileRead);
    library.Open(&library.OwnFile());
    EkList<EkXmlItem*> files;
    library.CollectByName("file", files);
    static char buffer[1 << 16];
    for (EkXmlItem* item : files) {
      std::unique_ptr<EkLargeResourceLibraryStream> entry(library.OpenResource(item));
      for (int32_t n; (n = entry->Read(buffer, sizeof buffer)) > 0;) bytes += n;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.SetBytesProcessed(bytes);
  state.counters["vs_tar"] = (seconds / static_cast<double>(state.iterations())) / f.tarSeconds;
}
BENCHMARK(BM_ReadEveryEntry)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TarExtract(benchmark::State& state) {
  EkBenchProduct& f = Get();
  for (auto _ : state) f.TarExtract();
}
BENCHMARK(BM_TarExtract)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
