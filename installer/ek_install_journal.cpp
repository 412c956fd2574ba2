/*
 * Records what an installation run changes on disk and in its registry entry, so that Undo can
 * take it back or Commit can make it final. Callers announce a change before making it, through
 * BeforeWrite and BeforeEntry, or have the journal make it, through CreatePath, Delete and
 * RemoveDirectory. Old content waits beside the original under a second name until the run ends.
 * The steps are kept in order, since Undo walks them backwards, and both endings empty the lists.
 * EkRunLock, at the end, keeps two runs of one installation apart.
 */
#include "installer/ek_install_journal.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "installer/ek_exit_status.h"
#include "installer/ek_registry.h"
#include "os/ek_os_files.h"
#include "os/ek_os_registry.h"
#include "os/ek_os_replace.h"
#include "streams/ek_xml_item.h"

#include <cerrno>
#include <set>

namespace {

const char kCannotCreate[] = "File \"{0}\" could not be created. Make sure there is no write-protected file already existing.";

// A step stores the original path alone, so the kept name must always be derived here. It lies in
// the same folder, "a.txt" becoming "a.txt.ekold", which lets a plain rename bring it back.
EkString KeptCopy(const EkString& path) { return path + ".ekold"; }

// Deletes a file or link of ours whatever its attributes; false when it is not there.
bool DeleteQuietly(const EkString& path) {
  // The link test comes first, so that a link to a folder is deleted as a link and not turned down
  // as a folder.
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
  // The second try follows at once and is skipped after a success, so a step must bear being run
  // twice.
  return step() || step();
}

bool DeleteRetried(const EkString& path) {
  return Retried([&] { return DeleteQuietly(path); });
}

// Lets different spellings of one path compare equal; a path that cannot be resolved stands as
// given.
std::u16string Resolved(const EkString& path) {
  std::string absolute;
  if (!ekos::ResolveLogical(path.Utf8(), &absolute)) absolute = path.Utf8();
  return EkString::FromUtf8(absolute).ToU16();
}

}  // namespace

// written_ maps the hash of a resolved path to an index in steps_. Different paths can share a
// hash, so each candidate is resolved again and compared in full.
bool EkInstallJournal::Noted(const std::u16string& resolved) const {
  auto [at, end] = written_.equal_range(std::hash<std::u16string>{}(resolved));
  for (; at != end; ++at)
    if (Resolved(steps_[at->second].path) == resolved) return true;
  return false;
}

void EkInstallJournal::Note(Kind kind, const EkString& path, const std::u16string& resolved) {
  // The index is taken before the step is added, so these two lines must keep their order. Steps
  // must not be removed one by one either, or the stored indexes would point to others.
  written_.emplace(std::hash<std::u16string>{}(resolved), steps_.size());
  steps_.push_back({kind, path});
}

void EkInstallJournal::RemoveLeftovers(const EkString& path) {
  DeleteQuietly(path + ".ekpart");
  DeleteQuietly(KeptCopy(path));
}

// Makes missing parents first by calling itself. If /a exists, a call for /a/b/c records b and
// then c, so that Undo, going backwards, removes c before b. Paths in known_ return at once.
void EkInstallJournal::CreatePath(const EkString& path) {
  std::u16string key = path.ToU16();
  if (known_.count(key) != 0) return;
  EkString parent = path.FileDirectory();
  // Requiring a shorter parent ends the recursion at the top of the path.
  const bool hasParent = !parent.IsEmpty() && parent.Length() < path.Length() && parent.CompareNoCase(path) != 0;
  // Below a directory this run made, the directory is made at once: only
  // the run itself makes folders there.
  bool made = false;
  if (hasParent && made_.count(parent.ToU16()) != 0) {
    made = ekos::CreateDirectory(path.Utf8());
    if (!made && ekos::LastError() != EEXIST) {
      EkString text = EkFormat(EkTranslate("Could not create path \"{0}\"."), EkFileSystem::MessagePath(path));
      text.Append(u' ').Append(EkSystem::LastErrorText());
      throw EkException(EkString(), text, EkErrGeneral);
    }
  }
  if (!made) {
    if (EkFileSystem::DirectoryExists(path)) {
      // A folder that was there already is remembered as known but gets no step, so Undo will not
      // remove it.
      known_.insert(std::move(key));
      return;
    }
    if (hasParent) CreatePath(parent);
    // A directory another process made meanwhile is not ours to remove.
    made = EkFileSystem::CreateDirectoryLevel(path);
  }
  if (made) {
    steps_.push_back({Kind::Directory, path});
    made_.insert(key);
  }
  known_.insert(std::move(key));
}

bool EkInstallJournal::MadeDirectory(const EkString& path) const { return made_.count(path.ToU16()) != 0; }

// True if the path lies in a folder made by this run and the run has noted nothing there yet. The
// cheap set lookups come before the path is resolved.
bool EkInstallJournal::Fresh(const EkString& path) const {
  return MadeDirectory(path.FileDirectory()) && !MadeDirectory(path) && !Noted(Resolved(path));
}

