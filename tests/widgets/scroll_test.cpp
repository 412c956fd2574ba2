// Scroll bars (ranges, clamping, the thumb, the mouse on the track, the part
// under a point), zoomers (views, buttons, the bar's scale, XML), scrollers
// (bar ranges and the container's offset) and viewers (fitting the text to
// the work area).
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_scroller.h"
#include "widgets/ek_zoomer.h"

#include "controls/ek_layout.h"
#include "controls/ek_panel_gradient.h"
#include "controls/ek_window.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "widgets/ek_button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

namespace {

using EkTest::Place;
using Ev = EkSystemEvent;

// Counts the notices that reach it and ignores their parameters. Notices travel through the host's
// queue, so the tests process the queue before they read count.
struct Changes : EkEventTarget {
  void Changed(EkOnNotifyParams&) { ++count; }
  int count = 0;
};

// The test style's scroll-bar slots ask the bar with arrows of 10 pixels.
using ScrollStyle = EkTest::EkTestStyle;

// A shown window of 200 x 60 with a horizontal bar 100 pixels long at (20, 5).
class ScrollBarTest : public ::testing::Test {
 protected:
  // The style is handed to the host before the window is made, so the window and the bar are built
  // with it. Rectangles include both ends: 20 to 119 is the 100 pixels of length that later sums
  // rely on.
  ScrollBarTest() {
    host.defaultStyle = &style;
    window = EkTest::MakeTestWindow("w", 200, 60);
    bar = Place<EkScrollBar>(window.get(), "bar", {20, 5, 119, 14}, EkScrollBar::Horizontal, 0, 99, 0, 10, 1);
    bar->OnChanged.Connect(&changes, &Changes::Changed);
    window->ShowWindowTree();
  }
  // Delivers what is queued, then returns the count since the previous call and clears it. A check
  // therefore also picks up notices left over from earlier steps that did not call it.
  int Notified() {
    host.queue.ProcessEvents();
    int n = changes.count;
    changes.count = 0;
    return n;
  }
  // A mouse event at a coordinate along the bar, in window coordinates.
  int32_t Mouse(int32_t type, int32_t along) {
    // 20 is the bar's left edge, so along = 0 is its first pixel and 95 lies in the right arrow.
    // The first argument is the arrow length; row 8 lies inside the bar's rows 5 to 14.
    return bar->HandleTrackMouse(10, EkTest::MakeEvent(type, 20 + along, 8));
  }

