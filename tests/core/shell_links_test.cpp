/*
 * Checks shortcut creation and deletion and the file and tree copies of EkFileSystem against a
 * real directory tree. The tests hand EkFileSystem paths on drive C:, then look at the same files
 * through their host paths under the scratch root, so the mapping between the two is exercised as
 * well. The fixture builds a fresh root with one executable and an empty Menu folder before each
 * test. Failures are checked by the text of the exception and by the absence of leftover files.
 */
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "os/ek_os_files.h"
#include "tests/os/desktop_validate_util.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using EkTest::MessageOf;
using EkTest::ReadHost;
using EkTest::WriteHost;

namespace {

// Drive C: is a scratch directory (EK_SYSROOT).
class ShellLinks : public ::testing::Test {
 protected:
  // The owner's execute bit is set by hand because the shortcut tests treat app.exe as a program
  // to run, unlike the plain text document that is created later without that bit.
  void SetUp() override {
    WriteHost(H("Program Files/App/app.exe"), "app");
    fs::permissions(H("Program Files/App/app.exe"), fs::perms::owner_exec, fs::perm_options::add);
    fs::create_directories(H("Menu"));
  }
  // Turns a path relative to drive C: into the host path, so H("Menu/App.desktop") is the file
  // that EkFileSystem calls C:/Menu/App.desktop.
  std::string H(const std::string& rel) const { return root_ + "/" + rel; }

