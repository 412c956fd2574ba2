/*
 * Checks the RSA stream from key length to deciphered text. A writer generates a key, exports it
 * with WriteKey and enciphers blocks into a memory stream; a reader of the same key length loads
 * the private key and reads the plain bytes back. The key length has to be set before keys are
 * generated or data is written. Python serves as a second opinion on the big-number arithmetic.
 */
#include "core/ek_exception.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_rsa_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Contents(const EkMemoryStream& s) { return Bytes(s.Data(), s.Data() + s.Size()); }

std::string Hex(const EkBigInteger& n) { return n.ToHexText().Utf8(); }

// Python's verdict on a key: n = p q is unknown here, but e d = 1 (mod
// lambda) shows in m^(e d) = m (mod n) for a few m.
bool PythonAgrees(const EkBigInteger& n, const EkBigInteger& e, const EkBigInteger& d) {
  // The shell sees the script in double quotes, so the script itself uses single quotes; the
  // inserted numbers are plain hex digits and need no escaping.
  std::string script = "n=int('" + Hex(n) + "',16);e=int('" + Hex(e) + "',16);d=int('" + Hex(d) +
                       "',16);print(all(pow(pow(m,e,n),d,n)==m for m in (2,3,0x1234567,n-2)))";
  FILE* p = ::popen(("python3 -c \"" + script + "\"").c_str(), "r");
  char out[16] = {};
  size_t got = std::fread(out, 1, sizeof out - 1, p);
  ::pclose(p);
  // Nothing but this exact line counts as agreement, so a Python that fails to start or stops with
  // an error gives false.
  return std::string(out, got) == "True\n";
}

}  // namespace

TEST(EkRSAStreamTest, KeyLengthSetsBlocksAndNumbers) {
  EkMemoryStream target;
  // 1000 bits are 31.25 words of 32 bits, so the sizes expected are those of 1024 bits: 32 words
  // or 128 bytes. A plain block is half as long as a stored one, which keeps its number below a
  // full-length modulus.
  EkRSAStream s(&target, true, 1000);
  EXPECT_EQ(s.KeySize(), 128);
  EXPECT_EQ(s.InputBlockSize(), 64);
  EXPECT_EQ(s.OutputBlockSize(), 128);
  EXPECT_EQ(s.Modulus().Size(), 32);
  EXPECT_EQ(s.PublicExponent().Size(), 32);
  EXPECT_EQ(s.PrivateExponent().Size(), 32);

  s.SetKeyLength(EkRSAStream::kMaxKeyBits);
  EXPECT_EQ(s.Modulus().Size(), EkBigInteger::kMaxWords);
  for (int32_t bits : {EkRSAStream::kMaxKeyBits + 1, 8192, 0, -64}) {
    EXPECT_THROW(s.SetKeyLength(bits), EkException) << bits;
  }
  // The constructor applies the same limit as SetKeyLength.
  EXPECT_THROW(EkRSAStream(&target, true, 6401), EkException);
}

TEST(EkRSAStreamTest, GeneratedKeyEnciphersAndDeciphersABlock) {
  EkMemoryStream cipher, publicKey, privateKey;
  EkRSAStream writer(&cipher, true, 512);
  writer.GenerateKey(false);
  // The text keeps its leading zeros: 16 words of 8 digits make 128, here 120 zeros and the 8
  // digits of 65537.
  EXPECT_EQ(Hex(writer.PublicExponent()), std::string(120, '0') + "00010001");
  // Word 15 is the most significant of the 16, so its top bit is bit 511 of the modulus.
  EXPECT_EQ(writer.Modulus().Word(15) >> 31, 1u);  // a full 512-bit modulus
  EXPECT_TRUE(PythonAgrees(writer.Modulus(), writer.PublicExponent(), writer.PrivateExponent()));

  // The public key: n, then e, each 16 little-endian words.
  writer.WriteKey(publicKey, false);
  ASSERT_EQ(publicKey.Size(), 128);
  Bytes pub = Contents(publicKey);
  EXPECT_EQ(pub[0], writer.Modulus().Word(0) & 0xFF);
  // The exponent starts at byte 64, after 16 words of 4 bytes, with its lowest byte first.
  EXPECT_EQ(Bytes(pub.begin() + 64, pub.begin() + 68), (Bytes{0x01, 0x00, 0x01, 0x00}));
  writer.WriteKey(privateKey, true);

  Bytes plain(32);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(0xF0 ^ i * 13);
  writer.Write(plain.data(), 32);
  writer.FlushBlock();
  // 32 plain bytes are exactly one input block at 512 bits, and one block is stored as 64 bytes.
  ASSERT_EQ(cipher.Size(), 64);
  EXPECT_NE(Bytes(cipher.Data(), cipher.Data() + 32), plain);

  // A reader with the same key length and the private key gets the block back.
  cipher.Seek(0, EkSeekBegin);
  EkRSAStream reader(&cipher, false, 512);
  reader.ReadKeyFromBytes(privateKey.Data(), privateKey.Size(), true);
  Bytes back(40);
  // The request is larger than the data, so the count shows where the plain text ends.
  ASSERT_EQ(reader.Read(back.data(), 40), 32);
  back.resize(32);
  EXPECT_EQ(back, plain);
}

TEST(EkRSAStreamTest, ShortLastBlockIsZeroFilledAndRandomExponentWorks) {
  EkMemoryStream cipher, privateKey;
  EkRSAStream writer(&cipher, true, 128);
  writer.GenerateKey(true);
  EXPECT_NE(Hex(writer.PublicExponent()), std::string(24, '0') + "00010001");
  EXPECT_TRUE(PythonAgrees(writer.Modulus(), writer.PublicExponent(), writer.PrivateExponent()));
  writer.WriteKey(privateKey, true);
  const char text[] = "ten bytes!";
  writer.Write(text, 10);  // 8-byte plain blocks: one full, one of 2 bytes
  writer.FlushBlock();
  ASSERT_EQ(cipher.Size(), 32);
  cipher.Seek(0, EkSeekBegin);
  EkRSAStream reader(&cipher, false, 128);
  reader.ReadKeyFromBytes(privateKey.Data(), privateKey.Size(), true);
  char back[32] = {};
  // Two 8-byte blocks come back: the 10 bytes of text and 6 zeros. The caller has to know the real
  // length.
  ASSERT_EQ(reader.Read(back, 32), 16);
  EXPECT_EQ(std::string(back, 10), text);
  EXPECT_EQ(std::string(back + 10, 6), std::string(6, '\0'));
}

TEST(EkRSAStreamTest, Failures) {
  EkMemoryStream target;
  EkRSAStream unset(&target, true);
  uint8_t block[8] = {};
  try {
    unset.Write(block, 8);
    FAIL() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Code(), EkErrNotInitialized);
  }
  EXPECT_THROW(unset.GenerateKey(false), EkException);  // no key length, so no prime size

  EkRSAStream s(&target, true, 256);
  try {
    // A valid key length is set, so the error comes from the text form of the key and not from a
    // missing size.
    s.SetKeyFromText("secret", false);
    FAIL() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), "Service \"set crypto-stream key in text form\" is not implemented.");
    EXPECT_EQ(e.Code(), EkErrNotImplemented);
  }
  uint8_t shortKey[40] = {};
  try {
    s.ReadKeyFromBytes(shortKey, sizeof shortKey, false);  // needs 2 x 32 bytes
    FAIL() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), "Could not read required data from stream.");
    EXPECT_EQ(e.Code(), EkErrStream);
  }
}
