// EkInstallOperations: the file part of an installation, an update or an
// uninstallation. Run counts the enabled "files" groups and their copies of a
// definition's model (or of "setup.state"'s), creates their destinations, then
// applies every group and copy through ApplyFileOperations, reporting to a
// window's labels and progress bars. What the run depends on that the pages
// and the install thread write back ("enabled", "currentpath") is read from
// each group's and copy's element; of an entry, only its contents are opened
// by its element (the library's index), the rest is its model's.
//
// A file is written to a temporary file beside its target and moved over the
// target only when complete, so an interrupted installation leaves the
// previous file intact. Names from the definition that are absolute or climb
// out of their destination are refused, and so is a target whose folder a
// link already in the installation leads out of it. A "file" with a "link"
// is made as that symbolic link (its text checked to stay in its group's
// folder), replaced and removed as the link itself, never through it; one
// with a "hardlink" as a hard link of the file of that path written in the
// same folder, else (none there, or no link possible) as a copy.
// An entry takes the place of one of another kind: a "dir" to write replaces
// a link at its path (nothing is written through it), a file or link a
// folder that the run has emptied of the installation's files.
#pragma once

#include "core/ek_list.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/engine/ek_install_ui.h"
#include "streams/ek_large_resource_library.h"
#include "streams/ek_xml_item.h"

#include <cstdint>
#include <memory>
#include <vector>

class EkInstallJournal;

class EkInstallOperations {
 public:
  static const int32_t kBufferSize = 1048576;

  struct Options {
    bool uninstall = false;
    bool flatten = false;
    EkString root;                         // the group's or copy's folder: nothing is written or deleted outside it
    std::vector<EkString> names;           // what each entry installs under (Group::InstalledNames)
    std::vector<int32_t> hardLinkSources;  // Group::HardLinkSources; empty: none
    std::vector<EkString> written;         // where each file of the group was written in this folder
    bool unplanned = false;                // the planning walk lists no file here
  };

  EkInstallOperations();
  ~EkInstallOperations();

  // Threads that unpack the entries ahead of the one being installed into
  // their partial files; 0 unpacks each entry in turn. The default is one per
  // processor, at most kMaxDecoders, and none on a single processor.
  static const int32_t kMaxDecoders = 8;
  static int32_t DefaultDecoderCount();
  void SetDecoderCount(int32_t count) { decoderCount_ = count < 0 ? 0 : (count > kMaxDecoders ? kMaxDecoders : count); }
  // Whether a large bzip2 entry is also split over the decoders block by
  // block (on by default; the benchmark compares both).
  void SetBlockDecoding(bool on) { blockDecoding_ = on; }
  // The bytes that blocks of large entries may hold between being cut from
  // the payload and being written (EkBZIPBlockPool::kDefaultBudget).
  void SetDecodeBudget(int64_t bytes) { decodeBudget_ = bytes; }

  // Processes the groups of model, whose elements hold what was chosen for
  // them; library supplies the contents (null when uninstalling). The failure
  // count is read by the caller afterwards.
  void Run(const EkDefinition::Model& model, EkLargeResourceLibrary* library, EkInstallLabel* infoLabel,
           EkInstallLabel* fileLabel, EkInstallProgressBar* fileBar, EkInstallProgressBar* totalBar, bool uninstall);
  // The same for the "files" children of log (EkDefinition::ReadGroups).
  void Run(EkXmlItem* log, EkLargeResourceLibrary* library, EkInstallLabel* infoLabel, EkInstallLabel* fileLabel,
           EkInstallProgressBar* fileBar, EkInstallProgressBar* totalBar, bool uninstall);

  // The entries of group from first on whose "dir" is parent (-1: at the
  // group) against destination; returns the index after them and what they hold.
  int32_t ApplyFileOperations(const EkString& destination, const EkDefinition::Group& group, int32_t first,
                              int32_t parent, bool rewritable, Options& options);

  // Notes what the run changes, so that a failed run can be undone; null (the
  // default) for none. A run with a journal also stops, as failed, once a stop
  // is asked from outside (EkInterrupt).
  void SetJournal(EkInstallJournal* journal) { journal_ = journal; }

  // An update's or package's run: an entry that would write or delete the
  // installation's own "setup.exe" or "setup.state" in this folder is refused.
  void SetProtectedFolder(const EkString& path) { protectedFolder_ = path; }

  // Told every byte written into an installed file; null (the default) for none.
  void SetWriteMeter(EkInstallWriteMeter* meter) { writeMeter_ = meter; }

  // A directory whose removal may fail without counting as a failure: the one
  // that holds the running uninstaller.
  void SetKeptDirectory(const EkString& path) { keptDirectory_ = path; }

  // How long the last run's block pool took until all its workers decoded at
  // once (EkBZIPBlockPool::AllBusyAfter), and until each had its first block
  // (EveryWorkerAfter); -1 without a pool (benchmarks).
  double BlockPoolRampUp() const { return blockPoolRampUp_; }
  double BlockPoolEveryWorker() const { return blockPoolEveryWorker_; }

  int64_t TotalBytes() const { return totalBytes_; }
  int64_t BytesDone() const { return bytesDone_; }
  int32_t TotalCount() const { return totalCount_; }
  int32_t DoneCount() const { return doneCount_; }
  int32_t FailureCount() const { return failureCount_; }
  // The files and folders the last run failed to delete, one per failure.
  // Uninstalling, a folder counts only when it is still there once every
  // group is done (groups may share it).
  const std::vector<EkString>& Remaining() const { return remaining_; }

