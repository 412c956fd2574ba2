// The definitions of EkTreeControlT<T>; included by the files that
// instantiate it (one explicit instantiation per item type).
#pragma once

#include "controls/ek_layout.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "raster/ek_drawer.h"
#include "raster/ek_style.h"
#include "raster/ek_system_event.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_key_codes.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/trees/ek_tree_control.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace EkTreeDetail {

// Shows an item hierarchy as rows and changes it by mouse, keys, scroll bar and saved state. The
// rows are not stored: First, Next and Previous derive them from the open flags, and indexes,
// rectangles and hit tests are counted along that walk. Changes of size, root, top item or open
// branches lead to UpdateScrollRange, which recounts, fills the page and sets the scroll bar; the
// bar's own moves return through SetTopItem. The selection and the top item are plain pointers
// into the hierarchy, so they must be moved or cleared before their items are freed.
inline bool IsTreeKey(int32_t key) {
  switch (key) {
    case EkKey::Enter:
    case EkKey::Space:
    case EkKey::PageUp:
    case EkKey::PageDown:
    case EkKey::End:
    case EkKey::Home:
    case EkKey::Up:
    case EkKey::Down:
    case EkKey::Left:
    case EkKey::Right: return true;
    default: return false;
  }
}

// Attribute values that are no numbers count as 0.
inline int64_t ReadInteger(EkXmlItem& element, const char* name) {
  // A missing attribute reads as 0 as well, so a caller that must keep its present setting asks
  // HasAttribute first.
  return element.GetAttribute(EkString(name), EkString("0")).ToInteger();
}

}  // namespace EkTreeDetail

template <class T>
EkTreeControlT<T>::EkTreeControlT(EkControl* parentControl, const EkString& controlId)
    : EkControl(parentControl, controlId) {
  // Item checks start switched off. Without a style, rowHeight stays 0 and RowHeight answers 1.
  Options() = ShowRoot | OwnsRoot;
  if (EkStyle* s = GetStyle()) {
    rowHeight = s->GetMetric(EkStdSize::DefaultTreeItemHeight);
    checkSize = s->GetMetric(EkStdSize::TreeItemCheckBoxSize);
  }
  controlType = EkControlType::TreeControl;
  // The tree's state never carries the clicked bit.
  SetFlag(EkControlFlag::pressedLook, false);
  // The bar is made with this control as its parent, and the destructor does not delete it.
  // UpdateScrollRange replaces the range given here.
  scrollBar = new EkScrollBar(this, "VScrollBar", EkScrollBar::Vertical, 0, 100, 0, 10, 1);
  scrollBar->OnChanged.Connect(this, &EkTreeControlT::OnScrollBarChanged);
  // The saved top item places the bar; a range of its own would be stale.
  scrollBar->SetFlag(EkControlFlag::enableSaveState, false);
  (new EkLayoutRight(this))->Add(scrollBar);
  ApplyStyleDefaultSize();
}

template <class T>
EkTreeControlT<T>::~EkTreeControlT() {
  // With OwnsRoot off the items belong to the caller and outlive the control.
  if ((Options() & OwnsRoot) != 0) T::DeleteTree(root);
  root = selected = top = nullptr;
}

// ---- Items and settings.

template <class T>
void EkTreeControlT<T>::SetRoot(T* newRoot) {
  // Without this test, setting the same owned root again would delete the tree and then keep a
  // pointer to it.
  if (newRoot == root) return;
  if ((Options() & OwnsRoot) != 0) T::DeleteTree(root);
  root = newRoot;
  // Both pointed into the old tree and must be gone before Refresh walks the new one. In a window
  // not yet realised they stay null until the first layout chooses them.
  selected = top = nullptr;
  if (!window->GetFlag(EkControlFlag::windowRealized)) return;
  Refresh();
  Invalidate();
}

template <class T>
void EkTreeControlT<T>::SetItemHeight(int32_t height) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The same number in another unit is a change: a metric of 20 pixels and a set height of 20
  // style units differ once ScaleY enlarges the latter.
  if (height == rowHeight && !heightInPixels) return;
  rowHeight = height;
  heightInPixels = false;
  if (!window->GetFlag(EkControlFlag::windowRealized)) return;
  // UpdateScrollRange then starts again from the first shown item, for the selection as well as
  // for the top.
  top = selected = nullptr;
  Refresh();
  Invalidate();
}

template <class T>
int32_t EkTreeControlT<T>::RowHeight() {
  int32_t h = rowHeight;
  // Heights from the style's metric skip this step, as scaling them here would scale them twice.
  if (!heightInPixels)
    if (EkStyle* s = GetStyle()) h = s->ScaleY(rowHeight);
  // A height of 0 or below would divide by zero in every row question.
  return std::max(h, 1);
}

// ---- Display order.

template <class T>
T* EkTreeControlT<T>::Root() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return First();
}

template <class T>
T* EkTreeControlT<T>::NextVisibleItem(T* item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return Next(item);
}

template <class T>
T* EkTreeControlT<T>::PreviousItem(T* item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return Previous(item);
}

template <class T>
T* EkTreeControlT<T>::First() {
  // A hidden root's open flag is not asked, so its first child is shown even while that flag is
  // off.
  if (root == nullptr) return nullptr;
  if (ShowsRoot()) return root;
  EkList<T, 2>& children = ChildrenOf(root);
  return children.IsEmpty() ? nullptr : children[0];
}

