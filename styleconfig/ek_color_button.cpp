/*
 * Shows one colour in a button and reaches it through colorTarget, which points at ownColor or at
 * an outside variable. The constructor, XML and state loading all go through SetValue and so
 * through EkApplyColorBinding, which decides where the pointer goes; painting, reading and saving
 * follow the pointer under the window lock.
 */
#include "styleconfig/ek_color_button.h"

#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "raster/ek_drawer.h"
#include "raster/ek_style.h"
#include "streams/ek_xml_item.h"

bool EkApplyColorBinding(EkValueBinding<EkColor>& binding, EkColor*& current, EkColor* own) {
  if (binding.IsExternal()) {
    EkColor* target = &binding.Variable();
    if (target == current) return false;
    current = target;
    return true;
  }
  // A plain value is written through current, so while an outside variable is bound it is that
  // variable that changes, not the own colour.
  if (binding.IsAssigned()) {
    const EkColor& c = binding.Get();
    if (current->b == c.b && current->g == c.g && current->r == c.r && current->a == c.a) return false;
    *current = c;
    return true;
  }
  // An empty binding returns to the own colour with the value it last had; nothing is copied from
  // the outside variable.
  if (current == own) return false;
  current = own;
  return true;
}

EkColorButton::EkColorButton(EkControl* parentArg, const EkString& id, EkValueBinding<EkColor> color)
    : EkButton(parentArg, id, EkContentHandle::FromText("")) {
  SetValue(color);
}

EkColor EkColorButton::GetColor() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return *colorTarget;
}

void EkColorButton::SetValue(EkValueBinding<EkColor> color) {
  bool changed;
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    changed = EkApplyColorBinding(color, colorTarget, &ownColor);
  }
  if (changed) Invalidate();
}

void EkColorButton::GetContentMinimalSize(int32_t& width, int32_t& height) {
  EkStyle* s = GetStyle();
  width = s != nullptr ? s->ScaleX(32) : 32;
  height = s != nullptr ? s->ScaleY(16) : 16;
}

void EkColorButton::Paint(EkDrawer* drawer) {
  const EkRect c = GetContentRect();
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // A content rectangle of 0, 0, 31, 15 gives a frame of 4, 4, 27, 11 and a fill of 5, 5, 26, 10.
  const EkRect r{c.left + 4, c.top + 4, c.right - 4, c.bottom - 4};
  if (r.right < r.left || r.bottom < r.top) return;
  const EkColor frame = drawer->GetColor(EkStdColor::Shape);
  drawer->Rectangle(r.left, r.top, r.right, r.bottom, frame, EkColorOp::Alphablend);
  EkColor fill = *colorTarget;
  // Even a colour with alpha 0, like the initial one, is shown this way.
  fill.a = frame.a;
  if (r.right - r.left >= 2 && r.bottom - r.top >= 2)
    drawer->FillRectangle(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1, fill, EkColorOp::Alphablend);
}

void EkColorButton::LoadFromXml(EkXmlItem& element) {
  EkButton::LoadFromXml(element);
  if (element.HasAttribute("color"))
    SetValue(EkValueBinding<EkColor>(EkColor::FromHexText(element.GetCachedAttribute())));
}

bool EkColorButton::SaveState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkButton::SaveState(item);
  item.SetAttribute("color", EkColor::ToHexText(*colorTarget));
  return true;
}

void EkColorButton::LoadState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkButton::LoadState(item);
  // Without "color" the default is the text of the colour in use. SetValue takes the window lock
  // again, so the lock has to admit nested use by one thread.
  SetValue(EkValueBinding<EkColor>(EkColor::FromHexText(item.GetAttribute("color", EkColor::ToHexText(*colorTarget)))));
}
