// The list box template: construction, items, settings, selection and checks,
// scrolling, the two layouts and painting. Included by ek_list_box.h.
//
// Layouts. With a fixed item height the items run across the columns first
// (the item at top + k lies in row k / cc, column k % cc); with content
// heights they run down each column first, an item that would cross the
// client bottom moving to the next column except in the last, where it is
// placed cut. Divisors (column count and width, row heights) are held at 1 or
// more, since a narrow client or an empty content can make them 0.
#pragma once

#include "controls/ek_layout.h"
#include "controls/ek_measuring_drawer.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "raster/ek_drawer.h"
#include "raster/ek_style.h"
#include "widgets/ek_scroll_bar.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace EkListBoxDetail {

// Keeps the items, their flags, the scroll position and the layout of a list box, and paints it.
// Changes to the items go through Refresh, which corrects current, lays out the rows, fits the
// scroll bar and repaints. The layout step sets topItem, visibleCount and fullyVisibleCount, on
// which item rectangles, scrolling and painting then rely. The range selectionLow to selectionHigh
// must enclose the selected items but may be wider, so loops over it still test the flag. Methods
// that take the window lock call one another with it held, so the lock has to nest.
inline bool IsEmptyRect(const EkRect& r) { return r.right < r.left || r.bottom < r.top; }
// Rectangle edges are inclusive, so a right edge of -1 with a left edge of 0 means no width; 0, 0,
// 0, 0 would be one pixel.
inline constexpr EkRect kNoRect{0, 0, -1, -1};

}  // namespace EkListBoxDetail

// Measures item heights for one walk with a drawer borrowed once.
template <class T>
class EkListBoxT<EkList<T, 2>>::Measurer {
 public:
  explicit Measurer(EkListBoxT* list) : list_(list) {}

  // The index must be valid. The height may depend on whether the item is current, so a change of
  // current can shift the items after it.
  int32_t Height(int32_t index) {
    // The drawer is created on the first measurement, so a walk that measures nothing does not
    // borrow one.
    if (!drawer_) drawer_.emplace(list_);
    const EkRect& c = list_->clientRect;
    int32_t width = c.right - c.left + 1;
    if (list_->ShowsCheckBox(index)) width -= CheckRoom();
    return Traits::GetHeight(*(*list_->items)[index], list_, drawer_->Get(), width, index == list_->current);
  }

 private:
  int32_t CheckRoom() {
    // -1 marks the room as not yet worked out. It is then kept for the life of the measurer: a 16
    // pixel box with a margin of 4 takes 16 + 2 * 4 = 24.
    if (checkRoom_ < 0) {
      EkStyle* style = list_->GetStyle();
      checkRoom_ =
          (style != nullptr ? style->GetMetric(EkStdSize::ListBoxItemCheckBoxSize) : 0) + 2 * list_->checkBoxMargin;
    }
    return checkRoom_;
  }

  EkListBoxT* list_;
  std::optional<EkMeasuringDrawer> drawer_;
  int32_t checkRoom_ = -1;
};

// ---- Construction.

template <class T>
EkListBoxT<EkList<T, 2>>::EkListBoxT(EkControl* parentControl, const EkString& controlId)
    : EkControl(parentControl, controlId) {
  // By default the list deletes its items; the destructor looks at this flag.
  SetListFlag(OwnsItems, true);
  controlType = EkControlType::ListBox;
  SetFlag(EkControlFlag::pressedLook, false);
  // A style metric is already in pixels, and heightInPixels records that so GetItemHeight does not
  // scale it. Without a style the height keeps its initial value.
  if (EkStyle* style = GetStyle()) itemHeight = style->GetMetric(EkStdSize::DefaultListBoxItemHeight);
  heightInPixels = true;
  scrollBar = new EkScrollBar(this, "VScrollBar", EkScrollBar::Vertical, 0, 100, 0, 10, 1);
  scrollBar->OnChanged.Connect(this, &EkListBoxT::OnScrollBarChanged);
  (new EkLayoutRight(this))->Add(scrollBar);
  ApplyStyleDefaultSize();
}

template <class T>
EkListBoxT<EkList<T, 2>>::~EkListBoxT() {
  if (items == nullptr) return;
  // Borrowed items are taken out of the list before it is deleted, so that the delete does not
  // reach them.
  if (!HasListFlag(OwnsItems)) items->Clear(true);
  delete items;
  items = nullptr;
}

// ---- Items.

template <class T>
typename EkListBoxT<EkList<T, 2>>::ItemList* EkListBoxT<EkList<T, 2>>::EnsureItems() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (items == nullptr) items = new ItemList;
  // The caller can change the items and their flags through the returned list, so the known
  // selection range can no longer be relied on.
  SelectionMayBeAnywhere();
  return items;
}

