/*
 * Takes a product's uninstall entry through the registry store: written, overwritten, read back,
 * deleted, and refused when the store is damaged. The tests write through one EkRegistryKey, while
 * the fixture's helpers read through a second one, so a passing check shows what reached the store
 * and not what the writer still holds. The later tests turn to the key holder itself: how stored
 * bytes become text and which key it holds after a failed open. Failures are compared by their
 * whole message or its start, so a changed wording breaks these tests.
 */
#include "core/ek_exception.h"
#include "installer/engine/ek_registry.h"
#include "os/ek_os_registry.h"
#include "streams/ek_xml_item.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using EkTest::MessageOf;

namespace {

// The registry store lives below a scratch EK_SYSROOT.
class RegistryEntry : public ::testing::Test {
 protected:
  // A value inherited from the caller's environment would replace the default address that the
  // first test expects.
  void SetUp() override { unsetenv("EK_URL_INFO_ABOUT"); }
  // The environment belongs to the whole process, so a variable set by one test would otherwise
  // reach the next.
  void TearDown() override { unsetenv("EK_URL_INFO_ABOUT"); }
  // Opens the entry anew on each call. A missing key or value ends in an exception, not in an
  // empty text.
  static EkString Value(const EkString& entry, const EkString& name) {
    EkRegistryKey key;
    key.Open(EkRegistryKey::LocalMachine, EkString(kEkUninstallKeyPath) + "\\" + entry);
    return key.GetValue(name);
  }
  // Asks the layer below EkRegistryKey because GetValue turns numbers into text: a DWORD 1 and the
  // string "1" would look the same there.
  static uint32_t TypeOf(const EkString& entry, const EkString& name) {
    EkRegistryKey key;
    key.Open(EkRegistryKey::LocalMachine, EkString(kEkUninstallKeyPath) + "\\" + entry);
    uint32_t type = 0;
    std::vector<uint8_t> data;
    EXPECT_TRUE(ekos::RegistryQueryValue(key.GetHandle(), name.ToU16(), &type, &data).Ok());
    return type;
  }

