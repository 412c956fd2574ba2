// Saved states of value controls, buttons and check boxes (round trips through
// a state element) and the built-in help of the value controls and progress.
#include "controls/ek_window.h"
#include "streams/ek_xml_item.h"
#include "tests/support/ek_test_state.h"
#include "tests/support/ek_test_style.h"
#include "values/ek_value_number.h"
#include "widgets/ek_button.h"
#include "widgets/ek_progress.h"
#include "widgets/ek_splitter.h"
#include "widgets/ek_tab_set.h"
#include "widgets/ek_value_controls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using EkTest::RoundTripState;
using EkTest::SaveStateOf;

// Controls are mostly tested in pairs: one saves its state into an XML element, a second one with
// the same id loads it, and the tests compare the element's text and the loaded values. Named
// builds a whole-number value whose id becomes the attribute name in that element. Elements
// written by hand show how loading treats numbers out of range. The last test checks the help
// entries that the controls store about themselves.
EkValueInt* Named(const char* id, int* variable) {
  auto* v = new EkValueInt(EkValueRef<int>(variable), 0, 100);
  // The definition carries an id and nothing else; the range 0 to 100 and the bound variable come
  // from the constructor.
  EkXmlItem definition(nullptr, "value");
  definition.SetAttribute("id", id);
  v->LoadDefinitionXml(definition);
  return v;
}

class WidgetStateTest : public ::testing::Test {
 protected:
  EkTest::EkTestControlHost host;
  EkPanel root{nullptr, "root", false};  // the controls' parent: no window state of their own
  // Controls made in a test body are destroyed before root, so this pointer stays valid for their
  // whole life.
  EkControl* const parent = &root;
};

TEST_F(WidgetStateTest, ValueControlsKeepBothValues) {
  // The loading side starts at 0, unlike the saved 20 and 80, so a load that did nothing would be
  // noticed.
  int low = 20, high = 80, loadedLow = 0, loadedHigh = 0;
  EkTracker saved(parent, "range", Named("level", &low), true, Named("level", &high), true);
  EkTracker loaded(parent, "range", Named("level", &loadedLow), true, Named("level", &loadedHigh), true);
  int loads = 0;
  struct Counter : EkEventTarget {
    void Loaded(EkOnNotifyParams&) { ++*n; }
    // A local struct cannot reach the test's local variables, so the counter gets the address of
    // loads. It must be set before the first notice.
    int* n;
  } counter;
  counter.n = &loads;
  loaded.OnStateLoaded.Connect(&counter, &Counter::Loaded);

  EkTest::SavedState state = RoundTripState(saved, loaded);
  EXPECT_TRUE(state.answer);
  // The second value goes into a MaxValue child, so both values can use the id "level" without
  // overwriting each other.
  EXPECT_EQ(state.Text(), "<ControlState level=\"20\"><MaxValue level=\"80\"/></ControlState>");
  EXPECT_EQ(loadedLow, 20);
  EXPECT_EQ(loadedHigh, 80);
  // Two values were restored, yet the listener hears of the load once.
  EXPECT_EQ(loads, 1);

  // Without a value the base answers; a knob keeps its one value.
  EkTracker none(parent, "none", nullptr, false);
  EXPECT_FALSE(SaveStateOf(none).answer);
  int knobValue = 33, knobLoaded = 0;
  EkRotator knob(parent, "knob", Named("pan", &knobValue), true);
  EkRotator knob2(parent, "knob", Named("pan", &knobLoaded), true);
  EXPECT_EQ(RoundTripState(knob, knob2).Text(), "<ControlState pan=\"33\"/>");
  EXPECT_EQ(knobLoaded, 33);
}

