#include "installer/engine/ek_install_journal.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/engine/ek_exit_status.h"
#include "installer/engine/ek_journal_file.h"
#include "installer/engine/ek_registry.h"
#include "os/ek_os_files.h"
#include "os/ek_os_registry.h"
#include "os/ek_os_replace.h"
#include "streams/ek_xml_item.h"

#include <cerrno>
#include <set>

namespace {

const char kCannotCreate[] =
    "File \"{0}\" could not be created. Make sure there is no write-protected file already existing.";

EkString KeptCopy(const EkString& path) { return path + ".ekold"; }

// The file-creation message for path, with the system's cause.
EkException CannotCreate(const EkString& path) {
  EkString text = EkFormat(EkTranslate(kCannotCreate), EkFileSystem::MessagePath(path));
  text.Append(u' ').Append(EkSystem::LastErrorText());
  return EkException(EkString(), text, EkErrOpen);
}

// The journal file at path cannot be written, with the system's cause.
EkException CannotKeep(const EkString& path) {
  EkString text = EkFormat(EkTranslate("Could not write the journal of the installation (\"{0}\")."),
                           EkFileSystem::MessagePath(path));
  text.Append(u' ').Append(EkSystem::LastErrorText());
  return EkException(EkString(), text, EkErrOpen);
}

// Deletes a file or link of ours whatever its attributes; false when it is not there.
bool DeleteQuietly(const EkString& path) {
  std::string host = path.Utf8();
  if (ekos::IsSymbolicLink(host)) return ekos::DeleteFile(host);
  uint32_t attributes = 0;
  if (!ekos::GetAttributes(host, &attributes) || (attributes & ekos::kAttrDirectory) != 0) return false;
  ekos::SetAttributes(host, 0);
  return ekos::DeleteFile(host);
}

// A step of the undo or the commit that fails is tried once more, so that a
// file held for a moment (a scanner, an indexer) costs no file and leaves no
// copy behind. What still fails stays; the next run's RemoveLeftovers takes
// the copies.
template <class Step>
bool Retried(Step step) {
  return step() || step();
}

bool DeleteRetried(const EkString& path) {
  return Retried([&] { return DeleteQuietly(path); });
}

// The kinds of steps as the journal file names them, in the order of Kind.
constexpr EkJournalKind kStepKinds[] = {EkJournalKind::kDirectory,        EkJournalKind::kNewFile,
                                        EkJournalKind::kReplaced,         EkJournalKind::kDeleted,
                                        EkJournalKind::kRemovedDirectory, EkJournalKind::kPartial};

std::string Resolved(const std::string& path) {
  std::string absolute;
  if (!ekos::ResolveLogical(path, &absolute)) absolute = path;
  return absolute;
}

std::string KeptCopy(const std::string& path) { return path + ".ekold"; }

// Removes the kept copy of path: a file or link, or a folder set aside
// (EkInstallJournal::SetAside) with what it holds.
void DeleteKept(const std::string& path) {
  const EkString kept = EkString::FromUtf8(KeptCopy(path));
  if (DeleteRetried(kept) || ekos::IsSymbolicLink(kept.Utf8()) || !EkFileSystem::DirectoryExists(kept)) return;
  EkCatchAll("EkInstallJournal::Commit", [&] { EkFileSystem::DeleteTree(kept, false); });
}

}  // namespace

void EkInstallJournal::AddStep(Kind kind, const std::string& path) {
  const size_t cut = path.find_last_of("/\\") + 1;  // 0 without a separator
  std::string folder = path.substr(0, cut);
  auto [at, added] = folderIndex_.try_emplace(std::move(folder), static_cast<uint32_t>(folders_.size()));
  if (added) folders_.push_back(at->first);
  steps_.push_back({kind, at->second, path.substr(cut)});
}

bool EkInstallJournal::Noted(const std::string& resolved) const {
  auto [at, end] = written_.equal_range(std::hash<std::string>{}(resolved));
  for (; at != end; ++at)
    if (Resolved(PathOf(steps_[at->second])) == resolved) return true;
  return false;
}

