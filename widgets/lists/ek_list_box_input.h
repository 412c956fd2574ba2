// The list box template: mouse, wheel and keys, dragging items into a new
// order, the cursor over check boxes, saved state, built-in help and the list
// attributes of control-tree XML. Included by ek_list_box.h.
#pragma once

#include "streams/ek_xml_item.h"
#include "widgets/ek_key_codes.h"
#include "widgets/ek_widgets_xml.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace EkListBoxDetail {

// Turns mouse, wheel and key events into changes of the current item, the selection, the checks
// and the item order, and reads and writes list state as XML. OnEvent is the entry: it passes key
// presses to HandleKeyDown, and both use OnItemStateEvent to make another item current, which is
// where Ctrl and Shift are applied. Drags bypass that path and reorder the items directly, with
// mouseDown and itemsMoved carrying the gesture from press to release. LoadState clears old item
// states before it applies saved ones.
inline bool IsNavigationKey(int32_t key) { return key >= EkKey::PageUp && key <= EkKey::Down; }

// A flag attribute: set when its number is not 0; absent leaves it.
inline bool ReadFlagAttribute(EkXmlItem& element, const char* name, bool& on) {
  EkString key(name);
  // The result tells whether the attribute was present, so LoadFromXml can reuse one variable and
  // call a setter just for the attributes it finds.
  if (!element.HasAttribute(key)) return false;
  on = element.GetAttribute(key).ToInteger() != 0;
  return true;
}

}  // namespace EkListBoxDetail

// ---- Input.

template <class T>
int32_t EkListBoxT<EkList<T, 2>>::OnEvent(const EkSystemEvent& event) {
  using namespace EkListBoxDetail;
  using Ev = EkSystemEvent;
  if (GetItemCount() == 0) return EkControl::OnEvent(event);
  // Item rectangles and clientRect are relative to the control, so the event's point is brought
  // into that frame first.
  const int32_t px = event.x - absolutePosition.x;
  const int32_t py = event.y - absolutePosition.y;
  const bool inside = clientRect.Contains(px, py);
  switch (event.type) {
    case Ev::MouseMove:
      if (HasListFlag(SelectOnMove)) break;  // handled as a press below
      if (mouseDown && HasListFlag(MovableItems)) {
        EkSyncLocker locker(WindowLock(), EkSyncExclusive);
        // ItemAtPoint also answers for points beyond the view. With one column of 20 pixel rows, a
        // point 125 pixels down gives topItem + 6, and EnsureVisible below then scrolls the list
        // along with the drag.
        const int32_t i = ItemAtPoint(px, py);
        if (IsValidIndex(i) && i != current) {
          if (HasListFlag(MultiSelection)) {
            MoveSelectedBy(i - current);
            // The move has changed which indexes are selected, so the recorded selection range no
            // longer fits and has to be widened.
            SelectionMayBeAnywhere();
          } else {
            items->Move(current, i);
          }
          // The next move event measures its distance from here. Leaving current at the old index
          // would apply the same shift again.
          current = anchor = i;
          EnsureVisible(i);
          Invalidate();
          OnItemsMove.Post(EventProcessor(), this);
          itemsMoved = true;
        }
      }
      return 1;
    case Ev::LeftUp: {
      mouseDown = false;
      // The end event is posted just for a press that really moved something; a plain click leaves
      // itemsMoved false.
      if (itemsMoved) {
        OnItemsMoveEnd.Post(EventProcessor(), this);
        itemsMoved = false;
      }
      {
        // The release counts as handled, so the base's release step does not
        // run: the capture of the press ends here.
        EkSyncLocker locker(WindowLock(), EkSyncExclusive);
        SetFlag(EkControlFlag::leftPressed, false);
        ReleaseMouseInParents();
      }
      if (!inside) return EkControl::OnEvent(event);
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      const int32_t i = ItemAtPoint(px, py);
      if (IsValidIndex(i) && i == current) OnItemStateEvent(event, i);
      // The click the base's release step would have posted.
      OnClick.Post(EventProcessor(), this, event.x, event.y);
      return 1;
    }
    case Ev::MouseWheel: {
      if (HasListFlag(SelectOnMove)) return 1;
      int64_t steps = event.wheelDelta / 120;
      // With a fixed height one notch moves a whole row. For 3 columns a delta of -240 gives -2 *
      // 3 = -6 steps, so current 10 becomes 16.
      if (IsFixedHeight()) steps *= Columns();
      const int64_t target = int64_t{current} - steps;
      // A target outside the list is dropped, not clamped: with 15 items the step to 16 leaves
      // current at 10.
      if (target >= 0 && target < GetItemCount()) OnItemStateEvent(event, static_cast<int32_t>(target));
      return 1;
    }
    case Ev::KeyDown:
      // A key that HandleKeyDown declines falls through to the release code, which decides between
      // the list and the base control.
      if (HandleKeyDown(event)) return 1;
      [[fallthrough]];
    case Ev::KeyUp: {
      const int32_t key = event.keyCode;
      // EnterActs and SpaceActs repeat the conditions under which the press does something, so a
      // release is taken by the same side as its press.
      if (key == EkKey::Enter) return EnterActs() ? 1 : EkControl::OnEvent(event);
      if (key == EkKey::Space) return SpaceActs() ? 1 : EkControl::OnEvent(event);
      if (IsNavigationKey(key)) return 1;
      return EkControl::OnEvent(event);
    }
    default:
      // Of the types that reach the default case, LeftDown alone goes on to the press code below.
      if (event.type != Ev::LeftDown) return EkControl::OnEvent(event);
      break;
  }
  // A press, or a move that selects.
  itemsMoved = false;
  if (!inside) return 1;
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // A press outside the client has returned already, so it cannot start a drag.
  mouseDown = true;
  const int32_t i = ItemAtPoint(px, py);
  if (!IsValidIndex(i)) return 1;
  // A press on the check box toggles it and leaves the current item alone. The type test keeps a
  // selecting move from toggling boxes it passes over.
  if (event.type == Ev::LeftDown && ShowsCheckBox(i) && GetCheckBoxRect(i).Contains(px, py))
    ToggleItemCheck(i, true);
  else if (!HasListFlag(SkipDisabled) || (ItemFlags(i) & EkListItemFlags::Enabled) != 0)
    OnItemStateEvent(event, i);
  return 1;
}

