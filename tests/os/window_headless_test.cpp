// The headless host's own desktop and script: virtual time, monitors, the
// desktop scale, foreign windows, double clicks, the watchdog, triggers and
// message boxes.
#include "os/ek_os_region.h"
#include "os/ek_os_window_backend.h"
#include "tests/os/window_test_util.h"

using namespace ekos;
namespace sc = ekos::script;

namespace {

// Most tests here script a simulated desktop through the sc calls, then check what the public
// window calls report and which messages Drain hands back. Tests on this fixture skip on any other
// host, while the scale table and the region test need no window and run on their own. Script
// calls only queue input or move the clock, so a test drains before it looks at what a window got,
// and drains or clears the log first when earlier traffic would blur the count. The box test goes
// deepest: a posted message opens a nested message loop that only a trigger can end.
class Headless : public EkTest::RecordingWindows {
 protected:
  // A skip raised in SetUp keeps the test body from running, so the bodies can rely on the
  // scripted clock and desktop.
  void SetUp() override {
    RecordingWindows::SetUp();
    if (!sc::IsHeadless()) GTEST_SKIP() << "headless host only";
  }
};

using Ms = std::vector<uint32_t>;

TEST_F(Headless, TimerFiresWhenTheVirtualClockReachesIt) {
  Handle h = Make(0, 0, 50, 50);
  // The clock is switched before start is read, so that no real time slips into the differences
  // checked below.
  sc::UseVirtualClock(true);
  uint32_t start = timeGetTime();
  SetTimer(h, 1, 50, nullptr);
  // One millisecond short of the 50 ms period: the timer is not due and the queue stays empty.
  sc::Advance(49);
  EXPECT_EQ(timeGetTime() - start, 49u);
  EXPECT_TRUE(Drain().empty());
  sc::Advance(1);
  EXPECT_EQ(Messages(Drain()), (Ms{WM_TIMER}));
  // GetMessage with only a timer to wait for moves the clock to it, at once.
  Msg m;
  ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, WM_TIMER);
  // The first period ended at 50 and the second at 100, though the script advanced only 50:
  // GetMessage itself supplied the rest.
  EXPECT_EQ(m.time - start, 100u);
  EXPECT_FALSE(sc::WatchdogFired());
}

TEST_F(Headless, MonitorFromPointTakesTheNearerMonitor) {
  sc::SetMonitors(
      {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}, {{1920, 0, 3200, 1024}, {1920, 0, 3200, 984}, false}});
  // Right and bottom edges are exclusive, so x = 1919 is on the first monitor and 1920 on the
  // second. Outside both, the straight-line distance decides: (2300, 1500) is 476 below the second
  // monitor but about 566 from the first one's corner, 380 across and 420 down. At (1800, 1500)
  // the first is nearer, 420 straight up.
  const std::pair<POINT, int32_t> cases[] = {
      {{100, 100}, 0},  {{2000, 100}, 1},  {{1919, 1079}, 0}, {{1920, 0}, 1},
      {{-300, 500}, 0}, {{3500, 2000}, 1}, {{2300, 1500}, 1}, {{1800, 1500}, 0},
  };
  for (const auto& [p, expected] : cases) {
    MonitorInfo info;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &info));
    EXPECT_EQ(info.rcMonitor.left, expected ? 1920 : 0) << p.x << "," << p.y;
    EXPECT_EQ(info.rcWork.bottom, expected ? 984 : 1040);
    EXPECT_EQ(info.dwFlags, expected ? 0u : MONITORINFOF_PRIMARY);
  }
  // Without the nearest-monitor flag a point off every monitor gets no monitor at all.
  EXPECT_EQ(MonitorFromPoint(POINT{5000, 5000}, MONITOR_DEFAULTTONULL), nullptr);
  sc::ResetHost();
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.right, 1920);
  EXPECT_EQ(work.bottom, 1040);
}

TEST_F(Headless, TheDesktopScaleIsOneUntilAScriptSetsIt) {
  EXPECT_EQ(DesktopScale(), 1.0);
  sc::SetDesktopScale(2.0);
  EXPECT_EQ(DesktopScale(), 2.0);
  sc::ResetHost();
  EXPECT_EQ(DesktopScale(), 1.0);
}

