// The faces through which the style reads the value controls, the progress
// bar, the scroll bar and the check box while it paints them, and sets up the
// buttons of caption panels.
#include "controls/ek_content.h"
#include "core/ek_sync.h"
#include "widgets/ek_button.h"
#include "widgets/ek_caption_button_click.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/ek_progress.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_value_controls.h"

#include <algorithm>

namespace {

double Normalized(EkValue* value) { return value != nullptr ? value->GetNormalized() : 0.0; }

EkControl* MakeStyleButton(EkControl* parent, const EkString& name, const EkContentHandle& content) {
  return new EkButton(parent, name, content);
}

EkStyleButtonFactory g_previousFactory = nullptr;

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

int32_t EkCheckBox::GetCheckMarkMiddle(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkSynchronizerLocker own(contentLock);
  EkContentHandle shown = GetContent();
  if (shown.IsEmpty()) return -1;
  return shown->GetFirstLineMiddle(shown, drawer, GetContentRect());
}

bool EkCheckBox::GetFocusRect(EkDrawer* drawer, EkRect& rect) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkSynchronizerLocker own(contentLock);
  EkContentHandle shown = GetContent();
  if (shown.IsEmpty()) return false;
  const EkRect area = GetContentRect();
  int32_t width = 0, height = 0;
  shown->GetSize(shown, drawer, width, height);
  // The box's full height, one pixel out from the text; a left-aligned text
  // is hugged, any other alignment gets the whole label area.
  rect = {area.left - 1, 0, area.right, GetEffectiveSize().height - 1};
  if ((shown->textAlignment & 3) == 0 && width > 0) rect.right = std::min(area.right, area.left + width);
  return true;
}

void EkButton::AddClickHandler(const EkHandlerNoAdditionals& handler) { OnButtonClick.AddHandler(handler); }

void EkButton::AddCaptionButtonClickHandler(EkControl* control) {
  OnButtonClick.AddHandler(EkCaptionButtonClickHandler(control));
}

void EkButton::SetSwitchable(bool on) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  Options() = static_cast<uint8_t>(on ? Options() | Switchable : Options() & ~Switchable);
}

void EkButton::SetUnswitchable(bool on) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  Options() = static_cast<uint8_t>(on ? Options() | Unswitchable : Options() & ~Unswitchable);
}

void EkButton::BindSwitchedVariable(uint8_t& flag) { BindSwitchedFlag(EkValueBinding<uint8_t>(&flag)); }

EkStartupStep EkStyleButtonsStartupStep() {
  return {EkStartupSlot::XmlLoaderRegistry, [] { g_previousFactory = EkSetStyleButtonFactory(&MakeStyleButton); },
          [] {
            if (EkGetStyleButtonFactory() == &MakeStyleButton) EkSetStyleButtonFactory(g_previousFactory);
          }};
}
