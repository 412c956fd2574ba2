#include "streams/ek_large_resource_library.h"

#include "core/ek_bytes.h"
#include "core/ek_exception.h"
#include "streams/ek_bzip2_block_stream.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_hash_stream.h"
#include "streams/ek_memory_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
[[noreturn]] void InvalidFormat() {
  throw EkException(EkTranslate("Invalid large resource library format."), EkErrStream);
}
[[noreturn]] void Corrupt() { throw EkException(EkTranslate("Resource library file is corrupt."), EkErrStream); }

// Unpacks the index into target; more than the bound is not a library index.
void UnpackIndex(EkStream& codec, EkMemoryStream& target) {
  uint8_t chunk[16384];
  for (;;) {
    const int32_t n = codec.Read(chunk, sizeof chunk);
    if (n <= 0) return;
    if (target.GetSize() + n > EkLargeResourceLibrary::kMaxUnpackedIndexSize) InvalidFormat();
    target.Write(chunk, n);
  }
}
}  // namespace

EkLargeResourceLibraryStream::~EkLargeResourceLibraryStream() {
  // The owned unpacking stream reads from the duplicate: release it first.
  ReleaseSource();
  delete codec;
  delete region;
  delete duplicate;
}

int32_t EkLargeResourceLibraryStream::Read(void* buffer, int32_t count) {
  const int32_t got = EkSizeStream::Read(buffer, count);
  if (position == size) CheckEnd();
  return got;
}

int32_t EkLargeResourceLibraryStream::ReadInPlace(const uint8_t** data, int32_t count) {
  auto* blocks = dynamic_cast<EkBZIPBlockStream*>(codec);
  if (blocks == nullptr) return -1;
  int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size - position));
  // Checked by the read after the last bytes: checking moves the stream on
  // from the block those bytes lie in.
  if (n <= 0) {
    CheckEnd();
    return 0;
  }
  int32_t got = blocks->ReadInPlace(data, n);
  position += got;
  return got;
}

void EkLargeResourceLibraryStream::CheckEnd() {
  if (endChecked_ || codec == nullptr) return;
  endChecked_ = true;
  uint8_t extra = 0;
  int32_t more = 0;
  try {
    more = codec->Read(&extra, 1);
  } catch (const EkException&) {
    Corrupt();
  }
  if (more != 0) Corrupt();
}

namespace {

// The file under a chain of windows and where the outermost window starts in
// it; false for any other source (memory, network, an unpacking filter).
bool FileUnder(EkStream* source, EkString& path, int64_t& offset) {
  offset = 0;
  while (auto* window = dynamic_cast<EkSizeStream*>(source)) {
    offset += window->start;
    source = window->source;
  }
  auto* file = dynamic_cast<EkStdFileStream*>(source);
  if (file == nullptr || dynamic_cast<EkConsoleStream*>(source) != nullptr || file->Path().IsEmpty()) return false;
  path = file->Path();
  return true;
}

}  // namespace

void EkLargeResourceLibrary::Open(EkStream* source) {
  source_ = source;
  if (source == nullptr || !FileUnder(source, filePath_, fileOffset_)) {
    filePath_ = EkString();
    fileOffset_ = 0;
  }
  int64_t total = source->GetSize();
  if (total < kTrailerSize) EkStream::ThrowReadError();
  source->Seek(-kTrailerSize, EkSeekEnd);
  uint8_t trailer[kTrailerSize];
  int32_t got = source->Read(trailer, 16);
  if (got < 16) std::memset(trailer + got, 0, 16 - got);
  source->ReadExactly(trailer + 16, 12);
  uint64_t indexSize = EkLoadLe64(trailer + 16);
  uint32_t flags = EkLoadLe32(trailer + 24);
  if ((indexSize >> 32) != 0 || indexSize > static_cast<uint64_t>(kMaxIndexSize)) InvalidFormat();
  // The index must fit between the library's start and its trailer.
  if (static_cast<int64_t>(indexSize) > total - kTrailerSize) InvalidFormat();
  compressed_ = (flags & 1) != 0;
  bzip2_ = (flags & 4) != 0;
  entriesEnd_ = total - kTrailerSize - static_cast<int64_t>(indexSize);

  source->Seek(-(static_cast<int64_t>(indexSize) + kTrailerSize), EkSeekEnd);
  EkMemoryStream stored;
  stored.Reserve(static_cast<int32_t>(indexSize));
  uint8_t chunk[16384];
  for (int64_t left = static_cast<int64_t>(indexSize); left > 0;) {
    int32_t want =
        left < static_cast<int64_t>(sizeof chunk) ? static_cast<int32_t>(left) : static_cast<int32_t>(sizeof chunk);
    source->ReadExactly(chunk, want);
    stored.Write(chunk, want);
    left -= want;
  }
  stored.Seek(0, EkSeekBegin);

  EkMemoryStream unpacked;
  EkMemoryStream* index = &stored;
  if ((flags & 2) != 0) {
    if (bzip2_) {
      EkBZIPStream codec(&stored, false);
      UnpackIndex(codec, unpacked);
      codec.Close();
    } else {
      EkZLibStream codec(&stored, false);
      UnpackIndex(codec, unpacked);
      codec.Close();
    }
    unpacked.Seek(0, EkSeekBegin);
    index = &unpacked;
  }

  EkMD5Stream md5(0);
  md5.Write(index->Data(), index->Size());
  md5.Finish();
  EkMemoryStream digest;
  md5.WriteDigest(digest);
  if (std::memcmp(digest.Data(), trailer, 16) != 0) Corrupt();

  index->Seek(0, EkSeekBegin);
  Parse(*index);
}

