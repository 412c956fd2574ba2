// The setup application's run modes in process: the runners and the windows of
// the run operation are replaced by recorders, the program file and what lies
// beside it are fixtures in a scratch system.
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "controls/ek_control.h"
#include "core/ek_startup.h"
#include "controls/ek_xml_loader.h"
#include "installer/engine/ek_exit_status.h"
#include "installer/engine/ek_sfx.h"
#include "os/ek_os_fault.h"
#include "os/ek_os_module.h"
#include "platform/ek_clipboard_system.h"
#include "setup/ek_setup_application.h"
#include "setup/ek_setup_startup.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"
#include "streams/ek_stream.h"
#include "tests/common/ek_test_window_host.h"
#include "tests/setup/harness/setup_harness.h"
#include "tests/support/ek_test_windows_host.h"
#include "tests/setup/setup_globals.h"
#include "raster/ek_window_system.h"
#include "window/ek_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A mirror list (installer/update/ek_downloader.h), plain XML; its MD5 is
// 32BA682DA5E6461CFA1CFD78C17DC89F.
const char kMirrorList[] = "<list ID=\"tiny\"><Mirror>http://127.0.0.1:9/</Mirror></list>";

// Program files are longer than the payload trailer.
const std::string kProgram = "program image " + std::string(64, '.');

using EkTest::ReadHost;
using EkTest::WriteHost;

// Stands in for the progress window and writes what it is told into the test's own vector. The app
// destroys the object during the run, so the record has to live outside it; the vector is not
// owned and must outlive every run.
class RecordedProgress : public EkSetupProgress {
 public:
  explicit RecordedProgress(std::vector<double>* positions) : positions_(positions) {}
  void SetPosition(double value) override { positions_->push_back(value); }
  // -1 marks the end of the window. Real positions are byte counts from 0 up, so the mark cannot
  // be mistaken for one.
  void DestroyWindowTree() override { positions_->push_back(-1); }

 private:
  std::vector<double>* positions_;
};

// Drives EkSetupApplication through Run() and reads afterwards what the recorders noted. The
// recorders write into members of the fixture, not of the app, so their contents survive NewApp();
// a test that runs several cases clears the vectors it compares.
class SetupApplicationTest : public EkTest::WindowHostTest {
 protected:
  void SetUp() override {
    EkTest::SetupGlobals();  // the built-in skin of the module's "Default" style
    WindowHostTest::SetUp();
    sandbox.emplace();
    WriteHost(sandbox->Host("dist/setup.exe"), kProgram);
    NewApp();
  }

  // A fresh module (the old one goes first, with its windows manager).
  void NewApp() {
    app.reset();
    app = std::make_unique<EkSetupApplication>();
    // Logical() gives a path as the program sees it, Host() the same place for std::filesystem and
    // the test's own reads and writes. The two are not interchangeable.
    app->filePath = sandbox->Logical("dist/setup.exe");
    EkTest::GiveBuiltInResources(*app);
    // The recorders belong to this one app. NewApp() therefore discards whatever a test put in
    // their place, and a test's own runner has to be set after it.
    EkSetupRunners& r = app->runners;
    r.runSetupWizard = [this](EkSetupApplication&) { calls.push_back("wizard"); };
    r.findInstalledProduct = [this](EkSetupApplication&) { calls.push_back("findInstalledProduct"); };
    r.showUpdateSearch = [this](const EkString& directory) {
      calls.push_back("updateSearch");
      folders.push_back(directory.Utf8());
    };
    r.runUninstaller = [this](const EkString& directory) {
      calls.push_back("uninstaller");
      folders.push_back(directory.Utf8());
    };
    r.runDownloader = [this](EkSetupApplication&, EkStream& source) {
      // The position is noted so that a test can see the downloader gets the stream from its
      // beginning, although the run has already read from it.
      calls.push_back("downloader at " + std::to_string(source.GetPosition()));
    };
    r.sleepMs = [this](uint32_t ms) { sleeps.push_back(ms); };
    app->ui.showError = [this](const EkString& text) { errors.push_back(text.Utf8()); };
    app->ui.askQuestion = [this](const EkString& text) {
      questions.push_back(text.Utf8());
      // Read when the question comes, not when the app is made, so a test may change answerYes at
      // any time before Run().
      return answerYes;
    };
    app->ui.askText = [this](const EkString& prompt, const EkString& text) {
      texts.push_back(prompt.Utf8() + "|" + text.Utf8());
    };
    app->ui.openProgress = [this](const EkString& line, double maximum) {
      progressLines.push_back(line.Utf8());
      ranges.push_back(maximum);
      // Each window gets its own object but all share one vector, so the positions of several runs
      // follow one another, each run closed by its -1.
      return std::make_unique<RecordedProgress>(&positions);
    };
  }

