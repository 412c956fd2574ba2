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
                             XSetInputFocus(display_, x, RevertToPointerRoot, CurrentTime);
                             XSync(display_, False);
                             std::this_thread::sleep_for(std::chrono::milliseconds(50));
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

}  // namespace
}  // namespace EkTest
