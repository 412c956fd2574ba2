// The standard controls built from control-tree XML: the element table the
// widgets hand in at start-up, the construction of each class and how the
// new controls join layouts.
#include "widgets/ek_widgets_xml.h"

#include "controls/ek_layout.h"
#include "controls/ek_panel_gradient.h"
#include "controls/ek_xml_loader.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "streams/ek_xml_item.h"
#include "tests/support/ek_test_xml.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_progress.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_splitter.h"
#include "widgets/ek_tab_set.h"
#include "widgets/ek_value_controls.h"
#include "widgets/ek_zoomer.h"
#include "widgets/lists/ek_list_box.h"
#include "widgets/menus/ek_combo_edit.h"
#include "widgets/menus/ek_menu_bar.h"
#include "widgets/files/ek_directory_tree_control.h"
#include "widgets/files/ek_file_list_box.h"
#include "widgets/files/ek_file_selector.h"
#include "widgets/trees/ek_tree_control_item.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <typeinfo>

namespace {

using EkTest::ParseXml;
using Loader = EkControl::EkXmlLoader;

// As in a program, the start-up steps run before any tree is loaded.
EkStartupGlobals g_startup(EkWidgetsStartupSteps());

std::string Text(const EkString& s) { return s.Utf8(); }

using WidgetsXmlTest = EkTest::XmlTreeTest;

// The control elements of the registry and the classes they build.
const struct {
  // Spliced between "<" and "/>" to make the element, and printed when a class does not match.
  const char* name;
  // A reference is enough here, since the objects typeid yields live until the program ends.
  const std::type_info& type;
} kControlElements[] = {
    {"control", typeid(EkControl)},
    {"panel", typeid(EkPanel)},
    {"container", typeid(EkContainer)},
    {"static", typeid(EkStatic)},
    {"multilinestatic", typeid(EkStaticMultiLine)},
    {"button", typeid(EkButton)},
    {"repeaterbutton", typeid(EkRepeaterButton)},
    {"checkbox", typeid(EkCheckBox)},
    {"tabset", typeid(EkTabSet)},
    {"progressbar", typeid(EkProgressBar)},
    {"scrollbar", typeid(EkScrollBar)},
    {"tracker", typeid(EkTracker)},
    {"rotator", typeid(EkRotator)},
    {"zoomer", typeid(EkZoomer)},
    {"splitter", typeid(EkSplitter)},
    {"switcher", typeid(EkSwitcher)},
    {"listbox", typeid(EkListBox)},
    {"treecontrol", typeid(EkTreeControl)},
    {"directorytree", typeid(EkDirectoryTreeControl)},
    {"filelistbox", typeid(EkFileListBox)},
    {"fileselector", typeid(EkFileSelector)},
    {"edit", typeid(EkEdit)},
    {"multilineedit", typeid(EkMultiLineEdit)},
    {"comboedit", typeid(EkComboEdit)},
    {"menubar", typeid(EkMenuBar)},
};
// Registry elements that are not in the table above. With its 25 entries the registry comes to 10
// + 25 = 35; a new element has to be entered in the table or counted here, or the count check
// fails.
constexpr int32_t kLayoutElements = 10;

// The XML is put together in table order, so the root's child i must come from entry i of the
// table.
TEST_F(WidgetsXmlTest, EveryControlElementBuildsItsClass) {
  // The count below is read before this test loads any tree, so the registration is called for
  // explicitly first.
  Loader::RegisterAll();
  const int32_t controls = static_cast<int32_t>(std::size(kControlElements));
  EXPECT_EQ(EkXmlLoaderRegistry::Instance().ElementCount(), kLayoutElements + controls);
  std::string xml = "<root>";
  for (const auto& e : kControlElements) xml += std::string("<") + e.name + "/>";
  Load(xml + "</root>");
  // Children the controls build for themselves (the switcher's buttons) sit below them.
  ASSERT_EQ(root.children.Count(), controls);
  // typeid of the dereferenced pointer is the object's dynamic type, and the match is exact: an
  // element that built a base class or a further derived one would fail.
  for (int32_t i = 0; i < controls; ++i)
    EXPECT_EQ(typeid(*Child(i)), kControlElements[i].type) << kControlElements[i].name;
  // The step hands its table in once: running it again adds nothing and throws nothing.
  for (const EkStartupStep& step : EkWidgetsStartupSteps()) step.start();
  // Still 35. Had the table gone in a second time, the count would have grown by its entries.
  EXPECT_EQ(EkXmlLoaderRegistry::Instance().ElementCount(), kLayoutElements + controls);
}

// Checks what the elements get when their attributes are absent. The two loads add to the same
// root, so child numbers run on from the first to the second.
TEST_F(WidgetsXmlTest, ConstructionArguments) {
  // Children 0 to 6 in this order. The spellings Switcher and BUTTON show that element names are
  // matched without regard to case.
  Load("<root><progressbar/><tracker/><rotator/><Switcher/><BUTTON text=\"Go\"/><checkbox/><repeaterbutton/></root>");
  auto* bar = dynamic_cast<EkProgressBar*>(Child(0));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->minimum, 0.0);
  EXPECT_EQ(bar->maximum, 100.0);
  EXPECT_EQ(bar->controlType, EkControlType::ProgressBar);
  // Expected types of children 1 to 3, hence the index i - 1 below.
  const int32_t types[] = {EkControlType::Tracker, EkControlType::Rotator, EkControlType::Switcher};
  for (int32_t i = 1; i <= 3; ++i) {
    auto* valued = dynamic_cast<EkControlValue*>(Child(i));
    ASSERT_NE(valued, nullptr) << i;
    EXPECT_EQ(valued->GetValue(), nullptr);
    EXPECT_EQ(valued->GetSecondValue(), nullptr);
    // No value is attached, so neither ownership bit may be set: the control has nothing of that
    // kind to free.
    EXPECT_EQ(valued->Options() & (EkControlValue::OwnsValue | EkControlValue::OwnsSecondValue), 0);
    EXPECT_EQ(valued->controlType, types[i - 1]);
  }
  // The root keeps the seven children from before, so these four become children 7 to 10.
  Load("<root><scrollbar/><zoomer/><tabset/><splitter/></root>");
  auto* scroll = dynamic_cast<EkScrollBar*>(Child(7));
  ASSERT_NE(scroll, nullptr);
  // A scroll bar without the "vertical" attribute is a vertical one.
  EXPECT_EQ(scroll->controlType, EkControlType::VScrollBar);
  EXPECT_EQ(scroll->minimum, 0);
  EXPECT_EQ(scroll->maximum, 100);
  EXPECT_EQ(scroll->position, 0);
  EXPECT_EQ(scroll->pageSize, 10);
  EXPECT_EQ(scroll->lineStep, 1);
  // The zoomer's loader form: its element builds the bar and the three buttons.
  auto* zoomer = dynamic_cast<EkZoomer*>(Child(8));
  ASSERT_NE(zoomer, nullptr);
  // Asserted rather than expected because the next line dereferences the bar.
  ASSERT_NE(zoomer->scrollBar, nullptr);
  EXPECT_EQ(zoomer->scrollBar->controlType, EkControlType::VScrollBar);
  EXPECT_NE(zoomer->zoomInButton, nullptr);
  auto* tabs = dynamic_cast<EkTabSet*>(Child(9));
  // With no outside variable given, the selection pointer refers to the tab set's own field.
  // Moving or copying the object bytewise would leave such a pointer aimed at the old place.
  EXPECT_EQ(tabs->selected, &tabs->ownSelected);
  EXPECT_EQ(tabs->Options() & EkTabSet::FitAllButtons, 0);
  // A splitter without the "background" attribute is built as a control with no background.
  EXPECT_EQ(Child(10)->controlType, EkControlType::NoBackground);
  // Content controls read the content attributes into a content of their own.
  auto* button = dynamic_cast<EkButton*>(Child(4));
  EkContentHandle content = button->GetContent();
  EXPECT_EQ(Text(content->text), "Go");
  EXPECT_EQ(content->alignment, 0);  // a button centres its content
  EXPECT_EQ(button->modalValue, 0);
  auto* box = dynamic_cast<EkCheckBox*>(Child(5));
  // The same arrangement as the tab set's selection: the flag pointer refers to the box's own
  // state, which starts at 0.
  EXPECT_EQ(box->stateFlag, &box->ownState);
  EXPECT_EQ(box->GetState(), 0);
  // The content exists even without a "text" attribute; its text is just empty.
  EXPECT_TRUE(Text(box->GetContent()->text).empty());
  EXPECT_TRUE(Text(dynamic_cast<EkButton*>(Child(6))->GetContent()->text).empty());
  // Without "id" each keeps its counter id.
  EXPECT_EQ(Child(6)->id.ToInteger(), Child(5)->id.ToInteger() + 1);
}

