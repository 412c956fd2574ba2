// The preset folder tree: building from a presets document, search, the
// node contents, painting from the recorded style calls, deep nesting and
// painted goldens.
#include "presets/ek_preset_tree.h"

#include "core/ek_exception.h"
#include "raster/ek_drawer_style.h"
#include "tests/common/ek_golden.h"
#include "tests/presets/preset_fixtures.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using EkTest::EkTestControlHost;
using Node = EkPresetTree;

// Root: Drums (Kicks (Deep), Snares), Keys, drums again (lower-case element
// name), with presets between them.
constexpr const char* kFolders =
    "<StepSequencepresets>"
    "<preset name='top'/>"
    "<Directory Name='Drums'><preset name='d1'/>"
    "<Directory Name='Kicks'><Directory Name='Deep'><preset name='k'/></Directory></Directory>"
    "<Directory Name='Snares'/></Directory>"
    "<Directory Name='Keys'/>"
    "<directory Name='Drums'><preset name='d2'/></directory>"
    "</StepSequencepresets>";

// An element tree from XML text written with single quotes.
std::unique_ptr<EkXmlItem> Xml(std::string text) {
  std::replace(text.begin(), text.end(), '\'', '"');
  return EkPresetTest::Xml(text);
}

std::unique_ptr<Node> BuildFrom(EkXmlItem& document) {
  auto root = std::make_unique<Node>();
  Node::Build(root.get(), &document);
  return root;
}

std::string Names(Node* node) {
  std::string names;
  for (Node* child : node->children) names += (names.empty() ? "" : " ") + child->name.Utf8();
  return names;
}

TEST(PresetTreeBuild, WithoutFoldersOnlyTheItalicDefaultRoot) {
  auto document = Xml("<Colorpresets><preset name='a'/></Colorpresets>");
  auto root = BuildFrom(*document);
  EXPECT_EQ(root->data, document.get());
  EXPECT_TRUE(root->children.IsEmpty());
  EXPECT_FALSE(root->HasChildren());
  EXPECT_EQ(root->flags, 0x34);
  EkContentHandle content = root->GetContent(nullptr, root->flags);
  EXPECT_EQ(content->GetText(content).Utf8(), "Default");
  EXPECT_EQ(content->fontIndex, 2);
  EXPECT_EQ(content->textAlignment, EkContentData::kDefaultTextAlignment);
  EXPECT_EQ(root->GetText().Utf8(), "Default");
}

TEST(PresetTreeBuild, FoldersNestLinkAndKeepTheirElements) {
  auto document = Xml(kFolders);
  auto root = BuildFrom(*document);
  ASSERT_EQ(Names(root.get()), "Drums Keys Drums");
  Node* drums = root->children[0];
  Node* keys = root->children[1];
  Node* drums2 = root->children[2];
  EXPECT_EQ(Names(drums), "Kicks Snares");
  Node* kicks = drums->children[0];
  ASSERT_EQ(Names(kicks), "Deep");
  Node* deep = kicks->children[0];

  // Levels, parents and sibling links.
  EXPECT_EQ(root->depth, 0);
  EXPECT_EQ(root->parent, nullptr);
  EXPECT_EQ(drums->depth, 1);
  EXPECT_EQ(kicks->depth, 2);
  EXPECT_EQ(deep->depth, 3);
  EXPECT_EQ(deep->parent, kicks);
  EXPECT_EQ(kicks->parent, drums);
  EXPECT_EQ(drums->previous, nullptr);
  EXPECT_EQ(drums->next, keys);
  EXPECT_EQ(keys->previous, drums);
  EXPECT_EQ(keys->next, drums2);
  EXPECT_EQ(drums2->next, nullptr);
  EXPECT_EQ(drums->children[1]->previous, kicks);
  for (Node* n : {drums, keys, drums2, kicks, deep}) EXPECT_EQ(n->flags, 0x34);

  // Two folders of one name are two nodes, each on its own element.
  EXPECT_NE(drums->data, drums2->data);
  EXPECT_EQ(drums->data->FindSubItem("preset")->GetAttribute("name").Utf8(), "d1");
  EXPECT_EQ(drums2->data->FindSubItem("preset")->GetAttribute("name").Utf8(), "d2");
  EkContentHandle content = drums2->GetContent(nullptr, drums2->flags);
  EXPECT_EQ(content->GetText(content).Utf8(), "Drums");
  EXPECT_EQ(content->fontIndex, -1);

  // Search: the start node included, a deep folder, null for a preset element
  // and for a node outside the start's subtree.
  EXPECT_EQ(Node::FindByData(root.get(), document.get()), root.get());
  EXPECT_EQ(Node::FindByData(root.get(), deep->data), deep);
  EXPECT_EQ(Node::FindByData(drums, drums->data), drums);
  EXPECT_EQ(Node::FindByData(root.get(), document->FindSubItem("preset")), nullptr);
  EXPECT_EQ(Node::FindByData(keys, deep->data), nullptr);
  EXPECT_EQ(Node::FindByData(nullptr, deep->data), nullptr);
}

