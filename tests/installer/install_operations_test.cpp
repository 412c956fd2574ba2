#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/engine/ek_install_journal.h"
#include "installer/engine/ek_install_operations.h"
#include "installer/engine/ek_sfx.h"
#include "installer/definition/ek_path_macros.h"
#include "os/ek_os_fault.h"
#include "os/ek_os_files.h"
#include "streams/ek_bzip2_block_stream.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"
#include "tools/packer/ek_packer.h"

#include "tests/common/ek_test_files.h"
#include "tests/common/ek_test_window_host.h"
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using EkTest::ReadHost;
using EkTest::WriteHost;

namespace {

struct RecordingLabel : EkInstallLabel {
  std::vector<std::string> texts;
  void SetText(const EkString& text, int32_t, bool) override { texts.push_back(text.Utf8()); }
};

struct RecordingBar : EkInstallProgressBar {
  double maximum = 0, position = 0;
  int calls = 0;
  void SetRange(double, double max, double pos) override {
    maximum = max;
    position = pos;
    ++calls;
  }
};

std::set<std::string> TreeOf(const fs::path& root) {
  std::set<std::string> out;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root))
    out.insert(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
  return out;
}

// Each entry under root: "/" for a folder, else the file's mode and bytes.
std::map<std::string, std::string> StateOf(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root))
    out[fs::relative(e.path(), root).string()] =
        e.is_directory()
            ? "/"
            : std::to_string(static_cast<int>(fs::status(e.path()).permissions())) + " " + ReadHost(e.path());
  return out;
}

class InstallOperationsTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(testing::TempDir()) / ("ek_ops_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "src");
    WriteHost(root_ / "src/bin/a/x.dll", "plugin bytes");
    WriteHost(root_ / "src/bin/a/X.DLL", "upper plugin");
    WriteHost(root_ / "src/bin/readme.txt", "readme");
    WriteHost(root_ / "src/single/tool.dll", "single tool");
    WriteHost(root_ / "src/bin/bundle.vst/inner/b.dll", "bundle content");
    WriteHost(root_ / "src/bin/empty.dat", "");
  }
  void TearDown() override { fs::remove_all(root_); }

  EkString L(const fs::path& p) { return EkPacker::LogicalFromHost(p.string()); }

  // Parses a definition, fills every "currentpath" from "destination" (relative
  // to the test root), packs it and opens the library.
  void Pack(const std::string& xml, uint32_t flags = EkPacker::kBzip2) {
    EkMemoryStream m;
    m.Write(xml.data(), static_cast<int32_t>(xml.size()));
    m.Seek(0, EkSeekBegin);
    EkXmlItem definition;
    definition.Parse(m);
    EkPacker::BuildLibrary(definition, L(root_ / "src"), L(root_ / "payload.dat"), flags);
    Reopen();
  }

  // Opens the packed library again and fills every "currentpath" from
  // "destination"; with sfx, as the payload of a self-extracting program.
  void Reopen(bool sfx = false) {
    library_.reset();
    sfx_.reset();
    library_ = std::make_unique<EkLargeResourceLibrary>();
    if (sfx) {
      WriteHost(root_ / "stub.exe", std::string(4097, 'P'));
      EkPacker::AppendPayload(L(root_ / "stub.exe"), L(root_ / "payload.dat"), L(root_ / "setup.exe"));
      sfx_ = std::make_unique<EkSfx>(L(root_ / "setup.exe"));
      library_->Open(sfx_.get());
    } else {
      library_->OwnFile().Open(L(root_ / "payload.dat"), EkFileRead);
      library_->Open(&library_->OwnFile());
    }
    EkXmlTreeIterator walk;
    walk.Begin(library_.get());
    while (EkXmlItem* item = walk.Next())
      if (item->HasAttribute("destination"))
        item->SetAttribute("currentpath", L(root_ / item->GetCachedAttribute().Utf8()));
  }

  void Run(bool uninstall) {
    ops_.Run(library_.get(), uninstall ? nullptr : library_.get(), &info_, &file_, &fileBar_, &totalBar_, uninstall);
  }

  fs::path root_;
  std::unique_ptr<EkSfx> sfx_;
  std::unique_ptr<EkLargeResourceLibrary> library_;
  EkInstallOperations ops_;
  RecordingLabel info_, file_;
  RecordingBar fileBar_, totalBar_;
};

}  // namespace

