/*
 * Runs a subclass's Run on a system thread and settles who stops, waits for and deletes the
 * object. startMutex_ guards the handle and lock_ guards the flags; where both are held,
 * startMutex_ is taken first. ThreadProc and Kill meet under lock_: if Kill comes first it sets
 * killed_ and the finishing steps are dropped, and if the routine comes first it sets finishing_
 * and they run to the end.
 */
#include "core/ek_thread.h"

#include "core/ek_enum.h"
#include "core/ek_exception.h"
#include "os/ek_os_sync.h"
#include "os/ek_os_thread.h"

namespace {

// Win32 priorities of the Priority values.
const int32_t kSystemPriorities[EkThread::Priority::Count] = {-15, -2, -1, 0, 1, 2, 15};

std::atomic<bool> g_terminateOnWait{false};

}  // namespace

// Indexed by the Priority value, so the order must follow the enum: Names[3] is "Normal".
const char* const EkThread::Priority::Names[EkThread::Priority::Count] = {
    "Idle", "Lowest", "Low", "Normal", "High", "Highest", "Critical",
};

int32_t EkThread::Priority::Parse(const EkString& text) { return EkEnumParseLenient<EkThread::Priority>(text); }

EkString EkThread::PriorityName(int32_t value) { return EkEnumNameOf<EkThread::Priority>(value); }

EkThread::EkThread() {
  wakeUp_.Create(0, 0x7FFFFFFF);
  wakeUp_.SetConsume(1);
  startMutex_.Create(false);
}

EkThread::~EkThread() {
  ekos::ThreadObject* handle;
  {
    EkSynchronizerLocker start(startMutex_);
    handle = handle_;
    handle_ = nullptr;
  }
  if (handle != nullptr) {
    {
      // The subclass is gone already: the routine skips its finishing steps.
      EkSynchronizerLocker hold(lock_);
      stopRequested_ = true;
      if (!finishing_) {
        killed_ = true;
        killerWaits_ = true;
      }
    }
    wakeUp_.Release();
    // A thread still suspended sees the stop request at once and ends; a
    // thread that deletes itself does not wait for itself.
    ekos::ResumeThread(handle);
    if (!ekos::IsCurrentThread(handle)) ekos::WaitThread(handle, -1);
    ekos::CloseThread(handle);
  }
}

int32_t EkThread::Run() { return 0; }

void EkThread::OnFinished() {}

// The thread starts suspended, so handle_ is stored, and SetPriority can act, before the routine
// runs. An existing handle is kept, even that of an ended run, so a new run needs the old handle
// given up first.
void EkThread::CreateSystemThread() {
  if (handle_ != nullptr) return;
  handle_ = ekos::CreateThreadSuspended(&EkThread::ThreadProc, this);
  if (handle_ == nullptr) throw EkException(EkString(), EkTranslate("Could not create system thread.", EkString()), 0);
}

void EkThread::ForgetHandle() {
  ekos::CloseThread(handle_);
  handle_ = nullptr;
  exitCode_ = -2;
  EkSynchronizerLocker hold(lock_);
  stopRequested_ = false;
}

void EkThread::Start() {
  EkSynchronizerLocker start(startMutex_);
  {
    // Cleared before the resume, because ThreadProc reads the stop request first and would end at
    // once on an old one.
    EkSynchronizerLocker hold(lock_);
    stopRequested_ = false;
    killed_ = false;
    killerWaits_ = false;
    finishing_ = false;
  }
  CreateSystemThread();
  ekos::ResumeThread(handle_);
}

void EkThread::SetPriority(int32_t priority) {
  EkSynchronizerLocker start(startMutex_);
  CreateSystemThread();
  if (priority < 0 || priority >= Priority::Count || !ekos::SetThreadPriority(handle_, kSystemPriorities[priority]))
    throw EkException(EkString(), EkTranslate("Could not set thread priority.", EkString()), 0);
}

void EkThread::RequestStop() {
  {
    EkSynchronizerLocker hold(lock_);
    stopRequested_ = true;
  }
  // Released after the flag is set, so a woken Run finds the request. If Run is not sleeping yet,
  // the count makes its next wait return at once.
  wakeUp_.Release();
}

bool EkThread::StopRequested() {
  EkSynchronizerLocker hold(lock_);
  return stopRequested_;
}

bool EkThread::Wait(int32_t timeoutMs) {
  ekos::ThreadObject* handle;
  {
    EkSynchronizerLocker start(startMutex_);
    if (handle_ == nullptr) return true;
    handle = ekos::DuplicateThreadHandle(handle_);
  }
  // Waiting without the start mutex lets the body still change its priority.
  const bool ended = ekos::WaitThread(handle, timeoutMs) == ekos::WaitResult::Signaled;
  if (ended) {
    EkSynchronizerLocker start(startMutex_);
    if (handle_ == handle) ForgetHandle();
  }
  ekos::CloseThread(handle);
  return ended;
}

