/*
 * Checks the text codecs along two routes: whole buffers through Encode and Decode, and streams
 * through WriteText and ReadText with in-memory ends. The stream tests use tiny buffers, so that
 * characters straddle a refill or a flush. Codecs are looked up by name and compared by address,
 * because a lookup hands out a shared object. The tables behind the code pages are process-wide
 * state that is built on demand; tests may release them, and later encodes have to build them
 * again. The code pages are also compared byte by byte with iconv, which ties that test to glibc's
 * encoding names.
 */
#include "core/ek_codec.h"

#include "core/ek_exception.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using EkEncoding::Codec;

EkSharedBuffer Bytes(std::vector<uint8_t> b) {
  return EkSharedBuffer::FromBytes(b.data(), static_cast<int32_t>(b.size()));
}
std::vector<uint8_t> Vec(const EkSharedBuffer& b) { return std::vector<uint8_t>(b.Data(), b.Data() + b.Size()); }
std::u16string Decoded(const Codec& c, std::vector<uint8_t> b) { return c.Decode(Bytes(std::move(b))).ToU16(); }
// With terminate set, a zero code unit follows the text: one byte for UTF-8, two for UTF-16.
std::vector<uint8_t> Encoded(const Codec& c, const std::u16string& text, bool terminate = false) {
  return Vec(c.Encode(EkString(text.data(), static_cast<int32_t>(text.size())), terminate));
}

// Byte source and sink over memory.
struct MemorySource : EkEncoding::ByteSource {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  // Hands out what is left when less than count remains, and 0 at the end: five bytes read in
  // threes come as 3, 2, 0. The count must not be negative, since it is compared as an unsigned
  // size.
  int32_t ReadBytes(void* buffer, int32_t count) override {
    int32_t n = static_cast<int32_t>(std::min<size_t>(count, bytes.size() - pos));
    std::memcpy(buffer, bytes.data() + pos, n);
    pos += n;
    return n;
  }
};
struct MemorySink : EkEncoding::ByteSink {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> writes;
  void WriteBytes(const void* data, int32_t count) override {
    // The size of each call is kept, so a test can check how the bytes were grouped as well as
    // what they were.
    writes.push_back(count);
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
  }
};

// Every line the codec reads from the bytes, with a reader buffer of `capacity`.
std::vector<std::u16string> Lines(const Codec& c, std::vector<uint8_t> bytes, int32_t capacity = 7) {
  MemorySource src;
  src.bytes = std::move(bytes);
  EkBufferedReader reader;
  // The reader keeps a plain pointer, so the source has to outlive it.
  reader.source = &src;
  reader.buffer.Resize(capacity);
  std::vector<std::u16string> lines;
  EkString line;
  while (c.ReadText(reader, line)) lines.push_back(line.ToU16());
  // The loop ends at the first false, so a last line without a line break has to be returned with
  // true or it would be missing here.
  return lines;
}

std::vector<uint8_t> Written(const Codec& c, const std::u16string& text, int32_t capacity = 1024) {
  MemorySink sink;
  EkBufferedWriter writer;
  writer.target = &sink;
  writer.buffer.Resize(capacity);
  c.WriteText(writer, EkString(text.data(), static_cast<int32_t>(text.size())));
  // The result is taken from the sink, so whatever is still in the writer's buffer has to be
  // pushed out first.
  writer.Flush();
  return sink.bytes;
}

// Joins message and code as "message|code", so one comparison checks both.
std::string FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EkException& e) {
    return e.Message().Utf8() + "|" + std::to_string(e.Code());
  }
  return "no exception";
}

}  // namespace

