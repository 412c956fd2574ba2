// The window core shared by every host: windows and classes, per-thread
// queues, painting state, timers, focus, capture, monitors, dropped files and
// the script and test support. One lock guards all of it; window procedures,
// hooks and back-end calls run with the lock released.
#include "os/ek_os_window.h"

#include "os/ek_os_region.h"
#include "os/ek_os_window_backend.h"
#include "os/ek_os_window_script.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace ekos {
namespace {

using script::Action;
using script::Match;
using script::MessageBoxCall;

constexpr uint32_t kDoubleClickMs = 500;
constexpr int32_t kDoubleClickDistance = 4;
constexpr uint32_t kMinimumTimerMs = 10;
constexpr uint32_t kDefaultWatchdogMs = 10000;
constexpr int64_t kMaxSurfacePixels = int64_t{1} << 26;
// Key messages carry, above the Win32 bits of lParam, the UTF-16 unit of a
// typed character (bits 32-47) and the Shift and Ctrl state when the key went
// down, which TranslateMessage reads.
constexpr int kShiftBit = 48, kControlBit = 49;

struct Surface {
  std::mutex lock;
  std::vector<uint32_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
};

struct Window {
  Handle handle = nullptr;
  bool foreign = false;
  uint32_t thread = 0;
  std::u16string className;
  uint32_t classStyle = 0;
  WndProc proc = nullptr;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  Handle parent = nullptr;  // parent of a WS_CHILD window, else owner
  std::vector<Handle> children;  // topmost first
  int32_t x = 0, y = 0, width = 0, height = 0;  // relative to the parent for a child
  std::u16string text;
  std::string name;
  intptr_t userData = 0;
  uintptr_t id = 0;
  bool minimized = false;
  bool maximized = false;
  RECT restore;
  bool hasShape = false;
  Region shape;
  SIZE minimalSize{1, 1};
  SIZE maximalSize{INT32_MAX, INT32_MAX};
  WindowRole role = WindowRole::Normal;
  Handle roleOwner = nullptr;
  bool hasUpdate = false;
  bool erase = false;
  RECT update;
  bool destroying = false;
  std::shared_ptr<Surface> surface = std::make_shared<Surface>();
};

struct Queue {
  std::deque<Msg> sent, translated, posted, input;
  bool quit = false;
  int32_t quitCode = 0;
  uint64_t generation = 0;  // grows with every change that may give a message
  std::condition_variable wake;
  script::WaitEnds waitEnds;  // how this thread's waits in GetMessage ended
  void Notify() {
    ++generation;
    wake.notify_all();
  }
};

struct Timer {
  Handle hwnd;
  uintptr_t id;
  uint32_t thread;
  uint32_t period;
  uint64_t due;
};

struct Drop {
  std::vector<std::u16string> files;
  uint32_t unreadable = UINT32_MAX;
  POINT point;
};

struct Trigger {
  Match match;
  std::vector<Action> actions;
};

struct LastPress {
  Handle hwnd = nullptr;
  int button = -1;
  uint64_t time = 0;
  bool serverTime = false;  // time is the display server's clock, not the host's
  POINT point;
};

struct Call {
  Handle hwnd;
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
};
using Calls = std::vector<Call>;

struct State {
  std::mutex lock;
  std::unique_ptr<winhost::Backend> backend;
  std::map<Handle, std::unique_ptr<Window>> windows;
  std::vector<Handle> zorder;  // top-level windows, topmost first
  std::map<std::u16string, WndClass> classes;
  std::map<uint32_t, std::unique_ptr<Queue>> queues;
  std::vector<Timer> timers;
  std::map<Handle, Drop> drops;
  uintptr_t nextHandle = 0x10000;
  uintptr_t nextTimerId = 0x7F000000;
  Handle focus = nullptr, foreground = nullptr, capture = nullptr, tracking = nullptr;
  Handle cursorShape = nullptr;
  POINT cursor;
  bool keys[256] = {};
  bool virtualClock = false;
  uint64_t virtualNow = 0;
  bool timersHeld = false;  // no timer falls due while set
  std::vector<script::Monitor> monitors;
  std::atomic<double> scale{1.0};  // read without the lock
  std::vector<Trigger> triggers;
  std::vector<MessageBoxCall> boxes;
  int32_t boxAnswer = IDOK;
  std::function<int32_t(const MessageBoxCall&)> boxHook;
  std::function<bool(Handle, const std::string&, POINT*)> locator;
  uint32_t watchdogMs = 0;
  std::function<void(const std::string&)> watchdogFailure;
  bool watchdogFired = false;
  bool clickActivates = true;
  LastPress lastPress;
  WindowDcMaker dcMaker = nullptr;
  WindowDcReleaser dcReleaser = nullptr;
  IconLoader iconLoader = nullptr;
  std::map<std::pair<Handle, uintptr_t>, Handle> icons;  // loaded icons, shared
};

State& S() {
  static State* state = new State;  // lives to the process's end: threads may still post
  return *state;
}

std::vector<script::Monitor> DefaultMonitors() {
  script::Monitor m;
  m.rect = {0, 0, 1920, 1080};
  m.work = {0, 0, 1920, 1040};
  m.primary = true;
  return {m};
}

// The back end's desktop, else the default one.
std::vector<script::Monitor> HostMonitors(State& s) {
  std::vector<script::Monitor> m = s.backend->Monitors();
  return m.empty() ? DefaultMonitors() : m;
}

size_t MonitorIndex(State& s, POINT p, uint32_t flags) {
  const auto& m = s.monitors;
  for (size_t i = 0; i < m.size(); ++i) {
    const RECT& r = m[i].rect;
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return i;
  }
  if (flags == MONITOR_DEFAULTTONULL) return SIZE_MAX;
  size_t best = 0;
  int64_t bestDistance = INT64_MAX;
  for (size_t i = 0; i < m.size(); ++i) {
    if (flags == MONITOR_DEFAULTTOPRIMARY) {
      if (m[i].primary) return i;
      continue;
    }
    const RECT& r = m[i].rect;
    int64_t dx = std::max<int64_t>({int64_t{r.left} - p.x, 0, int64_t{p.x} - (r.right - 1)});
    int64_t dy = std::max<int64_t>({int64_t{r.top} - p.y, 0, int64_t{p.y} - (r.bottom - 1)});
    if (dx * dx + dy * dy < bestDistance) {
      bestDistance = dx * dx + dy * dy;
      best = i;
    }
  }
  return best;
}

bool InstallLocked(State& s, const std::string& kind, std::string* error) {
  if (s.backend) {
    if (s.backend->Kind() == kind) return true;
    if (error) *error = "the " + s.backend->Kind() + " window host is already installed";
    return false;
  }
  s.backend = winhost::MakeBackend(kind, error);
  if (!s.backend) return false;
  if (s.monitors.empty()) s.monitors = HostMonitors(s);
  s.scale.store(s.backend->Scale());
  return true;
}

// The lock, with the host chosen from the environment on first use.
struct Guard {
  std::unique_lock<std::mutex> lock;
  Guard() : lock(S().lock) {
    State& s = S();
    if (s.backend) return;
    const char* env = std::getenv("EK_WINDOW_HOST");
    const char* display = std::getenv("DISPLAY");
    std::string kind = env && *env ? env : (display && *display ? "x11" : "headless");
    std::string error;
    if (!InstallLocked(s, kind, &error)) {
      std::fprintf(stderr, "window host: %s\n", error.c_str());
      std::exit(-1);
    }
  }
};

uint32_t& ThreadIdSlot() {
  static std::atomic<uint32_t> next{1};
  thread_local uint32_t id = next.fetch_add(1);
  return id;
}

uint64_t RealNow() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint64_t Now(const State& s) { return s.virtualClock ? s.virtualNow : RealNow(); }

Window* Find(State& s, Handle h) {
  auto it = s.windows.find(h);
  return it == s.windows.end() ? nullptr : it->second.get();
}

Window* Live(State& s, Handle h) {
  Window* w = Find(s, h);
  return w && !w->foreign ? w : nullptr;
}

Queue& QueueOf(State& s, uint32_t thread) {
  auto& q = s.queues[thread];
  if (!q) q = std::make_unique<Queue>();
  return *q;
}

void WakeThread(State& s, uint32_t thread) {
  auto it = s.queues.find(thread);
  if (it != s.queues.end()) it->second->Notify();
}

void WakeAll(State& s) {
  for (auto& q : s.queues) q.second->Notify();
}

bool IsChildWindow(const Window& w) { return (w.style & WS_CHILD) && w.parent; }

Handle Root(State& s, Handle h) {
  Window* w = Find(s, h);
  while (w && IsChildWindow(*w)) {
    Window* p = Find(s, w->parent);
    if (!p) break;
    w = p;
  }
  return w ? w->handle : nullptr;
}

bool IsWithin(State& s, Handle h, Handle ancestor) {
  for (Window* w = Find(s, h); w; w = IsChildWindow(*w) ? Find(s, w->parent) : nullptr)
    if (w->handle == ancestor) return true;
  return false;
}

bool Visible(State& s, const Window& w) {
  for (const Window* v = &w; v; v = IsChildWindow(*v) ? Find(s, v->parent) : nullptr)
    if (!(v->style & WS_VISIBLE)) return false;
  return true;
}

POINT Origin(State& s, const Window& w) {
  POINT p{w.x, w.y};
  if (IsChildWindow(w))
    if (Window* parent = Find(s, w.parent)) {
      POINT o = Origin(s, *parent);
      p.x += o.x;
      p.y += o.y;
    }
  return p;
}

bool Hits(State& s, const Window& w, POINT p) {
  if (!(w.style & WS_VISIBLE) || w.minimized) return false;
  POINT o = Origin(s, w);
  int32_t x = p.x - o.x, y = p.y - o.y;
  if (x < 0 || y < 0 || x >= w.width || y >= w.height) return false;
  return !w.hasShape || w.shape.Contains(x, y);
}

Handle Deepest(State& s, Window& w, POINT p) {
  for (Handle c : w.children)
    if (Window* cw = Find(s, c); cw && Hits(s, *cw, p)) return Deepest(s, *cw, p);
  return w.handle;
}

Handle HitTest(State& s, POINT p) {
  for (Handle h : s.zorder)
    if (Window* w = Find(s, h); w && Hits(s, *w, p)) return Deepest(s, *w, p);
  return nullptr;
}

// The window of ours under the pointer: none over a foreign window.
Handle HitOurs(State& s, POINT p) {
  Handle h = HitTest(s, p);
  return Live(s, h) ? h : nullptr;
}

bool OwnedBy(State& s, const Window& w, Handle owner) {
  for (const Window* v = &w; v && !IsChildWindow(*v) && v->parent;) {
    if (v->parent == owner) return true;
    v = Find(s, v->parent);
  }
  return false;
}

// Moves a top-level window to the top, its owned windows above it.
void Raise(State& s, Handle h) {
  auto& z = s.zorder;
  auto it = std::find(z.begin(), z.end(), h);
  if (it == z.end()) return;
  z.erase(it);
  std::vector<Handle> owned;
  for (auto i = z.begin(); i != z.end();) {
    Window* w = Find(s, *i);
    if (w && OwnedBy(s, *w, h)) {
      owned.push_back(*i);
      i = z.erase(i);
    } else {
      ++i;
    }
  }
  z.insert(z.begin(), h);
  z.insert(z.begin(), owned.begin(), owned.end());
}

// Places a window by its relation: in its parent's children, or among the
// top-level windows above its owner.
void Unlink(State& s, Window& w) {
  auto& z = s.zorder;
  z.erase(std::remove(z.begin(), z.end(), w.handle), z.end());
  for (auto& entry : s.windows) {
    auto& c = entry.second->children;
    c.erase(std::remove(c.begin(), c.end(), w.handle), c.end());
  }
}

void Link(State& s, Window& w) {
  Unlink(s, w);
  if (IsChildWindow(w)) {
    if (Window* p = Find(s, w.parent)) {
      p->children.insert(p->children.begin(), w.handle);
      return;
    }
  }
  s.zorder.insert(s.zorder.begin(), w.handle);
}

void SetFocusLocked(State& s, Handle h, Calls& calls) {
  Handle old = s.focus;
  if (old == h) return;
  s.focus = h;
  if (old && Live(s, old)) calls.push_back({old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0});
  if (h) calls.push_back({h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0});
}

void ActivateLocked(State& s, Handle h, Calls& calls) {
  Handle root = Root(s, h);
  Window* w = Find(s, root);
  if (!w) return;
  Raise(s, root);
  s.foreground = root;
  if (w->foreign) {
    SetFocusLocked(s, nullptr, calls);
    return;
  }
  if (!s.focus || Root(s, s.focus) != root) SetFocusLocked(s, root, calls);
}

void ReleaseCaptureLocked(State& s, Calls& calls) {
  if (!s.capture) return;
  Handle old = s.capture;
  s.capture = nullptr;
  calls.push_back({old, WM_CAPTURECHANGED, 0, 0});
}

void AllocateSurface(Window& w) {
  auto surface = std::make_shared<Surface>();
  int64_t pixels = int64_t{std::max(w.width, 0)} * std::max(w.height, 0);
  if (pixels > 0 && pixels <= kMaxSurfacePixels) {
    surface->width = w.width;
    surface->height = w.height;
    surface->pixels.assign(static_cast<size_t>(pixels), 0);
  }
  w.surface = std::move(surface);
}

void InvalidateLocked(State& s, Window& w, const RECT* r, bool erase) {
  RECT area{0, 0, w.width, w.height};
  if (r) {
    area.left = std::max(area.left, r->left);
    area.top = std::max(area.top, r->top);
    area.right = std::min(area.right, r->right);
    area.bottom = std::min(area.bottom, r->bottom);
  }
  if (area.right <= area.left || area.bottom <= area.top) return;
  if (w.hasUpdate) {
    w.update.left = std::min(w.update.left, area.left);
    w.update.top = std::min(w.update.top, area.top);
    w.update.right = std::max(w.update.right, area.right);
    w.update.bottom = std::max(w.update.bottom, area.bottom);
  } else {
    w.update = area;
    w.hasUpdate = true;
  }
  w.erase = w.erase || erase;
  WakeThread(s, w.thread);
}

// Moves and sizes; WM_SIZE for a new size (SIZE_RESTORED unless said otherwise).
void PlaceLocked(State& s, Window& w, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags,
                 Calls& calls, WPARAM sizeKind = SIZE_RESTORED) {
  if (!(flags & SWP_NOMOVE)) {
    w.x = x;
    w.y = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width != w.width || height != w.height) {
      w.width = width;
      w.height = height;
      AllocateSurface(w);
      w.hasUpdate = false;
      InvalidateLocked(s, w, nullptr, true);
      calls.push_back({w.handle, WM_SIZE, sizeKind, MakeLParam(width, height)});
    }
  }
  if (!(flags & SWP_NOZORDER) && !IsChildWindow(w)) Raise(s, w.handle);
}

