// The wizard's configuration and component pages on the headless host with
// the program's skin: which configuration is committed, how the component
// ticks follow it, and what "enabled" each component ends with.
#include "os/ek_os_process.h"
#include "setup/pages/ek_component_setup_page.h"
#include "setup/pages/ek_configuration_setup_page.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_golden.h"
#include "tests/setup/setup_wizard_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace EkTest;

std::string Configuration(const std::string& id, const std::string& extra = "") {
  return "<configuration id=\"" + id + "\" name=\"" + id + " setup\"" + extra + ">About " + id + "</configuration>";
}

std::string Files(const std::string& name, const std::string& attributes = "", const std::string& inner = "") {
  return "<files name=\"" + name + "\" destination=\"{programfiles}/x\"" + attributes + ">" + inner + "</files>";
}

class SetupChoicePagesTest : public SetupWizardFixture {
 public:
  void TearDown() override {
    ekos::SetSystem64BitForTest(-1);
    SetupWizardFixture::TearDown();
  }

  EkConfigurationSetupPage* ConfigurationPage() {
    return dynamic_cast<EkConfigurationSetupPage*>(Page("configuration"));
  }
  EkComponentSetupPage* ComponentPage() { return dynamic_cast<EkComponentSetupPage*>(Page("components")); }

  // "enabled" of each "files" and "copy" element, in document order.
  std::string Enabled() {
    std::string s;
    for (EkXmlItem* files : wizard->Definition()->SubItems()) {
      if (!files->GetName().EqualsNoCase(EkString("files"))) continue;
      s += files->GetAttribute("enabled", "-").Utf8();
      for (EkXmlItem* copy : files->SubItems())
        if (copy->GetName().EqualsNoCase(EkString("copy"))) s += copy->GetAttribute("enabled", "-").Utf8();
    }
    return s;
  }

  // The ticks of the listed components, from the boxes or the list.
  std::string Ticks() {
    EkComponentSetupPage* page = ComponentPage();
    std::string s;
    for (int32_t i = 0; i < page->componentList->GetItemCount(); ++i) {
      const int state = page->checkBoxes.Count() > 0 ? page->checkBoxes[i]->GetState()
                                                     : page->componentList->GetItemAt(i)->flags & 3;
      s += std::to_string(state);
    }
    return s;
  }
};

// ---- Configuration page

