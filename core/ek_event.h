// Events: an owner's list of handlers (member functions of target objects),
// called at once (Invoke) or later through an event processor (Post). Targets
// and events know each other, so whichever dies first disconnects the other.
// One process-wide lock, the global event lock, guards every list involved; it
// is held for list work only, never while a handler runs.
//
// Delivery reads the handler list afresh before each call and calls only the
// handlers present when it began: a handler may disconnect itself or others,
// destroy its own target, or destroy the event (with its owner); no handler of
// a dead target is called and a destroyed event is not touched again.
#pragma once

#include "core/ek_list.h"
#include "core/ek_object.h"
#include "core/ek_sync.h"

#include <bit>
#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

class EkEventBase;
class EkEventProcessor;
class EkThread;
class EkControl;
class EkMenu;
class EkMenuItem;
template <class M>
class EkMenuBarT;

// The global event lock: a re-entrant EkLock reached through a pointer, so
// that loaded libraries can be handed the same lock.
class EkEventsLock {
 public:
  static void Acquire();
  static void Release();
  static EkLock* Instance();
  // Makes lock the global event lock (a library adopting its host's lock).
  static void SetInstance(EkLock* lock);
};

// Holds the global event lock for a scope.
class EkEventsLocker {
 public:
  EkEventsLocker() : lock_(EkEventsLock::Instance()) { lock_->Acquire(-1); }
  ~EkEventsLocker() { lock_->Release(); }
  EkEventsLocker(const EkEventsLocker&) = delete;
  EkEventsLocker& operator=(const EkEventsLocker&) = delete;

 private:
  EkLock* lock_;
};

// An object whose member functions can handle events. It lists the events that
// hold a handler of it, each once, and disconnects from them when it dies.
// Copies start without connections.
class EkEventTarget : public EkObject {
 public:
  EkEventTarget() = default;
  EkEventTarget(const EkEventTarget&) : EkObject() {}
  EkEventTarget& operator=(const EkEventTarget&) { return *this; }
  ~EkEventTarget() override;

  void AddEvent(EkEventBase* event);
  void RemoveEvent(EkEventBase* event);
  int32_t EventCount() const;

 private:
  EkList<EkEventBase*> events_;
};

// Type-erased member function (its bits) and the thunk that calls it with a
// parameter record.
struct EkHandlerMethod {
  uintptr_t bits[2];
};
using EkHandlerInvokeFn = void (*)(EkEventTarget* target, EkHandlerMethod method, void* params);

template <class P>
void EkHandlerInvoker(EkEventTarget* target, EkHandlerMethod method, void* params) {
  auto typed = std::bit_cast<void (EkEventTarget::*)(P&)>(method);
  (target->*typed)(*static_cast<P*>(params));
}

// The erased form of a handler method of a target class T.
template <class T, class P>
EkHandlerMethod EkMakeHandlerMethod(void (T::*method)(P&)) {
  static_assert(std::is_base_of_v<EkEventTarget, T>, "handlers are members of event targets");
  using Base = void (EkEventTarget::*)(P&);
  static_assert(sizeof(Base) == sizeof(EkHandlerMethod));
  return std::bit_cast<EkHandlerMethod>(static_cast<Base>(method));
}

// Handler records.
struct EkHandlerNoAdditionals {
  EkEventTarget* target;
  EkHandlerMethod method;
  EkHandlerInvokeFn invoker;
};

struct EkKeyboardShortcut {
  uint32_t keyCode;
  uint8_t modifiers;
  uint8_t subset;  // 0: the modifiers must match exactly; else the handler's bits must all be present
  uint8_t keyKind;
  int32_t user1;
  int32_t user2;
  EkEventTarget* target;
  EkHandlerMethod method;
  EkHandlerInvokeFn invoker;

  // Whether a key with these fields (modifiers already masked) selects this handler.
  bool Matches(uint8_t kind, uint32_t code, uint8_t mods) const {
    if (kind != keyKind || code != keyCode) return false;
    return subset != 0 ? (mods & modifiers) == modifiers : mods == modifiers;
  }
};

// Parameter records; each begins with the processor through which the call was
// delivered (null for an immediate call). They hold plain values only.
struct EkOnNotifyParams {
  EkEventProcessor* processor;
  EkObject* sender;
};

struct EkOnThreadNotifyParams {
  EkEventProcessor* processor;
  EkThread* thread;
};

struct EkOnClickParams {
  EkEventProcessor* processor;
  EkControl* sender;
  int32_t x;
  int32_t y;
};

template <class T>
struct EkOnItemParams {
  EkEventProcessor* processor;
  EkControl* sender;
  T item;
};

