#include "setup/pages/ek_processing_setup_page.h"

#include "controls/ek_content.h"
#include "controls/ek_control_content.h"
#include "controls/ek_layout.h"
#include "core/ek_datetime.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/engine/ek_install_operations.h"
#include "installer/engine/ek_interrupt.h"
#include "setup/pages/ek_directory_setup_page.h"
#include "setup/pages/ek_info_setup_page.h"
#include "streams/ek_large_resource_library.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_progress.h"

#include <algorithm>
#include <condition_variable>
#include <initializer_list>
#include <mutex>

namespace {

struct HoldState {
  std::mutex lock;
  std::condition_variable released;
  bool held = false;
  bool refused = false;
  int64_t limit = -1;
  bool waiting = false;
};

HoldState& Holding() {
  static HoldState state;
  // A stop asked from outside lets a held worker go on to undo its run.
  static const int32_t waker = EkInterrupt::AddWaker([] {
    { std::lock_guard<std::mutex> hold(state.lock); }
    state.released.notify_all();
  });
  (void)waker;
  return state;
}

}  // namespace

void EkInstallHold::Hold() {
  std::lock_guard<std::mutex> hold(Holding().lock);
  Holding().held = true;
}

void EkInstallHold::Release() {
  {
    std::lock_guard<std::mutex> hold(Holding().lock);
    Holding().held = false;
    Holding().limit = -1;
    Holding().waiting = false;
  }
  Holding().released.notify_all();
}

void EkInstallHold::SetRefused(bool refused) {
  std::lock_guard<std::mutex> hold(Holding().lock);
  Holding().refused = refused;
}

bool EkInstallHold::Refused() {
  std::lock_guard<std::mutex> hold(Holding().lock);
  return Holding().refused;
}

void EkInstallHold::Pass() {
  std::unique_lock<std::mutex> hold(Holding().lock);
  Holding().released.wait(hold, [] { return !Holding().held || EkInterrupt::StopRequested(); });
}

void EkInstallHold::Limit(int64_t updates) {
  {
    std::lock_guard<std::mutex> hold(Holding().lock);
    Holding().limit = updates;
    // A worker let go no longer counts as waiting, even before it runs.
    if (updates != 0) Holding().waiting = false;
  }
  Holding().released.notify_all();
}

bool EkInstallHold::Waiting() {
  std::lock_guard<std::mutex> hold(Holding().lock);
  return Holding().waiting;
}

bool EkInstallHold::Stepping() {
  std::lock_guard<std::mutex> hold(Holding().lock);
  return Holding().held || Holding().limit >= 0;
}

void EkInstallHold::PassUpdate() {
  std::unique_lock<std::mutex> hold(Holding().lock);
  HoldState& state = Holding();
  if (state.limit < 0) return;
  if (state.limit == 0) {
    state.waiting = true;
    state.released.wait(hold, [&] { return state.limit != 0 || EkInterrupt::StopRequested(); });
  }
  if (state.limit > 0) --state.limit;
}

// The total bar as the install thread and the decoders see it. The install
// thread's updates follow the files in turn, and while it waits for the next
// file the decoders may write many others ahead of it; the bar shows the
// bytes written so far whenever they are more than the install thread's
// position, so it moves while any thread writes, never goes back and never
// shows more than is on the disk. Then the test's limit.
class EkProcessingSetupPage::HeldBar : public EkInstallProgressBar, public EkInstallWriteMeter {
 public:
  explicit HeldBar(EkBarHandoff* bar) : bar_(bar) {}
  void SetRange(double minimum, double maximum, double position) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      minimum_ = minimum;
      maximum_ = maximum;
      position_ = position;
      ranged_ = true;
      Show();
    }
    EkInstallHold::PassUpdate();
  }
  // Before a run: nothing written, no range in bytes yet.
  void Reset() {
    std::lock_guard<std::mutex> hold(lock_);
    written_ = 0;
    position_ = 0;
    ranged_ = false;
  }
  void Written(int64_t bytes) override {
    std::lock_guard<std::mutex> hold(lock_);
    written_ += bytes;
    // Before the install thread's first update the range is not yet in bytes.
    if (ranged_) Show();
  }

 private:
  // Under lock_, so the hand-off takes the positions in the order they grow.
  void Show() {
    const double written = EkInstallHold::Stepping() ? 0.0 : static_cast<double>(written_);
    bar_->SetRange(minimum_, maximum_, std::max(position_, written));
  }

  EkBarHandoff* bar_;
  std::mutex lock_;
  double minimum_ = 0, maximum_ = 0, position_ = 0;
  int64_t written_ = 0;
  bool ranged_ = false;
};

