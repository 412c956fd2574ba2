/*
 * Shows the progress of work that runs on the same thread as the window. The work's calls store
 * one position per line; Refresh turns these into bar fractions from the bottom line up, brings
 * the statistics up to date and, at most every 100 ms, paints and pumps messages. A Cancel click
 * or Escape is handled inside that pump and only sets cancelled_. The next update call then
 * throws, so the exception rises in the work's own call and not in a message handler. Layout
 * passes and timer ticks update the figures by a path that neither throws nor pumps.
 */
#include "widgets/dialogs/ek_progress_window.h"

#include "controls/ek_control_content.h"
#include "controls/ek_layout.h"
#include "controls/ek_panel_gradient.h"
#include "core/ek_datetime.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "os/ek_os_window.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_button.h"
#include "widgets/ek_progress.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kRepaintIntervalMs = 100;
// The shown times have a resolution of one second, so a faster tick would find nothing new to
// show.
constexpr int32_t kStatisticsTimerMs = 1000;

// Throws for an index outside 0..3, so the callers can use the result on positions, bars and
// lineTexts without a check. A hidden line passes: the limit is kMaxLines, not lineCount.
int32_t LineIndex(EkProgressLine line) {
  if (line.index < 0 || line.index >= EkProgressWindow::kMaxLines)
    throw EkException(EkFormat(EkTranslate("Invalid progress line ({0})."), line.index));
  return line.index;
}

constexpr uint32_t kEscapeKey = 27;

}  // namespace

EkProgressWindow::EkProgressWindow(const EkContentHandle& firstLine, EkControl* owner, double minimum, double maximum,
                                   double position, bool cancelVisible, int32_t count, const EkString& title)
    : EkControl(nullptr, EkString()) {
  // Set before the bars are made, because the loop below copies positions into them.
  positions[0] = position;
  captionFlags = CaptionMinimize;
  const EkString shownTitle = title.IsEmpty() ? EkTranslate("Wait please...") : title;
  CreateAsWindow(owner, shownTitle, 1, {0, 0}, {1, 1}, 0);
  SetFlag(EkControlFlag::resizableX, false);
  SetFlag(EkControlFlag::resizableY, false);
  SetFlag(EkControlFlag::autoSaveState, false);
  SetFlag(EkControlFlag::closeOnEscape, false);
  SetFlag(EkControlFlag::autoDetectMinimalSize, true);
  // With autoDetectMinimalSize, this lets the first showing replace the 1 x 1 size given to
  // CreateAsWindow by the size of the content.
  SetFlag(EkControlFlag::initialSizeDone, false);
  SetFlag(EkControlFlag::movable, false);
  SetFlag(EkControlFlag::frameVariant, true);
  SetCaptionType(0);

  auto* header = new EkPanelGradientBlack(
      this, "gradient", EkContentHandle::FromText(shownTitle, EkContentData::kDefaultTextAlignment), true);
  header->SetFont(EkStdFont::Large3);
  (new EkLayoutTop(this))->Add(header);
  new EkLayoutOccupyBorder(this, 8, 8, 8, 8);

  cancelButton = new EkButton(
      this, "cancel",
      EkContentHandle::FromTextAndStdIcon(EkTranslate("Cancel"), EkStdIcon::Cancel, EkContentData::ImageLeft));
  cancelButton->OnButtonClick.Connect(this, &EkProgressWindow::OnCancel);
  cancelButton->SetVisible(cancelVisible);
  (new EkLayoutBottom(this))->Add(cancelButton);
  // closeOnEscape is off above, so the key comes to OnEscape, which asks instead of closing the
  // window under the running work.
  shortcuts.Connect(this, &EkProgressWindow::OnEscape, kEscapeKey, 0);

  statisticsContainer = new EkContainer(this, "StatisticsContainer", false);
  (new EkLayoutBottom(this))->Add(statisticsContainer);
  auto* image =
      new EkStatic(statisticsContainer, "image", EkContentHandle::FromStdBitmap(EkStdBitmap::Notice, 0), false);
  (new EkLayoutLeft(statisticsContainer))->Add(image);
  auto* texts = new EkLayoutHorizontal(statisticsContainer);
  statistics = new EkStatic(statisticsContainer, "Statistics",
                            EkContentHandle::FromText("", EkContentData::kDefaultTextAlignment), false);
  statistics->minClientSize.width = 250;
  texts->Add(statistics);
  customStatistics = new EkStatic(statisticsContainer, "CustomStatistics",
                                  EkContentHandle::FromText("", EkContentData::kDefaultTextAlignment), false);
  texts->Add(customStatistics);

  auto* lines = new EkLayoutVertical(this);
  // All four lines are built whatever count says. SetLineCount only shows and hides them, so no
  // entry of the two arrays is null afterwards.
  for (int32_t i = 0; i < kMaxLines; ++i) {
    lineTexts[i] = new EkStatic(
        this, "info", i == 0 ? firstLine : EkContentHandle::FromText("", EkContentData::kDefaultTextAlignment), false);
    lineTexts[i]->layoutRatio = {100, 100};
    lineTexts[i]->layoutBorder = {10, 10};
    lineTexts[i]->minClientSize.height = 40;
    lines->Add(lineTexts[i]);
    bars[i] = new EkProgressBar(this, "progress", minimum, maximum);
    bars[i]->SetPosition(positions[i]);
    bars[i]->layoutBorder = {3, 3};
    lines->Add(bars[i]);
  }
  SetLineCount(count);
  statisticsContainer->SetVisible(true);
  // Needed before the first statistics: with startMs_ still 0, the elapsed time would be the
  // reading of the clock itself.
  RestartClock();
  // The statistics hold their three lines before the first layout, which
  // sizes their row (and the window) to them.
  UpdateStatistics();
}

