// Value controls under scripted input through a shown window: the tracker's
// presses, releases and drags, wheel and keys of all three, the knob's drag,
// cursors held at the anchor, the shown text, and values built from XML.
#include "widgets/ek_value_controls.h"

#include "controls/ek_window.h"
#include "controls/ek_xml_loader.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "tests/support/ek_test_xml.h"
#include "values/ek_value_number.h"
#include "widgets/ek_button.h"
#include "widgets/ek_widgets_xml.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace {

using EkTest::Place;
using Ev = EkSystemEvent;

// At namespace scope, so the widgets' startup steps are set up before the first test body runs and
// stay until the program ends.
EkStartupGlobals g_startup(EkWidgetsStartupSteps());

// These are the Windows virtual key codes. Letter keys are passed as their capital character, as
// with 'A' below.
constexpr int32_t kEnd = 35, kHome = 36, kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kEnter = 13;

// Counts notifications and ignores their parameters. Posted() reads the count and sets it back to
// zero.
struct Changes : EkEventTarget {
  void Changed(EkOnNotifyParams&) { ++count; }
  int count = 0;
};

// A shown 200 x 100 window: a tracker over (0,0)-(100,19), so that x maps to
// x / 100, a knob at (0,30)-(39,69) and a switcher at (100,30)-(199,49). The
// values run 0..100 in steps of 1, their defaults 50.
class ValueInputTest : public ::testing::Test {
 protected:
  ValueInputTest() {
    host.style.windows = nullptr;
    window = EkTest::MakeTestWindow("w", 200, 100);
  }
  static EkValueDouble* Num(double* variable) {
    auto* v = new EkValueDouble(EkValueRef<double>(variable), 0, 100);
    // With a step of 1 the expected values can be read as counts of steps: three steps up from 50
    // is 53.
    v->SetStep(1);
    return v;
  }
  // The fixture's low is the single value or the bottom of the interval, high the top. Without an
  // interval the tracker gets no second value at all, and high stays untouched.
  EkTracker* MakeTracker(bool interval) {
    auto* t = Place<EkTracker>(window.get(), "t", {0, 0, 100, 19}, Num(&low), true, interval ? Num(&high) : nullptr,
                               interval);
    Show(t);
    return t;
  }
  // The control must already be placed in the window. Showing covers the whole window, but only
  // the control passed here is connected, so changes of others are not counted.
  template <class T>
  T* Show(T* control) {
    control->OnChanged.Connect(&changes, &Changes::Changed);
    window->ShowWindowTree();
    return control;
  }
  // Goes through the window, in window coordinates, so finding the control and the capture during
  // a drag are tested too. The key comes last here, though MakeEvent takes it before the
  // modifiers.
  int32_t Send(int32_t type, int32_t x, int32_t y, uint8_t modifiers = 0, int32_t key = 0) {
    return window->DispatchEvent(EkTest::MakeEvent(type, x, y, key, 0, modifiers));
  }
  // Handed straight to the control, so the pointer's position plays no part. A notch is 120 units
  // of delta.
  int32_t Wheel(EkControl* c, int32_t delta, uint8_t modifiers = 0) {
    EkSystemEvent e = EkTest::MakeEvent(Ev::MouseWheel, 0, 0, 0, 0, modifiers);
    e.wheelDelta = delta;
    return c->OnEvent(e);
  }
  // Notifications wait in the host's queue, so it is run before the count is read. Each call
  // reports only what came since the one before.
  int Posted() {
    host.queue.ProcessEvents();
    return std::exchange(changes.count, 0);
  }

  // Declared before the window, so it is destroyed after it.
  EkTest::EkTestControlHost host;
  std::unique_ptr<EkWindow> window;
  Changes changes;
  double low = 50, high = 50, knobValue = 50, switched = 50;
};

