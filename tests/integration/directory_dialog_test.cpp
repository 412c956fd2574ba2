// The directory dialog on the real window layer over a scratch EK_SYSROOT:
// modal runs answered by DialogResponder after a selection made in the
// dialog, and goldens of the whole window read back from the headless
// host's surface, through the test style and through the built-in skin.
#include "core/ek_enum_tables.h"
#include "core/ek_startup.h"
#include "os/ek_os_shell_icon.h"
#include "tests/common/ek_golden.h"
#include "tests/common/ek_test_files.h"
#include "tests/integration/wired_fixture.h"
#include "tests/support/ek_test_skin_windows.h"
#include "tests/support/ek_test_dialogs.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/files/ek_directory_dialog.h"

#include <filesystem>
#include <string>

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