// Returns true when the key is used up, which includes navigation keys that lead nowhere. On false
// OnEvent goes on to its key release code.
template <class T>
bool EkListBoxT<EkList<T, 2>>::HandleKeyDown(const EkSystemEvent& event) {
  using namespace EkListBoxDetail;
  const int32_t n = GetItemCount();
  const int32_t cc = Columns();
  // Fixed height items run across the columns, so one row down is cc items further; with content
  // heights they run down a column and the next item is one further.
  const int32_t step = IsFixedHeight() ? cc : 1;
  // The index is 64 bits wide so that adding a page to current cannot overflow. With 10 items in 4
  // columns, Down from 8 asks for 12 and nothing changes.
  auto go = [&](int64_t index) {
    // Steps that would leave the list are ignored.
    if (index >= 0 && index < n) OnItemStateEvent(event, static_cast<int32_t>(index));
    return true;
  };
  switch (event.keyCode) {
    case EkKey::Down: return go(int64_t{current} + step);
    case EkKey::Up: return go(int64_t{current} - step);
    case EkKey::Right:
    case EkKey::Left: {
      if (cc <= 1) return true;
      const bool right = event.keyCode == EkKey::Right;
      if (IsFixedHeight()) return go(int64_t{current} + (right ? 1 : -1));
      const EkRect r = GetItemRect(current);
      const int32_t cw = ColumnWidth();
      // No further column fits to the right of the item, so Right jumps to the last visible item;
      // Left from the first column jumps to the top one.
      if (right && r.right > clientRect.right - cw) return go(int64_t{topItem} + visibleCount - 1);
      if (!right && r.left < clientRect.left + cw) return go(topItem);
      const int32_t middle = static_cast<int32_t>((int64_t{r.left} + r.right) / 2);
      // Columns can hold different numbers of items, so the neighbour is found by position: the
      // point one column width away at the height of the item's top edge.
      return go(ItemAtPoint(right ? middle + cw : middle - cw, r.top));
    }
    case EkKey::PageDown: return go(int64_t{current} + visibleCount);
    case EkKey::PageUp: return go(int64_t{current} - visibleCount);
    case EkKey::Home: return go(0);
    case EkKey::End: return go(n - 1);
    case EkKey::Enter:
      // Enter has three uses, tried in this order: toggle the selection, toggle the check box,
      // activate. EnterActs must be kept in step with them.
      if (HasListFlag(MultiSelection)) {
        if (IsValidIndex(current))
          SetItemSelected(current, (ItemFlags(current) & EkListItemFlags::Selected) == 0, true);
        return true;
      }
      if (IsValidIndex(current) && ShowsCheckBox(current)) {
        ToggleItemCheck(current, true);
        return true;
      }
      return OnItemActivate.Post(EventProcessor(), this);
    case EkKey::Space:
      if (!SpaceActs()) return false;
      ToggleItemCheck(current, true);
      return true;
    case 'A':
      if (!HasListFlag(MultiSelection) || (event.modifiers & EkSystemEvent::CtrlKey) == 0) return false;
      SelectAll(true, true);
      return true;
    default: return false;
  }
}

