/*
 * Chooses and runs one mode of the installer program. Run makes the windows manager, sends the md5
 * word to RunChecksumTool and everything else to RunModes, which looks at the program's payload
 * and the files beside it. The modes are called through runners and the simple boxes through ui.
 * librarySource points at the payload or at setupDatFile, and library is opened on it.
 * wizardFailure_ carries the reason for a failure up to Run, which adds it to the message shown.
 * The payload is a local of RunModes, so payloadStream holds only while that method runs.
 */
#include "setup/ek_setup_application.h"

#include "installer/engine/ek_install_journal.h"

#include "controls/ek_control_state.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "core/ek_thread.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/update/ek_downloader.h"
#include "installer/engine/ek_exit_status.h"
#include "installer/engine/ek_install_journal.h"
#include "installer/engine/ek_sfx.h"
#include "os/ek_os_files.h"
#include "os/ek_os_module.h"
#include "platform/ek_clipboard_system.h"
#include "setup/ek_product_runners.h"
#include "setup/ek_setup_dialogs.h"
#include "setup/ek_setup_wizard.h"
#include "setup/ek_uninstall_window.h"
#include "streams/ek_hash_stream.h"
#include "streams/ek_xml_item.h"
#include "styles/ek_textured_style.h"
#include "window/ek_windows.h"

#include <algorithm>
#include <utility>
#include <memory>
#include <vector>

namespace {

const char* const kCorruptInstaller = "The installer is corrupt, please download it again.";
const char* const kCannotLoadDefinition =
    "Cannot load setup definition. The installer is corrupt. Please download it again or contact support.";
const char* const kNoDefinition = "Sorry. The software definition file has not been found.";
const char* const kNothingBeside =
    "Neither \"setup.state\" (an installation) nor \"setup.dat\" (an installer's library) is beside the program.";
const char* const kChecksumMismatch =
    "We are very sorry, but the installer is corrupt. It is strongly recommended to download it again.\n\n"
    "Do you want to try to install the software anyway?";

// Looks at the first word only and ignores case; an empty list matches nothing.
bool IsWord(const EkList<EkString>& words, const char* word) {
  return words.Count() > 0 && words[0].EqualsNoCase(EkString(word));
}

// A mirror list (installer/update/ek_downloader.h): an XML document, zlib-packed or
// plain, whose root has an "ID" and at least one "Mirror" element.
bool IsMirrorList(EkStream& source) {
  // An EkException from the parse means the bytes are no such list, so it becomes a plain false.
  // The test moves the stream's position, and the caller has to rewind before reading the list
  // again.
  try {
    source.Seek(0, 0);
    EkXmlItem list;
    list.LoadZLib(source);
    if (list.GetName().IsEmpty() || !list.HasAttribute("ID")) return false;
    EkXmlItemIterator mirrors(&list, "Mirror");
    return mirrors.Next() != nullptr;
  } catch (const EkException&) {
    return false;
  }
}

}  // namespace

EkSetupApplication::EkSetupApplication() { className = "EkSetup"; }

// Members go in reverse: the library's file and index, "setup.dat", then the
// windows module, which deletes the windows manager this module made.
EkSetupApplication::~EkSetupApplication() = default;

// The textured style loads the built-in skin when the windows manager takes it.
EkObject* EkSetupApplication::CreateStyle(const EkString& styleName) {
  if (styleName == "Default") return new EkTexturedStyle;
  return EkWindowsModule::CreateStyle(styleName);
}

// The lone word is compared with both filePath and the module path the system reports, so either
// spelling counts as no words. With two or more arguments the list is returned unchanged.
EkList<EkString> EkSetupApplication::Words() const {
  if (arguments.Count() == 1 &&
      (arguments[0] == filePath || arguments[0] == EkString::FromUtf8(ekos::ModuleFilePath())))
    return {};
  return arguments;
}

