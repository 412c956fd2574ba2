/*
 * Exercises the ekos file layer against a real scratch directory: drive-letter paths are resolved,
 * mapped to host paths and back, and then used to open, move, list and delete files, to start
 * programs and to fetch shell icons. The tests set up and check files through host paths and act
 * through logical ones, so a wrong mapping shows as a missing or misplaced file. Drive map,
 * current directory, environment and last error are shared by the whole process, so the fixture
 * resets the drive map around each test, and an error is checked right after the call that set it.
 */
#include "os/ek_os.h"
#include "os/ek_os_files.h"
#include "os/ek_os_gdi.h"
#include "os/ek_os_process.h"
#include "os/ek_os_shell_icon.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

using EkTest::ReadHost;
using EkTest::WriteHost;

// A scratch directory mapped as drive T:, with EK_SYSROOT and EK_DRIVES unset.
class OsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before being cleared, so that TearDown can give later tests the environment they
    // started with.
    Save("EK_SYSROOT", &savedSysroot_, &hadSysroot_);
    Save("EK_DRIVES", &savedDrives_, &hadDrives_);
    unsetenv("EK_SYSROOT");
    unsetenv("EK_DRIVES");
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ek_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Drops mappings made by earlier tests, once the environment is cleared; T: is added
    // afterwards because a reset would remove it.
    ekos::ResetDriveMap();
    ekos::MapDrive('T', root_);
  }
  void TearDown() override {
    ekos::ResetDriveMap();
    std::error_code ec;
    // A test may leave entries without write permission; a folder in that state could not be
    // emptied. Errors go to ec, so a failed walk does not throw out of TearDown.
    for (auto& e : fs::recursive_directory_iterator(root_, ec)) chmod(e.path().c_str(), 0755);
    fs::remove_all(root_, ec);
    Restore("EK_SYSROOT", savedSysroot_, hadSysroot_);
    Restore("EK_DRIVES", savedDrives_, hadDrives_);
  }
  // Keeps whether the variable was set apart from its value: one set to "" and one not set at all
  // would otherwise look alike, and Restore could not tell setenv from unsetenv.
  static void Save(const char* name, std::string* value, bool* had) {
    const char* v = std::getenv(name);
    *had = v != nullptr;
    if (v != nullptr) *value = v;
  }
  static void Restore(const char* name, const std::string& value, bool had) {
    if (had)
      setenv(name, value.c_str(), 1);
    else
      unsetenv(name);
  }

  std::string root_;
  std::string savedSysroot_, savedDrives_;
  bool hadSysroot_ = false, hadDrives_ = false;
};

