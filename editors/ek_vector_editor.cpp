/*
 * Shows a direction as a line from the centre of a circle and turns pointer positions back into a
 * direction. Painting, reading and saving go through vectorTarget, which points at ownVector or at
 * storage bound by the owner, and loading and mouse input write through it. Readers of the pair
 * take the window lock shared and writers take it exclusive. OnEvent and LoadState call another
 * locking method while holding it, so the lock must allow nested entry by one thread.
 */
#include "editors/ek_vector_editor.h"

#include "controls/ek_help.h"
#include "core/ek_color.h"
#include "core/ek_enum_tables.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "editors/ek_editor_input.h"
#include "raster/ek_drawer.h"
#include "raster/ek_style.h"
#include "raster/ek_system_event.h"
#include "streams/ek_xml_item.h"

#include <algorithm>
#include <cmath>
#include <span>

using Ev = EkSystemEvent;

namespace {

// "x,y", or "x;y" when the comma form does not give two numbers; each number
// through the finite reader, missing ones 0.
EkVector2 ReadPair(const EkString& text, const EkString& name) {
  EkVector2 v;
  auto take = [&](const EkScanner& s) {
    if (s.Count() >= 1) v.x = EkReadFiniteNumber(s.CapturedText(0), name);
    if (s.Count() >= 2) v.y = EkReadFiniteNumber(s.CapturedText(1), name);
  };
  EkScanner comma("{0},{1}", text);
  take(comma);
  // Fills the same pair again, so a component this form does not capture keeps what the comma form
  // gave.
  if (comma.Count() != 2) take(EkScanner("{0};{1}", text));
  return v;
}

// Unit length without overflow or underflow in the length itself.
void Normalize(EkVector2& v) {
  const double length = std::hypot(v.x, v.y);
  // Dividing by a zero length would give NaN, so such a pair stays as it is; (3, 4) has length 5
  // and becomes (0.6, 0.8).
  if (length == 0 || !std::isfinite(length)) return;
  v.x /= length;
  v.y /= length;
}

}  // namespace

EkVector2DEditor::EkVector2DEditor(EkControl* parent, const EkString& name, EkValueBinding<EkVector2> value)
    : EkControl(parent, name) {
  controlType = kEkControlTypeDefault;
  Options() &= static_cast<uint8_t>(~YUp);
  SetValue(value);
}

EkVector2 EkVector2DEditor::GetValue() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return *vectorTarget;
}

void EkVector2DEditor::SetValue(EkValueBinding<EkVector2> value) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (value.IsExternal()) {
    EkVector2* target = &value.Variable();
    // Binding the same storage again ends here, with no normalising and no repaint.
    if (target == vectorTarget) return;
    vectorTarget = target;
  } else if (value.IsAssigned()) {
    const EkVector2& given = value.Get();
    if (std::fabs(given.x - vectorTarget->x) < 1e-50 && std::fabs(given.y - vectorTarget->y) < 1e-50) return;
    *vectorTarget = given;
  } else {
    if (vectorTarget == &ownVector) return;
    vectorTarget = &ownVector;
  }
  // Runs on the bound storage itself: an owner's (0, 5) becomes (0, 1) in the owner's memory. No
  // change is posted from here, unlike in SetFromPoint.
  Normalize(*vectorTarget);
  Invalidate();
}

void EkVector2DEditor::SetFromPoint(int32_t x, int32_t y) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    const EkRect& c = clientRect;
    const int32_t cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2;
    const int32_t px = x - absolutePosition.x, py = y - absolutePosition.y;
    // With the centre at (50, 50) and the control at (10, 10), the point (90, 20) gives (30, -40),
    // stored as (0.6, -0.8), or (0.6, 0.8) with YUp. A click exactly on the centre stores (0, 0).
    EkVector2 d{static_cast<double>(px - cx), static_cast<double>((Options() & YUp) != 0 ? cy - py : py - cy)};
    Normalize(d);
    *vectorTarget = d;
  }
  Invalidate();
  PostChanged();
}

void EkVector2DEditor::LoadFromXml(EkXmlItem& element) {
  EkControl::LoadFromXml(element);
  // GetCachedAttribute takes no name, so it depends on this lookup coming directly before it.
  if (element.HasAttribute("value"))
    SetValue(EkValueBinding<EkVector2>(ReadPair(element.GetCachedAttribute(), "value")));
}

void EkVector2DEditor::GetContentMinimalSize(int32_t& width, int32_t& height) {
  EkStyle* s = GetStyle();
  width = s != nullptr ? s->ScaleX(64) : 64;
  height = s != nullptr ? s->ScaleY(64) : 64;
}

void EkVector2DEditor::Paint(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const EkColor c = drawer->GetColor(EkStdColor::Shape);
  EkColor g = c;
  // Dims the circle and centre dot against the line: alpha 255 becomes 120, and 0 stays 0.
  g.a = static_cast<uint8_t>(((c.a + 1) * 120) >> 8);
  const EkRect& r = clientRect;
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // The rectangle's edges are inclusive, hence the + 1: 0..99 is 100 pixels wide and gives radius
  // 50.
  const int32_t radius = std::min(r.right - r.left + 1, r.bottom - r.top + 1) / 2;
  const int32_t op = EkColorOp::Alphablend;
  drawer->FillCircle(cx, cy, 3, g, op);
  drawer->Circle(cx, cy, radius, g, op);
  const EkVector2 v = *vectorTarget;
  const double ey = (Options() & YUp) != 0 ? cy - radius * v.y : cy + radius * v.y;
  drawer->MoveTo(cx, cy);
  drawer->LineTo(static_cast<int32_t>(std::trunc(radius * v.x + cx)), static_cast<int32_t>(std::trunc(ey)), c, op);
}

int32_t EkVector2DEditor::OnEvent(const EkSystemEvent& event) {
  if (event.type != Ev::LeftDown && event.type != Ev::MouseMove) return EkControl::OnEvent(event);
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  Invalidate();
  // A move without the button only repaints, yet it is consumed like a press and does not reach
  // the base class.
  if (GetFlag(EkControlFlag::leftPressed)) SetFromPoint(event.x, event.y);
  return 1;
}

bool EkVector2DEditor::SaveState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::SaveState(item);
  item.SetAttributeDouble("x", vectorTarget->x);
  item.SetAttributeDouble("y", vectorTarget->y);
  return true;
}

void EkVector2DEditor::LoadState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::LoadState(item);
  // Both read before either is applied: a refused number leaves the pair whole.
  EkVector2 v;
  // An absent attribute falls back to the current component, so a state holding only one of them
  // still loads.
  v.x = EkReadFiniteNumber(item.GetAttribute("x", EkString::FromDouble(vectorTarget->x, 6)), "x");
  v.y = EkReadFiniteNumber(item.GetAttribute("y", EkString::FromDouble(vectorTarget->y, 6)), "y");
  SetValue(EkValueBinding<EkVector2>(v));
}

void EkVector2DEditor::StoreHelpInfo(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::StoreHelpInfo(item);
  static constexpr const char* kLines[] = {
      "<control>Click/drag using left mouse button</control> to set the vector direction.",
  };
  EkStoreTypeHelp(item, "Vector editor", "Vector editor is a simple control used to specify a 2D vector.", kLines);
}
