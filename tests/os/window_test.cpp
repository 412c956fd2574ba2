// The window host's conformance suite: written against the public calls, so
// that every host runs it unchanged.
#include "os/ek_os_region.h"
#include "tests/os/window_test_util.h"

#include <chrono>
#include <thread>

using namespace ekos;
namespace sc = ekos::script;

namespace {

using Windows = EkTest::RecordingWindows;
using Ms = std::vector<uint32_t>;

TEST_F(Windows, QueueOrderIsSentPostedInputQuitPaintTimer) {
  Handle h = Make(100, 100, 200, 100);
  sc::UseVirtualClock(true);
  SetTimer(h, 1, 10, nullptr);
  sc::Advance(10);
  InvalidateRect(h, nullptr, false);
  sc::Move(150, 150);  // input: a move over the window
  PostMessage(h, WM_USER + 5, 0, 0);
  PostMessage(h, WM_USER + 6, 0, 0);
  PostMessage(h, WM_USER + 7, 0, 0);
  PostQuitMessage(4);
  SendMessage(h, WM_USER + 8, 0, 0);  // on the owner thread it runs at once
  EXPECT_EQ(SeenBy(h).size(), 1u);
  EXPECT_TRUE(sc::IsQuitPending());

  Msg m;
  Ms order;
  while (GetMessage(&m, nullptr, 0, 0)) {
    order.push_back(m.message);
    DispatchMessage(&m);
  }
  EXPECT_EQ(m.wParam, 4u);
  EXPECT_FALSE(sc::IsQuitPending());
  EXPECT_EQ(order, (Ms{WM_USER + 5, WM_USER + 6, WM_USER + 7, WM_MOUSEMOVE}));
  // Paint and timer come after the quit, paint first, and paint only while invalid.
  EXPECT_EQ(Messages(Drain()), (Ms{WM_PAINT, WM_TIMER}));
  EXPECT_TRUE(Drain().empty());
}

TEST_F(Windows, ThreadMessagesArriveWithoutAWindow) {
  ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 9, 1, 2));
  Msg m;
  ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.message, WM_USER + 9);
  EXPECT_EQ(m.lParam, 2);
  EXPECT_FALSE(PostThreadMessage(0xFFFFFFF0u, WM_USER, 0, 0));  // no such thread
}

TEST_F(Windows, OtherThreadsWakeABlockedGetMessage) {
  Handle h = Make(0, 0, 50, 50);
  // Each way of reaching the GUI thread from a worker wakes it: the wait ends
  // by the post itself, never by a timer or the watchdog's limit.
  for (int way = 0; way < 3; ++way) {
    std::thread worker([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (way == 0) PostMessage(h, WM_USER + 1, 0, 0);
      if (way == 1) PostThreadMessage(GetWindowThreadId(h), WM_USER + 1, 0, 0);
      if (way == 2) InvalidateRect(h, nullptr, false);
    });
    Msg m;
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
    worker.join();
    EXPECT_EQ(m.message, way == 2 ? WM_PAINT : WM_USER + 1);
    DispatchMessage(&m);
  }
  const sc::WaitEnds ends = sc::ThreadWaitEnds();
  EXPECT_EQ(ends.timer, 0u);
  EXPECT_EQ(ends.watchdog, 0u);
  EXPECT_FALSE(sc::WatchdogFired());
}

TEST_F(Windows, AWaitEndsByItsCause) {
  // A due timer ends a wait on the real clock. A round where the timer fell due
  // before GetMessage began does not wait at all, so a few rounds are allowed.
  Handle h = Make(0, 0, 50, 50);
  Msg m;
  for (int round = 0; round < 20 && sc::ThreadWaitEnds().timer == 0; ++round) {
    SetTimer(h, 1, 10, nullptr);
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, WM_TIMER);
    KillTimer(h, 1);
  }
  EXPECT_EQ(sc::ThreadWaitEnds().timer, 1u);
  // A post ends the next wait (when it comes late enough for one) as a post.
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessage(h, WM_USER + 2, 0, 0);
  });
  ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
  worker.join();
  EXPECT_EQ(m.message, WM_USER + 2);
  EXPECT_EQ(sc::ThreadWaitEnds().timer, 1u);
  EXPECT_EQ(sc::ThreadWaitEnds().watchdog, 0u);
}

