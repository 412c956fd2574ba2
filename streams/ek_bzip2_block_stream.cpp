#include "streams/ek_bzip2_block_stream.h"

#include "streams/ek_bzip2_pieces.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_size_stream.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdint>
#include <array>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr uint64_t kBlockMagic = 0x314159265359ULL;
constexpr uint64_t kEndMagic = 0x177245385090ULL;
constexpr uint64_t kMask48 = (uint64_t{1} << 48) - 1;
// Input is read in pieces that grow from the first to the last size while the
// stream goes on, so a short stream reads little past its end.
constexpr int64_t kFirstRead = int64_t{16} << 10;
constexpr int64_t kLastRead = int64_t{128} << 10;

// For each byte value, the bit shifts s (0..7) at which a magic starting at
// bit 8i+s of the stream puts that value in byte i+1, the first byte it covers
// whole: one lookup rules out almost every position.
std::array<uint8_t, 256> MakeShiftTable() {
  std::array<uint8_t, 256> table{};
  for (int s = 0; s < 8; ++s) {
    table[(kBlockMagic >> (32 + s)) & 0xFF] |= static_cast<uint8_t>(1 << s);
    table[(kEndMagic >> (32 + s)) & 0xFF] |= static_cast<uint8_t>(1 << s);
  }
  return table;
}
const std::array<uint8_t, 256> kShiftTable = MakeShiftTable();

uint64_t LoadBe64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

// MSB-first bit writer, as the bzip2 format packs its bits.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> i) & 1));
      if (++used_ == 8) {
        out_.push_back(acc_);
        acc_ = 0;
        used_ = 0;
      }
    }
  }
  void Pad() {
    if (used_ > 0) Put(0, 8 - used_);
  }

 private:
  std::vector<uint8_t>& out_;
  uint8_t acc_ = 0;
  int used_ = 0;
};

}  // namespace

// A worker's decoding state: the pieces of memory libbz2 reuses from block to
// block.
struct EkBZIPBlockPool::Worker : EkBZIPPieces {};

EkBZIPBlockPool::Buffer EkBZIPBlockPool::TakeBuffer(size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto best = spares_.end();
    for (auto i = spares_.begin(); i != spares_.end(); ++i)
      if (i->size >= bytes && (best == spares_.end() || i->size < best->size)) best = i;
    if (best != spares_.end()) {
      Buffer taken = std::move(*best);
      spares_.erase(best);
      return taken;
    }
  }
  // Not value-initialised: only the pages written are touched.
  Buffer made;
  made.size = bytes;
  made.data.reset(new uint8_t[bytes]);
  return made;
}

