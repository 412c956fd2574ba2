// The window core: posting, sending, taking and dispatching messages, and timers.
#include "os/ek_os_window_core.h"

#include <algorithm>
#include <chrono>

namespace ekos {

using namespace wincore;

// ---------------------------------------------------------------- messages

bool PostMessage(Handle hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // Without a window the message goes to the calling thread's own queue and later comes out with a
  // null hwnd, which DispatchMessage ignores.
  if (!hwnd) return PostThreadMessage(GetCurrentThreadId(), message, wParam, lParam);
  Guard g;
  Window* w = Live(S(), hwnd);
  // A window that is being destroyed takes no new posts.
  if (!w || w->destroying) return false;
  PostLocked(S(), *w, message, wParam, lParam);
  return true;
}

bool PostThreadMessage(uint32_t threadId, uint32_t message, WPARAM wParam, LPARAM lParam) {
  Guard g;
  State& s = S();
  // The calling thread gets a queue on first use. Another thread must already have one, or the
  // post fails below, so a post can be refused if that thread has not yet touched its queue.
  if (threadId == GetCurrentThreadId()) QueueOf(s, threadId);
  auto it = s.queues.find(threadId);
  if (it == s.queues.end()) return false;
  it->second->posted.push_back({nullptr, message, wParam, lParam, 0, {}});
  // Notify raises the generation as well as waking the thread, so a GetMessage that has not yet
  // begun its wait also notices the post.
  it->second->Notify();
  return true;
}

void PostQuitMessage(int32_t exitCode) {
  Guard g;
  Queue& q = QueueOf(S(), GetCurrentThreadId());
  // Quitting is a flag and not a queued message. No wake is needed, since the thread that sets it
  // is the one that will next look at its queue.
  q.quit = true;
  q.quitCode = exitCode;
}

LRESULT SendMessage(Handle hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // The procedure is called directly on the calling thread, past the queues, and its result is
  // returned.
  return CallProc(hwnd, message, wParam, lParam);
}

bool PeekMessage(Msg* msg, Handle hwnd, uint32_t filterMin, uint32_t filterMax, uint32_t removeFlags) {
  if (!msg) return false;
  // Triggers run until none fires, so the input their actions give is already queued when the
  // message is taken.
  while (FireTrigger()) {
  }
  for (;;) {
    int32_t r = TakeMessage(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0);
    // A result of 2 means look again; a negative one means there is nothing to take. Zero counts
    // as a message here, while GetMessage hands it on to end the caller's loop.
    if (r == 2) continue;
    return r >= 0;
  }
}

int32_t GetMessage(Msg* msg, Handle hwnd, uint32_t filterMin, uint32_t filterMax) {
  if (!msg) return -1;
  if (hwnd && !IsWindow(hwnd)) return -1;
  for (;;) {
    // Read before the triggers are looked at: a trigger added after the look
    // (by another thread) changes it, so the wait below does not begin and
    // the next round fires the trigger.
    uint64_t generation = 0;
    std::function<void()> looked;
    {
      Guard g;
      generation = QueueOf(S(), GetCurrentThreadId()).generation;
      // The hook is copied under the lock and called below without it, so it may itself use
      // functions that take the lock.
      looked = S().triggersLooked;
    }
    while (FireTrigger()) {
    }
    if (looked) looked();
    int32_t r = TakeMessage(msg, hwnd, filterMin, filterMax, true);
    if (r == 2) continue;
    if (r >= 0) return r;
    // Nothing to take: wait for a post, the next timer or the watchdog.
    std::function<void(const std::string&)> failure;
    {
      Guard g;
      State& s = S();
      uint32_t thread = GetCurrentThreadId();
      Queue& q = QueueOf(s, thread);
      // Something changed since the generation was read, perhaps after TakeMessage found nothing.
      // Waiting now could miss it, so the round starts again.
      if (q.generation != generation) continue;
      // The earliest due time among this thread's timers. It stays at the maximum when there is
      // none or when timers are held.
      uint64_t nextDue = UINT64_MAX;
      for (const Timer& t : s.timers)
        if (t.thread == thread && !s.timersHeld) nextDue = std::min(nextDue, t.due);
      // Under the virtual clock a timer is never waited for: time jumps to it. With virtualNow at
      // 5000 and a timer due at 5250, the clock becomes 5250 and the next round can take the
      // timer. Other threads are woken because the time changed for them too.
      if (s.virtualClock && nextDue != UINT64_MAX) {
        if (nextDue > s.virtualNow) s.virtualNow = nextDue;
        WakeAll(s);
        continue;
      }
      using Clock = std::chrono::steady_clock;
      auto start = Clock::now();
      // The limit is counted from the start of this wait, so each wake-up begins a new one. A
      // watchdog of 0 ms means no limit.
      auto limit = s.watchdogMs ? start + std::chrono::milliseconds(s.watchdogMs) : Clock::time_point::max();
      auto until = limit;
      if (!s.virtualClock && nextDue != UINT64_MAX) {
        // Timer times are in RealNow's milliseconds and are turned into a point on the steady
        // clock: due 1500 at time 1470 waits 30 ms, and an overdue timer waits 0.
        uint64_t now = RealNow();
        auto timerAt = start + std::chrono::milliseconds(nextDue > now ? nextDue - now : 0);
        until = std::min(until, timerAt);
      }
      if (until == Clock::time_point::max()) {
        // The wait releases the lock while it sleeps, so other threads can post. A wake-up without
        // a change of generation is not counted and just leads to another round.
        q.wake.wait(g.lock);
        if (q.generation != generation) ++q.waitEnds.posted;
        continue;
      }
      q.wake.wait_until(g.lock, until);
      if (q.generation != generation) {
        ++q.waitEnds.posted;
        continue;
      }
      const auto now = Clock::now();
      // Before the watchdog's limit this was either the timer's time or a wake-up without cause;
      // only the first is counted. Both go round again, and TakeMessage decides whether a timer is
      // really due.
      if (now < limit) {
        if (now >= until) ++q.waitEnds.timer;
        continue;
      }
      // The watchdog: nothing arrived within its limit.
      ++q.waitEnds.watchdog;
      s.watchdogFired = true;
      failure = s.watchdogFailure;
    }
    std::string text = "GetMessage waited longer than the watchdog's limit with nothing to do";
    if (failure)
      failure(text);
    else
      std::fprintf(stderr, "window host: %s\n", text.c_str());
    *msg = Msg{nullptr, WM_QUIT, 0, 0, timeGetTime(), {}};
    // The caller's message loop ends as if the program had quit, so a stuck test finishes instead
    // of hanging.
    return 0;
  }
}

namespace {

char16_t CharOf(const Msg& m) {
  auto vk = static_cast<uint32_t>(m.wParam);
  auto bits = static_cast<uint64_t>(m.lParam);
  // A typed character travels in bits 32 to 47 of lParam and needs no key table.
  if (vk == VK_PACKET) return static_cast<char16_t>((bits >> 32) & 0xFFFF);
  bool shift = (bits >> kShiftBit) & 1, ctrl = (bits >> kControlBit) & 1;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives its control character: C gives 67 - 65 + 1 = 3. Without Ctrl, A
    // gives 65 with Shift and 65 + 32 = 97 without.
    if (ctrl) return static_cast<char16_t>(vk - 'A' + 1);
    return static_cast<char16_t>(shift ? vk : vk + 32);
  }
  if (vk >= '0' && vk <= '9') return static_cast<char16_t>(vk);
  switch (vk) {
    case VK_SPACE: return u' ';
    case VK_RETURN: return u'\r';
    case VK_ESCAPE: return 0x1B;
    case VK_BACK: return 0x08;
    case VK_TAB: return 0x09;
    default: return 0;
  }
}

}  // namespace

