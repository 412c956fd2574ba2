// The X11 host seen from a second X client: what it shows and what the X
// server's events become. Runs only with EK_WINDOW_HOST=x11 on a display.
#include "tests/os/window_x11_util.h"

#include "tests/common/ek_test_x11_ping.h"

#include "os/ek_os_gdi.h"
#include "os/ek_os_region.h"
#include "os/ek_os_x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <cstring>

using namespace ekos;
using EkTest::X11Windows;
namespace sc = ekos::script;

namespace {

// An icon or cursor of width x height straight-alpha ARGB pixels, top row first.
Handle MakeIcon(int32_t width, int32_t height, const uint32_t* pixels, bool icon, uint32_t hotX = 0,
                uint32_t hotY = 0) {
  BITMAPINFO bi;
  bi.bmiHeader.biWidth = width;
  // A negative height makes the rows run from the top down, the order in which the caller gives
  // the pixels.
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  Handle color = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  Handle mask = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0);
  // Rows of 32-bit pixels need no padding, so the picture is one block: 4 x 2 pixels are 32 bytes.
  // Nothing is written to the mask; the transparency is in the alpha of the colour bitmap.
  std::memcpy(bits, pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  ICONINFO ii;
  ii.fIcon = icon;
  ii.xHotspot = hotX;
  ii.yHotspot = hotY;
  ii.hbmColor = color;
  ii.hbmMask = mask;
  Handle made = CreateIconIndirect(&ii);
  // CreateIconIndirect makes its own copies, so both bitmaps are deleted here. The icon returned
  // belongs to the caller.
  DeleteObject(color);
  DeleteObject(mask);
  return made;
}

TEST_F(X11Windows, APaintedSurfaceIsWhatTheServerShows) {
  ::Window x;
  Handle h = MakeShown(u"paint", &x);
  {
    SurfaceLock s(h);
    ASSERT_TRUE(s.Valid());
    ASSERT_EQ(s.width, 64);
    ASSERT_EQ(s.height, 48);
    // The stride counts pixels and not bytes, and may differ from the width, so a row starts at y
    // * stride.
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t i = 0; i < s.width; ++i) s.pixels[y * s.stride + i] = i < 32 ? 0xFFFF0000u : 0xFF0000FFu;
  }
  PresentWindowSurface(h, nullptr);
  XSync(display_, False);
  XImage* image = nullptr;
  // XSync settles only the test's own connection. The host draws over another one, so the picture
  // is fetched again until the first red pixel is there or the guard time ends.
  for (const auto until = EkTest::GuardEnd(); std::chrono::steady_clock::now() < until;) {
    if (image) XDestroyImage(image);
    image = XGetImage(display_, x, 0, 0, 64, 48, AllPlanes, ZPixmap);
    // The top byte of a pixel carries no colour and may hold anything, so it is masked off before
    // comparing.
    if (image && (XGetPixel(image, 0, 0) & 0xFFFFFF) == 0xFF0000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFF, 0xFF0000u);  // red on the left
  EXPECT_EQ(XGetPixel(image, 31, 47) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(XGetPixel(image, 32, 0) & 0xFFFFFF, 0x0000FFu);  // blue on the right
  EXPECT_EQ(XGetPixel(image, 63, 47) & 0xFFFFFF, 0x0000FFu);

  // A part shown again: only that part changes on the server.
  {
    SurfaceLock s(h);
    for (int32_t y = 10; y < 20; ++y)
      for (int32_t i = 20; i < 40; ++i) s.pixels[y * s.stride + i] = 0xFF00FF00u;
  }
  // Right and bottom are exclusive: the part covers columns 20 to 39 and rows 10 to 19. The checks
  // below take its two corners and then pixels just outside it on the left, on the right and
  // underneath.
  RECT part{20, 10, 40, 20};
  PresentWindowSurface(h, &part);
  XSync(display_, False);
  for (const auto until = EkTest::GuardEnd(); std::chrono::steady_clock::now() < until;) {
    XDestroyImage(image);
    image = XGetImage(display_, x, 0, 0, 64, 48, AllPlanes, ZPixmap);
    if ((XGetPixel(image, 20, 10) & 0xFFFFFF) == 0x00FF00) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(XGetPixel(image, 20, 10) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(XGetPixel(image, 39, 19) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(XGetPixel(image, 19, 10) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(XGetPixel(image, 40, 19) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(XGetPixel(image, 25, 20) & 0xFFFFFF, 0xFF0000u);
  XDestroyImage(image);

  // The window is where the core has it, and moves with it.
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(display_, x, &a));
  // The host's window is read as the server has it, not through the core, so this shows that both
  // agree on the place.
  EXPECT_EQ(a.x, 40);
  EXPECT_EQ(a.y, 30);
  EXPECT_EQ(a.map_state, IsViewable);
  MoveWindow(h, 70, 80, 100, 50, false);
  XSync(display_, False);
  ASSERT_TRUE(XGetWindowAttributes(display_, x, &a));
  EXPECT_EQ(a.x, 70);
  EXPECT_EQ(a.width, 100);
  EXPECT_EQ(a.height, 50);
  ShowWindow(h, SW_HIDE);
  XSync(display_, False);
  ASSERT_TRUE(XGetWindowAttributes(display_, x, &a));
  EXPECT_EQ(a.map_state, IsUnmapped);
}

TEST_F(X11Windows, AShapedWindowLetsItsHoleThrough) {
  ::Window x;
  Handle h = MakeShown(u"shaped", &x);  // 64x48 at (40, 30)
  ekos::Region shape = ekos::Region::Rectangle(0, 0, 64, 48);
  // Cuts a hole of 10 x 10 pixels, from 20 up to but not including 30 both ways. The point (25,
  // 25) is inside it and (5, 5) is not.
  shape.Combine(ekos::Region::Rectangle(20, 20, 30, 30), RGN_DIFF);
  ASSERT_TRUE(SetWindowRgn(h, &shape, false));
  XSync(display_, False);
  // What the server finds at a screen point.
  auto at = [&](int px, int py) {
    int cx, cy;
    ::Window child = 0;
    // Translating from the root to the root leaves the point as it is; the call is made for its
    // last result, the root's child at that point, or 0 where there is none.
    XTranslateCoordinates(display_, DefaultRootWindow(display_), DefaultRootWindow(display_), px, py, &cx, &cy, &child);
    return child;
  };
  EXPECT_EQ(at(40 + 25, 30 + 25), 0u);  // the hole
  EXPECT_EQ(at(40 + 5, 30 + 5), x);
  // The core is asked about the same points as the server, so a shape known to only one of them
  // fails here.
  EXPECT_NE(WindowFromPoint(POINT{40 + 25, 30 + 25}), h);
  EXPECT_EQ(WindowFromPoint(POINT{40 + 5, 30 + 5}), h);
  // A null region takes the shape away, and the window is whole again where the hole was.
  SetWindowRgn(h, nullptr, false);
  XSync(display_, False);
  EXPECT_EQ(at(40 + 25, 30 + 25), x);
}

TEST_F(X11Windows, KeyboardFocusFollowsTheServer) {
  ::Window ax, bx;
  Handle a = MakeShown(u"focus a", &ax);
  Handle b = MakeShown(u"focus b", &bx);
  auto serverFocus = [&] {
    ::Window f;
    int revert;
    XGetInputFocus(display_, &f, &revert);
    return f;
  };
  // Without a window manager the program's activation takes the focus itself.
  ASSERT_TRUE(SetForegroundWindow(a));
  // Asked without a wait or a message loop, so the focus must have reached the server by the time
  // SetForegroundWindow returns.
  EXPECT_EQ(serverFocus(), ax);

  // Another program gives B the focus: B is activated, A loses it.
  Drain();
  // Cleared so that the one WM_KILLFOCUS counted for A below can only come from this change of
  // focus.
  Log().clear();
  XSetInputFocus(display_, bx, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
  ASSERT_TRUE(WaitFor(b, WM_SETFOCUS));
  EXPECT_EQ(GetForegroundWindow(), b);
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(SeenBy(a, {WM_KILLFOCUS}).size(), 1u);

  // It takes the focus for a window of its own: ours lose it.
  ::Window other = FocusOther(300, 300);
  ASSERT_TRUE(WaitFor(b, WM_KILLFOCUS));
  // The focus is now in another program's window, so no window of ours may claim it.
  EXPECT_EQ(GetFocus(), nullptr);
  XDestroyWindow(display_, other);
}

// With no window manager, a window the program shows and activates takes
// the server's keyboard focus as it appears; one shown without activation
// leaves the focus where it is.
TEST_F(X11Windows, AWindowShownActiveTakesTheFocusWithoutAManager) {
  // Gives the server's focus a known start that is no window at all, so that a focus taken by
  // either window below shows.
  XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
  auto serverFocus = [&] {
    XSync(display_, False);
    ::Window f;
    int revert;
    XGetInputFocus(display_, &f, &revert);
    return f;
  };
  ::Window quiet;
  MakeShown(u"shown quietly", &quiet);
  EXPECT_EQ(serverFocus(), static_cast<::Window>(PointerRoot));
  // Created and shown by hand because this window must be activated when it appears. At x 140 it
  // stands clear of the first one, which ends at x 104.
  Handle h = CreateWindowEx(0, u"Recording", u"shown active", WS_POPUP, 140, 30, 64, 48, nullptr, 0, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  ShowWindow(h, SW_SHOW);
  const ::Window x = FindByTitle("shown active");
  EXPECT_EQ(serverFocus(), x);
  EXPECT_EQ(GetFocus(), h);
}

// A menu hidden and shown again at once keeps the program's focus, however
// late the FocusOut of the hiding is read (the server's focus then reverted
// to PointerRoot, which no window of ours takes back for a menu).
TEST_F(X11Windows, AWindowHiddenAndShownAgainKeepsTheFocus) {
  ::Window x;
  Handle h = MakeShown(u"menu again", &x);
  ASSERT_TRUE(SetWindowRole(h, WindowRole::PopupMenu, nullptr));
  // A close request serves as a marker: it leaves a WM_CLOSE in the log, which shows how far the
  // host has come with its events.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  // The hiding's FocusOut is read either before the showing or after it.
  for (int round = 0; round < 20; ++round) {
    // Whether the FocusOut is read before or after the showing depends on timing, so the sequence
    // is repeated; the trace names the round that failed.
    SCOPED_TRACE(round);
    ShowWindow(h, SW_SHOW);
    XSetInputFocus(display_, x, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    ShowWindow(h, SW_HIDE);
    // No message loop runs between hiding and showing, so the core gets both calls back to back
    // while the server's events may still be on their way.
    ShowWindow(h, SW_SHOW);
    // Comes after the FocusOut: once it is handled, so is the FocusOut.
    Log().clear();
    SendToWindow(x, close, NoEventMask);
    ASSERT_TRUE(WaitFor(h, WM_CLOSE));
    ASSERT_EQ(GetFocus(), h);
  }
}

TEST_F(X11Windows, WindowManagerStatesArriveAsWmSize) {
  ::Window x;
  Handle h = MakeShown(u"states", &x);
  // Minimising is honoured only for a window that offers it, so the style is added before the
  // iconic state is tried. The last part of the test takes it away again.
  SetWindowLongPtr(h, GWL_STYLE, GetWindowLongPtr(h, GWL_STYLE) | WS_MINIMIZEBOX);
  auto set = [&](const char* property, const char* type, std::vector<long> values) {
    // Stands in for a window manager by writing the state properties itself. The values are longs
    // because Xlib takes 32-bit items in that form.
    XChangeProperty(display_, x, XInternAtom(display_, property, False), XInternAtom(display_, type, False), 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
    XSync(display_, False);
  };
  auto atom = [&](const char* name) { return static_cast<long>(XInternAtom(display_, name, False)); };
  auto sizes = [&] {
    std::vector<WPARAM> kinds;
    for (const EkTest::Seen& s : SeenBy(h, {WM_SIZE})) kinds.push_back(s.wParam);
    return kinds;
  };
  set("_NET_WM_STATE", "ATOM", {atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ")});
  ASSERT_TRUE(WaitFor(h, WM_SIZE));
  EXPECT_TRUE(IsZoomed(h));
  // The two maximised atoms arrive in one property change and must give one WM_SIZE, not one for
  // each direction.
  EXPECT_EQ(sizes(), std::vector<WPARAM>{SIZE_MAXIMIZED});
  Log().clear();
  set("WM_STATE", "WM_STATE", {IconicState, 0});
  ASSERT_TRUE(WaitFor(h, WM_SIZE));
  EXPECT_TRUE(IsIconic(h));
  EXPECT_EQ(sizes(), std::vector<WPARAM>{SIZE_MINIMIZED});
  Log().clear();
  set("WM_STATE", "WM_STATE", {NormalState, 0});
  ASSERT_TRUE(WaitFor(h, WM_SIZE));
  EXPECT_FALSE(IsIconic(h));
  EXPECT_EQ(sizes(), std::vector<WPARAM>{SIZE_RESTORED});

  // A window that offers no minimising stays as it is; the restore from the
  // maximised state that follows is the first change it reports.
  SetWindowLongPtr(h, GWL_STYLE, GetWindowLongPtr(h, GWL_STYLE) & ~intptr_t{WS_MINIMIZEBOX});
  // Still true after the minimising and restoring, because _NET_WM_STATE has kept both maximised
  // atoms all along.
  ASSERT_TRUE(IsZoomed(h));
  Log().clear();
  set("WM_STATE", "WM_STATE", {IconicState, 0});
  set("WM_STATE", "WM_STATE", {NormalState, 0});
  set("_NET_WM_STATE", "ATOM", {atom("_NET_WM_STATE_ABOVE")});
  // The last property no longer lists the maximised atoms, which ends that state. The changes are
  // read in order, so a wrongly reported minimising would stand before this WM_SIZE in the log.
  ASSERT_TRUE(WaitFor(h, WM_SIZE));
  EXPECT_FALSE(IsIconic(h));
  EXPECT_EQ(sizes(), std::vector<WPARAM>{SIZE_RESTORED}) << "no SIZE_MINIMIZED before it";
}

TEST_F(X11Windows, MonitorsComeFromRandR) {
  int event, error, major = 0, minor = 0;
  // Monitors that a client can define came with RandR 1.5, so an older server cannot be split and
  // the test skips.
  if (!XRRQueryExtension(display_, &event, &error) || !XRRQueryVersion(display_, &major, &minor) ||
      (major == 1 && minor < 5))
    GTEST_SKIP() << "no RandR 1.5 monitors on this server";
  // The screen split into two monitors, the right one primary.
  ::Window root = DefaultRootWindow(display_);
  int width = DisplayWidth(display_, DefaultScreen(display_)),
      height = DisplayHeight(display_, DefaultScreen(display_));
  const char* names[2] = {"EK-LEFT", "EK-RIGHT"};
  for (int i = 0; i < 2; ++i) {
    XRRMonitorInfo* m = XRRAllocateMonitor(display_, 0);
    m->name = XInternAtom(display_, names[i], False);
    m->primary = i == 1;
    // On a screen 1280 wide the first monitor starts at 0 and the second at 640, each 640 wide.
    // They are made with no outputs, as they only divide the screen.
    m->x = i * width / 2;
    m->width = width / 2;
    m->height = height;
    m->mwidth = m->mheight = 100;
    XRRSetMonitor(display_, root, m);
    XRRFreeMonitors(m);
  }
  XSync(display_, False);
  // Makes the host read the monitors anew; it is done again after they are deleted, so that later
  // tests see the real screen.
  sc::ResetHost();
  Handle left = MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL);
  Handle right = MonitorFromPoint(POINT{width - 10, 10}, MONITOR_DEFAULTTONULL);
  MonitorInfo info{};
  // The result is only noted here and asserted after the monitors are deleted. An ASSERT at this
  // point would leave the split screen behind for the tests that follow.
  bool ok = left && right && left != right && GetMonitorInfo(right, &info);
  for (const char* name : names) XRRDeleteMonitor(display_, root, XInternAtom(display_, name, False));
  XSync(display_, False);
  sc::ResetHost();
  ASSERT_TRUE(ok);
  EXPECT_EQ(info.rcMonitor.left, width / 2);
  EXPECT_EQ(info.rcWork.right, width);
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.left, 0);  // one monitor again
  EXPECT_EQ(work.right, width);
}

TEST_F(X11Windows, TheDesktopScaleComesFromXftDpi) {
  // What xrdb writes: the resource manager's text on the root window.
  ::Window root = DefaultRootWindow(display_);
  // Null removes the property, any other text replaces it. The host is reset after each change so
  // that DesktopScale works from the new resources and not from what was read before.
  auto setResources = [&](const char* text) {
    if (text == nullptr) {
      XDeleteProperty(display_, root, XA_RESOURCE_MANAGER);
    } else {
      XChangeProperty(display_, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
    }
    XSync(display_, False);
    sc::ResetHost();
    return DesktopScale();
  };
  std::string before;
  Atom type = None;
  // Taking the property also removes it, so the old text is kept and written back below, before
  // the results are checked.
  const bool had = EkTest::TakeProperty(display_, root, XA_RESOURCE_MANAGER, &before, &type);
  // The scale is the dpi divided by 96: 192 gives 2.0 and 120 gives 1.25. The antialias line shows
  // that the dpi is found when it is not the first entry.
  const double twice = setResources("Xft.antialias:\t1\nXft.dpi:\t192\n");
  const double quarterMore = setResources("Xft.dpi:\t120\n");
  const double none = setResources(nullptr);
  if (had) setResources(before.c_str());
  EXPECT_EQ(twice, 2.0);
  EXPECT_EQ(quarterMore, 1.25);
  // Without one the monitor's size tells, which a virtual screen makes about 96 dpi.
  EXPECT_EQ(none, 1.0);
}

TEST_F(X11Windows, AWindowMovedByAnotherProgramMovesInTheCore) {
  ::Window x;
  Handle h = MakeShown(u"moved", &x);
  XMoveResizeWindow(display_, x, 100, 120, 80, 60);
  XSync(display_, False);
  ASSERT_TRUE(WaitFor(h, WM_SIZE));
  RECT r{};
  GetWindowRect(h, &r);
  // The rectangle is left and top plus the new size: 100 + 80 = 180 on the right and 120 + 60 =
  // 180 at the bottom.
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 120);
  EXPECT_EQ(r.right, 180);
  EXPECT_EQ(r.bottom, 180);
  auto sizes = SeenBy(h, {WM_SIZE});
  // Place and size changed in one request, which must reach the window as a single WM_SIZE.
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(GetXLParam(sizes[0].lParam), 80);
}

TEST_F(X11Windows, ChildWindowsAreShownAgainWhenUncovered) {
  ::Window x;
  Handle h = MakeShown(u"parent", &x);
  Handle child = CreateWindowEx(0, u"Recording", u"", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, h, 1, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  // No message is dispatched after this, so the picture the server shows at the end cannot come
  // from a WM_PAINT handled by the program.
  Drain();
  for (Handle w : {h, child}) {
    SurfaceLock s(w);
    ASSERT_TRUE(s.Valid());
    for (int32_t i = 0; i < s.stride * s.height; ++i) s.pixels[i] = w == h ? 0xFF0000FFu : 0xFF00FF00u;
  }
  // Another program's window covers ours and goes.
  ::Window cover = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 30, 20, 100, 100, 0, 0, 0xFFFFFF);
  XSetWindowAttributes a;
  // Keeps a window manager, if there is one, from placing or framing the cover. It spans (30, 20)
  // to (130, 120) and so hides the whole parent at (40, 30).
  a.override_redirect = True;
  XChangeWindowAttributes(display_, cover, CWOverrideRedirect, &a);
  XMapRaised(display_, cover);
  XSync(display_, False);
  XDestroyWindow(display_, cover);
  XSync(display_, False);
  XImage* image = nullptr;
  for (const auto until = EkTest::GuardEnd(); std::chrono::steady_clock::now() < until;) {
    if (image) XDestroyImage(image);
    image = XGetImage(display_, x, 0, 0, 64, 48, AllPlanes, ZPixmap);
    // The child covers 10 up to 30 both ways, so (15, 15) must show its green and (50, 40) the
    // parent's blue. Both are needed: the parent alone would paint over the child.
    if ((XGetPixel(image, 15, 15) & 0xFFFFFF) == 0x00FF00 && (XGetPixel(image, 50, 40) & 0xFFFFFF) == 0x0000FF) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(XGetPixel(image, 15, 15) & 0xFFFFFF, 0x00FF00u);  // the child's
  EXPECT_EQ(XGetPixel(image, 50, 40) & 0xFFFFFF, 0x0000FFu);  // the window's
  XDestroyImage(image);
}

TEST_F(X11Windows, OwnedWindowsAreTransientForTheirOwner) {
  ::Window ownerX;
  Handle owner = MakeShown(u"owner", &ownerX);
  ::Window ownedX;
  MakeShown(u"owned", &ownedX, owner);
  ::Window transientFor = 0;
  ASSERT_TRUE(XGetTransientForHint(display_, ownedX, &transientFor));
  EXPECT_EQ(transientFor, ownerX);
}

TEST_F(X11Windows, CloseRequestFromTheWindowManagerArrivesAsWmClose) {
  ::Window x;
  Handle h = MakeShown(u"close", &x);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  // A WM_PROTOCOLS message with this atom as its first item is how a window manager asks a window
  // to close; the window itself is left alone.
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  SendToWindow(x, e, NoEventMask);
  EXPECT_TRUE(WaitFor(h, WM_CLOSE));
}

TEST_F(X11Windows, ServerInputBecomesWindowMessages) {
  ::Window x;
  Handle h = MakeShown(u"input", &x);
  // Keys go to the window that has the core's focus, so it is set before the key event is sent.
  // The drain and the clearing keep its own messages out of the checks.
  SetFocus(h);
  Drain();
  Log().clear();

  XEvent e{};
  e.xkey.type = KeyPress;
  e.xkey.root = DefaultRootWindow(display_);
  e.xkey.keycode = XKeysymToKeycode(display_, XK_F1);
  e.xkey.same_screen = True;
  SendToWindow(x, e, KeyPressMask);
  ASSERT_TRUE(WaitFor(h, WM_KEYDOWN));
  for (const EkTest::Seen& s : SeenBy(h))
    if (s.message == WM_KEYDOWN) {
      // 112 is VK_F1: the message carries the virtual key and not the server's keycode.
      EXPECT_EQ(s.wParam, 112u);
    }

  // A wheel notch up over the window.
  XEvent b{};
  b.xbutton.type = ButtonPress;
  b.xbutton.root = DefaultRootWindow(display_);
  // X reports the wheel as buttons, with 4 for a notch upwards. One press is one notch, which
  // Windows counts as a delta of 120.
  b.xbutton.button = 4;
  b.xbutton.x = 5;
  b.xbutton.y = 5;
  // The root position must agree with the one in the window: the window stands at (40, 30), so (5,
  // 5) in it is (45, 35) on the screen.
  b.xbutton.x_root = 45;
  b.xbutton.y_root = 35;
  b.xbutton.same_screen = True;
  SendToWindow(x, b, ButtonPressMask);
  ASSERT_TRUE(WaitFor(h, WM_MOUSEWHEEL));
  for (const EkTest::Seen& s : SeenBy(h))
    if (s.message == WM_MOUSEWHEEL) {
      EXPECT_EQ(GetWheelDelta(s.wParam), 120);
    }

  // A left click there.
  b.xbutton.button = 1;
  SendToWindow(x, b, ButtonPressMask);
  b.xbutton.type = ButtonRelease;
  SendToWindow(x, b, ButtonReleaseMask);
  // The press was sent before the release, so once WM_LBUTTONUP is in the log the WM_LBUTTONDOWN
  // looked for below is there too.
  ASSERT_TRUE(WaitFor(h, WM_LBUTTONUP));
  bool down = false;
  for (const EkTest::Seen& s : SeenBy(h))
    if (s.message == WM_LBUTTONDOWN) {
      down = true;
      EXPECT_EQ(GetXLParam(s.lParam), 5);
      EXPECT_EQ(GetYLParam(s.lParam), 5);
    }
  EXPECT_TRUE(down);
}

// A test icon 2x2 of straight-alpha ARGB pixels, for resource 1 only.
const uint32_t kIconPixels[4] = {0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0xFF123456u};
// Counts the calls that really made an icon, so that a test can tell a remembered icon from one
// loaded again.
int iconLoads = 0;
Handle TestIcon(Handle, uintptr_t id) {
  if (id != 1) return nullptr;
  ++iconLoads;
  return MakeIcon(2, 2, kIconPixels, true);
}

TEST_F(X11Windows, TheClassIconIsTheWindowsNetWmIcon) {
  SetIconLoader(&TestIcon);
  iconLoads = 0;
  WndClass wc;
  wc.proc = &Proc;
  wc.className = u"WithIcon";
  wc.icon = LoadIcon(nullptr, 1);
  ASSERT_NE(wc.icon, nullptr);
  // The second load must return the same handle without asking the loader, so the count stays at
  // 1.
  EXPECT_EQ(LoadIcon(nullptr, 1), wc.icon);
  EXPECT_EQ(iconLoads, 1);
  EXPECT_EQ(LoadIcon(nullptr, 2), nullptr);
  ASSERT_NE(RegisterClass(wc), 0);
  Handle with =
      CreateWindowEx(0, u"WithIcon", u"with icon", WS_POPUP | WS_VISIBLE, 10, 10, 20, 20, nullptr, 0, nullptr, nullptr);
  ::Window plain;
  MakeShown(u"without icon", &plain);
  ::Window x = FindByTitle("with icon");
  Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
  x11::Property p;
  ASSERT_TRUE(x11::ReadProperty(display_, x, icon, false, &p));
  EXPECT_EQ(p.type, XA_CARDINAL);
  ASSERT_EQ(p.format, 32);
  // Width and height come first and then the pixels: 2 + 2 * 2 = 6 items.
  ASSERT_EQ(p.items, 6u);
  const long* v = reinterpret_cast<const long*>(p.bytes.data());
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(v[1], 2);
  // Each item is a long that may have been sign-extended from 32 bits, so it is cut back before
  // comparing. The pixels are passed on unchanged: 0x8000FF00 keeps its full green, not multiplied
  // by the alpha.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<uint32_t>(v[2 + i]), kIconPixels[i]) << i;
  EXPECT_FALSE(x11::ReadProperty(display_, plain, icon, false, &p));
  DestroyWindow(with);
  SetIconLoader(nullptr);
}

// The program's name and class reach every top-level window as WM_CLASS,
// beside its icon; before any is given the windows carry none.
TEST_F(X11Windows, TopLevelWindowsCarryTheProgramsClassAndIcon) {
  ::Window before;
  Handle first = MakeShown(u"no class", &before);
  XClassHint hint{};
  // Zero means that the window has no WM_CLASS. It is checked first because the class given below
  // holds for the windows made after it.
  EXPECT_EQ(XGetClassHint(display_, before, &hint), 0);
  SetApplicationClass("eksetup", "EkSetup");
  SetIconLoader(&TestIcon);
  WndClass wc;
  wc.proc = &Proc;
  wc.className = u"Classed";
  wc.icon = LoadIcon(nullptr, 1);
  ASSERT_NE(RegisterClass(wc), 0);
  Handle owner =
      CreateWindowEx(0, u"Classed", u"classed", WS_POPUP | WS_VISIBLE, 10, 10, 20, 20, nullptr, 0, nullptr, nullptr);
  ::Window owned;
  // This window's own class has nothing to do with "Classed"; it must still carry the program's
  // name, which belongs to the program and not to a window class.
  Handle second = MakeShown(u"owned", &owned, owner);
  for (::Window x : {FindByTitle("classed"), owned}) {
    ASSERT_NE(XGetClassHint(display_, x, &hint), 0);
    EXPECT_STREQ(hint.res_name, "eksetup");
    EXPECT_STREQ(hint.res_class, "EkSetup");
    // XGetClassHint allocates both strings for the caller, so they are freed in each round before
    // the next call overwrites the pointers.
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  x11::Property p;
  ASSERT_TRUE(
      x11::ReadProperty(display_, FindByTitle("classed"), XInternAtom(display_, "_NET_WM_ICON", False), false, &p));
  EXPECT_EQ(p.items, 6u);
  // The owned window goes first, since destroying an owner takes its owned windows along. The
  // class can be unregistered only when no window of it is left.
  DestroyWindow(second);
  DestroyWindow(owner);
  DestroyWindow(first);
  UnregisterClass(u"Classed", nullptr);
  SetApplicationClass("", "");
  SetIconLoader(nullptr);
}

TEST_F(X11Windows, OtherProgramsWindowsHaveHandlesAndTitles) {
  // Covers (270, 280) to (334, 328). The first foreign window starts at (300, 300), so (310, 310)
  // lies in both and (275, 285) in ours alone.
  Handle ours = Make(270, 280, 64, 48);
  // Two windows of another program, the first over part of ours: one named
  // in UTF-8 (and differently in WM_NAME), one in Latin-1 WM_NAME alone.
  ::Window root = DefaultRootWindow(display_);
  ::Window a = XCreateSimpleWindow(display_, root, 300, 300, 60, 40, 0, 0, 0);
  ::Window b = XCreateSimpleWindow(display_, root, 400, 300, 60, 40, 0, 0, 0);
  const std::string utf8 = "Mixer \xE2\x80\x93 \xC3\xBC";
  XChangeProperty(display_, a, XInternAtom(display_, "_NET_WM_NAME", False),
                  XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  // The plain name is there to be passed over: the title expected below is the one from
  // _NET_WM_NAME.
  XStoreName(display_, a, "plain");
  XStoreName(display_, b, "Caf\xE9");
  XMapRaised(display_, a);
  XMapRaised(display_, b);
  XSync(display_, False);

  Handle fa = WindowFromPoint(POINT{310, 310});
  Handle fb = WindowFromPoint(POINT{410, 310});
  ASSERT_NE(fa, nullptr);
  ASSERT_NE(fb, nullptr);
  EXPECT_NE(fa, ours);
  EXPECT_NE(fa, fb);
  EXPECT_EQ(WindowFromPoint(POINT{320, 320}), fa);  // the same window, the same handle
  EXPECT_EQ(WindowFromPoint(POINT{275, 285}), ours);
  struct Case {
    Handle h;
    std::u16string title;
  } cases[] = {{fa, u"Mixer \u2013 \u00fc"}, {fb, u"Caf\u00e9"}};
  for (const Case& c : cases) {
    char16_t text[64];
    EXPECT_TRUE(IsWindow(c.h));
    // The length counts UTF-16 units without the zero: the first title has 9, although its UTF-8
    // text takes 12 bytes.
    EXPECT_EQ(GetWindowText(c.h, text, 64), static_cast<int32_t>(c.title.size()));
    EXPECT_EQ(std::u16string(text), c.title);
    EXPECT_EQ(GetWindowTextLength(c.h), static_cast<int32_t>(c.title.size()));
    EXPECT_EQ(GetWindowLongPtr(c.h, GWL_STYLE), 0);  // not a window of ours
  }

  // Gone: the handle names nothing any more.
  XDestroyWindow(display_, a);
  XSync(display_, False);
  // Filled beforehand, so that the check below shows the buffer was emptied and not merely left
  // untouched.
  char16_t text[8] = u"x";
  EXPECT_FALSE(IsWindow(fa));
  EXPECT_EQ(GetWindowText(fa, text, 8), 0);
  EXPECT_EQ(text[0], u'\0');
  EXPECT_EQ(WindowFromPoint(POINT{310, 310}), ours);  // no longer covered
  XDestroyWindow(display_, b);
  XSync(display_, False);
}

TEST_F(X11Windows, TheServerEchoesOfWarpsDoNotMoveThePointerBack) {
  Handle h = Make(0, 0, 100, 100);
  for (int round = 0; round < 20; ++round) {
    Log().clear();
    // The first place is inside the window and the second outside it. If the server's echo of the
    // first were taken as a new movement, the pointer would jump back from 500 to 10 + round.
    SetCursorPos(10 + round, 10);
    SetCursorPos(500, 500);
    ASSERT_TRUE(EkTest::ProgramCaughtUp(display_, [this] { Drain(); }));  // the echoes are in
    POINT p{};
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 500);
    // The first SetCursorPos gives one WM_MOUSEMOVE. A second one would mean that its echo was
    // counted as well.
    EXPECT_EQ(SeenBy(h, {WM_MOUSEMOVE}).size(), 1u) << round;  // the program's own move only
  }
}

TEST_F(X11Windows, WithoutAWindowManagerTheWorkAreaIsTheScreen) {
  MonitorInfo info{};
  ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(POINT{1, 1}, MONITOR_DEFAULTTOPRIMARY), &info));
  // With no panel or window manager to keep space for itself, the monitor and the work area must
  // both be this whole screen.
  RECT screen{0, 0, DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_))};
  for (const RECT& r : {info.rcMonitor, info.rcWork}) {
    EXPECT_EQ(r.left, screen.left);
    EXPECT_EQ(r.top, screen.top);
    EXPECT_EQ(r.right, screen.right);
    EXPECT_EQ(r.bottom, screen.bottom);
  }
}

}  // namespace

namespace {

// Keys and the pointer driven through XTest, as a user's would come.
class X11Typing : public X11Windows {
 protected:
  void SetUp() override {
    X11Windows::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be asked for here
    // before display_ is used.
    if (IsSkipped()) return;
    int event, error, major, minor;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) GTEST_SKIP() << "no XTest on this server";
  }
  // XTest feeds the server's own input, so the server decides by its focus which window gets the
  // key, unlike an event sent straight to a window. Down and up are separate calls, so a key can
  // be held.
  void Key(KeySym sym, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, 0);
    XSync(display_, False);
  }
};

TEST_F(X11Typing, AltF4AndTypedCharacters) {
  ::Window x;
  Handle h = MakeShown(u"typing", &x);
  SetFocus(h);
  // SetFocus sets the core's focus; the XTest keys follow the server's, so both are put on the
  // window.
  XSetInputFocus(display_, x, RevertToPointerRoot, CurrentTime);
  Drain();
  Log().clear();

  // "é" from a key the keyboard map gives that keysym for the test.
  int low, high, per;
  XDisplayKeycodes(display_, &low, &high);
  KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(low), high - low + 1, &per);
  int spare = 0;
  // The map holds per keysyms for each keycode, beginning at low: with low 8 and per 7, keycode 10
  // starts at index 14. The search runs down from the top for a key whose first symbol is unset.
  for (int k = high; k >= low && !spare; --k)
    if (map[(k - low) * per] == NoSymbol) spare = k;
  XFree(map);
  ASSERT_NE(spare, 0);
  KeySym eacute[1] = {XK_eacute};
  XChangeKeyboardMapping(display_, spare, 1, eacute, 1);
  XSync(display_, False);
  XTestFakeKeyEvent(display_, static_cast<unsigned>(spare), True, 0);
  XTestFakeKeyEvent(display_, static_cast<unsigned>(spare), False, 0);
  XSync(display_, False);
  // Only noted here, so that the borrowed key is given back before the ASSERT can end the test.
  bool typed = WaitFor(h, WM_CHAR);
  KeySym none[1] = {NoSymbol};
  XChangeKeyboardMapping(display_, spare, 1, none, 1);
  ASSERT_TRUE(typed);
  EXPECT_EQ(SeenBy(h, {WM_CHAR}).front().wParam, 0xE9u);

  // A dead key and a letter compose one character.
  Log().clear();
  KeySym acute[1] = {XK_dead_acute};
  XChangeKeyboardMapping(display_, spare, 1, acute, 1);
  XSync(display_, False);
  XTestFakeKeyEvent(display_, static_cast<unsigned>(spare), True, 0);
  XTestFakeKeyEvent(display_, static_cast<unsigned>(spare), False, 0);
  Key(XK_e, true);
  Key(XK_e, false);
  typed = WaitFor(h, WM_CHAR);
  XChangeKeyboardMapping(display_, spare, 1, none, 1);
  ASSERT_TRUE(typed);
  auto chars = SeenBy(h, {WM_CHAR});
  // The dead key must give no character by itself: two keys, one WM_CHAR.
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].wParam, 0xE9u);

  Log().clear();
  Key(XK_Alt_L, true);
  Key(XK_F4, true);
  Key(XK_F4, false);
  Key(XK_Alt_L, false);
  ASSERT_TRUE(WaitFor(h, WM_CLOSE));
  auto seen = SeenBy(h, {WM_KEYDOWN, WM_SYSKEYDOWN, WM_CLOSE});
  // The three entries are read by index next, so fewer must end the test here. Releases are not in
  // the filter and cannot come in between.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0].message, WM_SYSKEYDOWN);  // Alt
  EXPECT_EQ(seen[1].message, WM_SYSKEYDOWN);
  EXPECT_EQ(seen[1].wParam, VK_F4);
  // The program does not ask to close: the recording procedure passes the F4 on to DefWindowProc,
  // which turns Alt+F4 into the close.
  EXPECT_EQ(seen[2].message, WM_CLOSE);
}

TEST_F(X11Typing, LeavingATrackedWindowGivesWmMouseLeave) {
  ::Window x;
  Handle h = MakeShown(u"leave", &x);  // at (40, 30)
  XTestFakeMotionEvent(display_, -1, 50, 40, 0);
  XSync(display_, False);
  ASSERT_TRUE(WaitFor(h, WM_MOUSEMOVE));
  // Leaving is reported only on request, and the request holds for a pointer already in the
  // window, so the WM_MOUSEMOVE is awaited first.
  TrackMouseEventInfo track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = h;
  ASSERT_TRUE(TrackMouseEvent(&track));
  XTestFakeMotionEvent(display_, -1, 400, 400, 0);
  XSync(display_, False);
  EXPECT_TRUE(WaitFor(h, WM_MOUSELEAVE));
}

TEST_F(X11Typing, DoubleClicksFollowTheServerClock) {
  ::Window x;
  Handle h = MakeShown(u"clicks", &x);  // at (40, 30)
  XTestFakeMotionEvent(display_, -1, 50, 40, 0);
  // Two clicks whose presses the server stamps the given time apart.
  auto clicks = [&](unsigned long apart) {
    Log().clear();
    XTestFakeButtonEvent(display_, 1, True, 0);
    XTestFakeButtonEvent(display_, 1, False, 0);
    // The last argument is how many milliseconds the server waits before this press, so the gap is
    // in the server's time stamps, however late the program reads the events.
    XTestFakeButtonEvent(display_, 1, True, apart);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XSync(display_, False);
    for (const auto until = EkTest::GuardEnd();
         SeenBy(h, {WM_LBUTTONUP}).size() < 2 && std::chrono::steady_clock::now() < until;) {
      Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<uint32_t> presses;
    for (const EkTest::Seen& s : SeenBy(h, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK})) presses.push_back(s.message);
    return presses;
  };
  // The double-click time lies between the two gaps. The second run also starts right after a
  // double click, and its first press must still be a plain one.
  EXPECT_EQ(clicks(300), (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));
  EXPECT_EQ(clicks(600), (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
}

TEST_F(X11Typing, CaptureGrabsThePointerUntilTheServerEndsIt) {
  ::Window x;
  Handle h = MakeShown(u"grab", &x);  // at (40, 30)
  SetCapture(h);
  XTestFakeMotionEvent(display_, -1, 10, 5, 0);
  XSync(display_, False);
  ASSERT_TRUE(WaitFor(h, WM_MOUSEMOVE));
  auto moves = SeenBy(h, {WM_MOUSEMOVE});
  // Positions are relative to the window and signed: 10 - 40 = -30 and 5 - 30 = -25. Without the
  // capture a pointer outside the window would send it no movement.
  EXPECT_EQ(GetXLParam(moves.back().lParam), -30);
  EXPECT_EQ(GetYLParam(moves.back().lParam), -25);

  // Another program unmaps the window: the server ends the grab, the capture goes.
  XUnmapWindow(display_, x);
  XSync(display_, False);
  ASSERT_TRUE(WaitFor(h, WM_CAPTURECHANGED));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(X11Typing, AsyncKeyStateFollowsTheServer) {
  ::Window x;
  Handle h = MakeShown(u"async", &x);
  SetFocus(h);
  XSetInputFocus(display_, x, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
  Drain();
  Log().clear();

  // A key held while the keyboard goes to another program: its release goes
  // there, so ours forget the key.
  Key(XK_a, true);
  ASSERT_TRUE(WaitFor(h, WM_KEYDOWN));
  // The high bit alone is set while a key is down; the cast gives the negative number that a
  // 16-bit result holds then.
  EXPECT_EQ(GetAsyncKeyState('A'), static_cast<int16_t>(0x8000));
  ::Window other = FocusOther(600, 600);
  ASSERT_TRUE(WaitFor(h, WM_KILLFOCUS));
  EXPECT_EQ(GetAsyncKeyState('A'), 0);
  // Releases the key on the server too, which would otherwise hold it down for the tests after
  // this one.
  Key(XK_a, false);

  // Buttons and modifiers pressed while another program has the keyboard and
  // the pointer is over no window of ours.
  XTestFakeMotionEvent(display_, -1, 900, 800, 0);
  const struct {
    KeySym sym;
    int32_t vk;
  } keys[] = {{XK_Shift_L, VK_SHIFT}, {XK_Control_L, VK_CONTROL}, {XK_Alt_L, VK_MENU}};
  for (const auto& k : keys) {
    EXPECT_EQ(GetAsyncKeyState(k.vk), 0) << k.vk;
    Key(k.sym, true);
    // No message is taken between the press and this question, so the answer must come from the
    // server's current state and not from events that were read.
    EXPECT_EQ(GetAsyncKeyState(k.vk), static_cast<int16_t>(0x8000)) << k.vk;
    Key(k.sym, false);
    EXPECT_EQ(GetAsyncKeyState(k.vk), 0) << k.vk;
  }
  XTestFakeButtonEvent(display_, 3, True, 0);
  XSync(display_, False);
  EXPECT_EQ(GetAsyncKeyState(VK_RBUTTON), static_cast<int16_t>(0x8000));
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
  XTestFakeButtonEvent(display_, 3, False, 0);
  XSync(display_, False);
  EXPECT_EQ(GetAsyncKeyState(VK_RBUTTON), 0);
  XDestroyWindow(display_, other);
  XSync(display_, False);
}

TEST_F(X11Typing, CursorsShowTheirOpaqueHalf) {
  int event, error;
  if (!XFixesQueryExtension(display_, &event, &error)) GTEST_SKIP() << "no XFixes on this server";
  ::Window x;
  MakeShown(u"cursor", &x);
  // The server shows the cursor of the window under the pointer, so the pointer is put inside ours
  // before the cursor is set.
  XTestFakeMotionEvent(display_, -1, 50, 40, 0);
  XSync(display_, False);

  // 4x2: alpha 255, 128, 127, 0 over two rows; hot spot (2, 1).
  const uint32_t alphas[4] = {0xFF, 0x80, 0x7F, 0x00};
  uint32_t pixels[8];
  // Both rows have the same four alphas over one colour, so pixel 1 is 0x80336699 and pixel 2 is
  // 0x7F336699.
  for (int i = 0; i < 8; ++i) pixels[i] = (alphas[i % 4] << 24) | 0x336699;
  Handle cursor = MakeIcon(4, 2, pixels, false, 2, 1);
  ASSERT_NE(cursor, nullptr);
  SetCursor(cursor);
  XSync(display_, False);
  XFixesCursorImage* shown = nullptr;
  for (const auto until = EkTest::GuardEnd(); std::chrono::steady_clock::now() < until;) {
    if (shown) XFree(shown);
    shown = XFixesGetCursorImage(display_);
    // The width tells our cursor from the one shown before it, as setting it may take a moment to
    // reach the server.
    if (shown && shown->width == 4) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->width, 4);
  ASSERT_EQ(shown->height, 2);
  EXPECT_EQ(shown->xhot, 2);
  EXPECT_EQ(shown->yhot, 1);
  EXPECT_EQ(shown->pixels[0] & 0xFFFFFFFFul, 0xFF336699ul);
  // The limit is half: from alpha 128 a pixel is shown fully opaque, and below that it is left out
  // and reads as 0. No pixel stays half transparent.
  EXPECT_EQ(shown->pixels[1] & 0xFFFFFFFFul, 0xFF336699ul);  // 128: shown
  EXPECT_EQ(shown->pixels[2] & 0xFFFFFFFFul, 0ul);           // 127: left out
  EXPECT_EQ(shown->pixels[3] & 0xFFFFFFFFul, 0ul);
  XFree(shown);
  // The cursor is taken out of use before it is destroyed, so that the host does not go on with a
  // dead handle.
  SetCursor(nullptr);
  DestroyIcon(cursor);
}

}  // namespace
