// Styles for the style suite: the pure slots answered trivially, and a small
// base style whose border and caption answers come from tables the test fills.
#pragma once

#include "raster/ek_style.h"
#include "styles/ek_base_style.h"

#include <array>

namespace styles_test {

// The painters and value geometry (slots 1, 31, 34-48), pure in every base.
template <class Base>
class PainterStubs : public Base {
 public:
  // Overwrites whatever the caller's record held with default values and hands the same record
  // back, so nothing from an earlier call survives.
  EkStyleInfo& GetInfo(EkStyleInfo& info) override { return info = EkStyleInfo{}; }
  void DrawFrame(EkWindowClient*, EkDrawer*) override {}
  void OffsetPressedContent(EkWindowClient*, EkRect&) override {}
  double PositionToValue(EkWindowClient*, int32_t) override { return 0; }
  // Clears the caller's rectangle to zeros, so a test never reads stale coordinates from it.
  EkRect& GetValueButtonRect(EkRect& rect, EkWindowClient*) override { return rect = {}; }
  // Results returned through references are still assigned in these stubs; a caller may pass
  // uninitialised variables and would otherwise read garbage.
  void GetRotatorCenter(EkWindowClient*, int32_t& x, int32_t& y) override { x = y = 0; }
  double PointToRotatorValue(EkWindowClient*, int32_t, int32_t) override { return 0; }
  void RotatorValueToDirection(EkWindowClient*, double, double& dx, double& dy) override { dx = dy = 0; }
  int32_t ScrollBarMouseEvent(EkWindowClient*, const EkSystemEvent&) override { return 0; }
  int32_t ScrollBarHitTest(EkWindowClient*, int32_t, int32_t, int32_t) override { return 0; }
  void DrawItemCheckBox(EkWindowClient*, EkDrawer*, uint8_t, const EkRect&) override {}
  void DrawSelector(EkWindowClient*, EkDrawer*, const EkRect&, uint8_t, bool) override {}
  void DrawTreeExpander(EkWindowClient*, EkDrawer*, const EkRect&, int32_t, int32_t, bool) override {}
  void DrawTreeLine(EkWindowClient*, EkDrawer*, int32_t, int32_t, int32_t, int32_t) override {}
  void DrawTabSetItem(EkWindowClient*, EkDrawer*, int32_t, int32_t, int32_t, int32_t, bool) override {}
  void DrawMenuBarItem(EkWindowClient*, EkDrawer*, int32_t, int32_t, int32_t, int32_t, bool, bool) override {}
  void DrawSplitterBar(EkWindowClient*, EkDrawer*, int32_t, int32_t, int32_t, int32_t, int32_t, bool) override {}
};

// A plain EkStyle with only its pure slots answered.
class PlainStyle : public PainterStubs<EkStyle> {
 public:
  void LoadResources(EkStream&) override {}
  void SaveResources(EkStream&) override {}
  // The resource getters answer null, so a test using this style has to expect no icon, bitmap,
  // font or cursor.
  EkBitmap* GetIcon(int32_t, EkWindowClient*, uint8_t) override { return nullptr; }
  EkBitmap* GetBitmap(int32_t, EkWindowClient*, uint8_t) override { return nullptr; }
  EkFont* GetFont(int32_t, EkWindowClient*, uint8_t) override { return nullptr; }
  EkCursor* GetCursor(int32_t, EkWindowClient*, uint8_t) override { return nullptr; }
  // Leaves the colour untouched, so the result is whatever the caller put into it beforehand.
  EkColor& GetColor(EkColor& color, int32_t, EkWindowClient*, uint8_t) override { return color; }
  int32_t GetMetric(int32_t) override { return 0; }
  void AdjustClientForCaption(EkWindowClient*, EkRect&) override {}
  // The frame takes no space, so adding and subtracting it both return the size unchanged and stay
  // inverse to each other.
  int32_t AddFrameSize(EkWindowClient*, bool, int32_t size) override { return size; }
  int32_t SubtractFrameSize(EkWindowClient*, bool, int32_t size) override { return size; }
  // Neither rectangle is written, so callers must initialise both before the call.
  void GetClientRects(EkWindowClient*, EkRect&, EkRect&) override {}
  bool IsPointInside(EkWindowClient*, int32_t, int32_t) override { return false; }
  bool IsPointInCaption(EkWindowClient*, int32_t, int32_t) override { return false; }
  void GetMinimalClientSize(EkWindowClient*, int32_t& w, int32_t& h) override { w = h = 0; }
  void GetDefaultSize(EkWindowClient*, int32_t& w, int32_t& h) override { w = h = 0; }
  void GetCaptionSize(EkWindowClient*, int32_t& w, int32_t& h) override { w = h = 0; }
  // Without frame or caption the control is exactly as large as its content: 40 by 12 in gives 40
  // by 12 out. The last argument has no influence.
  void SizeFromContent(EkWindowClient*, int32_t cw, int32_t ch, int32_t& w, int32_t& h, int32_t) override {
    w = cw;
    h = ch;
  }
  void PrepareControl(EkWindowClient*) override {}
  int32_t HandleControlEvent(EkWindowClient*, const EkSystemEvent&) override { return 0; }
  void ReleaseControl(EkWindowClient*) override {}
};

// A base style whose border sizes (by kind) and caption heights come from
// tables; caption heights grow by windowFrameExtra with the window frame.
class TableStyle : public PainterStubs<EkBaseStyle> {
 public:
  // Ignores the control type. The caption type indexes the table unchecked, so it must be 0 to 3.
  // With captionHeight[1] = 20 and windowFrameExtra = 3, caption type 1 gives 23 with the window
  // frame and 20 without.
  int32_t GetCaptionHeight(int32_t, int32_t captionType, bool windowFrame) override {
    return captionHeight[captionType] + (windowFrame ? windowFrameExtra : 0);
  }
  // A type outside the table gets a zero border instead of an out-of-range read. Every nonzero
  // kind shares the second row: with border[1][2] set to 4 by 3, type 2 and kind 5 give x = 4 and
  // y = 3.
  void GetBorderSize(int32_t type, int32_t kind, int32_t& x, int32_t& y) override {
    const EkSize size = type >= 0 && type < kControlTypes ? border[kind != 0 ? 1 : 0][type] : EkSize{};
    x = size.width;
    y = size.height;
  }

  // Indexed first by kind (zero or nonzero), then by control type. The braces zero all entries, so
  // a test fills in only the ones it needs.
  std::array<std::array<EkSize, kControlTypes>, 2> border{};
  std::array<int32_t, 4> captionHeight{};
  // Added on top of the table's height, so at 0 the window frame makes no difference to the
  // caption.
  int32_t windowFrameExtra = 0;
};

}  // namespace styles_test
