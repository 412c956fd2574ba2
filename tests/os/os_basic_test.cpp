#include "os/ek_os.h"
#include "os/ek_os_process.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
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
