// The directory model and the directory tree control over a scratch drive
// D: (C: inside a scratch EK_SYSROOT): listing order, icons and settings,
// leaf tests, path selection, removal, saved states, links and row heights.
#include "widgets/files/ek_directory_tree_control.h"

#include "core/ek_enum_tables.h"
#include "os/ek_os_files.h"
#include "os/ek_os_shell_icon.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer_style.h"
#include "raster/ek_system_event.h"
#include "tests/common/ek_golden.h"
#include "tests/common/ek_test_files.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_state.h"
#include "tests/support/ek_test_style.h"
#include "tests/values/value_test_util.h"
#include "widgets/ek_key_codes.h"

#include "os/ek_os_window_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using EkTest::EkTestControlHost;
using Node = EkDirectoryTreeDynamic;

// A 16-pixel PNG of one colour.
std::string Png(EkColor color) {
  EkBitmap bitmap(16, 16, false);
  for (int64_t i = 0; i < bitmap.PixelCount(); ++i) bitmap.Pixels()[i] = color;
  EkMemoryStream out;
  bitmap.SavePng(out);
  // The length is passed along because PNG data contains zero bytes; a string built from the
  // pointer alone would end at the first one.
  return std::string(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.Size()));
}

class DirectoryTest : public ::testing::Test {
 protected:
  // The D: directory is made before it is mapped, and the style is filled in before a test builds
  // a control. The shell icon switch is global, so the destructor turns it on again.
  DirectoryTest() {
    d = sysroot.Host("d");
    fs::create_directories(d);
    ekos::MapDrive('D', d);
    host.style.metrics[EkStdSize::DefaultTreeItemHeight] = 16;
    host.style.typeDefaultSize[EkControlType::VScrollBar] = {10, 10};
    ekos::EnableShellIcons(false);
  }
  ~DirectoryTest() override { ekos::EnableShellIcons(true); }

  void Dir(const std::string& relative) { fs::create_directories(d + "/" + relative); }
  // Folders on the way need no Dir call first: ListingOrder writes L/b.txt before it makes
  // anything else in L. The one-byte default serves tests that only need the file to exist.
  void File(const std::string& relative, const std::string& bytes = "x") {
    EkTest::WriteHost(d + "/" + relative, bytes);
  }
  // Reads the children as they stand and lists nothing itself, so a folder that was not loaded yet
  // gives an empty list.
  static std::vector<std::string> Names(Node* node) {
    std::vector<std::string> names;
    for (Node* child : node->children) names.push_back(child->name.Utf8());
    return names;
  }
  // A node made the way the tree makes it, with its children listed.
  std::unique_ptr<Node> Root(const std::string& path, uint8_t options) {
    auto node = std::make_unique<Node>(EkString::FromUtf8(path), static_cast<EkDirectoryOptions>(options));
    node->LoadChildrenOnce();
    return node;
  }
  // Lists the node's children first if that has not happened, so a lookup changes the parent's
  // state but not that of the child it returns. The compare is exact, which keeps Foo and foo
  // apart; no match gives null.
  static Node* Child(Node* node, const std::string& name) {
    node->LoadChildrenOnce();
    for (Node* child : node->children)
      if (child->name.Utf8() == name) return child;
    return nullptr;
  }
  // A shown window of 200 x height holding a directory tree over rootPath.
  EkDirectoryTreeControl* MakeTree(const std::string& rootPath, int32_t height = 160) {
    // A second call replaces the window made by the first. A test that still needs the old one has
    // to move it out beforehand, as SavedStateReopensFromDisk does.
    window = EkTest::MakeTestWindow("w", 200, height);
    // The corners are inclusive, so 199 and height - 1 span 200 x height pixels. The last argument
    // turns the icons on, which also raises the rows to at least 18 pixels at scale 1.
    tree = EkTest::Place<EkDirectoryTreeControl>(window.get(), "tree", {0, 0, 199, height - 1},
                                                 EkString::FromUtf8(rootPath), false, true);
    window->SetClientControl(tree);
    window->ShowWindowTree();
    return tree;
  }
  std::string Selected() { return tree->GetSelectedPath().Utf8(); }

  EkTest::TempSysroot sysroot{"ek_dirtree"};
  EkTestControlHost host;
  std::string d;
  std::unique_ptr<EkWindow> window;
  // Set by MakeTree and null until then, so Selected may only be called after it.
  EkDirectoryTreeControl* tree = nullptr;
};