// Goes down into an open item, otherwise to the next sibling, otherwise to the next sibling of the
// nearest ancestor that has one. With root R holding A and B, and open A holding a, the walk is R,
// A, a, B, null: from a it climbs to A and takes B.
template <class T>
T* EkTreeControlT<T>::Next(T* item) {
  if (item == nullptr) return nullptr;
  if (item->IsOpen() && item->HasChildren()) {
    EkList<T, 2>& children = ChildrenOf(item);
    // An item that lists on demand may claim children and then list none; the walk then goes on as
    // if it were closed.
    if (!children.IsEmpty()) return children[0];
  }
  for (T* p = item; p != nullptr; p = p->parent) {
    // The walk never leaves the shown tree through a hidden root.
    if (p == root) return nullptr;
    if (p->next != nullptr) return p->next;
  }
  return nullptr;
}

// The reverse of Next. With root R holding A and B, and open A holding a, the step from B goes to
// A and down to its last shown descendant a; from A it goes to R. Callers that must stay on shown
// rows test the result with IsHiddenRoot.
template <class T>
T* EkTreeControlT<T>::Previous(T* item) {
  if (item == nullptr) return nullptr;
  if (item->previous == nullptr) return item == root ? nullptr : item->parent;
  T* p = item->previous;
  while (p->IsOpen() && p->HasChildren()) {
    EkList<T, 2>& children = ChildrenOf(p);
    if (children.IsEmpty()) break;
    p = children.Last();
  }
  return p;
}

// Walks from the top item, not from the first one, which gives the same end and saves the rows
// scrolled past.
template <class T>
T* EkTreeControlT<T>::LastItem() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  T* item = FirstVisibleItem();
  if (item == nullptr) return nullptr;
  for (T* n = Next(item); n != nullptr; n = Next(n)) item = n;
  return item;
}

// Walks index steps from the first item, so the cost grows with the index. An index past the end
// gives null.
template <class T>
T* EkTreeControlT<T>::ItemAtRow(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (index < 0) return nullptr;
  T* item = First();
  for (int32_t i = 0; i < index && item != nullptr; ++i) item = Next(item);
  return item;
}

// An item below a closed ancestor is not met by the walk, which is how -1 comes about;
// ScrollToItem uses that to find out that ancestors need opening.
template <class T>
int32_t EkTreeControlT<T>::VisibleIndexOf(T* item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (item == nullptr) return -1;
  int32_t index = 0;
  for (T* p = First(); p != nullptr; p = Next(p), ++index)
    if (p == item) return index;
  return -1;
}

template <class T>
T* EkTreeControlT<T>::FirstVisibleItem() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (root == nullptr) return nullptr;
  if (top == nullptr) top = First();
  return top;
}

// The bottom edge is inclusive, hence the + 1. A client rectangle from 0 to 99 with rows of 18
// pixels gives 100 / 18 = 5; the partial sixth row is not counted.
template <class T>
int32_t EkTreeControlT<T>::VisibleRowCount() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return static_cast<int32_t>((int64_t{clientRect.bottom} - clientRect.top + 1) / RowHeight());
}

// ---- Layout.

template <class T>
int32_t EkTreeControlT<T>::CountItems() {
  // Besides the count this sets topIndex and rowsFromTop, which FillPage and ScrollToItem read.
  // With 10 rows, a page of 5 and the top item at index 7, topIndex is 7 and rowsFromTop is 3.
  // pageRows must be up to date before the call.
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  topIndex = 0;
  rowsFromTop = 0;
  if (root == nullptr) return 0;
  int32_t count = 0;
  bool topMet = false;
  for (T* p = First(); p != nullptr; p = Next(p), ++count) {
    if (p == top && !topMet) {
      topIndex = count;
      topMet = true;
    }
    if (topMet) ++rowsFromTop;
  }
  // The top item is not among the shown rows, so the figures are those of a view that starts at
  // the first item.
  if (!topMet) rowsFromTop = count;
  rowsFromTop = std::min(rowsFromTop, pageRows);
  return count;
}

// Moves the top item up by as many rows as the page has blank at its end. With rowsFromTop 3 and a
// page of 5 it goes up two rows, or fewer if the list begins sooner. It leaves topIndex and
// rowsFromTop as they were, so after true the caller must count again.
template <class T>
bool EkTreeControlT<T>::FillPage() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (clientRect.bottom < clientRect.top || root == nullptr || top == nullptr) return false;
  bool moved = false;
  for (int32_t i = rowsFromTop; i < pageRows; ++i) {
    T* p = Previous(top);
    if (p == nullptr || IsHiddenRoot(p)) break;
    top = p;
    moved = true;
  }
  return moved;
}

