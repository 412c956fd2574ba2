/*
 * Makes Ed25519 key pairs, and signs and verifies whole files read into memory. SignFile refuses
 * an input that already ends with the magic, reads the secret key from its text file and writes
 * the input followed by what Trailer returns. VerifyFile loads the public key, then the signed
 * file, and leaves the cryptographic check to EkSignature::Verify. Callers pass host paths; the
 * calls that take logical paths get them through LogicalFromHost. Failures are thrown as
 * EkException.
 */
#include "tools/packer/ek_signing.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "os/ek_os_below.h"
#include "os/ek_os_files.h"
#include "os/ek_os_replace.h"
#include "tools/packer/ek_packer.h"

#include <sodium.h>

#include <cerrno>
#include <optional>

namespace EkSigning {

namespace {

// sodium_init returns 1 when the library is already initialised, so only a negative result is a
// failure and repeated calls are harmless.
void Ready() {
  if (sodium_init() < 0) throw EkException("the cryptographic library cannot start");
}

// Two lower-case digits per byte, high half first: 0x3F gives "3f", and the 64-byte secret key
// gives 128 digits.
std::string Hex(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

[[noreturn]] void FailRead(const std::string& path, const std::string& cause) {
  throw EkException(EkString::FromUtf8("cannot read \"" + path + "\": " + cause));
}

// The whole of a regular file, at most limit bytes long (read into memory);
// a FIFO, a device or a folder is refused before a byte is read.
std::string ReadRegularFile(const std::string& path, int64_t limit) {
  std::string bytes;
  const int e = ekos::ReadRegularHostFile(path, limit, &bytes);
  if (e == EINVAL) FailRead(path, "it is not a regular file (a folder, a device or a FIFO)");
  if (e == EFBIG) FailRead(path, "it is larger than " + std::to_string(limit) + " bytes");
  if (e != 0) FailRead(path, ekos::ErrorText(e));
  return bytes;
}

// Key files are a line of hexadecimal digits.
constexpr int64_t kMaxKeyFile = 4096;
// The largest file signed or verified: what the update tool downloads at most.
constexpr int64_t kMaxSigned = int64_t{1} << 30;

// Written beside and moved over, so a failure leaves no half-written file;
// mode: the permission bits (0: the default).
void WritePublic(const std::string& path, const std::string& bytes, uint32_t mode = 0) {
  EkPacker::PendingOutput out(EkPacker::LogicalFromHost(path));
  // The cast cannot overflow: the longest output is SignFile's, 2^30 bytes plus the 72-byte
  // trailer, below the int32_t limit of 2^31 - 1.
  out.Stream().Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  out.Commit(mode);
}

}  // namespace

void MakeKeyPair(const std::string& publicKeyPath, const std::string& secretKeyPath, bool overwrite) {
  Ready();
  if (!overwrite && EkFileSystem::Exists(EkPacker::LogicalFromHost(secretKeyPath)))
    throw EkException(
        EkString::FromUtf8("the secret key \"" + secretKeyPath +
                           "\" exists already; every item signed with it needs it (--force replaces it)"));
  // The public key is written first and the secret key moved into place after it, so with one path
  // the second would replace the first.
  if (ekos::SameHostFile(publicKeyPath, secretKeyPath))
    throw EkException(EkString::FromUtf8("the public and the secret key would be one file (\"" + secretKeyPath +
                                         "\"): give each its own"));
  EkSignature::PublicKey pk{};
  SecretKey sk{};
  crypto_sign_keypair(pk.data(), sk.data());
  std::string secretText = Hex(sk.data(), sk.size()) + "\n";
  sodium_memzero(sk.data(), sk.size());
  // The secret key is written beside, readable by its owner only from the
  // start, and moved to its name once the public key is written too: a
  // failure or a signal leaves neither half of a pair.
  const std::string pending = secretKeyPath + ".ekpack-part";
  const std::string pendingLogical = EkPacker::LogicalFromHost(pending).Utf8();
  // Registered before the file is created, so a signal arriving during the write finds it covered
  // already.
  ekos::RemoveOnSignal(pendingLogical);
  const bool written = ekos::WriteFreshHostFile(pending, secretText, 0600);
  // Wiped before the outcome is looked at, so the failure paths below no longer hold the key's
  // text.
  sodium_memzero(secretText.data(), secretText.size());
  std::string cause;
  if (written) {
    try {
      WritePublic(publicKeyPath, Hex(pk.data(), pk.size()) + "\n");
      if (!ekos::ReplaceFile(pendingLogical, EkPacker::LogicalFromHost(secretKeyPath).Utf8())) {
        // The error is read before DeleteFile runs, which could change it. The public key just
        // written is then removed, as its secret half never reached its name.
        cause = ekos::ErrorText(ekos::LastError());
        ekos::DeleteFile(EkPacker::LogicalFromHost(publicKeyPath).Utf8());
      }
    } catch (...) {
      ekos::DeleteFile(pendingLogical);
      ekos::ForgetOnSignal(pendingLogical);
      throw;
    }
  }
  // After a successful move nothing is left under this name; after a failed write or move this
  // removes what remains.
  ekos::DeleteFile(pendingLogical);
  ekos::ForgetOnSignal(pendingLogical);
  if (!written || !cause.empty())
    throw EkException(
        EkString::FromUtf8("cannot write \"" + secretKeyPath + "\"" + (cause.empty() ? "" : ": " + cause)));
}

SecretKey ReadSecretKey(const std::string& secretKeyPath) {
  std::string text = ReadRegularFile(secretKeyPath, kMaxKeyFile);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  SecretKey key{};
  size_t binLength = 0;
  // The length is tested first, so a 64-digit public key file is refused without decoding.
  // binLength then confirms that all 64 bytes were decoded.
  bool ok = text.size() == key.size() * 2 &&
            sodium_hex2bin(key.data(), key.size(), text.data(), text.size(), nullptr, &binLength, nullptr) == 0 &&
            binLength == key.size();
  sodium_memzero(text.data(), text.size());
  if (!ok) {
    // Decoding may have filled part of the key before it failed.
    sodium_memzero(key.data(), key.size());
    throw EkException(EkString("no secret key in ") + EkString::FromUtf8(secretKeyPath));
  }
  return key;
}

EkSignature::PublicKey PublicKeyOf(const SecretKey& key) {
  EkSignature::PublicKey pk{};
  // libsodium's secret key carries the public key in its second half, so this only copies it out.
  crypto_sign_ed25519_sk_to_pk(pk.data(), key.data());
  return pk;
}

std::string Trailer(const std::string& bytes, const SecretKey& key) {
  Ready();
  uint8_t signature[EkSignature::kSignatureSize];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), key.data());
  // The explicit length keeps zero bytes inside the signature. The magic is appended after signing
  // and is not covered by the signature.
  return std::string(reinterpret_cast<const char*>(signature), sizeof signature) + EkSignature::kMagic;
}