int32_t EkSetupApplication::Run() {
  // The setup program keeps no window state between runs: what it wrote in
  // its data folder goes at its end, and the folders with it when empty.
  struct ForgetWindowStates {
    // A destructor does this because Run is left in several ways, by exception too. It runs after
    // the return expression is evaluated, so the mode has ended by then.
    const EkString& folderName;
    ~ForgetWindowStates() {
      EkRemoveWrittenStateFiles();
      EkModule::RemoveDataFolderWhenEmpty(folderName);
    }
  } forget{name};
  // Comes before the choice of a mode, since the checksum tool and the error boxes show windows
  // too.
  EkWindows::CreateInstance(this);
  if (IsWord(Words(), "md5")) return RunChecksumTool();
  try {
    return RunModes();
  } catch (const EkException&) {
    // RunModes has unwound by now, so its payload is gone. The exit code stays 0; the damage is
    // reported through the noted exit status.
    EkString message = EkTranslate(kCorruptInstaller);
    if (!wizardFailure_.IsEmpty()) message += EkString("\n\n") + wizardFailure_;
    ui.showError(message);
    EkNoteExitStatus(EkExitStatus::kDamaged);
    EndRun();
    return 0;
  }
}

void EkSetupApplication::EndRun() {
  payloadStream = nullptr;
  EkWindows::DestroyInstance(this);
}

int32_t EkSetupApplication::RunModes() {
  const EkList<EkString> words = Words();
  const EkString dir = filePath.FileDirectory();
  // The bare names "setup.dat" and "setup.dat.md5" used later are looked up in the current
  // directory, so this makes them mean the program's own folder wherever it was started from.
  EkFileSystem::SetCurrentDirectory(dir);

  EkSfx payload(filePath);
  // Cut short or damaged on its way: never taken for a program without a payload.
  if (payload.Damaged()) {
    wizardFailure_ = EkTranslate(kEkSfxDamaged);
    throw EkException(wizardFailure_, EkErrStream);
  }
  payloadStream = &payload;
  struct Unpoint {
    // Refers to the member itself, so leaving RunModes in any way clears it. Locals are destroyed
    // in reverse order, so this happens before the payload declared above goes.
    EkSfx*& pointer;
    ~Unpoint() { pointer = nullptr; }
  } unpoint{payloadStream};

  // A payload takes precedence: a program that carries one acts as an installer even with
  // "setup.state" beside it.
  const bool maintenance = !payload.IsOpen() && EkFileSystem::Exists(EkString::CombinePath(dir, "setup.state"));
  if (maintenance) {
    if (words.Count() == 0) {
      runners.runUninstaller(dir);
    } else if (IsWord(words, "update")) {
      // A failed search says why (an unreachable server, say); nothing here is corrupt.
      try {
        runners.showUpdateSearch(dir);
      } catch (const EkException& e) {
        ui.showError(e.Message());
        EkNoteExitStatus(EkExitStatus::kFailed);
      }
      return 0;
    } else if (IsWord(words, "updatesetup") || filePath.FileBaseName().EqualsNoCase(EkString("updatesetup"))) {
      CopyOverUninstaller();
      return 0;
    } else {
      runners.runUninstaller(dir);
    }
  } else if (!payload.IsOpen() && EkFileSystem::Exists(filePath) &&
             !EkFileSystem::Exists(EkString::CombinePath(dir, "setup.dat"))) {
    // An uninstaller whose installation never wrote its state, or a program
    // without its library.
    ui.showError(EkTranslate(kNoDefinition) + "\n\n" + EkTranslate(kNothingBeside));
    EkNoteExitStatus(EkExitStatus::kFailed);
  } else {
    librarySource = payloadStream;
    if (!payload.IsOpen()) {
      // Asked before the library is opened, so a user who declines after a mismatch leaves with -1
      // and nothing has been read from "setup.dat" as a library.
      if (!CheckSetupDat()) {
        EkNoteExitStatus(EkExitStatus::kDamaged);
        return -1;
      }
      try {
        setupDatFile.Open("setup.dat", EkFileRead);
      } catch (const EkException&) {
        throw EkException(EkTranslate(kCannotLoadDefinition));
      }
      librarySource = &setupDatFile;
    }
    RunInstaller();
  }
  EndRun();
  return 0;
}

