// Windows: creation and owners, realisation, showing, modal and modeless runs,
// closing, blocking, activation, geometry, move and resize drags, maximising
// and minimising, visibility, collapse rings and captions.
#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_style.h"
#include "raster/ek_window_system.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>

namespace {

// Atomic, so it can be swapped and read without a window lock. Null means nobody can be asked, and
// QueryClose then answers yes.
std::atomic<EkQuestionAsker*> g_asker{nullptr};

// The first control of the tree with the id, depth first.
EkControl* FindById(EkControl* control, const std::string& id) {
  // The control itself is tested before its children, so a window's own id finds the window even
  // when a child shares it.
  if (control->GetID().Utf8() == id) return control;
  for (EkControl* child : control->children)
    if (EkControl* found = FindById(child, id)) return found;
  return nullptr;
}

// Scripted input clicks controls by id: the centre of the named control of
// the host's window with that native handle, in client coordinates.
bool LocateControl(ekos::Handle hwnd, const std::string& id, ekos::POINT* client) {
  EkControlHost* host = EkGetControlHost();
  EkWindowSystem* system = EkGetWindowSystem();
  if (host == nullptr || system == nullptr) return false;
  for (int32_t i = 0; i < host->GetWindowCount(); ++i) {
    auto* window = dynamic_cast<EkControl*>(host->GetWindowAt(i));
    if (window == nullptr || system->GetNativeHandle(window) != hwnd) continue;
    // Taken once the window is known and held to the end of the search, so that the tree, the
    // position and the size read below belong together.
    EkSyncLocker locker(window->GetLock(), EkSyncShared);
    EkControl* found = FindById(window, id);
    // A hidden control is reported as not found, so that the click does not land on whatever is
    // shown in its place.
    if (found == nullptr || !found->IsShowing()) return false;
    EkPoint at = found->GetAbsolutePosition();
    EkSize size = found->GetEffectiveSize();
    // A control at x 10 with width 80 is clicked at x 50.
    client->x = at.x + size.width / 2;
    client->y = at.y + size.height / 2;
    return true;
  }
  return false;
}

int32_t Saturate(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The inclusive rectangle of an origin and a size, saturated.
EkRect RectOf(int64_t x, int64_t y, int64_t width, int64_t height) {
  // Origin 10 with width 5 gives the edges 10 and 14. A width of 0 gives a right edge one below
  // the left, the empty rectangle.
  return {Saturate(x), Saturate(y), Saturate(x + width - 1), Saturate(y + height - 1)};
}

void Remove(EkList<EkControl*>& list, EkControl* value) {
  int32_t i = list.IndexOf(value);
  if (i >= 0) list.RemoveAt(i);
}

// Both halves are tested here so that callers can use EkGetWindowSystem() without a null test of
// their own right after a true answer.
bool HasNative(EkControl* w) { return w->GetFlag(EkControlFlag::nativeWindow) && EkGetWindowSystem() != nullptr; }

// Whether any window of the host's list is visible or runs modally.
bool AnyWindowVisible() {
  // CloseWindow asks this to decide whether the program's message loop should end; without a host
  // the answer is false.
  EkControlHost* host = EkGetControlHost();
  if (host == nullptr) return false;
  for (int32_t i = 0; i < host->GetWindowCount(); ++i) {
    auto* w = dynamic_cast<EkControl*>(host->GetWindowAt(i));
    // A window hidden while its modal run goes on still counts.
    if (w != nullptr && (w->GetFlag(EkControlFlag::visible) || w->IsRunningModally())) return true;
  }
  return false;
}

// The window state is saved on hiding unless only success saves it and the
// modal result is neither 0 nor 1.
void SaveStateOnHide(EkControl* w) {
  if (!w->GetFlag(EkControlFlag::autoSaveState)) return;
  if (w->GetFlag(EkControlFlag::saveStateOnSuccess) && w->modalResult != 0 && w->modalResult != 1) return;
  // The failure answer is dropped on purpose of the flow: a window is hidden or destroyed whether
  // or not its state could be written.
  w->SaveStateFile();
}

// Step 1 of ShowModal and Show: owner, dialog flags and a fresh result;
// answers whether closeOnDeactivate was set.
bool PrepareDialog(EkControl* w, EkControl* owner, bool modeless) {
  EkSyncLocker locker(w->lock, EkSyncExclusive);
  bool closeOnDeactivate = w->GetFlag(EkControlFlag::closeOnDeactivate);
  // kEkKeepOwner is a marker apart from null: it leaves the owner as it is, while null takes the
  // owner away.
  if (owner != kEkKeepOwner) {
    EkControl* resolved = owner != nullptr ? owner->window : nullptr;
    if (resolved != w->ownerWindow) w->SetOwnerWindow(resolved);
  }
  w->SetFlag(EkControlFlag::dialog, true);
  w->SetFlag(EkControlFlag::shownModeless, modeless);
  // Off while the window is being shown, so that activation changes on the way cannot close it.
  // ShowDialog turns it on again from the returned value, after ActivateWindow.
  w->SetFlag(EkControlFlag::closeOnDeactivate, false);
  w->modalResult = 0;
  return closeOnDeactivate;
}

int32_t OwnerResult(EkControl* owner) {
  if (owner == nullptr) return 0;
  EkSyncLocker locker(owner->lock, EkSyncShared);
  return owner->modalResult;
}

// Step 2 of ShowModal and Show.
void ShowDialog(EkControl* w, bool closeOnDeactivate) {
  EkSyncLocker locker(w->lock, EkSyncShared);
  w->ShowWindowTree();
  w->ActivateWindow();
  // Set after the activation above, which completes what PrepareDialog began.
  if (closeOnDeactivate) w->SetFlag(EkControlFlag::closeOnDeactivate, true);
}

// The native window takes the size its tree was laid out for; the window
// was created before that size was known.
void PushSizeToNative(EkControl* w) {
  if (!HasNative(w)) return;
  EkWindowSystem* system = EkGetWindowSystem();
  EkRect r = system->GetSystemWindowRect(w);
  EkSize size = w->GetEffectiveSize();
  // Compared in 64 bits, since the edges of a 32-bit rectangle can be further apart than 32 bits
  // hold. An equal size makes no call to the window system.
  if (int64_t{r.right} - r.left + 1 != size.width || int64_t{r.bottom} - r.top + 1 != size.height)
    system->ResizeSystemWindow(w, size);
}

// The point nearest to the given one at which a window of the size lies in
// the work area: its far edges pulled in first, its top-left corner last.
EkPoint OnScreen(EkPoint point, EkSize size, const EkRect& work) {
  int64_t x = point.x, y = point.y;
  // In a work area 0 to 1919, a window 400 wide asked to x 1700 would end at 2099 and goes to
  // 1520. One 2000 wide would go to -80, and the max below brings it to 0, so the top-left corner
  // stays reachable.
  if (x + size.width - 1 > work.right) x = int64_t{work.right} - size.width + 1;
  if (y + size.height - 1 > work.bottom) y = int64_t{work.bottom} - size.height + 1;
  x = std::max<int64_t>(x, work.left);
  y = std::max<int64_t>(y, work.top);
  return {Saturate(x), Saturate(y)};
}

// A window shown for the first time goes where its tree placed it, moved into
// the work area that holds its top-left corner.
void PlaceOnFirstShow(EkControl* w) {
  if (!HasNative(w) || !EkIsTopLevelWindow(w)) return;
  EkWindowSystem* system = EkGetWindowSystem();
  EkPoint asked{w->posx, w->posy};
  EkPoint place = OnScreen(asked, w->GetEffectiveSize(), system->GetWorkArea(&asked));
  EkRect r = system->GetSystemWindowRect(w);
  // Compared with the native position rather than posx and posy, because the native window may
  // have been created somewhere else.
  if (place != EkPoint{r.left, r.top}) w->SetWindowPos(place);
}

// What the window is to a window manager, told before it is shown: a menu
// keeps the kind it was given (a pop-up unless it said drop-down), a tooltip
// stays one, another window with an owner is its dialog (modal while it
// runs modally).
void TellRole(EkControl* w) {
  if (!HasNative(w) || !EkIsTopLevelWindow(w)) return;
  EkWindowSystem* system = EkGetWindowSystem();
  auto native = static_cast<ekos::Handle>(system->GetNativeHandle(w));
  if (native == nullptr) return;
  EkControl* owner = w->ownerWindow != nullptr ? w->ownerWindow->window : nullptr;
  auto ownerNative = owner != nullptr ? static_cast<ekos::Handle>(system->GetNativeHandle(owner)) : nullptr;
  // Must come before the role is worked out: a tooltip with an owner would otherwise be turned
  // into a dialog.
  if (ekos::GetWindowRole(native, nullptr) == ekos::WindowRole::Tooltip) return;
  const bool modal = w->GetFlag(EkControlFlag::dialog) && !w->GetFlag(EkControlFlag::shownModeless);
  ekos::WindowRole role = owner == nullptr ? ekos::WindowRole::Normal
                          : modal          ? ekos::WindowRole::ModalDialog
                                           : ekos::WindowRole::Dialog;
  // Overrides the choice above, so a menu with an owner does not become a dialog. Reading the
  // present role keeps a drop-down menu what it is.
  if (w->controlType == EkControlType::Menu)
    role = ekos::GetWindowRole(native, nullptr) == ekos::WindowRole::DropDownMenu ? ekos::WindowRole::DropDownMenu
                                                                                  : ekos::WindowRole::PopupMenu;
  ekos::SetWindowRole(native, role, ownerNative);
  // A window manager minimises only what the framework would.
  const auto style = static_cast<uint32_t>(ekos::GetWindowLongPtr(native, ekos::GWL_STYLE));
  // Sets or clears the one bit and leaves the rest of the style; the style is written back when it
  // differs.
  const uint32_t told = w->CanMinimize() ? style | ekos::WS_MINIMIZEBOX : style & ~ekos::WS_MINIMIZEBOX;
  if (told != style) ekos::SetWindowLongPtr(native, ekos::GWL_STYLE, static_cast<intptr_t>(told));
}

// A shown window laid out again (a style change, a new content) stays in the
// work area that holds its top-left corner: no larger than it, moved into it.
void KeepInWorkArea(EkControl* w) {
  if (!HasNative(w) || !EkIsTopLevelWindow(w) || w->IsWindowMaximized() || w->GetFlag(EkControlFlag::hostSizing))
    return;
  EkWindowSystem* system = EkGetWindowSystem();
  EkPoint asked{w->posx, w->posy};
  const EkRect work = system->GetWorkArea(&asked);
  const EkSize size = w->GetEffectiveSize();
  // Shrunk before it is moved: a window 2000 wide in a work area of 1920 becomes 1920 wide, and
  // OnScreen then puts it at the left edge. Without the cut its far side would stay outside.
  const EkSize kept{std::min(size.width, work.right - work.left + 1),
                    std::min(size.height, work.bottom - work.top + 1)};
  const EkPoint place = OnScreen(asked, kept, work);
  if (kept != size)
    w->SetWindowPosition({place.x, place.y, place.x + kept.width - 1, place.y + kept.height - 1});
  else if (place != asked)
    w->SetWindowPos(place);
}

void RefreshHoverUnderMouse() {
  EkWindowSystem* system = EkGetWindowSystem();
  if (system == nullptr) return;
  if (EkWindowClient* c = system->ControlUnderMouse()) c->RefreshHover();
}

}  // namespace

// ---- Creation and owners.

void EkControl::CreateLock() {
  // Just a window's root control makes a lock, and a second call keeps the first one, which others
  // may already hold.
  if (window == this && lock == nullptr) lock = new EkERWLock;
}

void EkControl::CreateAsWindow(EkControl* owner, const EkString& text, int32_t flagsArg, EkPoint position, EkSize size,
                               int32_t extra) {
  // Must come first: CreateLock makes a lock only for a control that is its own window.
  window = this;
  CreateLock();
  // The owner's style is taken over before the size is scaled below, so that the scaling follows
  // the style the window will have.
  if (owner != nullptr && owner->window->style != nullptr) SetStyle(owner->window->style);
  SetFlag(EkControlFlag::movable, true);
  SetFlag(EkControlFlag::resizableX, true);
  SetFlag(EkControlFlag::resizableY, true);
  if (controlType == 0 || controlType == 1 || controlType == kEkControlTypeDefault) controlType = 2;
  if (captionType == 0) captionType = 3;
  posx = position.x;
  posy = position.y;
  EkStyle* s = GetStyle();
  // The size is scaled by the style, the position is not. At least 1 is kept so that the native
  // window is not asked for an empty size.
  sizex = std::max(1, s != nullptr ? s->ScaleX(size.width) : size.width);
  sizey = std::max(1, s != nullptr ? s->ScaleY(size.height) : size.height);
  EkSyncLocker locker(lock, EkSyncExclusive);
  SetFlag(EkControlFlag::tabStop, false);
  SetFlag(EkControlFlag::dialog, false);
  CreateNativeWindow(text, flagsArg, {posx, posy}, {sizex, sizey}, owner != nullptr ? owner->window : nullptr, extra);
  // The host lists the window after its native window exists, because LocateControl goes through
  // that list and asks for native handles.
  if (EkControlHost* host = EkGetControlHost()) host->AddWindow(this);
  RegisterWindowKeyHandler();
}

void EkControl::CreateNativeWindow(const EkString& text, int32_t flagsArg, EkPoint position, EkSize size,
                                   EkControl* owner, int32_t extra) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  caption = text;
  delete captionContent;
  captionContent = nullptr;
  if (EkWindowSystem* system = EkGetWindowSystem()) {
    system->CreateSystemWindow(this, text, flagsArg, position, size, extra);
    // Scripts find the window by its id and its controls by theirs (a host
    // reset forgets the locator, so each new window installs it again).
    ekos::script::SetControlLocator(LocateControl);
    if (EkNativeHandle native = system->GetNativeHandle(this)) ekos::script::SetWindowName(native, id.Utf8());
  }
  // Cleared so that SetOwnerWindow does not take the given owner for one already set and return
  // before telling the window system.
  ownerWindow = nullptr;
  SetOwnerWindow(owner);
  // Set last: until here HasNative answers false, so code that runs during creation does not treat
  // the window as finished.
  SetFlag(EkControlFlag::nativeWindow, true);
}

