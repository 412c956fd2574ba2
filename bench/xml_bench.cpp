// Parsing a generated setup definition beside libxml2.
//
// In process, 5 MB (interleave the two sides on a pinned core):
//   taskset -c 3 bench_xml_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// As whole processes, 50 MB against "xmllint --noout", alternating, with wall time
// and peak memory of each run:
//   taskset -c 3 bench_xml_bench --whole-process [rounds]
// "--parse FILE" is the child that side runs: it loads FILE and exits.
#include "core/ek_exception.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
std::string MakeDefinition(size_t bytes) {
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Sample\" version=\"1.0\">\n";
  int n = 0;
  while (s.size() < bytes) {
    s += " <files id=\"g" + std::to_string(n) + "\" path=\"{programfiles}/Vendor/Product\" enabled=\"1\">\n";
    for (int i = 0; i < 20; ++i, ++n) {
      s += "  <file name=\"data/file" + std::to_string(n) + ".bin\" filestart=\"" + std::to_string(n * 4096) +
           "\" filesize=\"4096\" rewritable=\"1\">Description of file &amp; notes</file>\n";
    }
    s += " </files>\n";
  }
  s += "</install>\n";
  return s;
}

const std::string& Definition() {
  static const std::string doc = MakeDefinition(5u * 1024 * 1024);
  return doc;
}

void BM_EkXmlParse(benchmark::State& state) {
  const std::string& doc = Definition();
  for (auto _ : state) {
    EkMemoryStream in;
    in.Attach(const_cast<char*>(doc.data()), static_cast<int32_t>(doc.size()));
    EkXmlItem root;
    root.Parse(in);
    benchmark::DoNotOptimize(root.SubItems().Count());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_EkXmlParse)->Unit(benchmark::kMillisecond);

void BM_LibXml2Parse(benchmark::State& state) {
  const std::string& doc = Definition();
  for (auto _ : state) {
    xmlDocPtr d = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "def.xml", nullptr, XML_PARSE_NONET);
    benchmark::DoNotOptimize(d);
    xmlFreeDoc(d);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_LibXml2Parse)->Unit(benchmark::kMillisecond);

struct Run {
  double seconds;
  long peakKiB;
};

// Runs argv as a child process; its wall time and peak resident memory.
Run RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), status);
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

int WholeProcess(const char* self, int rounds) {
  std::filesystem::path file = std::filesystem::temp_directory_path() / ("ek_xml_bench_" + std::to_string(getpid()) + ".xml");
  {
    std::ofstream out(file, std::ios::binary);
    out << MakeDefinition(50u * 1024 * 1024);
  }
  std::vector<Run> ours, peer;
  for (int r = 0; r < rounds; ++r) {
    // Alternate which side goes first.
    for (int side = 0; side < 2; ++side) {
      if ((side + r) % 2 == 0)
        ours.push_back(RunChild({self, "--parse", file.string()}));
      else
        peer.push_back(RunChild({"xmllint", "--noout", file.string()}));
    }
  }
  std::filesystem::remove(file);
  auto report = [](const char* name, const std::vector<Run>& runs) {
    double lo = 1e9, hi = 0;
    long mem = 0;
    for (const Run& x : runs) {
      lo = std::min(lo, x.seconds);
      hi = std::max(hi, x.seconds);
      mem = std::max(mem, x.peakKiB);
    }
    std::printf("%-16s %.3f - %.3f s  peak %ld KiB\n", name, lo, hi, mem);
    return lo;
  };
  double a = report("ours", ours);
  double b = report("xmllint --noout", peer);
  std::printf("ratio of the fastest runs: %.2fx\n", a / b);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--parse") == 0) {
    try {
      EkXmlItem root;
      root.LoadFile(EkString::FromUtf8(argv[2]));
    } catch (const EkException&) {
      std::fprintf(stderr, "parse failed\n");
      return 1;
    }
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--whole-process") == 0)
    return WholeProcess(argv[0], argc >= 3 ? std::max(1, std::atoi(argv[2])) : 5);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
