/*
 * Requests repaint areas from control invalidators and follows them to the control, first by
 * calling Process by hand and then through the invalidator thread. A request widens the pending
 * rectangle, Process posts an event while something is pending, and the control hears of it when
 * the GUI thread runs its pending events, which also empties the rectangle. Destroying an
 * invalidator takes it off the thread's list and cancels what it had posted.
 */
#include "tests/window/window_test_util.h"
#include "window/ek_control_invalidator.h"

#include <chrono>
#include <thread>

namespace EkTest {
namespace {

class InvalidatorTest : public WindowLayerTest {};

TEST_F(InvalidatorTest, NothingPendingPostsNothing) {
  EkControlDouble control("c");
  EkControlInvalidator invalidator(&control);
  invalidator.Process();
  EXPECT_EQ(windows->PendingCount(), 0);
  // The edges are inclusive, so a right edge of 4 left of a left edge of 5 covers nothing.
  invalidator.RequestInvalidate({5, 5, 4, 9});  // empty: ignored
  invalidator.Process();
  EXPECT_EQ(windows->PendingCount(), 0);
}

TEST_F(InvalidatorTest, RequestsMergeAndReachTheControlOnce) {
  EkControlDouble control("c");
  EkControlInvalidator invalidator(&control);
  invalidator.RequestInvalidate({10, 10, 19, 19});
  invalidator.RequestInvalidate({0, 15, 4, 30});
  // The smallest rectangle around both: left is the lesser of 10 and 0, top of 10 and 15, right
  // the greater of 19 and 4, bottom of 19 and 30.
  EXPECT_EQ(invalidator.PendingRect(), (EkRect{0, 10, 19, 30}));
  invalidator.Process();
  invalidator.Process();  // not yet taken: posted again
  EXPECT_EQ(windows->PendingCount(), 2);
  windows->ProcessPendingEvents();
  // Two events, one call: the first takes the area and leaves the empty rectangle, so the second
  // has nothing to pass on.
  EXPECT_EQ(control.calls, (std::vector<std::string>{"InvalidateRect(0,10,19,30)"}));
  EXPECT_EQ(invalidator.PendingRect(), (EkRect{0, 0, -1, -1}));
}

TEST_F(InvalidatorTest, WithoutAControlThePendingAreaIsSwallowed) {
  EkControlInvalidator invalidator(nullptr);
  invalidator.RequestInvalidate({0, 0, 9, 9});
  invalidator.Process();
  windows->ProcessPendingEvents();
  EXPECT_EQ(invalidator.PendingRect(), (EkRect{0, 0, -1, -1}));
  EkControlDouble control("c");
  // The area asked for while there was no control is gone and must not be delivered to the one set
  // later.
  invalidator.SetControl(&control);
  invalidator.Process();
  EXPECT_EQ(windows->PendingCount(), 0);
  windows->ProcessPendingEvents();
  EXPECT_TRUE(control.calls.empty());
}

TEST_F(InvalidatorTest, InvalidatorsDestroyedWhileTheThreadRunsAreNeverProcessed) {
  EkControlDouble control("c");
  EkControlInvalidatorThread* thread = EkControlInvalidatorThread::Instance();
  // Compared with afterwards rather than with 0, since other invalidators may be registered.
  const int32_t before = thread->InvalidatorCount();
  for (int round = 0; round < 200; ++round) {
    auto invalidator = std::make_unique<EkControlInvalidator>(&control);
    invalidator->RequestInvalidate({0, 0, 1, 1});
    // In rounds 0, 50, 100 and 150 the pause gives the thread a chance to run while an invalidator
    // is alive with a request pending.
    if (round % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(thread->InvalidatorCount(), before);
  windows->ProcessPendingEvents();  // whatever was posted died with its invalidator
  EXPECT_TRUE(control.calls.empty());
}

// Ends its modal run when the invalidation arrives.
class InvalidatedWindow : public EkControlDouble {
 public:
  using EkControlDouble::EkControlDouble;
  void InvalidateRect(const EkRect& rect) override {
    // Recorded before the run is ended, so the test finds the call once RunModal has returned.
    EkControlDouble::InvalidateRect(rect);
    EkWindows::Instance()->GetWindowSystem()->EndModal(this, 1);
  }
};

TEST_F(InvalidatorTest, AWorkersRequestReachesTheControlSoon) {
  auto& window = MakeWindow<InvalidatedWindow>("w");
  EkControlInvalidator invalidator(&window);
  // The worker uses the invalidator by reference, so it has to be joined before the invalidator
  // goes out of scope.
  std::thread worker([&] { invalidator.RequestInvalidate({1, 2, 3, 4}); });
  system->RunModal(&window);
  worker.join();
  EXPECT_EQ(window.GetModalResult(), 1);
  EXPECT_TRUE(Called(window, "InvalidateRect(1,2,3,4)"));
  // The invalidator thread's tick posted it and woke the GUI thread: its waits
  // ended by posts only, none by a timer or the watchdog.
  const ekos::script::WaitEnds ends = ekos::script::ThreadWaitEnds();
  EXPECT_EQ(ends.timer, 0u);
  EXPECT_EQ(ends.watchdog, 0u);
  EXPECT_FALSE(ekos::script::WatchdogFired());
}

}  // namespace
}  // namespace EkTest
