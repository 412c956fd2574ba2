// The signal-generator editor: binding, layout, sliders and the shape choice,
// the step and advanced windows run modally by script, state, the preview
// and help; the advanced settings window.
#include "editors/ek_signal_generator_editor.h"

#include "controls/ek_layout.h"
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "controls/ek_caption_button.h"
#include "editors/ek_envelope_editor.h"
#include "editors/ek_graph_editor.h"
#include "editors/ek_signal_generator_advanced.h"
#include "editors/ek_step_sequencer.h"
#include "editors_test_util.h"
#include "raster/ek_system_event.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "widgets/ek_button.h"
#include "widgets/ek_value_controls.h"
#include "widgets/menus/ek_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Ev = EkSystemEvent;
using editors_test::ExceptionMessage;
using editors_test::ParseXml;

// Searches depth first, the root before its children, and returns the first match in child order,
// or null when no control has the id.
EkControl* FindById(EkControl* root, const char* id) {
  if (root->GetID() == id) return root;
  for (EkControl* child : root->children)
    if (EkControl* found = FindById(child, id)) return found;
  return nullptr;
}

// Compares the raw bytes of Length + 1 samples, one more than a cycle. That is stricter than
// comparing numbers: 0.0 and -0.0 count as different.
bool SameWaveform(const float* a, const float* b) {
  return std::memcmp(a, b, sizeof(float) * (EkSignalGenerator::Length + 1)) == 0;
}

// Copies the same Length + 1 samples that SameWaveform reads, so the data of such a copy can be
// passed to it.
std::vector<float> WaveformOf(const EkSignalGenerator& g) {
  return std::vector<float>(g.Waveform, g.Waveform + EkSignalGenerator::Length + 1);
}

// Counts the editor's change notifications.
struct ChangeCounter : EkEventTarget {
  void Changed(EkOnNotifyParams&) { ++count; }
  int32_t count = 0;
};

class SignalEditorTest : public ::testing::Test {
 protected:
  SignalEditorTest() {
    source = std::make_unique<EkSignalGenerator>();
    // A source that targets itself makes the editor work on its own Generator, so most tests reach
    // the edited one through Edited() and not through source.
    source->Target = source.get();
    window = EkTest::MakeTestWindow("w", 500, 300);
  }
  EkSignalGeneratorEditor* Build(bool wide = false) {
    editor = new EkSignalGeneratorEditor(window.get(), "signal", *source, wide);
    window->SetClientControl(editor);
    window->ShowWindowTree();
    // Connected last, so notifications delivered while the editor is built and shown are not
    // counted.
    editor->OnChanged.Connect(&changes, &ChangeCounter::Changed);
    return editor;
  }
  // Posted changes run: a slider's, then the editor's own.
  void Settle() {
    // Handling one posted change can post the next, so a fixed number of passes is run instead of
    // a single one.
    for (int32_t i = 0; i < 4; ++i) host.queue.ProcessEvents();
  }
  void Click(EkButton* button) {
    // Calls the handler directly, without mouse events, so the position 0, 0 has no meaning here.
    button->OnClick(0, 0);
    Settle();
  }
  // Opens the window W behind opener, runs edit in it, lets the live preview
  // run, then end closes it; gives the waveform seen while it was open.
  template <class W>
  std::vector<float> RunWindow(EkButton* opener, const std::function<void(W&)>& edit,
                               const std::function<void(W&)>& end) {
    std::vector<float> live;
    // The script is queued before the click, because the click does not return until the modal
    // window is closed. The script runs inside that call, which is why it may refer to these
    // locals.
    host.windowSystem.modalScripts.push_back([&](EkWindowClient* client) {
      auto* w = dynamic_cast<W*>(static_cast<EkControl*>(client));
      // A failed ASSERT leaves only this lambda. The result then stays empty, and the callers
      // catch that with their own check for an empty waveform.
      ASSERT_NE(w, nullptr);
      edit(*w);
      Settle();
      // Taken as a copy, since end may put the old waveform back in the same array.
      live = WaveformOf(editor->Edited());
      end(*w);
    });
    Click(opener);
    return live;
  }

  EkTest::EkTestControlHost host;
  std::unique_ptr<EkSignalGenerator> source;
  std::unique_ptr<EkWindow> window;
  // Created as a child of the window; this is a plain pointer that the fixture does not delete.
  EkSignalGeneratorEditor* editor = nullptr;
  ChangeCounter changes;
};