// What the install thread reads and writes of the page and the wizard.
class EkProcessingSetupPage::Host : public EkInstallHost {
 public:
  explicit Host(EkProcessingSetupPage* page) : page_(page) {}
  EkLargeResourceLibrary& Definition() override { return *page_->Wizard()->library; }
  const EkDefinition::Model& Model() override { return page_->Wizard()->model; }
  EkString ExpandPathMacros(const EkString& path) override { return page_->Wizard()->ExpandPathMacros(path); }
  int32_t AdminRights() override { return page_->Wizard()->adminRights; }
  void SetUninstallerPath(const EkString& path) override { page_->Wizard()->uninstallerPath = path; }
  EkString MainDirectory() override { return page_->mainDirectory; }
  EkInstallLabel* InfoLabel() override {
    EkInstallHold::Pass();
    return page_->infoHandoff_.get();
  }
  EkInstallLabel* FileInfoLabel() override { return page_->fileHandoff_.get(); }
  EkInstallProgressBar* TotalProgress() override { return page_->heldTotal_.get(); }
  EkInstallProgressBar* OpProgress() override { return page_->fileBarHandoff_.get(); }
  EkInstallWriteMeter* WriteMeter() override { return page_->heldTotal_.get(); }
  bool RunLockHeld() override { return page_->runLock_.Held(); }
  std::vector<EkString> CreatedDirectories() override { return page_->directories_.CreatedDirectories(); }

 private:
  EkProcessingSetupPage* page_;
};

EkProcessingSetupPage::EkProcessingSetupPage(EkSetupWindow* window, const EkString& name)
    : EkSetupPage(window, name), host_(std::make_unique<Host>(this)) {
  auto* header = new EkStaticHeader(this, "header", EkTranslate("Setup is now installing the software, please wait."));
  (new EkLayoutTop(this))->Add(header);
  auto* grid = new EkLayoutGrid(this, 2, 0);
  auto label = [](const char* text) {
    return EkContentHandle::FromText(text[0] != 0 ? EkTranslate(text) : EkString(), 8);
  };
  infoLabel = new EkStatic(this, "Info", EkContentHandle::FromText(EkString(), 8));
  infoLabel->SetFont(EkStdFont::Bold);
  AddLabeledControl(label("Actually performing"), infoLabel);
  fileLabel = new EkStatic(this, "FileInfo", EkContentHandle::FromText(EkString(), 8));
  AddLabeledControl(label(""), fileLabel);
  auto* space = new EkContainer(this, "space", false);
  space->minClientSize.height = 24;
  space->layoutRatio = {0, 0};
  grid->Add(space);
  grid->NextCell();
  totalProgress = new EkProgressBar(this, "TotalProgess", 0, 100);
  AddLabeledControl(label("Total progress"), totalProgress);
  fileProgress = new EkProgressBar(this, "OpProgress", 0, 100);
  AddLabeledControl(label("File progress"), fileProgress);

  infoHandoff_ = std::make_unique<EkLabelHandoff>(infoLabel);
  fileHandoff_ = std::make_unique<EkLabelHandoff>(fileLabel);
  totalHandoff_ = std::make_unique<EkBarHandoff>(totalProgress);
  heldTotal_ = std::make_unique<HeldBar>(totalHandoff_.get());
  fileBarHandoff_ = std::make_unique<EkBarHandoff>(fileProgress);
  installThread = std::make_unique<InstallThread>(host_.get());
  installThread->SetProcessor(EventProcessor());
  installThread->Finished().Connect(this, &EkProcessingSetupPage::OnInstallFinished);
  mainDirectory = EkFileSystem::GetSystemPath(EkFileSystem::Folder::Data);
}

EkProcessingSetupPage::~EkProcessingSetupPage() { StopWorker(); }

int32_t EkProcessingSetupPage::CanGoNext() { return 0; }
int32_t EkProcessingSetupPage::CanGoBack() { return 0; }
int32_t EkProcessingSetupPage::CanExit() { return 0; }

