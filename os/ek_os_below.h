// Entries below a folder reached without any link leading out of it: the path
// is walked step by step from the folder's own descriptor, each step opened
// without following links; a link on the way is read and followed only while
// its text keeps the walk inside the folder (".." never above it, an absolute
// text only into the folder). What is found is what is opened: a regular file
// comes back as a descriptor checked to be one, so a step swapped for a link
// between a check and a read is never followed out.
//
// And a guard that removes files left half-written when the process is ended
// by SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGXFSZ.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ekos {

struct BelowEntry {
  enum Kind {
    kFile,      // a regular file, open (descriptor)
    kFolder,    // a folder
    kLink,      // the last step is a link (keepLastLink): linkText
    kMissing,   // nothing there (a step is missing or no folder)
    kDangling,  // a link on the way (step) leads to nothing
    kLeaves,    // a link on the way (step, linkText) leads out of the folder
    kOther,     // a FIFO, a device, a socket: never read
    kFailed,    // the folder cannot be opened, too many links, or the system failed (error)
  } kind = kFailed;
  int descriptor = -1;   // kFile: open for reading, the caller's to close (FileFromDescriptor)
  std::string step;      // the link at fault, relative to the folder; kLink: the path itself
  std::string linkText;  // the text of that link
  int64_t size = 0;      // kFile: its size when opened
  uint64_t device = 0, inode = 0;
  uint32_t mode = 0;  // kFile: its permission bits (07777)
  int error = 0;
};

// Finds the relative path below folder (logical paths; the folder's own path
// is taken as it resolves). With keepLastLink a link at the last step is
// reported (kLink) rather than followed; with open a regular file is opened.
// (For many paths below one folder, BelowFolder.)
BelowEntry FindBelow(const std::string& folder, const std::string& relative, bool keepLastLink, bool open);

// A folder held open for many lookups below it, shared between threads: the
// folder's descriptor and real path are taken once, and the folders below it
// reached step by step without a link keep their descriptors (the most
// recently used few hundred), so a file is looked up from its own folder.
// What Find reports is what FindBelow would: a path through a link, or with
// "." or "..", takes the whole walk from the folder.
class BelowFolder {
 public:
  explicit BelowFolder(const std::string& folder);
  ~BelowFolder();
  BelowFolder(const BelowFolder&) = delete;
  BelowFolder& operator=(const BelowFolder&) = delete;
  BelowEntry Find(const std::string& relative, bool keepLastLink, bool open);

 private:
  struct Held;
  std::shared_ptr<const Held> Folder(const std::vector<std::string>& steps, size_t count);

  int root_ = -1, error_ = 0;
  std::string rootPath_;
  struct Cache;
  std::unique_ptr<Cache> cache_;
};

// Closes a descriptor FindBelow opened (FileFromDescriptor, in
// os/ek_os_files.h, reads one).
void CloseDescriptor(int descriptor);

// A file (logical path) the process removes when SIGINT, SIGTERM, SIGHUP,
// SIGQUIT or SIGXFSZ (a file size limit) ends it, until Forget. At most a few at a time; false when no room is left.
bool RemoveOnSignal(const std::string& path);
void ForgetOnSignal(const std::string& path);

// Makes a symbolic link at path (logical) holding text; the path must not exist.
bool MakeSymbolicLink(const std::string& text, const std::string& path);

// Whether the path (following links) is a regular file; false (last error
// set) when it is missing, a folder, a FIFO or a device.
bool IsRegularFile(const std::string& path);

}  // namespace ekos