TEST(PresetTreeBuild, NamelessFolderThrows) {
  auto document = Xml("<p><Directory Name='a'><Directory/></Directory></p>");
  Node root;
  try {
    Node::Build(&root, document.get());
    FAIL() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), "Could not find required attribute (Name).");
  }
}

TEST(PresetTreeBuild, DeepNestingBuildsSearchesAndFreesWithoutRecursion) {
  constexpr int32_t kDepth = 4096;
  EkXmlItem document(nullptr, "p");
  EkXmlItem* element = &document;
  for (int32_t i = 0; i < kDepth; ++i) {
    element = new EkXmlItem(element, "Directory");
    element->SetAttributeInteger("Name", i);
  }
  auto root = BuildFrom(document);
  Node* found = Node::FindByData(root.get(), element);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->depth, kDepth);
  EXPECT_EQ(found->name.Utf8(), std::to_string(kDepth - 1));
  root.reset();
}

// A preset tree as the preset window shows it: root shown, rows of 16 pixels.
class PresetTreePaintTest : public ::testing::Test {
 protected:
  PresetTreePaintTest() {
    host.style.metrics[EkStdSize::DefaultTreeItemHeight] = 16;
    host.style.typeDefaultSize[EkControlType::VScrollBar] = {10, 10};
  }

  void Make(const std::string& xml, int32_t height) {
    document = Xml(xml);
    window = EkTest::MakeTestWindow("w", 110, height);
    tree = EkTest::Place<EkPresetTreeControl>(window.get(), "tree", {0, 0, 109, height - 1});
    window->SetClientControl(tree);
    auto* root = new Node();
    Node::Build(root, document.get());
    tree->SetRoot(root);
    tree->SetOption(EkPresetTreeControl::ShowRoot, true);
    window->ShowWindowTree();
  }
  Node* Folder(std::initializer_list<int> path) {
    Node* node = tree->root;
    for (int i : path) node = node->children[i];
    return node;
  }
  void Prepare(EkDrawerUsingStyle<EkDrawerToEkBitmap>& drawer, EkBitmap& bitmap) {
    drawer.bitmap = &bitmap;
    drawer.state = 1;
    drawer.SetClipRect({0, 0, 109, tree->sizey - 1});
  }
  std::vector<std::string> PaintCalls() {
    host.style.calls.clear();
    EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer(tree, &host.style);
    EkBitmap bitmap(110, tree->sizey, false);
    Prepare(drawer, bitmap);
    tree->Paint(&drawer);
    EXPECT_EQ(drawer.GetState(), 1);  // each row puts the drawer's state back
    std::vector<std::string> calls;
    for (const std::string& c : host.style.calls)
      if (c.rfind("DrawTree", 0) == 0) calls.push_back(c);
    return calls;
  }
  static bool Has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  void ExpectGolden(const char* name) {
    host.style.paintFrames = true;
    EkBitmap bitmap(110, tree->sizey, false);
    EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer(tree, &host.style);
    Prepare(drawer, bitmap);
    drawer.FillRectangle(0, 0, 109, tree->sizey - 1, EkColor{0xF0, 0xF0, 0xF0, 0xFF}, EkColorOp::Copy);
    tree->Paint(&drawer);
    EXPECT_TRUE(EkTest::MatchesGolden(bitmap, name));
  }

