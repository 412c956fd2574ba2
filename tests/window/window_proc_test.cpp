/*
 * Feeds messages to windows built on recording control doubles and checks the events, calls and
 * results that come out. A test either hands a message straight to the window with Send, or
 * scripts pointer, keyboard and clock and then lets Drain work off the queue. The doubles collect
 * events in events and method calls in calls, so a test empties these before the step it measures.
 * Fields of the double such as active, dispatchAnswer and notBlockedByModal choose the path and
 * have to be set before the message goes out.
 */
#include "os/ek_os_gdi.h"
#include "tests/window/window_test_util.h"

#include <climits>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace EkTest {
namespace {

// A key message sent by hand has no keyboard behind it, so the test has to set this lParam bit
// itself.
constexpr ekos::LPARAM kAlt = ekos::LPARAM{1} << 29;  // the key came with Alt held

class WindowProcTest : public WindowLayerTest {
 protected:
  // SendMessage bypasses the queue. The window procedure has finished when this returns, so its
  // result and the recorded events can be checked without Drain. Anything the handling posts still
  // needs Drain.
  ekos::LRESULT Send(EkWindowClient* window, uint32_t message, ekos::WPARAM w = 0, ekos::LPARAM l = 0) {
    return ekos::SendMessage(Hwnd(window), message, w, l);
  }
  // Reduces the events to their types in order of arrival. Comparing this list with an expected
  // one checks order and number together, so an extra event fails the test as a missing one does.
  static std::vector<int32_t> Kinds(const EkControlDouble& control) {
    std::vector<int32_t> kinds;
    for (const EkSystemEvent& e : control.events) kinds.push_back(e.type);
    return kinds;
  }
};

// Keeps the names of the files dropped on it.
class DropTarget : public EkControlDouble {
 public:
  using EkControlDouble::EkControlDouble;
  // Stores the names before passing the list on, and returns the base class's answer, so the
  // control answers a drop just as a plain double would.
  bool DropFiles(const EkList<EkString>& files) override {
    for (int32_t i = 0; i < files.Count(); ++i) dropped.push_back(files[i]);
    return EkControlDouble::DropFiles(files);
  }
  std::vector<EkString> dropped;
};

// Holds a message-loop section on another thread for a scope.
class ForeignSection {
 public:
  // The thread starts in the initialiser list, and the body then waits for open_. When the
  // constructor returns, the other thread is therefore already inside its section, and the test
  // need not sleep or poll.
  explicit ForeignSection(EkWindowSystemMSWindows* system)
      : thread_([this, system] {
          // Declared before the lock, so it is destroyed after it. The section lasts until the
          // thread's function ends.
          EkMessageLoopCounter section(system);
          std::unique_lock<std::mutex> lock(m_);
          open_ = true;
          cv_.notify_all();
          // The wait gives up m_ while it sleeps, which lets the constructor see open_ and the
          // destructor set done_. Because m_ is held from setting open_ up to this wait, the
          // wake-up cannot fall in between and get lost.
          cv_.wait(lock, [this] { return done_; });
        }) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return open_; });
  }
  // The flag is set in an inner scope so that m_ is free again before join. The worker has to take
  // m_ back to leave its wait, so joining with the mutex held would deadlock. After join the
  // section is closed.
  ~ForeignSection() {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  bool done_ = false;
  // Has to stay the last member. Members are built in declaration order, and the thread uses the
  // mutex, the condition variable and both flags as soon as it starts.
  std::thread thread_;
};