void EkInstallJournal::Note(Kind kind, const std::string& path, const std::string& resolved) {
  written_.emplace(std::hash<std::string>{}(resolved), steps_.size());
  AddStep(kind, path);
}

void EkInstallJournal::NoteAhead(Kind kind, const std::string& path, const std::string& resolved, Flushing flushing) {
  Record(EkEncodeJournalPath(kStepKinds[static_cast<int>(kind)], path), flushing);
  Note(kind, path, resolved);
}

EkInstallJournal::~EkInstallJournal() { CloseDisk(); }

void EkInstallJournal::KeepOnDisk(const EkString& file) {
  CloseDisk();
  diskPath_ = file;
  disk_ = ekos::FileOpenForAppend(file.Utf8(), ekos::kMadeFileMode);
  bool ready = disk_ != nullptr;
  // A new file starts with the magic.
  if (ready && ekos::FileSeek(disk_, 0, SEEK_END) && ekos::FileTell(disk_) == 0)
    ready = ekos::FileWrite(disk_, kJournalMagic, kJournalMagicSize) == kJournalMagicSize && ekos::FileFlush(disk_);
  if (ready) return;
  CloseDisk();
  throw CannotKeep(file);
}

void EkInstallJournal::StopKeepingOnDisk() {
  if (disk_ == nullptr) return;
  ekos::FileObject* disk = disk_;
  disk_ = nullptr;
  waiting_ = false;
  if (!ekos::FileClose(disk)) throw CannotKeep(diskPath_);
}

void EkInstallJournal::CloseDisk() {
  if (disk_ != nullptr) ekos::FileClose(disk_);
  disk_ = nullptr;
  waiting_ = false;
}

void EkInstallJournal::Record(const std::string& record, Flushing flushing) {
  if (disk_ == nullptr) return;
  if (ekos::FileWrite(disk_, record.data(), record.size()) == record.size()) {
    waiting_ = true;
    if (flushing == kLater) return;
    Flush();
    return;
  }
  throw CannotKeep(diskPath_);
}

void EkInstallJournal::Flush() {
  if (disk_ == nullptr || !waiting_) return;
  if (!ekos::FileFlush(disk_)) throw CannotKeep(diskPath_);
  waiting_ = false;
}

void EkInstallJournal::Push(Kind kind, const EkString& path, Flushing flushing) {
  const std::string utf8 = path.Utf8();
  Record(EkEncodeJournalPath(kStepKinds[static_cast<int>(kind)], utf8), flushing);
  AddStep(kind, utf8);
}

void EkInstallJournal::Recover(const EkString& file) {
  const std::string path = file.Utf8();
  ekos::FileObject* in = ekos::FileOpen(path, "rb");
  if (in == nullptr) return;
  std::string bytes;
  char block[65536];
  for (size_t n; (n = ekos::FileRead(in, block, sizeof block)) > 0;) bytes.append(block, n);
  ekos::FileClose(in);
  // The records after the last commit are undone, the last first; those
  // before it are finished.
  EkInstallJournal pending, committed;
  EkInstallJournal* into = &pending;
  auto take = [](EkInstallJournal& to, EkInstallJournal& from) {
    for (const Step& step : from.steps_) to.AddStep(step.kind, from.PathOf(step));
    to.removedAtCommit_.insert(to.removedAtCommit_.end(), from.removedAtCommit_.begin(), from.removedAtCommit_.end());
    from.steps_.clear();
    from.removedAtCommit_.clear();
    from.entryNoted_ = false;
  };
  for (const EkJournalRecord& record : EkReadJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
    const EkString recorded = EkString::FromUtf8(record.path);
    switch (record.kind) {
      case EkJournalKind::kCommit: take(committed, pending); break;
      case EkJournalKind::kRemoveAtCommit: into->removedAtCommit_.push_back(recorded); break;
      case EkJournalKind::kEntry:
        // The first note of the run counts, as in BeforeEntry.
        if (into->entryNoted_) break;
        into->entryNoted_ = true;
        into->entryExisted_ = record.entry.existed;
        into->entryName_ = EkString::FromUtf8(record.entry.name);
        into->entryValues_.clear();
        for (const EkJournalValue& value : record.entry.values)
          into->entryValues_.push_back({EkString::FromUtf8(value.name).ToU16(), value.present, value.type, value.data});
        break;
      default:
        for (size_t k = 0; k < std::size(kStepKinds); ++k)
          if (kStepKinds[k] == record.kind) into->AddStep(static_cast<Kind>(k), record.path);
        break;
    }
  }
  pending.Undo();
  committed.Commit();
  ekos::DeleteFile(path);
}

