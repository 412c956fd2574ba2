/*
 * Takes EkThread through start, finished event, wait, kill, deletion and priority changes. A
 * thread with a processor posts its finished event to that queue, and the handler runs on the main
 * thread when DeliverOne processes it. The handler has to read the exit code there, because a
 * successful Wait resets it. Outcomes are recorded through pointers to variables of the test, so
 * they can be read after the thread object is gone.
 */
#include "core/ek_event.h"
#include "core/ek_exception.h"
#include "core/ek_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A thread whose body is chosen per test; it never touches its own members
// after a stop request, so it may be destroyed while it runs.
class TestThread : public EkThread {
 public:
  enum Body { Return7, ThrowEk, ThrowOther, LoopUntilStop, RecordNice };
  explicit TestThread(Body body) : body_(body) {}

  std::atomic<bool>* entered = nullptr;
  std::atomic<bool>* left = nullptr;
  std::atomic<int>* finishedCalls = nullptr;
  std::atomic<int>* nice = nullptr;
  std::atomic<bool>* destroyed = nullptr;

  ~TestThread() override {
    if (destroyed != nullptr) *destroyed = true;
  }

  int32_t Run() override {
    if (entered != nullptr) *entered = true;
    switch (body_) {
      case Return7: return 7;
      case ThrowEk: throw EkException("body failed");
      case ThrowOther: throw std::runtime_error("not ours");
      // On Linux the nice value belongs to the single thread, so the thread's id is passed to read
      // its own.
      case RecordNice: *nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); return 0;
      // The sleep has no time limit, so a stop request must also release the semaphore or the loop
      // would not notice it.
      case LoopUntilStop: {
        // Copied while the object is whole. When the object is deleted, ~TestThread has already
        // run by the time the stop request comes, so the member must not be read after the loop.
        std::atomic<bool>* leftFlag = left;
        while (!StopRequested()) WakeUpSemaphore().Acquire(-1);
        if (leftFlag != nullptr) *leftFlag = true;
        return 3;
      }
    }
    return 0;
  }
  void OnFinished() override {
    if (finishedCalls != nullptr) ++*finishedCalls;
  }

 private:
  Body body_;
};

// Receives finished events.
class Owner : public EkEventTarget {
 public:
  void OnFinished(EkOnThreadNotifyParams& p) {
    threads.push_back(p.thread);
    exitCodes.push_back(p.thread->ExitCode());
    errors.push_back(p.thread->ErrorText().Utf8());
    processors.push_back(p.processor);
  }
  std::vector<EkThread*> threads;
  std::vector<int32_t> exitCodes;
  std::vector<std::string> errors;
  std::vector<EkEventProcessor*> processors;
};

// Runs the queue until one finished event has been delivered.
void DeliverOne(EkEventQueue& queue, Owner& owner) {
  size_t before = owner.threads.size();
  while (owner.threads.size() == before) {
    // A wake-up need not bring an event, so the loop goes on until the handler has run. With
    // nothing posted it would block for ever.
    queue.WaitForWake(-1);
    queue.ProcessEvents();
  }
}

}  // namespace

TEST(EkThreadTest, ExitCodeReachesTheFinishedHandlerAndWaitGivesItUp) {
  EkEventQueue queue;
  Owner owner;
  std::atomic<int> finishedCalls{0};
  TestThread thread(TestThread::Return7);
  thread.finishedCalls = &finishedCalls;
  thread.Finished().Connect(&owner, &Owner::OnFinished);
  thread.SetProcessor(&queue);
  // -2 means that there is no exit code: before a run has completed, and again once Wait has
  // succeeded.
  EXPECT_EQ(thread.ExitCode(), -2);
  thread.RequestStop();  // Start clears an earlier stop request
  thread.Start();
  DeliverOne(queue, owner);
  EXPECT_EQ(owner.threads[0], &thread);
  EXPECT_EQ(owner.exitCodes[0], 7);
  EXPECT_EQ(owner.errors[0], "");
  EXPECT_EQ(owner.processors[0], &queue);
  EXPECT_EQ(finishedCalls.load(), 1);
  // Delivery of the event leaves the system thread's handle in place; the Wait below gives it up.
  EXPECT_TRUE(thread.HasSystemThread());
  EXPECT_TRUE(thread.Wait(-1));
  EXPECT_EQ(thread.ExitCode(), -2);
  EXPECT_FALSE(thread.HasSystemThread());
  EXPECT_FALSE(thread.StopRequested());

  // The object can run again.
  thread.Start();
  DeliverOne(queue, owner);
  EXPECT_EQ(owner.exitCodes[1], 7);
  EXPECT_TRUE(thread.Wait(-1));
}

