// Parsing a generated setup definition beside libxml2, and long hexadecimal
// texts (one text of 4 MB; 10,000 elements of 4 KB, as the indented writer
// writes them) beside it, with the heap allocations of one parse ("allocs",
// every malloc and realloc of the process while it runs).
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
#include <utility>
#include <vector>

// Heap allocations, counted while g_counting is set (the program's own malloc
// and realloc stand in for the C library's).
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_calloc(size_t, size_t);
static bool g_counting = false;
static long g_allocations = 0;
extern "C" void* malloc(size_t size) {
  if (g_counting) ++g_allocations;
  return __libc_malloc(size);
}
extern "C" void* realloc(void* block, size_t size) {
  if (g_counting) ++g_allocations;
  return __libc_realloc(block, size);
}
extern "C" void* calloc(size_t count, size_t size) {
  if (g_counting) ++g_allocations;
  return __libc_calloc(count, size);
}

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

std::string Hex(size_t bytes, unsigned seed) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s(bytes, '0');
  for (size_t i = 0; i < bytes; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = kDigits[(seed >> 16) & 15];
  }
  return s;
}

// One element holding a 4 MB text on one line.
const std::string& HexText() {
  static const std::string doc =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n\t" + Hex(4u << 20, 1) + "\n</data>\n";
  return doc;
}

// 10,000 elements of 4 KB each.
constexpr int kHexElements = 10000;
const std::string& HexElements() {
  static const std::string doc = [] {
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n";
    for (int i = 0; i < kHexElements; ++i)
      s += "\t<e n=\"" + std::to_string(i) + "\">\n\t\t" + Hex(4096, i) + "\n\t</e>\n";
    return s + "</data>\n";
  }();
  return doc;
}

// Runs parse once per iteration; the allocations of the last one as a counter.
template <class Parse>
void Measure(benchmark::State& state, const std::string& doc, int nodes, Parse&& parse) {
  long allocations = 0;
  for (auto _ : state) {
    g_allocations = 0;
    g_counting = true;
    parse(doc);
    g_counting = false;
    allocations = g_allocations;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
  state.counters["allocs"] = static_cast<double>(allocations);
  state.counters["allocs/node"] = static_cast<double>(allocations) / nodes;
}

void EkParse(const std::string& doc) {
  EkMemoryStream in;
  in.Attach(const_cast<char*>(doc.data()), static_cast<int32_t>(doc.size()));
  EkXmlItem root;
  root.Parse(in);
  benchmark::DoNotOptimize(root.GetText().Length());
}

void LibXml2Parse(const std::string& doc) {
  xmlDocPtr d =
      xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "hex.xml", nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
  benchmark::DoNotOptimize(d);
  xmlFreeDoc(d);
}

void BM_EkHexText(benchmark::State& state) { Measure(state, HexText(), 1, EkParse); }
BENCHMARK(BM_EkHexText)->Unit(benchmark::kMillisecond);
void BM_LibXml2HexText(benchmark::State& state) { Measure(state, HexText(), 1, LibXml2Parse); }
BENCHMARK(BM_LibXml2HexText)->Unit(benchmark::kMillisecond);
void BM_EkHexElements(benchmark::State& state) { Measure(state, HexElements(), kHexElements, EkParse); }
BENCHMARK(BM_EkHexElements)->Unit(benchmark::kMillisecond);
void BM_LibXml2HexElements(benchmark::State& state) { Measure(state, HexElements(), kHexElements, LibXml2Parse); }
BENCHMARK(BM_LibXml2HexElements)->Unit(benchmark::kMillisecond);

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
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("ek_xml_bench_" + std::to_string(getpid()) + ".xml");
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
    std::vector<double> seconds;
    long mem = 0;
    for (const Run& x : runs) {
      seconds.push_back(x.seconds);
      mem = std::max(mem, x.peakKiB);
    }
    std::sort(seconds.begin(), seconds.end());
    const size_t n = seconds.size();
    const double median = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
    std::printf("%-16s median %.3f s (%.3f - %.3f)  peak %ld KiB\n", name, median, seconds.front(), seconds.back(),
                mem);
    return std::make_pair(median, seconds.front());
  };
  const auto a = report("ours", ours);
  const auto b = report("xmllint --noout", peer);
  double load[3] = {};
  getloadavg(load, 3);
  std::printf("ratio of the medians: %.2fx, of the fastest runs: %.2fx; load %.1f\n", a.first / b.first,
              a.second / b.second, load[0]);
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
