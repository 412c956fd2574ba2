// EkHostWindowSystem: the window system over the os/ window host. Every
// framework window is a borderless popup (or the child of a foreign window)
// whose whole area is painted from a back buffer; its state is an
// EkHostWindowDescriptor in the control's property map under "W3WD", and
// the native window's user data holds the control.
//
// Pointers that come back in messages (timer ids, the control of
// EK_WM_ENDMODAL and EK_WM_INVALIDATE) are used only when the window system
// still knows the control: controls with a native window and controls with a
// running timer are kept in a set of live controls.
#pragma once

#include "core/ek_geometry.h"
#include "core/ek_object.h"
#include "core/ek_string.h"
#include "core/ek_sync.h"
#include "os/ek_os_window.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer_bitmap.h"
#include "raster/ek_window_system.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class EkWin32DC;
class EkHostWindowSystem;

// The window procedure of the framework's window class.
ekos::LRESULT EkWindowProc(ekos::Handle hwnd, uint32_t message, ekos::WPARAM wParam, ekos::LPARAM lParam);

// A native window's state; its drawer paints into the back buffer.
class EkHostWindowDescriptor : public EkDrawerToEkBitmap {
 public:
  static constexpr uint32_t kTag = 0x44573357;  // "W3WD"

  explicit EkHostWindowDescriptor(EkHostWindowSystem* owner) : system(owner) { bitmap = &backBuffer; }

  // The descriptor of a control, or null.
  static EkHostWindowDescriptor* Of(EkWindowClient* control);

  EkBitmap backBuffer;
  EkWin32DC* paintContext = nullptr;  // the memory context while the back buffer is copied
  ekos::Handle window = nullptr;
  ekos::Handle foreignParent = nullptr;
  EkRect restoreRect{0, 0, -1, -1};
  bool maximized = false;
  EkHostWindowSystem* system;
};

class EkHostWindowSystem : public EkWindowSystem, public EkObject {
 public:
  static constexpr uint8_t kMouseInput = 1;
  static constexpr uint8_t kKeyboardInput = 2;
  // Pixels of a window shape's mask below this coverage are cut out.
  static constexpr uint8_t kShapeThreshold = 100;

  EkHostWindowSystem();
  ~EkHostWindowSystem() override;

  void GetCapabilities(uint32_t& flags) override;
  void GetName(EkWindowSystemInfo& info) override;
  uint32_t RegisterWindowClass(EkWindows* windows) override;
  EkRect GetWorkArea(const EkPoint* point) override;
  void EnableInput(bool mouse, bool keyboard) override;
  void CreateSystemWindow(EkWindowClient* control, const EkString& title, int flags, EkPoint position, EkSize size,
                          int reserved) override;
  void DestroySystemWindow(EkWindowClient* control) override;
  void WindowRealized(EkWindowClient* control) override;
  void SetOwner(EkWindowClient* control, EkWindowClient* owner, bool nativeChild) override;
  void EmbedInNativeParent(EkWindowClient* control, EkNativeHandle parent) override;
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
  void RunModal(EkWindowClient* control) override;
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

  // Paints the update rectangle (right and bottom exclusive) of the control's
  // window into its back buffer and copies it onto the screen context.
  void PaintWindow(EkWindowClient* control, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   EkWin32DC& screen);

  // Whether the native window is one of ours: its user data is a control in
  // the windows manager's list.
  bool IsOwnWindow(ekos::Handle hwnd);
  // Whether a control is still known (it has a native window or a running timer).
  bool IsLiveControl(EkWindowClient* control);
  // The control of a timer id, when the timer is still running.
  EkWindowClient* TimerControl(uintptr_t id);
  // The posted invalidation of a control has been handled; the next request posts again.
  void InvalidationHandled(EkWindowClient* control);

  // Message-loop sections. Each thread keeps its own count; the check fails
  // only while another thread has a section open.
  void OpenSection();
  void CloseSection();
  // Throws "MessageLoopCounter not available." while another thread has one open.
  void CheckSection();
  int32_t OwnSectionCount();

  EkWindows* Windows() const { return windows_; }
  uint8_t InputFlags() const { return inputFlags_.load(); }
  const EkString& ClassName() const { return className_; }
  EkLock& PaintLock() { return paintLock_; }

 private:
  ekos::Handle HandleOf(EkWindowClient* control);
  ekos::Handle WindowHandleOf(EkWindowClient* control);  // of the control's window
  // Kills the window's timers and drops the invalidations posted to it.
  void ForgetWindow(ekos::Handle hwnd);

  EkWindows* windows_ = nullptr;
  uint32_t guiThread_ = 0;
  std::atomic<uint8_t> inputFlags_{0};
  ekos::Handle instance_ = nullptr;
  EkString className_;
  std::u16string classNameWide_;

  EkLock sectionLock_;
  std::vector<std::pair<uint32_t, int32_t>> sections_;  // thread and its open count
  EkLock paintLock_;

  std::mutex liveLock_;
  std::unordered_map<EkWindowClient*, ekos::Handle> windowsOf_;            // controls with a native window
  std::unordered_map<EkWindowClient*, ekos::Handle> timers_;               // controls with a running timer
  std::unordered_map<EkWindowClient*, ekos::Handle> invalidationsPosted_;  // an EK_WM_INVALIDATE on its way
};

// A message-loop section for a scope, or, check only, the test that no other
// thread holds one.
class EkMessageLoopCounter {
 public:
  EkMessageLoopCounter(EkHostWindowSystem* system, bool checkOnly = false);
  ~EkMessageLoopCounter();
  EkMessageLoopCounter(const EkMessageLoopCounter&) = delete;
  EkMessageLoopCounter& operator=(const EkMessageLoopCounter&) = delete;

 private:
  EkHostWindowSystem* system_;
  bool checkOnly_;
};

// The names the window system and its descriptor are known by to callers.
using EkWindowSystemMSWindows = EkHostWindowSystem;
using EkMSWindowsWindowDescriptor = EkHostWindowDescriptor;
