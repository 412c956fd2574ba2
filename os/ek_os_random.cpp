/*
 * Fills the buffer by looping over getrandom, since one call may deliver fewer bytes than asked or
 * be interrupted by a signal.
 */
#include "os/ek_os_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace ekos {

bool SecureRandom(void* buffer, size_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    ssize_t n = ::getrandom(p, count, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace ekos
