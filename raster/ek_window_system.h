// EkWindowSystem: every native window action of the framework goes through this
// interface, which the windows manager holds. Window arguments are controls;
// each has its native window's state in its property map.
#pragma once

#include "core/ek_geometry.h"
#include "core/ek_string.h"

#include <cstdint>

class EkAlphaMask;
class EkBitmap;
class EkCursor;
class EkDrawer;
class EkWindowClient;
class EkWindows;

// A native window handle of the host.
using EkNativeHandle = void*;

// The framework's own window messages; lParam carries the control where one is named.
inline constexpr uint32_t EK_WM_ENDMODAL = 1024;    // ends the modal run of the control
inline constexpr uint32_t EK_WM_WAKE = 1025;        // wakes the GUI thread to run queued events
inline constexpr uint32_t EK_WM_INVALIDATE = 1026;  // invalidates the control on the GUI thread
inline constexpr uint32_t EK_WM_SHOW = 1027;        // shows the window
inline constexpr uint32_t EK_WM_HIDE = 1028;        // hides the window

// What GetName writes.
struct EkWindowSystemInfo {
  int32_t reserved = 0;
  EkString name;
  EkString notice;  // one line
};

class EkWindowSystem {
 public:
  // Bits of GetCapabilities.
  enum Capability : uint32_t {
    ReportsMouseLeave = 1,  // the framework needs no hit test to see the pointer leave
    ResizesLive = 2,        // windows follow move and resize drags; no drag frame is drawn
    Minimizes = 4,          // a minimised window comes back (the user can restore it)
  };

  // Slot 0.
  virtual ~EkWindowSystem() = default;

  virtual void GetCapabilities(uint32_t& flags) = 0;   // 1
  virtual void GetName(EkWindowSystemInfo& info) = 0;  // 2
  // Binds the window system to the windows manager and the calling thread, which
  // is the GUI thread from then on; gives the class atom.
  virtual uint32_t RegisterWindowClass(EkWindows* windows) = 0;  // 3
  // The work area (inclusive) of the monitor nearest to a screen point, or of the
  // primary monitor for null.
  virtual EkRect GetWorkArea(const EkPoint* point) = 0;     // 4
  virtual void EnableInput(bool mouse, bool keyboard) = 0;  // 5
  // flags non-zero: an application window (with a taskbar entry); reserved is not used.
  virtual void CreateSystemWindow(EkWindowClient* control, const EkString& title, int flags, EkPoint position,
                                  EkSize size, int reserved) = 0;  // 6
  virtual void DestroySystemWindow(EkWindowClient* control) = 0;   // 7
  virtual void WindowRealized(EkWindowClient* control) = 0;        // 8
  // Re-parents the native window under the owner's only when nativeChild is set.
  virtual void SetOwner(EkWindowClient* control, EkWindowClient* owner, bool nativeChild) = 0;  // 9
  virtual void EmbedInNativeParent(EkWindowClient* control, EkNativeHandle parent) = 0;         // 10
  virtual EkNativeHandle GetNativeHandle(EkWindowClient* control) = 0;                          // 11
  virtual bool ReservedQuery(EkWindowClient* control) = 0;                                      // 12
  virtual bool IsSystemWindowVisible(EkWindowClient* control) = 0;                              // 13
  // The native title becomes the control's caption.
  virtual void SetWindowTitle(EkWindowClient* control) = 0;                         // 14
  virtual void MoveSystemWindow(EkWindowClient* control, EkPoint position) = 0;     // 15
  virtual void ResizeSystemWindow(EkWindowClient* control, EkSize size) = 0;        // 16
  virtual void PlaceSystemWindow(EkWindowClient* control, const EkRect& rect) = 0;  // 17
  // Pixels of coverage below 100 are cut out of the window.
  virtual void SetWindowShape(EkWindowClient* control, const EkAlphaMask& mask) = 0;  // 18
  virtual EkRect GetSystemWindowRect(EkWindowClient* control) = 0;                    // 19
  virtual void MaximizeSystemWindow(EkWindowClient* control) = 0;                     // 20
  virtual void RestoreSystemWindow(EkWindowClient* control) = 0;                      // 21
  virtual void MinimizeSystemWindow(EkWindowClient* control) = 0;                     // 22
  virtual bool IsSystemWindowMaximized(EkWindowClient* control) = 0;                  // 23
  virtual bool IsSystemWindowMinimized(EkWindowClient* control) = 0;                  // 24
  // From a thread other than the GUI thread the show is posted (EK_WM_SHOW).
  virtual void ShowSystemWindow(EkWindowClient* control) = 0;  // 25
  // Also blocks mouse input other than moves for 100 ms.
  virtual void HideSystemWindow(EkWindowClient* control) = 0;      // 26
  virtual void ActivateSystemWindow(EkWindowClient* control) = 0;  // 27
  virtual EkWindowClient* GetForegroundControl() = 0;              // 28
  // The drain loop; gives the number of messages dispatched.
  virtual int32_t ProcessPendingMessages() = 0;  // 29
  // The modal loop; returns when the control's modal run has ended.
  virtual void RunModal(EkWindowClient* control) = 0;                  // 30
  virtual void EndModal(EkWindowClient* control, int32_t result) = 0;  // 31
  // The main loop; returns on the quit message.
  virtual void Run() = 0;       // 32
  virtual void PostQuit() = 0;  // 33
  // EK_WM_WAKE to the first top-level window, else to the GUI thread.
  virtual void PostWake() = 0;  // 34
  virtual void DrawDragFrame(EkWindowClient* control, int32_t x, int32_t y, int32_t width, int32_t height,
                             int reserved) = 0;  // 35
  // Right and bottom exclusive; now false posts EK_WM_INVALIDATE for the GUI thread.
  virtual void InvalidateWindow(EkWindowClient* control, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                bool now) = 0;                   // 36
  virtual void UpdateSystemWindow(EkWindowClient* control) = 0;  // 37
  // The window's drawing surface, clipped to its whole back buffer.
  virtual EkDrawer* GetWindowDrawer(EkWindowClient* control) = 0;  // 38
  // Repaints the window at once and copies its image, every alpha 255.
  virtual bool GrabWindowImage(EkWindowClient* control, EkBitmap& bitmap) = 0;               // 39
  virtual void SetMouseCapture(EkWindowClient* control, bool on) = 0;                        // 40
  virtual void SetMouseCursor(EkWindowClient* control, EkCursor* cursor, int32_t kind) = 0;  // 41
  virtual void GetScreenMousePosition(EkPoint& position) = 0;                                // 42
  // In the control's window client coordinates.
  virtual void GetMousePosition(EkWindowClient* control, EkPoint& position) = 0;  // 43
  virtual bool SetMousePosition(EkWindowClient* control, EkPoint position) = 0;   // 44
  virtual void TrackMouseLeave(EkWindowClient* control, bool on) = 0;             // 45
  // Buttons and modifier keys, laid out as EkSystemEvent::modifiers.
  virtual void GetInputState(uint8_t& state) = 0;  // 46
  // A period below 1 stops the control's timer; each tick calls its RedrawNow.
  virtual void SetControlTimer(EkWindowClient* control, int32_t periodMs) = 0;  // 47
  // Our window under the pointer, or null.
  virtual EkWindowClient* ControlUnderMouse() = 0;  // 48
};
