// Installing the 300 MB product of the install benchmark (554 files; its
// definition given one "directory") by the engine's install thread with a
// silent host, beside the same installation through the wizard on the
// headless host with the program's skin, timed from entering the processing
// page to its finished event (the definition has no success page to show,
// so the wizard ends there). The sides alternate in one
// run; EK_BENCH_ROUNDS sets the rounds (3), EK_BENCH_INSTALL_MB the size.
// "vs_engine" is the wizard's time over the engine's of the same round
// (goal: at most 1.05 at the median). BM_Repaints/N installs a 300 MB
// product (N 0: the 554 files, N 1: one file) through the wizard, its GUI
// thread taking messages as its modal loop does, and reports the longest gap
// between two paints of the page while the install thread runs, from the
// page's entry to the thread's end ("max_gap_ms"; goal: under 200 ms on one
// processor and on eight), and the GUI thread's time on a processor and
// waiting for one within that gap ("gap_ran_ms", "gap_waited_ms") and where
// it began ("gap_from_ms" after the page's entry), and the first paint of a
// total above 0 ("first_move_ms" after the entry). Run it pinned, e.g.
//   taskset -c 4-7 build/bench/bench_setup_install_bench
//   taskset -c 4 build/bench/bench_setup_install_bench --benchmark_filter=Repaints
#include "bench/bench_product.h"
#include "bench/bench_setup_module.h"
#include "controls/ek_control_host.h"
#include "core/ek_file_system.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/engine/ek_install_threads.h"
#include "installer/engine/ek_sfx.h"
#include "os/ek_os_window.h"
#include "raster/ek_window_system.h"
#include "setup/ek_setup_application.h"
#include "setup/ek_setup_startup.h"
#include "setup/ek_setup_wizard.h"
#include "setup/pages/ek_processing_setup_page.h"
#include "streams/ek_memory_stream.h"
#include "widgets/ek_progress.h"
#include "window/ek_windows.h"
#include "window/ek_windows_control_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

struct World {
  std::filesystem::path sysroot;
  EkSetupApplication* app = nullptr;

  World() {
    sysroot = std::filesystem::temp_directory_path() / ("ek_setup_install_bench_root_" + std::to_string(getpid()));
    std::filesystem::create_directories(sysroot);
    setenv("EK_SYSROOT", sysroot.c_str(), 1);
    std::string error;
    if (!ekos::InstallWindowHost("headless", &error)) std::abort();
    static EkStartupGlobals globals(EkSetupStartupSteps());
    static EkWindowsControlHost<EkControlHost> host;
    EkSetControlHost(&host);
    app = EkBenchSetupModule();
  }
  ~World() { std::filesystem::remove_all(sysroot); }
};

World& TheWorld() {
  static World world;
  return world;
}

EkBenchProduct& Product() {
  static EkBenchProduct product("ek_setup_install_bench_", 554, 300, "EK_BENCH_INSTALL_MB");
  return product;
}

EkBenchProduct& OneFileProduct() {
  static EkBenchProduct product("ek_setup_install_bench_one_", std::vector<int64_t>{int64_t{300} << 20});
  return product;
}

// The payload behind a small program, opened as the installer opens it, with
// one directory that the files go to.
struct Opened {
  EkSfx sfx;
  EkLargeResourceLibrary library;
  explicit Opened(const EkString& program) : sfx(program) {
    library.Open(&sfx);
    auto* directory = new EkXmlItem(&library, "directory");
    directory->SetAttribute("id", "maindir");
    directory->SetAttribute("name", "Program folder");
    directory->SetAttribute("default", "{programfiles}/Bench");
    library.GetRequiredSubItem("files")->SetAttribute("destination", "{maindir}");
  }
};

EkString ProgramOf(EkBenchProduct& f) {
  const std::string stub = (f.dir / "stub").string();
  EkBenchProduct::Shell("printf '#!/bin/sh\\nexit 0\\n' > " + stub);
  const EkString path = EkPacker::LogicalFromHost((f.dir / "setup.exe").string());
  EkPacker::AppendPayload(EkPacker::LogicalFromHost(stub), f.payload, path);
  return path;
}

