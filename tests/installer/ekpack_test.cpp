// The packing tool as a maker runs it: strict definitions naming their line,
// usage errors, outputs that appear whole or not at all, executable installers.
#include "streams/ek_hash_stream.h"
#include "streams/ek_xml_item.h"
#include "tools/packer/ek_packer.h"
#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using EkTest::ReadHost;
using EkTest::WriteHost;

namespace {

// Runs the built ekpack binary as a child process and judges it from outside: by its exit code,
// its two output streams and the names it leaves in the folder. The fixture gives each test a new
// folder with sources in src; a test typically writes setup.xml, calls Ekpack and reads the
// results back. ExpectEachRefused does this for a table of faulty definitions, whose expected line
// numbers rest on the fixed layout of the text helpers below. Later tests chain commands, so that
// a payload from library goes into sfx and the result into sign, verify and list.
class EkpackTest : public testing::Test {
 protected:
  // The process id keeps test processes that run at the same time apart, and the first remove_all
  // clears what a broken-off run with the same id left. Each source holds "content of " and its
  // own name, 16 bytes for a.txt, which the list tests count on. The empty folder docs serves the
  // cases in which a definition names a folder as a file.
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("ek_ekpack_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      WriteHost(dir_ / "src" / name, std::string("content of ") + name);
    fs::create_directories(dir_ / "src" / "docs");
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct Result {
    int code;
    std::string out, err;
  };
  // prefix: a command that runs the tool (prlimit ...).
  Result Ekpack(const std::string& arguments, const std::string& prefix = "") {
    // The cd makes names in the arguments relative to the test's folder, so messages can be
    // compared with short names such as "no/such/out.dat". The redirections belong to the tool
    // alone and overwrite the files of the last run. The paths stand in single quotes: spaces in
    // them do no harm, but a single quote would end the quoting.
    std::string command = "cd '" + dir_.string() + "' && " + prefix + " '" + EK_BINARY_DIR + "/tools/ekpack' " +
                          arguments + " >'" + (dir_ / "stdout").string() + "' 2>'" + (dir_ / "stderr").string() + "'";
    int rc = std::system(command.c_str());
    // std::system gives the status of the shell, not of the tool. A tool ended by a signal shows
    // either as -1 or as the shell's own code, 128 plus the signal's number, so a test of such a
    // run can count only on a code other than 0.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadHost(dir_ / "stdout"), ReadHost(dir_ / "stderr")};
  }
  // The names in the folder other than the sources and the captured output.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    // Looks at the top level only, so a folder made by a test counts as one name. The order of a
    // directory_iterator is unspecified: a test that expects more than one name has to sort both
    // lists.
    for (auto& e : fs::directory_iterator(dir_)) {
      std::string name = e.path().filename().string();
      if (name != "src" && name != "stdout" && name != "stderr" && name != "setup.xml" && name != "program")
        names.push_back(name);
    }
    return names;
  }

  struct Refused {
    const char* what;
    std::string xml;
    std::string message;
  };
  // Packs each definition: exit 1, its message on stderr, and only `left` in the folder.
  void ExpectEachRefused(const std::vector<Refused>& cases, const std::vector<std::string>& left) {
    // The message is searched for within stderr, so it may be just a part of a longer one. The
    // code must be exactly 1, which tells a refused definition from a usage error with its 2. The
    // list left has to name the files that the test itself put in the folder, since Leftovers
    // counts them too.
    for (const Refused& c : cases) {
      SCOPED_TRACE(c.what);
      WriteHost(dir_ / "setup.xml", c.xml);
      Result r = Ekpack("library --definition setup.xml --source src --output out.dat");
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(Leftovers(), left);
    }
  }

  fs::path dir_;
};

// Takes up exactly three lines: the declaration, the root and the opening of the group. A break
// added here would shift the line numbers expected of the definitions built on it.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"P\">\n"
    "\t<files name=\"G\" destination=\"{programfiles}/P\" enabled=\"1\">\n";
const std::string kTail = "\t</files>\n</install>\n";
std::string Files(const std::string& line4, const std::string& line5, const std::string& line6) {
  return kHead + "\t\t" + line4 + "\n\t\t" + line5 + "\n\t\t" + line6 + "\n";
}
const std::string kA = "<file name=\"a.txt\" op=\"create\"/>";
const std::string kB = "<file name=\"b.txt\" op=\"create\"/>";
const std::string kC = "<file name=\"c.txt\" op=\"update\"/>";

// A stand-in installer program ending with `code`: it carries the mark of
// the framework's installer programs.
std::string Program(int code) { return "#!/bin/sh\n# EK-INSTALLER-PROGRAM:test\nexit " + std::to_string(code) + "\n"; }

}  // namespace

TEST_F(EkpackTest, BrokenDefinitionsNameTheirLineAndWriteNothing) {
  const std::vector<Refused> cases = {
      {"cut short", Files(kA, kB, kC), "Line 3: the element \"files\" is not closed."},
      {"unknown element", Files(kA, "<flie name=\"b.txt\" op=\"create\"/>", kC) + kTail,
       "Line 5: the element <flie> is unknown inside <files>."},
      {"unknown op", Files(kA, "<file name=\"b.txt\" op=\"craete\"/>", kC) + kTail,
       "Line 5: the op \"craete\" is unknown (create, update, delete or leave)."},
      {"unknown attribute", Files("<file nmae=\"a.txt\" op=\"create\"/>", kB, kC) + kTail,
       "Line 4: the attribute \"nmae\" of <file> is unknown."},
      {"named twice", Files(kA, kB, kA) + kTail, "Line 6: the file \"a.txt\" is named twice in one directory."},
      {"missing source", Files(kA, kB, "<file name=\"zz.txt\" op=\"create\"/>") + kTail,
       "Line 6: the source file \"zz.txt\" is not in the source folder."},
      {"a licence that is a folder",
       "<?xml version=\"1.0\"?>\n<install name=\"P\">\n<licence name=\"docs\"/>\n<files name=\"G\" "
       "destination=\"{programfiles}/P\" enabled=\"1\">" +
           kA + "</files>\n</install>\n",
       "Line 3: the source file \"docs\" is a folder, not a file."},
      {"a file that is a folder", Files(kA, kB, "<file name=\"docs\" op=\"create\"/>") + kTail,
       "Line 6: the source file \"docs\" is a folder, not a file."},
      {"a folder left open", Files(kA, "<dir name=\"x\" op=\"create\">", kC) + kTail,
       "Line 7: Invalid file contents. Invalid closing element name. </files> stands where <dir> (line 5) is still "
       "open; it needs its </dir> first."},
      {"not XML", "plain text\n", "Text outside of any element."},
      {"unknown macro",
       "<?xml version=\"1.0\"?>\n<install name=\"P\">\n<files name=\"G\" destination=\"{programfile}/P\" "
       "enabled=\"1\">" +
           kA + "</files>\n</install>\n",
       "Line 3: the path \"{programfile}/P\" names the unknown macro {programfile} (known: {data}, {userdata}"},
      {"relative destination",
       "<?xml version=\"1.0\"?>\n<install name=\"P\">\n<files name=\"G\" destination=\"P/bin\" "
       "enabled=\"1\">" +
           kA + "</files>\n</install>\n",
       "Line 3: the path \"P/bin\" is relative; it must start with a macro such as {programfiles} or with \"/\"."},
      {"path on the program's name",
       "<?xml version=\"1.0\"?>\n<install name=\"P\">\n<files name=\"G\" "
       "destination=\"{.exe}/bin\" enabled=\"1\">" +
           kA + "</files>\n</install>\n",
       "Line 3: the path \"{.exe}/bin\" is relative"},
      {"unknown directory id",
       "<?xml version=\"1.0\"?>\n<install name=\"P\">\n<directory id=\"main\" name=\"M\" "
       "default=\"{programfiles}/P\"/>\n<shortcut name=\"S\" destination=\"{maindir}/a.txt\"/>\n</install>\n",
       "Line 4: the path \"{maindir}/a.txt\" names the unknown macro {maindir} (known: {data}"},
      {"mode not octal", Files(kA, "<file name=\"b.txt\" op=\"create\" mode=\"rwx\"/>", kC) + kTail,
       "Line 5: the mode \"rwx\" is no file mode (three octal digits as \"755\", or four with a leading 0)."},
      {"set-id mode", Files(kA, kB, "<file name=\"c.txt\" op=\"create\" mode=\"4755\"/>") + kTail,
       "Line 6: the mode \"4755\" is no file mode (three octal digits as \"755\", or four with a leading 0)."},
  };
  ExpectEachRefused(cases, {});
  // The same text with nothing spoiled is packed, which shows that the refusals above come from
  // the spoiled part and not from the helpers.
  WriteHost(dir_ / "setup.xml", Files(kA, kB, kC) + kTail);
  EXPECT_EQ(Ekpack("library --definition setup.xml --source src --output out.dat").code, 0);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"out.dat"});
  // A failed run keeps the last good payload whole.
  const std::string good = ReadHost(dir_ / "out.dat");
  // Case 1 fails on the definition itself, case 5 on a source that is missing. Both are picked by
  // their index, so a case put in before them would change what is tested here.
  ExpectEachRefused({cases[1], cases[5]}, {"out.dat"});
  EXPECT_EQ(ReadHost(dir_ / "out.dat"), good);
}

