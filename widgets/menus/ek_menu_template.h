// The menu template: construction, measuring, keys and focus, the chain
// operations and painting. Included by ek_menu.h.
//
// Chain. The top menu has no ParentMenu; each open menu's SubMenu is the
// menu opened from its current item. Sub-menus are hidden, never destroyed,
// when the chain above closes them, so the same object shows again on the
// next hover. Only the top menu holds ChosenItem and ChosenValue.
#pragma once

#include "controls/ek_control_host.h"
#include "controls/ek_measuring_drawer.h"
#include "core/ek_enum_tables.h"
#include "os/ek_os_window.h"
#include "raster/ek_drawer.h"
#include "raster/ek_pixel_op.h"
#include "raster/ek_style.h"
#include "raster/ek_window_system.h"
#include "widgets/ek_key_codes.h"

#include <algorithm>

namespace EkMenuDetail {

// Caption buttons: Close only.
inline constexpr uint8_t kCaptionCloseOnly = 4;
// A chain longer than this is a cycle of sub-menus; walks stop there.
inline constexpr int32_t kMaxChain = 4096;

inline bool IsMenuKey(int32_t key) {
  return key == EkKey::Enter || key == EkKey::Escape || key == EkKey::Space || key == EkKey::Left ||
         key == EkKey::Right;
}

// The host learns the menu's kind before it is shown: one dropped down under
// its entry, or a pop-up (at the pointer, or a sub-menu beside its item).
inline void TellKind(EkControl* menu, bool dropDown) {
  EkWindowSystem* system = EkGetWindowSystem();
  auto native = system != nullptr ? static_cast<ekos::Handle>(system->GetNativeHandle(menu)) : nullptr;
  if (native == nullptr) return;
  ekos::Handle owner = nullptr;
  ekos::GetWindowRole(native, &owner);
  ekos::SetWindowRole(native, dropDown ? ekos::WindowRole::DropDownMenu : ekos::WindowRole::PopupMenu, owner);
}

}  // namespace EkMenuDetail

// ---- Construction.

template <class T>
EkMenuT<EkList<T, 2>>::EkMenuT(EkControl* owner, const EkString& controlId) : Base(nullptr, controlId) {
  this->SetListFlag(Base::SkipDisabled, true);
  // A tool window: no task-bar entry of its own.
  this->CreateAsWindow(owner, EkString(), 0, {0, 0}, {1, 1}, 0);
  this->OnSelectionChange.Connect(this, &EkMenuT::OnCurrentItemChanged);
  this->EnsureItems();
  this->SetListFlag(Base::SelectOnMove, true);
  this->scrollBar->SetVisible(false);
  this->SetFlag(EkControlFlag::resizableX, false);
  this->SetFlag(EkControlFlag::resizableY, false);
  this->resizeBorder = 0;
  this->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
  this->SetFlag(EkControlFlag::moveToScreenCenter, false);
  this->SetFlag(EkControlFlag::autoSaveState, false);
  this->SetFlag(EkControlFlag::closeOnDeactivate, true);
  // As tall as its items: a menu of one item is one row, with no empty band.
  this->minVisibleRows = 1;
  // The pointer works a sub-menu that does not have the focus yet: its first
  // move there makes it the active menu of the chain.
  this->SetFlag(EkControlFlag::activateOnAnyInput, true);
  this->captionFlags = EkMenuDetail::kCaptionCloseOnly;
  this->captionType = 0;
  this->controlType = EkControlType::Menu;
  this->ApplyStyleDefaultSize();
}

template <class T>
EkMenuT<EkList<T, 2>>::~EkMenuT() {
  // Menus of a chain point at each other; neither may keep a dangling link.
  if (ParentMenu != nullptr && ParentMenu->SubMenu == this) ParentMenu->SubMenu = nullptr;
  if (SubMenu != nullptr && SubMenu->ParentMenu == this) SubMenu->ParentMenu = nullptr;
  // The items' own sub-menus die with the items, after this part of the menu is gone.
  if (this->items != nullptr)
    for (T* item : *this->items)
      if (Menu* sub = SubMenuOf(item); sub != nullptr && sub->ParentMenu == this) sub->ParentMenu = nullptr;
}

template <class T>
void EkMenuT<EkList<T, 2>>::AddItem(T* item) {
  EkSyncLocker locker(this->WindowLock(), EkSyncExclusive);
  this->AddItemValue(item);
  this->RequestLayout();
}

// ---- Measuring.