TEST_F(WindowProcTest, PressOnAnInactiveWindowActivatesItMovesOnlyRefreshHover) {
  auto& window = MakeWindow("w", {100, 100, 299, 199});
  window.AddChild("button", {10, 10, 59, 29});
  ekos::script::SetClickActivates(false);
  // The window is still inactive, and a move is not enough to wake it. It gives 0 and no event,
  // and only the hover is brought up to date.
  EXPECT_EQ(Send(&window, ekos::WM_MOUSEMOVE, 0, ekos::MakeLParam(20, 20)), 0);
  EXPECT_TRUE(window.events.empty());
  EXPECT_TRUE(Called(window, "RefreshHover"));
  EXPECT_FALSE(Called(window, "ActivateWindow"));

  // Emptied so that the ActivateWindow found below can only come from the press.
  window.calls.clear();
  Send(&window, ekos::WM_LBUTTONDOWN, ekos::MK_LBUTTON | ekos::MK_SHIFT, ekos::MakeLParam(20, 20));
  EXPECT_TRUE(Called(window, "ActivateWindow"));
  ASSERT_EQ(Kinds(window), (std::vector<int32_t>{EkSystemEvent::LeftDown}));
  EXPECT_EQ(window.events[0].x, 20);
  EXPECT_EQ(window.events[0].y, 20);
  // The event's byte is not a copy of wParam. MK_LBUTTON with MK_SHIFT is 0x05 in the message and
  // becomes 0x41 here, the layout that GetInputState uses too.
  EXPECT_EQ(window.events[0].modifiers, 0x41);

  // A window that takes any input while inactive activates on a move as well.
  window.events.clear();
  window.calls.clear();
  window.activatesOnAnyInput = true;
  Send(&window, ekos::WM_MOUSEMOVE, 0, ekos::MakeLParam(20, 20));
  EXPECT_TRUE(Called(window, "ActivateWindow"));
  EXPECT_EQ(Kinds(window), (std::vector<int32_t>{EkSystemEvent::MouseMove}));
}

TEST_F(WindowProcTest, ClicksShortlyAfterAHideReachNothingMovesDo) {
  // With the virtual clock, time passes only through Advance, so a slow machine cannot run out the
  // block between the hide and the clicks.
  ekos::script::UseVirtualClock(true);
  auto& window = MakeWindow("w");
  auto& other = MakeWindow("other", {400, 100, 499, 199});
  Forget(window);
  window.active = true;
  // A dispatched message returns this answer. The blocked clicks below also return 1, so the
  // result does not tell the two apart and the event list has to.
  window.dispatchAnswer = 1;
  // The hidden window is the other one, yet the clicks sent to this one are blocked. The block
  // holds for the window system, not for a single window.
  system->HideSystemWindow(&other);
  EXPECT_EQ(Send(&window, ekos::WM_LBUTTONDOWN, ekos::MK_LBUTTON, ekos::MakeLParam(5, 5)), 1);
  EXPECT_EQ(Send(&window, ekos::WM_LBUTTONUP, 0, ekos::MakeLParam(5, 5)), 1);
  EXPECT_TRUE(window.events.empty());
  EXPECT_EQ(Send(&window, ekos::WM_MOUSEMOVE, 0, ekos::MakeLParam(6, 6)), 1);
  EXPECT_EQ(Kinds(window), (std::vector<int32_t>{EkSystemEvent::MouseMove}));
  // The block lasts 100 ms and its end counts as allowed, so advancing by exactly 100 lets the
  // next press through.
  ekos::script::Advance(100);
  Send(&window, ekos::WM_LBUTTONDOWN, ekos::MK_LBUTTON, ekos::MakeLParam(5, 5));
  EXPECT_EQ(Kinds(window), (std::vector<int32_t>{EkSystemEvent::MouseMove, EkSystemEvent::LeftDown}));
}

