// The bar graph (mapping, clamping, painting) and the step-sequencer window
// run modally with scripted input, its presets and the preset payload reader.
#include "editors/ek_step_sequencer.h"

#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "editors/ek_graph_editor.h"
#include "editors_test_util.h"
#include "raster/ek_drawer_style.h"
#include "streams/ek_xml_item.h"
#include "graph_test_util.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "widgets/dialogs/ek_text_dialog.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_value_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Ev = EkSystemEvent;
using Bars = EkBarGraph<EkStepSequencerGraphBase>;

// Clicks on a bar graph and paints it, then drives the step-sequencer window that shows such bars
// over a count and an array owned by the caller. BarGraphTest sends mouse events straight to a
// graph editor and checks the bound floats or the painted pixels. StepSequencerTest queues scripts
// that act as the user while a modal window is open, so a script has to be pushed before the call
// that opens the window. Graph and window hold pointers to count and values, so edits show there
// at once. Notifications are posted instead, and the tests run the host's queue before they read
// what Senders recorded.
struct Senders : EkEventTarget {
  void Changed(EkOnNotifyParams& p) { senders.push_back(p.sender); }
  std::vector<EkObject*> senders;
};

// An editor without zoomers whose plot is set by PlotSize, showing bars over
// the range -1..1.
class BarGraphTest : public ::testing::Test {
 protected:
  // The graph reads count and values through pointers, so a test can change either member and the
  // next press or paint uses it.
  BarGraphTest() {
    host.style.colors[EkStdColor::Shape] = {0, 0, 0, 255};
    window = EkTest::MakeTestWindow("w", 400, 300);
    editor = EkTest::Place<EkGraphEditor>(window.get(), "graph", {0, 0, 299, 199});
    editor->SetOption(EkGraphEditor::kXZoomable | EkGraphEditor::kYZoomable, false);
    for (float& v : values) v = 0.0f;
    bars.values = values;
    bars.count = &count;
    bars.minimum = -1.0;
    bars.maximum = 1.0;
    editor->AddGraph(&bars, true);
    window->ShowWindowTree();
    PlotSize(160, 100);
  }
  // ASSERT_TRUE needs a function that returns void, so the constructor goes through this helper. A
  // failure leaves only this function; the caller runs on.
  void PlotSize(int32_t width, int32_t height) { ASSERT_TRUE(editors_test::SetPlotSize(editor, width, height)); }
  // Takes x and y in the editor's own coordinates, as plotRect has them. The result is the
  // editor's answer: 1 for handled, 0 for passed on.
  int32_t Press(int32_t x, int32_t y, int32_t type = Ev::LeftDown, uint8_t modifiers = 0) {
    EkPoint at = editor->GetAbsolutePosition();
    return editor->OnEvent(EkTest::MakeEvent(type, at.x + x, at.y + y, 0, 0, modifiers));
  }
  // The editor alone, painted on white.
  void Paint(EkTest::EkFixedStyleDrawer& drawer) {
    drawer.target.SetAll(EkColor{255, 255, 255, 255});
    drawer.fonts.fill(&font);
    drawer.colors[EkStdColor::Shape] = {0, 0, 0, 255};
    editor->SetOption(EkGraphEditor::kXLabels | EkGraphEditor::kYLabels | EkGraphEditor::kAxisLines, false);
    editor->xGridSubdivisions = editor->yGridSubdivisions = 0;
    // Set again after the labels and axis lines are switched off, so that the tests can count
    // pixels on a plot of exactly 160 x 100.
    PlotSize(160, 100);
    editor->Paint(&drawer);
  }

  EkTest::EkTestControlHost host;
  EkTest::EkFontDouble font{4, 8};
  std::unique_ptr<EkWindow> window;
  EkGraphEditor* editor = nullptr;
  float values[32];
  int32_t count = 8;
  Bars bars;
};

// Eight bars in 30 pixels are 3.75 pixels each, just under the limit. Column 5 would fall in bar 1
// (5 / 3.75 = 1.33), so values[1] is the one checked.
TEST_F(BarGraphTest, BarsNarrowerThanFourPixelsDrawAndTakeNothing) {
  PlotSize(30, 100);
  const EkRect& p = editor->plotRect;
  EXPECT_EQ(Press(p.left + 5, p.top + 5), 0);
  EXPECT_EQ(values[1], 0.0f);
  EkTest::EkFixedStyleDrawer drawer(editor->sizex, editor->sizey);
  drawer.target.SetAll(EkColor{255, 255, 255, 255});
  values[0] = 1.0f;
  bars.Paint(editor, &drawer);
  for (int32_t x = p.left; x <= p.right; ++x) EXPECT_EQ(drawer.GetPixel(x, p.top + 2).r, 255) << x;
}