template <class T>
bool EkListBoxT<EkList<T, 2>>::EnterActs() {
  // Tells whether Enter has a use here without performing it. SpaceActs stands for the check box
  // case, and activation counts when a handler is connected.
  return HasListFlag(MultiSelection) || SpaceActs() || OnItemActivate.HandlerCount() > 0;
}

template <class T>
bool EkListBoxT<EkList<T, 2>>::SpaceActs() {
  return IsValidIndex(current) && ShowsCheckBox(current);
}

template <class T>
void EkListBoxT<EkList<T, 2>>::OnItemStateEvent(const EkSystemEvent& event, int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The press has already set the selection, so a release passed in by OnEvent changes nothing.
  if (event.type == EkSystemEvent::LeftUp || !IsValidIndex(index)) return;
  if (!HasListFlag(MultiSelection)) {
    SetSelectedItem(index, true);
    return;
  }
  const bool ctrl = (event.modifiers & EkSystemEvent::CtrlKey) != 0;
  const bool shift = (event.modifiers & EkSystemEvent::ShiftKey) != 0;
  // Without Ctrl, going to another item drops the old selection. Staying on the current item keeps
  // it, so a selected block can be dragged by that item.
  if (index != current && !ctrl) SelectAll(false, false);
  if (shift) {
    // The range runs from the lower to the higher index whichever way it was extended: anchor 7
    // and index 3 select 3 to 7. The anchor may be out of date, hence the validity test.
    for (int32_t k = std::min(anchor, index), last = std::max(anchor, index); k <= last; ++k) {
      if (!IsValidIndex(k) || (ItemFlags(k) & EkListItemFlags::Selected) != 0) continue;
      MarkSelected(k);
      InvalidateItem(k);
    }
    InvalidateItem(index);
    InvalidateItem(current);
    current = index;  // the anchor stays and the view does not scroll
    PostSelectionChange();
    return;
  }
  if (ctrl) {
    // Notification is off here and in SetSelectedItem below, so that the whole gesture posts one
    // selection change at the end.
    SetItemSelected(index, (ItemFlags(index) & EkListItemFlags::Selected) == 0, false);
  } else if (index != current && (ItemFlags(index) & EkListItemFlags::Selected) == 0) {
    MarkSelected(index);
    InvalidateItem(index);
  }
  InvalidateItem(index);
  SetSelectedItem(index, false);
  PostSelectionChange();
}