TEST_F(SignalEditorTest, BindsToAnotherTargetInPlaceOrWorksOnItsOwnGenerator) {
  // A source targeting another generator: that one is edited in place.
  auto other = std::make_unique<EkSignalGenerator>();
  // The target is set before Build, because the editor chooses its generator when it is
  // constructed.
  source->Target = other.get();
  other->Shape = 2;
  Build();
  EXPECT_EQ(&editor->Edited(), other.get());
  EXPECT_EQ(editor->ShapeValue.Get(), 2.0);
  editor->SmoothnessSlider->SetNormalizedValue(0.5, false);
  Settle();
  EXPECT_EQ(other->Smoothness, 0.5);
  // The source only names the generator to edit; its own parameters stay as they were.
  EXPECT_EQ(source->Smoothness, 0.0);
  EXPECT_EQ(changes.count, 1);
}

TEST_F(SignalEditorTest, CopiesAnOwnTargetSourceOnlyWhenAskedTo) {
  for (bool copy : {true, false}) {
    source->Shape = 3;
    // With true the editor's own generator takes over the source's shape 3; with false it keeps
    // its default shape 5. The flag itself is carried over in both cases.
    source->CopyOnBind = copy;
    auto* e = new EkSignalGeneratorEditor(window.get(), "signal", *source, false);
    EXPECT_EQ(&e->Edited(), &e->Generator);
    EXPECT_EQ(e->Generator.CopyOnBind, copy);
    EXPECT_EQ(e->ShapeValue.Get(), copy ? 3.0 : 5.0) << copy;
    // The editor now works on its own generator, so choosing a shape must not reach back to the
    // source.
    e->OnShapeSelected(9);
    EXPECT_EQ(source->Shape, 3.0);
    // Deleted by hand, so that the next editor does not join a sibling with the same id in the
    // window.
    delete e;
  }
}

TEST_F(SignalEditorTest, LaysTheRowsOutInTheNormalAndTheWideGrid) {
  struct Case {
    bool wide;
    int32_t columns;
    // In the normal grid the main shape and the smoothness sliders span two columns and so cover
    // the third cell. The wide grid puts two label and slider pairs next to each other, which
    // halves the rows.
    std::vector<std::vector<const char*>> rows;  // "" for a covered cell
  } cases[] = {
      {false,
       3,
       {{"ShapeLabel", "Shape", ""},
        {"EnvelopeDepthLabel", "EnvelopeDepth", "edit"},
        {"StepDepthLabel", "StepDepth", "edit"},
        {"SmoothnessLabel", "Smoothness", ""}}},
      {true,
       5,
       {{"ShapeLabel", "Shape", "EnvelopeDepthLabel", "EnvelopeDepth", "edit"},
        {"SmoothnessLabel", "Smoothness", "StepDepthLabel", "StepDepth", "edit"}}},
  };
  for (const Case& c : cases) {
    auto* e = new EkSignalGeneratorEditor(window.get(), "signal", *source, c.wide);
    EXPECT_EQ(e->controlType, kEkControlTypeDefault);
    EXPECT_EQ(e->container->GetID().Utf8(), "SignalEditorContainer");
    EXPECT_EQ(e->container->controlType, kEkControlTypeEmpty);
    EkLayoutGrid* grid = e->grid;
    ASSERT_EQ(grid->columnCount, c.columns);
    // Stops the test here on a wrong row count, as the loop below indexes the rows by the expected
    // table.
    ASSERT_EQ(grid->rows.size(), c.rows.size()) << c.wide;
    for (size_t r = 0; r < c.rows.size(); ++r)
      for (size_t col = 0; col < c.rows[r].size(); ++col) {
        EkControl* cell = grid->rows[r].cells[col];
        // A cell covered by its neighbour's span holds a null pointer, which is compared as an
        // empty id.
        EXPECT_EQ(cell != nullptr ? cell->GetID().Utf8() : "", c.rows[r][col]) << c.wide << " " << r << "," << col;
      }
    EXPECT_EQ(grid->ColumnSpan(e->ShapeSlider, 1), c.wide ? 1 : 2);
    EXPECT_EQ(grid->ColumnSpan(e->SmoothnessSlider, 1), c.wide ? 1 : 2);
    EXPECT_EQ(e->customShapeButton->layoutRatio.width, 0);
    EXPECT_EQ(e->advancedButton->managingLayout, e->container->layouts[0]);
    // The shape slider takes no typed value, whereas the smoothness slider does.
    EXPECT_EQ(e->ShapeSlider->Options() & EkTracker::ValueEntry, 0);
    EXPECT_NE(e->SmoothnessSlider->Options() & EkTracker::ValueEntry, 0);
    delete e;
  }
}

