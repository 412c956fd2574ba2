#include "installer/engine/ek_install_threads.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/definition/ek_entry_merge.h"
#include "installer/definition/ek_path_macros.h"
#include "installer/engine/ek_install_journal.h"
#include "installer/engine/ek_interrupt.h"
#include "installer/engine/ek_registry.h"
#include "installer/engine/ek_sfx.h"
#include "installer/engine/ek_shortcuts.h"
#include "os/ek_os_files.h"
#include "os/ek_os_module.h"
#include "os/ek_os_thread.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// ---- the installation state ------------------------------------------------

EkString EkStatePath(const EkString& directory) { return EkString::CombinePath(directory, "setup.state"); }

void EkSaveInstallationState(const EkXmlItem& state, const EkString& path) {
  EkMemoryStream document;
  state.Write(document, false, "utf-8");
  EkWriteFileWithMode(path, document.Data(), document.Size(), ekos::kMadeFileMode);
}

void EkLoadInstallationState(EkXmlItem& state, const EkString& directory) {
  const EkString path = EkStatePath(directory);
  auto fail = [&path](const EkString& cause) {
    throw EkException(EkFormat(EkTranslate("Cannot read \"{0}\": {1}"), EkFileSystem::MessagePath(path), cause));
  };
  if (directory.IsEmpty() || !EkPathMacros::IsAbsolute(directory))
    fail(EkTranslate("the installation folder is not an absolute path."));
  std::unique_ptr<EkStdFileStream> file;
  EkOpenNamingCause([&] { file = std::make_unique<EkStdFileStream>(path, EkFileRead); },
                    [&](const EkException& e, int error) {
                      fail(error != 0 ? EkString::FromUtf8(ekos::ErrorText(error)) + "." : e.Message());
                    });
  bool parsed = false;
  try {
    parsed = state.Parse(*file);
  } catch (const EkException& e) {
    fail(e.Message());
  }
  // An empty state (its writing cut off by a crash, say) is unreadable as any
  // other: the installation's record, not the program, is damaged.
  if (!parsed) fail(EkTranslate("the file is empty."));
}

// ---- folders made -----------------------------------------------------------

void EkRecordCreatedFolders(EkXmlItem& state, const std::vector<EkString>& folders) {
  // Looked up by their paths, compared as the file system compares names
  // ("Sys" and "sys" are two folders): a tree of thousands of folders is not
  // compared folder by folder.
  std::unordered_set<std::u16string> known;
  for (EkXmlItemIterator it(&state, EkDefinition::kCreatedFolder); EkXmlItem* item = it.Next();)
    known.insert(item->GetAttribute(EkDefinition::kPath).ToU16());
  for (const EkString& folder : folders)
    if (known.insert(folder.ToU16()).second)
      (new EkXmlItem(&state, EkDefinition::kCreatedFolder, EkString()))->SetAttribute(EkDefinition::kPath, folder);
}

namespace {

std::vector<EkString> CreatedFolders(const EkXmlItem& state) {
  std::vector<EkString> folders;
  for (const EkXmlItem* item : state.SubItems())
    if (item->GetName().EqualsNoCase(EkDefinition::kCreatedFolder))
      folders.push_back(item->GetAttribute(EkDefinition::kPath));
  return folders;
}

}  // namespace

std::vector<EkString> EkCreatedFoldersOf(const EkString& stateFile) {
  if (!EkFileSystem::Exists(stateFile)) return {};
  try {
    EkXmlItem state;
    state.LoadFile(stateFile);
    return CreatedFolders(state);
  } catch (const EkException&) {
    return {};  // unreadable: nothing is known about it
  }
}

namespace {

// The absolute form of a recorded path; empty for one that is not absolute or
// holds a "." or ".." level (the installer records neither).
EkString Normalised(const EkString& path) {
  if (path.IsEmpty() || !EkPathMacros::IsAbsolute(path)) return EkString();
  const EkString absolute = EkFileSystem::MakeAbsolute(path);
  int32_t start = 0;
  for (int32_t i = 0; i <= absolute.Length(); ++i) {
    if (i < absolute.Length() && absolute.CharAt(i) != u'/') continue;
    const int32_t length = i - start;
    if ((length == 1 && absolute.CharAt(start) == u'.') ||
        (length == 2 && absolute.CharAt(start) == u'.' && absolute.CharAt(start + 1) == u'.'))
      return EkString();
    start = i + 1;
  }
  return absolute;
}

// Whether a recorded folder is one the uninstaller may remove: a root (a
// folder of the installation or a launcher folder), or a folder on the way to
// one (made with it), and no link itself; or a folder inside a root that is
// reached from there through no link.
bool MayRemove(const EkString& folder, const std::vector<EkString>& roots) {
  for (const EkString& root : roots) {
    if (EkIsWithinFolder(root, folder)) return !ekos::IsSymbolicLink(folder.Utf8());
    if (!EkIsWithinFolder(folder, root)) continue;
    for (EkString level = folder; level.Length() > root.Length(); level = level.FileDirectory())
      if (ekos::IsSymbolicLink(level.Utf8())) return false;
    return true;
  }
  return false;
}

}  // namespace

