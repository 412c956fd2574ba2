#include "installer/engine/ek_install_operations.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "installer/definition/ek_definition_check.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/engine/ek_install_decoders.h"
#include "installer/engine/ek_exit_status.h"
#include "installer/definition/ek_install_clashes.h"
#include "installer/engine/ek_install_journal.h"
#include "installer/engine/ek_interrupt.h"
#include "os/ek_os_below.h"
#include "os/ek_os_files.h"
#include "os/ek_os_replace.h"
#include "os/ek_os_thread.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_hash_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace {

const char kCannotCreate[] =
    "File \"{0}\" could not be created. Make sure there is no write-protected file already existing.";

// The failure to create target after the system's error: the hint on
// write-protection where the system refused the write (or gave no reason),
// else its own words (too many open files, say).
EkException CannotCreate(const EkString& target, int error) {
  const EkString path = EkFileSystem::MessagePath(target);
  if (error == 0 || error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY || error == EEXIST)
    return EkException(EkFormat(EkTranslate(kCannotCreate), path), EkErrOpen);
  return EkException(EkFormat(EkTranslate("File \"{0}\" could not be created: {1}."), path,
                              EkString::FromUtf8(ekos::ErrorText(error))),
                     EkErrOpen);
}

// A group's or copy's "currentpath": a folder on a drive (a POSIX path is one
// on C:). A drive's root or a path on no drive is refused before any file is
// touched.
EkString Destination(const EkXmlItem* item) {
  const EkString stored = item->GetRequiredAttribute(EkDefinition::kCurrentPath);
  EkString path = !stored.IsEmpty() && stored.CharAt(0) == u'/' ? EkString("C:") + stored : stored;
  std::string absolute;
  char16_t drive = path.IsEmpty() ? 0 : path.CharAt(0);
  bool onDrive = path.Length() >= 2 && path.CharAt(1) == u':' &&
                 ((drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z')) &&
                 ekos::ResolveLogical(path.Utf8(), &absolute);
  if (!onDrive || absolute.size() <= 2)
    throw EkException(
        EkFormat(EkTranslate("The destination \"{0}\" is a drive's root or on no drive; its files are not touched."),
                 EkFileSystem::MessagePath(stored)));
  return path;
}

using EkDefinition::Entry;
using EkDefinition::Op;

// What the walk cannot do without, missing from a "setup.state" the check
// never saw: refused as a reading of the element refuses it.
void Missing(const char* attribute) { EkDefinition::RequiredValue(false, EkString(), attribute); }

// Whether the entry at index names an earlier file of its group as its first name.
bool HardLinked(const EkInstallOperations::Options& options, int32_t index) {
  return !options.hardLinkSources.empty() && options.hardLinkSources[static_cast<size_t>(index)] >= 0;
}

// Whether entry's op is op; one missing or unknown is none of the four.
bool Is(const Entry& entry, Op op) { return entry.hasOp && entry.knownOp && entry.op == op; }
bool Writes(const Entry& entry) { return Is(entry, Op::kCreate) || Is(entry, Op::kUpdate); }

// The run then ends as a damaged installer, whatever page or box follows.
[[noreturn]] void ThrowCorrupt() {
  EkNoteExitStatus(EkExitStatus::kDamaged);
  throw EkException(EkTranslate("Resource library file is corrupt."), EkErrStream);
}

}  // namespace

EkInstallOperations::EkInstallOperations() { buffer_.Resize(kBufferSize); }

EkInstallOperations::~EkInstallOperations() = default;

int32_t EkInstallOperations::DefaultDecoderCount() {
  // The processors this process may use, so a narrowed affinity set is kept.
  // One processor unpacks in turn: threads would only take turns on it.
  int32_t processors = ekos::ProcessorCount();
  return processors <= 1 ? 0 : (processors > kMaxDecoders ? kMaxDecoders : processors);
}

int64_t EkInstallOperations::Number(const EkXmlItem* item, const char* name, int64_t defaultValue) {
  int32_t i = item->FindAttributeIndex(name);
  if (i < 0) return defaultValue;
  return item->Attributes()[i]->value.ToInteger(10);
}

bool EkInstallOperations::Chosen(const EkDefinition::Placement& place) {
  return Flag(place.item, EkDefinition::kEnabled, false);
}

EkString EkInstallOperations::Target(const Planned& planned) const {
  const EkString& name = planned.name.IsEmpty() ? planned.entry->name : planned.name;
  return EkString::CombinePath(planFolders_[planned.folder], name);
}

EkString EkInstallOperations::ContainedPath(const EkString& destination, const EkString& name) {
  if (!EkDefinition::NameSteps(name, nullptr))
    throw EkException(EkFormat(EkTranslate("The name \"{0}\" leaves its destination directory and is refused."), name));
  return EkString::CombinePath(destination, EkDefinition::NormalName(name));
}

uint32_t EkInstallOperations::FileMode(const Entry& entry) {
  return entry.givesMode && entry.hasMode ? entry.mode : ekos::kMadeFileMode;
}

void EkInstallOperations::RequireOwnFolder(const EkString& folder) {
  std::string level, reason;
  if (!ekos::RefusedLevel(folder.Utf8(), &level, &reason)) return;
  const EkString at = EkFileSystem::MessagePath(EkString::FromUtf8(level));
  const EkString named = EkFileSystem::MessagePath(folder);
  const EkString why = EkString::FromUtf8(reason);
  if (at.Compare(named) == 0)
    throw EkException(
        EkFormat(EkTranslate("The folder \"{0}\" is refused: {1}. Nothing is installed there."), at, why));
  throw EkException(
      EkFormat(EkTranslate("The folder \"{0}\" on the way to \"{1}\" is refused: {2}. Nothing is installed there."), at,
               named, why));
}

void EkInstallOperations::ShowInfo(const char* text) {
  if (infoLabel_ != nullptr) infoLabel_->SetText(EkTranslate(text), kEkInstallLabelAlignment, false);
}

void EkInstallOperations::ShowFile(const char* format, const EkString& path, bool ofFile) {
  if (fileLabel_ != nullptr)
    fileLabel_->SetText(EkFormat(EkTranslate(format), EkFileSystem::DisplayPath(path),
                                 ofFile ? std::min(doneCount_ + 1, totalCount_) : doneCount_, totalCount_),
                        kEkInstallLabelAlignment, true);
}

void EkInstallOperations::SetTotalBar(double maximum, double position) {
  if (totalBar_ != nullptr) totalBar_->SetRange(0, maximum, position);
}

void EkInstallOperations::CreatePath(const EkString& path) {
  if (journal_ != nullptr)
    journal_->CreatePath(path);
  else
    EkFileSystem::CreatePath(path, ekos::kMadeFolderMode);
}

void EkInstallOperations::RemoveDirectoryCounted(const EkString& path) {
  walkKnown_ = false;  // a level CheckTarget found may go
  try {
    if (journal_ != nullptr)
      journal_->RemoveDirectory(path);
    else
      EkFileSystem::RemoveDirectory(path);
  } catch (const EkException&) {
    if (!keptDirectory_.IsEmpty() &&
        EkFileSystem::MakeAbsolute(path).Compare(EkFileSystem::MakeAbsolute(keptDirectory_)) == 0)
      return;
    // Uninstalling, another group's files may still be there: tried again
    // once every group is done.
    if (!uninstalling_)
      Failed(path);
    else if (std::none_of(retried_.begin(), retried_.end(), [&](const EkString& p) { return p.Compare(path) == 0; }))
      retried_.push_back(path);
  }
}

void EkInstallOperations::StopWhenAsked() {
  // Only a run that can undo itself stops part way.
  if (journal_ != nullptr) EkInterrupt::ThrowIfStopRequested();
}

void EkInstallOperations::Failed(const EkString& path) {
  ++failureCount_;
  remaining_.push_back(path);
}

void EkInstallOperations::Run(EkXmlItem* log, EkLargeResourceLibrary* library, EkInstallLabel* infoLabel,
                              EkInstallLabel* fileLabel, EkInstallProgressBar* fileBar, EkInstallProgressBar* totalBar,
                              bool uninstall) {
  EkDefinition::Model model;
  model.groups = EkDefinition::ReadGroups(*log);
  Run(model, library, infoLabel, fileLabel, fileBar, totalBar, uninstall);
}

void EkInstallOperations::Run(const EkDefinition::Model& model, EkLargeResourceLibrary* library,
                              EkInstallLabel* infoLabel, EkInstallLabel* fileLabel, EkInstallProgressBar* fileBar,
                              EkInstallProgressBar* totalBar, bool uninstall) {
  library_ = library;
  infoLabel_ = infoLabel;
  fileLabel_ = fileLabel;
  fileBar_ = fileBar;
  totalBar_ = totalBar;
  totalBytes_ = bytesDone_ = currentSize_ = currentDone_ = 0;
  totalCount_ = doneCount_ = failureCount_ = 0;
  remaining_.clear();
  retried_.clear();
  uninstalling_ = uninstall;
  walkKnown_ = false;
  blockPoolRampUp_ = blockPoolEveryWorker_ = -1;
  ShowInfo("Checking installation...");

  // Every destination, before any is made or written.
  if (!uninstall)
    for (const EkDefinition::Group& group : model.groups) {
      if (Chosen(group)) RequireOwnFolder(Destination(group.item));
      for (const EkDefinition::Copy& copy : group.copies)
        if (Chosen(copy)) RequireOwnFolder(Destination(copy.item));
    }

  // Counting pass: totals for the bars, destinations created.
  for (const EkDefinition::Group& group : model.groups) {
    if (uninstall && !group.uninstall) continue;
    int32_t count = 0;
    int64_t bytes = 0;
    for (const Entry& file : group.entries) {
      if (file.dir) continue;
      if (uninstall) {
        ++count;
        continue;
      }
      if (Is(file, Op::kLeave)) continue;
      ++count;
      if (Writes(file) && !file.link) {
        if (!file.hasSize) Missing(EkDefinition::kFileSize);
        bytes += file.size;
      }
    }
    if (Chosen(group)) {
      EkString path = Destination(group.item);
      if (!uninstall && group.createPath) CreatePath(path);
      totalCount_ += count;
      totalBytes_ += bytes;
    }
    for (const EkDefinition::Copy& copy : group.copies) {
      if (!Chosen(copy)) continue;
      EkString path = Destination(copy.item);
      if (!uninstall && copy.createPath) CreatePath(path);
      if (copy.windows) {
        totalCount_ += count;
        totalBytes_ += bytes;
      }
    }
  }

  ShowInfo("Copying files...");
  // The total is known now: bytes written ahead of the first file's turn
  // move the bar at once.
  if (!uninstall) SetTotalBar(static_cast<double>(totalBytes_), 0);

  // Applying pass, after a planning walk when entries are unpacked ahead. A
  // walk that fails stops the plan there; the applying walk fails in turn.
  struct Reset {
    EkInstallOperations& ops;
    ~Reset() {
      ops.decoders_ = nullptr;
      ops.plan_.clear();
      ops.planFolders_.clear();
    }
  } reset{*this};
  std::unique_ptr<Decoders> decoders;
  if (!uninstall && decoderCount_ > 0 && library_ != nullptr && library_->CanDuplicate()) {
    planning_ = true;
    try {
      ApplyAll(model, false);
    } catch (const EkException&) {
    }
    planning_ = false;
    if (!plan_.empty()) decoders = std::make_unique<Decoders>(*this, decoderCount_);
    decoders_ = decoders.get();
  }
  ApplyAll(model, uninstall);
  // The folders that were not empty when their group was done, inner ones
  // first: a failure only when one is still not empty.
  std::stable_sort(retried_.begin(), retried_.end(),
                   [](const EkString& a, const EkString& b) { return a.Length() > b.Length(); });
  for (const EkString& path : retried_) {
    if (!EkFileSystem::DirectoryExists(path)) continue;
    try {
      if (journal_ != nullptr)
        journal_->RemoveDirectory(path);
      else
        EkFileSystem::RemoveDirectory(path);
    } catch (const EkException&) {
      Failed(path);
    }
  }
  retried_.clear();
}

void EkInstallOperations::ApplyAll(const EkDefinition::Model& model, bool uninstall) {
  for (const EkDefinition::Group& group : model.groups) {
    if (uninstall && !group.uninstall) continue;
    // The group's own folder, then each copy's.
    auto apply = [&](const EkDefinition::Placement& place, const EkDefinition::Copy* copy) {
      EkString path = place.item->GetRequiredAttribute(EkDefinition::kCurrentPath);
      Options options;
      options.uninstall = uninstall;
      options.flatten = place.ignoreSubdirs && path.IndexOf(u'.') < 0;
      options.root = path;
      options.names = group.InstalledNames(copy);
      options.hardLinkSources = group.HardLinkSources();
      options.written.assign(group.entries.size(), EkString());
      ApplyFileOperations(path, group, 0, -1, group.rewritable, options);
      if (uninstall && place.createPath) RemoveDirectoryCounted(path);
    };
    if (Chosen(group)) apply(group, nullptr);
    for (const EkDefinition::Copy& copy : group.copies)
      if (Chosen(copy) && copy.windows) apply(copy, &copy);
  }
}

int32_t EkInstallOperations::ApplyFileOperations(const EkString& destination, const EkDefinition::Group& group,
                                                 int32_t first, int32_t parent, bool rewritable, Options& options) {
  const std::vector<Entry>& entries = group.entries;
  const int32_t end = static_cast<int32_t>(entries.size());
  int32_t next = first;
  while (next < end && entries[next].parent == parent) {
    const int32_t index = next++;
    const Entry& entry = entries[index];
    const bool isFile = !entry.dir;
    if (!entry.hasName) Missing(EkDefinition::kName);
    // An unnamed file takes the "path" of what it stands in: only a group has one.
    if (entry.fromPath && (entry.parent >= 0 || group.path.IsEmpty())) Missing(EkDefinition::kPath);
    const EkString& name = options.names[index];
    EkString target = ContainedPath(destination, name);
    if (!entry.hasOp) Missing(EkDefinition::kOp);
    currentSize_ = currentDone_ = 0;

    const bool link = entry.link;
    // Uninstalling, what lies outside is left and counted as remaining.
    if (!options.root.IsEmpty() && !Is(entry, Op::kLeave)) {
      try {
        CheckTarget(options.root, target, !isFile);
      } catch (const EkException&) {
        if (!options.uninstall) throw;
        if (!planning_) Failed(target);
        while (next < end && entries[next].parent >= index) ++next;  // what a "dir" holds goes with it
        continue;
      }
    }
    if (isFile) {
      if (planning_) {
        // A second name or a folder's place is written in turn.
        bool write = !options.uninstall && !link && Writes(entry) && !options.unplanned &&
                     !HardLinked(options, index) &&
                     (ekos::IsSymbolicLink(target.Utf8()) || !EkFileSystem::DirectoryExists(target));
        if (write && (rewritable || !EkFileSystem::Exists(target))) {
          if (planFolders_.empty() || planFolders_.back().Compare(destination) != 0)
            planFolders_.push_back(destination);
          const uint32_t folder = static_cast<uint32_t>(planFolders_.size() - 1);
          // Planned under the name's normal form, as target is: a file
          // named "./a" must be the one later steps and the journal find.
          EkString normal = EkDefinition::NormalName(name);
          const bool plain = !entry.fromPath && normal.Compare(entry.name) == 0;
          plan_.push_back({&entry, folder, rewritable, plain ? EkString() : std::move(normal), nullptr});
        }
        continue;
      }
      StopWhenAsked();
      if (journal_ != nullptr) EkInterrupt::TestPoint();
      if (options.uninstall || Is(entry, Op::kDelete)) {
        if (options.uninstall)
          SetTotalBar(totalCount_, doneCount_);
        else
          ShowFile("deleting file {0} ({1} of {2})", target, true);
        ++doneCount_;
        if (options.uninstall) EkInstallJournal::RemoveLeftovers(target);
        // A link goes itself, whether or not what it names is there.
        if (rewritable && (EkFileSystem::Exists(target) || ekos::IsSymbolicLink(target.Utf8()))) {
          try {
            if (journal_ != nullptr)
              journal_->Delete(target);
            else
              EkFileSystem::Delete(target);
          } catch (const EkException&) {
            Failed(target);
          }
        }
      } else if (Writes(entry)) {
        ShowFile("creating file {0} ({1} of {2})", target, true);
        CreatePath(target.FileDirectory());
        if (!rewritable && (EkFileSystem::Exists(target) || ekos::IsSymbolicLink(target.Utf8()))) {
          // Written earlier in this run under another entry: its planned job
          // goes, so the plan stays in step with this walk.
          if (decoders_ != nullptr && !link) decoders_->Skip(target);
          continue;
        }
        // A folder in the file's place makes way (a link there is replaced as a file is).
        if ((journal_ == nullptr || !journal_->Fresh(target)) && EkFileSystem::DirectoryExists(target) &&
            !ekos::IsSymbolicLink(target.Utf8()))
          SetAside(target);
        if (link) {
          WriteLink(target, entry, options.root);
        } else if (!WriteHardLink(target, index, group, options)) {
          WriteFile(target, entry, decoders_ != nullptr ? decoders_->Take(target) : nullptr);
        }
        if (!link) options.written[static_cast<size_t>(index)] = target;
        ++doneCount_;
      }
      continue;
    }

    // A "dir" entry: what it holds is written at its own level.
    const bool level = rewritable && entry.rewritable;
    bool flatten = options.flatten;
    if (flatten && EkDefinition::LeftOutFlat(name)) {
      next = ApplyFileOperations(destination, group, next, index, level, options);
      continue;
    }
    if (flatten) options.flatten = false;
    // Removing a folder the installation recorded where a link now lies:
    // nothing is deleted through the link, which stays, counted as remaining.
    if (!planning_ && (options.uninstall || Is(entry, Op::kDelete)) && ekos::IsSymbolicLink(target.Utf8())) {
      Failed(target);
      while (next < end && entries[next].parent >= index) ++next;
      options.flatten = flatten;
      continue;
    }
    // A link in the folder's place: what it holds is written once the link
    // has made way for the folder, never through it. Anything but a folder
    // there (a file an earlier entry deletes): what it holds is written in
    // turn, after that entry.
    const bool overLink = !options.uninstall && Writes(entry) && ekos::IsSymbolicLink(target.Utf8());
    const bool unplanned = options.unplanned;
    if (planning_ && (overLink || (EkFileSystem::Exists(target) && !EkFileSystem::DirectoryExists(target))))
      options.unplanned = true;
    if (!planning_ && overLink) SetAside(target);
    if (!planning_ && !options.uninstall && (Is(entry, Op::kCreate) || overLink)) {
      ShowFile("creating directory {0} ({1} of {2})", target);
      CreatePath(target);
    }
    next = ApplyFileOperations(target, group, next, index, level, options);
    options.unplanned = unplanned;
    if (!planning_ && (options.uninstall || Is(entry, Op::kDelete))) {
      if (options.uninstall)
        SetTotalBar(totalCount_, doneCount_);
      else
        ShowFile("deleting directory {0} ({1} of {2})", target);
      if (EkFileSystem::Exists(target)) RemoveDirectoryCounted(target);
    }
    options.flatten = flatten;
  }
  return next;
}

void EkInstallOperations::CheckTarget(const EkString& root, const EkString& target, bool folder) {
  auto present = [](const EkString& path) { return EkFileSystem::Exists(path) || ekos::IsSymbolicLink(path.Utf8()); };
  // The deepest level on the way that is there; below it the run makes folders.
  EkString start = folder ? target : target.FileDirectory();
  EkString level;
  if (walkKnown_ && start.Compare(walkStart_) == 0 && root.Compare(walkRoot_) == 0 &&
      ((!walkLevel_.IsEmpty() && walkLevel_.Compare(start) == 0) || (planning_ && walkPlanning_))) {
    level = walkLevel_;
  } else {
    level = start;
    while (level.Length() > root.Length() && !present(level)) level = level.FileDirectory();
    if (level.Length() < root.Length() || !present(level)) level = EkString();
    walkStart_ = std::move(start);
    walkRoot_ = root;
    walkLevel_ = level;
    walkPlanning_ = planning_;
    walkKnown_ = true;
  }
  if (level.IsEmpty()) return;
  if (level.Compare(checkedLevel_) != 0 || root.Compare(checkedRoot_) != 0) {
    if (!ekos::StaysInFolder(level.Utf8(), root.Utf8()))
      throw EkException(EkFormat(EkTranslate("\"{0}\" lies outside the folder \"{1}\" through a link there, and is "
                                             "refused; nothing is changed."),
                                 EkFileSystem::MessagePath(target), EkFileSystem::MessagePath(root)));
    checkedRoot_ = root;
    checkedLevel_ = level;
  }
  if (folder || protectedFolder_.IsEmpty()) return;
  const EkString name = target.FileName();
  // Names compare as the file system compares them: "Setup.exe" is another file.
  if (name != "setup.exe" && name != "setup.state") return;
  // The same folder, however it is reached.
  if (ekos::StaysInFolder(level.Utf8(), protectedFolder_.Utf8()) &&
      ekos::StaysInFolder(protectedFolder_.Utf8(), level.Utf8()) && level.Compare(target.FileDirectory()) == 0)
    throw EkException(EkFormat(EkTranslate("\"{0}\" is the installation's own {1}: an update or package may not "
                                           "replace or delete it, and nothing is changed."),
                               EkFileSystem::MessagePath(target),
                               name == "setup.exe" ? EkTranslate("uninstaller") : EkTranslate("record")));
}

void EkInstallOperations::WriteLink(const EkString& target, const Entry& entry, const EkString& root) {
  const EkString& text = entry.linkText;
  // Its steps up climb from the folder it really lies in, which a link on
  // the way may have moved up.
  int32_t depth = 0;
  if (!EkDefinition::LinkStaysInGroup(*entry.item, text) ||
      (!root.IsEmpty() && (!ekos::StepsBelow(target.FileDirectory().Utf8(), root.Utf8(), &depth) ||
                           EkDefinition::LinkStepsUp(text) > depth)))
    throw EkException(EkFormat(EkTranslate("The link \"{0}\" of \"{1}\" leaves its folder and is refused."), text,
                               EkFileSystem::MessagePath(target)));
  if (journal_ != nullptr) journal_->BeforeWrite(target);
  walkKnown_ = false;  // a level CheckTarget found may now be reached through the link
  const EkString partial = target + ".ekpart";
  ekos::DeleteFile(partial.Utf8());
  if (!ekos::MakeSymbolicLink(text.Utf8(), partial.Utf8())) throw CannotCreate(target, ekos::LastError());
  if (!ekos::ReplaceFile(partial.Utf8(), target.Utf8())) {
    const int error = ekos::LastError();
    ekos::DeleteFile(partial.Utf8());
    throw CannotCreate(target, error);
  }
}

void EkInstallOperations::SetAside(const EkString& target) {
  const std::string path = target.Utf8();
  const bool isLink = ekos::IsSymbolicLink(path);
  if (!isLink && !EkFileSystem::DirectoryExists(target)) return;
  walkKnown_ = false;  // a level CheckTarget found may go
  checkedLevel_ = EkString();
  if (journal_ != nullptr)
    journal_->SetAside(target);
  else if (isLink)
    EkFileSystem::Delete(target);
  else
    EkFileSystem::RemoveDirectory(target);
}

bool EkInstallOperations::WriteHardLink(const EkString& target, int32_t index, const EkDefinition::Group& group,
                                        const Options& options) {
  if (!HardLinked(options, index)) return false;
  const size_t source = static_cast<size_t>(options.hardLinkSources[static_cast<size_t>(index)]);
  const Entry& entry = group.entries[static_cast<size_t>(index)];
  const Entry& first = group.entries[source];
  const EkString& existing = options.written[source];
  // The same bytes and the same mode, or each name keeps a file of its own.
  if (existing.IsEmpty() || first.link || !entry.hasMd5 || !first.hasMd5 ||
      std::memcmp(entry.md5, first.md5, sizeof entry.md5) != 0 || entry.givesMode != first.givesMode ||
      entry.hasMode != first.hasMode || entry.mode != first.mode)
    return false;
  if (existing.Compare(target) == 0) return true;  // one place for both names (a flattened folder)
  // A write-protected file is refused as WriteFile refuses it.
  uint32_t attributes = 0;
  if (ekos::GetAttributes(target.Utf8(), &attributes) && (attributes & ekos::kAttrReadOnly) != 0) return false;
  if (journal_ != nullptr) journal_->BeforeWrite(target);
  const EkString partial = target + ".ekpart";
  ekos::DeleteFile(partial.Utf8());
  if (!ekos::MakeHardLink(existing.Utf8(), partial.Utf8())) return false;  // written as a copy instead
  if (!ekos::ReplaceFile(partial.Utf8(), target.Utf8())) {
    const int error = ekos::LastError();
    ekos::DeleteFile(partial.Utf8());
    throw CannotCreate(target, error);
  }
  return true;
}

void EkInstallOperations::ShowProgress() {
  SetTotalBar(static_cast<double>(totalBytes_), static_cast<double>(bytesDone_));
  if (fileBar_ != nullptr) fileBar_->SetRange(0, static_cast<double>(currentSize_), static_cast<double>(currentDone_));
}

void EkInstallOperations::WriteFile(const EkString& target, const Entry& entry, std::unique_ptr<Job> job) {
  // An entry without its checksum could not be checked: the library is damaged.
  if (!entry.hasMd5) {
    if (job != nullptr) decoders_->Discard(*job);
    ThrowCorrupt();
  }
  // A job placed ahead was checked and noted when it was queued.
  const bool ahead = job != nullptr && job->noted;
  // A read-only file is write-protected, as the platform's file creation treats it.
  // A target the journal knows to be fresh needs no look.
  uint32_t attributes = 0;
  if (!ahead && (journal_ == nullptr || !journal_->Fresh(target)) && ekos::GetAttributes(target.Utf8(), &attributes) &&
      (attributes & ekos::kAttrReadOnly) != 0) {
    if (job != nullptr) decoders_->Discard(*job);
    throw EkException(EkFormat(EkTranslate(kCannotCreate), EkFileSystem::MessagePath(target)), EkErrOpen);
  }
  if (journal_ != nullptr && !ahead) {
    try {
      journal_->BeforeWrite(target);
    } catch (...) {
      if (job != nullptr) decoders_->Discard(*job);
      throw;
    }
  }
  EkString partial = target + ".ekpart";
  const bool inTurn = job == nullptr;
  if (inTurn) {
    job = std::make_unique<Job>();
    EkOpenNamingCause([&] { job->file.Open(partial, EkFileWrite | EkFileCreate | EkFileTemporary | EkFilePrivate); },
                      [&](const EkException&, int error) { throw CannotCreate(target, error); });
  }
  auto discard = [&] {
    if (!inTurn) return decoders_->Discard(*job);
    job->file.Abandon();
    job->entry.reset();
    EkCatchAll("EkInstallOperations::WriteFile", [&] { EkFileSystem::Delete(partial); });
  };
  try {
    int64_t written = 0;
    EkString digest;
    if (inTurn) {
      job->entry.reset(library_->OpenResource(EntryElement(entry), false));
      currentSize_ = job->entry->GetSize();
      uint8_t* block = buffer_.WritableData();
      EkMD5Stream md5;
      for (;;) {
        ShowProgress();
        StopWhenAsked();
        int32_t n = 0;
        try {
          n = job->entry->Read(block, kBufferSize);
        } catch (const EkException&) {
          ThrowCorrupt();  // the unpacking stream found damaged data
        }
        if (n < 1) break;
        job->file.Write(block, n);
        if (writeMeter_ != nullptr) writeMeter_->Written(n);
        md5.Write(block, n);
        written += n;
        bytesDone_ += n;
        currentDone_ += n;
      }
      md5.Finish();
      digest = md5.ToHexText();
    } else {
      // The decoder's blocks are shown as they arrive, as if read here.
      currentSize_ = job->size;
      decoders_->Follow(*job, [&](int32_t n) {
        ShowProgress();
        StopWhenAsked();
        written += n;
        bytesDone_ += n;
        currentDone_ += n;
      });
      if (job->openFailed) throw CannotCreate(target, job->openError);
      ShowProgress();
      if (job->corrupt) ThrowCorrupt();
      if (job->error) std::rethrow_exception(job->error);
      digest = job->digest;
    }
    // A stream that ends before "filesize", or bytes whose digest differs from
    // the entry's "md5", is a damaged library.
    if (written != currentSize_) ThrowCorrupt();
    if (!SameDigest(entry, digest)) ThrowCorrupt();
    if (job->closeError) std::rethrow_exception(job->closeError);
    if (job->placeError != 0) throw CannotCreate(target, job->placeError);
    job->file.Close();
  } catch (const EkException& e) {
    discard();
    // The partial file is an inner detail: the message names the target.
    EkString message = e.Message();
    message.Replace(EkFileSystem::MessagePath(partial), EkFileSystem::MessagePath(target));
    throw EkException(e.SecondText(), message, e.Code());
  } catch (...) {
    discard();
    throw;
  }
  job->entry.reset();
  if (job->placed) return;
  // The file's mode is set before it takes its name, so it never appears without it.
  {
    const bool known = !entry.givesMode || entry.hasMode;
    if (!known || !ekos::SetPermissions(partial.Utf8(), FileMode(entry))) {
      const int error = known ? ekos::LastError() : 0;
      EkCatchAll("EkInstallOperations::WriteFile", [&] { EkFileSystem::Delete(partial); });
      if (!known)
        throw EkException(EkFormat(EkTranslate("The mode \"{0}\" of \"{1}\" is no file mode."), entry.badMode,
                                   EkFileSystem::MessagePath(target)));
      throw CannotCreate(target, error);
    }
  }
  if (!ekos::ReplaceFile(partial.Utf8(), target.Utf8())) {
    const int error = ekos::LastError();
    EkCatchAll("EkInstallOperations::WriteFile", [&] { EkFileSystem::Delete(partial); });
    throw CannotCreate(target, error);
  }
}