TEST(Codec, FindCodecNames) {
  EXPECT_EQ(&EkEncoding::FindCodec("UTF-8"), &EkEncoding::UTF8());
  EXPECT_EQ(&EkEncoding::FindCodec("Utf8"), &EkEncoding::UTF8());
  EXPECT_EQ(&EkEncoding::FindCodec("utf-16"), &EkEncoding::UTF16());
  EXPECT_EQ(&EkEncoding::FindCodec("UTF16"), &EkEncoding::UTF16());
  EXPECT_EQ(&EkEncoding::FindCodec(""), &EkEncoding::ASCII());
  // The ASCII codec reports the name "ascii", yet that name is not accepted here, so a reported
  // name cannot always be used for a lookup.
  EXPECT_EQ(FailureOf([] { EkEncoding::FindCodec("ascii"); }), "No codec found for encoding ascii.|0");
  EXPECT_EQ(EkEncoding::ASCII().GetName().Utf8(), "ascii");
  EXPECT_EQ(EkEncoding::UTF8().GetName().Utf8(), "utf8");
  EXPECT_EQ(EkEncoding::UTF16().GetName().Utf8(), "utf16");

  const Codec& cp1252 = EkEncoding::FindCodec("windows-1252");
  EXPECT_EQ(cp1252.GetName().Utf8(), "windows-1252");
  // The Latin-1 names lead to the same object as windows-1252, so text labelled ISO-8859-1 is read
  // with the windows-1252 table.
  for (const char* alias : {"WINDOWS-1252", "cp1252", "CP1252", "iso-8859-1", "ISO-8859-1"})
    EXPECT_EQ(&EkEncoding::FindCodec(alias), &cp1252) << alias;
  EXPECT_EQ(&EkEncoding::FindCodec("apple roman"), &EkEncoding::FindCodec("Apple Roman"));
  EXPECT_EQ(&EkEncoding::FindCodec(EkString(u"L\u00c1TIN2")), &EkEncoding::FindCodec("latin2"));  // accents fold
  // Apart from case and accents a name must match exactly: "cp1252" is known, but "CP-1252" with
  // its hyphen is not.
  for (const char* missing : {"macintosh", "latin-2", "ISO8859-2", "CP-1252", "utf-32"})
    EXPECT_EQ(FailureOf([&] { EkEncoding::FindCodec(missing); }),
              std::string("No codec found for encoding ") + missing + ".|0");
}

TEST(Codec, EveryNameFindsItsOwnPage) {
  std::set<const Codec*> seen;
  for (int32_t k = 0; k < kEkCodePageCount; ++k) {
    const Codec& first = EkEncoding::FindCodec(kEkCodePages[k].names[0]);
    EXPECT_EQ(first.GetName().Utf8(), kEkCodePages[k].names[0]);
    // The insert fails if two rows of the table resolve to the same codec object, so this proves
    // that each page has its own.
    EXPECT_TRUE(seen.insert(&first).second);
    for (const char* name : kEkCodePages[k].names) {
      // Unused name slots are null, and the first one ends the list.
      if (name == nullptr) break;
      EXPECT_EQ(&EkEncoding::FindCodec(name), &first) << name;
    }
  }
  // Adding or removing a page means changing this number too.
  EXPECT_EQ(kEkCodePageCount, 28);
}

TEST(Codec, Utf8Decoding) {
  const Codec& u = EkEncoding::UTF8();
  // The leading byte order mark is dropped from the text.
  EXPECT_EQ(Decoded(u, {0xEF, 0xBB, 0xBF, 0x41}), u"A");
  // The byte after a two-byte lead is consumed as its continuation without being checked, so 0x41
  // does not come out as "A". Decoding resumes at "B".
  EXPECT_EQ(Decoded(u, {0xC3, 0x41, 0x42}),
            u"\x01"
            u"B");
  // U+1F600 lies above the 16-bit range: 0xF600 remains after subtracting 0x10000. Its upper ten
  // bits 0x3D give 0xD83D, and its lower ten bits 0x200 give 0xDE00.
  EXPECT_EQ(Decoded(u, {0xF0, 0x9F, 0x98, 0x80}), u"\xD83D\xDE00");
  EXPECT_EQ(Decoded(u, {0x80, 0xF8, 0x61, 0xC3, 0xA9, 0xE2}), u"a\u00e9");  // strays dropped, open tail dropped
  // A zero byte ends the text, whatever follows it.
  EXPECT_EQ(Decoded(u, {0x61, 0x00, 0x62}), u"a");
  EXPECT_EQ(Decoded(u, {0xC0, 0x81}), u"\x01");  // overlong forms pass
}

