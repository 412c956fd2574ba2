// EkHex::Decode lives with the streams it writes to; core declares it. Bytes are
// gathered in blocks of 256 before they are written.
#include "core/ek_char.h"
#include "core/ek_string.h"
#include "streams/ek_stream.h"

namespace EkHex {

void Decode(const EkString& text, EkStream& stream) {
  uint8_t block[256];
  int32_t filled = 0;
  for (int32_t i = 0; i + 1 < text.Length(); i += 2) {
    int32_t high, low;
    try {
      high = EkChar::HexValue(text[i]);
      low = EkChar::HexValue(text[i + 1]);
    } catch (...) {
      // The pairs before the bad digit reach the stream, as byte-wise writing would.
      if (filled > 0) stream.Write(block, filled);
      throw;
    }
    block[filled++] = static_cast<uint8_t>(high * 16 + low);
    if (filled == static_cast<int32_t>(sizeof(block))) {
      stream.Write(block, filled);
      filled = 0;
    }
  }
  if (filled > 0) stream.Write(block, filled);
}

}  // namespace EkHex