TEST_F(InstallOperationsTest, GroupsCopiesExtensionsAndFlattening) {
  Pack(R"(<install name="t">
    <files destination="off" path="bin"><file name="readme.txt" op="create"/></files>
    <files destination="single" path="single/tool.dll" enabled="1"><file name="" op="create"/></files>
    <files destination="main" path="bin" enabled="1">
      <file name="readme.txt" op="update"/>
      <file name="empty.dat" op="create"/>
      <file name="gone.txt" op="leave"/>
      <dir name="a" op="create"><file name="x.dll" op="create"/><file name="X.DLL" op="create"/></dir>
      <dir name="bundle.vst" op="create"><dir name="inner" op="create"><file name="b.dll" op="create"/></dir></dir>
      <copy destination="vst3" enabled="1" ignoresubdirs="1"><extension src="dll" dst="vst3"/></copy>
      <copy destination="other" enabled="1" windows="0"/>
    </files>
  </install>)");
  Run(false);
  EXPECT_FALSE(fs::exists(root_ / "off"));
  EXPECT_EQ(ReadHost(root_ / "single/tool.dll"), "single tool");
  EXPECT_EQ(TreeOf(root_ / "main"),
            (std::set<std::string>{"readme.txt", "empty.dat", "a/", "a/x.dll", "a/X.DLL", "bundle.vst/",
                                   "bundle.vst/inner/", "bundle.vst/inner/b.dll"}));
  EXPECT_EQ(fs::file_size(root_ / "main/empty.dat"), 0u);
  // Flattened copy with the extension change; the bundle keeps its structure.
  EXPECT_EQ(TreeOf(root_ / "vst3"), (std::set<std::string>{"readme.txt", "empty.dat", "x.vst3", "X.vst3", "bundle.vst/",
                                                           "bundle.vst/inner/", "bundle.vst/inner/b.vst3"}));
  EXPECT_EQ(ReadHost(root_ / "vst3/x.vst3"), "plugin bytes");
  // The windows-0 copy is created (createpath) but neither counted nor written.
  EXPECT_TRUE(TreeOf(root_ / "other").empty());
  EXPECT_EQ(ops_.TotalCount(), 1 + 2 * 5);
  EXPECT_EQ(ops_.DoneCount(), ops_.TotalCount());
  EXPECT_EQ(ops_.BytesDone(), ops_.TotalBytes());
  ASSERT_FALSE(file_.texts.empty());
  // Each file line counts the file it names: the first is 1, the last 11.
  EXPECT_NE(file_.texts.front().find("(1 of 11)"), std::string::npos) << file_.texts.front();
  EXPECT_NE(file_.texts.back().find("(11 of 11)"), std::string::npos) << file_.texts.back();
  EXPECT_EQ(info_.texts, (std::vector<std::string>{"Checking installation...", "Copying files..."}));
  EXPECT_EQ(totalBar_.maximum, static_cast<double>(ops_.TotalBytes()));
  // No temporary files are left behind.
  for (const std::string& f : TreeOf(root_ / "main")) EXPECT_EQ(f.find(".ekpart"), std::string::npos);
}

TEST_F(InstallOperationsTest, ProtectionAndUninstallLeftovers) {
  Pack(R"(<install name="t">
    <files destination="keep" path="bin" enabled="1" rewritable="0">
      <file name="readme.txt" op="create"/><dir name="a" op="create"><file name="x.dll" op="create"/></dir>
    </files>
    <files destination="main" path="bin" enabled="1">
      <file name="readme.txt" op="create"/><dir name="a" op="create"><file name="x.dll" op="create"/></dir>
    </files>
    <files destination="kept" path="bin" enabled="1" uninstall="0"><file name="readme.txt" op="create"/></files>
  </install>)");
  WriteHost(root_ / "keep/readme.txt", "user's own");
  Run(false);
  EXPECT_EQ(ReadHost(root_ / "keep/readme.txt"), "user's own");
  EXPECT_EQ(ReadHost(root_ / "keep/a/x.dll"), "plugin bytes");
  WriteHost(root_ / "main/a/foreign.txt", "not ours");
  Run(true);
  // Rewritable files are gone; the protected group keeps its files; "uninstall" 0 keeps everything.
  EXPECT_EQ(TreeOf(root_ / "main"), (std::set<std::string>{"a/", "a/foreign.txt"}));
  EXPECT_EQ(TreeOf(root_ / "keep"), (std::set<std::string>{"readme.txt", "a/", "a/x.dll"}));
  EXPECT_TRUE(fs::exists(root_ / "kept/readme.txt"));
  // Left behind: main/a and main (not empty), keep/a and keep.
  EXPECT_EQ(ops_.FailureCount(), 4);
  EXPECT_EQ(totalBar_.maximum, 4);
}

TEST_F(InstallOperationsTest, NamesThatLeaveTheDestinationAreRefused) {
  for (const char* name : {"../evil.txt", "a/../../evil.txt", "/etc/evil", "C:/evil", "..\\evil"}) {
    std::string xml =
        std::string(R"(<install name="t"><files destination="main" path="bin" enabled="1"><file name=")") + name +
        R"(" op="delete"/></files></install>)";
    Pack(xml);
    WriteHost(root_ / "evil.txt", "victim");
    try {
      Run(false);
      FAIL() << name;
    } catch (const EkException& e) {
      EXPECT_NE(e.Message().Utf8().find(name), std::string::npos) << e.Message();
    }
    EXPECT_EQ(ReadHost(root_ / "evil.txt"), "victim");
  }
  // A NUL would cut the name where the system reads it: "evil.txt&#0;" is not "evil.txt".
  Pack(
      R"(<install name="t"><files destination="main" path="bin" enabled="1"><file name="evil.txt&#0;" op="delete"/></files></install>)");
  WriteHost(root_ / "main/evil.txt", "victim");
  EXPECT_THROW(Run(false), EkException);
  EXPECT_EQ(ReadHost(root_ / "main/evil.txt"), "victim");
}

