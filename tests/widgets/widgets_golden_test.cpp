// Goldens of the standard controls through the test style with painted
// frames: button states, check-box states, selectors, the gradient panel,
// scroll bars and the dialog button rows. Each scene is a test window laid
// out by the control framework and painted control by control, as the
// renderer does; each scene again through the textured style with the
// built-in skin (the golden's name with "_skin").
#include "controls/ek_layout.h"
#include "controls/ek_panel_gradient.h"
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "platform/ek_font.h"
#include "raster/ek_drawer_style.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_builtin_skin.h"
#include "tests/support/ek_test_contrast.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_render.h"
#include "tests/support/ek_test_style.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_progress.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_selector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using EkTest::Place;

// The parameter: the scene through the built-in skin.
class WidgetsGoldenTest : public ::testing::TestWithParam<bool> {
 protected:
  WidgetsGoldenTest() {
    if (GetParam()) host.defaultStyle = &EkTest::EkTestBuiltinSkin();
    host.style.paintFrames = true;
    host.style.fonts[EkStdFont::Normal] = &normal;
    host.style.fonts[EkStdFont::Bold] = &bold;
    host.style.colors[EkStdColor::Text] = EkColor{0x10, 0x10, 0x10, 0xFF};
    host.style.colors[EkStdColor::Shape] = EkColor{0xC0, 0x70, 0x20, 0xFF};
    host.style.colors[3] = EkColor{0xF0, 0xE0, 0xD0, 0xFF};
    host.style.colors[4] = EkColor{0x60, 0x40, 0x20, 0xFF};
    host.style.metrics[EkStdSize::CheckBoxIconSize] = 12;
  }

  std::unique_ptr<EkWindow> Window(int32_t width, int32_t height) {
    auto window = EkTest::MakeTestWindow("w", width, height);
    window->controlType = EkControlType::NoBackground;
    return window;
  }

  // Shows the window and paints every control of its tree, parents first,
  // on a white image of its size. No control keeps the focus.
  EkBitmap Render(EkWindow& window) {
    window.ShowWindowTree();
    window.focusedControl = nullptr;
    return EkTest::RenderWindowTree(&window, host.defaultStyle, EkColor{0xFF, 0xFF, 0xFF, 0xFF});
  }

  // The golden of a scene through the current style.
  static std::string Golden(const char* name) { return std::string(name) + (GetParam() ? "_skin" : ""); }

  EkTest::EkTestControlHost host;
  EkTest::EkFontDouble normal{4, 8};
  EkTest::EkFontDouble bold{5, 8};
};

TEST_P(WidgetsGoldenTest, ButtonStates) {
  auto window = Window(7 * 34, 18);
  auto make = [&](int i) {
    return Place<EkButton>(window.get(), "b", {i * 34 + 1, 1, i * 34 + 32, 16}, EkContentHandle::FromText("Go"));
  };
  make(0);                                         // idle
  make(1)->SetFlag(EkControlFlag::hovered, true);  // hovered
  EkButton* pressed = make(2);                     // pressed (under the pointer)
  pressed->Options() |= EkButton::HeldByPointer;
  pressed->SetFlag(EkControlFlag::hovered, true);
  EkButton* switched = make(3);  // switched
  switched->Options() |= EkButton::Switchable;
  switched->SetSwitched(true);
  make(4)->MakeDefaultButton();  // default: bold
  make(5)->SetEnabled(false);    // disabled
  EkButton* bare = make(6);      // no background, pressed
  bare->controlType = EkControlType::NoBackground;
  bare->Options() |= EkButton::HeldByPointer;
  EXPECT_TRUE(EkTest::MatchesGolden(Render(*window), Golden("button_states")));
}

TEST_P(WidgetsGoldenTest, CheckBoxStates) {
  auto window = Window(4 * 40, 16);
  const uint8_t states[] = {0, 1, 2, 1};
  for (int i = 0; i < 4; ++i) {
    auto* box = Place<EkCheckBox>(window.get(), "c", {i * 40 + 1, 1, i * 40 + 38, 14}, EkContentHandle::FromText("ab"),
                                  EkValueBinding<uint8_t>(states[i]));
    if (i == 3) box->SetEnabled(false);
  }
  EXPECT_TRUE(EkTest::MatchesGolden(Render(*window), Golden("checkbox_states")));
}

