/*
 * Starts programs and script servers for installer tests, collects what they print and compares
 * directory trees. ScriptedRun fills a ProgramRun; RunProgram merges its environment into the
 * test's, writes a given walk script to a temporary file, forks, and drains both output pipes
 * until they close or the deadline passes, then reaps the child and deletes the script. On the X11
 * host a connection is opened before the fork and kept until RunProgram returns. Snapshots from
 * TreeOf, taken before and after a run, feed TreeDifferences.
 */
#include "tests/setup/harness/setup_harness.h"

#include "tests/common/ek_test_window_host.h"
#include "tests/streams/net_test_process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After the rest: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>

extern char** environ;

namespace EkTest {

struct ScriptServer::Process {
  ektest::ServerProcess server;
};

ScriptServer::ScriptServer(const std::string& script, const std::string& root)
    : root_(root), process_(std::make_unique<Process>()) {
  std::filesystem::create_directories(root);
  const std::string path = script.starts_with('/') ? script : std::string(EK_SOURCE_DIR) + "/tests/installer/" + script;
  port_ =
      process_->server.StartOnOwnPort({ektest::PythonPath(), path, "0", root}, root + "/port", root + "/server.log");
}

// Defined here, where Process is complete, as unique_ptr needs that to delete it.
ScriptServer::~ScriptServer() = default;

// Reads the log afresh on each call; a log not yet written gives an empty list.
std::vector<std::string> ScriptServer::Requests() const {
  std::vector<std::string> lines;
  std::ifstream in(root_ + "/requests.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

_XDisplay* OpenDisplayOnceAccepted(const std::string& name) {
  const auto until = std::chrono::steady_clock::now() + kWaitGuard;
  for (;;) {
    if (Display* display = XOpenDisplay(name.c_str())) {
      // Not handed to the programs the test starts.
      fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
      return display;
    }
    // Dropped by a reset for an earlier client's close: the server takes
    // connections again once the reset is through.
    if (std::chrono::steady_clock::now() >= until) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

namespace {

// The test's own connection to the display of a program on the X11 host, for
// the program's run.
class DisplayHold {
 public:
  // Goes by the merged environment the program gets, not the test's own, so a DISPLAY set for the
  // run counts. A failed connection leaves display_ null, and the run goes ahead.
  explicit DisplayHold(const std::map<std::string, std::string>& env) {
    const auto host = env.find("EK_WINDOW_HOST");
    const auto name = env.find("DISPLAY");
    if (host != env.end() && host->second == "x11" && name != env.end())
      display_ = OpenDisplayOnceAccepted(name->second);
  }
  ~DisplayHold() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  DisplayHold(const DisplayHold&) = delete;
  DisplayHold& operator=(const DisplayHold&) = delete;

 private:
  Display* display_ = nullptr;
};

}  // namespace

ProgramResult RunProgram(const std::string& program, const ProgramRun& run) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : run.environment) {
    if (value.empty())
      env.erase(name);
    else
      env[name] = value;
  }
  std::string scriptPath;
  if (!run.walkScript.empty()) {
    char pattern[] = "/tmp/ek_walk_XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) {
      const ssize_t written = write(fd, run.walkScript.data(), run.walkScript.size());
      (void)written;
      close(fd);
      // mkstemp makes the file readable by its owner alone, and the program may run as another
      // user.
      if (run.userId >= 0) chmod(pattern, 0644);
      scriptPath = pattern;
      env["EK_UI_SCRIPT"] = scriptPath;
    }
  }
  // execve takes arrays of pointers ended by null. The strings are all in place before a pointer
  // is taken, since a growing vector would move them.
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText{program};
  argText.insert(argText.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv;
  for (std::string& s : argText) argv.push_back(s.data());
  argv.push_back(nullptr);

  const DisplayHold hold(env);
  ProgramResult result;
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps these pipe ends out of the program; the copies dup2 makes on 1 and 2 do
  // not carry the flag.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return result;
  const pid_t pid = fork();
  // The child leaves through _exit, so the test's exit handlers do not run in it. The code tells
  // the failed step: 126 the directory, 125 the file limit, 124 the user or group, 127 execve.
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) _exit(126);
    if (run.fileLimit > 0) {
      // Closing from 3 up spares the output copies on 1 and 2. With a limit of 20 the program then
      // has 3 to 19 free, 17 descriptors.
      close_range(3, ~0u, 0);
      // The processor it runs on now, not the set's first: programs that
      // tests start side by side would all share that first one, and under
      // load a step of theirs could wait minutes for it.
      cpu_set_t set;
      if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int chosen = sched_getcpu();
        if (chosen < 0 || chosen >= CPU_SETSIZE || !CPU_ISSET(chosen, &set)) {
          chosen = 0;
          while (chosen < CPU_SETSIZE - 1 && !CPU_ISSET(chosen, &set)) ++chosen;
        }
        CPU_ZERO(&set);
        CPU_SET(chosen, &set);
        sched_setaffinity(0, sizeof set, &set);
      }
      const rlimit limit{static_cast<rlim_t>(run.fileLimit), static_cast<rlim_t>(run.fileLimit)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(125);
    }
    // setuid comes last: once root is given up, the groups can no longer be changed.
    if (run.userId >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(run.groupId)) != 0 ||
                            setuid(static_cast<uid_t>(run.userId)) != 0))
      _exit(124);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // A write end left open here would keep its pipe from ever reporting end of file.
  close(outPipe[1]);
  close(errPipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeLimitSeconds);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    // Waits at most a second before the time left is worked out again: 600 s left polls for 1000
    // ms, 300 ms left for 300.
    if (poll(fds, 2, static_cast<int>(std::min<int64_t>(left.count(), 1000))) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(got));
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal, the timeout's SIGKILL included, keeps exitCode at -1000.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (!scriptPath.empty()) std::remove(scriptPath.c_str());
  return result;
}

