// The update search and installation against a real HTTP server process on
// 127.0.0.1 (tests/installer/update_server.py), with packages built and signed
// by the packing tool and keys made by it.
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/engine/ek_install_operations.h"
#include "installer/engine/ek_install_journal.h"
#include "installer/engine/ek_journal_file.h"
#include "installer/engine/ek_install_threads.h"
#include "installer/definition/ek_path_macros.h"
#include "installer/engine/ek_registry.h"
#include "installer/engine/ek_sfx.h"
#include "installer/update/ek_update_installer.h"
#include "os/ek_os_fault.h"
#include "os/ek_os_files.h"
#include "os/ek_os_lock.h"
#include "os/ek_os_module.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"
#include "tests/streams/net_test_process.h"
#include "tools/packer/ek_packer.h"

#include "tests/common/ek_test_files.h"
#include "tests/common/ek_test_install_hosts.h"
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using EkTest::ReadHost;
using EkTest::WriteHost;

namespace {

const char kBadDownload[] = "The update has not been downloaded correctly. Please try again.";

// Every file below root with its content (relative names).
std::map<std::string, std::string> FilesOf(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = ReadHost(e.path());
  return out;
}

EkString L(const fs::path& p) { return EkPacker::LogicalFromHost(p.string()); }

struct Label : EkInstallLabel {
  std::vector<std::string> texts;
  void SetText(const EkString& text, int32_t, bool) override { texts.push_back(text.Utf8()); }
};

struct Bar : EkUpdateProgressBar {
  double maximum = 0, position = 0;
  std::vector<double> maxima;
  std::function<void(double position)> onRange;
  void SetRange(double, double max, double pos) override {
    maxima.push_back(max);
    maximum = max;
    position = pos;
    if (onRange) onRange(pos);
  }
  void Advance(double amount) override { position += amount; }
};

// The window and its message boxes, answered by script.
struct ScriptedWindow : EkUpdateWindowUi, EkDialogs {
  Label info, fileInfo;
  Bar total, operation;
  std::vector<uint8_t> rowFlags;
  std::vector<std::string> informations, errors;
  std::function<void(const std::string&)> onInformation;
  int32_t closed = -1;
  int32_t listsChanged = 0;
  // What the window saw, in order: "lists", "shown", "box", "closed".
  std::vector<std::string> order;

  EkInstallLabel* InfoLabel() override { return &info; }
  EkInstallLabel* FileInfoLabel() override { return &fileInfo; }
  EkUpdateProgressBar* TotalProgress() override { return &total; }
  EkUpdateProgressBar* OperationProgress() override { return &operation; }
  uint8_t PackageRowFlags(int32_t row) override {
    return row < static_cast<int32_t>(rowFlags.size()) ? rowFlags[row] : 0;
  }
  void ListsChanged() override {
    ++listsChanged;
    order.push_back("lists");
  }
  void Show() override { order.push_back("shown"); }
  void Close(int32_t result) override {
    closed = result;
    order.push_back("closed");
  }
  void ShowInformation(const EkString& content, const EkString&) override {
    order.push_back("box");
    informations.push_back(content.Utf8());
    if (onInformation) onInformation(content.Utf8());
  }
  void ShowError(const EkString& content, const EkString&) override {
    order.push_back("box");
    errors.push_back(content.Utf8());
  }
  bool AskQuestion(const EkString&, int32_t, const EkString&) override { return false; }
};

class UpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.Path();
    ASSERT_FALSE(root_.empty());
    // The scratch folder is the whole system: run locks and the registry stay in it.
    setenv("EK_SYSROOT", root_.c_str(), 1);
    ekos::ResetDriveMap();
    main_ = root_ / "inst" / "Sample Synth";
    server_ = root_ / "server";
    fs::create_directories(main_);
    fs::create_directories(server_);
    ekpack_ = std::string(EK_BINARY_DIR) + "/tools/ekpack";
    ASSERT_TRUE(ektest::IsExecutable(ekpack_)) << ekpack_;
    ASSERT_EQ(Tool({"keygen", "--public", Q(root_ / "key.pub"), "--secret", Q(root_ / "key.sec")}), 0);
    ASSERT_EQ(Tool({"keygen", "--public", Q(root_ / "other.pub"), "--secret", Q(root_ / "other.sec")}), 0);
    settings_.serverHost = "127.0.0.1";
    settings_.webAddress = "www.example.test";
    settings_.timeoutMs = 5000;
    settings_.verificationKey = EkSignature::ParseKey(EkString::FromUtf8(ReadHost(root_ / "key.pub")));
    ASSERT_TRUE(settings_.verificationKey.has_value());
    EkFileSystem::SetCurrentDirectory(L(main_));
  }

  void TearDown() override {
    unsetenv("EK_SYSROOT");
    ekos::ResetDriveMap();
  }

  static std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

  int Tool(const std::vector<std::string>& args) {
    std::string command = "'" + ekpack_ + "'";
    for (const std::string& a : args) command += " " + a;
    command += " >/dev/null 2>&1";
    int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  void StartServer() {
    std::string script = std::string(EK_SOURCE_DIR) + "/tests/installer/update_server.py";
    port_ = process_.StartOnOwnPort({ektest::PythonPath(), script, "0", server_.string()}, (server_ / "port").string(),
                                    (root_ / "server.log").string());
    ASSERT_NE(port_, 0) << ReadHost(root_ / "server.log");
    settings_.serverPort = port_;
  }

  std::vector<std::string> Requests() {
    std::vector<std::string> lines;
    std::ifstream in(server_ / "requests.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Writes "setup.state" into the main directory.
  void WriteLog(const std::string& xml) { WriteHost(main_ / "setup.state", xml); }

  // Builds a package from a definition and source files (relative name ->
  // content) and signs it with the given key into server/<dir>/<name>.dat.
  fs::path Package(const std::string& dir, const std::string& name, const std::string& definitionXml,
                   const std::map<std::string, std::string>& files, const char* key = "key.sec",
                   const std::map<std::string, fs::perms>& modes = {}) {
    fs::path src = root_ / ("src-" + name);
    for (const auto& [file, content] : files) WriteHost(src / file, content);
    for (const auto& [file, mode] : modes) fs::permissions(src / file, mode);
    fs::create_directories(src);
    EkMemoryStream m;
    m.Write(definitionXml.data(), static_cast<int32_t>(definitionXml.size()));
    m.Seek(0, EkSeekBegin);
    EkXmlItem definition;
    definition.Parse(m);
    fs::path unsigned_ = root_ / (name + ".lib");
    EkPacker::BuildLibrary(definition, L(src), L(unsigned_), EkPacker::kBzip2);
    fs::path out = server_ / dir / (name + ".dat");
    fs::create_directories(out.parent_path());
    EXPECT_EQ(Tool({"sign", "--key", Q(root_ / key), "--input", Q(unsigned_), "--output", Q(out)}), 0);
    return out;
  }

  void Index(const std::string& dir, const std::string& items) {
    WriteHost(server_ / dir / "index.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<updates>" + items + "</updates>");
  }

  // The engine over the installation in directory (by default the test's main folder).
  std::unique_ptr<EkUpdateInstaller> Installer(const EkString& directory = EkString()) {
    auto installer = std::make_unique<EkUpdateInstaller>(&window_, &window_, settings_);
    installer->LoadInstallationLog(directory.IsEmpty() ? L(main_) : directory);
    return installer;
  }

  // Installs the package root/bundle.lib in the update-package mode, the
  // disk step failStep failing (0: none), and alsoFailStep; the error text.
  // steps: the steps counted.
  std::string InstallOwnPackage(int64_t failStep = 0, int64_t* steps = nullptr, int64_t alsoFailStep = 0) {
    EkLargeResourceLibrary payload;
    payload.OwnFile().Open(L(root_ / "bundle.lib"), EkFileRead);
    payload.Open(&payload.OwnFile());
    EkStdFileStream stream(L(root_ / "bundle.lib"), EkFileRead);
    auto installer = Installer();
    installer->SetUpdatePackage(payload.FindSubItem("updateinformation"), &stream);
    // Each run starts from the same disk: a journal an earlier run could not
    // delete would be recovered first, with steps of its own.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(ekos::LockDirectory(), ec))
      if (e.path().extension() == ".journal") fs::remove(e.path(), ec);
    ekos::FailWriteStep(failStep);
    ekos::AlsoFailWriteStep(alsoFailStep);
    EXPECT_EQ(installer->ProcessSelected(), 0);
    if (steps != nullptr) *steps = ekos::WriteSteps();
    ekos::FailWriteStep(0);
    return installer->ErrorText().Utf8();
  }

  std::vector<std::string> Names(const std::vector<EkXmlItem*>& items) {
    std::vector<std::string> out;
    for (EkXmlItem* i : items) out.push_back(i->GetAttribute("name").Utf8());
    return out;
  }

  ektest::TempDir temp_;
  ektest::ServerProcess process_;
  fs::path root_, main_, server_;
  std::string ekpack_;
  uint16_t port_ = 0;
  EkUpdateSettings settings_;
  ScriptedWindow window_;
};

// A one-group log whose files go to main/<sub>, and its package definition.
std::string SimpleLog(const fs::path& main, const std::string& extra = "") {
  return "<install name=\"P\" id=\"P1\" updateaddress=\"127.0.0.1/upd\" time=\"2026-12-01 10:00:00\" mainpath=\"" +
         L(main).Utf8() + "\"" + extra + "><files destination=\"x\" enabled=\"1\" currentpath=\"" +
         L(main / "files").Utf8() + "\"><file name=\"a.txt\" op=\"create\"/></files></install>";
}

// A package of a.txt (updated) and b.txt (created) whose signed information
// is the item info, as its index item (an "update" element) gives it.
std::string SimplePackage(std::string info) {
  info.replace(0, 7, "<updateinformation");
  if (const size_t end = info.rfind("</update>"); end != std::string::npos)
    info.replace(end, 9, "</updateinformation>");
  return "<install name=\"P\">" + info +
         R"(<files destination="{programfiles}/P"><file name="a.txt" op="update"/><file name="b.txt" op="create"/></files></install>)";
}

}  // namespace

TEST_F(UpdateTest, ServerAddressRules) {
  StartServer();
  Index("upd", "");
  Index("downloadupdate", "");
  Index("", "");
  const std::string sorry = "Sorry. This software does not support automatic updates.";
  const std::string withPort = "127.0.0.1:" + std::to_string(port_);
  struct Case {
    std::string rootAttributes;
    std::string request;  // empty: no request, the error below
    std::string serverHost = "127.0.0.1";
    std::string error = "";
  } cases[] = {
      {"updateaddress=\"127.0.0.1/upd\" id=\"ABC\"", "/upd/?op=getindex"},
      {"updateaddress=\"127.0.0.1/upd/\"", "/upd/?op=getindex"},
      {"updateaddress=\"127.0.0.1\"", "/?op=getindex"},
      {"id=\"ABC\"", "/downloadupdate/?name=ABC&op=getindex"},
      {"", "", "127.0.0.1", sorry},
      {"", "", "", sorry},
      // The maker's server with a port of its own, over the configured one.
      {"id=\"ABC\"", "/downloadupdate/?name=ABC&op=getindex", withPort},
      // A port that would wrap to another one is refused with its cause.
      {"updateaddress=\"127.0.0.1:83637/upd\"", "", "127.0.0.1",
       sorry + "\n\nThe port of \"127.0.0.1:83637/upd\" is not a number from 1 to 65535."},
      {"id=\"ABC\"", "", "127.0.0.1:" + std::to_string(port_ + 65536),
       sorry + "\n\nThe port of \"127.0.0.1:" + std::to_string(port_ + 65536) + "\" is not a number from 1 to 65535."},
  };
  ektest::ClosedLoopbackPort closed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rootAttributes + " " + c.serverHost);
    fs::remove(server_ / "requests.log");
    window_ = ScriptedWindow();
    settings_.serverHost = EkString::FromUtf8(c.serverHost);
    // A port named in the host wins over the configured one.
    settings_.serverPort = c.serverHost == withPort ? closed.Port() : port_;
    WriteLog("<install name=\"P\" " + c.rootAttributes + "/>");
    auto installer = Installer();
    EXPECT_FALSE(installer->SearchUpdates());
    EXPECT_EQ(window_.closed, 1);
    // The box stands alone: the window is never shown behind it.
    EXPECT_EQ(window_.order, (std::vector<std::string>{"box", "closed"}));
    if (c.request.empty()) {
      EXPECT_EQ(window_.errors, std::vector<std::string>{c.error});
      EXPECT_TRUE(Requests().empty());
    } else {
      EXPECT_EQ(Requests(), std::vector<std::string>{c.request});
      EXPECT_EQ(window_.informations, std::vector<std::string>{"No updates or packages are available at the moment."});
    }
  }

  // A port in the address wins over the configured one.
  fs::remove(server_ / "requests.log");
  window_ = ScriptedWindow();
  settings_.serverHost = "127.0.0.1";
  settings_.serverPort = closed.Port();
  WriteLog("<install name=\"P\" updateaddress=\"127.0.0.1:" + std::to_string(port_) + "/upd\"/>");
  EXPECT_FALSE(Installer()->SearchUpdates());
  EXPECT_EQ(Requests(), std::vector<std::string>{"/upd/?op=getindex"});
  EXPECT_EQ(window_.informations, std::vector<std::string>{"No updates or packages are available at the moment."});
}

