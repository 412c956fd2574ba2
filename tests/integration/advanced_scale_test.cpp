// The signal generator's Advanced window at desktop scales 1 and 2 with the
// built-in skin: twice the size at twice the scale, its graph titles whole.
#include "controls/ek_measuring_drawer.h"
#include "core/ek_enum_tables.h"
#include "core/ek_startup.h"
#include "editors/ek_envelope_editor.h"
#include "editors/ek_signal_generator.h"
#include "editors/ek_signal_generator_advanced.h"
#include "tests/integration/wired_fixture.h"
#include "tests/support/ek_test_skin_windows.h"
#include "platform/ek_font.h"
#include "widgets/ek_widgets_xml.h"

#include <vector>

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

class AdvancedScaleTest : public SkinWindowsTest {
 protected:
  void TearDown() override {
    ekos::script::SetDesktopScale(1.0);
    SkinWindowsTest::TearDown();
  }
};

// The room the graph's caption leaves beside its title in the bold font
// (pixels): the editor's width less its caption buttons and the title.
int32_t TitleRoom(EkControl* editor) {
  EkMeasuringDrawer measuring(editor);
  EkFont* font = measuring.Get() != nullptr ? measuring.Get()->GetFont(EkStdFont::Bold) : nullptr;
  if (font == nullptr) return -1;
  int32_t buttons = 0;
  for (EkControl* child : editor->children)
    if (child->GetID() == EkString("CaptionPanel"))
      for (EkControl* button : child->children)
        if (button->GetFlag(EkControlFlag::visible)) buttons += button->GetEffectiveSize().width;
  return editor->GetEffectiveSize().width - buttons - font->GetTextExtent(editor->GetCaption()).width;
}

TEST_F(AdvancedScaleTest, TwiceTheSizeAtTwiceTheScale) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  // A screen that holds the window at either scale.
  ekos::script::SetMonitors({{{0, 0, 3840, 2400}, {0, 0, 3840, 2360}, true}});
  EkSize sizes[2];
  std::vector<int32_t> titleRooms[2];
  for (int32_t k = 0; k < 2; ++k) {
    ekos::script::SetDesktopScale(k + 1.0);
    style->LoadDefinition(EkWindows::Instance());
    EkSignalGenerator generator;
    generator.Target = &generator;
    EkSignalGeneratorEditorAdvanced window(&generator);
    window.SetFlag(EkControlFlag::autoSaveState, false);
    ekos::script::Match match;
    match.name = "AdvancedShapeEditor";
    ekos::script::AddTrigger(match,
                             {RunAction([&](ekos::Handle) {
                                sizes[k] = window.GetSize();
                                for (EkControl* editor : {window.TransformEditor, window.AmplitudeTransformEditor})
                                  titleRooms[k].push_back(TitleRoom(editor));
                              }),
                              ekos::script::Action(ekos::script::Action::Escape)});
    window.ShowModal(nullptr);
    window.DestroyWindowTree();
  }
  // Text measures a little wider at twice the size: the width may grow by
  // that, never shrink.
  EXPECT_GE(sizes[1].width, 2 * sizes[0].width - 2);
  EXPECT_LE(sizes[1].width, 2 * sizes[0].width * 103 / 100);
  EXPECT_NEAR(sizes[1].height, 2 * sizes[0].height, 2);
  for (int32_t k = 0; k < 2; ++k)
    for (const int32_t room : titleRooms[k]) EXPECT_GE(room, 0) << k;
}

}  // namespace
}  // namespace EkTest
