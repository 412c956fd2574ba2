// Windows: modal and modeless runs and their results, the three closes and the
// quit message, close queries, blocking and activation, first realisation,
// centring, drags, visibility, collapse rings, pages, captions and the
// modal-state saver.
#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "controls/ek_layout.h"
#include "controls/ek_window.h"
#include "core/ek_exception.h"
#include "core/ek_sync.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using EkTest::EkTestControlHost;

// Runs EkWindow and EkControl against a window-system double and checks both the flags, sizes and
// results the controls keep and what the double recorded, such as calls, native rectangles, the
// foreground window and a posted quit. ShowModal returns only when its run is over, so whatever
// must happen during a run is queued beforehand as a script in modalScripts. Small subclasses and
// receivers count virtual calls and events, refuse a close or answer a question. Flags and client
// controls that influence the first realisation have to be set before the window is first shown.
struct Receiver : EkEventTarget {
  void Closed(EkOnNotifyParams& p) { senders.push_back(p.sender); }
  std::vector<EkObject*> senders;
};

// The calls of the window-system double whose name starts with prefix.
int CountCalls(const EkTestControlHost& host, const std::string& prefix) {
  int n = 0;
  // rfind with start position 0 can match only at the beginning of the string, so this is a
  // starts-with test.
  for (const std::string& call : host.windowSystem.calls) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

class WindowTest : public ::testing::Test {
 protected:
  // A window of 300 x 200 on the first monitor.
  std::unique_ptr<EkWindow> MakeWindow(const char* id, EkControl* owner = nullptr) {
    auto w = std::make_unique<EkWindow>(owner, id, id, 1);
    w->minClientSize = {300, 200};
    return w;
  }
  // Google Test builds a new fixture for each test, so the recorded calls and windows start
  // afresh. Windows held as locals of a test body are destroyed before this member.
  EkTestControlHost host;
};

TEST_F(WindowTest, ModalRunAnswersTheFirstCloseAndRunsWithoutTheLock) {
  struct Case {
    std::vector<int32_t> closes;
    int32_t result;
  };
  // The first result other than 0 ends the run: 3 then 5 gives 3. A 0 does not count as an answer
  // as long as another may follow, so 0 then 4 gives 4, while 0 alone gives 0.
  for (const Case& c : {Case{{3, 5}, 3}, Case{{0}, 0}, Case{{0, 4}, 4}}) {
    auto owner = MakeWindow("owner");
    owner->ShowWindowTree();
    // A value other than 0 makes the reset by ShowModal visible in the check after the run.
    owner->modalResult = 9;
    auto dialog = MakeWindow("dialog");
    bool seenShowing = false;
    // The script runs inside ShowModal further down. It captures by reference, so the flags it
    // sees are those of the dialog during its run.
    host.windowSystem.modalScripts.push_back([&](EkWindowClient*) {
      seenShowing = dialog->GetFlag(EkControlFlag::visible) && dialog->GetFlag(EkControlFlag::dialog) &&
                    !dialog->GetFlag(EkControlFlag::shownModeless) && host.windowSystem.foreground == dialog.get();
      // A worker takes the window's lock while the loop runs.
      std::thread worker([&] { dialog->SetCaption("busy"); });
      // If ShowModal still held the lock, SetCaption could not finish and this join would wait for
      // ever.
      worker.join();
      for (int32_t r : c.closes) dialog->CloseWithResult(r);
    });
    EXPECT_EQ(dialog->ShowModal(owner.get()), c.result);
    EXPECT_TRUE(seenShowing);
    EXPECT_EQ(dialog->ownerWindow, owner.get());
    EXPECT_FALSE(dialog->GetFlag(EkControlFlag::visible));
    EXPECT_FALSE(dialog->GetFlag(EkControlFlag::dialog));
    EXPECT_FALSE(dialog->GetFlag(EkControlFlag::showWithTree));
    // The owner's result is reset and it gets the activation back; no quit.
    EXPECT_EQ(owner->modalResult, 0);
    EXPECT_EQ(host.windowSystem.foreground, owner.get());
    EXPECT_FALSE(host.windowSystem.quitPosted);
  }
}

TEST_F(WindowTest, ClosingTheLastVisibleWindowPostsTheQuitMessage) {
  auto a = MakeWindow("a");
  auto b = MakeWindow("b");
  auto hidden = MakeWindow("hidden");
  hidden->SetFlag(EkControlFlag::visible, false);
  Receiver closed;
  for (EkControl* w : {a.get(), b.get(), hidden.get()}) w->OnClosed.Connect(&closed, &Receiver::Closed);
  a->ShowWindowTree();
  b->ShowWindowTree();

  // b is still visible, so this close is not the last one and posts no quit.
  a->CloseWindow();
  EXPECT_FALSE(host.windowSystem.quitPosted);
  EXPECT_FALSE(a->GetFlag(EkControlFlag::visible));
  hidden->CloseWindow();  // not visible: nothing changes
  b->CloseWithResult(7);  // not a dialog: closes
  EXPECT_TRUE(host.windowSystem.quitPosted);
  // Outside a dialog the result 7 is not stored; the call only closes the window.
  EXPECT_EQ(b->modalResult, 0);
  // The hidden window is connected too but missing here, since closing a window that is not
  // visible raises no event.
  EXPECT_EQ(closed.senders, (std::vector<EkObject*>{a.get(), b.get()}));
}

TEST_F(WindowTest, ModelessDialogKeepsItsResultAndClosesAtOnce) {
  auto main = MakeWindow("main");
  main->ShowWindowTree();
  auto dialog = MakeWindow("dialog");
  dialog->Show(main.get());
  EXPECT_TRUE(dialog->GetFlag(EkControlFlag::dialog));
  EXPECT_TRUE(dialog->GetFlag(EkControlFlag::shownModeless));
  // Show sets the dialog flag just as a modal run does, but it enters no loop and returns at once.
  EXPECT_EQ(CountCalls(host, "RunModal"), 0);
  dialog->CloseWithResult(6);
  EXPECT_EQ(dialog->modalResult, 6);
  EXPECT_FALSE(dialog->GetFlag(EkControlFlag::visible));
  // The main window is still visible, so closing the dialog does not end the application.
  EXPECT_FALSE(host.windowSystem.quitPosted);
}

TEST_F(WindowTest, DestroyingAModelessWindowLeavesNoQuitForTheNextModalRun) {
  auto progress = MakeWindow("progress");
  auto child = MakeWindow("child", progress.get());
  progress->Show(nullptr);
  child->Show(progress.get());
  // Takes the owned child along, although only its owner is named here.
  progress->DestroyWindowTree();
  for (EkControl* w : {progress.get(), child.get()}) {
    EXPECT_FALSE(w->GetFlag(EkControlFlag::nativeWindow));
    EXPECT_FALSE(w->GetFlag(EkControlFlag::visible));
    EXPECT_FALSE(w->GetFlag(EkControlFlag::dialog));
    EXPECT_EQ(host.windowSystem.windows.count(w), 0u);
  }
  // The owned window goes before its owner.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"RemoveWindow(child)", "RemoveWindow(progress)"}));
  // No window is left visible, yet destroying differs from closing: a quit posted here would wait
  // in the queue and end the next modal loop, the wizard's, before it had an answer.
  EXPECT_FALSE(host.windowSystem.quitPosted);

  auto wizard = MakeWindow("wizard");
  host.windowSystem.modalScripts.push_back([&](EkWindowClient*) { wizard->CloseWithResult(1); });
  EXPECT_EQ(wizard->ShowModal(nullptr), 1);
  EXPECT_EQ(CountCalls(host, "RunModal"), 1);
}

// A window whose close query refuses while its worker runs.
class WorkerWindow : public EkWindow {
 public:
  WorkerWindow() : EkWindow(nullptr, "worker", "worker", 1) { minClientSize = {100, 100}; }
  // CloseIfQueryAllows asks this before it closes. While it returns false, the window keeps its
  // flags and its modalResult of 0.
  bool QueryClose() override { return !working.load(); }
  std::atomic<bool> working{false};
};

// Notes each question and gives the answer set beforehand, so one object can play a user who first
// refuses and then agrees.
struct Asker : EkQuestionAsker {
  bool AskYesNo(EkControl*, const EkString& question) override {
    questions.push_back(question.Utf8());
    return answer;
  }
  bool answer = false;
  std::vector<std::string> questions;
};

TEST_F(WindowTest, CloseRequestsGoThroughTheCloseQuery) {
  // The native close request (WM_CLOSE, and Alt+F4 through it) on a modal dialog ends it with 2.
  auto dialog = MakeWindow("dialog");
  host.windowSystem.modalScripts.push_back([&](EkWindowClient* c) { EXPECT_TRUE(c->CloseIfQueryAllows()); });
  // 2 is the result of a dialog closed by request instead of by one of its own answers. The
  // modeless window below gets the same value.
  EXPECT_EQ(dialog->ShowModal(nullptr), 2);

  // A window running a worker refuses, and nothing changes.
  WorkerWindow window;
  auto* label = new EkControl(&window, "label");
  window.Show(nullptr);
  window.working = true;
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    // Changes the caption of a child again and again from another thread, so the refused close has
    // to cope with a worker that is really using the window.
    for (int i = 0; !stop.load(); ++i) label->SetCaption(EkString::FromPrintf("%d", i));
  });
  EXPECT_FALSE(window.CloseIfQueryAllows());
  EXPECT_TRUE(window.GetFlag(EkControlFlag::visible));
  EXPECT_TRUE(window.GetFlag(EkControlFlag::dialog));
  EXPECT_EQ(window.modalResult, 0);
  EXPECT_FALSE(host.windowSystem.quitPosted);
  stop = true;
  // The thread refers to stop and label, so it has to end before the window closes and these
  // locals go away.
  worker.join();
  window.working = false;
  EXPECT_TRUE(window.CloseIfQueryAllows());
  EXPECT_EQ(window.modalResult, 2);
  EXPECT_FALSE(window.GetFlag(EkControlFlag::visible));

  // With confirmClose the installed asker decides.
  Asker asker;
  // The asker is a local object. The previous one is kept and put back at the end, or later tests
  // would be left with a dangling pointer.
  EkQuestionAsker* previous = EkSetQuestionAsker(&asker);
  auto app = MakeWindow("app");
  app->SetFlag(EkControlFlag::confirmClose, true);
  app->ShowWindowTree();
  EXPECT_FALSE(app->CloseIfQueryAllows());
  EXPECT_TRUE(app->GetFlag(EkControlFlag::visible));
  asker.answer = true;
  EXPECT_TRUE(app->CloseIfQueryAllows());
  EXPECT_FALSE(app->GetFlag(EkControlFlag::visible));
  // One question for each of the two attempts, the refused one and the accepted one.
  EXPECT_EQ(asker.questions, std::vector<std::string>(2, "Are you sure you want to close the application?"));
  EkSetQuestionAsker(previous);
}

