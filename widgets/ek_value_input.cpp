// Pointer, wheel and key input of the value controls.
#include "core/ek_sync.h"
#include "raster/ek_style.h"
#include "raster/ek_system_event.h"
#include "widgets/dialogs/ek_text_dialog.h"
#include "widgets/ek_key_codes.h"
#include "widgets/ek_value_controls.h"

namespace {

using Ev = EkSystemEvent;

constexpr int32_t kWheelNotch = 120;
constexpr int32_t kTrackerWheelSteps = 4;
constexpr int32_t kKnobPixelSteps = 4;

bool Has(uint8_t modifiers, uint8_t bit) { return (modifiers & bit) != 0; }

}  // namespace

// ---- Shared.

int32_t EkControlValue::ConsumeRelease(const EkSystemEvent& event) {
  // Callers that open a prompt or a menu call this first, so that the press and capture are
  // finished before another window takes the input.
  HandleClickRelease(event);
  return 1;
}

int32_t EkControlValue::OnValueKey(const EkSystemEvent& event, bool onSecond) {
  // Keys outside this list answer -1, which tells the caller to go on to the default handling; 1
  // means the key was consumed.
  switch (event.keyCode) {
    case EkKey::End:
    case EkKey::Home:
    case EkKey::Up:
    case EkKey::Right:
    case EkKey::Left:
    case EkKey::Down: break;
    default: return -1;
  }
  // The release is consumed without an action, since the key's press has already moved the value.
  if (event.type == Ev::KeyUp) return 1;
  if (event.keyCode == EkKey::End)
    SetNormalizedValue(1, onSecond);
  else if (event.keyCode == EkKey::Home)
    SetNormalizedValue(0, onSecond);
  else
    StepValue(event.keyCode == EkKey::Up || event.keyCode == EkKey::Right ? 1 : -1, onSecond);
  return 1;
}

void EkControlValue::ReturnCursor(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Nothing to do when the pointer is already at the anchor, as after a move caused by placing the
  // cursor there. Such a move also gives a difference of 0, which StepValue ignores.
  if (anchor == EkPoint{x, y}) return;
  // If the cursor cannot be moved, the anchor follows the pointer instead, so the next difference
  // covers just the new movement and no distance is counted twice.
  if (!SetCursorPosition(anchor.x, anchor.y)) anchor = {x, y};
}

void EkControlValue::EnterValueAsText(bool onSecond) {
  EkValue* target = nullptr;
  EkString text;
  {
    // The shared lock ends with this scope, before the prompt runs. Holding it through the prompt
    // would block whoever needs the window exclusively until the user answers.
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    target = onSecond && secondValue != nullptr ? secondValue : value;
    if (target == nullptr) return;
    text = target->GetDisplayText();
  }
  // The prompt starts from the current display text and writes the answer back into the same
  // string; cancelling returns before the value is touched.
  if (!EkAskText(EkContentHandle::FromText(EkTranslate("Enter new value"), 8), text, true, this, EkString(),
                 &EkCharFilter::Shared<EkCharFilter::AllFilter>(), false))
    return;
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  target->SetFromDisplayText(text);
  Refresh();
  PostChanged();
}

// ---- Tracker.

double EkTracker::PositionOf(int32_t x) {
  EkStyle* s = GetStyle();
  return s != nullptr ? s->PositionToValue(this, x) : 0.0;
}

bool EkTracker::PressDrags(int32_t x, int32_t y, uint8_t modifiers) {
  // Without value entry every press drags, whatever the modifiers; with it, a Shift press does
  // not, because its release opens the text prompt.
  if ((Options() & ValueEntry) == 0 || Has(modifiers, Ev::ShiftKey)) return (Options() & ValueEntry) == 0;
  // The rectangle starts out empty, so without a style no point lies on the button and the press
  // drags.
  EkRect button{0, 0, -1, -1};
  if (EkStyle* s = GetStyle()) s->GetValueButtonRect(button, this);
  return !button.Contains(x, y);
}

void EkTracker::SetDrag(uint8_t bit, bool on, int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  Options() = static_cast<uint8_t>(on ? Options() | bit : Options() & ~bit);
  // The anchor is set together with the bit under one lock, so a drag that is marked as running
  // has its own starting point.
  if (on) anchor = {x, y};
}

