// Value controls (steps, resets, positions, discreteness, the switcher's
// buttons, cursors) and progress (fractions, percentages, what a position
// change repaints, the window's lines, workers advancing one bar).
#include "widgets/dialogs/ek_progress_window.h"
#include "widgets/ek_progress.h"
#include "widgets/ek_value_controls.h"

#include "controls/ek_window.h"
#include "widgets/ek_button.h"
#include "values/ek_value_number.h"
#include "values/ek_value_units.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using EkTest::EkTestControlHost;
using EkTest::Place;

// The tests drive value controls and progress bars by direct calls and check the bound variable,
// the change notices and the repaint requests. Each value control writes into a variable or an
// inner value that the test reads back. Notices are counted in Changes, and the queue has to run
// before the count is read. ProgressTest reads the renderer's call log instead, which it empties
// after each reading.
struct Changes : EkEventTarget {
  void Changed(EkOnNotifyParams&) { ++count; }
  int count = 0;
};

class ValueControlTest : public ::testing::Test {
 protected:
  // Runs the queue first so that waiting notices are counted, then zeroes the count. Each call
  // thus reports the notices since the previous one, so a test can check one step at a time.
  int Notified(EkControl* c) {
    host.queue.ProcessEvents();
    int n = changes.count;
    changes.count = 0;
    (void)c;
    return n;
  }
  // Controls local to a test body are destroyed before these members, so the host and its queue
  // outlive them.
  EkTestControlHost host;
  Changes changes;
};

TEST_F(ValueControlTest, ContinuousAndDiscreteValues) {
  double gain = 0.5;
  EkTracker volume(nullptr, "volume", new EkValueVolume(EkValueDoubleRef(&gain), 0, 1), true);
  // A step count of 0 marks a continuous value. Whole numbers count both ends of the range: 0 to
  // 100 gives 100 - 0 + 1 = 101 steps.
  EXPECT_EQ(volume.GetValue()->GetStepCount(), 0);
  EXPECT_FALSE(volume.IsDiscrete());
  EkTracker whole(nullptr, "whole", new EkValueInt(EkValueRef<int>(0), 0, 100), true);
  EXPECT_EQ(whole.GetValue()->GetStepCount(), 101);
  EXPECT_TRUE(whole.IsDiscrete());
  EkTracker range(nullptr, "range", new EkValueInt(EkValueRef<int>(0), 0, 100), true,
                  new EkValueInt(EkValueRef<int>(100), 0, 100), true);
  // A second value makes the tracker not discrete, although each of its values alone has 101
  // steps.
  EXPECT_FALSE(range.IsDiscrete());
  EkTracker none(nullptr, "none", nullptr, false);
  EXPECT_FALSE(none.IsDiscrete());
  none.StepValue(1, false);  // no value: nothing
  none.SetNormalizedValue(0.5, false);
}

TEST_F(ValueControlTest, StepsResetsAndPositionsNotifyOnlyChanges) {
  int number = 99;
  auto* value = new EkValueInt(EkValueRef<int>(&number), 0, 100);
  EkRotator knob(nullptr, "knob", value, true);
  knob.OnChanged.Connect(&changes, &Changes::Changed);
  knob.StepValue(0, false);
  EXPECT_EQ(Notified(&knob), 0);
  // 99 + 1 reaches the top of the range. The next step is held at 100, and since nothing changes
  // it gives no notice.
  knob.StepValue(1, false);
  EXPECT_EQ(number, 100);
  EXPECT_EQ(Notified(&knob), 1);
  knob.StepValue(1, false);  // at the end of the range
  EXPECT_EQ(Notified(&knob), 0);

  // Positions outside 0 to 1 are held to the nearer end: -3 gives 0 and 1.7 gives 100. Both
  // changes wait in the queue together and still count as two notices.
  knob.SetNormalizedValue(-3, false);
  EXPECT_EQ(number, 0);
  knob.SetNormalizedValue(1.7, false);
  EXPECT_EQ(number, 100);
  EXPECT_EQ(Notified(&knob), 2);

  knob.ResetToDefault();  // the default is the variable's first number
  EXPECT_EQ(number, 99);
  // The number is already 99, so this second reset adds no notice and the two resets together give
  // one.
  knob.ResetToDefault();
  EXPECT_EQ(Notified(&knob), 1);

  // onSecond moves the second value of a range, the only value otherwise.
  EkTracker range(nullptr, "range", new EkValueInt(EkValueRef<int>(10), 0, 100), true,
                  new EkValueInt(EkValueRef<int>(90), 0, 100), true);
  // With a second value present, true picks it: 90 - 1 = 89 while the first stays 10. The knob
  // below has one value, so the same flag moves that: 99 - 1 = 98.
  range.StepValue(-1, true);
  EXPECT_EQ(static_cast<EkValueInt*>(range.GetSecondValue())->Get(), 89);
  EXPECT_EQ(static_cast<EkValueInt*>(range.GetValue())->Get(), 10);
  knob.StepValue(-1, true);
  EXPECT_EQ(number, 98);
}