void EkControl::SetOwnerWindow(EkControl* control) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  EkControl* owner = control != nullptr ? control->window : nullptr;
  // The same owner again, or the window as its own owner, changes nothing. The second case would
  // make the owner chain loop at its first step.
  if (owner == w->ownerWindow || owner == w) return;
  if (EkControl* old = w->ownerWindow) {
    // The old and the new owner are locked one after the other, each just while its ownedWindows
    // list changes.
    EkSyncLocker ownerLocker(old->lock, EkSyncExclusive);
    Remove(old->ownedWindows, w);
  }
  w->ownerWindow = owner;
  if (owner != nullptr) {
    {
      EkSyncLocker ownerLocker(owner->lock, EkSyncExclusive);
      owner->ownedWindows.Add(w);
    }
    // Called after the owner's lock is released; the window's own lock is still held.
    w->UseStyleOf(owner);
  }
  if (EkWindowSystem* system = EkGetWindowSystem()) system->SetOwner(w, owner, w->GetFlag(EkControlFlag::nativeChild));
}

EkWindow::EkWindow(EkControl* owner, const EkString& controlId, const EkString& text, int32_t flagsArg)
    : EkControl(nullptr, controlId) {
  // Created with a placeholder size of 1 by 1. PushSizeToNative gives the native window the
  // laid-out size when the window is shown.
  CreateAsWindow(owner, text, flagsArg, {0, 0}, {1, 1}, 0);
}

