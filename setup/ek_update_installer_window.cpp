/*
 * Builds the update window in one of two forms, chosen by whether a package element is given, and
 * runs the installer's processing thread behind it. In the search form RunSearch lets a separate
 * window fetch the index, then shows this one; the lists read the installer's vectors directly,
 * and the summary is recounted from them and the ticks. StartProcessing swaps the panels and
 * starts the thread, OnProcessingFinished joins it, and FinishProcessing reports and closes. A
 * close request goes through ConfirmExit, whose open question delays that report by the confirming
 * and finishPending flags.
 */
#include "setup/ek_update_installer_window.h"

#include "setup/ek_update_search_window.h"

#include "controls/ek_content.h"
#include "controls/ek_control_content.h"
#include "controls/ek_layout.h"
#include "controls/ek_panel_gradient.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/definition/ek_definition_names.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_button.h"
#include "widgets/ek_progress.h"
#include "window/ek_windows.h"

namespace {

constexpr uint8_t kTextFlags = 8;
constexpr int32_t kButtonFont = 4;

const char* const kNoDefinition = "Software definition file has not been found. Please reinstall the application.";

EkContentHandle Text(const EkString& text) { return EkContentHandle::FromText(text, kTextFlags); }

}  // namespace

// ---- The lists.

EkUpdateInstallerWindow::ListBoxType::ListBoxType(EkControl* parent, const EkString& id,
                                                  const std::vector<EkXmlItem*>* list)
    : EkListBoxOfItems(parent, id), source(list) {
  SetItemHeight(0);
  minClientSize.height = 150;
}

void EkUpdateInstallerWindow::ListBoxType::Refresh() {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    ItemList* rows = EnsureItems();
    // Identity is judged by the count and by the item address kept in each row's userData, not by
    // the texts. The same pointers in the same order keep the rows; [A, B] becoming [B, A]
    // rebuilds them and drops the ticks.
    bool same = rows->Count() == static_cast<int32_t>(source->size());
    for (int32_t i = 0; same && i < rows->Count(); ++i)
      same = (*rows)[i]->userData == reinterpret_cast<uintptr_t>((*source)[i]);
    if (!same) {
      // Rows are built whole before they replace the old ones, so a missing
      // attribute leaves the list as it was.
      std::vector<std::unique_ptr<EkListBoxItem>> built;
      for (EkXmlItem* item : *source) {
        auto row =
            std::make_unique<EkListBoxItem>(EkSetupRichText(FormatRow(*item)), reinterpret_cast<uintptr_t>(item));
        row->flags = EkListItemFlags::Enabled | EkListItemFlags::HasCheckBox;
        built.push_back(std::move(row));
      }
      rows->Clear();
      for (auto& row : built) rows->Add(row.release());
      // Positions in the old rows may lie past the end of the new ones, so both start again at the
      // first row.
      current = 0;
      topItem = 0;
    }
  }
  EkListBoxOfItems::Refresh();
}

// ---- Construction.

