/*
 * Supplies the base behaviour of a stream: services that depend on the medium throw until a
 * subclass overrides them, and the others are built on top of these. Line reading, skipping,
 * copying and conversion to text or hex pull bytes through the virtual Read, where a result of 0
 * or less means the end. They consume the stream from its current position, unless the caller asks
 * for a rewind, which goes through the virtual Seek.
 */
#include "streams/ek_stream.h"

#include "core/ek_codec.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

void EkStream::ThrowNotImplemented(const char* service) {
  throw EkException(EkString(), EkFormat(EkTranslate("Service \"{0}\" is not implemented."), service),
                    EkErrNotImplemented);
}

void EkStream::ReadExactly(void* buffer, int32_t count) {
  if (count > 0 && Read(buffer, count) != count) ThrowReadError();
}

void EkStream::ThrowReadError() {
  throw EkException(EkString(), EkTranslate("Could not read required data from stream."), EkErrStream);
}

void EkStream::ThrowInvalidSeekOrigin() { throw EkException(EkString(), "Invalid seek origin.", EkErrSeekOrigin); }

EkStream* EkStream::GetSubStream() { ThrowNotImplemented("return substream"); }
void EkStream::Write(const void*, int32_t) { ThrowNotImplemented("write to stream"); }
int32_t EkStream::Read(void*, int32_t) { ThrowNotImplemented("read from stream"); }
int64_t EkStream::GetPosition() { ThrowNotImplemented("get stream position"); }
void EkStream::Flush() { ThrowNotImplemented("flush stream"); }
bool EkStream::IsEnd() { ThrowNotImplemented("end of stream test"); }
void EkStream::Truncate() { ThrowNotImplemented("truncate stream"); }
int64_t EkStream::GetSize() { ThrowNotImplemented("stream size detection"); }
bool EkStream::IsOpen() { return true; }

void EkStream::WriteZeros(int64_t count) {
  uint8_t zeros[1024];
  std::memset(zeros, 0, sizeof zeros);
  // A count of 2500 goes out as 1024, 1024 and 452 bytes; zero or less writes nothing.
  while (count > 0) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, 1024));
    Write(zeros, n);
    count -= n;
  }
}

int32_t EkStream::ReadLineToBuffer(char* buffer, int32_t capacity) {
  // A capacity of 1 has room for the terminating zero alone and a smaller one for nothing, so the
  // buffer counts as full before any byte is read.
  if (capacity <= 1) {
    if (capacity == 1) buffer[0] = 0;
    return EkLineFull;
  }
  int32_t result = EkLineNoData;
  int32_t stored = 0;
  // One place stays free for the terminating zero. With capacity 4, the line "abcd" yields "abc"
  // and EkLineFull, and the next call goes on at "d".
  while (stored < capacity - 1) {
    char c;
    if (Read(&c, 1) <= 0) {
      buffer[stored] = 0;
      return result;
    }
    if (c == 0 || c == '\n') {
      buffer[stored] = 0;
      return EkLineEnded;
    }
    // Leaves result alone, so data that ends after nothing but carriage returns still reports
    // EkLineNoData.
    if (c == '\r') continue;
    buffer[stored++] = c;
    result = EkLineEnded;
  }
  buffer[stored] = 0;
  return EkLineFull;
}

void EkStream::WriteText(const EkString& text) {
  EkSharedBuffer utf8 = text.ToUtf8(false);
  if (utf8.Size() > 0) Write(utf8.Data(), utf8.Size());
}

void EkStream::WriteLine(const EkString& text) {
  WriteText(text);
  const uint8_t lineFeed = 0x0A;
  Write(&lineFeed, 1);
}

void EkStream::Seek(int64_t offset, int32_t origin) {
  int64_t distance;
  // Each origin becomes a distance from the current position: at 30 in a stream of 100 bytes, -20
  // from the end gives -20 + 100 - 30 = 50 bytes to skip. EkSeekCurrent asks for neither position
  // nor size, so it also works where the medium can tell neither.
  switch (origin) {
    case EkSeekBegin: distance = offset - GetPosition(); break;
    case EkSeekCurrent: distance = offset; break;
    case EkSeekEnd: distance = offset + GetSize() - GetPosition(); break;
    default: ThrowInvalidSeekOrigin();
  }
  if (distance < 0) ThrowNotImplemented("backward seek in a stream");
  uint8_t scratch[1024];
  while (distance > 0) {
    int32_t want = static_cast<int32_t>(std::min<int64_t>(distance, sizeof scratch));
    // A short read ends the skip without an exception, so a target past the end leaves the stream
    // where its data stopped.
    if (Read(scratch, want) < want) return;
    distance -= want;
  }
}

void EkStream::CopyTo(EkStream& target) {
  uint8_t chunk[4096];
  // A short read is not the end: sockets and filters deliver what they have.
  for (;;) {
    int32_t n = Read(chunk, sizeof chunk);
    if (n <= 0) return;
    target.Write(chunk, n);
  }
}

