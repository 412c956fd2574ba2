#include "installer/engine/ek_interrupt.h"

#include "core/ek_exception.h"
#include "core/ek_string.h"
#include "installer/engine/ek_exit_status.h"
#include "os/ek_os_stop_signals.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The state word: the number of works entered, and two flags.
constexpr uint32_t kStop = 1u << 31;  // a stop was asked
constexpr uint32_t kWalk = 1u << 30;  // by the walk, which ends the program itself
constexpr uint32_t kDepth = kWalk - 1;

std::atomic<uint32_t> state{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the handler changes the state word");

struct Wakers {
  std::mutex calling;  // held while the wakers run: one removed is not called after
  std::mutex lock;
  std::condition_variable changed;  // the depth fell to 0, or a stop was asked
  std::map<int32_t, std::function<void()>> wakers;
  int32_t next = 1;
  bool woken = false;  // the wakers ran
};

Wakers& Shared() {
  static Wakers* shared = new Wakers();  // never destroyed: the watcher may outlive main
  return *shared;
}

void RunWakers() {
  std::lock_guard<std::mutex> calling(Shared().calling);
  std::map<int32_t, std::function<void()>> wakers;
  {
    std::lock_guard<std::mutex> hold(Shared().lock);
    if (Shared().woken) return;
    Shared().woken = true;
    wakers = Shared().wakers;
  }
  Shared().changed.notify_all();
  for (auto& [id, waker] : wakers) waker();
}

[[noreturn]] void EndCancelled() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(static_cast<int>(EkExitStatus::kCancelled));
}

// Until the process ends: another thread ends it.
[[noreturn]] void Park() {
  std::unique_lock<std::mutex> hold(Shared().lock);
  for (;;) Shared().changed.wait(hold);
}

// In the signal handler: outside work the program ends at once; in it the
// stop is noted and the wakers run on the watcher's thread.
bool OnSignal() {
  uint32_t s = state.load();
  for (;;) {
    if ((s & kDepth) == 0) ekos::ExitNow(static_cast<int>(EkExitStatus::kCancelled));
    if (state.compare_exchange_weak(s, s | kStop)) return true;
  }
}

// The test point's setting: the call that stops, and the file told.
struct TestPointSetting {
  int64_t at = 0;
  std::string path;
  std::atomic<int64_t> calls{0};
  TestPointSetting() {
    const char* value = std::getenv("EK_TEST_INTERRUPT_AT");
    if (value == nullptr) return;
    char* end = nullptr;
    at = std::strtoll(value, &end, 10);
    while (end != nullptr && *end == ' ') ++end;
    if (end != nullptr) path = end;
    if (path.empty()) at = 0;
  }
};

}  // namespace

void EkInterrupt::InstallHandlers() { ekos::InstallStopSignals(&OnSignal, &RunWakers); }

bool EkInterrupt::StopRequested() { return (state.load(std::memory_order_relaxed) & kStop) != 0; }

void EkInterrupt::ThrowIfStopRequested() {
  if (StopRequested()) throw EkException(EkTranslate("Processing has been cancelled."));
}

void EkInterrupt::StopAndWait() {
  state.fetch_or(kStop | kWalk);
  RunWakers();
  std::unique_lock<std::mutex> hold(Shared().lock);
  Shared().changed.wait(hold, [] { return (state.load() & kDepth) == 0; });
}

int32_t EkInterrupt::AddWaker(std::function<void()> waker) {
  std::unique_lock<std::mutex> hold(Shared().lock);
  const int32_t id = Shared().next++;
  if (Shared().woken) {
    hold.unlock();
    waker();
    return id;
  }
  Shared().wakers.emplace(id, std::move(waker));
  return id;
}

void EkInterrupt::RemoveWaker(int32_t id) {
  std::lock_guard<std::mutex> calling(Shared().calling);
  std::lock_guard<std::mutex> hold(Shared().lock);
  Shared().wakers.erase(id);
}

void EkInterrupt::TestPoint() {
  static TestPointSetting setting;
  if (setting.at <= 0 || ++setting.calls != setting.at) return;
  ekos::AppendToHostFile(setting.path, ekos::ProcessIdText() + "\n");
  std::unique_lock<std::mutex> hold(Shared().lock);
  Shared().changed.wait(hold, [] { return Shared().woken; });
}

EkInterruptibleWork::~EkInterruptibleWork() { Leave(); }

void EkInterruptibleWork::Enter() {
  if (entered_) return;
  uint32_t s = state.load();
  do {
    // The program is ending: the walk or the work being undone ends it.
    if ((s & kStop) != 0) Park();
  } while (!state.compare_exchange_weak(s, s + 1));
  entered_ = true;
}

void EkInterruptibleWork::Leave() {
  if (!entered_) return;
  entered_ = false;
  uint32_t s = 0;
  {
    // Under the lock, so that the walk waiting for the depth sees it fall.
    std::lock_guard<std::mutex> hold(Shared().lock);
    s = state.fetch_sub(1) - 1;
  }
  if ((s & kStop) == 0 || (s & kDepth) != 0) return;
  Shared().changed.notify_all();
  if ((s & kWalk) != 0) Park();
  EndCancelled();
}