bool EkIsWithinFolder(const EkString& path, const EkString& folder) {
  if (path.Compare(folder) == 0) return true;
  return path.Length() > folder.Length() && path.CharAt(folder.Length()) == u'/' &&
         path.Mid(0, folder.Length()).Compare(folder) == 0;
}

namespace {

// A folder's normalised form, added to roots unless it is a drive's root,
// which would hold everything.
void AddRoot(std::vector<EkString>& roots, const EkString& path) {
  const EkString root = Normalised(path);
  if (root.Length() > 2) roots.push_back(root);
}

}  // namespace

std::vector<EkString> EkRecordedFolders(const EkXmlItem& state) {
  std::vector<EkString> roots;
  AddRoot(roots, state.GetAttribute(EkDefinition::kMainPath));
  for (const EkXmlItem* group : state.SubItems()) {
    if (!group->GetName().EqualsNoCase(EkDefinition::kFiles)) continue;
    AddRoot(roots, group->GetAttribute(EkDefinition::kCurrentPath));
    for (const EkXmlItem* copy : group->SubItems())
      if (copy->GetName().EqualsNoCase(EkDefinition::kCopy))
        AddRoot(roots, copy->GetAttribute(EkDefinition::kCurrentPath));
  }
  return roots;
}

std::vector<EkString> EkLauncherFolders(bool adminRights) {
  std::vector<EkString> folders;
  for (auto kind : {adminRights ? EkFileSystem::Folder::StartMenuPrograms : EkFileSystem::Folder::UserStartMenuPrograms,
                    adminRights ? EkFileSystem::Folder::StartMenu : EkFileSystem::Folder::UserStartMenu,
                    adminRights ? EkFileSystem::Folder::Desktop : EkFileSystem::Folder::UserDesktop})
    EkCatchAll("EkLauncherFolders", [&] { folders.push_back(EkFileSystem::GetSystemPath(kind)); });
  return folders;
}

void EkRemoveCreatedFolders(const EkXmlItem& state, const std::vector<EkString>& launcherFolders,
                            EkInstallJournal* journal) {
  // The installation's recorded tree: its main folder and the folder of each
  // group and copy.
  std::vector<EkString> roots = EkRecordedFolders(state);
  for (const EkString& folder : launcherFolders) AddRoot(roots, folder);

  std::vector<EkString> folders;
  for (const EkString& recorded : CreatedFolders(state)) {
    const EkString folder = Normalised(recorded);
    if (!folder.IsEmpty() && MayRemove(folder, roots)) folders.push_back(folder);
  }
  // Inner folders first.
  std::stable_sort(folders.begin(), folders.end(),
                   [](const EkString& a, const EkString& b) { return a.Length() > b.Length(); });
  for (const EkString& folder : folders) {
    if (!EkFileSystem::DirectoryExists(folder)) continue;
    try {
      // The desktop database's cache of a menu folder the installation made
      // goes with it, when nothing else is left there.
      EkList<EkString> names;
      EkFileSystem::ListFiles(true, true, EkString(), folder, false, names);
      if (names.Count() == 1 && names[0].FileName() == "mimeinfo.cache") {
        if (journal != nullptr)
          journal->Delete(names[0]);
        else
          EkFileSystem::Delete(names[0]);
      }
      if (journal != nullptr)
        journal->RemoveDirectory(folder);
      else
        EkFileSystem::RemoveDirectory(folder);
    } catch (const EkException&) {
      // Not empty: something else lives there now.
    }
  }
}

// ---- an earlier installation in the same folder ---------------------------

