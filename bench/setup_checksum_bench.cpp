// The installer's checksum test of a 300 MB "setup.dat" (1 MiB blocks into
// MD5, bar 0 of its progress window moved after each block, on the headless
// host), beside "md5sum" of the same file. The file is read once before, so
// the cache is warm for both. Run pinned with the sides interleaved, e.g.
//   taskset -c 2 build/bench/bench_setup_checksum_bench --benchmark_enable_random_interleaving=true
// and compare the times (goal: the test at most 1.1x md5sum).
#include "bench/bench_setup_module.h"
#include "controls/ek_control_host.h"
#include "core/ek_file_system.h"
#include "os/ek_os_files.h"
#include "os/ek_os_window.h"
#include "setup/ek_setup_application.h"
#include "setup/ek_setup_startup.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"
#include "window/ek_windows.h"
#include "window/ek_windows_control_host.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int64_t kFileSize = int64_t{300} << 20;

struct Fixture {
  std::filesystem::path dir;
  EkSetupApplication* app = nullptr;

  Fixture() {
    std::string error;
    if (!ekos::InstallWindowHost("headless", &error)) std::abort();
    static EkStartupGlobals globals(EkSetupStartupSteps());
    static EkWindowsControlHost<EkControlHost> host;
    EkSetControlHost(&host);
    dir = std::filesystem::temp_directory_path() / "ek_setup_checksum_bench";
    std::filesystem::create_directories(dir);
    const std::filesystem::path data = dir / "setup.dat";
    if (!std::filesystem::exists(data) || std::filesystem::file_size(data) != static_cast<uintmax_t>(kFileSize)) {
      std::ofstream out(data, std::ios::binary | std::ios::trunc);
      std::vector<char> block(1 << 20);
      uint32_t x = 12345;
      for (int64_t done = 0; done < kFileSize; done += static_cast<int64_t>(block.size())) {
        for (char& c : block) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
    app = EkBenchSetupModule();
    std::string logical;
    if (!ekos::LogicalFromHost(dir.string(), &logical)) std::abort();
    EkFileSystem::SetCurrentDirectory(EkString::FromUtf8(logical));
    // The expected checksum, and a warm cache.
    std::string command = "md5sum " + (dir / "setup.dat").string();
    FILE* pipe = popen(command.c_str(), "r");
    char digits[33] = {};
    if (pipe == nullptr || std::fread(digits, 1, 32, pipe) != 32) std::abort();
    pclose(pipe);
    std::ofstream(dir / "setup.dat.md5") << digits << "\n";
    app->ui.askQuestion = [](const EkString&) -> bool { std::abort(); };
  }
};

Fixture& Get() {
  static Fixture fixture;
  return fixture;
}

void BM_ChecksumTest(benchmark::State& state) {
  Fixture& f = Get();
  for (auto _ : state) benchmark::DoNotOptimize(f.app->CheckSetupDat());
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_ChecksumTest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Md5sum(benchmark::State& state) {
  Fixture& f = Get();
  const std::string command = "md5sum " + (f.dir / "setup.dat").string() + " > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("md5sum failed");
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
