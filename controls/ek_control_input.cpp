// Input services of the control base: focus, hit testing, timers and dropped files.
#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "core/ek_sync.h"
#include "raster/ek_window_system.h"

int32_t EkControl::DispatchEvent(const EkSystemEvent& event) { return OnEvent(event); }

int32_t EkControl::OnInputEvent(EkControl*, const EkSystemEvent& event) {
  // The steps and the end of a window's move or resize drag.
  if (window != this) return 0;
  bool dragged = (event.type == EkSystemEvent::LeftUp && DragRelease(event.x, event.y)) ||
                 (event.type == EkSystemEvent::MouseMove && DragMove(event.x, event.y));
  if (!dragged) return 0;
  OnEvent(event);
  return 1;
}

int32_t EkControl::OnEvent(const EkSystemEvent&) { return 0; }

void EkControl::ResetHover() {}

void EkControl::OnMouseEnter() {}

void EkControl::OnMouseLeave() {}

void EkControl::RefreshHover() {}

int32_t EkControl::HitTest(int32_t, int32_t, EkCursor*& cursor) {
  cursor = nullptr;
  return 0;
}

EkWindowClient* EkControl::FindControlAt(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  for (EkControl* child : children) {
    if (!child->GetFlag(EkControlFlag::visible)) continue;
    EkSize size = child->GetEffectiveSize();
    EkPoint origin = child->absolutePosition;
    if (x >= origin.x && y >= origin.y && x < origin.x + size.width && y < origin.y + size.height)
      return child->FindControlAt(x, y);
  }
  return this;
}

EkPoint EkControl::GetCursorPosition() {
  EkPoint position;
  if (EkWindowSystem* system = EkGetWindowSystem()) system->GetMousePosition(window, position);
  return position;
}

bool EkControl::OnDropFiles(const EkList<EkString>& files) { return parent != nullptr && parent->OnDropFiles(files); }

bool EkControl::DropFiles(const EkList<EkString>& files) {
  EkPoint at = GetCursorPosition();
  auto* c = static_cast<EkControl*>(window->FindControlAt(at.x, at.y));
  while (c != nullptr && !c->GetFlag(EkControlFlag::acceptsFiles)) c = c->parent;
  return c != nullptr && c->OnDropFiles(files);
}

bool EkControl::IsFocusable() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return GetFlag(EkControlFlag::tabStop) && IsShowing() && IsEnabled();
}

void EkControl::SetFocus() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* previous = window->focusedControl;
  if (previous == this || !IsFocusable()) return;
  window->focusedControl = this;
  activeChild = nullptr;
  for (EkControl* c = this; c->parent != nullptr; c = c->parent) c->parent->activeChild = c;
  EkSystemEvent event;
  if (previous != nullptr) {
    event.type = EkSystemEvent::FocusLost;
    previous->DispatchEvent(event);
  }
  event.type = EkSystemEvent::FocusGained;
  DispatchEvent(event);
}

void EkControl::FocusNext() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  for (EkControl* c = nextInTabOrder; c != nullptr && c != this; c = c->nextInTabOrder) {
    if (c->IsFocusable()) {
      c->SetFocus();
      return;
    }
  }
}

void EkControl::StopTimer() {
  if (!GetFlag(EkControlFlag::timerRunning)) return;
  SetFlag(EkControlFlag::timerRunning, false);
  if (EkWindowSystem* system = EkGetWindowSystem()) system->SetControlTimer(this, 0);
}

void EkControl::CaptureMouse() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  for (EkControl* c = this; c->parent != nullptr; c = c->parent) c->parent->captureChild = c;
  if (EkWindowSystem* system = EkGetWindowSystem()) system->SetMouseCapture(window, true);
}

void EkControl::ReleaseMouseInParents() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  captureChild = nullptr;
  for (EkControl* c = this; c->parent != nullptr; c = c->parent)
    if (c->parent->captureChild == c) c->parent->captureChild = nullptr;
  if (EkWindowSystem* system = EkGetWindowSystem()) system->SetMouseCapture(window, false);
}