// Definitions from someone else: no name may read a file from outside the
// source folder, and nothing is packed when one tries.
TEST_F(EkpackTest, HostileDefinitionsAreRefusedWithTheirLine) {
  // A real file just outside src: a name that climbed out would find something to read, so a
  // refusal cannot be due to the file's absence.
  WriteHost(dir_ / "HOSTILE-secret.txt", "outside the source folder");
  WriteHost(dir_ / "src" / "d" / "a.txt", "in a folder");
  const std::string leaves = "is absolute, holds a control character or leaves its folder.";
  const std::string dirA = "<dir name=\"d\" op=\"create\"><file name=\"a.txt\" op=\"create\"/></dir>";
  auto root = [](const std::string& line3) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"P\">\n" + line3 + "\n</install>\n";
  };
  const std::vector<Refused> cases = {
      {"file name climbing out", Files(kA, "<file name=\"../HOSTILE-secret.txt\" op=\"create\"/>", kC) + kTail,
       "Line 5: the name \"../HOSTILE-secret.txt\" " + leaves},
      {"file name climbing out through a folder",
       Files(kA, kB, "<file name=\"d/../../HOSTILE-secret.txt\" op=\"create\"/>") + kTail,
       "Line 6: the name \"d/../../HOSTILE-secret.txt\" " + leaves},
      {"file name with backslashes", Files(kA, "<file name=\"..\\HOSTILE-secret.txt\" op=\"create\"/>", kC) + kTail,
       "Line 5: the name \"..\\HOSTILE-secret.txt\" " + leaves},
      {"absolute file name", Files("<file name=\"/etc/hostname\" op=\"create\"/>", kB, kC) + kTail,
       "Line 4: the name \"/etc/hostname\" " + leaves},
      {"file name on a drive", Files(kA, kB, "<file name=\"C:/x.txt\" op=\"create\"/>") + kTail,
       "Line 6: the name \"C:/x.txt\" " + leaves},
      {"file in a folder climbing out",
       Files(kA, kB, "<dir name=\"d\" op=\"create\"><file name=\"../../HOSTILE-secret.txt\" op=\"create\"/></dir>") +
           kTail,
       "Line 6: the name \"../../HOSTILE-secret.txt\" " + leaves},
      {"folder climbing out",
       Files(kA, kB, "<dir name=\"..\" op=\"create\"><file name=\"HOSTILE-secret.txt\" op=\"create\"/></dir>") + kTail,
       "Line 6: the name \"..\" " + leaves},
      {"group path climbing out",
       root("<files name=\"G\" path=\"../HOSTILE-secret.txt\" destination=\"{programfiles}/P\" enabled=\"1\"><file "
            "name=\"\" op=\"create\"/></files>"),
       "Line 3: the name \"../HOSTILE-secret.txt\" " + leaves},
      {"licence climbing out", root("<licence name=\"../HOSTILE-secret.txt\"/>"),
       "Line 3: the name \"../HOSTILE-secret.txt\" " + leaves},
      {"image by an absolute name", root("<topimage name=\"/etc/hostname\"/>"),
       "Line 3: the name \"/etc/hostname\" " + leaves},
      {"name cut by a NUL reference", Files(kA, kB, "<file name=\"c.txt&#0;\" op=\"create\"/>") + kTail,
       "Line 6: the name \"c.txt&#0;\" " + leaves},
      {"file name climbing out and back (the installer refuses any \"..\")",
       Files(kA, "<file name=\"d/../b.txt\" op=\"create\"/>", kC) + kTail, "Line 5: the name \"d/../b.txt\" " + leaves},
      {"file listed twice through \"./\"", Files(kA, kB, "<file name=\"./a.txt\" op=\"create\"/>") + kTail,
       "Line 6: the file \"./a.txt\" is listed twice in one group."},
      {"file listed in its folder and by its path", Files(dirA, "<file name=\"d/a.txt\" op=\"create\"/>", kC) + kTail,
       "Line 5: the file \"d/a.txt\" is listed twice in one group."},
      {"folder listed twice", Files(dirA, kB, "<dir name=\"d\" op=\"create\"/>") + kTail,
       "Line 6: the folder \"d\" is listed twice in one group."},
      {"value without quotes", Files(kA, "<file name=b.txt op=\"create\"/>", kC) + kTail,
       "Line 5: an attribute value without double quotes."},
      {"value without quotes after a quoted one", Files(kA, kB, "<file op=\"update\"\n name = c.txt/>") + kTail,
       "Line 7: an attribute value without double quotes."},
  };
  ExpectEachRefused(cases, {"HOSTILE-secret.txt"});
  // What stays inside is packed: a "." step, a quoted "=" in a value.
  WriteHost(dir_ / "setup.xml", Files("<file name=\"./a.txt\" op=\"create\"/>", "<file name=\"b.txt\" op=\"create\"/>",
                                      "<!-- name=bare --><file name=\"c.txt\" op=\"update\" rewritable=\"1\"/>") +
                                    kTail);
  // The name=bare in the definition stands inside an XML comment and is no attribute, so the check
  // for unquoted values has to pass over it.
  Result ok = Ekpack("library --definition setup.xml --source src --output out.dat");
  EXPECT_EQ(ok.code, 0) << ok.err;
}

