#include "os/ek_os.h"
#include "os/ek_os_process.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

TEST(OsClock, TickCountIsMonotonicMilliseconds) {
  uint32_t a = ekos::TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint32_t b = ekos::TickCount();
  EXPECT_GE(static_cast<uint32_t>(b - a), 15u);
  EXPECT_LT(static_cast<uint32_t>(b - a), 5000u);  // milliseconds, not microseconds; loose for a loaded machine
}

TEST(OsSysroot, MapsHostPathsBelowTheRootWhenSet) {
  unsetenv("EK_SYSROOT");
  EXPECT_EQ(ekos::Sysroot(), "");
  EXPECT_EQ(ekos::UnderSysroot("/etc/ek"), "/etc/ek");
  setenv("EK_SYSROOT", "/tmp/root/", 1);
  EXPECT_EQ(ekos::Sysroot(), "/tmp/root");
  EXPECT_EQ(ekos::UnderSysroot("/etc/ek"), "/tmp/root/etc/ek");
  EXPECT_EQ(ekos::UnderSysroot("/tmp/root/x"), "/tmp/root/x");
  EXPECT_EQ(ekos::UnderSysroot("/tmp/rootx"), "/tmp/root/tmp/rootx");
  unsetenv("EK_SYSROOT");
}

// Empty folders go upward from the one given, as many as the caller says and,
// below a system root, on up to the root; anything in a folder stops the walk.
TEST(OsSysroot, EmptyFoldersGoUpToTheRootOrAsManyAsGiven) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("ek_folders_" + std::to_string(getpid()));
  const struct {
    const char* name;
    const char* sysroot;  // below base; null for a real system
    int levels;
    const char* start;  // below base
    const char* file;   // below base, "" for none
    const char* left;   // the deepest folder of a/b/c/d left, "" for none
  } cases[] = {
      {"below the root", "", 2, "a/b/c/d", "", ""},
      {"a file stops the walk", "", 2, "a/b/c/d", "a/f", "a"},
      {"real system", nullptr, 2, "a/b/c/d", "", "a/b"},
      {"an absent folder counts as empty", nullptr, 2, "a/b/c/d/e", "", "a/b/c"},
      {"outside the root", "r", 2, "a/b/c/d", "", "a/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base);
    fs::create_directories(base / "a/b/c/d");
    if (c.sysroot != nullptr) fs::create_directories(base / c.sysroot);
    if (*c.file != 0) std::ofstream(base / c.file) << "x";
    if (c.sysroot != nullptr)
      setenv("EK_SYSROOT", (base / c.sysroot).string().c_str(), 1);
    else
      unsetenv("EK_SYSROOT");
    ekos::RemoveFoldersWhenEmpty((base / c.start).string(), c.levels);
    unsetenv("EK_SYSROOT");
    std::string left;
    for (const char* part : {"a", "a/b", "a/b/c", "a/b/c/d"})
      if (fs::exists(base / part)) left = part;
    EXPECT_EQ(left, c.left);
    EXPECT_TRUE(fs::exists(base));  // the root, or above the levels given
  }
  fs::remove_all(base);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers bring their own allocator, which the warm-up leaves alone.
TEST(OsWarmHeap, BlocksAfterItUseMemoryAlreadyPresent) {
  auto minorFaults = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
  };
  constexpr size_t kBlock = size_t{4} << 20;  // 1024 pages
  ekos::WarmHeap(int64_t{8} << 20);
  const long before = minorFaults();
  auto* block = static_cast<volatile char*>(std::malloc(kBlock));
  ASSERT_NE(block, nullptr);
  for (size_t at = 0; at < kBlock; at += 4096) block[at] = 1;
  const long faults = minorFaults() - before;
  std::free(const_cast<char*>(block));
  // A block the system hands out fresh faults once a page.
  EXPECT_LT(faults, 64);
}
#endif
