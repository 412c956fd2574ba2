/*
 * Exercises events that connect handlers on target objects with queues. Connect adds a handler,
 * Post leaves a pending record for a queue, and ProcessEvents on that queue later calls the
 * handlers, while Invoke calls them at once. Events, targets and queues refer to one another, so
 * several tests destroy one of them and check that the counts kept by the others drop. Recorder
 * logs what it receives, Meddler changes the connections from inside a handler, and the shared log
 * shows which calls were made and in what order.
 */
#include "core/ek_event.h"
#include "core/ek_exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A target that logs "<name>:<sender>" for each call it receives.
class Recorder : public EkEventTarget {
 public:
  // The log is borrowed and shared between recorders, so one vector shows the order of calls
  // across targets; it must outlive them.
  Recorder(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}

  void OnNotify(EkOnNotifyParams& p) {
    log_->push_back(name_ + ":" + SenderName(p.sender));
    lastProcessor = p.processor;
  }
  // Logs user1 and the modifiers as decimal numbers, so modifiers of 0x30 with user1 of 2 read
  // "2/48".
  void OnKey(EkOnKeyboardShortcutParams& p) {
    log_->push_back(name_ + ":" + std::to_string(p.user1) + "/" + std::to_string(p.modifiers));
  }

  static std::string SenderName(EkObject* sender);
  // Starts as a non-null marker that is compared but not dereferenced, so a null found later
  // proves that a handler stored it.
  EkEventProcessor* lastProcessor = reinterpret_cast<EkEventProcessor*>(1);

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

struct Sender : EkObject {
  explicit Sender(std::string n) : name(std::move(n)) {}
  std::string name;
};

// Defined after Sender because the cast needs the complete type. A null sender or one of another
// type gives "?".
std::string Recorder::SenderName(EkObject* sender) {
  auto* s = dynamic_cast<Sender*>(sender);
  return s != nullptr ? s->name : "?";
}

using NotifyEvent = EkEvent<EkOnNotifyParams, EkHandlerNoAdditionals>;

}  // namespace

TEST(EkEventTest, PostsArriveInOrderToTheHandlersPresentAtDelivery) {
  std::vector<std::string> log;
  EkEventQueue queue;
  Sender s1("s1"), s2("s2"), s3("s3");
  Recorder a("a", &log), b("b", &log);
  NotifyEvent first, second;
  first.Connect(&a, &Recorder::OnNotify);
  second.Connect(&a, &Recorder::OnNotify);

  EXPECT_TRUE(first.Post(&queue, &s1));
  EXPECT_TRUE(second.Post(&queue, EkOnNotifyParams{nullptr, &s2}));
  EXPECT_TRUE(first.Post(&queue, &s3));
  first.Connect(&b, &Recorder::OnNotify);  // after the posts: still receives them
  // Pending counts posts, not handler calls: these three posts lead to five calls.
  EXPECT_EQ(queue.PendingCount(), 3);
  EXPECT_EQ(first.Processor(), &queue);

  queue.ProcessEvents();
  // The order of posts holds across both events; within one post the handlers run in the order
  // they were connected.
  EXPECT_EQ(log, (std::vector<std::string>{"a:s1", "b:s1", "a:s2", "a:s3", "b:s3"}));
  EXPECT_EQ(a.lastProcessor, &queue);
  EXPECT_EQ(queue.PendingCount(), 0);
  EXPECT_EQ(first.PendingCount(), 0);

  // Invoke calls at once with a null processor word.
  log.clear();
  EXPECT_TRUE(first.Invoke(EkOnNotifyParams{nullptr, &s2}));
  EXPECT_EQ(log, (std::vector<std::string>{"a:s2", "b:s2"}));
  EXPECT_EQ(a.lastProcessor, nullptr);

  NotifyEvent empty;
  EXPECT_FALSE(empty.Invoke(EkOnNotifyParams{nullptr, &s1}));
  // With no handler connected, Post returns false and queues nothing.
  EXPECT_FALSE(empty.Post(&queue, &s1));
  EXPECT_EQ(queue.PendingCount(), 0);
  EXPECT_EQ(empty.Processor(), nullptr);
}