// A "setup.state" the check never saw, uninstalled: what the walk cannot do
// without is refused where the walk meets it, what went before it gone; the
// rest reads as the installer reads it.
TEST_F(InstallOperationsTest, AStateMissingWhatTheWalkNeedsIsRefusedWhereItIsMet) {
  struct Case {
    const char* what;
    std::string group;  // inside the "files" element
    std::string attributes;
    const char* error;
    std::set<std::string> remaining;  // of a.txt, b.txt, d/c.txt
  } cases[] = {
      {"a file without op",
       R"(<file name="a.txt" op="create"/><file name="b.txt"/>)",
       "",
       "Could not find required attribute (op).",
       {"b.txt", "d/", "d/c.txt"}},
      {"a file without name",
       R"(<file name="a.txt" op="create"/><file op="create"/>)",
       "",
       "Could not find required attribute (name).",
       {"b.txt", "d/", "d/c.txt"}},
      {"an unnamed file in a folder",
       R"(<file name="a.txt" op="create"/><dir name="d" op="create"><file name="" op="create"/></dir>)",
       R"( path="x/b.txt")",
       "Could not find required attribute (path).",
       {"b.txt", "d/", "d/c.txt"}},
      {"an op none of the four, a flag neither 0 nor 1",
       R"(<file name="a.txt" op="frob"/><dir name="d" op="create"><file name="c.txt" op="leave"/></dir><copy destination="x"/>)",
       R"( rewritable="2" createpath="0")",
       "(no exception)",
       {"b.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "main");
    for (const char* file : {"a.txt", "b.txt", "d/c.txt"}) WriteHost(root_ / "main" / file, "installed");
    const std::string xml = R"(<install name="t"><files destination="main" enabled="2" currentpath=")" +
                            L(root_ / "main").Utf8() + "\"" + c.attributes + ">" + c.group + "</files></install>";
    EkMemoryStream m;
    m.Write(xml.data(), static_cast<int32_t>(xml.size()));
    m.Seek(0, EkSeekBegin);
    EkXmlItem state;
    state.Parse(m);
    EkInstallOperations ops;
    EXPECT_EQ(EkTest::MessageOf([&] { ops.Run(&state, nullptr, nullptr, nullptr, nullptr, nullptr, true); }), c.error);
    EXPECT_EQ(TreeOf(root_ / "main"), c.remaining);
  }
}

TEST_F(InstallOperationsTest, AKilledWriteLeavesTheOldOrTheNewFile) {
  std::string big(8 << 20, '\0');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>(i * 31);
  WriteHost(root_ / "src/bin/big.bin", big);
  Pack(
      R"(<install name="t"><files destination="main" path="bin" enabled="1"><file name="big.bin" op="create"/></files></install>)");
  WriteHost(root_ / "main/big.bin", "old content");
  fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    try {
      Run(false);
    } catch (...) {
    }
    _exit(0);
  }
  // Kill the writer once the partial file has grown.
  for (int i = 0; i < 2000; ++i) {
    std::error_code ec;
    if (fs::file_size(root_ / "main/big.bin.ekpart", ec) > (1u << 20)) break;
    usleep(1000);
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  std::string now = ReadHost(root_ / "main/big.bin");
  EXPECT_TRUE(now == "old content" || now == big) << now.size();
  // A full run afterwards replaces it completely.
  Run(false);
  EXPECT_EQ(ReadHost(root_ / "main/big.bin"), big);
}

TEST_F(InstallOperationsTest, AnEntryShorterThanItsFileSizeFailsAsCorrupt) {
  std::string bytes(300000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 5);
  WriteHost(root_ / "src/bin/short.bin", bytes);
  for (uint32_t flags : {EkPacker::kZlib, EkPacker::kBzip2}) {
    SCOPED_TRACE(flags);
    Pack(
        R"(<install name="t"><files destination="main" path="bin" enabled="1"><file name="short.bin" op="create"/></files></install>)",
        flags);
    EkXmlItem* entry = library_->FindSubItem("files")->FindSubItem("file");
    ASSERT_EQ(entry->GetAttribute("filesize"), "300000");
    entry->SetAttribute("filesize", "300100");
    EXPECT_EQ(EkTest::MessageOf([&] { Run(false); }), "Resource library file is corrupt.");
    EXPECT_EQ(TreeOf(root_ / "main"), std::set<std::string>{});
  }
}

// Something already at the temporary name, a link to a file outside or a stale
// file of an interrupted run, is never written through: the install goes on.
TEST_F(InstallOperationsTest, ThePartialFileIsCreatedAfreshNeverThroughALink) {
  Pack(
      R"(<install name="t"><files destination="main" path="bin" enabled="1"><file name="readme.txt" op="create"/></files></install>)");
  for (bool link : {true, false}) {
    SCOPED_TRACE(link);
    fs::remove_all(root_ / "main");
    WriteHost(root_ / "outside.txt", "outside");
    fs::create_directories(root_ / "main");
    if (link)
      fs::create_symlink(root_ / "outside.txt", root_ / "main/readme.txt.ekpart");
    else
      WriteHost(root_ / "main/readme.txt.ekpart", "stale leftover that is longer than the readme");
    Run(false);
    EXPECT_EQ(ReadHost(root_ / "outside.txt"), "outside");
    EXPECT_EQ(ReadHost(root_ / "main/readme.txt"), "readme");
    EXPECT_EQ(TreeOf(root_ / "main"), std::set<std::string>{"readme.txt"});
  }
}

// A destination at a drive's root or on no drive: refused before any file is
// written or removed, by the installation and the uninstallation alike.
TEST_F(InstallOperationsTest, DestinationsAtADriveRootAreRefused) {
  fs::create_directories(root_ / "drive");
  ekos::MapDrive('R', (root_ / "drive").string());
  Pack(
      R"(<install name="t"><files destination="main" path="bin" enabled="1"><file name="readme.txt" op="create"/></files></install>)");
  for (const char* path : {"R:/", "R:", "r:/sub/..", "R:\\", "/", "main", ""}) {
    SCOPED_TRACE(path);
    WriteHost(root_ / "drive/readme.txt", "root file");
    library_->FindSubItem("files")->SetAttribute("currentpath", path);
    for (bool uninstall : {false, true}) {
      std::string message = EkTest::MessageOf([&] { Run(uninstall); });
      EXPECT_EQ(message, EkTest::Shown("The destination \"" + std::string(path) +
                                       "\" is a drive's root or on no drive; its files are not touched."));
      EXPECT_EQ(ReadHost(root_ / "drive/readme.txt"), "root file");
    }
  }
  ekos::ResetDriveMap();
}

// One byte changed in a stored entry: a raw entry fails its "md5", a packed one
// its codec or its "md5"; either way the library is corrupt and nothing is
// installed. An entry without its "md5" cannot be checked: corrupt too.
TEST_F(InstallOperationsTest, DamagedEntriesAndEntriesWithoutChecksumFailAsCorrupt) {
  std::string bytes(20000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  WriteHost(root_ / "src/bin/data.bin", bytes);
  const std::string xml =
      R"(<install name="t"><files destination="main" path="bin" enabled="1"><file name="data.bin" op="create"/></files></install>)";
  for (uint32_t flags : {EkPacker::kRaw, EkPacker::kZlib, EkPacker::kBzip2}) {
    SCOPED_TRACE(flags);
    Pack(xml, flags);
    EkXmlItem* entry = library_->FindSubItem("files")->FindSubItem("file");
    EXPECT_EQ(entry->GetAttribute("md5").Length(), 32);
    int64_t at = entry->GetAttribute("filestart").ToInteger() + 40;
    library_.reset();
    {
      std::fstream f(root_ / "payload.dat", std::ios::in | std::ios::out | std::ios::binary);
      f.seekg(at);
      char c = 0;
      f.get(c);
      f.seekp(at);
      f.put(static_cast<char>(c ^ 0x10));
    }
    Reopen();
    EXPECT_EQ(EkTest::MessageOf([&] { Run(false); }), "Resource library file is corrupt.");
    EXPECT_EQ(TreeOf(root_ / "main"), std::set<std::string>{});

    Pack(xml, flags);
    entry = library_->FindSubItem("files")->FindSubItem("file");
    entry->Attributes().RemoveAt(entry->FindAttributeIndex("md5"));
    EXPECT_EQ(EkTest::MessageOf([&] { Run(false); }), "Resource library file is corrupt.");
    EXPECT_EQ(TreeOf(root_ / "main"), std::set<std::string>{});
  }
}

// The "md5" and "mode" a file is written by, unpacked in turn and ahead: a
// digest in either case installs, any other text fails as a damaged library;
// a mode is the file's, one that is no file mode is refused by name. Nothing
// is left of a refused file.
TEST_F(InstallOperationsTest, AFilesDigestAndModeAsWritten) {
  Pack(
      R"(<install name="t"><files destination="main" path="bin" enabled="1"><file name="readme.txt" op="create"/></files></install>)");
  EkXmlItem* entry = library_->FindSubItem("files")->FindSubItem("file");
  const std::string packed = entry->GetAttribute("md5").Utf8();
  std::string lower = packed, changed = packed, notHex = packed;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  changed[31] = changed[31] == '0' ? '1' : '0';
  notHex[7] = 'g';
  const std::string corrupt = "Resource library file is corrupt.";
  const std::string target = EkFileSystem::MessagePath(L(root_ / "main/readme.txt")).Utf8();
  struct Case {
    std::string md5;
    const char* mode;  // null: none
    std::string message;
    fs::perms perms;  // with a mode
  };
  for (const Case& c : {
           Case{packed, nullptr, "", {}},
           Case{lower, "700", "", fs::perms::owner_all},
           Case{packed, "0640", "", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
           Case{changed, nullptr, corrupt, {}},
           Case{packed.substr(0, 31), nullptr, corrupt, {}},
           Case{packed + "0", nullptr, corrupt, {}},
           Case{notHex, nullptr, corrupt, {}},
           Case{"", "700", corrupt, {}},
           Case{packed, "rwx", "The mode \"rwx\" of \"" + target + "\" is no file mode.", {}},
           Case{packed, "", "The mode \"\" of \"" + target + "\" is no file mode.", {}},
       }) {
    for (int32_t decoders : {0, 2}) {
      SCOPED_TRACE(c.md5 + " " + (c.mode != nullptr ? c.mode : "-") + " " + std::to_string(decoders));
      fs::remove_all(root_ / "main");
      entry->SetAttribute("md5", EkString::FromUtf8(c.md5));
      if (c.mode != nullptr) entry->SetAttribute("mode", c.mode);
      if (c.mode == nullptr && entry->HasAttribute("mode"))
        entry->Attributes().RemoveAt(entry->FindAttributeIndex("mode"));
      ops_.SetDecoderCount(decoders);
      const std::string message = EkTest::MessageOf([&] { Run(false); });
      if (c.message.empty()) {
        EXPECT_EQ(message, "(no exception)");
        EXPECT_EQ(ReadHost(root_ / "main/readme.txt"), "readme");
        if (c.mode != nullptr) {
          EXPECT_EQ(fs::status(root_ / "main/readme.txt").permissions(), c.perms);
        }
      } else {
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(TreeOf(root_ / "main"), std::set<std::string>{});
      }
    }
  }
}

// One decoder per processor the process may run on, none on a single one.
TEST(EkInstallDecodersTest, OnePerProcessorOfTheAffinitySet) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> processors;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &all)) processors.push_back(i);
  for (size_t count : {size_t{1}, size_t{2}, processors.size()}) {
    if (count > processors.size()) continue;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = 0; i < count; ++i) CPU_SET(processors[i], &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    const int32_t most = EkInstallOperations::kMaxDecoders;
    const int32_t expected = count == 1 ? 0 : std::min(static_cast<int32_t>(count), most);
    EXPECT_EQ(EkInstallOperations::DefaultDecoderCount(), expected) << count << " processors";
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(EkPathMacrosTest, ExpansionRules) {
  std::string sysroot = std::string(testing::TempDir()) + "/ek_macros_root";
  setenv("EK_SYSROOT", sysroot.c_str(), 1);
  EkPathMacros macros;
  macros.DefinePathMacros(false);
  unsetenv("EK_SYSROOT");
  ASSERT_EQ(macros.Patterns().Count(), 16);
  EXPECT_EQ(macros.Patterns()[4], "{programfiles}");
  EkString programFiles = macros.Values()[4];
  EXPECT_EQ(macros.ExpandPathMacros("{ProgramFiles}/Vendor"), programFiles + "/Vendor");
  EXPECT_EQ(macros.ExpandPathMacros("{programfiles}/Vendor"), programFiles + "/Vendor");
  EXPECT_EQ(macros.ExpandPathMacros("{nomacro}/x"), "{nomacro}/x");
  EXPECT_EQ(macros.ExpandPathMacros("setup{.exe}"), "setup.exe");
  macros.DefinePathMacro("destination", "{programfiles}/X");
  EXPECT_EQ(macros.ExpandPathMacros("{destination}/Doc"), programFiles + "/X/Doc");
  macros.DefinePathMacro("loop", "a{LOOP}");
  try {
    macros.ExpandPathMacros("{loop}/x");
    FAIL();
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), "The path macros of \"{loop}/x\" never stop expanding.");
  }
}

