// The envelope editor window on the X11 host: a second X client drags a point
// through XTest while the window runs modally, then presses Escape, which
// cancels the run and gives the point back. Runs only with EK_WINDOW_HOST=x11
// on a display with XTest.
#include "editors/ek_envelope.h"
#include "editors/ek_envelope_editor.h"
#include "editors/ek_graph_editor.h"
#include "tests/integration/x11_fixture.h"
#include "widgets/ek_button.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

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
  void Pause() {
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
};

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
                             Pause();
                             XTestFakeButtonEvent(display_, 1, True, 0);
                             Pause();
                             XTestFakeMotionEvent(display_, -1, t.x, t.y, 0);
                             Pause();
                             XTestFakeButtonEvent(display_, 1, False, 0);
                             Pause();
                             // Escape ends the run as Cancel does.
                             XSetInputFocus(display_, x, RevertToPointerRoot, CurrentTime);
                             Pause();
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

}  // namespace
}  // namespace EkTest
