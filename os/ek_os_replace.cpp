#include "os/ek_os_replace.h"

#include "os/ek_os_files.h"

#include <cerrno>
#include <cstdio>

namespace ekos {

bool ReplaceFile(const std::string& from, const std::string& to) {
  std::string hostFrom, hostTo;
  if (!HostPath(from, &hostFrom) || !HostPath(to, &hostTo)) return false;
  if (std::rename(hostFrom.c_str(), hostTo.c_str()) != 0) {
    SetLastError(errno);
    return false;
  }
  return true;
}

}  // namespace ekos