TEST_F(Windows, NotificationsFromAnotherThreadAreQueuedAheadOfPosted) {
  Handle a = Make(0, 0, 50, 50);
  Handle b = Make(60, 0, 50, 50);
  SetFocus(a);
  Drain();
  Log().clear();
  PostMessage(a, WM_USER + 21, 0, 0);
  std::thread worker([&] {
    EXPECT_EQ(SendMessage(a, WM_USER + 20, 0, 0), 0);  // returns without waiting
    SetFocus(b);
  });
  worker.join();
  EXPECT_TRUE(SeenBy(a).empty());
  Drain();
  auto seen = SeenBy(a);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].message, WM_USER + 20u);
  EXPECT_EQ(seen[1].message, WM_KILLFOCUS);
  EXPECT_EQ(seen[2].message, WM_USER + 21u);
  EXPECT_EQ(GetFocus(), b);
}

// The focus moved by another thread (the X11 host's reader following a
// manager) and moved back by the window's own thread before it took the news:
// each window's last word is where the focus is now.
TEST_F(Windows, FocusNewsThatTheWindowsThreadOvertookIsDropped) {
  Handle a = Make(0, 0, 50, 50);
  Handle b = Make(60, 0, 50, 50);
  SetFocus(a);
  Drain();
  Log().clear();
  std::thread worker([&] { SetFocus(b); });
  worker.join();
  SetFocus(a);
  Drain();
  auto fa = SeenBy(a, {WM_SETFOCUS, WM_KILLFOCUS});
  auto fb = SeenBy(b, {WM_SETFOCUS, WM_KILLFOCUS});
  ASSERT_FALSE(fa.empty());
  EXPECT_EQ(fa.back().message, WM_SETFOCUS);
  for (const auto& m : fb) EXPECT_EQ(m.message, WM_KILLFOCUS);
  EXPECT_EQ(GetFocus(), a);

  // News that still holds when taken arrives.
  Log().clear();
  std::thread again([&] { SetFocus(b); });
  again.join();
  Drain();
  fa = SeenBy(a, {WM_SETFOCUS, WM_KILLFOCUS});
  fb = SeenBy(b, {WM_SETFOCUS, WM_KILLFOCUS});
  ASSERT_EQ(fa.size(), 1u);
  EXPECT_EQ(fa[0].message, WM_KILLFOCUS);
  ASSERT_EQ(fb.size(), 1u);
  EXPECT_EQ(fb[0].message, WM_SETFOCUS);
}

// A size given by another thread (the X11 host's reader following a
// manager) that the window's own thread changed again before it took the
// news: the window hears only of the size it has.
TEST_F(Windows, SizeNewsThatTheWindowsThreadOvertookIsDropped) {
  Handle h = Make(0, 0, 50, 50);
  Drain();
  Log().clear();
  std::thread worker([&] { SetWindowPos(h, nullptr, 0, 0, 80, 70, SWP_NOZORDER | SWP_NOACTIVATE); });
  worker.join();
  SetWindowPos(h, nullptr, 0, 0, 40, 30, SWP_NOZORDER | SWP_NOACTIVATE);
  Drain();
  auto sizes = SeenBy(h, {WM_SIZE});
  ASSERT_FALSE(sizes.empty());
  for (const auto& m : sizes) EXPECT_EQ(m.lParam, MakeLParam(40, 30));

  // News that still holds when taken arrives.
  Log().clear();
  std::thread again([&] { SetWindowPos(h, nullptr, 0, 0, 90, 60, SWP_NOZORDER | SWP_NOACTIVATE); });
  again.join();
  Drain();
  sizes = SeenBy(h, {WM_SIZE});
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].lParam, MakeLParam(90, 60));
}

TEST_F(Windows, DueTimerPeriodsCoalesceIntoOneMessage) {
  Handle h = Make(0, 0, 50, 50);
  sc::UseVirtualClock(true);
  EXPECT_EQ(SetTimer(h, 7, 20, nullptr), 7u);
  sc::Advance(60);  // three periods
  auto got = Drain();
  ASSERT_EQ(Messages(got), (Ms{WM_TIMER}));
  EXPECT_EQ(got[0].wParam, 7u);
  EXPECT_EQ(got[0].hwnd, h);
  sc::Advance(19);
  EXPECT_TRUE(Drain().empty());
  sc::Advance(1);
  EXPECT_EQ(Messages(Drain()), (Ms{WM_TIMER}));
  EXPECT_TRUE(KillTimer(h, 7));
  sc::Advance(100);
  EXPECT_TRUE(Drain().empty());
  // A thread timer gets a fresh id and no window.
  uintptr_t id = SetTimer(nullptr, 0, 10, nullptr);
  sc::Advance(10);
  got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wParam, id);
  EXPECT_EQ(got[0].hwnd, nullptr);
}

