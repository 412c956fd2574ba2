// The installer program's exit status through the real packed program: the
// sample walked into every outcome (installer, uninstaller, update tool), and
// the README's table against the code's.
#include "installer/engine/ek_exit_status.h"
#include "installer/engine/ek_install_journal.h"
#include "core/ek_bytes.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_hash_stream.h"
#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"
#include "tests/setup/harness/setup_harness.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using EkTest::ProgramRun;
using EkTest::RunProgram;

const std::string kMain = "opt/Example Audio/Sample Synth";

int Code(EkExitStatus status) { return static_cast<int>(status); }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Under the sanitizers a run with few files may end in the runtime's own
// report: its check of an object's type reads the object through a pipe, and
// with no file left for one it takes the object for a bad one. Such an end,
// at whatever point the files ran out, says nothing of the program.
bool EndedBySanitizerWithoutFiles(const EkTest::ProgramResult& r) {
  return kSanitized && r.err.find("note: object has invalid vptr\n<memory cannot be printed>") != std::string::npos;
}

// The sample's wizard pages in order, with the steps that leave each forward.
struct Stage {
  const char* page;
  const char* forward;
};
const Stage kStages[] = {{"onstart", "click Next"},
                         {"licence", "click licenceagree\nclick Next"},
                         {"configuration", "click full\nclick Next"},
                         {"components", "click Next"},
                         {"directories", "click Next"}};

// The walk up to the page of stage n, shown.
std::string WalkTo(size_t n) {
  std::string walk;
  for (size_t i = 0; i < n; ++i) walk += std::string("page ") + kStages[i].page + "\n" + kStages[i].forward + "\n";
  return walk + "page " + kStages[n].page + "\n";
}
const std::string kToProcessing = WalkTo(4) + "click Next\n";

// The other process's installation of the sample: its run lock, held.
struct HeldLock {
  EkRunLock lock;
  HeldLock() {
    EkXmlItem definition;
    definition.SetAttribute("name", "Sample Synth");
    definition.SetAttribute("installationname", "Sample Synth 1");
    lock.Acquire(definition);
  }
  ~HeldLock() { lock.Release(); }
};

// A full disk under the product folder: a tmpfs too small for the product
// (root), else a folder the program may not write.
class FullDestination {
 public:
  explicit FullDestination(const std::string& folder) : folder_(folder) {
    std::filesystem::create_directories(folder);
    if (geteuid() == 0 && mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0) {
      mounted_ = true;
      // Filled to its last page: the product's first file finds no room.
      EkTest::WriteHost(folder + "/filler", std::string(60 * 1024, 'f'));
    } else {
      std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
  }
  ~FullDestination() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  FullDestination(const FullDestination&) = delete;
  FullDestination& operator=(const FullDestination&) = delete;

 private:
  std::string folder_;
  bool mounted_ = false;
};

class ExitStatusTest : public ::testing::Test {
 protected:
  void SetUp() override { sandbox.emplace(); }

  ProgramRun Walked(const std::string& walk, std::vector<std::string> arguments = {}) {
    ProgramRun run = EkTest::ScriptedRun(*sandbox, walk, std::move(arguments));
    run.environment["EK_NOTE_SERVER"] = "127.0.0.1:9";
    return run;
  }

  // The sample packed (its definition passed through edit first), its
  // library's bytes passed through damage.
  std::string PackSample(const std::function<void(std::string&, EkLargeResourceLibrary&)>& damage = {},
                         const std::function<void(std::string&)>& edit = {}) {
    const std::string program = sandbox->PackSample(EkTest::EksetupPath(), "dist/setup.exe", edit);
    if (!damage) return program;
    const std::string library = sandbox->Host("build/library.dat");
    std::string bytes = EkTest::ReadHost(library);
    {
      EkStdFileStream file(EkPacker::LogicalFromHost(library), EkFileRead);
      EkLargeResourceLibrary index;
      index.Open(&file);
      damage(bytes, index);
    }
    EkTest::WriteHost(sandbox->Host("build/damaged.dat"), bytes);
    return sandbox->PackProgram(EkTest::EksetupPath(), sandbox->Host("build/damaged.dat"));
  }

