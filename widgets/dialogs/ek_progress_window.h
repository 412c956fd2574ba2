// The progress window of work done on the GUI thread itself: up to four
// nested lines (a text and a bar each, every bar also showing the progress of
// the line below it), a header with the title, the elapsed, estimated and
// remaining time, and a Cancel button. The work calls the update operations
// between its steps; they repaint and drain the window's messages (the text
// at once, the bars at most every 100 ms), so that the Cancel click is seen.
// After the user confirmed the cancel, every update throws "Processing has
// been cancelled." (code 0), which unwinds the work.
//
// Times are taken from the monotonic millisecond clock, so a change of the
// wall clock moves no estimate.
#pragma once

#include "controls/ek_content.h"
#include "controls/ek_control.h"

#include <cstdint>

class EkButton;
class EkContainer;
class EkProgressBar;
class EkStatic;

// A line of a progress window, 0 the top one; a type of its own so that it
// never swaps places with a position.
struct EkProgressLine {
  constexpr explicit EkProgressLine(int32_t i = 0) : index(i) {}
  int32_t index;
};

class EkProgressWindow : public EkControl {
 public:
  static constexpr int32_t kMaxLines = 4;

  // Every bar over minimum..maximum, line 0 at position with firstLine as its
  // text; an empty title shows the translated "Wait please...". The window has
  // no caption, cannot be moved, resized or closed by Escape, and takes its
  // size from its content when first shown. Escape does what a shown Cancel
  // does: it asks.
  EkProgressWindow(const EkContentHandle& firstLine, EkControl* owner, double minimum, double maximum, double position,
                   bool cancelVisible, int32_t lineCount, const EkString& title = EkString());
  ~EkProgressWindow() override;

  // Lines 0 to n - 1 show, n held to 1..4.
  void SetLineCount(int32_t n);
  void ShowCancelButton(bool show);

  // Each update operation first throws when the user confirmed the cancel.
  // The text repaints and drains at once, on every call.
  void SetLineText(const EkContentHandle& content, EkProgressLine line);
  // The line's position is kept inside the new range (the minimum wins over
  // a lower maximum); line 0 restarts the clock.
  void SetRange(double minimum, double maximum, EkProgressLine line);
  // Held to the bar's range (the minimum wins); at the minimum the clock
  // restarts; a change below 1e-50 does nothing more. Otherwise the lines
  // below go back to their minima and the window refreshes.
  void SetPosition(double value, EkProgressLine line);
  void AddPosition(double delta, EkProgressLine line);
  // Refresh, then the estimate counts from line 0's current fraction.
  void ResetStatistics();
  void CheckCancelled();
  bool IsCancelled();
  // Each bar shows its line's position plus the fraction of the line below;
  // the statistics follow; repaints and drains at most once per 100 ms.
  void Refresh() override;
  // "Elapsed: ...\nEstimated: ...\nRemaining: ..." and the custom text;
  // texts that did not change are not set again.
  void UpdateStatistics();
  // Shown below the statistics from the next UpdateStatistics on.
  void SetCustomStatistics(const EkString& text);

  // The base arrangement, then the 1000 ms statistics timer, the bars and
  // the statistics (without the cancel check and the drain of Refresh, which
  // have no place inside a layout pass).
  void UpdateGeometry() override;
  // A timer tick: the statistics.
  void RedrawNow() override;

  EkProgressBar* bars[kMaxLines] = {};
  EkStatic* lineTexts[kMaxLines] = {};
  EkButton* cancelButton = nullptr;
  EkContainer* statisticsContainer = nullptr;
  EkStatic* statistics = nullptr;
  EkStatic* customStatistics = nullptr;
  int32_t lineCount = 1;
  double referenceFraction = 0;
  double positions[kMaxLines] = {};
  double weights[kMaxLines] = {1, 1, 1, 1};

 private:
  void OnCancel(EkOnClickParams& params);
  void OnEscape(EkOnKeyboardShortcutParams& params);
  void AskCancel();
  // Each shown bar at its line's position plus the fraction of the line below.
  void UpdateBars();
  void UpdateStatisticsAt(uint32_t now);
  void RestartClock();
  // Repaints the window now and drains the pending messages once.
  void RepaintAndDrain();

  bool cancelled_ = false;
  bool statisticsOn_ = true;
  bool cancelCheckOn_ = true;
  uint32_t startMs_ = 0;
  bool repainted_ = false;
  uint32_t lastRepaintMs_ = 0;
  EkString customText_;
  bool statisticsShown_ = false;
  int64_t shownElapsed_ = 0;
  int64_t shownEstimated_ = 0;
  EkString shownCustom_;
};
