// The envelope graph in a graph editor on the headless host: the value
// mapping, painting (measured and golden), editing by scripted mouse and
// keys, cursors, context-menu targets, notifications, help and the lock.
#include "editors/ek_envelope_graph.h"

#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "editors/ek_graph_editor.h"
#include "editors_test_util.h"
#include "os/ek_os_window_script.h"
#include "platform/ek_font.h"
#include "graph_test_util.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_contrast.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_render.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Ev = EkSystemEvent;
using Pt = EkEnvelopePoint;
using Type = EkEnvelopePointType;
using EkTest::MakeEvent;

// The starting flags for a point in these tests. Neither axis is fixed and the point is neither
// locked nor selected; rows OR in whichever of those they need.
constexpr int32_t kFree = Pt::LockSides | Pt::Proportional;

// Counts how deep the lock is held, and the deepest it went.
struct RecordingLock : EkSynchronizer {
  // Returns 0 whatever the argument and does not wait, so nested calls from one thread just count
  // up. A maxDepth of 2 or more shows that the lock was taken again while held.
  int32_t Acquire(int32_t) override {
    maxDepth = std::max(maxDepth, ++depth);
    return 0;
  }
  // After balanced calls depth is back at 0, which the lock test checks once an edit is over.
  void Release() override { --depth; }
  int depth = 0;
  int maxDepth = 0;
};

// Records what the context menu would be opened for.
class RecordingGraph : public EkEnvelopeGraph {
 public:
  // Stores indices into the envelope instead of pointers, so a test can compare against plain
  // numbers. The targets are replaced on each call, while menus keeps counting until a test sets
  // it back to 0.
  void ShowContextMenu(EkGraphEditor*, EkPoint, EkList<EkEnvelopePoint*>& points, bool insertAllowed) override {
    ++menus;
    targets.clear();
    for (EkEnvelopePoint* p : points) targets.push_back(Envelope->Points.IndexOf(p));
    insert = insertAllowed;
  }
  int menus = 0;
  std::vector<int32_t> targets;
  bool insert = false;
};

// Keeps one entry per delivered notification, so the length of senders is the number of changes
// reported.
struct Sink : EkEventTarget {
  void Changed(EkOnNotifyParams& p) { senders.push_back(p.sender); }
  std::vector<EkObject*> senders;
};

// A 501 x 201 plot from (41, 5) to (541, 205): x = 41 + 500 v, y = 205 - 200 v.
class EnvelopeGraphTest : public ::testing::Test {
 public:
  // Everything the X and Y helpers assume is set up here: a plot of fixed size and a font double
  // of fixed metrics. The editor gets a pointer to the graph member, which the destructor has to
  // take back.
  explicit EnvelopeGraphTest(int32_t width = 560, int32_t height = 240) {
    host.style.colors[EkStdColor::Shape] = {40, 90, 200, 255};
    host.style.colors[EkStdColor::Green] = {0, 160, 0, 255};
    for (EkFont*& f : host.style.fonts) f = &font;
    window = EkTest::MakeTestWindow("w", width, height);
    window->controlType = EkControlType::NoBackground;
    editor = EkTest::Place<EkGraphEditor>(window.get(), "graph", {0, 0, width - 14, height - 18});
    editor->SetOption(EkGraphEditor::kXZoomable | EkGraphEditor::kYZoomable, false);
    editor->AddGraph(&graph, true);
    window->ShowWindowTree();
    // A constructor cannot hold a fatal assertion, so this is EXPECT. If the size cannot be set,
    // the pixel numbers in the tests below do not hold.
    EXPECT_TRUE(editors_test::SetPlotSize(editor, 501, 201));
    graph.ChangedEvent.Connect(&sink, &Sink::Changed);
  }
  // Members are destroyed in reverse order of declaration, so the graph goes before the window
  // that holds the editor. Emptying the list first keeps the editor from holding a pointer to a
  // dead graph.
  ~EnvelopeGraphTest() override { editor->graphs.Clear(); }

  // Gives the pixel column of a value, for the 501 x 201 plot and a visible range of 0 to 1. For
  // example X(0.2) = 41 + 100 = 141. Rounding absorbs products that land just below a whole
  // number.
  static int32_t X(double v) { return static_cast<int32_t>(std::lround(41 + 500 * v)); }
  // Pixels grow downwards and values upwards, hence the minus: Y(0.2) = 205 - 40 = 165.
  static int32_t Y(double v) { return static_cast<int32_t>(std::lround(205 - 200 * v)); }
  EkEnvelope& E() { return *graph.Envelope; }
  // The index is looked up afresh on each call, so after an insertion or deletion the same number
  // can mean another point.
  Pt& P(int32_t i) { return *E().Points[i]; }
  // Points placed exactly on pixels, so that pointer and point agree.
  void Add(std::initializer_list<editors_test::PointRow> rows) {
    for (const auto& r : rows) {
      // Each coordinate goes to a whole pixel and back through the graph's own mapping. A drag
      // between two such pixels then ends on the expected value within 1e-9. The rows keep the
      // order given, so a test that needs another order sorts the points itself.
      editors_test::AddPoints(E(), {{graph.ValueX(X(r.x)), graph.ValueY(Y(r.y)), r.type, r.c, r.flags}});
    }
  }
  // The pixels are thrown away. The paint is done for what it leaves in the graph for later hit
  // tests on the curve.
  void Repaint() {
    EkTest::EkFixedStyleDrawer drawer(editor->sizex, editor->sizey);
    editor->Paint(&drawer);
  }
  // An event at editor pixels (x, y), through the window's dispatch as the
  // host delivers it (which keeps the editor's pressed-button state).
  int32_t Send(int32_t type, int32_t x, int32_t y, uint8_t modifiers = 0, int32_t key = 0) {
    EkPoint at = editor->GetAbsolutePosition();
    return editor->DispatchEvent(MakeEvent(type, x + at.x, y + at.y, key, 0, modifiers));
  }
  // Calls OnEvent directly instead of going through the dispatch. The delta is in wheel units, 120
  // to a notch, so 60 is half a notch.
  int32_t Wheel(int32_t x, int32_t y, int32_t delta) {
    EkPoint at = editor->GetAbsolutePosition();
    Ev e = MakeEvent(Ev::MouseWheel, x + at.x, y + at.y);
    e.wheelDelta = delta;
    return editor->OnEvent(e);
  }
  // Notifications wait in the host's queue, so the queue is run before counting. The list is then
  // emptied, which makes each call count just what came since the previous one.
  size_t Changes() {
    host.queue.ProcessEvents();
    size_t n = sink.senders.size();
    sink.senders.clear();
    return n;
  }
  // Rounded columns can be compared exactly, where the stored doubles would need a tolerance.
  std::vector<int32_t> PixelXs() {
    std::vector<int32_t> out;
    for (Pt* p : E().Points) out.push_back(graph.RoundX(p->x));
    return out;
  }