void EkInstallJournal::RemoveLeftovers(const EkString& path) {
  DeleteQuietly(path + ".ekpart");
  DeleteQuietly(KeptCopy(path));
}

void EkInstallJournal::CreatePath(const EkString& path) {
  std::u16string key = path.ToU16();
  if (known_.count(key) != 0) return;
  EkString parent = path.FileDirectory();
  const bool hasParent = !parent.IsEmpty() && parent.Length() < path.Length() && parent.Compare(path) != 0;
  // Below a directory this run made, the directory is made at once: only
  // the run itself makes folders there.
  bool made = false;
  if (hasParent && made_.count(parent.ToU16()) != 0) {
    Record(EkEncodeJournalPath(EkJournalKind::kDirectory, path.Utf8()));
    made = ekos::CreateDirectory(path.Utf8(), ekos::kMadeFolderMode);
    if (!made && ekos::LastError() != EEXIST) {
      EkString text = EkFormat(EkTranslate("Could not create path \"{0}\"."), EkFileSystem::MessagePath(path));
      text.Append(u' ').Append(EkSystem::LastErrorText());
      throw EkException(EkString(), text, EkErrGeneral);
    }
  }
  if (!made) {
    if (EkFileSystem::DirectoryExists(path)) {
      known_.insert(std::move(key));
      return;
    }
    if (hasParent) CreatePath(parent);
    // Noted ahead; a directory another process made meanwhile is not ours to
    // remove, though its note stays in the file.
    Record(EkEncodeJournalPath(EkJournalKind::kDirectory, path.Utf8()));
    made = EkFileSystem::CreateDirectoryLevel(path, ekos::kMadeFolderMode);
  }
  if (made) {
    AddStep(Kind::Directory, path.Utf8());
    made_.insert(key);
  }
  known_.insert(std::move(key));
}

bool EkInstallJournal::MadeDirectory(const EkString& path) const { return made_.count(path.ToU16()) != 0; }

bool EkInstallJournal::Fresh(const EkString& path) const {
  return MadeDirectory(path.FileDirectory()) && !MadeDirectory(path) && !Noted(Resolved(path.Utf8()));
}

bool EkInstallJournal::NoteFresh(const EkString& path, Flushing flushing) {
  if (!MadeDirectory(path.FileDirectory()) || MadeDirectory(path)) return false;
  const std::string utf8 = path.Utf8();
  const std::string resolved = Resolved(utf8);
  if (Noted(resolved)) return false;
  NoteAhead(Kind::NewFile, utf8, resolved, flushing);
  return true;
}

std::vector<EkString> EkInstallJournal::CreatedDirectories() const {
  std::vector<EkString> made;
  for (const Step& step : steps_)
    if (step.kind == Kind::Directory) made.push_back(EkString::FromUtf8(PathOf(step)));
  return made;
}

void EkInstallJournal::BeforeWrite(const EkString& path) {
  const std::string utf8 = path.Utf8();
  if (MadeDirectory(path.FileDirectory()) && !MadeDirectory(path)) {
    const std::string resolved = Resolved(utf8);
    if (!Noted(resolved)) NoteAhead(Kind::NewFile, utf8, resolved);
    return;
  }
  // A link is kept as the link, whatever it names.
  const bool link = ekos::IsSymbolicLink(utf8);
  if (!link && EkFileSystem::DirectoryExists(path)) return;  // writing there fails, and changes nothing
  const std::string resolved = Resolved(utf8);
  if (Noted(resolved)) return;  // noted already in this run
  EkString kept = KeptCopy(path);
  DeleteQuietly(kept);
  if (!link && !EkFileSystem::Exists(path)) {
    NoteAhead(Kind::NewFile, utf8, resolved);
    return;
  }
  if (!ekos::KeepCopy(utf8, kept.Utf8())) throw CannotCreate(path);
  // Noted once the copy is whole (it may be a full copy, not a second name)
  // and before the file changes: recovery never puts a part of it back.
  try {
    NoteAhead(Kind::Replaced, utf8, resolved);
  } catch (...) {
    DeleteRetried(kept);
    throw;
  }
}