// Folders come before files, and each group is sorted without regard to case, capitals first on a
// tie: Foo, foo, Y, z. Foo and foo have to be two folders, so the scratch directory must lie on a
// case-sensitive file system.
TEST_F(DirectoryTest, ListingOrder) {
  for (const char* f : {"L/b.txt", "L/A.txt", "L/.dirsettings", "L/.directoryicon"}) File(f);
  Dir("L/z");
  Dir("L/Y");
  Dir("L/foo");
  Dir("L/Foo");
  auto withFiles = Root("D:/L", kEkDirectoryIncludeFiles);
  EXPECT_EQ(Names(withFiles.get()),
            (std::vector<std::string>{"Foo", "foo", "Y", "z", ".directoryicon", ".dirsettings", "A.txt", "b.txt"}));
  EXPECT_TRUE(withFiles->children[4]->isFile);
  EXPECT_TRUE(withFiles->children[4]->IsLeaf());
  auto dirsOnly = Root("D:/L", kEkDirectoryNoOptions);
  EXPECT_EQ(Names(dirsOnly.get()), (std::vector<std::string>{"Foo", "foo", "Y", "z"}));
  // Child 2 is Y, after Foo and foo. Its full path includes that of the root node, its relative
  // path leaves that out, and its depth counts from a root at 0.
  EXPECT_EQ(dirsOnly->children[2]->GetPath().Utf8(), "D:/L/Y");
  EXPECT_EQ(dirsOnly->children[2]->GetRelativePath().Utf8(), "Y");
  EXPECT_EQ(dirsOnly->children[2]->depth, 1);
  EXPECT_EQ(dirsOnly->children[2]->previous, dirsOnly->children[1]);

  // The computer lists its drives.
  auto drives = Root("", kEkDirectoryNoOptions);
  EXPECT_EQ(Names(drives.get()), (std::vector<std::string>{"C:", "D:"}));
  EXPECT_EQ(drives->children[1]->GetPath().Utf8(), "D:");
}

TEST_F(DirectoryTest, IconsAndSettingsAreReadWhenShown) {
  File("A/.directoryicon", Png({0, 0, 255, 255}));
  File("A/B/.directoryicon", "not a png");
  Dir("A/B/C");
  File("Bold/.dirsettings", "<settings font=\"Bold\"/>");
  File("Bold/Sub/x", "");
  File("Huge/.dirsettings", "<s font=\"huge\"/>");
  File("Broken/.dirsettings", "<s font=");
  Dir("Plain");
  auto root = Root("D:", kEkDirectoryIconsAndSettings);
  Node* a = Child(root.get(), "A");
  Node* b = Child(a, "B");
  Node* c = Child(b, "C");
  EXPECT_EQ(a->icon, nullptr);  // nothing read while listing
  for (Node* n : {a, b, c}) {
    // Asking for the content is what reads the icon file and the settings. B's file is no PNG and
    // C has none, so both end up with the icon of A, the nearest folder above with a usable one.
    EkContentHandle content = n->GetContent(nullptr, 0);
    ASSERT_NE(n->icon, nullptr) << n->name.Utf8();
    // The content refers to the bitmap the node holds, not to a copy of it.
    EXPECT_EQ(content->image, n->icon.get());
    EXPECT_EQ(content->textAlignment, 0x18);
  }
  EXPECT_EQ(b->icon, a->icon);  // the broken one is skipped, the image shared
  EXPECT_EQ(c->icon, a->icon);
  // The icon was written as {0, 0, 255, 255}; b coming back as 0 shows that the full channel was
  // not swapped into blue on the way through the PNG.
  EXPECT_EQ(a->icon->Pixels()[0].b, 0);

  struct Case {
    const char* folder;
    // The font index expected in the content. A settings file that parses gives an index even for
    // the name huge, here 0, while one that does not parse gives -1, the same as a folder with no
    // settings file.
    int32_t font;
  } cases[] = {{"Bold", 1}, {"Huge", 0}, {"Broken", -1}, {"Plain", -1}};
  for (const Case& k : cases) {
    Node* n = Child(root.get(), k.folder);
    EXPECT_EQ(n->GetContent(nullptr, 0)->fontIndex, k.font) << k.folder;
    EXPECT_EQ(n->icon, nullptr) << k.folder;  // shell icons are off
  }
  // Settings are not handed down as icons are: Sub lies in Bold, yet has no font of its own.
  EXPECT_EQ(Child(Child(root.get(), "Bold"), "Sub")->GetContent(nullptr, 0)->fontIndex, -1);

  // Without own icons, a thousand folders share the shell's one image.
  ekos::EnableShellIcons(true);
  for (int i = 0; i < 1000; ++i) Dir("Many/f" + std::to_string(i));
  // The root was listed before Many existed, so it must be listed anew. Node pointers taken before
  // this call are not used again; many is looked up afterwards.
  root->UnloadChildren();
  Node* many = Child(root.get(), "Many");
  many->LoadChildrenOnce();
  ASSERT_EQ(many->children.Count(), 1000);
  for (Node* n : many->children) n->GetContent(nullptr, 0);
  ASSERT_NE(many->children[0]->icon, nullptr);
  EXPECT_EQ(many->children[0]->icon->width, 16);
  // Compares the pointers, not the pixels, so a separate copy for each folder would fail here even
  // if it looked the same.
  for (Node* n : many->children) EXPECT_EQ(n->icon, many->children[0]->icon);
  EkBitmap loaded;
  Node::LoadIcon("D:/Many", loaded, 16);
  EXPECT_EQ(loaded.width, 16);
  EkBitmap none;
  // A path that does not exist raises no error and leaves the bitmap empty, with a width of 0.
  Node::LoadIcon("D:/NoSuchThing", none, 16);
  EXPECT_EQ(none.width, 0);

  // At desktop scale 2 the shell's icon comes twice as large.
  ekos::script::SetDesktopScale(2.0);
  // Nodes keep the icon they have read, so the scale only shows in nodes made after the change: 16
  // x 2 = 32 pixels.
  root->UnloadChildren();
  many = Child(root.get(), "Many");
  many->LoadChildrenOnce();
  many->children[0]->GetContent(nullptr, 0);
  ASSERT_NE(many->children[0]->icon, nullptr);
  EXPECT_EQ(many->children[0]->icon->width, 32);
  // The scale is global like the icon switch, and other tests count on 16-pixel icons.
  ekos::script::SetDesktopScale(1.0);
}

