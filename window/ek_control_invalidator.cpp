/*
 * Gathers redraw rectangles from other threads into one bounding box per invalidator and carries
 * them to the GUI thread. RequestInvalidate grows pending_, the thread's Run calls Process, which
 * only posts an event, and OnInvalidateHandler then empties pending_ and calls the control. The
 * locks nest in one order, listLock_ around lock_, so an invalidator must not be registered or
 * unregistered while its lock_ is held.
 */
#include "window/ek_control_invalidator.h"

#include "core/ek_exception.h"
#include "raster/ek_window_client.h"
#include "window/ek_windows.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_threadLock;
EkControlInvalidatorThread* g_thread = nullptr;

// Edges are inclusive, so {5, 5, 5, 5} is one pixel and not empty, while {0, 0, -1, -1} is empty.
bool IsEmpty(const EkRect& r) { return r.right < r.left || r.bottom < r.top; }

}  // namespace

// ---- invalidator

EkControlInvalidator::EkControlInvalidator(EkWindowClient* control) : control_(control) {
  EkCatchAll("EkControlInvalidator::EkControlInvalidator", [this] {
    EkControlInvalidatorThread::Instance()->AddInvalidator(this);
    invalidateEvent_.Connect(this, &EkControlInvalidator::OnInvalidateHandler);
  });
}

EkControlInvalidator::~EkControlInvalidator() {
  EkCatchAll("EkControlInvalidator::~EkControlInvalidator",
             [this] { EkControlInvalidatorThread::Instance()->RemoveInvalidator(this); });
}

void EkControlInvalidator::SetControl(EkWindowClient* control) {
  EkSynchronizerLocker hold(lock_);
  control_ = control;
}

void EkControlInvalidator::RequestInvalidate(const EkRect& rect) {
  if (IsEmpty(rect)) return;
  EkSynchronizerLocker hold(lock_);
  if (IsEmpty(pending_)) {
    pending_ = rect;
  } else {
    // {10, 10, 19, 19} joined with {30, 5, 39, 12} gives {10, 5, 39, 19}, so the gap between them
    // is redrawn too.
    pending_ = {std::min(pending_.left, rect.left), std::min(pending_.top, rect.top),
                std::max(pending_.right, rect.right), std::max(pending_.bottom, rect.bottom)};
  }
}

EkRect EkControlInvalidator::PendingRect() {
  EkSynchronizerLocker hold(lock_);
  return pending_;
}

void EkControlInvalidator::Process() {
  EkCatchAll("EkControlInvalidator::Process", [this] {
    if (IsEmpty(PendingRect())) return;
    EkWindows* windows = EkWindows::Instance();
    if (windows == nullptr) return;
    // Left pending: until the GUI thread takes it, every tick posts again.
    if (invalidateEvent_.Post(windows, nullptr)) windows->Wake();
  });
}

void EkControlInvalidator::OnInvalidateHandler(EkOnNotifyParams&) {
  EkCatchAll("EkControlInvalidator::OnInvalidateHandler", [this] {
    EkWindowClient* control;
    EkRect taken;
    {
      EkSynchronizerLocker hold(lock_);
      control = control_;
      taken = pending_;
      // Emptied together with the read: when several events were queued for one request, the first
      // takes the area and the others find nothing to do.
      pending_ = {0, 0, -1, -1};
    }
    if (control != nullptr && !IsEmpty(taken)) control->InvalidateRect(taken);
  });
}

// ---- thread

EkControlInvalidatorThread::EkControlInvalidatorThread() = default;

EkControlInvalidatorThread::~EkControlInvalidatorThread() {
  // Stopped here and not left to the base class, because Run uses listLock_ and invalidators_,
  // which are destroyed once this body ends.
  RequestStop();
  Wait(-1);
}

EkControlInvalidatorThread* EkControlInvalidatorThread::Instance() {
  std::lock_guard<std::mutex> hold(g_threadLock);
  if (g_thread == nullptr) g_thread = new EkControlInvalidatorThread();
  return g_thread;
}

void EkControlInvalidatorThread::AddInvalidator(EkControlInvalidator* invalidator) {
  EkSynchronizerLocker hold(listLock_);
  invalidators_.Add(invalidator);
}

void EkControlInvalidatorThread::RemoveInvalidator(EkControlInvalidator* invalidator) {
  // Run holds this lock for a whole pass, so after this returns the thread makes no further
  // Process call on the invalidator.
  EkSynchronizerLocker hold(listLock_);
  for (int32_t i = invalidators_.Count() - 1; i >= 0; --i)
    if (invalidators_[i] == invalidator) invalidators_.RemoveAt(i);
}

int32_t EkControlInvalidatorThread::InvalidatorCount() {
  EkSynchronizerLocker hold(listLock_);
  return invalidators_.Count();
}

int32_t EkControlInvalidatorThread::Run() {
  try {
    while (!StopRequested()) {
      {
        EkSynchronizerLocker hold(listLock_);
        for (int32_t i = 0; i < invalidators_.Count(); ++i) invalidators_[i]->Process();
      }
      WakeUpSemaphore().Acquire(50);
    }
  } catch (const EkException&) {
  } catch (...) {
    EkReportSystemException("EkControlInvalidatorThread::Thread");
  }
  return 0;
}

std::vector<EkStartupStep> EkWindowStartupSteps() {
  return {{EkStartupSlot::InvalidatorThread, [] { EkControlInvalidatorThread::Instance(); },
           [] {
             EkControlInvalidatorThread* thread;
             {
               std::lock_guard<std::mutex> hold(g_threadLock);
               thread = g_thread;
               g_thread = nullptr;
             }
             // Deleted outside g_threadLock, since the destructor waits for the thread and
             // Instance() needs that lock.
             delete thread;
           }}};
}
