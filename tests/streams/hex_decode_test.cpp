/*
 * Checks that EkHex::Decode turns pairs of hex digits in either case into bytes on a stream, and
 * that it stops with an exception at a character that is no digit.
 */
#include "core/ek_exception.h"
#include "core/ek_string.h"
#include "streams/ek_memory_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Decoded(const EkString& text) {
  EkMemoryStream stream;
  EkHex::Decode(text, stream);
  return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.Size());
}

TEST(HexDecodeTest, PairsHighDigitFirst) {
  EXPECT_EQ(Decoded("00ff7Fa0"), (std::vector<uint8_t>{0x00, 0xFF, 0x7F, 0xA0}));
  EXPECT_EQ(Decoded("abc"), (std::vector<uint8_t>{0xAB}));  // last unpaired digit ignored
  EXPECT_EQ(Decoded(""), std::vector<uint8_t>{});
  std::string longText;
  // 1200 digits, to go well beyond the few bytes of the other cases.
  for (int i = 0; i < 600; ++i) longText += "5a";
  EXPECT_EQ(Decoded(EkString::FromUtf8(longText)), std::vector<uint8_t>(600, 0x5A));
}

TEST(HexDecodeTest, InvalidDigitThrows) {
  EkMemoryStream stream;
  try {
    // A1 and b2 decode; the third pair fails at "g", its low digit.
    EkHex::Decode("A1b20g", stream);
    FAIL();
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), "Invalid character to be converted to a number.");
  }
  EXPECT_EQ(stream.Size(), 2);  // the pairs before the bad one were written
}

}  // namespace