TEST_F(WindowTest, ShowingDialogsBlockTheirOwners) {
  auto main = MakeWindow("main");
  auto lonely = MakeWindow("lonely");
  main->ShowWindowTree();
  lonely->Show(nullptr);
  EXPECT_TRUE(lonely->IsNotBlockedByModal());  // a dialog owning nothing
  EXPECT_TRUE(main->IsNotBlockedByModal());

  auto options = MakeWindow("options");
  options->Show(main.get());
  EXPECT_FALSE(main->IsNotBlockedByModal());
  EXPECT_EQ(main->GetBlockingModalWindow(), options.get());
  EXPECT_TRUE(options->IsNotBlockedByModal());
  // Activating a blocked window passes the foreground on to the dialog that blocks it.
  main->ActivateWindow();
  EXPECT_EQ(host.windowSystem.foreground, options.get());

  // A modal dialog owned by the dialog blocks both, from inside its run.
  auto confirm = MakeWindow("confirm");
  host.windowSystem.modalScripts.push_back([&](EkWindowClient*) {
    // The search goes on from dialog to dialog: main is blocked by options, which is itself
    // blocked by confirm, so the answer is the last in the chain.
    EXPECT_EQ(main->GetBlockingModalWindow(), confirm.get());
    EXPECT_EQ(options->GetBlockingModalWindow(), confirm.get());
    EXPECT_TRUE(confirm->IsNotBlockedByModal());
    main->ActivateWindow();
    EXPECT_EQ(host.windowSystem.foreground, confirm.get());
    // This answer ends the run, and ShowModal below returns it.
    confirm->CloseWithResult(3);
  });
  EXPECT_EQ(confirm->ShowModal(options.get()), 3);
  // With confirm gone, the block falls back to options, which is still showing.
  EXPECT_EQ(main->GetBlockingModalWindow(), options.get());
  options->CloseWindow();
  EXPECT_TRUE(main->IsNotBlockedByModal());
}

