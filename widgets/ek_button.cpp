/*
 * Implements push buttons, switches that can share one integer as a radio group, auto-repeating
 * buttons, check boxes with exclusive groups, and ready-made button rows. For buttons, OnEvent
 * records in the option bits whether pointer or key holds them and calls the virtual press and
 * release hooks. A plain button clicks on release, a repeater on the press and on each timer tick;
 * both go through OnClick, which switches, notifies and closes the window, in that order. On/off
 * states are reached through pointers that may lead to variables outside the control, so a change
 * has to invalidate the controls that show it.
 */
#include "widgets/ek_button.h"

#include "controls/ek_control_host.h"
#include "controls/ek_layout.h"
#include "controls/ek_measuring_drawer.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "raster/ek_drawer.h"
#include "raster/ek_style.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_widgets_xml.h"

#include <algorithm>

namespace {

constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeySpace = 32;
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyUp = 38;
constexpr int32_t kKeyRight = 39;
constexpr int32_t kKeyDown = 40;

// A default button that shows: neither it nor a parent hidden (its window
// may not be laid out yet).
bool IsShownDefault(EkButton* button) {
  if ((button->Options() & EkButton::DefaultButton) == 0) return false;
  for (EkControl* c = button; c != nullptr; c = c->parent)
    if (!c->GetFlag(EkControlFlag::visible)) return false;
  return true;
}

// The step of an arrow key within a radio group, 0 for other keys.
int32_t GroupStep(int32_t key) {
  return key == kKeyUp || key == kKeyLeft ? -1 : key == kKeyDown || key == kKeyRight ? 1 : 0;
}

// The caption is the untranslated text; the constructor translates it each time a button is made.
struct StdButtonKind {
  const char* caption;
  int32_t icon;
  int32_t modalValue;
};

// Indexed by the numeric value of EkStdButton, so the rows must keep the order of that enum. Close
// carries Cancel's modal value: the caller of a modal window cannot tell the two apart.
constexpr StdButtonKind kStdButtons[] = {
    {"Ok", EkStdIcon::Ok, EkModalValue::Ok},
    {"Cancel", EkStdIcon::Cancel, EkModalValue::Cancel},
    {"Close", EkStdIcon::Cancel, EkModalValue::Cancel},
    {"Yes", EkStdIcon::Ok, EkModalValue::Yes},
    {"No", EkStdIcon::Cancel, EkModalValue::No},
    {"Process", EkStdIcon::Process, EkModalValue::None},
};

const StdButtonKind& KindOf(EkStdButton kind) {
  // A negative value becomes a huge size_t, so the one comparison below covers both ends.
  auto i = static_cast<size_t>(kind);
  if (i >= std::size(kStdButtons)) throw EkException(EkTranslate("Invalid standard button kind."));
  return kStdButtons[i];
}

}  // namespace

// ---- EkButton.

EkButton::EkButton(EkControl* parent, const EkString& id, const EkContentHandle& handle,
                   const EkHandlerNoAdditionals& handler)
    : EkControlContent(parent, id, handle), switchedContent(EkContentHandle::Create()) {
  ResetState();
  PrepareContent(content);
  if (handler.target != nullptr) OnButtonClick.AddHandler(handler);
}

EkButton::EkButton(EkControl* parent, const EkString& id, EkStdButton kind)
    : EkButton(parent, id,
               EkContentHandle::FromTextAndStdIcon(EkTranslate(KindOf(kind).caption), KindOf(kind).icon,
                                                   EkContentData::ImageLeft)) {
  // Set after the delegated constructor, whose ResetState puts modalValue to 0.
  modalValue = KindOf(kind).modalValue;
}

EkButton::~EkButton() = default;

// The flag is cleared through the pointer, so on a button bound to an outside variable this would
// clear that variable too.
void EkButton::ResetState() {
  Options() = 0;
  *switchedFlag = 0;
  modalValue = 0;
  groupValue = nullptr;
  switchedValue = 0;
  unswitchedValue = -1;
  nextInGroup = nullptr;
  overlayColour = 1;
  controlType = EkControlType::Button;
  SetFlag(EkControlFlag::stateRedraw, true);
}