TEST_F(BarGraphTest, ClicksSetTheBarUnderThePointerClampedToTheRange) {
  const EkRect& p = editor->plotRect;  // 160 wide: bars of 20 pixels
  Senders sink;
  bars.OnGraphChanged.Connect(&sink, &Senders::Changed);
  struct Case {
    int32_t x, y;
    int32_t bar;  // -1: nothing changes
    float value;
  } cases[] = {
      {p.left + 5, p.top - 30, 0, 1.0f},       // above the plot
      {p.left + 45, p.bottom + 30, 2, -1.0f},  // below it
      {p.left + 25, p.top, 1, 1.0f},           // the top row is the maximum
      {p.right + 10, p.top + 10, -1, 0.0f},    // right of the plot: handled, no change
      {p.left - 19, p.top + 50, 0, 0.0f},      // less than a bar left of it: bar 0
  };
  // The column divided by 20 and cut towards zero gives the bar: 45 gives 2, and -19 gives 0
  // because -0.95 is cut to 0. Ten past the right edge is column 169, which gives 8, one beyond
  // the last bar.
  for (const Case& c : cases) {
    float before[32];
    std::copy(values, values + 32, before);
    EXPECT_EQ(Press(c.x, c.y), 1) << c.x;
    if (c.bar < 0) {
      EXPECT_TRUE(std::equal(values, values + 32, before)) << c.x;
    } else {
      // One of the 100 rows stands for about 0.02 of the range, so the tolerance is about half a
      // row: row 50 may give 0 or about -0.01.
      EXPECT_NEAR(values[c.bar], c.value, 0.011) << c.x;
    }
  }
  host.queue.ProcessEvents();
  // Four of the five presses set a bar; the one right of the plot posts nothing although it was
  // handled.
  EXPECT_EQ(sink.senders.size(), 4u);
  EXPECT_EQ(sink.senders[0], static_cast<EkObject*>(&bars));

  // Moves edit only with the left button held; other buttons pass.
  values[3] = 0.0f;
  EXPECT_EQ(Press(p.left + 65, p.top, Ev::MouseMove), 0);
  EXPECT_EQ(values[3], 0.0f);
  EXPECT_EQ(Press(p.left + 65, p.top, Ev::MouseMove, Ev::LeftButton), 1);
  EXPECT_EQ(values[3], 1.0f);
  EXPECT_EQ(Press(p.left + 65, p.bottom, Ev::RightDown), 0);
}

TEST_F(BarGraphTest, BarsRiseAndFallFromTheBaseLine) {
  count = 2;
  values[0] = 0.5f;
  values[1] = -0.5f;
  EkTest::EkFixedStyleDrawer drawer(210, 130);
  Paint(drawer);
  const EkRect& p = editor->plotRect;  // 160 x 100: bars of 80, the base line at the middle
  // Zero is the middle of -1..1, so 0.5 covers a quarter of the 100 rows, 25 above this line, and
  // -0.5 as many below. Samples 10 rows away lie well inside.
  const int32_t middle = p.bottom - 50;
  // Inside the first bar above the middle line, inside the second below it.
  EXPECT_NEAR(drawer.GetPixel(p.left + 40, middle - 10).r, 255 - 100, 1);
  EXPECT_EQ(drawer.GetPixel(p.left + 40, middle + 10).r, 255);
  // Black blended over white at alpha a leaves 255 - a, so the two bars are expected with
  // different fills, 100 and 80, give or take rounding.
  EXPECT_NEAR(drawer.GetPixel(p.left + 120, middle + 10).r, 255 - 80, 1);
  EXPECT_EQ(drawer.GetPixel(p.left + 120, middle - 10).r, 255);
  EXPECT_EQ(drawer.GetPixel(p.left, middle - 10).r, 0);  // outline while interactive
  EXPECT_TRUE(EkTest::MatchesGolden(drawer.target, "editors_bar_graph"));
}

// Scaled to pixels, 1e30 is far outside int32_t, and converting such a number or a NaN to an
// integer is undefined in C++, so both have to be dealt with before the conversion.
TEST_F(BarGraphTest, HugeValuesAreDrawnToThePlotEdge) {
  count = 2;
  values[0] = 1e30f;
  values[1] = std::nanf("");
  EkTest::EkFixedStyleDrawer drawer(250, 150);
  Paint(drawer);
  const EkRect& p = editor->plotRect;
  EXPECT_NEAR(drawer.GetPixel(p.left + 40, p.top + 1).r, 255 - 100, 1);
  EXPECT_EQ(drawer.GetPixel(p.left + 40, p.top).r, 0);
  EXPECT_EQ(drawer.GetPixel(p.left + 120, p.top + 10).r, 255);  // NaN sits on the base line
}