EkString Program() {
  static EkString program = ProgramOf(Product());
  return program;
}

EkString OneFileProgram() {
  static EkString program = ProgramOf(OneFileProduct());
  return program;
}

// The engine alone: labels and bars are not shown anywhere.
class SilentHost : public EkInstallHost {
 public:
  explicit SilentHost(EkLargeResourceLibrary& library)
      : library_(library), model_(EkDefinition::ReadInstallerDefinition(library)) {
    macros_.DefinePathMacros(false);
  }
  EkLargeResourceLibrary& Definition() override { return library_; }
  const EkDefinition::Model& Model() override { return model_; }
  EkString ExpandPathMacros(const EkString& path) override { return macros_.ExpandPathMacros(path); }
  int32_t AdminRights() override { return 1; }
  void SetUninstallerPath(const EkString&) override {}
  EkString MainDirectory() override { return main_; }
  EkInstallLabel* InfoLabel() override { return nullptr; }
  EkInstallLabel* FileInfoLabel() override { return nullptr; }
  EkInstallProgressBar* TotalProgress() override { return nullptr; }
  EkInstallProgressBar* OpProgress() override { return nullptr; }

  EkPathMacros macros_;
  EkString main_;

 private:
  EkLargeResourceLibrary& library_;
  EkDefinition::Model model_;
};

void Clean() { std::filesystem::remove_all(TheWorld().sysroot / "opt" / "Bench"); }

double g_engineSeconds = 0;  // the latest engine run

void BM_Engine(benchmark::State& state) {
  TheWorld();
  for (auto _ : state) {
    Clean();
    Opened opened(Program());
    SilentHost host(opened.library);
    host.main_ = host.ExpandPathMacros("{programfiles}/Bench");
    host.macros_.DefinePathMacro("maindir", host.main_);
    EkFileSystem::CreatePath(host.main_);
    EkInstallThread thread(&host);
    const auto t0 = std::chrono::steady_clock::now();
    thread.Start();
    thread.Wait();
    g_engineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(g_engineSeconds);
    if (!thread.InstallError().IsEmpty()) state.SkipWithError(thread.InstallError().Utf8().c_str());
  }
}