template <class T>
void EkListBoxT<EkList<T, 2>>::AddItemValue(T* item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EnsureItems()->Add(item);
  Refresh();
}

template <class T>
void EkListBoxT<EkList<T, 2>>::RemoveItemAt(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (!IsValidIndex(index)) return;
  items->RemoveAt(index);
  // Later items have moved down one index, so current and the scroll position are checked again.
  Refresh();
}

template <class T>
void EkListBoxT<EkList<T, 2>>::RemoveItem(T* item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // An item that is not in the list has no valid index, and RemoveItemAt ignores that.
  if (items != nullptr) RemoveItemAt(items->IndexOf(item));
}

template <class T>
void EkListBoxT<EkList<T, 2>>::RemoveAllItems() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (items == nullptr) return;
  // The list object itself stays for later additions.
  items->Clear();
  Refresh();
}

template <class T>
int32_t EkListBoxT<EkList<T, 2>>::GetItemCount() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return items != nullptr ? items->Count() : 0;
}

template <class T>
T* EkListBoxT<EkList<T, 2>>::GetItemAt(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (!IsValidIndex(index)) return nullptr;
  SelectionMayBeAnywhere();  // the caller may write the item's bits
  return (*items)[index];
}

template <class T>
bool EkListBoxT<EkList<T, 2>>::IsValidIndex(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return items != nullptr && index >= 0 && index < items->Count();
}

template <class T>
T* EkListBoxT<EkList<T, 2>>::GetSelectedItem() {
  // This is the current item, whether or not its Selected flag is set. With multiple selection the
  // two can differ after Ctrl has deselected it.
  return GetItemAt(current);
}

template <class T>
int32_t EkListBoxT<EkList<T, 2>>::GetFirstSelectedIndex() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // The range can reach past the end after items have gone: with 4 items and a range of 2 to 5
  // just 2 and 3 are tested.
  const int32_t last = std::min(GetItemCount() - 1, selectionHigh);
  for (int32_t i = std::max(selectionLow, 0); i <= last; ++i)
    if ((ItemFlags(i) & EkListItemFlags::Selected) != 0) return i;
  return -1;
}

template <class T>
int32_t EkListBoxT<EkList<T, 2>>::FindItemByStateId(const EkString& id) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // Items may have no id. An empty one would match the first of those, so it is refused.
  if (id.IsEmpty()) return -1;
  const int32_t n = GetItemCount();
  for (int32_t i = 0; i < n; ++i)
    if (Traits::GetStateId(*(*items)[i], this).EqualsNoCase(id)) return i;
  return -1;
}

template <class T>
int32_t EkListBoxT<EkList<T, 2>>::FindItemByText(const EkString& text) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const int32_t n = items != nullptr ? items->Count() : 0;
  // The first match in list order wins, ignoring case. Unlike an id, an empty text is searched
  // for.
  for (int32_t i = 0; i < n; ++i)
    if (Traits::GetText(*(*items)[i], this).CompareNoCase(text) == 0) return i;
  return -1;
}

template <class T>
void EkListBoxT<EkList<T, 2>>::ClearItemStates() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  const int32_t n = GetItemCount();
  for (int32_t i = 0; i < n; ++i) ItemFlags(i) &= kClearedStates;
  // The range is emptied together with the flags; a low bound above the high one stands for no
  // selection.
  selectionLow = INT32_MAX;
  selectionHigh = -1;
  Invalidate();
}

// ---- Settings.

template <class T>
void EkListBoxT<EkList<T, 2>>::SetItemHeight(int32_t height) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The same number still counts as a change while the height is in pixels, because from now on it
  // is scaled by the style.
  if (height == itemHeight && !heightInPixels) return;
  itemHeight = height;
  heightInPixels = false;
  // Before the window is realized the value is just stored; UpdateGeometry lays out the rows
  // later.
  if (window->GetFlag(EkControlFlag::windowRealized)) Refresh();
}

template <class T>
void EkListBoxT<EkList<T, 2>>::SetColumnCount(int32_t count) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Limited before the comparison, so a request for 0 on a list with one column causes no new
  // layout.
  count = std::max(count, 1);
  if (count == columnCount) return;
  columnCount = count;
  if (window->GetFlag(EkControlFlag::windowRealized)) Refresh();
}

template <class T>
void EkListBoxT<EkList<T, 2>>::SetColumnWidth(int32_t width) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Takes effect at the next layout, and lasts only while the column count is computed. Otherwise
  // LayOutRows replaces it with the client width divided by the count.
  columnWidth = std::max(width, 1);
}