bool EkInstallJournal::Delete(const EkString& path) {
  const bool link = ekos::IsSymbolicLink(path.Utf8());
  if (!EkFileSystem::Exists(path) && !link) return false;
  // A directory is no file to set aside: it fails as a deletion fails.
  if (!link && EkFileSystem::DirectoryExists(path)) {
    EkFileSystem::Delete(path);
    return true;
  }
  const std::string utf8 = path.Utf8();
  const std::string resolved = Resolved(utf8);
  if (Noted(resolved)) {
    // Written earlier in this run: its old content, if any, is kept already.
    EkFileSystem::Delete(path);
    return true;
  }
  EkString kept = KeptCopy(path);
  DeleteQuietly(kept);
  Record(EkEncodeJournalPath(EkJournalKind::kDeleted, utf8));
  EkFileSystem::Rename(path, kept);
  Note(Kind::Deleted, utf8, resolved);
  return true;
}

void EkInstallJournal::RemoveDirectory(const EkString& path) {
  EkList<EkString> names;
  EkFileSystem::ListFiles(true, true, EkString(), path, false, names);
  made_.erase(path.ToU16());
  known_.erase(path.ToU16());
  if (names.IsEmpty()) {
    Record(EkEncodeJournalPath(EkJournalKind::kRemovedDirectory, path.Utf8()));
    EkFileSystem::RemoveDirectory(path);
    AddStep(Kind::RemovedDirectory, path.Utf8());
    return;
  }
  if (!HoldsOnlyOurs(names)) EkFileSystem::RemoveDirectory(path);  // not empty: throws
  Record(EkEncodeJournalPath(EkJournalKind::kRemoveAtCommit, path.Utf8()));
  removedAtCommit_.push_back(path);
}

bool EkInstallJournal::HoldsOnlyOurs(const EkList<EkString>& names) const {
  std::set<std::string> ours;
  for (const Step& step : steps_)
    if (step.kind == Kind::Replaced || step.kind == Kind::Deleted) ours.insert(Resolved(KeptCopy(PathOf(step))));
  for (const EkString& directory : removedAtCommit_) ours.insert(Resolved(directory.Utf8()));
  for (const EkString& name : names)
    if (ours.count(Resolved(name.Utf8())) == 0) return false;
  return true;
}

bool EkInstallJournal::SetAside(const EkString& path) {
  const std::string utf8 = path.Utf8();
  // Nothing is known any more of the folders at path or below it.
  auto forget = [&] {
    const std::u16string below = path.ToU16() + u'/';
    for (auto* set : {&made_, &known_})
      for (auto at = set->begin(); at != set->end();)
        at = *at == path.ToU16() || at->rfind(below, 0) == 0 ? set->erase(at) : std::next(at);
  };
  if (ekos::IsSymbolicLink(utf8)) {
    Delete(path);
    forget();
    return true;
  }
  if (!EkFileSystem::DirectoryExists(path)) return false;
  EkList<EkString> names;
  EkFileSystem::ListFiles(true, true, EkString(), path, false, names);
  if (!HoldsOnlyOurs(names))
    throw EkException(EkString(),
                      EkFormat(EkTranslate("The folder \"{0}\" holds files the installation did not make; it is not "
                                           "replaced, and nothing is changed."),
                               EkFileSystem::MessagePath(path)),
                      EkErrOpen);
  const EkString kept = KeptCopy(path);
  Record(EkEncodeJournalPath(EkJournalKind::kDeleted, utf8));
  EkFileSystem::Rename(path, kept);
  forget();
  Note(Kind::Deleted, utf8, Resolved(utf8));
  return true;
}