  // The order of these members matters: the host and the font are built before the window that
  // uses them and outlive it.
  EkTest::EkTestControlHost host;
  EkTest::EkFontDouble font{4, 8};
  std::unique_ptr<EkWindow> window;
  EkGraphEditor* editor = nullptr;
  RecordingGraph graph;
  Sink sink;
};

// ---- Mapping.

TEST_F(EnvelopeGraphTest, MapsValuesToThePlotAndBack) {
  // Right and bottom are inclusive: 541 - 41 + 1 = 501 columns and 205 - 5 + 1 = 201 rows.
  ASSERT_EQ(editor->plotRect, (EkRect{41, 5, 541, 205}));
  EXPECT_EQ(graph.TruncX(0.5), 291);
  EXPECT_EQ(graph.RoundX(0.5), 291);
  // A quarter of the height is 50 rows up from the bottom: 205 - 50 = 155.
  EXPECT_EQ(graph.TruncY(0.25), 155);
  EXPECT_DOUBLE_EQ(graph.ValueX(291), 0.5);
  EXPECT_EQ(graph.RoundX(0.501), 292);  // 291.5 rounds up
  EXPECT_EQ(graph.TruncX(0.501), 291);
  double px = 100;
  // Without grid values, asking for a snap changes nothing. Pixel 100 is the value (100 - 41) /
  // 500 = 0.118 either way.
  EXPECT_EQ(graph.PixelToValueX(editor, px, true), graph.PixelToValueX(editor, px, false));
  editor->xGrid.Add(0.25);
  // The same 0.118 now snaps, and goes to 0.0, which is closer than the grid value at 0.25.
  EXPECT_DOUBLE_EQ(graph.PixelToValueX(editor, px, true), 0.0);

  editor->xStart = 0.25;
  editor->xEnd = 0.75;
  // The mapping is computed here, so it must follow a change of the visible range. Half the values
  // now fill the same 500 pixels, and 0.25 and 0.75 land on the plot's edges.
  graph.UpdateTransform(editor);
  EXPECT_EQ(graph.TruncX(0.25), 41);
  EXPECT_EQ(graph.TruncX(0.75), 541);
}

TEST_F(EnvelopeGraphTest, EmptyRangesAndFlatPlotsMapNothing) {
  Add({{0.2, 0.2}, {0.8, 0.8}});
  graph.UpdateTransform(editor);
  // Shows that the envelope maps under its normal range, so that the failures below come from the
  // ranges alone.
  ASSERT_TRUE(graph.IsMapped());
  struct Case {
    double minX, maxX, minY, maxY;
  } cases[] = {{0.5, 0.5, 0, 1}, {0, 1, 0.3, 0.3}, {1, 0, 0, 1}};
  for (const Case& c : cases) {
    E().MinX = c.minX;
    E().MaxX = c.maxX;
    E().MinY = c.minY;
    E().MaxY = c.maxY;
    graph.UpdateTransform(editor);
    EXPECT_FALSE(graph.IsMapped()) << c.minX << " " << c.maxX;
    // The point is still in the envelope, but without a mapping a hit test answers -1 for "no
    // point" and does not divide by an empty range.
    EXPECT_EQ(graph.FindPointAt(editor, X(0.2), Y(0.2)), -1);
    EkTest::EkFixedStyleDrawer drawer(editor->sizex, editor->sizey);
    drawer.target.SetAll(EkColor{1, 2, 3, 255});
    graph.Paint(editor, &drawer);
    // The fill colour still shows at the centre of the plot, so Paint returned without drawing
    // there.
    EXPECT_EQ(drawer.GetPixel(X(0.5), Y(0.5)).b, 1);
  }
}

// ---- Painting.

TEST_F(EnvelopeGraphTest, AnEnvelopeWithoutPointsPaintsNothing) {
  EkTest::EkFixedStyleDrawer drawer(editor->sizex, editor->sizey);
  drawer.target.SetAll(EkColor{9, 9, 9, 255});
  // White stands out from the dark fill, so anything drawn in the shape colour would change the
  // pixel comparison.
  drawer.colors[EkStdColor::Shape] = {255, 255, 255, 255};
  std::vector<uint32_t> before = editors_test::Pixels(drawer);
  graph.Paint(editor, &drawer);
  EXPECT_EQ(editors_test::Pixels(drawer), before);
}

TEST_F(EnvelopeGraphTest, APointWithoutSmoothingShowsABarEightPixelsToEachSide) {
  Add({{0.2, 0.5}, {0.8, 0.5}});
  // The fill under the curve would also colour pixels around the point, so it is switched off to
  // leave the bar and the line.
  graph.flags &= ~EkEnvelopeGraph::Filled;
  EkTest::EkFixedStyleDrawer drawer(editor->sizex, editor->sizey);
  drawer.target.SetAll(EkColor{255, 255, 255, 255});
  drawer.colors[EkStdColor::Shape] = {0, 0, 0, 255};
  graph.Paint(editor, &drawer);
  const int32_t px = X(0.2), py = Y(0.5);
  std::vector<int32_t> painted;
  // The scan runs four rows above the curve, which is flat at py. The line and the point's own
  // mark do not reach this row, so the end ticks are left.
  for (int32_t x = px - 12; x <= px + 12; ++x)
    if (drawer.GetPixel(x, py - 4).r != 255) painted.push_back(x);
  // Only the end ticks reach four rows up: three columns around px - 8 and px + 8.
  EXPECT_EQ(painted, (std::vector<int32_t>{px - 9, px - 8, px - 7, px + 7, px + 8, px + 9}));
  // Below the curve a tick reaches five rows and stops before the sixth.
  EXPECT_NE(drawer.GetPixel(px - 8, py + 5).r, 255);
  EXPECT_EQ(drawer.GetPixel(px - 8, py + 6).r, 255);
}

