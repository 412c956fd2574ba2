// What the folder benchmarks share: a scratch folder "<root>/big" of many
// entries mapped as drive D:, and the two references, a plain opendir/readdir
// loop over it and "ls -f" of it spawned to /dev/null.
#pragma once

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "os/ek_os_files.h"

// D:/big holding count entries, each made by make(path of the i-th name);
// removed at exit.
struct EkBenchBigFolder {
  template <class Make>
  EkBenchBigFolder(const char* tag, int count, const char* prefix, Make make) {
    std::string pattern = std::string("/tmp/") + tag + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    big = root + "/big";
    mkdir(big.c_str(), 0755);
    for (int i = 0; i < count; ++i) make(big + "/" + prefix + std::to_string(i));
    ekos::MapDrive('D', root);
  }
  ~EkBenchBigFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string root, big;
};

inline void EkBenchReaddirLoop(benchmark::State& state, const std::string& folder) {
  for (auto _ : state) {
    DIR* dir = opendir(folder.c_str());
    int64_t n = 0;
    while (readdir(dir) != nullptr) ++n;
    closedir(dir);
    benchmark::DoNotOptimize(n);
  }
}

inline void EkBenchLsF(benchmark::State& state, const std::string& folder) {
  const std::string command = "ls -f '" + folder + "' > /dev/null";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}
