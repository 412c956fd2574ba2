// Installing a product of 2,000 files and 500 MB through the install
// operations, beside extracting the same files with `tar -xjf`. The ratio is
// printed as the "vs_tar" counter. EK_BENCH_INSTALL_MB sets the size. The
// argument is the number of decoder threads: 0 as on one processor, 7 as on
// eight; the tar runs alternate with them.
#include "bench/bench_product.h"
#include "installer/ek_install_operations.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

EkBenchProduct& Get() {
  static EkBenchProduct f("ek_install_bench_", 2000, 500, "EK_BENCH_INSTALL_MB");
  return f;
}

void BM_Install(benchmark::State& state) {
  EkBenchProduct& f = Get();
  double seconds = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(f.dir / "installed");
    auto t0 = std::chrono::steady_clock::now();
    EkLargeResourceLibrary library;
    library.OwnFile().Open(f.payload, EkFileRead);
    library.Open(&library.OwnFile());
    library.GetRequiredSubItem("files")->SetAttribute("currentpath",
                                                       EkPacker::LogicalFromHost((f.dir / "installed").string()));
    EkInstallOperations ops;
    ops.SetDecoderCount(static_cast<int32_t>(state.range(0)));
    ops.Run(&library, &library, nullptr, nullptr, nullptr, nullptr, false);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetBytesProcessed(state.bytes_processed() + ops.BytesDone());
  }
  state.counters["vs_tar"] = (seconds / static_cast<double>(state.iterations())) / f.tarSeconds;
}

void BM_TarExtract(benchmark::State& state) {
  EkBenchProduct& f = Get();
  for (auto _ : state) f.TarExtract();
}

BENCHMARK(BM_Install)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(0);
BENCHMARK(BM_TarExtract)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Install)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(7);
BENCHMARK(BM_TarExtract)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
