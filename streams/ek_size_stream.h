// EkSizeStream, a fixed window onto a source stream.
//
// The window shows `size` bytes of the source starting at `start`, the source's
// position when the window was made. Reading does not seek the source: it relies
// on the source standing at start + position, which holds as long as nobody else
// moves the source between window operations. Subclasses (payload, library
// entries) may fill the fields themselves.
#pragma once

#include "streams/ek_stream.h"

class EkSizeStream : public EkStream {
 public:
  EkSizeStream() = default;
  // A window of `size` bytes from the source's current position.
  EkSizeStream(EkStream* source, bool ownsSource, bool seekable, int64_t size);
  EkSizeStream(const EkSizeStream&) = delete;
  EkSizeStream& operator=(const EkSizeStream&) = delete;
  // Deletes the source when it is owned.
  ~EkSizeStream() override;

  // Sets the fields as the constructor does (an owned earlier source is deleted).
  void SetWindow(EkStream* source, bool ownsSource, bool seekable, int64_t size);

  EkStream* GetSubStream() override { return source; }
  // Writes at most size - position bytes; throws when the rest does not fit.
  void Write(const void* data, int32_t count) override;
  int32_t Read(void* buffer, int32_t count) override;
  void Seek(int64_t offset, int32_t origin) override;
  int64_t GetPosition() override { return position; }
  void Flush() override;
  bool IsEnd() override { return position == size; }
  int64_t GetSize() override { return size; }
  bool IsOpen() override { return source != nullptr; }

  EkStream* source = nullptr;
  bool ownsSource = false;
  bool seekable = false;
  int64_t start = 0;     // source position of the window's first byte
  int64_t position = 0;  // 0 .. size
  int64_t size = 0;

 protected:
  void ReleaseSource();
};