bool EkButton::IsSwitched() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // In a group the shared integer alone decides. With switched values 1, 2 and 3 and the integer
  // at 2, just the second button is on, and no separate flags can disagree.
  if (groupValue != nullptr) return *groupValue == switchedValue;
  return *switchedFlag != 0;
}

void EkButton::SetSwitched(bool on) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (groupValue == nullptr) {
    if ((*switchedFlag != 0) == on) return;
    *switchedFlag = on ? 1 : 0;
    Invalidate();
    return;
  }
  // Choosing another button writes its switchedValue into the shared integer. A click on the
  // button already chosen changes nothing unless it is Unswitchable; then the integer takes
  // unswitchedValue, -1 by default.
  if (*groupValue != switchedValue) {
    // Must run before the shared integer is written, as the old value identifies the button that
    // goes off and needs a repaint. The links may form a ring or end in null; the loop stops at
    // either.
    for (EkButton* b = nextInGroup; b != nullptr && b != this; b = b->nextInGroup)
      if (b->switchedValue == *groupValue) b->Invalidate();
    *groupValue = switchedValue;
    Invalidate();
  } else if ((Options() & Unswitchable) != 0) {
    *groupValue = unswitchedValue;
    Invalidate();
  }
}

void EkButton::SetSwitchedValue(int32_t v) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  switchedValue = v;
  Invalidate();
}

void EkButton::SetUnswitchedValue(int32_t v) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  unswitchedValue = v;
  Invalidate();
}

// A bound outside variable is used in place and must outlive its use here; an unassigned binding
// brings the button back to ownSwitched.
void EkButton::BindSwitchedFlag(EkValueBinding<uint8_t> binding) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (EkApplyBinding(binding, switchedFlag, &ownSwitched)) Invalidate();
}

void EkButton::DisableSwitchedContent() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  Options() &= static_cast<uint8_t>(~ShowSwitchedContent);
  Invalidate();
}

void EkButton::SetSwitchedContent(const EkContentHandle& handle) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    // The window lock first, then contentLock, as in GetContent. The opposite order on another
    // thread could deadlock.
    EkSynchronizerLocker own(contentLock);
    switchedContent = handle;
    PrepareContent(switchedContent);
    Options() |= ShowSwitchedContent;
  }
  Invalidate();
}

EkContentHandle EkButton::GetContent() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkSynchronizerLocker own(contentLock);
  if ((Options() & ShowSwitchedContent) != 0 && *switchedFlag != 0 && !switchedContent.IsEmpty())
    return switchedContent;
  return content;
}

// The handle may be shared with the caller, so it is made unique before the alignment is written;
// otherwise the caller's content would change as well.
void EkButton::PrepareContent(EkContentHandle& handle) {
  if (handle.IsEmpty()) return;
  handle.MakeUnique();
  handle->alignment = 0;
}

// Bit 8 is the pressed look, which a switched button has as well as one held by pointer or key.
// The else branch clears it, whatever the base has set.
void EkButton::GetStateFlags(uint8_t& bits) {
  EkControlContent::GetStateFlags(bits);
  if (IsSwitched() || (Options() & (HeldByPointer | HeldByKey)) != 0)
    bits |= 8;
  else
    bits &= static_cast<uint8_t>(~8u);
}

