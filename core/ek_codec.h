// Text codecs: conversion between UTF-16 text and the bytes of one character
// encoding, for whole buffers and for lines read from / text written to a byte
// source through a buffered record.
//
// Codecs: "ascii" (sign-extended bytes; encoding folds accents), "utf8",
// "utf16" (little-endian, with the FF FE header) and 28 single-byte code pages.
// Malformed input is never a failure: broken UTF-8 gives U+0001, stray bytes and
// unencodable characters are dropped.
//
// The codecs know nothing of streams: the stream layer hands them a ByteSource
// or ByteSink (streams/ek_text_io.h adapts an EkStream).
#pragma once

#include "core/ek_string.h"

#include <cstdint>

namespace EkEncoding {

class ByteSource {
 public:
  // Up to count bytes; 0 at the end of the data.
  virtual int32_t ReadBytes(void* buffer, int32_t count) = 0;

 protected:
  ~ByteSource() = default;
};

class ByteSink {
 public:
  // Writes all bytes or throws.
  virtual void WriteBytes(const void* data, int32_t count) = 0;

 protected:
  ~ByteSink() = default;
};

}  // namespace EkEncoding

// {source, buffer, count of valid bytes, read position}. The buffer's memory is
// freed by the destructor unless it is not owned.
struct EkBufferedReader {
  EkEncoding::ByteSource* source = nullptr;
  EkBuffer buffer;
  int32_t count = 0;
  int32_t position = 0;
  int32_t refills = 0;  // successful ones: a reader can tell whether bytes it saw are still held

  // The next byte, refilling the buffer with one read of up to its capacity;
  // -1 when the source delivers nothing.
  int NextByte() {
    if (position >= count && !Refill()) return -1;
    return buffer.data[position++];
  }
  bool Refill();
};

// {target, buffer, count of pending bytes}.
struct EkBufferedWriter {
  EkEncoding::ByteSink* target = nullptr;
  EkBuffer buffer;
  int32_t count = 0;

  void Put(uint8_t byte) {
    if (count >= buffer.size) {
      WritePending();
      if (count >= buffer.size) return;  // no buffer or no target: nothing to write into
    }
    buffer.data[count++] = byte;
  }
  // Hands the pending bytes to the target (when there is one and bytes are pending).
  void WritePending();
  // WritePending, then frees the buffer memory (unless it is not owned).
  void Flush();
};

namespace EkEncoding {

class Codec {
 public:
  virtual EkString GetName() const = 0;
  virtual EkString Decode(const EkSharedBuffer& bytes) const = 0;
  // With terminate, one zero character's worth of bytes is appended.
  virtual EkSharedBuffer Encode(const EkString& text, bool terminate) const = 0;
  // The encoding's header at the start of a source; nothing for most codecs.
  virtual void ReadHeader(ByteSource& source) const;
  virtual void WriteHeader(ByteSink& sink) const;
  // One line without its line end: carriage returns are skipped, a line feed or
  // zero character ends the line. False only at the end of the data with
  // nothing read.
  virtual bool ReadText(EkBufferedReader& reader, EkString& line) const = 0;
  virtual void WriteText(EkBufferedWriter& writer, const EkString& text) const = 0;
  // WriteText, then one line feed.
  virtual void WriteLine(EkBufferedWriter& writer, const EkString& text) const;

 protected:
  ~Codec() = default;
};

const Codec& ASCII();
const Codec& UTF8();
const Codec& UTF16();

// "" gives ASCII; "utf8"/"utf-8" UTF-8; "utf16"/"utf-16" UTF-16; otherwise a
// code-page name or alias, without regard to case (and accents). Throws
// "No codec found for encoding <name>." (code 0).
const Codec& FindCodec(const EkString& name);

// Frees the tables the code pages build on demand: the name table of FindCodec
// and each code page's encode index. Safe at any time, from any thread:
// - the codecs themselves live for the whole run, so a reference from
//   FindCodec (held by a text reader or writer) stays valid;
// - a lookup or an encode after the release builds what it needs again;
// - an encode running meanwhile holds its own reference to the index it
//   started with, which is freed when the last such encode ends.
// The module's destructor calls it.
void ReleaseTables();
// For inspection: the code pages holding an encode index, plus one when the
// name table is built.
int32_t BuiltTables();

// "No more data in source stream." (code 256).
[[noreturn]] void SourceExhausted();

}  // namespace EkEncoding

// Generated single-byte code pages (core/ek_codepages.cpp, tools/gen_codepages.py).
struct EkCodePageData {
  const char* names[7];      // name, aliases, then null entries
  uint16_t codePoints[128];  // bytes 0x80..0xFF; U+FFFD where undefined
};
extern const EkCodePageData kEkCodePages[];
extern const int32_t kEkCodePageCount;