void EkBZIPBlockPool::GiveBuffer(Buffer buffer) {
  if (buffer.data == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // At most one spare for each block that may be on its way; the smallest
  // goes first.
  if (static_cast<int32_t>(spares_.size()) >= maxBlocks_) {
    auto smallest = std::min_element(spares_.begin(), spares_.end(),
                                     [](const Buffer& a, const Buffer& b) { return a.size < b.size; });
    if (smallest == spares_.end() || smallest->size >= buffer.size) return;
    std::swap(*smallest, buffer);
    return;
  }
  spares_.push_back(std::move(buffer));
}

// One block: its bytes as cut from the input (the block's bits start at bit
// `shift` of raw[0] and run for `bits`), and what the worker made of them.
// Both buffers come from the pool's spares and go back there.
struct EkBZIPBlockStream::Block {
  // The pool's bounds this block counts against until it is freed: `held`
  // bytes (changed by the worker under the pool's lock) and one block.
  EkBZIPBlockPool* pool = nullptr;
  int64_t held = 0;
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() {
    if (pool == nullptr) return;
    pool->GiveBuffer(std::move(raw));
    pool->GiveBuffer(std::move(out));
    pool->Release(held, 1);
  }

  // The tail written after the block's last whole byte: its last bits, the
  // end magic, the CRC and padding.
  static const size_t kTail = 12;
  EkBZIPBlockPool::Buffer raw;  // rawSize bytes cut, room for kTail more
  size_t rawSize = 0;
  int32_t shift = 0;
  int64_t bits = 0;
  uint32_t crc = 0;
  char level = '9';
  size_t outFirst = 0;  // the output buffer's first size
  // The most it is decoded to: past what the stream is read to (plus one, to
  // tell a longer stream), a block is no part of it, and decoding stops there.
  size_t outMost = SIZE_MAX;
  // Set by the worker, read after done under the lock. Only `produced` bytes
  // of the output are written.
  EkBZIPBlockPool::Buffer out;
  size_t produced = 0;
  bool done = false, ok = false;

  void Decode(EkBZIPBlockPool::Worker& worker) {
    // The block as a stream of its own: header, block, end magic and the
    // block's CRC as the combined one (a single block's combined CRC is its
    // own). The block's bits are re-aligned from `shift` in place.
    uint8_t* bytes = raw.data.get();
    const size_t whole = static_cast<size_t>(bits / 8);
    const int rest = static_cast<int>(bits % 8);
    if (shift != 0) {
      for (size_t j = 0; j <= whole && j < rawSize; ++j) {
        unsigned lo = j + 1 < rawSize ? bytes[j + 1] : 0;
        bytes[j] = static_cast<uint8_t>((bytes[j] << shift) | (lo >> (8 - shift)));
      }
    }
    std::vector<uint8_t> tailBytes;
    BitWriter tail(tailBytes);
    if (rest > 0) tail.Put(bytes[whole] >> (8 - rest), rest);
    tail.Put(kEndMagic, 48);
    tail.Put(crc, 32);
    tail.Pad();
    std::memcpy(bytes + whole, tailBytes.data(), tailBytes.size());
    const uint8_t header[4] = {'B', 'Z', 'h', static_cast<uint8_t>(level)};

    // Output of one block: at most the block size after the initial run-length
    // step, which expands runs at most 52-fold.
    const size_t limit = std::min(static_cast<size_t>(level - '0') * 100000 * 52 + 1024, outMost);
    bz_stream bz{};
    bz.bzalloc = &EkBZIPPieces::Allocate;
    bz.bzfree = &EkBZIPPieces::Free;
    bz.opaque = &worker;
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return;
    out = pool->TakeBuffer(std::max<size_t>(outFirst, 1));
    bz.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(header));
    bz.avail_in = sizeof header;
    bool bodyFed = false;
    for (;;) {
      if (bz.avail_in == 0 && !bodyFed) {
        bodyFed = true;
        bz.next_in = reinterpret_cast<char*>(bytes);
        bz.avail_in = static_cast<unsigned>(whole + tailBytes.size());
      }
      if (produced == out.size) {
        if (out.size >= limit) break;
        EkBZIPBlockPool::Buffer larger = pool->TakeBuffer(std::min(limit, out.size * 2));
        std::memcpy(larger.data.get(), out.data.get(), produced);
        std::swap(out, larger);
        pool->GiveBuffer(std::move(larger));
      }
      bz.next_out = reinterpret_cast<char*>(out.data.get() + produced);
      bz.avail_out = static_cast<unsigned>(out.size - produced);
      int rc = BZ2_bzDecompress(&bz);
      produced = out.size - bz.avail_out;
      if (rc == BZ_STREAM_END) {
        ok = true;
        break;
      }
      if (rc != BZ_OK || (bodyFed && bz.avail_in == 0 && bz.avail_out > 0)) break;
    }
    BZ2_bzDecompressEnd(&bz);
    pool->GiveBuffer(std::move(raw));
    if (!ok) {
      pool->GiveBuffer(std::move(out));
      produced = 0;
    }
  }
};

// A task borrows its block: the stream keeps every block it cut until the
// block is decoded or its task withdrawn, and frees it itself, so the bytes it
// holds go back to the pool before the stream is gone.
struct EkBZIPBlockPool::Task {
  EkBZIPBlockStream* owner;
  EkBZIPBlockStream::Block* block;
};

EkBZIPBlockPool::EkBZIPBlockPool(int32_t threads, int64_t budget)
    : budget_(budget), threads_(std::max(threads, 1)), maxBlocks_(threads_ + kSpareBlocks) {
  for (int32_t i = 0; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
}

EkBZIPBlockPool::~EkBZIPBlockPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& t : workers_) t.join();
}