TEST_F(ValueControlTest, StepIndexRoundsHalfUp) {
  EkValueInt v(EkValueRef<int>(0), 0, 4);
  EXPECT_EQ(EkGetStepIndex(v), 0);
  v.Set(3);
  EXPECT_EQ(EkGetStepIndex(v), 3);
  // A range of a single number has no width to divide by, so its index has to be 0.
  EkValueInt one(EkValueRef<int>(5), 5, 5);
  EXPECT_EQ(EkGetStepIndex(one), 0);
  double x = 0.5;
  EkValueDouble continuous(EkValueDoubleRef(&x), 0, 1);
  EXPECT_EQ(EkGetStepIndex(continuous), 0);
}

TEST_F(ValueControlTest, SwitcherButtonsStepTheValue) {
  int number = 5;
  EkSwitcher switcher(nullptr, "switcher", new EkValueInt(EkValueRef<int>(&number), 0, 6), true);
  switcher.OnChanged.Connect(&changes, &Changes::Changed);
  switcher.upButton->OnClick(0, 0);
  host.queue.ProcessEvents();
  EXPECT_EQ(number, 6);
  switcher.upButton->OnClick(0, 0);  // at the end
  host.queue.ProcessEvents();
  EXPECT_EQ(number, 6);
  // From 6 back to 5. Three clicks made two changes, because the second click was held at the top,
  // so the count below is 2.
  switcher.downButton->OnClick(0, 0);
  host.queue.ProcessEvents();
  EXPECT_EQ(number, 5);
  EXPECT_EQ(changes.count, 2);
  EkCursor* cursor = nullptr;
  EXPECT_EQ(switcher.HitTest(1, 1, cursor), 4);
  double x = 0.5;
  EkControl root(nullptr, "root");  // a window answers by its resize border
  auto* continuous = new EkSwitcher(&root, "c", new EkValueDouble(EkValueDoubleRef(&x), 0, 1), true);
  EXPECT_EQ(continuous->HitTest(1, 1, cursor), 0);
}

TEST_F(ValueControlTest, TrackerAndRotatorCursors) {
  EkCursor* cursor = nullptr;
  EkControl root(nullptr, "root");  // a window answers by its resize border
  EkTracker& tracker = *new EkTracker(&root, "t", new EkValueInt(EkValueRef<int>(0), 0, 10), true);
  EkRotator& knob = *new EkRotator(&root, "k", new EkValueInt(EkValueRef<int>(0), 0, 10), true);
  EXPECT_EQ(tracker.HitTest(5, 5, cursor), 0);
  EXPECT_EQ(knob.HitTest(5, 5, cursor), 0);
  host.windowSystem.inputState = EkSystemEvent::ShiftKey;
  EXPECT_EQ(tracker.HitTest(5, 5, cursor), 4);
  EXPECT_EQ(knob.HitTest(5, 5, cursor), 4);
  // Cleared so that the next answers depend on the options alone and not on Shift.
  host.windowSystem.inputState = 0;
  tracker.Options() |= EkTracker::CtrlDrag;
  EXPECT_EQ(tracker.HitTest(5, 5, cursor), 13);
  // The XOR flips both bits at once. CtrlDrag was set just above, so it goes off here, and the
  // answer falls back from 13 to 0.
  tracker.Options() ^= EkTracker::CtrlDrag | EkTracker::PlainDrag;
  EXPECT_EQ(tracker.HitTest(5, 5, cursor), 0);
  knob.Options() |= EkRotator::Drag;
  EXPECT_EQ(knob.HitTest(5, 5, cursor), 13);
  // Without value entry Shift changes nothing.
  knob.Options() = static_cast<uint8_t>(knob.Options() & ~(EkRotator::ValueEntry | EkRotator::Drag));
  host.windowSystem.inputState = EkSystemEvent::ShiftKey;
  EXPECT_EQ(knob.HitTest(5, 5, cursor), 0);
}

// A shown window of 200 x 60 with a bar 101 x 10 at its top-left corner.
class ProgressTest : public ::testing::Test {
 protected:
  ProgressTest() {
    window = EkTest::MakeTestWindow("w", 200, 60);
    bar = Place<EkProgressBar>(window.get(), "bar", {0, 0, 100, 9}, 0.0, 100.0);
    window->ShowWindowTree();
  }
  // The rectangles the bar invalidated since the last call.
  std::vector<std::string> Invalidated() {
    // The log is shared by the whole window, so entries are picked by the bar's prefix. Clearing
    // drops the other controls' entries too.
    std::vector<std::string> found;
    for (const std::string& call : host.style.testRenderer.calls)
      if (call.rfind("InvalidateRect(w_bar,", 0) == 0) found.push_back(call);
    host.style.testRenderer.calls.clear();
    return found;
  }

