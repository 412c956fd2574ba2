/*
 * Keeps the state shared by a tree of controls and its top-level window: containment, enabling,
 * focus, geometry and style. A root is its own window, and the tree's style, focused control, key
 * handlers and lock live there, so a child's methods reach them through its window pointer.
 * Geometry flows downwards: the style gives client rectangles, a layout cell fixes a control's
 * place, and its absolute position builds on the parent's, which must be current first. A
 * process-wide host pointer, which may be null, supplies the default style, the event processor
 * and the window system.
 */
#include "controls/ek_control.h"

#include "controls/ek_caption_button.h"
#include "controls/ek_content.h"
#include "controls/ek_control_host.h"
#include "controls/ek_layout.h"
#include "core/ek_event.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "os/ek_os_window.h"
#include "raster/ek_renderer.h"
#include "raster/ek_style.h"
#include "raster/ek_window_system.h"
#include "streams/ek_xml_item.h"

#include <atomic>
#include <cmath>
#include <cstring>

// At a scale of 1.25 a length of 10 gives 12.5 and so 12 pixels, and -10 gives -12.
int32_t EkDesktopPixels(int32_t length) { return static_cast<int32_t>(length * ekos::DesktopScale()); }

namespace {

std::atomic<int32_t> g_unnamedControls{0};
// Not owned here: EkSetControlHost hands the previous host back to its caller and deletes nothing.
std::atomic<EkControlHost*> g_host{nullptr};

// Removes value from list when it is there.
void RemoveFrom(EkList<EkControl*>& list, EkControl* value) {
  int32_t i = list.IndexOf(value);
  if (i >= 0) list.RemoveAt(i);
}

}  // namespace

// Under the event lock: a thread that uses the host under it (a box asked from
// a worker) is done with the old one when this returns.
EkControlHost* EkSetControlHost(EkControlHost* host) {
  EkEventsLocker events;
  return g_host.exchange(host);
}
// Takes no lock and may give null before a host is set or after it is cleared, so callers test the
// result.
EkControlHost* EkGetControlHost() { return g_host.load(); }

void EkRestartUnnamedControlIds() { g_unnamedControls.store(0); }

EkWindowSystem* EkGetWindowSystem() {
  EkControlHost* host = EkGetControlHost();
  return host != nullptr ? host->GetWindowSystem() : nullptr;
}

void EkControl::ThrowNotImplemented(const char* service) {
  throw EkException(EkFormat(EkTranslate("Service \"{0}\" is not implemented."), service));
}

// ---- Construction and destruction.

EkControl::EkControl(EkControl* parentControl, const EkString& controlId) {
  // The flags have no initialiser in the class, so the default table is copied in before anything
  // reads or changes one.
  std::memcpy(flags, kEkControlFlagDefaults, sizeof flags);
  if (controlId.IsEmpty())
    id = EkString::FromPrintf("%d", g_unnamedControls.fetch_add(1));
  else
    id = controlId;
  // A root becomes its own window; the test "window == this" used throughout rests on this. A
  // child takes its parent's window pointer, so the parent has to be constructed already.
  parent = parentControl;
  window = parent != nullptr ? parent->window : this;
  if (parent != nullptr) parent->children.Add(this);
}

