// Input of the control base: the dispatch of input events through the tree,
// the default handling every control gets, focus and the tab ring, hover,
// mouse capture, hit tests and cursors, dropped files and timers.
//
// The dispatch holds no lock between its steps, so handlers may show and
// close windows; each step takes the window's lock in its own mode.
#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "controls/ek_panel_gradient.h"
#include "controls/ek_tooltip.h"
#include "core/ek_sync.h"
#include "raster/ek_style.h"
#include "raster/ek_window_system.h"

namespace {

using Ev = EkSystemEvent;

// Both flags are needed. closeOnEscape is on in the default flags, so it is the dialog flag that
// keeps an ordinary window open. OnEvent asks this for the press and for the release, so both are
// claimed under the same condition.
bool ClosesOnEscape(EkControl* window) {
  return window->GetFlag(EkControlFlag::closeOnEscape) && window->GetFlag(EkControlFlag::dialog);
}

// These values match the Windows virtual key codes.
constexpr int32_t kKeyTab = 9;
constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyUp = 38;
constexpr int32_t kKeyRight = 39;
constexpr int32_t kKeyDown = 40;
constexpr int32_t kKeyF1 = 112;

// EkStdCursor values the base answers.
constexpr int32_t kCursorArrow = 0;
constexpr int32_t kCursorLink = 4;
constexpr int32_t kCursorSize = 10;
constexpr int32_t kCursorArrowUD = 11;
constexpr int32_t kCursorArrowLR = 12;

// Relies on the numbering of the event types: whatever lies between LeftDown and MouseLeave is
// routed by its position, so a new type placed in that range is treated as a pointer event.
bool IsPointer(int32_t type) { return type >= Ev::LeftDown && type <= Ev::MouseLeave; }
bool IsKey(int32_t type) { return type >= Ev::KeyDown && type <= Ev::Character; }

// The pressed flag a press, release or double click of a button stands for.
EkControlFlag PressedFlagOf(int32_t type) {
  switch (type) {
    case Ev::RightDown:
    case Ev::RightUp:
    case Ev::RightDoubleClick: return EkControlFlag::rightPressed;
    case Ev::MiddleDown:
    case Ev::MiddleUp:
    case Ev::MiddleDoubleClick: return EkControlFlag::middlePressed;
    // The left button is also the answer for types not listed, so callers pass button events only.
    default: return EkControlFlag::leftPressed;
  }
}

// Without a window system the capabilities stay 0 and the answer is false, which makes TrackHover
// fall back to testing the shape.
bool ReportsMouseLeave() {
  uint32_t capabilities = 0;
  if (EkWindowSystem* system = EkGetWindowSystem()) system->GetCapabilities(capabilities);
  return (capabilities & EkWindowSystem::ReportsMouseLeave) != 0;
}

}  // namespace

// ---- Dispatch.

