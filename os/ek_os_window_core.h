// The window core's state and the helpers its files share: the windows and
// classes, the per-thread queues, timers, drops, focus, the script's triggers
// and the host's back end, all behind one lock (Guard). Private to os/: the
// core is split by concern over ek_os_window*.cpp, and only those include it.
// The helpers ending in Locked run with the lock held; window procedures,
// hooks and back-end calls run with it released (Deliver, CallProc).
#pragma once

#include "os/ek_os_region.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_backend.h"
#include "os/ek_os_window_script.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ekos::wincore {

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
// down or up (KF_SHIFTSTATE, KF_CONTROLSTATE), which TranslateMessage and
// the window procedure read.
constexpr int kShiftBit = 48, kControlBit = 49;
static_assert(KF_SHIFTSTATE == LPARAM{1} << kShiftBit && KF_CONTROLSTATE == LPARAM{1} << kControlBit);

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
  Handle parent = nullptr;                      // parent of a WS_CHILD window, else owner
  std::vector<Handle> children;                 // topmost first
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

// Input as it waits in a queue: with, for pointer input while a button is
// down, the window that button's press went to.
struct Input {
  Msg msg;
  Handle pressed = nullptr;
};

struct Queue {
  std::deque<Msg> sent, translated, posted;
  std::deque<Input> input;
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
  std::function<void()> triggersLooked;  // SetTriggersLookedHook
  uint32_t watchdogMs = 0;
  std::function<void(const std::string&)> watchdogFailure;
  bool watchdogFired = false;
  bool clickActivates = true;
  LastPress lastPress;
  // Per button, the window its press went to, until the release: a move or
  // the release over none of ours goes there, as the display's implicit grab
  // sends it.
  Handle pressedOn[3] = {};
  // The window whose move the manager is asked to take over, until the next
  // press: a release that still reaches the program came before the
  // manager's grab, and its move is cancelled; the program then moves the
  // window by the press's way to the release (managerMoveTo, from the
  // window's place and the press's screen point when it was handed over).
  // Taken: the manager was asked; before, the asking finishes it.
  Handle managerMove = nullptr;
  bool managerMoveTaken = false;
  POINT managerMoveOrigin, managerMovePress, managerMoveTo;
  WindowDcMaker dcMaker = nullptr;
  WindowDcReleaser dcReleaser = nullptr;
  IconLoader iconLoader = nullptr;
  std::string classInstance, className;                  // WM_CLASS of the top-level windows
  std::map<std::pair<Handle, uintptr_t>, Handle> icons;  // loaded icons, shared
};

State& S();

// The lock, with the host chosen from the environment on first use.
struct Guard {
  std::unique_lock<std::mutex> lock;
  Guard();
};

std::vector<script::Monitor> DefaultMonitors();
std::vector<script::Monitor> HostMonitors(State& s);
size_t MonitorIndex(State& s, POINT p, uint32_t flags);
bool InstallLocked(State& s, const std::string& kind, std::string* error);

uint32_t& ThreadIdSlot();
uint64_t RealNow();
uint64_t Now(const State& s);

// Tables and the window tree.
Window* Find(State& s, Handle h);
Window* Live(State& s, Handle h);
Queue& QueueOf(State& s, uint32_t thread);
void WakeThread(State& s, uint32_t thread);
void WakeAll(State& s);
bool IsChildWindow(const Window& w);
Handle Root(State& s, Handle h);
bool IsWithin(State& s, Handle h, Handle ancestor);
bool Visible(State& s, const Window& w);
POINT Origin(State& s, const Window& w);
bool Hits(State& s, const Window& w, POINT p);
Handle Deepest(State& s, Window& w, POINT p);
Handle HitTest(State& s, POINT p);
Handle HitOurs(State& s, POINT p);
bool OwnedBy(State& s, const Window& w, Handle owner);
void Raise(State& s, Handle h);
void Unlink(State& s, Window& w);
void Link(State& s, Window& w);

// Focus, capture, painting and placement.
void SetFocusLocked(State& s, Handle h, Calls& calls);
void ActivateLocked(State& s, Handle h, Calls& calls);
// The window is hidden or destroyed: the focus leaves it, and when it was the
// active one its owner takes the activation, if shown and neither a menu nor
// a tooltip (those never take it). Returns the owner activated, else null.
Handle LeaveLocked(State& s, Window& w, Calls& calls);
void ReleaseCaptureLocked(State& s, Calls& calls);
void AllocateSurface(Window& w);
void InvalidateLocked(State& s, Window& w, const RECT* r, bool erase);
void PlaceLocked(State& s, Window& w, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags, Calls& calls,
                 WPARAM sizeKind = SIZE_RESTORED);

// Calls to window procedures and messages.
LRESULT CallProc(Handle hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
void Deliver(const Calls& calls);
void Changed(Handle h);
WPARAM MouseKeys(const State& s);
// pressed: the window of the press whose button is down, for pointer input.
void PostInput(State& s, Handle h, uint32_t message, WPARAM wParam, LPARAM lParam, Handle pressed = nullptr);
void PostLocked(State& s, Window& w, uint32_t message, WPARAM wParam, LPARAM lParam);
LPARAM ClientParam(State& s, Handle h, POINT screen);
void MoveLocked(State& s, POINT p);
void PurgeLocked(State& s, Window& w);
// Cancels the manager's move of h and puts the window at to itself.
void EndManagerMove(winhost::Backend* backend, Handle h, POINT to);
void EraseLocked(State& s, Handle h);
bool Matches(State& s, const Msg& m, Handle filter, uint32_t minMsg, uint32_t maxMsg);
bool TakeFrom(State& s, std::deque<Msg>& d, Msg* out, Handle filter, uint32_t minMsg, uint32_t maxMsg, bool remove);
bool FireTrigger();
int32_t TakeMessage(Msg* msg, Handle filter, uint32_t minMsg, uint32_t maxMsg, bool remove);

}  // namespace ekos::wincore
