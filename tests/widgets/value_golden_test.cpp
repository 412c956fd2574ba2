// Goldens of the value controls and the tab set through the test style: flat
// frames, the tracker's value band, tabs in flat colours and block-glyph text.
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "raster/ek_drawer.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "tests/widgets/fixed_content.h"
#include "values/ek_value_number.h"
#include "widgets/ek_button.h"
#include "widgets/ek_tab_set.h"
#include "widgets/ek_value_controls.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using EkTest::Place;

// A drawer that keeps the state it is given, so that hover shows.
class StateDrawer : public EkTest::EkFixedStyleDrawer {
 public:
  using EkFixedStyleDrawer::EkFixedStyleDrawer;
  // The state lives in a plain member, so a bit set while a control is painted is still there when
  // HoverBox asks for it. It starts at 1, without the hover bit 4.
  uint8_t GetState() override { return state; }
  void SetState(uint8_t s) override { state = s; }
  uint8_t state = 1;
};

// A box that lightens while the drawer's state has the hover bit.
class HoverBox : public EkTest::BoxPainter {
 public:
  // The colour is kept here as well as passed to the base, because Draw picks between it and
  // yellow on each call.
  explicit HoverBox(EkColor color) : BoxPainter(10, 10, color, false), color_(color) {}
  EkContentPainter* Clone() const override { return new HoverBox(*this); }
  void Draw(const EkContentHandle&, EkDrawer* drawer, const EkRect& r) override {
    EkColor c = color_;
    // Only bit 4 is tested, so the other bits of the state leave the box in its own colour.
    if ((drawer->GetState() & 4) != 0) c = EkColor{0xFF, 0xFF, 0x00, 0xFF};
    drawer->FillRectangle(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2, c, EkColorOp::Copy);
  }

 private:
  EkColor color_;
};

// Each test builds its window as a local, which is destroyed before the fixture's members. The
// canvas holds pointers to the font and the arrow, so both are declared before it and outlive it.
class WidgetGolden : public ::testing::Test {
 protected:
  WidgetGolden() {
    host.style.paintFrames = true;
    host.style.valueBorder = 2;
    host.style.typeFrameBorder[EkControlType::Tracker] = 1;
    host.style.typeFrameColor[EkControlType::Tracker] = EkColor{0xE8, 0xE8, 0xE8, 0xFF};
    // Each control type gets a frame colour of its own, so a frame drawn for the wrong type shows
    // up in the picture.
    host.style.typeFrameColor[EkControlType::Switcher] = EkColor{0xD0, 0xF0, 0xD0, 0xFF};
    host.style.typeFrameColor[EkControlType::Rotator] = EkColor{0xF0, 0xD0, 0xD0, 0xFF};
    host.style.typeFrameColor[EkControlType::NoBackground] = EkColor{0x90, 0x90, 0x90, 0xFF};
    host.style.typeFrameColor[kEkControlTypeDefault] = EkColor{0xFF, 0xFF, 0xFF, 0xFF};
    canvas.fonts.fill(&font);
    canvas.colors[EkStdColor::Text] = EkColor{0x00, 0x00, 0x00, 0xFF};
    // The switcher's buttons show their arrows.
    arrow.CreateSystemBitmap(6, 8, true);
    // The corners are inclusive: 0..5 by 0..7 covers the whole 6 x 8 bitmap, leaving no pixel
    // unset.
    EkDrawerToEkBitmap::FillRectangleCopy(arrow, 0, 0, 5, 7, EkColor{0x40, 0x40, 0x40, 0xFF});
    canvas.icons[EkStdIcon::Left] = &arrow;
    canvas.icons[EkStdIcon::Right] = &arrow;
  }
  // Paints the window and everything shown in it, parents first.
  void Render(EkControl* control) {
    // A hidden control ends the walk here, before its children, so its whole subtree stays out of
    // the picture.
    if (!control->GetFlag(EkControlFlag::visible)) return;
    host.style.testRenderer.target = &canvas;
    EkSize size = control->GetEffectiveSize();
    // Rectangles include their right and bottom edges, so the 120 x 90 window is painted as
    // (0,0)-(119,89).
    host.style.testRenderer.RenderControl(control, {0, 0, size.width - 1, size.height - 1});
    // Children follow in list order, so a later sibling paints over an earlier one where they
    // overlap.
    for (EkControl* child : control->children) Render(child);
  }
  static EkValueDouble* Num(double* variable) { return new EkValueDouble(EkValueRef<double>(variable), 0, 100); }