// Follows the attributes common to the controls through three parents: a grid, which honours the
// span, a plain panel, which has no layout to apply it, and a top layout, where "clientlayout"
// takes the control out of the layout.
TEST_F(WidgetsXmlTest, CommonAttributesAndLayouts) {
  // The grid and the top element become layouts of the root, not children. The controls inside
  // them are the root's own: wide is child 0, next is 1, the panel is 2 and client is 3.
  Load(
      "<root><grid columns=\"3\"><button id=\"wide\" hspan=\"2\" enabled=\"no\"/><checkbox id=\"next\"/></grid>"
      "<panel><button id=\"inner\" hspan=\"2\"/></panel>"
      "<top><progressbar id=\"client\" clientlayout=\"1\"/></top></root>");
  ASSERT_EQ(root.children.Count(), 4);
  EkLayout* grid = root.layouts[0];
  EkControl* wide = Child(0);
  EXPECT_EQ(Text(wide->id), "wide");
  EXPECT_FALSE(wide->GetFlag(EkControlFlag::enabled));
  EXPECT_EQ(wide->managingLayout, grid);
  // The horizontal span is kept in the low 16 bits of layoutSpace, so the mask leaves hspan's 2
  // and drops whatever the upper bits hold.
  EXPECT_EQ(wide->layoutSpace & 0xFFFF, 2);
  // The span moved the grid's cursor past the spanned cell.
  auto* g = dynamic_cast<EkLayoutGrid*>(grid);
  ASSERT_NE(g, nullptr);
  // In row 0 the wide button covers columns 0 and 1 of the three, so the check box must land in
  // column 2.
  EXPECT_EQ(g->rows[0].cells[2], Child(1));
  EkControl* inner = Child(2)->children[0];
  EXPECT_EQ(Text(inner->id), "inner");
  EXPECT_EQ(inner->managingLayout, nullptr);
  // No layout manages the button inside the panel, and its hspan of 2 leaves no trace in the
  // layout space.
  EXPECT_EQ(inner->layoutSpace & 0xFFFF, 0);
  // The control with "clientlayout" fills the root's client slot instead of joining the top
  // layout, which therefore stays empty and does not manage it.
  EXPECT_EQ(root.clientControl, Child(3));
  EXPECT_EQ(Child(3)->managingLayout, nullptr);
  EXPECT_EQ(root.layouts[1]->controls.Count(), 0);
}

