// Mistakes in a setup definition that would change what gets installed: the
// packing tool refuses each with its line, and the installer refuses the same
// definition packed by hand before any page shows, with nothing written. What
// the installer then writes as shortcuts passes desktop-file-validate. A
// wizard image is packed only when the installer shows it.
#include "platform/ek_bitmap.h"
#include "streams/ek_memory_stream.h"
#include "tests/os/desktop_validate_util.h"
#include "tests/setup/harness/setup_harness.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using EkTest::ReadHost;
using EkTest::WriteHost;

// Runs the real packing tool and the real installer on small setup definitions inside a throwaway
// sandbox and compares exit codes, messages and files. A test writes a definition and the sources
// below into the sandbox's build folder and packs them through Ekpack. Accepted definitions become
// a setup program that a scripted run walks through page by page. Refused ones are packed again
// through the harness, which goes round the packer's checks, and the installer must then stop by
// itself. For those, Tree is taken after packing and before the run, so a difference can come from
// the installer alone.
const std::map<std::string, std::string> kSources = {{"run.sh", "#!/bin/sh\necho run\n"},
                                                     {"RUN.sh", "#!/bin/sh\necho RUN\n"},
                                                     {"docs/manual.txt", "The manual."},
                                                     {"manual.txt", "The short manual."}};

// A product whose root has the attributes `root`, line 3 is `line3` and line 10 `line10`.
std::string Product(const std::string& line3, const std::string& line10 = "",
                    const std::string& root = "name=\"Tool\" id=\"TOOL\"") {
  // The line numbers in the cases depend on this layout: 1 the XML declaration, 2 the root, 3
  // line3, 4 the directory, 5 and 6 the configurations, 7 to 9 the Program group, 10 line10. An
  // empty line3 or line10 still takes up its line, because the line break is added here. A line
  // break inside line3 moves everything below it down by one. Adding or joining lines here means
  // renumbering the cases.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<install " +
         root + ">\n" + line3 + "\n" +
         "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Tool\"/>\n"
         "<configuration id=\"full\" name=\"Full\"/>\n"
         "<configuration id=\"lite\" name=\"Lite\"/>\n"
         "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\" required=\"1\">\n"
         "<file name=\"run.sh\" op=\"create\"/><dir name=\"docs\" op=\"create\"><file name=\"manual.txt\" "
         "op=\"create\"/></dir>\n"
         "</files>\n" +
         line10 + "\n" + "<onsuccess><info type=\"success\"/></onsuccess>\n</install>\n";
}

// Shares the sandbox and two helpers among the tests. googletest builds a new fixture object for
// each test, so no files pass from one test to the next. Tests that loop over cases also replace
// the sandbox at the start of each case.
class DefinitionMistakesTest : public ::testing::Test {
 protected:
  // Gives a test a sandbox before its body runs. The looping tests replace it at once, but the
  // desktop entry test uses this one directly and would otherwise dereference an empty optional.
  void SetUp() override { sandbox.emplace(); }

  // The packing tool in the sandbox's "build" folder: exit code and errors;
  // its output goes to out.
  std::pair<int, std::string> Ekpack(const std::string& arguments, const std::string& out = "/dev/null") {
    // Tree leaves this folder out, so definitions, sources, payloads and the captured errors can
    // lie here without counting as something the installer wrote.
    const std::string dir = sandbox->Host("build");
    fs::create_directories(dir);
    // The shell changes folder first and opens the redirections of the second command after that,
    // so a relative path in arguments or out is taken from the build folder. Paths are put in
    // single quotes and must not hold one themselves. The arguments go in unquoted, so a caller
    // quotes its own paths, as the sfx calls do. The stderr file is overwritten by each call and
    // holds the errors of the latest one.
    const std::string command = "cd '" + dir + "' && '" + EK_BINARY_DIR + "/tools/ekpack' " + arguments + " >'" + out +
                                "' 2>'" + dir + "/stderr'";
    // Blocks until the command has ended, so the stderr file is complete when it is read in the
    // next statement.
    const int rc = std::system(command.c_str());
    // std::system returns a wait status, not an exit code: exit code 1 arrives as 256 on Linux,
    // and WEXITSTATUS takes the 1 out of it. A command that did not exit normally gives -1, which
    // no real exit code from 0 to 255 can equal, so it fails both the checks for 0 and those for
    // 1.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadHost(dir + "/stderr")};
  }

  // Every entry of the sandbox with its kind and content, but the build folder.
  std::map<std::string, std::string> Tree() {
    // Keyed by the path relative to the sandbox root, so two snapshots of the same sandbox compare
    // with a plain ==. A new, removed, renamed or changed file makes them differ, and so does a
    // new empty folder. Permissions and times are not part of the comparison.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(sandbox->Root())) {
      const std::string rel = fs::relative(e.path(), sandbox->Root()).string();
      // The rfind from position 0 is a test for a prefix. Comparing with "build" and with "build/"
      // leaves out the folder and what lies in it, while a neighbour such as "builder" would still
      // be recorded.
      if (rel == "build" || rel.rfind("build/", 0) == 0) continue;
      // The "file " prefix keeps a file apart from a folder even when the file's content is the
      // word "dir": one gives "file dir", the other "dir".
      out[rel] = e.is_directory() ? "dir" : "file " + ReadHost(e.path().string());
    }
    return out;
  }

  // An optional, so that emplace can destroy the sandbox of one case and build a new one in its
  // place. Paths taken from Host before an emplace belong to the old sandbox and must be fetched
  // again afterwards.
  std::optional<EkTest::SetupSandbox> sandbox;
};

