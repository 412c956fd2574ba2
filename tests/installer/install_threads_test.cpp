#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_startup.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/engine/ek_install_journal.h"
#include "installer/engine/ek_install_threads.h"
#include "installer/definition/ek_path_macros.h"
#include "installer/engine/ek_registry.h"
#include "installer/engine/ek_sfx.h"
#include "os/ek_os_fault.h"
#include "os/ek_os_files.h"
#include "os/ek_os_lock.h"
#include "os/ek_os_module.h"
#include "os/ek_os_thread.h"
#include "streams/ek_file_stream.h"
#include "tools/packer/ek_packer.h"

#include "tests/common/ek_test_files.h"
#include "tests/common/ek_test_install_hosts.h"
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using EkTest::ReadHost;
using EkTest::WriteHost;

namespace {

using Host = EkTest::InstallHost;
using UHost = EkTest::UninstallHost;

class InstallThreadsTest : public testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::path(ScratchFolder()) / ("ek_threads_" + std::to_string(getpid()));
    fs::remove_all(base_);
    sysroot_ = base_ / "sysroot";
    fs::create_directories(sysroot_);
    setenv("EK_SYSROOT", sysroot_.c_str(), 1);
    ekos::ResetDriveMap();
    PrepareSystem();
    // The installer: a small program image with the sample product appended.
    fs::create_directories(sysroot_ / "dl");
    std::ofstream(sysroot_ / "dl/stub", std::ios::binary) << "program image bytes\n";
    EkXmlItem definition;
    definition.LoadFile(Source("examples/sample/setup.xml"));
    EkPacker::BuildLibrary(definition, Source("examples/sample/product"), "C:/dl/payload.dat", EkPacker::kBzip2);
    EkPacker::AppendPayload("C:/dl/stub", "C:/dl/payload.dat", "C:/dl/setup-installer.exe");
    ekos::SetModuleFilePath("C:/dl/setup-installer.exe");
  }
  void TearDown() override {
    ekos::SetModuleFilePath("");
    unsetenv("EK_SYSROOT");
    ekos::ResetDriveMap();
    fs::remove_all(base_);
  }

  virtual std::string ScratchFolder() { return testing::TempDir(); }

  static void PrepareSystem() { EkTest::PrepareSystem(); }

  EkString Source(const std::string& rel) { return EkPacker::LogicalFromHost(std::string(EK_SOURCE_DIR) + "/" + rel); }

  std::set<std::string> Snapshot() {
    std::set<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(sysroot_)) {
      std::string rel = fs::relative(e.path(), sysroot_).string();
      if (rel.rfind("dl", 0) == 0) continue;
      out.insert(rel);
    }
    return out;
  }

  // Installs the packed sample, edited by edit before the host reads it;
  // returns the install error text. choose then stands for the pages: it
  // writes their choices into the host's definition and macros.
  EkString Install(const std::function<void(EkLargeResourceLibrary&)>& edit = {},
                   const std::function<void(Host&)>& choose = {}) {
    EkSfx sfx;
    EkLargeResourceLibrary library;
    library.Open(&sfx);
    if (edit) edit(library);
    std::unique_ptr<Host> made;
    try {
      made = std::make_unique<Host>(library);
    } catch (const EkException& e) {
      return e.Message();
    }
    if (choose) choose(*made);
    Host& host = *made;
    EkInstallThread thread(&host);
    thread.Start();
    thread.Wait();
    main_ = host.main;
    // A run refused by the lock leaves the folders alone: another installer,
    // which holds the lock, may be about to write into them.
    const bool refused = thread.InstallError().Utf8().rfind("Another installation of ", 0) == 0;
    if (thread.InstallError().IsEmpty() || refused)
      host.made.Commit();
    else
      host.made.Undo();
    return thread.InstallError();
  }

  std::unique_ptr<UninstallThread> Uninstall(UHost& host) {
    auto thread = std::make_unique<UninstallThread>(&host);
    thread->Start();
    thread->Wait();
    return thread;
  }

  fs::path Host_(const EkString& logical) {
    std::string host;
    EXPECT_TRUE(ekos::HostPath(logical.Utf8(), &host));
    return host;
  }

  fs::path base_, sysroot_;
  EkString main_;
};

}  // namespace

