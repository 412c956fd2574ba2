// The window core's helpers: the state and its lock, the window tree, focus,
// placement, delivery of calls and the taking of messages (ek_os_window_core.h).
#include "os/ek_os_window_core.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace ekos::wincore {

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

Guard::Guard() : lock(S().lock) {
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

uint32_t& ThreadIdSlot() {
  static std::atomic<uint32_t> next{1};
  thread_local uint32_t id = next.fetch_add(1);
  return id;
}

uint64_t RealNow() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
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

// Whether the top-level window is owned by owner, directly or through its
// owners: the parent it was made with, else the one its role names (a
// dialog's window, a menu's).
bool OwnedBy(State& s, const Window& w, Handle owner) {
  const Window* v = &w;
  for (size_t depth = 0; v && !IsChildWindow(*v) && depth < s.windows.size(); ++depth) {
    const Handle up = v->parent ? v->parent : v->roleOwner;
    if (!up) return false;
    if (up == owner) return true;
    v = Find(s, up);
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

Handle LeaveLocked(State& s, Window& w, Calls& calls) {
  Window* heir = nullptr;
  // Only a window that holds the keyboard hands it on: one the keyboard left
  // for another program leaves it there.
  if (s.foreground == w.handle && s.focus && !IsChildWindow(w)) {
    heir = Live(s, Root(s, w.parent ? w.parent : w.roleOwner));
    const bool menu = heir && (heir->role == WindowRole::PopupMenu || heir->role == WindowRole::DropDownMenu ||
                               heir->role == WindowRole::Tooltip);
    if (heir && (menu || heir->destroying || heir->minimized || !(heir->style & WS_VISIBLE))) heir = nullptr;
  }
  if (heir)
    ActivateLocked(s, heir->handle, calls);  // the focus inside w goes to it
  else if (s.focus && IsWithin(s, s.focus, w.handle))
    SetFocusLocked(s, nullptr, calls);
  if (s.foreground == w.handle) s.foreground = nullptr;
  return heir ? heir->handle : nullptr;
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
void PlaceLocked(State& s, Window& w, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags, Calls& calls,
                 WPARAM sizeKind) {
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

// Deliver runs calls in order: on the owner thread the procedure runs at once,
// for any other thread the call is queued ahead of its posted messages.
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
  if (s.keys[VK_MENU]) k |= MK_ALT;
  return k;
}

namespace {

// Pointer messages whose lParam is a client point.
bool IsClientPointerMessage(uint32_t message) { return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK; }

}  // namespace

void PostInput(State& s, Handle h, uint32_t message, WPARAM wParam, LPARAM lParam, Handle pressed) {
  Window* w = Live(s, h);
  if (!w) return;
  Queue& q = QueueOf(s, w->thread);
  Msg m{h, message, wParam, lParam, 0, {}};
  // A pointer message keeps its screen point until it is taken, and is made
  // client-relative then: a window the program moved meanwhile (the steps of
  // its own drag) gets it where the pointer was.
  if (IsClientPointerMessage(message)) {
    const POINT o = Origin(s, *w);
    m.pt = {GetXLParam(lParam) + o.x, GetYLParam(lParam) + o.y};
  }
  q.input.push_back({m, pressed});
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

// Pointer moves: mouse leave for a tracked window the pointer left, then the
// move.
void MoveLocked(State& s, POINT p) {
  s.cursor = p;
  Handle under = HitOurs(s, p);
  if (s.tracking && !IsWithin(s, under, s.tracking)) {
    if (Window* t = Live(s, s.tracking)) PostLocked(s, *t, WM_MOUSELEAVE, 0, 0);
    s.tracking = nullptr;
  }
  Handle target = s.capture ? s.capture : under;
  Handle pressed = nullptr;
  for (Handle h : s.pressedOn)
    if (!pressed && Live(s, h)) pressed = h;
  // Off our windows with a button down, the move goes where the press went,
  // as the display's implicit grab sends it (a drag's capture may not be set
  // yet).
  if (!target) target = pressed;
  if (target) PostInput(s, target, WM_MOUSEMOVE, MouseKeys(s), ClientParam(s, target, p), pressed);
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
  std::erase_if(q.input, [&](const Input& in) { return in.msg.hwnd == w.handle; });
  for (Input& in : q.input)
    if (in.pressed == w.handle) in.pressed = nullptr;
  auto& t = s.timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == w.handle; }), t.end());
  if (s.focus == w.handle) s.focus = nullptr;
  if (s.foreground == w.handle) s.foreground = nullptr;
  if (s.capture == w.handle) s.capture = nullptr;
  if (s.tracking == w.handle) s.tracking = nullptr;
  if (s.lastPress.hwnd == w.handle) s.lastPress.hwnd = nullptr;
  for (Handle& pressed : s.pressedOn)
    if (pressed == w.handle) pressed = nullptr;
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

namespace {

// Pointer input that came while a button was down goes to the window its
// press went to when that window holds the capture as the input is taken: a
// press whose handler takes the capture (a drag) gets the moves and the
// release that came before, also those over another of the program's
// windows. Other input keeps the window it came for (a press that opens a
// menu which takes the capture leaves the release to the window pressed).
bool TakeInput(State& s, std::deque<Input>& d, Msg* out, Handle filter, uint32_t minMsg, uint32_t maxMsg, bool remove) {
  Window* capture = Live(s, s.capture);
  if (capture && capture->thread != GetCurrentThreadId()) capture = nullptr;
  for (auto it = d.begin(); it != d.end(); ++it) {
    Msg m = it->msg;
    if (capture && it->pressed == capture->handle && IsClientPointerMessage(m.message)) m.hwnd = capture->handle;
    if (!Matches(s, m, filter, minMsg, maxMsg)) continue;
    *out = m;
    if (remove) d.erase(it);
    return true;
  }
  return false;
}

}  // namespace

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
      case Action::Enter:
        focus();
        script::KeyPress(VK_RETURN);
        break;
      case Action::Escape:
        focus();
        script::KeyPress(VK_ESCAPE);
        break;
      case Action::Close: PostMessage(target, WM_CLOSE, 0, 0); break;
      case Action::Type:
        focus();
        script::Text(a.text);
        break;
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
int32_t TakeMessage(Msg* msg, Handle filter, uint32_t minMsg, uint32_t maxMsg, bool remove) {
  Call sent{};
  WndProc proc = nullptr;
  {
    Guard g;
    State& s = S();
    uint32_t thread = GetCurrentThreadId();
    Queue& q = QueueOf(s, thread);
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
      // Focus news queued by another thread that the focus has since left
      // behind (this thread moved it on before taking them) would tell the
      // window the opposite of where the focus is: dropped.
      // So is a size another thread gave (a window manager's) that this
      // thread has since changed: the window's procedure heard of the newer
      // size, and the older one would lay it out for a size it no longer has.
      const bool stale =
          (m.message == WM_SETFOCUS && s.focus != m.hwnd) || (m.message == WM_KILLFOCUS && s.focus == m.hwnd) ||
          (m.message == WM_SIZE && m.wParam != SIZE_MINIMIZED && w && m.lParam != MakeLParam(w->width, w->height));
      if (w && !stale) {
        proc = w->proc;
        sent = {m.hwnd, m.message, m.wParam, m.lParam};
      }
    } else {
      if (TakeFrom(s, q.translated, msg, filter, minMsg, maxMsg, remove) ||
          TakeFrom(s, q.posted, msg, filter, minMsg, maxMsg, remove) ||
          TakeInput(s, q.input, msg, filter, minMsg, maxMsg, remove)) {
        if (IsClientPointerMessage(msg->message)) msg->lParam = ClientParam(s, msg->hwnd, msg->pt);
        return stamp(1);
      }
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

}  // namespace ekos::wincore
