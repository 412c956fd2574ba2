// The progress bar: a position inside a range of real numbers, shown with its
// percentage. The progress window is widgets/dialogs/ek_progress_window.h.
#pragma once

#include "controls/ek_control.h"

#include <cstdint>

class EkProgressBar : public EkControl {
 public:
  // At the minimum; not a tab stop, part of its parent for hit tests, the
  // style's default size, taking a layout's spare width but not its height.
  EkProgressBar(EkControl* parent, const EkString& id, double minimum, double maximum);

  // The width only.
  void GetLayoutDrivenAxes(uint8_t& bits) override;

  // 1.0 for an empty range, else (x - minimum) / (maximum - minimum), not clamped.
  double ToFraction(double x);
  double GetFraction();
  double GetPosition();
  // Repaints only the strip between the old and the new end while the shown
  // percentage stays, else the whole bar.
  void SetPosition(double x);
  // Adds delta to the position under one exclusive hold; the new position.
  double Advance(double delta);
  void SetRange(double minimum, double maximum, double position);
  // The percentage over the bar the style drew.
  void Paint(EkDrawer* drawer) override;
  // The common attributes, then "ekmin", "ekmax" and "value", set as they
  // stand; a value that is no finite number is refused.
  void LoadFromXml(EkXmlItem& element) override;
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }

  // "{n}%" of a fraction, rounded half up.
  static EkString PercentText(double fraction);

  double minimum;
  double maximum;
  double position = 0;
};
