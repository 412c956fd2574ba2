#include "core/ek_event.h"

#include "core/ek_exception.h"

#include <atomic>

// ---- global event lock ----

namespace {

// The default lock is never destroyed: events living in static storage may
// still take it while the process ends.
EkLock* DefaultEventsLock() {
  static EkLock* lock = new EkLock;
  return lock;
}

std::atomic<EkLock*>& EventsLockPointer() {
  static std::atomic<EkLock*> pointer{DefaultEventsLock()};
  return pointer;
}

}  // namespace

void EkEventsLock::Acquire() { Instance()->Acquire(-1); }

void EkEventsLock::Release() { Instance()->Release(); }

EkLock* EkEventsLock::Instance() { return EventsLockPointer().load(std::memory_order_acquire); }

void EkEventsLock::SetInstance(EkLock* lock) {
  EventsLockPointer().store(lock != nullptr ? lock : DefaultEventsLock(), std::memory_order_release);
}

// ---- target ----

EkEventTarget::~EkEventTarget() {
  EkEventsLocker lock;
  while (!events_.IsEmpty()) {
    EkEventBase* event = events_[0];
    event->RemoveTarget(this);
    if (!events_.IsEmpty() && events_[0] == event) events_.RemoveAt(0);
  }
  events_.Clear();
}

void EkEventTarget::AddEvent(EkEventBase* event) {
  EkEventsLocker lock;
  if (events_.IndexOf(event) < 0) events_.Add(event);
}

void EkEventTarget::RemoveEvent(EkEventBase* event) {
  EkEventsLocker lock;
  int32_t i = events_.IndexOf(event);
  if (i >= 0) events_.RemoveAt(i);
}

int32_t EkEventTarget::EventCount() const {
  EkEventsLocker lock;
  return events_.Count();
}

// ---- processor ----

EkEventProcessor::~EkEventProcessor() {
  EkEventsLocker lock;
  // Records still queued here can never be delivered: drop them, so that no
  // event keeps a call to this processor for later.
  while (!queue_.IsEmpty()) {
    EkEventBase* event = queue_[0];
    RemovePendingEvent(event);
    event->CancelPending();
  }
  queue_.Clear();
}

void EkEventProcessor::AddPendingEvent(EkEventBase* event) {
  EkEventsLocker lock;
  queue_.Add(event);
}

void EkEventProcessor::RemovePendingEvent(EkEventBase* event) {
  EkEventsLocker lock;
  for (int32_t i = queue_.Count() - 1; i >= 0; --i)
    if (queue_[i] == event) queue_.RemoveAt(i);
}

int32_t EkEventProcessor::PendingCount() const {
  EkEventsLocker lock;
  return queue_.Count();
}

void EkEventProcessor::ProcessEvents() {
  EkEventsLock::Acquire();
  while (!queue_.IsEmpty()) {
    EkEventBase* event = queue_[0];
    queue_.RemoveAt(0);
    // Taking the record off the event under the same hold leaves no moment in
    // which the event could die between leaving the queue and its delivery.
    event->DeliverOldestLocked();
    EkEventsLock::Acquire();
  }
  EkEventsLock::Release();
}

EkEventQueue::EkEventQueue() {
  wake_.Create(0, 0x7FFFFFFF);
  wake_.SetConsume(1);
}

void EkEventQueue::Wake() { wake_.Release(); }

bool EkEventQueue::WaitForWake(int32_t timeoutMs) { return wake_.Acquire(timeoutMs) == 0; }

void EkEventQueue::Run() {
  EkCatchAll("EkEventQueue::Run", [this] { ProcessEvents(); });
}

// ---- keyboard shortcut ----

bool EkOnKeyboardShortcut::Post(EkEventProcessor* processor, EkControl* sender, uint32_t keyCode, uint8_t modifiers,
                                int32_t word1, int32_t word2, uint8_t keyKind, int32_t user1, int32_t user2) {
  EkEventsLocker lock;
  if (!HasHandlersLocked() || processor == nullptr) return false;
  SetProcessorLocked(processor);
  const uint8_t masked = static_cast<uint8_t>(modifiers & kModifierMask);
  const auto& handlers = HandlersLocked();
  for (int32_t i = 0; i < handlers.Count(); ++i) {
    if (handlers.At(i).Matches(keyKind, keyCode, masked)) {
      PostLocked(processor,
                 EkOnKeyboardShortcutParams{processor, sender, keyCode, masked, word1, word2, keyKind, user1, user2});
      return true;
    }
  }
  return false;
}

bool EkOnKeyboardShortcut::Matches(uint8_t keyKind, uint32_t keyCode, uint8_t modifiers) const {
  EkEventsLocker lock;
  const auto& handlers = HandlersLocked();
  for (int32_t i = 0; i < handlers.Count(); ++i)
    if (handlers.At(i).Matches(keyKind, keyCode, modifiers)) return true;
  return false;
}