// Through the skin: the focus puts a ring around the label and leaves the
// mark alone, so ticked and unticked x focused and not give four images and
// a focused empty radio never looks chosen.
TEST_P(WidgetsGoldenTest, CheckBoxAndRadioFocus) {
  if (!GetParam()) GTEST_SKIP() << "the test style draws no focus";
  struct Case {
    uint8_t state;
    bool radio, focused;
  };
  const Case cases[] = {{0, false, false}, {1, false, false}, {0, false, true}, {1, false, true},
                        {0, true, false},  {1, true, false},  {0, true, true}};
  constexpr int32_t kWidth = 48, kHeight = 24;
  auto window = Window(7 * kWidth, kHeight);
  EkButtonGroup groups[7];
  EkCheckBox* boxes[7];
  for (int i = 0; i < 7; ++i) {
    boxes[i] = Place<EkCheckBox>(window.get(), "c", {i * kWidth + 1, 1, i * kWidth + kWidth - 2, kHeight - 2},
                                 EkContentHandle::FromText("ab"), EkValueBinding<uint8_t>(cases[i].state));
    if (cases[i].radio) groups[i].Add(boxes[i]);
  }
  window->ShowWindowTree();
  // One image per box, each painted with its own focus.
  std::vector<EkBitmap> images;
  EkBitmap strip(7 * kWidth, kHeight, false);
  for (int i = 0; i < 7; ++i) {
    window->focusedControl = cases[i].focused ? boxes[i] : nullptr;
    EkBitmap whole = EkTest::RenderWindowTree(window.get(), host.defaultStyle, EkColor{0xFF, 0xFF, 0xFF, 0xFF});
    EkBitmap& one = images.emplace_back(kWidth, kHeight, false);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        one.Pixels()[y * kWidth + x] = strip.Pixels()[y * strip.width + i * kWidth + x] =
            whole.Pixels()[y * whole.width + i * kWidth + x];
  }
  window->focusedControl = nullptr;
  auto same = [](const EkBitmap& a, const EkBitmap& b) {
    return std::equal(a.Pixels(), a.Pixels() + a.width * a.height, b.Pixels(),
                      [](EkColor p, EkColor q) { return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a; });
  };
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) EXPECT_FALSE(same(images[a], images[b])) << a << " " << b;
  // The marks' columns: the focused ones equal the unfocused ones.
  const int32_t mark = host.defaultStyle->GetMetric(EkStdSize::CheckBoxIconSize);
  auto markOf = [&](const EkBitmap& image) {
    EkBitmap cut(mark, kHeight, false);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < mark; ++x) cut.Pixels()[y * mark + x] = image.Pixels()[y * kWidth + 1 + x];
    return cut;
  };
  EXPECT_TRUE(same(markOf(images[2]), markOf(images[0])));
  EXPECT_TRUE(same(markOf(images[3]), markOf(images[1])));
  EXPECT_TRUE(same(markOf(images[6]), markOf(images[4])));
  EXPECT_FALSE(same(markOf(images[6]), markOf(images[5])));
  EXPECT_TRUE(EkTest::MatchesGolden(strip, "checkbox_focus_skin"));
}

TEST_P(WidgetsGoldenTest, SelectorStates) {
  auto window = Window(3 * 64, 48);
  EkSelector* selectors[3];
  for (int i = 0; i < 3; ++i) {
    selectors[i] = Place<EkSelector>(window.get(), "s", {i * 64 + 2, 2, i * 64 + 61, 45}, nullptr, uint8_t{0});
    for (const char* text : {"a", "bb", "c"}) selectors[i]->AddItem(EkContentHandle::FromText(text));
    selectors[i]->Options() |= EkSelector::AlwaysFillBackground;
  }
  selectors[0]->SetValue(EkValueBinding<int32_t>(1), false);  // plain: current and hover
  selectors[0]->hover = 2;
  selectors[1]->Options() |= EkSelector::GradientSelection;
  selectors[1]->SetValue(EkValueBinding<int32_t>(0), false);
  selectors[2]->SetVertical(true);
  selectors[2]->SetValue(EkValueBinding<int32_t>(2), false);
  selectors[2]->hover = 0;
  EXPECT_TRUE(EkTest::MatchesGolden(Render(*window), Golden("selector_states")));
}

