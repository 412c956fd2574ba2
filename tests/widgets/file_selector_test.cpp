// The file selector over a scratch drive D:: the list following the tree,
// inaccessible folders, double clicks, icons and names by options and
// filters, the list alone, the relays, state restored folder first, the
// root created, help and the XML element.
#include "widgets/files/ek_file_selector.h"

#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_startup.h"
#include "os/ek_os_files.h"
#include "os/ek_os_shell_icon.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_test_files.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "tests/support/ek_test_xml.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_splitter.h"
#include "widgets/ek_widgets_xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the widgets' startup steps during static initialization, before gtest starts a test that
// makes controls.
EkStartupGlobals g_startup(EkWidgetsStartupSteps());

// An event target that counts calls and keeps the last sender. The pointer is not owned, and tests
// compare it to tell which control an event came from.
struct Counter : EkEventTarget {
  void Count(EkOnNotifyParams& p) {
    ++count;
    sender = p.sender;
  }
  int count = 0;
  EkObject* sender = nullptr;
};

// Returns a new filter that the caller has to hand on; the fixture adds it to a list straight
// away.
EkFileFilter* Filter(const char* description, std::initializer_list<const char*> patterns) {
  auto* filter = new EkFileFilter;
  filter->description = description;
  for (const char* p : patterns) filter->AddPattern(p);
  return filter;
}

class FileSelectorTest : public ::testing::Test {
 protected:
  FileSelectorTest() {
    d = sysroot.Host("d");
    fs::create_directories(d);
    ekos::MapDrive('D', d);
    host.style.metrics[EkStdSize::DefaultListBoxItemHeight] = 16;
    host.style.metrics[EkStdSize::DefaultTreeItemHeight] = 16;
    host.style.typeDefaultSize[EkControlType::VScrollBar] = {10, 10};
    ekos::EnableShellIcons(false);
    // The two lists stand for the two ways of showing names. "text" has one filter with one
    // pattern, so extensions are hidden; "both" has two filters, so they stay. Its second filter
    // also matches txt.
    text.Add(Filter("Text", {"txt"}));
    both.Add(Filter("Text", {"txt"}));
    both.Add(Filter("Documents", {"doc", "txt"}));
  }
  ~FileSelectorTest() override {
    ekos::EnableShellIcons(true);
    // One test maps E:, and the mapping would outlast it. Clearing it here also covers a test that
    // ends early.
    ekos::MapDrive('E', "");
  }

  void Dir(const std::string& relative) { fs::create_directories(d + "/" + relative); }
  void File(const std::string& relative) { EkTest::WriteHost(d + "/" + relative, "x"); }
  // A shown 300 x 200 window holding a selector.
  EkFileSelector* Make(const char* root, const EkFileFilterList* filters, uint32_t options = 0x76) {
    // Assigning window destroys the one of an earlier Make, so a test that calls Make again must
    // take its pointers from the new selector. The window is shown before returning, so sizes and
    // visibility are already worked out.
    window = EkTest::MakeTestWindow("w", 300, 200);
    selector = new EkFileSelector(window.get(), "sel", root, filters, options);
    window->SetClientControl(selector);
    window->ShowWindowTree();
    return selector;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < selector->list->GetItemCount(); ++i)
      texts.push_back(selector->list->GetItemAt(i)->text.Utf8());
    return texts;
  }

  EkTest::TempSysroot sysroot{"ek_filesel"};
  EkTest::EkTestControlHost host;
  std::string d;
  EkFileFilterList text, both;
  // Declared after the filter lists and the host, so it is destroyed before them while the things
  // it was built with still exist.
  std::unique_ptr<EkWindow> window;
  EkFileSelector* selector = nullptr;
};

TEST_F(FileSelectorTest, TheListFollowsTheTree) {
  File("top.txt");
  File("docs/a.txt");
  File("docs/b.doc");
  Make("D:", &both);
  EXPECT_EQ(Texts(), (std::vector<std::string>{}));  // listed when first asked
  // Setting filters fills the list at once, without a round of the event queue.
  selector->SetFilters(&text);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"top"}));
  // The file is found without regard to case, and the getter below returns the spelling on disk,
  // "a.txt".
  selector->SelectDirectory("docs", "A.TXT");
  EXPECT_EQ(selector->GetSelectedDirectory().Utf8(), "D:/docs");
  EXPECT_EQ(selector->GetSelectedRelativeDirectory().Utf8(), "docs");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(selector->GetSelectedFileName().Utf8(), "a.txt");
  // New filters keep the selected file.
  selector->SetFilters(&both);
  // With two filters the extension comes back, and b.doc now matches. The selected file is found
  // again by name, although its shown text has changed from "a" to "a.txt".
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a.txt", "b.doc"}));
  EXPECT_EQ(selector->GetSelectedFileName().Utf8(), "a.txt");
  // Selecting in the tree refills through its posted event.
  selector->tree->SelectPath("", true);
  host.queue.ProcessEvents();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"top.txt"}));
}