  void TearDown() override {
    // The module goes before the sandbox, whose files it may still hold open, and its end must
    // take the windows manager with it even where the run kept the manager.
    app.reset();
    EXPECT_EQ(EkWindows::Instance(), nullptr);
    sandbox.reset();
    WindowHostTest::TearDown();
  }

  // Takes the words without the program's path. The old arguments are cleared first, so one app
  // can be run more than once.
  int32_t Run(std::vector<std::string> words) {
    app->arguments.Clear();
    for (const std::string& w : words) app->arguments.Add(EkString::FromUtf8(w));
    return app->Run();
  }

  // Optional so that SetUp() and TearDown() decide when the scratch system begins and ends, rather
  // than the fixture's constructor and destructor.
  std::optional<EkTest::SetupSandbox> sandbox;
  std::unique_ptr<EkSetupApplication> app;
  std::vector<std::string> calls, folders, errors, questions, texts, progressLines;
  std::vector<double> ranges, positions;
  std::vector<uint32_t> sleeps;
  bool answerYes = true;
};

// ---- Checksum tool

TEST_F(SetupApplicationTest, Md5WordInAnyCaseHashesTheNamedFileBeforeAnythingElse) {
  for (const char* word : {"md5", "MD5", "Md5"}) {
    SCOPED_TRACE(word);
    texts.clear();
    WriteHost(sandbox->Host("work/empty.bin"), "");
    // One byte longer than what replaces it: 34 bytes against 32 digits and a line end. Written
    // over without being cut, the file would keep a stray last byte and the comparison below would
    // fail.
    WriteHost(sandbox->Host("work/empty.bin.md5"), "an older and longer checksum file\n");
    EkFileSystem::SetCurrentDirectory(sandbox->Logical("work"));
    EXPECT_EQ(Run({word, "empty.bin"}), 0);
    // The well-known MD5 of empty input, so an empty file is hashed like any other and not
    // refused.
    EXPECT_EQ(ReadHost(sandbox->Host("work/empty.bin.md5")), "D41D8CD98F00B204E9800998ECF8427E\n");
    EXPECT_EQ(texts, std::vector<std::string>{"Resulting MD5 hash is|D41D8CD98F00B204E9800998ECF8427E"});
    EXPECT_EQ(EkClipboard::GetText().Utf8(), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(EkFileSystem::CurrentDirectory(), sandbox->Logical("work")) << "the directory stays";
    // The loop clears texts but not the progress records, hence back(): the entries of the latest
    // run are the last ones.
    EXPECT_EQ(progressLines.back(), "Generating MD5...");
    // An empty file still gets a maximum of 1, not 0, so the progress range is never empty.
    EXPECT_EQ(ranges.back(), 1);
    EXPECT_EQ(positions.back(), -1) << "the progress window is gone before the prompt";
    EXPECT_NE(EkWindows::Instance(), nullptr) << "kept for the module's end";
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(errors.empty());
}

TEST_F(SetupApplicationTest, Md5WithoutFileNameHashesSetupDatOfTheStartDirectory) {
  WriteHost(sandbox->Host("dist/setup.dat"), "not this one");
  // Both folders hold a "setup.dat" with different contents, so the hash tells which was taken.
  // "abc" in the start directory gives 9001...7F72, the published test value.
  WriteHost(sandbox->Host("work/setup.dat"), "abc");
  EkFileSystem::SetCurrentDirectory(sandbox->Logical("work"));
  EXPECT_EQ(Run({"md5"}), 0);
  EXPECT_EQ(ReadHost(sandbox->Host("work/setup.dat.md5")), "900150983CD24FB0D6963F7D28E17F72\n");
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host("dist/setup.dat.md5")));
}