TEST_F(InstallThreadsTest, InstallWritesStateUninstallerEntryAndShortcutsThenUninstallCleansUp) {
  std::set<std::string> before = Snapshot();
  ASSERT_EQ(Install(), "");
  EkXmlItem state;
  state.LoadFile(EkString::CombinePath(main_, "setup.state"));
  EXPECT_EQ(state.GetAttribute("mainpath"), main_);
  EXPECT_EQ(state.GetAttribute("adminrights"), "1");
  EkList<EkXmlItem*> groups;
  state.CollectByName("files", groups);
  state.CollectByName("copy", groups);
  ASSERT_EQ(groups.Count(), 3);
  for (EkXmlItem* g : groups) EXPECT_TRUE(g->HasAttribute("currentpath")) << g->GetName();
  // The uninstaller is the program image without the payload.
  EXPECT_EQ(ReadHost(Host_(EkString::CombinePath(main_, "setup.exe"))), "program image bytes\n");
  EkString uninstaller = EkString::CombinePath(main_, "setup.exe");
  uninstaller.ReplaceChar(u'/', "\\");
  EXPECT_EQ(EkReadUninstallString("Sample Synth 1"), uninstaller);
  EXPECT_TRUE(fs::exists(Host_(EkFileSystem::GetSystemPath(EkFileSystem::Folder::StartMenuPrograms)) /
                         "Sample Synth-Manual.desktop"));
  EXPECT_TRUE(
      fs::exists(Host_(EkFileSystem::GetSystemPath(EkFileSystem::Folder::Desktop)) / "Sample Synth readme.desktop"));

  // A reinstallation overwrites everything.
  fs::path readme = Host_(EkString::CombinePath(main_, "readme.txt"));
  std::ofstream(readme) << "changed";
  ASSERT_EQ(Install(), "");
  EXPECT_NE(ReadHost(readme), "changed");

  UHost uhost(main_);
  auto thread = Uninstall(uhost);
  EXPECT_EQ(thread->ErrorText(), "");
  EXPECT_EQ(thread->FailureCount(), 0);  // the directory holding the uninstaller is not a failure
  EXPECT_EQ(thread->EntryError(), "");
  std::set<std::string> after = Snapshot();
  std::set<std::string> added, removed;
  for (const auto& p : after)
    if (!before.count(p)) added.insert(p);
  for (const auto& p : before)
    if (!after.count(p)) removed.insert(p);
  EXPECT_TRUE(removed.empty());
  // The uninstaller's own file and the folders made for it went too.
  EXPECT_EQ(added, std::set<std::string>{});
  EXPECT_THROW(EkReadUninstallString("Sample Synth 1"), EkException);
}

// Given the wizard's model, the run installs what the pages chose after it
// was read, each group and copy where its own element says.
TEST_F(InstallThreadsTest, TheWizardsModelInstallsTheChoicesWrittenAfterIt) {
  const EkString vst2 = EkFileSystem::GetSystemPath(EkFileSystem::Folder::Components) + "/VST2";
  const EkString vst3 = EkFileSystem::GetSystemPath(EkFileSystem::Folder::Components) + "/VST3";
  struct Case {
    const char* what;
    const char* groupEnabled;
    const char* copyEnabled;
    bool inVst2, inVst3;
  } cases[] = {{"group and copy as written", "1", "1", true, true},
               {"the plug-in left out", "0", "0", false, false},
               {"only its copy", "0", "1", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Install({},
                      [&](Host& host) {
                        for (EkXmlItem* group : host.definition.SubItems())
                          if (group->GetAttribute("name") == EkString("Plug-in")) {
                            group->SetAttribute("enabled", c.groupEnabled);
                            for (EkXmlItem* copy : group->SubItems())
                              if (copy->GetName() == EkString("copy")) copy->SetAttribute("enabled", c.copyEnabled);
                          }
                      }),
              "");
    EXPECT_TRUE(fs::exists(Host_(EkString::CombinePath(main_, "docs/images/logo.ppm"))));
    EXPECT_EQ(fs::exists(Host_(vst2 + "/SampleSynth.dll")), c.inVst2);
    EXPECT_EQ(fs::exists(Host_(vst3 + "/SampleSynth.vst3")), c.inVst3);
    EXPECT_FALSE(fs::exists(Host_(vst3 + "/SampleSynth.dll")));
    UHost uhost(main_);
    EXPECT_EQ(Uninstall(uhost)->ErrorText(), "");
    EXPECT_FALSE(fs::exists(Host_(vst2 + "/SampleSynth.dll")));
    EXPECT_FALSE(fs::exists(Host_(vst3 + "/SampleSynth.vst3")));
  }
}