// ---- The window.

class StepSequencerTest : public ::testing::Test {
 protected:
  StepSequencerTest() {
    for (int32_t i = 0; i < 32; ++i) values[i] = static_cast<float>(i) / 64.0f;
  }
  // A press at the given normalised height over bar i of the window's editor.
  static void SetBar(EkStepSequencerEditor& w, int32_t i, int32_t yFromTop) {
    EkGraphEditor* e = w.graphEditor;
    const EkRect& p = e->plotRect;
    // The bar width follows the current count, and the press aims at the middle of the bar, away
    // from its neighbours. With 160 columns and 8 steps, bar 5 is pressed at column 110.
    double b = (p.right - p.left + 1) / double(*w.count);
    EkPoint at = e->GetAbsolutePosition();
    e->OnEvent(EkTest::MakeEvent(Ev::LeftDown, at.x + p.left + int32_t((i + 0.5) * b), at.y + p.top + yFromTop));
  }
  // Steps the slider as its keys and wheel do.
  static void SetCount(EkStepSequencerEditor& w, int32_t n) {
    // The longest way, from 2 to 32, takes 30 steps, so 40 tries are enough, and a slider that
    // stops moving cannot hang the test.
    for (int32_t guard = 0; *w.count != n && guard < 40; ++guard)
      w.countSlider->StepValue(n > *w.count ? 1 : -1, false);
    ASSERT_EQ(*w.count, n);
  }

  EkTest::EkTestControlHost host;
  int32_t count = 8;
  float values[32];
};

TEST_F(StepSequencerTest, BuildsTheWindowOverTheCallersSteps) {
  EkStepSequencerEditor w("steps", "Steps", &count, values);
  EXPECT_EQ(w.minimum, -1.0);
  EXPECT_EQ(w.maximum, 1.0);
  EXPECT_EQ(w.GetFlag(EkControlFlag::saveSubControlState), false);
  EXPECT_EQ(w.captionType, 2);
  EXPECT_EQ(w.captionFlags, 8);
  EXPECT_EQ(w.graphEditor->GetID().Utf8(), "graph");
  EXPECT_EQ(w.graphEditor->minClientSize, (EkSize{300, 200}));
  EXPECT_FALSE(w.graphEditor->HasOption(EkGraphEditor::kXZoomable));
  EXPECT_EQ(w.graphEditor->xmax, 1.0);
  EXPECT_EQ(w.countSlider->GetID().Utf8(), "Count");
  EXPECT_EQ(w.presets.typeName.Utf8(), "StepSequence");
  EXPECT_EQ(w.okButton->GetID().Utf8(), "okbutton");
  EXPECT_EQ(w.cancelButton->GetID().Utf8(), "cancelbutton");
  EkXmlItem help(nullptr, "help");
  w.graphEditor->StoreHelpInfo(help);
  EXPECT_EQ(help.FindSubItem("controlitem"), nullptr);  // zoom off: no zoom lines
}

TEST_F(StepSequencerTest, EditsPostTheWindowChangeAndOkKeepsThem) {
  EkStepSequencerEditor w("steps", "Steps", &count, values);
  Senders sink;
  w.OnChanged.Connect(&sink, &Senders::Changed);
  host.windowSystem.modalScripts.push_back([&](EkWindowClient*) {
    SetBar(w, 5, 0);
    EXPECT_EQ(values[5], 1.0f);
    SetCount(w, 4);
    host.queue.ProcessEvents();
    SetCount(w, 8);
    host.queue.ProcessEvents();
    w.okButton->OnClick(0, 0);
  });
  EXPECT_EQ(w.ShowModal(nullptr), 1);
  ASSERT_GE(sink.senders.size(), 3u);
  // The window is both a Bars and an EkControl, so the inner cast picks the base whose EkObject
  // pointer is compared: a bar edit names the graph as its sender, a count change the window.
  EXPECT_EQ(sink.senders[0], static_cast<EkObject*>(static_cast<Bars*>(&w)));
  EXPECT_EQ(sink.senders[1], static_cast<EkObject*>(static_cast<EkControl*>(&w)));
  EXPECT_EQ(count, 8);
  EXPECT_EQ(values[5], 1.0f);  // hidden at 4 steps, kept
  EXPECT_EQ(values[6], 6 / 64.0f);
}

