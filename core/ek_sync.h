// The framework's locks: EkLock (re-entrant critical section), EkMutex and
// EkSemaphore behind the small EkSynchronizer interface; the spinning,
// mode-based EkSynchronizationObject and its re-entrant shared-or-exclusive
// form EkERWLock; the scoped lockers; and thread-local slots.
//
// Time-outs are milliseconds, -1 meaning no limit. Acquire returns 0 when the
// lock was had and 1 when not; a time-out is a result, not an exception.
#pragma once

#include "core/ek_object.h"

#include <cstdint>

namespace ekos {
struct LockObject;
struct MutexObject;
struct SemaphoreObject;
}  // namespace ekos

class EkSynchronizer {
 public:
  virtual int32_t Acquire(int32_t timeoutMs) = 0;
  virtual void Release() = 0;

 protected:
  EkSynchronizer() = default;
  ~EkSynchronizer() = default;
};

// A re-entrant critical section. Time-out 0 only tries; a positive time-out
// waits at most that long; a negative one waits without limit.
class EkLock : public EkSynchronizer {
 public:
  EkLock();
  ~EkLock();
  EkLock(const EkLock&) = delete;
  EkLock& operator=(const EkLock&) = delete;

  int32_t Acquire(int32_t timeoutMs = -1) override;
  void Release() override;

 private:
  ekos::LockObject* lock_;
};

// An owned, re-entrant mutex. Without a handle every Acquire succeeds at once.
// A mutex whose owner thread ended while holding it is acquired (result 0).
class EkMutex : public EkSynchronizer {
 public:
  EkMutex() = default;
  ~EkMutex();
  EkMutex(const EkMutex&) = delete;
  EkMutex& operator=(const EkMutex&) = delete;

  // Creates an unnamed mutex, owned by the caller when initiallyOwned is set.
  void Create(bool initiallyOwned = false);
  bool HasHandle() const { return mutex_ != nullptr; }

  int32_t Acquire(int32_t timeoutMs = -1) override;
  void Release() override;

 private:
  ekos::MutexObject* mutex_ = nullptr;
};

// A counting semaphore. With the consume flag 0, an Acquire that is had gives
// the count back at once, so the semaphore stays signalled for every later wait.
class EkSemaphore : public EkSynchronizer {
 public:
  EkSemaphore() = default;
  ~EkSemaphore();
  EkSemaphore(const EkSemaphore&) = delete;
  EkSemaphore& operator=(const EkSemaphore&) = delete;

  void Create(int32_t initialCount = 0, int32_t maximumCount = 0x7FFFFFFF);
  bool HasHandle() const { return semaphore_ != nullptr; }
  void SetConsume(int32_t consume) { consume_ = consume; }
  int32_t Consume() const { return consume_; }

  int32_t Acquire(int32_t timeoutMs = -1) override;
  void Release() override;

 private:
  ekos::SemaphoreObject* semaphore_ = nullptr;
  int32_t consume_ = 1;
};

// A thread-local slot index; -1 is none.
class EkTls {
 public:
  EkTls() = default;
  ~EkTls() { Free(); }
  EkTls(const EkTls&) = delete;
  EkTls& operator=(const EkTls&) = delete;

  // Throws "Could not create thread local storage." when no slot is left.
  void Alloc();
  void Free();
  int32_t Index() const { return index_; }
  void* GetValue() const;
  void SetValue(void* value) const;

 private:
  int32_t index_ = -1;
};

// Mode words: the low 28 bits are the mode; bit 30 suppresses the yield after
// a release that freed the object.
enum : int32_t {
  EkSyncShared = 0,
  EkSyncExclusive = 1,
  EkSyncModeMask = 0x0FFFFFFF,
  EkSyncNoYield = 0x40000000,
};

// A lock with modes whose waiters spin (yielding between checks) instead of
// waiting on a kernel object. The internal lock guards the subclass's counters.
class EkSynchronizationObject : public EkObject {
 public:
  ~EkSynchronizationObject() override = default;

  int32_t Acquire(int32_t modeWord, int32_t timeoutMs = -1);
  void Release(int32_t modeWord);

 protected:
  EkSynchronizationObject() = default;

  virtual void BeginWait(int32_t mode) { (void)mode; }
  virtual bool CanAcquire(int32_t mode) = 0;
  virtual void OnAcquired(int32_t mode) { (void)mode; }
  virtual void EndWait(bool acquired, int32_t mode) {
    (void)acquired;
    (void)mode;
  }
  virtual bool OnRelease(int32_t mode) {
    (void)mode;
    return false;
  }

  EkLock lock_;
};

// Re-entrant shared-or-exclusive lock. Each thread's own holds live in a
// thread-local slot (low 16 bits shared, high 16 bits exclusive). New readers
// wait while a writer waits, but a thread that already holds the lock may take
// it again at once; a thread whose shared holds are the only ones may upgrade
// to exclusive.
class EkERWLock : public EkSynchronizationObject {
 public:
  EkERWLock();
  ~EkERWLock() override;

  // Counters, for inspection.
  int32_t SharedHolds();
  int32_t ExclusiveHolds();
  int32_t ExclusiveWaiters();
  int32_t SharedHoldsOfExclusiveWaiters();

 protected:
  void BeginWait(int32_t mode) override;
  bool CanAcquire(int32_t mode) override;
  void OnAcquired(int32_t mode) override;
  void EndWait(bool acquired, int32_t mode) override;
  bool OnRelease(int32_t mode) override;

 private:
  int32_t MyShared() const;
  int32_t MyExclusive() const;
  void StoreMine(int32_t shared, int32_t exclusive);

  int32_t sharedHolds_ = 0;
  int32_t exclusiveHolds_ = 0;
  int32_t exclusiveWaiters_ = 0;
  int32_t sharedHoldsOfExclusiveWaiters_ = 0;
  EkTls tls_;
};

// Takes an emulated lock in a mode for the scope; a null object holds nothing.
// Throws "Could not acquire emulated synchronization object." when the lock
// cannot be had within the time-out.
class EkSyncLocker {
 public:
  EkSyncLocker(EkSynchronizationObject* object, int32_t modeWord, int32_t timeoutMs = -1);
  ~EkSyncLocker();
  EkSyncLocker(const EkSyncLocker&) = delete;
  EkSyncLocker& operator=(const EkSyncLocker&) = delete;

 private:
  EkSynchronizationObject* object_;
  int32_t modeWord_;
};

// Takes a synchronizer for the scope; a null synchronizer holds nothing.
// Throws "Could not acquire mutex." when it cannot be had within the time-out.
class EkSynchronizerLocker {
 public:
  explicit EkSynchronizerLocker(EkSynchronizer* synchronizer, int32_t timeoutMs = -1);
  explicit EkSynchronizerLocker(EkSynchronizer& synchronizer, int32_t timeoutMs = -1)
      : EkSynchronizerLocker(&synchronizer, timeoutMs) {}
  ~EkSynchronizerLocker();
  EkSynchronizerLocker(const EkSynchronizerLocker&) = delete;
  EkSynchronizerLocker& operator=(const EkSynchronizerLocker&) = delete;

  // Releases early and forgets the synchronizer.
  void Unlock();

 private:
  EkSynchronizer* synchronizer_;
};
