/*
 * Turns shortcut definitions into desktop entry files on a real disk and removes them again. The
 * fixture points the environment at a scratch root and puts a small installed product there; a
 * test then loads XML into definition_, calls CreateShortcuts or RemoveShortcuts with context_,
 * and looks at the files through host paths. The code under test gets logical paths such as
 * C:/Menu, while the checks use H and DesktopHost for the same places. The environment has to be
 * set before the first logical path is resolved.
 */
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/engine/ek_shortcuts.h"
#include "os/ek_os_fault.h"
#include "os/ek_os_files.h"
#include "streams/ek_xml_item.h"
#include "tests/os/desktop_validate_util.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using EkTest::ReadHost;
using EkTest::WriteHost;

namespace {

// Drive C: and the home directory (so the desktop) lie in a scratch EK_SYSROOT;
// the product is installed in C:/Programs/Tool and its menu folder is C:/Menu.
class Shortcuts : public ::testing::Test {
 protected:
  // The order matters: the variables first, then the drive map, then the desktop folder, whose
  // path depends on both.
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ek_shortcuts_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    Save("EK_SYSROOT", root_);
    Save("HOME", "/home/tester");
    // An empty value makes Save remove the variable, so a setting of the user running the tests
    // has no influence.
    Save("XDG_CONFIG_HOME", "");
    Save("PATH", "/nonexistent");  // no update-desktop-database: the folders hold only what the links make
    ekos::ResetDriveMap();
    WriteHost(H("Programs/Tool/setup.exe"), "uninstaller");
    WriteHost(H("Programs/Tool/tool.exe"), "tool");
    // The two programs become executable, the manual does not; its entry is expected to open
    // through xdg-open instead of running the file.
    for (const char* program : {"Programs/Tool/setup.exe", "Programs/Tool/tool.exe"})
      fs::permissions(H(program), fs::perms::owner_exec, fs::perm_options::add);
    WriteHost(H("Programs/Tool/manual.pdf"), "manual");
    fs::create_directories(H("Menu"));
    desktop_ = EkFileSystem::GetSystemPath(EkFileSystem::Folder::Desktop);
    // The logical path starts with "C:/"; dropping these three characters leaves the part that H
    // puts below the root.
    fs::create_directories(H(desktop_.Utf8().substr(3)));
    // With administrator rights, desktop shortcuts go to the folder asked for above.
    // UserInstallationUsesTheUserDesktop switches this off.
    context_.adminRights = true;
    context_.mainDirectory = "C:/Programs/Tool";
    // Knows the single macro that the definitions here use; other text passes through unchanged.
    context_.expandPathMacros = [](const EkString& text) {
      EkString out = text;
      out.Replace("$(main)", "C:/Programs/Tool");
      return out;
    };
  }
  void TearDown() override {
    // A variable that was not set before is removed again, since an empty one is not the same to
    // the code that reads it.
    for (const auto& [name, value] : saved_) {
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    // Comes after EK_SYSROOT is restored, so that no mapping to the deleted folder is carried into
    // the next test.
    ekos::ResetDriveMap();
    fs::remove_all(root_);
  }
  // Call it once per variable and test: a second call would record the test's own value as the old
  // one. The old text is copied before setenv, which may invalidate the pointer from getenv.
  void Save(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = {old != nullptr, old != nullptr ? old : ""};
    if (value.empty())
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str(), 1);
  }
  std::string H(const std::string& rel) const { return root_ + "/" + rel; }
  // An empty file name gives the desktop folder itself.
  std::string DesktopHost(const std::string& file) const { return H(desktop_.Utf8().substr(3) + "/" + file); }

  // Loads XML text as the definition.
  void Load(const std::string& xml) {
    // The file lies beside Menu and not in it, so it does not show up in the listings.
    WriteHost(H("definition.xml"), xml);
    definition_.LoadFile("C:/definition.xml");
  }

  std::string root_;
  // The flag tells whether the variable existed before the test; the text is its old value.
  std::map<std::string, std::pair<bool, std::string>> saved_;
  EkString desktop_;
  EkShortcutContext context_;
  EkXmlItem definition_;
};

