/*
 * Runs EkFileSystem against a real directory on the host disk. The fixture maps a fresh scratch
 * directory as drive T:, so a test acts through T: paths and then looks at the outcome through
 * plain host paths. The drive map, the current directory and the EK_SYSROOT variable belong to the
 * whole process, which is why setup and teardown put them into a known state around each fixture
 * test. Failures are checked by message prefix, because the system's own text follows it. The link
 * test at the end uses a temporary sysroot and drive C: instead of the fixture.
 */
#include "core/ek_file_system.h"

#include "core/ek_exception.h"
#include "os/ek_os_files.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

namespace {

using EkTest::ReadHost;
using EkTest::WriteHost;

// Copies the list into standard strings, so that a whole listing, order included, is compared and
// printed by one EXPECT_EQ.
std::vector<std::string> Texts(const EkList<EkString>& list) {
  std::vector<std::string> out;
  for (const EkString& s : list) out.push_back(s.Utf8());
  return out;
}

// Expects a file-system failure whose message starts with `message` and goes on
// with a blank and the system's text.
template <class F>
void ExpectFailure(F&& f, const std::string& message) {
  try {
    f();
    // Reached only when f returns normally. ADD_FAILURE records the failure without ending the
    // function, so the calling test goes on.
    ADD_FAILURE() << "no exception, expected " << message;
  } catch (const EkException& e) {
    std::string text = e.Message().Utf8();
    const std::string shown = EkTest::Shown(message);  // the paths in their POSIX form
    // The compared length takes in the blank, so a message that merely begins with the same
    // letters does not pass. A text shorter than that compares unequal instead of throwing.
    EXPECT_EQ(text.compare(0, shown.size() + 1, shown + " "), 0) << text;
    // At least one character of the system's text must follow; its wording is left open because it
    // differs between systems.
    EXPECT_GT(text.size(), shown.size() + 1) << text;
    EXPECT_EQ(e.Code(), 0);
  }
}

// This process's standard input, the one a started program inherits, read
// from a file while it lives.
class StandardInputFrom {
 public:
  // dup gives -1 when descriptor 0 is closed, and the destructor reads that value as "there was no
  // input to restore".
  explicit StandardInputFrom(const std::string& path) : saved_(dup(STDIN_FILENO)) {
    const int fd = open(path.c_str(), O_RDONLY);  // the lowest free: 0 itself when it was closed
    EXPECT_GE(fd, 0) << path;
    // When the file landed on descriptor 0 the work is done; closing fd then would close the new
    // standard input itself.
    if (fd > STDIN_FILENO) {
      dup2(fd, STDIN_FILENO);
      close(fd);
    }
  }
  ~StandardInputFrom() {
    // Standard input was closed at the start, so closing it again brings that state back.
    if (saved_ < 0) {
      close(STDIN_FILENO);
      return;
    }
    // dup2 closes the file now on descriptor 0 and puts the saved input there; the spare
    // descriptor must be closed afterwards or it leaks.
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }
  // A copy would restore and close the same saved descriptor a second time.
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;

 private:
  // Owned duplicate of the earlier standard input, or -1 when there was none.
  int saved_;
};

// A scratch directory mapped as drive T: and made the current directory.
class FileSystem : public ::testing::Test {
 protected:
  // The order matters: the variable is gone before the drive map is reset, and T: is mapped before
  // it becomes current, because SetCurrentDirectory ignores a directory that does not exist.
  void SetUp() override {
    const char* s = std::getenv("EK_SYSROOT");
    // Kept apart from the text, so that a variable set to an empty value is restored as set and
    // not as missing. The text is copied before unsetenv, after which the pointer from getenv may
    // no longer be valid.
    hadSysroot_ = s != nullptr;
    if (s != nullptr) savedSysroot_ = s;
    unsetenv("EK_SYSROOT");
    // mkdtemp writes the final name over the six X characters, so the pattern has to be a writable
    // array.
    char pattern[] = "/tmp/ek_fs_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ekos::ResetDriveMap();
    ekos::MapDrive('T', root_);
    EkFileSystem::SetCurrentDirectory("T:");
  }
  void TearDown() override {
    ekos::ResetDriveMap();
    // With an error code, a directory that cannot be opened or removed is reported in ec and does
    // not throw out of the teardown.
    std::error_code ec;
    // Tests leave entries with mode 0444 behind. The owner's full rights come back first, since
    // entries can be removed only from a directory that is writable.
    for (auto& e : fs::recursive_directory_iterator(root_, ec)) chmod(e.path().c_str(), 0755);
    fs::remove_all(root_, ec);
    if (hadSysroot_)
      setenv("EK_SYSROOT", savedSysroot_.c_str(), 1);
    else
      unsetenv("EK_SYSROOT");
  }
  // Gives the host path of a name on T:, so H("a/b") is root_ + "/a/b". Checks made through it do
  // not depend on the path handling under test.
  std::string H(const std::string& rel) const { return root_ + "/" + rel; }

