/*
 * Checks a stream that confines access to a window of another stream, a stream that stores bytes
 * as hexadecimal digits, and URL escaping. The stream tests lay a wrapper over a memory stream,
 * act through the wrapper and then look at its position or at what reached the memory stream.
 * Expected failures are compared as one text that joins the message and the code.
 */
#include "streams/ek_hexa_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_size_stream.h"
#include "streams/ek_url.h"

#include "core/ek_exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reports its own destruction through the caller's flag, which must therefore outlive the object.
class Counted : public EkMemoryStream {
 public:
  explicit Counted(bool* deleted) : deleted_(deleted) {}
  ~Counted() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

std::string Contents(const EkMemoryStream& s) { return std::string(reinterpret_cast<const char*>(s.Data()), s.Size()); }

// Gives message and code as "Invalid seek origin.|2", so one comparison checks both; exceptions of
// other types pass through to the test.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const EkException& e) {
    return e.Message().Utf8() + "|" + std::to_string(e.Code());
  }
  return "no exception";
}

}  // namespace

TEST(SizeStream, ReadStopsAtWindow) {
  EkMemoryStream source;
  std::string bytes(100, 'z');
  // Each byte equals its offset, so a window over 20 to 29 must begin with the value 20 and end
  // with 29.
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<char>(i);
  source.Write(bytes.data(), 100);
  source.Seek(20, EkSeekBegin);
  EkSizeStream window(&source, false, true, 10);
  EXPECT_EQ(window.start, 20);
  char buf[50];
  EXPECT_EQ(window.Read(buf, 50), 10);
  EXPECT_EQ(buf[0], 20);
  EXPECT_EQ(buf[9], 29);
  EXPECT_TRUE(window.IsEnd());
  EXPECT_EQ(window.Read(buf, 50), 0);
  EXPECT_EQ(window.GetSubStream(), &source);
}

TEST(SizeStream, WritePastWindowThrowsAfterWritingWhatFits) {
  EkMemoryStream target;
  EkSizeStream window(&target, false, true, 10);
  std::string twelve = "ABCDEFGHIJKL";
  EXPECT_EQ(Message([&] { window.Write(twelve.data(), 12); }),
            "The stream cannot be written, because its size is out of range.|256");
  EXPECT_EQ(Contents(target), "ABCDEFGHIJ");
  EXPECT_EQ(window.GetPosition(), 10);
}

TEST(SizeStream, SeekMovesSourceInsideWindow) {
  EkMemoryStream source;
  source.WriteZeros(2000);
  source.Seek(1000, EkSeekBegin);
  EkSizeStream window(&source, false, true, 10);
  // The window starts at 1000 and is 10 long, so 5 before its end is 1005 in the source. The later
  // target of 50 is held at the window's end, 10, without throwing.
  window.Seek(-5, EkSeekEnd);
  EXPECT_EQ(window.GetPosition(), 5);
  EXPECT_EQ(source.GetPosition(), 1005);
  window.Seek(50, EkSeekBegin);
  EXPECT_EQ(window.GetPosition(), 10);
  EXPECT_EQ(source.GetPosition(), 1010);
  EXPECT_EQ(Message([&] { window.Seek(0, 7); }), "Invalid seek origin.|2");

  EkSizeStream fixed(&source, false, false, 10);
  EXPECT_EQ(Message([&] { fixed.Seek(0, EkSeekBegin); }), "Seeking operation is forbidden for the size-stream.|256");
}

TEST(SizeStream, OwnedSourceIsDeleted) {
  bool ownedGone = false, borrowedGone = false;
  // The window only borrows this one, so the test has to delete it after checking the flag.
  Counted* borrowed = new Counted(&borrowedGone);
  {
    EkSizeStream a(new Counted(&ownedGone), true, true, 0);
    EkSizeStream b(borrowed, false, true, 0);
  }
  EXPECT_TRUE(ownedGone);
  EXPECT_FALSE(borrowedGone);
  delete borrowed;
}

TEST(HexaStream, WritesAndReadsHexText) {
  EkMemoryStream text;
  EkHexaStream hex(&text);
  const uint8_t bytes[] = {0x0F, 0xA0};
  hex.Write(bytes, 2);
  EXPECT_EQ(Contents(text), "0FA0");

  std::string big(300, '\x5C');
  hex.Write(big.data(), 300);
  EXPECT_EQ(text.GetSize(), 604);
  EXPECT_EQ(hex.GetSize(), 302);

  EkMemoryStream lower;
  lower.Write("0fa0", 4);
  lower.Seek(0, EkSeekBegin);
  EkHexaStream reader(&lower);
  uint8_t out[4] = {};
  EXPECT_EQ(reader.Read(out, 4), 2);
  EXPECT_EQ(out[0], 0x0F);
  EXPECT_EQ(out[1], 0xA0);
  EXPECT_EQ(reader.GetPosition(), 2);
}

TEST(HexaStream, ShortAndBadText) {
  EkMemoryStream five;
  five.Write("01234", 5);
  five.Seek(0, EkSeekBegin);
  EkHexaStream hex(&five);
  uint8_t out[3];
  // Two digits make a byte, so the fifth digit is left over and yields nothing.
  EXPECT_EQ(hex.Read(out, 3), 2);

  EkMemoryStream bad;
  bad.Write("0G", 2);
  bad.Seek(0, EkSeekBegin);
  EkHexaStream badHex(&bad);
  EXPECT_EQ(Message([&] { badHex.Read(out, 1); }).rfind("Invalid character to be converted to a number.", 0), 0u);
}

TEST(Url, Escapes) {
  // Characters above 0xFF are judged by their low byte alone.
  EXPECT_EQ(EkUrl::EscapeControlChars(EkString(u"a b\u00e9/\u0141\u01e9")).Utf8(), "a%20b%E9/\u0141%E9");
  EXPECT_EQ(EkUrl::EscapeControlChars(EkString(u"\t~")).Utf8(), "%09~");
  // Here the hyphen is escaped too, and U+0141 becomes its low byte, %41, where EscapeControlChars
  // keeps the character.
  EXPECT_EQ(EkUrl::Escape(EkString(u"a -Z9\u0141")).Utf8(), "a%20%2DZ9%41");
}