// Nine shortcuts, of which seven make a file. "Other" has a preset that yields no entry and
// "Missing" a target that does not exist; both are passed over without an error.
const char kDefinition[] =
    "<setup name=\"Tool\">"
    "<shortcut name=\"Tool\" destination=\"$(main)/tool.exe\" arguments=\"-x &quot;C:/My Files/a b.txt&quot;\">"
    "Runs the tool</shortcut>"
    "<shortcut name=\"Update Tool\" preset=\"Update\">Looks for updates</shortcut>"
    "<shortcut name=\"Uninstall\" preset=\"uninstall\"/>"
    "<shortcut name=\"Other\" preset=\"repair\"/>"
    "<shortcut name=\"Missing\" destination=\"$(main)/missing.exe\"/>"
    "<shortcut name=\"Web\" destination=\"https://tool.example/\"/>"
    "<shortcut name=\"Desk\" destination=\"$(main)/tool.exe\" desktop=\"1\"/>"
    "<shortcutdirectory name=\"Docs\">"
    "  <shortcut name=\"Manual\" destination=\"$(main)/manual.pdf\"/>"
    "  <shortcutdirectory name=\"More\"><shortcut name=\"Site\" destination=\"http://tool.example/more\"/>"
    "  </shortcutdirectory>"
    "</shortcutdirectory>"
    "</setup>";