TEST_F(Windows, AltF4ReachesWmCloseThroughDefWindowProc) {
  Handle h = Make(0, 0, 50, 50);
  SetForegroundWindow(h);
  sc::KeyPress(VK_F4);  // without Alt: nothing closes
  Drain();
  EXPECT_TRUE(SeenBy(h, {WM_CLOSE}).empty());
  sc::KeyDown(VK_MENU);
  sc::KeyDown(VK_F4);
  sc::KeyUp(VK_F4);
  sc::KeyUp(VK_MENU);
  Drain();
  EXPECT_EQ(SeenBy(h, {WM_CLOSE}).size(), 1u);
  auto keys = SeenBy(h, {WM_SYSKEYDOWN, WM_SYSKEYUP, WM_KEYDOWN, WM_KEYUP});
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[2].message, WM_SYSKEYDOWN);  // Alt
  EXPECT_EQ(keys[3].message, WM_SYSKEYDOWN);  // F4 with Alt
  EXPECT_EQ(keys[5].message, WM_SYSKEYUP);    // Alt released
  EXPECT_TRUE(IsWindow(h));                   // WM_CLOSE alone does not destroy
}

TEST_F(Windows, FocusChangesCarryTheOtherWindowAndRepeatSendsNothing) {
  Handle a = Make(0, 0, 50, 50);
  Handle b = Make(60, 0, 50, 50);
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(SetFocus(b), b);
  auto fa = SeenBy(a, {WM_SETFOCUS, WM_KILLFOCUS});
  auto fb = SeenBy(b, {WM_SETFOCUS, WM_KILLFOCUS});
  ASSERT_EQ(fa.size(), 2u);
  ASSERT_EQ(fb.size(), 1u);
  EXPECT_EQ(fa[0].message, WM_SETFOCUS);
  EXPECT_EQ(fa[0].wParam, 0u);
  EXPECT_EQ(fa[1].message, WM_KILLFOCUS);
  EXPECT_EQ(fa[1].wParam, reinterpret_cast<WPARAM>(b));
  EXPECT_EQ(fb[0].wParam, reinterpret_cast<WPARAM>(a));
  EXPECT_EQ(GetForegroundWindow(), b);
  Log().clear();
  SetForegroundWindow(b);
  EXPECT_TRUE(Log().empty());
}

// The active window hidden or destroyed hands the activation and the focus
// to its owner; a window that goes while another is active or after the
// keyboard left for another program, a menu and an owner not shown take
// nothing.
TEST_F(Windows, AnActiveOwnedWindowThatGoesActivatesItsOwner) {
  for (bool destroy : {false, true}) {
    Handle owner = Make(0, 0, 100, 100);
    Handle owned = Make(50, 50, 100, 100, owner);
    SetForegroundWindow(owned);
    Drain();
    Log().clear();
    if (destroy)
      DestroyWindow(owned);
    else
      ShowWindow(owned, SW_HIDE);
    EXPECT_EQ(GetForegroundWindow(), owner) << destroy;
    EXPECT_EQ(GetFocus(), owner) << destroy;
    auto lost = SeenBy(owned, {WM_KILLFOCUS});
    ASSERT_EQ(lost.size(), 1u) << destroy;
    EXPECT_EQ(lost[0].wParam, reinterpret_cast<WPARAM>(owner)) << destroy;
    auto gained = SeenBy(owner, {WM_SETFOCUS});
    ASSERT_EQ(gained.size(), 1u) << destroy;
    EXPECT_EQ(gained[0].wParam, reinterpret_cast<WPARAM>(owned)) << destroy;
    DestroyWindow(owner);
  }

  Handle other = Make(300, 0, 50, 50);
  Handle owner = Make(0, 0, 100, 100);
  Handle owned = Make(50, 50, 100, 100, owner);
  SetForegroundWindow(other);
  ShowWindow(owned, SW_HIDE);
  EXPECT_EQ(GetForegroundWindow(), other);

  // The keyboard went to another program (the X11 host clears the focus).
  ShowWindow(owned, SW_SHOW);
  SetForegroundWindow(owned);
  SetFocus(nullptr);
  Drain();
  Log().clear();
  ShowWindow(owned, SW_HIDE);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(SeenBy(owner, {WM_SETFOCUS}).empty());
  EXPECT_NE(GetForegroundWindow(), owner);

  Handle menu = Make(400, 0, 50, 50);
  SetWindowRole(menu, WindowRole::PopupMenu, nullptr);
  Handle fromMenu = Make(400, 60, 50, 50, menu);
  SetForegroundWindow(fromMenu);
  ShowWindow(fromMenu, SW_HIDE);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);

  ShowWindow(owner, SW_HIDE);
  ShowWindow(owned, SW_SHOW);
  DestroyWindow(owned);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_FALSE(IsWindowVisible(owner));
}