void EkButton::PaintBackground(EkDrawer* drawer) {
  if (controlType != EkControlType::NoBackground) {
    EkControlContent::PaintBackground(drawer);
    return;
  }
  uint8_t state = 0;
  GetStateFlags(state);
  bool pressed = (state & 8) != 0;
  // Set before the exit below, so the flag follows the press even when no overlay is painted.
  SetFlag(EkControlFlag::highlighted, pressed);
  if ((Options() & NoBackground) != 0) return;
  EkColor c = drawer->GetColor(overlayColour);
  // The overlay's strength out of 256. For an opaque colour (a = 255), pressed gives 256 * 230 /
  // 256 = 230 with the colour inverted, state bit 4 gives 30 and a faint background 10. With none
  // of these, nothing is drawn.
  int32_t alpha;
  if (pressed) {
    c.r = static_cast<uint8_t>(255 - c.r);
    c.g = static_cast<uint8_t>(255 - c.g);
    c.b = static_cast<uint8_t>(255 - c.b);
    alpha = (c.a + 1) * 230 / 256;
  } else if ((state & 4) != 0) {
    alpha = (c.a + 1) * 30 / 256;
  } else if ((Options() & FaintBackground) != 0) {
    alpha = (c.a + 1) * 10 / 256;
  } else {
    return;
  }
  // The + 1 keeps the full strength at a state alpha of 255: 31 * 255 / 256 is 30, where 30 * 255
  // / 256 would drop to 29.
  c.a = static_cast<uint8_t>((alpha + 1) * drawer->GetStateAlpha() / 256);
  EkSize size = GetEffectiveSize();
  // The corners are inclusive, hence the - 1.
  drawer->FillRectangle(0, 0, size.width - 1, size.height - 1, c, EkColorOp::Alphablend);
}

// Returns 1 when the key was taken. A key-up whose key-down went elsewhere is taken too, but
// clicks nothing, because HeldByKey was not set.
int32_t EkButton::HandleEnter(const EkSystemEvent& event, bool withSpace) {
  if (event.keyCode != kKeyEnter && !(withSpace && event.keyCode == kKeySpace)) return 0;
  if (event.type == EkSystemEvent::KeyDown) {
    SetHeld(HeldByKey, true);
    OnKeyPress(event.x, event.y);
    return 1;
  }
  if (event.type == EkSystemEvent::KeyUp) {
    // Read before SetHeld clears the bit.
    bool held = (Options() & HeldByKey) != 0;
    SetHeld(HeldByKey, false);
    if (held) OnKeyRelease(event.x, event.y);
    return 1;
  }
  return 0;
}

int32_t EkButton::OnUnhandledInput(const EkSystemEvent& event) {
  // Enter reaches the window's default button from a control that does not
  // take it (EkControl::RouteEnter).
  if (IsShownDefault(this) && IsEnabled() && DefaultButtonOnEnter() == this && HandleEnter(event, false) != 0) return 1;
  return EkControlContent::OnUnhandledInput(event);
}

bool EkButton::IsShownDefaultButton() { return IsShownDefault(this); }

bool EkButton::IsEnterTarget() {
  if (!IsEnabled()) return false;
  EkControl* focused = nullptr;
  {
    // Held just for reading the focus; the calls on the focused control below run after it is
    // released.
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    focused = window->focusedControl;
  }
  // A focused control that takes Enter (another button, a multi-line field)
  // keeps it.
  if (focused != nullptr && focused != this && focused->TakesEnter()) return false;
  return DefaultButtonOnEnter() == this;
}

int32_t EkButton::OnEvent(const EkSystemEvent& event) {
  // Space on the focused button acts as Enter: press on key-down, click on key-up.
  if (HandleEnter(event, true) != 0) return 1;
  // The press marks the button as held, and a release counts only with that mark, so a button
  // pressed elsewhere and let go here does not click. The mark is cleared before the release hook,
  // since that hook may close the window.
  if (event.type == EkSystemEvent::LeftDown) {
    SetHeld(HeldByPointer, true);
    OnPointerPress(event.x, event.y);
  } else if (event.type == EkSystemEvent::LeftUp && (Options() & HeldByPointer) != 0) {
    SetHeld(HeldByPointer, false);
    OnPointerRelease(event.x, event.y);
  }
  // The base still completes the press: pressed mark, capture and click events.
  const int32_t handled = EkControlContent::OnEvent(event);
  // A press is the button's own: a window dragged by its body must not take it
  // for the start of a move (the release that clicks stays unhandled here).
  return handled == 0 && event.type == EkSystemEvent::LeftDown ? 1 : handled;
}

