// EkControlHost: what the control base needs of the windows manager, behind a
// narrow face so that the controls build and test without it. The windows
// manager installs one for the process; tests install a double.
#pragma once

#include <cstdint>

class EkEventProcessor;
class EkStyle;
class EkWindowClient;
class EkWindowSystem;

class EkControlHost {
 public:
  virtual ~EkControlHost() = default;

  // The processor of every posted control event.
  virtual EkEventProcessor* GetEventProcessor() = 0;
  // The style of windows that have none of their own.
  virtual EkStyle* GetDefaultStyle() = 0;
  virtual EkWindowSystem* GetWindowSystem() = 0;
  // A window with a native window is being destroyed: it leaves the list of windows.
  virtual void RemoveWindow(EkWindowClient* window) = 0;
  // The F1 help page of control, asked from the window context.
  virtual void ShowControlHelp(EkWindowClient* context, EkWindowClient* control) = 0;

  // The list of windows: a control that becomes a window joins it. A host
  // that keeps no list answers none, so every close looks like the last one.
  virtual void AddWindow(EkWindowClient* window) { (void)window; }
  virtual int32_t GetWindowCount() { return 0; }
  virtual EkWindowClient* GetWindowAt(int32_t index) {
    (void)index;
    return nullptr;
  }
  // The forced cursor: an EkStdCursor index, -1 for none.
  virtual int32_t GetForcedCursor() { return -1; }
  virtual void SetForcedCursor(int32_t cursor) { (void)cursor; }
};

// The process's host; null until the windows manager (or a test) installs one.
// Installing gives the host installed before.
EkControlHost* EkSetControlHost(EkControlHost* host);
EkControlHost* EkGetControlHost();
// The installed host's window system; null without a host or a window system.
EkWindowSystem* EkGetWindowSystem();
