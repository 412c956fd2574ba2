// Links and repeated content in a product as its maker packs it: through the
// packing tool and the packed installer, an update run as a program and the
// installed uninstaller.
#include "tests/setup/harness/setup_harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using EkTest::ProgramRun;
using EkTest::ReadHost;
using EkTest::RunProgram;
using EkTest::WriteHost;

// Packs small products with the packing tool, runs the resulting programs in a sandbox under
// scripted window walks, and checks the disk against what was packed. Ekpack runs the tool in the
// sandbox's build folder, Pack chains its library and sfx steps into one program, and Run starts a
// program from dist. Both tests take a snapshot of the tree and compare later ones with it; Tree
// leaves out build and dist so that packing does not count as a change. The installer has to run
// first, because the updates and the uninstaller work on what it put in opt/Tool.
const char kInstallWalk[] = "page directories\nclick Next\npage onsuccess\nclick Exit\n";
const char kPackageWalk[] = "window updateinstaller\nclick Process\nanswer ok successfuly\n";
const char kUninstallWalk[] = "window uninstaller\nclick option1\nclick Uninstall\nanswer ok completed\n";
// 1048576 bytes; the listing checks spell this number out as text, so both have to change
// together.
constexpr size_t kMegabyte = size_t{1} << 20;

class LinksTest : public ::testing::Test {
 protected:
  void SetUp() override { sandbox.emplace(); }

  struct ToolResult {
    // The tool's exit status, 0 to 255, or -1 when the shell did not end by a normal exit.
    int code;
    std::string out, err;
  };
  // The arguments reach a shell as they are, so callers put quotes around paths; relative names
  // resolve in build. Each call overwrites stdout and stderr there, which is why both are read
  // into the result at once.
  ToolResult Ekpack(const std::string& arguments) {
    const std::string dir = sandbox->Host("build");
    fs::create_directories(dir);
    const std::string command = "cd '" + dir + "' && '" + EK_BINARY_DIR + "/tools/ekpack' " + arguments + " >'" + dir +
                                "/stdout' 2>'" + dir + "/stderr'";
    const int rc = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: a tool that exits with 1 typically
    // gives 256, which WEXITSTATUS turns back into 1.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadHost(dir + "/stdout"), ReadHost(dir + "/stderr")};
  }

  // Packs the definition with the sources in build/src into the program `output`.
  std::string Pack(const std::string& name, const std::string& definition, const std::string& output) {
    // The name also stays on the library: Pack("setup", ...) leaves build/setup.dat, which the
    // tests later measure, list or sign. A second call with the same name replaces it.
    WriteHost(sandbox->Host("build/" + name + ".xml"), definition);
    const ToolResult library =
        Ekpack("library --definition " + name + ".xml --source src --output " + name + ".dat --flags 0");
    // EXPECT, since the ASSERT macros return without a value and cannot stand in a function that
    // returns a string. After a failure the path is still returned, and the caller goes on.
    EXPECT_EQ(library.code, 0) << library.err;
    const ToolResult sfx = Ekpack("sfx --program '" + EkTest::EksetupPath() + "' --library " + name +
                                  ".dat --output '" + sandbox->Host(output) + "'");
    EXPECT_EQ(sfx.code, 0) << sfx.err;
    return sandbox->Host(output);
  }

  EkTest::ProgramResult Run(const std::string& program, const std::string& script) {
    ProgramRun run = EkTest::ScriptedRun(*sandbox, script);
    // The working folder is never the installation's own, even when the installed uninstaller is
    // the program run.
    run.directory = sandbox->Host("dist");
    // A loopback address, so nothing sent to it leaves the machine.
    run.environment["EK_NOTE_SERVER"] = "127.0.0.1:9";
    return RunProgram(program, run);
  }

  // The sandbox but the build and dist folders.
  EkTest::Tree Tree() { return EkTest::TreeOf(sandbox->Root(), {"build", "dist"}); }

  std::optional<EkTest::SetupSandbox> sandbox;
};

// The files go in as markup, unescaped. {maindir} in the destination refers to the directory
// element's id, and its default is found at opt/Tool in the sandbox.
std::string Definition(const std::string& files) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Tool\" id=\"TOOL\">\n"
         "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Tool\"/>\n"
         "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\" required=\"1\">\n" +
         files + "</files>\n<onsuccess><info type=\"success\"/></onsuccess>\n</install>\n";
}

