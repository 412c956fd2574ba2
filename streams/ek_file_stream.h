// EkStdFileStream, the stream over a file, and EkConsoleStream, the same class
// bound to the process's standard input and output.
//
// A file is opened by its logical path (os/ek_os_files.h) through a buffered
// runtime file handle with 64-bit positions; one handle serves reading and
// writing. Open flags: EkFileRead 1, EkFileWrite 2 (the file must exist),
// EkFileCreate 4 (with EkFileWrite: create or empty it). Modes: 2+4 "w+b",
// 2 "r+b", 1 "rb"; none of them fails.
#pragma once

#include "streams/ek_stream.h"

#include <cstdint>
#include <functional>

class EkException;

namespace ekos {
struct FileObject;
}

enum EkFileOpenFlags : int32_t {
  EkFileRead = 1,
  EkFileWrite = 2,
  EkFileCreate = 4,
  // With EkFileWrite | EkFileCreate: a temporary file, created exclusively and
  // never through a link at its name (a leftover there is removed first).
  EkFileTemporary = 8,
  // With EkFileTemporary: a program, created with mode 0755 less the umask.
  EkFileExecutable = 16,
  // With EkFileTemporary: created with mode 0600, for a caller that gives the
  // file its mode before it takes its name (no other user can open it first).
  EkFilePrivate = 32,
};

class EkStdFileStream : public EkStream {
 public:
  // A closed stream with an empty path.
  EkStdFileStream();
  // Constructs closed, then opens; a failure propagates.
  EkStdFileStream(const EkString& path, int32_t flags);
  EkStdFileStream(const EkStdFileStream&) = delete;
  EkStdFileStream& operator=(const EkStdFileStream&) = delete;
  ~EkStdFileStream() override;

  // Closes, then opens path (an empty path reopens the stored one). Throws
  // "File \"{0}\" could not be open. Make sure it exists." or, with
  // EkFileCreate, "File \"{0}\" could not be created. Make sure there is no
  // write-protected file already existing." (257); the new path stays.
  void Open(const EkString& path, int32_t flags);
  // Opens an existing file for writing at its end, or creates it.
  void OpenForAppend(const EkString& path);
  // Nothing for a closed stream; the path stays. For a stream opened for
  // writing, throws "Error writing to file \"{0}\". Probably disk full." (256)
  // when any of its data could not be written; the handle is closed anyway.
  void Close();
  // Closes without looking at the outcome: for a file that is given up.
  void Abandon();
  // "File stream is not initialized." (258) when no handle is set.
  void CheckOpen();
  const EkString& Path() const { return path_; }

  void Write(const void* data, int32_t count) override;
  // One read; short only at the end of the file.
  int32_t Read(void* buffer, int32_t count) override;
  // Beyond the end is allowed; a failed seek throws "Could not perform file seek." (256).
  void Seek(int64_t offset, int32_t origin) override;
  int64_t GetPosition() override;
  void Flush() override;
  // True at or beyond the size the file had when it was opened.
  bool IsEnd() override;
  // Cuts the file at the current position.
  void Truncate() override;
  // Keeps the position.
  int64_t GetSize() override;
  bool IsOpen() override { return read_ != nullptr || write_ != nullptr; }

 protected:
  EkString path_;
  ekos::FileObject* read_ = nullptr;
  ekos::FileObject* write_ = nullptr;
  int64_t sizeAtOpen_ = 0;

 private:
  // Closes; false when a written file could not be written completely.
  bool Release();
  bool writable_ = false;
};

// Writes size bytes as the file path through "<path>.ekpart" beside it, which
// replaces path only once it is completely written and closed, so path holds
// the old or the new content, never a part. Throws the file-creation message
// (257) or "Error writing to file \"{0}\". Probably disk full." (256), both
// naming path; no partial file is then left. An executable file gets its
// execute bits before it replaces path.
void EkWriteFileReplacing(const EkString& path, const void* data, int64_t size, bool executable = false);
// The same with the permission bits mode exactly, whatever the umask: the
// partial file is private until it has its mode.
void EkWriteFileWithMode(const EkString& path, const void* data, int64_t size, uint32_t mode);

// Runs open, which opens a file stream, with the thread's last system error
// cleared, so a failure can be told by its system cause and not only by the
// stream's fixed text. True when open returned; when it threw EkException,
// calls failed with it and the system's error code (0: none was set) inside
// the handler, so failed may rethrow it with "throw;", and returns false.
bool EkOpenNamingCause(const std::function<void()>& open,
                       const std::function<void(const EkException& exception, int error)>& failed);

class EkConsoleStream : public EkStdFileStream {
 public:
  // Standard input for reading, standard output for writing; never closed.
  EkConsoleStream();
  ~EkConsoleStream() override;

  // Byte by byte.
  void Write(const void* data, int32_t count) override;
  // Character by character until count bytes or the end of the input.
  int32_t Read(void* buffer, int32_t count) override;
  // One line of at most capacity - 1 bytes without its line end: 0, or 2 at
  // the end of the input. A longer line comes back in pieces.
  int32_t ReadLineToBuffer(char* buffer, int32_t capacity) override;
  // The text as UTF-8 up to its first zero character.
  void WriteText(const EkString& text) override;
  void WriteLine(const EkString& text) override;
};
