// The window core: script and test support (ek_os_window_script.h): scripted
// input, the virtual clock, triggers, foreign windows, message-box answers and
// the watchdog.
#include "os/ek_os_window_core.h"

#include <algorithm>

namespace ekos {

using namespace wincore;

// ---------------------------------------------------------------- script and test support

namespace script {

bool InstallTestHost(std::function<void(const std::string&)> watchdogFailure, std::string* error) {
  // An unset or empty variable means the headless host. A host that fails to install leaves the
  // state as it is, with no reset and no watchdog.
  const char* env = std::getenv("EK_WINDOW_HOST");
  if (!InstallWindowHost(env && *env ? env : "headless", error)) return false;
  ResetHost();
  // The watchdog is set after the reset, which clears only the record that it fired and not its
  // limit or its failure callback.
  SetWatchdog(kDefaultWatchdogMs, std::move(watchdogFailure));
  return true;
}

bool IsHeadless() { return WindowHostKind() == "headless"; }

WaitEnds ThreadWaitEnds() {
  Guard g;
  // A copy of the calling thread's counts of how its waits in GetMessage ended.
  return QueueOf(S(), GetCurrentThreadId()).waitEnds;
}

void ResetHost() {
  std::vector<Handle> gone;
  winhost::Backend* backend;
  {
    Guard g;
    State& s = S();
    // The handles are noted before the table is cleared, because the back end is told of each
    // window only after the lock is released. No window procedure is called for these windows.
    for (auto& w : s.windows) gone.push_back(w.first);
    s.windows.clear();
    s.zorder.clear();
    s.classes.clear();
    // The queues are emptied but not removed: a thread waiting in GetMessage holds a reference to
    // its queue and sleeps on that queue's condition variable.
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
    // Monitors and scale are read from the host again, which undoes SetMonitors and
    // SetDesktopScale. The handle counter is not reset, so an old handle does not come to name a
    // new window.
    s.monitors = HostMonitors(s);
    s.scale.store(s.backend->Scale());
    s.triggers.clear();
    s.boxes.clear();
    s.boxAnswer = IDOK;
    s.boxHook = nullptr;
    s.locator = nullptr;
    s.triggersLooked = nullptr;
    s.watchdogFired = false;
    s.clickActivates = true;
    s.lastPress = LastPress{};
    std::fill(std::begin(s.pressedOn), std::end(s.pressedOn), nullptr);
    s.managerMove = nullptr;
    backend = s.backend.get();
  }
  for (Handle h : gone) backend->WindowDestroyed(h);
}

void UseVirtualClock(bool on) {
  Guard g;
  State& s = S();
  // The virtual time starts at the real time, so timers already set keep their remaining time.
  // Switching it on twice does not set it back.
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
  // Waiting threads are woken to work out their next timer again, without timers or with them.
  WakeAll(s);
}

void Advance(uint32_t ms) {
  Guard g;
  State& s = S();
  // Has no effect on the real clock. A waiting GetMessage moves the virtual clock to its own next
  // timer by itself, so this is for time passing beyond that.
  if (!s.virtualClock) return;
  s.virtualNow += ms;
  WakeAll(s);
}

void Move(int32_t x, int32_t y) {
  Guard g;
  // Moves only the core's pointer; unlike SetCursorPos, the back end is not told.
  MoveLocked(S(), POINT{x, y});
}

namespace {

// The four tables are indexed by Button and must keep the same order: left, right, middle.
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
    // The key is recorded before MouseKeys is read below, so the press message counts its own
    // button as down.
    s.keys[kButtonVk[button]] = true;
    s.managerMove = nullptr;
    Handle target = s.capture ? s.capture : HitOurs(s, s.cursor);
    // Under a capture no window is noted, since the capture already decides where the release
    // goes.
    s.pressedOn[button] = s.capture ? nullptr : target;
    if (!target) {
      if (Handle other = HitTest(s, s.cursor)) ActivateLocked(s, other, calls);  // a foreign window takes it
    } else {
      // A click brings its window to the front first. The activation messages are collected and
      // delivered after the lock is released, while the press itself waits in the input queue.
      if (s.clickActivates && !s.capture && s.foreground != Root(s, target)) ActivateLocked(s, target, calls);
      Window* w = Find(s, target);
      // The two clocks are not comparable, so lastPress keeps which one was used, and a pair made
      // of both is not a double click.
      uint64_t now = serverTime ? time : Now(s);
      const LastPress& last = s.lastPress;
      // The server's clock is 32 bits wide and wraps.
      uint64_t since = serverTime ? static_cast<uint32_t>(now - last.time) : now - last.time;
      // Presses at 1000 and 1400 ms, at 10, 10 and 13, 12, make a double click: 400 is within 500
      // ms, and 3 and 2 are within 4 pixels. Across the server clock's wrap, 0xFFFFFF00 and then
      // 0x64 are 0x164, or 356 ms, apart.
      bool dbl = (w->classStyle & CS_DBLCLKS) && last.hwnd == target && last.button == button &&
                 last.serverTime == serverTime && since <= kDoubleClickMs &&
                 std::abs(last.point.x - s.cursor.x) <= kDoubleClickDistance &&
                 std::abs(last.point.y - s.cursor.y) <= kDoubleClickDistance;
      // A double click clears the record, so a quick third press counts as a single one: down,
      // double, down.
      if (dbl)
        s.lastPress = LastPress{};
      else
        s.lastPress = LastPress{target, button, now, serverTime, s.cursor};
      PostInput(s, target, dbl ? kDouble[button] : kDown[button], MouseKeys(s), ClientParam(s, target, s.cursor),
                s.pressedOn[button]);
    }
  }
  Deliver(calls);
}

}  // namespace

