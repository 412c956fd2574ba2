// The update window's rows and summary over an update server's index reply:
// each chosen item's row and the summary (ticks taken from the input's last
// byte) are parsed as STML. A missing attribute is an EkException.
// Dictionary: xml
#include "controls/ek_stml.h"
#include "core/ek_exception.h"
#include "installer/update/ek_update_installer.h"
#include "setup/ek_update_installer_window.h"
#include "streams/ek_memory_stream.h"

#include "fuzz/fuzz_update_ui.h"

#include <cstdint>

namespace {

void ParseStml(const EkString& text) {
  EkSTML document;
  document.Parse(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || size == 0) return 0;
  EkUpdateInstaller* installer = &ekfuzz::FixedUpdateInstaller();
  const uint8_t ticks = data[size - 1];
  EkMemoryStream reply;
  reply.Write(data, static_cast<int32_t>(size - 1));
  reply.Seek(0, EkSeekBegin);
  try {
    installer->ReadIndex(reply);
    for (EkXmlItem* item : installer->Updates()) ParseStml(EkUpdateInstallerWindow::FormatRow(*item));
    for (EkXmlItem* item : installer->Packages()) ParseStml(EkUpdateInstallerWindow::FormatRow(*item));
    int32_t items = 0;
    ParseStml(EkUpdateInstallerWindow::Summarize(
        installer->Updates(), installer->Packages(), [ticks](int32_t row) { return ((ticks >> (row & 7)) & 1) != 0; },
        &items));
  } catch (const EkException&) {
  }
  return 0;
}