TEST_F(SetupApplicationTest, Md5FailuresAreShownAndWriteNothing) {
  EkFileSystem::SetCurrentDirectory(sandbox->Logical("dist"));
  // A failure is told to the user but does not change the exit code, which stays 0.
  EXPECT_EQ(Run({"md5", "missing.bin"}), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "File \"missing.bin\" could not be open. Make sure it exists.");
  EXPECT_FALSE(std::filesystem::exists(sandbox->Host("dist/missing.bin.md5")));
  EXPECT_TRUE(texts.empty());

  // A checksum file that cannot be replaced (a folder in its place).
  WriteHost(sandbox->Host("dist/data.bin"), "abc");
  std::filesystem::create_directories(sandbox->Host("dist/data.bin.md5"));
  errors.clear();
  EXPECT_EQ(Run({"md5", "data.bin"}), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "File \"data.bin.md5\" could not be created. Make sure there is no write-protected file already existing.");
  EXPECT_TRUE(texts.empty());
}

// ---- Checksum test of "setup.dat"

TEST_F(SetupApplicationTest, SetupDatChecksumAsksOnlyOnMismatch) {
  // The stored text is compared without regard to case or line end, but a blank before the line
  // end counts as a difference. An empty or absent checksum file asks nothing, so a package
  // without one still starts.
  struct Case {
    const char* md5;  // null: no checksum file
    bool asked;
  } cases[] = {
      {"32ba682da5e6461cfa1cfd78c17dc89f\r\n", false},
      {"32BA682DA5E6461CFA1CFD78C17DC89F\n", false},
      {"32BA682DA5E6461CFA1CFD78C17DC89F \n", true},
      {"00000000000000000000000000000000", true},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.md5 != nullptr ? c.md5 : "(none)");
    questions.clear();
    calls.clear();
    WriteHost(sandbox->Host("dist/setup.dat"), kMirrorList);
    // Takes away the file of the round before, which the null case would otherwise find. It has to
    // come before the write below; removing a file that is not there is no error.
    std::filesystem::remove(sandbox->Host("dist/setup.dat.md5"));
    if (c.md5 != nullptr) WriteHost(sandbox->Host("dist/setup.dat.md5"), c.md5);
    NewApp();
    // answerYes is true here, so even a mismatch goes on and ends with 0. The table tells the
    // cases apart by the number of questions alone.
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(questions.size(), c.asked ? 1u : 0u);
    EXPECT_EQ(calls, std::vector<std::string>{"downloader at 0"}) << "a mirror list is no library";
  }
}

TEST_F(SetupApplicationTest, DeclinedChecksumEndsWithMinusOneAndOpensNoLibrary) {
  WriteHost(sandbox->Host("dist/setup.dat"), "abc");
  // A single digit can never equal a hash of 32, so the question is certain to come.
  WriteHost(sandbox->Host("dist/setup.dat.md5"), "0\n");
  answerYes = false;
  EXPECT_EQ(Run({}), -1);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0],
            "We are very sorry, but the installer is corrupt. It is strongly recommended to download it again.\n\n"
            "Do you want to try to install the software anyway?");
  EXPECT_TRUE(calls.empty());
  // The question is settled before the library is opened, so after a refusal the app holds no open
  // file.
  EXPECT_FALSE(app->setupDatFile.IsOpen());
  EXPECT_NE(EkWindows::Instance(), nullptr) << "kept for the module's end";
}

