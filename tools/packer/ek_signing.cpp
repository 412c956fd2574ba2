#include "tools/packer/ek_signing.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "os/ek_os_files.h"
#include "tools/packer/ek_packer.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <optional>

namespace EkSigning {

namespace {

void Ready() {
  if (sodium_init() < 0) throw EkException("the cryptographic library cannot start");
}

std::string Hex(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EkException(EkString("cannot read ") + EkString::FromUtf8(path));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// mode: the permission bits of a file that is not secret (0: the default).
void WriteAll(const std::string& path, const std::string& bytes, bool secret, uint32_t mode = 0) {
  if (secret) {
    if (ekos::WriteFreshHostFile(path, bytes, 0600)) return;
  } else {
    // Written beside and moved over, so a failure leaves no half-written file.
    EkPacker::PendingOutput out(EkPacker::LogicalFromHost(path));
    out.Stream().Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    out.Commit(mode);
    return;
  }
  throw EkException(EkString("cannot write ") + EkString::FromUtf8(path));
}

}  // namespace

void MakeKeyPair(const std::string& publicKeyPath, const std::string& secretKeyPath, bool overwrite) {
  Ready();
  if (!overwrite && EkFileSystem::Exists(EkPacker::LogicalFromHost(secretKeyPath)))
    throw EkException(EkString::FromUtf8("the secret key \"" + secretKeyPath +
                                         "\" exists already; every item signed with it needs it (--force replaces it)"));
  EkSignature::PublicKey pk{};
  SecretKey sk{};
  crypto_sign_keypair(pk.data(), sk.data());
  std::string secretText = Hex(sk.data(), sk.size()) + "\n";
  sodium_memzero(sk.data(), sk.size());
  try {
    WriteAll(secretKeyPath, secretText, true);
  } catch (...) {
    sodium_memzero(secretText.data(), secretText.size());
    throw;
  }
  sodium_memzero(secretText.data(), secretText.size());
  WriteAll(publicKeyPath, Hex(pk.data(), pk.size()) + "\n", false);
}

SecretKey ReadSecretKey(const std::string& secretKeyPath) {
  std::string text = ReadAll(secretKeyPath);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  SecretKey key{};
  size_t binLength = 0;
  bool ok = text.size() == key.size() * 2 &&
            sodium_hex2bin(key.data(), key.size(), text.data(), text.size(), nullptr, &binLength, nullptr) == 0 &&
            binLength == key.size();
  sodium_memzero(text.data(), text.size());
  if (!ok) {
    sodium_memzero(key.data(), key.size());
    throw EkException(EkString("no secret key in ") + EkString::FromUtf8(secretKeyPath));
  }
  return key;
}

EkSignature::PublicKey PublicKeyOf(const SecretKey& key) {
  EkSignature::PublicKey pk{};
  crypto_sign_ed25519_sk_to_pk(pk.data(), key.data());
  return pk;
}

std::string Trailer(const std::string& bytes, const SecretKey& key) {
  Ready();
  uint8_t signature[EkSignature::kSignatureSize];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), key.data());
  return std::string(reinterpret_cast<const char*>(signature), sizeof signature) + EkSignature::kMagic;
}

bool IsSigned(const std::string& bytes) {
  return bytes.size() >= static_cast<size_t>(EkSignature::kTrailerSize) &&
         bytes.compare(bytes.size() - EkSignature::kMagicSize, EkSignature::kMagicSize, EkSignature::kMagic) == 0;
}

EkSignature::PublicKey ReadPublicKey(const std::string& publicKeyPath) {
  const std::optional<EkSignature::PublicKey> key = EkSignature::ParseKey(EkString::FromUtf8(ReadAll(publicKeyPath)));
  if (!key) throw EkException(EkString::FromUtf8("no public key (64 hexadecimal digits) in \"" + publicKeyPath + "\""));
  return *key;
}

int64_t VerifyFile(const std::string& inputPath, const std::string& publicKeyPath) {
  const EkSignature::PublicKey key = ReadPublicKey(publicKeyPath);
  const std::string bytes = ReadAll(inputPath);
  if (!IsSigned(bytes)) throw EkException(EkString::FromUtf8("\"" + inputPath + "\" carries no signature"));
  const int64_t size =
      EkSignature::Verify(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()), key);
  if (size < 0)
    throw EkException(EkString::FromUtf8("the signature of \"" + inputPath +
                                         "\" does not match the key (signed with another key, or changed since)"));
  return size;
}

void SignFile(const std::string& inputPath, const std::string& outputPath, const std::string& secretKeyPath) {
  std::string bytes = ReadAll(inputPath);
  if (IsSigned(bytes))
    throw EkException(EkString::FromUtf8("\"" + inputPath +
                                         "\" is signed already; sign the file as it was before it was signed"));
  uint32_t mode = 0;
  ekos::GetPermissions(EkPacker::LogicalFromHost(inputPath).Utf8(), &mode);
  SecretKey key = ReadSecretKey(secretKeyPath);
  std::string trailer = Trailer(bytes, key);
  sodium_memzero(key.data(), key.size());
  WriteAll(outputPath, bytes + trailer, false, mode & 0777);
}

}  // namespace EkSigning
