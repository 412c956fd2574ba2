// The file list over a scratch drive D:: what filters list and how entries
// are named, the entry order, row heights, item content, failed listings,
// links, the getters and the XML element.
#include "widgets/files/ek_file_list_box.h"

#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_startup.h"
#include "os/ek_os_files.h"
#include "os/ek_os_shell_icon.h"
#include "platform/ek_bitmap.h"
#include "widgets/files/ek_directory_tree_control.h"
#include "platform/ek_bitmap.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_golden.h"
#include "tests/common/ek_test_files.h"
#include "tests/support/ek_test_builtin_skin.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_render.h"
#include "tests/support/ek_test_style.h"
#include "tests/support/ek_test_xml.h"
#include "widgets/ek_widgets_xml.h"

#include "os/ek_os_window_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Constructed during static initialization, so the library's startup steps have run before gtest
// starts a test. It sits in the unnamed namespace, which lets another test file of the same
// program have its own g_startup.
EkStartupGlobals g_startup(EkWidgetsStartupSteps());

// Owned filters built from {description, patterns...} lists.
struct Filters {
  // Entry 0 of each inner list is the description and has to be there; the rest become patterns.
  // {"Docs", "txt", "doc"} gives one filter with two patterns, while {"All"} gives a filter
  // without patterns, a case of its own in the tests.
  Filters(std::initializer_list<std::vector<const char*>> filters) {
    for (const auto& f : filters) {
      auto* filter = new EkFileFilter;
      filter->description = f[0];
      for (size_t i = 1; i < f.size(); ++i) filter->AddPattern(f[i]);
      list.Add(filter);
    }
  }
  EkFileFilterList list;
};

class FileListTest : public ::testing::Test {
 protected:
  // The host folder is made before D: is mapped to it, so the drive is there from the first
  // listing. Shell icons are off because the items would otherwise depend on what the shell
  // returns.
  FileListTest() {
    d = sysroot.Host("d");
    fs::create_directories(d);
    ekos::MapDrive('D', d);
    host.style.metrics[EkStdSize::DefaultListBoxItemHeight] = 16;
    host.style.typeDefaultSize[EkControlType::VScrollBar] = {10, 10};
    ekos::EnableShellIcons(false);
  }
  // The shell icon switch outlives the fixture, so it is turned on again for the tests that
  // follow.
  ~FileListTest() override { ekos::EnableShellIcons(true); }

  // Takes a path relative to the root of D: and makes missing parent folders too. An existing
  // folder is no error.
  void Dir(const std::string& relative) { fs::create_directories(d + "/" + relative); }
  void File(const std::string& relative, const std::string& bytes = "x") {
    EkTest::WriteHost(d + "/" + relative, bytes);
  }
  // Collects the shown texts in row order. A text can lack the extension that the item's name
  // keeps, so comparisons with file names have to go through name instead.
  static std::vector<std::string> Texts(EkFileListBox& list) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < list.GetItemCount(); ++i) texts.push_back(list.GetItemAt(i)->text.Utf8());
    return texts;
  }

  // Declared before host and therefore destroyed after it.
  EkTest::TempSysroot sysroot{"ek_filelist"};
  EkTest::EkTestControlHost host;
  std::string d;
};

