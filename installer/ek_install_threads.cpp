/*
 * Carries out an installation and its removal, each in a thread's Run, with the host supplying
 * settings and controls. Installing expands destinations into "currentpath", then writes the
 * files, the uninstaller, the uninstall entry, the shortcuts and last "setup.state", with one
 * journal that is committed at the end or undone on failure. Removal takes its data from the
 * host's state, works through files, shortcuts and entry without a journal, and mostly counts or
 * notes failures so that later steps still run.
 */
#include "installer/ek_install_threads.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/ek_install_journal.h"
#include "installer/ek_registry.h"
#include "installer/ek_sfx.h"
#include "installer/ek_shortcuts.h"
#include "os/ek_os_module.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"

#include <memory>

// ---- install ---------------------------------------------------------------

EkInstallThread::~EkInstallThread() {
  // The run uses the subclass: end it before the members go.
  Wait();
}

// An EkException from the steps does not leave this method: its text goes to error_ and the result
// is 0 all the same, so a caller must look at the error. Other exceptions are undone as well and
// then passed on.
int32_t EkInstallThread::Run() {
  EkRegistryKey key;
  // Declared outside the try so that the lock is still held while the journal is undone.
  EkRunLock lock;
  EkInstallJournal journal;
  try {
    adminRights_ = host_->AdminRights();
    EkLargeResourceLibrary& definition = host_->Definition();
    if (!host_->RunLockHeld()) lock.Acquire(definition);

    // Destinations.
    EkXmlItemIterator groups(&definition, "files");
    // Copies are expanded even in a group that is not enabled itself, as EkInstallOperations::Run
    // handles them independently.
    while (EkXmlItem* group = groups.Next()) {
      if (EkInstallOperations::Flag(group, "enabled", false))
        group->SetAttribute("currentpath", host_->ExpandPathMacros(group->GetRequiredAttribute("destination")));
      EkXmlItemIterator copies(group, "copy");
      while (EkXmlItem* copy = copies.Next())
        if (EkInstallOperations::Flag(copy, "enabled", false))
          copy->SetAttribute("currentpath", host_->ExpandPathMacros(copy->GetRequiredAttribute("destination")));
    }

    // Files.
    EkInstallOperations operations;
    operations.SetJournal(&journal);
    // The definition serves as both the log to follow and the library to unpack from.
    operations.Run(&definition, &definition, host_->InfoLabel(), host_->FileInfoLabel(), host_->OpProgress(),
                   host_->TotalProgress(), false);

    // Uninstaller: the program image without its payload.
    EkString mainDirectory = host_->MainDirectory();
    EkString uninstaller = EkUninstallerPath(mainDirectory);
    host_->SetUninstallerPath(uninstaller);
    {
      EkSfx sfx;
      std::unique_ptr<EkStream> image(sfx.OpenProgramImage());
      EkMemoryStream bytes;
      image->CopyTo(bytes);
      image.reset();
      journal.BeforeWrite(uninstaller);
      EkWriteFileReplacing(uninstaller, bytes.Data(), bytes.Size(), true);
    }

    // Uninstall entry.
    journal.BeforeEntry(definition.GetAttribute("installationname", definition.GetRequiredAttribute("name")));
    EkWriteUninstallEntry(key, definition, uninstaller);

    // Shortcuts.
    if (EkInstallLabel* info = host_->InfoLabel()) info->SetText("Creating shortcuts...", kEkInstallLabelAlignment, false);
    EkShortcutContext context;
    context.adminRights = adminRights_ != 0;
    context.mainDirectory = mainDirectory;
    context.expandPathMacros = [this](const EkString& path) { return host_->ExpandPathMacros(path); };
    context.journal = &journal;
    EkString folder = EkFileSystem::GetSystemPath(adminRights_ != 0 ? EkFileSystem::StartMenuPrograms
                                                                 : EkFileSystem::UserStartMenuPrograms);
    CreateShortcuts(context, folder, definition);

    // State.
    definition.SetAttribute("mainpath", mainDirectory);
    definition.SetAttributeInteger("adminrights", adminRights_);
    EkString state = EkString::CombinePath(mainDirectory, "setup.state");
    journal.BeforeWrite(state);
    definition.SaveFile(state, false, "utf-8");
    // Must stay the last step: an exception before this point undoes the journaled changes.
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

// No handler surrounds the whole run: a failed lock or a missing "adminrights" ends it before
// anything is removed.
int32_t UninstallThread::Run() {
  EkXmlItem& state = host_->State();
  EkRunLock lock;
  lock.Acquire(state);
  adminRights_ = state.GetRequiredAttribute("adminrights").ToInteger(10) != 0;
  EkInstallLabel* status = host_->StatusLabel();
  if (status != nullptr) status->SetText(EkTranslate("Removing files..."), kEkInstallLabelAlignment, false);

  // The program directory still holds "setup.state" while the files are removed, so failing to
  // remove that directory is not counted as a failure.
  operations_.SetKeptDirectory(host_->ProgramDirectory());
  operations_.Run(&state, nullptr, nullptr, nullptr, nullptr, host_->ProgressBar(), true);

  EkShortcutContext context;
  context.adminRights = adminRights_;
  context.mainDirectory = state.GetAttribute("mainpath", host_->ProgramDirectory());
  try {
    // Tries the programs folder first and the start menu itself if that throws; one failure is
    // counted when both do.
    RemoveShortcuts(context,
                    EkFileSystem::GetSystemPath(adminRights_ ? EkFileSystem::StartMenuPrograms
                                                             : EkFileSystem::UserStartMenuPrograms),
                    state);
  } catch (const EkException&) {
    try {
      RemoveShortcuts(context,
                      EkFileSystem::GetSystemPath(adminRights_ ? EkFileSystem::StartMenu : EkFileSystem::UserStartMenu),
                      state);
    } catch (const EkException&) {
      ++extraFailures_;
    }
  }

  EkRegistryKey key;
  try {
    EkDeleteUninstallEntry(key, state);
  } catch (const EkException& e) {
    // Already gone (an earlier, interrupted run): note it and finish the rest.
    entryError_ = e.Message();
  }
  key.Close();

  // "setup.state" is deleted after the other removals, so a run broken off earlier leaves it in
  // place.
  EkString programDirectory = host_->ProgramDirectory();
  EkInstallJournal::RemoveLeftovers(EkUninstallerPath(programDirectory));
  EkInstallJournal::RemoveLeftovers(EkString::CombinePath(programDirectory, "setup.state"));
  EkFileSystem::Delete(EkString::CombinePath(programDirectory, "setup.state"));
  if (status != nullptr) status->SetText(EkTranslate("Done."), kEkInstallLabelAlignment, false);
  return 0;
}
