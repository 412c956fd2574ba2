/*
 * Checks what the stream base class builds on its virtual methods: line reading, seeking, copying,
 * zero filling, and hex and text conversion. Two small streams serve as ends, a reader over fixed
 * bytes and a writer that collects them, and both log the sizes they are asked for. The tests can
 * thus check how the work is split as well as the bytes that result. A bare base object is also
 * tried, which must refuse the basic services by name.
 */
#include "streams/ek_stream.h"

#include "core/ek_exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A read-only stream over bytes that delivers at most `chunk` bytes per Read and
// keeps only the base behaviours otherwise.
class ByteSource : public EkStream {
 public:
  explicit ByteSource(std::string bytes, int32_t chunk = 1 << 30) : bytes_(std::move(bytes)), chunk_(chunk) {}
  // Logs the requested count before cutting it to the chunk limit and the bytes left; at the end
  // nothing is copied and the result is 0.
  int32_t Read(void* buffer, int32_t count) override {
    reads.push_back(count);
    int32_t n = std::min<int32_t>({count, chunk_, static_cast<int32_t>(bytes_.size() - pos_)});
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  int64_t GetPosition() override { return static_cast<int64_t>(pos_); }
  int64_t GetSize() override { return static_cast<int64_t>(bytes_.size()); }
  std::vector<int32_t> reads;

 private:
  std::string bytes_;
  int32_t chunk_;
  size_t pos_ = 0;
};

// A write-only stream recording every Write call.
class Sink : public EkStream {
 public:
  void Write(const void* data, int32_t count) override {
    writes.push_back(count);
    bytes.append(static_cast<const char*>(data), count);
  }
  std::vector<int32_t> writes;
  std::string bytes;
};

void ExpectThrows(const std::function<void()>& f, const char* message, int32_t code) {
  try {
    f();
    FAIL() << "no exception, expected " << message;
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), message);
    EXPECT_EQ(e.Code(), code);
  }
}

}  // namespace

TEST(StreamBase, UnsupportedServicesNameThemselves) {
  EkStream s;
  char b[4];
  ExpectThrows([&] { s.GetSubStream(); }, "Service \"return substream\" is not implemented.", 1);
  ExpectThrows([&] { s.Write(b, 1); }, "Service \"write to stream\" is not implemented.", 1);
  ExpectThrows([&] { s.Read(b, 1); }, "Service \"read from stream\" is not implemented.", 1);
  ExpectThrows([&] { s.GetPosition(); }, "Service \"get stream position\" is not implemented.", 1);
  ExpectThrows([&] { s.Flush(); }, "Service \"flush stream\" is not implemented.", 1);
  ExpectThrows([&] { s.IsEnd(); }, "Service \"end of stream test\" is not implemented.", 1);
  ExpectThrows([&] { s.Truncate(); }, "Service \"truncate stream\" is not implemented.", 1);
  ExpectThrows([&] { s.GetSize(); }, "Service \"stream size detection\" is not implemented.", 1);
  EXPECT_TRUE(s.IsOpen());
  ExpectThrows([] { EkStream::ThrowReadError(); }, "Could not read required data from stream.", 256);
}