bool EkTracker::Release(bool second, int32_t x, int32_t y) {
  // The drag bits set by the press decide what its release means, so the modifiers held at release
  // time do not matter. A Ctrl drag just ends, since its moves have already stepped the value.
  if ((Options() & CtrlDrag) != 0) {
    SetDrag(CtrlDrag, false, x, y);
  } else if ((Options() & PlainDrag) != 0) {
    SetDrag(PlainDrag, false, x, y);
    // Setting the position once more covers a release at a point that no move event reported.
    SetNormalizedValue(PositionOf(x), second);
  } else {
    // A press with Shift or on the value button: the release asks for the value as text.
    return (Options() & ValueEntry) != 0;
  }
  return false;
}

int32_t EkTracker::OnEvent(const EkSystemEvent& event) {
  // Past this check the handlers can rely on a value; without one, the control reacts like plain
  // content.
  if (value == nullptr) return EkControlValue::OnEvent(event);
  // Event coordinates are brought into the control's own space, the one used by the anchor, the
  // button rectangle and the style's positions.
  const int32_t x = event.x - absolutePosition.x, y = event.y - absolutePosition.y;
  const bool ctrl = Has(event.modifiers, Ev::CtrlKey);
  // Alt moves the top of an interval.
  const bool altSecond = Has(event.modifiers, Ev::AltKey) && secondValue != nullptr;
  switch (event.type) {
    case Ev::LeftDown:
      if (ctrl) {
        SetDrag(CtrlDrag, true, x, y);
      } else if (PressDrags(x, y, event.modifiers)) {
        SetDrag(PlainDrag, true, x, y);
        SetNormalizedValue(PositionOf(x), false);
      }
      return 1;
    case Ev::RightDown:
      if (ctrl) {
        SetDrag(CtrlDrag, true, x, y);
      } else if (PressDrags(x, y, event.modifiers)) {
        // An interval drags its top with the right button. A single value has no top, so the press
        // resets it and starts no drag.
        if (secondValue != nullptr) {
          SetDrag(PlainDrag, true, x, y);
          SetNormalizedValue(PositionOf(x), true);
        } else {
          ResetToDefault();
        }
      }
      return 1;
    case Ev::MiddleDown: SetDrag(CtrlDrag, true, x, y); return 1;
    case Ev::MiddleUp: SetDrag(CtrlDrag, false, x, y); return ConsumeRelease(event);
    case Ev::LeftUp: {
      // A release whose press did not start on this control gets the default handling.
      if (!GetFlag(EkControlFlag::leftPressed)) break;
      // Release must come first because it reads and clears the drag bits; the prompt comes last,
      // once ConsumeRelease has ended the press.
      const bool entry = Release(false, x, y);
      const int32_t answer = ConsumeRelease(event);
      if (entry) EnterValueAsText(false);
      return answer;
    }
    case Ev::RightUp:
      // A Ctrl drag started with the right button ends here also on a single value.
      if (!GetFlag(EkControlFlag::rightPressed) || (secondValue == nullptr && (Options() & CtrlDrag) == 0)) break;
      {
        const bool entry = Release(true, x, y);
        const int32_t answer = ConsumeRelease(event);
        if (entry) EnterValueAsText(true);
        return answer;
      }
    case Ev::MouseMove:
      if ((Options() & CtrlDrag) != 0) {
        // y grows downward, so moving up raises the value: from an anchor at 50 to y 47 gives 3
        // steps. ReturnCursor then restores the starting point, which lets the drag go on past the
        // screen's edge.
        StepValue(anchor.y - y, altSecond);
        ReturnCursor(x, y);
        return 1;
      }
      if ((Options() & PlainDrag) != 0) {
        // The button still held tells which end is being dragged, because PlainDrag is the same
        // bit for both.
        if (GetFlag(EkControlFlag::leftPressed))
          SetNormalizedValue(PositionOf(x), false);
        else if (GetFlag(EkControlFlag::rightPressed) && secondValue != nullptr)
          SetNormalizedValue(PositionOf(x), true);
        return 1;
      }
      break;
    // The division comes first, so whole notches count: a delta of 240 is 2 notches and 8 steps.
    case Ev::MouseWheel: StepValue(event.wheelDelta / kWheelNotch * kTrackerWheelSteps, altSecond); return 1;
    case Ev::KeyDown:
    case Ev::KeyUp: {
      const int32_t answer = OnValueKey(event, altSecond);
      if (answer >= 0) return answer;
      break;
    }
    default: break;
  }
  return EkControlValue::OnEvent(event);
}

