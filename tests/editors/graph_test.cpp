// The graph base (colour rule, marker rectangle, clip scope, overlay
// painters) and the graph editor (geometry, grid, zoom input, snapping,
// state, help, cursors), on the headless host with the test style.
#include "editors/ek_graph.h"
#include "editors/ek_graph_editor.h"

#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "streams/ek_xml_item.h"
#include "graph_test_util.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "widgets/ek_zoomer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Ev = EkSystemEvent;
using EkTest::MakeEvent;

// A graph that records what the editor asks of it.
class TestGraph : public EkGraph {
 public:
  void Paint(EkGraphEditor*, EkDrawer*) override { ++paints; }
  int32_t OnMouse(EkGraphEditor*, const EkSystemEvent& event) override {
    // Types numbered above Character still get an answer but leave no trace in events, so the
    // lists the tests compare hold only the lower-numbered types.
    if (event.type <= Ev::Character) events.push_back(event.type);
    return handles ? 1 : 0;
  }
  int32_t GetCursor(EkGraphEditor*, int32_t, int32_t, int32_t) override { return cursor; }
  // Keeps right - left, one less than the number of plot columns, because both edges belong to the
  // rectangle. It stays -1 until the editor calls in with a plot.
  void UpdateTransform(EkGraphEditor* editor) override { plotWidth = editor->plotRect.right - editor->plotRect.left; }
  bool SaveXml(EkXmlItem& item) override {
    item.SetAttribute("v", EkString(std::to_string(value).c_str()));
    return true;
  }
  // A missing attribute reads as -1, a value no test stores, so a load without "v" can be told
  // from no load at all. Text that is not a number makes std::stoi throw.
  void LoadXml(EkXmlItem& item) override { value = std::stoi(item.GetAttribute("v", "-1").Utf8()); }
  // The parent argument hangs the new item into help, where the help test finds it again by
  // iterating; no pointer is kept here.
  void GetHelpText(EkXmlItem& help) override { new EkXmlItem(&help, "controlitem", "graph help"); }

  int paints = 0;
  std::vector<int32_t> events;
  bool handles = false;
  // With -1 the graph has no wish and HitTest goes on to the modifier keys; the cursor test shows
  // another value, 6, being returned as it is.
  int32_t cursor = -1;
  int32_t plotWidth = -1;
  int value = 0;
};

// ---- Graph base.

TEST(GraphBase, ColorScalesAlphaByOpacityAndNeverReachesZero) {
  EkTest::EkFixedStyleDrawer drawer(4, 4);
  drawer.colors[EkStdColor::Shape] = {10, 20, 30, 200};
  // An empty own colour falls back to the style's Shape colour. The alpha is scaled and cut, not
  // rounded: 200 * 0.5 gives 100 and 101 * 0.5 gives 50. Opacity 2 stays at 255, and opacity 0 or
  // -1 ends at alpha 1 instead of 0.
  struct Case {
    EkColor own;
    float opacity;
    EkColor expected;
  } cases[] = {
      {{}, 0.5f, {10, 20, 30, 100}},          {{}, 0.0f, {10, 20, 30, 1}},
      {{1, 2, 3, 255}, 2.0f, {1, 2, 3, 255}}, {{1, 2, 3, 100}, -1.0f, {1, 2, 3, 1}},
      {{1, 2, 3, 101}, 0.5f, {1, 2, 3, 50}},
  };
  for (const Case& c : cases) {
    EkGraph graph;
    graph.ownColor = c.own;
    graph.opacity = c.opacity;
    EkColor out;
    graph.GetColor(out, nullptr, &drawer);
    EXPECT_EQ(out.r, c.expected.r);
    EXPECT_EQ(out.b, c.expected.b);
    EXPECT_EQ(out.a, c.expected.a) << c.opacity;
  }
  EkGraph graph;
  double r[4];
  graph.GetRange(&r[0], &r[1], &r[2], &r[3]);
  EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{0, 1, 0, 1}));
  EXPECT_EQ(graph.flags, 0x03u);
  EXPECT_EQ(graph.OnMouse(nullptr, Ev{}), 0);
  EXPECT_EQ(graph.GetCursor(nullptr, 0, 0, 0), -1);
}

