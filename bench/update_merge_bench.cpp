// Recording a package in an installation the size of a real tree: files
// recorded files in folders of 100, and a package that names every other
// one of them again, merged into the installation's "setup.state" as the
// update installer does once the package is installed (the parse of both
// lists and their freeing are outside the timing).
//   taskset -c 3 bench_update_merge_bench --benchmark_repetitions=5
// Goal: within 0.1 s of processor time at 34,100 recorded files.
#include "installer/update/ek_update_installer.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// The installation's lists (package false) or the package's.
std::string MakeLists(int32_t files, bool package) {
  std::string s =
      "<install name=\"Merge Bench\" id=\"MERGEBENCH\"><files name=\"Program\" enabled=\"1\" "
      "currentpath=\"C:/Programs/Merge Bench\">";
  for (int32_t folder = 0; folder * 100 < files; ++folder) {
    s += "<dir name=\"folder" + std::to_string(folder) + "\" op=\"create\">";
    for (int32_t i = 0; i < 100 && folder * 100 + i < files; ++i)
      if (!package || i % 2 == 0)
        s += "<file name=\"file" + std::to_string(i) + ".dat\" op=\"" + (package ? "update" : "create") + "\"/>";
    s += "</dir>";
  }
  return s + "</files></install>";
}

void Parse(EkXmlItem& item, const std::string& text) {
  EkMemoryStream stream;
  stream.Write(text.data(), static_cast<int32_t>(text.size()));
  stream.Seek(0, EkSeekBegin);
  item.Parse(stream);
}

void BM_MergePackage(benchmark::State& state) {
  const auto files = static_cast<int32_t>(state.range(0));
  const std::string installed = MakeLists(files, false);
  const std::string package = MakeLists(files, true);
  for (auto _ : state) {
    state.PauseTiming();
    auto log = std::make_unique<EkXmlItem>();
    auto index = std::make_unique<EkXmlItem>();
    Parse(*log, installed);
    Parse(*index, package);
    state.ResumeTiming();
    EkUpdateInstaller::MergeFileLists(*log, *index);
    benchmark::DoNotOptimize(log->SubItems().Count());
    state.PauseTiming();
    log.reset();
    index.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_MergePackage)->Arg(1000)->Arg(34100)->Unit(benchmark::kMillisecond);

}  // namespace
