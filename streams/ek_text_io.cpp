#include "streams/ek_text_io.h"

#include "core/ek_memory.h"

EkTextReader::EkTextReader(EkStream* stream, const EkString& encoding, int32_t bufferSize)
    : stream_(stream), bytes_(stream), codec_(&EkEncoding::FindCodec(encoding)) {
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

bool EkTextReader::ReadLine(EkString& line) {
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
  char16_t stage[256];
  for (;;) {
    if (reader_.position >= reader_.count && !reader_.Refill()) return !line.IsEmpty();
    const uint8_t* bytes = reader_.buffer.data;
    int32_t i = reader_.position;
    const int32_t end = reader_.count;
    int32_t staged = 0;
    for (; i < end; ++i) {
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
      if (staged == 256) {
        line.Append(stage, staged);
        staged = 0;
      }
    }
    line.Append(stage, staged);
    reader_.position = i;
  }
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