// The extension is hidden for exactly one filter with exactly one pattern, because then it tells
// nothing new. A second pattern or a second filter brings it back. A filter without patterns lets
// all files through like a null list, but an empty filter list lets none through.
TEST_F(FileListTest, FiltersDecideWhichFilesShowAndHowTheyAreNamed) {
  for (const char* f : {"a.txt", "B.TXT", "c.doc", "noext"}) File(f);
  // The folder's name matches the txt pattern, yet it must not turn up, as the list is made
  // without folders.
  Dir("sub.txt");
  Filters txt{{"Text", "txt"}}, both{{"Docs", "txt", "doc"}}, two{{"Text", "txt"}, {"Docs", "doc"}}, all{{"All"}},
      none{};
  struct Case {
    const EkFileFilterList* filters;
    std::vector<std::string> texts;
  } cases[] = {
      {&txt.list, {"a", "B"}},
      {&both.list, {"a.txt", "B.TXT", "c.doc"}},
      {&two.list, {"a.txt", "B.TXT", "c.doc"}},
      {&all.list, {"a.txt", "B.TXT", "c.doc", "noext"}},
      {nullptr, {"a.txt", "B.TXT", "c.doc", "noext"}},
      {&none.list, {}},
  };
  EkFileListBox list(nullptr, "files", false, false);
  // One list serves all the cases, so each Fill also has to drop the entries of the one before.
  // The last case shows it: four rows must become none.
  for (const Case& c : cases) {
    list.Fill("D:", c.filters);
    EXPECT_EQ(Texts(list), c.texts) << c.texts.size();
  }
  // The names keep their extension whatever is shown.
  list.Fill("D:", &txt.list);
  // Row 1 is B.TXT. Its name keeps the spelling on disk, while the entry text is the shortened
  // "B".
  EXPECT_EQ(list.GetItemAt(1)->name.Utf8(), "B.TXT");
  EXPECT_EQ(list.GetEntryText(*list.GetItemAt(1)).Utf8(), "B");
}

TEST_F(FileListTest, FilesComeBeforeFoldersEachWithoutRegardToCase) {
  File("b.txt");
  Dir("A");
  File("a.txt");
  // X.txt and x.txt are two files only on a host file system that tells case apart, which the
  // expected list relies on.
  File("X.txt");
  File("x.txt");
  File("\xC3\xA0.txt");  // a with grave folds to a
  Dir("b");
  EkFileListBox list(nullptr, "files", true, false);
  list.Fill("D:", nullptr);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a.txt", "\xC3\xA0.txt", "b.txt", "X.txt", "x.txt", "A", "b"}));
  // Five files take rows 0 to 4, so row 5 is the first folder, "A", although its name would sort
  // before most of the files.
  EXPECT_EQ(list.GetItemAt(5)->isDirectory, 1);

  // Enough entries for the partitioning sort, in reverse and mixed case.
  for (int i = 0; i < 40; ++i) File((i % 2 == 0 ? "F" : "f") + std::to_string(99 - i));
  list.Fill("D:", nullptr);
  // Compares each row with the one before it, which is enough to prove the order of the whole
  // list.
  for (int32_t i = 1; i < list.GetItemCount(); ++i) {
    auto* a = list.GetItemAt(i - 1);
    auto* b = list.GetItemAt(i);
    // Either a file stands before a folder (0 < 1), or both are of one kind and their texts ascend
    // without regard to case. Equality has to pass, since X.txt and x.txt compare equal.
    EXPECT_TRUE(a->isDirectory < b->isDirectory ||
                (a->isDirectory == b->isDirectory && a->text.CompareNoCase(b->text) <= 0))
        << a->text.Utf8() << " " << b->text.Utf8();
  }
}

TEST_F(FileListTest, GettersOfFileAndFolderEntries) {
  File("a.txt");
  Dir("Sub");
  Filters txt{{"Text", "txt"}};
  EkFileListBox list(nullptr, "files", true, false);
  // Before the first Fill there is no selection, and the getters answer with empty strings instead
  // of failing.
  EXPECT_EQ(list.GetSelectedText().Utf8(), "");
  EXPECT_EQ(list.GetSelectedFileName().Utf8(), "");
  list.Fill("D:", &txt.list);
  EXPECT_EQ(list.GetDirectory().Utf8(), "D:");
  struct Case {
    int32_t index;
    const char *text, *fileName, *filePath;
  } cases[] = {{0, "a", "a.txt", "D:/a.txt"}, {1, "Sub", "", ""}};
  // For the file, text and name differ because the single txt filter hides the extension, and the
  // path joins the directory and the full name. For the folder only the text is filled; file name
  // and path stay empty, so callers can tell that no file is selected.
  for (const Case& c : cases) {
    list.SetSelectedItem(c.index, false);
    EXPECT_EQ(list.GetSelectedText().Utf8(), c.text);
    EXPECT_EQ(list.GetSelectedFileName().Utf8(), c.fileName);
    EXPECT_EQ(list.GetSelectedFilePath().Utf8(), c.filePath);
  }
  // The search runs over the full names without regard to case: "A.TXT" finds a.txt although the
  // row shows "a". A miss gives -1.
  EXPECT_EQ(list.FindByName("A.TXT"), 0);
  EXPECT_EQ(list.FindByName("nope"), -1);
}