TEST(Codec, Utf8Encoding) {
  const Codec& u = EkEncoding::UTF8();
  EXPECT_EQ(Encoded(u,
                    u"\xD83D\xDE00"
                    u"A"),
            (std::vector<uint8_t>{0xF0, 0x9F, 0x98, 0x80, 0x41}));
  // A lone low surrogate is dropped and the next character survives.
  EXPECT_EQ(Encoded(u,
                    u"\xDE00"
                    u"A"),
            (std::vector<uint8_t>{0x41}));
  // A high surrogate takes the next unit with it, whatever that is, so the "A" is lost as well.
  EXPECT_EQ(Encoded(u,
                    u"\xD83D"
                    u"A"),
            (std::vector<uint8_t>{}));
  EXPECT_EQ(Encoded(u, u"a\xD83D"), (std::vector<uint8_t>{0x61}));
  // Two bytes for the accented letter, three for the euro sign and one for the terminator.
  EXPECT_EQ(Encoded(u, u"\u00e9\u20ac", true), (std::vector<uint8_t>{0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0x00}));
  // U+10FE01..U+10FEFF pass as one raw byte.
  EXPECT_EQ(Encoded(u, u"\xDBFF\xDE80"), (std::vector<uint8_t>{0x80}));
  // Three bytes of buffer cannot hold the four-byte sequence, so the writer has to split it
  // between flushes.
  EXPECT_EQ(Written(u, u"\xD83D\xDE00\u00e9", 3), (std::vector<uint8_t>{0xF0, 0x9F, 0x98, 0x80, 0xC3, 0xA9}));
  EXPECT_EQ(EkString(u"\u00e9").ToUtf8(true).Size(), 3);
}

TEST(Codec, AsciiAndNarrowConversions) {
  const Codec& a = EkEncoding::ASCII();
  // The byte is widened as a signed value: 0xE9 is -23, which becomes 0xFFE9 in 16 bits. The zero
  // byte ends the text.
  EXPECT_EQ(Decoded(a, {0xE9, 0x41, 0x00, 0x42}),
            u"\xFFE9"
            u"A");
  EXPECT_EQ(Encoded(a, u"\u00e9\u00c5x"), (std::vector<uint8_t>{'e', 'A', 'x'}));
  // The two routes differ: Encode reduces an accented letter to its base letter, while WriteText
  // puts out the low byte of the character.
  EXPECT_EQ(Written(a, u"\u00e9"), (std::vector<uint8_t>{0xE9}));
  EXPECT_EQ(Vec(EkString(u"r\u00e9sum\u00e9").ToNarrow(true)), (std::vector<uint8_t>{'r', 'e', 's', 'u', 'm', 'e', 0}));
  EkString literal("\xE9");
  // A string made from a narrow literal gives its byte back unchanged, while the wide string above
  // loses its accents.
  EXPECT_EQ(Vec(literal.ToNarrow(false)), (std::vector<uint8_t>{0xE9}));
}

TEST(Codec, Utf16) {
  const Codec& w = EkEncoding::UTF16();
  // Units are stored low byte first, and a zero unit ends the text, so the "B" after it is
  // ignored.
  EXPECT_EQ(Decoded(w, {0x41, 0x00, 0xAC, 0x20, 0x00, 0x00, 0x42, 0x00}), u"A\u20ac");
  EXPECT_EQ(Encoded(w, u"A\u20ac", true), (std::vector<uint8_t>{0x41, 0x00, 0xAC, 0x20, 0x00, 0x00}));
  // With five bytes of buffer the last unit is cut in half at the first flush.
  EXPECT_EQ(Written(w, u"abc", 5), (std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0}));

  MemorySink sink;
  w.WriteHeader(sink);
  EXPECT_EQ(sink.bytes, (std::vector<uint8_t>{0xFF, 0xFE}));
  // The mark goes out as two single-byte writes, so its order does not depend on the machine's
  // byte order.
  EXPECT_EQ(sink.writes, (std::vector<int32_t>{1, 1}));

  MemorySource good, swapped, shortHeader;
  good.bytes = {0xFF, 0xFE, 0x41};
  swapped.bytes = {0xFE, 0xFF};
  shortHeader.bytes = {0xFF};
  w.ReadHeader(good);
  // Exactly the two mark bytes are consumed, which leaves the text for the reader.
  EXPECT_EQ(good.pos, 2u);
  EXPECT_EQ(FailureOf([&] { w.ReadHeader(swapped); }), "Invalid UTF8 header.|0");
  // The code tells the cases apart: 256 for a stream that ends too early, 0 for a mark that is
  // wrong.
  EXPECT_EQ(FailureOf([&] { w.ReadHeader(shortHeader); }), "Could not read required data from stream.|256");

  // The odd buffer size splits units between refills. The single byte at the end is half a unit
  // and is dropped.
  EXPECT_EQ(Lines(w, {'a', 0, '\r', 0, '\n', 0, 'b', 0, 0xAC, 0x20, 'c'}, 3),
            (std::vector<std::u16string>{u"a", u"b\u20ac"}));
}