  // Declared before window, so it is built first and destroyed last: the window and its bar are
  // torn down while the host still stands.
  EkTestControlHost host;
  std::unique_ptr<EkWindow> window;
  EkProgressBar* bar = nullptr;
};

TEST_F(ProgressTest, FractionsAndPercentages) {
  // An empty range counts as finished, so the fraction is 1 and not a division by zero.
  bar->SetRange(0, 0, 0);
  EXPECT_EQ(bar->GetFraction(), 1.0);
  EXPECT_EQ(EkProgressBar::PercentText(bar->GetFraction()).Utf8(), "100%");
  // The arguments are minimum, maximum and position: (25 - 10) / (20 - 10) = 1.5.
  bar->SetRange(10, 20, 25);
  EXPECT_DOUBLE_EQ(bar->GetFraction(), 1.5);  // not clamped
  EXPECT_EQ(EkProgressBar::PercentText(0.105).Utf8(), "11%");
  EXPECT_EQ(EkProgressBar::PercentText(0.1049).Utf8(), "10%");
}

TEST_F(ProgressTest, SmallStepsRepaintAStripAndANewPercentTheWholeBar) {
  bar->SetPosition(10.2);
  // Empties the log of the showing and the first move, so the next check sees one step alone.
  Invalidated();
  bar->SetPosition(10.4);
  EXPECT_EQ(Invalidated(), std::vector<std::string>{"InvalidateRect(w_bar,10,0,10,9)"});
  bar->SetPosition(10.4);  // unchanged
  EXPECT_TRUE(Invalidated().empty());
  // 10.4 still reads 10 %, but 10.6 rounds to 11 %. The changed text needs the whole bar, where
  // the step before needed just column 10.
  bar->SetPosition(10.6);
  EXPECT_EQ(Invalidated(), std::vector<std::string>{"InvalidateRect(w_bar,0,0,100,9)"});
  bar->SetPosition(12.95);  // 13 %: the whole bar again
  bar->SetPosition(13.4);
  EXPECT_EQ(Invalidated(),
            (std::vector<std::string>{"InvalidateRect(w_bar,0,0,100,9)", "InvalidateRect(w_bar,12,0,13,9)"}));
}

TEST_F(ProgressTest, TwoWorkersAdvancingTogetherLoseNothing) {
  bar->SetRange(0, 2000, 0);
  // Set before the threads start, so that two workers do not write to the shared call log at once.
  host.style.testRenderer.recording = false;
  auto work = [&] {
    // Reading and adding must be one step inside Advance. If both workers read the same position,
    // one addition would be lost and the sum would end below 2000.
    for (int i = 0; i < 1000; ++i) bar->Advance(1);
  };
  std::thread first(work), second(work);
  first.join();
  second.join();
  EXPECT_EQ(bar->GetPosition(), 2000.0);
}

TEST(ProgressWindowTest, LineCountIsClampedAndHidesTheRest) {
  EkTestControlHost host;
  EkProgressWindow window(EkContentHandle::FromText("x", 8), nullptr, 0, 10, 0, true, 1);
  struct Case {
    int32_t asked, lines;
  };
  // The count is held to 1 to 4. The cases run on one window in turn, so going from 1 to 4 lines
  // must also show again what was hidden before.
  for (const Case& c : {Case{0, 1}, Case{7, 4}, Case{3, 3}, Case{-5, 1}}) {
    window.SetLineCount(c.asked);
    EXPECT_EQ(window.lineCount, c.lines);
    // Goes over the full arrays, because lines beyond the count keep their bar and text and just
    // lose the visible flag.
    for (int32_t i = 0; i < EkProgressWindow::kMaxLines; ++i) {
      EXPECT_EQ(window.bars[i]->GetFlag(EkControlFlag::visible), i < c.lines);
      EXPECT_EQ(window.lineTexts[i]->GetFlag(EkControlFlag::visible), i < c.lines);
    }
  }
  window.ShowCancelButton(false);
  EXPECT_FALSE(window.cancelButton->GetFlag(EkControlFlag::visible));
  EXPECT_EQ(window.cancelButton->GetID().Utf8(), "cancel");
  window.ShowCancelButton(true);
  EXPECT_TRUE(window.cancelButton->GetFlag(EkControlFlag::visible));
}

}  // namespace