TEST_F(DirectoryTest, LastDescendantAndLeafTests) {
  Dir("P/a/x/deep");
  Dir("P/b");
  Dir("P/c");
  Dir("P/d");
  auto p = Root("D:/P", kEkDirectoryNoOptions);
  Node* a = Child(p.get(), "a");
  // LastDescendant gives the node that comes just before this one in tree order. For a first child
  // that is the parent; for b it is the deepest last node below a, and for d it is c, which has
  // nothing below it.
  EXPECT_EQ(a->LastDescendant(), p.get());
  // Looking up a listed only p, so a itself is still unread. That makes the check two lines below
  // meaningful: b's call is what lists a.
  EXPECT_FALSE(a->ChildrenLoaded());
  EXPECT_EQ(Child(p.get(), "b")->LastDescendant()->GetPath().Utf8(), "D:/P/a/x/deep");  // listed on the way
  EXPECT_TRUE(a->ChildrenLoaded());
  EXPECT_EQ(Child(p.get(), "d")->LastDescendant(), Child(p.get(), "c"));
  EXPECT_FALSE(a->IsLeaf());
  EXPECT_TRUE(Child(p.get(), "c")->IsLeaf());

  // A folder that cannot be listed: no children, no error; no leaf, remembered.
  auto missing = Root("D:/NoSuch", kEkDirectoryNoOptions);
  EXPECT_TRUE(missing->children.IsEmpty());
  // Made without Root, so nothing is listed yet and IsLeaf has to find the answer itself.
  auto fresh = std::make_unique<Node>(EkString("D:/NoSuch"), kEkDirectoryNoOptions);
  EXPECT_FALSE(fresh->IsLeaf());
  EXPECT_EQ(fresh->state, Node::LeafKnown);
  // A tree that includes files counts them as children.
  File("F/only.txt");
  auto files = std::make_unique<Node>(EkString("D:/F"), kEkDirectoryIncludeFiles);
  auto dirs = std::make_unique<Node>(EkString("D:/F"), kEkDirectoryNoOptions);
  EXPECT_FALSE(files->IsLeaf());
  EXPECT_TRUE(dirs->IsLeaf());
}