  // Must stay declared before root_: members are initialised in declaration order, and root_ is
  // bound to a string obtained from this object.
  EkTest::TempSysroot sysroot_{"ek_links"};
  const std::string& root_ = sysroot_.Root();
};

// Shortcuts are desktop entries: applications with the target's host path and
// the arguments quoted one by one, links for addresses; each file executable,
// replaced whole and accepted by the validator.
TEST_F(ShellLinks, ShortcutsAreDesktopEntries) {
  // The name carries an apostrophe, double quotes and a space, so the Exec line has to escape the
  // path itself and not just the arguments.
  WriteHost(H("Program Files/App/it's \"odd\".sh"), "x");
  fs::permissions(H("Program Files/App/it's \"odd\".sh"), fs::perms::owner_exec, fs::perm_options::add);
  WriteHost(H("Program Files/App/read me.txt"), "a document");
  const std::string app = root_ + "/Program Files/App/app.exe";
  // Escaping in Exec happens in two layers, one for the quoted argument and one for the entry's
  // string value. The argument a\b first becomes a\\b and then holds four backslashes in the file,
  // and $HOME ends up behind two. A percent sign is doubled because a single one starts a field
  // code, and plain words such as update stay unquoted.
  struct Case {
    const char* target;
    const char* arguments;
    const char* description;
    std::string body;  // the lines after Type and Name
  } cases[] = {
      {"C:/Program Files/App/app.exe", "", "",
       "Exec=\"" + app + "\"\nPath=" + root_ + "/Program Files/App\nTerminal=false\n"},
      {"C:\\Program Files\\App\\app.exe", "update \"two words\" 100% a\\b", "Update App\nnow",
       "Comment=Update App\\nnow\nExec=\"" + app + "\" update \"two words\" 100%% \"a\\\\\\\\b\"\nPath=" + root_ +
           "/Program Files/App\nTerminal=false\n"},
      {"C:/Program Files/App/it's \"odd\".sh", "$HOME", "",
       "Exec=\"" + root_ + "/Program Files/App/it's \\\\\"odd\\\\\".sh\" \"\\\\$HOME\"\nPath=" + root_ +
           "/Program Files/App\nTerminal=false\n"},
      {"https://example.org/a?b=c", "ignored", "The site", "Comment=The site\nURL=https://example.org/a?b=c\n"},
      // A document and a folder are opened, never run; arguments do not apply.
      {"C:/Program Files/App/read me.txt", "ignored", "",
       "Exec=xdg-open \"" + root_ + "/Program Files/App/read me.txt\"\nTerminal=false\n"},
      {"C:/Program Files/App", "", "", "Exec=xdg-open \"" + root_ + "/Program Files/App\"\nTerminal=false\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Old content is put in place for every case, so an entry that was appended or that overwrote
    // just the start would fail the whole-text comparison below.
    WriteHost(H("Menu/App.desktop"), std::string(500, 'z'));
    EkFileSystem::CreateLink(c.target, "C:/Menu/App", c.arguments, c.description, "My App");
    const std::string kind = std::string(c.target).find("://") != std::string::npos ? "Link" : "Application";
    const std::string text = ReadHost(H("Menu/App.desktop"));
    EXPECT_EQ(text, "[Desktop Entry]\nType=" + kind + "\nName=My App\n" + c.body);
    EXPECT_EQ(ektest::DesktopFileProblems(H("Menu/App.desktop")), "");
    struct stat st;
    // An ASSERT, because st holds nothing usable if stat fails.
    ASSERT_EQ(stat(H("Menu/App.desktop").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    EXPECT_FALSE(fs::exists(H("Menu/App.lnk")));
    EXPECT_FALSE(fs::exists(H("Menu/App.desktop.ekpart")));
  }
  // Without a name the link's own name is taken; a relative target is made absolute.
  EkFileSystem::SetCurrentDirectory("C:/Program Files");
  // The working directory is C:/Program Files at this point, so App/app.exe has to resolve to the
  // same program as in the first case.
  EkFileSystem::CreateLink("App/app.exe", "C:/Menu/Rel", "", "");
  EXPECT_EQ(ReadHost(H("Menu/Rel.desktop")), "[Desktop Entry]\nType=Application\nName=Rel\nExec=\"" + app +
                                                 "\"\nPath=" + root_ + "/Program Files/App\nTerminal=false\n");
  // The directory was set through a static call that the fixture does not undo, so the test puts
  // it back to the drive's root itself.
  EkFileSystem::SetCurrentDirectory("C:");
}

// Two ways to fail: a target that does not exist, which must leave no entry behind, and a link
// whose folder is missing. The second is tried with a file and with an address, since the two
// produce different kinds of entry.
TEST_F(ShellLinks, MissingTargetOrUnwritableLinkFails) {
  EXPECT_EQ(MessageOf([] { EkFileSystem::CreateLink("C:/Program Files/App/gone.exe", "C:/Menu/Gone", "", ""); }),
            "Could not resolve path /Program Files/App/gone.exe.");
  EXPECT_FALSE(fs::exists(H("Menu/Gone.desktop")));
  for (const char* target : {"C:/Program Files/App/app.exe", "http://x"}) {
    std::string m = MessageOf([target] { EkFileSystem::CreateLink(target, "C:/NoDir/App", "", ""); });
    // Just the beginning of the message is fixed. What follows the last full stop is left open,
    // and the complete text is printed on a mismatch.
    std::string expected =
        EkTest::Shown(std::string("Could not create file link at \"C:/NoDir/App.desktop\" to \"") + target + "\". ");
    EXPECT_EQ(m.substr(0, expected.size()), expected) << m;
  }
}

// The entry goes, and with it what an older version wrote in its place.
TEST_F(ShellLinks, DeleteLinkTakesTheEntryAndOlderShortcuts) {
  EkFileSystem::CreateLink("C:/Program Files/App/app.exe", "C:/Menu/Both", "", "");
  WriteHost(H("Menu/Both.lnk"), "old shell link");
  WriteHost(H("Menu/Both.url"), "[InternetShortcut]\nURL=http://x\n");
  // The path is given without an extension, and one call has to remove the .desktop, .lnk and .url
  // files. The empty folder proves that all three are gone.
  EkFileSystem::DeleteLink("C:/Menu/Both");
  EXPECT_TRUE(fs::is_empty(H("Menu")));
  // With nothing left to delete the same call fails, and the message names the .desktop file
  // rather than one of the two others.
  std::string m = MessageOf([] { EkFileSystem::DeleteLink("C:/Menu/Both"); });
  EXPECT_EQ(m.rfind("Could not delete file \"/Menu/Both.desktop\". ", 0), 0u) << m;
}

TEST_F(ShellLinks, CopyFileStream) {
  std::string big;
  // Makes 12305 bytes, three blocks of 4096 and 17 more, so the copy has to handle a short tail.
  // Stepping by 7 runs through all 256 byte values, zero included, which would expose a copy that
  // treats the data as text.
  for (int i = 0; i < 3 * 4096 + 17; ++i) big.push_back(static_cast<char>(i * 7));
  for (const std::string& content : {std::string(), std::string(4096, 'a'), big}) {
    WriteHost(H("src.bin"), content);
    WriteHost(H("dst.bin"), std::string(50000, 'q'));  // longer: must be cut
    EkFileSystem::CopyFileStream("C:/src.bin", "C:/dst.bin");
    EXPECT_EQ(ReadHost(H("dst.bin")), content);
  }
  // A missing source must fail before the destination is created, as the check after it shows.
  EXPECT_EQ(MessageOf([] { EkFileSystem::CopyFileStream("C:/none.bin", "C:/dst2.bin"); }),
            "File \"/none.bin\" could not be open. Make sure it exists.");
  EXPECT_FALSE(fs::exists(H("dst2.bin")));
  EXPECT_EQ(MessageOf([] { EkFileSystem::CopyFileStream("C:/src.bin", "C:/nodir/dst.bin"); }),
            "File \"/nodir/dst.bin\" could not be created. Make sure there is no write-protected file already "
            "existing.");
}

TEST_F(ShellLinks, CopyDirectoryTree) {
  WriteHost(H("tree/a.txt"), "A");
  WriteHost(H("tree/sub/b.txt"), "B");
  WriteHost(H("tree/sub/deeper/c.txt"), "C");
  fs::create_directories(H("tree/empty"));
  // The destination already exists: a.txt must be overwritten, while extra.txt, which has no
  // counterpart in the source, must survive. The copy merges and does not mirror.
  WriteHost(H("copy/a.txt"), "old A");
  WriteHost(H("copy/extra.txt"), "stays");

  EkFileSystem::CopyDirectoryTree("C:/tree", "C:/copy");
  EXPECT_EQ(ReadHost(H("copy/a.txt")), "A");
  EXPECT_EQ(ReadHost(H("copy/sub/b.txt")), "B");
  EXPECT_EQ(ReadHost(H("copy/sub/deeper/c.txt")), "C");
  EXPECT_TRUE(fs::is_directory(H("copy/empty")));
  EXPECT_EQ(ReadHost(H("copy/extra.txt")), "stays");

  // A single file is accepted as the source too, and the second path is then the new file's own
  // name, not a folder to put it in.
  EkFileSystem::CopyDirectoryTree("C:/tree/a.txt", "C:/single.txt");
  EXPECT_EQ(ReadHost(H("single.txt")), "A");
  // The parent folder new does not exist yet, so the copy has to create it even though there is no
  // file to write.
  EkFileSystem::CopyDirectoryTree("C:/tree/empty", "C:/new/empty");
  EXPECT_TRUE(fs::is_directory(H("new/empty")));
  EXPECT_TRUE(fs::is_empty(H("new/empty")));
}

}  // namespace
