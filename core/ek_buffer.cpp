/*
 * Provides a byte block that either owns its memory or borrows it, marked by bit 0 of flags, and a
 * reference-counted handle that shares such a block. Copying a handle only raises the count in the
 * common Record; calls that change the bytes or hand out a writable pointer go through Detach
 * first, so other handles keep their contents. Every constructor sets rec_, which is why no method
 * tests it for null.
 */
#include "core/ek_checked_size.h"
#include "core/ek_memory.h"
#include "core/ek_string.h"

#include <atomic>
#include <cstring>

// Clearing bit 0 makes the copy an owner even when the source only borrows its bytes.
EkBuffer::EkBuffer(const EkBuffer& other) : size(other.size), flags(static_cast<uint8_t>(other.flags & ~1)) {
  if (other.size > 0) {
    data = static_cast<uint8_t*>(EkMemory::Allocate(other.size));
    std::memcpy(data, other.data, other.size);
  }
}

EkBuffer::~EkBuffer() {
  if (IsOwned() && data != nullptr) EkMemory::Free(data);
}

void EkBuffer::Resize(int32_t n) {
  if (!IsOwned()) {
    // Take ownership of a private copy before resizing borrowed bytes.
    uint8_t* copy = n > 0 ? static_cast<uint8_t*>(EkMemory::Allocate(n)) : nullptr;
    // Copies the smaller of both sizes: 10 borrowed bytes resized to 4 keep 4, resized to 16 keep
    // 10, and the other 6 are not set here.
    if (copy != nullptr && data != nullptr) std::memcpy(copy, data, size < n ? size : n);
    data = copy;
    flags &= static_cast<uint8_t>(~1);
  } else {
    data = static_cast<uint8_t*>(EkMemory::Reallocate(data, n > 0 ? static_cast<size_t>(n) : 0));
  }
  size = n > 0 ? n : 0;
}

int32_t EkBuffer::Compare(const EkBuffer& other) const {
  // Size decides before content, so the single byte 9 sorts before the bytes 1, 2. Callers may use
  // only the sign, as sizes 3 and 10 give -7.
  if (size != other.size) return size - other.size;
  int c = size > 0 ? std::memcmp(data, other.data, size) : 0;
  return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

struct EkSharedBuffer::Record {
  std::atomic<int32_t> refs{1};
  EkBuffer buffer;
};

EkSharedBuffer::EkSharedBuffer() : rec_(new Record) {}

EkSharedBuffer::EkSharedBuffer(const EkSharedBuffer& other) noexcept : rec_(other.rec_) {
  rec_->refs.fetch_add(1, std::memory_order_relaxed);
}

EkSharedBuffer& EkSharedBuffer::operator=(const EkSharedBuffer& other) noexcept {
  if (rec_ == other.rec_) return *this;
  other.rec_->refs.fetch_add(1, std::memory_order_relaxed);
  Release();
  rec_ = other.rec_;
  return *this;
}

EkSharedBuffer::~EkSharedBuffer() { Release(); }

void EkSharedBuffer::Release() noexcept {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last handle. The
  // acquire-release order makes other threads' earlier use of the record finish before the delete.
  if (rec_->refs.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete rec_;
}

EkSharedBuffer EkSharedBuffer::FromBytes(const void* data, int32_t size) {
  EkSharedBuffer b;
  b.Append(data, size);
  return b;
}

EkSharedBuffer EkSharedBuffer::FromExternal(const void* data, int32_t size) {
  EkSharedBuffer b;
  // The bytes are not copied, so they must outlive every handle that shares this record.
  b.rec_->buffer.data = static_cast<uint8_t*>(const_cast<void*>(data));
  b.rec_->buffer.size = size;
  b.rec_->buffer.flags = 1;
  return b;
}

const uint8_t* EkSharedBuffer::Data() const { return rec_->buffer.data; }
int32_t EkSharedBuffer::Size() const { return rec_->buffer.size; }
bool EkSharedBuffer::IsOwned() const { return rec_->buffer.IsOwned(); }
int32_t EkSharedBuffer::ShareCount() const { return rec_->refs.load(std::memory_order_relaxed); }

void EkSharedBuffer::Detach() {
  if (rec_->refs.load(std::memory_order_acquire) <= 1) return;
  auto* copy = new Record;
  const EkBuffer& src = rec_->buffer;
  if (src.size > 0) {
    copy->buffer.data = static_cast<uint8_t*>(EkMemory::Allocate(src.size));
    std::memcpy(copy->buffer.data, src.data, src.size);
    copy->buffer.size = src.size;
  }
  // Must follow the copying: src refers into the old record, which this call deletes if the other
  // handles have gone meanwhile.
  Release();
  rec_ = copy;
}

uint8_t* EkSharedBuffer::WritableData() {
  Detach();
  // Resizing to the same size looks idle, but for borrowed bytes it makes the private copy that
  // may be written to.
  if (!rec_->buffer.IsOwned()) rec_->buffer.Resize(rec_->buffer.size);
  return rec_->buffer.data;
}

uint8_t* EkSharedBuffer::DetachedData() {
  Detach();
  return rec_->buffer.data;
}

const EkBuffer& EkSharedBuffer::Buffer() const { return rec_->buffer; }

void EkSharedBuffer::Resize(int32_t n) {
  Detach();
  rec_->buffer.Resize(n);
}

void EkSharedBuffer::Append(const void* data, int32_t size) {
  if (size <= 0) return;
  int32_t old = Size();
  Resize(EkMemory::CheckedSum(old, size));
  // With 5 bytes held and 3 added, this fills offsets 5 to 7. data must not point into this
  // buffer, because Resize may have moved the block.
  std::memcpy(rec_->buffer.data + old, data, size);
}