std::vector<EkString> EkInstallJournal::CreatedDirectories() const {
  std::vector<EkString> made;
  for (const Step& step : steps_)
    if (step.kind == Kind::Directory) made.push_back(step.path);
  return made;
}

void EkInstallJournal::BeforeWrite(const EkString& path) {
  // In a folder this run made there is no older content to keep, so the path is noted as new
  // without looking at the disk.
  if (MadeDirectory(path.FileDirectory()) && !MadeDirectory(path)) {
    const std::u16string resolved = Resolved(path);
    if (!Noted(resolved)) Note(Kind::NewFile, path, resolved);
    return;
  }
  // A link is kept as the link, whatever it names.
  const bool link = ekos::IsSymbolicLink(path.Utf8());
  if (!link && EkFileSystem::DirectoryExists(path)) return;  // writing there fails, and changes nothing
  const std::u16string resolved = Resolved(path);
  // This must come before the kept copy is deleted: on a second write that copy holds the content
  // from before the run, and replacing it would leave Undo with this run's own output.
  if (Noted(resolved)) return;  // noted already in this run
  EkString kept = KeptCopy(path);
  DeleteQuietly(kept);
  if (!link && !EkFileSystem::Exists(path)) {
    Note(Kind::NewFile, path, resolved);
    return;
  }
  // A failure throws before the step is noted, so Undo never tries to restore from a copy that was
  // not made.
  if (!ekos::KeepCopy(path.Utf8(), kept.Utf8())) {
    EkString text = EkFormat(EkTranslate(kCannotCreate), EkFileSystem::MessagePath(path));
    text.Append(u' ').Append(EkSystem::LastErrorText());
    throw EkException(EkString(), text, EkErrOpen);
  }
  // Noted as replaced, so Undo puts the copy back and Commit deletes it.
  Note(Kind::Replaced, path, resolved);
}

// Moves the file to its kept name instead of deleting it, so its content stays until Commit. The
// result is false if there is nothing at the path.
bool EkInstallJournal::Delete(const EkString& path) {
  // The second test catches a link whose target is missing.
  if (!EkFileSystem::Exists(path) && !ekos::IsSymbolicLink(path.Utf8())) return false;
  const std::u16string resolved = Resolved(path);
  if (Noted(resolved)) {
    // Written earlier in this run: its old content, if any, is kept already.
    EkFileSystem::Delete(path);
    return true;
  }
  EkString kept = KeptCopy(path);
  DeleteQuietly(kept);
  EkFileSystem::Rename(path, kept);
  // Noted after the rename, so a rename that throws leaves no step behind.
  Note(Kind::Deleted, path, resolved);
  return true;
}

void EkInstallJournal::RemoveDirectory(const EkString& path) {
  EkList<EkString> names;
  EkFileSystem::ListFiles(true, true, EkString(), path, false, names);
  // Forgotten in both sets, so that a later CreatePath makes the folder again instead of taking it
  // as present.
  made_.erase(path.ToU16());
  known_.erase(path.ToU16());
  if (names.IsEmpty()) {
    EkFileSystem::RemoveDirectory(path);
    steps_.push_back({Kind::RemovedDirectory, path});
    return;
  }
  // What may remain in the folder are kept copies of this run and folders already waiting for
  // Commit; any other name leads to the throwing removal below.
  std::set<std::u16string> ours;
  for (const Step& step : steps_)
    if (step.kind == Kind::Replaced || step.kind == Kind::Deleted) ours.insert(Resolved(KeptCopy(step.path)));
  for (const EkString& directory : removedAtCommit_) ours.insert(Resolved(directory));
  for (const EkString& name : names)
    if (ours.count(Resolved(name)) == 0) EkFileSystem::RemoveDirectory(path);  // not empty: throws
  // The folder has to stay while it holds copies Undo may need. Inner folders enter this list
  // before outer ones: if /a/b holds only a kept copy and /a only b, Commit removes the copy, then
  // b, then a.
  removedAtCommit_.push_back(path);
}

// Not entered in written_, so a later BeforeWrite for the same path is still noted.
void EkInstallJournal::PartialFile(const EkString& path) { steps_.push_back({Kind::Partial, path}); }

void EkInstallJournal::BeforeEntry(const EkString& installationName) {
  // The first call holds the state from before the run; a later one would save values the run
  // wrote itself.
  if (entryNoted_) return;
  EkRegistryKey list;
  list.Open(EkRegistryKey::LocalMachine, kEkUninstallKeyPath);
  ekos::RegistryKey entry = ekos::kRegistryNoKey;
  // A missing entry is a normal answer and means a first installation; other failures throw before
  // anything is marked as noted.
  ekos::RegistryResult r = ekos::RegistryOpenKey(list.GetHandle(), installationName.ToU16(), &entry);
  if (!r.Ok() && r.status != ekos::RegistryStatus::NotFound)
    throw EkException(EkString(), EkTranslate("Cannot open registry key ") + installationName + ".", EkErrGeneral);
  entryNoted_ = true;
  entryName_ = installationName;
  entryExisted_ = r.Ok();
  entryValues_.clear();
  if (!entryExisted_) return;
  // Just the values in this list are saved, so a value the installer starts to write must be added
  // there for Undo to restore it.
  for (const char* name : kEkUninstallValueNames) {
    SavedValue saved;
    saved.name = EkString(name).ToU16();
    // A value that is absent is saved too, with present false, so that Undo deletes it if the run
    // added it.
    saved.present = ekos::RegistryQueryValue(entry, saved.name, &saved.type, &saved.data).Ok();
    entryValues_.push_back(std::move(saved));
  }
  ekos::RegistryCloseKey(entry);
}