TEST_F(FileListTest, RowsFitIconsComparedInPixels) {
  // With icons the row is the larger of the metric and 18 times the vertical scale. The metric
  // already counts pixels and is not scaled: 24 at scale 2 is compared with 36, and 36 wins.
  // Without icons the metric stands alone, so 12 stays 12.
  struct Case {
    int32_t metric;
    double scale;
    bool icons;
    int32_t rows;
  } cases[] = {{12, 1.0, true, 18}, {20, 1.0, true, 20}, {24, 2.0, true, 36}, {12, 1.0, false, 12}};
  for (const Case& c : cases) {
    host.style.metrics[EkStdSize::DefaultListBoxItemHeight] = c.metric;
    host.style.scaleY = c.scale;
    EkFileListBox list(nullptr, "files", false, c.icons);
    EXPECT_EQ(list.GetItemHeight(), c.rows) << c.metric << " " << c.scale;
  }
}

TEST_F(FileListTest, IconsAreAskedWhenShownAndFoldersFallBackToTheStyleIcon) {
  File("a.txt");
  Dir("Plain");
  Dir("Pictured");
  {
    EkBitmap png(16, 16, false);
    // Saved through the D: path before the list is filled, so that GetContent finds the picture
    // inside the folder.
    png.SavePngFile(EkString::FromUtf8("D:/Pictured/.directoryicon"));
  }
  EkFileListBox list(nullptr, "files", true, true);
  list.Fill("D:", nullptr);
  // Filling a list asks for no icons. That waits until GetContent is called for an item, so a long
  // folder doesn't pay for all its rows at once.
  for (int32_t i = 0; i < list.GetItemCount(); ++i) EXPECT_FALSE(list.GetItemAt(i)->iconAsked);
  using Traits = EkListItemTraits<EkFileListBoxItem>;
  // a.txt: no icon from the shell here, the default alignment.
  EkContentHandle file = Traits::GetContent(*list.GetItemAt(0), &list, 0);
  EXPECT_EQ(file->flags & EkContentData::HasImage, 0);
  EXPECT_EQ(file->textAlignment, 0x18);
  EXPECT_EQ(file->alignment, EkContentData::kDefaultAlignment);
  // Pictured: its own icon, left and centred.
  EkContentHandle pictured = Traits::GetContent(*list.GetItemAt(1), &list, 0);
  EXPECT_EQ(list.GetItemAt(1)->text.Utf8(), "Pictured");
  EXPECT_EQ(pictured->imageKind, EkContentData::ImageBitmap);
  // The content points at the very bitmap the item holds, not at a copy.
  EXPECT_EQ(pictured->image, list.GetItemAt(1)->icon.get());
  EXPECT_EQ(pictured->alignment, EkAlignment::LeftCenter);
  EXPECT_EQ(pictured->textAlignment, 0x18);
  // Plain: the style's folder icon.
  EkContentHandle plain = Traits::GetContent(*list.GetItemAt(2), &list, 0);
  EXPECT_EQ(plain->imageKind, EkContentData::ImageStdIcon);
  EXPECT_EQ(plain->imageIndex, EkStdIcon::Directory);
}

// The shell's folder and document icons come at the desktop's size: at scale
// 2 twice as large as at scale 1.
TEST_F(FileListTest, ShellIconsFollowTheDesktopScale) {
  File("a.txt");
  Dir("Folder");
  ekos::EnableShellIcons(true);
  for (const double scale : {1.0, 2.0}) {
    // The scale is set before the list is made and its icons are asked for, and each round uses a
    // new list so that no icon of the former scale is left in an item.
    ekos::script::SetDesktopScale(scale);
    EkFileListBox list(nullptr, "files", true, true);
    list.Fill("D:", nullptr);
    using Traits = EkListItemTraits<EkFileListBoxItem>;
    for (int32_t i = 0; i < list.GetItemCount(); ++i) {
      // Called for its side effect: it loads item.icon. The returned content is not needed here.
      Traits::GetContent(*list.GetItemAt(i), &list, 0);
      const EkFileListBoxItem& item = *list.GetItemAt(i);
      // Ends the test on a missing icon, as the next lines dereference it.
      ASSERT_NE(item.icon, nullptr) << item.text.Utf8();
      // 16 pixels at scale 1 and 32 at scale 2.
      EXPECT_EQ(item.icon->width, static_cast<int32_t>(16 * scale)) << item.text.Utf8();
      EXPECT_EQ(item.icon->height, static_cast<int32_t>(16 * scale)) << item.text.Utf8();
    }
  }
  ekos::script::SetDesktopScale(1.0);
  ekos::EnableShellIcons(false);
}

