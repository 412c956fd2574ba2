#include "os/ek_os.h"

#include <gtest/gtest.h>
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
