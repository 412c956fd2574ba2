/*
 * Stores named resources as a zlib-packed XML index followed by one data block, behind a header of
 * three little-endian words. Load copies both parts out of a stream, whereas LoadShared leaves the
 * data in the caller's memory; both then call BuildIndex, which lays a memory stream over each
 * resource's part of the block. Resources therefore depend on the index and the block staying in
 * place. A separate process-wide record holds one registered blob.
 */
#include "streams/ek_resource_library.h"

#include "core/ek_bytes.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_memory.h"
#include "streams/ek_file_stream.h"

#include <cstring>

namespace {
uint32_t ReadWord(EkStream& s) {
  uint8_t b[4];
  if (s.Read(b, 4) < 4) EkStream::ThrowReadError();
  return EkLoadLe32(b);
}

void WriteWord(EkStream& s, uint32_t v) {
  uint8_t b[4];
  EkStoreLe32(b, v);
  s.Write(b, 4);
}
}  // namespace

EkMemoryStream& EkResource::GetMemoryStream() {
  if (compressed != 0) throw EkException("Attempt to attach compressed resource using memory-stream.");
  memory.Seek(0, EkSeekBegin);
  return memory;
}

// Hands out the resource's own stream, restarted, so a second call disturbs a reader still using
// the first. A compressed resource is unpacked as it is read, with memory as the input.
EkStream& EkResource::Open() {
  memory.Seek(0, EkSeekBegin);
  if (compressed == 0) return memory;
  zlib.Init(&memory, false, 100);
  return zlib;
}

EkResourceLibrary::~EkResourceLibrary() { Clear(); }

void EkResourceLibrary::Clear() {
  // Resources go first: they point into both the index and the data block released below.
  resources_.Clear();
  index_.Attributes().Clear();
  index_.SubItems().Clear();
  index_.Text().Clear();
  if (data_.IsOwned() && data_.data != nullptr) EkMemory::Free(data_.data);
  data_.data = nullptr;
  data_.size = 0;
  data_.flags = 0;
}

// Copies the bytes and drops the resource list but keeps the index, so BuildIndex must run before
// Find can succeed. The old block is freed before the copy, so data must not point into it.
void EkResourceLibrary::SetData(const void* data, int32_t size) {
  resources_.Clear();
  if (data_.IsOwned() && data_.data != nullptr) EkMemory::Free(data_.data);
  data_.flags = 0;
  data_.size = size;
  data_.data = size > 0 ? static_cast<uint8_t*>(EkMemory::Allocate(size)) : nullptr;
  if (size > 0) std::memcpy(data_.data, data, size);
}

// Ignores case and returns the first match, so a later duplicate id is never reached. The rewind
// affects earlier holders of the same resource too.
EkResource& EkResourceLibrary::Find(const EkString& id) {
  for (EkResource* r : resources_) {
    if (r->id.CompareNoCase(id) == 0) {
      r->memory.Seek(0, EkSeekBegin);
      return *r;
    }
  }
  throw EkException(EkFormat(EkTranslate("Cannot find requested resource ({0})."), id));
}

bool EkResourceLibrary::Has(const EkString& id) const {
  for (const EkResource* r : resources_)
    if (r->id.CompareNoCase(id) == 0) return true;
  return false;
}

void EkResourceLibrary::BuildIndex() {
  resources_.Clear();
  EkXmlItem* list = index_.GetOrAddSubItem("resources");
  EkXmlItemIterator it(list, "resource");
  while (EkXmlItem* entry = it.NextPrefix()) {
    auto* r = new EkResource;
    // Listed before its attributes are read, so that one that throws does not leave the new
    // resource unreachable.
    resources_.Add(r);
    r->id = entry->GetRequiredAttribute("id");
    r->compressed = static_cast<int32_t>(entry->GetAttribute("compressed", "0").ToInteger(10));
    r->entry = entry;
    int64_t size = entry->GetRequiredAttribute("size").ToInteger(10);
    int64_t offset = entry->GetRequiredAttribute("offset").ToInteger(10);
    // A resource must never read outside the data block.
    if (offset < 0 || size < 0 || offset > data_.size || size > data_.size - offset)
      throw EkException(EkFormat(EkTranslate("Resource {0} lies outside the library's data."), r->id), EkErrStream);
    // The check above keeps the size within the 32-bit data size, so the cast loses nothing: in a
    // block of 100 bytes, offset 90 allows a size of at most 10.
    r->memory.Attach(data_.data == nullptr ? nullptr : data_.data + offset, static_cast<int32_t>(size));
  }
}

