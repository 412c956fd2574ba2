// Shortcut files (".lnk" shell links, ".url" internet shortcuts) and copies of
// files and directory trees.
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "os/ek_os_files.h"
#include "os/ek_os_replace.h"
#include "os/ek_os_shell_link.h"

#include <string>

namespace {

[[noreturn]] void ThrowFileMessage(const char* message, const EkString& path, int32_t code) {
  throw EkException(EkString(), EkFormat(EkTranslate(EkString(message)), path), code);
}

[[noreturn]] void ThrowCannotCreate(const EkString& path) {
  ThrowFileMessage("File \"{0}\" could not be created. Make sure there is no write-protected file already existing.",
                   path, EkErrOpen);
}

// Closes a runtime file handle when it goes out of scope.
struct FileHandle {
  ekos::FileObject* file = nullptr;
  ~FileHandle() { Close(); }
  bool Close() {
    if (file == nullptr) return true;
    bool ok = ekos::FileFlush(file) && !ekos::FileError(file);
    ok = ekos::FileClose(file) && ok;
    file = nullptr;
    return ok;
  }
};

void WriteAll(FileHandle& out, const EkString& path, const std::string& bytes) {
  if (ekos::FileWrite(out.file, bytes.data(), bytes.size()) != bytes.size())
    ThrowFileMessage("Error writing to file \"{0}\". Probably disk full.", path, EkErrStream);
}

}  // namespace

EkString EkFileSystem::LinkFilePath(const EkString& target, const EkString& linkPath) {
  return linkPath + (target.Find("://") >= 0 ? ".url" : ".lnk");
}

void EkFileSystem::CreateLink(EkString target, EkString linkPath, const EkString& arguments,
                              const EkString& description) {
  linkPath = LinkFilePath(target, linkPath);
  if (target.Find("://") >= 0) {
    // Written beside the link and moved over it when complete.
    std::string partial = linkPath.Utf8() + ".ekpart";
    FileHandle out;
    out.file = ekos::FileOpen(partial, "w+b");
    if (out.file == nullptr) ThrowCannotCreate(linkPath);
    try {
      WriteAll(out, linkPath, "[InternetShortcut]\nURL=" + target.Utf8() + "\n");
      if (!out.Close()) ThrowFileMessage("Error writing to file \"{0}\". Probably disk full.", linkPath, EkErrStream);
      if (!ekos::ReplaceFile(partial, linkPath.Utf8())) ThrowCannotCreate(linkPath);
    } catch (const EkException&) {
      out.Close();
      ekos::DeleteFile(partial);
      throw;
    }
    return;
  }

  target.ReplaceChar(u'/', EkString("\\"));
  if (target.IsEmpty() || !Exists(target))
    throw EkException(EkString(), EkFormat(EkTranslate("Could not resolve path {0}."), target), EkErrGeneral);
  EkString absolute = MakeAbsolute(target);
  absolute.ReplaceChar(u'/', EkString("\\"));

  ekos::ShellLinkData link;
  link.target = absolute.ToU16();
  link.workingDirectory = absolute.FileDirectory().ToU16();
  link.arguments = arguments.ToU16();
  link.description = description.IsEmpty() ? link.target : description.ToU16();
  if (!ekos::WriteShellLink(linkPath.Utf8(), link)) {
    EkString errorText = EkSystem::LastErrorText();
    EkString text = EkFormat(EkTranslate("Could not create file link at \"{0}\" to \"{1}\"."), linkPath, target);
    if (!errorText.IsEmpty()) text.Append(u' ').Append(errorText);
    // The target was found: what failed is writing the link file.
    throw EkException(EkString(), text, EkErrStream);
  }
}

void EkFileSystem::DeleteLink(const EkString& linkPath) {
  EkString url = linkPath + ".url";
  if (Exists(url))
    Delete(url);
  else
    Delete(linkPath + ".lnk");
}

void EkFileSystem::CopyFileStream(const EkString& source, const EkString& destination) {
  FileHandle in;
  in.file = ekos::FileOpen(source.Utf8(), "rb");
  if (in.file == nullptr) ThrowFileMessage("File \"{0}\" could not be open. Make sure it exists.", source, EkErrOpen);
  FileHandle out;
  out.file = ekos::FileOpen(destination.Utf8(), "w+b");
  if (out.file == nullptr) ThrowCannotCreate(destination);
  char block[4096];
  for (;;) {
    size_t n = ekos::FileRead(in.file, block, sizeof block);
    if (n < sizeof block && ekos::FileError(in.file))
      ThrowFileMessage("Error reading from file \"{0}\".", source, EkErrStream);
    if (n > 0 && ekos::FileWrite(out.file, block, n) != n)
      ThrowFileMessage("Error writing to file \"{0}\". Probably disk full.", destination, EkErrStream);
    if (n < sizeof block) break;
  }
  if (!out.Close()) ThrowFileMessage("Error writing to file \"{0}\". Probably disk full.", destination, EkErrStream);
  in.Close();
}

void EkFileSystem::CopyDirectoryTree(const EkString& source, const EkString& destination) {
  if (!DirectoryExists(source)) {
    CopyFileStream(source, destination);
    return;
  }
  CreatePath(destination);
  EkList<EkString> names;
  ListFiles(true, true, source, source, false, names);
  for (const EkString& name : names)
    CopyDirectoryTree(EkString::CombinePath(source, name), EkString::CombinePath(destination, name));
}
