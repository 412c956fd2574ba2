// The wizard's configuration and component pages on the headless host with
// the program's skin: which configuration is committed, how the component
// ticks follow it, and what "enabled" each component ends with.
#include "os/ek_os_process.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"
#include "setup/pages/ek_component_setup_page.h"
#include "setup/pages/ek_configuration_setup_page.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_golden.h"
#include "tests/setup/setup_wizard_fixture.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_scroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace EkTest;

const std::string kDataFolder = "<dir name=\"data\" op=\"create\"/>";

std::string Configuration(const std::string& id, const std::string& extra = "") {
  return "<configuration id=\"" + id + "\" name=\"" + id + " setup\"" + extra + ">About " + id + "</configuration>";
}

// A group that installs one empty folder besides what inner holds.
std::string Files(const std::string& name, const std::string& attributes = "", const std::string& inner = "") {
  return "<files name=\"" + name + "\" destination=\"{programfiles}/x\"" + attributes + ">" + inner + kDataFolder +
         "</files>";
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
      const int state =
          page->checkBoxes.Count() > 0 ? page->checkBoxes[i]->GetState() : page->componentList->GetItemAt(i)->flags & 3;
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
      {"two, the first chosen", Configuration("full") + Configuration("lite", " setup=\"0\""), "configuration", "", 1,
       0},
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
  EXPECT_EQ(responder->Infos(),
            (std::vector<std::string>{"This configuration does not support 32-bit operating system.",
                                      "This configuration does not support 32-bit operating system."}));
}

// Refused before any page, as the program refuses it.
TEST_F(SetupChoicePagesTest, ConfigurationWithoutIdOrNameFailsTheConstruction) {
  EXPECT_EQ(BuildFails(Definition("<configuration name=\"x\"/>" + Configuration("b") + kSuccess)),
            "<configuration> needs the attribute \"id\".");
  EXPECT_EQ(BuildFails(Definition("<configuration id=\"x\"/>" + Configuration("b") + kSuccess)),
            "<configuration> needs the attribute \"name\".");
}

// The options stand one below the other at their own heights; more than the
// page holds get a scroll bar reaching the last, and the page keeps its size;
// the chosen option is scrolled into view.
TEST_F(SetupChoicePagesTest, ConfigurationsStackAndScrollWhenThePageCannotHoldThem) {
  struct Case {
    int count;
    bool bar;
  } cases[] = {{2, false}, {60, true}, {120, true}};
  EkSize twoSize;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::string configurations;
    for (int i = 0; i < c.count; ++i) configurations += Configuration("c" + std::to_string(i));
    Build(Definition(configurations + Files("Program") + kSuccess));
    Show();
    ASSERT_EQ(Current(), "configuration");
    EkConfigurationSetupPage* page = ConfigurationPage();
    ASSERT_EQ(page->group.members.Count(), c.count);
    EkScroller* list = page->list;
    EkScrollBar* bar = list->verticalBar;
    EXPECT_EQ(bar->GetFlag(EkControlFlag::visible), c.bar);
    const EkSize size{wizard->sizex, wizard->sizey};
    if (c.count == 2) twoSize = size;
    EXPECT_EQ(size, twoSize) << "the page does not grow with its options";

    std::vector<EkControl*> boxes;
    for (int32_t i = 0; i < page->group.members.Count(); ++i) boxes.push_back(page->group.members[i]);
    for (size_t i = 1; i < boxes.size(); ++i) {
      const int32_t gap = boxes[i]->posy - (boxes[i - 1]->posy + boxes[i - 1]->sizey);
      EXPECT_GE(gap, 0) << i;
      EXPECT_LE(gap, 12) << i;
    }
    EkControl* last = boxes.back();
    const int32_t view = list->clientRect.bottom - list->clientRect.top + 1;
    if (c.bar) {
      EXPECT_EQ(bar->maximum + 1, last->posy + last->sizey) << "the range reaches the last option";
      EXPECT_EQ(bar->pageSize, view);
      EXPECT_EQ(list->container->sizex, list->clientRect.right - list->clientRect.left + 1)
          << "the bar narrows the options";
    } else {
      EXPECT_LE(last->posy + last->sizey, view);
    }

    // Brought into view, the last option lies inside the list's view and a
    // click there chooses it.
    list->ScrollIntoView(last);
    Drain();
    const EkPoint at = last->GetAbsolutePosition();
    const EkPoint listAt = list->GetAbsolutePosition();
    EXPECT_GE(at.y, listAt.y + list->clientRect.top);
    EXPECT_LE(at.y + last->sizey - 1, listAt.y + list->clientRect.bottom);
    EkWindows::Instance()->SetMouseBlockDeadline(0);  // the last case's hidden wizard blocks no click
    ekos::POINT p{at.x + 6, at.y + last->sizey / 2};
    ekos::ClientToScreen(EkWindows::Instance()->GetWindowSystem()->GetNativeHandle(wizard.get()), &p);
    ekos::script::Move(p.x, p.y);
    ekos::script::Click(ekos::script::Left);
    Drain();
    EXPECT_EQ(page->group.current, last);

    // A choice made without the pointer scrolls to it.
    auto* first = dynamic_cast<EkCheckBox*>(boxes.front());
    first->Toggle();
    Drain();
    EXPECT_EQ(page->group.current, first);
    EXPECT_EQ(bar->position, 0);
  }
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

  EXPECT_EQ(BuildFails(Definition("<files destination=\"{programfiles}/x\">" + kDataFolder +
                                  "<copy destination=\"{programfiles}/y\"/></files>" + kSuccess)),
            "<files> needs the attribute \"name\".");
}