TEST_F(SignalEditorTest, ChoosingAShapeSetsSliderAndGeneratorWithOneChange) {
  Build();
  editor->OnShapeSelected(EkSignalShapeNames::Noise);
  Settle();
  EXPECT_EQ(editor->ShapeValue.Get(), 14.0);
  EXPECT_EQ(editor->ShapeValue.ToDisplayText().Utf8(), "Noise");
  EXPECT_EQ(editor->Edited().Shape, 14.0);
  // The slider and the generator both changed, yet listeners hear of it once.
  EXPECT_EQ(changes.count, 1);
  const std::vector<float> before = WaveformOf(editor->Edited());
  // A choice of -1 selects nothing: shape, change count and waveform must all stay the same.
  editor->OnShapeSelected(-1);
  Settle();
  EXPECT_EQ(editor->Edited().Shape, 14.0);
  EXPECT_EQ(changes.count, 1);
  EXPECT_TRUE(SameWaveform(before.data(), editor->Edited().Waveform));
}

TEST_F(SignalEditorTest, ClicksOnTheFaceOfferTheShapesInATwoColumnMenu) {
  Build();
  // Below the sliders, on the face.
  const EkPoint at = editor->GetAbsolutePosition();
  const int32_t x = at.x + 20, y = at.y + editor->sizey - 10;
  // The point must hit no child, or the clicks below would go to that control and not to the
  // editor's face.
  ASSERT_EQ(editor->ChildAt(x, y), nullptr);
  struct Case {
    int32_t down, up;
    int32_t choice;  // -1: the menu is cancelled
  } cases[] = {{Ev::LeftDown, Ev::LeftUp, EkSignalShapeNames::Noise},
               {Ev::RightDown, Ev::RightUp, -1},
               {Ev::LeftDown, Ev::LeftUp, EkSignalShapeNames::Triangle}};
  // The expected shape is carried from case to case, so that a cancelled menu is checked against
  // the choice made before it.
  double shape = editor->Edited().Shape;
  for (const Case& c : cases) {
    // The previous menu goes; its memory may come back for the new one, so
    // the old one is told apart by a mark.
    if (editor->ShapeMenu != nullptr) editor->ShapeMenu->SetCaption("shown before");
    // Sent through the window, so that finding the control under the pointer is part of what is
    // tested.
    window->DispatchEvent(EkTest::MakeEvent(c.down, x, y));
    window->DispatchEvent(EkTest::MakeEvent(c.up, x, y));
    Settle();
    EkMenu* menu = editor->ShapeMenu;
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->GetCaption().Utf8(), "shown before");
    EXPECT_EQ(menu->ownerWindow, window.get());
    EXPECT_EQ(menu->GetID().Utf8(), "SignalTypeMenu");
    EXPECT_EQ(menu->columnCount, 2);
    ASSERT_EQ(menu->GetItemCount(), 16);
    // Position and Value agree for all 16 entries, which lets the choice below serve both as the
    // current index and as the expected shape.
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(menu->GetItemAt(i)->Value, i);
    // Reset after the menu has opened, so what is counted comes from the choice or the cancel
    // alone.
    changes.count = 0;
    if (c.choice >= 0) {
      menu->current = c.choice;
      menu->ActivateCurrentItem();
      shape = c.choice;
    } else {
      menu->Cancel();
    }
    Settle();
    EXPECT_EQ(editor->Edited().Shape, shape);
    EXPECT_EQ(editor->ShapeValue.Get(), shape);
    EXPECT_EQ(changes.count, c.choice >= 0 ? 1 : 0);
  }
  EXPECT_EQ(editor->ShapeValue.ToDisplayText().Utf8(), "Triangle");
}

// A right click on the main shape's tracker keeps the shape (the tracker's
// right click offers the shapes' menu instead).
TEST_F(SignalEditorTest, ARightClickOnTheMainShapeOffersTheMenuAndKeepsTheShape) {
  Build();
  // Noise is 14 while a new generator starts at 5, so a right click that reset the slider to its
  // default would be noticed.
  editor->OnShapeSelected(EkSignalShapeNames::Noise);
  Settle();
  EkTracker* slider = editor->ShapeSlider;
  // The press goes to the middle of the slider, in absolute coordinates.
  const EkPoint at = slider->GetAbsolutePosition();
  const EkSize size = slider->GetEffectiveSize();
  const int32_t x = at.x + size.width / 2, y = at.y + size.height / 2;
  EXPECT_EQ(slider->DispatchEvent(EkTest::MakeEvent(Ev::RightDown, x, y)), 1);
  slider->DispatchEvent(EkTest::MakeEvent(Ev::RightUp, x, y));
  Settle();
  EXPECT_EQ(editor->Edited().Shape, EkSignalShapeNames::Noise);
  EXPECT_EQ(editor->ShapeValue.Get(), EkSignalShapeNames::Noise);
  // The press must not stay recorded once the button is up, whether or not a menu has opened.
  EXPECT_FALSE(slider->GetFlag(EkControlFlag::rightPressed));
  // A menu that is still open is cancelled and its events are run before the fixture is torn down.
  if (editor->ShapeMenu != nullptr) editor->ShapeMenu->Cancel();
  Settle();
}