TEST(DesktopScale, FromXftDpiElseAPlausibleMonitorElseOne) {
  const struct {
    const char* resources;
    // With 0 here and no usable Xft.dpi the scale falls back to 1.0.
    double monitorDpi;
    double scale;
  } cases[] = {
      {"Xft.dpi:\t192\n", 0, 2.0},
      {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 0, 1.5},
      {"Xft.dpi: 120", 96, 1.25},
      {"Xft.dpi:\t110\n", 0, 1.25},  // nearest quarter
      {"Xft.dpi:\t100\n", 0, 1.0},
      {"Xft.dpi:\t72\n", 0, 0.75},  // the user's own setting may shrink
      {"Xft.dpi:\t20\n", 0, 0.5},
      {"Xft.dpi:\t2000\n", 0, 4.0},
      {"Xft.dpi:\t96\nXft.dpi:\t192\n", 0, 2.0},  // the last one wins
      {"Xft.dpi:\tlarge\n", 192, 2.0},            // unreadable: the monitor's
      {"Xft.dpix:\t192\n*dpi:\t192\n", 0, 1.0},
      {"Xft.dpi:\t0\n", 0, 1.0},
      {"", 0, 1.0},
      {"", 200, 2.0},
      {"", 80, 1.0},   // a monitor never shrinks
      {"", 600, 1.0},  // nor counts when its size is made up
      {"", 60, 1.0},
  };
  // The scale is the dpi over 96, rounded to a quarter: 110 / 96 is 1.146, nearer to 1.25 than to
  // 1.0. The resource value is held between 0.5 and 4.0, so 20 and 2000 land on the ends. Quarters
  // are exact in binary, which is why the doubles can be compared for equality.
  for (const auto& c : cases)
    EXPECT_EQ(winhost::ScaleFromDesktop(c.resources, c.monitorDpi), c.scale) << c.resources << " / " << c.monitorDpi;
}

TEST_F(Headless, DoubleClicksNeedTheClassTheTimeAndThePlace) {
  Handle dbl = Make(0, 0, 100, 100);
  Handle plain = Make(200, 0, 100, 100, nullptr, u"RecordingPlain");
  sc::UseVirtualClock(true);
  // The double click message takes the place of the second press and does not follow it; the
  // release after it is an ordinary one.
  const Ms down_up_dbl_up{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
  const Ms clicks{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP};
  struct Case {
    const char* what;
    POINT first, second;
    uint32_t pause;
    Ms expect;
  };
  // Both limits are inclusive: 4 px on each axis and 500 ms still pair, while 5 px or 501 ms give
  // two plain clicks.
  const Case cases[] = {
      {"double click", {50, 50}, {50, 50}, 0, down_up_dbl_up},
      {"4 px and 500 ms apart", {50, 50}, {54, 46}, 500, down_up_dbl_up},
      {"too slow", {50, 50}, {50, 50}, 501, clicks},
      {"too far", {50, 50}, {55, 50}, 0, clicks},
      {"class without double clicks", {250, 50}, {250, 50}, 0, clicks},
  };
  for (const Case& c : cases) {
    sc::Move(c.first.x, c.first.y);
    sc::Click(sc::Left);
    sc::Advance(c.pause);
    sc::Move(c.second.x, c.second.y);
    sc::Click(sc::Left);
    Ms got;
    // Each Move may queue a WM_MOUSEMOVE, which is dropped so that only the button messages are
    // compared.
    for (uint32_t m : Messages(Drain()))
      if (m != WM_MOUSEMOVE) got.push_back(m);
    EXPECT_EQ(got, c.expect) << c.what;
    // Longer than the 500 ms limit, so the next case's first press cannot pair with this case's
    // last one at the same place.
    sc::Advance(1000);
  }
  // A third press after a double click is a plain press again.
  sc::Move(50, 50);
  sc::DoubleClick(sc::Right);
  // No time passes and the pointer stays put, so only the finished double click keeps this press
  // from pairing with the one before.
  sc::Click(sc::Right);
  Ms got;
  for (uint32_t m : Messages(Drain()))
    if (m != WM_MOUSEMOVE) got.push_back(m);
  EXPECT_EQ(got, (Ms{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}));
  (void)dbl;
  (void)plain;
}

// The display's word on the modifiers held: Alt whose release went elsewhere
// is let go, Ctrl held elsewhere is taken, and no message says so.
TEST_F(Headless, HeldModifiersFollowTheDisplay) {
  Handle h = Make(0, 0, 100, 100);
  SetForegroundWindow(h);
  sc::Move(50, 50);
  sc::KeyDown(VK_MENU);
  // Takes Alt's own key message out of the queue, so the empty drain below speaks for the two
  // FollowModifier calls alone.
  Drain();
  winhost::FollowModifier(VK_MENU, false);
  winhost::FollowModifier(VK_CONTROL, true);
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(GetAsyncKeyState(VK_MENU), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), static_cast<int16_t>(0x8000));
  sc::Click(sc::Left);
  sc::KeyPress('A');
  const auto got = Drain();
  const auto down = std::find_if(got.begin(), got.end(), [](const Msg& m) { return m.message == WM_LBUTTONDOWN; });
  ASSERT_NE(down, got.end());
  EXPECT_EQ(down->wParam, WPARAM{MK_LBUTTON | MK_CONTROL});
  const auto key = std::find_if(got.begin(), got.end(),
                                [](const Msg& m) { return m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN; });
  ASSERT_NE(key, got.end());
  // Were Alt still counted as held, this key would arrive as WM_SYSKEYDOWN.
  EXPECT_EQ(key->message, WM_KEYDOWN);
  EXPECT_EQ(key->lParam & (KF_ALTSTATE | KF_CONTROLSTATE | KF_SHIFTSTATE), KF_CONTROLSTATE);
}