TEST_F(EnvelopeGraphTest, EachRepaintedColumnShowsTheCurveThere) {
  Add({{0.0, 0.1, Type::Mode1, 0.6}, {0.7, 0.9, Type::Mode1, -0.3}, {1.0, 0.2}});
  // Points and handles drawn for editing would cover the curve and spoil the search for its
  // topmost pixel.
  graph.flags &= ~EkGraph::kInteractive;
  // The first and last of these are the plot's outermost columns, where an error of one pixel at
  // the edge would show.
  for (int32_t col : {41, 120, 291, 400, 541}) {
    EkTest::EkFixedStyleDrawer drawer(editor->sizex, editor->sizey);
    drawer.target.SetAll(EkColor{255, 255, 255, 255});
    drawer.colors[EkStdColor::Shape] = {0, 0, 0, 255};
    // A clip one column wide stands for the smallest partial repaint. The curve has to come out
    // right there without its neighbours being drawn.
    drawer.SetClipRect({col, 0, col, editor->sizey - 1});
    graph.Paint(editor, &drawer);
    drawer.SetClipRect({0, 0, editor->sizex - 1, editor->sizey - 1});
    // Searched from the top down, the first pixel that is not white is the upper edge of the
    // curve, as the fill lies beneath it.
    int32_t top = -1;
    for (int32_t y = 0; y < editor->sizey && top < 0; ++y)
      if (drawer.GetPixel(col, y).r != 255) top = y;
    const double value = E().GetValue(graph.ValueX(col));
    // One pixel of slack covers the line's thickness and rounding on steep parts.
    EXPECT_NEAR(top, graph.RoundY(value), 1) << col;
    EXPECT_EQ(drawer.GetPixel(col - 1, Y(0.5)).r, 255) << col;  // nothing outside the column
  }
}

class EnvelopeGoldenTest : public EnvelopeGraphTest {
 protected:
  // The editor of a 241 x 121 plot fills the window.
  EnvelopeGoldenTest() : EnvelopeGraphTest(287, 143) {
    EXPECT_TRUE(editors_test::SetPlotSize(editor, 241, 121));
    // Four points: a selected one, a locked one, a locked and selected one
    // with smoothing; a Mode 1 handle, a Free 1 handle, a Smooth 2 segment.
    auto add = [&](double x, double y, int32_t type, double c, int32_t flags) {
      editors_test::AddPoints(E(), {{x, y, type, c, flags}});
    };
    add(0.1, 0.2, Type::Mode1, 0.5, kFree | Pt::Selected);
    add(0.35, 0.75, Type::Free1, -0.4, kFree | Pt::Locked);
    // A point row has no field for cx, so it is set on the point just added. The same goes for the
    // smoothing of the third point.
    P(1).cx = 0.3;
    add(0.6, 0.4, Type::Smooth2, 0, kFree | Pt::Locked | Pt::Selected);
    P(2).SmoothX1 = P(2).SmoothX2 = 0.5;
    add(0.9, 0.85, Type::Mode2, 0, kFree);
  }
  EkBitmap Render() { return EkTest::RenderWindowTree(window.get(), &host.style, EkColor{0xE0, 0xE0, 0xE0, 0xFF}); }
};

TEST_F(EnvelopeGoldenTest, GoldenInteractive) {
  EXPECT_TRUE(EkTest::MatchesGolden(Render(), "editors_envelope_interactive"));
}

TEST_F(EnvelopeGoldenTest, GoldenNotInteractive) {
  graph.flags &= ~EkGraph::kInteractive;
  EXPECT_TRUE(EkTest::MatchesGolden(Render(), "editors_envelope_passive"));
}

TEST_F(EnvelopeGoldenTest, GoldenDrawingMode) {
  E().DrawingMode = 1;
  EXPECT_TRUE(EkTest::MatchesGolden(Render(), "editors_envelope_drawing_mode"));
}

TEST_F(EnvelopeGoldenTest, GoldenRubberBand) {
  const EkRect& p = editor->plotRect;
  // Painting first lets the press find the curve where it is. The press has to miss it, and the
  // points too, for a band to start.
  Repaint();
  Send(Ev::LeftDown, p.left + 30, p.top + 10);
  Send(Ev::MouseMove, p.left + 160, p.top + 90, Ev::LeftButton);
  // A golden image of any other drag would say nothing about the band, so the test stops here if
  // the press hit something.
  ASSERT_EQ(graph.DragMode, kEnvelopeDragBand);
  // The host's pointer is kept apart from the positions in the scripted events, so it is set to
  // where the drag stands.
  host.windowSystem.screenMouse = {p.left + 160, p.top + 90};
  EXPECT_TRUE(EkTest::MatchesGolden(Render(), "editors_envelope_band"));
}

// The readout of a drag reads on its see-through box wherever it lands: on
// the painted pixels, its ink and the box stand 4.5:1 apart.
TEST_F(EnvelopeGoldenTest, DragReadoutReadsOnItsBox) {
  const EkRect& p = editor->plotRect;
  // Maps values to pixels for the small plot, which X and Y do not cover.
  const auto at = [&](double x, double y) {
    return EkPoint{static_cast<int32_t>(std::lround(p.left + x * (p.right - p.left))),
                   static_cast<int32_t>(std::lround(p.bottom - y * (p.bottom - p.top)))};
  };
  struct Case {
    const char* name;
    EkPoint from, to;
  };
  // The second case drags the fourth point. It is unlocked, and at x = 0.9 it lies right of the
  // band, which ends at 160 / 240 = 0.67, so the first case does not select it and it drags alone.
  for (const Case& c : {Case{"band", {p.left + 30, p.top + 10}, {p.left + 160, p.top + 90}},
                        Case{"point", at(0.9, 0.85), at(0.8, 0.5)}}) {
    Repaint();
    Send(Ev::LeftDown, c.from.x, c.from.y);
    Send(Ev::MouseMove, c.to.x, c.to.y, Ev::LeftButton);
    host.windowSystem.screenMouse = c.to;
    const EkBitmap image = Render();
    // Without a readout the box would be measured around an empty text and the contrast would mean
    // nothing.
    ASSERT_FALSE(editor->infoText.IsEmpty()) << c.name;
    const EkSize extent = editor->GetStyleFont()->GetTextExtent(editor->infoText);
    // The box is the text plus four pixels each way, put in place by the editor's own function, so
    // the test looks where the editor draws.
    const EkRect box = editor->PlaceInfoBox(editor->GetCursorPositionLocal(), {extent.width + 4, extent.height + 4});
    // The box is in editor coordinates and the image covers the whole window, so the editor's
    // position is added.
    const EkPoint origin = editor->GetAbsolutePosition();
    // Inside the box's border: the text and the box's own margin.
    const EkRect inside{origin.x + box.left + 1, origin.y + box.top + 1, origin.x + box.right - 1,
                        origin.y + box.bottom - 1};
    EXPECT_GE(EkTest::InkContrast(image, inside), kEkMinTextContrast) << c.name;
    // Ends the drag, so that the next case starts with a fresh press.
    Send(Ev::LeftUp, c.to.x, c.to.y);
  }
}