TEST(Codec, LineReading) {
  const Codec& u = EkEncoding::UTF8();
  // Carriage return plus line feed count as one break, not as a break and an empty line.
  EXPECT_EQ(Lines(u, {0x61, 0x0D, 0x0A, 0x62}), (std::vector<std::u16string>{u"a", u"b"}));
  // Two line feeds in a row keep the empty line between them, but a final line feed does not add
  // another line.
  EXPECT_EQ(Lines(u, {'a', '\n', '\n', 'b', '\n'}), (std::vector<std::u16string>{u"a", u"", u"b"}));
  // In line reading a zero byte ends just the line and reading goes on, whereas Decode stops there
  // for good.
  EXPECT_EQ(Lines(u, {'x', 0, 'y'}), (std::vector<std::u16string>{u"x", u"y"}));
  // With two bytes of buffer, the byte order mark and the four-byte character are both spread over
  // several refills.
  EXPECT_EQ(Lines(u, {0xEF, 0xBB, 0xBF, 'h', 0xC3, 0xA9, '\n', 0xF0, 0x9F, 0x98, 0x80}, 2),
            (std::vector<std::u16string>{u"h\u00e9", u"\xD83D\xDE00"}));
  std::vector<uint8_t> hundred(100, 'q');
  // One byte of buffer forces a refill for each character, which shows that the line length does
  // not depend on the buffer size.
  auto lines = Lines(u, hundred, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::u16string(100, u'q'));
  EXPECT_EQ(Lines(EkEncoding::ASCII(), {'a', 0xE9, '\n', 'b'}), (std::vector<std::u16string>{u"a\xFFE9", u"b"}));
  EXPECT_EQ(Lines(EkEncoding::FindCodec("KOI8-R"), {0xC1, '\r', '\n'}), (std::vector<std::u16string>{u"\u0430"}));
}

TEST(Codec, CodePageSamples) {
  const Codec& cp1252 = EkEncoding::FindCodec("windows-1252");
  // Byte 0x81 is undefined on this page and becomes U+FFFD instead of vanishing, so the text keeps
  // its length.
  EXPECT_EQ(Decoded(cp1252, {0x80, 0x81, 0x41}),
            u"\u20ac\uFFFD"
            u"A");
  EXPECT_EQ(Decoded(EkEncoding::FindCodec("ISO-8859-1"), {0x80}), u"\u20ac");
  // U+0100 is not on the page and is left out. It is not reduced to "A", as the ASCII codec does
  // with accented letters.
  EXPECT_EQ(Encoded(EkEncoding::FindCodec("CP1252"), u"\u20ac\u0100x"), (std::vector<uint8_t>{0x80, 'x'}));
  EXPECT_EQ(Encoded(EkEncoding::FindCodec("latin2"), u"\u00e9"), (std::vector<uint8_t>{0xE9}));
  EXPECT_EQ(Encoded(EkEncoding::FindCodec("KOI8-R"), u"\u00e9"), (std::vector<uint8_t>{}));
  EXPECT_EQ(Decoded(EkEncoding::FindCodec("hebrew"), {0xAF}), u"\u203E");
  EXPECT_EQ(Decoded(EkEncoding::FindCodec("greek"), {0xA4}), u"\uFFFD");
  EXPECT_EQ(Written(EkEncoding::FindCodec("latin2"), u"\u0104a\u20ac", 1), (std::vector<uint8_t>{0xA1, 'a'}));
  // U+FFFD goes to one of the undefined bytes where a page has them.
  auto fffd = Encoded(cp1252, u"\uFFFD");
  ASSERT_EQ(fffd.size(), 1u);
  // Which undefined byte was picked is left open; what matters is that it decodes to U+FFFD again.
  EXPECT_EQ(Decoded(cp1252, fffd), u"\uFFFD");
  EXPECT_EQ(Encoded(EkEncoding::FindCodec("KOI8-R"), u"\uFFFD"), (std::vector<uint8_t>{}));
}

