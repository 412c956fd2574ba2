// The windows the run operation shows itself: the error and question boxes,
// the text prompt and the modeless progress window of a checksum. The
// application holds them as a table so that its run modes can be driven in
// process; the program uses EkDefaultSetupUi.
#pragma once

#include "core/ek_string.h"

#include <functional>
#include <memory>

// A modeless progress window of one line and one bar, without Cancel.
class EkSetupProgress {
 public:
  virtual ~EkSetupProgress() = default;
  // Bar 0 to value; repaints at most every 100 ms and lets pending messages run.
  virtual void SetPosition(double value) = 0;
  // Destroys the native window (never posts the quit message).
  virtual void DestroyWindowTree() = 0;
};

struct EkSetupUi {
  // Text content (alignment flags 8), default title, no owner.
  std::function<void(const EkString& text)> showError;
  // True for "Yes".
  std::function<bool(const EkString& text)> askQuestion;
  // The text prompt showing text; the answer is not used.
  std::function<void(const EkString& prompt, const EkString& text)> askText;
  // Shown modeless and activated, its bar over 0 .. maximum.
  std::function<std::unique_ptr<EkSetupProgress>(const EkString& lineText, double maximum)> openProgress;
};

EkSetupUi EkDefaultSetupUi();
