// EkSetupApplication: the installer program's module. Its run operation reads
// the command line and what lies beside the program and picks the mode: the
// checksum tool ("md5"), the maintenance tool (update search, the copy over
// the uninstaller, the uninstaller), the installer (payload or "setup.dat"),
// or the mirror downloader when the library cannot be opened.
#pragma once

#include "core/ek_string.h"
#include "installer/definition/ek_definition_model.h"
#include "platform/ek_module.h"
#include "setup/ek_setup_ui.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_large_resource_library.h"

#include <cstdint>
#include <functional>

class EkSfx;
class EkStream;
class EkSetupApplication;

// What the run operation hands its modes to. Tests replace entries to see
// which mode ran and with what; the program keeps the defaults. An entry
// whose window does not exist yet throws an EkException.
struct EkSetupRunners {
  std::function<void(EkSetupApplication&)> runSetupWizard;
  std::function<void(EkSetupApplication&)> findInstalledProduct;
  // The maintenance modes get the installation folder: the program's own,
  // by absolute path.
  std::function<void(const EkString& directory)> showUpdateSearch;
  // Shows the uninstall window modally.
  std::function<void(const EkString& directory)> runUninstaller;
  // The source stands at position 0.
  std::function<void(EkSetupApplication&, EkStream& source)> runDownloader;
  std::function<void(uint32_t ms)> sleepMs;
  int32_t copyAttempts = 10000;

  static EkSetupRunners Defaults();
};

class EkSetupApplication : public EkWindowsModule {
 public:
  static constexpr int32_t kHashBlockSize = 1048576;

  EkSetupApplication();
  ~EkSetupApplication() override;

  // The exit code: -1 when the user declines to install after a failed
  // checksum, else 0. Exceptions other than EkException reach the caller.
  int32_t Run() override;
  // "Default": a textured style with the program's built-in skin.
  EkObject* CreateStyle(const EkString& styleName) override;

  // "md5" mode: hashes the input (the second word, else "setup.dat") into
  // "<input>.md5" and shows the hash. Failures are shown; always 0.
  int32_t RunChecksumTool();
  // Compares "setup.dat" with the first line of "setup.dat.md5" in the current
  // directory; false when the user declines to go on after a mismatch. Any
  // failure of the test skips it.
  bool CheckSetupDat();
  // Copies the program over "setup.exe" beside it; silent, gives up after
  // runners.copyAttempts failed tries.
  void CopyOverUninstaller();

  // The command-line words; a lone word that is the program's own path (what
  // the entry adds for an empty command line) counts as none.
  EkList<EkString> Words() const;

  EkSfx* payloadStream = nullptr;
  EkStdFileStream setupDatFile;
  EkStream* librarySource = nullptr;
  EkLargeResourceLibrary library;
  // The library's definition as the installer read it while checking it; the
  // setup wizard or the package's run takes it over (TakeDefinition).
  EkDefinition::Model definition;
  // definition, handed over once; read from the library, checked, when it was not kept.
  EkDefinition::Model TakeDefinition();

  EkSetupRunners runners = EkSetupRunners::Defaults();
  EkSetupUi ui = EkDefaultSetupUi();

 private:
  // Steps 3 to 9 of the run: the modes after the checksum tool.
  int32_t RunModes();
  void RunInstaller();
  void EndRun();

  // Why the setup wizard could not use the definition (a missing attribute,
  // a damaged entry); said after the corrupt-installer message.
  EkString wizardFailure_;
};