EkLargeResourceLibraryStream* EkLargeResourceLibrary::OpenResource(EkXmlItem* item, bool duplicate,
                                                                   int32_t blockThreads, EkBZIPBlockPool* blockPool) {
  int64_t start = item->GetRequiredAttribute("filestart").ToInteger(10);
  int64_t size = item->GetRequiredAttribute("filesize").ToInteger(10);
  // An entry outside the entries region would read the index or beyond.
  if (start < 0 || size < 0 || start > entriesEnd_) InvalidFormat();
  if (compressed_ ? (size > 0 && start >= entriesEnd_) : size > entriesEnd_ - start) InvalidFormat();

  auto* entry = new EkLargeResourceLibraryStream;
  try {
    EkStream* source = source_;
    int64_t base = 0;
    if (duplicate) {
      if (!CanDuplicate()) throw EkException(EkTranslate("Cannot duplicate nonfile stream."));
      entry->duplicate = new EkStdFileStream(filePath_, EkFileRead);
      source = entry->duplicate;
      base = fileOffset_;
    }
    if (duplicate && compressed_ && bzip2_ &&
        (blockPool != nullptr || (blockThreads > 1 && size >= kBlockParallelSize))) {
      entry->codec = new EkBZIPBlockStream(source, base + start, entriesEnd_ - start, blockThreads, blockPool, size);
      entry->SetWindow(entry->codec, false, true, size);
      return entry;
    }
    source->Seek(base + start, EkSeekBegin);
    if (compressed_) {
      // The stored bytes may not run past the entries region: the codec reads
      // through a window that ends there.
      entry->region = new EkSizeStream(source, false, false, entriesEnd_ - start);
      entry->codec = bzip2_ ? static_cast<EkStream*>(new EkBZIPStream(entry->region, false))
                            : static_cast<EkStream*>(new EkZLibStream(entry->region, false));
      entry->SetWindow(entry->codec, false, true, size);
    } else {
      entry->SetWindow(source, false, true, size);
    }
  } catch (...) {
    delete entry;
    throw;
  }
  return entry;
}

void EkLargeResourceLibrary::ReadEntry(EkXmlItem* item, EkMemoryStream& out) {
  std::unique_ptr<EkLargeResourceLibraryStream> entry(OpenResource(item));
  EkMD5Stream md5;
  try {
    uint8_t chunk[16384];
    for (;;) {
      const int32_t got = entry->Read(chunk, sizeof chunk);
      if (got <= 0) break;
      out.Write(chunk, got);
      md5.Write(chunk, got);
    }
    if (out.Size() != entry->GetSize()) Corrupt();
    // The window stops at "filesize"; the codec must end there too.
    uint8_t extra = 0;
    if (entry->codec != nullptr && entry->codec->Read(&extra, 1) != 0) Corrupt();
  } catch (const EkException&) {
    Corrupt();
  }
  md5.Finish();
  // An entry without its checksum is as damaged as one whose bytes differ.
  if (!item->HasAttribute("md5") || md5.ToHexText().CompareNoCase(item->GetAttribute("md5")) != 0) Corrupt();
  out.Seek(0, EkSeekBegin);
}
