/*
 * Stands in for a real window system in tests: the code under test calls it through the
 * EkWindowSystem interface, and each call first appends its name to calls, so a test can check
 * what was asked and in which order. Calls that change a window update its record in windows, and
 * the matching queries read that record back; others, such as InvalidateWindow, are only noted.
 * Answers with no window behind them come from public members the test sets. A control must still
 * be alive in every call that names it, since its name is looked up for the note.
 */
#include "tests/common/ek_window_system_double.h"

#include "raster/ek_window_client.h"
#include "tests/common/ek_control_double.h"

#include <cstdint>
#include <limits>

namespace EkTest {

namespace {

// Joins the parts with commas inside brackets, so a noted call reads like source: {"ok", "5", "7"}
// gives "(ok,5,7)".
std::string Args(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ",") + part;
  return "(" + text + ")";
}

std::string N(int64_t value) { return std::to_string(value); }

// Zero for a point inside the rectangle or on its edge, since right and bottom are inclusive. For
// {0, 0, 1919, 1079} and the point (1925, 500), dx is 6 and dy is 0, which gives 36.
int64_t DistanceSquared(const EkRect& rect, EkPoint point) {
  int64_t dx = point.x < rect.left ? rect.left - point.x : (point.x > rect.right ? point.x - rect.right : 0);
  int64_t dy = point.y < rect.top ? rect.top - point.y : (point.y > rect.bottom ? point.y - rect.bottom : 0);
  return dx * dx + dy * dy;
}

}  // namespace

// The cast looks at the live object, so the pointer must not dangle. When a call comes from the
// base class destructor, the double part is already gone and the name is noted as "?".
std::string NameOf(EkWindowClient* control) {
  if (control == nullptr) return "null";
  auto* known = dynamic_cast<EkControlDouble*>(control);
  return known != nullptr ? known->name : "?";
}

EkWindowSystemDouble::~EkWindowSystemDouble() = default;

void EkWindowSystemDouble::GetCapabilities(uint32_t& flags) {
  Note("GetCapabilities");
  flags = capabilities;
}

void EkWindowSystemDouble::GetName(EkWindowSystemInfo& info) {
  Note("GetName");
  info.reserved = 0;
  info.name = "Test window system";
  info.notice = "A double that records what it is asked.";
}

uint32_t EkWindowSystemDouble::RegisterWindowClass(EkWindows* windows) {
  Note("RegisterWindowClass");
  windowsManager = windows;
  mouseInput = keyboardInput = true;
  return 1;
}

EkRect EkWindowSystemDouble::GetWorkArea(const EkPoint* point) {
  Note("GetWorkArea" + (point != nullptr ? Args({N(point->x), N(point->y)}) : std::string("(null)")));
  // An inclusive rectangle with right one less than left has width 0, so this is an empty work
  // area, not one pixel.
  if (monitors.empty()) return {0, 0, -1, -1};
  if (point == nullptr) return monitors.front().workArea;
  const Monitor* nearest = &monitors.front();
  int64_t best = std::numeric_limits<int64_t>::max();
  for (const Monitor& monitor : monitors) {
    // Measured to the whole monitor, not to its work area: on the default monitor the point (100,
    // 1060) lies below the work area but still has distance 0.
    int64_t distance = DistanceSquared(monitor.rect, *point);
    // Strictly less, so of two monitors equally far away the one listed first wins.
    if (distance < best) {
      best = distance;
      nearest = &monitor;
    }
  }
  return nearest->workArea;
}

void EkWindowSystemDouble::EnableInput(bool mouse, bool keyboard) {
  Note("EnableInput" + Args({N(mouse), N(keyboard)}));
  mouseInput = mouse;
  keyboardInput = keyboard;
}

void EkWindowSystemDouble::CreateSystemWindow(EkWindowClient* control, const EkString& title, int flags,
                                              EkPoint position, EkSize size, int reserved) {
  Note("CreateSystemWindow" + Args({NameOf(control), title.Utf8(), N(flags), N(position.x), N(position.y),
                                    N(size.width), N(size.height), N(reserved)}));
  Window& window = windows[control];
  window = Window{};
  window.rect = {position.x, position.y, position.x + size.width - 1, position.y + size.height - 1};
  window.title = title;
  window.applicationWindow = flags != 0;
}