// Looks at the magic only and proves nothing about the signature. The size test comes first
// because the subtraction would wrap around for input shorter than the magic.
bool IsSigned(const std::string& bytes) {
  return bytes.size() >= static_cast<size_t>(EkSignature::kTrailerSize) &&
         bytes.compare(bytes.size() - EkSignature::kMagicSize, EkSignature::kMagicSize, EkSignature::kMagic) == 0;
}

EkSignature::PublicKey ReadPublicKey(const std::string& publicKeyPath) {
  const std::optional<EkSignature::PublicKey> key =
      EkSignature::ParseKey(EkString::FromUtf8(ReadRegularFile(publicKeyPath, kMaxKeyFile)));
  if (!key) throw EkException(EkString::FromUtf8("no public key (64 hexadecimal digits) in \"" + publicKeyPath + "\""));
  return *key;
}

int64_t VerifyFile(const std::string& inputPath, const std::string& publicKeyPath) {
  const EkSignature::PublicKey key = ReadPublicKey(publicKeyPath);
  // The limit allows for the trailer, so a file signed at exactly kMaxSigned bytes can still be
  // verified.
  const std::string bytes = ReadRegularFile(inputPath, kMaxSigned + EkSignature::kTrailerSize);
  if (!IsSigned(bytes)) throw EkException(EkString::FromUtf8("\"" + inputPath + "\" carries no signature"));
  const int64_t size =
      EkSignature::Verify(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()), key);
  if (size < 0)
    throw EkException(EkString::FromUtf8("the signature of \"" + inputPath +
                                         "\" does not match the key (signed with another key, or changed since)"));
  return size;
}

void SignFile(const std::string& inputPath, const std::string& outputPath, const std::string& secretKeyPath) {
  // The whole input is in memory before any output is opened, which is what lets both paths name
  // the same file.
  std::string bytes = ReadRegularFile(inputPath, kMaxSigned);
  if (IsSigned(bytes))
    throw EkException(
        EkString::FromUtf8("\"" + inputPath + "\" is signed already; sign the file as it was before it was signed"));
  uint32_t mode = 0;
  ekos::GetPermissions(EkPacker::LogicalFromHost(inputPath).Utf8(), &mode);
  SecretKey key = ReadSecretKey(secretKeyPath);
  std::string trailer = Trailer(bytes, key);
  sodium_memzero(key.data(), key.size());
  // The mask keeps only the read, write and execute bits: 04755 becomes 0755. A mode of 0 makes
  // Commit leave the new file's permissions alone.
  WritePublic(outputPath, bytes + trailer, mode & 0777);
}

}  // namespace EkSigning