// A client control that can use more room along the given axes.
class Stretch : public EkControl {
 public:
  Stretch(EkControl* parent, uint8_t axes) : EkControl(parent, "stretch"), axes(axes) {}
  // The value is a set of bits: 1 stands for the x axis alone, 3 for both axes.
  void GetLayoutDrivenAxes(uint8_t& bits) override { bits = axes; }
  uint8_t axes;
};

TEST_F(WindowTest, FirstRealisationKeepsOnlyTheDrivenAxesResizable) {
  struct Case {
    int axes;  // -1: no client control
    bool autoDetect;
    bool x, y;
  };
  // With automatic detection on, an axis stays resizable only if the client control can use it;
  // without a client, neither does. With detection off, both flags are left on, as the last case
  // shows.
  for (const Case& c : {Case{-1, true, false, false}, Case{1, true, true, false}, Case{3, true, true, true},
                        Case{-1, false, true, true}}) {
    auto w = MakeWindow("w");
    w->SetFlag(EkControlFlag::autoDetectMinimalSize, c.autoDetect);
    // The client has to be in place before the window is shown, because the first realisation
    // decides about the axes.
    if (c.axes >= 0) w->SetClientControl(new Stretch(w.get(), static_cast<uint8_t>(c.axes)));
    w->ShowWindowTree();
    EXPECT_EQ(w->GetFlag(EkControlFlag::resizableX), c.x) << c.axes;
    EXPECT_EQ(w->GetFlag(EkControlFlag::resizableY), c.y) << c.axes;
    EXPECT_TRUE(w->GetFlag(EkControlFlag::windowRealized));
    EXPECT_EQ(host.windowSystem.WindowOf(w.get()).visible, true);
  }
}

