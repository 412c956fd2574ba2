/*
 * Reads and writes files through runtime handles, and writes whole files so that a reader of the
 * path meets the old or the new content. One handle sits in both read_ and write_, and most
 * methods call CheckOpen first, so use after Close ends in an exception and not in a null handle.
 * Release does the closing: Close turns its result into an exception, Abandon drops it.
 * WriteReplacing builds on this by filling a file beside the target and renaming it last. The
 * console stream reuses the class with the process's standard handles, which it must never close.
 */
#include "streams/ek_file_stream.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "os/ek_os_files.h"
#include "os/ek_os_module.h"
#include "os/ek_os_replace.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

const char kCannotCreate[] =
    "File \"{0}\" could not be created. Make sure there is no write-protected file already existing.";
const char kWriteError[] = "Error writing to file \"{0}\". Probably disk full.";

// The fixed text is translated before the path goes in, so the lookup sees the text with its {0}
// still in place.
[[noreturn]] void ThrowWithPath(const char* message, const EkString& path, int32_t code) {
  throw EkException(EkString(), EkFormat(EkTranslate(EkString(message)), EkFileSystem::MessagePath(path)), code);
}

}  // namespace

EkStdFileStream::EkStdFileStream() = default;

EkStdFileStream::EkStdFileStream(const EkString& path, int32_t flags) { Open(path, flags); }

// Abandon and not Close, because an exception leaving a destructor ends the program. A caller that
// needs to know whether the data was written must call Close itself.
EkStdFileStream::~EkStdFileStream() { Abandon(); }

void EkStdFileStream::Open(const EkString& path, int32_t flags) {
  Close();
  // Stored before the attempt, so the messages below name the new path and a later Open with an
  // empty path tries it again.
  if (!path.IsEmpty()) path_ = path;
  if (!path_.IsEmpty()) {
    // Flags with neither EkFileRead nor EkFileWrite give no mode, so no open is tried and one of
    // the throws below is reached.
    const char* mode = (flags & EkFileWrite) != 0  ? ((flags & EkFileCreate) != 0 ? "w+b" : "r+b")
                       : (flags & EkFileRead) != 0 ? "rb"
                                                   : nullptr;
    // All three flags are needed (2 + 4 + 8 = 14); EkFileTemporary without the other two is
    // ignored.
    const bool temporary =
        (flags & (EkFileWrite | EkFileCreate | EkFileTemporary)) == (EkFileWrite | EkFileCreate | EkFileTemporary);
    // Used for temporary files only. EkFilePrivate wins when EkFileExecutable is set too.
    const unsigned fileMode = (flags & EkFilePrivate) != 0 ? 0600 : (flags & EkFileExecutable) != 0 ? 0755 : 0666;
    ekos::FileObject* file = temporary         ? ekos::FileCreateTemporary(path_.Utf8(), fileMode)
                             : mode != nullptr ? ekos::FileOpen(path_.Utf8(), mode)
                                               : nullptr;
    if (file != nullptr) {
      read_ = write_ = file;
      writable_ = (flags & EkFileWrite) != 0;
      // Must follow the handle assignment, since GetSize itself calls CheckOpen.
      sizeAtOpen_ = GetSize();
      return;
    }
  }
  if ((flags & EkFileCreate) != 0) ThrowWithPath(kCannotCreate, path_, EkErrOpen);
  ThrowWithPath("File \"{0}\" could not be open. Make sure it exists.", path_, EkErrOpen);
}

void EkStdFileStream::OpenForAppend(const EkString& path) {
  try {
    // Without EkFileCreate the mode is "r+b", which keeps the content and fails for a missing
    // file; the handler then creates it.
    Open(path, EkFileWrite);
    Seek(0, EkSeekEnd);
  } catch (const EkException&) {
    Open(path, EkFileWrite | EkFileCreate);
  }
}