int32_t EkControl::DispatchEvent(const EkSystemEvent& event) {
  // Only the window does this, because the same event passes through DispatchEvent again at each
  // level below it.
  if (window == this) EkTooltipWindow::Follow(this, event);
  EkStyle* s = GetStyle();
  // Focus, capture and the pressed flag are set before OnEvent runs, and the click comes last. An
  // OnEvent that returns nonzero for a release skips HandleClickRelease, and so takes over
  // clearing the pressed flag and the capture as well.
  auto defaultHandling = [&] {
    HandleDefaultInput(event);
    int32_t handled = OnEvent(event);
    return handled != 0 ? handled : (HandleClickRelease(event) ? 1 : 0);
  };
  int32_t h = 0;
  if (IsPointer(event.type)) {
    EkControl* child = ChildAt(event.x, event.y);
    bool routable = child != nullptr && child->IsEnabled() && child->GetFlag(EkControlFlag::acceptsInput);
    // Crossing events such as MouseLeave lie past this bound; OnMouseLeave dispatches one itself,
    // and tracking it again would restart the hover logic from inside it.
    if (event.type <= Ev::MouseWheel) TrackHover(event.x, event.y, child);
    // The style comes first, then OnInputEvent, and a nonzero result from either ends the dispatch
    // before a child sees the event.
    if (s != nullptr && (h = s->HandleControlEvent(this, event)) != 0) return h;
    if ((h = OnInputEvent(child, event)) != 0) return h;
    // Read only now, since the two calls above may have changed the capture. A capturing child
    // gets the event wherever the pointer is. The event is passed down unchanged because its
    // coordinates count from the window; each control subtracts its own absolutePosition.
    EkControl* capturer = captureChild;
    if (capturer != nullptr) {
      h = capturer->DispatchEvent(event);
    } else {
      bool passed = false;
      // IsShowing is asked this late because the style or OnInputEvent may have hidden the child.
      // A control that holds the capture for itself keeps the event even when the pointer is over
      // one of its children.
      if (routable && child->IsShowing() && !IsCaptureLeaf()) {
        if ((h = child->DispatchEvent(event)) != 0) return h;
        passed = true;
      }
      bool release = event.type == Ev::LeftUp || event.type == Ev::RightUp || event.type == Ev::MiddleUp;
      // A release counts only where its press was recorded. A button pressed elsewhere and let go
      // over this control therefore makes no click here.
      if (!release || GetFlag(PressedFlagOf(event.type))) h = defaultHandling();
      // When a child got the event, the child has set the cursor already; setting it here too
      // would overwrite the choice of the innermost control.
      if (!passed) UpdateCursor(event.x - absolutePosition.x, event.y - absolutePosition.y);
    }
  } else if (IsKey(event.type)) {
    if (s != nullptr && (h = s->HandleControlEvent(this, event)) != 0) return h;
    if ((h = OnInputEvent(activeChild, event)) != 0) return h;
    // Enter is offered to the default button once, at the window, before the key travels down the
    // activeChild chain that SetFocus lays.
    if (window == this && (h = RouteEnter(event)) != 0) return h;
    EkControl* active = activeChild;
    if (window->focusedControl != nullptr && active != nullptr)
      h = active->DispatchEvent(event);
    else
      h = defaultHandling();
  } else {
    if (s != nullptr && (h = s->HandleControlEvent(this, event)) != 0) return h;
    h = defaultHandling();
  }
  if (h != 0) return h;

  // Fallbacks of input nobody handled.
  if (event.type == Ev::KeyDown) {
    // Passes 0 as the last argument where OnInputEvent passes 1. Shortcuts tried here are thus
    // reached only after the controls have left the key unhandled, the others before the key goes
    // down the tree.
    h = shortcuts.Post(EventProcessor(), this, static_cast<uint32_t>(event.keyCode), event.modifiers, 0, 0, 0) ? 1 : 0;
  } else if (event.type == Ev::KeyUp) {
    h = shortcuts.Matches(0, static_cast<uint32_t>(event.keyCode), event.modifiers) ? 1 : 0;
  }
  if (window == this) {
    EkList<EkControl*> handlers;
    {
      EkSyncLocker locker(WindowLock(), EkSyncShared);
      // Copied under the lock and called without it, so that a handler may change the window's
      // list while the loop runs.
      handlers = keyHandlers;
    }
    for (int32_t i = 0; h == 0 && i < handlers.Count(); ++i) h = handlers[i]->OnUnhandledInput(event);
    if (GetFlag(EkControlFlag::helpKey) && event.type == Ev::KeyDown && event.keyCode == kKeyF1) {
      EkPoint at = GetCursorPosition();
      // Help is for the control under the pointer, not the focused one. FindControlAt gives at
      // least the window itself, so the result is not null.
      auto* under = static_cast<EkControl*>(FindControlAt(at.x, at.y));
      under->ShowHelp(nullptr, under);
    }
  }
  // Reports an unhandled press as taken, which ends the parent's dispatch as well. For a LeftDown
  // that a child left at 0, the child returns 1 here and the parent returns before its own default
  // handling, which would otherwise move the focus and the capture from the child to the parent.
  if (!GetFlag(EkControlFlag::independentEnable) && window->GetFlag(EkControlFlag::captionDragOnly) &&
      event.type <= Ev::MiddleDown)
    h = 1;
  return h;
}

