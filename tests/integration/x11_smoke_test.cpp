// A control window on the X11 host, seen from a second X client that plays
// the window manager: it maps, its painted pixels reach the screen, and it
// closes on the close request. Runs only with EK_WINDOW_HOST=x11 on a display.
#include "tests/integration/x11_fixture.h"

namespace EkTest {
namespace {

using X11SmokeTest = X11WiredFixture;

TEST_F(X11SmokeTest, AWindowWithAPanelMapsPaintsAndClosesOnTheCloseRequest) {
  auto window = MakePanelWindow("smoke");
  window->Show(nullptr);
  ::Window x = 0;
  ASSERT_TRUE(PumpUntil([&] { return (x = FindByTitle("smoke")) != 0 && Viewable(x); }));
  const EkColor panel = FrameColor(left);
  const uint32_t want = uint32_t{panel.r} << 16 | uint32_t{panel.g} << 8 | panel.b;
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(x, 12, 50) == want; }))
      << std::hex << ScreenPixel(x, 12, 50) << " for " << want;
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(x, 10, 10) == 0; }));  // the panel's outline

  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = display_;
  e.xclient.window = x;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  XSendEvent(display_, x, True, NoEventMask, &e);
  XSync(display_, False);
  ASSERT_TRUE(PumpUntil([&] { return !window->GetFlag(EkControlFlag::visible); }));
  EXPECT_EQ(window->modalResult, 2);
  EXPECT_TRUE(PumpUntil([&] { return !Viewable(x); }));
  EXPECT_TRUE(ekos::script::IsQuitPending());  // it was the last window shown
}

}  // namespace
}  // namespace EkTest
