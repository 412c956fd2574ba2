// The update server's index, read against a fixed installation state: which
// updates are newer and which packages are not installed yet.
// Links: ek_installer
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/ek_update_installer.h"
#include "streams/ek_memory_stream.h"

#include "fuzz/fuzz_sysroot.h"
#include "fuzz/fuzz_update_ui.h"

#include <cstdint>
#include <fstream>

namespace {

using Ui = ekfuzz::SilentUpdateUi;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static Ui ui;
  static EkUpdateInstaller* installer = [] {
    std::ofstream((ekfuzz::Sysroot() / "setup.state").string())
        << "<install name=\"P\" id=\"P1\" updateaddress=\"127.0.0.1/upd\" time=\"2026-12-01 10:00:00\">"
           "<package name=\"have\" time=\"2026-10-10 10:10:10\"/></install>";
    EkFileSystem::SetCurrentDirectory("C:/");
    auto* made = new EkUpdateInstaller(&ui, &ui, EkUpdateSettings{});
    made->LoadInstallationLog();
    return made;
  }();
  EkMemoryStream reply;
  reply.Write(data, static_cast<int32_t>(size));
  reply.Seek(0, EkSeekBegin);
  try {
    installer->ReadIndex(reply);
  } catch (const EkException&) {
  }
  return 0;
}
