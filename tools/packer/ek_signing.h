// Signing of downloadable items for the packing tool: key pairs and the
// signature trailer that installer/engine/ek_signature.h verifies (the 64-byte
// Ed25519 signature of all bytes before it, then "EKSIG001").
//
// Key files are text: the public key as 64 hexadecimal digits and a line
// feed; the secret key as 128 hexadecimal digits (libsodium's 64-byte secret
// key: seed and public key) and a line feed, written readable by its owner only.
#pragma once

#include "installer/engine/ek_signature.h"

#include <array>
#include <string>

namespace EkSigning {

using SecretKey = std::array<uint8_t, EkSignature::kSecretKeySize>;

// A new key pair written to the two host paths. Throws EkException when a file
// cannot be written and, without overwrite, before anything is written when
// the secret key file exists already (the key every signed item was made with
// would be lost); the secret key file is created with mode 0600.
void MakeKeyPair(const std::string& publicKeyPath, const std::string& secretKeyPath, bool overwrite = true);
// Reads a secret key file; throws when it holds no valid key.
SecretKey ReadSecretKey(const std::string& secretKeyPath);
// The public key of a secret key.
EkSignature::PublicKey PublicKeyOf(const SecretKey& key);
// The 72-byte trailer for bytes.
std::string Trailer(const std::string& bytes, const SecretKey& key);
// Writes input followed by its trailer to output (the same path signs in
// place), with the input's permission bits: a signed installer stays runnable.
// An input that ends with a signature trailer already is refused (a second
// trailer would hide the payload's): sign the unsigned file again.
void SignFile(const std::string& inputPath, const std::string& outputPath, const std::string& secretKeyPath);
// Whether the bytes end with a signature trailer's magic.
bool IsSigned(const std::string& bytes);
// Reads a public key file (64 hexadecimal digits); throws when it holds none.
EkSignature::PublicKey ReadPublicKey(const std::string& publicKeyPath);
// Checks a signed file against a public key: the size of its signed content;
// throws naming the cause when it carries no trailer or the signature does
// not match the key.
int64_t VerifyFile(const std::string& inputPath, const std::string& publicKeyPath);

}  // namespace EkSigning
