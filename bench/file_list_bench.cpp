// The file list over a folder of 100,000 empty .txt files, made once per run
// and mapped as drive D:. References: a plain opendir/readdir loop over the
// folder, and "ls -f" of it spawned to /dev/null. Measured: Fill with one
// filter ("txt") and icons off, the same with icons on (looked up only for
// the rows shown, by the paint of the first page that follows), and End
// followed by a repaint of the filled list. Run pinned and interleaved, e.g.
//   taskset -c 2 build/bench/bench_file_list_bench --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "widgets/files/ek_file_list_box.h"

namespace {

constexpr int kFiles = 100000;

// D:/big with its empty .txt files, and the one filter of the fills.
struct BigFolder : EkBenchBigFolder {
  BigFolder()
      : EkBenchBigFolder("ek_filelistbench", kFiles, "file", [](const std::string& path) {
          const int fd = open((path + ".txt").c_str(), O_CREAT | O_WRONLY, 0644);
          if (fd >= 0) close(fd);
        }) {
    auto* filter = new EkFileFilter;
    filter->description = "Text";
    filter->AddPattern("txt");
    filters.Add(filter);
  }
  EkFileFilterList filters;
};

BigFolder& Folder() {
  static BigFolder folder;
  return folder;
}

void BM_ReaddirLoop(benchmark::State& state) { EkBenchReaddirLoop(state, Folder().big); }
BENCHMARK(BM_ReaddirLoop)->Unit(benchmark::kMillisecond);

void BM_LsF(benchmark::State& state) { EkBenchLsF(state, Folder().big); }
BENCHMARK(BM_LsF)->Unit(benchmark::kMillisecond);

// An 800 x 600 window holding a file list.
struct ListScene {
  explicit ListScene(bool icons) : image(800, 600, false), drawer(nullptr, &host.style) {
    Folder();
    host.style.metrics[EkStdSize::DefaultListBoxItemHeight] = 16;
    host.style.typeDefaultSize[EkControlType::VScrollBar] = {16, 16};
    host.style.testRenderer.recording = false;
    window = std::make_unique<EkWindow>(nullptr, "w", "w", 1);
    window->minClientSize = {800, 600};
    window->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    window->SetFlag(EkControlFlag::moveToScreenCenter, false);
    list = new EkFileListBox(window.get(), "files", false, icons);
    window->SetClientControl(list);
    window->ShowWindowTree();
    drawer.control = list;
    drawer.bitmap = &image;
    drawer.state = 1;
  }
  void Fill() { list->Fill("D:/big", &Folder().filters); }
  void Paint() {
    drawer.SetClipRect({0, 0, 799, 599});
    list->Paint(&drawer);
  }

  EkTest::EkTestControlHost host;
  EkBitmap image;
  EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer;
  std::unique_ptr<EkWindow> window;
  EkFileListBox* list = nullptr;
};

void BM_FillIconsOff(benchmark::State& state) {
  ListScene scene(false);
  for (auto _ : state) {
    scene.Fill();
    state.PauseTiming();
    if (scene.list->GetItemCount() != kFiles) state.SkipWithError("not every file listed");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FillIconsOff)->Unit(benchmark::kMillisecond);

void BM_FillIconsOnAndPaint(benchmark::State& state) {
  ListScene scene(true);
  for (auto _ : state) {
    scene.Fill();
    scene.Paint();
    state.PauseTiming();
    if (scene.list->GetItemCount() != kFiles) state.SkipWithError("not every file listed");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FillIconsOnAndPaint)->Unit(benchmark::kMillisecond);

void BM_EndAndRepaint(benchmark::State& state) {
  ListScene scene(true);
  scene.Fill();
  EkSystemEvent end;
  end.type = EkSystemEvent::KeyDown;
  end.keyCode = 35;
  for (auto _ : state) {
    state.PauseTiming();
    scene.list->SetSelectedItem(0, false);
    scene.list->SetTopItem(0);
    scene.host.queue.ProcessEvents();
    state.ResumeTiming();
    scene.list->OnEvent(end);
    scene.Paint();
  }
}
BENCHMARK(BM_EndAndRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