template <class T>
int32_t EkMenuT<EkList<T, 2>>::SubMenuColumnWidth() {
  EkStyle* style = this->GetStyle();
  EkBitmap* icon = style != nullptr ? style->GetIcon(EkStdIcon::Right, this, 0) : nullptr;
  return (icon != nullptr ? icon->width : 0) + SubMenuColumnSpacing;
}

template <class T>
void EkMenuT<EkList<T, 2>>::UpdateIconColumn() {
  EkSyncLocker locker(this->WindowLock(), EkSyncExclusive);
  HasSubMenuColumn = 0;
  if (this->items == nullptr) return;
  for (T* item : *this->items)
    if (SubMenuOf(item) != nullptr) {
      HasSubMenuColumn = 1;
      return;
    }
}

template <class T>
void EkMenuT<EkList<T, 2>>::GetContentMinimalSize(int32_t& width, int32_t& height) {
  EkSyncLocker locker(this->WindowLock(), EkSyncExclusive);
  Base::GetContentMinimalSize(width, height);
  const EkRect work = MenuWorkArea();
  const int32_t W = std::max(work.right - work.left + 1, 1);
  const int32_t H = std::max(work.bottom - work.top + 1, 1);
  UpdateIconColumn();
  int64_t extra = HasSubMenuColumn != 0 ? SubMenuColumnWidth() : 0;
  EkStyle* style = this->GetStyle();
  if (this->HasListFlag(Base::ItemChecks))
    extra += (style != nullptr ? style->GetMetric(EkStdSize::ListBoxItemCheckBoxSize) : 0) + 2 * this->checkBoxMargin;
  int32_t row = this->GetItemHeight();
  const int32_t n = this->GetItemCount();
  const auto maxWidth = static_cast<int32_t>(std::max<int64_t>(W - extra, 1));
  int64_t itemWidth = extra + 1;
  int32_t tallest = 1;
  {
    EkMeasuringDrawer measure(this);
    EkDrawer* drawer = measure.Get();
    for (int32_t i = 0; i < n && drawer != nullptr; ++i) {
      EkContentHandle content = Base::Traits::GetContent(*(*this->items)[i], this, i == this->current ? 1 : 0);
      if (content.IsEmpty()) continue;
      int32_t w = 0, h = 0;
      content->GetSize(content, drawer, w, h);
      if (w > maxWidth) {
        int32_t used = maxWidth;
        h = content->GetHeightForWidth(content, drawer, maxWidth, &used);
        w = std::min(used, maxWidth);
      }
      itemWidth = std::max<int64_t>(itemWidth, w + extra);
      tallest = std::max(tallest, h);
    }
  }
  itemWidth += 4;
  row = std::max(row, tallest + 2);
  this->itemHeight = row;
  this->heightInPixels = false;
  this->SetListFlag(Base::UnscaledItemHeight, true);
  const int32_t rowsPerColumn = std::max(H / row, 1);
  int64_t columns = (int64_t{n} + rowsPerColumn - 1) / rowsPerColumn;
  columns = std::max<int64_t>(columns, this->columnCount);
  columns = std::min<int64_t>(columns, W / itemWidth);
  columns = std::max<int64_t>(columns, 1);
  this->columnCount = static_cast<int32_t>(columns);
  // More rows than the work area holds would make a window no screen can
  // show; the list scrolls them instead.
  const int32_t frame = style != nullptr ? style->AddFrameSize(this, true, 0) : 0;
  const int64_t fitRows = std::max((H - frame) / row, 1);
  const int64_t rows = std::min((int64_t{n} + columns - 1) / columns, fitRows);
  width = static_cast<int32_t>(std::clamp<int64_t>(columns * itemWidth, width, INT32_MAX));
  height = static_cast<int32_t>(std::clamp<int64_t>(rows * row, height, INT32_MAX));
}

template <class T>
void EkMenuT<EkList<T, 2>>::ComputeSize() {
  EkSyncLocker locker(this->WindowLock(), EkSyncExclusive);
  // From 1 x 1, so that a menu that had more items before shrinks.
  this->sizex = this->sizey = 1;
  this->minimalSize = {1, 1};
  this->UpdateMinimalSizes();
  this->minimalSize = {this->sizex, this->sizey};
}

// ---- Input.