int32_t EkProcessingSetupPage::ShouldSkip(int32_t) {
  if (EkInstallHold::Refused()) throw EkException(EkString("Installing is switched off."));
  EkSetupWindow* w = Wizard();
  EkXmlItem* root = Definition();
  const EkDefinition::Model& model = w->model;
  // The path the directory page chose for a directory it offers.
  auto chosen = [](const EkDefinition::Directory& d) -> const EkString& {
    return EkDefinition::RequiredValue(d.hasPath, d.path, EkDefinition::kPath);
  };
  // Without a directory of its own the product gets a folder of its own in
  // the data folder, where the uninstaller and its state cannot meet another's.
  mainDirectory =
      EkString::CombinePath(EkFileSystem::GetSystemPath(EkFileSystem::Folder::Data), model.InstallationName());
  for (const EkDefinition::Directory& directory : model.directories)
    if (directory.windows) {
      mainDirectory = chosen(directory);
      break;
    }
  if (!ConfirmOverLaterRelease()) {
    w->abortPage->GoToPage(0);
    return kLeftForAnotherPage;
  }
  // The folders to make, and those above them, are checked before anything
  // is written.
  {
    bool first = true;
    for (const EkDefinition::Directory& directory : model.directories) {
      if (!directory.windows) continue;
      const EkString& id = EkDefinition::RequiredValue(directory.hasId, directory.id, EkDefinition::kId);
      if (first || EkDirectoryIsUsed(model, id)) EkInstallOperations::RequireOwnFolder(chosen(directory));
      first = false;
    }
    if (first) EkInstallOperations::RequireOwnFolder(mainDirectory);
  }
  // From here a signal undoes the run instead of ending the program. The
  // lock comes before any folder is made: a run refused by another one
  // makes nothing and removes nothing of the other's.
  work_.Enter();
  try {
    runLock_.Acquire(*root);
  } catch (const EkException&) {
    w->refusedByAnother = runLock_.RefusedByAnother();
    work_.Leave();
    throw;
  }
  try {
    directories_.KeepOnDisk(EkRunLock::JournalPath(*root));
    bool first = true;
    for (const EkDefinition::Directory& directory : model.directories) {
      if (!directory.windows) continue;
      const EkString& path = chosen(directory);
      const EkString& id = EkDefinition::RequiredValue(directory.hasId, directory.id, EkDefinition::kId);
      if (first) mainDirectory = path;
      w->DefinePathMacro(id, path);
      // A directory no chosen component installs into is not made.
      if (first || EkDirectoryIsUsed(model, id)) directories_.CreatePath(path);
      first = false;
    }
    if (first) directories_.CreatePath(mainDirectory);
    // The install thread's journal goes on in the file.
    directories_.StopKeepingOnDisk();
  } catch (const EkException&) {
    directories_.Undo();
    runLock_.Release();
    work_.Leave();
    throw;
  }
  heldTotal_->Reset();
  installThread->Start();
  StartTimer(kRepaintMs);
  return 0;
}

bool EkProcessingSetupPage::ConfirmOverLaterRelease() {
  const EkString stateFile = EkStatePath(mainDirectory);
  if (!EkFileSystem::Exists(stateFile)) return true;
  const EkDefinition::Model& model = Wizard()->model;
  EkXmlItem earlier;
  // The installed product's time is read from its "setup.state".
  if (!EkCatchAll("EkProcessingSetupPage", [&] { earlier.LoadFile(stateFile); }) ||
      !EkIsSameProduct(*Definition(), earlier) || !earlier.HasAttribute(EkDefinition::kTime) || !model.hasTime)
    return true;
  const EkString installed = earlier.GetAttribute(EkDefinition::kTime);
  const EkString& offered = model.time;
  if (EkDateTime::Parse(installed).ToSeconds() <= EkDateTime::Parse(offered).ToSeconds()) return true;
  const EkString question =
      EkFormat(EkTranslate("A later release of {0} ({1}) is installed in \"{2}\". This installer holds the release of "
                           "{3}; installing it replaces the later files.\n\nDo you want to install it anyway?"),
               model.name, installed, EkFileSystem::DisplayPath(mainDirectory), offered);
  return EkAskQuestion(EkContentHandle::FromText(question, 8), this);
}

void EkProcessingSetupPage::OnExit() { StopWorker(); }

void EkProcessingSetupPage::StopWorker() {
  if (!installThread) return;
  StopTimer();
  installThread->Finished().RemoveAllHandlers();
  installThread->RequestStop();
  installThread->Wait();
  runLock_.Release();
  work_.Leave();
}

void EkProcessingSetupPage::RedrawNow() {
  // Through the window's next paint, as every other change of the page.
  for (EkControl* shown : std::initializer_list<EkControl*>{infoLabel, fileLabel, totalProgress, fileProgress})
    shown->Invalidate();
}

void EkProcessingSetupPage::OnInstallFinished(EkOnThreadNotifyParams&) {
  StopTimer();
  EkSetupWindow* w = Wizard();
  EkString error = installThread->InstallError();
  // Any other failure of the thread is a failure too, not a success.
  if (error.IsEmpty()) error = installThread->ErrorText();
  if (error.IsEmpty()) {
    directories_.Commit();
    runLock_.Release();
    work_.Leave();
    // The bars' last state (the total full) is shown before the page goes.
    UpdateWindowNow();
    // Shortcuts that could not be written are named; the product is installed.
    EkString failures;
    for (const EkString& failure : installThread->ShortcutFailures())
      failures += (failures.IsEmpty() ? EkString() : EkString("\n")) + failure;
    if (!failures.IsEmpty()) EkShowError(EkContentHandle::FromText(failures, 8), this);
    SetVisible(false);
    if (nextPage != nullptr)
      nextPage->GoToPage(0);
    else
      w->End(EkSetupWindow::kResultFinished);
    return;
  }
  w->uninstallerPath = EkString();
  directories_.Undo();
  runLock_.Release();
  // Stopped from outside: the program ends here, as cancelled.
  work_.Leave();
  EkShowError(EkContentHandle::FromText(error, 8), this);
  SetVisible(false);
  w->errorPage->GoToPage(0);
}