TEST_F(Windows, CaptureRoutesMovesOutsideWithNegativeCoordinates) {
  Handle h = Make(100, 100, 200, 100);
  Make(0, 0, 60, 60);  // another window under the pointer's path
  EXPECT_EQ(SetCapture(h), nullptr);
  SetCursorPos(50, 40);
  auto got = Drain();
  ASSERT_EQ(Messages(got), (Ms{WM_MOUSEMOVE}));
  EXPECT_EQ(got[0].hwnd, h);
  EXPECT_EQ(GetXLParam(got[0].lParam), -50);
  EXPECT_EQ(GetYLParam(got[0].lParam), -60);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  auto changed = SeenBy(h, {WM_CAPTURECHANGED});
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].lParam, 0);
  SetCursorPos(400, 400);  // over nothing of ours: no message
  EXPECT_TRUE(Drain().empty());
}

TEST_F(Windows, DestroyedWindowLeavesNothingBehind) {
  Handle h = Make(0, 0, 50, 50);
  sc::UseVirtualClock(true);
  ASSERT_TRUE(PostMessage(h, WM_USER + 2, 0, 0));
  SetTimer(h, 3, 10, nullptr);
  InvalidateRect(h, nullptr, false);
  SetFocus(h);
  SetCapture(h);
  ASSERT_TRUE(DestroyWindow(h));
  EXPECT_EQ(SeenBy(h, {WM_DESTROY}).size(), 1u);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  sc::Advance(100);
  EXPECT_TRUE(Drain().empty());
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(PostMessage(h, WM_USER + 2, 0, 0));
  EXPECT_EQ(SetTimer(h, 3, 10, nullptr), 0u);
  EXPECT_FALSE(DestroyWindow(h));
}

TEST_F(Windows, DestroyingAnOwnerDestroysWhatItOwnsAndChildren) {
  Handle owner = Make(0, 0, 100, 100);
  Handle owned = Make(10, 10, 20, 20, owner);
  Handle child =
      CreateWindowEx(0, u"Recording", u"c", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, owner, 42, nullptr, nullptr);
  EXPECT_EQ(GetWindowLongPtr(child, GWLP_ID), 42);
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(SeenBy(owned, {WM_DESTROY}).size(), 1u);
  EXPECT_EQ(SeenBy(child, {WM_DESTROY}).size(), 1u);
}

TEST_F(Windows, GeometryFollowsSetWindowPosAndParents) {
  Handle h = Make(10, 20, 300, 200);
  struct Case {
    int32_t x, y, w, h;
    uint32_t flags;
    RECT expect;
    bool sized;
  };
  const Case cases[] = {
      {40, 50, 1, 1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, {40, 50, 340, 250}, false},  // 0x15
      {0, 0, 120, 80, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE, {40, 50, 160, 130}, true},  // 0x16
      {5, 6, 70, 60, SWP_NOZORDER | SWP_NOACTIVATE, {5, 6, 75, 66}, true},                    // 0x14
  };
  for (const Case& c : cases) {
    Log().clear();
    ASSERT_TRUE(SetWindowPos(h, nullptr, c.x, c.y, c.w, c.h, c.flags));
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, c.expect.left);
    EXPECT_EQ(r.top, c.expect.top);
    EXPECT_EQ(r.right, c.expect.right);
    EXPECT_EQ(r.bottom, c.expect.bottom);
    auto sizes = SeenBy(h, {WM_SIZE});
    ASSERT_EQ(sizes.size(), c.sized ? 1u : 0u);
    if (c.sized) {
      EXPECT_EQ(sizes[0].wParam, SIZE_RESTORED);
      EXPECT_EQ(sizes[0].lParam, MakeLParam(c.expect.right - c.expect.left, c.expect.bottom - c.expect.top));
      RECT update;
      EXPECT_TRUE(GetUpdateRect(h, &update, false));  // a new size is painted whole
      SurfaceLock s(h);
      EXPECT_EQ(s.width, c.expect.right - c.expect.left);
      EXPECT_EQ(s.height, c.expect.bottom - c.expect.top);
    }
  }
  MoveWindow(h, 100, 100, 50, 40, true);
  Handle child = CreateWindowEx(0, u"Recording", u"", WS_CHILD | WS_VISIBLE, 10, 5, 20, 20, h, 0, nullptr, nullptr);
  POINT p{1, 2};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 111);
  EXPECT_EQ(p.y, 107);
  ScreenToClient(h, &p);
  EXPECT_EQ(p.x, 11);
  EXPECT_EQ(p.y, 7);
  EXPECT_EQ(WindowFromPoint(POINT{115, 110}), child);
  EXPECT_EQ(WindowFromPoint(POINT{140, 130}), h);
  ShowWindow(h, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(child));  // a hidden parent hides its child
  EXPECT_EQ(WindowFromPoint(POINT{115, 110}), nullptr);
}

