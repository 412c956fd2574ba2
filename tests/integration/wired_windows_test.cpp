// Control windows on the real window layer: the windows manager's control
// host, the Win32-shaped window system and its window procedure over the
// window host. Windows are realised, shown and painted onto their screen
// surfaces; close requests come as WM_CLOSE and Alt+F4; the quit message
// follows the last visible window only.
#include "tests/integration/wired_fixture.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace EkTest {
namespace {

class WiredWindowsTest : public WiredFixture {};

// A window whose close query refuses while its worker runs.
class WorkerWindow : public EkWindow {
 public:
  WorkerWindow() : EkWindow(nullptr, "worker", "worker", 1) { minClientSize = {100, 60}; }
  bool QueryClose() override { return !working.load(); }
  std::atomic<bool> working{false};
};

void PressAltF4() {
  ekos::script::KeyDown(ekos::VK_MENU);
  ekos::script::KeyPress(ekos::VK_F4);
  ekos::script::KeyUp(ekos::VK_MENU);
}

TEST_F(WiredWindowsTest, AWindowIsRealisedShownAndPaintedOntoItsScreenSurface) {
  auto window = MakePanelWindow("w");
  window->ShowWindowTree();
  Drain();
  ekos::Handle hwnd = Hwnd(window.get());
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(ekos::IsWindowVisible(hwnd));
  // Realised at its minimal size and centred on the work area.
  const EkRect work = system->GetWorkArea(nullptr);
  const int32_t x = (work.left + work.right) / 2 - 60, y = (work.top + work.bottom) / 2 - 40;
  EXPECT_EQ(system->GetSystemWindowRect(window.get()), (EkRect{x, y, x + 119, y + 79}));
  EXPECT_EQ(windows->GetWindows().Count(), 1);

  ExpectSurface(hwnd, 5, 5, FrameColor(window.get()));
  ExpectSurface(hwnd, 10, 10, EkColor{0, 0, 0, 255});  // the panel's outline
  ExpectSurface(hwnd, 12, 50, FrameColor(left));
  ExpectSurface(hwnd, 20, 20, FrameColor(a));
  ExpectSurface(hwnd, 100, 40, FrameColor(right));

  // One control changes its look: only its rectangle is rendered again.
  renderer.renders = 0;
  renderer.renderedPixels = 0;
  a->SetControlType(6);
  Drain();
  EXPECT_EQ(renderer.renders, 1);
  EXPECT_EQ(renderer.renderedPixels, 400);
  ExpectSurface(hwnd, 20, 20, FrameColor(a));
  ExpectSurface(hwnd, 12, 50, FrameColor(left));
}

TEST_F(WiredWindowsTest, PostedInvalidationsSettleWhenTheRendererAlwaysMarks) {
  auto window = MakePanelWindow("w");
  window->ShowWindowTree();
  Drain();
  renderer.markPending = false;  // every area counts as new
  renderer.invalidateAnswer = true;
  renderer.recording = true;
  renderer.calls.clear();
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) system->InvalidateWindow(window.get(), 0, 0, 9, 9, false);
  });
  worker.join();
  int rounds = 0;
  while (system->ProcessPendingMessages() > 0 && ++rounds < 20) {
  }
  EXPECT_LT(rounds, 20) << "the queue never settled";
  // The fifty requests became one message, which marked the window once.
  EXPECT_EQ(renderer.calls, (std::vector<std::string>{"InvalidateRect(w,0,0,119,79)"}));
}

TEST_F(WiredWindowsTest, CloseRequestsOnAModalDialogEndItWithTwo) {
  const std::vector<ekos::script::Action> requests[] = {
      {ekos::script::Action::Close},
      {RunAction([](ekos::Handle) { PressAltF4(); })},
  };
  for (const auto& request : requests) {
    auto dialog = MakePanelWindow("dialog");
    ekos::script::AddTrigger({"", u"dialog", u""}, request);
    EXPECT_FALSE(ekos::script::IsQuitPending());
    EXPECT_EQ(dialog->ShowModal(nullptr), 2);
    EXPECT_EQ(ekos::script::PendingTriggers(), 0u);
    EXPECT_FALSE(dialog->GetFlag(EkControlFlag::visible));
    EXPECT_FALSE(ekos::IsWindowVisible(Hwnd(dialog.get())));
    EXPECT_FALSE(ekos::script::IsQuitPending());  // a dialog's end is no last close
  }
}