int32_t EkControl::ForwardEvent(EkControl* target, const EkSystemEvent& event) {
  // Events without a position need no shift and go to the target as they are.
  if (!IsPointer(event.type)) return target->DispatchEvent(event);
  EkSystemEvent moved = event;
  // Summed in 64 bits, since adding and subtracting four 32-bit positions could overflow on the
  // way.
  int64_t dx = int64_t{absolutePosition.x} + window->posx - target->absolutePosition.x - target->window->posx;
  int64_t dy = int64_t{absolutePosition.y} + window->posy - target->absolutePosition.y - target->window->posy;
  moved.x = static_cast<int32_t>(moved.x + dx);
  moved.y = static_cast<int32_t>(moved.y + dy);
  return target->DispatchEvent(moved);
}

int32_t EkControl::OnInputEvent(EkControl* child, const EkSystemEvent& event) {
  switch (event.type) {
    case Ev::LeftDown: {
      // A press on the window's header (the gradient band that stands for a
      // caption), or on the caption where no control of its own takes it (the
      // bare band, or a panel over it), starts a move drag.
      if (window != this || !GetFlag(EkControlFlag::movable) || GetFlag(EkControlFlag::embedded)) return 0;
      // A press on the gradient panel starts the drag at once; anything else must first pass the
      // caption, control and edge tests below.
      if (dynamic_cast<EkPanelGradientBlack*>(child) == nullptr) {
        EkStyle* s = GetStyle();
        if (s == nullptr || !s->IsPointInCaption(this, event.x, event.y)) return 0;
        auto* under = static_cast<EkControl*>(FindControlAt(event.x, event.y));
        // A button or other control placed in the caption keeps its press; only the bare window or
        // a panel lets the drag begin.
        if (under != this && dynamic_cast<EkPanel*>(under) == nullptr) return 0;
        uint8_t edges = 0;
        ResizeEdgeAt(edges, event.x, event.y);
        if (edges != 0) return 0;  // a resize drag of the frame
      }
      ReleaseMouseInParents();
      StartMoveDrag(event.x, event.y);
      return 1;
    }
    case Ev::LeftUp:
    case Ev::MouseMove:
      // The steps and the end of a window's move or resize drag.
      if (window != this) return 0;
      // A false result means that no drag took the event, which then goes through the normal
      // dispatch.
      if (event.type == Ev::LeftUp ? !DragRelease(event.x, event.y) : !DragMove(event.x, event.y)) return 0;
      // Called directly because the return of 1 ends the dispatch; without it the window's own
      // OnEvent would miss the moves and the release of a drag.
      OnEvent(event);
      return 1;
    case Ev::KeyDown:
      RefreshHover();
      return shortcuts.Post(EventProcessor(), this, static_cast<uint32_t>(event.keyCode), event.modifiers, 0, 0, 1) ? 1
                                                                                                                    : 0;
    case Ev::KeyUp:
      RefreshHover();
      return shortcuts.Matches(1, static_cast<uint32_t>(event.keyCode),
                               static_cast<uint8_t>(event.modifiers & EkOnKeyboardShortcut::kModifierMask))
                 ? 1
                 : 0;
    default: return 0;
  }
}

