/*
 * Over-allocates, rounds up to the alignment and hides the heap pointer below the block, from
 * where freeing recovers it. Release goes through the current table, so its handlers must match
 * those that allocated.
 */
#include "vector/ek_vec_core.h"

#include <cstdlib>
#include <cstring>

VecAllocatorTable VecAllocatorHandlers = {std::malloc, std::calloc, std::realloc, std::free};

void* VecAlignedMallocImpl(int32_t size) {
  if (size <= 0) return nullptr;
  void* heap = VecAllocatorHandlers.allocate(size_t(size) + VecAlignedOverhead);
  if (!heap) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(heap);
  // With 8-byte pointers, base 0x1010 gives 0x1037, masked to 0x1020; the hidden word at 0x1018
  // stays inside the heap block.
  const uintptr_t start = (base + VecAlignedOverhead - 1) & ~uintptr_t(VecAlignment - 1);
  std::memcpy(reinterpret_cast<void*>(start - sizeof(void*)), &heap, sizeof(void*));
  return reinterpret_cast<void*>(start);
}

void VecAlignedFreeImpl(void* block) {
  if (!block) return;
  void* heap;
  std::memcpy(&heap, static_cast<char*>(block) - sizeof(void*), sizeof(void*));
  VecAllocatorHandlers.release(heap);
}

void* VecAlignedMalloc(int32_t size) { return size < 1 ? nullptr : VecAlignedMallocImpl(size); }

void VecAlignedFree(void* block) { VecAlignedFreeImpl(block); }
