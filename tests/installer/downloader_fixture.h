// The downloader tests' world: mirror server processes on 127.0.0.1
// (tests/installer/mirror_server.py), a published product signed with a key
// made for the test, and a scripted progress window and message boxes.
#pragma once

#include "core/ek_exception.h"
#include "installer/update/ek_downloader.h"
#include "streams/ek_hash_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "tests/streams/net_test_process.h"
#include "tools/packer/ek_packer.h"
#include "tools/packer/ek_signing.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ektest {

namespace fs = std::filesystem;

using EkTest::ReadHost;
using EkTest::WriteHost;

// Builds a small download site on disk, serves it from local mirror processes and runs the real
// downloader against it with a scripted user. A test starts its mirrors first, then publishes
// files, optionally gives a mirror a fault to show, calls Run and compares the download folder,
// the saved state, the request logs and what the user interface recorded. Publishing and the
// mirror list both go by ports_, which StartMirrors fills, hence that order. Request logs keep
// growing over several runs in one test, so the expected counts are totals.
inline std::string Md5(const std::string& bytes) {
  return MD5OfData(bytes.data(), static_cast<int32_t>(bytes.size())).Utf8();
}

// The seed selects the byte sequence. Tests give content that must not match a different seed.
inline std::string Bytes(uint64_t seed, size_t size) {
  std::string out(size, '\0');
  ByteSequence(seed).Fill(reinterpret_cast<uint8_t*>(out.data()), size);
  return out;
}

inline int32_t Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int32_t>(std::count(lines.begin(), lines.end(), line));
}

// The progress window and the message boxes, answered by script.
struct ScriptedUi : EkProgressUiFactory, EkDialogs {
  // A window writes into the ScriptedUi that opened it, so its records survive after the
  // downloader destroys the window. The ScriptedUi must therefore outlive every window it hands
  // out.
  struct Window : EkProgressUi {
    explicit Window(ScriptedUi& ui) : ui(ui) {}
    // Together with the increment in OpenProgress this counts the windows still alive, which
    // ShowError and Run compare with zero.
    ~Window() override { --ui.openWindows; }
    void SetRange(int32_t, double, double maximum) override { ui.rangeMaximum = maximum; }
    void SetPosition(int32_t, double value) override {
      ui.positions.push_back(value);
      // With cancelAfterPositions at 2, the second value reported sets cancel, and CancelPressed
      // returns true from then on. A negative value turns this off.
      if (ui.cancelAfterPositions >= 0 && static_cast<int32_t>(ui.positions.size()) >= ui.cancelAfterPositions)
        ui.cancel = true;
    }
    void ResetStatistics() override { ++ui.statisticsResets; }
    bool CancelPressed() override { return ui.cancel; }
    void SetCustomStatistics(const EkString& text) override { ui.statistics.push_back(text.Utf8()); }
    void ShowLineText(int32_t, const EkString& content) override { ui.lines.push_back(content.Utf8()); }
    ScriptedUi& ui;
  };

  std::unique_ptr<EkProgressUi> OpenProgress(const EkString& title, const EkString& lineText) override {
    titles.push_back(title.Utf8());
    // The opening text goes into the same list as later line texts, so lines.front() is what the
    // window first showed.
    lines.push_back(lineText.Utf8());
    ++openWindows;
    return std::make_unique<Window>(*this);
  }
  void ShowInformation(const EkString& content, const EkString&) override { informations.push_back(content.Utf8()); }
  void ShowError(const EkString& content, const EkString&) override {
    EXPECT_EQ(openWindows, 0) << "an error box over the progress window";
    errors.push_back(content.Utf8());
  }
  bool AskQuestion(const EkString& content, int32_t flag, const EkString&) override {
    EXPECT_EQ(flag, 1);
    questions.push_back(content.Utf8());
    return answer;
  }

