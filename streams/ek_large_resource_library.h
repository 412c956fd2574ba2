// EkLargeResourceLibrary: a read-only container of compressed entries with an
// XML index, the format of the installer payload, "setup.dat" and update
// packages. All numbers little-endian; offsets from the library's first byte.
//
//   +--------------------+  0
//   | entries            |  each entry's stored bytes, one after another
//   |                    |  (a complete bzip2 or zlib stream when flag bit 0)
//   +--------------------+
//   | index              |  L bytes: XML document (packed when flag bit 1)
//   +--------------------+  end - 28
//   | digest   16 bytes  |  MD5 of the index after unpacking
//   | L         8 bytes  |  stored index size, at most 2 MiB, high half 0
//   | flags     4 bytes  |  bit 0 entries packed, bit 1 index packed,
//   +--------------------+  end    bit 2 bzip2 (else zlib)
//
// The library is the index's root element. Index elements that stand for
// entries carry "filestart" (offset of the stored bytes) and "filesize" (the
// unpacked size). Every entry must lie inside the entries region. Elements
// may name the same stored bytes (equal content is stored once); each opens
// a stream of its own over them. What an element means beyond its bytes is
// its reader's: a setup definition's second name of a file also carries
// "hardlink", and still its own "filestart", "filesize" and "md5", so the
// layout and every older library read the same.
#pragma once

#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_size_stream.h"
#include "streams/ek_xml_item.h"

#include <algorithm>
#include <cstdint>

class EkLargeResourceLibraryStream : public EkSizeStream {
 public:
  EkLargeResourceLibraryStream() = default;
  ~EkLargeResourceLibraryStream() override;

  // The entry's bytes. Once "filesize" bytes are read, a packed entry's
  // stream is read on to its end, so its own end check runs (the combined
  // CRC of a bzip2 stream, the Adler-32 of a zlib one): a stream that fails
  // it, or holds more than "filesize" bytes, throws "Resource library file is
  // corrupt." with the read that reaches the size (or, for an empty entry,
  // with the first read).
  int32_t Read(void* buffer, int32_t count) override;
  // Read without the copy when the entry decodes block by block: points data
  // at the next at most count bytes of the entry, valid until the next call,
  // and returns how many (0 at its end); -1 for any other entry. The end is
  // checked as Read checks it, by the call that returns 0.
  int32_t ReadInPlace(const uint8_t** data, int32_t count);

  // A second handle on the library's file, owned; null when not duplicated.
  EkStdFileStream* duplicate = nullptr;
  // For packed entries: the unpacking stream (the window's source) and the
  // window over the entries region it reads from, both owned.
  EkStream* codec = nullptr;
  EkSizeStream* region = nullptr;

 private:
  void CheckEnd();
  bool endChecked_ = false;
};

class EkBZIPBlockPool;

class EkLargeResourceLibrary : public EkXmlItem {
 public:
  static const int64_t kMaxIndexSize = 2097152;
  // The unpacked index: sixteen times the stored bound; a larger one is refused
  // before it is held.
  static constexpr int32_t kMaxUnpackedIndexSize = 32 * 1024 * 1024;
  static const int32_t kTrailerSize = 28;

  EkLargeResourceLibrary() = default;

  // A smaller bound on the unpacked index for the next Open (at most
  // kMaxUnpackedIndexSize): a fuzz harness keeps each input's work small.
  void LimitUnpackedIndex(int32_t bytes) { maxUnpackedIndex_ = std::min(bytes, kMaxUnpackedIndexSize); }

  // Verifies and parses the index of the library that fills source (borrowed:
  // it must outlive the library and its entry streams).
  void Open(EkStream* source);
  // A new stream (owned by the caller) over the entry of an index element.
  // With duplicate, the entry reads through a handle of its own; a bzip2 entry
  // then decodes its blocks on blockPool when given (so an installation's
  // decoding states are its pool's), else on blockThreads threads when that is
  // above 1 and the entry has at least kBlockParallelSize bytes.
  EkLargeResourceLibraryStream* OpenResource(EkXmlItem* item, bool duplicate = false, int32_t blockThreads = 0,
                                             EkBZIPBlockPool* blockPool = nullptr);
  // The whole entry of an index element into out, checked as an installed
  // file is: exactly "filesize" bytes, a packed entry's stream ending right
  // there (its codec's end check passes), and the bytes' MD5 equal to its "md5"
  // (which it must have). Anything else throws "Resource library file is
  // corrupt.".
  void ReadEntry(EkXmlItem* item, EkMemoryStream& out);

  // Unpacked size from which a bzip2 entry is worth decoding block-parallel.
  static const int64_t kBlockParallelSize = int64_t{4} << 20;

  EkStdFileStream& OwnFile() { return file_; }
  // True when entries may be opened with their own handle: the library reads
  // a file, or a window onto one (a self-extracting program's payload).
  bool CanDuplicate() const { return !filePath_.IsEmpty(); }
  bool EntriesCompressed() const { return compressed_; }
  bool UsesBzip2() const { return bzip2_; }
  int64_t EntriesEnd() const { return entriesEnd_; }

 private:
  EkStdFileStream file_;
  EkStream* source_ = nullptr;
  // The file the source reads and the offset of the library's first byte in
  // it; empty when the source is not backed by a file.
  EkString filePath_;
  int64_t fileOffset_ = 0;
  bool compressed_ = false;
  bool bzip2_ = false;
  int64_t entriesEnd_ = 0;
  int32_t maxUnpackedIndex_ = kMaxUnpackedIndexSize;
};