TEST_F(UpdateTest, ChoiceOfUpdatesAndPackages) {
  StartServer();
  Index("upd",
        R"(<update name="same" filename="s.exe" size="1" time="2026-12-01 10:00:00"/>
           <update name="older" filename="o.exe" size="1" time="2026-11-01 10:00:00"/>
           <update name="newer" filename="n.exe" size="1" time="2026-12-02 10:00:00" package="0"/>
           <update name="have" filename="h.zip" size="1" time="2026-10-10 10:10:10 " package="1"/>
           <update name="new pkg" filename="p.zip" size="1" time="2026-10-11 10:10:10" package="2"/>
           <other name="ignored" time="2026-12-03 10:00:00"/>)");
  WriteLog(R"(<install name="P" updateaddress="127.0.0.1/upd" time="2026-12-01 10:00:00">
              <package name="have" time="2026-10-10 10:10:10 "/></install>)");
  auto installer = Installer();
  EXPECT_TRUE(installer->SearchUpdates());
  EXPECT_EQ(Names(installer->Updates()), std::vector<std::string>{"newer"});
  EXPECT_EQ(Names(installer->Packages()), std::vector<std::string>{"new pkg"});
  EXPECT_EQ(window_.order, (std::vector<std::string>{"lists", "shown"}));
  EXPECT_EQ(window_.closed, -1);

  // Without a readable time every update is newer.
  WriteLog(R"(<install name="P" updateaddress="127.0.0.1/upd" time="soon"/>)");
  installer = Installer();
  EXPECT_TRUE(installer->SearchUpdates());
  EXPECT_EQ(Names(installer->Updates()), (std::vector<std::string>{"same", "older", "newer"}));

  // An item without an attribute the window or the download needs fails
  // the search, naming the item and the attribute.
  const struct {
    const char* items;
    const char* message;
  } incomplete[] = {
      {R"(<update name="x" filename="x.exe" size="1"/>)", "its item 1 (\"x\") has no attribute \"time\"."},
      {R"(<update name="x" filename="x.exe" time="2026-12-02 10:00:00" size="1"/><update name="y" filename="y.exe" time="2026-12-02 10:00:00"/>)",
       "its item 2 (\"y\") has no attribute \"size\"."},
      {R"(<update filename="x.exe" time="2026-12-02 10:00:00" size="1"/>)", "its item 1 has no attribute \"name\"."},
      {R"(<update name="x" time="2026-12-02 10:00:00" size="1"/>)",
       "its item 1 (\"x\") has no attribute \"filename\"."},
  };
  for (const auto& c : incomplete) {
    SCOPED_TRACE(c.items);
    Index("upd", c.items);
    try {
      installer->SearchUpdates();
      ADD_FAILURE() << "no exception";
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message().Utf8(), std::string("The update server's index is incomplete: ") + c.message);
    }
    EXPECT_TRUE(installer->Updates().empty());
  }

  // A reply that is no XML.
  WriteHost(server_ / "upd" / "index.xml", "");
  try {
    installer->SearchUpdates();
    ADD_FAILURE() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), "Could not connect the server. Please try again later.");
  }
  fs::remove(server_ / "upd" / "index.xml");
  try {
    installer->SearchUpdates();
    ADD_FAILURE() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), "Could not download a file from the update server.");
  }
}

TEST_F(UpdateTest, AnythingButAWholeIndexIsAFailedConnection) {
  StartServer();
  WriteLog(R"(<install name="P" updateaddress="127.0.0.1/upd" time="2026-12-01 10:00:00"/>)");
  const std::string update = R"(<update name="newer" filename="n.exe" size="1" time="2026-12-02 10:00:00"/>)";
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"HTML page", "<html><head><title>404</title></head><body>Not here</body>"},
      {"well-formed HTML", "<html><body>Not here</body></html>"},
      {"other XML with updates", "<?xml version=\"1.0\"?>\n<catalog>" + update + "</catalog>"},
      {"index cut short", "<?xml version=\"1.0\"?>\n<updates>" + update},
      {"index cut inside an element", "<updates>" + update + "<update name=\"x\" time=\"2026-12-03 10:00:00\">text"},
      {"empty body", ""},
      {"plain text", "Service unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window_ = ScriptedWindow();
    WriteHost(server_ / "upd" / "index.xml", c.body);
    auto installer = Installer();
    try {
      installer->SearchUpdates();
      ADD_FAILURE() << "no exception";
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message().Utf8(), "Could not connect the server. Please try again later.");
    }
    EXPECT_TRUE(installer->Updates().empty());
    EXPECT_TRUE(installer->Packages().empty());
    EXPECT_EQ(window_.listsChanged, 0);
    EXPECT_EQ(window_.closed, -1);
    EXPECT_TRUE(window_.informations.empty());
  }

  // The same index whole still offers its update.
  window_ = ScriptedWindow();
  Index("upd", update);
  auto installer = Installer();
  EXPECT_TRUE(installer->SearchUpdates());
  EXPECT_EQ(Names(installer->Updates()), std::vector<std::string>{"newer"});
  EXPECT_EQ(window_.listsChanged, 1);
}