// At desktop scale 2 a point's disc, and the hit areas of a point and of a
// curvature handle, are twice as wide as at scale 1 (to the pixel: a mark
// is a centre pixel and a doubled radius on each side).
TEST_F(EnvelopeGraphTest, MarksAndHitAreasFollowTheDesktopScale) {
  // The first point is selected because its disc is then counted by its green. Its segment is Free
  // 1, which gives it a curvature handle to measure.
  Add({{0.3, 0.3, Type::Free1, 0.5, kFree | Pt::Selected}, {0.7, 0.7, Type::Mode1, 0, kFree}});
  struct Measured {
    int32_t disc, pointHit, handleHit;
  };
  // Counts along one row through each mark, 30 pixels to both sides. The scale is global to the
  // host, so it is set back to 1 before returning and does not leak into other tests.
  const auto measure = [&](double scale) {
    ekos::script::SetDesktopScale(scale);
    Measured m{};
    const int32_t px = X(0.3), py = Y(0.3);
    const EkBitmap image = EkTest::RenderWindowTree(window.get(), &host.style, EkColor{0xE0, 0xE0, 0xE0, 0xFF});
    const EkPoint at = editor->GetAbsolutePosition();
    for (int32_t x = px - 30; x <= px + 30; ++x) {
      // Pixels are stored row by row: the row times the width, plus the column, with the editor's
      // offset in the window added to both.
      const EkColor c = image.Pixels()[(at.y + py) * image.width + at.x + x];
      // The narrow limits leave out edge pixels that are blended with the background.
      if (c.r < 8 && c.g > 247 && c.b < 8) ++m.disc;  // the selected point's green
      if (graph.FindPointAt(editor, x, py) == 0) ++m.pointHit;
    }
    double hx = 0, hy = 0;
    // The handle's place is asked from the graph instead of being worked out here, so the scan is
    // centred on it whatever the curve's shape.
    graph.GetCurvatureHandle(0, hx, hy);
    const int32_t hxp = graph.TruncX(hx), hyp = graph.TruncY(hy);
    for (int32_t x = hxp - 30; x <= hxp + 30; ++x)
      m.handleHit += graph.FindCurvatureHandleAt(editor, x, hyp) == 0 ? 1 : 0;
    ekos::script::SetDesktopScale(1.0);
    return m;
  };
  const Measured one = measure(1.0), two = measure(2.0);
  // A count of zero would mean that the scan missed the mark, not that its size is wrong.
  ASSERT_GT(one.disc, 0);
  ASSERT_GT(one.pointHit, 0);
  ASSERT_GT(one.handleHit, 0);
  // A mark of radius r is 2r + 1 wide, and with the radius doubled 4r + 1, which is 2(2r + 1) - 1.
  // With r = 3, 7 pixels become 13.
  EXPECT_EQ(two.disc, 2 * one.disc - 1);
  EXPECT_EQ(two.pointHit, 2 * one.pointHit - 1);
  EXPECT_EQ(two.handleHit, 2 * one.handleHit - 1);
}

TEST_F(EnvelopeGoldenTest, GoldenFillTowardsZeroOnASignedRange) {
  E().MinY = -1;
  E().MaxY = 1;
  E().Points.Clear();
  editors_test::AddPoints(E(), {{0.0, -1.0}, {0.5, 1.0}, {1.0, -0.5}});
  // The envelope's range and the editor's visible range are separate, so both go down to -1 before
  // the transform is computed from them.
  editor->ymin = -1;
  graph.UpdateTransform(editor);
  // The fill now runs to the zero line in the middle of the plot: down from positive values and up
  // from negative ones.
  graph.BaseValue = 0;
  EXPECT_TRUE(EkTest::MatchesGolden(Render(), "editors_envelope_signed_fill"));
}

// ---- Editing.

class EnvelopeEditTest;
// The bodies capture nothing and reach the fixture through the reference. That is why the
// fixture's members are public: a protected one could not be used through a reference to the base
// class.
struct EditCase {
  const char* name;
  std::function<void(EnvelopeEditTest&)> body;
};

class EnvelopeEditTest : public EnvelopeGraphTest {
 public:
  // The cases share one fixture, so whatever a case may change is put back before the next one. A
  // case that changes other state needs its reset added here.
  void Run(const EditCase& c) {
    E().Points.Clear();
    graph.flags &= ~EkEnvelopeGraph::Dragging;
    graph.MaxPoints = 2147483647;
    E().SnapToGridX = 0;
    SCOPED_TRACE(c.name);
    // A fatal assertion in a body leaves just that body, so the clean-up below still runs and the
    // remaining cases are still tried.
    c.body(*this);
    // Lets go of a button that the case may have left pressed, which would otherwise turn the next
    // case's moves into a drag.
    Send(Ev::LeftUp, 0, 0);
    // Shift keeps this release from opening the context menu. The menu counter is not reset
    // between cases, and a later one expects it to be 0.
    Send(Ev::RightUp, 0, 0, Ev::ShiftKey);
    // Drains the queue, so that notifications from this case are not counted in the next.
    Changes();
  }
  // The whole envelope painted, so that curve hit tests see it.
  void Ready() { Repaint(); }
  RecordingGraph& G() { return graph; }
};

