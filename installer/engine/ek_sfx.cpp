#include "installer/engine/ek_sfx.h"

#include "core/ek_bytes.h"
#include "core/ek_exception.h"
#include "installer/engine/ek_signature.h"
#include "os/ek_os_module.h"

#include <algorithm>
#include <cstring>

const char EkSfx::kMagic[9] = "KSFXKSFX";

EkSfx::EkSfx() : EkSfx(EkString::FromUtf8(ekos::ModuleFilePath())) {}

EkSfx::EkSfx(const EkString& path) { CheckTrailer(path); }

EkSfx::~EkSfx() {
  file_.Close();
  ReleaseSource();
  source = nullptr;
}

int EkSfx::CheckTrailer(const EkString& path) {
  file_.Open(path, EkFileRead);
  // A signed program (ekpack sign) ends with the signature trailer; the
  // payload's trailer lies before it. The signature is the downloader's to check.
  int64_t signature = 0;
  if (file_.GetSize() >= EkSignature::kTrailerSize + 16) {
    char tail[EkSignature::kMagicSize] = {};
    file_.Seek(-EkSignature::kMagicSize, EkSeekEnd);
    if (file_.Read(tail, EkSignature::kMagicSize) == EkSignature::kMagicSize &&
        std::memcmp(tail, EkSignature::kMagic, EkSignature::kMagicSize) == 0)
      signature = EkSignature::kTrailerSize;
  }
  int64_t payloadStart = 0, payloadSize = 0;
  const int found = FindPayload(file_, file_.GetSize() - signature, &payloadStart, &payloadSize);
  if (found != 0) {
    const int64_t image = ElfImageEnd(file_, file_.GetSize());
    damaged_ = image >= 0 && file_.GetSize() != image;
    return found;
  }
  file_.Seek(payloadStart, EkSeekBegin);
  SetWindow(&file_, false, true, payloadSize);
  return 0;
}

int EkSfx::FindPayload(EkStream& stream, int64_t end, int64_t* start, int64_t* size) {
  uint8_t magic[8] = {};
  if (end >= 16) {
    stream.Seek(end - 16, EkSeekBegin);
    stream.Read(magic, 8);
  }
  int c = std::memcmp(magic, kMagic, 8);
  if (c != 0) return c < 0 ? -1 : 1;
  uint8_t sizeBytes[8];
  if (stream.Read(sizeBytes, 8) < 8) ThrowReadError();
  uint64_t payload = EkLoadLe64(sizeBytes);
  // A size beyond the stream would put the payload before its start.
  if (payload > static_cast<uint64_t>(end - 16))
    throw EkException(EkTranslate("Could not perform file seek."), EkErrStream);
  *start = end - 16 - static_cast<int64_t>(payload);
  *size = static_cast<int64_t>(payload);
  return 0;
}

int64_t EkSfx::ElfImageEnd(EkStream& stream, int64_t size) {
  // The ELF header (64-bit: 64 bytes; 32-bit: 52), little-endian only.
  uint8_t header[64] = {};
  if (size < 52) return -1;
  stream.Seek(0, EkSeekBegin);
  const int32_t read = stream.Read(header, static_cast<int32_t>(size < 64 ? size : 64));
  static constexpr uint8_t kElfMagic[4] = {0x7F, 'E', 'L', 'F'};
  if (read < 52 || std::memcmp(header, kElfMagic, 4) != 0 || header[5] != 1) return -1;
  const bool wide = header[4] == 2;
  if ((!wide && header[4] != 1) || (wide && read < 64)) return -1;
  const auto le16 = [&header](int at) { return static_cast<uint32_t>(header[at] | (header[at + 1] << 8)); };
  const uint64_t phoff = wide ? EkLoadLe64(header + 32) : EkLoadLe32(header + 28);
  const uint64_t shoff = wide ? EkLoadLe64(header + 40) : EkLoadLe32(header + 32);
  const uint32_t phentsize = le16(wide ? 54 : 42), phnum = le16(wide ? 56 : 44);
  const uint32_t shentsize = le16(wide ? 58 : 46);
  uint64_t shnum = le16(wide ? 60 : 48);
  // Offsets and lengths past 2^48 bytes are no file's: headers that say so
  // are no ELF image's.
  constexpr uint64_t kLimit = uint64_t{1} << 48;
  uint64_t end = wide ? 64 : 52;
  bool sane = true;
  const auto reach = [&](uint64_t offset, uint64_t length) {
    if (offset >= kLimit || length >= kLimit)
      sane = false;
    else
      end = std::max(end, offset + length);
  };
  const auto usize = static_cast<uint64_t>(size);
  uint8_t entry[64] = {};
  const auto readEntry = [&](uint64_t offset, uint32_t length) {
    stream.Seek(static_cast<int64_t>(offset), EkSeekBegin);
    return stream.Read(entry, static_cast<int32_t>(length)) == static_cast<int32_t>(length);
  };
  // A table that reaches past the file's end: the image was cut inside it.
  const auto within = [&](uint64_t offset, uint64_t count, uint32_t entrySize) {
    reach(offset, count * entrySize);
    return sane && end <= usize;
  };
  // Program headers: the segments loaded or read at run time.
  if (phnum > 0) {
    if (phentsize < (wide ? 56u : 32u) || phentsize > sizeof entry) return -1;
    if (!within(phoff, phnum, phentsize)) return sane ? static_cast<int64_t>(end) : -1;
    for (uint32_t i = 0; sane && i < phnum; ++i) {
      if (!readEntry(phoff + uint64_t{i} * phentsize, phentsize)) return -1;
      reach(wide ? EkLoadLe64(entry + 8) : EkLoadLe32(entry + 4),
            wide ? EkLoadLe64(entry + 32) : EkLoadLe32(entry + 16));
    }
  }
  // Sections and their table, which a linker writes last; more than 0xFFFF
  // sections keep their count in the first section's size.
  if (sane && shoff != 0) {
    if (shentsize < (wide ? 64u : 40u) || shentsize > sizeof entry) return -1;
    if (shnum == 0) {
      if (!within(shoff, 1, shentsize)) return sane ? static_cast<int64_t>(end) : -1;
      if (!readEntry(shoff, shentsize)) return -1;
      shnum = wide ? EkLoadLe64(entry + 32) : EkLoadLe32(entry + 20);
      if (shnum >= kLimit / shentsize) return -1;
    }
    if (!within(shoff, shnum, shentsize)) return sane ? static_cast<int64_t>(end) : -1;
    for (uint64_t i = 0; sane && i < shnum; ++i) {
      if (!readEntry(shoff + i * shentsize, shentsize)) return -1;
      if (EkLoadLe32(entry + 4) == 8) continue;  // SHT_NOBITS: no bytes in the file
      reach(wide ? EkLoadLe64(entry + 24) : EkLoadLe32(entry + 16),
            wide ? EkLoadLe64(entry + 32) : EkLoadLe32(entry + 20));
    }
  }
  return sane ? static_cast<int64_t>(end) : -1;
}

EkStream* EkSfx::OpenProgramImage() {
  auto* image = new EkStdFileStream(file_.Path(), EkFileRead);
  if (!IsOpen()) return image;
  return new EkSizeStream(image, true, false, start);
}
