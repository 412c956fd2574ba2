// A save-mode file dialog on the X11 host, answered by scripted input (the
// script calls that drive either host): a second X client sees its window
// mapped and painted, then the typed name and Enter end it with the full
// path. Runs only with EK_WINDOW_HOST=x11 on a display.
#include "core/ek_enum_tables.h"
#include "core/ek_startup.h"
#include "os/ek_os_files.h"
#include "os/ek_os_shell_icon.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_test_files.h"
#include "tests/integration/x11_fixture.h"
#include "tests/support/ek_test_dialogs.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/files/ek_file_dialog.h"

#include <filesystem>
#include <string>

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

class X11FileDialogTest : public X11WiredFixture {
 protected:
  void SetUp() override {
    X11WiredFixture::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories(sysroot.Host("d/docs"));
    ekos::MapDrive('D', sysroot.Host("d"));
    ekos::EnableShellIcons(false);
    style->fonts[EkStdFont::Normal] = &font;
    style->fonts[EkStdFont::Italic] = &font;
    style->typeDefaultSize[EkControlType::Button] = {40, 16};
    style->typeDefaultSize[EkControlType::VScrollBar] = {12, 12};
  }
  void TearDown() override {
    ekos::EnableShellIcons(true);
    X11WiredFixture::TearDown();
  }

  EkFontDouble font{6, 10};
  TempSysroot sysroot{"ek_x11filedialog"};
  DialogResponder responder;
};

TEST_F(X11FileDialogTest, TypedNameAndEnterEndTheSaveDialog) {
  EkFileFilterList text;
  auto* filter = new EkFileFilter;
  filter->description = "Text";
  filter->AddPattern("txt");
  text.Add(filter);
  EkFileDialog dialog("savedialog", true, "Save notes", &text, "D:/docs", 0x76);
  dialog.SetFlag(EkControlFlag::autoSaveState, false);

  bool mapped = false, painted = false;
  DialogResponder::Answer answer = DialogResponder::Answer::Key(DialogResponder::Answer::Enter);
  answer.typed = u"notes";
  answer.first = [&](EkControl*) {
    ::Window x = 0;
    mapped = PumpUntilShown("Save notes", &x);
    // The path line is light: painted once it is no longer the unpainted black.
    const EkPoint at = dialog.pathEdit->GetAbsolutePosition();
    painted = mapped && PumpUntil([&] { return ScreenPixel(x, at.x + 4, at.y + 4) != 0; });
  };
  responder.ExpectId("savedialog", answer);
  EXPECT_EQ(dialog.ShowModal(nullptr), 1);
  EXPECT_EQ(responder.Pending(), 0u);
  EXPECT_TRUE(mapped);
  EXPECT_TRUE(painted);
  EXPECT_EQ(dialog.GetFullPath().Utf8(), "D:/docs/notes.txt");
}

}  // namespace
}  // namespace EkTest
