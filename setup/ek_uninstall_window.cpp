#include "setup/ek_uninstall_window.h"

#include "controls/ek_content.h"
#include "controls/ek_control_content.h"
#include "controls/ek_layout.h"
#include "controls/ek_panel_gradient.h"
#include "controls/ek_stml.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/engine/ek_maker.h"
#include "installer/update/ek_web_note.h"
#include "setup/ek_product_runners.h"
#include "setup/ek_setup_dialogs.h"
#include "streams/net/ek_url_split.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_progress.h"
#include "window/ek_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint8_t kTextFlags = 8;
constexpr int32_t kButtonFont = 4;
constexpr size_t kNamedRemaining = 10;

EkContentHandle Text(const EkString& text) { return EkContentHandle::FromText(text, kTextFlags); }

}  // namespace

const char* const EkUninstallWindow::kReasons[kReasonCount] = {
    "I like it, I will install it again.",
    "It is too complicated for me.",
    "It is too slow.",
    "I just don't like it.",
    "It does not work... <i>(please specify what it does)</i>",
    "I use another software... <i>(please specify)</i>",
    "Something else... <i>(please specify)</i>",
};

EkString EkNoteAddress() {
  const char* server = std::getenv("EK_NOTE_SERVER");
  // Set and empty: no server, so no note (unset: the maker's).
  const EkString host = EkString::FromUtf8(server != nullptr ? server : EkMaker::kNoteServer);
  return host.IsEmpty() ? EkString() : EkString("http://") + host + "/submitnoteprog.php";
}

// ---- Construction.

EkUninstallWindow::EkUninstallWindow(EkControl* owner, const EkString& directory)
    : EkWindow(owner, "uninstaller", EkTranslate("Uninstaller"), 1), stateDirectory(directory), uninstallThread(this) {
  // A state file written when the uninstaller closes would outlive the product.
  SetFlag(EkControlFlag::autoSaveState, false);
  try {
    EkLoadInstallationState(installationState, directory);
  } catch (const EkException& e) {
    EkShowError(Text(EkTranslate("Sorry. The software definition file has not been found.") + "\n\n" + e.Message()));
    ended = true;
    outcome = EkExitStatus::kFailed;
    return;
  }
  const EkString title = installationState.GetRequiredAttribute(EkDefinition::kName) + EkTranslate(" uninstaller");
  SetCaption(title);  // the title a window manager and task bar show: what the header says
  AddGradientHeader(Text(title));
  // The header makes the whole body a drag handle; this window drags by its
  // caption only, so no press on its rows of controls is taken for a move.
  SetFlag(EkControlFlag::captionDragOnly, true);
  auto top = [this](EkControl* control) { (new EkLayoutTop(this))->Add(control); };
  auto gap = [this] { new EkLayoutOccupyBorder(this, 0, 10, 0, 0); };

  new EkLayoutOccupyBorder(this, 10, 10, 10, 10);
  productName = installationState.GetRequiredAttribute(EkDefinition::kName);
  auto* question =
      new EkStatic(this, "top", Text(EkFormat(EkTranslate("Are you sure you want to uninstall {0}?"), productName)));
  question->SetFont(kButtonFont);
  question->minClientSize.width = 500;
  top(question);
  gap();
  auto* request = new EkStaticMultiLine(
      this, "top2",
      EkTranslate("If you are certain you want to remove the software from your computer, please help us improve it "
                  "by selecting the reasons you are doing so. We would appreciate any information that would help us "
                  "make our software better. Thank you!"),
      kTextFlags);
  request->SetFlag(EkControlFlag::plastic, true);
  top(request);
  gap();
  for (int32_t i = 0; i < kReasonCount; ++i) {
    reasonBoxes[i] =
        new EkCheckBox(this, EkString("option") + EkString::FromInt32(i), EkSetupRichText(EkTranslate(kReasons[i])));
    top(reasonBoxes[i]);
  }
  gap();
  commentsEdit = new EkMultiLineEdit(this, "details", EkString());
  commentsEdit->SetCaption(EkTranslate("Comments"), 1);
  commentsEdit->layoutRatio.height = 100;
  commentsEdit->minClientSize.height = 64;

  // From the bottom up: the buttons, the progress bar and the information
  // line; the comments box takes the height left between, so a taller
  // window gives it the room.
  auto bottom = [this](EkControl* control) { (new EkLayoutBottom(this))->Add(control); };
  auto bottomGap = [this] { new EkLayoutOccupyBorder(this, 0, 0, 0, 10); };
  auto* row = new EkLayoutBottom(this);
  auto button = [&](const char* id) {
    auto* made = new EkButton(this, id, Text(EkTranslate(id)));
    made->SetFont(kButtonFont);
    row->Add(made);
    return made;
  };
  uninstallButton = button("Uninstall");
  // Enter from a reason's box: it asks for a reason first.
  uninstallButton->MakeDefaultButton();
  uninstallButton->SetFont(kButtonFont);
  uninstallButton->OnButtonClick.Connect(this, &EkUninstallWindow::OnUninstall);
  updateButton = button("Update");
  updateButton->OnButtonClick.Connect(this, &EkUninstallWindow::OnUpdate);
  cancelButton = button("Cancel");
  cancelButton->modalValue = 2;
  bottomGap();
  progressBar = new EkProgressBar(this, "progress", 0, 100);
  bottom(progressBar);
  bottomGap();
  infoLabel = new EkStatic(this, "info", Text(EkTranslate("Preparing...")));
  infoLabel->layoutRatio.width = 100;
  bottom(infoLabel);
  bottomGap();
  SetClientControl(commentsEdit);
  minClientSize.width = 400;
  mainPath = installationState.GetRequiredAttribute(EkDefinition::kMainPath);

  labelHandoff = std::make_unique<EkLabelHandoff>(infoLabel);
  barHandoff = std::make_unique<EkBarHandoff>(progressBar);
}

