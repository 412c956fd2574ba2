// Reading every entry of a large payload of mixed files, beside `tar -xjf` of
// the same files packed by `tar -cjf`. Both are bound by libbzip2's own
// decompression speed; the ratio is printed as the "vs_tar" counter.
// EK_BENCH_PAYLOAD_MB sets the payload size (default 200).
#include "streams/ek_file_stream.h"
#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"
#include "tools/packer/ek_packer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Fixture {
  fs::path dir;
  EkString payload;
  std::string tarball;
  double tarSeconds = 0;

  Fixture() {
    const char* env = std::getenv("EK_BENCH_PAYLOAD_MB");
    int64_t total = (env != nullptr ? std::atoll(env) : 200) << 20;
    dir = fs::temp_directory_path() / ("ek_payload_bench_" + std::to_string(getpid()));
    fs::create_directories(dir / "product");
    std::mt19937 rng(9);
    std::string definition = "<install name=\"Bench\"><files path=\"\" destination=\"x\" enabled=\"1\">";
    int64_t written = 0;
    for (int i = 0; written < total; ++i) {
      // Mixed files: text-like and noisy binaries of varied sizes.
      size_t size = 4096u << (rng() % 10);
      std::string bytes(size, '\0');
      bool text = i % 2 == 0;
      for (size_t k = 0; k < size; ++k) bytes[k] = text ? static_cast<char>('a' + (k * 7 + i) % 26) : static_cast<char>(rng() % 16);
      std::string name = "f";
      name += std::to_string(i);
      name += text ? ".txt" : ".bin";
      std::ofstream(dir / "product" / name, std::ios::binary) << bytes;
      definition += "<file name=\"" + name + "\" op=\"create\"/>";
      written += static_cast<int64_t>(size);
    }
    definition += "</files></install>";
    EkXmlItem def;
    EkMemoryStream m;
    m.Write(definition.data(), static_cast<int32_t>(definition.size()));
    m.Seek(0, EkSeekBegin);
    def.Parse(m);
    payload = EkPacker::LogicalFromHost((dir / "payload.dat").string());
    EkPacker::BuildLibrary(def, EkPacker::LogicalFromHost((dir / "product").string()), payload, EkPacker::kBzip2);
    tarball = (dir / "product.tar.bz2").string();
    std::string pack = "tar -cjf " + tarball + " -C " + (dir / "product").string() + " .";
    if (std::system(pack.c_str()) != 0) std::abort();
    fs::create_directories(dir / "out");
    auto t0 = std::chrono::steady_clock::now();
    std::string unpack = "tar -xjf " + tarball + " -C " + (dir / "out").string();
    if (std::system(unpack.c_str()) != 0) std::abort();
    tarSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  ~Fixture() { fs::remove_all(dir); }
};

Fixture& Get() {
  static Fixture f;
  return f;
}

void BM_ReadEveryEntry(benchmark::State& state) {
  Fixture& f = Get();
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
  Fixture& f = Get();
  for (auto _ : state) {
    fs::remove_all(f.dir / "out");
    fs::create_directories(f.dir / "out");
    std::string unpack = "tar -xjf " + f.tarball + " -C " + (f.dir / "out").string();
    if (std::system(unpack.c_str()) != 0) state.SkipWithError("tar failed");
  }
}
BENCHMARK(BM_TarExtract)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
