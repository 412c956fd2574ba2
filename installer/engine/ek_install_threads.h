// The worker threads that install and uninstall the product.
//
// EkInstallThread is the processing page's install thread (the wizard names it
// EkProcessingSetupPage::InstallThread); UninstallThread belongs to the
// uninstall window. Each reaches its window through a narrow host interface
// that the window implements: the definition or installation state, the path
// macros, the main directory, labels and progress bars.
#pragma once

#include "core/ek_thread.h"
#include "installer/engine/ek_install_operations.h"
#include "installer/engine/ek_install_ui.h"
#include "streams/ek_large_resource_library.h"

#include <vector>

// The "setup.state" of the installation folder directory, an absolute path
// (never one resolved against the current directory).
EkString EkStatePath(const EkString& directory);
// Writes state as the "setup.state" at path, whole or not at all, with
// ekos::kMadeFileMode whatever the umask: other users read it, none writes it.
void EkSaveInstallationState(const EkXmlItem& state, const EkString& path);
// Loads the "setup.state" of directory into state. Throws an EkException
// naming the file and the cause (a relative or missing folder, the system's
// error, a parse error) when it cannot.
void EkLoadInstallationState(EkXmlItem& state, const EkString& directory);
// Adds a <createdfolder path="..."/> to state for each folder not listed yet.
void EkRecordCreatedFolders(EkXmlItem& state, const std::vector<EkString>& folders);
// The folders a "setup.state" file records; none when it is missing or unreadable.
std::vector<EkString> EkCreatedFoldersOf(const EkString& stateFile);
// Removes the listed folders that exist and are empty, inner ones first;
// failures are passed over. Only folders of the installation's recorded tree
// (its main folder, the folders of its groups and copies, and the folders on
// the way to them) or of launcherFolders (the menu and desktop folders, and
// the folders on the way to them) are removed, and never one reached through
// a link below such a folder, or one that is a link.
void EkRemoveCreatedFolders(const EkXmlItem& state, const std::vector<EkString>& launcherFolders = {});

// The product a definition or state is of: its "installationname" (default
// "name").
EkString EkProductIdentity(const EkXmlItem& root);

// True when two definitions or states are of one product: the same
// EkProductIdentity, not empty.
bool EkIsSameProduct(const EkXmlItem& a, const EkXmlItem& b);
// Keeps in state (an installation's, about to be saved) the records of what
// an earlier installation of the product in the same folder installed: for
// each group of the same position and name, an earlier group or copy with a
// folder makes the one that installs nothing take that folder, and the entries
// the earlier group lists and the new one lacks are added to it, where the
// folders agree. A group or copy now installed into another folder is left.
void EkKeepEarlierRecords(EkXmlItem& state, const EkXmlItem& earlier);

class EkInstallHost {
 public:
  virtual ~EkInstallHost() = default;
  // The setup definition's root: the payload library itself.
  virtual EkLargeResourceLibrary& Definition() = 0;
  // The definition checked and read into its model (the wizard's), whose
  // elements are Definition()'s.
  virtual const EkDefinition::Model& Model() = 0;
  virtual EkString ExpandPathMacros(const EkString& path) = 0;
  virtual int32_t AdminRights() = 0;
  // Receives the written uninstaller's path (the update search after the wizard uses it).
  virtual void SetUninstallerPath(const EkString& path) = 0;
  // The chosen path of the first "directory" element.
  virtual EkString MainDirectory() = 0;
  virtual EkInstallLabel* InfoLabel() = 0;
  virtual EkInstallLabel* FileInfoLabel() = 0;
  virtual EkInstallProgressBar* TotalProgress() = 0;
  virtual EkInstallProgressBar* OpProgress() = 0;
  // Told the bytes written as they are written, ahead of the bars; null for none.
  virtual EkInstallWriteMeter* WriteMeter() { return nullptr; }
  // True when the caller took the product's run lock before it made any
  // folder; the thread then does not take it again.
  virtual bool RunLockHeld() { return false; }
  // The folders the caller made for the installation before the thread ran.
  virtual std::vector<EkString> CreatedDirectories() { return {}; }
};

class EkInstallThread : public EkThread {
 public:
  explicit EkInstallThread(EkInstallHost* host) : host_(host) {}
  ~EkInstallThread() override;

  // Destinations, files, uninstaller, uninstall entry, shortcuts, "setup.state",
  // at the priority of the thread that started the run, as are the decoders
  // it starts.
  // Returns 0; on failure the error text holds the failure's message and the
  // steps not yet done are not done.
  int32_t Run() override;
  const EkString& InstallError() const { return error_; }
  // The messages of the shortcuts that could not be written; the
  // installation went on without them.
  const std::vector<EkString>& ShortcutFailures() const { return shortcutFailures_; }

 private:
  EkInstallHost* host_;
  int32_t adminRights_ = 0;
  EkString error_;
  std::vector<EkString> shortcutFailures_;
};

class EkUninstallHost {
 public:
  virtual ~EkUninstallHost() = default;
  // The root of the loaded "setup.state".
  virtual EkXmlItem& State() = 0;
  virtual EkInstallLabel* StatusLabel() = 0;
  virtual EkInstallProgressBar* ProgressBar() = 0;
  // The directory of the running uninstaller (the main directory).
  virtual EkString ProgramDirectory() = 0;
};

class UninstallThread : public EkThread {
 public:
  explicit UninstallThread(EkUninstallHost* host) : host_(host) {}
  ~UninstallThread() override;

  // Files, shortcuts, the uninstall entry, "setup.state", the uninstaller's
  // own file and the folders the installation made that are empty. A missing
  // uninstall entry counts as removed already: it is recorded as a failure and
  // the state is still deleted, so an interrupted uninstallation can be
  // repeated. Other failures end the run (exit code -1). The files are set
  // aside until every one is done: a stop asked meanwhile (EkInterrupt), or
  // a failure then, puts them back; after them the run goes to its end.
  int32_t Run() override;
  // What stays (Remaining), and shortcuts that could not be removed.
  int32_t FailureCount() const { return static_cast<int32_t>(remaining_.size()) + extraFailures_; }
  // The registry failure passed over, if any.
  const EkString& EntryError() const { return entryError_; }
  // The state and uninstaller files that could not be removed; the run goes
  // on without them.
  const std::vector<EkString>& LeftBehind() const { return leftBehind_; }
  // The files and folders of the installation that could not be removed and
  // are still there at the end of the run (LeftBehind among them).
  const std::vector<EkString>& Remaining() const { return remaining_; }

 private:
  EkUninstallHost* host_;
  EkInstallOperations operations_;
  bool adminRights_ = false;
  EkString entryError_;
  std::vector<EkString> leftBehind_, remaining_;
  int32_t extraFailures_ = 0;
};
