// The directory dialog on the real window layer over a scratch EK_SYSROOT:
// modal runs answered by DialogResponder after a selection made in the
// dialog, and goldens of the whole window read back from the headless
// host's surface, through the test style and through the built-in skin.
#include "core/ek_enum_tables.h"
#include "core/ek_startup.h"
#include "os/ek_os_shell_icon.h"
#include "tests/common/ek_golden.h"
#include "tests/common/ek_test_files.h"
#include "tests/support/ek_test_contrast.h"
#include "tests/integration/wired_fixture.h"
#include "tests/support/ek_test_skin_windows.h"
#include "tests/support/ek_test_dialogs.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/files/ek_directory_dialog.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

using Answer = DialogResponder::Answer;

class DirectoryDialogTest : public WiredFixture {
 protected:
  void SetUp() override {
    WiredFixture::SetUp();
    std::filesystem::create_directories(sysroot.Host("opt"));
    std::filesystem::create_directories(sysroot.Host("usr"));
    style->metrics[EkStdSize::DefaultTreeItemHeight] = 16;
    style->metrics[EkStdSize::TreeItemCheckBoxSize] = 13;
    style->typeDefaultSize[EkControlType::VScrollBar] = {12, 12};
    style->typeDefaultSize[EkControlType::Button] = {60, 20};
    style->typeDefaultSize[EkControlType::Edit] = {60, 20};
  }

  TempSysroot sysroot{"ek_dirdialog"};
  DialogResponder responder;
};

TEST_F(DirectoryDialogTest, AnsweredAfterASelectionInIt) {
  struct Case {
    const char* button;
    int32_t result;
  } cases[] = {{"okbutton", 1}, {"cancelbutton", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    EkDirectoryDialog dialog("dirdialog", EkTranslate("Select directory"), "", true);
    dialog.tree->SelectRelativePath("C:/usr", false);
    Answer answer = Answer::ClickOn(c.button);
    // Product does not exist yet: its nearest existing folder is chosen.
    answer.first = [](EkControl* window) {
      static_cast<EkDirectoryDialog*>(window)->tree->SelectRelativePath("C:/opt/Product", false);
    };
    responder.ExpectId("dirdialog", answer);
    EXPECT_EQ(dialog.ShowModal(nullptr), c.result);
    EXPECT_EQ(responder.Pending(), 0u);
    EXPECT_EQ(dialog.GetSelectedPath().Utf8(), "C:/opt");
  }
  EXPECT_EQ(responder.Titles(), (std::vector<std::string>{"Select directory", "Select directory"}));
}

// The dialog by keys alone, shown as a modeless dialog: each step is a key
// ("Enter", "Tab", "S-Tab", "Space", "Down", "C-A") or typed text ('...').
// The dialog opens on /opt with the focus in the tree; the Create button's
// name question is answered by script.
TEST_F(DirectoryDialogTest, ChosenByKeysAlone) {
  for (const char* dir : {"opt/alpha", "opt/beta/inner", "srv", "usr"})
    std::filesystem::create_directories(sysroot.Host(dir));
  struct Case {
    std::vector<std::string> keys;
    int32_t result;  // 0: still open
    const char* chosen;
  } cases[] = {
      {{"Enter"}, 1, "C:/opt"},  // OK from the tree
      {{"Right"}, 0, "C:/opt"},  // opens the closed folder
      {{"Right", "Down", "Enter"}, 1, "C:/opt/alpha"},
      {{"Right", "'b", "Right", "Enter"}, 1, "C:/opt/beta"},  // a letter, then open, then OK
      {{"'u", "Enter"}, 1, "C:/usr"},
      {{"'s", "'S", "'u", "Enter"}, 1, "C:/usr"},                   // the next one each time, either case
      {{"Tab", "Tab", "Tab", "Tab", "Enter"}, 1, "C:/opt"},         // Create, Rename, Delete, OK
      {{"Tab", "Tab", "Tab", "Tab", "Tab", "Space"}, 2, "C:/opt"},  // Cancel
      {{"S-Tab", "C-A", "'/srv/new place", "Tab", "Tab", "Tab", "Tab", "Tab", "Space"}, 1, "C:/srv/new place"},
      {{"S-Tab", "C-A", "'/usr/", "Tab", "'s", "Enter"}, 1, "C:/srv"},  // typed: the tree follows
      {{"S-Tab", "C-A", "'/srv", "Enter"}, 1, "C:/srv"},                // Enter in the field: OK
      {{"S-Tab", "C-A", "'/srv/new place", "Enter"}, 1, "C:/srv/new place"},
      {{"Tab", "Space", "Tab", "Tab", "Tab", "Enter"}, 1, "C:/opt/made"},  // Create, then OK
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& k : c.keys) trace += k + " ";
    SCOPED_TRACE(trace);
    std::filesystem::remove_all(sysroot.Host("opt/made"));
    DialogResponder::Answer name = DialogResponder::Answer::Key(Answer::Enter);
    name.typed = u"made";
    const bool creates =
        std::find(c.keys.begin(), c.keys.end(), "Space") != c.keys.end() && c.keys[0] == "Tab" && c.keys[1] == "Space";
    if (creates) responder.ExpectId("EditDialog", name);
    EkDirectoryDialog dialog("dirdialog", "Select directory", "", true);
    dialog.SetFlag(EkControlFlag::autoSaveState, false);
    dialog.tree->SelectRelativePath("C:/opt", false);
    dialog.Show(nullptr);
    Drain();
    ASSERT_EQ(dialog.focusedControl, dialog.tree);
    EXPECT_EQ(dialog.pathEdit->GetText().Utf8(), "/opt");
    for (const std::string& k : c.keys) {
      if (k[0] == '\'') {
        ekos::script::Text(EkString::FromUtf8(k.substr(1)).ToU16());
      } else if (k == "S-Tab" || k == "C-A") {
        const uint32_t modifier = k[0] == 'S' ? ekos::VK_SHIFT : ekos::VK_CONTROL;
        ekos::script::KeyDown(modifier);
        ekos::script::KeyPress(k == "C-A" ? 'A' : ekos::VK_TAB);
        ekos::script::KeyUp(modifier);
      } else {
        const uint32_t vk = k == "Enter"   ? ekos::VK_RETURN
                            : k == "Tab"   ? ekos::VK_TAB
                            : k == "Space" ? ekos::VK_SPACE
                            : k == "Right" ? ekos::VK_RIGHT
                                           : ekos::VK_DOWN;
        ekos::script::KeyPress(vk);
      }
      Drain();
    }
    EXPECT_EQ(responder.Pending(), 0u);
    if (creates) {
      // The name prompt has no caption of its own: the window manager names
      // it as the dialog that asks.
      ASSERT_FALSE(responder.Titles().empty());
      EXPECT_EQ(responder.Titles().back(), "Select directory");
    }
    EXPECT_EQ(dialog.GetModalResult(), c.result);
    EXPECT_EQ(dialog.GetSelectedPath().Utf8(), c.chosen);
    if (c.result == 0) {
      EXPECT_EQ(dialog.pathEdit->GetText().Utf8(), std::string(c.chosen).substr(2));
      dialog.HideWindowTree();
    }
    Drain();
  }
}

