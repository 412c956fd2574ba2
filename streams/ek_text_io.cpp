#include "streams/ek_text_io.h"

#include "core/ek_exception.h"
#include "core/ek_memory.h"

#include <cstring>
#include <emmintrin.h>

int32_t EkStreamBytes::ReadBytes(void* buffer, int32_t count) {
  const int32_t n = stream->Read(buffer, count);
  if (limit >= 0 && n > 0 && (delivered += n) > limit)
    throw EkException(EkString(),
                      EkTranslate("Invalid file contents. ") + EkTranslate("The text is longer than its source."),
                      EkErrStream);
  return n;
}

EkTextReader::EkTextReader(EkStream* stream, const EkString& encoding, int32_t bufferSize)
    : stream_(stream), bytes_(stream), codec_(&EkEncoding::FindCodec(encoding)) {
  // Streams that cannot tell their size or position (network, unpacking) read
  // unbounded; a size of 0 is taken as unknown too.
  try {
    const int64_t size = stream->GetSize();
    if (size > 0) {
      const int64_t position = stream->GetPosition();
      if (position >= 0 && position <= size) bytes_.limit = size - position;
    }
  } catch (const EkException&) {
  }
  codec_->ReadHeader(bytes_);
  reader_.source = &bytes_;
  reader_.buffer.Resize(bufferSize > 0 ? bufferSize : 1);
}

EkTextReader::~EkTextReader() {
  Reset();
  if (reader_.buffer.IsOwned() && reader_.buffer.data != nullptr) EkMemory::Free(reader_.buffer.data);
  reader_.buffer.data = nullptr;
  reader_.buffer.size = 0;
}

void EkTextReader::Reset() {
  stream_ = nullptr;
  bytes_.stream = nullptr;
  reader_.source = nullptr;
  codec_ = nullptr;
}

bool EkTextReader::ReadLine(EkString& line, bool skipBlanks) {
  lineStart_ = -1;
  if (codec_ == nullptr) {
    line.Clear();
    return false;
  }
  if (codec_ != &EkEncoding::UTF8()) return codec_->ReadText(reader_, line);
  // UTF-8: runs of ASCII are widened straight from the buffer into the line's
  // block (kept from the line before unless shared); the codec decodes the rest
  // of a line from its first other byte on. Carriage returns are skipped; a line
  // feed or a zero ends the line.
  if (line.ShareCount() == 1)
    line.Delete(0, line.Length());
  else
    line.Clear();
  char16_t stage[1024];
  const __m128i below = _mm_set1_epi8(14);  // signed: bytes 0x80 and up, and 0 to 13
  for (;;) {
    if (reader_.position >= reader_.count && !reader_.Refill()) return !line.IsEmpty();
    const uint8_t* bytes = reader_.buffer.data;
    int32_t i = reader_.position;
    const int32_t end = reader_.count;
    if (skipBlanks && line.IsEmpty()) {
      while (i < end && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r')) ++i;
      reader_.position = i;
      if (i == end) continue;
    }
    if (lineStart_ < 0 && line.IsEmpty()) {
      lineStart_ = i;
      lineRefills_ = reader_.refills;
      // A line whose end is in the buffer gets its block at once.
      if (const void* feed = std::memchr(bytes + i, '\n', static_cast<size_t>(end - i)))
        line.Reserve(static_cast<int32_t>(static_cast<const uint8_t*>(feed) - (bytes + i)) + 1);
    }
    int32_t staged = 0;
    for (; i < end; ++i) {
      // Sixteen plain bytes at a time are widened as they are.
      while (i + 16 <= end && staged + 16 <= 1024) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        if (_mm_movemask_epi8(_mm_cmplt_epi8(v, below)) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(stage + staged), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(stage + staged + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
        staged += 16;
        i += 16;
        if (staged == 1024) {
          line.Append(stage, staged);
          staged = 0;
        }
      }
      if (i >= end) break;
      uint8_t b = bytes[i];
      if (b >= 0x80 || b <= '\r') {
        if (b == '\r') continue;
        if (b == '\n' || b == 0) {
          line.Append(stage, staged);
          reader_.position = i + 1;
          return true;
        }
        if (b >= 0x80) {
          line.Append(stage, staged);
          reader_.position = i;
          EkString rest;
          const bool more = codec_->ReadText(reader_, rest);
          line.Append(rest);
          return more || !line.IsEmpty();
        }
      }
      stage[staged++] = b;
      if (staged == 1024) {
        line.Append(stage, staged);
        staged = 0;
      }
    }
    line.Append(stage, staged);
    reader_.position = i;
  }
}

bool EkTextReader::SwitchCodecWithinLine(const EkEncoding::Codec& codec, int32_t units, EkString& rest) {
  const int32_t start = lineStart_;
  lineStart_ = -1;
  if (codec_ == nullptr || &codec == codec_) return false;
  const bool held = start >= 0 && codec_ == &EkEncoding::UTF8() && lineRefills_ == reader_.refills;
  codec_ = &codec;
  if (!held) return false;
  // The units of the line so far are its bytes, less the carriage returns.
  const uint8_t* bytes = reader_.buffer.data;
  int32_t at = start;
  for (int32_t seen = 0; seen < units; ++at) {
    if (at >= reader_.position) return false;
    const uint8_t b = bytes[at];
    if (b >= 0x80 || b == 0 || b == '\n') return false;
    if (b != '\r') ++seen;
  }
  reader_.position = at;
  if (!codec.ReadText(reader_, rest)) rest.Clear();
  return true;
}

EkTextWriter::EkTextWriter(EkStream* stream, const EkString& encoding)
    : stream_(stream), bytes_(stream), codec_(&EkEncoding::FindCodec(encoding)) {
  codec_->WriteHeader(bytes_);
  writer_.target = &bytes_;
  writer_.buffer.Resize(1024);
}

EkTextWriter::~EkTextWriter() {
  try {
    Close();
  } catch (...) {
    // The pending bytes could not be written; destruction goes on.
  }
  writer_.Flush();
}

void EkTextWriter::WriteText(const EkString& text) {
  if (codec_ != nullptr) codec_->WriteText(writer_, text);
}

void EkTextWriter::WriteLine(const EkString& text) {
  if (codec_ != nullptr) codec_->WriteLine(writer_, text);
}

void EkTextWriter::Close() {
  if (codec_ == nullptr) return;
  int32_t pending = writer_.count;
  writer_.count = 0;
  EkStream* target = stream_;
  writer_.target = nullptr;
  stream_ = nullptr;
  bytes_.stream = nullptr;
  codec_ = nullptr;
  if (pending > 0 && target != nullptr) target->Write(writer_.buffer.data, pending);
}