TEST_F(WindowProcTest, AnUnhandledDoubleClickComesAgainAsAPress) {
  auto& window = MakeWindow("w");
  window.active = true;
  // Differs on purpose from the (3, 4) in the message, so that the coordinates show where each
  // event took its position.
  window.cursorPosition = {7, 8};
  Send(&window, ekos::WM_RBUTTONDBLCLK, ekos::MK_RBUTTON, ekos::MakeLParam(3, 4));
  ASSERT_EQ(Kinds(window), (std::vector<int32_t>{EkSystemEvent::RightDoubleClick, EkSystemEvent::RightDown}));
  EXPECT_EQ(window.events[0].x, 3);
  EXPECT_EQ(window.events[1].x, 7);  // the second from the pointer
  EXPECT_EQ(window.events[1].y, 8);

  window.events.clear();
  // An answer of 1 means the double click was handled, so no press follows it. Only the unhandled
  // case above gives two events.
  window.dispatchAnswer = 1;
  Send(&window, ekos::WM_LBUTTONDBLCLK, ekos::MK_LBUTTON, ekos::MakeLParam(3, 4));
  EXPECT_EQ(Kinds(window), (std::vector<int32_t>{EkSystemEvent::LeftDoubleClick}));
}

TEST_F(WindowProcTest, WheelTakesItsStateFromThePointer) {
  auto& window = MakeWindow("w", {100, 100, 299, 199});
  window.active = true;
  // The pointer goes to (150, 150) on the screen, which is (50, 50) inside a window placed at
  // (100, 100). Getting (11, 12) in the events shows that the position comes from the control's
  // own cursor query and not from the message.
  window.cursorPosition = {11, 12};
  ekos::script::Move(150, 150);
  ekos::script::KeyDown(ekos::VK_CONTROL);
  ekos::script::Wheel(120);
  ekos::script::Wheel(-120);
  // Both turns are handled here while Ctrl is still down. It is let go only afterwards, so both
  // events carry 0x10.
  Drain();
  ekos::script::KeyUp(ekos::VK_CONTROL);
  Drain();
  // Other events, such as the move and the Ctrl key, may be in the list as well. Only wheel turns
  // are gathered, each with its delta, whose sign has to survive.
  std::vector<std::pair<int32_t, uint8_t>> wheels;
  for (const EkSystemEvent& e : window.events)
    if (e.type == EkSystemEvent::MouseWheel) {
      wheels.emplace_back(e.wheelDelta, e.modifiers);
      EXPECT_EQ(e.x, 11);
      EXPECT_EQ(e.y, 12);
    }
  EXPECT_EQ(wheels, (std::vector<std::pair<int32_t, uint8_t>>{{120, 0x10}, {-120, 0x10}}));
}

