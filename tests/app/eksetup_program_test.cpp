// The installer program as a process in a scratch system: its window-host
// rule, the checksum tool, the copy over the uninstaller, the corrupt
// installer, and the walk script's failures.
#include "tests/setup/harness/setup_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using EkTest::ProgramRun;
using EkTest::ReadHost;
using EkTest::RunProgram;
using EkTest::WriteHost;

class EksetupProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { sandbox.emplace(); }

  // The program copied into the sandbox under a name of its own.
  std::string Place(const std::string& relative) {
    std::filesystem::create_directories(std::filesystem::path(sandbox->Host(relative)).parent_path());
    std::filesystem::copy_file(EkTest::EksetupPath(), sandbox->Host(relative),
                               std::filesystem::copy_options::overwrite_existing);
    return sandbox->Host(relative);
  }

  // On the suite's host (headless unless it runs on X11), in the sandbox's
  // system, with a walk script.
  ProgramRun Scripted(const std::string& script, std::vector<std::string> arguments = {}) {
    ProgramRun run;
    run.arguments = std::move(arguments);
    const char* host = std::getenv("EK_WINDOW_HOST");
    const bool x11 = host != nullptr && std::string(host) == "x11";
    run.environment = {{"EK_WINDOW_HOST", x11 ? "x11" : "headless"}, {"EK_SYSROOT", sandbox->Root()}};
    run.walkScript = script;
    run.directory = sandbox->Host("dist");
    return run;
  }

  std::optional<EkTest::SetupSandbox> sandbox;
};

TEST_F(EksetupProgramTest, HostRule) {
  const std::string program = Place("dist/setup.exe");
  ProgramRun headless;
  headless.environment = {{"EK_WINDOW_HOST", "headless"}, {"EK_UI_SCRIPT", ""}, {"EK_SYSROOT", sandbox->Root()}};
  const auto start = std::chrono::steady_clock::now();
  EkTest::ProgramResult r = RunProgram(program, headless);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, "The headless window host needs EK_UI_SCRIPT.\n");

  // Neither a host nor a display named: the X11 host, which cannot start.
  ProgramRun noDisplay;
  noDisplay.environment = {{"EK_WINDOW_HOST", ""}, {"DISPLAY", ""}, {"EK_SYSROOT", sandbox->Root()}};
  r = RunProgram(program, noDisplay);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, "Cannot open X display.\n");
}

TEST_F(EksetupProgramTest, ChecksumToolWritesTheHashAndShowsIt) {
  const std::string program = Place("dist/setup.exe");
  WriteHost(sandbox->Host("dist/empty.bin"), "");
  WriteHost(sandbox->Host("dist/empty.bin.md5"), "an older, longer checksum file\n");
  const EkTest::ProgramResult r = RunProgram(program, Scripted("answer ok\n", {"md5", "empty.bin"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadHost(sandbox->Host("dist/empty.bin.md5")), "D41D8CD98F00B204E9800998ECF8427E\n");
  EXPECT_NE(r.out.find("Generate MD5\nempty.bin\nProcessing...\nResulting hash: D41D8CD98F00B204E9800998ECF8427E\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("walk: answer ok: Resulting MD5 hash is"), std::string::npos) << r.out;
}

TEST_F(EksetupProgramTest, NothingBesideTheProgramShowsTheCorruptMessage) {
  const std::string program = Place("dist/setup.exe");
  const EkTest::ProgramResult r = RunProgram(program, Scripted("answer ok corrupt\n"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("walk: answer ok corrupt: The installer is corrupt, please download it again."),
            std::string::npos)
      << r.out;
}

TEST_F(EksetupProgramTest, UpdateSetupCopiesItselfOverTheUninstaller) {
  const std::string program = Place("dist/UpdateSetup.exe");
  WriteHost(sandbox->Host("dist/setup.state"), "<state/>");
  WriteHost(sandbox->Host("dist/setup.exe"), "old uninstaller");
  const EkTest::ProgramResult r = RunProgram(program, Scripted("# no steps\n", {"x"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadHost(sandbox->Host("dist/setup.exe")) == ReadHost(program))
      << std::filesystem::file_size(sandbox->Host("dist/setup.exe")) << " bytes; out: " << r.out;
  const auto perms = std::filesystem::status(sandbox->Host("dist/setup.exe")).permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

TEST_F(EksetupProgramTest, WalkFailuresEndTheProgramWithThree) {
  const std::string program = Place("dist/UpdateSetup.exe");
  WriteHost(sandbox->Host("dist/setup.state"), "<state/>");
  // The copy loop waits a second after each of its attempts on a folder.
  WriteHost(sandbox->Host("dist/setup.exe/keep"), "old");

  ProgramRun run = Scripted("# nothing shows\nwindow nosuch\n", {"x"});
  run.environment["EK_UI_SCRIPT_TIMEOUT"] = "2";
  const auto start = std::chrono::steady_clock::now();
  EkTest::ProgramResult r = RunProgram(program, run);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "walk: step 2 (window nosuch) did not happen within 2 s\n");

  // A bad shot name is refused before anything runs.
  r = RunProgram(program, Scripted("shot ../outside\n", {"x"}));
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("line 1: a shot name"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");

  // A step left when the program ends.
  std::filesystem::remove_all(sandbox->Host("dist/setup.exe"));
  r = RunProgram(program, Scripted("answer yes\n", {"x"}));
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "walk: step 1 (answer yes) did not happen: the program ended\n");
}

}  // namespace