TEST_F(SetupApplicationTest, SetupDatIsHashedInBlocksOfOneMebibyte) {
  const int64_t size = 3670016;  // 3.5 MiB
  std::string bytes(static_cast<size_t>(size), '\0');
  // A changing pattern instead of zeros; the cast keeps the low eight bits of i * 7.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  WriteHost(sandbox->Host("dist/setup.dat"), bytes);
  WriteHost(sandbox->Host("dist/setup.dat.md5"), "0\n");
  answerYes = false;
  EXPECT_EQ(Run({}), -1);
  EXPECT_EQ(progressLines, std::vector<std::string>{"Checking installer integrity..."});
  // The range is the file's size in bytes, so the positions below are byte counts too.
  EXPECT_EQ(ranges, std::vector<double>{3670016});
  // The position is the total after each block: three whole blocks of 1048576 reach 3145728, the
  // remaining 524288 bytes reach 3670016, and -1 is the window's end.
  EXPECT_EQ(positions, (std::vector<double>{1048576, 2097152, 3145728, 3670016, -1}));
}

// The real checksum windows: a close request while one shows changes nothing,
// and no quit message waits for the dialog that follows.
class ClosedAtOnce : public EkSetupProgress {
 public:
  // Takes over the real window and asks it to close at once. The cast is needed because the native
  // handle is looked up by control, while the app knows the window just as an EkSetupProgress.
  explicit ClosedAtOnce(std::unique_ptr<EkSetupProgress> real) : real_(std::move(real)) {
    auto* window = dynamic_cast<EkControl*>(real_.get());
    EkWindowSystem* system = EkWindows::Instance()->GetWindowSystem();
    native_ = system->GetNativeHandle(window);
    // Posted, not sent: the request waits in the queue until the window handles its messages,
    // which puts it in the middle of the hashing.
    ekos::PostMessage(native_, ekos::WM_CLOSE, 0, 0);
  }
  void SetPosition(double value) override {
    real_->SetPosition(value);
    // Looked at after the real call, so a close carried out during that call is seen. Once false
    // the flag stays false.
    stillShown = stillShown && ekos::IsWindowVisible(native_);
  }
  void DestroyWindowTree() override {
    // Looked at before the real call, since afterwards the window is rightly gone.
    stillShown = stillShown && ekos::IsWindowVisible(native_);
    real_->DestroyWindowTree();
  }
  // Static because the app destroys the wrappers during the run, and because one flag serves the
  // windows of both runs.
  static inline bool stillShown = true;

 private:
  std::unique_ptr<EkSetupProgress> real_;
  ekos::Handle native_ = nullptr;
};

TEST_F(SetupApplicationTest, ChecksumWindowsIgnoreCloseRequestsAndLeaveNoQuitBehind) {
  EkTest::EkInstalledWindowsHost host;  // as the program installs it
  const EkSetupUi real = EkDefaultSetupUi();
  // This and the functions below refer to locals of the test, while the app lives until
  // TearDown(); no run may follow the end of the test's body.
  app->ui.openProgress = [&](const EkString& line, double maximum) {
    progressLines.push_back(line.Utf8());
    return std::make_unique<ClosedAtOnce>(real.openProgress(line, maximum));
  };
  bool quitPending = false;
  // Asked at the moment the dialog would open: a quit message left by the progress window would
  // end that dialog at once. The |= keeps a finding from either run.
  app->ui.askText = [&](const EkString&, const EkString&) { quitPending |= ekos::script::IsQuitPending(); };
  app->ui.askQuestion = [&](const EkString&) {
    quitPending |= ekos::script::IsQuitPending();
    return false;
  };
  WriteHost(sandbox->Host("dist/data.bin"), std::string(3000000, 'x'));
  EkFileSystem::SetCurrentDirectory(sandbox->Logical("dist"));
  EXPECT_EQ(Run({"md5", "data.bin"}), 0);
  // Hashed in blocks of 1048576 this makes three steps, at 1048576, 2097152 and 3000000, so the
  // window has several chances to act on the close request.
  WriteHost(sandbox->Host("dist/setup.dat"), std::string(3000000, 'x'));
  WriteHost(sandbox->Host("dist/setup.dat.md5"), "0\n");
  NewApp();
  // NewApp() has put the recorders back, so the real window and the quit checks are set again for
  // the second run.
  app->ui.openProgress = [&](const EkString& line, double maximum) {
    progressLines.push_back(line.Utf8());
    return std::make_unique<ClosedAtOnce>(real.openProgress(line, maximum));
  };
  app->ui.askQuestion = [&](const EkString&) {
    quitPending |= ekos::script::IsQuitPending();
    return false;
  };
  EXPECT_EQ(Run({}), -1);
  EXPECT_EQ(progressLines, (std::vector<std::string>{"Generating MD5...", "Checking installer integrity..."}));
  EXPECT_TRUE(ClosedAtOnce::stillShown);
  EXPECT_FALSE(quitPending);
  EXPECT_TRUE(errors.empty());
}

