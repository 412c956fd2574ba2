// The packaging step, which the installer program never performs: building
// large resource libraries from a setup definition and a directory of product
// files, appending a payload to a program file, writing "setup.dat" with its
// checksum, and writing small resource libraries.
#pragma once

#include "core/ek_string.h"
#include "installer/definition/ek_definition_model.h"
#include "os/ek_os_below.h"
#include "os/ek_os_files.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_stream.h"
#include "streams/ek_xml_item.h"
#include "tools/packer/ek_pack_workers.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace EkPacker {

// Library flags: bit 0 entries packed, bit 1 index packed, bit 2 bzip2.
enum : uint32_t { kRaw = 0, kZlib = 3, kBzip2 = 7 };

struct Entry {
  EkXmlItem* item;      // receives "filestart" and "filesize", or "link"
  EkString sourcePath;  // logical path of the content
  // The folder the source is found below without a link leading out of it,
  // and its path there; an empty folder stands for sourcePath's own.
  EkString folder{}, relative{};
  // The folder held open for the lookups below it, shared by the entries
  // below one folder; none: opened for each lookup.
  std::shared_ptr<ekos::BelowFolder> below{};
  bool hasMode = false;  // a "file" whose definition gives its "mode" (it stays)
  // A "file" whose source is a link that stays inside its group's folder
  // (EkDefinition::LinkStaysInGroup) and leads to a file or folder there: the
  // link's text, installed as the same link; nothing is stored for it.
  EkString link{};
  bool isLink = false;
  // A group's file: the group's place among the definition's groups and
  // the file's path in it (EkDefinition::Group::PathsInGroup); -1 for any
  // other entry. A second name of a file of its group is packed as its
  // "hardlink".
  int32_t group = -1;
  EkString groupPath{};
  // Filled in by WriteLibrary before the entries are read.
  int64_t size = 0;
  uint32_t sourceMode = 0;  // the source's permission bits
};

// The entries of a setup definition, read from its model: every "file" of op
// "create" or "update" under the "files" groups (sources under sourceDir by
// the group's "path", the "dir" names and the file's "name"), and the
// "licence" and images' "name", in the definition's order. A "file" whose
// source is a link inside its group comes back as a link. The entries'
// items are the definition's, which the packer fills in.
std::vector<Entry> CollectEntries(EkXmlItem& definition, const EkDefinition::Model& model, const EkString& sourceDir);
// The same from a definition read into its model here.
std::vector<Entry> CollectEntries(EkXmlItem& definition, const EkString& sourceDir);

// An entry's source, found below its folder without following a link out of
// it (ekos::FindBelow), opened once and checked to be a regular file; reads
// stop at the size it had when opened. Throws with the cause, as the
// definition check words it, when it is anything else.
class SourceFile : public EkStream {
 public:
  explicit SourceFile(const Entry& entry);
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  ~SourceFile() override;
  int32_t Read(void* buffer, int32_t count) override;
  int64_t GetSize() override { return size_; }
  int64_t GetPosition() override { return read_; }
  bool IsOpen() override { return file_ != nullptr; }
  uint64_t Device() const { return device_; }
  uint64_t Inode() const { return inode_; }

 private:
  ekos::FileObject* file_ = nullptr;
  int64_t size_ = 0, read_ = 0;
  uint64_t device_ = 0, inode_ = 0;
};

// Writes the entries one after another, fills in their "filestart", "filesize"
// and "md5" (of the unpacked bytes, upper-case hexadecimal), and on every
// "file" its source's "mode" (PackedMode; a "mode" the definition gives
// stays), then the index (the compact XML of `index`) and the trailer.
// A link entry gets its "link" and no bytes. Entries with the same content
// (two names of one file, or files of the same size and MD5) are stored once:
// each of them gets the same "filestart", and a second name of a file of
// the same group with the same mode also its "hardlink". Entries are compressed on
// options.workers threads; the bytes written are the same for any number.
// The "mode" recorded for a file whose source has the permission bits
// sourceMode: three octal digits, without set-id and sticky bits and without
// write for group and others (the installed product is its installer's alone
// to change), so that the installer gives the file that mode whatever its umask.
EkString PackedMode(uint32_t sourceMode);

void WriteLibrary(EkXmlItem& index, const std::vector<Entry>& entries, EkStream& output, uint32_t flags,
                  const PackOptions& options = {});