bool EkStdFileStream::Release() {
  bool ok = true;
  if (read_ != nullptr) ok = ekos::FileClose(read_);
  // A shared handle is closed once. FileClose stands before "&& ok" so that a failed first close
  // cannot skip the second.
  if (write_ != nullptr && write_ != read_) ok = ekos::FileClose(write_) && ok;
  read_ = write_ = nullptr;
  // A failed close matters only where data may have been waiting to be written; for a stream
  // opened for reading it counts as success.
  bool written = ok || !writable_;
  writable_ = false;
  return written;
}

void EkStdFileStream::Close() {
  if (!Release()) ThrowWithPath(kWriteError, path_, EkErrStream);
}

void EkStdFileStream::Abandon() { Release(); }

void EkStdFileStream::CheckOpen() {
  if (read_ == nullptr && write_ == nullptr)
    throw EkException(EkString(), EkTranslate("File stream is not initialized."), EkErrNotInitialized);
}

void EkStdFileStream::Write(const void* data, int32_t count) {
  CheckOpen();
  const auto* p = static_cast<const uint8_t*>(data);
  // FileWrite may take only part of the data, so the loop goes on from where it stopped; zero
  // bytes taken means failure.
  while (count > 0) {
    size_t n = ekos::FileWrite(write_, p, static_cast<size_t>(count));
    if (n == 0) ThrowWithPath(kWriteError, path_, EkErrStream);
    p += n;
    count -= static_cast<int32_t>(n);
  }
}

int32_t EkStdFileStream::Read(void* buffer, int32_t count) {
  CheckOpen();
  if (count <= 0) return 0;
  size_t n = ekos::FileRead(read_, buffer, static_cast<size_t>(count));
  // A short count at the end of the file is a normal result; only a short count with the error
  // state set throws.
  if (n < static_cast<size_t>(count) && !ekos::FileEof(read_) && ekos::FileError(read_))
    ThrowWithPath("Error reading from file \"{0}\".", path_, EkErrStream);
  return static_cast<int32_t>(n);
}

void EkStdFileStream::Seek(int64_t offset, int32_t origin) {
  CheckOpen();
  if (!ekos::FileSeek(read_, offset, origin))
    throw EkException(EkString(), EkTranslate("Could not perform file seek."), EkErrStream);
}

int64_t EkStdFileStream::GetPosition() {
  CheckOpen();
  return ekos::FileTell(read_);
}

void EkStdFileStream::Flush() {
  CheckOpen();
  if (!ekos::FileFlush(write_)) ThrowWithPath(kWriteError, path_, EkErrStream);
}

bool EkStdFileStream::IsEnd() {
  CheckOpen();
  // Growth does not move this end: a file opened with 100 bytes and written up to 150 still
  // reports the end from position 100 on.
  return GetPosition() >= sizeAtOpen_;
}

void EkStdFileStream::Truncate() {
  CheckOpen();
  if (!ekos::FileTruncateHere(write_)) ThrowWithPath(kWriteError, path_, EkErrStream);
}

int64_t EkStdFileStream::GetSize() {
  CheckOpen();
  int64_t position = GetPosition();
  Seek(0, EkSeekEnd);
  int64_t size = GetPosition();
  Seek(position, EkSeekBegin);
  return size;
}

bool EkOpenNamingCause(const std::function<void()>& open,
                       const std::function<void(const EkException& exception, int error)>& failed) {
  ekos::SetLastError(0);
  try {
    open();
    return true;
  } catch (const EkException& e) {
    // An exception thrown by failed passes to the caller, and false is then not returned.
    failed(e, ekos::LastError());
  }
  return false;
}

// ---- Whole files