TEST(GraphBase, MarkerRectangleIsTheSameForEveryCornerOrder) {
  std::vector<uint32_t> first;
  // One rectangle, columns 2 to 9 and rows 3 to 7, given as x, y, x, y from each of its four
  // corners in turn.
  const int32_t corners[4][4] = {{2, 3, 9, 7}, {9, 7, 2, 3}, {2, 7, 9, 3}, {9, 3, 2, 7}};
  for (const auto& c : corners) {
    // Each order paints on a new white target. The fill is translucent, so a second pass over the
    // same pixels would darken them and the comparison would fail.
    EkTest::EkFixedStyleDrawer drawer(12, 10);
    drawer.target.SetAll(EkColor{255, 255, 255, 255});
    // The fields run blue, green, red, alpha, so this is opaque blue. On white it shows in the red
    // channel: 0 on the outline and 255 where nothing is painted.
    drawer.colors[EkStdColor::Blue] = {255, 0, 0, 255};
    EkGraph::FillRectWithBorder(&drawer, c[0], c[1], c[2], c[3], EkStdColor::Blue);
    std::vector<uint32_t> pixels = editors_test::Pixels(drawer);
    if (first.empty()) {
      first = pixels;
      EkColor edge = drawer.GetPixel(2, 3), inside = drawer.GetPixel(5, 5), outside = drawer.GetPixel(1, 3);
      EXPECT_EQ(edge.r, 0);                // opaque outline
      // (256 * 50) >> 8 is 50, so the fill takes 50 of the 255 red levels away from white and
      // leaves about 205.
      EXPECT_NEAR(inside.r, 255 - 50, 1);  // fill alpha ((255 + 1) * 50) >> 8
      EXPECT_EQ(outside.r, 255);
    } else {
      EXPECT_EQ(pixels, first);
    }
  }
}

TEST(GraphBase, ClipScopeIntersectsAndRestores) {
  EkTest::EkFixedStyleDrawer drawer(20, 20);
  drawer.target.SetAll(EkColor{255, 255, 255, 255});
  drawer.SetClipRect({0, 0, 9, 9});
  {
    // With true the rectangle is intersected with the current clip. Columns and rows 12 to 15
    // share nothing with 0 to 9, so the result is empty, which shows as edges that have crossed
    // over.
    EkDrawerClipScope scope(&drawer, {12, 12, 15, 15}, true);
    EkRect clip = drawer.GetClipRect();
    EXPECT_TRUE(clip.left > clip.right || clip.top > clip.bottom);
    drawer.FillRectangle(0, 0, 19, 19, {0, 0, 0, 255}, EkColorOp::Copy);
    {
      // With false the rectangle replaces the clip, so it comes out whole even though the clip
      // around it is empty.
      EkDrawerClipScope inner(&drawer, {12, 12, 15, 15}, false);
      EXPECT_EQ(drawer.GetClipRect(), (EkRect{12, 12, 15, 15}));
    }
  }
  // The scopes end in reverse order, inner first, so the clip that was there before the outer one
  // is back by now.
  EXPECT_EQ(drawer.GetClipRect(), (EkRect{0, 0, 9, 9}));
  // The clip is opened to the full target before reading. Pixel (13, 13) lies in the scope's
  // rectangle and (5, 5) in the first clip, so a fill that had ignored the empty intersection for
  // either would show.
  drawer.SetClipRect({0, 0, 19, 19});
  EXPECT_EQ(drawer.GetPixel(13, 13).r, 255);  // nothing was drawn through the empty clip
  EXPECT_EQ(drawer.GetPixel(5, 5).r, 255);
}

// ---- Graph editor.