TEST_F(SetupChoicePagesTest, ConfigurationCommittedWhenPassedOrChosen) {
  struct Case {
    const char* name;
    std::string configurations;
    const char* current;  // after construction
    const char* id;
    int32_t components;
    int32_t x64;
  } cases[] = {
      {"one, never shown", Configuration("solo", " setup=\"0\" x64=\"1\""), "processing", "solo", 0, 1},
      {"two, the first chosen", Configuration("full") + Configuration("lite", " setup=\"0\""), "configuration", "", 1, 0},
      {"every one left out", Configuration("a", " windows=\"0\"") + Configuration("b", " windows=\"0\""), "components",
       "", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(Definition(c.configurations + Files("Program") + kSuccess));
    EXPECT_EQ(Current(), c.current);
    EXPECT_EQ(wizard->configurationId.Utf8(), c.id);
    EXPECT_EQ(wizard->componentsEnabled, c.components);
    EXPECT_EQ(wizard->x64Configuration, c.x64);
  }

  // Two: the first is chosen on entry; the second, chosen, is stored and its
  // "setup" 0 passes the component page over.
  Build(Definition(cases[1].configurations + Files("Program") + kSuccess));
  EkConfigurationSetupPage* page = ConfigurationPage();
  ASSERT_NE(page->group.current, nullptr);
  Show();
  EXPECT_EQ(Buttons(), "N+ P- E");
  EXPECT_EQ(page->group.current->GetID().Utf8(), "full");
  auto* lite = dynamic_cast<EkCheckBox*>(page->group.members[1]);
  lite->Toggle();
  Drain();
  EXPECT_EQ(page->group.current, lite);
  page->GoNext();
  EXPECT_EQ(wizard->configurationId.Utf8(), "lite");
  EXPECT_EQ(wizard->componentsEnabled, 0);
  EXPECT_EQ(Current(), "processing") << "the component page passed over";

  // The choice survives going back.
  Build(Definition(Configuration("full") + Configuration("lite") + Files("Program") + kSuccess));
  page = ConfigurationPage();
  lite = dynamic_cast<EkCheckBox*>(page->group.members[1]);
  lite->Toggle();
  Drain();
  page->GoNext();
  EXPECT_EQ(Current(), "components");
  wizard->currentPage->GoBack();
  EXPECT_EQ(Current(), "configuration");
  EXPECT_EQ(page->group.current, lite);
}

TEST_F(SetupChoicePagesTest, SixtyFourBitConfigurations) {
  // On a 64-bit system the macros are defined again: one defined after them is gone.
  ekos::SetSystem64BitForTest(1);
  Build(Definition(Configuration("std") + Configuration("x64", " x64=\"1\"") + Files("Program") + kSuccess));
  wizard->DefinePathMacro("late", "somewhere");
  EkConfigurationSetupPage* page = ConfigurationPage();
  dynamic_cast<EkCheckBox*>(page->group.members[1])->Toggle();
  Drain();
  page->GoNext();
  EXPECT_EQ(wizard->x64Configuration, 1);
  EXPECT_EQ(wizard->ExpandPathMacros("{late}").Utf8(), "{late}");

  // Said 32-bit: a shown page gives one box and stays.
  ekos::SetSystem64BitForTest(0);
  Build(Definition(Configuration("std") + Configuration("x64", " x64=\"1\"") + Files("Program") + kSuccess));
  page = ConfigurationPage();
  dynamic_cast<EkCheckBox*>(page->group.members[1])->Toggle();
  Drain();
  responder->ExpectTitle(kError, kOk);
  page->GoNext();
  EXPECT_EQ(responder->Pending(), 0u);
  EXPECT_EQ(Current(), "configuration");
  EXPECT_EQ(wizard->x64Configuration, 0) << "nothing committed";

  // A single one passed over: the error page and one box with the text.
  responder->ExpectTitle(kError, kOk);
  Build(Definition(Configuration("x64", " x64=\"1\"") + Files("Program") + kSuccess + "<onerror>" + Info("Bad") +
                   "</onerror>"));
  EXPECT_EQ(Current(), "onerror");
  EXPECT_EQ(responder->Infos(), (std::vector<std::string>{"This configuration does not support 32-bit operating system.",
                                                          "This configuration does not support 32-bit operating system."}));
}

TEST_F(SetupChoicePagesTest, ConfigurationWithoutIdOrNameFailsTheConstruction) {
  EXPECT_EQ(BuildFails(Definition("<configuration name=\"x\"/>" + Configuration("b") + kSuccess)),
            "Could not find required attribute (id).");
  EXPECT_EQ(BuildFails(Definition("<configuration id=\"x\"/>" + Configuration("b") + kSuccess)),
            "Could not find required attribute (name).");
}

// ---- Component page

TEST_F(SetupChoicePagesTest, ComponentsShownAsBoxesOrAList) {
  const std::string three = Files("A", "", "<copy destination=\"{programfiles}/y\"/>") + Files("B") +
                            Files("Req", " required=\"1\"") + Files("Other", " windows=\"0\" enabled=\"1\"");
  Build(Definition(three + kSuccess));
  EkComponentSetupPage* page = ComponentPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Current(), "components");
  std::vector<std::string> names;
  for (EkCheckBox* box : page->checkBoxes) names.push_back(box->GetID().Utf8() + "=" + Shown(box));
  EXPECT_EQ(names, (std::vector<std::string>{"CheckBox0=A", "CheckBox1=A", "CheckBox2=B"}))
      << "a copy without name takes its group's";
  EXPECT_FALSE(page->componentList->GetFlag(EkControlFlag::visible));
  EXPECT_EQ(Enabled(), "11110") << "required 1 and left out 0 at once";

  std::string nine;
  for (int i = 0; i < 9; ++i) nine += Files("C" + std::to_string(i));
  Build(Definition(nine + kSuccess));
  page = ComponentPage();
  EXPECT_TRUE(page->checkBoxes.IsEmpty());
  EXPECT_TRUE(page->componentList->GetFlag(EkControlFlag::visible));
  EXPECT_EQ(page->componentList->GetItemCount(), 9);
  EXPECT_EQ(Ticks(), "111111111");

  EXPECT_EQ(BuildFails(Definition("<files destination=\"x\"><copy destination=\"y\"/></files>" + kSuccess)),
            "Could not find required attribute (name).");
}