// An installed group the update does not list keeps its files and its
// records; the listed group's records not named by the update stay too.
TEST_F(UpdateTest, AGroupTheUpdateLacksStaysAsItIs) {
  StartServer();
  std::string log = SimpleLog(main_);
  log.insert(log.rfind("</install>"), "<files destination=\"y\" enabled=\"1\" currentpath=\"" +
                                          L(main_ / "more").Utf8() + "\"><file name=\"c.txt\" op=\"create\"/></files>");
  log.insert(log.find("</files>"), "<file name=\"d.txt\" op=\"create\"/>");
  WriteLog(log);
  WriteHost(main_ / "files" / "a.txt", "old a");
  WriteHost(main_ / "files" / "d.txt", "old d");
  WriteHost(main_ / "more" / "c.txt", "old c");
  const std::string item = R"(<update name="Up" filename="upd1.exe" time="2026-12-05 08:00:00" size="10"/>)";
  Package("upd", "upd1", SimplePackage(item), {{"a.txt", "update a"}, {"b.txt", "update b"}});
  Index("upd", item);
  auto installer = Installer();
  ASSERT_TRUE(installer->SearchUpdates());
  EXPECT_EQ(installer->ProcessSelected(), 0);
  EXPECT_EQ(installer->ErrorText().Utf8(), "");
  EXPECT_EQ(FilesOf(main_ / "files"),
            (std::map<std::string, std::string>{{"a.txt", "update a"}, {"b.txt", "update b"}, {"d.txt", "old d"}}));
  EXPECT_EQ(ReadHost(main_ / "more" / "c.txt"), "old c");
  EkXmlItem state;
  state.LoadFile(L(main_ / "setup.state"));
  std::vector<std::string> recorded;
  for (EkXmlItemIterator groups(&state, "files"); EkXmlItem* group = groups.Next();) {
    std::string names;
    for (EkXmlItem* file : group->SubItems())
      names += file->GetAttribute("name").Utf8() + ":" + file->GetAttribute("op").Utf8() + " ";
    recorded.push_back(names);
  }
  EXPECT_EQ(recorded, (std::vector<std::string>{"d.txt:create a.txt:update b.txt:create ", "c.txt:create "}));
}

TEST_F(UpdateTest, InstalledPackageIsRecordedAndNotOfferedAgain) {
  StartServer();
  WriteLog(SimpleLog(main_));
  WriteHost(main_ / "files" / "a.txt", "old a");
  const std::string pack =
      R"(<update name="Pack" filename="pkg1.zip" time="2026-10-10 10:10:10" package="1" size="10">Extra sounds</update>)";
  const std::string up = R"(<update name="Up" filename="upd1.exe" time="2026-12-05 08:00:00" size="10"/>)";
  Package("upd", "pkg1", SimplePackage(pack), {{"a.txt", "new a"}, {"b.txt", "new b"}});
  Package("upd", "upd1", SimplePackage(up), {{"a.txt", "update a"}, {"b.txt", "update b"}});
  Index("upd", pack + up);
  auto installer = Installer();
  ASSERT_TRUE(installer->SearchUpdates());
  window_.rowFlags = {EkUpdateWindowUi::kRowTicked};
  EXPECT_EQ(installer->ProcessSelected(), 0);
  EXPECT_EQ(installer->ErrorText().Utf8(), "");
  // The update first, then the package.
  EXPECT_EQ(ReadHost(main_ / "files" / "a.txt"), "new a");
  EXPECT_EQ(ReadHost(main_ / "files" / "b.txt"), "new b");
  std::vector<std::string> requests = Requests();
  EXPECT_EQ(requests, (std::vector<std::string>{"/upd/?op=getindex", "/upd/?op=getupdate&updatename=upd1",
                                                "/upd/?op=getupdate&updatename=pkg1"}));
  ASSERT_FALSE(window_.total.maxima.empty());
  EXPECT_EQ(window_.total.maxima[0], 2);  // the items to process
  EXPECT_EQ(window_.info.texts.back(), "<b>Installing <i>Pack</i>...");
  EXPECT_EQ(window_.fileInfo.texts.back(), "Updating installation state...");

  EkXmlItem state;
  state.LoadFile(L(main_ / "setup.state"));
  EXPECT_EQ(state.GetAttribute("time").Utf8(), "2026-12-05 08:00:00");
  EkXmlItem* last = state.SubItems()[state.SubItems().Count() - 1];
  EXPECT_EQ(last->GetName().Utf8(), "package");
  EXPECT_EQ(last->GetAttribute("time").Utf8(), "2026-10-10 10:10:10");
  EXPECT_EQ(last->GetText().Utf8(), "Extra sounds");

  window_ = ScriptedWindow();
  installer = Installer();
  EXPECT_FALSE(installer->SearchUpdates());
  EXPECT_EQ(window_.informations, std::vector<std::string>{"No updates or packages are available at the moment."});

  // An update no newer than the installation is refused before anything is downloaded.
  EkXmlItem item;
  item.SetName("update");
  item.SetAttribute("name", "Up");
  item.SetAttribute("time", "2026-12-05 08:00:00");
  EkMemoryStream nothing;
  try {
    installer->InstallPackage(&item, &nothing);
    ADD_FAILURE() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), "This update is already installed.");
  }
}