TEST_F(OsFiles, ResolvesLogicalPathsLexicallyWithinTheDrive) {
  ASSERT_TRUE(ekos::SetCurrentDirectory("T:/"));
  ASSERT_TRUE(ekos::CreateDirectory("T:/work"));
  // The relative cases below start from T:/work. For "../../x" the first step up reaches T: and
  // the second has nowhere to go, which gives T:/x.
  ASSERT_TRUE(ekos::SetCurrentDirectory("work"));
  EXPECT_EQ(ekos::CurrentDirectory(), "T:/work");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\Temp\\", "C:/Temp"},
      {"c:", "C:"},
      {"C:/a/./b/../c", "C:/a/c"},
      {"C:/../../etc", "C:/etc"},
      {"sub\\file.txt", "T:/work/sub/file.txt"},
      {"../../x", "T:/x"},
      {"/rooted", "C:/rooted"},  // POSIX form: always on C:
      {"D:/Program Files/App", "D:/Program Files/App"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(ekos::ResolveLogical(c.in, &out)) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
  std::string out;
  EXPECT_FALSE(ekos::ResolveLogical("", &out));
  // A failed change leaves the current directory as it was.
  EXPECT_FALSE(ekos::SetCurrentDirectory("T:/missing"));
  EXPECT_EQ(ekos::CurrentDirectory(), "T:/work");
}

TEST_F(OsFiles, MapsDrivesToHostDirectoriesAndBack) {
  std::string host;
  ASSERT_TRUE(ekos::HostPath("t:\\a\\b", &host));
  EXPECT_EQ(host, root_ + "/a/b");
  // The steps up are used up at the drive's root before the host directory is put in front, so the
  // result stays below root_ and is not the host's /etc/passwd.
  ASSERT_TRUE(ekos::HostPath("T:/../../../etc/passwd", &host));
  EXPECT_EQ(host, root_ + "/etc/passwd");
  ASSERT_TRUE(ekos::HostPath("C:/opt/x", &host));
  EXPECT_EQ(host, "/opt/x");
  EXPECT_FALSE(ekos::HostPath("Q:/x", &host));
  EXPECT_EQ(ekos::LastError(), ENOENT);

  // The longest covering drive wins; C: covers everything else.
  std::string logical;
  ASSERT_TRUE(ekos::LogicalFromHost(root_ + "/dir/file.txt", &logical));
  EXPECT_EQ(logical, "T:/dir/file.txt");
  ASSERT_TRUE(ekos::LogicalFromHost(root_, &logical));
  EXPECT_EQ(logical, "T:");
  ASSERT_TRUE(ekos::LogicalFromHost("/usr/bin/../lib", &logical));
  EXPECT_EQ(logical, "C:/usr/lib");

  EXPECT_EQ(ekos::LogicalDrives(), (std::vector<std::string>{"C:", "T:"}));
  // Takes effect without a reset of the drive map. The entry without "=" is passed over, and a
  // drive may be written "D" or "E:".
  setenv("EK_DRIVES", ("D=" + root_ + "/d;bogus;E:=" + root_).c_str(), 1);
  EXPECT_EQ(ekos::LogicalDrives(), (std::vector<std::string>{"C:", "D:", "E:", "T:"}));
  EXPECT_TRUE(ekos::DriveAccessible('t'));
  EXPECT_FALSE(ekos::DriveAccessible('D'));  // its directory does not exist
  // An empty directory removes the drive. With C: gone, no drive covers /usr/lib and the lookup
  // back fails.
  ekos::MapDrive('C', "");
  EXPECT_EQ(ekos::LogicalDrives(), (std::vector<std::string>{"D:", "E:", "T:"}));
  EXPECT_FALSE(ekos::LogicalFromHost("/usr/lib", &logical));
}

// Paths shown and typed are POSIX: C: from "/", another drive below its host
// directory, the host root's drive (the program's own when C: is moved) below
// "/"; typed "/..." lies on C: unless another drive's directory holds it.
TEST_F(OsFiles, ShowsAndTakesPathsInPosixForm) {
  const std::string sysroot = root_ + "/sys";
  ASSERT_EQ(mkdir(sysroot.c_str(), 0755), 0);
  struct Case {
    const char* logical;
    std::string shown;
    std::string typedBack;  // what the shown form reads as
  };
  // The table is the same in both rounds: moving C: to another host directory must not change how
  // its paths are shown or typed.
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "EK_SYSROOT set" : "no EK_SYSROOT");
    if (moved)
      setenv("EK_SYSROOT", sysroot.c_str(), 1);
    else
      unsetenv("EK_SYSROOT");
    // Each round starts from a clean map under its own EK_SYSROOT; the drives are mapped again
    // after the reset.
    ekos::ResetDriveMap();
    ekos::MapDrive('D', root_ + "/d");
    ekos::MapDrive('Z', "/");
    // Makes the relative entries "opt" and "sub" resolve on C:, whatever directory an earlier test
    // or round left current.
    ASSERT_TRUE(ekos::SetCurrentDirectory("C:"));
    const Case cases[] = {
        {"C:", "/", "C:"},
        {"c:\\opt\\My Synth\\", "/opt/My Synth", "C:/opt/My Synth"},
        {"C:/usr/local/lib/VST3/a/../b.so", "/usr/local/lib/VST3/b.so", "C:/usr/local/lib/VST3/b.so"},
        {"D:", root_ + "/d", "D:"},
        {"D:/presets/x.ekp", root_ + "/d/presets/x.ekp", "D:/presets/x.ekp"},
        // The host root is shown as it is; typed, "/" means C:.
        {"Z:/etc/hosts", "/etc/hosts", "C:/etc/hosts"},
        {"opt", "/opt", "C:/opt"},
    };
    for (const Case& c : cases) {
      const std::string shown = ekos::DisplayPath(c.logical);
      EXPECT_EQ(shown, c.shown) << c.logical;
      EXPECT_EQ(shown.find(':'), std::string::npos) << c.logical;
      std::string back;
      ASSERT_TRUE(ekos::LogicalFromTyped(shown, &back)) << shown;
      EXPECT_EQ(back, c.typedBack) << shown;
    }
    // Typed drive forms are still taken; blanks around a typed path go.
    const std::pair<const char*, const char*> typedCases[] = {
        {"C:/opt/My Synth", "C:/opt/My Synth"},
        {"  /opt/My Synth ", "C:/opt/My Synth"},
        {"d:\\x", "D:/x"},
        {"/a/../../b", "C:/b"},
        {"sub", "C:/sub"},
    };
    for (const auto& [in, out] : typedCases) {
      std::string logical;
      ASSERT_TRUE(ekos::LogicalFromTyped(in, &logical)) << in;
      EXPECT_EQ(logical, out) << in;
    }
    std::string logical;
    EXPECT_FALSE(ekos::LogicalFromTyped("  ", &logical));
    EXPECT_EQ(ekos::DisplayPath(""), "");
  }
}

