// The setup definition as the installer checks it first (every input, also
// one the check refuses, goes on) and as the install thread interprets it: directories and
// path macros, file groups and copies with their operations, shortcuts, the
// uninstall entry and the state, all below a scratch system root. The input is
// the library's index; the entries are a fixed block of raw bytes. When the
// installation wrote its state, the uninstall thread reads it back.
// Dictionary: xml
// Links: ek_installer
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/ek_definition_check.h"
#include "installer/ek_install_threads.h"
#include "installer/ek_path_macros.h"
#include "os/ek_os_files.h"
#include "os/ek_os_module.h"
#include "streams/ek_large_resource_library.h"

#include "fuzz/fuzz_library.h"
#include "fuzz/fuzz_sysroot.h"
#include "tests/common/ek_test_install_hosts.h"

#include <cstdint>
#include <fstream>
#include <memory>

using Host = EkTest::InstallHost;
using UHost = EkTest::UninstallHost;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static const bool ready = [] {
    std::ofstream((ekfuzz::Sysroot() / "stub.exe").string(), std::ios::binary) << "program image";
    ekos::SetModuleFilePath("C:/stub.exe");
    return true;
  }();
  (void)ready;
  ekfuzz::EmptySysroot("stub.exe");
  for (int32_t kind = 0; kind < EkFileSystem::kFolderCount; ++kind) {
    try {
      EkFileSystem::CreatePath(EkFileSystem::GetSystemPath(static_cast<EkFileSystem::Folder>(kind)));
    } catch (const EkException&) {
    }
  }

  EkMemoryStream payload;
  ekfuzz::WrapLibrary(data, size, payload);
  EkString main;
  try {
    EkLargeResourceLibrary library;
    library.Open(&payload);
    try {
      EkDefinition::RefuseInvalidDefinition(library);
    } catch (const EkException&) {
    }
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
    UHost uhost(main);
    UninstallThread uninstall(&uhost);
    uninstall.Run();
  } catch (const EkException&) {
  }
  return 0;
}
