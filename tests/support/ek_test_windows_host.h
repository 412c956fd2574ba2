// The control framework on the real window layer: installs the windows
// manager's control host for a scope. The program's own layers install the
// same host once they exist; suites that use this link ek_window.
#pragma once

#include "controls/ek_control_host.h"
#include "window/ek_windows_control_host.h"

#include <utility>

namespace EkTest {

class EkInstalledWindowsHost {
 public:
  using Host = EkWindowsControlHost<EkControlHost>;

  explicit EkInstalledWindowsHost(Host::HelpHandler help = {})
      : host_(std::move(help)), previous_(EkSetControlHost(&host_)) {}
  ~EkInstalledWindowsHost() { EkSetControlHost(previous_); }
  EkInstalledWindowsHost(const EkInstalledWindowsHost&) = delete;
  EkInstalledWindowsHost& operator=(const EkInstalledWindowsHost&) = delete;

  Host& Get() { return host_; }

 private:
  Host host_;
  EkControlHost* previous_;
};

}  // namespace EkTest
