/*
 * Turns a failed heap call into an exception, so Allocate never returns null. Reallocate routes a
 * zero size and a null block through the table's own free and allocate entries, and resizes only
 * in the remaining case.
 */
#include "core/ek_memory.h"
#include "core/ek_checked_size.h"

#include "core/ek_exception.h"
#include "os/ek_os.h"

namespace EkMemory {

void OutOfMemory() { throw EkException(EkString(), EkTranslate("Out of memory.", EkString()), 0); }

namespace {
void Nothing() {}
}  // namespace

void* Allocate(size_t size) {
  void* block = ekos::HeapAllocate(size);
  if (block == nullptr) OutOfMemory();
  return block;
}

void Free(void* block) {
  if (block == nullptr) throw EkException(EkString(), "NULL cannot be released.", 0);
  ekos::HeapFree(block);
}

void* Reallocate(void* block, size_t size) {
  const Table& table = GetTable();
  if (size == 0) {
    if (block != nullptr) table.free(block);
    return nullptr;
  }
  if (block == nullptr) return table.allocate(size);
  void* moved = ekos::HeapReallocate(block, size);
  if (moved == nullptr) OutOfMemory();
  return moved;
}

const Table& GetTable() {
  // As a function-local static it is ready even for another file's static initializers.
  static const Table table{&Allocate, &Free, &Reallocate, &Nothing, &Nothing};
  return table;
}

}  // namespace EkMemory
