// The update server's index, read against a fixed installation state: which
// updates are newer and which packages are not installed yet.
// Dictionary: xml
// Links: ek_installer_update
#include "core/ek_exception.h"
#include "installer/update/ek_update_installer.h"
#include "streams/ek_memory_stream.h"

#include "fuzz/fuzz_update_ui.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  EkUpdateInstaller* installer = &ekfuzz::FixedUpdateInstaller();
  EkMemoryStream reply;
  reply.Write(data, static_cast<int32_t>(size));
  reply.Seek(0, EkSeekBegin);
  try {
    installer->ReadIndex(reply);
  } catch (const EkException&) {
  }
  return 0;
}
