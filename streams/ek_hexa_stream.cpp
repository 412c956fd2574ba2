/*
 * Converts bytes to hex digits on their way to the target stream and digit pairs back to bytes on
 * their way in, through a 256-character stack buffer, so at most 128 bytes a round.
 */
#include "streams/ek_hexa_stream.h"

#include "core/ek_char.h"

#include <algorithm>

namespace {
const char kHexDigits[] = "0123456789ABCDEF";

// Sign-extends, so a byte from 0x80 up cannot be taken for a digit: 0x80 becomes 0xFF80.
char16_t Widen(uint8_t b) { return static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(b))); }
}  // namespace

void EkHexaStream::Write(const void* data, int32_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  char text[256];
  while (count > 0) {
    int32_t n = std::min(count, 128);
    for (int32_t i = 0; i < n; ++i) {
      text[2 * i] = kHexDigits[bytes[i] >> 4];
      text[2 * i + 1] = kHexDigits[bytes[i] & 15];
    }
    target->Write(text, 2 * n);
    bytes += n;
    count -= n;
  }
}

int32_t EkHexaStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint8_t text[256];
  int32_t total = 0;
  while (count > 0) {
    int32_t k = std::min(count, 128);
    int32_t got = target->Read(text, 2 * k);
    int32_t n = got > 0 ? got / 2 : 0;
    for (int32_t i = 0; i < n; ++i)
      out[i] =
          static_cast<uint8_t>(EkChar::HexValue(Widen(text[2 * i])) * 16 + EkChar::HexValue(Widen(text[2 * i + 1])));
    total += n;
    // Fewer pairs than asked for end the read with a partial count.
    if (n < k) break;
    out += n;
    count -= n;
  }
  return total;
}
