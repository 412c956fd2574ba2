// An example of calling the installer engine without windows. The program is
// packed with a payload into a self-extracting installer (ekpack sfx):
//
//   SampleSynthSetup.exe          with a payload: installs the product
//   <main directory>/setup.exe    the installed uninstaller (no payload, with
//                                 "setup.state" beside it): uninstalls it
//
// It prints what it does and, after installing, what was installed.
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "core/ek_startup.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/engine/ek_install_journal.h"
#include "installer/engine/ek_install_threads.h"
#include "installer/definition/ek_path_macros.h"
#include "installer/engine/ek_program_version.h"
#include "installer/engine/ek_registry.h"
#include "installer/engine/ek_sfx.h"
#include "os/ek_os_module.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_streams_startup.h"
#include "streams/ek_text_io.h"

#include <cstdio>
#include <string>

namespace {

// The text is passed as an argument and never as the format, so a percent sign in a path or
// message is printed as it stands.
void Print(const EkString& text) { std::printf("%s\n", text.Utf8().c_str()); }

// The label keeps the prefix pointer without copying the characters, so the string must outlive
// it; the hosts below pass literals. Each new text becomes a line of its own, where a window's
// label would replace the previous one.
struct ConsoleLabel : EkInstallLabel {
  const char* prefix;
  explicit ConsoleLabel(const char* p) : prefix(p) {}
  void SetText(const EkString& text, int32_t, bool) override { std::printf("%s%s\n", prefix, text.Utf8().c_str()); }
};

// The engine expects progress bars from its host, so this one accepts ranges and drops them.
struct SilentBar : EkInstallProgressBar {
  void SetRange(double, double, double) override {}
};

// The install thread obtains the definition, paths, labels and bars through this host.
// Constructing it already takes the run lock and makes the product's directories, so the caller
// must end with either Failed, which removes them, or Succeeded, which keeps them.
class Installer : public EkInstallHost {
 public:
  Installer(EkLargeResourceLibrary& definition, EkDefinition::Model& model) : definition_(definition), model_(model) {
    // The standard macros must exist before ChooseDirectories expands the default paths that may
    // use them.
    macros_.DefinePathMacros(false);
    // The lock comes before any folder is made: a run refused by another one
    // makes nothing and removes nothing of the other's.
    runLock_.Acquire(definition_);
    // If a directory fails, the constructor throws and there is no host on which Install could
    // call Failed. The directories made so far are therefore undone here before the exception
    // travels on to main.
    try {
      ChooseDirectories(model);
    } catch (...) {
      directories_.Undo();
      throw;
    }
  }
  void ChooseDirectories(EkDefinition::Model& model) {
    // As the wizard's processing page does: each directory's default becomes
    // its chosen path and a macro of its id; the first one is the main directory.
    for (EkDefinition::Directory& directory : model.directories) {
      const EkString& written = directory.defaultPath;
      EkString path = EkPathMacros::RequireAbsolute(macros_.ExpandPathMacros(written), written);
      // This writes the chosen path into the model, which is why the method takes a model it may
      // change although the member model_ is const.
      EkDefinition::Model::ChoosePath(directory, path);
      // The macro is defined inside the loop, so a directory's default may refer to the id of one
      // listed before it, but not of one listed after it.
      macros_.DefinePathMacro(directory.id, path);
      if (main_.IsEmpty()) main_ = path;
      // The path is made through the journal and not directly, so that Undo knows which
      // directories belong to this run.
      directories_.CreatePath(path);
    }
  }
  // The directories made for a run that failed go again.
  void Failed() { directories_.Undo(); }
  void Succeeded() { directories_.Commit(); }
  EkLargeResourceLibrary& Definition() override { return definition_; }
  const EkDefinition::Model& Model() override { return model_; }
  EkString ExpandPathMacros(const EkString& path) override { return macros_.ExpandPathMacros(path); }
  int32_t AdminRights() override { return 1; }
  // Called by the engine during the run; Install prints the stored path at the end.
  void SetUninstallerPath(const EkString& path) override { uninstaller_ = path; }
  EkString MainDirectory() override { return main_; }
  EkInstallLabel* InfoLabel() override { return &info_; }
  EkInstallLabel* FileInfoLabel() override { return &file_; }
  // Both progress bars are the same silent object, as neither keeps any state.
  EkInstallProgressBar* TotalProgress() override { return &bar_; }
  EkInstallProgressBar* OpProgress() override { return &bar_; }
  bool RunLockHeld() override { return runLock_.Held(); }
  std::vector<EkString> CreatedDirectories() override { return directories_.CreatedDirectories(); }

