// Scripting and test support for the window host: synthetic input, the
// virtual clock, monitors, foreign windows, dropped files, message-box
// answers, triggers and the watchdog. Input is fed into the host as if the
// user gave it, so the same calls drive any host; monitors and foreign
// windows are the headless host's own desktop.
#pragma once

#include "os/ek_os_window.h"

#include <functional>
#include <string>
#include <vector>

namespace ekos::script {

// Installs the host for a test process: EK_WINDOW_HOST when it is set, else the
// headless host; then resets it (ResetHost) and arms the watchdog with the
// handler. False with the reason in *error when the host cannot be installed.
bool InstallTestHost(std::function<void(const std::string&)> watchdogFailure, std::string* error = nullptr);
bool IsHeadless();

// Forgets every window (without sending it anything), class, queued message,
// timer, trigger, recorded box and foreign window; the clock becomes real and
// timers run, the desktop the default one (one 1920x1080 monitor, work area
// 1920x1040), the pointer (0, 0), no key held, focus, capture and foreground
// none, clicks activate. Call it between tests, with no other thread using the host.
void ResetHost();

// Clock. The virtual clock starts at the real one's value and moves only by
// Advance, or when GetMessage would block and a timer is due: then it jumps
// to that timer.
void UseVirtualClock(bool on);
bool IsVirtualClock();
void Advance(uint32_t ms);
// While held, no timer falls due, whatever either clock says: a look that a
// timer changes (the caret's blink, a hover, a progress display) stays as it
// is. Released, the timers that fell due meanwhile each come once.
void HoldTimers(bool on);

// Pointer and buttons (0 left, 1 right, 2 middle) at screen coordinates. Mouse
// messages go to the capture window, else to the window under the pointer; the
// wheel goes to the window under the pointer, else to the focus window.
enum Button { Left = 0, Right = 1, Middle = 2 };
void Move(int32_t x, int32_t y);
void Press(Button button);
// A press from a display server: double clicks are timed by its clock (ms).
void PressAt(Button button, uint32_t serverTime);
void Release(Button button);
void Click(Button button);        // press and release
void DoubleClick(Button button);  // two clicks at once: down, up, double click, up
void Wheel(int32_t delta);        // ±120 per notch
// A press on a window that is not the foreground one activates it first (on by default).
void SetClickActivates(bool on);

// Keys by virtual-key code, to the focus window; with Alt held they come as
// WM_SYSKEYDOWN and WM_SYSKEYUP. Text types each UTF-16 unit (WM_CHAR after
// TranslateMessage).
void KeyDown(uint32_t vk);
void KeyUp(uint32_t vk);
void KeyPress(uint32_t vk);
void Text(const std::u16string& text);

// Desktop.
struct Monitor {
  RECT rect;
  RECT work;
  bool primary = false;
};
void SetMonitors(const std::vector<Monitor>& monitors);  // ignored when empty
// The desktop scale DesktopScale answers (Reset puts the host's back).
void SetDesktopScale(double scale);
// A window of another program: shown, on top, hit by WindowFromPoint, never
// given input. Returns its handle.
Handle AddForeignWindow(const std::u16string& title, const RECT& rect);
void RemoveForeignWindow(Handle hwnd);

// Drops files at a screen point onto the window there (or its nearest ancestor
// that accepts files). The entry at unreadableIndex (when in range) cannot be
// read. False when no window there accepts files.
bool DropFiles(POINT screenPoint, const std::vector<std::u16string>& files, uint32_t unreadableIndex = UINT32_MAX);

// Message boxes.
struct MessageBoxCall {
  Handle owner = nullptr;
  std::u16string text;
  std::u16string caption;
  uint32_t flags = 0;
};
// The boxes shown since the last call, oldest first.
std::vector<MessageBoxCall> TakeMessageBoxes();
void SetMessageBoxAnswer(int32_t answer);                                    // IDOK until set
void SetMessageBoxHook(std::function<int32_t(const MessageBoxCall&)> hook);  // null: record and answer

// Triggers, checked in every GetMessage and PeekMessage of any thread (so also
// in a drain loop): when a visible top-level window matches, the trigger is
// removed and its actions run, in order, on that window.
struct Match {
  std::string name;        // the window's name (SetWindowName), when not empty
  std::u16string caption;  // the window's text, when not empty
  std::u16string className;
};
struct Action {
  enum Kind { ClickControl, Enter, Escape, Close, Type, AdvanceClock, Drop, Run };
  Action(Kind k = Enter) : kind(k) {}  // NOLINT: a kind alone is an action
  Kind kind;
  std::string control;                // ClickControl: the control's name, found through the control locator
  std::u16string text;                // Type
  uint32_t ms = 0;                    // AdvanceClock
  std::vector<std::u16string> files;  // Drop, at the window's centre
  std::function<void(Handle)> run;    // Run
};
void AddTrigger(const Match& match, const std::vector<Action>& actions);
size_t PendingTriggers();
// Run by GetMessage on its thread after it looked at the triggers, before it
// takes a message or waits (null: nothing): a test puts there what another
// thread may do at that moment, such as adding a trigger.
void SetTriggersLookedHook(std::function<void()> hook);
// Finds a control of a window by name: its centre in client coordinates. The
// window layer installs it; without it ClickControl clicks the window's centre.
void SetControlLocator(std::function<bool(Handle window, const std::string& control, POINT* client)> locator);
// A name for a window that triggers can match (the window layer sets the
// window's id here).
void SetWindowName(Handle hwnd, const std::string& name);

// How the calling thread's waits in GetMessage ended since the last ResetHost:
// woken by a post (a message, an input, a wake-up or a trigger's work), by a
// timer falling due on the real clock, or by the watchdog. Tests tell "woken by
// the event" from "woken by a timeout" with it instead of timing the wait.
struct WaitEnds {
  uint32_t posted = 0;
  uint32_t timer = 0;
  uint32_t watchdog = 0;
};
WaitEnds ThreadWaitEnds();

// Watchdog: when GetMessage would wait longer than the limit of real time with
// nothing to do, the handler is called with a description and GetMessage
// returns 0 as for WM_QUIT. A limit of 0 turns it off.
void SetWatchdog(uint32_t limitMs, std::function<void(const std::string&)> failure);
bool WatchdogFired();  // since the last ResetHost

// True while the calling thread has a WM_QUIT to take.
bool IsQuitPending();

}  // namespace ekos::script
