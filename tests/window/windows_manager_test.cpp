/*
 * Tests the windows manager from its creation to its deletion, against the headless host of the
 * fixture. Most tests run on the GUI thread and use the manager and window system that SetUp made;
 * some add worker threads that post events or wake the manager while the GUI thread handles what
 * arrives. A test that calls Run() on the window system needs something to post a quit, which is
 * the part of Counter: the events reach it through the manager as event processor. Tests that
 * delete the manager or replace its window system rely on TearDown coping with that.
 */
#include "controls/ek_control_host.h"
#include "core/ek_startup.h"
#include "tests/window/window_test_util.h"
#include "window/ek_control_invalidator.h"
#include "window/ek_windows_control_host.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace EkTest {
namespace {

class WindowsManagerTest : public WindowLayerTest {};

// Counts deliveries on the GUI thread and quits the loop at a target.
class Counter : public EkEventTarget {
 public:
  void OnNotify(EkOnNotifyParams&) {
    // The count is raised before the comparison, so a target of 0 never matches and a positive one
    // posts exactly one quit.
    if (++count == target && system != nullptr) system->PostQuit();
  }
  void OnThreadFinished(EkOnThreadNotifyParams&) {
    ++count;
    // Quits at each finished thread whatever the target is.
    if (system != nullptr) system->PostQuit();
  }
  // A plain int is enough: the handlers run in the loop on the thread that reads the count
  // afterwards.
  int count = 0;
  int target = 0;
  EkWindowSystem* system = nullptr;
};

TEST_F(WindowsManagerTest, OneManagerPerProcessOwnedByItsCreator) {
  EXPECT_TRUE(module.createdWindowsManager);
  EXPECT_EQ(style->windows, windows);  // the style loaded its definition with the manager
  EXPECT_EQ(windows->GetDefaultStyle(), style);
  EXPECT_EQ(windows->GetModule(), &module);
  EXPECT_EQ(windows->forcedCursor, -1);

  TestWindowsModule second;
  EkStyleDouble unused;  // not taken: a manager exists
  EkWindows::CreateInstance(&second, &unused);
  EXPECT_EQ(EkWindows::Instance(), windows);
  EXPECT_FALSE(second.createdWindowsManager);
  // The second module did not create the manager, so its call must leave the first one's in place.
  EkWindows::DestroyInstance(&second);
  EXPECT_EQ(EkWindows::Instance(), windows);
  EXPECT_TRUE(module.createdWindowsManager);
}

TEST_F(WindowsManagerTest, WorkerFinishedEventRunsWithoutAnyWindow) {
  Counter counter;
  counter.system = system;
  class Worker : public EkThread {
   public:
    int32_t Run() override { return 7; }
  } worker;
  worker.Finished().Connect(&counter, &Counter::OnThreadFinished);
  // Makes the manager the processor of the finished event, which brings it from the worker to the
  // GUI thread.
  worker.SetProcessor(windows);
  ASSERT_EQ(windows->FirstWindow(), nullptr);
  // A quit left pending would end Run() before the event arrives.
  ASSERT_FALSE(ekos::script::IsQuitPending());
  worker.Start();
  system->Run();  // ends when the finished event has run
  EXPECT_EQ(counter.count, 1);
  EXPECT_FALSE(ekos::script::WatchdogFired());
  worker.Wait(-1);
}

TEST_F(WindowsManagerTest, EveryNotificationFromManyThreadsRuns) {
  auto& window = MakeWindow("w");
  (void)window;
  constexpr int kThreads = 4;
  constexpr int kEach = 2500;
  Counter counter;
  counter.system = system;
  // 4 threads with 2500 posts each give 10000; one lost notification would keep the count below
  // the target and the quit from being posted.
  counter.target = kThreads * kEach;
  std::vector<std::unique_ptr<EkEvent<EkOnNotifyParams>>> events;
  for (int i = 0; i < kThreads; ++i) {
    events.push_back(std::make_unique<EkEvent<EkOnNotifyParams>>());
    events.back()->Connect(&counter, &Counter::OnNotify);
  }
  std::vector<std::thread> workers;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it; each thread posts
    // through an event of its own.
    workers.emplace_back([&, i] {
      for (int n = 0; n < kEach; ++n) {
        events[i]->Post(windows, nullptr);
        windows->Wake();
      }
    });
  }
  ASSERT_FALSE(ekos::script::IsQuitPending());
  system->Run();
  // The last delivery can end the loop while a thread is still in its final Wake(), so the threads
  // are joined before the events they use go away.
  for (auto& w : workers) w.join();
  EXPECT_EQ(counter.count, kThreads * kEach);
  EXPECT_FALSE(ekos::script::WatchdogFired());
}