TEST_F(SignalEditorTest, FullDepthSlidersGiveTheCustomShapeOrTheSteps) {
  Build();
  EkSignalGenerator& g = editor->Edited();
  // The custom shape at 100 % leaves the main shape no say.
  editor->EnvelopeDepthSlider->SetNormalizedValue(1.0, false);
  Settle();
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(g.EnvelopeDepth, 1.0);
  const std::vector<float> custom = WaveformOf(g);
  // At full depth the custom shape replaces the main one, so even a saw leaves each sample as it
  // was.
  editor->OnShapeSelected(EkSignalShapeNames::Saw);
  Settle();
  EXPECT_TRUE(SameWaveform(custom.data(), g.Waveform));
  float peak = 0;
  for (float v : custom) peak = std::max(peak, std::fabs(v));
  EXPECT_FLOAT_EQ(peak, 1.0f);

  // The steps at 100 % leave nothing else a say: each step holds its value
  // over the peak.
  g.StepCount = 4;
  // The largest magnitude is 0.5, so scaling to the peak doubles each value: 1, -0.5, 0 and 0.25.
  const float steps[4] = {0.5f, -0.25f, 0.0f, 0.125f};
  std::copy(steps, steps + 4, g.Steps);
  changes.count = 0;
  editor->StepDepthSlider->SetNormalizedValue(1.0, false);
  Settle();
  EXPECT_EQ(changes.count, 1);
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j : {i * 2048, i * 2048 + 1023, i * 2048 + 2047}) EXPECT_FLOAT_EQ(g.Waveform[j], steps[i] * 2) << j;
  const std::vector<float> stepped = WaveformOf(g);
  // With the steps at full depth the custom shape has no influence, so moving its slider must not
  // change a sample.
  editor->EnvelopeDepthSlider->SetNormalizedValue(0.3, false);
  Settle();
  EXPECT_TRUE(SameWaveform(stepped.data(), g.Waveform));
}

TEST_F(SignalEditorTest, StepWindowPreviewsLiveAndCancelGivesTheOldWaveformBack) {
  Build();
  EkSignalGenerator& g = editor->Edited();
  // At full depth the waveform consists of the steps alone, so an edit in the window has to show
  // in it.
  editor->StepDepthSlider->SetNormalizedValue(1.0, false);
  Settle();
  // Cancel comes first: it has to leave the state as it was, and the OK pass then starts from
  // there and keeps its edit.
  for (bool ok : {false, true}) {
    const std::vector<float> before = WaveformOf(g);
    const float before0 = g.Steps[0];
    const std::vector<float> live = RunWindow<EkStepSequencerEditor>(
        editor->stepsButton,
        [&](EkStepSequencerEditor& w) {
          EXPECT_EQ(w.GetID().Utf8(), "StepSequencerEditor");
          EXPECT_EQ(w.GetCaption().Utf8(), "Step sequencer");
          EkGraphEditor* e = w.graphEditor;
          const EkRect& p = e->plotRect;
          EkPoint at = e->GetAbsolutePosition();
          // plotRect is relative to the graph editor, so its absolute position is added. A press 2
          // pixels from the left edge hits the first step, and the plot's bottom row stands for
          // the lowest value, hence the check for less than -0.9 after OK.
          e->OnEvent(EkTest::MakeEvent(Ev::LeftDown, at.x + p.left + 2, at.y + p.bottom));
        },
        [&](EkStepSequencerEditor& w) { (ok ? w.okButton : w.cancelButton)->OnClick(0, 0); });
    ASSERT_FALSE(live.empty());
    EXPECT_FALSE(SameWaveform(live.data(), before.data())) << ok;
    if (ok) {
      EXPECT_LT(g.Steps[0], -0.9f);
      // OK keeps exactly what the preview showed; closing the window changes nothing more.
      EXPECT_TRUE(SameWaveform(live.data(), g.Waveform));
    } else {
      EXPECT_EQ(g.Steps[0], before0);
      EXPECT_TRUE(SameWaveform(before.data(), g.Waveform));
    }
  }
}

