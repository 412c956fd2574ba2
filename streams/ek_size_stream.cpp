/*
 * Passes reads, writes and seeks through to a source stream, confined to a range of it. Reads and
 * writes clip their count to what is left and advance position with the source, while Seek sets
 * both again from start.
 */
#include "streams/ek_size_stream.h"

#include "core/ek_exception.h"

#include <algorithm>

EkSizeStream::EkSizeStream(EkStream* src, bool owns, bool canSeek, int64_t windowSize) {
  SetWindow(src, owns, canSeek, windowSize);
}

EkSizeStream::~EkSizeStream() { ReleaseSource(); }

void EkSizeStream::ReleaseSource() {
  EkStream* old = source;
  source = nullptr;
  if (ownsSource && old != nullptr) delete old;
  ownsSource = false;
}

void EkSizeStream::SetWindow(EkStream* src, bool owns, bool canSeek, int64_t windowSize) {
  // Passing the current source again keeps it alive even when it is owned; the window then
  // restarts at the source's present position.
  if (src != source) ReleaseSource();
  source = src;
  ownsSource = owns;
  seekable = canSeek;
  start = src != nullptr ? src->GetPosition() : 0;
  position = 0;
  size = windowSize < 0 ? 0 : windowSize;
}

void EkSizeStream::Write(const void* data, int32_t count) {
  if (count < 0) count = 0;
  // At position 90 of 100, a request for 25 bytes writes 10 and then throws, so the part that fits
  // is already in the source.
  int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size - position));
  if (n > 0) {
    source->Write(data, n);
    position += n;
  }
  if (n < count)
    throw EkException(EkString(), EkTranslate("The stream cannot be written, because its size is out of range."),
                      EkErrStream);
}

int32_t EkSizeStream::Read(void* buffer, int32_t count) {
  int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size - position));
  if (n <= 0) return 0;
  int32_t got = source->Read(buffer, n);
  // Advances by the bytes delivered, not those asked for, because the source may return fewer.
  if (got > 0) position += got;
  return got;
}

void EkSizeStream::Seek(int64_t offset, int32_t origin) {
  if (!seekable)
    throw EkException(EkString(), EkTranslate("Seeking operation is forbidden for the size-stream."), EkErrStream);
  int64_t target;
  switch (origin) {
    case EkSeekBegin: target = offset; break;
    case EkSeekCurrent: target = position + offset; break;
    case EkSeekEnd: target = size + offset; break;
    default: ThrowInvalidSeekOrigin();
  }
  // With a size of 100, -120 from the end lands at 0 and 130 from the beginning at 100.
  position = std::clamp<int64_t>(target, 0, size);
  source->Seek(start + position, EkSeekBegin);
}

void EkSizeStream::Flush() { source->Flush(); }
