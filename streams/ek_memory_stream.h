// EkMemoryStream, a growable byte stream in memory.
//
// The bytes live in an EkSharedBuffer whose size is the capacity; streams and
// text buffers may share one block, and a holder that writes, reserves or trims
// takes a private copy first. A stream laid over outside bytes (Attach) writes
// into them in place while they fit; growing it copies them into an owned block.
//
// Invariant: 0 <= position <= size <= capacity < 2 GiB.
#pragma once

#include "streams/ek_stream.h"

class EkMemoryStream : public EkStream {
 public:
  EkMemoryStream() = default;
  EkMemoryStream(const EkMemoryStream&) = delete;
  EkMemoryStream& operator=(const EkMemoryStream&) = delete;
  ~EkMemoryStream() override;

  void Write(const void* data, int32_t count) override;
  int32_t Read(void* buffer, int32_t count) override;
  // Works on the block directly: a line feed ends the line, carriage returns are
  // skipped, every other byte (zero included) is stored.
  int32_t ReadLineToBuffer(char* buffer, int32_t capacity) override;
  // Offsets are taken as 32-bit; the target is held between 0 and the size.
  void Seek(int64_t offset, int32_t origin) override;
  int64_t GetPosition() override { return position_; }
  void Flush() override {}
  bool IsEnd() override { return position_ >= size_; }
  int64_t GetSize() override { return size_; }
  // The address of the byte at the position.
  virtual const uint8_t* GetCurrentPointer();

  // Lays the stream over bytes it does not own; the caller keeps them alive.
  void Attach(void* data, int32_t count);
  // Shares the given block; size = its size, position 0.
  void SetBuffer(EkSharedBuffer buffer);
  // Shares the other stream's block; size = the other's size, position 0.
  void Assign(const EkMemoryStream& other);
  // A new reference to the block (its size is the capacity; Size() is the valid length).
  EkSharedBuffer GetBuffer() const { return buffer_; }
  void Clear();
  // Capacity change: 0 -> exactly count, else doubled until at least count.
  // A count below the size cuts size (and position) to it.
  void Reserve(int32_t count);
  // Shrinks the block to the stream's size.
  void Trim();

  int32_t Size() const { return size_; }
  int32_t Position() const { return position_; }
  int32_t Capacity() const { return buffer_.Size(); }
  const uint8_t* Data() const { return buffer_.Data(); }

 private:
  EkSharedBuffer buffer_;
  int32_t size_ = 0;
  int32_t position_ = 0;
};
