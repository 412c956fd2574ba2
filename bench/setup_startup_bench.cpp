// Start-up of the packed sample installer: the time from spawning it to its
// first wizard page painted (the moment the walk's "page onstart" step holds),
// on the headless host and, when DISPLAY is set, on the X11 host; beside the
// engine-only driver's time from spawn to its first printed line (the same
// payload opened without windows). Run pinned, rounds interleaved, e.g.
//   xvfb-run -a taskset -c 2 build/bench/bench_setup_startup_bench --benchmark_enable_random_interleaving=true
// Goal: the first page at most 300 ms after the spawn on the headless host,
// 500 ms under Xvfb. The X11 case holds a connection to the display while it
// runs, so the server does not reset between the programs (EkBenchDisplayHold).
#include "bench/bench_display_hold.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Packed {
  fs::path dir;
  std::string installer;  // eksetup with the sample
  std::string driver;     // the engine-only driver with the sample
  std::string walk;
  bool ok = false;

  Packed() {
    dir = fs::temp_directory_path() / ("ek_setup_startup_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "sysroot");
    const std::string bin = EK_BINARY_DIR, src = EK_SOURCE_DIR;
    const std::string payload = (dir / "payload.dat").string();
    installer = (dir / "SampleSynthSetup.exe").string();
    driver = (dir / "SampleSynthDriver.exe").string();
    walk = (dir / "walk.txt").string();
    std::ofstream(walk) << "page onstart\n";
    auto run = [](const std::string& command) { return std::system((command + " >/dev/null").c_str()) == 0; };
    ok = run("'" + bin + "/tools/ekpack' library --definition '" + src + "/examples/sample/setup.xml' --source '" +
             src + "/examples/sample/product' --output '" + payload + "' --flags 7") &&
         run("'" + bin + "/tools/ekpack' sfx --program '" + bin + "/app/eksetup' --library '" + payload +
             "' --output '" + installer + "'") &&
         run("'" + bin + "/tools/ekpack' sfx --program '" + bin + "/examples/ek_install_demo' --library '" + payload +
             "' --output '" + driver + "'");
  }
  ~Packed() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

Packed& Setup() {
  static Packed packed;
  return packed;
}

// Spawns the program and returns the seconds until a line starting with
// `wanted` appears on its stdout (negative when it never does); the program
// is then killed by its process id. The sysroot is emptied before.
double SecondsToLine(const std::string& program, const std::vector<std::string>& environment,
                     const std::string& wanted) {
  Packed& packed = Setup();
  std::error_code ignored;
  fs::remove_all(packed.dir / "sysroot", ignored);
  fs::create_directories(packed.dir / "sysroot");
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back("EK_SYSROOT=" + (packed.dir / "sysroot").string());
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  double seconds = -1;
  if (spawned == 0) {
    std::string text;
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(out[0], buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<size_t>(got));
      if (text.starts_with(wanted) || text.find("\n" + wanted) != std::string::npos) {
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        break;
      }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(out[0]);
  return seconds;
}

void Run(benchmark::State& state, const std::string& program, const std::vector<std::string>& environment,
         const std::string& wanted) {
  if (!Setup().ok) {
    state.SkipWithError("packing the sample failed");
    return;
  }
  for (auto _ : state) {
    const double seconds = SecondsToLine(program, environment, wanted);
    if (seconds < 0) {
      state.SkipWithError("the line never came");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_InstallerFirstPageHeadless(benchmark::State& state) {
  Run(state, Setup().installer, {"EK_WINDOW_HOST=headless", "EK_UI_SCRIPT=" + Setup().walk}, "walk: page onstart");
}
BENCHMARK(BM_InstallerFirstPageHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_InstallerFirstPageX11(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no DISPLAY (run under xvfb-run)");
    return;
  }
  EkBenchDisplayHold hold;
  Run(state, Setup().installer, {"EK_WINDOW_HOST=x11", "EK_UI_SCRIPT=" + Setup().walk}, "walk: page onstart");
}
BENCHMARK(BM_InstallerFirstPageX11)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The driver prints its first line once it has opened the payload.
void BM_DriverFirstLine(benchmark::State& state) { Run(state, Setup().driver, {}, ""); }
BENCHMARK(BM_DriverFirstLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