// A relative link to a file, a link to a folder, a hard-linked pair and ten
// equal files of 1 MB: the payload holds the megabyte once, the links install
// as the same links, the pair as two names of one file; an update
// points a link elsewhere, and the uninstaller leaves the system as it was.
TEST_F(LinksTest, LinksInstallAsLinksAndEqualContentIsStoredOnce) {
  const std::string src = sandbox->Host("build/src");
  std::string megabyte(kMegabyte, '\0');
  // A fixed seed gives the same bytes on each run, and random bytes do not compress, so a small
  // payload can only come from storing the equal files once.
  std::mt19937 rng(7);
  for (char& c : megabyte) c = static_cast<char>(rng());
  std::string files;
  for (int i = 0; i < 10; ++i) {
    WriteHost(src + "/data/block" + std::to_string(i) + ".bin", megabyte);
    files += "<file name=\"block" + std::to_string(i) + ".bin\" op=\"create\"/>";
  }
  WriteHost(src + "/bin/tool", "#!/bin/sh\necho tool\n");
  // The target is text relative to the link's own folder, so the link resolves in the source and,
  // if kept unchanged, in the installation too.
  fs::create_symlink("tool", src + "/bin/tool-helper");
  WriteHost(src + "/v1/notes.txt", "version 1\n");
  fs::create_symlink("v1", src + "/current");
  WriteHost(src + "/pair/first.txt", "one file, two names\n");
  fs::create_hard_link(src + "/pair/first.txt", src + "/pair/second.txt");
  const std::string product = Definition(
      "<dir name=\"bin\" op=\"create\"><file name=\"tool\" op=\"create\"/><file name=\"tool-helper\" "
      "op=\"create\"/></dir>"
      "<dir name=\"v1\" op=\"create\"><file name=\"notes.txt\" op=\"create\"/></dir><file name=\"current\" "
      "op=\"create\"/>"
      "<dir name=\"pair\" op=\"create\"><file name=\"first.txt\" op=\"create\"/><file name=\"second.txt\" "
      "op=\"create\"/></dir>"
      "<dir name=\"data\" op=\"create\">" +
      files + "</dir>\n");
  const std::string installer = Pack("setup", product, "dist/setup.exe");
  const uintmax_t payload = fs::file_size(sandbox->Host("build/setup.dat"));
  EXPECT_GT(payload, kMegabyte);
  // The bound is 1064960 bytes, which leaves 16384 for the small files and the library's own data;
  // a second copy of the block would already bring it to 2097152.
  EXPECT_LT(payload, kMegabyte + 16384) << "the megabyte is stored once";

  // A link lists as one entry; entries that share their bytes show them once.
  ToolResult list = Ekpack("list setup.dat");
  ASSERT_EQ(list.code, 0) << list.err;
  // Takes one space out of the first double space until none is left, so column padding does not
  // matter: four spaces become one after three rounds.
  for (size_t at; (at = list.out.find("  ")) != std::string::npos;) list.out.erase(at, 1);
  // After the name come size, stored bytes and md5; a link has no content of its own, hence 0, 0
  // and a dash.
  EXPECT_NE(list.out.find("Program/bin/tool-helper -> tool 0 0 -\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Program/current -> v1 0 0 -\n"), std::string::npos) << list.out;
  // The script behind the link is 20 bytes long, so a link packed as a copy of its target would
  // show a size beginning with 2.
  EXPECT_EQ(list.out.find("Program/bin/tool-helper 2"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Program/data/block0.bin 1048576 1048576 "), std::string::npos) << list.out;
  // The full size with 0 stored bytes: the content is already held by block0, the first of the ten
  // in the definition.
  EXPECT_NE(list.out.find("Program/data/block9.bin 1048576 0 "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Program/pair/second.txt => Program/pair/first.txt 20 0 "), std::string::npos) << list.out;
  // JSON gives a link's text and a second name's first name fields of their own.
  list = Ekpack("list --json setup.dat");
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find(R"({"path": "Program/current", "size": 0, "stored": 0, "md5": "-", "link": "v1"})"),
            std::string::npos)
      << list.out;
  // The md5 value is left open: this match stops at its opening quote, and the next check starts
  // at its closing one.
  EXPECT_NE(list.out.find(R"({"path": "Program/pair/second.txt", "size": 20, "stored": 0, "md5": ")"),
            std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find(R"(", "hardlink": "Program/pair/first.txt"})"), std::string::npos) << list.out;

  const auto before = Tree();
  EkTest::ProgramResult r = Run(installer, kInstallWalk);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const std::string main = sandbox->Host("opt/Tool");
  EXPECT_TRUE(fs::is_symlink(main + "/bin/tool-helper"));
  // Compares the link's text, so an absolute target would fail here even if it led to the same
  // file.
  EXPECT_EQ(fs::read_symlink(main + "/bin/tool-helper"), "tool");
  EXPECT_TRUE(fs::is_symlink(main + "/current"));
  EXPECT_EQ(fs::read_symlink(main + "/current"), "v1");
  EXPECT_EQ(ReadHost(main + "/current/notes.txt"), "version 1\n");
  EXPECT_EQ(ReadHost(main + "/bin/tool-helper"), "#!/bin/sh\necho tool\n");
  // The pair: two names of one file (docs/setup-definition.md).
  EXPECT_FALSE(fs::is_symlink(main + "/pair/second.txt"));
  EXPECT_EQ(ReadHost(main + "/pair/second.txt"), "one file, two names\n");
  // True only for one and the same file on disk; two copies with equal text would pass the content
  // check above but not this one.
  EXPECT_TRUE(fs::equivalent(main + "/pair/first.txt", main + "/pair/second.txt"));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ReadHost(main + "/data/block" + std::to_string(i) + ".bin"), megabyte) << i;
  const std::string state = ReadHost(main + "/setup.state");
  EXPECT_NE(state.find("link=\"v1\""), std::string::npos) << state;

  // An update that points the folder link at a new folder and the file link
  // at another file.
  WriteHost(src + "/v2/notes.txt", "version 2\n");
  // Removes the link and not the folder it leads to; it has to go first because create_symlink
  // fails on a name that exists.
  fs::remove(src + "/current");
  fs::create_symlink("v2", src + "/current");
  WriteHost(src + "/bin/tool2", "#!/bin/sh\necho tool 2\n");
  fs::remove(src + "/bin/tool-helper");
  fs::create_symlink("tool2", src + "/bin/tool-helper");
  const std::string update = Pack(
      "update",
      "<install name=\"Tool 2\" installationname=\"Tool\">\n"
      "<updateinformation name=\"Tool 2\" time=\"2026-12-20 12:00:00\">Two</updateinformation>\n"
      "<files destination=\"{programfiles}/Tool\"><dir name=\"v2\" op=\"create\"><file name=\"notes.txt\" "
      "op=\"create\"/>"
      "</dir><file name=\"current\" op=\"update\"/><dir name=\"bin\" op=\"create\"><file name=\"tool2\" op=\"create\"/>"
      "<file name=\"tool-helper\" op=\"update\"/></dir></files>\n</install>\n",
      "dist/update.exe");
  r = Run(update, kPackageWalk);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(fs::read_symlink(main + "/current"), "v2");
  EXPECT_EQ(ReadHost(main + "/current/notes.txt"), "version 2\n");
  EXPECT_EQ(fs::read_symlink(main + "/bin/tool-helper"), "tool2");
  // Had the update written notes.txt through the old link, this file would now hold version 2.
  EXPECT_EQ(ReadHost(main + "/v1/notes.txt"), "version 1\n");

  r = Run(main + "/setup.exe", kUninstallWalk);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  // The exit code does not tell: an uninstaller that has to leave files behind also ends with 0
  // and says so in its closing message.
  EXPECT_EQ(r.out.find("could not be deleted"), std::string::npos) << r.out;
  // The snapshot is older than the installation, so v2 and tool2 from the update must be gone as
  // well.
  EXPECT_EQ(EkTest::TreeDifferences(before, Tree()), "");
}

// A package that writes or deletes through a folder link already in the
// installation that leads out of it, or names the installation's own
// uninstaller or record: run as a program, and signed and fetched by
// "setup.exe update" from a server on 127.0.0.1, each is refused with the
// cause and changes nothing anywhere.
TEST_F(LinksTest, PackagesNeitherReachThroughLinksOutNorReplaceTheUninstaller) {
  // Started before packing, because its port goes into the installer's update address.
  EkTest::ScriptServer server("update_server.py", sandbox->Host("server"));
  ASSERT_NE(server.Port(), 0);
  fs::create_directories(sandbox->Host("server/upd"));
  ASSERT_EQ(Ekpack("keygen --public update.pub --secret update.sec").code, 0);
  const std::string key = ReadHost(sandbox->Host("build/update.pub"));
  const std::string src = sandbox->Host("build/src");
  WriteHost(src + "/run.sh", "#!/bin/sh\n");
  const std::string installer =
      Pack("setup",
           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Tool\" id=\"TOOL\" "
           "time=\"2026-12-01 10:00:00\" updateaddress=\"127.0.0.1:" +
               std::to_string(server.Port()) +
               "/upd\">\n"
               "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Tool\"/>\n"
               "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\" required=\"1\">"
               "<file name=\"run.sh\" op=\"create\"/></files>\n<onsuccess><info "
               "type=\"success\"/></onsuccess>\n</install>\n",
           "dist/setup.exe");
  ASSERT_EQ(Run(installer, kInstallWalk).exitCode, 0);
  const std::string main = sandbox->Host("opt/Tool");
  WriteHost(sandbox->Host("outside/keep.txt"), "keep\n");
  // Read from opt/Tool, two levels up is the sandbox's root, so the link leads to the outside
  // folder beside opt.
  fs::create_symlink("../../outside", main + "/out");
  // In the sources out is an ordinary folder, so the file packs normally; only in the installation
  // is the same name a link.
  WriteHost(src + "/out/evil.txt", "evil\n");
  WriteHost(src + "/setup.exe", "#!/bin/sh\necho replaced\n");
  WriteHost(sandbox->Host("server/upd/index.xml"),
            "<updates><update name=\"Tool bad\" filename=\"bad.zip\" time=\"2026-12-20 12:00:00\" package=\"1\" "
            "size=\"1\">Bad</update></updates>");
  struct Case {
    const char* what;
    // Markup placed after the run.sh entry in the package's files element.
    std::string files;
    // Part of the refusal's text, expected from both ways of running the package.
    std::string message;
  } cases[] = {
      {"a file written through the link",
       "<dir name=\"out\" op=\"create\"><file name=\"evil.txt\" op=\"create\"/></dir>", "lies outside the folder"},
      {"a file deleted through the link", "<file name=\"out/keep.txt\" op=\"delete\"/>", "lies outside the folder"},
      {"a folder deleted through the link", "<dir name=\"out\" op=\"leave\"><dir name=\"sub\" op=\"delete\"/></dir>",
       "lies outside the folder"},
      {"the uninstaller replaced", "<file name=\"setup.exe\" op=\"update\"/>", "is the installation's own uninstaller"},
      {"the uninstaller deleted", "<file name=\"setup.exe\" op=\"delete\"/>", "is the installation's own uninstaller"},
      {"the record deleted", "<file name=\"setup.state\" op=\"delete\"/>", "is the installation's own record"},
  };
  // Gives the folder deletion case something to lose; it has to exist before the snapshot is
  // taken.
  fs::create_directories(sandbox->Host("outside/sub"));
  // The sandbox but the server's folder, which the server writes to.
  auto product = [&] {
    auto tree = Tree();
    // Drops each path that begins with "server", such as server/upd/index.xml.
    std::erase_if(tree, [](const auto& entry) { return entry.first.rfind("server", 0) == 0; });
    return tree;
  };
  // One snapshot serves all the cases: a refused package changes nothing, so the next case starts
  // from the same state.
  const auto before = product();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string package =
        Pack("package",
             "<install name=\"Tool bad\" installationname=\"Tool\">\n<updateinformation name=\"Tool bad\" "
             "time=\"2026-12-20 12:00:00\" package=\"1\">Bad</updateinformation>\n<files "
             "destination=\"{programfiles}/Tool\">"
             "<file name=\"run.sh\" op=\"leave\"/>" +
                 c.files + "</files>\n</install>\n",
             "dist/package.exe");
    // The answer names no text to expect, so the cause is checked in the output below.
    EkTest::ProgramResult r = Run(package, "window updateinstaller\nclick Process\nanswer ok\n");
    EXPECT_NE(r.out.find(c.message), std::string::npos) << "run as a program\n" << r.err << r.out;
    EXPECT_EQ(EkTest::TreeDifferences(before, product()), "");

    // The second way signs the library, not the packed program; Pack has just rewritten
    // package.dat for this case.
    const ToolResult signed_ =
        Ekpack("sign --key update.sec --input package.dat --output '" + sandbox->Host("server/upd/bad.dat") + "'");
    ASSERT_EQ(signed_.code, 0) << signed_.err;
    // The package has to be ticked in the list before Process; a walk without that step leaves it
    // out.
    ProgramRun update = EkTest::ScriptedRun(
        *sandbox, "window updateinstaller\nclick PackagesListBox\nkey Space\nclick Process\nanswer ok\n", {"update"});
    update.directory = main;
    // The public half of the key pair that signed the package.
    update.environment["EK_UPDATE_PUBLIC_KEY"] = key;
    update.environment["EK_NOTE_SERVER"] = "127.0.0.1:9";
    r = RunProgram(main + "/setup.exe", update);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << "fetched by the update tool\n" << r.err << r.out;
    EXPECT_EQ(EkTest::TreeDifferences(before, product()), "");
    // Keeps one case's package from being served to the next.
    fs::remove(sandbox->Host("server/upd/bad.dat"));
  }
}

}  // namespace