  // Members are destroyed in reverse order of declaration, so the window goes while the style and
  // the host still exist. Keep the host and the style above it.
  EkTest::EkTestControlHost host;
  ScrollStyle style;
  std::unique_ptr<EkWindow> window;
  EkScrollBar* bar = nullptr;
  Changes changes;
};

TEST_F(ScrollBarTest, RangesClampPageAndPosition) {
  struct Case {
    int32_t minimum, maximum, position, page;
    int32_t wantPosition, wantPage;
    bool enabled;
  };
  // The last position is maximum - page + 1, so 95 with a page of 10 in 0..99 becomes 90. A page
  // of 20 in 0..9 is cut to the ten values there are, and a page of -3 is raised to 0. A page that
  // covers the whole range leaves nothing to scroll and disables the bar.
  const Case cases[] = {
      {0, 99, 95, 10, 90, 10, true}, {0, 9, 0, 20, 0, 10, false},    {0, 99, -5, 10, 0, 10, true},
      {10, 20, 0, -3, 10, 0, true},  {0, 99, 0, 100, 0, 100, false},
  };
  for (const Case& c : cases) {
    bar->SetRange(c.minimum, c.maximum, c.position, c.page, true);
    EXPECT_EQ(bar->position, c.wantPosition) << c.maximum << " " << c.position;
    EXPECT_EQ(bar->pageSize, c.wantPage) << c.maximum << " " << c.position;
    EXPECT_EQ(bar->GetFlag(EkControlFlag::enabled), c.enabled) << c.maximum << " " << c.position;
  }
  EXPECT_EQ(Notified(), 5);  // notified even when nothing changed

  bar->SetRange(0, 99, 0, 10, false);
  // Goes to 99 - 10 + 1 = 90, the position at which the last page is in view, not to the maximum
  // itself.
  bar->ScrollToEnd(true);
  EXPECT_EQ(bar->position, 90);
  bar->ScrollToEnd(true);  // unchanged: no second notice
  EXPECT_EQ(Notified(), 1);
  bar->SetPosition(-7, false);
  EXPECT_EQ(bar->position, 0);
  // From 0 a line adds the line step of 1 and a page adds the page size of 10, which gives 11.
  // With false neither of them queues a notice.
  bar->LineDown(false);
  bar->PageDown(false);
  EXPECT_EQ(bar->position, 11);
  EXPECT_EQ(Notified(), 0);

  // A page larger than the range: SetPosition lands below the minimum.
  bar->pageSize = 200;
  // The page was written straight to the field, so SetRange had no chance to cut it to the range.
  // The upper limit 99 - 200 + 1 = -100 is below the minimum of 0 and wins; were the minimum
  // applied last, the result would be 0.
  bar->SetPosition(50, false);
  EXPECT_EQ(bar->position, -100);

  // The neutral state of a bar with nothing to scroll. The range 0..100 holds 101 values against a
  // page of 100, and the bar is disabled all the same. The scroller tests expect these values
  // again for content that fits.
  bar->ResetRange(false);
  EXPECT_EQ(bar->minimum, 0);
  EXPECT_EQ(bar->maximum, 100);
  EXPECT_EQ(bar->pageSize, 100);
  EXPECT_FALSE(bar->GetFlag(EkControlFlag::enabled));
}

TEST_F(ScrollBarTest, OrientationSetsTypeRatiosAndDefaultSize) {
  style.typeDefaultSize[EkControlType::VScrollBar] = {12, 40};
  // 2 stands the bar upright and 1 lays it flat. The size is taken from the style's default for
  // the new type, so that default has to be set before this call. The length is then measured
  // along the new direction: the height, 40.
  bar->SetOrientation(2);
  EXPECT_EQ(bar->controlType, EkControlType::VScrollBar);
  EXPECT_EQ(bar->layoutRatio.width, 0);
  EXPECT_EQ(bar->layoutRatio.height, 100);
  EXPECT_EQ(bar->sizex, 12);
  EXPECT_EQ(bar->sizey, 40);
  EXPECT_EQ(bar->GetLength(), 40);
  bar->SetOrientation(1);
  EXPECT_EQ(bar->controlType, EkControlType::HScrollBar);
  EXPECT_EQ(bar->layoutRatio.width, 100);
}

TEST_F(ScrollBarTest, ShortThumbIsWidenedAboutItsCentreAndKeptInTheTrack) {
  // Arrows 10, track 80; a page of 10 in 1000 is 0.8 pixels, widened to 20.
  struct Case {
    int32_t position, start, end;
  };
  // At position 500 the page covers 50 to 50.8 pixels, and 20 pixels about that centre are 41..60,
  // both ends counted. At 0 and 990 the same widening would run over an arrow, so the thumb is
  // moved as a whole to 10..29 or 71..90 and keeps its 20 pixels.
  for (const Case& c : {Case{0, 10, 29}, Case{500, 41, 60}, Case{990, 71, 90}}) {
    bar->SetRange(0, 999, c.position, 10, false);
    // Arrow length first, then the least length of the thumb. The thumb's ends are stored in the
    // bar, so they have to be worked out again after a new range before they are read.
    bar->UpdateThumb(10, 20);
    EXPECT_EQ(bar->thumbStart, c.start) << c.position;
    EXPECT_EQ(bar->thumbEnd, c.end) << c.position;
  }
  // Long enough already: the page's share of the track.
  bar->SetRange(0, 99, 25, 50, false);
  // A hundred values share 80 pixels, 0.8 each: the start is 10 + 25 x 0.8 = 30 and the end 10 +
  // 75 x 0.8 = 70. At 40 pixels the minimum of 20 has no effect.
  bar->UpdateThumb(10, 20);
  EXPECT_EQ(bar->thumbStart, 30);
  EXPECT_EQ(bar->thumbEnd, 70);
  // An empty range fills the track.
  bar->SetRange(5, 4, 0, 10, false);
  // 4 - 5 + 1 is zero values, which cannot divide the track, so the thumb is given the track's own
  // ends, 10 and 90.
  bar->UpdateThumb(10, 20);
  EXPECT_EQ(bar->thumbStart, 10);
  EXPECT_EQ(bar->thumbEnd, 90);
}

TEST_F(ScrollBarTest, ArrowsAndTrackStepOnPressAndReleaseAndTheThumbDrags) {
  bar->SetRange(0, 99, 50, 10, false);
  bar->UpdateThumb(10, 0);  // thumb 50..58
  // The press and the release each move by one line, so one click goes from 50 to 52. With the
  // click on the left arrow that makes the four notices counted below.
  Mouse(Ev::LeftDown, 95);  // right arrow
  Mouse(Ev::LeftUp, 95);
  EXPECT_EQ(bar->position, 52);
  Mouse(Ev::LeftDown, 3);  // left arrow
  Mouse(Ev::LeftUp, 3);
  EXPECT_EQ(bar->position, 50);
  EXPECT_EQ(Notified(), 4);

  bar->UpdateThumb(10, 0);
  Mouse(Ev::LeftDown, 20);  // free track before the thumb: a page up
  EXPECT_EQ(bar->position, 40);
  // -1 means that no thumb is held. A press on the free track pages without starting a drag, so
  // the offset has to stay at that value.
  EXPECT_EQ(bar->grabOffset, -1);

  bar->UpdateThumb(10, 0);  // thumb 42..50
  // The handler returns the coordinate along the bar, with the bar's left edge of 20 taken off.
  // The grab offset is the distance from the thumb's start, 45 - 42 = 3, and keeps the thumb from
  // jumping to the pointer during the drag.
  EXPECT_EQ(Mouse(Ev::LeftDown, 45), 45);
  EXPECT_EQ(bar->dragging, 1);
  EXPECT_EQ(bar->grabOffset, 3);
  // The sum gives 77.5, and the fraction is cut off.
  Mouse(Ev::MouseMove, 75);  // 100 x (75 - 3 - 10) / 80
  EXPECT_EQ(bar->position, 77);
  // 5 - 3 - 10 is negative, so the position is held at the minimum. Were the arrow tested before
  // the drag, this move would count as a step instead.
  Mouse(Ev::MouseMove, 5);  // over the arrow while dragging: still a drag
  EXPECT_EQ(bar->position, 0);
  Mouse(Ev::MouseMove, 1000);  // clamped to the bar, then to the last page
  EXPECT_EQ(bar->position, 90);
  Mouse(Ev::LeftUp, 60);
  EXPECT_EQ(bar->dragging, 0);
  EXPECT_EQ(bar->grabOffset, -1);
}

TEST_F(ScrollBarTest, ABarNoLongerThanItsArrowsIgnoresThumbDrags) {
  bar->sizex = 20;  // two arrows of 10, no track
  bar->SetRange(0, 99, 40, 10, false);
  // The length less both arrows is 20 - 2 x 10 = 0, so the thumb shrinks to the single point 10.
  bar->UpdateThumb(10, 0);
  EXPECT_EQ(bar->thumbStart, 10);
  EXPECT_EQ(bar->thumbEnd, 10);
  Mouse(Ev::LeftDown, 10);
  EXPECT_EQ(bar->dragging, 1);
  // Turning pixels into a position divides by the track's length, which is zero here. The press
  // still starts a drag, but the moves must leave the position at 40 and queue no notice.
  Mouse(Ev::MouseMove, 19);
  Mouse(Ev::MouseMove, 0);
  EXPECT_EQ(bar->position, 40);
  Mouse(Ev::LeftUp, 10);
  EXPECT_EQ(Notified(), 0);
}

// Input through the window: a vertical bar 0..100 with a page of 10.
TEST_F(ScrollBarTest, WheelKeysAndTheMouseMoveTheBarAndNotify) {
  auto* vertical = Place<EkScrollBar>(window.get(), "v", {150, 0, 159, 59}, EkScrollBar::Vertical, 0, 100, 50, 10, 1);
  vertical->OnChanged.Connect(&changes, &Changes::Changed);
  vertical->SetFlag(EkControlFlag::tabStop, true);
  // The fixture showed the window before this bar was added, so the tree is shown once more to
  // include it.
  window->ShowWindowTree();
  // The keys are dispatched to the window and not to the bar, so the bar takes the focus before
  // they are sent.
  vertical->SetFocus();
  // The point (155, 30) lies on the bar, so a wheel turn sent through the window finds it. The
  // result is what the window returns, 1 for an event that was handled.
  auto send = [&](int32_t type, int32_t key, int32_t delta = 0) {
    EkSystemEvent e = EkTest::MakeEvent(type, 155, 30, key);
    e.wheelDelta = delta;
    return window->DispatchEvent(e);
  };
  struct Step {
    int32_t type, key, delta, lineStep;
    int32_t position;
  } steps[] = {
      {Ev::MouseWheel, 0, 120, 1, 49},                                // away from the user: up by one line
      {Ev::MouseWheel, 0, 60, 3, 47},                                 // 1.5 lines round to 2
      {Ev::MouseWheel, 0, -120, 1, 48}, {Ev::KeyDown, 34, 0, 1, 58},  // Page Down
      {Ev::KeyDown, 33, 0, 1, 48},                                    // Page Up
      {Ev::KeyDown, 35, 0, 1, 91},                                    // End: the last page
      {Ev::KeyDown, 36, 0, 1, 0},                                     // Home
      {Ev::KeyDown, 40, 0, 1, 1},                                     // Down
      {Ev::KeyDown, 39, 0, 1, 2},                                     // Right
      {Ev::KeyDown, 38, 0, 1, 1},                                     // Up
      {Ev::KeyDown, 37, 0, 1, 0},                                     // Left
  };
  // The position carries over from row to row, so the order of the table matters: the bar starts
  // at 50 and goes through 49, 47, 48, 58, 48, 91, 0, 1, 2, 1 and 0. A wheel delta of 120 is one
  // notch, and the notches are multiplied by the line step. End stops at 100 - 10 + 1 = 91.
  for (const Step& s : steps) {
    vertical->lineStep = s.lineStep;
    EXPECT_EQ(send(s.type, s.key, s.delta), 1);
    EXPECT_EQ(vertical->position, s.position) << s.type << "/" << s.key << "/" << s.delta;
    EXPECT_EQ(Notified(), 1);
    if (s.type == Ev::KeyDown) {
      // The release is handled too but must not move the bar. A notice queued by it would show up
      // as an extra one in the next row's count.
      EXPECT_EQ(send(Ev::KeyUp, s.key), 1);
    }
  }
  // A wheel turn on a horizontal bar moves it right.
  EkSystemEvent wheel = EkTest::MakeEvent(Ev::MouseWheel, 50, 8);
  // Two notches of 120 at a line step of 1 move the bar from 10 to 12. The sign works the other
  // way round from the vertical bar, where a positive delta lowers the position.
  wheel.wheelDelta = 240;
  bar->SetPosition(10, false);
  EXPECT_EQ(bar->OnEvent(wheel), 1);
  EXPECT_EQ(bar->position, 12);

  // The mouse through the style: the arrow below steps on press and release,
  // and a held move on the track pages; a move without the button does nothing.
  window->DispatchEvent(EkTest::MakeEvent(Ev::LeftDown, 155, 55));
  // The bar is 60 pixels high with arrows of 10, so y = 55 falls in the lower arrow, which covers
  // 50 to 59.
  EXPECT_EQ(vertical->position, 1);
  window->DispatchEvent(EkTest::MakeEvent(Ev::LeftUp, 155, 55));
  EXPECT_EQ(vertical->position, 2);
  window->DispatchEvent(EkTest::MakeEvent(Ev::MouseMove, 155, 45));
  EXPECT_EQ(vertical->position, 2);
  Notified();
  vertical->UpdateThumb(10, 0);
  // At position 2 the thumb is about 4 pixels long (10 x 40 / 101), so one pixel past its start is
  // still inside it. The press then takes hold of the thumb instead of paging.
  const int32_t grab = vertical->thumbStart + 1;
  window->DispatchEvent(EkTest::MakeEvent(Ev::LeftDown, 155, grab));
  EXPECT_EQ(vertical->dragging, 1);
  window->DispatchEvent(EkTest::MakeEvent(Ev::MouseMove, 155, grab + 20));
  EXPECT_GT(vertical->position, 2);
  window->DispatchEvent(EkTest::MakeEvent(Ev::LeftUp, 155, grab + 20));
  EXPECT_EQ(vertical->dragging, 0);
  EXPECT_GE(Notified(), 1);
}

TEST_F(ScrollBarTest, TheRangeIsSavedAndLoadedWithoutNotifying) {
  bar->SetRange(0, 100, 40, 10, false);
  EkXmlItem state(nullptr, "ControlState");
  EXPECT_TRUE(bar->SaveState(state));
  for (const char* name : {"ekmin", "ekmax", "pos", "pagesize"}) EXPECT_TRUE(state.HasAttribute(name)) << name;
  // Built without a range, so the values checked below can come from the saved state alone.
  EkScrollBar other(nullptr, "other");
  other.LoadState(state);
  EXPECT_EQ(other.minimum, 0);
  EXPECT_EQ(other.maximum, 100);
  EXPECT_EQ(other.position, 40);
  EXPECT_EQ(other.pageSize, 10);
  // A damaged file is held to the range as SetRange holds it.
  state.SetAttribute("pos", "5000");
  state.SetAttribute("pagesize", "-4");
  bar->LoadState(state);
  // The page is raised from -4 to 0 before the position is limited, and so the limit lies one past
  // the maximum: 100 - 0 + 1.
  EXPECT_EQ(bar->pageSize, 0);
  EXPECT_EQ(bar->position, 101);  // maximum - page + 1
  EXPECT_EQ(Notified(), 0);
}

TEST_F(ScrollBarTest, TheCursorNamesThePartUnderThePoint) {
  bar->SetRange(0, 99, 50, 10, false);
  bar->UpdateThumb(10, 0);  // thumb 50..58
  EkCursor* cursor = nullptr;
  struct Case {
    int32_t x, cursor;
  };
  // Here x counts from the bar's own edge, not from the window's. The arrows cover 0..9 and 90..99
  // and give 4, the free track gives 0, and the thumb gives 9 at both of its end pixels, 50 and
  // 58.
  for (const Case& c : {Case{2, 4}, Case{91, 4}, Case{30, 0}, Case{70, 0}, Case{50, 9}, Case{58, 9}})
    EXPECT_EQ(bar->HitTest(c.x, 4, cursor), c.cursor) << c.x;
  // During a drag the thumb's value holds wherever the pointer is, even over the arrow at 2 that
  // gave 4 above.
  bar->dragging = 1;
  EXPECT_EQ(bar->HitTest(2, 4, cursor), 9);
}

// ---- Zoomer.

class ZoomerTest : public ::testing::Test {
 protected:
  EkTest::EkTestControlHost host;
  Changes changes;
};

TEST_F(ZoomerTest, ButtonsFollowTheViewAndTheMinimalSize) {
  EkZoomer zoomer(nullptr, "z", 1, 0, 1, 0.1, EkZoomButtons::All);
  auto enabled = [](EkButton* b) { return b->GetFlag(EkControlFlag::enabled); };
  // The view starts as the whole range, so there is nothing to zoom out of or to reset, and
  // zooming in is the one button enabled.
  EXPECT_TRUE(enabled(zoomer.zoomInButton));
  EXPECT_FALSE(enabled(zoomer.zoomOutButton));
  EXPECT_FALSE(enabled(zoomer.zoomDefaultButton));
  // A zoom step halves the view about its centre: 1, 0.5, 0.25, with the centre staying at 0.5.
  // The start is therefore 0.5 - 0.125 = 0.375.
  zoomer.ZoomIn(false);
  zoomer.ZoomIn(false);
  EXPECT_DOUBLE_EQ(zoomer.viewSize, 0.25);
  EXPECT_DOUBLE_EQ(zoomer.viewStart, 0.375);
  EXPECT_TRUE(enabled(zoomer.zoomOutButton));
  EXPECT_TRUE(enabled(zoomer.zoomDefaultButton));
  zoomer.ZoomIn(false);
  zoomer.ZoomIn(false);  // 0.0625 is held at 0.1
  EXPECT_DOUBLE_EQ(zoomer.viewSize, 0.1);
  EXPECT_FALSE(enabled(zoomer.zoomInButton));
  zoomer.ZoomDefault(false);
  EXPECT_TRUE(enabled(zoomer.zoomInButton));
  EXPECT_FALSE(enabled(zoomer.zoomOutButton));
  EXPECT_DOUBLE_EQ(zoomer.viewStart, 0.0);

  // The bar's scale of 2^30 - 1 units for the whole range.
  zoomer.SetRangeAndView(0, 2, 0.5, 0.5, false);
  // In a range of length 2 a start and a size of 0.5 are both a quarter of the whole. A quarter of
  // 1073741823 is 268435455.75: the position is cut and the page is rounded, so the two differ by
  // one although the shares are equal.
  EXPECT_EQ(zoomer.scrollBar->maximum, EkZoomer::kScale);
  EXPECT_EQ(zoomer.scrollBar->position, 268435455);  // trunc(0.25 x scale)
  EXPECT_EQ(zoomer.scrollBar->pageSize, 268435456);  // 0.25 x scale rounded half up
  EXPECT_EQ(zoomer.scrollBar->lineStep, 40265318);   // trunc(0.15 x 0.25 x scale)
}

TEST_F(ZoomerTest, ZoomAtAPointAndBackRestoresTheView) {
  EkZoomer zoomer(nullptr, "z", 1, 0, 1, 0.01, EkZoomButtons::All);
  double start = 0, end = 0;
  // Binding writes the current view at once, as the end of 1.0 shows, and later changes write
  // through the same pointers. The variables must stay alive for as long as the view can change.
  zoomer.BindView(&start, &end);
  EXPECT_EQ(end, 1.0);
  zoomer.SetRangeAndView(0, 1, 0.2, 0.4, false);
  // The given point keeps its relative place in the view. 0.3 lies a quarter of the way into
  // 0.2..0.6, so at half the size the start is 0.3 - 0.25 x 0.2 = 0.25. Zooming out at the same
  // point uses the same quarter and comes back to 0.2.
  zoomer.ZoomInAt(0.3, false);
  EXPECT_DOUBLE_EQ(zoomer.viewStart, 0.25);
  EXPECT_DOUBLE_EQ(zoomer.viewSize, 0.2);
  EXPECT_DOUBLE_EQ(end, 0.45);
  zoomer.ZoomOutAt(0.3, false);
  EXPECT_DOUBLE_EQ(zoomer.viewStart, 0.2);
  EXPECT_DOUBLE_EQ(zoomer.viewSize, 0.4);
  EXPECT_DOUBLE_EQ(start, 0.2);

  zoomer.ZoomOut(false);  // 0.8 about the centre 0.4
  EXPECT_DOUBLE_EQ(zoomer.viewStart, 0.0);
  // The factor is the visible share of the range, and the centre of 0.4 is kept: 0.4 - 0.25 =
  // 0.15.
  zoomer.SetZoomFactor(0.5, false);
  EXPECT_DOUBLE_EQ(zoomer.viewSize, 0.5);
  EXPECT_DOUBLE_EQ(zoomer.viewStart, 0.15);
  // The view is 0.5 long, so the last start that keeps its end within the range is 1 - 0.5 = 0.5.
  zoomer.SetPosition(0.9, false);  // held to the range
  EXPECT_DOUBLE_EQ(zoomer.viewStart, 0.5);
}

TEST_F(ZoomerTest, ScrollingMovesTheViewAndNotifies) {
  EkZoomer zoomer(nullptr, "z", 2, 2, 4, 0.1, EkZoomButtons::All);
  zoomer.OnChanged.Connect(&changes, &Changes::Changed);
  zoomer.SetRangeAndView(2, 4, 3, 1, false);
  // The zoomer follows the bar through the bar's own notice, so the view moves when the queue
  // runs. That single run also delivers the zoomer's notice, and position 0 maps to the minimum,
  // 2.
  zoomer.scrollBar->SetPosition(0, true);
  host.queue.ProcessEvents();
  EXPECT_DOUBLE_EQ(zoomer.viewStart, 2.0);
  EXPECT_EQ(changes.count, 1);

  // The click zooms from 1 to 0.5, which also resets the bar. The count rises by just one, so that
  // inner change must not come back as a second notice.
  zoomer.zoomInButton->OnClick(0, 0);
  host.queue.ProcessEvents();
  EXPECT_DOUBLE_EQ(zoomer.viewSize, 0.5);
  EXPECT_EQ(changes.count, 2);

  // A zero span scales by 1.
  zoomer.SetRangeAndView(1, 1, 1, 0, false);
  EXPECT_EQ(zoomer.scrollBar->position, 0);
}

TEST_F(ZoomerTest, NonFiniteViewInputsAreHeldInsideTheRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {nan, inf, -inf}) {
    SCOPED_TRACE(v);
    // A new zoomer for each value, but one zoomer for the four calls: a bad number stored by one
    // call would be carried into the next.
    EkZoomer zoomer(nullptr, "z", 1, 0, 1, 0.1, EkZoomButtons::All);
    // Comparisons with NaN are false, so a NaN that slipped into the view fails these checks. The
    // bar's position is checked as well, because converting NaN or an infinity to an integer is
    // undefined in C++.
    auto check = [&] {
      EXPECT_GE(zoomer.viewSize, 0.1);
      EXPECT_LE(zoomer.viewSize, 1.0);
      EXPECT_GE(zoomer.viewStart, 0.0);
      EXPECT_LE(zoomer.viewStart + zoomer.viewSize, 1.0);
      EXPECT_GE(zoomer.scrollBar->position, 0);
      EXPECT_LE(zoomer.scrollBar->position, EkZoomer::kScale);
    };
    zoomer.ZoomInAt(v, false);
    check();
    zoomer.SetVisibleSize(v, false);
    check();
    zoomer.SetZoomFactor(v, false);
    check();
    zoomer.SetPosition(v, false);
    check();
  }
}

