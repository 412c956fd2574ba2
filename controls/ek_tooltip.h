// The small pop-up that names a control when the pointer rests over it. A
// control with a tooltip text (EkControl::tooltipText) shows it after the
// pointer has rested kDelayMs over it, in a window near the pointer inside the
// work area that never takes the focus; moving off the control, a press, a key
// or kShownMs of showing end it. One tooltip window per top-level window,
// made on first use and deleted with it; its timer runs on the window host's
// clock.
#pragma once

#include "controls/ek_control_content.h"
#include "raster/ek_system_event.h"

class EkTooltipWindow : public EkControlContent {
 public:
  static constexpr uint32_t kDelayMs = 500;
  static constexpr uint32_t kShownMs = 5000;
  static constexpr int32_t kTickMs = 50;
  // Below the pointer, clear of its cursor.
  static constexpr int32_t kPointerGap = 20;

  // What input to a top-level window does to its tooltip: a move arms it for
  // the control under the pointer, a press or a key ends it.
  static void Follow(EkControl* window, const EkSystemEvent& event);
  // The window's tooltip, or null before its first use.
  static EkTooltipWindow* Of(EkControl* window);

  bool IsShown();
  // The control whose text it shows or waits to show; null when none.
  EkControl* Target() const { return target; }

  // The timer's tick: shows after the delay, ends when the pointer left.
  void RedrawNow() override;
  // The window's background in a one-pixel frame.
  void PaintBackground(EkDrawer* drawer) override;

 private:
  explicit EkTooltipWindow(EkControl* window);
  void Arm(EkControl* control);
  void Show();
  void End(bool dismiss);
  bool PointerOnTarget();

  EkControl* host;
  EkControl* target = nullptr;
  bool dismissed = false;  // ended by input: no new start over the same control
  bool shown = false;
  uint32_t since = 0;  // when armed, then when shown
};