TEST_F(Headless, ForeignWindowsAreHitByTitleButGetNoInput) {
  Handle ours = Make(0, 0, 200, 200);
  SetForegroundWindow(ours);
  Handle mixer = sc::AddForeignWindow(u"Mixer - Other program", RECT{50, 50, 150, 150});
  EXPECT_EQ(WindowFromPoint(POINT{60, 60}), mixer);
  char16_t title[256];
  EXPECT_GT(GetWindowText(mixer, title, 256), 0);
  EXPECT_EQ(std::u16string(title), u"Mixer - Other program");
  EXPECT_EQ(WindowFromPoint(POINT{10, 10}), ours);
  // Clears what creation and activation logged, so that the single WM_KILLFOCUS counted below
  // comes from the click.
  Log().clear();
  sc::Move(60, 60);
  sc::Click(sc::Left);  // the other program takes the click and the activation
  Drain();
  EXPECT_EQ(GetForegroundWindow(), mixer);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(SeenBy(ours, {WM_LBUTTONDOWN, WM_MOUSEMOVE}).empty());
  EXPECT_EQ(SeenBy(ours, {WM_KILLFOCUS}).size(), 1u);
  EXPECT_FALSE(PostMessage(mixer, WM_USER, 0, 0));
  // A window of ours embedded in the foreign one.
  Handle embedded = Make(0, 0, 20, 20);
  SetParent(embedded, mixer);
  // Once it is a child, its place at 0, 0 counts from the mixer's corner at 50, 50, so it covers
  // 50 to 70 on screen and is hit at 55, 55. The call replaces the whole style, so WS_VISIBLE has
  // to be named again.
  SetWindowLongPtr(embedded, GWL_STYLE, WS_CHILD | WS_CLIPSIBLINGS | WS_SYSMENU | WS_VISIBLE);
  EXPECT_EQ(WindowFromPoint(POINT{55, 55}), embedded);
  // Our embedded window outlives its foreign parent, whereas destroying a parent of our own takes
  // its children with it.
  sc::RemoveForeignWindow(mixer);
  EXPECT_FALSE(IsWindow(mixer));
  EXPECT_TRUE(IsWindow(embedded));
}

TEST_F(Headless, WatchdogTurnsAHangIntoAFailure) {
  std::string reason;
  sc::SetWatchdog(50, [&](const std::string& why) { reason = why; });
  Msg m;
  // Nothing is queued and no timer is set, so only the watchdog can end this wait. It returns 0,
  // as a quit does, which also ends an ordinary message loop.
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), 0);
  EXPECT_TRUE(sc::WatchdogFired());
  EXPECT_NE(reason.find("watchdog"), std::string::npos);
}

// A trigger added while GetMessage is between its look at the triggers and
// its wait (as another thread may add one) is fired: the wait does not begin
// and the trigger's post is taken. A wait would end only by the watchdog.
TEST_F(Headless, ATriggerAddedJustAfterTheLookStillFires) {
  const Handle h = Make(0, 0, 50, 50);
  int32_t looks = 0;
  sc::SetTriggersLookedHook([&] {
    // The hook runs at each look. Adding a trigger on the first one only keeps a later look from
    // leaving another pending, which would spoil the count of 0 below.
    if (looks++ > 0) return;
    sc::Action post(sc::Action::Run);
    post.run = [](Handle w) { PostMessage(w, WM_USER + 7, 0, 0); };
    // An empty match accepts any window; the action is handed the window it matched, here h, and
    // posts to it.
    sc::AddTrigger({}, {post});
  });
  Msg m;
  ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.hwnd, h);
  EXPECT_EQ(m.message, WM_USER + 7);
  EXPECT_EQ(sc::PendingTriggers(), 0u);
  EXPECT_EQ(sc::ThreadWaitEnds().watchdog, 0u);
}

