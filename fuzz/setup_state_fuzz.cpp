// "setup.state" as the uninstall thread reads it (below a scratch system root
// holding a few product files), and as the update merges a package's file
// lists into it and applies them.
// Dictionary: xml
// Links: ek_installer_update
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/engine/ek_install_operations.h"
#include "installer/engine/ek_install_threads.h"
#include "installer/update/ek_update_installer.h"
#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"

#include "fuzz/fuzz_library.h"
#include "fuzz/fuzz_sysroot.h"
#include "tests/common/ek_test_install_hosts.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

// A package index: the first group drops the last file of the logged paths.
const char kPackageIndex[] =
    "<install><files removelastfilefrompath=\"1\"><file name=\"a.txt\" op=\"create\" filestart=\"0\" filesize=\"10\"/>"
    "<copy destination=\"x\"/></files><files><dir name=\"d\" op=\"create\"><file name=\"b.txt\" op=\"update\" "
    "filestart=\"10\" filesize=\"20\"/></dir><file name=\"c.txt\" op=\"delete\"/></files></install>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  ekfuzz::Sysroot();
  ekfuzz::EmptySysroot();
  for (const char* file : {"opt/P/a.txt", "opt/P/d/b.txt", "opt/P/setup.state", "usr/local/lib/VST2/p.dll"}) {
    std::filesystem::path path = ekfuzz::Sysroot() / file;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path.string()) << "x";
  }
  EkMemoryStream input;
  input.Write(data, static_cast<int32_t>(size));
  input.Seek(0, EkSeekBegin);
  EkXmlItem state;
  try {
    if (!state.Parse(input)) return 0;
  } catch (const EkException&) {
    return 0;
  }

  try {
    EkTest::UninstallHost host(state, "C:/opt/P");
    UninstallThread uninstall(&host);
    uninstall.Run();
  } catch (const EkException&) {
  }

  try {
    EkMemoryStream payload;
    ekfuzz::WrapLibrary(reinterpret_cast<const uint8_t*>(kPackageIndex), std::strlen(kPackageIndex), payload);
    EkLargeResourceLibrary library;
    library.Open(&payload);
    EkXmlItem log;
    log.CopyFrom(state);
    EkUpdateInstaller::MergeFileLists(log, library);
    EkInstallOperations operations;
    operations.Run(&log, &library, nullptr, nullptr, nullptr, nullptr, false);
  } catch (const EkException&) {
  }
  return 0;
}