int32_t EkButton::HitTest(int32_t, int32_t, EkCursor*& cursor) {
  cursor = nullptr;
  return EkStdCursor::Link;
}

// Changes one bit of a shared byte by reading and writing all of it, hence the exclusive lock: two
// such changes at once could lose one.
void EkButton::SetHeld(uint8_t bit, bool on) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  Options() = static_cast<uint8_t>(on ? Options() | bit : Options() & ~bit);
  Invalidate();
}

// The switch comes first, so handlers find the new state. The click is posted before the window is
// closed with the modal value; a modalValue of 0 leaves the window open.
void EkButton::OnClick(int32_t x, int32_t y) {
  if ((Options() & Switchable) != 0) {
    SetSwitched(!IsSwitched());
    PostChanged();
  }
  OnButtonClick.Post(EventProcessor(), this, x, y);
  if (modalValue != 0) CloseWithResult(modalValue);
}

void EkButton::LoadFromXml(EkXmlItem& element) {
  EkControlContent::LoadFromXml(element);
  bool on = false;
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    if (EkReadFlagAttribute(element, "switchable", on))
      Options() = static_cast<uint8_t>(on ? Options() | Switchable : Options() & ~Switchable);
    if (EkReadFlagAttribute(element, "unswitchable", on))
      Options() = static_cast<uint8_t>(on ? Options() | Unswitchable : Options() & ~Unswitchable);
  }
  if (EkReadFlagAttribute(element, "switched", on)) SetSwitched(on);
  // Starts from the present value, so a missing attribute changes nothing and causes no repaint.
  int32_t value = switchedValue;
  EkReadIntAttribute(element, "switchedvalue", INT32_MIN, INT32_MAX, value);
  if (value != switchedValue) SetSwitchedValue(value);
  value = unswitchedValue;
  EkReadIntAttribute(element, "unswitchedvalue", INT32_MIN, INT32_MAX, value);
  if (value != unswitchedValue) SetUnswitchedValue(value);
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Any word but the five names means none.
  if (element.HasAttribute(EkString("modalvalue")))
    modalValue = EkModalValue::Parse(element.GetAttribute("modalvalue"));
  if (EkReadFlagAttribute(element, "showbackground", on))
    SetControlType(on ? EkControlType::Button : EkControlType::NoBackground);
}

// Empty here because a plain button acts on the release; EkRepeaterButton overrides both press
// hooks.
void EkButton::OnPointerPress(int32_t, int32_t) {}

void EkButton::OnPointerRelease(int32_t x, int32_t y) {
  // Letting go outside the button's shape clicks nothing, so a press can be taken back by moving
  // away. A key release has no such test.
  if (StyleContainsPoint(x, y)) OnClick(x, y);
}

void EkButton::OnKeyPress(int32_t, int32_t) {}

void EkButton::OnKeyRelease(int32_t x, int32_t y) { OnClick(x, y); }

// ---- EkRepeaterButton.

EkRepeaterButton::EkRepeaterButton(EkControl* parent, const EkString& id, const EkContentHandle& handle)
    : EkButton(parent, id, handle) {}

// Clicks at once and then leaves the repeats to the timer. This press has already set its own bit,
// so finding both set means that the other input began the repeat: the second press adds no click
// and does not reset the interval.
void EkRepeaterButton::StartRepeat(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if ((Options() & (HeldByPointer | HeldByKey)) == (HeldByPointer | HeldByKey)) return;
  OnClick(x, y);
  currentInterval = initialInterval;
  StartTimer(currentInterval);
}

void EkRepeaterButton::StopRepeat() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if ((Options() & (HeldByPointer | HeldByKey)) == (HeldByPointer | HeldByKey)) return;
  StopTimer();
}

void EkRepeaterButton::OnPointerPress(int32_t x, int32_t y) { StartRepeat(x, y); }
void EkRepeaterButton::OnKeyPress(int32_t x, int32_t y) { StartRepeat(x, y); }
// The release only stops the timer. The base version would add a click to those already made.
void EkRepeaterButton::OnPointerRelease(int32_t, int32_t) { StopRepeat(); }
void EkRepeaterButton::OnKeyRelease(int32_t, int32_t) { StopRepeat(); }