TEST(StreamBase, ReadLineToBufferResults) {
  ByteSource s("ab\r\ncd");
  char buf[256];
  // The result is 0 for a finished line, whether a line feed or the end of the stream closed it, 1
  // when the buffer filled first, and 2 when nothing was left.
  EXPECT_EQ(s.ReadLineToBuffer(buf, 256), 0);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(s.ReadLineToBuffer(buf, 256), 0);
  EXPECT_STREQ(buf, "cd");
  EXPECT_EQ(s.ReadLineToBuffer(buf, 256), 2);
  EXPECT_STREQ(buf, "");

  // A zero byte ends a line too; the length 3 keeps it inside the string, which would otherwise
  // stop at "x".
  ByteSource z(std::string("x\0y", 3));
  EXPECT_EQ(z.ReadLineToBuffer(buf, 256), 0);
  EXPECT_STREQ(buf, "x");
  EXPECT_EQ(z.ReadLineToBuffer(buf, 256), 0);
  EXPECT_STREQ(buf, "y");

  ByteSource tiny("abc");
  // One byte holds only the terminator, so nothing is taken from the source and the next call
  // still starts at "a".
  EXPECT_EQ(tiny.ReadLineToBuffer(buf, 1), 1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(tiny.ReadLineToBuffer(buf, 3), 1);
  EXPECT_STREQ(buf, "ab");
}

TEST(StreamBase, LongLineTakesThreeFills) {
  std::string line(600, 'q');
  ByteSource s(line + "\nrest");
  char buf[256];
  // Each full buffer takes 255 characters and a terminator: 255 + 255 + 90 = 600, and only the
  // third call meets the line feed.
  EXPECT_EQ(s.ReadLineToBuffer(buf, 256), 1);
  EXPECT_EQ(s.ReadLineToBuffer(buf, 256), 1);
  EXPECT_EQ(s.ReadLineToBuffer(buf, 256), 0);
  EXPECT_EQ(std::string(buf).size(), 600u - 2 * 255);

  ByteSource again(line + "\nrest");
  EkString text;
  ASSERT_TRUE(again.ReadLine(text));
  EXPECT_EQ(text.Utf8(), line);
  EXPECT_EQ(again.ReadLine().Utf8(), "rest");
  ExpectThrows([&] { again.ReadLine(); }, "Could not load a line from stream.", 256);
}

TEST(StreamBase, ReadLineEmptyLinesAndEnd) {
  ByteSource lf("\n");
  EkString line("x");
  EXPECT_TRUE(lf.ReadLine(line));
  EXPECT_TRUE(line.IsEmpty());
  EXPECT_FALSE(lf.ReadLine(line));

  ByteSource cr("\r");
  // A lone carriage return is dropped, and with no line feed behind it there is no line to report.
  EXPECT_FALSE(cr.ReadLine(line));
}

TEST(StreamBase, WriteZerosInKilobytePieces) {
  Sink s;
  s.WriteZeros(2500);
  EXPECT_EQ(s.writes, (std::vector<int32_t>{1024, 1024, 452}));
  EXPECT_EQ(s.bytes, std::string(2500, '\0'));
}

TEST(StreamBase, WriteTextAndLineAreUtf8) {
  Sink s;
  s.WriteLine(EkString(u"\u00e9\u20ac"));
  EXPECT_EQ(s.bytes, "\xC3\xA9\xE2\x82\xAC\n");
  s.WriteText("ab");
  // The first six bytes are the earlier line: two for U+00E9, three for U+20AC and the line feed.
  EXPECT_EQ(s.bytes.substr(6), "ab");
}

TEST(StreamBase, ForwardSeekByReading) {
  ByteSource s("0123456789");
  s.Seek(0, EkSeekCurrent);
  EXPECT_TRUE(s.reads.empty());
  s.Seek(3, EkSeekBegin);
  EXPECT_EQ(s.GetPosition(), 3);
  // Two before the end of 10 is 8, still ahead of position 3, so reading five bytes forward gets
  // there.
  s.Seek(-2, EkSeekEnd);
  EXPECT_EQ(s.GetPosition(), 8);
  ExpectThrows([&] { s.Seek(-1, EkSeekCurrent); }, "Service \"backward seek in a stream\" is not implemented.", 1);
  ExpectThrows([&] { s.Seek(0, 3); }, "Invalid seek origin.", 2);
  s.Seek(5000, EkSeekBegin);  // past the end: reads to the end quietly
  EXPECT_EQ(s.GetPosition(), 10);
}

TEST(StreamBase, CopyToGoesOnAfterShortReads) {
  std::string data;
  for (int i = 0; i < 10000; ++i) data.push_back(static_cast<char>(i * 7));
  ByteSource trickle(data, 1000);  // like a socket: short reads before the end
  Sink out;
  trickle.CopyTo(out);
  EXPECT_EQ(out.bytes, data);

  ByteSource exact(std::string(8192, 'x'));
  Sink out2;
  exact.CopyTo(out2);
  // The data fills two blocks exactly, so only a third read, returning 0, shows the end; it must
  // not cause an empty write.
  EXPECT_EQ(exact.reads, (std::vector<int32_t>{4096, 4096, 4096}));
  EXPECT_EQ(out2.writes, (std::vector<int32_t>{4096, 4096}));
}

TEST(StreamBase, HexTextAndAllText) {
  ByteSource s(std::string("\x00\xAB\x10", 3));
  char b;
  // Takes the first byte away: the hex text starts at the current position and so lacks "00".
  s.Read(&b, 1);
  EXPECT_EQ(s.ToHexText(false).Utf8(), "AB10");
  ByteSource big(std::string(300, '\x5a'));
  EXPECT_EQ(big.ToHexText(false).Length(), 600);

  ByteSource text(std::string("a\0b\r\n\t\x01\xE9", 8));
  EkString all = text.ReadAllText(false);
  // The zero byte becomes a line feed, the carriage return and 0x01 vanish, and the tab stays.
  EXPECT_EQ(all.ToU16(), std::u16string(u"a\nb\n\t\u00E9"));  // no UTF-8: Windows-1252
}

TEST(StreamBase, ReadAllTextKeepsOneCharacterPerByte) {
  ByteSource s(std::string("\x61\x00\x62\x0D\x0A", 5));
  EXPECT_EQ(s.ReadAllText(false).ToU16(), std::u16string(u"a\nb\n"));
}

TEST(StreamBase, ReadAllTextDecodesByMarkThenUtf8ThenWindows1252) {
  // A byte order mark decides first, then valid UTF-8; otherwise the whole text is read as
  // Windows-1252. Byte strings holding zeros state their length, and a literal is split before "e"
  // because the hex escape would take that letter as a digit. The zero unit closing the UTF-16 BE
  // case becomes a line feed.
  const struct {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"UTF-8",
       "Gr\xC3\xB6\xC3\x9F"
       "e \xE2\x80\x93 \xD0\x9F\xF0\x9F\x8E\xB5\r\n",
       u"Größe – П\U0001F3B5\n"},
      {"UTF-8 with mark",
       "\xEF\xBB\xBFGr\xC3\xB6\xC3\x9F"
       "e",
       u"Größe"},
      {"UTF-16 LE with mark", std::string("\xFF\xFEG\0r\0\xF6\0\x1F\x04\r\0\n\0", 14), u"GröП\n"},
      {"UTF-16 BE with mark", std::string("\xFE\xFF\0G\0r\0\xF6\x04\x1F\0\0", 12), u"GröП\n"},
      {"Windows-1252",
       "Gr\xF6\xDF"
       "e \x96 \x80\r\n",
       u"Größe – €\n"},
      // A byte that no UTF-8 sequence allows there: the whole text is Windows-1252.
      {"overlong UTF-8", "\xC0\xAF \xC3\xB6", u"À¯ Ã¶"},
      {"surrogate in UTF-8", "\xED\xA0\x80", u"í\u00A0€"},
      {"cut UTF-8", "ab\xC3", u"abÃ"},
      {"ASCII", "plain\ttext\r\n", u"plain\ttext\n"},
      {"empty", "", u""},
  };
  for (const auto& c : cases) {
    ByteSource s(c.bytes);
    EXPECT_EQ(s.ReadAllText(false).ToU16(), c.text) << c.name;
  }
}