  std::optional<EkTest::SetupSandbox> sandbox;
};

// One byte inverted ten bytes into the stored entry of the first element so
// named (and, when given, with that "name").
void Invert(std::string& bytes, EkXmlItem& root, const char* element, const char* name = nullptr) {
  EkXmlTreeIterator walk;
  walk.Begin(&root);
  while (EkXmlItem* item = walk.Next())
    if (item->GetName() == EkString(element) && (name == nullptr || item->GetAttribute("name") == EkString(name))) {
      bytes[static_cast<size_t>(item->GetAttribute("filestart").ToInteger(10)) + 10] ^= static_cast<char>(0xFF);
      return;
    }
  ADD_FAILURE() << "no " << element;
}

// The library with its index stored unpacked, without the "md5" of every
// entry (or only of the file so named), and its trailer made to match.
void RemoveChecksums(std::string& bytes, EkLargeResourceLibrary& index, const char* name = nullptr) {
  const uint32_t flags = EkLoadLe32(reinterpret_cast<const uint8_t*>(bytes.data() + bytes.size() - 4));
  EkXmlTreeIterator walk;
  walk.Begin(&index);
  while (EkXmlItem* item = walk.Next())
    if (item->HasAttribute("md5") && (name == nullptr || item->GetAttribute("name") == EkString(name)))
      item->SetAttribute("md5", "gone");
  EkMemoryStream text;
  index.Write(text, true);
  std::string stripped(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Size()));
  const std::string gone = " md5=\"gone\"";
  for (size_t at; (at = stripped.find(gone)) != std::string::npos;) stripped.erase(at, gone.size());
  ASSERT_EQ(stripped.find("gone"), std::string::npos);
  EkMD5Stream md5(0);
  md5.Write(stripped.data(), static_cast<int32_t>(stripped.size()));
  md5.Finish();
  EkMemoryStream digest;
  md5.WriteDigest(digest);
  uint8_t tail[12];
  EkStoreLe32(tail, static_cast<uint32_t>(stripped.size()));
  EkStoreLe32(tail + 4, 0);
  EkStoreLe32(tail + 8, flags & ~2u);  // the index unpacked
  bytes = bytes.substr(0, static_cast<size_t>(index.EntriesEnd())) + stripped +
          std::string(reinterpret_cast<const char*>(digest.Data()), 16) +
          std::string(reinterpret_cast<const char*>(tail), 12);
}

TEST_F(ExitStatusTest, TheInstallerEndsWithTheCodeOfEachOutcome) {
  struct Case {
    std::string name;
    std::string walk;
    EkExitStatus expected;
    std::function<void(std::string&, EkLargeResourceLibrary&)> damage = {};
    std::map<std::string, std::string> environment = {};
    bool fullDisk = false;
    bool otherInstallation = false;
    bool withoutErrorPage = false;  // the definition's <onerror> taken out
  };
  std::vector<Case> cases = {
      {"finished", kToProcessing + "page onsuccess\nclick Exit\n", EkExitStatus::kDone},
      {"full disk", kToProcessing + "answer ok\npage onerror\nclick Exit\n", EkExitStatus::kFailed, {}, {}, true},
      {"damaged licence", "answer ok corrupt\n", EkExitStatus::kDamaged,
       [](std::string& bytes, EkLargeResourceLibrary& index) { Invert(bytes, index, "licence"); }},
      {"damaged file", kToProcessing + "answer ok \"is corrupt\"\npage onerror\nclick Exit\n", EkExitStatus::kDamaged,
       [](std::string& bytes, EkLargeResourceLibrary& index) { Invert(bytes, index, "file", "manual.txt"); }},
      {"no checksums", "answer ok corrupt\n", EkExitStatus::kDamaged,
       [](std::string& bytes, EkLargeResourceLibrary& index) { RemoveChecksums(bytes, index); }},
      {"a file without its checksum", kToProcessing + "answer ok \"is corrupt\"\npage onerror\nclick Exit\n",
       EkExitStatus::kDamaged,
       [](std::string& bytes, EkLargeResourceLibrary& index) { RemoveChecksums(bytes, index, "manual.txt"); }},
      {"another installation",
       kToProcessing + "answer ok \"is running\"\npage onerror\nclick Exit\n",
       EkExitStatus::kBusy,
       {},
       {},
       false,
       true},
      {"walk failed", "page onstart\nclick nosuch\n", EkExitStatus::kWalkFailed},
      {"headless without a walk",
       "",
       EkExitStatus::kNoDisplay,
       {},
       {{"EK_WINDOW_HOST", "headless"}, {"EK_UI_SCRIPT", ""}}},
      {"x11 without a display", "", EkExitStatus::kNoDisplay, {}, {{"EK_WINDOW_HOST", "x11"}, {"DISPLAY", ""}}},
  };
  // Refused with no error page in the definition: the box, then the end.
  Case refused{"another installation, no error page", kToProcessing + "answer ok \"is running\"\n",
               EkExitStatus::kBusy};
  refused.otherInstallation = refused.withoutErrorPage = true;
  cases.push_back(refused);
  for (size_t page = 0; page < std::size(kStages); ++page)
    cases.push_back({std::string("cancelled on ") + kStages[page].page,
                     WalkTo(page) + "key Alt+F4\nanswer yes\npage onabort\nclick Exit\n", EkExitStatus::kCancelled});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox.reset();
    sandbox.emplace();
    const std::string program = PackSample(c.damage, [&c](std::string& definition) {
      if (!c.withoutErrorPage) return;
      const size_t from = definition.find("<onerror>"), to = definition.find("</onerror>");
      ASSERT_NE(to, std::string::npos);
      definition.erase(from, to + std::string("</onerror>").size() - from);
    });
    std::optional<FullDestination> full;
    if (c.fullDisk) full.emplace(sandbox->Host("opt"));
    std::optional<HeldLock> other;
    if (c.otherInstallation) other.emplace();
    ProgramRun run = Walked(c.walk);
    for (const auto& [name, value] : c.environment) run.environment[name] = value;
    if (c.walk.empty()) run.walkScript.clear();
    const EkTest::ProgramResult r = RunProgram(program, run);
    EXPECT_EQ(r.exitCode, Code(c.expected)) << r.err << r.out;
    const bool installed = std::filesystem::exists(sandbox->Host(kMain + "/setup.state"));
    EXPECT_EQ(installed, c.expected == EkExitStatus::kDone);
    // Refused by the other installation's lock before anything was made.
    if (c.otherInstallation) {
      EXPECT_FALSE(std::filesystem::exists(sandbox->Host("opt/Example Audio")));
    }
  }
}

