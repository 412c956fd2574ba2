// What the installer engine shows while it works: status labels and progress
// bars that belong to a window. The engine only sets their texts and ranges;
// the windows' controls implement these, and tests use small doubles.
#pragma once

#include "core/ek_string.h"

class EkInstallLabel {
 public:
  virtual ~EkInstallLabel() = default;
  // Replaces the label's text; alignment as the content's text alignment,
  // singleLine for the one-line file texts.
  virtual void SetText(const EkString& text, int32_t alignment, bool singleLine) = 0;
};

class EkInstallProgressBar {
 public:
  virtual ~EkInstallProgressBar() = default;
  // Sets minimum and maximum, then the position (held inside the range).
  virtual void SetRange(double minimum, double maximum, double position) = 0;
};

// Label texts of the engine are bottom-aligned, horizontally centred.
const int32_t kEkInstallLabelAlignment = 8;