TEST_F(Windows, ZOrderKeepsOwnedWindowsAboveOwnersAndHonoursShapes) {
  Handle owner = Make(0, 0, 100, 100);
  Handle owned = Make(20, 20, 40, 40, owner);
  Handle other = Make(10, 10, 100, 100);
  EXPECT_EQ(WindowFromPoint(POINT{30, 30}), other);
  SetForegroundWindow(owner);  // raising the owner raises what it owns above it
  EXPECT_EQ(WindowFromPoint(POINT{30, 30}), owned);
  EXPECT_EQ(WindowFromPoint(POINT{5, 5}), owner);
  // A shape with a hole lets the window below be hit there.
  Region shape = Region::Rectangle(0, 0, 40, 40);
  shape.Combine(Region::Rectangle(5, 5, 15, 15), RGN_DIFF);
  SetWindowRgn(owned, &shape, false);
  EXPECT_EQ(WindowFromPoint(POINT{30, 30}), owner);
  EXPECT_EQ(WindowFromPoint(POINT{21, 21}), owned);
  SetWindowRgn(owned, nullptr, false);
  EXPECT_EQ(WindowFromPoint(POINT{30, 30}), owned);
  // An owner given later by SetParent keeps the popup above it.
  Handle late = Make(200, 0, 50, 50);
  SetParent(late, other);
  EXPECT_EQ(GetParent(late), other);
  SetForegroundWindow(other);
  MoveWindow(late, 50, 50, 20, 20, true);
  EXPECT_EQ(WindowFromPoint(POINT{55, 55}), late);
  // So does an owner its role names (a dialog's window, its owner's owner),
  // however the owner comes forward: activated (the keyboard given back to
  // it late), or placed.
  Handle dialog = Make(300, 300, 60, 60);
  Handle box = Make(310, 310, 20, 20);
  SetWindowRole(dialog, WindowRole::ModalDialog, other);
  SetWindowRole(box, WindowRole::Dialog, dialog);
  SetForegroundWindow(box);
  MoveWindow(other, 280, 280, 100, 100, true);
  EXPECT_EQ(WindowFromPoint(POINT{350, 350}), dialog);
  EXPECT_EQ(WindowFromPoint(POINT{315, 315}), box);
  SetForegroundWindow(other);
  EXPECT_EQ(WindowFromPoint(POINT{350, 350}), dialog);
  EXPECT_EQ(WindowFromPoint(POINT{315, 315}), box);
  SetWindowPos(dialog, nullptr, 300, 300, 60, 60, SWP_NOACTIVATE);
  EXPECT_EQ(WindowFromPoint(POINT{315, 315}), box);
  EXPECT_EQ(WindowFromPoint(POINT{285, 285}), other);
}

TEST_F(Windows, PaintingValidatesAndReachesTheSurface) {
  Handle h = Make(0, 0, 40, 30);
  RECT r;
  EXPECT_FALSE(GetUpdateRect(h, &r, false));
  RECT a{2, 3, 5, 6}, b{10, 1, 12, 4}, outside{100, 100, 120, 120};
  InvalidateRect(h, &a, false);
  InvalidateRect(h, &b, false);
  InvalidateRect(h, &outside, false);  // clipped away
  ASSERT_TRUE(GetUpdateRect(h, &r, false));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right, 12);
  EXPECT_EQ(r.bottom, 6);
  {
    SurfaceLock s(h);
    ASSERT_TRUE(s.Valid());
    s.pixels[2 * s.stride + 3] = 0xFF112233u;
  }
  UpdateWindow(h);  // synchronous
  EXPECT_EQ(SeenBy(h, {WM_PAINT}).size(), 1u);
  EXPECT_FALSE(GetUpdateRect(h, &r, false));
  {
    SurfaceLock s(h);
    EXPECT_EQ(s.pixels[2 * s.stride + 3], 0xFF112233u);
  }
  // Hidden windows get no WM_PAINT; showing one paints it whole.
  ShowWindow(h, SW_HIDE);
  InvalidateRect(h, nullptr, false);
  EXPECT_TRUE(Drain().empty());
  ShowWindow(h, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(GetUpdateRect(h, &r, false));
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(Messages(Drain()), (Ms{WM_PAINT}));
}

