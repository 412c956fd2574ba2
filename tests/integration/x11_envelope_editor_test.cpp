// The envelope editor window on the X11 host: a second X client drags a point
// through XTest while the window runs modally, then presses Escape, which
// cancels the run and gives the point back; after any drag the first click on
// Cancel closes the window; the zoom-in button zooms a fresh editor; Ctrl+A
// typed with no time between the events selects all points. Runs only with
// EK_WINDOW_HOST=x11 on a display with XTest.
#include "editors/ek_envelope.h"
#include "editors/ek_envelope_editor.h"
#include "editors/ek_graph_editor.h"
#include "window/ek_windows.h"
#include "widgets/ek_zoomer.h"  // before X11's macros
#include "tests/integration/x11_fixture.h"
#include "widgets/ek_button.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace EkTest {
namespace {

class X11EnvelopeEditorTest : public X11WiredFixture {
 protected:
  void SetUp() override {
    X11WiredFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasXTest()) GTEST_SKIP() << "no XTest on this server";
  }
  // Screen position of window coordinates (x, y).
  EkPoint OnScreen(::Window x, EkPoint p) {
    int sx = 0, sy = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, x, DefaultRootWindow(display_), p.x, p.y, &sx, &sy, &child);
    return {sx, sy};
  }
};

// The same window with the built-in skin, whose buttons have a size.
template <class Base>
class EnvelopeSkinOn : public Base {
 protected:
  // Shows the window and pumps until it is on the screen and laid out.
  ::Window Open(EkEnvelopeEditor& window) {
    window.Show(nullptr);
    ::Window x = 0;
    EXPECT_TRUE(this->PumpUntil([&] {
      return (x = this->FindByTitle("envelope")) != 0 && this->Viewable(x) && window.cancelButton->sizex > 0;
    }));
    XSetInputFocus(this->display_, x, RevertToPointerRoot, CurrentTime);
    this->Settle();
    return x;
  }
  // A pointer press at window point a, moves to b, a release there.
  void Drag(::Window x, EkPoint a, EkPoint b) {
    this->PointerTo(x, a.x, a.y);
    this->LeftButton(true);
    this->PointerTo(x, (a.x + b.x) / 2, (a.y + b.y) / 2);
    this->PointerTo(x, b.x, b.y);
    this->LeftButton(false);
  }
  static EkPoint Centre(EkControl* c) {
    EkPoint at = c->GetAbsolutePosition();
    return {at.x + c->sizex / 2, at.y + c->sizey / 2};
  }
  // The window point of envelope value (x, y).
  static EkPoint PointOf(EkEnvelopeEditor& window, double x, double y) {
    EkPoint at = window.graphEditor->GetAbsolutePosition();
    return {at.x + window.graph.RoundX(x), at.y + window.graph.RoundY(y)};
  }
};

class X11EnvelopeEditorSkinTest : public EnvelopeSkinOn<X11SkinFixture> {
 protected:
  void SetUp() override {
    EnvelopeSkinOn::SetUp();
    if (IsSkipped()) return;
    if (!HasXTest()) GTEST_SKIP() << "no XTest on this server";
  }
};

// With no window manager and under openbox (the parameter).
class X11EnvelopeKeysTest : public EnvelopeSkinOn<X11InputFixtureOn<SkinWindowsTest>> {};

void AddPoint(EkEnvelope& envelope, double x, double y) {
  auto* p = new EkEnvelopePoint;
  p->x = x;
  p->y = y;
  envelope.Points.Add(p);
}

struct Watcher : EkEventTarget {
  void Changed(EkOnNotifyParams&) {
    if (envelope->Points.Count() > 1) movedX = envelope->Points[1]->x;
  }
  EkEnvelope* envelope = nullptr;
  double movedX = -1;
};

TEST_F(X11EnvelopeEditorTest, ADragMovesAPointAndCancelGivesItBack) {
  EkEnvelope envelope;
  auto* first = new EkEnvelopePoint;
  first->x = 0.1;
  first->y = 0.2;
  auto* second = new EkEnvelopePoint;
  second->x = 0.5;
  second->y = 0.5;
  envelope.Points.Add(first);
  envelope.Points.Add(second);

  EkEnvelopeEditor window("envelope", "envelope", &envelope);
  window.SetFlag(EkControlFlag::autoSaveState, false);
  Watcher watcher;
  watcher.envelope = &envelope;
  window.OnChanged.Connect(&watcher, &Watcher::Changed);

  ekos::script::Match match;
  match.name = "envelope";
  ekos::script::AddTrigger(match, {RunAction([&](ekos::Handle) {
                             ::Window x = FindByTitle("envelope");
                             EkGraphEditor* e = window.graphEditor;
                             EkPoint at = e->GetAbsolutePosition();
                             EkPoint from{at.x + window.graph.RoundX(0.5), at.y + window.graph.RoundY(0.5)};
                             EkPoint to{from.x + 40, from.y};
                             EkPoint s = OnScreen(x, from), t = OnScreen(x, to);
                             XTestFakeMotionEvent(display_, -1, s.x, s.y, 0);
                             XTestFakeButtonEvent(display_, 1, True, 0);
                             XTestFakeMotionEvent(display_, -1, t.x, t.y, 0);
                             XTestFakeButtonEvent(display_, 1, False, 0);
                             // Escape ends the run as Cancel does: the server takes the focus
                             // before the keys that follow on this connection.
                             XSetInputFocus(display_, x, RevertToPointerRoot, CurrentTime);
                             XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Escape), True, 0);
                             XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Escape), False, 0);
                             XSync(display_, False);
                           })});
  EXPECT_EQ(window.ShowModal(nullptr), 2);
  EXPECT_GT(watcher.movedX, 0.5);  // the opener saw the point moved right
  ASSERT_EQ(envelope.Points.Count(), 2);
  EXPECT_EQ(envelope.Points[1]->x, 0.5);
  EXPECT_EQ(envelope.Points[1]->y, 0.5);
}

