// Control trees from XML: the registry's lookups, the common attributes and
// the creators of layouts and controls.
#include "controls/ek_control.h"
#include "controls/ek_control_content.h"
#include "controls/ek_layout.h"
#include "controls/ek_panel_gradient.h"
#include "controls/ek_xml_loader.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "streams/ek_xml_item.h"
#include "tests/support/ek_test_xml.h"
#include "values/ek_value_creators.h"
#include "values/ek_value_number.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using EkTest::ParseXml;
using Loader = EkControl::EkXmlLoader;

std::string Text(const EkString& s) { return s.Utf8(); }

// The message of the EkException that f throws, or "" when it throws none.
template <class F>
std::string ErrorOf(F&& f) {
  // Other exception types pass through to the caller, so an unexpected kind of failure is not
  // mistaken for "nothing thrown".
  try {
    f();
  } catch (const EkException& e) {
    return Text(e.Message());
  }
  return "";
}

using XmlLoaderTest = EkTest::XmlTreeTest;

TEST_F(XmlLoaderTest, RegistryCountsAndSortedBuckets) {
  // Registration comes before the counts are read, so the test does not depend on an earlier one
  // having filled the tables.
  Loader::RegisterAll();
  auto& registry = EkXmlLoaderRegistry::Instance();
  EXPECT_EQ(registry.ElementCount(), 15);  // 10 layouts, "control", "panel", "container", two labels
  EXPECT_EQ(registry.ValueCount(), 30);
  // The set drops repeated function addresses. With 30 value entries and 29 distinct addresses, a
  // creator may stand behind more than one type name.
  std::set<void*> valueClasses;
  for (int32_t i = 0; i < EkValueCreatorCount; ++i)
    valueClasses.insert(reinterpret_cast<void*>(EkValueCreators[i].create));
  EXPECT_EQ(valueClasses.size(), 29u);
  for (int32_t b = 0; b < EkXmlLoaderRegistry::kElementBuckets; ++b) {
    const auto& bucket = registry.ElementBucket(b);
    for (int32_t i = 0; i < bucket.Count(); ++i) {
      // An entry's bucket is the low five bits of its case-blind hash: a hash of 37 belongs in
      // bucket 5. The mask is written out here, so a different bucket count needs a different
      // mask.
      EXPECT_EQ(bucket[i]->name.HashNoCase() & 31, b) << Text(bucket[i]->name);
      if (i > 0) {
        // Strictly ascending order also rules out two entries in a bucket whose names differ only
        // in case.
        EXPECT_LT(bucket[i - 1]->name.CompareNoCase(bucket[i]->name), 0);
      }
      // The lookup must return the very entry stored in the bucket, hence the comparison of
      // pointers.
      EXPECT_EQ(registry.FindElement(bucket[i]->name), bucket[i]);
    }
  }
  // Once filled, the registry refuses further tables, even a table of one entry.
  EXPECT_EQ(ErrorOf([] { Loader::AddElementTable(Loader::kControlsTable, 1); }),
            "XML loader registry is already filled.");
}

TEST_F(XmlLoaderTest, ElementNamesIgnoreCaseAndUnknownNamesBuildNothing) {
  Load("<root><PANEL/><Panel/><panel/><control/><container/><item/><switch/><overlay/></root>");
  // The three panels, the control and the container make five. "item" and "overlay" are skipped
  // without an error, and "switch" goes to root.layouts instead.
  ASSERT_EQ(root.children.Count(), 5);
  for (int32_t i = 0; i < 3; ++i) EXPECT_NE(dynamic_cast<EkPanel*>(Child(i)), nullptr) << i;
  // typeid demands the exact class, where a dynamic_cast to EkControl would accept any control.
  EXPECT_EQ(typeid(*Child(3)), typeid(EkControl));
  ASSERT_EQ(root.layouts.Count(), 1);
  EXPECT_NE(dynamic_cast<EkLayoutSwitch*>(root.layouts[0]), nullptr);
  // The name that has just produced a layout gives null here, so a null from FindCreator does not
  // prove that an element is unknown.
  EXPECT_EQ(Loader::FindCreator(*ParseXml("<switch/>")), nullptr);
}