  std::string root_;
  std::string savedSysroot_;
  bool hadSysroot_ = false;
};

// MakeAbsolute works on the text alone: backslashes turn into slashes, a trailing separator goes,
// and a relative name gets the current directory in front, so sub\file.txt becomes
// T:/Work/sub/file.txt. It keeps ".." and the case of letters, and an empty path stays empty.
TEST_F(FileSystem, MakeAbsoluteNormalisesWithoutFolding) {
  ASSERT_TRUE(fs::create_directory(H("Work")));
  EkFileSystem::SetCurrentDirectory("T:/Work/");
  EXPECT_EQ(EkFileSystem::CurrentDirectory(), EkString("T:/Work"));
  EkFileSystem::SetCurrentDirectory("T:/missing");  // ignored
  EXPECT_EQ(EkFileSystem::CurrentDirectory(), EkString("T:/Work"));
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"C:\\Temp\\", "C:/Temp"},
      {"C:", "C:"},
      {"C:/", "C:"},
      {"sub\\file.txt", "T:/Work/sub/file.txt"},
      {"../x", "T:/Work/../x"},
      {"c:/Mixed/Case", "c:/Mixed/Case"},
  };
  for (const Case& c : cases) EXPECT_EQ(EkFileSystem::MakeAbsolute(c.in), EkString(c.in[0] ? c.out : "")) << c.in;
}

TEST_F(FileSystem, ExistenceTestsKnowTheComputerAndTheDrives) {
  WriteHost(H("f.txt"), "x");
  ASSERT_TRUE(fs::create_directory(H("d")));
  // The empty path stands for the computer and passes all three tests. Q: is not mapped, yet
  // DirectoryExists says true for it, so a caller who needs a usable drive has to ask Exists or
  // IsAccessibleDirectory. The plain "d" is found through the current directory T:.
  struct Case {
    const char* path;
    bool exists, directory, accessible;
  } cases[] = {
      {"", true, true, true},
      {"T:", true, true, true},
      {"Q:", false, true, false},
      {"T:/f.txt", true, false, false},
      {"T:\\d\\", true, true, true},
      {"d", true, true, true},
      {"T:/nothing", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EkFileSystem::Exists(c.path), c.exists) << c.path;
    EXPECT_EQ(EkFileSystem::DirectoryExists(c.path), c.directory) << c.path;
    EXPECT_EQ(EkFileSystem::IsAccessibleDirectory(c.path), c.accessible) << c.path;
  }
}