TEST_F(Windows, TranslateTypesEachUtf16Unit) {
  Handle h = Make(0, 0, 50, 50);
  SetFocus(h);
  sc::Text(u"a\u00e9\U0001F600");
  sc::KeyDown(VK_SHIFT);
  sc::KeyPress('B');
  sc::KeyUp(VK_SHIFT);
  sc::KeyPress('C');
  sc::KeyPress(VK_RETURN);
  Drain();
  std::u16string typed;
  for (const auto& s : SeenBy(h, {WM_CHAR})) typed += static_cast<char16_t>(s.wParam);
  EXPECT_EQ(typed, u"a\u00e9\U0001F600Bc\r");
}

TEST_F(Windows, MouseInputGoesUnderThePointerAndLeavesAreTracked) {
  Handle a = Make(0, 0, 100, 100);
  Handle b = Make(200, 0, 100, 100);
  sc::Move(10, 20);
  TrackMouseEventInfo t;
  t.dwFlags = TME_LEAVE;
  t.hwndTrack = a;
  ASSERT_TRUE(TrackMouseEvent(&t));
  sc::KeyDown(VK_SHIFT);
  sc::Press(sc::Left);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), static_cast<int16_t>(0x8000));
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), static_cast<int16_t>(0x8000));
  EXPECT_EQ(GetAsyncKeyState(VK_MENU), 0);
  sc::Release(sc::Left);
  sc::KeyUp(VK_SHIFT);
  sc::Move(250, 50);
  sc::Wheel(-120);
  auto got = Drain();
  std::vector<std::pair<Handle, uint32_t>> route;
  for (const auto& m : got)
    if ((m.message >= WM_MOUSEMOVE && m.message <= WM_MOUSEWHEEL) || m.message == WM_MOUSELEAVE)
      route.emplace_back(m.hwnd, m.message);
  using R = std::vector<std::pair<Handle, uint32_t>>;
  // Posted before input: the leave comes first.
  EXPECT_EQ(route, (R{{a, WM_MOUSELEAVE},
                      {a, WM_MOUSEMOVE},
                      {a, WM_LBUTTONDOWN},
                      {a, WM_LBUTTONUP},
                      {b, WM_MOUSEMOVE},
                      {b, WM_MOUSEWHEEL}}));
  for (const auto& m : got) {
    if (m.message == WM_LBUTTONDOWN) {
      EXPECT_EQ(m.wParam, MK_LBUTTON | MK_SHIFT);
      EXPECT_EQ(GetXLParam(m.lParam), 10);
      EXPECT_EQ(GetYLParam(m.lParam), 20);
    }
    if (m.message == WM_MOUSEWHEEL) {
      EXPECT_EQ(GetWheelDelta(m.wParam), -120);
    }
  }
}

// A release over none of our windows goes to the window the press went to
// (a drag begun there ends there, even before it took the capture); over a
// window of ours it goes to that window.
TEST_F(Windows, AReleaseOffOurWindowsGoesToThePressedWindow) {
  Handle a = Make(0, 0, 100, 100);
  Handle b = Make(200, 0, 100, 100);
  using R = std::vector<std::pair<Handle, uint32_t>>;
  auto buttons = [&] {
    R route;
    for (const auto& m : Drain())
      if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP) route.emplace_back(m.hwnd, m.message);
    return route;
  };
  sc::Move(10, 20);
  sc::Press(sc::Left);
  sc::Move(150, 300);
  sc::Release(sc::Left);
  auto got = Drain();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().hwnd, a);
  EXPECT_EQ(got.back().message, WM_LBUTTONUP);
  EXPECT_EQ(GetXLParam(got.back().lParam), 150);
  EXPECT_EQ(GetYLParam(got.back().lParam), 300);
  // Once released, nothing more goes there.
  sc::Press(sc::Left);
  sc::Release(sc::Left);
  EXPECT_EQ(buttons(), R{});
  sc::Move(60, 70);  // far enough from the first press for no double click
  sc::Press(sc::Left);
  sc::Move(250, 50);
  sc::Release(sc::Left);
  EXPECT_EQ(buttons(), (R{{a, WM_LBUTTONDOWN}, {b, WM_LBUTTONUP}}));
}

