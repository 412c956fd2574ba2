// EkFileSystem, the static file-system operations, EkFileFinder, the directory
// enumerator under the listings and tree walks, and EkSystem::LastErrorText.
//
// Paths are logical ("C:/Program Files/App", "/" inside, see os/ek_os_files.h);
// the empty path is the computer above the drives: it exists, is a directory
// and lists the drives. A path whose second character is not ":" is relative
// to the current directory. Failures throw EkException (code 0) with the
// translated message, a blank and the system's text for the last error.
#pragma once

#include "core/ek_file_filter.h"
#include "core/ek_list.h"
#include "core/ek_string.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ekos {
struct DirectoryListing;
}

class EkSystem {
 public:
  // The system's text for the calling thread's last error, or
  // "No error description available.".
  static EkString LastErrorText();
  static EkString LastErrorTextCopy() { return LastErrorText(); }
};

// One entry of a listing: a name and whether it is a directory (or a drive).
struct EkFileEntry {
  EkString name;
  bool directory = false;
};

class EkFileFinder {
 public:
  // Lists path ("" lists the drives, only when directories are wanted). Throws
  // "Could not access path \"{0}\" to get file list." for an inaccessible
  // directory; a directory that cannot be opened gives an empty listing.
  EkFileFinder(const EkString& path, bool directoriesWanted, bool filesWanted, const EkFileFilterList* filters);
  ~EkFileFinder();
  EkFileFinder(const EkFileFinder&) = delete;
  EkFileFinder& operator=(const EkFileFinder&) = delete;

  // The next admitted entry; false when none is left. "." and ".." never come.
  bool Next(EkFileEntry& entry);
  // With on, symbolic links that lead out of the listed path's drive (and
  // dangling ones) are not listed. Off by default.
  void KeepLinksInDrive(bool on) { linksInDrive_ = on; }
  // Directories when they are wanted; files when wanted and a filter admits
  // them (a null filter list admits every file, an empty one none).
  bool Accepts(const EkFileEntry& entry) const;

  static bool FiltersAdmit(const EkFileFilterList* filters, const EkString& fileName);

 private:
  EkString path_;
  bool directoriesWanted_;
  bool filesWanted_;
  const EkFileFilterList* filters_;
  bool linksInDrive_ = false;
  ekos::DirectoryListing* listing_ = nullptr;
  std::vector<std::string> drives_;
  size_t nextDrive_ = 0;
};

class EkFileSystem {
 public:
  // Standard folder kinds, in the order of the path macro names.
  enum class Folder : int32_t {
    Data = 0,
    UserData = 1,
    Documents = 2,
    UserDocuments = 3,
    ProgramFiles = 4,
    Components = 5,
    StartMenu = 6,
    UserStartMenu = 7,
    StartMenuPrograms = 8,
    UserStartMenuPrograms = 9,
    Desktop = 10,
    UserDesktop = 11,
    System = 12,
    Fonts = 13,
    Temp = 14,
  };
  static constexpr int32_t kFolderCount = 15;

  // Asked before each directory of a listing is listed; false skips it and
  // everything below it.
  class DirectoryCheck {
   public:
    virtual ~DirectoryCheck() = default;
    virtual bool Accept(const EkString& directory) = 0;
  };

  using TreeVisitor = void (*)(const EkString& path, void* context, bool isDirectory);

  // The system is a 64-bit one (ekos::SetSystem64BitForTest turns the answer).
  static bool IsSystem64Bit();
  // The standard folder of a kind, normalised by MakeAbsolute.
  static EkString GetSystemPath(Folder kind);
  // "" stays ""; a path without drive is joined to the current directory, one
  // starting with "/" lies on C:; "\" becomes "/"; one trailing "/" goes. "."
  // and ".." are not folded.
  static EkString MakeAbsolute(const EkString& path);
  // The POSIX form a logical path is shown in, and the logical path of a typed
  // one (ekos::DisplayPath, ekos::LogicalFromTyped); a text that names no path
  // comes back as it is.
  static EkString DisplayPath(const EkString& logical);
  // A path as a message, log line or exception text names it: one with a
  // drive in its POSIX form (DisplayPath), any other as it was given.
  static EkString MessagePath(const EkString& path);
  static EkString FromTypedPath(const EkString& typed);
  // The logical current directory, absolute, without trailing "/". It is this
  // layer's own: the process's working directory is never changed.
  static EkString CurrentDirectory();
  // A failure (no such directory) is ignored.
  static void SetCurrentDirectory(const EkString& path);

