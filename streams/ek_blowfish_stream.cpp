/*
 * Supplies the cipher and key handling, while the inherited buffering code cuts the data into
 * 8-byte blocks and runs the CBC steps around EncryptBlock and DecryptBlock. GenerateKey, ReadKey
 * and SetKeyFromText fill key_ and then run KeySchedule, which rebuilds p_ and s_. The block
 * functions only read those two tables, which hold the unkeyed initial constants until a key is
 * set.
 */
#include "streams/ek_blowfish_stream.h"

#include "core/ek_bytes.h"
#include "core/ek_exception.h"
#include "os/ek_os_random.h"
#include "streams/ek_blowfish_tables.h"

#include <algorithm>
#include <cstring>

EkBlowfishStream::EkBlowfishStream(EkStream* target, bool writing) : EkCryptoStream(target, writing) {
  SetProcessor(new CBCBlockModification);
  SetBlockSizes(8, 8);
  std::memcpy(p_, kBlowfishInitP, sizeof p_);
  std::memcpy(s_, kBlowfishInitS, sizeof s_);
}

uint32_t EkBlowfishStream::F(uint32_t x) const {
  return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void EkBlowfishStream::Encipher(uint32_t& l, uint32_t& r) const {
  uint32_t a = l, b = r;
  for (int i = 0; i < 16; ++i) {
    a ^= p_[i];
    b ^= F(a);
    std::swap(a, b);
  }
  // Undoes the last round's swap, so the two remaining subkeys meet the right halves.
  std::swap(a, b);
  b ^= p_[16];
  a ^= p_[17];
  l = a;
  r = b;
}

void EkBlowfishStream::Decipher(uint32_t& l, uint32_t& r) const {
  uint32_t a = l, b = r;
  // The same rounds with the subkeys in reverse order, 17 down to 2, then 1 and 0.
  for (int i = 17; i > 1; --i) {
    a ^= p_[i];
    b ^= F(a);
    std::swap(a, b);
  }
  std::swap(a, b);
  b ^= p_[1];
  a ^= p_[0];
  l = a;
  r = b;
}

void EkBlowfishStream::EncipherBlock(uint8_t block[8]) const {
  uint32_t l = EkLoadLe32(block), r = EkLoadLe32(block + 4);
  Encipher(l, r);
  EkStoreLe32(block, l);
  EkStoreLe32(block + 4, r);
}

void EkBlowfishStream::DecipherBlock(uint8_t block[8]) const {
  uint32_t l = EkLoadLe32(block), r = EkLoadLe32(block + 4);
  Decipher(l, r);
  EkStoreLe32(block, l);
  EkStoreLe32(block + 4, r);
}

void EkBlowfishStream::EncryptBlock(EkBuffer& inputBlock, EkBuffer& outputBlock) {
  std::memcpy(outputBlock.data, inputBlock.data, 8);
  EncipherBlock(outputBlock.data);
}

void EkBlowfishStream::DecryptBlock(EkBuffer& outputBlock, EkBuffer& inputBlock) {
  std::memcpy(inputBlock.data, outputBlock.data, 8);
  DecipherBlock(inputBlock.data);
}

void EkBlowfishStream::KeySchedule() {
  // Starts again from the initial tables, because an earlier schedule has overwritten both.
  std::memcpy(p_, kBlowfishInitP, sizeof p_);
  std::memcpy(s_, kBlowfishInitS, sizeof s_);
  for (int i = 0; i < 18; ++i) {
    uint32_t word = 0;
    // Key bytes are packed high byte first and wrap after 56: p_[14] takes bytes 0-3 again.
    for (int j = 0; j < 4; ++j) word = (word << 8) | key_[(4 * i + j) % kKeyBytes];
    p_[i] ^= word;
  }
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    Encipher(l, r);
    p_[i] = l;
    p_[i + 1] = r;
  }
  for (auto& box : s_) {
    for (int i = 0; i < 256; i += 2) {
      // Each result feeds the next call, which already uses the entries just replaced, so the
      // order of filling matters.
      Encipher(l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

void EkBlowfishStream::SetKeyLength(int32_t) { ThrowNotImplemented("set crypto key length"); }

void EkBlowfishStream::GenerateKey(bool) {
  if (!ekos::SecureRandom(key_, sizeof key_))
    throw EkException(EkTranslate("The system's secure random source failed."), EkErrGeneral);
  KeySchedule();
}

void EkBlowfishStream::WriteKey(EkStream& stream, bool) { stream.Write(key_, kKeyBytes); }

void EkBlowfishStream::ReadKey(EkStream& stream, bool) {
  int32_t got = 0;
  while (got < kKeyBytes) {
    int32_t n = stream.Read(key_ + got, kKeyBytes - got);
    if (n <= 0) break;
    got += n;
  }
  KeySchedule();
}

void EkBlowfishStream::SetKeyFromText(const EkString& text, bool) {
  // Clears the bytes of an earlier key that a shorter text would leave behind.
  std::memset(key_, 0, sizeof key_);
  int32_t n = std::min<int32_t>(text.Length(), kKeyBytes);
  for (int32_t i = 0; i < n; ++i) key_[i] = static_cast<uint8_t>(text[i]);
  KeySchedule();
}