// The code pages against glibc's iconv for the same encodings.
namespace {

// -1 when iconv cannot convert.
int32_t IconvDecode(const char* encoding, uint8_t byte) {
  iconv_t cd = iconv_open("UTF-16LE", encoding);
  // -2 means that iconv does not know the encoding at all, which the caller must not confuse with
  // an undefined byte.
  if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
  char in[1] = {static_cast<char>(byte)};
  char out[16];
  char* ip = in;
  char* op = out;
  size_t il = 1, ol = sizeof out;
  int32_t result = -1;
  // The second call, with null input, flushes a character that a stateful converter may hold back.
  // The result counts only if it is exactly one UTF-16 unit, that is two bytes.
  if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
      iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1) && op - out == 2)
    result = static_cast<uint8_t>(out[0]) | (static_cast<uint8_t>(out[1]) << 8);
  iconv_close(cd);
  return result;
}

int32_t IconvEncode(const char* encoding, char16_t c) {
  iconv_t cd = iconv_open(encoding, "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
  char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  char out[16];
  char* ip = in;
  char* op = out;
  size_t il = 2, ol = sizeof out;
  int32_t result = -1;
  // As in IconvDecode, the output is flushed first, and then exactly one byte is accepted;
  // anything longer gives -1.
  if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
      iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1) && op - out == 1)
    result = static_cast<uint8_t>(out[0]);
  iconv_close(cd);
  return result;
}

}  // namespace

TEST(Codec, ReleasedTablesAreBuiltAgainOnDemand) {
  const std::u16string text = u"Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144 \u20ac";
  const Codec& before = EkEncoding::FindCodec("windows-1250");
  const std::vector<uint8_t> bytes = Encoded(before, text);
  // Equal sizes show that each character had a byte on the page and none was dropped.
  EXPECT_EQ(bytes.size(), text.size());
  // Other tests may have built tables before, so this is a lower bound and not an exact count.
  EXPECT_GE(EkEncoding::BuiltTables(), 2);
  EkEncoding::ReleaseTables();
  EXPECT_EQ(EkEncoding::BuiltTables(), 0);
  EXPECT_EQ(Encoded(before, text), bytes);  // the held codec builds its index again
  EkEncoding::ReleaseTables();
  const Codec& after = EkEncoding::FindCodec("CP1250");
  // Releasing the tables leaves the codec objects in place, so references held by callers stay
  // valid.
  EXPECT_EQ(&after, &before);
  EXPECT_EQ(Encoded(after, text), bytes);
  EXPECT_EQ(Decoded(after, bytes), text);
  EXPECT_EQ(Written(after, text), bytes);
}

// Under ASan and TSan: an encode that runs while the tables are released reads
// no freed memory and races with nothing.
TEST(Codec, EncodingWhileTheTablesAreReleased) {
  const Codec& cp1252 = EkEncoding::FindCodec("windows-1252");
  const EkString text(u"\u20ac\u00e9\u0152\u2122 caf\u00e9");
  const std::vector<uint8_t> expected = {0x80, 0xE9, 0x8C, 0x99, ' ', 'c', 'a', 'f', 0xE9};
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0}, rounds{0};
  // The thread counts mismatches in an atomic, and the main thread checks the total after the
  // join.
  std::thread encoder([&] {
    while (!stop) {
      if (Vec(cp1252.Encode(text, false)) != expected) ++wrong;
      if (Written(cp1252, text.ToU16()) != expected) ++wrong;
      ++rounds;
    }
  });
  // The loop runs for at least 2000 releases and until the encoder has finished 50 rounds. Without
  // the second condition the releases could be over before the encoder had properly started.
  for (int i = 0; i < 2000 || rounds < 50; ++i) {
    EkEncoding::ReleaseTables();
    if (i % 8 == 0) {
      EXPECT_EQ(&EkEncoding::FindCodec("windows-1252"), &cp1252);
    }
    std::this_thread::yield();
  }
  // The flag must be set before the join, or the encoder would never leave its loop.
  stop = true;
  encoder.join();
  EXPECT_EQ(wrong, 0);
}