// The tree and the list each show a scroll bar only for more rows than they
// hold; without one their rows take the whole width.
TEST_F(FileSelectorTest, ScrollBarsShowOnlyForMoreRowsThanTheViewHolds) {
  struct Case {
    const char* name;
    int files, folders;
    bool listBar, treeBar;
  };
  const Case cases[] = {
      {"a few of each", 2, 2, false, false},
      {"many files", 40, 2, true, false},
      {"many folders", 2, 40, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case with an empty drive. The folder is made again at the same host path, so the
    // mapping of D: still holds.
    fs::remove_all(d);
    fs::create_directories(d);
    for (int i = 0; i < c.files; ++i) File("f" + std::to_string(i) + ".txt");
    for (int i = 0; i < c.folders; ++i) Dir("d" + std::to_string(i));
    Make("D:", &both);
    selector->SetFilters(&text);  // lists the root's files
    ASSERT_EQ(selector->list->GetItemCount(), c.files);
    // Laid out again now that the list has its rows; Make showed the window while the list was
    // still empty.
    window->ShowWindowTree();
    const std::tuple<EkControl*, EkScrollBar*, bool> views[] = {{selector->list, selector->list->scrollBar, c.listBar},
                                                                {selector->tree, selector->tree->scrollBar, c.treeBar}};
    for (const auto& [view, scrollBar, shown] : views) {
      // Rows are 16 pixels high, so 40 of them need 640 in a 200 pixel window, while two need 32.
      EXPECT_EQ(scrollBar->GetFlag(EkControlFlag::visible), shown) << view->GetID().Utf8();
      // clientRect is inclusive, hence the + 1. A visible bar takes its own width from the rows
      // and a hidden one must take nothing.
      EXPECT_EQ(view->clientRect.right - view->clientRect.left + 1, view->sizex - (shown ? scrollBar->sizex : 0))
          << view->GetID().Utf8();
    }
  }
}

TEST_F(FileSelectorTest, AnInaccessibleFolderDisablesAndEmptiesTheList) {
  File("a.txt");
  const std::string e = sysroot.Host("e");
  fs::create_directories(e);
  ekos::MapDrive('E', e);
  // An empty root lets the selector reach D: and E: alike.
  Make("", nullptr);
  selector->SelectDirectory("D:", EkString());
  EXPECT_TRUE(selector->list->GetFlag(EkControlFlag::enabled));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a.txt"}));
  selector->SelectDirectory("E:", EkString());
  // Removed after E: was selected, so the failure comes up in the refresh and not in the
  // selection.
  fs::remove_all(e);  // the drive's host folder goes
  selector->RefreshFileList(EkString());
  // The list's own Fill throws for a folder it can't read. The selector lets no exception out here
  // and shows the failure as a disabled, empty list.
  EXPECT_FALSE(selector->list->GetFlag(EkControlFlag::enabled));
  EXPECT_EQ(selector->list->GetItemCount(), 0);
}

TEST_F(FileSelectorTest, DoubleClicksActivateFilesAndEnterFolders) {
  File("a.txt");
  File("sub/inner.txt");
  Make("D:", nullptr);
  Counter activated;
  selector->OnFileActivate.Connect(&activated, &Counter::Count);
  // Refreshing with a name selects that file, which gives the double click something to act on.
  selector->RefreshFileList("a.txt");
  // Stands in for a real double click; the handler is called directly and acts on the selected
  // row.
  EkOnClickParams click{nullptr, selector->list, 0, 0};
  selector->OnEntryDoubleClick(click);
  // Run the queue before counting, so that a posted activation has arrived.
  host.queue.ProcessEvents();
  EXPECT_EQ(activated.count, 1);
  EXPECT_EQ(activated.sender, selector);

  // A list that shows folders enters one.
  selector->list->showDirectories = true;
  selector->RefreshFileList(EkString());
  ASSERT_EQ(Texts(), (std::vector<std::string>{"a.txt", "sub"}));
  selector->list->SetSelectedItem(1, false);
  selector->OnEntryDoubleClick(click);
  // The folder is entered within the call: neither the directory nor the new listing waits for the
  // queue.
  EXPECT_EQ(selector->GetSelectedDirectory().Utf8(), "D:/sub");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"inner.txt"}));
  EXPECT_EQ(activated.count, 1);
}