TEST_F(EnvelopeEditTest, MouseAndKeysEditThePoints) {
  using T = EnvelopeEditTest;
  const EditCase cases[] = {
      {"a press on a point does not select it",
       [](T& t) {
         t.Add({{0.2, 0.2}, {0.8, 0.8}});
         t.Send(Ev::LeftDown, T::X(0.2), T::Y(0.2));
         EXPECT_EQ(t.P(0).Flags & Pt::Selected, 0);
         EXPECT_EQ(t.G().DragMode, kEnvelopeDragPoint);
       }},
      {"the only selected point drags alone",
       [](T& t) {
         t.Add({{0.2, 0.2}, {0.5, 0.5, Type::Mode2, 0, kFree | Pt::Selected}, {0.8, 0.8}});
         t.Send(Ev::LeftDown, T::X(0.5), T::Y(0.5));
         // From pixel 291 to 341 is 50 columns, or 0.1, and 40 rows down is 0.2.
         t.Send(Ev::MouseMove, T::X(0.6), T::Y(0.3), Ev::LeftButton);
         EXPECT_EQ(t.G().DragMode, kEnvelopeDragPoint);
         EXPECT_NEAR(t.P(1).x, 0.6, 1e-9);
         EXPECT_NEAR(t.P(1).y, 0.3, 1e-9);
         EXPECT_NEAR(t.P(0).x, 0.2, 1e-9);
       }},
      {"a point of a selection drags the selection",
       [](T& t) {
         const int32_t s = kFree | Pt::Selected;
         t.Add({{0.2, 0.2, Type::Mode2, 0, s}, {0.5, 0.5, Type::Mode2, 0, s}, {0.8, 0.8}});
         t.Send(Ev::LeftDown, T::X(0.5), T::Y(0.5));
         t.Send(Ev::MouseMove, T::X(0.6), T::Y(0.4), Ev::LeftButton);
         EXPECT_EQ(t.G().DragMode, kEnvelopeDragSelection);
         // Both selected points move by the same amount, +0.1 in x and -0.1 in y, while the
         // unselected one at 0.8 stays.
         EXPECT_NEAR(t.P(0).x, 0.3, 1e-9);
         EXPECT_NEAR(t.P(0).y, 0.1, 1e-9);
         EXPECT_NEAR(t.P(1).x, 0.6, 1e-9);
         EXPECT_NEAR(t.P(2).x, 0.8, 1e-9);
       }},
      {"a point fixed in both axes lets the press fall to its smoothing handle",
       [](T& t) {
         // With both axes fixed a drag of the point could do nothing. Without smoothing its bar
         // runs through the same pixel, so the press takes the handle on the right.
         t.Add({{0.2, 0.2, Type::Mode2, 0, kFree | Pt::FixedX | Pt::FixedY}, {0.8, 0.8}});
         t.Ready();
         t.Send(Ev::LeftDown, T::X(0.2), T::Y(0.2));
         EXPECT_EQ(t.G().DragMode, kEnvelopeDragSmoothRight);
       }},
      {"Shift moves by a ten-thousandth of the range per pixel",
       [](T& t) {
         t.Add({{0.2, 0.2}, {0.5, 0.5}, {0.8, 0.8}});
         t.Send(Ev::LeftDown, T::X(0.5), T::Y(0.5));
         t.Send(Ev::MouseMove, T::X(0.5) + 100, T::Y(0.5), Ev::LeftButton | Ev::ShiftKey);
         // 100 pixels times 0.0001 is 0.01. Without Shift the same move would be 100 / 500 = 0.2.
         EXPECT_NEAR(t.P(1).x, 0.51, 1e-9);
         EXPECT_NEAR(t.P(1).y, 0.5, 1e-9);
       }},
      {"a Free 1 handle follows the pointer and clamps at the segment's end",
       [](T& t) {
         t.Add({{0.2, 0.2, Type::Free1, 0.5}, {0.6, 0.6}});
         t.P(0).cx = 0.5;
         // cx and c run from -1 to 1 around the segment's middle at (0.4, 0.4), with half the
         // segment, 0.2, as the unit. So 0.5 puts the handle at 0.4 + 0.5 * 0.2 = 0.5 in both
         // axes.
         t.Send(Ev::LeftDown, T::X(0.5), T::Y(0.5));
         ASSERT_EQ(t.G().DragMode, kEnvelopeDragCurvature);
         t.Send(Ev::MouseMove, T::X(0.4), T::Y(0.4), Ev::LeftButton);
         EXPECT_NEAR(t.P(0).cx, 0.0, 1e-9);
         EXPECT_NEAR(t.P(0).c, 0.0, 1e-9);
         // (0.9 - 0.4) / 0.2 is 2.5, which is cut to 1.
         t.Send(Ev::MouseMove, T::X(0.9), T::Y(0.9), Ev::LeftButton);
         EXPECT_EQ(t.P(0).cx, 1.0);
         EXPECT_EQ(t.P(0).c, 1.0);
       }},
      {"a curvature drag on a flat segment keeps c",
       [](T& t) {
         t.Add({{0.2, 0.5, Type::Stairs, 0.3}, {0.6, 0.5}});
         double hx, hy;
         t.G().GetCurvatureHandle(0, hx, hy);
         t.Send(Ev::LeftDown, t.G().TruncX(hx), t.G().TruncY(hy));
         ASSERT_EQ(t.G().DragMode, kEnvelopeDragCurvature);
         // Both ends are at 0.5, so there is no height to measure the pointer's 0.9 against, and c
         // keeps its old value.
         t.Send(Ev::MouseMove, T::X(0.4), T::Y(0.9), Ev::LeftButton);
         EXPECT_EQ(t.P(0).c, 0.3);
       }},
      {"a band released without Shift selects exactly the points inside",
       [](T& t) {
         t.Add({{0.2, 0.5, Type::Mode2, 0, kFree | Pt::Selected}, {0.5, 0.5}, {0.8, 0.5}});
         t.Ready();
         // The press is well above the curve at 0.5, or it would take hold of the segment instead
         // of starting a band.
         t.Send(Ev::LeftDown, T::X(0.4), T::Y(0.9));
         t.Send(Ev::MouseMove, T::X(0.6), T::Y(0.1), Ev::LeftButton);
         t.Send(Ev::LeftUp, T::X(0.6), T::Y(0.1));
         // The first point was selected and lies outside the band. A count of 1 shows that it was
         // dropped and the middle one taken.
         EXPECT_EQ(t.E().CountSelected(), 1);
         EXPECT_NE(t.P(1).Flags & Pt::Selected, 0);
       }},
      {"a band with Shift adds to the selection",
       [](T& t) {
         t.Add({{0.2, 0.5, Type::Mode2, 0, kFree | Pt::Selected}, {0.5, 0.5}, {0.8, 0.5}});
         t.Ready();
         // This band is drawn from the lower right to the upper left, so it also shows that the
         // corners may come in either order.
         t.Send(Ev::LeftDown, T::X(0.6), T::Y(0.1), Ev::ShiftKey);
         t.Send(Ev::MouseMove, T::X(0.4), T::Y(0.9), Ev::LeftButton | Ev::ShiftKey);
         t.Send(Ev::LeftUp, T::X(0.4), T::Y(0.9), Ev::ShiftKey);
         EXPECT_EQ(t.E().CountSelected(), 2);
       }},
      {"a zero band deselects all",
       [](T& t) {
         t.Add({{0.2, 0.5}, {0.8, 0.5}});
         t.E().SelectAll();
         t.Ready();
         t.Send(Ev::LeftDown, T::X(0.5), T::Y(0.9));
         // Press and release on the same pixel with no move between them: an empty band holds no
         // points, so the selection ends up empty.
         t.Send(Ev::LeftUp, T::X(0.5), T::Y(0.9));
         EXPECT_EQ(t.E().CountSelected(), 0);
       }},
      {"a double click deletes an unfixed point but not a fixed or locked one",
       [](T& t) {
         t.Add({{0.2, 0.2},
                {0.5, 0.5, Type::Mode2, 0, kFree | Pt::FixedX},
                {0.8, 0.8, Type::Mode2, 0, kFree | Pt::Locked}});
         t.Send(Ev::LeftDoubleClick, T::X(0.2), T::Y(0.2));
         ASSERT_EQ(t.E().Points.Count(), 2);
         // Called directly for its return value, which tells a refusal from a click that hit
         // nothing to begin with only together with the unchanged count below.
         EXPECT_FALSE(t.G().DeletePointUnderCursor(t.editor, T::X(0.5), T::Y(0.5)));
         EXPECT_FALSE(t.G().DeletePointUnderCursor(t.editor, T::X(0.8), T::Y(0.8)));
         EXPECT_EQ(t.E().Points.Count(), 2);
       }},
      {"a double click straightens a handle and zeroes a smoothing handle",
       [](T& t) {
         t.Add({{0.2, 0.2, Type::Free1, 0.5}, {0.6, 0.6}, {0.9, 0.1}});
         t.P(0).cx = 0.5;
         t.P(1).SmoothX1 = t.P(1).SmoothX2 = 0.3;
         t.Send(Ev::LeftDoubleClick, T::X(0.5), T::Y(0.5));
         EXPECT_EQ(t.P(0).cx, 0.0);
         EXPECT_EQ(t.P(0).c, 0.0);
         // Seven pixels to the side is past the point's own mark and on its smoothing handle. With
         // LockSides both sides go to zero, and the point itself is not deleted.
         t.Send(Ev::LeftDoubleClick, T::X(0.6) + 7, T::Y(0.6));
         EXPECT_EQ(t.P(1).SmoothX1, 0.0);
         EXPECT_EQ(t.E().Points.Count(), 3);
       }},
      {"a double click elsewhere inserts a point and drags it",
       [](T& t) {
         t.Add({{0.2, 0.2}, {0.8, 0.8}});
         t.Ready();
         t.Send(Ev::LeftDoubleClick, T::X(0.5), T::Y(0.9));
         ASSERT_EQ(t.E().Points.Count(), 3);
         EXPECT_NEAR(t.P(1).y, 0.9, 1e-9);
         // There is no new press: the double click itself has started the drag, so the inserted
         // point follows the next move.
         t.Send(Ev::MouseMove, T::X(0.4), T::Y(0.7), Ev::LeftButton);
         EXPECT_NEAR(t.P(1).x, 0.4, 1e-9);
         EXPECT_NEAR(t.P(1).y, 0.7, 1e-9);
       }},
      {"an insertion at an existing x goes after that point",
       [](T& t) {
         t.Add({{0.2, 0.2}, {0.8, 0.8}});
         t.G().AddPointAt(t.editor, T::X(0.2), T::Y(0.9), 0);
         ASSERT_EQ(t.E().Points.Count(), 3);
         EXPECT_NEAR(t.P(0).y, 0.2, 1e-9);
         EXPECT_NEAR(t.P(1).y, 0.9, 1e-9);
       }},
      {"MaxPoints refuses an insertion and ends the double-click drag",
       [](T& t) {
         t.Add({{0.2, 0.2}, {0.8, 0.8}});
         t.G().MaxPoints = 2;
         t.Ready();
         t.Send(Ev::LeftDoubleClick, T::X(0.5), T::Y(0.9));
         EXPECT_EQ(t.E().Points.Count(), 2);
         // No point was inserted, so there is nothing to drag. If the flag stayed set, the next
         // move would act on some other point.
         EXPECT_FALSE(t.G().HasFlags(EkEnvelopeGraph::Dragging));
       }},
      {"a wheel notch over a LockSides point moves both sides",
       [](T& t) {
         t.Add({{0.2, 0.2}, {0.8, 0.8}});
         t.P(0).SmoothX1 = 0.98;
         // The event counts as handled although nothing has changed yet, since the half notch is
         // kept.
         EXPECT_EQ(t.Wheel(T::X(0.2) + 6, T::Y(0.2), 60), 1);
         EXPECT_EQ(t.P(0).SmoothX1, 0.98);  // half a notch waits for the other half
         t.Wheel(T::X(0.2) + 6, T::Y(0.2), 60);
         EXPECT_EQ(t.P(0).SmoothX1, 1.0);
         EXPECT_EQ(t.P(0).SmoothX2, 1.0);
       }},
      {"a Ctrl stroke replaces the swept points",
       [](T& t) {
         for (int32_t x : {200, 210, 220}) editors_test::AddPoints(t.E(), {{t.G().ValueX(x), 0.5}});
         t.Send(Ev::LeftDown, 195, T::Y(0.3), Ev::CtrlKey);
         t.Send(Ev::MouseMove, 225, T::Y(0.3), Ev::LeftButton | Ev::CtrlKey);
         // The three old points lie between columns 195 and 225 and are gone. The stroke leaves
         // one point at each of its ends.
         EXPECT_EQ(t.PixelXs(), (std::vector<int32_t>{195, 225}));
       }},
      {"a stroke to the right along a line keeps its ends",
       [](T& t) {
         t.Send(Ev::LeftDown, 100, 150, Ev::CtrlKey);
         // The pixels follow a straight line, from (120, 140) to (200, 100). Points in between add
         // nothing to the curve, so just the first and last remain.
         for (int32_t x = 120; x <= 200; x += 20)
           t.Send(Ev::MouseMove, x, 150 - (x - 100) / 2, Ev::LeftButton | Ev::CtrlKey);
         EXPECT_EQ(t.PixelXs(), (std::vector<int32_t>{100, 200}));
       }},
      {"with SnapToGridX a stroke only sets y, except of fixed and locked points",
       [](T& t) {
         for (int32_t flags : {kFree, kFree | Pt::FixedY, kFree | Pt::Locked})
           editors_test::AddPoints(t.E(), {{t.G().ValueX(200 + t.E().Points.Count()), 0.5, Type::Mode2, 0, flags}});
         t.E().SnapToGridX = 1;
         t.Send(Ev::LeftDown, 201, T::Y(0.8), Ev::CtrlKey);
         ASSERT_EQ(t.E().Points.Count(), 3);
         // The press was in column 201, yet the point in 200 takes the value, so a stroke reaches
         // at least one column to the side. The other two are within the same reach and keep 0.5
         // because of their flags.
         EXPECT_NEAR(t.P(0).y, 0.8, 1e-9);
         EXPECT_EQ(t.P(1).y, 0.5);
         EXPECT_EQ(t.P(2).y, 0.5);
       }},
      {"Ctrl and the right button erase all but fixed points",
       [](T& t) {
         for (int32_t x : {200, 210, 220}) editors_test::AddPoints(t.E(), {{t.G().ValueX(x), 0.5}});
         editors_test::AddPoints(t.E(), {{t.G().ValueX(215), 0.5, Type::Mode2, 0, kFree | Pt::FixedX}});
         // The point at 215 was added behind the one at 220, so the list has to be put in order of
         // x before the stroke uses it.
         t.E().SortPoints();
         t.Send(Ev::RightDown, 195, T::Y(0.5), Ev::CtrlKey);
         t.Send(Ev::MouseMove, 225, T::Y(0.5), Ev::RightButton | Ev::CtrlKey);
         EXPECT_EQ(t.PixelXs(), (std::vector<int32_t>{215}));
         t.Send(Ev::RightUp, 225, T::Y(0.5), Ev::CtrlKey);
         // A release of the right button would normally open the menu, but not when it ends an
         // erasing stroke.
         EXPECT_EQ(t.G().menus, 0);
       }},
      {"Ctrl+A and Delete keep only the fixed points",
       [](T& t) {
         t.Add({{0.1, 0.1},
                {0.3, 0.3, Type::Mode2, 0, kFree | Pt::FixedX},
                {0.5, 0.5, Type::Mode2, 0, kFree | Pt::FixedY},
                {0.7, 0.7, Type::Mode2, 0, kFree | Pt::Locked}});
         t.Changes();
         EXPECT_EQ(t.Send(Ev::KeyUp, 0, 0, Ev::CtrlKey, 0x41), 1);
         // Selecting does not alter the curve, so it posts nothing. The deletion of two points
         // then posts a single change.
         EXPECT_EQ(t.Changes(), 0u);
         EXPECT_EQ(t.Send(Ev::KeyUp, 0, 0, 0, 0x2E), 1);
         EXPECT_EQ(t.Changes(), 1u);
         // Being fixed in one axis is enough to survive. The locked point at 0.7 goes, although a
         // double click would have refused to delete it.
         EXPECT_EQ(t.PixelXs(), (std::vector<int32_t>{T::X(0.3), T::X(0.5)}));
       }},
      {"a locked point does not move",
       [](T& t) {
         t.Add({{0.2, 0.2}, {0.5, 0.5, Type::Mode2, 0, kFree | Pt::Locked}, {0.8, 0.8}});
         t.Ready();
         t.Send(Ev::LeftDown, T::X(0.5), T::Y(0.5));
         t.Send(Ev::MouseMove, T::X(0.6), T::Y(0.9), Ev::LeftButton);
         EXPECT_NEAR(t.P(1).x, 0.5, 1e-9);
         EXPECT_NEAR(t.P(1).y, 0.5, 1e-9);
       }},
  };
  for (const EditCase& c : cases) Run(c);
}