  EkString uninstaller_;

 private:
  // Definition and model are held by reference, so both must outlive the host; Install declares
  // them before it.
  EkLargeResourceLibrary& definition_;
  const EkDefinition::Model& model_;
  EkPathMacros macros_;
  EkString main_;
  EkRunLock runLock_;  // released after the folders' journal is gone
  EkInstallJournal directories_;
  ConsoleLabel info_{"  "}, file_{"    "};
  SilentBar bar_;
};

// The host for the opposite direction. The state file beside the program is loaded on
// construction, so the thread works on the tree in memory, which State hands out for changing as
// well as reading.
class Uninstaller : public EkUninstallHost {
 public:
  explicit Uninstaller(const EkString& directory) : directory_(directory) {
    state_.LoadFile(EkString::CombinePath(directory, "setup.state"));
  }
  EkXmlItem& State() override { return state_; }
  EkInstallLabel* StatusLabel() override { return &status_; }
  EkInstallProgressBar* ProgressBar() override { return &bar_; }
  EkString ProgramDirectory() override { return directory_; }

 private:
  EkString directory_;
  EkXmlItem state_;
  ConsoleLabel status_{"  "};
  SilentBar bar_;
};

void ListTree(const EkString& path) {
  EkList<EkString> entries;
  EkFileSystem::ListFiles(false, true, EkString(), path, true, entries, nullptr);
  for (const EkString& e : entries) Print("    " + e);
}

int Install(EkSfx& sfx) {
  EkLargeResourceLibrary library;
  library.Open(&sfx);
  EkDefinition::Model model = EkDefinition::ReadValidDefinition(library);
  Print(EkFormat("Installing {0}", model.name));
  // The lock and the directories are dealt with here, before the thread exists, so a failure at
  // this point reaches main as an exception and not through InstallError.
  Installer host(library, model);
  EkInstallThread thread(&host);
  thread.Start();
  // The results are read only after this returns, when the thread no longer changes them or the
  // host.
  thread.Wait();
  if (!thread.InstallError().IsEmpty()) {
    host.Failed();
    Print("Installation failed: " + thread.InstallError());
    return 1;
  }
  // The directories are committed only after the error check, because Undo must still be possible
  // until then.
  host.Succeeded();
  Print("Installed files:");
  // Where the installer put each group and copy: the "currentpath" it recorded.
  auto listInstalled = [](const EkDefinition::Placement& placed) {
    EkXmlItem* item = const_cast<EkXmlItem*>(placed.item);
    // HasAttribute remembers the attribute it finds and GetCachedAttribute returns that one, so no
    // other lookup on the item may come between them. A placement with no recorded path lists
    // nothing.
    if (item->HasAttribute(EkDefinition::kCurrentPath)) ListTree(item->GetCachedAttribute());
  };
  for (const EkDefinition::Group& group : model.groups) {
    listInstalled(group);
    for (const EkDefinition::Copy& copy : group.copies) listInstalled(copy);
  }
  Print("Uninstall entry:");
  EkRegistryKey key;
  const EkString entry = model.InstallationName();
  // The entry is a subkey named after the installation, below the machine's list of installed
  // programs.
  key.Open(EkRegistryKey::LocalMachine, EkString(kEkUninstallKeyPath) + "\\" + entry);
  for (const char* name : {"DisplayName", "InstallLocation", "UninstallString", "DisplayIcon", "Publisher",
                           "URLInfoAbout", "NoModify", "NoRepair"})
    Print(EkFormat("    {0} = {1}", name, key.GetValue(name)));
  key.Close();
  Print("Shortcuts:");
  ListTree(EkFileSystem::GetSystemPath(EkFileSystem::Folder::StartMenuPrograms));
  ListTree(EkFileSystem::GetSystemPath(EkFileSystem::Folder::Desktop));
  Print("setup.state:");
  EkStdFileStream state(EkString::CombinePath(host.MainDirectory(), "setup.state"), EkFileRead);
  // The file is UTF-8: decoded as such, printed as such.
  EkTextReader reader(&state, "utf-8", 4096);
  // ReadLine moves the reader on and returns false at the end, so the loop needs no step of its
  // own.
  for (EkString line; reader.ReadLine(line);) Print(line);
  Print("Uninstaller: " + EkFileSystem::DisplayPath(host.uninstaller_));
  return 0;
}

int Uninstall() {
  EkString directory = EkString::FromUtf8(ekos::ModuleFilePath()).FileDirectory();
  Uninstaller host(directory);
  // The product's name is read from the state before the thread starts to take the installation
  // apart.
  Print(EkFormat("Uninstalling {0} from {1}", host.State().GetRequiredAttribute(EkDefinition::kName),
                 EkFileSystem::DisplayPath(directory)));
  UninstallThread thread(&host);
  thread.Start();
  thread.Wait();
  // Only ErrorText makes the run fail with status 1. An EntryError is printed as a note and items
  // left behind are merely counted, so both still end with status 0.
  if (!thread.ErrorText().IsEmpty()) {
    Print("Uninstallation failed: " + thread.ErrorText());
    return 1;
  }
  if (!thread.EntryError().IsEmpty()) Print("  note: " + thread.EntryError());
  Print(EkFormat("Uninstalled; {0} item(s) left behind.", thread.FailureCount()));
  return 0;
}

}  // namespace

