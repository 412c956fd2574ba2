// EkInstallJournal: what one installation (or update installation) changed,
// so that a failed run can be undone. Files it replaces or deletes are kept
// under "<name>.ekold" beside them until the run ends; Undo puts them back
// and removes the files, directories, uninstall entry and values that the run
// created; Commit drops the kept copies.
//
// With KeepOnDisk every change is also written to the run's journal file
// (installer/engine/ek_journal_file.h) ahead of the change, so that a run killed
// beyond recall is undone, or finished when it had committed, by the next run
// of the product as it takes the run lock (EkRunLock, Recover).
//
// The run lock makes one installation, update or uninstallation of a product
// run at a time, so any "<name>.ekpart" or "<name>.ekold" that a run meets
// was left by a run that was killed: RemoveLeftovers deletes them.
#pragma once

#include "core/ek_string.h"
#include "os/ek_os_files.h"
#include "os/ek_os_lock.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class EkXmlItem;

class EkInstallJournal {
 public:
  EkInstallJournal() = default;
  ~EkInstallJournal();
  EkInstallJournal(const EkInstallJournal&) = delete;
  EkInstallJournal& operator=(const EkInstallJournal&) = delete;

  // From now on each change is written to the journal file (a logical path,
  // EkRunLock::JournalPath) before it is made; a change that cannot be
  // written there is not made (the step throws). Throws when the file
  // cannot be opened.
  void KeepOnDisk(const EkString& file);
  // Changes noted from now on are not written to the file; those written
  // stay there until the run lock is given back. Throws when the file does
  // not close.
  void StopKeepingOnDisk();
  // The run that holds the product's lock: undoes the changes the journal
  // file notes, or finishes them when the run that wrote it had committed,
  // then deletes it. Nothing when there is no such file.
  static void Recover(const EkString& file);

  // Creates the directory with all missing parents, noting each one made.
  // A directory is looked at or made once a run.
  void CreatePath(const EkString& path);
  // True when this run made the directory (CreatePath, exactly that path).
  bool MadeDirectory(const EkString& path) const;
  // True when nothing can be at path: it lies in a directory this run made,
  // is none of the directories made, and the run noted no file there.
  bool Fresh(const EkString& path) const;
  // When a note may wait: kNow writes it to the journal file at once; kLater
  // leaves it in the file's buffer until Flush (or a later note written at
  // once), and the caller makes the change only after that.
  enum Flushing { kNow, kLater };
  // Before a file is written at path: an existing file is kept as a copy
  // (throws the file-creation message when that fails); a new one is noted.
  // In a directory this run made, the file is new unless the run wrote it:
  // it is noted without a look.
  void BeforeWrite(const EkString& path);
  // Before a file is written at path when it is Fresh: notes it as new and
  // returns true. False, noting nothing, when it is not fresh.
  bool NoteFresh(const EkString& path, Flushing flushing = kNow);
  // Writes the notes left waiting to the journal file; throws when it cannot.
  void Flush();
  // Deletes the file, keeping it aside. False when there is none.
  bool Delete(const EkString& path);
  // Notes a partial file the run may write ahead of its turn; Undo removes it
  // when a failed clean-up left it.
  void PartialFile(const EkString& path, Flushing flushing = kNow);
  // Removes a directory that holds nothing but the copies this run keeps of
  // the files it deleted or replaced there, and directories it removes so:
  // at once when it is empty, else at Commit, once the copies are gone (Undo
  // then leaves it). Throws as EkFileSystem::RemoveDirectory when it holds
  // anything else.
  void RemoveDirectory(const EkString& path);
  // Before an entry of another kind takes path's place: a link there (never
  // what it names), or a folder holding nothing but what RemoveDirectory
  // accepts, is moved aside to "<path>.ekold" as a deleted file is; Undo
  // moves it back, Commit removes it with what it holds. Throws, changing
  // nothing, when the folder holds anything else. False when nothing is there.
  bool SetAside(const EkString& path);
  // Before the uninstall entry installationName is written: notes whether it
  // exists and the values it holds.
  void BeforeEntry(const EkString& installationName);