TEST_P(WidgetsGoldenTest, PanelGradient) {
  auto window = Window(2 * 60, 24);
  auto* plain = Place<EkPanelGradient>(window.get(), "p", {1, 1, 58, 22}, EkContentHandle::FromText("Head"));
  plain->edges[0] = EkStdColor::Text;  // a left border only
  auto* black =
      Place<EkPanelGradientBlack>(window.get(), "k", {61, 1, 118, 22}, EkContentHandle::FromText("Dark"), false);
  black->edges[0] = black->edges[1] = black->edges[2] = black->edges[3] = EkStdColor::Shape;
  black->factors[3] = 2.0;  // a brighter right border, held to 255
  EkBitmap image = Render(*window);
  // The left border (dark) is the panel's column 0; its gradient starts at
  // column 1. (The test style's colours.)
  const EkColor* row = image.Pixels() + 2 * image.width;
  if (!GetParam()) {
    EXPECT_LT(row[1].r, 0x20);
    EXPECT_GT(row[2].r, 0x80);
    EXPECT_EQ(EkColor::ToHexText(row[2]).Utf8(), EkColor::ToHexText(row[3]).Utf8());
  }
  EXPECT_TRUE(EkTest::MatchesGolden(image, Golden("panel_gradient")));
}

TEST_P(WidgetsGoldenTest, ScrollBarStates) {
  auto window = Window(3 * 14 + 3 * 64, 64);
  const int32_t positions[3] = {0, 45, 91};
  for (int i = 0; i < 3; ++i) {
    Place<EkScrollBar>(window.get(), "v", {i * 14 + 1, 1, i * 14 + 12, 62}, EkScrollBar::Vertical, 0, 100, positions[i],
                       10, 1);
    Place<EkScrollBar>(window.get(), "h", {42 + i * 64 + 1, 1, 42 + i * 64 + 62, 12}, EkScrollBar::Horizontal, 0, 100,
                       positions[i], 10, 1);
  }
  // A page so small that the thumb takes its minimal size.
  Place<EkScrollBar>(window.get(), "m", {43, 20, 104, 31}, EkScrollBar::Horizontal, 0, 10000, 5000, 1, 1);
  host.style.scrollMinimalThumb = 8;
  EXPECT_TRUE(EkTest::MatchesGolden(Render(*window), Golden("scrollbar_states")));
}

TEST_P(WidgetsGoldenTest, ButtonRows) {
  auto window = Window(120, 60);
  window->SetFlag(EkControlFlag::autoDetectMinimalSize, true);  // the rows' buttons take their sizes
  host.style.typeDefaultSize[EkControlType::Button] = {40, 16};
  EkOkCancelButtonRow::Create(window.get(), true);
  EkCloseButtonRow::Create(window.get());
  EkBitmap image = Render(*window);
  EXPECT_TRUE(EkTest::MatchesGolden(image, Golden("button_rows")));
}

TEST_P(WidgetsGoldenTest, ProgressBarStates) {
  auto window = Window(3 * 50, 14);
  const double positions[3] = {0, 50, 100};
  for (int i = 0; i < 3; ++i)
    Place<EkProgressBar>(window.get(), "p", {i * 50 + 1, 1, i * 50 + 48, 12}, 0.0, 100.0)->SetPosition(positions[i]);
  EXPECT_TRUE(EkTest::MatchesGolden(Render(*window), Golden("progressbar_states")));
}