void EkInstallJournal::PartialFile(const EkString& path, Flushing flushing) { Push(Kind::Partial, path, flushing); }

void EkInstallJournal::BeforeEntry(const EkString& installationName) {
  if (entryNoted_) return;
  EkRegistryKey list;
  list.Open(EkRegistryKey::LocalMachine, kEkUninstallKeyPath);
  ekos::RegistryKey entry = ekos::kRegistryNoKey;
  ekos::RegistryResult r = ekos::RegistryOpenKey(list.GetHandle(), installationName.ToU16(), &entry);
  if (!r.Ok() && r.status != ekos::RegistryStatus::NotFound)
    throw EkException(EkString(), EkTranslate("Cannot open registry key ") + installationName + ".", EkErrGeneral);
  entryNoted_ = true;
  entryName_ = installationName;
  entryExisted_ = r.Ok();
  entryValues_.clear();
  if (!entryExisted_) {
    EkJournalEntry noted;
    noted.name = entryName_.Utf8();
    Record(EkEncodeJournalEntry(noted));
    return;
  }
  for (const char* name : kEkUninstallValueNames) {
    SavedValue saved;
    saved.name = EkString(name).ToU16();
    saved.present = ekos::RegistryQueryValue(entry, saved.name, &saved.type, &saved.data).Ok();
    entryValues_.push_back(std::move(saved));
  }
  ekos::RegistryCloseKey(entry);
  EkJournalEntry noted;
  noted.existed = true;
  noted.name = entryName_.Utf8();
  for (const SavedValue& v : entryValues_)
    noted.values.push_back(
        {EkString(v.name.data(), static_cast<int32_t>(v.name.size())).Utf8(), v.present, v.type, v.data});
  Record(EkEncodeJournalEntry(noted));
}

void EkInstallJournal::UndoEntry() {
  if (!entryNoted_) return;
  entryNoted_ = false;
  EkCatchAll("EkInstallJournal::Undo", [&] {
    EkRegistryKey list;
    list.Open(EkRegistryKey::LocalMachine, kEkUninstallKeyPath);
    if (!entryExisted_) {
      ekos::RegistryDeleteKey(list.GetHandle(), entryName_.ToU16());
      return;
    }
    ekos::RegistryKey entry = ekos::kRegistryNoKey;
    if (!ekos::RegistryOpenKey(list.GetHandle(), entryName_.ToU16(), &entry).Ok()) return;
    for (const SavedValue& v : entryValues_) {
      if (v.present)
        ekos::RegistrySetValue(entry, v.name, v.type, v.data.data(), v.data.size());
      else
        ekos::RegistryDeleteValue(entry, v.name);
    }
    ekos::RegistryCloseKey(entry);
  });
}

void EkInstallJournal::Undo() {
  int saved = ekos::LastError();
  // Partial files first, so that the directories they are in can go.
  for (const Step& step : steps_)
    if (step.kind == Kind::Partial) DeleteRetried(EkString::FromUtf8(PathOf(step)));
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    const std::string path = PathOf(*step);
    const std::string kept = KeptCopy(path);
    const EkString logical = EkString::FromUtf8(path);
    switch (step->kind) {
      case Kind::Directory: Retried([&] { return ekos::RemoveDirectory(path); }); break;
      case Kind::NewFile:
        DeleteRetried(logical);
        DeleteRetried(logical + ".ekpart");
        break;
      case Kind::Replaced:
        // A rename between two names of one file succeeds and leaves both.
        if (Retried([&] { return ekos::ReplaceFile(kept, path); })) DeleteRetried(EkString::FromUtf8(kept));
        DeleteRetried(logical + ".ekpart");
        break;
      case Kind::Deleted:
        // Noted before the file was set aside: without its copy it is still there.
        if (!EkFileSystem::Exists(EkString::FromUtf8(kept)) && !ekos::IsSymbolicLink(kept)) break;
        DeleteRetried(logical);
        Retried([&] { return ekos::MoveFile(kept, path); });
        break;
      case Kind::RemovedDirectory: Retried([&] { return ekos::CreateDirectory(path, ekos::kMadeFolderMode); }); break;
      case Kind::Partial: break;
    }
  }
  steps_.clear();
  folders_.clear();
  folderIndex_.clear();
  removedAtCommit_.clear();
  written_.clear();
  made_.clear();
  known_.clear();
  UndoEntry();
  ekos::SetLastError(saved);
}