// The pointer's modifier table: modifier x delay x the modifiers a press,
// its release and a wheel turn carry. A message handled after the keyboard
// let the modifier go still has it, Alt as Shift and Ctrl.
TEST_F(WindowProcTest, MouseEventsCarryTheModifiersOfTheirMoment) {
  using Ev = EkSystemEvent;
  struct Case {
    const char* name;
    uint32_t vk;
    uint32_t delayMs;   // between the steps; 0: all queued before any is handled
    bool heldOverAll;   // else the key went up before the press
    uint8_t modifiers;  // of the press, the release and the wheel
  };
  const Case cases[] = {
      {"Alt, at once", ekos::VK_MENU, 0, true, Ev::AltKey},
      {"Alt, 200 ms apart", ekos::VK_MENU, 200, true, Ev::AltKey},
      {"Ctrl, at once", ekos::VK_CONTROL, 0, true, Ev::CtrlKey},
      {"Shift, 200 ms apart", ekos::VK_SHIFT, 200, true, Ev::ShiftKey},
      {"Alt let go before the press, at once", ekos::VK_MENU, 0, false, 0},
      {"Alt let go before the press, 200 ms apart", ekos::VK_MENU, 200, false, 0},
  };
  ekos::script::UseVirtualClock(true);
  auto& window = MakeWindow("w", {100, 100, 299, 199});
  window.active = true;
  // Gives the window the keyboard focus, so that the scripted modifier keys are delivered to it
  // along with the mouse input.
  ekos::SetFocus(Hwnd(&window));
  // Puts the pointer over the window, which covers 100 to 299 by 100 to 199, so the presses and
  // wheel turns of each case land on it.
  ekos::script::Move(150, 150);
  Drain();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.events.clear();
    // With the key held over all, the steps are key down, press, release, wheel, key up. Otherwise
    // the key goes up directly after going down, and the three mouse steps come with no modifier
    // held.
    std::vector<std::function<void()>> steps{[&] { ekos::script::KeyDown(c.vk); }};
    if (!c.heldOverAll) steps.emplace_back([&] { ekos::script::KeyUp(c.vk); });
    steps.emplace_back([] { ekos::script::Press(ekos::script::Left); });
    steps.emplace_back([] { ekos::script::Release(ekos::script::Left); });
    steps.emplace_back([] { ekos::script::Wheel(120); });
    if (c.heldOverAll) steps.emplace_back([&] { ekos::script::KeyUp(c.vk); });
    Paced(steps, c.delayMs);
    std::vector<int32_t> kinds;
    for (const EkSystemEvent& e : window.events) {
      // Skips the events of the modifier key itself and any moves. Only the three mouse events of
      // the table are judged.
      if (e.type != Ev::LeftDown && e.type != Ev::LeftUp && e.type != Ev::MouseWheel) continue;
      kinds.push_back(e.type);
      // The byte holds button bits as well, as a left press with Shift gives 0x41. The mask leaves
      // only the three modifier bits to compare.
      EXPECT_EQ(e.modifiers & (Ev::CtrlKey | Ev::ShiftKey | Ev::AltKey), c.modifiers) << "event " << e.type;
    }
    // Without this check a case whose events never arrived would pass, since the loop above would
    // have nothing to compare.
    EXPECT_EQ(kinds, (std::vector<int32_t>{Ev::LeftDown, Ev::LeftUp, Ev::MouseWheel}));
  }
}

// The keys table of the modifiers: key sequence x delay x the modifiers the
// events of A (its press, character and release) carry. A key handled after
// the keyboard let Shift, Ctrl or Alt go still has them.
TEST_F(WindowProcTest, KeyEventsCarryTheModifiersOfTheirMoment) {
  using Ev = EkSystemEvent;
  struct Key {
    uint32_t vk;
    bool down;
  };
  struct Case {
    const char* name;
    std::vector<Key> keys;
    uint32_t delayMs;  // between the keys; 0: all queued before any is handled
    uint8_t modifiers;
  };
  const uint32_t ctrl = ekos::VK_CONTROL, shift = ekos::VK_SHIFT, alt = ekos::VK_MENU;
  const Case cases[] = {
      {"Ctrl+A at once", {{ctrl, true}, {'A', true}, {'A', false}, {ctrl, false}}, 0, Ev::CtrlKey},
      {"Ctrl+A 200 ms apart", {{ctrl, true}, {'A', true}, {'A', false}, {ctrl, false}}, 200, Ev::CtrlKey},
      {"Shift+A at once", {{shift, true}, {'A', true}, {'A', false}, {shift, false}}, 0, Ev::ShiftKey},
      {"Alt+A at once", {{alt, true}, {'A', true}, {'A', false}, {alt, false}}, 0, Ev::AltKey},
      {"A after Ctrl went up, at once", {{ctrl, true}, {ctrl, false}, {'A', true}, {'A', false}}, 0, 0},
  };
  ekos::script::UseVirtualClock(true);
  auto& window = MakeWindow("w");
  ekos::SetFocus(Hwnd(&window));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forget(window);
    std::vector<std::function<void()>> steps;
    for (const Key& k : c.keys)
      steps.emplace_back([k] { k.down ? ekos::script::KeyDown(k.vk) : ekos::script::KeyUp(k.vk); });
    Paced(steps, c.delayMs);
    std::vector<int32_t> kinds;
    for (const EkSystemEvent& e : window.events) {
      // Drops the events of Ctrl, Shift and Alt themselves. A character event is let through by
      // its type, because it carries its value in character and not in keyCode.
      if (e.keyCode != 'A' && e.type != Ev::Character) continue;
      kinds.push_back(e.type);
      EXPECT_EQ(e.modifiers & (Ev::CtrlKey | Ev::ShiftKey | Ev::AltKey), c.modifiers) << "event " << e.type;
    }
    // Alt+A types nothing here.
    EXPECT_GE(kinds.size(), 2u);
  }
}