int32_t EkControl::OnEvent(const EkSystemEvent& event) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  switch (event.type) {
    case Ev::KeyDown:
      switch (event.keyCode) {
        case kKeyTab:
          if ((event.modifiers & Ev::ShiftKey) != 0)
            FocusPrevious();
          else
            FocusNext();
          return 1;
        // Arrows walk the tab ring just as Tab does, and the key counts as handled even when no
        // other control can take the focus. A control that needs arrows for itself must claim them
        // in its own OnEvent.
        case kKeyLeft:
        case kKeyUp: FocusPrevious(); return 1;
        case kKeyRight:
        case kKeyDown: FocusNext(); return 1;
        case kKeyEscape:
          // A window that is not a dialog (a program's main window) stays.
          if (!ClosesOnEscape(window)) return 0;
          // QueryClose can refuse the close; the key is used up either way.
          if (window->QueryClose()) window->CloseWindowTree();
          return 1;
        default: return 0;
      }
    // Claims the releases of the keys handled above, so that they do not go on to the shortcuts
    // and key handlers as unhandled input.
    case Ev::KeyUp:
      switch (event.keyCode) {
        case kKeyTab:
        case kKeyLeft:
        case kKeyUp:
        case kKeyRight:
        case kKeyDown: return 1;
        case kKeyEscape: return ClosesOnEscape(window) ? 1 : 0;
        default: return 0;
      }
    case Ev::Activation:
      // A modal window owned by this one also deactivates it when it opens, and the dialog must
      // not close because of that.
      if (event.activated == 0 && window == this && GetFlag(EkControlFlag::closeOnDeactivate) &&
          GetFlag(EkControlFlag::dialog) && FindModalOwnedWindow() == nullptr)
        CloseWithResult(2);
      return 0;
    default: return 0;
  }
}

// Unless partOfParent, and only with stateRedraw, the control repaints.
#define EK_STATE_REDRAW()                                                                           \
  do {                                                                                              \
    if (!GetFlag(EkControlFlag::partOfParent) && GetFlag(EkControlFlag::stateRedraw)) Invalidate(); \
  } while (0)

void EkControl::HandleDefaultInput(const EkSystemEvent& event) {
  switch (event.type) {
    case Ev::LeftDown:
    case Ev::RightDown:
    case Ev::MiddleDown: {
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      // SetFocus returns without effect for a control that cannot take the focus, yet the press
      // goes on to capture the mouse and set the flag.
      SetFocus();
      if (event.type == Ev::LeftDown) {
        // The test uses local coordinates, while the event is posted with those of the window: for
        // a control at 100,50 a press at 110,60 is tested as 10,10 and posted as 110,60.
        if (GetFlag(EkControlFlag::pressEvent) &&
            frameRect.Contains(event.x - absolutePosition.x, event.y - absolutePosition.y))
          OnPress.Post(EventProcessor(), this, event.x, event.y);
        // noAutoCapture concerns the left button alone; the right and middle buttons capture
        // regardless.
        if (!GetFlag(EkControlFlag::noAutoCapture)) CaptureMouse();
      } else {
        CaptureMouse();
      }
      // DispatchEvent looks at this flag when the button comes up and skips the default handling
      // without it.
      SetFlag(PressedFlagOf(event.type), true);
      EK_STATE_REDRAW();
      return;
    }
    case Ev::LeftDoubleClick:
    case Ev::RightDoubleClick:
    case Ev::MiddleDoubleClick: {
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      // A double click arrives in place of a second press, so it must capture and set the pressed
      // flag too, or the release after it would be ignored. It neither moves the focus nor posts
      // OnPress.
      CaptureMouse();
      SetFlag(PressedFlagOf(event.type), true);
      EK_STATE_REDRAW();
      return;
    }
    case Ev::MouseEnter: {
      EkSyncLocker locker(WindowLock(), EkSyncShared);
      EK_STATE_REDRAW();
      return;
    }
    case Ev::FocusGained:
    case Ev::FocusLost:
      // Focus changes repaint without asking for stateRedraw, unlike the pressed and hover
      // changes.
      if (!GetFlag(EkControlFlag::partOfParent)) Invalidate();
      return;
    case Ev::Activation: {
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      // Set before RefreshHover, because UpdateCursor shows the plain arrow as long as the window
      // is not active.
      window->SetFlag(EkControlFlag::active, event.activated != 0);
      if (event.activated != 0) RefreshHover();
      return;
    }
    default: return;
  }
}