template <class T>
void EkListBoxT<EkList<T, 2>>::SetComputeColumnCount(bool on) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (HasListFlag(ComputeColumnCount) == on) return;
  SetListFlag(ComputeColumnCount, on);
  if (window->GetFlag(EkControlFlag::windowRealized)) Refresh();
}

template <class T>
int32_t EkListBoxT<EkList<T, 2>>::GetItemHeight() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // Heights in pixels and heights marked as unscaled are used as stored; others are in style
  // units.
  if (heightInPixels || HasListFlag(UnscaledItemHeight)) return itemHeight;
  EkStyle* style = GetStyle();
  return style != nullptr ? style->ScaleY(itemHeight) : itemHeight;
}

template <class T>
int32_t EkListBoxT<EkList<T, 2>>::RowHeight() {
  return std::max(GetItemHeight(), 1);
}

// ---- Selection and checks.

template <class T>
void EkListBoxT<EkList<T, 2>>::SetSelectedItem(int32_t index, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Choosing the current item again neither scrolls nor posts an event.
  if (!IsValidIndex(index) || index == current) return;
  // With a fixed height just the old and new rows look different. With content heights the item's
  // height can change too and move its neighbours, so the whole list is repainted.
  if (IsFixedHeight())
    InvalidateItem(current);
  else
    Invalidate();
  // The anchor follows current here, while a Shift selection sets current alone and keeps the
  // anchor for its next extension.
  current = anchor = index;
  if (IsFixedHeight()) InvalidateItem(index);
  EnsureVisible(index);
  if (notify) PostSelectionChange();
}

template <class T>
void EkListBoxT<EkList<T, 2>>::SetItemSelected(int32_t index, bool selected, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (!HasListFlag(MultiSelection) || !IsValidIndex(index)) return;
  uint8_t& bits = ItemFlags(index);
  if (((bits & EkListItemFlags::Selected) != 0) == selected) return;
  bits = static_cast<uint8_t>(selected ? bits | EkListItemFlags::Selected : bits & ~EkListItemFlags::Selected);
  // Selecting widens the range at once, or later loops would miss the item. Deselecting leaves it
  // as it is, since a range too wide does no harm.
  if (selected) NoteSelected(index);
  InvalidateItem(index);
  if (notify) PostSelectionChange();
}

template <class T>
void EkListBoxT<EkList<T, 2>>::SelectAll(bool select, bool notify) {
  // Writes every item's bits: exclusively, whatever the caller holds.
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (items == nullptr || items->Count() == 0 || !HasListFlag(MultiSelection)) return;
  const int32_t n = items->Count();
  if (select) {
    for (T* item : *items) Traits::Flags(*item) |= EkListItemFlags::Selected;
    selectionLow = 0;
    selectionHigh = n - 1;
  } else {
    // Only the range that can hold selected items.
    const int32_t last = std::min(selectionHigh, n - 1);
    for (int32_t i = std::max(selectionLow, 0); i <= last; ++i)
      Traits::Flags(*(*items)[i]) &= static_cast<uint8_t>(~EkListItemFlags::Selected);
    selectionLow = INT32_MAX;
    selectionHigh = -1;
  }
  // Posted even when no flag changed, so callers that go on to change the selection pass false.
  if (notify) PostSelectionChange();
  Invalidate();
}

template <class T>
void EkListBoxT<EkList<T, 2>>::SetItemCheck(int32_t index, int32_t state, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (!IsValidIndex(index)) return;
  uint8_t& bits = ItemFlags(index);
  // Only the check state bits of the argument are used, so the other flags cannot be overwritten.
  const auto low = static_cast<uint8_t>(state & EkListItemFlags::CheckState);
  // An unchanged state posts no event, which matters when a whole selection is set to one state.
  if ((bits & EkListItemFlags::CheckState) == low) return;
  bits = static_cast<uint8_t>((bits & ~EkListItemFlags::CheckState) | low);
  InvalidateItem(index);
  if (notify) PostItemEvent(OnItemCheck, (*items)[index]);
}

template <class T>
void EkListBoxT<EkList<T, 2>>::ToggleItemCheck(int32_t index, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (!IsValidIndex(index)) return;
  const uint8_t bits = ItemFlags(index);
  // Whatever the nonzero state, toggling leads to 0, and from 0 to 1.
  const int32_t toggled = (bits & EkListItemFlags::CheckState) == 0 ? 1 : 0;
  // An item inside a multiple selection takes the other selected items with it, and its own state
  // decides the result. If item 1 is checked and 4 is not, toggling 4 checks both.
  if (HasListFlag(MultiSelection) && (bits & EkListItemFlags::Selected) != 0)
    SetCheckOfSelected(toggled, notify);
  else if ((bits & EkListItemFlags::Enabled) != 0)
    SetItemCheck(index, toggled, notify);
}

