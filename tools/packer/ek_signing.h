// Signing of downloadable items for the packing tool: key pairs and the
// signature trailer that installer/ek_signature.h verifies (the 64-byte
// Ed25519 signature of all bytes before it, then "EKSIG001").
//
// Key files are text: the public key as 64 hexadecimal digits and a line
// feed; the secret key as 128 hexadecimal digits (libsodium's 64-byte secret
// key: seed and public key) and a line feed, written readable by its owner only.
#pragma once

#include "installer/ek_signature.h"

#include <array>
#include <string>

namespace EkSigning {

using SecretKey = std::array<uint8_t, EkSignature::kSecretKeySize>;

// A new key pair written to the two host paths. Throws EkException when a file
// cannot be written; the secret key file is created with mode 0600.
void MakeKeyPair(const std::string& publicKeyPath, const std::string& secretKeyPath);
// Reads a secret key file; throws when it holds no valid key.
SecretKey ReadSecretKey(const std::string& secretKeyPath);
// The public key of a secret key.
EkSignature::PublicKey PublicKeyOf(const SecretKey& key);
// The 72-byte trailer for bytes.
std::string Trailer(const std::string& bytes, const SecretKey& key);
// Writes input followed by its trailer to output (the same path signs in
// place), with the input's permission bits: a signed installer stays runnable.
void SignFile(const std::string& inputPath, const std::string& outputPath, const std::string& secretKeyPath);

}  // namespace EkSigning
