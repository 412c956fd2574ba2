// Focus that shows: each control kind that takes the focus is painted with
// the built-in skin once with the focus on a neighbour and once with its own,
// and the two shots are compared. From each side of the control, along its
// middle row or column, the first pixel that changed must change by 3:1 or
// more, and so must the next ones inward for a ring one 96-dpi pixel wide at
// the desktop's scale (2 device pixels at 192 dpi).
#include "controls/ek_layout.h"
#include "controls/ek_window.h"
#include "core/ek_startup.h"
#include "raster/ek_drawer_contrast.h"
#include "tests/support/ek_test_skin_windows.h"
#include "values/ek_value_units.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_value_controls.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/lists/ek_list_box.h"
#include "widgets/menus/ek_combo_edit.h"

#include <functional>
#include <string>
#include <vector>

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

class FocusRingTest : public SkinWindowsTest {
 protected:
  void TearDown() override {
    ekos::script::SetDesktopScale(1.0);
    SkinWindowsTest::TearDown();
  }
};

struct Kind {
  const char* name;
  std::function<EkControl*(EkControl* window)> make;
};

// The pixels that changed, read from one side of the control along the line
// through its middle: how many in a row changed by 3:1 or more from the first
// changed one; 0 when the first change is weaker or nothing changed.
struct Side {
  int32_t x, y, dx, dy, steps;
};

int32_t RingWidthFrom(const EkBitmap& before, const EkBitmap& after, const Side& side) {
  int32_t x = side.x, y = side.y, run = 0;
  bool started = false;
  for (int32_t i = 0; i < side.steps; ++i, x += side.dx, y += side.dy) {
    const EkColor a = before.Pixels()[y * before.width + x], b = after.Pixels()[y * after.width + x];
    const bool changed = a.r != b.r || a.g != b.g || a.b != b.b;
    if (!started && !changed) continue;
    started = true;
    if (!changed || EkContrastRatio(a, b) < 3.0) break;
    ++run;
  }
  return run;
}

TEST_F(FocusRingTest, EveryFocusableKindShowsARingOfThreeToOneScaledWithTheDesktop) {
  const FrozenTimedLooks frozen;  // no caret blink between the shots
  const Kind kinds[] = {
      {"button", [](EkControl* w) { return new EkButton(w, "c", EkContentHandle::FromText("Button", 8)); }},
      {"check box", [](EkControl* w) { return new EkCheckBox(w, "c", EkContentHandle::FromText("Check box", 8)); }},
      {"edit", [](EkControl* w) { return new EkEdit(w, "c", "text"); }},
      {"combo edit", [](EkControl* w) { return new EkComboEdit(w, "c", "combo"); }},
      {"list box",
       [](EkControl* w) {
         auto* list = new EkListBox(w, "c");
         list->minClientSize = {120, 60};
         return list;
       }},
      {"tracker",
       [](EkControl* w) {
         static double value = 0.5;
         return new EkTracker(w, "c", new EkValuePercents(EkValueDoubleRef(&value), 0.0, 1.0), true);
       }},
  };
  for (const double scale : {1.0, 2.0}) {
    ekos::script::SetDesktopScale(scale);
    style->LoadDefinition(EkWindows::Instance());
    const int32_t want = static_cast<int32_t>(scale);
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(static_cast<int>(96 * scale)) + " dpi");
      EkWindow window(nullptr, "focus", "focus", 1);
      window.SetFlag(EkControlFlag::moveToScreenCenter, false);
      window.SetFlag(EkControlFlag::autoSaveState, false);
      new EkLayoutOccupyBorder(&window, 12, 12, 12, 12);
      auto* other = new EkButton(&window, "other", EkContentHandle::FromText("Other", 8));
      (new EkLayoutBottom(&window))->Add(other);
      EkControl* control = kind.make(&window);
      control->layoutBorder = {12, 12};
      window.SetClientControl(control);
      Show(&window);
      other->SetFocus();
      Drain();
      const EkBitmap unfocused = Screen(&window);
      control->SetFocus();
      Drain();
      ASSERT_TRUE(control->IsFocused());
      const EkBitmap focused = Screen(&window);
      // From a few pixels outside the control inwards.
      const EkPoint at = control->GetAbsolutePosition();
      const EkSize size = control->GetEffectiveSize();
      const int32_t m = 3 * want, midX = at.x + size.width / 2, midY = at.y + size.height / 2;
      const Side sides[] = {{at.x - m, midY, 1, 0, size.width / 2},
                            {at.x + size.width - 1 + m, midY, -1, 0, size.width / 2},
                            {midX, at.y - m, 0, 1, size.height / 2},
                            {midX, at.y + size.height - 1 + m, 0, -1, size.height / 2}};
      const char* names[] = {"left", "right", "top", "bottom"};
      for (int32_t s = 0; s < 4; ++s) EXPECT_GE(RingWidthFrom(unfocused, focused, sides[s]), want) << names[s];
      window.DestroyWindowTree();
      Drain();
    }
  }
}

}  // namespace
}  // namespace EkTest
