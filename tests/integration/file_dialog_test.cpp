// The file dialog on the real window layer over a scratch drive D:, its runs
// and boxes answered by DialogResponder: loading and saving, the overwrite
// question, names and paths refused, the filters, the saved state and
// goldens of the window and of the selector alone.
#include "core/ek_file_system.h"
#include "core/ek_startup.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_golden.h"
#include "tests/integration/files_fixture.h"
#include "tests/support/ek_test_skin_windows.h"
#include "tests/support/ek_test_state.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/files/ek_file_dialog.h"
#include "widgets/menus/ek_menu.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace EkTest {
namespace {

namespace fs = std::filesystem;
EkStartupGlobals g_startup(EkWidgetsStartupSteps());

using Answer = DialogResponder::Answer;

EkFileFilter* Filter(const char* description, std::initializer_list<const char*> patterns) {
  auto* filter = new EkFileFilter;
  filter->description = description;
  for (const char* p : patterns) filter->AddPattern(p);
  return filter;
}

Answer Then(Answer answer, std::function<void(EkFileDialog*)> first) {
  answer.first = [first](EkControl* window) { first(static_cast<EkFileDialog*>(window)); };
  return answer;
}

class FileDialogTest : public FilesFixture {
 protected:
  void SetUp() override {
    FilesFixture::SetUp();
    text.Add(Filter("Text", {"txt"}));
    both.Add(Filter("Text", {"txt"}));
    both.Add(Filter("Documents", {"doc", "txt"}));
  }
  void ExpectLastInfo(const std::string& info) { EXPECT_EQ(LastInfo(), info); }