TEST_F(DirectoryTest, TheComputerTreeSelectsPaths) {
  Dir("Windows/Temp");
  Dir("Foo");
  Dir("foo");
  // The places: "/" for C:, Home and Desktop, the other drives by their host
  // directories; no drive letters, no "Root" row.
  const char* savedHome = std::getenv("HOME");
  // The text is copied because setenv may invalidate the pointer that getenv returned.
  const std::string keptHome = savedHome != nullptr ? savedHome : "";
  // HOME has to be set before MakeTree, because the Home and Desktop rows are made from it when
  // the root is listed.
  setenv("HOME", "/home/ann", 1);
  fs::create_directories(sysroot.Host("home/ann/Desktop/work"));
  // Z: gets no row of its own: the list below has four places and the count is compared with it.
  ekos::MapDrive('Z', "/");  // the host root, as the program's own file maps it
  MakeTree("");
  Node* root = tree->root;
  EXPECT_TRUE(root->IsOpen());
  EXPECT_FALSE(tree->ShowsRoot());
  // Each pair is the item's name, which is its path, and the text its row shows. D: shows the host
  // directory it is mapped to.
  const std::vector<std::pair<std::string, std::string>> places = {
      {"C:", "/"}, {"C:/home/ann", "Home"}, {"C:/home/ann/Desktop", "Desktop"}, {"D:", d}};
  ASSERT_EQ(root->children.Count(), static_cast<int32_t>(places.size()));
  for (int32_t row = 0; row < root->children.Count(); ++row) {
    // Row 0 is the first place and not the root, since the tree does not show its root.
    Node* item = tree->ItemAtRow(row);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->name.Utf8(), places[static_cast<size_t>(row)].first);
    EXPECT_EQ(item->GetContent(tree, 0)->text.Utf8(), places[static_cast<size_t>(row)].second);
    EXPECT_TRUE(item->IsPlace());
  }
  // A path in the home folder opens below Home.
  tree->SelectRelativePath("C:/home/ann/Desktop/work", false);
  EXPECT_EQ(Selected(), "C:/home/ann/Desktop/work");
  // The path lies below C:, Home and Desktop alike. The item hangs under Desktop, the place that
  // matches the longest part of it.
  EXPECT_EQ(tree->selected->parent, root->children[2]);
  tree->SelectRelativePath("C:/home/ann", false);
  EXPECT_EQ(tree->selected, root->children[1]);
  setenv("HOME", keptHome.c_str(), 1);
  ekos::MapDrive('Z', "");

  struct Case {
    const char* path;
    const char* selected;
  } cases[] = {
      {"D:/Windows/Temp", "D:/Windows/Temp"},
      {"D:/Windows/NoSuchDir", "D:/Windows"},
      {"D:/windows/temp", "D:/Windows/Temp"},
      {"D:/foo", "D:/foo"},
      {"D:/Foo", "D:/Foo"},
      {"Q:/x", ""},
  };
  // A part that does not exist stops the walk at the last folder found, so D:/Windows/NoSuchDir
  // selects D:/Windows. Wrong case still finds D:/Windows/Temp, but an exact match wins where foo
  // and Foo both exist. An unknown drive leaves nothing selected, although the case before it had
  // selected D:/Foo.
  for (const Case& c : cases) {
    tree->SelectRelativePath(c.path, false);
    EXPECT_EQ(Selected(), c.selected) << c.path;
  }
  // With true the item must also be in sight: both folders above it are open, and its row lies
  // between 0 and pageRows - 1.
  tree->SelectRelativePath("D:/Windows/Temp", true);
  Node* temp = tree->selected;
  EXPECT_TRUE(temp->parent->IsOpen());
  EXPECT_TRUE(temp->parent->parent->IsOpen());
  EXPECT_GE(tree->RowOnScreen(temp), 0);
  EXPECT_LT(tree->RowOnScreen(temp), tree->pageRows);
  EXPECT_EQ(tree->GetSelectedRelativePath().Utf8(), "D:/Windows/Temp");
  tree->SelectItem(nullptr, false);
  EXPECT_EQ(Selected(), "");
  // Unlike SelectRelativePath, FindByPath does not settle for the nearest folder above; a path
  // that is not there gives null.
  EXPECT_EQ(tree->FindByPath("D:/Windows/Nope", false), nullptr);
}

TEST_F(DirectoryTest, RowsFitIconsInPixels) {
  struct Case {
    int32_t metric;
    double scale;
    int32_t rows;
  } cases[] = {{14, 1.0, 18}, {24, 1.0, 24}, {28, 2.0, 36}};
  for (const Case& c : cases) {
    host.style.metrics[EkStdSize::DefaultTreeItemHeight] = c.metric;
    host.style.scaleY = c.scale;
    EkDirectoryTreeControl t(nullptr, "t", "D:", false, true);
    EXPECT_EQ(t.RowHeight(), c.rows) << c.metric;
    EkDirectoryTreeControl plain(nullptr, "p", "D:", false, false);
    EXPECT_EQ(plain.RowHeight(), c.metric);
  }
}

