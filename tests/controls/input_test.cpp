// Input: presses, releases and clicks, capture, the tab ring, Esc, F1,
// deactivation of pop-ups, unhandled presses, hover, cursors, dropped files
// and timers, driven by scripted events through the window's dispatch.
#include "controls/ek_control.h"
#include "controls/ek_window.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using EkTest::EkTestControlHost;
using EkTest::Place;
using Ev = EkSystemEvent;

// A control that records the events its OnEvent and OnUnhandledInput see.
struct Probe : EkControl {
  using EkControl::EkControl;
  int32_t OnEvent(const EkSystemEvent& event) override {
    events.push_back(event.type);
    return EkControl::OnEvent(event);
  }
  int32_t OnUnhandledInput(const EkSystemEvent& event) override {
    unhandled.push_back(event.type);
    return EkControl::OnUnhandledInput(event);
  }
  bool OnDropFiles(const EkList<EkString>& files) override {
    dropped += files.Count();
    return true;
  }
  std::vector<int32_t> events;
  std::vector<int32_t> unhandled;
  int32_t dropped = 0;
};

struct Shortcut : EkEventTarget {
  void Key(EkOnKeyboardShortcutParams&) {}
};

// A shown, active window of 200 x 100 at 0, 0: a panel "row" (10,10)-(189,49)
// holding probes a, b and c side by side, and a probe "d" below the row.
class InputTest : public ::testing::Test {
 protected:
  InputTest() {
    window = EkTest::MakeTestWindow("w", 200, 100);
    row = Place<EkPanel>(window.get(), "row", {10, 10, 189, 49}, false);
    a = Place<Probe>(row, "a", {0, 0, 39, 29});
    b = Place<Probe>(row, "b", {50, 0, 89, 29});
    c = Place<Probe>(row, "c", {100, 0, 139, 29});
    d = Place<Probe>(window.get(), "d", {10, 60, 49, 89});
    window->ShowWindowTree();
    Send(Ev::Activation, 0, 0, 0, 1);
  }

  int32_t Send(int32_t type, int32_t x = 0, int32_t y = 0, int32_t key = 0, uint8_t activated = 0,
               uint8_t modifiers = 0) {
    return window->DispatchEvent(EkTest::MakeEvent(type, x, y, key, activated, modifiers));
  }
  void MoveMouse(int32_t x, int32_t y) { host.windowSystem.screenMouse = {x, y}; }

  EkTestControlHost host;
  std::unique_ptr<EkWindow> window;
  EkControl* row = nullptr;
  Probe* a = nullptr;
  Probe* b = nullptr;
  Probe* c = nullptr;
  Probe* d = nullptr;
};

TEST_F(InputTest, PressFocusesCapturesAndMarksAndOnlyAReleaseInsideClicks) {
  // a lies at (10,10)-(49,39) in window coordinates.
  Send(Ev::LeftDown, 20, 20);
  EXPECT_EQ(window->focusedControl, a);
  EXPECT_TRUE(a->GetFlag(EkControlFlag::leftPressed));
  EXPECT_EQ(row->captureChild, a);
  EXPECT_EQ(window->captureChild, row);
  EXPECT_EQ(host.windowSystem.capture, window.get());

  // With the capture held, a move over d still goes to a.
  a->events.clear();
  Send(Ev::MouseMove, 20, 70);
  EXPECT_EQ(a->events, std::vector<int32_t>{Ev::MouseMove});
  EXPECT_TRUE(d->events.empty());

  // A right release after only a left press does nothing at a.
  a->events.clear();
  Send(Ev::RightUp, 20, 20);
  EXPECT_EQ(a->events, std::vector<int32_t>{});
  EXPECT_EQ(row->captureChild, a);

  // Released outside its frame: mark and capture go, no click.
  Send(Ev::LeftUp, 20, 70);
  EXPECT_FALSE(a->GetFlag(EkControlFlag::leftPressed));
  EXPECT_EQ(row->captureChild, nullptr);
  EXPECT_EQ(window->captureChild, nullptr);
  EXPECT_EQ(host.windowSystem.capture, nullptr);
  EXPECT_EQ(a->OnClick.PendingCount(), 0);

  // Pressed and released inside: one click with window coordinates.
  struct Clicks : EkEventTarget {
    void Click(EkOnClickParams& p) { points.push_back({p.x, p.y}); }
    std::vector<EkPoint> points;
  } clicks;
  a->OnClick.Connect(&clicks, &Clicks::Click);
  Send(Ev::LeftDown, 20, 20);
  Send(Ev::LeftUp, 25, 22);
  host.queue.ProcessEvents();
  ASSERT_EQ(clicks.points.size(), 1u);
  EXPECT_EQ(clicks.points[0].x, 25);
  EXPECT_EQ(clicks.points[0].y, 22);
}

