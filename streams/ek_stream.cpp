#include "streams/ek_stream.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"

#include <algorithm>
#include <cstring>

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
  while (count > 0) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, 1024));
    Write(zeros, n);
    count -= n;
  }
}

int32_t EkStream::ReadLineToBuffer(char* buffer, int32_t capacity) {
  if (capacity <= 1) {
    if (capacity == 1) buffer[0] = 0;
    return EkLineFull;
  }
  int32_t result = EkLineNoData;
  int32_t stored = 0;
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
  do {
    result = ReadLineToBuffer(buffer, sizeof buffer);
    line.Append(buffer);
  } while (result == EkLineFull);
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

EkString EkStream::ReadAllText(bool rewind) {
  if (rewind) Seek(0, EkSeekBegin);
  EkString text;
  uint8_t chunk[256];
  char16_t units[256];
  for (;;) {
    int32_t n = Read(chunk, sizeof chunk);
    if (n <= 0) break;
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
      uint8_t b = chunk[i];
      if (b == 0) {
        units[kept++] = u'\n';
      } else if (b < 32 && b != '\t' && b != '\n') {
        continue;  // control characters other than tab and line feed are dropped
      } else {
        units[kept++] = static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(b)));
      }
    }
    text.Append(units, kept);
  }
  return text;
}
