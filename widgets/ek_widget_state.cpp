// Saved states and built-in help of the buttons, check boxes, value controls
// and the progress bar.
#include "controls/ek_control_state.h"
#include "controls/ek_help.h"
#include "core/ek_sync.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_button.h"
#include "widgets/ek_progress.h"
#include "widgets/ek_value_controls.h"

#include <algorithm>

// ---- Value controls.

bool EkControlValue::SaveState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  bool base = EkControl::SaveState(item);
  // The base class's answer is handed on, so the result can take account of both the base state
  // and the values.
  return EkSaveValueState(item, base, value, secondValue);
}

void EkControlValue::LoadState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::LoadState(item);
  EkLoadValueState(item, value, secondValue);
  // The loaded values bypass the usual setters, so the text is rebuilt here, which also puts the
  // ends of an interval in order. It has to happen before OnStateLoaded, whose handlers may read
  // the control.
  Refresh();
  OnStateLoaded.Invoke(EkOnNotifyParams{nullptr, this});
}

void EkTracker::StoreHelpInfo(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::StoreHelpInfo(item);
  // The help depends on the current setup: whether there is a second value and whether value entry
  // is on.
  EkStoreTrackerHelp(item, secondValue != nullptr, (Options() & ValueEntry) != 0);
}

void EkRotator::StoreHelpInfo(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::StoreHelpInfo(item);
  EkStoreRotatorHelp(item, (Options() & ValueEntry) != 0);
}

void EkSwitcher::StoreHelpInfo(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::StoreHelpInfo(item);
  EkStoreSwitcherHelp(item);
}

void EkProgressBar::StoreHelpInfo(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::StoreHelpInfo(item);
  EkStoreProgressBarHelp(item);
}

// ---- Buttons and check boxes.

bool EkButton::SaveState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  bool answer = EkControl::SaveState(item);
  // A button that can neither be switched nor belongs to a group has no state of its own, so the
  // base class's answer stands and no attribute is written.
  if ((Options() & Switchable) == 0 && groupValue == nullptr) return answer;
  item.SetAttributeInteger("switched", IsSwitched() ? 1 : 0);
  return true;
}

void EkButton::LoadState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::LoadState(item);
  if ((Options() & Switchable) == 0 && groupValue == nullptr) return;
  bool switched = IsSwitched();
  // The current state is the default, so an item without the attribute leaves the button as it is
  // and no change is triggered.
  bool saved = item.GetAttribute("switched", switched ? "1" : "0").ToInteger() != 0;
  // SetSwitched of a grouped button switches it on whatever it is given.
  if (saved != switched) SetSwitched(saved);
}

bool EkCheckBox::SaveState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // The base answer is not needed, because the check attribute is written in any case and there is
  // always something to save.
  EkControl::SaveState(item);
  item.SetAttributeInteger("check", GetState());
  return true;
}

void EkCheckBox::LoadState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::LoadState(item);
  // The current state serves as the default for a missing attribute. The clamp works on the 64-bit
  // number before it is narrowed: 256 becomes 2, whereas narrowing first would turn it into 0.
  uint8_t current = GetState();
  // A state outside 0..2 has no image: a damaged file is kept to the range.
  auto saved = static_cast<uint8_t>(
      std::clamp<int64_t>(item.GetAttribute("check", EkString::FromInt64(current)).ToInteger(), 0, 2));
  // An unchanged state is not set again, which avoids needless work on loading.
  if (saved != current) SetValue(EkValueBinding<uint8_t>(saved));
}