// Sorted because a directory is read in no defined order. It does not descend, so a sub folder
// appears as one name.
std::vector<std::string> Listing(const std::string& host) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(host)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One desktop entry per shortcut: applications and links, nested directories
// as name prefixes in the menu folder itself, arguments with blanks kept whole.
TEST_F(Shortcuts, CreatesDesktopEntriesWithoutSubFolders) {
  Load(kDefinition);
  CreateShortcuts(context_, "C:/Menu", definition_);
  const std::string tool = H("Programs/Tool");
  const std::string app = "[Desktop Entry]\nType=Application\n";
  // The working folder is the one that holds the program, here C:/Programs/Tool as a host path.
  const std::string inTool = "\nPath=" + tool + "\nTerminal=false\n";
  // The whole text is compared, so a line added or moved also fails. Targets are written as host
  // paths, while arguments stay as the definition gives them: C:/My Files/a b.txt keeps its drive
  // and its quotes. Folder names go into the file name only: Docs, More and Site give
  // Docs-More-Site.desktop, yet the entry says Name=Site.
  struct Case {
    std::string file;
    std::string text;
  } cases[] = {
      {H("Menu/Tool.desktop"),
       app + "Name=Tool\nComment=Runs the tool\nExec=" + tool + "/tool.exe -x \"C:/My Files/a b.txt\"" + inTool},
      {H("Menu/Update Tool.desktop"),
       app + "Name=Update Tool\nComment=Looks for updates\nExec=" + tool + "/setup.exe Update" + inTool},
      {H("Menu/Uninstall.desktop"), app + "Name=Uninstall\nExec=" + tool + "/setup.exe uninstall" + inTool},
      {H("Menu/Web.desktop"), "[Desktop Entry]\nType=Link\nName=Web\nURL=https://tool.example/\n"},
      {DesktopHost("Desk.desktop"), app + "Name=Desk\nExec=" + tool + "/tool.exe" + inTool},
      {H("Menu/Docs-Manual.desktop"), app + "Name=Manual\nExec=xdg-open " + tool + "/manual.pdf\nTerminal=false\n"},
      {H("Menu/Docs-More-Site.desktop"), "[Desktop Entry]\nType=Link\nName=Site\nURL=http://tool.example/more\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(ReadHost(c.file), c.text);
    EXPECT_EQ(ektest::DesktopFileProblems(c.file), "");
  }
  // The full listing shows what must be absent: no "Other", no "Missing", no folder "Docs", and
  // "Desk" on the desktop only.
  EXPECT_EQ(Listing(H("Menu")),
            (std::vector<std::string>{"Docs-Manual.desktop", "Docs-More-Site.desktop", "Tool.desktop",
                                      "Uninstall.desktop", "Update Tool.desktop", "Web.desktop"}));
}

// The shortcuts read into their model make the same entries, and remove them
// again. kDefinition's nested directories and "$(main)" texts are what an
// older "setup.state" may hold, not a definition the check accepts: read as
// the uninstaller reads a state's.
TEST_F(Shortcuts, TheModelsShortcutsMakeTheSameEntries) {
  Load(kDefinition);
  CreateShortcuts(context_, "C:/Menu", definition_);
  const std::vector<std::string> made = Listing(H("Menu"));
  RemoveShortcuts(context_, "C:/Menu", definition_);
  // Must be empty before the second creation, or files left from the first would satisfy the
  // comparison below.
  ASSERT_TRUE(fs::is_empty(H("Menu")));

  // From here the calls take the model instead of the XML item; both ways have to agree on names
  // and on removal.
  const EkDefinition::ShortcutDirectory shortcuts = EkDefinition::ReadShortcuts(definition_);
  CreateShortcuts(context_, "C:/Menu", shortcuts);
  EXPECT_EQ(Listing(H("Menu")), made);
  EXPECT_TRUE(fs::exists(DesktopHost("Desk.desktop")));
  RemoveShortcuts(context_, "C:/Menu", shortcuts);
  EXPECT_TRUE(fs::is_empty(H("Menu")));
  EXPECT_FALSE(fs::exists(DesktopHost("Desk.desktop")));
}

TEST_F(Shortcuts, RemovesEntriesAndWhatAnOlderVersionMade) {
  Load(kDefinition);
  CreateShortcuts(context_, "C:/Menu", definition_);
  RemoveShortcuts(context_, "C:/Menu", definition_);
  EXPECT_TRUE(fs::is_empty(H("Menu")));
  EXPECT_FALSE(fs::exists(DesktopHost("Desk.desktop")));

  // An older version's shell links and nested folders go too; a foreign file
  // keeps its folder.
  for (const char* old : {"Menu/Tool.lnk", "Menu/Web.url", "Menu/Docs/Manual.lnk", "Menu/Docs/More/Site.url"})
    WriteHost(H(old), "older version");
  WriteHost(DesktopHost("Desk.lnk"), "older version");
  // It has the extension of an old link and lies in a folder of ours, but no shortcut has its
  // name. Removal goes by the names in the definition, not by extension.
  WriteHost(H("Menu/Docs/Foreign.lnk"), "not ours");
  RemoveShortcuts(context_, "C:/Menu", definition_);
  // "More" was emptied and is gone, while "Docs" stays because a folder is removed only when
  // nothing is left in it.
  EXPECT_EQ(Listing(H("Menu")), std::vector<std::string>{"Docs"});
  EXPECT_EQ(Listing(H("Menu/Docs")), std::vector<std::string>{"Foreign.lnk"});
  EXPECT_FALSE(fs::exists(DesktopHost("Desk.lnk")));

  // Removing again passes over every missing link and folder.
  EXPECT_NO_THROW(RemoveShortcuts(context_, "C:/Menu", definition_));
}

TEST_F(Shortcuts, MalformedElements) {
  // Without a name there is no file name to make, so creation fails. Removal has nothing to look
  // for and goes on.
  Load("<setup><shortcut destination=\"$(main)/tool.exe\"/></setup>");
  EXPECT_THROW(CreateShortcuts(context_, "C:/Menu", definition_), EkException);
  EXPECT_NO_THROW(RemoveShortcuts(context_, "C:/Menu", definition_));  // a single shortcut is passed over

  Load("<setup><shortcut name=\"NoDestination\"/></setup>");
  EXPECT_THROW(CreateShortcuts(context_, "C:/Menu", definition_), EkException);

  // A directory without a name is refused by removal too, unlike the single shortcut above.
  Load("<setup><shortcutdirectory><shortcut name=\"A\" destination=\"x\"/></shortcutdirectory></setup>");
  EXPECT_THROW(CreateShortcuts(context_, "C:/Menu", definition_), EkException);
  EXPECT_THROW(RemoveShortcuts(context_, "C:/Menu", definition_), EkException);

  // Names from the definition stay inside their folder.
  WriteHost(H("Outside.url"), "foreign");
  // Three ways out of the menu folder: a step up, a path with a drive, and a directory that steps
  // up. From C:/Menu, "../Outside" leads to C:/Outside, beside which the foreign file was put.
  for (const char* xml : {"<setup><shortcut name=\"../Outside\" destination=\"http://x\"/></setup>",
                          "<setup><shortcut name=\"C:/Outside\" destination=\"http://x\"/></setup>",
                          "<setup><shortcutdirectory name=\"../Out\"/></setup>"}) {
    Load(xml);
    EXPECT_THROW(CreateShortcuts(context_, "C:/Menu", definition_), EkException) << xml;
  }
  EXPECT_EQ(ReadHost(H("Outside.url")), "foreign");
  EXPECT_FALSE(fs::exists(H("Out")));
  // definition_ still holds the last case of the loop, the directory "../Out", so this is the
  // refusal of a directory name.
  EXPECT_THROW(RemoveShortcuts(context_, "C:/Menu", definition_), EkException);
  Load("<setup><shortcut name=\"../Outside\"/></setup>");
  // A single shortcut with such a name is passed over instead. The .url file is what an old link
  // of that name would have been, so its survival shows that the name was not followed.
  EXPECT_NO_THROW(RemoveShortcuts(context_, "C:/Menu", definition_));
  EXPECT_TRUE(fs::exists(H("Outside.url")));
}

TEST_F(Shortcuts, UserInstallationUsesTheUserDesktop) {
  // The same definition element now leads to the desktop of the user, and removal must use the
  // same setting to find the file.
  context_.adminRights = false;
  Load("<setup><shortcut name=\"Desk\" destination=\"$(main)/tool.exe\" desktop=\"1\"/></setup>");
  CreateShortcuts(context_, "C:/Menu", definition_);
  std::string user = EkFileSystem::GetSystemPath(EkFileSystem::Folder::UserDesktop).Utf8().substr(3);
  EXPECT_TRUE(fs::exists(H(user + "/Desk.desktop")));
  EXPECT_TRUE(fs::is_empty(H("Menu")));
  RemoveShortcuts(context_, "C:/Menu", definition_);
  EXPECT_FALSE(fs::exists(H(user + "/Desk.desktop")));
}

}  // namespace

