// The sizing passes: minimal and preferred sizes, plastic candidates, trailing
// spacing, arrangement of collapsed children, ApplySize and the realisation steps.
#include "controls/ek_control.h"
#include "controls/ek_layout.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using EkTest::EkTestControlHost;

// A plastic control whose content area is fixed: the other length is area / length.
class AreaControl : public EkControl {
 public:
  AreaControl(EkControl* parent, const char* id, int32_t area, int32_t contentWidth = 0)
      : EkControl(parent, id), area(area), contentWidth(contentWidth) {
    // Set here so that every AreaControl starts out plastic; the AdaptPlasticSize test switches it
    // off again for one of its runs.
    SetFlag(EkControlFlag::plastic, true);
  }
  // The axis is ignored because a fixed area gives the same answer both ways: 1200 at length 10
  // gives 120, at length 100 gives 12. The division rounds down, and a length of 0 or less gives 0
  // instead of dividing by zero.
  int32_t ComputePlasticSize(int32_t, int32_t length) override { return length > 0 ? area / length : 0; }
  // Reports only a narrowest width. The height stays 0 because it follows from the width through
  // ComputePlasticSize.
  void GetContentMinimalSize(int32_t& width, int32_t& height) override {
    width = contentWidth;
    height = 0;
  }
  int32_t area;
  int32_t contentWidth;
};

// A control that can use more room along both axes.
class StretchControl : public EkControl {
 public:
  using EkControl::EkControl;
  // One bit per axis, so 3 names both; the window test relies on this to see resizableX and
  // resizableY set together.
  void GetLayoutDrivenAxes(uint8_t& bits) override { bits = 3; }
};

// A child of a fixed minimal client size that takes no share.
EkControl* Fixed(EkControl* parent, const char* id, int32_t w, int32_t h) {
  // The child belongs to no layout until the caller adds it, which lets the strip test use one
  // both in a strip and as a free child.
  auto* c = new EkControl(parent, id);
  c->minClientSize = {w, h};
  c->layoutRatio = {0, 0};
  return c;
}

