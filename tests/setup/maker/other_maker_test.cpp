// The setup program as another maker builds it: this suite links its own
// installer/engine/ek_maker.cpp built with that maker's settings (CMakeLists.txt
// here) in place of the library's, so every text and address below comes
// from the build, as in a shipped program.
#include "installer/engine/ek_maker.h"
#include "installer/engine/ek_registry.h"
#include "installer/update/ek_update_installer.h"
#include "setup/ek_uninstall_window.h"
#include "tests/setup/setup_wizard_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using EkTest::Definition;
using EkTest::WriteHost;

class OtherMakerTest : public EkTest::SetupWizardFixture {
 protected:
  void SetUp() override {
    for (const char* name : kOverrides) ::unsetenv(name);
    SetupWizardFixture::SetUp();
  }

  static constexpr const char* kOverrides[] = {"EK_NOTE_SERVER", "EK_URL_INFO_ABOUT", "EK_UPDATE_SERVER",
                                               "EK_UPDATE_WEB_ADDRESS"};
};

TEST_F(OtherMakerTest, SuccessPageEntryNoteAndUpdateNameTheBuildsMaker) {
  ASSERT_STREQ(EkMaker::kName, "Klangwerk & Co") << "the suite's own settings are linked";

  // The success page: the maker's name and web address, the address the link opens.
  Build(Definition("<onsuccess><info type=\"success\"/></onsuccess>"));
  EkInfoSetupPage* success = InfoPage("onsuccess");
  ASSERT_NE(success, nullptr);
  EXPECT_EQ(success->ShouldSkip(0), 0);
  EXPECT_EQ(Shown(success->infoText),
            "Thank you for choosing Foo. For more information about Klangwerk & Co products see "
            "klangwerk.example/tools.");
  EkTest::ScopedPath path;
  path.Set(sandbox->Host("empty"));
  responder->ExpectTitle(u"Information", EkTest::kOk);
  success->OpenWebAddress();
  ASSERT_EQ(responder->Infos().size(), 1u);
  EXPECT_EQ(responder->Infos().back(), "No web browser could be started. Please visit klangwerk.example/tools.");

  // The uninstall entry.
  EkXmlItem definition;
  definition.SetAttribute("name", "Foo");
  EkRegistryKey key;
  EkWriteUninstallEntry(key, definition, EkUninstallerPath("C:/opt/Foo"));
  EkRegistryKey entry;
  entry.Open(EkRegistryKey::LocalMachine, EkString(kEkUninstallKeyPath) + "\\Foo");
  EXPECT_EQ(entry.GetValue("Publisher").Utf8(), "Klangwerk & Co");
  EXPECT_EQ(entry.GetValue("URLInfoAbout").Utf8(), "https://klangwerk.example/tools");

  // The uninstaller's note.
  EXPECT_EQ(EkNoteAddress().Utf8(), "http://notes.klangwerk.example:8080/submitnoteprog.php");

  // The update search: the build's server for a product that names none, the
  // definition's address where it names one, the maker's web address when
  // the server cannot be reached.
  const std::string state = sandbox->Host("inst/setup.state");
  struct Case {
    std::string attributes, host, path;
    uint16_t port;
  } cases[] = {
      {"", "updates.klangwerk.example", "/downloadupdate/?name=FOO&", 8601},
      {" updateaddress=\"own.example/upd\"", "own.example", "/upd/?", 80},
      {" updateaddress=\"own.example:65535/upd\"", "own.example", "/upd/?", 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    WriteHost(state, "<install name=\"Foo\" id=\"FOO\"" + c.attributes + " mainpath=\"" +
                         sandbox->Logical("inst").Utf8() + "\"/>");
    EkUpdateInstaller installer(nullptr, nullptr);
    installer.LoadInstallationLog(sandbox->Logical("inst"));
    ASSERT_TRUE(installer.BeginSearch());
    EXPECT_EQ(installer.ServerHost().Utf8(), c.host);
    EXPECT_EQ(installer.ServerPath().Utf8(), c.path);
    EXPECT_EQ(installer.ServerPort(), c.port);
    EXPECT_EQ(installer.ConnectFailureMessage().Utf8(),
              "Could not connect to the update server. The computer probably does not have internet access. Please "
              "check klangwerk.example/tools for potential updates.");
  }

  // A build with no update server: a product that names none offers no search.
  EkUpdateSettings none = EkUpdateSettings::FromEnvironment();
  none.serverHost = EkString();
  WriteHost(state, "<install name=\"Foo\" id=\"FOO\" mainpath=\"" + sandbox->Logical("inst").Utf8() + "\"/>");
  EkUpdateInstaller refused(nullptr, nullptr, none);
  refused.LoadInstallationLog(sandbox->Logical("inst"));
  EXPECT_FALSE(refused.BeginSearch());
}

}  // namespace
