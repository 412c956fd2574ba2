/*
 * Shows one value, or an interval of two, as a control's text and lets the user change it. Value
 * edits funnel into Refresh, which rewrites the displayed text from the values, and then into
 * PostChanged, which notifies. The constructors, hit tests and input handlers share one flag byte,
 * Options(), holding ownership bits, feature bits and the drag state in progress. Edits run under
 * the exclusive window lock, and they call each other with it held, so that lock has to allow
 * nested entry by the same thread.
 */
#include "widgets/ek_value_controls.h"

#include "controls/ek_layout.h"
#include "controls/ek_measuring_drawer.h"
#include "controls/ek_xml_loader.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "platform/ek_font.h"
#include "raster/ek_style.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_button.h"
#include "widgets/menus/ek_menu.h"

#include <algorithm>
#include <cmath>

namespace {

// One line, centred both ways.
constexpr uint8_t kOneLineCentred = 25;

}  // namespace

int32_t EkGetStepIndex(const EkValue& value) {
  // With 5 steps the positions are 0, 0.25, 0.5, 0.75 and 1: 0.6 gives 0.6 * 4 + 0.5 = 2.9,
  // floored to index 2. Returning early for one step or none also keeps the upper clamp bound from
  // falling below 0.
  int32_t n = value.GetStepCount();
  if (n <= 1) return 0;
  double index = std::floor(value.GetNormalized() * (n - 1) + 0.5);
  return static_cast<int32_t>(std::clamp(index, 0.0, static_cast<double>(n - 1)));
}

// ---- EkControlValue.

EkControlValue::EkControlValue(EkControl* parent, const EkString& id, EkValue* valueArg, bool ownsValue,
                               EkValue* secondValueArg, bool ownsSecondValue)
    : EkControlContent(parent, id, EkContentHandle::Create()), value(valueArg), secondValue(secondValueArg) {
  // This assigns the whole byte, so derived constructors must add their own bits with |=
  // afterwards or the ownership recorded here is lost.
  Options() = static_cast<uint8_t>((ownsValue ? OwnsValue : 0) | (ownsSecondValue ? OwnsSecondValue : 0));
}

EkControlValue::~EkControlValue() {
  if ((Options() & OwnsValue) != 0) delete value;
  if ((Options() & OwnsSecondValue) != 0) delete secondValue;
}

void EkControlValue::Changed() {
  // The text is rebuilt before the notification, so that a handler reading the control finds it
  // matching the value.
  Refresh();
  PostChanged();
}

void EkControlValue::StepValue(int32_t steps, bool onSecond) {
  if (value == nullptr || steps == 0) return;
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // A request for the second value falls back to the first when there is no interval, so callers
  // need not check.
  EkValue* chosen = onSecond && secondValue != nullptr ? secondValue : value;
  if (chosen->Step(steps)) Changed();
}

void EkControlValue::ResetToDefault() {
  if (value == nullptr) return;
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  bool changed = value->ResetToDefault();
  // The second reset stands in its own statement so that it runs whether or not the first value
  // changed; a single notification then covers both.
  if (secondValue != nullptr && secondValue->ResetToDefault()) changed = true;
  if (changed) Changed();
}

void EkControlValue::SetNormalizedValue(double x, bool onSecond) {
  if (value == nullptr) return;
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // NaN goes to 0 with the rest of the values below the range.
  x = x >= 0 ? std::min(x, 1.0) : 0.0;
  EkValue* chosen = onSecond && secondValue != nullptr ? secondValue : value;
  if (chosen->SetNormalized(x)) Changed();
}

bool EkControlValue::IsDiscrete() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return value != nullptr && secondValue == nullptr && value->GetStepCount() > 0;
}

void EkControlValue::Refresh() {
  // The window lock is taken before contentLock further down. Keep this order, which the check box
  // code also uses, because taking them the other way round could deadlock.
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkString text;
  uint8_t alignment = kOneLineCentred;
  if (value == nullptr) {
    alignment = EkContentData::kDefaultTextAlignment;
  } else if (secondValue != nullptr) {
    const double bottom = value->GetNormalized(), top = secondValue->GetNormalized();
    // An edit may push one end past the other: with the bottom at 0.7 and the top at 0.3, the two
    // positions are exchanged, giving 0.3 and 0.7. The value objects stay where they are, so
    // ownership is unaffected.
    if (top < bottom) {
      value->SetNormalized(top);
      secondValue->SetNormalized(bottom);
    }
    text = value->GetDisplayText() + " .. " + secondValue->GetDisplayText();
  } else {
    text = value->GetDisplayContent().text;
  }
  {
    // The element's content attributes (font, image ...) stay; only the text changes.
    EkSynchronizerLocker own(contentLock);
    if (content.IsEmpty()) content = EkContentHandle::Create();
    // The handle may share its content with others, so it gets its own before the text and
    // alignment are written.
    content.MakeUnique();
    content->SetText(text);
    content->textAlignment = alignment;
  }
  Invalidate();
}

