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

// The bytes written into the files being installed, told as they are written
// by whichever thread writes them: decoder threads write ahead of the labels
// and bars, which follow the files in turn. Calls may come from several
// threads at once.
class EkInstallWriteMeter {
 public:
  virtual ~EkInstallWriteMeter() = default;
  virtual void Written(int64_t bytes) = 0;
};

// Label texts of the engine are bottom-aligned, horizontally centred.
const int32_t kEkInstallLabelAlignment = 8;
