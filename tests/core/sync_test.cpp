/*
 * Checks the locks, the semaphore, the scoped lockers and the thread-local slot with real threads.
 * Acquire returns 0 on success and 1 when the time-out ends first; a time-out of 0 means a single
 * try and -1 means no limit. Latches and atomic flags bring the threads into a known state before
 * the checks, and plain variables written by a thread are read only after its join.
 */
#include "core/ek_exception.h"
#include "core/ek_sync.h"
#include "os/ek_os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

namespace {

// Spins (yielding) until pred holds; the tests never sleep to order threads.
template <class Pred>
void WaitUntil(Pred pred) {
  while (!pred()) std::this_thread::yield();
}

}  // namespace

TEST(EkERWLockTest, WaitingWriterKeepsNewReadersOutButNotAHolder) {
  EkERWLock lock;
  std::atomic<bool> bHolds{false}, bReleased{false}, cHolds{false}, cRefusedAtOnce{false}, cSawBReleased{false};
  std::latch releaseB(1);

  ASSERT_EQ(lock.Acquire(EkSyncShared), 0);  // reader A

  std::thread b([&] {
    EXPECT_EQ(lock.Acquire(EkSyncExclusive), 0);
    bHolds = true;
    releaseB.wait();
    // Set before the release, so if C gets the lock only after B has let go, it must read true.
    bReleased = true;
    lock.Release(EkSyncExclusive);
  });
  // Until B is queued C's try could succeed, as a reader alone does not keep another reader out.
  WaitUntil([&] { return lock.ExclusiveWaiters() == 1; });

  std::thread c([&] {
    cRefusedAtOnce = lock.Acquire(EkSyncShared, 0) == 1;
    EXPECT_EQ(lock.Acquire(EkSyncShared), 0);
    cSawBReleased = bReleased.load();
    cHolds = true;
    lock.Release(EkSyncShared);
  });
  WaitUntil([&] { return cRefusedAtOnce.load(); });

  // A takes the lock again at once although a writer waits.
  EXPECT_EQ(lock.Acquire(EkSyncShared, 0), 0);
  // Both holds belong to A. Making the second one wait would hang, since B waits for A and A would
  // then wait for B.
  EXPECT_EQ(lock.SharedHolds(), 2);
  lock.Release(EkSyncShared);
  // One hold of A is left, which still bars B, and the waiting B bars C.
  EXPECT_FALSE(bHolds);
  EXPECT_FALSE(cHolds);

  lock.Release(EkSyncShared);  // A is done: B gets its turn before C
  WaitUntil([&] { return bHolds.load(); });
  // B cannot leave before the latch opens, so C is certain to be outside here.
  EXPECT_FALSE(cHolds);
  EXPECT_EQ(lock.ExclusiveHolds(), 1);
  releaseB.count_down();
  b.join();
  c.join();
  EXPECT_TRUE(cSawBReleased);
  EXPECT_EQ(lock.SharedHolds(), 0);
  EXPECT_EQ(lock.ExclusiveHolds(), 0);
  EXPECT_EQ(lock.ExclusiveWaiters(), 0);
}

TEST(EkERWLockTest, LoneSharedHolderUpgradesAndHoldsNest) {
  EkERWLock lock;
  ASSERT_EQ(lock.Acquire(EkSyncShared), 0);
  ASSERT_EQ(lock.Acquire(EkSyncExclusive, 0), 0);  // upgrade
  ASSERT_EQ(lock.Acquire(EkSyncShared, 0), 0);     // nested under exclusive
  ASSERT_EQ(lock.Acquire(EkSyncExclusive, 0), 0);  // re-entrant exclusive
  EXPECT_EQ(lock.ExclusiveHolds(), 2);
  // The shared hold from before the upgrade is still counted, so each of the four acquires needs
  // its own release.
  EXPECT_EQ(lock.SharedHolds(), 2);
  EXPECT_EQ(lock.ExclusiveWaiters(), 0);
  EXPECT_EQ(lock.SharedHoldsOfExclusiveWaiters(), 0);

  int32_t other = -1;
  std::thread([&] { other = lock.Acquire(EkSyncShared, 0); }).join();
  EXPECT_EQ(other, 1);

  lock.Release(EkSyncExclusive);
  lock.Release(EkSyncShared);
  lock.Release(EkSyncExclusive | EkSyncNoYield);
  lock.Release(EkSyncShared);
  std::thread([&] {
    other = lock.Acquire(EkSyncExclusive, 0);
    lock.Release(EkSyncExclusive);
  }).join();
  EXPECT_EQ(other, 0);
}

