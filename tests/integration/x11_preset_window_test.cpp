// The preset window on the X11 host: a top level of its own titled
// "Presets", owned by the editor's window (in the control tree), that reopens at the size it was
// closed with. Runs only with EK_WINDOW_HOST=x11 on a display.
#include "core/ek_file_system.h"
#include "core/ek_object.h"
#include "presets/ek_preset_manager.h"
#include "tests/support/ek_test_state.h"
#include "tests/integration/x11_fixture.h"

namespace EkTest {
namespace {

struct Kind : EkObject {
  bool LoadPreset(EkXmlItem&) { return true; }
  bool SavePreset(EkXmlItem&) { return true; }
  bool MakePresetIcon(EkXmlItem&, EkContentHandle&, EkControl*) { return false; }
};

using X11PresetWindowTest = X11WiredFixture;

TEST_F(X11PresetWindowTest, MapsOwnedByTheEditorAndReopensAtItsSize) {
  StateFileModule stateFiles{"TestApp"};  // a scratch sysroot; window states in its data folder
  auto editor = MakePanelWindow("editor");
  editor->Show(nullptr);
  ::Window editorX = 0;
  ASSERT_TRUE(PumpUntilShown("editor", &editorX));

  Kind kind;
  EkPresetManagerT<Kind> manager;
  manager.typeName = "StepSequence";
  manager.target = &kind;
  manager.OpenPresetWindow(editor.get());
  ::Window x = 0;
  ASSERT_TRUE(PumpUntilShown("Presets", &x));
  EXPECT_NE(x, editorX);
  EXPECT_EQ(manager.presetWindow->ownerWindow, editor.get());

  XResizeWindow(display_, x, 420, 380);
  XSync(display_, False);
  ASSERT_TRUE(PumpUntil([&] { return manager.presetWindow->GetEffectiveSize() == EkSize{420, 380}; }));
  manager.presetWindow->CloseWithResult(2);
  ASSERT_TRUE(PumpUntil([&] { return !Viewable(x); }));
  EXPECT_TRUE(EkFileSystem::Exists(manager.presetWindow->GetStateFilePath()));

  manager.OpenPresetWindow(editor.get());
  ASSERT_TRUE(PumpUntilShown("Presets", &x));
  EXPECT_TRUE(PumpUntil([&] { return manager.presetWindow->GetEffectiveSize() == EkSize{420, 380}; }));
  delete manager.presetWindow;
  manager.presetWindow = nullptr;
}

}  // namespace
}  // namespace EkTest