// Called on the thread itself, it only leaves its marks and returns; the routine then ends,
// deleting the object if autoDelete_ is set. Called from outside before finishing_, it waits and
// does that deletion itself, which killerWaits_ tells the routine. Called from outside after
// finishing_, it waits only when the object does not delete itself.
void EkThread::Kill() {
  ekos::ThreadObject* handle;
  bool selfDeletes;
  bool fromOutside;
  {
    EkSynchronizerLocker start(startMutex_);
    if (handle_ == nullptr) return;
    handle = handle_;
    fromOutside = !ekos::IsCurrentThread(handle);
    EkSynchronizerLocker hold(lock_);
    stopRequested_ = true;
    selfDeletes = finishing_ && autoDelete_;
    if (!finishing_) {
      killed_ = true;
      killerWaits_ = fromOutside;
    }
  }
  wakeUp_.Release();
  // Past its run, a self-deleting thread completes and deletes itself.
  if (selfDeletes || !fromOutside) return;
  // A thread created by SetPriority but not started is still suspended, and the unlimited wait
  // would not end without this.
  ekos::ResumeThread(handle);
  ekos::WaitThread(handle, -1);
  bool deleteNow;
  {
    EkSynchronizerLocker start(startMutex_);
    if (handle_ == handle) ForgetHandle();
    EkSynchronizerLocker hold(lock_);
    deleteNow = autoDelete_;
  }
  // Both guards are out of scope here; they hold members of the object and must let go before it
  // is deleted.
  if (deleteNow) delete this;
}

void EkThread::ClearHandle() {
  EkSynchronizerLocker start(startMutex_);
  ForgetHandle();
}

void EkThread::Sleep(uint32_t milliseconds) { ekos::SleepMs(milliseconds); }

void EkThread::SetTerminateOnWait(bool terminate) { g_terminateOnWait = terminate; }

bool EkThread::TerminateOnWait() { return g_terminateOnWait; }

bool EkThread::HasSystemThread() {
  EkSynchronizerLocker start(startMutex_);
  return handle_ != nullptr;
}

EkString EkThread::ErrorText() {
  EkSynchronizerLocker hold(lock_);
  return error_;
}

void EkThread::SetAutoDelete(bool autoDelete) {
  EkSynchronizerLocker hold(lock_);
  autoDelete_ = autoDelete;
}

void EkThread::SetProcessor(EkEventProcessor* processor) {
  EkSynchronizerLocker hold(lock_);
  processor_ = processor;
}

EkEventProcessor* EkThread::Processor() {
  EkSynchronizerLocker hold(lock_);
  return processor_;
}

int32_t EkThread::ThreadProc(void* argument) {
  auto* thread = static_cast<EkThread*>(argument);
  // A stop requested before the routine got going skips Run, OnFinished and the finished event,
  // and leaves exitCode_ as it was.
  if (thread->StopRequested()) return 0;

  // Whatever the run throws, the finishing steps follow, so an owner waiting
  // for the finished event is always told; the failure is kept in the error text.
  int32_t result = -1;
  EkString error;
  try {
    result = thread->Run();
    // Reached only when Run returns. After an exception exitCode_ keeps its earlier value, while
    // the system thread itself ends with -1.
    thread->exitCode_ = result;
  } catch (const EkException& e) {
    error = e.Message();
  } catch (...) {
    EkReportSystemException("EkThreadProc");
    error = "SYSTEM EXCEPTION! EkThreadProc";
  }

  EkEventProcessor* processor;
  bool autoDelete;
  {
    EkSynchronizerLocker hold(thread->lock_);
    thread->error_ = error;
    if (thread->killed_) {
      // Killed: nothing more runs; Kill from another thread deletes the object.
      const bool deleteHere = thread->autoDelete_ && !thread->killerWaits_;
      // The guard must let go before the delete, since lock_ is destroyed with the thread object.
      hold.Unlock();
      if (deleteHere) EkCatchAll("EkThreadProc", [thread] { delete thread; });
      return -1;
    }
    thread->finishing_ = true;
    processor = thread->processor_;
    // Copied under lock_ for use after it, so a SetAutoDelete call made in OnFinished no longer
    // affects this run's own deletion.
    autoDelete = thread->autoDelete_;
  }

  EkCatchAll("EkThreadProc", [thread] { thread->OnFinished(); });
  if (processor != nullptr) {
    EkCatchAll("EkThreadProc", [thread, processor] {
      thread->finished_.Post(processor, thread);
      processor->Wake();
    });
  }
  // Comes last because the steps above use the object; result is a local and outlives it.
  if (autoDelete) EkCatchAll("EkThreadProc", [thread] { delete thread; });
  return result;
}