TEST_F(FileListTest, AFolderThatCannotBeListedThrowsAndEmptiesTheList) {
  File("a.txt");
  EkFileListBox list(nullptr, "files", false, false);
  list.Fill("D:", nullptr);
  // The list must hold something first, or the count of 0 after the failed Fill would prove
  // nothing.
  ASSERT_EQ(list.GetItemCount(), 1);
  // The exception reaches the caller, but the old rows go all the same, so the list never shows
  // files of a folder it failed to read.
  EXPECT_THROW(list.Fill("D:/missing", nullptr), EkException);
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(list.GetSelectedFilePath().Utf8(), "");
}

TEST_F(FileListTest, LinksOutOfTheDriveAreNotListed) {
  File("in.txt");
  // "outside" lies beside the folder of D:, so a link to it leaves the drive.
  fs::create_directories(sysroot.Host("outside"));
  EkTest::WriteHost(sysroot.Host("outside/secret.txt"), "s");
  fs::create_symlink(sysroot.Host("outside/secret.txt"), d + "/out.txt");
  // This link ends inside the drive and is listed under its own name, next to its target.
  fs::create_symlink(d + "/in.txt", d + "/alias.txt");
  fs::create_directory_symlink(sysroot.Host("outside"), d + "/outdir");
  // Folders are shown here, so outdir is absent because of where it leads and not because it is a
  // folder.
  EkFileListBox list(nullptr, "files", true, false);
  list.Fill("D:", nullptr);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"alias.txt", "in.txt"}));
}

TEST_F(FileListTest, SelectSingleItemLeavesOneSelection) {
  for (const char* f : {"a", "b", "c"}) File(f);
  EkFileListBox list(nullptr, "files", false, false);
  // Without multiple selection the two calls below could not leave two rows selected, and there
  // would be nothing for SelectSingleItem to clear.
  list.ListFlags() |= EkFileListBox::MultiSelection;
  list.Fill("D:", nullptr);
  list.SetItemSelected(0, true, false);
  list.SetItemSelected(1, true, false);
  list.SelectSingleItem(2, false);
  EXPECT_EQ(list.current, 2);
  // Reads the flag of each item rather than current, since the selection is kept per item and an
  // old flag could survive a change of current.
  std::vector<bool> selected;
  for (int32_t i = 0; i < 3; ++i) selected.push_back((list.GetItemAt(i)->flags & EkListItemFlags::Selected) != 0);
  EXPECT_EQ(selected, (std::vector<bool>{false, false, true}));
}

// The scenes of the goldens: fonts, colours and a folder icon of the test
// style; each scene again through the textured style with the built-in skin
// (the golden's name with "_skin").
class FileListGoldenTest : public FileListTest {
 protected:
  // The style is given the addresses of normal and folder. Both are members and already
  // constructed when this body runs.
  FileListGoldenTest() {
    host.style.paintFrames = true;
    host.style.fonts[EkStdFont::Normal] = &normal;
    host.style.fonts[EkStdFont::Italic] = &normal;
    host.style.colors[EkStdColor::Text] = EkColor{0xF0, 0xF0, 0xF0, 0xFF};
    host.style.metrics[EkStdSize::DefaultTreeItemHeight] = 16;
    host.style.typeDefaultSize[EkControlType::Button] = {40, 16};
    host.style.typeDefaultSize[EkControlType::NoBackground] = {40, 16};
    folder.SetAll(EkColor{0x20, 0xB0, 0xE0, 0xFF});
    host.style.icons[EkStdIcon::Directory] = &folder;
  }
  // Shows the tree first, then clears the focus so that the picture doesn't depend on which
  // control took it.
  EkBitmap Render(EkWindow& window) {
    window.ShowWindowTree();
    window.focusedControl = nullptr;
    return EkTest::RenderWindowTree(&window, host.defaultStyle, EkColor{0xFF, 0xFF, 0xFF, 0xFF});
  }
  // Runs scene once per style with the golden's name.
  template <class Scene>
  void ForEachStyle(const std::string& golden, Scene scene) {
    // The default style is switched before scene runs, so a scene has to build its window inside
    // the callback. "filelist_icons" is compared first, then "filelist_icons_skin".
    for (bool skin : {false, true}) {
      host.defaultStyle = skin ? static_cast<EkStyle*>(&EkTest::EkTestBuiltinSkin()) : &host.style;
      scene(skin ? golden + "_skin" : golden);
    }
    // Puts the plain style back for whatever the test does next.
    host.defaultStyle = &host.style;
  }