TEST_F(WidgetStateTest, ButtonsAndCheckBoxes) {
  EkButton plain(parent, "plain", EkContentHandle::Create());
  // A button that is not switchable has nothing to keep: the answer is false and the element stays
  // empty.
  EXPECT_FALSE(SaveStateOf(plain).answer);
  EXPECT_EQ(SaveStateOf(plain).Text(), "<ControlState/>");

  EkButton on(parent, "on", EkContentHandle::Create());
  on.Options() |= EkButton::Switchable;
  on.SetSwitched(true);
  EkButton off(parent, "off", EkContentHandle::Create());
  off.Options() |= EkButton::Switchable;
  EkTest::SavedState state = RoundTripState(on, off);
  EXPECT_TRUE(state.answer);
  EXPECT_EQ(state.Text(), "<ControlState switched=\"1\"/>");
  EXPECT_TRUE(off.IsSwitched());

  // A grouped button that is not switched stays so; a switched one stays on.
  int group = 1;
  EkButton member(parent, "member", EkContentHandle::Create());
  // The group's number is shared, and this button counts as switched when it equals 2. Loading "0"
  // must leave the 1 alone, since that may be another button's choice, while loading "1" writes 2.
  member.groupValue = &group;
  member.switchedValue = 2;
  EkXmlItem unswitched(nullptr, "ControlState");
  unswitched.SetAttribute("switched", "0");
  member.LoadState(unswitched);
  EXPECT_EQ(group, 1);
  unswitched.SetAttribute("switched", "1");
  member.LoadState(unswitched);
  EXPECT_EQ(group, 2);

  // Pairs of stored text and expected state. Numbers outside 0 to 2 are held to the nearer end: 7
  // gives 2 and -3 gives 0.
  const std::pair<const char*, uint8_t> checks[] = {{"1", 1}, {"2", 2}, {"0", 0}, {"7", 2}, {"-3", 0}};
  for (const auto& [text, state] : checks) {
    EkCheckBox box(parent, "box", EkContentHandle::Create(), EkValueBinding<uint8_t>(uint8_t{1}));
    EkXmlItem item(nullptr, "ControlState");
    item.SetAttribute("check", text);
    box.LoadState(item);
    EXPECT_EQ(box.GetState(), state) << text;
    EXPECT_TRUE(SaveStateOf(box).answer);
    // Saving writes the state that was held, not the text that was loaded: after "7" the attribute
    // is 2.
    EXPECT_EQ(SaveStateOf(box).element->GetAttribute("check").ToInteger(), state);
  }
}

TEST_F(WidgetStateTest, TabSetSelectionIsKeptToItsTabsWithoutNotice) {
  EkTabSet tabs(parent, "tabs", false);
  for (int i = 0; i < 2; ++i) tabs.AddTab(EkContentHandle::FromText("t"), nullptr, 10);
  struct Counter : EkEventTarget {
    void Changed(EkOnNotifyParams&) { ++n; }
    int n = 0;
  } counter;
  tabs.OnChanged.Connect(&counter, &Counter::Changed);
  // With two tabs the valid indexes are 0 and 1, so 5 ends at 1 and -4 at 0. 99999999999 does not
  // fit into 32 bits and must still end at the last tab.
  const std::pair<const char*, int32_t> cases[] = {{"5", 1}, {"0", 0}, {"-4", 0}, {"99999999999", 1}, {"1", 1}};
  for (const auto& [text, selected] : cases) {
    EkXmlItem item(nullptr, "ControlState");
    item.SetAttribute("selected", text);
    tabs.LoadState(item);
    EXPECT_EQ(tabs.GetSelected(), selected) << text;
  }
  // The queue runs before the count is checked, since a notice still waiting there would otherwise
  // go unseen.
  host.queue.ProcessEvents();
  EXPECT_EQ(counter.n, 0);
  EkTest::SavedState state = SaveStateOf(tabs);
  EXPECT_TRUE(state.answer);
  EXPECT_EQ(state.Text(), "<ControlState selected=\"1\"/>");
}

