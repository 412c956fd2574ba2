// Run locks: one process at a time does a named job (an installation of one
// product). The lock is an flock(2) on "<name>.lock" in the lock folder
// (LockDirectory), so the system releases it when the holder dies; the file is
// removed when the lock is given back.
#pragma once

#include <string>

namespace ekos {

// The lock folder: "locks" beside the registry store (below EK_SYSROOT when
// that is set: $EK_SYSROOT/var/lib/ek/locks). Empty when the registry has no
// store (RegistryStoreProblem says why).
std::string LockDirectory();

class RunLock {
 public:
  RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock() { Release(); }

  // Takes the lock of name (compared without regard to ASCII case). 0 when
  // taken; EWOULDBLOCK when another holder has it; EACCES without a lock
  // folder; else the errno of the failure. Never waits.
  int Acquire(const std::string& name);
  // The host path of name's lock file.
  static std::string PathOf(const std::string& name);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace ekos