TEST_F(SignalEditorTest, CustomShapeWindowPreviewsLiveAndCancelGivesTheOldWaveformBack) {
  Build();
  EkSignalGenerator& g = editor->Edited();
  editor->EnvelopeDepthSlider->SetNormalizedValue(1.0, false);
  Settle();
  for (bool ok : {false, true}) {
    const std::vector<float> before = WaveformOf(g);
    const double y1 = g.CustomShape.Points[1]->y;
    const std::vector<float> live = RunWindow<EkEnvelopeEditor>(
        editor->customShapeButton,
        [&](EkEnvelopeEditor& w) {
          EXPECT_EQ(w.GetID().Utf8(), "signalenvelopeeditor");
          EXPECT_EQ(w.GetCaption().Utf8(), "Edit signal shape");
          // The window edits the generator's own envelope and not a copy, so Cancel has to put the
          // old points back.
          ASSERT_EQ(w.graph.Envelope, &g.CustomShape);
          // An edit as the graph makes it: the envelope changes, the graph tells.
          g.CustomShape.Points[1]->y = 0.2;
          // Writing to the point tells nobody, so the change is posted in the graph's name;
          // RunWindow then runs the queue before it takes the live waveform.
          w.graph.ChangedEvent.Post(EkControl::EventProcessor(), static_cast<EkObject*>(&w.graph));
        },
        [&](EkEnvelopeEditor& w) { (ok ? w.okButton : w.cancelButton)->OnClick(0, 0); });
    ASSERT_FALSE(live.empty());
    EXPECT_FALSE(SameWaveform(live.data(), before.data())) << ok;
    // Compared without tolerance: Cancel brings back the very number read before the window
    // opened.
    EXPECT_EQ(g.CustomShape.Points[1]->y, ok ? 0.2 : y1);
    EXPECT_TRUE(SameWaveform(ok ? live.data() : before.data(), g.Waveform)) << ok;
  }
}

TEST_F(SignalEditorTest, AdvancedWindowEditsLiveAndOnlyOkKeepsTheEdits) {
  Build();
  EkSignalGenerator& g = editor->Edited();
  // Close shuts the window without either button and must count as a cancel. Ok runs last, since
  // its edit stays and would alter the starting point of the others.
  enum End { Ok, Cancel, Close };
  for (End end : {Cancel, Close, Ok}) {
    const std::vector<float> before = WaveformOf(g);
    const std::vector<float> live = RunWindow<EkSignalGeneratorEditorAdvanced>(
        editor->advancedButton,
        [&](EkSignalGeneratorEditorAdvanced& w) {
          auto* skew = dynamic_cast<EkTracker*>(FindById(&w, "Skew"));
          ASSERT_NE(skew, nullptr);
          // The slider runs from -1 to 1, so position 0.9 stores 2 * 0.9 - 1 = 0.8.
          skew->SetNormalizedValue(0.9, false);
        },
        [&](EkSignalGeneratorEditorAdvanced& w) {
          if (end == Ok) w.Buttons.first->OnClick(0, 0);
          if (end == Cancel) w.Buttons.second->OnClick(0, 0);
          if (end == Close) w.CloseWindowTree();
        });
    ASSERT_FALSE(live.empty());
    EXPECT_FALSE(SameWaveform(live.data(), before.data())) << end;
    EXPECT_NEAR(g.Operations.Skew, end == Ok ? 0.8 : 0.0, 1e-12) << end;
    EXPECT_TRUE(SameWaveform(end == Ok ? live.data() : before.data(), g.Waveform)) << end;
  }
}

