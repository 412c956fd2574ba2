// Enter and Space as a desktop user expects them, one table of cases for both
// hosts: on the headless host by scripted keys (ScriptedEnterKeysTest), on
// the X11 host by real keys through XTest with no window manager and under
// openbox (X11EnterKeysTest).
//
// Space alone ticks a box; Enter from a control that does not take it (a
// check box, a radio) presses the window's default button: Next in the
// wizard, which is drawn with the default edge that the other buttons lack;
// Enter on an unticked licence box, where Next is disabled, does nothing.
// The arrows move within a radio group and Tab stops once per group. In a
// message box Enter presses its default button: the first, or the one a
// question names.
#include "tests/integration/x11_fixture.h"
#include "tests/setup/setup_wizard_fixture.h"
#include "tests/setup/wizard_x11_fixture.h"

#include "setup/pages/ek_configuration_setup_page.h"
#include "setup/pages/ek_licence_setup_page.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_button.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace EkTest {
namespace {

template <class Base>
class EnterKeysCases : public Base {
 protected:
  // ---- What the user does and sees, by host.

  // Shows the built wizard and waits until it has the keys.
  virtual void ShowWizard() = 0;
  // Keys pressed and released one after the other, each handled.
  virtual void Keys(const std::vector<uint32_t>& vks) = 0;
  // The pixel at the control's point (x, y) as the screen shows it, 0xRRGGBB.
  virtual uint32_t Pixel(EkControl* control, int32_t x, int32_t y) = 0;
  // Shows the box modeless and waits until it has the keys.
  virtual void ShowBox(EkMessageDialogWindow* box) = 0;
  // Everything the input so far causes, handled.
  virtual void Settle() = 0;

  // ---- The cases.

  void BuildWizard(const std::string& pages) {
    this->Build(Definition(pages + "<directory id=\"main\" name=\"Main\" default=\"/opt/x\"/>" +
                           "<files name=\"Program\" destination=\"{main}\"><dir name=\"data\" op=\"create\"/></files>" +
                           kSuccess),
                {{"licence.txt", "Terms."}});
    ShowWizard();
  }

  // The default button's edge: its top row's middle, a pixel below the top
  // (away from the window's own edge), differs from the other buttons'.
  void ExpectDrawnAsDefault(EkButton* button, const std::vector<EkButton*>& others) {
    Settle();
    auto edge = [&](EkButton* b) { return Pixel(b, b->GetEffectiveSize().width / 2, 0); };
    for (EkButton* other : others)
      EXPECT_NE(edge(button), edge(other)) << button->GetID().Utf8() << " beside " << other->GetID().Utf8();
  }

