#include "tools/packer/ek_pack_workers.h"

#include "core/ek_exception.h"
#include "installer/definition/ek_definition_names.h"
#include "os/ek_os_thread.h"
#include "streams/ek_bzip2_pieces.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_hash_stream.h"
#include "streams/ek_memory_stream.h"
#include "tools/packer/ek_packer.h"

#include <bzlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace EkPacker {

namespace {

constexpr uint64_t kBlockMagic = 0x314159265359ULL;
constexpr uint64_t kEndMagic = 0x177245385090ULL;
constexpr int kLevel = 9;  // quality 100, as every bzip2 stream of a library
// The compressor ends a block once its run-length step has put this many
// bytes in it.
constexpr int64_t kBlockFill = int64_t{100000} * kLevel - 19;
constexpr size_t kRead = size_t{256} << 10;
// Raw entries and zlib entries up to this size are one piece; larger zlib
// entries are compressed in turn on the writing thread.
constexpr size_t kWholePiece = size_t{8} << 20;
// Unpacked bytes held by pieces on their way, beyond one piece.
constexpr int64_t kHeldBudget = int64_t{64} << 20;
// Entries up to this size are read, compressed and digested whole on a
// worker, many to one piece (a batch) of up to kBatchEntries entries or
// kBatchBytes bytes, so small files cost no hand-off each.
constexpr int64_t kSmallEntry = int64_t{256} << 10;
constexpr size_t kBatchEntries = 64;
constexpr int64_t kBatchBytes = int64_t{1} << 20;

uint64_t Bits(const std::vector<uint8_t>& bytes, int64_t bit, int count) {
  uint64_t v = 0;
  for (int i = 0; i < count; ++i, ++bit) v = (v << 1) | ((bytes[static_cast<size_t>(bit >> 3)] >> (7 - (bit & 7))) & 1);
  return v;
}

// Writes bits, most significant first, into a stream through a buffer.
class BitJoiner {
 public:
  explicit BitJoiner(EkStream& out) : out_(out) {}
  void Put(uint64_t value, int count) {
    acc_ = (acc_ << count) | (value & ((uint64_t{1} << count) - 1));
    used_ += count;
    while (used_ >= 8) {
      used_ -= 8;
      buffer_.push_back(static_cast<uint8_t>(acc_ >> used_));
    }
    acc_ &= (uint64_t{1} << used_) - 1;
  }
  // `bits` bits from the first of `bytes`.
  void Append(const uint8_t* bytes, int64_t bits) {
    const size_t whole = static_cast<size_t>(bits / 8);
    const size_t at = buffer_.size();
    buffer_.resize(at + whole);
    uint8_t* to = buffer_.data() + at;
    if (used_ == 0) {
      std::memcpy(to, bytes, whole);
    } else {
      uint32_t acc = static_cast<uint32_t>(acc_);
      for (size_t i = 0; i < whole; ++i) {
        acc = (acc << 8) | bytes[i];
        to[i] = static_cast<uint8_t>(acc >> used_);
      }
      acc_ = acc & ((1u << used_) - 1);
    }
    const int rest = static_cast<int>(bits % 8);
    if (rest > 0) Put(bytes[whole] >> (8 - rest), rest);
    if (buffer_.size() >= (size_t{1} << 16)) Flush();
  }
  // Pads to a byte and writes everything out.
  void Finish() {
    if (used_ > 0) Put(0, 8 - used_);
    Flush();
  }

 private:
  void Flush() {
    if (!buffer_.empty()) out_.Write(buffer_.data(), static_cast<int32_t>(buffer_.size()));
    buffer_.clear();
  }
  EkStream& out_;
  std::vector<uint8_t> buffer_;
  uint64_t acc_ = 0;
  int used_ = 0;
};

// One bzip2 stream of the blocks: the header, their bits, the end magic and
// the combined CRC, padded to a byte.
void JoinBlocks(BitJoiner& joiner, const std::vector<Bzip2Block>& blocks) {
  joiner.Put(('B' << 24) | ('Z' << 16) | ('h' << 8) | ('0' + kLevel), 32);
  uint32_t combined = 0;
  for (const Bzip2Block& block : blocks) {
    joiner.Append(block.stream.data() + 4, block.bits);
    combined = ((combined << 1) | (combined >> 31)) ^ block.crc;
  }
  joiner.Put(kEndMagic, 48);
  joiner.Put(combined, 32);
  joiner.Finish();
}

// Bytes without the zeroing of a vector: pieces' input passes through the
// same few buffers.
struct Bytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0, capacity = 0;
  void Reserve(size_t bytes) {
    if (bytes <= capacity) return;
    bytes = std::max(bytes, capacity * 2);
    std::unique_ptr<uint8_t[]> more(new uint8_t[bytes]);
    if (size > 0) std::memcpy(more.get(), data.get(), size);
    data = std::move(more);
    capacity = bytes;
  }
};