// The attribute readers: absent leaves the value, a text outside the range or
// not finite is refused naming the attribute and its text.
TEST(WidgetsXmlAttributes, ReadersCheckRangeAndFiniteness) {
  // The value of c is 2 to the power of 32, one more than 32 unsigned bits can hold; 1e999 is
  // beyond the range of a double.
  auto doc = ParseXml("<e a=\"-1\" b=\"7\" c=\"4294967296\" d=\"2.5\" n=\"1e999\" m=\"nan\"/>");
  // A start value that no attribute carries, so an untouched variable can be told from one that
  // was written.
  int32_t v = 42;
  EkReadIntAttribute(*doc, "absent", 0, 10, v);
  EXPECT_EQ(v, 42);
  EkReadIntAttribute(*doc, "b", 0, 10, v);
  EXPECT_EQ(v, 7);
  try {
    EkReadIntAttribute(*doc, "a", 0, 10, v);
    FAIL() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(Text(e.Message()), "Invalid value (-1) of attribute (a).");
  }
  // The range is checked before the result is stored: the refused -1 leaves the 7 of the earlier
  // read.
  EXPECT_EQ(v, 7);
  // Even with the whole 32-bit range allowed the text is refused. Cutting it down to 32 bits would
  // have given 0 without a word.
  EXPECT_THROW(EkReadIntAttribute(*doc, "c", INT32_MIN, INT32_MAX, v), EkException);
  int64_t wide = 0;
  // The same text is read in full when the target and the bounds have 64 bits.
  EkReadIntAttribute(*doc, "c", INT64_MIN, INT64_MAX, wide);
  EXPECT_EQ(wide, 4294967296LL);
  double d = 1.0;
  EkReadDoubleAttribute(*doc, "d", d);
  EXPECT_EQ(d, 2.5);
  // Both texts can be read as doubles, an infinity and a not-a-number, so it is the finiteness
  // check that has to refuse them. The 2.5 read before must survive.
  for (const char* bad : {"n", "m"}) EXPECT_THROW(EkReadDoubleAttribute(*doc, bad, d), EkException) << bad;
  EXPECT_EQ(d, 2.5);
}

