// Shortcut files (freedesktop desktop entries) and copies of files and
// directory trees.
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "os/ek_os_files.h"
#include "os/ek_os_process.h"
#include "os/ek_os_replace.h"
#include "os/ek_os_shell_link.h"

#include <string>

namespace {

[[noreturn]] void ThrowFileMessage(const char* message, const EkString& path, int32_t code) {
  throw EkException(EkString(), EkFormat(EkTranslate(EkString(message)), EkFileSystem::MessagePath(path)), code);
}

[[noreturn]] void ThrowCannotCreate(const EkString& path) {
  ThrowFileMessage("File \"{0}\" could not be created. Make sure there is no write-protected file already existing.",
                   path, EkErrOpen);
}

// Closes a runtime file handle when it goes out of scope.
struct FileHandle {
  ekos::FileObject* file = nullptr;
  ~FileHandle() { Close(); }
  // Flushes before closing, because buffered data may fail to reach the disk only at that point.
  // FileClose stands first in its && so that the file is closed even after a failed flush.
  // Clearing the pointer makes a later call, such as the destructor's, do nothing and return true.
  bool Close() {
    if (file == nullptr) return true;
    bool ok = ekos::FileFlush(file) && !ekos::FileError(file);
    ok = ekos::FileClose(file) && ok;
    file = nullptr;
    return ok;
  }
};

}  // namespace

// The extension is appended, never substituted: "menu/app.v2" gives "menu/app.v2.desktop". The
// target plays no part in the path.
EkString EkFileSystem::LinkFilePath(const EkString&, const EkString& linkPath) { return linkPath + ".desktop"; }

void EkFileSystem::CreateLink(EkString target, EkString linkPath, const EkString& arguments,
                              const EkString& description, const EkString& name, const EkString& icon) {
  ekos::DesktopEntry entry;
  entry.name = (name.IsEmpty() ? linkPath.FileName() : name).Utf8();
  entry.comment = description.Utf8();
  const EkString file = LinkFilePath(target, linkPath);
  std::string host;
  // An icon without a host path is left out, and the link is still made.
  if (!icon.IsEmpty() && ekos::HostPath(icon.Utf8(), &host)) entry.icon = host;
  // Text containing "://" is stored as a URL without an existence check, and the arguments are
  // ignored. Any other target must exist.
  if (target.Find("://") >= 0) {
    entry.url = target.Utf8();
  } else {
    if (target.IsEmpty() || !Exists(target))
      throw EkException(EkString(), EkFormat(EkTranslate("Could not resolve path {0}."), MessagePath(target)),
                        EkErrGeneral);
    const EkString absolute = MakeAbsolute(target);
    std::string host;
    if (!ekos::HostPath(absolute.Utf8(), &host))
      throw EkException(EkString(), EkFormat(EkTranslate("Could not resolve path {0}."), MessagePath(target)),
                        EkErrGeneral);
    if (ekos::IsExecutableFile(absolute.Utf8())) {
      entry.program = host;
      ekos::HostPath(absolute.FileDirectory().Utf8(), &entry.workingDirectory);
      // Arguments reach the entry only here; for a document or folder they are dropped.
      entry.arguments = ekos::SplitCommandLine(arguments.Utf8());
    } else {
      // A document or a folder is opened, never run.
      entry.program = "xdg-open";
      entry.arguments = {host};
    }
  }
  if (!ekos::WriteDesktopEntry(file.Utf8(), entry)) {
    // The error state is read before the message is translated and formatted, since that work
    // could replace it.
    const bool diskFull = ekos::IsDiskFullError(ekos::LastError());
    EkString errorText = EkSystem::LastErrorText();
    EkString text = EkFormat(EkTranslate("Could not create file link at \"{0}\" to \"{1}\"."), MessagePath(file),
                             target.Find("://") >= 0 ? target : MessagePath(target));
    if (!errorText.IsEmpty()) text.Append(u' ').Append(errorText);
    // The target was found: what failed is writing the link file.
    throw EkException(EkString(), text, diskFull ? EkErrStream : EkErrOpen);
  }
}

// Deletes every variant that exists, not just the first one found.
void EkFileSystem::DeleteLink(const EkString& linkPath) {
  bool any = false;
  for (const char* extension : {".desktop", ".lnk", ".url"}) {
    const EkString file = linkPath + extension;
    if (!Exists(file)) continue;
    Delete(file);
    any = true;
  }
  // When no variant exists, a missing link has the same outcome as Delete on any missing file.
  if (!any) Delete(linkPath + ".desktop");
}

void EkFileSystem::CopyFileStream(const EkString& source, const EkString& destination) {
  FileHandle in;
  in.file = ekos::FileOpen(source.Utf8(), "rb");
  if (in.file == nullptr) ThrowFileMessage("File \"{0}\" could not be open. Make sure it exists.", source, EkErrOpen);
  FileHandle out;
  // This mode empties an existing destination, so the source is opened first: if it cannot be
  // read, the destination stays untouched.
  out.file = ekos::FileOpen(destination.Utf8(), "w+b");
  if (out.file == nullptr) ThrowCannotCreate(destination);
  char block[4096];
  for (;;) {
    size_t n = ekos::FileRead(in.file, block, sizeof block);
    // A short block means either the end of the file or an error, and only the error flag tells
    // them apart. A file of 10000 bytes arrives as 4096, 4096 and 1808; one of 8192 needs a third
    // read that returns 0.
    if (n < sizeof block && ekos::FileError(in.file))
      ThrowFileMessage("Error reading from file \"{0}\".", source, EkErrStream);
    if (n > 0 && ekos::FileWrite(out.file, block, n) != n)
      ThrowFileMessage("Error writing to file \"{0}\". Probably disk full.", destination, EkErrStream);
    if (n < sizeof block) break;
  }
  // Closed by hand because the destructor discards the result, and a late write failure would go
  // unnoticed.
  if (!out.Close()) ThrowFileMessage("Error writing to file \"{0}\". Probably disk full.", destination, EkErrStream);
  in.Close();
}

// Calls itself for each listed name and ends at anything that is not a directory. A source that
// does not exist also takes the file branch, where opening it throws.
void EkFileSystem::CopyDirectoryTree(const EkString& source, const EkString& destination) {
  if (!DirectoryExists(source)) {
    CopyFileStream(source, destination);
    return;
  }
  // Created before the children are copied into it; an empty directory is therefore copied too.
  CreatePath(destination);
  EkList<EkString> names;
  ListFiles(true, true, source, source, false, names);
  for (const EkString& name : names)
    CopyDirectoryTree(EkString::CombinePath(source, name), EkString::CombinePath(destination, name));
}
