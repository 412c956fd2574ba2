// What a window host's back end does for the shared window core: the core keeps
// windows, queues, timers, focus and capture; a back end shows them on a
// display and feeds the user's input into the core (as the script calls of
// ek_os_window_script.h do). Calls come without the core's lock held.
#pragma once

#include "os/ek_os_region.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"

#include <memory>
#include <string>
#include <vector>

namespace ekos::winhost {

// A message a back end posts to one of the program's windows to learn that
// its thread runs (Backend::Answer); no window procedure sees it.
constexpr uint32_t kAnswerMessage = WM_USER - 1;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string Kind() const = 0;
  // A window was created, changed (position, size, visibility, text, parent,
  // shape, z-order) or destroyed.
  virtual void WindowCreated(Handle) {}
  virtual void WindowChanged(Handle) {}
  virtual void WindowDestroyed(Handle) {}
  // An area of a window's surface is ready to be shown.
  virtual void Present(Handle, const RECT&) {}
  // The display's monitors and work areas, found when the back end started
  // (called with the core's lock held: no core calls); empty for the default desktop.
  virtual std::vector<script::Monitor> Monitors() { return {}; }
  // The desktop's scale (DesktopScale), found when the back end started.
  virtual double Scale() { return 1.0; }
  // Whether the display gives a minimised window back to the user
  // (MinimizedWindowsComeBack); called with the core's lock held, so cheap.
  virtual bool Minimizes() { return true; }
  // A kAnswerMessage the back end posted to the window reached it on the
  // window's thread: the program is not hung. lParam as posted.
  virtual void Answer(Handle, LPARAM) {}
  // The display's pointer now (GetDisplayPointer); false when it cannot tell.
  virtual bool PointerNow(POINT*) { return false; }
  // The program made a top-level window the foreground one (SetForegroundWindow,
  // SetFocus): the display should give it the keyboard.
  virtual void Activated(Handle) {}
  // The capture window was set or released (GetCapture tells which).
  virtual void CaptureChanged() {}
  // A move of the window by the pointer from a screen point, the left button
  // held: true when the display's window manager took it over.
  virtual bool BeginMove(Handle, POINT) { return false; }
  // The left button went up before the manager could take the move over:
  // the move it may have begun without the button is ended.
  virtual void CancelMove(Handle) {}
  // SetCursor chose another cursor (a cursor of the GDI layer, or null for none).
  virtual void CursorChanged(Handle) {}
  // The program moved the pointer (SetCursorPos).
  virtual void PointerMoved(POINT) {}
  // The window at a screen point as the display sees it, for WindowFromPoint:
  // Ours with the top-level window of ours there in *window, Foreign with a
  // handle that stands for another program's window (from NewForeignHandle),
  // Nothing for the bare desktop; Unknown leaves it to the core's windows.
  enum class Hit { Unknown, Nothing, Ours, Foreign };
  virtual Hit WindowAt(POINT, Handle* window) {
    *window = nullptr;
    return Hit::Unknown;
  }
  // Another program's window by a handle WindowAt gave: false when the handle
  // is not one or the window is gone; else its title in *title (when given).
  virtual bool ForeignWindow(Handle, std::u16string* title) {
    (void)title;
    return false;
  }
  // Whether the display has the key or button of the virtual-key code down
  // now, whichever program has the keyboard; false when it cannot tell.
  virtual bool KeyDown(int32_t) { return false; }
  // A message box with no test hook: the back end shows it and returns the answer.
  virtual int32_t ShowMessageBox(Handle owner, const std::u16string& text, const std::u16string& caption,
                                 uint32_t flags) = 0;
};

// For back ends: the window's shape (SetWindowRgn) in window coordinates;
// false when it has none.
bool WindowShape(Handle hwnd, Region* region);

// For back ends: the left button went up during a move BeginMove handed to
// the manager, and no release reached the program; the pointer is at at.
// When the window is still where the move began, the manager never had the
// pointer (its grab came after the release, which went to whatever was under
// the pointer): the program takes the release there and moves the window by
// the press's way to it. Else the manager moved the window and is done.
void HandedMoveReleased(Handle hwnd, POINT at);

// For back ends: the icon of the window's class (LoadIcon), or null.
Handle WindowIcon(Handle hwnd);
// For back ends: the program's name and class (SetApplicationClass); false
// when none was given.
bool ApplicationClass(std::string* instance, std::string* className);
// For back ends: the deepest visible window of ours at a screen point, by the
// core's windows alone.
Handle OwnWindowFromPoint(POINT screenPoint);
// For back ends: our shown top-level windows (visible, not minimised), topmost
// first, as the core stacks them: a window's owned windows above it.
std::vector<Handle> ShownTopLevelWindows();
// For back ends: a new handle, never one of the core's windows.
Handle NewForeignHandle();
// For back ends: the keyboard went to another program, which takes the key
// releases: the keys held are forgotten without messages (buttons stay).
void ForgetKeys();
// For back ends: a modifier key (VK_SHIFT, VK_CONTROL, VK_MENU) the display
// saw go down or up where the core may not have: the core's key table follows
// without messages, so a release that went to another program (its grab took
// it) or to a window that is gone leaves it not held.
void FollowModifier(int32_t vk, bool down);

// The desktop scale from the X resource manager's text (RESOURCE_MANAGER; an
// "Xft.dpi" line over 96, from 0.5 to 4) and else from a monitor's dots per
// inch (0 or less: unknown; a size that reads 72 to 480 dpi counts, from 1 to
// 4); else 1. Rounded to the nearest 0.25.
double ScaleFromDesktop(const std::string& resources, double monitorDpi);

// Makes the back end of a kind, or null with the reason in *error.
std::unique_ptr<Backend> MakeBackend(const std::string& kind, std::string* error);
// The X11 host on $DISPLAY, or null with "Cannot open X display ..." (which
// display and why) or why the display does not fit in *error.
std::unique_ptr<Backend> MakeX11Backend(std::string* error);

}  // namespace ekos::winhost
