// The style drawer's answers from its control and style.
#include "raster/ek_drawer_style.h"

#include "tests/common/ek_control_double.h"
#include "tests/common/ek_style_double.h"

#include <gtest/gtest.h>

namespace {

using EkTest::EkControlDouble;
using EkTest::EkStyleDouble;

EkFont* FontAt(uintptr_t n) { return reinterpret_cast<EkFont*>(n); }

TEST(DrawerUsingStyle, AnswersFromTheControlAndStyle) {
  EkStyleDouble style;
  for (uintptr_t i = 0; i < style.fonts.size(); ++i) style.fonts[i] = FontAt(0x100 + i);
  style.metrics[10] = 255;
  style.metrics[11] = 128;
  style.metrics[3] = 42;
  style.scaleX = 1.5;
  style.scaleY = 0.5;

  // Without a control: font -1 is font 0, state 0 is disabled.
  EkDrawerUsingStyle<EkDrawerToEkBitmap> none(nullptr, &style);
  EXPECT_EQ(none.bitmap, nullptr);
  EXPECT_EQ(none.GetFont(-1), FontAt(0x100));
  EXPECT_EQ(none.GetStateAlpha(), 128);
  EXPECT_EQ(none.TextShadowAlpha(), 0);

  EkControlDouble control("c");
  control.fontIndex = 3;
  control.stateFlags = 1;
  control.controlType = 2;
  style.textShadowAlpha[2] = 77;
  EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer(&control, &style);
  EXPECT_EQ(drawer.GetState(), 1);
  EXPECT_EQ(drawer.TextShadowAlpha(), 77);
  EXPECT_EQ(drawer.GetFont(-1), FontAt(0x103));
  EXPECT_EQ(drawer.GetFont(5), FontAt(0x105));
  EXPECT_EQ(drawer.GetMetric(3), 42);
  EXPECT_EQ(drawer.ScaleX(10), 15);
  EXPECT_EQ(drawer.ScaleY(-9), -4);
  EXPECT_EQ(drawer.GetStateAlpha(), 255);
  drawer.SetState(0);
  EXPECT_EQ(drawer.GetStateAlpha(), 128);

  // Through an offset view the answers are the same.
  EkDrawer view(&drawer, 10, 20);
  EXPECT_EQ(view.GetFont(-1), FontAt(0x103));
  EXPECT_EQ(view.GetState(), 0);

  // No shadow unless the control shows one.
  control.textShadow = false;
  EkDrawerUsingStyle<EkDrawerToEkBitmap> plain(&control, &style);
  EXPECT_EQ(plain.TextShadowAlpha(), 0);
}

}  // namespace