// A page with no component to show (each required or left out) is passed
// over both ways, as the directory page passes itself over; the required
// groups are installed all the same.
TEST_F(SetupChoicePagesTest, AComponentPageWithNothingToChooseIsPassedOver) {
  for (const std::string& groups : {Files("Req", " required=\"1\""),
                                    Files("Req", " required=\"1\"") + Files("Other", " windows=\"0\" enabled=\"1\"")}) {
    SCOPED_TRACE(groups);
    Build(Definition("<onstart>" + Info("Hi") + "</onstart>" + groups +
                     "<directory id=\"maindir\" name=\"Main\" default=\"{programfiles}/x\"/>"
                     "<files name=\"Main\" destination=\"{maindir}\" required=\"1\">" +
                     kDataFolder + "</files>" + kSuccess));
    EXPECT_EQ(Current(), "onstart");
    wizard->currentPage->GoNext();
    EXPECT_EQ(Current(), "directories");
    wizard->currentPage->GoBack();
    EXPECT_EQ(Current(), "onstart");
    EXPECT_EQ(Enabled()[0], '1') << "the required group is installed";
  }
}

TEST_F(SetupChoicePagesTest, TicksFollowTheConfiguration) {
  const std::string files =
      Files("Both", " configurations=\"Full,CUSTOM\"") + Files("None", " configurations=\"\"") + Files("All");
  struct Case {
    const char* chosen;
    const char* ticks;
  } cases[] = {{"custom", "101"}, {"lite", "001"}, {"full", "101"}};
  // The one shown is chosen; the others, left out of the page, name what the groups list.
  auto only = [](const std::string& chosen) {
    std::string configurations = Configuration(chosen);
    for (const char* id : {"custom", "lite", "full"})
      if (id != chosen) configurations += Configuration(id, " windows=\"0\"");
    return configurations;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    Build(Definition(only(c.chosen) + files + kSuccess));
    EXPECT_EQ(Current(), "components");
    EXPECT_EQ(Ticks(), c.ticks);
  }
  // The same through the list of more than eight.
  std::string nine = Files("Both", " configurations=\"Full,CUSTOM\"") + Files("None", " configurations=\"\"");
  for (int i = 0; i < 7; ++i) nine += Files("C" + std::to_string(i), " configurations=\"lite\"");
  Build(Definition(only("custom") + nine + kSuccess));
  EXPECT_EQ(Ticks(), "100000000");
}