TEST_F(SetupChoicePagesTest, TicksFollowTheConfiguration) {
  const std::string files = Files("Both", " configurations=\"Full,CUSTOM\"") + Files("None", " configurations=\"\"") +
                            Files("All");
  struct Case {
    const char* chosen;
    const char* ticks;
  } cases[] = {{"custom", "101"}, {"lite", "001"}, {"full", "101"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    Build(Definition(Configuration(c.chosen) + files + kSuccess));
    EXPECT_EQ(Current(), "components");
    EXPECT_EQ(Ticks(), c.ticks);
  }
  // The same through the list of more than eight.
  std::string nine = Files("Both", " configurations=\"Full,CUSTOM\"") + Files("None", " configurations=\"\"");
  for (int i = 0; i < 7; ++i) nine += Files("C" + std::to_string(i), " configurations=\"lite\"");
  Build(Definition(Configuration("custom") + nine + kSuccess));
  EXPECT_EQ(Ticks(), "100000000");
}

TEST_F(SetupChoicePagesTest, CommittedTicksAndWhenTheyReset) {
  // A required group keeps the directory page in use, so the wizard stops there.
  const std::string files = std::string("<directory id=\"maindir\" name=\"Main\" default=\"{programfiles}/Foo\"/>") +
                            "<files name=\"Core\" required=\"1\" destination=\"{maindir}\"/>" +
                            Files("A", " configurations=\"full\"") + Files("B");
  Build(Definition(Configuration("full") + Configuration("lite") + files + kSuccess));
  Show();
  ConfigurationPage()->GoNext();
  EkComponentSetupPage* page = ComponentPage();
  EXPECT_EQ(Ticks(), "11");
  for (EkCheckBox* box : page->checkBoxes) box->Toggle();
  Drain();
  EXPECT_EQ(Buttons(), "N+ P+ E") << "Next stays enabled with nothing ticked";
  page->GoNext();
  EXPECT_EQ(Current(), "directories");
  EXPECT_EQ(Enabled(), "100");
  // Moving back onto the page keeps the ticks.
  wizard->currentPage->GoBack();
  EXPECT_EQ(Current(), "components");
  EXPECT_EQ(Ticks(), "00");
  // Back to the configuration and forward again resets them.
  page->GoBack();
  EXPECT_EQ(Current(), "configuration");
  ConfigurationPage()->GoNext();
  EXPECT_EQ(Ticks(), "11");

  // Passed over: the configuration's defaults are written.
  Build(Definition(Configuration("lite", " setup=\"0\"") + files + kSuccess));
  EXPECT_EQ(Current(), "directories");
  EXPECT_EQ(Enabled(), "101");
}

TEST_F(SetupChoicePagesTest, SampleOffersThePlugInForTheFullInstallationOnly) {
  const std::string sample = ReadHost(std::string(EK_SOURCE_DIR) + "/examples/sample/setup.xml");
  std::map<std::string, std::string> files;
  const std::string product = std::string(EK_SOURCE_DIR) + "/examples/sample/product";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(product))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), product).string()] = ReadHost(entry.path());
  struct Case {
    int choice;
    const char* id;
    const char* ticks;
  } cases[] = {{0, "full", "11"}, {1, "program", "00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Build(sample, files);
    wizard->currentPage->GoNext();  // the introduction
    auto* licence = wizard->currentPage;
    ASSERT_EQ(Current(), "licence");
    for (EkControl* child : licence->children)
      if (auto* box = dynamic_cast<EkCheckBox*>(child)) box->Toggle();
    Drain();
    licence->GoNext();
    ASSERT_EQ(Current(), "configuration");
    EkConfigurationSetupPage* configuration = ConfigurationPage();
    if (c.choice == 1) dynamic_cast<EkCheckBox*>(configuration->group.members[1])->Toggle();
    Drain();
    configuration->GoNext();
    ASSERT_EQ(Current(), "components");
    std::vector<std::string> boxes;
    for (EkCheckBox* box : ComponentPage()->checkBoxes) boxes.push_back(Shown(box));
    EXPECT_EQ(boxes, (std::vector<std::string>{"Plug-in", "Plug-in (VST3)"}));
    EXPECT_EQ(Ticks(), c.ticks);
    EXPECT_EQ(wizard->configurationId.Utf8(), c.id);
  }
}

TEST_F(SetupChoicePagesTest, GoldenChoicePages) {
  const FrozenTimedLooks frozen;  // the shots see no timer run
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += Files("Component " + std::to_string(i), "", "Its description.");
  struct Case {
    const char* golden;
    std::string inner;
  } cases[] = {
      {"setup_configuration",
       "<configuration id=\"full\" name=\"Full installation\">The program, its documents and the plug-in."
       "</configuration><configuration id=\"program\" name=\"Program only\">The program and its documents, "
       "without the plug-in.</configuration>"},
      {"setup_components", Files("Program", "", "The program and its documents.") +
                               Files("Plug-in", "", "The plug-in.<copy name=\"Plug-in (VST3)\" destination=\"y\"/>")},
      {"setup_component_list", nine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    Build(Definition(c.inner + kSuccess));
    wizard->SetFlag(EkControlFlag::moveToScreenCenter, false);
    Show();
    EXPECT_TRUE(MatchesGolden(Screenshot(), c.golden));
  }
}

}  // namespace