TEST_F(UpdateTest, BadDownloadsInstallAndRunNothing) {
  StartServer();
  WriteHost(main_ / "run.sh", "#!/bin/sh\necho ran > marker\n");
  fs::permissions(main_ / "run.sh", fs::perms::owner_all);
  std::string log = SimpleLog(main_);
  const std::string item =
      R"(<update name="U" filename="X.zip" time="2026-12-05 08:00:00" size="10" execute="run.sh" showinfo="Done"/>)";
  fs::path good = Package("upd", "good", SimplePackage(item), {{"a.txt", "new a"}, {"b.txt", "new b"}});
  std::string bytes = ReadHost(good);
  std::string flipped = bytes;
  flipped[flipped.size() / 3] ^= 0x01;
  WriteHost(server_ / "upd" / "flipped.dat", flipped);
  Package("upd", "otherkey", SimplePackage(item), {{"a.txt", "new a"}, {"b.txt", "new b"}}, "other.sec");
  WriteHost(server_ / "upd" / "page.dat", "<html><body>Not found</body></html>");
  WriteHost(server_ / "upd" / "cut.dat", bytes);
  WriteHost(server_ / "upd" / "cut.dat.truncate", "");
  // Well signed, but no library.
  WriteHost(root_ / "plain.bin", "just some bytes that are not a library at all");
  ASSERT_EQ(Tool({"sign", "--key", Q(root_ / "key.sec"), "--input", Q(root_ / "plain.bin"), "--output",
                  Q(server_ / "upd" / "plain.dat")}),
            0);
  // Signed, but without the information that says what it is.
  Package(
      "upd", "noinfo",
      R"(<install name="P"><files destination="{programfiles}/P"><file name="a.txt" op="update"/></files></install>)",
      {{"a.txt", "new a"}});
  // Well signed with the maker's key, but another product's: by its name, or
  // by its installationname over a name that is this product's.
  std::string other = SimplePackage(item);
  other.replace(other.find("name=\"P\""), 8, "name=\"Some Other Product\"");
  Package("upd", "other", other, {{"a.txt", "new a"}, {"b.txt", "new b"}});
  std::string otherEntry = SimplePackage(item);
  otherEntry.replace(otherEntry.find("name=\"P\""), 8, "name=\"P\" installationname=\"P 2\"");
  Package("upd", "otherentry", otherEntry, {{"a.txt", "new a"}, {"b.txt", "new b"}});
  // The same name, but another product's id (the installation's is "P1").
  std::string otherId = SimplePackage(item);
  otherId.replace(otherId.find("name=\"P\""), 8, "name=\"P\" id=\"P2\"");
  Package("upd", "otherid", otherId, {{"a.txt", "new a"}, {"b.txt", "new b"}});

  const struct {
    const char* name;
    std::string cause;
  } cases[] = {
      {"flipped", "The signature does not match the product's key."},
      {"otherkey", "The signature does not match the product's key."},
      {"page", "The file is not signed."},
      {"cut", "The download is truncated: " + std::to_string(bytes.size() / 2) + " of " + std::to_string(bytes.size()) +
                  " bytes arrived."},
      {"plain", "The signed file holds no update."},
      {"noinfo", "The signed file carries no update information."},
      {"other", "The signed file is for \"Some Other Product\", not for \"P\"."},
      {"otherentry", "The signed file is for \"P 2\", not for \"P\"."},
      {"otherid", "The signed file is for the product id \"P2\", not for \"P1\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLog(log);
    WriteHost(main_ / "files" / "a.txt", "old a");
    auto before = FilesOf(root_ / "inst");
    std::string offered = item;
    offered.replace(offered.find("X.zip"), 1, c.name);
    Index("upd", offered);
    window_ = ScriptedWindow();
    auto installer = Installer();
    ASSERT_TRUE(installer->SearchUpdates());
    EXPECT_EQ(installer->ProcessSelected(), 0);
    EXPECT_EQ(installer->ErrorText().Utf8(), kBadDownload + std::string("\n\n") + c.cause);
    EXPECT_EQ(FilesOf(root_ / "inst"), before);
    EXPECT_TRUE(window_.informations.empty());
  }
  EXPECT_FALSE(fs::exists(main_ / "marker"));
}

// The signed download's own information decides: an index item that says
// otherwise (a later time, a package, an action, another name) refuses the
// download; nothing is installed or run and the installation keeps its time.
TEST_F(UpdateTest, AnIndexThatDisagreesWithTheSignedDownloadIsRefused) {
  StartServer();
  WriteHost(main_ / "run.sh", "#!/bin/sh\necho ran > marker\n");
  fs::permissions(main_ / "run.sh", fs::perms::owner_all);
  const std::string log = SimpleLog(main_);  // installed 2026-12-01 10:00:00
  // A current update and an old one (a downgrade), both genuinely signed.
  Package("upd", "current", SimplePackage(R"(<update name="U" time="2026-12-05 08:00:00"/>)"),
          {{"a.txt", "new a"}, {"b.txt", "new b"}});
  Package("upd", "old", SimplePackage(R"(<update name="U" time="2020-06-01 00:00:00"/>)"),
          {{"a.txt", "old a"}, {"b.txt", "old b"}});
  const struct {
    const char* what;
    std::string item;
    const char* attribute;
  } cases[] = {
      {"later time in the index", R"(<update name="U" filename="old.exe" time="2030-01-01 00:00:00" size="1"/>)",
       "time"},
      {"package flag in the index",
       R"(<update name="U" filename="old.exe" time="2020-06-01 00:00:00" package="1" size="1"/>)", "package"},
      {"showinfo in the index",
       R"(<update name="U" filename="current.exe" time="2026-12-05 08:00:00" showinfo="Hi" size="1"/>)", "showinfo"},
      {"execute in the index",
       R"(<update name="U" filename="current.exe" time="2026-12-05 08:00:00" execute="run.sh" size="1"/>)", "execute"},
      {"restart in the index",
       R"(<update name="U" filename="current.exe" time="2026-12-05 08:00:00" restart="1" size="1"/>)", "restart"},
      {"another name in the index", R"(<update name="V" filename="current.exe" time="2026-12-05 08:00:00" size="1"/>)",
       "name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteLog(log);
    WriteHost(main_ / "files" / "a.txt", "installed a");
    const auto before = FilesOf(root_ / "inst");
    Index("upd", c.item);
    window_ = ScriptedWindow();
    window_.rowFlags = {EkUpdateWindowUi::kRowTicked};
    auto installer = Installer();
    ASSERT_TRUE(installer->SearchUpdates());
    EXPECT_EQ(installer->ProcessSelected(), 0);
    EXPECT_EQ(installer->ErrorText().Utf8(), kBadDownload +
                                                 std::string("\n\nThe update server's index and the signed "
                                                             "file disagree on \"") +
                                                 c.attribute + "\".");
    EXPECT_EQ(FilesOf(root_ / "inst"), before);
    EXPECT_EQ(ReadHost(main_ / "setup.state"), log);
    EXPECT_TRUE(window_.informations.empty());
  }
  EXPECT_FALSE(fs::exists(main_ / "marker"));

  // The same current update offered as it is signed installs.
  WriteLog(log);
  Index("upd", R"(<update name="U" filename="current.exe" time="2026-12-05 08:00:00" size="1"/>)");
  window_ = ScriptedWindow();
  auto installer = Installer();
  ASSERT_TRUE(installer->SearchUpdates());
  EXPECT_EQ(installer->ProcessSelected(), 0);
  EXPECT_EQ(installer->ErrorText().Utf8(), "");
  EXPECT_EQ(ReadHost(main_ / "files" / "a.txt"), "new a");
  EXPECT_EQ(installer->Log().GetAttribute("time").Utf8(), "2026-12-05 08:00:00");
}

TEST_F(UpdateTest, UpdateOverSampleProductThenUninstall) {
  StartServer();
  // A machine below its own system root with the sample product installed by
  // the install thread from a self-extracting installer.
  const fs::path sysroot = root_ / "sysroot";
  fs::create_directories(sysroot / "dl");
  setenv("EK_SYSROOT", sysroot.c_str(), 1);
  ekos::ResetDriveMap();
  struct Restore {
    ~Restore() {
      ekos::SetModuleFilePath("");
      unsetenv("EK_SYSROOT");
      ekos::ResetDriveMap();
    }
  } restore;
  EkTest::PrepareSystem();
  const fs::path sample = fs::path(EK_SOURCE_DIR) / "examples" / "sample";
  WriteHost(sysroot / "dl" / "stub", "program image bytes\n");
  {
    EkXmlItem definition;
    definition.LoadFile(L(sample / "setup.xml"));
    EkPacker::BuildLibrary(definition, L(sample / "product"), "C:/dl/payload.dat", EkPacker::kBzip2);
    EkPacker::AppendPayload("C:/dl/stub", "C:/dl/payload.dat", "C:/dl/setup-installer.exe");
    ekos::SetModuleFilePath("C:/dl/setup-installer.exe");
  }
  auto snapshot = [&] {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(sysroot)) {
      std::string rel = fs::relative(e.path(), sysroot).string();
      if (rel.rfind("dl", 0) == 0 || rel.rfind("registry", 0) == 0) continue;
      out[rel] = e.is_regular_file() ? ReadHost(e.path()) : "<dir>";
    }
    return out;
  };
  const auto pristine = snapshot();

  EkTest::NullLabel label;
  EkTest::NullBar bar;
  EkString main;
  {
    EkSfx sfx;
    EkLargeResourceLibrary library;
    library.Open(&sfx);
    EkTest::InstallHost host(library);
    EkInstallThread thread(&host);
    thread.Start();
    thread.Wait();
    ASSERT_EQ(thread.InstallError().Utf8(), "");
    main = host.main;
  }
  EkFileSystem::SetCurrentDirectory(main);
  auto hostOf = [&](const EkString& logical) {
    std::string path;
    EXPECT_TRUE(ekos::HostPath(EkFileSystem::MakeAbsolute(logical).Utf8(), &path));
    return fs::relative(fs::weakly_canonical(path), fs::weakly_canonical(sysroot)).string();
  };
  std::string mainRel = hostOf(main);
  const auto installed = snapshot();

  // The update lists every file: changed ones "update", new ones "create",
  // the rest "leave", so that the uninstaller still knows them all. It makes
  // two new folders in one step ("samples/loops"), of which the uninstaller's
  // list names only the inner one.
  Package("downloadupdate", "ss-1.1",
          R"(<install name="Sample Synth" installationname="Sample Synth 1">
               <updateinformation name="Sample Synth 1.1" time="2026-12-20 12:00:00"/>
               <files destination="{programfiles}/Sample Synth">
                 <file name="readme.txt" op="update"/>
                 <dir name="docs" op="create">
                   <file name="manual.txt" op="leave"/>
                   <file name="changes.txt" op="create"/>
                   <dir name="images" op="create"><file name="logo.ppm" op="leave"/></dir>
                 </dir>
                 <dir name="presets" op="create">
                   <dir name="Basic" op="create"><file name="init.xml" op="leave"/><file name="bright.xml" op="leave"/></dir>
                   <dir name="Pads" op="create"><file name="warm.xml" op="leave"/><file name="new.xml" op="create"/></dir>
                 </dir>
                 <dir name="samples/loops" op="create"><file name="loop.txt" op="create"/></dir>
               </files>
               <files name="Plug-in" path="bin/SampleSynth.dll" destination="{components}/VST2"><file name="" op="update"/><copy destination="elsewhere" enabled="1"/></files>
             </install>)",
          {{"readme.txt", "Sample Synth 1.1 readme"},
           {"docs/changes.txt", "1.1: fixes"},
           {"presets/Pads/new.xml", "<preset/>"},
           {"samples/loops/loop.txt", "loop"},
           {"bin/SampleSynth.dll", "plug-in 1.1"}});
  Index("downloadupdate",
        R"(<update name="Sample Synth 1.1" filename="ss-1.1.exe" time="2026-12-20 12:00:00" size="1"/>)");
  auto installer = Installer(main);
  ASSERT_TRUE(installer->SearchUpdates());
  ASSERT_EQ(installer->ProcessSelected(), 0);
  ASSERT_EQ(installer->ErrorText().Utf8(), "");
  EXPECT_EQ(Requests(), (std::vector<std::string>{"/downloadupdate/?name=SAMPLESYNTH&op=getindex",
                                                  "/downloadupdate/?name=SAMPLESYNTH&op=getupdate&updatename=ss-1.1"}));

  // Exactly the listed files changed (the plug-in also in its VST3 copy).
  EkXmlItem& log = installer->Log();
  EkList<EkXmlItem*> groups;
  log.CollectByName("files", groups);
  ASSERT_EQ(groups.Count(), 2);
  EkXmlItem* copy = groups[1]->FindSubItem("copy");
  ASSERT_NE(copy, nullptr);
  std::string vst2 = hostOf(groups[1]->GetAttribute("currentpath"));
  std::string vst3 = hostOf(copy->GetAttribute("currentpath"));
  ASSERT_EQ(installed.count(vst3 + "/SampleSynth.vst3"), 1u) << vst3;
  ASSERT_EQ(installed.count(mainRel + "/docs/manual.txt"), 1u) << mainRel;
  auto updated = snapshot();
  std::map<std::string, std::string> expected = installed;
  expected[mainRel + "/readme.txt"] = "Sample Synth 1.1 readme";
  expected[mainRel + "/docs/changes.txt"] = "1.1: fixes";
  expected[mainRel + "/presets/Pads/new.xml"] = "<preset/>";
  expected[mainRel + "/samples"] = expected[mainRel + "/samples/loops"] = "<dir>";
  expected[mainRel + "/samples/loops/loop.txt"] = "loop";
  expected[vst2 + "/SampleSynth.dll"] = "plug-in 1.1";
  expected[vst3 + "/SampleSynth.vst3"] = "plug-in 1.1";
  expected[mainRel + "/setup.state"] = updated[mainRel + "/setup.state"];
  EXPECT_EQ(updated, expected);
  EXPECT_EQ(log.GetAttribute("time").Utf8(), "2026-12-20 12:00:00");

  // The uninstaller removes the product completely: only the running
  // uninstaller and the directories holding it stay.
  struct UHost : EkUninstallHost {
    EkXmlItem state;
    EkString directory;
    EkInstallLabel* label = nullptr;
    EkInstallProgressBar* bar = nullptr;
    EkXmlItem& State() override { return state; }
    EkInstallLabel* StatusLabel() override { return label; }
    EkInstallProgressBar* ProgressBar() override { return bar; }
    EkString ProgramDirectory() override { return directory; }
  } uhost;
  uhost.state.LoadFile(EkString::CombinePath(main, "setup.state"));
  uhost.directory = main;
  uhost.label = &label;
  uhost.bar = &bar;
  UninstallThread uninstall(&uhost);
  uninstall.Start();
  uninstall.Wait();
  EXPECT_EQ(uninstall.ErrorText().Utf8(), "");
  EXPECT_EQ(uninstall.FailureCount(), 0);
  std::map<std::string, std::string> left;
  for (const auto& [path, content] : snapshot())
    if (!pristine.count(path)) left[path] = content;
  // The uninstaller's own file and the folders made for it went too.
  for (const auto& [path, content] : left) ADD_FAILURE() << "left behind: " << path;
}