// Teardown goes from the outside in: owned windows, style data, children, then the links that the
// parent and window hold to this control, and the native window last. The children must go while
// this window is still intact, because their destructors use its lock, style and focus fields.
EkControl::~EkControl() {
  // Remembered here because the locker below still needs the lock when its scope ends; the lock
  // can be deleted only after that.
  EkERWLock* ownLock = window == this ? lock : nullptr;
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    if (window == this) {
      // Owned windows are closed, not deleted; they forget their owner first.
      EkList<EkControl*> owned = ownedWindows;
      // Walks a copy, so the loop does not depend on ownedWindows staying unchanged while windows
      // close.
      for (EkControl* w : owned) {
        w->ownerWindow = nullptr;
        w->CloseWindowTree();
      }
      ownedWindows.Clear();
    }
    delete captionContent;
    captionContent = nullptr;
    StopTimer();
    if (window == this && GetFlag(EkControlFlag::nativeWindow) && GetFlag(EkControlFlag::visible)) HideWindowTree();
    if (managingLayout != nullptr) managingLayout->RemoveControl(this);
    layouts.Clear();
    SetFlag(EkControlFlag::styleResources, false);
    // GetStyle reads the window's style, so a child can still find it here: its window deletes its
    // children before it goes itself.
    if (EkStyle* s = GetStyle()) {
      if (EkRenderer* renderer = s->GetRenderer(this)) renderer->ReleaseControlBitmap(this);
      s->ReleaseControl(this);
    }
    captionButtons.Clear();
    while (children.Count() > 0) delete children[0];
    // Leaving the parent's list is also what ends the parent's own loop over children[0] when the
    // whole tree is being deleted.
    if (parent != nullptr) {
      int32_t i = parent->children.IndexOf(this);
      if (i >= 0) parent->children.RemoveAt(i, true);
      // The parent's shortcuts to this child are cleared too, since they would otherwise point to
      // a deleted control.
      if (parent->clientControl == this) parent->clientControl = nullptr;
      if (parent->activeChild == this) parent->activeChild = nullptr;
      if (parent->hoverChild == this) parent->hoverChild = nullptr;
      if (parent->captureChild == this) parent->captureChild = nullptr;
    }
    // A window skips this step, as its focus field and handler list disappear with it.
    if (window != this) {
      if (window->focusedControl == this) window->focusedControl = nullptr;
      RemoveFrom(window->keyHandlers, this);
    }
    // The window leaves the host's list and its owner's list before the system window is
    // destroyed, so neither list still names it at that point.
    if (window == this) {
      EkControlHost* host = EkGetControlHost();
      if (GetFlag(EkControlFlag::nativeWindow) && host != nullptr) host->RemoveWindow(this);
      if (ownerWindow != nullptr) RemoveFrom(ownerWindow->ownedWindows, this);
      EkWindowSystem* system = host != nullptr ? host->GetWindowSystem() : nullptr;
      if (GetFlag(EkControlFlag::nativeWindow) && system != nullptr) system->DestroySystemWindow(this);
    }
  }
  if (ownLock != nullptr) {
    lock = nullptr;
    delete ownLock;
  }
}

// ---- Virtual operations with bodies of the base.

void EkControl::AdjustClientRects(EkRect&, EkRect&) {}

void EkControl::OnResize(EkSize, EkSize) {}

// The colour depends on the state bits as well as the index. Without a style the caller's value is
// left as it was.
void EkControl::GetStyleColor(EkColor& color, int32_t index) {
  uint8_t state = 0;
  GetStateFlags(state);
  if (EkStyle* s = GetStyle()) s->GetColor(color, index, this, state);
}

// Bit 1 is enabled, 2 focused, 4 hovered and 8 pressed. The last two also need stateRedraw and
// pressedLook, so a control whose look ignores them reports no such state. An enabled, focused and
// hovered control with stateRedraw gives 1 + 2 + 4 = 7.
void EkControl::GetStateFlags(uint8_t& bits) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  bits = 0;
  if (IsEnabled()) bits |= 1;
  if (window->focusedControl == this) bits |= 2;
  if (GetFlag(EkControlFlag::hovered) && GetFlag(EkControlFlag::stateRedraw)) bits |= 4;
  if (GetFlag(EkControlFlag::leftPressed) && GetFlag(EkControlFlag::pressedLook)) bits |= 8;
}

void EkControl::StoreHelpInfo(EkXmlItem& item) {
  EkString text = GetHelpText();
  if (!text.IsEmpty()) item.SetAttribute("info", text);
}

bool EkControl::HasBuiltInHelp() { return false; }