  // Reads a number or flag of the definition: signed 64-bit decimal, default
  // when the attribute is missing.
  static int64_t Number(const EkXmlItem* item, const char* name, int64_t defaultValue);
  static bool Flag(const EkXmlItem* item, const char* name, bool defaultValue) {
    return Number(item, name, defaultValue ? 1 : 0) != 0;
  }
  // Whether the pages chose a group or copy: its element's "enabled", as
  // they wrote it back.
  static bool Chosen(const EkDefinition::Placement& place);
  // The name in its normal form (EkDefinition::NormalName) joined to
  // destination; throws when the name leaves destination (NameSteps).
  static EkString ContainedPath(const EkString& destination, const EkString& name);
  // The permission bits a file entry is written with, whatever the umask:
  // its "mode" (the packer's record of its source, or the definition's), or
  // for an entry without one (an older installer's) ekos::kMadeFileMode.
  static uint32_t FileMode(const EkDefinition::Entry& entry);
  // Throws, naming the level and why, when a folder the installation writes
  // in, or one above it, that the installer does not make itself is another
  // user's or one others may write (ekos::RefusedLevel): such a user could
  // put a link there that leads the files into a place of theirs.
  static void RequireOwnFolder(const EkString& folder);

 private:
  void ShowInfo(const char* text);
  // {1} is the done count, or with ofFile the number of the file now handled
  // (the done count + 1), so that the last file reads "(n of n)".
  void ShowFile(const char* format, const EkString& path, bool ofFile = false);
  void SetTotalBar(double maximum, double position);
  struct Job;
  class Decoders;
  void ApplyAll(const EkDefinition::Model& model, bool uninstall);
  void WriteFile(const EkString& target, const EkDefinition::Entry& entry, std::unique_ptr<Job> job);
  void WriteLink(const EkString& target, const EkDefinition::Entry& entry, const EkString& root);
  // Makes target a second name of the file its "hardlink" names, written
  // earlier in this folder; false, having changed nothing, when it cannot
  // (none written, another content or mode, no link possible there).
  bool WriteHardLink(const EkString& target, int32_t index, const EkDefinition::Group& group, const Options& options);
  // An entry of another kind takes target's place: a link there goes (never
  // what it names), and a folder that holds nothing but what this run
  // deleted (EkInstallJournal::SetAside).
  void SetAside(const EkString& target);
  // Throws unless the target (a file, or with folder a folder) lies inside
  // root when every link on its way is followed, and names neither of the
  // protected folder's own files.
  void CheckTarget(const EkString& root, const EkString& target, bool folder);
  void ShowProgress();
  void RemoveDirectoryCounted(const EkString& path);
  void Failed(const EkString& path);
  // With a journal: throws the cancelled message once a stop was asked
  // (EkInterrupt), so that the run is undone.
  void StopWhenAsked();
  void CreatePath(const EkString& path);

  EkLargeResourceLibrary* library_ = nullptr;
  EkSharedBuffer buffer_;  // the one copy buffer, kBufferSize bytes
  int64_t totalBytes_ = 0, bytesDone_ = 0, currentSize_ = 0, currentDone_ = 0;
  int32_t totalCount_ = 0, doneCount_ = 0;
  EkInstallLabel* infoLabel_ = nullptr;
  EkInstallLabel* fileLabel_ = nullptr;
  EkInstallProgressBar* fileBar_ = nullptr;
  EkInstallProgressBar* totalBar_ = nullptr;
  int32_t failureCount_ = 0;
  std::vector<EkString> remaining_, retried_;
  bool uninstalling_ = false;
  EkString keptDirectory_;
  EkString protectedFolder_;
  EkString checkedRoot_, checkedLevel_;  // the last folder CheckTarget found inside its root
  // CheckTarget's last walk: from walkStart_ inside walkRoot_ it found
  // walkLevel_ (empty: nothing there). A level that was the start itself is
  // still there; any other result holds only while the planning walk, which
  // changes nothing, goes on.
  EkString walkStart_, walkRoot_, walkLevel_;
  bool walkKnown_ = false, walkPlanning_ = false;
  EkInstallJournal* journal_ = nullptr;
  EkInstallWriteMeter* writeMeter_ = nullptr;
  int32_t decoderCount_ = DefaultDecoderCount();
  bool blockDecoding_ = true;
  int64_t decodeBudget_ = int64_t{64} << 20;
  double blockPoolRampUp_ = -1, blockPoolEveryWorker_ = -1;
  // The planning walk lists the files to write, in order, without touching
  // anything; the decoders unpack them ahead of the applying walk.
  bool planning_ = false;
  // A planned file holds its entry and what its target is made of: its
  // folder, one of planFolders_, and its name when that is not the entry's.
  struct Planned {
    const EkDefinition::Entry* entry;
    uint32_t folder;
    bool rewritable;
    EkString name;
    std::unique_ptr<Job> job;  // made when the decoders come to it
  };
  EkString Target(const Planned& planned) const;
  std::vector<Planned> plan_;
  std::vector<EkString> planFolders_;
  Decoders* decoders_ = nullptr;
};