TEST_F(WindowTest, CentringHappensOnTheFirstRealisationOnly) {
  // The corners of a rectangle are inclusive, so this monitor is 1280 pixels wide. Its work area
  // ends 40 pixels above its lower edge.
  host.windowSystem.monitors.push_back({{1920, 0, 3199, 1023}, {1920, 0, 3199, 983}});
  auto w = MakeWindow("w");
  w->ShowWindowTree();
  // ((0 + 1919) / 2 - 300 / 2, (0 + 1039) / 2 - 200 / 2)
  EXPECT_EQ(host.windowSystem.WindowOf(w.get()).rect, (EkRect{809, 419, 1108, 618}));
  EXPECT_EQ((EkPoint{w->posx, w->posy}), (EkPoint{809, 419}));
  w->SetWindowPos({10, 20});
  w->HideWindowTree();
  // Neither a second show nor a new layout may centre the window again, or the place it was moved
  // to would be lost.
  w->ShowWindowTree();
  w->RequestLayout();
  EXPECT_EQ((EkPoint{w->posx, w->posy}), (EkPoint{10, 20}));

  // A dialog centres on its owner: ((2000 + 2299) / 2 - 150, (100 + 299) / 2 - 100).
  w->SetWindowPos({2000, 100});
  auto dialog = MakeWindow("dialog", w.get());
  // kEkKeepOwner leaves the owner given to the constructor in force, so none has to be passed
  // here.
  dialog->Show(kEkKeepOwner);
  EXPECT_EQ((EkPoint{dialog->posx, dialog->posy}), (EkPoint{1999, 99}));
  // Near the work area's corner it stays inside the owner's work area.
  w->SetWindowPos({3000, 900});
  auto cornered = MakeWindow("cornered", w.get());
  cornered->Show(kEkKeepOwner);
  // Centring alone would give (2999, 899), with the right edge at 3298 and the bottom at 1098.
  // Both lie outside the work area, so the dialog moves back to (2900, 784).
  EXPECT_EQ((EkPoint{cornered->posx, cornered->posy}), (EkPoint{3199 - 299, 983 - 199}));
}