TEST_F(FileSystem, ListsDrivesAndSortedOrDepthFirstEntries) {
  EkList<EkString> drives;
  // With base and path both empty the list holds the drives. They count as directories, so the
  // call below, which asks for files only, gets nothing.
  EkFileSystem::ListFiles(true, true, "", "", false, drives);
  EXPECT_EQ(Texts(drives), (std::vector<std::string>{"C:", "T:"}));
  EkList<EkString> none;
  EkFileSystem::ListFiles(false, true, "", "", false, none);
  EXPECT_TRUE(none.IsEmpty());

  for (const char* f : {"top/b.txt", "top/D.txt", "top/A/x.dat", "top/A/y.txt", "top/c/z.txt", "top/.hidden"})
    WriteHost(H(f), "x");
  EkList<EkString> flat;
  EkFileSystem::ListFiles(true, true, "T:/top", "T:/top", false, flat);
  // Names are relative to the base and sorted without regard to case, so D.txt comes after c; the
  // hidden file is listed too.
  EXPECT_EQ(Texts(flat), (std::vector<std::string>{".hidden", "A", "b.txt", "c", "D.txt"}));

  EkList<EkString> deep;
  EkFileSystem::ListFiles(true, true, "", "T:/top", true, deep);
  std::vector<std::string> got = Texts(deep);
  // Six files and the two directories A and c; top itself is not reported.
  ASSERT_EQ(got.size(), 8u);
  // A missing text yields got.size(), a place behind all the real ones.
  auto at = [&](const std::string& s) { return std::find(got.begin(), got.end(), s) - got.begin(); };
  EXPECT_LT(at("T:/top/A"), at("T:/top/A/x.dat"));
  // The order of the two files within A is left open, so the smaller of their places is taken. It
  // must directly follow A, which shows that a directory's content comes before the next sibling.
  EXPECT_EQ(at("T:/top/A/x.dat") < at("T:/top/A/y.txt") ? at("T:/top/A/x.dat") : at("T:/top/A/y.txt"),
            at("T:/top/A") + 1);
  EXPECT_EQ(at("T:/top/c/z.txt"), at("T:/top/c") + 1);

  // Files only, relative to a base above the path, through a directory check.
  struct SkipC : EkFileSystem::DirectoryCheck {
    // Refusing c keeps out the directory and also z.txt below it, because a refused directory is
    // not entered.
    bool Accept(const EkString& d) override { return d.FileName().Utf8() != "c"; }
  } skip;
  EkList<EkString> files;
  // The relative path "top" is resolved on the current drive T:, and with the drive root as base
  // the results begin with "top/".
  EkFileSystem::ListFiles(false, true, "T:/", "top", true, files, nullptr, &skip);
  std::vector<std::string> f = Texts(files);
  // Sorted by bytes here, which puts D.txt before b.txt.
  std::sort(f.begin(), f.end());
  EXPECT_EQ(f, (std::vector<std::string>{"top/.hidden", "top/A/x.dat", "top/A/y.txt", "top/D.txt", "top/b.txt"}));

  // A single file reports itself.
  EkList<EkString> single;
  EkFileSystem::ListFiles(true, true, "T:/top", "T:/top/b.txt", false, single);
  EkFileSystem::ListFiles(true, true, "", "T:/top/b.txt", false, single);
  EkFileSystem::ListFiles(true, false, "", "T:/top/D.txt", false, single);
  // The three calls append to one list. The first reports the name relative to its base, the
  // second the full path because the base is empty, and the third adds nothing because files are
  // not asked for.
  EXPECT_EQ(Texts(single), (std::vector<std::string>{"b.txt", "T:/top/b.txt"}));

  EkList<EkString> bad;
  ExpectFailure([&] { EkFileSystem::ListFiles(true, true, "", "Q:", false, bad); },
                "Could not access path \"Q:\" to get file list.");
}

TEST_F(FileSystem, FiltersAdmitByExtensionWithoutCase) {
  for (const char* f : {"a.TXT", "b.png", "c", "d.txt.bak"}) WriteHost(H(f), "x");
  // Lists the files of T: through the given filters. A null list admits all of them, an empty list
  // admits none, and a filter without patterns admits all again.
  auto list = [&](const EkFileFilterList* filters) {
    EkList<EkString> out;
    EkFileSystem::ListFiles(false, true, "T:", "T:", false, out, filters);
    return Texts(out);
  };
  EkFileFilterList empty;
  EkFileFilterList text;
  auto* t = new EkFileFilter;
  t->AddPattern("txt");
  t->AddPattern("bak");
  text.Add(t);
  EkFileFilterList any;
  any.Add(new EkFileFilter);
  EXPECT_EQ(list(nullptr), (std::vector<std::string>{"a.TXT", "b.png", "c", "d.txt.bak"}));
  EXPECT_EQ(list(&empty), (std::vector<std::string>{}));
  EXPECT_EQ(list(&text), (std::vector<std::string>{"a.TXT", "d.txt.bak"}));
  EXPECT_EQ(list(&any), (std::vector<std::string>{"a.TXT", "b.png", "c", "d.txt.bak"}));
  // "txt" was added first, so the first pattern does not follow the order of adding.
  EXPECT_EQ(text.GetFirstPattern(), EkString("bak"));
}

