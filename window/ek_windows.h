// EkWindows, the windows manager: one per process. It is the framework's event
// processor (events posted from any thread run on the GUI thread after window
// messages), holds the window system, the default style and the list of
// top-level windows, and runs the force-execute-events thread, which turns an
// event-queued notification into a wake-up message for the GUI thread.
#pragma once

#include "core/ek_event.h"
#include "core/ek_list.h"
#include "core/ek_sync.h"
#include "core/ek_thread.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class EkModule;
class EkStyle;
class EkWindowClient;
class EkWindowSystem;
class EkWindowsModule;

class EkWindows : public EkEventProcessor {
 public:
  // Posts the window system's wake-up after a notification; waits 10 ms at a time.
  class EkForceExecuteEventsThread : public EkThread {
   public:
    int32_t Run() override;
    EkWindows* windows = nullptr;
    std::atomic<bool> pending{false};
  };

  // Without a window system the Win32-shaped one is made; without a style the
  // module's "Default" style (EkWindowsModule::CreateStyle), when it makes one.
  // Style and window system are owned from here on.
  EkWindows(EkModule* module, EkStyle* style = nullptr, EkWindowSystem* windowSystem = nullptr);
  ~EkWindows() override;
  EkWindows(const EkWindows&) = delete;
  EkWindows& operator=(const EkWindows&) = delete;

  // Makes the process's windows manager unless one exists; only then the
  // module's createdWindowsManager flag is set.
  static void CreateInstance(EkWindowsModule* module, EkStyle* style = nullptr, EkWindowSystem* windowSystem = nullptr);
  // Deletes the windows manager when this module created it.
  static void DestroyInstance(EkWindowsModule* module);
  // The process's windows manager, or null.
  static EkWindows* Instance();

  // Slot 1, the event-queued notification: the force-execute thread posts a wake-up.
  void Wake() override;

  // Deletes the current window system and installs this one (or a new
  // Win32-shaped one), registering its window class with this manager.
  void SetWindowSystem(EkWindowSystem* windowSystem);
  EkWindowSystem* GetWindowSystem() const { return windowSystem_.load(); }
  EkStyle* GetDefaultStyle() const { return defaultStyle_; }
  EkModule* GetModule() const { return module_; }

  // Mouse input other than moves is dropped until the deadline (timeGetTime
  // milliseconds summed in 64 bits; 0 for none). True, and the deadline
  // cleared, once it has passed.
  bool MouseInputAllowed();
  void SetMouseBlockDeadline(uint64_t deadline) { mouseBlockDeadline_.store(deadline); }
  uint64_t MouseBlockDeadline() const { return mouseBlockDeadline_.load(); }

  // Top-level windows, in the order they became windows; the list is guarded,
  // so any thread may read it.
  void AddWindow(EkWindowClient* window);
  void RemoveWindow(EkWindowClient* window);
  // Linear search; found flag and index.
  bool FindWindowIndex(EkWindowClient* window, int32_t& index);
  EkWindowClient* FirstWindow();
  EkList<EkWindowClient*> GetWindows();
  // The count and one entry of the list, read under its lock (null outside it).
  int32_t WindowCount();
  EkWindowClient* WindowAt(int32_t index);

  // Runs every queued event on the calling (GUI) thread; a failing event is
  // reported under "EkWindowProc (events)" and the rest still run.
  void ProcessPendingEvents();

  // A cursor kind of the style that overrides every control's cursor; -1 for none.
  int32_t forcedCursor = -1;

 private:
  void StopThread(EkThread& thread, const char* what);

  EkModule* module_ = nullptr;
  EkStyle* defaultStyle_ = nullptr;
  std::atomic<EkWindowSystem*> windowSystem_{nullptr};
  std::mutex systemLock_;  // held while the window system is replaced or woken
  EkLock windowsLock_;
  EkList<EkWindowClient*> windows_;
  std::atomic<uint64_t> mouseBlockDeadline_{0};
  EkForceExecuteEventsThread forceThread_;

  friend class EkForceExecuteEventsThread;
};