// A link that cannot be made is passed over, also one for a desktop that does
// not exist; a link file that cannot be written fails the creation, for
// applications and links alike, and leaves no file.
TEST_F(Shortcuts, ALinkFileThatCannotBeWrittenFails) {
  // Takes away the desktop folder that SetUp made, so the link has no place to go.
  fs::remove_all(DesktopHost(""));
  Load("<setup name=\"Tool\"><shortcut name=\"Desk\" destination=\"$(main)/tool.exe\" desktop=\"1\"/></setup>");
  EXPECT_NO_THROW(CreateShortcuts(context_, "C:/Menu", definition_));
  for (const char* target : {"$(main)/tool.exe", "https://tool.example/"}) {
    SCOPED_TRACE(target);
    Load(std::string("<setup name=\"Tool\"><shortcut name=\"Tool\" destination=\"") + target + "\"/></setup>");
    // Set after Load and directly before the call, so that the counted steps are those of the
    // creation.
    ekos::FailWriteStep(2);  // the write after the partial file's creation
    EXPECT_THROW(CreateShortcuts(context_, "C:/Menu", definition_), EkException);
    // Zero switches the failure off again; left on, it could strike in the next round or in a
    // later test.
    ekos::FailWriteStep(0);
    // The partial file was already there when the write failed, so an empty folder shows that it
    // was cleaned up.
    EXPECT_TRUE(fs::is_empty(H("Menu")));
  }
}
