// The control back-buffer renderer over a tree of control doubles, the style
// double and a window-system double whose window surface is a bitmap drawer.
#include "window/ek_renderer_bitmap.h"

#include "platform/ek_bitmap.h"
#include "raster/ek_drawer_bitmap.h"
#include "tests/common/ek_control_double.h"
#include "tests/common/ek_golden.h"
#include "tests/common/ek_style_double.h"
#include "tests/common/ek_window_system_double.h"
#include "window/ek_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using EkTest::EkControlDouble;

bool Same(EkColor x, EkColor y) { return x.b == y.b && x.g == y.g && x.r == y.r && x.a == y.a; }

constexpr EkColor kBlack{0, 0, 0, 255};
constexpr uint32_t kKBCP = 'K' | 'B' << 8 | 'C' << 16 | static_cast<uint32_t>('P') << 24;

// The paint calls a control received.
std::vector<std::string> Paints(const EkControlDouble& c) {
  std::vector<std::string> paints;
  for (const std::string& call : c.calls)
    if (call.rfind("Paint", 0) == 0) paints.push_back(call);
  return paints;
}

bool HasBackBuffer(EkControlDouble& c) {
  return std::any_of(std::begin(c.properties.slots), std::end(c.properties.slots),
                     [](const EkSmallMapSlot& s) { return s.key == kKBCP; });
}

// A control double that paints through the functions given to it.
class PaintingControl : public EkControlDouble {
 public:
  using EkControlDouble::EkControlDouble;
  void PaintBackground(EkDrawer* drawer) override {
    EkControlDouble::PaintBackground(drawer);
    if (background) background(drawer);
  }
  void Paint(EkDrawer* drawer) override {
    EkControlDouble::Paint(drawer);
    if (content) content(drawer);
  }
  PaintingControl& Child(std::string childName, EkRect childRect) {
    children.push_back(std::make_unique<PaintingControl>(std::move(childName), childRect, this));
    return *static_cast<PaintingControl*>(children.back().get());
  }

  std::function<void(EkDrawer*)> background, content;
};

class RendererTest : public ::testing::Test {
 protected:
  RendererTest() {
    surface.SetAll(EkColor{0, 0, 0, 0});
    surfaceDrawer.bitmap = &surface;
    windows.drawer = &surfaceDrawer;
    renderer.SetOwner(&manager);
    root.style = &style;
    root.controlType = 2;
  }
  // The control double does not own its property entries: the buffers go here.
  ~RendererTest() override { Release(root); }
  void Release(EkControlDouble& c) {
    renderer.ReleaseControl(&c);
    for (auto& child : c.children) Release(*child);
  }

  EkBitmap surface{60, 40, true};
  EkDrawerToEkBitmap surfaceDrawer;
  EkTest::EkWindowSystemDouble& windows = *new EkTest::EkWindowSystemDouble;
  EkWindows manager{nullptr, nullptr, &windows};  // owns the window system
  EkTest::EkStyleDouble style;
  EkRenderer_EkBitmap renderer{false, true};
  PaintingControl root{"root", {0, 0, 59, 39}};
};

TEST_F(RendererTest, InvalidateRect) {
  PaintingControl& panel = root.Child("panel", {10, 10, 39, 29});
  PaintingControl& group = panel.Child("group", {4, 6, 19, 15});
  group.controlType = 0;
  PaintingControl& label = group.Child("label", {2, 1, 9, 5});
  label.controlType = 0;

  // Inside the pending rectangle: false, nothing marked.
  panel.pendingRect = {0, 0, 9, 9};
  EXPECT_FALSE(renderer.InvalidateRect(&panel, {2, 2, 5, 5}));
  EXPECT_FALSE(panel.pendingFlag);
  EXPECT_TRUE(renderer.InvalidateRect(&panel, {8, 8, 12, 11}));
  EXPECT_EQ(panel.pendingRect, (EkRect{0, 0, 12, 11}));
  EXPECT_TRUE(panel.pendingFlag);

  // Type 0: the control and, moved by (2 + 4, 1 + 6) and cut to its visible
  // part, the nearest ancestor with a buffer.
  panel.pendingRect = {0, 0, -1, -1};
  panel.visibleRect = EkRect{0, 0, 29, 9};
  EXPECT_TRUE(renderer.InvalidateRect(&label, {0, 0, 5, 4}));
  EXPECT_EQ(label.pendingRect, (EkRect{0, 0, 5, 4}));
  EXPECT_FALSE(group.pendingFlag);
  EXPECT_EQ(panel.pendingRect, (EkRect{6, 7, 11, 9}));
  EXPECT_TRUE(panel.pendingFlag);
  EXPECT_FALSE(root.pendingFlag);
}

TEST_F(RendererTest, BackBuffers) {
  PaintingControl& panel = root.Child("panel", {10, 10, 39, 29});
  EkBitmap* buffer = EkRenderer_EkBitmap::GetControlBitmap(&panel);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->width, 30);
  EXPECT_EQ(buffer->height, 20);
  for (int64_t i = 0; i < buffer->PixelCount(); ++i) ASSERT_TRUE(Same(buffer->Pixels()[i], kBlack));
  EXPECT_NE(buffer->sysBitmap, nullptr);
  // Following the size; the same object.
  panel.collapsed = true;
  panel.collapsedSize = {0, 8};
  EXPECT_EQ(EkRenderer_EkBitmap::GetControlBitmap(&panel), buffer);
  EXPECT_EQ(buffer->height, 8);

  // Release: the entry goes, a second release changes nothing, and an entry
  // probed past it stays reachable from its home slot.
  const uint32_t other = kKBCP ^ 0x10000000u;  // same home slot
  ASSERT_EQ(EkSmallMap16::HomeSlot(other), EkSmallMap16::HomeSlot(kKBCP));
  panel.properties.Insert(other, 0, 77);
  renderer.ReleaseControlBitmap(&panel);
  EXPECT_FALSE(HasBackBuffer(panel));
  EXPECT_EQ(panel.properties.slots[EkSmallMap16::HomeSlot(other)].key, other);
  renderer.ReleaseControl(&panel);
  EXPECT_EQ(panel.properties.slots[EkSmallMap16::HomeSlot(other)].second, 77);
}

