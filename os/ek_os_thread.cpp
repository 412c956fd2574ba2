/*
 * Runs routines on pthreads that park in Entry until ResumeThread, or the closing of the last
 * handle, wakes them. One mutex and condition variable per thread carry its progress: id known,
 * resumed or cancelled, finished. The handles and the running thread share the ThreadObject by
 * reference count, so either side may let go first. The pthread itself is joined by the first wait
 * that sees it finished, or else detached by the last close.
 */
#include "os/ek_os_thread.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ekos {

// Shared by the handle and the running thread; whichever lets go last frees it.
struct ThreadObject {
  pthread_t thread{};
  pthread_mutex_t mutex;
  pthread_cond_t cond;  // signalled on resume, on tid known and on the end
  ThreadRoutine routine = nullptr;
  void* argument = nullptr;
  pid_t tid = 0;
  bool resumed = false;
  bool cancelled = false;  // handle closed before resume: end without running
  bool finished = false;
  // Set under the mutex by whoever takes on the join or the detach, so that just one of them
  // happens.
  bool joined = false;
  int32_t exitCode = 0;
  // Counts open handles alone: at 0 a parked thread is cancelled, while refs decides when the
  // memory goes.
  int handles = 1;
  int refs = 2;  // the handles and the running thread
};

namespace {

void Unref(ThreadObject* t) {
  pthread_mutex_lock(&t->mutex);
  // Kept in a local because, once the mutex is unlocked, another holder may free the object; only
  // the last one may touch it again.
  bool last = --t->refs == 0;
  pthread_mutex_unlock(&t->mutex);
  if (last) {
    pthread_cond_destroy(&t->cond);
    pthread_mutex_destroy(&t->mutex);
    delete t;
  }
}

void* Entry(void* arg) {
  auto* t = static_cast<ThreadObject*>(arg);
  pthread_mutex_lock(&t->mutex);
  t->tid = static_cast<pid_t>(syscall(SYS_gettid));
  pthread_cond_broadcast(&t->cond);
  while (!t->resumed && !t->cancelled) pthread_cond_wait(&t->cond, &t->mutex);
  // Only one of the two flags can be set: ResumeThread skips a cancelled thread, and CloseThread
  // cancels only one not resumed.
  bool run = t->resumed;
  pthread_mutex_unlock(&t->mutex);

  // Runs unlocked, so others can wait, set the priority or close handles meanwhile.
  int32_t code = run ? t->routine(t->argument) : 0;

  pthread_mutex_lock(&t->mutex);
  t->exitCode = code;
  t->finished = true;
  pthread_cond_broadcast(&t->cond);
  pthread_mutex_unlock(&t->mutex);
  // Drops the thread's own reference; t may be gone afterwards.
  Unref(t);
  return nullptr;
}

// A lower nice value means a higher priority. Values between the named ones go to the nearer end
// of the normal range: -7 gives 10 and 5 gives -10.
int NiceFor(int32_t win32Priority) {
  if (win32Priority <= -15) return 19;
  if (win32Priority >= 15) return -20;
  switch (win32Priority) {
    case -2: return 10;
    case -1: return 5;
    case 0: return 0;
    case 1: return -5;
    case 2: return -10;
    default: return win32Priority < 0 ? 10 : -10;
  }
}

}  // namespace

ThreadObject* CreateThreadSuspended(ThreadRoutine routine, void* argument) {
  auto* t = new (std::nothrow) ThreadObject;
  if (t == nullptr) return nullptr;
  t->routine = routine;
  t->argument = argument;
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // WaitThread computes its deadline on this clock.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_mutex_init(&t->mutex, nullptr);
  pthread_cond_init(&t->cond, &attr);
  pthread_condattr_destroy(&attr);
  // No thread started, so nobody holds the second reference and the object is deleted directly,
  // not through Unref.
  if (pthread_create(&t->thread, nullptr, Entry, t) != 0) {
    pthread_cond_destroy(&t->cond);
    pthread_mutex_destroy(&t->mutex);
    delete t;
    return nullptr;
  }
  // The priority calls need the thread's id, so wait until it is known.
  pthread_mutex_lock(&t->mutex);
  while (t->tid == 0) pthread_cond_wait(&t->cond, &t->mutex);
  pthread_mutex_unlock(&t->mutex);
  return t;
}