// A shown 400 x 300 window holding a 300 x 200 editor at (10, 10).
class GraphEditorTest : public ::testing::Test {
 protected:
  // The position's edges are inclusive, so 10 to 309 is 300 pixels. The graph is added before the
  // window is shown, and the tests then read plotRect without laying anything out themselves.
  GraphEditorTest() {
    host.style.colors[EkStdColor::Shape] = {0, 0, 0, 255};
    window = EkTest::MakeTestWindow("w", 400, 300);
    editor = EkTest::Place<EkGraphEditor>(window.get(), "graph", {10, 10, 309, 209});
    editor->AddGraph(&graph, true);
    window->ShowWindowTree();
  }
  // An event at control coordinates (x, y).
  int32_t Send(int32_t type, int32_t x, int32_t y, uint8_t modifiers = 0) {
    // Events carry absolute positions, so the control's own are shifted first. OnEvent is called
    // on the editor directly, without the window's routing, and its result tells whether the event
    // was handled.
    Ev e = MakeEvent(type, x + editor->absolutePosition.x, y + editor->absolutePosition.y, 0, 0, modifiers);
    return editor->OnEvent(e);
  }
  int32_t Wheel(int32_t delta) {
    // The pointer is put 10 pixels inside the plot's top left corner, so that the wheel turns over
    // the plot and not over the labels.
    Ev e = MakeEvent(Ev::MouseWheel, editor->plotRect.left + 10 + editor->absolutePosition.x,
                     editor->plotRect.top + 10 + editor->absolutePosition.y);
    e.wheelDelta = delta;
    return editor->OnEvent(e);
  }
  int32_t Key(int32_t type, int32_t code, int32_t character = 0) {
    Ev e = MakeEvent(type, 0, 0, code);
    e.character = character;
    return editor->OnEvent(e);
  }
  // The visible share of the whole axis: 1.0 shows all of it, and a smaller number means zoomed
  // in.
  double XSize() const { return editor->zoomerX->viewSize; }
  double YSize() const { return editor->zoomerY->viewSize; }

  // Declared before window, so the host is built first and outlives the window that runs on it.
  EkTest::EkTestControlHost host;
  std::unique_ptr<EkWindow> window;
  EkGraphEditor* editor = nullptr;
  TestGraph graph;
};

TEST_F(GraphEditorTest, SizesMarginsAndPlotFollowTheOptions) {
  int32_t w = 0, h = 0;
  editor->GetContentMinimalSize(w, h);
  EXPECT_EQ(w, 106);
  EXPECT_EQ(h, 52);
  editor->GetContentSize(w, h);
  EXPECT_EQ(w, 202);
  EXPECT_EQ(h, 148);
  EXPECT_EQ(editor->GetMargins(), (EkRect{41, 5, 5, 17}));
  // With right labels alone, the wide margin of 41 moves to the other side, and the bottom shrinks
  // from 17 to 5 because the x labels are off.
  editor->options = EkGraphEditor::kRightLabels;
  EXPECT_EQ(editor->GetMargins(), (EkRect{5, 5, 41, 5}));
  editor->options = EkGraphEditor::kXZoomable | EkGraphEditor::kYZoomable | EkGraphEditor::kXLabels |
                    EkGraphEditor::kYLabels | EkGraphEditor::kAxisLines;

  const EkRect& c = editor->clientRect;
  const EkRect& p = editor->plotRect;
  // These rectangles come from the layout done in the fixture's constructor; no geometry update
  // has run since the options were changed above.
  EXPECT_EQ(p, (EkRect{c.left + 41, c.top + 5, c.right - 5, c.bottom - 17}));
  EXPECT_EQ(editor->graphArea, (EkRect{p.left - 1, p.top - 1, p.right + 1, p.bottom + 1}));
  // Unlike graphArea, this one runs up to the client's top and right edges and goes 2 pixels past
  // the plot at the left and the bottom.
  EXPECT_EQ(editor->pointArea, (EkRect{p.left - 2, c.top, c.right, p.bottom + 2}));
  EXPECT_EQ(graph.plotWidth, p.right - p.left);
  EXPECT_TRUE(editor->zoomerX->GetFlag(EkControlFlag::visible));
}