TEST_F(EnvelopeGraphTest, ADragWhosePointNormalizingDropsEnds) {
  // The dragged point sits behind a fixed point at MaxX: at MaxX it cannot stay.
  Add({{1.0, 0.2, Type::Mode2, 0, kFree | Pt::FixedX}, {0.5, 0.6}});
  // Set directly, so that the list is not sorted and this point stays behind the fixed one at the
  // same x.
  P(1).x = 1.0;
  Send(Ev::LeftDown, X(1.0), Y(0.6));
  // Two points share the column, and the press must have taken the upper one at 0.6 for the rest
  // to mean anything.
  ASSERT_EQ(graph.DragIndex, 1);
  Send(Ev::MouseMove, X(1.0) + 10, Y(0.7), Ev::LeftButton);
  EXPECT_EQ(E().Points.Count(), 1);
  EXPECT_FALSE(graph.HasFlags(EkEnvelopeGraph::Dragging));
  // The button is still down. If the drag went on, its old index would point past the end or at
  // the fixed point, which must stay as it is.
  Send(Ev::MouseMove, X(0.5), Y(0.5), Ev::LeftButton);
  EXPECT_EQ(E().Points.Count(), 1);
  EXPECT_NEAR(P(0).y, 0.2, 1e-12);
}

TEST_F(EnvelopeGraphTest, ChangesPostAtOnceOrAtTheEndOfADrag) {
  Add({{0.2, 0.2}, {0.8, 0.8}});
  graph.SetChanged(false);
  EXPECT_EQ(Changes(), 1u);

  graph.flags &= ~EkEnvelopeGraph::NotifyEveryChange;
  Send(Ev::LeftDown, X(0.2), Y(0.2));
  // Three moves change the envelope three times, but without NotifyEveryChange nothing is posted
  // before the button is released.
  for (int32_t step = 1; step <= 3; ++step) Send(Ev::MouseMove, X(0.2) + 10 * step, Y(0.2), Ev::LeftButton);
  EXPECT_EQ(Changes(), 0u);
  EXPECT_EQ(Send(Ev::LeftUp, X(0.2) + 30, Y(0.2)), 1);
  // Run by hand because Changes() would empty the list that the next line inspects.
  host.queue.ProcessEvents();
  EXPECT_EQ(sink.senders, (std::vector<EkObject*>{static_cast<EkObject*>(&graph)}));
}