// Goes to the window first, so a window class that overrides this method decides for its whole
// tree. Without a host the request is dropped.
void EkControl::ShowHelp(EkControl* context, EkControl* control) {
  if (window != this) {
    window->ShowHelp(context, control);
    return;
  }
  if (EkControlHost* host = EkGetControlHost()) host->ShowControlHelp(context, control);
}

EkEventProcessor* EkControl::EventProcessor() {
  EkControlHost* host = EkGetControlHost();
  return host != nullptr ? host->GetEventProcessor() : nullptr;
}

void EkControl::PostChanged() { OnChanged.Post(EventProcessor(), static_cast<EkObject*>(this)); }

void EkControl::ForwardChanged(EkOnNotifyParams& params) { OnChanged.Post(EventProcessor(), params.sender); }

bool EkControl::FireChanged() { return OnChanged.Invoke(EkOnNotifyParams{nullptr, this}); }

void EkControl::OnCollapsedChanged() {}

EkString EkControl::GetCaption() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return caption;
}

void EkControl::SetStoredPosition(EkPoint position) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  posx = position.x;
  posy = position.y;
}

void EkControl::SetSizeFromHost(int32_t width, int32_t height) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The earlier value is put back rather than false, so a nested call does not end the outer
  // call's host sizing.
  const bool outer = GetFlag(EkControlFlag::hostSizing);
  SetFlag(EkControlFlag::hostSizing, true);
  SetSize(width, height);
  SetFlag(EkControlFlag::hostSizing, outer);
}

// A zero in collapsedSize means that the axis keeps its normal length: a 300 by 200 control with a
// collapsed size of 0 by 24 gives 300 by 24 while collapsed.
EkSize EkControl::GetEffectiveSize() {
  EkSize size{sizex, sizey};
  if (GetFlag(EkControlFlag::collapsed)) {
    if (collapsedSize.width != 0) size.width = collapsedSize.width;
    if (collapsedSize.height != 0) size.height = collapsedSize.height;
  }
  return size;
}

void EkControl::SetPending(const EkRect& rect, bool flag) {
  pendingRect = rect;
  pendingFlag = flag ? 1 : 0;
}

bool EkControl::IsRunningModally() {
  return window->GetFlag(EkControlFlag::dialog) && !window->GetFlag(EkControlFlag::shownModeless);
}

// ---- Tree, identity and small accessors.

EkString EkControl::GetID() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return id;
}

// Climbs from this control to the root and puts each id in front of the path so far. Ids "main",
// "panel" and "ok" give "main_panel_ok", or "mai_pan_ok" with maxLength 3. A maxLength of 0
// empties all parts and so gives an empty path.
EkString EkControl::GetIdPath(int32_t maxLength) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkString path;
  for (EkControl* c = this; c != nullptr; c = c->parent) {
    EkString part = maxLength >= 0 && c->id.Length() > maxLength ? c->id.Mid(0, maxLength) : c->id;
    if (part.IsEmpty()) continue;
    if (!path.IsEmpty()) part.Append("_").Append(path);
    path = part;
  }
  return path;
}

void EkControl::SetHelpText(const EkString& text) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  helpText = text;
}

EkString EkControl::GetHelpText() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return helpText;
}

void EkControl::SetClientControl(EkControl* child) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (child == clientControl) return;
  // The flag changes how positions are read: GetLayoutX and GetLayoutY no longer add the parent's
  // client origin for such a control. It stays set on the control that is replaced.
  if (clientControl != nullptr) clientControl->SetFlag(EkControlFlag::layoutManaged, true);
  if (child != nullptr) child->SetFlag(EkControlFlag::layoutManaged, true);
  clientControl = child;
}

void EkControl::RegisterWindowKeyHandler() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  window->keyHandlers.Add(this);
}

void EkControl::AddCaptionButton(EkCaptionButton* button) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  captionButtons.Add(button);
}

void EkControl::SetFont(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  font = index;
  Invalidate();
}

void EkControl::SetControlType(int32_t type) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  controlType = type;
  Invalidate();
}