void EkWindowSystemDouble::DestroySystemWindow(EkWindowClient* control) {
  Note("DestroySystemWindow" + Args({NameOf(control)}));
  // Erasing the record also ends the handle GetNativeHandle gave out. The timer, capture and
  // foreground go with it, so no later answer from them points at a destroyed control.
  windows.erase(control);
  timers.erase(control);
  if (capture == control) capture = nullptr;
  if (foreground == control) foreground = nullptr;
}

void EkWindowSystemDouble::WindowRealized(EkWindowClient* control) { Note("WindowRealized" + Args({NameOf(control)})); }

void EkWindowSystemDouble::SetOwner(EkWindowClient* control, EkWindowClient* owner, bool nativeChild) {
  Note("SetOwner" + Args({NameOf(control), NameOf(owner), N(nativeChild)}));
}

void EkWindowSystemDouble::EmbedInNativeParent(EkWindowClient* control, EkNativeHandle parent) {
  Note("EmbedInNativeParent" + Args({NameOf(control), parent != nullptr ? "parent" : "null"}));
  WindowOf(control).nativeParent = parent;
}

EkNativeHandle EkWindowSystemDouble::GetNativeHandle(EkWindowClient* control) {
  Note("GetNativeHandle" + Args({NameOf(control)}));
  // Looked up with find, not WindowOf, which would make a record and so a handle for a control
  // that has no window. Map nodes do not move, so the address holds until the window is destroyed.
  auto found = windows.find(control);
  return found != windows.end() ? static_cast<EkNativeHandle>(&found->second) : nullptr;
}

bool EkWindowSystemDouble::ReservedQuery(EkWindowClient* control) {
  Note("ReservedQuery" + Args({NameOf(control)}));
  return false;
}

bool EkWindowSystemDouble::IsSystemWindowVisible(EkWindowClient* control) {
  Note("IsSystemWindowVisible" + Args({NameOf(control)}));
  return WindowOf(control).visible;
}

void EkWindowSystemDouble::SetWindowTitle(EkWindowClient* control) {
  Note("SetWindowTitle" + Args({NameOf(control)}));
  WindowOf(control).title = control->GetCaption();
}

void EkWindowSystemDouble::MoveSystemWindow(EkWindowClient* control, EkPoint position) {
  Note("MoveSystemWindow" + Args({NameOf(control), N(position.x), N(position.y)}));
  EkRect& rect = WindowOf(control).rect;
  // The right side is worked out from the old rectangle before the assignment, which keeps the
  // size: 10 to 109 moved to x 50 becomes 50 to 149.
  rect = {position.x, position.y, position.x + rect.right - rect.left, position.y + rect.bottom - rect.top};
  control->SetStoredPosition(position);
}

void EkWindowSystemDouble::ResizeSystemWindow(EkWindowClient* control, EkSize size) {
  Note("ResizeSystemWindow" + Args({NameOf(control), N(size.width), N(size.height)}));
  // The control gets its size before the record changes, so anything SetSize sets off that asks
  // for the window's rectangle still gets the old one.
  control->SetSize(size.width, size.height);
  EkRect& rect = WindowOf(control).rect;
  rect.right = rect.left + size.width - 1;
  rect.bottom = rect.top + size.height - 1;
}

void EkWindowSystemDouble::PlaceSystemWindow(EkWindowClient* control, const EkRect& rect) {
  Note("PlaceSystemWindow" + Args({NameOf(control), Describe(rect)}));
  control->SetStoredPosition({rect.left, rect.top});
  control->SetSize(rect.right - rect.left + 1, rect.bottom - rect.top + 1);
  WindowOf(control).rect = rect;
}