TEST_F(WidgetStateTest, SplitterSizesRoundTripAndDamageIsIgnored) {
  EkSplitter saved(parent, "split", false), loaded(parent, "split", false);
  // The grid size comes first, as it makes the columns and rows indexed below. Both splitters need
  // the same grid for the saved names to match.
  saved.SetGridSize(2, 1);
  loaded.SetGridSize(2, 1);
  saved.columns[0].size = 12.3456789;
  saved.columns[1].size = 80;
  saved.rows[0].size = 1.0 / 3.0;
  EkTest::SavedState state = RoundTripState(saved, loaded);
  EXPECT_TRUE(state.answer);
  EXPECT_EQ(state.Text(), "<ControlState columns0=\"12.345679\" columns1=\"80.000000\" row0=\"0.333333\"/>");
  // Sizes are stored with six decimals, so the loaded number is the rounded 12.345679 and not the
  // original 12.3456789.
  EXPECT_EQ(loaded.columns[0].size, 12.345679);
  EXPECT_EQ(loaded.rows[0].size, 0.333333);

  // A damaged file leaves the sizes as they are.
  EkXmlItem damaged(nullptr, "ControlState");
  // Three kinds of damage: a negative size, a number too large for a double, and text that is not
  // a finite number. Each must leave its own size untouched.
  damaged.SetAttribute("columns0", "-5");
  damaged.SetAttribute("columns1", "1e999");
  damaged.SetAttribute("row0", "nan");
  loaded.LoadState(damaged);
  EXPECT_EQ(loaded.columns[0].size, 12.345679);
  EXPECT_EQ(loaded.columns[1].size, 80.0);
  EXPECT_EQ(loaded.rows[0].size, 0.333333);
}

TEST_F(WidgetStateTest, BuiltInHelpFollowsTheOptions) {
  int a = 0, b = 0;
  struct Case {
    EkControl* control;
    const char* name;
    size_t lines;
  };
  EkTracker interval(parent, "i", Named("v", &a), true, Named("v", &b), true);
  // The controls without a value show that the help needs none; the second value is what turns
  // "Tracker" into "Interval tracker".
  EkTracker single(parent, "s", nullptr, false);
  EkRotator knob(parent, "k", nullptr, false);
  knob.Options() &= static_cast<uint8_t>(~EkRotator::ValueEntry);
  EkSwitcher switcher(parent, "w", nullptr, false);
  EkProgressBar progress(parent, "p", 0, 1);
  progress.SetHelpText("own help");
  EkTabSet tabs(parent, "t", false);
  EkSplitter splitter(parent, "sp", false);
  const Case cases[] = {{&interval, "Interval tracker", 6}, {&single, "Tracker", 5},        {&knob, "Knob", 4},
                        {&switcher, "Switcher", 2},         {&progress, "Progress-bar", 0}, {&tabs, "Tab-set", 4},
                        {&splitter, "Splitter", 2}};
  for (const Case& c : cases) {
    // A fresh element for each control, so that the lines of one do not add to the count of the
    // next.
    EkXmlItem item(nullptr, "help");
    c.control->StoreHelpInfo(item);
    EXPECT_TRUE(c.control->HasBuiltInHelp());
    EXPECT_EQ(item.GetAttribute("controlname").Utf8(), c.name);
    EXPECT_EQ(static_cast<size_t>(item.SubItems().Count()), c.lines) << c.name;
    // The progress bar is the one control given its own help text, and that text shows up as
    // "info" with no lines below it.
    EXPECT_EQ(item.HasAttribute("info"), c.control == &progress);
  }
  // Without value entry the interval tracker drops two help lines, from 6 to 4. The cast is needed
  // because ~ works on a wider integer than the options byte.
  interval.Options() &= static_cast<uint8_t>(~EkTracker::ValueEntry);
  EkXmlItem item(nullptr, "help");
  interval.StoreHelpInfo(item);
  EXPECT_EQ(item.SubItems().Count(), 4);
}

}  // namespace