void EkControl::SetEnabled(bool enabled) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Returning on an unchanged state also ends the recursion when two controls are linked to each
  // other, because the flag is stored before the link is followed.
  if (GetFlag(EkControlFlag::enabled) == enabled) return;
  SetFlag(EkControlFlag::enabled, enabled);
  Invalidate();
  if (linkedControl != nullptr) linkedControl->SetEnabled(enabled);
  // ContainsFocus is false when the window has no focused control, so the pointer is valid here.
  // The flag is already off, so IsEnabled answers false for this control while the focus looks for
  // a new place.
  if (!enabled && ContainsFocus()) window->focusedControl->FocusNext();
}

void EkControl::RemoveAllLayouts() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  layouts.Clear();
}

void EkControl::SetWindowFlag(EkControl* control, bool saved) {
  if (control == nullptr) return;
  EkControl* w = control->window;
  EkSyncLocker locker(w->lock, EkSyncExclusive);
  w->SetFlag(EkControlFlag::windowRealized, saved);
}

// Guards can nest: an inner one saves false and restores false, and the outermost one brings back
// the original value. Restoring just sets the flag, so a layout or repaint that is wanted
// afterwards has to be requested.
EkWindowRealizedGuard::EkWindowRealizedGuard(EkControl* control)
    : control_(control), saved_(control->window->GetFlag(EkControlFlag::windowRealized)) {
  EkSyncLocker locker(control->window->lock, EkSyncExclusive);
  control->window->SetFlag(EkControlFlag::windowRealized, false);
}

// Gives the position in the parent's coordinates. With posx 10, an offset of 2 and a parent client
// area starting at 5, an overlay gives 10, a layout-managed control 12 (10 with noLayoutOffset)
// and any other control 17.
int32_t EkControl::GetLayoutX() {
  if (GetFlag(EkControlFlag::overlay)) return posx;
  if (GetFlag(EkControlFlag::layoutManaged))
    return GetFlag(EkControlFlag::noLayoutOffset) ? posx : posx + layoutOffset.x;
  return posx + layoutOffset.x + (parent != nullptr ? parent->clientRect.left : 0);
}

// The same three cases as GetLayoutX, with the parent's top edge.
int32_t EkControl::GetLayoutY() {
  if (GetFlag(EkControlFlag::overlay)) return posy;
  if (GetFlag(EkControlFlag::layoutManaged))
    return GetFlag(EkControlFlag::noLayoutOffset) ? posy : posy + layoutOffset.y;
  return posy + layoutOffset.y + (parent != nullptr ? parent->clientRect.top : 0);
}

EkPoint EkControl::GetLayoutPosition() { return {GetLayoutX(), GetLayoutY()}; }

// Positions are relative to the window, whose own is (0, 0). The parent's value is used as stored
// and children are not updated, so a tree has to be processed from the top down.
void EkControl::UpdateAbsolutePosition() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (parent == nullptr) {
    absolutePosition = {0, 0};
    return;
  }
  absolutePosition = {parent->absolutePosition.x + GetLayoutX(), parent->absolutePosition.y + GetLayoutY()};
}

void EkControl::UpdateClientRects() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The style fills both rectangles first, so that the AdjustClientRects of a derived class can
  // correct them; the layout rectangle is copied last to include that correction.
  if (EkStyle* s = GetStyle()) s->GetClientRects(this, frameRect, clientRect);
  AdjustClientRects(frameRect, clientRect);
  layoutClientRect = clientRect;
}

