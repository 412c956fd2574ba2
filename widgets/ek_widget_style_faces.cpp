// The faces through which the style reads the value controls, the progress
// bar, the scroll bar and the check box while it paints them, and sets up the
// buttons of caption panels.
#include "controls/ek_content.h"
#include "core/ek_sync.h"
#include "platform/ek_font.h"
#include "raster/ek_drawer.h"
#include "widgets/ek_button.h"
#include "widgets/ek_caption_button_click.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/ek_progress.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_value_controls.h"

#include <algorithm>

namespace {

// A missing value counts as 0, so the style can paint a control that has no value yet.
double Normalized(EkValue* value) { return value != nullptr ? value->GetNormalized() : 0.0; }

EkControl* MakeStyleButton(EkControl* parent, const EkString& name, const EkContentHandle& content) {
  return new EkButton(parent, name, content);
}

// Holds the factory that was installed before this one, for the startup step at the end to put
// back.
EkStyleButtonFactory g_previousFactory = nullptr;

}  // namespace

void EkTracker::GetValueSpan(double& from, double& to) {
  // An interval fills from its bottom to its top, for example 0.3 to 0.7. A single value at 0.7
  // fills from 0 to 0.7.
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
  // States outside 0 to 2 have no image; alpha is set before this test so that the caller gets a
  // defined value either way.
  if (state < 0 || state > 2) return 0;
  return GetStateImage(state, alpha);
}

int32_t EkCheckBox::GetCheckMarkMiddle(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkSynchronizerLocker own(contentLock);
  EkContentHandle shown = GetContent();
  // -1 tells the caller that there is no text line to align the mark with.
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
  // One pixel out around the label's text, however large the box: across
  // the text's width where its alignment puts it, down from its first line.
  const int32_t h = GetEffectiveSize().height;
  // Start with the full content width and the full height; each direction is narrowed below when
  // the text's measurements allow it.
  rect = {area.left - 1, 0, area.right, h - 1};
  // Text as wide as the area or wider keeps the full width, so spare is at least 1 here.
  if (width > 0 && width < area.right - area.left + 1) {
    const int32_t spare = area.right - area.left + 1 - width;
    // The low two bits hold the horizontal placement: 1 is centred, 2 is right and the rest is
    // left.
    const int32_t align = shown->textAlignment & 3;
    // For an area from 20 to 119 and centred text 40 wide, spare is 60, so left is 49 and right is
    // 90, one pixel outside text that covers 50 to 89.
    rect.left = area.left - 1 + (align == 1 ? spare / 2 : align == 2 ? spare : 0);
    rect.right = std::min(area.right, rect.left + width + 1);
  }
  EkFont* font = drawer->GetFont(shown->fontIndex);
  const int32_t middle = shown->GetFirstLineMiddle(shown, drawer, area);
  if (font != nullptr && font->lineHeight > 0 && height > 0) {
    // With the first line's middle at 15 and a line and text height of 12, top is 8 and bottom is
    // 21. Both are kept inside the control, so the frame is not cut off at its edges.
    rect.top = std::max(0, middle - font->lineHeight / 2 - 1);
    rect.bottom = std::min(h - 1, rect.top + height + 1);
  }
  return true;
}

void EkButton::AddClickHandler(const EkHandlerNoAdditionals& handler) { OnButtonClick.AddHandler(handler); }

void EkButton::AddCaptionButtonClickHandler(EkControl* control) {
  OnButtonClick.AddHandler(EkCaptionButtonClickHandler(control));
}

void EkButton::SetSwitchable(bool on) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Changes the permission bit alone and leaves the switched state as it is; SaveState and
  // LoadState use this bit to decide whether there is a state to store.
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
            // The previous factory is put back only while this one is still installed, so a
            // factory set later by other code is not overwritten.
            if (EkGetStyleButtonFactory() == &MakeStyleButton) EkSetStyleButtonFactory(g_previousFactory);
          }};
}
