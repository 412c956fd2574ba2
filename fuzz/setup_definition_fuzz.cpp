// The setup definition as the installer checks it first (every input, also
// one the check refuses, goes on) and as the install thread interprets it: directories and
// path macros, file groups and copies with their operations, shortcuts, the
// uninstall entry and the state, all below a scratch system root. The input is
// the library's index; the entries are a fixed block of raw bytes. When the
// installation wrote its state, the uninstall thread reads it back. No link
// the installation made may name anything outside the system root.
// Dictionary: xml
// Links: ek_installer_engine
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/definition/ek_definition_check.h"
#include "installer/engine/ek_install_threads.h"
#include "installer/definition/ek_path_macros.h"
#include "os/ek_os_files.h"
#include "os/ek_os_module.h"
#include "streams/ek_large_resource_library.h"

#include "fuzz/fuzz_library.h"
#include "fuzz/fuzz_sysroot.h"
#include "tests/common/ek_test_install_hosts.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Aborts on a link below the system root that leads out of it.
void RefuseEscapingLinks() {
  namespace fs = std::filesystem;
  static const fs::path root = fs::canonical(ekfuzz::Sysroot());
  std::error_code ec;
  for (fs::recursive_directory_iterator walk(root, ec), end; !ec && walk != end; walk.increment(ec)) {
    if (!walk->is_symlink(ec)) continue;
    const fs::path text = fs::read_symlink(walk->path(), ec);
    if (ec) continue;
    const fs::path lexical = (walk->path().parent_path() / text).lexically_normal();
    const fs::path real = fs::weakly_canonical(walk->path(), ec);
    for (const fs::path& named : {lexical, ec ? lexical : real}) {
      const fs::path rest = named.lexically_relative(root);
      if (text.is_absolute() || rest.empty() || *rest.begin() == "..") {
        std::fprintf(stderr, "the link %s -> %s leads out of the system root\n", walk->path().c_str(), text.c_str());
        std::abort();
      }
    }
  }
}

}  // namespace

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
    RefuseEscapingLinks();
    return 0;
  }
  RefuseEscapingLinks();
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