TEST_F(FileSelectorTest, IconsAndNamesFollowOptionsAndFilters) {
  File("r.txt");
  File("q.doc");
  // Icons go away only when option bit 0x40 is set and a single filter with one pattern is in use,
  // as all files are then of one kind. 0x76 has the bit and 0x36 does not, so the same text filter
  // gives no icons and then icons.
  struct Case {
    const EkFileFilterList* filters;
    uint32_t options;
    bool icons;
    std::vector<std::string> texts;
  } cases[] = {
      {&text, 0x76, false, {"r"}},
      {&both, 0x76, true, {"q.doc", "r.txt"}},
      {&text, 0x36, true, {"r"}},
      {nullptr, 0x76, true, {"q.doc", "r.txt"}},
  };
  for (const Case& c : cases) {
    Make("D:", c.filters, c.options);
    // Make alone leaves the list unfilled, so the filters are set again to get a listing.
    selector->SetFilters(c.filters);
    EXPECT_EQ(selector->list->showIcons, c.icons) << c.options;
    EXPECT_EQ(Texts(), c.texts);
  }
}

TEST_F(FileSelectorTest, PartsAndTheListAlone) {
  Make("D:", nullptr, 0x77);
  ASSERT_NE(selector->splitter, nullptr);
  EXPECT_EQ(selector->clientControl, selector->splitter);
  EXPECT_EQ(selector->tree->parent, selector->splitter);
  EXPECT_EQ(selector->list->parent, selector->splitter);
  EXPECT_EQ(selector->tree->GetID().Utf8(), "DirectoryTree");
  EXPECT_EQ(selector->list->GetID().Utf8(), "FileList");
  for (EkControl* c : {static_cast<EkControl*>(selector->splitter), static_cast<EkControl*>(selector->tree),
                       static_cast<EkControl*>(selector->list)})
    EXPECT_TRUE(c->GetFlag(EkControlFlag::useParentHelp));
  EXPECT_EQ(selector->tree->caption.Utf8(), "Directory tree");
  EXPECT_EQ(selector->list->caption.Utf8(), "Available files");
  EXPECT_EQ(selector->tree->minVisibleRows, 4);
  // Passed on to the list, which takes the 16.
  selector->SetMinVisibleRows(16);
  EXPECT_EQ(selector->list->minVisibleRows, 16);
  // Starts at 0, so that the 3, both low bits, can only have been set by the call.
  uint8_t axes = 0;
  selector->GetLayoutDrivenAxes(axes);
  EXPECT_EQ(axes, 3);
  EkXmlItem help(nullptr, "help");
  selector->StoreHelpInfo(help);
  EXPECT_EQ(help.GetAttribute("controlname").Utf8(), "File selector");
  // rfind from position 0 can match nowhere but at the start, which makes this a prefix test.
  EXPECT_EQ(help.GetAttribute("control").Utf8().rfind("File selector contains a directory tree", 0), 0u);

  File("a.txt");
  // With 0x80 the list fills the selector by itself. The tree is still created but hidden, and
  // there is no splitter, so code that uses splitter has to allow for null.
  Make("D:", nullptr, 0x80);
  EXPECT_EQ(selector->splitter, nullptr);
  EXPECT_EQ(selector->clientControl, selector->list);
  EXPECT_FALSE(selector->tree->GetFlag(EkControlFlag::visible));
  // The hidden tree goes on supplying the folder, so a refresh lists the root.
  selector->RefreshFileList(EkString());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a.txt"}));
}

