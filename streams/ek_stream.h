// EkStream, the one abstraction for a sequence of bytes.
//
// A subclass overrides what its medium supports. The rest keeps a base
// behaviour: line reading, text writing, zero filling and forward seeking work
// through Read/Write/GetPosition/GetSize; every other service throws
// "Service \"<name>\" is not implemented." (code 1).
//
// Sizes and positions are signed 64-bit; Read/Write counts are signed 32-bit.
// Write writes everything or throws. Read returns the bytes delivered: fewer
// than asked only at the end of the data or when the medium has nothing more to
// give right now (sockets); 0 means nothing more.
#pragma once

#include "core/ek_object.h"
#include "core/ek_string.h"

#include <cstdint>

// Seek origins.
enum EkSeekOrigin : int32_t {
  EkSeekBegin = 0,
  EkSeekCurrent = 1,
  EkSeekEnd = 2,
};

// Results of EkStream::ReadLineToBuffer.
enum EkLineResult : int32_t {
  EkLineEnded = 0,   // a line (possibly empty) ended, or the data ended after some bytes
  EkLineFull = 1,    // the buffer is full; the line goes on
  EkLineNoData = 2,  // the data ended before any byte of this call
};

class EkStream : public EkObject {
 public:
  ~EkStream() override = default;

  // The stream a filter or window works on (not owned by the caller).
  virtual EkStream* GetSubStream();
  virtual void Write(const void* data, int32_t count);
  // Writes count zero bytes through Write, at most 1024 per call.
  virtual void WriteZeros(int64_t count);
  virtual int32_t Read(void* buffer, int32_t count);
  // Reads one line into buffer (capacity counts the terminating zero); returns
  // an EkLineResult. Carriage returns are skipped; a line feed or zero byte ends
  // the line and is consumed.
  virtual int32_t ReadLineToBuffer(char* buffer, int32_t capacity);
  // The UTF-8 bytes of the text, no terminator and no byte-order mark.
  virtual void WriteText(const EkString& text);
  // WriteText, then one line feed byte.
  virtual void WriteLine(const EkString& text);
  // Base: forward-only, by reading and discarding.
  virtual void Seek(int64_t offset, int32_t origin);
  virtual int64_t GetPosition();
  virtual void Flush();
  virtual bool IsEnd();
  virtual void Truncate();
  virtual int64_t GetSize();
  virtual bool IsOpen();

  // Copies the rest of this stream into target, until this stream reports its end.
  void CopyTo(EkStream& target);
  // One text line (bytes widened); false only at the end of the data with nothing read.
  bool ReadLine(EkString& line);
  // The same; the end of the data throws "Could not load a line from stream." (256).
  EkString ReadLine();
  // The rest of the stream (all of it when fromStart) as upper-case hex digits.
  EkString ToHexText(bool fromStart);
  // The whole rest of the stream (from position 0 when rewind) as text:
  // UTF-16 after its byte-order mark (either order), else UTF-8 when the bytes
  // are well-formed UTF-8 (a leading byte-order mark dropped), else
  // Windows-1252. Zeros become line feeds; control characters other than tab
  // and line feed are dropped.
  EkString ReadAllText(bool rewind);

  // One Read that must deliver all count bytes (none when count <= 0); fewer
  // throw the read error below.
  void ReadExactly(void* buffer, int32_t count);
  // "Could not read required data from stream." (256).
  [[noreturn]] static void ThrowReadError();
  // "Service \"<service>\" is not implemented." (1).
  [[noreturn]] static void ThrowNotImplemented(const char* service);
  // "Invalid seek origin." (2, not translated).
  [[noreturn]] static void ThrowInvalidSeekOrigin();
};