template <class T>
void EkListBoxT<EkList<T, 2>>::SetCheckOfSelected(int32_t state, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (!HasListFlag(MultiSelection)) return;
  constexpr uint8_t kSelectedAndEnabled = EkListItemFlags::Selected | EkListItemFlags::Enabled;
  // Disabled items keep their check even when selected. SetItemCheck posts one event for each item
  // that changes.
  const int32_t last = std::min(GetItemCount() - 1, selectionHigh);
  for (int32_t i = std::max(selectionLow, 0); i <= last; ++i)
    if ((ItemFlags(i) & kSelectedAndEnabled) == kSelectedAndEnabled) SetItemCheck(i, state, notify);
  Invalidate();
}

// ---- Scrolling.

template <class T>
void EkListBoxT<EkList<T, 2>>::SetTopItem(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  const int32_t n = GetItemCount();
  if (n == 0) return;
  const int32_t cc = Columns();
  int64_t t = index;
  if (IsFixedHeight() && cc > 1) {
    // The top item must start a row. With 3 columns, index 7 becomes 6.
    t = (t / cc) * cc;
    // Limits the top near the end of the list. With 10 items, 3 columns and 6 fully visible, 9 + 6
    // exceeds 13, so the top becomes (13 - 6) / 3 * 3 = 6.
    if (t + fullyVisibleCount > int64_t{n} + cc) t = ((int64_t{n} + cc - fullyVisibleCount) / cc) * cc;
  } else if (t + fullyVisibleCount > n) {
    // With 20 items and 5 fully visible, a request for 18 gives 15. A list shorter than the view
    // gives a negative value, which the clamp below turns into 0.
    t = int64_t{n} - fullyVisibleCount;
  }
  t = std::clamp<int64_t>(t, 0, n - 1);
  if (t == topItem) return;
  topItem = static_cast<int32_t>(t);
  Invalidate();
  // Comes after topItem is set because it reads it, and it may still correct it.
  UpdateScrollRange();
  OnScroll.Post(EventProcessor(), this);
}

template <class T>
void EkListBoxT<EkList<T, 2>>::EnsureVisible(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  const int32_t n = GetItemCount();
  if (n == 0) return;
  index = std::clamp(index, 0, n - 1);
  // Not even one whole row fits, so the best that can be done is to start with the item.
  if (fullyVisibleCount == 0) {
    SetTopItem(index);
  } else if (index < topItem) {
    SetTopItem(index);
    Invalidate();
  } else if (int64_t{index} >= int64_t{topItem} + fullyVisibleCount) {
    int32_t before = topItem;
    // Makes the item the last fully visible one: index 12 with 5 visible gives top 8.
    SetTopItem(index - fullyVisibleCount + 1);
    // With content heights the fully visible count changes with the top item,
    // so the item is brought in step by step.
    const int32_t step = IsFixedHeight() ? Columns() : 1;
    // Rounding to a row start can leave the item outside too. With 3 columns, 6 visible and index
    // 13 the jump asks for 8 and gets 6, and one more row makes it 9. The loop ends when the top
    // stops changing.
    while (topItem != before && fullyVisibleCount > 0 && int64_t{index} >= int64_t{topItem} + fullyVisibleCount) {
      before = topItem;
      SetTopItem(topItem + step);
    }
    Invalidate();
  }
}

template <class T>
void EkListBoxT<EkList<T, 2>>::OnScrollBarChanged(EkOnNotifyParams&) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The bar counts in items, not pixels, so its position is a top index as it stands.
  SetTopItem(scrollBar->position);
}

template <class T>
void EkListBoxT<EkList<T, 2>>::UpdateScrollRange() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  const int32_t n = GetItemCount();
  if (n == 0) {
    visibleCount = fullyVisibleCount = 0;
    topItem = 0;
    scrollBar->SetRange(0, 0, 0, 1, false);
    scrollBar->SetEnabled(false);
    return;
  }
  if (IsFixedHeight())
    UpdateFixedRange(n);
  else
    UpdateVariableRange(n);
  // The bar holds the position within its range; taking it back keeps the list and the bar in
  // agreement.
  topItem = scrollBar->position;
  const int32_t cc = Columns();
  if (IsFixedHeight() && cc > 1 && topItem % cc != 0) {
    // The bar's clamp may land inside a row; rows keep their columns.
    topItem -= topItem % cc;
    scrollBar->SetPosition(topItem, false);
  }
}

