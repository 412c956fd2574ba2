/*
 * Puts the standard windows behind the engine's dialog and progress interfaces. Box texts and
 * progress lines go through EkSetupRichText, which parses them as STML, while titles are passed as
 * they are. Each OpenProgress call makes a ProgressWindowUi that owns its window: construction
 * shows it and destruction takes it down, so the caller's unique_ptr decides how long it stays.
 */
#include "setup/ek_setup_dialogs.h"

#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "controls/ek_stml.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/dialogs/ek_progress_window.h"

namespace {

// The engine's calls in the window's argument order.
class ProgressWindowUi : public EkProgressUi {
 public:
  ProgressWindowUi(const EkString& title, const EkString& lineText)
      : window_(EkSetupRichText(lineText), nullptr, 0, 1, 0, true, 1, title) {
    window_.ShowAndActivate();
  }
  ~ProgressWindowUi() override { window_.DestroyWindowTree(); }

  void SetRange(int32_t bar, double minimum, double maximum) override {
    window_.SetRange(minimum, maximum, EkProgressLine(bar));
  }
  void SetPosition(int32_t bar, double value) override { window_.SetPosition(value, EkProgressLine(bar)); }
  void ResetStatistics() override { window_.ResetStatistics(); }
  bool CancelPressed() override { return window_.IsCancelled(); }
  // Passed on as a plain string, without the STML parsing the line texts get.
  void SetCustomStatistics(const EkString& text) override { window_.SetCustomStatistics(text); }

 protected:
  void ShowLineText(int32_t line, const EkString& content) override {
    window_.SetLineText(EkSetupRichText(content), EkProgressLine(line));
  }

 private:
  EkProgressWindow window_;
};

}  // namespace

EkContentHandle EkSetupRichText(const EkString& content) {
  auto document = std::make_unique<EkSTML>();
  document->Parse(content);
  // Ownership leaves the unique_ptr only after the parse, so an exception from Parse still frees
  // the document.
  return EkContentHandle::FromSTML(document.release());
}

EkControl* EkSetupDialogs::ShownOwner() const {
  // Decided anew for each box, since the owner may be shown or hidden between two of them.
  return owner_ != nullptr && owner_->IsWindowVisible() ? owner_ : nullptr;
}

void EkSetupDialogs::ShowInformation(const EkString& content, const EkString& title) {
  EkShowInformation(EkSetupRichText(content), ShownOwner(), title);
}

void EkSetupDialogs::ShowError(const EkString& content, const EkString& title) {
  // Counted before the box opens, so an error still on the screen is included.
  ++errorsShown_;
  EkShowError(EkSetupRichText(content), ShownOwner(), title);
}

bool EkSetupDialogs::AskQuestion(const EkString& content, int32_t flag, const EkString& title) {
  return EkAskQuestion(EkSetupRichText(content), ShownOwner(), flag != 0, title);
}

std::unique_ptr<EkProgressUi> EkSetupProgressWindows::OpenProgress(const EkString& title, const EkString& lineText) {
  return std::make_unique<ProgressWindowUi>(title, lineText);
}