  // Being a member, it is constructed before SetUp runs, and each test gets a new one.
  EkTest::TempSysroot sysroot_{"ek_regentry"};
};

TEST_F(RegistryEntry, WritesTheEightValues) {
  EkXmlItem definition;
  definition.SetAttribute("name", "Tool 1.0");
  definition.SetAttribute("installationname", "Tool");
  EkRegistryKey key;
  EkWriteUninstallEntry(key, definition, EkUninstallerPath("C:/Programs/Tool"));
  // The writer hands the key object back closed, which lets the test pass the same object in
  // again.
  EXPECT_FALSE(key.IsOpen());

  EXPECT_EQ(Value("Tool", "DisplayName"), "Tool 1.0");
  // The lower-case "tool" is deliberate: key names are found whatever their case. The path went in
  // with slashes and is stored with backslashes.
  EXPECT_EQ(Value("tool", "InstallLocation"), "C:\\Programs\\Tool");
  EXPECT_EQ(Value("Tool", "UninstallString"), "C:\\Programs\\Tool\\setup.exe");
  EXPECT_EQ(Value("Tool", "DisplayIcon"), "C:\\Programs\\Tool\\setup.exe");
  EXPECT_EQ(Value("Tool", "Publisher"), "Vorlandt");
  EXPECT_EQ(Value("Tool", "URLInfoAbout"), "https://www.vorlandt.example");
  for (const char* name : {"NoModify", "NoRepair"}) {
    EXPECT_EQ(Value("Tool", name), "1");
    EXPECT_EQ(TypeOf("Tool", name), ekos::kRegDword);
  }
  EXPECT_EQ(TypeOf("Tool", "DisplayName"), ekos::kRegString);

  // A reinstallation overwrites the values of the same key.
  setenv("EK_URL_INFO_ABOUT", "https://tool.example/about", 1);
  // Only "name" changes. "installationname" still says "Tool", so the second write meets the same
  // key and the display name alone moves to 2.0.
  definition.SetAttribute("name", "Tool 2.0");
  EkWriteUninstallEntry(key, definition, EkUninstallerPath("C:/Programs/Tool"));
  EXPECT_EQ(Value("Tool", "DisplayName"), "Tool 2.0");
  EXPECT_EQ(Value("Tool", "URLInfoAbout"), "https://tool.example/about");
  EXPECT_EQ(EkReadUninstallString("TOOL"), "C:\\Programs\\Tool\\setup.exe");

  // Without "installationname" the key is named by "name".
  EkXmlItem plain;
  plain.SetAttribute("name", "Plain");
  EkWriteUninstallEntry(key, plain, "C:/P/setup.exe");
  EXPECT_EQ(Value("Plain", "DisplayName"), "Plain");
}

TEST_F(RegistryEntry, PathWithBlanksIsQuotedAndReadBackUnquoted) {
  EkXmlItem definition;
  definition.SetAttribute("name", "Tool");
  EkRegistryKey key;
  EkWriteUninstallEntry(key, definition, EkUninstallerPath("C:/Program Files/Tool"));
  // The uninstall string is a command line, where an unquoted blank would end the program's name
  // after "C:\Program". The icon and the location are plain paths and stay unquoted.
  EXPECT_EQ(Value("Tool", "UninstallString"), "\"C:\\Program Files\\Tool\\setup.exe\"");
  EXPECT_EQ(Value("Tool", "DisplayIcon"), "C:\\Program Files\\Tool\\setup.exe");
  EXPECT_EQ(Value("Tool", "InstallLocation"), "C:\\Program Files\\Tool");
  EXPECT_EQ(EkReadUninstallString("Tool"), "C:\\Program Files\\Tool\\setup.exe");
  EXPECT_EQ(EkUnquotePath("C:\\a b\\x.exe"), "C:\\a b\\x.exe");
  // A single quote cannot be the opening and the closing one at once, so the text comes back
  // unchanged.
  EXPECT_EQ(EkUnquotePath("\""), "\"");
}

TEST_F(RegistryEntry, DeletingTheEntry) {
  EkXmlItem state;
  state.SetAttribute("name", "Tool");
  EkRegistryKey key;
  EkWriteUninstallEntry(key, state, "C:/Programs/Tool/setup.exe");
  EkDeleteUninstallEntry(key, state);
  // The entry functions name just the entry in their message, whereas DeleteKey below repeats the
  // path it was given.
  EXPECT_EQ(MessageOf([] { EkReadUninstallString("Tool"); }), "Cannot open registry key Tool.");
  // A second uninstallation finds no entry.
  EXPECT_EQ(MessageOf([&] { EkDeleteUninstallEntry(key, state); }), "Cannot delete registry key Tool.");
  EXPECT_EQ(MessageOf([] { EkRegistryKey::DeleteKey(EkRegistryKey::LocalMachine, "software\\missing"); }),
            "Cannot delete registry key software\\missing.");
  EXPECT_EQ(MessageOf([] { EkRegistryKey::DeleteKey(EkRegistryKey::LocalMachine, "software\\microsoft"); }),
            "Cannot delete registry key software\\microsoft.");
}

TEST_F(RegistryEntry, ValuesAsText) {
  EkRegistryKey key;
  key.Create(EkRegistryKey::CurrentUser, "Software\\Test");
  // Stores raw bytes with a chosen type, past the typed setters, to reach data they would not
  // write. The callers pass a byte count with each literal, since the text would otherwise end at
  // its first zero byte.
  auto set = [&](const char16_t* name, uint32_t type, const std::string& bytes) {
    ASSERT_TRUE(ekos::RegistrySetValue(key.GetHandle(), name, type, bytes.data(), bytes.size()).Ok());
  };
  // All 32 bits set is read as a signed number, hence "-1" and not 4294967295.
  key.SetDwordValue("AllOnes", 4294967295u);
  key.SetDwordValue("Seven", 7);
  set(u"Q", ekos::kRegQword, std::string("\xfe\xff\xff\xff\xff\xff\xff\xff", 8));
  set(u"Big", ekos::kRegQword, std::string("\0\0\0\0\1\0\0\0", 8));
  set(u"Expand", ekos::kRegExpandString, std::string("%\0P\0%\0\0\0", 8));
  set(u"Multi", ekos::kRegMultiString, std::string("a\0\0\0b\0\0\0\0\0", 10));
  set(u"Unterminated", ekos::kRegString, std::string("x\0y\0", 4));
  set(u"Odd", ekos::kRegString, std::string("x\0y", 3));  // "y" and the added zero make a unit
  set(u"Bin", ekos::kRegBinary, std::string("\1\2", 2));
  key.SetStringValue("Text", EkString::FromUtf8("h\u00e9llo"));  // stored as UTF-16
  key.SetStringValue("Empty", "");

  // The bytes are little-endian. In "Big" the fifth byte is 1, which gives 2^32 = 4294967296, so
  // the upper half counts. "Expand" keeps its percent signs unexpanded, "Multi" ends at its first
  // string, and binary data gives an empty text.
  const std::pair<const char*, const char*> expected[] = {
      {"AllOnes", "-1"},      {"Seven", "7"}, {"Q", "-2"}, {"Big", "4294967296"},  {"Expand", "%P%"}, {"Multi", "a"},
      {"Unterminated", "xy"}, {"Odd", "xy"},  {"Bin", ""}, {"Text", "h\u00e9llo"}, {"Empty", ""},
  };
  for (const auto& [name, text] : expected) EXPECT_EQ(key.GetValue(name), EkString::FromUtf8(text)) << name;
  // A missing value throws, which tells it apart from "Empty" and "Bin", whose text is empty.
  EXPECT_EQ(MessageOf([&] { key.GetValue("Nope"); }), "Cannot get registry value Nope.");
}

TEST_F(RegistryEntry, HolderKeepsItsKeyWhenOpenFails) {
  EkRegistryKey key;
  key.Open(EkRegistryKey::LocalMachine, kEkUninstallKeyPath);
  EkRegistryKey::Handle held = key.GetHandle();
  // The key's own handle serves as the parent. The holder may let go of it only after the new key
  // is open, so a failure leaves the old handle in place.
  EXPECT_EQ(MessageOf([&] { key.Open(key.GetHandle(), "Missing"); }), "Cannot open registry key Missing.");
  EXPECT_EQ(key.GetHandle(), held);
  key.Create(key.GetHandle(), "Sub");  // the holder moves to the sub key
  key.SetStringValue("v", "1");
  EXPECT_NE(key.GetHandle(), held);
  // Value looks below the uninstall key, so finding "Sub" there shows that the handle was still
  // good as the parent during Create.
  EXPECT_EQ(Value("Sub", "v"), "1");
  key.Close();
  EXPECT_EQ(MessageOf([&] { key.SetDwordValue("v", 1); }), "Cannot set registry value v.");
}

TEST_F(RegistryEntry, DamagedStoreGivesAClearMessage) {
  EkXmlItem definition;
  definition.SetAttribute("name", "Tool");
  EkRegistryKey key;
  EkWriteUninstallEntry(key, definition, "C:/Programs/Tool/setup.exe");
  std::string hive = ekos::RegistryStoreDirectory() + "/HKEY_LOCAL_MACHINE.hive";
  // Cutting the last 10 bytes leaves a file that still exists but ends too early.
  fs::resize_file(hive, fs::file_size(hive) - 10);
  std::string m = MessageOf([&] { EkWriteUninstallEntry(key, definition, "C:/Programs/Tool/setup.exe"); });
  std::string expected =
      "Cannot open registry key " + std::string(kEkUninstallKeyPath) +
      ". The registry file \"/var/lib/ek/registry/HKEY_LOCAL_MACHINE.hive\" is damaged: it is cut short";
  // Only the start is compared, as the message may go on after "cut short". It names the store by
  // its path inside the system root, not by the scratch folder.
  EXPECT_EQ(m.substr(0, expected.size()), expected) << m;
}

}  // namespace
