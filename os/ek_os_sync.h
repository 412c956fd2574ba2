// Synchronisation services: re-entrant locks, owned mutexes, counting
// semaphores, thread-local slots and yielding. The objects are opaque; each is
// created and closed through the functions below.
#pragma once

#include <cstdint>

namespace ekos {

// Result of a wait on a mutex or a semaphore.
enum class WaitResult {
  Signaled,   // acquired
  Abandoned,  // acquired; the previous owner thread ended while holding it
  TimedOut,
  Failed,
};

// Time-outs are milliseconds; any negative value waits without limit.

// A re-entrant lock: the owning thread may enter it again, and leaves it once per entry.
struct LockObject;
LockObject* CreateLock();  // null when the system has no resources left
void DeleteLock(LockObject* lock);
void EnterLock(LockObject* lock);
bool TryEnterLock(LockObject* lock);
bool EnterLockTimed(LockObject* lock, int32_t timeoutMs);
void LeaveLock(LockObject* lock);

// A re-entrant mutex owned by one thread at a time. When its owner ends while
// holding it, the next wait acquires it and reports Abandoned.
struct MutexObject;
MutexObject* CreateMutex(bool initiallyOwned);  // null on failure
void CloseMutex(MutexObject* mutex);
WaitResult WaitMutex(MutexObject* mutex, int32_t timeoutMs);
bool ReleaseMutex(MutexObject* mutex);  // false when the caller does not own it

// A counting semaphore with a maximum count.
struct SemaphoreObject;
SemaphoreObject* CreateSemaphore(int32_t initialCount, int32_t maximumCount);  // null on failure
void CloseSemaphore(SemaphoreObject* semaphore);
WaitResult WaitSemaphore(SemaphoreObject* semaphore, int32_t timeoutMs);
// Adds count; false (and nothing added) when the maximum would be exceeded.
bool ReleaseSemaphore(SemaphoreObject* semaphore, int32_t count, int32_t* previousCount = nullptr);

// Thread-local slots: a new slot reads null on every thread.
int32_t TlsAlloc();  // -1 when no slot is left
void TlsFree(int32_t index);
void* TlsGetValue(int32_t index);
bool TlsSetValue(int32_t index, void* value);

// Gives the rest of the time slice to another ready thread.
void YieldThread();
// Suspends the calling thread.
void SleepMs(uint32_t milliseconds);

}  // namespace ekos