// A pointer message as a window got it: the window, the message, the client point.
struct Pointer {
  Handle hwnd;
  uint32_t message;
  int32_t x, y;
  bool operator==(const Pointer&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Pointer& p) {
    return out << p.hwnd << " " << p.message << " (" << p.x << ", " << p.y << ")";
  }
};

// A press whose handler takes the capture (a drag) gets the moves and the
// release that were queued before it was handled, also those over another of
// the program's windows; once the drag lets the capture go, input goes where
// the pointer is again.
TEST_F(Windows, InputQueuedBeforeADragTakesTheCaptureGoesToTheDrag) {
  WndClass wc;
  wc.proc = [](Handle h, uint32_t m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_LBUTTONDOWN) SetCapture(h);
    if (m == WM_LBUTTONUP) ReleaseCapture();
    return Proc(h, m, w, l);
  };
  wc.className = u"Dragging";
  ASSERT_NE(RegisterClass(wc), 0);
  Handle a = Make(0, 0, 100, 100, nullptr, u"Dragging");
  Handle b = Make(200, 0, 100, 100);
  auto pointer = [&] {
    std::vector<Pointer> out;
    for (const auto& s : Log())
      if (s.message == WM_MOUSEMOVE || s.message == WM_LBUTTONDOWN || s.message == WM_LBUTTONUP)
        out.push_back({s.hwnd, s.message, GetXLParam(s.lParam), GetYLParam(s.lParam)});
    Log().clear();
    return out;
  };
  sc::Move(10, 20);
  Drain();
  Log().clear();
  sc::Press(sc::Left);
  sc::Move(250, 50);   // over b
  sc::Move(150, 300);  // over neither
  sc::Move(260, 60);   // over b
  sc::Release(sc::Left);
  Drain();
  EXPECT_EQ(pointer(), (std::vector<Pointer>{{a, WM_LBUTTONDOWN, 10, 20},
                                             {a, WM_MOUSEMOVE, 250, 50},
                                             {a, WM_MOUSEMOVE, 150, 300},
                                             {a, WM_MOUSEMOVE, 260, 60},
                                             {a, WM_LBUTTONUP, 260, 60}}));
  EXPECT_EQ(GetCapture(), nullptr);
  sc::Move(250, 50);
  Drain();
  EXPECT_EQ(pointer(), (std::vector<Pointer>{{b, WM_MOUSEMOVE, 50, 50}}));
}

TEST_F(Windows, ClickActivationIsAnOption) {
  Handle a = Make(0, 0, 100, 100);
  Handle b = Make(200, 0, 100, 100, nullptr, u"RecordingPlain");
  SetForegroundWindow(a);
  Log().clear();
  sc::SetClickActivates(false);
  sc::Move(250, 50);
  sc::Click(sc::Left);
  Drain();
  EXPECT_EQ(GetForegroundWindow(), a);
  EXPECT_TRUE(SeenBy(b, {WM_SETFOCUS}).empty());
  sc::SetClickActivates(true);
  sc::Click(sc::Left);
  EXPECT_EQ(GetForegroundWindow(), b);
  Drain();
  auto seen = SeenBy(b, {WM_SETFOCUS, WM_LBUTTONDOWN});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].message, WM_SETFOCUS);  // activated before the press arrives
}

