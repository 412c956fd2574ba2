// The window-layer fixture: a headless host, a windows manager with the
// Win32-shaped window system and the style double, and control doubles made
// windows of it.
#pragma once

#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"
#include "platform/ek_module.h"
#include "tests/common/ek_control_double.h"
#include "tests/common/ek_style_double.h"
#include "tests/common/ek_test_window_host.h"
#include "window/ek_host_window_system.h"
#include "window/ek_windows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace EkTest {

class TestWindowsModule : public EkWindowsModule {
 public:
  int32_t Run() override { return 0; }
};

class WindowLayerTest : public WindowHostTest {
 protected:
  void SetUp() override {
    WindowHostTest::SetUp();
    style = new EkStyleDouble();
    EkWindows::CreateInstance(&module, style);
    windows = EkWindows::Instance();
    ASSERT_NE(windows, nullptr);
    system = dynamic_cast<EkWindowSystemMSWindows*>(windows->GetWindowSystem());
    ASSERT_NE(system, nullptr);
  }

  void TearDown() override {
    // A test may have deleted the manager, and the window system with it.
    if (EkWindows::Instance() != nullptr)
      for (auto& control : controls) system->DestroySystemWindow(control.get());
    EkWindows::DestroyInstance(&module);
    controls.clear();
    WindowHostTest::TearDown();
  }

  // A control double made a window at rect (on the screen), shown and painted
  // once unless show is false.
  template <class Control = EkControlDouble>
  Control& MakeWindow(const std::string& name, EkRect rect = {100, 100, 299, 199}, bool show = true, int flags = 1) {
    auto control = std::make_unique<Control>(name, rect);
    Control& made = *control;
    controls.push_back(std::move(control));
    system->CreateSystemWindow(&made, EkString::FromUtf8(name), flags, {rect.left, rect.top},
                               {rect.right - rect.left + 1, rect.bottom - rect.top + 1}, 0);
    if (show) {
      system->ShowSystemWindow(&made);
      system->ProcessPendingMessages();
    }
    Forget(made);
    return made;
  }

  // Clears what a double recorded.
  static void Forget(EkControlDouble& control) {
    control.calls.clear();
    control.events.clear();
  }

  ekos::Handle Hwnd(EkWindowClient* control) { return system->GetNativeHandle(control); }

  // Drains the queue until nothing more is dispatched.
  void Drain() {
    while (system->ProcessPendingMessages() > 0) {
    }
  }

  // Runs the input steps, each handled delayMs of the virtual clock after the
  // one before; with 0 all are queued before any is handled.
  template <class Steps>
  void Paced(const Steps& steps, uint32_t delayMs) {
    for (const auto& step : steps) {
      step();
      if (delayMs == 0) continue;
      ekos::script::Advance(delayMs);
      Drain();
    }
    Drain();
  }

  static bool Called(const EkControlDouble& control, const std::string& call) {
    for (const std::string& c : control.calls)
      if (c == call) return true;
    return false;
  }
  static int Count(const EkControlDouble& control, const std::string& call) {
    int n = 0;
    for (const std::string& c : control.calls) n += c == call ? 1 : 0;
    return n;
  }

  TestWindowsModule module;
  EkStyleDouble* style = nullptr;  // owned by the windows manager
  EkWindows* windows = nullptr;
  EkWindowSystemMSWindows* system = nullptr;
  std::vector<std::unique_ptr<EkControlDouble>> controls;
};

}  // namespace EkTest
