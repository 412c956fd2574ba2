// The directory tree over a folder of 100,000 empty subfolders, made once per
// run and mapped as drive D:. References: a plain opendir/readdir loop over
// the folder, and "ls -f" of it spawned to /dev/null. Measured: listing the
// node's children with icons and settings on, opening the node in an 800 x 600
// tree and painting the first page, and End followed by a repaint in the
// opened tree. Run pinned and interleaved, e.g.
//   taskset -c 2 build/bench/bench_directory_tree_bench --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_folder_references.h"
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "os/ek_os_files.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer_style.h"
#include "raster/ek_system_event.h"
#include "tests/support/ek_test_style.h"
#include "widgets/files/ek_directory_tree_control.h"

namespace {

constexpr int kFolders = 100000;

// D:/big with its subfolders.
EkBenchBigFolder& Folder() {
  static EkBenchBigFolder folder("ek_dirbench", kFolders, "folder",
                                 [](const std::string& path) { mkdir(path.c_str(), 0755); });
  return folder;
}

void BM_ReaddirLoop(benchmark::State& state) { EkBenchReaddirLoop(state, Folder().big); }
BENCHMARK(BM_ReaddirLoop)->Unit(benchmark::kMillisecond);

void BM_LsF(benchmark::State& state) { EkBenchLsF(state, Folder().big); }
BENCHMARK(BM_LsF)->Unit(benchmark::kMillisecond);

void BM_LoadChildren(benchmark::State& state) {
  Folder();
  double bytesPerNode = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    auto node = std::make_unique<EkDirectoryTreeDynamic>(EkString("D:/big"), kEkDirectoryIconsAndSettings);
    node->LoadChildren();
    state.PauseTiming();
    bytesPerNode = static_cast<double>(mallinfo2().uordblks - before) / kFolders;
    if (node->children.Count() != kFolders) state.SkipWithError("not every folder listed");
    node.reset();
    state.ResumeTiming();
  }
  state.counters["bytes/node"] = bytesPerNode;
}
BENCHMARK(BM_LoadChildren)->Unit(benchmark::kMillisecond);

// An 800 x 600 window holding a tree over D: with the big folder below it.
struct TreeScene {
  TreeScene() : image(800, 600, false), drawer(nullptr, &host.style) {
    Folder();
    host.style.metrics[EkStdSize::DefaultTreeItemHeight] = 16;
    host.style.typeDefaultSize[EkControlType::VScrollBar] = {16, 16};
    host.style.testRenderer.recording = false;
    window = std::make_unique<EkWindow>(nullptr, "w", "w", 1);
    window->minClientSize = {800, 600};
    window->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    window->SetFlag(EkControlFlag::moveToScreenCenter, false);
    tree = new EkDirectoryTreeControl(window.get(), "tree", "D:", false, true);
    window->SetClientControl(tree);
    window->ShowWindowTree();
    big = tree->FindByPath("big", false);
    drawer.control = tree;
    drawer.bitmap = &image;
    drawer.state = 1;
  }
  void Paint() {
    drawer.SetClipRect({0, 0, 799, 599});
    tree->Paint(&drawer);
  }

  EkTest::EkTestControlHost host;
  EkBitmap image;
  EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer;
  std::unique_ptr<EkWindow> window;
  EkDirectoryTreeControl* tree = nullptr;
  EkDirectoryTreeDynamic* big = nullptr;
};

void BM_OpenAndPaintFirstPage(benchmark::State& state) {
  TreeScene scene;
  for (auto _ : state) {
    scene.tree->ToggleItem(scene.big);
    scene.Paint();
    state.PauseTiming();
    if (scene.big->children.Count() != kFolders) state.SkipWithError("not every folder listed");
    scene.tree->ToggleItem(scene.big);
    scene.host.queue.ProcessEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenAndPaintFirstPage)->Unit(benchmark::kMillisecond);

void BM_EndAndRepaint(benchmark::State& state) {
  TreeScene scene;
  scene.tree->ToggleItem(scene.big);
  EkSystemEvent end;
  end.type = EkSystemEvent::KeyDown;
  end.keyCode = 35;
  for (auto _ : state) {
    state.PauseTiming();
    scene.tree->SelectItem(scene.tree->root, false);
    scene.tree->SetTopItem(scene.tree->root);
    scene.host.queue.ProcessEvents();
    state.ResumeTiming();
    scene.tree->OnEvent(end);
    scene.Paint();
  }
}
BENCHMARK(BM_EndAndRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