TEST_F(GraphEditorTest, AdoptsTheRangeOfTheOnlyGraphAndPlacesOverlayPainters) {
  struct Ranged : EkGraph {
    void GetRange(double* a, double* b, double* c, double* d) override {
      *a = -2;
      *b = 2;
      *c = -1;
      *d = 5;
    }
  };
  Ranged second;
  // The flag is set before AddGraph, since the overlay painter is expected to be there as soon as
  // that call returns.
  second.flags |= EkGraph::kOverlay;
  editor->AddGraph(&second, true);  // not the only one: the range stays
  EXPECT_EQ(editor->xmin, 0.0);
  ASSERT_NE(second.overlayPainter, nullptr);
  EXPECT_EQ(second.overlayPainter->parent, editor);
  EXPECT_EQ(second.overlayPainter->controlType, EkControlType::NoBackground);
  EXPECT_TRUE(second.overlayPainter->GetFlag(EkControlFlag::overlay));

  EkGraphEditor other(nullptr, "other");
  Ranged only;
  other.AddGraph(&only, true);
  EXPECT_EQ(other.xmin, -2.0);
  EXPECT_EQ(other.ymax, 5.0);

  // Without a minimal size SetSize can take both sizes below as given.
  editor->minimalSize = {};
  // Two sizes show that the painter follows each geometry update and is not merely placed once.
  // The client rectangles are updated before the geometry, which builds the plot and the point
  // area from them.
  for (EkSize size : {EkSize{300, 200}, EkSize{250, 160}}) {
    editor->SetSize(size.width, size.height);
    editor->UpdateClientRects();
    editor->UpdateGeometry();
    EXPECT_EQ(editor->pointArea.right, editor->clientRect.right);
    const EkRect& a = editor->pointArea;
    EXPECT_EQ(second.overlayPainter->GetStoredPosition().x, a.left);
    EXPECT_EQ(second.overlayPainter->GetStoredPosition().y, a.top);
    // The edges are inclusive, hence the + 1 for a width.
    EXPECT_EQ(second.overlayPainter->GetSize().width, a.right - a.left + 1);
    EXPECT_EQ(second.overlayPainter->GetSize().height, a.bottom - a.top + 1);
  }
  // second is a local and dies before the fixture's window does, so it is taken out of the list,
  // where it has index 1, before its pointer goes stale.
  editor->graphs.RemoveAt(1);
}

TEST_F(GraphEditorTest, DefaultTextsShowPercentages) {
  EXPECT_EQ(editor->XValueText(0.5).Utf8(), "50.0%");
  // Small percentages get a second decimal: 0.5 percent shows as 0.50%, while 50 and -2 percent
  // keep one.
  EXPECT_EQ(editor->YValueText(0.005).Utf8(), "0.50%");
  EXPECT_EQ(editor->XValueText(-0.02).Utf8(), "-2.0%");
  double point[2] = {0.25, 1.0};
  EXPECT_EQ(editor->IndexText(point).Utf8(), "25.0%\n100.0%");
}