// ---- Realising and showing.

void EkControl::RealizeWindow() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  // While this flag is off, RequestLayout returns at once. Loading the state and collapsing would
  // otherwise start layouts in the middle of this one.
  w->SetFlag(EkControlFlag::windowRealized, false);
  bool stateApplied = false;
  if (w->GetFlag(EkControlFlag::autoSaveState) && !w->GetFlag(EkControlFlag::stateLoaded)) {
    // LoadStateFile answers true on failure, hence the negation. stateLoaded is set either way, so
    // a window without a file does not look for it again at the next layout.
    stateApplied = !w->LoadStateFile();
    w->SetFlag(EkControlFlag::stateLoaded, true);
  }
  EkStyle* s = w->GetStyle();
  // Comes after loading, since the state file may just have collapsed the window.
  if (w->GetFlag(EkControlFlag::collapsed) && s != nullptr)
    s->GetCaptionSize(w, w->collapsedSize.width, w->collapsedSize.height);
  w->BuildTabOrder();
  // Read before RealizeLayout, which does the one-time sizing this flag stands for; it decides
  // below between first placement and keeping a shown window in view.
  bool first = !w->GetFlag(EkControlFlag::initialSizeDone);
  // Sizes once, windowRealized set, the tree arranged.
  w->RealizeLayout();
  EkWindowSystem* system = EkGetWindowSystem();
  if (w->backgroundBitmap == nullptr && s != nullptr) {
    EkAlphaMask shape;
    s->GetWindowShape(w, &shape);
    if (shape.width > 0 && shape.height > 0 && HasNative(w)) system->SetWindowShape(w, shape);
  }
  // A restored position goes before centring, but it must come from the state applied in this
  // call. The flag is then cleared, so later layouts leave a window the user has moved where it
  // is.
  if (w->GetFlag(EkControlFlag::moveToScreenCenter)) {
    if (!stateApplied || !w->GetFlag(EkControlFlag::positionRestored)) w->CenterOnOwner();
    w->SetFlag(EkControlFlag::moveToScreenCenter, false);
  }
  if (first)
    PlaceOnFirstShow(w);
  else if (w->GetFlag(EkControlFlag::visible))
    KeepInWorkArea(w);
  if (system != nullptr) system->WindowRealized(w);
  w->Invalidate();
  w->RefreshHover();
}

void EkControl::RequestLayout() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Requests before the first realisation are dropped, because RealizeWindow arranges the whole
  // tree anyway. SetSize relies on this when it switches the flag off for a moment.
  if (!window->GetFlag(EkControlFlag::windowRealized)) return;
  if (window == this) {
    // For the window itself a layout is a full realisation; for a visible child the tree is
    // rearranged, and a hidden child needs nothing.
    RealizeWindow();
  } else if (GetFlag(EkControlFlag::visible)) {
    Invalidate();
    UpdateGeometryTree();
  }
}

void EkControl::UpdateGeometryTree() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (window->GetFlag(EkControlFlag::windowRealized)) RearrangeTree();
}

void EkControl::ShowWindowTree() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  w->SetFlag(EkControlFlag::showWithTree, true);
  w->SetFlag(EkControlFlag::visible, true);
  if (w->GetFlag(EkControlFlag::windowRealized))
    w->RequestLayout();
  else
    w->RealizeWindow();
  // The native window has to have the laid-out size before SyncWindowRect reads its rectangle
  // back; otherwise the creation size would replace it.
  PushSizeToNative(w);
  EkSize laidOut = w->GetEffectiveSize();
  {
    // The guard holds back the layout SyncWindowRect would ask for. The size comparison below
    // decides whether one is needed, so an unchanged size costs no second layout.
    EkWindowRealizedGuard guard(w);
    w->SyncWindowRect(true);
  }
  // The host may have answered with another size: the tree follows it.
  if (w->GetEffectiveSize() != laidOut) w->RequestLayout();
  if (w->focusedControl == nullptr) w->FocusNext();
  TellRole(w);
  if (HasNative(w)) EkGetWindowSystem()->ShowSystemWindow(w);
  // A copy, because showing a window can change the owners' lists while the loop runs. Windows
  // that were closed have lost showWithTree and stay hidden.
  EkList<EkControl*> owned = w->ownedWindows;
  for (EkControl* o : owned)
    if (o->GetFlag(EkControlFlag::showWithTree)) o->ShowWindowTree();
}