TEST_F(SetupChoicePagesTest, CommittedTicksAndWhenTheyReset) {
  // A required group keeps the directory page in use, so the wizard stops there.
  const std::string files = std::string("<directory id=\"maindir\" name=\"Main\" default=\"{programfiles}/Foo\"/>") +
                            "<files name=\"Core\" required=\"1\" destination=\"{maindir}\">" + kDataFolder +
                            "</files>" + Files("A", " configurations=\"full\"") + Files("B");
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
  Build(Definition(Configuration("lite", " setup=\"0\"") + Configuration("full", " windows=\"0\"") + files + kSuccess));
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

// Ink of a box's picture, read back: the mark's box in the icon's columns and
// the band of rows of the text's first line after them.
struct BoxInk {
  EkRect mark{0, 0, -1, -1};
  int32_t textLeft = -1, lineTop = -1, lineBottom = -1;
};

BoxInk ReadBoxInk(const EkBitmap& shot, EkCheckBox* box, int32_t iconSize) {
  const EkPoint at = box->GetAbsolutePosition();
  const EkSize size = box->GetEffectiveSize();
  auto pixel = [&](int32_t x, int32_t y) { return shot.Pixels()[int64_t{y} * shot.width + x]; };
  const EkColor ground = pixel(at.x + size.width - 1, at.y + size.height - 1);
  auto ink = [&](int32_t x, int32_t y) {
    const EkColor c = pixel(at.x + x, at.y + y);
    return std::abs(c.r - ground.r) + std::abs(c.g - ground.g) + std::abs(c.b - ground.b) > 60;
  };
  BoxInk found;
  found.mark = {INT32_MAX, INT32_MAX, -1, -1};
  for (int32_t y = 0; y < size.height; ++y)
    for (int32_t x = 0; x <= iconSize && x < size.width; ++x)
      if (ink(x, y))
        found.mark = {std::min(found.mark.left, x), std::min(found.mark.top, y), std::max(found.mark.right, x),
                      std::max(found.mark.bottom, y)};
  for (int32_t y = 0; y < size.height && found.lineBottom < 0; ++y) {
    bool row = false;
    for (int32_t x = found.mark.right + 1; x < size.width; ++x) row = row || ink(x, y);
    if (row && found.lineTop < 0) found.lineTop = y;
    if (!row && found.lineTop >= 0) found.lineBottom = y - 1;
  }
  for (int32_t x = found.mark.right + 1; x < size.width && found.textLeft < 0; ++x)
    for (int32_t y = found.lineTop; y <= found.lineBottom && found.textLeft < 0; ++y)
      if (ink(x, y)) found.textLeft = x;
  return found;
}

// Each mark is centred beside its text's first line (whose band of ink may
// reach a pixel further down for descenders) and the text follows it 6-8 px
// on; the boxes stand one below the other.
TEST_F(SetupChoicePagesTest, MarksStandBesideTheirFirstLines) {
  struct Case {
    const char* page;
    std::string inner;
  } cases[] = {
      {"configuration",
       "<configuration id=\"full\" name=\"Full installation\">The program, its documents and the plug-in."
       "</configuration><configuration id=\"program\" name=\"Program only\">The program and its documents, "
       "without the plug-in.</configuration>"},
      {"components",
       Files("Program", "", "The program and its documents.") +
           Files("Plug-in", "", "The plug-in.<copy name=\"Plug-in (VST3)\" destination=\"{programfiles}/y\"/>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    Build(Definition(c.inner + kSuccess));
    Show();
    ASSERT_EQ(Current(), c.page);
    const EkBitmap shot = Screenshot();
    std::vector<EkCheckBox*> boxes;
    std::vector<EkControl*> pending{Page(c.page)};
    while (!pending.empty()) {
      EkControl* control = pending.back();
      pending.pop_back();
      if (auto* box = dynamic_cast<EkCheckBox*>(control); box != nullptr && box->IsShowing()) boxes.push_back(box);
      for (EkControl* child : control->children) pending.push_back(child);
    }
    ASSERT_GE(boxes.size(), 2u);
    // One below the other, not spread over the page.
    std::sort(boxes.begin(), boxes.end(), [](EkCheckBox* a, EkCheckBox* b) { return a->posy < b->posy; });
    for (size_t i = 1; i < boxes.size(); ++i)
      EXPECT_LE(boxes[i]->posy - (boxes[i - 1]->posy + boxes[i - 1]->sizey), 12) << i;
    for (EkCheckBox* box : boxes) {
      const BoxInk ink = ReadBoxInk(shot, box, box->GetStyle()->GetMetric(EkStdSize::CheckBoxIconSize));
      ASSERT_GE(ink.mark.bottom, 0);
      ASSERT_GE(ink.lineBottom, 0);
      const double markMiddle = (ink.mark.top + ink.mark.bottom) / 2.0;
      const double lineMiddle = (ink.lineTop + ink.lineBottom) / 2.0;
      EXPECT_LE(std::abs(markMiddle - lineMiddle), 2.0)
          << ink.mark.top << ".." << ink.mark.bottom << " beside " << ink.lineTop << ".." << ink.lineBottom;
      EXPECT_GE(ink.textLeft - ink.mark.right - 1, 6) << ink.mark.right << " " << ink.textLeft;
      EXPECT_LE(ink.textLeft - ink.mark.right - 1, 8) << ink.mark.right << " " << ink.textLeft;
    }
  }
}

// A component without a description is a one-line box, and the focus ring
// around its label is one line high, not the height of an empty second
// paragraph below it.
TEST_F(SetupChoicePagesTest, AComponentWithoutDescriptionIsOneLineHigh) {
  Build(Definition(Files("Program", "", "The program.") +
                   Files("Plug-in", "", "<copy name=\"Plug-in (VST3)\" destination=\"{programfiles}/y\"/>") +
                   kSuccess));
  Show();
  ASSERT_EQ(Current(), "components");
  EkComponentSetupPage* page = ComponentPage();
  ASSERT_EQ(page->checkBoxes.Count(), 3);
  EkCheckBox* described = page->checkBoxes[0];
  EXPECT_EQ(Shown(described), "Program\nThe program.");
  EXPECT_EQ(Shown(page->checkBoxes[1]), "Plug-in");
  const int32_t icon = described->GetStyle()->GetMetric(EkStdSize::CheckBoxIconSize);
  const BoxInk line = ReadBoxInk(Screenshot(), described, icon);
  ASSERT_GE(line.lineBottom, line.lineTop);
  const int32_t lineHeight = line.lineBottom - line.lineTop + 1;
  for (int32_t i : {1, 2}) {
    SCOPED_TRACE(i);
    EkCheckBox* box = page->checkBoxes[i];
    EXPECT_LT(box->sizey * 4, described->sizey * 3) << box->sizey << " beside " << described->sizey;
    box->SetFocus();
    Drain();
    // With the focus the ink right of the mark is the ring: its rows.
    const EkBitmap shot = Screenshot();
    const BoxInk ink = ReadBoxInk(shot, box, icon);
    ASSERT_GE(ink.mark.right, 0);
    const EkPoint at = box->GetAbsolutePosition();
    const EkColor ground = shot.Pixels()[int64_t{at.y + box->sizey - 1} * shot.width + at.x + box->sizex - 1];
    int32_t top = -1, bottom = -1;
    for (int32_t y = 0; y < box->sizey; ++y)
      for (int32_t x = ink.mark.right + 1; x < box->sizex; ++x) {
        const EkColor c = shot.Pixels()[int64_t{at.y + y} * shot.width + at.x + x];
        if (std::abs(c.r - ground.r) + std::abs(c.g - ground.g) + std::abs(c.b - ground.b) <= 60) continue;
        if (top < 0) top = y;
        bottom = y;
      }
    ASSERT_GE(top, 0);
    EXPECT_LE(bottom - top + 1, lineHeight + 8) << "ring rows " << top << ".." << bottom;
  }
}

TEST_F(SetupChoicePagesTest, GoldenChoicePages) {
  const FrozenTimedLooks frozen;  // the shots see no timer run
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += Files("Component " + std::to_string(i), "", "Its description.");
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += Configuration("c" + std::to_string(i));
  struct Case {
    const char* golden;
    std::string inner;
  } cases[] = {
      {"setup_configuration",
       "<configuration id=\"full\" name=\"Full installation\">The program, its documents and the plug-in."
       "</configuration><configuration id=\"program\" name=\"Program only\">The program and its documents, "
       "without the plug-in.</configuration>"},
      {"setup_configuration_scrolled", sixty},
      {"setup_components",
       Files("Program", "", "The program and its documents.") +
           Files("Plug-in", "", "The plug-in.<copy name=\"Plug-in (VST3)\" destination=\"{programfiles}/y\"/>")},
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