// What a source found below its folder is when it is no regular file to read
// (a link leading out or nowhere, a FIFO, a device, nothing); empty for a
// file. `file` names it as written, relative to the folder.
EkString SourceProblem(const ekos::BelowEntry& found, const EkString& folder, const EkString& file);

// A file written under a temporary name in its folder ("<name>.ekpack-part",
// created afresh) and moved to its name by Commit; without Commit (a failure)
// the temporary file is removed and the name keeps what it held. Throws when
// the folder does not exist.
class PendingOutput {
 public:
  // An executable output is created with mode 0755 less the umask.
  explicit PendingOutput(const EkString& path, bool executable = false);
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  ~PendingOutput();
  EkStdFileStream& Stream() { return stream_; }
  // Closes the file and moves it to its name; with a mode other than 0 the
  // file takes those permission bits first.
  void Commit(uint32_t mode = 0);

 private:
  EkString path_, temporary_;
  EkStdFileStream stream_;
  bool done_ = false;
};

// Reads a setup definition strictly for packing: well-formed XML with every
// element closed and every value in double quotes; whatever the installer's
// check refuses (EkDefinition::CheckDefinition: unknown elements and
// attributes, missing ones, names leaving their folders, unknown macros,
// configurations, info types, malformed times, shortcuts to files no group
// installs ...); every source file present under sourceDir, and neither a
// dangling link nor one whose real path leaves sourceDir. A failure names the line.
void LoadDefinition(const EkString& path, const EkString& sourceDir, EkXmlItem& definition);

// CollectEntries and WriteLibrary into a file.
void BuildLibrary(EkXmlItem& definition, const EkString& sourceDir, const EkString& outputPath, uint32_t flags,
                  const PackOptions& options = {});

// Throws unless the program is one of the framework's installer programs (it
// carries their mark, installer/engine/ek_program_version.h) without a payload yet.
void CheckInstallerProgram(const EkString& programPath);
// Throws unless the file reads as a payload: a large resource library whose
// index the installer accepts (EkDefinition::CheckDefinition), or a mirror
// list (XML, plain or zlib-packed, whose root has an "ID" and a "Mirror").
void CheckPayload(const EkString& libraryPath);

// Copies program, then library, then the 16-byte trailer into output.
void AppendPayload(const EkString& programPath, const EkString& libraryPath, const EkString& outputPath);

// Copies the library to "setup.dat" in directory and writes "setup.dat.md5"
// (its MD5 in upper-case hexadecimal and a line feed).
void WriteSetupDat(const EkString& libraryPath, const EkString& directory);

// A small resource library: each (id, source path, compressed) becomes one
// "resource" entry of the index root `rootName`.
struct Resource {
  EkString id;
  EkString sourcePath;
  bool compressed = false;
};
void WriteResourceLibrary(const std::vector<Resource>& resources, const EkString& rootName, const EkString& outputPath);
// A small resource library whose index is the XML file: every entry of its
// "resources" element names its source in "file" (relative to the index's
// folder; removed from the output) and is packed when "compressed" is 1;
// "offset" and "size" are filled in, other attributes stay. An entry without
// a file, or whose file is missing, fails naming the entry; nothing is written.
void WriteIndexedResourceLibrary(const EkString& indexPath, const EkString& outputPath);

// One line per entry of a large library ("filestart filesize element-path") or
// of a small one ("id offset size compressed").
// One packed entry: where it installs (group, folders and name), its size,
// the bytes it takes in the library, and its MD5.
struct ListedEntry {
  std::string where;
  std::string link;      // a link's text (no bytes stored)
  std::string hardLink;  // a second name's: where the file it is a hard link of installs
  int64_t size = 0;
  int64_t stored = 0;
  std::string md5;
};
// The entries of a large resource library in stored order: a bare one, or the
// payload of a packed program (found from the file's end). Entries sharing
// stored bytes show them on the first; links come last. A second name of a
// file (hard link) is listed as a file with the place of its first name.
std::vector<ListedEntry> ListLargeLibrary(const EkString& path);
std::vector<std::string> ListResourceLibrary(const EkString& path);

// Host paths from a command line as logical paths (a drive is mapped onto the
// host root when none covers the path).
EkString LogicalFromHost(const std::string& hostPath);

}  // namespace EkPacker