// Each axis is either stretched over the cell or aligned within it. The size fields are written
// directly instead of through SetSize, so OnResize is not called from here, and the absolute
// positions of children are left alone.
void EkControl::PlaceInCell(const EkRect& cell) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkSize effective = GetEffectiveSize();
  bool fills = GetFlag(EkControlFlag::plastic);
  // One axis: lo/hi the cell's edges, low/high the placement bits; gives the
  // position and updates w.
  auto place = [&](int32_t lo, int32_t hi, int32_t ratio, int32_t border, uint8_t low, uint8_t high, int32_t& w) {
    // A nonzero ratio or a plastic control fills the cell between the borders. For a cell from 10
    // to 109 and a border of 5, w becomes 109 - 10 - 10 + 1 = 90 and the control covers 15 to 104.
    if (ratio != 0 || fills) {
      w = hi - 2 * border - lo + 1;
      return lo + border;
    }
    // The low bit wins if both are set, and with neither the control is centred. In a cell from 10
    // to 109 with border 5, a width of 40 starts at 15 for low, at 65 for high and at 10 + 60 / 2
    // = 40 when centred.
    if ((layoutPlacement & low) != 0) return lo + border;
    if ((layoutPlacement & high) != 0) return hi - w + 1 - border;  // flush with the inner edge
    return lo + (hi - w - lo + 1) / 2;
  };
  const EkSize border = LayoutBorderPixels();
  int32_t w = effective.width;
  posx = place(cell.left, cell.right, layoutRatio.width, border.width, 1, 2, w);
  sizex = w;
  int32_t h = effective.height;
  posy = place(cell.top, cell.bottom, layoutRatio.height, border.height, 4, 8, h);
  // While collapsed, h comes from the collapsed height; storing it would lose the height to return
  // to on expanding.
  if (!GetFlag(EkControlFlag::collapsed)) sizey = h;
  UpdateAbsolutePosition();
}

EkRect EkControl::GetRectLocked() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return frameRect;
}

EkRect EkControl::GetContentRect() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkRect content = frameRect;
  if (EkStyle* s = GetStyle()) s->OffsetPressedContent(this, content);
  return content;
}

// Edges are inclusive: x 10 and width 100 give a right edge of 109, and a width of 0 gives one
// less than the left edge.
EkRect EkControl::GetPosition() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkSize size = GetEffectiveSize();
  int32_t x = GetLayoutX(), y = GetLayoutY();
  return {x, y, x + size.width - 1, y + size.height - 1};
}

EkSize EkControl::GetMaximalSize() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return {GetFlag(EkControlFlag::resizableX) ? maximalSize.width : minimalSize.width,
          GetFlag(EkControlFlag::resizableY) ? maximalSize.height : minimalSize.height};
}

bool EkControl::IsEnabled() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (!GetFlag(EkControlFlag::enabled)) return false;
  for (EkControl* c = this; c->parent != nullptr; c = c->parent) {
    EkControl* p = c->parent;
    // independentEnable makes up only for a parent without passesEnable. The next test still
    // applies, so a disabled ancestor disables the control either way.
    if (!c->GetFlag(EkControlFlag::independentEnable) && !p->GetFlag(EkControlFlag::passesEnable)) return false;
    if (!p->GetFlag(EkControlFlag::enabled)) return false;
  }
  return true;
}

bool EkControl::IsShowing() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  for (EkControl* c = this; c != nullptr; c = c->parent)
    if (!c->GetFlag(EkControlFlag::visible)) return false;
  // Only this control's own size is tested; ancestors just have to be visible.
  EkSize size = GetEffectiveSize();
  return size.width > 0 && size.height > 0;
}

// Follows the activeChild links rather than comparing with focusedControl: each parent up to the
// window must name the control below it as active. For the window itself the loop does not run, so
// any focused control is enough.
bool EkControl::ContainsFocus() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (window->focusedControl == nullptr) return false;
  for (EkControl* c = this; c != window; c = c->parent)
    if (c->parent == nullptr || c->parent->activeChild != c) return false;
  return true;
}

