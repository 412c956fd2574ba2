// Where decoding a bzip2 stream block by block on several threads pays: one
// entry of 0.5 to 32 MB (noisy text, bzip2 -9, the packer's level) read in
// turn through EkBZIPStream and block-parallel through EkBZIPBlockStream,
// alternating per size. "vs_in_turn" is the parallel time over the latest
// in-turn time of the same size. EK_BENCH_THREADS sets the threads (default:
// the processors this process may use).
#include "os/ek_os_thread.h"
#include "streams/ek_bzip2_block_stream.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_size_stream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The packed stream of `megabytes / 2` MB, written once to a file.
const std::string& Packed(int64_t halfMegabytes) {
  static std::map<int64_t, std::string> files;
  auto found = files.find(halfMegabytes);
  if (found != files.end()) return found->second;
  std::string dir = (std::filesystem::temp_directory_path() / "ek_bzip2_block_bench").string();
  std::filesystem::create_directories(dir);
  std::string plain = dir + "/plain", packed = dir + "/" + std::to_string(halfMegabytes) + ".bz2";
  std::mt19937 rng(static_cast<unsigned>(halfMegabytes));
  std::vector<char> data(static_cast<size_t>(halfMegabytes) << 19);
  for (size_t i = 0; i < data.size(); ++i) {
    uint32_t r = rng();
    data[i] = r % 5 == 0 ? static_cast<char>(r >> 8) : static_cast<char>('a' + (i / 7 + r % 4) % 26);
  }
  std::ofstream(plain, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  if (std::system(("bzip2 -9 -c < " + plain + " > " + packed).c_str()) != 0) std::abort();
  return files[halfMegabytes] = packed;
}

int32_t Threads() {
  if (const char* value = std::getenv("EK_BENCH_THREADS")) return std::atoi(value);
  return ekos::ProcessorCount();
}

double g_inTurn = 0;

void BM_Bzip2Entry(benchmark::State& state) {
  const std::string& path = Packed(state.range(0));
  const bool parallel = state.range(1) != 0;
  std::vector<char> buffer(65536);
  double seconds = 0;
  for (auto _ : state) {
    EkStdFileStream file(EkString::FromUtf8(path), EkFileRead);
    auto t0 = std::chrono::steady_clock::now();
    int64_t size = file.GetSize();
    if (parallel) {
      EkBZIPBlockStream stream(&file, 0, size, Threads());
      while (stream.Read(buffer.data(), static_cast<int32_t>(buffer.size())) > 0) {
      }
    } else {
      EkSizeStream region(&file, false, false, size);
      EkBZIPStream stream(&region, false);
      while (stream.Read(buffer.data(), static_cast<int32_t>(buffer.size())) > 0) {
      }
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
  }
  if (!parallel) g_inTurn = seconds;
  if (parallel && g_inTurn > 0) state.counters["vs_in_turn"] = seconds / g_inTurn;
  state.counters["MB"] = static_cast<double>(state.range(0)) / 2;
}

const bool registered = [] {
  for (int64_t half : {1, 2, 4, 8, 16, 64}) {
    Packed(half);
    for (int round = 0; round < 3; ++round) {
      benchmark::RegisterBenchmark("BM_Bzip2Entry/in_turn", BM_Bzip2Entry)
          ->Args({half, 0})
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_Bzip2Entry/blocks", BM_Bzip2Entry)
          ->Args({half, 1})
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
