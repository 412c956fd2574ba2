// A generated product tree for the payload and install benchmarks: mixed text
// and noisy binary files, packed both as a payload library and as a tar.bz2.
// EK_BENCH_PRODUCT_DIR names a directory that keeps the packed product between
// runs (it is reused while the file list is the same); otherwise a temporary
// directory is made and removed.
#pragma once

#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"
#include "tools/packer/ek_packer.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

struct EkBenchProduct {
  std::filesystem::path dir;
  EkString payload;
  std::string tarball;
  std::string definition;  // the setup definition, as XML text
  double tarSeconds = 0;   // one timed `tar -xjf`
  bool kept = false;

  // files: at most this many files; megabytes: total size, overridable by the
  // environment variable named by env.
  EkBenchProduct(const char* tag, int files, int64_t megabytes, const char* env) {
    if (const char* value = std::getenv(env)) megabytes = std::atoll(value);
    int64_t total = megabytes << 20;
    std::mt19937 rng(9);
    int64_t perFile = total / files;
    std::vector<int64_t> sizes;
    for (int64_t written = 0; written < total && static_cast<int>(sizes.size()) < files;) {
      sizes.push_back(perFile / 2 + static_cast<int64_t>(rng() % static_cast<uint32_t>(perFile + 1)));
      written += sizes.back();
    }
    Build(tag, sizes);
  }
  // One file of each size, in this order.
  EkBenchProduct(const char* tag, const std::vector<int64_t>& sizes) { Build(tag, sizes); }
  ~EkBenchProduct() {
    if (!kept) std::filesystem::remove_all(dir);
  }

  void TarExtract() {
    std::filesystem::remove_all(dir / "tarout");
    std::filesystem::create_directories(dir / "tarout");
    Shell("tar -xjf " + tarball + " -C " + (dir / "tarout").string());
  }

  static void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::abort();
  }

 private:
  void Build(const char* tag, const std::vector<int64_t>& sizes) {
    namespace fs = std::filesystem;
    definition = "<install name=\"Bench\"><files path=\"\" destination=\"x\" enabled=\"1\">";
    for (size_t i = 0; i < sizes.size(); ++i) definition += "<file name=\"" + Name(i) + "\" op=\"create\"/>";
    definition += "</files></install>";
    std::string list = definition;
    for (int64_t size : sizes) list += " " + std::to_string(size);
    if (const char* keep = std::getenv("EK_BENCH_PRODUCT_DIR")) {
      dir = fs::path(keep) / tag;
      kept = true;
    } else {
      dir = fs::temp_directory_path() / (std::string(tag) + std::to_string(getpid()));
    }
    payload = EkPacker::LogicalFromHost((dir / "payload.dat").string());
    tarball = (dir / "product.tar.bz2").string();
    std::ostringstream stamp;
    if (kept) stamp << std::ifstream(dir / "sizes.txt").rdbuf();
    if (!kept || stamp.str() != list) {
      Generate(sizes);
      std::ofstream(dir / "sizes.txt", std::ios::binary) << list;
    }
    auto t0 = std::chrono::steady_clock::now();
    TarExtract();
    tarSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }

  static std::string Name(size_t i) { return "f" + std::to_string(i) + (i % 2 == 0 ? ".txt" : ".bin"); }

  void Generate(const std::vector<int64_t>& sizes) {
    namespace fs = std::filesystem;
    fs::remove_all(dir);
    fs::create_directories(dir / "product");
    std::mt19937 rng(9);
    for (size_t i = 0; i < sizes.size(); ++i) {
      std::string bytes(static_cast<size_t>(sizes[i]), '\0');
      bool text = i % 2 == 0;
      for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = text ? static_cast<char>('a' + (k * 7 + i) % 26) : static_cast<char>(rng() % 16);
      std::ofstream(dir / "product" / Name(i), std::ios::binary) << bytes;
    }
    EkXmlItem def;
    EkMemoryStream m;
    m.Write(definition.data(), static_cast<int32_t>(definition.size()));
    m.Seek(0, EkSeekBegin);
    def.Parse(m);
    EkPacker::BuildLibrary(def, EkPacker::LogicalFromHost((dir / "product").string()), payload, EkPacker::kBzip2);
    Shell("tar -cjf " + tarball + " -C " + (dir / "product").string() + " .");
  }
};