EkDefinition::Model EkSetupApplication::TakeDefinition() {
  // Taken already (or not read by a run): read again, checked as a run reads it.
  if (definition.root != &library) return EkDefinition::ReadInstallerDefinition(library);
  EkDefinition::Model taken = std::move(definition);
  // A root equal to &library marks a model that is still here to take. Moving a plain pointer only
  // copies it, so without this reset a second call could hand out the emptied model instead of
  // reading the library again.
  definition = EkDefinition::Model();
  return taken;
}

void EkSetupApplication::RunInstaller() {
  // Tells the outer handler how far the run got. Once the open has succeeded, a later failure
  // belongs to a real library and is rethrown without the mirror-list test.
  bool isLibrary = false;
  try {
    library.Open(librarySource);
    isLibrary = true;
    bool package = false;
    try {
      definition = EkDefinition::ReadInstallerDefinition(library);
      package = definition.package;
    } catch (const EkException& e) {
      wizardFailure_ = e.Message();
      throw;
    }
    // Before anything else, what a killed run of the product left.
    EkRunLock::RecoverIfFree(library);
    if (package) {
      try {
        // A failure here is shown with its own message and goes no further, while a failure of the
        // wizard below is recorded and rethrown, so that Run reports a corrupt installer.
        runners.findInstalledProduct(*this);
      } catch (const EkException& e) {
        ui.showError(e.Message());
        EkNoteExitStatus(EkExitStatus::kFailed);
      }
      return;
    }
    try {
      runners.runSetupWizard(*this);
    } catch (const EkException& e) {
      wizardFailure_ = e.Message();
      throw;
    }
  } catch (const EkException&) {
    // Only a mirror list goes to the downloader; whatever else fails is a
    // damaged installer (Run says so).
    if (isLibrary || !IsMirrorList(*librarySource)) throw;
    // IsMirrorList has read from the stream, and the downloader expects it at position 0.
    librarySource->Seek(0, 0);
    runners.runDownloader(*this, *librarySource);
  }
}

int32_t EkSetupApplication::RunChecksumTool() {
  const EkList<EkString> words = Words();
  try {
    console.WriteLine("Generate MD5");
    const EkString input = words.Count() >= 2 ? words[1] : EkString("setup.dat");
    console.WriteLine(input);
    EkStdFileStream file(input, EkFileRead);
    console.WriteLine("Processing...");
    EkString hash;
    {
      // The inner scope takes the progress window down before the result prompt opens. The copy
      // runs in one call, so the bar is never moved.
      std::unique_ptr<EkSetupProgress> progress = ui.openProgress(EkTranslate("Generating MD5..."), 1);
      EkMD5Stream md5;
      file.CopyTo(md5);
      md5.Finish();
      if (progress) progress->DestroyWindowTree();
      hash = md5.ToHexText();
    }
    console.WriteLine("Resulting hash: " + hash);
    // The same stream object is reopened for the result. Input "setup.dat" gives "setup.dat.md5",
    // whose first line is what CheckSetupDat compares.
    file.Open(input + ".md5", EkFileWrite | EkFileCreate);
    file.WriteLine(hash);
    file.Close();
    EkClipboard::SetText(hash);
    ui.askText("Resulting MD5 hash is", hash);
  } catch (const EkException& e) {
    ui.showError(e.Message());
    EkNoteExitStatus(EkExitStatus::kFailed);
  }
  return 0;
}