TEST_F(FileSystem, CreatesRenamesAndDeletes) {
  ASSERT_TRUE(fs::create_directory(H("a")));
  // Creates both missing levels, b and c, in one call. Repeating it below on the existing path is
  // no error.
  EkFileSystem::CreatePath("T:/a/b/c");
  EXPECT_TRUE(fs::is_directory(H("a/b/c")));
  EkFileSystem::CreatePath("T:/a/b/c");
  WriteHost(H("blocker"), "x");
  // The message names the level that failed, T:/blocker, which is a file, and not the whole path
  // asked for.
  ExpectFailure([] { EkFileSystem::CreatePath("T:/blocker/sub"); }, "Could not create path \"T:/blocker\".");

  WriteHost(H("one"), "1");
  WriteHost(H("two"), "2");
  // Renaming a file to its own name is accepted quietly, while another existing file as the target
  // is refused, where plain POSIX rename would replace it.
  EkFileSystem::Rename("T:/one", "T:/one");
  ExpectFailure([] { EkFileSystem::Rename("T:/one", "T:/two"); }, "Could not rename file \"T:/one\" to \"T:/two\".");
  EXPECT_EQ(ReadHost(H("two")), "2");
  // A change of case alone is a real rename and not a clash with the file's own name.
  EkFileSystem::Rename("T:/one", "T:/ONE");
  EXPECT_EQ(ReadHost(H("ONE")), "1");
  // Names that differ only by an accent are different names.
  WriteHost(H("e"), "x");
  EkFileSystem::Rename("T:/e", EkString::FromUtf8("T:/\xC3\xA9"));
  EXPECT_FALSE(fs::exists(H("e")));
  EXPECT_EQ(ReadHost(H("\xC3\xA9")), "x");

  // A read-only file must still be deleted.
  chmod(H("ONE").c_str(), 0444);
  EkFileSystem::Delete("T:/ONE");
  EXPECT_FALSE(fs::exists(H("ONE")));
  ExpectFailure([] { EkFileSystem::Delete("T:/ONE"); }, "Could not delete file \"T:/ONE\".");
  // Only an empty directory can be removed, and a still holds b.
  ExpectFailure([] { EkFileSystem::RemoveDirectory("T:/a"); }, "Could not remove directory \"T:/a\".");
  EkFileSystem::RemoveDirectory("T:/a/b/c");
  EXPECT_FALSE(fs::exists(H("a/b/c")));
}

TEST_F(FileSystem, WalksAndDeletesTreesBottomUp) {
  for (const char* f : {"t/x", "t/s/y", "t/s/u/z"}) WriteHost(H(f), "x");
  std::vector<std::string> visits;
  EkFileSystem::WalkTree(
      "T:/t",
      [](const EkString& p, void* ctx, bool dir) {
        // The walk hands its context pointer back untouched, which lets a lambda without captures
        // reach the vector. The added slash tells directories from files.
        static_cast<std::vector<std::string>*>(ctx)->push_back(p.Utf8() + (dir ? "/" : ""));
      },
      &visits, false);
  auto at = [&](const std::string& s) { return std::find(visits.begin(), visits.end(), s) - visits.begin(); };
  // Three files and the directories t, s and u; the start of the walk is visited as well.
  ASSERT_EQ(visits.size(), 6u);
  // Content comes before its directory. Deleting relies on this order, since a directory has to be
  // empty before it can go.
  EXPECT_LT(at("T:/t/s/u/z"), at("T:/t/s/u/"));
  EXPECT_LT(at("T:/t/s/u/"), at("T:/t/s/"));
  EXPECT_EQ(visits.back(), "T:/t/");

  // A link inside the tree goes, what it points at stays.
  WriteHost(H("outside/keep"), "x");
  fs::create_directory_symlink(H("outside"), H("t/s/link"));
  fs::create_symlink(H("outside/keep"), H("t/filelink"));
  // One read-only file lies inside the tree and one behind a link, so the deletion has to cope
  // with the first without touching the second.
  chmod(H("t/s/y").c_str(), 0444);
  chmod(H("outside/keep").c_str(), 0444);
  // With true the tree is emptied but T:/t itself stays; with false, further down, it goes too.
  EkFileSystem::DeleteTree("T:/t", true);
  EXPECT_TRUE(fs::is_directory(H("t")));
  EXPECT_TRUE(fs::is_empty(H("t")));
  struct stat st;
  ASSERT_EQ(stat(H("outside/keep").c_str(), &st), 0);
  // The mode is checked because a permission change made through the link would have altered the
  // target even if the file survived.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  chmod(H("outside/keep").c_str(), 0644);
  EkFileSystem::DeleteTree("T:/t", false);
  EXPECT_FALSE(fs::exists(H("t")));
  // A plain file counts as a tree of one.
  EkFileSystem::DeleteTree("T:/outside/keep", false);
  EXPECT_FALSE(fs::exists(H("outside/keep")));
  ExpectFailure([] { EkFileSystem::DeleteTree("T:/t", false); }, "Could not delete file \"T:/t\".");
  // The computer and a drive root are refused, however the root is spelled: T:/outside/.. leads
  // back to T: itself.
  for (const char* refused : {"", "T:", "T:/", "T:/outside/.."})
    ExpectFailure([&] { EkFileSystem::DeleteTree(refused, false); },
                  "Could not delete file \"" + std::string(refused) + "\".");
  EXPECT_TRUE(fs::is_directory(H("outside")));
}

