// The F1 help page as exact text: the tag sets, the control's meaning with
// the help of its parts and the hint, the usage of its kind, the walk up
// "useparenthelp", and the page of a control with nothing to tell.
#include "widgets/dialogs/ek_help_window.h"

#include "controls/ek_help.h"
#include "controls/ek_window.h"
#include "streams/ek_xml_item.h"
#include "tests/support/ek_test_style.h"
#include "widgets/ek_progress.h"
#include "widgets/ek_value_controls.h"
#include "widgets/ek_zoomer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kTagSets =
    "<tagset name=\"name\"><b><cred></tagset><tagset name=\"shortcut\"><p><cgreen></tagset>"
    "<tagset name=\"shortcutnop\"><cgreen></tagset><tagset name=\"control\"><cgreen></tagset>"
    "<tagset name=\"value\"><cgreen></tagset><tagset name=\"reference\"><cred><i></tagset>"
    "<tagset name=\"symbol\"><cgreen></tagset><tagset name=\"example\"><i></tagset>"
    "<tagset name=\"range\"><cgreen></tagset>";
const std::string kHint =
    "<p/><p><i><cgreen>Move mouse cursor on a control and press F1 to get detailed info about it. If the F1 key is "
    "captured by another application, try using Ctrl+F1, Shift+F1 or another combination.</cgreen></i></p>";
const std::string kMeaning = "<center invert=1 singleline=1><l2>Control meaning</l2></center>";
const std::string kUsage = "<center invert=1 singleline=1><l2>General control usage</l2></center>";

// The usage block of a help record as the page lists it.
std::string UsageOf(const EkXmlItem& help) {
  std::string s = kUsage + "<tr><td><justify></justify>" + help.GetAttribute("control").Utf8();
  for (const EkXmlItem* item : help.SubItems()) s += "<li>" + item->GetText().Utf8() + "</li>";
  return s + "</td></tr>";
}

class HelpPageTest : public ::testing::Test {
 protected:
  EkTest::EkTestControlHost host;
  EkWindow window{nullptr, "w", "w", 1};
};

TEST_F(HelpPageTest, TheWindowsBackgroundListsItsChildrensHelpAndTheHint) {
  (new EkControl(&window, "a"))->SetHelpText("a");
  (new EkControl(&window, "b"))->SetHelpText("b");
  EkHelpPage page = EkBuildHelpPage(&window);
  EXPECT_TRUE(page.hasContent);
  EXPECT_EQ(page.text.Utf8(), kTagSets + "<justify><s/></justify>a<justify><s/></justify>b" + kHint);
}

TEST_F(HelpPageTest, AControlsMeaningThenTheUsageOfItsKind) {
  auto* tracker = new EkTracker(&window, "t", nullptr, false, nullptr, false);
  tracker->SetHelpText("x");
  EkXmlItem usage(nullptr, "u");
  tracker->StoreHelpInfo(usage);
  EkHelpPage page = EkBuildHelpPage(tracker);
  EXPECT_EQ(page.helpControl, tracker);
  EXPECT_EQ(page.text.Utf8(), kTagSets + kMeaning + "<justify><s/></justify>x" + "<p/>" + UsageOf(usage));

  // Usage alone: no meaning heading, no leading paragraph break.
  auto* bar = new EkProgressBar(&window, "p", 0, 1);
  EkXmlItem barUsage(nullptr, "u");
  EkStoreProgressBarHelp(barUsage);
  EXPECT_EQ(EkBuildHelpPage(bar).text.Utf8(), kTagSets + UsageOf(barUsage));
}

// A zoomer using the help of the tracker it sits in: the tracker's info
// replaces its own, both kinds' usage lines follow, the zoomer's first.
TEST_F(HelpPageTest, AControlUsingItsParentsHelpTakesTheParentsInfoAndBothUsages) {
  auto* tracker = new EkTracker(&window, "t", nullptr, false, nullptr, false);
  tracker->SetHelpText("parent");
  auto* zoomer = new EkZoomer(tracker, "z", 1, 0.0, 1.0, 0.1, EkZoomButtons::None);
  zoomer->SetHelpText("child");
  zoomer->SetFlag(EkControlFlag::useParentHelp, true);
  zoomer->SetFlag(EkControlFlag::documented, false);  // not listed among the parent's parts
  EkHelpPage page = EkBuildHelpPage(zoomer);
  EXPECT_EQ(page.helpControl, tracker);
  EkXmlItem both(nullptr, "u");
  zoomer->StoreHelpInfo(both);
  tracker->StoreHelpInfo(both);  // the tracker's name and description replace the zoomer's
  EXPECT_EQ(page.text.Utf8(), kTagSets + kMeaning + "<justify><s/></justify>parent" + "<p/>" + UsageOf(both));
}

TEST_F(HelpPageTest, AControlWithNothingToTellHasNoContent) {
  auto* plain = new EkControl(&window, "plain");
  EkHelpPage page = EkBuildHelpPage(plain);
  EXPECT_FALSE(page.hasContent);
  EXPECT_EQ(page.text.Utf8(), kTagSets);
  EXPECT_FALSE(EkBuildHelpPage(nullptr).hasContent);
}

}  // namespace