TEST_F(DirectoryTest, ClosingRelistsAndRemovingMovesTheSelection) {
  Dir("R/a/a1");
  Dir("R/b/b1");
  MakeTree("D:/R");
  Node* a = Child(tree->root, "a");
  tree->ToggleItem(a);
  EXPECT_EQ(Names(a), (std::vector<std::string>{"a1"}));
  // Made while a is open, so the children listed before do not include it. Closing drops them, and
  // the next opening reads the disk again and finds a2. The node a stays the same throughout.
  Dir("R/a/a2");
  tree->ToggleItem(a);
  EXPECT_FALSE(a->ChildrenLoaded());
  tree->ToggleItem(a);
  EXPECT_EQ(Names(a), (std::vector<std::string>{"a1", "a2"}));

  // The selection inside a removed folder moves to the row above it.
  tree->SelectPath("b/b1", false);
  // Taken from the selection before the removal; b must not be used once RemoveItem has run.
  Node* b = tree->selected->parent;
  tree->RemoveItem(b, false);
  // Folder a is still open, so the row above b is its last child a2 and not a itself.
  EXPECT_EQ(Selected(), "D:/R/a/a2");
  EXPECT_EQ(Names(tree->root), (std::vector<std::string>{"a"}));
  EXPECT_EQ(a->next, nullptr);
  // Closing ancestors (a and the root) frees what was below them; the
  // selection moves up to the outermost one.
  tree->SetAncestorsOpen(Child(a, "a1"), false);
  EXPECT_EQ(tree->selected, tree->root);
  EXPECT_FALSE(tree->root->IsOpen());
  EXPECT_FALSE(tree->root->ChildrenLoaded());
  tree->RemoveItem(tree->root, false);
  EXPECT_EQ(tree->root, nullptr);
  EXPECT_EQ(tree->CountItems(), 0);
  EXPECT_EQ(Selected(), "");
}

// In a chooser the selection is the answer: the wheel scrolls past it and
// leaves it; Right and Left walk into and out of folders listed on demand.
TEST_F(DirectoryTest, WheelKeepsTheSelectedPathAndArrowsWalkFolders) {
  for (const char* name : {"R/a/a1", "R/b", "R/c", "R/d", "R/e", "R/f", "R/g"}) Dir(name);
  // At 48 pixels the window has room for only two full rows of 18, so seven folders leave
  // something to scroll.
  MakeTree("D:/R", 48);
  tree->SelectPath("a", false);
  ASSERT_EQ(Selected(), "D:/R/a");
  auto send = [&](int32_t type, int32_t key, int32_t delta = 0) {
    EkSystemEvent event = EkTest::MakeEvent(type, 5, 5, key);
    event.wheelDelta = delta;
    return tree->OnEvent(event);
  };
  Node* top = tree->FirstVisibleItem();
  EXPECT_EQ(send(EkSystemEvent::MouseWheel, 0, -120), 1);
  EXPECT_EQ(Selected(), "D:/R/a");
  // A delta of -120 moves the top item three rows down, and 120 brings the same item back.
  EXPECT_EQ(tree->VisibleIndexOf(tree->FirstVisibleItem()), tree->VisibleIndexOf(top) + 3);
  EXPECT_EQ(send(EkSystemEvent::MouseWheel, 0, 120), 1);
  EXPECT_EQ(tree->FirstVisibleItem(), top);
  EXPECT_EQ(Selected(), "D:/R/a");
  // Right opens a, then goes to a1; Left goes back to a, then closes it.
  const char* after[] = {"D:/R/a", "D:/R/a/a1", "D:/R/a", "D:/R/a"};
  const int32_t keys[] = {EkKey::Right, EkKey::Right, EkKey::Left, EkKey::Left};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(send(EkSystemEvent::KeyDown, keys[i]), 1) << i;
    EXPECT_EQ(Selected(), after[i]) << i;
  }
  // The last Left leaves the selection where the step before had put it, so only this check shows
  // that the folder was closed.
  EXPECT_FALSE(Child(tree->root, "a")->IsOpen());
}