void EkControl::HideWindowTree() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  w->SetFlag(EkControlFlag::dialog, false);
  // Done while the native window is still shown, so that the maximised state and the position
  // being saved are the ones the user saw.
  SaveStateOnHide(w);
  EkList<EkControl*> owned = w->ownedWindows;
  // Owned windows are hidden too but keep showWithTree, so ShowWindowTree brings them back with
  // their owner.
  for (EkControl* o : owned) o->HideWindowTree();
  // A drag or mouse capture must not outlive the window. It is released from the innermost
  // capturing control outwards through its parents.
  if (w->captureChild != nullptr || w->GetFlag(EkControlFlag::dragging)) {
    EkControl* leaf = w;
    while (leaf->captureChild != nullptr) leaf = leaf->captureChild;
    leaf->ReleaseMouseInParents();
  }
  if (HasNative(w)) EkGetWindowSystem()->HideSystemWindow(w);
  w->SetFlag(EkControlFlag::visible, false);
}

// Prepares and shows the window, runs the modal loop, hides the window and hands activation back
// to the owner. The result is whatever modalResult holds after the loop; without a window system
// there is no loop and the call returns at once.
int32_t EkControl::ShowModal(EkControl* owner) {
  EkControl* w = window;
  bool closeOnDeactivate = PrepareDialog(w, owner, false);
  // An end asked of the owner while this dialog runs (a close request to the
  // owner under its box) outlives the dialog; see below.
  EkControl* const ownerBefore = w->ownerWindow;
  // Read before the loop, for comparison after it: a result that was already there is not an end
  // asked for during this dialog.
  const int32_t ownerResultBefore = OwnerResult(ownerBefore);
  ShowDialog(w, closeOnDeactivate);
  // The loop runs without the lock, so that workers and the GUI thread can take it.
  if (EkWindowSystem* system = EkGetWindowSystem()) system->RunModal(w);
  {
    EkSyncLocker locker(w->lock, EkSyncExclusive);
    w->SetFlag(EkControlFlag::dialog, false);
    // Cleared so that showing the owner again later does not bring this finished dialog back.
    w->SetFlag(EkControlFlag::showWithTree, false);
  }
  EkSyncLocker locker(w->lock, EkSyncShared);
  w->HideWindowTree();
  if (EkControl* o = w->ownerWindow) {
    {
      EkSyncLocker ownerLocker(o->lock, EkSyncExclusive);
      // With the same owner, a result of 0 before and 2 after means someone asked the owner to end
      // meanwhile, and the 2 stays. In the other cases the owner's result is reset to 0.
      const bool endAskedMeanwhile = o == ownerBefore && ownerResultBefore == 0 && o->modalResult != 0;
      if (!endAskedMeanwhile) o->modalResult = 0;
    }
    // Runs after the block above has released the owner's lock.
    o->ActivateWindow();
  }
  return w->modalResult;
}

// The modeless form of ShowModal: the same two steps, but it returns as soon as the window is
// shown, and CloseWithResult stores the result later.
void EkControl::Show(EkControl* owner) {
  EkControl* w = window;
  bool closeOnDeactivate = PrepareDialog(w, owner, true);
  ShowDialog(w, closeOnDeactivate);
}

void EkControl::ShowAndActivate() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  Show(kEkKeepOwner);
  ActivateWindow();
  UpdateWindowNow();
}

void EkControl::ActivateWindow() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl* target = window;
  // Activating a blocked window brings the dialog that blocks it to the front instead.
  if (EkControl* blocking = window->GetBlockingModalWindow()) target = blocking->window;
  if (HasNative(target)) EkGetWindowSystem()->ActivateSystemWindow(target);
}

void EkControl::PumpMessages() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (EkWindowSystem* system = EkGetWindowSystem()) system->ProcessPendingMessages();
}

// ---- Closing.

bool EkControl::QueryClose() {
  if (!window->GetFlag(EkControlFlag::confirmClose)) return true;
  EkQuestionAsker* asker = EkGetQuestionAsker();
  // With no asker installed there is nobody to refuse, so the window may close.
  return asker == nullptr || asker->AskYesNo(window, EkTranslate("Are you sure you want to close the application?"));
}

bool EkControl::CloseIfQueryAllows() {
  // False means the answer was no, and nothing has been closed.
  if (!window->QueryClose()) return false;
  window->CloseWindowTree();
  return true;
}

void EkControl::CloseWithResult(int32_t result) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  // Three ways out: a window that is no dialog closes and the result is dropped; a modeless dialog
  // stores the result itself, having no loop to do so; a modal one just ends its loop here.
  if (!w->GetFlag(EkControlFlag::dialog)) {
    w->CloseWindow();
  } else if (w->GetFlag(EkControlFlag::shownModeless)) {
    w->modalResult = result;
    w->CloseWindow();
  } else if (EkWindowSystem* system = EkGetWindowSystem()) {
    // The window system keeps a result already given; ShowModal hides the window after its loop.
    system->EndModal(w, result);
  }
}

void EkControl::CloseWindow() {
  EkControl* w = window;
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    // A copy again, since closing can change the list. Owned windows close before their owner.
    EkList<EkControl*> owned = w->ownedWindows;
    for (EkControl* o : owned) o->CloseWindow();
    // A window that is not visible stops here, so closing it twice raises OnClosed once. Its owned
    // windows have been closed all the same.
    if (!w->GetFlag(EkControlFlag::visible)) return;
    w->HideWindowTree();
    w->SetFlag(EkControlFlag::showWithTree, false);
    if (w->ownerWindow != nullptr) w->ownerWindow->ActivateWindow();
    // Checked after this window has been hidden; when no visible or modal window is left, the
    // message loop is told to end.
    if (!AnyWindowVisible())
      if (EkWindowSystem* system = EkGetWindowSystem()) system->PostQuit();
  }
  // Raised outside the block, so this method's own lock is released. Callers such as
  // CloseWindowTree still hold theirs while the handler runs.
  w->OnClosed.Invoke(EkOnNotifyParams{nullptr, w});
}

void EkControl::CloseWindowTree() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  EkList<EkControl*> owned = w->ownedWindows;
  for (EkControl* o : owned) o->CloseWindowTree();
  if (w->GetFlag(EkControlFlag::dialog))
    w->CloseWithResult(2);
  else
    w->CloseWindow();
}

