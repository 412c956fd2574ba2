/*
 * Turns logical paths into UTF-8 for the ekos layer, and the operations that throw do so through
 * ThrowFileError. That helper reads the last system error, so code that makes further system calls
 * between a failure and the throw has to save and restore the error. ListFiles and WalkTree both
 * recurse over EkFileFinder, which hands out admitted entries one at a time and holds its
 * directory open until it is exhausted or destroyed. DeleteTree is a WalkTree whose visitor
 * deletes, and it relies on content being visited before its directory.
 */
#include "core/ek_file_system.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "os/ek_os_files.h"
#include "os/ek_os_process.h"

#include <cerrno>

namespace {

std::string Host(const EkString& s) { return s.Utf8(); }
EkString FromHost(const std::string& s) { return EkString::FromUtf8(s); }

// The translated message filled with the paths (as messages show them), a
// blank and the last error's text.
template <class... Paths>
[[noreturn]] void ThrowFileError(const char* message, const Paths&... paths) {
  // Read before translating and formatting, since the calls made there could replace the last
  // error.
  EkString errorText = EkSystem::LastErrorText();
  EkString text = EkFormat(EkTranslate(EkString(message)), EkFileSystem::MessagePath(paths)...);
  if (!errorText.IsEmpty()) text.Append(u' ').Append(errorText);
  throw EkException(EkString(), text, EkErrGeneral);
}

// Matches exactly "C:", the form MakeAbsolute leaves for a drive; "C:/" does not match.
bool IsDrive(const EkString& path) { return path.Length() == 2 && path[1] == u':'; }

bool IsDirectoryNotLink(const EkString& path) {
  return EkFileSystem::DirectoryExists(path) && !ekos::IsSymbolicLink(Host(path));
}

}  // namespace

// ---- EkSystem

EkString EkSystem::LastErrorText() {
  std::string text = ekos::ErrorText(ekos::LastError());
  if (text.empty()) return EkString("No error description available.");
  return FromHost(text);
}

// ---- EkFileFinder

EkFileFinder::EkFileFinder(const EkString& path, bool directoriesWanted, bool filesWanted,
                           const EkFileFilterList* filters)
    : path_(path), directoriesWanted_(directoriesWanted), filesWanted_(filesWanted), filters_(filters) {
  // The drives come from drives_, so listing_ stays null here. With directories not wanted,
  // drives_ stays empty and the first Next returns false.
  if (path.IsEmpty()) {
    if (directoriesWanted) drives_ = ekos::LogicalDrives();
    return;
  }
  if (!EkFileSystem::IsAccessibleDirectory(path))
    ThrowFileError("Could not access path \"{0}\" to get file list.", path);
  listing_ = ekos::OpenDirectory(Host(path));
}

// Next sets listing_ to null after closing it, so a listing read to its end is not closed twice.
EkFileFinder::~EkFileFinder() { ekos::CloseDirectory(listing_); }

bool EkFileFinder::FiltersAdmit(const EkFileFilterList* filters, const EkString& fileName) {
  if (filters == nullptr) return true;
  for (const EkFileFilter* f : *filters)
    if (f->Admits(fileName)) return true;
  return false;
}

bool EkFileFinder::Accepts(const EkFileEntry& entry) const {
  // Filters are not asked about directories, so a recursive listing still reaches matching files
  // below a directory whose own name matches no filter.
  if (entry.directory) return directoriesWanted_;
  if (!filesWanted_) return false;
  return FiltersAdmit(filters_, entry.name);
}

bool EkFileFinder::Next(EkFileEntry& entry) {
  if (path_.IsEmpty()) {
    if (nextDrive_ >= drives_.size()) return false;
    entry.name = FromHost(drives_[nextDrive_++]);
    entry.directory = true;
    return true;
  }
  if (listing_ == nullptr) return false;
  ekos::DirectoryEntry e;
  while (ekos::NextEntry(listing_, &e)) {
    // Tested before Accepts, so with linksInDrive_ on, a link leaving the drive is dropped whether
    // it leads to a file or a directory.
    if (e.link && linksInDrive_ && !ekos::LinkStaysInDrive(Host(EkString::CombinePath(path_, FromHost(e.name)))))
      continue;
    EkFileEntry candidate;
    candidate.name = FromHost(e.name);
    candidate.directory = e.directory;
    if (Accepts(candidate)) {
      entry = candidate;
      return true;
    }
  }
  // Closes at the end instead of waiting for the destructor; the null makes later calls return
  // false at once. The caller's entry keeps its last value.
  ekos::CloseDirectory(listing_);
  listing_ = nullptr;
  return false;
}