void EkInstallJournal::Commit() {
  // Noted first, so that a run killed while it commits is finished, not
  // undone. A file that fails to close fails the run: the caller undoes it
  // and the file goes with the run lock.
  Record(EkEncodeJournalCommit());
  const bool onDisk = disk_ != nullptr;
  StopKeepingOnDisk();
  for (const Step& step : steps_)
    if (step.kind == Kind::Replaced || step.kind == Kind::Deleted) DeleteKept(PathOf(step));
  for (const EkString& directory : removedAtCommit_) Retried([&] { return ekos::RemoveDirectory(directory.Utf8()); });
  removedAtCommit_.clear();
  steps_.clear();
  folders_.clear();
  folderIndex_.clear();
  written_.clear();
  made_.clear();
  known_.clear();
  entryNoted_ = false;
  entryValues_.clear();
  if (onDisk) ekos::DeleteFile(diskPath_.Utf8());
}

// ---- EkRunLock

EkString EkRunLock::JournalPath(const EkXmlItem& definition) {
  std::string host = ekos::RunLock::PathOf(EkDefinition::ReadProduct(definition).InstallationName().Utf8());
  host = host.substr(0, host.size() - std::string(".lock").size()) + ".journal";
  std::string logical;
  if (!ekos::LogicalFromHost(host, &logical)) logical = host;
  return EkString::FromUtf8(logical);
}

void EkRunLock::RecoverIfFree(const EkXmlItem& definition) {
  EkCatchAll("EkRunLock::RecoverIfFree", [&] {
    const EkString product = EkDefinition::ReadProduct(definition).InstallationName();
    ekos::RunLock lock;
    if (lock.Acquire(product.Utf8()) != 0) return;
    EkInstallJournal::Recover(JournalPath(definition));
    lock.Release();
  });
}

void EkRunLock::Release() {
  if (!lock_.Held()) return;
  // The run has ended, undone or committed: its journal is done with.
  if (!journal_.IsEmpty()) ekos::DeleteFile(journal_.Utf8());
  journal_ = EkString();
  lock_.Release();
}

void EkRunLock::Acquire(const EkXmlItem& definition) {
  Release();
  const EkDefinition::Model product = EkDefinition::ReadProduct(definition);
  const EkString& name = product.name;
  const EkString installationName = product.InstallationName();
  int e = lock_.Acquire(installationName.Utf8());
  refused_ = e == EWOULDBLOCK;
  if (e == 0) {
    // Before anything else, what a killed run of the product left.
    journal_ = JournalPath(definition);
    EkInstallJournal::Recover(journal_);
    return;
  }
  if (e == EWOULDBLOCK) {
    EkNoteExitStatus(EkExitStatus::kBusy);
    throw EkException(EkString(), EkFormat(EkTranslate("Another installation of {0} is running."), name), EkErrGeneral);
  }
  // No private folder for the locks: the cause, not a path that is none.
  if (const std::string problem = ekos::RegistryStoreProblem(); !problem.empty())
    throw EkException(
        EkString(),
        EkFormat(EkTranslate("Could not lock the installation of {0}."), name) + " " + EkString::FromUtf8(problem),
        EkErrGeneral);
  ekos::SetLastError(e);
  // The lock file is named: a failure to open it (too many open files, a
  // folder not writable) is told apart from another installation.
  EkString text = EkFormat(EkTranslate("Could not lock the installation of {0} (\"{1}\")."), name,
                           EkString::FromUtf8(ekos::RunLock::PathOf(installationName.Utf8())));
  text.Append(u' ').Append(EkSystem::LastErrorText());
  throw EkException(EkString(), text, EkErrGeneral);
}
