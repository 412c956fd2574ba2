/*
 * Compares the MD5 and RIPEMD streams with known digests and, for MD5, with the system's md5sum.
 * Data goes in through Write in pieces of any size, Finish closes the calculation, and ToHexText
 * then gives the digest in upper case; Reset starts a new message.
 */
#include "core/ek_exception.h"
#include "streams/ek_hash_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
std::string Md5Sum(const std::string& data) {
  // The process id keeps test processes running at the same time from sharing the file.
  std::string path = std::string(testing::TempDir()) + "/ek_md5_" + std::to_string(::getpid());
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  // Closing writes out the buffered data, which md5sum needs to see.
  std::fclose(f);
  FILE* p = ::popen(("md5sum " + path).c_str(), "r");
  char out[64] = {};
  // The 32 digits come first in the output; the file name after them is left unread.
  EXPECT_EQ(std::fread(out, 1, 32, p), 32u);
  ::pclose(p);
  std::remove(path.c_str());
  std::string hex(out, 32);
  // The streams give upper-case digits and md5sum lower-case ones. toupper is undefined for
  // negative values, hence the unsigned cast.
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

// Hashes the data in one Write or byte by byte; both ways must agree, since the split into calls
// is not part of the message.
template <class Hash>
std::string Digest(const std::string& data, bool byteByByte) {
  Hash h;
  if (byteByByte)
    for (char c : data) h.Write(&c, 1);
  else
    h.Write(data.data(), static_cast<int32_t>(data.size()));
  h.Finish();
  std::string first = h.ToHexText().Utf8();
  EXPECT_EQ(h.ToHexText().Utf8(), first);  // reading twice gives the same digest
  return first;
}
}  // namespace

TEST(EkMD5StreamTest, KnownDigests) {
  EXPECT_EQ(MD5OfData("", 0), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(MD5OfData("abc", 3), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(EkMD5::HashString("message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
  EXPECT_EQ(
      Digest<EkMD5Stream>("12345678901234567890123456789012345678901234567890123456789012345678901234567890", true),
      "57EDF4A22BE3C955AC49DA2E2107B67A");
}

TEST(EkMD5StreamTest, BlockBoundariesMatchMd5sum) {
  // MD5 padding needs at least 9 bytes, a marker and an 8-byte length. 55 + 9 fills one 64-byte
  // block exactly, while 56 needs a second; 119 and 120 are the same edge one block later.
  for (size_t n : {size_t(0), size_t(55), size_t(56), size_t(63), size_t(64), size_t(65), size_t(119), size_t(120),
                   size_t(1000)}) {
    std::string data;
    for (size_t i = 0; i < n; ++i) data.push_back(static_cast<char>('A' + i % 26));
    std::string expected = Md5Sum(data);
    EXPECT_EQ(Digest<EkMD5Stream>(data, false), expected) << n;
    EXPECT_EQ(Digest<EkMD5Stream>(data, true), expected) << n;
  }
}

TEST(EkMD5StreamTest, SeedGivesAnotherFamilyAndResetStartsClean) {
  EkMD5Stream seeded(5);
  seeded.Finish();
  EXPECT_NE(seeded.ToHexText(), "D41D8CD98F00B204E9800998ECF8427E");
  EkMD5Stream md5;
  md5.Write("0123456789", 10);
  // Drops the 10 bytes already taken in, so the digest is that of "abc" alone.
  md5.Reset();
  md5.Write("abc", 3);
  md5.Finish();
  EXPECT_EQ(md5.ToHexText(), "900150983CD24FB0D6963F7D28E17F72");
  uint8_t b;
  try {
    md5.Read(&b, 1);
    FAIL();
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), "Service \"read from stream\" is not implemented.");
  }
}

TEST(EkRIPEMDStreamTest, PublishedVectors) {
  struct {
    std::string in;
    const char* digest;
  } cases[] = {
      {"", "9C1185A5C5E9FC54612808977EE8F548B2258D31"},
      {"abc", "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC"},
      {"message digest", "5D0689EF49D2FAE572B881B123A85FFA21595F36"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12A053384A9C0C88E405A06C27DCF49ADA62EB2B"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "9B752E45573D4B39F4DBD3323CAB82BF63326BFB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Digest<EkRIPEMDStream>(c.in, false), c.digest) << c.in;
    EXPECT_EQ(Digest<EkRIPEMDStream>(c.in, true), c.digest) << c.in;
  }
  EkRIPEMDStream r;
  r.Write("0123456789", 10);
  // After Reset with nothing written, the digest must be that of the empty message.
  r.Reset();
  r.Finish();
  EXPECT_EQ(r.ToHexText(), "9C1185A5C5E9FC54612808977EE8F548B2258D31");
}