TEST_F(WiredWindowsTest, AWindowWhoseCloseQueryRefusesStaysAndTheLastCloseQuits) {
  auto main = MakePanelWindow("main");
  main->ShowWindowTree();
  WorkerWindow progress;
  auto* label = new EkControl(&progress, "label");
  progress.Show(main.get());
  Drain();
  ekos::Handle hwnd = Hwnd(&progress);

  progress.working = true;
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (int i = 0; !stop.load(); ++i) label->SetCaption(EkString::FromPrintf("%d", i));
  });
  ekos::PostMessage(hwnd, ekos::WM_CLOSE, 0, 0);
  Drain();
  PressAltF4();
  Drain();
  stop = true;
  worker.join();
  EXPECT_TRUE(progress.GetFlag(EkControlFlag::visible));
  EXPECT_TRUE(ekos::IsWindowVisible(hwnd));
  EXPECT_EQ(progress.modalResult, 0);

  // Once the worker is done the dialog closes with 2; the main window still shows.
  progress.working = false;
  ekos::PostMessage(hwnd, ekos::WM_CLOSE, 0, 0);
  Drain();
  EXPECT_EQ(progress.modalResult, 2);
  EXPECT_FALSE(ekos::IsWindowVisible(hwnd));
  EXPECT_FALSE(ekos::script::IsQuitPending());

  // Closing the last visible window posts the quit message.
  ekos::PostMessage(Hwnd(main.get()), ekos::WM_CLOSE, 0, 0);
  Drain();
  EXPECT_FALSE(main->GetFlag(EkControlFlag::visible));
  EXPECT_TRUE(ekos::script::IsQuitPending());
}

TEST_F(WiredWindowsTest, DestroyingAModelessWindowLeavesNoQuitForTheNextModalRun) {
  auto progress = MakePanelWindow("progress");
  auto owned = MakePanelWindow("owned", progress.get());
  progress->Show(nullptr);
  owned->Show(progress.get());
  Drain();
  progress->DestroyWindowTree();
  for (EkControl* w : {progress.get(), owned.get()}) {
    EXPECT_FALSE(w->GetFlag(EkControlFlag::nativeWindow));
    EXPECT_EQ(Hwnd(w), nullptr);
  }
  EXPECT_EQ(windows->GetWindows().Count(), 0);
  Drain();
  EXPECT_FALSE(ekos::script::IsQuitPending());

  // The run waits for its answer.
  auto wizard = MakePanelWindow("wizard");
  ekos::script::AddTrigger({"", u"wizard", u""}, {RunAction([&](ekos::Handle) { wizard->CloseWithResult(1); })});
  EXPECT_EQ(wizard->ShowModal(nullptr), 1);
}

TEST_F(WiredWindowsTest, TheHostSharesTheManagersListAndForcedCursor) {
  auto a1 = MakePanelWindow("a1");
  auto a2 = MakePanelWindow("a2", a1.get());
  EkControlHost* host = EkGetControlHost();
  ASSERT_EQ(host->GetWindowCount(), 2);
  EXPECT_EQ(host->GetWindowAt(0), a1.get());
  EXPECT_EQ(host->GetWindowAt(1), a2.get());
  EXPECT_EQ(host->GetWindowAt(2), nullptr);
  windows->forcedCursor = 9;
  {
    EkModalStateSaver saver;
    EXPECT_EQ(windows->forcedCursor, -1);
  }
  EXPECT_EQ(windows->forcedCursor, 9);
  a2.reset();
  EXPECT_EQ(host->GetWindowCount(), 1);
}

}  // namespace
}  // namespace EkTest