TEST_F(UpdateTest, UnreachableServerFailsWithinTheTimeOut) {
  WriteLog(SimpleLog(main_));
  const std::string message =
      "Could not connect to the update server. The computer probably does not have internet access. Please check "
      "www.example.test for potential updates.";
  // A listener that accepts at the TCP level but never answers, then a closed port.
  ektest::LoopbackListener silent;
  ektest::ClosedLoopbackPort closed;
  for (uint16_t port : {silent.Port(), closed.Port()}) {
    // A refused connection names the server below the message.
    const std::string said = port == closed.Port()
                                 ? message + "\n\nThe connection was refused by 127.0.0.1:" + std::to_string(port) + "."
                                 : message;
    settings_.serverPort = port;
    settings_.timeoutMs = 1000;
    auto installer = Installer();
    auto start = std::chrono::steady_clock::now();
    try {
      installer->SearchUpdates();
      ADD_FAILURE() << "no exception";
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message().Utf8(), said);
    }
    // Guards the search's time-out (1 s here) against the silent listener,
    // which would otherwise hold the search for ever; the margin is for load.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(settings_.timeoutMs) + std::chrono::seconds(20));
  }
}

// A server that answers each connection with `head` and then `body`, the body
// `drip` bytes at a time every `pauseMs` (all at once when drip is 0); it stops
// when the client goes or the test ends.
class ReplyServer {
 public:
  ReplyServer(std::string head, std::string body, size_t drip, int pauseMs)
      : head_(std::move(head)), body_(std::move(body)), drip_(drip), pauseMs_(pauseMs), thread_([this] { Serve(); }) {}
  ~ReplyServer() {
    stop_ = true;
    thread_.join();
  }
  uint16_t Port() const { return listener_.Port(); }

