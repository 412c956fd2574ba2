// EkRSAStream: a cipher stream that enciphers blocks with the RSA public
// exponent and deciphers them with the private one, and makes its own keys.
//
// Key sizes are whole multiples of 64 bits, up to 6400 bits (the big-integer
// work arrays); a plain block is half the key size, a cipher block the key size,
// and each block is a number of little-endian 32-bit words, least significant
// first. A short last plain block is padded with zero bytes (the default block
// processor). Keys are written as n, then d (private) or e (public), with no
// count: the reader sets the same key length first.
//
// Format kept as it is (data written by this stream relies on it): blocks are
// plain unpadded RSA. What it does not protect against: equal plain blocks give
// equal cipher blocks; cipher blocks can be multiplied into valid ones (no
// message formatting); nothing detects changed, reordered or cut blocks; the
// zero fill loses the exact plain length; the arithmetic is not constant-time;
// WriteKey with the private flag writes d in clear. Primes and random exponents
// come from the operating system's secure source.
#pragma once

#include "streams/ek_big_integer.h"
#include "streams/ek_crypto_stream.h"

class EkRSAStream : public EkCryptoStream {
 public:
  static constexpr int32_t kMaxKeyBits = 32 * EkBigInteger::kMaxWords;

  // keyBits 0 leaves the key length unset.
  EkRSAStream(EkStream* target, bool writing, int32_t keyBits = 0);

  void EncryptBlock(EkBuffer& plainBlock, EkBuffer& cipherBlock) override;
  void DecryptBlock(EkBuffer& cipherBlock, EkBuffer& plainBlock) override;

  // Rounds up to a multiple of 64 bits; blocks of bits/16 and bits/8 bytes.
  // Lengths outside 1 .. 6400 bits throw.
  void SetKeyLength(int32_t bits) override;
  // New primes p and q; e = 65537, or a random probable prime when randomExponent.
  void GenerateKey(bool randomExponent) override;
  void WriteKey(EkStream& stream, bool privateKey) override;
  void ReadKey(EkStream& stream, bool privateKey) override;
  // Not offered ("set crypto-stream key in text form", code 1).
  void SetKeyFromText(const EkString& text, bool flag) override;

  int32_t KeySize() const { return keySize_; }  // bytes
  const EkBigInteger& PublicExponent() const { return e_; }
  const EkBigInteger& PrivateExponent() const { return d_; }
  const EkBigInteger& Modulus() const { return n_; }

 private:
  int32_t keySize_ = 0;
  EkBigInteger e_, d_, n_;
  EkBigInteger blockIn_, blockOut_;
};