// Under a fresh system, where no folder of the field's path exists yet: the
// tree opens on "/", and folders made while the dialog is up show as the
// user opens it (Right), types a path, or enters it (OK).
TEST_F(DirectoryDialogTest, AFreshSystemOpensWhereTheUserPoints) {
  struct Case {
    const char* name;
    bool madeBefore;                // "srv" is there when the dialog opens
    std::vector<std::string> keys;  // after "opt/alpha" is made
    std::vector<std::string> rows;  // the tree's rows after the keys
    int32_t result;
    const char* chosen;
  } cases[] = {
      {"the deepest existing folder opens", true, {}, {"C:", "C:/srv"}, 0, "C:"},
      {"Right lists the folder again", false, {"Right"}, {"C:", "C:/opt"}, 0, "C:"},
      {"a typed existing path opens",
       false,
       {"S-Tab", "'/opt/alpha"},
       {"C:", "C:/opt", "C:/opt/alpha"},
       0,
       "C:/opt/alpha"},
      {"Enter in the field is OK", false, {"S-Tab", "'/opt/alpha", "Enter"}, {}, 1, "C:/opt/alpha"},
      {"Enter takes a folder to be made", false, {"S-Tab", "'/opt/Product", "Enter"}, {}, 1, "C:/opt/Product"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* dir : {"opt", "usr", "srv"}) std::filesystem::remove_all(sysroot.Host(dir));
    if (c.madeBefore) std::filesystem::create_directories(sysroot.Host("srv"));
    EkDirectoryDialog dialog("dirdialog", "Select directory", "", true);
    dialog.SetFlag(EkControlFlag::autoSaveState, false);
    dialog.tree->SelectRelativePath("C:/opt/Product", false);
    dialog.Show(nullptr);
    Drain();
    std::filesystem::create_directories(sysroot.Host("opt/alpha"));
    for (const std::string& k : c.keys) {
      if (k[0] == '\'') {
        ekos::script::KeyDown(ekos::VK_CONTROL);
        ekos::script::KeyPress('A');
        ekos::script::KeyUp(ekos::VK_CONTROL);
        ekos::script::Text(EkString::FromUtf8(k.substr(1)).ToU16());
      } else if (k == "S-Tab") {
        ekos::script::KeyDown(ekos::VK_SHIFT);
        ekos::script::KeyPress(ekos::VK_TAB);
        ekos::script::KeyUp(ekos::VK_SHIFT);
      } else {
        ekos::script::KeyPress(k == "Right" ? ekos::VK_RIGHT : ekos::VK_RETURN);
      }
      Drain();
    }
    EXPECT_EQ(dialog.GetModalResult(), c.result);
    EXPECT_EQ(dialog.GetSelectedPath().Utf8(), c.chosen);
    if (c.result == 0) {
      std::vector<std::string> rows;
      for (auto* n = dialog.tree->Root(); n != nullptr; n = dialog.tree->NextVisibleItem(n))
        rows.push_back(n->GetPath().Utf8());
      EXPECT_EQ(rows, c.rows);
      dialog.HideWindowTree();
    }
    Drain();
  }
}

