/*
 * Tests the Blowfish stream, which enciphers what is written through it to a target and deciphers
 * what is read through it from a source. Encipher and Decipher each build a fresh stream, set the
 * key first and pass the whole text at once, so every call starts from the same chaining state.
 * Published vectors pin down the block cipher, and further tests cover chaining, the handling of a
 * last partial block, the ways to set a key, and the constant tables against the script that
 * generates them.
 */
#include "core/ek_exception.h"
#include "streams/ek_blowfish_stream.h"
#include "streams/ek_memory_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Takes two digits per byte; a single digit left at the end is dropped.
Bytes FromHex(const std::string& hex) {
  Bytes b;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    b.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return b;
}

// The stream reads each 4-byte group as a little-endian word.
Bytes SwapGroups(Bytes b) {
  // Reverses each whole group: 4E F9 97 45 becomes 45 97 F9 4E. Bytes after the last whole group
  // stay as they are.
  for (size_t i = 0; i + 3 < b.size(); i += 4) {
    std::swap(b[i], b[i + 3]);
    std::swap(b[i + 1], b[i + 2]);
  }
  return b;
}

// An 8-byte key repeated to 56 bytes schedules like the 8-byte key itself.
Bytes Key56(const Bytes& key8) {
  Bytes k;
  // Seven copies make the 56 bytes. Blowfish's key schedule cycles through the key bytes, so
  // repeating the key changes nothing.
  for (int i = 0; i < 7; ++i) k.insert(k.end(), key8.begin(), key8.end());
  return k;
}

Bytes Encipher(const Bytes& key, const Bytes& plain) {
  EkMemoryStream target;
  EkBlowfishStream s(&target, true);
  s.ReadKeyFromBytes(key.data(), static_cast<int32_t>(key.size()), false);
  s.Write(plain.data(), static_cast<int32_t>(plain.size()));
  // Sends out the last block when it is not full; without it, a text whose length is not a
  // multiple of 8 would lose its tail.
  s.FlushBlock();
  return Bytes(target.Data(), target.Data() + target.Size());
}

Bytes Decipher(const Bytes& key, const Bytes& cipher) {
  EkMemoryStream source;
  source.Write(cipher.data(), static_cast<int32_t>(cipher.size()));
  source.Seek(0, EkSeekBegin);
  EkBlowfishStream s(&source, false);
  s.ReadKeyFromBytes(key.data(), static_cast<int32_t>(key.size()), false);
  // Asks for eight bytes more than there are, so the count returned gives the real length and
  // extra output would be seen.
  Bytes out(cipher.size() + 8);
  int32_t n = s.Read(out.data(), static_cast<int32_t>(out.size()));
  out.resize(n);
  return out;
}

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

}  // namespace

