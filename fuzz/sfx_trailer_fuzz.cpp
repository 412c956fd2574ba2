// The self-extractor trailer: arbitrary bytes as a program file that may carry
// a payload, read through the payload window and the program image; and the
// same bytes as a download held in memory, whose payload is found from its end.
// Links: ek_installer_engine
#include "core/ek_exception.h"
#include "installer/engine/ek_sfx.h"
#include "streams/ek_memory_stream.h"

#include "fuzz/fuzz_sysroot.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::string path = (ekfuzz::Sysroot() / "setup.exe").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    EkSfx sfx(EkString("C:/setup.exe"));
    int64_t payload = sfx.GetSize();
    if (payload < 0 || payload > static_cast<int64_t>(size)) std::abort();
    char buffer[4096];
    int64_t read = 0;
    for (int32_t n; (n = sfx.Read(buffer, sizeof buffer)) > 0;) read += n;
    if (read > payload) std::abort();
    std::unique_ptr<EkStream> image(sfx.OpenProgramImage());
    int64_t imageBytes = 0;
    for (int32_t n; (n = image->Read(buffer, sizeof buffer)) > 0;) imageBytes += n;
    if (imageBytes > static_cast<int64_t>(size)) std::abort();
  } catch (const EkException&) {
  }
  try {
    EkMemoryStream download;
    download.Write(data, static_cast<int32_t>(size));
    int64_t start = -1, payload = -1;
    if (EkSfx::FindPayload(download, static_cast<int64_t>(size), &start, &payload) == 0 &&
        (start < 0 || payload < 0 || start + payload + 16 != static_cast<int64_t>(size)))
      std::abort();
  } catch (const EkException&) {
  }
  return 0;
}
