// The modeless progress window of the jobs that run on the GUI thread itself
// (the mirror downloader), as those jobs see it. The window implements it;
// tests answer it by script.
//
// The window has text lines, progress bars, a "Cancel" button and a
// "CustomStatistics" panel. Every text update and every bar refresh (at most
// every 100 ms) drains the pending window messages, which is when "Cancel" can
// be pressed.
#pragma once

#include "core/ek_exception.h"
#include "core/ek_string.h"

#include <cstdint>
#include <memory>

class EkProgressUi {
 public:
  // Destroys the window and the windows it owns.
  virtual ~EkProgressUi() = default;

  // Throws "Processing has been cancelled." once "Cancel" has been pressed;
  // otherwise sets the line's text (rich text), updates the window and drains
  // the pending messages.
  void SetLineText(int32_t line, const EkString& content) {
    if (CancelPressed()) throw EkException(EkTranslate("Processing has been cancelled."));
    ShowLineText(line, content);
  }

  virtual void SetRange(int32_t bar, double minimum, double maximum) = 0;
  virtual void SetPosition(int32_t bar, double value) = 0;
  // Restarts the time estimate from the current position.
  virtual void ResetStatistics() = 0;
  // The cancel flag: set when "Cancel" has been pressed.
  virtual bool CancelPressed() = 0;
  // Shown in the "CustomStatistics" panel at the next refresh.
  virtual void SetCustomStatistics(const EkString& text) = 0;

 protected:
  virtual void ShowLineText(int32_t line, const EkString& content) = 0;
};

// Makes progress windows.
class EkProgressUiFactory {
 public:
  virtual ~EkProgressUiFactory() = default;
  // A new window with a title and a first line text, shown modeless and activated.
  virtual std::unique_ptr<EkProgressUi> OpenProgress(const EkString& title, const EkString& lineText) = 0;
};