// A timer tick: clicks, then shortens the wait by a tenth. An interval of 400 is followed by 360,
// 324 and 291, until minimalInterval holds it; without that floor it would shrink to 0.
void EkRepeaterButton::RedrawNow() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkPoint at = GetCursorPosition();
  OnClick(at.x, at.y);
  currentInterval = static_cast<int32_t>(currentInterval * 0.9);
  if (currentInterval < minimalInterval) currentInterval = minimalInterval;
  StartTimer(currentInterval);
}

// ---- EkCheckBox.

EkCheckBox::EkCheckBox(EkControl* parent, const EkString& id, const EkContentHandle& handle,
                       EkValueBinding<uint8_t> binding)
    : EkControlContent(parent, id, handle) {
  EkApplyBinding(binding, stateFlag, &ownState);
  // The states are 0, 1 and 2. A larger value in a bound variable is cut to 2 in place, so the
  // caller's variable changes too.
  if (*stateFlag > 2) *stateFlag = 2;
  controlType = EkControlType::CheckBox;
  if (EkStyle* s = GetStyle()) s->GetDefaultSize(this, sizex, sizey);
}

// The group keeps plain pointers, so a box has to remove itself, or Select would write through a
// dangling one. The group must still exist at this point.
EkCheckBox::~EkCheckBox() {
  if (group != nullptr) {
    int32_t i = group->members.IndexOf(this);
    if (i >= 0) group->members.RemoveAt(i);
    if (group->current == this) group->current = nullptr;
  }
}

int32_t EkCheckBox::GetStateImage(int32_t state, uint8_t& selector) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // The images are kept in the order 1, 0, 2.
  static constexpr int32_t kSlot[3] = {1, 0, 2};
  if (state < 0 || state > 2) throw EkException(EkTranslate("Invalid checkbox state to get image to."));
  const StateImage& image = images[kSlot[state]];
  selector = image.selector;
  return image.image;
}

uint8_t EkCheckBox::GetState() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return *stateFlag;
}

// An unchanged value returns before the group is told. In a group a change ends with this box at 1
// and the others at 0: toggling the chosen box writes 0 and Select puts the 1 back, which is how a
// radio button stays on.
void EkCheckBox::SetValue(EkValueBinding<uint8_t> binding) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (!EkApplyBinding(binding, stateFlag, &ownState)) return;
  Invalidate();
  if (group != nullptr) group->Select(this);
}

void EkCheckBox::Toggle() {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    uint8_t old = *stateFlag;
    uint8_t next;
    // Three states run 0, 1, 2, 0. With two, a 2 found in the variable goes to 0 like a 1.
    if ((Options() & ThreeState) != 0)
      next = static_cast<uint8_t>((old + 1) % 3);
    else
      next = old == 0 ? 1 : 0;
    SetValue(EkValueBinding<uint8_t>(next));
  }
  // Posted outside the lock above, and also when the group has just restored the old state.
  PostChanged();
}

namespace {
// The icon's room: the icon and a gap that keeps the text 6-8 px from its mark.
int32_t CheckIconRoom(EkStyle* s) {
  const int32_t icon = s != nullptr ? s->GetMetric(EkStdSize::CheckBoxIconSize) : 0;
  // The gap is about a sixth of the icon: 16 gives 16 + 3 = 19, while 0 (no style) gives no room
  // at all.
  return icon + (icon + 2) / 6;
}
}  // namespace

// Takes the same room as GetContentMinimalSize adds; if the two differed, the text would not fit
// at the minimal size.
void EkCheckBox::AdjustClientRects(EkRect& frame, EkRect& client) {
  const int32_t icon = CheckIconRoom(GetStyle());
  frame.left += icon;
  client.left += icon;
}

