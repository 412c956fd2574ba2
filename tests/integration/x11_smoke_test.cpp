// A control window on the X11 host, seen from a second X client that plays
// the window manager: it maps, its painted pixels reach the screen, and it
// closes on the close request. Runs only with EK_WINDOW_HOST=x11 on a display.
#include "tests/integration/x11_fixture.h"
#include "tests/integration/x11_stand_in_manager.h"

#include <memory>

namespace EkTest {
namespace {

class X11SmokeTest : public X11WiredFixture {
 protected:
  // Where the server shows the window's top-left corner.
  EkPoint OnScreen(::Window x) {
    XSync(display_, False);
    EkPoint at{};
    ::Window child = 0;
    XTranslateCoordinates(display_, x, DefaultRootWindow(display_), 0, 0, &at.x, &at.y, &child);
    return at;
  }
  // Asks the manager to start or end the window's fullscreen, as a user's
  // key binding or task bar does.
  void FullScreen(::Window x, bool on) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = x;
    e.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0;
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 1;  // from an application
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(display_, False);
  }
};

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

// A place and size another client forces, as a manager's fullscreen does
// (the whole screen, over a panel's strip of the work area), are followed as
// they are: the window is neither pushed nor shrunk into the work area, nor
// asked for again, and WM_NORMAL_HINTS keep the program's own place and size
// for the way back.
TEST_F(X11SmokeTest, AForcedFullScreenPlaceIsFollowedAndNotTakenAsTheProgramsWish) {
  const int screenWidth = DisplayWidth(display_, DefaultScreen(display_));
  const int screenHeight = DisplayHeight(display_, DefaultScreen(display_));
  for (const int panel : {0, 26}) {
    SCOPED_TRACE(panel);
    ekos::script::Monitor monitor;
    monitor.rect = {0, 0, screenWidth, screenHeight};
    monitor.work = {0, 0, screenWidth, screenHeight - panel};
    monitor.primary = true;
    ekos::script::SetMonitors({monitor});
    auto w = std::make_unique<SizedWindow>();
    w->minClientSize = {150, 90};
    w->SetClientControl(new Stretchy(w.get(), "client"));
    w->Show(nullptr);
    ::Window x = 0;
    ASSERT_TRUE(PumpUntilShown("sized", &x));
    XSizeHints before{}, after{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(display_, x, &before, &supplied), 0);
    ASSERT_GT(before.x, 0);
    // Played as a manager that takes the program's configure requests: the
    // forced place must not come back as a request of the program's own,
    // which a manager would keep after it ends its choice.
    XWindowAttributes root{};
    XGetWindowAttributes(display_, DefaultRootWindow(display_), &root);
    XSelectInput(display_, DefaultRootWindow(display_), root.your_event_mask | SubstructureRedirectMask);
    XMoveResizeWindow(display_, x, 0, 0, static_cast<unsigned>(screenWidth), static_cast<unsigned>(screenHeight));
    XSync(display_, False);
    ASSERT_TRUE(PumpUntil([&] { return w->posx == 0 && w->posy == 0; })) << w->posx << "," << w->posy;
    XSync(display_, False);
    XEvent request{};
    while (XCheckTypedEvent(display_, ConfigureRequest, &request))
      EXPECT_FALSE(request.xconfigurerequest.window == x && request.xconfigurerequest.x == 0 &&
                   request.xconfigurerequest.y == 0)
          << "the program asked for the forced place";
    XSelectInput(display_, DefaultRootWindow(display_), root.your_event_mask);
    XSync(display_, False);
    EXPECT_EQ(w->GetEffectiveSize(), (EkSize{screenWidth, screenHeight}));
    ::Window unused = 0;
    int gx = -1, gy = -1;
    unsigned gw = 0, gh = 0, border = 0, depth = 0;
    ASSERT_NE(XGetGeometry(display_, x, &unused, &gx, &gy, &gw, &gh, &border, &depth), 0);
    EXPECT_EQ(gx, 0);
    EXPECT_EQ(gy, 0);
    EXPECT_EQ(gw, static_cast<unsigned>(screenWidth));
    EXPECT_EQ(gh, static_cast<unsigned>(screenHeight));
    ASSERT_NE(XGetWMNormalHints(display_, x, &after, &supplied), 0);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
  }
}

// A manager's fullscreen, under openbox and under a stand-in that takes it
// as a tiling manager does: a window of a fixed size has nothing to show on a
// whole screen (openbox would show it in the corner of a black one, the
// stand-in stretch it), so it asks to leave it and stays at its size and
// place, its own place, size and limits in WM_NORMAL_HINTS throughout.
TEST_F(X11SmokeTest, AFixedWindowLeavesAManagersFullScreen) {
  for (const bool openbox : {true, false}) {
    SCOPED_TRACE(openbox ? "openbox" : "stand-in");
    std::unique_ptr<ScopedWindowManager> real;
    std::unique_ptr<StandInManager> standIn;
    if (openbox) {
      real = std::make_unique<ScopedWindowManager>(display_);
      if (!real->running()) continue;  // openbox is not installed
    } else {
      standIn = std::make_unique<StandInManager>(display_, 2, 18);
    }
    auto serve = [&] {
      if (standIn) standIn->Serve();
    };
    auto w = std::make_unique<EkWindow>(nullptr, "fixed", "fixed", 1);  // nothing in it stretches
    w->minClientSize = {240, 160};
    w->SetFlag(EkControlFlag::autoSaveState, false);
    w->SetFlag(EkControlFlag::moveToScreenCenter, false);
    const EkPoint place{300, 200};
    w->posx = place.x;
    w->posy = place.y;
    w->Show(nullptr);
    ::Window x = 0;
    ASSERT_TRUE(PumpUntil([&] {
      serve();
      return (x = FindByTitle("fixed")) != 0 && Viewable(x);
    }));
    const EkSize size = w->GetEffectiveSize();
    // The far corner: the window's own painting, not the server's black.
    uint32_t corner = 0;
    ASSERT_TRUE(PumpUntil([&] {
      serve();
      corner = ScreenPixel(x, size.width - 4, size.height - 4);
      return OnScreen(x) == place && w->posx == place.x && w->posy == place.y && corner != 0;
    })) << OnScreen(x).x
        << "," << OnScreen(x).y;
    XSizeHints before{}, hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(display_, x, &before, &supplied), 0);
    ASSERT_NE(before.flags & PMaxSize, 0);
    EXPECT_EQ(before.max_width, before.min_width);
    auto expectOwnHints = [&] {
      ASSERT_NE(XGetWMNormalHints(display_, x, &hints, &supplied), 0);
      EXPECT_EQ(hints.x, place.x);
      EXPECT_EQ(hints.y, place.y);
      EXPECT_EQ(hints.width, size.width);
      EXPECT_EQ(hints.height, size.height);
      EXPECT_EQ(hints.min_width, before.min_width);
      EXPECT_EQ(hints.min_height, before.min_height);
      EXPECT_EQ(hints.max_width, before.max_width);
      EXPECT_EQ(hints.max_height, before.max_height);
    };

    const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
    XSelectInput(display_, x, PropertyChangeMask);
    FullScreen(x, true);
    const Atom full = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
    auto fullScreen = [&] {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      bool on = false;
      if (XGetWindowProperty(display_, x, state, 0, 32, False, XA_ATOM, &type, &format, &items, &after, &data) ==
              Success &&
          format == 32)
        for (unsigned long i = 0; i < items; ++i)
          on = on || static_cast<Atom>(reinterpret_cast<long*>(data)[i]) == full;
      if (data != nullptr) XFree(data);
      return on;
    };
    // The manager's state changes twice: the fullscreen taken, then left.
    int changes = 0;
    EXPECT_TRUE(PumpUntil([&] {
      serve();
      XEvent ev;
      while (XCheckTypedWindowEvent(display_, x, PropertyNotify, &ev))
        if (ev.xproperty.atom == state) ++changes;
      const bool entered = changes >= 2;
      XWindowAttributes a{};
      XGetWindowAttributes(display_, x, &a);
      return entered && !fullScreen() && OnScreen(x) == place && w->posx == place.x && w->posy == place.y &&
             a.width == size.width && a.height == size.height && w->GetEffectiveSize() == size &&
             ScreenPixel(x, size.width - 4, size.height - 4) == corner;
    })) << changes
        << " state changes, at " << OnScreen(x).x << "," << OnScreen(x).y << ", the program at " << w->posx << ","
        << w->posy << " " << w->GetEffectiveSize().width << "x" << w->GetEffectiveSize().height;
    expectOwnHints();
    XSelectInput(display_, x, NoEventMask);
    w.reset();
    Drain();
  }
}

}  // namespace
}  // namespace EkTest