// Every drag ends with its release: the first click on Cancel afterwards
// closes the window.
TEST_F(X11EnvelopeEditorSkinTest, TheFirstClickAfterADragReachesItsButton) {
  enum Gesture { kPointDrag, kBand, kBandThenDelete };
  for (Gesture gesture : {kPointDrag, kBand, kBandThenDelete}) {
    SCOPED_TRACE(static_cast<int>(gesture));
    EkEnvelope envelope;
    AddPoint(envelope, 0.1, 0.2);
    AddPoint(envelope, 0.5, 0.5);
    AddPoint(envelope, 0.9, 0.3);
    EkEnvelopeEditor window("envelope", "envelope", &envelope);
    window.SetFlag(EkControlFlag::autoSaveState, false);
    ::Window x = Open(window);
    ASSERT_NE(x, 0u);
    if (gesture == kPointDrag) {
      EkPoint from = PointOf(window, 0.5, 0.5);
      Drag(x, from, {from.x + 30, from.y - 10});
      ASSERT_TRUE(PumpUntil([&] { return envelope.Points[1]->x > 0.5; }));
    } else {
      // A band around the middle point.
      Drag(x, PointOf(window, 0.4, 0.7), PointOf(window, 0.6, 0.4));
      ASSERT_TRUE(PumpUntil([&] { return envelope.CountSelected() == 1; }));
      if (gesture == kBandThenDelete) {
        TypeKey(XK_Delete);
        ASSERT_TRUE(PumpUntil([&] { return envelope.Points.Count() == 2; }));
      }
    }
    EkPoint cancel = Centre(window.cancelButton);
    ClickAt(x, cancel.x, cancel.y);
    EXPECT_TRUE(PumpUntil([&] { return !Viewable(x); })) << "the click on Cancel was lost";
    EkWindows::Instance()->SetMouseBlockDeadline(0);  // the closed window's guard against a click through it
  }
}

// A fresh editor's zoom-in buttons narrow the x and the y range.
TEST_F(X11EnvelopeEditorSkinTest, ZoomInNarrowsAFreshEditorsRange) {
  EkEnvelope envelope;
  AddPoint(envelope, 0.1, 0.2);
  AddPoint(envelope, 0.9, 0.3);
  EkEnvelopeEditor window("envelope", "envelope", &envelope);
  window.SetFlag(EkControlFlag::autoSaveState, false);
  ::Window x = Open(window);
  ASSERT_NE(x, 0u);
  EkGraphEditor* e = window.graphEditor;
  EkPoint zoomIn = Centre(e->zoomerX->zoomInButton);
  ClickAt(x, zoomIn.x, zoomIn.y);
  EXPECT_TRUE(PumpUntil([&] { return e->xEnd - e->xStart < 0.99; })) << e->xStart << " " << e->xEnd;
  zoomIn = Centre(e->zoomerY->zoomInButton);
  ClickAt(x, zoomIn.x, zoomIn.y);
  EXPECT_TRUE(PumpUntil([&] { return e->yEnd - e->yStart < 0.99; })) << e->yStart << " " << e->yEnd;
}

// Ctrl+A as fast as XTest can type it (no time between the four events)
// selects every point, whether A or Ctrl is let go first (xdotool's
// "key ctrl+a" lets go of Ctrl first).
TEST_P(X11EnvelopeKeysTest, AQuickCtrlASelectsAllPoints) {
  EkEnvelope envelope;
  AddPoint(envelope, 0.1, 0.2);
  AddPoint(envelope, 0.5, 0.5);
  AddPoint(envelope, 0.9, 0.3);
  EkEnvelopeEditor window("envelope", "envelope", &envelope);
  window.SetFlag(EkControlFlag::autoSaveState, false);
  ::Window x = Open(window);
  ASSERT_NE(x, 0u);
  // A click on empty graph space focuses the graph.
  EkPoint empty = PointOf(window, 0.3, 0.9);
  ClickAt(x, empty.x, empty.y);
  ASSERT_TRUE(PumpUntil([&] { return window.graphEditor->IsFocused(); }));
  const KeyCode ctrl = XKeysymToKeycode(display_, XK_Control_L);
  const KeyCode a = XKeysymToKeycode(display_, XK_a);
  using Step = std::pair<KeyCode, bool>;  // key, down
  const std::vector<Step> aFirst{{ctrl, true}, {a, true}, {a, false}, {ctrl, false}};
  const std::vector<Step> ctrlFirst{{ctrl, true}, {a, true}, {ctrl, false}, {a, false}};
  for (const std::vector<Step>* order : {&aFirst, &ctrlFirst}) {
    SCOPED_TRACE(order == &aFirst ? "A let go first" : "Ctrl let go first");
    envelope.DeselectAll();
    for (auto [key, down] : *order) XTestFakeKeyEvent(display_, key, down ? True : False, 0);
    XSync(display_, False);
    EXPECT_TRUE(PumpUntil([&] { return envelope.CountSelected() == 3; }));
  }
}

INSTANTIATE_TEST_SUITE_P(WindowManager, X11EnvelopeKeysTest, ::testing::Values(false, true), WindowManagerName);

}  // namespace
}  // namespace EkTest