// A small entry of a batch, read and packed whole on a worker.
struct SmallEntry {
  const Entry* entry = nullptr;
  int64_t size = 0;
  std::vector<Bzip2Block> blocks;  // bzip2
  std::vector<uint8_t> output;     // zlib, or raw bytes
  EkString digest;
};

// Reads the entry's file and packs it as the pieces of a larger entry would
// be: its bzip2 blocks at the same cuts, its bytes through zlib in one piece,
// or its bytes as they are.
void PackSmall(SmallEntry& small, bool packed, bool bzip2) {
  // The worker's own room, never cleared: a file's bytes are read over it.
  thread_local Bytes room;
  room.size = 0;
  {
    SourceFile source(*small.entry);
    room.Reserve(static_cast<size_t>(std::max<int64_t>(source.GetSize(), 0)) + 1);
    for (;;) {
      if (room.size == room.capacity) room.Reserve(room.capacity * 2);
      const int32_t n =
          source.Read(room.data.get() + room.size, static_cast<int32_t>(std::min(room.capacity - room.size, kRead)));
      if (n <= 0) break;
      room.size += static_cast<size_t>(n);
    }
  }
  const uint8_t* bytes = room.data.get();
  const size_t size = room.size;
  small.size = static_cast<int64_t>(size);
  EkMD5Stream md5;
  if (size > 0) md5.Write(bytes, static_cast<int32_t>(size));
  md5.Finish();
  small.digest = md5.ToHexText();
  if (packed && bzip2 && size * 5 < static_cast<size_t>(kBlockFill) * 4) {
    // The first step makes at most five bytes of four: one block, uncut.
    if (size > 0) small.blocks.push_back(CompressBzip2Block(bytes, size));
  } else if (packed && bzip2) {
    Bzip2BlockCutter cutter;
    for (size_t from = 0; from < size;) {
      const size_t took = cutter.Feed(bytes + from, size - from);
      small.blocks.push_back(CompressBzip2Block(bytes + from, took));
      from += took;
      cutter.Reset();
    }
  } else if (packed) {
    EkMemoryStream out;
    EkZLibStream codec(&out, true, 100);
    codec.Write(bytes, static_cast<int32_t>(size));
    codec.Terminate();
    codec.Close();
    small.output.assign(out.Data(), out.Data() + out.Size());
  } else {
    small.output.assign(bytes, bytes + size);
  }
}

// One step of the output, in order: an entry's start, a piece of its bytes
// (a bzip2 block, or raw or zlib bytes), its end; or a batch of small entries.
struct Piece {
  enum Kind { Start, Block, Bytes, End, Batch } kind;
  const Entry* entry = nullptr;
  EkPacker::Bytes input;
  bool zlib = false;  // Bytes: compress with zlib
  // The entry's digest, fed its pieces in order by the hashing thread.
  std::shared_ptr<EkMD5Stream> md5;
  // The results, valid once done and hashed.
  Bzip2Block block;
  std::vector<uint8_t> output;
  std::exception_ptr error;
  bool done = false, hashed = false;
  // End: the entry's size and digest.
  int64_t size = 0;
  EkString digest;
  // Batch: its entries, their expected bytes, the library's kind of packing.
  std::vector<SmallEntry> smalls;
  int64_t expected = 0;
  bool packed = false, bzip2 = false;