TEST(EkEventTest, DeadTargetsAndDeadEventsAreLeftAlone) {
  std::vector<std::string> log;
  EkEventQueue queue;
  Sender s("s");
  Recorder keep("keep", &log);
  auto dying = std::make_unique<Recorder>("dying", &log);
  NotifyEvent event;
  event.Connect(dying.get(), &Recorder::OnNotify);
  event.Connect(dying.get(), &Recorder::OnNotify);  // twice: called twice
  // The target counts the events it is linked to, not its connections, so two connections to one
  // event count as 1.
  EXPECT_EQ(dying->EventCount(), 1);
  event.Invoke(EkOnNotifyParams{nullptr, &s});
  EXPECT_EQ(log.size(), 2u);
  log.clear();

  event.Post(&queue, &s);
  dying.reset();  // both records go
  EXPECT_EQ(event.HandlerCount(), 0);
  queue.ProcessEvents();  // the pending record meets no handler
  EXPECT_TRUE(log.empty());

  auto doomed = std::make_unique<NotifyEvent>();
  doomed->Connect(&keep, &Recorder::OnNotify);
  event.Connect(&keep, &Recorder::OnNotify);
  doomed->Post(&queue, &s);
  event.Post(&queue, &s);
  // The doomed event's two entries surround the other event's entry, so its death has to take out
  // the first and last and keep the middle one.
  doomed->Post(&queue, &s);
  EXPECT_EQ(queue.PendingCount(), 3);
  EXPECT_EQ(keep.EventCount(), 2);
  doomed.reset();
  EXPECT_EQ(queue.PendingCount(), 1);
  // The link is undone on the target's side too, so keep no longer counts the dead event.
  EXPECT_EQ(keep.EventCount(), 1);
  queue.ProcessEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"keep:s"}));

  // CancelPending drops every record and queue entry.
  for (int i = 0; i < 3; ++i) event.Post(&queue, &s);
  EXPECT_EQ(queue.PendingCount(), 3);
  event.CancelPending();
  EXPECT_EQ(queue.PendingCount(), 0);
  EXPECT_EQ(event.PendingCount(), 0);

  try {
    // Asking for a pending record when there is none throws; it is not silently ignored.
    event.ProcessPending();
    ADD_FAILURE() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), "Index out of range.");
  }
  EXPECT_EQ(EkEventsLock::Instance()->Acquire(0), 0);  // the lock was given back
  // The successful Acquire above has to be paired with a Release.
  EkEventsLock::Instance()->Release();
}

namespace {

// Handlers that change the event's world while it is being delivered.
class Meddler : public EkEventTarget {
 public:
  std::vector<std::string>* log = nullptr;
  std::string name;
  NotifyEvent* event = nullptr;
  // These point at the test's own unique_ptr variables, so a reset inside a handler also leaves
  // the test's pointer null, which the test then checks. The variables must stay where they are
  // while handlers can run.
  std::unique_ptr<NotifyEvent>* ownedEvent = nullptr;
  std::unique_ptr<Meddler>* victim = nullptr;
  std::unique_ptr<Meddler>* self = nullptr;
  enum Action { Nothing, DisconnectSelf, KillVictim, DestroyEvent, DestroySelf, Throw, PostAgain } action = Nothing;
  EkEventProcessor* processor = nullptr;

  void OnNotify(EkOnNotifyParams&) {
    // Logged before acting, because after DestroySelf this object is gone and no member may be
    // touched.
    log->push_back(name);
    switch (action) {
      case DisconnectSelf: event->RemoveTarget(this); break;
      case KillVictim: victim->reset(); break;
      case DestroyEvent: ownedEvent->reset(); break;
      case DestroySelf: self->reset(); break;  // the target dies inside its own handler
      case Throw: throw EkException("handler failed");
      case PostAgain:
        // Cleared before posting so that only the first call posts. Otherwise a second poster call
        // would queue another record, and the test that counts what is left would find 1 instead
        // of 0.
        action = Nothing;
        event->Post(processor, static_cast<EkObject*>(nullptr));
        break;
      case Nothing: break;
    }
  }
};

}  // namespace