template <class T>
void EkTreeControlT<T>::UpdateScrollRange() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Before the control has a height there is no page to compute, and neither the selection nor the
  // top item is chosen yet.
  if (int64_t{clientRect.bottom} - clientRect.top + 1 <= 0) return;
  bool defaulted = false;
  if (selected == nullptr) {
    selected = First();
    defaulted = true;
  }
  // Repeats until the page is full or the list's start is reached. With 10 rows, a page of 5 and
  // the top at index 7, the first round moves the top to 5; the second counts topIndex 5 and five
  // rows from there, moves nothing and ends.
  for (;;) {
    pageRows = VisibleRowCount();
    // The view is lower than one row; the scroll bar keeps its former range.
    if (pageRows == 0) return;
    FirstVisibleItem();
    itemCount = CountItems();
    if (!FillPage()) break;
  }
  // ScrollToItem can come back into this method through SetTopItem and Refresh. The nested call
  // normally finds the row in view and goes no deeper, and the fields used below then hold its
  // newer values.
  if (defaulted || !GetFlag(EkControlFlag::geometryDone)) ScrollToItem(selected);
  // The bar's position is the display index of the top item; OnScrollBarMoved turns it back into
  // an item with ItemAtRow.
  scrollBar->SetRange(0, itemCount - 1, topIndex, pageRows, false);
  // Hiding the bar widens the rows, which leaves their number the same: the
  // choice is stable.
  const bool bar = !scrollBarOnlyWhenNeeded || itemCount > pageRows;
  // A layout is requested just when the visibility changes. UpdateGeometry runs this method again,
  // so an unconditional request would have each layout ask for the next.
  if (scrollBar->GetFlag(EkControlFlag::visible) != bar) {
    scrollBar->SetFlag(EkControlFlag::visible, bar);
    RequestLayout();
  }
}

template <class T>
void EkTreeControlT<T>::UpdateGeometry() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The base goes first, because UpdateScrollRange divides the client rectangle that results from
  // placing the control.
  EkControl::UpdateGeometry();
  UpdateScrollRange();
}

template <class T>
void EkTreeControlT<T>::Refresh() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  UpdateScrollRange();
  Invalidate();
}

template <class T>
void EkTreeControlT<T>::GetContentMinimalSize(int32_t& width, int32_t& height) {
  width = 0;
  // Multiplied in 64 bits and capped, so that large settings cannot overflow. Rows of 20 pixels
  // and a minimum of 2 rows give 40.
  height = static_cast<int32_t>(std::min<int64_t>(int64_t{RowHeight()} * minVisibleRows, INT32_MAX));
}

template <class T>
void EkTreeControlT<T>::GetLayoutDrivenAxes(uint8_t& bits) {
  bits = 3;
}

// ---- Geometry and hit tests.

template <class T>
int32_t EkTreeControlT<T>::RowOnScreen(T* item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (item == nullptr) return -1;
  T* p = FirstVisibleItem();
  // The bound includes pageRows itself, so the partly visible row below the last whole one also
  // gets a rectangle and is painted and invalidated.
  for (int32_t row = 0; p != nullptr && row <= pageRows; ++row, p = Next(p))
    if (p == item) return row;
  return -1;
}

// Edges are inclusive: with a client top of 10 and rows of 18 pixels, row 2 reaches from 46 to 63.
// The return value is the row, so 0 is a success and callers test for a negative number.
template <class T>
int32_t EkTreeControlT<T>::GetItemRect(T* item, EkRect& out) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  int32_t row = RowOnScreen(item);
  if (row < 0) return -1;
  const int32_t h = RowHeight();
  const int32_t y = clientRect.top + row * h;
  out = {clientRect.left, y, clientRect.right, y + h - 1};
  return row;
}

template <class T>
void EkTreeControlT<T>::InvalidateItem(T* item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkRect r{0, 0, -1, -1};
  // An item off the screen has no rectangle and causes no repaint.
  if (GetItemRect(item, r) >= 0) InvalidateRect(r);
}

// A y above the client rectangle gives a row of 0 or less and therefore the top item, so OnEvent
// tests the rectangle before it asks. A y below the last item runs off the list and gives null.
template <class T>
T* EkTreeControlT<T>::ItemAtY(int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const int64_t row = (int64_t{y} - clientRect.top) / RowHeight();
  T* item = FirstVisibleItem();
  for (int64_t i = 0; i < row && item != nullptr; ++i) item = Next(item);
  return item;
}

// rowOffset is the row's top in pixels below the client top, not a row number. With a client
// corner at 0, margin 2, indent 14, level 1 and a check size of 13, the box spans x 16 to 28; in
// rows of 18 pixels an offset of 36 gives y 36 + 9 - 6 = 39 to 51.
template <class T>
EkRect EkTreeControlT<T>::ItemCheckBoxRect(T* item, int32_t rowOffset) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkRect r;
  r.left = clientRect.left + margin + Level(item) * indent;
  r.right = r.left + checkSize - 1;
  r.top = clientRect.top + rowOffset + RowHeight() / 2 - checkSize / 2;
  r.bottom = r.top + checkSize - 1;
  return r;
}

// The box's x range counts over the full height of the row, so a click just above or below the
// drawn box still hits it.
template <class T>
T* EkTreeControlT<T>::CheckBoxItemAt(EkPoint p) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (root == nullptr || !HasItemChecks()) return nullptr;
  T* item = ItemAtY(p.y);
  if (item == nullptr || !item->HasCheckBox()) return nullptr;
  const int32_t left = clientRect.left + margin + Level(item) * indent;
  return p.x >= left && p.x <= left + checkSize ? item : nullptr;
}

// The whole indent column reacts, not just the drawn box. With margin 2 and indent 14, an item of
// level 2 answers from 2 + 14 = 16 to 30, measured from the client's left edge.
template <class T>
T* EkTreeControlT<T>::ExpanderItemAt(EkPoint p) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (root == nullptr) return nullptr;
  T* item = ItemAtY(p.y);
  if (item == nullptr || !item->HasChildren()) return nullptr;
  const int32_t c = clientRect.left + margin + (Level(item) - 1) * indent;
  return p.x >= c && p.x <= c + indent ? item : nullptr;
}

