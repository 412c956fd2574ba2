// Hash streams: write-only streams that digest everything written to them.
// EkMD5Stream computes MD5 (seed 0 is standard MD5; other seeds give a private
// digest family); EkRIPEMDStream computes RIPEMD-160. Digest texts are
// upper-case hexadecimal.
//
// Order of use: construct (state reset), Write, Finish, then WriteDigest or
// ToHexText. Finish does not reset, so the digest can be read twice; a new
// message needs Reset.
#pragma once

#include "streams/ek_stream.h"

#include <cstdint>
#include <vector>

class EkHashStream : public EkStream {
 public:
  ~EkHashStream() override = default;

  // Base: buffers blocks of the block size and hands them to ProcessBlock.
  void Write(const void* data, int32_t count) override;

  virtual void Reset();
  // Base: zero-pads a pending partial block and processes it.
  virtual void Finish();
  virtual void WriteDigest(EkStream& target) = 0;
  virtual int32_t GetDigestSize() = 0;
  virtual void ProcessBlock(const uint8_t* block);

  EkString ToHexText();

 protected:
  explicit EkHashStream(int32_t blockSize);
  int32_t blockSize_;
  int32_t pending_ = 0;
  std::vector<uint8_t> block_;
};

class EkMD5Stream : public EkHashStream {
 public:
  explicit EkMD5Stream(int32_t seed = 0);

  void Write(const void* data, int32_t count) override;
  void Reset() override;
  void Finish() override;
  void WriteDigest(EkStream& target) override;
  int32_t GetDigestSize() override { return 16; }

 private:
  void Compress(const uint8_t* block);
  int32_t seed_;
  uint32_t bitsLow_ = 0, bitsHigh_ = 0;
  uint8_t buffer_[64];
  uint32_t state_[4];
};

class EkRIPEMDStream : public EkHashStream {
 public:
  EkRIPEMDStream();

  void Reset() override;
  void Finish() override;
  void WriteDigest(EkStream& target) override;
  int32_t GetDigestSize() override { return 20; }
  void ProcessBlock(const uint8_t* block) override;

 private:
  void Compress(const uint32_t* words);
  uint32_t h_[5];
  uint32_t bytesLow_ = 0, bytesHigh_ = 0;
};

// MD5 (seed 0) of a block of bytes as 32 upper-case hexadecimal digits.
EkString MD5OfData(const void* data, int32_t count);

namespace EkMD5 {
// MD5 of the text's narrow 8-bit form, without a terminator.
EkString HashString(const EkString& text);
}  // namespace EkMD5