TEST_F(DirectoryTest, SavedStateReopensFromDisk) {
  Dir("S/a/a1/a11");
  Dir("S/b");
  MakeTree("D:/S");
  tree->SelectPath("a/a1/a11", false);
  EkTest::SavedState saved = EkTest::SaveStateOf(*tree);
  // The selection is saved as a chain of ids from below the root down to the item. Open folders
  // are nested as they are in the tree; b and a11 are closed and do not appear.
  EXPECT_EQ(saved.Text(),
            "<ControlState open=\"1\"><selected><item id=\"a\"/><item id=\"a1\"/><item id=\"a11\"/></selected>"
            "<firstvisible/><item id=\"a\" open=\"1\"><item id=\"a1\" open=\"1\"/></item></ControlState>");
  // Added after saving, so a12 can only turn up below if loading the state lists the folders from
  // disk.
  Dir("S/a/a1/a12");
  // Keeps the first window alive, which the assignment in MakeTree would otherwise destroy.
  auto firstWindow = std::move(window);
  MakeTree("D:/S");
  tree->LoadState(*saved.element);
  EXPECT_EQ(Selected(), "D:/S/a/a1/a11");
  EXPECT_EQ(Names(tree->selected->parent), (std::vector<std::string>{"a11", "a12"}));
  // Opening the saved folders must not read the others: the lookup of b lists the root only.
  EXPECT_FALSE(Child(tree->root, "b")->ChildrenLoaded());
}

TEST_F(DirectoryTest, NoLinkLeadsOutOfTheDrive) {
  Dir("A");
  Dir("B/inner");
  fs::create_directory_symlink("/etc", d + "/A/out");
  // This link points at a host path, but one inside the directory of D:, so it is listed and can
  // be entered while out is left out.
  fs::create_directory_symlink(d + "/B", d + "/A/in");
  MakeTree("");
  tree->SelectRelativePath("D:/A/out", false);
  EXPECT_EQ(Selected(), "D:/A");
  EXPECT_EQ(Names(tree->selected), (std::vector<std::string>{"in"}));
  tree->SelectRelativePath("D:/A/in/inner", false);
  // The path keeps the name of the link: it is not turned into D:/B/inner.
  EXPECT_EQ(Selected(), "D:/A/in/inner");
  // The same for C: inside the scratch EK_SYSROOT.
  fs::create_directory_symlink("/etc", sysroot.Host("etc"));
  tree->SelectRelativePath("C:/etc", false);
  EXPECT_EQ(Selected(), "C:");
}

TEST_F(DirectoryTest, XmlMakesAComputerTreeWithIcons) {
  EkControl holder(nullptr, "holder");
  // No path is given, so the root path is empty and the tree shows the computer. Icons and
  // settings are on without being asked for, which is why the row height is 18 although the metric
  // is 16.
  auto xml = values_test::ParseXml("<holder><directorytree showroot=\"0\"/></holder>");
  holder.LoadFromXml(*xml);
  auto* t = dynamic_cast<EkDirectoryTreeControl*>(holder.children[0]);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->ShowsRoot());
  EXPECT_EQ(t->GetRootPath().Utf8(), "");
  EXPECT_EQ(t->root->options, kEkDirectoryIconsAndSettings);
  EXPECT_EQ(t->RowHeight(), 18);
}

}  // namespace

namespace {

TEST_F(DirectoryTest, GoldenFixtureTreeWithIcons) {
  File("A/.directoryicon", Png({0x30, 0x90, 0xE0, 0xFF}));
  Dir("A/B/C");
  File("Bold/.dirsettings", "<settings font=\"Bold\"/>");
  Dir("Bold/Sub");
  Dir("Plain");
  MakeTree("D:", 120);
  tree->SelectPath("A/B/C", false);
  // Selecting may have scrolled the tree, so the top row is fixed to give the same picture each
  // time.
  tree->SetTopItem(tree->root);
  host.style.paintFrames = true;
  EkBitmap bitmap(200, 120, false);
  EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer(tree, &host.style);
  drawer.bitmap = &bitmap;
  drawer.state = 1;
  drawer.SetClipRect({0, 0, 199, 119});
  // Paints every pixel first, so parts the tree leaves alone also have a known colour in the
  // comparison.
  drawer.FillRectangle(0, 0, 199, 119, EkColor{0xF0, 0xF0, 0xF0, 0xFF}, EkColorOp::Copy);
  tree->Paint(&drawer);
  EXPECT_TRUE(EkTest::MatchesGolden(bitmap, "directory_tree_icons"));
  // Checked after Paint because the settings are read when a row's content is asked for, not when
  // its folder is listed.
  EXPECT_EQ(Child(tree->root, "Bold")->font, 1);
}

}  // namespace
