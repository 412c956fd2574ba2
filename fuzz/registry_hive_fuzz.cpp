// The registry's hive file. An input whose first byte is even is taken as the
// body of a hive with a correct header (so the key and value records are
// reached past the checksum); otherwise as the whole file. Each input is read,
// queried, changed (which writes the hive back) and read again.
// Links: ek_streams
#include "os/ek_os_registry.h"

#include "fuzz/fuzz_sysroot.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  std::filesystem::path dir = ekfuzz::Sysroot() / "var/lib/ek/registry";
  std::filesystem::create_directories(dir);
  std::string file;
  if ((data[0] & 1) == 0) {
    file = "EKHIVE01";
    Put32(file, static_cast<uint32_t>(size - 1));
    Put32(file, static_cast<uint32_t>(crc32(0, data + 1, static_cast<uInt>(size - 1))));
    file.append(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  std::ofstream((dir / "HKEY_LOCAL_MACHINE.hive").string(), std::ios::binary | std::ios::trunc) << file;

  ekos::RegistryKey key = 0;
  ekos::RegistryResult opened = ekos::RegistryOpenKey(ekos::kRegistryLocalMachine,
                                                      u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", &key);
  if (opened.Ok()) {
    uint32_t type = 0;
    std::vector<uint8_t> value;
    (void)ekos::RegistryQueryValue(key, u"UninstallString", &type, &value);
    ekos::RegistryCloseKey(key);
  }
  ekos::RegistryKey created = 0;
  ekos::RegistryResult made = ekos::RegistryCreateKey(ekos::kRegistryLocalMachine, u"Software\\Fuzz\\Key", &created);
  // A hive that reads can always be changed and read again; a damaged one is never replaced.
  if (made.Ok() != opened.Ok() && opened.status != ekos::RegistryStatus::NotFound) std::abort();
  if (made.Ok()) {
    const char16_t text[] = u"value";
    if (!ekos::RegistrySetValue(created, u"Name", 1, text, sizeof text).Ok()) std::abort();
    uint32_t type = 0;
    std::vector<uint8_t> back;
    if (!ekos::RegistryQueryValue(created, u"Name", &type, &back).Ok() || back.size() != sizeof text) std::abort();
    ekos::RegistryCloseKey(created);
  }
  return 0;
}