namespace {

// Every label text and bar range, in the order they were set.
struct EventLog : EkInstallLabel, EkInstallProgressBar {
  std::vector<std::string>* events = nullptr;
  const char* name = "";
  size_t cancelAt = 0;  // throws as the nth event arrives, when not 0
  void Add(const std::string& event) {
    events->push_back(std::string(name) + " " + event);
    if (events->size() == cancelAt) throw EkException(EkString("cancelled"));
  }
  void SetText(const EkString& text, int32_t, bool) override { Add(text.Utf8()); }
  void SetRange(double minimum, double maximum, double position) override {
    Add(std::to_string(minimum) + " " + std::to_string(maximum) + " " + std::to_string(position));
  }
};

}  // namespace

// The write meter is told every byte written, once, by whichever thread writes
// it: while the install thread stands at the end of the first file, decoders
// write the files after it.
TEST_F(InstallOperationsTest, TheWriteMeterCountsEveryByteAsDecodersWriteAhead) {
  std::string xml = R"(<install name="t"><files destination="main" path="bin" enabled="1">)";
  std::vector<int64_t> sizes;
  for (int i = 0; i < 12; ++i) {
    std::string bytes(size_t{150000} + static_cast<size_t>(i) * 7919, '\0');
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(((k + i) * 2654435761u) >> 13);
    WriteHost(root_ / "src/bin" / ("w" + std::to_string(i) + ".bin"), bytes);
    sizes.push_back(static_cast<int64_t>(bytes.size()));
    xml += "<file name=\"w" + std::to_string(i) + ".bin\" op=\"create\"/>";
  }
  xml += R"(<copy destination="copy" enabled="1"/></files></install>)";
  Pack(xml);

  struct Meter : EkInstallWriteMeter {
    std::mutex lock;
    std::condition_variable grown;
    int64_t bytes = 0;
    void Written(int64_t n) override {
      std::lock_guard<std::mutex> hold(lock);
      bytes += n;
      grown.notify_all();
    }
  };
  // Stops the install thread at its update for the first file's end until
  // the meter has seen the third file written.
  struct StandingBar : EkInstallProgressBar {
    Meter* meter = nullptr;
    int64_t standAt = 0, until = 0;
    bool stood = false, overtaken = false;
    double last = 0;
    void SetRange(double, double, double position) override {
      last = position;
      if (stood || until == 0 || position != static_cast<double>(standAt)) return;
      stood = true;
      std::unique_lock<std::mutex> hold(meter->lock);
      overtaken = meter->grown.wait_for(hold, EkTest::kWaitGuard, [&] { return meter->bytes >= until; });
    }
  };
  for (int32_t decoders : {0, 2, 8}) {
    SCOPED_TRACE(decoders);
    fs::remove_all(root_ / "main");
    fs::remove_all(root_ / "copy");
    Meter meter;
    StandingBar total;
    total.meter = &meter;
    total.standAt = sizes[0];
    if (decoders > 0) total.until = sizes[0] + sizes[1] + sizes[2];
    EkInstallOperations ops;
    ops.SetDecoderCount(decoders);
    ops.SetWriteMeter(&meter);
    ops.Run(library_.get(), library_.get(), &info_, &file_, &fileBar_, &total, false);
    EXPECT_EQ(meter.bytes, ops.TotalBytes());
    EXPECT_EQ(meter.bytes, ops.BytesDone());
    EXPECT_EQ(total.last, static_cast<double>(ops.TotalBytes()));
    if (decoders > 0) {
      EXPECT_TRUE(total.stood);
      EXPECT_TRUE(total.overtaken) << "no file after the first was written while the install thread stood";
    }
  }
}