// ---- Cursors.

TEST_F(EnvelopeGraphTest, CursorsShowWhatThePointerIsOver) {
  Add({{0.2, 0.2, Type::Free1, 0.5}, {0.6, 0.6}, {0.9, 0.3, Type::Mode2, 0, kFree | Pt::Locked}});
  P(0).cx = 0.5;
  // The segment row needs a painted curve to hit.
  Repaint();
  struct Case {
    const char* what;
    int32_t x, y;
    uint8_t keys;
    int32_t cursor;
  } cases[] = {
      {"movable point", X(0.2), Y(0.2), 0, EkStdCursor::Move},
      {"movable point with Ctrl", X(0.2), Y(0.2), Ev::CtrlKey, EkStdCursor::Move},
      {"locked point", X(0.9), Y(0.3), 0, EkStdCursor::Arrow},
      {"curvature handle", X(0.5), Y(0.5), 0, EkStdCursor::Link},
      {"smoothing handle", X(0.6) + 7, Y(0.6), 0, EkStdCursor::ArrowLR},
      {"segment", X(0.4), graph.TruncY(E().GetValue(graph.ValueX(X(0.4)))), 0, EkStdCursor::ArrowUD},
      {"empty space", X(0.5), Y(0.95), 0, EkStdCursor::Arrow},
      {"empty space with Ctrl", X(0.5), Y(0.95), Ev::CtrlKey, EkStdCursor::Pen},
      {"Alt", X(0.2), Y(0.2), Ev::AltKey, -1},
  };
  for (const Case& c : cases) {
    // GetCursor gets no event, so it takes the modifier keys from the host's input state.
    host.windowSystem.inputState = c.keys;
    EXPECT_EQ(graph.GetCursor(editor, c.x, c.y, 0), c.cursor) << c.what;
  }
  host.windowSystem.inputState = 0;
  E().DrawingMode = 1;
  EXPECT_EQ(graph.GetCursor(editor, X(0.2), Y(0.2), 0), EkStdCursor::Pen);
  E().DrawingMode = 0;
  // Presses the movable point at 0.6. The cursor then follows what is being dragged, not what lies
  // under the pointer.
  Send(Ev::LeftDown, X(0.6), Y(0.6));
  EXPECT_EQ(graph.GetCursor(editor, X(0.5), Y(0.95), 0), EkStdCursor::Move);  // during a drag wherever it is
  Send(Ev::LeftUp, X(0.6), Y(0.6));
  Send(Ev::LeftDown, X(0.5), Y(0.5));
  EXPECT_EQ(graph.GetCursor(editor, X(0.5), Y(0.95), 0), EkStdCursor::Link);
}