template <class T>
void EkListBoxT<EkList<T, 2>>::UpdateFixedRange(int32_t n) {
  const int32_t cc = Columns();
  const int32_t h = RowHeight();
  const int32_t H = clientRect.bottom - clientRect.top + 1;
  // Counts whole rows, and gives 0 when the client has collapsed to a negative height.
  const int32_t rows = std::max(H / h, 0);
  fullRows = rows;
  fullyVisibleCount = EkScrollBar::ToInt32(int64_t{rows} * cc);
  // A remainder below the whole rows shows one more row, cut. A client 105 high with rows of 20
  // and 2 columns has 10 items fully visible and 12 visible.
  visibleCount = EkScrollBar::ToInt32(int64_t{fullyVisibleCount} + (H % h != 0 ? cc : 0));
  // With several columns the end is rounded up to whole rows, so 10 items in 3 columns give 12;
  // one column gives the last index, 9.
  const int64_t maximum = cc == 1 ? int64_t{n} - 1 : (int64_t{n} + cc - 1) / cc * cc;
  scrollBar->SetRange(0, EkScrollBar::ToInt32(maximum), topItem, fullyVisibleCount, false);
}

// Tries out a layout from the given top item without changing the list. Its column breaks must
// match those of WalkColumns, or the counts would not fit the rectangles.
template <class T>
typename EkListBoxT<EkList<T, 2>>::VariableLayout EkListBoxT<EkList<T, 2>>::LayOutFrom(Measurer& measure, int32_t top) {
  VariableLayout v;
  const int32_t n = GetItemCount();
  const int32_t cc = Columns();
  const int32_t bottom = clientRect.bottom;
  int32_t i = top;
  int32_t y = clientRect.top;
  for (int32_t c = 0; c < cc && i < n && !v.cut; ++c) {
    y = clientRect.top;
    while (i < n) {
      const int32_t hi = measure.Height(i);
      // In a client 100 high, items of 40 fill a column after two, and the third opens the next
      // one. An item higher than the client leaves the earlier columns empty and ends up in the
      // last.
      if (c < cc - 1 && int64_t{y} + hi - 1 > bottom) break;
      ++v.visible;
      y = EkScrollBar::ToInt32(int64_t{y} + hi);
      ++i;
      // Just the last column can get here, since the test above breaks off the others. The cut
      // item counts as visible but not as fully visible.
      if (y - 1 > bottom) {
        v.cut = true;
        break;
      }
      ++v.fully;
    }
  }
  v.next = i;
  v.y = y;
  return v;
}

template <class T>
void EkListBoxT<EkList<T, 2>>::UpdateVariableRange(int32_t n) {
  // One measurer serves all the trial layouts below, so the drawer is borrowed once.
  Measurer measure(this);
  VariableLayout v = LayOutFrom(measure, topItem);
  if (v.next >= n) {
    // The end is reached: scroll back as far as the space below allows.
    if (Columns() == 1) {
      int32_t y = v.y;
      for (int32_t j = topItem - 1; j >= 0; --j) {
        const int32_t hj = measure.Height(j);
        // Items above the top are added while they fit in the space left. With 60 of 100 pixels
        // used and items of 30 above, one is added and the second would end at 120.
        if (int64_t{y} + hj - 1 > clientRect.bottom) break;
        y += hj;
        ++v.visible;
        ++v.fully;
        topItem = j;
      }
    } else {
      // A new first item shifts the breaks of the columns after it, so the layout is tried afresh
      // for each top. One without a cut item has reached the end of the list.
      for (int32_t t = topItem - 1; t >= 0; --t) {
        VariableLayout w = LayOutFrom(measure, t);
        if (w.cut) break;
        topItem = t;
        v = w;
      }
    }
  }
  // At least one item counts as fully visible, even if it is higher than the client, so that
  // paging and scrolling still advance.
  fullyVisibleCount = std::max(v.fully, 1);
  visibleCount = std::max(v.visible, fullyVisibleCount);
  scrollBar->SetRange(0, n - 1, topItem, fullyVisibleCount, false);
}

template <class T>
void EkListBoxT<EkList<T, 2>>::ClampCurrent() {
  const int32_t n = GetItemCount();
  // A list that selects on move (a menu) may have no current item until the
  // pointer or a key gives it one.
  if (current < 0 && HasListFlag(SelectOnMove)) {
    current = -1;
    return;
  }
  if (current < 0) current = 0;
  // Moves on to the next enabled item. If none follows, the limit below settles on the last item,
  // though it is disabled: with 3 and 4 of five items disabled, current 3 becomes 4.
  if (HasListFlag(SkipDisabled))
    while (current < n && (ItemFlags(current) & EkListItemFlags::Enabled) == 0) ++current;
  if (current >= n) current = n - 1;
  // An empty list leaves current at 0, which is not a valid index there, so users of current have
  // to test it.
  if (current < 0) current = 0;
}

