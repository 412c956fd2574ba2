/*
 * Runs the index fetch on a worker thread while a modal window shows its progress. Run starts the
 * thread and blocks in ShowModal; OnFinished joins the thread, sets finished_ and closes the
 * window, which lets Run pick the result. Cancelling asks the installer to stop and leaves the
 * closing to OnFinished.
 */
#include "setup/ek_update_search_window.h"

#include "controls/ek_content.h"
#include "controls/ek_layout.h"
#include "installer/update/ek_update_installer.h"
#include "widgets/ek_button.h"
#include "widgets/ek_progress.h"
#include "window/ek_windows.h"

namespace {

constexpr uint8_t kTextFlags = 8;
constexpr int32_t kButtonFont = 4;

EkContentHandle Text(const EkString& text) { return EkContentHandle::FromText(text, kTextFlags); }

}  // namespace

EkUpdateSearchWindow::EkUpdateSearchWindow(EkUpdateInstaller& installer)
    : EkWindow(nullptr, "updatesearch", EkTranslate("Update search"), 1), installer_(installer), thread_(*this) {
  SetFlag(EkControlFlag::autoSaveState, false);
  SetFlag(EkControlFlag::closeOnEscape, true);
  new EkLayoutOccupyBorder(this, 10, 10, 10, 10);
  line = new EkStatic(this, "info", Text(EkTranslate("Searching for updates...")));
  line->minClientSize.width = 360;
  (new EkLayoutTop(this))->Add(line);
  new EkLayoutOccupyBorder(this, 0, 10, 0, 0);
  auto* row = new EkLayoutBottom(this);
  cancelButton = new EkButton(this, "Cancel", Text(EkTranslate("Cancel")));
  cancelButton->SetFont(kButtonFont);
  cancelButton->OnButtonClick.Connect(this, &EkUpdateSearchWindow::OnCancelClick);
  row->Add(cancelButton);
  new EkLayoutOccupyBorder(this, 0, 0, 0, 10);
  bar = new EkProgressBar(this, "progress", 0, 100);
  SetClientControl(bar);
  barHandoff_ = std::make_unique<EkBarHandoff>(bar);
}

EkUpdateSearchWindow::~EkUpdateSearchWindow() {
  // The thread goes before the hand-off it writes; a wait for the server ends at once.
  if (!finished_) installer_.CancelSearch();
  thread_.Kill();
}

// An exception must not leave the thread function, so it is kept in failure for Run, which reads
// it after Wait.
int32_t EkUpdateSearchWindow::SearchThread::Run() {
  try {
    owner_.installer_.FetchIndex(owner_.barHandoff_.get());
  } catch (const EkException& e) {
    owner_.failure = e;
  }
  return 0;
}

EkUpdateSearchWindow::Result EkUpdateSearchWindow::Run() {
  thread_.SetProcessor(EkWindows::Instance());
  thread_.Finished().Connect(this, &EkUpdateSearchWindow::OnFinished);
  thread_.Start();
  ShowModal(kEkKeepOwner);
  // Ended before the search did (the owner went, say): its wait stops at once.
  if (!finished_) installer_.CancelSearch();
  thread_.Wait();
  HideWindowTree();
  // Cancellation is tested first, because an interrupted fetch may also have left an exception in
  // failure.
  if (installer_.SearchCancelled()) return Result::kCancelled;
  return failure ? Result::kFailed : Result::kDone;
}

// Disables the button but leaves the window up until the thread has ended; QueryClose relies on
// this when it refuses each request.
void EkUpdateSearchWindow::Cancel() {
  installer_.CancelSearch();
  cancelButton->SetEnabled(false);
}

bool EkUpdateSearchWindow::QueryClose() {
  Cancel();
  return false;
}

void EkUpdateSearchWindow::OnCancelClick(EkOnClickParams&) { Cancel(); }

void EkUpdateSearchWindow::OnFinished(EkOnThreadNotifyParams&) {
  thread_.Wait();
  // Set before closing, so that neither Run nor the destructor cancels a search that has ended.
  finished_ = true;
  CloseWithResult(1);
}
