#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "os/ek_os_files.h"
#include "tests/os/lnkinfo_util.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using EkTest::ReadHost;
using EkTest::WriteHost;
using EkTest::MessageOf;

namespace {

// Drive C: is a scratch directory (EK_SYSROOT).
class ShellLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteHost(H("Program Files/App/app.exe"), "app");
    fs::create_directories(H("Menu"));
  }
  std::string H(const std::string& rel) const { return root_ + "/" + rel; }

  EkTest::TempSysroot sysroot_{"ek_links"};
  const std::string& root_ = sysroot_.Root();
};

TEST_F(ShellLinks, InternetShortcutIsTwoLinesAndIsReplaced) {
  WriteHost(H("Menu/Site.url"), std::string(200, 'z'));
  EkFileSystem::CreateLink("https://example.org/a?b=c", "C:/Menu/Site", "ignored", "ignored too");
  EXPECT_EQ(ReadHost(H("Menu/Site.url")), "[InternetShortcut]\nURL=https://example.org/a?b=c\n");
  EXPECT_FALSE(fs::exists(H("Menu/Site.lnk")));
  EXPECT_EQ(MessageOf([] { EkFileSystem::CreateLink("http://x", "C:/NoSuchDir/Site", "", ""); }),
            "File \"C:/NoSuchDir/Site.url\" could not be created. Make sure there is no write-protected file already "
            "existing.");
}

TEST_F(ShellLinks, ShellLinkReadsBackWithLnkinfo) {
  struct Case {
    const char* target;
    const char* arguments;
    const char* description;
    const char* expectedDescription;
  } cases[] = {
      {"C:/Program Files/App/app.exe", "", "", "C:\\Program Files\\App\\app.exe"},
      {"C:\\Program Files\\App\\app.exe", "update", "Update App", "Update App"},
      {"C:/Program Files/App", "", "The folder", "The folder"},
  };
  for (const Case& c : cases) {
    EkFileSystem::CreateLink(c.target, "C:/Menu/App", c.arguments, c.description);
    std::string raw;
    auto info = ektest::LnkInfo(H("Menu/App.lnk"), &raw);
    ASSERT_EQ(info["exit status"], "0") << raw;
    std::string target = c.target;
    for (char& ch : target) ch = ch == '/' ? '\\' : ch;
    EXPECT_EQ(info["Local path"], target) << raw;
    EXPECT_EQ(info["Working directory"], target.substr(0, target.rfind('\\'))) << raw;
    EXPECT_EQ(info["Description"], c.expectedDescription) << raw;
    if (*c.arguments != 0)
      EXPECT_EQ(info["Command line arguments"], c.arguments) << raw;
    else
      EXPECT_EQ(info.count("Command line arguments"), 0u) << raw;
  }
  // A relative target is stored as the absolute path it names.
  EkFileSystem::SetCurrentDirectory("C:/Program Files");
  EkFileSystem::CreateLink("App/app.exe", "C:/Menu/Rel", "", "");
  EXPECT_EQ(ektest::LnkInfo(H("Menu/Rel.lnk"))["Local path"], "C:\\Program Files\\App\\app.exe");
  EkFileSystem::SetCurrentDirectory("C:");
}

TEST_F(ShellLinks, MissingTargetOrUnwritableLinkFails) {
  EXPECT_EQ(MessageOf([] { EkFileSystem::CreateLink("C:/Program Files/App/gone.exe", "C:/Menu/Gone", "", ""); }),
            "Could not resolve path C:\\Program Files\\App\\gone.exe.");
  EXPECT_FALSE(fs::exists(H("Menu/Gone.lnk")));
  std::string m = MessageOf([] { EkFileSystem::CreateLink("C:/Program Files/App/app.exe", "C:/NoDir/App", "", ""); });
  std::string expected = "Could not create file link at \"C:/NoDir/App.lnk\" to \"C:\\Program Files\\App\\app.exe\". ";
  EXPECT_EQ(m.substr(0, expected.size()), expected) << m;
}

TEST_F(ShellLinks, DeleteLinkPrefersTheInternetShortcut) {
  EkFileSystem::CreateLink("https://example.org", "C:/Menu/Both", "", "");
  EkFileSystem::CreateLink("C:/Program Files/App/app.exe", "C:/Menu/Both", "", "");
  EkFileSystem::DeleteLink("C:/Menu/Both");
  EXPECT_FALSE(fs::exists(H("Menu/Both.url")));
  EXPECT_TRUE(fs::exists(H("Menu/Both.lnk")));
  EkFileSystem::DeleteLink("C:/Menu/Both");
  EXPECT_FALSE(fs::exists(H("Menu/Both.lnk")));
  std::string m = MessageOf([] { EkFileSystem::DeleteLink("C:/Menu/Both"); });
  EXPECT_EQ(m.rfind("Could not delete file \"C:/Menu/Both.lnk\". ", 0), 0u) << m;
}

TEST_F(ShellLinks, CopyFileStream) {
  std::string big;
  for (int i = 0; i < 3 * 4096 + 17; ++i) big.push_back(static_cast<char>(i * 7));
  for (const std::string& content : {std::string(), std::string(4096, 'a'), big}) {
    WriteHost(H("src.bin"), content);
    WriteHost(H("dst.bin"), std::string(50000, 'q'));  // longer: must be cut
    EkFileSystem::CopyFileStream("C:/src.bin", "C:/dst.bin");
    EXPECT_EQ(ReadHost(H("dst.bin")), content);
  }
  EXPECT_EQ(MessageOf([] { EkFileSystem::CopyFileStream("C:/none.bin", "C:/dst2.bin"); }),
            "File \"C:/none.bin\" could not be open. Make sure it exists.");
  EXPECT_FALSE(fs::exists(H("dst2.bin")));
  EXPECT_EQ(MessageOf([] { EkFileSystem::CopyFileStream("C:/src.bin", "C:/nodir/dst.bin"); }),
            "File \"C:/nodir/dst.bin\" could not be created. Make sure there is no write-protected file already "
            "existing.");
}

TEST_F(ShellLinks, CopyDirectoryTree) {
  WriteHost(H("tree/a.txt"), "A");
  WriteHost(H("tree/sub/b.txt"), "B");
  WriteHost(H("tree/sub/deeper/c.txt"), "C");
  fs::create_directories(H("tree/empty"));
  WriteHost(H("copy/a.txt"), "old A");
  WriteHost(H("copy/extra.txt"), "stays");

  EkFileSystem::CopyDirectoryTree("C:/tree", "C:/copy");
  EXPECT_EQ(ReadHost(H("copy/a.txt")), "A");
  EXPECT_EQ(ReadHost(H("copy/sub/b.txt")), "B");
  EXPECT_EQ(ReadHost(H("copy/sub/deeper/c.txt")), "C");
  EXPECT_TRUE(fs::is_directory(H("copy/empty")));
  EXPECT_EQ(ReadHost(H("copy/extra.txt")), "stays");

  EkFileSystem::CopyDirectoryTree("C:/tree/a.txt", "C:/single.txt");
  EXPECT_EQ(ReadHost(H("single.txt")), "A");
  EkFileSystem::CopyDirectoryTree("C:/tree/empty", "C:/new/empty");
  EXPECT_TRUE(fs::is_directory(H("new/empty")));
  EXPECT_TRUE(fs::is_empty(H("new/empty")));
}

}  // namespace