TEST_F(ValueInputTest, TrackerPressesAndReleases) {
  struct Step {
    int32_t type, x;
    uint8_t modifiers;
    double value;
    // The count is for this step alone, and the answer is what the window returns: 1 for an event
    // that was taken, 0 for one such as a move with no drag under way.
    int posted, answer = 1;
  };
  struct Case {
    const char* name;
    bool valueEntry;
    // The rectangle (0,0,-1,-1) is empty and contains no point. The other, 40..60, holds the
    // presses at 45 but not the one at 30, which therefore drags at once.
    EkRect button;
    std::vector<Step> steps;
  } cases[] = {
      {"a left drag follows the pointer",
       true,
       {0, 0, -1, -1},
       {{Ev::LeftDown, 30, 0, 30, 1},
        {Ev::MouseMove, 60, 0, 60, 1},
        {Ev::LeftUp, 70, 0, 70, 1},
        {Ev::MouseMove, 10, 0, 70, 0, 0}}},
      {"beyond the frame the value stays at its end",
       true,
       {0, 0, -1, -1},
       {{Ev::LeftDown, 90, 0, 90, 1}, {Ev::MouseMove, 150, 0, 100, 1}, {Ev::LeftUp, -40, 0, 0, 1}}},
      {"Shift waits for the release, which changes nothing yet",
       true,
       {0, 0, -1, -1},
       {{Ev::LeftDown, 30, Ev::ShiftKey, 50, 0},
        {Ev::MouseMove, 60, Ev::ShiftKey, 50, 0, 0},
        {Ev::LeftUp, 60, Ev::ShiftKey, 50, 0}}},
      {"so does a press on the value button",
       true,
       {40, 0, 60, 19},
       {{Ev::LeftDown, 45, 0, 50, 0},
        {Ev::LeftUp, 45, 0, 50, 0},
        {Ev::LeftDown, 30, 0, 30, 1},
        {Ev::LeftUp, 30, 0, 30, 0}}},
      {"without text entry Shift drags",
       false,
       {40, 0, 60, 19},
       {{Ev::LeftDown, 45, Ev::ShiftKey, 45, 1}, {Ev::LeftUp, 46, Ev::ShiftKey, 46, 1}}},
      {"a right press resets a single value, posting only a change",
       true,
       {0, 0, -1, -1},
       {{Ev::LeftDown, 20, 0, 20, 1},
        {Ev::LeftUp, 20, 0, 20, 0},
        {Ev::RightDown, 70, 0, 50, 1},
        {Ev::RightUp, 70, 0, 50, 0, 0},
        {Ev::RightDown, 70, 0, 50, 0},
        {Ev::RightUp, 70, 0, 50, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from 50 with a new window, so no drag, capture or option carries over from
    // the case before.
    low = 50;
    window = EkTest::MakeTestWindow("w", 200, 100);
    EkTracker* t = MakeTracker(false);
    // The complement is promoted to int, hence the cast back to the width of the options.
    if (!c.valueEntry) t->Options() &= static_cast<uint8_t>(~EkTracker::ValueEntry);
    // The style is shared by the cases, so the rectangle is written each time, even when empty, to
    // remove the one left by the previous case.
    host.style.valueButton = c.button;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(std::to_string(s.type) + " at " + std::to_string(s.x));
      EXPECT_EQ(Send(s.type, s.x, 5, s.modifiers), s.answer);
      EXPECT_DOUBLE_EQ(low, s.value);
      EXPECT_EQ(Posted(), s.posted);
    }
    // Every press ended: no drag, no capture.
    EXPECT_EQ(t->Options() & (EkTracker::CtrlDrag | EkTracker::PlainDrag), 0);
    EXPECT_EQ(window->captureChild, nullptr);
  }
}

// On an interval the right button drags the top end, where on a single value it resets to the
// default. Press, move and release each change the top, which makes three notifications.
TEST_F(ValueInputTest, IntervalTrackerRightButtonAndAltMoveTheTop) {
  low = 20;
  high = 80;
  EkTracker* t = MakeTracker(true);
  Send(Ev::RightDown, 90, 5);
  EXPECT_EQ(high, 90);
  Send(Ev::MouseMove, 95, 5);
  EXPECT_EQ(high, 95);
  Send(Ev::RightUp, 97, 5);
  EXPECT_EQ(high, 97);
  EXPECT_EQ(low, 20);
  EXPECT_EQ(Posted(), 3);
  EXPECT_EQ(window->captureChild, nullptr);

  // Rows build on each other, starting from 20 and 97. Without Alt a key moves the bottom, with
  // Alt the top. In the last row the top goes to 0 under a bottom of 2, giving 0 and 2.
  struct Key {
    int32_t key;
    uint8_t modifiers;
    double low, high;
  } keys[] = {
      {kEnd, Ev::AltKey, 20, 100}, {kHome, 0, 0, 100},         {kUp, 0, 1, 100},         {kRight, 0, 2, 100},
      {kDown, Ev::AltKey, 2, 99},  {kLeft, Ev::AltKey, 2, 98}, {kHome, Ev::AltKey, 0, 2}};  // the top went below the
                                                                                            // bottom: the two change
                                                                                            // places
  for (const Key& k : keys) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(t->OnEvent(EkTest::MakeEvent(Ev::KeyDown, 0, 0, k.key, 0, k.modifiers)), 1);
    // The release is taken as well but moves nothing: after Up the bottom is 1, not 2.
    EXPECT_EQ(t->OnEvent(EkTest::MakeEvent(Ev::KeyUp, 0, 0, k.key, 0, k.modifiers)), 1);
    EXPECT_EQ(low, k.low);
    EXPECT_EQ(high, k.high);
  }
  EXPECT_EQ(t->GetContent()->text.Utf8(), "0.0000 .. 2.0000");
  EXPECT_EQ(t->GetContent()->textAlignment, 25);
  EXPECT_EQ(t->OnEvent(EkTest::MakeEvent(Ev::KeyDown, 0, 0, 'A')), 0);

  // Three notches: twelve steps, on the top with Alt.
  Wheel(t, 360, Ev::AltKey);
  // 360 / 120 is three notches of four steps each, so the top goes from 2 to 14.
  EXPECT_EQ(high, 14);
  Wheel(t, -120);
  // The notch down would take the bottom from 0 to -4, but it stops at the minimum.
  EXPECT_EQ(low, 0);
  Wheel(t, 119);  // less than a notch
  EXPECT_EQ(low, 0);
}

TEST_F(ValueInputTest, RefreshOrdersAnIntervalAndShowsBothEnds) {
  low = 70;
  high = 30;
  EkTracker t(nullptr, "t", Num(&low), true, Num(&high), true);
  // The tracker has no parent and is never shown, so Refresh is called by hand. It swaps the ends
  // in the caller's variables, not just in the text.
  t.Refresh();
  EXPECT_EQ(low, 30);
  EXPECT_EQ(high, 70);
  EXPECT_EQ(t.GetContent()->text.Utf8(), "30.0000 .. 70.0000");
  EkTracker single(nullptr, "s", Num(&knobValue), true);
  single.Refresh();
  EXPECT_EQ(single.GetContent()->text.Utf8(), "50.0000");
  EXPECT_EQ(single.GetContent()->textAlignment, 25);
  EkTracker none(nullptr, "n", nullptr, false);
  none.Refresh();
  EXPECT_TRUE(none.GetContent()->text.IsEmpty());
  EXPECT_EQ(none.GetContent()->textAlignment, 8);
}

TEST_F(ValueInputTest, RelativeDragsHoldTheCursorAtTheAnchor) {
  EkTracker* t = MakeTracker(false);
  // Ctrl with the left button: ten pixels up, ten steps.
  Send(Ev::LeftDown, 30, 10, Ev::CtrlKey);
  // A plain press at x = 30 would have set 30. With Ctrl the press only sets the anchor, and the
  // value moves with later vertical motion.
  EXPECT_EQ(low, 50);
  host.windowSystem.calls.clear();
  Send(Ev::MouseMove, 30, 0);
  EXPECT_EQ(low, 60);
  EXPECT_EQ(t->anchor, (EkPoint{30, 10}));
  EXPECT_EQ(host.windowSystem.screenMouse, (EkPoint{30, 10}));
  // Where the cursor cannot be moved, the pointer becomes the anchor.
  host.windowSystem.setMouseAnswer = false;
  Send(Ev::MouseMove, 31, 15);
  // Five pixels below the anchor at y = 10 take 60 down to 55. The anchor then moves to y = 15, so
  // the next move to 13 counts as two up, giving 57. Against the old anchor it would count as
  // three down.
  EXPECT_EQ(low, 55);
  EXPECT_EQ(t->anchor, (EkPoint{31, 15}));
  Send(Ev::MouseMove, 31, 13);
  EXPECT_EQ(low, 57);
  host.windowSystem.setMouseAnswer = true;
  Send(Ev::LeftUp, 31, 13);
  Send(Ev::MouseMove, 31, 0);
  EXPECT_EQ(low, 57);

  // The middle button, and Ctrl with the right one on a single value.
  Send(Ev::MiddleDown, 30, 10);
  Send(Ev::MouseMove, 30, 12);
  EXPECT_EQ(low, 55);
  // The release is two pixels below the anchor yet adds nothing: the next drag starts from 55 and
  // three pixels up make 58.
  Send(Ev::MiddleUp, 30, 12);
  // With Ctrl the right button drags instead of resetting, or the value would start again from 50.
  Send(Ev::RightDown, 30, 10, Ev::CtrlKey);
  Send(Ev::MouseMove, 30, 7);
  EXPECT_EQ(low, 58);
  Send(Ev::RightUp, 30, 7);
  EXPECT_EQ(t->Options() & EkTracker::CtrlDrag, 0);
  EXPECT_EQ(window->captureChild, nullptr);
  Send(Ev::MouseMove, 30, 0);
  EXPECT_EQ(low, 58);
}

TEST_F(ValueInputTest, KnobDragsWheelAndKeys) {
  auto* knob = Show(Place<EkRotator>(window.get(), "k", {0, 30, 39, 69}, Num(&knobValue), true));
  Send(Ev::LeftDown, 20, 50);
  Send(Ev::MouseMove, 20, 49);
  // A plain knob drag moves four steps per pixel. The next move is again measured from y = 50:
  // nine pixels, 36 steps, from 54 to 90.
  EXPECT_EQ(knobValue, 54);
  Send(Ev::MouseMove, 20, 41);  // ten pixels above the anchor in all
  EXPECT_EQ(knobValue, 90);
  Send(Ev::LeftUp, 20, 40);
  knobValue = 50;
  Send(Ev::LeftDown, 20, 50);
  // Ctrl on the move itself makes the drag fine, one step per pixel: ten pixels take 50 to 60.
  Send(Ev::MouseMove, 20, 40, Ev::CtrlKey);
  EXPECT_EQ(knobValue, 60);
  Send(Ev::LeftUp, 20, 40);
  EXPECT_EQ(knob->Options() & EkRotator::Drag, 0);
  Send(Ev::MouseMove, 20, 0);
  EXPECT_EQ(knobValue, 60);
  // Shift waits for the release.
  Send(Ev::LeftDown, 20, 50, Ev::ShiftKey);
  Send(Ev::MouseMove, 20, 40, Ev::ShiftKey);
  Send(Ev::LeftUp, 20, 40, Ev::ShiftKey);
  EXPECT_EQ(knobValue, 60);
  // Drops the notifications of the drags, so the three counted below are the two wheel turns and
  // the reset.
  Posted();

  Wheel(knob, 360);
  // The knob moves one step per notch, where the tracker moves four.
  EXPECT_EQ(knobValue, 63);
  Wheel(knob, -240);
  EXPECT_EQ(knobValue, 61);
  Send(Ev::RightDown, 20, 50);
  Send(Ev::RightUp, 20, 50);
  EXPECT_EQ(knobValue, 50);
  EXPECT_EQ(Posted(), 3);
  Send(Ev::RightDown, 20, 50);
  Send(Ev::RightUp, 20, 50);
  EXPECT_EQ(Posted(), 0);  // already the default
  knob->OnEvent(EkTest::MakeEvent(Ev::KeyDown, 0, 0, kEnd));
  EXPECT_EQ(knobValue, 100);
  knob->OnEvent(EkTest::MakeEvent(Ev::KeyDown, 0, 0, kLeft));
  EXPECT_EQ(knobValue, 99);
}

TEST_F(ValueInputTest, SwitcherWheelKeysAndClicks) {
  int whole = 1;
  auto* discrete =
      Place<EkSwitcher>(window.get(), "d", {100, 60, 199, 79}, new EkValueInt(EkValueRef<int>(&whole), 0, 2), true);
  // Its rows, 30..49, are clear of the discrete switcher's 60..79, so each click below reaches
  // just one of them.
  auto* sw = Place<EkSwitcher>(window.get(), "s", {100, 30, 199, 49}, Num(&switched), true);
  for (EkRepeaterButton* button : {sw->downButton, sw->upButton}) {
    button->sizex = 12;
    button->sizey = 20;
  }
  Show(sw);
  Wheel(sw, 360);
  EXPECT_EQ(switched, 53);
  Wheel(sw, -119);  // less than a notch
  EXPECT_EQ(switched, 53);
  // Up and Down act on the press, and their releases are taken without a change. Right is taken
  // too but leaves 53. Enter is not taken here because the value is continuous.
  struct Key {
    int32_t type, key, answer, value;
  } keys[] = {{Ev::KeyDown, kUp, 1, 54},    {Ev::KeyUp, kUp, 1, 54},      {Ev::KeyDown, kDown, 1, 53},
              {Ev::KeyUp, kDown, 1, 53},    {Ev::KeyDown, kEnter, 0, 53}, {Ev::KeyUp, kEnter, 0, 53},
              {Ev::KeyDown, kRight, 1, 53}, {Ev::KeyDown, 'A', 0, 53}};
  for (const Key& k : keys) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(sw->OnEvent(EkTest::MakeEvent(k.type, 0, 0, k.key)), k.answer);
    EXPECT_EQ(switched, k.value);
  }
  // One for the three notches together, one for Up and one for Down. The short wheel turn and
  // Right post nothing.
  EXPECT_EQ(Posted(), 3);
  // Enter and a click on a discrete value are taken (they open its value
  // menu); the press ends. On a continuous value the click is not the switcher's.
  for (int32_t type : {Ev::KeyDown, Ev::KeyUp}) EXPECT_EQ(discrete->OnEvent(EkTest::MakeEvent(type, 0, 0, kEnter)), 1);
  for (EkSwitcher* s : {discrete, sw}) {
    // Half way along a switcher 100 pixels wide, so the press lands on the value and not on a
    // button at either end.
    const EkPoint middle{s->absolutePosition.x + 50, s->absolutePosition.y + 10};
    Send(Ev::LeftDown, middle.x, middle.y);
    EXPECT_EQ(Send(Ev::LeftUp, middle.x, middle.y), s == discrete ? 1 : 0);
    // The capture must end even when the release is answered with 0, or the switcher would keep
    // receiving the pointer's events.
    EXPECT_EQ(window->captureChild, nullptr);
  }
  EXPECT_EQ(switched, 53);
  EXPECT_EQ(whole, 1);
  // The buttons sit at the ends, the value between them.
  EXPECT_EQ(sw->downButton->GetPosition(), (EkRect{0, 0, 11, 19}));
  EXPECT_EQ(sw->upButton->GetPosition(), (EkRect{88, 0, 99, 19}));
}

