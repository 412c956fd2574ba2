// One step of work reported to the progress window while no repaint is due
// (AddPosition: the cancel check, the nested bars, the statistics that every
// Refresh updates, the throttle), beside a bare progress-bar SetPosition on a
// lone bar, and beside the same call on a bar inside the window. The goal is
// at most 20 times the bare call. The headless host's
// clock is held, so the window's repaint never falls due during the runs.
//   taskset -c 3 bench_progress_window_bench --benchmark_repetitions=5
#include "os/ek_os_window_script.h"
#include "tests/support/ek_test_style.h"
#include "widgets/dialogs/ek_progress_window.h"
#include "widgets/ek_progress.h"

#include <benchmark/benchmark.h>

namespace {

struct Host {
  Host() {
    ekos::script::InstallTestHost([](const std::string&) {});
    ekos::script::UseVirtualClock(true);
    host.style.testRenderer.recording = false;
  }
  EkTest::EkTestControlHost host;
};

void BM_ProgressWindowAddPosition(benchmark::State& state) {
  Host host;
  EkProgressWindow window(EkContentHandle::FromText("Working", 8), nullptr, 0.0, 1e12, 0.0, true, 2);
  window.SetPosition(1, EkProgressLine(0));  // the first refresh repaints; none after it
  for (auto _ : state) window.AddPosition(1e-3, EkProgressLine(1));
  benchmark::DoNotOptimize(window.positions[1]);
  window.DestroyWindowTree();
}
BENCHMARK(BM_ProgressWindowAddPosition);

void BM_ProgressBarSetPosition(benchmark::State& state) {
  Host host;
  EkProgressBar bar(nullptr, "bar", 0.0, 1e12);
  double x = 0;
  for (auto _ : state) bar.SetPosition(x += 1e-3);
  benchmark::DoNotOptimize(bar.position);
}
BENCHMARK(BM_ProgressBarSetPosition);

// For scale: the same bare call on a bar inside a shown window, where every
// step takes the window's lock and hands its band to the invalidation.
void BM_ProgressBarSetPositionInWindow(benchmark::State& state) {
  Host host;
  EkProgressWindow window(EkContentHandle::FromText("Working", 8), nullptr, 0.0, 1e12, 0.0, true, 2);
  double x = 0;
  for (auto _ : state) window.bars[1]->SetPosition(x += 1e-3);
  benchmark::DoNotOptimize(window.bars[1]->position);
  window.DestroyWindowTree();
}
BENCHMARK(BM_ProgressBarSetPositionInWindow);

}  // namespace