TEST_F(WindowsManagerTest, WindowsComeAndGoWhileAWorkerNotifies) {
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) {
      windows->Wake();
      system->PostWake();
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 40; ++i) {
    // Odd numbers are shown and painted, even ones are only created, so both kinds meet the wakes.
    auto& window = MakeWindow("w" + std::to_string(i), {10, 10, 29, 29}, (i & 1) != 0);
    system->ProcessPendingMessages();
    system->DestroySystemWindow(&window);
  }
  // The worker has to end before Drain(), which loops until nothing is dispatched and could be
  // kept busy by further wakes.
  stop = true;
  worker.join();
  Drain();
  EXPECT_EQ(windows->FirstWindow(), nullptr);
}

TEST_F(WindowsManagerTest, DeletingTheManagerStopsBothThreadsPromptly) {
  EkControlInvalidator invalidator(nullptr);  // registered: the thread still stops
  // The thread runs its loop: it posts what is pending, and the GUI thread takes it.
  invalidator.RequestInvalidate({0, 0, 1, 1});
  // Waits until the request has been taken, which proves the thread was at work before the manager
  // is deleted.
  ASSERT_TRUE(PumpUntil([this] { Drain(); }, [&] { return invalidator.PendingRect().right < 0; }));
  EXPECT_TRUE(EkControlInvalidatorThread::Instance()->HasSystemThread());
  const auto start = std::chrono::steady_clock::now();
  EkWindows::DestroyInstance(&module);
  const auto took = std::chrono::steady_clock::now() - start;
  // Guards the stop itself: a thread left waiting for a stop it never sees
  // holds Wait(-1) for ever. The threads tick every 50 and 10 ms; the margin
  // is for a loaded machine, where the idle-priority thread waits its turn.
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_EQ(EkWindows::Instance(), nullptr);
  EXPECT_FALSE(EkControlInvalidatorThread::Instance()->HasSystemThread());
  EXPECT_EQ(EkControlInvalidatorThread::Instance()->InvalidatorCount(), 1);
}

TEST_F(WindowsManagerTest, TheControlHostAdapterForwardsToTheManager) {
  EkWindowClient* helped = nullptr;
  EkWindowsControlHost<EkControlHost> host([&](EkWindowClient*, EkWindowClient* control) { helped = control; });
  EXPECT_EQ(host.GetEventProcessor(), windows);
  EXPECT_EQ(host.GetDefaultStyle(), style);
  EXPECT_EQ(host.GetWindowSystem(), system);
  auto& window = MakeWindow("w", {10, 10, 29, 29}, false);
  host.RemoveWindow(&window);
  EXPECT_EQ(windows->FirstWindow(), nullptr);
  host.ShowControlHelp(&window, &window);
  EXPECT_EQ(helped, &window);
  // Has to come before the manager is deleted, since the window system goes with it.
  system->DestroySystemWindow(&window);
  EkWindows::DestroyInstance(&module);
  EXPECT_EQ(host.GetEventProcessor(), nullptr);
  EXPECT_EQ(host.GetWindowSystem(), nullptr);
}

TEST_F(WindowsManagerTest, ANullWindowSystemIsReplacedByANewAttachedOne) {
  EkWindowSystem* before = windows->GetWindowSystem();
  windows->SetWindowSystem(nullptr);
  auto* replaced = dynamic_cast<EkWindowSystemMSWindows*>(windows->GetWindowSystem());
  ASSERT_NE(replaced, nullptr);
  EXPECT_NE(replaced, before);
  // MakeWindow, Hwnd and TearDown work through this member, so it must follow the replacement.
  system = replaced;
  // Attached: its windows join the manager's list and count as its own.
  auto& window = MakeWindow("w", {10, 10, 29, 29}, false);
  int32_t index = -1;
  EXPECT_TRUE(windows->FindWindowIndex(&window, index));
  EXPECT_TRUE(system->IsOwnWindow(Hwnd(&window)));
}

// Runs without the fixture, so no manager exists that could start the thread.
TEST(WindowStartupTest, TheInvalidatorThreadObjectIsMadeButNotStarted) {
  std::vector<EkStartupStep> steps = EkWindowStartupSteps();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].slot, EkStartupSlot::InvalidatorThread);
  {
    EkStartupGlobals globals(steps);
    EXPECT_EQ(globals.Started(), (std::vector<EkStartupSlot>{EkStartupSlot::InvalidatorThread}));
    EXPECT_FALSE(EkControlInvalidatorThread::Instance()->HasSystemThread());
  }
}

}  // namespace
}  // namespace EkTest