using ValueXmlTest = EkTest::XmlTreeTest;

TEST_F(ValueXmlTest, ValuesFromChildElementsAreOwnedAndReplaced) {
  Load(
      "<root><tracker><value type=\"int\" min=\"0\" max=\"10\" value=\"7\"/><maxvalue type=\"int\" min=\"0\" "
      "max=\"10\" value=\"3\"/></tracker><rotator><value type=\"double\" min=\"-1\" max=\"1\"/></rotator></root>");
  auto* tracker = dynamic_cast<EkTracker*>(Child(0));
  ASSERT_NE(tracker, nullptr);
  ASSERT_NE(tracker->GetValue(), nullptr);
  ASSERT_NE(tracker->GetSecondValue(), nullptr);
  // Both flags must be set, since the values are created while loading and no caller holds them to
  // free them.
  EXPECT_EQ(tracker->Options() & (EkControlValue::OwnsValue | EkControlValue::OwnsSecondValue),
            EkControlValue::OwnsValue | EkControlValue::OwnsSecondValue);
  EXPECT_EQ(tracker->GetContent()->text.Utf8(), "3 .. 7");  // put in order
  auto* knob = dynamic_cast<EkRotator*>(Child(1));
  ASSERT_NE(knob->GetValue(), nullptr);
  // The rotator element has no maxvalue child, so no second value is made.
  EXPECT_EQ(knob->GetSecondValue(), nullptr);

  // Loading again frees the first pair (ASan watches).
  auto again = EkTest::ParseXml("<tracker><value type=\"int\" value=\"4\"/></tracker>");
  tracker->LoadFromXml(*again);
  EXPECT_EQ(tracker->GetSecondValue(), nullptr);
  // The flag goes together with the pointer. The new element has no maxvalue, so nothing of the
  // old interval may remain.
  EXPECT_EQ(tracker->Options() & EkControlValue::OwnsSecondValue, 0);
  EXPECT_EQ(tracker->GetContent()->text.Utf8(), "4");
}

