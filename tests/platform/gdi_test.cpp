// GDI wrappers: handle records, selection, failures and alpha-blend tiling.
#include "platform/ek_bitmap.h"
#include "platform/ek_gdi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the graphics calls; the named call fails.
struct Recorder {
  // The hook is global and holds a pointer to this object. Only one recorder can be active at a
  // time, and it must not be copied or moved.
  explicit Recorder(std::string failing = {}) {
    ekos::SetGdiCallHook([this, failing](const ekos::GdiCall& call) {
      // Stored before the verdict, so a call that is made to fail is in the list as well.
      calls.push_back(call);
      return call.name != failing;
    });
  }
  ~Recorder() { ekos::SetGdiCallHook(nullptr); }
  // Returns copies, which stay usable after calls is cleared.
  std::vector<ekos::GdiCall> Named(const std::string& name) const {
    std::vector<ekos::GdiCall> out;
    for (const auto& c : calls)
      if (c.name == name) out.push_back(c);
    return out;
  }
  std::vector<ekos::GdiCall> calls;
};

// Hands the exception back by value, so that text and code can be compared outside the handler. If
// nothing is thrown the test is marked as failed, and an empty exception lets it run on.
template <class Fn>
EkException Caught(Fn fn) {
  try {
    fn();
  } catch (const EkException& e) {
    return e;
  }
  ADD_FAILURE() << "no exception";
  return EkException("");
}

TEST(GdiWrappers, RectangleIsInclusiveAndRegionsTooTakeInclusiveCorners) {
  EkBitmap bitmap(12, 12, true);
  bitmap.SetAll(EkColor{9, 9, 9, 255});
  EkWin32DC dc(*bitmap.sysBitmap);
  // The pen is red, as EkColor lists blue first, and has alpha 0. The pixels must keep their alpha
  // of 255 all the same.
  EkWin32Pen pen(1, EkColor{0, 0, 255, 0});
  EkWin32Brush hollow;
  dc.Select(pen);
  dc.Select(hollow);
  dc.Rectangle(0, 0, 9, 9);
  // Everything is taken out of the context before it is destroyed, since GDI does not delete an
  // object that is still selected.
  dc.Deselect(hollow);
  dc.Deselect(pen);
  dc.Deselect(*bitmap.sysBitmap);
  int outlined = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      EkColor c = bitmap.Pixels()[y * 12 + x];
      bool edge = x <= 9 && y <= 9 && (x == 0 || y == 0 || x == 9 || y == 9);
      outlined += edge;
      ASSERT_EQ(c.r, edge ? 255 : 9) << x << "," << y;
      ASSERT_EQ(c.a, 255);
    }
  // Corners 0 and 9 are both drawn, so the outline is 10 x 10: four sides of 10 less the four
  // shared corners.
  EXPECT_EQ(outlined, 36);

  // With all corners at 0 the region still holds one pixel, because the far corner belongs to it.
  EkWin32Region one(0, 0, 0, 0, 1);
  ekos::RECT box;
  EXPECT_EQ(ekos::GetRgnBox(one.Handle(), &box), ekos::SIMPLEREGION);
  EXPECT_EQ(box.right - box.left, 1);
  EXPECT_EQ(box.bottom - box.top, 1);
}

TEST(GdiWrappers, DeviceContextOverSystemBitmapClipsToItsRectangle) {
  EkBitmap bitmap(10, 10, true);
  bitmap.SetAll(EkColor{0, 0, 0, 255});
  bitmap.SetClipRect({2, 2, 5, 5});
  EkWin32DC dc(*bitmap.sysBitmap);
  EkWin32Brush brush(EkColor{0, 255, 0, 255});
  dc.Select(brush);
  dc.Rectangle(0, 0, 9, 9);
  dc.Deselect(brush);
  dc.Deselect(*bitmap.sysBitmap);
  // One pixel inside the clip rectangle, then one before its first corner and one beyond its last.
  EXPECT_EQ(bitmap.Pixels()[3 * 10 + 3].g, 255);
  EXPECT_EQ(bitmap.Pixels()[1 * 10 + 1].g, 0);
  EXPECT_EQ(bitmap.Pixels()[6 * 10 + 6].g, 0);
}

TEST(GdiWrappers, SelectionFailuresAndRecords) {
  Recorder rec("Ellipse");
  EkWin32DC dc;
  dc.CreateForDesktop();
  EkWin32DC empty;
  EkException e = Caught([&] { dc.Select(empty); });
  EXPECT_EQ(e.Message(), EkString("Not initialized GDI object specified to select."));
  EXPECT_EQ(e.Code(), 0);
  // The missing handle is noticed before any system call. Code 0 marks such misuse, while 768
  // marks a call that the system refused.
  EXPECT_TRUE(rec.Named("SelectObject").empty());
  e = Caught([&] { dc.Deselect(empty); });
  EXPECT_EQ(e.Message(), EkString("Not initialized GDI object specified to select."));
  e = Caught([&] { dc.Ellipse(0, 0, 5, 5); });
  EXPECT_EQ(e.Message(), EkString("GDI operation error."));
  EXPECT_EQ(e.Code(), 768);

  void* hollowHandle;
  {
    EkWin32Brush hollow;
    // Kept only as a number to compare with, after the brush itself is gone.
    hollowHandle = hollow.Handle();
    dc.Deselect(hollow);  // never selected: nothing
    EkWin32Pen pen(1, EkColor{});
    // Two wrappers and one handle: the record's count drops with each destructor, and only the
    // last one deletes the pen.
    EkWin32Pen copy(pen);  // shares the record
    EXPECT_EQ(copy.record, pen.record);
    EXPECT_EQ(pen.record->references, 2);
  }
  EXPECT_TRUE(rec.Named("SelectObject").empty());
  auto deletes = rec.Named("DeleteObject");
  ASSERT_EQ(deletes.size(), 1u);  // the pen once, the hollow brush never
  EXPECT_NE(deletes[0].object, hollowHandle);

  // A failed selection reports the graphics failure.
  EkBitmap a(2, 2, true);
  EkWin32DC other;
  other.CreateForDesktop();
  other.Select(*a.sysBitmap);
  e = Caught([&] { dc.Select(*a.sysBitmap); });  // already in another context
  EXPECT_EQ(e.Code(), 768);
  other.Deselect(*a.sysBitmap);

  // A context over a system bitmap without a handle is not made.
  EkSysBitmap none(nullptr);
  // The failing constructor may have made a context by then, so the count must come back to this
  // number.
  const int64_t before = ekos::GdiObjectCount();
  e = Caught([&] { EkWin32DC over(none); });
  EXPECT_EQ(e.Message(), EkString("Not initialized GDI object specified to select."));
  EXPECT_EQ(ekos::GdiObjectCount(), before);
}