  bool NeedsWork() const { return kind == Block || kind == Batch || (kind == Bytes && zlib); }
  bool Hashed() const { return kind == Start || kind == Batch; }  // nothing for the hashing thread
  // The unpacked bytes it holds on its way.
  int64_t Held() const { return kind == Batch ? expected : static_cast<int64_t>(input.size); }
  void Work() {
    if (kind == Batch) {
      for (SmallEntry& small : smalls) PackSmall(small, packed, bzip2);
    } else if (kind == Block) {
      block = CompressBzip2Block(input.data.get(), input.size);
    } else {
      EkMemoryStream packed;
      EkZLibStream codec(&packed, true, 100);
      codec.Write(input.data.get(), static_cast<int32_t>(input.size));
      codec.Terminate();
      codec.Close();
      output.assign(packed.Data(), packed.Data() + packed.Size());
    }
  }
  void Hash() {
    if (kind == End) {
      md5->Finish();
      digest = md5->ToHexText();
    } else if (input.size > 0) {
      md5->Write(input.data.get(), static_cast<int32_t>(input.size));
    }
  }
};

// Compressing threads, and one thread that digests every piece in order.
// Each queue has its own wake-up, so a piece wakes one thread that can take it.
class Workers {
 public:
  explicit Workers(int32_t count) {
    for (int32_t i = 0; i < count; ++i) threads_.emplace_back([this] { Run(tasks_, taskReady_, false); });
    threads_.emplace_back([this] { Run(hashes_, hashReady_, true); });
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      tasks_.clear();
      hashes_.clear();
    }
    taskReady_.notify_all();
    hashReady_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  void Submit(Piece* piece) {
    const bool work = piece->NeedsWork(), hash = !piece->Hashed();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (work) tasks_.push_back(piece);
      if (hash) hashes_.push_back(piece);
      piece->hashed = !hash;
      piece->done = !work;
    }
    if (work) taskReady_.notify_one();
    if (hash) hashReady_.notify_one();
  }
  void Wait(Piece* piece) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return piece->done && piece->hashed; });
  }

 private:
  void Run(std::deque<Piece*>& queue, std::condition_variable& ready, bool hashing) {
    for (;;) {
      Piece* piece;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready.wait(lock, [&] { return stop_ || !queue.empty(); });
        if (stop_) return;
        piece = queue.front();
        queue.pop_front();
      }
      std::exception_ptr error;
      try {
        if (hashing) {
          piece->Hash();
        } else {
          piece->Work();
        }
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (error) piece->error = error;
        (hashing ? piece->hashed : piece->done) = true;
      }
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable taskReady_, hashReady_, done_;
  std::deque<Piece*> tasks_, hashes_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// Reads the entries into pieces, hands the work to the workers and writes the
// results in order; pieces wait in `order_` within bounds: three blocks (or
// pieces of bytes) a worker, and kHeldBudget bytes beyond one piece.
class EntryWriter {
 public:
  EntryWriter(EkStream& output, int64_t base, uint32_t flags, const PackOptions& options, int64_t entries)
      : output_(output),
        joiner_(output),
        base_(base),
        packed_((flags & 1) != 0),
        bzip2_((flags & 4) != 0),
        options_(options),
        workers_(options.workers > 0 ? options.workers : std::max<int32_t>(1, ekos::ProcessorCount())),
        maxPieces_(static_cast<size_t>(workers_) * 3 + 2) {
    progress_.entries = entries;
  }

  // Each entry's size, in order, before Write.
  void Expect(int64_t size) {
    progress_.bytes += size;
    sizes_.push_back(size);
  }

  void Write(const std::vector<Entry>& entries) {
    pool_ = std::make_unique<Workers>(workers_);
    for (size_t i = 0; i < entries.size(); ++i) Read(entries[i], sizes_[i]);
    SubmitBatch();
    while (!order_.empty()) WriteOldest();
    pool_.reset();
  }

 private:
  void Read(const Entry& entry, int64_t expected) {
    if (expected <= kSmallEntry) return AddSmall(entry, expected);
    SubmitBatch();
    SourceFile source(entry);
    if (packed_ && !bzip2_ && expected > static_cast<int64_t>(kWholePiece)) return ReadInTurn(entry, source);
    auto md5 = std::make_shared<EkMD5Stream>();
    Submit(Make(Piece::Start, entry, md5));
    int64_t total = 0;
    Bzip2BlockCutter cutter;
    EkPacker::Bytes piece = TakeBytes(0);
    const bool cut = packed_ && bzip2_;
    for (;;) {
      const size_t at = piece.size;
      piece.Reserve(at + kRead);
      const int32_t n = source.Read(piece.data.get() + at, static_cast<int32_t>(kRead));
      if (n <= 0) break;
      piece.size += static_cast<size_t>(n);
      total += n;
      if (!cut) {
        if (piece.size >= kWholePiece && !packed_) SubmitBytes(entry, md5, std::exchange(piece, TakeBytes(0)));
        continue;
      }
      for (size_t from = at;;) {
        const size_t took = cutter.Feed(piece.data.get() + from, piece.size - from);
        if (from + took == piece.size) break;
        EkPacker::Bytes rest = TakeBytes(piece.size - from - took);
        rest.size = piece.size - from - took;
        std::memcpy(rest.data.get(), piece.data.get() + from + took, rest.size);
        piece.size = from + took;
        SubmitBytes(entry, md5, std::exchange(piece, std::move(rest)));
        from = 0;
        cutter.Reset();
      }
    }
    if (piece.size > 0 || (packed_ && !bzip2_)) SubmitBytes(entry, md5, std::move(piece));
    auto end = Make(Piece::End, entry, md5);
    end->size = total;
    Submit(std::move(end));
  }

  // A large zlib entry: compressed here once everything before it is out.
  void ReadInTurn(const Entry& entry, EkStream& source) {
    while (!order_.empty()) WriteOldest();
    const int64_t start = output_.GetPosition() - base_;
    EkMD5Stream md5;
    EkZLibStream codec(&output_, true, 100);
    std::vector<uint8_t> buffer(kRead);
    int64_t total = 0;
    for (;;) {
      const int32_t n = source.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
      if (n <= 0) break;
      codec.Write(buffer.data(), n);
      md5.Write(buffer.data(), n);
      total += n;
    }
    codec.Terminate();
    codec.Close();
    md5.Finish();
    Finished(entry, start, total, md5.ToHexText());
    progress_.bytesDone += total;
    Report();
  }

  void AddSmall(const Entry& entry, int64_t expected) {
    if (batch_ == nullptr) {
      batch_ = std::make_unique<Piece>();
      batch_->kind = Piece::Batch;
      batch_->packed = packed_;
      batch_->bzip2 = bzip2_;
    }
    SmallEntry small;
    small.entry = &entry;
    batch_->smalls.push_back(std::move(small));
    batch_->expected += expected;
    if (batch_->smalls.size() >= kBatchEntries || batch_->expected >= kBatchBytes) SubmitBatch();
  }

  void SubmitBatch() {
    if (batch_ != nullptr) Submit(std::move(batch_));
  }

  // A buffer for a piece's input, with room for at least `bytes`.
  EkPacker::Bytes TakeBytes(size_t bytes) {
    EkPacker::Bytes taken;
    if (!spares_.empty()) {
      taken = std::move(spares_.back());
      spares_.pop_back();
      taken.size = 0;
    }
    taken.Reserve(std::max(bytes, size_t{1} << 20));
    return taken;
  }

  std::unique_ptr<Piece> Make(Piece::Kind kind, const Entry& entry, std::shared_ptr<EkMD5Stream> md5) {
    auto piece = std::make_unique<Piece>();
    piece->kind = kind;
    piece->entry = &entry;
    piece->md5 = std::move(md5);
    return piece;
  }

  void SubmitBytes(const Entry& entry, std::shared_ptr<EkMD5Stream> md5, EkPacker::Bytes bytes) {
    auto piece = Make(bzip2_ && packed_ ? Piece::Block : Piece::Bytes, entry, std::move(md5));
    piece->zlib = packed_ && !bzip2_;
    piece->input = std::move(bytes);
    Submit(std::move(piece));
  }

  void Submit(std::unique_ptr<Piece> piece) {
    const int64_t bytes = piece->Held();
    const bool counted = piece->kind == Piece::Block || piece->kind == Piece::Bytes || piece->kind == Piece::Batch;
    while (!order_.empty() && ((counted && pieces_ >= maxPieces_) || held_ + bytes > kHeldBudget)) WriteOldest();
    held_ += bytes;
    pieces_ += counted ? 1 : 0;
    Piece* raw = piece.get();
    order_.push_back(std::move(piece));
    pool_->Submit(raw);
  }

  void WriteOldest() {
    Piece* piece = order_.front().get();
    pool_->Wait(piece);
    if (piece->error) std::rethrow_exception(piece->error);
    switch (piece->kind) {
      case Piece::Start:
        start_ = output_.GetPosition() - base_;
        combined_ = 0;
        if (packed_ && bzip2_) joiner_.Put(('B' << 24) | ('Z' << 16) | ('h' << 8) | ('0' + kLevel), 32);
        break;
      case Piece::Block:
        joiner_.Append(piece->block.stream.data() + 4, piece->block.bits);
        combined_ = ((combined_ << 1) | (combined_ >> 31)) ^ piece->block.crc;
        break;
      case Piece::Bytes:
        if (piece->zlib) {
          output_.Write(piece->output.data(), static_cast<int32_t>(piece->output.size()));
        } else if (piece->input.size > 0) {
          output_.Write(piece->input.data.get(), static_cast<int32_t>(piece->input.size));
        }
        break;
      case Piece::End:
        if (packed_ && bzip2_) {
          joiner_.Put(kEndMagic, 48);
          joiner_.Put(combined_, 32);
          joiner_.Finish();
        }
        Finished(*piece->entry, start_, piece->size, piece->digest);
        break;
      case Piece::Batch:
        for (const SmallEntry& small : piece->smalls) {
          const int64_t start = output_.GetPosition() - base_;
          if (packed_ && bzip2_) {
            JoinBlocks(joiner_, small.blocks);
          } else if (!small.output.empty()) {
            output_.Write(small.output.data(), static_cast<int32_t>(small.output.size()));
          }
          Finished(*small.entry, start, small.size, small.digest);
          progress_.bytesDone += small.size;
          Report();
        }
        break;
    }
    const int64_t bytes = piece->Held();
    if (piece->kind != Piece::Batch) progress_.bytesDone += bytes;
    held_ -= bytes;
    pieces_ -= piece->kind == Piece::Block || piece->kind == Piece::Bytes || piece->kind == Piece::Batch ? 1 : 0;
    if (piece->input.data != nullptr && spares_.size() < maxPieces_) spares_.push_back(std::move(piece->input));
    order_.pop_front();
    Report();
  }

  void Finished(const Entry& entry, int64_t start, int64_t size, const EkString& md5) {
    entry.item->SetAttributeInteger64(EkDefinition::kFileStart, start);
    entry.item->SetAttributeInteger64(EkDefinition::kFileSize, size);
    entry.item->SetAttribute(EkDefinition::kMd5, md5);
    ++progress_.entriesDone;
  }

  void Report() {
    if (options_.progress) options_.progress(progress_);
  }

  EkStream& output_;
  BitJoiner joiner_;
  const int64_t base_;
  const bool packed_, bzip2_;
  const PackOptions& options_;
  const int32_t workers_;
  const size_t maxPieces_;
  std::vector<int64_t> sizes_;
  std::vector<EkPacker::Bytes> spares_;
  PackProgress progress_;
  int64_t held_ = 0;
  size_t pieces_ = 0;  // blocks and bytes in order_
  int64_t start_ = 0;
  uint32_t combined_ = 0;
  std::deque<std::unique_ptr<Piece>> order_;
  std::unique_ptr<Piece> batch_;  // small entries not yet submitted
  // Declared after order_: the workers stop before the pieces go.
  std::unique_ptr<Workers> pool_;
};

}  // namespace