std::string Text(EkSize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

class SizingTest : public ::testing::Test {
 protected:
  // The spacing behind the odd 4 in the expected sizes, as in 50 + 4 = 54 or 30 + 4 + 30 = 64.
  SizingTest() { host.style.metrics[0] = 4; }
  EkTestControlHost host;
};

TEST_F(SizingTest, WindowKeepsItsMinimumUnlessAChildDrivesItsAxes) {
  struct Case {
    bool stretch;
    EkSize asked;
    const char* size;
    bool resizable;
  };
  for (const Case& tc : std::vector<Case>{{false, {300, 200}, "54x20", false},
                                          {false, {10, 10}, "54x20", false},
                                          {true, {300, 200}, "300x200", true},
                                          {true, {10, 10}, "54x20", true}}) {
    // A fresh window for each case, so flags and sizes set by one realisation cannot reach the
    // next.
    EkControl window(nullptr, "w");
    window.sizex = tc.asked.width;
    window.sizey = tc.asked.height;
    auto* layout = new EkLayoutVertical(&window);
    EkControl* child = tc.stretch ? new StretchControl(&window, "c") : new EkControl(&window, "c");
    child->minClientSize = {50, 20};
    if (!tc.stretch) child->layoutRatio = {0, 0};
    layout->Add(child);
    window.RealizeLayout();
    EXPECT_EQ(Text(window.minimalSize), "54x20");  // the column and its spacing
    // Without a stretching child the asked size is dropped in both directions; with one, 300 x 200
    // is kept but 10 x 10 is raised to the minimum.
    EXPECT_EQ(Text(window.GetSize()), tc.size) << tc.stretch << " " << Text(tc.asked);
    EXPECT_EQ(window.GetFlag(EkControlFlag::resizableX), tc.resizable);
    EXPECT_EQ(window.GetFlag(EkControlFlag::resizableY), tc.resizable);
    EXPECT_TRUE(window.GetFlag(EkControlFlag::windowRealized));
    // The stretching child fills the whole window, spacing included, so at the minimum it is 54
    // wide, while the fixed child stays at 50.
    EXPECT_EQ(Text(child->GetSize()), tc.stretch ? std::string(tc.size) : "50x20");
  }
}

TEST_F(SizingTest, PlasticClientTakesTheCheaperCandidateAndTheWidthFirstOnATie) {
  struct Case {
    EkSize minClient;
    const char* outer;
  };
  // Area 1200, client minimum 10 x 10: A gives the height first, B the width first.
  for (const Case& tc : std::vector<Case>{{{0, 0}, "10x120"}, {{0, 100}, "12x100"}, {{100, 0}, "100x12"}}) {
    EkControl owner(nullptr, "o");
    owner.minClientSize = tc.minClient;
    auto* client = new AreaControl(&owner, "p", 1200);
    // Given directly because this client's content reports 0 x 0, and a length of 0 would make
    // ComputePlasticSize answer 0.
    client->minimalSize = {10, 10};
    owner.SetClientControl(client);
    owner.ComputeSize();
    // Each expected size covers 1200, so area alone does not separate them. An owner minimum of
    // 100 on one axis leaves 1200 / 100 = 12 for the other; with no minimum the width stays 10 and
    // the height becomes 120.
    EXPECT_EQ(Text(owner.minimalSize), tc.outer) << Text(tc.minClient);
  }
}

TEST_F(SizingTest, TrailingSpacingGoesOnlyWhenStripsAreAllThereIs) {
  struct Case {
    int what;  // 0 strips only, 1 with a client control, 2 with a free child
    const char* inner;
  };
  for (const Case& tc : std::vector<Case>{{0, "50x20"}, {1, "50x24"}, {2, "50x29"}}) {
    EkControl owner(nullptr, "o");
    auto* top = new EkLayoutTop(&owner);
    top->Add(Fixed(&owner, "a", 50, 20));
    // The client adds no height of its own, but its presence keeps the strip's spacing: 20 + 4 =
    // 24.
    if (tc.what == 1) owner.SetClientControl(new EkControl(&owner, "client"));
    if (tc.what == 2) {
      // Its minimal client size is 0 x 0, so the extra height can come only from sizey: 20 + 4 + 5
      // = 29. Its width of 10 disappears inside the strip's 50.
      EkControl* free = Fixed(&owner, "free", 0, 0);
      free->sizex = 10;
      free->sizey = 5;
      free->SetFlag(EkControlFlag::styleDefaultSize, false);
    }
    owner.UpdateMinimalSizes();
    EXPECT_EQ(Text(owner.minimalSize), tc.inner) << tc.what;
  }
}

TEST_F(SizingTest, CollapsedChildKeepsItsWidthAndTakesTheCaptionHeight) {
  host.style.captionSize = {0, 18};
  EkControl owner(nullptr, "o");
  owner.sizex = 200;
  owner.sizey = 100;
  auto* top = new EkLayoutTop(&owner);
  auto* child = new EkControl(&owner, "c");
  child->captionType = 1;
  child->sizex = 80;
  child->sizey = 50;
  child->layoutRatio = {0, 0};
  child->SetFlag(EkControlFlag::collapsed, true);
  top->Add(child);
  owner.ArrangeChildren();
  EXPECT_EQ(Text(child->collapsedSize), "0x18");
  // The collapsed width of 0 means the child's own 80 stays in force; only the height of 50 gives
  // way to the caption's 18.
  EXPECT_EQ(Text(child->GetEffectiveSize()), "80x18");
  EXPECT_EQ(child->posy, 0);
  // The client area starts below the collapsed height plus spacing, 18 + 4, not below the full 50.
  EXPECT_EQ(owner.clientRect.top, 22);
}

TEST_F(SizingTest, VisibleRectangleIsClippedToTheParent) {
  EkControl window(nullptr, "w");
  window.sizex = 100;
  window.sizey = 60;
  auto* free = new EkControl(&window, "free");
  free->posx = 90;
  free->posy = 50;
  free->sizex = free->sizey = 20;
  window.RearrangeTree();
  // Rectangles include their last pixel, so a width of 100 ends at 99.
  EXPECT_EQ(window.visibleRect.right, 99);
  EXPECT_EQ(window.visibleRect.bottom, 59);
  EkRect r = free->visibleRect;
  // In the child's own coordinates: it would reach 109 and 69 in the window, is cut at 99 and 59,
  // and so ends at 99 - 90 = 9 and 59 - 50 = 9.
  EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{0, 0, 9, 9}));
  EXPECT_TRUE(free->GetFlag(EkControlFlag::styleResources));
}