TEST_F(ZoomerTest, ButtonsAreChosenByFlagsAndStackOutwardsBesideTheBar) {
  EkZoomer zoomer(nullptr, "z", 1, 0, 1, 0.1, EkZoomButtons::ZoomIn | EkZoomButtons::ZoomDefault);
  // A button whose flag is not set is never created and its pointer stays null, so code using
  // these pointers has to allow for that.
  EXPECT_EQ(zoomer.zoomOutButton, nullptr);
  EXPECT_EQ(zoomer.clientControl, zoomer.scrollBar);
  EXPECT_EQ(zoomer.scrollBar->controlType, EkControlType::HScrollBar);
  // Each button has a layout of its own, and the bar takes the remaining space as the client
  // control. The side is 2 for a horizontal zoomer and 3 for a vertical one.
  ASSERT_EQ(zoomer.layouts.Count(), 2);
  EXPECT_EQ(zoomer.layouts[0]->controls[0], zoomer.zoomDefaultButton);
  EXPECT_EQ(zoomer.layouts[1]->controls[0], zoomer.zoomInButton);
  EXPECT_EQ(static_cast<EkLayoutSide*>(zoomer.layouts[0])->side, 2);
  EXPECT_EQ(zoomer.zoomInButton->controlType, EkControlType::NoBackground);
  EXPECT_FALSE(zoomer.zoomInButton->GetFlag(EkControlFlag::tabStop));

  EkZoomer vertical(nullptr, "v", 2, 0, 1, 0.1, EkZoomButtons::ZoomOut);
  EXPECT_EQ(static_cast<EkLayoutSide*>(vertical.layouts[0])->side, 3);
  EXPECT_EQ(vertical.scrollBar->controlType, EkControlType::VScrollBar);
}