int64_t EkBZIPBlockPool::Held() {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

int64_t EkBZIPBlockPool::PeakHeld() {
  std::lock_guard<std::mutex> lock(mutex_);
  return peak_;
}

double EkBZIPBlockPool::AllBusyAfter() {
  std::lock_guard<std::mutex> lock(mutex_);
  return allBusy_;
}

double EkBZIPBlockPool::EveryWorkerAfter() {
  std::lock_guard<std::mutex> lock(mutex_);
  return everyWorker_;
}

bool EkBZIPBlockPool::TryHold(int64_t bytes, bool force) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!force && (held_ + bytes > budget_ || blocks_ >= maxBlocks_)) return false;
  held_ += bytes;
  ++blocks_;
  peak_ = std::max(peak_, held_);
  return true;
}

void EkBZIPBlockPool::Release(int64_t bytes, int32_t blocks) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ -= bytes;
  blocks_ -= blocks;
  peak_ = std::max(peak_, held_);
}

double EkBZIPBlockPool::SinceMade() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - made_).count();
}

void EkBZIPBlockPool::Work() {
  Worker worker;
  bool started = false;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stop_ || !tasks_.empty(); });
    if (stop_) return;
    const Task task = tasks_.front();
    tasks_.pop_front();
    ++task.owner->running_;
    if (++busy_ == threads_ && allBusy_ < 0) allBusy_ = SinceMade();
    if (!started) {
      started = true;
      if (++started_ == threads_) everyWorker_ = SinceMade();
    }
    lock.unlock();
    task.block->Decode(worker);
    lock.lock();
    --busy_;
    // The block now holds what it decoded to, its input gone. Once it is
    // marked done its stream may free it: the worker does not touch it again.
    EkBZIPBlockStream::Block& block = *task.block;
    const int64_t now = static_cast<int64_t>(block.out.size);
    held_ += now - block.held;
    block.held = now;
    peak_ = std::max(peak_, held_);
    block.done = true;
    --task.owner->running_;
    done_.notify_all();
  }
}

EkBZIPBlockStream::EkBZIPBlockStream(EkStream* file, int64_t start, int64_t limit, int32_t threads,
                                     EkBZIPBlockPool* pool, int64_t expected)
    : file_(file), start_(start), limit_(limit), readSize_(kFirstRead), expected_(expected), pool_(pool) {
  if (pool_ == nullptr) {
    ownPool_ = std::make_unique<EkBZIPBlockPool>(threads, std::numeric_limits<int64_t>::max());
    pool_ = ownPool_.get();
  }
  maxInFlight_ = static_cast<size_t>(pool_->maxBlocks_);
  file_->Seek(start_, EkSeekBegin);
  region_ = std::make_unique<EkSizeStream>(file_, false, false, limit_);
}

EkBZIPBlockStream::~EkBZIPBlockStream() {
  Withdraw();
  // The blocks give their budget back to the pool, which may be our own.
  order_.clear();
  current_.reset();
}

void EkBZIPBlockStream::Withdraw() {
  std::unique_lock<std::mutex> lock(pool_->mutex_);
  std::erase_if(pool_->tasks_, [this](const EkBZIPBlockPool::Task& task) { return task.owner == this; });
  pool_->done_.wait(lock, [&] { return running_ == 0; });
}

bool EkBZIPBlockStream::EnsureInput(int64_t endByte) {
  while (inBase_ + static_cast<int64_t>(in_.size()) < endByte && !inputEnded_) {
    // The input before the next block to cut is no longer needed.
    int64_t drop = blockStart_ < 0 ? 0 : blockStart_ / 8 - inBase_;
    if (drop >= readSize_) {
      in_.erase(in_.begin(), in_.begin() + drop);
      inBase_ += drop;
    }
    size_t old = in_.size();
    in_.resize(old + static_cast<size_t>(readSize_));
    int32_t got = region_->Read(in_.data() + old, static_cast<int32_t>(readSize_));
    in_.resize(old + static_cast<size_t>(std::max(got, 0)));
    if (got <= 0) inputEnded_ = true;
    readSize_ = std::min(readSize_ * 2, kLastRead);
  }
  return inBase_ + static_cast<int64_t>(in_.size()) >= endByte;
}

