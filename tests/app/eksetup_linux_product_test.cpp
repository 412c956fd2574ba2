// A product for Linux as its maker ships it: sources packed by the packing
// tool, installed by the packed program in a scratch system, then read back
// from the disk.
#include "tests/setup/harness/setup_harness.h"
#include "tests/os/desktop_validate_util.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using EkTest::ProgramRun;
using EkTest::ReadHost;
using EkTest::RunProgram;
using EkTest::WriteHost;

// The walk of a definition with components and directories and no other page.
// (The components page of one required group is passed over.)
const char kInstallWalk[] = "page directories\nclick Next\npage onsuccess\nclick Exit\n";

struct Source {
  std::string name;  // relative to the source folder
  unsigned mode;
};

class LinuxProductTest : public ::testing::Test {
 protected:
  void SetUp() override { sandbox.emplace(); }

  struct ToolResult {
    int code;
    std::string err;
  };
  // The packing tool run in the sandbox's "build" folder.
  ToolResult Ekpack(const std::string& arguments) {
    const std::string dir = sandbox->Host("build");
    fs::create_directories(dir);
    const std::string command =
        "cd '" + dir + "' && '" + EK_BINARY_DIR + "/tools/ekpack' " + arguments + " >/dev/null 2>'" + dir + "/stderr'";
    const int rc = std::system(command.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadHost(dir + "/stderr")};
  }

  // Writes the sources with their modes and the definition, packs them with
  // the tool and appends the payload to the program: the installer's path
  // (the sandbox's "dist/setup.exe" unless output names another).
  std::string Pack(const std::string& definition, const std::vector<Source>& sources,
                   const std::string& output = "dist/setup.exe") {
    for (const Source& s : sources) {
      const std::string path = sandbox->Host("build/src/" + s.name);
      WriteHost(path, "#!/bin/sh\necho " + s.name + "\n");
      fs::permissions(path, static_cast<fs::perms>(s.mode));
    }
    fs::create_directories(sandbox->Host("build/src"));
    WriteHost(sandbox->Host("build/setup.xml"), definition);
    const ToolResult library = Ekpack("library --definition setup.xml --source src --output payload.dat --flags 7");
    EXPECT_EQ(library.code, 0) << library.err;
    const ToolResult sfx = Ekpack("sfx --program '" + EkTest::EksetupPath() + "' --library payload.dat --output '" +
                                  sandbox->Host(output) + "'");
    EXPECT_EQ(sfx.code, 0) << sfx.err;
    return sandbox->Host(output);
  }

  ProgramRun Scripted(const std::string& script) { return EkTest::ScriptedRun(*sandbox, script); }

  unsigned ModeOf(const std::string& relative) {
    struct stat st {};
    if (::stat(sandbox->Host(relative).c_str(), &st) != 0) return 01000000;  // missing
    return st.st_mode & 07777;
  }

  // Every entry of the sandbox with its kind and content, but the stand-in
  // tools' folder: what an installation may add and an uninstallation must take away.
  EkTest::Tree Tree() { return EkTest::TreeOf(sandbox->Root(), {"bin"}); }
  static std::string Differences(const EkTest::Tree& before, const EkTest::Tree& after) {
    return EkTest::TreeDifferences(before, after);
  }

  std::optional<EkTest::SetupSandbox> sandbox;
};

std::string ProductDefinition(const std::string& files, const std::string& extra = {}) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<install name=\"Tool\" id=\"TOOL\">\n"
         "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Tool\"/>\n"
         "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\" required=\"1\">\n" +
         files + "</files>\n" + extra + "<onsuccess><info type=\"success\"/></onsuccess>\n</install>\n";
}

// The installer signed for publishing (README, "Sign what you publish")
// stays executable and installs as the unsigned one does.
TEST_F(LinuxProductTest, ASignedInstallerStillInstalls) {
  const std::string program = Pack(ProductDefinition("<file name=\"run.sh\" op=\"create\"/>\n"), {{"run.sh", 0755}});
  ASSERT_EQ(Ekpack("keygen --public update.pub --secret update.sec").code, 0);
  const ToolResult sign = Ekpack("sign --key update.sec --input '" + program + "'");
  ASSERT_EQ(sign.code, 0) << sign.err;
  EXPECT_EQ(Ekpack("verify '" + program + "' update.pub").code, 0);
  EXPECT_EQ(Ekpack("sign --key update.sec --input '" + program + "'").code, 1) << "signed once only";
  EXPECT_EQ(::access(program.c_str(), X_OK), 0);
  const EkTest::ProgramResult r = RunProgram(program, Scripted(kInstallWalk));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(ModeOf("opt/Tool/run.sh"), 0755u);
  EXPECT_TRUE(fs::exists(sandbox->Host("opt/Tool/setup.state")));
}