TEST_F(ValueXmlTest, ATrackerWithoutValueIgnoresInput) {
  Load("<root><tracker/></root>");
  auto* tracker = dynamic_cast<EkTracker*>(Child(0));
  ASSERT_NE(tracker, nullptr);
  EXPECT_EQ(tracker->GetValue(), nullptr);
  Changes changes;
  tracker->OnChanged.Connect(&changes, &Changes::Changed);
  for (int32_t type : {Ev::LeftDown, Ev::MouseMove, Ev::LeftUp, Ev::RightDown, Ev::RightUp, Ev::MiddleDown,
                       Ev::MiddleUp, Ev::MouseWheel}) {
    // Ctrl is held because it starts a relative drag with the left or right button on a tracker
    // that has a value. The delta of a full notch matters only to the wheel event.
    EkSystemEvent e = EkTest::MakeEvent(type, 5, 5, 0, 0, EkSystemEvent::CtrlKey);
    e.wheelDelta = 120;
    EXPECT_EQ(tracker->OnEvent(e), 0) << type;
  }
  for (int32_t key : {kEnd, kHome, kUp}) tracker->OnEvent(EkTest::MakeEvent(Ev::KeyDown, 0, 0, key));
  EXPECT_EQ(tracker->Options() & (EkTracker::CtrlDrag | EkTracker::PlainDrag), 0);
  // Notifications are delivered only when the queue runs, so without this the count would be 0
  // even if some had been posted.
  host.queue.ProcessEvents();
  EXPECT_EQ(changes.count, 0);
  EXPECT_TRUE(tracker->GetContent()->text.IsEmpty());
}

}  // namespace
