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
// checked against the stream's. Blocks are decoded by an EkBZIPBlockPool: one
// shared by every stream of an installation keeps the number of decoding
// threads and the decoded bytes waiting for their reader within fixed bounds,
// whatever the number of streams. A magic pattern can also occur inside coded
// data by chance; so any block that fails, a missing end or a combined CRC that
// differs restarts the stream in turn with EkBZIPStream, skipping what was
// already delivered: its result and its errors are always those of decoding in
// turn.
#pragma once

#include "streams/ek_stream.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class EkBZIPStream;
class EkSizeStream;

// Worker threads that decode the blocks of any number of block streams, and
// the bounds on what cut and decoded blocks may hold between them: a budget of
// bytes, and at most kSpareBlocks blocks more than the workers on their way:
// blocks that decode ahead of their stream's oldest wait for it without
// holding a worker back. Each worker keeps one decoding state for all its
// blocks, so the states live no longer and are no more than the workers.
//
// Tasks run in the order they were submitted, so the oldest block of every
// stream is always decoded before its later ones and a reader waiting in order
// never waits on a block stuck behind others of its own stream. A stream cuts
// a block only while the bounds allow it, except when it has none on its way:
// then it takes one over them, so every reader can always go on.
class EkBZIPBlockPool {
 public:
  static const int64_t kDefaultBudget = int64_t{64} << 20;
  static const int32_t kSpareBlocks = 6;

  EkBZIPBlockPool(int32_t threads, int64_t budget = kDefaultBudget);
  ~EkBZIPBlockPool();
  EkBZIPBlockPool(const EkBZIPBlockPool&) = delete;
  EkBZIPBlockPool& operator=(const EkBZIPBlockPool&) = delete;

  int32_t Threads() const { return threads_; }
  int64_t Budget() const { return budget_; }
  // The bytes that cut and decoded blocks hold now, and the most they held at
  // once so far: a cut block is counted at its input plus the most it may
  // decode to, a decoded one at what it decoded to (tests and benchmarks).
  int64_t Held();
  int64_t PeakHeld();
  // Seconds from the pool's making until all its workers first decoded at
  // once, and until each of them had been handed its first block; -1 while
  // they never did (benchmarks).
  double AllBusyAfter();
  double EveryWorkerAfter();

 private:
  friend class EkBZIPBlockStream;
  struct Task;
  struct Worker;
  struct Buffer {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
  };

  // Buffers for blocks' input and output, kept for reuse once given back: the
  // bytes decoded pass through the same few pages.
  Buffer TakeBuffer(size_t bytes);
  void GiveBuffer(Buffer buffer);

  bool TryHold(int64_t bytes, bool force);
  double SinceMade() const;
  void Release(int64_t bytes, int32_t blocks);
  void Work();

  const int64_t budget_;
  const int32_t threads_;
  const int32_t maxBlocks_;
  const std::chrono::steady_clock::time_point made_ = std::chrono::steady_clock::now();
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<Task> tasks_;
  std::vector<Buffer> spares_;
  int64_t held_ = 0, peak_ = 0;
  int32_t blocks_ = 0;
  int32_t busy_ = 0;     // workers decoding
  int32_t started_ = 0;  // workers handed a block so far
  double allBusy_ = -1, everyWorker_ = -1;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

class EkBZIPBlockStream : public EkStream {
 public:
  // The bzip2 stream starts at `start` in `file` (borrowed, seekable; this
  // stream moves it) and lies within `limit` bytes. Its blocks are decoded by
  // `pool` (borrowed, it must outlive the stream), or by a pool of its own of
  // `threads` workers without a budget when pool is null. `expected` is the
  // size it is read to, when known (-1 otherwise): no block of it is counted
  // against the budget at more than that.
  EkBZIPBlockStream(EkStream* file, int64_t start, int64_t limit, int32_t threads, EkBZIPBlockPool* pool = nullptr,
                    int64_t expected = -1);
  ~EkBZIPBlockStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  // Read without the copy: points data at the next at most count decoded
  // bytes, valid until the next call, and returns how many (0 at the end).
  int32_t ReadInPlace(const uint8_t** data, int32_t count);
  int64_t GetPosition() override { return delivered_; }
  bool IsEnd() override { return atEnd_; }

  // True once the stream fell back to decoding in turn (tests).
  bool FellBack() const { return serial_ != nullptr; }

 private:
  friend class EkBZIPBlockPool;
  struct Block;

  // Cuts further blocks out of the input while few enough are on their way.
  void Fill();
  // Makes the next decoded bytes current_'s, or falls back or ends; false
  // once there are none.
  bool NextBlock();
  // The absolute bit offset of the next block or end magic at or after bit
  // `from`, or -1 once the input ends without one. Reads input as needed.
  int64_t FindMagic(int64_t from, bool& isEnd);
  bool EnsureInput(int64_t endByte);
  uint64_t Bits(int64_t bit, int32_t count) const;
  // Takes this stream's tasks off the pool and waits for those running: then
  // no worker touches a block of this stream again.
  void Withdraw();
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
  int64_t readSize_;  // the next read's size, growing as the stream proves long
  bool inputEnded_ = false;
  int64_t blockStart_ = -1;  // bit offset of the next block to cut; -1 before the first
  int64_t nextMagic_ = -1;   // the magic after it, once found; -1 before
  bool nextIsEnd_ = false;

  std::deque<std::shared_ptr<Block>> order_;  // cut, in stream order
  std::shared_ptr<Block> current_;
  size_t currentPos_ = 0;
  int64_t delivered_ = 0;
  size_t maxInFlight_;
  int64_t expected_;

  std::unique_ptr<EkBZIPBlockPool> ownPool_;
  EkBZIPBlockPool* pool_;
  int32_t running_ = 0;  // under the pool's lock: this stream's tasks being decoded

  std::unique_ptr<EkSizeStream> serialRegion_;
  std::unique_ptr<EkBZIPStream> serial_;
  std::vector<uint8_t> serialBuffer_;  // ReadInPlace's bytes once fallen back
};
