// The editors' windows as a user meets them, painted by the textured style
// with the built-in skin: the envelope graph's right-click windows (width,
// placement at each corner of the work area, goldens), the signal-generator
// editor and its Advanced window, the envelope editor's axis labels and the
// step sequencer.
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "editors/ek_envelope_editor.h"
#include "editors/ek_envelope_graph.h"
#include "editors/ek_envelope_menu.h"
#include "editors/ek_graph_editor.h"
#include "editors/ek_signal_generator.h"
#include "editors/ek_signal_generator_advanced.h"
#include "editors/ek_signal_generator_editor.h"
#include "editors/ek_step_sequencer.h"
#include "widgets/ek_button.h"
#include "widgets/ek_value_controls.h"
#include "editors_test_util.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_builtin_skin.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_render.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Pt = EkEnvelopePoint;
using editors_test::AddPoints;

const EkColor kWhite{0xFF, 0xFF, 0xFF, 0xFF};

class EditorLayoutTest : public ::testing::Test {
 protected:
  EditorLayoutTest() {
    host.defaultStyle = &EkTest::EkTestBuiltinSkin();
    // One 1280 x 1024 screen with a 40 px panel at the bottom.
    host.windowSystem.monitors = {{{0, 0, 1279, 1023}, {0, 0, 1279, 983}}};
  }
  EkBitmap Render(EkControl& window) {
    window.focusedControl = nullptr;
    return EkTest::RenderWindowTree(&window, host.defaultStyle, kWhite);
  }

  EkTest::EkTestControlHost host;
};

// The envelope graph's menu: for all points and for one.
class EnvelopeMenuLayoutTest : public EditorLayoutTest {
 protected:
  EnvelopeMenuLayoutTest() {
    window = EkTest::MakeTestWindow("w", 400, 300);
    editor = EkTest::Place<EkGraphEditor>(window.get(), "graph", {0, 0, 337, 249});
    editor->AddGraph(&graph, true);
    window->ShowWindowTree();
    AddPoints(*graph.Envelope, {{0.2, 0.3}, {0.5, 0.8}, {0.8, 0.7}});
  }
  ~EnvelopeMenuLayoutTest() override { editor->graphs.Clear(); }

  struct Shown {
    EkRect placed;
    EkBitmap picture;
  };
  // Runs the menu for targets opened with the pointer at screen point at.
  Shown Run(std::initializer_list<int32_t> indexes, EkPoint at) {
    EkList<Pt*> targets;
    for (int32_t i : indexes) targets.Add(graph.Envelope->Points[i]);
    host.windowSystem.screenMouse = at;
    EkEnvelopeGraphMenu menu(editor, &graph, EkPoint{120, 60}, targets, true);
    Shown shown;
    host.windowSystem.modalScripts.push_back([&](EkWindowClient*) {
      EkPoint p = menu.GetStoredPosition();
      EkSize size = menu.GetEffectiveSize();
      shown.placed = {p.x, p.y, p.x + size.width - 1, p.y + size.height - 1};
      EkBitmap picture = Render(menu);
      shown.picture.Swap(picture);
      menu.CloseWithResult(1);
    });
    EXPECT_EQ(menu.ExecuteMenu(), 1);
    return shown;
  }

  std::unique_ptr<EkWindow> window;
  EkGraphEditor* editor = nullptr;
  EkEnvelopeGraph graph;
};