// ---- Modes

class SetupModesTest : public SetupApplicationTest {
 protected:
  // The program with a small library as its payload.
  void MakePayloadProgram(const std::string& extra = {}) {
    // The library holds one file. What is passed as extra goes into the definition as XML, which
    // is how a test turns the payload into an update package.
    const std::string library = sandbox->BuildLibrary(EkTest::SmallDefinition(extra), {{"readme.txt", "hello"}});
    WriteHost(sandbox->Host("build/program"), kProgram);
    sandbox->PackProgram(sandbox->Host("build/program"), library);
  }
};

TEST_F(SetupModesTest, PayloadMakesTheInstallerEvenBesideAState) {
  MakePayloadProgram();
  // The state file and the word "update" would each point to maintenance; the payload has to win
  // over both.
  WriteHost(sandbox->Host("dist/setup.state"), "<state/>");
  EXPECT_EQ(Run({"update"}), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"wizard"});
  EXPECT_EQ(EkWindows::Instance(), nullptr) << "deleted at the common end";
  EXPECT_EQ(app->payloadStream, nullptr);
}

TEST_F(SetupModesTest, MaintenanceWordsChooseTheMode) {
  // A known word decides first: "update" searches even when the program is called updatesetup.exe.
  // The copy is made for the word "UpdateSetup", or for a program of that name given another word
  // such as "x". With no word, or an unknown one under another name, it is the uninstaller, the
  // one mode here that does not keep the windows manager. Case does not matter.
  struct Case {
    const char* programName;
    std::vector<std::string> words;
    const char* mode;
    bool windowsManagerKept;
  } cases[] = {
      {"setup.exe", {"UPDATE"}, "updateSearch", true},
      {"setup.exe", {"update"}, "updateSearch", true},
      {"setup.exe", {"uninstall"}, "uninstaller", false},
      {"setup.exe", {"x"}, "uninstaller", false},
      {"setup.exe", {}, "uninstaller", false},
      {"setup.exe", {"UpdateSetup"}, "copy", true},
      {"UpdateSetup.exe", {"x"}, "copy", true},
      {"UpdateSetup.exe", {}, "uninstaller", false},
      {"updatesetup.exe", {"Update"}, "updateSearch", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.programName) + " " + (c.words.empty() ? "" : c.words[0]));
    calls.clear();
    folders.clear();
    // The folder starts anew each round; otherwise a setup.exe copied in one round would still be
    // there in the next and satisfy the check by itself.
    std::filesystem::remove_all(sandbox->Host("maint"));
    WriteHost(sandbox->Host("maint/setup.state"), "<state/>");
    WriteHost(sandbox->Host(std::string("maint/") + c.programName), kProgram);
    NewApp();
    app->filePath = sandbox->Logical(std::string("maint/") + c.programName);
    EXPECT_EQ(Run(c.words), 0);
    if (std::string(c.mode) == "copy") {
      EXPECT_TRUE(calls.empty());
      // For the row that starts setup.exe itself with "UpdateSetup" the target held these bytes
      // beforehand, so there it shows that the program is left intact.
      EXPECT_EQ(ReadHost(sandbox->Host("maint/setup.exe")), kProgram);
    } else {
      EXPECT_EQ(calls, std::vector<std::string>{c.mode});
      // The installation folder by absolute path, not the current directory's name for it.
      EXPECT_EQ(folders, std::vector<std::string>{sandbox->Logical("maint").Utf8()});
    }
    EXPECT_EQ(EkWindows::Instance() != nullptr, c.windowsManagerKept);
    // These modes move into the program's folder, unlike the checksum tool, which stays where it
    // was started.
    EXPECT_EQ(EkFileSystem::CurrentDirectory(), sandbox->Logical("maint"));
    EXPECT_TRUE(errors.empty());
  }
}