TEST_F(OsFiles, SysrootConfinesDriveCAndTheStandardFolders) {
  std::string sysroot = root_ + "/sys";
  ASSERT_EQ(mkdir(sysroot.c_str(), 0755), 0);
  setenv("EK_SYSROOT", sysroot.c_str(), 1);
  std::string host;
  ASSERT_TRUE(ekos::HostPath("C:", &host));
  EXPECT_EQ(host, sysroot);
  ASSERT_TRUE(ekos::HostPath("C:/../../tmp/x", &host));
  EXPECT_EQ(host, sysroot + "/tmp/x");
  std::string logical;
  // Neither the sysroot nor T: holds /usr/lib, so it has no logical name here.
  EXPECT_FALSE(ekos::LogicalFromHost("/usr/lib", &logical));
  EXPECT_EQ(ekos::CurrentDirectory(), "C:");  // the test's own directory is outside

  std::set<std::string> seen;
  // Kinds 0 to 14 exist and 15 is the first one refused. A new kind has to move both this bound
  // and the last check.
  for (int kind = 0; kind <= 14; ++kind) {
    std::string folder;
    ASSERT_TRUE(ekos::StandardFolder(kind, &folder)) << kind;
    EXPECT_EQ(folder.compare(0, 3, "C:/"), 0) << folder;
    ASSERT_TRUE(ekos::HostPath(folder, &host));
    // Comparing one character more than the sysroot's length takes in the slash, so a neighbour
    // such as "/sys2" would not pass.
    EXPECT_EQ(host.compare(0, sysroot.size() + 1, sysroot + "/"), 0) << kind << " " << host;
    seen.insert(folder);
  }
  // Some kinds may share a folder, so the test asks for ten different ones and not fifteen.
  EXPECT_GE(seen.size(), 10u);
  std::string folder;
  EXPECT_FALSE(ekos::StandardFolder(15, &folder));
}

