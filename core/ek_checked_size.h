// Size arithmetic of the string and buffer types: a size past the int32_t range
// is an allocation that cannot be made, not a number that wraps.
#pragma once

#include <cstdint>

namespace EkMemory {

// Throws EkException "Out of memory." (translated).
[[noreturn]] void OutOfMemory();

// a + b for block sizes and unit counts; a sum past the int32_t range (or a
// negative operand) throws "Out of memory.".
inline int32_t CheckedSum(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (a < 0 || b < 0 || sum > INT32_MAX) OutOfMemory();
  return static_cast<int32_t>(sum);
}

}  // namespace EkMemory
