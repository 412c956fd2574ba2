// The offset view and the clip scope, over a target that records what arrives.
#include "raster/ek_drawer.h"

#include "core/ek_enum_tables.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Stands in for a real drawer beneath an offset view and keeps the last arguments it received,
// already in target coordinates. Its clip is a real stored value, so a clip set through the view
// can be read back shifted by (10, 20). The tests compare what the view was given with what
// arrived here, and the count of SetClipRect calls shows how often the clip was written.
struct Target : EkDrawer {
  EkRect clip{0, 0, 99, 49};
  int32_t setClipCalls = 0;
  EkRect lastRect{};
  int32_t lastOp = -1;
  // Only the address is of interest, to tell a forwarded list from a copy. A shifted list may be
  // gone after the call, so its points are read from lastPoints.
  const EkList<EkPoint>* lastList = nullptr;
  EkList<EkPoint> lastPoints;

  int32_t GetWidth() override { return 100; }
  int32_t GetHeight() override { return 50; }
  EkRect GetClipRect() override { return clip; }
  void SetClipRect(const EkRect& r) override {
    clip = r;
    ++setClipCalls;
  }
  void AlignedTextOut(EkFont*, int32_t left, int32_t top, int32_t right, int32_t bottom, const EkString&, int32_t,
                      EkColor, int32_t op) override {
    lastRect = EkRect{left, top, right, bottom};
    lastOp = op;
  }
  void FillRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, EkColor, int32_t op) override {
    lastRect = EkRect{left, top, right, bottom};
    lastOp = op;
  }
  void PolyLine(const EkList<EkPoint>& points, EkColor, int32_t op) override {
    lastList = &points;
    lastPoints = points;
    lastOp = op;
  }
};

TEST(OffsetView, SizeClipAndShiftedSlots) {
  Target target;
  EkDrawer view(&target, 10, 20);
  EXPECT_EQ(view.GetWidth(), 90);
  EXPECT_EQ(view.GetHeight(), 30);
  // The target's clip 0..99 by 0..49 moves by (-10, -20), so the part left of and above the view
  // has negative coordinates.
  EXPECT_EQ(view.GetClipRect(), (EkRect{-10, -20, 89, 29}));
  // An explicit size replaces the 100 - 10 = 90 that is otherwise left over.
  EXPECT_EQ(EkDrawer(&target, 10, 20, 7, 8).GetWidth(), 7);

  view.SetClipRect(EkRect{0, 0, 5, 5});
  EXPECT_EQ(target.clip, (EkRect{10, 20, 15, 25}));

  view.AlignedTextOut(nullptr, 1, 2, 3, 4, EkString(), 0, EkColor{}, EkColorOp::Copy);
  // Text passed as Copy reaches the target as Alphablend, whereas the fill below keeps Copy.
  EXPECT_EQ(target.lastOp, EkColorOp::Alphablend);
  EXPECT_EQ(target.lastRect, (EkRect{11, 22, 13, 24}));

  view.FillRectangle(0, 0, 1, 1, EkColor{}, EkColorOp::Copy);
  EXPECT_EQ(target.lastOp, EkColorOp::Copy);
  EXPECT_EQ(target.lastRect, (EkRect{10, 20, 11, 21}));
}

TEST(OffsetView, PointListsCopiedOnlyWhenShifted) {
  Target target;
  EkList<EkPoint> points;
  points.Add(EkPoint{1, 2});
  points.Add(EkPoint{3, 4});
  EkDrawer(&target, 0, 0).PolyLine(points, EkColor{}, 1);
  // With a zero offset the caller's own list is handed on without a copy.
  EXPECT_EQ(target.lastList, &points);
  EkDrawer(&target, 10, 20).PolyLine(points, EkColor{}, 1);
  EXPECT_NE(target.lastList, &points);
  ASSERT_EQ(target.lastPoints.Count(), 2);
  EXPECT_EQ(target.lastPoints[1], (EkPoint{13, 24}));
  // The shift happens in the copy, so the caller's points keep their values.
  EXPECT_EQ(points[1], (EkPoint{3, 4}));
}

TEST(DrawerClip, RestoredOnNormalExitAndOnException) {
  Target target;
  EkDrawer view(&target, 10, 20);
  {
    EkDrawerClip scope(&view);
    view.SetClipRect(EkRect{0, 0, 5, 5});
  }
  // The scope saved the clip in view coordinates, (-10, -20, 89, 29), and setting it through the
  // view shifts it back to the original.
  EXPECT_EQ(target.clip, (EkRect{0, 0, 99, 49}));
  EXPECT_THROW(
      {
        EkDrawerClip scope(&view);
        view.SetClipRect(EkRect{1, 1, 2, 2});
        EXPECT_EQ(target.clip, (EkRect{11, 21, 12, 22}));
        throw std::runtime_error("paint failed");
      },
      std::runtime_error);
  EXPECT_EQ(target.clip, (EkRect{0, 0, 99, 49}));
  // Two scopes with one set and one restore each make 4, so the scope's constructor writes no
  // clip.
  EXPECT_EQ(target.setClipCalls, 4);
}

}  // namespace
