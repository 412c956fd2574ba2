// Signed downloads. Every item that the program downloads and then opens or
// runs ends with a signature trailer; the item is verified before any byte of
// it is opened, and then used without the trailer (a window over the bytes
// before it).
//
//   +----------------------+ 0
//   | content              | n bytes (an update package, a mirror download ...)
//   +----------------------+ n
//   | signature   64 bytes | Ed25519 signature of bytes 0 .. n-1
//   | magic        8 bytes | "EKSIG001"
//   +----------------------+ n + 72 = the size of the download
//
// The verification key is a setting: EK_UPDATE_PUBLIC_KEY (64 hexadecimal
// digits), or the maker's built-in public key when it is unset. A setting that
// is not a valid key verifies nothing. The signing side is the packing tool's
// (tools/packer/ek_signing.h).
#pragma once

#include "core/ek_string.h"
#include "streams/ek_size_stream.h"
#include "streams/ek_stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace EkSignature {

constexpr int32_t kSignatureSize = 64;
constexpr int32_t kMagicSize = 8;
constexpr int32_t kTrailerSize = kSignatureSize + kMagicSize;
constexpr int32_t kPublicKeySize = 32;
constexpr int32_t kSecretKeySize = 64;
// The trailer's last 8 bytes.
extern const char kMagic[kMagicSize + 1];
// The maker's public key, 64 hexadecimal digits: the CMake cache variable
// EK_UPDATE_KEY, whose default is the sample maker's key.
extern const char* const kDefaultPublicKey;

using PublicKey = std::array<uint8_t, kPublicKeySize>;

// A key from 64 hexadecimal digits (either case, surrounding blanks ignored);
// nothing for any other text.
std::optional<PublicKey> ParseKey(const EkString& hex);
// The key as 64 lower-case hexadecimal digits.
EkString KeyText(const PublicKey& key);
// The verification key setting (see above); nothing when the setting is invalid.
std::optional<PublicKey> VerificationKey();

// The size of the content of a signed item held in memory, or -1 when the
// bytes are no signed item or the signature does not match the key.
int64_t Verify(const uint8_t* data, int64_t size, const PublicKey& key);
// The same for a whole stream (read from its start; a memory stream is
// verified in place, a file stream through a read-only mapping of its file,
// any other stream is read into memory first).
int64_t VerifyStream(EkStream& source, const PublicKey& key);

// Verifies source and returns a window (not owning source) over its content,
// standing at 0; null when verification fails. Source must be seekable and
// outlive the window.
std::unique_ptr<EkSizeStream> OpenVerified(EkStream& source, const PublicKey& key);

}  // namespace EkSignature
