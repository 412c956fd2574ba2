// The mirror downloader's inputs: the mirror list (the bytes before the first
// zero byte) and the download state "downloader.dat" (the bytes after it),
// which has the layout of the mirrors' index "INDEX.ZIP" once its signature is
// checked. Every mirror is pointed at a port on 127.0.0.1 that refuses
// connections, keeping the fuzzed path, so the state's directories, files and
// parts are walked without any network beyond the loopback.
// Dictionary: xml
// Links: ek_installer_update
#include "core/ek_exception.h"
#include "installer/update/ek_downloader.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include "fuzz/fuzz_sysroot.h"
#include "tests/common/ek_test_progress.h"
#include "tests/streams/net_test_server.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

struct Ui : EkTest::QuietProgress, EkDialogs {
  void ShowInformation(const EkString&, const EkString&) override {}
  void ShowError(const EkString&, const EkString&) override {}
  bool AskQuestion(const EkString&, int32_t, const EkString&) override { return false; }
};

// A loopback port that refuses every connection for the whole run.
uint16_t RefusingPort() {
  static const ektest::ClosedLoopbackPort port;
  return port.Port();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  ekfuzz::Sysroot();
  ekfuzz::EmptySysroot();
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  size_t listSize = zero != nullptr ? static_cast<size_t>(zero - data) : size;

  EkMemoryStream listBytes;
  listBytes.Write(data, static_cast<int32_t>(listSize));
  listBytes.Seek(0, EkSeekBegin);
  EkXmlItem list;
  try {
    list.LoadZLib(listBytes);
  } catch (const EkException&) {
    return 0;
  }
  if (list.GetName().IsEmpty()) return 0;
  EkXmlItemIterator mirrors(&list, "Mirror");
  while (EkXmlItem* mirror = mirrors.Next()) {
    EkString path;
    for (int32_t i = 0; i < mirror->GetText().Length(); ++i) {
      char16_t c = mirror->GetText()[i];
      if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'/' || c == u'.')
        path.Append(c);
    }
    mirror->SetText(EkString("http://127.0.0.1:") + EkString::FromInt32(RefusingPort()) + "/" + path);
  }
  EkMemoryStream rewritten;
  list.Write(rewritten, true);
  rewritten.Seek(0, EkSeekBegin);

  if (zero != nullptr) {
    std::filesystem::path folder = ekfuzz::Sysroot() / "dl/product";
    std::filesystem::create_directories(folder);
    std::ofstream((folder / "downloader.dat").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(zero + 1), static_cast<std::streamsize>(data + size - zero - 1));
  }
  EkDownloaderSettings settings;
  settings.timeoutMs = 200;
  settings.partTries = 2;
  settings.fileRestarts = 1;
  Ui ui;
  try {
    RunDownloader(rewritten, "C:/dl/product.exe", ui, ui, settings);
  } catch (const EkException&) {
  }
  return 0;
}