TEST(EkThreadTest, ThrowingBodiesStillPostTheirFinishedEvent) {
  std::vector<std::string> reports;
  std::mutex reportsMutex;
  EkSetDiagnosticSink([&](const EkString& text) {
    // Guards the list, since the sink can be called off the main thread.
    std::lock_guard<std::mutex> lock(reportsMutex);
    reports.push_back(text.Utf8());
  });
  EkEventQueue queue;
  Owner owner;
  std::atomic<int> finishedCalls{0};
  TestThread ek(TestThread::ThrowEk), other(TestThread::ThrowOther);
  for (TestThread* t : {&ek, &other}) {
    t->finishedCalls = &finishedCalls;
    t->Finished().Connect(&owner, &Owner::OnFinished);
    t->SetProcessor(&queue);
  }
  ek.Start();
  DeliverOne(queue, owner);
  other.Start();
  DeliverOne(queue, owner);
  EXPECT_TRUE(ek.Wait(-1));
  EXPECT_TRUE(other.Wait(-1));
  // The sink refers to locals of this test and must be removed before they go.
  EkSetDiagnosticSink(nullptr);

  ASSERT_EQ(owner.threads.size(), 2u);
  EXPECT_EQ(owner.threads[0], &ek);
  EXPECT_EQ(owner.exitCodes[0], -2);  // no run completed
  EXPECT_EQ(owner.errors[0], "body failed");
  EXPECT_EQ(owner.threads[1], &other);
  EXPECT_EQ(owner.exitCodes[1], -2);
  // An EkException hands over its own message and is not reported. The other exception gets a
  // fixed text, which also goes to the sink.
  EXPECT_EQ(owner.errors[1], "SYSTEM EXCEPTION! EkThreadProc");
  EXPECT_EQ(finishedCalls.load(), 2);
  EXPECT_EQ(reports, (std::vector<std::string>{"SYSTEM EXCEPTION! EkThreadProc"}));
}

TEST(EkThreadTest, WithoutProcessorNothingIsPostedAndUnstartedWaitsReturnAtOnce) {
  EkThread idle;
  EXPECT_TRUE(idle.Wait(-1));
  EXPECT_TRUE(idle.Wait(0));
  idle.Kill();  // nothing to kill
  EXPECT_FALSE(idle.HasSystemThread());

  EkEventQueue queue;
  Owner owner;
  TestThread thread(TestThread::Return7);
  thread.Finished().Connect(&owner, &Owner::OnFinished);
  thread.Start();
  EXPECT_TRUE(thread.Wait(-1));
  // The handler is connected but no processor is set, so nothing is queued and the queue is not
  // even woken.
  EXPECT_EQ(queue.PendingCount(), 0);
  EXPECT_EQ(thread.Finished().PendingCount(), 0);
  EXPECT_FALSE(queue.WaitForWake(0));
}

TEST(EkThreadTest, DestroyingARunningThreadStopsAndWaitsForIt) {
  std::atomic<bool> entered{false}, left{false}, destroyed{false};
  std::atomic<int> finishedCalls{0};
  EkEventQueue queue;
  Owner owner;
  auto* thread = new TestThread(TestThread::LoopUntilStop);
  thread->entered = &entered;
  thread->left = &left;
  thread->destroyed = &destroyed;
  thread->finishedCalls = &finishedCalls;
  thread->Finished().Connect(&owner, &Owner::OnFinished);
  thread->SetProcessor(&queue);
  thread->Start();
  EXPECT_FALSE(thread->Wait(20));  // still running: the handle stays
  EXPECT_TRUE(thread->HasSystemThread());
  while (!entered) std::this_thread::yield();
  // The body is known to be running, so left can only become true if the deletion requests the
  // stop and waits for the body.
  delete thread;
  EXPECT_TRUE(left);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(finishedCalls.load(), 0);
  EXPECT_EQ(queue.PendingCount(), 0);
  EXPECT_EQ(owner.EventCount(), 0);
}