template <class T>
int32_t EkTreeControlT<T>::HitTest(int32_t x, int32_t y, EkCursor*& cursor) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // These are the same tests that ClickCheckBox and ClickExpander make, so the cursor and the
  // clicks share their areas.
  if (CheckBoxItemAt({x, y}) != nullptr || ExpanderItemAt({x, y}) != nullptr) {
    cursor = nullptr;
    return EkStdCursor::Link;
  }
  return EkControl::HitTest(x, y, cursor);
}

// ---- Painting.

template <class T>
void EkTreeControlT<T>::Paint(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (root == nullptr) return;
  const EkRect& client = clientRect;
  // After this cut the area starts no higher than the client rectangle, so firstRow below cannot
  // be negative.
  const EkRect area = EkRect::Intersect(drawer->GetClipRect(), client);
  if (area.right < area.left || area.bottom < area.top) return;
  // The loop narrows the clip row by row, so the caller's clip has to be put back at the end.
  EkDrawerClip restore(drawer);
  const int32_t h = RowHeight();
  // With rows of 18 pixels, an area from 40 to 60 below the client top gives rows 2 to 3. Rows 0
  // and 1 are still walked, since Next is the way to reach row 2, but they are not painted.
  const int64_t firstRow = (int64_t{area.top} - client.top) / h;
  const int64_t lastRow = (int64_t{area.bottom} - client.top) / h;
  const EkPoint origin{client.left, client.top};
  T* item = FirstVisibleItem();
  for (int64_t i = 0; i <= lastRow && item != nullptr; ++i, item = Next(item)) {
    if (i < firstRow) continue;
    EkRect r{0, 0, -1, -1};
    if (GetItemRect(item, r) < 0) continue;
    const EkRect cut = EkRect::Intersect(area, r);
    if (cut.right < cut.left || cut.bottom < cut.top) continue;
    drawer->SetClipRect(cut);
    // The row is inset by two pixels at each side, while the columns are measured from origin; the
    // inset therefore does not shift lines or boxes away from the hit tests.
    PaintItem(drawer, r.left + 2, r.top, r.right - 2, r.bottom, origin, item);
  }
}

// Draws from back to front: selection, lines, content, check box. Columns come from the item's
// level, as in ItemCheckBoxRect and ExpanderItemAt, and a change to one of them needs the same
// change in the others. The drawer's state is put back before returning.
template <class T>
void EkTreeControlT<T>::PaintItem(EkDrawer* drawer, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  const EkPoint& origin, T* item) {
  EkStyle* style = GetStyle();
  uint8_t state = 0;
  GetStateFlags(state);
  // A disabled item is drawn with bit 0 of the control's state cleared, whatever the control's own
  // setting is.
  if (!item->IsEnabled()) state &= static_cast<uint8_t>(~1u);
  const uint8_t savedState = drawer->GetState();
  drawer->SetState(state);

  // A copy: the selected bit is added for drawing and is not stored in the item. A disabled
  // selected item goes without the bit, while isSelected still tells the style about it.
  uint8_t f = item->flags;
  const bool isSelected = item == selected;
  if (isSelected && item->IsEnabled()) f |= kEkTreeItemSelected;
  if (style != nullptr) style->DrawSelector(this, drawer, {left, top, right, bottom}, f, isSelected);

  const int32_t level = Level(item);
  const int32_t x0 = origin.x + margin + level * indent;
  const bool withBox = HasItemChecks() && item->HasCheckBox();
  EkRect box{0, 0, -1, -1};
  // Without a check box the content begins in the box's column. With a box spanning 16 to 28 and a
  // gap of 4 it begins at 32.
  int32_t contentLeft = x0;
  if (withBox) {
    box = ItemCheckBoxRect(item, top - origin.y);
    contentLeft = box.right + checkGap;
  }

  if (drawLines != 0 && style != nullptr) {
    // The connector stands one column left of the content. With margin 2, indent 14 and an offset
    // of 5, level 1 has its line at 7 and level 2 at 21.
    int32_t x = origin.x + margin + (level - 1) * indent + lineOffset;
    const int32_t midY = (top + bottom) / 2;
    // The line runs through the row when a sibling follows and stops at the middle for the last
    // one, which leaves a corner there.
    style->DrawTreeLine(this, drawer, x, top, x, item->next != nullptr ? bottom : midY);
    style->DrawTreeLine(this, drawer, x, midY, x0 - connectorGap, midY);
    if (item->HasChildren()) {
      // Centred on the crossing of the two lines: size 9 around x = 7 begins at 7 - 4 = 3.
      const int32_t bl = x - expanderSize / 2, bt = midY - expanderSize / 2;
      style->DrawTreeExpander(this, drawer, {bl, bt, bl + expanderSize, bt + expanderSize}, x, midY, item->IsOpen());
    }
    // Each ancestor owns the column one step further left. Its line passes through this row only
    // when a sibling of that ancestor follows below. For a level 3 item with its line at 35, the
    // parent's column is at 21 and the grandparent's at 7. A hidden root has no column.
    for (T* a = item->parent; a != nullptr; a = a->parent) {
      if (IsHiddenRoot(a)) break;
      x -= indent;
      if (a->next != nullptr) style->DrawTreeLine(this, drawer, x, top, x, bottom);
    }
  }

  EkContentHandle content = item->GetContent(this, f);
  // Set before and after the content, since the style and the content both receive the drawer and
  // may change its state; the check box must be drawn with the row's state too.
  drawer->SetState(state);
  content.Draw(drawer, {contentLeft, top, right, bottom});
  drawer->SetState(state);

  if (withBox && style != nullptr) style->DrawItemCheckBox(this, drawer, f, box);
  drawer->SetState(savedState);
}

