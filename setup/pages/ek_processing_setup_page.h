// The processing page: entering it defines the directory macros, creates the
// directories in use and starts the install thread, which reports into the
// page's two labels and two bars through hand-offs. While the thread runs
// the page's timer repaints the labels and bars every kRepaintMs, also while
// the thread has nothing new to show (counting, planning, a first block
// being decoded), and the user can neither go on, go back nor leave (Exit is
// hidden). Its end shows the success page, or the error box and the error
// page; the directories the page made are removed again after a failure.
#pragma once

#include "installer/engine/ek_install_journal.h"
#include "installer/engine/ek_interrupt.h"
#include "installer/engine/ek_install_threads.h"
#include "setup/ek_progress_handoff.h"
#include "setup/ek_setup_wizard.h"

#include <cstdint>
#include <memory>

class EkProgressBar;
class EkStatic;

// Test support: while held, the next install thread waits at its first
// progress update (so a walk can photograph the running page); while
// limited, it lets that many more updates of the total bar through and then
// waits after the next one (so a test can photograph the page at several
// points; the total bar then shows only those updates, not the bytes
// written ahead of them); while refused, entering the processing page fails
// at once and starts nothing (harnesses that must not install).
class EkInstallHold {
 public:
  static void Hold();
  // Ends the hold and any limit.
  static void Release();
  // On a worker: waits while held.
  static void Pass();
  // updates < 0: no limit.
  static void Limit(int64_t updates);
  // A worker waits at the limit.
  static bool Waiting();
  // On a worker, after an update of the total bar: waits while at the limit.
  static void PassUpdate();
  // Held or limited.
  static bool Stepping();
  static void SetRefused(bool refused);
  static bool Refused();
};

class EkProcessingSetupPage : public EkSetupPage {
 public:
  using InstallThread = EkInstallThread;
  // The period of the repaints while the thread runs.
  static constexpr int32_t kRepaintMs = 50;

  EkProcessingSetupPage(EkSetupWindow* window, const EkString& name);
  ~EkProcessingSetupPage() override;

  // Directory macros and directories, then the thread starts; never passed
  // over. When the main folder holds a later release of the product, asks
  // first; No goes to the abort page (the run ends as cancelled).
  int32_t ShouldSkip(int32_t backward) override;
  int32_t CanGoNext() override;
  int32_t CanGoBack() override;
  int32_t CanExit() override;
  void OnExit() override;
  // Waits for the install thread; its finished event is not handled any more.
  void StopWorker() override;
  // GUI thread: the success page, or the error box and the error page.
  void OnInstallFinished(EkOnThreadNotifyParams& params);
  // Each tick of the page's timer: the labels and bars are repainted.
  void RedrawNow() override;

  EkStatic* infoLabel = nullptr;
  EkStatic* fileLabel = nullptr;
  EkProgressBar* totalProgress = nullptr;
  EkProgressBar* fileProgress = nullptr;
  EkString mainDirectory;

 private:
  class Host;
  class HeldBar;

  // False when the main folder holds a later release of the product and the
  // user does not want to install this one over it.
  bool ConfirmOverLaterRelease();

  std::unique_ptr<Host> host_;
  std::unique_ptr<EkLabelHandoff> infoHandoff_;
  std::unique_ptr<EkLabelHandoff> fileHandoff_;
  std::unique_ptr<EkBarHandoff> totalHandoff_;
  std::unique_ptr<HeldBar> heldTotal_;
  std::unique_ptr<EkBarHandoff> fileBarHandoff_;
  // Taken before the folders are made, held until the run has ended (and
  // released after the folders' journal is gone).
  EkRunLock runLock_;
  EkInstallJournal directories_;
  // Entered before the lock is taken, left once the run has ended.
  EkInterruptibleWork work_;

 public:
  // Last, so that it ends before what it reports into goes.
  std::unique_ptr<InstallThread> installThread;
};