TEST_F(GraphEditorTest, SnappingUsesTheGridOnlyWhenItHasEntries) {
  double v = 0.2;
  EXPECT_EQ(editor->SnapToGridX(&v), 0.2);
  // The ends of the range, 0 and 1, attract values too: with a line at 0.3, 0.2 goes to 0.3 but
  // 0.1 goes to 0. A tie goes up, so 0.25 between 0 and 0.5 gives 0.5, and values outside the
  // range land on its nearer end.
  struct Case {
    std::vector<double> grid;
    double value;
    double expected;
  } cases[] = {
      {{0.3}, 0.2, 0.3},  {{0.3}, 0.1, 0.0}, {{0.5}, 0.25, 0.5}, {{0.5}, 0.9, 1.0},
      {{0.5}, -0.3, 0.0}, {{0.5}, 1.7, 1.0}, {{0.5}, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    editor->yGrid.Clear();
    // Reset together with the entries, so that each case starts from an open grid holding nothing
    // but its own line.
    editor->yGridClosed = false;
    for (double g : c.grid) editor->yGrid.Add(g);
    EXPECT_EQ(editor->SnapToGridY(&c.value), c.expected) << c.value;
  }
}

TEST_F(GraphEditorTest, StateCarriesEachGraphUnderItsIndex) {
  TestGraph second;
  editor->AddGraph(&second, false);
  graph.value = 7;
  second.value = 9;
  EkXmlItem saved(nullptr, "state");
  EXPECT_TRUE(editor->SaveState(saved));
  ASSERT_NE(saved.FindSubItem("graph0"), nullptr);
  ASSERT_NE(saved.FindSubItem("graph1"), nullptr);

  // Both values are cleared, so whatever is found after loading must come from the saved item.
  graph.value = 0;
  second.value = 0;
  EkXmlItem partial(nullptr, "state");
  new EkXmlItem(&partial, "graph0");
  partial.FindSubItem("graph0")->SetAttribute("v", "7");
  editor->LoadState(partial);
  EXPECT_EQ(graph.value, 7);
  // LoadXml would have turned a missing "v" into -1, so 0 shows that it was not called for this
  // graph.
  EXPECT_EQ(second.value, 0);  // no "graph1": left alone
  editor->graphs.RemoveAt(1);
}

TEST_F(GraphEditorTest, HelpListsTheZoomLinesOfTheEnabledModes) {
  struct Case {
    uint32_t zoom;
    size_t lines;
  } cases[] = {{EkGraphEditor::kXZoomable | EkGraphEditor::kYZoomable, 4}, {EkGraphEditor::kYZoomable, 1}, {0, 0}};
  for (const Case& c : cases) {
    // Both modes are switched off first, so the case's own set is all that remains; for 0 the next
    // call adds nothing.
    editor->SetOption(EkGraphEditor::kXZoomable | EkGraphEditor::kYZoomable, false);
    editor->SetOption(c.zoom, true);
    EkXmlItem help(nullptr, "help");
    editor->StoreHelpInfo(help);
    EXPECT_EQ(help.GetAttribute("controlname", "").Utf8(), "Graph editor");
    std::vector<std::string> items;
    EkXmlItemIterator it(&help, "controlitem");
    while (EkXmlItem* item = it.Next()) items.push_back(item->GetText().Utf8());
    // One more than the zoom lines, because the graph adds its own item, which has to come last.
    ASSERT_EQ(items.size(), c.lines + 1);
    EXPECT_EQ(items.back(), "graph help");
  }
}

TEST_F(GraphEditorTest, AltDragZoomsToTheRectangleAndAClickZoomsNothing) {
  const EkRect& p = editor->plotRect;
  // A click without movement.
  EXPECT_EQ(Send(Ev::LeftDown, p.left + 20, p.top + 20, Ev::AltKey), 1);
  EXPECT_TRUE(editor->HasOption(EkGraphEditor::kZoomRectangle));
  EXPECT_EQ(Send(Ev::LeftUp, p.left + 20, p.top + 20), 1);
  EXPECT_FALSE(editor->HasOption(EkGraphEditor::kZoomRectangle));
  EXPECT_DOUBLE_EQ(XSize(), 1.0);
  EXPECT_DOUBLE_EQ(YSize(), 1.0);
  // The editor keeps press and release of its own gesture to itself; the graph is not asked.
  EXPECT_TRUE(graph.events.empty());

  // A drag from the first quarter point to the middle, dragged backwards.
  int32_t w = p.right - p.left, h = p.bottom - p.top;
  Send(Ev::LeftDown, p.left + w / 2, p.top + h / 2, Ev::AltKey);
  // The move comes without Alt: once begun, the gesture goes on after the key is released.
  EXPECT_EQ(Send(Ev::MouseMove, p.left + w / 4, p.top + h / 4, Ev::LeftButton), 1);
  EkCursor* cursor = nullptr;
  EXPECT_EQ(editor->HitTest(p.left + 1, p.top + 1, cursor), 2);
  // The expected values are read before the button goes up, because the zoom changes how pixels
  // map to values.
  const double x0 = editor->PixelToValueX(p.left + w / 4), x1 = editor->PixelToValueX(p.left + w / 2);
  const double y1 = editor->PixelToValueY(p.top + h / 4);
  Send(Ev::LeftUp, p.left + w / 4, p.top + h / 4);
  EXPECT_NEAR(editor->xStart, x0, 1e-8);
  EXPECT_NEAR(editor->xEnd, x1, 1e-8);
  // Pixel rows grow downwards while values grow upwards, so the upper row h / 4 becomes the end of
  // the range and not its start.
  EXPECT_NEAR(editor->yEnd, y1, 1e-8);
  EXPECT_NEAR(editor->yEnd - editor->yStart, YSize(), 1e-12);
}

TEST_F(GraphEditorTest, AltCtrlDragPansAndDoubleClicksZoomAtThePointer) {
  const EkRect& p = editor->plotRect;
  // At full size there is no room to pan, so both axes are first zoomed to half.
  editor->zoomerX->SetZoomFactor(0.5, false);
  editor->zoomerY->SetZoomFactor(0.5, false);
  // The zoomers were set directly; this brings the editor's vertical range in line with them
  // before yStart is taken as the baseline.
  editor->UpdateVerticalRange();
  double startX = editor->xStart, startY = editor->yStart;
  Send(Ev::LeftDown, p.left + 100, p.top + 50, Ev::AltKey | Ev::CtrlKey);
  EkCursor* cursor = nullptr;
  EXPECT_EQ(editor->HitTest(p.left + 1, p.top + 1, cursor), 9);
  Send(Ev::MouseMove, p.left + 90, p.top + 60, Ev::LeftButton);
  EXPECT_GT(editor->xStart, startX);  // dragged left: the view moves right
  EXPECT_GT(editor->yStart, startY);  // dragged down: the view moves up
  Send(Ev::LeftUp, p.left + 90, p.top + 60);
  EXPECT_FALSE(editor->HasOption(EkGraphEditor::kPanning));

  double before = XSize();
  Send(Ev::LeftDoubleClick, p.left + 30, p.top + 30, Ev::AltKey);
  EXPECT_GT(XSize(), before);
  before = XSize();
  Send(Ev::RightDoubleClick, p.left + 30, p.top + 30, Ev::AltKey);
  EXPECT_LT(XSize(), before);
}

TEST_F(GraphEditorTest, WheelZoomsOncePerWholeNotchInItsDirection) {
  editor->zoomerX->SetZoomFactor(0.5, false);
  // Deltas add up until a whole notch of 120 is reached: the first -60 does nothing, the second
  // completes -120 and zooms out. After that 0 changes nothing, and 60 twice makes one notch in.
  // The event counts as handled even when no zoom follows.
  struct Step {
    int32_t delta;
    int direction;  // -1 out, 0 nothing, 1 in
  } steps[] = {{-120, -1}, {120, 1}, {-60, 0}, {-60, -1}, {0, 0}, {60, 0}, {60, 1}};
  for (const Step& s : steps) {
    double before = XSize();
    EXPECT_EQ(Wheel(s.delta), 1);
    double after = XSize();
    EXPECT_EQ(after > before ? -1 : (after < before ? 1 : 0), s.direction) << s.delta;
  }
}

TEST_F(GraphEditorTest, DigitsSetTheZoomAndArrowsScroll) {
  EXPECT_EQ(Key(Ev::Character, 0, '0'), 1);
  // Digit n gives 0.75 to the power n - 1, and 0 stands for ten: '1' shows everything, '3' gives
  // 0.5625 and '0' about 0.0751.
  EXPECT_NEAR(XSize(), std::pow(0.75, 9), 1e-12);
  EXPECT_NEAR(YSize(), 0.0751, 1e-4);
  double start = editor->zoomerX->viewStart;
  EXPECT_EQ(Key(Ev::KeyDown, 0x27), 1);
  // Scrolling reaches the view through posted events, so the queue must run before viewStart is
  // read.
  host.queue.ProcessEvents();
  EXPECT_GT(editor->zoomerX->viewStart, start);
  EXPECT_EQ(Key(Ev::KeyUp, 0x27), 1);
  double yStart = editor->yStart;
  EXPECT_EQ(Key(Ev::KeyDown, 0x28), 1);  // down: the view moves to lower values
  host.queue.ProcessEvents();
  EXPECT_LT(editor->yStart, yStart);
  EXPECT_EQ(Key(Ev::Character, 0, '1'), 1);
  EXPECT_DOUBLE_EQ(XSize(), 1.0);
  EXPECT_DOUBLE_EQ(YSize(), 1.0);
  EXPECT_EQ(Key(Ev::Character, 0, 'a'), 0);
}

TEST_F(GraphEditorTest, WithOneZoomableAxisAltDragsReachTheGraphs) {
  // The zoom rectangle needs both axes. With one switched off, Alt and a press go to the graph
  // like any other press.
  editor->SetOption(EkGraphEditor::kXZoomable, false);
  graph.handles = true;
  const EkRect& p = editor->plotRect;
  EXPECT_EQ(Send(Ev::LeftDown, p.left + 10, p.top + 10, Ev::AltKey), 1);
  EXPECT_EQ(graph.events, (std::vector<int32_t>{Ev::LeftDown}));
  EXPECT_FALSE(editor->HasOption(EkGraphEditor::kZoomRectangle));
  graph.handles = false;
  Key(Ev::Character, 0, '3');
  EXPECT_NEAR(YSize(), 0.5625, 1e-12);
  EXPECT_DOUBLE_EQ(XSize(), 1.0);
  // With x fixed the wheel works on the y axis, while in the wheel test above it changes x.
  Wheel(-120);
  EXPECT_GT(YSize(), 0.5625);
  EXPECT_DOUBLE_EQ(XSize(), 1.0);
}

TEST_F(GraphEditorTest, CursorsFollowTheGestureThenTheGraphsThenAlt) {
  EkCursor* cursor = nullptr;
  graph.cursor = 6;
  EXPECT_EQ(editor->HitTest(60, 30, cursor), 6);
  graph.cursor = -1;
  // HitTest gets no event, so it reads the modifier keys from the window system's input state,
  // which the test sets by hand.
  host.windowSystem.inputState = Ev::AltKey;
  EXPECT_EQ(editor->HitTest(60, 30, cursor), 2);
  host.windowSystem.inputState = Ev::AltKey | Ev::CtrlKey;
  EXPECT_EQ(editor->HitTest(60, 30, cursor), 9);
  editor->SetOption(EkGraphEditor::kXZoomable | EkGraphEditor::kYZoomable, false);
  EXPECT_NE(editor->HitTest(60, 30, cursor), 9);
}

TEST_F(GraphEditorTest, GraphOnMouseMayTakeTheWindowLockExclusively) {
  // Takes the window's lock exclusively from inside the editor's event handling. A shared hold
  // kept by the caller must not stand in the way of that.
  struct Locking : TestGraph {
    int32_t OnMouse(EkGraphEditor* e, const EkSystemEvent&) override {
      EkSyncLocker locker(e->GetLock(), EkSyncExclusive);
      // Read while locker is still in scope, as its end gives the lock back.
      upgraded = e->window->lock->ExclusiveHolds() > 0;
      return 1;
    }
    bool upgraded = false;
  } locking;
  editor->graphs.Clear();
  editor->AddGraph(&locking, false);
  ASSERT_NE(window->lock, nullptr);
  const EkRect& p = editor->plotRect;
  EXPECT_EQ(Send(Ev::LeftDown, p.left + 5, p.top + 5), 1);
  EXPECT_TRUE(locking.upgraded);
  // Both counts are back at zero, so the event path and the graph have released everything they
  // took.
  EXPECT_EQ(window->lock->SharedHolds(), 0);
  EXPECT_EQ(window->lock->ExclusiveHolds(), 0);
  editor->graphs.Clear();
}

TEST_F(GraphEditorTest, ForwardChangedRepostsWithTheIncomingSender) {
  struct Sink : EkEventTarget {
    void Changed(EkOnNotifyParams& p) { senders.push_back(p.sender); }
    std::vector<EkObject*> senders;
  } sink;
  window->OnChanged.Connect(&sink, &Sink::Changed);
  // The change travels from the editor to the window's ForwardChanged, which posts it again on the
  // window's own OnChanged, where sink listens. The sender must still be the editor, not the
  // window passing it on.
  editor->OnChanged.Connect(static_cast<EkControl*>(window.get()), &EkControl::ForwardChanged);
  editor->PostChanged();
  host.queue.ProcessEvents();
  EXPECT_EQ(sink.senders, (std::vector<EkObject*>{editor}));
}

}  // namespace