struct EkOnMenuParams {
  EkEventProcessor* processor;
  EkMenuBarT<EkMenu>* menuBar;
  EkMenu* menu;      // may be null
  EkMenuItem* item;  // the item chosen in menu, or null
  EkObject* entry;   // the bar's entry clicked (one without a menu), or null
};

struct EkOnKeyboardShortcutParams {
  EkEventProcessor* processor;
  EkControl* sender;
  uint32_t keyCode;
  uint8_t modifiers;  // the low three bits cleared
  int32_t word1;
  int32_t word2;
  uint8_t keyKind;
  int32_t user1;  // the matched handler's words
  int32_t user2;
};

// What a delivery does with each handler record: by default every handler is
// called; shortcut handlers only when they match, with their own user words.
template <class H, class P>
struct EkHandlerFilter {
  static bool Accept(const H&, P&) { return true; }
};

template <>
struct EkHandlerFilter<EkKeyboardShortcut, EkOnKeyboardShortcutParams> {
  static bool Accept(const EkKeyboardShortcut& h, EkOnKeyboardShortcutParams& p) {
    if (!h.Matches(p.keyKind, p.keyCode, p.modifiers)) return false;
    p.user1 = h.user1;
    p.user2 = h.user2;
    return true;
  }
};

namespace EkEventDetail {

// A list of handler records in connection order, each with a serial number,
// and the deliveries running over it. All members run under the global lock
// except Dispatch, which takes it itself.
template <class P, class H>
class HandlerList {
 public:
  struct Entry {
    H handler;
    uint32_t serial;
  };

  HandlerList() = default;
  HandlerList(const HandlerList&) = delete;
  HandlerList& operator=(const HandlerList&) = delete;

  void Add(const H& handler) { entries_.Add(Entry{handler, ++lastSerial_}); }
  int32_t Count() const { return entries_.Count(); }
  const H& At(int32_t i) const { return entries_[i].handler; }

  // Removes every record of target; the number removed.
  int32_t RemoveTarget(EkEventTarget* target) {
    int32_t removed = 0;
    for (int32_t i = entries_.Count() - 1; i >= 0; --i) {
      if (entries_[i].handler.target == target) {
        entries_.RemoveAt(i);
        ++removed;
      }
    }
    return removed;
  }

  // The list is going away: running deliveries stop before their next call.
  void Abandon() {
    for (Frame* f = frames_; f != nullptr; f = f->outer) f->alive = false;
    frames_ = nullptr;
    entries_.Clear();
  }

  // Calls the handlers present now, in connection order, with record; true
  // when at least one was called. Exceptions from handlers pass through.
  bool Dispatch(P& record) {
    Frame frame;
    uint32_t lastDue;
    {
      EkEventsLocker lock;
      if (entries_.IsEmpty()) return false;
      lastDue = entries_.Last().serial;
      frame.outer = frames_;
      frames_ = &frame;
    }
    FrameGuard guard{this, &frame};
    uint32_t done = 0;
    int32_t hint = 0;
    bool called = false;
    for (;;) {
      H handler{};
      bool accept = false;
      {
        EkEventsLocker lock;
        if (!frame.alive) break;
        // First record connected after the last one called (records keep their order).
        int32_t n = entries_.Count();
        if (hint > n) hint = n;
        while (hint > 0 && entries_[hint - 1].serial > done) --hint;
        while (hint < n && entries_[hint].serial <= done) ++hint;
        if (hint >= n || entries_[hint].serial > lastDue) break;
        handler = entries_[hint].handler;
        done = entries_[hint].serial;
        accept = EkHandlerFilter<H, P>::Accept(handler, record);
      }
      if (accept) {
        handler.invoker(handler.target, handler.method, &record);
        called = true;
      }
    }
    return called;
  }

 private:
  struct Frame {
    Frame* outer = nullptr;
    bool alive = true;
  };
  struct FrameGuard {
    HandlerList* list;
    Frame* frame;
    ~FrameGuard() {
      EkEventsLocker lock;
      if (!frame->alive) return;  // the list died and forgot its frames
      for (Frame** p = &list->frames_; *p != nullptr; p = &(*p)->outer) {
        if (*p == frame) {
          *p = frame->outer;
          break;
        }
      }
    }
  };

  EkList<Entry> entries_;
  Frame* frames_ = nullptr;
  uint32_t lastSerial_ = 0;
};

}  // namespace EkEventDetail

// An event, itself a target, with its handlers and its pending posted records.
class EkEventBase : public EkEventTarget {
 public:
  ~EkEventBase() override = default;