void EkResourceLibrary::Save(EkStream& stream) const {
  // Packed in memory first, since the packed size has to be written ahead of the index. Offsets in
  // the index are saved as they stand.
  EkMemoryStream packed;
  index_.SaveZLib(packed, "utf-8");
  WriteWord(stream, 0);
  WriteWord(stream, static_cast<uint32_t>(packed.Size()));
  WriteWord(stream, static_cast<uint32_t>(data_.size));
  stream.Write(packed.Data(), packed.Size());
  if (data_.size > 0) stream.Write(data_.data, data_.size);
}

// The first word is read and ignored. Sizes above the signed 32-bit range are refused here because
// the callers cast them to int32_t.
void EkResourceLibrary::ReadHeader(EkStream& stream, uint32_t* indexSize, uint32_t* dataSize) {
  ReadWord(stream);
  *indexSize = ReadWord(stream);
  *dataSize = ReadWord(stream);
  if (*indexSize > 0x7FFFFFFFu || *dataSize > 0x7FFFFFFFu) EkStream::ThrowReadError();
}

void EkResourceLibrary::Load(EkStream& stream) {
  Clear();
  uint32_t indexSize, dataSize;
  ReadHeader(stream, &indexSize, &dataSize);
  // Read in pieces so that a header announcing more than the stream holds fails
  // before a large allocation is made.
  EkMemoryStream index;
  uint8_t chunk[16384];
  // An index of 40000 bytes arrives as 16384, 16384 and 7232.
  for (uint32_t left = indexSize; left > 0;) {
    int32_t want = left < sizeof chunk ? static_cast<int32_t>(left) : static_cast<int32_t>(sizeof chunk);
    if (stream.Read(chunk, want) < want) EkStream::ThrowReadError();
    index.Write(chunk, want);
    left -= static_cast<uint32_t>(want);
  }
  index.Seek(0, EkSeekBegin);
  index_.LoadZLib(index);
  EkMemoryStream data;
  for (uint32_t left = dataSize; left > 0;) {
    int32_t want = left < sizeof chunk ? static_cast<int32_t>(left) : static_cast<int32_t>(sizeof chunk);
    if (stream.Read(chunk, want) < want) EkStream::ThrowReadError();
    data.Write(chunk, want);
    left -= static_cast<uint32_t>(want);
  }
  data_.flags = 0;
  data_.size = static_cast<int32_t>(dataSize);
  // The announced bytes have arrived by now, so the exact allocation matches real data. With flags
  // 0 the block is the library's own, for Clear to free.
  data_.data = dataSize > 0 ? static_cast<uint8_t*>(EkMemory::Allocate(dataSize)) : nullptr;
  if (dataSize > 0) std::memcpy(data_.data, data.Data(), dataSize);
  BuildIndex();
}

void EkResourceLibrary::LoadFile(const EkString& path) {
  EkStdFileStream file(path, EkFileRead);
  Load(file);
}

// Starts at the source's current position and copies no data, so the source's bytes must stay
// alive and unmoved while the resources are in use. The source is left at the start of the data,
// not after it.
void EkResourceLibrary::LoadShared(EkMemoryStream& source) {
  Clear();
  uint32_t indexSize, dataSize;
  ReadHeader(source, &indexSize, &dataSize);
  int64_t available = source.GetSize() - source.GetPosition();
  // Needed before the pointers are taken: Attach does not check the length, and Seek would
  // silently stop at the end.
  if (static_cast<int64_t>(indexSize) + dataSize > available) EkStream::ThrowReadError();
  EkMemoryStream index;
  index.Attach(const_cast<uint8_t*>(source.GetCurrentPointer()), static_cast<int32_t>(indexSize));
  index_.LoadZLib(index);
  source.Seek(indexSize, EkSeekCurrent);
  data_.data = const_cast<uint8_t*>(source.GetCurrentPointer());
  data_.size = static_cast<int32_t>(dataSize);
  // Marks the bytes as borrowed so that Clear does not free them; set before BuildIndex, which can
  // throw.
  data_.flags = 1;
  BuildIndex();
}

EkGlobalResourceBlob& EkGlobalResources() {
  // Created on the first call, so registration also works during static initialisation.
  static EkGlobalResourceBlob blob;
  return blob;
}

// Keeps the pointer without copying, so the bytes must outlive their use. A later call replaces
// the earlier blob, and the count rises even if the address is the same.
void RegisterGlobalResourceBlob(const void* data, int32_t size) {
  EkGlobalResourceBlob& blob = EkGlobalResources();
  blob.data = static_cast<const uint8_t*>(data);
  blob.size = size;
  ++blob.registrations;
}