TEST_F(XmlLoaderTest, ValueTypes) {
  for (const char* type : {"int", "Int32", "INT32"}) {
    // The caller owns the created value, so it goes straight into a unique_ptr.
    std::unique_ptr<EkValue> value(Loader::CreateFromType(*ParseXml(std::string("<value type=\"") + type + "\"/>")));
    using Int = EkValueNumber<int, int, 1>;
    EXPECT_NE(dynamic_cast<Int*>(value.get()), nullptr) << type;
  }
  // An unknown type name yields null, while a missing type attribute throws. Callers have to
  // handle both outcomes.
  EXPECT_EQ(Loader::CreateFromType(*ParseXml("<value type=\"percent\"/>")), nullptr);
  EXPECT_EQ(ErrorOf([] { Loader::CreateFromType(*ParseXml("<value/>")); }),
            "Could not find required attribute (type).");
}

TEST(XmlLoaderThreads, FirstUseFromEightThreadsSeesFullTables) {
  // The "threadsafe" style runs the test binary again for the child. The "fast" style merely
  // forks, and the child would inherit tables that earlier tests had already filled.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process, so that the threads race for the first filling.
  EXPECT_EXIT(
      {
        // Each thread reads its own items: an item's attribute lookup is not
        // meant for several threads at once.
        std::atomic<int> found{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
          threads.emplace_back([&] {
            // Parsing is done before the wait, so that the threads leave the gate close together
            // and reach the registry at nearly the same moment.
            auto panel = ParseXml("<panel/>");
            auto value = ParseXml("<value type=\"double\"/>");
            while (!go) std::this_thread::yield();
            std::unique_ptr<EkValue> v(Loader::CreateFromType(*value));
            // A thread that sees a half-filled table misses one of its two lookups and is not
            // counted. The total then stays below 8 and the child exits with 1.
            if (Loader::FindCreator(*panel) != nullptr && v != nullptr) ++found;
          });
        go = true;
        for (auto& t : threads) t.join();
        std::exit(found == 8 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(XmlLoaderTest, LayoutsCollectTheControlsInsideThem) {
  Load(
      "<root><control id=\"free\"/>"
      "<vertical><control id=\"a\"/><grid columns=\"2\"><control id=\"b\" hspan=\"2\"/></grid><control "
      "id=\"c\"/></vertical>"
      "</root>");
  // Layouts are kept flat: the grid nested in the vertical layout is a second entry of the root,
  // and the four controls are children of the root as well, in document order.
  ASSERT_EQ(root.layouts.Count(), 2);
  ASSERT_EQ(root.children.Count(), 4);
  EXPECT_EQ(Child(0)->managingLayout, nullptr);
  EXPECT_FALSE(Child(0)->GetFlag(EkControlFlag::layoutManaged));
  EXPECT_EQ(Child(1)->managingLayout, root.layouts[0]);
  // Controls after the inner element join the most recent layout, the grid.
  EXPECT_EQ(Child(2)->managingLayout, root.layouts[1]);
  EXPECT_EQ(Child(3)->managingLayout, root.layouts[1]);
  // The low 16 bits of layoutSpace hold the horizontal span.
  EXPECT_EQ(Child(2)->layoutSpace & 0xFFFF, 2);  // the grid read "hspan"
  EXPECT_EQ(Text(Child(3)->id), "c");

  // A span far wider than the grid ends the row and nothing more.
  EkControl wide(nullptr, "w");
  auto spans = ParseXml("<root><grid columns=\"2\"><control hspan=\"100000000\"/><control id=\"n\"/></grid></root>");
  wide.LoadFromXml(*spans);
  auto* g = dynamic_cast<EkLayoutGrid*>(wide.layouts[0]);
  // The wide control fills the first row whatever its span, so "n" opens the second row at cell 0.
  // A span of 100000000 must not turn into that many cells or rows.
  ASSERT_EQ(g->rows.size(), 2u);
  EXPECT_EQ(g->rows[1].cells[0], wide.children[1]);

  // The same element directly under a panel is only its child.
  EkControl plain(nullptr, "p");
  auto panel = ParseXml("<root><panel><control hspan=\"2\"/></panel></root>");
  plain.LoadFromXml(*panel);
  auto* p = plain.children[0];
  ASSERT_EQ(p->children.Count(), 1);
  EXPECT_EQ(p->children[0]->managingLayout, nullptr);
  // "hspan" is read on behalf of a layout. With no layout around the control the attribute is
  // ignored and the space stays 0.
  EXPECT_EQ(p->children[0]->layoutSpace, 0);
}

TEST_F(XmlLoaderTest, GridRowCountIsBounded) {
  // The rows are allocated when the count is read, so a huge count is refused up front.
  for (const char* rows : {"2000000000", "65537"})
    EXPECT_EQ(ErrorOf([&] { Load(std::string("<root><grid rows=\"") + rows + "\"><control/></grid></root>"); }),
              std::string("Too many grid rows (") + rows + ").");
  // The grid fails while its own attributes are read, before the loader gets to the control inside
  // it.
  EXPECT_EQ(root.children.Count(), 0);
  Load("<root><grid rows=\"65536\"/><grid rows=\"-4\"/></root>");
  // The new grids have indexes 2 and 3 because each of the two refused loads left its grid in
  // root.layouts: an element's grid joins the owner before "rows" is read.
  EXPECT_EQ(dynamic_cast<EkLayoutGrid*>(root.layouts[2])->rows.size(), 65536u);
  // A negative count is taken as zero rows and raises no error.
  EXPECT_EQ(dynamic_cast<EkLayoutGrid*>(root.layouts[3])->rows.size(), 0u);
  // A grid built with too many rows never joins its owner.
  EXPECT_EQ(ErrorOf([&] { new EkLayoutGrid(&root, 1, EkLayoutGrid::kMaxRows + 1); }), "Too many grid rows (65537).");
  EXPECT_EQ(root.layouts.Count(), 4);
}

TEST_F(XmlLoaderTest, ClientLayoutInsideLayoutMakesClientControlOutsideTheLayout) {
  auto* old = new EkControl(&root, "old");
  root.SetClientControl(old);
  // The flag is cleared by hand so that the check below can tell that replacing the client control
  // sets it again.
  old->SetFlag(EkControlFlag::layoutManaged, false);
  Load("<root><left><control id=\"c\" clientlayout=\"1\"/><control id=\"d\"/></left></root>");
  EkControl* c = Child(1);
  EXPECT_EQ(root.clientControl, c);
  EXPECT_EQ(c->managingLayout, nullptr);
  // The flag and the pointer are independent: the client control counts as layout-managed although
  // no layout object holds it.
  EXPECT_TRUE(c->GetFlag(EkControlFlag::layoutManaged));
  EXPECT_TRUE(old->GetFlag(EkControlFlag::layoutManaged));
  // Just "d" is left in the layout, since "c" became the client control.
  EXPECT_EQ(root.layouts[0]->controls.Count(), 1);
}

TEST_F(XmlLoaderTest, ConstructionOfTheControlsLayersElements) {
  Load("<root><container/><panel id=\"x\"/><control/><grid/><occupyborder/></root>");
  EkControl* container = Child(0);
  EXPECT_NE(dynamic_cast<EkContainer*>(container), nullptr);
  EXPECT_EQ(container->controlType, kEkControlTypeEmpty);
  EXPECT_TRUE(container->GetFlag(EkControlFlag::helpFromChildren));
  EXPECT_EQ(Child(1)->controlType, kEkControlTypePanel);
  // Every control draws a counter id at construction, also the one that "id" renames.
  EXPECT_EQ(Child(2)->id.ToInteger(), container->id.ToInteger() + 2);
  EXPECT_EQ(Text(Child(1)->id), "x");
  auto* grid = dynamic_cast<EkLayoutGrid*>(root.layouts[0]);
  ASSERT_NE(grid, nullptr);
  auto* border = dynamic_cast<EkLayoutOccupyBorder*>(root.layouts[1]);
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->borderLeft + border->borderTop + border->borderRight + border->borderBottom, 0);
}

TEST_F(XmlLoaderTest, LabelsReadTheirContentFromTheElement) {
  Load(
      "<root><static/><STATIC text=\"Ready\" borderx=\"3\" alignment=\"left,center\"/>"
      "<multilinestatic text=\"one two three\"/><static stml=\"&lt;b&gt;x&lt;/b&gt;\"/></root>");
  ASSERT_EQ(root.children.Count(), 4);
  // Expected results for the first three labels, in document order. The second row has
  // ExplicitBorders because "borderx" is present, and alignment 1 in place of the default because
  // "alignment" is.
  const struct {
    const char* text;
    bool multiLine;
    uint16_t flags;  // besides the text flag
    int16_t borderX;
    uint8_t alignment;
  } cases[] = {{"", false, 0, 0, EkContentData::kDefaultAlignment},
               {"Ready", false, EkContentData::ExplicitBorders, 3, 1},
               {"one two three", true, 0, 0, EkContentData::kDefaultAlignment}};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // This cast accepts both kinds of label, as the multi-line class derives from EkStatic. The
    // cast to EkStaticMultiLine further down tells them apart.
    auto* label = dynamic_cast<EkStatic*>(Child(i));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->controlType, EkControlType::Static);
    EXPECT_EQ(dynamic_cast<EkStaticMultiLine*>(label) != nullptr, cases[i].multiLine);
    EkContentHandle content = label->GetContent();
    // A label without attributes must have a content object too, with empty text, or the reads
    // below would have nothing to work on.
    ASSERT_FALSE(content.IsEmpty());
    EXPECT_EQ(Text(content->text), cases[i].text);
    // Left and centred vertically; the multi-line label wraps.
    EXPECT_EQ(content->textAlignment, EkContentData::kDefaultTextAlignment);
    // The text flag is masked out, so the table does not have to say whether empty text sets it.
    EXPECT_EQ(content->flags & ~EkContentData::HasText, cases[i].flags);
    EXPECT_EQ(content->borderX, cases[i].borderX);
    EXPECT_EQ(content->alignment, cases[i].alignment);
  }
  EkContentHandle rich = dynamic_cast<EkStatic*>(Child(3))->GetContent();
  // The XML parser turns the entities back into markup, so the loader receives <b>x</b>, and the
  // "stml" attribute marks the content as formatted.
  EXPECT_NE(rich->flags & EkContentData::HasSTML, 0);
  EXPECT_EQ(ErrorOf([&] { Load("<root><static icon=\"nosuchicon\"/></root>"); }),
            "Invalid EkStdIcon identifier to parse (nosuchicon).");
}

TEST_F(XmlLoaderTest, FlagsAndNumbers) {
  struct Case {
    const char* value;
    bool enabled;
  } cases[] = {{"1", true},  {"yes", true}, {"TRUE", true},   {"-3", true},
               {"0", false}, {"no", false}, {"False", false}, {"abc", false}};
  for (const Case& c : cases) {
    EkControl control(nullptr, "c");
    // The control starts in the opposite state, so a value that the loader ignored would fail the
    // check. Any text that is neither a known word nor a non-zero number, such as "abc", counts as
    // false.
    control.SetEnabled(!c.enabled);
    auto element = ParseXml(std::string("<control enabled=\"") + c.value + "\"/>");
    control.LoadFromXml(*element);
    EXPECT_EQ(control.GetFlag(EkControlFlag::enabled), c.enabled) << c.value;
  }
  EkControl control(nullptr, "c");
  auto element = ParseXml(
      "<control posx=\"12px\" posy=\"-5\" sizex=\"abc\" layoutratiox=\"0\" controltype=\"nonsense\" font=\"BOLD\""
      " tabstop=\"no\" plastic=\"yes\" layoutplacement=\"LEFT,TOP\" savesubcontrolstate=\"0\"/>");
  // A non-zero start shows that the unreadable "abc" overwrites the size with 0 instead of leaving
  // it alone.
  control.sizex = 7;
  control.LoadFromXml(*element);
  // Reading stops at the first character that is not part of the number, so "12px" gives 12.
  EXPECT_EQ(control.posx, 12);
  EXPECT_EQ(control.posy, -5);
  EXPECT_EQ(control.sizex, 0);
  EXPECT_EQ(control.layoutRatio.width, 0);
  // "layoutratioy" is absent, so the height keeps its default of 100 while the width is set to 0.
  EXPECT_EQ(control.layoutRatio.height, 100);
  // An unknown control type falls back to 0 silently, whereas an unknown placement name throws.
  EXPECT_EQ(control.controlType, 0);
  EXPECT_EQ(control.font, 1);
  EXPECT_FALSE(control.GetFlag(EkControlFlag::tabStop));
  EXPECT_TRUE(control.GetFlag(EkControlFlag::plastic));
  // The names in the comma list are matched without regard to case and combined into one value, 5.
  EXPECT_EQ(control.layoutPlacement, 5);
  EXPECT_FALSE(control.GetFlag(EkControlFlag::saveSubControlState));
}

TEST_F(XmlLoaderTest, VisibleCaptionAndHelpQuirks) {
  auto* linked = new EkControl(&root, "linked");
  auto* a = new EkControl(&root, "a");
  a->linkedControl = linked;
  EkRect before = root.pendingRect;
  // The parsed item is a temporary that lives until the end of this statement, which covers the
  // whole load.
  a->LoadFromXml(*ParseXml("<control visible=\"0\" caption=\"Title\" showhelp=\"0\"/>"));
  EXPECT_FALSE(a->GetFlag(EkControlFlag::visible));
  // Visibility carries over to the linked control, though the element names only "a".
  EXPECT_FALSE(linked->GetFlag(EkControlFlag::visible));
  EXPECT_EQ(root.pendingRect.right, before.right);  // nothing repainted
  EXPECT_EQ(root.pendingFlag, 0);
  EXPECT_EQ(Text(a->caption), "Title");
  // A caption without "captiontype" selects type 2 by itself.
  EXPECT_EQ(a->captionType, 2);
  EXPECT_EQ(a->captionFlags, 0x0F);  // "0" keeps the help bit

  EkControl b(nullptr, "b");
  // The help bit 0x08 starts clear, so the expected 0x07 | 0x08 = 0x0F shows that the load has set
  // it.
  b.captionFlags = 0x07;
  b.LoadFromXml(*ParseXml("<control caption=\"T\" captiontype=\"large\" help=\"Some help\"/>"));
  EXPECT_EQ(b.captionType, 3);
  EXPECT_EQ(b.captionFlags, 0x0F);  // absent "showhelp" sets it
  EXPECT_EQ(Text(b.helpText), "Some help");

  EkControl c(nullptr, "c");
  c.LoadFromXml(*ParseXml("<control captiontype=\"huge\"/>"));
  // An unknown caption type gives 0 and no error.
  EXPECT_EQ(c.captionType, 0);
}

TEST_F(XmlLoaderTest, BadPlacementStopsTheLoadAfterEarlierAttributes) {
  EXPECT_EQ(
      ErrorOf([&] { Load("<root layoutborderx=\"3\" layoutplacement=\"middle\" caption=\"x\"><panel/></root>"); }),
      "Invalid EkAlignment identifier to parse (middle).");
  // There is no rollback: the border read before the failure stays, while the caption and the
  // children are never reached.
  EXPECT_EQ(root.layoutBorder.width, 3);
  EXPECT_TRUE(root.caption.IsEmpty());
  EXPECT_EQ(root.children.Count(), 0);
}

TEST_F(XmlLoaderTest, FailingChildKeepsWhatWasBuiltAndStaysOutOfTheLayout) {
  EXPECT_NE(ErrorOf([&] {
              Load("<root><top><panel id=\"ok\"/><panel id=\"bad\" layoutplacement=\"?\"/><panel/></top></root>");
            }),
            "");
  // The failing panel is already a child of the root when its attributes are read, but it would
  // join the layout only after that. The third panel is never created.
  ASSERT_EQ(root.children.Count(), 2);
  EXPECT_EQ(Child(0)->managingLayout, root.layouts[0]);
  EXPECT_EQ(Child(1)->managingLayout, nullptr);
}

TEST_F(XmlLoaderTest, NestingDepthIsBounded) {
  // Builds depth elements inside one another below a single root, so the root itself is not part
  // of the count.
  auto nested = [](const char* name, int depth) {
    std::string xml = "<root>";
    for (int i = 0; i < depth; ++i) xml += std::string("<") + name + ">";
    for (int i = 0; i < depth; ++i) xml += std::string("</") + name + ">";
    return xml + "</root>";
  };
  Load(nested("control", Loader::kMaxDepth));
  EXPECT_EQ(ErrorOf([&] { Load(nested("control", Loader::kMaxDepth + 1)); }), "Control tree is nested too deeply.");
  // Nested layouts are bounded like nested controls, although they add no level to the control
  // tree.
  EXPECT_EQ(ErrorOf([&] { Load(nested("top", Loader::kMaxDepth + 1)); }), "Control tree is nested too deeply.");
  // The counters recover after the failure.
  EkControl fresh(nullptr, "f");
  auto element = ParseXml(nested("control", Loader::kMaxDepth));
  // A load at the exact limit would fail if the two refused loads had left even one level counted.
  fresh.LoadFromXml(*element);
}

TEST(XmlLoaderPairs, BisectionComparesKeysThenValues) {
  EkList<EkStringPair> list;
  // The search needs the list in ascending order by key and then by value, which these four pairs
  // have.
  for (auto [k, v] : {std::pair{"a", "1"}, {"b", "1"}, {"b", "2"}, {"c", "0"}})
    list.Add(EkStringPair{EkString(k), EkString(v)});
  // Both bounds are inclusive, so 0 and 3 cover four entries. Keys compare without regard to case,
  // and the value decides between the two "b" entries at 1 and 2.
  EXPECT_EQ(EkBinarySearchPairs(0, 3, list, {EkString("B"), EkString("2")}), 2);
  EXPECT_EQ(EkBinarySearchPairs(0, 3, list, {EkString("b"), EkString("1")}), 1);
  EXPECT_EQ(EkBinarySearchPairs(0, 3, list, {EkString("b"), EkString("3")}), -1);
  // A lower bound above the upper one is an empty range and gives -1, although the pair does exist
  // at index 2.
  EXPECT_EQ(EkBinarySearchPairs(2, 1, list, {EkString("b"), EkString("2")}), -1);
}

}  // namespace