TEST_F(InputTest, NoAutoCaptureAndPressEvent) {
  a->SetFlag(EkControlFlag::noAutoCapture, true);
  a->SetFlag(EkControlFlag::pressEvent, true);
  struct Presses : EkEventTarget {
    void Press(EkOnClickParams&) { ++count; }
    int count = 0;
  } presses;
  a->OnPress.Connect(&presses, &Presses::Press);
  Send(Ev::LeftDown, 20, 20);
  host.queue.ProcessEvents();
  EXPECT_EQ(presses.count, 1);
  EXPECT_EQ(row->captureChild, nullptr);
  EXPECT_TRUE(a->GetFlag(EkControlFlag::leftPressed));
  EkCursor* cursor = nullptr;
  EXPECT_EQ(a->HitTest(1, 1, cursor), 4);
}

TEST_F(InputTest, TabRingWrapsWalksBackAndKeepsALoneFocus) {
  c->SetEnabled(false);
  a->SetFocus();
  Send(Ev::KeyDown, 0, 0, 9);
  EXPECT_EQ(window->focusedControl, b);
  Send(Ev::KeyDown, 0, 0, 9);  // c is disabled: d
  EXPECT_EQ(window->focusedControl, d);
  Send(Ev::KeyDown, 0, 0, 9);  // past the window: back to a
  EXPECT_EQ(window->focusedControl, a);
  Send(Ev::KeyDown, 0, 0, 9, 0, Ev::ShiftKey);
  EXPECT_EQ(window->focusedControl, d);
  Send(Ev::KeyDown, 0, 0, 38);  // Up walks back too
  EXPECT_EQ(window->focusedControl, b);
  EXPECT_EQ(Send(Ev::KeyUp, 0, 0, 9), 1);  // the release is swallowed

  // The focus path leads to the focused control.
  EXPECT_EQ(window->activeChild, row);
  EXPECT_EQ(row->activeChild, b);
  EXPECT_TRUE(b->ContainsFocus());
  EXPECT_EQ(b->events.back(), Ev::KeyUp);

  for (Probe* p : {a, c, d}) p->SetFlag(EkControlFlag::tabStop, false);
  Send(Ev::KeyDown, 0, 0, 9);
  EXPECT_EQ(window->focusedControl, b);
  Send(Ev::KeyDown, 0, 0, 9, 0, Ev::ShiftKey);
  EXPECT_EQ(window->focusedControl, b);
}

TEST_F(InputTest, FocusChangesSendLostThenGained) {
  a->SetFocus();
  a->events.clear();
  b->SetFocus();
  EXPECT_EQ(a->events, std::vector<int32_t>{Ev::FocusLost});
  EXPECT_EQ(b->events, std::vector<int32_t>{Ev::FocusGained});
  b->events.clear();
  b->SetFocus();  // already focused: no events
  EXPECT_TRUE(b->events.empty());
}

