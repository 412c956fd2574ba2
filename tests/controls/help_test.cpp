// Help mark-up: the HTML conversion of the help tags, the help text gathered
// from caption buttons and children, and the built-in help of the standard
// control types.
#include "controls/ek_caption_button.h"
#include "controls/ek_control.h"
#include "controls/ek_help.h"
#include "core/ek_hash.h"
#include "streams/ek_xml_item.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks three sources of help text: help tags rewritten as HTML in place, help gathered from a
// control tree, and built-in descriptions stored into an XML item. The tag and built-in checks run
// from tables that pair an input with its expected result. HelpTest supplies the host and a child
// factory for the tree check, and Lines reads the stored sub-items back for the built-in ones.
TEST(HelpTagsToSpans, ConvertsOnlyTheExactTags) {
  // Names must match exactly, including case: l2 and l3 both become h1, l1 becomes h2, and both
  // ends of a p pair become a line break. Upper-case NAME and the plain b tag pass through
  // untouched.
  const std::pair<const char*, const char*> cases[] = {
      {"<l2>Title</l2>", "<h1>Title</h1>"},
      {"<l1>Sub</l1><l3>x</l3>", "<h2>Sub</h2><h1>x</h1>"},
      {"<name>A</name> and <control>Ctrl</control>",
       "<span class=\"name\">A</span> and <span class=\"control\">Ctrl</span>"},
      {"<shortcutnop>k</shortcutnop><shortcut>j</shortcut>",
       "<span class=\"shortcutnop\">k</span><span class=\"shortcut\">j</span>"},
      {"a<p>b</p>", "a<br />b<br />"},
      {"<cred>r</cred><cgreen>g</cgreen><cblue>b</cblue>",
       "<span class=\"cred\">r</span><span class=\"cgreen\">g</span><span class=\"cblue\">b</span>"},
      {"<NAME>x</Name>", "<NAME>x</Name>"},
      {"<b>plain</b> text", "<b>plain</b> text"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EkString text(in);
    HelpTagsToSpans(text);
    EXPECT_EQ(text.Utf8(), out) << in;
  }
}

class HelpTest : public ::testing::Test {
 protected:
  EkControl* Child(EkControl* parent, const char* help) {
    // Creation order matters to the caller, since the gathered help is expected in the order the
    // children were made.
    auto* c = new EkPanel(parent, "", false);
    c->SetHelpText(help);
    return c;
  }
  // As a fixture member the host exists before a test body creates its controls and outlives the
  // body's local ones.
  EkTest::EkTestControlHost host;
};

TEST_F(HelpTest, BuildHelpTextGathersButtonsAndChildren) {
  // The separator precedes every contribution, the first included, so the expected text starts
  // with it.
  const std::string sep = kEkHelpSeparator;
  EkPanel root(nullptr, "root", false);
  EXPECT_EQ(root.BuildHelpText(), "");  // nothing to contribute
  // A child with empty help must add nothing, not even a separator.
  Child(&root, "");

  auto* button = new EkCaptionButton("b");
  button->SetHelpText("button");
  root.AddCaptionButton(button);
  auto* hiddenButton = new EkCaptionButton("h");
  hiddenButton->SetHelpText("hidden button");
  // Clears the Visible bit alone; the cast makes the complement a 16-bit mask. The button is still
  // added below, so the flag is what keeps its text out.
  hiddenButton->flags &= static_cast<uint16_t>(~EkCaptionButton::Visible);
  root.AddCaptionButton(hiddenButton);

  Child(&root, "first");
  // This panel and the next have help text, so their absence from the result comes from the
  // cleared flag.
  Child(&root, "invisible")->SetFlag(EkControlFlag::visible, false);
  Child(&root, "undocumented")->SetFlag(EkControlFlag::documented, false);
  // A group contributes its children's help in its place, without its own.
  EkControl* group = Child(&root, "group's own");
  group->SetFlag(EkControlFlag::helpFromChildren, true);
  Child(group, "inner one");
  Child(group, "inner two");
  Child(&root, "last");

  EXPECT_EQ(root.BuildHelpText().Utf8(),
            sep + "button" + sep + "first" + sep + "inner one" + sep + "inner two" + sep + "last");
  // Clearing the flag on the root alone silences the button and all descendants too.
  root.SetFlag(EkControlFlag::helpEnabled, false);
  EXPECT_EQ(root.BuildHelpText(), "");
}

// The "controlitem" texts of a help element.
std::vector<std::string> Lines(EkXmlItem& item) {
  std::vector<std::string> lines;
  for (EkXmlItem* sub : item.SubItems()) {
    // A non-fatal check: a wrongly named sub-item is reported and its text is still collected.
    EXPECT_EQ(sub->GetName(), "controlitem");
    lines.push_back(sub->GetText().Utf8());
  }
  return lines;
}

TEST(BuiltInHelp, NamesAndLinesFollowTheOptions) {
  struct Case {
    // A plain function pointer is enough because the lambdas in the table capture nothing, and the
    // store functions without options fit it directly.
    void (*store)(EkXmlItem&);
    const char* name;
    size_t lines;
    // Null means the last line is not compared for that row.
    const char* lastLine;
  };
  // For the trackers, the first option selects the interval form and the second adds value-entry
  // lines: two for the interval tracker (4 to 6), one for the plain one (4 to 5). The knob's
  // single option also adds one.
  const Case cases[] = {
      {[](EkXmlItem& i) { EkStoreTrackerHelp(i, true, false); }, "Interval tracker", 4,
       "<control>Home key</control> configures minimal possible value, conversely <control>End key</control> setups "
       "maximal one to the bottom limit. Hold <control>Alt key</control> to apply remarked tasks to the top limit."},
      {[](EkXmlItem& i) { EkStoreTrackerHelp(i, true, true); }, "Interval tracker", 6, nullptr},
      {[](EkXmlItem& i) { EkStoreTrackerHelp(i, false, false); }, "Tracker", 4, nullptr},
      {[](EkXmlItem& i) { EkStoreTrackerHelp(i, false, true); }, "Tracker", 5,
       "<control>Shift + left mouse button</control> lets you edit the value as text."},
      {[](EkXmlItem& i) { EkStoreRotatorHelp(i, false); }, "Knob", 4,
       "<control>Home key</control> configures minimal possible value, conversely <control>end key</control> setups "
       "a maximal one."},
      {[](EkXmlItem& i) { EkStoreRotatorHelp(i, true); }, "Knob", 5, nullptr},
      {EkStoreProgressBarHelp, "Progress-bar", 0, nullptr},
      {EkStoreSwitcherHelp, "Switcher", 2, nullptr},
      {EkStoreZoomerHelp, "Zoomer", 3, nullptr},
      {EkStoreTabSetHelp, "Tab-set", 4,
       "Click on one of the buttons on the border to scroll in the control and show currently invisible tabs."},
      {EkStoreSplitterHelp, "Splitter", 2, nullptr},
  };
  for (const Case& c : cases) {
    // A fresh item per row keeps one type's lines out of the next count.
    EkXmlItem item(nullptr, "help");
    c.store(item);
    EXPECT_EQ(item.GetAttribute("controlname").Utf8(), c.name);
    EXPECT_FALSE(item.GetAttribute("control").IsEmpty());
    EXPECT_FALSE(item.HasAttribute("info"));
    std::vector<std::string> lines = Lines(item);
    // A wrong count ends the test here, before back() is reached. Rows that give a last line
    // expect at least four lines, so back() never sees an empty vector.
    ASSERT_EQ(lines.size(), c.lines) << c.name;
    if (c.lastLine != nullptr) {
      EXPECT_EQ(lines.back(), c.lastLine);
    }
  }
  // The interval tracker's lines interleave the entry lines.
  EkXmlItem interval(nullptr, "help");
  EkStoreTrackerHelp(interval, true, true);
  std::vector<std::string> lines = Lines(interval);
  // The plain tracker has its entry line last, whereas here the two sit at indexes 1 and 3 of six.
  EXPECT_EQ(lines[1], "<control>Shift + left mouse button</control> lets you edit the bottom value as text.");
  EXPECT_EQ(lines[3], "<control>Shift + right mouse button</control> lets you edit the top value as text.");
  // Trailing blanks of descriptions are kept.
  EkXmlItem zoomer(nullptr, "help");
  EkStoreZoomerHelp(zoomer);
  EXPECT_EQ(zoomer.GetAttribute("control").Utf8(),
            "Zoomer provides a simple way to zoom and move in an enlargeable view. ");
}

TEST(BuiltInHelp, TextsPassThroughTheTranslationDictionary) {
  EkTranslationDictionary dictionary;
  // The first string is the English source, with any tags it contains, and the third is the text
  // expected in its place.
  dictionary.Add(new EkTranslationEntry{"Knob", "", "Drehregler"});
  dictionary.Add(new EkTranslationEntry{"Knob is an alternative to trackers, which simulates physical knobs.", "",
                                        "Ein <b>Drehregler</b>."});
  dictionary.Add(new EkTranslationEntry{"<control>Right mouse button</control> selects default value.", "",
                                        "<control>Rechte Maustaste</control> setzt den Standardwert."});
  EkSetTranslationDictionary(&dictionary);
  EkXmlItem item(nullptr, "help");
  EkStoreRotatorHelp(item, false);
  // The dictionary is a local passed by address, so it is taken out before it goes out of scope
  // and before other tests expect English. The item keeps its translated texts, which is why the
  // checks can follow.
  EkSetTranslationDictionary(nullptr);
  EXPECT_EQ(item.GetAttribute("controlname"), "Drehregler");
  EXPECT_EQ(item.GetAttribute("control"), "Ein <b>Drehregler</b>.");
  EXPECT_EQ(Lines(item)[1], "<control>Rechte Maustaste</control> setzt den Standardwert.");
  // This line has no dictionary entry, so the English source text is expected unchanged.
  EXPECT_EQ(Lines(item)[0], "<control>Click/drag using left mouse button</control> to change the value.");
}

}  // namespace