Tree TreeOf(const std::string& root, const std::vector<std::string>& skipped) {
  Tree out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::filesystem::path rel = std::filesystem::relative(e.path(), root);
    // Only the first path part is compared: skipping "dist" drops "dist/setup.exe" but keeps
    // "build/dist".
    if (std::find(skipped.begin(), skipped.end(), rel.begin()->string()) != skipped.end()) continue;
    // Links are tested first, as is_directory follows them and would report a link to a folder as
    // "dir".
    out[rel.string()] = e.is_symlink()     ? "link " + std::filesystem::read_symlink(e.path()).string()
                        : e.is_directory() ? "dir"
                                           : "file " + ReadHost(e.path().string());
  }
  return out;
}

// A changed path gets just the "-" line: {a:1, b:2} against {a:3, c:4} gives "-a", "-b", "+c".
std::string TreeDifferences(const Tree& before, const Tree& after) {
  std::string out;
  for (const auto& [path, value] : before)
    if (after.count(path) == 0 || after.at(path) != value) out += "-" + path + "\n";
  for (const auto& [path, value] : after)
    if (before.count(path) == 0) out += "+" + path + "\n";
  return out;
}

ProgramRun ScriptedRun(const SetupSandbox& sandbox, const std::string& script, std::vector<std::string> arguments) {
  ProgramRun run;
  run.arguments = std::move(arguments);
  const char* host = std::getenv("EK_WINDOW_HOST");
  // Any value but "x11" means headless. DISPLAY is not set here, so the program inherits the
  // test's.
  const bool x11 = host != nullptr && std::string(host) == "x11";
  run.environment = {{"EK_WINDOW_HOST", x11 ? "x11" : "headless"},
                     {"EK_SYSROOT", sandbox.Root()},
                     {"EK_UI_SCRIPT_TIMEOUT", kWalkStepGuard},
                     {"EK_X_CONNECT_TIMEOUT_MS", kConnectGuard}};
  run.walkScript = script;
  run.directory = sandbox.Host("dist");
  return run;
}

}  // namespace EkTest