  std::vector<std::string> titles, lines, statistics, informations, errors, questions;
  std::vector<double> positions;
  // Stays at -1 until the downloader sets a range.
  double rangeMaximum = -1;
  int32_t statisticsResets = 0;
  int32_t openWindows = 0;
  int32_t cancelAfterPositions = -1;
  bool cancel = false;
  // Questions are declined unless a test sets this.
  bool answer = false;
};

// One file of the product: its name in the download folder, its name on the
// server and its parts.
struct ProductFile {
  std::string name;
  std::string serverId;
  std::vector<std::string> parts;
  std::string md5;  // the whole file's; empty: the true one

  // The parts joined in order are the true file, from which the index takes its size and its
  // default checksum.
  std::string Content() const {
    std::string all;
    for (const std::string& p : parts) all += p;
    return all;
  }
};

// Cuts content into parts of partSize with a shorter last one: 4000 bytes by 900 give four parts
// of 900 and one of 400. Empty content gives no parts. partSize must be above zero, or the loop
// would never advance.
inline ProductFile SplitFile(const std::string& name, const std::string& serverId, const std::string& content,
                             size_t partSize) {
  ProductFile f{name, serverId, {}, ""};
  for (size_t at = 0; at < content.size(); at += partSize) f.parts.push_back(content.substr(at, partSize));
  return f;
}

// Every test gets its own temporary folder, keys, settings and servers. Mirror i is known by its
// index throughout: its folder is mirror<i>, and servers_[i] and ports_[i] belong to it.
class DownloaderTest : public testing::Test {
 protected:
  static constexpr const char* kId = "prod";
  static constexpr const char* kNoMirrors = "No mirrors are available. Please check your internet connection.";
  static constexpr const char* kDone = "The software has successfuly been downloaded.";
  static constexpr const char* kRunQuestion =
      "The software has successfuly been downloaded. Do you want to run the installer now?";

  void SetUp() override {
    root_ = temp_.Path();
    ASSERT_FALSE(root_.empty());
    // Two key pairs are made. The downloader is told to accept the first, and the second plays a
    // foreign signer whose signatures are well formed but must be refused.
    EkSigning::MakeKeyPair((root_ / "key.pub").string(), (root_ / "key.sec").string());
    EkSigning::MakeKeyPair((root_ / "other.pub").string(), (root_ / "other.sec").string());
    key_ = EkSigning::ReadSecretKey((root_ / "key.sec").string());
    otherKey_ = EkSigning::ReadSecretKey((root_ / "other.sec").string());
    settings_.verificationKey = EkSigning::PublicKeyOf(key_);
    settings_.timeoutMs = 5000;
    // The clock stands still during a run, which makes the choice of the starting mirror
    // repeatable.
    settings_.tickCount = &Clock;
    // This fits three mirrors. A test with another number starts elsewhere: the clock value found
    // here is 2, which gives 45 % 2 = 1 for two mirrors.
    FirstMirror(0, 3);
    program_ = root_ / "get.exe";
    // Downloads land in a folder beside the program, named like it without the extension. Only the
    // program's path is used here, and the fixture creates no get.exe.
    folder_ = root_ / "get";
  }

  static uint32_t Clock() { return clock_; }
  // Sets the clock so that parts start at mirror `first` of `count`.
  static void FirstMirror(int32_t first, int32_t count) {
    // Searches for the clock value instead of solving for it, using the same step that
    // EkFirstMirror is tested for. For first 0 of 3, clock 0 gives 38 % 3 = 2, clock 1 gives 41 %
    // 3 = 2 and clock 2 gives 45 % 3 = 0, so 2 is kept. first must be below count, or no value
    // matches.
    for (uint32_t c = 0;; ++c) {
      if (static_cast<int32_t>(((c * 214013u + 2531011u) >> 16) % static_cast<uint32_t>(count)) == first) {
        clock_ = c;
        return;
      }
    }
  }

  fs::path MirrorRoot(int32_t i) const { return root_ / ("mirror" + std::to_string(i)); }

