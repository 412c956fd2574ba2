// A control window on the X11 host, seen from a second X client that plays
// the window manager: it maps, its painted pixels reach the screen, and it
// closes on the close request. Runs only with EK_WINDOW_HOST=x11 on a display.
#include "tests/integration/x11_fixture.h"

#include <memory>

namespace EkTest {
namespace {

using X11SmokeTest = X11WiredFixture;

TEST_F(X11SmokeTest, AWindowWithAPanelMapsPaintsAndClosesOnTheCloseRequest) {
  auto window = MakePanelWindow("smoke");
  window->Show(nullptr);
  ::Window x = 0;
  ASSERT_TRUE(PumpUntilShown("smoke", &x));
  const EkColor panel = FrameColor(left);
  const uint32_t want = uint32_t{panel.r} << 16 | uint32_t{panel.g} << 8 | panel.b;
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(x, 12, 50) == want; }))
      << std::hex << ScreenPixel(x, 12, 50) << " for " << want;
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(x, 10, 10) == 0; }));  // the panel's outline

  SendClose(x);
  ASSERT_TRUE(PumpUntil([&] { return !window->GetFlag(EkControlFlag::visible); }));
  EXPECT_EQ(window->modalResult, 2);
  EXPECT_TRUE(PumpUntil([&] { return !Viewable(x); }));
  EXPECT_TRUE(ekos::script::IsQuitPending());  // it was the last window shown
}

// A window manager keeps a window within its normal hints: the minimal size
// always, and a maximum equal to it where the layout cannot stretch.
TEST_F(X11SmokeTest, NormalHintsHoldTheMinimalSizeAndAFixedWindowsMaximum) {
  auto fixed = std::make_unique<EkWindow>(nullptr, "fixed", "fixed", 1);
  fixed->minClientSize = {150, 90};
  auto stretching = std::make_unique<SizedWindow>("stretching");
  stretching->minClientSize = {150, 90};
  auto* client = new Stretchy(stretching.get(), "client");
  stretching->SetClientControl(client);
  fixed->Show(nullptr);
  stretching->Show(nullptr);
  for (EkWindow* w : {fixed.get(), static_cast<EkWindow*>(stretching.get())}) {
    const std::string id = w->id.Utf8();
    SCOPED_TRACE(id);
    ::Window x = 0;
    ASSERT_TRUE(PumpUntilShown(id, &x));
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(display_, x, &hints, &supplied), 0);
    ASSERT_NE(hints.flags & PMinSize, 0);
    EXPECT_EQ(hints.min_width, w->minimalSize.width);
    EXPECT_EQ(hints.min_height, w->minimalSize.height);
    EXPECT_GE(hints.min_width, 150);
    if (w == fixed.get()) {
      ASSERT_NE(hints.flags & PMaxSize, 0);
      EXPECT_EQ(hints.max_width, hints.min_width);
      EXPECT_EQ(hints.max_height, hints.min_height);
    } else {
      EXPECT_EQ(hints.flags & PMaxSize, 0);
    }
  }
}

// Another client resizes the window, as a window manager does: the tree
// learns of it once, through OnResize, and is laid out for it.
TEST_F(X11SmokeTest, AResizeByAnotherClientReachesOnResizeOnce) {
  auto w = std::make_unique<SizedWindow>();
  w->minClientSize = {150, 90};
  auto* client = new Stretchy(w.get(), "client");
  w->SetClientControl(client);
  w->Show(nullptr);
  ::Window x = 0;
  ASSERT_TRUE(PumpUntilShown("sized", &x));
  w->resizes.clear();
  XResizeWindow(display_, x, 320, 240);
  XSync(display_, False);
  ASSERT_TRUE(PumpUntil([&] { return w->GetEffectiveSize() == EkSize{320, 240}; }));
  ASSERT_EQ(w->resizes.size(), 1u);
  EXPECT_EQ(w->resizes[0], (EkSize{320, 240}));
  EXPECT_EQ(client->posx + client->sizex, 320);
  EXPECT_EQ(client->posy + client->sizey, 240);
}

}  // namespace
}  // namespace EkTest