TEST(EkERWLockTest, ZeroTimeOutOnBusyLockReturnsOneAndRestoresWaiterCounts) {
  EkERWLock lock;
  std::latch held(1), done(1);
  std::thread reader([&] {
    lock.Acquire(EkSyncShared);
    held.count_down();
    done.wait();
    lock.Release(EkSyncShared);
  });
  held.wait();

  // Another thread's shared hold blocks the upgrade of ours.
  ASSERT_EQ(lock.Acquire(EkSyncShared), 0);
  EXPECT_EQ(lock.Acquire(EkSyncExclusive, 0), 1);
  // A waiter count left behind would go on keeping new readers out, since a waiting writer bars
  // them.
  EXPECT_EQ(lock.ExclusiveWaiters(), 0);
  EXPECT_EQ(lock.SharedHoldsOfExclusiveWaiters(), 0);
  EXPECT_EQ(lock.SharedHolds(), 2);
  // A negative time-out other than -1 also gives up after one check.
  EXPECT_EQ(lock.Acquire(EkSyncExclusive, -5), 1);
  EXPECT_EQ(lock.ExclusiveWaiters(), 0);
  lock.Release(EkSyncShared);

  // A short time-out gives up too.
  EXPECT_EQ(lock.Acquire(EkSyncExclusive, 20), 1);
  EXPECT_EQ(lock.ExclusiveWaiters(), 0);
  done.count_down();
  reader.join();
  EXPECT_EQ(lock.Acquire(EkSyncExclusive, 0), 0);
  lock.Release(EkSyncExclusive);
}

TEST(EkERWLockTest, TwoUpgradersOneWinsTheOtherWaitsForIt) {
  EkERWLock lock;
  std::latch bothShared(2);
  std::atomic<int> inside{0}, maxInside{0};
  auto upgrader = [&] {
    lock.Acquire(EkSyncShared);
    // Neither thread upgrades before both hold the lock shared. Each keeps that hold while it
    // waits, so the lock must let one in despite the other's shared hold, or both would wait for
    // ever.
    bothShared.arrive_and_wait();
    lock.Acquire(EkSyncExclusive);
    int n = ++inside;
    int m = maxInside.load();
    // Raises the maximum to n. A failed exchange reloads m, and the loop ends once m is at least
    // n.
    while (n > m && !maxInside.compare_exchange_weak(m, n)) {
    }
    --inside;
    lock.Release(EkSyncExclusive);
    lock.Release(EkSyncShared);
  };
  std::thread t1(upgrader), t2(upgrader);
  t1.join();
  t2.join();
  EXPECT_EQ(maxInside.load(), 1);
  EXPECT_EQ(lock.SharedHolds(), 0);
  EXPECT_EQ(lock.ExclusiveHolds(), 0);
}

TEST(EkLockTest, TimeOutsAreHonouredAndTheLockIsReentrant) {
  EkLock lock;
  ASSERT_EQ(lock.Acquire(-1), 0);
  ASSERT_EQ(lock.Acquire(0), 0);  // re-entrant
  std::latch release(1);
  std::atomic<bool> otherHas{false};
  int32_t tryResult = -1, timedResult = -1;
  uint32_t waited = 0;
  std::thread([&] {
    tryResult = lock.Acquire(0);
    uint32_t start = ekos::TickCount();
    timedResult = lock.Acquire(30);
    // Unsigned subtraction stays right even if the tick counter wraps between the two reads.
    waited = ekos::TickCount() - start;
  }).join();
  EXPECT_EQ(tryResult, 1);
  EXPECT_EQ(timedResult, 1);
  EXPECT_GE(waited, 25u);
  lock.Release();
  lock.Release();

  std::thread holder([&] {
    lock.Acquire(-1);
    otherHas = true;
    release.wait();
    lock.Release();
  });
  WaitUntil([&] { return otherHas.load(); });
  EXPECT_EQ(lock.Acquire(0), 1);
  release.count_down();
  EXPECT_EQ(lock.Acquire(20000), 0);  // had as soon as the holder leaves
  lock.Release();
  holder.join();
}