  // Starts count mirrors; those in `refusing` get a port held closed for the test.
  void StartMirrors(int32_t count, const std::set<int32_t>& refusing = {}) {
    std::string script = std::string(EK_SOURCE_DIR) + "/tests/installer/mirror_server.py";
    for (int32_t i = 0; i < count; ++i) {
      fs::create_directories(MirrorRoot(i) / "files");
      // A refusing mirror gets an entry too, though its process is never started, so that indexes
      // stay aligned with ports_.
      servers_.push_back(std::make_unique<ServerProcess>());
      uint16_t port = 0;
      if (refusing.count(i) != 0) {
        closedPorts_.push_back(std::make_unique<ClosedLoopbackPort>());
        port = closedPorts_.back()->Port();
      } else {
        port =
            servers_.back()->StartOnOwnPort({PythonPath(), script, "0", MirrorRoot(i).string()},
                                            (MirrorRoot(i) / "port").string(), (MirrorRoot(i) / "server.log").string());
        // A failed assertion leaves only this helper, not the calling test. The server's log is
        // printed to show why it did not start.
        ASSERT_NE(port, 0) << ReadHost(MirrorRoot(i) / "server.log");
      }
      // Ports are appended, so a test that starts its mirrors afresh must clear servers_ and
      // ports_ first, or the mirror list would still name the old ones.
      ports_.push_back(port);
    }
  }

  // The mirror list; mirror i's text ends with "/" when i is odd.
  std::string MirrorList() const {
    std::string xml = "<mirrors ID=\"" + std::string(kId) + "\">";
    for (size_t i = 0; i < ports_.size(); ++i)
      xml += "<Mirror>http://127.0.0.1:" + std::to_string(ports_[i]) + (i % 2 == 1 ? "/" : "") + "</Mirror>";
    return xml + "</mirrors>";
  }

  // The index XML of files (and directories) with "Size" (unless negative).
  static std::string IndexXml(const std::vector<ProductFile>& files, const std::vector<std::string>& directories = {},
                              int64_t size = 0) {
    int64_t total = 0;
    for (const ProductFile& f : files) total += static_cast<int64_t>(f.Content().size());
    std::string xml = "<index";
    // A size of 0 writes the true total, a positive one is written as it stands, and a negative
    // one leaves the attribute out.
    if (size >= 0) xml += " Size=\"" + std::to_string(size > 0 ? size : total) + "\"";
    xml += ">";
    for (const std::string& d : directories) xml += "<Directory>" + d + "</Directory>";
    for (const ProductFile& f : files) {
      // Names go in without escaping, so they must not contain mark-up characters. The name
      // precedes the <Part> elements and is the text by which StateFile later finds the entry.
      xml += "<File ID=\"" + f.serverId + "\" md5=\"" + (f.md5.empty() ? Md5(f.Content()) : f.md5) + "\">" + f.name;
      for (size_t p = 0; p < f.parts.size(); ++p)
        xml += "<Part md5=\"" + Md5(f.parts[p]) + "\">" + std::to_string(p) + "</Part>";
      xml += "</File>";
    }
    return xml + "</index>";
  }

  // The trailer is appended after the unchanged bytes, so removing it gives back the original
  // content.
  std::string Signed(const std::string& bytes, const EkSigning::SecretKey& key) const {
    return bytes + EkSigning::Trailer(bytes, key);
  }

  // Puts the signed index and every part on mirror i.
  void PublishOn(int32_t i, const std::vector<ProductFile>& files, const std::string& indexXml) {
    // Despite their names, the .zip files hold plain data: the index is XML with a trailer, and
    // each part is a raw slice of the file. Publishing again overwrites them, so a test damages a
    // file after this call.
    fs::path dir = MirrorRoot(i) / "files" / kId;
    WriteHost(dir / "INDEX.ZIP", Signed(indexXml, key_));
    for (const ProductFile& f : files)
      for (size_t p = 0; p < f.parts.size(); ++p)
        WriteHost(dir / (f.serverId + "." + std::to_string(p) + ".zip"), f.parts[p]);
  }
  void Publish(const std::vector<ProductFile>& files, const std::vector<std::string>& directories = {}) {
    for (size_t i = 0; i < ports_.size(); ++i) PublishOn(static_cast<int32_t>(i), files, IndexXml(files, directories));
  }

