// What the graph editor paints: the label and grid rules measured on a plain
// bitmap, and goldens of the whole editor through the test style.
#include "editors/ek_graph.h"
#include "editors/ek_graph_editor.h"

#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "graph_test_util.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_render.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A rising line over the plot in the editor's mapping, and an info text
// when one is set.
class LineGraph : public EkGraph {
 public:
  // Takes the plot rectangle anew at each paint, so the line follows a resized editor. The
  // editor's info text is touched only when the test has set one.
  void Paint(EkGraphEditor* e, EkDrawer* drawer) override {
    const EkRect& p = e->plotRect;
    EkColor color;
    GetColor(color, e, drawer);
    drawer->MoveTo(p.left, p.bottom);
    drawer->LineTo(p.right, p.top, color, EkColorOp::Alphablend);
    if (!info.IsEmpty()) e->infoText = info;
  }
  EkString info;
};

// The text callback receives just the editor and the value, so the count has to be global. Tests
// reset it right before painting.
int g_labels = 0;
EkString CountingText(EkGraphEditor* editor, double value) {
  ++g_labels;
  return EkGraphEditor::DefaultValueText(editor, value);
}

class GraphPaintTest : public ::testing::Test {
 protected:
  GraphPaintTest() {
    host.style.colors[EkStdColor::Shape] = {0, 0, 0, 255};
    host.style.colors[EkStdColor::Blue] = {255, 0, 0, 255};
    // One font with fixed cells of 4 by 8 pixels replaces all the style's fonts, which makes text
    // widths predictable down to the pixel.
    for (EkFont*& f : host.style.fonts) f = &font;
    window = EkTest::MakeTestWindow("w", 320, 220);
    window->controlType = EkControlType::NoBackground;
    editor = EkTest::Place<EkGraphEditor>(window.get(), "graph", {0, 0, 299, 199});
    editor->AddGraph(&graph, true);
    window->ShowWindowTree();
  }
  // The editor resized so that its plot is width x height.
  void PlotSize(int32_t width, int32_t height) { ASSERT_TRUE(editors_test::SetPlotSize(editor, width, height)); }
  // The editor alone on a grey bitmap of its size.
  void PaintPlain(EkTest::EkFixedStyleDrawer& drawer) {
    // Mid grey leaves room on both sides, so lighter grid lines and darker text can each be told
    // from the background by comparing with 128.
    drawer.target.SetAll(EkColor{128, 128, 128, 255});
    drawer.fonts.fill(&font);
    drawer.colors[EkStdColor::Blue] = {255, 0, 0, 255};
    editor->Paint(&drawer);
  }
  // The window's tree on grey (the grid is the shape colour inverted).
  EkBitmap Render() { return EkTest::RenderWindowTree(window.get(), &host.style, EkColor{0x80, 0x80, 0x80, 0xFF}); }

  EkTest::EkTestControlHost host;
  EkTest::EkFontDouble font{4, 8};
  std::unique_ptr<EkWindow> window;
  EkGraphEditor* editor = nullptr;
  LineGraph graph;
};