template <class T>
void EkListBoxT<EkList<T, 2>>::MoveSelectedBy(int32_t d) {
  // The selected items move as a block by d, keep their order and close up
  // against the first or last place; the others keep theirs in the gaps.
  // Places are worked out first, then the list is permuted once.
  const int32_t n = items->Count();
  // place[j] is the new index of the item now at j, or -1 while undecided. Moving items 1 and 2 of
  // A B C D E by 3 gives 0 3 4 1 2, that is A D E B C.
  std::vector<int32_t> place(static_cast<size_t>(n), -1);
  std::vector<char> taken(static_cast<size_t>(n), 0);
  auto selected = [&](int32_t j) { return (ItemFlags(j) & EkListItemFlags::Selected) != 0; };
  if (d < 0) {
    int64_t next = 0;
    // Going up, the lowest selected item is placed first and next holds the place after it. Items
    // 1 and 2 moved by -2 therefore land on 0 and 1, not both on 0.
    for (int32_t j = 0; j < n; ++j) {
      if (!selected(j)) continue;
      const auto to = static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(next, int64_t{j} + d), 0, n - 1));
      place[j] = to;
      taken[to] = 1;
      next = int64_t{to} + 1;
    }
  } else {
    int64_t limit = n - 1;
    for (int32_t j = n - 1; j >= 0; --j) {
      if (!selected(j)) continue;
      const auto to = static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(limit, int64_t{j} + d), 0, n - 1));
      place[j] = to;
      taken[to] = 1;
      limit = int64_t{to} - 1;
    }
  }
  // The selected items took distinct places, so there are as many free places as items left and
  // this scan stays inside the list.
  int32_t free = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (place[j] >= 0) continue;
    while (taken[free] != 0) ++free;
    place[j] = free++;
  }
  // Follow each cycle of the permutation with swaps.
  for (int32_t j = 0; j < n; ++j)
    while (place[j] != j) {
      // One swap brings the item at j to its final place and fetches another to j. In the example
      // above, swapping 1 with 3 and 2 with 4 finishes the job.
      const int32_t to = place[j];
      items->Swap(j, to);
      std::swap(place[j], place[to]);
    }
}

template <class T>
int32_t EkListBoxT<EkList<T, 2>>::HitTest(int32_t x, int32_t y, EkCursor*& cursor) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (HasListFlag(ItemChecks)) {
    const int32_t i = ItemAtPoint(x, y);
    // ItemAtPoint gives the nearest item even for a point beside the rows, so the rectangle test
    // is what decides.
    if (IsValidIndex(i) && ShowsCheckBox(i) && GetCheckBoxRect(i).Contains(x, y)) {
      cursor = nullptr;
      return (ItemFlags(i) & EkListItemFlags::Enabled) != 0 ? EkStdCursor::Link : EkStdCursor::No;
    }
  }
  return EkControl::HitTest(x, y, cursor);
}

// ---- Saved state.

template <class T>
bool EkListBoxT<EkList<T, 2>>::SaveState(EkXmlItem& element) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  bool result = EkControl::SaveState(element);
  if (IsValidIndex(current)) {
    EkString id = Traits::GetStateId(*(*items)[current], this);
    if (!id.IsEmpty()) {
      element.SetAttribute("selected", id);
      result = true;
    }
  }
  const bool checks = HasListFlag(ItemChecks);
  const bool multi = HasListFlag(MultiSelection);
  if (!checks && !multi) return result;
  const int32_t n = GetItemCount();
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t bits = ItemFlags(i);
    const int32_t check = checks ? bits & EkListItemFlags::CheckState : 0;
    const bool selected = multi && (bits & EkListItemFlags::Selected) != 0;
    // Items without a check or selection are left out; LoadState clears states first, so absence
    // restores the default.
    if (check == 0 && !selected) continue;
    EkString id = Traits::GetStateId(*(*items)[i], this);
    // Without an id the item could not be found again on loading.
    if (id.IsEmpty()) continue;
    result = true;
    auto* sub = new EkXmlItem(&element, "item");
    sub->SetAttribute("id", id);
    if (check != 0) sub->SetAttributeInteger("check", check);
    if (selected) sub->SetAttributeInteger("selected", 1);
  }
  return result;
}