TEST_F(ZoomerTest, StateRoundTripsWithSixDecimalsAndHelpNamesTheZoomer) {
  EkZoomer zoomer(nullptr, "z", EkScrollBar::Horizontal, 0.0, 2.0, 0.1, EkZoomButtons::All);
  zoomer.SetRangeAndView(-1.0, 3.0, 0.25, 1.0 / 3.0, false);
  EkXmlItem state(nullptr, "ControlState");
  EXPECT_TRUE(zoomer.SaveState(state));
  EXPECT_EQ(state.GetAttribute("pos").Utf8(), "0.250000");
  EXPECT_EQ(state.GetAttribute("pagesize").Utf8(), "0.333333");
  EkZoomer other(nullptr, "o", EkScrollBar::Horizontal, 0.0, 1.0, 0.1, EkZoomButtons::All);
  Changes seen;
  other.OnChanged.Connect(&seen, &Changes::Changed);
  other.LoadState(state);
  EXPECT_EQ(other.minimum, -1.0);
  EXPECT_EQ(other.maximum, 3.0);
  EXPECT_EQ(other.viewStart, 0.25);
  // A third is saved as 0.333333, so the loaded view differs slightly from the saved one. The
  // comparison is with the rounded text's value, not with 1.0 / 3.0.
  EXPECT_EQ(other.viewSize, 0.333333);
  // A value that is no finite number keeps the current one.
  state.SetAttribute("ekmax", "1e999");
  // 1e999 is too large for a double, so the maximum stays at the 3.0 of the first load. The queue
  // is run after both loads, and the zero count covers the two of them.
  other.LoadState(state);
  EXPECT_EQ(other.maximum, 3.0);
  host.queue.ProcessEvents();
  EXPECT_EQ(seen.count, 0);

  EXPECT_TRUE(zoomer.HasBuiltInHelp());
  EkXmlItem help(nullptr, "help");
  zoomer.StoreHelpInfo(help);
  EXPECT_EQ(help.GetAttribute("controlname").Utf8(), "Zoomer");
  int lines = 0;
  for (EkXmlItem* sub : help.SubItems()) lines += sub->GetName().EqualsNoCase("controlitem") ? 1 : 0;
  EXPECT_EQ(lines, 3);
}

