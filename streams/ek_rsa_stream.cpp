/*
 * Turns blocks of bytes into big integers, raises them to an exponent modulo n and stores the
 * result as bytes again. SetKeyLength has to come first: it fixes the block sizes and the word
 * counts of e, d and n that the rest of the code works with. GenerateKey or ReadKey then fills the
 * numbers; enciphering needs e and n, deciphering d and n.
 */
#include "streams/ek_rsa_stream.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"

namespace {

// Clears all size words before filling the low ones, so a shorter block becomes a full-width
// number with a zero upper part. The bytes 01 02 00 00 give the word 0x0201 whatever the machine's
// byte order.
void LoadWords(EkBigInteger& number, const uint8_t* bytes, int32_t words, int32_t size) {
  number.SetSize(size);
  EkBigInteger::SetWords(number.Words(), 0, size);
  for (int32_t i = 0; i < words; ++i) {
    const uint8_t* p = bytes + 4 * i;
    number.Words()[i] = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                        (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
}

void StoreWords(const EkBigInteger& number, uint8_t* bytes, int32_t words) {
  for (int32_t i = 0; i < words; ++i) {
    // Words beyond the number's size count as zero, so the block is filled to its whole length.
    uint32_t w = i < number.Size() ? number.Word(i) : 0;
    bytes[4 * i] = static_cast<uint8_t>(w);
    bytes[4 * i + 1] = static_cast<uint8_t>(w >> 8);
    bytes[4 * i + 2] = static_cast<uint8_t>(w >> 16);
    bytes[4 * i + 3] = static_cast<uint8_t>(w >> 24);
  }
}

}  // namespace

EkRSAStream::EkRSAStream(EkStream* target, bool writing, int32_t keyBits) : EkCryptoStream(target, writing) {
  if (keyBits != 0) SetKeyLength(keyBits);
}

void EkRSAStream::SetKeyLength(int32_t bits) {
  if (bits <= 0 || bits > kMaxKeyBits)
    throw EkException(
        EkFormat(EkTranslate("An RSA key of {0} bits is not supported (1 to {1} bits)."), bits, kMaxKeyBits),
        EkErrGeneral);
  // Rounded up to units of 64 bits: 1000 bits give 16 units, hence a 128-byte key, 64-byte plain
  // blocks and 128-byte cipher blocks.
  int32_t units = (bits + 63) / 64;
  keySize_ = 8 * units;
  SetBlockSizes(4 * units, 8 * units);
  int32_t words = (keySize_ + 3) / 4;
  e_.SetSize(words);
  d_.SetSize(words);
  n_.SetSize(words);
}

void EkRSAStream::GenerateKey(bool randomExponent) {
  const int32_t half = (keySize_ / 2 + 3) / 4;
  const int32_t full = (keySize_ + 3) / 4;
  EkBigInteger p(half), q(half), pMinus1(half), qMinus1(half), phi(full), check(full);
  for (;;) {
    p.GeneratePrime(50);
    // With q equal to p, (p - 1)(q - 1) would not be phi of n and d would not undo e, so q is
    // drawn again.
    do {
      q.GeneratePrime(50);
    } while (q.Compare(p) == 0);
    EkBigInteger::Multiply(n_.Words(), p.Words(), q.Words(), half);
    EkBigInteger::SubtractWord(pMinus1.Words(), p.Words(), 1, half);
    EkBigInteger::SubtractWord(qMinus1.Words(), q.Words(), 1, half);
    EkBigInteger::Multiply(phi.Words(), pMinus1.Words(), qMinus1.Words(), half);
    if (randomExponent) {
      e_.GeneratePrime(keySize_ / 4 + 50);
    } else {
      e_.SetWord(65537);
    }
    // An e that shares a factor with phi has no inverse; the product below then differs from 1 and
    // the loop starts over.
    EkBigInteger::ModInverse(d_.Words(), e_.Words(), phi.Words(), full);
    // e x d = 1 mod phi, else new primes.
    EkBigInteger::ModMultiply(check.Words(), e_.Words(), d_.Words(), phi.Words(), full);
    EkBigInteger one(full);
    one.SetWord(1);
    if (check.Compare(one) == 0) return;
  }
}

void EkRSAStream::WriteKey(EkStream& stream, bool privateKey) {
  n_.Write(stream);
  (privateKey ? d_ : e_).Write(stream);
}

void EkRSAStream::ReadKey(EkStream& stream, bool privateKey) {
  n_.Read(stream);
  (privateKey ? d_ : e_).Read(stream);
}

void EkRSAStream::SetKeyFromText(const EkString&, bool) { ThrowNotImplemented("set crypto-stream key in text form"); }

void EkRSAStream::EncryptBlock(EkBuffer& plainBlock, EkBuffer& cipherBlock) {
  const int32_t half = (keySize_ / 2 + 3) / 4;
  const int32_t full = (keySize_ + 3) / 4;
  // The plain block fills the low half of the number, which keeps it below a modulus that reaches
  // into the upper half. A value of n or more would come back reduced modulo n.
  LoadWords(blockIn_, plainBlock.data, half, full);
  blockOut_.SetSize(full);
  EkBigInteger::ModPowWords(blockOut_.Words(), blockIn_.Words(), e_.Words(), n_.Words(), full);
  StoreWords(blockOut_, cipherBlock.data, full);
}

void EkRSAStream::DecryptBlock(EkBuffer& cipherBlock, EkBuffer& plainBlock) {
  const int32_t half = (keySize_ / 2 + 3) / 4;
  const int32_t full = (keySize_ + 3) / 4;
  LoadWords(blockIn_, cipherBlock.data, full, full);
  blockOut_.SetSize(full);
  EkBigInteger::ModPowWords(blockOut_.Words(), blockIn_.Words(), d_.Words(), n_.Words(), full);
  // The number enciphered had a zero upper half, so with the matching key the low half is the
  // whole plain block.
  StoreWords(blockOut_, plainBlock.data, half);
}
