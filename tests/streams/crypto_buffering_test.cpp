/*
 * Checks how EkBufferingStream cuts a byte stream into blocks, using a toy transform whose results
 * can be worked out by hand. Encode writes plain bytes through an AddStream into a memory stream,
 * and Decode reads them back through a second AddStream with the same block sizes and processor.
 * Full blocks reach the target during Write, while a short tail waits for FlushBlock. With the CBC
 * processor the stored length equals the plain length; with the default one the tail is filled up
 * to a whole block.
 */
#include "core/ek_exception.h"
#include "streams/ek_buffering_stream.h"
#include "streams/ek_memory_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A toy invertible block transform: output byte i = input byte (i mod input
// size) + 7 + i, so a block of another output size still decodes.
class AddStream : public EkBufferingStream {
 public:
  AddStream(EkStream* target, int32_t in, int32_t out, bool cbc) : EkBufferingStream(target, true) {
    // Without this call the default processor stays in place, which zero-fills a short last block
    // instead of keeping its length.
    if (cbc) SetProcessor(new CBCBlockModification);
    SetBlockSizes(in, out);
  }
  void EncryptBlock(EkBuffer& in, EkBuffer& out) override {
    // The cast wraps modulo 256. With 4 bytes in and 8 out, out[5] is in[1] + 12, so the second
    // half repeats the input with other offsets.
    for (int32_t i = 0; i < out.size; ++i) out.data[i] = static_cast<uint8_t>(in.data[i % in.size] + 7 + i);
  }
  void DecryptBlock(EkBuffer& out, EkBuffer& in) override {
    // Here out is the source and in the destination. Reading just the first in.size bytes is
    // enough, but out must be at least as large as in. A wrapped byte comes back too: 250 + 7 is
    // stored as 1, and 1 - 7 gives 250 again.
    for (int32_t i = 0; i < in.size; ++i) in.data[i] = static_cast<uint8_t>(out.data[i] - 7 - i);
  }
};

// Hands out at most one byte per Read, like a slow socket.
class TrickleStream : public EkStream {
 public:
  explicit TrickleStream(const Bytes& data) : data_(data) {}
  int32_t Read(void* buffer, int32_t count) override {
    if (count <= 0 || pos_ >= data_.size()) return 0;
    static_cast<uint8_t*>(buffer)[0] = data_[pos_++];
    return 1;
  }

 private:
  // A copy, so the stream may be built from a temporary, as the trickle test does.
  Bytes data_;
  size_t pos_ = 0;
};

Bytes Pattern(size_t n) {
  Bytes b(n);
  // The factor 37 is odd, so no value repeats within 256 bytes (11, 48, 85, ...) and a shifted or
  // swapped block shows up.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 37 + 11);
  return b;
}

Bytes Encode(const Bytes& plain, int32_t in, int32_t out, bool cbc, bool flush = true) {
  EkMemoryStream target;
  AddStream s(&target, in, out, cbc);
  s.Write(plain.data(), static_cast<int32_t>(plain.size()));
  if (flush) s.FlushBlock();
  // The bytes are copied before s is destroyed, so the result holds just what Write and FlushBlock
  // sent.
  return Bytes(target.Data(), target.Data() + target.Size());
}

// Reads everything back in pieces of the given size.
Bytes Decode(const Bytes& cipher, int32_t in, int32_t out, bool cbc, int32_t piece) {
  EkMemoryStream source;
  source.Write(cipher.data(), static_cast<int32_t>(cipher.size()));
  source.Seek(0, EkSeekBegin);
  AddStream s(&source, in, out, cbc);
  Bytes result;
  std::vector<uint8_t> buf(piece);
  for (;;) {
    int32_t n = s.Read(buf.data(), piece);
    result.insert(result.end(), buf.begin(), buf.begin() + n);
    // A short count is taken as the end of data, so Read must fill the request while bytes remain.
    // 20 bytes in pieces of 8 come as 8, 8 and 4; in pieces of 20 they come as 20 and then 0.
    if (n < piece) break;
  }
  EXPECT_EQ(s.Read(buf.data(), piece), 0);
  return result;
}

}  // namespace

TEST(EkBufferingStreamTest, CbcLayoutOfTwentyBytes) {
  Bytes plain = Pattern(20);
  Bytes cipher = Encode(plain, 8, 8, true);
  ASSERT_EQ(cipher.size(), 20u);
  // Standard CBC with a zero IV for the full blocks.
  Bytes chain(8, 0);
  for (int block = 0; block < 2; ++block) {
    for (int i = 0; i < 8; ++i) {
      // First byte: 11 ^ 0 = 11, stored as 18. The second block starts with plain byte 51, and 51
      // ^ 18 = 33 is stored as 40.
      uint8_t x = plain[8 * block + i] ^ chain[i];
      uint8_t c = static_cast<uint8_t>(x + 7 + i);
      EXPECT_EQ(cipher[8 * block + i], c) << block << ":" << i;
      chain[i] = c;
    }
  }
  // The short tail: XORed with the second plain block, not enciphered.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cipher[16 + i], plain[16 + i] ^ plain[8 + i]) << i;
}