TEST_F(InputTest, EscWithoutCloseOnEscapeReachesShortcutsAndKeyHandlers) {
  window->SetFlag(EkControlFlag::closeOnEscape, false);
  a->RegisterWindowKeyHandler();
  a->SetFocus();
  a->unhandled.clear();
  EXPECT_EQ(Send(Ev::KeyDown, 0, 0, 27), 0);
  EXPECT_EQ(a->unhandled, std::vector<int32_t>{Ev::KeyDown});
  EXPECT_TRUE(window->GetFlag(EkControlFlag::visible));

  Shortcut target;
  window->shortcuts.Connect(&target, &Shortcut::Key, 27, 0);
  a->unhandled.clear();
  EXPECT_EQ(Send(Ev::KeyDown, 0, 0, 27), 1);
  EXPECT_EQ(window->shortcuts.PendingCount(), 1);
  EXPECT_TRUE(a->unhandled.empty());
  // Its release is swallowed by the same table; with a mouse button held it is not.
  EXPECT_EQ(Send(Ev::KeyUp, 0, 0, 27), 1);
  EXPECT_EQ(Send(Ev::KeyUp, 0, 0, 27, 0, Ev::LeftButton), 0);
}

TEST_F(InputTest, EscEndsAModalDialogWithTwo) {
  auto dialog = std::make_unique<EkWindow>(nullptr, "dialog", "dialog", 1);
  dialog->minClientSize = {100, 50};
  Place<Probe>(dialog.get(), "x", {0, 0, 49, 19});
  int32_t escAnswer = 0;
  host.windowSystem.modalScripts.push_back(
      [&](EkWindowClient*) { escAnswer = dialog->DispatchEvent(EkTest::MakeEvent(Ev::KeyDown, 0, 0, 27)); });
  EXPECT_EQ(dialog->ShowModal(window.get()), 2);
  EXPECT_EQ(escAnswer, 1);
}

TEST_F(InputTest, F1ShowsTheHelpOfTheDeepestControlUnderTheCursor) {
  MoveMouse(60, 20);  // b
  Send(Ev::KeyDown, 0, 0, 112);
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls.back(), "ShowControlHelp(null,w_row_b)");
  window->SetFlag(EkControlFlag::helpKey, false);
  host.calls.clear();
  Send(Ev::KeyDown, 0, 0, 112);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(InputTest, APopUpClosesOnDeactivationUnlessItOwnsAShowingDialog) {
  for (bool ownsDialog : {false, true}) {
    auto popup = std::make_unique<EkWindow>(nullptr, "popup", "popup", 0);
    popup->minClientSize = {50, 50};
    popup->SetFlag(EkControlFlag::closeOnDeactivate, true);
    popup->Show(window.get());
    std::unique_ptr<EkWindow> sub;
    if (ownsDialog) {
      sub = std::make_unique<EkWindow>(nullptr, "sub", "sub", 0);
      sub->minClientSize = {20, 20};
      sub->Show(popup.get());
    }
    popup->DispatchEvent(EkTest::MakeEvent(Ev::Activation));
    EXPECT_EQ(popup->GetFlag(EkControlFlag::visible), ownsDialog);
    EXPECT_EQ(popup->modalResult, ownsDialog ? 0 : 2);
    EXPECT_FALSE(popup->GetFlag(EkControlFlag::active));
  }
}

TEST_F(InputTest, AnUnhandledPressIsHandledOnlyWithCaptionDragOnly) {
  window->SetFlag(EkControlFlag::movable, false);
  EXPECT_EQ(Send(Ev::LeftDown, 100, 80), 1);  // nothing there
  Send(Ev::LeftUp, 100, 80);
  window->SetFlag(EkControlFlag::captionDragOnly, false);
  EXPECT_EQ(Send(Ev::RightDown, 100, 80), 0);
  Send(Ev::RightUp, 100, 80);
  // A child's press answers through the same rule.
  EXPECT_EQ(Send(Ev::LeftDown, 20, 20), 0);
}