// The run and the threads it starts work at the priority of the thread that
// started it (here one at nice 3): the user is waiting for them.
TEST_F(InstallThreadsTest, TheRunAndItsDecodersKeepTheStartersPriority) {
  struct Scheduling {
    int policy, nice;
    bool operator==(const Scheduling&) const = default;
  };
  auto current = [] {
    const id_t tid = static_cast<id_t>(gettid());
    return Scheduling{sched_getscheduler(0), getpriority(PRIO_PROCESS, tid)};
  };
  struct Recorder : EkInstallLabel, EkInstallWriteMeter {
    std::function<Scheduling()> current;
    std::mutex lock;
    std::vector<Scheduling> labels, writes;
    void SetText(const EkString&, int32_t, bool) override {
      std::lock_guard<std::mutex> hold(lock);
      labels.push_back(current());
    }
    void Written(int64_t) override {
      std::lock_guard<std::mutex> hold(lock);
      writes.push_back(current());
    }
  };
  struct RecordingHost : Host {
    Recorder* recorder;
    RecordingHost(EkLargeResourceLibrary& library, Recorder* r) : Host(library), recorder(r) {}
    EkInstallLabel* InfoLabel() override { return recorder; }
    EkInstallWriteMeter* WriteMeter() override { return recorder; }
  };

  Recorder recorder;
  recorder.current = current;
  Scheduling starter{};
  std::string error = "not run";
  std::thread([&] {
    const id_t tid = static_cast<id_t>(gettid());
    setpriority(PRIO_PROCESS, tid, std::min(getpriority(PRIO_PROCESS, tid) + 3, 19));
    starter = current();
    EkSfx sfx;
    EkLargeResourceLibrary library;
    library.Open(&sfx);
    RecordingHost host(library, &recorder);
    EkInstallThread thread(&host);
    thread.Start();
    thread.Wait();
    error = thread.InstallError().Utf8();
    host.made.Commit();
  }).join();
  ASSERT_EQ(error, "");
  ASSERT_FALSE(recorder.labels.empty());
  ASSERT_FALSE(recorder.writes.empty());
  for (const Scheduling& seen : recorder.labels) EXPECT_EQ(seen, starter) << seen.policy << " " << seen.nice;
  for (const Scheduling& seen : recorder.writes) EXPECT_EQ(seen, starter) << seen.policy << " " << seen.nice;
}