// ---- EkFileSystem: paths

EkString EkFileSystem::GetSystemPath(Folder kind) {
  std::string folder;
  // When the system names no folder, Temp falls back to "temp" under System and Documents to
  // UserDocuments. Neither of those has a fallback of its own, so the recursion ends after one
  // step, in a path or in the exception.
  if (ekos::StandardFolder(static_cast<int32_t>(kind), &folder)) return MakeAbsolute(FromHost(folder));
  if (kind == Folder::Temp) return EkString::CombinePath(GetSystemPath(Folder::System), "temp");
  if (kind == Folder::Documents) return GetSystemPath(Folder::UserDocuments);
  ThrowFileError("Could not retrieve system path.");
}

// With the current directory "C:/Work", "docs\a\" becomes "C:/Work/docs/a", while "\docs" becomes
// "C:/docs". A lone "/" becomes "C:/" and then "C:", the two-character drive form that IsDrive
// expects.
EkString EkFileSystem::MakeAbsolute(const EkString& path) {
  if (path.IsEmpty()) return path;
  EkString out = path;
  if (path[0] == u'/' || path[0] == u'\\')
    out = EkString("C:") + path;
  else if (path.Length() < 2 || path[1] != u':')
    out = CurrentDirectory() + "/" + path;
  out.ReplaceChar(u'\\', EkString("/"));
  if (out[out.Length() - 1] == u'/') out.Delete(out.Length() - 1, 1);
  return out;
}

EkString EkFileSystem::DisplayPath(const EkString& logical) { return FromHost(ekos::DisplayPath(logical.Utf8())); }

EkString EkFileSystem::MessagePath(const EkString& path) {
  return path.Length() >= 2 && path[1] == u':' ? DisplayPath(path) : path;
}

EkString EkFileSystem::FromTypedPath(const EkString& typed) {
  std::string logical;
  return ekos::LogicalFromTyped(typed.Utf8(), &logical) ? FromHost(logical) : typed;
}

EkString EkFileSystem::CurrentDirectory() {
  EkString dir = FromHost(ekos::CurrentDirectory());
  dir.ReplaceChar(u'\\', EkString("/"));
  // Dropping the slash lets MakeAbsolute join with "/" without doubling it, also when the current
  // directory is a drive root.
  if (!dir.IsEmpty() && dir[dir.Length() - 1] == u'/') dir.Delete(dir.Length() - 1, 1);
  return dir;
}

void EkFileSystem::SetCurrentDirectory(const EkString& path) { ekos::SetCurrentDirectory(Host(path)); }

bool EkFileSystem::Exists(const EkString& path) {
  if (path.IsEmpty()) return true;
  uint32_t attributes;
  return ekos::GetAttributes(Host(path), &attributes);
}

bool EkFileSystem::DirectoryExists(const EkString& path) {
  if (path.IsEmpty() || IsDrive(path)) return true;
  uint32_t attributes;
  return ekos::GetAttributes(Host(path), &attributes) && (attributes & ekos::kAttrDirectory) != 0;
}

bool EkFileSystem::IsAccessibleDirectory(const EkString& path) {
  if (path.IsEmpty()) return true;
  // A path without a drive is judged by the current directory's drive. The 0x7F test below keeps
  // the narrowing to char from turning another character into a drive letter.
  char16_t drive = path.Length() >= 2 && path[1] == u':' ? path[0] : CurrentDirectory()[0];
  if (drive > 0x7F || !ekos::DriveAccessible(static_cast<char>(drive))) return false;
  uint32_t attributes;
  return ekos::GetAttributes(Host(path), &attributes) && (attributes & ekos::kAttrDirectory) != 0;
}