bool EkControl::HandleClickRelease(const EkSystemEvent& event) {
  ClickEvent* click = nullptr;
  switch (event.type) {
    case Ev::LeftUp:
    case Ev::RightUp:
    case Ev::MiddleUp: {
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      SetFlag(PressedFlagOf(event.type), false);
      // Done before the position test at the end, so a release outside the control still frees the
      // mouse and clears the flag although it posts no click.
      ReleaseMouseInParents();
      EK_STATE_REDRAW();
      click = event.type == Ev::LeftUp ? &OnClick : event.type == Ev::RightUp ? &OnRightClick : &OnMiddleClick;
      break;
    }
    // Posted on the press, not on the release. With the sequence down, up, double click, up, the
    // last release finds the pressed flag set again, so OnClick is posted a second time after
    // OnDoubleClick.
    case Ev::LeftDoubleClick: click = &OnDoubleClick; break;
    case Ev::RightDoubleClick: click = &OnRightDoubleClick; break;
    case Ev::MiddleDoubleClick: click = &OnMiddleDoubleClick; break;
    case Ev::MouseLeave: {
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      EK_STATE_REDRAW();
      return false;
    }
    default: return false;
  }
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Dragging off the control before letting go cancels the click; the test is against frameRect in
  // local coordinates.
  if (!frameRect.Contains(event.x - absolutePosition.x, event.y - absolutePosition.y)) return false;
  return click->Post(EventProcessor(), this, event.x, event.y);
}

#undef EK_STATE_REDRAW

// ---- Focus.

bool EkControl::IsFocusable() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (!GetFlag(EkControlFlag::tabStop) || !GetFlag(EkControlFlag::acceptsInput) || !IsEnabled()) return false;
  // While the window is not yet visible nothing in it can be showing, so that test is waived and
  // the first focus can be set beforehand.
  return IsShowing() || !window->IsWindowVisible();
}

bool EkControl::IsFocused() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return window->focusedControl == this;
}

void EkControl::SetFocus() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (window == this) ActivateWindow();
  EkControl* previous = window->focusedControl;
  if (previous == this || !IsFocusable()) return;
  // The new state is complete before any event goes out, so a FocusLost handler already sees the
  // new focused control.
  window->focusedControl = this;
  activeChild = nullptr;
  // Lays the path that keys follow. For an edit E in a panel P in a window W, W.activeChild
  // becomes P and P.activeChild becomes E, while E's own is null, so the keys stop at E.
  for (EkControl* c = this; c->parent != nullptr; c = c->parent) c->parent->activeChild = c;
  EkSystemEvent event;
  if (previous != nullptr) {
    event.type = Ev::FocusLost;
    previous->DispatchEvent(event);
  }
  event.type = Ev::FocusGained;
  DispatchEvent(event);
  // The default button is drawn as such only while Enter reaches it.
  if ((previous != nullptr && previous->TakesEnter()) != TakesEnter())
    if (EkControl* button = DefaultButtonOnEnter()) button->Invalidate();
}

void EkControl::FocusNext() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Starts behind this control and stops at the end of the links or back at the start, so the
  // focus stays put when no other control qualifies.
  for (EkControl* c = nextInTabOrder; c != nullptr && c != this; c = c->nextInTabOrder) {
    if (c->IsFocusable() && c->TakesTabStop()) {
      c->SetFocus();
      return;
    }
  }
}

void EkControl::FocusPrevious() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  for (EkControl* c = previousInTabOrder; c != nullptr && c != this; c = c->previousInTabOrder) {
    if (c->IsFocusable() && c->TakesTabStop()) {
      c->SetFocus();
      return;
    }
  }
}

// ---- Hover.