bool EkSetupApplication::CheckSetupDat() {
  try {
    EkStdFileStream file("setup.dat.md5", EkFileRead);
    // Read out before the stream is reopened on "setup.dat", whose size then sets the bar's
    // maximum. With no checksum file the constructor above throws, and the handler lets the
    // installation go on.
    const EkString expected = file.ReadLine();
    file.Open("setup.dat", EkFileRead);
    std::unique_ptr<EkSetupProgress> progress =
        ui.openProgress(EkTranslate("Checking installer integrity..."), static_cast<double>(file.GetSize()));
    EkMD5Stream md5;
    std::vector<char> buffer(kHashBlockSize);
    for (;;) {
      // A short read is not the end; only zero or less is. With full reads a file of 2,500,000
      // bytes arrives as 1,048,576, 1,048,576 and 402,848.
      const int32_t got = file.Read(buffer.data(), kHashBlockSize);
      if (got <= 0) break;
      md5.Write(buffer.data(), got);
      if (progress) progress->SetPosition(static_cast<double>(file.GetPosition()));
    }
    if (progress) progress->DestroyWindowTree();
    md5.Finish();
    if (md5.ToHexText().EqualsNoCase(expected)) return true;
    return ui.askQuestion(EkTranslate(kChecksumMismatch));
  } catch (const EkException&) {
    return true;
  } catch (...) {
    EkDiagnosticLog(EkFormat(EkString("SYSTEM EXCEPTION! {0}"), EkString("No md5 is available.")));
    return true;
  }
}

void EkSetupApplication::CopyOverUninstaller() {
  const EkString target = EkString::CombinePath(filePath.FileDirectory(), "setup.exe");
  // Each failed try is followed by a wait of one second, so with the default 10000 attempts the
  // waits alone come to about 2 hours 46 minutes. That leaves time for a running uninstaller to
  // end and free its file.
  for (int32_t attempt = 0; attempt < runners.copyAttempts; ++attempt) {
    try {
      // The new image goes beside the target and replaces it whole, so a
      // failed attempt leaves the old uninstaller in place.
      EkStdFileStream source(filePath, EkFileRead);
      std::vector<char> image(static_cast<size_t>(source.GetSize()));
      int64_t done = 0;
      while (done < static_cast<int64_t>(image.size())) {
        // Read takes a 32-bit count, so one request is capped at 2^30 bytes. With full reads an
        // image of 2.5 GiB takes three: 1, 1 and 0.5 GiB.
        const int32_t got = source.Read(
            image.data() + done,
            static_cast<int32_t>(std::min<int64_t>(int64_t{1} << 30, static_cast<int64_t>(image.size()) - done)));
        // The file ended before the size taken above. Throwing sends this attempt to the retry, so
        // a shortened image is never written over the target.
        if (got <= 0)
          throw EkException(EkFormat(EkString("File \"{0}\" could not be open. Make sure it exists."),
                                     EkFileSystem::MessagePath(filePath)));
        done += got;
      }
      source.Close();
      EkWriteFileWithMode(target, image.data(), done, ekos::kMadeProgramMode);
      return;
    } catch (const EkException&) {
      runners.sleepMs(1000);
    }
  }
  // Reached only when every attempt has failed, as a success returns from inside the loop.
  EkNoteExitStatus(EkExitStatus::kFailed);
}

EkSetupRunners EkSetupRunners::Defaults() {
  EkSetupRunners r;
  r.runSetupWizard = [](EkSetupApplication& application) { RunSetupWizard(application); };
  r.findInstalledProduct = [](EkSetupApplication& application) { FindInstalledProduct(application); };
  r.showUpdateSearch = [](const EkString& directory) {
    // The starting value is what gets noted if the search leaves the outcome untouched.
    EkExitStatus outcome = EkExitStatus::kCancelled;
    ShowUpdateSearch(directory, &outcome);
    EkNoteExitStatus(outcome);
  };
  r.runUninstaller = [](const EkString& directory) { RunUninstaller(directory); };
  r.runDownloader = [](EkSetupApplication& application, EkStream& source) {
    // Both objects live on this call's stack, so they last exactly as long as the downloader runs.
    EkSetupProgressWindows windows;
    EkSetupDialogs dialogs;
    RunDownloader(source, application.filePath, windows, dialogs);
  };
  r.sleepMs = [](uint32_t ms) { EkThread::Sleep(ms); };
  return r;
}