uint64_t EkBZIPBlockStream::Bits(int64_t bit, int32_t count) const {
  uint64_t v = 0;
  for (int32_t i = 0; i < count; ++i) {
    int64_t b = bit + i;
    size_t index = static_cast<size_t>(b / 8 - inBase_);
    unsigned byte = index < in_.size() ? in_[index] : 0;
    v = (v << 1) | ((byte >> (7 - b % 8)) & 1);
  }
  return v;
}

int64_t EkBZIPBlockStream::FindMagic(int64_t from, bool& isEnd) {
  int64_t i = from / 8;
  for (;;) {
    EnsureInput(i + 9);
    int64_t available = inBase_ + static_cast<int64_t>(in_.size());
    // Whole windows of 8 bytes; near the end of the input a magic still fits
    // in 7 bytes, which the zero padding below covers.
    int64_t last = inputEnded_ ? available - 6 : available - 8;
    for (; i < last; ++i) {
      const uint8_t* p = in_.data() + (i - inBase_);
      uint8_t shifts = kShiftTable[p[1]];
      if (shifts == 0) continue;
      uint64_t window;
      if (i + 8 <= available) {
        window = LoadBe64(p);
      } else {
        uint8_t padded[8] = {};
        std::memcpy(padded, p, static_cast<size_t>(available - i));
        window = LoadBe64(padded);
      }
      for (int s = 0; s < 8; ++s) {
        if ((shifts & (1 << s)) == 0 || i * 8 + s < from) continue;
        uint64_t v = (window >> (16 - s)) & kMask48;
        if (v == kBlockMagic || v == kEndMagic) {
          isEnd = v == kEndMagic;
          return i * 8 + s;
        }
      }
    }
    if (inputEnded_) return -1;
  }
}

void EkBZIPBlockStream::Fill() {
  if (!headerChecked_) {
    headerChecked_ = true;
    if (!EnsureInput(4) || in_[0] != 'B' || in_[1] != 'Z' || in_[2] != 'h' || in_[3] < '1' || in_[3] > '9') {
      broken_ = scanDone_ = true;
      return;
    }
    level_ = static_cast<char>(in_[3]);
    bool isEnd = false;
    int64_t first = FindMagic(32, isEnd);
    if (first != 32) {
      broken_ = scanDone_ = true;
      return;
    }
    if (isEnd) {
      endFound_ = scanDone_ = true;
      if (!EnsureInput(14)) broken_ = true;
      storedCombined_ = static_cast<uint32_t>(Bits(80, 32));
      return;
    }
    blockStart_ = 32;
  }
  // A block is counted at its buffers: the input cut, and the output it
  // decodes into, first a block's size (runs past that are counted once
  // decoded) and no more than the stream is read to.
  const int64_t blockSize = int64_t{100000} * (level_ - '0');
  const int64_t outFirst = expected_ >= 0 ? std::min(blockSize + 65536, expected_ + 1) : blockSize + 65536;
  while (!scanDone_ && order_.size() < maxInFlight_) {
    // A block found while the bounds held it back is not looked for again.
    if (nextMagic_ < 0) {
      nextMagic_ = FindMagic(blockStart_ + 80, nextIsEnd_);
      if (nextMagic_ < 0) {
        broken_ = scanDone_ = true;
        return;
      }
    }
    const int64_t next = nextMagic_;
    const bool isEnd = nextIsEnd_;
    const int64_t first = blockStart_ / 8 - inBase_;
    const int64_t last = std::min<int64_t>((next + 7) / 8 - inBase_ + 1, static_cast<int64_t>(in_.size()));
    EkBZIPBlockPool::Buffer raw = pool_->TakeBuffer(static_cast<size_t>(last - first) + Block::kTail);
    const int64_t cost = static_cast<int64_t>(raw.size) + outFirst;
    if (!pool_->TryHold(cost, order_.empty())) {
      pool_->GiveBuffer(std::move(raw));
      return;
    }
    nextMagic_ = -1;
    auto block = std::make_shared<Block>();
    block->pool = pool_;
    block->held = cost;
    block->level = level_;
    block->outFirst = static_cast<size_t>(outFirst);
    if (expected_ >= 0) block->outMost = static_cast<size_t>(expected_) + 1;
    block->rawSize = static_cast<size_t>(last - first);
    block->raw = std::move(raw);
    std::memcpy(block->raw.data.get(), in_.data() + first, block->rawSize);
    block->crc = static_cast<uint32_t>(Bits(blockStart_ + 48, 32));
    block->shift = static_cast<int32_t>(blockStart_ % 8);
    block->bits = next - blockStart_;
    order_.push_back(block);
    {
      std::lock_guard<std::mutex> lock(pool_->mutex_);
      pool_->tasks_.push_back({this, block.get()});
    }
    pool_->work_.notify_one();
    if (isEnd) {
      endFound_ = scanDone_ = true;
      if (!EnsureInput((next + 80 + 7) / 8)) broken_ = true;
      storedCombined_ = static_cast<uint32_t>(Bits(next + 48, 32));
      return;
    }
    blockStart_ = next;
  }
}