EkUpdateInstallerWindow::EkUpdateInstallerWindow(EkXmlItem* package, const EkString& directory)
    : EkWindow(nullptr, "updateinstaller", EkTranslate("Update installer"), 1),
      packageInfo(package),
      dialogs(this),
      installer(this, &dialogs),
      processingThread(installer) {
  // The product may be gone from this system by the time the window closes:
  // no window state is written.
  SetFlag(EkControlFlag::autoSaveState, false);
  // A state that cannot be read throws its own sentence with the file and the cause.
  installer.LoadInstallationLog(directory);
  // Read as a test that the state describes an installation: the value is not used afterwards, but
  // a state without the attribute ends here with the plain sentence instead of the attribute's own
  // exception.
  EkString mainPath;
  try {
    mainPath = installer.Log().GetRequiredAttribute(EkDefinition::kMainPath);
  } catch (const EkException&) {
    throw EkException(EkTranslate(kNoDefinition));
  }
  const EkString title = installer.Log().GetRequiredAttribute(EkDefinition::kName) + EkTranslate(" update manager");
  SetCaption(title);  // the title a window manager and task bar show: what the header says
  AddGradientHeader(Text(title));
  // The header makes the whole body a drag handle; this window drags by its
  // caption only, so no press on its rows of controls is taken for a move.
  SetFlag(EkControlFlag::captionDragOnly, true);

  // The buttons come before the forms because BuildSearchForm ends in UpdateSummary, which enables
  // or disables processButton.
  auto* row = new EkLayoutBottom(this);
  processButton =
      new EkButton(this, "Process", Text(EkTranslate(package != nullptr ? "Install" : "Download and install")));
  processButton->MakeDefaultButton();
  processButton->SetFont(kButtonFont);
  processButton->OnButtonClick.Connect(this, &EkUpdateInstallerWindow::OnProcessClick);
  row->Add(processButton);
  exitButton = new EkButton(this, "Exit", Text(EkTranslate("Exit")));
  exitButton->SetFont(kButtonFont);
  exitButton->OnButtonClick.Connect(this, &EkUpdateInstallerWindow::OnExitClick);
  row->Add(exitButton);

  pageSwitch = new EkLayoutSwitch(this);
  settingsPanel = new EkContainer(this, "settings", false);
  settingsPanel->minClientSize.height = 200;
  pageSwitch->Add(settingsPanel);
  processingPanel = new EkContainer(this, "processing", false);
  pageSwitch->Add(processingPanel);

  if (package != nullptr)
    BuildPackageForm();
  else
    BuildSearchForm();

  auto* filler = new EkPanel(this, "info", false);
  filler->minClientSize.width = 400;
  SetClientControl(filler);

  BuildProcessingPanel();
  processingPanel->SetVisible(false);
  settingsPanel->SetVisible(true);
}

EkUpdateInstallerWindow::~EkUpdateInstallerWindow() {
  // The waker's callback captures this and cancels the installer, so it is withdrawn before either
  // starts to go.
  EkInterrupt::RemoveWaker(stopWaker);
  // The worker goes before the installer, the hand-offs and the controls it uses.
  processingThread.Kill();
}

void EkUpdateInstallerWindow::BuildPackageForm() {
  const EkDefinition::UpdateInformation information = EkDefinition::ReadUpdateInformation(*packageInfo);
  EkString text = EkTranslate(information.kind != 0
                                  ? "<justify>You are going to install a package with following information:<p><p>"
                                  : "<justify>You are going to install an update with following information:<p><p>");
  text += EkFormat(EkString("<b>{0}</b><p><p>{1}"), information.name, information.text);
  auto* info = new EkStatic(settingsPanel, "info", EkSetupRichText(text), false);
  info->SetFlag(EkControlFlag::plastic, true);
  info->layoutRatio = {100, 100};
  info->minClientSize.width = 600;
  settingsPanel->SetClientControl(info);
}

void EkUpdateInstallerWindow::BuildSearchForm() {
  auto* column = new EkLayoutVertical(settingsPanel);
  auto* updatesTitle = new EkStatic(settingsPanel, "Available updates", Text("Available updates"), false);
  updatesTitle->layoutRatio.height = 0;
  column->Add(updatesTitle);
  // The list gets the address of the installer's vector, not a copy, so a later Refresh sees what
  // the engine has put there.
  updatesList = new ListBoxType(settingsPanel, "UpdatesListBox", &installer.Updates());
  updatesList->scrollBarOnlyWhenNeeded = true;
  column->Add(updatesList);
  column->Add(new EkSpacer(settingsPanel, "spacer", {8, 8}));
  auto* packagesTitle = new EkStatic(settingsPanel, "Available packages", Text("Available packages"), false);
  packagesTitle->layoutRatio.height = 0;
  column->Add(packagesTitle);
  packagesList = new ListBoxType(settingsPanel, "PackagesListBox", &installer.Packages());
  packagesList->scrollBarOnlyWhenNeeded = true;
  packagesList->SetListFlag(ListBoxType::ItemChecks, true);
  packagesList->OnItemCheck.Connect(this, &EkUpdateInstallerWindow::OnPackageCheck);
  column->Add(packagesList);
  summaryText = new EkStaticMultiLine(settingsPanel, "info", EkString(), kTextFlags);
  summaryText->layoutRatio.height = 0;
  column->Add(summaryText);
  UpdateSummary();
}