TEST_F(WindowProcTest, KeysDispatchOrReachTheDefaultProcedure) {
  auto& window = MakeWindow("w");
  // Alt+F4 unhandled: the default procedure closes through WM_CLOSE.
  EXPECT_EQ(Send(&window, ekos::WM_SYSKEYDOWN, ekos::VK_F4, kAlt), 0);
  EXPECT_EQ(Count(window, "CloseIfQueryAllows"), 1);
  // Once the key counts as handled, the default procedure is not reached. The same Alt+F4 now
  // returns 1, and the close count stays at the 1 from before.
  window.dispatchAnswer = 1;
  EXPECT_EQ(Send(&window, ekos::WM_SYSKEYDOWN, ekos::VK_F4, kAlt), 1);
  EXPECT_EQ(Count(window, "CloseIfQueryAllows"), 1);
  EXPECT_EQ(Send(&window, ekos::WM_CHAR, u'x', 0), 1);
  ASSERT_EQ(Kinds(window),
            (std::vector<int32_t>{EkSystemEvent::KeyDown, EkSystemEvent::KeyDown, EkSystemEvent::Character}));
  EXPECT_EQ(window.events[0].keyCode, static_cast<int32_t>(ekos::VK_F4));
  EXPECT_EQ(window.events[2].character, u'x');

  // Keyboard input off: swallowed.
  system->EnableInput(true, false);
  EXPECT_EQ(Send(&window, ekos::WM_SYSKEYDOWN, ekos::VK_F4, kAlt), 0);
  EXPECT_EQ(Send(&window, ekos::WM_KEYUP, 'A', 0), 0);
  EXPECT_EQ(window.events.size(), 3u);
  EXPECT_EQ(Count(window, "CloseIfQueryAllows"), 1);

  // Blocked by a dialog: nothing is dispatched, nothing closes, a press
  // brings the dialog forward.
  system->EnableInput(true, true);
  window.notBlockedByModal = false;
  window.calls.clear();
  // WM_SYSKEYDOWN is sent as Alt+F4, the combination that would otherwise close the window. The
  // other messages carry Escape.
  for (const uint32_t message : {ekos::WM_KEYDOWN, ekos::WM_SYSKEYDOWN, ekos::WM_CHAR, ekos::WM_KEYUP})
    EXPECT_EQ(Send(&window, message, message == ekos::WM_SYSKEYDOWN ? ekos::VK_F4 : ekos::VK_ESCAPE,
                   message == ekos::WM_SYSKEYDOWN ? kAlt : 0),
              0);
  EXPECT_EQ(window.events.size(), 3u);
  EXPECT_EQ(Count(window, "CloseIfQueryAllows"), 0);
  // Four messages went in, but only WM_KEYDOWN and WM_SYSKEYDOWN are presses. The character and
  // the release add no activation, which leaves two.
  EXPECT_EQ(Count(window, "ActivateWindow"), 2);
}

