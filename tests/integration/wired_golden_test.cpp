// The back-buffer renderer on the real window layer: a window of nested
// panels is painted through each control's back buffer onto the window's
// screen surface, read back and compared pixel for pixel with PNG fixtures.
#include "tests/common/ek_golden.h"
#include "tests/integration/wired_fixture.h"
#include "window/ek_renderer_bitmap.h"

#include <cstring>

namespace EkTest {
namespace {

// Counts what the renderer paints: the calls and the area of their rectangles.
class CountingRenderer : public EkRenderer_EkBitmap {
 public:
  CountingRenderer() : EkRenderer_EkBitmap(false, true) {}
  void RenderControl(EkWindowClient* control, const EkRect& rect) override {
    ++renders;
    renderedPixels += int64_t{rect.right - rect.left + 1} * (rect.bottom - rect.top + 1);
    EkRenderer_EkBitmap::RenderControl(control, rect);
  }
  int32_t renders = 0;
  int64_t renderedPixels = 0;
};

class WiredGoldenTest : public WiredFixture {
 protected:
  void SetUp() override {
    WiredFixture::SetUp();
    // As the style that makes the renderer does: owned by the style's side,
    // its owner is the windows manager the style belongs to.
    backBuffers.SetOwner(windows);
    style->backBufferRenderer = &backBuffers;
  }

  void ResetCounts() {
    backBuffers.renders = 0;
    backBuffers.renderedPixels = 0;
  }

  CountingRenderer backBuffers;
};

bool SameOutside(const EkBitmap& x, const EkBitmap& y, const EkRect& inside) {
  for (int32_t row = 0; row < x.height; ++row)
    for (int32_t col = 0; col < x.width; ++col) {
      if (col >= inside.left && col <= inside.right && row >= inside.top && row <= inside.bottom) continue;
      const size_t i = static_cast<size_t>(row) * x.width + col;
      if (std::memcmp(&x.Pixels()[i], &y.Pixels()[i], 4) != 0) return false;
    }
  return true;
}

TEST_F(WiredGoldenTest, NestedPanelsFullRepaintAndOneChildGolden) {
  const FrozenTimedLooks frozen;  // the shots see no timer run
  auto window = MakePanelWindow("w");
  window->ShowWindowTree();
  Drain();
  ekos::Handle hwnd = Hwnd(window.get());
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(backBuffers.renders, 5);  // the window, two panels, two controls
  const EkBitmap full = Screen(hwnd);
  EXPECT_TRUE(MatchesGolden(full, "wired_panels"));

  // A child invalidated without a change: its rectangle alone is painted
  // again, from its panel's buffer, and the screen stays as it was.
  ResetCounts();
  a->Invalidate();
  Drain();
  EXPECT_EQ(backBuffers.renders, 1);
  EXPECT_EQ(backBuffers.renderedPixels, 400);
  EXPECT_TRUE(MatchesGolden(Screen(hwnd), "wired_panels"));

  // The child takes another look: only its rectangle changes on the screen.
  ResetCounts();
  a->SetControlType(6);
  Drain();
  EXPECT_EQ(backBuffers.renders, 1);
  EXPECT_EQ(backBuffers.renderedPixels, 400);
  const EkBitmap changed = Screen(hwnd);
  EXPECT_TRUE(MatchesGolden(changed, "wired_panels_child"));
  const EkPoint at = a->GetAbsolutePosition();
  EXPECT_TRUE(SameOutside(full, changed, {at.x, at.y, at.x + 19, at.y + 19}));
}

}  // namespace
}  // namespace EkTest