EkProgressWindow::~EkProgressWindow() = default;

// A count of 0 shows one line, a count of 9 shows four. Hidden lines keep their positions, but
// UpdateBars starts at the last shown line, so they add nothing to the bars above.
void EkProgressWindow::SetLineCount(int32_t n) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  lineCount = std::clamp(n, 1, kMaxLines);
  for (int32_t i = 0; i < kMaxLines; ++i) {
    lineTexts[i]->SetVisible(i < lineCount);
    bars[i]->SetVisible(i < lineCount);
  }
  InvalidateStyle();
}

void EkProgressWindow::ShowCancelButton(bool show) { cancelButton->SetVisible(show); }

void EkProgressWindow::RestartClock() { startMs_ = ekos::timeGetTime(); }

// Handlers run inside PumpMessages and so inside the work's update call; whatever they change has
// changed when that call returns. Painting first puts the new state on the screen before a handler
// can open the cancel question.
void EkProgressWindow::RepaintAndDrain() {
  UpdateWindowNow();
  PumpMessages();
}

void EkProgressWindow::OnCancel(EkOnClickParams&) { AskCancel(); }

// Without a showing, enabled Cancel button the key does nothing, so a window built with
// cancelVisible false cannot be cancelled by Escape. Once the cancel is confirmed the key does not
// ask again.
void EkProgressWindow::OnEscape(EkOnKeyboardShortcutParams&) {
  if (cancelButton->IsShowing() && cancelButton->IsEnabled() && !cancelled_) AskCancel();
}

// The work stands still until the question is answered, and Enter answers No. A No leaves
// cancelled_ as it was; nothing resets it, so a confirmed cancel lasts as long as the window.
void EkProgressWindow::AskCancel() {
  if (EkAskQuestion(EkContentHandle::FromText(EkTranslate("Are you sure you want to cancel the operation?"),
                                              EkContentData::kDefaultTextAlignment),
                    this, false, EkString()))
    cancelled_ = true;
}

bool EkProgressWindow::IsCancelled() { return cancelled_; }

// Each later update throws again, so cleanup code that reports progress while the work unwinds
// must expect the exception.
void EkProgressWindow::CheckCancelled() {
  if (cancelled_ && cancelCheckOn_) throw EkException(EkString(), EkTranslate("Processing has been cancelled."), 0);
}

// Goes past Refresh: bars and statistics are not recomputed, and a tight loop pays for a paint and
// a pump on each call.
void EkProgressWindow::SetLineText(const EkContentHandle& content, EkProgressLine line) {
  CheckCancelled();
  lineTexts[LineIndex(line)]->SetContent(content);
  RepaintAndDrain();
}

void EkProgressWindow::SetRange(double minimum, double maximum, EkProgressLine line) {
  CheckCancelled();
  const int32_t i = LineIndex(line);
  // A new range changes what the top line's fraction means, so time measured under the old one
  // would distort the estimate.
  if (i == 0 && statisticsOn_) RestartClock();
  double p = positions[i];
  // The minimum is applied last and wins in a reversed range: for 10..5, a position of 7 becomes 5
  // and then 10.
  if (p > maximum) p = maximum;
  if (p < minimum) p = minimum;
  positions[i] = p;
  bars[i]->SetRange(minimum, maximum, p);
  Refresh();
}