TEST(EkThreadTest, KillStopsTheThreadWithoutItsFinishingSteps) {
  std::atomic<bool> entered{false}, left{false}, destroyed{false};
  std::atomic<int> finishedCalls{0};
  EkEventQueue queue;
  Owner owner;
  TestThread thread(TestThread::LoopUntilStop);
  thread.entered = &entered;
  thread.left = &left;
  thread.finishedCalls = &finishedCalls;
  thread.Finished().Connect(&owner, &Owner::OnFinished);
  thread.SetProcessor(&queue);
  thread.Start();
  while (!entered) std::this_thread::yield();
  thread.Kill();
  // The body left through its own loop, so Kill asks it to stop and waits instead of cutting it
  // off. The body's result of 3 is dropped and the exit code reads -2.
  EXPECT_TRUE(left);
  EXPECT_FALSE(thread.HasSystemThread());
  EXPECT_EQ(thread.ExitCode(), -2);
  EXPECT_FALSE(thread.StopRequested());
  EXPECT_EQ(finishedCalls.load(), 0);
  EXPECT_EQ(queue.PendingCount(), 0);

  // A self-deleting thread that is killed is deleted by Kill.
  entered = false;
  auto* doomed = new TestThread(TestThread::LoopUntilStop);
  doomed->entered = &entered;
  doomed->destroyed = &destroyed;
  doomed->SetAutoDelete(true);
  doomed->Start();
  while (!entered) std::this_thread::yield();
  doomed->Kill();
  EXPECT_TRUE(destroyed);
}

TEST(EkThreadTest, SelfDeletingThreadPostsThenDeletesItself) {
  std::atomic<bool> destroyed{false};
  EkEventQueue queue;
  Owner owner;
  auto* thread = new TestThread(TestThread::Return7);
  thread->destroyed = &destroyed;
  thread->SetAutoDelete(true);
  thread->Finished().Connect(&owner, &Owner::OnFinished);
  thread->SetProcessor(&queue);
  // The object may be gone at any moment from here on, so only the owner, the queue and the flag
  // are looked at.
  thread->Start();
  // Its event dies with it: the owner is disconnected and, in the same step,
  // the posted record leaves the queue.
  while (owner.EventCount() != 0) std::this_thread::yield();
  // ~TestThread sets the flag before the base class drops the connection, so an event count of 0
  // means it is set.
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(queue.PendingCount(), 0);
  // The wake-up given by the post remains although its record has left the queue.
  EXPECT_TRUE(queue.WaitForWake(-1));
}

TEST(EkThreadTest, PrioritiesMapToNiceValuesAndHaveNames) {
  // Lies outside the nice range of -20 to 19, so it shows that the body has not run yet.
  std::atomic<int> nice{-100};
  TestThread thread(TestThread::RecordNice);
  thread.nice = &nice;
  thread.SetPriority(EkThread::Priority::Idle);  // creates the thread suspended
  EXPECT_TRUE(thread.HasSystemThread());
  EXPECT_EQ(nice.load(), -100);
  thread.RequestStop();  // Start clears it again
  thread.Start();
  EXPECT_TRUE(thread.Wait(-1));
  EXPECT_EQ(nice.load(), 19);

  TestThread other(TestThread::RecordNice);
  other.nice = &nice;
  other.SetPriority(EkThread::Priority::Low);
  other.Start();
  other.Wait(-1);
  EXPECT_EQ(nice.load(), 5);

  TestThread raised(TestThread::LoopUntilStop);
  raised.SetPriority(EkThread::Priority::Critical);  // best effort without privilege
  raised.Start();
  try {
    // 7 is past the last named priority. The refused call leaves the thread running, so it still
    // has to be stopped below.
    raised.SetPriority(7);
    ADD_FAILURE() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), "Could not set thread priority.");
  }
  raised.RequestStop();
  EXPECT_TRUE(raised.Wait(-1));

  // Threads created suspended and never started end with their object or a Kill.
  {
    // The destructor has to end a thread that never entered its body; waiting for a normal end
    // would hang.
    TestThread never(TestThread::Return7);
    never.SetPriority(EkThread::Priority::Normal);
  }
  TestThread killed(TestThread::Return7);
  killed.SetPriority(EkThread::Priority::Normal);
  killed.Kill();
  EXPECT_FALSE(killed.HasSystemThread());

  EXPECT_EQ(EkThread::PriorityName(6), "Critical");
  EXPECT_TRUE(EkThread::PriorityName(7).IsEmpty());
  // Parse ignores case, and an unknown name gives 0.
  EXPECT_EQ(EkThread::Priority::Parse("HIGHEST"), EkThread::Priority::Highest);
  EXPECT_EQ(EkThread::Priority::Parse("urgent"), 0);

  EXPECT_FALSE(EkThread::TerminateOnWait());
  EkThread::SetTerminateOnWait(true);
  EXPECT_TRUE(EkThread::TerminateOnWait());
  // The setting is static and outlives this test, so it is put back.
  EkThread::SetTerminateOnWait(false);
}
