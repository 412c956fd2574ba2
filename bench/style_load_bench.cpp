// The wait at every start: a textured style loading the built-in skin (inflate
// the blob entry, read the library, the whole definition with image
// processing and fonts), beside a baseline of the unavoidable work: inflate the
// same entry, read the library, decode every TGA entry once, load and size the
// face once per font. Run pinned to one core, e.g.
//   taskset -c 2 build/bench/bench_style_load_bench --benchmark_repetitions=9
// and compare the medians (goal: the full load at most twice the baseline).
#include "core/ek_enum_tables.h"
#include "platform/ek_bitmap.h"
#include "platform/ek_font.h"
#include "platform/ek_module.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"
#include "streams/ek_streams_startup.h"
#include "styles/ek_textured_style.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

class BenchProgram : public EkWindowsModule {
 public:
  int32_t Run() override { return 0; }
};

// The program's module with the built-in resources, made once.
EkModule& Program() {
  static EkModule* module = [] {
    EkBuiltinResourcesStartupStep().start();
    EkSetModuleFactory([]() -> EkModule* { return new BenchProgram; });
    EkCreateModuleInstance();
    EkModule* made = EkCurrentModule();
    made->Initialize();
    if (!made->resources.Has("ekstyle")) std::abort();
    return made;
  }();
  return *module;
}

void BM_StyleLoad(benchmark::State& state) {
  Program();
  for (auto _ : state) {
    EkTexturedStyle style;
    style.LoadDefinition(nullptr);
    benchmark::DoNotOptimize(style.icons[0].pixels);
  }
}
BENCHMARK(BM_StyleLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeBaseline(benchmark::State& state) {
  EkModule& program = Program();
  for (auto _ : state) {
    EkStream& packed = program.resources.Find("ekstyle").Open();
    EkMemoryStream blob;
    char chunk[65536];
    for (int32_t n; (n = packed.Read(chunk, sizeof chunk)) > 0;) blob.Write(chunk, n);
    blob.Seek(0, EkSeekBegin);
    EkResourceLibrary library;
    library.Load(blob);
    for (EkResource* r : library.Resources()) {
      if (r->id == "face") continue;
      EkBitmap bitmap;
      bitmap.LoadTGAResource(*r, true);
      benchmark::DoNotOptimize(bitmap.pixels);
    }
    EkMemoryStream& face = library.Find("face").GetMemoryStream();
    for (int32_t f = 0; f < EkStdFont::Count; ++f) {
      EkFont font;
      font.LoadMemory(face.Data(), face.Size());
      font.SetSize(12 + 2 * f, 0);
      benchmark::DoNotOptimize(font.lineHeight);
    }
  }
}
BENCHMARK(BM_DecodeBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlobSizes(benchmark::State& state) {
  EkModule& program = Program();
  EkResource& skin = program.resources.Find("ekstyle");
  int64_t unpacked = 0;
  EkStream& in = skin.Open();
  char chunk[65536];
  for (int32_t n; (n = in.Read(chunk, sizeof chunk)) > 0;) unpacked += n;
  for (auto _ : state) benchmark::DoNotOptimize(unpacked);
  state.counters["packed_bytes"] = static_cast<double>(skin.memory.GetSize());
  state.counters["unpacked_bytes"] = static_cast<double>(unpacked);
}
BENCHMARK(BM_BlobSizes)->Iterations(1);

}  // namespace
