// The window core: monitors and the desktop scale.
#include "os/ek_os_window_core.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ekos {

using namespace wincore;

// ---------------------------------------------------------------- monitors

namespace {

Handle MonitorHandle(size_t index) { return reinterpret_cast<Handle>(0x4D000 + index); }

}  // namespace

Handle MonitorFromPoint(POINT p, uint32_t flags) {
  Guard g;
  size_t i = MonitorIndex(S(), p, flags);
  return i == SIZE_MAX ? nullptr : MonitorHandle(i);
}

bool GetMonitorInfo(Handle monitor, MonitorInfo* info) {
  Guard g;
  const auto& m = S().monitors;
  uintptr_t index = reinterpret_cast<uintptr_t>(monitor) - 0x4D000;
  if (!info || index >= m.size()) return false;
  info->rcMonitor = m[index].rect;
  info->rcWork = m[index].work;
  info->dwFlags = m[index].primary ? MONITORINFOF_PRIMARY : 0;
  return true;
}

bool SystemParametersInfo(uint32_t action, uint32_t, void* pvParam, uint32_t) {
  if (action != SPI_GETWORKAREA || !pvParam) return false;
  Guard g;
  const auto& m = S().monitors;
  auto primary = std::find_if(m.begin(), m.end(), [](const script::Monitor& x) { return x.primary; });
  *static_cast<RECT*>(pvParam) = (primary != m.end() ? *primary : m.front()).work;
  return true;
}

double DesktopScale() {
  // No host is chosen here: a program asks after it installed its host.
  return S().scale.load(std::memory_order_relaxed);
}

namespace winhost {

double ScaleFromDesktop(const std::string& resources, double monitorDpi) {
  auto quarters = [](double scale, double low, double high) {
    return std::clamp(std::round(scale * 4.0) / 4.0, low, high);
  };
  // Lines "name:\tvalue"; the last "Xft.dpi" wins, as in the resource database.
  double dpi = 0;
  size_t at = 0;
  while (at < resources.size()) {
    size_t end = resources.find('\n', at);
    if (end == std::string::npos) end = resources.size();
    std::string line = resources.substr(at, end - at);
    at = end + 1;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    auto trim = [](std::string t) {
      const char* blanks = " \t\r";
      size_t first = t.find_first_not_of(blanks);
      if (first == std::string::npos) return std::string();
      return t.substr(first, t.find_last_not_of(blanks) - first + 1);
    };
    if (trim(line.substr(0, colon)) != "Xft.dpi") continue;
    const std::string value = trim(line.substr(colon + 1));
    char* rest = nullptr;
    double read = std::strtod(value.c_str(), &rest);
    if (!value.empty() && rest != nullptr && *rest == '\0' && std::isfinite(read) && read > 0) dpi = read;
  }
  if (dpi > 0) return quarters(dpi / 96.0, 0.5, 4.0);
  // A monitor's size is often made up (a TV, an aspect ratio in centimetres):
  // it only ever enlarges, and only from a sensible density.
  if (monitorDpi >= 72 && monitorDpi <= 480) return quarters(monitorDpi / 96.0, 1.0, 4.0);
  return 1.0;
}

}  // namespace winhost

}  // namespace ekos