  // Reverses every noted change, the last first, and the uninstall entry
  // last. Never throws; what cannot be undone stays.
  void Undo();
  // Ends the run: the kept copies are deleted, and the journal file. Throws,
  // having changed nothing, when the journal file cannot note it.
  void Commit();
  // The directories the run made, outer ones first.
  std::vector<EkString> CreatedDirectories() const;

  // Deletes path's partial file and kept copy left by a killed run.
  static void RemoveLeftovers(const EkString& path);

 private:
  enum class Kind : uint8_t { Directory, NewFile, Replaced, Deleted, RemovedDirectory, Partial };
  // A step's path is its folder (up to the last separator, one copy for all
  // the steps there) and its name, in UTF-8: a few dozen bytes a file.
  struct Step {
    Kind kind;
    uint32_t folder;
    std::string name;
  };
  struct SavedValue {
    std::u16string name;
    bool present = false;
    uint32_t type = 0;
    std::vector<uint8_t> data;
  };
  void UndoEntry();
  void AddStep(Kind kind, const std::string& path);
  std::string PathOf(const Step& step) const { return folders_[step.folder] + step.name; }
  // Whether a file of that resolved path was written or deleted in this run.
  bool Noted(const std::string& resolved) const;
  // Adds the step of a file written or deleted.
  void Note(Kind kind, const std::string& path, const std::string& resolved);
  // Writes the step to the journal file first (throws when it cannot), then notes it.
  void NoteAhead(Kind kind, const std::string& path, const std::string& resolved, Flushing flushing = kNow);
  void Push(Kind kind, const EkString& path, Flushing flushing = kNow);
  // Writes a record to the journal file, when there is one; throws when it
  // cannot.
  void Record(const std::string& record, Flushing flushing = kNow);
  void CloseDisk();
  // Whether every name (absolute) listed in a directory is a kept copy of this run or a
  // directory RemoveDirectory left to Commit.
  bool HoldsOnlyOurs(const EkList<EkString>& names) const;

  std::vector<Step> steps_;
  std::vector<std::string> folders_;
  std::unordered_map<std::string, uint32_t> folderIndex_;
  // Directories RemoveDirectory left to Commit, inner ones first.
  std::vector<EkString> removedAtCommit_;
  // The files written or deleted: the step of each, by the hash of its
  // resolved path.
  std::unordered_multimap<size_t, size_t> written_;
  // Directories CreatePath made, and those it found or made, as given.
  std::unordered_set<std::u16string> made_, known_;
  bool entryNoted_ = false, entryExisted_ = false;
  EkString entryName_;
  std::vector<SavedValue> entryValues_;
  ekos::FileObject* disk_ = nullptr;
  bool waiting_ = false;  // notes in the journal file's buffer
  EkString diskPath_;
};

// One run of a product at a time: the lock of its "installationname"
// (default: "name"). Acquire throws "Another installation of <name> is
// running." while another process (or run) holds it, and notes the exit
// status kBusy.
// Once taken, the journal a killed run left is recovered (undone, or
// finished); given back, the run's journal file goes.
class EkRunLock {
 public:
  EkRunLock() = default;
  ~EkRunLock() { Release(); }
  EkRunLock(const EkRunLock&) = delete;
  EkRunLock& operator=(const EkRunLock&) = delete;
  void Acquire(const EkXmlItem& definition);
  void Release();
  bool Held() const { return lock_.Held(); }
  // The journal file of the product's runs (logical path): beside the lock.
  static EkString JournalPath(const EkXmlItem& definition);
  // At the program's start: what a killed run of the product left is
  // recovered when no run holds the lock now (else that run's Acquire does
  // it); nothing is noted or thrown.
  static void RecoverIfFree(const EkXmlItem& definition);
  // The last Acquire failed because another installation holds the lock.
  bool RefusedByAnother() const { return refused_; }

 private:
  ekos::RunLock lock_;
  bool refused_ = false;
  EkString journal_;
};