// Tab visits every control that takes input, in the order they are shown.
TEST_F(DirectoryDialogTest, TabReachesEveryButtonAndTheField) {
  EkDirectoryDialog dialog("dirdialog", "Select directory", "", true);
  dialog.SetFlag(EkControlFlag::autoSaveState, false);
  dialog.tree->SelectRelativePath("C:/opt", false);
  dialog.Show(nullptr);
  Drain();
  std::vector<std::string> visited;
  for (int i = 0; i < 7; ++i) {
    ekos::script::KeyPress(ekos::VK_TAB);
    Drain();
    visited.push_back(dialog.focusedControl != nullptr ? dialog.focusedControl->GetID().Utf8() : "none");
  }
  EXPECT_EQ(visited,
            (std::vector<std::string>{"create", "rename", "delete", "okbutton", "cancelbutton", "path", "tree"}));
  dialog.HideWindowTree();
  Drain();
}

TEST_F(DirectoryDialogTest, GoldenOfTheWholeWindow) {
  const FrozenTimedLooks frozen;  // the shots see no timer run
  EkDirectoryDialog dialog("dirdialog", "Select directory", "", true);
  dialog.SetFlag(EkControlFlag::moveToScreenCenter, false);
  dialog.tree->SelectRelativePath("C:/opt", false);
  dialog.ShowWindowTree();
  Drain();
  ekos::Handle hwnd = Hwnd(&dialog);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(MatchesGolden(Screen(hwnd), "directory_dialog"));
  dialog.DestroyWindowTree();
}

// The same window painted by the built-in skin: its caption with the title
// and the Close button.
class DirectoryDialogSkinTest : public SkinWindowsTest {
 protected:
  void SetUp() override {
    SkinWindowsTest::SetUp();
    std::filesystem::create_directories(sysroot.Host("opt"));
    std::filesystem::create_directories(sysroot.Host("usr"));
  }

  TempSysroot sysroot{"ek_dirdialog_skin"};
};

TEST_F(DirectoryDialogSkinTest, GoldenOfTheWholeWindow) {
  if (!ekos::MinimizedWindowsComeBack())
    GTEST_SKIP() << "the golden has Minimize, which a display without a window manager does not offer";
  const FrozenTimedLooks frozen;  // the shots see no timer run
  EkDirectoryDialog dialog("dirdialog", "Select directory", "", true);
  dialog.SetFlag(EkControlFlag::moveToScreenCenter, false);
  dialog.tree->SelectRelativePath("C:/opt", false);
  Show(&dialog);
  EXPECT_TRUE(MatchesGolden(Screen(&dialog), "directory_dialog_skin"));
  dialog.DestroyWindowTree();
}

// The selected folder's name stands 4.5:1 out of its row, focused or not.
TEST_F(DirectoryDialogSkinTest, TheSelectedRowsTextReachesFourAndAHalfToOne) {
  const FrozenTimedLooks frozen;
  for (const bool focused : {true, false}) {
    SCOPED_TRACE(focused);
    EkDirectoryDialog dialog("dirdialog", "Select directory", "", true);
    dialog.SetFlag(EkControlFlag::moveToScreenCenter, false);
    dialog.tree->SelectRelativePath("C:/opt", false);
    Show(&dialog);
    if (!focused) dialog.pathEdit->SetFocus();
    Drain();
    EkRect row;
    ASSERT_GE(dialog.tree->GetItemRect(dialog.tree->selected, row), 0);
    const EkPoint at = dialog.tree->GetAbsolutePosition();
    const EkBitmap image = Screen(&dialog);
    // The name, right of the icon, clear of the row's rounded edge.
    const int32_t left = at.x + row.left + dialog.tree->margin + 2 * dialog.tree->indent + 20;
    EXPECT_GE(InkContrast(image, {left, at.y + row.top + 2, at.x + row.right - 3, at.y + row.bottom - 2}),
              kEkMinTextContrast);
    dialog.DestroyWindowTree();
  }
}

TEST_F(DirectoryDialogSkinTest, TheScrollBarShowsOnlyForMoreFoldersThanTheViewHolds) {
  for (const int32_t folders : {0, 40}) {
    SCOPED_TRACE(folders);
    for (int32_t i = 0; i < folders; ++i) std::filesystem::create_directories(sysroot.Host("f" + std::to_string(i)));
    EkDirectoryDialog dialog("dirdialog", "Select directory", "", true);
    dialog.tree->SelectRelativePath("C:/opt", false);
    Show(&dialog);
    EXPECT_EQ(dialog.tree->scrollBar->IsShowing(), folders > 0);
    dialog.DestroyWindowTree();
  }
}

}  // namespace
}  // namespace EkTest
