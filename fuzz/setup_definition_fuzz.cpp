// The setup definition as the install thread interprets it: directories and
// path macros, file groups and copies with their operations, shortcuts, the
// uninstall entry and the state, all below a scratch system root. The input is
// the library's index; the entries are a fixed block of raw bytes. When the
// installation wrote its state, the uninstall thread reads it back.
// Links: ek_installer
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/ek_install_threads.h"
#include "installer/ek_path_macros.h"
#include "os/ek_os_files.h"
#include "os/ek_os_module.h"
#include "streams/ek_large_resource_library.h"

#include "fuzz/fuzz_library.h"
#include "fuzz/fuzz_sysroot.h"

#include <cstdint>
#include <fstream>
#include <memory>

namespace {

struct NullLabel : EkInstallLabel {
  void SetText(const EkString&, int32_t, bool) override {}
};
struct NullBar : EkInstallProgressBar {
  void SetRange(double, double, double) override {}
};

class Host : public EkInstallHost {
 public:
  explicit Host(EkLargeResourceLibrary& d) : definition(d) {
    macros.DefinePathMacros(false);
    EkXmlItemIterator directories(&d, "directory");
    while (EkXmlItem* directory = directories.Next()) {
      EkString path = macros.ExpandPathMacros(directory->GetRequiredAttribute("default"));
      directory->SetAttribute("path", path);
      macros.DefinePathMacro(directory->GetRequiredAttribute("id"), path);
      if (main.IsEmpty()) main = path;
      EkFileSystem::CreatePath(path);
    }
  }
  EkLargeResourceLibrary& Definition() override { return definition; }
  EkString ExpandPathMacros(const EkString& path) override { return macros.ExpandPathMacros(path); }
  int32_t AdminRights() override { return 1; }
  void SetUninstallerPath(const EkString&) override {}
  EkString MainDirectory() override { return main; }
  EkInstallLabel* InfoLabel() override { return &label; }
  EkInstallLabel* FileInfoLabel() override { return &label; }
  EkInstallProgressBar* TotalProgress() override { return &bar; }
  EkInstallProgressBar* OpProgress() override { return &bar; }

  EkLargeResourceLibrary& definition;
  EkPathMacros macros;
  EkString main;
  NullLabel label;
  NullBar bar;
};

class UHost : public EkUninstallHost {
 public:
  UHost(EkXmlItem& s, const EkString& dir) : state(s), directory(dir) {}
  EkXmlItem& State() override { return state; }
  EkInstallLabel* StatusLabel() override { return &label; }
  EkInstallProgressBar* ProgressBar() override { return &bar; }
  EkString ProgramDirectory() override { return directory; }
  EkXmlItem& state;
  EkString directory;
  NullLabel label;
  NullBar bar;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static const bool ready = [] {
    std::ofstream((ekfuzz::Sysroot() / "stub.exe").string(), std::ios::binary) << "program image";
    ekos::SetModuleFilePath("C:/stub.exe");
    return true;
  }();
  (void)ready;
  ekfuzz::EmptySysroot("stub.exe");
  for (int32_t kind = 0; kind < 15; ++kind) {
    try {
      EkFileSystem::CreatePath(EkFileSystem::GetSystemPath(kind));
    } catch (const EkException&) {
    }
  }

  EkMemoryStream payload;
  ekfuzz::WrapLibrary(data, size, payload);
  EkString main;
  try {
    EkLargeResourceLibrary library;
    library.Open(&payload);
    Host host(library);
    EkInstallThread thread(&host);
    thread.Run();
    main = host.main;
  } catch (const EkException&) {
    return 0;
  }
  EkString statePath = EkString::CombinePath(main, "setup.state");
  try {
    if (main.IsEmpty() || !EkFileSystem::Exists(statePath)) return 0;
    EkXmlItem state;
    state.LoadFile(statePath);
    UHost uhost(state, main);
    UninstallThread uninstall(&uhost);
    uninstall.Run();
  } catch (const EkException&) {
  }
  return 0;
}