// A modal "box" of its own: shown from a handler, it runs a nested loop until
// Enter or Escape is pressed in it or it is closed.
int32_t g_answer = 0;
// Each way of answering leaves its own nonzero value, so the result tells which action reached the
// box, and any nonzero value ends the loop in RunBox.
LRESULT BoxProc(Handle h, uint32_t m, WPARAM w, LPARAM l) {
  if (m == WM_KEYDOWN && (w == VK_RETURN || w == VK_ESCAPE)) g_answer = w == VK_RETURN ? IDOK : IDCANCEL;
  if (m == WM_CLOSE) g_answer = -1;
  if (m == WM_LBUTTONDOWN && GetXLParam(l) == 7 && GetYLParam(l) == 9) g_answer = 42;
  if (m == WM_CHAR && w == u'z') g_answer = 26;
  if (m == WM_DROPFILES) {
    // The index 0xFFFFFFFF asks for the number of files, so two files give 102. The count is read
    // before DragFinish, after which the drop can no longer be queried.
    g_answer = 100 + static_cast<int32_t>(DragQueryFile(reinterpret_cast<Handle>(w), 0xFFFFFFFFu, nullptr, 0));
    DragFinish(reinterpret_cast<Handle>(w));
  }
  return DefWindowProc(h, m, w, l);
}

int32_t RunBox(const char16_t* caption) {
  Handle box = CreateWindowEx(0, u"Box", caption, WS_POPUP, 300, 300, 100, 50, nullptr, 0, nullptr, nullptr);
  sc::SetWindowName(box, "box");
  DragAcceptFiles(box, true);
  ShowWindow(box, SW_SHOWNORMAL);
  // A leftover answer from the previous box would end the loop before it took a single message.
  g_answer = 0;
  Msg m;
  // GetMessage returning 0, on a quit or from the watchdog, also ends the loop; the result is then
  // 0, which no trigger's answer equals.
  while (!g_answer && GetMessage(&m, nullptr, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  DestroyWindow(box);
  return g_answer;
}

TEST_F(Headless, TriggersAnswerABoxOpenedInsideADrain) {
  WndClass wc;
  wc.proc = &BoxProc;
  wc.className = u"Box";
  ASSERT_NE(RegisterClass(wc), 0);
  wc.proc = [](Handle h, uint32_t m, WPARAM w, LPARAM l) -> LRESULT {
    static const char16_t* captions[] = {u"Question", u"Anything", u"Closing", u"Esc", u"Typing", u"Drop"};
    // The posted WPARAM picks the caption, and the caption picks the trigger, so this array's
    // order is also the order of the expected answers.
    if (m == WM_USER + 30) return RunBox(captions[w]);
    return DefWindowProc(h, m, w, l);
  };
  wc.className = u"Opener";
  ASSERT_NE(RegisterClass(wc), 0);
  Handle main = Make(0, 0, 100, 100, nullptr, u"Opener");
  // A trigger matches on window name, caption and class, and an empty field matches anything.
  sc::AddTrigger({"", u"Question", u""}, {{sc::Action::Enter}});
  sc::Action click;
  click.kind = sc::Action::ClickControl;
  click.control = "yes";
  sc::AddTrigger({"box", u"Anything", u"Box"}, {click});
  sc::Action close;
  close.kind = sc::Action::Close;
  sc::AddTrigger({"", u"Closing", u""}, {close});
  sc::AddTrigger({"", u"Esc", u""}, {{sc::Action::Escape}});
  sc::Action type(sc::Action::Type);
  type.text = u"z";
  sc::AddTrigger({"", u"Typing", u""}, {type});
  sc::Action drop(sc::Action::Drop);
  drop.files = {u"/a", u"/b"};
  sc::AddTrigger({"", u"Drop", u""}, {drop});
  // Turns the control name in the click action into a client point; 7, 9 is the one place where
  // BoxProc answers 42.
  sc::SetControlLocator([](Handle, const std::string& name, POINT* p) {
    if (name != "yes") return false;
    *p = POINT{7, 9};
    return true;
  });
  // A drain dispatches the post; its handler runs the box.
  std::vector<int32_t> answers;
  for (WPARAM n = 0; n < 6; ++n) {
    PostMessage(main, WM_USER + 30, n, 0);
    Msg m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Does not return until the box has closed, since the handler runs RunBox's loop inside it.
      // That loop fills a Msg of its own, so m still holds the opening message on the next line.
      LRESULT r = DispatchMessage(&m);
      if (m.message == WM_USER + 30) answers.push_back(static_cast<int32_t>(r));
    }
  }
  EXPECT_EQ(answers, (std::vector<int32_t>{IDOK, 42, -1, IDCANCEL, 26, 102}));
  // A trigger is used up when it fires, so six boxes leave none of the six.
  EXPECT_EQ(sc::PendingTriggers(), 0u);
  EXPECT_FALSE(sc::WatchdogFired());
}

TEST_F(Headless, MessageBoxesAreRecordedAndAnswered) {
  EXPECT_EQ(MessageBox(nullptr, u"Disk full", nullptr, MB_OK | MB_ICONEXCLAMATION), IDOK);
  sc::SetMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBox(nullptr, u"Go on?", u"Setup", MB_YESNO), IDNO);
  auto boxes = sc::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"Disk full");
  // MB_ICONEXCLAMATION is 0x30 and MB_OK adds 0.
  EXPECT_EQ(boxes[0].flags, 0x30u);
  EXPECT_EQ(boxes[1].caption, u"Setup");
  sc::SetMessageBoxHook([](const sc::MessageBoxCall& call) { return call.text == u"x" ? IDYES : IDCANCEL; });
  // The hook's answer wins over the IDNO set earlier.
  EXPECT_EQ(MessageBox(nullptr, u"x", nullptr, MB_YESNO), IDYES);
  // Taking the calls empties the record, so only the box shown since the last take is here.
  EXPECT_EQ(sc::TakeMessageBoxes().size(), 1u);
  EXPECT_TRUE(sc::TakeMessageBoxes().empty());
}