template <class T>
void EkListBoxT<EkList<T, 2>>::LoadState(EkXmlItem& element) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::LoadState(element);
  const bool checks = HasListFlag(ItemChecks);
  // A single selection without checks needs just the "selected" attribute, so a plain scan for one
  // id replaces the index.
  const bool indexed = items != nullptr && (checks || HasListFlag(MultiSelection));
  if (!indexed) ClearItemStates();
  if (items == nullptr) return;
  // With "item" elements to restore, one pass over the items clears their
  // states and indexes their ids, rather than a scan per element.
  std::optional<EkListStateIdIndex> index;
  if (indexed) {
    const int32_t n = items->Count();
    index.emplace(n);
    for (int32_t i = 0; i < n; ++i) {
      T& item = *(*items)[i];
      Traits::Flags(item) &= kClearedStates;
      index->Add(Traits::GetStateId(item, this), i);
    }
    // A low bound above the high one means nothing is selected, and loops over the range then run
    // zero times.
    selectionLow = INT32_MAX;
    selectionHigh = -1;
    Invalidate();
  }
  const EkString selectedKey("selected");
  if (element.HasAttribute(selectedKey)) {
    const EkString id = element.GetAttribute(selectedKey);
    const int32_t found = index ? index->Find(id) : FindItemByStateId(id);
    if (found >= 0) SetSelectedItem(found, true);
  }
  if (!indexed) return;
  const EkString itemName("item");
  for (EkXmlItem* sub : element.SubItems()) {
    if (!sub->GetName().EqualsNoCase(itemName)) continue;
    const int32_t i = index->Find(sub->GetAttribute("id"));
    // Saved ids that no longer match an item are skipped.
    if (i < 0) continue;
    if (checks && ShowsCheckBox(i))
      SetItemCheck(i, static_cast<int32_t>(sub->GetAttribute("check", "0").ToInteger() & 3), true);
    SetItemSelected(i, sub->GetAttribute("selected", "0").ToInteger() != 0, true);
  }
}

// ---- Help.

template <class T>
void EkListBoxT<EkList<T, 2>>::StoreHelpInfo(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::StoreHelpInfo(item);
  // Multiple selection and dragging are passed on because they add gestures of their own.
  EkStoreListBoxHelp(item, HasListFlag(MultiSelection), HasListFlag(MovableItems));
}

// ---- XML.

template <class T>
void EkListBoxT<EkList<T, 2>>::LoadFromXml(EkXmlItem& element) {
  using EkListBoxDetail::ReadFlagAttribute;
  EkControl::LoadFromXml(element);
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  bool on = false;
  if (ReadFlagAttribute(element, "multiselect", on)) SetListFlag(MultiSelection, on);
  if (ReadFlagAttribute(element, "selectonmove", on)) SetListFlag(SelectOnMove, on);
  if (ReadFlagAttribute(element, "itemchecks", on)) SetListFlag(ItemChecks, on);
  if (ReadFlagAttribute(element, "itemmovable", on)) SetListFlag(MovableItems, on);
  int32_t height = itemHeight;
  EkReadIntAttribute(element, "itemheight", 0, 4096, height);
  // The height taken from the style is in pixels. The unit may change only when the attribute
  // really replaces that height, or it would be scaled once more.
  if (element.HasAttribute("itemheight")) {
    // In style units, stored as is; no new layout.
    itemHeight = height;
    heightInPixels = false;
  }
  EkReadIntAttribute(element, "columncount", 1, 4096, columnCount);
  EkReadIntAttribute(element, "columnwidth", 1, 65535, columnWidth);
  // Read after the column count and width because this setter can lay out the rows at once, using
  // both.
  if (ReadFlagAttribute(element, "computecolumncount", on)) SetComputeColumnCount(on);
  EkReadIntAttribute(element, "minvisiblerows", 0, 4096, minVisibleRows);
  ApplySelectedAttribute(element);
}

template <class T>
void EkListBoxT<EkList<T, 2>>::ApplySelectedAttribute(EkXmlItem& element) {
  // An index outside the items is ignored, as SetSelectedItem ignores it.
  const EkString selectedKey("selected");
  if (!element.HasAttribute(selectedKey)) return;
  const int64_t index = element.GetAttribute(selectedKey).ToInteger();
  // Compared in 64 bits before narrowing, since 4294967297 would otherwise turn into index 1.
  // Loading posts no selection event.
  if (index >= 0 && index <= std::numeric_limits<int32_t>::max()) SetSelectedItem(static_cast<int32_t>(index), false);
}
