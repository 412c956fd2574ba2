// The framework's allocator hooks. Every heap block of strings, buffers and
// containers comes from here, so a plug-in library handed the table allocates
// from the host's heap.
#pragma once

#include <cstddef>

namespace EkMemory {

// Throws EkException "Out of memory." (translated) when the heap is exhausted.
void* Allocate(size_t size);
// Size 0 frees the block (when given) and returns null; a null block allocates.
void* Reallocate(void* block, size_t size);
// A null block throws EkException "NULL cannot be released.".
void Free(void* block);

// The table handed to loaded libraries: allocate, free, reallocate, then two
// entries that do nothing.
struct Table {
  void* (*allocate)(size_t);
  void (*free)(void*);
  void* (*reallocate)(void*, size_t);
  void (*reserved1)();
  void (*reserved2)();
};
const Table& GetTable();

}  // namespace EkMemory