// ---- Knob.

int32_t EkRotator::OnEvent(const EkSystemEvent& event) {
  if (value == nullptr) return EkControlValue::OnEvent(event);
  const int32_t x = event.x - absolutePosition.x, y = event.y - absolutePosition.y;
  const bool entry = (Options() & ValueEntry) != 0 && Has(event.modifiers, Ev::ShiftKey);
  switch (event.type) {
    case Ev::LeftDown:
      if (!entry) {
        EkSyncLocker locker(WindowLock(), EkSyncExclusive);
        Options() |= Drag;
        anchor = {x, y};
      }
      return 1;
    case Ev::RightDown: ResetToDefault(); return 1;
    case Ev::LeftUp: {
      if (!GetFlag(EkControlFlag::leftPressed)) break;
      bool dragged = false;
      {
        EkSyncLocker locker(WindowLock(), EkSyncExclusive);
        // The bit is read before it is cleared, because the choice between ending a drag and
        // asking for text depends on it below.
        dragged = (Options() & Drag) != 0;
        Options() &= static_cast<uint8_t>(~Drag);
      }
      const int32_t answer = ConsumeRelease(event);
      // A Shift press did not drag: its release asks for the value as text.
      if (entry && !dragged) EnterValueAsText(false);
      return answer;
    }
    case Ev::MouseMove: {
      if ((Options() & Drag) == 0) break;
      const bool fine = Has(event.modifiers, Ev::CtrlKey) || GetFlag(EkControlFlag::middlePressed);
      // Moving up 3 pixels gives 12 steps, or 3 in fine mode. The difference is taken from the
      // anchor, so ReturnCursor has to follow each step.
      StepValue((anchor.y - y) * (fine ? 1 : kKnobPixelSteps), false);
      ReturnCursor(x, y);
      return 1;
    }
    case Ev::MouseWheel: StepValue(event.wheelDelta / kWheelNotch, false); return 1;
    case Ev::KeyDown:
    case Ev::KeyUp: {
      const int32_t answer = OnValueKey(event, false);
      if (answer >= 0) return answer;
      break;
    }
    default: break;
  }
  return EkControlValue::OnEvent(event);
}

// ---- Switcher.

int32_t EkSwitcher::OnEvent(const EkSystemEvent& event) {
  if (value == nullptr) return EkControlValue::OnEvent(event);
  const int32_t x = event.x - absolutePosition.x, y = event.y - absolutePosition.y;
  switch (event.type) {
    case Ev::LeftUp: {
      bool inside;
      {
        EkSyncLocker locker(WindowLock(), EkSyncShared);
        // A release outside the control's area opens no menu and falls through to the default
        // handling.
        inside = clientRect.Contains(x, y);
      }
      if (!inside || !IsDiscrete()) break;
      // The press is ended before the menu opens, so the button does not stay marked as pressed
      // behind it.
      ConsumeRelease(event);
      ShowValueMenu();
      return 1;
    }
    case Ev::MouseWheel: StepValue(event.wheelDelta / kWheelNotch, false); return 1;
    case Ev::KeyDown:
      if (event.keyCode == EkKey::Up || event.keyCode == EkKey::Down) {
        // The keys use Increment, like the two buttons, while the wheel goes through StepValue.
        Increment(event.keyCode == EkKey::Up ? 1 : -1);
        return 1;
      }
      if (event.keyCode == EkKey::Enter && IsDiscrete()) {
        ShowValueMenu();
        return 1;
      }
      break;
    case Ev::KeyUp:
      // Releases of the keys handled above are consumed too, so the default handling does not see
      // half of a key stroke.
      if (event.keyCode == EkKey::Up || event.keyCode == EkKey::Down) return 1;
      if (event.keyCode == EkKey::Enter && IsDiscrete()) return 1;
      break;
    default: break;
  }
  return EkControlValue::OnEvent(event);
}