// A source tree holding links: a link that leads out of the source folder (or
// nowhere) is refused with its line; one inside is packed as the file it names.
TEST_F(EkpackTest, LinksInTheSourceAreFollowedOnlyInsideIt) {
  const fs::path outside = dir_ / "outside";
  WriteHost(outside / "secret.txt", "HOSTILE secret");
  WriteHost(outside / "etc" / "hostname", "HOSTILE hostname");
  const fs::path src = dir_ / "src";
  // This link and the next two lead to things that exist outside src. The files there hold the
  // word HOSTILE, the mark looked for in the payload at the end.
  fs::create_symlink("../outside/secret.txt", src / "relative.txt");
  fs::create_symlink(outside / "secret.txt", src / "absolute.txt");
  fs::create_symlink(outside / "etc", src / "etc");
  fs::create_symlink("nowhere.txt", src / "dangling.txt");
  fs::create_symlink("../outside/gone", src / "gonedir");
  fs::create_symlink("a.txt", src / "inside.txt");
  // A link to its own folder: here/b.txt is b.txt by a detour that stays inside, while here/etc
  // leaves the source folder only at its second step.
  fs::create_symlink(".", src / "here");
  auto root = [](const std::string& line3) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"P\">\n" + line3 + "\n</install>\n";
  };
  const std::string out = "is a link that leads outside the source folder";
  // The message gives the source as the definition spells it and, for a link among its folders,
  // also the path up to that link: here/etc/hostname is refused at "here/etc". A linked dir is
  // told at the line of the file in it, 7 here, since the break after the dir moves that file
  // down. gonedir points out of src as well, but with its target missing it counts as dangling.
  const std::vector<Refused> cases = {
      {"relative link out", Files(kA, "<file name=\"relative.txt\" op=\"create\"/>", kC) + kTail,
       "Line 5: the source file \"relative.txt\" " + out + " (to \"../outside/secret.txt\")."},
      {"absolute link", Files(kA, "<file name=\"absolute.txt\" op=\"create\"/>", kC) + kTail,
       "Line 5: the source file \"absolute.txt\" " + out},
      {"file through a linked folder", Files(kA, "<file name=\"etc/hostname\" op=\"create\"/>", kC) + kTail,
       "Line 5: the source file \"etc/hostname\": \"etc\" " + out},
      {"linked <dir>",
       Files(kA, kB, "<dir name=\"etc\" op=\"create\">\n<file name=\"hostname\" op=\"create\"/></dir>") + kTail,
       "Line 7: the source file \"etc/hostname\": \"etc\" " + out},
      {"linked <files path> folder",
       root("<files name=\"G\" path=\"etc\" destination=\"{programfiles}/P\" enabled=\"1\"><file name=\"hostname\" "
            "op=\"create\"/></files>"),
       "Line 3: the source file \"etc/hostname\": \"etc\" " + out},
      {"linked <files path> file",
       root("<files name=\"G\" path=\"absolute.txt\" destination=\"{programfiles}/P\" enabled=\"1\"><file name=\"\" "
            "op=\"create\"/></files>"),
       "Line 3: the source file \"absolute.txt\" " + out},
      {"linked licence", root("<licence name=\"relative.txt\"/>"), "Line 3: the source file \"relative.txt\" " + out},
      {"linked image", root("<leftimage name=\"here/etc/hostname\"/>"),
       "Line 3: the source file \"here/etc/hostname\": \"here/etc\" " + out},
      {"dangling link", Files(kA, kB, "<file name=\"dangling.txt\" op=\"create\"/>") + kTail,
       "Line 6: the source file \"dangling.txt\" is a dangling link (to \"nowhere.txt\")."},
      {"dangling linked folder", Files(kA, kB, "<file name=\"gonedir/x.txt\" op=\"create\"/>") + kTail,
       "Line 6: the source file \"gonedir/x.txt\": \"gonedir\" is a dangling link (to \"../outside/gone\")."},
  };
  ExpectEachRefused(cases, {"outside"});

  // Inside the folder: a linked file is packed as the link, a file through a
  // linked folder as the file it names; nothing from outside is in the payload.
  WriteHost(
      dir_ / "setup.xml",
      Files("<file name=\"inside.txt\" op=\"create\"/>", "<file name=\"here/b.txt\" op=\"create\"/>", kC) + kTail);
  // Flag 0 stores the entries uncompressed, so their text can be looked for in the payload's
  // bytes.
  Result ok = Ekpack("library --definition setup.xml --source src --output out.dat --flags 0");
  ASSERT_EQ(ok.code, 0) << ok.err;
  const std::string payload = ReadHost(dir_ / "out.dat");
  // here/b.txt and c.txt are neighbours in the definition, so their contents meet without a gap:
  // the path through the linked folder was replaced by the bytes of b.txt.
  EXPECT_NE(payload.find("content of b.txtcontent of c.txt"), std::string::npos);
  EXPECT_NE(payload.find("link=\"a.txt\" name=\"inside.txt\""), std::string::npos);
  EXPECT_EQ(payload.find("HOSTILE"), std::string::npos);
}