TEST_F(FileSelectorTest, TheRelaysKeepTheSender) {
  Make("D:", nullptr);
  Counter changes, directories, clicks;
  selector->OnChanged.Connect(&changes, &Counter::Count);
  selector->OnDirectoryChange.Connect(&directories, &Counter::Count);
  selector->OnFileClick.Connect(&clicks, &Counter::Count);
  // Posted: posted again, delivered with the next round.
  selector->tree->OnSelect.Post(&host.queue, selector->tree);
  host.queue.ProcessEvents();
  host.queue.ProcessEvents();
  EXPECT_EQ(directories.count, 1);
  // The relays pass on the part that raised the event, unlike OnFileActivate, which names the
  // selector as sender.
  EXPECT_EQ(directories.sender, selector->tree);
  EXPECT_EQ(changes.count, 1);
  // Called directly: the listeners at once.
  selector->list->OnSelectionChange.Invoke(EkOnNotifyParams{nullptr, selector->list});
  EXPECT_EQ(changes.count, 2);
  EXPECT_EQ(changes.sender, selector->list);
  selector->list->OnClick.Invoke(EkOnClickParams{nullptr, selector->list, 1, 1});
  EXPECT_EQ(clicks.count, 1);
  EXPECT_EQ(clicks.sender, selector->list);
}

TEST_F(FileSelectorTest, StateRestoresTheFolderThenTheFile) {
  File("docs/x.txt");
  File("docs/y.txt");
  File("z.txt");
  Make("D:", nullptr);
  selector->SelectDirectory("docs", "y.txt");
  EkXmlItem state(nullptr, "state");
  selector->SaveState(state);

  Make("D:", nullptr);
  // Gives the new selector a different selection first, so that the restored one can't be mistaken
  // for a leftover.
  selector->RefreshFileList("z.txt");
  // The folder has to come back before the file: y.txt exists in docs alone, and selecting it
  // while the root is listed would find nothing.
  selector->LoadState(state);
  EXPECT_EQ(selector->GetSelectedDirectory().Utf8(), "D:/docs");
  EXPECT_EQ(selector->GetSelectedFileName().Utf8(), "y.txt");
  EXPECT_TRUE(selector->list->GetFlag(EkControlFlag::enableSaveState));
  EXPECT_TRUE(selector->tree->GetFlag(EkControlFlag::enableSaveState));
}

TEST_F(FileSelectorTest, TheRootIsCreated) {
  // Neither "new" nor "deeper" exists yet, so both levels have to be created.
  Make("D:/new/deeper", nullptr);
  EXPECT_TRUE(fs::is_directory(d + "/new/deeper"));
  EXPECT_EQ(selector->GetRootPath().Utf8(), "D:/new/deeper");
  // Q: is mapped to no folder, so the root can't be created and the constructor throws.
  EXPECT_THROW(EkFileSelector(nullptr, "s", "Q:/none", nullptr, 0x76), EkException);
}

TEST_F(FileSelectorTest, ClosingTheNodeThatHoldsTheSelectionRefillsTheList) {
  File("top.txt");
  File("a/b/deep.txt");
  Make("D:", nullptr);
  selector->SelectDirectory("a/b", EkString());
  ASSERT_EQ(Texts(), (std::vector<std::string>{"deep.txt"}));
  // The selected node is "b" and its parent is "a". Closing "a" hides "b", so the selection moves
  // up to "a".
  selector->tree->ToggleItem(selector->tree->selected->parent);  // closes "a"
  host.queue.ProcessEvents();
  EXPECT_EQ(selector->GetSelectedDirectory().Utf8(), "D:/a");
  // "a" holds a folder and no files, so the refilled list is empty. A leftover deep.txt would mean
  // that the list had missed the change.
  EXPECT_EQ(Texts(), (std::vector<std::string>{}));
}

using FileSelectorXmlTest = EkTest::XmlTreeTest;

TEST_F(FileSelectorXmlTest, ElementMakesTheDialogsSelector) {
  // This suite doesn't use the fixture with drive D:, so it makes a scratch sysroot of its own
  // before the element is loaded.
  EkTest::TempSysroot sysroot{"ek_filesel_xml"};
  Load("<root><fileselector id=\"sel\"/></root>");
  auto* selector = dynamic_cast<EkFileSelector*>(Child(0));
  ASSERT_NE(selector, nullptr);
  // The element gives neither root nor filters, so the selector starts with an empty root path and
  // a null filter list.
  EXPECT_EQ(selector->GetRootPath().Utf8(), "");
  EXPECT_EQ(selector->filters, nullptr);
  EXPECT_NE(selector->splitter, nullptr);
  bool hasCreate = false;
  // The command buttons are direct children of the tree, so finding the id "create" there shows
  // that they were added.
  for (EkControl* child : selector->tree->children) hasCreate = hasCreate || child->GetID() == "create";
  EXPECT_TRUE(hasCreate);
}

}  // namespace
