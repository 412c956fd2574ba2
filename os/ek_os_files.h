// The file-system service: drives, the logical path model, standard folders,
// file and directory operations, directory enumeration and buffered file handles.
//
// Paths above this layer are logical: a drive letter and a colon, "/" (or "\")
// inside, "C:/Program Files/App". A path without a drive ("sub/file.txt") is
// relative to the logical current directory that this layer keeps; a path that
// starts with "/" is a POSIX path on C:, so stored paths in either form read alike. When a path
// reaches the host it is resolved lexically ("." and ".." folded, never above
// the drive's root) and the drive is replaced by the host directory it maps to:
//
//   C:  EK_SYSROOT when set, else the host root "/"
//   EK_DRIVES="D=/some/dir;E=/other" adds drives; MapDrive changes them at run time.
//
// So with EK_SYSROOT set nothing reached through C: lies outside it. The process's
// own working directory is never changed. File names stay case-sensitive.
//
// Every call that fails records an errno value as the calling thread's last
// error (LastError), as the Windows calls do.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct stat;

namespace ekos {

// ---- Last error of the calling thread.
int LastError();
// A full disk, an exhausted quota or a device that failed (ENOSPC, EDQUOT, EIO).
bool IsDiskFullError(int error);
void SetLastError(int code);
// The system's text for an error code; "" for 0.
std::string ErrorText(int code);

// ---- Drives and the logical path model.
// Maps a drive letter to a host directory at run time; an empty hostDir removes
// the drive. Overrides what the environment says until ResetDriveMap.
void MapDrive(char letter, const std::string& hostDir);
void ResetDriveMap();
// The present drives as "C:", "D:" ... in letter order.
std::vector<std::string> LogicalDrives();
// True when the letter names a drive whose host directory exists.
bool DriveAccessible(char letter);

// The absolute, lexically resolved logical form: "X:/a/b" or "X:" (drive letter
// upper case, no trailing "/"). False (last error ENOENT) for an empty path.
bool ResolveLogical(const std::string& path, std::string* absolute);
// The host path of a logical path; false (last error ENOENT) when its drive is
// not mapped.
bool HostPath(const std::string& logical, std::string* host);
// The logical path of a host path (relative ones are taken from the process's
// working directory); false when no drive covers it.
bool LogicalFromHost(const std::string& host, std::string* logical);
// The form a path is shown and typed in, POSIX. DisplayPath: a path on C: is
// shown from "/" (C: itself is "/"), a path on another drive below the host
// directory that drive maps to; relative paths are resolved first, "" stays "".
// LogicalFromTyped: "/..." lies on C:, unless it names a place inside the host
// directory of another drive (never one mapped to the host root), which then
// takes it; a drive form and a relative text are taken as logical paths. False
// for an empty text. Stored forms stay logical; these are for edits, trees,
// dialogs, progress texts and every message, log line and exception text.
std::string DisplayPath(const std::string& logical);
bool LogicalFromTyped(const std::string& typed, std::string* logical);
// Whether the link (or plain entry) at a logical path resolves to a place
// inside the host directory of the path's own drive; false when it dangles or
// the drive is not mapped. Listings use it so that no link leads a caller out
// of a drive (and so out of EK_SYSROOT).
bool LinkStaysInDrive(const std::string& logical);
// Whether the entry at a logical path, every link on the way followed, lies
// inside the folder (itself resolved the same way) or is the folder; false
// (last error set) when either does not resolve, as for a dangling link.
bool StaysInFolder(const std::string& logical, const std::string& folder);
// As StaysInFolder, and how many folders deep the entry lies below the folder
// (0 for the folder itself), both resolved.
bool StepsBelow(const std::string& logical, const std::string& folder, int32_t* steps);
// The text a symbolic link holds; false when the path is no link.
bool ReadLinkText(const std::string& logical, std::string* text);

// The logical current directory. It starts as the process's working directory
// when a drive covers it, else as "C:".
std::string CurrentDirectory();
// False (and no change) when the path is no existing directory.
bool SetCurrentDirectory(const std::string& path);

// ---- Standard folders: kinds 0..14 as in the path macro table ("data" ...
// "temp"), as logical paths on drive C:. False when a kind cannot be determined
// (no home directory) or is outside 0..14.
bool StandardFolder(int kind, std::string* logical);
// The user's home folder on C: (as the standard folders see it); false when
// there is none.
bool HomeFolder(std::string* logical);

// ---- Files and directories (logical paths).
enum : uint32_t {
  kAttrReadOnly = 0x01,
  kAttrDirectory = 0x10,
  kAttrNormal = 0x80,
};
// Attributes of an existing file or directory (following symbolic links).
bool GetAttributes(const std::string& path, uint32_t* attributes);
// Sets or clears the read-only attribute (the owner's write bit); other bits are
// ignored. A symbolic link is left as it is (and so is its target).
bool SetAttributes(const std::string& path, uint32_t attributes);
// The permission bits (0..07777) of an existing file, following symbolic links.
bool GetPermissions(const std::string& path, uint32_t* mode);
// Sets the permission bits of a file to mode & 0777 exactly (no umask).
bool SetPermissions(const std::string& path, uint32_t mode);
bool IsSymbolicLink(const std::string& path);
// Creates one directory; its parent must exist; fails when the path exists.
// Its mode is 0777 less the umask.
bool CreateDirectory(const std::string& path);
// The same with the permission bits mode exactly, whatever the umask: made
// private (0700 less the umask) and given mode before it is used.
bool CreateDirectory(const std::string& path, unsigned mode);

// The modes of what the installer, an update and a package make (and the
// registry store, the run locks and the menu entries), whatever the umask of
// the user who runs them: no other user may write any of it, and every user
// may read it and run the programs.
inline constexpr unsigned kMadeFolderMode = 0755;
inline constexpr unsigned kMadeProgramMode = 0755;
inline constexpr unsigned kMadeFileMode = 0644;

// Why a folder (its lstat) may not hold what this user keeps private there:
// a symbolic link, no folder, another user's (root's too, unless rootTrusted),
// or one others may write; empty when it may.
std::string RefusedFolder(const struct stat& st, bool rootTrusted = false);
// The first level of the logical folder path, from the folder itself up to
// its drive's root, that exists and is refused: a link or folder of another
// user than this one and root, or one others may write (a link by what it
// leads to), unless it is root's and sticky (as /tmp) and the level below it
// exists, so that no other user can take that away. Levels that do not exist
// are made by the caller. False when every existing level may hold the user's
// files; else true with the level's logical path and the reason
// (RefusedFolder's words).
bool RefusedLevel(const std::string& path, std::string* level, std::string* reason);
// Whether the process may make the directory (with every missing level) and
// write in it, by its rights alone: the directory, or else the nearest
// existing one above it, must be a directory the process may write and enter.
// False with the last error set (EACCES, EROFS, ENOTDIR, EEXIST for a dangling
// link in the way) when it may not.
bool MayMakeDirectory(const std::string& path);
// Removes an empty directory.
bool RemoveDirectory(const std::string& path);
// Deletes a file; fails for a read-only file (EACCES) and for a directory.
bool DeleteFile(const std::string& path);
// The file system (device) an entry lies on, the entry itself when it is a
// link; a mount point differs from its parent directory.
bool FileSystemDevice(const std::string& path, uint64_t* device);
// Moves a file or directory; fails when the target exists. A file moves across
// file systems (copy and delete); a directory does not.
bool MoveFile(const std::string& from, const std::string& to);

// ---- Directory enumeration ("." and ".." are not reported).
struct DirectoryEntry {
  std::string name;
  bool directory = false;  // a link counts as what it points to
  bool link = false;       // a symbolic link
};
struct DirectoryListing;
// Null (last error set) when the directory cannot be opened.
DirectoryListing* OpenDirectory(const std::string& path);
// False at the end of the listing.
bool NextEntry(DirectoryListing* listing, DirectoryEntry* entry);
void CloseDirectory(DirectoryListing* listing);

// ---- Buffered file handles with 64-bit positions (the runtime's file streams).
struct FileObject;
// Modes "rb", "r+b", "w+b" (any fopen mode). Null (last error set) when the file
// cannot be opened, is a directory, or is read-only and the mode writes.
FileObject* FileOpen(const std::string& path, const char* mode);
// Opens a file for appending ("ab"), never through a symbolic link at the
// name; one it creates gets the permission bits mode exactly (no umask), and
// one this user owns is given them. Null (last error set) on failure.
FileObject* FileOpenForAppend(const std::string& path, unsigned mode);
// Creates a temporary file for reading and writing ("w+b"): exclusively and never
// through a symbolic link at the name itself (the folders above are followed). A
// leftover at the name that is no directory (a stale file, a planted link) is
// removed first; the link's target is never touched. The mode is reduced by the
// umask (a caller that sets the file's mode itself before it is used asks for
// 0600, so no other user can open it meanwhile). Null (last error set) on failure.
FileObject* FileCreateTemporary(const std::string& path, unsigned mode = 0666);
// A handle reading a descriptor open for reading, which it then owns (closed
// with it). Null (last error set, the descriptor closed) on failure.
FileObject* FileFromDescriptor(int descriptor);
// The same for a host path: a descriptor open for reading and writing, or -1.
int CreateFreshHostFile(const std::string& host, unsigned mode = 0666);
// Writes bytes to a host file created afresh as above with the mode (less the
// umask): a secret key gets 0600 from its first byte on. False (last error set)
// when any step fails; a half-written file is removed.
bool WriteFreshHostFile(const std::string& host, const std::string& bytes, unsigned mode);
// Reads the whole regular file at a host path into bytes: opened without
// waiting (a FIFO without a writer), refused unless it is a regular file of
// at most limit bytes, and read no further than the size it had when opened.
// 0, or the errno: EINVAL for what is not a regular file (a folder, a device,
// a FIFO), EFBIG for a file over the limit.
int ReadRegularHostFile(const std::string& host, int64_t limit, std::string* bytes);
// Whether two host paths name one file: the same text, one existing file, or
// one name in one folder.
bool SameHostFile(const std::string& a, const std::string& b);
// Writes every byte to a descriptor, each write call one step of the
// write-failure hook (os/ek_os_fault.h). 0, or the errno of the failed write.
int WriteAllToDescriptor(int fd, const std::string& bytes);
// Creates a host directory and every missing one above it, each made with
// kMadeFolderMode exactly. 0, or the errno of the first mkdir that failed.
int MakeHostDirectories(const std::string& host);
// The process's standard input and output; closing them only drops the handle.
FileObject* StandardInput();
FileObject* StandardOutput();
// Closes the handle. False (last error set) when a file opened for writing
// could not be written completely: an earlier write failed or the buffered
// data could not be flushed; its content is then not to be trusted.
bool FileClose(FileObject* file);
// Block read and write; the result is the count moved (fread/fwrite rules).
size_t FileRead(FileObject* file, void* buffer, size_t count);
size_t FileWrite(FileObject* file, const void* data, size_t count);
bool FileEof(FileObject* file);
bool FileError(FileObject* file);
// origin 0 begin, 1 current, 2 end; false for a failure or another origin.
bool FileSeek(FileObject* file, int64_t offset, int origin);
int64_t FileTell(FileObject* file);
bool FileFlush(FileObject* file);
// Cuts or extends the file to its current position.
bool FileTruncateHere(FileObject* file);
// Character and line input/output for the console.
int FileGetChar(FileObject* file);  // EOF (-1) at the end
bool FilePutChar(FileObject* file, int ch);
// fgets: false when nothing could be read.
bool FileGetLine(FileObject* file, char* buffer, int capacity);
bool FilePutString(FileObject* file, const char* text);

}  // namespace ekos