template <class T>
int32_t EkMenuT<EkList<T, 2>>::OnEvent(const EkSystemEvent& event) {
  using Ev = EkSystemEvent;
  switch (event.type) {
    case Ev::KeyDown:
      switch (event.keyCode) {
        case EkKey::Enter:
        case EkKey::Space: ActivateCurrentItem(); return 1;
        case EkKey::Escape: {
          // One level a press: the deepest open sub-menu, wherever the focus
          // is (a sub-menu opened by hovering leaves it on its parent).
          Menu* deepest = this;
          for (int32_t steps = 0; deepest->SubMenu != nullptr && steps < EkMenuDetail::kMaxChain; ++steps)
            deepest = deepest->SubMenu;
          if (deepest->ParentMenu != nullptr) {
            deepest->BackToParent();
            return 1;
          }
          Cancel();
          return 1;
        }
        case EkKey::Left:
          if (ParentMenu != nullptr) {
            BackToParent();
          } else if (NotifyTarget != nullptr) {
            this->ForwardEvent(NotifyTarget, event);
          }
          return 1;
        case EkKey::Right: {
          T* item = this->GetSelectedItem();
          if (item != nullptr && SubMenuOf(item) != nullptr) {
            OpenItemSubMenu(this->current);
            if (SubMenu != nullptr) SubMenu->ActivateWindow();
          } else if (NotifyTarget != nullptr) {
            this->ForwardEvent(NotifyTarget, event);
          }
          return 1;
        }
        default: break;
      }
      break;
    case Ev::KeyUp:
      if (EkMenuDetail::IsMenuKey(event.keyCode)) return 1;
      break;
    case Ev::MouseMove: {
      // The pointer on the current item opens its sub-menu even when the
      // item was current before (left so when the menu last closed).
      const int32_t handled = Base::OnEvent(event);
      const int32_t x = event.x - this->absolutePosition.x, y = event.y - this->absolutePosition.y;
      const int32_t i = this->ItemAtPoint(x, y);
      if (i == this->current && SubMenu == nullptr && this->IsValidIndex(i) && this->GetItemRect(i).Contains(x, y))
        OpenItemSubMenu(i);
      return handled;
    }
    case Ev::Activation:
      if (event.activated != 0) break;
      // A hidden menu has nothing left to cancel.
      if (this->modalResult == 0 && this->GetFlag(EkControlFlag::closeOnDeactivate) &&
          this->GetFlag(EkControlFlag::visible))
        OnFocusMoved(event.otherControl);
      return 1;
    default: break;
  }
  return Base::OnEvent(event);
}

template <class T>
void EkMenuT<EkList<T, 2>>::BackToParent() {
  Menu* parent = ParentMenu;
  parent->ActivateWindow();
  parent->SubMenu = nullptr;
  ParentMenu = nullptr;
  CloseSubMenus(this);
}

template <class T>
void EkMenuT<EkList<T, 2>>::OnItemStateEvent(const EkSystemEvent& event, int32_t index) {
  Base::OnItemStateEvent(event, index);
  if (event.type == EkSystemEvent::LeftUp) ActivateCurrentItem();
}

template <class T>
int32_t EkMenuT<EkList<T, 2>>::HitTest(int32_t x, int32_t y, EkCursor*& cursor) {
  EkSyncLocker locker(this->WindowLock(), EkSyncShared);
  cursor = nullptr;
  const int32_t i = this->ItemAtPoint(x, y);
  return this->IsValidIndex(i) && this->GetItemRect(i).Contains(x, y) ? EkStdCursor::Link : EkStdCursor::No;
}

// ---- Showing.

template <class T>
void EkMenuT<EkList<T, 2>>::MoveTo(EkPoint point) {
  this->MoveOnScreen(point);
}

template <class T>
void EkMenuT<EkList<T, 2>>::PlaceAtCursor(EkControl* owner) {
  EkSyncLocker locker(this->WindowLock(), EkSyncExclusive);
  if (owner != kEkKeepOwner && owner != nullptr) this->UseStyleOf(owner);
  ComputeSize();
  EkMenuDetail::TellKind(this, false);
  MoveTo(this->GetScreenCursorPosition());
  if (SubMenu != nullptr) CloseSubMenus(SubMenu);
  ChosenItem = nullptr;
  ChosenValue = -1;
  SubMenu = nullptr;
  ParentMenu = nullptr;
  NotifyTarget = nullptr;
  ClearHighlight();
}

template <class T>
int32_t EkMenuT<EkList<T, 2>>::ShowModal(EkControl* owner) {
  PlaceAtCursor(owner);
  EkControl::ShowModal(owner);
  return ChosenValue != -1 ? 1 : 2;
}

template <class T>
void EkMenuT<EkList<T, 2>>::Show(EkControl* owner) {
  PlaceAtCursor(owner);
  EkControl::Show(owner);
}

