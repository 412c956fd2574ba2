// The X11 host's start-up as a user meets it: from main() of a program to the
// first paint of its first window on the screen. Each iteration runs this
// program again in its child mode, which connects, shows a window of panels,
// paints it once and reports the time since its main() began. Needs a display
// (DISPLAY); without one the case is skipped. A connection to it is held while
// the case runs, so the server does not reset between the children
// (EkBenchDisplayHold).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_display_hold.h"
#include "controls/ek_window.h"
#include "os/ek_os_window.h"
#include "platform/ek_module.h"
#include "tests/support/ek_test_style.h"
#include "tests/support/ek_test_windows_host.h"
#include "vector/ek_cpu.h"
#include "window/ek_renderer_bitmap.h"
#include "window/ek_windows.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The child's exit code when the display refused the connection (a loaded
// virtual server now and then does): the run is made again.
constexpr int kNoDisplay = 3;

class StartModule : public EkWindowsModule {
 public:
  int32_t Run() override { return 0; }
};

class CountingRenderer : public EkRenderer_EkBitmap {
 public:
  CountingRenderer() : EkRenderer_EkBitmap(true, true) {}
  void RenderControl(EkWindowClient* control, const EkRect& rect) override {
    ++renders;
    EkRenderer_EkBitmap::RenderControl(control, rect);
  }
  int32_t renders = 0;
};

// The child: what a program does up to its first paint. Prints the
// microseconds since main() began.
int FirstPaint(Clock::time_point began) {
  VecCpuInit();
  std::string error;
  if (!ekos::InstallWindowHost("x11", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kNoDisplay;
  }
  StartModule module;
  auto* style = new EkTest::EkTestStyle();  // owned by the windows manager
  style->typeFrameBorder[kEkControlTypePanel] = 1;
  EkWindows::CreateInstance(&module, style);
  EkWindows* windows = EkWindows::Instance();
  CountingRenderer renderer;
  renderer.SetOwner(windows);
  style->backBufferRenderer = &renderer;
  int64_t micros = -1;
  {
    EkTest::EkInstalledWindowsHost host;
    auto window = std::make_unique<EkWindow>(nullptr, "start", "start", 1);
    window->minClientSize = {400, 300};
    for (int32_t p = 0; p < 4; ++p) {
      auto* panel = new EkPanel(window.get(), "", true);
      panel->SetFlag(EkControlFlag::styleDefaultSize, false);
      panel->posx = 10 + p * 95;
      panel->posy = 10;
      panel->sizex = 90;
      panel->sizey = 280;
    }
    window->Show(nullptr);
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (renderer.renders == 0 && Clock::now() < until) {
      if (windows->GetWindowSystem()->ProcessPendingMessages() == 0) usleep(100);
    }
    if (renderer.renders > 0)
      micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count();
    window.reset();
  }
  EkWindows::DestroyInstance(&module);
  std::printf("%lld\n", static_cast<long long>(micros));
  return micros < 0 ? 1 : 0;
}

void BM_X11MainToFirstPaint(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    state.SkipWithError("no display");
    return;
  }
  EkBenchDisplayHold hold;
  int64_t refused = 0;
  for (auto _ : state) {
  again:
    int out[2];
    if (pipe(out) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char self[] = "/proc/self/exe";
    char mode[] = "--first-paint";
    char* argv[] = {self, mode, nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == kNoDisplay &&
        refused < 10) {
      ++refused;
      goto again;
    }
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      const std::string why = "the child did not paint (status " + std::to_string(status) + ")";
      state.SkipWithError(why.c_str());
      return;
    }
    state.SetIterationTime(std::strtod(text.c_str(), nullptr) / 1e6);
  }
  state.counters["refused"] = static_cast<double>(refused);
}

BENCHMARK(BM_X11MainToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point began = Clock::now();
  if (argc > 1 && std::string(argv[1]) == "--first-paint") return FirstPaint(began);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
