// Writing the uninstall entry into the file-backed registry: the entry's eight
// values set in one change of the hive (EkWriteUninstallEntry) beside the same
// values set one by one, each a rewrite of the hive. The store lives in a
// scratch EK_SYSROOT whose hive also holds 40 other products' entries.
//   taskset -c 2 build/bench/bench_uninstall_entry_bench --benchmark_enable_random_interleaving=true
#include "installer/engine/ek_registry.h"
#include "streams/ek_xml_item.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Store {
  std::filesystem::path root;
  EkXmlItem definition;
  Store() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ek_uninstall_entry_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    setenv("EK_SYSROOT", pattern.c_str(), 1);
    definition.SetName("install");
    definition.SetAttribute("name", "Sample Synth");
    for (int i = 0; i < 40; ++i) {
      EkXmlItem other;
      other.SetName("install");
      other.SetAttribute("name", EkString("Other product ") + EkString::FromInteger(i));
      EkRegistryKey key;
      EkWriteUninstallEntry(key, other, EkString("C:/Program Files/Other ") + EkString::FromInteger(i) + "/setup.exe");
    }
  }
  ~Store() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

const EkString kUninstaller = "C:/Program Files/Sample Synth/setup.exe";

void BM_UninstallEntryInOneChange(benchmark::State& state) {
  Store& store = TheStore();
  for (auto _ : state) {
    EkRegistryKey key;
    EkWriteUninstallEntry(key, store.definition, kUninstaller);
  }
}
BENCHMARK(BM_UninstallEntryInOneChange)->Unit(benchmark::kMillisecond);

void BM_UninstallEntryValueByValue(benchmark::State& state) {
  TheStore();
  const EkString path = "C:\\Program Files\\Sample Synth\\setup.exe";
  for (auto _ : state) {
    EkRegistryKey key;
    key.Open(EkRegistryKey::LocalMachine, kEkUninstallKeyPath);
    key.Create(key.GetHandle(), "Sample Synth");
    key.SetStringValue("DisplayName", "Sample Synth");
    key.SetStringValue("InstallLocation", path.FileDirectory());
    key.SetStringValue("UninstallString", "\"" + path + "\"");
    key.SetStringValue("DisplayIcon", path);
    key.SetStringValue("Publisher", "Vorlandt");
    key.SetStringValue("URLInfoAbout", EkUrlInfoAbout());
    key.SetDwordValue("NoModify", 1);
    key.SetDwordValue("NoRepair", 1);
  }
}
BENCHMARK(BM_UninstallEntryValueByValue)->Unit(benchmark::kMillisecond);

}  // namespace