template <class T>
void EkListBoxT<EkList<T, 2>>::SelectCurrentIfNone() {
  if (!HasListFlag(MultiSelection) || !IsValidIndex(current)) return;
  // An existing selection is left as it is; the current item is marked just when nothing else is.
  if (GetFirstSelectedIndex() >= 0) return;
  MarkSelected(current);
  InvalidateItem(current);
}

template <class T>
void EkListBoxT<EkList<T, 2>>::Refresh() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (items == nullptr) {
    scrollBar->SetRange(0, 0, 0, 1, false);
    scrollBar->SetEnabled(false);
    if (scrollBarOnlyWhenNeeded) FitScrollBar();
    Invalidate();
    return;
  }
  // The order matters here. The items may have changed, so the selection range is widened before
  // it is searched; current is corrected before the layout because heights can depend on it; and
  // the scroll bar is judged by the counts of that layout.
  SelectionMayBeAnywhere();
  ClampCurrent();
  LayOutRows();
  if (scrollBarOnlyWhenNeeded) FitScrollBar();
  SelectCurrentIfNone();
  Invalidate();
}

template <class T>
void EkListBoxT<EkList<T, 2>>::LayOutRows() {
  const int32_t width = clientRect.right - clientRect.left + 1;
  // Either the count follows from the width or the width from the count. A client 250 wide holds 3
  // columns of 80, while a set count of 3 makes them 83 wide.
  if (HasListFlag(ComputeColumnCount))
    columnCount = std::max(width / ColumnWidth(), 1);
  else
    columnWidth = std::max(width / Columns(), 1);
  UpdateScrollRange();
}

template <class T>
void EkListBoxT<EkList<T, 2>>::FitScrollBar() {
  const bool shown = scrollBar->GetFlag(EkControlFlag::visible);
  bool needed = GetItemCount() > fullyVisibleCount;
  // The width to be gained by hiding the bar, from the client's right edge to the bar's. A client
  // ending at 183 and a bar of 16 starting at 184 give 16.
  const int32_t room = scrollBar->posx + scrollBar->sizex - 1 - clientRect.right;
  if (needed && shown && room > 0) {
    // A shown bar narrows the rows and a computed column count: try the
    // width the rows have without it, then lay out again as they are.
    const int32_t top = topItem;
    // The wider client is used just for the trial. It is narrowed again and the top item put back
    // before the second layout, because the first may have scrolled.
    clientRect.right += room;
    LayOutRows();
    needed = GetItemCount() > fullyVisibleCount;
    clientRect.right -= room;
    topItem = top;
    LayOutRows();
  }
  // Without this return every Refresh with items would request a layout, and UpdateGeometry calls
  // Refresh in turn.
  if (needed == shown) return;
  scrollBar->SetFlag(EkControlFlag::visible, needed);
  RequestLayout();
}

template <class T>
void EkListBoxT<EkList<T, 2>>::UpdateGeometry() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::UpdateGeometry();
  // Runs after the base's update because the rows are laid out in clientRect.
  Refresh();
}

// ---- Geometry.

template <class T>
template <class Visit>
void EkListBoxT<EkList<T, 2>>::WalkColumns(Measurer& measure, Visit&& visit) {
  const int32_t n = GetItemCount();
  const int32_t cc = Columns();
  // Measures and places items from topItem on and hands them to visit, which returns false to stop
  // the walk early.
  const int32_t cw = PlacedColumnWidth();
  const int32_t bottom = clientRect.bottom;
  int32_t x = clientRect.left;
  int32_t i = topItem;
  for (int32_t c = 0; c < cc && i < n; ++c, x += cw) {
    int32_t y = clientRect.top;
    while (i < n) {
      const int32_t hi = measure.Height(i);
      if (c < cc - 1 && int64_t{y} + hi - 1 > bottom) break;
      if (!visit(i, EkRect{x, y, x + cw - 1, y + hi - 1})) return;
      y += hi;
      ++i;
      if (y - 1 > bottom) return;  // cut by the bottom of the last column
    }
  }
}

