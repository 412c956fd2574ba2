// Real windows on the window host (headless, or X11 with EK_WINDOW_HOST=x11)
// painted by the textured style with the built-in skin: a windows manager
// owning a fresh style, the control host installed, and the helpers that
// play the pointer and read the window's surface back. Suites that use it
// link ek_window, ek_styles and ek_widgets and depend on ek_builtin_skin.
#pragma once

#include "controls/ek_caption_button.h"
#include "controls/ek_control.h"
#include "core/ek_enum_tables.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"
#include "platform/ek_bitmap.h"
#include "platform/ek_font.h"
#include "platform/ek_module.h"
#include "styles/ek_textured_style.h"
#include "tests/common/ek_test_window_host.h"
#include "tests/support/ek_test_builtin_skin.h"
#include "tests/support/ek_test_windows_host.h"
#include "window/ek_host_window_system.h"
#include "window/ek_windows.h"

#include <gtest/gtest.h>

#include <optional>

namespace EkTest {

// The own caption buttons of the captioned scenes: a plain one at index 0
// (help "Adds.") and, at index 1, a separated toggle bound to flag that shows
// a minus while switched. The control owns them.
struct OwnCaptionButtons {
  EkCaptionButton* plain;
  EkCaptionButton* toggle;
};

inline OwnCaptionButtons AddOwnCaptionButtons(EkControl* control, uint8_t& flag) {
  auto* plain = new EkCaptionButton("plain", EkContentHandle::FromStdIcon(EkStdIcon::Plus), false, {});
  plain->helpText = "Adds.";
  auto* toggle =
      new EkCaptionButton("toggle", EkContentHandle::FromStdIcon(EkStdIcon::Eye), true, EkValueRef<uint8_t>(&flag));
  toggle->flags |= EkCaptionButton::Separated | EkCaptionButton::SecondContentWhileSwitched;
  toggle->flags &= static_cast<uint16_t>(~EkCaptionButton::Unswitchable);
  toggle->alternateContent = EkContentHandle::FromStdIcon(EkStdIcon::Minus);
  control->AddCaptionButton(plain);
  control->AddCaptionButton(toggle);
  return {plain, toggle};
}

class SkinWindowsModule : public EkWindowsModule {
 public:
  int32_t Run() override { return 0; }
};

class SkinWindowsTest : public WindowHostTest {
 protected:
  void SetUp() override {
    WindowHostTest::SetUp();
    ASSERT_TRUE(EkFreeTypeInitialize());
    style = new EkTexturedStyle;  // owned by the windows manager
    LoadBuiltinSkinLibrary(*style);
    EkWindows::CreateInstance(&module, style);
    system = dynamic_cast<EkWindowSystemMSWindows*>(EkWindows::Instance()->GetWindowSystem());
    ASSERT_NE(system, nullptr);
    host.emplace();
  }

  void TearDown() override {
    host.reset();
    EkWindows::DestroyInstance(&module);
    WindowHostTest::TearDown();
  }

  void Show(EkControl* w) {
    w->ShowWindowTree();
    Drain();
  }

  // Dispatches until the queue is empty (a pending quit stays pending).
  void Drain() { DrainMessages(system); }

  ekos::Handle Hwnd(EkControl* w) { return system->GetNativeHandle(w); }

  // Moves the pointer over the middle of control.
  void PointAt(EkControl* control) {
    const EkPoint at = control->GetAbsolutePosition();
    const EkSize size = control->GetEffectiveSize();
    ekos::POINT p{at.x + size.width / 2, at.y + size.height / 2};
    ekos::ClientToScreen(Hwnd(control->window), &p);
    ekos::script::Move(p.x, p.y);
    Drain();
  }

  void ClickOn(EkControl* control) {
    PointAt(control);
    ekos::script::Click(ekos::script::Left);
    Drain();
  }

  void DoubleClickOn(EkControl* control) {
    PointAt(control);
    ekos::script::DoubleClick(ekos::script::Left);
    Drain();
  }

  // The window's screen surface as an opaque bitmap.
  EkBitmap Screen(EkControl* w) { return SurfaceBitmap(Hwnd(w)); }

  SkinWindowsModule module;
  EkTexturedStyle* style = nullptr;
  EkWindowSystemMSWindows* system = nullptr;
  std::optional<EkInstalledWindowsHost> host;
};

}  // namespace EkTest