void EkWindowSystemDouble::SetWindowShape(EkWindowClient* control, const EkAlphaMask&) {
  Note("SetWindowShape" + Args({NameOf(control)}));
}

EkRect EkWindowSystemDouble::GetSystemWindowRect(EkWindowClient* control) {
  Note("GetSystemWindowRect" + Args({NameOf(control)}));
  return WindowOf(control).rect;
}

void EkWindowSystemDouble::MaximizeSystemWindow(EkWindowClient* control) {
  Note("MaximizeSystemWindow" + Args({NameOf(control)}));
  Window& window = WindowOf(control);
  // A second call must not get past here, or restoreRect would be overwritten with the work area
  // and the window's own place lost.
  if (window.maximized) return;
  window.maximized = true;
  window.restoreRect = window.rect;
  EkPoint centre{(window.rect.left + window.rect.right) / 2, (window.rect.top + window.rect.bottom) / 2};
  // The centre picks the monitor: a window from x 1900 to 2099 has its centre at 1999 and goes to
  // a monitor starting at 1920. The inner call is noted too, so calls holds GetWorkArea right
  // after MaximizeSystemWindow.
  window.rect = GetWorkArea(&centre);
}

void EkWindowSystemDouble::RestoreSystemWindow(EkWindowClient* control) {
  Note("RestoreSystemWindow" + Args({NameOf(control)}));
  Window& window = WindowOf(control);
  if (window.minimized) {
    window.minimized = false;
    window.maximized = false;
  } else if (window.maximized) {
    window.maximized = false;
    if (window.restoreRect.right >= window.restoreRect.left && window.restoreRect.bottom >= window.restoreRect.top)
      window.rect = window.restoreRect;
  }
}

void EkWindowSystemDouble::MinimizeSystemWindow(EkWindowClient* control) {
  Note("MinimizeSystemWindow" + Args({NameOf(control)}));
  WindowOf(control).minimized = true;
}

bool EkWindowSystemDouble::IsSystemWindowMaximized(EkWindowClient* control) {
  Note("IsSystemWindowMaximized" + Args({NameOf(control)}));
  return WindowOf(control).maximized;
}

bool EkWindowSystemDouble::IsSystemWindowMinimized(EkWindowClient* control) {
  Note("IsSystemWindowMinimized" + Args({NameOf(control)}));
  return WindowOf(control).minimized;
}

void EkWindowSystemDouble::ShowSystemWindow(EkWindowClient* control) {
  Note("ShowSystemWindow" + Args({NameOf(control)}));
  WindowOf(control).visible = true;
}

void EkWindowSystemDouble::HideSystemWindow(EkWindowClient* control) {
  Note("HideSystemWindow" + Args({NameOf(control)}));
  WindowOf(control).visible = false;
}

void EkWindowSystemDouble::ActivateSystemWindow(EkWindowClient* control) {
  Note("ActivateSystemWindow" + Args({NameOf(control)}));
  foreground = control;
}

EkWindowClient* EkWindowSystemDouble::GetForegroundControl() {
  Note("GetForegroundControl");
  return foreground;
}

int32_t EkWindowSystemDouble::ProcessPendingMessages() {
  Note("ProcessPendingMessages");
  // The same number each time, never counted down: code that pumps until zero needs the test to
  // lower it.
  return pendingMessages;
}

void EkWindowSystemDouble::RunModal(EkWindowClient* control) {
  Note("RunModal" + Args({NameOf(control)}));
  // A pending quit message ends a modal loop before anything else.
  if (modalScripts.empty() || quitPosted) return;
  // Taken off the queue before it runs, so a script that opens another modal window gets the next
  // script there instead of itself again.
  auto script = std::move(modalScripts.front());
  modalScripts.pop_front();
  script(control);
}

void EkWindowSystemDouble::EndModal(EkWindowClient* control, int32_t result) {
  Note("EndModal" + Args({NameOf(control), N(result)}));
  // Zero stands for no result yet, so the first nonzero result wins: after EndModal with 2, a
  // later EndModal with 1 changes nothing.
  if (control->GetModalResult() == 0) control->SetModalResult(result);
}

