// Names as the file system compares them, through a product's whole life:
// packed by the packing tool with case twins in one group, installed, updated
// (a file's name changes case; a group left empty), extended by a package
// with an empty group, installed again by the original installer, and
// uninstalled, each run as a program.
#include "tests/setup/harness/setup_harness.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using EkTest::ReadHost;
using EkTest::WriteHost;

const char kInstallWalk[] = "page components\nclick Next\npage directories\nclick Next\npage onsuccess\nclick Exit\n";
const char kPackageWalk[] = "window updateinstaller\nclick Process\nanswer ok successfuly\n";
const char kUninstallWalk[] = "window uninstaller\nclick option1\nclick Uninstall\nanswer ok completed\n";

class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override { sandbox.emplace(); }

  // Packs the definition with the sources in build/src into the program `output`.
  std::string Pack(const std::string& name, const std::string& definition, const std::string& output) {
    const std::string dir = sandbox->Host("build");
    WriteHost(dir + "/" + name + ".xml", definition);
    const std::string command = "cd '" + dir + "' && '" + EK_BINARY_DIR + "/tools/ekpack' library --definition " +
                                name + ".xml --source src --output " + name + ".dat --flags 0 >/dev/null 2>stderr" +
                                " && '" + EK_BINARY_DIR + "/tools/ekpack' sfx --program '" + EkTest::EksetupPath() +
                                "' --library " + name + ".dat --output '" + sandbox->Host(output) +
                                "' >/dev/null 2>>stderr";
    const int rc = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << ReadHost(dir + "/stderr");
    return sandbox->Host(output);
  }

  EkTest::ProgramResult Run(const std::string& program, const std::string& script) {
    EkTest::ProgramRun run = EkTest::ScriptedRun(*sandbox, script);
    run.directory = sandbox->Host("dist");
    run.environment["EK_NOTE_SERVER"] = "127.0.0.1:9";
    return EkTest::RunProgram(program, run);
  }

  // The sandbox but the build and dist folders.
  EkTest::Tree Tree() { return EkTest::TreeOf(sandbox->Root(), {"build", "dist"}); }

  std::optional<EkTest::SetupSandbox> sandbox;
};

// Three groups into the product's folder: the first holds case twins.
std::string Product() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Tool\" id=\"TOOL\" time=\"2026-12-01 "
         "10:00:00\">\n"
         "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Tool\"/>\n"
         "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\" required=\"1\">"
         "<dir name=\"Sys\" op=\"create\"><file name=\"A.pm\" op=\"create\"/></dir>"
         "<dir name=\"sys\" op=\"create\"><file name=\"b.pm\" op=\"create\"/></dir>"
         "<file name=\"Readme.txt\" op=\"create\"/><file name=\"POD/x.pod\" op=\"create\"/>"
         "<file name=\"pod/x.pod\" op=\"create\"/></files>\n"
         "<files name=\"Extras\" destination=\"{maindir}\" enabled=\"1\"><dir name=\"extras\" op=\"create\">"
         "<file name=\"e.txt\" op=\"create\"/></dir></files>\n"
         "<files name=\"More\" destination=\"{maindir}\" enabled=\"1\"><file name=\"more/m.txt\" op=\"create\"/>"
         "</files>\n"
         "<onsuccess><info type=\"success\"/></onsuccess>\n<onabort><info type=\"abort\"/></onabort>\n</install>\n";
}

// An update's or a package's definition: its groups pair by position.
std::string Package(const std::string& information, const std::string& groups) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Tool\" installationname=\"Tool\">\n" +
         information + groups + "</install>\n";
}

std::string Group(const std::string& entries) {
  return "<files destination=\"{programfiles}/Tool\">" + entries + "</files>\n";
}

}  // namespace