// A path that is still relative once its macros are expanded (a macro given
// a relative text, which no page lets a user choose) fails the run before it
// writes anything; it is never taken from the current directory.
TEST_F(InstallThreadsTest, APathRelativeAfterItsMacrosFailsTheRunAndWritesNothing) {
  const std::set<std::string> before = Snapshot();
  struct Case {
    const char* element;
    const char* macro;
    const char* value;
    const char* written;
    const char* expanded;
  } cases[] = {{"files", "maindir", "Main", "{maindir}", "Main"},
               {"copy", "components", "Plug-ins", "{components}/VST3", "Plug-ins/VST3"},
               {"shortcut", "documents", "Docs", "{documents}/manual.txt", "Docs/manual.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    const EkString error = Install(
        [&](EkLargeResourceLibrary& d) {
          EkXmlTreeIterator walk;
          walk.Begin(&d);
          while (EkXmlItem* item = walk.Next())
            if (item->GetName() == EkString(c.element) && item->HasAttribute("destination")) {
              item->SetAttribute("destination", EkString(c.written));
              break;
            }
        },
        [&](Host& host) {
          // The macro's relative text first, ahead of the host's own.
          const EkList<EkString> patterns = host.macros.Patterns(), values = host.macros.Values();
          host.macros.Clear();
          host.macros.DefinePathMacro(c.macro, c.value);
          for (int32_t i = 0; i < patterns.Count(); ++i)
            host.macros.DefinePathMacro(patterns[i].Mid(1, patterns[i].Length() - 2), values[i]);
        });
    EXPECT_EQ(error, EkString("The path \"") + c.written + "\" is relative once its macros are expanded (\"" +
                         c.expanded + "\"); nothing is installed relative to the current directory.");
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(InstallThreadsTest, ProtectedGroupsAndARepeatedUninstall) {
  ASSERT_EQ(Install([](EkLargeResourceLibrary& d) {
              EkXmlItemIterator groups(&d, "files");
              while (EkXmlItem* g = groups.Next()) g->SetAttribute("rewritable", "0");
            }),
            "");
  fs::path stateFile = Host_(EkString::CombinePath(main_, "setup.state"));
  std::string saved = ReadHost(stateFile);
  UHost first(main_);
  auto thread = Uninstall(first);
  EXPECT_EQ(thread->ErrorText(), "");
  // No product file removed; shortcuts, entry and state gone.
  EXPECT_TRUE(fs::exists(Host_(EkString::CombinePath(main_, "docs/manual.txt"))));
  EXPECT_FALSE(
      fs::exists(Host_(EkFileSystem::GetSystemPath(EkFileSystem::Folder::StartMenuPrograms)) / "Sample Synth"));
  EXPECT_FALSE(fs::exists(stateFile));
  EXPECT_THROW(EkReadUninstallString("Sample Synth 1"), EkException);
  // With the state restored, a second run finds no entry, says so, and still finishes.
  std::ofstream(stateFile, std::ios::binary) << saved;
  UHost second(main_);
  thread = Uninstall(second);
  EXPECT_EQ(thread->ErrorText(), "");
  EXPECT_EQ(thread->EntryError(), "Cannot delete registry key Sample Synth 1.");
  EXPECT_FALSE(fs::exists(stateFile));
}

TEST_F(InstallThreadsTest, AnUninstallerThatCannotBeWrittenFailsAndUndoesTheFiles) {
  EkString error = Install({}, [](Host& host) {
    // A directory where the uninstaller file should go.
    EkFileSystem::CreatePath(EkString::CombinePath(host.main, "setup.exe"));
  });
  const EkString uninstaller = EkFileSystem::DisplayPath(EkString::CombinePath(main_, "setup.exe"));
  EXPECT_EQ(error.Utf8().rfind("File \"" + uninstaller.Utf8() + "\" could not be created.", 0), 0u) << error;
  // The failed run is undone: the product's files written before are gone.
  EXPECT_FALSE(fs::exists(Host_(EkString::CombinePath(main_, "docs/manual.txt"))));
  EXPECT_FALSE(fs::exists(Host_(EkString::CombinePath(main_, "setup.state"))));
}

// ---- Failed, killed and concurrent installations -----------------------------

namespace {

using Contents = EkTest::TreeContents;
Contents ContentsOf(const fs::path& root, const std::string& skip = "dl") { return EkTest::ContentsOf(root, skip); }
using EkTest::Differences;

struct OnceLabel : EkInstallLabel {
  std::function<void()> once;
  void SetText(const EkString&, int32_t, bool) override {
    if (!once) return;
    auto run = std::move(once);
    once = nullptr;
    run();
  }
};

}  // namespace

class InstallFaultsTest : public InstallThreadsTest {
 protected:
  // Hundreds of runs: packed with zlib, whose small state keeps the
  // sanitizer builds quick.
  void SetUp() override {
    InstallThreadsTest::SetUp();
    EkXmlItem definition;
    definition.LoadFile(Source("examples/sample/setup.xml"));
    EkPacker::BuildLibrary(definition, Source("examples/sample/product"), "C:/dl/payload.dat", EkPacker::kZlib);
    fs::remove(sysroot_ / "dl/setup-installer.exe");
    EkPacker::AppendPayload("C:/dl/stub", "C:/dl/payload.dat", "C:/dl/setup-installer.exe");
  }

  // Hundreds of runs: in memory where the machine has a shared-memory folder.
  std::string ScratchFolder() override {
    std::error_code ec;
    if (std::getenv("EK_TEST_KILL_FULL") == nullptr && fs::is_directory("/dev/shm", ec) &&
        access("/dev/shm", W_OK) == 0)
      return "/dev/shm";
    return testing::TempDir();
  }

  // The sample is installed whole: files as packed, uninstaller, entry,
  // shortcuts and a "setup.state" that names its main path.
  void ExpectInstalled() {
    EkXmlItem state;
    ASSERT_NO_THROW(state.LoadFile(EkString::CombinePath(main_, "setup.state")));
    EXPECT_EQ(state.GetAttribute("mainpath"), main_);
    for (const char* file : {"readme.txt", "docs/manual.txt", "docs/images/logo.ppm", "presets/Basic/init.xml",
                             "presets/Basic/bright.xml", "presets/Pads/warm.xml"})
      EXPECT_EQ(ReadHost(Host_(EkString::CombinePath(main_, file))),
                ReadHost(std::string(EK_SOURCE_DIR) + "/examples/sample/product/" + file))
          << file;
    EXPECT_EQ(ReadHost(Host_(EkString::CombinePath(main_, "setup.exe"))), ReadHost(sysroot_ / "dl/stub"));
    EXPECT_NO_THROW(EkReadUninstallString("Sample Synth 1"));
    fs::path menu = Host_(EkFileSystem::GetSystemPath(EkFileSystem::Folder::StartMenuPrograms));
    for (const char* link : {"Sample Synth-Manual.desktop", "Sample Synth-Uninstall Sample Synth.desktop",
                             "Sample Synth-Check for updates.desktop"})
      EXPECT_GT(fs::file_size(menu / link), 0u) << link;
    EXPECT_GT(fs::file_size(Host_(EkFileSystem::GetSystemPath(EkFileSystem::Folder::Desktop)) /
                            "Sample Synth readme.desktop"),
              0u);
  }

  // Uninstalls and checks that root is as before apart from what stays.
  void ExpectUninstalledTo(const fs::path& root, const Contents& before) {
    UHost host(main_);
    auto thread = Uninstall(host);
    EXPECT_EQ(thread->ErrorText(), "");
    EXPECT_EQ(thread->FailureCount(), 0);
    // Nothing stays: the uninstaller's own file and the folders made for it go too.
    EXPECT_TRUE(thread->LeftBehind().empty());
    EXPECT_EQ(Differences(before, ContentsOf(root)), "");
  }
};

// The write-failure hook fails the nth disk step of a run, for every n until a
// run gets through: each failed run leaves the sysroot as it was, byte for
// byte; the first whole run is complete and uninstalls cleanly.
TEST_F(InstallFaultsTest, EveryFailedWriteStepLeavesTheSysrootAsItWas) {
  struct Case {
    const char* name;
    bool overOlder;  // over an installation whose files differ from the payload
  };
  for (const Case& c : {Case{"fresh", false}, Case{"over an older installation", true}}) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
    // Each run costs ten times as much here; the second case covers the first.
    if (!c.overOlder) continue;
#endif
    if (c.overOlder) {
      ASSERT_EQ(Install(), "");
      for (const char* file : {"readme.txt", "presets/Pads/warm.xml"})
        WriteHost(Host_(EkString::CombinePath(main_, file)), "older version");
    }
    Contents before = ContentsOf(sysroot_);
    int64_t n = 1;
    for (;; ++n) {
      ekos::FailWriteStep(n);
      EkString error = Install();
      int64_t steps = ekos::WriteSteps();
      ekos::FailWriteStep(0);
      if (error.IsEmpty()) {
        ASSERT_LT(steps, n) << "a failed step " << n << " was passed over";
        break;
      }
      ASSERT_EQ(Differences(before, ContentsOf(sysroot_)), "") << "step " << n << ": " << error;
      // The message names the file the user knows, in its POSIX form.
      for (const std::string& inner : {std::string(".ekpart"), std::string(".ekold"), sysroot_.string()})
        EXPECT_EQ(error.Utf8().find(inner), std::string::npos) << error;
      ASSERT_LT(n, 10000);
    }
    std::printf("[ injected ] %s: %lld runs, each failing at one of the steps 1..%lld, all undone\n", c.name,
                static_cast<long long>(n - 1), static_cast<long long>(n - 1));
    ExpectInstalled();
    if (!c.overOlder) ExpectUninstalledTo(sysroot_, before);
  }
}

TEST_F(InstallFaultsTest, AReadOnlyFileToReplaceFailsTheRunAndUndoesIt) {
  // The last file of the first group: everything before it is written and undone.
  fs::path warm = sysroot_ / "opt/Example Audio/Sample Synth/presets/Pads/warm.xml";
  WriteHost(warm, "the user's own");
  fs::permissions(warm, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Contents before = ContentsOf(sysroot_);
  EXPECT_EQ(Install(),
            "File \"/opt/Example Audio/Sample Synth/presets/Pads/warm.xml\" could not be created. Make "
            "sure there is no write-protected file already existing.");
  EXPECT_EQ(Differences(before, ContentsOf(sysroot_)), "");
}

// The second installer starts while the first holds the product's lock.
TEST_F(InstallFaultsTest, ASecondInstallerOfTheProductFailsAndTheResultIsOneInstallation) {
  Contents before = ContentsOf(sysroot_);
  EkSfx sfx;
  EkLargeResourceLibrary library;
  library.Open(&sfx);
  OnceLabel label;
  EkString second;
  label.once = [&] { second = Install(); };
  struct LabelledHost : Host {
    using Host::Host;
    EkInstallLabel* info = nullptr;
    EkInstallLabel* InfoLabel() override { return info; }
  };
  LabelledHost first(library);
  first.info = &label;
  EkInstallThread thread(&first);
  thread.Start();
  thread.Wait();
  EXPECT_EQ(thread.InstallError(), "");
  EXPECT_EQ(second, "Another installation of Sample Synth is running.");
  main_ = first.main;
  ExpectInstalled();
  ExpectUninstalledTo(sysroot_, before);
  // The lock went with the run: the uninstallation after it was not refused.
  EXPECT_FALSE(fs::exists(sysroot_ / "var/lib/ek/locks"));
}

// Two installer processes started together: each installs or is refused with
// the lock message, and the result is one installation.
TEST_F(InstallFaultsTest, TwoInstallerProcessesStartedTogetherMakeOneInstallation) {
  // The main folder is there before: this host makes its folders before the
  // run lock is taken, so a folder made by the refused process would be
  // unknown to the installation that used it.
  fs::create_directories(Host_("C:/opt/Example Audio/Sample Synth"));
  Contents before = ContentsOf(sysroot_);
  std::fflush(nullptr);
  int start[2], results[2];
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(results), 0);
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    if (child == 0) {
      char go;
      if (read(start[0], &go, 1) != 1) _exit(1);
      std::string error = Install().Utf8() + "\n";
      _exit(write(results[1], error.data(), error.size()) == static_cast<ssize_t>(error.size()) ? 0 : 1);
    }
  }
  ASSERT_EQ(write(start[1], "gg", 2), 2);
  for (pid_t child : children) waitpid(child, nullptr, 0);
  close(results[1]);
  std::string outcomes;
  char buffer[512];
  for (ssize_t n; (n = read(results[0], buffer, sizeof buffer)) > 0;) outcomes.append(buffer, static_cast<size_t>(n));
  close(results[0]);
  close(start[0]);
  close(start[1]);
  EXPECT_TRUE(outcomes == "\n\n" || outcomes == "\nAnother installation of Sample Synth is running.\n" ||
              outcomes == "Another installation of Sample Synth is running.\n\n")
      << outcomes;
  std::printf("[ together ] %s\n",
              outcomes == "\n\n" ? "both installed, one after the other" : "one installed, one refused");
  main_ = "C:/opt/Example Audio/Sample Synth";
  ExpectInstalled();
  ExpectUninstalledTo(sysroot_, before);
}