TEST(EkEventTest, HandlersMayDisconnectOrDestroyWhileTheyRun) {
  std::vector<std::string> log;
  EkEventQueue queue;
  auto event = std::make_unique<NotifyEvent>();
  // Each Meddler is connected as it is made, so the order of the make calls below is the order of
  // delivery.
  auto make = [&](const char* name, Meddler::Action action) {
    auto m = std::make_unique<Meddler>();
    m->log = &log;
    m->name = name;
    m->event = event.get();
    m->ownedEvent = &event;
    m->action = action;
    m->processor = &queue;
    event->Connect(m.get(), &Meddler::OnNotify);
    return m;
  };
  auto quitter = make("quitter", Meddler::DisconnectSelf);
  auto killer = make("killer", Meddler::KillVictim);
  auto victim = make("victim", Meddler::Nothing);
  auto suicide = make("suicide", Meddler::DestroySelf);
  auto last = make("last", Meddler::Nothing);
  // Set after both objects exist, since it takes the address of the variable that owns the victim.
  killer->victim = &victim;
  suicide->self = &suicide;

  event->Post(&queue, static_cast<EkObject*>(nullptr));
  queue.ProcessEvents();
  // The victim was connected but is destroyed before its turn, so it must be skipped, while the
  // handlers behind each removed one are still reached.
  EXPECT_EQ(log, (std::vector<std::string>{"quitter", "killer", "suicide", "last"}));
  EXPECT_EQ(victim, nullptr);
  EXPECT_EQ(suicide, nullptr);
  // Of five handlers, quitter, victim and suicide are gone; killer and last remain.
  EXPECT_EQ(event->HandlerCount(), 2);

  // A handler that destroys the event ends the delivery; later handlers are not called.
  log.clear();
  killer->action = Meddler::DestroyEvent;
  // The event is deleted inside its own Invoke, so Invoke may not touch its members once the
  // handler returns. With quitter disconnected, killer is now called first.
  event->Invoke(EkOnNotifyParams{nullptr, nullptr});
  EXPECT_EQ(event, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"killer"}));
  EXPECT_EQ(quitter->EventCount(), 0);
  EXPECT_EQ(last->EventCount(), 0);
}

TEST(EkEventTest, HandlerPostsRunInTheSameRunAndExceptionsEndTheRun) {
  std::vector<std::string> log;
  EkEventQueue queue;
  NotifyEvent event, other;
  Meddler poster, thrower;
  poster.log = thrower.log = &log;
  poster.name = "poster";
  thrower.name = "thrower";
  poster.event = &other;
  poster.processor = &queue;
  poster.action = Meddler::PostAgain;
  thrower.action = Meddler::Throw;
  event.Connect(&poster, &Meddler::OnNotify);
  other.Connect(&thrower, &Meddler::OnNotify);

  event.Post(&queue, static_cast<EkObject*>(nullptr));
  event.Post(&queue, static_cast<EkObject*>(nullptr));
  // ProcessEvents lets the handler's exception through to its caller, unlike Run below.
  EXPECT_THROW(queue.ProcessEvents(), EkException);
  // First poster call queued other's post behind the second poster call.
  EXPECT_EQ(log, (std::vector<std::string>{"poster", "poster", "thrower"}));
  // The record whose handler threw counts as used up and is not delivered again.
  EXPECT_EQ(queue.PendingCount(), 0);

  // The throwing event goes first this time, so a record is still waiting behind it when the
  // exception ends the run.
  other.Post(&queue, static_cast<EkObject*>(nullptr));
  event.Post(&queue, static_cast<EkObject*>(nullptr));
  log.clear();
  queue.Run();  // catches; the rest stays queued
  EXPECT_EQ(log, (std::vector<std::string>{"thrower"}));
  EXPECT_EQ(queue.PendingCount(), 1);
  // A handler's exception must not leave the events lock held.
  EXPECT_EQ(EkEventsLock::Instance()->Acquire(0), 0);
  EkEventsLock::Instance()->Release();
  queue.Run();
  EXPECT_EQ(log.back(), "poster");
}