void EkUpdateInstallerWindow::BuildProcessingPanel() {
  processingInfo = new EkStaticMultiLine(processingPanel, "info", EkTranslate("Processing files..."), kTextFlags);
  processingInfo->SetFont(1);
  processingInfo->SetFlag(EkControlFlag::plastic, true);
  (new EkLayoutTop(processingPanel))->Add(processingInfo);
  new EkLayoutGrid(processingPanel, 2, 0);
  totalProgress = new EkProgressBar(processingPanel, "totalprogress", 0, 100);
  processingPanel->AddLabeledControl(Text(EkTranslate("Total progress")), totalProgress);
  fileInfo = new EkStatic(processingPanel, "fileinfo", Text(EkTranslate("Processing files...")), false);
  processingPanel->AddLabeledControl(Text(EkString()), fileInfo);
  fileProgress = new EkProgressBar(processingPanel, "opprogress", 0, 100);
  processingPanel->AddLabeledControl(Text(EkTranslate("File progress")), fileProgress);

  // The engine reaches these four controls through the hand-offs, which InfoLabel, FileInfoLabel,
  // TotalProgress and OperationProgress return; before this point those give null.
  infoHandoff = std::make_unique<EkLabelHandoff>(processingInfo, nullptr, true);
  fileHandoff = std::make_unique<EkLabelHandoff>(fileInfo);
  totalHandoff = std::make_unique<EkBarHandoff>(totalProgress);
  fileHandoffBar = std::make_unique<EkBarHandoff>(fileProgress);
}

// ---- Summary and lists.

void EkUpdateInstallerWindow::UpdateSummary() {
  // The package form has no lists and no summaryText, so going on would use null pointers; its
  // itemsToProcess stays 0.
  if (packageInfo != nullptr) return;
  const EkString text = Summarize(
      installer.Updates(), installer.Packages(),
      [this](int32_t row) { return (PackageRowFlags(row) & kRowTicked) != 0; }, &itemsToProcess);
  processButton->SetEnabled(itemsToProcess > 0);
  summaryText->SetWrappingContent(EkSetupRichText(text));
}

// Translates the list item's state into the engine's bits, under a shared window lock because it
// just reads. Without a packages list, or when GetItemAt gives no item, the answer is 0, neither
// ticked nor selected; a row that is both gives kRowTicked | kRowSelected.
uint8_t EkUpdateInstallerWindow::PackageRowFlags(int32_t row) {
  if (packagesList == nullptr) return 0;
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkListBoxItem* item = packagesList->GetItemAt(row);
  if (item == nullptr) return 0;
  uint8_t flags = 0;
  if ((item->flags & EkListItemFlags::CheckState) != 0) flags |= kRowTicked;
  if ((item->flags & EkListItemFlags::Selected) != 0) flags |= kRowSelected;
  return flags;
}

void EkUpdateInstallerWindow::ListsChanged() {
  // updatesList and packagesList are created together, so this one test covers both. The rows are
  // refreshed before the summary, since it matches ticks to packages by row number and would
  // otherwise count old ticks against new items.
  if (updatesList == nullptr) return;
  updatesList->Refresh();
  packagesList->Refresh();
  UpdateSummary();
}

void EkUpdateInstallerWindow::OnPackageCheck(EkOnItemParams<EkListBoxItem*>&) { UpdateSummary(); }

void EkUpdateInstallerWindow::SetPackageStream(EkStream* stream) { installer.SetUpdatePackage(packageInfo, stream); }

// ---- Search.

bool EkUpdateInstallerWindow::RunSearch() {
  if (!installer.BeginSearch()) {
    installer.RefuseSearch();
    return false;
  }
  {
    EkUpdateSearchWindow search(installer);
    // Declared after search, so its destructor runs first and takes the window tree down on each
    // way out of the block: the break, the cancelled return and the throw.
    struct Scope {
      EkUpdateSearchWindow& window;
      ~Scope() { window.DestroyWindowTree(); }
    } scope{search};
    switch (search.Run()) {
      case EkUpdateSearchWindow::Result::kCancelled: searchCancelled = true; return false;
      // The throw copies the exception, so it outlives the search window that held it.
      case EkUpdateSearchWindow::Result::kFailed: throw *search.failure;
      case EkUpdateSearchWindow::Result::kDone: break;
    }
  }
  // Reached with the search window already destroyed. A true return below says that this window
  // was shown, not how its run ended; that is in outcome.
  if (!installer.OfferResults()) return false;
  ShowModal(kEkKeepOwner);
  return true;
}