TEST_F(InstallFaultsTest, AnUninstallationWhileTheProductIsLockedChangesNothing) {
  Contents before = ContentsOf(sysroot_);
  ASSERT_EQ(Install(), "");
  {
    ekos::RunLock other;  // as another process's installation holds it
    ASSERT_EQ(other.Acquire("Sample Synth 1"), 0);
    Contents installed = ContentsOf(sysroot_);
    UHost host(main_);
    auto thread = Uninstall(host);
    EXPECT_EQ(thread->ErrorText(), "Another installation of Sample Synth is running.");
    EXPECT_EQ(Differences(installed, ContentsOf(sysroot_)), "");
  }
  ExpectUninstalledTo(sysroot_, before);
}

// What a killed run leaves beside an installation goes with the uninstallation.
TEST_F(InstallFaultsTest, AnUninstallationRemovesWhatAKilledRunLeft) {
  Contents before = ContentsOf(sysroot_);
  ASSERT_EQ(Install(), "");
  fs::path main = Host_(main_);
  fs::path menu = Host_(EkFileSystem::GetSystemPath(EkFileSystem::Folder::StartMenuPrograms));
  // Beside them, the shortcuts an older version made: nested folders of ".lnk" files.
  for (const fs::path& leftover :
       {main / "readme.txt.ekpart", main / "docs/manual.txt.ekold", main / "setup.exe.ekpart",
        main / "setup.state.ekpart", menu / "Sample Synth-Manual.desktop.ekpart",
        menu / "Sample Synth-Manual.desktop.ekold", menu / "Sample Synth/Manual.lnk",
        menu / "Sample Synth/Check for updates.lnk.ekold",
        Host_(EkFileSystem::GetSystemPath(EkFileSystem::Folder::Desktop)) / "Sample Synth readme.lnk",
        sysroot_ / "var/lib/ek/registry/HKEY_LOCAL_MACHINE.hive.4194303.1.tmp"})
    WriteHost(leftover, "left by a killed run");
  ExpectUninstalledTo(sysroot_, before);
}