TEST(Codec, CodePagesMatchIconv) {
  // glibc's name for each page where it differs from the page's first name.
  const std::map<std::string, const char*> glibcName = {
      {"IBM874", "WINDOWS-874"}, {"Apple Roman", "MACINTOSH"}, {"roman8", "HP-ROMAN8"}};
  // Bytes where the page deliberately differs from glibc: the 1987 edition of
  // ISO-8859-7, ISO-8859-8's overline and undefined direction marks, roman8's
  // undefined upper control range, and Mac OS Roman's Apple logo (U+F8FF; glibc
  // gives a private code) and increment sign (U+2206 as in the vendor's current
  // mapping; glibc keeps the older U+0394).
  std::map<std::string, std::set<int>> differs = {
      {"ISO-8859-7", {0xA4, 0xA5, 0xAA}},
      {"ISO-8859-8", {0xAF, 0xFD, 0xFE}},
      {"Apple Roman", {0xC6, 0xF0}},
  };
  // Adds the 32 bytes from 0x80 to 0x9F for roman8.
  for (int b = 0x80; b <= 0x9F; ++b) differs["roman8"].insert(b);
  for (int32_t k = 0; k < kEkCodePageCount; ++k) {
    std::string name = kEkCodePages[k].names[0];
    const char* oracle = glibcName.count(name) ? glibcName.at(name) : name.c_str();
    const Codec& codec = EkEncoding::FindCodec(name.c_str());
    // Stops at once when iconv lacks the encoding, instead of reporting hundreds of differing
    // bytes.
    ASSERT_NE(IconvDecode(oracle, 'A'), -2) << oracle;
    // Starts at 1 because a zero byte ends the text, and there would be no first character to look
    // at.
    for (int b = 1; b < 256; ++b) {
      char16_t ours = Decoded(codec, {static_cast<uint8_t>(b)})[0];
      int32_t theirs = IconvDecode(oracle, static_cast<uint8_t>(b));
      bool expectedDifference = differs[name].count(b) != 0;
      // A byte that iconv cannot convert counts as U+FFFD, which is how the codecs decode an
      // undefined byte.
      if (theirs < 0) theirs = 0xFFFD;
      if (expectedDifference) {
        // A listed byte has to differ, so an entry that no longer applies makes the test fail.
        EXPECT_NE(ours, theirs) << name << " byte " << b << " is listed as differing";
      } else {
        EXPECT_EQ(ours, theirs) << name << " byte " << b;
      }
      // Undefined bytes share U+FFFD and cannot be told apart when encoded, so they are left out
      // of the round trip.
      if (ours != 0xFFFD) {
        std::vector<uint8_t> back = Encoded(codec, std::u16string(1, ours));
        // Getting the same byte back also shows that no two defined bytes of a page decode to the
        // same character.
        EXPECT_EQ(back, (std::vector<uint8_t>{static_cast<uint8_t>(b)})) << name << " byte " << b;
        if (!expectedDifference) {
          EXPECT_EQ(IconvEncode(oracle, ours), b) << name << " byte " << b;
        }
      }
    }
  }
}

TEST(Codec, WideBufferSharesHeapStorage) {
  EkString heap(u"ab");
  EkSharedBuffer wide = heap.GetWideBuffer(true);
  // The buffer points into the string's own storage and does not own it, so the string has to
  // outlive the buffer.
  EXPECT_EQ(wide.Data(), reinterpret_cast<const uint8_t*>(heap.WideData()));
  EXPECT_FALSE(wide.IsOwned());
  // Two characters and the terminator, at two bytes each.
  EXPECT_EQ(wide.Size(), 6);
  // The string is a temporary that is gone after this statement, while the widened bytes are read
  // in the next one.
  EkSharedBuffer widened = EkString("ab").GetWideBuffer(false);
  EXPECT_EQ(Vec(widened), (std::vector<uint8_t>{'a', 0, 'b', 0}));
}