template <class T>
EkRect EkListBoxT<EkList<T, 2>>::GetItemRect(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  using EkListBoxDetail::kNoRect;
  // Items scrolled out of view have no rectangle, so callers must be ready for an empty one.
  if (!IsValidIndex(index) || index < topItem || int64_t{index} >= int64_t{topItem} + visibleCount) return kNoRect;
  if (IsFixedHeight()) {
    // When the client is lower than one row no item gets a rectangle, not even the cut row, and
    // Paint draws no items.
    if (fullRows == 0) return kNoRect;
    const int32_t cc = Columns(), cw = PlacedColumnWidth(), h = RowHeight();
    // With 3 columns of 80 and rows of 20, the item at top + 5 has column 2 and row 1, so it
    // starts 160 to the right and 20 down.
    const int32_t k = index - topItem;
    EkRect r;
    r.left = clientRect.left + (k % cc) * cw;
    r.right = r.left + cw - 1;
    r.top = clientRect.top + (k / cc) * h;
    r.bottom = r.top + h - 1;
    return r;
  }
  EkRect found = kNoRect;
  Measurer measure(this);
  // The position depends on the heights of the items before this one, so the walk starts at the
  // top item and stops on reaching it.
  WalkColumns(measure, [&](int32_t i, const EkRect& r) {
    if (i != index) return true;
    found = r;
    return false;
  });
  return found;
}

template <class T>
EkRect EkListBoxT<EkList<T, 2>>::CheckBoxRectIn(const EkRect& r) {
  EkStyle* style = GetStyle();
  const int32_t s = style != nullptr ? style->GetMetric(EkStdSize::ListBoxItemCheckBoxSize) : 0;
  // In both layouts the item's rectangle is as high as its row or content.
  const int32_t hi = r.bottom - r.top + 1;
  EkRect box;
  box.left = r.left + checkBoxMargin;
  box.right = box.left + s - 1;
  // Centres the box in the height: a box of 16 in a row of 20 starts 10 - 8 = 2 below the top.
  box.top = r.top + hi / 2 - s / 2;
  box.bottom = box.top + s - 1;
  return box;
}

template <class T>
EkRect EkListBoxT<EkList<T, 2>>::GetCheckBoxRect(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkRect r = GetItemRect(index);
  // An item out of view passes its empty rectangle on, so no box position is derived from it.
  return EkListBoxDetail::IsEmptyRect(r) ? r : CheckBoxRectIn(r);
}

template <class T>
int32_t EkListBoxT<EkList<T, 2>>::ItemAtPoint(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const int32_t n = GetItemCount();
  if (n == 0) return -1;
  const int32_t cc = Columns();
  // Points to the left or right of the columns count for the nearest column.
  const int32_t col = std::clamp((x - clientRect.left) / PlacedColumnWidth(), 0, cc - 1);
  const int32_t dy = y - clientRect.top;
  const int32_t H = clientRect.bottom - clientRect.top;
  int64_t index;
  if (IsFixedHeight()) {
    // With top 6, 3 columns and rows of 20, a point 45 down in column 1 gives 6 + 2 * 3 + 1 = 13.
    index = int64_t{topItem} + int64_t{dy / RowHeight()} * cc + col;
  } else {
    Measurer measure(this);
    if (dy < 0) {
      // Beyond the view the heights are not walked but estimated from the top item. A point 50
      // above with a height of 20 gives two items before the top, enough to make a drag scroll.
      index = int64_t{topItem} + dy / std::max(measure.Height(topItem), 1);
    } else if (dy > H) {
      index = int64_t{topItem} + visibleCount + (dy - H) / std::max(measure.Height(topItem), 1);
    } else {
      // Each column takes the items that fit whole; the last column also
      // takes the one it shows cut, so that a click on it selects it.
      int32_t i = topItem;
      index = -1;
      // Earlier columns have to be walked as well, since they decide which item the wanted column
      // starts with.
      for (int32_t c = 0; c <= col && index < 0; ++c) {
        int64_t used = 0;
        while (i < n) {
          const int32_t hi = measure.Height(i);
          if (used + hi - 1 > H && c < cc - 1) break;
          used += hi;
          // The item is the first whose lower end lies past the point.
          if (c == col && used > dy) {
            index = i;
            break;
          }
          ++i;
          if (used - 1 > H) break;
        }
      }
      // The point is below the last item of its column. It gives the item that opens the next
      // column, or, in the last column, the end of the list after the clamp.
      if (index < 0) index = int64_t{i} + (col == cc - 1 ? 1 : 0);
    }
  }
  // In a list with items the result is a valid index even for points outside, so a caller that
  // needs a real hit must test the rectangle.
  return static_cast<int32_t>(std::clamp<int64_t>(index, 0, n - 1));
}

template <class T>
int32_t EkListBoxT<EkList<T, 2>>::GetItemContentHeight(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (!IsValidIndex(index)) return 0;
  // Borrows a drawer for this one call; a loop over many items does better with a measurer of its
  // own.
  Measurer measure(this);
  return measure.Height(index);
}

template <class T>
void EkListBoxT<EkList<T, 2>>::InvalidateItem(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (!IsValidIndex(index)) return;
  EkRect r = GetItemRect(index);
  // An item out of view has nothing to repaint.
  if (!EkListBoxDetail::IsEmptyRect(r)) InvalidateRect(r);
}

