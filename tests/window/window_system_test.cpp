/*
 * Calls the window system's own interface and compares the outcome in three places: the native
 * window as the host layer reports it, the rectangles and states that the system returns, and what
 * the control double has stored. Rectangles of the window system include their last pixel, while
 * monitors and native rectangles exclude it, so expected values often differ by one. Tests that
 * depend on time switch to the virtual clock first and move it with Advance. Work that is posted
 * or comes from another thread takes effect in Drain.
 */
#include "platform/ek_bitmap.h"
#include "platform/ek_cursor.h"
#include "tests/window/window_test_util.h"

#include <thread>

namespace EkTest {
namespace {

using ekos::script::Monitor;

class WindowSystemTest : public WindowLayerTest {};

TEST_F(WindowSystemTest, WorkAreasAreInclusiveAndPerMonitor) {
  EXPECT_EQ(system->GetWorkArea(nullptr), (EkRect{0, 0, 1919, 1039}));
  // The second monitor starts at x 1920, and its work area begins 30 pixels down. The exclusive
  // edges 3200 and 1024 come back as 3199 and 1023. A point chooses the monitor it lies on, and
  // null gives the primary one.
  ekos::script::SetMonitors(
      {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}, {{1920, 0, 3200, 1024}, {1920, 30, 3200, 1024}, false}});
  const EkPoint second{2000, 500};
  EXPECT_EQ(system->GetWorkArea(&second), (EkRect{1920, 30, 3199, 1023}));
  const EkPoint first{10, 10};
  EXPECT_EQ(system->GetWorkArea(&first), (EkRect{0, 0, 1919, 1039}));
  EXPECT_EQ(system->GetWorkArea(nullptr), (EkRect{0, 0, 1919, 1039}));
}

TEST_F(WindowSystemTest, InputStateBitsFollowButtonsAndModifiers) {
  // Starts with every bit set, so the 0 below shows that the call writes the whole byte and does
  // not merely add bits to it.
  uint8_t state = 0xFF;
  system->GetInputState(state);
  EXPECT_EQ(state, 0);
  ekos::script::KeyDown(ekos::VK_MENU);
  system->GetInputState(state);
  EXPECT_EQ(state, 0x20);
  ekos::script::KeyUp(ekos::VK_MENU);
  ekos::script::KeyDown(ekos::VK_SHIFT);
  ekos::script::Press(ekos::script::Left);
  system->GetInputState(state);
  // Shift and the left button share one byte. Alt, let go just before, no longer adds its 0x20.
  EXPECT_EQ(state, 0x41);
  ekos::script::Release(ekos::script::Left);
  ekos::script::KeyUp(ekos::VK_SHIFT);
  Drain();
}

TEST_F(WindowSystemTest, WindowsAreBorderlessPopupsAndToolWindowsUnlessApplicationWindows) {
  // The last argument makes the first window an application window and the second a tool window.
  // The extended style must differ accordingly.
  auto& app = MakeWindow("app", {100, 100, 299, 199}, false, 1);
  auto& tool = MakeWindow("tool", {100, 100, 299, 199}, false, 0);
  EXPECT_EQ(ekos::GetWindowLongPtr(Hwnd(&app), ekos::GWL_EXSTYLE) & ekos::WS_EX_TOOLWINDOW, 0);
  EXPECT_NE(ekos::GetWindowLongPtr(Hwnd(&tool), ekos::GWL_EXSTYLE) & ekos::WS_EX_TOOLWINDOW, 0);
  // Only the upper 16 bits are compared, because the lower half of a Win32 style belongs to the
  // window class. The highest bit marks a popup.
  EXPECT_EQ(static_cast<uint32_t>(ekos::GetWindowLongPtr(Hwnd(&app), ekos::GWL_STYLE)) & 0xFFFF0000u, 0x84080000u);
  // The native window keeps a pointer to its control, which links a handle back to the object it
  // stands for.
  EXPECT_EQ(ekos::GetWindowLongPtr(Hwnd(&app), ekos::GWLP_USERDATA), reinterpret_cast<intptr_t>(&app));
  EXPECT_EQ(system->GetSystemWindowRect(&app), (EkRect{100, 100, 299, 199}));
  int32_t index = -1;
  EXPECT_TRUE(windows->FindWindowIndex(&app, index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(windows->FindWindowIndex(&tool, index));
  EXPECT_EQ(index, 1);

  // Taken before the destruction, because afterwards the control has no descriptor to look the
  // handle up in.
  ekos::Handle hwnd = Hwnd(&app);
  system->DestroySystemWindow(&app);
  EXPECT_FALSE(ekos::IsWindow(hwnd));
  EXPECT_EQ(EkMSWindowsWindowDescriptor::Of(&app), nullptr);
  EXPECT_FALSE(windows->FindWindowIndex(&app, index));
  EXPECT_FALSE(system->IsLiveControl(&app));
}

TEST_F(WindowSystemTest, ControlTimersTickStopAndIgnoreUnknownIds) {
  ekos::script::UseVirtualClock(true);
  auto& window = MakeWindow("w");
  auto& child = window.AddChild("child", {0, 0, 9, 9});
  system->SetControlTimer(&child, 50);
  ekos::script::Advance(50);
  Drain();
  EXPECT_EQ(Count(child, "RedrawNow"), 1);
  ekos::script::Advance(50);
  Drain();
  EXPECT_EQ(Count(child, "RedrawNow"), 2);
  // Setting a running timer again replaces its period and starts it afresh. The change comes at
  // 100 ms, so nothing ticks at 150 and the third tick comes at 200.
  system->SetControlTimer(&child, 100);  // re-periods
  ekos::script::Advance(50);
  Drain();
  EXPECT_EQ(Count(child, "RedrawNow"), 2);
  ekos::script::Advance(50);
  Drain();
  EXPECT_EQ(Count(child, "RedrawNow"), 3);

  // Stopped, the control is no longer trusted: a stray tick with its id does nothing.
  system->SetControlTimer(&child, 0);
  ekos::script::Advance(200);
  // A timer's id is the address of its control. The child object still exists, but without a timer
  // it is not accepted as a target. 0x1234 is the address of no control, so an id has to be looked
  // up before it is used as a pointer.
  ekos::PostMessage(Hwnd(&window), ekos::WM_TIMER, reinterpret_cast<ekos::WPARAM>(&child), 0);
  ekos::PostMessage(Hwnd(&window), ekos::WM_TIMER, 0x1234, 0);
  Drain();
  EXPECT_EQ(Count(child, "RedrawNow"), 3);
}

TEST_F(WindowSystemTest, TimersOfAControlGoWithItsWindow) {
  ekos::script::UseVirtualClock(true);
  auto& window = MakeWindow("w");
  auto& child = window.AddChild("child", {0, 0, 9, 9});
  system->SetControlTimer(&child, 20);
  EXPECT_TRUE(system->IsLiveControl(&child));
  // The timer belongs to the child, but the native window is its parent's. Destroying that window
  // has to remove the child from the live controls too, so that no later tick reaches it.
  system->DestroySystemWindow(&window);
  EXPECT_FALSE(system->IsLiveControl(&child));
  ekos::script::Advance(100);
  Drain();
  EXPECT_EQ(Count(child, "RedrawNow"), 0);
}

TEST_F(WindowSystemTest, DestroyingTheNativeWindowKeepsTheControlsOtherTagsFindable) {
  auto& window = MakeWindow("w");
  EkSmallMap16& map = window.GetProperties();
  const uint32_t tag = EkMSWindowsWindowDescriptor::kTag;
  // A tag with the same home slot, stored after the descriptor, lies beyond it.
  uint32_t other = tag + 1;
  while (EkSmallMap16::HomeSlot(other) != EkSmallMap16::HomeSlot(tag)) ++other;
  map.Insert(other, 0, 42);
  system->DestroySystemWindow(&window);
  // Removing the descriptor must move the colliding entry back to the home slot. If a gap stayed
  // there, a lookup that starts at the home slot could stop at it and miss the entry.
  const EkSmallMapSlot& home = map.slots[EkSmallMap16::HomeSlot(tag)];
  EXPECT_EQ(home.key, other);
  EXPECT_EQ(home.second, 42);
  int32_t used = 0;
  for (const EkSmallMapSlot& slot : map.slots) used += slot.key != EkSmallMapSlot::kEmptyKey ? 1 : 0;
  // One used slot means that the descriptor is gone and that the moved entry left no copy behind.
  EXPECT_EQ(used, 1);
}

TEST_F(WindowSystemTest, MaximiseAndRestore) {
  ekos::script::SetMonitors(
      {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}, {{1920, 0, 3200, 1024}, {1920, 30, 3200, 1024}, false}});
  auto& window = MakeWindow("w", {2000, 100, 2299, 299});
  system->RestoreSystemWindow(&window);  // never maximised: nothing
  EXPECT_EQ(system->GetSystemWindowRect(&window), (EkRect{2000, 100, 2299, 299}));
  EXPECT_FALSE(system->IsSystemWindowMaximized(&window));

  // The window lies at x 2000, so it fills the work area of the second monitor and not that of the
  // primary one.
  system->MaximizeSystemWindow(&window);
  EXPECT_TRUE(system->IsSystemWindowMaximized(&window));
  EXPECT_EQ(system->GetSystemWindowRect(&window), (EkRect{1920, 30, 3199, 1023}));
  system->MaximizeSystemWindow(&window);  // again: the restore rectangle stays
  system->RestoreSystemWindow(&window);
  EXPECT_FALSE(system->IsSystemWindowMaximized(&window));
  EXPECT_EQ(system->GetSystemWindowRect(&window), (EkRect{2000, 100, 2299, 299}));

  // Restore serves both states. It undoes a minimise here as it undid the maximise above.
  system->MinimizeSystemWindow(&window);
  EXPECT_TRUE(system->IsSystemWindowMinimized(&window));
  system->RestoreSystemWindow(&window);
  EXPECT_FALSE(system->IsSystemWindowMinimized(&window));
}

TEST_F(WindowSystemTest, ShowFromAWorkerWaitsForTheGuiThread) {
  auto& window = MakeWindow("w", {100, 100, 199, 199}, false);
  // join returns although the GUI thread handles no messages meanwhile, so the call must not wait
  // for the window to be shown. The request stays pending, and the window is still hidden until
  // Drain.
  std::thread worker([&] { system->ShowSystemWindow(&window); });
  worker.join();
  EXPECT_FALSE(system->IsSystemWindowVisible(&window));
  Drain();
  EXPECT_TRUE(system->IsSystemWindowVisible(&window));
}

TEST_F(WindowSystemTest, HideBlocksMouseInputForAHundredMilliseconds) {
  ekos::script::UseVirtualClock(true);
  auto& window = MakeWindow("w");
  const uint32_t now = ekos::timeGetTime();
  system->HideSystemWindow(&window);
  EXPECT_FALSE(system->IsSystemWindowVisible(&window));
  // The sum is made in 64 bits so that it can pass the range of the 32-bit clock.
  EXPECT_EQ(windows->MouseBlockDeadline(), uint64_t{now} + 100);
  EXPECT_FALSE(windows->MouseInputAllowed());
  ekos::script::Advance(99);
  EXPECT_FALSE(windows->MouseInputAllowed());
  ekos::script::Advance(1);
  EXPECT_TRUE(windows->MouseInputAllowed());
  // Once the time is over the deadline reads 0, the value for no block.
  EXPECT_EQ(windows->MouseBlockDeadline(), 0u);
  // Hiding it again takes nothing off the screen: no block.
  system->HideSystemWindow(&window);
  EXPECT_EQ(windows->MouseBlockDeadline(), 0u);
  EXPECT_TRUE(windows->MouseInputAllowed());
}

TEST_F(WindowSystemTest, MouseBlockEndsAcrossTheClockWrap) {
  ekos::script::UseVirtualClock(true);
  auto& window = MakeWindow("w");
  // Brings the clock to 16 ms before it wraps. The unsigned difference gives the right step
  // whatever the clock reads now.
  ekos::script::Advance(0xFFFFFFF0u - ekos::timeGetTime());
  system->HideSystemWindow(&window);
  EXPECT_EQ(windows->MouseBlockDeadline(), uint64_t{0xFFFFFFF0u} + 100);  // the 64-bit sum
  EXPECT_FALSE(windows->MouseInputAllowed());
  // The deadline is 0x100000054, but the clock has wrapped and reads only 0x54, which is 84.
  // Comparing the two directly would keep the mouse blocked, so the wrap has to be taken into
  // account.
  ekos::script::Advance(100);
  EXPECT_TRUE(windows->MouseInputAllowed());
}

TEST_F(WindowSystemTest, TwoWindowSystemsRegisterTwoClasses) {
  EkWindowSystemMSWindows a;
  EkWindowSystemMSWindows b;
  EXPECT_NE(a.RegisterWindowClass(nullptr), 0u);
  EXPECT_NE(b.RegisterWindowClass(nullptr), 0u);
  // Each system needs its own class name, since both are registered at the same time. The name is
  // the 8 characters of "EkWindow" followed by 16 more that tell the systems apart.
  EXPECT_NE(a.ClassName(), b.ClassName());
  EXPECT_EQ(a.ClassName().Length(), 8 + 16);
  EXPECT_TRUE(a.ClassName().Mid(0, 8) == "EkWindow");
  uint32_t caps = 0;
  a.GetCapabilities(caps);
  // The two values differ in a single bit, 4, which is set only where the host brings minimised
  // windows back.
  EXPECT_EQ(caps, ekos::MinimizedWindowsComeBack() ? 7u : 3u);
}

TEST_F(WindowSystemTest, GrabWindowImageCopiesTheBackBufferOpaque) {
  auto& window = MakeWindow("w", {10, 10, 17, 15});
  EkDrawer* drawer = system->GetWindowDrawer(&window);
  ASSERT_NE(drawer, nullptr);
  EXPECT_EQ(drawer->GetWidth(), 8);
  EXPECT_EQ(drawer->GetHeight(), 6);
  // Alpha is 0x40 on purpose. The grabbed image must keep blue, green and red as they are but
  // report 255 for alpha in each of its 48 pixels.
  const EkColor color{0x10, 0x20, 0x30, 0x40};
  drawer->FillRectangle(0, 0, 7, 5, color, 3);
  EkBitmap grabbed;
  EXPECT_TRUE(system->GrabWindowImage(&window, grabbed));
  ASSERT_EQ(grabbed.width, 8);
  ASSERT_EQ(grabbed.height, 6);
  for (int64_t i = 0; i < grabbed.PixelCount(); ++i) {
    const EkColor p = grabbed.Pixels()[i];
    ASSERT_EQ(p.b, 0x10);
    ASSERT_EQ(p.g, 0x20);
    ASSERT_EQ(p.r, 0x30);
    ASSERT_EQ(p.a, 255);
  }
}

TEST_F(WindowSystemTest, SetMouseCursorBuildsOneHostCursor) {
  auto& window = MakeWindow("w");
  EkCursor cursor;
  cursor.image = new EkBitmap(4, 4, false);
  cursor.image->SetAll(EkColor{0, 0, 0, 255});
  system->SetMouseCursor(&window, &cursor, 0);
  ekos::Handle first = ekos::GetCursor();
  EXPECT_NE(first, nullptr);
  // Setting the same cursor again must reuse the native one. It is kept as an attachment of the
  // cursor object, and a second entry with that tag would mean that another had been built.
  system->SetMouseCursor(&window, &cursor, 0);
  EXPECT_EQ(ekos::GetCursor(), first);
  int attached = 0;
  for (const EkSmallMapSlot& slot : cursor.attachments.slots) attached += slot.key == EkWin32Cursor::kTag ? 1 : 0;
  EXPECT_EQ(attached, 1);
}

TEST_F(WindowSystemTest, ControlUnderMouseIsOursOrNull) {
  auto& window = MakeWindow("w", {100, 100, 199, 199});
  ekos::Handle foreign = ekos::script::AddForeignWindow(u"other program", {500, 500, 600, 600});
  ekos::script::Move(150, 150);
  EXPECT_EQ(system->ControlUnderMouse(), &window);
  ekos::script::Move(550, 550);
  // A foreign window and, further down, a point with no window at all both give null, so a caller
  // cannot tell the two apart by this result.
  EXPECT_EQ(system->ControlUnderMouse(), nullptr);
  EXPECT_FALSE(system->IsOwnWindow(foreign));
  EXPECT_TRUE(system->IsOwnWindow(Hwnd(&window)));
  EXPECT_FALSE(system->IsOwnWindow(nullptr));
  ekos::script::Move(900, 900);
  EXPECT_EQ(system->ControlUnderMouse(), nullptr);
  Drain();
}

TEST_F(WindowSystemTest, AShapeCutsOutPixelsBelowTheThreshold) {
  auto& window = MakeWindow("w", {100, 100, 119, 109});
  EkAlphaMask mask;
  mask.Allocate(20, 10);
  // The left half gets 100 and the right half 99, one on each side of the threshold. With the
  // window at x 100, screen x 105 is column 5 and still hits it, while 115 is column 15 and passes
  // through.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) mask.Set(x, y, x < 10 ? 100 : 99);
  system->SetWindowShape(&window, mask);
  EXPECT_EQ(ekos::WindowFromPoint({105, 105}), Hwnd(&window));
  EXPECT_NE(ekos::WindowFromPoint({115, 105}), Hwnd(&window));
}

TEST_F(WindowSystemTest, EmbeddingInAForeignWindowMakesAChild) {
  auto& window = MakeWindow("w", {10, 10, 29, 29});
  ekos::Handle foreign = ekos::script::AddForeignWindow(u"host program", {0, 0, 500, 500});
  system->EmbedInNativeParent(&window, foreign);
  // The popup bit 0x80000000 gives way to the child bit 0x40000000, and the other bits compared
  // stay the same. Embedding with a null parent turns this round and clears foreignParent.
  EXPECT_EQ(static_cast<uint32_t>(ekos::GetWindowLongPtr(Hwnd(&window), ekos::GWL_STYLE)) & 0xFFFF0000u, 0x44080000u);
  EXPECT_EQ(ekos::GetParent(Hwnd(&window)), foreign);
  EXPECT_EQ(EkMSWindowsWindowDescriptor::Of(&window)->foreignParent, foreign);
  system->EmbedInNativeParent(&window, nullptr);
  EXPECT_EQ(static_cast<uint32_t>(ekos::GetWindowLongPtr(Hwnd(&window), ekos::GWL_STYLE)) & 0xFFFF0000u, 0x84080000u);
  EXPECT_EQ(EkMSWindowsWindowDescriptor::Of(&window)->foreignParent, nullptr);
  Drain();
}

TEST_F(WindowSystemTest, MoveResizeAndPlaceKeepTheControlInStep) {
  auto& window = MakeWindow("w", {100, 100, 199, 199});
  // A move keeps the size, so 100 by 100 at (300, 200) ends at (399, 299). The resize that follows
  // keeps the position, and 50 by 40 ends at (349, 239).
  system->MoveSystemWindow(&window, {300, 200});
  EXPECT_EQ(system->GetSystemWindowRect(&window), (EkRect{300, 200, 399, 299}));
  EXPECT_EQ(window.GetStoredPosition(), (EkPoint{300, 200}));
  system->ResizeSystemWindow(&window, {50, 40});
  EXPECT_EQ(system->GetSystemWindowRect(&window), (EkRect{300, 200, 349, 239}));
  EXPECT_EQ(window.GetSize(), (EkSize{50, 40}));
  // Sets position and size in one call. 10 to 109 is 100 across and 20 to 69 is 50 down, and the
  // control's stored values must match the native window without a Drain in between.
  system->PlaceSystemWindow(&window, {10, 20, 109, 69});
  EXPECT_EQ(system->GetSystemWindowRect(&window), (EkRect{10, 20, 109, 69}));
  EXPECT_EQ(window.GetSize(), (EkSize{100, 50}));
  EXPECT_EQ(window.GetStoredPosition(), (EkPoint{10, 20}));
  Drain();
}

}  // namespace
}  // namespace EkTest