void Press(Button button) { PressTimed(button, false, 0); }
void PressAt(Button button, uint32_t serverTime) { PressTimed(button, true, serverTime); }

void Release(Button button) {
  if (button < Left || button > Middle) return;
  Handle cancelled = nullptr;
  POINT to{};
  winhost::Backend* backend;
  {
    Guard g;
    State& s = S();
    // Cleared before MouseKeys is read, so the release message no longer counts its own button as
    // down.
    s.keys[kButtonVk[button]] = false;
    if (button == Left && s.managerMove) {
      // The window moves by the way of the pointer: from origin 100, 50 with the press at 120, 60
      // and the pointer now at 150, 90, it goes to 130, 80.
      to = s.managerMoveTo = {s.managerMoveOrigin.x + s.cursor.x - s.managerMovePress.x,
                              s.managerMoveOrigin.y + s.cursor.y - s.managerMovePress.y};
      if (s.managerMoveTaken) cancelled = s.managerMove;  // else the asking finishes it
      s.managerMove = nullptr;
    }
    backend = s.backend.get();
    Handle target = s.capture ? s.capture : HitOurs(s, s.cursor);
    // Off our windows it ends the press's drag, however late the press is
    // handled (a drag's capture may not be set yet).
    const Handle pressed = Live(s, s.pressedOn[button]) ? s.pressedOn[button] : nullptr;
    // The window under the pointer, or the capture, comes first; the press's window is used only
    // when there is neither, and only while it still exists.
    if (!target) target = pressed;
    s.pressedOn[button] = nullptr;
    if (target) PostInput(s, target, kUp[button], MouseKeys(s), ClientParam(s, target, s.cursor), pressed);
  }
  // Done after the lock is released, since it calls the back end; the release is already queued by
  // then.
  if (cancelled) EndManagerMove(backend, cancelled, to);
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
  // Off our windows the wheel goes to the focused window.
  if (!target) target = s.focus;
  if (!target) return;
  // The turn sits in the high word. Going through 16 bits keeps a negative sign out of the bits
  // above: -120 becomes 0xFF88 and the word 0xFF880000, with the keys in the low part.
  WPARAM w = (static_cast<WPARAM>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16) | MouseKeys(s);
  // The position is in screen coordinates here, unlike the button messages, which carry client
  // coordinates.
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
  // The key's state is recorded even when no window has the focus. A typed character is not a key,
  // so it leaves the table alone.
  if (vk != VK_PACKET) s.keys[vk & 0xFF] = down;
  Handle target = s.focus;
  if (!target) return;
  // When Alt itself is released its entry is already false; the second test still makes its
  // release a system key message.
  bool alt = s.keys[VK_MENU] || vk == VK_MENU;
  // Ctrl together with Alt gives ordinary key messages, not system ones.
  bool sys = alt && !s.keys[VK_CONTROL];
  uint32_t message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  uint64_t l = 1;
  if (s.keys[VK_MENU]) l |= uint64_t{1} << 29;
  // Bits 30 and 31 mark a release: the key was down before and is now going up.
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
    // Each UTF-16 unit gets its own down and up, so a character outside the basic plane arrives as
    // two pairs. Only the down turns into a character in TranslateMessage.
    KeyMessage(VK_PACKET, true, c);
    KeyMessage(VK_PACKET, false, c);
  }
}