TEST(EkBufferingStreamTest, CbcRoundTripsInAnyReadPieces) {
  for (size_t n : {0, 1, 7, 8, 9, 16, 20, 64, 67}) {
    Bytes plain = Pattern(n);
    Bytes cipher = Encode(plain, 8, 8, true);
    EXPECT_EQ(cipher.size(), n);
    // Pieces of 1 and 3 split blocks, 20 spans several, and 100 exceeds the longest input, so one
    // short read returns everything.
    for (int32_t piece : {1, 3, 8, 20, 100}) EXPECT_EQ(Decode(cipher, 8, 8, true, piece), plain) << n << "/" << piece;
  }
  EXPECT_EQ(Encode(Pattern(16), 8, 8, true).size(), 16u);  // exactly two blocks, nothing more
}

TEST(EkBufferingStreamTest, DefaultProcessorPadsTheLastBlock) {
  Bytes plain = Pattern(5);
  Bytes cipher = Encode(plain, 8, 8, false);
  ASSERT_EQ(cipher.size(), 8u);
  Bytes back = Decode(cipher, 8, 8, false, 100);
  ASSERT_EQ(back.size(), 8u);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), back.begin()));
  // The filling comes back as data, because the real length is not stored.
  EXPECT_EQ(back[5] | back[6] | back[7], 0);

  // Blocks of different sizes (4 plain bytes to 8 stored), as the RSA stream uses them.
  Bytes wide = Encode(Pattern(10), 4, 8, false);
  // 10 bytes make three blocks of 4, the last one filled up, and each is stored as 8 bytes.
  EXPECT_EQ(wide.size(), 24u);
  Bytes wideBack = Decode(wide, 4, 8, false, 5);
  ASSERT_EQ(wideBack.size(), 12u);
  EXPECT_TRUE(std::equal(wideBack.begin(), wideBack.begin() + 10, Pattern(10).begin()));
}

TEST(EkBufferingStreamTest, ShortLastBlockReadInPieces) {
  Bytes plain = Pattern(12);
  Bytes cipher = Encode(plain, 8, 8, true);
  EkMemoryStream source;
  source.Write(cipher.data(), 12);
  source.Seek(0, EkSeekBegin);
  AddStream s(&source, 8, 8, true);
  uint8_t buf[16];
  ASSERT_EQ(s.Read(buf, 8), 8);
  // The 4-byte tail is split here: 3 bytes now, then 1 although 10 are asked for, then 0.
  ASSERT_EQ(s.Read(buf + 8, 3), 3);
  ASSERT_EQ(s.Read(buf + 11, 10), 1);
  EXPECT_EQ(s.Read(buf, 10), 0);
  EXPECT_EQ(Bytes(buf, buf + 12), plain);
}

TEST(EkBufferingStreamTest, TargetDeliveringBlocksInPiecesStillDecodes) {
  Bytes plain = Pattern(29);
  // 29 bytes are three blocks and a tail of 5. The stream has to gather each block from one-byte
  // reads and may take nothing but a count of 0 as the end.
  TrickleStream source(Encode(plain, 8, 8, true));
  AddStream s(&source, 8, 8, true);
  uint8_t buf[64];
  int32_t total = 0, n;
  while ((n = s.Read(buf + total, 5)) > 0) total += n;
  EXPECT_EQ(Bytes(buf, buf + total), plain);
}

TEST(EkBufferingStreamTest, PendingBytesNeedFlushBlock) {
  EXPECT_EQ(Encode(Pattern(20), 8, 8, true, false).size(), 16u);
}

TEST(EkBufferingStreamTest, UseBeforeBlockSizesThrows) {
  struct Bare : EkBufferingStream {
    using EkBufferingStream::EkBufferingStream;
    void EncryptBlock(EkBuffer&, EkBuffer&) override {}
    void DecryptBlock(EkBuffer&, EkBuffer&) override {}
  };
  EkMemoryStream target;
  Bare s(&target, true);
  uint8_t b[4] = {};
  for (int op = 0; op < 2; ++op) {
    try {
      // Both arms of the conditional must have type void, hence the cast on the count from Read.
      op == 0 ? s.Write(b, 4) : static_cast<void>(s.Read(b, 4));
      FAIL() << "no exception";
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message().Utf8(), "Buffering stream has not been initialized.");
      EXPECT_EQ(e.Code(), EkErrNotInitialized);
    }
  }
  s.FlushBlock();  // nothing pending: nothing happens
  EXPECT_EQ(target.Size(), 0);
}
