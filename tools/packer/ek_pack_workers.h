// Packing a large resource library's entries on several threads.
//
// A bzip2 entry is one bzip2 stream: a header and independent blocks, bit
// after bit, then an end magic and the combined CRC:
//
//   "BZh9"
//   block:  0x314159265359  crc(32)  ... Huffman-coded data ...
//   ...
//   end:    0x177245385090  combined crc(32)  padding to a byte
//
// The entry's bytes are cut where the compressor, fed in turn, would end a
// block (its first run-length step fills a block to a fixed count), each cut
// is compressed on a worker as a stream of one block, and the blocks' bits are
// joined into one stream under a combined CRC. The result is byte for byte
// what the compressor writes in turn, whatever the number of workers.
#pragma once

#include "streams/ek_stream.h"
#include "streams/ek_xml_item.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace EkPacker {

struct Entry;

// Where the cuts of one bzip2 stream at block size 9 fall.
class Bzip2BlockCutter {
 public:
  // Takes bytes of the current block; returns how many of the n belong to
  // it. Fewer than n: the block ends there, and the rest starts the next one
  // (Reset, then feed the rest again).
  size_t Feed(const uint8_t* data, size_t n);
  void Reset() { ch_ = 256, len_ = 0, count_ = 0; }

 private:
  uint32_t ch_ = 256;
  uint32_t len_ = 0;
  int64_t count_ = 0;
};

// A piece compressed as a stream of one block: the stream, and where its
// block's bits end.
struct Bzip2Block {
  std::vector<uint8_t> stream;
  int64_t bits = 0;  // the block's bits, from bit 32 of the stream
  uint32_t crc = 0;
};
// Compresses one cut (Bzip2BlockCutter), which gives one block, or none when
// empty. Throws when the compressor fails.
Bzip2Block CompressBzip2Block(const uint8_t* data, size_t size);

struct PackProgress {
  int64_t entriesDone = 0, entries = 0;
  int64_t bytesDone = 0, bytes = 0;  // unpacked bytes
};

struct PackOptions {
  // Threads that compress; 0: one per processor this process may run on.
  int32_t workers = 0;
  // Called on the writing thread after every entry and block written.
  std::function<void(const PackProgress&)> progress;
};

// Runs work(0) ... work(count - 1) on `workers` threads (0: one per
// processor this process may run on), a run of indexes at a time; returns
// once every call returned. The first exception thrown is thrown again.
void ForEachOnWorkers(size_t count, int32_t workers, const std::function<void(size_t)>& work);

// Writes bytes as one bzip2 stream at block size 9, its blocks compressed on
// `workers` threads (0: one per processor): the same bytes the compressor
// writes in turn.
void WriteBzip2(const uint8_t* data, size_t size, EkStream& output, int32_t workers);

// Writes the entries from the output's current position, compressed by the
// library flags, and fills in their "filestart" (from `base`), "filesize" and
// "md5". Each source is read through one SourceFile; its "size" (from when it
// was looked at) only plans the work. At most about three blocks per worker are held at once.
void WriteEntries(const std::vector<Entry>& entries, EkStream& output, int64_t base, uint32_t flags,
                  const PackOptions& options);

}  // namespace EkPacker