template <class T>
void EkMenuT<EkList<T, 2>>::ShowUnder(EkControl* anchor) {
  PlaceAtCursor(anchor);
  EkWindowSystem* system = EkGetWindowSystem();
  if (system != nullptr && anchor != nullptr) {
    EkSyncLocker locker(this->WindowLock(), EkSyncExclusive);
    const auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    EkControl* w = anchor->window;
    const EkPoint at = anchor->GetAbsolutePosition();
    const int64_t left = int64_t{w->posx} + at.x;
    const int64_t top = int64_t{w->posy} + at.y;
    const int64_t below = top + anchor->GetEffectiveSize().height;
    const int64_t height = this->GetEffectiveSize().height;
    EkPoint point{clamp32(left), clamp32(below)};
    const EkRect work = system->GetWorkArea(&point);
    if (below + height - 1 > work.bottom && top - height >= work.top) point.y = clamp32(top - height);
    MoveTo(point);
  }
  EkControl::Show(anchor);
}

template <class T>
void EkMenuT<EkList<T, 2>>::ShowAt(int32_t x, int32_t y, EkControl* owner, EkControl* notifyTarget) {
  EkSyncLocker locker(this->WindowLock(), EkSyncExclusive);
  if (owner != nullptr && owner != kEkKeepOwner) {
    this->SetOwnerWindow(owner);
    this->UseStyleOf(owner);
  }
  ComputeSize();
  EkMenuDetail::TellKind(this, true);
  MoveTo({x, y});
  if (SubMenu != nullptr) CloseSubMenus(SubMenu);
  SubMenu = nullptr;
  NotifyTarget = notifyTarget;
  ChosenItem = nullptr;
  ChosenValue = -1;
  ParentMenu = nullptr;
  ClearHighlight();
  this->ShowWindowTree();
  this->ActivateWindow();
  this->UpdateWindowNow();
}

template <class T>
void EkMenuT<EkList<T, 2>>::ClearHighlight() {
  EkSyncLocker locker(this->WindowLock(), EkSyncExclusive);
  this->current = this->anchor = -1;
  this->Invalidate();
}

// ---- The chain.

template <class T>
typename EkMenuT<EkList<T, 2>>::Menu* EkMenuT<EkList<T, 2>>::GetTopMenu() {
  Menu* top = this;
  for (int32_t steps = 0; top->ParentMenu != nullptr && steps < EkMenuDetail::kMaxChain; ++steps) top = top->ParentMenu;
  return top;
}

template <class T>
void EkMenuT<EkList<T, 2>>::CloseSubMenus(Menu* menu) {
  for (int32_t steps = 0; menu != nullptr && steps < EkMenuDetail::kMaxChain; ++steps) {
    Menu* next = menu->SubMenu;
    menu->HideWindowTree();
    // A closed menu is in no chain: no link may outlive the menus it names.
    menu->SubMenu = nullptr;
    menu->ParentMenu = nullptr;
    menu = next;
  }
}

template <class T>
void EkMenuT<EkList<T, 2>>::OpenSubMenu(Menu* sub, int32_t index) {
  EkSyncLocker locker(this->WindowLock(), EkSyncExclusive);
  // A menu that is already open above this one (an item whose sub-menu is
  // its own menu) would make the chain a ring: it does not open.
  for (Menu* m = this; sub != nullptr && m != nullptr; m = m->ParentMenu)
    if (m == sub) sub = nullptr;
  if (sub == SubMenu) return;
  if (SubMenu != nullptr) CloseSubMenus(SubMenu);
  SubMenu = sub;
  if (sub == nullptr) return;
  sub->UseStyleOf(this);
  sub->ComputeSize();
  EkMenuDetail::TellKind(sub, false);
  const EkRect r = this->GetItemRect(index);
  const int32_t top = r.bottom < r.top ? 0 : r.top;
  sub->MoveTo({static_cast<int32_t>(std::clamp<int64_t>(int64_t{this->posx} + this->sizex, INT32_MIN, INT32_MAX)),
               static_cast<int32_t>(std::clamp<int64_t>(int64_t{this->posy} + top, INT32_MIN, INT32_MAX))});
  sub->ChosenItem = nullptr;
  sub->SubMenu = nullptr;
  sub->ParentMenu = this;
  sub->ShowWindowTree();
  this->ActivateWindow();
}

template <class T>
void EkMenuT<EkList<T, 2>>::OpenItemSubMenu(int32_t index) {
  EkSyncLocker locker(this->WindowLock(), EkSyncExclusive);
  T* item = this->GetItemAt(index);
  if (item == nullptr) return;
  const bool enabled = (Base::Traits::Flags(*item) & EkListItemFlags::Enabled) != 0;
  OpenSubMenu(enabled ? SubMenuOf(item) : nullptr, index);
}

