// The packed installer run again over its installed product, and the
// uninstaller after it, as processes: a later release in the chosen folder is
// asked about first, and whatever was installed there stays recorded, so the
// uninstaller removes all of it, without a warning when nothing stays.
#include "installer/engine/ek_exit_status.h"
#include "tests/setup/harness/setup_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using EkTest::RunProgram;

const std::string kMain = "opt/Re";

// Two groups share the main folder and its "docs" folder.
std::string Definition(const std::string& time) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<install name=\"Re\" id=\"RE\" time=\"" +
         time +
         "\">\n"
         "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Re\"/>\n"
         "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\" required=\"1\">\n"
         "<file name=\"a.txt\" op=\"create\"/><dir name=\"docs\" op=\"create\"><file name=\"a.txt\" op=\"create\"/>"
         "</dir>\n</files>\n"
         "<files name=\"Extras\" destination=\"{maindir}\" enabled=\"1\">\n"
         "<file name=\"b.txt\" op=\"create\"/><dir name=\"docs\" op=\"create\"><file name=\"b.txt\" op=\"create\"/>"
         "</dir>\n</files>\n"
         "<onsuccess><info type=\"success\"/></onsuccess>\n"
         "<onabort><info type=\"abort\"/></onabort>\n"
         "</install>\n";
}

const std::map<std::string, std::string> kFiles = {
    {"a.txt", "a"}, {"b.txt", "b"}, {"docs/a.txt", "docs a"}, {"docs/b.txt", "docs b"}};

const std::string kToInstall = "page components\nclick Next\npage directories\nclick Next\n";
const std::string kUninstall = "window uninstaller\nclick option1\nclick Uninstall\nanswer ok completed\n";

class ReinstallTest : public ::testing::Test {
 protected:
  void SetUp() override { sandbox.emplace(); }

  EkTest::ProgramRun Walked(const std::string& walk) {
    EkTest::ProgramRun run = EkTest::ScriptedRun(*sandbox, walk);
    run.environment["EK_NOTE_SERVER"] = "127.0.0.1:9";
    return run;
  }

  std::string Pack(const std::string& time, const std::string& relative) {
    return sandbox->PackProgram(EkTest::EksetupPath(),
                                sandbox->BuildLibrary(Definition(time), kFiles, "build/" + relative + ".dat"),
                                "dist/" + relative + ".exe");
  }

  // What an update of the product left: a later time, a file and a folder
  // more, recorded in the first group.
  void Update() {
    const std::string state = sandbox->Host(kMain + "/setup.state");
    std::string text = EkTest::ReadHost(state);
    const size_t time = text.find("time=\"2026-12-01 10:00:00\"");
    ASSERT_NE(time, std::string::npos) << text;
    text.replace(time, 26, "time=\"2026-12-20 10:00:00\"");
    const size_t group = text.find("<dir name=\"docs\"");
    ASSERT_NE(group, std::string::npos) << text;
    text.insert(group,
                "<file name=\"c.txt\" op=\"create\"/><dir name=\"more\" op=\"create\"><file name=\"d.txt\" "
                "op=\"create\"/></dir>");
    EkTest::WriteHost(state, text);
    EkTest::WriteHost(sandbox->Host(kMain + "/c.txt"), "c");
    EkTest::WriteHost(sandbox->Host(kMain + "/more/d.txt"), "d");
  }

  EkTest::ProgramResult Uninstall() {
    EkTest::ProgramRun run = Walked(kUninstall);
    run.directory = sandbox->Host(kMain);
    return RunProgram(sandbox->Host(kMain + "/setup.exe"), run);
  }

  std::optional<EkTest::SetupSandbox> sandbox;
};

}  // namespace

// Groups sharing folders are uninstalled without the warning.
TEST_F(ReinstallTest, GroupsSharingAFolderUninstallWithoutAWarning) {
  EkTest::ProgramResult r =
      RunProgram(Pack("2026-12-01 10:00:00", "setup"), Walked(kToInstall + "page onsuccess\nclick Exit\n"));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  r = Uninstall();
  EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(r.out.find("could not be deleted"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host("opt/Re")));
}

TEST_F(ReinstallTest, TheOriginalInstallerOverALaterReleaseAsksAndKeepsItsRecords) {
  const std::string original = Pack("2026-12-01 10:00:00", "setup");
  EkTest::ProgramResult r = RunProgram(original, Walked(kToInstall + "page onsuccess\nclick Exit\n"));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  Update();
  const std::string updated = EkTest::ReadHost(sandbox->Host(kMain + "/setup.state"));

  // No: cancelled, nothing changed.
  r = RunProgram(original, Walked(kToInstall + "answer no \"A later release of Re (2026-12-20 10:00:00)\"\n"
                                               "page onabort\nclick Exit\n"));
  EXPECT_EQ(r.exitCode, static_cast<int>(EkExitStatus::kCancelled)) << r.err << r.out;
  EXPECT_EQ(EkTest::ReadHost(sandbox->Host(kMain + "/setup.state")), updated);
  EXPECT_EQ(EkTest::ReadHost(sandbox->Host(kMain + "/c.txt")), "c");

  // The same release again, or a later one, is not asked about.
  r = RunProgram(Pack("2026-12-20 10:00:00", "same"), Walked(kToInstall + "page onsuccess\nclick Exit\n"));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;

  // Yes: installed, and the update's records are kept.
  r = RunProgram(original, Walked(kToInstall + "answer yes \"A later release\"\npage onsuccess\nclick Exit\n"));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const std::string state = EkTest::ReadHost(sandbox->Host(kMain + "/setup.state"));
  EXPECT_NE(state.find("time=\"2026-12-01 10:00:00\""), std::string::npos) << state;
  EXPECT_NE(state.find("name=\"c.txt\""), std::string::npos) << state;
  EXPECT_NE(state.find("name=\"d.txt\""), std::string::npos) << state;

  // The uninstaller removes everything, the update's files among it.
  r = Uninstall();
  EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(r.out.find("could not be deleted"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host("opt/Re")));
}