TEST_F(SignalEditorTest, StateRestoresEveryParameterAndRefusesNonFiniteNumbers) {
  Build();
  EkSignalGenerator& g = editor->Edited();
  // The numbers used here are sums of powers of two, so they survive the way through text and can
  // be compared exactly.
  g.Shape = 7.25;
  g.EnvelopeDepth = 0.5;
  g.StepDepth = 0.25;
  g.Smoothness = 0.125;
  g.StepCount = 5;
  g.Steps[3] = 0.75f;
  g.CustomShape.Points[1]->y = 0.375;
  g.Operations.Skew = -0.5;
  g.Operations.HarmonicAmplitudes[2] = 0.5;
  g.Operations.HarmonicPhases[2] = 0.25;
  // The fields were written behind the editor's back, so it is brought up to date before saving
  // and before its waveform is compared.
  editor->Refresh();
  EkXmlItem saved(nullptr, "signal");
  EXPECT_TRUE(editor->SaveState(saved));
  ASSERT_NE(saved.FindSubItem("value"), nullptr);

  auto fresh = std::make_unique<EkSignalGenerator>();
  // Targets itself, so the second editor also works on a generator of its own and nothing but the
  // saved item links the two.
  fresh->Target = fresh.get();
  auto* other = new EkSignalGeneratorEditor(window.get(), "other", *fresh, false);
  other->LoadState(saved);
  EkSignalGenerator& h = other->Edited();
  EXPECT_EQ(h.Shape, 7.25);
  EXPECT_EQ(other->ShapeValue.Get(), 7.25);
  EXPECT_EQ(other->SmoothnessValue.Get(), 0.125);
  EXPECT_EQ(h.StepCount, 5);
  EXPECT_EQ(h.Steps[3], 0.75f);
  EXPECT_EQ(h.CustomShape.Points[1]->y, 0.375);
  EXPECT_EQ(h.Operations.HarmonicPhases[2], 0.25);
  EXPECT_TRUE(SameWaveform(g.Waveform, h.Waveform));

  const std::vector<float> before = WaveformOf(h);
  // The value 3 is valid and comes before the broken number. The shape must still be 7.25
  // afterwards: a state that fails anywhere is not applied in part.
  auto bad = ParseXml("<other><value value=\"3\"><Operations Skew=\"nan\"/></value></other>");
  EXPECT_EQ(ExceptionMessage([&] { other->LoadState(*bad); }), "Invalid number (nan) in attribute (Skew).");
  EXPECT_EQ(h.Shape, 7.25);
  EXPECT_EQ(h.Operations.Skew, -0.5);
  EXPECT_TRUE(SameWaveform(before.data(), h.Waveform));
  // fresh is a local and goes before the window does, so the editor bound to it is deleted first.
  delete other;
}

// ---- The preview.

class SignalPreviewTest : public SignalEditorTest {
 protected:
  // The editor's face alone, frame rectangle (0, 0, width - 1, height - 1).
  void PaintFace(EkTest::EkFixedStyleDrawer& drawer, int32_t width, int32_t height) {
    drawer.target.SetAll(EkColor{255, 255, 255, 255});
    drawer.colors[EkStdColor::Shape] = {0, 0, 0, 255};
    // The frame is set by hand, which makes the picture independent of the layout. Paint is called
    // on the editor alone, so its sliders do not appear.
    editor->frameRect = {0, 0, width - 1, height - 1};
    editor->Paint(&drawer);
  }
};

TEST_F(SignalPreviewTest, DrawsOneCycleOfTheDefaultSineAndOfASequence) {
  Build();
  int32_t w = 0, h = 0;
  editor->GetContentMinimalSize(w, h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 92);
  EkTest::EkFixedStyleDrawer sine(200, 92);
  PaintFace(sine, 200, 92);
  // The axis at mid = 45; the peak of the sine a quarter in, 4 pixels inside
  // the top margin of the face: y = (B - 4) - 2a = 86 - 80 = 6.
  EXPECT_LT(sine.GetPixel(100, 45).r, 255);
  EXPECT_LT(sine.GetPixel(5 + 48, 6).r, 255);
  EXPECT_EQ(sine.GetPixel(5 + 48, 3).r, 255);
  EXPECT_TRUE(EkTest::MatchesGolden(sine.target, "editors_signal_sine"));

  EkSignalGenerator& g = editor->Edited();
  // As in the depth test, the slider change below is what carries these steps into the waveform.
  // Their peak is 1, so they keep their values.
  g.StepCount = 4;
  const float steps[4] = {1.0f, -0.5f, 0.25f, -1.0f};
  std::copy(steps, steps + 4, g.Steps);
  editor->StepDepthSlider->SetNormalizedValue(1.0, false);
  Settle();
  EkTest::EkFixedStyleDrawer stepped(200, 92);
  PaintFace(stepped, 200, 92);
  EXPECT_TRUE(EkTest::MatchesGolden(stepped.target, "editors_signal_steps"));
}

