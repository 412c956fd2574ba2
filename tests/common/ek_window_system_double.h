// A window-system double: records every call with its arguments (controls by
// the name of their control double), keeps each window's rectangle and state,
// answers work areas from a list of monitors and runs a script for each modal run.
#pragma once

#include "raster/ek_window_system.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace EkTest {

class EkWindowSystemDouble : public EkWindowSystem {
 public:
  struct Monitor {
    EkRect rect;      // inclusive, on the screen
    EkRect workArea;  // inclusive
  };

  struct Window {
    EkRect rect{0, 0, -1, -1};
    EkRect restoreRect{0, 0, -1, -1};
    EkString title;
    bool applicationWindow = false;
    bool visible = false;
    bool maximized = false;
    bool minimized = false;
    bool trackingLeave = false;
    EkNativeHandle nativeParent = nullptr;
  };

  ~EkWindowSystemDouble() override;

  void GetCapabilities(uint32_t& flags) override;
  void GetName(EkWindowSystemInfo& info) override;
  uint32_t RegisterWindowClass(EkWindows* windows) override;
  // The first monitor's for null, else that of the monitor holding the point or,
  // outside every monitor, the nearest one.
  EkRect GetWorkArea(const EkPoint* point) override;
  void EnableInput(bool mouse, bool keyboard) override;
  void CreateSystemWindow(EkWindowClient* control, const EkString& title, int flags, EkPoint position, EkSize size,
                          int reserved) override;
  void DestroySystemWindow(EkWindowClient* control) override;
  void WindowRealized(EkWindowClient* control) override;
  void SetOwner(EkWindowClient* control, EkWindowClient* owner, bool nativeChild) override;
  void EmbedInNativeParent(EkWindowClient* control, EkNativeHandle parent) override;
  // The address of the window's record; null without a window.
  EkNativeHandle GetNativeHandle(EkWindowClient* control) override;
  bool ReservedQuery(EkWindowClient* control) override;
  bool IsSystemWindowVisible(EkWindowClient* control) override;
  void SetWindowTitle(EkWindowClient* control) override;
  void MoveSystemWindow(EkWindowClient* control, EkPoint position) override;
  void ResizeSystemWindow(EkWindowClient* control, EkSize size) override;
  void PlaceSystemWindow(EkWindowClient* control, const EkRect& rect) override;
  void SetWindowShape(EkWindowClient* control, const EkAlphaMask& mask) override;
  EkRect GetSystemWindowRect(EkWindowClient* control) override;
  void MaximizeSystemWindow(EkWindowClient* control) override;
  void RestoreSystemWindow(EkWindowClient* control) override;
  void MinimizeSystemWindow(EkWindowClient* control) override;
  bool IsSystemWindowMaximized(EkWindowClient* control) override;
  bool IsSystemWindowMinimized(EkWindowClient* control) override;
  void ShowSystemWindow(EkWindowClient* control) override;
  void HideSystemWindow(EkWindowClient* control) override;
  void ActivateSystemWindow(EkWindowClient* control) override;
  EkWindowClient* GetForegroundControl() override;
  int32_t ProcessPendingMessages() override;
  // Runs the next of modalScripts with the control, when there is one and no
  // quit message is pending.
  void RunModal(EkWindowClient* control) override;
  // Stores the result unless the control has one already.
  void EndModal(EkWindowClient* control, int32_t result) override;
  void Run() override;
  void PostQuit() override;
  void PostWake() override;
  void DrawDragFrame(EkWindowClient* control, int32_t x, int32_t y, int32_t width, int32_t height,
                     int reserved) override;
  void InvalidateWindow(EkWindowClient* control, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        bool now) override;
  void UpdateSystemWindow(EkWindowClient* control) override;
  EkDrawer* GetWindowDrawer(EkWindowClient* control) override;
  bool GrabWindowImage(EkWindowClient* control, EkBitmap& bitmap) override;
  void SetMouseCapture(EkWindowClient* control, bool on) override;
  void SetMouseCursor(EkWindowClient* control, EkCursor* cursor, int32_t kind) override;
  void GetScreenMousePosition(EkPoint& position) override;
  void GetMousePosition(EkWindowClient* control, EkPoint& position) override;
  bool SetMousePosition(EkWindowClient* control, EkPoint position) override;
  void TrackMouseLeave(EkWindowClient* control, bool on) override;
  void GetInputState(uint8_t& state) override;
  void SetControlTimer(EkWindowClient* control, int32_t periodMs) override;
  EkWindowClient* ControlUnderMouse() override;

  // The window record of a control (made on first use).
  Window& WindowOf(EkWindowClient* control) { return windows[control]; }

  // Settable answers and state.
  std::vector<Monitor> monitors{{{0, 0, 1919, 1079}, {0, 0, 1919, 1039}}};
  uint32_t capabilities = ReportsMouseLeave | ResizesLive | Minimizes;
  EkWindows* windowsManager = nullptr;
  bool mouseInput = false;
  bool keyboardInput = false;
  EkWindowClient* foreground = nullptr;
  EkWindowClient* capture = nullptr;
  EkWindowClient* underMouse = nullptr;
  EkPoint screenMouse;
  bool setMouseAnswer = true;  // SetMousePosition moves the pointer and answers true
  uint8_t inputState = 0;
  int32_t pendingMessages = 0;  // what ProcessPendingMessages answers
  // The drawing surface GetWindowDrawer answers, for every window.
  EkDrawer* drawer = nullptr;
  bool quitPosted = false;
  int32_t wakes = 0;
  std::map<EkWindowClient*, int32_t> timers;
  std::map<EkWindowClient*, Window> windows;
  std::deque<std::function<void(EkWindowClient* control)>> modalScripts;

  // Records.
  std::vector<std::string> calls;

 private:
  void Note(std::string call) { calls.push_back(std::move(call)); }
};

// The name of a control double, "null", or "?" for another control.
std::string NameOf(EkWindowClient* control);

}  // namespace EkTest