TEST_F(WindowTest, ResizeDragsStopAtTheMinimumAndSaturate) {
  auto w = MakeWindow("w");
  // Without this, the first realisation would switch off both resizable axes, as the window has no
  // client control, and the press below would find no edge.
  w->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
  // Lets a press outside the caption start a drag.
  w->SetFlag(EkControlFlag::captionDragOnly, false);
  w->ShowWindowTree();
  w->SetWindowPosition({100, 50, 399, 249});
  w->minimalSize = {200, 150};
  EkSystemEvent press;
  press.type = EkSystemEvent::LeftDown;
  press.x = 2;
  press.y = 100;
  ASSERT_EQ(w->OnUnhandledInput(press), 1);
  EXPECT_EQ(w->resizeEdges, 1);
  EXPECT_TRUE(w->GetFlag(EkControlFlag::dragging));
  EXPECT_EQ(host.windowSystem.capture, w.get());
  EkSystemEvent move = press;
  move.type = EkSystemEvent::MouseMove;
  move.x = 150;  // would leave 150 pixels
  EXPECT_EQ(w->OnInputEvent(nullptr, move), 1);
  // The edge would go to 100 + 150 = 250 and leave 150 pixels. The minimum width of 200 stops it
  // at 399 - 199 = 200.
  EXPECT_EQ(host.windowSystem.WindowOf(w.get()).rect, (EkRect{200, 50, 399, 249}));  // right edge kept
  move.type = EkSystemEvent::LeftUp;
  move.x = -50;  // back out: 350 wide from 50
  EXPECT_EQ(w->OnInputEvent(nullptr, move), 1);
  // Pointer positions count from the window's current left edge, which stands at 200 after the
  // move. So -50 puts the edge at 150, and the window is 250 wide.
  EXPECT_EQ(host.windowSystem.WindowOf(w.get()).rect, (EkRect{150, 50, 399, 249}));
  EXPECT_EQ(w->resizeEdges, 0);
  EXPECT_FALSE(w->GetFlag(EkControlFlag::dragging));
  EXPECT_EQ(host.windowSystem.capture, nullptr);
  EXPECT_EQ(w->OnInputEvent(nullptr, move), 0);  // no drag any more

  // The right edge pulled to the largest size: the far edge saturates.
  w->SetWindowPosition({1000, 50, 1299, 249});
  w->StartResizeDrag(299, 100, 2);
  w->ComputeDragRect(INT32_MAX - 10, 100);
  EXPECT_EQ(w->dragRect[0], 1000);
  // Index 0 holds the left edge and index 2 the width. Their sum does not fit into 32 bits, so the
  // native right edge below stops at INT32_MAX.
  EXPECT_EQ(w->dragRect[2], INT32_MAX - 10);
  w->DragRelease(INT32_MAX - 10, 100);
  EXPECT_EQ(host.windowSystem.WindowOf(w.get()).rect, (EkRect{1000, 50, INT32_MAX, 249}));
}

TEST_F(WindowTest, MoveDragsFollowThePointerAndEdgesNeedTheBorder) {
  auto w = MakeWindow("w");
  w->SetFlag(EkControlFlag::captionDragOnly, false);
  w->ShowWindowTree();
  w->SetWindowPosition({100, 100, 399, 299});
  struct Case {
    int32_t x, y;
    uint8_t edges;
  };
  // Border 6: corners are sensitive 24 pixels along each edge.
  w->SetFlag(EkControlFlag::resizableX, true);
  // Both axes have to be switched on by hand here, because realising a window without a client
  // control has cleared them.
  w->SetFlag(EkControlFlag::resizableY, true);
  // The bits are 1 for left, 2 for right, 4 for top and 8 for bottom, and they add up in a corner:
  // (20, 20) gives 1 + 4 = 5 and (280, 180) gives 2 + 8 = 10. At (24, 20) the point is one pixel
  // beyond the corner zone and gives 0. Along a side only the outer 6 pixels count, so x = 5 hits
  // and x = 6 does not.
  for (const Case& c : {Case{150, 100, 0}, Case{5, 100, 1}, Case{6, 100, 0}, Case{295, 100, 2}, Case{150, 196, 8},
                        Case{20, 20, 5}, Case{280, 180, 10}, Case{24, 20, 0}, Case{150, 3, 4}}) {
    // Starting from 99 shows that a 0 was written and not just left over.
    uint8_t edges = 99;
    w->ResizeEdgeAt(edges, c.x, c.y);
    EXPECT_EQ(edges, c.edges) << c.x << "," << c.y;
  }
  w->SetFlag(EkControlFlag::embedded, true);
  uint8_t edges = 0;
  w->ResizeEdgeAt(edges, 5, 100);
  EXPECT_EQ(edges, 0);
  EkSystemEvent press;
  press.type = EkSystemEvent::LeftDown;
  press.x = 150;
  press.y = 100;
  EXPECT_EQ(w->OnUnhandledInput(press), 0);  // embedded windows do not move
  w->SetFlag(EkControlFlag::embedded, false);
  ASSERT_EQ(w->OnUnhandledInput(press), 1);
  EXPECT_TRUE(w->GetFlag(EkControlFlag::moving));
  EkSystemEvent move = press;
  move.type = EkSystemEvent::MouseMove;
  move.x = 160;
  move.y = 90;
  w->OnInputEvent(nullptr, move);
  // The pointer went from (150, 100) to (160, 90), so the window moves by (10, -10) from (100,
  // 100).
  EXPECT_EQ((EkPoint{w->posx, w->posy}), (EkPoint{110, 90}));
  move.type = EkSystemEvent::LeftUp;
  EXPECT_EQ(w->OnInputEvent(nullptr, move), 1);
  EXPECT_FALSE(w->GetFlag(EkControlFlag::moving));
  EXPECT_FALSE(w->GetFlag(EkControlFlag::dragging));
}