void EkControl::TrackHover(int32_t x, int32_t y, EkControl* child) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    // Hover is frozen during a capture or a window drag. The shared lock is let go with this
    // block, before the exclusive one is requested.
    if (captureChild != nullptr || window->GetFlag(EkControlFlag::dragging) || IsCaptureLeaf()) return;
  }
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // ResetHover passes a null child, so the lookup is made here in that case.
  SetMouseOverChild(child != nullptr ? child : ChildAt(x, y));
  // If the system reports the pointer leaving, an event reaching this control is proof enough that
  // it is inside. Otherwise the style's shape decides, and a point outside it ends the hover.
  if (ReportsMouseLeave() || StyleContainsPoint(x, y)) {
    if (!GetFlag(EkControlFlag::hovered)) OnMouseEnter();
  } else if (GetFlag(EkControlFlag::hovered)) {
    OnMouseLeave();
  }
}

void EkControl::SetMouseOverChild(EkControl* child) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (child == hoverChild) return;
  // Only the old child is told here. The new one enters through its own TrackHover when the event
  // is passed down to it.
  if (hoverChild != nullptr) hoverChild->OnMouseLeave();
  hoverChild = child;
}

// A MouseEnter or MouseLeave at the current cursor position.
static EkSystemEvent CrossingEvent(EkControl* control, int32_t type) {
  EkSystemEvent event;
  event.type = type;
  EkPoint at = control->GetCursorPosition();
  event.x = at.x;
  event.y = at.y;
  event.modifiers = control->GetMouseKeyState();
  return event;
}

void EkControl::OnMouseEnter() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Set before the dispatch; TrackHover checks it so that later moves do not enter again.
  SetFlag(EkControlFlag::hovered, true);
  if (parent != nullptr) parent->hoverChild = this;
  DispatchEvent(CrossingEvent(this, Ev::MouseEnter));
  if (window == this)
    if (EkWindowSystem* system = EkGetWindowSystem()) system->TrackMouseLeave(this, true);
}

void EkControl::OnMouseLeave() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (window == this)
    if (EkWindowSystem* system = EkGetWindowSystem()) system->TrackMouseLeave(this, false);
  // Goes down through the hovered children first, so the innermost control gets its MouseLeave
  // before the controls around it.
  SetMouseOverChild(nullptr);
  SetFlag(EkControlFlag::hovered, false);
  captureChild = nullptr;
  if (parent != nullptr) parent->hoverChild = nullptr;
  DispatchEvent(CrossingEvent(this, Ev::MouseLeave));
}

void EkControl::ResetHover() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (captureChild != nullptr) captureChild->ResetHover();
  captureChild = nullptr;
  // Clears the hover chain without an event for each control; next is read first because the link
  // is reset in the same step. One MouseLeave follows for this control, then TrackHover builds the
  // hover anew from the current position.
  for (EkControl* c = this; c != nullptr;) {
    EkControl* next = c->hoverChild;
    c->SetFlag(EkControlFlag::hovered, false);
    c->hoverChild = nullptr;
    c = next;
  }
  EkSystemEvent leave = CrossingEvent(this, Ev::MouseLeave);
  DispatchEvent(leave);
  TrackHover(leave.x, leave.y, nullptr);
}

void EkControl::RefreshHover() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkPoint at = GetCursorPosition();
  // Outside the control's shape the cursor is left alone. Inside it only the cursor is renewed;
  // the hovered flags stay as they are.
  if (!StyleContainsPoint(at.x, at.y)) return;
  auto* under = static_cast<EkControl*>(FindControlAt(at.x, at.y));
  under->UpdateCursor(at.x - under->absolutePosition.x, at.y - under->absolutePosition.y);
}

// ---- Capture.

void EkControl::CaptureMouseFor(EkControl* child) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Each level notes the child that leads to the capturing control. For a button B in a panel P in
  // a window W, P notes B, W notes P, and W, having no parent, asks the window system for the
  // capture. DispatchEvent follows the same path down.
  captureChild = child;
  if (child != hoverChild) SetMouseOverChild(child);
  if (parent != nullptr) {
    parent->CaptureMouseFor(this);
  } else if (EkWindowSystem* system = EkGetWindowSystem()) {
    system->SetMouseCapture(this, true);
  }
}