 private:
  void Serve() {
    while (!stop_) {
      const int fd = listener_.Accept(50);
      if (fd < 0) continue;
      char request[4096];
      (void)::recv(fd, request, sizeof request, 0);
      bool open = ::send(fd, head_.data(), head_.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head_.size());
      for (size_t at = 0; open && !stop_ && at < body_.size();) {
        const size_t n = drip_ == 0 ? body_.size() - at : std::min(drip_, body_.size() - at);
        open = ::send(fd, body_.data() + at, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
        at += n;
        if (drip_ != 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
      }
      ::close(fd);
    }
  }
  ektest::LoopbackListener listener_;
  std::string head_, body_;
  size_t drip_;
  int pauseMs_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The index reply is bounded in time as a whole and in size before it is
// parsed. The deadline here is short, the wait for each step long, and the
// dripped reply would last minutes: only the whole-reply deadline ends it.
TEST_F(UpdateTest, DrippedOrOversizedIndexRepliesAreRefused) {
  WriteLog(SimpleLog(main_));
  const std::string unreachable =
      "Could not connect to the update server. The computer probably does not have internet access. Please check "
      "www.example.test for potential updates.";
  const std::string refused = "Could not connect the server. Please try again later.";
  const std::string index = "<updates>" + std::string(20000, ' ') + "</updates>";
  const std::string big(3 << 20, ' ');
  struct Case {
    const char* what;
    std::string head, body;
    size_t drip;  // dripped replies get a short deadline, the others a long one
    const std::string& message;
  } cases[] = {
      {"body dripped", "HTTP/1.0 200 OK\nContent-Length: " + std::to_string(index.size()) + "\n\n", index, 10,
       unreachable},
      // One read waits for a whole buffer: the deadline must end the read itself.
      {"body dripped a byte at a time", "HTTP/1.0 200 OK\n\n", index, 1, unreachable},
      {"head dripped", "", "HTTP/1.0 200 OK\nX-Slow: " + std::string(20000, 'x') + "\n\n" + index, 10, unreachable},
      {"stated size past the bound", "HTTP/1.0 200 OK\nContent-Length: " + std::to_string(big.size()) + "\n\n", big, 0,
       refused},
      {"body past the bound without a stated size", "HTTP/1.0 200 OK\n\n", "<updates>" + big, 0, refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplyServer server(c.head, c.body, c.drip, 20);
    settings_.serverPort = server.Port();
    settings_.timeoutMs = 60000;
    settings_.indexDeadlineMs = c.drip != 0 ? 300 : 60000;
    auto installer = Installer();
    try {
      installer->SearchUpdates();
      ADD_FAILURE() << "no exception";
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message().Utf8(), c.message);
    }
  }
}

// A cancel during a download that would never end ends its wait at once:
// nothing is installed, and the processing ends as cancelled, not failed.
TEST_F(UpdateTest, CancelEndsADownloadInProgress) {
  const std::string log = SimpleLog(main_);
  WriteLog(log);
  WriteHost(main_ / "files" / "a.txt", "old a");
  const std::string body(20 << 20, 'x');
  ReplyServer server("HTTP/1.0 200 OK\nContent-Length: " + std::to_string(body.size()) + "\n\n", body, 1500, 20);
  settings_.serverPort = server.Port();
  settings_.downloadDeadlineMs = 0;
  settings_.timeoutMs = 600000;
  auto installer = Installer();
  ASSERT_TRUE(installer->BeginSearch());
  EkMemoryStream index;
  const std::string items =
      R"(<updates><update name="U" filename="u.exe" time="2026-12-05 08:00:00" size="1"/></updates>)";
  index.Write(items.data(), static_cast<int32_t>(items.size()));
  index.Seek(0, EkSeekBegin);
  installer->ReadIndex(index);
  ASSERT_EQ(installer->Updates().size(), 1u);
  // Once the first bytes are in, as the window's Exit does.
  window_.operation.onRange = [&](double position) {
    if (position > 0) installer->Cancel();
  };
  const auto before = FilesOf(root_ / "inst");
  EXPECT_EQ(installer->ProcessSelected(), 0);
  EXPECT_EQ(installer->ErrorText().Utf8(), "");
  EXPECT_TRUE(installer->Cancelled());
  EXPECT_EQ(installer->PlannedItems(), 1);
  EXPECT_EQ(installer->FinishedItems(), 0);
  EXPECT_GT(window_.operation.position, 0);
  EXPECT_EQ(FilesOf(root_ / "inst"), before);
}

TEST_F(UpdateTest, ShowInfoRestartAndExecute) {
  StartServer();
  WriteHost(main_ / "run.sh", "#!/bin/sh\necho \"$# $0\" > marker\n");
  fs::permissions(main_ / "run.sh", fs::perms::owner_all);
  WriteLog(SimpleLog(main_));
  const std::string one =
      R"(<update name="One" filename="p1.zip" time="2026-12-02 00:00:00" size="1" showinfo="&lt;b&gt;Thanks&lt;/b&gt;" restart="1" execute="run.sh"/>)";
  const std::string two = R"(<update name="Two" filename="p2.zip" time="2026-12-03 00:00:00" size="1"/>)";
  Package("upd", "p1", SimplePackage(one), {{"a.txt", "1"}, {"b.txt", "1"}});
  Package("upd", "p2", SimplePackage(two), {{"a.txt", "2"}, {"b.txt", "2"}});
  Index("upd", one + two);
  auto installer = Installer();
  ASSERT_TRUE(installer->SearchUpdates());
  {
    // On the window's worker thread, as the window runs it.
    EkUpdateInstaller::EkProcessingThread thread(*installer);
    thread.Start();
    for (int i = 0; i < 2000 && thread.ExitCode() == -2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(thread.ExitCode(), 1);
    EXPECT_EQ(thread.ErrorText().Utf8(), "");
    ASSERT_TRUE(thread.Wait(20000));
  }
  EXPECT_EQ(installer->ErrorText().Utf8(), "");
  EXPECT_EQ(window_.informations,
            (std::vector<std::string>{"<b>Thanks</b>",
                                      "The update requires the installer to exit. Please run the update installer "
                                      "again later."}));
  EXPECT_EQ(ReadHost(main_ / "files" / "a.txt"), "1");
  EXPECT_EQ(Requests().size(), 2u);  // the second item never started
  // Started without waiting: the marker comes a little later.
  for (int i = 0; i < 500 && ReadHost(main_ / "marker").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadHost(main_ / "marker"), "0 " + (main_ / "run.sh").string() + "\n");

  // Names leaving the main directory are refused, signed or not.
  for (const char* execute : {"../run.sh", "/bin/true", "sub/../../run.sh"}) {
    SCOPED_TRACE(execute);
    WriteLog(SimpleLog(main_));
    const std::string item =
        std::string("<update name=\"One\" filename=\"esc.zip\" time=\"2026-12-02 00:00:00\" size=\"1\" execute=\"") +
        execute + "\"/>";
    Package("upd", "esc", SimplePackage(item), {{"a.txt", "1"}, {"b.txt", "1"}});
    Index("upd", item);
    window_ = ScriptedWindow();
    installer = Installer();
    ASSERT_TRUE(installer->SearchUpdates());
    EXPECT_EQ(installer->ProcessSelected(), 0);
    EXPECT_NE(installer->ErrorText().Utf8().find("leaves its destination directory"), std::string::npos)
        << installer->ErrorText().Utf8();
  }

  // Names that stay inside by their text but lead out through a link there,
  // on the way or at the program itself, are refused as the update's writes
  // through them are: nothing outside runs. A link that stays inside runs
  // the program it leads to.
  const fs::path outside = root_ / "outside";
  WriteHost(outside / "run.sh", "#!/bin/sh\necho ran > \"" + (outside / "marker").string() + "\"\n");
  fs::permissions(outside / "run.sh", fs::perms::owner_all);
  fs::create_directory_symlink(outside, main_ / "symdir");
  fs::create_symlink(outside / "run.sh", main_ / "outlink.sh");
  fs::create_symlink("run.sh", main_ / "inlink.sh");
  const std::string main = EkFileSystem::MessagePath(L(main_)).Utf8();
  const struct {
    const char* execute;
    std::string error;
  } linked[] = {
      {"symdir/run.sh",
       "\"" + main + "/symdir/run.sh\" lies outside the folder \"" + main + "\" through a link there, and is not run."},
      {"outlink.sh",
       "\"" + main + "/outlink.sh\" lies outside the folder \"" + main + "\" through a link there, and is not run."},
      {"inlink.sh", ""},
  };
  for (const auto& c : linked) {
    SCOPED_TRACE(c.execute);
    fs::remove(main_ / "marker");
    WriteLog(SimpleLog(main_));
    const std::string item =
        std::string("<update name=\"One\" filename=\"lnk.zip\" time=\"2026-12-02 00:00:00\" size=\"1\" execute=\"") +
        c.execute + "\"/>";
    Package("upd", "lnk", SimplePackage(item), {{"a.txt", "1"}, {"b.txt", "1"}});
    Index("upd", item);
    window_ = ScriptedWindow();
    installer = Installer();
    ASSERT_TRUE(installer->SearchUpdates());
    installer->ProcessSelected();
    const std::string error = installer->ErrorText().Utf8();
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      // Waited for (no restart); run by its real path.
      EXPECT_EQ(ReadHost(main_ / "marker"), "0 " + fs::canonical(main_ / "run.sh").string() + "\n");
    } else {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_FALSE(fs::exists(outside / "marker"));
  }
}

TEST_F(UpdateTest, CancelLetsTheCurrentItemFinish) {
  StartServer();
  WriteLog(SimpleLog(main_));
  std::string items;
  for (int i = 1; i <= 4; ++i) {
    std::string n = std::to_string(i);
    const std::string item = "<update name=\"P" + n + "\" filename=\"p" + n + ".zip\" time=\"2026-10-0" + n +
                             " 00:00:00\" package=\"1\" size=\"1\" showinfo=\"done " + n + "\"/>";
    Package("upd", "p" + n, SimplePackage(item), {{"a.txt", n}, {"b.txt", n}});
    items += item;
  }
  Index("upd", items);
  auto installer = Installer();
  ASSERT_TRUE(installer->SearchUpdates());
  ASSERT_EQ(installer->Packages().size(), 4u);
  // A row only selected is not installed.
  window_.rowFlags = {EkUpdateWindowUi::kRowTicked, EkUpdateWindowUi::kRowSelected, EkUpdateWindowUi::kRowTicked,
                      EkUpdateWindowUi::kRowTicked};
  window_.onInformation = [&](const std::string& text) {
    if (text == "done 3") installer->Cancel();
  };
  EXPECT_EQ(installer->ProcessSelected(), 0);
  EXPECT_EQ(window_.informations, (std::vector<std::string>{"done 1", "done 3"}));
  EXPECT_EQ(installer->PlannedItems(), 3);
  EXPECT_EQ(installer->FinishedItems(), 2);
  EXPECT_EQ(ReadHost(main_ / "files" / "a.txt"), "3");
  EkXmlItem state;
  state.LoadFile("setup.state");
  std::vector<std::string> recorded;
  EkXmlItemIterator packages(&state, "package");
  while (EkXmlItem* p = packages.Next()) recorded.push_back(p->GetAttribute("name").Utf8());
  EXPECT_EQ(recorded, (std::vector<std::string>{"P1", "P3"}));
}

TEST_F(UpdateTest, UpdatePackageModeInstallsTheOwnPayloadUnsigned) {
  WriteLog(SimpleLog(main_));
  std::string definition =
      R"(<install name="P"><updateinformation name="Bundle" time="2026-10-01 00:00:00" package="1" restart="1"/>)"
      R"(<files destination="{programfiles}/P"><file name="a.txt" op="update"/><file name="b.txt" op="create"/></files></install>)";
  Package("own", "bundle", definition, {{"a.txt", "own a"}, {"b.txt", "own b"}});
  EXPECT_EQ(InstallOwnPackage(), "");
  EXPECT_EQ(ReadHost(main_ / "files" / "b.txt"), "own b");
  EXPECT_TRUE(window_.informations.empty());  // no exit notice in this mode
}

// A package is read as the packing tool reads a package, by the definition's
// own reader: one it refuses is refused whole, before anything is written.
TEST_F(UpdateTest, APackageTheDefinitionCheckRefusesIsRefusedAndWritesNothing) {
  WriteLog(SimpleLog(main_));
  const struct {
    const char* what;
    std::string files;
    std::string said;
  } cases[] = {
      {"an unknown macro",
       R"(<files destination="{programfile}/P"><file name="a.txt" op="update"/><file name="b.txt" op="create"/>)",
       "<files>: the path \"{programfile}/P\" names the unknown macro {programfile} (known: "},
      {"a NUL in a destination",
       R"(<files destination="{programfiles}/P&#0;"><file name="a.txt" op="update"/><file name="b.txt" op="create"/>)",
       "<files>: the path \"{programfiles}/P&#0;\" holds a NUL character (&#0;), where the system ends it."},
      {"an unknown op",
       R"(<files destination="{programfiles}/P"><file name="a.txt" op="update"/><file name="b.txt" op="craete"/>)",
       "<file>: the op \"craete\" is unknown (create, update, delete or leave)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Package("own", "bundle",
            R"(<install name="P"><updateinformation name="Bundle" time="2026-10-01 00:00:00" package="1"/>)" + c.files +
                "</files></install>",
            {{"a.txt", "own a"}, {"b.txt", "own b"}});
    const std::string error = InstallOwnPackage();
    EXPECT_EQ(error.substr(0, c.said.size()), c.said) << error;
    EXPECT_FALSE(fs::exists(main_ / "files" / "b.txt"));
  }
}

// An update carries each file's mode from its new source, whatever the
// umask of the user who runs it: a file becomes executable or plain as its
// source is, a folder it makes is 0755, and no other user may write what it
// wrote, "setup.state" included.
TEST_F(UpdateTest, UpdatedFilesTakeTheModeOfTheirNewSourceWhateverTheUmask) {
  std::string definition =
      R"(<install name="P"><updateinformation name="Bundle" time="2026-10-01 00:00:00" package="1"/><files destination="{programfiles}/P">)"
      R"(<file name="tool" op="update"/><file name="was.sh" op="update"/><file name="new.sh" op="create"/>)"
      R"(<dir name="sub" op="create"><file name="deep.txt" op="create"/></dir></files></install>)";
  Package("own", "bundle", definition,
          {{"tool", "new tool"}, {"was.sh", "now text"}, {"new.sh", "new script"}, {"sub/deep.txt", "deep"}}, "key.sec",
          {{"tool", static_cast<fs::perms>(0755)},
           {"was.sh", static_cast<fs::perms>(0644)},
           {"new.sh", static_cast<fs::perms>(0700)},
           {"sub/deep.txt", static_cast<fs::perms>(0666)}});
  for (const mode_t mask : {077, 000, 022}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    fs::remove_all(main_ / "files");
    WriteLog("<install name=\"P\" id=\"P1\" time=\"2026-12-01 10:00:00\" mainpath=\"" + L(main_).Utf8() +
             "\"><files destination=\"x\" enabled=\"1\" currentpath=\"" + L(main_ / "files").Utf8() +
             "\"><file name=\"tool\" op=\"create\"/><file name=\"was.sh\" op=\"create\" mode=\"755\"/></files>"
             "</install>");
    WriteHost(main_ / "files" / "tool", "old tool");
    WriteHost(main_ / "files" / "was.sh", "old script");
    fs::permissions(main_ / "files" / "was.sh", static_cast<fs::perms>(0755));
    const mode_t saved = ::umask(mask);
    const std::string failure = InstallOwnPackage();
    ::umask(saved);
    ASSERT_EQ(failure, "");
    struct Case {
      const char* name;
      unsigned mode;
    } cases[] = {{"files/tool", 0755}, {"files/was.sh", 0644},       {"files/new.sh", 0700},
                 {"files/sub", 0755},  {"files/sub/deep.txt", 0644}, {"setup.state", 0644}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(static_cast<unsigned>(fs::status(main_ / c.name).permissions()), c.mode);
    }
    EXPECT_EQ(ReadHost(main_ / "files" / "tool"), "new tool");
  }
}

// A package installation that fails at any one disk step is undone: the
// files it replaced, created or deleted and "setup.state" are as before.
TEST_F(UpdateTest, AFailedPackageInstallationIsUndone) {
  std::string definition =
      R"(<install name="P"><updateinformation name="Bundle" time="2026-10-01 00:00:00" package="1"/>)"
      R"(<files destination="{programfiles}/P"><file name="a.txt" op="update"/><file name="b.txt" op="create"/><file name="c.txt" op="delete"/>)"
      R"(</files></install>)";
  Package("own", "bundle", definition, {{"a.txt", "new a"}, {"b.txt", "new b"}});
  WriteLog(SimpleLog(main_));
  WriteHost(main_ / "files" / "a.txt", "old a");
  WriteHost(main_ / "files" / "c.txt", "old c");
  auto contents = [&] {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(main_))
      out[e.path().string()] = e.is_directory() ? "/" : ReadHost(e.path());
    return out;
  };
  const auto before = contents();
  {
    // Not while another run of the product holds its lock.
    ekos::RunLock other;
    ASSERT_EQ(other.Acquire("P"), 0);
    EXPECT_EQ(InstallOwnPackage(), "Another installation of P is running.");
    EXPECT_EQ(contents(), before);
  }
  // Puts the tree back as it was before, for the next run.
  auto restore = [&] {
    std::vector<fs::path> extra;
    for (auto& e : fs::recursive_directory_iterator(main_))
      if (!before.count(e.path().string())) extra.push_back(e.path());
    for (auto it = extra.rbegin(); it != extra.rend(); ++it) fs::remove_all(*it);
    for (const auto& [path, content] : before)
      if (content != "/") WriteHost(path, content);
  };
  // After a run that completed: the new files are in, no kept copy or partial
  // file is left, and "c.txt" is gone or, when its deletion was passed over, whole.
  auto completed = [&](const std::string& where) {
    const auto now = contents();
    for (const auto& [path, content] : now) {
      EXPECT_EQ(path.find(".ekold"), std::string::npos) << where;
      EXPECT_EQ(path.find(".ekpart"), std::string::npos) << where;
    }
    EXPECT_EQ(ReadHost(main_ / "files" / "a.txt"), "new a") << where;
    EXPECT_EQ(ReadHost(main_ / "files" / "b.txt"), "new b") << where;
    EXPECT_NE(ReadHost(main_ / "setup.state"), before.at((main_ / "setup.state").string())) << where;
    const bool passedOver = fs::exists(main_ / "files" / "c.txt");
    if (passedOver) {
      EXPECT_EQ(ReadHost(main_ / "files" / "c.txt"), "old c") << where;
    }
    return passedOver;
  };

  // Removals count as steps too, those of the clean-ups, the undo and the
  // commit included. One step fails in each run; then, for each run that was
  // undone, also each step that came after the first failure, so that every
  // removal and rename of the undo fails once.
  struct RemovalsCounted {
    RemovalsCounted() { ekos::CountRemovals(true); }
    ~RemovalsCounted() { ekos::CountRemovals(false); }
  } counted;
  int64_t n = 1, undone = 0, passedOver = 0, secondFailures = 0;
  for (;; ++n) {
    ASSERT_LT(n, 1000);
    int64_t steps = 0;
    std::string error = InstallOwnPackage(n, &steps);
    if (error.empty() && steps < n) break;
    const std::string where = "step " + std::to_string(n);
    if (error.empty()) {
      passedOver += completed(where) ? 1 : 0;
      restore();
      continue;
    }
    ++undone;
    ASSERT_EQ(contents(), before) << where << ": " << error;
    for (int64_t m = n + 1; m <= steps; ++m, ++secondFailures) {
      error = InstallOwnPackage(n, nullptr, m);
      EXPECT_FALSE(error.empty()) << where << " and " << m;
      ASSERT_EQ(contents(), before) << where << " and " << m << ": " << error;
    }
  }
  restore();
  std::printf(
      "[ injected ] package installation with removals counted: %lld steps failed, %lld runs undone, "
      "%lld deletion passed over, %lld steps of clean-ups and undos failed\n",
      static_cast<long long>(n - 1), static_cast<long long>(undone), static_cast<long long>(passedOver),
      static_cast<long long>(secondFailures));
  EXPECT_GE(passedOver, 1);
  EXPECT_GT(secondFailures, undone);
  EXPECT_EQ(InstallOwnPackage(), "");
  EXPECT_FALSE(completed("no failure"));
}

namespace {

// What stands at "x" in a product's tree: each kind to each through an update.
enum class Kind { kFile, kLinkToFile, kLinkToFolder, kFolder, kHardLink };
const char* const kKindNames[] = {"file", "link to file", "link to folder", "folder", "hard link"};

// The tree below root as the file system holds it, the installation's own
// "setup.*" left out: a folder "/", a link "-> text", a file its content
// and " =name" for each other name of it in the tree.
std::map<std::string, std::string> TreeOf(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::map<std::pair<uintmax_t, ino_t>, std::vector<std::string>> names;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).string();  // a link's own name
    if (rel.rfind("setup.", 0) == 0) continue;
    if (it->is_symlink()) {
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[rel] = "/";
    } else {
      out[rel] = ReadHost(it->path());
      struct stat st {};
      ::stat(it->path().c_str(), &st);
      names[{st.st_dev, st.st_ino}].push_back(rel);
    }
  }
  for (const auto& [inode, same] : names)
    for (const std::string& name : same)
      for (const std::string& other : same)
        if (other != name) out[name] += " =" + other;
  return out;
}

// The source folder of version 1 or 2 with kind at "x", and the definition's
// entry for it; "t.txt" and "data/a.txt" beside it.
std::string MakeSource(const fs::path& src, int version, Kind kind) {
  const std::string v = " v" + std::to_string(version);
  WriteHost(src / "t.txt", "t" + v);
  WriteHost(src / "data" / "a.txt", "a v1");
  switch (kind) {
    case Kind::kFile: WriteHost(src / "x", "x" + v); break;
    case Kind::kLinkToFile: fs::create_symlink("t.txt", src / "x"); break;
    case Kind::kLinkToFolder: fs::create_symlink("data", src / "x"); break;
    case Kind::kHardLink: fs::create_hard_link(src / "t.txt", src / "x"); break;
    case Kind::kFolder:
      if (version == 1) {
        WriteHost(src / "x" / "in.txt", "in v1");
        WriteHost(src / "x" / "sub" / "deep.txt", "deep v1");
        return R"(<dir name="x" op="create"><file name="in.txt" op="create"/>)"
               R"(<dir name="sub" op="create"><file name="deep.txt" op="create"/></dir></dir>)";
      }
      WriteHost(src / "x" / "b.txt", "b v2");
      return R"(<dir name="x" op="create"><file name="b.txt" op="create"/></dir>)";
  }
  return R"(<file name="x" op="create"/>)";
}

// The tree an installation of version holds with kind at "x" (a folder
// updated over a folder keeps what it held).
std::map<std::string, std::string> TreeWith(int version, Kind kind, Kind before) {
  const std::string t = "t v" + std::to_string(version);
  std::map<std::string, std::string> tree = {{"t.txt", t}, {"data", "/"}, {"data/a.txt", "a v1"}};
  switch (kind) {
    case Kind::kFile: tree["x"] = "x v" + std::to_string(version); break;
    case Kind::kLinkToFile: tree["x"] = "-> t.txt"; break;
    case Kind::kLinkToFolder: tree["x"] = "-> data"; break;
    case Kind::kHardLink:
      tree["x"] = t + " =t.txt";
      tree["t.txt"] = t + " =x";
      break;
    case Kind::kFolder:
      tree["x"] = "/";
      if (version == 2) tree["x/b.txt"] = "b v2";
      if (version == 1 || before == Kind::kFolder) {
        tree["x/in.txt"] = "in v1";
        tree["x/sub"] = "/";
        tree["x/sub/deep.txt"] = "deep v1";
      }
      break;
  }
  return tree;
}

}  // namespace

// Each kind of entry (file, link to a file, link to a folder, folder, hard
// link) becomes each other kind through an update: the installed tree is
// exact after the installation and after the update, nothing is written
// through a link, "setup.state" records the second name of a hard link as
// such, and the uninstaller leaves the system as it was.
class TransitionTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    WriteHost(root_ / "dl" / "stub", "program image bytes\n");
    ekos::SetModuleFilePath(L(root_ / "dl" / "stub").Utf8());
    EkTest::PrepareSystem();
  }
  void TearDown() override {
    ekos::SetModuleFilePath("");
    UpdateTest::TearDown();
  }

  // The system below the scratch folder, without the test's own files.
  std::map<std::string, std::string> System() {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root_)) {
      const std::string rel = e.path().lexically_relative(root_).string();
      if (rel.rfind("registry", 0) == 0 || rel.rfind("src-", 0) == 0 || rel.rfind("dl", 0) == 0 ||
          rel.rfind("inst", 0) == 0 || rel.rfind("server", 0) == 0 || e.path().parent_path() == root_)
        continue;
      out[rel] = e.is_directory() ? "/" : ReadHost(e.path());
    }
    return out;
  }

  // Installs version 1 with before at "x"; the main folder.
  fs::path InstallVersion1(Kind before) {
    const fs::path src = root_ / "src-1";
    fs::remove_all(src);
    const std::string definition =
        R"(<install name="Links" id="L1" time="2026-01-01 00:00:00"><directory id="maindir" name="Main" )"
        R"(default="{programfiles}/Links"/><files name="Main" destination="{maindir}" enabled="1" required="1">)"
        R"(<file name="t.txt" op="create"/><dir name="data" op="create"><file name="a.txt" op="create"/></dir>)" +
        MakeSource(src, 1, before) + "</files></install>";
    Build(definition, src, root_ / "v1.lib");
    EkLargeResourceLibrary library;
    library.OwnFile().Open(L(root_ / "v1.lib"), EkFileRead);
    library.Open(&library.OwnFile());
    EkTest::InstallHost host(library);
    EkInstallThread thread(&host);
    thread.Start();
    thread.Wait();
    EXPECT_EQ(thread.InstallError().Utf8(), "");
    host.made.Commit();
    std::string path;
    EXPECT_TRUE(ekos::HostPath(host.main.Utf8(), &path));
    return path;
  }

  // Packs version 2 with after at "x" as the update root/bundle.lib.
  void PackVersion2(Kind after) {
    const fs::path src = root_ / "src-2";
    fs::remove_all(src);
    const std::string definition =
        R"(<install name="Links"><updateinformation name="Links 2" time="2027-01-01 00:00:00"/>)"
        R"(<files destination="{programfiles}/Links"><file name="t.txt" op="update"/>)" +
        MakeSource(src, 2, after) + "</files></install>";
    Build(definition, src, root_ / "bundle.lib");
  }

  void Build(const std::string& xml, const fs::path& src, const fs::path& out) {
    EkMemoryStream m;
    m.Write(xml.data(), static_cast<int32_t>(xml.size()));
    m.Seek(0, EkSeekBegin);
    EkXmlItem definition;
    definition.Parse(m);
    EkPacker::BuildLibrary(definition, L(src), L(out), EkPacker::kBzip2);
  }

  // Uninstalls the installation in main: no failure, no error.
  void Uninstall(const fs::path& main) {
    EkTest::UninstallHost host(L(main));
    UninstallThread uninstall(&host);
    uninstall.Start();
    uninstall.Wait();
    EXPECT_EQ(uninstall.ErrorText().Utf8(), "");
    EXPECT_EQ(uninstall.FailureCount(), 0);
  }
};