// A focusable child of a fixed size at a fixed place.
EkControl* Box(EkControl* parent, const char* id, int32_t x) {
  auto* c = new EkControl(parent, id);
  c->posx = x;
  c->sizex = c->sizey = 20;
  c->SetFlag(EkControlFlag::styleDefaultSize, false);
  return c;
}

// Counts its arrangements and the collapse events it receives.
class Counted : public EkControl {
 public:
  using EkControl::EkControl;
  void UpdateGeometry() override {
    ++geometry;
    // The base class still has to do the real work, or the children would not be arranged.
    EkControl::UpdateGeometry();
  }
  int32_t OnEvent(const EkSystemEvent& event) override {
    if (event.type == EkSystemEvent::CollapsedChanged) ++collapseEvents;
    if (event.type == EkSystemEvent::Hidden) ++hiddenEvents;
    return 0;
  }
  int geometry = 0, collapseEvents = 0, hiddenEvents = 0;
};

TEST_F(WindowTest, HidingTheFocusedControlMovesTheFocusOn) {
  auto w = MakeWindow("w");
  EkControl* a = Box(w.get(), "a", 0);
  auto* panel = new Counted(w.get(), "panel");
  panel->sizex = panel->sizey = 100;
  panel->SetFlag(EkControlFlag::styleDefaultSize, false);
  EkControl* inner = Box(panel, "inner", 0);
  EkControl* b = Box(w.get(), "b", 50);
  w->ShowWindowTree();
  EXPECT_EQ(w->focusedControl, a);  // the first of the tab order
  // The focus sits in a child of the panel, so hiding the panel has to notice a focused control
  // further down.
  inner->SetFocus();
  panel->SetVisible(false);
  // The focus goes on to the next control in tab order and not back to the first.
  EXPECT_EQ(w->focusedControl, b);
  EXPECT_EQ(panel->hiddenEvents, 1);
  const std::vector<std::string>& calls = host.style.testRenderer.calls;
  auto released = std::find(calls.begin(), calls.end(), "ReleaseControlBitmap(w_panel)");
  ASSERT_NE(released, calls.end());
  // Names are joined from the window downwards. Hiding the panel releases its own bitmap and,
  // straight after it, the one of its child.
  EXPECT_EQ(*(released + 1), "ReleaseControlBitmap(w_panel_inner)");
  b->SetVisible(false);
  // b was the last in the order, so the search wraps round to a. The inner box does not qualify,
  // as its panel is still hidden.
  EXPECT_EQ(w->focusedControl, a);
}

TEST_F(WindowTest, CollapsingOneOfARingCollapsesAllAndOnlyTheFirstArranges) {
  auto w = MakeWindow("w");
  auto* parent = new Counted(w.get(), "parent");
  std::vector<Counted*> ring;
  for (const char* id : {"a", "b", "c"}) ring.push_back(new Counted(parent, id));
  // The remainder closes the ring: a links to b, b to c and c back to a.
  for (size_t i = 0; i < ring.size(); ++i) ring[i]->collapseLink = ring[(i + 1) % ring.size()];
  w->ShowWindowTree();
  // Showing the window has already arranged the parent, so the count starts again from here.
  parent->geometry = 0;
  ring[1]->SetCollapsed(true);
  for (Counted* c : ring) EXPECT_TRUE(c->GetFlag(EkControlFlag::collapsed));
  // Three children changed, but the parent is arranged once. An arrangement for each member would
  // give 3.
  EXPECT_EQ(parent->geometry, 1);
  EXPECT_EQ(ring[1]->collapseEvents, 1);
  EXPECT_TRUE(w->GetFlag(EkControlFlag::windowRealized));
  // Starts from another member than the collapse did, so it does not matter which one is used.
  ring[0]->ToggleCollapsed();
  for (Counted* c : ring) EXPECT_FALSE(c->GetFlag(EkControlFlag::collapsed));
  EXPECT_EQ(parent->geometry, 2);
}

