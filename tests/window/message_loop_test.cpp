/*
 * Runs the window system's message loops against a scripted platform: the bounded drain, the main
 * loop and modal runs, including nested ones. Tests post messages or queue events first, then
 * enter a loop, and the reactions run inside it end it through EndModal or a quit. A modal run
 * also ends on a pending quit, so tests that depend on their own ending assert beforehand that
 * none is left over. The last part covers worker threads and close requests.
 */
#include "core/ek_exception.h"
#include "tests/window/window_test_util.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace EkTest {
namespace {

class MessageLoopTest : public WindowLayerTest {
 protected:
  // Queues a call of fn for the GUI thread.
  void Queue(std::function<void()> fn) {
    // The event is connected to the address of the Call. Holding it by pointer keeps that address
    // valid when the vector grows.
    calls_.push_back(std::make_unique<Call>());
    Call& call = *calls_.back();
    call.fn = std::move(fn);
    call.event.Connect(&call, &Call::Run);
    call.event.Post(windows, nullptr);
  }

 private:
  // Target and event in one object, so the connection cannot outlive either side.
  struct Call : EkEventTarget {
    void Run(EkOnNotifyParams&) { fn(); }
    std::function<void()> fn;
    EkEvent<EkOnNotifyParams> event;
  };
  // Calls stay here after they have run, until the fixture is destroyed, so a queued event still
  // finds its function.
  std::vector<std::unique_ptr<Call>> calls_;
};

// A window whose key presses run scripted reactions.
class ScriptedWindow : public EkControlDouble {
 public:
  using EkControlDouble::EkControlDouble;
  int32_t DispatchEvent(const EkSystemEvent& event) override {
    // The base class records the event before the reaction runs, so a key that ends the run or
    // starts a nested one is already counted.
    const int32_t answer = EkControlDouble::DispatchEvent(event);
    if (event.type == EkSystemEvent::KeyDown) {
      auto it = onKey.find(event.keyCode);
      if (it != onKey.end()) it->second();
    }
    return answer;
  }
  bool CloseIfQueryAllows() override {
    const bool agrees = EkControlDouble::CloseIfQueryAllows();
    // Ends the run just when the base class's scripted answer agrees; a refusal leaves the modal
    // run going.
    if (agrees) EkWindows::Instance()->GetWindowSystem()->EndModal(this, closeResult);
    return agrees;
  }
  std::map<int32_t, std::function<void()>> onKey;
  // Differs from the results the tests pass to EndModal themselves, so the result tells which way
  // the run ended.
  int32_t closeResult = 9;
};

int KeyDowns(const EkControlDouble& window) {
  int n = 0;
  for (const EkSystemEvent& e : window.events) n += e.type == EkSystemEvent::KeyDown ? 1 : 0;
  return n;
}

TEST_F(MessageLoopTest, DrainWithAnEmptyQueueStillRunsQueuedEvents) {
  bool ran = false;
  Queue([&] { ran = true; });
  // The return value counts window messages; the queued call runs but does not add to it.
  EXPECT_EQ(system->ProcessPendingMessages(), 0);
  EXPECT_TRUE(ran);
}

TEST_F(MessageLoopTest, DrainDispatchesAtMost1024Messages) {
  auto& window = MakeWindow("w");
  for (int i = 0; i < 2000; ++i) ekos::PostMessage(Hwnd(&window), ekos::WM_USER + 100, 0, 0);
  EXPECT_EQ(system->ProcessPendingMessages(), 1024);
  // The limit puts messages off and loses none: 2000 - 1024 = 976 are left for the second drain.
  EXPECT_EQ(system->ProcessPendingMessages(), 976);
  EXPECT_EQ(system->ProcessPendingMessages(), 0);
}

TEST_F(MessageLoopTest, DrainGivesUpAfterElevenPaintTimerOrWakeMessagesInARow) {
  auto& window = MakeWindow("w");
  const ekos::Handle hwnd = Hwnd(&window);
  // Paints at 0, 3, 6 and 9 and wake-ups at the other seven places: the two kinds share one count,
  // which reaches 11 together.
  for (int i = 0; i < 11; ++i) ekos::PostMessage(hwnd, i % 3 == 0 ? ekos::WM_PAINT : EK_WM_WAKE, 0, 0);
  ekos::PostMessage(hwnd, ekos::WM_USER + 100, 0, 0);
  EXPECT_EQ(system->ProcessPendingMessages(), 11);
  EXPECT_EQ(system->ProcessPendingMessages(), 1);

  for (int i = 0; i < 10; ++i) ekos::PostMessage(hwnd, ekos::WM_PAINT, 0, 0);
  // A message of another kind starts the count afresh. With ten paints on either side neither row
  // reaches 11, and one drain takes all 10 + 1 + 10 = 21.
  ekos::PostMessage(hwnd, ekos::WM_MOUSEMOVE, 0, ekos::MakeLParam(3, 4));
  for (int i = 0; i < 10; ++i) ekos::PostMessage(hwnd, ekos::WM_PAINT, 0, 0);
  EXPECT_EQ(system->ProcessPendingMessages(), 21);
}

TEST_F(MessageLoopTest, DrainLeavesTheQuitForTheMainLoop) {
  system->PostQuit();
  EXPECT_EQ(system->ProcessPendingMessages(), 0);
  // The drain neither counts the quit nor uses it up; otherwise Run below would wait for a quit
  // that never comes.
  EXPECT_TRUE(ekos::script::IsQuitPending());
  system->Run();  // returns on the quit
  EXPECT_FALSE(ekos::script::IsQuitPending());
}

TEST_F(MessageLoopTest, EndModalEndsTheRunAfterTheCurrentMessageOnce) {
  auto& window = MakeWindow<ScriptedWindow>("w");
  window.onKey['A'] = [&] { system->EndModal(&window, 5); };
  ekos::PostMessage(Hwnd(&window), ekos::WM_KEYDOWN, 'A', 0);
  // Posted before the run starts, yet it must not be taken by it: the run ends as soon as the
  // message for 'A' has been handled.
  ekos::PostMessage(Hwnd(&window), ekos::WM_KEYDOWN, 'B', 0);
  ASSERT_FALSE(ekos::script::IsQuitPending());
  system->RunModal(&window);
  EXPECT_EQ(window.GetModalResult(), 5);
  EXPECT_EQ(KeyDowns(window), 1);  // 'B' is still queued
  system->EndModal(&window, 7);
  // The run is over, so the later EndModal changes nothing and the first result of 5 stands.
  EXPECT_EQ(window.GetModalResult(), 5);
  Drain();
  EXPECT_EQ(KeyDowns(window), 2);
}

TEST_F(MessageLoopTest, ARunEndedBeforeItStartsTakesNoMessage) {
  auto& window = MakeWindow("w");
  ekos::PostMessage(Hwnd(&window), ekos::WM_KEYDOWN, 'K', 0);
  // The end is remembered until RunModal is entered, which then returns before taking the waiting
  // key press.
  system->EndModal(&window, 6);
  ASSERT_FALSE(ekos::script::IsQuitPending());
  system->RunModal(&window);
  EXPECT_EQ(KeyDowns(window), 0);
  Drain();
  EXPECT_EQ(KeyDowns(window), 1);  // not lost
}

// 'N' starts the inner run from within the outer one. 'A' then ends the outer run first, but its
// RunModal cannot return while the inner one is still on the stack; 'B' ends the inner one, and
// the two unwind as inner, outer.
TEST_F(MessageLoopTest, NestedModalRunsEndInOrder) {
  auto& outer = MakeWindow<ScriptedWindow>("outer");
  auto& inner = MakeWindow<ScriptedWindow>("inner", {400, 100, 499, 199});
  std::vector<std::string> order;
  outer.onKey['N'] = [&] {
    system->RunModal(&inner);
    order.push_back("inner");
  };
  inner.onKey['A'] = [&] { system->EndModal(&outer, 1); };
  inner.onKey['B'] = [&] { system->EndModal(&inner, 2); };
  ekos::PostMessage(Hwnd(&outer), ekos::WM_KEYDOWN, 'N', 0);
  ekos::PostMessage(Hwnd(&inner), ekos::WM_KEYDOWN, 'A', 0);
  ekos::PostMessage(Hwnd(&inner), ekos::WM_KEYDOWN, 'B', 0);
  ASSERT_FALSE(ekos::script::IsQuitPending());
  system->RunModal(&outer);
  order.push_back("outer");
  EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
  EXPECT_EQ(outer.GetModalResult(), 1);
  EXPECT_EQ(inner.GetModalResult(), 2);
}

TEST_F(MessageLoopTest, AQuitInsideAModalRunEndsItAndIsGone) {
  auto& window = MakeWindow("w");
  ASSERT_FALSE(ekos::script::IsQuitPending());
  system->PostQuit();
  system->RunModal(&window);
  // A run ended by the quit has no result of its own, so the result stays 0.
  EXPECT_EQ(window.GetModalResult(), 0);
  EXPECT_FALSE(ekos::script::IsQuitPending());
}

TEST_F(MessageLoopTest, AWorkersEventRunsSoonWhileTheGuiIdlesInAModalRun) {
  auto& window = MakeWindow("w");
  EkEvent<EkOnNotifyParams> event;
  struct Target : EkEventTarget {
    void On(EkOnNotifyParams&) {
      EkWindows::Instance()->GetWindowSystem()->EndModal(window, 3);
      // Queued by a handler: runs in the same call.
      follow.Post(EkWindows::Instance(), nullptr);
    }
    void OnFollow(EkOnNotifyParams&) { followed = true; }
    EkWindowClient* window = nullptr;
    EkEvent<EkOnNotifyParams> follow;
    bool followed = false;
  } target;
  target.window = &window;
  event.Connect(&target, &Target::On);
  target.follow.Connect(&target, &Target::OnFollow);
  std::thread worker([&] {
    // Gives the GUI thread time to enter its modal run and go idle, which is the state the wake-up
    // has to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.Post(windows, nullptr);
    windows->Wake();
  });
  ASSERT_FALSE(ekos::script::IsQuitPending());
  system->RunModal(&window);
  worker.join();
  EXPECT_EQ(window.GetModalResult(), 3);
  EXPECT_TRUE(target.followed);
  // The wake-up reached the idle GUI thread as a post: no wait of the modal run
  // ended by a timer or the watchdog.
  const ekos::script::WaitEnds ends = ekos::script::ThreadWaitEnds();
  EXPECT_EQ(ends.timer, 0u);
  EXPECT_EQ(ends.watchdog, 0u);
}

TEST_F(MessageLoopTest, TheSectionCheckFailsOnlyWhileAnotherThreadHoldsOne) {
  {
    EkMessageLoopCounter own(system);
    // A section held by the calling thread itself is no obstacle to the check.
    EXPECT_NO_THROW(EkMessageLoopCounter(system, true));
  }
  std::mutex m;
  std::condition_variable cv;
  int stage = 0;
  std::thread worker([&] {
    // Declared before the lock, so on leaving, the mutex is released first and the section closed
    // after it. Stage 1 means the section is held, stage 2 that the worker may let it go.
    EkMessageLoopCounter section(system);
    std::unique_lock<std::mutex> lock(m);
    stage = 1;
    cv.notify_all();
    cv.wait(lock, [&] { return stage == 2; });
  });
  {
    std::unique_lock<std::mutex> lock(m);
    // Waiting on the stage, not just on the signal, also works when the worker has notified before
    // this thread gets here.
    cv.wait(lock, [&] { return stage == 1; });
  }
  try {
    EkMessageLoopCounter check(system, true);
    // FAIL would return from the test here with the worker still waiting, and destroying a
    // joinable std::thread terminates the program.
    ADD_FAILURE() << "no throw";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), EkString("MessageLoopCounter not available."));
  }
  {
    std::lock_guard<std::mutex> lock(m);
    stage = 2;
  }
  cv.notify_all();
  worker.join();
  // After the join the worker's section is closed and the check passes again.
  EXPECT_NO_THROW(EkMessageLoopCounter(system, true));
}