EkUninstallWindow::~EkUninstallWindow() {
  // The worker goes before the hand-offs and the controls it writes.
  uninstallThread.Kill();
}

// ---- Handlers.

EkString EkUninstallWindow::ReasonsText() {
  EkString text;
  for (int32_t i = 0; i < kReasonCount; ++i)
    if (reasonBoxes[i] != nullptr && reasonBoxes[i]->GetState() != 0) text += EkString(kReasons[i]) + "\n";
  return text;
}

bool EkUninstallWindow::Removing() { return uninstallThread.HasSystemThread(); }

void EkUninstallWindow::OnUninstall(EkOnClickParams&) {
  EkCatchAll("EkUninstallWindow::OnUninstall", [this] { Uninstall(); });
}

void EkUninstallWindow::Uninstall() {
  if (Removing()) return;
  const EkString reasons = ReasonsText();
  EkString comment = commentsEdit->GetText();
  comment.Trim();
  if (reasons.IsEmpty() && comment.IsEmpty()) {
    EkShowInformation(Text(EkTranslate("Please specify why are you uninstalling the software.")), this);
    return;
  }
  // The note is a courtesy: whatever becomes of it, the removal goes on. An
  // address whose port is refused is not contacted; stderr says why.
  if (const EkString address = EkNoteAddress(); !address.IsEmpty()) {
    bool portTaken = true;
    try {
      EkUrl::CheckPort(address);
    } catch (const EkException& e) {
      portTaken = false;
      std::fprintf(stderr, "The feedback note is not sent: %s\n", e.Message().Utf8().c_str());
    }
    try {
      if (portTaken)
        PostWebNote(address, EkString("UNINSTALLATION - ") + productName, YearCheckText(), reasons + "\n\n" + comment,
                    EkString(), EkString(), EkString(), false, kNoteTimeoutMs);
    } catch (const EkException&) {
    }
  }
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    uninstallButton->SetEnabled(false);
    updateButton->SetEnabled(false);
    cancelButton->SetEnabled(false);
  }
  // From here a signal undoes the removal and ends the program.
  work.Enter();
  uninstallThread.SetProcessor(EkWindows::Instance());
  uninstallThread.Finished().Connect(this, &EkUninstallWindow::OnFinished);
  uninstallThread.Start();
}