TEST_F(InputTest, HoverFollowsThePointerAndTheCapture) {
  Send(Ev::MouseMove, 20, 20);
  EXPECT_TRUE(window->GetFlag(EkControlFlag::hovered));
  EXPECT_TRUE(a->GetFlag(EkControlFlag::hovered));
  EXPECT_EQ(window->hoverChild, row);
  EXPECT_EQ(row->hoverChild, a);
  a->events.clear();
  Send(Ev::MouseMove, 60, 20);
  EXPECT_FALSE(a->GetFlag(EkControlFlag::hovered));
  EXPECT_TRUE(b->GetFlag(EkControlFlag::hovered));
  EXPECT_EQ(row->hoverChild, b);
  EXPECT_EQ(a->events.front(), Ev::MouseLeave);

  // While b holds the capture the hover stays with it.
  Send(Ev::LeftDown, 60, 20);
  Send(Ev::MouseMove, 20, 20);
  EXPECT_TRUE(b->GetFlag(EkControlFlag::hovered));
  EXPECT_FALSE(a->GetFlag(EkControlFlag::hovered));
  Send(Ev::LeftUp, 20, 20);
  Send(Ev::MouseMove, 20, 20);
  EXPECT_TRUE(a->GetFlag(EkControlFlag::hovered));

  window->ResetHover();
  for (EkControl* control : {static_cast<EkControl*>(a), row}) EXPECT_FALSE(control->GetFlag(EkControlFlag::hovered));
}

TEST_F(InputTest, CursorsFromHitTests) {
  EkCursor* cursor = nullptr;
  struct Case {
    int32_t x, y, cursor;
  };
  // The window's resize border is 6 pixels.
  for (const Case& k : {Case{100, 50, 0}, Case{198, 50, 12}, Case{100, 98, 11}, Case{198, 98, 10}, Case{2, 50, 12}})
    EXPECT_EQ(window->HitTest(k.x, k.y, cursor), k.cursor) << k.x << "," << k.y;
  EXPECT_EQ(a->HitTest(5, 5, cursor), 0);
  // A part of its parent answers with its parent's hit test.
  a->SetFlag(EkControlFlag::partOfParent, true);
  row->SetFlag(EkControlFlag::pressEvent, true);
  EXPECT_EQ(a->HitTest(5, 5, cursor), 4);

  // The forced cursor wins; an inactive window shows the arrow.
  host.windowSystem.calls.clear();
  host.forcedCursor = 3;
  d->UpdateCursor(1, 1);
  EXPECT_EQ(host.windowSystem.calls.back(), "SetMouseCursor(?,null,3)");
  host.forcedCursor = -1;
  d->SetFlag(EkControlFlag::pressEvent, true);
  d->UpdateCursor(1, 1);
  EXPECT_EQ(host.windowSystem.calls.back(), "SetMouseCursor(?,null,4)");
  Send(Ev::Activation, 0, 0, 0, 0);
  d->UpdateCursor(1, 1);
  EXPECT_EQ(host.windowSystem.calls.back(), "SetMouseCursor(?,null,0)");
}

TEST_F(InputTest, DroppedFilesReachTheFirstAcceptingAncestor) {
  auto* inner = Place<Probe>(d, "inner", {0, 0, 9, 9});
  window->RearrangeTree();
  EkList<EkString> files;
  files.Add(EkString("C:/a.txt"));
  files.Add(EkString("C:/b.txt"));
  MoveMouse(12, 62);                       // inner
  EXPECT_FALSE(window->DropFiles(files));  // nobody accepts files
  d->SetFlag(EkControlFlag::acceptsFiles, true);
  EXPECT_TRUE(window->DropFiles(files));
  EXPECT_EQ(d->dropped, 2);
  EXPECT_EQ(inner->dropped, 0);

  // Blocked by a dialog: nothing is offered.
  auto dialog = std::make_unique<EkWindow>(nullptr, "dialog", "dialog", 0);
  dialog->minClientSize = {20, 20};
  dialog->Show(window.get());
  EXPECT_FALSE(window->DropFiles(files));
  EXPECT_EQ(d->dropped, 2);
}

TEST_F(InputTest, TimersStartAndStopThroughTheWindowSystem) {
  a->StartTimer(200);
  EXPECT_TRUE(a->GetFlag(EkControlFlag::timerRunning));
  EXPECT_EQ(host.windowSystem.timers[a], 200);
  a->StopTimer();
  EXPECT_FALSE(a->GetFlag(EkControlFlag::timerRunning));
  EXPECT_EQ(host.windowSystem.timers.count(a), 0u);
  b->StartTimer(50);
  delete b;  // the destructor stops it
  EXPECT_TRUE(host.windowSystem.timers.empty());
}

}  // namespace