// Deliver runs calls in order: on the owner thread the procedure runs at once,
// for any other thread the call is queued ahead of its posted messages.
void Deliver(const Calls& calls);

LRESULT CallProc(Handle hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  WndProc proc = nullptr;
  {
    Guard g;
    State& s = S();
    Window* w = Live(s, hwnd);
    if (!w) return 0;
    if (w->thread != GetCurrentThreadId()) {
      Queue& q = QueueOf(s, w->thread);
      q.sent.push_back({hwnd, message, wParam, lParam, 0, {}});
      q.Notify();
      return 0;
    }
    proc = w->proc;
  }
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

void Deliver(const Calls& calls) {
  for (const Call& c : calls) CallProc(c.hwnd, c.message, c.wParam, c.lParam);
}

void Changed(Handle h) {
  winhost::Backend* b;
  {
    Guard g;
    b = S().backend.get();
  }
  b->WindowChanged(h);
}

WPARAM MouseKeys(const State& s) {
  WPARAM k = 0;
  if (s.keys[VK_LBUTTON]) k |= MK_LBUTTON;
  if (s.keys[VK_RBUTTON]) k |= MK_RBUTTON;
  if (s.keys[VK_MBUTTON]) k |= MK_MBUTTON;
  if (s.keys[VK_SHIFT]) k |= MK_SHIFT;
  if (s.keys[VK_CONTROL]) k |= MK_CONTROL;
  return k;
}

void PostInput(State& s, Handle h, uint32_t message, WPARAM wParam, LPARAM lParam) {
  Window* w = Live(s, h);
  if (!w) return;
  Queue& q = QueueOf(s, w->thread);
  q.input.push_back({h, message, wParam, lParam, 0, {}});
  q.Notify();
}

void PostLocked(State& s, Window& w, uint32_t message, WPARAM wParam, LPARAM lParam) {
  Queue& q = QueueOf(s, w.thread);
  q.posted.push_back({w.handle, message, wParam, lParam, 0, {}});
  q.Notify();
}

LPARAM ClientParam(State& s, Handle h, POINT screen) {
  Window* w = Find(s, h);
  POINT o = w ? Origin(s, *w) : POINT{};
  return MakeLParam(screen.x - o.x, screen.y - o.y);
}

// Pointer moves: mouse leave for a tracked window the pointer left, then the move.
void MoveLocked(State& s, POINT p) {
  s.cursor = p;
  Handle under = HitOurs(s, p);
  if (s.tracking && !IsWithin(s, under, s.tracking)) {
    if (Window* t = Live(s, s.tracking)) PostLocked(s, *t, WM_MOUSELEAVE, 0, 0);
    s.tracking = nullptr;
  }
  Handle target = s.capture ? s.capture : under;
  if (target) PostInput(s, target, WM_MOUSEMOVE, MouseKeys(s), ClientParam(s, target, p));
}

// Removes everything the window left in queues, timers and drops.
void PurgeLocked(State& s, Window& w) {
  auto& q = QueueOf(s, w.thread);
  auto drop = [&](std::deque<Msg>& d) {
    for (auto it = d.begin(); it != d.end();) {
      if (it->hwnd == w.handle) {
        if (it->message == WM_DROPFILES) s.drops.erase(reinterpret_cast<Handle>(it->wParam));
        it = d.erase(it);
      } else {
        ++it;
      }
    }
  };
  drop(q.sent);
  drop(q.translated);
  drop(q.posted);
  drop(q.input);
  auto& t = s.timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == w.handle; }), t.end());
  if (s.focus == w.handle) s.focus = nullptr;
  if (s.foreground == w.handle) s.foreground = nullptr;
  if (s.capture == w.handle) s.capture = nullptr;
  if (s.tracking == w.handle) s.tracking = nullptr;
  if (s.lastPress.hwnd == w.handle) s.lastPress.hwnd = nullptr;
}

