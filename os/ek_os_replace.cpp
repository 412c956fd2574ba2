/*
 * Replaces, keeps and links files by changing directory entries, and copies bytes only where a
 * hard link is refused. The public calls first turn both logical paths into host paths, then run
 * one system call and hand its errno to the last error through Fail. When WriteStepFails answers
 * true, the system call is skipped and errno as it then stands is reported.
 */
#include "os/ek_os_replace.h"

#include "os/ek_os_fault.h"
#include "os/ek_os_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace ekos {

namespace {

bool Fail(int code) {
  SetLastError(code);
  return false;
}

bool CopyContent(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(errno);
  struct stat st;
  if (fstat(in, &st) != 0) {
    int e = errno;
    close(in);
    return Fail(e);
  }
  // O_EXCL turns an existing copy into an error, and this way out removes nothing because the file
  // there is not ours. The umask still applies: mode 0666 under umask 022 gives 0644.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    int e = errno;
    close(in);
    return Fail(e);
  }
  int e = 0;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) e = errno;
      break;
    }
    for (ssize_t done = 0; done < n && e == 0;) {
      ssize_t w = WriteStepFails() ? -1 : write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno != EINTR) e = errno;
      if (w > 0) done += w;
    }
    if (e != 0) break;
  }
  close(in);
  if (close(out) != 0 && e == 0) e = errno;
  if (e != 0) {
    unlink(to.c_str());
    return Fail(e);
  }
  return true;
}

}  // namespace

bool ReplaceFile(const std::string& from, const std::string& to) {
  std::string hostFrom, hostTo;
  if (!HostPath(from, &hostFrom) || !HostPath(to, &hostTo)) return false;
  if (WriteStepFails() || std::rename(hostFrom.c_str(), hostTo.c_str()) != 0) return Fail(errno);
  return true;
}

bool KeepCopy(const std::string& path, const std::string& copy) {
  std::string hostPath, hostCopy;
  if (!HostPath(path, &hostPath) || !HostPath(copy, &hostCopy)) return false;
  if (WriteStepFails()) return Fail(errno);
  if (link(hostPath.c_str(), hostCopy.c_str()) == 0) return true;
  int e = errno;
  // These codes mean the file system or its link limit refuses a hard link, so the bytes are
  // copied instead. Others, such as EEXIST, are final.
  if (e != EPERM && e != EOPNOTSUPP && e != EMLINK && e != EXDEV) return Fail(e);
  return CopyContent(hostPath, hostCopy);
}

bool MakeHardLink(const std::string& existing, const std::string& name) {
  std::string hostExisting, hostName;
  if (!HostPath(existing, &hostExisting) || !HostPath(name, &hostName)) return false;
  if (WriteStepFails() || linkat(AT_FDCWD, hostExisting.c_str(), AT_FDCWD, hostName.c_str(), 0) != 0)
    return Fail(errno);
  return true;
}

}  // namespace ekos