TEST_F(SetupModesTest, EntryPathAloneCountsAsNoWord) {
  // The module's own path as the single argument counts as nothing. With "x" behind it both
  // remain, so Count() is 2 and the path still stands first.
  app->arguments.Add(EkString::FromUtf8(ekos::ModuleFilePath()));
  EXPECT_TRUE(app->Words().IsEmpty());
  app->arguments.Add("x");
  EXPECT_EQ(app->Words().Count(), 2);
}

TEST_F(SetupModesTest, CopyLoopReplacesTheUninstallerWholeAndExecutable) {
  WriteHost(sandbox->Host("dist/setup.state"), "<state/>");
  // Far longer than the 78 bytes of kProgram, so a copy written over it without cutting would
  // leave old bytes behind the new ones.
  WriteHost(sandbox->Host("dist/setup.exe"), std::string(100000, 'o'));
  WriteHost(sandbox->Host("dist/updatesetup.exe"), kProgram);
  app->filePath = sandbox->Logical("dist/updatesetup.exe");
  EXPECT_EQ(Run({"x"}), 0);
  EXPECT_EQ(ReadHost(sandbox->Host("dist/setup.exe")), kProgram);
  const auto perms = std::filesystem::status(sandbox->Host("dist/setup.exe")).permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  // The first attempt succeeded; the wait belongs to a failed attempt and does not come before the
  // first.
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(SetupModesTest, CopyLoopGivesUpSilentlyAfterEveryAttemptSlept) {
  WriteHost(sandbox->Host("dist/setup.state"), "<state/>");
  WriteHost(sandbox->Host("dist/updatesetup.exe"), kProgram);
  // A non-empty folder in the target's place: no attempt can replace it.
  std::filesystem::remove(sandbox->Host("dist/setup.exe"));
  WriteHost(sandbox->Host("dist/setup.exe/keep"), "old");
  app->filePath = sandbox->Logical("dist/updatesetup.exe");
  EXPECT_EQ(Run({"x"}), 0);
  // The default number of attempts, with a wait after the last one too. At 1000 ms each that is
  // 10000 seconds, about two and three quarter hours, which is why the recorder stands in for the
  // real sleep.
  EXPECT_EQ(sleeps.size(), 10000u);
  EXPECT_EQ(sleeps.front(), 1000u);
  EXPECT_EQ(sleeps.back(), 1000u);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(ReadHost(sandbox->Host("dist/setup.exe/keep")), "old");
}

TEST_F(SetupModesTest, FailedCopyAttemptsLeaveTheOldUninstaller) {
  WriteHost(sandbox->Host("dist/setup.state"), "<state/>");
  WriteHost(sandbox->Host("dist/setup.exe"), "old uninstaller");
  WriteHost(sandbox->Host("dist/updatesetup.exe"), kProgram);
  app->filePath = sandbox->Logical("dist/updatesetup.exe");
  // One attempt for each of the three steps at which a write can fail.
  app->runners.copyAttempts = 3;
  // Attempt n fails at its nth write step: creating, writing, closing.
  ekos::FailWriteStep(1);
  app->runners.sleepMs = [this](uint32_t ms) {
    sleeps.push_back(ms);
    // Runs between attempts and arms the next failure: after the first wait step 2, after the
    // second step 3. The third wait arms step 4, which no attempt is left to meet.
    ekos::FailWriteStep(static_cast<int64_t>(sleeps.size()) + 1);
  };
  EXPECT_EQ(Run({"x"}), 0);
  // Disarms the step 4 still waiting, which could otherwise strike a later write in this process.
  ekos::FailWriteStep(0);
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{1000, 1000, 1000}));
  EXPECT_EQ(ReadHost(sandbox->Host("dist/setup.exe")), "old uninstaller");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(sandbox->Host("dist")))
    names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order. The exact list also shows that no half-written helper
  // file stays behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"setup.exe", "setup.state", "updatesetup.exe"}));
}