TEST_F(SignalPreviewTest, SmallFacesDrawOnlyTheAxis) {
  Build();
  // A constant waveform of 1: any column drawn leaves the axis.
  EkSignalGenerator& g = editor->Edited();
  std::fill(g.Steps, g.Steps + EkSignalGenerator::MaxSteps, 1.0f);
  g.StepDepth = 1;
  // The fields were set directly and no slider moves here, so the waveform is computed by hand.
  g.Compute();
  struct Case {
    int32_t width, height;
    bool curve;
  } cases[] = {{10, 60, false}, {60, 11, false}, {11, 60, true}, {60, 12, true}};
  // Each limit is tried from both sides: a width of 10 leaves no column for the curve and 11 does;
  // a height of 11 is too low and 12 is enough.
  for (const Case& c : cases) {
    EkTest::EkFixedStyleDrawer drawer(c.width, c.height);
    PaintFace(drawer, c.width, c.height);
    // The row of the axis, for example (1 + 60 - 2) / 2 = 29 at height 60. Drawn pixels on any
    // other row belong to the curve.
    const int32_t mid = (1 + c.height - 2) / 2;
    int32_t off = 0;
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x)
        if (y != mid && drawer.GetPixel(x, y).r != 255) ++off;
    EXPECT_EQ(off > 0, c.curve) << c.width << " x " << c.height;
  }
}

TEST_F(SignalPreviewTest, ReadsNoSampleBeyondTheGuard) {
  Build();
  EkSignalGenerator& g = editor->Edited();
  EkTest::EkFixedStyleDrawer reference(200, 92);
  PaintFace(reference, 200, 92);
  // The work buffer is filled with NaN while the waveform is left alone. The picture must still
  // match the one of the plain sine, so painting may not depend on this buffer.
  std::fill(g.Work1, g.Work1 + EkSignalGenerator::Length, std::numeric_limits<float>::quiet_NaN());
  EkTest::EkFixedStyleDrawer poisoned(200, 92);
  PaintFace(poisoned, 200, 92);
  EXPECT_TRUE(EkTest::MatchesGolden(poisoned.target, "editors_signal_sine"));
}

TEST_F(SignalEditorTest, HelpNamesTheEditorWithoutUsageLines) {
  Build();
  EkXmlItem help(nullptr, "help");
  editor->StoreHelpInfo(help);
  EXPECT_EQ(editors_test::Attribute(help, "controlname"), "Signal-generator editor");
  // rfind with position 0 can match at the start only, so this tests for a prefix.
  EXPECT_EQ(editors_test::Attribute(help, "control").rfind("Signal-generator is an incredible way", 0), 0u);
  EXPECT_EQ(help.FindSubItem("controlitem"), nullptr);
}

// ---- The advanced settings window.

TEST_F(SignalEditorTest, AdvancedWindowBindsItsSlidersToTheOperations) {
  EkSignalGenerator& g = *source;
  // Built directly on the source, without the editor and without being shown; binding the sliders
  // needs neither.
  EkSignalGeneratorEditorAdvanced w(&g);
  EXPECT_EQ(w.GetID().Utf8(), "AdvancedShapeEditor");
  EXPECT_EQ(w.GetCaption().Utf8(), "Advanced settings");
  EXPECT_EQ(w.minClientSize.width, 300);
  EXPECT_FALSE(w.GetFlag(EkControlFlag::saveSubControlState));
  EXPECT_EQ(w.Buttons.second->GetID().Utf8(), "cancelbutton");
  auto* shape = FindById(&w, "Shape");
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->captionType, 2);
  EXPECT_EQ(shape->GetHelpText().Utf8(), "<name>Shape panel</name> contains paramters modifying shape of the signal.");

  // Skew, FullSkew and the amplitudes run from -1 to 1, so 0.75 stores 2 * 0.75 - 1 = 0.5. The
  // phases run from 0 to 1 and are shown in degrees, so 0.5 reads 180. The id's number less 2 is
  // the array index: "2" is entry 0 and "8phase" entry 6.
  struct Case {
    const char* slider;
    double position;
    const double* field;
    double stored;
    const char* text;
  } cases[] = {
      {"Skew", 0.0, &g.Operations.Skew, -1.0, "-100.0%"},
      {"FullSkew", 0.75, &g.Operations.FullSkew, 0.5, "50.0%"},
      {"Halve", 1.0, &g.Operations.Halve, 1.0, "100.0%"},
      {"2", 0.25, &g.Operations.HarmonicAmplitudes[0], -0.5, "-50.0%"},
      {"3phase", 1.0, &g.Operations.HarmonicPhases[1], 1.0, "360"},
      {"8phase", 0.5, &g.Operations.HarmonicPhases[6], 0.5, "180"},
  };
  for (const Case& c : cases) {
    auto* slider = dynamic_cast<EkTracker*>(FindById(&w, c.slider));
    ASSERT_NE(slider, nullptr) << c.slider;
    slider->SetNormalizedValue(c.position, false);
    // No events are run in between, so the slider must write to its field at once.
    EXPECT_NEAR(*c.field, c.stored, 1e-12) << c.slider;
    // Only the start of the text is compared, which leaves room for a unit after the number.
    EXPECT_EQ(slider->GetValue()->ToDisplayText().Utf8().rfind(c.text, 0), 0u)
        << c.slider << ": " << slider->GetValue()->ToDisplayText().Utf8();
    slider->ResetToDefault();
    EXPECT_EQ(*c.field, 0.0) << c.slider;
  }
}