// Records its resizes.
class ResizedWindow : public EkWindow {
 public:
  ResizedWindow() : EkWindow(nullptr, "resized", "resized", 1) { minClientSize = {300, 200}; }
  void OnResize(EkSize oldSize, EkSize newSize) override { resizes.push_back({oldSize, newSize}); }
  std::vector<std::pair<EkSize, EkSize>> resizes;
};

TEST_F(WindowTest, ACollapsedWindowTakesItsCaptionHeight) {
  host.style.captionSize = {0, 24};
  ResizedWindow w;
  w.ShowWindowTree();
  // Drops the resizes that came from the first show.
  w.resizes.clear();
  w.SetCollapsed(true);
  EXPECT_EQ(w.GetEffectiveSize(), (EkSize{300, 24}));
  // The edges are inclusive, hence the + 1.
  EXPECT_EQ(host.windowSystem.WindowOf(&w).rect.bottom - host.windowSystem.WindowOf(&w).rect.top + 1, 24);
  ASSERT_FALSE(w.resizes.empty());
  EXPECT_EQ(w.resizes.back(), (std::pair<EkSize, EkSize>{{300, 200}, {300, 24}}));
  // The native size read back while collapsed goes to the collapsed size.
  w.SyncWindowRect(true);
  // The native height is 24 now. Writing it to sizey would lose the full height of 200, and
  // expanding could not bring it back.
  EXPECT_EQ(w.sizey, 200);
  w.SetCollapsed(false);
  EXPECT_EQ(w.GetEffectiveSize(), (EkSize{300, 200}));
  EXPECT_EQ(w.resizes.back(), (std::pair<EkSize, EkSize>{{300, 24}, {300, 200}}));
}

TEST_F(WindowTest, DeletingAWindowLeavesItsListsAndClosesItsOwnedWindows) {
  auto owner = MakeWindow("owner");
  owner->ShowWindowTree();
  // Held by a plain pointer because the test deletes it halfway through.
  auto* w = new EkWindow(owner.get(), "w", "w", 1);
  auto dialog = MakeWindow("dialog");
  w->ShowWindowTree();
  dialog->Show(w);
  ASSERT_EQ(host.windows.size(), 3u);
  delete w;
  EXPECT_EQ(host.windows, (std::vector<EkWindowClient*>{owner.get(), dialog.get()}));
  EXPECT_EQ(owner->ownedWindows.Count(), 0);
  // The dialog outlives its owner here, so the link has to be cleared or it would point to freed
  // memory.
  EXPECT_EQ(dialog->ownerWindow, nullptr);
  EXPECT_FALSE(dialog->GetFlag(EkControlFlag::visible));
  // The same result that a close request gives.
  EXPECT_EQ(dialog->modalResult, 2);
  EXPECT_TRUE(dialog->GetFlag(EkControlFlag::nativeWindow));  // closed, not destroyed
}

TEST_F(WindowTest, ShowOnlyShowsOnePageAndArrangesOnce) {
  auto w = MakeWindow("w");
  auto* parent = new Counted(w.get(), "pages");
  EkControlList pages;
  for (const char* id : {"one", "two", "three"}) pages.Add(new EkControl(parent, id));
  w->ShowWindowTree();
  parent->geometry = 0;
  // Only the second page stays visible. Two pages change, but the parent is arranged once.
  pages.ShowOnly(pages[1], true);
  EXPECT_FALSE(pages[0]->GetFlag(EkControlFlag::visible));
  EXPECT_TRUE(pages[1]->GetFlag(EkControlFlag::visible));
  EXPECT_FALSE(pages[2]->GetFlag(EkControlFlag::visible));
  EXPECT_EQ(parent->geometry, 1);
  EXPECT_TRUE(w->GetFlag(EkControlFlag::windowRealized));
  // With no page given, all of them are hidden.
  pages.ShowOnly(nullptr, false);
  for (EkControl* c : pages) EXPECT_FALSE(c->GetFlag(EkControlFlag::visible));
}