// Entries unpacked ahead by one decoder or by eight give the same files and
// the same labels and progress, event for event, as unpacking each in turn; a
// run cancelled midway leaves no partial file behind.
TEST_F(InstallOperationsTest, DecodersKeepFilesAndProgressAsInTurn) {
  std::string xml = R"(<install name="t"><files destination="main" path="bin" enabled="1">)";
  std::vector<std::string> names;
  int64_t total = 0;
  for (int i = 0; i < 30; ++i) {
    // Entry 16 is large enough to be decoded block by block in parallel.
    size_t size = i == 16 ? size_t{5} << 20 : i % 13 == 3 ? 1100000 + i : static_cast<size_t>(i) * 997;
    total += 2 * static_cast<int64_t>(size);  // the group and its copy
    std::string bytes(size, '\0');
    for (size_t k = 0; k < bytes.size(); ++k)
      bytes[k] = static_cast<char>(((k + i) * 2654435761u) >> (k % 3 == 0 ? 7 : 19));
    std::string name = "d" + std::to_string(i / 10) + "/f" + std::to_string(i) + ".bin";
    WriteHost(root_ / "src/bin" / name, bytes);
    names.push_back(name);
    if (i % 10 == 0) xml += "<dir name=\"d" + std::to_string(i / 10) + "\" op=\"create\">";
    xml += "<file name=\"f" + std::to_string(i) + ".bin\" op=\"create\"/>";
    if (i % 10 == 9) xml += "</dir>";
  }
  xml += R"(<copy destination="copy" enabled="1" ignoresubdirs="1"/></files></install>)";
  Pack(xml);

  auto install = [&](int32_t decoders, size_t cancelAt, int64_t budget = EkBZIPBlockPool::kDefaultBudget) {
    std::vector<std::string> events;
    EventLog info, file, fileBar, totalBar;
    info.name = "info", file.name = "file", fileBar.name = "fileBar", totalBar.name = "totalBar";
    for (EventLog* log : {&info, &file, &fileBar, &totalBar}) log->events = &events, log->cancelAt = cancelAt;
    fs::remove_all(root_ / "main");
    fs::remove_all(root_ / "copy");
    EkInstallOperations ops;
    ops.SetDecoderCount(decoders);
    ops.SetDecodeBudget(budget);
    std::string error =
        EkTest::MessageOf([&] { ops.Run(library_.get(), library_.get(), &info, &file, &fileBar, &totalBar, false); });
    if (cancelAt == 0) {
      EXPECT_EQ(error, "(no exception)");
    }
    return events;
  };
  std::vector<std::string> inTurn = install(0, 0);
  ASSERT_GT(inTurn.size(), 200u);
  // The total's range comes as soon as it is counted, before the first file,
  // so bytes written ahead of the first file's turn can be shown.
  EXPECT_EQ(inTurn[1], "info Copying files...");
  EXPECT_EQ(inTurn[2], "totalBar 0.000000 " + std::to_string(static_cast<double>(total)) + " 0.000000");
  // Over the library's own file and over a self-extracting program's payload,
  // whose entries the decoders open through handles of their own too.
  for (auto [sfx, decoders] :
       {std::pair{false, 1}, std::pair{false, 2}, std::pair{false, 8}, std::pair{true, 1}, std::pair{true, 8}}) {
    SCOPED_TRACE(std::string(sfx ? "sfx, " : "file, ") + std::to_string(decoders));
    Reopen(sfx);
    EXPECT_TRUE(library_->CanDuplicate());
    EXPECT_EQ(install(decoders, 0), inTurn);
    // A budget that holds back every block but the one each entry must have.
    EXPECT_EQ(install(decoders, 0, 1), inTurn);
    for (const std::string& name : names) {
      std::string source = ReadHost(root_ / "src/bin" / name);
      ASSERT_EQ(ReadHost(root_ / "main" / name), source) << name;
      ASSERT_EQ(ReadHost(root_ / "copy" / fs::path(name).filename()), source) << name;
    }
    for (size_t cancelAt : {size_t{5}, inTurn.size() / 2}) {
      install(decoders, cancelAt);
      for (const fs::path& dir : {root_ / "main", root_ / "copy"})
        for (const std::string& entry : TreeOf(dir)) EXPECT_EQ(entry.find(".ekpart"), std::string::npos) << entry;
    }
  }

  // A disk write failing anywhere, also inside the block-parallel entry, fails
  // the run and leaves no partial file.
  ekos::FailWriteStep(1000000000);
  install(8, 0);
  int64_t steps = ekos::WriteSteps();
  ekos::FailWriteStep(0);
  for (int64_t step : {steps / 4, steps / 2, steps * 3 / 4}) {
    SCOPED_TRACE(step);
    EkInstallOperations ops;
    ops.SetDecoderCount(8);
    fs::remove_all(root_ / "main");
    fs::remove_all(root_ / "copy");
    ekos::FailWriteStep(step);
    std::string error = EkTest::MessageOf(
        [&] { ops.Run(library_.get(), library_.get(), &info_, &file_, &fileBar_, &totalBar_, false); });
    ekos::FailWriteStep(0);
    EXPECT_NE(error, "(no exception)");
    for (const fs::path& dir : {root_ / "main", root_ / "copy"})
      for (const std::string& entry : TreeOf(dir)) EXPECT_EQ(entry.find(".ekpart"), std::string::npos) << entry;
  }
}