TEST_F(SignalEditorTest, TransformGraphsTakeEditsOnlyWhileEnabled) {
  Build();
  EkSignalGenerator& g = editor->Edited();
  // The pointers lead into the edited generator and are used again after the window has closed, so
  // they need Cancel to restore the values in place.
  struct Case {
    const char* name;
    uint8_t* flag;
    EkEnvelope* envelope;
    const char* caption;
  } cases[] = {
      {"Transform", &g.Operations.TransformEnable, &g.Operations.Transform, "Shape transformation"},
      {"AmplitudeTransform", &g.Operations.AmplitudeTransformEnable, &g.Operations.AmplitudeTransform,
       "Amplitude transformation"},
  };
  for (const Case& c : cases) {
    const std::vector<float> before = WaveformOf(g);
    // Filled by the script below, and kept outside it so that it can be compared after the window
    // is gone.
    std::vector<float> drawnOff;
    const std::vector<float> switchedOn = RunWindow<EkSignalGeneratorEditorAdvanced>(
        editor->advancedButton,
        [&](EkSignalGeneratorEditorAdvanced& w) {
          auto* control = dynamic_cast<EkEnvelopeEditorControl*>(FindById(&w, c.name));
          ASSERT_NE(control, nullptr);
          EXPECT_EQ(control->GetCaption().Utf8(), c.caption);
          EXPECT_EQ(control->captionType, 1);
          EXPECT_EQ(control->graph.Envelope, c.envelope);
          // The control's own preset buttons come first; "Enabled" is the window's.
          EkCaptionButton* enabled = nullptr;
          for (int32_t i = 0; i < control->captionButtons.Count(); ++i)
            if (control->captionButtons[i]->name.Utf8() == "Enabled") enabled = control->captionButtons[i];
          ASSERT_NE(enabled, nullptr);
          // The button is tied to the generator's own flag through this pointer, so both show one
          // state.
          EXPECT_EQ(enabled->flagPointer, c.flag);
          // Off: the graph's editor is disabled, so a double click through
          // the window adds no point.
          EkGraphEditor* graph = control->graphEditor;
          EXPECT_FALSE(graph->IsEnabled());
          const EkRect& p = graph->plotRect;
          const EkPoint at = graph->GetAbsolutePosition();
          const int32_t points = c.envelope->Points.Count();
          // Aimed at the middle of the plot, 5 pixels below its top, and sent through the window,
          // where the disabled state of the editor takes effect.
          w.DispatchEvent(EkTest::MakeEvent(Ev::LeftDoubleClick, at.x + (p.left + p.right) / 2, at.y + p.top + 5));
          EXPECT_EQ(c.envelope->Points.Count(), points);
          // A transform drawn meanwhile is not applied while off ...
          c.envelope->Points.Last()->y = c.envelope == &g.Operations.Transform ? 0.5 : 0.25;
          control->graph.ChangedEvent.Post(EkControl::EventProcessor(), static_cast<EkObject*>(&control->graph));
          Settle();
          // Taken after the queue has run, so a transform wrongly applied while off would already
          // be in it.
          drawnOff = WaveformOf(g);
          // ... and applied at once when switched on.
          *c.flag = 1;
          // The flag alone changes nothing on screen. The click handler has to run as well, to
          // enable the graph's editor and bring the transform into the waveform.
          enabled->OnItemClick.Invoke(EkOnItemParams<EkCaptionButton*>{nullptr, control, enabled});
          EXPECT_TRUE(graph->IsEnabled());
        },
        [&](EkSignalGeneratorEditorAdvanced& w) { w.Buttons.second->OnClick(0, 0); });
    ASSERT_FALSE(switchedOn.empty()) << c.name;
    EXPECT_TRUE(SameWaveform(drawnOff.data(), before.data())) << c.name;
    EXPECT_FALSE(SameWaveform(switchedOn.data(), before.data())) << c.name;
    // Cancel takes back the switch as well as the drawn points, so the second case starts from an
    // unchanged generator.
    EXPECT_EQ(*c.flag, 0) << c.name;  // Cancel
    EXPECT_TRUE(SameWaveform(before.data(), g.Waveform)) << c.name;
  }
}

}  // namespace