void EkControl::DestroyWindowTree() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  // The state needs the native window for its maximised test, so it is saved before anything is
  // destroyed.
  SaveStateOnHide(w);
  EkList<EkControl*> owned = w->ownedWindows;
  for (EkControl* o : owned) o->DestroyWindowTree();
  // A window already destroyed, or not yet created, ends here.
  if (!w->GetFlag(EkControlFlag::nativeWindow)) return;
  // Taken off the host's list first, so that nobody finds a listed window whose native one is
  // gone.
  if (EkControlHost* host = EkGetControlHost()) host->RemoveWindow(w);
  if (EkWindowSystem* system = EkGetWindowSystem()) system->DestroySystemWindow(w);
  for (EkControlFlag f :
       {EkControlFlag::nativeWindow, EkControlFlag::visible, EkControlFlag::dialog, EkControlFlag::showWithTree})
    w->SetFlag(f, false);
}

// ---- Blocking.

EkControl* EkControl::GetBlockingModalWindow() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // Climbs to the nearest dialog or, without one, to the topmost owner, then looks down for the
  // innermost shown dialog. Say a main window owns a shown dialog and a tool window: the tool
  // window climbs to the main window and finds the dialog, so it is blocked. The dialog itself
  // stays where it is and finds nothing below, so it is not.
  EkControl* c = window;
  while (!c->GetFlag(EkControlFlag::dialog) && c->ownerWindow != nullptr) c = c->ownerWindow;
  return c->FindTopModalWindow();
}

bool EkControl::IsNotBlockedByModal() { return GetBlockingModalWindow() == nullptr; }

EkControl* EkControl::FindModalOwnedWindow() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  for (EkControl* o : window->ownedWindows) {
    // A shown dialog among the direct windows is answered at once. One that is no shown dialog is
    // searched in turn, since it may own one.
    if (o->GetFlag(EkControlFlag::dialog) && o->IsShowing()) return o;
    if (EkControl* deeper = o->FindModalOwnedWindow()) return deeper;
  }
  return nullptr;
}

EkControl* EkControl::FindTopModalWindow() {
  // Follows a chain of dialogs opened from dialogs down to its last; null when there is none at
  // all.
  EkControl* top = FindModalOwnedWindow();
  // A ring of owners cannot loop: each step goes to a window owned by the last.
  for (int32_t steps = 0; top != nullptr && steps < 4096; ++steps) {
    EkControl* next = top->FindModalOwnedWindow();
    if (next == nullptr) break;
    top = next;
  }
  return top;
}

// A minimised dialog takes its owners along (MinimizeWindow): none of them may
// be a window that offers no Minimize, whose user would have nothing to bring
// it back with; nor may the window system be one that gives no minimised
// window back (a display without a window manager).
bool EkControl::CanMinimize() {
  uint32_t capabilities = 0;
  if (EkWindowSystem* system = EkGetWindowSystem()) system->GetCapabilities(capabilities);
  // Without a window system the capabilities stay 0, and the answer is no.
  if ((capabilities & EkWindowSystem::Minimizes) == 0) return false;
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The walk goes on to the owner just from a dialog; an ordinary window is judged alone even when
  // it has an owner. MinimizeWindow follows the same chain.
  for (EkControl* c = window; c != nullptr; c = c->GetFlag(EkControlFlag::dialog) ? c->ownerWindow : nullptr)
    if (c->GetFlag(EkControlFlag::embedded) || (c->captionFlags & CaptionMinimize) == 0) return false;
  return true;
}

// ---- Geometry.

void EkControl::SyncWindowRect(bool withSize) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  if (!HasNative(w)) return;
  // The native window is the authority here: its position and, if asked, its size are copied into
  // the control.
  EkRect r = EkGetWindowSystem()->GetSystemWindowRect(w);
  w->posx = r.left;
  w->posy = r.top;
  // The drags start with the position alone, so beginning one causes no layout.
  if (!withSize) return;
  int32_t width = Saturate(int64_t{r.right} - r.left + 1), height = Saturate(int64_t{r.bottom} - r.top + 1);
  if (w->GetFlag(EkControlFlag::collapsed)) {
    // An unchanged size returns before the layout request. A collapsed window records the size in
    // collapsedSize, so sizex and sizey still hold the size to expand to.
    if (w->collapsedSize == EkSize{width, height}) return;
    w->collapsedSize = {width, height};
  } else {
    w->ApplySize(std::max(width, w->minimalSize.width), std::max(height, w->minimalSize.height));
  }
  w->RequestLayout();
}

void EkControl::SetSize(int32_t width, int32_t height) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Ignored while collapsed, which protects the size the control will expand to.
  if ((width == sizex && height == sizey) || GetFlag(EkControlFlag::collapsed)) return;
  bool realized = window->GetFlag(EkControlFlag::windowRealized);
  // Off while both sizes change, then put back to what it was, so that a window not yet realised
  // does not become so here.
  window->SetFlag(EkControlFlag::windowRealized, false);
  EkSize oldSize{sizex, sizey};
  // Raised to the minimum but not cut to a maximum; ComputeDragRect applies the maximum for drags.
  sizex = std::max(width, minimalSize.width);
  sizey = std::max(height, minimalSize.height);
  window->SetFlag(EkControlFlag::windowRealized, realized);
  if (realized) RequestLayout();
  // A window learns of a size the host or the user gave it as of one it set itself.
  EkSize newSize{sizex, sizey};
  // Compares the sizes after the minimum was applied: a request below it that ends at the old size
  // is not reported.
  if (window == this && newSize != oldSize) OnResize(oldSize, newSize);
}

void EkControl::SetWindowPos(EkPoint point) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  if (HasNative(w)) EkGetWindowSystem()->MoveSystemWindow(w, point);
  w->posx = point.x;
  w->posy = point.y;
}

void EkControl::SetWindowPosition(const EkRect& rect) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  if (HasNative(w)) {
    EkGetWindowSystem()->PlaceSystemWindow(w, rect);
    // With a native window the request goes to the window system, and this method leaves posx,
    // posy and the size members alone. The code below serves windows without one.
    return;
  }
  w->posx = rect.left;
  w->posy = rect.top;
  w->SetSize(Saturate(int64_t{rect.right} - rect.left + 1), Saturate(int64_t{rect.bottom} - rect.top + 1));
}

void EkControl::MoveOnScreen(EkPoint point) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  EkWindowSystem* system = EkGetWindowSystem();
  if (system == nullptr) return;
  // The work area is the one at the asked point, not at the present position, so a window can be
  // moved to another monitor.
  w->SetWindowPos(OnScreen(point, w->GetEffectiveSize(), system->GetWorkArea(&point)));
}

