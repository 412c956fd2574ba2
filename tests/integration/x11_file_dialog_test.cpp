// A save-mode file dialog on the X11 host, answered by scripted input (the
// script calls that drive either host): a second X client sees its window
// mapped and painted, then the typed name and Enter end it with the full
// path. The directory tree's name prompts carry their titles to the server.
// Runs only with EK_WINDOW_HOST=x11 on a display.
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
#include "widgets/files/ek_directory_tree_control.h"
#include "widgets/files/ek_file_dialog.h"

#include <X11/Xatom.h>

#include <filesystem>
#include <functional>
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

// The title a manager shows: WM_NAME and _NET_WM_NAME (UTF-8) alike.
TEST_F(X11FileDialogTest, TheTreesNamePromptsAreTitledOnTheServer) {
  EkWindow window(nullptr, "w", "w", 1);
  window.SetFlag(EkControlFlag::autoSaveState, false);
  auto* tree = new EkDirectoryTreeControl(&window, "tree", "D:", false, false);
  tree->AddCommandButtons(nullptr, false);
  window.SetClientControl(tree);
  tree->SelectPath("docs", false);
  struct Case {
    const char* title;
    std::function<void()> run;
  } cases[] = {{"Create directory", [&] { tree->CreateDirectory(); }},
               {"Rename directory", [&] { tree->RenameSelected(); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ::Window x = 0;
    std::string netName;
    DialogResponder::Answer answer = DialogResponder::Answer::Key(DialogResponder::Answer::Escape);
    answer.first = [&](EkControl*) {
      if (!PumpUntilShown(c.title, &x)) return;
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, x, XInternAtom(display_, "_NET_WM_NAME", False), 0, 64, False,
                             XInternAtom(display_, "UTF8_STRING", False), &type, &format, &items, &after,
                             &data) == Success &&
          format == 8)
        netName.assign(reinterpret_cast<char*>(data), items);
      if (data != nullptr) XFree(data);
    };
    responder.ExpectId("EditDialog", answer);
    c.run();
    EXPECT_EQ(responder.Pending(), 0u);
    EXPECT_NE(x, 0u) << "no window with that WM_NAME";
    EXPECT_EQ(netName, c.title);
  }
  window.DestroyWindowTree();
}

}  // namespace
}  // namespace EkTest