// A protected group and its copy onto the same folder: each file is written
// once, by the group, and the copy's planned files, found there by then, are
// left alone (their jobs unpacked ahead are dropped); the files and the
// progress are those of a run in turn.
TEST_F(InstallOperationsTest, ACopyOntoItsOwnProtectedGroupWritesEachFileOnce) {
  std::string xml = R"(<install name="t"><files destination="main" path="bin" enabled="1" rewritable="0">)";
  for (int i = 0; i < 40; ++i) {
    WriteHost(root_ / "src/bin" / ("p" + std::to_string(i) + ".txt"),
              std::string(static_cast<size_t>(i) * 301, 'a' + i % 26));
    xml += "<file name=\"p" + std::to_string(i) + ".txt\" op=\"create\"/>";
  }
  xml += R"(<copy destination="main" enabled="1"/></files><files destination="more" path="bin" enabled="1">)";
  for (int i = 0; i < 40; ++i) xml += "<file name=\"p" + std::to_string(i) + ".txt\" op=\"create\"/>";
  xml += "</files></install>";
  Pack(xml);
  auto install = [&](int32_t decoders) {
    std::vector<std::string> events;
    EventLog info, file, fileBar, totalBar;
    info.name = "info", file.name = "file", fileBar.name = "fileBar", totalBar.name = "totalBar";
    for (EventLog* log : {&info, &file, &fileBar, &totalBar}) log->events = &events;
    fs::remove_all(root_ / "main");
    fs::remove_all(root_ / "more");
    EkInstallOperations ops;
    ops.SetDecoderCount(decoders);
    EXPECT_EQ(
        EkTest::MessageOf([&] { ops.Run(library_.get(), library_.get(), &info, &file, &fileBar, &totalBar, false); }),
        "(no exception)");
    return events;
  };
  const std::vector<std::string> inTurn = install(0);
  for (int32_t decoders : {2, 8}) {
    SCOPED_TRACE(decoders);
    EXPECT_EQ(install(decoders), inTurn);
    std::set<std::string> expected;
    for (int i = 0; i < 40; ++i) {
      const std::string name = "p" + std::to_string(i) + ".txt";
      expected.insert(name);
      EXPECT_EQ(ReadHost(root_ / "main" / name), ReadHost(root_ / "src/bin" / name)) << name;
      EXPECT_EQ(ReadHost(root_ / "more" / name), ReadHost(root_ / "src/bin" / name)) << name;
    }
    EXPECT_EQ(TreeOf(root_ / "main"), expected);
    EXPECT_EQ(TreeOf(root_ / "more"), expected);
  }
}