  EkTest::EkFontDouble normal{4, 8};
  EkBitmap folder{12, 12, true};
};

TEST_F(FileListGoldenTest, ListWithIconsFilesBeforeFolders) {
  for (const char* f : {"b.txt", "a.txt", "c.doc"}) File(f);
  Dir("Zeta");
  Dir("Alpha");
  EkBitmap red(12, 12, true);
  red.SetAll(EkColor{0xE0, 0x40, 0x40, 0xFF});
  // Alpha gets a red picture of its own, while Zeta falls back to the style's folder icon, so one
  // golden covers both kinds.
  red.SavePngFile("D:/Alpha/.directoryicon");
  ForEachStyle("filelist_icons", [&](const std::string& golden) {
    auto window = EkTest::MakeTestWindow("w", 140, 110);
    // Right and bottom are inclusive: 139 and 109 cover the 140 x 110 window.
    auto* list = EkTest::Place<EkFileListBox>(window.get(), "files", {0, 0, 139, 109}, true, true);
    window->SetClientControl(list);
    list->Fill("D:", nullptr);
    // Files are sorted ahead of folders, so row 1 is b.txt.
    list->SetSelectedItem(1, false);
    EXPECT_TRUE(EkTest::MatchesGolden(Render(*window), golden));
  });
}

TEST_F(FileListGoldenTest, DirectoryTreeWithCommandButtonsFlatAndNot) {
  Dir("docs");
  Dir("music");
  ForEachStyle("filelist_tree_buttons", [&](const std::string& golden) {
    auto window = EkTest::MakeTestWindow("w", 420, 120);
    window->SetFlag(EkControlFlag::autoDetectMinimalSize, true);  // the buttons take their sizes
    // The first tree spans 0 to 204 and the second 210 to 414, side by side in the 420 wide
    // window. Only the second gets flat buttons.
    for (int32_t i = 0; i < 2; ++i) {
      auto* tree = EkTest::Place<EkDirectoryTreeControl>(window.get(), i == 0 ? "raised" : "flat",
                                                         {i * 210, 0, i * 210 + 204, 119}, "D:", false, false);
      tree->AddCommandButtons(nullptr, i == 1);
      tree->SelectPath("docs", false);
    }
    EXPECT_TRUE(EkTest::MatchesGolden(Render(*window), golden));
  });
}

using FileListXmlTest = EkTest::XmlTreeTest;

TEST_F(FileListXmlTest, ElementReadsTheListAttributes) {
  // Differs from the 30 in the element, so the height checked below can only come from the
  // attribute.
  host.style.metrics[EkStdSize::DefaultListBoxItemHeight] = 12;
  Load("<root><filelistbox id=\"files\" multiselect=\"1\" itemheight=\"30\" minvisiblerows=\"5\"/></root>");
  auto* list = dynamic_cast<EkFileListBox*>(Child(0));
  ASSERT_NE(list, nullptr);
  // The element says nothing of folders or icons, so these are its defaults: folders off, icons
  // on.
  EXPECT_FALSE(list->showDirectories);
  EXPECT_TRUE(list->showIcons);
  EXPECT_TRUE(list->HasListFlag(EkFileListBox::MultiSelection));
  EXPECT_EQ(list->GetItemHeight(), 30);
  EXPECT_EQ(list->minVisibleRows, 5);
}

}  // namespace
