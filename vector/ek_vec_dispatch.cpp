/*
 * Defines the shared dispatch index and per-thread trace, and looks up variant tags in index
 * order.
 */
#include "vector/ek_vec_dispatch.h"

int32_t VecDispatchIndex = 0;
thread_local constinit uint32_t VecKernelTrace = 0;

const char* VecVariantTag(int32_t index) {
  static const char* const kTags[VecVariantCount] = {"Gen", "Sse2", "Sse3", "Ssse3", "Sse41", "Avx"};
  return index >= 0 && index < VecVariantCount ? kTags[index] : nullptr;
}
