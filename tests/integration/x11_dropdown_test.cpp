// Escape through real X input closes only what is open over a window that
// closes on Escape: a combo edit's menu, a text prompt, a question; with
// nothing open, only a dialog closes. Runs only with
// EK_WINDOW_HOST=x11 on a display with XTest.
#include "controls/ek_window.h"
#include "core/ek_startup.h"
#include "os/ek_os_x11.h"
#include "tests/integration/x11_fixture.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/dialogs/ek_text_dialog.h"
#include "widgets/ek_button.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/menus/ek_combo_edit.h"

#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <thread>

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

// The parameter: under openbox.
class X11DropDownTest : public X11InputFixture {
 protected:
  // Whether the keyboard is on a dialog (a window with an owner) titled name:
  // a dialog may carry its owner's title.
  bool KeyboardOnDialog(const std::string& name) {
    ::Window focus = 0, owner = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus == 0 || focus == PointerRoot || XGetTransientForHint(display_, focus, &owner) == 0) return false;
    char* title = nullptr;
    const bool named = XFetchName(display_, focus, &title) != 0 && title != nullptr && name == title;
    if (title != nullptr) XFree(title);
    return named;
  }

  // Escape by XTest once a window that matches shows (a modal run's own) and
  // has the keyboard, which a window manager gives it after it maps it.
  void EscapeWhenShown(const ekos::script::Match& match) {
    ekos::script::AddTrigger(match, {RunAction([this](ekos::Handle h) {
                               char16_t title[128] = {};
                               const int n = ekos::GetWindowText(h, title, 128);
                               const std::string name = ekos::x11::Utf8(std::u16string(title, n));
                               EXPECT_TRUE(EkTest::PumpUntil([] {}, [&] { return KeyboardOnDialog(name); }))
                                   << "no keyboard for " << name;
                               XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Escape), True, 0);
                               XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Escape), False, 0);
                               XSync(display_, False);
                             })});
  }
};

TEST_P(X11DropDownTest, EscapeInAComboEditsMenuClosesOnlyTheMenu) {
  style->metrics[EkStdSize::DefaultListBoxItemHeight] = 20;
  auto window = std::make_unique<EkWindow>(nullptr, "dropdown", "dropdown", 1);
  window->minClientSize = {200, 80};
  window->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
  window->SetFlag(EkControlFlag::autoSaveState, false);
  window->SetFlag(EkControlFlag::closeOnEscape, true);
  auto* combo = new EkComboEdit(window.get(), "combo", "typed");
  combo->SetItems({"one", "two"});
  combo->posx = 10;
  combo->posy = 10;
  combo->sizex = 150;
  combo->sizey = 20;
  window->Show(nullptr);
  ::Window x = 0;
  ASSERT_TRUE(PumpUntilShown("dropdown", &x));
  Settle();
  combo->SetFocus();
  Settle();
  auto shown = [&] { return combo->Menu.GetFlag(EkControlFlag::visible) && ekos::IsWindowVisible(Hwnd(&combo->Menu)); };
  TypeKey(XK_Down);
  ASSERT_TRUE(PumpUntil(shown));
  TypeKey(XK_Escape);
  EXPECT_TRUE(PumpUntil([&] { return !shown(); }));
  Settle();
  EXPECT_TRUE(Viewable(x));
  EXPECT_TRUE(window->GetFlag(EkControlFlag::visible));
  EXPECT_EQ(combo->GetText().Utf8(), "typed");
  // A second Escape, with no menu open, is the window's.
  TypeKey(XK_Escape);
  EXPECT_TRUE(PumpUntil([&] { return !Viewable(x); }));
}

// The text prompt that value controls and file commands ask with: Escape
// ends the prompt and leaves its owner window open.
TEST_P(X11DropDownTest, EscapeInATextPromptClosesOnlyThePrompt) {
  auto window = std::make_unique<EkWindow>(nullptr, "owner", "owner", 1);
  window->minClientSize = {200, 80};
  window->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
  window->SetFlag(EkControlFlag::autoSaveState, false);
  window->SetFlag(EkControlFlag::closeOnEscape, true);
  auto* button = new EkButton(window.get(), "b", EkContentHandle::FromText("b"));
  button->posx = 10;
  button->posy = 10;
  button->sizex = 60;
  button->sizey = 20;
  window->Show(nullptr);
  ::Window x = 0;
  ASSERT_TRUE(PumpUntilShown("owner", &x));
  Settle();
  ekos::script::Match match;
  match.name = "EditDialog";
  EscapeWhenShown(match);
  EkString text = EkString::FromUtf8("keep");
  EXPECT_FALSE(EkAskText(EkContentHandle::FromText("Enter new value", 8), text, true, button));
  EXPECT_EQ(text.Utf8(), "keep");
  // Input made after the Escape reaching the program proves the Escape was
  // handled once what is queued is.
  ASSERT_TRUE(WaitForInputQueued(x));
  Drain();
  EXPECT_TRUE(Viewable(x));
  EXPECT_TRUE(window->GetFlag(EkControlFlag::visible));
}

// Escape with no menu open: a dialog closes, a window that is not one stays;
// a question box is answered No.
TEST_P(X11DropDownTest, EscapeClosesDialogsOnlyAndAnswersQuestionsNo) {
  struct Case {
    const char* name;
    bool dialog;
    bool closes;
  } cases[] = {{"a dialog closes", true, true}, {"a main window stays", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = std::make_unique<EkWindow>(nullptr, c.name, c.name, 1);
    window->minClientSize = {200, 80};
    window->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    window->SetFlag(EkControlFlag::autoSaveState, false);
    window->SetFlag(EkControlFlag::closeOnEscape, true);
    if (c.dialog)
      window->Show(nullptr);
    else
      window->ShowWindowTree();
    ::Window x = 0;
    ASSERT_TRUE(PumpUntilShown(c.name, &x));
    Settle();
    window->ActivateWindow();
    Settle();
    if (!c.dialog) {
      // The question of a main window: Escape answers it No and leaves the window.
      ekos::script::Match match;
      match.caption = u"Question";
      EscapeWhenShown(match);
      EXPECT_FALSE(EkAskQuestion(EkContentHandle::FromText("Overwrite?", 8), window.get(), true));
      Settle();
    }
    TypeKey(XK_Escape);
    if (c.closes) {
      EXPECT_TRUE(PumpUntil([&] { return !Viewable(x); }));
    } else {
      ASSERT_TRUE(WaitForInputQueued(x));
      Drain();
      EXPECT_TRUE(Viewable(x));
      EXPECT_TRUE(window->GetFlag(EkControlFlag::visible));
      window->HideWindowTree();
      Settle();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, X11DropDownTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Openbox" : "NoManager";
                         });

}  // namespace
}  // namespace EkTest