// What a real machine has before any installation: the standard folders. The
// list of installed programs needs nothing: a registry store never written
// holds it.
int PrepareSystem() {
  // The folder kinds are numbered from 0 without gaps, so counting up to kFolderCount reaches each
  // one.
  for (int32_t kind = 0; kind < EkFileSystem::kFolderCount; ++kind)
    EkFileSystem::CreatePath(EkFileSystem::GetSystemPath(static_cast<EkFileSystem::Folder>(kind)));
  return 0;
}

// The exit statuses listed here are promises about the values returned by Install, Uninstall,
// PrepareSystem and main, and have to change with them.
const char* const kHelp =
    "ek_install_demo: the installer engine without windows. Packed with a payload\n"
    "(ekpack sfx) it installs the product at once, with every directory's default,\n"
    "and prints what it installed; its installed copy uninstalls it.\n"
    "\n"
    "Usage:\n"
    "  PROGRAM                   with a payload: installs the product; beside\n"
    "                            \"setup.state\" (the installed uninstaller):\n"
    "                            uninstalls it\n"
    "  PROGRAM --prepare-system  makes the standard folders, as a real machine\n"
    "                            has them\n"
    "  PROGRAM --help            this text\n"
    "  PROGRAM --version         the framework's version and the packed product's\n"
    "\n"
    "Environment:\n"
    "  EK_SYSROOT                every folder the program writes lies below this one\n"
    "\n"
    "Exit status:\n"
    "  0  done: installed, uninstalled or prepared\n"
    "  1  failed: the installation (undone) or the uninstallation failed\n"
    "  2  nothing to do: no payload and no installation beside the program\n";

int main(int argc, char** argv) {
  // Before any system is touched.
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // The framework must be up before anything below uses it. As a local of main declared ahead of
  // the rest, it is also torn down last.
  EkStartupGlobals globals(EkFrameworkStartupSteps());
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::fputs(EkProgramVersionText("ek_install_demo").c_str(), stdout);
    return 0;
  }
  try {
    if (argc > 1 && std::string(argv[1]) == "--prepare-system") return PrepareSystem();
    EkSfx sfx;
    // A payload takes precedence: a packed program installs even if a "setup.state" lies beside
    // it. Without a payload, that file alone decides between uninstalling and status 2.
    if (sfx.IsOpen()) return Install(sfx);
    EkString directory = EkString::FromUtf8(ekos::ModuleFilePath()).FileDirectory();
    if (EkFileSystem::Exists(EkString::CombinePath(directory, "setup.state"))) return Uninstall();
    Print("This program carries no payload and finds no installation beside it.");
    return 2;
  } catch (const EkException& e) {
    // Exceptions thrown before or after the threads' own work end here, for instance a refused run
    // lock or an invalid definition, and give the same status 1 as a failed installation.
    Print("Error: " + e.Message());
    return 1;
  }
}
