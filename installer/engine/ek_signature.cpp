/*
 * Checks downloads that end in a signature trailer and gives access to the content before it. A
 * key comes from VerificationKey or ParseKey; OpenVerified passes it with the source to
 * VerifyStream, which brings the bytes into one contiguous range for Verify. Verify's result, the
 * content length or -1, decides whether OpenVerified hands out a window. A window does not own its
 * source.
 */
#include "installer/engine/ek_signature.h"

#include "os/ek_os_mapping.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace EkSignature {

const char kMagic[kMagicSize + 1] = "EKSIG001";
// The build setting EK_UPDATE_KEY (installer/engine/CMakeLists.txt).
const char* const kDefaultPublicKey = EK_UPDATE_KEY;

namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool SodiumReady() {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is
  // failure. The static keeps the first outcome, and after a failure every Verify returns -1.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::optional<PublicKey> ParseKey(const EkString& hex) {
  EkString text = hex;
  text.Trim();
  if (text.Length() != kPublicKeySize * 2) return std::nullopt;
  PublicKey key{};
  for (int32_t i = 0; i < kPublicKeySize; ++i) {
    int high = HexValue(text[2 * i]);
    int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit is the high half: "4f" gives 4 * 16 + 15 = 79.
    key[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return key;
}

EkString KeyText(const PublicKey& key) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : key) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return EkString::FromUtf8(out);
}

std::optional<PublicKey> VerificationKey() {
  const char* setting = std::getenv("EK_UPDATE_PUBLIC_KEY");
  // An empty setting counts as unset. A malformed one yields no key instead of falling back to the
  // built-in key.
  if (setting != nullptr && *setting != 0) return ParseKey(EkString::FromUtf8(setting));
  return ParseKey(EkString(kDefaultPublicKey));
}

int64_t Verify(const uint8_t* data, int64_t size, const PublicKey& key) {
  if (data == nullptr || size < kTrailerSize || !SodiumReady()) return -1;
  // For 100 bytes, content is 28, the signature fills 28 to 91 and the magic 92 to 99.
  int64_t content = size - kTrailerSize;
  const uint8_t* signature = data + content;
  if (std::memcmp(signature + kSignatureSize, kMagic, kMagicSize) != 0) return -1;
  if (crypto_sign_verify_detached(signature, data, static_cast<unsigned long long>(content), key.data()) != 0)
    return -1;
  return content;
}

int64_t VerifyStream(EkStream& source, const PublicKey& key) {
  if (auto* memory = dynamic_cast<EkMemoryStream*>(&source)) return Verify(memory->Data(), memory->Size(), key);
  if (auto* file = dynamic_cast<EkStdFileStream*>(&source)) {
    // A downloaded file is checked where it lies, not copied onto the heap.
    file->Flush();
    ekos::MappedFile mapping;
    // The mapping opens the file by path, so buffered writes must be flushed first. If it fails,
    // the read loop below takes over.
    if (mapping.Open(file->Path().Utf8())) return Verify(mapping.Data(), static_cast<int64_t>(mapping.Size()), key);
  }
  source.Seek(0, EkSeekBegin);
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (;;) {
    int32_t got = source.Read(chunk, sizeof chunk);
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return Verify(bytes.data(), static_cast<int64_t>(bytes.size()), key);
}

std::unique_ptr<EkSizeStream> OpenVerified(EkStream& source, const PublicKey& key) {
  int64_t content = VerifyStream(source, key);
  if (content < 0) return nullptr;
  // The read loop leaves source at its end, so it is rewound before the window is laid over it.
  source.Seek(0, EkSeekBegin);
  return std::make_unique<EkSizeStream>(&source, false, true, content);
}

}  // namespace EkSignature
