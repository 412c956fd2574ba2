// Every document the product reads from the network is bounded in size before
// it is parsed: one oversized reply per kind, from a loopback server, each
// refused with the failed-connection message of its reader.
#include "core/ek_exception.h"
#include "installer/update/ek_downloader.h"
#include "installer/update/ek_update_installer.h"
#include "installer/update/ek_web_note.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_memory_stream.h"
#include "tests/common/ek_test_progress.h"
#include "tests/streams/net_test_process.h"
#include "tests/streams/net_test_server.h"
#include "tools/packer/ek_packer.h"
#include "tools/packer/ek_signing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const char kRefused[] = "Could not connect the server. Please try again later.";
const char kNoDownloadServer[] = "Could not connect to any download server. Please check your internet connection.";
constexpr int32_t kBound = 1000;  // the bounds the readers get here

// The update window and the boxes, which the refusals never reach.
struct QuietWindow : EkUpdateWindowUi, EkDialogs, EkInstallLabel, EkUpdateProgressBar {
  void SetText(const EkString&, int32_t, bool) override {}
  void SetRange(double, double, double) override {}
  void Advance(double) override {}
  // One object plays the window, its labels and its progress bars, so the installer gets valid
  // pointers wherever it asks for one.
  EkInstallLabel* InfoLabel() override { return this; }
  EkInstallLabel* FileInfoLabel() override { return this; }
  EkUpdateProgressBar* TotalProgress() override { return this; }
  EkUpdateProgressBar* OperationProgress() override { return this; }
  uint8_t PackageRowFlags(int32_t) override { return 0; }
  void ListsChanged() override {}
  void Show() override {}
  void Close(int32_t) override {}
  // Boxes are recorded instead of shown; for the downloader, which reports its failure this way,
  // they are the result that is compared.
  void ShowInformation(const EkString& content, const EkString&) override { boxes.push_back(content.Utf8()); }
  void ShowError(const EkString& content, const EkString&) override { boxes.push_back(content.Utf8()); }
  bool AskQuestion(const EkString&, int32_t, const EkString&) override { return false; }
  std::vector<std::string> boxes;
};

std::string Zlib(const std::string& bytes) {
  EkMemoryStream packed;
  EkZLibStream deflate(&packed, true);
  deflate.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // The compressed stream has to be ended before packed is read, or the copy would lack its last
  // bytes.
  deflate.Terminate();
  deflate.Close();
  return std::string(reinterpret_cast<const char*>(packed.Data()), static_cast<size_t>(packed.Size()));
}

// An update installer with the given bounds, pointed at the server on port.
struct UpdateClient {
  UpdateClient(uint16_t port, const EkUpdateSettings& settings) : installer(&window, &window, settings) {
    installer.Log().SetAttribute("updateaddress", EkString::FromUtf8("127.0.0.1:" + std::to_string(port) + "/upd"));
  }
  // Must stay declared before the installer. Members are built in this order and destroyed in
  // reverse, so the window exists for as long as the installer holds pointers to it.
  QuietWindow window;
  EkUpdateInstaller installer;
};

// The message a fetch from the server on port ends with.
std::string UpdateSearch(uint16_t port) {
  EkUpdateSettings settings;
  // Only the bound under test is lowered; the other settings keep their defaults.
  settings.maxIndexBytes = kBound;
  UpdateClient client(port, settings);
  try {
    client.installer.SearchUpdates();
  } catch (const EkException& e) {
    return e.Message().Utf8();
  }
  // Reached when nothing was refused. It equals none of the expected messages, so an oversized
  // reply that gets through fails the test.
  return "searched";
}

std::string UpdateDownload(uint16_t port) {
  EkUpdateSettings settings;
  settings.maxDownloadBytes = kBound;
  UpdateClient client(port, settings);
  EXPECT_TRUE(client.installer.BeginSearch());
  // The item is made by hand instead of being taken from a fetched index, so the server's single
  // reply goes to the download itself.
  EkXmlItem item(nullptr, "update", EkString());
  item.SetAttribute("name", "Update one");
  item.SetAttribute("filename", "u1.exe");
  item.SetAttribute("time", "2026-12-05 08:00:00");
  try {
    client.installer.DownloadAndInstall(&item);
  } catch (const EkException& e) {
    return e.Message().Utf8();
  }
  return "installed";
}