void ResumeThread(ThreadObject* t) {
  pthread_mutex_lock(&t->mutex);
  if (!t->resumed && !t->cancelled) {
    t->resumed = true;
    pthread_cond_broadcast(&t->cond);
  }
  pthread_mutex_unlock(&t->mutex);
}

bool SetThreadPriority(ThreadObject* t, int32_t win32Priority) {
  pthread_mutex_lock(&t->mutex);
  // The system may reuse the id of an ended thread. A 0 must not reach setpriority either, where
  // it means the caller.
  pid_t tid = t->finished ? 0 : t->tid;
  pthread_mutex_unlock(&t->mutex);
  if (tid == 0) return false;
  int nice = NiceFor(win32Priority);
  // On Linux a thread id here changes that one thread, not the whole process.
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0) return true;
  // Raising needs a privilege; a thread we cannot raise keeps its priority.
  return errno == EACCES || errno == EPERM;
}

WaitResult WaitThread(ThreadObject* t, int32_t timeoutMs) {
  pthread_mutex_lock(&t->mutex);
  if (timeoutMs < 0) {
    while (!t->finished) pthread_cond_wait(&t->cond, &t->mutex);
  } else if (!t->finished && timeoutMs > 0) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    while (!t->finished) {
      if (pthread_cond_timedwait(&t->cond, &t->mutex, &deadline) == ETIMEDOUT) break;
    }
  }
  bool finished = t->finished;
  // Claimed under the mutex, so of several waiters one joins and the others just report the end.
  bool join = finished && !t->joined;
  if (join) t->joined = true;
  pthread_mutex_unlock(&t->mutex);
  // The routine has returned; joining only collects the thread's last steps.
  if (join) pthread_join(t->thread, nullptr);
  return finished ? WaitResult::Signaled : WaitResult::TimedOut;
}

bool GetThreadExitCode(ThreadObject* t, int32_t* exitCode) {
  pthread_mutex_lock(&t->mutex);
  bool finished = t->finished;
  // While the thread runs, *exitCode is left untouched.
  if (finished && exitCode != nullptr) *exitCode = t->exitCode;
  pthread_mutex_unlock(&t->mutex);
  return finished;
}

ThreadObject* DuplicateThreadHandle(ThreadObject* t) {
  pthread_mutex_lock(&t->mutex);
  ++t->handles;
  ++t->refs;
  pthread_mutex_unlock(&t->mutex);
  return t;
}

void CloseThread(ThreadObject* t) {
  if (t == nullptr) return;
  pthread_mutex_lock(&t->mutex);
  bool detach = false;
  if (--t->handles == 0) {
    // Wakes a parked thread so that it can end; without this it would wait for a resume that no
    // handle is left to give.
    if (!t->resumed) t->cancelled = true;
    pthread_cond_broadcast(&t->cond);
    // If no wait has joined the thread, detaching lets the system reclaim it when it ends.
    detach = !t->joined;
    t->joined = true;
  }
  pthread_mutex_unlock(&t->mutex);
  if (detach) pthread_detach(t->thread);
  Unref(t);
}

bool IsCurrentThread(ThreadObject* t) { return t != nullptr && pthread_equal(t->thread, pthread_self()) != 0; }

int32_t ProcessorCount() {
  cpu_set_t set;
  // Fails when the kernel's CPU mask is larger than cpu_set_t; the count of online processors then
  // stands in.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int32_t>(online) : 1;
}

}  // namespace ekos