// ---- Selection, scrolling, opening and checks.

template <class T>
void EkTreeControlT<T>::PostSelect() {
  OnSelect.Post(EventProcessor(), static_cast<EkObject*>(this));
}

// Neither scrolls nor opens ancestors, which MoveSelection and ScrollToItem add where needed. Null
// clears the selection. Choosing the selected item again posts no event.
template <class T>
void EkTreeControlT<T>::SelectItem(T* item, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (item == selected) return;
  if (selected != nullptr) InvalidateItem(selected);
  if (item != nullptr) InvalidateItem(item);
  selected = item;
  if (notify) PostSelect();
}

template <class T>
void EkTreeControlT<T>::SetTopItem(T* item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  const int64_t height = int64_t{clientRect.bottom} - clientRect.top;
  // No height, or measured without a height limit.
  if (height < 0 || height >= INT32_MAX) return;
  // The item already at the top causes no refresh and no OnScroll, which also ends the exchange
  // with the scroll bar.
  if (item == nullptr || item == FirstVisibleItem() || IsHiddenRoot(item)) return;
  top = item;
  // Opened before Refresh, so that CountItems meets the new top item. Refresh may still move the
  // top up to fill the page: with 10 rows and a page of 5, asking for index 8 ends at index 5.
  SetAncestorsOpen(item, true);
  Refresh();
  OnScroll.Post(EventProcessor(), static_cast<EkObject*>(this));
}

// When closing a tree that lists on demand, item itself can be freed along with its parent's
// children, so the caller must not use it afterwards. The loop survives this because it moves
// upwards, and a freed item lies below the one it stands on.
template <class T>
void EkTreeControlT<T>::SetAncestorsOpen(T* item, bool open) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (item == nullptr) return;
  for (T* p = item->parent; p != nullptr; p = p->parent) {
    // A closed folder keeps no rows that may be stale when it opens again.
    if (!open && p->IsOpen()) DropChildren(p);
    p->SetFlag(kEkTreeItemOpen, open);
  }
  Invalidate();
}

// Relies on topIndex and pageRows from the last count. An item above the view, or in a closed
// branch, becomes the top item; one below it moves up just far enough to be the last whole row.
template <class T>
void EkTreeControlT<T>::ScrollToItem(T* item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (item == nullptr) return;
  const int32_t index = VisibleIndexOf(item);
  const int32_t n = index < 0 ? -1 : index - topIndex;
  if (n < 0) {
    SetTopItem(item);
  } else if (n >= pageRows) {
    // With topIndex 3, a page of 5 and the item at index 9, n is 6 and the top moves 6 - 5 + 1 = 2
    // rows to index 5, which shows 5 to 9.
    T* t = FirstVisibleItem();
    for (int32_t i = 0; i < n - pageRows + 1; ++i) {
      T* next = Next(t);
      if (next == nullptr) break;
      t = next;
    }
    SetTopItem(t);
  }
}

template <class T>
void EkTreeControlT<T>::ScrollRows(int32_t rows) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (rows == 0 || root == nullptr) return;
  const int32_t count = CountItems();
  // The last top index that still fills the page. With 10 rows and a page of 5 it is 5, so
  // scrolling by 3 from index 4 ends at 5 instead of 7. At either end the row does not change and
  // no OnScroll is posted.
  const int64_t last = std::max<int64_t>(0, int64_t{count} - pageRows);
  const int64_t from = std::max(0, VisibleIndexOf(FirstVisibleItem()));
  const auto row = static_cast<int32_t>(std::clamp<int64_t>(from + rows, 0, last));
  if (row != from) SetTopItem(ItemAtRow(row));
}

template <class T>
void EkTreeControlT<T>::OnScrollBarMoved() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // A position past the end of the list gives null and changes nothing.
  if (T* p = ItemAtRow(scrollBar->position)) SetTopItem(p);
}

template <class T>
void EkTreeControlT<T>::OnScrollBarChanged(EkOnNotifyParams&) {
  OnScrollBarMoved();
}

template <class T>
void EkTreeControlT<T>::ToggleItem(T* item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (item == nullptr) return;
  // A closed item of a tree that lists on demand is listed afresh as it
  // opens: what it holds may have changed since it was last looked at.
  if (!item->IsOpen()) DropChildren(item);
  if (!item->HasChildren()) return;
  if (item->IsOpen()) {
    // Starting from the parent leaves out the case where item itself is selected, which needs no
    // move and no event. The answer is kept because DropChildren below would otherwise be the one
    // to move the selection, and it posts nothing.
    const bool holdsSelection = selected != nullptr && Contains(item, selected->parent);
    if (holdsSelection) selected = item;
    // A top item among the closed rows would leave them on the screen.
    if (top != nullptr && Contains(item, top->parent)) top = item;
    // The selection and the top item have left the branch by now, so its rows can be hidden and
    // freed.
    item->SetFlag(kEkTreeItemOpen, false);
    DropChildren(item);
    // The selection moved: listeners such as a file list follow it.
    if (holdsSelection) PostSelect();
  } else {
    item->SetFlag(kEkTreeItemOpen, true);
    EkList<T, 2>& children = ChildrenOf(item);
    if (!children.IsEmpty()) {
      // Two steps show as many children as fit while keeping the item in view. With a page of 5,
      // the item at index 3 and its last child at 13, the first call moves the top to 9 and the
      // second back to 3, so the item and four children are seen.
      ScrollToItem(children.Last());
      ScrollToItem(item);
    }
  }
  Refresh();
  // Posted for closing as well as for opening; a listener reads the item's open flag to tell them
  // apart.
  PostItemEvent(OnItemOpen, item);
}