bool TranslateMessage(const Msg* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return false;
  Guard g;
  State& s = S();
  char16_t c = CharOf(*msg);
  // Keys without a character, such as the arrows, add nothing to the queue.
  if (!c) return false;
  uint32_t message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  // The character keeps its key's modifier state; the unit is in wParam.
  LPARAM l = static_cast<LPARAM>(static_cast<uint64_t>(msg->lParam) & ~(uint64_t{0xFFFF} << 32));
  // Characters have a queue of their own, apart from posted messages and input.
  QueueOf(s, GetCurrentThreadId()).translated.push_back({msg->hwnd, message, c, l, 0, {}});
  return true;
}

LRESULT DispatchMessage(const Msg* msg) {
  if (!msg || !msg->hwnd) return 0;
  WndProc proc;
  winhost::Backend* backend;
  {
    Guard g;
    Window* w = Live(S(), msg->hwnd);
    // Only the thread that owns the window may run its procedure from here. The window may also
    // have gone since the message was taken.
    if (!w || w->thread != GetCurrentThreadId()) return 0;
    proc = w->proc;
    backend = S().backend.get();
  }
  if (msg->message == winhost::kAnswerMessage) {  // the back end's, never the procedure's
    backend->Answer(msg->hwnd, msg->lParam);
    return 0;
  }
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

LRESULT DefWindowProc(Handle hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // Bit 29 of lParam says that Alt was down, so this is Alt+F4, which asks the window to close.
  if (message == WM_SYSKEYDOWN && wParam == VK_F4 && (lParam & (LPARAM{1} << 29))) {
    SendMessage(hwnd, WM_CLOSE, 0, 0);
  } else if (message == WM_PAINT) {
    // An empty paint still clears the update area; left set, it would keep asking for WM_PAINT.
    PaintStruct ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
  }
  return 0;
}

// ---------------------------------------------------------------- time

uint32_t timeGetTime() {
  Guard g;
  // The 64-bit time is cut to 32 bits, so the value wraps after about 49.7 days. It follows the
  // virtual clock when that is on.
  return static_cast<uint32_t>(Now(S()));
}

uintptr_t SetTimer(Handle hwnd, uintptr_t id, uint32_t periodMs, void*) {
  Guard g;
  State& s = S();
  uint32_t thread = GetCurrentThreadId();
  if (hwnd) {
    Window* w = Live(s, hwnd);
    if (!w) return 0;
    // A window's timer belongs to the window's thread, whichever thread sets it.
    thread = w->thread;
  }
  uint32_t period = std::max(periodMs, kMinimumTimerMs);
  uint64_t due = Now(s) + period;
  // Setting a timer that exists restarts it with the new period instead of adding a second.
  // Without a window the id counts only within the calling thread.
  for (Timer& t : s.timers)
    if (t.hwnd == hwnd && t.id == id && (hwnd || t.thread == thread)) {
      t.period = period;
      t.due = due;
      WakeThread(s, thread);
      return hwnd ? (id ? id : 1) : id;
    }
  // A new timer without a window gets an id from the core's counter, not the caller's, so the
  // caller must keep the returned id to kill it.
  if (!hwnd) id = s.nextTimerId++;
  s.timers.push_back({hwnd, id, thread, period, due});
  // A wait already under way was computed without this timer; waking the thread makes GetMessage
  // compute it again.
  WakeThread(s, thread);
  return hwnd ? (id ? id : 1) : id;
}

bool KillTimer(Handle hwnd, uintptr_t id) {
  Guard g;
  auto& t = S().timers;
  uint32_t thread = GetCurrentThreadId();
  auto it = std::find_if(t.begin(), t.end(),
                         [&](const Timer& x) { return x.hwnd == hwnd && x.id == id && (hwnd || x.thread == thread); });
  if (it == t.end()) return false;
  // No wake is needed: a wait that was timed for this timer ends at the old time, finds nothing
  // due and goes on.
  t.erase(it);
  return true;
}

}  // namespace ekos