TEST_F(GraphPaintTest, VerticalGridLinesFallEveryThirtySecondOfAWidePlot) {
  PlotSize(241, 120);
  EkTest::EkFixedStyleDrawer drawer(editor->sizex, editor->sizey);
  // The graph's line would cross the measured row as ink, so it is hidden.
  graph.flags &= ~EkGraph::kVisible;
  PaintPlain(drawer);
  const EkRect& p = editor->plotRect;
  std::vector<int32_t> expected, majors, found, foundMajors;
  for (int32_t j = 1; j < 32; ++j) {
    expected.push_back(p.left + (j * 241) / 32);
    if (j % 4 == 0) majors.push_back(p.left + (j * 241) / 32);
  }
  EXPECT_EQ(expected.front(), p.left + 7);
  // The row must not coincide with a horizontal grid line, which would make all its columns count
  // as found.
  const int32_t row = p.top + 1;
  for (int32_t x = p.left + 1; x <= p.right; ++x) {
    uint8_t r = drawer.GetPixel(x, row).r;
    if (r != 128) found.push_back(x);
    // White at alpha 25 turns 128 into about 140 and at alpha 80 into about 168, so a limit of 148
    // separates minor from major lines.
    if (r > 128 + 20) foundMajors.push_back(x);  // alpha 80 lightens more than 25
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(foundMajors, majors);
}

TEST_F(GraphPaintTest, NarrowPlotsShowOnlyTheEndLabels) {
  struct Case {
    // The limits are 120 pixels of width and 60 of height: one pixel less leaves the two end
    // labels, and from the limit on a middle label joins them.
    int32_t width, height, xLabels, yLabels;
  } cases[] = {{241, 120, 5, 5}, {119, 120, 2, 5}, {120, 59, 3, 2}, {120, 60, 3, 3}};
  editor->xValueText = CountingText;
  for (const Case& c : cases) {
    PlotSize(c.width, c.height);
    EkTest::EkFixedStyleDrawer drawer(editor->sizex, editor->sizey);
    g_labels = 0;
    // One axis is counted at a time, with the labels of the other switched off and its callback
    // set to the default.
    editor->SetOption(EkGraphEditor::kYLabels, false);
    PaintPlain(drawer);
    EXPECT_EQ(g_labels, c.xLabels) << c.width;
    editor->yValueText = CountingText;
    editor->xValueText = EkGraphEditor::DefaultValueText;
    editor->SetOption(EkGraphEditor::kYLabels, true);
    editor->SetOption(EkGraphEditor::kXLabels, false);
    // Switching the label options can change the room left for the plot, so its size is set again
    // before the second count.
    PlotSize(c.width, c.height);
    g_labels = 0;
    PaintPlain(drawer);
    EXPECT_EQ(g_labels, c.yLabels) << c.height;
    // Puts the options and callbacks back to what the first half of the next pass expects.
    editor->SetOption(EkGraphEditor::kXLabels, true);
    editor->xValueText = CountingText;
    editor->yValueText = EkGraphEditor::DefaultValueText;
  }
}

EkString TwelveCharacters(EkGraphEditor*, double) { return EkString("twelvelabels"); }

TEST_F(GraphPaintTest, XLabelsThatWouldOverlapAreThinnedOut) {
  // 48-pixel labels on a 241-pixel axis: four intervals of 60 would overlap.
  PlotSize(241, 120);
  editor->SetOption(EkGraphEditor::kYLabels, false);
  editor->xValueText = TwelveCharacters;
  EkTest::EkFixedStyleDrawer drawer(editor->sizex, editor->sizey);
  PaintPlain(drawer);
  const EkRect& p = editor->plotRect;
  // The runs of columns with ink below the plot.
  std::vector<std::pair<int32_t, int32_t>> runs;
  // Collects the columns below the plot that contain ink. A column directly after the previous one
  // extends the run, and a gap starts a new one, so touching labels would merge into one run that
  // is too wide.
  for (int32_t x = 0; x < editor->sizex; ++x) {
    bool ink = false;
    for (int32_t y = p.bottom + 2; y < editor->sizey; ++y) ink = ink || drawer.GetPixel(x, y).r != 128;
    if (!ink) continue;
    if (runs.empty() || x > runs.back().second + 1)
      runs.push_back({x, x});
    else
      runs.back().second = x;
  }
  ASSERT_GE(runs.size(), 3u);
  for (size_t i = 1; i < runs.size(); ++i) EXPECT_GE(runs[i].first - runs[i - 1].second - 1, 4) << i;
  // Twelve characters of 4 pixels make 48, so a cut or merged label fails here.
  for (const auto& run : runs) EXPECT_EQ(run.second - run.first + 1, 48);
}

TEST_F(GraphPaintTest, InfoBoxKeepsInsideThePlot) {
  PlotSize(200, 100);
  const EkRect& p = editor->plotRect;
  struct Case {
    EkPoint at;
    EkRect box;
  } cases[] = {
      {{p.left + 10, p.top + 50}, {p.left + 30, p.top + 40, p.left + 59, p.top + 59}},
      {{p.right - 10, p.top + 50}, {p.right - 61, p.top + 40, p.right - 30, p.top + 59}},
      {{p.left + 10, p.top}, {p.left + 30, p.top + 1, p.left + 59, p.top + 20}},
      {{p.left + 10, p.bottom}, {p.left + 30, p.bottom - 22, p.left + 59, p.bottom - 1}},
  };
  // The box starts 20 pixels right of the pointer and is centred on its height: from 10 + 20 = 30
  // to 59 across and from 50 - 10 = 40 to 59 down. Near the right edge it would end at right + 39,
  // so it goes to the left side, ending 20 pixels before the pointer. Near the top or bottom it is
  // pushed inside the frame.
  for (const Case& c : cases) EXPECT_EQ(editor->PlaceInfoBox(c.at, {30, 20}), c.box) << c.at.x << "," << c.at.y;
}

TEST_F(GraphPaintTest, GoldenEditorWithAGraph) { EXPECT_TRUE(EkTest::MatchesGolden(Render(), "editors_graph_editor")); }

TEST_F(GraphPaintTest, GoldenZoomRectangleBeingDragged) {
  const EkRect& p = editor->plotRect;
  EkPoint at = editor->GetAbsolutePosition();
  // Alt with the left button starts the zoom rectangle. No button release follows, so the
  // rectangle is still being dragged when the window is rendered.
  editor->OnEvent(
      EkTest::MakeEvent(EkSystemEvent::LeftDown, at.x + p.left + 40, at.y + p.top + 30, 0, 0, EkSystemEvent::AltKey));
  editor->OnEvent(EkTest::MakeEvent(EkSystemEvent::MouseMove, at.x + p.left + 120, at.y + p.top + 100, 0, 0,
                                    EkSystemEvent::LeftButton));
  EXPECT_TRUE(EkTest::MatchesGolden(Render(), "editors_graph_zoom_rectangle"));
}

TEST_F(GraphPaintTest, GoldenInfoBoxFlippedAtTheRightEdge) {
  graph.info = "x 1.0\ny 2.0";
  const EkRect& p = editor->plotRect;
  EkPoint at = editor->GetAbsolutePosition();
  // No mouse event is sent; painting uses the pointer's screen position. At 15 pixels from the
  // right edge the box has no room on the right.
  host.windowSystem.screenMouse = {at.x + p.right - 15, at.y + p.top + 60};
  EXPECT_TRUE(EkTest::MatchesGolden(Render(), "editors_graph_info_box"));
}

}  // namespace