void BM_Wizard(benchmark::State& state) {
  TheWorld();
  EkWindowSystem* system = EkWindows::Instance()->GetWindowSystem();
  for (auto _ : state) {
    Clean();
    Opened opened(Program());
    EkSetupWindow wizard(&opened.library);
    wizard.ShowWindowTree();
    system->ProcessPendingMessages();
    // The component page, then the directory page; Next there enters the processing page.
    wizard.currentPage->GoNext();
    const auto t0 = std::chrono::steady_clock::now();
    wizard.currentPage->GoNext();
    auto* processing = dynamic_cast<EkProcessingSetupPage*>(wizard.currentPage);
    if (processing == nullptr) {
      state.SkipWithError("the processing page was not entered");
      break;
    }
    // The GUI thread takes the thread's updates while it runs, then its finished event.
    while (!processing->installThread->Wait(0)) {
      if (system->ProcessPendingMessages() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Without a success page to show the wizard ends with 1.
    for (int i = 0; i < 100000 && wizard.EndedWith() == 0; ++i) {
      if (system->ProcessPendingMessages() == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (wizard.EndedWith() != 1) {
      const std::string why = "the installation failed: " + processing->installThread->InstallError().Utf8() +
                              processing->installThread->ErrorText().Utf8();
      state.SkipWithError(why.c_str());
    }
    state.SetIterationTime(seconds);
    if (g_engineSeconds > 0) state.counters["vs_engine"] = seconds / g_engineSeconds;
    wizard.DestroyWindowTree();
  }
}

// The calling thread's time on a processor and waiting for one, in ms
// (/proc/thread-self/schedstat).
struct SchedTimes {
  double ran = 0, waited = 0;
};
SchedTimes ThreadSchedTimes() {
  std::ifstream stat("/proc/thread-self/schedstat");
  double ran = 0, waited = 0;
  stat >> ran >> waited;
  return {ran / 1e6, waited / 1e6};
}

void BM_Repaints(benchmark::State& state) {
  TheWorld();
  EkWindows* windows = EkWindows::Instance();
  EkWindowSystem* system = windows->GetWindowSystem();
  const EkString program = state.range(0) == 0 ? Program() : OneFileProgram();
  for (auto _ : state) {
    Clean();
    Opened opened(program);
    EkSetupWindow wizard(&opened.library);
    wizard.ShowWindowTree();
    system->ProcessPendingMessages();
    wizard.currentPage->GoNext();
    const ekos::Handle hwnd = system->GetNativeHandle(&wizard);
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    wizard.currentPage->GoNext();
    auto* processing = dynamic_cast<EkProcessingSetupPage*>(wizard.currentPage);
    if (processing == nullptr) {
      state.SkipWithError("the processing page was not entered");
      break;
    }
    // The modal loop's steps: a message as it comes, then the queued events.
    auto last = t0;
    SchedTimes lastTimes = ThreadSchedTimes(), longestTimes;
    double longest = 0, longestAt = 0, firstMove = -1;
    int64_t paints = 0;
    bool running = true;
    while (wizard.EndedWith() == 0) {
      ekos::Msg msg;
      if (ekos::GetMessage(&msg, nullptr, 0, 0) <= 0) break;
      ekos::TranslateMessage(&msg);
      ekos::DispatchMessage(&msg);
      windows->ProcessPendingEvents();
      if (running && processing->installThread->Wait(0)) running = false;
      if (!running || msg.message != ekos::WM_PAINT || msg.hwnd != hwnd) continue;
      const auto now = Clock::now();
      const SchedTimes times = ThreadSchedTimes();
      const double gap = std::chrono::duration<double, std::milli>(now - last).count();
      if (gap > longest) {
        longest = gap;
        longestAt = std::chrono::duration<double, std::milli>(last - t0).count();
        longestTimes = {times.ran - lastTimes.ran, times.waited - lastTimes.waited};
      }
      last = now;
      lastTimes = times;
      ++paints;
      if (firstMove < 0 && processing->totalProgress->position > 0)
        firstMove = std::chrono::duration<double, std::milli>(now - t0).count();
    }
    // The stretch after the last paint counts too.
    const double tail = std::chrono::duration<double, std::milli>(Clock::now() - last).count();
    if (tail > longest) {
      const SchedTimes times = ThreadSchedTimes();
      longest = tail;
      longestAt = std::chrono::duration<double, std::milli>(last - t0).count();
      longestTimes = {times.ran - lastTimes.ran, times.waited - lastTimes.waited};
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (wizard.EndedWith() != 1) state.SkipWithError("the installation failed");
    state.SetIterationTime(seconds);
    state.counters["max_gap_ms"] = longest;
    // Within that gap: the GUI thread's time on a processor and waiting for one.
    state.counters["gap_ran_ms"] = longestTimes.ran;
    state.counters["gap_waited_ms"] = longestTimes.waited;
    state.counters["gap_from_ms"] = longestAt;    // after the page's entry
    state.counters["first_move_ms"] = firstMove;  // the first paint of a total above 0
    state.counters["paints_per_s"] = static_cast<double>(paints) / seconds;
    wizard.DestroyWindowTree();
  }
}

const bool registered = [] {
  int rounds = 3;
  if (const char* value = std::getenv("EK_BENCH_ROUNDS")) rounds = std::max(1, std::atoi(value));
  for (int r = 0; r < rounds; ++r) {
    benchmark::RegisterBenchmark("BM_Engine", BM_Engine)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark("BM_Wizard", BM_Wizard)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
  }
  for (int64_t oneFile : {0, 1})
    benchmark::RegisterBenchmark("BM_Repaints", BM_Repaints)
        ->Arg(oneFile)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  return true;
}();

}  // namespace