// Removes a window and its children from the tables.
void EraseLocked(State& s, Handle h) {
  Window* w = Find(s, h);
  if (!w) return;
  std::vector<Handle> children = w->children;
  for (Handle c : children) EraseLocked(s, c);
  PurgeLocked(s, *w);
  Unlink(s, *w);
  s.windows.erase(h);
}

bool Matches(State& s, const Msg& m, Handle filter, uint32_t minMsg, uint32_t maxMsg) {
  if (filter && !IsWithin(s, m.hwnd, filter)) return false;
  if (minMsg == 0 && maxMsg == 0) return true;
  return m.message >= minMsg && m.message <= maxMsg;
}

bool TakeFrom(State& s, std::deque<Msg>& d, Msg* out, Handle filter, uint32_t minMsg, uint32_t maxMsg, bool remove) {
  for (auto it = d.begin(); it != d.end(); ++it)
    if (Matches(s, *it, filter, minMsg, maxMsg)) {
      *out = *it;
      if (remove) d.erase(it);
      return true;
    }
  return false;
}

// Fires the first trigger whose window of this thread shows; false when none did.
bool FireTrigger() {
  Handle target = nullptr;
  std::vector<Action> actions;
  {
    Guard g;
    State& s = S();
    uint32_t thread = GetCurrentThreadId();
    for (size_t t = 0; t < s.triggers.size() && !target; ++t) {
      for (Handle h : s.zorder) {
        Window* w = Live(s, h);
        if (!w || w->thread != thread || !(w->style & WS_VISIBLE)) continue;
        const Match& m = s.triggers[t].match;
        if (!m.name.empty() && m.name != w->name) continue;
        if (!m.caption.empty() && m.caption != w->text) continue;
        if (!m.className.empty() && m.className != w->className) continue;
        target = h;
        actions = std::move(s.triggers[t].actions);
        s.triggers.erase(s.triggers.begin() + static_cast<std::ptrdiff_t>(t));
        break;
      }
    }
  }
  if (!target) return false;
  auto centre = [&] {
    RECT r;
    GetWindowRect(target, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  auto focus = [&] {
    Handle f = GetFocus();
    Guard g;
    if (f && IsWithin(S(), f, target)) return;
    Calls calls;
    ActivateLocked(S(), target, calls);
    g.lock.unlock();
    Deliver(calls);
  };
  for (const Action& a : actions) {
    switch (a.kind) {
      case Action::ClickControl: {
        std::function<bool(Handle, const std::string&, POINT*)> locator;
        {
          Guard g;
          locator = S().locator;
        }
        POINT p;
        if (locator && locator(target, a.control, &p)) {
          ClientToScreen(target, &p);
        } else {
          p = centre();
        }
        script::Move(p.x, p.y);
        script::Click(script::Left);
        break;
      }
      case Action::Enter: focus(); script::KeyPress(VK_RETURN); break;
      case Action::Escape: focus(); script::KeyPress(VK_ESCAPE); break;
      case Action::Close: PostMessage(target, WM_CLOSE, 0, 0); break;
      case Action::Type: focus(); script::Text(a.text); break;
      case Action::AdvanceClock: script::Advance(a.ms); break;
      case Action::Drop: script::DropFiles(centre(), a.files); break;
      case Action::Run:
        if (a.run) a.run(target);
        break;
    }
  }
  return true;
}

// One attempt to take a message for the calling thread. 1 message, 0 quit,
// -1 nothing, 2 a sent message was run (try again).
int32_t TakeMessage(Msg* msg, Handle filter, uint32_t minMsg, uint32_t maxMsg, bool remove,
                    uint64_t* generation = nullptr) {
  Call sent{};
  WndProc proc = nullptr;
  {
    Guard g;
    State& s = S();
    uint32_t thread = GetCurrentThreadId();
    Queue& q = QueueOf(s, thread);
    if (generation) *generation = q.generation;
    uint64_t now = Now(s);
    auto stamp = [&](int32_t result) {
      msg->time = static_cast<uint32_t>(now);
      msg->pt = s.cursor;
      return result;
    };
    if (!q.sent.empty()) {
      Msg m = q.sent.front();
      q.sent.pop_front();
      Window* w = Live(s, m.hwnd);
      if (w) {
        proc = w->proc;
        sent = {m.hwnd, m.message, m.wParam, m.lParam};
      }
    } else {
      if (TakeFrom(s, q.translated, msg, filter, minMsg, maxMsg, remove) ||
          TakeFrom(s, q.posted, msg, filter, minMsg, maxMsg, remove) ||
          TakeFrom(s, q.input, msg, filter, minMsg, maxMsg, remove))
        return stamp(1);
      if (q.quit) {
        *msg = Msg{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, 0, {}};
        if (remove) q.quit = false;
        return stamp(0);
      }
      for (auto& entry : s.windows) {
        Window& w = *entry.second;
        if (w.foreign || w.thread != thread || !w.hasUpdate || !Visible(s, w)) continue;
        Msg m{w.handle, WM_PAINT, 0, 0, 0, {}};
        if (!Matches(s, m, filter, minMsg, maxMsg)) continue;
        *msg = m;
        return stamp(1);
      }
      Timer* due = nullptr;
      for (Timer& t : s.timers) {
        if (s.timersHeld || t.thread != thread || t.due > now) continue;
        Msg m{t.hwnd, WM_TIMER, t.id, 0, 0, {}};
        if (!Matches(s, m, filter, minMsg, maxMsg)) continue;
        if (!due || t.due < due->due) due = &t;
      }
      if (due) {
        *msg = Msg{due->hwnd, WM_TIMER, due->id, 0, 0, {}};
        if (remove) due->due = now + due->period;
        return stamp(1);
      }
      return -1;
    }
  }
  if (proc) proc(sent.hwnd, sent.message, sent.wParam, sent.lParam);
  return 2;
}

}  // namespace

// ---------------------------------------------------------------- host choice

bool InstallWindowHost(const std::string& kind, std::string* error) {
  std::lock_guard<std::mutex> g(S().lock);
  return InstallLocked(S(), kind, error);
}

std::string WindowHostKind() {
  Guard g;
  return S().backend->Kind();
}

uint32_t GetCurrentThreadId() { return ThreadIdSlot(); }

// ---------------------------------------------------------------- classes

uint16_t RegisterClass(const WndClass& wc) {
  if (!wc.className || !*wc.className || !wc.proc) return 0;
  Guard g;
  State& s = S();
  std::u16string name = wc.className;
  if (s.classes.count(name)) return 0;
  s.classes[name] = wc;
  s.classes[name].className = nullptr;
  return static_cast<uint16_t>(0xC000 + s.classes.size());
}

bool UnregisterClass(const char16_t* className, Handle) {
  if (!className) return false;
  Guard g;
  return S().classes.erase(className) > 0;
}

void SetIconLoader(IconLoader loader) {
  std::lock_guard<std::mutex> g(S().lock);  // installs no host: a program without windows may call it
  S().iconLoader = loader;
  S().icons.clear();
}

Handle LoadIcon(Handle instance, uintptr_t resourceId) {
  static std::mutex loading;  // one load of an icon, however many threads ask
  std::lock_guard<std::mutex> one(loading);
  IconLoader loader;
  {
    Guard g;
    State& s = S();
    auto it = s.icons.find({instance, resourceId});
    if (it != s.icons.end()) return it->second;
    loader = s.iconLoader;
  }
  Handle icon = loader ? loader(instance, resourceId) : nullptr;
  Guard g;
  State& s = S();
  if (icon && s.iconLoader == loader) s.icons[{instance, resourceId}] = icon;
  return icon;
}

// ---------------------------------------------------------------- windows

Handle CreateWindowEx(uint32_t exStyle, const char16_t* className, const char16_t* title, uint32_t style,
                      int32_t x, int32_t y, int32_t width, int32_t height, Handle parent, uintptr_t id,
                      Handle instance, void* createParam) {
  Handle h;
  winhost::Backend* backend;
  {
    Guard g;
    State& s = S();
    if (!className) return nullptr;
    auto cls = s.classes.find(className);
    if (cls == s.classes.end()) return nullptr;
    if (parent && !Find(s, parent)) return nullptr;
    if ((style & WS_CHILD) && !parent) return nullptr;
    auto w = std::make_unique<Window>();
    h = reinterpret_cast<Handle>(s.nextHandle);
    s.nextHandle += 0x10;
    w->handle = h;
    w->thread = GetCurrentThreadId();
    QueueOf(s, w->thread);
    w->className = className;
    w->classStyle = cls->second.style;
    w->proc = cls->second.proc;
    w->style = style;
    w->exStyle = exStyle;
    w->parent = (style & WS_CHILD) ? parent : Root(s, parent);
    w->x = x;
    w->y = y;
    w->width = std::max(width, 0);
    w->height = std::max(height, 0);
    w->id = id;
    if (title) w->text = title;
    w->restore = {0, 0, 0, 0};
    AllocateSurface(*w);
    Window& ref = *w;
    s.windows[h] = std::move(w);
    Link(s, ref);
    if (style & WS_VISIBLE) InvalidateLocked(s, ref, nullptr, true);
    backend = s.backend.get();
  }
  backend->WindowCreated(h);
  CreateStruct cs{createParam, instance, id, parent, height, width, y, x, style, title, className, exStyle};
  if (CallProc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    {
      Guard g;
      EraseLocked(S(), h);
    }
    backend->WindowDestroyed(h);
    return nullptr;
  }
  return h;
}

bool DestroyWindow(Handle hwnd) {
  std::vector<Handle> owned;
  Calls calls;
  {
    Guard g;
    State& s = S();
    Window* w = Live(s, hwnd);
    if (!w || w->thread != GetCurrentThreadId() || w->destroying) return false;
    w->destroying = true;
    for (Handle h : s.zorder)
      if (Window* o = Find(s, h); o && !o->foreign && !IsChildWindow(*o) && o->parent == hwnd) owned.push_back(h);
  }
  for (Handle o : owned) DestroyWindow(o);
  std::vector<Handle> subtree;
  {
    Guard g;
    State& s = S();
    Window* w = Live(s, hwnd);
    if (!w) return false;
    if (s.focus && IsWithin(s, s.focus, hwnd)) SetFocusLocked(s, nullptr, calls);
    if (s.capture && IsWithin(s, s.capture, hwnd)) ReleaseCaptureLocked(s, calls);
    if (s.foreground == hwnd) s.foreground = nullptr;
    w->style &= ~WS_VISIBLE;
    // WM_DESTROY goes to the window first, then to its children.
    std::vector<Handle> pending{hwnd};
    while (!pending.empty()) {
      Handle h = pending.front();
      pending.erase(pending.begin());
      subtree.push_back(h);
      if (Window* x = Find(s, h)) pending.insert(pending.end(), x->children.begin(), x->children.end());
    }
    for (Handle h : subtree) calls.push_back({h, WM_DESTROY, 0, 0});
  }
  Deliver(calls);
  winhost::Backend* backend;
  {
    Guard g;
    EraseLocked(S(), hwnd);
    backend = S().backend.get();
  }
  for (Handle h : subtree) backend->WindowDestroyed(h);
  return true;
}

bool IsWindow(Handle hwnd) {
  winhost::Backend* backend;
  {
    Guard g;
    if (Find(S(), hwnd)) return true;
    backend = S().backend.get();
  }
  return hwnd && backend->ForeignWindow(hwnd, nullptr);
}

Handle SetParent(Handle hwnd, Handle parent) {
  Handle old;
  {
    Guard g;
    State& s = S();
    Window* w = Live(s, hwnd);
    if (!w || (parent && (!Find(s, parent) || IsWithin(s, parent, hwnd)))) return nullptr;
    old = w->parent;
    w->parent = parent && !(w->style & WS_CHILD) ? Root(s, parent) : parent;
    Link(s, *w);
  }
  Changed(hwnd);
  return old;
}

Handle GetParent(Handle hwnd) {
  Guard g;
  Window* w = Find(S(), hwnd);
  return w ? w->parent : nullptr;
}

intptr_t GetWindowLongPtr(Handle hwnd, int32_t index) {
  Guard g;
  Window* w = Find(S(), hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<intptr_t>(w->proc);
    case GWLP_HWNDPARENT: return reinterpret_cast<intptr_t>(w->parent);
    case GWLP_ID: return static_cast<intptr_t>(w->id);
    case GWL_STYLE: return static_cast<int32_t>(w->style);
    case GWL_EXSTYLE: return static_cast<int32_t>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: return 0;
  }
}

intptr_t SetWindowLongPtr(Handle hwnd, int32_t index, intptr_t value) {
  intptr_t old = 0;
  {
    Guard g;
    State& s = S();
    Window* w = Live(s, hwnd);
    if (!w) return 0;
    switch (index) {
      case GWLP_WNDPROC:
        old = reinterpret_cast<intptr_t>(w->proc);
        w->proc = reinterpret_cast<WndProc>(value);
        return old;
      case GWLP_ID:
        old = static_cast<intptr_t>(w->id);
        w->id = static_cast<uintptr_t>(value);
        return old;
      case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
      case GWL_EXSTYLE:
        old = static_cast<int32_t>(w->exStyle);
        w->exStyle = static_cast<uint32_t>(value);
        break;
      case GWLP_HWNDPARENT:
        old = reinterpret_cast<intptr_t>(w->parent);
        if (!IsChildWindow(*w)) w->parent = Root(s, reinterpret_cast<Handle>(value));
        return old;
      case GWL_STYLE: {
        old = static_cast<int32_t>(w->style);
        bool wasChild = IsChildWindow(*w);
        w->style = static_cast<uint32_t>(value);
        if (wasChild != IsChildWindow(*w)) Link(s, *w);
        break;
      }
      default: return 0;
    }
  }
  Changed(hwnd);
  return old;
}

uint32_t GetWindowThreadId(Handle hwnd) {
  Guard g;
  Window* w = Find(S(), hwnd);
  return w ? w->thread : 0;
}

bool IsWindowVisible(Handle hwnd) {
  Guard g;
  Window* w = Find(S(), hwnd);
  return w && Visible(S(), *w);
}

bool IsIconic(Handle hwnd) {
  Guard g;
  Window* w = Find(S(), hwnd);
  return w && w->minimized;
}

bool IsZoomed(Handle hwnd) {
  Guard g;
  Window* w = Find(S(), hwnd);
  return w && w->maximized;
}

bool ShowWindow(Handle hwnd, int32_t command) {
  bool wasVisible;
  Calls calls;
  {
    Guard g;
    State& s = S();
    Window* w = Live(s, hwnd);
    if (!w) return false;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    bool topLevel = !IsChildWindow(*w);
    if (command == SW_HIDE) {
      w->style &= ~WS_VISIBLE;
      if (s.focus && IsWithin(s, s.focus, hwnd)) SetFocusLocked(s, nullptr, calls);
      if (s.foreground == hwnd) s.foreground = nullptr;
    } else {
      w->style |= WS_VISIBLE;
      if (!wasVisible) InvalidateLocked(s, *w, nullptr, true);
      bool activate = topLevel && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
      if (command == SW_MINIMIZE) {
        activate = false;
        if (!w->minimized) {
          w->minimized = true;
          calls.push_back({hwnd, WM_SIZE, SIZE_MINIMIZED, 0});
          if (s.focus && IsWithin(s, s.focus, hwnd)) SetFocusLocked(s, nullptr, calls);
          if (s.foreground == hwnd) s.foreground = nullptr;
        }
      } else if (command == SW_MAXIMIZE) {
        if (w->minimized) w->minimized = false;
        if (!w->maximized) {
          w->maximized = true;
          w->restore = {w->x, w->y, w->x + w->width, w->y + w->height};
          POINT o = Origin(s, *w);
          size_t m = MonitorIndex(s, POINT{o.x + w->width / 2, o.y + w->height / 2}, MONITOR_DEFAULTTONEAREST);
          RECT work = s.monitors[m].work;
          PlaceLocked(s, *w, work.left, work.top, work.right - work.left, work.bottom - work.top,
                      SWP_NOZORDER, calls, SIZE_MAXIMIZED);
        }
      } else if (command == SW_SHOWNORMAL || command == SW_RESTORE || command == SW_SHOWNOACTIVATE) {
        if (w->minimized) {
          w->minimized = false;
          calls.push_back({hwnd, WM_SIZE, SIZE_RESTORED, MakeLParam(w->width, w->height)});
        } else if (w->maximized) {
          w->maximized = false;
          RECT r = w->restore;
          PlaceLocked(s, *w, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER, calls);
        }
      }
      if (activate) ActivateLocked(s, hwnd, calls);
    }
  }
  Deliver(calls);
  Changed(hwnd);
  return wasVisible;
}

bool SetWindowPos(Handle hwnd, Handle, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
  {
    Calls calls;
    {
      Guard g;
      Window* w = Live(S(), hwnd);
      if (!w) return false;
      PlaceLocked(S(), *w, x, y, width, height, flags, calls);
    }
    Deliver(calls);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  Changed(hwnd);
  return true;
}

bool MoveWindow(Handle hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool GetWindowRect(Handle hwnd, RECT* rect) {
  Guard g;
  Window* w = Find(S(), hwnd);
  if (!w || !rect) return false;
  POINT o = Origin(S(), *w);
  *rect = {o.x, o.y, o.x + w->width, o.y + w->height};
  return true;
}

bool GetClientRect(Handle hwnd, RECT* rect) {
  Guard g;
  Window* w = Find(S(), hwnd);
  if (!w || !rect) return false;
  *rect = {0, 0, w->width, w->height};
  return true;
}

bool SetWindowText(Handle hwnd, const char16_t* text) {
  {
    Guard g;
    Window* w = Find(S(), hwnd);
    if (!w) return false;
    w->text = text ? text : u"";
  }
  Changed(hwnd);
  return true;
}

namespace {

// The text of a window of the core, or of another program's window the back end knows.
std::u16string TextOf(Handle hwnd) {
  winhost::Backend* backend;
  {
    Guard g;
    if (Window* w = Find(S(), hwnd)) return w->text;
    backend = S().backend.get();
  }
  std::u16string text;
  if (!hwnd || !backend->ForeignWindow(hwnd, &text)) text.clear();
  return text;
}

}  // namespace

int32_t GetWindowText(Handle hwnd, char16_t* buffer, int32_t capacity) {
  if (!buffer || capacity <= 0) return 0;
  std::u16string text = TextOf(hwnd);
  auto n = static_cast<int32_t>(std::min<size_t>(text.size(), static_cast<size_t>(capacity - 1)));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

int32_t GetWindowTextLength(Handle hwnd) { return static_cast<int32_t>(TextOf(hwnd).size()); }

bool SetWindowRgn(Handle hwnd, const Region* region, bool redraw) {
  {
    Guard g;
    Window* w = Find(S(), hwnd);
    if (!w) return false;
    w->hasShape = region != nullptr;
    w->shape = region ? *region : Region();
    if (redraw) InvalidateLocked(S(), *w, nullptr, true);
  }
  Changed(hwnd);
  return true;
}

bool SetWindowSizeLimits(Handle hwnd, SIZE minimal, SIZE maximal) {
  minimal = {std::max(minimal.cx, 1), std::max(minimal.cy, 1)};
  maximal = {std::max(maximal.cx, 1), std::max(maximal.cy, 1)};
  {
    Guard g;
    Window* w = Live(S(), hwnd);
    if (!w) return false;
    if (w->minimalSize.cx == minimal.cx && w->minimalSize.cy == minimal.cy && w->maximalSize.cx == maximal.cx &&
        w->maximalSize.cy == maximal.cy)
      return true;
    w->minimalSize = minimal;
    w->maximalSize = maximal;
  }
  Changed(hwnd);
  return true;
}

bool SetWindowRole(Handle hwnd, WindowRole role, Handle owner) {
  {
    Guard g;
    Window* w = Live(S(), hwnd);
    if (!w) return false;
    if (w->role == role && w->roleOwner == owner) return true;
    w->role = role;
    w->roleOwner = owner;
  }
  Changed(hwnd);
  return true;
}

bool BeginWindowMove(Handle hwnd) {
  winhost::Backend* backend;
  POINT at;
  {
    Guard g;
    State& s = S();
    Window* w = Live(s, hwnd);
    if (!w || IsChildWindow(*w)) return false;
    backend = s.backend.get();
    at = s.cursor;
  }
  if (!backend->BeginMove(hwnd, at)) return false;
  ReleaseCapture();
  Guard g;
  S().keys[VK_LBUTTON] = false;
  return true;
}

WindowRole GetWindowRole(Handle hwnd, Handle* owner) {
  Guard g;
  Window* w = Find(S(), hwnd);
  if (owner) *owner = w ? w->roleOwner : nullptr;
  return w ? w->role : WindowRole::Normal;
}

bool GetWindowSizeLimits(Handle hwnd, SIZE* minimal, SIZE* maximal) {
  Guard g;
  Window* w = Live(S(), hwnd);
  if (!w) return false;
  *minimal = w->minimalSize;
  *maximal = w->maximalSize;
  return true;
}

namespace winhost {

bool WindowShape(Handle hwnd, Region* region) {
  Guard g;
  Window* w = Live(S(), hwnd);
  if (!w || !w->hasShape) return false;
  *region = w->shape;
  return true;
}

Handle WindowIcon(Handle hwnd) {
  Guard g;
  State& s = S();
  Window* w = Live(s, hwnd);
  if (!w) return nullptr;
  auto cls = s.classes.find(w->className);
  return cls == s.classes.end() ? nullptr : cls->second.icon;
}

Handle OwnWindowFromPoint(POINT screenPoint) {
  Guard g;
  return HitOurs(S(), screenPoint);
}

std::vector<Handle> ShownTopLevelWindows() {
  Guard g;
  State& s = S();
  std::vector<Handle> shown;
  for (Handle h : s.zorder)
    if (Window* w = Live(s, h); w && !IsChildWindow(*w) && (w->style & WS_VISIBLE) && !w->minimized)
      shown.push_back(h);
  return shown;
}

Handle NewForeignHandle() {
  Guard g;
  Handle h = reinterpret_cast<Handle>(S().nextHandle);
  S().nextHandle += 0x10;
  return h;
}

void ForgetKeys() {
  Guard g;
  State& s = S();
  for (size_t vk = 0; vk < std::size(s.keys); ++vk)
    if (vk != VK_LBUTTON && vk != VK_RBUTTON && vk != VK_MBUTTON) s.keys[vk] = false;
}

}  // namespace winhost

// The display decides whether another program's window covers the point;
// otherwise the core's own windows (and those the script added for other
// programs) decide.
Handle WindowFromPoint(POINT screenPoint) {
  winhost::Backend* backend;
  {
    Guard g;
    backend = S().backend.get();
  }
  Handle top = nullptr;
  winhost::Backend::Hit hit = backend->WindowAt(screenPoint, &top);
  Guard g;
  State& s = S();
  Handle core = HitTest(s, screenPoint);
  switch (hit) {
    case winhost::Backend::Hit::Ours:  // the core's order decides among its windows
      if (core) return core;
      if (Window* w = Live(s, top); w && Hits(s, *w, screenPoint)) return Deepest(s, *w, screenPoint);
      return nullptr;
    case winhost::Backend::Hit::Foreign: {
      Window* w = Find(s, core);
      return w && w->foreign ? core : top;
    }
    default:
      return core;
  }
}

bool ScreenToClient(Handle hwnd, POINT* point) {
  Guard g;
  Window* w = Find(S(), hwnd);
  if (!w || !point) return false;
  POINT o = Origin(S(), *w);
  point->x -= o.x;
  point->y -= o.y;
  return true;
}

bool ClientToScreen(Handle hwnd, POINT* point) {
  Guard g;
  Window* w = Find(S(), hwnd);
  if (!w || !point) return false;
  POINT o = Origin(S(), *w);
  point->x += o.x;
  point->y += o.y;
  return true;
}

// ---------------------------------------------------------------- messages

bool PostMessage(Handle hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostThreadMessage(GetCurrentThreadId(), message, wParam, lParam);
  Guard g;
  Window* w = Live(S(), hwnd);
  if (!w || w->destroying) return false;
  PostLocked(S(), *w, message, wParam, lParam);
  return true;
}

bool PostThreadMessage(uint32_t threadId, uint32_t message, WPARAM wParam, LPARAM lParam) {
  Guard g;
  State& s = S();
  if (threadId == GetCurrentThreadId()) QueueOf(s, threadId);
  auto it = s.queues.find(threadId);
  if (it == s.queues.end()) return false;
  it->second->posted.push_back({nullptr, message, wParam, lParam, 0, {}});
  it->second->Notify();
  return true;
}

void PostQuitMessage(int32_t exitCode) {
  Guard g;
  Queue& q = QueueOf(S(), GetCurrentThreadId());
  q.quit = true;
  q.quitCode = exitCode;
}

LRESULT SendMessage(Handle hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return CallProc(hwnd, message, wParam, lParam);
}

bool PeekMessage(Msg* msg, Handle hwnd, uint32_t filterMin, uint32_t filterMax, uint32_t removeFlags) {
  if (!msg) return false;
  while (FireTrigger()) {
  }
  for (;;) {
    int32_t r = TakeMessage(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0);
    if (r == 2) continue;
    return r >= 0;
  }
}

int32_t GetMessage(Msg* msg, Handle hwnd, uint32_t filterMin, uint32_t filterMax) {
  if (!msg) return -1;
  if (hwnd && !IsWindow(hwnd)) return -1;
  for (;;) {
    while (FireTrigger()) {
    }
    uint64_t generation = 0;
    int32_t r = TakeMessage(msg, hwnd, filterMin, filterMax, true, &generation);
    if (r == 2) continue;
    if (r >= 0) return r;
    // Nothing to take: wait for a post, the next timer or the watchdog.
    std::function<void(const std::string&)> failure;
    {
      Guard g;
      State& s = S();
      uint32_t thread = GetCurrentThreadId();
      Queue& q = QueueOf(s, thread);
      if (q.generation != generation) continue;
      uint64_t nextDue = UINT64_MAX;
      for (const Timer& t : s.timers)
        if (t.thread == thread && !s.timersHeld) nextDue = std::min(nextDue, t.due);
      if (s.virtualClock && nextDue != UINT64_MAX) {
        if (nextDue > s.virtualNow) s.virtualNow = nextDue;
        WakeAll(s);
        continue;
      }
      using Clock = std::chrono::steady_clock;
      auto start = Clock::now();
      auto limit = s.watchdogMs ? start + std::chrono::milliseconds(s.watchdogMs) : Clock::time_point::max();
      auto until = limit;
      if (!s.virtualClock && nextDue != UINT64_MAX) {
        uint64_t now = RealNow();
        auto timerAt = start + std::chrono::milliseconds(nextDue > now ? nextDue - now : 0);
        until = std::min(until, timerAt);
      }
      if (until == Clock::time_point::max()) {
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
    return 0;
  }
}

namespace {

char16_t CharOf(const Msg& m) {
  auto vk = static_cast<uint32_t>(m.wParam);
  auto bits = static_cast<uint64_t>(m.lParam);
  if (vk == VK_PACKET) return static_cast<char16_t>((bits >> 32) & 0xFFFF);
  bool shift = (bits >> kShiftBit) & 1, ctrl = (bits >> kControlBit) & 1;
  if (vk >= 'A' && vk <= 'Z') {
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
  if (!c) return false;
  uint32_t message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  LPARAM l = static_cast<LPARAM>(static_cast<uint32_t>(msg->lParam));
  QueueOf(s, GetCurrentThreadId()).translated.push_back({msg->hwnd, message, c, l, 0, {}});
  return true;
}

LRESULT DispatchMessage(const Msg* msg) {
  if (!msg || !msg->hwnd) return 0;
  WndProc proc;
  {
    Guard g;
    Window* w = Live(S(), msg->hwnd);
    if (!w || w->thread != GetCurrentThreadId()) return 0;
    proc = w->proc;
  }
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

LRESULT DefWindowProc(Handle hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSKEYDOWN && wParam == VK_F4 && (lParam & (LPARAM{1} << 29))) {
    SendMessage(hwnd, WM_CLOSE, 0, 0);
  } else if (message == WM_PAINT) {
    PaintStruct ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
  }
  return 0;
}

// ---------------------------------------------------------------- painting

bool InvalidateRect(Handle hwnd, const RECT* rect, bool erase) {
  Guard g;
  Window* w = Live(S(), hwnd);
  if (!w) return false;
  InvalidateLocked(S(), *w, rect, erase);
  return true;
}

bool ValidateRect(Handle hwnd, const RECT* rect) {
  Guard g;
  Window* w = Live(S(), hwnd);
  if (!w) return false;
  // The update area is one rectangle: validating part of it keeps what is left
  // only when a whole side is cut off.
  if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top && rect->right >= w->update.right &&
                rect->bottom >= w->update.bottom)) {
    w->hasUpdate = false;
    w->erase = false;
  } else if (w->hasUpdate && rect->top <= w->update.top && rect->bottom >= w->update.bottom) {
    if (rect->left <= w->update.left) w->update.left = std::max(w->update.left, rect->right);
    if (rect->right >= w->update.right) w->update.right = std::min(w->update.right, rect->left);
    if (w->update.right <= w->update.left) w->hasUpdate = false;
  } else if (w->hasUpdate && rect->left <= w->update.left && rect->right >= w->update.right) {
    if (rect->top <= w->update.top) w->update.top = std::max(w->update.top, rect->bottom);
    if (rect->bottom >= w->update.bottom) w->update.bottom = std::min(w->update.bottom, rect->top);
    if (w->update.bottom <= w->update.top) w->hasUpdate = false;
  }
  return true;
}

bool GetUpdateRect(Handle hwnd, RECT* rect, bool) {
  Guard g;
  Window* w = Live(S(), hwnd);
  if (!w) return false;
  if (rect) *rect = w->hasUpdate ? w->update : RECT{};
  return w->hasUpdate;
}

Handle BeginPaint(Handle hwnd, PaintStruct* paint) {
  WindowDcMaker maker;
  {
    Guard g;
    Window* w = Live(S(), hwnd);
    if (!w || !paint) return nullptr;
    paint->rcPaint = w->hasUpdate ? w->update : RECT{};
    paint->erase = w->erase;
    w->hasUpdate = false;
    w->erase = false;
    maker = S().dcMaker;
  }
  paint->hdc = maker ? maker(hwnd) : nullptr;
  return paint->hdc;
}

bool EndPaint(Handle hwnd, const PaintStruct* paint) {
  if (!paint) return false;
  WindowDcReleaser releaser;
  winhost::Backend* backend;
  {
    Guard g;
    if (!Live(S(), hwnd)) return false;
    releaser = S().dcReleaser;
    backend = S().backend.get();
  }
  if (releaser && paint->hdc) releaser(hwnd, paint->hdc);
  if (paint->rcPaint.right > paint->rcPaint.left && paint->rcPaint.bottom > paint->rcPaint.top)
    backend->Present(hwnd, paint->rcPaint);
  return true;
}

bool UpdateWindow(Handle hwnd) {
  {
    Guard g;
    Window* w = Live(S(), hwnd);
    if (!w) return false;
    if (!w->hasUpdate || !Visible(S(), *w)) return true;
  }
  SendMessage(hwnd, WM_PAINT, 0, 0);
  return true;
}

SurfaceLock::SurfaceLock(Handle hwnd) {
  std::shared_ptr<Surface> surface;
  {
    Guard g;
    Window* w = Live(S(), hwnd);
    if (!w) return;
    surface = w->surface;
  }
  surface->lock.lock();
  if (surface->pixels.empty()) {
    surface->lock.unlock();
    return;
  }
  pixels = surface->pixels.data();
  width = surface->width;
  height = surface->height;
  stride = surface->width;
  held_ = new std::shared_ptr<Surface>(std::move(surface));
}

SurfaceLock::~SurfaceLock() {
  if (!held_) return;
  auto* surface = static_cast<std::shared_ptr<Surface>*>(held_);
  (*surface)->lock.unlock();
  delete surface;
}

void PresentWindowSurface(Handle hwnd, const RECT* rect) {
  RECT r;
  winhost::Backend* backend;
  {
    Guard g;
    Window* w = Live(S(), hwnd);
    if (!w) return;
    r = rect ? *rect : RECT{0, 0, w->width, w->height};
    backend = S().backend.get();
  }
  backend->Present(hwnd, r);
}

void SetWindowDcHooks(WindowDcMaker make, WindowDcReleaser release) {
  Guard g;
  S().dcMaker = make;
  S().dcReleaser = release;
}

// ---------------------------------------------------------------- time

uint32_t timeGetTime() {
  Guard g;
  return static_cast<uint32_t>(Now(S()));
}

uintptr_t SetTimer(Handle hwnd, uintptr_t id, uint32_t periodMs, void*) {
  Guard g;
  State& s = S();
  uint32_t thread = GetCurrentThreadId();
  if (hwnd) {
    Window* w = Live(s, hwnd);
    if (!w) return 0;
    thread = w->thread;
  }
  uint32_t period = std::max(periodMs, kMinimumTimerMs);
  uint64_t due = Now(s) + period;
  for (Timer& t : s.timers)
    if (t.hwnd == hwnd && t.id == id && (hwnd || t.thread == thread)) {
      t.period = period;
      t.due = due;
      WakeThread(s, thread);
      return hwnd ? (id ? id : 1) : id;
    }
  if (!hwnd) id = s.nextTimerId++;
  s.timers.push_back({hwnd, id, thread, period, due});
  WakeThread(s, thread);
  return hwnd ? (id ? id : 1) : id;
}

bool KillTimer(Handle hwnd, uintptr_t id) {
  Guard g;
  auto& t = S().timers;
  uint32_t thread = GetCurrentThreadId();
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) {
    return x.hwnd == hwnd && x.id == id && (hwnd || x.thread == thread);
  });
  if (it == t.end()) return false;
  t.erase(it);
  return true;
}

// ---------------------------------------------------------------- pointer and keys

bool GetCursorPos(POINT* point) {
  if (!point) return false;
  Guard g;
  *point = S().cursor;
  return true;
}

bool SetCursorPos(int32_t x, int32_t y) {
  winhost::Backend* backend;
  {
    Guard g;
    MoveLocked(S(), POINT{x, y});
    backend = S().backend.get();
  }
  backend->PointerMoved(POINT{x, y});
  return true;
}

// Keys and buttons as the program saw them go down, or as the display has them now.
int16_t GetAsyncKeyState(int32_t vk) {
  if (vk < 0 || vk > 255) return 0;
  winhost::Backend* backend;
  {
    Guard g;
    if (S().keys[vk]) return static_cast<int16_t>(0x8000);
    backend = S().backend.get();
  }
  return backend->KeyDown(vk) ? static_cast<int16_t>(0x8000) : int16_t{0};
}

Handle SetCursor(Handle cursor) {
  Handle old;
  winhost::Backend* backend;
  {
    Guard g;
    old = S().cursorShape;
    S().cursorShape = cursor;
    backend = S().backend.get();
  }
  if (old != cursor) backend->CursorChanged(cursor);
  return old;
}

Handle GetCursor() {
  Guard g;
  return S().cursorShape;
}

// ---------------------------------------------------------------- focus and capture

bool SetForegroundWindow(Handle hwnd) {
  Calls calls;
  Handle activated = nullptr;
  winhost::Backend* backend = nullptr;
  {
    Guard g;
    State& s = S();
    Window* w = Find(s, hwnd);
    if (!w || !Visible(s, *w)) return false;
    if (s.foreground != Root(s, hwnd) || !s.focus) {
      ActivateLocked(s, hwnd, calls);
      activated = s.foreground;
      backend = s.backend.get();
    }
  }
  if (activated) backend->Activated(activated);
  Deliver(calls);
  return true;
}

Handle GetForegroundWindow() {
  Guard g;
  return S().foreground;
}

Handle SetFocus(Handle hwnd) {
  Calls calls;
  Handle old;
  Handle activated = nullptr;
  winhost::Backend* backend = nullptr;
  {
    Guard g;
    State& s = S();
    old = s.focus;
    if (hwnd) {
      if (!Live(s, hwnd)) return nullptr;
      Handle root = Root(s, hwnd);
      if (s.foreground != root) {
        Raise(s, root);
        s.foreground = root;
        activated = root;
        backend = s.backend.get();
      }
    }
    SetFocusLocked(s, hwnd, calls);
  }
  if (activated) backend->Activated(activated);
  Deliver(calls);
  return old;
}

Handle GetFocus() {
  Guard g;
  return S().focus;
}

Handle SetCapture(Handle hwnd) {
  Calls calls;
  Handle old;
  winhost::Backend* backend;
  {
    Guard g;
    State& s = S();
    if (!Live(s, hwnd)) return nullptr;
    old = s.capture;
    s.capture = hwnd;
    if (old && old != hwnd) calls.push_back({old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd)});
    backend = s.backend.get();
  }
  backend->CaptureChanged();
  Deliver(calls);
  return old;
}

bool ReleaseCapture() {
  Calls calls;
  winhost::Backend* backend;
  {
    Guard g;
    ReleaseCaptureLocked(S(), calls);
    backend = S().backend.get();
  }
  backend->CaptureChanged();
  Deliver(calls);
  return true;
}

Handle GetCapture() {
  Guard g;
  return S().capture;
}

bool TrackMouseEvent(TrackMouseEventInfo* info) {
  if (!info) return false;
  Guard g;
  State& s = S();
  if (info->dwFlags & TME_CANCEL) {
    if (s.tracking == info->hwndTrack) s.tracking = nullptr;
    return true;
  }
  if (!(info->dwFlags & TME_LEAVE)) return true;
  Window* w = Live(s, info->hwndTrack);
  if (!w) return false;
  if (IsWithin(s, HitOurs(s, s.cursor), info->hwndTrack)) {
    s.tracking = info->hwndTrack;
  } else {
    PostLocked(s, *w, WM_MOUSELEAVE, 0, 0);  // the pointer is already elsewhere
  }
  return true;
}

// ---------------------------------------------------------------- monitors

namespace {

Handle MonitorHandle(size_t index) { return reinterpret_cast<Handle>(0x4D000 + index); }


}  // namespace

Handle MonitorFromPoint(POINT p, uint32_t flags) {
  Guard g;
  size_t i = MonitorIndex(S(), p, flags);
  return i == SIZE_MAX ? nullptr : MonitorHandle(i);
}

bool GetMonitorInfo(Handle monitor, MonitorInfo* info) {
  Guard g;
  const auto& m = S().monitors;
  uintptr_t index = reinterpret_cast<uintptr_t>(monitor) - 0x4D000;
  if (!info || index >= m.size()) return false;
  info->rcMonitor = m[index].rect;
  info->rcWork = m[index].work;
  info->dwFlags = m[index].primary ? MONITORINFOF_PRIMARY : 0;
  return true;
}

bool SystemParametersInfo(uint32_t action, uint32_t, void* pvParam, uint32_t) {
  if (action != SPI_GETWORKAREA || !pvParam) return false;
  Guard g;
  const auto& m = S().monitors;
  auto primary = std::find_if(m.begin(), m.end(), [](const script::Monitor& x) { return x.primary; });
  *static_cast<RECT*>(pvParam) = (primary != m.end() ? *primary : m.front()).work;
  return true;
}

double DesktopScale() {
  // No host is chosen here: a program asks after it installed its host.
  return S().scale.load(std::memory_order_relaxed);
}

namespace winhost {

double ScaleFromDesktop(const std::string& resources, double monitorDpi) {
  auto quarters = [](double scale, double low, double high) {
    return std::clamp(std::round(scale * 4.0) / 4.0, low, high);
  };
  // Lines "name:\tvalue"; the last "Xft.dpi" wins, as in the resource database.
  double dpi = 0;
  size_t at = 0;
  while (at < resources.size()) {
    size_t end = resources.find('\n', at);
    if (end == std::string::npos) end = resources.size();
    std::string line = resources.substr(at, end - at);
    at = end + 1;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    auto trim = [](std::string t) {
      const char* blanks = " \t\r";
      size_t first = t.find_first_not_of(blanks);
      if (first == std::string::npos) return std::string();
      return t.substr(first, t.find_last_not_of(blanks) - first + 1);
    };
    if (trim(line.substr(0, colon)) != "Xft.dpi") continue;
    const std::string value = trim(line.substr(colon + 1));
    char* rest = nullptr;
    double read = std::strtod(value.c_str(), &rest);
    if (!value.empty() && rest != nullptr && *rest == '\0' && std::isfinite(read) && read > 0) dpi = read;
  }
  if (dpi > 0) return quarters(dpi / 96.0, 0.5, 4.0);
  // A monitor's size is often made up (a TV, an aspect ratio in centimetres):
  // it only ever enlarges, and only from a sensible density.
  if (monitorDpi >= 72 && monitorDpi <= 480) return quarters(monitorDpi / 96.0, 1.0, 4.0);
  return 1.0;
}

}  // namespace winhost

// ---------------------------------------------------------------- dropped files

void DragAcceptFiles(Handle hwnd, bool accept) {
  {
    Guard g;
    Window* w = Live(S(), hwnd);
    if (!w) return;
    const uint32_t exStyle = accept ? (w->exStyle | WS_EX_ACCEPTFILES) : (w->exStyle & ~WS_EX_ACCEPTFILES);
    // Asked again after every paint: an unchanged window tells the back end nothing.
    if (exStyle == w->exStyle) return;
    w->exStyle = exStyle;
  }
  Changed(hwnd);
}

uint32_t DragQueryFile(Handle drop, uint32_t index, char16_t* buffer, uint32_t capacity) {
  Guard g;
  auto it = S().drops.find(drop);
  if (it == S().drops.end()) return 0;
  const Drop& d = it->second;
  if (index == 0xFFFFFFFFu) return static_cast<uint32_t>(d.files.size());
  if (index >= d.files.size() || index == d.unreadable) {
    if (buffer && capacity) buffer[0] = 0;
    return 0;
  }
  const std::u16string& name = d.files[index];
  if (!buffer) return static_cast<uint32_t>(name.size());
  if (!capacity) return 0;
  auto n = static_cast<uint32_t>(std::min<size_t>(name.size(), capacity - 1));
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

bool DragQueryPoint(Handle drop, POINT* clientPoint) {
  Guard g;
  auto it = S().drops.find(drop);
  if (it == S().drops.end() || !clientPoint) return false;
  *clientPoint = it->second.point;
  return true;
}

void DragFinish(Handle drop) {
  Guard g;
  S().drops.erase(drop);
}

// ---------------------------------------------------------------- message boxes

int32_t MessageBox(Handle owner, const char16_t* text, const char16_t* caption, uint32_t flags) {
  MessageBoxCall call{owner, text ? text : u"", caption ? caption : u"", flags};
  std::function<int32_t(const MessageBoxCall&)> hook;
  winhost::Backend* backend;
  {
    Guard g;
    State& s = S();
    hook = s.boxHook;
    backend = s.backend.get();
    if (!hook && backend->Kind() == "headless") {
      s.boxes.push_back(call);
      return s.boxAnswer;
    }
  }
  if (hook) {
    {
      Guard g;
      S().boxes.push_back(call);
    }
    return hook(call);
  }
  return backend->ShowMessageBox(owner, call.text, call.caption, flags);
}

// ---------------------------------------------------------------- script and test support

namespace script {

bool InstallTestHost(std::function<void(const std::string&)> watchdogFailure, std::string* error) {
  const char* env = std::getenv("EK_WINDOW_HOST");
  if (!InstallWindowHost(env && *env ? env : "headless", error)) return false;
  ResetHost();
  SetWatchdog(kDefaultWatchdogMs, std::move(watchdogFailure));
  return true;
}

bool IsHeadless() { return WindowHostKind() == "headless"; }

WaitEnds ThreadWaitEnds() {
  Guard g;
  return QueueOf(S(), GetCurrentThreadId()).waitEnds;
}

void ResetHost() {
  std::vector<Handle> gone;
  winhost::Backend* backend;
  {
    Guard g;
    State& s = S();
    for (auto& w : s.windows) gone.push_back(w.first);
    s.windows.clear();
    s.zorder.clear();
    s.classes.clear();
    for (auto& q : s.queues) {
      q.second->sent.clear();
      q.second->translated.clear();
      q.second->posted.clear();
      q.second->input.clear();
      q.second->quit = false;
      q.second->waitEnds = WaitEnds{};
    }
    s.timers.clear();
    s.drops.clear();
    s.focus = s.foreground = s.capture = s.tracking = s.cursorShape = nullptr;
    s.cursor = POINT{};
    std::fill(std::begin(s.keys), std::end(s.keys), false);
    s.virtualClock = false;
    s.timersHeld = false;
    s.monitors = HostMonitors(s);
    s.scale.store(s.backend->Scale());
    s.triggers.clear();
    s.boxes.clear();
    s.boxAnswer = IDOK;
    s.boxHook = nullptr;
    s.locator = nullptr;
    s.watchdogFired = false;
    s.clickActivates = true;
    s.lastPress = LastPress{};
    backend = s.backend.get();
  }
  for (Handle h : gone) backend->WindowDestroyed(h);
}

void UseVirtualClock(bool on) {
  Guard g;
  State& s = S();
  if (on && !s.virtualClock) s.virtualNow = RealNow();
  s.virtualClock = on;
  WakeAll(s);
}

bool IsVirtualClock() {
  Guard g;
  return S().virtualClock;
}

void HoldTimers(bool on) {
  Guard g;
  State& s = S();
  s.timersHeld = on;
  WakeAll(s);
}

void Advance(uint32_t ms) {
  Guard g;
  State& s = S();
  if (!s.virtualClock) return;
  s.virtualNow += ms;
  WakeAll(s);
}

void Move(int32_t x, int32_t y) {
  Guard g;
  MoveLocked(S(), POINT{x, y});
}

namespace {

constexpr uint32_t kButtonVk[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
constexpr uint32_t kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
constexpr uint32_t kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
constexpr uint32_t kDouble[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};

}  // namespace

namespace {

void PressTimed(Button button, bool serverTime, uint32_t time) {
  if (button < Left || button > Middle) return;
  Calls calls;
  {
    Guard g;
    State& s = S();
    s.keys[kButtonVk[button]] = true;
    Handle target = s.capture ? s.capture : HitOurs(s, s.cursor);
    if (!target) {
      if (Handle other = HitTest(s, s.cursor)) ActivateLocked(s, other, calls);  // a foreign window takes it
    } else {
      if (s.clickActivates && !s.capture && s.foreground != Root(s, target)) ActivateLocked(s, target, calls);
      Window* w = Find(s, target);
      uint64_t now = serverTime ? time : Now(s);
      const LastPress& last = s.lastPress;
      // The server's clock is 32 bits wide and wraps.
      uint64_t since = serverTime ? static_cast<uint32_t>(now - last.time) : now - last.time;
      bool dbl = (w->classStyle & CS_DBLCLKS) && last.hwnd == target && last.button == button &&
                 last.serverTime == serverTime && since <= kDoubleClickMs &&
                 std::abs(last.point.x - s.cursor.x) <= kDoubleClickDistance &&
                 std::abs(last.point.y - s.cursor.y) <= kDoubleClickDistance;
      if (dbl)
        s.lastPress = LastPress{};
      else
        s.lastPress = LastPress{target, button, now, serverTime, s.cursor};
      PostInput(s, target, dbl ? kDouble[button] : kDown[button], MouseKeys(s), ClientParam(s, target, s.cursor));
    }
  }
  Deliver(calls);
}

}  // namespace

void Press(Button button) { PressTimed(button, false, 0); }
void PressAt(Button button, uint32_t serverTime) { PressTimed(button, true, serverTime); }

void Release(Button button) {
  if (button < Left || button > Middle) return;
  Guard g;
  State& s = S();
  s.keys[kButtonVk[button]] = false;
  Handle target = s.capture ? s.capture : HitOurs(s, s.cursor);
  if (target) PostInput(s, target, kUp[button], MouseKeys(s), ClientParam(s, target, s.cursor));
}

void Click(Button button) {
  Press(button);
  Release(button);
}

void DoubleClick(Button button) {
  Click(button);
  Click(button);
}

void Wheel(int32_t delta) {
  Guard g;
  State& s = S();
  Handle target = HitOurs(s, s.cursor);
  if (!target) target = s.focus;
  if (!target) return;
  WPARAM w = (static_cast<WPARAM>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16) | MouseKeys(s);
  PostInput(s, target, WM_MOUSEWHEEL, w, MakeLParam(s.cursor.x, s.cursor.y));
}

void SetClickActivates(bool on) {
  Guard g;
  S().clickActivates = on;
}

namespace {

void KeyMessage(uint32_t vk, bool down, uint16_t unit) {
  Guard g;
  State& s = S();
  if (vk != VK_PACKET) s.keys[vk & 0xFF] = down;
  Handle target = s.focus;
  if (!target) return;
  bool alt = s.keys[VK_MENU] || vk == VK_MENU;
  bool sys = alt && !s.keys[VK_CONTROL];
  uint32_t message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  uint64_t l = 1;
  if (s.keys[VK_MENU]) l |= uint64_t{1} << 29;
  if (!down) l |= uint64_t{3} << 30;
  l |= uint64_t{unit} << 32;
  if (s.keys[VK_SHIFT]) l |= uint64_t{1} << kShiftBit;
  if (s.keys[VK_CONTROL]) l |= uint64_t{1} << kControlBit;
  PostInput(s, target, message, vk, static_cast<LPARAM>(l));
}

}  // namespace

void KeyDown(uint32_t vk) { KeyMessage(vk, true, 0); }
void KeyUp(uint32_t vk) { KeyMessage(vk, false, 0); }

void KeyPress(uint32_t vk) {
  KeyDown(vk);
  KeyUp(vk);
}

void Text(const std::u16string& text) {
  for (char16_t c : text) {
    KeyMessage(VK_PACKET, true, c);
    KeyMessage(VK_PACKET, false, c);
  }
}

void SetMonitors(const std::vector<Monitor>& monitors) {
  if (monitors.empty()) return;
  Guard g;
  S().monitors = monitors;
}

void SetDesktopScale(double scale) {
  Guard g;
  S().scale.store(scale);
}

Handle AddForeignWindow(const std::u16string& title, const RECT& rect) {
  Guard g;
  State& s = S();
  auto w = std::make_unique<Window>();
  Handle h = reinterpret_cast<Handle>(s.nextHandle);
  s.nextHandle += 0x10;
  w->handle = h;
  w->foreign = true;
  w->style = WS_POPUP | WS_VISIBLE;
  w->text = title;
  w->x = rect.left;
  w->y = rect.top;
  w->width = std::max(rect.right - rect.left, 0);
  w->height = std::max(rect.bottom - rect.top, 0);
  w->surface = std::make_shared<Surface>();
  Window& ref = *w;
  s.windows[h] = std::move(w);
  Link(s, ref);
  return h;
}

void RemoveForeignWindow(Handle hwnd) {
  Guard g;
  State& s = S();
  Window* w = Find(s, hwnd);
  if (!w || !w->foreign) return;
  for (Handle c : std::vector<Handle>(w->children))
    if (Window* cw = Find(s, c)) {
      cw->parent = nullptr;
      Link(s, *cw);
    }
  EraseLocked(s, hwnd);
}

bool DropFiles(POINT screenPoint, const std::vector<std::u16string>& files, uint32_t unreadableIndex) {
  Guard g;
  State& s = S();
  Handle h = HitOurs(s, screenPoint);
  Window* w = Live(s, h);
  while (w && !(w->exStyle & WS_EX_ACCEPTFILES)) w = IsChildWindow(*w) ? Live(s, w->parent) : nullptr;
  if (!w) return false;
  Handle drop = reinterpret_cast<Handle>(s.nextHandle);
  s.nextHandle += 0x10;
  POINT o = Origin(s, *w);
  s.drops[drop] = Drop{files, unreadableIndex, POINT{screenPoint.x - o.x, screenPoint.y - o.y}};
  PostLocked(s, *w, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  return true;
}

std::vector<MessageBoxCall> TakeMessageBoxes() {
  Guard g;
  std::vector<MessageBoxCall> boxes;
  boxes.swap(S().boxes);
  return boxes;
}

void SetMessageBoxAnswer(int32_t answer) {
  Guard g;
  S().boxAnswer = answer;
}

void SetMessageBoxHook(std::function<int32_t(const MessageBoxCall&)> hook) {
  Guard g;
  S().boxHook = std::move(hook);
}

void AddTrigger(const Match& match, const std::vector<Action>& actions) {
  Guard g;
  S().triggers.push_back({match, actions});
  WakeAll(S());
}

size_t PendingTriggers() {
  Guard g;
  return S().triggers.size();
}

void SetControlLocator(std::function<bool(Handle, const std::string&, POINT*)> locator) {
  Guard g;
  S().locator = std::move(locator);
}

void SetWindowName(Handle hwnd, const std::string& name) {
  Guard g;
  if (Window* w = Find(S(), hwnd)) w->name = name;
}

void SetWatchdog(uint32_t limitMs, std::function<void(const std::string&)> failure) {
  Guard g;
  S().watchdogMs = limitMs;
  S().watchdogFailure = std::move(failure);
}

bool WatchdogFired() {
  Guard g;
  return S().watchdogFired;
}

bool IsQuitPending() {
  Guard g;
  return QueueOf(S(), GetCurrentThreadId()).quit;
}

}  // namespace script
}  // namespace ekos