void EkControl::CenterOnOwner() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl* w = window;
  EkControl* owner = w->ownerWindow != nullptr ? w->ownerWindow->window : nullptr;
  EkRect work = GetWorkArea(owner);
  // Without an owner, on the monitor that holds the pointer where the
  // display can tell (the user's eyes are there), else on the primary one.
  ekos::POINT pointer{};
  EkWindowSystem* system = EkGetWindowSystem();
  // An owner that is the window itself counts as none. If the pointer cannot be read, the work
  // area found above stays.
  if ((owner == nullptr || owner == w) && system != nullptr && ekos::GetDisplayPointer(&pointer)) {
    const EkPoint at{pointer.x, pointer.y};
    work = system->GetWorkArea(&at);
  }
  // Centred on the owner's window when there is one, on the work area else;
  // either way inside the work area.
  EkRect around = work;
  if (owner != nullptr && owner != w) {
    EkSyncLocker ownerLocker(owner->WindowLock(), EkSyncShared);
    EkSize ownerSize = owner->GetEffectiveSize();
    // An owner without a size gives no rectangle to centre on, so the work area is used.
    if (ownerSize.width > 0 && ownerSize.height > 0)
      around = RectOf(owner->posx, owner->posy, ownerSize.width, ownerSize.height);
  }
  EkSize size = w->GetEffectiveSize();
  // An owner from 100 to 499 has its middle at 299; a dialog 200 wide then starts at 199 and ends
  // at 398. The sum is taken in 64 bits.
  int64_t x = (int64_t{around.left} + around.right) / 2 - size.width / 2;
  int64_t y = (int64_t{around.top} + around.bottom) / 2 - size.height / 2;
  w->SetWindowPos(OnScreen({Saturate(x), Saturate(y)}, size, work));
}

EkRect EkControl::GetWorkArea(EkControl* control) {
  EkWindowSystem* system = EkGetWindowSystem();
  // The empty rectangle: with inclusive edges, 0 to -1 has width 0.
  if (system == nullptr) return {0, 0, -1, -1};
  if (control == nullptr) return system->GetWorkArea(nullptr);
  EkPoint centre;
  {
    EkSyncLocker locker(control->WindowLock(), EkSyncShared);
    EkSize size = control->GetEffectiveSize();
    // absolutePosition counts from the window's origin, so the window's position is added to reach
    // the screen.
    EkRect r = RectOf(int64_t{control->window->posx} + control->absolutePosition.x,
                      int64_t{control->window->posy} + control->absolutePosition.y, size.width, size.height);
    // The centre decides, so a control lying across two monitors belongs to the one that holds its
    // middle.
    centre = {Saturate((int64_t{r.left} + r.right) / 2), Saturate((int64_t{r.top} + r.bottom) / 2)};
  }
  return system->GetWorkArea(&centre);
}

EkRect EkControl::GetWindowWorkArea() { return GetWorkArea(window); }

bool EkControl::IsWindowVisible() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return HasNative(window) && EkGetWindowSystem()->IsSystemWindowVisible(window);
}

bool EkControl::IsWindowMaximized() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return HasNative(window) && EkGetWindowSystem()->IsSystemWindowMaximized(window);
}

namespace {

// Maximises or restores a window resizable along some axis; ends its drags.
void SetMaximized(EkControl* w, bool maximized) {
  EkSyncLocker locker(w->lock, EkSyncExclusive);
  // A window fixed on both axes is neither maximised nor restored.
  if (!w->GetFlag(EkControlFlag::resizableX) && !w->GetFlag(EkControlFlag::resizableY)) return;
  if (!HasNative(w)) return;
  EkWindowSystem* system = EkGetWindowSystem();
  // A drag in progress ends here: the capture goes first, and the edges and the moving flag are
  // cleared below, so that the next mouse move is not taken for a part of it.
  system->SetMouseCapture(w, false);
  if (maximized)
    system->MaximizeSystemWindow(w);
  else
    system->RestoreSystemWindow(w);
  w->resizeEdges = 0;
  w->SetFlag(EkControlFlag::moving, false);
}

}  // namespace

void EkControl::MaximizeWindow() { SetMaximized(window, true); }

void EkControl::RestoreWindow() { SetMaximized(window, false); }

void EkControl::ToggleMaximized() {
  if (IsWindowMaximized())
    RestoreWindow();
  else
    MaximizeWindow();
}

void EkControl::MinimizeWindow() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  if (!w->CanMinimize()) return;
  // A minimised dialog takes its owners with it, up the chain.
  for (EkControl* c = w; c != nullptr; c = c->GetFlag(EkControlFlag::dialog) ? c->ownerWindow : nullptr) {
    // An owner without a native window is passed over, and the walk goes on to the next one.
    if (!HasNative(c)) continue;
    EkGetWindowSystem()->SetMouseCapture(c, false);
    EkGetWindowSystem()->MinimizeSystemWindow(c);
  }
  w->resizeEdges = 0;
  w->SetFlag(EkControlFlag::moving, false);
}

// ---- Resize edges and drags.

void EkControl::ResizeEdgeAt(uint8_t& edges, int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // The result is a set of bits: 1 left, 2 right, 4 top, 8 bottom. One horizontal and one vertical
  // bit together make a corner.
  edges = 0;
  EkControl* w = window;
  bool rx = w->GetFlag(EkControlFlag::resizableX), ry = w->GetFlag(EkControlFlag::resizableY);
  if (w->GetFlag(EkControlFlag::collapsed) || w->backgroundBitmap != nullptr || (!rx && !ry) || w->IsWindowMaximized())
    return;
  int64_t b = w->resizeBorder;
  EkSize size = w->GetEffectiveSize();
  bool nearX = x < 4 * b || x > size.width - 4 * b;
  bool nearY = y < 4 * b || y > size.height - 4 * b;
  // Corners reach four times as far as edges. With a border of 4 and a size of 300 by 200, the
  // point 290, 190 is near both edges, so 16 applies and the answer is 2 + 8 = 10. At 290, 100
  // just the 4 applies, and the point is no edge.
  int64_t sensitive = nearX && nearY ? 4 * b : b;
  bool embedded = w->GetFlag(EkControlFlag::embedded);
  if (rx) {
    // The far edge is tested first, so it wins in a window so small that both zones overlap. An
    // embedded window keeps its origin and therefore offers no left or top edge.
    if (x > size.width - sensitive)
      edges |= 2;
    else if (x < sensitive && !embedded)
      edges |= 1;
  }
  if (ry) {
    if (y > size.height - sensitive)
      edges |= 8;
    else if (y < sensitive && !embedded)
      edges |= 4;
  }
  // A child control that reaches into the border keeps its clicks.
  if (edges != 0 && w->FindControlAt(x, y) != w) edges = 0;
}