void EkWindowSystemDouble::Run() { Note("Run"); }

void EkWindowSystemDouble::PostQuit() {
  Note("PostQuit");
  quitPosted = true;
}

void EkWindowSystemDouble::PostWake() {
  Note("PostWake");
  ++wakes;
}

void EkWindowSystemDouble::DrawDragFrame(EkWindowClient* control, int32_t x, int32_t y, int32_t width, int32_t height,
                                         int reserved) {
  Note("DrawDragFrame" + Args({NameOf(control), N(x), N(y), N(width), N(height), N(reserved)}));
}

void EkWindowSystemDouble::InvalidateWindow(EkWindowClient* control, int32_t left, int32_t top, int32_t right,
                                            int32_t bottom, bool now) {
  Note("InvalidateWindow" + Args({NameOf(control), N(left), N(top), N(right), N(bottom), N(now)}));
}

void EkWindowSystemDouble::UpdateSystemWindow(EkWindowClient* control) {
  Note("UpdateSystemWindow" + Args({NameOf(control)}));
}

EkDrawer* EkWindowSystemDouble::GetWindowDrawer(EkWindowClient* control) {
  Note("GetWindowDrawer" + Args({NameOf(control)}));
  return drawer;
}

bool EkWindowSystemDouble::GrabWindowImage(EkWindowClient* control, EkBitmap&) {
  Note("GrabWindowImage" + Args({NameOf(control)}));
  return true;
}

void EkWindowSystemDouble::SetMouseCapture(EkWindowClient* control, bool on) {
  Note("SetMouseCapture" + Args({NameOf(control), N(on)}));
  capture = on ? control : nullptr;
}

void EkWindowSystemDouble::SetMouseCursor(EkWindowClient* control, EkCursor* cursor, int32_t kind) {
  Note("SetMouseCursor" + Args({NameOf(control), cursor != nullptr ? "cursor" : "null", N(kind)}));
}

void EkWindowSystemDouble::GetScreenMousePosition(EkPoint& position) {
  Note("GetScreenMousePosition");
  position = screenMouse;
}

void EkWindowSystemDouble::GetMousePosition(EkWindowClient* control, EkPoint& position) {
  Note("GetMousePosition" + Args({NameOf(control)}));
  const EkRect& rect = WindowOf(control).rect;
  // Screen to window coordinates: with the pointer at x 130 and the window's left side at 100, the
  // answer is 30.
  position = {screenMouse.x - rect.left, screenMouse.y - rect.top};
}

bool EkWindowSystemDouble::SetMousePosition(EkWindowClient* control, EkPoint position) {
  Note("SetMousePosition" + Args({NameOf(control), N(position.x), N(position.y)}));
  const EkRect& rect = WindowOf(control).rect;
  if (!setMouseAnswer) return false;
  screenMouse = {rect.left + position.x, rect.top + position.y};
  return true;
}

void EkWindowSystemDouble::TrackMouseLeave(EkWindowClient* control, bool on) {
  Note("TrackMouseLeave" + Args({NameOf(control), N(on)}));
  if (on) WindowOf(control).trackingLeave = true;
}

void EkWindowSystemDouble::GetInputState(uint8_t& state) {
  Note("GetInputState");
  state = inputState;
}

void EkWindowSystemDouble::SetControlTimer(EkWindowClient* control, int32_t periodMs) {
  Note("SetControlTimer" + Args({NameOf(control), N(periodMs)}));
  // Each control has at most one timer: a period of 1 or more replaces the earlier one, anything
  // lower removes it. No tick ever comes from here; the test has to deliver it.
  if (periodMs < 1) {
    timers.erase(control);
  } else {
    timers[control] = periodMs;
  }
}

EkWindowClient* EkWindowSystemDouble::ControlUnderMouse() {
  Note("ControlUnderMouse");
  // Set by the test, not worked out from screenMouse and the window rectangles, so moving the
  // pointer does not change it.
  return underMouse;
}

}  // namespace EkTest
