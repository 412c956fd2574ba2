// EkBlowfishStream: Blowfish in CBC mode over 8-byte blocks with a 56-byte key.
// Whatever is written reaches the target enciphered; whatever is read comes
// out deciphered. Call a key operation before the first block; FlushBlock after
// the last write.
//
// Format (kept, since data written by this stream relies on it): each 8-byte
// block is read as two 32-bit words in little-endian order (L from bytes 0-3,
// R from 4-7), so the output equals textbook Blowfish only with every 4-byte
// group byte-reversed before and after; CBC with an all-zero IV; a final group
// of fewer than 8 bytes is XORed with the last full plain block and written
// unenciphered, so the cipher text is exactly as long as the plain text.
//
// What it does not protect against: equal plain prefixes under one key give
// equal cipher prefixes; the final short group is only as secret as the plain
// block before it; nothing detects tampering or truncation (no MAC); a key from
// SetKeyFromText is the text's low bytes as they are (no stretching, so a short
// or guessable text is a weak key); the 64-bit block makes long messages under
// one key unsafe. GenerateKey takes its bytes from the OS secure source.
#pragma once

#include "streams/ek_crypto_stream.h"

#include <cstdint>

class EkBlowfishStream : public EkCryptoStream {
 public:
  static constexpr int32_t kKeyBytes = 56;

  EkBlowfishStream(EkStream* target, bool writing);

  void EncryptBlock(EkBuffer& inputBlock, EkBuffer& outputBlock) override;
  void DecryptBlock(EkBuffer& outputBlock, EkBuffer& inputBlock) override;

  // Not offered: the key is always 56 bytes ("set crypto key length", code 1).
  void SetKeyLength(int32_t bits) override;
  void GenerateKey(bool flag) override;
  // The 56 key bytes as they are.
  void WriteKey(EkStream& stream, bool flag) override;
  // Reads up to 56 bytes into the key (a short read keeps the rest) and runs
  // the key schedule.
  void ReadKey(EkStream& stream, bool flag) override;
  // The low 8 bits of the first 56 characters, zero-padded to 56 bytes.
  void SetKeyFromText(const EkString& text, bool flag) override;

  // One block in place, in the stream's byte order (no chaining).
  void EncipherBlock(uint8_t block[8]) const;
  void DecipherBlock(uint8_t block[8]) const;

 private:
  void KeySchedule();
  uint32_t F(uint32_t x) const;
  void Encipher(uint32_t& l, uint32_t& r) const;
  void Decipher(uint32_t& l, uint32_t& r) const;

  uint8_t key_[kKeyBytes] = {};
  uint32_t p_[18];
  uint32_t s_[4][256];
};