int32_t EkBZIPBlockStream::Read(void* buffer, int32_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t produced = 0;
  while (produced < count && !atEnd_) {
    if (serial_) return produced + ReadSerial(out + produced, count - produced);
    if (current_ && currentPos_ < current_->produced) {
      size_t n = std::min(current_->produced - currentPos_, static_cast<size_t>(count - produced));
      std::memcpy(out + produced, current_->out.data.get() + currentPos_, n);
      currentPos_ += n;
      produced += static_cast<int32_t>(n);
      delivered_ += static_cast<int64_t>(n);
      continue;
    }
    NextBlock();
  }
  return produced;
}

int32_t EkBZIPBlockStream::ReadInPlace(const uint8_t** data, int32_t count) {
  while (count > 0 && !atEnd_) {
    if (serial_) {
      serialBuffer_.resize(static_cast<size_t>(std::min(count, int32_t{1} << 20)));
      *data = serialBuffer_.data();
      return ReadSerial(serialBuffer_.data(), static_cast<int32_t>(serialBuffer_.size()));
    }
    if (current_ && currentPos_ < current_->produced) {
      size_t n = std::min(current_->produced - currentPos_, static_cast<size_t>(count));
      *data = current_->out.data.get() + currentPos_;
      currentPos_ += n;
      delivered_ += static_cast<int64_t>(n);
      return static_cast<int32_t>(n);
    }
    NextBlock();
  }
  return 0;
}

bool EkBZIPBlockStream::NextBlock() {
  current_.reset();
  Fill();
  if (order_.empty()) {
    if (broken_ || !endFound_ || combined_ != storedCombined_)
      FallBack();
    else
      atEnd_ = true;
    return false;
  }
  std::shared_ptr<Block> next = order_.front();
  order_.pop_front();
  {
    std::unique_lock<std::mutex> lock(pool_->mutex_);
    pool_->done_.wait(lock, [&] { return next->done; });
  }
  if (!next->ok) {
    FallBack();
    return false;
  }
  combined_ = ((combined_ << 1) | (combined_ >> 31)) ^ next->crc;
  current_ = std::move(next);
  currentPos_ = 0;
  return true;
}

void EkBZIPBlockStream::FallBack() {
  Withdraw();
  order_.clear();
  current_.reset();
  in_.clear();
  in_.shrink_to_fit();
  region_.reset();

  file_->Seek(start_, EkSeekBegin);
  serialRegion_ = std::make_unique<EkSizeStream>(file_, false, false, limit_);
  serial_ = std::make_unique<EkBZIPStream>(serialRegion_.get(), false);
  // What was delivered passed its block's CRC: decoding in turn gives the
  // same bytes, so they are skipped.
  std::vector<uint8_t> skip(65536);
  for (int64_t left = delivered_; left > 0;) {
    int32_t want = static_cast<int32_t>(std::min<int64_t>(left, static_cast<int64_t>(skip.size())));
    int32_t got = serial_->Read(skip.data(), want);
    if (got <= 0) break;
    left -= got;
  }
}

int32_t EkBZIPBlockStream::ReadSerial(uint8_t* out, int32_t count) {
  int32_t n = serial_->Read(out, count);
  if (n > 0) delivered_ += n;
  atEnd_ = serial_->IsEnd();
  return n;
}
