// The control framework on the real window layer: installs the windows
// manager's control host for a scope, with the controls' help pages as its
// help. The program's own layers install the same host once they exist;
// suites that use this link ek_window.
#pragma once

#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "os/ek_os_window.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_window_system.h"
#include "widgets/dialogs/ek_help_window.h"
#include "window/ek_windows_control_host.h"

#include <utility>

namespace EkTest {

class EkInstalledWindowsHost {
 public:
  using Host = EkWindowsControlHost<EkControlHost>;

  // Help as the program has it: the control's help page, mode 1 with a
  // context (the Help button), else 0 (F1).
  explicit EkInstalledWindowsHost(Host::HelpHandler help = ControlHelp())
      : host_(std::move(help)), previous_(EkSetControlHost(&host_)) {}
  ~EkInstalledWindowsHost() { EkSetControlHost(previous_); }
  EkInstalledWindowsHost(const EkInstalledWindowsHost&) = delete;
  EkInstalledWindowsHost& operator=(const EkInstalledWindowsHost&) = delete;

  Host& Get() { return host_; }

 private:
  static Host::HelpHandler ControlHelp() { return &EkShowHostHelp; }

  Host host_;
  EkControlHost* previous_;
};

// Dispatches until the queue is empty (a pending quit stays pending).
inline void DrainMessages(EkWindowSystem* system) {
  for (int rounds = 0; rounds < 100 && system->ProcessPendingMessages() > 0; ++rounds) {
  }
}

// A window's screen surface as an opaque bitmap.
inline EkBitmap SurfaceBitmap(ekos::Handle hwnd) {
  ekos::SurfaceLock surface(hwnd);
  EkBitmap shot(surface.width, surface.height, false);
  for (int32_t y = 0; y < surface.height; ++y)
    for (int32_t x = 0; x < surface.width; ++x) {
      const uint32_t p = surface.pixels[static_cast<size_t>(y) * surface.stride + x];
      shot.Pixels()[static_cast<size_t>(y) * surface.width + x] =
          EkColor{static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16), 255};
    }
  return shot;
}

}  // namespace EkTest
