/*
 * Fills the table of windows that the run modes call. Each entry wraps its string as text content
 * and opens a standard dialog, or makes a progress window that the caller owns.
 */
#include "setup/ek_setup_ui.h"

#include "controls/ek_content.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/dialogs/ek_progress_window.h"
#include "widgets/dialogs/ek_text_dialog.h"

namespace {

constexpr uint8_t kTextFlags = 8;

EkContentHandle Text(const EkString& text) { return EkContentHandle::FromText(text, kTextFlags); }

// Hashing runs to its end: the window has no Cancel and refuses to close.
class ChecksumProgressWindow : public EkProgressWindow, public EkSetupProgress {
 public:
  ChecksumProgressWindow(const EkString& lineText, double maximum)
      : EkProgressWindow(Text(lineText), nullptr, 0, maximum, 0, false, 1) {
    ShowAndActivate();
  }
  // Refuses each request to close, so the window stays until the code that opened it calls
  // DestroyWindowTree or destroys the object.
  bool QueryClose() override { return false; }
  // Turns the interface's call into one for the window's bar 0; the qualified name picks the
  // base's version with two arguments.
  void SetPosition(double value) override { EkProgressWindow::SetPosition(value, EkProgressLine(0)); }
  void DestroyWindowTree() override { EkProgressWindow::DestroyWindowTree(); }
};

}  // namespace

EkSetupUi EkDefaultSetupUi() {
  EkSetupUi ui;
  ui.showError = [](const EkString& text) { EkShowError(Text(text)); };
  ui.askQuestion = [](const EkString& text) { return EkAskQuestion(Text(text)); };
  // Every character passes (no filter); the answer and any edit are dropped.
  ui.askText = [](const EkString& prompt, const EkString& text) {
    // The prompt takes a string it can change, so it gets a copy and the caller's text stays as it
    // was.
    EkString shown = text;
    EkAskText(Text(prompt), shown, false);
  };
  ui.openProgress = [](const EkString& lineText, double maximum) -> std::unique_ptr<EkSetupProgress> {
    return std::make_unique<ChecksumProgressWindow>(lineText, maximum);
  };
  return ui;
}