  EkFileFilterList text, both;
};

// A refused OK leaves the dialog open: it is asked outside a run here, since
// a second answer to the same dialog would be given while its box still shows.
TEST_F(FileDialogTest, LoadModeNeedsAnExistingFile) {
  File("docs/a.txt");
  EkFileDialog dialog("fd", false, "Load", &text, "D:", 0x76);
  responder.ExpectTitle(u"Information", Answer::Key(Answer::Enter));
  dialog.Confirm();
  EXPECT_EQ(responder.Pending(), 0u);
  ExpectLastInfo("You have to select a file.");
  EXPECT_EQ(dialog.modalResult, 0);

  responder.ExpectId(
      "fd", Then(Answer::ClickOn("ok"), [](EkFileDialog* fd) { fd->selector->SelectDirectory("docs", "a.txt"); }));
  EXPECT_EQ(dialog.ShowModal(nullptr), 1);
  EXPECT_EQ(responder.Pending(), 0u);
  EXPECT_EQ(dialog.GetFullPath().Utf8(), "D:/docs/a.txt");
  EXPECT_EQ(dialog.fileNameEdit, nullptr);
}

TEST_F(FileDialogTest, SaveModeTakesClickedFilesAndAsksBeforeReplacing) {
  File("docs/report.txt");
  EkFileDialog dialog("fd", true, "Save", &text, "D:/docs", 0x76);
  dialog.selector->SelectFile("report.txt");
  dialog.selector->list->OnClick.Invoke(EkOnClickParams{nullptr, dialog.selector->list, 0, 0});
  EXPECT_EQ(dialog.fileNameEdit->GetText().Utf8(), "report");
  EXPECT_EQ(dialog.GetFullPath().Utf8(), "D:/docs/report.txt");
  // No keeps the dialog open.
  responder.ExpectTitle(u"Question", Answer::Key(Answer::Enter));
  dialog.Finish(1);
  EXPECT_EQ(responder.Pending(), 0u);
  // The question names the whole path in the form the user sees.
  ExpectLastInfo("Are you sure you want to rewrite file \"" + d + "/docs/report.txt\"?");
  EXPECT_EQ(dialog.modalResult, 0);

  responder.ExpectId("fd", Answer::ClickOn("ok"));
  responder.ExpectTitle(u"Question", Answer::ClickOn("Button0"));
  EXPECT_EQ(dialog.ShowModal(nullptr), 1);
  EXPECT_EQ(responder.Pending(), 0u);
  EXPECT_EQ(dialog.GetFullPath().Utf8(), "D:/docs/report.txt");
}

// Opening, a clicked file shows in the path line with its folder; entered
// again unchanged, the line keeps it.
TEST_F(FileDialogTest, OpenModeShowsTheClickedFilesWholePath) {
  File("docs/a.txt");
  EkFileDialog dialog("fd", false, "Open", &text, "D:", 0x76);
  dialog.selector->SelectDirectory("docs", "a.txt");
  dialog.selector->list->OnClick.Invoke(EkOnClickParams{nullptr, dialog.selector->list, 0, 0});
  EXPECT_EQ(dialog.pathEdit->GetText().Utf8(), "docs/a.txt");
  dialog.pathEdit->OnEnter.Invoke(EkOnNotifyParams{nullptr, dialog.pathEdit});
  EXPECT_EQ(dialog.pathEdit->GetText().Utf8(), "docs/a.txt");
  EXPECT_EQ(dialog.GetFullPath().Utf8(), "D:/docs/a.txt");
}

TEST_F(FileDialogTest, FileNamesGetTheSingleExtensionOnce) {
  EkFileDialog dialog("fd", true, "Save", &text, "D:", 0x76);
  struct Case {
    const char* typed;
    const char* name;
  } cases[] = {{"report", "report.txt"},
               {"report.txt", "report.txt"},
               {"report.TXT", "report.TXT"},
               {"a.doc", "a.doc.txt"},
               {"", ""}};
  for (const Case& c : cases) {
    dialog.fileNameEdit->SetText(c.typed);
    EXPECT_EQ(dialog.GetFileName().Utf8(), c.name) << c.typed;
  }
  // Two patterns in the filter: names stay as typed.
  EkFileDialog two("fd2", true, "Save", &both, "D:", 0x76);
  two.filterIndex = 1;
  two.ApplyFilter();
  two.fileNameEdit->SetText("notes");
  EXPECT_EQ(two.GetFileName().Utf8(), "notes");
  EXPECT_EQ(two.GetFullPath().Utf8(), "D:/notes");
}

TEST_F(FileDialogTest, UnusableNamesAreRefusedAndTheDialogStays) {
  fs::create_directories(d + "/sub");
  struct Case {
    const EkFileFilterList* filters;
    const char* typed;
  } cases[] = {{nullptr, ""}, {&text, "a/b"}, {nullptr, ".."}, {nullptr, "sub"}, {&text, "x\\y"}, {&text, ""}};
  for (const Case& c : cases) {
    EkFileDialog dialog("fd", true, "Save", c.filters, "D:", 0x76);
    dialog.fileNameEdit->SetText(c.typed);
    responder.ExpectTitle(u"Information", Answer::Key(Answer::Enter));
    dialog.Confirm();
    EXPECT_EQ(responder.Pending(), 0u) << c.typed;
    ExpectLastInfo("You have to select a file.");
    EXPECT_EQ(dialog.modalResult, 0);
  }
  EXPECT_FALSE(fs::exists(d + "/a"));
}

TEST_F(FileDialogTest, TypedPathsOutsideTheRootOrInaccessibleAreRefused) {
  fs::create_directories(d + "/docs/inner");
  fs::create_directories(d + "/other");
  EkFileDialog dialog("fd", true, "Save", &text, "D:/docs", 0x76);
  for (const char* typed : {"Q:/x", "../other", "../..", "inner/../../other", "missing"}) {
    dialog.pathEdit->SetText(typed);
    responder.ExpectTitle(u"Error", Answer::Key(Answer::Enter));
    dialog.pathEdit->OnEnter.Invoke(EkOnNotifyParams{nullptr, dialog.pathEdit});
    EXPECT_EQ(responder.Pending(), 0u) << typed;
    ExpectLastInfo("Sorry, this directory is not accessible.");
    EXPECT_EQ(dialog.GetSelectedRelativeDirectory().Utf8(), "");
    EXPECT_EQ(dialog.pathEdit->GetText().Utf8(), typed);
  }
  // Inside: entered, and the line shows the folder relative to the root.
  dialog.pathEdit->SetText("inner/../inner");
  dialog.pathEdit->OnEnter.Invoke(EkOnNotifyParams{nullptr, dialog.pathEdit});
  EXPECT_EQ(dialog.selector->GetSelectedDirectory().Utf8(), "D:/docs/inner");
  EXPECT_EQ(dialog.pathEdit->GetText().Utf8(), "inner");
}

// In Save, a path whose last name is no folder gives the folder and the name;
// in Open it stays a folder that cannot be reached.
TEST_F(FileDialogTest, ATypedPathWithAFileNameGivesTheFolderAndTheName) {
  fs::create_directories(d + "/docs/inner");
  struct Case {
    bool save;
    const char* typed;
    const char* folder;  // null: refused
    const char* full;
  } cases[] = {{true, "inner/report.txt", "D:/docs/inner", "D:/docs/inner/report.txt"},
               {true, "/report.txt", "D:/docs", "D:/docs/report.txt"},
               {true, "missing/report.txt", nullptr, nullptr},
               {true, "../report.txt", nullptr, nullptr},
               {false, "inner/report.txt", nullptr, nullptr},
               {false, "inner/there.txt", "D:/docs/inner", "D:/docs/inner/there.txt"}};
  File("docs/inner/there.txt");
  // Entered in the field, or left typed there when OK is pressed.
  for (const bool byOk : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.typed) + (byOk ? " by OK" : " entered"));
      EkFileDialog dialog("fd", c.save, c.save ? "Save" : "Open", &text, "D:/docs", 0x76);
      dialog.pathEdit->SetText(c.typed);
      if (c.folder == nullptr) responder.ExpectTitle(u"Error", Answer::Key(Answer::Enter));
      if (byOk)
        dialog.Confirm();
      else
        dialog.pathEdit->OnEnter.Invoke(EkOnNotifyParams{nullptr, dialog.pathEdit});
      EXPECT_EQ(responder.Pending(), 0u);
      if (c.folder == nullptr) {
        ExpectLastInfo("Sorry, this directory is not accessible.");
        continue;
      }
      EXPECT_EQ(dialog.selector->GetSelectedDirectory().Utf8(), c.folder);
      EXPECT_EQ(dialog.GetFullPath().Utf8(), c.full);
      if (!c.save) {
        EXPECT_EQ(dialog.pathEdit->GetText().Utf8(), "inner/there.txt") << "the file's whole path";
      }
      if (byOk) {
        EXPECT_NE(LastInfo(), "You have to select a file.");
      }
    }
}