// ---- Processing.

bool EkUpdateInstallerWindow::Processing() { return processingThread.HasSystemThread(); }

void EkUpdateInstallerWindow::OnProcessClick(EkOnClickParams&) { StartProcessing(); }
void EkUpdateInstallerWindow::OnExitClick(EkOnClickParams&) { ConfirmExit(); }

void EkUpdateInstallerWindow::StartProcessing() {
  if (Processing()) return;
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    settingsPanel->SetVisible(false);
    processingPanel->SetVisible(true);
    processButton->SetEnabled(false);
    // With Exit disabled QueryClose does nothing, so the package form cannot be closed or
    // cancelled from the window while it processes; the search form keeps Exit for stopping the
    // run.
    if (packageInfo != nullptr) exitButton->SetEnabled(false);
    InvalidateStyle();
  }
  // From here a signal cancels the processing, which undoes the package it
  // is installing, and ends the program.
  work.Enter();
  stopWaker = EkInterrupt::AddWaker([this] { installer.Cancel(); });
  processingThread.SetProcessor(EkWindows::Instance());
  // The handler is connected before Start, so that even a run that ends at once is noticed, joined
  // and reported.
  processingThread.Finished().Connect(this, &EkUpdateInstallerWindow::OnProcessingFinished);
  processingThread.Start();
}

// Two questions share this method: stopping a run, or closing when none is going. In the first,
// confirming turns away a second request while a box is open. finishPending is tested after the
// answer, because the run may end while the question waits; a yes then cancels nothing and goes on
// to FinishProcessing.
void EkUpdateInstallerWindow::ConfirmExit() {
  if (Processing()) {
    if (confirming) return;
    confirming = true;
    if (EkAskQuestion(Text(EkTranslate("Are you sure you want to terminate the installation?")), this) &&
        !finishPending) {
      // A download stops at once; an item being installed finishes whole.
      const bool stoppedDownload = installer.Cancel();
      EkShowInformation(
          Text(EkTranslate(stoppedDownload ? "The download stops now: nothing of it will be installed."
                                           : "Program will terminate as soon as current update is installed.")),
          this);
    }
    confirming = false;
    if (finishPending) FinishProcessing();
    return;
  }
  if (EkAskQuestion(Text(EkTranslate("Are you sure you want to close the application?")), this)) CloseWithResult(1);
}

// Returning false refuses the close request itself; the window goes later through CloseWithResult,
// from ConfirmExit or FinishProcessing.
bool EkUpdateInstallerWindow::QueryClose() {
  if (exitButton->IsEnabled()) ConfirmExit();
  return false;
}

void EkUpdateInstallerWindow::OnProcessingFinished(EkOnThreadNotifyParams&) {
  // The thread is joined before the installer's results are read, and the waker is withdrawn
  // before work is left.
  processingThread.Wait();
  EkInterrupt::RemoveWaker(stopWaker);
  work.Leave();
  if (confirming) {
    finishPending = true;
    return;
  }
  FinishProcessing();
}

// An error comes first, even after a cancel. A cancel counts as stopped just when items are left
// over: 2 finished of 5 planned gives kCancelled, while 5 of 5 after a late cancel is told as
// done. The outcome is set before its box opens, and the window closes after the box.
void EkUpdateInstallerWindow::FinishProcessing() {
  finishPending = false;
  const EkString error = installer.ErrorText();
  if (!error.IsEmpty()) {
    outcome = EkExitStatus::kFailed;
    EkShowError(Text(error), this);
  } else if (installer.Cancelled() && installer.FinishedItems() < installer.PlannedItems()) {
    outcome = EkExitStatus::kCancelled;
    EkShowInformation(Text(FormatStopped(installer.FinishedItems(), installer.PlannedItems())), this);
  } else {
    outcome = EkExitStatus::kDone;
    EkShowInformation(Text(EkTranslate("Updates has been successfuly installed.")), this);
  }
  CloseWithResult(1);
}
