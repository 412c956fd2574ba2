// The installer program. It picks its window host itself: headless only when
// EK_WINDOW_HOST says so (a walk script then gives its input), else X11. Its
// exit status is the outcome the run noted (installer/ek_exit_status.h).
#include "controls/ek_control_host.h"
#include "installer/ek_exit_status.h"
#include "os/ek_os_window.h"
#include "platform/ek_module.h"
#include "setup/ek_setup_application.h"
#include "setup/ek_setup_startup.h"
#include "setup/ek_walk_script.h"
#include "widgets/dialogs/ek_help_window.h"
#include "window/ek_windows_control_host.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

EkModule* MakeSetupApplication() { return new EkSetupApplication(); }

}  // namespace

int main(int argc, char** argv) {
  const char* hostVariable = std::getenv("EK_WINDOW_HOST");
  const bool headless = hostVariable != nullptr && std::string(hostVariable) == "headless";
  const char* scriptPath = std::getenv("EK_UI_SCRIPT");
  const bool scripted = scriptPath != nullptr && *scriptPath != '\0';
  if (headless && !scripted) {
    std::fprintf(stderr, "The headless window host needs EK_UI_SCRIPT.\n");
    return static_cast<int>(EkExitStatus::kNoDisplay);
  }
  std::string error;
  if (!ekos::InstallWindowHost(headless ? "headless" : "x11", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return static_cast<int>(EkExitStatus::kNoDisplay);
  }
  std::unique_ptr<EkWalkScript> walk;
  if (scripted) {
    walk = EkWalkScript::Start(scriptPath, &error);
    if (!walk) {
      std::fprintf(stderr, "walk: %s\n", error.c_str());
      return static_cast<int>(EkExitStatus::kWalkFailed);
    }
  }
  EkStartupGlobals globals(EkSetupStartupSteps());
  // F1 and the Help caption button show the control's help page.
  EkWindowsControlHost<EkControlHost> host(&EkShowHostHelp);
  EkControlHost* previous = EkSetControlHost(&host);
  EkSetModuleFactory(&MakeSetupApplication);
  const int code = EkMain(argc, argv);
  EkSetControlHost(previous);
  if (walk && !walk->Finish()) return static_cast<int>(EkExitStatus::kWalkFailed);
  // A run that returned non-zero without a note (a fatal exception) failed.
  EkExitStatus status = EkNotedExitStatus();
  if (code != 0 && status == EkExitStatus::kDone) status = EkExitStatus::kFailed;
  return static_cast<int>(status);
}