TEST_F(TransitionTest, EachKindBecomesEachKindThroughAnUpdate) {
  const auto pristine = System();
  for (int from = 0; from < 5; ++from) {
    for (int to = 0; to < 5; ++to) {
      const Kind before = static_cast<Kind>(from), after = static_cast<Kind>(to);
      SCOPED_TRACE(std::string(kKindNames[from]) + " to " + kKindNames[to]);
      main_ = InstallVersion1(before);
      EXPECT_EQ(TreeOf(main_), TreeWith(1, before, before));
      EXPECT_EQ(ReadHost(main_ / "setup.state").find("hardlink=\"t.txt\"") != std::string::npos,
                before == Kind::kHardLink);
      PackVersion2(after);
      ASSERT_EQ(InstallOwnPackage(), "");
      EXPECT_EQ(TreeOf(main_), TreeWith(2, after, before));
      const std::string state = ReadHost(main_ / "setup.state");
      EXPECT_EQ(state.find("hardlink=\"t.txt\"") != std::string::npos, after == Kind::kHardLink) << state;
      Uninstall(main_);
      EXPECT_EQ(System(), pristine);
    }
  }
}

// An update that changes an entry's kind and fails at any one disk step
// (removals included) is undone: the tree and "setup.state" are as version 1
// left them, no kept copy or partial file stays.
TEST_F(TransitionTest, AFailedTransitionIsUndone) {
  struct RemovalsCounted {
    RemovalsCounted() { ekos::CountRemovals(true); }
    ~RemovalsCounted() { ekos::CountRemovals(false); }
  } counted;
  const std::pair<Kind, Kind> cases[] = {{Kind::kFolder, Kind::kLinkToFolder},
                                         {Kind::kLinkToFolder, Kind::kFolder},
                                         {Kind::kFolder, Kind::kHardLink},
                                         {Kind::kFile, Kind::kHardLink}};
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(std::string(kKindNames[static_cast<int>(before)]) + " to " + kKindNames[static_cast<int>(after)]);
    main_ = InstallVersion1(before);
    const auto installed = TreeOf(main_);
    const std::string state = ReadHost(main_ / "setup.state");
    PackVersion2(after);
    // Without the names of one file: what a copy in the place of a hard link shows.
    auto unlinked = [](std::map<std::string, std::string> tree) {
      std::map<std::string, std::string> out;
      for (auto& [name, content] : tree)
        if (name.find(".ekold") == std::string::npos) out[name] = content.substr(0, content.find(" ="));
      return out;
    };
    int64_t n = 1, undone = 0, copies = 0;
    for (;; ++n) {
      ASSERT_LT(n, 1000);
      int64_t steps = 0;
      const std::string error = InstallOwnPackage(n, &steps);
      if (error.empty() && steps < n) break;
      if (error.empty()) {
        // The failure was passed over: a kept copy left to the next run, or
        // a hard link that could not be made written as a copy.
        const auto tree = TreeOf(main_);
        EXPECT_EQ(unlinked(tree), unlinked(TreeWith(2, after, before))) << "step " << n;
        copies += after == Kind::kHardLink && tree.at("x") == "t v2" ? 1 : 0;
        EkTest::UninstallHost host(L(main_));
        UninstallThread uninstall(&host);
        uninstall.Start();
        uninstall.Wait();
        fs::remove_all(main_);
        main_ = InstallVersion1(before);
        continue;
      }
      ++undone;
      ASSERT_EQ(TreeOf(main_), installed) << "step " << n << ": " << error;
      ASSERT_EQ(ReadHost(main_ / "setup.state"), state) << "step " << n;
    }
    EXPECT_GT(undone, 3);
    EXPECT_EQ(copies, after == Kind::kHardLink ? 1 : 0);
    EXPECT_EQ(TreeOf(main_), TreeWith(2, after, before));
    Uninstall(main_);
  }
}