TEST(EkEventTest, ShortcutsMatchExactlyOrAsSubset) {
  std::vector<std::string> log;
  EkEventQueue queue;
  Recorder exact("exact", &log), subset("subset", &log);
  EkOnKeyboardShortcut event;
  const uint8_t ctrl = 0x10, shift = 0x20;
  // The flag after the modifiers chooses between an exact match (false) and a subset match (true).
  // The 1 and 2 arrive as user1 and tell the two connections apart in the log.
  event.Connect(&exact, &Recorder::OnKey, 'A', ctrl, false, 0, 1, 0);
  event.Connect(&subset, &Recorder::OnKey, 'A', ctrl, true, 0, 2, 0);

  // The posted modifiers are 0x37; without the low bits 0x30 remains, which is 48. That contains
  // ctrl but does not equal it, so only the subset handler is called.
  EXPECT_TRUE(event.Post(&queue, nullptr, 'A', ctrl | shift | 0x07, 0, 0, 0));
  queue.ProcessEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"subset:2/48"}));

  log.clear();
  struct Key {
    uint32_t keyCode;
    uint8_t modifiers;
    // ctrl | 0x03 is 0x13, which reaches the handlers as 0x10, or 16, and so satisfies the exact
    // match as well.
    int32_t word1, word2;
  } key{'A', static_cast<uint8_t>(ctrl | 0x03), 0, 0};
  EXPECT_TRUE(event.Post(&queue, nullptr, 0, key));  // low bits never count
  EXPECT_EQ(queue.PendingCount(), 1);
  queue.ProcessEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"exact:1/16", "subset:2/16"}));

  EXPECT_FALSE(event.Post(&queue, nullptr, 'B', ctrl, 0, 0, 0));
  EXPECT_FALSE(event.Post(&queue, nullptr, 'A', ctrl, 0, 0, 1));  // other key kind
  // A subset match still needs every modifier it was connected with: without ctrl nothing matches,
  // and nothing is queued.
  EXPECT_FALSE(event.Post(&queue, nullptr, 'A', 0, 0, 0, 0));
  EXPECT_EQ(queue.PendingCount(), 0);

  // Removing every shortcut unlinks both targets; the event takes new ones.
  EXPECT_TRUE(event.Post(&queue, nullptr, 'A', ctrl, 0, 0, 0));
  // A record is still pending at this point, so removal has to cope with a delivery that is yet to
  // come.
  event.RemoveAllHandlers();
  EXPECT_EQ(event.HandlerCount(), 0);
  EXPECT_EQ(exact.EventCount(), 0);
  EXPECT_EQ(subset.EventCount(), 0);
  EXPECT_FALSE(event.Matches(0, 'A', ctrl));
  log.clear();
  queue.ProcessEvents();  // the pending record meets no handler
  EXPECT_TRUE(log.empty());
  event.Connect(&exact, &Recorder::OnKey, 'A', ctrl, false, 0, 3, 0);
  EXPECT_TRUE(event.Post(&queue, nullptr, 'A', ctrl, 0, 0, 0));
  queue.ProcessEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"exact:3/16"}));
}

TEST(EkCallbackTest, CallsAtOnceInOrderAndForgetsRemovedTargets) {
  std::vector<std::string> log;
  Sender s("s");
  Recorder a("a", &log), b("b", &log);
  EkCallback<EkOnNotifyParams, EkHandlerNoAdditionals> callback;
  callback.Connect(&a, &Recorder::OnNotify);
  callback.Connect(&b, &Recorder::OnNotify);
  callback.Connect(&a, &Recorder::OnNotify);
  EXPECT_EQ(a.EventCount(), 0);  // callbacks do not register with targets
  callback.Invoke(EkOnNotifyParams{nullptr, &s});
  EXPECT_EQ(log, (std::vector<std::string>{"a:s", "b:s", "a:s"}));
  // Removes both of a's connections. As targets do not know their callbacks, the callback's owner
  // has to do this before a target dies.
  callback.RemoveTarget(&a);
  EXPECT_EQ(callback.HandlerCount(), 1);
  log.clear();
  callback.Invoke(EkOnNotifyParams{nullptr, &s});
  EXPECT_EQ(log, (std::vector<std::string>{"b:s"}));
}