  EkTestControlHost host;
  std::unique_ptr<EkXmlItem> document;
  std::unique_ptr<EkWindow> window;
  EkPresetTreeControl* tree = nullptr;
};

TEST_F(PresetTreePaintTest, ConnectorsExpandersAndContentColumns) {
  // Root: A (A1 (A1a), A2), B.
  Make(
      "<p><Directory Name='A'><Directory Name='A1'><Directory Name='A1a'/></Directory>"
      "<Directory Name='A2'/></Directory><Directory Name='B'/></p>",
      112);
  std::vector<std::string> calls = PaintCalls();
  const char* const expected[] = {
      // Root, row 0: column 7, no next sibling; content at 16 (line to 16 - 4).
      "DrawTreeLine(w_tree,7,0,7,7)", "DrawTreeLine(w_tree,7,7,12,7)", "DrawTreeExpander(w_tree,3,3,12,12,7,7,open)",
      // A, row 1: column 21, a later sibling: full row; content at 30.
      "DrawTreeLine(w_tree,21,16,21,31)", "DrawTreeLine(w_tree,21,23,26,23)",
      "DrawTreeExpander(w_tree,17,19,26,28,21,23,open)",
      // A1a, row 3: last child ends at the middle; A1 (has A2 after it)
      // continues in column 35, A (has B after it) in column 21.
      "DrawTreeLine(w_tree,49,48,49,55)", "DrawTreeLine(w_tree,35,48,35,63)", "DrawTreeLine(w_tree,21,48,21,63)",
      // A2, row 4: the last child of A; A's line still runs through the row.
      "DrawTreeLine(w_tree,35,64,35,71)", "DrawTreeLine(w_tree,21,64,21,79)"};
  for (const char* call : expected) EXPECT_TRUE(Has(calls, call)) << call;
  // The root has no later sibling: no line of its own through deeper rows.
  EXPECT_FALSE(Has(calls, "DrawTreeLine(w_tree,7,48,7,63)"));
  // Expanders only on folders with sub-folders.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.rfind("DrawTreeExpander", 0) == 0; }),
            3);

  // Closed A: its expander drawn closed, its sub-folders gone.
  Folder({0})->SetFlag(kEkTreeItemOpen, false);
  tree->Refresh();
  calls = PaintCalls();
  EXPECT_TRUE(Has(calls, "DrawTreeExpander(w_tree,17,19,26,28,21,23,closed)"));
  EXPECT_TRUE(Has(calls, "DrawTreeLine(w_tree,21,32,21,39)"));  // B, now row 2, the last child
}

TEST_F(PresetTreePaintTest, DeepFoldersPaintAndClose) {
  std::string xml = "<p>";
  constexpr int kDepth = 4095;  // with the root element, the parser's 4,096 levels
  for (int i = 0; i < kDepth; ++i) xml += "<Directory Name='" + std::to_string(i) + "'>";
  for (int i = 0; i < kDepth; ++i) xml += "</Directory>";
  xml += "</p>";
  Make(xml, 80);
  Node* deepest = tree->root;
  while (!deepest->children.IsEmpty()) deepest = deepest->children[0];
  ASSERT_EQ(deepest->depth, kDepth);
  tree->ScrollToItem(deepest);
  tree->SelectItem(deepest, false);
  EXPECT_FALSE(PaintCalls().empty());
  window.reset();
}

TEST_F(PresetTreePaintTest, GoldenFlat) {
  Make("<p><preset name='a'/><Directory Name='Bass'/><Directory Name='Drums'/><Directory Name='Keys'/></p>", 80);
  ExpectGolden("preset_tree_flat");
}

TEST_F(PresetTreePaintTest, GoldenNestedWithClosedAndSelected) {
  Make(
      "<p><Directory Name='Drums'><Directory Name='Kicks'><Directory Name='Deep'/></Directory>"
      "<Directory Name='Snares'/></Directory><Directory Name='Keys'><Directory Name='Pads'/></Directory>"
      "<Directory Name='Leads'/></p>",
      112);
  Folder({0, 0})->SetFlag(kEkTreeItemOpen, false);
  tree->Refresh();
  tree->SelectItem(Folder({1, 0}), false);
  ExpectGolden("preset_tree_nested");
}

}  // namespace