TEST_F(StepSequencerTest, CancelRestoresTheStepsAsHandedIn) {
  // Starts inside, below and above the range of 2 to 32. The constructor writes the clamped count
  // to the caller, so Cancel has to bring back the 1 or 40 from before the clamping.
  for (int32_t start : {8, 1, 40}) {
    count = start;
    float before[32];
    std::copy(values, values + 32, before);
    EkStepSequencerEditor w("steps", "Steps", &count, values);
    EXPECT_EQ(count, std::clamp(start, 2, 32));
    host.windowSystem.modalScripts.push_back([&](EkWindowClient*) {
      SetBar(w, 0, 0);
      SetCount(w, 3);
      w.cancelButton->OnClick(0, 0);
    });
    EXPECT_EQ(w.ShowModal(nullptr), 2);
    EXPECT_EQ(count, start);
    EXPECT_TRUE(std::equal(values, values + 32, before));
  }
}

TEST_F(StepSequencerTest, PresetsClampTheCountAndRefuseNonFiniteSteps) {
  EkStepSequencerEditor w("steps", "Steps", &count, values);
  struct Case {
    const char* xml;
    int32_t count;
    float item3;
    const char* error;
  } cases[] = {
      {"<preset Count=\"40\" Item3=\"0.5\"/>", 32, 0.5f, ""},
      {"<preset Count=\"1\"/>", 2, 0.0f, ""},
      {"<preset Item3=\"-0.25\"/>", 2, -0.25f, ""},
      {"<preset Count=\"5\" Item3=\"nan\"/>", 2, -0.25f, "Invalid number (nan) in attribute (Item3)."},
      {"<preset Count=\"x\" Item3=\"0.75\"/>", 2, 0.75f, ""},
  };
  // The cases share one window, so each starts from what the one before left. A missing Item3
  // turns 0.5 into 0. The refused nan leaves the count at 2 and the step at -0.25, so nothing is
  // stored before the numbers are checked. An unreadable Count raises no error and gives 2.
  for (const Case& c : cases) {
    auto doc = editors_test::ParseXml(c.xml);
    std::string error = editors_test::ExceptionMessage([&] { w.LoadPreset(*doc); });
    EXPECT_EQ(error, *c.error != 0 ? c.error : "<no exception>") << c.xml;
    EXPECT_EQ(count, c.count) << c.xml;
    EXPECT_EQ(values[3], c.item3) << c.xml;
  }
  // This is 31 / 64, exact in binary, so its decimal text is exact too. Step 31 is hidden at a
  // count of 2 and is saved all the same.
  values[31] = 0.484375f;
  EkXmlItem saved(nullptr, "preset");
  EXPECT_TRUE(w.SavePreset(saved, 3, &w, true));  // replacing: no name asked
  EXPECT_EQ(editors_test::Attribute(saved, "Count"), "2");
  EXPECT_EQ(editors_test::Attribute(saved, "Item31"), "0.484375");
  EXPECT_TRUE(w.presets.ApplyPreset(saved));
}

}  // namespace

namespace {

TEST_F(StepSequencerTest, ANewPresetIsNamedFirstAndTheWindowCarriesThePresetButtons) {
  EkStepSequencerEditor w("steps", "Steps", &count, values);
  std::vector<std::string> names;
  for (EkCaptionButton* b : w.captionButtons) names.push_back(b->name.Utf8());
  EXPECT_EQ(names, (std::vector<std::string>{"presetbutton", "presetprevious", "presetnext"}));
  EXPECT_EQ(w.presets.presetButton, w.captionButtons[0]);
  EXPECT_EQ(w.captionButtons[0]->content->text.Utf8(), "Presets");

  struct Case {
    const char* typed;  // null: cancelled
    bool saved;
  };
  for (const Case& c : {Case{"Groove", true}, Case{nullptr, false}}) {
    std::string initial;
    // The name prompt is itself a modal window, so the script receives it as its client. The
    // locals of this iteration are captured by reference, so the script has to run within
    // SavePreset below.
    host.windowSystem.modalScripts.push_back([&](EkWindowClient* client) {
      auto* prompt = dynamic_cast<EkEditTextDialog*>(client);
      ASSERT_NE(prompt, nullptr);
      initial = prompt->editor->GetText().Utf8();
      if (c.typed != nullptr) prompt->editor->SetText(c.typed);
      client->SetModalResult(c.typed != nullptr ? EkModalValue::Ok : EkModalValue::Cancel);
    });
    EkXmlItem preset(nullptr, "preset");
    EXPECT_EQ(w.SavePreset(preset, 3, &w, false), c.saved);
    EXPECT_EQ(initial, "Preset 4");
    // A cancelled prompt leaves the item as it was: neither the name nor the Count is written.
    EXPECT_EQ(editors_test::Attribute(preset, "name"), c.saved ? "Groove" : "<none>");
    EXPECT_EQ(preset.HasAttribute("Count"), c.saved);
  }
}

}  // namespace
