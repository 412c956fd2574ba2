/*
 * Wraps pthread mutexes, condition variables and keys in heap objects that callers hold by
 * pointer. The lock and the mutex share one recursive set-up; the mutex is also robust, so a wait
 * can report that its previous owner ended while holding it. The semaphore is a count under a
 * plain mutex, with a condition variable on which waits sleep and which releases signal. A timed
 * wait turns its time-out into one absolute deadline up front, so early wake-ups do not lengthen
 * it. The close functions destroy at once, so no thread may still hold or wait on the object.
 */
#include "os/ek_os_sync.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>
#include <sched.h>

namespace ekos {

namespace {

// Absolute deadline timeoutMs from now on the given clock, for the timed pthread calls.
timespec Deadline(clockid_t clock, int32_t timeoutMs) {
  timespec ts;
  clock_gettime(clock, &ts);
  ts.tv_sec += timeoutMs / 1000;
  // The remainder is below 1000 ms, so a single carry is enough: 1500 ms from 10 s 700,000,000 ns
  // gives 11 s 1,200,000,000 ns, which becomes 12 s 200,000,000 ns.
  ts.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

// pthread_mutex_timedlock reads its deadline on the realtime clock, so setting the wall clock
// shifts a timed lock wait.
timespec RealtimeDeadline(int32_t timeoutMs) { return Deadline(CLOCK_REALTIME, timeoutMs); }
// For condition variables set to CLOCK_MONOTONIC; the deadline and the attribute must name the
// same clock.
timespec MonotonicDeadline(int32_t timeoutMs) { return Deadline(CLOCK_MONOTONIC, timeoutMs); }

bool InitRecursiveMutex(pthread_mutex_t* m, bool robust) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  // Without this, a lock call after the owner thread's end would block instead of returning
  // EOWNERDEAD.
  if (robust) pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  int rc = pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  return rc == 0;
}

}  // namespace

// ---- re-entrant lock ----

struct LockObject {
  pthread_mutex_t mutex;
};

LockObject* CreateLock() {
  auto* lock = new (std::nothrow) LockObject;
  if (lock == nullptr) return nullptr;
  if (!InitRecursiveMutex(&lock->mutex, false)) {
    delete lock;
    return nullptr;
  }
  return lock;
}

void DeleteLock(LockObject* lock) {
  if (lock == nullptr) return;
  pthread_mutex_destroy(&lock->mutex);
  delete lock;
}

void EnterLock(LockObject* lock) { pthread_mutex_lock(&lock->mutex); }

bool TryEnterLock(LockObject* lock) { return pthread_mutex_trylock(&lock->mutex) == 0; }

bool EnterLockTimed(LockObject* lock, int32_t timeoutMs) {
  if (timeoutMs < 0) {
    EnterLock(lock);
    return true;
  }
  if (timeoutMs == 0) return TryEnterLock(lock);
  timespec deadline = RealtimeDeadline(timeoutMs);
  return pthread_mutex_timedlock(&lock->mutex, &deadline) == 0;
}

void LeaveLock(LockObject* lock) { pthread_mutex_unlock(&lock->mutex); }

// ---- mutex ----

struct MutexObject {
  pthread_mutex_t mutex;
};

MutexObject* CreateMutex(bool initiallyOwned) {
  auto* m = new (std::nothrow) MutexObject;
  if (m == nullptr) return nullptr;
  if (!InitRecursiveMutex(&m->mutex, true)) {
    delete m;
    return nullptr;
  }
  // Cannot block, as no other thread has the pointer yet. The creating thread then owes one
  // ReleaseMutex for it.
  if (initiallyOwned) pthread_mutex_lock(&m->mutex);
  return m;
}

void CloseMutex(MutexObject* mutex) {
  if (mutex == nullptr) return;
  pthread_mutex_destroy(&mutex->mutex);
  delete mutex;
}

WaitResult WaitMutex(MutexObject* mutex, int32_t timeoutMs) {
  int rc;
  if (timeoutMs < 0) {
    rc = pthread_mutex_lock(&mutex->mutex);
  } else if (timeoutMs == 0) {
    rc = pthread_mutex_trylock(&mutex->mutex);
  } else {
    timespec deadline = RealtimeDeadline(timeoutMs);
    rc = pthread_mutex_timedlock(&mutex->mutex, &deadline);
  }
  switch (rc) {
    case 0: return WaitResult::Signaled;
    // EOWNERDEAD means the caller now holds the mutex. It must be marked consistent before it is
    // unlocked, or every later lock fails for good.
    case EOWNERDEAD: pthread_mutex_consistent(&mutex->mutex); return WaitResult::Abandoned;
    case EBUSY:
    case ETIMEDOUT: return WaitResult::TimedOut;
    default: return WaitResult::Failed;
  }
}

bool ReleaseMutex(MutexObject* mutex) { return pthread_mutex_unlock(&mutex->mutex) == 0; }

// ---- semaphore ----

struct SemaphoreObject {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  int32_t count;
  int32_t maximum;
};

SemaphoreObject* CreateSemaphore(int32_t initialCount, int32_t maximumCount) {
  // Keeps 0 <= count <= maximum from the start; ReleaseSemaphore relies on it.
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) return nullptr;
  auto* s = new (std::nothrow) SemaphoreObject;
  if (s == nullptr) return nullptr;
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // Matches MonotonicDeadline, so semaphore time-outs ignore wall-clock changes.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  bool ok = pthread_mutex_init(&s->mutex, nullptr) == 0;
  if (ok && pthread_cond_init(&s->cond, &attr) != 0) {
    pthread_mutex_destroy(&s->mutex);
    ok = false;
  }
  pthread_condattr_destroy(&attr);
  if (!ok) {
    delete s;
    return nullptr;
  }
  s->count = initialCount;
  s->maximum = maximumCount;
  return s;
}