// Under the journal, decoders move their files into place ahead of the run:
// a disk step failing anywhere, on the install thread or a decoder, fails the
// run, and the undo leaves the folder as it was, fresh or over an older
// installation. A file the run made read-only is refused to a later entry, as
// in turn.
TEST_F(InstallOperationsTest, FilesPlacedAheadGoWithAFailedRun) {
  std::string xml = R"(<install name="t"><files destination="main" path="bin" enabled="1">)";
  auto name = [](int i) { return "d" + std::to_string(i / 8) + "/f" + std::to_string(i) + ".txt"; };
  for (int i = 0; i < 24; ++i) {
    if (i % 8 == 0) xml += "<dir name=\"d" + std::to_string(i / 8) + "\" op=\"create\">";
    WriteHost(root_ / "src/bin" / name(i), std::string(static_cast<size_t>(i) + 1, static_cast<char>('a' + i)));
    xml += "<file name=\"f" + std::to_string(i) + ".txt\" op=\"create\"" + (i % 5 == 0 ? " mode=\"700\"" : "") + "/>";
    if (i % 8 == 7) xml += "</dir>";
  }
  Pack(xml + "</files></install>");
  auto run = [&](int32_t decoders, EkInstallJournal& journal) {
    EkInstallOperations ops;
    ops.SetDecoderCount(decoders);
    ops.SetJournal(&journal);
    return EkTest::MessageOf(
        [&] { ops.Run(library_.get(), library_.get(), &info_, &file_, &fileBar_, &totalBar_, false); });
  };
  // fromFile: the run is left where it failed and undone from what its
  // journal file held then, as the next run undoes a killed one: every change
  // must be in the file before it is made.
  struct Case {
    const char* name;
    bool older;
    int32_t decoders;
    bool fromFile;
  };
  const EkString journalFile = L(root_ / "run.journal");
  for (const Case& c :
       {Case{"fresh, in turn", false, 0, false}, Case{"fresh, 8 decoders", false, 8, false},
        Case{"over an older one, in turn", true, 0, false}, Case{"over an older one, 8 decoders", true, 8, false},
        Case{"fresh, 8 decoders, from the file", false, 8, true},
        Case{"over an older one, 8 decoders, from the file", true, 8, true}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "main");
    if (c.older)
      for (int i = 0; i < 24; i += 3) WriteHost(root_ / "main" / name(i), "older");
    const std::map<std::string, std::string> before = StateOf(root_ / "main");
    for (int64_t n = 1;; ++n) {
      EkInstallJournal journal;
      if (c.fromFile) journal.KeepOnDisk(journalFile);
      ekos::FailWriteStep(n);
      const std::string error = run(c.decoders, journal);
      const int64_t steps = ekos::WriteSteps();
      ekos::FailWriteStep(0);
      if (error == "(no exception)") {
        ASSERT_LT(steps, n) << "a failed step " << n << " was passed over";
        journal.Commit();
        break;
      }
      if (c.fromFile) {
        // What a kill now would leave: notes still in the file's buffer are lost.
        const std::string written = ReadHost(root_ / "run.journal");
        journal.StopKeepingOnDisk();
        WriteHost(root_ / "run.journal", written);
        EkInstallJournal::Recover(journalFile);
      } else {
        journal.Undo();
      }
      ASSERT_EQ(StateOf(root_ / "main"), before) << "step " << n << ": " << error;
      ASSERT_LT(n, 1000);
    }
    for (int i = 0; i < 24; ++i) {
      EXPECT_EQ(ReadHost(root_ / "main" / name(i)), ReadHost(root_ / "src/bin" / name(i))) << name(i);
      EXPECT_EQ(fs::status(root_ / "main" / name(i)).permissions() == fs::perms::owner_all, i % 5 == 0) << name(i);
    }
  }

  Pack(R"(<install name="t"><files destination="main" path="bin" enabled="1"><dir name="d0" op="create">)"
       R"(<file name="f1.txt" op="create" mode="444"/></dir></files><files destination="main" path="bin" enabled="1">)"
       R"(<dir name="d0" op="create"><file name="f1.txt" op="create"/></dir></files></install>)");
  for (int32_t decoders : {0, 8}) {
    SCOPED_TRACE(decoders);
    fs::remove_all(root_ / "main");
    EkInstallJournal journal;
    EXPECT_NE(run(decoders, journal).find("could not be created. Make sure there is no write-protected file"),
              std::string::npos);
    journal.Undo();
    EXPECT_FALSE(fs::exists(root_ / "main"));
  }
}