// A size-limited tmpfs at every size from 4 KiB up, until the sample fits.
TEST_F(InstallFaultsTest, OnASmallDiskARunSucceedsWholeOrChangesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a size-limited tmpfs needs root";
  fs::path disk = base_ / "disk";
  fs::create_directories(disk);
  // The installer lies on another drive.
  ekos::MapDrive('D', (sysroot_ / "dl").string());
  ekos::SetModuleFilePath("D:/setup-installer.exe");
  setenv("EK_SYSROOT", disk.c_str(), 1);
  int failedRuns = 0, tooSmall = 0;
  for (int kib = 4;; kib += 4) {
    ASSERT_LT(kib, 4096);
    std::string options = "size=" + std::to_string(kib) + "k";
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      if (kib == 4) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
      FAIL() << "mount: " << std::strerror(errno);
    }
    struct Unmount {
      std::string path;
      ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk.string()};
    try {
      PrepareSystem();
    } catch (const EkException&) {
      ++tooSmall;  // not even room for an empty system
      continue;
    }
    Contents before = ContentsOf(disk, "");
    EkString error = Install();
    if (!error.IsEmpty()) {
      ++failedRuns;
      ASSERT_EQ(Differences(before, ContentsOf(disk, "")), "") << kib << " KiB: " << error;
      continue;
    }
    ExpectInstalled();
    UHost host(main_);
    auto thread = Uninstall(host);
    EXPECT_EQ(thread->ErrorText(), "");
    Contents after = ContentsOf(disk, "");
    EXPECT_EQ(Differences(before, after), "");
    std::printf("[ tmpfs    ] %d sizes too small for the system, %d failed runs undone, installed at %d KiB\n",
                tooSmall, failedRuns, kib);
    break;
  }
}

