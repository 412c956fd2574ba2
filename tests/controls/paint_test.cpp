// Invalidation and the paint pass: what marking ignores, native invalidation
// once per covered area, parents repainting their children, suspended
// painting, OnPainted order, the pass under the window lock, and pixel goldens
// of a window of nested panels painted by the test style.
#include "controls/ek_control.h"
#include "controls/ek_window.h"
#include "core/ek_sync.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer_bitmap.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using EkTest::EkTestControlHost;
using EkTest::Place;

// Several targets write to one log through the pointer, so the log shows the order of the
// notifications across controls. The log has to outlive the targets.
struct Painted : EkEventTarget {
  explicit Painted(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  void OnPainted(EkOnNotifyParams&) { log->push_back(name); }
  std::vector<std::string>* log;
  std::string name;
};

// A window of 120 x 80: two panels (border 1), the first holding two controls.
class PaintTest : public ::testing::Test {
 protected:
  PaintTest() : image(120, 80, false) {
    host.style.typeFrameBorder[kEkControlTypePanel] = 1;
    host.style.paintFrames = true;
    host.style.testRenderer.markPending = true;
    drawer.bitmap = &image;
    // Transparent black marks pixels nothing has painted yet; the background test relies on it.
    image.SetAll(EkColor{0, 0, 0, 0});
    window = std::make_unique<EkWindow>(nullptr, "w", "w", 1);
    // With size detection off below, the window keeps the 120 x 80 of the image, so the pixels of
    // both correspond one to one.
    window->minClientSize = {120, 80};
    window->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    window->SetFlag(EkControlFlag::moveToScreenCenter, false);
    left = Place<EkPanel>(window.get(), "left", {10, 10, 69, 59}, true);
    a = Place(left, "a", {4, 4, 23, 23});
    b = Place(left, "b", {29, 4, 48, 33});
    right = Place<EkPanel>(window.get(), "right", {80, 10, 109, 69}, true);
  }

  // What the window system's paint handler does.
  void PaintPass() {
    // The recorder is reset before the pass, so checks made afterwards see the calls of this pass
    // alone. The window system's own call list is left as it is.
    host.style.testRenderer.calls.clear();
    host.style.testRenderer.renders = 0;
    host.style.testRenderer.renderedPixels = 0;
    // The pending areas are collected first; PaintTree then renders what was collected.
    window->CollectPaintRegion(nullptr);
    window->PaintTree();
  }

  // Filters the recorded calls down to the rendered controls and keeps their order, so tests can
  // check which controls were painted, in which rectangle and in what sequence.
  std::vector<std::string> Renders() const {
    std::vector<std::string> renders;
    for (const std::string& call : host.style.testRenderer.calls)
      if (call.rfind("RenderControl", 0) == 0) renders.push_back(call);
    return renders;
  }

  // Counts over the whole life of the host, since PaintPass does not clear this list. Tests
  // therefore remember the count beforehand and compare the difference.
  int NativeInvalidations() const {
    int n = 0;
    for (const std::string& call : host.windowSystem.calls) n += call.rfind("InvalidateWindow", 0) == 0 ? 1 : 0;
    return n;
  }

  // Compares the window image with a PNG golden; EK_UPDATE_GOLDENS=1 writes it.
  void ExpectGolden(const char* name) {
    std::string path = std::string(EK_SOURCE_DIR) + "/tests/controls/golden/" + name;
    // The variable needs only to exist: even the value 0 rewrites the file. The new file is then
    // loaded and compared like any other golden.
    if (std::getenv("EK_UPDATE_GOLDENS") != nullptr) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      image.SavePngFile(EkString(path.c_str()));
    }
    EkBitmap golden;
    golden.LoadPngFile(EkString(path.c_str()));
    // A difference in size has to end the comparison here, because the loop below uses the pixel
    // count of the window image to index both bitmaps.
    ASSERT_EQ(golden.width, image.width);
    ASSERT_EQ(golden.height, image.height);
    int differing = 0;
    for (int64_t i = 0; i < image.PixelCount(); ++i) {
      const EkColor& p = image.Pixels()[i];
      const EkColor& g = golden.Pixels()[i];
      // The conditional applies to the whole chain of comparisons, so a pixel counts once however
      // many of its channels differ.
      differing += p.b != g.b || p.g != g.g || p.r != g.r || p.a != g.a ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << name;
  }