TEST_F(ZoomerTest, XmlBuildsTheBarAndAllButtons) {
  // This constructor leaves the bar uncreated; LoadFromXml builds it, so scrollBar must not be
  // used before then.
  EkZoomer zoomer(nullptr, "z");
  EXPECT_EQ(zoomer.scrollBar, nullptr);
  EkXmlItem element(nullptr, "zoomer");
  element.SetAttribute("vertical", "0");
  element.SetAttribute("ekmin", "2");
  element.SetAttribute("ekmax", "4");
  element.SetAttribute("pagesize", "0.5");
  // The element calls the start of the view "position", while the saved state calls it "pos".
  element.SetAttribute("position", "3");
  zoomer.LoadFromXml(element);
  ASSERT_NE(zoomer.scrollBar, nullptr);
  EXPECT_EQ(zoomer.scrollBar->controlType, EkControlType::HScrollBar);
  EXPECT_EQ(zoomer.scrollBar->layoutPlacement, 0);
  EXPECT_NE(zoomer.zoomInButton, nullptr);
  EXPECT_NE(zoomer.zoomOutButton, nullptr);
  EXPECT_NE(zoomer.zoomDefaultButton, nullptr);
  EXPECT_DOUBLE_EQ(zoomer.minimum, 2.0);
  EXPECT_DOUBLE_EQ(zoomer.minimalSize, 0.1);  // absent: kept
  EXPECT_DOUBLE_EQ(zoomer.viewSize, 0.5);
  EXPECT_DOUBLE_EQ(zoomer.viewStart, 3.0);

  EkZoomer defaults(nullptr, "d");
  EkXmlItem empty(nullptr, "zoomer");
  // With no attributes the zoomer is vertical and shows its whole range. A horizontal one needs
  // vertical="0" to be written out.
  defaults.LoadFromXml(empty);
  EXPECT_EQ(defaults.scrollBar->controlType, EkControlType::VScrollBar);
  EXPECT_DOUBLE_EQ(defaults.viewSize, 1.0);

  // Loaded onto a zoomer built in code: the bar turns and is placed the same
  // way, and all three buttons stand below it.
  EkZoomer built(nullptr, "b", 1, 0, 1, 0.1, EkZoomButtons::ZoomIn);
  EkXmlItem vertical(nullptr, "zoomer");
  vertical.SetAttribute("vertical", "1");
  built.LoadFromXml(vertical);
  EXPECT_EQ(built.scrollBar->controlType, EkControlType::VScrollBar);
  EXPECT_EQ(built.scrollBar->layoutPlacement, 0);
  ASSERT_EQ(built.layouts.Count(), 3);
  EXPECT_EQ(built.layouts[0]->controls[0], built.zoomDefaultButton);
  EXPECT_EQ(built.layouts[2]->controls[0], built.zoomInButton);
  EXPECT_EQ(static_cast<EkLayoutSide*>(built.layouts[0])->side, 3);
  // The bar and three buttons. The zoom-in button made by the constructor must not be left beside
  // a second one, and the layouts are put in order again with the default button first.
  EXPECT_EQ(built.children.Count(), 4);
}