// What a run makes has its mode whatever the umask of the user who runs it:
// its folders 0755, each file the mode ekpack recorded from its source or the
// one the definition gives, in turn and unpacked ahead alike, and the journal
// kept on disk 0644. No other user may write any of it.
TEST_F(InstallOperationsTest, WhatARunMakesHasItsModeWhateverTheUmask) {
  fs::create_directories(root_ / "src/bin/d");
  WriteHost(root_ / "src/bin/d/plain.txt", "plain");
  WriteHost(root_ / "src/bin/d/shared.txt", "shared");
  WriteHost(root_ / "src/bin/d/run.sh", "run");
  WriteHost(root_ / "src/bin/d/given.sh", "given");
  fs::permissions(root_ / "src/bin/d/plain.txt", static_cast<fs::perms>(0644));
  fs::permissions(root_ / "src/bin/d/shared.txt", static_cast<fs::perms>(0666));
  fs::permissions(root_ / "src/bin/d/run.sh", static_cast<fs::perms>(0775));
  Pack(R"(<install name="t"><files destination="main/deep" path="bin" enabled="1" createpath="1">)"
       R"(<dir name="d" op="create"><file name="plain.txt" op="create"/><file name="shared.txt" op="create"/>)"
       R"(<file name="run.sh" op="create"/><file name="given.sh" op="create" mode="750"/></dir></files></install>)");
  const EkString journalFile = L(root_ / "run.journal");
  for (const mode_t mask : {077, 000, 022})
    for (const int32_t decoders : {0, 8}) {
      SCOPED_TRACE("umask " + std::to_string(mask) + ", " + std::to_string(decoders) + " decoders");
      fs::remove_all(root_ / "main");
      const mode_t saved = ::umask(mask);
      EkInstallJournal journal;
      journal.KeepOnDisk(journalFile);
      EkInstallOperations ops;
      ops.SetDecoderCount(decoders);
      ops.SetJournal(&journal);
      const std::string error = EkTest::MessageOf(
          [&] { ops.Run(library_.get(), library_.get(), &info_, &file_, &fileBar_, &totalBar_, false); });
      ::umask(saved);
      ASSERT_EQ(error, "(no exception)");
      struct Case {
        const char* path;
        unsigned mode;
      } cases[] = {{"run.journal", 0644},
                   {"main", 0755},
                   {"main/deep", 0755},
                   {"main/deep/d", 0755},
                   {"main/deep/d/plain.txt", 0644},
                   {"main/deep/d/shared.txt", 0644},
                   {"main/deep/d/run.sh", 0755},
                   {"main/deep/d/given.sh", 0750}};
      for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(static_cast<unsigned>(fs::status(root_ / c.path).permissions()), c.mode);
      }
      journal.StopKeepingOnDisk();
      journal.Commit();
      fs::remove(root_ / "run.journal");
    }
}
