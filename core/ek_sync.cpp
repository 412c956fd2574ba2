/*
 * Wraps the ekos lock, mutex, semaphore and thread-local calls and builds a spinning
 * shared-or-exclusive lock on them. EkSynchronizationObject runs the polling loop and asks its
 * subclass, through hooks called under lock_, whether a mode can be had and what to count.
 * EkERWLock answers from its totals and from the calling thread's own holds in a thread-local
 * slot; both must change together under lock_. The lockers turn a failed acquire into an
 * exception.
 */
#include "core/ek_sync.h"

#include "core/ek_exception.h"
#include "os/ek_os.h"
#include "os/ek_os_sync.h"

#include <new>

// ---- EkLock ----

EkLock::EkLock() : lock_(ekos::CreateLock()) {
  if (lock_ == nullptr) throw std::bad_alloc();
}

EkLock::~EkLock() { ekos::DeleteLock(lock_); }

int32_t EkLock::Acquire(int32_t timeoutMs) { return ekos::EnterLockTimed(lock_, timeoutMs) ? 0 : 1; }

void EkLock::Release() { ekos::LeaveLock(lock_); }

// ---- EkMutex ----

EkMutex::~EkMutex() { ekos::CloseMutex(mutex_); }

void EkMutex::Create(bool initiallyOwned) {
  if (mutex_ != nullptr) return;
  mutex_ = ekos::CreateMutex(initiallyOwned);
}

int32_t EkMutex::Acquire(int32_t timeoutMs) {
  // Succeeds without a handle, and Release then does nothing, so the pair stays balanced;
  // EkSemaphore reports 1 in the same case.
  if (mutex_ == nullptr) return 0;
  ekos::WaitResult r = ekos::WaitMutex(mutex_, timeoutMs);
  return (r == ekos::WaitResult::Signaled || r == ekos::WaitResult::Abandoned) ? 0 : 1;
}

void EkMutex::Release() {
  if (mutex_ != nullptr) ekos::ReleaseMutex(mutex_);
}

// ---- EkSemaphore ----

EkSemaphore::~EkSemaphore() { ekos::CloseSemaphore(semaphore_); }

void EkSemaphore::Create(int32_t initialCount, int32_t maximumCount) {
  if (semaphore_ != nullptr) return;
  semaphore_ = ekos::CreateSemaphore(initialCount, maximumCount);
}

int32_t EkSemaphore::Acquire(int32_t timeoutMs) {
  if (semaphore_ == nullptr) return 1;
  if (ekos::WaitSemaphore(semaphore_, timeoutMs) != ekos::WaitResult::Signaled) return 1;
  if (consume_ == 0) ekos::ReleaseSemaphore(semaphore_, 1);
  return 0;
}

void EkSemaphore::Release() {
  if (semaphore_ != nullptr) ekos::ReleaseSemaphore(semaphore_, 1);
}

// ---- EkTls ----

void EkTls::Alloc() {
  if (index_ != -1) return;
  index_ = ekos::TlsAlloc();
  if (index_ == -1) throw EkException(EkString(), EkTranslate("Could not create thread local storage.", EkString()), 0);
}

void EkTls::Free() {
  if (index_ != -1) ekos::TlsFree(index_);
  index_ = -1;
}

void* EkTls::GetValue() const { return index_ == -1 ? nullptr : ekos::TlsGetValue(index_); }

void EkTls::SetValue(void* value) const {
  if (index_ != -1) ekos::TlsSetValue(index_, value);
}

// ---- EkSynchronizationObject ----

int32_t EkSynchronizationObject::Acquire(int32_t modeWord, int32_t timeoutMs) {
  const int32_t mode = modeWord & EkSyncModeMask;
  lock_.Acquire(-1);
  // Stands until EndWait, which each way out must call: a leftover exclusive waiter would keep new
  // readers out of an EkERWLock for good.
  BeginWait(mode);
  if (timeoutMs == -1) {
    // The check and OnAcquired share one hold of lock_, so no other thread can get in between. The
    // yield happens without lock_ because a holder needs it to release.
    while (!CanAcquire(mode)) {
      lock_.Release();
      ekos::YieldThread();
      lock_.Acquire(-1);
    }
    OnAcquired(mode);
    EndWait(true, mode);
    lock_.Release();
    return 0;
  }
  lock_.Release();
  const uint32_t start = ekos::TickCount();
  for (;;) {
    lock_.Acquire(-1);
    if (CanAcquire(mode)) {
      EndWait(true, mode);
      OnAcquired(mode);
      lock_.Release();
      return 0;
    }
    lock_.Release();
    ekos::YieldThread();
    // A wrap of the millisecond counter in between gives a negative difference.
    const int64_t elapsed = static_cast<int64_t>(ekos::TickCount()) - static_cast<int64_t>(start);
    // With a time-out of 0 the first failed check already ends the wait, as 0 elapsed milliseconds
    // are enough.
    if (elapsed >= static_cast<int64_t>(timeoutMs)) {
      lock_.Acquire(-1);
      EndWait(false, mode);
      lock_.Release();
      return 1;
    }
  }
}

void EkSynchronizationObject::Release(int32_t modeWord) {
  lock_.Acquire(-1);
  const bool freed = OnRelease(modeWord & EkSyncModeMask);
  lock_.Release();
  if (freed && (modeWord & EkSyncNoYield) == 0) ekos::YieldThread();
}