  // Delivers the oldest pending record to the handlers; throws "Index out of
  // range." when nothing is pending.
  virtual void ProcessPending() = 0;
  // Drops every pending record undelivered and takes the event off its processor's queue.
  virtual void CancelPending() = 0;
  // Removes every handler record of target.
  virtual void RemoveTarget(EkEventTarget* target) = 0;

 protected:
  friend class EkEventProcessor;
  // ProcessPending for a caller that holds the global event lock exactly once;
  // the lock is released before any handler runs and is not held on return.
  virtual void DeliverOldestLocked() = 0;
};

// The queue of events with posted records waiting for delivery. The windows
// manager is the framework's processor; EkEventQueue serves tests and threads
// without windows.
class EkEventProcessor {
 public:
  EkEventProcessor() = default;
  EkEventProcessor(const EkEventProcessor&) = delete;
  EkEventProcessor& operator=(const EkEventProcessor&) = delete;
  // Events still queued lose their pending records.
  virtual ~EkEventProcessor();

  // Told after something was queued from another thread; the base does nothing.
  virtual void Wake() {}

  void AddPendingEvent(EkEventBase* event);
  void RemovePendingEvent(EkEventBase* event);
  int32_t PendingCount() const;

  // The run operation: delivers the queued calls oldest first until the queue
  // is empty, calls queued meanwhile included. A handler's exception ends the
  // run; the rest stays queued.
  void ProcessEvents();

 private:
  EkList<EkEventBase*> queue_;
};

// A processor for tests and for engine threads without windows: Wake counts
// wake-ups that WaitForWake consumes.
class EkEventQueue : public EkEventProcessor {
 public:
  EkEventQueue();
  void Wake() override;
  // True when woken within the time-out (a pending wake-up counts at once).
  bool WaitForWake(int32_t timeoutMs = -1);
  // ProcessEvents under the catch-all convention ("EkEventQueue::Run").
  void Run();

 private:
  EkSemaphore wake_;
};

template <class P, class H = EkHandlerNoAdditionals>
class EkEvent : public EkEventBase {
 public:
  EkEvent() = default;
  EkEvent(const EkEvent&) = delete;
  EkEvent& operator=(const EkEvent&) = delete;
  ~EkEvent() override {
    EkEventsLocker lock;
    ForgetTargetsLocked();
    if (!pending_.IsEmpty() && processor_ != nullptr) processor_->RemovePendingEvent(this);
    pending_.Clear();
  }

  // Appends {target, method, invoker} and registers the event with the target.
  template <class T>
  void Connect(T* target, void (T::*method)(P&)) {
    AddHandler(H{target, EkMakeHandlerMethod(method), &EkHandlerInvoker<P>});
  }
  void AddHandler(const H& handler) {
    EkEventsLocker lock;
    handlers_.Add(handler);
    if (handler.target != nullptr) handler.target->AddEvent(this);
  }

  // Stores a copy of record, with processor as its first word, and queues the
  // event with processor. False, and nothing stored, without handlers or processor.
  bool Post(EkEventProcessor* processor, const P& record) {
    EkEventsLocker lock;
    if (handlers_.Count() == 0 || processor == nullptr) return false;
    PostLocked(processor, record);
    return true;
  }
  // Post with the record's fields after the processor: Post(processor, sender, ...).
  template <class... A>
  requires(sizeof...(A) >= 1 && !(sizeof...(A) == 1 && (std::same_as<std::remove_cvref_t<A>, P> &&
                                                        ...))) bool Post(EkEventProcessor* processor, A&&... fields) {
    return Post(processor, P{processor, std::forward<A>(fields)...});
  }

  // Calls every handler now on this thread with the record as given; true when one was called.
  bool Invoke(const P& record) {
    P local = record;
    return handlers_.Dispatch(local);
  }

  void ProcessPending() override {
    EkEventsLock::Acquire();
    DeliverOldestLocked();
  }

  void CancelPending() override {
    EkEventsLocker lock;
    if (pending_.IsEmpty()) return;
    if (processor_ != nullptr) processor_->RemovePendingEvent(this);
    pending_.Clear();
  }

  void RemoveTarget(EkEventTarget* target) override {
    EkEventsLocker lock;
    if (handlers_.RemoveTarget(target) > 0 && target != nullptr) target->RemoveEvent(this);
  }
  // Drops every handler record (a running delivery calls no further one); the
  // targets forget the event. Pending records stay and meet no handler.
  void RemoveAllHandlers() {
    EkEventsLocker lock;
    ForgetTargetsLocked();
  }