TEST(EkEventTest, WorkerPostsAreAllDeliveredInEachWorkersOrder) {
  // The sender pointer is used as a plain number and is not dereferenced: the worker is in the
  // bits above 16 and the post's index below. Worker 2 with index 5 is 0x20005, so seen[2]
  // receives 5. The lists need no lock, because handlers run in ProcessEvents on the main thread.
  struct Counter : EkEventTarget {
    std::vector<int> seen[3];
    void OnNotify(EkOnNotifyParams& p) {
      auto v = reinterpret_cast<uintptr_t>(p.sender);
      seen[v >> 16].push_back(static_cast<int>(v & 0xFFFF));
    }
  } counter;
  EkEventQueue queue;
  NotifyEvent events[3];
  for (auto& e : events) e.Connect(&counter, &Counter::OnNotify);
  // Must stay within 16 bits, or an index would spill into the worker number.
  const int kPosts = 300;
  std::vector<std::thread> workers;
  for (uintptr_t w = 0; w < 3; ++w) {
    workers.emplace_back([&, w] {
      for (uintptr_t i = 0; i < kPosts; ++i) {
        events[w].Post(&queue, reinterpret_cast<EkObject*>((w << 16) | i));
        // Wake follows Post, so that the loop below finds the record when it wakes.
        queue.Wake();
      }
    });
  }
  size_t total = 0;
  // Counts delivered records rather than wakes, because one pass may take several posts and a
  // later wake may then find none.
  while (total < 3 * kPosts) {
    queue.WaitForWake(-1);
    queue.ProcessEvents();
    total = counter.seen[0].size() + counter.seen[1].size() + counter.seen[2].size();
  }
  // A worker may still be inside its last Wake when the total is reached, so all are joined before
  // the queue goes out of scope.
  for (auto& w : workers) w.join();
  // Order is checked for each worker alone; how the workers mix is left open.
  for (auto& seen : counter.seen) {
    ASSERT_EQ(seen.size(), static_cast<size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) EXPECT_EQ(seen[i], i);
  }
}

TEST(EkEventProcessorTest, DyingProcessorDropsWhatItHeld) {
  std::vector<std::string> log;
  Recorder a("a", &log);
  NotifyEvent event;
  event.Connect(&a, &Recorder::OnNotify);
  {
    EkEventQueue queue;
    event.Post(&queue, static_cast<EkObject*>(nullptr));
    event.Post(&queue, static_cast<EkObject*>(nullptr));
  }
  // The dying queue also cleared the event's own records, so the event can post to another queue.
  EXPECT_EQ(event.PendingCount(), 0);
  EkEventQueue next;
  event.Post(&next, static_cast<EkObject*>(nullptr));
  next.ProcessEvents();
  // Only the post to the second queue was delivered; the two held by the first are lost.
  EXPECT_EQ(log.size(), 1u);
}

TEST(EkEventTest, RemoveTargetDropsEveryHandlerOfItsTargetOnly) {
  struct Item : EkObject {};
  struct Chooser : EkEventTarget {
    void OnItem(EkOnItemParams<Item*>& p) { chosen.push_back(p.item); }
    std::vector<Item*> chosen;
  };
  EkEvent<EkOnItemParams<Item*>, EkHandlerNoAdditionals> event;
  Chooser a, b;
  event.Connect(&a, &Chooser::OnItem);
  event.Connect(&b, &Chooser::OnItem);
  event.Connect(&a, &Chooser::OnItem);
  event.RemoveTarget(&a);
  EXPECT_EQ(event.HandlerCount(), 1);
  EXPECT_EQ(a.EventCount(), 0);
  EXPECT_EQ(b.EventCount(), 1);
  // A second removal must do nothing and, above all, must not lower the count of the other target.
  event.RemoveTarget(&a);  // nothing left of it
  EXPECT_EQ(b.EventCount(), 1);
  Item item;
  EXPECT_TRUE(event.Invoke(EkOnItemParams<Item*>{nullptr, nullptr, &item}));
  EXPECT_TRUE(a.chosen.empty());
  EXPECT_EQ(b.chosen, std::vector<Item*>{&item});
}
