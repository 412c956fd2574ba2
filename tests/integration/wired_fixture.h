// The fixture of the cross-layer suites: the window host, a windows manager
// with the Win32-shaped window system and the test style, and its control
// host installed. The test renderer paints each control into its window's
// back buffer, so what a window shows can be read back from its surface.
#pragma once

#include "controls/ek_control.h"
#include "controls/ek_window.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"
#include "platform/ek_bitmap.h"
#include "platform/ek_module.h"
#include "raster/ek_drawer_style.h"
#include "tests/common/ek_test_window_host.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "tests/support/ek_test_windows_host.h"
#include "window/ek_host_window_system.h"
#include "window/ek_windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace EkTest {

class WiredModule : public EkWindowsModule {
 public:
  int32_t Run() override { return 0; }
};

// Renders through the test style into the back buffer of the control's
// window; the style answers the painting's questions (colours, fonts), the
// back buffer takes the pixels.
class BackBufferTestRenderer : public EkTestRenderer {
 public:
  void RenderControl(EkWindowClient* control, const EkRect& rect) override {
    EkWindowSystem* system = EkGetWindowSystem();
    auto* surface = system != nullptr ? dynamic_cast<EkDrawerToEkBitmap*>(system->GetWindowDrawer(control)) : nullptr;
    auto* owner = dynamic_cast<EkControl*>(control);
    EkDrawerUsingStyle<EkDrawerToEkBitmap> styled(control, owner != nullptr ? owner->GetStyle() : nullptr);
    styled.bitmap = surface != nullptr ? surface->bitmap : nullptr;
    target = surface != nullptr ? &styled : nullptr;
    EkTestRenderer::RenderControl(control, rect);
    target = nullptr;
  }
};

// Stretches along both axes, as a list does: a window holding it can be resized.
class Stretchy : public EkControl {
 public:
  using EkControl::EkControl;
  void GetLayoutDrivenAxes(uint8_t& bits) override { bits = 3; }
};

// Counts the sizes OnResize reports.
class SizedWindow : public EkWindow {
 public:
  explicit SizedWindow(const char* id = "sized") : EkWindow(nullptr, id, id, 1) {}
  void OnResize(EkSize, EkSize newSize) override { resizes.push_back(newSize); }
  std::vector<EkSize> resizes;
};

inline ekos::script::Action RunAction(std::function<void(ekos::Handle)> action) {
  ekos::script::Action a(ekos::script::Action::Run);
  a.run = std::move(action);
  return a;
}

class WiredFixture : public WindowHostTest {
 protected:
  void SetUp() override {
    WindowHostTest::SetUp();
    style = new EkTestStyle();  // owned by the windows manager
    style->typeFrameBorder[kEkControlTypePanel] = 1;
    style->paintFrames = true;
    renderer.markPending = true;
    renderer.recording = false;
    style->backBufferRenderer = &renderer;
    EkWindows::CreateInstance(&module, style);
    windows = EkWindows::Instance();
    ASSERT_NE(windows, nullptr);
    system = dynamic_cast<EkWindowSystemMSWindows*>(windows->GetWindowSystem());
    ASSERT_NE(system, nullptr);
    host.emplace();
  }

  void TearDown() override {
    host.reset();
    EkWindows::DestroyInstance(&module);
    WindowHostTest::TearDown();
  }

  // A window of 120 x 80 holding two panels (outlined), the first with two
  // controls; left, a and right point into the last one made.
  std::unique_ptr<EkWindow> MakePanelWindow(const char* id, EkControl* owner = nullptr) {
    auto w = std::make_unique<EkWindow>(owner, id, id, 1);
    w->minClientSize = {120, 80};
    w->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    left = EkTest::Place<EkPanel>(w.get(), "left", {10, 10, 69, 59}, true);
    a = EkTest::Place(left, "a", {4, 4, 23, 23});
    EkTest::Place(left, "b", {29, 4, 48, 33});
    right = EkTest::Place<EkPanel>(w.get(), "right", {80, 10, 109, 69}, true);
    return w;
  }

  ekos::Handle Hwnd(EkControl* w) { return system->GetNativeHandle(w); }

  // Dispatches until the queue is empty (a pending quit stays pending).
  void Drain() { DrainMessages(system); }
  // Dispatches until done() holds; false when it did not within the guard.
  template <class Done>
  bool PumpUntil(Done done, std::chrono::milliseconds limit = kWaitGuard) {
    return EkTest::PumpUntil([this] { Drain(); }, done, limit);
  }

  // The window's screen surface as an opaque bitmap.
  static EkBitmap Screen(ekos::Handle hwnd) { return SurfaceBitmap(hwnd); }

  EkColor FrameColor(EkControl* c) const { return style->typeFrameColor[static_cast<size_t>(c->controlType)]; }

  // The pixel at client (x, y) of the window's screen surface.
  static void ExpectSurface(ekos::Handle hwnd, int32_t x, int32_t y, EkColor expected) {
    ekos::SurfaceLock surface(hwnd);
    ASSERT_TRUE(surface.Valid());
    ASSERT_LT(x, surface.width);
    ASSERT_LT(y, surface.height);
    const uint32_t got = surface.pixels[static_cast<size_t>(y) * surface.stride + x];
    const uint32_t want = uint32_t{expected.b} | uint32_t{expected.g} << 8 | uint32_t{expected.r} << 16;
    EXPECT_EQ(got & 0xFFFFFFu, want) << "at " << x << ", " << y;
  }

  WiredModule module;
  EkTestStyle* style = nullptr;
  BackBufferTestRenderer renderer;
  EkWindows* windows = nullptr;
  EkWindowSystemMSWindows* system = nullptr;
  std::optional<EkInstalledWindowsHost> host;
  EkControl* left = nullptr;
  EkControl* a = nullptr;
  EkControl* right = nullptr;
};

}  // namespace EkTest