bool EkStream::ReadLine(EkString& line) {
  line.Clear();
  char buffer[256];
  int32_t result;
  // Long lines are joined from pieces of up to 255 bytes: 600 bytes arrive as 255, 255 and 90. A
  // line of exactly 255 bytes fills the buffer before its line feed is seen, and the next round
  // consumes that and adds nothing.
  do {
    result = ReadLineToBuffer(buffer, sizeof buffer);
    line.Append(buffer);
  } while (result == EkLineFull);
  // Both parts are needed: data that ends right after a full buffer gives EkLineNoData although
  // the line has text, and an empty line gives empty text with EkLineEnded.
  return !(line.IsEmpty() && result == EkLineNoData);
}

EkString EkStream::ReadLine() {
  EkString line;
  if (!ReadLine(line)) throw EkException(EkString(), EkTranslate("Could not load a line from stream."), EkErrStream);
  return line;
}

EkString EkStream::ToHexText(bool fromStart) {
  if (fromStart) Seek(0, EkSeekBegin);
  EkString text;
  uint8_t chunk[128];
  // Two digits for each of the chunk's 128 bytes.
  char16_t digits[256];
  for (;;) {
    int32_t n = Read(chunk, sizeof chunk);
    if (n <= 0) break;
    for (int32_t i = 0; i < n; ++i) {
      digits[2 * i] = static_cast<char16_t>(kHexDigits[chunk[i] >> 4]);
      digits[2 * i + 1] = static_cast<char16_t>(kHexDigits[chunk[i] & 15]);
    }
    text.Append(digits, 2 * n);
  }
  return text;
}

namespace {

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool IsUtf8(const std::string& bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = p[i];
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      // C0 and C1 end in the rejection below, since they could only encode code points under
      // U+0080 in overlong form.
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      // After E0, a second byte below A0 would be an overlong form of a code point under U+0800;
      // after ED, one above 9F would give a surrogate.
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      // F0 needs 90 or more to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // The length test comes first, so the bytes examined after it lie inside the text.
    if (i + length > n || p[i + 1] < low || p[i + 1] > high) return false;
    for (size_t k = 2; k < length; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// Needs bytes that IsUtf8 has accepted, because the lead byte alone decides how many bytes are
// taken.
void AppendUtf8(const std::string& bytes, size_t from, std::u16string& out) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t i = from; i < bytes.size();) {
    const uint8_t b = p[i];
    const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (p[i + k] & 0x3F);
    if (c >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its low ten bits 0x200
      // give DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
}

// The single-byte code page of texts that are neither UTF-8 nor UTF-16.
const uint16_t* Windows1252() {
  // The search runs once, on the first call; the result is null when the list has no such page.
  static const uint16_t* const table = [] {
    for (int32_t i = 0; i < kEkCodePageCount; ++i)
      if (std::strcmp(kEkCodePages[i].names[0], "windows-1252") == 0) return kEkCodePages[i].codePoints;
    return static_cast<const uint16_t*>(nullptr);
  }();
  return table;
}

}  // namespace

EkString EkStream::ReadAllText(bool rewind) {
  if (rewind) Seek(0, EkSeekBegin);
  // All bytes are gathered before decoding, since a single malformed sequence anywhere changes the
  // choice of encoding.
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const int32_t n = Read(chunk, sizeof chunk);
    if (n <= 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  std::u16string units;
  units.reserve(bytes.size());
  auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  // FF ^ 1 is FE and FE ^ 1 is FF, so one test matches both byte orders of the mark.
  if (bytes.size() >= 2 && (at(0) == 0xFF || at(0) == 0xFE) && at(1) == (at(0) ^ 0x01)) {
    const bool little = at(0) == 0xFF;
    // Starts behind the mark; an odd last byte has no partner and is left out.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units += static_cast<char16_t>(little ? at(i) | (at(i + 1) << 8) : (at(i) << 8) | at(i + 1));
  } else if (IsUtf8(bytes)) {
    const bool mark = bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF;
    AppendUtf8(bytes, mark ? 3 : 0, units);
  } else {
    const uint16_t* table = Windows1252();
    // The table begins at byte 0x80, so byte 0x85 reads entry 5. Lower bytes stand for themselves,
    // as do all bytes when there is no table.
    for (size_t i = 0; i < bytes.size(); ++i)
      units +=
          at(i) < 0x80 || table == nullptr ? static_cast<char16_t>(at(i)) : static_cast<char16_t>(table[at(i) - 0x80]);
  }
  std::u16string kept;
  kept.reserve(units.size());
  // Filtering comes after decoding, so the zero halves of UTF-16 units are not taken for zeros. A
  // carriage return and line feed pair shrinks to the line feed.
  for (const char16_t c : units) {
    if (c == 0)
      kept += u'\n';
    else if (c >= 32 || c == u'\t' || c == u'\n')
      kept += c;  // control characters other than tab and line feed are dropped
  }
  return EkString(kept.data(), static_cast<int32_t>(kept.size()));
}
