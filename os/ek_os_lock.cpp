#include "os/ek_os_lock.h"

#include "os/ek_os_files.h"
#include "os/ek_os_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ekos {

namespace {

// The name as a file name: ASCII letters folded to lower case, every byte
// outside [a-z0-9._-] as "%XX", so no name reaches outside the folder.
std::string FileNameOf(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || (c == '.' && !out.empty())) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out + ".lock";
}

}  // namespace

std::string LockDirectory() {
  std::string store = RegistryStoreDirectory();
  return store.empty() ? std::string() : store.substr(0, store.rfind('/')) + "/locks";
}

std::string RunLock::PathOf(const std::string& name) { return LockDirectory() + "/" + FileNameOf(name); }

int RunLock::Acquire(const std::string& name) {
  Release();
  const std::string dir = LockDirectory();
  if (dir.empty()) return EACCES;                         // no private folder: RegistryStoreProblem says why
  const std::string path = dir + "/" + FileNameOf(name);  // in the folder made below
  // The file can be removed by the holder giving the lock back between our
  // open and our flock: then the lock we got is on a file no longer there.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // A registry writer may remove an empty "ek" folder while the path is made.
    if (int e = MakeHostDirectories(dir)) {
      if (e == ENOENT) continue;
      return e;
    }
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kMadeFileMode);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      return errno;
    }
    // Its mode whatever the umask; one of another user's keeps its own.
    if (fchmod(fd, kMadeFileMode) != 0 && errno != EPERM) {
      const int e = errno;
      close(fd);
      return e;
    }
    int r;
    while ((r = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
      int e = errno;
      close(fd);
      return e == EAGAIN ? EWOULDBLOCK : e;
    }
    struct stat held, named;
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      path_ = path;
      return 0;
    }
    close(fd);
  }
  return EAGAIN;
}

void RunLock::Release() {
  if (fd_ < 0) return;
  unlink(path_.c_str());  // while still held, so nobody takes a lock on it
  close(fd_);
  fd_ = -1;
  RemoveStoreFoldersWhenEmpty(path_.substr(0, path_.rfind('/')));  // not while other locks are there
  path_.clear();
}

}  // namespace ekos