// In a box much larger than its label, the focus ring goes around the label
// (its text and the content's border) wherever the alignment puts it, not
// around the box.
TEST_P(WidgetsGoldenTest, FocusRingFitsTheLabelOfALargeBox) {
  if (!GetParam()) GTEST_SKIP() << "the test style draws no focus";
  constexpr int32_t kW = 180, kH = 150;
  for (const uint8_t alignment : {uint8_t{0x08}, uint8_t{0x09}, uint8_t{0x0A}}) {
    SCOPED_TRACE(alignment);
    auto window = Window(kW, kH);
    auto* box = Place<EkCheckBox>(window.get(), "c", {0, 0, kW - 1, kH - 1}, EkContentHandle::FromText("ab", alignment),
                                  EkValueBinding<uint8_t>(uint8_t{0}));
    window->ShowWindowTree();
    window->focusedControl = nullptr;
    const EkBitmap plain = EkTest::RenderWindowTree(window.get(), host.defaultStyle, EkColor{0xFF, 0xFF, 0xFF, 0xFF});
    window->focusedControl = box;
    const EkBitmap focused = EkTest::RenderWindowTree(window.get(), host.defaultStyle, EkColor{0xFF, 0xFF, 0xFF, 0xFF});
    EkRect ring{kW, kH, -1, -1};
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const EkColor a = plain.Pixels()[y * kW + x], b = focused.Pixels()[y * kW + x];
        if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
        ring = {std::min(ring.left, x), std::min(ring.top, y), std::max(ring.right, x), std::max(ring.bottom, y)};
      }
    EkFont* font = EkTest::EkTestBuiltinSkin().GetFont(EkStdFont::Normal, box, 0);
    ASSERT_NE(font, nullptr);
    const EkSize text = font->GetTextExtent("ab");
    ASSERT_LE(ring.left, ring.right) << "no ring";
    EXPECT_LE(ring.right - ring.left + 1, text.width + 10);
    EXPECT_LE(ring.bottom - ring.top + 1, text.height + 10);
  }
}

// A read-only text (the licence) has no caret: with the focus a ring goes
// around its text.
TEST_P(WidgetsGoldenTest, ReadOnlyTextShowsTheFocus) {
  constexpr int32_t kW = 120, kH = 60;
  auto window = Window(kW, kH);
  auto* edit = Place<EkMultiLineEdit>(window.get(), "licence", {0, 0, kW - 1, kH - 1}, EkString("Terms\nof use"));
  edit->SetReadOnly(true);
  window->ShowWindowTree();
  window->focusedControl = nullptr;
  const EkBitmap plain = EkTest::RenderWindowTree(window.get(), host.defaultStyle, EkColor{0xFF, 0xFF, 0xFF, 0xFF});
  window->focusedControl = edit;
  ASSERT_TRUE(edit->IsFocused());
  const EkBitmap focused = EkTest::RenderWindowTree(window.get(), host.defaultStyle, EkColor{0xFF, 0xFF, 0xFF, 0xFF});
  int32_t changed = 0;
  for (int32_t i = 0; i < kW * kH; ++i) {
    const EkColor a = plain.Pixels()[i], b = focused.Pixels()[i];
    changed += a.r != b.r || a.g != b.g || a.b != b.b ? 1 : 0;
  }
  EXPECT_GE(changed, kW + kH);  // a ring at least half the way round
}

// The percentage reads on the filled part and on the empty track alike,
// measured on the painted pixels: on each side of the fill's end the ink
// stands out from the background by at least 4.5:1.
TEST_P(WidgetsGoldenTest, ProgressTextReadsOnFillAndTrack) {
  constexpr int32_t kW = 80, kH = 18;
  auto window = Window(kW, 3 * kH);
  const double positions[3] = {0, 50, 100};
  for (int i = 0; i < 3; ++i)
    Place<EkProgressBar>(window.get(), "p", {0, i * kH, kW - 1, i * kH + kH - 1}, 0.0, 100.0)
        ->SetPosition(positions[i]);
  const EkBitmap image = Render(*window);
  struct Side {
    int bar;
    int32_t left, right;
  };
  const int32_t mid = kW / 2;
  for (const Side& side : {Side{0, 4, kW - 5}, Side{1, 4, mid - 3}, Side{1, mid + 2, kW - 5}, Side{2, 4, kW - 5}}) {
    const EkRect box{side.left, side.bar * kH + 3, side.right, side.bar * kH + kH - 4};
    EXPECT_GE(EkTest::InkContrast(image, box), kEkMinTextContrast) << "bar " << side.bar << " from x " << side.left;
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, WidgetsGoldenTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Skin" : "TestStyle"; });

}  // namespace
