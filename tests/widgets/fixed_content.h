// Contents of a fixed measured size that paint a plain box, so that widget
// tests measure and draw without fonts.
#pragma once

#include "controls/ek_content.h"
#include "core/ek_enum_tables.h"
#include "raster/ek_drawer.h"

namespace EkTest {

// Paints one flat rectangle and answers size queries from two numbers fixed when it is built, so
// layouts can be worked out by hand. The width and height answers also serve as the minimums, and
// asking for one side at a given length of the other trades them at constant area. Box wraps a
// fresh painter in a content handle, ready to be put into a list item.
class BoxPainter : public EkContentPainter {
 public:
  BoxPainter(int32_t width, int32_t height, EkColor color, bool wraps)
      : width_(width), height_(height), color_(color), wraps_(wraps) {}

  EkContentPainter* Clone() const override { return new BoxPainter(*this); }
  void Draw(const EkContentHandle&, EkDrawer* drawer, const EkRect& r) override {
    drawer->FillRectangle(r.left, r.top, r.right, r.bottom, color_, EkColorOp::Copy);
  }
  void GetSize(const EkContentHandle&, EkDrawer*, int32_t& width, int32_t& height) override {
    width = width_;
    height = height_;
  }
  bool CanWrap(EkDrawer*) override { return wraps_; }
  // A wrapping box keeps its area.
  int32_t GetWidthForHeight(const EkContentHandle&, EkDrawer*, int32_t height) override {
    return height > 0 ? width_ * height_ / height : width_;
  }
  int32_t GetHeightForWidth(const EkContentHandle&, EkDrawer*, int32_t width, int32_t*) override {
    // Integer division rounds down: a 100 x 50 box asked at 110 wide gives 5000 / 110 = 45. A
    // width of zero or less falls back to the plain height instead of dividing.
    return width > 0 ? width_ * height_ / width : height_;
  }
  int32_t GetMinimumWidth(const EkContentHandle&, EkDrawer*) override { return width_; }
  int32_t GetMinimumHeight(const EkContentHandle&, EkDrawer*) override { return height_; }

 private:
  int32_t width_, height_;
  EkColor color_;
  bool wraps_;
};

inline EkContentHandle Box(int32_t width, int32_t height, EkColor color = {0, 0, 0, 255}, bool wraps = false) {
  EkContentHandle handle = EkContentHandle::Create();
  handle->SetPainter(new BoxPainter(width, height, color, wraps), true);
  return handle;
}

}  // namespace EkTest
