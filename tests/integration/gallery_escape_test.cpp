// Escape in the gallery's windows, played as keys on the window host: the
// launcher and the Menus window run modally, yet are no dialogs, so with no
// menu open Escape leaves them open; an open menu closes one level a key. A
// dialog over the launcher still closes on Escape.
#include "controls/ek_window.h"
#include "core/ek_startup.h"
#include "examples/gallery/ek_gallery_windows.h"
#include "tests/support/ek_test_skin_windows.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/menus/ek_menu.h"
#include "widgets/menus/ek_menu_bar.h"

#include <memory>

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

class GalleryEscapeTest : public SkinWindowsTest {
 protected:
  void TearDown() override {
    menus_.reset();
    launcher_.reset();
    SkinWindowsTest::TearDown();
  }

  // Shown as the gallery shows them: each a dialog of the one below.
  void ShowBoth() {
    launcher_ = EkGalleryMakeLauncher();
    launcher_->Show(nullptr);
    menus_ = EkGalleryMakeMenusWindow(launcher_.get());
    menus_->Show(launcher_.get());
    Drain();
  }

  bool Shown(EkControl* w) { return w->GetFlag(EkControlFlag::visible) && ekos::IsWindowVisible(Hwnd(w)); }

  void Escape(EkControl* w) {
    ekos::SetForegroundWindow(Hwnd(w));
    ekos::script::KeyPress(ekos::VK_ESCAPE);
    Drain();
  }

  std::unique_ptr<EkControl> launcher_, menus_;
};

TEST_F(GalleryEscapeTest, WithNoMenuOpenEscapeLeavesTheLauncherAndTheMenusWindowOpen) {
  ShowBoth();
  for (int i = 0; i < 2; ++i) Escape(menus_.get());
  EXPECT_TRUE(Shown(menus_.get()));
  menus_->HideWindowTree();
  Drain();
  for (int i = 0; i < 2; ++i) Escape(launcher_.get());
  EXPECT_TRUE(Shown(launcher_.get()));

  // A dialog over the launcher still closes on Escape.
  EkWindow dialog(launcher_.get(), "dialog", "dialog", 1);
  dialog.SetFlag(EkControlFlag::autoSaveState, false);
  dialog.Show(launcher_.get());
  Drain();
  ASSERT_TRUE(Shown(&dialog));
  Escape(&dialog);
  EXPECT_FALSE(Shown(&dialog));
  EXPECT_TRUE(Shown(launcher_.get()));
}

TEST_F(GalleryEscapeTest, EscapeClosesAnOpenMenuAndNothingMore) {
  ShowBoth();
  EkMenuBar* bar = nullptr;
  for (EkControl* child : menus_->children)
    if (bar == nullptr) bar = dynamic_cast<EkMenuBar*>(child);
  ASSERT_NE(bar, nullptr);
  EkMenu* file = bar->Entries[0]->Menu;
  const EkRect entry = bar->GetEntryRect(0);
  ekos::POINT at{(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2};
  const EkPoint origin = bar->GetAbsolutePosition();
  at.x += origin.x;
  at.y += origin.y;
  ekos::ClientToScreen(Hwnd(menus_.get()), &at);
  ekos::SetForegroundWindow(Hwnd(menus_.get()));
  ekos::script::Move(at.x, at.y);
  ekos::script::Click(ekos::script::Left);
  Drain();
  ASSERT_TRUE(Shown(file));

  ekos::script::KeyPress(ekos::VK_ESCAPE);
  Drain();
  EXPECT_FALSE(Shown(file));
  EXPECT_TRUE(Shown(menus_.get()));
  Escape(menus_.get());
  EXPECT_TRUE(Shown(menus_.get()));
  EXPECT_TRUE(Shown(launcher_.get()));
}

}  // namespace
}  // namespace EkTest