// ---- Library paths

TEST_F(SetupModesTest, UpdatePackageGoesToTheProductSearchOnly) {
  MakePayloadProgram("<updateinformation name=\"Tiny 1.1\"/>\n");
  app->runners.findInstalledProduct = [this](EkSetupApplication& a) {
    calls.push_back("findInstalledProduct");
    // The runner reads the package through librarySource, which must be the payload itself. The
    // cast brings both pointers to the same base type for the comparison.
    EXPECT_EQ(a.librarySource, static_cast<EkStream*>(a.payloadStream));
    throw EkException("No installed product was found.");
  };
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"findInstalledProduct"});
  // The search's own text is shown as it stands, without the sentence about a corrupt installer.
  EXPECT_EQ(errors, std::vector<std::string>{"No installed product was found."});
}

// Only a mirror list reaches the downloader; any other payload or "setup.dat"
// that cannot be installed is a damaged installer.
TEST_F(SetupModesTest, OnlyAMirrorListReachesTheDownloader) {
  std::string noise(5000, '\0');
  // Computed rather than drawn at random, so the bytes are the same on every run.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  const char* const corrupt = "The installer is corrupt, please download it again.";
  struct Case {
    const char* what;
    std::string setupDat;  // empty: the program's payload is a small library
    bool wizardFails;
    std::vector<std::string> calls;
    std::string error;  // empty: none
  } cases[] = {
      {"mirror list", kMirrorList, false, {"downloader at 0"}, ""},
      {"random bytes", noise, false, {}, corrupt},
      {"XML without an ID", "<x/>", false, {}, corrupt},
      {"XML with an ID and no mirror", "<list ID=\"tiny\"/>", false, {}, corrupt},
      {"a definition as plain XML", EkTest::SmallDefinition(""), false, {}, corrupt},
      {"a library whose wizard fails", "", true, {"wizard"}, std::string(corrupt) + "\n\nThe definition is wrong."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(sandbox->Host("dist/setup.dat"));
    // Puts back a program without payload. Left from an earlier round, a payload would be taken in
    // place of the "setup.dat" under test.
    WriteHost(sandbox->Host("dist/setup.exe"), kProgram);
    if (c.setupDat.empty())
      MakePayloadProgram();
    else
      WriteHost(sandbox->Host("dist/setup.dat"), c.setupDat);
    NewApp();
    if (c.wizardFails)
      app->runners.runSetupWizard = [this](EkSetupApplication& a) {
        calls.push_back("wizard");
        // Leaves the library away from its start, as a wizard that had begun to read would, so
        // handling the failure cannot count on position 0.
        a.librarySource->Seek(100, 0);
        throw EkException("The definition is wrong.");
      };
    calls.clear();
    errors.clear();
    // The noted status is kept outside the app and NewApp() does not clear it, so each round
    // starts it afresh.
    EkResetExitStatus();
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    // Run() returns 0 for damage as well; the noted status is what tells a damaged installer from
    // a finished run.
    EXPECT_EQ(EkNotedExitStatus(), c.error.empty() ? EkExitStatus::kDone : EkExitStatus::kDamaged);
  }
}

TEST_F(SetupModesTest, NothingBesideTheProgramIsNoDefinitionAndAFailingModeTheCorruptInstaller) {
  // No payload, no "setup.state", no "setup.dat": an uninstaller whose
  // installation never wrote its state, or a program without its library.
  EkResetExitStatus();
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"Sorry. The software definition file has not been found.\n\nNeither "
                                             "\"setup.state\" (an installation) nor \"setup.dat\" (an installer's "
                                             "library) is beside the program."});
  // Failed, not damaged: a missing definition is kept apart from one that is there but cannot be
  // used.
  EXPECT_EQ(EkNotedExitStatus(), EkExitStatus::kFailed);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(EkWindows::Instance(), nullptr);

  // A failing mode window: the same message, never its own text.
  NewApp();
  errors.clear();
  WriteHost(sandbox->Host("dist/setup.state"), "<state/>");
  app->runners.runUninstaller = [](const EkString&) { throw EkException("Cannot read the installation state."); };
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"The installer is corrupt, please download it again."});
  EXPECT_EQ(EkWindows::Instance(), nullptr);

  // A program file that cannot be read.
  NewApp();
  errors.clear();
  // "setup.state" still lies in the folder from the step before, so it is the unreadable program
  // file and not a missing definition that ends this run.
  app->filePath = sandbox->Logical("dist/gone.exe");
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"The installer is corrupt, please download it again."});
}