void EkCheckBox::GetContentMinimalSize(int32_t& width, int32_t& height) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControlContent::GetContentMinimalSize(width, height);
  EkStyle* s = GetStyle();
  width += CheckIconRoom(s);
  height = std::max(height, s != nullptr ? s->GetMetric(EkStdSize::CheckBoxIconSize) : 0);
}

int32_t EkCheckBox::OnEvent(const EkSystemEvent& event) {
  switch (event.type) {
    case EkSystemEvent::LeftDown:
      // A box toggles on the press, not on the release as a button does. A press outside its shape
      // goes to the base.
      if (!StyleContainsPoint(event.x, event.y)) break;
      Toggle();
      return 1;
    case EkSystemEvent::KeyDown:
      // The arrow is taken even when no other member can receive the focus, since MoveInGroup's
      // answer is not used.
      if (group != nullptr && GroupStep(event.keyCode) != 0) {
        MoveInGroup(GroupStep(event.keyCode));
        return 1;
      }
      if (event.keyCode != kKeySpace) break;
      Toggle();
      return 1;
    case EkSystemEvent::KeyUp:
      // Takes the key-up of each key whose key-down was taken, so the base does not see half a
      // stroke.
      if (group != nullptr && GroupStep(event.keyCode) != 0) return 1;
      if (event.keyCode != kKeySpace) break;
      return 1;
    default: break;
  }
  return EkControlContent::OnEvent(event);
}

void EkCheckBox::LoadFromXml(EkXmlItem& element) {
  EkControlContent::LoadFromXml(element);
  bool on = false;
  if (EkReadFlagAttribute(element, "threestate", on)) {
    {
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      Options() = static_cast<uint8_t>(on ? Options() | ThreeState : Options() & ~ThreeState);
    }
    RequestLayout();
  }
  if (EkReadFlagAttribute(element, "default", on)) {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    defaultState = on ? 1 : 0;
  }
  if (EkReadFlagAttribute(element, "check", on))
    SetValue(EkValueBinding<uint8_t>(static_cast<uint8_t>(on ? EkCheckBoxState::On : EkCheckBoxState::Off)));
}

int32_t EkCheckBox::HitTest(int32_t, int32_t, EkCursor*& cursor) {
  cursor = nullptr;
  return EkStdCursor::Link;
}

bool EkCheckBox::MoveInGroup(int32_t step) {
  EkCheckBox* next = nullptr;
  {
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    const EkList<EkCheckBox*>& members = group->members;
    const int32_t n = members.Count();
    const int32_t at = members.IndexOf(this);
    // Tries the other members once, from the neighbour on and round the end. The extra + n is
    // needed because % keeps the sign: with n = 4, at = 0 and step = -1, it is (-1 + 4) % 4 = 3. A
    // box not in the list (at = -1) finds none.
    for (int32_t k = 1; at >= 0 && k < n && next == nullptr; ++k) {
      EkCheckBox* member = members[((at + step * k) % n + n) % n];
      if (member->IsEnabled() && member->IsShowing()) next = member;
    }
  }
  if (next == nullptr) return false;
  // Runs after the shared lock is released, because Toggle takes the window lock exclusively.
  // Toggle selects the member through SetValue and posts its change.
  if (next->GetState() == 0) next->Toggle();
  next->SetFocus();
  return true;
}

// Makes a group a single tab stop: the first focusable member that is on or, when none is, the
// first focusable one.
bool EkCheckBox::TakesTabStop() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (group == nullptr) return true;
  EkCheckBox* first = nullptr;
  for (EkCheckBox* member : group->members) {
    if (!member->IsFocusable()) continue;
    if (*member->stateFlag != 0) return member == this;
    if (first == nullptr) first = member;
  }
  return first == this;
}

// ---- EkButtonGroup.

EkCheckBox* EkButtonGroup::Add(EkCheckBox* box) {
  members.Add(box);
  box->group = this;
  // The first box that arrives switched on stays chosen, and later ones are set to 0. The state is
  // written directly, because SetValue would call Select and make the newcomer the chosen one.
  if (current != nullptr) {
    if (*box->stateFlag != 0) {
      *box->stateFlag = 0;
      box->Invalidate();
    }
  } else if (*box->stateFlag != 0) {
    current = box;
  }
  return box;
}