template <class T>
void EkListBoxT<EkList<T, 2>>::GetContentMinimalSize(int32_t& width, int32_t& height) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkStyle* style = GetStyle();
  const int32_t box = style != nullptr ? style->GetMetric(EkStdSize::ListBoxItemCheckBoxSize) : 0;
  // The width has room for the check boxes alone, not for the content: a box of 16 with margins of
  // 4 in 2 columns gives 48.
  width = EkScrollBar::ToInt32((int64_t{box} + 2 * int64_t{checkBoxMargin}) * Columns());
  height = EkScrollBar::ToInt32(int64_t{minVisibleRows} * GetItemHeight());
}

template <class T>
void EkListBoxT<EkList<T, 2>>::GetLayoutDrivenAxes(uint8_t& bits) {
  bits = 3;
}

// ---- Painting.

template <class T>
void EkListBoxT<EkList<T, 2>>::Paint(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (items == nullptr || drawer == nullptr) return;
  const EkRect clip = EkRect::Intersect(drawer->GetClipRect(), clientRect);
  EkDrawerClip restore(drawer);
  auto paintOne = [&](int32_t index, const EkRect& r) {
    const EkRect part = EkRect::Intersect(r, clip);
    if (EkListBoxDetail::IsEmptyRect(part)) return;
    drawer->SetClipRect(part);
    // The item gets its full rectangle although the clip is smaller, so its content keeps its
    // place when only a part is repainted.
    PaintItem(drawer, r, index);
  };
  // The visible count can exceed the items that remain: with top 8, 6 visible and 10 items the end
  // is 10.
  const int64_t end = std::min<int64_t>(int64_t{topItem} + visibleCount, items->Count());
  if (IsFixedHeight()) {
    for (int64_t index = topItem; index < end; ++index) {
      const EkRect r = GetItemRect(static_cast<int32_t>(index));
      if (r.top > clientRect.bottom) break;
      paintOne(static_cast<int32_t>(index), r);
    }
    return;
  }
  // One walk places every visible item; asking GetItemRect per item would
  // measure the rows above each one again.
  Measurer measure(this);
  WalkColumns(measure, [&](int32_t index, const EkRect& r) {
    if (index >= end || r.top > clientRect.bottom) return false;
    paintOne(index, r);
    return true;
  });
}

template <class T>
void EkListBoxT<EkList<T, 2>>::PaintItem(EkDrawer* drawer, const EkRect& r, int32_t index) {
  uint8_t itemBits = ItemFlags(index);
  const bool isCurrent = index == current;
  // With a single selection the current item is the selected one, and the flag is added to this
  // copy without being stored in the item.
  if (isCurrent && !HasListFlag(MultiSelection)) itemBits |= EkListItemFlags::Selected;
  uint8_t state = 0;
  GetStateFlags(state);
  // An item that is not enabled loses the lowest state bit even when the control itself has it.
  if ((itemBits & EkListItemFlags::Enabled) == 0) state &= static_cast<uint8_t>(~1u);
  const uint8_t savedState = drawer->GetState();
  drawer->SetState(state);
  EkStyle* style = GetStyle();
  if (style != nullptr) style->DrawSelector(this, drawer, r, itemBits, isCurrent);
  EkRect contentRect = r;
  if (ShowsCheckBox(index)) {
    const EkRect box = CheckBoxRectIn(r);
    // The low two bits as stored, 3 included; the style draws what it knows.
    if (style != nullptr)
      style->DrawItemCheckBox(this, drawer, static_cast<uint8_t>(itemBits & EkListItemFlags::CheckState), box);
    // The content starts behind the box and its margin, so it cannot be drawn over the box.
    contentRect.left = box.right + checkBoxMargin;
  }
  // The content is asked for with the flags used for drawing, so it can differ for a selected
  // item.
  EkContentHandle content = Traits::GetContent(*(*items)[index], this, itemBits);
  DrawItemContent(drawer, content, contentRect, state, index);
  drawer->SetState(savedState);
}

template <class T>
void EkListBoxT<EkList<T, 2>>::DrawItemContent(EkDrawer* drawer, const EkContentHandle& content, const EkRect& r,
                                               uint8_t state, int32_t) {
  // An item without content still shows its selector and check box, drawn before this call.
  if (content.IsEmpty()) return;
  const uint8_t savedState = drawer->GetState();
  drawer->SetState(state);
  // Leaves 2 pixels free on the left and right: a rectangle from 0 to 99 is drawn from 2 to 97.
  content.Draw(drawer, EkRect{r.left + 2, r.top, r.right - 2, r.bottom});
  drawer->SetState(savedState);
}
