#include "os/ek_os_module.h"

#include "os/ek_os_files.h"

#include <limits.h>
#include <unistd.h>

#include <mutex>

namespace ekos {

namespace {
std::mutex g_mutex;
std::string g_override;
}  // namespace

std::string ModuleFilePath() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_override.empty()) return g_override;
  }
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string host(buffer, static_cast<size_t>(n));
  std::string logical;
  return LogicalFromHost(host, &logical) ? logical : host;
}

void SetModuleFilePath(const std::string& logicalPath) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_override = logicalPath;
}

}  // namespace ekos