// Takes each faulty definition through two independent gates. First the packer has to refuse it,
// naming the line and leaving no payload. Then the harness packs the same text without the packer,
// and the installer has to stop with its message about a corrupt installer before any page and
// without touching the sandbox. Both sides are held to the same problem text, so rewording a
// message in the shared wording means changing the case here too.
TEST_F(DefinitionMistakesTest, EachIsRefusedByThePackerWithItsLineAndByTheInstallerWithNothingWritten) {
  const std::string group = "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\" required=\"1\">";
  struct Case {
    const char* what;
    std::string definition;
    int line;
    // Written without angle brackets, which the loop adds. It can be a child of the element put
    // into Product: a bad extension inside a copy inside a group is reported as "extension", not
    // as "files".
    const char* element;  // the element at fault, as the installer names it
    // Searched for as a part of the output, so a case may stop before the end of a long message,
    // as the one for the empty installationname does. Control characters are expected as
    // references: a name written with &#27; in the definition has to come back as the text &#27;,
    // not as the raw character.
    std::string problem;
  } cases[] = {
      {"misspelt configuration id",
       Product("", "<files name=\"Extras\" destination=\"{maindir}\" configurations=\"full,lit\"/>"), 10, "files",
       "the configuration \"lit\" is unknown (known: full, lite)."},
      {"unknown element at the root", Product("<shortcutdir name=\"Tool\"/>"), 3, "shortcutdir",
       "the element <shortcutdir> is unknown inside <install>."},
      {"unknown info type", Product("<onstart><info type=\"intro\"/></onstart>"), 3, "info",
       "the info type \"intro\" is unknown (introduction, success, error or abort)."},
      {"unknown element in a shortcut folder",
       Product("<shortcutdirectory name=\"Tool\"><link name=\"Run\"/></shortcutdirectory>"), 3, "link",
       "the element <link> is unknown inside <shortcutdirectory>."},
      {"malformed time", Product("", "", "name=\"Tool\" time=\"2026-12-1 10:00:00\""), 2, "install",
       "the time \"2026-12-1 10:00:00\" is no time of the form \"YYYY-MM-DD hh:mm:ss\"."},
      {"update port that would wrap", Product("", "", "name=\"Tool\" updateaddress=\"127.0.0.1:83637/upd\""), 2,
       "install", "the updateaddress is refused: The port of \"127.0.0.1:83637/upd\" is not a number from 1 to 65535."},
      {"impossible date", Product("<updateinformation name=\"U\" time=\"2026-02-30 10:00:00\"/>"), 3,
       "updateinformation", "the time \"2026-02-30 10:00:00\" is no time of the form \"YYYY-MM-DD hh:mm:ss\"."},
      {"two groups with one name", Product("", group + "<file name=\"run.sh\" op=\"update\"/></files>"), 10, "files",
       "the group name \"Program\" is given twice."},
      {"two configurations with one id", Product("<configuration id=\"Full\" name=\"Again\"/>"), 5, "configuration",
       "the configuration id \"full\" is given twice."},
      {"shortcut to a file the product does not hold",
       Product("<shortcut name=\"Read\" destination=\"{maindir}/docs/readme.txt\"/>"), 3, "shortcut",
       "the shortcut \"Read\" opens \"{maindir}/docs/readme.txt\", which no group of the product installs."},
      {"shortcut name with a slash", Product("<shortcut name=\"Tools/Run\" destination=\"{maindir}/run.sh\"/>"), 3,
       "shortcut", "the name \"Tools/Run\" of <shortcut> is empty, \".\", \"..\" or holds \"/\" or \"\\\""},
      {"shortcut aimed at another folder",
       Product("<shortcutdirectory name=\"Tool\"><shortcut name=\"..\\Run\" "
               "destination=\"{maindir}/run.sh\"/></shortcutdirectory>"),
       3, "shortcut", "the name \"..\\Run\" of <shortcut> is empty"},
      {"shortcut folder aimed at another folder",
       Product("<shortcutdirectory name=\"..\"><shortcut name=\"Run\" "
               "destination=\"{maindir}/run.sh\"/></shortcutdirectory>"),
       3, "shortcutdirectory", "the name \"..\" of <shortcutdirectory> is empty"},
      {"unknown preset", Product("<shortcut name=\"Fix\" preset=\"repair\" destination=\"{maindir}/run.sh\"/>"), 3,
       "shortcut", "the preset \"repair\" is unknown (uninstall or update)."},
      {"control character in the product's name", Product("", "", "name=\"Tool&#27;[2J\""), 2, "install",
       "the name \"Tool&#27;[2J\" holds a control character."},
      {"control character in a shortcut's name",
       Product("<shortcut name=\"Run&#7;\" destination=\"{maindir}/run.sh\"/>"), 3, "shortcut",
       "the name \"Run&#7;\" holds a control character."},
      {"control character in a shortcut folder's name",
       Product("<shortcutdirectory name=\"To&#10;ol\"><shortcut name=\"Run\" "
               "destination=\"{maindir}/run.sh\"/></shortcutdirectory>"),
       3, "shortcutdirectory", "the name \"To&#10;ol\" holds a control character."},
      {"control character in a shortcut's text",
       Product("<shortcut name=\"Run\" destination=\"{maindir}/run.sh\">Runs&#1;it</shortcut>"), 3, "shortcut",
       "the text \"Runs&#1;it\" holds a control character."},
      {"misspelt root attribute", Product("", "", "name=\"Tool\" updateadress=\"example.test/index\""), 2, "install",
       "the attribute \"updateadress\" of <install> is unknown."},
      {"two directories with one id",
       Product("<directory id=\"maindir\" name=\"Data folder\" default=\"{data}/Tool\"/>"), 4, "directory",
       "the directory id \"maindir\" is given twice."},
      {"directory ids that differ in case and accent",
       Product("<directory id=\"M\xC3\xA1indir\" name=\"Data folder\" default=\"{data}/Tool\"/>"), 4, "directory",
       "the directory id \"maindir\" is given twice."},
      {"a group with no file", Product("", "<files name=\"Extras\" destination=\"{maindir}/extras\"></files>"), 10,
       "files", "the group \"Extras\" holds no <file> or <dir>: it would install nothing."},
      {"a flag written as a word",
       Product("",
               "<files name=\"Extras\" destination=\"{maindir}/x\" required=\"yes\"><file name=\"run.sh\" "
               "op=\"create\"/></files>"),
       10, "files", "the attribute required=\"yes\" of <files> is no flag (\"0\" or \"1\")."},
      {"misspelt preset without a destination", Product("<shortcut name=\"Remove\" preset=\"uninstal\"/>"), 3,
       "shortcut", "the preset \"uninstal\" is unknown (uninstall or update)."},
      {"a file that climbs out of its folder",
       Product("",
               "<files name=\"Extras\" destination=\"{maindir}/x\"><dir name=\"docs\" op=\"create\"><file "
               "name=\"../run.sh\" op=\"create\"/></dir></files>"),
       10, "file", "the name \"../run.sh\" is absolute, holds a control character or leaves its folder."},
      {"a file whose name climbs back",
       Product("",
               "<files name=\"Extras\" destination=\"{maindir}/x\"><file name=\"docs/../run.sh\" "
               "op=\"create\"/></files>"),
       10, "file", "the name \"docs/../run.sh\" is absolute, holds a control character or leaves its folder."},
      {"a folder whose name climbs back",
       Product("",
               "<files name=\"Extras\" destination=\"{maindir}/x\"><dir name=\"docs/..\" op=\"create\"><file "
               "name=\"run.sh\" op=\"create\"/></dir></files>"),
       10, "dir", "the name \"docs/..\" is absolute, holds a control character or leaves its folder."},
      {"a file listed again through another spelling",
       Product("",
               "<files name=\"Extras\" destination=\"{maindir}/x\"><file name=\"run.sh\" op=\"create\"/><file "
               "name=\"./run.sh\" op=\"create\"/></files>"),
       10, "file", "the file \"./run.sh\" is listed twice in one group."},
      {"a folder listed again through another spelling",
       Product("",
               "<files name=\"Extras\" destination=\"{maindir}/x\"><dir name=\"docs\" op=\"create\"><file "
               "name=\"manual.txt\" op=\"create\"/></dir><dir name=\"docs/\" op=\"create\"/></files>"),
       10, "dir", "the folder \"docs/\" is listed twice in one group."},
      {"configuration ids that differ in case and accent",
       Product("<configuration id=\"\xC3\x89t\xC3\xA9\" name=\"Summer\"/><configuration id=\"ete\" name=\"Also\"/>"), 3,
       "configuration", "the configuration id \"ete\" is given twice."},
      {"group names that differ in case and accent",
       Product(
           "",
           "<files name=\"PR\xC3\x93GRAM\" destination=\"{maindir}/x\"><file name=\"run.sh\" op=\"create\"/></files>"),
       10, "files", "the group name \"PR\xC3\x93GRAM\" is given twice."},
      {"an extension that makes a name climb out",
       Product("",
               "<files name=\"Extras\" destination=\"{maindir}/x\"><file name=\"run.sh\" op=\"create\"/><copy "
               "destination=\"{maindir}/y\" enabled=\"1\"><extension src=\"sh\" dst=\"sh/../../z\"/></copy></files>"),
       10, "extension", "the extension makes \"run.sh/../../z\" of \"run.sh\", a name that leaves its folder."},
      {"an unnamed file in a folder",
       Product("",
               "<files name=\"Extras\" destination=\"{maindir}/x\" path=\"run.sh\"><dir name=\"d\" op=\"create\"><file "
               "name=\"\" op=\"create\"/></dir></files>"),
       10, "file", "a <file> without a name stands in its group, not in a <dir>."},
      {"shortcut into an unnamed folder as if it took the group's path",
       Product("<shortcut name=\"Read\" destination=\"{maindir}/x/manual.txt/manual.txt\"/>",
               "<files name=\"Extras\" destination=\"{maindir}/x\" path=\"docs/manual.txt\"><dir name=\"\" "
               "op=\"create\"><file name=\"manual.txt\" op=\"create\"/></dir></files>"),
       3, "shortcut",
       "the shortcut \"Read\" opens \"{maindir}/x/manual.txt/manual.txt\", which no group of the product installs."},
      {"a required group left out of the wizard without a destination",
       Product("", "<files name=\"Extras\" required=\"1\" windows=\"0\"><file name=\"run.sh\" op=\"create\"/></files>"),
       10, "files", "<files> needs the attribute \"destination\"."},
      {"a required copy left out of the wizard without a destination",
       Product("",
               "<files name=\"Extras\" destination=\"{maindir}/x\"><file name=\"run.sh\" op=\"create\"/><copy "
               "name=\"Again\" required=\"1\" windows=\"0\"/></files>"),
       10, "copy", "<copy> needs the attribute \"destination\"."},
      {"a destination whose macro's brace is never closed",
       Product("",
               "<files name=\"Extras\" destination=\"{maindir/x\" enabled=\"1\"><file name=\"run.sh\" "
               "op=\"create\"/></files>"),
       10, "files",
       "the path \"{maindir/x\" is relative; it must start with a macro such as {programfiles} or with \"/\"."},
      {"a destination written as a web address",
       Product("",
               "<files name=\"Extras\" destination=\"http://example.test/tool\" enabled=\"1\"><file name=\"run.sh\" "
               "op=\"create\"/></files>"),
       10, "files",
       "the path \"http://example.test/tool\" is relative; it must start with a macro such as {programfiles} or with "
       "\"/\"."},
      {"a destination holding a NUL character",
       Product("",
               "<files name=\"Extras\" destination=\"{maindir}&#0;\" enabled=\"1\"><file name=\"run.sh\" "
               "op=\"create\"/></files>"),
       10, "files", "the path \"{maindir}&#0;\" holds a NUL character (&#0;), where the system ends it."},
      {"a directory's default holding a NUL character",
       Product("<directory id=\"shared\" name=\"Shared\" default=\"{data}/T&#0;ool\"/>"), 3, "directory",
       "the path \"{data}/T&#0;ool\" holds a NUL character (&#0;), where the system ends it."},
      {"a destination that is a drive's root",
       Product("",
               "<files name=\"Extras\" destination=\"C://.\" enabled=\"1\"><file name=\"run.sh\" "
               "op=\"create\"/></files>"),
       10, "files",
       "the destination \"C://.\" is the root folder, where nothing is installed; name a folder below it."},
      {"a destination that is the root folder",
       Product("",
               "<files name=\"Extras\" destination=\"/opt/..\" windows=\"1\"><file name=\"run.sh\" "
               "op=\"create\"/></files>"),
       10, "files",
       "the destination \"/opt/..\" is the root folder, where nothing is installed; name a folder below it."},
      {"a destination below a directory left out of the wizard",
       Product("<directory id=\"shared\" name=\"Shared\" default=\"{data}/Tool\" windows=\"0\"/>",
               "<files name=\"Extras\" destination=\"{shared}/x\" enabled=\"1\"><file name=\"run.sh\" "
               "op=\"create\"/></files>"),
       10, "files",
       "the path \"{shared}/x\" names {shared}, the macro of a directory left out of the wizard (windows=\"0\"), which "
       "is "
       "never defined; offer the directory or name another folder."},
      {"a shortcut below a directory left out of the wizard",
       Product("<shortcut name=\"Run\" destination=\"{Shared}/run.sh\"/>",
               "<directory id=\"shared\" name=\"Shared\" default=\"{data}/Tool\" windows=\"0\"/>"),
       3, "shortcut",
       "the path \"{Shared}/run.sh\" names {shared}, the macro of a directory left out of the wizard (windows=\"0\")"},
      {"a directory's default below another directory",
       Product("", "<directory id=\"plugins\" name=\"Plug-ins\" default=\"{maindir}/plugins\"/>"), 10, "directory",
       "the default \"{maindir}/plugins\" names {maindir}, a directory's macro, which is not defined yet when the "
       "directory page proposes its folder; start it with a standard macro or \"/\"."},
      {"a directory's further default below another directory",
       Product("",
               "<directory id=\"plugins\" name=\"Plug-ins\" "
               "default=\"{components}/Tool\"><default>{MainDir}/x</default></directory>"),
       10, "default", "the default \"{MainDir}/x\" names {maindir}, a directory's macro"},
      {"shortcut name that starts as a drive", Product("<shortcut name=\"A:Run\" destination=\"{maindir}/run.sh\"/>"),
       3, "shortcut",
       "the name \"A:Run\" of <shortcut> starts as a drive does (\"A:\"), which the installer refuses as a path from "
       "the "
       "root."},
      {"shortcut folder name that starts as a drive",
       Product("<shortcutdirectory name=\"T: Tools\"><shortcut name=\"Run\" "
               "destination=\"{maindir}/run.sh\"/></shortcutdirectory>"),
       3, "shortcutdirectory", "the name \"T: Tools\" of <shortcutdirectory> starts as a drive does (\"T:\")"},
      {"a destination that climbs above its macro's folder",
       Product("",
               "<files name=\"Extras\" destination=\"{programfiles}/..\" enabled=\"1\"><file name=\"run.sh\" "
               "op=\"create\"/></files>"),
       10, "files",
       "the destination \"{programfiles}/..\" climbs above the folder of {programfiles}, which may be the root folder "
       "after the wizard; name a folder below {programfiles}."},
      {"a directory whose default is the root folder",
       Product("<directory id=\"shared\" name=\"Shared\" default=\"/\"/>"), 3, "directory",
       "the default \"/\" is the root folder, where nothing is installed; name a folder below it."},
      {"a directory's further default above its macro's folder",
       Product("<directory id=\"shared\" name=\"Shared\" default=\"{data}/Tool\"><default>{data}/x/../..</default>"
               "</directory>"),
       3, "default", "the default \"{data}/x/../..\" climbs above the folder of {data}"},
      {"one file in two groups into one folder",
       Product("",
               "<files name=\"Extras\" destination=\"{MainDir}/.\" enabled=\"1\"><file name=\"run.sh\" "
               "op=\"create\"/></files>"),
       10, "file",
       "the file \"run.sh\" of \"Extras\" installs as \"{maindir}/run.sh\", as \"run.sh\" of \"Program\" does: one "
       "would overwrite the other."},
      {"a file whose folder is left out beside one of its name",
       Product(
           "",
           "<files name=\"Extras\" destination=\"{maindir}/x\" ignoresubdirs=\"1\"><file name=\"manual.txt\" "
           "op=\"create\"/>\n<dir name=\"docs\" op=\"create\"><file name=\"manual.txt\" op=\"create\"/></dir></files>"),
       11, "file",
       "the file \"docs/manual.txt\" of \"Extras\" installs as \"{maindir}/x/manual.txt\", as \"manual.txt\" of "
       "\"Extras\" does: one would overwrite the other."},
      {"a copy into the group's own folder",
       Product("",
               "<files name=\"Extras\" destination=\"{maindir}/x\"><file name=\"run.sh\" op=\"create\"/>\n"
               "<copy name=\"Again\" destination=\"{maindir}/x\" enabled=\"1\"/></files>"),
       10, "file",
       "the file \"run.sh\" of \"Again\" installs as \"{maindir}/x/run.sh\", as \"run.sh\" of \"Extras\" does"},
      {"an empty product name", Product("", "", "name=\"\" id=\"TOOL\""), 2, "install",
       "the name of <install> is empty: the installer names the product's folder, run lock and uninstall entry with "
       "it."},
      {"an empty installation name", Product("", "", "name=\"Tool\" installationname=\"\""), 2, "install",
       "the installationname of <install> is empty"},
      {"a second licence", Product("<licence name=\"docs/manual.txt\"/>\n<licence name=\"run.sh\"/>"), 4, "licence",
       "<licence> is given twice; the wizard shows the first only."},
      {"a configuration without a label", Product("<configuration id=\"mid\" name=\"\"/>"), 3, "configuration",
       "the name of <configuration> is empty: the wizard would show its choice without a label."},
      {"a directory without a label", Product("<directory id=\"shared\" name=\"\" default=\"{data}/Tool\"/>"), 3,
       "directory", "the name of <directory> is empty: the wizard would show its choice without a label."},
      {"an execute of a file the product does not install",
       Product("", "<onerror><execute destination=\"{maindir}/readme.txt\">Read me</execute></onerror>"), 10, "execute",
       "the <execute> opens \"{maindir}/readme.txt\", which no group of the product installs: its choice would do "
       "nothing."},
      {"control character in a shortcut's arguments",
       Product("<shortcut name=\"Run\" destination=\"{maindir}/run.sh\" arguments=\"-x&#10;rm\"/>"), 3, "shortcut",
       "the arguments \"-x&#10;rm\" holds a control character."},
  };
  // The checks inside are EXPECTs, so a case that fails is reported and the remaining ones still
  // run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new sandbox for each case: a payload left by an earlier case would defeat the check that a
    // refusal writes none, and files of an earlier run would blur the snapshots.
    sandbox.emplace();
    // The sources are present in full, so a refusal comes from the definition and not from a file
    // the packer could not find on the disk.
    for (const auto& [name, bytes] : kSources) WriteHost(sandbox->Host("build/src/" + name), bytes);
    WriteHost(sandbox->Host("build/setup.xml"), c.definition);
    const auto [code, err] = Ekpack("library --definition setup.xml --source src --output payload.dat");
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("Line " + std::to_string(c.line) + ": " + c.problem), std::string::npos) << err;
    // The exit code alone would not show that a refused definition leaves no payload behind which
    // a later sfx call could pick up.
    EXPECT_FALSE(fs::exists(sandbox->Host("build/payload.dat")));

    // The same definition packed by hand, as the packer's check never would.
    const std::string program =
        sandbox->PackProgram(EkTest::EksetupPath(), sandbox->BuildLibrary(c.definition, kSources));
    // Created before the snapshot, so that the folder itself does not count as something the
    // installer wrote.
    fs::create_directories(sandbox->Host("caller"));
    // Taken once the program is packed and the caller folder exists. Taken any earlier, those
    // preparations would show up as changes and the final comparison would fail for every case.
    const auto before = Tree();
    // The script has a single step, the answer to the message about the corrupt installer. It
    // names no page, as none may appear.
    EkTest::ProgramRun run = EkTest::ScriptedRun(*sandbox, "answer ok corrupt\n");
    // The caller folder lies inside the sandbox and outside build, so a file left there would
    // appear in Tree and fail the comparison.
    run.directory = sandbox->Host("caller");
    const EkTest::ProgramResult r = EkTest::RunProgram(program, run);
    // The installer has its own exit code for this stop, 4, where the packer returns 1 for the
    // same mistake.
    EXPECT_EQ(r.exitCode, 4) << r.err << r.out;
    // A problem that names its element first is told as it is.
    const std::string element = std::string("<") + c.element + ">";
    // For the second licence the problem starts with "<licence>" and is expected unchanged,
    // "<licence> is given twice; ...". The unknown preset becomes "<shortcut>: the preset ...".
    // The execute case starts with "the <execute> opens", not with the element itself, so it does
    // get the prefix: "<execute>: the <execute> opens ...".
    const std::string told = c.problem.rfind(element, 0) == 0 ? c.problem : element + ": " + c.problem;
    // The blank line between the general sentence and the detail is part of what is compared. The
    // problem has to follow it directly, which ties the stop to this mistake and not to some other
    // damage in the package.
    EXPECT_NE(r.out.find("walk: answer ok corrupt: The installer is corrupt, please download it again.\n\n" + told),
              std::string::npos)
        << r.out;
    // The walk logs the pages it meets on lines starting with "walk: page", as the scripts of the
    // accepted definitions name them. Finding none shows that the check ran before the wizard
    // opened.
    EXPECT_EQ(r.out.find("walk: page"), std::string::npos) << "no page shows\n" << r.out;
    EXPECT_EQ(Tree(), before) << "nothing written";
  }
}

