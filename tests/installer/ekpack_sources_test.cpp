// The packing tool's sources as an attacker who controls the source folder
// meets them: files swapped for links while they are packed, files written
// while they are packed, FIFOs and devices, and runs ended by a signal.
#include "core/ek_exception.h"
#include "tests/common/ek_test_files.h"
#include "tools/packer/ek_packer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using EkTest::ReadHost;
using EkTest::WriteHost;

namespace {

class EkpackSourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("ek_ekpack_sources_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "src");
    WriteHost(dir_ / "outside" / "secret.txt", "HOSTILE secret");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> Arguments(const std::string& definition = "setup.xml") const {
    return {std::string(EK_BINARY_DIR) + "/tools/ekpack",
            "library",
            "--definition",
            definition,
            "--source",
            "src",
            "--output",
            "out.dat",
            "--flags",
            "0"};
  }

  // Starts ekpack in the test's folder, its output to files there; a
  // setting ("NAME=value") joins its environment.
  pid_t Start(const std::vector<std::string>& arguments, const std::string& setting = {}) {
    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
    if (!setting.empty()) environment.push_back(const_cast<char*>(setting.c_str()));
    environment.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(127);
      const int out = open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      std::vector<char*> argv;
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execve(argv[0], argv.data(), environment.data());
      _exit(127);
    }
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }
  int Ekpack(const std::vector<std::string>& arguments) {
    const int status = Wait(Start(arguments));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Names in the folder besides the sources, the definition and the output.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name != "src" && name != "outside" && name != "stderr" && name != "setup.xml") names.push_back(name);
    }
    return names;
  }

  void Definition(const std::vector<std::string>& names) const {
    std::string files;
    for (const std::string& name : names) files += "<file name=\"" + name + "\" op=\"create\"/>";
    WriteHost(dir_ / "setup.xml",
              "<install name=\"P\"><files name=\"G\" destination=\"{programfiles}/P\" "
              "enabled=\"1\">" +
                  files + "</files></install>\n");
  }

  fs::path dir_;
};

// Files flipped to links out of the source folder and back while ekpack
// reads them: a run refuses or packs what is inside, never a byte from outside.
TEST_F(EkpackSourcesTest, FilesSwappedForLinksOutsideNeverBringTheirBytes) {
  const int kFiles = 40, kRuns = 30;
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    names.push_back("f" + std::to_string(i) + ".txt");
    WriteHost(dir_ / "src" / names.back(), "inside " + std::to_string(i));
  }
  Definition(names);
  std::atomic<bool> stop{false};
  std::atomic<int> flips{0};
  std::thread flipper([&] {
    // Each file in turn becomes a link out, then a file again, by renames.
    const fs::path src = dir_ / "src";
    for (int i = 0; !stop.load(); i = (i + 1) % kFiles, ++flips) {
      const fs::path file = src / names[static_cast<size_t>(i)];
      const fs::path spare = src / ".spare";
      std::error_code ignored;
      fs::remove(spare, ignored);
      fs::create_symlink("../outside/secret.txt", spare, ignored);
      fs::rename(spare, file, ignored);
      fs::remove(spare, ignored);
      WriteHost(spare, "inside again");
      fs::rename(spare, file, ignored);
    }
  });
  int packed = 0;
  for (int run = 0; run < kRuns; ++run) {
    fs::remove(dir_ / "out.dat");
    const int code = Ekpack(Arguments());
    EXPECT_TRUE(code == 0 || code == 1) << code << ReadHost(dir_ / "stderr");
    if (code != 0) continue;
    ++packed;
    EXPECT_EQ(ReadHost(dir_ / "out.dat").find("HOSTILE"), std::string::npos) << "run " << run;
  }
  stop = true;
  flipper.join();
  EXPECT_GT(flips.load(), 0);
  RecordProperty("packed", packed);
}

// What is no regular file is refused by name, at once, and nothing is left.
TEST_F(EkpackSourcesTest, FifosAndDevicesAreRefusedAndLeaveNothing) {
  WriteHost(dir_ / "src" / "a.txt", "a");
  ASSERT_EQ(mkfifo((dir_ / "src" / "pipe").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir_ / "definition.pipe").c_str(), 0644), 0);
  const bool device = mknod((dir_ / "src" / "zero").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
  struct Case {
    const char* what;
    std::string source, definition, message;
  } cases[] = {
      {"a FIFO as a source", "pipe", "setup.xml", "the source file \"pipe\" is no regular file"},
      {"a device as a source", "zero", "setup.xml", "the source file \"zero\" is no regular file"},
      {"a FIFO as the definition", "a.txt", "definition.pipe", "is no regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.source == "zero" && !device) continue;  // no right to make a device here
    Definition({"a.txt", c.source});
    EXPECT_EQ(Ekpack(Arguments(c.definition)), 1);
    EXPECT_NE(ReadHost(dir_ / "stderr").find(c.message), std::string::npos) << ReadHost(dir_ / "stderr");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"definition.pipe"});
  }
}

// A source written while it is packed is refused by name, whether it grows,
// shrinks or is rewritten in place: what was read may be neither its old nor
// its new content.
TEST_F(EkpackSourcesTest, ASourceThatChangesWhileItIsPackedIsRefused) {
  const fs::path path = dir_ / "src" / "changing.bin";
  const std::string bytes(200000, 'a');
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string how;
  } cases[] = {
      {"grows", [&] { WriteHost(path, bytes + "more"); }, "it grew from 200000 to 200004 bytes"},
      {"shrinks", [&] { fs::resize_file(path, 1000); }, "it shrank from 200000 to 1000 bytes"},
      {"rewritten in place",
       [&] {
         WriteHost(path, std::string(200000, 'b'));
         fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
       },
       "it was written to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHost(path, bytes);
    EkPacker::Entry entry{nullptr, EkPacker::LogicalFromHost(path.string())};
    std::string message;
    try {
      EkPacker::SourceFile source(entry);
      char buffer[4096];
      ASSERT_EQ(source.Read(buffer, sizeof buffer), 4096);
      c.change();
      while (source.Read(buffer, sizeof buffer) > 0) {
      }
    } catch (const EkException& e) {
      message = e.Message().Utf8();
    }
    EXPECT_EQ(message, "\"" + entry.sourcePath.Utf8() + "\" changed while it was packed (" + c.how +
                           "); pack again once nothing writes to it.");
  }
  // Unchanged, it reads whole.
  WriteHost(path, bytes);
  EkPacker::SourceFile source(EkPacker::Entry{nullptr, EkPacker::LogicalFromHost(path.string())});
  std::string read;
  char buffer[4096];
  for (int32_t n; (n = source.Read(buffer, sizeof buffer)) > 0;) read.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(read, bytes);
}

// A run ended by SIGINT, SIGTERM or SIGHUP once it has written everything,
// before the output is put in place, leaves no partial output.
TEST_F(EkpackSourcesTest, ARunEndedByASignalLeavesNoPartialOutput) {
  WriteHost(dir_ / "src" / "noise.bin", std::string(size_t{1} << 20, 'n'));
  Definition({"noise.bin"});
  const fs::path told = dir_ / "paused";
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    fs::remove(told);
    // The test point holds the run and names its process in "paused".
    const pid_t pid = Start(Arguments(), "EK_TEST_INTERRUPT_AT=1 " + told.string());
    while (!fs::exists(told) || ReadHost(told).empty()) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended before its test point";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(fs::exists(dir_ / "out.dat.ekpack-part"));
    kill(pid, signal);
    const int status = Wait(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    fs::remove(told);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

}  // namespace
