// The operating system's cryptographically secure random source.
#pragma once

#include <cstddef>

namespace ekos {

// Fills count bytes with random bytes from the kernel's secure generator
// (waiting for it to be seeded at boot). False when the source fails.
bool SecureRandom(void* buffer, size_t count);

}  // namespace ekos
