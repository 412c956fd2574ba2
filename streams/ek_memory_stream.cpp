/*
 * Moves a position through one block of bytes that may be private, shared or borrowed. Write grows
 * the block through Reserve and detaches it before copying, while reading and seeking change just
 * the position. SetBuffer, Assign and Attach swap in another block without copying and start again
 * at position 0.
 */
#include "streams/ek_memory_stream.h"

#include "core/ek_exception.h"

#include <algorithm>
#include <climits>
#include <cstring>

EkMemoryStream::~EkMemoryStream() { Clear(); }

void EkMemoryStream::Clear() {
  buffer_ = EkSharedBuffer();
  size_ = 0;
  position_ = 0;
}

void EkMemoryStream::Attach(void* data, int32_t count) {
  Clear();
  if (count < 0) count = 0;
  buffer_ = EkSharedBuffer::FromExternal(data, count);
  size_ = count;
}

void EkMemoryStream::SetBuffer(EkSharedBuffer buffer) {
  buffer_ = buffer;
  size_ = buffer_.Size();
  position_ = 0;
}

// The size is carried over separately because the block may have spare capacity; SetBuffer, in
// contrast, counts the whole block as content.
void EkMemoryStream::Assign(const EkMemoryStream& other) {
  buffer_ = other.buffer_;
  size_ = other.size_;
  position_ = 0;
}

void EkMemoryStream::Reserve(int32_t count) {
  if (count < 0) count = 0;
  int32_t capacity = buffer_.Size();
  if (count != capacity) {
    // Doubling runs in 64 bits so that it can pass 2 GiB before being capped. A capacity of 100
    // asked to hold 250 goes to 200, then 400; a count below the capacity leaves the block as it
    // is.
    int64_t wanted = capacity;
    if (capacity == 0) {
      wanted = count;
    } else {
      while (wanted < count) wanted *= 2;
    }
    if (wanted > INT32_MAX) wanted = INT32_MAX;
    // Resize detaches a shared block and copies borrowed bytes into an owned one.
    if (wanted != capacity) buffer_.Resize(static_cast<int32_t>(wanted));
  }
  if (count < size_) size_ = count;
  if (count < position_) position_ = count;
}

void EkMemoryStream::Write(const void* data, int32_t count) {
  if (count <= 0) return;
  int64_t end = static_cast<int64_t>(position_) + count;
  if (end > INT32_MAX) throw EkException(EkString(), EkTranslate("Out of memory."), EkErrStream);
  int32_t needed = std::max(static_cast<int32_t>(end), size_);
  if (buffer_.Size() < needed) Reserve(needed);
  std::memcpy(buffer_.DetachedData() + position_, data, count);
  position_ += count;
  size_ = std::max(size_, position_);
}

int32_t EkMemoryStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  count = std::min(count, size_ - position_);
  if (count <= 0) return 0;
  std::memcpy(buffer, buffer_.Data() + position_, count);
  position_ += count;
  return count;
}

// The result is always zero-terminated. EkLineFull means the line may go on in the next call: with
// capacity 4, "abc" and a line feed give "abc" as full, then an empty line as ended. A last line
// without a line feed still counts as ended.
int32_t EkMemoryStream::ReadLineToBuffer(char* buffer, int32_t capacity) {
  if (capacity <= 1) {
    if (capacity == 1) buffer[0] = 0;
    return position_ >= size_ ? EkLineNoData : EkLineFull;
  }
  if (position_ >= size_) {
    buffer[0] = 0;
    return EkLineNoData;
  }
  const uint8_t* data = buffer_.Data();
  int32_t stored = 0;
  int32_t i = position_;
  for (; i < size_; ++i) {
    uint8_t b = data[i];
    if (b == '\n') {
      buffer[stored] = 0;
      position_ = i + 1;
      return EkLineEnded;
    }
    if (b == '\r') continue;
    buffer[stored++] = static_cast<char>(b);
    if (capacity - stored <= 1) {
      buffer[stored] = 0;
      position_ = i + 1;
      return EkLineFull;
    }
  }
  buffer[stored] = 0;
  position_ = size_;
  return EkLineEnded;
}

void EkMemoryStream::Seek(int64_t offset, int32_t origin) {
  int64_t off = static_cast<int32_t>(offset);
  int64_t target;
  switch (origin) {
    case EkSeekBegin: target = off; break;
    case EkSeekCurrent: target = position_ + off; break;
    case EkSeekEnd: target = size_ + off; break;
    default: ThrowInvalidSeekOrigin();
  }
  // A target outside the data is clamped, not refused: 28 back from the end of 10 bytes gives 0.
  position_ = static_cast<int32_t>(std::clamp<int64_t>(target, 0, size_));
}

const uint8_t* EkMemoryStream::GetCurrentPointer() { return buffer_.Data() + position_; }

void EkMemoryStream::Trim() {
  if (size_ == 0) {
    Clear();
    return;
  }
  // Leaves early so that an exact fit does not detach a shared block.
  if (buffer_.Size() == size_) return;
  buffer_.Resize(size_);
}
