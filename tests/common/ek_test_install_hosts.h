// Hosts for the install and uninstall threads without windows: labels and bars
// that show nothing, an install host that reads the definition as the
// installer does (checked, into its model) and defines its directories as path
// macros (creating them, recorded in `made` so a failed run can remove them),
// and an uninstall host over a state.
#pragma once

#include "core/ek_file_system.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/engine/ek_install_journal.h"
#include "installer/engine/ek_install_threads.h"
#include "installer/definition/ek_path_macros.h"
#include "installer/engine/ek_registry.h"

namespace EkTest {

// A machine has its standard folders and its list of installed programs.
inline void PrepareSystem() {
  for (int32_t kind = 0; kind < EkFileSystem::kFolderCount; ++kind)
    EkFileSystem::CreatePath(EkFileSystem::GetSystemPath(static_cast<EkFileSystem::Folder>(kind)));
  EkRegistryKey key;
  key.Open(EkRegistryKey::LocalMachine, kEkUninstallKeyPath);
  key.Create(key.GetHandle(), "prepare");
  EkRegistryKey list;
  list.Open(EkRegistryKey::LocalMachine, kEkUninstallKeyPath);
  EkRegistryKey::DeleteKey(list.GetHandle(), "prepare");
}

struct NullLabel : EkInstallLabel {
  void SetText(const EkString&, int32_t, bool) override {}
};
struct NullBar : EkInstallProgressBar {
  void SetRange(double, double, double) override {}
};

class InstallHost : public EkInstallHost {
 public:
  // A definition the installer would refuse throws as it refuses it.
  explicit InstallHost(EkLargeResourceLibrary& d) : definition(d), model(EkDefinition::ReadInstallerDefinition(d)) {
    macros.DefinePathMacros(false);
    for (EkDefinition::Directory& directory : model.directories) {
      const EkString path = macros.ExpandPathMacros(directory.defaultPath);
      EkDefinition::Model::ChoosePath(directory, path);
      macros.DefinePathMacro(directory.id, path);
      if (main.IsEmpty()) main = path;
      try {
        made.CreatePath(path);
      } catch (const EkException&) {
        made.Undo();
        throw;
      }
    }
  }
  EkLargeResourceLibrary& Definition() override { return definition; }
  const EkDefinition::Model& Model() override { return model; }
  EkString ExpandPathMacros(const EkString& path) override { return macros.ExpandPathMacros(path); }
  int32_t AdminRights() override { return 1; }
  void SetUninstallerPath(const EkString& path) override { uninstaller = path; }
  EkString MainDirectory() override { return main; }
  EkInstallLabel* InfoLabel() override { return &label; }
  EkInstallLabel* FileInfoLabel() override { return &label; }
  EkInstallProgressBar* TotalProgress() override { return &bar; }
  EkInstallProgressBar* OpProgress() override { return &bar; }
  std::vector<EkString> CreatedDirectories() override { return made.CreatedDirectories(); }

  EkLargeResourceLibrary& definition;
  EkDefinition::Model model;
  EkPathMacros macros;
  EkString main, uninstaller;
  EkInstallJournal made;  // directories made for the run
  NullLabel label;
  NullBar bar;
};

class UninstallHost : public EkUninstallHost {
 public:
  // The state of the installation in dir ("setup.state" there).
  explicit UninstallHost(const EkString& dir) : directory(dir) {
    state.LoadFile(EkString::CombinePath(dir, "setup.state"));
  }
  // A copy of a state held in memory, for the program in dir.
  UninstallHost(const EkXmlItem& from, const EkString& dir) : directory(dir) { state.CopyFrom(from); }
  EkXmlItem& State() override { return state; }
  EkInstallLabel* StatusLabel() override { return &label; }
  EkInstallProgressBar* ProgressBar() override { return &bar; }
  EkString ProgramDirectory() override { return directory; }

  EkString directory;
  EkXmlItem state;
  NullLabel label;
  NullBar bar;
};

}  // namespace EkTest
