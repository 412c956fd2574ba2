/*
 * Finds the running program's own file, preferring the override over the /proc link, and sets
 * execute permission on files; the mutex guards only the override string.
 */
#include "os/ek_os_module.h"

#include "os/ek_os_files.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  // readlink writes no terminating zero, so the length comes from its result.
  std::string host(buffer, static_cast<size_t>(n));
  std::string logical;
  if (LogicalFromHost(host, &logical)) return logical;
  // Outside every drive (EK_SYSROOT moves C:): the program still reads its own
  // file, through a drive for the host root.
  MapDrive('Z', "/");
  // If even the new drive gives no logical path, the host path itself is returned.
  return LogicalFromHost(host, &logical) ? logical : host;
}

bool MakeExecutable(const std::string& logicalPath) {
  std::string host;
  if (!HostPath(logicalPath, &host)) return false;
  struct stat st;
  // Adds to the existing mode: 0644 becomes 0755.
  if (::stat(host.c_str(), &st) != 0 || ::chmod(host.c_str(), st.st_mode | S_IXUSR | S_IXGRP | S_IXOTH) != 0) {
    SetLastError(errno);
    return false;
  }
  return true;
}

void SetModuleFilePath(const std::string& logicalPath) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_override = logicalPath;
}

}  // namespace ekos