// ---- Scroller and viewer.

// A shown window of 200 x 100 holding a scroller of the same size whose bars
// are 10 pixels thick: a client area of 190 x 90.
class ScrollerTest : public ::testing::Test {
 protected:
  ScrollerTest() {
    // A horizontal bar's thickness is its height and a vertical bar's is its width, so 10 stands
    // in a different place in each pair. Both are set before the scroller is built.
    host.style.typeDefaultSize[EkControlType::HScrollBar] = {16, 10};
    host.style.typeDefaultSize[EkControlType::VScrollBar] = {10, 16};
    window = EkTest::MakeTestWindow("w", 200, 100);
    scroller = Place<EkScroller>(window.get(), "s", {0, 0, 199, 99}, 1, EkScrollerBars::Both);
    window->ShowWindowTree();
  }
  // Setting the minimal size alone moves nothing; Refresh makes the scroller work out its bars,
  // the offset and the container's size from it.
  void Contain(int32_t width, int32_t height) {
    scroller->container->minClientSize = {width, height};
    scroller->Refresh();
  }

  EkTest::EkTestControlHost host;
  std::unique_ptr<EkWindow> window;
  EkScroller* scroller = nullptr;
};

TEST_F(ScrollerTest, AContainerThatFitsResetsTheBars) {
  Contain(50, 40);
  for (EkScrollBar* bar : {scroller->horizontalBar, scroller->verticalBar}) {
    EXPECT_EQ(bar->minimum, 0);
    EXPECT_EQ(bar->maximum, 100);
    EXPECT_EQ(bar->pageSize, 100);
    EXPECT_FALSE(bar->GetFlag(EkControlFlag::enabled));
  }
  EXPECT_EQ(scroller->container->layoutOffset.x, 0);
  EXPECT_EQ(scroller->container->layoutOffset.y, 0);
  // The container is stretched to the client area when its content is smaller, here from 50 x 40
  // to 190 x 90.
  EXPECT_EQ(scroller->container->sizex, 190);
  EXPECT_EQ(scroller->container->sizey, 90);
}