// ---- Context menu.

TEST_F(EnvelopeGraphTest, TheMenuOpensForWhatIsUnderThePointer) {
  const int32_t s = kFree | Pt::Selected;
  Add({{0.1, 0.1, Type::Mode2, 0, s}, {0.3, 0.3, Type::Free1, 0.5, s}, {0.7, 0.7}, {0.9, 0.2}});
  P(1).cx = 0.0;
  Repaint();
  double hx, hy;
  // The menu has to be opened exactly on the handle, so its position is asked from the graph.
  graph.GetCurvatureHandle(1, hx, hy);
  struct Case {
    const char* what;
    int32_t x, y;
    std::vector<int32_t> targets;
    bool insert;
  } cases[] = {
      {"unselected point", X(0.7), Y(0.7), {2}, false},
      {"point of a selection", X(0.3), Y(0.3), {0, 1}, false},
      {"handle", graph.TruncX(hx), graph.TruncY(hy), {1}, true},
      {"smoothing handle", X(0.9) - 7, Y(0.2), {3}, true},
      {"segment", X(0.75), graph.TruncY(E().GetValue(graph.ValueX(X(0.75)))), {2, 3}, true},
      {"empty space", X(0.5), Y(0.05), {0, 1}, true},
  };
  for (const Case& c : cases) {
    graph.menus = 0;
    Send(Ev::RightDown, c.x, c.y);
    EXPECT_EQ(Send(Ev::RightUp, c.x, c.y), 1) << c.what;
    EXPECT_EQ(graph.menus, 1) << c.what;
    EXPECT_EQ(graph.targets, c.targets) << c.what;
    EXPECT_EQ(graph.insert, c.insert) << c.what;
  }
  E().DeselectAll();
  Send(Ev::RightDown, X(0.5), Y(0.05));
  Send(Ev::RightUp, X(0.5), Y(0.05));
  // With nothing selected, empty space stands for the whole envelope.
  EXPECT_EQ(graph.targets, (std::vector<int32_t>{0, 1, 2, 3}));
  graph.menus = 0;
  // With Shift or Ctrl the right button is used for other things, so no menu may open even over a
  // point.
  for (uint8_t keys : {Ev::ShiftKey, Ev::CtrlKey}) {
    Send(Ev::RightDown, X(0.7), Y(0.7), keys);
    Send(Ev::RightUp, X(0.7), Y(0.7), keys);
  }
  EXPECT_EQ(graph.menus, 0);
}

// ---- Help and lock.

TEST_F(EnvelopeGraphTest, HelpHasSixEntriesInOrder) {
  EkXmlItem help(nullptr, "help");
  graph.GetHelpText(help);
  std::vector<std::string> items;
  EkXmlItemIterator it(&help, "controlitem");
  while (EkXmlItem* item = it.Next()) items.push_back(item->GetText().Utf8());
  const char* starts[] = {"<control>Left mouse button</control> can",
                          "<control>Left mouse button double click",
                          "<control>Right mouse button",
                          "<control>Middle mouse button",
                          "<control>Mouse wheel</control> over a point",
                          "<control>Ctrl+A</control>"};
  // Fatal, because the loop below indexes starts by the number of items.
  ASSERT_EQ(items.size(), std::size(starts));
  // rfind from position 0 can match just at the start, so a result of 0 means that the text begins
  // with the expected words.
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].rfind(starts[i], 0), 0u) << items[i];
  EXPECT_EQ(items.back(),
            "<control>Ctrl+A</control> selects all points. <control>Delete</control> deletes all "
            "selected points.");
}

TEST_F(EnvelopeGraphTest, EditsHoldTheLockAndHitTestsTakeItAgain) {
  RecordingLock recording;
  graph.Lock = &recording;
  Add({{0.2, 0.2}, {0.5, 0.5}, {0.8, 0.8}});
  Send(Ev::LeftDoubleClick, X(0.5), Y(0.5));
  EXPECT_EQ(E().Points.Count(), 2);
  EXPECT_EQ(recording.depth, 0);
  // The double click holds the lock while it looks for the point, and that search takes the lock
  // again, hence a depth of at least two.
  EXPECT_GE(recording.maxDepth, 2);

  // The recorder cannot block, so the same edit is repeated with a real lock. One that the owning
  // thread could not take twice would hang here.
  EkLock lock;
  graph.Lock = &lock;
  Send(Ev::LeftDoubleClick, X(0.2), Y(0.2));  // the same thread takes it again without waiting
  EXPECT_EQ(E().Points.Count(), 1);
  // Both locks are locals and die before the fixture's graph, so the graph must not keep a pointer
  // to them.
  graph.Lock = nullptr;
}

TEST_F(EnvelopeGraphTest, SetPointsWithTheHeldEnvelopeKeepsIt) {
  EkEnvelope* own = graph.Envelope;
  editors_test::AddPoints(*own, {{0.5, 0.5}});
  // The graph already owns this envelope. Freeing the old one before taking the new one would
  // destroy the very envelope being set.
  graph.SetPoints(own, true);
  EXPECT_EQ(graph.Envelope->Points.Count(), 1);
  EkEnvelope borrowed;
  // False leaves ownership with the caller, here the stack, so the graph must not delete it.
  graph.SetPoints(&borrowed, false);
  EXPECT_FALSE(graph.HasFlags(EkEnvelopeGraph::OwnsEnvelope));
  // Gives the graph an envelope of its own again, so it no longer refers to the local one when
  // that goes out of scope.
  graph.ResetPoints();
  EXPECT_TRUE(graph.HasFlags(EkEnvelopeGraph::OwnsEnvelope));
  EXPECT_EQ(borrowed.MaxX, 1.0);  // still alive
}

TEST_F(EnvelopeGraphTest, CollectsTheSelectionOrEveryPoint) {
  Add({{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.9}});
  EkList<EkEnvelopePoint*> all;
  graph.CollectTargetPoints(all);
  EXPECT_EQ(all.Count(), 3);
  // Selected in the order 2, 0, to show that the result follows the order of the points and not
  // that of the selection.
  P(2).Flags |= Pt::Selected;
  P(0).Flags |= Pt::Selected;
  EkList<EkEnvelopePoint*> selected;
  graph.CollectTargetPoints(selected);
  ASSERT_EQ(selected.Count(), 2);
  EXPECT_EQ(selected[0], E().Points[0]);
  EXPECT_EQ(selected[1], E().Points[2]);
}

}  // namespace