void EkUninstallWindow::OnUpdate(EkOnClickParams&) {
  EkCatchAll("EkUninstallWindow::OnUpdate", [this] {
    if (Removing()) return;
    // The window steps aside for the search, its reasons and comment kept;
    // its modal run goes on meanwhile.
    HideWindowTree();
    // Hiding took the dialog mark; the run goes on, so the window keeps it:
    // a result still ends the run, and the search window's close does not
    // end the program.
    SetFlag(EkControlFlag::dialog, true);
    bool installed = false;
    try {
      installed = ShowUpdateSearch(stateDirectory);
    } catch (const EkException& e) {
      EkShowError(Text(e.Message()));
    }
    if (installed) {
      outcome = EkExitStatus::kDone;
      CloseWithResult(1);
      return;
    }
    // Nothing was installed: back as it was, for Uninstall or Cancel.
    ShowWindowTree();
    ActivateWindow();
  });
}

void EkUninstallWindow::OnFinished(EkOnThreadNotifyParams&) {
  EkCatchAll("EkUninstallWindow::OnFinished", [this] {
    uninstallThread.Wait();
    // Stopped from outside: the files are back, the program ends as cancelled.
    work.Leave();
    progressBar->SetRange(0, 1, 1);
    const EkString error = uninstallThread.ErrorText();
    outcome = error.IsEmpty() ? EkExitStatus::kDone : EkExitStatus::kFailed;
    if (!error.IsEmpty()) {
      EkShowError(Text(error), this);
      CloseWithResult(1);
      return;
    }
    // The program's own file or its state that could not go is named.
    for (const EkString& path : uninstallThread.LeftBehind())
      EkShowError(Text(EkFormat(EkTranslate("Could not remove \"{0}\". You may delete it manually."),
                                EkFileSystem::DisplayPath(path))),
                  this);
    if (uninstallThread.FailureCount() == 0) {
      EkShowInformation(Text(EkTranslate("Uninstallation has been completed.")), this);
    } else {
      // What stays is named, the first few of it.
      EkString text = EkTranslate(
          "<b>Uninstallation has been completed.</b><p><p>Some of the files could not be deleted. You "
          "may delete them manually, but they are completely harmless.");
      const std::vector<EkString>& remaining = uninstallThread.Remaining();
      const size_t shown = std::min<size_t>(remaining.size(), kNamedRemaining);
      if (shown > 0) text += "<p>";
      for (size_t i = 0; i < shown; ++i) text += "<p>" + EkEscapeSTML(EkFileSystem::DisplayPath(remaining[i]));
      if (remaining.size() > shown)
        text += "<p>" + EkFormat(EkTranslate("and {0} more"), static_cast<int32_t>(remaining.size() - shown));
      EkShowInformation(EkSetupRichText(text), this);
    }
    CloseWithResult(1);
  });
}

bool EkUninstallWindow::QueryClose() {
  if (Removing()) return false;
  // What the user wrote or ticked goes with the window: asked first.
  EkString comment = commentsEdit->GetText();
  comment.Trim();
  if ((!comment.IsEmpty() || !ReasonsText().IsEmpty()) &&
      !EkAskQuestion(Text(EkTranslate("Are you sure you want to exit the uninstallation.")), this))
    return false;
  CloseWithResult(2);
  return false;
}

void RunUninstaller(const EkString& directory) {
  EkUninstallWindow window(nullptr, directory);
  struct Scope {
    EkUninstallWindow& window;
    ~Scope() { window.DestroyWindowTree(); }
  } scope{window};
  if (!window.ended) window.ShowModal(nullptr);
  EkNoteExitStatus(window.outcome);
}
