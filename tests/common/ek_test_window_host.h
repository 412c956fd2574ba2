// Test fixture for code on the window host: installs the host (EK_WINDOW_HOST,
// else headless), starts every test from a reset host with the watchdog armed,
// and turns a watchdog stop into a test failure.
#pragma once

#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace EkTest {

// How long a test waits for what another thread, the X server or a window
// manager must do. It only keeps a broken test from hanging: every wait ends
// as soon as its condition holds, so a passing test never waits this long,
// however loaded the machine is.
inline constexpr std::chrono::seconds kWaitGuard{60};

// Calls drain() until done() holds (true) or the limit has passed (false).
template <class Drain, class Done>
bool PumpUntil(Drain drain, Done done, std::chrono::milliseconds limit = kWaitGuard) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    drain();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class WindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(ekos::script::InstallTestHost([](const std::string& why) { ADD_FAILURE() << why; }, &error)) << error;
  }
  void TearDown() override { ekos::script::ResetHost(); }
};

// For a scope, the host runs on its virtual clock with its timers held: a
// golden shot taken inside sees the look of the scene as built (the caret
// shown, no hover or progress timer run), however long building it took on a
// loaded machine, and at whatever point of the clock.
class FrozenTimedLooks {
 public:
  FrozenTimedLooks() : wasVirtual_(ekos::script::IsVirtualClock()) {
    ekos::script::UseVirtualClock(true);
    ekos::script::HoldTimers(true);
  }
  ~FrozenTimedLooks() {
    ekos::script::HoldTimers(false);
    ekos::script::UseVirtualClock(wasVirtual_);
  }
  FrozenTimedLooks(const FrozenTimedLooks&) = delete;
  FrozenTimedLooks& operator=(const FrozenTimedLooks&) = delete;

 private:
  bool wasVirtual_;
};

}  // namespace EkTest
