// EkUpdateInstallerWindow: the update manager's window over the engine's
// EkUpdateInstaller. The search form lists the updates and packages the
// update server offers (packages can be ticked) with a summary; the package
// form describes the one update package it installs. While the search asks
// the update server, the search window (setup/ek_update_search_window.h)
// shows in its place. "Process" switches to
// the processing panel and runs the engine's processing thread; "Exit" (and
// every close request) asks first.
#pragma once

#include "controls/ek_window.h"
#include "installer/engine/ek_exit_status.h"
#include "installer/engine/ek_interrupt.h"
#include "installer/update/ek_update_installer.h"
#include "setup/ek_progress_handoff.h"
#include "setup/ek_setup_dialogs.h"
#include "widgets/lists/ek_list_box.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class EkButton;
class EkContainer;
class EkLayoutSwitch;
class EkProgressBar;
class EkStatic;
class EkStaticMultiLine;
class EkStream;
class EkXmlItem;
struct EkOnClickParams;
struct EkOnThreadNotifyParams;

class EkUpdateInstallerWindow : public EkWindow, public EkUpdateWindowUi {
 public:
  // A list of the index items of one of the engine's lists, one STML row each.
  class ListBoxType : public EkListBoxOfItems {
   public:
    ListBoxType(EkControl* parent, const EkString& id, const std::vector<EkXmlItem*>* list);
    // Rebuilds the rows (enabled, unchecked) when the engine's list is no
    // longer the one they show, then lays the list out; rows of an unchanged
    // list keep their ticks through a relayout.
    void Refresh() override;

    const std::vector<EkXmlItem*>* source;
  };
  using EkProcessingThread = EkUpdateInstaller::EkProcessingThread;

  // The search form without a package element, else the package form of
  // that "updateinformation" element (borrowed). Reads "setup.state" of
  // directory, the installation folder's absolute path; throws "Software
  // definition file has not been found. Please reinstall the application."
  // when it cannot (then the file and the cause), or when the state has no
  // "mainpath".
  EkUpdateInstallerWindow(EkXmlItem* package, const EkString& directory);
  ~EkUpdateInstallerWindow() override;

  // One list row: size, time, name in bold and the text without line feeds.
  // Throws when "size", "time" or "name" is missing.
  static EkString FormatRow(EkXmlItem& item);
  static EkString FormatSummary(int32_t updates, int64_t updatesSize, int32_t ticked, int32_t packages,
                                int64_t tickedSize);
  // The summary of the lists with the packages ticked says are: its text,
  // and in *itemsToProcess the updates plus the ticked packages. Throws when
  // an item has no "size".
  static EkString Summarize(const std::vector<EkXmlItem*>& updates, const std::vector<EkXmlItem*>& packages,
                            const std::function<bool(int32_t row)>& ticked, int32_t* itemsToProcess);
  // The stop notice after a run the user stopped.
  static EkString FormatStopped(int32_t finished, int32_t planned);

  // Recounts itemsToProcess, enables "Process" when it is above 0 and
  // rewrites the summary (search form).
  void UpdateSummary();
  void StartProcessing();
  void ConfirmExit();
  void OnProcessingFinished(EkOnThreadNotifyParams& params);
  // The end of the processing told: its box, the outcome and the close.
  void FinishProcessing();
  // Never closes at once: with "Exit" enabled it asks as "Exit" does.
  bool QueryClose() override;

  // The search form's run: the search window shows while the update server
  // is asked, then this window, shown and run modally only when there is
  // something to install. False when it ended without offering anything:
  // cancelled (searchCancelled), nothing new, or no automatic updates (its
  // box said so, standing alone). A failed search leaves as its EkException.
  bool RunSearch();
  // The package form's source: the package library's stream (borrowed).
  void SetPackageStream(EkStream* stream);

  // ---- EkUpdateWindowUi, for the engine.
  EkInstallLabel* InfoLabel() override { return infoHandoff.get(); }
  EkInstallLabel* FileInfoLabel() override { return fileHandoff.get(); }
  EkUpdateProgressBar* TotalProgress() override { return totalHandoff.get(); }
  EkUpdateProgressBar* OperationProgress() override { return fileHandoffBar.get(); }
  uint8_t PackageRowFlags(int32_t row) override;
  void ListsChanged() override;
  void Show() override { ShowWindowTree(); }
  void Close(int32_t result) override { CloseWithResult(result); }

  EkButton* processButton = nullptr;
  EkButton* exitButton = nullptr;
  EkLayoutSwitch* pageSwitch = nullptr;
  EkContainer* settingsPanel = nullptr;
  EkContainer* processingPanel = nullptr;
  EkStaticMultiLine* summaryText = nullptr;  // search form only
  EkStaticMultiLine* processingInfo = nullptr;
  EkStatic* fileInfo = nullptr;
  EkProgressBar* totalProgress = nullptr;
  EkProgressBar* fileProgress = nullptr;
  ListBoxType* updatesList = nullptr;   // search form only
  ListBoxType* packagesList = nullptr;  // search form only
  int32_t itemsToProcess = 0;
  EkXmlItem* packageInfo = nullptr;
  // How the window's run ended: cancelled until a processing run finishes.
  EkExitStatus outcome = EkExitStatus::kCancelled;
  bool searchCancelled = false;
  // The exit question and its notice are open; a processing that ends
  // meanwhile is told once they close, not in a box stacked over them.
  bool confirming = false;
  bool finishPending = false;

  // The boxes the engine asks for, owned by this window.
  EkSetupDialogs dialogs;
  std::unique_ptr<EkLabelHandoff> infoHandoff;
  std::unique_ptr<EkLabelHandoff> fileHandoff;
  std::unique_ptr<EkBarHandoff> totalHandoff;
  std::unique_ptr<EkBarHandoff> fileHandoffBar;
  // The state, time, index, server, lists, operations and error text.
  EkUpdateInstaller installer;
  // Entered as the processing starts, left once it has ended; while it runs
  // a stop asked from outside cancels the installer.
  EkInterruptibleWork work;
  int32_t stopWaker = 0;
  // Last: it goes first, waiting for a run in progress.
  EkProcessingThread processingThread;

 private:
  void OnProcessClick(EkOnClickParams& params);
  void OnExitClick(EkOnClickParams& params);
  void OnPackageCheck(EkOnItemParams<EkListBoxItem*>& params);
  void BuildPackageForm();
  void BuildSearchForm();
  void BuildProcessingPanel();
  bool Processing();
};