TEST_F(ScrollerTest, BarsStayButShowAThumbOnlyForAContainerLargerThanTheView) {
  struct Case {
    const char* name;
    int32_t width, height;
    bool horizontalThumb, verticalThumb;
  };
  const Case cases[] = {
      {"shorter", 50, 40, false, false},
      {"exactly fitting", 190, 90, false, false},
      {"taller", 190, 91, false, true},
      {"wider", 191, 90, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Contain(c.width, c.height);
    const std::pair<EkScrollBar*, bool> bars[] = {{scroller->horizontalBar, c.horizontalThumb},
                                                  {scroller->verticalBar, c.verticalThumb}};
    for (const auto& [bar, thumb] : bars) {
      EXPECT_TRUE(bar->GetFlag(EkControlFlag::visible));
      bar->UpdateThumb(10, 6);
      // A bar with nothing to scroll marks its missing thumb by an end that lies before the start.
      // The limit is exact: 190 in a view of 190 has no thumb, 191 has one.
      EXPECT_EQ(bar->thumbEnd >= bar->thumbStart, thumb);
    }
    EXPECT_EQ(scroller->clientRect.right - scroller->clientRect.left + 1, 190);
    EXPECT_EQ(scroller->clientRect.bottom - scroller->clientRect.top + 1, 90);
  }
}

TEST_F(ScrollerTest, ALargerContainerScrollsWithItsBar) {
  Contain(300, 50);
  EkScrollBar* bar = scroller->horizontalBar;
  EXPECT_EQ(bar->maximum, 299);
  EXPECT_EQ(bar->pageSize, 190);
  EXPECT_TRUE(bar->GetFlag(EkControlFlag::enabled));
  EXPECT_EQ(scroller->container->sizex, 300);
  EXPECT_FALSE(scroller->verticalBar->GetFlag(EkControlFlag::enabled));
  // The container moves when the bar's notice is delivered, so the queue has to run before the
  // offset is read. The offset is the negated position, and 1000 is first limited to 299 - 190 + 1
  // = 110.
  bar->SetPosition(40, true);
  host.queue.ProcessEvents();
  EXPECT_EQ(scroller->container->layoutOffset.x, -40);
  EXPECT_EQ(scroller->container->GetLayoutX(), scroller->container->posx - 40);
  bar->SetPosition(1000, true);
  host.queue.ProcessEvents();
  EXPECT_EQ(scroller->container->layoutOffset.x, -110);
}

TEST_F(ScrollerTest, BarsOnlyWhenNeededShowWhereTheContainerOverflowsTheView) {
  scroller->barsOnlyWhenNeeded = true;
  struct Case {
    const char* name;
    int32_t width, height;
    bool horizontal, vertical;
  };
  const Case cases[] = {
      {"shorter", 50, 40, false, false},
      {"exactly the whole scroller", 200, 100, false, false},
      {"taller, fitting beside the bar", 190, 101, false, true},
      {"taller, then wider than beside the bar", 200, 101, true, true},
      {"wider, fitting above the bar", 201, 90, true, false},
      {"wider, then taller than above the bar", 201, 95, true, true},
      {"shorter again", 50, 40, false, false},
  };
  // One bar can make the other necessary. At 200 x 101 the height calls for the vertical bar,
  // which leaves a width of 190 for 200 and so brings in the horizontal one. At 201 x 95 it goes
  // the other way: the horizontal bar leaves a height of 90 for 95.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Contain(c.width, c.height);
    EXPECT_EQ(scroller->horizontalBar->GetFlag(EkControlFlag::visible), c.horizontal);
    EXPECT_EQ(scroller->verticalBar->GetFlag(EkControlFlag::visible), c.vertical);
    EXPECT_EQ(scroller->clientRect.right - scroller->clientRect.left + 1, c.vertical ? 190 : 200);
    EXPECT_EQ(scroller->clientRect.bottom - scroller->clientRect.top + 1, c.horizontal ? 90 : 100);
    EXPECT_EQ(scroller->container->sizex, std::max(c.width, c.vertical ? 190 : 200));
    EXPECT_EQ(scroller->container->sizey, std::max(c.height, c.horizontal ? 90 : 100));
  }
  int32_t w = 0, h = 0;
  // Both bars are hidden after the last case, yet the container's 50 x 40 is not passed on as a
  // minimum: these bars can still appear when the space runs short.
  scroller->GetContentMinimalSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(ScrollerTest, ABarShownOnlyWhenNeededKeepsItsPositionAndStartsAgainAtZero) {
  scroller->barsOnlyWhenNeeded = true;
  Contain(190, 300);
  scroller->verticalBar->SetPosition(40, true);
  host.queue.ProcessEvents();
  EXPECT_EQ(scroller->verticalBar->position, 40);
  EXPECT_EQ(scroller->container->layoutOffset.y, -40);
  // Hiding the bar also resets it. Otherwise the content would stay shifted by 40 with no bar to
  // bring it back, and the old position would return with the bar.
  Contain(190, 50);
  EXPECT_FALSE(scroller->verticalBar->GetFlag(EkControlFlag::visible));
  EXPECT_EQ(scroller->container->layoutOffset.y, 0);
  Contain(190, 300);
  EXPECT_EQ(scroller->verticalBar->position, 0);
}

TEST_F(ScrollerTest, HiddenBarsLetTheContainerSetTheMinimalSize) {
  Contain(300, 50);
  int32_t w = 0, h = 0;
  scroller->GetContentMinimalSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // A scroller asked for a vertical bar alone still has a horizontal bar object, which stays
  // hidden. The width can never be scrolled, so the container's 120 becomes the minimal width,
  // while the height stays 0 because it can be scrolled.
  EkScroller& plain = *Place<EkScroller>(window.get(), "p", {0, 0, 99, 99}, 1, EkScrollerBars::Vertical);
  EXPECT_FALSE(plain.horizontalBar->GetFlag(EkControlFlag::visible));
  plain.container->minClientSize = {120, 70};
  // Brings the container's minimal sizes up to date with the value just assigned, before the
  // scroller is asked for its own.
  plain.container->UpdateMinimalSizes();
  plain.GetContentMinimalSize(w, h);
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 0);
}