// A zoomer whose maximum reads as an infinity is refused.
TEST_F(WidgetsXmlTest, ZoomerRefusesInfiniteBounds) {
  try {
    Load("<root><zoomer ekmax=\"1e999\"/></root>");
    FAIL() << "no exception";
  } catch (const EkException& e) {
    // The message quotes the attribute's text as written, 1e999, not the infinity it was read as.
    EXPECT_EQ(Text(e.Message()), "Invalid value (1e999) of attribute (ekmax).");
  }
}

// The attributes of buttons, check boxes and scroll bars.
TEST_F(WidgetsXmlTest, ButtonCheckBoxAndScrollBarAttributes) {
  // Seven controls, children 0 to 6 in this order; the last scroll bar has no attributes and
  // serves for comparison.
  Load(
      "<root>"
      "<button modalvalue=\"Yes\" switchable=\"1\" switched=\"1\" switchedvalue=\"5\" unswitchedvalue=\"-2\"/>"
      "<button modalvalue=\"maybe\" showbackground=\"0\" unswitchable=\"1\"/>"
      "<button modalvalue=\"CANCEL\" showbackground=\"1\"/>"
      "<checkbox threestate=\"1\" default=\"1\" check=\"1\"/>"
      "<checkbox check=\"0\"/>"
      "<scrollbar vertical=\"0\" ekmin=\"-5\" ekmax=\"50\" pagesize=\"7\" increase=\"3\" position=\"60\"/>"
      "<scrollbar/>"
      "</root>");
  auto* yes = dynamic_cast<EkButton*>(Child(0));
  EXPECT_EQ(yes->modalValue, EkModalValue::Yes);
  EXPECT_NE(yes->Options() & EkButton::Switchable, 0);
  // The "switched" attribute took effect on a button that the same element made switchable.
  EXPECT_TRUE(yes->IsSwitched());
  EXPECT_EQ(yes->switchedValue, 5);
  EXPECT_EQ(yes->unswitchedValue, -2);
  auto* maybe = dynamic_cast<EkButton*>(Child(1));
  // A name that is no known modal value is no error: the button falls back to None, unlike a
  // number out of range, which throws.
  EXPECT_EQ(maybe->modalValue, EkModalValue::None);
  // showbackground="0" changes the control type, while the "1" on the next button keeps the
  // ordinary button type.
  EXPECT_EQ(maybe->controlType, EkControlType::NoBackground);
  EXPECT_NE(maybe->Options() & EkButton::Unswitchable, 0);
  auto* cancel = dynamic_cast<EkButton*>(Child(2));
  // Modal value names are matched without regard to case: "Yes" and "CANCEL" are both found.
  EXPECT_EQ(cancel->modalValue, EkModalValue::Cancel);
  EXPECT_EQ(cancel->controlType, EkControlType::Button);
  auto* three = dynamic_cast<EkCheckBox*>(Child(3));
  EXPECT_NE(three->Options() & EkCheckBox::ThreeState, 0);
  EXPECT_EQ(three->defaultState, 1);
  EXPECT_EQ(three->GetState(), 1);
  // An explicit check="0" gives the same state as leaving the attribute out.
  EXPECT_EQ(dynamic_cast<EkCheckBox*>(Child(4))->GetState(), 0);
  // Stored as given, the position unclamped.
  auto* bar = dynamic_cast<EkScrollBar*>(Child(5));
  EXPECT_TRUE(bar->IsHorizontal());
  EXPECT_EQ(bar->minimum, -5);
  EXPECT_EQ(bar->maximum, 50);
  EXPECT_EQ(bar->pageSize, 7);
  EXPECT_EQ(bar->lineStep, 3);
  EXPECT_EQ(bar->position, 60);
  EXPECT_FALSE(dynamic_cast<EkScrollBar*>(Child(6))->IsHorizontal());
}

