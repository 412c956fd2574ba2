// Reading a packed setup definition the size of a real tree (34,135 files in
// nested folders, each with the attributes the packer fills in): the parse,
// the check the installer runs before its first page (which reads the typed
// model as it goes, then drops it), both, and the check keeping its model, in
// process.
//   taskset -c 3 bench_definition_load_bench --benchmark_repetitions=5
// "--once [files]" parses, checks and reads one definition and exits, for
//   valgrind --tool=callgrind bench_definition_load_bench --once
// Goal: parse and check within 0.3 s of processor time at 34,135 files.
// BM_LoadedBytes reports the heap the parsed tree holds, per file element;
// BM_ModelBytes the heap the checked model holds besides.
#include "installer/definition/ek_definition_check.h"
#include "installer/definition/ek_definition_model.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A definition of files files: folders of 12 entries, 3 of them folders, as
// deep as the count needs, with "filestart", "filesize" and "md5" on each file.
std::string MakeDefinition(int32_t files) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<install name=\"Tree Bench\" id=\"TREEBENCH\" time=\"2026-12-15 12:00:00\">\n"
      "  <onstart><info type=\"introduction\"/></onstart>\n"
      "  <directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Tree Bench\"/>\n"
      "  <files name=\"Tree Bench\" destination=\"{maindir}\" enabled=\"1\" required=\"1\">\n";
  int32_t made = 0;
  int64_t start = 0;
  auto folder = [&](auto& self, int32_t depth) -> void {
    for (int32_t i = 0; i < 12 && made < files; ++i) {
      const std::string pad(static_cast<size_t>(2 * depth), ' ');
      if (i % 4 == 3 && depth < 8) {
        s += pad + "<dir name=\"folder" + std::to_string(i) + "\" op=\"create\">\n";
        self(self, depth + 1);
        s += pad + "</dir>\n";
        continue;
      }
      const int64_t size = 1000 + (made * 7919) % 20000;
      char md5[33];
      std::snprintf(md5, sizeof md5, "%08x%08x%08x%08x", made, made * 31, made * 131, made * 1031);
      s += pad + "<file name=\"file" + std::to_string(made) + ".txt\" op=\"create\" filestart=\"" +
           std::to_string(start) + "\" filesize=\"" + std::to_string(size) + "\" md5=\"" + md5 + "\"/>\n";
      start += size / 3;
      ++made;
    }
  };
  while (made < files) {
    s += "    <dir name=\"top" + std::to_string(made) + "\" op=\"create\">\n";
    folder(folder, 3);
    s += "    </dir>\n";
  }
  s += "  </files>\n"
       "  <onsuccess><info type=\"success\"/></onsuccess>\n"
       "</install>\n";
  return s;
}

void Parse(EkXmlItem& root, const std::string& text) {
  EkMemoryStream stream;
  stream.Write(text.data(), static_cast<int32_t>(text.size()));
  stream.Seek(0, 0);
  if (!root.Parse(stream)) std::abort();
}

const std::string& Tree() {
  static const std::string text = MakeDefinition(34135);
  return text;
}

void BM_Parse(benchmark::State& state) {
  for (auto _ : state) {
    EkXmlItem root;
    Parse(root, Tree());
    benchmark::DoNotOptimize(root.SubItems().Count());
  }
  state.counters["MB"] = static_cast<double>(Tree().size()) / 1e6;
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_Check(benchmark::State& state) {
  EkXmlItem root;
  Parse(root, Tree());
  for (auto _ : state) EkDefinition::RefuseInvalidDefinition(root);
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);

void BM_ParseAndCheck(benchmark::State& state) {
  for (auto _ : state) {
    EkXmlItem root;
    Parse(root, Tree());
    EkDefinition::RefuseInvalidDefinition(root);
  }
}
BENCHMARK(BM_ParseAndCheck)->Unit(benchmark::kMillisecond);

// The heap what make returns holds (glibc's count of bytes in use, malloc's
// own rounding included), per file element of the definition.
template <class Make>
void HeapPerFile(benchmark::State& state, Make make) {
  double perFile = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    auto* made = make();
    perFile = static_cast<double>(mallinfo2().uordblks - before) / 34135.0;
    state.PauseTiming();
    delete made;
    state.ResumeTiming();
  }
  state.counters["bytes_per_file"] = perFile;
}

// The loaded tree.
void BM_LoadedBytes(benchmark::State& state) {
  HeapPerFile(state, [] {
    auto* root = new EkXmlItem;
    Parse(*root, Tree());
    return root;
  });
}
BENCHMARK(BM_LoadedBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The model, checked and read from a loaded tree.
void BM_ModelBytes(benchmark::State& state) {
  EkXmlItem root;
  Parse(root, Tree());
  HeapPerFile(state, [&root] { return new EkDefinition::Model(EkDefinition::ReadValidDefinition(root)); });
}
BENCHMARK(BM_ModelBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The check and the typed model it reads.
void BM_ReadModel(benchmark::State& state) {
  EkXmlItem root;
  Parse(root, Tree());
  for (auto _ : state) {
    const EkDefinition::Model model = EkDefinition::ReadValidDefinition(root);
    benchmark::DoNotOptimize(model.groups.size());
  }
}
BENCHMARK(BM_ReadModel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--once") == 0) {
    const std::string text = MakeDefinition(argc >= 3 ? std::atoi(argv[2]) : 34135);
    EkXmlItem root;
    Parse(root, text);
    const EkDefinition::Model model = EkDefinition::ReadValidDefinition(root);
    std::printf("%zu bytes, %d root elements\n", text.size(), root.SubItems().Count());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