  // Replaces the mirror's earlier rules without restarting it. An empty text clears them.
  void Behave(int32_t i, const std::string& rules) { WriteHost(MirrorRoot(i) / "behaviour", rules); }

  // The request paths mirror i has seen.
  std::vector<std::string> Requests(int32_t i) const {
    // A mirror that has no log yet, or one that refuses connections, gives an empty list.
    std::vector<std::string> lines;
    std::ifstream in(MirrorRoot(i) / "requests.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The path as requested. On disk the same file lies below the mirror's "files" folder.
  static std::string PartPath(const std::string& serverId, int32_t part) {
    return "/" + std::string(kId) + "/" + serverId + "." + std::to_string(part) + ".zip";
  }
  static std::string IndexPath() { return "/" + std::string(kId) + "/INDEX.ZIP"; }
  // Requests of one path summed over every mirror.
  int32_t Requested(const std::string& path) const {
    // Tries on a refusing mirror leave no trace in a log and are not counted.
    int32_t n = 0;
    for (size_t i = 0; i < ports_.size(); ++i) n += Count(Requests(static_cast<int32_t>(i)), path);
    return n;
  }

  void Run(ScriptedUi& ui) {
    std::string list = MirrorList();
    EkMemoryStream stream;
    stream.Write(list.data(), static_cast<int32_t>(list.size()));
    // The stream is read from its current position, so it must be rewound after writing.
    stream.Seek(0, EkSeekBegin);
    // ui is passed twice because it is both the window factory and the message boxes.
    RunDownloader(stream, EkPacker::LogicalFromHost(program_.string()), ui, ui, settings_);
    EXPECT_EQ(ui.openWindows, 0);
  }

  // The saved "downloader.dat".
  std::unique_ptr<EkXmlItem> State() const {
    // Reads the file anew on each call, so a test sees what the last run saved.
    auto state = std::make_unique<EkXmlItem>();
    state->LoadZLibFile(EkPacker::LogicalFromHost((folder_ / "downloader.dat").string()));
    return state;
  }
  // The download folder is not made here. Tests that save a state before the first run create it
  // themselves.
  void SaveState(EkXmlItem& state) const {
    state.SaveZLibFile(EkPacker::LogicalFromHost((folder_ / "downloader.dat").string()));
  }
  // Looks through the top level only. The item found belongs to state and must not be used after
  // it; null means that no such file is listed.
  static EkXmlItem* StateFile(EkXmlItem& state, const std::string& name) {
    for (EkXmlItem* item : state.SubItems())
      if (item->GetName() == "File" && item->GetText().Utf8() == name) return item;
    return nullptr;
  }
  static std::unique_ptr<EkXmlItem> ParseXml(const std::string& xml) {
    auto item = std::make_unique<EkXmlItem>();
    EkMemoryStream m;
    m.Write(xml.data(), static_cast<int32_t>(xml.size()));
    m.Seek(0, EkSeekBegin);
    item->Parse(m);
    return item;
  }

  // Static because tickCount takes a plain function, which cannot reach a test object. SetUp sets
  // it again for each test.
  static inline uint32_t clock_ = 0;
  // Declared before the servers, so it is destroyed after them and the mirrors lose their folders
  // only once they have been stopped.
  TempDir temp_;
  fs::path root_, program_, folder_;
  EkSigning::SecretKey key_{}, otherKey_{};
  EkDownloaderSettings settings_;
  std::vector<std::unique_ptr<ServerProcess>> servers_;
  std::vector<uint16_t> ports_;
  std::vector<std::unique_ptr<ClosedLoopbackPort>> closedPorts_;
};

}  // namespace ektest