TEST(GdiWrappers, AlphaBlendSkipsEmptyDestinationsAndTilesBands) {
  EkBitmap src(10, 10, true), dst(40, 40, true);
  EkWin32DC s(*src.sysBitmap), d(*dst.sysBitmap);
  Recorder rec;
  // Right 4 lies before left 5. With inclusive edges that is width 0, and no call is made.
  d.AlphaBlend({5, 5, 4, 9}, s, {0, 0, 9, 9}, 255, 1);
  EXPECT_TRUE(rec.Named("AlphaBlend").empty());

  // Rows 0 to 24 are 25, so a source of 10 rows gives bands of 10, 10 and 5. The last band takes
  // only 5 source rows, so it is cut and not squeezed. Across, the 10 source columns are scaled to
  // 8.
  d.AlphaBlendTileV({0, 0, 7, 24}, s, {0, 0, 9, 9}, 200, 1);
  auto calls = rec.Named("AlphaBlend");
  ASSERT_EQ(calls.size(), 3u);
  // args: x, y, width, height, sx, sy, sw, sh, constant alpha, format
  EXPECT_EQ(calls[0].args, (std::vector<int64_t>{0, 0, 8, 10, 0, 0, 10, 10, 200, 1}));
  EXPECT_EQ(calls[1].args[1], 10);
  EXPECT_EQ(calls[2].args, (std::vector<int64_t>{0, 20, 8, 5, 0, 0, 10, 5, 200, 1}));

  rec.calls.clear();
  // 15 x 15 pixels need two tiles each way. The last one starts at (10, 10) and is cut to 5 x 5 on
  // both sides.
  d.AlphaBlendTile({0, 0, 14, 14}, s, {0, 0, 9, 9}, 255, 0);
  calls = rec.Named("AlphaBlend");
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[3].args, (std::vector<int64_t>{10, 10, 5, 5, 0, 0, 5, 5, 255, 0}));

  rec.calls.clear();
  // Columns 0 to 20 are 21 and source columns 2 to 4 are 3, which makes 7 tiles.
  d.AlphaBlendTileH({0, 0, 20, 3}, s, {2, 0, 4, 3}, 255, 0);
  EXPECT_EQ(rec.Named("AlphaBlend").size(), 7u);  // 3 columns at a time

  // An empty source draws nothing and returns.
  rec.calls.clear();
  // The source's bottom 4 lies above its top 5, so its height is 0. Tiling advances by the
  // source's size and would not end without a check for this.
  d.AlphaBlendTileV({0, 0, 7, 24}, s, {0, 5, 9, 4}, 255, 1);
  d.AlphaBlendTileH({0, 0, 7, 24}, s, {5, 0, 4, 9}, 255, 1);
  d.AlphaBlendTile({0, 0, 7, 24}, s, {0, 5, 9, 4}, 255, 1);
  EXPECT_TRUE(rec.Named("AlphaBlend").empty());
  d.Deselect(*dst.sysBitmap);
  s.Deselect(*src.sysBitmap);
}

TEST(GdiWrappers, CreationFailuresThrowTheirTexts) {
  const struct {
    const char* call;
    const char* text;
  } cases[] = {{"CreatePen", "Could not create system pen."},
               {"CreateSolidBrush", "Could not create solid brush."},
               {"GetStockObject", "Could not create hollow brush."},
               {"CreateEllipticRgn", "Could not create rectangular region."},
               {"CreateCompatibleDC", "Could not create device context compatible with desktop."},
               {"GetDC", "Could create device context for a window."}};
  for (const auto& k : cases) {
    // Made anew for each case, so the hook of one failure is gone before the next begins.
    Recorder rec(k.call);
    EkException e = Caught([&] {
      std::string c = k.call;
      // Runs only the wrapper that belongs to the failing call. The temporary ends with its
      // statement, so nothing is carried over to the next case.
      if (c == "CreatePen") EkWin32Pen(1, EkColor{}, 0);
      if (c == "CreateSolidBrush") EkWin32Brush(EkColor{});
      if (c == "GetStockObject") EkWin32Brush();
      if (c == "CreateEllipticRgn") EkWin32Region(0, 0, 4, 4, 0);
      if (c == "CreateCompatibleDC") EkWin32DC().CreateForDesktop();
      if (c == "GetDC") EkWin32DC().CreateForWindow(nullptr);
    });
    EXPECT_EQ(e.Message(), EkString(k.text)) << k.call;
  }
}

}  // namespace