// ---- Listing

namespace {

// The settings that stay the same through one recursive listing; the pointers are borrowed from
// the ListFiles caller, and filters and check may be null.
struct ListContext {
  bool directoriesWanted;
  bool filesWanted;
  bool recursive;
  EkList<EkString>* out;
  const EkFileFilterList* filters;
  EkFileSystem::DirectoryCheck* check;
  bool linksInDrive;
};

// directory is the path that gets opened and prefix the text that gets reported; both grow by the
// same entry name at each level. Listing "C:/App/data" against base "C:/App" opens the first but
// reports names under "data".
void ListDirectory(const ListContext& c, const EkString& directory, const EkString& prefix) {
  if (c.check != nullptr && !c.check->Accept(directory)) return;
  // A recursive listing needs the directories to descend into even when the caller wants only
  // files, so the finder returns them and the loop decides whether to report them.
  EkFileFinder finder(directory, c.recursive || c.directoriesWanted, c.filesWanted, c.filters);
  finder.KeepLinksInDrive(c.linksInDrive);
  EkFileEntry entry;
  while (finder.Next(entry)) {
    EkString reported = EkString::CombinePath(prefix, entry.name);
    if (entry.directory) {
      if (c.directoriesWanted) c.out->Add(reported);
      if (c.recursive) {
        EkString sub = EkString::CombinePath(directory, entry.name);
        // Under the empty path the entries are drives, which are entered without the link test.
        // Elsewhere, skipping links keeps a link to a parent directory from causing endless
        // recursion.
        if (directory.IsEmpty() || !ekos::IsSymbolicLink(Host(sub))) ListDirectory(c, sub, reported);
      }
    } else {
      c.out->Add(reported);
    }
  }
}

}  // namespace

void EkFileSystem::ListFiles(bool directoriesWanted, bool filesWanted, const EkString& base, const EkString& path,
                             bool recursive, EkList<EkString>& out, const EkFileFilterList* filters,
                             DirectoryCheck* check, bool linksInDrive) {
  EkString absolute = MakeAbsolute(path);
  EkString prefix = base.IsEmpty() ? absolute : EkString::RelativePath(absolute, MakeAbsolute(base));
  if (DirectoryExists(absolute)) {
    ListContext c{directoriesWanted, filesWanted, recursive, &out, filters, check, linksInDrive};
    ListDirectory(c, absolute, prefix);
    // Sorts everything in out, including entries that were there before the call. A recursive
    // result stays unsorted because sorting could part a directory from its content.
    if (!recursive) out.Sort();
  } else if (filesWanted && Exists(absolute) && EkFileFinder::FiltersAdmit(filters, absolute)) {
    out.Add(prefix);
  }
}

// ---- Running programs

bool EkFileSystem::IsSystem64Bit() { return ekos::IsSystem64Bit(); }

// A -1 from SpawnProgram means the program was not started, and only then is the path tried as a
// document. The opener receives no arguments, so they are lost on that route.
int32_t EkFileSystem::Execute(const EkString& program, const EkList<EkString>* arguments, const EkString& directory,
                              bool wait) {
  std::vector<std::string> argv;
  if (arguments != nullptr)
    for (const EkString& a : *arguments) argv.push_back(Host(a));
  int32_t result = ekos::SpawnProgram(Host(program), argv, Host(directory), wait);
  if (result != -1) return result;
  result = ekos::ShellOpen(Host(program), Host(directory), wait);
  if (result == -1) ThrowFileError("Could not execute file \"{0}\".", program);
  return result;
}

// ---- Creating, renaming, deleting

bool EkFileSystem::CreateDirectoryLevel(const EkString& path, int32_t mode) {
  if (DirectoryExists(path)) return false;
  // A negative mode selects the overload without permission bits, leaving them to the umask.
  if (mode < 0 ? ekos::CreateDirectory(Host(path)) : ekos::CreateDirectory(Host(path), static_cast<unsigned>(mode)))
    return true;
  // The look that follows would put its own error in place of the cause.
  const int cause = ekos::LastError();
  // Another process may have made the directory since the first test; that counts as existing, not
  // as a failure.
  if (DirectoryExists(path)) return false;
  ekos::SetLastError(cause);
  ThrowFileError("Could not create path \"{0}\".", path);
}

