// The progress bar (a position inside a range of real numbers, shown with its
// percentage) and the progress window's lines and cancel button.
#pragma once

#include "controls/ek_control.h"
#include "controls/ek_window.h"

#include <cstdint>

class EkButton;
class EkStatic;

class EkProgressBar : public EkControl {
 public:
  EkProgressBar(EkControl* parent, const EkString& id, double minimum, double maximum);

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
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }

  // "{n}%" of a fraction, rounded half up.
  static EkString PercentText(double fraction);

  double minimum;
  double maximum;
  double position = 0;
};

class EkProgressWindow : public EkWindow {
 public:
  static constexpr int32_t kMaxLines = 4;

  EkProgressWindow(EkControl* owner, const EkString& id, const EkString& caption);

  // n clamped to 1..4 lines; the other lines hide.
  void SetLineCount(int32_t n);
  void ShowCancelButton(bool show);

  int32_t lineCount = 1;
  EkProgressBar* bars[kMaxLines] = {};
  EkStatic* labels[kMaxLines] = {};
  EkButton* cancelButton = nullptr;
};
