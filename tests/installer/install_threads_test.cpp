#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_startup.h"
#include "installer/ek_install_threads.h"
#include "installer/ek_path_macros.h"
#include "installer/ek_registry.h"
#include "installer/ek_sfx.h"
#include "os/ek_os_files.h"
#include "os/ek_os_module.h"
#include "streams/ek_file_stream.h"
#include "tools/packer/ek_packer.h"

#include "tests/common/ek_test_files.h"
#include "tests/common/ek_test_install_hosts.h"
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace fs = std::filesystem;
using EkTest::ReadHost;

namespace {

using Host = EkTest::InstallHost;
using UHost = EkTest::UninstallHost;

class InstallThreadsTest : public testing::Test {
 protected:
  void SetUp() override {
    // A machine has its standard folders and its list of installed programs.
    for (int32_t kind = 0; kind < 15; ++kind) EkFileSystem::CreatePath(EkFileSystem::GetSystemPath(kind));
    EkRegistryKey key;
    key.Open(EkRegistryKey::LocalMachine, kEkUninstallKeyPath);
    key.Create(key.GetHandle(), "prepare");
    EkRegistryKey list;
    list.Open(EkRegistryKey::LocalMachine, kEkUninstallKeyPath);
    EkRegistryKey::DeleteKey(list.GetHandle(), "prepare");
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
  }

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

  // Installs the packed sample; returns the install error text.
  EkString Install(const std::function<void(EkLargeResourceLibrary&)>& edit = {}) {
    EkSfx sfx;
    EkLargeResourceLibrary library;
    library.Open(&sfx);
    if (edit) edit(library);
    Host host(library);
    EkInstallThread thread(&host);
    thread.Start();
    thread.Wait();
    main_ = host.main;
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

  EkTest::TempSysroot temp_{"ek_threads"};
  fs::path sysroot_ = temp_.Root();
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
  EXPECT_TRUE(fs::exists(Host_(EkFileSystem::GetSystemPath(8)) / "Sample Synth/Manual.lnk"));
  EXPECT_TRUE(fs::exists(Host_(EkFileSystem::GetSystemPath(10)) / "Sample Synth readme.lnk"));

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
  EXPECT_EQ(added, (std::set<std::string>{"opt/Example Audio", "opt/Example Audio/Sample Synth",
                                          "opt/Example Audio/Sample Synth/setup.exe"}));
  EXPECT_THROW(EkReadUninstallString("Sample Synth 1"), EkException);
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
  EXPECT_FALSE(fs::exists(Host_(EkFileSystem::GetSystemPath(8)) / "Sample Synth"));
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

TEST_F(InstallThreadsTest, AnUninstallerThatCannotBeWrittenFailsAfterTheFiles) {
  EkString error = Install([this](EkLargeResourceLibrary& d) {
    // A directory where the uninstaller file should go.
    Host probe(d);
    EkFileSystem::CreatePath(EkString::CombinePath(probe.main, "setup.exe"));
  });
  EXPECT_EQ(error.Utf8().rfind("File \"", 0), 0u) << error;
  EXPECT_NE(error.Utf8().find("could not be created."), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(Host_(EkString::CombinePath(main_, "docs/manual.txt"))));
  EXPECT_FALSE(fs::exists(Host_(EkString::CombinePath(main_, "setup.state"))));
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