  void LicenceBoxKeys() {
    const uint32_t space = ekos::VK_SPACE, enter = ekos::VK_RETURN;
    struct Case {
      const char* name;
      std::vector<uint32_t> keys;
      uint8_t ticked;
      const char* page;
    };
    const Case cases[] = {
        {"Space ticks the box", {space}, 1, "licence"},
        {"Space then Enter goes on with the box ticked", {space, enter}, 1, "components"},
        {"Enter on the unticked box does nothing", {enter}, 0, "licence"},
        {"Space twice unticks", {space, space}, 0, "licence"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      BuildWizard("<licence name=\"licence.txt\"/>");
      auto* page = dynamic_cast<EkLicenceSetupPage*>(this->wizard->currentPage);
      ASSERT_NE(page, nullptr) << this->Current();
      page->agreeBox->SetFocus();
      Settle();
      ASSERT_TRUE(page->agreeBox->IsFocused());
      ExpectDrawnAsDefault(this->wizard->nextButton, {this->wizard->exitButton});
      Keys(c.keys);
      EXPECT_EQ(page->agreeBox->GetState(), c.ticked);
      EXPECT_EQ(this->Current(), c.page);
      // Gone on from the box, the keys go on from Next.
      if (std::string(c.page) != "licence") {
        EXPECT_TRUE(this->wizard->nextButton->IsFocused());
      }
      this->wizard.reset();
      Settle();
    }
  }

  void RadioKeys() {
    const uint32_t enter = ekos::VK_RETURN, down = ekos::VK_DOWN, right = ekos::VK_RIGHT, up = ekos::VK_UP,
                   tab = ekos::VK_TAB;
    struct Case {
      const char* name;
      std::vector<uint32_t> keys;
      int32_t chosen;
      const char* page;
      int32_t focused;  // the member with the focus, -1 for none
    };
    const Case cases[] = {
        {"Enter goes on", {enter}, 0, "components", -1},
        {"Down then Enter goes on with the next", {down, enter}, 1, "components", -1},
        {"Right and Up move within the group", {right, right, up}, 1, "configuration", 1},
        {"Tab leaves the group at once", {down, tab}, 1, "configuration", -1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::string configurations;
      for (const char* id : {"c0", "c1", "c2"})
        configurations += std::string("<configuration id=\"") + id + "\" name=\"" + id + "\">About</configuration>";
      BuildWizard(configurations);
      auto* page = dynamic_cast<EkConfigurationSetupPage*>(this->wizard->currentPage);
      ASSERT_NE(page, nullptr) << this->Current();
      ASSERT_EQ(page->group.members.Count(), 3);
      page->group.members[0]->SetFocus();
      Settle();
      ExpectDrawnAsDefault(this->wizard->nextButton, {this->wizard->exitButton, this->wizard->previousButton});
      Keys(c.keys);
      EXPECT_EQ(this->Current(), c.page);
      for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(page->group.members[i]->GetState(), i == c.chosen ? 1 : 0) << i;
        EXPECT_EQ(page->group.members[i]->IsFocused(), i == c.focused) << i;
      }
      if (std::string(c.page) != "configuration") {
        EXPECT_TRUE(this->wizard->nextButton->IsFocused());
      }
      this->wizard.reset();
      Settle();
    }
  }

  void MessageBoxKeys() {
    struct Case {
      const char* name;
      int32_t count;
      int32_t defaultButton;
      int32_t pressed;
    };
    const Case cases[] = {
        {"the only button", 1, 0, 0},
        {"the first of two", 2, 0, 0},
        {"the second where a question names it", 2, 1, 1},
    };
    BuildWizard("");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::unique_ptr<EkMessageDialogWindow, void (*)(EkMessageDialogWindow*)> box(
          new EkMessageDialogWindow(this->wizard.get(), "Box", EkContentHandle::FromText("Go on?", 8),
                                    EkContentHandle::Create(), c.count, c.defaultButton),
          [](EkMessageDialogWindow* b) {
            b->DestroyWindowTree();
            delete b;
          });
      for (int32_t i = 0; i < c.count; ++i) box->buttons[i]->modalValue = 10 + i;
      ShowBox(box.get());
      if (c.count == 2) ExpectDrawnAsDefault(box->buttons[c.defaultButton], {box->buttons[1 - c.defaultButton]});
      Keys({ekos::VK_RETURN});
      EXPECT_EQ(box->GetModalResult(), 10 + c.pressed);
      box.reset();
      Settle();
    }
  }
};

// ---- The headless host: scripted keys on the virtual clock.

class ScriptedEnterKeysTest : public EnterKeysCases<SetupWizardFixture> {
 protected:
  void SetUp() override {
    SetupWizardFixture::SetUp();
    if (!ekos::script::IsHeadless()) GTEST_SKIP() << "the X11 host runs X11EnterKeysTest";
  }
  void ShowWizard() override {
    wizard->Show(nullptr);
    Drain();
  }
  void Keys(const std::vector<uint32_t>& vks) override {
    for (uint32_t vk : vks) {
      ekos::script::KeyDown(vk);
      ekos::script::KeyUp(vk);
      Drain();
    }
  }
  uint32_t Pixel(EkControl* control, int32_t x, int32_t y) override {
    const EkPoint at = control->GetAbsolutePosition();
    ekos::SurfaceLock surface(EkWindows::Instance()->GetWindowSystem()->GetNativeHandle(control->window));
    x += at.x;
    y += at.y;
    if (!surface.Valid() || x < 0 || y < 0 || x >= surface.width || y >= surface.height) return 0;
    return surface.pixels[static_cast<size_t>(y) * surface.stride + x] & 0xFFFFFFu;
  }
  void ShowBox(EkMessageDialogWindow* box) override {
    box->Show(nullptr);
    Drain();
  }
  void Settle() override { Drain(); }
};

TEST_F(ScriptedEnterKeysTest, LicenceBoxKeys) { LicenceBoxKeys(); }
TEST_F(ScriptedEnterKeysTest, RadioKeys) { RadioKeys(); }
TEST_F(ScriptedEnterKeysTest, MessageBoxKeys) { MessageBoxKeys(); }

// ---- The X11 host: real keys through XTest, with no manager and under openbox.

class X11EnterKeysTest : public EnterKeysCases<WizardX11On<X11InputFixtureOn<SetupWizardFixture>>> {
 protected:
  void ShowWizard() override {
    XTestFakeMotionEvent(display_, -1, 0, 0, 0);
    XSync(display_, False);
    wizard->Show(nullptr);
    Drain();
    ASSERT_TRUE(PumpUntilShown("Foo installer", &x_));
    ASSERT_TRUE(PumpUntilFocused(x_));
  }
  void Keys(const std::vector<uint32_t>& vks) override {
    for (uint32_t vk : vks) {
      const KeySym sym = vk == ekos::VK_SPACE    ? XK_space
                         : vk == ekos::VK_RETURN ? XK_Return
                         : vk == ekos::VK_DOWN   ? XK_Down
                         : vk == ekos::VK_UP     ? XK_Up
                         : vk == ekos::VK_RIGHT  ? XK_Right
                                                 : XK_Tab;
      TypeKey(sym);
      Settle();
    }
  }
  uint32_t Pixel(EkControl* control, int32_t x, int32_t y) override {
    const EkPoint at = control->GetAbsolutePosition();
    return ScreenPixel(control->window == wizard.get() ? x_ : boxX_, at.x + x, at.y + y);
  }
  void ShowBox(EkMessageDialogWindow* box) override {
    box->Show(nullptr);
    Drain();
    ASSERT_TRUE(PumpUntilShown("Box", &boxX_));
    ASSERT_TRUE(PumpUntilFocused(boxX_));
  }
  void Settle() override {
    X11InputFixtureOn<SetupWizardFixture>::Settle();
    Drain();
  }

  ::Window x_ = 0;
  ::Window boxX_ = 0;
};

TEST_P(X11EnterKeysTest, LicenceBoxKeys) { LicenceBoxKeys(); }
TEST_P(X11EnterKeysTest, RadioKeys) { RadioKeys(); }
TEST_P(X11EnterKeysTest, MessageBoxKeys) { MessageBoxKeys(); }

INSTANTIATE_TEST_SUITE_P(WindowManager, X11EnterKeysTest, ::testing::Values(false, true), WindowManagerName);

}  // namespace
}  // namespace EkTest