TEST_F(WindowTest, CaptionsReachTheNativeTitle) {
  auto w = MakeWindow("w");
  EXPECT_EQ(w->captionType, 3);  // none becomes large
  EXPECT_EQ(w->controlType, 2);
  w->SetCaption("Setup", 3);
  EXPECT_EQ(host.windowSystem.WindowOf(w.get()).title.Utf8(), "Setup");
  int titles = CountCalls(host, "SetWindowTitle");
  w->SetCaption("Setup", 3);
  // Setting an unchanged caption makes no further call to the window system.
  EXPECT_EQ(CountCalls(host, "SetWindowTitle"), titles);
}

// A minimised dialog takes its owners along, so none may be embedded or a
// window that offers no Minimize (the user would have nothing to bring it
// back with): then the dialog is not minimised either.
TEST_F(WindowTest, MinimisingADialogTakesItsOwnersAlong) {
  const struct {
    const char* name;
    uint8_t ownerFlags;
    bool embeddedOwner;
    bool minimised;
  } cases[] = {
      {"owner offers Minimize", EkControl::CaptionClose | EkControl::CaptionMinimize, false, true},
      {"owner offers none", EkControl::CaptionClose, false, false},
      {"embedded owner", EkControl::CaptionClose | EkControl::CaptionMinimize, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto owner = MakeWindow("owner");
    auto dialog = MakeWindow("dialog");
    owner->captionFlags = c.ownerFlags;
    // Set before the show, so that the owner is already embedded when the dialog asks about it.
    owner->SetFlag(EkControlFlag::embedded, c.embeddedOwner);
    owner->ShowWindowTree();
    dialog->Show(owner.get());
    EXPECT_EQ(dialog->CanMinimize(), c.minimised);
    dialog->MinimizeWindow();
    EXPECT_EQ(host.windowSystem.WindowOf(dialog.get()).minimized, c.minimised);
    // Owner and dialog are compared with the same expected value: either both are minimised or
    // neither is.
    EXPECT_EQ(host.windowSystem.WindowOf(owner.get()).minimized, c.minimised);
  }
  // A window on its own goes by its own flag.
  auto main = MakeWindow("main");
  auto dialog = MakeWindow("dialog");
  main->ShowWindowTree();
  EXPECT_TRUE(main->CanMinimize());
  main->captionFlags = EkControl::CaptionClose;
  EXPECT_FALSE(main->CanMinimize());
  dialog->Show(main.get());
  dialog->MaximizeWindow();
  EXPECT_FALSE(dialog->IsWindowMaximized());  // not resizable after its realisation
  // One resizable axis is enough for the window to be maximised.
  dialog->SetFlag(EkControlFlag::resizableY, true);
  dialog->MaximizeWindow();
  EXPECT_TRUE(dialog->IsWindowMaximized());
  dialog->ToggleMaximized();
  EXPECT_FALSE(dialog->IsWindowMaximized());
}

// Counts RefreshHover.
class HoverWindow : public EkWindow {
 public:
  HoverWindow() : EkWindow(nullptr, "hover", "hover", 1) {}
  void RefreshHover() override { ++refreshes; }
  int refreshes = 0;
};

TEST_F(WindowTest, ModalStateSaverClearsTheForcedCursorForTheRun) {
  HoverWindow under;
  // The saver refreshes the hover of the window under the mouse, so this is where its calls can be
  // counted.
  host.windowSystem.underMouse = &under;
  host.forcedCursor = 10;
  try {
    EkModalStateSaver saver;
    EXPECT_EQ(host.forcedCursor, -1);
    EXPECT_EQ(under.refreshes, 1);
    // Leaving by an exception shows that the destructor restores the cursor, as it would when a
    // dialog fails in the middle of its run.
    throw EkException("dialog failed");
  } catch (const EkException&) {
  }
  EXPECT_EQ(host.forcedCursor, 10);
  // One refresh when the saver was made and one when it restored.
  EXPECT_EQ(under.refreshes, 2);
  {
    EkModalStateSaver saver;
    saver.Restore();
  }
  // Two refreshes from before, one from making the second saver and one from Restore; a repeat in
  // the destructor would give 5.
  EXPECT_EQ(under.refreshes, 4);  // Restore once, not again at the end of the scope
}

}  // namespace