TEST_F(RendererTest, RenderControl) {
  PaintingControl& panel = root.Child("panel", {10, 20, 39, 34});
  panel.content = [](EkDrawer* d) { d->FillRectangle(0, 0, 99, 99, EkColor{0, 0, 255, 255}, EkColorOp::Copy); };
  PaintingControl& empty = root.Child("empty", {0, 0, 9, 9});
  empty.controlType = 0;

  renderer.RenderControl(&empty, {0, 0, 9, 9});
  EXPECT_FALSE(HasBackBuffer(empty));
  EXPECT_TRUE(empty.calls.empty());

  // The painted rectangle, and only it, lands on the window's surface at the
  // control's absolute position.
  renderer.RenderControl(&panel, {2, 3, 5, 6});
  EXPECT_EQ(windows.calls.back(), "GetWindowDrawer(root)");
  int32_t red = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 60; ++x) {
      const bool inside = x >= 12 && x <= 15 && y >= 23 && y <= 26;
      red += inside && Same(surface.Pixels()[y * 60 + x], EkColor{0, 0, 255, 255}) ? 1 : 0;
      if (!inside) {
        ASSERT_TRUE(Same(surface.Pixels()[y * 60 + x], EkColor{0, 0, 0, 0})) << x << "," << y;
      }
    }
  EXPECT_EQ(red, 16);
  EXPECT_EQ(Paints(panel), (std::vector<std::string>{"PaintBackground", "Paint"}));
  // The clip rectangle is the whole buffer again.
  EXPECT_EQ(EkRenderer_EkBitmap::FindControlBitmap(&panel)->clip, (EkRect{0, 0, 29, 14}));

  // Collapsed: background only.
  panel.calls.clear();
  panel.collapsed = true;
  renderer.RenderControl(&panel, {0, 0, 29, 14});
  EXPECT_EQ(Paints(panel), (std::vector<std::string>{"PaintBackground"}));

  // Without a windows manager as owner the painting stays in the back buffer.
  EkRenderer_EkBitmap ownerless{false, true};
  const size_t asked = windows.calls.size();
  panel.collapsed = false;
  surface.SetAll(EkColor{0, 0, 0, 0});
  ownerless.RenderControl(&panel, {0, 0, 29, 14});
  EXPECT_EQ(windows.calls.size(), asked);
  EXPECT_TRUE(Same(surface.Pixels()[25 * 60 + 20], EkColor{0, 0, 0, 0}));
  EXPECT_TRUE(Same(EkRenderer_EkBitmap::FindControlBitmap(&panel)->Pixels()[5 * 30 + 10], EkColor{0, 0, 255, 255}));
}

// A window whose frame has see-through pixels (a translucent rounded fill)
// looks the same at every paint, whole or in part: each starts from black,
// not from what the last one left.
TEST_F(RendererTest, AWindowLooksTheSameAtEveryPaint) {
  root.background = [](EkDrawer* d) {
    d->FillRoundRectangle(0, 0, 59, 39, 9, EkColor{90, 140, 220, 160}, EkColorOp::Alphablend);
  };
  renderer.RenderControl(&root, {0, 0, 59, 39});
  const EkBitmap first(surface);
  ASSERT_FALSE(Same(first.Pixels()[20 * 60 + 30], kBlack));
  for (const EkRect r : {EkRect{0, 0, 59, 39}, EkRect{0, 0, 59, 39}, EkRect{0, 0, 20, 12}, EkRect{30, 20, 59, 39}}) {
    renderer.RenderControl(&root, r);
    for (int64_t i = 0; i < surface.PixelCount(); ++i)
      ASSERT_TRUE(Same(surface.Pixels()[i], first.Pixels()[i]))
          << "pixel " << i % 60 << "," << i / 60 << " after painting " << r.left << "," << r.top;
  }
}

// A window, a translucent panel over it and a disc in the panel, each painted
// into its own buffer from its ancestor's pixels and copied to the surface.
TEST_F(RendererTest, GoldenTreeOfThreeControls) {
  root.background = [](EkDrawer* d) {
    d->FillRectangleGradient(0, 0, 59, 39, EkColor{200, 40, 40, 255}, EkColor{40, 40, 200, 255}, 1, EkColorOp::Copy);
  };
  PaintingControl& panel = root.Child("panel", {8, 6, 51, 33});
  panel.background = [](EkDrawer* d) {
    d->FillRoundRectangle(0, 0, 43, 27, 6, EkColor{255, 255, 255, 96}, EkColorOp::Alphablend);
  };
  PaintingControl& disc = panel.Child("disc", {12, 4, 31, 23});
  disc.content = [](EkDrawer* d) {
    d->FillCircle(10, 10, 8, EkColor{20, 160, 240, 255}, EkColorOp::Alphablend);
    d->Circle(10, 10, 8, EkColor{0, 0, 0, 255}, EkColorOp::Alphablend);
  };
  renderer.RenderControl(&root, {0, 0, 59, 39});
  renderer.RenderControl(&panel, {0, 0, 43, 27});
  renderer.RenderControl(&disc, {0, 0, 19, 19});
  EXPECT_TRUE(EkTest::MatchesGolden(surface, "renderer_tree"));
}

}  // namespace