size_t Bzip2BlockCutter::Feed(const uint8_t* data, size_t n) {
  // The compressor's first step, counted: a run of 1 to 3 bytes stays as it
  // is, a run of 4 to 255 becomes 4 bytes and a count. A block is full once
  // the count reaches kBlockFill; the byte that filled it starts the next run,
  // which belongs to the next block.
  uint32_t ch = ch_, len = len_;
  int64_t count = count_;
  size_t i = 0;
  for (; i < n; ++i) {
    const uint32_t c = data[i];
    if (c != ch && len == 1) {
      ++count;
      ch = c;
    } else if (c != ch || len == 255) {
      if (ch < 256) count += len < 4 ? len : 5;
      ch = c;
      len = 1;
    } else {
      ++len;
      continue;
    }
    if (count >= kBlockFill) break;
  }
  ch_ = ch, len_ = len, count_ = count;
  return i;
}

Bzip2Block CompressBzip2Block(const uint8_t* data, size_t size) {
  thread_local EkBZIPPieces cache;
  Bzip2Block result;
  bz_stream bz{};
  bz.bzalloc = &EkBZIPPieces::Allocate;
  bz.bzfree = &EkBZIPPieces::Free;
  bz.opaque = &cache;
  if (BZ2_bzCompressInit(&bz, kLevel, 0, 30) != BZ_OK)
    throw EkException(EkTranslate("Could not initialize deflating."), 257);
  // A block holds at most kBlockFill + 4 bytes after the first step; its
  // coded form is rarely much larger. The room is the worker's, kept.
  thread_local std::vector<uint8_t> room;
  const size_t least =
      static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), kBlockFill + 4)) * 101 / 100 + 1024;
  if (room.size() < least) room.resize(least);
  bz.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
  bz.avail_in = static_cast<unsigned>(size);
  size_t produced = 0;
  for (;;) {
    bz.next_out = reinterpret_cast<char*>(room.data() + produced);
    bz.avail_out = static_cast<unsigned>(room.size() - produced);
    const int rc = BZ2_bzCompress(&bz, BZ_FINISH);
    produced = room.size() - bz.avail_out;
    if (rc == BZ_STREAM_END) break;
    if (rc < 0) {
      BZ2_bzCompressEnd(&bz);
      throw EkException("Data could not be compressed.", 0);
    }
    if (bz.avail_out == 0) room.resize(room.size() * 2);
  }
  BZ2_bzCompressEnd(&bz);
  result.stream.assign(room.begin(), room.begin() + static_cast<ptrdiff_t>(produced));

  // header(32) block-magic(48) crc(32) ... end-magic(48) combined-crc(32) pad:
  // the padding is the one of 0..7 that puts the end magic and the block's
  // CRC before it (the magic matches no shift of itself, so one fits).
  auto fail = [] { throw EkException("Data could not be compressed.", 0); };
  const int64_t total = static_cast<int64_t>(produced) * 8;
  if (total < 32 + 80 + 80 || Bits(result.stream, 32, 48) != kBlockMagic) fail();
  result.crc = static_cast<uint32_t>(Bits(result.stream, 80, 32));
  for (int pad = 0; pad < 8 && result.bits == 0; ++pad) {
    const int64_t end = total - pad;
    if (Bits(result.stream, end, pad) == 0 && Bits(result.stream, end - 32, 32) == result.crc &&
        Bits(result.stream, end - 80, 48) == kEndMagic)
      result.bits = end - 80 - 32;
  }
  // One block: its CRC is the stream's combined one, found at the end.
  if (result.bits <= 80) fail();
  return result;
}