TEST(Regions, ShapesAndCombinations) {
  // Right and bottom are exclusive: this covers pixels 0 to 9 each way, and a rectangle of zero
  // width is empty.
  Region r = Region::Rectangle(0, 0, 10, 10);
  EXPECT_TRUE(r.Contains(0, 0));
  EXPECT_TRUE(r.Contains(9, 9));
  EXPECT_FALSE(r.Contains(10, 9));
  EXPECT_TRUE(Region::Rectangle(5, 5, 5, 9).Empty());
  // Pixel-by-pixel removal by exclusive-or, as window shapes are cut.
  r.Combine(Region::Rectangle(0, 0, 1, 1), RGN_XOR);
  // Exclusive-or removes a pixel only because the region covers it; on an uncovered pixel it would
  // add it.
  r.Combine(Region::Rectangle(9, 9, 10, 10), RGN_XOR);
  EXPECT_FALSE(r.Contains(0, 0));
  EXPECT_FALSE(r.Contains(9, 9));
  EXPECT_TRUE(r.Contains(1, 0));
  RECT b = r.Bounds();
  EXPECT_EQ(b.left, 0);
  // Losing two corner pixels does not shrink the bounds, as the rest of the first and last rows
  // remains.
  EXPECT_EQ(b.bottom, 10);
  Region e = Region::Ellipse(0, 0, 10, 10);
  EXPECT_TRUE(e.Contains(5, 5));
  EXPECT_TRUE(e.Contains(0, 5));
  EXPECT_FALSE(e.Contains(0, 0));
  EXPECT_FALSE(e.Contains(9, 9));
  Region u = Region::Rectangle(0, 0, 2, 2);
  u.Combine(Region::Rectangle(5, 5, 7, 7), RGN_OR);
  EXPECT_TRUE(u.Contains(6, 6));
  EXPECT_FALSE(u.Contains(3, 3));
  // Of the two squares, 0 to 1 and 5 to 6 each way, the pixels 1 to 5 leave just one pixel each:
  // (1, 1) and (5, 5).
  u.Combine(Region::Rectangle(1, 1, 6, 6), RGN_AND);
  EXPECT_TRUE(u.Contains(1, 1));
  EXPECT_TRUE(u.Contains(5, 5));
  EXPECT_FALSE(u.Contains(0, 0));
  u.Offset(10, 20);
  EXPECT_TRUE(u.Contains(11, 21));
  // Copy discards what was there, so copying an empty region empties this one.
  u.Combine(Region(), RGN_COPY);
  EXPECT_TRUE(u.Empty());
}

}  // namespace