  // Members are destroyed in reverse order: the window goes first, then the drawer, the image it
  // points to and finally the host.
  EkTestControlHost host;
  EkBitmap image;
  EkDrawerToEkBitmap drawer;
  std::unique_ptr<EkWindow> window;
  // Plain pointers into the window's tree; the fixture does not delete them itself.
  EkControl* left = nullptr;
  EkControl* a = nullptr;
  EkControl* b = nullptr;
  EkControl* right = nullptr;
};

TEST_F(PaintTest, InvalidationThatCannotShowDoesNothing) {
  // No control takes the focus, whose change would repaint it.
  for (EkControl* c : {a, b}) c->SetFlag(EkControlFlag::tabStop, false);
  a->Invalidate();  // never shown
  EXPECT_TRUE(host.style.testRenderer.calls.empty());
  EXPECT_EQ(NativeInvalidations(), 0);
  window->ShowWindowTree();
  // The first realisation invalidates the whole window.
  EXPECT_EQ(NativeInvalidations(), 1);
  EXPECT_EQ(window->GetPendingRect(), (EkRect{0, 0, 119, 79}));
  // A right edge of -1 with inclusive coordinates makes the control 0 px wide, so it has no area
  // that could be marked.
  EkControl* zero = Place(left, "zero", {0, 0, -1, 9});
  window->RequestLayout();
  b->SetFlag(EkControlFlag::visible, false);
  host.style.testRenderer.calls.clear();
  int before = NativeInvalidations();
  // Here a is visible and on a shown window, so the flag on the window is the one thing that keeps
  // its call from marking anything.
  window->SetFlag(EkControlFlag::paintSuspended, true);
  a->Invalidate();
  window->SetFlag(EkControlFlag::paintSuspended, false);
  b->Invalidate();
  b->InvalidateRect({0, 0, 5, 5});
  zero->Invalidate();
  EXPECT_TRUE(host.style.testRenderer.calls.empty());
  EXPECT_EQ(NativeInvalidations(), before);
  EXPECT_FALSE(a->GetPendingFlag());
}

TEST_F(PaintTest, ACoveredAreaIsInvalidatedNativelyOnce) {
  window->ShowWindowTree();
  PaintPass();
  int before = NativeInvalidations();
  // The pass before this has emptied the pending area, so the first call reaches the window
  // system. The next two lie within what is already pending and add no further call.
  a->Invalidate();
  // Window coordinates of a's visible rectangle, exclusive right and bottom:
  // the panel's border moves its client origin by one.
  EXPECT_EQ(host.windowSystem.calls.back(), "InvalidateWindow(?,15,15,35,35,1)");
  a->Invalidate();
  a->InvalidateRect({2, 2, 5, 5});
  EXPECT_EQ(NativeInvalidations(), before + 1);
  // Painting clears the pending area, without which the smaller rectangle below would count as
  // covered already.
  PaintPass();
  // Clipping leaves 0,0 to 2,3 of the control. Its origin is 10 + 1 + 4 = 15 in the window, so the
  // exclusive edges are 15 + 3 = 18 and 15 + 4 = 19.
  a->InvalidateRect({-10, -10, 2, 3});  // clipped to the visible rectangle
  EXPECT_EQ(host.windowSystem.calls.back(), "InvalidateWindow(?,15,15,18,19,1)");
  EXPECT_EQ(NativeInvalidations(), before + 2);
}

TEST_F(PaintTest, ADirtyParentRepaintsTheChildrenItOverlaps) {
  window->ShowWindowTree();
  PaintPass();
  left->Invalidate();
  PaintPass();
  EXPECT_EQ(Renders(), (std::vector<std::string>{"RenderControl(w_left,0,0,59,49)", "RenderControl(w_left_a,0,0,19,19)",
                                                 "RenderControl(w_left_b,0,0,19,29)"}));
  // Part of the panel: only the child under it, in its own coordinates.
  left->InvalidateRect({10, 10, 20, 12});
  PaintPass();
  EXPECT_EQ(Renders(),
            (std::vector<std::string>{"RenderControl(w_left,10,10,20,12)", "RenderControl(w_left_a,5,5,15,7)"}));
  // Nothing pending: nothing painted.
  PaintPass();
  EXPECT_TRUE(Renders().empty());
}

TEST_F(PaintTest, SuspendedPaintingRepaintsWholeVisibleRectangles) {
  window->ShowWindowTree();
  PaintPass();
  window->SetFlag(EkControlFlag::paintSuspended, true);
  host.style.testRenderer.calls.clear();
  a->Invalidate();
  EXPECT_TRUE(host.style.testRenderer.calls.empty());
  // The flag is still set during this pass. All five controls are painted in full, including the
  // right panel, which nothing has invalidated.
  PaintPass();
  EXPECT_EQ(Renders(),
            (std::vector<std::string>{"RenderControl(w,0,0,119,79)", "RenderControl(w_left,0,0,59,49)",
                                      "RenderControl(w_left_a,0,0,19,19)", "RenderControl(w_left_b,0,0,19,29)",
                                      "RenderControl(w_right,0,0,29,59)"}));
}

TEST_F(PaintTest, OnPaintedRunsAfterTheSubtreeInConnectionOrder) {
  std::vector<std::string> log;
  Painted first(&log, "left 1"), second(&log, "left 2"), child(&log, "a"), top(&log, "w");
  left->OnPainted.Connect(&first, &Painted::OnPainted);
  left->OnPainted.Connect(&second, &Painted::OnPainted);
  a->OnPainted.Connect(&child, &Painted::OnPainted);
  window->OnPainted.Connect(&top, &Painted::OnPainted);
  window->ShowWindowTree();
  PaintPass();
  // Rendering goes from parent to child, but the notifications come back the other way: a before
  // its panel, and the window last.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "left 1", "left 2", "w"}));
}

TEST_F(PaintTest, MarkAllDirtyAndRedrawNow) {
  window->ShowWindowTree();
  PaintPass();
  window->MarkAllDirty();
  EXPECT_EQ(window->GetPendingRect(), (EkRect{0, 0, 119, 79}));
  int before = NativeInvalidations();
  PaintPass();
  EXPECT_EQ(Renders().size(), 5u);
  EXPECT_EQ(NativeInvalidations(), before);  // marking only
  // Nothing is pending after the pass, so this makes one native invalidation and then asks the
  // window system to update at once.
  b->RedrawNow();
  EXPECT_EQ(host.windowSystem.calls.back(), "UpdateSystemWindow(?)");
  EXPECT_EQ(NativeInvalidations(), before + 1);
}

TEST_F(PaintTest, GoldensOfAFullRepaintAndOneChild) {
  host.style.testRenderer.target = &drawer;
  window->ShowWindowTree();
  PaintPass();
  EXPECT_EQ(host.style.testRenderer.renders, 5);
  ExpectGolden("paint_nested_full.png");
  // One child changes its look: only its rectangle is rendered.
  a->SetControlType(6);
  PaintPass();
  EXPECT_EQ(host.style.testRenderer.renders, 1);
  EXPECT_EQ(host.style.testRenderer.renderedPixels, 400);
  // The golden covers the whole window, so it also shows that the pixels around the child have
  // survived from the first pass.
  ExpectGolden("paint_nested_child.png");
}

TEST_F(PaintTest, BackgroundBitmapReplacesTheFrame) {
  EkBitmap background(8, 4, false);
  background.SetAll(EkColor{0, 0, 255, 255});
  window->backgroundBitmap = &background;
  host.style.testRenderer.target = &drawer;
  window->ShowWindowTree();
  PaintPass();
  // The index is y * 120 + x. Pixel 7,2 is the last column of the 8 px bitmap; 8,2 lies just
  // outside it and left of the panel at 10, so it keeps the alpha of 0 from the fixture.
  EXPECT_EQ(image.Pixels()[2 * 120 + 7].r, 255);
  EXPECT_EQ(image.Pixels()[2 * 120 + 8].a, 0);  // nothing else painted by the window
  // The bitmap is local and is destroyed before the fixture's window, so the window must not keep
  // the pointer.
  window->backgroundBitmap = nullptr;
}

TEST_F(PaintTest, PassesHoldTheLockWhileWorkersChangeTheTree) {
  window->ShowWindowTree();
  host.style.testRenderer.recording = false;
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (int i = 0; !stop.load(); ++i) {
      EkControl* c;
      {
        // Creating the control and setting its visible rectangle happen under one exclusive lock,
        // so a pass holding the lock sees both or neither. The delete comes after the locker's
        // scope has ended.
        EkSyncLocker locker(window->GetLock(), EkSyncExclusive);
        c = Place(left, "tmp", {0, 0, 9, 9});
        c->visibleRect = {0, 0, 9, 9};
      }
      delete c;
    }
  });
  for (int pass = 0; pass < 300; ++pass) {
    left->Invalidate();
    window->CollectPaintRegion(nullptr);
    window->PaintTree();
  }
  stop = true;
  // The worker deletes its control before it looks at the flag again, so after the join no
  // temporary control is left and the count of two stands for a and b. Reading the list earlier
  // would race with the worker.
  worker.join();
  EXPECT_EQ(left->children.Count(), 2);
}

}  // namespace