// Text 7 x 12 pixels a character on a work area of 1000 x 600.
class ViewerTest : public ::testing::Test {
 protected:
  ViewerTest() : drawer(8, 8) {
    drawer.ownFont = &font;
    drawer.fonts[0] = &font;
    host.style.testRenderer.drawer = &drawer;
    host.windowSystem.monitors = {{{0, 0, 999, 599}, {0, 0, 999, 599}}};
  }
  // Builds a viewer with fitting switched on and returns the size it chose. The text and the
  // viewer must agree on that size.
  EkSize Fit(const std::string& text) {
    EkViewer viewer(nullptr, "v", EkContentHandle::FromText(text.c_str(), 0), true);
    EXPECT_EQ(viewer.text->minClientSize.width, viewer.minClientSize.width);
    EXPECT_EQ(viewer.text->minClientSize.height, viewer.minClientSize.height);
    return viewer.minClientSize;
  }

  EkTest::EkTestControlHost host;
  EkTest::EkFontDouble font;
  EkTest::EkFixedStyleDrawer drawer;
};

TEST_F(ViewerTest, TextIsShapedAfterTheWorkArea) {
  EkSize shortText = Fit("Short");
  // Five characters are 35 pixels wide, so the lower limit applies: 1000 / 8 = 125. Empty content
  // gets the same width, but no line and so no height.
  EXPECT_EQ(shortText.width, 125);  // an eighth of the width
  EXPECT_EQ(shortText.height, 12);
  EkViewer nothing(nullptr, "n", EkContentHandle(), true);
  EXPECT_EQ(nothing.minClientSize, (EkSize{125, 0}));

  std::string words;
  for (int i = 0; i < 400; ++i) words += "word ";
  EkSize longText = Fit(words);
  // A word and its space take 35 pixels, so 14 fit into 500. The 400 words need 29 lines, 348
  // pixels, which is cut to half of 600.
  EXPECT_EQ(longText.width, 500);
  EXPECT_EQ(longText.height, 300);  // half the height: the rest scrolls

  // Wider than half the screen (1050) but 36 high at 500: the work area's
  // aspect from the fitted pair, trunc(sqrt(36 x 500 x 500 / 300)) = 173.
  std::string line;
  for (int i = 0; i < 30; ++i) line += "word ";
  EkSize wide = Fit(line);
  EXPECT_EQ(wide.width, 173);
  // At a width of 173 five words fit, 168 pixels without the last space, so the 30 words make six
  // lines of 12.
  EXPECT_EQ(wide.height, 72);
}

TEST_F(ViewerTest, TextThatFitsShowsNoBars) {
  host.style.typeDefaultSize[EkControlType::HScrollBar] = {16, 10};
  host.style.typeDefaultSize[EkControlType::VScrollBar] = {10, 16};
  auto window = EkTest::MakeTestWindow("w", 300, 120);
  auto* viewer = Place<EkViewer>(window.get(), "v", {0, 0, 299, 119}, EkContentHandle::FromText("Hello"), false);
  window->ShowWindowTree();
  viewer->Refresh();
  EXPECT_FALSE(viewer->horizontalBar->GetFlag(EkControlFlag::visible));
  EXPECT_FALSE(viewer->verticalBar->GetFlag(EkControlFlag::visible));
  // With both bars hidden no space is set aside for them, and the container fills the whole
  // viewer.
  EXPECT_EQ(viewer->container->sizex, 300);
  EXPECT_EQ(viewer->container->sizey, 120);
}

TEST_F(ViewerTest, TheTextSitsInTheContainerInsideBorders) {
  EkViewer viewer(nullptr, "v", EkContentHandle::FromText("Hello"), false);
  EXPECT_EQ(viewer.container->clientControl, viewer.text);
  EXPECT_EQ(viewer.text->GetID().Utf8(), "static");
  // Without fitting, the text has a fixed minimal width of 200 and the viewer itself asks for
  // none.
  EXPECT_EQ(viewer.text->minClientSize.width, 200);
  EXPECT_TRUE(viewer.text->GetFlag(EkControlFlag::plastic));
  ASSERT_EQ(viewer.container->layouts.Count(), 1);
  auto* border = dynamic_cast<EkLayoutOccupyBorder*>(viewer.container->layouts[0]);
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->borderLeft, 10);
  EXPECT_EQ(border->borderBottom, 10);
  EXPECT_TRUE(viewer.barsOnlyWhenNeeded);
  EXPECT_EQ(viewer.minClientSize.width, 0);
}

}  // namespace