std::string MirrorDownload(uint16_t port, const std::string& root, const EkSigning::SecretKey& key) {
  QuietWindow dialogs;
  EkTest::QuietProgress windows;  // closed again by the refusal
  EkDownloaderSettings settings;
  // The public half of the key that signs the replies, so the signature is valid and cannot be the
  // cause of the refusal.
  settings.verificationKey = EkSigning::PublicKeyOf(key);
  settings.maxIndexSize = kBound;
  const std::string list =
      "<mirrors ID=\"prod\"><Mirror>http://127.0.0.1:" + std::to_string(port) + "</Mirror></mirrors>";
  EkMemoryStream stream;
  stream.Write(list.data(), static_cast<int32_t>(list.size()));
  stream.Seek(0, EkSeekBegin);
  RunDownloader(stream, EkPacker::LogicalFromHost(root + "/get.exe"), windows, dialogs, settings);
  // The downloader's failure is read from its first box, not from an exception as with the other
  // readers.
  return dialogs.boxes.empty() ? "no box" : dialogs.boxes[0];
}

std::string Note(uint16_t port) {
  try {
    // This call is given no bound. The reader has a constant one, so the reply in the table is
    // made one byte longer than that constant.
    PostWebNote(EkString::FromUtf8("http://127.0.0.1:" + std::to_string(port) + "/note"), "subject", "check", "text",
                EkString(), EkString(), EkString(), false, 60000);
  } catch (const EkException& e) {
    return e.Message().Utf8();
  }
  return "accepted";
}

}  // namespace

TEST(NetworkDocuments, AnOversizedReplyOfEveryKindIsRefusedBeforeItIsParsed) {
  ektest::TempDir temp;
  ASSERT_FALSE(temp.Path().empty());
  const std::string root = temp.Path();
  EkSigning::MakeKeyPair(root + "/key.pub", root + "/key.sec");
  const EkSigning::SecretKey key = EkSigning::ReadSecretKey(root + "/key.sec");

  // 5000 bytes against a bound of 1000, so the bodies built from it are over the bound by their
  // padding alone.
  const std::string big(5 * kBound, ' ');
  const std::string index = "<updates>" + big + "</updates>";
  // Small on the wire and signed, but inflating far past the bound.
  const std::string packedIndex = Zlib("<index Size=\"0\">" + std::string(100 * kBound, ' ') + "</index>");
  const std::string ok = "HTTP/1.0 200 OK\r\n";
  // States the true size, so a reader can refuse from the header. Without that header an HTTP/1.0
  // body runs until the connection closes, and the excess shows only while bytes are being
  // counted.
  auto stated = [&](const std::string& body) {
    return ok + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  struct Case {
    const char* kind;
    std::string reply;
    std::function<std::string(uint16_t)> fetch;
    std::string message;
  } cases[] = {
      {"update index, size stated", stated(index), UpdateSearch, kRefused},
      {"update index, size not stated", ok + "\r\n" + index, UpdateSearch, kRefused},
      {"update or package download", ok + "\r\n" + big, UpdateDownload, kRefused},
      {"download index, as sent", stated(big + EkSigning::Trailer(big, key)),
       [&](uint16_t port) { return MirrorDownload(port, root, key); }, kNoDownloadServer},
      {"download index, inflated", stated(packedIndex + EkSigning::Trailer(packedIndex, key)),
       [&](uint16_t port) { return MirrorDownload(port, root, key); }, kNoDownloadServer},
      {"feedback note reply", ok + "\r\n" + std::string(kMaxWebNoteReplyBytes + 1, 'x'), Note, kRefused},
  };
  // Guards the inflated case: were the packed form over 1000 bytes, the bound on the size as sent
  // would refuse it and the check while inflating would go untested.
  ASSERT_LT(packedIndex.size(), static_cast<size_t>(kBound));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A new server for each case holds just one reply, so no case sees the connections of another.
    ektest::RecordingServer server({c.reply});
    EXPECT_EQ(c.fetch(server.Port()), c.message);
    // Exactly one request shows that the client did reach the server and neither tried again nor
    // went on to fetch anything further after the refusal.
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}