// A window with children A and B, where A holds A1, gives the ring window, A, A1, B, window. A
// control added later has null links until this runs again.
void EkControl::BuildTabOrder() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* last = window;
  // Depth-first pre-order without recursion: the next control is the first
  // child, else the next sibling of the nearest ancestor that has one.
  EkControl* c = window->children.Count() > 0 ? window->children[0] : nullptr;
  while (c != nullptr) {
    last->nextInTabOrder = c;
    c->previousInTabOrder = last;
    last = c;
    if (c->children.Count() > 0) {
      c = c->children[0];
      continue;
    }
    // At a leaf, climbs until some ancestor has a following sibling; reaching the window without
    // one leaves next null and ends the walk.
    EkControl* next = nullptr;
    for (EkControl* up = c; up != window && next == nullptr; up = up->parent) {
      EkList<EkControl, 2>& siblings = up->parent->children;
      int32_t i = siblings.IndexOf(up);
      if (i + 1 < siblings.Count()) next = siblings[i + 1];
    }
    c = next;
  }
  // Closes the ring. A window without children ends up linked to itself in both directions.
  last->nextInTabOrder = window;
  window->previousInTabOrder = last;
}

// This can only take the help bit away, so help text added later does not bring the button back by
// itself. Children are examined one level deep, and a visible child with helpFromChildren counts
// without a look at its own children.
void EkControl::UpdateHelpButton() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (!helpText.IsEmpty() || HasBuiltInHelp()) return;
  // With helpFromChildren set, caption buttons and children are not consulted, and just the
  // control's own or built-in help keeps the button.
  if (!GetFlag(EkControlFlag::helpFromChildren)) {
    for (EkCaptionButton* button : captionButtons)
      if (button->IsShown() && !button->GetHelpText().IsEmpty()) return;
    for (EkControl* child : children)
      if (child->GetFlag(EkControlFlag::visible) &&
          (child->GetFlag(EkControlFlag::helpFromChildren) || !child->helpText.IsEmpty()))
        return;
  }
  captionFlags &= static_cast<uint8_t>(~CaptionHelp);
}

// ---- Style access.

EkStyle* EkControl::GetStyle() {
  // Only the window's style field counts, so a whole tree shares one style and a change there
  // reaches all its controls.
  if (window->style != nullptr) return window->style;
  EkControlHost* host = EkGetControlHost();
  return host != nullptr ? host->GetDefaultStyle() : nullptr;
}

void EkControl::SetStyle(EkStyle* newStyle) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkStyle* effective = newStyle;
  if (effective == nullptr) {
    EkControlHost* host = EkGetControlHost();
    effective = host != nullptr ? host->GetDefaultStyle() : nullptr;
  }
  // Compares the styles in effect, so naming the default style explicitly on a window that already
  // follows it changes nothing, and the field stays null.
  if (effective == GetStyle()) return;
  // Must come before the assignment: ReleaseStyleData finds the style to release from through
  // GetStyle, which would already give the new one afterwards.
  window->ReleaseStyleData();
  window->style = newStyle;
  if (GetStyle() != nullptr) InvalidateStyle();
}

void EkControl::UseStyleOf(EkControl* other) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Copies the field itself, null included, so a window that follows the host's default passes
  // that behaviour on instead of a fixed style.
  EkStyle* otherStyle = other->window->style;
  if (otherStyle == window->style) return;
  window->ReleaseStyleData();
  window->style = otherStyle;
  if (GetStyle() != nullptr) InvalidateStyle();
}

// Clears the detection marks on the window and on this control, so that minimal sizes measured
// under the old style are not taken as still valid, and then asks for a layout.
void EkControl::InvalidateStyle() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  window->SetFlag(EkControlFlag::minimalSizesDetected, false);
  SetFlag(EkControlFlag::minimalSizesDetected, false);
  RequestLayout();
}

void EkControl::ReleaseStyleData() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The flag marks data held by the style, so a second call releases nothing twice. Children are
  // visited whatever the flag says here, as each has its own.
  if (GetFlag(EkControlFlag::styleResources)) {
    SetFlag(EkControlFlag::styleResources, false);
    if (EkStyle* s = GetStyle()) {
      if (EkRenderer* renderer = s->GetRenderer(this)) renderer->ReleaseControlBitmap(this);
      s->ReleaseControl(this);
    }
  }
  for (EkControl* child : children) child->ReleaseStyleData();
}