TEST_F(WidgetsXmlTest, ProgressBarAttributesAreSetAsTheyStand) {
  Load("<root><progressbar ekmin=\"0\" ekmax=\"1000\" value=\"10\"/><progressbar ekmax=\"0\"/></root>");
  auto* bar = dynamic_cast<EkProgressBar*>(Child(0));
  EXPECT_EQ(bar->minimum, 0.0);
  EXPECT_EQ(bar->maximum, 1000.0);
  // The value is the position within the bar's range, not a percentage: 10 of 0 to 1000 stays 10.
  EXPECT_EQ(bar->GetPosition(), 10.0);
  // With equal bounds a plain division by the range would be 0 by 0; such a bar counts as complete
  // and reads 100%.
  auto* empty = dynamic_cast<EkProgressBar*>(Child(1));  // range 0..0
  EXPECT_EQ(EkProgressBar::PercentText(empty->GetFraction()).Utf8(), "100%");
}

// The cases cover numbers beyond 32 bits, negative sizes and steps, and doubles that are negative
// or not finite. -2147483649 is one below the smallest 32-bit integer, so it catches a reader that
// wraps around.
TEST_F(WidgetsXmlTest, HostileValuesAreRefused) {
  struct Case {
    const char* xml;
    const char* message;
  } cases[] = {
      {"<scrollbar pagesize=\"-1\"/>", "Invalid value (-1) of attribute (pagesize)."},
      {"<scrollbar increase=\"-3\"/>", "Invalid value (-3) of attribute (increase)."},
      {"<scrollbar ekmax=\"4294967296\"/>", "Invalid value (4294967296) of attribute (ekmax)."},
      {"<scrollbar position=\"-2147483649\"/>", "Invalid value (-2147483649) of attribute (position)."},
      {"<button switchedvalue=\"99999999999\"/>", "Invalid value (99999999999) of attribute (switchedvalue)."},
      {"<zoomer minpagesize=\"-0.5\"/>", "Invalid value (-0.5) of attribute (minpagesize)."},
      {"<zoomer position=\"nan\"/>", "Invalid value (nan) of attribute (position)."},
      {"<progressbar ekmax=\"1e999\"/>", "Invalid value (1e999) of attribute (ekmax)."},
  };
  // No child is looked up by number here, so it does not matter what an earlier case may have left
  // under the root.
  for (const Case& c : cases) {
    try {
      Load(std::string("<root>") + c.xml + "</root>");
      // Unlike FAIL, this records the failure and lets the remaining cases run.
      ADD_FAILURE() << c.xml;
    } catch (const EkException& e) {
      EXPECT_EQ(Text(e.Message()), c.message);
    }
  }
}

// Tabs come from the item elements; a control inside an item becomes that tab's page and is shown
// or hidden with the selection.
TEST_F(WidgetsXmlTest, TabSetItemsAndTheirPages) {
  // The pages are children of the root and follow their tab set: the two tab sets are children 0
  // and 1, the panels pa and pb are 2 and 3.
  Load(
      "<root><tabset fitallbuttons=\"1\"><items><item text=\"A\"/><item text=\"B\" size=\"40\"/></items></tabset>"
      "<tabset><items><item text=\"P\"><panel id=\"pa\"/></item><other/><item text=\"Q\"><panel id=\"pb\"/>"
      "<panel id=\"ignored\"/></item></items></tabset></root>");
  auto* tabs = dynamic_cast<EkTabSet*>(Child(0));
  ASSERT_NE(tabs, nullptr);
  EXPECT_NE(tabs->Options() & EkTabSet::FitAllButtons, 0);
  ASSERT_EQ(tabs->TabCount(), 2);
  EXPECT_EQ(Text(tabs->tabs[0].content->text), "A");
  EXPECT_EQ(Text(tabs->tabs[1].content->text), "B");
  EXPECT_EQ(tabs->tabs[1].width, 40);
  // An item without a control inside gives a tab without a page.
  EXPECT_EQ(tabs->tabs[0].page, nullptr);

  // An item's first control element is its page, built beside the tab set.
  auto* paged = dynamic_cast<EkTabSet*>(Child(1));
  ASSERT_NE(paged, nullptr);
  // The element between the two items is no item and makes no tab.
  ASSERT_EQ(paged->TabCount(), 2);
  // Two tab sets and two pages. The second panel in item Q is not built at all, or there would be
  // five children.
  ASSERT_EQ(root.children.Count(), 4);
  EXPECT_EQ(paged->tabs[0].page, Child(2));
  EXPECT_EQ(paged->tabs[1].page, Child(3));
  EXPECT_EQ(Text(Child(3)->id), "pb");
  // Tab 0 is selected at the start, so its page is visible and the page of tab 1 is hidden during
  // loading.
  EXPECT_TRUE(Child(2)->GetFlag(EkControlFlag::visible));
  EXPECT_FALSE(Child(3)->GetFlag(EkControlFlag::visible));
  // Selecting tab 1 must swap the two pages: pa is hidden and pb shown.
  paged->SetValue(EkValueBinding<int32_t>(1), false);
  EXPECT_FALSE(Child(2)->GetFlag(EkControlFlag::visible));
  EXPECT_TRUE(Child(3)->GetFlag(EkControlFlag::visible));
}