// A state other than 0, grayed included, becomes 0. Whether the item has a check box is not tested
// here, so callers look first.
template <class T>
void EkTreeControlT<T>::ToggleCheck(T* item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (item == nullptr || !item->IsEnabled()) return;
  item->SetCheckState(item->CheckState() == 0 ? 1 : 0);
  InvalidateItem(item);
  PostItemEvent(OnItemCheck, item);
}

// True means the click hit a check box, even when the item is disabled and nothing was toggled;
// OnEvent then does not select the row.
template <class T>
bool EkTreeControlT<T>::ClickCheckBox(EkPoint p) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  T* item = CheckBoxItemAt(p);
  if (item == nullptr) return false;
  ToggleCheck(item);
  return true;
}

// Like ClickCheckBox, uses up a click in its area, so that opening a branch does not also select
// its row.
template <class T>
bool EkTreeControlT<T>::ClickExpander(EkPoint p) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  T* item = ExpanderItemAt(p);
  if (item == nullptr) return false;
  ToggleItem(item);
  return true;
}

// Steps the selection directly instead of calling SelectItem, so that a whole page posts OnSelect
// once. It stops at the first shown row when fewer than pageRows rows lie above.
template <class T>
void EkTreeControlT<T>::PageUp() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (root == nullptr || selected == nullptr) return;
  InvalidateItem(selected);
  for (int32_t i = 0; i < pageRows; ++i) {
    T* p = Previous(selected);
    if (p == nullptr || IsHiddenRoot(p)) break;
    selected = p;
  }
  InvalidateItem(selected);
  ScrollToItem(selected);
  PostSelect();
}

// The mirror of PageUp. Next ends the list with null and does not return a hidden root, so one
// test is enough.
template <class T>
void EkTreeControlT<T>::PageDown() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (root == nullptr || selected == nullptr) return;
  InvalidateItem(selected);
  for (int32_t i = 0; i < pageRows; ++i) {
    T* p = Next(selected);
    if (p == nullptr) break;
    selected = p;
  }
  InvalidateItem(selected);
  ScrollToItem(selected);
  PostSelect();
}

// ---- Input.

template <class T>
void EkTreeControlT<T>::MoveSelection(T* candidate) {
  // Null arises at the ends of the list, and a hidden root when going up or left from the first
  // level; in both cases the selection stays.
  if (candidate == nullptr || IsHiddenRoot(candidate)) return;
  SelectItem(candidate, true);
  ScrollToItem(candidate);
}

template <class T>
int32_t EkTreeControlT<T>::HandleKey(int32_t keyCode) {
  using namespace EkTreeDetail;
  switch (keyCode) {
    // Handled ahead of the others because these two need no present selection. For End, the last
    // item is asked for as the top and FillPage then pulls the view back to a full page.
    case EkKey::End:
    case EkKey::Home: {
      T* item = keyCode == EkKey::End ? LastItem() : First();
      SelectItem(item, true);
      SetTopItem(item);
      return 1;
    }
    default: break;
  }
  // The key still counts as handled, so it does not reach the base control.
  if (selected == nullptr) return 1;
  switch (keyCode) {
    case EkKey::Enter: ToggleItem(selected); break;
    case EkKey::Space:
      if (HasItemChecks() && selected->HasCheckBox())
        ToggleCheck(selected);
      else
        ToggleItem(selected);
      break;
    case EkKey::PageUp: PageUp(); break;
    case EkKey::PageDown: PageDown(); break;
    case EkKey::Up: MoveSelection(Previous(selected)); break;
    case EkKey::Down: MoveSelection(Next(selected)); break;
    case EkKey::Right:
      // Opens a closed item (that has children when it is listed again), else
      // goes to its first child.
      if (!selected->IsOpen())
        ToggleItem(selected);
      else if (selected->HasChildren())
        MoveSelection(Next(selected));
      break;
    case EkKey::Left:
      // Closes an open item, else goes to its parent.
      if (selected->IsOpen() && selected->HasChildren())
        ToggleItem(selected);
      else
        MoveSelection(selected->parent);
      break;
    default: break;
  }
  return 1;
}

template <class T>
int32_t EkTreeControlT<T>::OnEvent(const EkSystemEvent& event) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (root == nullptr) return EkControl::OnEvent(event);
  switch (event.type) {
    case EkSystemEvent::LeftDown:
    case EkSystemEvent::LeftDoubleClick: {
      // Mouse events carry window coordinates here; the hit tests expect them relative to the
      // control.
      const EkPoint p{event.x - absolutePosition.x, event.y - absolutePosition.y};
      if (!clientRect.Contains(p.x, p.y)) return EkControl::OnEvent(event);
      // The order settles a shared pixel: with margin 2 and indent 14, a level 1 expander column
      // ends at 16, where the check box begins, and x = 16 goes to the check box. A double click
      // in either area acts as one more click.
      if (ClickCheckBox(p) || ClickExpander(p)) return 1;
      if (T* item = ItemAtY(p.y)) {
        SelectItem(item, true);
        if (event.type == EkSystemEvent::LeftDoubleClick) ToggleItem(item);
      }
      return 1;
    }
    // A delta of 120 scrolls three rows up and -240 six rows down. The division drops the
    // remainder, so a delta of 60 moves nothing.
    case EkSystemEvent::MouseWheel:
      // Scrolls and leaves the selection: in a chooser the selection is the answer.
      ScrollRows(-(event.wheelDelta / 120) * kWheelRows);
      return 1;
    case EkSystemEvent::KeyDown:
      if (EkTreeDetail::IsTreeKey(event.keyCode)) return HandleKey(event.keyCode);
      return EkControl::OnEvent(event);
    case EkSystemEvent::KeyUp:
      // The press was taken by HandleKey, so its release is kept from the base control too.
      if (EkTreeDetail::IsTreeKey(event.keyCode)) return 1;
      return EkControl::OnEvent(event);
    default: return EkControl::OnEvent(event);
  }
}