TEST_F(WindowProcTest, FocusEventsNameOurOtherWindowOnly) {
  auto& a = MakeWindow("a");
  auto& b = MakeWindow("b", {400, 100, 499, 199});
  // The test counts events exactly, so whatever the creation of the two windows caused has to be
  // dropped first.
  Forget(a);
  ekos::Handle foreign = ekos::script::AddForeignWindow(u"elsewhere", {700, 700, 800, 800});
  // WM_KILLFOCUS names in wParam the window that receives the focus. A handle of ours is turned
  // into its control, while a foreign one gives a null otherControl.
  Send(&a, ekos::WM_KILLFOCUS, reinterpret_cast<ekos::WPARAM>(Hwnd(&b)));
  Send(&a, ekos::WM_KILLFOCUS, reinterpret_cast<ekos::WPARAM>(foreign));
  Send(&a, ekos::WM_SETFOCUS);
  ASSERT_EQ(a.events.size(), 3u);
  EXPECT_EQ(a.events[0].type, EkSystemEvent::Activation);
  EXPECT_EQ(a.events[0].activated, 0);
  EXPECT_EQ(a.events[0].otherControl, &b);
  EXPECT_EQ(a.events[1].otherControl, nullptr);
  EXPECT_EQ(a.events[2].activated, 1);
  EXPECT_TRUE(Called(a, "ActivateWindow"));
}

TEST_F(WindowProcTest, AModalWindowThatKeepsFocusTakesItBackFromAMixer) {
  auto& window = MakeWindow("w");
  window.runningModally = true;
  window.keepsFocus = true;
  ekos::script::AddForeignWindow(u"Audio MIXER", {700, 700, 800, 800});
  ekos::script::AddForeignWindow(u"Editor", {900, 700, 1000, 800});
  // The message below names no window, so the pointer decides. (750, 750) lies in the window
  // titled as a mixer and (950, 750) in the editor. Capitals in the title do not matter.
  ekos::script::Move(750, 750);
  Send(&window, ekos::WM_KILLFOCUS);
  EXPECT_TRUE(window.events.empty());
  EXPECT_TRUE(Called(window, "ActivateWindow"));
  ekos::script::Move(950, 750);
  // Over the editor the loss of focus is accepted, and the event with activated 0 goes out as for
  // an ordinary window.
  Send(&window, ekos::WM_KILLFOCUS);
  ASSERT_EQ(window.events.size(), 1u);
  EXPECT_EQ(window.events[0].activated, 0);
  Drain();
}

TEST_F(WindowProcTest, AResizedWindowGetsANewBackBufferAndIsPaintedWhole) {
  auto& window = MakeWindow("w", {100, 100, 119, 109});
  EkMSWindowsWindowDescriptor* descriptor = EkMSWindowsWindowDescriptor::Of(&window);
  ASSERT_NE(descriptor, nullptr);
  // The corners are inclusive. 100 to 119 makes 20 pixels across, and 100 to 109 makes 10 down.
  EXPECT_EQ(descriptor->backBuffer.width, 20);
  EXPECT_EQ(descriptor->backBuffer.height, 10);
  system->ResizeSystemWindow(&window, {30, 15});
  Drain();
  EXPECT_EQ(descriptor->backBuffer.width, 30);
  EXPECT_EQ(descriptor->backBuffer.height, 15);
  // The resize and the native WM_SIZE both set the size; then one whole paint.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"SetSize(30,15)", "SetSize(30,15)", "MarkAllDirty",
                                                    "CollectPaintRegion(none)", "PaintTree"}));
}

TEST_F(WindowProcTest, TheScreenShowsTheBackBuffersUpdateRectangle) {
  auto& window = MakeWindow("w", {100, 100, 119, 109});
  // Fills only the back buffer, up to the inclusive corner (19, 9). The components are in the
  // order blue, green, red, alpha, so this is red, which the screen shows as 0x00FF0000.
  system->GetWindowDrawer(&window)->FillRectangle(0, 0, 19, 9, EkColor{0, 0, 255, 255}, 3);
  // A native rectangle excludes its right and bottom edge. It covers x 2 to 5 and y 3 to 4, eight
  // pixels in all. (5, 4) must turn red, while (6, 4) must not.
  const ekos::RECT part{2, 3, 6, 5};
  ekos::InvalidateRect(Hwnd(&window), &part, false);
  Drain();
  ekos::SurfaceLock surface(Hwnd(&window));
  ASSERT_TRUE(surface.Valid());
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
      // The top byte is masked off because it is not part of the colour.
      const uint32_t pixel = surface.pixels[y * surface.stride + x] & 0x00FFFFFFu;
      ASSERT_EQ(pixel == 0x00FF0000u, inside) << x << "," << y;
    }
}