TEST_F(EnvelopeMenuLayoutTest, MenusAreAsWideAsTheirContentAndOpenAtThePointerInsideTheWorkArea) {
  struct Case {
    const char* golden;
    std::initializer_list<int32_t> targets;
  };
  for (const Case& c : {Case{"editors_menu_all_points", {0, 1, 2}}, Case{"editors_menu_point", {1}}}) {
    SCOPED_TRACE(c.golden);
    Shown middle = Run(c.targets, {500, 100});
    const int32_t width = middle.placed.right - middle.placed.left + 1;
    EXPECT_LT(width, 480);
    EXPECT_GT(width, 200);
    EXPECT_EQ(middle.placed.left, 500);
    EXPECT_EQ(middle.placed.top, 100);
    EXPECT_TRUE(EkTest::MatchesGolden(middle.picture, c.golden));
    const EkRect work{0, 0, 1279, 983};
    for (EkPoint corner : {EkPoint{0, 0}, EkPoint{1279, 0}, EkPoint{0, 1023}, EkPoint{1279, 1023}}) {
      SCOPED_TRACE(corner.x * 10000 + corner.y);
      Shown at = Run(c.targets, corner);
      EXPECT_GE(at.placed.left, work.left);
      EXPECT_GE(at.placed.top, work.top);
      EXPECT_LE(at.placed.right, work.right);
      EXPECT_LE(at.placed.bottom, work.bottom);
      EXPECT_EQ(at.placed.right - at.placed.left + 1, width);
    }
  }
}

// The signal-generator editor in a window laid out from its content, as the
// gallery shows it, and its Advanced window.
TEST_F(EditorLayoutTest, SignalGeneratorEditorAndAdvanced) {
  EkSignalGenerator generator;
  generator.Target = &generator;
  EkWindow window(nullptr, "signal", "Signal generator", 1);
  auto* editor = new EkSignalGeneratorEditor(&window, "signaleditor", generator, false);
  window.SetClientControl(editor);
  window.minClientSize.width = 560;
  window.ShowWindowTree();
  EXPECT_TRUE(EkTest::MatchesGolden(Render(window), "editors_signal_editor"));

  // Between two shapes the name is long: it ends in an ellipsis inside the
  // track of a narrow editor.
  EkWindow narrow(nullptr, "narrow", "Signal generator", 1);
  auto* between = new EkSignalGeneratorEditor(&narrow, "signaleditor", generator, false);
  narrow.SetClientControl(between);
  between->ShapeSlider->SetNormalizedValue(0.53, false);
  narrow.ShowWindowTree();
  const EkContentHandle shown = between->ShapeSlider->GetContent();
  const EkString name = shown->GetText(shown);
  EXPECT_EQ(name.Mid(name.Length() - 3, 3), EkString("...")) << name.Utf8();

  host.windowSystem.modalScripts.push_back([&](EkWindowClient* client) {
    auto* advanced = static_cast<EkControl*>(client);
    EXPECT_TRUE(EkTest::MatchesGolden(Render(*advanced), "editors_signal_advanced"));
    advanced->CloseWithResult(2);
  });
  editor->advancedButton->OnClick(0, 0);
  host.queue.ProcessEvents();
}

// The envelope editor over a signed range: every axis label whole, the
// bottom "-100.0%" with its minus, the top one off the caption.
TEST_F(EditorLayoutTest, EnvelopeEditorAxisLabels) {
  EkEnvelope envelope;
  AddPoints(envelope, {{0.2, 0.3}, {0.5, 0.8}, {0.8, 0.7}});
  envelope.MinY = -1;
  EkEnvelopeEditor window("envelope", "Envelope editor", &envelope);
  window.ShowWindowTree();
  EXPECT_TRUE(EkTest::MatchesGolden(Render(window), "editors_envelope_editor"));
}

// The step sequencer with sixteen steps.
TEST_F(EditorLayoutTest, StepSequencer) {
  int32_t count = 16;
  float values[EkStepSequencerEditor::kSteps] = {};
  for (int32_t i = 0; i < EkStepSequencerEditor::kSteps; ++i) values[i] = (i % 4 == 0 ? 0.9f : 0.2f) - (i % 3) * 0.3f;
  EkStepSequencerEditor window("StepSequencerEditor", "Step sequencer", &count, values);
  window.ShowWindowTree();
  EXPECT_TRUE(EkTest::MatchesGolden(Render(window), "editors_step_sequencer"));
}

}  // namespace