TEST(EkBlowfishStreamTest, PublishedVectorsInTheStreamByteOrder) {
  // key, plain, cipher of the published single-block test set.
  const char* vectors[][3] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
      {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
      {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
      {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
      {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
  };
  // The vectors are for the bare block cipher. They can match only if chaining leaves the first
  // block of a stream unchanged, and a single block is all that is written here.
  for (auto& v : vectors) {
    Bytes key = Key56(FromHex(v[0]));
    Bytes plain = SwapGroups(FromHex(v[1]));
    Bytes cipher = SwapGroups(FromHex(v[2]));
    EXPECT_EQ(Encipher(key, plain), cipher) << v[0];
    EXPECT_EQ(Decipher(key, cipher), plain) << v[0];
  }
}

TEST(EkBlowfishStreamTest, ElevenBytesKeepTheirLengthAndRoundTrip) {
  Bytes key = Key56(FromHex("0123456789ABCDEF"));
  Bytes plain = Text("hello world");
  Bytes cipher = Encipher(key, plain);
  // The output is not padded to 16 bytes, so the length of the text is kept.
  ASSERT_EQ(cipher.size(), 11u);
  // One enciphered block, then 3 bytes XORed with the first plain block.
  EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + 8), Encipher(key, Bytes(plain.begin(), plain.begin() + 8)));
  // For "hello world" the first tail byte is 'r' ^ 'h' = 0x72 ^ 0x68 = 0x1A.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cipher[8 + i], plain[8 + i] ^ plain[i]);
  EXPECT_EQ(Decipher(key, cipher), plain);
}

TEST(EkBlowfishStreamTest, CbcOverTwentyBytesRoundTrips) {
  Bytes key = Key56(FromHex("FEDCBA9876543210"));
  // Two whole blocks and a tail of four bytes, so both the chaining and the short last block are
  // used.
  Bytes plain = Text("twenty bytes of text");
  ASSERT_EQ(plain.size(), 20u);
  Bytes cipher = Encipher(key, plain);
  ASSERT_EQ(cipher.size(), 20u);
  // Chained: the second block differs from the same block enciphered alone.
  Bytes second(plain.begin() + 8, plain.begin() + 16);
  EXPECT_NE(Bytes(cipher.begin() + 8, cipher.begin() + 16), Encipher(key, second));
  EXPECT_EQ(Encipher(key, plain), cipher);  // fixed IV: deterministic
  EXPECT_EQ(Decipher(key, cipher), plain);
}

TEST(EkBlowfishStreamTest, KeysFromTextBytesAndRandom) {
  // Enciphers with a key made from text, so two key texts can be compared by their output without
  // reading the key back.
  auto withText = [](const EkString& text, const Bytes& plain) {
    EkMemoryStream target;
    EkBlowfishStream s(&target, true);
    s.SetKeyFromText(text, false);
    s.Write(plain.data(), static_cast<int32_t>(plain.size()));
    s.FlushBlock();
    return Bytes(target.Data(), target.Data() + target.Size());
  };
  Bytes plain = Text("sixteen bytes!!!");
  // The 53 elements not listed are zero. Equal output shows that a short text is filled up with
  // zeros to the key's 56 places.
  char16_t padded[56] = {u'k', u'e', u'y'};
  EXPECT_EQ(withText("key", plain), withText(EkString(padded, 56), plain));
  EXPECT_NE(withText("key", plain), withText("kez", plain));

  // A written key read back into another stream enciphers alike.
  EkMemoryStream keyBytes, out1, out2;
  EkBlowfishStream first(&out1, true), second(&out2, true);
  first.GenerateKey(false);
  first.WriteKey(keyBytes, false);
  ASSERT_EQ(keyBytes.Size(), 56);
  second.ReadKeyFromBytes(keyBytes.Data(), 56, false);
  // No FlushBlock is needed: 16 bytes are two whole blocks, and these reach the target at once, as
  // the size check below confirms.
  first.Write(plain.data(), 16);
  second.Write(plain.data(), 16);
  EXPECT_EQ(out1.Size(), 16);
  EXPECT_EQ(Bytes(out1.Data(), out1.Data() + 16), Bytes(out2.Data(), out2.Data() + 16));

  // Two generated keys differ.
  EkMemoryStream otherKey, out3;
  EkBlowfishStream third(&out3, true);
  third.GenerateKey(false);
  third.WriteKey(otherKey, false);
  EXPECT_NE(Bytes(keyBytes.Data(), keyBytes.Data() + 56), Bytes(otherKey.Data(), otherKey.Data() + 56));
}

TEST(EkBlowfishStreamTest, KeyLengthIsFixed) {
  EkMemoryStream target;
  EkBlowfishStream s(&target, true);
  try {
    // The key is always 56 bytes, so the setter refuses with the not-implemented error.
    s.SetKeyLength(128);
    FAIL() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), "Service \"set crypto key length\" is not implemented.");
    EXPECT_EQ(e.Code(), EkErrNotImplemented);
  }
}

// Runs the generator into a temporary file and compares the text with the source file in the tree,
// so an edit to either the tables or the script alone makes this fail.
TEST(EkBlowfishStreamTest, CommittedTablesAreTheGeneratorsOutput) {
  std::string out = std::string(testing::TempDir()) + "/ek_blowfish_tables_" + std::to_string(::getpid()) + ".cpp";
  std::string command = std::string("python3 ") + EK_SOURCE_DIR + "/tools/gen_blowfish_tables.py " + out;
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto slurp = [](const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  std::string generated = slurp(out);
  std::remove(out.c_str());
  // A file that can't be opened reads as an empty string, so without this check two missing files
  // would count as equal.
  EXPECT_FALSE(generated.empty());
  EXPECT_EQ(generated, slurp(std::string(EK_SOURCE_DIR) + "/streams/ek_blowfish_tables.cpp"));
}