void EkProgressWindow::SetPosition(double value, EkProgressLine line) {
  CheckCancelled();
  const int32_t i = LineIndex(line);
  EkProgressBar* bar = bars[i];
  double v = std::min(value, bar->maximum);
  if (v < bar->minimum) v = bar->minimum;
  // Comes before the no-change exit below, so setting the minimum once more still restarts the
  // clock.
  if (v == bar->minimum && statisticsOn_) RestartClock();
  // A caller that repeats a value gets neither a paint nor a pump from this call.
  if (std::fabs(v - positions[i]) < 1e-50) return;
  positions[i] = v;
  for (int32_t below = i + 1; below < lineCount; ++below) positions[below] = bars[below]->minimum;
  Refresh();
}

// Adds to the stored position, not to the value on the bar, which already contains the share of
// the line below.
void EkProgressWindow::AddPosition(double delta, EkProgressLine line) {
  CheckCancelled();
  SetPosition(positions[LineIndex(line)] + delta, line);
}

void EkProgressWindow::ResetStatistics() {
  Refresh();
  referenceFraction = bars[0]->GetFraction();
}

void EkProgressWindow::UpdateBars() {
  double carried = 0;
  for (int32_t i = lineCount - 1; i >= 0; --i) {
    bars[i]->SetPosition(carried * weights[i] + positions[i]);
    carried = bars[i]->GetFraction();
  }
}

void EkProgressWindow::Refresh() {
  CheckCancelled();
  UpdateBars();
  const uint32_t now = ekos::timeGetTime();
  UpdateStatisticsAt(now);
  // The first call always paints. When the clock wraps, the 64-bit difference becomes huge, which
  // leads to a paint and not to a long silence.
  if (repainted_ && std::llabs(int64_t{now} - int64_t{lastRepaintMs_}) < kRepaintIntervalMs) return;
  repainted_ = true;
  // Noted before the pump, so a Refresh reached from a handler inside it is already held to the
  // interval.
  lastRepaintMs_ = now;
  RepaintAndDrain();
}

void EkProgressWindow::UpdateStatistics() { UpdateStatisticsAt(ekos::timeGetTime()); }

void EkProgressWindow::UpdateStatisticsAt(uint32_t now) {
  if (!statisticsOn_) return;
  double f = bars[0]->GetFraction();
  // Counts only the part after the reference: with a reference of 0.2, a fraction of 0.6 counts as
  // 0.5. A reference of 1 would divide by zero, so the plain fraction is kept then.
  if (std::fabs(1 - referenceFraction) >= 1e-50)
    f = std::clamp((f - referenceFraction) / (1 - referenceFraction), 0.0, 1.0);
  // Unsigned difference: right across the clock's wrap-around.
  const int64_t elapsed = static_cast<uint32_t>(now - startMs_) / 1000;
  int64_t estimated = -1;  // none
  if (f > 1e-8) {
    const double estimate = std::trunc(static_cast<double>(elapsed) / f);
    // Casting a double beyond the range of int64_t is undefined, hence the limit.
    estimated = estimate < 9.0e18 ? static_cast<int64_t>(estimate) : INT64_MAX;
  }
  // Every Refresh comes here: the texts are made only when a shown number changed.
  if (!statisticsShown_ || elapsed != shownElapsed_ || estimated != shownEstimated_) {
    statisticsShown_ = true;
    shownElapsed_ = elapsed;
    shownEstimated_ = estimated;
    EkString estimatedText, remainingText;
    if (estimated >= 0) {
      estimatedText = EkTimeSpan::ToText(estimated);
      remainingText = EkTimeSpan::ToText(estimated - elapsed);
    }
    statistics->SetContent(
        EkContentHandle::FromText(EkFormat(EkTranslate("Elapsed: {0}\nEstimated: {1}\nRemaining: {2}"),
                                           EkTimeSpan::ToText(elapsed), estimatedText, remainingText),
                                  EkContentData::kDefaultTextAlignment));
  }
  if (!customText_.IsEmpty() && customText_ != shownCustom_) {
    shownCustom_ = customText_;
    customStatistics->SetContent(EkContentHandle::FromText(customText_, EkContentData::kDefaultTextAlignment));
  }
}

void EkProgressWindow::SetCustomStatistics(const EkString& text) { customText_ = text; }

void EkProgressWindow::UpdateGeometry() {
  EkControl::UpdateGeometry();
  if (statisticsOn_)
    StartTimer(kStatisticsTimerMs);
  else
    StopTimer();
  // The layout pass neither throws the cancel nor drains messages inside
  // itself: the bars and the statistics only, the pass paints them.
  UpdateBars();
  UpdateStatistics();
}

void EkProgressWindow::RedrawNow() { UpdateStatistics(); }