// The splitter's children fill its cells row by row, and At takes the column before the row.
TEST_F(WidgetsXmlTest, SplitterGridFromItsChildren) {
  Load(
      "<root><splitter columns=\"2\" rows=\"1\"><control id=\"a\"/><control id=\"b\"/><control id=\"c\"/>"
      "</splitter><splitter background=\"1\" columns=\"2\" rows=\"2\"><control/><control/><control/></splitter>"
      "<splitter background=\"0\"/></root>");
  auto* splitter = dynamic_cast<EkSplitter*>(Child(0));
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(splitter->controlType, EkControlType::NoBackground);
  ASSERT_EQ(splitter->cells.Columns(), 2);
  ASSERT_EQ(splitter->cells.Rows(), 1);
  EXPECT_EQ(splitter->cells.At(0, 0).control, splitter->children[0]);
  EXPECT_EQ(splitter->cells.At(1, 0).control, splitter->children[1]);
  EXPECT_EQ(splitter->children.Count(), 3);  // the third stays out of the grid

  auto* grid = dynamic_cast<EkSplitter*>(Child(1));
  EXPECT_EQ(grid->controlType, EkControlType::Control);
  // Three children in a 2 by 2 grid: the first two fill row 0, the third starts row 1 at column 0,
  // and cell (1, 1) stays empty.
  EXPECT_EQ(grid->cells.At(0, 1).control, grid->children[2]);
  EXPECT_EQ(grid->cells.At(1, 1).control, nullptr);
  auto* plain = dynamic_cast<EkSplitter*>(Child(2));
  EXPECT_EQ(plain->controlType, EkControlType::NoBackground);
  // Without "columns" and "rows" the grid has a single cell.
  EXPECT_EQ(plain->cells.Columns(), 1);
  EXPECT_EQ(plain->cells.Rows(), 1);
}

// Limits of the grid and the tab widths: the grid is allocated at once.
TEST_F(WidgetsXmlTest, GridAndTabLimitsAreRefused) {
  // The cases lie just outside the limits, or far beyond them: 0 and 257 for a grid of 1 to 256
  // columns, -1 and 65536 for tab widths of up to 65535.
  struct Case {
    const char* xml;
    const char* message;
  } cases[] = {
      {"<root><splitter columns=\"0\"/></root>", "Invalid value (0) of attribute (columns)."},
      {"<root><splitter rows=\"100000\"/></root>", "Invalid value (100000) of attribute (rows)."},
      {"<root><splitter columns=\"257\"/></root>", "Invalid value (257) of attribute (columns)."},
      {"<root><tabset><items><item size=\"65536\"/></items></tabset></root>",
       "Invalid value (65536) of attribute (size)."},
      {"<root><tabset><items><item size=\"-1\"/></items></tabset></root>", "Invalid value (-1) of attribute (size)."},
  };
  for (const Case& c : cases) {
    // Puts the case's XML into the failure output, which the failure texts in the loop do not
    // name.
    SCOPED_TRACE(c.xml);
    try {
      Load(c.xml);
      ADD_FAILURE() << "no exception";
    } catch (const EkException& e) {
      EXPECT_EQ(Text(e.Message()), c.message);
    }
  }
  // The largest permitted values must load: 256 by 256 makes 65536 cells.
  Load("<root><splitter columns=\"256\" rows=\"256\"/><tabset><items><item size=\"65535\"/></items></tabset></root>");
  // Counted from the end, the splitter is the last but one child whatever the refused loads above
  // may have left under the root.
  EXPECT_EQ(dynamic_cast<EkSplitter*>(root.children[root.children.Count() - 2])->cells.Rows(), 256);
}

}  // namespace
