// An installation interrupted from outside, through the real packed program:
// the signals a user or the system sends and a walk's deadline undo the run
// and end it with the documented status; a run killed beyond recall is undone
// or finished by the next one. The program stops at a known file through its
// test point (EK_TEST_INTERRUPT_AT), which tells the test its process id
// through a FIFO and waits there until a stop is asked.
#include "installer/engine/ek_exit_status.h"
#include "tests/setup/harness/setup_harness.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

const std::string kMain = "opt/Example Audio/Sample Synth";
const std::string kToProcessing =
    "page onstart\nclick Next\npage licence\nclick licenceagree\nclick Next\npage configuration\nclick full\n"
    "click Next\npage components\nclick Next\npage directories\nclick Next\n";
const std::string kInstalled = kToProcessing + "page onsuccess\nclick Exit\n";

int Code(EkExitStatus status) { return static_cast<int>(status); }

// The sysroot less the program's own folder.
using Contents = EkTest::TreeContents;
Contents ContentsOf(const std::string& root) { return EkTest::ContentsOf(root, "dist"); }
using EkTest::Differences;

// The partial files below root.
std::string PartialFiles(const std::string& root) {
  std::string found;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.path().extension() == ".ekpart") found += entry.path().string() + "\n";
  return found;
}

// The packed program run in the background, stopped at its test point.
class StoppedRun {
 public:
  StoppedRun(const EkTest::SetupSandbox& sandbox, const std::string& program, EkTest::ProgramRun run, int point)
      : fifo_(sandbox.Host("dist/point.fifo")) {
    mkfifo(fifo_.c_str(), 0600);
    // Read and write: the open does not wait, and the runner's own line ends
    // the wait when the program ends before its point.
    fd_ = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
    run.environment["EK_TEST_INTERRUPT_AT"] = std::to_string(point) + " " + fifo_;
    runner_ = std::thread([this, program, run] {
      result_ = EkTest::RunProgram(program, run);
      const ssize_t written = write(fd_, "0\n", 2);
      (void)written;
    });
    std::string line;
    for (char c = 0; read(fd_, &c, 1) == 1 && c != '\n';) line += c;
    pid_ = static_cast<pid_t>(std::atol(line.c_str()));
  }
  ~StoppedRun() {
    if (runner_.joinable()) runner_.join();
    close(fd_);
    unlink(fifo_.c_str());
  }
  StoppedRun(const StoppedRun&) = delete;
  StoppedRun& operator=(const StoppedRun&) = delete;

  // The program reached its point (0 when it ended first).
  pid_t Pid() const { return pid_; }
  const EkTest::ProgramResult& Wait() {
    if (runner_.joinable()) runner_.join();
    return result_;
  }

 private:
  std::string fifo_;
  int fd_ = -1;
  pid_t pid_ = 0;
  std::thread runner_;
  EkTest::ProgramResult result_;
};

class InterruptedInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox.emplace();
    program = sandbox->PackSample(EkTest::EksetupPath());
  }
  EkTest::ProgramRun Walked(const std::string& walk) {
    EkTest::ProgramRun run = EkTest::ScriptedRun(*sandbox, walk);
    run.environment["EK_NOTE_SERVER"] = "127.0.0.1:9";
    return run;
  }

  std::optional<EkTest::SetupSandbox> sandbox;
  std::string program;
};

// The sample writes its files at points 1 to 9 (its eighth file is followed
// by its commit at 9): a point is a file about to be written, or the run
// about to commit.
constexpr int kPoints = 9;

// A signal or the walk's deadline at every point of the run: the program
// ends by itself with the interruption's status and the sysroot is as before.
TEST_F(InterruptedInstallTest, AnInterruptedInstallationUndoesItself) {
  struct Case {
    const char* name;
    int signal;  // sent at the point; 0: the walk's deadline passes there
    std::string walk;
    EkExitStatus expected;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, kInstalled, EkExitStatus::kCancelled},
      {"SIGINT", SIGINT, kInstalled, EkExitStatus::kCancelled},
      {"SIGHUP", SIGHUP, kInstalled, EkExitStatus::kCancelled},
      {"walk deadline", 0, kToProcessing + "limit 1\npage onsuccess\n", EkExitStatus::kWalkFailed},
  };
  const Contents before = ContentsOf(sandbox->Root());
  for (const Case& c : cases)
    for (int point = 1; point <= kPoints; ++point) {
      SCOPED_TRACE(std::string(c.name) + " at point " + std::to_string(point));
      StoppedRun run(*sandbox, program, Walked(c.walk), point);
      ASSERT_GT(run.Pid(), 0) << run.Wait().err << run.Wait().out;
      if (c.signal != 0) {
        kill(run.Pid(), c.signal);
        // A second signal during the undo changes nothing.
        kill(run.Pid(), c.signal);
      }
      const EkTest::ProgramResult& r = run.Wait();
      EXPECT_EQ(r.exitCode, Code(c.expected)) << r.err << r.out;
      if (c.signal == 0) {
        EXPECT_NE(r.err.find("(page onsuccess) did not happen within 1 s"), std::string::npos) << r.err;
      }
      EXPECT_EQ(Differences(before, ContentsOf(sandbox->Root())), "");
    }
}