TEST_F(FileSystem, SysrootHoldsEveryStandardFolderAndEveryWrite) {
  std::string sysroot = H("sysroot");
  ASSERT_TRUE(fs::create_directory(sysroot));
  // Set before the reset, so that the new drive map is built with the sysroot in place.
  setenv("EK_SYSROOT", sysroot.c_str(), 1);
  ekos::ResetDriveMap();  // T: is no more; the current directory falls back to C:
  EXPECT_EQ(EkFileSystem::CurrentDirectory(), EkString("C:"));

  // The process number keeps the names apart from those of other runs, which matters because their
  // absence is checked on the real host.
  std::string token = "ek_escape_probe_" + std::to_string(getpid());
  std::vector<std::string> hostsOutside;
  for (int32_t kind = 0; kind < EkFileSystem::kFolderCount; ++kind) {
    EkString folder = EkFileSystem::GetSystemPath(static_cast<EkFileSystem::Folder>(kind));
    std::string host;
    ASSERT_TRUE(ekos::HostPath(folder.Utf8(), &host));
    // The slash is part of the comparison, so a sibling directory whose name merely starts like
    // the sysroot does not pass.
    EXPECT_EQ(host.compare(0, sysroot.size() + 1, sysroot + "/"), 0) << kind << ": " << host;
    EkFileSystem::CreatePath(EkString::CombinePath(folder, EkString::FromUtf8(token)));
    // With the sysroot cut off, this is the place the folder would have had on the host; the
    // checks at the end want it absent there and present below the sysroot.
    hostsOutside.push_back(host.substr(sysroot.size()) + "/" + token);
  }
  // Each of these climbs above the root of C:, directly or from the current directory, and has to
  // stop at that root. The last one therefore ends in /tmp below the sysroot.
  const char* escapes[] = {"C:/../../../", "/../", "..\\..\\", "C:\\..\\tmp\\"};
  for (int i = 0; i < 4; ++i) {
    std::string name = token + "_" + std::to_string(i);
    EkString path = EkString(escapes[i]) + EkString::FromUtf8(name);
    EkFileSystem::CreatePath(path);
    EkFileSystem::Rename(path, path + "_moved");
    hostsOutside.push_back((i == 3 ? "/tmp/" : "/") + name + "_moved");
  }
  for (const std::string& h : hostsOutside) {
    EXPECT_FALSE(fs::exists(h)) << h;
    EXPECT_TRUE(fs::exists(sysroot + h)) << h;
  }
  EkList<EkString> drives;
  EkFileSystem::ListFiles(true, false, "", "", false, drives);
  EXPECT_EQ(Texts(drives), (std::vector<std::string>{"C:"}));
}