// ---- EkERWLock ----

EkERWLock::EkERWLock() { tls_.Alloc(); }

EkERWLock::~EkERWLock() = default;

int32_t EkERWLock::MyShared() const {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(tls_.GetValue()) & 0xFFFF);
}

int32_t EkERWLock::MyExclusive() const {
  return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tls_.GetValue()))) >> 16;
}

// Packs both counts into one value: 2 shared and 1 exclusive give 0x00010002. A thread's shared
// holds must stay within 65535 and its exclusive holds within 32767 to be read back unchanged.
void EkERWLock::StoreMine(int32_t shared, int32_t exclusive) {
  const uint32_t value = (static_cast<uint32_t>(exclusive) << 16) | (static_cast<uint32_t>(shared) & 0xFFFF);
  tls_.SetValue(reinterpret_cast<void*>(static_cast<uintptr_t>(value)));
}

void EkERWLock::BeginWait(int32_t mode) {
  if (mode != EkSyncExclusive) return;
  exclusiveWaiters_ += 1;
  sharedHoldsOfExclusiveWaiters_ += MyShared();
}

void EkERWLock::EndWait(bool, int32_t mode) {
  if (mode != EkSyncExclusive) return;
  exclusiveWaiters_ -= 1;
  // Takes off exactly what BeginWait added: the waiting thread cannot change its shared holds
  // meanwhile, and OnAcquired in exclusive mode leaves them alone, so either may run first.
  sharedHoldsOfExclusiveWaiters_ -= MyShared();
}

bool EkERWLock::CanAcquire(int32_t mode) {
  if (mode == EkSyncExclusive) {
    if (MyExclusive() > 0) return true;
    if (exclusiveHolds_ > 0) return false;
    // Passes when all shared holds belong to threads waiting for exclusive. One upgrader with 2
    // holds gives 2 == 2; a reader elsewhere makes it 3 == 2 and blocks. Two upgraders with 1 hold
    // each also give 2 == 2, so one goes in instead of both waiting forever.
    return sharedHolds_ == sharedHoldsOfExclusiveWaiters_;
  }
  if (MyExclusive() > 0) return true;
  // Comes before the waiter check: a waiting writer needs this thread's hold gone, so refusing
  // here would leave both stuck.
  if (MyShared() > 0) return true;
  if (exclusiveHolds_ != 0) return false;
  if (exclusiveWaiters_ != 0) return false;
  return true;
}

void EkERWLock::OnAcquired(int32_t mode) {
  int32_t shared = MyShared();
  int32_t exclusive = MyExclusive();
  if (mode == EkSyncExclusive) {
    exclusiveHolds_ += 1;
    exclusive += 1;
  } else {
    sharedHolds_ += 1;
    shared += 1;
  }
  StoreMine(shared, exclusive);
}

// Must run on the thread that acquired, in the same mode, since it lowers that thread's own count
// too.
bool EkERWLock::OnRelease(int32_t mode) {
  int32_t shared = MyShared();
  int32_t exclusive = MyExclusive();
  if (mode == EkSyncExclusive) {
    exclusiveHolds_ -= 1;
    exclusive -= 1;
  } else {
    sharedHolds_ -= 1;
    shared -= 1;
  }
  StoreMine(shared, exclusive);
  return sharedHolds_ == 0 && exclusiveHolds_ == 0;
}

int32_t EkERWLock::SharedHolds() {
  EkSynchronizerLocker hold(lock_);
  return sharedHolds_;
}

int32_t EkERWLock::ExclusiveHolds() {
  EkSynchronizerLocker hold(lock_);
  return exclusiveHolds_;
}

int32_t EkERWLock::ExclusiveWaiters() {
  EkSynchronizerLocker hold(lock_);
  return exclusiveWaiters_;
}

int32_t EkERWLock::SharedHoldsOfExclusiveWaiters() {
  EkSynchronizerLocker hold(lock_);
  return sharedHoldsOfExclusiveWaiters_;
}

// ---- lockers ----

EkSyncLocker::EkSyncLocker(EkSynchronizationObject* object, int32_t modeWord, int32_t timeoutMs)
    : object_(object), modeWord_(modeWord) {
  if (object_ != nullptr && object_->Acquire(modeWord_, timeoutMs) != 0) {
    object_ = nullptr;
    throw EkException(EkString(), "Could not acquire emulated synchronization object.", 0);
  }
}

EkSyncLocker::~EkSyncLocker() {
  if (object_ != nullptr) object_->Release(modeWord_);
}

EkSynchronizerLocker::EkSynchronizerLocker(EkSynchronizer* synchronizer, int32_t timeoutMs)
    : synchronizer_(synchronizer) {
  if (synchronizer_ != nullptr && synchronizer_->Acquire(timeoutMs) != 0) {
    synchronizer_ = nullptr;
    throw EkException(EkString(), "Could not acquire mutex.", 0);
  }
}

EkSynchronizerLocker::~EkSynchronizerLocker() { Unlock(); }

void EkSynchronizerLocker::Unlock() {
  if (synchronizer_ != nullptr) synchronizer_->Release();
  // Turns the destructor's later call into a no-op, so a caller may unlock early and then delete
  // the lock's owner.
  synchronizer_ = nullptr;
}