  EkEventProcessor* Processor() const {
    EkEventsLocker lock;
    return processor_;
  }
  int32_t HandlerCount() const {
    EkEventsLocker lock;
    return handlers_.Count();
  }
  int32_t PendingCount() const {
    EkEventsLocker lock;
    return pending_.Count();
  }

 protected:
  // Under the lock: stores the record and queues the event.
  void PostLocked(EkEventProcessor* processor, const P& record) {
    processor_ = processor;
    P copy = record;
    copy.processor = processor;
    pending_.Add(copy);
    processor->AddPendingEvent(this);
  }
  bool HasHandlersLocked() const { return handlers_.Count() > 0; }
  void SetProcessorLocked(EkEventProcessor* processor) { processor_ = processor; }
  const EkEventDetail::HandlerList<P, H>& HandlersLocked() const { return handlers_; }

  void DeliverOldestLocked() override {
    if (pending_.IsEmpty()) {
      EkEventsLock::Release();
      EkListDetail::ThrowIndexOutOfRange();
    }
    P local = pending_[0];
    pending_.RemoveAt(0);
    EkEventsLock::Release();
    handlers_.Dispatch(local);
  }

 private:
  void ForgetTargetsLocked() {
    for (int32_t i = 0; i < handlers_.Count(); ++i) {
      EkEventTarget* t = handlers_.At(i).target;
      if (t != nullptr) t->RemoveEvent(this);
    }
    handlers_.Abandon();
  }

  EkEventProcessor* processor_ = nullptr;
  EkEventDetail::HandlerList<P, H> handlers_;
  EkList<P> pending_;
};

// The keyboard-shortcut event: a post queues a record only when a handler
// matches the key, and delivery calls only the matching handlers.
class EkOnKeyboardShortcut : public EkEvent<EkOnKeyboardShortcutParams, EkKeyboardShortcut> {
 public:
  static constexpr uint8_t kModifierMask = 0xF8;

  template <class T>
  void Connect(T* target, void (T::*method)(EkOnKeyboardShortcutParams&), uint32_t keyCode, uint8_t modifiers,
               bool subset = false, uint8_t keyKind = 0, int32_t user1 = 0, int32_t user2 = 0) {
    AddHandler(EkKeyboardShortcut{keyCode, modifiers, static_cast<uint8_t>(subset ? 1 : 0), keyKind, user1, user2,
                                  target, EkMakeHandlerMethod(method), &EkHandlerInvoker<EkOnKeyboardShortcutParams>});
  }

  // Posts when a handler matches (same kind and code; modifiers, masked with
  // 0xF8, equal to the handler's or, for a subset handler, containing them).
  bool Post(EkEventProcessor* processor, EkControl* sender, uint32_t keyCode, uint8_t modifiers, int32_t word1,
            int32_t word2, uint8_t keyKind, int32_t user1 = 0, int32_t user2 = 0);

  // Whether a handler of keyKind matches the key, the modifiers compared as
  // given (mouse-button bits included).
  bool Matches(uint8_t keyKind, uint32_t keyCode, uint8_t modifiers) const;

  // Posts from a window-system key record with the fields keyCode, modifiers, word1 and word2.
  template <class KeyRecord>
  bool Post(EkEventProcessor* processor, EkControl* sender, uint8_t keyKind, const KeyRecord& key) {
    return Post(processor, sender, key.keyCode, key.modifiers, key.word1, key.word2, keyKind);
  }
};

// An immediate-only handler list: no pending records, no processor, and no
// registration with the targets (the owner removes a dying target's records).
template <class P, class H = EkHandlerNoAdditionals>
class EkCallback : public EkObject {
 public:
  EkCallback() = default;
  EkCallback(const EkCallback&) = delete;
  EkCallback& operator=(const EkCallback&) = delete;
  ~EkCallback() override {
    EkEventsLocker lock;
    handlers_.Abandon();
  }

  template <class T>
  void Connect(T* target, void (T::*method)(P&)) {
    AddHandler(H{target, EkMakeHandlerMethod(method), &EkHandlerInvoker<P>});
  }
  void AddHandler(const H& handler) {
    EkEventsLocker lock;
    handlers_.Add(handler);
  }
  void Invoke(const P& record) {
    P local = record;
    handlers_.Dispatch(local);
  }
  virtual void RemoveTarget(EkEventTarget* target) {
    EkEventsLocker lock;
    handlers_.RemoveTarget(target);
  }
  int32_t HandlerCount() const {
    EkEventsLocker lock;
    return handlers_.Count();
  }

 private:
  EkEventDetail::HandlerList<P, H> handlers_;
};