namespace {

bool IsEntry(const EkXmlItem& item) {
  return item.GetName().EqualsNoCase(EkDefinition::kFile) || item.GetName().EqualsNoCase(EkDefinition::kDir);
}

// Makes group record what its earlier self recorded with its own entries
// merged over it, as an update's are (EkDefinition::MergeEntries): an entry
// of the same place is group's, every other earlier entry stays.
void KeepEntries(EkXmlItem& group, const EkXmlItem& earlier) {
  EkXmlItem both;
  EkDefinition::AppendCopy(&both, earlier);
  EkDefinition::AppendCopy(&both, group);
  const std::vector<EkDefinition::Group> read = EkDefinition::ReadGroups(both);
  EkDefinition::MergeEntries(read[0], read[1]);
  std::vector<EkXmlItem*> own;
  for (EkXmlItem* child : group.SubItems())
    if (IsEntry(*child)) own.push_back(child);
  for (EkXmlItem* child : own) child->Delete();
  for (const EkXmlItem* child : read[0].item->SubItems())
    if (IsEntry(*child)) EkDefinition::AppendCopy(&group, *child);
}

bool Installed(const EkXmlItem& element) {
  return EkInstallOperations::Flag(&element, EkDefinition::kEnabled, false) &&
         !element.GetAttribute(EkDefinition::kCurrentPath).IsEmpty();
}

bool SamePath(const EkXmlItem& a, const EkXmlItem& b) {
  return EkFileSystem::MakeAbsolute(a.GetAttribute(EkDefinition::kCurrentPath))
             .Compare(EkFileSystem::MakeAbsolute(b.GetAttribute(EkDefinition::kCurrentPath))) == 0;
}

// Makes target record what the earlier element installed: a target that
// installs nothing takes its folder; one in the same folder takes the entries
// it lacks. One installed elsewhere is left as it is.
bool KeepInstalled(EkXmlItem& target, const EkXmlItem& earlier) {
  if (!Installed(earlier)) return false;
  if (!Installed(target)) {
    target.SetAttribute(EkDefinition::kEnabled, "1");
    target.SetAttribute(EkDefinition::kCurrentPath, earlier.GetAttribute(EkDefinition::kCurrentPath));
  } else if (!SamePath(target, earlier)) {
    return false;
  }
  return true;
}

std::vector<EkXmlItem*> Children(const EkXmlItem& parent, const char* name) {
  std::vector<EkXmlItem*> found;
  for (EkXmlItem* child : parent.SubItems())
    if (child->GetName().EqualsNoCase(name)) found.push_back(child);
  return found;
}

}  // namespace

EkString EkProductIdentity(const EkXmlItem& root) { return EkDefinition::ReadProduct(root, false).InstallationName(); }

bool EkIsSameProduct(const EkXmlItem& a, const EkXmlItem& b) {
  return !EkProductIdentity(a).IsEmpty() && EkProductIdentity(a).Compare(EkProductIdentity(b)) == 0;
}

void EkKeepEarlierRecords(EkXmlItem& state, const EkXmlItem& earlier) {
  const std::vector<EkXmlItem*> groups = Children(state, EkDefinition::kFiles);
  const std::vector<EkXmlItem*> earlierGroups = Children(earlier, EkDefinition::kFiles);
  for (size_t i = 0; i < earlierGroups.size(); ++i) {
    const EkXmlItem& old = *earlierGroups[i];
    // The group of the same position and name.
    if (i >= groups.size() ||
        groups[i]->GetAttribute(EkDefinition::kName).Compare(old.GetAttribute(EkDefinition::kName)) != 0)
      continue;
    EkXmlItem& group = *groups[i];
    bool keep = KeepInstalled(group, old);
    const std::vector<EkXmlItem*> copies = Children(group, EkDefinition::kCopy);
    const std::vector<EkXmlItem*> earlierCopies = Children(old, EkDefinition::kCopy);
    for (size_t c = 0; c < earlierCopies.size() && c < copies.size(); ++c)
      keep = KeepInstalled(*copies[c], *earlierCopies[c]) || keep;
    if (keep) KeepEntries(group, old);
  }
}

// ---- install ---------------------------------------------------------------

EkInstallThread::~EkInstallThread() {
  // The run uses the subclass: end it before the members go.
  Wait();
}