TEST_F(WindowProcTest, APaintDuringAnotherThreadsSectionIsPostponed) {
  auto& window = MakeWindow("w");
  {
    // The inner scope ends the other thread's section before the Drain below, which is what lets
    // the postponed paint go through.
    ForeignSection section(system);
    ekos::InvalidateRect(Hwnd(&window), nullptr, false);
    EXPECT_EQ(Send(&window, ekos::WM_PAINT), 1);
    EXPECT_EQ(Send(&window, ekos::WM_LBUTTONDOWN, ekos::MK_LBUTTON, ekos::MakeLParam(1, 1)), 1);
    EXPECT_TRUE(window.events.empty());
    ekos::RECT update;
    // The update area has to outlive the postponed WM_PAINT. If the handler had validated it, no
    // further paint would be asked for and the window would stay stale.
    EXPECT_TRUE(ekos::GetUpdateRect(Hwnd(&window), &update, false));
    EXPECT_FALSE(Called(window, "PaintTree"));
  }
  Drain();
  EXPECT_TRUE(Called(window, "PaintTree"));
}

TEST_F(WindowProcTest, DroppedFilesSkipUnreadableNamesAndFollowTheAcceptFlag) {
  auto& window = MakeWindow<DropTarget>("w", {100, 100, 199, 199});
  window.acceptsFiles = true;
  ekos::InvalidateRect(Hwnd(&window), nullptr, false);
  Drain();  // the paint turns the accept flag on
  // The last argument is the index of the name that cannot be read. Index 1 is the second file, so
  // the first and third arrive and the count is 2.
  ASSERT_TRUE(ekos::script::DropFiles({150, 150}, {u"/tmp/first", u"/tmp/second", u"/tmp/third"}, 1));
  Drain();
  ASSERT_EQ(window.dropped.size(), 2u);
  // Only the last five characters are compared, which fits because "first" and "third" are both
  // five long. The path in front of them does not matter.
  EXPECT_EQ(window.dropped[0].Mid(window.dropped[0].Length() - 5, 5), EkString("first"));
  EXPECT_EQ(window.dropped[1].Mid(window.dropped[1].Length() - 5, 5), EkString("third"));
  EXPECT_TRUE(Called(window, "OnDropFiles(2)"));

  window.acceptsFiles = false;
  // Changing the field alone does not reach the native window. As above, it takes a paint to carry
  // the new value over, so the window is invalidated and drained before the next drop.
  ekos::InvalidateRect(Hwnd(&window), nullptr, false);
  Drain();
  EXPECT_FALSE(ekos::script::DropFiles({150, 150}, {u"/tmp/first"}));
}

TEST_F(WindowProcTest, SizingIsBoundedInSixtyFourBits) {
  auto& window = MakeWindow("w");
  struct Case {
    EkSize upper;
    int32_t proposedWidth;
    int32_t width;
  };
  for (const Case c : {Case{{INT_MAX, INT_MAX}, 500, 500}, Case{{100, 50}, 500, 101}, Case{{100, 50}, 40, 40},
                       Case{{INT_MAX, INT_MAX}, 0, 1}}) {
    // The field acts as an upper bound here, and the widest result is one more than its value. 100
    // allows 101, so 500 is cut to 101 while 40 stays. With INT_MAX the sum is 2147483648, which
    // does not fit 32 bits. A width of 0 is raised to 1.
    window.minimalClientSize = c.upper;
    ekos::RECT proposed{10, 20, 10 + c.proposedWidth, 20 + c.proposedWidth};
    // lParam points to the proposed rectangle, and the handler corrects it in place. The left and
    // top edges stay, so the width is adjusted at the right edge.
    Send(&window, ekos::WM_SIZING, 0, reinterpret_cast<ekos::LPARAM>(&proposed));
    EXPECT_EQ(proposed.left, 10);
    EXPECT_EQ(proposed.top, 20);
    EXPECT_EQ(proposed.right - proposed.left, c.width);
  }
}