// Turns a left press that no control used into a resize or a move of the window. Edges are tried
// before moving, because the border is also part of the area a window can be dragged by. The
// answer is 1 when the press was used, else 0.
int32_t EkControl::OnUnhandledInput(const EkSystemEvent& event) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (event.type != EkSystemEvent::LeftDown || window != this) return 0;
  if (!GetFlag(EkControlFlag::collapsed) && backgroundBitmap == nullptr &&
      (GetFlag(EkControlFlag::resizableX) || GetFlag(EkControlFlag::resizableY))) {
    uint8_t edges = 0;
    ResizeEdgeAt(edges, event.x, event.y);
    if (edges != 0) {
      // Captures from the press are given up first, since the drag captures the mouse for the
      // window itself.
      ReleaseMouseInParents();
      StartResizeDrag(event.x, event.y, edges);
      return 1;
    }
  }
  if (!GetFlag(EkControlFlag::movable) || GetFlag(EkControlFlag::embedded)) return 0;
  EkStyle* s = GetStyle();
  if (GetFlag(EkControlFlag::captionDragOnly) && (s == nullptr || !s->IsPointInCaption(this, event.x, event.y)))
    return 0;
  ReleaseMouseInParents();
  StartMoveDrag(event.x, event.y);
  return 1;
}

void EkControl::StartMoveDrag(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  if (w->IsWindowMaximized()) return;
  // A window manager that moves windows itself takes the drag over.
  if (HasNative(w) && !w->GetFlag(EkControlFlag::embedded) && EkIsTopLevelWindow(w)) {
    auto native = static_cast<ekos::Handle>(EkGetWindowSystem()->GetNativeHandle(w));
    // When the window manager has taken over, no drag flags and no capture are set here, so
    // DragMove and DragRelease have nothing to do.
    if (native != nullptr && ekos::BeginWindowMove(native, ekos::POINT{x, y})) return;
  }
  w->SyncWindowRect(false);
  // During a move the first two entries hold the point where the window was grabbed. During a
  // resize all four hold origin and size, so the two kinds of drag must not be mixed.
  w->dragRect[0] = x;
  w->dragRect[1] = y;
  w->SetFlag(EkControlFlag::moving, true);
  w->SetFlag(EkControlFlag::dragging, true);
  w->CaptureMouse();
}

namespace {

// Decides how a resize shows: applied to the window at every move, or drawn as a frame and applied
// on release.
bool ResizesLive() {
  uint32_t capabilities = 0;
  if (EkWindowSystem* system = EkGetWindowSystem()) system->GetCapabilities(capabilities);
  return (capabilities & EkWindowSystem::ResizesLive) != 0;
}

// The frame is drawn and removed with the values in dragRect, so it has to be removed before those
// values change.
void DrawFrame(EkControl* w, int on) {
  if (HasNative(w))
    EkGetWindowSystem()->DrawDragFrame(w, w->dragRect[0], w->dragRect[1], w->dragRect[2], w->dragRect[3], on);
}

// The drag rectangle goes to the window: an embedded one keeps its place.
void ApplyDragRect(EkControl* w) {
  if (w->GetFlag(EkControlFlag::embedded))
    w->ApplySize(w->dragRect[2], w->dragRect[3]);
  else
    w->SetWindowPosition(RectOf(w->dragRect[0], w->dragRect[1], w->dragRect[2], w->dragRect[3]));
}

// One axis of a drag rectangle: origin and length for a pointer at p.
void DragAxis(uint8_t edges, uint8_t low, uint8_t high, int64_t pos, int64_t size, int64_t minimal, int64_t limit,
              int64_t p, int32_t& origin, int32_t& length) {
  // p counts from the window's origin. Dragging the low edge of a window at 100 with size 300 to p
  // 20 gives origin 120 and length 280. At p 250 with a minimum of 100 the length would be 50, so
  // the origin stops at 300 and the far edge stays at 399.
  int64_t o = pos, l = size;
  if ((edges & low) != 0) {
    o = pos + p;
    l = size - p;
    if (l < minimal) {
      o = pos + size - minimal;
      l = minimal;
    }
  } else if ((edges & high) != 0) {
    // At the high edge the pointer's distance from the origin is the new length, and the origin
    // stays.
    l = p;
  }
  // The maximum is applied inside the minimum, so the minimum wins should the two contradict each
  // other. An axis whose edges are not dragged passes through here too.
  l = std::max(minimal, std::min(limit, l));
  origin = Saturate(o);
  length = Saturate(l);
}

}  // namespace

void EkControl::StartResizeDrag(int32_t x, int32_t y, uint8_t edges) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  if (w->IsWindowMaximized()) return;
  w->SyncWindowRect(false);
  // Set after the position was synchronised and before the rectangle is computed, because
  // ComputeDragRect reads both.
  w->resizeEdges = edges;
  w->ComputeDragRect(x, y);
  if (!ResizesLive()) DrawFrame(w, 1);
  w->SetFlag(EkControlFlag::dragging, true);
  w->CaptureMouse();
}

void EkControl::ComputeDragRect(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  EkSize size = w->GetEffectiveSize();
  int64_t limitX = w->GetFlag(EkControlFlag::resizableX) ? w->maximalSize.width : w->minimalSize.width;
  int64_t limitY = w->GetFlag(EkControlFlag::resizableY) ? w->maximalSize.height : w->minimalSize.height;
  DragAxis(w->resizeEdges, 1, 2, w->posx, size.width, w->minimalSize.width, limitX, x, w->dragRect[0], w->dragRect[2]);
  DragAxis(w->resizeEdges, 4, 8, w->posy, size.height, w->minimalSize.height, limitY, y, w->dragRect[1],
           w->dragRect[3]);
}

bool EkControl::DragMove(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  if (w->GetFlag(EkControlFlag::moving)) {
    // The pointer is measured from the window's origin: at posx 100, grabbed at 30, a pointer at
    // 45 moves the window to 115. The pointer is then at 30 again, so the grab point need not be
    // updated.
    w->SetWindowPos({Saturate(int64_t{w->posx} + x - w->dragRect[0]), Saturate(int64_t{w->posy} + y - w->dragRect[1])});
    return true;
  }
  // False tells the caller that no drag is going on and the event is free for other use.
  if (w->resizeEdges == 0) return false;
  if (ResizesLive()) {
    w->ComputeDragRect(x, y);
    ApplyDragRect(w);
  } else {
    // The old frame is removed while dragRect still describes it; the new one is drawn after the
    // rectangle was computed.
    DrawFrame(w, 0);
    w->ComputeDragRect(x, y);
    DrawFrame(w, 1);
  }
  return true;
}

