// Encoded text reading and writing over a stream, through a codec.
#pragma once

#include "core/ek_codec.h"
#include "streams/ek_stream.h"

// Hands a stream's Read and Write to the codecs.
class EkStreamBytes final : public EkEncoding::ByteSource, public EkEncoding::ByteSink {
 public:
  explicit EkStreamBytes(EkStream* stream = nullptr) : stream(stream) {}
  // Throws the format error of EkTextReader once the stream delivers more than
  // `limit` bytes (when limit >= 0).
  int32_t ReadBytes(void* buffer, int32_t count) override;
  void WriteBytes(const void* data, int32_t count) override { stream->Write(data, count); }

  EkStream* stream;
  int64_t limit = -1;
  int64_t delivered = 0;
};

// Reads lines from a stream (not owned) in one encoding.
class EkTextReader {
 public:
  // Finds the codec, lets it read its header from the stream, then allocates a
  // buffer of bufferSize bytes (at least 1). When the stream states its size
  // (above 0) and position, no line reads past it: a source that delivers more
  // than it stated throws "Invalid file contents. The text is longer than its
  // source." (code 256) at the first buffer beyond, before a line grows further.
  EkTextReader(EkStream* stream, const EkString& encoding, int32_t bufferSize);
  EkTextReader(const EkTextReader&) = delete;
  EkTextReader& operator=(const EkTextReader&) = delete;
  ~EkTextReader();

  // One line without its line end; false only at the end of the data with
  // nothing read (and always after Reset). With skipBlanks, the spaces, tabs and
  // carriage returns that begin a UTF-8 line are left out (a reader that folds
  // blanks loses nothing).
  bool ReadLine(EkString& line, bool skipBlanks = false);
  // Detaches from the stream and the codec; the buffer stays.
  void Reset();
  const EkEncoding::Codec* GetCodec() const { return codec_; }
  // Decodes the lines that follow with another codec (an XML encoding declaration).
  void SetCodec(const EkEncoding::Codec& codec) { codec_ = &codec; }
  // Switches to codec from the unit at `units` of the line last read on, and
  // decodes the rest of that line with it into rest. Done (true) when that line
  // came through the UTF-8 path, is still held in the buffer and its first
  // units are ASCII; otherwise only the lines that follow change codec (false).
  bool SwitchCodecWithinLine(const EkEncoding::Codec& codec, int32_t units, EkString& rest);

 private:
  EkStream* stream_;
  EkStreamBytes bytes_;
  EkBufferedReader reader_;
  const EkEncoding::Codec* codec_;
  // Where the last line began in the buffer, and the refill count then; -1 when
  // it was not read by the UTF-8 path.
  int32_t lineStart_ = -1;
  int32_t lineRefills_ = 0;
};

// Writes text to a stream (not owned) in one encoding through a 1024-byte buffer.
class EkTextWriter {
 public:
  // Finds the codec and lets it write its header straight to the stream.
  EkTextWriter(EkStream* stream, const EkString& encoding);
  EkTextWriter(const EkTextWriter&) = delete;
  EkTextWriter& operator=(const EkTextWriter&) = delete;
  // Close, then frees the buffer. A write failure at this point is lost: call
  // Close first to see it.
  ~EkTextWriter();

  void WriteText(const EkString& text);
  void WriteLine(const EkString& text);
  // Writes the pending bytes to the stream and detaches; later writes do nothing.
  void Close();
  const EkEncoding::Codec* GetCodec() const { return codec_; }

 private:
  EkStream* stream_;
  EkStreamBytes bytes_;
  EkBufferedWriter writer_;
  const EkEncoding::Codec* codec_;
};