void SetMonitors(const std::vector<Monitor>& monitors) {
  // The list must not become empty: SystemParametersInfo falls back to its first entry.
  if (monitors.empty()) return;
  Guard g;
  S().monitors = monitors;
}

void SetDesktopScale(double scale) {
  Guard g;
  // Stored atomically because DesktopScale reads it without the lock.
  S().scale.store(scale);
}

Handle AddForeignWindow(const std::u16string& title, const RECT& rect) {
  Guard g;
  State& s = S();
  auto w = std::make_unique<Window>();
  Handle h = reinterpret_cast<Handle>(s.nextHandle);
  // Windows and drops take their handles from the same counter, so the two kinds never share one.
  s.nextHandle += 0x10;
  w->handle = h;
  w->foreign = true;
  w->style = WS_POPUP | WS_VISIBLE;
  w->text = title;
  w->x = rect.left;
  w->y = rect.top;
  // A rectangle with its sides reversed gives a size of 0, not a negative one.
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
  // Only windows made by AddForeignWindow can be removed here; the program's own are left alone.
  if (!w || !w->foreign) return;
  for (Handle c : std::vector<Handle>(w->children))
    if (Window* cw = Find(s, c)) {
      // Children outlive the foreign window: each becomes a window without a parent and is linked
      // again before its old parent is erased.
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
  // The search climbs from the window under the point through its parents to the first that
  // accepts files, and stops at a top-level window. If none does, nothing is stored.
  if (!w) return false;
  Handle drop = reinterpret_cast<Handle>(s.nextHandle);
  s.nextHandle += 0x10;
  // The drop point is kept in the window's coordinates: screen 300, 200 over a window at 250, 180
  // gives 50, 20.
  POINT o = Origin(s, *w);
  s.drops[drop] = Drop{files, unreadableIndex, POINT{screenPoint.x - o.x, screenPoint.y - o.y}};
  PostLocked(s, *w, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  return true;
}

std::vector<MessageBoxCall> TakeMessageBoxes() {
  Guard g;
  std::vector<MessageBoxCall> boxes;
  // The swap hands over the record and empties it, so each call is reported once.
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
  // Waiting threads are woken so that GetMessage goes round again and looks at the new trigger.
  WakeAll(S());
}

size_t PendingTriggers() {
  Guard g;
  return S().triggers.size();
}

void SetTriggersLookedHook(std::function<void()> hook) {
  Guard g;
  // GetMessage calls the hook in every round, once no trigger fires any more and before it takes a
  // message.
  S().triggersLooked = std::move(hook);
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
  // A limit of 0 switches the watchdog off. A wait already under way keeps the limit it started
  // with, since no thread is woken here.
  S().watchdogMs = limitMs;
  S().watchdogFailure = std::move(failure);
}

bool WatchdogFired() {
  Guard g;
  // Stays true until ResetHost clears it.
  return S().watchdogFired;
}

bool IsQuitPending() {
  Guard g;
  // Looks only at the calling thread's queue and leaves the flag set.
  return QueueOf(S(), GetCurrentThreadId()).quit;
}

}  // namespace script

}  // namespace ekos