bool EkControl::DragRelease(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  if (w->GetFlag(EkControlFlag::moving)) {
    // The window ends where the release was, whatever moves a busy program
    // left unhandled or merged.
    w->SetWindowPos({Saturate(int64_t{w->posx} + x - w->dragRect[0]), Saturate(int64_t{w->posy} + y - w->dragRect[1])});
    w->SetFlag(EkControlFlag::moving, false);
    w->SetFlag(EkControlFlag::dragging, false);
    w->ReleaseMouseInParents();
    return true;
  }
  if (w->resizeEdges == 0) return false;
  // The last frame must go before the rectangle is recomputed and the window changes under it.
  if (!ResizesLive()) DrawFrame(w, 0);
  w->ComputeDragRect(x, y);
  ApplyDragRect(w);
  w->Invalidate();
  w->UpdateWindowNow();
  // Cleared after ComputeDragRect, which needs the edges to know which sides follow the pointer.
  w->resizeEdges = 0;
  w->SetFlag(EkControlFlag::dragging, false);
  w->ReleaseMouseInParents();
  return true;
}

// ---- Visibility, collapse and caption.

void EkControl::SetVisible(bool visible) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (GetFlag(EkControlFlag::visible) == visible) return;
  // Asked before the flag changes, since afterwards a hidden control no longer shows and
  // NotifyHidden would be missed.
  bool wasShowing = IsShowing();
  SetFlag(EkControlFlag::visible, visible);
  if (wasShowing && !visible) NotifyHidden();
  // The early return for an unchanged flag ends this when two controls are linked to each other.
  if (linkedControl != nullptr) linkedControl->SetVisible(visible);
  if (!window->GetFlag(EkControlFlag::windowRealized)) return;
  // A hidden control must not keep the focus, so it moves on from the control that has it.
  if (!visible && ContainsFocus()) window->focusedControl->FocusNext();
  if (parent == nullptr) {
    Invalidate();
  } else if (parent->IsShowing()) {
    // A control placed by the layout leaves or takes up room, so its parent is laid out again; for
    // any other a repaint of its own rectangle is enough.
    if (GetFlag(EkControlFlag::layoutManaged))
      parent->RequestLayout();
    else
      parent->InvalidateRect(GetPosition());
  }
}

void EkControl::SetCollapsed(bool collapsed) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Also ends the recursion around the ring below: members that have switched already return here.
  if (GetFlag(EkControlFlag::collapsed) == collapsed) return;
  // Taken before the flag changes, because the effective size depends on it; OnResize gets it as
  // the old size.
  EkSize oldSize = GetEffectiveSize();
  SetFlag(EkControlFlag::collapsed, collapsed);
  OnCollapsedChanged();
  {
    // The rest of the ring follows without arranging anything: this control
    // arranges for all of them below.
    EkWindowRealizedGuard guard(this);
    int32_t steps = 0;
    // The walk normally ends on coming back to this control. The step limit stops it in a chain
    // that runs into a loop without this control in it.
    for (EkControl* c = collapseLink; c != nullptr && c != this && steps < 65536; c = c->collapseLink, ++steps)
      c->SetCollapsed(collapsed);
  }
  if (!window->GetFlag(EkControlFlag::windowRealized)) return;
  EkSystemEvent event;
  event.type = EkSystemEvent::CollapsedChanged;
  DispatchEvent(event);
  if (parent != nullptr) {
    // With a parent, arranging the parent's tree covers the siblings that move up or down. The
    // code below is for a window, which has to resize its native window as well.
    parent->UpdateGeometryTree();
    parent->Invalidate();
    return;
  }
  RequestLayout();
  if (HasNative(this)) {
    EkSize newSize = GetEffectiveSize();
    EkGetWindowSystem()->ResizeSystemWindow(this, newSize);
    OnResize(oldSize, newSize);
  }
}

void EkControl::ToggleCollapsed() { SetCollapsed(!GetFlag(EkControlFlag::collapsed)); }

void EkControlList::ShowOnly(EkControl* control, bool relayout) {
  if (Count() == 0) return;
  // The first entry's parent is laid out for the whole list, so the entries are expected to share
  // it.
  EkControl* parent = (*this)[0]->parent;
  {
    EkWindowRealizedGuard guard((*this)[0]);
    // Under the guard, so that hiding one and showing another does not arrange the tree for each.
    // Null, or a control that is not in the list, hides them all.
    for (EkControl* c : *this) c->SetVisible(c == control);
  }
  if (relayout && parent != nullptr) parent->RequestLayout();
}

void EkControl::SetCaption(const EkString& text) { SetCaption(text, captionType); }

void EkControl::SetCaption(const EkString& text, int32_t type) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Comes before the comparison, so caption content is removed even when the text and type stay
  // the same.
  delete captionContent;
  captionContent = nullptr;
  if (type == captionType && text == caption) return;
  caption = text;
  captionType = type;
  // The native title belongs to the window alone; a child's caption is just laid out again.
  if (window == this && HasNative(this)) EkGetWindowSystem()->SetWindowTitle(this);
  RequestLayout();
}

void EkControl::SetCaptionType(int32_t type) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  captionType = type;
  RequestLayout();
}

void EkControl::SetCaptionFlags(uint8_t bits) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (captionFlags == bits) return;
  captionFlags = bits;
  RequestLayout();
}

// ---- Modal state and questions.

EkModalStateSaver::EkModalStateSaver() {
  if (EkControlHost* host = EkGetControlHost()) {
    // The forced cursor is remembered and set to -1 for as long as this object is in effect;
    // Restore puts it back.
    savedCursor_ = host->GetForcedCursor();
    host->SetForcedCursor(-1);
  }
  RefreshHoverUnderMouse();
}

void EkModalStateSaver::Restore() {
  // Later calls do nothing, so they cannot overwrite a cursor that was set after the first one.
  if (restored_) return;
  restored_ = true;
  if (EkControlHost* host = EkGetControlHost()) host->SetForcedCursor(savedCursor_);
  RefreshHoverUnderMouse();
}

// Answers the previous asker in one atomic step, so a caller can put it back later. Neither asker
// is deleted here.
EkQuestionAsker* EkSetQuestionAsker(EkQuestionAsker* asker) { return g_asker.exchange(asker); }

EkQuestionAsker* EkGetQuestionAsker() { return g_asker.load(); }
