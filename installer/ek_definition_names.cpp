/*
 * Turns octal permission text into a number and stores it only once every digit has passed.
 */
#include "installer/ek_definition_names.h"

namespace EkDefinition {

bool ParseFileMode(const EkString& text, uint32_t* mode) {
  int32_t start = text.Length() == 4 && text.CharAt(0) == u'0' ? 1 : 0;
  if (text.Length() - start != 3) return false;
  uint32_t value = 0;
  for (int32_t i = start; i < text.Length(); ++i) {
    const char16_t c = text.CharAt(i);
    if (c < u'0' || c > u'7') return false;
    // For "755" the value runs 7, 61, 493.
    value = value * 8 + static_cast<uint32_t>(c - u'0');
  }
  *mode = value;
  return true;
}

}  // namespace EkDefinition