// Killed beyond recall at every point, then run again: the next run undoes
// what the killed one left before it starts, and leaves a whole installation,
// or (stopped in its turn at its first file, or left on its first page)
// nothing; no partial file outlives it.
TEST_F(InterruptedInstallTest, TheRunAfterAKilledOneUndoesWhatItLeft) {
  const Contents before = ContentsOf(sandbox->Root());
  for (const char* next : {"installed", "stopped again", "left on its first page"})
    for (int point = 1; point <= kPoints; ++point) {
      SCOPED_TRACE(std::string(next) + " after a kill at point " + std::to_string(point));
      const bool stoppedAgain = std::string(next) == "stopped again";
      {
        StoppedRun killed(*sandbox, program, Walked(kInstalled), point);
        ASSERT_GT(killed.Pid(), 0) << killed.Wait().err << killed.Wait().out;
        kill(killed.Pid(), SIGKILL);
        EXPECT_FALSE(killed.Wait().timedOut);
        EXPECT_EQ(killed.Wait().exitCode, -1000) << "ended by itself";
      }
      if (std::string(next) == "left on its first page") {
        const EkTest::ProgramResult r =
            EkTest::RunProgram(program, Walked("page onstart\nkey Alt+F4\nanswer yes\npage onabort\nclick Exit\n"));
        EXPECT_EQ(r.exitCode, Code(EkExitStatus::kCancelled)) << r.err << r.out;
        EXPECT_EQ(Differences(before, ContentsOf(sandbox->Root())), "");
        continue;
      }
      if (stoppedAgain) {
        StoppedRun next(*sandbox, program, Walked(kInstalled), 1);
        ASSERT_GT(next.Pid(), 0) << next.Wait().err << next.Wait().out;
        kill(next.Pid(), SIGTERM);
        EXPECT_EQ(next.Wait().exitCode, Code(EkExitStatus::kCancelled)) << next.Wait().err << next.Wait().out;
        EXPECT_EQ(Differences(before, ContentsOf(sandbox->Root())), "");
        continue;
      }
      const EkTest::ProgramResult r = EkTest::RunProgram(program, Walked(kInstalled));
      ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
      EXPECT_EQ(PartialFiles(sandbox->Root()), "");
      for (const char* file : {"readme.txt", "docs/manual.txt", "presets/Pads/warm.xml", "setup.exe", "setup.state"})
        EXPECT_TRUE(fs::is_regular_file(sandbox->Host(kMain + "/" + file))) << file;
      EXPECT_EQ(EkTest::ReadHost(sandbox->Host(kMain + "/docs/manual.txt")),
                EkTest::ReadHost(std::string(EK_SOURCE_DIR) + "/examples/sample/product/docs/manual.txt"));
      // The uninstaller takes it all: nothing of the killed run stays either.
      EkTest::ProgramRun uninstall =
          Walked("window uninstaller\nclick option1\nclick Uninstall\nanswer ok completed\n");
      uninstall.directory = sandbox->Host(kMain);
      const EkTest::ProgramResult u = EkTest::RunProgram(sandbox->Host(kMain + "/setup.exe"), uninstall);
      ASSERT_EQ(u.exitCode, 0) << u.err << u.out;
      EXPECT_EQ(Differences(before, ContentsOf(sandbox->Root())), "");
    }
}

// The uninstaller stopped at each of its points in turn, until a run goes
// through: a signal puts back what it removed and ends it with 2; killed, the
// next uninstallation removes everything, what the killed one set aside too.
TEST_F(InterruptedInstallTest, AnInterruptedUninstallationPutsTheFilesBack) {
  const Contents empty = ContentsOf(sandbox->Root());
  const std::string uninstaller = sandbox->Host(kMain + "/setup.exe");
  const std::string walk = "window uninstaller\nclick option1\nclick Uninstall\nanswer ok completed\n";
  auto uninstallRun = [&] {
    EkTest::ProgramRun run = Walked(walk);
    run.directory = sandbox->Host(kMain);
    return run;
  };
  for (const int signal : {SIGTERM, SIGKILL}) {
    for (int point = 1;; ++point) {
      SCOPED_TRACE(std::string(signal == SIGKILL ? "SIGKILL" : "SIGTERM") + " at point " + std::to_string(point));
      ASSERT_LT(point, 100);
      if (!fs::exists(uninstaller)) {
        ASSERT_EQ(EkTest::RunProgram(program, Walked(kInstalled)).exitCode, 0);
      }
      const Contents installed = ContentsOf(sandbox->Root());
      StoppedRun run(*sandbox, uninstaller, uninstallRun(), point);
      if (run.Pid() == 0) {
        // Past its last point: uninstalled.
        EXPECT_EQ(run.Wait().exitCode, 0) << run.Wait().err << run.Wait().out;
        EXPECT_GT(point, 2);
        EXPECT_EQ(Differences(empty, ContentsOf(sandbox->Root())), "");
        break;
      }
      kill(run.Pid(), signal);
      if (signal != SIGKILL) {
        EXPECT_EQ(run.Wait().exitCode, Code(EkExitStatus::kCancelled)) << run.Wait().err << run.Wait().out;
        EXPECT_EQ(Differences(installed, ContentsOf(sandbox->Root())), "");
        continue;
      }
      EXPECT_EQ(run.Wait().exitCode, -1000) << "ended by itself";
      const EkTest::ProgramResult again = EkTest::RunProgram(uninstaller, uninstallRun());
      EXPECT_EQ(again.exitCode, 0) << again.err << again.out;
      EXPECT_EQ(Differences(empty, ContentsOf(sandbox->Root())), "");
    }
  }
}

}  // namespace