TEST_F(OsFiles, StandardFoldersFollowTheUserDirectories) {
  std::string saveHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  std::string home = root_ + "/home";
  setenv("HOME", home.c_str(), 1);
  // These two take precedence over the defaults below HOME, so they have to be unset for the
  // expected paths to hold.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  fs::create_directories(home + "/.config");
  // One entry starts with $HOME, which has to be expanded, and the other is absolute and is taken
  // as it stands. They show up as kinds 11 and 3 in the table.
  WriteHost(home + "/.config/user-dirs.dirs",
            "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  // Kind 4 depends on who runs the test: /opt where that user may write to it, otherwise a folder
  // below HOME.
  struct Case {
    int kind;
    std::string path;
  } cases[] = {
      {0, "C:/usr/local/share"},
      {1, "C:" + home + "/.local/share"},
      {3, "C:/srv/docs"},
      {4, ekos::MayWriteFolder("/opt") ? "C:/opt" : "C:" + home + "/.local/opt"},
      {9, "C:" + home + "/.local/share/applications"},
      {11, "C:" + home + "/Schreibtisch"},
      {12, "C:/usr"},
  };
  for (const Case& c : cases) {
    std::string folder;
    ASSERT_TRUE(ekos::StandardFolder(c.kind, &folder));
    EXPECT_EQ(folder, c.path) << c.kind;
  }
  setenv("HOME", saveHome.c_str(), 1);
}

TEST_F(OsFiles, FileOperationsFollowTheWindowsRules) {
  WriteHost(root_ + "/a.txt", "aaa");
  WriteHost(root_ + "/b.txt", "bbb");
  uint32_t attributes = 0;
  ASSERT_TRUE(ekos::GetAttributes("T:/a.txt", &attributes));
  EXPECT_EQ(attributes, ekos::kAttrNormal);

  // Read-only is the owner's write bit, and it stops deletion and writing.
  ASSERT_TRUE(ekos::SetAttributes("T:/a.txt", ekos::kAttrReadOnly));
  ASSERT_TRUE(ekos::GetAttributes("T:/a.txt", &attributes));
  // Compared as a whole value, not as one bit: kAttrNormal is no longer reported once another
  // attribute is set.
  EXPECT_EQ(attributes, ekos::kAttrReadOnly);
  // POSIX asks for write permission on the directory and not on the file, so a bare unlink would
  // succeed; the refusal has to come from a check of the file's own write bit.
  EXPECT_FALSE(ekos::DeleteFile("T:/a.txt"));
  EXPECT_EQ(ekos::LastError(), EACCES);
  EXPECT_EQ(ekos::FileOpen("T:/a.txt", "r+b"), nullptr);
  // Passing 0 clears read-only. The file is later moved to c.txt and deleted under that name,
  // which the bit would stop.
  ASSERT_TRUE(ekos::SetAttributes("T:/a.txt", 0));

  // A move never replaces its target.
  EXPECT_FALSE(ekos::MoveFile("T:/a.txt", "T:/b.txt"));
  EXPECT_EQ(ekos::LastError(), EEXIST);
  // A plain rename replaces an existing target without a word, so the target's content is checked
  // as well as the error.
  EXPECT_EQ(ReadHost(root_ + "/b.txt"), "bbb");
  EXPECT_TRUE(ekos::MoveFile("T:/a.txt", "T:/c.txt"));
  EXPECT_EQ(ReadHost(root_ + "/c.txt"), "aaa");
  EXPECT_FALSE(ekos::MoveFile("T:/a.txt", "T:/d.txt"));
  EXPECT_EQ(ekos::LastError(), ENOENT);

  EXPECT_TRUE(ekos::CreateDirectory("T:/dir"));
  EXPECT_FALSE(ekos::CreateDirectory("T:/dir"));
  // Parents are not made on the way: T:/x does not exist.
  EXPECT_FALSE(ekos::CreateDirectory("T:/x/y"));
  EXPECT_FALSE(ekos::DeleteFile("T:/dir"));
  ASSERT_TRUE(ekos::GetAttributes("T:/dir", &attributes));
  EXPECT_NE(attributes & ekos::kAttrDirectory, 0u);
  EXPECT_TRUE(ekos::DeleteFile("T:/c.txt"));
  EXPECT_FALSE(ekos::DeleteFile("T:/c.txt"));
  EXPECT_EQ(ekos::LastError(), ENOENT);
  EXPECT_NE(ekos::ErrorText(ENOENT), "");
  EXPECT_EQ(ekos::ErrorText(0), "");
  WriteHost(root_ + "/dir/f", "f");
  // A folder that still holds an entry is kept; it goes once dir/f is deleted.
  EXPECT_FALSE(ekos::RemoveDirectory("T:/dir"));
  EXPECT_TRUE(ekos::DeleteFile("T:/dir/f"));
  EXPECT_TRUE(ekos::RemoveDirectory("T:/dir"));
}

// Whether a directory can be made and written is judged by the rights on the
// nearest existing directory on its way; anything else there is the cause.
TEST_F(OsFiles, MayMakeDirectoryLooksAtTheNearestExistingFolder) {
  fs::create_directories(root_ + "/dir");
  WriteHost(root_ + "/file", "f");
  // The link's name is taken though it leads nowhere, so no directory can be made there: EEXIST,
  // and not ENOENT.
  fs::create_symlink(root_ + "/missing", root_ + "/dangling");
  fs::create_directory_symlink(root_ + "/dir", root_ + "/linked");
  struct Case {
    const char* path;
    int error;  // 0: it may
  } cases[] = {
      {"T:/dir", 0},
      {"T:/dir/a/b", 0},
      {"T:/linked/a", 0},
      {"T:/file", ENOTDIR},
      {"T:/file/sub", ENOTDIR},
      {"T:/dangling", EEXIST},
      {"T:/dangling/sub", EEXIST},
  };
  for (const Case& c : cases) {
    // Cleared before each case, so that a case which may go ahead also proves that no error was
    // set, and an old one cannot pass for the expected one.
    ekos::SetLastError(0);
    EXPECT_EQ(ekos::MayMakeDirectory(c.path), c.error == 0) << c.path;
    EXPECT_EQ(ekos::LastError(), c.error) << c.path;
  }
  EXPECT_FALSE(fs::exists(root_ + "/dir/a")) << "nothing is made";
}

TEST_F(OsFiles, MovesAFileAcrossFileSystems) {
  // A rename cannot cross file systems, so the move has to copy the bytes and delete the source.
  // Different st_dev values prove that two file systems are at hand; otherwise the test is
  // skipped.
  struct stat a, b;
  if (stat("/dev/shm", &b) != 0 || stat(root_.c_str(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at hand";
  char pattern[] = "/dev/shm/ek_files_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  ekos::MapDrive('S', pattern);
  WriteHost(root_ + "/f.bin", std::string(100000, 'x'));
  WriteHost(std::string(pattern) + "/taken", "t");
  // The copying way must keep the rule of the plain rename: an existing target is refused.
  EXPECT_FALSE(ekos::MoveFile("T:/f.bin", "S:/taken"));
  EXPECT_TRUE(ekos::MoveFile("T:/f.bin", "S:/f.bin"));
  EXPECT_FALSE(fs::exists(root_ + "/f.bin"));
  EXPECT_EQ(ReadHost(std::string(pattern) + "/f.bin").size(), 100000u);
  ASSERT_TRUE(ekos::CreateDirectory("T:/d"));
  // Across file systems a file can be moved, but a directory is refused.
  EXPECT_FALSE(ekos::MoveFile("T:/d", "S:/d"));
  // This folder lies outside root_, so TearDown would not remove it.
  fs::remove_all(pattern);
}

TEST_F(OsFiles, ListsADirectoryWithoutDotEntries) {
  fs::create_directories(root_ + "/list/sub");
  WriteHost(root_ + "/list/file", "");
  WriteHost(root_ + "/list/.hidden", "");
  // The listing follows the link and reports a directory, so IsSymbolicLink is needed to tell the
  // link from a real folder.
  fs::create_directory_symlink(root_ + "/list/sub", root_ + "/list/link");
  ekos::DirectoryListing* listing = ekos::OpenDirectory("T:/list");
  ASSERT_NE(listing, nullptr);
  // The file system gives entries in no fixed order, so they are compared as a set.
  std::set<std::pair<std::string, bool>> got;
  ekos::DirectoryEntry e;
  while (ekos::NextEntry(listing, &e)) got.insert({e.name, e.directory});
  ekos::CloseDirectory(listing);
  EXPECT_EQ(got, (std::set<std::pair<std::string, bool>>{
                     {"sub", true}, {"file", false}, {".hidden", false}, {"link", true}}));
  EXPECT_TRUE(ekos::IsSymbolicLink("T:/list/link"));
  EXPECT_FALSE(ekos::IsSymbolicLink("T:/list/sub"));
  EXPECT_EQ(ekos::OpenDirectory("T:/list/missing"), nullptr);
}

TEST_F(OsFiles, FileHandlesSwitchBetweenReadingAndWriting) {
  ekos::FileObject* f = ekos::FileOpen("T:/h.bin", "w+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ekos::FileWrite(f, "0123456789", 10), 10u);
  // From offset 2, reading three bytes gives "234" and leaves the position at 5; writing "xy"
  // there moves it to 7, and cutting at that point leaves "01234xy".
  ASSERT_TRUE(ekos::FileSeek(f, 2, 0));
  char buf[4] = {};
  EXPECT_EQ(ekos::FileRead(f, buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "234");
  // C streams need a seek or flush between a read and a write. The caller makes none here, so the
  // file object has to deal with the switch.
  EXPECT_EQ(ekos::FileWrite(f, "xy", 2), 2u);  // directly after a read
  EXPECT_EQ(ekos::FileTell(f), 7);
  EXPECT_TRUE(ekos::FileTruncateHere(f));
  // 7 is no valid origin, and the next line asks for a place before the start; both are refused.
  EXPECT_FALSE(ekos::FileSeek(f, 0, 7));
  EXPECT_FALSE(ekos::FileSeek(f, -1, 0));
  ekos::FileClose(f);
  EXPECT_EQ(ReadHost(root_ + "/h.bin"), "01234xy");
  EXPECT_EQ(ekos::FileOpen("T:/missing", "rb"), nullptr);
  EXPECT_EQ(ekos::LastError(), ENOENT);
  // A drive's root is a directory, and opening it fails at once with EISDIR.
  EXPECT_EQ(ekos::FileOpen("T:", "rb"), nullptr);
  EXPECT_EQ(ekos::LastError(), EISDIR);
}

TEST_F(OsFiles, SpawnsWithAnExactArgumentVector) {
  // With the last argument true the call waits and returns the exit code. A child ended by a
  // signal gives 128 plus its number, as shells report it: 137 for signal 9.
  EXPECT_EQ(ekos::SpawnProgram("/bin/sh", {"-c", "exit 3"}, "", true), 3);
  EXPECT_EQ(ekos::SpawnProgram("sh", {"-c", "kill -9 $$"}, "", true), 128 + 9);

  // Arguments arrive unchanged, the directory applies to the child alone.
  ASSERT_TRUE(ekos::CreateDirectory("T:/Dossier été"));
  std::string cwdBefore = fs::current_path();
  // The "sh" after the script becomes $0, so the four strings after it are what "$@" holds.
  // Spaces, quotes, $HOME and * would all change if a shell read them on the way.
  std::vector<std::string> args = {
      "-c", "printf '%s|' \"$@\" > out.txt; pwd >> out.txt", "sh", "a b  c", "Grüße \"quoted\" $HOME", "*", ""};
  EXPECT_EQ(ekos::SpawnProgram("C:/bin/sh", args, "T:/Dossier été", true), 0);
  // The empty last argument still prints its own bar, hence the two bars after the star. The pwd
  // line shows the host path of the directory given in logical form.
  EXPECT_EQ(ReadHost(root_ + "/Dossier été/out.txt"), "a b  c|Grüße \"quoted\" $HOME|*||" + root_ + "/Dossier été\n");
  EXPECT_EQ(std::string(fs::current_path()), cwdBefore);

  // -1 means that the program was not started, which no exit code can be mistaken for.
  EXPECT_EQ(ekos::SpawnProgram("T:/no such program", {}, "", true), -1);
  EXPECT_EQ(ekos::LastError(), ENOENT);
  EXPECT_EQ(ekos::SpawnProgram("/bin/sh", {}, "T:/missing dir", true), -1);
  // Without waiting, the call returns the child's process id in place of an exit code.
  int32_t pid = ekos::SpawnProgram("/bin/sh", {"-c", "exit 0"}, "", false);
  EXPECT_GT(pid, 0);
  EXPECT_EQ(ekos::ShellOpen("T:/missing.pdf", "", true), -1);
}

}  // namespace

TEST_F(OsFiles, ShellIconsOfDrivesFoldersAndDocuments) {
  fs::create_directories(root_ + "/dir");
  std::ofstream(root_ + "/doc.txt") << "x";
  // Small icons measure 16 pixels and large ones 32; a size of 0 marks a path that must give no
  // icon.
  struct Case {
    const char* path;
    bool small;
    int32_t size;
  } cases[] = {
      {"T:", true, 16}, {"T:/", false, 32}, {"T:/dir/", true, 16}, {"T:/doc.txt", false, 32}, {"T:/missing", true, 0}};
  std::set<std::vector<uint32_t>> images;
  for (const Case& c : cases) {
    ekos::Handle icon = ekos::ShellFileIcon(c.path, c.small);
    if (c.size == 0) {
      EXPECT_EQ(icon, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(icon, nullptr) << c.path;
    ekos::CursorImage image;
    ASSERT_TRUE(ekos::GetCursorImage(icon, &image));
    EXPECT_EQ(image.width, c.size) << c.path;
    EXPECT_EQ(image.height, c.size) << c.path;
    // Just the small icons are gathered, since a different size alone would make two images
    // differ. That leaves T: and T:/dir/, so two images are expected.
    if (c.small) images.insert(image.pixels);
    // The caller owns the icon it was given and destroys it after its pixels have been copied out.
    EXPECT_TRUE(ekos::DestroyIcon(icon));
  }
  EXPECT_EQ(images.size(), 2u);  // a drive and a folder look different
  ekos::EnableShellIcons(false);
  EXPECT_EQ(ekos::ShellFileIcon("T:/dir", true), nullptr);
  // The switch outlasts this test, so it is turned on again for whatever asks for icons later in
  // the process.
  ekos::EnableShellIcons(true);
}
