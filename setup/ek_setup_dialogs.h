// The engine's window interfaces over the standard dialogs: message boxes
// (EkDialogs) and the progress window of the jobs that run on the GUI thread
// (EkProgressUiFactory). The boxes marshal themselves to the GUI thread when
// called from a worker, which must hold no window lock meanwhile.
#pragma once

#include "installer/update/ek_progress_ui.h"
#include "installer/update/ek_update_ui.h"

#include <atomic>
#include <memory>

class EkControl;

class EkSetupDialogs : public EkDialogs {
 public:
  // The boxes' owner (may be null). A box is the owner's only while the
  // owner is shown: over a hidden one it stands alone, placed as a box
  // without an owner, not by a window the user cannot see.
  explicit EkSetupDialogs(EkControl* owner = nullptr) : owner_(owner) {}
  void ShowInformation(const EkString& content, const EkString& title) override;
  void ShowError(const EkString& content, const EkString& title) override;
  bool AskQuestion(const EkString& content, int32_t flag, const EkString& title) override;
  // Error boxes shown so far (a run that showed one failed).
  int32_t ErrorsShown() const { return errorsShown_.load(); }

 private:
  EkControl* ShownOwner() const;

  EkControl* owner_;
  std::atomic<int32_t> errorsShown_{0};
};

class EkSetupProgressWindows : public EkProgressUiFactory {
 public:
  std::unique_ptr<EkProgressUi> OpenProgress(const EkString& title, const EkString& lineText) override;
};

// Rich text (STML) as a content.
class EkContentHandle;
EkContentHandle EkSetupRichText(const EkString& content);