// Menu and desktop entries in a system whose folders for them may be missing:
// made, named for the product, valid, opening a document rather than running
// it, and gone again with the folders the installation made.
TEST_F(LinuxProductTest, ShortcutsMakeTheirFoldersAndOpenDocuments) {
  const std::string menu = EkFileSystem::GetSystemPath(EkFileSystem::Folder::StartMenuPrograms).Utf8().substr(3);
  const std::string desk = EkFileSystem::GetSystemPath(EkFileSystem::Folder::Desktop).Utf8().substr(3);
  struct Case {
    const char* what;
    bool foldersMissing;
    const char* name;
    const char* target;  // run.sh is a program, notes.txt a document
    bool onDesktop;
    const char* shownName;
    const char* exec;  // the Exec key after the installation's host folder
  } cases[] = {
      {"program in a missing menu folder", true, "Run", "run.sh", false, "Tool: Run", "<main>/run.sh"},
      {"document in the menu", false, "Tool notes", "notes.txt", false, "Tool notes", "xdg-open <main>/notes.txt"},
      {"document on a missing desktop", true, "Notes", "notes.txt", true, "Notes", "xdg-open <main>/notes.txt"},
      {"program on the desktop", false, "Run", "run.sh", true, "Run", "<main>/run.sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.emplace();
    // A stand-in desktop database tool on PATH notes the folders it is run on.
    const std::string bin = sandbox->Host("bin");
    WriteHost(bin + "/update-desktop-database", "#!/bin/sh\necho \"$@\" >> '" + bin + "/calls'\n");
    fs::permissions(bin + "/update-desktop-database", static_cast<fs::perms>(0755));
    if (c.foldersMissing) {
      fs::remove_all(sandbox->Host(menu));
      fs::remove_all(sandbox->Host(desk));
    }
    const std::string program =
        Pack(ProductDefinition("<file name=\"run.sh\" op=\"create\"/><file name=\"notes.txt\" op=\"create\"/>\n",
                               std::string("<shortcut name=\"") + c.name + "\" destination=\"{maindir}/" + c.target +
                                   "\" desktop=\"" + (c.onDesktop ? "1" : "0") + "\">About it</shortcut>\n"),
             {{"run.sh", 0755}, {"notes.txt", 0644}});
    const auto before = Tree();
    ProgramRun install = Scripted(kInstallWalk);
    install.environment["PATH"] = bin + ":" + std::getenv("PATH");
    const EkTest::ProgramResult r = RunProgram(program, install);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;

    const std::string entry = (c.onDesktop ? desk : menu) + "/" + c.name + ".desktop";
    const std::string text = ReadHost(sandbox->Host(entry));
    const std::string main = sandbox->Host("opt/Tool");
    std::string exec = c.exec;
    exec.replace(exec.find("<main>"), 6, main);
    EXPECT_NE(text.find("\nName=" + std::string(c.shownName) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=" + exec + "\n"), std::string::npos) << text;
    EXPECT_EQ(ektest::DesktopFileProblems(sandbox->Host(entry)), "");
    // Run on the menu folder whenever there is one.
    EXPECT_EQ(ReadHost(bin + "/calls"), c.onDesktop && c.foldersMissing ? "" : sandbox->Host(menu) + "\n");

    ProgramRun uninstall = Scripted("window uninstaller\nclick option1\nclick Uninstall\nanswer ok completed\n");
    uninstall.directory = main;
    uninstall.environment["EK_NOTE_SERVER"] = "127.0.0.1:9";
    uninstall.environment["PATH"] = install.environment["PATH"];
    const EkTest::ProgramResult u = RunProgram(main + "/setup.exe", uninstall);
    ASSERT_EQ(u.exitCode, 0) << u.err << u.out;
    EXPECT_FALSE(fs::exists(sandbox->Host(entry)));
    EXPECT_EQ(fs::exists(sandbox->Host(menu)), !c.foldersMissing);
    EXPECT_EQ(fs::exists(sandbox->Host(desk)), !c.foldersMissing);
    // Nothing of the installation stays: the uninstaller, its state and the
    // folders made for the product went as well.
    EXPECT_EQ(Differences(before, Tree()), "");
  }
}

// A package for an installed product that makes two new folders at once,
// run from the program's folder with a "setup.state" of another installation in it
// and in the caller's folder.
std::string ExtrasPackage() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Tool extras\" installationname=\"Tool\">\n"
         "<updateinformation name=\"Tool extras\" time=\"2026-12-20 12:00:00\" "
         "package=\"1\">Loops</updateinformation>\n"
         "<files destination=\"{programfiles}/Tool\"><file name=\"run.sh\" op=\"leave\"/>"
         "<dir name=\"extras/loops\" op=\"create\"><file name=\"loop.txt\" op=\"create\"/></dir></files>\n</install>\n";
}

const char kDecoyState[] = "<install name=\"Tool\" id=\"TOOL\" mainpath=\"C:/decoy\" adminrights=\"0\"/>";
const char kPackageWalk[] = "window updateinstaller\nclick Process\nanswer ok successfuly\n";
const char kUninstallWalk[] = "window uninstaller\nclick option1\nclick Uninstall\nanswer ok completed\n";

// The user's umask while a run lasts.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
  ~UmaskScope() { ::umask(saved_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t saved_;
};

// The umask of the user who installs changes no mode. The installer, and a
// package after it, make their folders (the missing /opt and menu folder
// too) 0755 and give each file the mode ekpack recorded from its source, or
// the one the definition gives; the uninstaller, the state, the menu entry
// and the registry store have theirs. No other user may write anything made,
// and the uninstaller leaves the system as before.
TEST_F(LinuxProductTest, TheUmaskOfTheInstallingUserChangesNoMode) {
  const std::string menu = EkFileSystem::GetSystemPath(EkFileSystem::Folder::StartMenuPrograms).Utf8().substr(3);
  struct File {
    Source source;
    const char* attribute;  // a mode the definition gives by hand
    unsigned installed;
  } files[] = {
      {{"run.sh", 0755}, "", 0755},
      {{"notes.txt", 0644}, "", 0644},
      {{"shared.txt", 0666}, "", 0644},
      {{"group.sh", 0775}, "", 0755},
      {{"private.txt", 0600}, "", 0600},
      {{"tool.bin", 0700}, "", 0700},
      {{"bin/helper", 0755}, "", 0755},
      {{"given.sh", 0644}, " mode=\"700\"", 0700},
      {{"plain.sh", 0755}, " mode=\"0644\"", 0644},
  };
  std::string listed;
  std::vector<Source> sources;
  for (const File& f : files) {
    const fs::path name(f.source.name);
    const std::string file = "<file name=\"" + name.filename().string() + "\" op=\"create\"" + f.attribute + "/>\n";
    listed += name.has_parent_path()
                  ? "<dir name=\"" + name.parent_path().string() + "\" op=\"create\">" + file + "</dir>\n"
                  : file;
    sources.push_back(f.source);
  }
  const std::string definition =
      ProductDefinition(listed, "<shortcut name=\"Run\" destination=\"{maindir}/run.sh\">Runs it</shortcut>\n");
  for (const mode_t mask : {077, 000, 022}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    sandbox.emplace();
    // The installer makes these itself.
    for (const std::string& made : {std::string("opt"), menu, std::string("var/lib/ek")})
      fs::remove_all(sandbox->Host(made));
    const std::string installer = Pack(definition, sources);
    const std::string package = Pack(ExtrasPackage(), {{"extras/loops/loop.txt", 0664}}, "dist/extras.exe");
    const auto before = Tree();
    const auto run = [&](const std::string& program, const std::string& walk) {
      ProgramRun r = Scripted(walk);
      r.directory = sandbox->Host("dist");
      r.environment["EK_NOTE_SERVER"] = "127.0.0.1:9";
      UmaskScope scope(mask);
      return RunProgram(program, r);
    };
    const EkTest::ProgramResult r = run(installer, kInstallWalk);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const EkTest::ProgramResult p = run(package, kPackageWalk);
    ASSERT_EQ(p.exitCode, 0) << p.err << p.out;

    std::map<std::string, unsigned> expected = {
        {"opt", 0755},
        {"opt/Tool", 0755},
        {"opt/Tool/bin", 0755},
        {"opt/Tool/extras", 0755},
        {"opt/Tool/extras/loops", 0755},
        {"opt/Tool/extras/loops/loop.txt", 0644},
        {"opt/Tool/setup.exe", 0755},
        {"opt/Tool/setup.state", 0644},
        {menu, 0755},
        {menu + "/Run.desktop", 0755},
        {"var/lib/ek", 0755},
        {"var/lib/ek/registry", 0755},
        {"var/lib/ek/registry/HKEY_LOCAL_MACHINE.hive", 0644},
    };
    for (const File& f : files) expected["opt/Tool/" + f.source.name] = f.installed;
    for (const auto& [path, mode] : expected) {
      SCOPED_TRACE(path);
      EXPECT_EQ(ModeOf(path), mode);
    }
    // Nothing made, listed or not (the run locks too), may be written by others.
    for (const std::string& top : {std::string("opt"), std::string("var"), std::string("usr")}) {
      if (!fs::exists(sandbox->Host(top))) continue;
      for (const auto& e : fs::recursive_directory_iterator(sandbox->Host(top))) {
        if (e.is_symlink()) continue;
        EXPECT_EQ(static_cast<unsigned>(e.status().permissions()) & 022u, 0u) << e.path();
      }
    }

    ProgramRun uninstall = Scripted(kUninstallWalk);
    uninstall.directory = sandbox->Host("opt/Tool");
    uninstall.environment["EK_NOTE_SERVER"] = "127.0.0.1:9";
    UmaskScope scope(mask);
    const EkTest::ProgramResult u = RunProgram(sandbox->Host("opt/Tool/setup.exe"), uninstall);
    ASSERT_EQ(u.exitCode, 0) << u.err << u.out;
    EXPECT_EQ(Differences(before, Tree()), "");
  }
}

// Install, a package that makes new folders, uninstall, each run from a
// folder holding a decoy "setup.state": the installation's own state is the
// one read and written, and the system is as before.
TEST_F(LinuxProductTest, APackagesFoldersGoWithTheProductAndDecoyStatesStayUntouched) {
  const std::string installer = Pack(ProductDefinition("<file name=\"run.sh\" op=\"create\"/>\n"), {{"run.sh", 0755}});
  const std::string package = Pack(ExtrasPackage(), {{"extras/loops/loop.txt", 0644}}, "dist/extras.exe");
  WriteHost(sandbox->Host("caller/setup.state"), kDecoyState);
  WriteHost(sandbox->Host("dist/setup.state"), kDecoyState);
  const auto before = Tree();
  auto from = [&](const std::string& directory, const std::string& script) {
    ProgramRun run = Scripted(script);
    run.directory = sandbox->Host(directory);
    run.environment["EK_NOTE_SERVER"] = "127.0.0.1:9";
    return run;
  };
  ASSERT_EQ(RunProgram(installer, from("caller", kInstallWalk)).exitCode, 0);

  const EkTest::ProgramResult p = RunProgram(package, from("caller", kPackageWalk));
  ASSERT_EQ(p.exitCode, 0) << p.err << p.out;
  EXPECT_EQ(ReadHost(sandbox->Host("opt/Tool/extras/loops/loop.txt")), "#!/bin/sh\necho extras/loops/loop.txt\n");
  EXPECT_NE(ReadHost(sandbox->Host("opt/Tool/setup.state")).find("<package name=\"Tool extras\""), std::string::npos);

  const EkTest::ProgramResult u = RunProgram(sandbox->Host("opt/Tool/setup.exe"), from("caller", kUninstallWalk));
  ASSERT_EQ(u.exitCode, 0) << u.err << u.out;
  EXPECT_EQ(Differences(before, Tree()), "");
}

// A product shipped as its maker does: installed by the packed installer,
// then through "setup.exe update" from an update server on 127.0.0.1 a
// signed update (the packed program) that lists only its changed files and
// a signed one-file package (the library), then uninstalled: nothing of the
// product, its update or its package stays, and no warning is given.
TEST_F(LinuxProductTest, UpdatesAndPackagesListingOnlyTheirFilesGoWithTheProduct) {
  EkTest::ScriptServer server("update_server.py", sandbox->Host("server"));
  ASSERT_NE(server.Port(), 0);
  const std::string address = "127.0.0.1:" + std::to_string(server.Port()) + "/upd";
  ASSERT_EQ(Ekpack("keygen --public update.pub --secret update.sec").code, 0);
  const std::string key = ReadHost(sandbox->Host("build/update.pub"));
  fs::create_directories(sandbox->Host("server/upd"));
  auto sign = [&](const std::string& input, const std::string& served) {
    const ToolResult r = Ekpack("sign --key update.sec --input '" + input + "' --output '" +
                                sandbox->Host("server/upd/" + served) + "'");
    ASSERT_EQ(r.code, 0) << r.err;
  };
  const std::string installer = Pack(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Tool\" id=\"TOOL\" time=\"2026-12-01 10:00:00\" "
      "updateaddress=\"" +
          address +
          "\">\n"
          "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Tool\"/>\n"
          "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\" required=\"1\">\n"
          "<file name=\"run.sh\" op=\"create\"/><file name=\"notes.txt\" op=\"create\"/>\n"
          "<dir name=\"docs\" op=\"create\"><file name=\"manual.txt\" op=\"create\"/></dir>\n</files>\n"
          "<onsuccess><info type=\"success\"/></onsuccess>\n</install>\n",
      {{"run.sh", 0755}, {"notes.txt", 0644}, {"docs/manual.txt", 0644}});
  // The update: the packed program, as an installer is packed.
  WriteHost(sandbox->Host("build/update.xml"),
            "<install name=\"Tool 1.1\" installationname=\"Tool\">\n"
            "<updateinformation name=\"Tool 1.1\" time=\"2026-12-20 12:00:00\">Fixes</updateinformation>\n"
            "<files destination=\"{programfiles}/Tool\"><file name=\"notes.txt\" op=\"update\"/>"
            "<dir name=\"docs\" op=\"create\"><file name=\"changes.txt\" op=\"create\"/></dir></files>\n</install>\n");
  WriteHost(sandbox->Host("build/src/notes.txt"), "notes 1.1\n");
  WriteHost(sandbox->Host("build/src/docs/changes.txt"), "1.1: fixes\n");
  ToolResult packed = Ekpack("library --definition update.xml --source src --output update.lib");
  ASSERT_EQ(packed.code, 0) << packed.err;
  packed = Ekpack("sfx --program '" + EkTest::EksetupPath() + "' --library update.lib --output tool-1.1.exe");
  ASSERT_EQ(packed.code, 0) << packed.err;
  sign(sandbox->Host("build/tool-1.1.exe"), "tool-1.1.dat");
  // The package: one file in a new folder, signed as the library.
  WriteHost(
      sandbox->Host("build/package.xml"),
      "<install name=\"Tool loops\" installationname=\"Tool\">\n"
      "<updateinformation name=\"Tool loops\" time=\"2026-12-21 12:00:00\" package=\"1\">Loops</updateinformation>\n"
      "<files destination=\"{programfiles}/Tool\"><dir name=\"loops\" op=\"create\">"
      "<file name=\"loop.txt\" op=\"create\"/></dir></files>\n</install>\n");
  WriteHost(sandbox->Host("build/src/loops/loop.txt"), "a loop\n");
  const ToolResult library = Ekpack("library --definition package.xml --source src --output loops.dat");
  ASSERT_EQ(library.code, 0) << library.err;
  sign(sandbox->Host("build/loops.dat"), "loops.dat");
  WriteHost(sandbox->Host("server/upd/index.xml"),
            "<updates><update name=\"Tool 1.1\" filename=\"tool-1.1.exe\" time=\"2026-12-20 12:00:00\" size=\"1\">Fixes"
            "</update><update name=\"Tool loops\" filename=\"loops.zip\" time=\"2026-12-21 12:00:00\" package=\"1\" "
            "size=\"1\">Loops</update></updates>");

  // The sandbox but the server's folder, which the server writes to.
  auto product = [&] {
    auto tree = Tree();
    std::erase_if(tree, [](const auto& entry) { return entry.first.rfind("server", 0) == 0; });
    return tree;
  };
  const auto before = product();
  auto run = [&](const std::string& script, std::vector<std::string> arguments) {
    ProgramRun r = EkTest::ScriptedRun(*sandbox, script, std::move(arguments));
    r.directory = sandbox->Host("opt/Tool");
    r.environment["EK_UPDATE_PUBLIC_KEY"] = key;
    r.environment["EK_NOTE_SERVER"] = "127.0.0.1:9";
    return RunProgram(sandbox->Host("opt/Tool/setup.exe"), r);
  };
  ASSERT_EQ(RunProgram(installer, Scripted(kInstallWalk)).exitCode, 0);
  // The update first (the package left unticked), then the package.
  EkTest::ProgramResult r = run("window updateinstaller\nclick Process\nanswer ok successfuly\n", {"update"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(ReadHost(sandbox->Host("opt/Tool/notes.txt")), "notes 1.1\n");
  EXPECT_TRUE(fs::exists(sandbox->Host("opt/Tool/docs/changes.txt")));
  r = run("window updateinstaller\nclick PackagesListBox\nkey Space\nclick Process\nanswer ok successfuly\n",
          {"update"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(ReadHost(sandbox->Host("opt/Tool/loops/loop.txt")), "a loop\n");
  const std::string state = ReadHost(sandbox->Host("opt/Tool/setup.state"));
  for (const char* recorded :
       {"\"run.sh\"", "\"manual.txt\"", "\"changes.txt\"", "\"loop.txt\"", "time=\"2026-12-20 12:00:00\""})
    EXPECT_NE(state.find(recorded), std::string::npos) << recorded << "\n" << state;

  r = run(kUninstallWalk, {});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("walk: answer ok completed: Uninstallation has been completed.\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("could not be deleted"), std::string::npos) << r.out;
  EXPECT_EQ(Differences(before, product()), "");
}

// An installation whose folder is gone, or whose state cannot be read: the
// package and the uninstaller say which file and why, and end; no state
// beside them or in the caller's folder is read or written.
TEST_F(LinuxProductTest, AStateThatCannotBeReadIsNamedWithItsCause) {
  struct Case {
    const char* what;
    bool folderGone;  // else "setup.state" is a folder
    const char* cause;
  } cases[] = {
      {"installation folder gone", true, "No such file or directory."},
      {"state unreadable", false, "Is a directory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.emplace();
    const std::string installer =
        Pack(ProductDefinition("<file name=\"run.sh\" op=\"create\"/>\n"), {{"run.sh", 0755}});
    const std::string package = Pack(ExtrasPackage(), {{"extras/loops/loop.txt", 0644}}, "dist/extras.exe");
    ASSERT_EQ(RunProgram(installer, Scripted(kInstallWalk)).exitCode, 0);
    const std::string main = sandbox->Host("opt/Tool");
    fs::create_directories(sandbox->Host("caller"));
    if (c.folderGone) {
      fs::remove_all(main);
    } else {
      fs::remove(main + "/setup.state");
      fs::create_directories(main + "/setup.state");
    }
    WriteHost(sandbox->Host("dist/setup.state"), kDecoyState);
    WriteHost(sandbox->Host("caller/setup.state"), kDecoyState);
    const std::string reason = std::string("Cannot read \"/opt/Tool/setup.state\": ") + c.cause;

    ProgramRun run = Scripted("answer ok definition\n");
    run.directory = sandbox->Host("caller");
    const EkTest::ProgramResult p = RunProgram(package, run);
    EXPECT_EQ(p.exitCode, 1) << p.err << p.out;
    EXPECT_NE(p.out.find("walk: answer ok definition: Software definition file has not been found. Please reinstall "
                         "the application.\n\n" +
                         reason),
              std::string::npos)
        << p.out;
    if (!c.folderGone) {
      // The installed uninstaller, run from elsewhere.
      const EkTest::ProgramResult u = RunProgram(main + "/setup.exe", run);
      EXPECT_EQ(u.exitCode, 1) << u.err << u.out;
      EXPECT_NE(u.out.find("walk: answer ok definition: Sorry. The software definition file has not been found.\n\n" +
                           reason),
                std::string::npos)
          << u.out;
    }
    EXPECT_EQ(ReadHost(sandbox->Host("dist/setup.state")), kDecoyState);
    EXPECT_EQ(ReadHost(sandbox->Host("caller/setup.state")), kDecoyState);
    EXPECT_FALSE(fs::exists(sandbox->Host("dist/extras")));
    EXPECT_FALSE(fs::exists(sandbox->Host("caller/extras")));
    EXPECT_FALSE(fs::exists(main + "/extras"));
  }
}

// In a folder it may not write to, the uninstaller names what it could not
// remove, finishes the rest and leaves the folder's contents as they were.
TEST_F(LinuxProductTest, AnUninstallerInAReadOnlyFolderSaysWhatStays) {
  const std::string program = Pack(ProductDefinition("<file name=\"run.sh\" op=\"create\"/>\n"), {{"run.sh", 0755}});
  ASSERT_EQ(RunProgram(program, Scripted(kInstallWalk)).exitCode, 0);
  const std::string main = sandbox->Host("opt/Tool");
  ASSERT_TRUE(fs::exists(main + "/setup.exe"));
  fs::permissions(main, static_cast<fs::perms>(0555));
  struct Writable {
    std::string path;
    ~Writable() { fs::permissions(path, static_cast<fs::perms>(0755)); }
  } writable{main};

  ProgramRun uninstall = Scripted(
      "window uninstaller\nclick option1\nclick Uninstall\nanswer ok state\n"
      "answer ok setup.exe\nanswer ok completed\n");
  uninstall.directory = main;
  uninstall.environment["EK_NOTE_SERVER"] = "127.0.0.1:9";
  // The superuser writes anywhere unless it gives up that right.
  std::string runner = main + "/setup.exe";
  if (::geteuid() == 0) {
    uninstall.arguments = {"--bounding-set", "-dac_override,-dac_read_search,-fowner", runner};
    runner = "/usr/bin/setpriv";
    if (!fs::exists(runner)) GTEST_SKIP() << "no setpriv to run the uninstaller without the superuser's rights";
  }
  const EkTest::ProgramResult u = RunProgram(runner, uninstall);
  ASSERT_EQ(u.exitCode, 0) << u.err << u.out;
  EXPECT_NE(u.out.find("walk: answer ok state: Could not remove \"/opt/Tool/setup.state\". You may delete it "
                       "manually."),
            std::string::npos)
      << u.out;
  EXPECT_NE(u.out.find("walk: answer ok setup.exe: Could not remove \"/opt/Tool/setup.exe\"."), std::string::npos)
      << u.out;
  EXPECT_NE(u.out.find("walk: answer ok completed: Uninstallation has been completed.\nSome of the files could not "
                       "be deleted."),
            std::string::npos)
      << u.out;
  // run.sh could not go either; the program, its state and the folder stay.
  EXPECT_TRUE(fs::exists(main + "/setup.exe"));
  EXPECT_TRUE(fs::exists(main + "/setup.state"));
  EXPECT_TRUE(fs::is_directory(main));
}

// A shortcut whose file cannot be written is named in an error box; the
// product is installed all the same.
TEST_F(LinuxProductTest, AShortcutThatCannotBeWrittenIsReported) {
  const std::string menu = EkFileSystem::GetSystemPath(EkFileSystem::Folder::StartMenuPrograms).Utf8().substr(3);
  fs::remove_all(sandbox->Host(menu));
  WriteHost(sandbox->Host(menu), "a file where the folder belongs");
  const std::string program = Pack(ProductDefinition("<file name=\"run.sh\" op=\"create\"/>\n",
                                                     "<shortcut name=\"Run\" destination=\"{maindir}/run.sh\"/>\n"),
                                   {{"run.sh", 0755}});
  const EkTest::ProgramResult r = RunProgram(program, Scripted("page directories\nclick Next\nanswer ok applications\n"
                                                               "page onsuccess\nclick Exit\n"));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("walk: answer ok applications: Could not create path \""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("/usr/local/share/applications\"."), std::string::npos) << r.out;
  EXPECT_EQ(ModeOf("opt/Tool/run.sh"), 0755u);
  EXPECT_TRUE(fs::exists(sandbox->Host("opt/Tool/setup.state")));
}

// Definitions ekpack would refuse, packed by hand: the installer refuses each
// before any page shows, as a damaged installer naming the path, and writes
// nothing, neither in the system nor in its own or the caller's folder.
TEST_F(LinuxProductTest, UnknownMacrosAndRelativePathsAreRefusedByAHandBuiltInstaller) {
  // A program folder of default `folder`, one group into `destination` and more elements at the root.
  auto product = [](const std::string& folder, const std::string& destination, const std::string& more = {}) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Tool\" id=\"TOOL\">\n"
           "<directory id=\"maindir\" name=\"Program folder\" default=\"" +
           folder +
           "\"/>\n"
           "<files name=\"Program\" destination=\"" +
           destination +
           "\" enabled=\"1\" required=\"1\">\n"
           "<file name=\"run.sh\" op=\"create\"/>\n</files>\n" +
           more + "<onsuccess><info type=\"success\"/></onsuccess>\n</install>\n";
  };
  struct Case {
    const char* what;
    std::string definition;
    const char* reason;  // after the corrupt-installer sentence
  } cases[] = {
      {"typo in a directory's default", product("{programfile}/Tool", "{maindir}"),
       "<directory>: the path \"{programfile}/Tool\" names the unknown macro {programfile} (known: {data}, "},
      {"unknown directory id in a destination", product("{programfiles}/Tool", "{maindirr}/bin"),
       "<files>: the path \"{maindirr}/bin\" names the unknown macro {maindirr}"},
      {"unknown macro in a copy",
       product("{programfiles}/Tool", "{maindir}",
               "<files name=\"Plug-in\" destination=\"{maindir}\" enabled=\"1\">"
               "<copy destination=\"{component}/VST3\" enabled=\"1\"/></files>\n"),
       "<copy>: the path \"{component}/VST3\" names the unknown macro {component}"},
      {"unknown macro in a shortcut",
       product("{programfiles}/Tool", "{maindir}", "<shortcut name=\"Run\" destination=\"{maindir}/{bin}/run.sh\"/>\n"),
       "<shortcut>: the path \"{maindir}/{bin}/run.sh\" names the unknown macro {bin}"},
      {"unknown macro in a further default",
       product("{programfiles}/Tool", "{maindir}",
               "<directory id=\"second\" name=\"Second\" default=\"{programfiles}/T2\"><default>{userdat}/T2</default>"
               "</directory>\n"),
       "<default>: the path \"{userdat}/T2\" names the unknown macro {userdat}"},
      {"relative destination", product("{programfiles}/Tool", "Tool/bin"),
       "<files>: the path \"Tool/bin\" is relative; it must start with a macro such as {programfiles} or with \"/\"."},
      {"relative default", product("Tool", "{maindir}"), "<directory>: the path \"Tool\" is relative"},
      {"a path on the program's name", product("{programfiles}/Tool", "{.exe}/bin"),
       "<files>: the path \"{.exe}/bin\" is relative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.emplace();
    const std::string library = sandbox->BuildLibrary(c.definition, {{"run.sh", "#!/bin/sh\n"}});
    const std::string program = sandbox->PackProgram(EkTest::EksetupPath(), library);
    fs::create_directories(sandbox->Host("caller"));
    const auto before = Tree();
    ProgramRun run = Scripted("answer ok corrupt\n");
    run.directory = sandbox->Host("caller");
    const EkTest::ProgramResult r = RunProgram(program, run);
    EXPECT_EQ(r.exitCode, 4) << r.err << r.out;
    EXPECT_NE(
        r.out.find(std::string("walk: answer ok corrupt: The installer is corrupt, please download it again.\n\n") +
                   c.reason),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("walk: page"), std::string::npos) << "no page shows\n" << r.out;
    EXPECT_EQ(Differences(before, Tree()), "") << "nothing written";
  }
}

// A user without root under EK_SYSROOT (the test drops to "nobody" when it
// runs as root, else takes the write permission off the system's folders):
// the program folder, the run lock, the registry store and the menu entry
// fall back to the user's folders, so keeping the default folder installs for
// the user, and the uninstallation leaves nothing behind. A system folder the
// user types is refused on the directories page with the system's cause.
TEST_F(LinuxProductTest, AUserWithoutRootInstallsForHimselfAndLeavesNothing) {
  const std::string home = "home/tester";
  fs::create_directories(sandbox->Host(home));
  WriteHost(sandbox->Host(home + "/.profile"), "# the user's own\n");
  const auto program = [&](const std::string& folder, const std::string& output) {
    return Pack(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Tool\" id=\"TOOL\">\n"
        "<directory id=\"maindir\" name=\"Program folder\" default=\"" +
            folder +
            "/Tool\"/>\n"
            "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\" required=\"1\">"
            "<file name=\"run.sh\" op=\"create\"/></files>\n"
            "<shortcutdirectory name=\"Tool\"><shortcut name=\"Tool\" destination=\"{maindir}/run.sh\"/>"
            "</shortcutdirectory>\n"
            "<onsuccess><info type=\"success\"/></onsuccess><onerror><info type=\"error\"/></onerror>\n</install>\n",
        {{"run.sh", 0755}}, output);
  };
  const std::string own = program("{userdata}", "dist/own.exe");
  const std::string system = program("{programfiles}", "dist/system.exe");
  ProgramRun user;
  user.environment = {{"EK_WINDOW_HOST", "headless"},
                      {"HOME", "/" + home},
                      {"XDG_DATA_HOME", ""},
                      {"XDG_CONFIG_HOME", ""},
                      {"EK_NOTE_SERVER", "127.0.0.1:9"}};
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    user.userId = static_cast<int>(nobody->pw_uid);
    user.groupId = static_cast<int>(nobody->pw_gid);
    fs::permissions(sandbox->Root(), static_cast<fs::perms>(0755));
    for (const auto& e : fs::recursive_directory_iterator(sandbox->Host(home)))
      ASSERT_EQ(::chown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chown(sandbox->Host(home).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  } else {
    for (const auto& e : fs::recursive_directory_iterator(sandbox->Root()))
      if (e.is_directory() && fs::relative(e.path(), sandbox->Root()).string().rfind("home", 0) != 0)
        fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(sandbox->Root(), fs::perms::owner_write, fs::perm_options::remove);
  }
  const auto before = Tree();
  const auto run = [&](const std::string& path, const std::string& walk, const std::string& directory) {
    ProgramRun r = Scripted(walk);
    for (const auto& [name, value] : user.environment) r.environment[name] = value;
    r.userId = user.userId;
    r.groupId = user.groupId;
    r.directory = directory;
    return RunProgram(path, r);
  };

  // System folders typed, one to make and one that is there: the page asks
  // again with the system's cause each time, and the wizard is left with
  // nothing made.
  const std::pair<std::string, std::string> refused[] = {
      {"/opt/Tool", "Could not create path \"/opt/Tool\". Permission denied"},
      {"/dist", "Could not write to directory \"/dist\". Permission denied"}};
  std::string walk = "page directories\n";
  for (const auto& [typed, cause] : refused)
    walk += "type maindir " + typed + "\nclick Next\nanswer ok \"created and written\"\npage directories\n";
  EkTest::ProgramResult r = run(system, walk + "click Exit\nanswer yes\n", sandbox->Host("dist"));
  EXPECT_EQ(r.exitCode, 2) << r.err << r.out;
  for (const auto& [typed, cause] : refused)
    EXPECT_NE(r.out.find("answer ok \"created and written\": Please specify a directory for \"Program folder\" that "
                         "can be created and written.\n\n" +
                         cause + "\n"),
              std::string::npos)
        << r.out;
  EXPECT_EQ(Differences(before, Tree()), "");

  // The default folders kept: the program folder's, {programfiles} too, is the user's.
  const std::pair<std::string, std::string> folders[] = {{own, home + "/.local/share"}, {system, home + "/.local/opt"}};
  for (const auto& [installer, folder] : folders) {
    SCOPED_TRACE(folder);
    r = run(installer, kInstallWalk, sandbox->Host("dist"));
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const std::string data = home + "/.local/share";
    for (const std::string& file :
         {folder + "/Tool/run.sh", folder + "/Tool/setup.exe", folder + "/Tool/setup.state",
          data + "/applications/Tool-Tool.desktop", data + "/ek/registry/HKEY_LOCAL_MACHINE.hive"})
      EXPECT_TRUE(fs::is_regular_file(sandbox->Host(file))) << file;
    for (const auto& [path, value] : Tree())
      if (before.count(path) == 0) {
        EXPECT_EQ(path.rfind(home + "/", 0), 0u) << path << " is outside the user's folder";
      }

    r = run(sandbox->Host(folder + "/Tool/setup.exe"),
            "window uninstaller\nclick option1\nclick Uninstall\nanswer ok completed\n",
            sandbox->Host(folder + "/Tool"));
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(Differences(before, Tree()), "");
  }
}

// Without a home (a service, a cron job, "env -i"), a user without root keeps
// the registry and the run locks in the runtime folder when it is the user's
// own and private; else nothing installs, with the cause. A shared folder is
// never taken, whatever another user planted there ("/tmp/ek/registry"), nor
// a store folder that a link leads to or another user owns.
TEST_F(LinuxProductTest, AUserWithoutAHomeNeverKeepsTheRegistryInASharedFolder) {
  const bool root = ::geteuid() == 0;
  const passwd* nobody = root ? ::getpwnam("nobody") : nullptr;
  if (root) {
    ASSERT_NE(nobody, nullptr);
  }
  const uid_t uid = root ? nobody->pw_uid : ::geteuid();
  const gid_t gid = root ? nobody->pw_gid : ::getegid();
  const std::string runtime = "run/user/" + std::to_string(uid);
  const std::string installer = Pack(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Tool\" id=\"TOOL\">\n"
      "<directory id=\"maindir\" name=\"Program folder\" default=\"{temp}/Tool\"/>\n"
      "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\" required=\"1\">"
      "<file name=\"run.sh\" op=\"create\"/></files>\n"
      "<onsuccess><info type=\"success\"/></onsuccess><onerror><info type=\"error\"/></onerror>\n</install>\n",
      {{"run.sh", 0755}});
  // What another user planted in the shared folder, and the user's own folders.
  fs::create_directories(sandbox->Host("tmp/ek/registry"));
  WriteHost(sandbox->Host("tmp/ek/registry/HKEY_LOCAL_MACHINE.hive"), "planted");
  for (const char* folder : {"tmp", "tmp/ek", "tmp/ek/registry"})
    fs::permissions(sandbox->Host(folder), static_cast<fs::perms>(01777));
  const auto own = [&](const std::string& folder, unsigned mode) {
    fs::create_directories(sandbox->Host(folder));
    ASSERT_EQ(::chown(sandbox->Host(folder).c_str(), uid, gid), 0);
    fs::permissions(sandbox->Host(folder), static_cast<fs::perms>(mode));
  };
  own("scratch", 0700);  // TMPDIR: the product's folder
  own(runtime, 0700);
  fs::create_symlink(sandbox->Host(runtime), sandbox->Host("run/user/link"));
  own("home/linked/.local/share", 0755);
  fs::create_symlink(sandbox->Host("tmp/ek"), sandbox->Host("home/linked/.local/share/ek"));
  own("home/wide/.local/share/ek", 0777);
  fs::permissions(sandbox->Root(), static_cast<fs::perms>(0755));
  // Not root: the system's store may not be written (no "var" below the root).
  if (!root) {
    ASSERT_FALSE(fs::exists(sandbox->Host("var")));
    fs::permissions(sandbox->Root(), fs::perms::owner_write, fs::perm_options::remove);
  }
  const std::string noFolder = "No folder of this user can hold the registry and the run locks: HOME is not set";
  struct Case {
    const char* what;
    std::string home, runtime;
    std::string cause;  // empty: installed, the store in the runtime folder
  };
  std::vector<Case> cases = {
      {"no runtime folder", "", "", noFolder + ", nor XDG_RUNTIME_DIR."},
      {"the shared folder as the runtime folder", "", "/tmp",
       noFolder + ", and XDG_RUNTIME_DIR \"/tmp\" is refused: " +
           (root ? "it belongs to another user." : "other users may write it.")},
      {"a link as the runtime folder", "", "/run/user/link",
       noFolder + ", and XDG_RUNTIME_DIR \"/run/user/link\" is refused: it is a symbolic link."},
      {"a store folder that is a link", "/home/linked", "",
       "The registry folder \"/home/linked/.local/share/ek\" is refused: it is a symbolic link."},
      {"a store folder others may write", "/home/wide", "",
       "The registry folder \"/home/wide/.local/share/ek\" is refused: other users may write it."},
      {"the user's own runtime folder", "", "/" + runtime, ""},
  };
  if (root) {
    // The store folder made by another user (here root) in the user's data folder.
    own("home/other/.local/share", 0755);
    fs::create_directories(sandbox->Host("home/other/.local/share/ek/registry"));
    cases.insert(cases.begin(), {"a store folder of another user", "/home/other", "",
                                 "The registry folder \"/home/other/.local/share/ek\" is refused: it belongs to "
                                 "another user."});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = Tree();
    const auto run = [&](const std::string& program, const std::string& walk, const std::string& directory) {
      ProgramRun r = Scripted(walk);
      r.environment["HOME"] = c.home;
      r.environment["XDG_RUNTIME_DIR"] = c.runtime;
      r.environment["XDG_DATA_HOME"] = "";
      r.environment["TMPDIR"] = "/scratch";
      r.environment["EK_NOTE_SERVER"] = "127.0.0.1:9";
      if (root) {
        r.userId = static_cast<int>(uid);
        r.groupId = static_cast<int>(gid);
      }
      r.directory = directory;
      return RunProgram(program, r);
    };
    if (!c.cause.empty()) {
      const EkTest::ProgramResult r =
          run(installer, "page directories\nclick Next\nanswer ok\npage onerror\nclick Exit\n", sandbox->Host("dist"));
      EXPECT_EQ(r.exitCode, 1) << r.err << r.out;
      EXPECT_NE(r.out.find("walk: answer ok: Could not lock the installation of Tool. " + c.cause + "\n"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(Differences(before, Tree()), "") << "nothing written";
      continue;
    }
    EkTest::ProgramResult r = run(installer, kInstallWalk, sandbox->Host("dist"));
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_TRUE(fs::is_regular_file(sandbox->Host(runtime + "/ek/registry/HKEY_LOCAL_MACHINE.hive")));
    for (const auto& [path, value] : Tree())
      if (before.count(path) == 0) {
        EXPECT_TRUE(path.rfind(runtime + "/", 0) == 0 || path.rfind("scratch/", 0) == 0) << path;
      }
    r = run(sandbox->Host("scratch/Tool/setup.exe"),
            "window uninstaller\nclick option1\nclick Uninstall\nanswer ok completed\n", sandbox->Host("scratch/Tool"));
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(Differences(before, Tree()), "");
  }
}

// A program folder below another user's folder: with HOME=/tmp a user
// without root keeps the default folder, ~/.local/opt/Tool, in the shared
// /tmp. A level on the way that another user made (or planted as a link) or
// that others may write is refused, naming it, before anything is written;
// the user's own folder in /tmp installs. (Run as root: the user is
// "nobody", the other user uid 65533.)
TEST_F(LinuxProductTest, AProgramFolderBelowAnotherUsersFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's folder needs root";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const uid_t other = 65533;
  const std::string definition =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Tool\" id=\"TOOL\">\n"
      "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Tool\"/>\n"
      "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\" required=\"1\">"
      "<file name=\"run.sh\" op=\"create\"/></files>\n"
      "<onsuccess><info type=\"success\"/></onsuccess><onerror><info type=\"error\"/></onerror>\n</install>\n";
  struct Case {
    const char* what;
    uid_t owner;  // of /tmp/.local; none: not there
    unsigned mode;
    bool link;          // /tmp/.local/opt is the other user's link to /elsewhere
    const char* level;  // the folder refused; none: installed
    const char* cause;
  } cases[] = {
      {"another user's folder others may write", other, 0777, false, "/tmp/.local", "it belongs to another user"},
      {"another user's sticky folder", other, 01777, false, "/tmp/.local", "it belongs to another user"},
      {"another user's link in the user's folder", nobody->pw_uid, 0755, true, "/tmp/.local/opt",
       "it is a symbolic link of another user"},
      {"the user's folder others may write", nobody->pw_uid, 0777, false, "/tmp/.local", "other users may write it"},
      {"nothing of the user's in the shared folder", static_cast<uid_t>(-1), 0, false, "/tmp",
       "other users may write it"},
      {"the user's own folder in the shared folder", nobody->pw_uid, 0700, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.emplace();
    const std::string installer = Pack(definition, {{"run.sh", 0755}});
    fs::permissions(sandbox->Root(), static_cast<fs::perms>(0755));
    fs::create_directories(sandbox->Host("tmp"));
    fs::permissions(sandbox->Host("tmp"), static_cast<fs::perms>(01777));
    fs::create_directories(sandbox->Host("elsewhere"));
    ASSERT_EQ(::chown(sandbox->Host("elsewhere").c_str(), other, other), 0);
    fs::permissions(sandbox->Host("elsewhere"), static_cast<fs::perms>(0777));
    if (c.owner != static_cast<uid_t>(-1)) {
      // Not empty: below a system root a run removes the empty folders above its data folder.
      WriteHost(sandbox->Host("tmp/.local/kept"), "the user's own\n");
      if (c.link) {
        fs::create_symlink(sandbox->Host("elsewhere"), sandbox->Host("tmp/.local/opt"));
        ASSERT_EQ(::lchown(sandbox->Host("tmp/.local/opt").c_str(), other, other), 0);
      }
      ASSERT_EQ(::chown(sandbox->Host("tmp/.local").c_str(), c.owner, c.owner), 0);
      fs::permissions(sandbox->Host("tmp/.local"), static_cast<fs::perms>(c.mode));
    }
    const auto before = Tree();
    ProgramRun r = Scripted(c.level != nullptr ? "page directories\nclick Next\nanswer ok\npage onerror\nclick Exit\n"
                                               : kInstallWalk);
    r.environment["HOME"] = "/tmp";
    r.environment["XDG_DATA_HOME"] = "";
    r.environment["XDG_CONFIG_HOME"] = "";
    r.environment["EK_NOTE_SERVER"] = "127.0.0.1:9";
    r.userId = static_cast<int>(nobody->pw_uid);
    r.groupId = static_cast<int>(nobody->pw_gid);
    const EkTest::ProgramResult p = RunProgram(installer, r);
    if (c.level == nullptr) {
      ASSERT_EQ(p.exitCode, 0) << p.err << p.out;
      EXPECT_EQ(ModeOf("tmp/.local/opt/Tool/run.sh"), 0755u);
      continue;
    }
    EXPECT_EQ(p.exitCode, 1) << p.err << p.out;
    const std::string said = "walk: answer ok: The folder \"" + std::string(c.level) +
                             "\" on the way to \"/tmp/.local/opt/Tool\" is refused: " + c.cause +
                             ". Nothing is installed there.\n";
    EXPECT_NE(p.out.find(said), std::string::npos) << p.out;
    EXPECT_EQ(Differences(before, Tree()), "") << "nothing written";
    EXPECT_TRUE(fs::is_empty(sandbox->Host("elsewhere")));
  }
}

}  // namespace
