/*
 * Checks the text writer and reader against memory streams, byte for byte. A writer encodes text
 * and passes it to the stream in full buffers, with the rest following when it is closed or
 * destroyed. An input stream is filled and rewound before a reader gets it.
 */
#include "streams/ek_memory_stream.h"
#include "streams/ek_text_io.h"

#include "core/ek_exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Contents(const EkMemoryStream& s) { return std::string(reinterpret_cast<const char*>(s.Data()), s.Size()); }

class RecordingStream : public EkMemoryStream {
 public:
  // Notes the size before passing the bytes on, so the cutting into calls can be checked as well
  // as the contents.
  void Write(const void* data, int32_t count) override {
    writes.push_back(count);
    EkMemoryStream::Write(data, count);
  }
  std::vector<int32_t> writes;
};

}  // namespace

TEST(TextWriter, BuffersAndFlushesOnDestruction) {
  RecordingStream out;
  {
    EkTextWriter writer(&out, "utf-8");
    writer.WriteText(EkString(std::u16string(2000, u'x').c_str()));
    writer.WriteLine(
        EkString(u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                 u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                 u"\u00e9\u00e9\u00e9\u00e9"));
    // The 2000 one-byte units fill one buffer of 1024 and leave 976; 24 two-byte letters add the
    // 48 that fill the second, and the line end waits alone until the writer goes.
    EXPECT_EQ(out.writes, (std::vector<int32_t>{1024, 1024}));  // 2049 bytes so far
  }
  EXPECT_EQ(out.writes, (std::vector<int32_t>{1024, 1024, 1}));
  std::string tail;
  for (int i = 0; i < 24; ++i) tail += "\xC3\xA9";
  EXPECT_EQ(Contents(out), std::string(2000, 'x') + tail + "\n");
}

TEST(TextWriter, Utf16HeaderAndCodePages) {
  RecordingStream out;
  EkTextWriter writer(&out, "UTF-16");
  // The byte order mark leaves in the constructor, before any text, as two calls of one byte.
  EXPECT_EQ(out.writes, (std::vector<int32_t>{1, 1}));
  writer.WriteLine("ab");
  writer.Close();
  // The length is given because the bytes hold NULs, at which a plain literal would end.
  EXPECT_EQ(Contents(out), std::string("\xFF\xFE"
                                       "a\0b\0\n\0",
                                       8));
  writer.WriteText("ignored");
  EXPECT_EQ(out.GetSize(), 8);

  EkMemoryStream latin;
  {
    EkTextWriter w(&latin, "windows-1252");
    w.WriteText(EkString(u"\u20ac\u00e9\u0100!"));
  }
  // U+0100 has no byte in windows-1252 and is dropped with nothing in its place.
  EXPECT_EQ(Contents(latin), "\x80\xE9!");
}

TEST(TextWriter, AWriterMadeBeforeATablesReleaseStillEncodes) {
  EkMemoryStream out;
  {
    EkTextWriter writer(&out, "windows-1250");
    writer.WriteText(EkString(u"\u0179\u00f3"));
    EkEncoding::ReleaseTables();
    writer.WriteText(EkString(u"\u0142\u0179"));
    EkEncoding::ReleaseTables();
  }
  // U+0179 is encoded once before and once after the first release, and must give 0x8F both times.
  EXPECT_EQ(Contents(out), "\x8F\xF3\xB3\x8F");
}

TEST(TextReader, LinesThroughCodecs) {
  EkMemoryStream in;
  in.Write("\xEF\xBB\xBFone\r\ntw\xC3\xB6\n\nlast", 19);
  in.Seek(0, EkSeekBegin);
  EkTextReader reader(&in, "utf8", 1);
  EkString line;
  std::vector<std::u16string> lines;
  while (reader.ReadLine(line)) lines.push_back(line.ToU16());
  // The mark is not part of the first line, CR LF counts as one line end, and the last line needs
  // none.
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"one", u"tw\u00f6", u"", u"last"}));

  EkMemoryStream wide;
  wide.Write(
      "\xFF\xFE"
      "h\0i\0",
      6);
  wide.Seek(0, EkSeekBegin);
  EkTextReader r16(&wide, "utf16", 1024);
  ASSERT_TRUE(r16.ReadLine(line));
  EXPECT_EQ(line.Utf8(), "hi");
  EXPECT_FALSE(r16.ReadLine(line));
  r16.Reset();
  EXPECT_FALSE(r16.ReadLine(line));
}

TEST(TextReader, Utf16HeaderChecked) {
  EkMemoryStream swapped;
  swapped.Write("\xFE\xFF", 2);
  swapped.Seek(0, EkSeekBegin);
  try {
    EkTextReader reader(&swapped, "utf-16", 1024);
    FAIL();
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), "Invalid UTF8 header.");
  }
  EkMemoryStream empty;
  try {
    EkTextReader reader(&empty, "utf-16", 1024);
    FAIL();
  } catch (const EkException& e) {
    EXPECT_EQ(e.Code(), 256);
  }
  try {
    EkTextReader reader(&empty, "no-such-encoding", 1024);
    FAIL();
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), "No codec found for encoding no-such-encoding.");
  }
}
