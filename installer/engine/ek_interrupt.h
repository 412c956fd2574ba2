// Stopping the running work from outside its window: SIGTERM, SIGINT and
// SIGHUP (the system shutting down, Ctrl+C, a closed terminal) and a walk
// whose step did not happen in time.
//
// While work that undoes itself runs (an installation, an update, an
// uninstallation: an EkInterruptibleWork is entered), a signal asks it to stop
// as Cancel does, without a question: the work notices StopRequested, undoes
// what it changed, and when it leaves the program ends with the cancelled
// status (2). A further signal meanwhile changes nothing. Outside such work a
// signal ends the program at once with 2.
//
// The handler only changes one lock-free atomic word and posts a semaphore;
// a watcher thread waiting on it runs the wakers (AddWaker), which end the
// waits that do not look at StopRequested themselves.
#pragma once

#include <cstdint>
#include <functional>

class EkInterrupt {
 public:
  // Once, at the program's start: the handlers and the watcher thread.
  static void InstallHandlers();
  // Any thread: a stop was asked.
  static bool StopRequested();
  // Throws "Processing has been cancelled." once a stop was asked.
  static void ThrowIfStopRequested();
  // The walk, as its step fails: asks the running work to stop and returns
  // once it has undone itself (its thread then waits for the process to
  // end); with none running, no work starts any more. The caller ends the
  // program with its own status.
  static void StopAndWait();
  // waker runs on another thread than the handler's when a stop is asked
  // (at once when one was asked already). The id is for RemoveWaker.
  static int32_t AddWaker(std::function<void()> waker);
  static void RemoveWaker(int32_t id);

  // Test support: with EK_TEST_INTERRUPT_AT="N PATH" the Nth call (from 1)
  // appends the process id and a line feed to the file (or FIFO) PATH and
  // waits until a stop is asked, so that a test interrupts the work at a
  // known point; otherwise nothing. The work calls it before each file it
  // writes or deletes and before it commits.
  static void TestPoint();
};

// A phase of work that undoes itself when stopped. Enter before the first
// change; Leave once the work has committed or undone itself (and given back
// its run lock). Leave does not return when a stop was asked: the program
// ends with 2, or, stopped by the walk, waits for the walk to end it. Enter
// does not return when the program is ending.
class EkInterruptibleWork {
 public:
  EkInterruptibleWork() = default;
  ~EkInterruptibleWork();
  EkInterruptibleWork(const EkInterruptibleWork&) = delete;
  EkInterruptibleWork& operator=(const EkInterruptibleWork&) = delete;

  void Enter();
  // Nothing when not entered.
  void Leave();
  bool Entered() const { return entered_; }

 private:
  bool entered_ = false;
};