namespace {

// mode: the permission bits, or -1 for those the flags and the umask give.
void WriteReplacing(const EkString& path, const void* data, int64_t size, int32_t flags, int64_t mode) {
  EkString partial = path + ".ekpart";
  EkStdFileStream file;
  try {
    file.Open(partial, EkFileWrite | EkFileCreate | EkFileTemporary | flags);
  } catch (const EkException&) {
    ThrowWithPath(kCannotCreate, path, EkErrOpen);
  }
  try {
    const auto* p = static_cast<const uint8_t*>(data);
    for (int64_t done = 0; done < size;) {
      // Write takes a 32-bit count, so a 64-bit size goes out in pieces of at most 1 MiB: 2.5 MiB
      // becomes 1048576, 1048576 and 524288 bytes.
      int32_t n = static_cast<int32_t>(std::min<int64_t>(size - done, 1 << 20));
      file.Write(p + done, n);
      done += n;
    }
    // Closed inside the try, because buffered data may fail to reach the disk only now, and the
    // target must not be replaced then.
    file.Close();
  } catch (const EkException&) {
    file.Abandon();
    ekos::DeleteFile(partial.Utf8());
    ThrowWithPath(kWriteError, path, EkErrStream);
  }
  // The permissions come first, so the file never stands under its final name with the wrong mode;
  // if setting them fails, ReplaceFile is not called.
  if ((mode >= 0 && !ekos::SetPermissions(partial.Utf8(), static_cast<uint32_t>(mode))) ||
      !ekos::ReplaceFile(partial.Utf8(), path.Utf8())) {
    ekos::DeleteFile(partial.Utf8());
    ThrowWithPath(kCannotCreate, path, EkErrOpen);
  }
}

}  // namespace

void EkWriteFileReplacing(const EkString& path, const void* data, int64_t size, bool executable) {
  WriteReplacing(path, data, size, executable ? EkFileExecutable : 0, -1);
}

void EkWriteFileWithMode(const EkString& path, const void* data, int64_t size, uint32_t mode) {
  // The unsigned mode widens to a 64-bit value that cannot be negative, so it never looks like the
  // -1 for "no mode given".
  WriteReplacing(path, data, size, EkFilePrivate, mode);
}

// ---- Console

EkConsoleStream::EkConsoleStream() {
  read_ = ekos::StandardInput();
  write_ = ekos::StandardOutput();
}

// Runs before the base destructor, whose Abandon would otherwise close the process's standard
// input and output.
EkConsoleStream::~EkConsoleStream() { read_ = write_ = nullptr; }

void EkConsoleStream::Write(const void* data, int32_t count) {
  CheckOpen();
  const auto* p = static_cast<const uint8_t*>(data);
  for (int32_t i = 0; i < count; ++i) ekos::FilePutChar(write_, p[i]);
}

int32_t EkConsoleStream::Read(void* buffer, int32_t count) {
  CheckOpen();
  auto* p = static_cast<uint8_t*>(buffer);
  int32_t stored = 0;
  while (stored < count) {
    // Kept as int so that the byte 0xFF stays distinct from EOF.
    int c = ekos::FileGetChar(read_);
    if (c == EOF) break;
    p[stored++] = static_cast<uint8_t>(c);
  }
  return stored;
}

int32_t EkConsoleStream::ReadLineToBuffer(char* buffer, int32_t capacity) {
  CheckOpen();
  if (capacity == 1) buffer[0] = 0;
  if (!ekos::FileGetLine(read_, buffer, capacity)) return EkLineNoData;
  // "ab\r\n" is cut at the carriage return, after which the line feed lies beyond the terminator
  // and the next search finds nothing; "ab\n" is cut by the second search.
  if (char* cr = std::strrchr(buffer, '\r')) *cr = 0;
  if (char* lf = std::strrchr(buffer, '\n')) *lf = 0;
  return EkLineEnded;
}

void EkConsoleStream::WriteText(const EkString& text) {
  CheckOpen();
  std::string utf8 = text.Utf8();
  ekos::FilePutString(write_, utf8.c_str());
}

void EkConsoleStream::WriteLine(const EkString& text) {
  WriteText(text);
  ekos::FilePutString(write_, "\n");
}