// An installer cut short on its way (anywhere inside its payload or its
// trailer) is damaged, never a program without a payload: --version says the
// payload cannot be read and a run says to download it again, both with 4,
// and nothing is installed. The program as built (cut at its image's end)
// is none.
TEST_F(ExitStatusTest, AnInstallerCutShortIsDamaged) {
  const std::string whole = EkTest::ReadHost(PackSample());
  const size_t image = static_cast<size_t>(std::filesystem::file_size(EkTest::EksetupPath()));
  ASSERT_GT(whole.size(), image + 16);
  const size_t payload = whole.size() - image - 16;
  const size_t cuts[] = {image + 1,       image + 4096,        image + payload / 2, image + payload - 1,
                         image + payload, image + payload + 8, whole.size() - 1};
  const std::string cutProgram = sandbox->Host("dist/cut.exe");
  for (const size_t cut : cuts) {
    SCOPED_TRACE(cut - image);
    EkTest::WriteHost(cutProgram, whole.substr(0, cut));
    std::filesystem::permissions(cutProgram, std::filesystem::perms::owner_all);
    ProgramRun version;
    version.arguments = {"--version"};
    EkTest::ProgramResult r = RunProgram(cutProgram, version);
    EXPECT_EQ(r.exitCode, Code(EkExitStatus::kDamaged)) << r.err << r.out;
    EXPECT_NE(r.out.find("The payload cannot be read: The file is not the program alone"), std::string::npos) << r.out;
    r = RunProgram(cutProgram, Walked("answer ok \"download it again\"\n"));
    EXPECT_EQ(r.exitCode, Code(EkExitStatus::kDamaged)) << r.err << r.out;
    EXPECT_NE(r.out.find("The installer is corrupt, please download it again.\n\nThe file is not the program alone, "
                         "yet no payload ends it: it was cut short or damaged on its way."),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(sandbox->Host("opt/Example Audio")));
  }
  EkTest::WriteHost(cutProgram, whole.substr(0, image));
  std::filesystem::permissions(cutProgram, std::filesystem::perms::owner_all);
  ProgramRun version;
  version.arguments = {"--version"};
  const EkTest::ProgramResult r = RunProgram(cutProgram, version);
  EXPECT_EQ(r.exitCode, Code(EkExitStatus::kDone)) << r.err << r.out;
  EXPECT_EQ(r.out.find("cannot be read"), std::string::npos) << r.out;
}

