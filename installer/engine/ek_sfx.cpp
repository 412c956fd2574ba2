#include "installer/engine/ek_sfx.h"

#include "core/ek_bytes.h"
#include "core/ek_exception.h"
#include "installer/engine/ek_signature.h"
#include "os/ek_os_module.h"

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
  if (found != 0) return found;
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

EkStream* EkSfx::OpenProgramImage() {
  auto* image = new EkStdFileStream(file_.Path(), EkFileRead);
  if (!IsOpen()) return image;
  return new EkSizeStream(image, true, false, start);
}