TEST_F(EkpackTest, DefinitionsMissingWhatTheInstallerRequiresAreRefused) {
  // Line 2 is the root, line 3 the element under test, line 4 a group.
  auto definition = [](const std::string& root, const std::string& element, const std::string& group) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + root + "\n" + element + "\n" + group + "\n</install>\n";
  };
  const std::string root = "<install name=\"P\">";
  // {maindir} becomes a known macro only through a directory element with the id "maindir", which
  // the accepted definition at the end supplies. The refused cases have no complete one, but they
  // look just for their own message.
  const std::string group =
      "<files name=\"G\" destination=\"{maindir}\" enabled=\"1\"><file name=\"a.txt\" op=\"create\"/></files>";
  const std::vector<Refused> cases = {
      {"product name", definition("<install id=\"P\">", "<licence name=\"a.txt\"/>", group),
       "Line 2: <install> needs the attribute \"name\"."},
      {"configuration id", definition(root, "<configuration name=\"Full\">All</configuration>", group),
       "Line 3: <configuration> needs the attribute \"id\"."},
      {"configuration name", definition(root, "<configuration id=\"full\"/>", group),
       "Line 3: <configuration> needs the attribute \"name\"."},
      {"directory id", definition(root, "<directory name=\"Main\" default=\"{programfiles}/P\"/>", group),
       "Line 3: <directory> needs the attribute \"id\"."},
      {"directory default", definition(root, "<directory id=\"maindir\" name=\"Main\"/>", group),
       "Line 3: <directory> needs the attribute \"default\"."},
      {"licence name", definition(root, "<licence agreetext=\"Yes\"/>", group),
       "Line 3: <licence> needs the attribute \"name\"."},
      {"image name", definition(root, "<topimage/>", group), "Line 3: <topimage> needs the attribute \"name\"."},
      {"offered group destination",
       definition(root, "<files name=\"H\" enabled=\"0\"><file name=\"b.txt\" op=\"create\"/></files>", group),
       "Line 3: <files> needs the attribute \"destination\"."},
      {"copy destination",
       definition(root, "<files name=\"H\" destination=\"x\" enabled=\"1\">\n<copy name=\"C\" enabled=\"1\"/></files>",
                  group),
       "Line 4: <copy> needs the attribute \"destination\"."},
      {"copy without its group's name",
       definition(root, "<files destination=\"x\" enabled=\"1\">\n<copy destination=\"y\"/></files>", group),
       "Line 3: <files> needs the attribute \"name\"."},
      {"extension dst",
       definition(
           root,
           "<files name=\"H\" destination=\"x\"><copy destination=\"y\">\n<extension src=\"dll\"/></copy></files>",
           group),
       "Line 4: <extension> needs the attribute \"dst\"."},
      {"unnamed file without the group's path",
       definition(root, "<files name=\"H\" destination=\"x\" enabled=\"1\">\n<file name=\"\" op=\"create\"/></files>",
                  group),
       "Line 3: <files> needs the attribute \"path\"."},
      // Only a group's own file takes the name its "path" gives: one in a
      // folder is told at its own line, whether or not the group has a path.
      {"unnamed file in a folder",
       definition(root,
                  "<files name=\"H\" destination=\"x\" enabled=\"1\">\n<dir name=\"d\" op=\"create\">\n<file "
                  "name=\"\" op=\"create\"/></dir></files>",
                  group),
       "Line 5: a <file> without a name stands in its group, not in a <dir>."},
      {"shortcut destination", definition(root, "<shortcut name=\"S\">Open</shortcut>", group),
       "Line 3: <shortcut> needs the attribute \"destination\"."},
      {"shortcut in a folder",
       definition(root, "<shortcutdirectory name=\"D\">\n<shortcut preset=\"update\"/></shortcutdirectory>", group),
       "Line 4: <shortcut> needs the attribute \"name\"."},
      {"execute destination", definition(root, "<onsuccess>\n<execute>Run it</execute></onsuccess>", group),
       "Line 4: <execute> needs the attribute \"destination\"."},
  };
  ExpectEachRefused(cases, {});
  // What needs nothing more: a preset shortcut, a group neither enabled nor offered.
  WriteHost(dir_ / "setup.xml",
            definition(root,
                       "<directory id=\"maindir\" name=\"Main\" default=\"{programfiles}/P\"/><shortcut name=\"U\" "
                       "preset=\"uninstall\"/><files windows=\"0\"><file name=\"b.txt\" op=\"create\"/></files>",
                       group));
  Result r = Ekpack("library --definition setup.xml --source src --output out.dat");
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(EkpackTest, CommandLineMistakesGiveTheUsageOrTheRealCause) {
  WriteHost(dir_ / "setup.xml", Files(kA, kB, kC) + kTail);
  // The code tells the outcomes apart: 0 for help, 2 for a command line that does not fit the
  // usage, and 1 for one that is well formed but names a file or folder that does not exist.
  struct Case {
    std::string arguments;
    int code;
    const char* message;  // in the output (code 0) or the errors
  } cases[] = {
      {"library --help", 0, "usage: ekpack library --definition FILE --source DIR --output FILE [--flags 0|3|7]"},
      {"sfx --help", 0, "usage: ekpack sfx --program FILE --library FILE --output FILE"},
      {"library --definition setup.xml --source src --output out.dat --flags zlib", 2,
       "--flags takes 0, 3 or 7, not \"zlib\"\n\nusage: ekpack library"},
      {"library --source src --output out.dat", 2, "missing option --definition"},
      {"library --definition setup.xml --source src --output out.dat --level 9", 2, "unknown option --level"},
      {"frobnicate", 2, "unknown command frobnicate"},
      {"library --definition setup.xml --source src --output no/such/out.dat", 1,
       "--output \"no/such/out.dat\": the folder \"no/such\" does not exist"},
      {"library --definition setup.xml --source nosrc --output out.dat", 1, "--source \"nosrc\": no such folder"},
      {"sfx --program setup.xml --library missing.dat --output Setup.exe", 1,
       "--library \"missing.dat\": no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Result r = Ekpack(c.arguments);
    EXPECT_EQ(r.code, c.code);
    // Help belongs on stdout and mistakes on stderr, so the right text in the wrong stream fails
    // the case.
    EXPECT_NE((c.code == 0 ? r.out : r.err).find(c.message), std::string::npos) << r.out << r.err;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

TEST_F(EkpackTest, TheSelfExtractorRunsDirectly) {
  WriteHost(dir_ / "setup.xml", Files(kA, kB, kC) + kTail);
  // An exit code of 7 is neither success nor one of the shell's codes for a command it cannot run,
  // 126 and 127, so it shows that the packed script itself ran. Its exit line also ends the script
  // before the shell gets to the payload behind it.
  WriteHost(dir_ / "program", Program(7));
  ASSERT_EQ(Ekpack("library --definition setup.xml --source src --output payload.dat --flags 0").code, 0);
  ASSERT_EQ(Ekpack("sfx --program program --library payload.dat --output Setup.exe").code, 0);
  int rc = std::system(("'" + (dir_ / "Setup.exe").string() + "'").c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 7) << rc;
  // umask can be read only by setting it, so the second call puts the old value back at once. The
  // mask belongs to the process and is inherited by ekpack, hence the expected mode: 0755 with a
  // mask of 022, 0700 with 077.
  mode_t mask = umask(022);
  umask(mask);
  EXPECT_EQ(static_cast<unsigned>(fs::status(dir_ / "Setup.exe").permissions()), 0755u & ~mask);
}

// The self-extractor is made of one of the framework's installer programs as
// built and a payload the installer accepts, or a mirror list; anything else
// is refused, naming the option, and nothing is written.
TEST_F(EkpackTest, SfxTakesOnlyAnInstallerProgramAndAPayload) {
  WriteHost(dir_ / "setup.xml", Files(kA, kB, kC) + kTail);
  ASSERT_EQ(Ekpack("library --definition setup.xml --source src --output payload.dat").code, 0);
  ASSERT_EQ(Ekpack("keygen --public key.pub --secret key.sec").code, 0);
  ASSERT_EQ(Ekpack("sign --key key.sec --input payload.dat --output signed.dat").code, 0);
  WriteHost(dir_ / "mirrors.xml", "<mirrors ID=\"prod\"><Mirror>http://127.0.0.1:9</Mirror></mirrors>");
  WriteHost(dir_ / "nomirror.xml", "<mirrors ID=\"prod\"/>");
  // A payload packed without the packer's check, naming an element the installer does not know.
  EkXmlItem bad;
  bad.LoadFile(EkPacker::LogicalFromHost((dir_ / "setup.xml").string()));
  // The tree comes from the valid setup.xml, so this element is its only fault. Constructing the
  // item with bad as its parent is what puts it into the tree.
  new EkXmlItem(&bad, "shortcutdir");
  EkPacker::BuildLibrary(bad, EkPacker::LogicalFromHost((dir_ / "src").string()),
                         EkPacker::LogicalFromHost((dir_ / "bad.dat").string()), EkPacker::kZlib);
  // Real binaries from the build, quoted for the shell. ekpack belongs to the same framework but
  // is no installer program, so it has to be turned down as --program.
  const std::string demo = "'" + std::string(EK_BINARY_DIR) + "/examples/ek_install_demo'";
  const std::string self = "'" + std::string(EK_BINARY_DIR) + "/tools/ekpack'";
  // A program that carries a payload can serve neither as --program nor as --library; Packed.exe
  // is the input for both refusals.
  ASSERT_EQ(Ekpack("sfx --program " + demo + " --library payload.dat --output Packed.exe").code, 0);
  const std::vector<std::string> inputs = {"bad.dat",      "key.pub",    "key.sec",     "mirrors.xml",
                                           "nomirror.xml", "Packed.exe", "payload.dat", "signed.dat"};
  // signed.dat is the accepted payload.dat with a signature added, and it is refused. To get a
  // signed installer, sfx therefore comes first and sign is run on its result.
  struct Case {
    std::string program, library;
    const char* message;  // null: packed
  } cases[] = {
      {demo, "payload.dat", nullptr},
      {demo, "mirrors.xml", nullptr},
      {"program", "payload.dat", nullptr},
      {"setup.xml", "payload.dat", "--program \"setup.xml\": is none of the framework's installer programs"},
      {self, "payload.dat", "is none of the framework's installer programs"},
      {"Packed.exe", "payload.dat", "--program \"Packed.exe\": carries a payload already"},
      {demo, "setup.xml",
       "--library \"setup.xml\": reads neither as a payload library (ekpack library) nor as a mirror list"},
      {demo, "nomirror.xml", "--library \"nomirror.xml\": reads neither as a payload library"},
      {demo, "signed.dat", "--library \"signed.dat\": reads neither as a payload library"},
      {demo, "Packed.exe", "--library \"Packed.exe\": reads neither as a payload library"},
      {demo, "bad.dat",
       "--library \"bad.dat\": holds a definition the installer refuses: <shortcutdir>: the element "
       "<shortcutdir> is unknown inside <install>."},
  };
  // This script is accepted for the mark in its second line, although it is no built program;
  // setup.xml, which lacks the mark, is refused.
  WriteHost(dir_ / "program", Program(0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.library);
    const Result r = Ekpack("sfx --program " + c.program + " --library " + c.library + " --output Setup.exe");
    EXPECT_EQ(r.code, c.message == nullptr ? 0 : 1) << r.err;
    if (c.message != nullptr) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    std::vector<std::string> left = inputs;
    if (c.message == nullptr) left.push_back("Setup.exe");
    std::vector<std::string> found = Leftovers();
    std::sort(found.begin(), found.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(found, left);
    // Without this the output of one case would still be there for the next and would count as
    // written by a refused run.
    fs::remove(dir_ / "Setup.exe");
  }
}

// What sign writes keeps the input's mode; a signed installer (as the mirror
// downloader fetches it) still runs and its payload is still found.
TEST_F(EkpackTest, SignKeepsTheModeAndASignedInstallerStillRuns) {
  ASSERT_EQ(Ekpack("keygen --public key.pub --secret key.sec").code, 0);
  WriteHost(dir_ / "setup.xml", Files(kA, kB, kC) + kTail);
  WriteHost(dir_ / "program", Program(7));
  ASSERT_EQ(Ekpack("library --definition setup.xml --source src --output payload.dat --flags 0").code, 0);
  ASSERT_EQ(Ekpack("sfx --program program --library payload.dat --output Setup.exe").code, 0);
  // Taken before signing: the signature must not change what list finds in the program.
  const std::string listed = Ekpack("list Setup.exe").out;
  ASSERT_EQ(Ekpack("sign --key key.sec --input Setup.exe --output Signed.exe").code, 0);
  EXPECT_EQ(fs::status(dir_ / "Signed.exe").permissions(), fs::status(dir_ / "Setup.exe").permissions());
  // Signing adds 72 bytes and nothing else, whatever the size of the input; the payload signed in
  // place below grows by the same number.
  EXPECT_EQ(fs::file_size(dir_ / "Signed.exe"), fs::file_size(dir_ / "Setup.exe") + 72);
  const int rc = std::system(("'" + (dir_ / "Signed.exe").string() + "'").c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 7) << rc;
  EXPECT_EQ(Ekpack("list Signed.exe").out, listed);

  // Each mode is compared whole, so the umask may not take bits away from it. signed.dat is
  // removed at the end of a round so that the next one creates it anew and cannot simply keep the
  // mode of an existing file. The last round leaves payload.dat at 0600, the mode that signing in
  // place has to keep further down.
  for (unsigned mode : {0640u, 0755u, 0600u}) {
    SCOPED_TRACE(mode);
    fs::permissions(dir_ / "payload.dat", static_cast<fs::perms>(mode));
    ASSERT_EQ(Ekpack("sign --key key.sec --input payload.dat --output signed.dat").code, 0);
    EXPECT_EQ(static_cast<unsigned>(fs::status(dir_ / "signed.dat").permissions()), mode);
    fs::remove(dir_ / "signed.dat");
  }
  const auto size = fs::file_size(dir_ / "payload.dat");
  ASSERT_EQ(Ekpack("sign --key key.sec --input payload.dat").code, 0);  // in place
  EXPECT_EQ(fs::file_size(dir_ / "payload.dat"), size + 72);
  EXPECT_EQ(static_cast<unsigned>(fs::status(dir_ / "payload.dat").permissions()), 0600u);
  // A run writes its output under a name with .ekpack-part first, so such a name in the folder
  // would mean that a run did not finish or clean up.
  for (const std::string& name : Leftovers()) EXPECT_EQ(name.find(".ekpack-part"), std::string::npos) << name;
}

// Signing that cannot break what it signs: a second trailer is refused, a
// secret key is never replaced unasked, and verify tells a good signature
// from a missing or foreign one by its exit code.
TEST_F(EkpackTest, SigningTwiceAndKeysOverKeysAreRefusedAndVerifyTellsTheKey) {
  ASSERT_EQ(Ekpack("keygen --public key.pub --secret key.sec").code, 0);
  ASSERT_EQ(Ekpack("keygen --public other.pub --secret other.sec").code, 0);
  const std::string publicKey = ReadHost(dir_ / "key.pub"), secretKey = ReadHost(dir_ / "key.sec");
  // new.pub is a free name, but it must not appear when the secret half is refused: a public key
  // would lie there whose secret key was never kept.
  Result r = Ekpack("keygen --public new.pub --secret key.sec");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("the secret key \"key.sec\" exists already"), std::string::npos) << r.err;
  EXPECT_EQ(ReadHost(dir_ / "key.sec"), secretKey);
  EXPECT_FALSE(fs::exists(dir_ / "new.pub"));
  // With --force a pair may replace an existing one. The comparison is with key.pub, not with the
  // old other.pub: it shows that the two pairs differ, which the verify case with other.pub relies
  // on.
  ASSERT_EQ(Ekpack("keygen --public other.pub --secret other.sec --force").code, 0);
  EXPECT_NE(ReadHost(dir_ / "other.pub"), publicKey);

  WriteHost(dir_ / "setup.xml", Files(kA, kB, kC) + kTail);
  WriteHost(dir_ / "program", Program(7));
  ASSERT_EQ(Ekpack("library --definition setup.xml --source src --output payload.dat --flags 0").code, 0);
  ASSERT_EQ(Ekpack("sfx --program program --library payload.dat --output Setup.exe").code, 0);
  const std::string listed = Ekpack("list Setup.exe").out;
  ASSERT_EQ(Ekpack("sign --key key.sec --input Setup.exe").code, 0);
  const std::string signedOnce = ReadHost(dir_ / "Setup.exe");
  // Once in place with the same key, once with another key and an output of its own. Neither the
  // other key nor the other name makes a second signature acceptable, and the input stays as it
  // was after the first.
  for (const char* again :
       {"sign --key key.sec --input Setup.exe", "sign --key other.sec --input Setup.exe --output Twice.exe"}) {
    SCOPED_TRACE(again);
    r = Ekpack(again);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("\"Setup.exe\" is signed already"), std::string::npos) << r.err;
    EXPECT_EQ(ReadHost(dir_ / "Setup.exe"), signedOnce);
    EXPECT_FALSE(fs::exists(dir_ / "Twice.exe"));
  }
  EXPECT_EQ(Ekpack("list Setup.exe").out, listed);

  // Byte 10 is the # that starts the script's second line, behind the nine characters of #!/bin/sh
  // and a line feed. Changing its lowest bit keeps the file's size and the signature as they were,
  // so verify finds a signature and has to notice the change from the content.
  std::string flipped = signedOnce;
  flipped[10] = static_cast<char>(flipped[10] ^ 1);
  WriteHost(dir_ / "Flipped.exe", flipped);
  // 1 means that the signature or the key does not serve, 2 that an argument is missing. In one
  // case key.sec is handed in as the public key, to show that the secret file is not taken for the
  // public one.
  struct Case {
    std::string arguments;
    int code;
    const char* message;  // on stdout (code 0) or stderr
  } cases[] = {
      {"verify Setup.exe key.pub", 0, "\"Setup.exe\": good signature ("},
      {"verify Setup.exe other.pub", 1, "the signature of \"Setup.exe\" does not match the key"},
      {"verify Flipped.exe key.pub", 1, "the signature of \"Flipped.exe\" does not match the key"},
      {"verify payload.dat key.pub", 1, "\"payload.dat\" carries no signature"},
      {"verify Setup.exe key.sec", 1, "no public key (64 hexadecimal digits) in \"key.sec\""},
      {"verify Setup.exe missing.pub", 1, "\"missing.pub\": no such file"},
      {"verify Setup.exe", 2, "verify takes FILE and PUBLICKEY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    r = Ekpack(c.arguments);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE((c.code == 0 ? r.out : r.err).find(c.message), std::string::npos) << r.out << r.err;
  }
}

// What is not a regular file is refused before a byte of it is read (a FIFO
// without a writer, a device that never ends); one key file for both halves
// of a pair is refused; a run ended by a signal while it writes (here the file
// size limit's) leaves no partial output. Nothing is written by any of them.
TEST_F(EkpackTest, SignVerifyAndKeygenTakeRegularFilesAndLeaveNoPartialOutput) {
  ASSERT_EQ(Ekpack("keygen --public key.pub --secret key.sec").code, 0);
  // A plain open for reading blocks on a FIFO that has no writer, so a tool that opened it that
  // way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  // 1 MiB, far more than the 65536 bytes allowed to the limited run, so the limit strikes while
  // the signed output is being written.
  WriteHost(dir_ / "big", std::string(1 << 20, 'x'));
  ASSERT_EQ(Ekpack("sign --key key.sec --input src/a.txt --output signed.dat").code, 0);
  fs::create_directories(dir_ / "sub");
  const bool prlimit = fs::exists("/usr/bin/prlimit");
  // Going over --fsize raises SIGXFSZ, whose default action also writes a core file. --core=0
  // prevents that, as a core file in the folder would be counted among the things the run left.
  const std::string limited = "/usr/bin/prlimit --core=0 --fsize=";
  const std::string notRegular = "\": it is not a regular file (a folder, a device or a FIFO)";
  // Comparing the text of two paths does not tell whether they name one file: ./X and sub/../X are
  // both X, even while X does not exist yet. --force permits replacing a key, but not writing both
  // halves to one file.
  struct Case {
    const char* what;
    std::string arguments;
    std::string message;  // on stderr; empty: ended by a signal
    std::string prefix = "";
  } cases[] = {
      {"a FIFO to sign", "sign --key key.sec --input fifo --output out.dat", "cannot read \"fifo" + notRegular},
      {"a device to sign", "sign --key key.sec --input /dev/zero --output out.dat",
       "cannot read \"/dev/zero" + notRegular},
      {"an empty device to sign", "sign --key key.sec --input /dev/null --output out.dat",
       "cannot read \"/dev/null" + notRegular},
      {"a FIFO as the secret key", "sign --key fifo --input src/a.txt --output out.dat",
       "cannot read \"fifo" + notRegular},
      {"a FIFO to verify", "verify fifo key.pub", "cannot read \"fifo" + notRegular},
      {"a device to verify", "verify /dev/zero key.pub", "cannot read \"/dev/zero" + notRegular},
      {"a FIFO as the public key", "verify signed.dat fifo", "cannot read \"fifo" + notRegular},
      {"one path for both keys", "keygen --public X --secret X",
       "the public and the secret key would be one file (\"X\"): give each its own"},
      {"one file by two paths", "keygen --public ./X --secret X --force", "would be one file"},
      {"one file through a folder", "keygen --public sub/../X --secret X --force", "would be one file"},
      {"an existing key by two paths", "keygen --public ./key.pub --secret key.pub --force", "would be one file"},
      {"a signed file cut short by the size limit", "sign --key key.sec --input big --output out.dat", "",
       limited + "65536"},
      {"a secret key cut short by the size limit", "keygen --public new.pub --secret new.sec", "", limited + "64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.prefix.empty() && !prlimit) continue;
    const std::vector<std::string> before = Leftovers();
    // The contents are compared as well as the names: the case that gives key.pub for both halves
    // with --force could destroy a key without changing the list of names.
    const std::string keys = ReadHost(dir_ / "key.pub") + ReadHost(dir_ / "key.sec");
    const Result r = Ekpack(c.arguments, c.prefix);
    // A run ended by the signal may give -1 or a code of the shell, so only the cases with a
    // message can ask for exactly 1.
    EXPECT_NE(r.code, 0);
    if (!c.message.empty()) {
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    std::vector<std::string> after = Leftovers();
    std::sort(after.begin(), after.end());
    std::vector<std::string> expected = before;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
    EXPECT_EQ(ReadHost(dir_ / "key.pub") + ReadHost(dir_ / "key.sec"), keys);
  }
}

namespace {

TEST_F(EkpackTest, ListShowsEveryEntryOfALibraryOrAPackedProgramUnderAHeader) {
  WriteHost(dir_ / "setup.xml", Files(kA, kB, kC) + kTail);
  WriteHost(dir_ / "program", Program(0));
  ASSERT_EQ(Ekpack("library --definition setup.xml --source src --output payload.dat --flags 0").code, 0);
  ASSERT_EQ(Ekpack("sfx --program program --library payload.dat --output Setup.exe").code, 0);
  // Raw entries: stored as large as they are.
  const std::string expected =
      "PATH     SIZE  STORED  MD5\n"
      "G/a.txt    16      16  " +
      MD5OfData("content of a.txt", 16).Utf8() +
      "\n"
      "G/b.txt    16      16  " +
      MD5OfData("content of b.txt", 16).Utf8() +
      "\n"
      "G/c.txt    16      16  " +
      MD5OfData("content of c.txt", 16).Utf8() + "\n";
  // One expectation serves both files, so list has to find the payload inside a program and show
  // it exactly like a bare one.
  for (const char* file : {"payload.dat", "Setup.exe"}) {
    SCOPED_TRACE(file);
    Result r = Ekpack(std::string("list ") + file);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    r = Ekpack(std::string("list --json ") + file);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 2), "[\n");
    EXPECT_NE(r.out.find("{\"path\": \"G/b.txt\", \"size\": 16, \"stored\": 16, \"md5\": \"" +
                         MD5OfData("content of b.txt", 16).Utf8() + "\"}"),
              std::string::npos)
        << r.out;
  }
  // bzip2: the stored sizes differ from the sizes.
  ASSERT_EQ(Ekpack("library --definition setup.xml --source src --output packed.dat --flags 7").code, 0);
  const Result packed = Ekpack("list packed.dat");
  // The same paths give the same header. Contents of 16 bytes are too short to come out of bzip2
  // at 16 bytes again, so no row may show 16 twice.
  EXPECT_EQ(packed.out.substr(0, packed.out.find('\n')), "PATH     SIZE  STORED  MD5");
  EXPECT_EQ(packed.out.find("    16      16  "), std::string::npos) << packed.out;
}

// The entries are stored in the definition's order, the licence and images
// among the groups, each listed where the installer puts it: folders nested,
// sources below a group's "path", folders left out by
// "ignoresubdirs" down to the first with a ".", names in their normal form,
// files only deleted or left stored nowhere.
TEST_F(EkpackTest, EntriesAreStoredInTheDefinitionsOrderAndListedWhereTheyInstall) {
  // gone.txt and kept.txt are in the definition but are not made here: entries to delete or to
  // leave need no source.
  for (const char* name :
       {"doc/x/deep.txt", "lib/Big.vst/inner/p.dll", "lib/notes/n.txt", "bin/tool.dll", "licence.txt"})
    WriteHost(dir_ / "src" / name, std::string("bytes of ") + name);
  // The images are TGAs of one pixel, of two colours.
  for (const char* name : {"top.tga", "left.tga"}) {
    // The 18 bytes are a TGA header: type 2 is uncompressed true colour, bytes 12 and 14 are the
    // low bytes of width and height, 1 each, and byte 16 is the depth of 24 bits. One pixel
    // therefore takes three bytes, the first letter of the name and "00", which makes a file of 21
    // bytes.
    std::string tga(18, '\0');
    tga[2] = 2, tga[12] = 1, tga[14] = 1, tga[16] = 24;
    WriteHost(dir_ / "src" / name, tga + name[0] + "00");
  }
  WriteHost(dir_ / "setup.xml",
            "<install name=\"P\">\n"
            "<topimage name=\"top.tga\"/>\n"
            "<files name=\"Docs\" destination=\"{programfiles}/P\" enabled=\"1\">"
            "<dir name=\"doc\" op=\"create\"><dir name=\"x\" op=\"create\">"
            "<file name=\"deep.txt\" op=\"create\"/><file name=\"gone.txt\" op=\"delete\"/></dir></dir>"
            "<file name=\"./a.txt\" op=\"update\"/><file name=\"kept.txt\" op=\"leave\"/></files>\n"
            "<licence name=\"licence.txt\" agreetext=\"I agree\"/>\n"
            "<files name=\"Plug-in\" destination=\"{programfiles}/Q\" enabled=\"1\" ignoresubdirs=\"1\">"
            "<dir name=\"lib\" op=\"create\"><dir name=\"Big.vst\" op=\"create\"><dir name=\"inner\" op=\"create\">"
            "<file name=\"p.dll\" op=\"create\"/></dir></dir>"
            "<dir name=\"notes\" op=\"create\"><file name=\"n.txt\" op=\"create\"/></dir></dir></files>\n"
            "<files name=\"Tool\" path=\"bin\" destination=\"{programfiles}/R\" enabled=\"1\">"
            "<file name=\"tool.dll\" op=\"create\"/></files>\n"
            "<leftimage name=\"left.tga\"/>\n"
            "</install>\n");
  ASSERT_EQ(Ekpack("library --definition setup.xml --source src --output payload.dat --flags 0").code, 0)
      << ReadHost(dir_ / "stderr");
  const Result r = Ekpack("list payload.dat");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> places;
  std::istringstream lines(r.out);
  // The header line goes into places first and is erased below. A row is cut at its first space,
  // so this works only for paths without spaces.
  std::getline(lines, places.emplace_back());
  for (std::string line; std::getline(lines, line);) places.push_back(line.substr(0, line.find(' ')));
  places.erase(places.begin());
  // In Plug-in, lib has no "." in its name and is dropped, while Big.vst has one and is kept with
  // the folder below it. notes is dropped as well, which puts n.txt directly under the group. The
  // path "bin" leads to the source of tool.dll but does not show in the listed place, and
  // "./a.txt" is listed without its "./".
  EXPECT_EQ(places,
            (std::vector<std::string>{"top.tga", "Docs/doc/x/deep.txt", "Docs/a.txt", "licence.txt",
                                      "Plug-in/Big.vst/inner/p.dll", "Plug-in/n.txt", "Tool/tool.dll", "left.tga"}))
      << r.out;
}

TEST_F(EkpackTest, IndexedResourcesFillTheirEntriesOrWriteNothing) {
  WriteHost(dir_ / "skin.xml",
            "<ekstyle iconcolor=\"000000FF\"><resources>"
            "<resource id=\"a\" file=\"src/a.txt\" hotx=\"3\"/>"
            "<resource id=\"b\" file=\"src/b.txt\" compressed=\"1\"/>"
            "</resources><fonts/></ekstyle>");
  Result r = Ekpack("resources --index skin.xml --output skin.ekrf");
  ASSERT_EQ(r.code, 0) << r.err;
  Result list = Ekpack("list skin.ekrf");
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out.substr(0, list.out.find('\n')), "ID OFFSET SIZE COMPRESSED");
  // a starts at offset 0 and keeps its 16 bytes, so b has to start at 16. The size of b is left
  // open here because it is compressed.
  EXPECT_NE(list.out.find("a 0 16 0"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("b 16 "), std::string::npos) << list.out;
  fs::remove(dir_ / "skin.ekrf");

  WriteHost(dir_ / "bad.xml",
            "<ekstyle><resources><resource id=\"a\" file=\"src/a.txt\"/>"
            "<resource id=\"lost\" file=\"src/lost.tga\"/></resources></ekstyle>");
  // The first resource is found and only the second is missing, so this run shows that a good
  // beginning does not leave a partial file. The next run is given the same output name, and the
  // last check covers both.
  r = Ekpack("resources --index bad.xml --output bad.ekrf");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Source file of resource lost not found (src/lost.tga)."), std::string::npos) << r.err;
  WriteHost(dir_ / "nofile.xml", "<ekstyle><resources><resource id=\"bare\"/></resources></ekstyle>");
  r = Ekpack("resources --index nofile.xml --output bad.ekrf");
  EXPECT_NE(r.err.find("Resource bare names no source file."), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "bad.ekrf"));
}

}  // namespace

// Names are the file system's: folders and files that differ only in case
// are two entries of one group and are packed and listed each under its own
// name. An update's or a package's group may be empty (its groups pair with
// the installation's by position); a whole product's may not.
TEST_F(EkpackTest, CaseTwinsPackAndAnUpdatesEmptyGroupsAreAccepted) {
  // Needs a file system that tells case apart: elsewhere Readme.txt and readme.txt would be one
  // file, holding the content written last.
  for (const char* name : {"Sys/A.pm", "sys/b.pm", "Readme.txt", "readme.txt"})
    WriteHost(dir_ / "src" / name, std::string("content of ") + name);
  const std::string twins =
      "<dir name=\"Sys\" op=\"create\"><file name=\"A.pm\" op=\"create\"/></dir>"
      "<dir name=\"sys\" op=\"create\"><file name=\"b.pm\" op=\"create\"/></dir>"
      "<file name=\"Readme.txt\" op=\"create\"/><file name=\"readme.txt\" op=\"create\"/>";
  auto product = [](const std::string& information, const std::string& groups) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"P\">\n" + information + groups + "</install>\n";
  };
  auto group = [](const std::string& name, const std::string& entries) {
    return "<files name=\"" + name + "\" destination=\"{programfiles}/P\" enabled=\"1\">" + entries + "</files>\n";
  };
  // The updateinformation element makes a definition an update, and with package="1" a package.
  // Both are free of the rule that a group has to hold an entry: an empty group B passes in the
  // update and is refused in the whole product.
  const std::string update = "<updateinformation name=\"P 2\" time=\"2026-12-20 12:00:00\">Two</updateinformation>\n";
  const std::string package =
      "<updateinformation name=\"P extras\" time=\"2026-12-20 12:00:00\" package=\"1\">More</updateinformation>\n";
  const struct {
    const char* what;
    std::string xml;
    const char* refusal;  // empty: packed
  } cases[] = {
      {"case twins in one group", product("", group("G", twins)), ""},
      {"an update's first and last groups, two empty between",
       product(update, group("A", kA) + group("B", "") + group("C", "") + group("D", kB)), ""},
      {"a package's empty group", product(package, group("A", "") + group("B", kC)), ""},
      {"a product's empty group", product("", group("A", kA) + group("B", "")),
       "the group \"B\" holds no <file> or <dir>: it would install nothing."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHost(dir_ / "setup.xml", c.xml);
    const Result r = Ekpack("library --definition setup.xml --source src --output out.dat --flags 0");
    if (*c.refusal != 0) {
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    // The payload the tool wrote is one the installer reads back.
    WriteHost(dir_ / "program", Program(0));
    // sfx turns down a library whose definition the installer would refuse, so it serves here as
    // the reader of what library wrote.
    const Result sfx = Ekpack("sfx --program program --library out.dat --output Setup.exe");
    EXPECT_EQ(sfx.code, 0) << sfx.err;
  }
  WriteHost(dir_ / "setup.xml", product("", group("G", twins)));
  ASSERT_EQ(Ekpack("library --definition setup.xml --source src --output out.dat --flags 0").code, 0);
  const Result list = Ekpack("list out.dat");
  ASSERT_EQ(list.code, 0) << list.err;
  // The space at the end makes the path stop there, and the search minds the case, so each twin
  // has to have a row of its own.
  for (const char* name : {"G/Sys/A.pm ", "G/sys/b.pm ", "G/Readme.txt ", "G/readme.txt "})
    EXPECT_NE(list.out.find(name), std::string::npos) << name << "\n" << list.out;
}

// Names of one file (hard links) are stored once; a later name in the same
// group with the same mode is packed as a second name of the first
// ("hardlink", its path in the group) and listed as such, one in another
// group or with a mode of its own only shares the bytes.
TEST_F(EkpackTest, HardLinkedNamesOfOneGroupArePackedAsSecondNames) {
  const fs::path src = dir_ / "src";
  WriteHost(src / "bin" / "perl", "interpreter");
  // The mode belongs to the file and not to a name, so the three names linked below have 0755 as
  // well, and the same content.
  fs::permissions(src / "bin" / "perl", static_cast<fs::perms>(0755));
  fs::create_hard_link(src / "bin" / "perl", src / "bin" / "perl5");
  fs::create_hard_link(src / "bin" / "perl", src / "moded");
  fs::create_hard_link(src / "bin" / "perl", src / "other");
  WriteHost(dir_ / "setup.xml",
            kHead +
                "<dir name=\"bin\" op=\"create\"><file name=\"perl\" op=\"create\"/><file name=\"perl5\" "
                "op=\"create\"/></dir><file name=\"moded\" op=\"create\" mode=\"700\"/></files>\n"
                "<files name=\"H\" destination=\"{programfiles}/Q\" enabled=\"1\"><file name=\"other\" "
                "op=\"create\"/></files>\n</install>\n");
  // The second name's "hardlink" is in the index; one file's bytes are stored.
  Result r = Ekpack("library --definition setup.xml --source src --output payload.dat --flags 0");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string payload = ReadHost(dir_ / "payload.dat");
  EXPECT_EQ(payload.find("interpreter"), payload.rfind("interpreter"));
  EXPECT_NE(payload.find("hardlink=\"bin/perl\""), std::string::npos);
  // Searching on from one byte behind the first hit finds no other, so only perl5 becomes a second
  // name. moded asks for a mode of its own, 700, and other is in the group H.
  EXPECT_EQ(payload.find("hardlink=\"bin/perl\"", payload.find("hardlink=\"bin/perl\"") + 1), std::string::npos);
  const std::string md5 = MD5OfData("interpreter", 11).Utf8();
  r = Ekpack("list payload.dat");
  ASSERT_EQ(r.code, 0) << r.err;
  // The longest path entry, "G/bin/perl5 => G/bin/perl" with 25 characters, sets the width of the
  // column, again plus two. The bytes count as stored in the first row only, 11 there and 0 in the
  // three others, while size and MD5 describe the whole content in each row.
  std::string expected = "PATH                       SIZE  STORED  MD5\n";
  for (const char* line : {"G/bin/perl                   11      11  ", "G/bin/perl5 => G/bin/perl    11       0  ",
                           "G/moded                      11       0  ", "H/other                      11       0  "})
    expected += line + md5 + "\n";
  EXPECT_EQ(r.out, expected);
  r = Ekpack("list --json payload.dat");
  ASSERT_EQ(r.code, 0) << r.err;
  // JSON keeps the name and the one it repeats in two fields, path and hardlink, where the table
  // joins them with an arrow.
  EXPECT_NE(r.out.find("{\"path\": \"G/bin/perl5\", \"size\": 11, \"stored\": 0, \"md5\": \"" + md5 +
                       "\", \"hardlink\": \"G/bin/perl\"}"),
            std::string::npos)
      << r.out;
}
