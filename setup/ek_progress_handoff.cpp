/*
 * Carries text and bar state from other threads to a control. A setter stores its values under
 * lock_ and calls PostLocked; the update event later runs OnUpdate on the receiving side, which
 * clears pending_ and calls the derived class's Apply. Apply copies the stored values under the
 * lock and touches the control only after letting it go, so a setter waits at most for that copy.
 */
#include "setup/ek_progress_handoff.h"

#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "setup/ek_setup_dialogs.h"
#include "widgets/ek_progress.h"
#include "window/ek_windows.h"

#include <algorithm>

namespace {

constexpr uint8_t kSingleLine = 0x10;

// The lower bound is applied last, so it wins if the bounds are ever crossed. Held(120, 0, 100)
// gives 100 and Held(-5, 0, 100) gives 0.
double Held(double value, double minimum, double maximum) { return std::max(minimum, std::min(value, maximum)); }

}  // namespace

EkHandoff::EkHandoff(EkEventProcessor* processor) : processor_(processor) {
  update_.Connect(this, &EkHandoff::OnUpdate);
}

EkHandoff::~EkHandoff() = default;

void EkHandoff::PostLocked() {
  if (pending_) return;
  EkEventProcessor* processor = processor_ != nullptr ? processor_ : EkWindows::Instance();
  if (processor == nullptr) return;
  // pending_ takes the result of the post, so a refused post leaves it false and the next setter
  // call tries again.
  pending_ = update_.Post(processor, EkOnNotifyParams{processor, this});
  // A post alone waits for the GUI thread's next message, which may be
  // seconds away while the user only watches.
  if (pending_) processor->Wake();
}

void EkHandoff::OnUpdate(EkOnNotifyParams&) {
  {
    // Cleared before Apply reads the stored values: a value stored from here on posts an update of
    // its own. Cleared after Apply, a value stored in between could stay unshown.
    std::lock_guard<std::mutex> hold(lock_);
    pending_ = false;
  }
  Apply();
}

EkLabelHandoff::EkLabelHandoff(EkControl* label, EkEventProcessor* processor, bool richText)
    : EkHandoff(processor), label_(label), richText_(richText) {}

void EkLabelHandoff::SetText(const EkString& text, int32_t alignment, bool singleLine) {
  std::lock_guard<std::mutex> hold(lock_);
  text_ = text;
  alignment_ = alignment;
  singleLine_ = singleLine;
  PostLocked();
}

void EkLabelHandoff::Apply() {
  EkString text;
  int32_t alignment;
  bool singleLine;
  {
    std::lock_guard<std::mutex> hold(lock_);
    text = text_;
    alignment = alignment_;
    singleLine = singleLine_;
  }
  const uint8_t flags = static_cast<uint8_t>(alignment);
  if (richText_)
    label_->SetWrappingContent(EkSetupRichText(text));
  else if (singleLine)
    label_->SetContent(EkContentHandle::FromText(text, static_cast<uint8_t>(flags | kSingleLine)));
  else
    label_->SetWrappingContent(EkContentHandle::FromText(text, flags));
}

EkBarHandoff::EkBarHandoff(EkProgressBar* bar, EkEventProcessor* processor)
    : EkHandoff(processor), bar_(bar), minimum_(bar->minimum), maximum_(bar->maximum), position_(bar->position) {}

void EkBarHandoff::SetRange(double minimum, double maximum, double position) {
  std::lock_guard<std::mutex> hold(lock_);
  minimum_ = minimum;
  maximum_ = maximum;
  position_ = Held(position, minimum, maximum);
  PostLocked();
}

void EkBarHandoff::Advance(double amount) {
  std::lock_guard<std::mutex> hold(lock_);
  // Works on the stored position, so calls that share one update all count: from 10 in a range of
  // 0 to 100, two calls with 5 store 20, and a single Apply shows it.
  position_ = Held(position_ + amount, minimum_, maximum_);
  PostLocked();
}

void EkBarHandoff::Apply() {
  double minimum, maximum, position;
  {
    std::lock_guard<std::mutex> hold(lock_);
    minimum = minimum_;
    maximum = maximum_;
    position = position_;
  }
  bar_->SetRange(minimum, maximum, position);
}
