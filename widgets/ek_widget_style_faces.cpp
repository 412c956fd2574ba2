// The faces through which the style reads the value controls, the progress
// bar, the scroll bar and the check box while it paints them.
#include "widgets/ek_button.h"
#include "widgets/ek_progress.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_value_controls.h"

namespace {

double Normalized(EkValue* value) { return value != nullptr ? value->GetNormalized() : 0.0; }

}  // namespace

void EkTracker::GetValueSpan(double& from, double& to) {
  if (secondValue != nullptr) {
    from = Normalized(value);
    to = Normalized(secondValue);
  } else {
    from = 0.0;
    to = Normalized(value);
  }
}

bool EkTracker::AsksForValueButton() { return (Options() & ValueEntry) != 0; }

void EkRotator::GetValueSpan(double& from, double& to) {
  from = 0.0;
  to = Normalized(value);
}

bool EkRotator::AsksForValueButton() { return (Options() & ValueEntry) != 0; }

void EkProgressBar::GetValueSpan(double& from, double& to) {
  from = 0.0;
  to = GetFraction();
}

void EkScrollBar::GetThumb(int32_t& start, int32_t& end) {
  start = thumbStart;
  end = thumbEnd;
}

int32_t EkCheckBox::GetCheckImage(int32_t state, uint8_t& alpha) {
  alpha = 255;
  if (state < 0 || state > 2) return 0;
  return GetStateImage(state, alpha);
}
