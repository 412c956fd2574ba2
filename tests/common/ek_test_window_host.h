// Test fixture for code on the window host: installs the host (EK_WINDOW_HOST,
// else headless), starts every test from a reset host with the watchdog armed,
// and turns a watchdog stop into a test failure.
#pragma once

#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"

#include <gtest/gtest.h>

#include <string>

namespace EkTest {

class WindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(ekos::script::InstallTestHost([](const std::string& why) { ADD_FAILURE() << why; }, &error))
        << error;
  }
  void TearDown() override { ekos::script::ResetHost(); }
};

}  // namespace EkTest