  static bool Exists(const EkString& path);
  // Also true for "" and for any "X:" (a drive, present or not).
  static bool DirectoryExists(const EkString& path);
  // False for a drive that is not present; no "X:" shortcut.
  static bool IsAccessibleDirectory(const EkString& path);

  // Appends the entries of path to out: absolute when base is empty, else
  // relative to base. Non-recursive listings sort the whole list (case
  // ignored); recursive ones give each directory before its content and do not
  // descend into symbolic links. A path that is a file reports itself. With
  // linksInDrive links that leave the drive (and dangling ones) are left out.
  static void ListFiles(bool directoriesWanted, bool filesWanted, const EkString& base, const EkString& path,
                        bool recursive, EkList<EkString>& out, const EkFileFilterList* filters = nullptr,
                        DirectoryCheck* check = nullptr, bool linksInDrive = false);

  // Runs program with the exact argument vector {program, arguments...} (no
  // shell), in directory when it is not empty (for the program alone). When the
  // program cannot be started, the desktop's opener opens it as a document or
  // address. With wait: the exit code; without: the process id, or 0 for a
  // document. Throws "Could not execute file \"{0}\"." when neither works.
  // The program inherits this process's standard input, output and error (a
  // shell started without arguments reads its commands from that input), its
  // environment, user, umask and limits, the calling thread's signal mask and
  // the signals ignored here (SIGPIPE once sockets are started); the files the
  // library opens are closed on exec.
  static int32_t Execute(const EkString& program, const EkList<EkString>* arguments, const EkString& directory,
                         bool wait);

  // One directory whose parent exists; nothing when it is a directory already.
  // True when this call made the directory; false when it existed already,
  // also when another process made it meanwhile.
  // mode: the permission bits of the directory, whatever the umask; -1: 0777
  // less the umask.
  static bool CreateDirectoryLevel(const EkString& path, int32_t mode = -1);
  // Every missing directory of the path, each as above.
  static void CreatePath(const EkString& path, int32_t mode = -1);
  // Throws unless the process may make the directory (every missing level)
  // and write in it, judged by its rights, making nothing: "Could not create
  // path \"{0}\"." for a missing directory, "Could not write to directory
  // \"{0}\"." for an existing one, each with the system's cause.
  static void RequireWritableDirectory(const EkString& path);
  // Fails when the target exists; nothing when the two texts are equal.
  static void Rename(const EkString& from, const EkString& to);
  // Deletes a file, clearing its read-only attribute first.
  static void Delete(const EkString& path);
  // Removes an empty directory.
  static void RemoveDirectory(const EkString& path);
  // Visits a tree bottom-up: files, each directory after its content, the root
  // last unless keepRoot. A symbolic link is visited as a file, never entered.
  static void WalkTree(const EkString& path, TreeVisitor visitor, void* context, bool keepRoot);
  // WalkTree with DeleteTreeEntry. Refuses "" and drive roots.
  static void DeleteTree(const EkString& path, bool keepRoot);
  static void DeleteTreeEntry(const EkString& path, void* context, bool isDirectory);

  // Shortcut files and tree copies (ek_shell_links.cpp). The link path has no
  // extension; the shortcut is the freedesktop entry "<link>.desktop", marked
  // executable: a target with "://" gives Type=Link with URL=<target>, an
  // executable file an application whose Exec is the target's host path and
  // the arguments (split as a command line, each quoted as the entry format
  // asks), its directory as Path, and any other path (a document, a folder)
  // one whose Exec is "xdg-open <host path>" (arguments left out). Name is name (the link's file name when empty),
  // Comment the description, Icon the icon's host path when one is given. A
  // missing target throws "Could not resolve path {0}." and writes nothing. A
  // link file that cannot be written throws with code EkErrStream (256) or
  // EkErrOpen (257), and the file is written whole or left as it was.
  static void CreateLink(EkString target, EkString linkPath, const EkString& arguments, const EkString& description,
                         const EkString& name = EkString(), const EkString& icon = EkString());
  // The file CreateLink writes: "<link>.desktop".
  static EkString LinkFilePath(const EkString& target, const EkString& linkPath);
  // Deletes "<link>.desktop" and what an older version wrote in its place,
  // "<link>.url" and "<link>.lnk"; the delete message when none was there.
  static void DeleteLink(const EkString& linkPath);
  // Copies one file's bytes; the destination is created or emptied first.
  static void CopyFileStream(const EkString& source, const EkString& destination);
  // Copies a file, or a directory with everything below it, overwriting files
  // of the same name; files only in the destination stay.
  static void CopyDirectoryTree(const EkString& source, const EkString& destination);
};
