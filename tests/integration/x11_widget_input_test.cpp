// Standard controls driven by real X input: a window built from control-tree
// XML with a button, a check box and a scroll bar, shown on the X11 host and
// used from a second X client through XTest, as a user's pointer and keyboard
// would. Runs only with EK_WINDOW_HOST=x11 on a display with XTest.
#include "controls/ek_xml_loader.h"
#include "core/ek_startup.h"
#include "streams/ek_xml_item.h"
#include "tests/integration/x11_fixture.h"
#include "tests/values/value_test_util.h"
#include "widgets/ek_button.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_widgets_xml.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <thread>

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

struct Counts : EkEventTarget {
  void Click(EkOnClickParams&) { ++clicks; }
  void Changed(EkOnNotifyParams&) { ++changes; }
  int clicks = 0;
  int changes = 0;
};

class X11WidgetInputTest : public X11WiredFixture {
 protected:
  void SetUp() override {
    X11WiredFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasXTest()) GTEST_SKIP() << "no XTest on this server";
  }

  void MoveTo(int cx, int cy) { PointerTo(x_, cx, cy); }
  void Button(bool down) { LeftButton(down); }
  void Click(int cx, int cy) { ClickAt(x_, cx, cy); }
  void Key(KeySym sym, bool down) { FakeKey(sym, down); }

  ::Window x_ = 0;
};

TEST_F(X11WidgetInputTest, ACheckBoxAFocusedButtonAndAScrollBarAnswerRealInput) {
  style->metrics[EkStdSize::CheckBoxIconSize] = 12;
  style->scrollArrowSize = 10;
  style->scrollMinimalThumb = 6;
  auto window = std::make_unique<EkWindow>(nullptr, "input", "input", 1);
  window->minClientSize = {200, 100};
  window->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
  auto doc = values_test::ParseXml(
      "<window>"
      "<button id=\"go\" text=\"Go\" posx=\"10\" posy=\"10\" sizex=\"50\" sizey=\"20\"/>"
      "<checkbox id=\"box\" text=\"c\" posx=\"10\" posy=\"40\" sizex=\"60\" sizey=\"16\"/>"
      "<scrollbar id=\"bar\" vertical=\"0\" ekmin=\"0\" ekmax=\"99\" pagesize=\"10\" increase=\"1\""
      " posx=\"80\" posy=\"70\" sizex=\"100\" sizey=\"12\"/>"
      "</window>");
  window->LoadFromXml(*doc);
  auto* button = dynamic_cast<EkButton*>(window->children[0]);
  auto* box = dynamic_cast<EkCheckBox*>(window->children[1]);
  auto* bar = dynamic_cast<EkScrollBar*>(window->children[2]);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(bar, nullptr);
  for (EkControl* c : window->children) c->SetFlag(EkControlFlag::styleDefaultSize, false);
  Counts counts;
  button->OnButtonClick.Connect(&counts, &Counts::Click);
  bar->OnChanged.Connect(&counts, &Counts::Changed);

  window->Show(nullptr);
  ASSERT_TRUE(PumpUntilShown("input", &x_));
  XSetInputFocus(display_, x_, RevertToPointerRoot, CurrentTime);
  Settle();

  // The box's mark (the test style's dark square inside it) appears with the click.
  const int markX = 10 + 6, markY = 40 + 8;
  Click(markX, markY);
  ASSERT_TRUE(PumpUntil([&] { return box->GetState() == 1; }));
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(x_, markX, markY) == 0x202020u; }))
      << std::hex << ScreenPixel(x_, markX, markY);

  // Enter on the focused button clicks it once.
  button->SetFocus();
  Settle();
  Key(XK_Return, true);
  Key(XK_Return, false);
  EXPECT_TRUE(PumpUntil([&] { return counts.clicks == 1; }));
  Settle();
  EXPECT_EQ(counts.clicks, 1);

  // The right arrow steps on press and release (and on any held move the
  // host reports between them); the thumb drags.
  Click(80 + 95, 76);
  EXPECT_TRUE(PumpUntil([&] { return bar->position >= 2; })) << bar->position;
  EXPECT_GE(counts.changes, 2);
  const int grab = 80 + bar->thumbStart + 2;
  MoveTo(grab, 76);
  Button(true);
  MoveTo(grab + 30, 76);
  Button(false);
  EXPECT_TRUE(PumpUntil([&] { return bar->position > 20; })) << bar->position;
  EXPECT_EQ(bar->dragging, 0);
  window->SetFlag(EkControlFlag::autoSaveState, false);
}

}  // namespace
}  // namespace EkTest
