/*
 * Maps a whole file read-only, replacing any mapping the object already holds; the descriptor is
 * needed only during Open, as a mapping outlives it.
 */
#include "os/ek_os_mapping.h"

#include "os/ek_os_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ekos {

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Open(const std::string& logicalPath) {
  Close();
  std::string host;
  if (!HostPath(logicalPath, &host)) return false;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    SetLastError(errno);
    ::close(fd);
    return false;
  }
  size_ = static_cast<size_t>(st.st_size);
  // mmap rejects a zero length, so an empty file succeeds with null data and size 0.
  if (size_ > 0) {
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      SetLastError(errno);
      ::close(fd);
      // A failed Open must not report bytes that Data cannot supply.
      size_ = 0;
      return false;
    }
    data_ = static_cast<const uint8_t*>(p);
    mapped_ = true;
  }
  ::close(fd);
  return true;
}

void MappedFile::Close() {
  if (mapped_) ::munmap(const_cast<uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

}  // namespace ekos
