#include "setup/ek_setup_ui.h"

#include "os/ek_os_window.h"

// Until the widget dialogs are part of the program its boxes are the host's
// native message boxes, and a checksum shows no progress window.
EkSetupUi EkDefaultSetupUi() {
  EkSetupUi ui;
  ui.showError = [](const EkString& text) {
    ekos::MessageBox(nullptr, text.ToU16().c_str(), EkTranslate("Error").ToU16().c_str(),
                     ekos::MB_OK | ekos::MB_ICONERROR);
  };
  ui.askQuestion = [](const EkString& text) {
    return ekos::MessageBox(nullptr, text.ToU16().c_str(), EkTranslate("Question").ToU16().c_str(),
                            ekos::MB_YESNO | ekos::MB_ICONQUESTION) == ekos::IDYES;
  };
  ui.askText = [](const EkString& prompt, const EkString& text) {
    const EkString shown = prompt + "\n" + text;
    ekos::MessageBox(nullptr, shown.ToU16().c_str(), u"", ekos::MB_OK | ekos::MB_ICONINFORMATION);
  };
  ui.openProgress = [](const EkString&, double) { return std::unique_ptr<EkSetupProgress>(); };
  return ui;
}