int32_t EkInstallThread::Run() {
  // The run and the decoders it starts keep the user's priority: the user
  // waits for them, and the window's thread, which sleeps between its
  // repaints, still wins the processor when it wakes.
  EkRegistryKey key;
  EkRunLock lock;
  EkInstallJournal journal;
  try {
    adminRights_ = host_->AdminRights();
    EkLargeResourceLibrary& definition = host_->Definition();
    if (!host_->RunLockHeld()) lock.Acquire(definition);
    journal.KeepOnDisk(EkRunLock::JournalPath(definition));

    const EkDefinition::Model& model = host_->Model();

    // Destinations, each refused before anything is written when it would
    // lie relative to the current directory, and recorded in the element.
    auto destination = [this](const EkDefinition::Placement& place) {
      if (!EkInstallOperations::Chosen(place)) return;
      const EkString& written =
          EkDefinition::RequiredValue(place.hasDestination, place.destination, EkDefinition::kDestination);
      const_cast<EkXmlItem*>(place.item)
          ->SetAttribute(EkDefinition::kCurrentPath,
                         EkPathMacros::RequireAbsolute(host_->ExpandPathMacros(written), written));
    };
    for (const EkDefinition::Group& group : model.groups) {
      destination(group);
      for (const EkDefinition::Copy& copy : group.copies) destination(copy);
    }

    // Files.
    EkInstallOperations operations;
    operations.SetJournal(&journal);
    operations.SetWriteMeter(host_->WriteMeter());
    operations.Run(model, &definition, host_->InfoLabel(), host_->FileInfoLabel(), host_->OpProgress(),
                   host_->TotalProgress(), false);

    // Uninstaller: the program image without its payload.
    EkString mainDirectory = host_->MainDirectory();
    EkString uninstaller = EkUninstallerPath(mainDirectory);
    host_->SetUninstallerPath(uninstaller);
    {
      std::unique_ptr<EkStream> image;
      EkOpenNamingCause(
          [&] {
            EkSfx sfx;
            image.reset(sfx.OpenProgramImage());
          },
          [](const EkException&, int error) {
            // A missing file keeps its own words; any other cause is named.
            if (error == 0 || error == ENOENT) throw;
            throw EkException(EkFormat(EkTranslate("File \"{0}\" could not be open: {1}."),
                                       EkFileSystem::MessagePath(EkString::FromUtf8(ekos::ModuleFilePath())),
                                       EkString::FromUtf8(ekos::ErrorText(error))));
          });
      EkMemoryStream bytes;
      // One block of the image's size, not a run of doubled copies of it.
      const int64_t imageSize = image->GetSize();
      if (imageSize > 0 && imageSize <= INT32_MAX) bytes.Reserve(static_cast<int32_t>(imageSize));
      image->CopyTo(bytes);
      image.reset();
      journal.BeforeWrite(uninstaller);
      EkWriteFileWithMode(uninstaller, bytes.Data(), bytes.Size(), ekos::kMadeProgramMode);
    }

    // Uninstall entry.
    const EkDefinition::Model product = EkDefinition::ReadProduct(definition);
    journal.BeforeEntry(product.InstallationName());
    EkWriteUninstallEntry(key, definition, uninstaller);

    // Shortcuts.
    if (EkInstallLabel* info = host_->InfoLabel())
      info->SetText("Creating shortcuts...", kEkInstallLabelAlignment, false);
    EkShortcutContext context;
    context.adminRights = adminRights_ != 0;
    context.mainDirectory = mainDirectory;
    context.expandPathMacros = [this](const EkString& path) { return host_->ExpandPathMacros(path); };
    context.journal = &journal;
    context.productName = product.name;
    std::vector<EkString> createdFolders;
    context.createdFolders = &createdFolders;
    shortcutFailures_.clear();
    context.failures = &shortcutFailures_;
    EkString folder = EkFileSystem::GetSystemPath(adminRights_ != 0 ? EkFileSystem::Folder::StartMenuPrograms
                                                                    : EkFileSystem::Folder::UserStartMenuPrograms);
    CreateShortcuts(context, folder, definition);
    EkRecordCreatedFolders(definition, createdFolders);

    // State. The folders this run made, and those an earlier installation
    // here made, go when the uninstaller leaves them empty.
    EkString state = EkStatePath(mainDirectory);
    EkRecordCreatedFolders(definition, host_->CreatedDirectories());
    EkRecordCreatedFolders(definition, journal.CreatedDirectories());
    EkRecordCreatedFolders(definition, EkCreatedFoldersOf(state));
    // What an earlier installation of the product here installed stays
    // recorded, so that the uninstaller still removes it.
    if (EkFileSystem::Exists(state)) {
      EkXmlItem earlier;
      if (EkCatchAll("EkInstallThread", [&] { earlier.LoadFile(state); }) && EkIsSameProduct(definition, earlier))
        EkKeepEarlierRecords(definition, earlier);
    }
    definition.SetAttribute(EkDefinition::kMainPath, mainDirectory);
    definition.SetAttributeInteger(EkDefinition::kAdminRights, adminRights_);
    journal.BeforeWrite(state);
    EkSaveInstallationState(definition, state);
    // A stop asked until now undoes the run; one asked later finds it whole.
    EkInterrupt::TestPoint();
    EkInterrupt::ThrowIfStopRequested();
    journal.Commit();
  } catch (const EkException& e) {
    // Undone, so that a failed run leaves what was there before it.
    error_ = e.Message();
    key.Close();
    journal.Undo();
  } catch (...) {
    key.Close();
    journal.Undo();
    throw;
  }
  key.Close();
  return 0;
}