template <class T>
void EkMenuT<EkList<T, 2>>::OnCurrentItemChanged(EkOnNotifyParams&) {
  // Posted: the menu may have closed since the current item moved.
  if (!this->GetFlag(EkControlFlag::visible)) return;
  OpenItemSubMenu(this->current);
}

template <class T>
void EkMenuT<EkList<T, 2>>::ActivateCurrentItem() {
  T* item = this->GetItemAt(this->current);
  if (item == nullptr) return;
  if (SubMenuOf(item) != nullptr) {
    OpenItemSubMenu(this->current);
    return;
  }
  if ((Base::Traits::Flags(*item) & EkListItemFlags::Enabled) == 0) return;
  Menu* top = GetTopMenu();
  top->ChosenItem = item;
  item->OnChosen.Post(EkControl::EventProcessor(), static_cast<EkObject*>(item));
  top->ChosenValue = item->Value;
  top->Close(EkSystemEvent::MenuChosen);
}

template <class T>
void EkMenuT<EkList<T, 2>>::Cancel() {
  ChosenValue = -1;
  GetTopMenu()->Close(EkSystemEvent::MenuCancelled);
}

template <class T>
void EkMenuT<EkList<T, 2>>::Close(int32_t result) {
  OpenSubMenu(nullptr, -1);
  if (NotifyTarget != nullptr) {
    EkSystemEvent event;
    event.type = EkSystemEvent::MenuClosed;
    event.menu = this;
    event.menuResult = result;
    NotifyTarget->DispatchEvent(event);
    return;
  }
  this->CloseWithResult(result);
}

template <class T>
bool EkMenuT<EkList<T, 2>>::InChain(EkWindowClient* other) {
  int32_t steps = 0;
  for (Menu* m = SubMenu; m != nullptr && steps < EkMenuDetail::kMaxChain; m = m->SubMenu, ++steps)
    if (static_cast<EkWindowClient*>(m) == other) return true;
  for (Menu* m = ParentMenu; m != nullptr && steps < 2 * EkMenuDetail::kMaxChain; m = m->ParentMenu, ++steps)
    if (static_cast<EkWindowClient*>(m) == other) return true;
  return false;
}

template <class T>
void EkMenuT<EkList<T, 2>>::OnFocusMoved(EkWindowClient* other) {
  if (other != nullptr && InChain(other)) return;
  Menu* top = GetTopMenu();
  if (top->NotifyTarget == nullptr) {
    Cancel();
    return;
  }
  // The menu bar manages its menus: it learns where the focus went.
  EkSystemEvent event;
  event.type = EkSystemEvent::MenuClosed;
  event.menu = top;
  event.menuResult = EkSystemEvent::MenuFocusLeft;
  event.otherControl = other;
  top->NotifyTarget->DispatchEvent(event);
}

// ---- Painting.

template <class T>
void EkMenuT<EkList<T, 2>>::DrawItemContent(EkDrawer* drawer, const EkContentHandle& content, const EkRect& r,
                                            uint8_t state, int32_t index) {
  EkRect contentRect = r;
  if (HasSubMenuColumn != 0) {
    const int32_t column = SubMenuColumnWidth();
    T* item = this->GetItemAt(index);
    EkBitmap* icon = item != nullptr && SubMenuOf(item) != nullptr ? drawer->GetIcon(EkStdIcon::Right) : nullptr;
    if (icon != nullptr && icon->width > 0 && icon->height > 0)
      drawer->DrawBitmapFitted(EkRect{r.right - column + 1, r.top, r.right, r.bottom}, *icon,
                               EkRect{0, 0, icon->width - 1, icon->height - 1}, 0, 255, EkColorOp::Alphablend);
    contentRect.right = r.right - column;
  }
  if (index != this->current || content.IsEmpty()) {
    Base::DrawItemContent(drawer, content, contentRect, state, index);
    return;
  }
  // The highlighted row's label reads on the selector under it; its colour is
  // chosen clear of the selector's rounded rim.
  const uint8_t savedState = drawer->GetState();
  drawer->SetState(state);
  EkDrawReadableContent(drawer, content, EkRect{contentRect.left + 2, r.top, contentRect.right - 2, r.bottom},
                        EkRect{contentRect.left + 2, r.top + 2, contentRect.right - 2, r.bottom - 2});
  drawer->SetState(savedState);
}

// ---- Saved state.

template <class T>
bool EkMenuT<EkList<T, 2>>::SaveState(EkXmlItem& item) {
  return EkControl::SaveState(item);
}

template <class T>
void EkMenuT<EkList<T, 2>>::LoadState(EkXmlItem& item) {
  EkSyncLocker locker(this->WindowLock(), EkSyncExclusive);
  EkControl::LoadState(item);
  this->ClearItemStates();
}