bool EkControl::StyleContainsPoint(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkStyle* s = GetStyle();
  // The style tests in the control's own coordinates, hence the subtraction. Without a style no
  // point is inside.
  return s != nullptr && s->IsPointInside(this, x - absolutePosition.x, y - absolutePosition.y);
}

// Inverts the style's scaling by estimating and then correcting, because rounding makes a plain
// division unreliable. If a style scaled by 1.5 and cut the fraction, 10 pixels would need 7
// units: 7 scales to 10, but 6 only to 9.
EkSize EkControl::UnscaledSize(EkSize pixels) {
  EkStyle* style = GetStyle();
  if (style == nullptr) return pixels;
  auto unscaled = [](int32_t length, auto scale) {
    if (length <= 0 || scale(length) == length) return length;
    // A large probe keeps the rounding of a single scaled value from distorting the factor.
    constexpr int32_t kProbe = 1 << 16;
    const double factor = scale(kProbe) / static_cast<double>(kProbe);
    // Written as a negation so that NaN is refused together with zero and negative factors, before
    // the division.
    if (!(factor > 0)) return length;
    // The estimate may be one too high or too low. With a factor of 1.5 rounded to nearest, 11
    // pixels give 8 at first, and the downward loop finds that 7 already scales to 11. The limit
    // of 64 times the length ends the upward loop if the scaled value never gets there.
    int32_t unit = static_cast<int32_t>(std::ceil(length / factor));
    while (unit > 0 && scale(unit - 1) >= length) --unit;
    while (scale(unit) < length && unit < length * 64) ++unit;
    return unit;
  };
  return {unscaled(pixels.width, [style](int32_t v) { return style->ScaleX(v); }),
          unscaled(pixels.height, [style](int32_t v) { return style->ScaleY(v); })};
}

// Takes the frame off along the given axis, lets the content work out the other length, and adds
// the frame of that other axis. With axis 0, length 200 and a frame of 10 each way, the content
// gets 190; if it answers 50, the result is 60. The base ComputePlasticSize throws, so this is for
// plastic controls.
int32_t EkControl::StyleAdjust(int32_t axis, int32_t length) {
  EkStyle* s = GetStyle();
  int32_t inner = s != nullptr ? s->SubtractFrameSize(this, axis != 0, length) : length;
  int32_t other = ComputePlasticSize(axis, inner);
  return s != nullptr ? s->AddFrameSize(this, axis == 0, other) : other;
}

void EkControl::ApplyStyleDefaultSize() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Without a style the present size stays, but the minimal size is still reset.
  if (EkStyle* s = GetStyle()) s->GetDefaultSize(this, sizex, sizey);
  minimalSize = {0, 0};
}

// ---- Panels, containers and spacers.

EkPanel::EkPanel(EkControl* parentControl, const EkString& controlId, bool withBackground)
    : EkControl(parentControl, controlId) {
  SetFlag(EkControlFlag::tabStop, false);
  SetFlag(EkControlFlag::partOfParent, true);
  // Set before the default size is requested, because the style receives this control and its size
  // depends on the type.
  controlType = withBackground ? kEkControlTypePanel : kEkControlTypeEmpty;
  if (EkStyle* s = GetStyle()) s->GetDefaultSize(this, sizex, sizey);
  minimalSize = {0, 0};
}

EkSpacer::EkSpacer(EkControl* parentControl, const EkString& controlId, EkSize size)
    : EkControl(parentControl, controlId) {
  SetFlag(EkControlFlag::tabStop, false);  // room in a layout: Tab passes over it
  controlType = kEkControlTypeEmpty;
  minClientSize = size;
  // Replaces the default ratio of 100 on both axes, so PlaceInCell aligns the spacer in its cell
  // instead of stretching it.
  layoutRatio = {0, 0};
}