// ---- Saved state.

template <class T>
int32_t EkTreeControlT<T>::ChildIndexOf(T* item, const EkString& id) {
  // Takes two passes so that an exact match wins wherever it stands. With children "Foo" and
  // "foo", the id "foo" gives 1 and "FOO" gives 0. Among equal texts the first child is taken.
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (item == nullptr || id.IsEmpty()) return -1;
  EkList<T, 2>& children = ChildrenOf(item);
  // On this host "Foo" and "foo" are two items.
  for (int32_t i = 0; i < children.Count(); ++i)
    if (children[i]->GetText() == id) return i;
  for (int32_t i = 0; i < children.Count(); ++i)
    if (children[i]->GetText().CompareNoCase(id) == 0) return i;
  return -1;
}

// False means that nothing was written, which lets SaveItemState delete an element it made in
// advance.
template <class T>
bool EkTreeControlT<T>::SaveItemCheck(T* item, EkXmlItem& element) {
  if (!HasItemChecks() || item->CheckState() == 0) return false;
  // The state's number, so that grayed comes back grayed.
  element.SetAttributeInteger("check", item->CheckState());
  return true;
}

template <class T>
bool EkTreeControlT<T>::SaveItemPath(T* item, EkXmlItem& element, const EkString& name) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (item == nullptr) return false;
  auto* path = new EkXmlItem(&element, name);
  std::vector<T*> steps;
  // Collected from the item upwards and written in reverse, so that the path reads from the top
  // down: item a in A below the root is saved as "A", "a". The root is left out, because
  // LoadItemPath starts there.
  for (T* p = item; p != nullptr && p != root; p = p->parent)
    if (!p->GetText().IsEmpty()) steps.push_back(p);
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    (new EkXmlItem(path, "item"))->SetAttribute("id", (*it)->GetText());
  return !steps.empty();
}

// Follows the path as far as it still exists. If "A", "a" was saved and a is gone, the answer is
// A; with an empty path it is the root.
template <class T>
T* EkTreeControlT<T>::LoadItemPath(EkXmlItem& element, const EkString& name) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (root == nullptr) return nullptr;
  EkXmlItem* sub = element.GetOrAddSubItem(name);
  T* item = root;
  for (EkXmlItem* step : sub->SubItems()) {
    if (step->GetName() != "item") continue;
    const int32_t i = ChildIndexOf(item, step->GetAttribute("id"));
    if (i < 0) break;
    // The index is valid for this list because ChildIndexOf has just listed the children and
    // nothing has dropped them since.
    item = item->children[i];
  }
  return item;
}

// SaveItemState leaves out items with nothing to tell, so a missing element means closed and
// unchecked. This brings the items to that state before LoadItemState applies what was saved.
template <class T>
void EkTreeControlT<T>::ResetItemStates(T* item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (item == nullptr) return;
  std::vector<T*> pending{item};
  while (!pending.empty()) {
    T* p = pending.back();
    pending.pop_back();
    p->SetCheckState(0);
    p->SetFlag(kEkTreeItemOpen, false);
    if constexpr (T::kLoadsOnDemand) {
      // Listed again, so that the state loaded next opens what is on disk now.
      DropChildren(p);
      p->LoadChildrenOnce();
    }
    for (T* child : p->children)
      if (child->ChildrenLoaded()) pending.push_back(child);
  }
}

