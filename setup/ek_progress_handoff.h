// Hand-offs from the installer's worker threads to a window's controls. A
// worker's call only stores the newest text or bar state in a slot of the
// hand-off and posts one update to the windows manager when none is pending;
// the GUI thread applies the slot to the control, which takes the window's
// lock there. So a worker never waits for the window's lock or a paint pass,
// and a burst of calls costs one update.
#pragma once

#include "core/ek_event.h"
#include "core/ek_string.h"
#include "installer/update/ek_update_ui.h"

#include <cstdint>
#include <mutex>

class EkControl;
class EkEventProcessor;
class EkProgressBar;

class EkHandoff : public EkEventTarget {
 protected:
  // The updates go to processor, or to the windows manager when it is null.
  explicit EkHandoff(EkEventProcessor* processor);
  ~EkHandoff() override;
  // Under lock_: posts the update unless one is pending.
  void PostLocked();
  virtual void Apply() = 0;

  std::mutex lock_;

 private:
  void OnUpdate(EkOnNotifyParams& params);

  EkEventProcessor* processor_;
  bool pending_ = false;
  EkEvent<EkOnNotifyParams> update_;
};

// A label (a static) as the engine's status text; with richText the texts
// are STML (the engine's headings).
class EkLabelHandoff : public EkHandoff, public EkInstallLabel {
 public:
  explicit EkLabelHandoff(EkControl* label, EkEventProcessor* processor = nullptr, bool richText = false);
  // Any thread. A single-line text keeps to one line; others wrap.
  void SetText(const EkString& text, int32_t alignment, bool singleLine) override;

 private:
  void Apply() override;

  EkControl* label_;
  bool richText_;
  EkString text_;
  int32_t alignment_ = 0;
  bool singleLine_ = false;
};

// A progress bar as the engine's bar. The hand-off keeps the bar's state, so
// Advance adds to what the workers set, not to what was painted last.
class EkBarHandoff : public EkHandoff, public EkUpdateProgressBar {
 public:
  // Takes the bar's range and position (on the GUI thread).
  explicit EkBarHandoff(EkProgressBar* bar, EkEventProcessor* processor = nullptr);
  // Any thread; the position is held inside the range.
  void SetRange(double minimum, double maximum, double position) override;
  void Advance(double amount) override;

 private:
  void Apply() override;

  EkProgressBar* bar_;
  double minimum_;
  double maximum_;
  double position_;
};