void EkControl::CaptureMouse() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Null here while the parent points at this control is what IsCaptureLeaf recognizes as the end
  // of the path.
  captureChild = nullptr;
  if (parent != nullptr) {
    parent->CaptureMouseFor(this);
  } else if (EkWindowSystem* system = EkGetWindowSystem()) {
    system->SetMouseCapture(this, true);
  }
}

void EkControl::ReleaseMouse() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Also cuts the path below this control, which ReleaseMouseInParents leaves in place.
  captureChild = nullptr;
  ReleaseMouseInParents();
}

void EkControl::ReleaseMouseInParents() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Starts at this control so that a window without a parent releases the capture on itself.
  EkControl* top = this;
  for (EkControl* c = parent; c != nullptr; c = c->parent) {
    c->captureChild = nullptr;
    top = c;
  }
  if (EkWindowSystem* system = EkGetWindowSystem()) system->SetMouseCapture(top, false);
}

bool EkControl::IsCaptureLeaf() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // A window has no parent and so is never a leaf, even when it holds the capture itself.
  return parent != nullptr && parent->captureChild == this && captureChild == nullptr;
}

// ---- Hit tests and cursors.

EkControl* EkControl::ChildAt(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkStyle* s = GetStyle();
  if (s == nullptr) return nullptr;
  // The first match in list order wins where children overlap. Disabled children are found as
  // well; DispatchEvent is what keeps events from them.
  for (EkControl* child : children) {
    if (child->GetFlag(EkControlFlag::visible) &&
        s->IsPointInside(child, x - child->absolutePosition.x, y - child->absolutePosition.y))
      return child;
  }
  return nullptr;
}

EkWindowClient* EkControl::FindControlAt(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // Goes down until no child contains the point. The point is not tested against this control,
  // which is therefore the answer for a point outside it too.
  EkControl* c = this;
  while (EkControl* child = c->ChildAt(x, y)) c = child;
  return c;
}

int32_t EkControl::HitTest(int32_t x, int32_t y, EkCursor*& cursor) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  cursor = nullptr;
  if (window == this) {
    uint8_t edges = 0;
    ResizeEdgeAt(edges, x, y);
    // Bits 1 and 2 stand for horizontal sizing, 4 and 8 for vertical: edges 5 gives the two-way
    // size cursor, 2 the left-right one and 8 the up-down one.
    bool horizontal = (edges & 3) != 0, vertical = (edges & 12) != 0;
    if (horizontal && vertical) return kCursorSize;
    if (horizontal) return kCursorArrowLR;
    if (vertical) return kCursorArrowUD;
    return kCursorArrow;
  }
  if (GetFlag(EkControlFlag::pressEvent)) return kCursorLink;
  // The point is re-based to the parent: for a control at 120,40 in a parent at 100,30, the local
  // point 5,5 becomes 25,15.
  if (GetFlag(EkControlFlag::partOfParent) && parent != nullptr)
    return parent->HitTest(x + absolutePosition.x - parent->absolutePosition.x,
                           y + absolutePosition.y - parent->absolutePosition.y, cursor);
  return kCursorArrow;
}

void EkControl::UpdateCursor(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControlHost* host = EkGetControlHost();
  EkCursor* cursor = nullptr;
  int32_t kind = host != nullptr ? host->GetForcedCursor() : -1;
  // A forced cursor wins over the hit test and over the arrow of an inactive window.
  if (kind < 0) {
    if (!window->GetFlag(EkControlFlag::active)) {
      kind = kCursorArrow;
    } else {
      kind = HitTest(x, y, cursor);
    }
  }
  // An override of HitTest may supply its own cursor object; the style is asked only when there is
  // none.
  if (cursor == nullptr) {
    uint8_t state = 0;
    GetStateFlags(state);
    if (EkStyle* s = GetStyle()) cursor = s->GetCursor(kind, this, state);
  }
  if (EkWindowSystem* system = EkGetWindowSystem()) system->SetMouseCursor(this, cursor, kind);
}

// ---- Pointer position and key state.