void CloseSemaphore(SemaphoreObject* semaphore) {
  if (semaphore == nullptr) return;
  pthread_cond_destroy(&semaphore->cond);
  pthread_mutex_destroy(&semaphore->mutex);
  delete semaphore;
}

WaitResult WaitSemaphore(SemaphoreObject* s, int32_t timeoutMs) {
  pthread_mutex_lock(&s->mutex);
  if (timeoutMs < 0) {
    while (s->count == 0) pthread_cond_wait(&s->cond, &s->mutex);
  } else if (s->count == 0 && timeoutMs > 0) {
    timespec deadline = MonotonicDeadline(timeoutMs);
    // Loops because a wake-up may be spurious, or another waiter may have taken the count first.
    while (s->count == 0) {
      if (pthread_cond_timedwait(&s->cond, &s->mutex, &deadline) == ETIMEDOUT) break;
    }
  }
  // The count decides, not how the wait ended: a release that lands just as the time runs out is
  // still taken. A time-out of 0 comes straight here.
  WaitResult result = WaitResult::TimedOut;
  if (s->count > 0) {
    --s->count;
    result = WaitResult::Signaled;
  }
  pthread_mutex_unlock(&s->mutex);
  return result;
}

bool ReleaseSemaphore(SemaphoreObject* s, int32_t count, int32_t* previousCount) {
  if (count <= 0) return false;
  pthread_mutex_lock(&s->mutex);
  // Subtracting avoids the overflow that adding could cause. With maximum 5 and count 3, a release
  // of 2 passes and one of 3 is refused.
  bool ok = count <= s->maximum - s->count;
  // Also written when the maximum refuses the release, but not when count is 0 or negative.
  if (previousCount != nullptr) *previousCount = s->count;
  if (ok) {
    s->count += count;
    // One unit can satisfy one waiter; for more, all wake and those that find the count at 0 sleep
    // again.
    if (count == 1)
      pthread_cond_signal(&s->cond);
    else
      pthread_cond_broadcast(&s->cond);
  }
  pthread_mutex_unlock(&s->mutex);
  return ok;
}

// ---- thread-local slots ----

int32_t TlsAlloc() {
  pthread_key_t key;
  // No destructor is given, so a value still in the slot when its thread ends is not freed.
  if (pthread_key_create(&key, nullptr) != 0) return -1;
  // Such a key would turn negative as an index and be confused with the failure value.
  if (key > 0x7FFFFFFFu) {
    pthread_key_delete(key);
    return -1;
  }
  return static_cast<int32_t>(key);
}

void TlsFree(int32_t index) {
  if (index >= 0) pthread_key_delete(static_cast<pthread_key_t>(index));
}

void* TlsGetValue(int32_t index) { return pthread_getspecific(static_cast<pthread_key_t>(index)); }

bool TlsSetValue(int32_t index, void* value) {
  return pthread_setspecific(static_cast<pthread_key_t>(index), value) == 0;
}

// ---- scheduling ----

void YieldThread() { sched_yield(); }

void SleepMs(uint32_t milliseconds) {
  timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // An interrupted nanosleep writes the time left back into ts, so the loop sleeps only the
  // remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace ekos