void EkFileSystem::CreatePath(const EkString& path, int32_t mode) {
  if (DirectoryExists(path)) return;
  // For "C:/a/b" this tries "C:" and "C:/a", and the call after the loop makes "C:/a/b". A leading
  // "/" yields the empty path first, which counts as existing and is passed over.
  for (int32_t p = path.IndexOf(u'/'); p >= 0; p = path.IndexOf(u'/', p + 1))
    CreateDirectoryLevel(path.Mid(0, p), mode);
  CreateDirectoryLevel(path, mode);
  if (!DirectoryExists(path)) ThrowFileError("Could not create path \"{0}\".", path);
}

void EkFileSystem::RequireWritableDirectory(const EkString& path) {
  if (ekos::MayMakeDirectory(Host(path))) return;
  // DirectoryExists only picks the message but may change the last error, so the cause is kept
  // across it.
  const int cause = ekos::LastError();
  const bool exists = DirectoryExists(path);
  ekos::SetLastError(cause);
  ThrowFileError(exists ? "Could not write to directory \"{0}\"." : "Could not create path \"{0}\".", path);
}

void EkFileSystem::Rename(const EkString& from, const EkString& to) {
  // Exact code units: "a" to "á" or "A" is a real rename.
  if (from == to) return;
  if (!ekos::MoveFile(Host(from), Host(to))) ThrowFileError("Could not rename file \"{0}\" to \"{1}\".", from, to);
}

void EkFileSystem::Delete(const EkString& path) {
  std::string host = Host(path);
  // The result is ignored; if the attributes cannot be changed, DeleteFile decides whether the
  // deletion fails.
  ekos::SetAttributes(host, 0);
  if (!ekos::DeleteFile(host)) ThrowFileError("Could not delete file \"{0}\".", path);
}

void EkFileSystem::RemoveDirectory(const EkString& path) {
  if (!ekos::RemoveDirectory(Host(path))) ThrowFileError("Could not remove directory \"{0}\".", path);
}

void EkFileSystem::WalkTree(const EkString& path, TreeVisitor visitor, void* context, bool keepRoot) {
  // A root that is a file or a link is visited even with keepRoot, which spares only a real
  // directory.
  if (!IsDirectoryNotLink(path)) {
    visitor(path, context, false);
    return;
  }
  {
    EkFileFinder finder(path, true, true, nullptr);
    EkFileEntry entry;
    while (finder.Next(entry)) {
      EkString full = EkString::CombinePath(path, entry.name);
      // The link test keeps the walk inside the tree: deleting removes a link itself and leaves
      // what it points to. Subdirectories pass keepRoot as false, so only the topmost directory
      // can be spared.
      if (entry.directory && !ekos::IsSymbolicLink(Host(full)))
        WalkTree(full, visitor, context, false);
      else
        visitor(full, context, false);
    }
  }
  if (!keepRoot) visitor(path, context, true);
}

void EkFileSystem::DeleteTree(const EkString& path, bool keepRoot) {
  // Never the whole computer or a whole drive, whatever a setting says.
  std::string resolved;
  // The resolved path is measured instead of the given text; two characters or fewer leave nothing
  // beyond a drive such as "C:".
  if (path.IsEmpty() || !ekos::ResolveLogical(Host(path), &resolved) || resolved.size() <= 2) {
    // Gives the message a permission error in place of whatever error was left from earlier calls.
    ekos::SetLastError(EPERM);
    ThrowFileError("Could not delete file \"{0}\".", path);
  }
  WalkTree(path, DeleteTreeEntry, nullptr, keepRoot);
}

// WalkTree hands over a directory after its content, so it should be empty when RemoveDirectory
// gets it. An exception from either call ends the walk, and what was already deleted stays
// deleted.
void EkFileSystem::DeleteTreeEntry(const EkString& path, void* /*context*/, bool isDirectory) {
  if (isDirectory)
    RemoveDirectory(path);
  else
    Delete(path);
}