TEST(EkMutexTest, NoHandleBusyAndAbandoned) {
  EkMutex none;
  // Without a handle both waits succeed at once, so a mutex that was not created keeps nobody out.
  EXPECT_EQ(none.Acquire(0), 0);
  EXPECT_EQ(none.Acquire(-1), 0);
  none.Release();

  EkMutex mutex;
  mutex.Create();
  ASSERT_TRUE(mutex.HasHandle());
  // The owner ends while holding it: the next wait acquires it.
  std::thread([&] { EXPECT_EQ(mutex.Acquire(-1), 0); }).join();
  EXPECT_EQ(mutex.Acquire(-1), 0);
  EXPECT_EQ(mutex.Acquire(0), 0);  // re-entrant
  int32_t other = -1;
  std::thread([&] { other = mutex.Acquire(10); }).join();
  EXPECT_EQ(other, 1);
  mutex.Release();
  mutex.Release();
  std::thread([&] {
    other = mutex.Acquire(0);
    mutex.Release();
  }).join();
  EXPECT_EQ(other, 0);
}

TEST(EkSemaphoreTest, ConsumeFlagDecidesWhetherAWakeUpIsKept) {
  EkSemaphore consumed;
  consumed.Create(0, 0x7FFFFFFF);
  EXPECT_EQ(consumed.Acquire(0), 1);
  EXPECT_EQ(consumed.Acquire(15), 1);
  consumed.Release();
  // One release pays for one wait, and the next try finds the count at 0 again.
  EXPECT_EQ(consumed.Acquire(0), 0);
  EXPECT_EQ(consumed.Acquire(0), 1);

  EkSemaphore kept;
  kept.Create(0, 0x7FFFFFFF);
  // With consume off a successful wait leaves the count as it was, so one release serves both
  // waits below.
  kept.SetConsume(0);
  kept.Release();
  EXPECT_EQ(kept.Acquire(0), 0);
  EXPECT_EQ(kept.Acquire(0), 0);

  // A sleeper on another thread is woken at once by a release.
  std::atomic<int32_t> result{-1};
  std::thread sleeper([&] { result = consumed.Acquire(-1); });
  // The release may come before the sleeper waits. The count keeps it, so the thread gets through
  // in either order.
  consumed.Release();
  sleeper.join();
  EXPECT_EQ(result.load(), 0);

  EkSemaphore bounded;
  bounded.Create(1, 1);
  bounded.Release();  // would exceed the maximum: ignored
  EXPECT_EQ(bounded.Acquire(0), 0);
  EXPECT_EQ(bounded.Acquire(0), 1);
}

TEST(EkLockersTest, NullObjectsAndExceptionsAndBusyLocks) {
  { EkSyncLocker none(nullptr, EkSyncExclusive); }
  { EkSynchronizerLocker none(static_cast<EkSynchronizer*>(nullptr)); }

  EkERWLock rw;
  EkLock lock;
  try {
    EkSyncLocker a(&rw, EkSyncExclusive);
    EkSynchronizerLocker b(lock);
    // The exception leaves while both lockers are alive, so their destructors have to give the
    // locks back.
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(rw.ExclusiveHolds(), 0);

  std::latch held(1), done(1);
  std::thread holder([&] {
    rw.Acquire(EkSyncExclusive);
    // This would hang if the unwinding above had left the main thread holding the lock.
    lock.Acquire(-1);
    held.count_down();
    done.wait();
    lock.Release();
    rw.Release(EkSyncExclusive);
  });
  held.wait();
  try {
    // The constructor throws on a busy lock, so no locker exists whose destructor could release a
    // hold it never had.
    EkSyncLocker a(&rw, EkSyncShared, 0);
    ADD_FAILURE() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), "Could not acquire emulated synchronization object.");
    EXPECT_EQ(e.Code(), 0);
  }
  try {
    EkSynchronizerLocker b(lock, 0);
    ADD_FAILURE() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), "Could not acquire mutex.");
  }
  done.count_down();
  holder.join();

  EkSynchronizerLocker early(lock);
  early.Unlock();
  int32_t other = -1;
  std::thread([&] {
    // The locker early is still in scope, so only its Unlock can have freed the lock.
    other = lock.Acquire(0);
    if (other == 0) lock.Release();
  }).join();
  EXPECT_EQ(other, 0);
}

TEST(EkTlsTest, SlotsStartEmptyOnEveryThreadAndAreFreed) {
  EkTls tls;
  EXPECT_EQ(tls.Index(), -1);
  tls.Alloc();
  ASSERT_NE(tls.Index(), -1);
  int x = 0;
  tls.SetValue(&x);
  EXPECT_EQ(tls.GetValue(), &x);
  // Starts non-null, so a null afterwards must come from the new thread's own slot.
  void* seen = &x;
  std::thread([&] { seen = tls.GetValue(); }).join();
  EXPECT_EQ(seen, nullptr);
  tls.Free();
  EXPECT_EQ(tls.Index(), -1);
}