TEST_F(MessageLoopTest, AWorkersClosedSectionDoesNotLockTheGuiOut) {
  auto& window = MakeWindow("w", {100, 100, 199, 199});
  ekos::script::SetClickActivates(false);
  window.active = true;
  Queue([&] {
    // The section is opened and closed while the GUI thread is inside its loop and waits in join.
    // The click made afterwards must still be dispatched.
    std::thread worker([&] { EkMessageLoopCounter section(system); });
    worker.join();
    // Inside the window, which spans 100 to 199 both ways.
    ekos::script::Move(150, 150);
    ekos::script::Click(ekos::script::Left);
    system->PostQuit();
  });
  ekos::PostMessage(Hwnd(&window), EK_WM_WAKE, 0, 0);
  ASSERT_FALSE(ekos::script::IsQuitPending());
  system->Run();
  bool pressed = false;
  for (const EkSystemEvent& e : window.events) pressed = pressed || e.type == EkSystemEvent::LeftDown;
  EXPECT_TRUE(pressed);
}

TEST_F(MessageLoopTest, CloseAsksTheWindowWhichDecides) {
  struct Case {
    bool agrees;
    bool altF4;  // else the host's close request
  };
  for (const Case c : {Case{false, true}, Case{true, true}, Case{false, false}, Case{true, false}}) {
    SCOPED_TRACE(std::string(c.agrees ? "agrees" : "refuses") + (c.altF4 ? " Alt+F4" : " close request"));
    auto& window = MakeWindow<ScriptedWindow>("w");
    window.closeAnswer = c.agrees;
    // Ends the run when the window refuses to close. The key comes after the close request, so an
    // agreeing window has already ended the run with 9 and a refusing one gets 4.
    window.onKey['Q'] = [&] { system->EndModal(&window, 4); };
    // Makes this window the active one so that the scripted keys go to it; the drain then clears
    // the messages left from that before the close is tried.
    system->ActivateSystemWindow(&window);
    Drain();
    if (c.altF4) {
      ekos::script::KeyDown(ekos::VK_MENU);
      ekos::script::KeyPress(ekos::VK_F4);
      ekos::script::KeyUp(ekos::VK_MENU);
    } else {
      ekos::PostMessage(Hwnd(&window), ekos::WM_CLOSE, 0, 0);
    }
    ekos::script::KeyPress('Q');
    ASSERT_FALSE(ekos::script::IsQuitPending());
    system->RunModal(&window);
    EXPECT_EQ(Count(window, "CloseIfQueryAllows"), 1);
    EXPECT_EQ(window.GetModalResult(), c.agrees ? 9 : 4);
    EXPECT_TRUE(system->IsSystemWindowVisible(&window));  // hiding is the window's own business
    Drain();
    // The next round makes a new window, so this one's system window is taken down first.
    system->DestroySystemWindow(&window);
  }
}

}  // namespace
}  // namespace EkTest
