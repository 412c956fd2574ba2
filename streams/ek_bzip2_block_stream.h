// EkBZIPBlockStream: reads one bzip2 stream like EkBZIPStream, decoding its
// blocks on several threads.
//
// A bzip2 stream is a header and independent blocks, bit-aligned, each opened
// by a 48-bit magic; a 48-bit end magic and the combined CRC close it:
//
//   "BZh" level('1'..'9')
//   block:  0x314159265359  crc(32)  ... Huffman-coded data ...
//   ...
//   end:    0x177245385090  combined crc(32)  padding to a byte
//
// The stream is scanned for the magics; the bits of each block are copied into
// a stream of their own (header, the block, an end magic with the block's CRC
// as the combined one), which libbz2 decodes on a worker thread, checking the
// block's CRC. Blocks are delivered in order and their CRCs combined and
// checked against the stream's. A magic pattern can also occur inside coded
// data by chance; so any block that fails, a missing end or a combined CRC that
// differs restarts the stream in turn with EkBZIPStream, skipping what was
// already delivered: its result and its errors are always those of decoding in
// turn.
#pragma once

#include "streams/ek_stream.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class EkBZIPStream;
class EkSizeStream;

class EkBZIPBlockStream : public EkStream {
 public:
  // The bzip2 stream starts at `start` in `file` (borrowed, seekable; this
  // stream moves it) and lies within `limit` bytes. threads >= 1 workers.
  EkBZIPBlockStream(EkStream* file, int64_t start, int64_t limit, int32_t threads);
  ~EkBZIPBlockStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int64_t GetPosition() override { return delivered_; }
  bool IsEnd() override { return atEnd_; }

  // True once the stream fell back to decoding in turn (tests).
  bool FellBack() const { return serial_ != nullptr; }

 private:
  struct Block;

  // Cuts further blocks out of the input while few enough are on their way.
  void Fill();
  // The absolute bit offset of the next block or end magic at or after bit
  // `from`, or -1 once the input ends without one. Reads input as needed.
  int64_t FindMagic(int64_t from, bool& isEnd);
  bool EnsureInput(int64_t endByte);
  uint64_t Bits(int64_t bit, int32_t count) const;
  void Work();
  int32_t ReadSerial(uint8_t* out, int32_t count);
  void FallBack();

  EkStream* file_;
  int64_t start_, limit_;
  std::unique_ptr<EkSizeStream> region_;
  char level_ = 0;
  bool headerChecked_ = false, scanDone_ = false, endFound_ = false, broken_ = false, atEnd_ = false;
  uint32_t storedCombined_ = 0, combined_ = 0;

  // Input bytes from inBase_ on (absolute offsets in the bzip2 stream).
  std::vector<uint8_t> in_;
  int64_t inBase_ = 0;
  bool inputEnded_ = false;
  int64_t blockStart_ = -1;  // bit offset of the next block to cut; -1 before the first

  std::deque<std::shared_ptr<Block>> order_;  // cut, in stream order
  std::shared_ptr<Block> current_;
  size_t currentPos_ = 0;
  int64_t delivered_ = 0;
  size_t maxInFlight_;

  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<std::shared_ptr<Block>> tasks_;
  bool stop_ = false;
  std::vector<std::thread> workers_;

  std::unique_ptr<EkSizeStream> serialRegion_;
  std::unique_ptr<EkBZIPStream> serial_;
};