TEST_F(SizingTest, ApplySizeWithTheCurrentSizeDoesNothing) {
  EkControl window(nullptr, "w");
  window.sizex = 100;
  window.sizey = 60;
  auto* layout = new EkLayoutVertical(&window);
  EkControl* child = new EkControl(&window, "c");
  layout->Add(child);
  window.RealizeLayout();
  EkSize before = child->GetSize();
  // Realisation has already recorded calls, so both logs are emptied to leave only what ApplySize
  // causes.
  host.style.calls.clear();
  host.style.testRenderer.calls.clear();
  child->ApplySize(before.width, before.height);
  EXPECT_TRUE(host.style.calls.empty());
  EXPECT_TRUE(host.style.testRenderer.calls.empty());

  // A new size re-arranges the parent's subtree and invalidates the parent.
  child->ApplySize(before.width - 1, before.height);
  EXPECT_EQ(host.style.calls.front(), "PrepareControl(w)");
  EXPECT_EQ(Text(child->GetSize()), Text(before));  // the layout puts it back into its slot
  EXPECT_FALSE(host.style.testRenderer.calls.empty());
}

TEST_F(SizingTest, AdaptPlasticSizeLeavesThePlasticFlagAsItWas) {
  // Both starting values are tried, since a pass that simply left the flag on, or off, would
  // satisfy one of them.
  for (bool plastic : {true, false}) {
    EkControl window(nullptr, "w");
    auto* c = new AreaControl(&window, "p", 100000, 100);
    c->SetFlag(EkControlFlag::plastic, plastic);
    int32_t w = 0, h = 0;
    c->AdaptPlasticSize(w, h);
    EXPECT_EQ(c->GetFlag(EkControlFlag::plastic), plastic);
    // The result is a wrap of the content, wider than its narrowest form.
    EXPECT_GT(w, 100);
    // The height is rounded down, so w * h may fall short of the area by less than w; one more row
    // must cover it. At w = 300, h is 333: 99900 is short, 300 * 334 = 100200 is enough. The
    // product is taken in 64 bits to avoid overflow.
    EXPECT_GE(int64_t{w} * (h + 1), 100000);
  }
}

TEST_F(SizingTest, PreferredSizePassGrowsToTheLayoutsAndStoresTheMinimum) {
  EkControl owner(nullptr, "o");
  owner.sizex = 10;
  owner.sizey = 100;
  auto* row = new EkLayoutHorizontal(&owner);
  for (const char* id : {"a", "b"}) {
    auto* c = new EkControl(&owner, id);
    // Only sizex and sizey are set, with no minClientSize, so the owner's minimum here comes from
    // the children's preferred sizes.
    c->sizex = 30;
    c->sizey = 20;
    c->layoutRatio = {0, 0};
    row->Add(c);
  }
  owner.ComputeSize();
  // 30 + 4 + 30 wide, one row of 20 plus the strip's spacing.
  EXPECT_EQ(Text(owner.minimalSize), "64x24");
  // Only the width grows, from 10 to the needed 64; the height of 100 already exceeds 24 and is
  // kept.
  EXPECT_EQ(Text(owner.GetSize()), "64x100");
}

}  // namespace