// Tab visits every control that takes input, the folder and file commands too.
TEST_F(FileDialogTest, TabReachesEveryCommandAndField) {
  Dir("docs/inner");
  File("docs/a.txt");
  struct Case {
    bool save;
    std::vector<std::string> visited;
  } cases[] = {
      {false,
       {"create", "rename", "delete", "FileList", "rename", "delete", "filter", "ok", "cancel", "path",
        "DirectoryTree"}},
      {true,
       {"create", "rename", "delete", "FileList", "rename", "delete", "filename", "filter", "ok", "cancel", "path",
        "DirectoryTree"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save);
    EkFileDialog dialog("fd", c.save, "Files", &both, "D:/docs", 0x76);
    dialog.SetFlag(EkControlFlag::autoSaveState, false);
    dialog.Show(nullptr);
    Drain();
    dialog.selector->tree->SetFocus();
    Drain();
    std::vector<std::string> visited;
    for (size_t i = 0; i < c.visited.size(); ++i) {
      ekos::script::KeyPress(ekos::VK_TAB);
      Drain();
      visited.push_back(dialog.focusedControl != nullptr ? dialog.focusedControl->GetID().Utf8() : "none");
    }
    EXPECT_EQ(visited, c.visited);
    dialog.HideWindowTree();
    Drain();
  }
}

// Over the computer the dialog opens at home and shows POSIX paths; a name
// typed with no folder chosen lies in that folder, and the result is absolute.
TEST_F(FileDialogTest, OverTheComputerPathsArePosixAndANameLandsAtHome) {
  const char* savedHome = std::getenv("HOME");
  const std::string keptHome = savedHome != nullptr ? savedHome : "";
  setenv("HOME", "/home/ann", 1);
  EkTest::WriteHost(sysroot.Host("home/ann/exists.txt"), "old");
  fs::create_directories(d + "/docs");
  {
    EkFileDialog dialog("fd", true, "Save", nullptr, "", 0x76);
    EXPECT_EQ(dialog.pathEdit->GetText().Utf8(), "/home/ann");
    dialog.selector->tree->SelectItem(nullptr, false);  // nothing chosen
    dialog.fileNameEdit->SetText("exists.txt");
    EXPECT_EQ(dialog.GetFullPath().Utf8(), "C:/home/ann/exists.txt");
    responder.ExpectTitle(u"Question", Answer::Key(Answer::Enter));
    dialog.Finish(1);
    EXPECT_EQ(responder.Pending(), 0u);
    ExpectLastInfo("Are you sure you want to rewrite file \"/home/ann/exists.txt\"?");

    // Typed paths: POSIX (another drive below its host directory) and drive forms.
    const std::pair<std::string, std::string> typed[] = {
        {d + "/docs", "D:/docs"}, {"/home", "C:/home"}, {"D:/docs", "D:/docs"}};
    for (const auto& [text, selected] : typed) {
      dialog.pathEdit->SetText(EkString::FromUtf8(text));
      dialog.pathEdit->OnEnter.Invoke(EkOnNotifyParams{nullptr, dialog.pathEdit});
      EXPECT_EQ(dialog.selector->GetSelectedDirectory().Utf8(), selected) << text;
      EXPECT_EQ(dialog.pathEdit->GetText().Utf8(), EkFileSystem::DisplayPath(EkString::FromUtf8(selected)).Utf8());
    }
  }
  setenv("HOME", keptHome.c_str(), 1);
}

TEST_F(FileDialogTest, TheFilterButtonShowsTheFilter) {
  EXPECT_EQ(EkFileDialog("n", false, "L", nullptr, "D:", 0x76).filterButton, nullptr);
  EkFileDialog one("one", false, "L", &text, "D:", 0x76);
  ASSERT_NE(one.filterButton, nullptr);
  EXPECT_EQ(one.filterButton->GetContent()->text.Utf8(), "Text (txt)");
  EXPECT_FALSE(one.filterButton->GetFlag(EkControlFlag::enabled));
  EkFileDialog two("two", false, "L", &both, "D:", 0x76);
  EXPECT_TRUE(two.filterButton->GetFlag(EkControlFlag::enabled));
  EkFileFilterList all;
  all.Add(Filter("All files", {}));
  EkFileDialog plain("plain", false, "L", &all, "D:", 0x76);
  struct Case {
    EkFileDialog* dialog;
    int32_t index;
    const char* text;
  } cases[] = {{&two, 1, "Documents (doc;txt)"}, {&plain, 0, "All files"}, {&plain, 3, ""}};
  for (const Case& c : cases) EXPECT_EQ(c.dialog->GetFilterText(c.index).Utf8(), c.text);
}

TEST_F(FileDialogTest, TheFilterMenuChoosesTheFilter) {
  File("a.doc");
  File("b.txt");
  EkFileDialog dialog("fd", false, "Load", &both, "D:", 0x76);
  dialog.SetFlag(EkControlFlag::autoSaveState, false);
  dialog.ShowWindowTree();
  Drain();
  ASSERT_EQ(dialog.selector->list->GetItemCount(), 1);  // "Text": b.txt alone
  // One filter opens nothing.
  EkFileDialog one("one", false, "Load", &text, "D:", 0x76);
  one.ShowFilterMenu();
  EXPECT_EQ(one.filterMenu, nullptr);

  dialog.filterButton->OnButtonClick.Invoke(EkOnClickParams{nullptr, dialog.filterButton, 0, 0});
  Drain();
  ASSERT_NE(dialog.filterMenu, nullptr);
  EXPECT_EQ(dialog.filterMenu->GetID().Utf8(), "FilterMenu");
  ASSERT_EQ(dialog.filterMenu->GetItemCount(), 2);
  EXPECT_EQ(dialog.filterMenu->GetItemAt(1)->Content->text.Utf8(), "Documents (doc;txt)");
  dialog.filterMenu->SetSelectedItem(1, false);
  dialog.filterMenu->ActivateCurrentItem();
  Drain();
  EXPECT_EQ(dialog.filterIndex, 1);
  EXPECT_EQ(dialog.filterButton->GetContent()->text.Utf8(), "Documents (doc;txt)");
  EXPECT_EQ(dialog.selector->list->GetItemCount(), 2);
  // A menu closed without a choice keeps the filter.
  dialog.ShowFilterMenu();
  Drain();
  dialog.filterMenu->Cancel();
  Drain();
  EXPECT_EQ(dialog.filterIndex, 1);
  dialog.DestroyWindowTree();
}

// The menu opens under its button (above it when the work area ends below),
// never over the button's label where the pointer clicked.
TEST_F(FileDialogTest, TheFilterMenuOpensBesideItsButton) {
  EkFileDialog dialog("fd", false, "Load", &both, "D:", 0x76);
  dialog.SetFlag(EkControlFlag::autoSaveState, false);
  dialog.SetFlag(EkControlFlag::moveToScreenCenter, false);
  dialog.ShowWindowTree();
  Drain();
  const EkRect work = EkControl::GetWorkArea(&dialog);
  const EkSize size = dialog.GetEffectiveSize();
  for (const bool atBottom : {false, true}) {
    SCOPED_TRACE(atBottom ? "dialog at the work area's bottom" : "dialog at its top");
    dialog.SetWindowPos({work.left + 10, atBottom ? work.bottom - size.height + 1 : work.top + 10});
    Drain();
    EkButton* button = dialog.filterButton;
    const EkPoint at = button->GetAbsolutePosition();
    const int32_t left = dialog.posx + at.x, top = dialog.posy + at.y;
    const EkSize b = button->GetEffectiveSize();
    ekos::script::Move(left + b.width / 2, top + b.height / 2);
    button->OnButtonClick.Invoke(EkOnClickParams{nullptr, button, 0, 0});
    Drain();
    ASSERT_NE(dialog.filterMenu, nullptr);
    EkControl* menu = dialog.filterMenu;
    const int32_t menuHeight = menu->GetEffectiveSize().height;
    EXPECT_EQ(menu->posx, left);
    if (atBottom)
      EXPECT_EQ(menu->posy + menuHeight, top);
    else
      EXPECT_EQ(menu->posy, top + b.height);
    dialog.filterMenu->Cancel();
    Drain();
  }
  dialog.DestroyWindowTree();
}

TEST_F(FileDialogTest, StateIsKeptAfterOkOnly) {
  StateFileModule module("FileDialogApp");  // a sysroot of its own: D: is mapped into it
  d = module.sysroot.Host("d");
  ekos::MapDrive('D', d);
  File("docs/notes.txt");
  File("docs/other.txt");
  {
    EkFileDialog dialog("kept", true, "Save", &both, "D:", 0x76);
    Answer enter = Then(Answer::Key(Answer::Enter), [](EkFileDialog* fd) { fd->SetPath("docs", false); });
    enter.typed = u"notes";
    responder.ExpectId("kept", enter);
    responder.ExpectTitle(u"Question", Answer::ClickOn("Button0"));
    EXPECT_EQ(dialog.ShowModal(nullptr), 1);
    EkXmlItem state(nullptr, "state");
    dialog.SaveState(state);
    EXPECT_EQ(state.GetAttribute("Path").Utf8(), "docs");
    EXPECT_EQ(state.GetAttribute("FileName").Utf8(), "notes.txt");
    EXPECT_EQ(state.GetAttribute("filterindex").Utf8(), "0");
    EXPECT_NE(state.FindSubItem("Selector"), nullptr);
    EXPECT_NE(state.FindSubItem("Custom"), nullptr);
  }
  ASSERT_TRUE(EkFileSystem::Exists(module.FilePath("kept.winstate")));
  // A new dialog of the same id opens where the last one ended; Cancel keeps that.
  for (int run = 0; run < 2; ++run) {
    EkFileDialog dialog("kept", true, "Save", &both, "D:", 0x76);
    std::string folder, line;
    responder.ExpectId("kept", Then(Answer::ClickOn("cancel"), [&](EkFileDialog* fd) {
                         folder = fd->selector->GetSelectedDirectory().Utf8();
                         line = fd->fileNameEdit->GetText().Utf8();
                         fd->SetPath("", false);
                       }));
    EXPECT_EQ(dialog.ShowModal(nullptr), 2);
    EXPECT_EQ(folder, "D:/docs") << run;
    EXPECT_EQ(line, "notes") << run;
  }
  // Cancel wrote nothing: the file still holds the folder of the first run.
  EkXmlItem saved;
  saved.LoadFile(module.FilePath("kept.winstate"));
  EXPECT_EQ(saved.GetAttribute("Path").Utf8(), "docs");
}

TEST_F(FileDialogTest, AFilterIndexOfAnotherListKeepsTheCurrentFilter) {
  File("a.doc");
  File("b.txt");
  EkFileDialog dialog("fd", false, "Load", &both, "D:", 0x76);
  for (const char* index : {"9", "-1", "1x", ""}) {
    EkXmlItem state(nullptr, "state");
    state.SetAttribute("filterindex", index);
    dialog.LoadState(state);
    EXPECT_EQ(dialog.filterIndex, 0) << index;
  }
  EkXmlItem state(nullptr, "state");
  state.SetAttribute("filterindex", "1");
  dialog.LoadState(state);
  EXPECT_EQ(dialog.filterIndex, 1);
  EXPECT_EQ(dialog.filterButton->GetContent()->text.Utf8(), "Documents (doc;txt)");
  EXPECT_EQ(dialog.selector->list->GetItemCount(), 2);
}

// The scenes of the goldens, in a folder docs of two files beside music: the
// save dialog in docs with beta.txt chosen (shot twice, at two points of the
// virtual clock), and a selector with captions in docs with alpha.txt
// selected. show shows a window and drains; screen reads it back. The dialog
// takes a third of the work area, which is the headless host's fixed screen
// only there.
template <class Show, class Screen>
void FileDialogScenes(const std::string& d, const EkFileFilterList& filters, const std::string& suffix, Show show,
                      Screen screen) {
  const FrozenTimedLooks frozen;  // the shots see no timer run
  WriteHost(d + "/docs/alpha.txt", "a");
  WriteHost(d + "/docs/beta.txt", "b");
  fs::create_directories(d + "/music");
  EkFileDialog dialog("fd", true, "Save", &filters, "D:", 0x76);
  dialog.SetFlag(EkControlFlag::moveToScreenCenter, false);
  dialog.SetFlag(EkControlFlag::autoSaveState, false);
  dialog.SetPath("docs", false);
  dialog.SetFileName("beta.txt", false);
  show(&dialog);
  EXPECT_TRUE(MatchesGolden(screen(&dialog), "file_dialog_save" + suffix));
  // Far later on the clock, with the whole dialog painted again, the shot is
  // the same golden: the caret's blink and every other timed look wait while
  // the looks are frozen, and a repaint looks like the first paint.
  ekos::script::Advance(987654);
  dialog.Invalidate();
  DrainMessages(EkGetWindowSystem());
  EXPECT_TRUE(MatchesGolden(screen(&dialog), "file_dialog_save" + suffix)) << "987654 ms later";

  auto window = std::make_unique<EkWindow>(nullptr, "w", "w", 1);
  window->minClientSize = {300, 160};
  window->SetFlag(EkControlFlag::moveToScreenCenter, false);
  auto* selector = new EkFileSelector(window.get(), "sel", "D:", &filters, 0x77);
  window->SetClientControl(selector);
  selector->SelectDirectory("docs", "alpha.txt");
  show(window.get());
  EXPECT_TRUE(MatchesGolden(screen(window.get()), "file_dialog_selector" + suffix));
  window->DestroyWindowTree();
  dialog.DestroyWindowTree();
}

TEST_F(FileDialogTest, GoldenOfTheSaveDialogAndOfTheSelector) {
  if (ekos::WindowHostKind() == "x11") GTEST_SKIP() << "the headless host's work area";
  FileDialogScenes(
      d, text, "",
      [&](EkControl* w) {
        w->ShowWindowTree();
        Drain();
      },
      [&](EkControl* w) { return Screen(Hwnd(w)); });
}

// The same scenes painted by the built-in skin.
class FileDialogSkinTest : public SkinWindowsTest {
 protected:
  void SetUp() override {
    SkinWindowsTest::SetUp();
    d = sysroot.Host("d");
    fs::create_directories(d);
    ekos::MapDrive('D', d);
    ekos::EnableShellIcons(false);
    text.Add(Filter("Text", {"txt"}));
  }
  void TearDown() override {
    ekos::EnableShellIcons(true);
    SkinWindowsTest::TearDown();
  }

  TempSysroot sysroot{"ek_filedialog_skin"};
  std::string d;
  EkFileFilterList text;
};

TEST_F(FileDialogSkinTest, GoldenOfTheSaveDialogAndOfTheSelector) {
  if (ekos::WindowHostKind() == "x11") GTEST_SKIP() << "the headless host's work area";
  FileDialogScenes(
      d, text, "_skin", [&](EkControl* w) { Show(w); }, [&](EkControl* w) { return Screen(w); });
}

// The dialog opens a third of the work area wide and high at every desktop
// scale (its style once scaled that third again: two thirds at 192 dpi).
TEST_F(FileDialogSkinTest, TheDialogIsAThirdOfTheWorkAreaAtEveryScale) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  ekos::script::SetMonitors({{{0, 0, 2560, 1600}, {0, 0, 2560, 1560}, true}});
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    ekos::script::SetDesktopScale(scale);
    style->LoadDefinition(EkWindows::Instance());
    for (const bool save : {false, true}) {
      EkFileDialog dialog("fd", save, "Files", &text, "D:", 0x76);
      dialog.SetFlag(EkControlFlag::autoSaveState, false);
      Show(&dialog);
      const EkRect box = system->GetSystemWindowRect(&dialog);
      const EkRect work = EkControl::GetWorkArea(nullptr);
      EXPECT_NEAR(box.right - box.left + 1, (work.right - work.left + 1) / 3, 2) << save;
      EXPECT_NEAR(box.bottom - box.top + 1, (work.bottom - work.top + 1) / 3, 2) << save;
      dialog.DestroyWindowTree();
    }
  }
  ekos::script::SetDesktopScale(1.0);
  style->LoadDefinition(EkWindows::Instance());
}

}  // namespace
}  // namespace EkTest
