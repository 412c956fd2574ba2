// Failed writes reported at close, the write-failure hook and run locks.
#include "os/ek_os_fault.h"
#include "os/ek_os_files.h"
#include "os/ek_os_lock.h"
#include "os/ek_os_replace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs file writes, replacements and run locks against a temporary directory that takes the place
// of the C: drive. SetUp points EK_SYSROOT at a fresh directory and resets the drive map, so that
// "C:/r.txt" reaches r.txt under root_. The tests prepare files there with plain streams, act on
// them through ekos, and compare results and LastError. The failing step and the environment
// variable belong to the whole process, so TearDown clears both before it removes the directory.
class WriteFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ek_wf_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("EK_SYSROOT", root_.c_str(), 1);
    ekos::ResetDriveMap();
  }
  void TearDown() override {
    ekos::FailWriteStep(0);
    unsetenv("EK_SYSROOT");
    ekos::ResetDriveMap();
    fs::remove_all(root_);
  }
  std::string root_;
};

TEST_F(WriteFailure, AFileWhoseDataCannotBeWrittenFailsAtClose) {
  // The device that is always full: the buffered write succeeds, the close cannot.
  ekos::MapDrive('Z', "/dev");
  ekos::FileObject* full = ekos::FileOpen("Z:/full", "wb");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(ekos::FileWrite(full, "data", 4), 4u);
  EXPECT_FALSE(ekos::FileClose(full));
  EXPECT_EQ(ekos::LastError(), ENOSPC);
  // A file only read closes fine whatever happened.
  std::ofstream(root_ + "/r.txt") << "x";
  ekos::FileObject* read = ekos::FileOpen("C:/r.txt", "rb");
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(ekos::FileClose(read));
}

// The hook fails exactly the nth step: a file write, its close, a rename.
TEST_F(WriteFailure, TheHookFailsTheChosenStepOnce) {
  // The steps count from 1 in call order: open, write, close, rename. Step 5 lies past the last
  // one, so that case runs without a failure.
  struct Case {
    int64_t step;
    bool openOk, writeOk, closeOk, renameOk;
  } cases[] = {
      {1, false, true, true, true}, {2, true, false, true, true}, {3, true, true, false, true},
      {4, true, true, true, false}, {5, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    std::ofstream(root_ + "/target") << "old";
    ekos::FailWriteStep(c.step);
    ekos::FileObject* f = ekos::FileOpen("C:/new", "wb");
    EXPECT_EQ(f != nullptr, c.openOk);
    // With step 1 there is no file object to write or close; the next round arms the hook anew.
    if (f == nullptr) continue;
    EXPECT_EQ(ekos::FileWrite(f, "new", 3) == 3, c.writeOk);
    EXPECT_EQ(ekos::FileClose(f), c.closeOk);
    // The replacement does not know of an earlier failure: in cases 2 and 3 it still succeeds, so
    // a caller must check the write and the close first.
    EXPECT_EQ(ekos::ReplaceFile("C:/new", "C:/target"), c.renameOk);
    if (!c.renameOk) {
      EXPECT_EQ(ekos::LastError(), ENOSPC);
    }
    // A failed step counts too, and the steps after it still run, so the total is 4 in all the
    // cases that get here.
    EXPECT_EQ(ekos::WriteSteps(), 4);
    ekos::FailWriteStep(0);
    // Only a failed rename leaves this file; after a successful one the removal finds nothing,
    // which is no error.
    fs::remove(root_ + "/new");
  }
}

TEST_F(WriteFailure, AKeptCopyIsASecondNameThatSurvivesAReplacement) {
  std::ofstream(root_ + "/f") << "old";
  ASSERT_TRUE(ekos::KeepCopy("C:/f", "C:/f.ekold"));
  EXPECT_FALSE(ekos::KeepCopy("C:/f", "C:/f.ekold"));  // never over an existing file
  std::ofstream(root_ + "/n") << "new";
  ASSERT_TRUE(ekos::ReplaceFile("C:/n", "C:/f"));
  std::ifstream kept(root_ + "/f.ekold");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "old");
}

TEST_F(WriteFailure, ARunLockIsHeldByOneHolderAndGoesWithItsProcess) {
  ekos::RunLock first, second, other;
  ASSERT_EQ(first.Acquire("Sample Synth 1"), 0);
  // Lock names ignore case, and a second holder is refused even within the same process.
  EXPECT_EQ(second.Acquire("SAMPLE synth 1"), EWOULDBLOCK);
  // Slashes and dots in a name must not lead out of the lock directory; the loop below checks that
  // the entries sit directly in it.
  EXPECT_EQ(other.Acquire("../Other/Product"), 0);
  for (const auto& entry : fs::directory_iterator(ekos::LockDirectory()))
    EXPECT_EQ(entry.path().parent_path(), fs::path(ekos::LockDirectory()));
  EXPECT_EQ(ekos::LockDirectory(), root_ + "/var/lib/ek/locks");
  first.Release();
  other.Release();
  EXPECT_FALSE(fs::exists(root_ + "/var"));  // nothing left behind, not even the folders above

  // A holder that dies gives the lock back.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    ekos::RunLock held;
    char ok = held.Acquire("Sample Synth 1") == 0 ? '1' : '0';
    // The parent's read blocks until this byte arrives, so it never tries the lock before the
    // child has it.
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    pause();
    // _exit keeps the child from running the parent's test teardown, which would remove the shared
    // directory.
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, '1');
  EXPECT_EQ(second.Acquire("Sample Synth 1"), EWOULDBLOCK);
  kill(child, SIGKILL);
  // kill returns before the child is gone; only after this wait is its lock sure to be released.
  waitpid(child, nullptr, 0);
  EXPECT_EQ(second.Acquire("Sample Synth 1"), 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