void ForEachOnWorkers(size_t count, int32_t workers, const std::function<void(size_t)>& work) {
  constexpr size_t kRun = 32;
  const size_t threads =
      std::min<size_t>(static_cast<size_t>(workers > 0 ? workers : std::max<int32_t>(1, ekos::ProcessorCount())),
                       (count + kRun - 1) / kRun);
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex errorMutex;
  auto run = [&] {
    for (size_t from; !failed.load() && (from = next.fetch_add(kRun)) < count;) {
      try {
        for (size_t i = from; i < std::min(count, from + kRun); ++i) work(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(errorMutex);
        if (!error) error = std::current_exception();
        failed = true;
      }
    }
  };
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(run);
  run();
  for (std::thread& t : pool) t.join();
  if (error) std::rethrow_exception(error);
}

void WriteBzip2(const uint8_t* data, size_t size, EkStream& output, int32_t workers) {
  std::vector<std::pair<size_t, size_t>> cuts;  // start and length
  Bzip2BlockCutter cutter;
  for (size_t from = 0; from < size;) {
    const size_t took = cutter.Feed(data + from, size - from);
    cuts.emplace_back(from, took);
    from += took;
    cutter.Reset();
  }
  std::vector<Bzip2Block> blocks(cuts.size());
  ForEachOnWorkers(cuts.size(), workers,
                   [&](size_t i) { blocks[i] = CompressBzip2Block(data + cuts[i].first, cuts[i].second); });
  BitJoiner joiner(output);
  JoinBlocks(joiner, blocks);
}

void WriteEntries(const std::vector<Entry>& entries, EkStream& output, int64_t base, uint32_t flags,
                  const PackOptions& options) {
  EntryWriter writer(output, base, flags, options, static_cast<int64_t>(entries.size()));
  for (const Entry& e : entries) writer.Expect(e.size);
  writer.Write(entries);
}

}  // namespace EkPacker
