// A generated product tree for the payload and install benchmarks: mixed text
// and noisy binary files, packed both as a payload library and as a tar.bz2.
#pragma once

#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"
#include "tools/packer/ek_packer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

struct EkBenchProduct {
  std::filesystem::path dir;
  EkString payload;
  std::string tarball;
  std::string definition;  // the setup definition, as XML text
  double tarSeconds = 0;   // one timed `tar -xjf`

  // files: at most this many files; megabytes: total size, overridable by the
  // environment variable named by env.
  EkBenchProduct(const char* tag, int files, int64_t megabytes, const char* env) {
    namespace fs = std::filesystem;
    if (const char* value = std::getenv(env)) megabytes = std::atoll(value);
    int64_t total = megabytes << 20;
    dir = fs::temp_directory_path() / (std::string(tag) + std::to_string(getpid()));
    fs::create_directories(dir / "product");
    std::mt19937 rng(9);
    definition = "<install name=\"Bench\"><files path=\"\" destination=\"x\" enabled=\"1\">";
    int64_t perFile = total / files;
    int64_t written = 0;
    for (int i = 0; written < total && i < files; ++i) {
      size_t size = static_cast<size_t>(perFile / 2 + static_cast<int64_t>(rng() % static_cast<uint32_t>(perFile + 1)));
      std::string bytes(size, '\0');
      bool text = i % 2 == 0;
      for (size_t k = 0; k < size; ++k)
        bytes[k] = text ? static_cast<char>('a' + (k * 7 + static_cast<size_t>(i)) % 26) : static_cast<char>(rng() % 16);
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
    Shell("tar -cjf " + tarball + " -C " + (dir / "product").string() + " .");
    auto t0 = std::chrono::steady_clock::now();
    TarExtract();
    tarSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  ~EkBenchProduct() { std::filesystem::remove_all(dir); }

  void TarExtract() {
    std::filesystem::remove_all(dir / "tarout");
    std::filesystem::create_directories(dir / "tarout");
    Shell("tar -xjf " + tarball + " -C " + (dir / "tarout").string());
  }

  static void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::abort();
  }
};