// Definitions near the edge of what is allowed: each either refused above
// or packed, listed by "ekpack list" and installed by the packed program at
// exactly the listed places (a copy's files beside them, in its folder).
TEST_F(DefinitionMistakesTest, AcceptedTrickyDefinitionsInstallWhereTheListShows) {
  struct Case {
    const char* what;
    // Inserted straight after enabled="1" in the group's tag, so a value that is not empty has to
    // begin with a blank.
    std::string groupAttributes;
    std::string entries;
    std::set<std::string> listed;  // below the product's folder, as listed
    std::set<std::string> copied;  // what a copy adds
  } cases[] = {
      {"a file named \"./run.sh\"", "", "<file name=\"./run.sh\" op=\"create\"/>", {"run.sh"}, {}},
      {"a folder named \".\"",
       "",
       "<dir name=\".\" op=\"create\"><file name=\"run.sh\" op=\"create\"/></dir>",
       {"run.sh"},
       {}},
      {"a folder named \"docs/./\"",
       "",
       "<dir name=\"docs/./\" op=\"create\"><file name=\"manual.txt\" op=\"create\"/></dir>",
       {"docs/manual.txt"},
       {}},
      {"folders left out",
       " ignoresubdirs=\"1\"",
       "<file name=\"run.sh\" op=\"create\"/><dir name=\"docs\" op=\"create\"><file name=\"manual.txt\" "
       "op=\"create\"/></dir>",
       {"run.sh", "manual.txt"},
       {}},
      {"an unnamed folder in a group with a path",
       " path=\"docs/manual.txt\"",
       "<dir name=\"\" op=\"create\"><file name=\"manual.txt\" op=\"create\"/></dir>",
       {"manual.txt"},
       {}},
      {"an unnamed file copied with another extension",
       " path=\"docs/manual.txt\"",
       "<file name=\"\" op=\"create\"/><copy destination=\"{maindir}/copy\" enabled=\"1\"><extension src=\"txt\" "
       "dst=\"doc\"/></copy>",
       {"manual.txt"},
       {"copy/manual.doc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.emplace();
    // The Program group is the only group here and the case's entries are its whole content, so
    // the list and the installed folder can be compared with the expected sets without subtracting
    // anything.
    const std::string definition =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Tool\">\n"
        "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Tool\"/>\n"
        "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\"" +
        c.groupAttributes + ">\n" + c.entries +
        "\n</files>\n<onsuccess><info type=\"success\"/></onsuccess>\n</install>\n";
    for (const auto& [name, bytes] : kSources) WriteHost(sandbox->Host("build/src/" + name), bytes);
    WriteHost(sandbox->Host("build/setup.xml"), definition);
    // The pair is not const, because std::tie below assigns the results of the later calls to the
    // same two names.
    auto [code, err] = Ekpack("library --definition setup.xml --source src --output payload.dat");
    // An ASSERT, since the steps below need the payload. A failure here ends the whole test, and
    // the cases after this one do not run.
    ASSERT_EQ(code, 0) << err;
    const std::string program = sandbox->Host("dist/setup.exe");
    // Second stage of packing: the installer program and the payload are joined into one
    // executable. It goes to dist, outside the build folder, and is both listed and run from
    // there.
    std::tie(code, err) =
        Ekpack("sfx --program '" + EkTest::EksetupPath() + "' --library payload.dat --output '" + program + "'");
    ASSERT_EQ(code, 0) << err;
    // The listing is written to a file because Ekpack hands back the error text and sends ordinary
    // output to /dev/null unless told otherwise.
    std::tie(code, err) = Ekpack("list '" + program + "'", sandbox->Host("build/list.txt"));
    ASSERT_EQ(code, 0) << err;
    std::set<std::string> listed;
    std::istringstream rows(ReadHost(sandbox->Host("build/list.txt")));
    std::string row;
    std::getline(rows, row);  // the header
    while (std::getline(rows, row)) {
      // The path ends at the first blank of the row, which works because no path in these cases
      // contains one.
      const std::string path = row.substr(0, row.find(' '));
      ASSERT_EQ(path.rfind("Program/", 0), 0u) << row;
      // "Program/" has 8 characters, so "Program/docs/manual.txt" becomes "docs/manual.txt". The
      // check before it makes sure that the prefix is there, so the cut cannot remove part of a
      // file name.
      listed.insert(path.substr(8));
    }
    // Compared as sets, so the order of the rows does not matter. What a copy adds is not expected
    // in the list, only in the installed folder further down.
    EXPECT_EQ(listed, c.listed);

    // Walks the shortest way through the wizard with the proposed folder left as it is, which is
    // why the files are looked for below the default, {programfiles}/Tool.
    const EkTest::ProgramResult r =
        EkTest::RunProgram(program, EkTest::ScriptedRun(*sandbox,
                                                        "page components\nclick Next\npage directories\nclick Next\n"
                                                        "page onsuccess\nclick Exit\n"));
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    // substr(3) drops the first three characters of the system path, the length of a drive prefix
    // such as "C:/", so that Host receives a path relative to the sandbox. The product's own
    // folder, "Tool", comes from the directory's default.
    const std::string folder =
        sandbox->Host(EkFileSystem::GetSystemPath(EkFileSystem::Folder::ProgramFiles).Utf8().substr(3) + "/Tool");
    std::set<std::string> installed, expected = c.listed;
    // For the unnamed file the expected set is "manual.txt" plus "copy/manual.doc": the file takes
    // its name from the last part of the group's path, and the copy changes txt to doc in a folder
    // of its own.
    expected.insert(c.copied.begin(), c.copied.end());
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      const std::string rel = fs::relative(e.path(), folder).string();
      // setup.exe and setup.state are left out because the definition does not list them. The
      // whole relative path is compared, so a file of that name in a subfolder would still count.
      // Folders are passed over, so an empty one would not be noticed here.
      if (e.is_regular_file() && rel != "setup.exe" && rel != "setup.state") installed.insert(rel);
    }
    // Equality of the sets catches both directions: a listed file that was not installed and an
    // installed file that was not listed.
    EXPECT_EQ(installed, expected);
  }
}

// What the checks let through reaches the desktop entries in a form they
// allow: line breaks and tabs in a description, quotes, "%", a backslash and
// a leading blank in names and arguments, text beyond ASCII.
TEST_F(DefinitionMistakesTest, ShortcutsThePackerAcceptsMakeValidDesktopEntries) {
  // The German word is split into two literals because a hex escape takes in as many hex digits as
  // follow: "\x9F" directly before an "e" would be read as the single escape \x9Fe. The line break
  // and the tab in the manual's description are real characters in the XML, while the quotes are
  // written as &quot; to stay inside their attributes.
  const std::string definition =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Tool\">\n"
      "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Tool\"/>\n"
      "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\">\n"
      "<file name=\"run.sh\" op=\"create\"/><dir name=\"docs\" op=\"create\"><file name=\"manual.txt\" "
      "op=\"create\"/></dir>\n"
      "</files>\n"
      "<shortcutdirectory name=\" Tool &quot;2&quot;\">"
      "<shortcut name=\"Manual 100%\" destination=\"{maindir}/docs/manual.txt\">Read\n\tthe manual</shortcut>"
      "<shortcut name=\"Run it\" destination=\"{maindir}/run.sh\" arguments=\"--say &quot;h%i&quot; \\x\">"
      "Gr\xC3\xBC\xC3\x9F"
      "e</shortcut></shortcutdirectory>\n"
      "<onsuccess><info type=\"success\"/></onsuccess>\n</install>\n";
  // This test has one definition and no loop, so it works in the sandbox that SetUp made.
  for (const auto& [name, bytes] : kSources) WriteHost(sandbox->Host("build/src/" + name), bytes);
  // Gives the script execute rights before packing (0755: all rights for the owner, read and
  // execute for the others). The manual gets none here, so the two shortcuts cover a program with
  // arguments and a plain document.
  fs::permissions(sandbox->Host("build/src/run.sh"), static_cast<fs::perms>(0755));
  WriteHost(sandbox->Host("build/setup.xml"), definition);
  auto [code, err] = Ekpack("library --definition setup.xml --source src --output payload.dat");
  ASSERT_EQ(code, 0) << err;
  const std::string program = sandbox->Host("dist/setup.exe");
  std::tie(code, err) =
      Ekpack("sfx --program '" + EkTest::EksetupPath() + "' --library payload.dat --output '" + program + "'");
  ASSERT_EQ(code, 0) << err;
  const EkTest::ProgramResult r =
      EkTest::RunProgram(program, EkTest::ScriptedRun(*sandbox,
                                                      "page components\nclick Next\npage directories\nclick Next\n"
                                                      "page onsuccess\nclick Exit\n"));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  // The start menu folder inside the sandbox, found like the program folder above by dropping the
  // first three characters of the system path.
  const std::string menu =
      sandbox->Host(EkFileSystem::GetSystemPath(EkFileSystem::Folder::StartMenuPrograms).Utf8().substr(3));
  // Counted because the loop alone would pass on an empty menu folder: without any entry there
  // would be nothing to find fault with.
  int entries = 0;
  // Does not descend into subfolders, so the entries have to lie directly in the menu folder
  // although the definition puts both shortcuts inside a shortcut folder.
  for (const auto& e : fs::directory_iterator(menu)) {
    if (e.path().extension() != ".desktop") continue;
    ++entries;
    // An empty result means that the entry has no problems. On a failure the entry's whole text is
    // printed, since the sandbox and the file may be gone by the time the report is read.
    EXPECT_EQ(ektest::DesktopFileProblems(e.path().string()), "") << e.path() << "\n" << ReadHost(e.path().string());
  }
  // One entry for each of the two shortcuts in the definition.
  EXPECT_EQ(entries, 2);
}

// Each wizard image is decoded by the packer with the wizard's own reader: one
// the installer shows packs and installs, any other is refused with its line
// and the reader's words, which the installer packed by hand stops on before
// its first page.
TEST_F(DefinitionMistakesTest, WizardImagesPackOnlyWhenTheInstallerShowsThem) {
  EkMemoryStream png;
  // A well-formed image in the wrong format: its refusal shows that the format is judged by the
  // content, as the file is named "art/image" with no extension in all the cases.
  EkBitmap(4, 4, false).SavePng(png);
  // Used whole for the accepted case and cut to its first half for the damaged one. There the
  // expected words are about missing data and not about the header, so the reader has to get past
  // the header first.
  const std::string tga = EkTest::Tga(16, 8);
  std::string tooWide = EkTest::Tga(1, 1);
  // Bytes 12 and 13 of a TGA header hold the width, low byte first: 0x4E20 is 78 * 256 + 32 =
  // 20000. The pixel data is still that of a 1 x 1 image, so the expected "Image too large" also
  // shows that the size is refused before the missing pixels are noticed.
  tooWide[12] = 0x20, tooWide[13] = 0x4E;  // 20000 pixels
  struct Case {
    const char* what;
    const char* element;
    std::string bytes;
    std::string reason;  // the reader's words; empty: the image shows
  } cases[] = {
      {"a 24-bit TGA", "topimage", tga, ""},
      {"a TGA of 0 x 0 pixels (an empty image)", "leftimage", EkTest::Tga(0, 0), ""},
      {"a PNG", "topimage", std::string(reinterpret_cast<const char*>(png.Data()), png.Size()),
       "Invalid file contents. Invalid TGA header."},
      {"a text file", "leftimage", "The Tool, version 2, with its logo.\n",
       "Invalid file contents. Invalid TGA header."},
      {"a TGA cut short", "topimage", tga.substr(0, tga.size() / 2), "Could not read required data from stream."},
      {"an empty file", "leftimage", "", "Invalid file contents. No TGA header present."},
      {"a TGA too wide", "topimage", tooWide, "Invalid file contents. Image too large."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.emplace();
    const std::string definition =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Tool\">\n<" + std::string(c.element) +
        " name=\"art/image\"/>\n"
        "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Tool\"/>\n"
        "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\"><file name=\"run.sh\" "
        "op=\"create\"/></files>\n"
        "<onsuccess><info type=\"success\"/></onsuccess>\n</install>\n";
    // A copy, because kSources is shared by the tests and the image differs from case to case. The
    // same map later feeds BuildLibrary, so both ways of packing see identical files.
    std::map<std::string, std::string> sources = kSources;
    sources["art/image"] = c.bytes;
    for (const auto& [name, bytes] : sources) WriteHost(sandbox->Host("build/src/" + name), bytes);
    WriteHost(sandbox->Host("build/setup.xml"), definition);
    auto [code, err] = Ekpack("library --definition setup.xml --source src --output payload.dat");
    const std::string program = sandbox->Host("dist/setup.exe");
    // An empty reason selects the accepted path: pack, join and install to the end. The other
    // cases go on below to the two refusals.
    if (c.reason.empty()) {
      ASSERT_EQ(code, 0) << err;
      std::tie(code, err) =
          Ekpack("sfx --program '" + EkTest::EksetupPath() + "' --library payload.dat --output '" + program + "'");
      ASSERT_EQ(code, 0) << err;
      const EkTest::ProgramResult r =
          EkTest::RunProgram(program, EkTest::ScriptedRun(*sandbox,
                                                          "page components\nclick Next\npage directories\nclick Next\n"
                                                          "page onsuccess\nclick Exit\n"));
      // An EXPECT is enough, as nothing further in this case depends on the run and the next case
      // starts with a new sandbox.
      EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
      continue;
    }
    EXPECT_EQ(code, 1);
    // Here the whole beginning is compared, with the definition's file name, the line, the image's
    // name and its element. The text stops at "save it as a TGA of ", so the advice that follows
    // may change without breaking the test.
    EXPECT_NE(err.find("setup.xml: Line 3: the image \"art/image\" of <" + std::string(c.element) +
                       "> is no TGA image the installer can show (" + c.reason + "); save it as a TGA of "),
              std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(sandbox->Host("build/payload.dat")));

    // The returned path is not taken: the run below uses program, so it depends on the harness
    // writing its packed file to dist/setup.exe.
    sandbox->PackProgram(EkTest::EksetupPath(), sandbox->BuildLibrary(definition, sources));
    // As for the faulty definitions, the snapshot comes after packing, so that the packed program
    // is already part of it.
    const auto before = Tree();
    const EkTest::ProgramResult r = EkTest::RunProgram(program, EkTest::ScriptedRun(*sandbox, "answer ok corrupt\n"));
    EXPECT_EQ(r.exitCode, 4) << r.err << r.out;
    // Unlike the packer, the installer is expected to give the reader's words directly after the
    // blank line, without the line number, the image's name or its element.
    EXPECT_NE(r.out.find("walk: answer ok corrupt: The installer is corrupt, please download it again.\n\n" + c.reason),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("walk: page"), std::string::npos) << "no page shows\n" << r.out;
    EXPECT_EQ(Tree(), before) << "nothing written";
  }
}

}  // namespace
