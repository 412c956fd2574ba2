// EkUninstallWindow: the uninstaller. It asks why the product goes (seven
// reasons and a comment, one of them required), posts them as a feedback
// note to the maker's web server, runs the engine's uninstall thread and
// reports how it ended. "Update" steps aside for the update search: when the
// search installs something the uninstaller ends, else the window comes back
// as it was.
#pragma once

#include "controls/ek_window.h"
#include "installer/engine/ek_exit_status.h"
#include "installer/engine/ek_install_threads.h"
#include "installer/engine/ek_interrupt.h"
#include "setup/ek_progress_handoff.h"
#include "streams/ek_xml_item.h"

#include <cstdint>
#include <memory>

class EkButton;
class EkCheckBox;
class EkMultiLineEdit;
class EkProgressBar;
class EkStatic;
struct EkOnClickParams;
struct EkOnThreadNotifyParams;

// The page the feedback note goes to: "http://" + EK_NOTE_SERVER ("host[:port]",
// the maker's note server when it is unset, installer/engine/ek_maker.h) +
// "/submitnoteprog.php"; empty when neither names a server, EK_NOTE_SERVER
// set and empty included (no note is sent).
EkString EkNoteAddress();

class EkUninstallWindow : public EkWindow, public EkUninstallHost {
 public:
  static constexpr int32_t kReasonCount = 7;
  // The reasons as the note carries them (untranslated STML).
  static const char* const kReasons[kReasonCount];
  // The longest the note may hold the window, in all.
  static constexpr int32_t kNoteTimeoutMs = 10000;

  // Reads "setup.state" of directory, the installation folder's absolute
  // path. When it cannot, shows the error box (naming the file and the
  // cause) and sets ended (the window is never shown); a state without
  // "name" or "mainpath" throws.
  EkUninstallWindow(EkControl* owner, const EkString& directory);
  ~EkUninstallWindow() override;

  // The ticked reasons, each with a line feed, in index order.
  EkString ReasonsText();
  void OnUninstall(EkOnClickParams& params);
  void OnUpdate(EkOnClickParams& params);
  void OnFinished(EkOnThreadNotifyParams& params);
  // While the thread runs nothing closes the window; before, a close request
  // (Escape too) ends it with 2 as "Cancel" does, after a question when a
  // comment is written or a reason ticked.
  bool QueryClose() override;

  // ---- EkUninstallHost, for the thread.
  EkXmlItem& State() override { return installationState; }
  EkInstallLabel* StatusLabel() override { return labelHandoff.get(); }
  EkInstallProgressBar* ProgressBar() override { return barHandoff.get(); }
  EkString ProgramDirectory() override { return mainPath; }

  EkStatic* infoLabel = nullptr;
  EkProgressBar* progressBar = nullptr;
  EkMultiLineEdit* commentsEdit = nullptr;
  EkButton* uninstallButton = nullptr;
  EkButton* updateButton = nullptr;
  EkButton* cancelButton = nullptr;
  EkCheckBox* reasonBoxes[kReasonCount] = {};
  EkString mainPath;
  EkString stateDirectory;  // the folder "setup.state" was read from; the update search's too
  EkString productName;
  EkXmlItem installationState;
  // The construction ended the uninstaller (no state): not to be shown.
  bool ended = false;
  // How the window's run ended: cancelled until the removal (or an update
  // from it) finished.
  EkExitStatus outcome = EkExitStatus::kCancelled;
  std::unique_ptr<EkLabelHandoff> labelHandoff;
  std::unique_ptr<EkBarHandoff> barHandoff;
  // Entered as the removal starts, left once it has ended.
  EkInterruptibleWork work;
  // Last: it goes first, waiting for a run in progress.
  UninstallThread uninstallThread;

 private:
  void Uninstall();
  bool Removing();
};

// The uninstaller mode: the window shown modally without owner (unless its
// construction ended the uninstaller), then destroyed; notes the exit status.
// directory: the installation folder, as for the window.
void RunUninstaller(const EkString& directory);
