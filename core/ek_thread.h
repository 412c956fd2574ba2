// EkThread, the framework's thread object: a system thread running the Run of
// a subclass, with an exit code, a stop request, a wake-up semaphore, a start
// mutex and a finished event posted to an event processor after the run.
//
// Stopping is cooperative: Run looks at StopRequested (and may sleep on the
// wake-up semaphore, which RequestStop releases) and returns. Kill cannot end a
// thread from outside either; it asks the thread to stop, waits for it and
// discards the rest of its routine (no OnFinished, no finished event).
#pragma once

#include "core/ek_event.h"
#include "core/ek_object.h"
#include "core/ek_string.h"
#include "core/ek_sync.h"

#include <atomic>
#include <cstdint>

namespace ekos {
struct ThreadObject;
}

class EkThread : public EkObject {
 public:
  // Thread priorities, from idle to time critical.
  class Priority {
   public:
    enum Value : int32_t { Idle, Lowest, Low, Normal, High, Highest, Critical };
    static constexpr int32_t Count = 7;
    static const char* const Names[Count];
    static int32_t Parse(const EkString& text);
  };
  static EkString PriorityName(int32_t value);

  using FinishedEvent = EkEvent<EkOnThreadNotifyParams, EkHandlerNoAdditionals>;

  EkThread();
  // Asks a running thread to stop, wakes it and waits until it has ended; a
  // run still in progress ends without OnFinished and without the finished
  // event. A subclass's members are gone by then: owners stop and wait first.
  ~EkThread() override;

  // The thread's work; the result is the exit code. The base returns 0.
  virtual int32_t Run();
  // Called on the thread after the run; the base does nothing.
  virtual void OnFinished();

  // Clears the stop request, creates the system thread when there is none and lets it run.
  void Start();
  // Sets the priority (a Priority value), creating the system thread suspended when
  // there is none. Throws "Could not set thread priority.".
  void SetPriority(int32_t priority);
  // Sets the stop request and wakes a body sleeping on the wake-up semaphore.
  void RequestStop();
  // The stop request, read under the thread's lock.
  bool StopRequested();
  // Waits for the thread's end; true (and the handle given up) when it has
  // ended, true at once without a system thread, false on a time-out.
  bool Wait(int32_t timeoutMs = -1);
  // Cooperative termination: asks the thread to stop, waits for it, drops the
  // rest of its routine and gives up the handle; deletes the object when it
  // deletes itself.
  void Kill();
  // Forgets the handle: exit code -2, stop request cleared.
  void ClearHandle();
  static void Sleep(uint32_t milliseconds);

  // The process-wide switch that turns waits for threads into terminations at teardown.
  static void SetTerminateOnWait(bool terminate);
  static bool TerminateOnWait();

  // -2 until a run has completed and again after the handle was given up.
  int32_t ExitCode() const { return exitCode_.load(); }
  bool HasSystemThread();
  // The failure of the last run: an EkException's message, or the catch-all
  // report for another exception; empty when the run returned.
  EkString ErrorText();

  void SetAutoDelete(bool autoDelete);
  void SetProcessor(EkEventProcessor* processor);
  EkEventProcessor* Processor();
  EkSemaphore& WakeUpSemaphore() { return wakeUp_; }
  FinishedEvent& Finished() { return finished_; }

 private:
  static int32_t ThreadProc(void* argument);
  void CreateSystemThread();  // under the start mutex
  void ForgetHandle();        // under the start mutex

  ekos::ThreadObject* handle_ = nullptr;
  std::atomic<int32_t> exitCode_{-2};
  bool autoDelete_ = false;
  bool stopRequested_ = false;
  EkLock lock_;  // guards the flags, the processor and the error text
  EkSemaphore wakeUp_;
  EkMutex startMutex_;
  EkEventProcessor* processor_ = nullptr;
  FinishedEvent finished_;
  bool killed_ = false;       // the routine ends without its finishing steps
  bool killerWaits_ = false;  // Kill came from another thread and deletes the object
  bool finishing_ = false;    // the routine is past the point where Kill can stop it
  EkString error_;
};