TEST_F(SetupModesTest, AFailedUpdateSearchSaysWhyAndIsNoCorruptInstaller) {
  WriteHost(sandbox->Host("dist/setup.state"), "<state/>");
  app->runners.showUpdateSearch = [](const EkString&) { throw EkException("Could not connect to the update server."); };
  EXPECT_EQ(Run({"update"}), 0);
  // Unlike a failing uninstaller, a failing update search shows the exception's own text, since a
  // server out of reach says nothing about the installer.
  EXPECT_EQ(errors, std::vector<std::string>{"Could not connect to the update server."});
  EXPECT_NE(EkWindows::Instance(), nullptr) << "kept after \"update\"";
}

// ---- The entry

TEST_F(SetupModesTest, ForeignExceptionsOutOfARunnerEndTheProgramWithMinusOne) {
  WriteHost(sandbox->Host("dist/setup.state"), "<state/>");
  // The entry makes its own module through the factory, so the program's path has to come from
  // here and not from a filePath set by the test.
  ekos::SetModuleFilePath(sandbox->Logical("dist/setup.exe").Utf8());
  EkSetModuleFactory([]() -> EkModule* {
    auto* a = new EkSetupApplication();
    // Not an EkException, so the run does not turn it into the corrupt installer's message; it
    // passes through to the entry, which shows one box and returns -1.
    a->runners.runUninstaller = [](const EkString&) { throw std::runtime_error("not ours"); };
    return a;
  });
  // Recorded on every host, never shown.
  std::vector<ekos::script::MessageBoxCall> boxes;
  // The hook refers to the local vector, so it is taken out again below before the vector ends.
  ekos::script::SetMessageBoxHook([&](const ekos::script::MessageBoxCall& box) {
    boxes.push_back(box);
    return ekos::IDOK;
  });
  const char* argv[] = {"setup.exe", "uninstall"};
  EXPECT_EQ(EkWinMain(nullptr, 2, argv), -1);
  ekos::script::SetMessageBoxHook(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(EkString(boxes[0].text.c_str()).Utf8(), "Fatal exception occured. Please contact the developer.");
  // The factory and the module path hold for the whole process; both are put back so that later
  // tests do not meet them.
  EkSetModuleFactory(nullptr);
  ekos::SetModuleFilePath("");
  // The entry leaves the module to the process's end; this test ends it.
  DeleteModuleInstance();
}

// ---- Start-up

TEST(SetupStartupTest, StepsCoverEverySlotAndTheWidgetsTable) {
  std::vector<int32_t> slots;
  // Neighbouring steps of one slot count once: 1, 1, 2 becomes 1, 2. A slot that comes back later
  // is kept, as in 1, 2, 1, so the comparison checks the order as well as the gaps.
  for (EkStartupSlot s : EkTest::SetupGlobals().Started())
    if (slots.empty() || slots.back() != static_cast<int32_t>(s)) slots.push_back(static_cast<int32_t>(s));
  EXPECT_EQ(slots, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // The creators are looked up by element name, so an element missing from the table would show up
  // here by name and not first in a skin or page that uses it.
  for (const char* element : {"button", "repeaterbutton", "checkbox", "tabset", "progressbar", "scrollbar", "tracker",
                              "rotator", "zoomer", "splitter", "switcher"}) {
    EkXmlItem item(nullptr, element);
    EXPECT_NE(EkControl::EkXmlLoader::FindCreator(item), nullptr) << element;
  }
}

}  // namespace