// A product of many files, installed over its older version by runs killed at
// random moments: every file is the old or the new version, the next run
// completes and the uninstallation leaves the sysroot as before.
// EK_TEST_KILL_FULL=1 runs the full size (300 files, about 50 MB).
TEST_F(InstallFaultsTest, KilledRunsLeaveOldOrNewFilesAndTheNextRunCompletes) {
  const bool full = std::getenv("EK_TEST_KILL_FULL") != nullptr;
  const int files = full ? 300 : 30;
  const size_t averageSize = full ? 170000 : 40000;
  const int kills = 20;
  std::mt19937 random(2026);
  std::string pool(1 << 20, '\0');
  for (char& c : pool) c = static_cast<char>(random());
  std::vector<size_t> sizes(files);
  for (size_t& size : sizes) size = random() % (2 * averageSize);
  auto content = [&](int i, int version) {
    size_t size = sizes[i] + static_cast<size_t>(version);
    size_t start = (static_cast<size_t>(i) * 7919 + static_cast<size_t>(version) * 104729) % (pool.size() / 2);
    std::string out;
    while (out.size() < size) out += pool.substr(start, std::min(size - out.size(), pool.size() - start));
    return out;
  };
  std::string xml =
      "<install name=\"Many Files\"><directory id=\"maindir\" name=\"Main\" default=\"{programfiles}/Many Files\"/>"
      "<files name=\"Files\" destination=\"{maindir}\" enabled=\"1\">";
  for (int d = 0; d < files / 30; ++d) {
    xml += "<dir name=\"d" + std::to_string(d) + "\" op=\"create\">";
    for (int f = d * 30; f < d * 30 + 30; ++f) xml += "<file name=\"f" + std::to_string(f) + ".bin\" op=\"create\"/>";
    xml += "</dir>";
  }
  xml += "</files><shortcut name=\"First\" destination=\"{maindir}/d0/f0.bin\"/></install>";
  auto pack = [&](int version) {
    fs::path source = base_ / ("v" + std::to_string(version));
    for (int f = 0; f < files; ++f)
      WriteHost(source / ("d" + std::to_string(f / 30)) / ("f" + std::to_string(f) + ".bin"), content(f, version));
    WriteHost(base_ / "many.xml", xml);
    EkXmlItem definition;
    definition.LoadFile(EkPacker::LogicalFromHost((base_ / "many.xml").string()));
    EkPacker::BuildLibrary(definition, EkPacker::LogicalFromHost(source.string()), "C:/dl/many.dat", EkPacker::kRaw);
    fs::remove(sysroot_ / "dl/many.exe");
    EkPacker::AppendPayload("C:/dl/stub", "C:/dl/many.dat", "C:/dl/many.exe");
    fs::remove_all(source);
  };
  ekos::SetModuleFilePath("C:/dl/many.exe");
  Contents before = ContentsOf(sysroot_);

  pack(1);
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Install(), "");
  auto duration = std::chrono::steady_clock::now() - started;
  pack(2);
  fs::path dir = Host_(main_);
  auto expectOldOrNew = [&](const std::string& when) {
    for (int f = 0; f < files; ++f) {
      std::string now = ReadHost(dir / ("d" + std::to_string(f / 30)) / ("f" + std::to_string(f) + ".bin"));
      ASSERT_TRUE(now == content(f, 1) || now == content(f, 2)) << when << ": file " << f << " has " << now.size();
    }
  };
  auto span = std::chrono::duration_cast<std::chrono::microseconds>(duration).count() * 5 / 4 + 1;
  // A program a killed run started (the desktop database update) shares the
  // run lock's descriptor until it has exec'd: each run gets a process group
  // of its own, and this process adopts its orphans and waits for them all.
  struct Subreaper {
    Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } subreaper;
  for (int k = 0; k < kills; ++k) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      Install();
      _exit(0);
    }
    setpgid(child, child);
    usleep(static_cast<useconds_t>(random() % span));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    for (pid_t r; (r = waitpid(-child, &status, 0)) > 0 || (r < 0 && errno == EINTR);) {
    }
    expectOldOrNew("after kill " + std::to_string(k));
  }
  ASSERT_EQ(Install(), "");
  for (int f = 0; f < files; f += 7)
    EXPECT_EQ(ReadHost(dir / ("d" + std::to_string(f / 30)) / ("f" + std::to_string(f) + ".bin")), content(f, 2));
  std::printf("[ killed   ] %d runs of %d files killed within %lld us, the next run completed\n", kills, files,
              static_cast<long long>(span));

  UHost host(main_);
  auto thread = Uninstall(host);
  EXPECT_EQ(thread->ErrorText(), "");
  EXPECT_EQ(Differences(before, ContentsOf(sysroot_)), "");
}

TEST(EkStartupGlobalsTest, StepsRunInSlotOrderAndTearDownInReverse) {
  static std::string trace;
  trace.clear();
  {
    EkStartupGlobals globals({{EkStartupSlot::Sockets, [] { trace += "s"; }, [] { trace += "S"; }},
                              {EkStartupSlot::EventLock, [] { trace += "e"; }, [] { trace += "E"; }},
                              {EkStartupSlot::RandomState, [] { trace += "r"; }, nullptr}});
    EXPECT_EQ(trace, "esr");
  }
  EXPECT_EQ(trace, "esrSE");
  EkRandomState = 0;
  EXPECT_EQ(EkRandomStep(), 2531011u);
  EXPECT_EQ(static_cast<int32_t>((EkRandomState >> 16) & 0x7FFF) - 0x3FFF, -16345);
}
