// The installer program. It picks its window host itself: headless only when
// EK_WINDOW_HOST says so (a walk script then gives its input), else X11. Its
// exit status is the outcome the run noted (installer/engine/ek_exit_status.h).
#include "automation/ek_walk_script.h"
#include "controls/ek_control_host.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/engine/ek_exit_status.h"
#include "installer/engine/ek_interrupt.h"
#include "installer/engine/ek_program_version.h"
#include "installer/engine/ek_sfx.h"
#include "os/ek_os_module.h"
#include "os/ek_os_process.h"
#include "os/ek_os_window.h"
#include "platform/ek_module.h"
#include "setup/ek_setup_application.h"
#include "setup/ek_setup_startup.h"
#include "streams/ek_streams_startup.h"
#include "widgets/dialogs/ek_help_window.h"
#include "window/ek_windows_control_host.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

EkModule* MakeSetupApplication() { return new EkSetupApplication(); }

// About what the main thread allocates up to the first page: window surface,
// back buffers, the skin and its images.
constexpr int64_t kWarmHeapBytes = int64_t{12} << 20;

const char* const kHelp =
    "eksetup: the installer of one product, packed with it into one program, and\n"
    "that product's uninstaller and update tool once it is installed.\n"
    "\n"
    "Usage:\n"
    "  PROGRAM                with a payload: the setup wizard installs the product;\n"
    "                         without one and without \"setup.state\" beside it, the\n"
    "                         library \"setup.dat\" beside it is installed\n"
    "  PROGRAM uninstall      beside \"setup.state\" (an installed uninstaller): the\n"
    "                         uninstall window removes the installation (so does no\n"
    "                         word)\n"
    "  PROGRAM update         beside \"setup.state\": searches for updates and\n"
    "                         packages and installs those chosen\n"
    "  PROGRAM updatesetup    beside \"setup.state\": copies itself over the\n"
    "                         uninstaller \"setup.exe\"\n"
    "  PROGRAM md5 [FILE]     writes the MD5 of FILE (\"setup.dat\") into FILE.md5\n"
    "  PROGRAM --help         this text\n"
    "  PROGRAM --version      the framework's version and the packed product's\n"
    "                         (4 when the payload cannot be read)\n"
    "Any other word or option prints this text to stderr and ends with 7;\n"
    "uninstall, update and updatesetup without an installation beside the\n"
    "program say that the product is not installed and end with 1.\n"
    "\n"
    "Environment:\n"
    "  EK_SYSROOT             every folder the program writes lies below this one\n"
    "  EK_WINDOW_HOST         x11 (the default; needs DISPLAY) or headless (needs\n"
    "                         EK_UI_SCRIPT)\n"
    "  EK_UI_SCRIPT           a walk script that plays the user, one step a line\n"
    "  EK_UI_SHOTS            the folder the walk's shots go to\n"
    "  EK_UI_SCRIPT_TIMEOUT   the seconds a walk step may take (30)\n"
    "  EK_UPDATE_SERVER       the update server when \"setup.state\" names none\n"
    "  EK_UPDATE_WEB_ADDRESS  the web address named when it cannot be reached\n"
    "  EK_UPDATE_PUBLIC_KEY   the key that verifies every download\n"
    "  EK_NOTE_SERVER         host[:port] that receives the uninstaller's note (empty: none)\n"
    "  EK_URL_INFO_ABOUT      the web address the uninstall entry names\n"
    "\n"
    "Exit status:\n";

void PrintHelp(FILE* to) {
  std::fputs(kHelp, to);
  for (const EkExitStatusRow& row : kExitStatuses)
    std::fprintf(to, "  %d  %s: %s\n", static_cast<int>(row.status), row.name, row.meaning);
}

bool NoCase(const std::string& a, const char* b) { return EkString::FromUtf8(a).EqualsNoCase(EkString(b)); }

// The command line answered before any display is opened: --help, --version,
// an unknown word, and a mode that needs an installation where there is
// none. The exit status, or -1 when the program runs.
int Answer(int argc, char** argv) {
  if (argc < 2) return -1;
  const std::string word = argv[1];
  const auto code = [](EkExitStatus status) { return static_cast<int>(status); };
  if (argc == 2 && word == "--help") {
    PrintHelp(stdout);
    return code(EkExitStatus::kDone);
  }
  if (argc == 2 && word == "--version") {
    EkStartupGlobals globals(EkFrameworkStartupSteps());
    bool damaged = false;
    std::fputs(EkProgramVersionText("eksetup", &damaged).c_str(), stdout);
    return code(damaged ? EkExitStatus::kDamaged : EkExitStatus::kDone);
  }
  const bool needsInstallation = NoCase(word, "uninstall") || NoCase(word, "update") || NoCase(word, "updatesetup");
  // The program's own path as its only word runs it as no word does.
  const bool known =
      (argc == 2 && (needsInstallation || word == ekos::ModuleFilePath())) || (argc <= 3 && NoCase(word, "md5"));
  if (!known) {
    std::string shown;
    for (int i = 1; i < argc; ++i) shown += std::string(i > 1 ? " " : "") + argv[i];
    std::fprintf(stderr, "eksetup: unknown word or option: %s\n\n", shown.c_str());
    PrintHelp(stderr);
    return code(EkExitStatus::kUsage);
  }
  if (!needsInstallation) return -1;
  // The installed uninstaller carries no payload and has "setup.state" beside it.
  EkStartupGlobals globals(EkFrameworkStartupSteps());
  const EkString program = EkString::FromUtf8(ekos::ModuleFilePath());
  const std::string product = EkPackedProductName();
  // A trailer that reads wrong is left to the run, which calls the program damaged.
  bool bare = true;
  try {
    EkSfx payload;
    bare = !payload.IsOpen();
  } catch (const EkException&) {
  }
  if (bare && EkFileSystem::Exists(EkString::CombinePath(program.FileDirectory(), "setup.state"))) return -1;
  std::fprintf(stderr, "%s is not installed: \"%s\" runs beside an installation's \"setup.state\".\n",
               product.empty() ? "The product" : product.c_str(), word.c_str());
  return code(EkExitStatus::kFailed);
}

}  // namespace

int main(int argc, char** argv) {
  // SIGTERM, SIGINT and SIGHUP end the program as cancelled, an installation
  // running then first undone.
  EkInterrupt::InstallHandlers();
  if (const int answered = Answer(argc, argv); answered >= 0) return answered;
  ekos::WarmHeap(kWarmHeapBytes);
  const char* hostVariable = std::getenv("EK_WINDOW_HOST");
  const std::string hostKind = hostVariable != nullptr ? hostVariable : "";
  if (!hostKind.empty() && hostKind != "headless" && hostKind != "x11") {
    // No window can show: a display problem, whether a walk was asked for or not.
    std::fprintf(stderr, "unknown window host \"%s\": EK_WINDOW_HOST takes headless or x11\n", hostKind.c_str());
    return static_cast<int>(EkExitStatus::kNoDisplay);
  }
  const bool headless = hostKind == "headless";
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