// ---- uninstall -------------------------------------------------------------

UninstallThread::~UninstallThread() { Wait(); }

int32_t UninstallThread::Run() {
  EkXmlItem& state = host_->State();
  EkRunLock lock;
  lock.Acquire(state);
  adminRights_ = state.GetRequiredAttribute(EkDefinition::kAdminRights).ToInteger(10) != 0;
  EkInstallLabel* status = host_->StatusLabel();
  if (status != nullptr) status->SetText(EkTranslate("Removing files..."), kEkInstallLabelAlignment, false);

  EkShortcutContext context;
  context.adminRights = adminRights_;
  context.mainDirectory = state.GetAttribute(EkDefinition::kMainPath, host_->ProgramDirectory());
  const EkString menu = EkFileSystem::GetSystemPath(adminRights_ ? EkFileSystem::Folder::StartMenuPrograms
                                                                 : EkFileSystem::Folder::UserStartMenuPrograms);
  // The folders the shortcuts went to: those of them the installation made
  // may go.
  const std::vector<EkString> launcherFolders = EkLauncherFolders(adminRights_);
  const EkString programDirectory = host_->ProgramDirectory();
  const EkString stateFile = EkStatePath(programDirectory);
  const EkString uninstaller = EkUninstallerPath(programDirectory);

  // Everything the run removes (the files, the shortcuts, the uninstall
  // entry, "setup.state", the uninstaller's own file and the folders the
  // installation made) is set aside until its commit, its last step: a stop
  // asked before it (EkInterrupt), a failure, or a run killed before it puts
  // it all back; one killed after it is finished by the next run of the
  // product.
  operations_.SetKeptDirectory(programDirectory);
  EkInstallJournal journal;
  try {
    journal.KeepOnDisk(EkRunLock::JournalPath(state));
    operations_.SetJournal(&journal);
    operations_.Run(&state, nullptr, nullptr, nullptr, nullptr, host_->ProgressBar(), true);
    operations_.SetJournal(nullptr);

    context.journal = &journal;
    try {
      RemoveShortcuts(context, menu, state);
    } catch (const EkException&) {
      try {
        RemoveShortcuts(context,
                        EkFileSystem::GetSystemPath(adminRights_ ? EkFileSystem::Folder::StartMenu
                                                                 : EkFileSystem::Folder::UserStartMenu),
                        state);
      } catch (const EkException&) {
        ++extraFailures_;
      }
    }

    EkRegistryKey key;
    try {
      journal.BeforeEntry(EkDefinition::ReadProduct(state).InstallationName());
      EkDeleteUninstallEntry(key, state);
    } catch (const EkException& e) {
      // Already gone (an earlier, interrupted run): note it and finish the rest.
      entryError_ = e.Message();
    }
    key.Close();

    EkInstallJournal::RemoveLeftovers(uninstaller);
    EkInstallJournal::RemoveLeftovers(stateFile);
    // Last, the state and the running program's own file (on Linux a running
    // program's file can go), then the folders the installation made, now
    // empty.
    leftBehind_.clear();
    for (const EkString& path : {stateFile, uninstaller}) {
      try {
        journal.Delete(path);
      } catch (const EkException&) {
        leftBehind_.push_back(path);
      }
    }
    EkRemoveCreatedFolders(state, launcherFolders, &journal);
    EkInterrupt::TestPoint();
    EkInterrupt::ThrowIfStopRequested();
    // A test stops the run once its commit is noted, before the copies go.
    journal.Commit(true);
  } catch (...) {
    operations_.SetJournal(nullptr);
    journal.Undo();
    throw;
  }
  EkUpdateDesktopDatabase(menu);

  // A folder another group still used when its own was done, or one made
  // empty since, is no failure.
  remaining_.clear();
  for (const EkString& path : operations_.Remaining())
    if (EkFileSystem::Exists(path)) remaining_.push_back(path);
  remaining_.insert(remaining_.end(), leftBehind_.begin(), leftBehind_.end());
  if (status != nullptr) status->SetText(EkTranslate("Done."), kEkInstallLabelAlignment, false);
  return 0;
}