void EkControlValue::UpdateGeometry() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControlContent::UpdateGeometry();
  Refresh();
}

void EkControlValue::LoadFromXml(EkXmlItem& element) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControlContent::LoadFromXml(element);
  // An owned value is deleted and its pointer cleared at once, so no dangling pointer remains if
  // the element has no replacement. A value that is not owned is left alone and stays in use
  // unless a child element supplies a new one.
  if ((Options() & OwnsValue) != 0) {
    delete value;
    value = nullptr;
  }
  if ((Options() & OwnsSecondValue) != 0) {
    delete secondValue;
    secondValue = nullptr;
  }
  // The old bits must go before the new values are made; a stale bit would make the destructor
  // delete a value that belongs to someone else.
  Options() &= static_cast<uint8_t>(~(OwnsValue | OwnsSecondValue));
  // Each is owned as soon as it is made, so a later failure frees it with the control.
  if (EkXmlItem* definition = element.FindSubItem("value")) {
    value = EkXmlLoader::CreateFromType(*definition);
    Options() |= OwnsValue;
  }
  if (EkXmlItem* definition = element.FindSubItem("maxvalue")) {
    secondValue = EkXmlLoader::CreateFromType(*definition);
    Options() |= OwnsSecondValue;
  }
  Refresh();
}

// ---- Sliders, knobs and switchers.

EkTracker::EkTracker(EkControl* parent, const EkString& id, EkValue* valueArg, bool ownsValue, EkValue* secondValueArg,
                     bool ownsSecondValue)
    : EkControlValue(parent, id, valueArg, ownsValue, secondValueArg, ownsSecondValue) {
  controlType = EkControlType::Tracker;
  layoutRatio.height = 0;
  if (EkStyle* s = GetStyle()) s->GetDefaultSize(this, sizex, sizey);
  // ValueEntry is bit 8 here but 16 in the knob, where 8 means a drag. The derived classes reuse
  // the same bits above the two ownership bits, so test a flag only through the class that defines
  // it.
  Options() |= ValueEntry;
}

// The width is measured once and kept in valueButtonLeast_ until UpdateGeometry clears it. The
// early returns of 0 are not kept, so a later call measures again once a drawer, content or font
// is available.
int32_t EkTracker::GetValueButtonLeastWidth() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (valueButtonLeast_ >= 0) return valueButtonLeast_;
  if (value == nullptr || (Options() & ValueEntry) == 0) return 0;
  EkMeasuringDrawer measuring(this);
  EkDrawer* drawer = measuring.Get();
  EkContentHandle shown = GetContent();
  if (drawer == nullptr || shown.IsEmpty()) return 0;
  EkFont* font = drawer->GetFont(shown->fontIndex >= 0 ? shown->fontIndex : GetFontIndex());
  if (font == nullptr) return 0;
  int32_t widest = font->GetTextExtent(shown->GetText(shown)).width;
  // The ends and the middle stand in for the whole range, which avoids formatting every possible
  // value.
  for (double x : {0.0, 0.5, 1.0})
    widest = std::max(widest, font->GetTextExtent(value->GetContentForNormalized(x).text).width);
  int32_t bx = 0, by = 0;
  shown->GetBorders(drawer, bx, by);
  // The border counts on both sides, plus 2 pixels: a text 40 wide with a border of 3 gives 40 + 6
  // + 2 = 48, and the tracker then asks for at least 96.
  valueButtonLeast_ = widest + 2 * bx + 2;
  return valueButtonLeast_;
}

void EkTracker::GetContentMinimalSize(int32_t& width, int32_t& height) {
  EkControlValue::GetContentMinimalSize(width, height);
  if ((Options() & ValueEntry) != 0) width = std::max(width, 2 * GetValueButtonLeastWidth());
}

void EkTracker::UpdateGeometry() {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    // Cleared before the base update, so that a width requested during that update is already
    // measured afresh.
    valueButtonLeast_ = -1;
  }
  EkControlValue::UpdateGeometry();
}

int32_t EkTracker::HitTest(int32_t x, int32_t y, EkCursor*& cursor) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  cursor = nullptr;
  if ((Options() & ValueEntry) != 0) {
    // Shift turns the whole tracker into a text entry target, so it is tested before the button's
    // rectangle and before the drag cursors.
    if ((GetMouseKeyState() & EkSystemEvent::ShiftKey) != 0) return EkStdCursor::Link;
    EkRect button{0, 0, -1, -1};
    if (EkStyle* s = GetStyle()) s->GetValueButtonRect(button, this);
    if (button.Contains(x, y)) return EkStdCursor::Link;
  }
  if ((Options() & CtrlDrag) != 0) return EkStdCursor::Hollow;
  if ((Options() & PlainDrag) != 0) return EkStdCursor::Arrow;
  return EkControlValue::HitTest(x, y, cursor);
}

