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
  return codec_->ReadText(reader_, line);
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
