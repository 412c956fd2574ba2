// Little-endian loads and stores of the fixed-size numbers in the framework's
// file formats and block ciphers.
#pragma once

#include <cstdint>

inline uint32_t EkLoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t EkLoadLe64(const uint8_t* p) {
  return static_cast<uint64_t>(EkLoadLe32(p)) | (static_cast<uint64_t>(EkLoadLe32(p + 4)) << 32);
}

inline void EkStoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline void EkStoreLe64(uint8_t* p, uint64_t v) {
  EkStoreLe32(p, static_cast<uint32_t>(v));
  EkStoreLe32(p + 4, static_cast<uint32_t>(v >> 32));
}