TEST_F(NamesTest, CaseTwinsLiveThroughUpdatesAReinstallAndTheUninstall) {
  const std::string src = sandbox->Host("build/src");
  for (const char* name :
       {"Sys/A.pm", "sys/b.pm", "Readme.txt", "POD/x.pod", "pod/x.pod", "extras/e.txt", "more/m.txt"})
    WriteHost(src + "/" + name, std::string("v1 ") + name + "\n");
  const std::string installer = Pack("setup", Product(), "dist/setup.exe");
  const auto before = Tree();
  EkTest::ProgramResult r = Run(installer, kInstallWalk);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const std::string main = sandbox->Host("opt/Tool");
  for (const char* name : {"Sys/A.pm", "sys/b.pm", "Readme.txt", "POD/x.pod", "pod/x.pod"})
    EXPECT_EQ(ReadHost(main + "/" + name), std::string("v1 ") + name + "\n") << name;

  // An update: "readme.txt" beside the installed "Readme.txt", one twin's
  // file replaced, the second group left empty, a file more in the third.
  WriteHost(src + "/readme.txt", "v2 readme.txt\n");
  WriteHost(src + "/sys/b.pm", "v2 sys/b.pm\n");
  WriteHost(src + "/more/n.txt", "v2 more/n.txt\n");
  const std::string update =
      Pack("update",
           Package("<updateinformation name=\"Tool 2\" time=\"2026-12-20 12:00:00\">Two</updateinformation>\n",
                   Group("<file name=\"readme.txt\" op=\"create\"/><dir name=\"sys\" op=\"leave\"><file name=\"b.pm\" "
                         "op=\"update\"/></dir>") +
                       Group("") + Group("<file name=\"more/n.txt\" op=\"create\"/>")),
           "dist/update.exe");
  r = Run(update, kPackageWalk);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(ReadHost(main + "/Readme.txt"), "v1 Readme.txt\n");
  EXPECT_EQ(ReadHost(main + "/readme.txt"), "v2 readme.txt\n");
  EXPECT_EQ(ReadHost(main + "/Sys/A.pm"), "v1 Sys/A.pm\n");
  EXPECT_EQ(ReadHost(main + "/sys/b.pm"), "v2 sys/b.pm\n");
  EXPECT_EQ(ReadHost(main + "/extras/e.txt"), "v1 extras/e.txt\n");
  std::string state = ReadHost(main + "/setup.state");
  for (const char* name : {"\"Readme.txt\"", "\"readme.txt\"", "\"Sys\"", "\"sys\"", "\"e.txt\"", "\"more/n.txt\""})
    EXPECT_NE(state.find(name), std::string::npos) << name << "\n" << state;

  // A package whose first group is empty.
  WriteHost(src + "/extras/p.txt", "package extras/p.txt\n");
  const std::string package =
      Pack("package",
           Package("<updateinformation name=\"Tool extras\" time=\"2026-12-21 12:00:00\" "
                   "package=\"1\">More</updateinformation>\n",
                   Group("") + Group("<dir name=\"extras\" op=\"leave\"><file name=\"p.txt\" op=\"create\"/></dir>")),
           "dist/package.exe");
  r = Run(package, kPackageWalk);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(ReadHost(main + "/extras/p.txt"), "package extras/p.txt\n");
  EXPECT_EQ(ReadHost(main + "/extras/e.txt"), "v1 extras/e.txt\n");

  // The original installer again, over the later release: what the update
  // and the package installed stays recorded beside its own entries.
  r = Run(installer,
          "page components\nclick Next\npage directories\nclick Next\nanswer yes \"A later release\"\n"
          "page onsuccess\nclick Exit\n");
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(ReadHost(main + "/Readme.txt"), "v1 Readme.txt\n");
  EXPECT_EQ(ReadHost(main + "/readme.txt"), "v2 readme.txt\n");
  state = ReadHost(main + "/setup.state");
  for (const char* name : {"\"Readme.txt\"", "\"readme.txt\"", "\"more/n.txt\"", "\"p.txt\""})
    EXPECT_NE(state.find(name), std::string::npos) << name << "\n" << state;

  // The uninstaller removes all of it and says so truthfully.
  r = Run(main + "/setup.exe", kUninstallWalk);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("walk: answer ok completed: Uninstallation has been completed.\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("could not be deleted"), std::string::npos) << r.out;
  EXPECT_EQ(EkTest::TreeDifferences(before, Tree()), "");
}