void EkInstallJournal::UndoEntry() {
  if (!entryNoted_) return;
  // Cleared first, so a second call does nothing.
  entryNoted_ = false;
  EkCatchAll("EkInstallJournal::Undo", [&] {
    EkRegistryKey list;
    list.Open(EkRegistryKey::LocalMachine, kEkUninstallKeyPath);
    // The run created the entry, so the whole key goes.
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

// Goes through the steps from last to first, since later ones build on earlier ones: files leave a
// folder before the folder itself is removed.
void EkInstallJournal::Undo() {
  // The last error is put back at the end, so the caller can still report the failure that led
  // here.
  int saved = ekos::LastError();
  // Partial files first, so that the directories they are in can go.
  for (const Step& step : steps_)
    if (step.kind == Kind::Partial) DeleteRetried(step.path);
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    std::string path = step->path.Utf8();
    std::string kept = KeptCopy(step->path).Utf8();
    switch (step->kind) {
      case Kind::Directory:
        Retried([&] { return ekos::RemoveDirectory(path); });
        break;
      case Kind::NewFile:
        DeleteRetried(step->path);
        DeleteRetried(step->path + ".ekpart");
        break;
      case Kind::Replaced:
        // A rename between two names of one file succeeds and leaves both.
        if (Retried([&] { return ekos::ReplaceFile(kept, path); })) DeleteRetried(KeptCopy(step->path));
        DeleteRetried(step->path + ".ekpart");
        break;
      case Kind::Deleted:
        // A file may have been written at this path after the deletion; it has to make way before
        // the kept one moves back.
        DeleteRetried(step->path);
        Retried([&] { return ekos::MoveFile(kept, path); });
        break;
      case Kind::RemovedDirectory:
        // Backwards order helps here too: if /a/b was removed and then /a, /a is made again first.
        Retried([&] { return ekos::CreateDirectory(path); });
        break;
      case Kind::Partial:
        break;
    }
  }
  steps_.clear();
  removedAtCommit_.clear();
  // Holds indexes into steps_, so it must be emptied along with it.
  written_.clear();
  made_.clear();
  known_.clear();
  UndoEntry();
  ekos::SetLastError(saved);
}

// Deletes the kept copies before the waiting folders, which hold them. After this there is nothing
// left to undo.
void EkInstallJournal::Commit() {
  for (const Step& step : steps_)
    if (step.kind == Kind::Replaced || step.kind == Kind::Deleted) DeleteRetried(KeptCopy(step.path));
  for (const EkString& directory : removedAtCommit_) Retried([&] { return ekos::RemoveDirectory(directory.Utf8()); });
  removedAtCommit_.clear();
  steps_.clear();
  written_.clear();
  made_.clear();
  known_.clear();
  // Makes UndoEntry do nothing from here on and lets BeforeEntry save afresh for another run.
  entryNoted_ = false;
  entryValues_.clear();
}

// ---- EkRunLock

void EkRunLock::Acquire(const EkXmlItem& definition) {
  EkString name = definition.GetRequiredAttribute("name");
  // The lock goes by the installation name, which falls back to "name". Two definitions that share
  // it exclude each other even if their names differ.
  EkString installationName = definition.GetAttribute("installationname", name);
  int e = lock_.Acquire(installationName.Utf8());
  // Set before any throw below, so a caller that catches the exception can tell a busy
  // installation from a lock that failed.
  refused_ = e == EWOULDBLOCK;
  if (e == 0) return;
  if (e == EWOULDBLOCK) {
    EkNoteExitStatus(EkExitStatus::kBusy);
    throw EkException(EkString(), EkFormat(EkTranslate("Another installation of {0} is running."), name), EkErrGeneral);
  }
  // The lock returns its error as a value, so it is stored here for LastErrorText to describe.
  ekos::SetLastError(e);
  // The lock file is named: a failure to open it (too many open files, a
  // folder not writable) is told apart from another installation.
  EkString text = EkFormat(EkTranslate("Could not lock the installation of {0} (\"{1}\")."), name,
                           EkString::FromUtf8(ekos::RunLock::PathOf(installationName.Utf8())));
  text.Append(u' ').Append(EkSystem::LastErrorText());
  throw EkException(EkString(), text, EkErrGeneral);
}