EkRotator::EkRotator(EkControl* parent, const EkString& id, EkValue* valueArg, bool ownsValue)
    : EkControlValue(parent, id, valueArg, ownsValue) {
  controlType = EkControlType::Rotator;
  layoutRatio = {0, 0};
  if (EkStyle* s = GetStyle()) s->GetDefaultSize(this, sizex, sizey);
  // Added with |= to keep the ownership bit set by the base constructor.
  Options() |= ValueEntry;
}

int32_t EkRotator::HitTest(int32_t x, int32_t y, EkCursor*& cursor) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  cursor = nullptr;
  if ((Options() & ValueEntry) != 0 && (GetMouseKeyState() & EkSystemEvent::ShiftKey) != 0) return EkStdCursor::Link;
  if ((Options() & Drag) != 0) return EkStdCursor::Hollow;
  return EkControlValue::HitTest(x, y, cursor);
}

EkSwitcher::EkSwitcher(EkControl* parent, const EkString& id, EkValue* valueArg, bool ownsValue)
    : EkControlValue(parent, id, valueArg, ownsValue) {
  controlType = EkControlType::Switcher;
  layoutRatio.height = 0;
  if (EkStyle* s = GetStyle()) s->GetDefaultSize(this, sizex, sizey);
  // The value shows between "Down" on the left and "Up" on the right.
  downButton = new EkRepeaterButton(this, "Down", EkContentHandle::FromStdIcon(EkStdIcon::Left));
  (new EkLayoutLeft(this))->Add(downButton);
  upButton = new EkRepeaterButton(this, "Up", EkContentHandle::FromStdIcon(EkStdIcon::Right));
  (new EkLayoutRight(this))->Add(upButton);
  // Both buttons take the control type first and compute their size after it, so the size is
  // worked out for the type they are shown with.
  for (EkRepeaterButton* button : {downButton, upButton}) {
    button->controlType = EkControlType::NoBackground;
    button->ComputeSize();
  }
  upButton->OnButtonClick.Connect(this, &EkSwitcher::OnUp);
  downButton->OnButtonClick.Connect(this, &EkSwitcher::OnDown);
  Options() |= ValueMenu;
}

EkSwitcher::~EkSwitcher() { delete valueMenu; }

void EkSwitcher::ShowValueMenu() {
  // IsDiscrete also establishes that value is not null, which the loop below relies on.
  if (!IsDiscrete() || (Options() & ValueMenu) == 0) return;
  auto* menu = new EkMenu(nullptr, "ValueMenu");
  {
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    const int32_t steps = value->GetStepCount();
    // Each item carries its step index as its value, so the menu's ChosenValue can go straight to
    // SetIndex when the menu closes.
    for (int32_t i = 0; i < steps; ++i)
      menu->AddItemValue(new EkMenuItem(EkContentHandle::FromValueContent(value->GetContentForIndex(i)), i));
    const int32_t columns = value->GetMenuColumnCount();
    if (columns > 0) menu->SetColumnCount(columns);
  }
  // The previous menu lives until this point or until the destructor, since closing does not
  // delete it.
  delete valueMenu;
  valueMenu = menu;
  menu->OnClosed.Connect(this, &EkSwitcher::OnValueMenuClosed);
  menu->Show(this);
}

void EkSwitcher::OnValueMenuClosed(EkOnNotifyParams&) {
  // A negative ChosenValue means that nothing was picked. The menu is not deleted here because it
  // is still in the middle of its own OnClosed notification.
  const int32_t chosen = valueMenu != nullptr ? valueMenu->ChosenValue : -1;
  if (chosen < 0 || value == nullptr) return;
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    value->SetIndex(chosen);
    Refresh();
  }
  // Notification and layout come after the lock's scope has ended. The layout is requested because
  // the new text may need a different width.
  PostChanged();
  RequestLayout();
}

void EkSwitcher::Increment(int32_t steps) {
  if (value == nullptr) return;
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The second argument is the magnitude, fixed at 0; the buttons and the arrow keys all step
  // through here.
  if (value->Increment(steps, 0)) Changed();
}

void EkSwitcher::IncrementValue() { Increment(1); }
void EkSwitcher::DecrementValue() { Increment(-1); }
void EkSwitcher::OnUp(EkOnClickParams&) { IncrementValue(); }
void EkSwitcher::OnDown(EkOnClickParams&) { DecrementValue(); }

int32_t EkSwitcher::HitTest(int32_t x, int32_t y, EkCursor*& cursor) {
  cursor = nullptr;
  if (IsDiscrete()) return EkStdCursor::Link;
  return EkControlValue::HitTest(x, y, cursor);
}