  EkTest::EkTestControlHost host;
  EkTest::EkFontDouble font{3, 6};
  EkBitmap arrow;
  StateDrawer canvas{120, 90};
};

TEST_F(WidgetGolden, TrackerStates) {
  auto window = EkTest::MakeTestWindow("w", 120, 90);
  double values[] = {0, 50, 100, 30, 80};
  // Rows are 16 pixels high and 20 apart: 4..19, 24..39 and 44..59, at the values 0, 50 and 100.
  // The interval from 30 to 80 takes the fourth row, 64..79.
  for (int i = 0; i < 3; ++i)
    Place<EkTracker>(window.get(), "t", {4, 4 + 20 * i, 115, 19 + 20 * i}, Num(&values[i]), true);
  Place<EkTracker>(window.get(), "i", {4, 64, 115, 79}, Num(&values[3]), true, Num(&values[4]), true);
  window->ShowWindowTree();
  Render(window.get());
  EXPECT_TRUE(EkTest::MatchesGolden(canvas.target, "tracker_states"));
}

TEST_F(WidgetGolden, SwitcherAndKnob) {
  auto window = EkTest::MakeTestWindow("w", 120, 90);
  double level = 25, pan = 75;
  auto* sw = Place<EkSwitcher>(window.get(), "s", {4, 4, 115, 23}, Num(&level), true);
  for (EkRepeaterButton* button : {sw->downButton, sw->upButton}) {
    button->sizex = 14;
    button->sizey = 20;
  }
  Place<EkRotator>(window.get(), "k", {40, 34, 79, 73}, Num(&pan), true);
  window->ShowWindowTree();
  Render(window.get());
  EXPECT_TRUE(EkTest::MatchesGolden(canvas.target, "switcher_rotator"));
}

TEST_F(WidgetGolden, TabSetHover) {
  host.style.metrics[EkStdSize::TabSetLeftSize] = 4;
  host.style.metrics[EkStdSize::TabSetRightSize] = 4;
  host.style.metrics[EkStdSize::TabSetOverlapSize] = 2;
  auto window = EkTest::MakeTestWindow("w", 120, 90);
  auto* tabs = Place<EkTabSet>(window.get(), "tabs", {0, 0, 119, 19}, true);
  const EkColor colors[] = {{0xC0, 0x00, 0x00, 0xFF}, {0x00, 0xA0, 0x00, 0xFF}, {0x00, 0x00, 0xC0, 0xFF}};
  for (const EkColor& c : colors) {
    EkContentHandle content = EkContentHandle::Create();
    content->SetPainter(new HoverBox(c), true);
    tabs->AddTab(content, nullptr, 20);
  }
  window->ShowWindowTree();
  // The value is 1 while the pointer goes to tab 2, so the picture shows the two states on
  // different tabs.
  tabs->SetValue(EkValueBinding<int32_t>(1), false);
  // The rectangle is asked for once the tabs are added and shown. The tab set sits at the window's
  // origin, so its coordinates serve as window coordinates for the event.
  const EkRect third = tabs->GetTabRect(2);
  window->DispatchEvent(EkTest::MakeEvent(EkSystemEvent::MouseMove, third.left + 5, 5));
  // Checked before painting, so that a pointer that missed its tab stops the test here and is not
  // reported as a wrong picture.
  ASSERT_EQ(tabs->hover, 2);
  Render(window.get());
  EXPECT_TRUE(EkTest::MatchesGolden(canvas.target, "tabset_hover"));
}

}  // namespace