TEST_F(FileSystem, ExecutePassesAnExactArgumentVector) {
  // A shell with no arguments reads its commands from the input it inherits:
  // none from an empty one, the script from a file (never the runner's input).
  WriteHost(H("script.sh"), "exit 7\n");
  // The exit status shows which input the shell read: 0 when it was empty, 7 when it was the
  // script.
  for (const auto& [input, status] : {std::pair<std::string, int>{"/dev/null", 0}, {H("script.sh"), 7}}) {
    StandardInputFrom from(input);
    EXPECT_EQ(EkFileSystem::Execute("C:/bin/sh", nullptr, "", true), status) << input;
  }
  // Stays in force to the end of the test, so the shells started below cannot read the runner's
  // input either.
  StandardInputFrom empty("/dev/null");
  EkList<EkString> exit3;
  exit3.Add("-c");
  exit3.Add("exit 3");
  EkFileSystem::SetCurrentDirectory("C:/");  // "/bin/sh" is rooted on the current drive
  EXPECT_EQ(EkFileSystem::Execute("/bin/sh", &exit3, "", true), 3);
  EkFileSystem::SetCurrentDirectory("T:");

  ASSERT_TRUE(fs::create_directory(H("Répertoire")));
  EkList<EkString> args;
  args.Add("-c");
  args.Add("for a in \"$@\"; do printf '[%s]' \"$a\"; done > args.txt");
  // This word becomes $0 of the script, so "$@" starts with the argument after it.
  args.Add("sh");
  args.Add(EkString::FromUtf8("Program Files/Été à Noël"));
  args.Add("a;b && c | d");
  args.Add("$(touch pwned)");
  EXPECT_EQ(EkFileSystem::Execute("sh", &args, EkString::FromUtf8("T:/Répertoire"), true), 0);
  // One pair of brackets for each argument: a split at the blanks or a second reading by a shell
  // would change the text.
  EXPECT_EQ(ReadHost(H("Répertoire/args.txt")), "[Program Files/Été à Noël][a;b && c | d][$(touch pwned)]");
  EXPECT_FALSE(fs::exists(H("Répertoire/pwned")));
  // The directory given to Execute holds for the started program alone.
  EXPECT_EQ(EkFileSystem::CurrentDirectory(), EkString("T:"));

  // A program that cannot be started is an exception and not an exit status.
  ExpectFailure([] { EkFileSystem::Execute("T:/no/such/program", nullptr, "", true); },
                "Could not execute file \"T:/no/such/program\".");
}

TEST(FileSystemErrors, LastErrorTextHasADefault) {
  ekos::SetLastError(0);
  EXPECT_EQ(EkSystem::LastErrorText(), EkString("No error description available."));
  ekos::SetLastError(ENOENT);
  EXPECT_EQ(EkSystem::LastErrorTextCopy().Utf8(), ekos::ErrorText(ENOENT));
}

}  // namespace

TEST(FileSystemLinks, LinksLeavingTheDriveAreNotListedWhenAsked) {
  EkTest::TempSysroot sysroot("ek_links");
  const std::string c = sysroot.Root();
  fs::create_directories(c + "/top/inside");
  fs::create_directories(c + "/top/real");
  fs::create_directory_symlink("/etc", c + "/top/out");
  fs::create_directory_symlink(c + "/top/real", c + "/top/in");
  // A link without a target counts as leaving the drive, although its path lies inside.
  fs::create_symlink(c + "/top/missing", c + "/top/dangling");
  // Resolved from the link's own directory, this climbs out of top, comes back through real and
  // ends in top/inside, so it stays on the drive.
  fs::create_symlink("../top/real/../inside", c + "/top/relative");
  EXPECT_FALSE(ekos::LinkStaysInDrive("C:/top/out"));
  EXPECT_TRUE(ekos::LinkStaysInDrive("C:/top/in"));
  EXPECT_FALSE(ekos::LinkStaysInDrive("C:/top/dangling"));
  EXPECT_TRUE(ekos::LinkStaysInDrive("C:/top/relative"));

  EkList<EkString> all, kept;
  EkFileSystem::ListFiles(true, true, "C:/top", "C:/top", false, all);
  EkFileSystem::ListFiles(true, true, "C:/top", "C:/top", false, kept, nullptr, nullptr, true);
  EXPECT_EQ(Texts(all), (std::vector<std::string>{"dangling", "in", "inside", "out", "real", "relative"}));
  EXPECT_EQ(Texts(kept), (std::vector<std::string>{"in", "inside", "real", "relative"}));

  // Asks for directories and no files; links that lead to directories are reported as directories.
  EkFileFinder finder("C:/top", true, false, nullptr);
  finder.KeepLinksInDrive(true);
  EkFileEntry entry;
  std::vector<std::string> seen;
  while (finder.Next(entry)) seen.push_back(entry.name.Utf8() + (entry.directory ? "/" : ""));
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"in/", "inside/", "real/", "relative/"}));
}