EkPoint EkControl::GetCursorPosition() {
  EkPoint position;
  if (EkWindowSystem* system = EkGetWindowSystem()) system->GetMousePosition(window, position);
  return position;
}

EkPoint EkControl::GetCursorPositionLocal() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkPoint at = GetCursorPosition();
  return {at.x - absolutePosition.x, at.y - absolutePosition.y};
}

EkPoint EkControl::GetScreenCursorPosition() {
  EkPoint position;
  if (EkWindowSystem* system = EkGetWindowSystem()) system->GetScreenMousePosition(position);
  return position;
}

bool EkControl::SetCursorPosition(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkWindowSystem* system = EkGetWindowSystem();
  // Takes a point local to this control and adds absolutePosition to make it one of the window.
  return system != nullptr && system->SetMousePosition(window, {x + absolutePosition.x, y + absolutePosition.y});
}

uint8_t EkControl::GetMouseKeyState() {
  uint8_t state = 0;
  if (EkWindowSystem* system = EkGetWindowSystem()) system->GetInputState(state);
  return state;
}

// ---- Dropped files.

bool EkControl::OnDropFiles(const EkList<EkString>& files) { return parent != nullptr && parent->OnDropFiles(files); }

bool EkControl::DropFiles(const EkList<EkString>& files) {
  if (!window->IsNotBlockedByModal()) return false;
  EkPoint at = GetCursorPosition();
  // The drop goes to the innermost control under the pointer that accepts files, or else to its
  // nearest ancestor that does; false when there is none up to the window.
  auto* c = static_cast<EkControl*>(window->FindControlAt(at.x, at.y));
  while (c != nullptr && !c->GetFlag(EkControlFlag::acceptsFiles)) c = c->parent;
  return c != nullptr && c->OnDropFiles(files);
}

// ---- Timers.

void EkControl::StartTimer(int32_t interval) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  SetFlag(EkControlFlag::timerRunning, true);
  if (EkWindowSystem* system = EkGetWindowSystem()) system->SetControlTimer(this, interval);
}

void EkControl::StopTimer() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The flag set by StartTimer keeps a stop without a running timer from reaching the window
  // system, where an interval of 0 ends the timer.
  if (!GetFlag(EkControlFlag::timerRunning)) return;
  SetFlag(EkControlFlag::timerRunning, false);
  if (EkWindowSystem* system = EkGetWindowSystem()) system->SetControlTimer(this, 0);
}

// ---- Default buttons.

EkControl* EkControl::DefaultButtonOnEnter() {
  EkList<EkControl*> handlers;
  {
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    handlers = window->keyHandlers;
  }
  for (EkControl* handler : handlers)
    if (handler->IsShownDefaultButton()) return handler;
  return nullptr;
}

int32_t EkControl::RouteEnter(const EkSystemEvent& event) {
  if (event.keyCode != kKeyEnter || (event.type != Ev::KeyDown && event.type != Ev::KeyUp)) return 0;
  EkControl* focused = nullptr;
  {
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    focused = focusedControl;
  }
  // A focused control that uses Enter itself gets the key by the normal route.
  if (focused != nullptr && focused->TakesEnter()) return 0;
  EkControl* button = DefaultButtonOnEnter();
  if (button == nullptr) return 0;
  // A disabled default button still uses up the key, so that Enter does not fall through to
  // another control.
  if (!button->IsEnabled()) return 1;
  if (focused != nullptr && event.type == Ev::KeyDown) focused->EnterGoesOn();
  // Runs for the press and the release, so the button sees both; its result is ignored and the key
  // counts as handled.
  button->OnUnhandledInput(event);
  return 1;
}

void EkControl::MakeDefaultButton() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Bit 3 of byte 10, or 83 in the byte * 8 + bit numbering, lies in the bytes left to derived
  // controls.
  flags[10] |= 8;
  SetFont(1);
  // DefaultButtonOnEnter searches the window's key handlers, so an unregistered button would not
  // be found.
  RegisterWindowKeyHandler();
}
