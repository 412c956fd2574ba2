// An edit in a real window on the X11 host: a second X client types into it
// through XTest and clicks OK, ending the window's modal run. Runs only with
// EK_WINDOW_HOST=x11 on a display with XTest.
#include "controls/ek_layout.h"
#include "tests/common/ek_font_double.h"
#include "tests/integration/x11_fixture.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace EkTest {
namespace {

class X11EditTest : public X11WiredFixture {
 protected:
  void SetUp() override {
    X11WiredFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasXTest()) GTEST_SKIP() << "no XTest on this server";
    style->fonts[EkStdFont::Normal] = &font;
  }
  EkFontDouble font{6, 10};
};

TEST_F(X11EditTest, TypedTextReachesTheEditAndOkEndsTheModalRun) {
  auto window = std::make_unique<EkWindow>(nullptr, "typing", "typing", 1);
  window->minClientSize = {200, 80};
  window->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
  window->SetFlag(EkControlFlag::autoSaveState, false);
  auto* edit = Place<EkEdit>(window.get(), "edit", {10, 10, 189, 25}, EkString());
  auto* ok = Place<EkButton>(window.get(), "okbutton", {70, 45, 129, 69},
                             EkContentHandle::FromText("OK", EkContentData::kDefaultTextAlignment));
  ok->modalValue = 1;
  edit->SetFocus();

  // Once the window shows inside its modal run, the second client plays the user.
  ekos::script::Match match;
  match.name = "typing";
  ekos::script::AddTrigger(match, {RunAction([&](ekos::Handle) {
                             ::Window x = FindByTitle("typing");
                             // The server takes the focus before the keys that follow on this connection.
                             XSetInputFocus(display_, x, RevertToPointerRoot, CurrentTime);
                             for (KeySym sym : {XK_a, XK_b, XK_c}) {
                               XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), True, 0);
                               XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), False, 0);
                             }
                             int sx = 0, sy = 0;
                             ::Window child = 0;
                             XTranslateCoordinates(display_, x, DefaultRootWindow(display_), 100, 57, &sx, &sy, &child);
                             XTestFakeMotionEvent(display_, -1, sx, sy, 0);
                             XTestFakeButtonEvent(display_, 1, True, 0);
                             XTestFakeButtonEvent(display_, 1, False, 0);
                             XSync(display_, False);
                           })});
  EXPECT_EQ(window->ShowModal(nullptr), 1);
  EXPECT_EQ(edit->GetText().Utf8(), "abc");
}

// Letters the keymap does not have, bound one at a time to a spare key as
// typing tools do and typed once the program has seen the binding: each
// arrives, whatever the program's locale can write (the input method then
// gives no characters, only the keysym).
TEST_F(X11EditTest, LettersBoundToASpareKeyArrive) {
  auto window = std::make_unique<EkWindow>(nullptr, "spare", "spare", 1);
  window->minClientSize = {200, 80};
  window->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
  window->SetFlag(EkControlFlag::autoSaveState, false);
  auto* edit = Place<EkEdit>(window.get(), "edit", {10, 10, 189, 25}, EkString());
  window->Show(nullptr);
  Drain();
  ::Window x = 0;
  ASSERT_TRUE(PumpUntilShown("spare", &x));
  edit->SetFocus();
  XSetInputFocus(display_, x, RevertToPointerRoot, CurrentTime);
  ASSERT_TRUE(PumpUntilFocused(x));

  int low = 0, high = 0, per = 0;
  XDisplayKeycodes(display_, &low, &high);
  KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(low), high - low + 1, &per);
  int spare = 0;
  for (int k = high; k >= low && spare == 0; --k) {
    bool empty = true;
    for (int i = 0; i < per; ++i) empty = empty && map[(k - low) * per + i] == NoSymbol;
    if (empty) spare = k;
  }
  XFree(map);
  if (spare == 0) GTEST_SKIP() << "no spare key on this keymap";
  struct Case {
    KeySym sym;
    std::u16string typed;
  } const cases[] = {
      {0xE9, u"\u00E9"},                            // Latin-1
      {0x1000105, u"\u0105"},                       // Unicode keysyms, as typing tools bind them
      {0x1000416, u"\u0416"}, {0x20AC, u"\u20AC"},  // EuroSign
      {0x100263A, u"\u263A"},
  };
  std::u16string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sym);
    KeySym bound = c.sym;  // one level, as typing tools bind it
    XChangeKeyboardMapping(display_, spare, 1, &bound, 1);
    XSync(display_, False);
    XTestFakeKeyEvent(display_, static_cast<unsigned>(spare), True, 0);
    XTestFakeKeyEvent(display_, static_cast<unsigned>(spare), False, 0);
    XSync(display_, False);
    expected += c.typed;
    const EkString want(expected.data(), static_cast<int32_t>(expected.size()));
    EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == want; })) << edit->GetText().Utf8();
  }
  KeySym none = NoSymbol;
  XChangeKeyboardMapping(display_, spare, 1, &none, 1);
  XSync(display_, False);
  window->DestroyWindowTree();
  Drain();
}

}  // namespace
}  // namespace EkTest