TEST_F(WindowProcTest, TheSystemMaximiseLandsOnTheWorkAreaInTheNormalState) {
  auto& window = MakeWindow("w", {100, 100, 299, 199});
  // Inclusive corners again, so the expected size is 1920 by 1040. The native maximise becomes a
  // plain placement on this area, which is why IsZoomed has to be false afterwards.
  window.workArea = {0, 0, 1919, 1039};
  ekos::ShowWindow(Hwnd(&window), ekos::SW_MAXIMIZE);
  Drain();
  EXPECT_EQ(system->GetSystemWindowRect(&window), (EkRect{0, 0, 1919, 1039}));
  EXPECT_FALSE(ekos::IsZoomed(Hwnd(&window)));
  EXPECT_TRUE(ekos::IsWindowVisible(Hwnd(&window)));
  EXPECT_EQ(window.GetSize(), (EkSize{1920, 1040}));
}

TEST_F(WindowProcTest, InvalidateFromAnotherThreadReachesTheGuiThreadForLiveControlsOnly) {
  auto& window = MakeWindow("w", {100, 100, 119, 109});
  std::thread worker([&] { system->InvalidateWindow(&window, 0, 0, 5, 5, false); });
  // Joining first makes sure that the request is in the queue before Drain looks.
  worker.join();
  EkControlDouble stranger("stranger");
  // The message carries a bare control pointer. This one belongs to no window, so it has to be
  // checked against the live controls before it is used. The untouched call list shows that it
  // was.
  ekos::PostMessage(Hwnd(&window), EK_WM_INVALIDATE, 0, reinterpret_cast<ekos::LPARAM>(&stranger));
  Drain();
  EXPECT_EQ(Count(window, "Invalidate"), 1);
  EXPECT_TRUE(Called(window, "PaintTree"));
  EXPECT_TRUE(stranger.calls.empty());
}

// A control whose Invalidate asks for a posted invalidation again, as a
// renderer that never reports an area as covered would make it.
class ReInvalidating : public EkControlDouble {
 public:
  using EkControlDouble::EkControlDouble;
  // Records the call first and then asks again while the message is still being handled, which is
  // the moment when a new message could keep the queue going for ever.
  void Invalidate() override {
    EkControlDouble::Invalidate();
    if (EkWindowSystem* s = EkWindows::Instance()->GetWindowSystem()) s->InvalidateWindow(this, 0, 0, 5, 5, false);
  }
};

TEST_F(WindowProcTest, PostedInvalidationsCoalesceAndCannotFeedThemselves) {
  auto& window = MakeWindow<ReInvalidating>("w", {100, 100, 119, 109});
  // Many requests before the GUI thread looks become one message.
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) system->InvalidateWindow(&window, 0, 0, 5, 5, false);
  });
  worker.join();
  int rounds = 0;
  // Bounded so that a queue that feeds itself fails the test instead of hanging it. The loop ends
  // when no message was handled or after 20 rounds.
  while (system->ProcessPendingMessages() > 0 && ++rounds < 20) {
  }
  EXPECT_LT(rounds, 20) << "the queue never settled";
  // The hundred requests and the one made from inside Invalidate together lead to a single call.
  EXPECT_EQ(Count(window, "Invalidate"), 1);
  EXPECT_TRUE(Called(window, "PaintTree"));
  // Handled, the next request posts again.
  Forget(window);
  system->InvalidateWindow(&window, 0, 0, 5, 5, false);
  Drain();
  EXPECT_EQ(Count(window, "Invalidate"), 1);
}

}  // namespace
}  // namespace EkTest