// Few files may be open: each open the installation needs in turn fails as
// the limit falls (the run lock, its journal, the first product file, the
// program's own file read for the uninstaller), and each ends in a box naming it, the error
// page and the failed status. With room to spare the installation is done
// (the sanitizers' runtime opens files of its own to check memory: at the
// exact limit it fails where the program would not).
TEST_F(ExitStatusTest, TheInstallerNamesTheFileItCouldNotOpen) {
  struct Case {
    int limit;
    std::string box;  // a word of the error box; none when the installation is done
    EkExitStatus expected;
  } cases[] = {
      {4, "locks/sample%20synth%201.lock", EkExitStatus::kFailed},
      {5, "locks/sample%20synth%201.journal", EkExitStatus::kFailed},
      {6, "Synth/readme.txt", EkExitStatus::kFailed},
      {7, "dist/setup.exe", EkExitStatus::kFailed},
      {16, "", EkExitStatus::kDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    sandbox.reset();
    sandbox.emplace();
    const std::string program = PackSample();
    ProgramRun run = Walked(kToProcessing + (c.box.empty() ? "page onsuccess\nclick Exit\n"
                                                           : "answer ok " + c.box + "\npage onerror\nclick Exit\n"));
    run.environment["EK_WINDOW_HOST"] = "headless";
    run.fileLimit = c.limit;
    const EkTest::ProgramResult r = RunProgram(program, run);
    if (EndedBySanitizerWithoutFiles(r)) continue;
    EXPECT_EQ(r.exitCode, Code(c.expected)) << r.err << r.out;
    EXPECT_EQ(std::filesystem::exists(sandbox->Host(kMain + "/setup.state")), c.box.empty());
    // The box says why: the limit, not a write-protected file.
    if (!c.box.empty()) {
      EXPECT_NE(r.out.find("Too many open files"), std::string::npos) << r.err << r.out;
      EXPECT_EQ(r.out.find("write-protected"), std::string::npos) << r.out;
    }
  }
}

// On the X11 host the connection takes the last file the limit leaves: the
// host cannot make its reader's stop and wake-up signals, and the program
// ends at once saying why (it used to run on with a reader it could neither
// wake nor stop).
TEST_F(ExitStatusTest, TheX11HostThatCannotMakeItsSignalsDoesNotStart) {
  const char* host = std::getenv("EK_WINDOW_HOST");
  if (host == nullptr || std::string(host) != "x11") GTEST_SKIP() << "x11 host only";
  ProgramRun run = Walked(WalkTo(0));
  run.fileLimit = 4;
  const EkTest::ProgramResult r = RunProgram(PackSample(), run);
  if (EndedBySanitizerWithoutFiles(r)) return;
  EXPECT_EQ(r.exitCode, Code(EkExitStatus::kNoDisplay)) << r.err << r.out;
  EXPECT_NE(r.err.find("The x11 window host cannot start: Too many open files."), std::string::npos) << r.err;
}

TEST_F(ExitStatusTest, TheUninstallerAndTheUpdateToolEndWithTheCodeOfEachOutcome) {
  const std::string program = PackSample();
  EkTest::ProgramResult r = RunProgram(program, Walked(kToProcessing + "page onsuccess\nclick Exit\n"));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const std::string uninstaller = sandbox->Host(kMain + "/setup.exe");
  const std::string state = sandbox->Host(kMain + "/setup.state");
  // The update server offers one update, or nothing.
  EkTest::ScriptServer server("update_server.py", sandbox->Host("server"));
  ASSERT_NE(server.Port(), 0);
  const std::string offered =
      "<updates><update name=\"Update one\" filename=\"u1.exe\" time=\"2026-12-05 08:00:00\" size=\"1000\"/></updates>";
  std::string installedState = EkTest::ReadHost(state);
  const size_t root = installedState.find("<install ");
  ASSERT_NE(root, std::string::npos) << installedState;
  installedState.insert(root + 9, "updateaddress=\"127.0.0.1:" + std::to_string(server.Port()) + "/upd\" ");
  EkTest::WriteHost(state, installedState);

  struct Case {
    std::string name;
    std::string walk;
    std::vector<std::string> arguments;
    EkExitStatus expected;
    std::string index = {};  // the update server's, when given
    bool otherInstallation = false;
    std::string stateText = {};  // "setup.state" replaced by it, when given
    int fileLimit = 0;           // the program's limit of open files, when given
    bool emptyState = false;     // "setup.state" emptied (its writing cut off)
  };
  const std::vector<Case> cases = {
      {"uninstall cancelled", "window uninstaller\nclick Cancel\n", {}, EkExitStatus::kCancelled},
      {"uninstall beside another installation",
       "window uninstaller\nclick option1\nclick Uninstall\nanswer ok \"is running\"\n",
       {"uninstall"},
       EkExitStatus::kBusy,
       {},
       true},
      {"nothing to update", "answer ok \"No updates\"\n", {"update"}, EkExitStatus::kDone, "<updates/>"},
      {"update cancelled",
       "window updateinstaller\nclick Exit\nanswer yes\n",
       {"update"},
       EkExitStatus::kCancelled,
       offered},
      {"update server unreadable", "answer ok\n", {"update"}, EkExitStatus::kFailed, "not an index"},
      // The state cannot be opened: the box names it and the cause.
      {"uninstall with few files open",
       "answer ok \"Too many open files\"\n",
       {},
       EkExitStatus::kFailed,
       {},
       false,
       {},
       4},
      {"uninstalled",
       "window uninstaller\nclick option1\nclick Uninstall\nanswer ok completed\n",
       {},
       EkExitStatus::kDone},
      {"uninstall without a state", "answer ok \"not been found\"\n", {}, EkExitStatus::kFailed, {}, false, "<install"},
      // An empty state is the installation's damage, not the program's: both
      // tools name it and end with 1.
      {"uninstall with an empty state",
       "answer ok \"the file is empty\"\n",
       {},
       EkExitStatus::kFailed,
       {},
       false,
       {},
       0,
       true},
      {"update with an empty state",
       "answer ok \"the file is empty\"\n",
       {"update"},
       EkExitStatus::kFailed,
       {},
       false,
       {},
       0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.index.empty()) EkTest::WriteHost(sandbox->Host("server/upd/index.xml"), c.index);
    if (!c.stateText.empty()) EkTest::WriteHost(state, c.stateText);
    if (c.emptyState) EkTest::WriteHost(state, "");
    std::optional<HeldLock> other;
    if (c.otherInstallation) other.emplace();
    // An uninstallation takes the program with it: the next case puts it back.
    if (!std::filesystem::exists(uninstaller)) {
      std::filesystem::create_directories(sandbox->Host(kMain));
      std::filesystem::copy_file(EkTest::EksetupPath(), uninstaller);
    }
    ProgramRun run = Walked(c.walk, c.arguments);
    run.directory = sandbox->Host(kMain);
    run.fileLimit = c.fileLimit;
    // The X11 host's connection takes one of the few files before the walk
    // is read: such runs use the headless host.
    if (c.fileLimit > 0) run.environment["EK_WINDOW_HOST"] = "headless";
    r = RunProgram(uninstaller, run);
    if (c.fileLimit > 0 && EndedBySanitizerWithoutFiles(r)) continue;
    EXPECT_EQ(r.exitCode, Code(c.expected)) << r.err << r.out;
    if (c.fileLimit > 0) {
      EXPECT_NE(r.out.find("/setup.state\": Too many open files."), std::string::npos) << r.out;
    }
    // (An emptied state comes after the product was removed: nothing is there.)
    EXPECT_EQ(std::filesystem::exists(sandbox->Host(kMain + "/readme.txt")),
              c.name != "uninstalled" && c.stateText.empty() && !c.emptyState);
    EXPECT_EQ(std::filesystem::exists(uninstaller), c.name != "uninstalled");
  }
}

// The README's exit-status table, row by row: "| code | name | meaning |".
TEST(ExitStatusTable, TheReadmeTableIsTheCodes) {
  std::istringstream readme(EkTest::ReadHost(std::string(EK_SOURCE_DIR) + "/README.md"));
  const std::regex row(R"(^\| (\d+) \| ([^|]+?) \| ([^|]+?) \|$)");
  std::vector<std::pair<int, std::string>> documented;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    if (line == "| exit status | outcome | meaning |") {
      inTable = true;
      continue;
    }
    std::smatch m;
    if (inTable && std::regex_match(line, m, row))
      documented.emplace_back(std::stoi(m[1]), m[2]);
    else if (inTable && !line.starts_with("|"))
      break;
  }
  std::vector<std::pair<int, std::string>> coded;
  for (const EkExitStatusRow& r : kExitStatuses) coded.emplace_back(Code(r.status), r.name);
  EXPECT_EQ(documented, coded);
}

}  // namespace
