// EkZLibStream and EkBZIPStream: filters that compress what is written to them
// into another stream, or decompress what is read from them out of another
// stream. The data formats are the libraries' own (RFC 1950 zlib; the bzip2
// stream format), with nothing added before or after.
//
// Writing: construct (or Init) with writing = true, Write any number of times,
// Terminate once, Close. Reading: construct with writing = false, Read until it
// returns less than asked, Close. The other stream is never owned.
#pragma once

#include "streams/ek_stream.h"

#include <cstdint>
#include <memory>

class EkCompressStreamBase : public EkStream {
 public:
  EkStream* GetSubStream() override { return other_; }
  void Seek(int64_t offset, int32_t origin) override { EkStream::Seek(offset, origin); }
  int64_t GetPosition() override { return total_; }
  void Flush() override;

  // zlib level / bzip2 block size for a quality: (quality - 1) / 10, held in 0..9.
  static int LevelForQuality(int quality);

 protected:
  // Records the direction and the other stream and restarts the counters;
  // false when there is no other stream (the filter stays unusable).
  bool Attach(EkStream* other, bool writing);
  // "Could not initialize deflating." / "Could not initialize inflating." (257).
  [[noreturn]] static void ThrowInitFailed(bool writing);

  bool writing_ = false;
  EkStream* other_ = nullptr;
  bool atEnd_ = false;
  int64_t total_ = 0;
  uint8_t input_[4096];
};

class EkZLibStream : public EkCompressStreamBase {
 public:
  EkZLibStream(EkStream* other, bool writing, int quality = 100);
  ~EkZLibStream() override;

  void Init(EkStream* other, bool writing, int quality = 100);
  void Write(const void* data, int32_t count) override;
  int32_t Read(void* buffer, int32_t count) override;
  bool IsEnd() override;
  // Finishes the compressed data of a writing stream and releases the compressor.
  virtual void Terminate();
  // Releases the decompressor and detaches; an unterminated writing stream throws
  // "ZLIB stream has not been terminated.".
  virtual void Close();

 private:
  struct State;
  void FreeState();
  State* state_ = nullptr;
  uint8_t output_[4096];
};

class EkBZIPStream : public EkCompressStreamBase {
 public:
  EkBZIPStream(EkStream* other, bool writing, int quality = 100);
  ~EkBZIPStream() override;

  void Init(EkStream* other, bool writing, int quality = 100);
  void Write(const void* data, int32_t count) override;
  int32_t Read(void* buffer, int32_t count) override;
  bool IsEnd() override { return atEnd_; }
  virtual void Terminate();
  // As EkZLibStream::Close, with "BZIP2 stream has not been terminated.".
  virtual void Close();

 private:
  struct State;
  void FreeState();
  State* state_ = nullptr;
  uint8_t output_[16384];
};

class EkMemoryStream;

// Inflates the whole zlib stream of bytes (from its position) into inflated:
// false when the bytes are no complete zlib stream, or, with tooLarge set,
// when more than limit bytes would come out.
bool EkInflateLimited(EkStream& bytes, EkMemoryStream& inflated, int64_t limit, bool& tooLarge);
