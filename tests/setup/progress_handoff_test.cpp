// The hand-offs from worker threads to a window's label and bar, on the real
// windows manager: a burst costs one posted update, a worker never waits for
// the window's lock, and the GUI thread shows the newest state.
#include "controls/ek_control_content.h"
#include "setup/ek_progress_handoff.h"
#include "tests/integration/wired_fixture.h"
#include "widgets/ek_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

// The label starts as "start" and the bar with the range 0 to 100, values the hand-offs in the
// tests do not set, so an update not yet applied can be told from one that is.
class ProgressHandoffTest : public EkTest::WiredFixture {
 protected:
  void SetUp() override {
    WiredFixture::SetUp();
    window = MakePanelWindow("handoff");
    label = new EkStatic(window.get(), "info", EkContentHandle::FromText("start"));
    bar = new EkProgressBar(window.get(), "progress", 0, 100);
  }

  // Reads the label without processing events, so a test can look before and after an update is
  // applied.
  std::string LabelText() {
    EkContentHandle content = label->GetContent();
    return content->GetText(content).Utf8();
  }

  std::unique_ptr<EkWindow> window;
  EkStatic* label = nullptr;
  EkProgressBar* bar = nullptr;
};

TEST_F(ProgressHandoffTest, ABurstPostsOneUpdateAndTheNewestStateIsShown) {
  EkLabelHandoff labelHandoff(label);
  EkBarHandoff barHandoff(bar);
  std::thread worker([&] {
    for (int i = 0; i <= 1000; ++i) {
      labelHandoff.SetText(EkString::FromInt32(i), kEkInstallLabelAlignment, true);
      barHandoff.SetRange(0, 2000, i);
    }
    barHandoff.Advance(500);
  });
  worker.join();
  // The worker's 2003 calls leave two updates: one for the label, one for the bar.
  EXPECT_EQ(windows->PendingCount(), 2);
  EXPECT_EQ(LabelText(), "start") << "nothing applied off the GUI thread";
  windows->ProcessPendingEvents();
  EXPECT_EQ(LabelText(), "1000");
  EXPECT_EQ(label->GetContent()->textAlignment, kEkInstallLabelAlignment | 0x10);
  EXPECT_EQ(bar->maximum, 2000);
  // Advance adds to the newest position, not yet shown: 1000 + 500.
  EXPECT_EQ(bar->position, 1500);
  EXPECT_EQ(windows->PendingCount(), 0);

  // A later call posts again.
  labelHandoff.SetText("wrapping text", kEkInstallLabelAlignment, false);
  windows->ProcessPendingEvents();
  EXPECT_EQ(LabelText(), "wrapping text");
  // The last argument of SetText decides this bit: true set it above, false clears it here.
  EXPECT_EQ(label->GetContent()->textAlignment & 0x10, 0);
}

TEST_F(ProgressHandoffTest, WorkersDoNotWaitForTheWindowLock) {
  EkLabelHandoff labelHandoff(label);
  EkBarHandoff barHandoff(bar);
  // Declared after the hand-offs and outside the lock's block. If the wait below fails, the lock
  // is released first, then the future's destructor waits for the worker, which can now finish
  // while the hand-offs still exist.
  std::future<void> done;
  {
    EkSyncLocker held(window->lock, EkSyncExclusive);
    done = std::async(std::launch::async, [&] {
      labelHandoff.SetText("Removing files...", kEkInstallLabelAlignment, false);
      barHandoff.SetRange(0, 10, 2);
      barHandoff.Advance(5);
      barHandoff.Advance(5);
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the worker waited";
  }
  windows->ProcessPendingEvents();
  EXPECT_EQ(LabelText(), "Removing files...");
  // 2 + 5 + 5 would be 12; the range ends at 10.
  EXPECT_EQ(bar->position, 10) << "held inside the range";
}

TEST_F(ProgressHandoffTest, AnUpdateWakesItsProcessorOnce) {
  // A GUI thread asleep in its message loop learns of the update only when woken.
  EkEventQueue queue;
  EkLabelHandoff labelHandoff(label, &queue);
  EkBarHandoff barHandoff(bar, &queue);
  std::thread([&] {
    labelHandoff.SetText("Copying files...", kEkInstallLabelAlignment, false);
    barHandoff.SetRange(0, 10, 1);
    barHandoff.Advance(1);
  }).join();
  // Three calls, but two wake-ups: SetRange and Advance share the bar's one update. The worker is
  // joined by now, so no further wake-up can arrive.
  EXPECT_TRUE(queue.WaitForWake(0));
  EXPECT_TRUE(queue.WaitForWake(0));
  EXPECT_FALSE(queue.WaitForWake(0)) << "one wake-up for each posted update";
  queue.Run();
  EXPECT_EQ(LabelText(), "Copying files...");
  EXPECT_EQ(bar->position, 2);
}

TEST_F(ProgressHandoffTest, APendingUpdateDiesWithItsHandoff) {
  {
    EkLabelHandoff labelHandoff(label);
    labelHandoff.SetText("never shown", kEkInstallLabelAlignment, true);
    EXPECT_EQ(windows->PendingCount(), 1);
  }
  // The hand-off's destructor has withdrawn the update, which would otherwise run against an
  // object that is gone.
  EXPECT_EQ(windows->PendingCount(), 0);
  windows->ProcessPendingEvents();
  EXPECT_EQ(LabelText(), "start");
}

}  // namespace
