/*
 * Checks shell links in two ways: lnkinfo reads back files made by WriteShellLink, and the bytes
 * from BuildShellLink are compared at fixed offsets. The fixture first creates a small target
 * below a scratch root that stands for drive C:, so "C:/Programs/link.lnk" is found on the host at
 * root_ + "/Programs/link.lnk". The last test covers refused links, which must leave no file.
 */
#include "os/ek_os.h"
#include "os/ek_os_files.h"
#include "os/ek_os_shell_link.h"
#include "tests/os/lnkinfo_util.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Reads a little-endian number; at + 3 must lie inside b. The casts to uint8_t keep bytes from
// 0x80 up from being sign-extended, and the last byte is widened so that its shift cannot reach
// the sign bit of an int.
uint32_t U32At(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// Drive C: is a scratch directory (EK_SYSROOT).
class ShellLink : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ + "/Programs/My Tool");
    std::ofstream(root_ + "/Programs/My Tool/app.exe") << "binary";
  }
  EkTest::TempSysroot sysroot_{"ek_lnk"};
  // Must stay declared after sysroot_, because members are initialized in order of declaration.
  const std::string& root_ = sysroot_.Root();
};

TEST_F(ShellLink, LnkinfoReadsTargetWorkingDirectoryArgumentsAndDescription) {
  struct Case {
    std::u16string arguments, description;
    std::string expectedArguments, expectedDescription;
  } cases[] = {
      {u"update", u"Update the tool", "update", "Update the tool"},
      {u"", u"Caf\u00e9 \u65e5\u672c", "", "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"},
      {u"--a \"b c\"", u"", "--a \"b c\"", ""},
  };
  for (const Case& c : cases) {
    ekos::ShellLinkData d;
    d.target = u"C:\\Programs\\My Tool\\app.exe";
    d.workingDirectory = u"C:\\Programs\\My Tool";
    d.arguments = c.arguments;
    d.description = c.description;
    ASSERT_TRUE(ekos::WriteShellLink("C:/Programs/link.lnk", d));
    std::string raw;
    auto info = ektest::LnkInfo(root_ + "/Programs/link.lnk", &raw);
    // This is the raw pclose status: a shell that cannot find lnkinfo exits with 127, which shows
    // as "32512".
    ASSERT_EQ(info["exit status"], "0") << raw;
    EXPECT_EQ(info["Local path"], "C:\\Programs\\My Tool\\app.exe") << raw;
    EXPECT_EQ(info["Working directory"], "C:\\Programs\\My Tool") << raw;
    // The length of "binary", which SetUp wrote into app.exe.
    EXPECT_EQ(info["File size"], "6 bytes") << raw;
    // Empty text must be left out of the link. count() shows that, while info[...] would give ""
    // for an absent line too.
    if (c.expectedArguments.empty())
      EXPECT_EQ(info.count("Command line arguments"), 0u) << raw;
    else
      EXPECT_EQ(info["Command line arguments"], c.expectedArguments) << raw;
    if (c.expectedDescription.empty())
      EXPECT_EQ(info.count("Description"), 0u) << raw;
    else
      EXPECT_EQ(info["Description"], c.expectedDescription) << raw;
  }
}

TEST_F(ShellLink, HeaderAndLinkInfoLayout) {
  ekos::ShellLinkData d;
  d.target = u"C:\\Programs\\My Tool";
  d.description = u"dir";
  std::string b;
  ASSERT_TRUE(ekos::BuildShellLink(d, &b));
  ASSERT_GE(b.size(), 76u + 36u);
  EXPECT_EQ(U32At(b, 0), 0x4Cu);
  EXPECT_EQ(b.substr(4, 16), std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16));
  // Bit 0x01 is not set, so no item ID list follows the header and the link info starts right at
  // 76.
  EXPECT_EQ(U32At(b, 20), 0x02u | 0x04u | 0x80u);  // link info, name, Unicode
  EXPECT_EQ(U32At(b, 24), 0x10u);                  // a directory
  EXPECT_EQ(U32At(b, 60), 1u);                     // shown normally
  // The size counts the link info from its own first byte, so the description starts at 76 +
  // infoSize.
  uint32_t infoSize = U32At(b, 76);
  uint32_t localOffset = U32At(b, 76 + 16);
  ASSERT_LT(76u + infoSize, b.size());
  // The offset is relative to the link info; 19 characters and the closing NUL make 20 bytes.
  EXPECT_EQ(b.substr(76 + localOffset, 20), std::string("C:\\Programs\\My Tool\0", 20));
  // description: count 3, "dir"; then the terminal block
  EXPECT_EQ(b.substr(76 + infoSize), std::string("\x03\x00"
                                                 "d\0i\0r\0"
                                                 "\0\0\0\0",
                                                 12));
}

TEST_F(ShellLink, MissingTargetOrOversizedTextWritesNothing) {
  ekos::ShellLinkData d;
  d.target = u"C:\\Programs\\missing.exe";
  EXPECT_FALSE(ekos::WriteShellLink("C:/Programs/a.lnk", d));
  EXPECT_FALSE(fs::exists(root_ + "/Programs/a.lnk"));

  // The target now exists, so only the length of the description can cause the refusal.
  d.target = u"C:\\Programs\\My Tool\\app.exe";
  // One more than the 16-bit character count can hold; cut to 16 bits it would read 0. 0xFFFF
  // below is the longest that fits.
  d.description.assign(0x10000, u'x');
  EXPECT_FALSE(ekos::WriteShellLink("C:/Programs/a.lnk", d));
  EXPECT_FALSE(fs::exists(root_ + "/Programs/a.lnk"));
  d.description.assign(0xFFFF, u'x');
  EXPECT_TRUE(ekos::WriteShellLink("C:/Programs/a.lnk", d));
  auto info = ektest::LnkInfo(root_ + "/Programs/a.lnk");
  // Each x is one byte in UTF-8, so the byte length equals the character count.
  EXPECT_EQ(info["Description"].size(), 0xFFFFu);
}

}  // namespace