// Takes no lock itself; SetValue calls it with the exclusive window lock held. A null box would
// switch all members off. Members already in the right state are not repainted.
void EkButtonGroup::Select(EkCheckBox* box) {
  for (EkCheckBox* member : members) {
    uint8_t state = member == box ? 1 : 0;
    if (*member->stateFlag == state) continue;
    *member->stateFlag = state;
    member->Invalidate();
  }
  current = box;
}

// Detaches the boxes before the list is emptied, so their destructors do not reach back into the
// group. Their states stay as they are.
void EkButtonGroup::Clear() {
  for (EkCheckBox* member : members) member->group = nullptr;
  members.Clear();
  current = nullptr;
}

// ---- Button rows.

namespace {

// An empty row makes the bottom layout and takes the button as its first; a row that has a layout
// gets the button as its second. The row travels by value, so the caller must keep the returned
// one.
EkButtonRow AddRowButton(EkControl* window, const char* id, EkStdButton kind, EkButtonRow row) {
  auto* button = new EkButton(window, id, kind);
  if (row.layout == nullptr) {
    row.layout = new EkLayoutBottom(window);
    row.first = button;
  } else {
    row.second = button;
  }
  row.layout->Add(button);
  return row;
}

}  // namespace

// Like every construction, the rows take no lock: the caller builds the
// window before it shows or holds its lock.
EkButtonRow EkOkCancelButtonRow::Create(EkControl* window, bool withCancel) {
  EkButtonRow row = AddRowButton(window, "okbutton", EkStdButton::Ok, {});
  row.first->layoutBorder.width = 20;
  row.first->MakeDefaultButton();
  // Passing the row back in puts Cancel into the same layout as Ok.
  if (withCancel) row = AddRowButton(window, "cancelbutton", EkStdButton::Cancel, row);
  return row;
}

EkButtonRow EkCloseButtonRow::Create(EkControl* window) {
  EkButtonRow row = AddRowButton(window, "closebutton", EkStdButton::Close, {});
  row.first->layoutBorder.width = 20;
  // The button carries Cancel's modal value, so Enter here ends a modal window with Cancel.
  row.first->MakeDefaultButton();
  return row;
}

// ---- Composites.

EkButtonWithInfo::EkButtonWithInfo(EkControl* parent, const EkString& id, const EkString& title, const EkString& info,
                                   int32_t icon)
    : EkButton(parent, id, EkContentHandle::Create()) {
  EkString image;
  // A negative icon leaves the image empty, but its cell stays, so the text keeps its place.
  if (icon >= 0) image = EkFormat(EkString("<img icon={0} align=center valign=center>"), EkStdIconName(icon));
  EkContentHandle handle = EkContentHandle::Create();
  handle->SetSTML(EkFormat(EkString("<tr padding=0 cellspaces=0 height=100%><td valign=center width=MaxStdIconSizeX "
                                    "padding=3>{0}</td><td valign=center autosize=1><p><b>{1}</b><p>{2}</td></tr>"),
                           image, title, info));
  SetContent(handle);
  // The alignment is set on the content the button now holds, under the lock that GetContent takes
  // to read it.
  EkSynchronizerLocker own(contentLock);
  content->alignment = 1;
}

EkCheckBoxWithInfo::EkCheckBoxWithInfo(EkControl* parent, const EkString& id, const EkString& title,
                                       const EkString& info, EkValueBinding<uint8_t> binding)
    : EkCheckBox(parent, id, EkContentHandle::Create(), binding) {
  EkContentHandle handle = EkContentHandle::Create();
  handle->SetSTML(EkFormat(EkString("<b>{0}</b><p>{1}"), title, info));
  // Set before the handle is given to the control, while nothing else can read it, so no lock is
  // needed.
  handle->alignment = 1;
  SetContent(handle);
}