// A folder the installation recorded that a link has replaced since: the
// uninstaller deletes nothing through the link and names it as remaining.
TEST_F(TransitionTest, TheUninstallerDeletesNothingThroughALinkInARecordedFoldersPlace) {
  main_ = InstallVersion1(Kind::kFolder);
  fs::remove_all(main_ / "x");
  fs::create_symlink("data", main_ / "x");
  WriteHost(main_ / "data" / "in.txt", "the user's");
  EkTest::UninstallHost host(L(main_));
  UninstallThread uninstall(&host);
  uninstall.Start();
  uninstall.Wait();
  EXPECT_GE(uninstall.FailureCount(), 1);  // the link, and the folders that still hold something
  EXPECT_EQ(TreeOf(main_),
            (std::map<std::string, std::string>{{"data", "/"}, {"data/in.txt", "the user's"}, {"x", "-> data"}}));
}

// A run killed after a folder made way for a link is undone from its
// journal file by the next run; one killed once it had committed is finished.
TEST_F(TransitionTest, AKilledTransitionIsRecoveredFromTheJournal) {
  const fs::path folder = root_ / "p" / "x";
  const EkString journalFile = L(root_ / "p.journal");
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "committed" : "not committed");
    fs::remove_all(root_ / "p");
    WriteHost(folder / "a.txt", "a");
    WriteHost(folder / "sub" / "b.txt", "b");
    WriteHost(root_ / "p" / "data" / "c.txt", "c");
    const auto before = TreeOf(root_ / "p");
    {
      EkInstallJournal journal;
      journal.KeepOnDisk(journalFile);
      journal.Delete(L(folder / "a.txt"));
      journal.Delete(L(folder / "sub" / "b.txt"));
      journal.RemoveDirectory(L(folder / "sub"));
      EXPECT_THROW(journal.SetAside(L(root_ / "p" / "data")), EkException);  // holds a file of its own
      ASSERT_TRUE(journal.SetAside(L(folder)));
      journal.BeforeWrite(L(folder));
      fs::create_symlink("data", folder);
    }  // killed: the journal file stays, nothing is undone
    if (committed) {
      const std::string commit = EkEncodeJournalCommit();
      std::ofstream(root_ / "p.journal", std::ios::app | std::ios::binary) << commit;
    }
    EkInstallJournal::Recover(journalFile);
    EXPECT_FALSE(fs::exists(root_ / "p.journal"));
    if (committed) {
      EXPECT_EQ(TreeOf(root_ / "p"),
                (std::map<std::string, std::string>{{"data", "/"}, {"data/c.txt", "c"}, {"x", "-> data"}}));
    } else {
      EXPECT_EQ(TreeOf(root_ / "p"), before);
    }
  }
}
