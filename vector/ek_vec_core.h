// Aligned memory of the vector library.
//
// A block from VecAlignedMalloc starts on a 32-byte boundary; the pointer-sized word
// just below it holds the address of the heap block that contains it. Every block
// that the library allocates for itself (FFT specifications, IIR states) is one.
#pragma once

#include <cstddef>
#include <cstdint>

// The heap operations the library allocates through (only allocate and release are
// used). Initialised with the C heap.
struct VecAllocatorTable {
  void* (*allocate)(size_t size);
  void* (*allocateZeroed)(size_t count, size_t size);
  void* (*resize)(void* block, size_t size);
  void (*release)(void* block);
};
extern VecAllocatorTable VecAllocatorHandlers;

inline constexpr int VecAlignment = 32;
// Bytes asked from the heap beyond the caller's size.
inline constexpr int VecAlignedOverhead = VecAlignment + int(sizeof(void*));

// Null for a size below 1 or a failed allocation.
void* VecAlignedMalloc(int32_t size);
// Null is ignored.
void VecAlignedFree(void* block);
void* VecAlignedMallocImpl(int32_t size);
void VecAlignedFreeImpl(void* block);