template <class T>
bool EkTreeControlT<T>::SaveItemState(T* item, EkXmlItem& element) {
  // An explicit stack: items nest as deep as their source allows.
  struct Frame {
    T* item;
    EkXmlItem* element;
    // The index of the child to visit next, or INT32_MAX when the children are to be skipped.
    int32_t next;
    // Whether the item or something below it wrote any state, which decides if its element is
    // kept.
    bool result;
  };
  std::vector<Frame> stack;
  // An open item is kept and its children are walked. A closed one is walked only when checks are
  // in use, since marks may lie below it; otherwise its subtree is skipped.
  auto enter = [&](T* p, EkXmlItem* e) -> bool {
    const bool c = SaveItemCheck(p, *e);
    if (p->IsOpen()) {
      e->SetAttributeInteger("open", 1);
      stack.push_back({p, e, 0, true});
      return true;
    }
    if (HasItemChecks()) {
      stack.push_back({p, e, 0, c});
      return true;
    }
    stack.push_back({p, e, INT32_MAX, c});
    return false;
  };
  enter(item, &element);
  bool answer = false;
  while (!stack.empty()) {
    // A reference into the vector: it is copied before the pop and not used after enter, whose
    // push may move the frames.
    Frame& f = stack.back();
    EkList<T, 2>* children = nullptr;
    if (f.next != INT32_MAX) {
      if constexpr (T::kLoadsOnDemand) {
        // Saving does not list a folder; what was never listed has no open state to keep.
        children = f.item->ChildrenLoaded() ? &f.item->children : nullptr;
      } else {
        children = &f.item->children;
      }
    }
    if (children == nullptr || f.next >= children->Count()) {
      // Done with this item: its parent keeps its element when it wrote anything.
      const Frame done = f;
      stack.pop_back();
      // The outermost element belongs to the caller, so it gets no id and is not deleted here.
      if (stack.empty()) {
        answer = done.result;
        break;
      }
      if (done.result) {
        done.element->SetAttribute("id", done.item->GetText());
        // The parent's element must survive to hold this one, even if the parent has no state of
        // its own.
        stack.back().result = true;
      } else {
        done.element->Delete();
      }
      continue;
    }
    T* child = (*children)[f.next++];
    // An item without text could not be found again, since ChildIndexOf refuses an empty id.
    if (child->GetText().IsEmpty()) continue;
    auto* sub = new EkXmlItem(f.element, "item");
    if constexpr (T::kLoadsOnDemand) {
      if (!child->ChildrenLoaded()) {
        // Only the check mark of a folder never listed.
        if (SaveItemCheck(child, *sub))
          sub->SetAttribute("id", child->GetText()), stack.back().result = true;
        else
          sub->Delete();
        continue;
      }
    }
    enter(child, sub);
  }
  return answer;
}

template <class T>
void EkTreeControlT<T>::LoadItemState(T* item, EkXmlItem& element) {
  std::vector<std::pair<T*, EkXmlItem*>> pending{{item, &element}};
  while (!pending.empty()) {
    auto [p, e] = pending.back();
    pending.pop_back();
    if (HasItemChecks()) p->SetCheckState(static_cast<uint8_t>(EkTreeDetail::ReadInteger(*e, "check")));
    // Only the low byte counts, so 1 means open but 256 means closed.
    const bool open = (EkTreeDetail::ReadInteger(*e, "open") & 0xFF) != 0;
    p->SetFlag(kEkTreeItemOpen, open);
    if constexpr (T::kLoadsOnDemand) {
      if (!open) {
        // Safe for the stack: p's children are pushed further down, so no entry points below p at
        // this moment.
        DropChildren(p);
        // Nothing below a closed folder is worth listing unless checks are kept.
        if (!HasItemChecks()) continue;
      }
    }
    EkList<EkXmlItem, 2>& subs = e->SubItems();
    // Reversed onto the stack, so that items load in document order.
    for (int32_t k = subs.Count() - 1; k >= 0; --k) {
      EkXmlItem* sub = subs[k];
      if (sub->GetName() != "item") continue;
      const int32_t i = ChildIndexOf(p, sub->GetAttribute("id"));
      // Items that no longer exist are passed over together with everything saved below them.
      if (i >= 0) pending.push_back({p->children[i], sub});
    }
  }
}

template <class T>
bool EkTreeControlT<T>::SaveState(EkXmlItem& element) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  element.ClearContent();
  const bool base = EkControl::SaveState(element);
  const bool s = SaveItemPath(selected, element, "selected");
  const bool f = SaveItemPath(FirstVisibleItem(), element, "firstvisible");
  if (root != nullptr) {
    // A hidden root counts as open, so that SaveItemState walks its children even without item
    // checks and loading finds it open again.
    if (!ShowsRoot()) root->SetFlag(kEkTreeItemOpen, true);
    SaveItemState(root, element);
  }
  return base || s || f;
}

template <class T>
void EkTreeControlT<T>::LoadState(EkXmlItem& element) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::LoadState(element);
  if (root == nullptr) return;
  // Cleared before the states are reset, because relisting can free the items both pointed to.
  selected = nullptr;
  top = nullptr;
  ResetItemStates(root);
  // The states come before the two paths: closing a folder can drop its children, which would free
  // items that a path had already found.
  LoadItemState(root, element);
  SelectItem(LoadItemPath(element, "selected"), true);
  T* t = LoadItemPath(element, "firstvisible");
  // With a hidden root as the answer, top stays null and Refresh chooses the first shown item.
  if (!IsHiddenRoot(t)) top = t;
  Refresh();
}

// ---- XML and help.

template <class T>
void EkTreeControlT<T>::LoadFromXml(EkXmlItem& element) {
  EkControl::LoadFromXml(element);
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Options are touched only when their attribute is present, so settings made in code survive a
  // sparse element.
  if (element.HasAttribute("showroot")) SetOption(ShowRoot, EkTreeDetail::ReadInteger(element, "showroot") != 0);
  if (element.HasAttribute("itemchecks")) SetOption(ItemChecks, EkTreeDetail::ReadInteger(element, "itemchecks") != 0);
  if (element.HasAttribute("itemheight")) {
    EkReadIntAttribute(element, "itemheight", 0, 4096, rowHeight);
    // The number read is in style units, so RowHeight has to scale it from now on. A height of 0
    // still gives rows of one pixel there.
    heightInPixels = false;
  }
  EkReadIntAttribute(element, "minvisiblerows", 0, 4096, minVisibleRows);
}

template <class T>
void EkTreeControlT<T>::StoreHelpInfo(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::StoreHelpInfo(item);
  EkTreeControlShared::StoreHelp(item);
}
