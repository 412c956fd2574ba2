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

#include "setup/ek_uninstall_window.h"
#include "setup/ek_update_installer_window.h"
#include "setup/pages/ek_component_setup_page.h"
#include "setup/pages/ek_configuration_setup_page.h"
#include "setup/pages/ek_directory_setup_page.h"
#include "setup/pages/ek_licence_setup_page.h"
#include "streams/ek_memory_stream.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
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
  // Shows a window of the program other than the wizard modeless and waits
  // until it has the keys.
  virtual void ShowOther(EkControl* window) = 0;

  // ---- The cases.

  void BuildWizard(const std::string& pages, const std::string& rootAttributes = "") {
    this->Build(
        Definition(pages + "<directory id=\"main\" name=\"Main\" default=\"/opt/x\"/>" +
                       "<files name=\"Program\" destination=\"{main}\"><dir name=\"data\" op=\"create\"/></files>" +
                       kSuccess,
                   rootAttributes),
        {{"licence.txt", "Terms."}});
    ShowWizard();
  }

  // The default button's edge: its top row's middle, a pixel below the top
  // (away from the window's own edge), differs from the other buttons'.
  uint32_t EdgeOf(EkButton* b) { return Pixel(b, b->GetEffectiveSize().width / 2, 0); }

  void ExpectDrawnAsDefault(EkButton* button, const std::vector<EkButton*>& others) {
    Settle();
    for (EkButton* other : others)
      EXPECT_NE(EdgeOf(button), EdgeOf(other)) << button->GetID().Utf8() << " beside " << other->GetID().Utf8();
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

  // Enter from each kind of control on each page and window: the window's
  // default button is drawn as such and takes it (its own handlers are taken
  // away: only the press is looked at); Space or a tick stays as it was. A
  // writable multi-line field keeps Enter for a new line.
  void EnterFromEveryControl() {
    struct Clicks : EkEventTarget {
      int32_t count = 0;
      void Click(EkOnClickParams&) { ++count; }
    };
    struct Shown {
      EkControl* focus = nullptr;
      EkButton* target = nullptr;           // the default button; null: Enter stays in the focus
      std::vector<EkButton*> others;        // buttons beside it, drawn without the default edge
      std::function<void()> check = [] {};  // after Enter
    };
    using Make = std::function<Shown()>;
    // A wizard page, entered from the first: by Next from the page before it.
    const auto wizardPage = [this](const std::string& pages, const std::string& page,
                                   const std::string& rootAttributes = "") {
      BuildWizard(pages, rootAttributes);
      for (int i = 0; i < 8 && this->Current() != page; ++i) {
        this->wizard->currentPage->SetVisible(false);
        this->wizard->currentPage->nextPage->GoToPage(0);
        Settle();
      }
      EXPECT_EQ(this->Current(), page);
      return this->wizard->currentPage;
    };
    std::unique_ptr<EkControl, void (*)(EkControl*)> other(nullptr, [](EkControl* w) {
      w->DestroyWindowTree();
      delete w;
    });
    uint32_t exitEdgeAsPlain = 0;  // Exit's top edge where Next is the default
    const std::string main = "inst/Sample Synth";
    const auto writeState = [&] {
      WriteHost(this->sandbox->Host(main + "/files/a.txt"), "installed");
      WriteHost(this->sandbox->Host(main + "/setup.state"),
                "<install name=\"Sample Synth\" id=\"S1\" time=\"2026-12-01 10:00:00\" adminrights=\"0\" "
                "updateaddress=\"127.0.0.1:1/upd\" mainpath=\"" +
                    this->sandbox->Logical(main).Utf8() + "\"><files destination=\"x\" enabled=\"1\" currentpath=\"" +
                    this->sandbox->Logical(main + "/files").Utf8() +
                    "\"><file name=\"a.txt\" op=\"create\"/></files></install>");
      return this->sandbox->Logical(main);
    };
    const auto updateWindow = [&] {
      auto* window = new EkUpdateInstallerWindow(nullptr, writeState());
      other.reset(window);
      const std::string xml =
          "<updates><update name=\"Update one\" filename=\"u1.exe\" time=\"2026-12-05 08:00:00\" size=\"1000\"/>"
          "<update name=\"Pack A\" filename=\"pa.zip\" time=\"2026-10-01 00:00:00\" package=\"1\" size=\"500\"/>"
          "</updates>";
      EkMemoryStream reply;
      reply.Write(xml.data(), static_cast<int32_t>(xml.size()));
      reply.Seek(0, EkSeekBegin);
      window->installer.ReadIndex(reply);
      window->ListsChanged();
      window->SetFlag(EkControlFlag::autoSaveState, false);
      ShowOther(window);
      return window;
    };
    const auto uninstaller = [&] {
      auto* window = new EkUninstallWindow(nullptr, writeState());
      window->SetFlag(EkControlFlag::autoSaveState, false);
      other.reset(window);
      ShowOther(window);
      return window;
    };
    const struct Case {
      const char* name;
      Make make;
    } cases[] = {
        {"wizard: a component's box goes on, its tick kept",
         [&] {
           auto* page = dynamic_cast<EkComponentSetupPage*>(wizardPage("", "components"));
           Shown shown{page->checkBoxes[0], this->wizard->nextButton, {this->wizard->exitButton}};
           shown.check = [page] { EXPECT_EQ(page->checkBoxes[0]->GetState(), 1); };
           return shown;
         }},
        {"wizard: the components list goes on, its tick kept",
         [&] {
           std::string more;
           for (int32_t i = 0; i < EkComponentSetupPage::kMaxCheckBoxes; ++i)
             more += "<files name=\"Extra" + std::to_string(i) + "\" destination=\"{main}/e" + std::to_string(i) +
                     "\"><dir name=\"d\" op=\"create\"/></files>";
           auto* page = dynamic_cast<EkComponentSetupPage*>(wizardPage(more, "components"));
           Shown shown{page->componentList, this->wizard->nextButton, {this->wizard->exitButton}};
           const uint32_t flags = page->componentList->GetItemAt(0)->flags;
           shown.check = [page, flags] { EXPECT_EQ(page->componentList->GetItemAt(0)->flags, flags); };
           return shown;
         }},
        {"wizard: a directory's field goes on",
         [&] {
           auto* page = dynamic_cast<EkDirectorySetupPage*>(wizardPage("", "directories"));
           return Shown{page->edits[0], this->wizard->nextButton, {this->wizard->exitButton}};
         }},
        {"wizard: the success page's update box exits, unticked",
         [&] {
           BuildWizard("", " updateaddress=\"example.com\"");
           exitEdgeAsPlain = EdgeOf(this->wizard->exitButton);
           this->wizard->currentPage->SetVisible(false);
           EkSetupPage* success = nullptr;
           for (EkSetupPage* page : this->wizard->pages)
             if (page->GetID().Utf8() == "onsuccess") success = page;
           success->GoToPage(0);
           Settle();
           EkCheckBox* box = nullptr;
           for (EkControl* child : success->children)
             if (auto* b = dynamic_cast<EkCheckBox*>(child)) box = b;
           Shown shown{box, this->wizard->exitButton, {}};
           shown.check = [box] { EXPECT_EQ(box->GetState(), 0); };
           return shown;
         }},
        {"uninstaller: a reason's box uninstalls, unticked",
         [&] {
           EkUninstallWindow* window = uninstaller();
           Shown shown{window->reasonBoxes[0], window->uninstallButton, {window->cancelButton}};
           shown.check = [window] { EXPECT_EQ(window->reasonBoxes[0]->GetState(), 0); };
           return shown;
         }},
        {"uninstaller: the comments take Enter as a new line",
         [&] {
           EkUninstallWindow* window = uninstaller();
           Shown shown{window->commentsEdit, nullptr, {}};
           shown.check = [this, window] {
             EXPECT_EQ(window->commentsEdit->GetText().Utf8(), "\n");
             EXPECT_EQ(EdgeOf(window->uninstallButton), EdgeOf(window->cancelButton)) << "drawn as a plain button";
           };
           return shown;
         }},
        {"update window: the packages list installs, the package still ticked",
         [&] {
           EkUpdateInstallerWindow* window = updateWindow();
           window->packagesList->ToggleItemCheck(0, true);
           Shown shown{window->packagesList, window->processButton, {window->exitButton}};
           shown.check = [window] {
             EXPECT_NE(window->packagesList->GetItemAt(0)->flags & EkListItemFlags::CheckState, 0);
           };
           return shown;
         }},
        {"update window: the updates list installs",
         [&] {
           EkUpdateInstallerWindow* window = updateWindow();
           return Shown{window->updatesList, window->processButton, {window->exitButton}};
         }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Shown shown = c.make();
      ASSERT_NE(shown.focus, nullptr);
      Clicks clicks;
      if (shown.target != nullptr) {
        shown.target->OnButtonClick.RemoveAllHandlers();
        shown.target->OnButtonClick.Connect(&clicks, &Clicks::Click);
      }
      shown.focus->SetFocus();
      Settle();
      ASSERT_TRUE(shown.focus->IsFocused());
      if (shown.target != nullptr) {
        ExpectDrawnAsDefault(shown.target, shown.others);
        if (shown.others.empty()) {
          EXPECT_NE(EdgeOf(shown.target), exitEdgeAsPlain) << "the default edge";
        }
      }
      Keys({ekos::VK_RETURN});
      EXPECT_EQ(clicks.count, shown.target != nullptr ? 1 : 0);
      shown.check();
      other.reset();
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
  void ShowOther(EkControl* window) override {
    window->Show(nullptr);
    Drain();
  }
};

TEST_F(ScriptedEnterKeysTest, LicenceBoxKeys) { LicenceBoxKeys(); }
TEST_F(ScriptedEnterKeysTest, EnterFromEveryControl) { EnterFromEveryControl(); }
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
  void ShowOther(EkControl* window) override {
    window->Show(nullptr);
    Drain();
    ASSERT_TRUE(PumpUntilShown(window->GetCaption().Utf8(), &boxX_));
    ASSERT_TRUE(PumpUntilFocused(boxX_));
  }

  ::Window x_ = 0;
  ::Window boxX_ = 0;
};

TEST_P(X11EnterKeysTest, LicenceBoxKeys) { LicenceBoxKeys(); }
TEST_P(X11EnterKeysTest, EnterFromEveryControl) { EnterFromEveryControl(); }
TEST_P(X11EnterKeysTest, RadioKeys) { RadioKeys(); }
TEST_P(X11EnterKeysTest, MessageBoxKeys) { MessageBoxKeys(); }

INSTANTIATE_TEST_SUITE_P(WindowManager, X11EnterKeysTest, ::testing::Values(false, true), WindowManagerName);

}  // namespace
}  // namespace EkTest
