// Installing a generated product through the install operations, beside
// extracting the same files with `tar -xjf`. The product mixes a few large
// files (the largest 70 MB) with hundreds of small ones: 554 files, 300 MB;
// EK_BENCH_INSTALL_MB scales it. Each round runs the install with entries
// unpacked in turn, then `tar -xjf`, then the install with the decoder pool
// (EK_BENCH_DECODERS threads, by default one per processor of the affinity
// set, none on a single one) over whole entries only, then with large entries also
// split block by block, so the sides alternate under the same machine load;
// EK_BENCH_ROUNDS sets the rounds (3). "vs_tar" is the install's time over
// that round's tar time; "ramp_up_ms" how long the block pool took from the
// decoders' start until all its workers decoded at once, "every_worker_ms"
// until each worker had been handed its first block. Both follow the machine's
// load more than the code: quote the load with them. The library is read as
// an installer reads it: the payload of a self-extracting program. Run it
// pinned, e.g. `taskset -c 4-7`.
#include "bench/bench_product.h"
#include "installer/engine/ek_install_operations.h"
#include "installer/engine/ek_sfx.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <string>

namespace {

std::vector<int64_t> MixedSizes() {
  int64_t megabytes = 300;
  if (const char* value = std::getenv("EK_BENCH_INSTALL_MB")) megabytes = std::max<int64_t>(1, std::atoll(value));
  const int64_t total = megabytes << 20;
  std::vector<int64_t> sizes;
  int64_t large = 0;
  for (int64_t share : {70, 24, 16, 12, 8, 6}) {
    sizes.push_back(share * total / 300);
    large += sizes.back();
  }
  // The rest: sizes spread evenly on a log scale from 1 KB to 4 MB.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> exponent(std::log(1024.0), std::log(4194304.0));
  std::vector<double> weights(548);
  double sum = 0;
  for (double& w : weights) sum += (w = std::exp(exponent(rng)));
  for (double w : weights) sizes.push_back(1 + static_cast<int64_t>(w / sum * static_cast<double>(total - large)));
  std::shuffle(sizes.begin(), sizes.end(), rng);
  return sizes;
}

EkBenchProduct& Get() {
  static EkBenchProduct f("ek_install_bench_", MixedSizes());
  return f;
}

// The payload appended to a small program, once.
EkString Program(EkBenchProduct& f) {
  static EkString program = [&] {
    std::string stub = (f.dir / "stub").string();
    EkBenchProduct::Shell("printf '#!/bin/sh\\nexit 0\\n' > " + stub);
    EkString path = EkPacker::LogicalFromHost((f.dir / "setup.exe").string());
    EkPacker::AppendPayload(EkPacker::LogicalFromHost(stub), f.payload, path);
    return path;
  }();
  return program;
}

int32_t Decoders() {
  if (const char* value = std::getenv("EK_BENCH_DECODERS")) return std::atoi(value);
  return EkInstallOperations::DefaultDecoderCount();
}

double g_tarSeconds = 0;  // the latest tar run

// The process's peak resident size since the last reset, in MB (Linux: the
// high-water mark that writing 5 to clear_refs starts again).
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }
double PeakRssMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// The latest install's block pool ramp-up: all workers busy, each worker fed (seconds).
double g_rampUp = -1, g_everyWorker = -1;

double Install(EkBenchProduct& f, int32_t decoders, bool blocks) {
  EkString program = Program(f);
  std::filesystem::remove_all(f.dir / "installed");
  auto t0 = std::chrono::steady_clock::now();
  EkSfx sfx(program);
  EkLargeResourceLibrary library;
  library.Open(&sfx);
  library.GetRequiredSubItem("files")->SetAttribute("currentpath",
                                                    EkPacker::LogicalFromHost((f.dir / "installed").string()));
  EkInstallOperations ops;
  ops.SetDecoderCount(decoders);
  ops.SetBlockDecoding(blocks);
  ops.Run(&library, &library, nullptr, nullptr, nullptr, nullptr, false);
  g_rampUp = ops.BlockPoolRampUp();
  g_everyWorker = ops.BlockPoolEveryWorker();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Install(benchmark::State& state) {
  EkBenchProduct& f = Get();
  const auto decoders = static_cast<int32_t>(state.range(0));
  const bool blocks = state.range(1) != 0;
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    ResetPeakRss();
    std::clock_t c0 = std::clock();
    seconds = Install(f, decoders, blocks);
    cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
  }
  // Every entry is checked against its digest while installed; the tree is
  // compared once more here, once for each way of unpacking.
  static bool compared[2] = {false, false};
  if (!compared[decoders > 0]) {
    compared[decoders > 0] = true;
    EkBenchProduct::Shell("diff -rq " + (f.dir / "product").string() + " " + (f.dir / "installed").string());
  }
  state.counters["decoders"] = decoders;
  // Processor time of all threads over the wall time: above 1 when several
  // processors were busy.
  state.counters["cpu_per_wall"] = cpu / seconds;
  state.counters["peak_rss_mb"] = PeakRssMb();
  // From the decoders' start until every worker of the block pool decoded.
  if (g_rampUp >= 0) state.counters["ramp_up_ms"] = g_rampUp * 1000;
  if (g_everyWorker >= 0) state.counters["every_worker_ms"] = g_everyWorker * 1000;
  if (g_tarSeconds > 0) state.counters["vs_tar"] = seconds / g_tarSeconds;
}

void BM_TarExtract(benchmark::State& state) {
  EkBenchProduct& f = Get();
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    f.TarExtract();
    g_tarSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
}

// One untimed install and extraction first, so each side starts with the
// library, the tarball and the file system as warm as later rounds find them.
void BM_Warmup(benchmark::State& state) {
  EkBenchProduct& f = Get();
  for (auto _ : state) {
    Install(f, 0, false);
    f.TarExtract();
  }
}

const bool registered = [] {
  benchmark::RegisterBenchmark("BM_Warmup", BM_Warmup)->Iterations(1)->Unit(benchmark::kMillisecond);
  int rounds = 3;
  if (const char* value = std::getenv("EK_BENCH_ROUNDS")) rounds = std::max(1, std::atoi(value));
  for (int r = 0; r < rounds; ++r) {
    benchmark::RegisterBenchmark("BM_Install/in_turn", BM_Install)
        ->Args({0, 0})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_TarExtract", BM_TarExtract)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_Install/pool", BM_Install)
        ->Args({Decoders(), 0})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_Install/pool_blocks", BM_Install)
        ->Args({Decoders(), 1})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