TEST_F(Windows, WindowLongsTextAndStates) {
  Handle h = Make(0, 0, 100, 100);
  EXPECT_EQ(SetWindowLongPtr(h, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 1234);
  EXPECT_EQ(GetWindowLongPtr(h, GWLP_WNDPROC), reinterpret_cast<intptr_t>(&Proc));
  EXPECT_EQ(static_cast<uint32_t>(GetWindowLongPtr(h, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
  SetWindowText(h, u"Mixer console");
  char16_t small[4];
  EXPECT_EQ(GetWindowText(h, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"Mix");
  EXPECT_EQ(GetWindowTextLength(h), 13);
  ShowWindow(h, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(h));
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsIconic(h));
  auto sizes = SeenBy(h, {WM_SIZE});
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].wParam, SIZE_MINIMIZED);
  EXPECT_EQ(sizes[1].wParam, SIZE_RESTORED);
  // A second class of the same name is refused; a class with no procedure too.
  WndClass wc;
  wc.proc = &Proc;
  wc.className = u"Recording";
  EXPECT_EQ(RegisterClass(wc), 0);
  EXPECT_EQ(CreateWindowEx(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr), nullptr);
}

TEST_F(Windows, MaximiseFillsTheWorkAreaAndRestoreGivesTheRectangleBack) {
  Handle h = Make(30, 40, 200, 100);
  ShowWindow(h, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(h));
  RECT r, work;
  GetWindowRect(h, &r);
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(r.right - r.left, work.right - work.left);
  EXPECT_EQ(r.bottom - r.top, work.bottom - work.top);
  auto sizes = SeenBy(h, {WM_SIZE});
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].wParam, SIZE_MAXIMIZED);
  ShowWindow(h, SW_SHOWNORMAL);
  GetWindowRect(h, &r);
  EXPECT_FALSE(IsZoomed(h));
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right, 230);
  EXPECT_EQ(r.bottom, 140);
}

TEST_F(Windows, DroppedFilesAreCountedMeasuredAndCopied) {
  Handle h = Make(0, 0, 100, 100);
  Handle deaf = Make(200, 0, 100, 100);
  DragAcceptFiles(h, true);
  EXPECT_FALSE(sc::DropFiles(POINT{250, 50}, {u"/x"}));
  ASSERT_TRUE(sc::DropFiles(POINT{10, 20}, {u"/a/one", u"/b/two", u"/c/three"}, 1));
  auto got = Drain();
  ASSERT_EQ(Messages(got), (Ms{WM_DROPFILES}));
  Handle drop = reinterpret_cast<Handle>(got[0].wParam);
  EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0), 3u);
  EXPECT_EQ(DragQueryFile(drop, 0, nullptr, 0), 6u);
  char16_t name[1024];
  EXPECT_EQ(DragQueryFile(drop, 0, name, 1024), 6u);
  EXPECT_EQ(std::u16string(name), u"/a/one");
  EXPECT_EQ(DragQueryFile(drop, 1, name, 1024), 0u);  // unreadable
  EXPECT_EQ(DragQueryFile(drop, 2, name, 4), 3u);     // cut to the buffer
  EXPECT_EQ(std::u16string(name), u"/c/");
  EXPECT_EQ(DragQueryFile(drop, 3, name, 1024), 0u);
  POINT p;
  ASSERT_TRUE(DragQueryPoint(drop, &p));
  EXPECT_EQ(p.x, 10);
  DragFinish(drop);
  EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0), 0u);
  (void)deaf;
}

TEST_F(Windows, MonitorsAndWorkArea) {
  POINT far{-5000, 300};
  Handle m = MonitorFromPoint(far, MONITOR_DEFAULTTONEAREST);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MonitorFromPoint(far, MONITOR_DEFAULTTONULL), nullptr);
  MonitorInfo info;
  ASSERT_TRUE(GetMonitorInfo(m, &info));
  EXPECT_EQ(info.dwFlags & MONITORINFOF_PRIMARY, MONITORINFOF_PRIMARY);
  RECT work;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.right, info.rcWork.right);
  EXPECT_EQ(LoadIcon(nullptr, 1), nullptr);
}

TEST(WindowHostChoice, OnlyOneHostAndUnbuiltHostsFailClearly) {
  std::string error;
  ASSERT_TRUE(sc::InstallTestHost(nullptr, &error)) << error;
  std::string kind = WindowHostKind();
  EXPECT_TRUE(InstallWindowHost(kind, &error));
  EXPECT_FALSE(InstallWindowHost("no-such-host", &error));
  EXPECT_NE(error.find("already installed"), std::string::npos);
  EXPECT_FALSE(InstallWindowHost(kind == "headless" ? "x11" : "headless", &error));
  EXPECT_FALSE(error.empty());
}

TEST(WindowHostChoiceDeathTest, X11WithoutADisplayExitsWithMinusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("EK_WINDOW_HOST", "x11", 1);
        setenv("DISPLAY", "no-such-host.invalid:97", 1);
        WindowHostKind();
      },
      ::testing::ExitedWithCode(255), "Cannot open X display \"no-such-host.invalid:97\": refused");
  EXPECT_EXIT(
      {
        setenv("EK_WINDOW_HOST", "no-such-host", 1);
        WindowHostKind();
      },
      ::testing::ExitedWithCode(255), "unknown window host");
}

}  // namespace
