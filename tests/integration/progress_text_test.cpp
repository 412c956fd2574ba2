// The progress bar's percentage sits in the middle of the bar: painted by the
// built-in skin at the bar's default size, at 96 and 192 dpi, the rows its
// ink covers (the text and its shadow) leave as many rows of the bar above as
// below, give or take one, and keep a device pixel per 96-dpi pixel clear of
// the bar's frame, empty and full.
#include "controls/ek_layout.h"
#include "controls/ek_window.h"
#include "core/ek_startup.h"
#include "tests/support/ek_test_skin_windows.h"
#include "widgets/ek_progress.h"
#include "widgets/ek_widgets_xml.h"

#include <string>

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

class ProgressTextTest : public SkinWindowsTest {
 protected:
  void TearDown() override {
    ekos::script::SetDesktopScale(1.0);
    SkinWindowsTest::TearDown();
  }
};

bool SameColor(EkColor a, EkColor b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST_F(ProgressTextTest, ThePercentageIsCentredClearOfTheFrameAtEveryScale) {
  for (const double scale : {1.0, 2.0}) {
    ekos::script::SetDesktopScale(scale);
    style->LoadDefinition(EkWindows::Instance());
    const int32_t pixel = static_cast<int32_t>(scale);
    int32_t frameTop = 0, frameBottom = 0;
    for (const double position : {0.0, 100.0}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(position)) + "% at " + std::to_string(static_cast<int>(96 * scale)) +
                   " dpi");
      EkWindow window(nullptr, "progress", "progress", 1);
      window.SetFlag(EkControlFlag::moveToScreenCenter, false);
      window.SetFlag(EkControlFlag::autoSaveState, false);
      new EkLayoutOccupyBorder(&window, 12, 12, 12, 12);
      auto* bar = new EkProgressBar(&window, "bar", 0, 100);
      bar->SetPosition(position);
      bar->minClientSize.width = 300;
      (new EkLayoutTop(&window))->Add(bar);
      Show(&window);
      const EkBitmap shot = Screen(&window);
      const EkPoint at = bar->GetAbsolutePosition();
      const EkSize size = bar->GetEffectiveSize();
      ASSERT_GT(size.height, 0);
      auto pixelAt = [&](int32_t x, int32_t y) { return shot.Pixels()[y * shot.width + x]; };
      // Left of the text the bar is plain: each row of the text's columns
      // that differs from it there is ink.
      const int32_t plainX = at.x + size.width / 8;
      int32_t inkTop = -1, inkBottom = -1;
      for (int32_t y = at.y; y < at.y + size.height; ++y)
        for (int32_t x = at.x + size.width / 3; x < at.x + 2 * size.width / 3; ++x)
          if (!SameColor(pixelAt(x, y), pixelAt(plainX, y))) {
            if (inkTop < 0) inkTop = y;
            inkBottom = y;
          }
      ASSERT_GE(inkTop, 0) << "no text drawn";
      // The frame: the rows at either edge of the empty bar that differ from
      // its middle row (the filled bar shades from top to bottom).
      if (position == 0.0) {
        const EkColor inside = pixelAt(plainX, at.y + size.height / 2);
        frameTop = frameBottom = 0;
        while (frameTop < size.height && !SameColor(pixelAt(plainX, at.y + frameTop), inside)) ++frameTop;
        while (frameBottom < size.height && !SameColor(pixelAt(plainX, at.y + size.height - 1 - frameBottom), inside))
          ++frameBottom;
        EXPECT_GE(frameTop, 1);
      }
      const int32_t above = inkTop - at.y, below = at.y + size.height - 1 - inkBottom;
      EXPECT_LE(std::abs(above - below), 1) << "above " << above << ", below " << below;
      EXPECT_GE(above, frameTop + pixel) << "frame " << frameTop;
      EXPECT_GE(below, frameBottom + pixel) << "frame " << frameBottom;
      window.DestroyWindowTree();
      Drain();
    }
  }
}

}  // namespace
}  // namespace EkTest
