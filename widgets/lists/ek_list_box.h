// The list box: one template over the item type (EkListBoxT<EkList<T,2>>)
// that lays its items out in rows and columns of one fixed height or in
// columns of content heights, keeps a current item, an optional multiple
// selection and check marks, scrolls with a vertical bar at its right, lets
// items be dragged into a new order, and saves its selection and checks.
// The item types and the general list of the control-tree XML ("listbox")
// are declared here too.
//
// Bodies: ek_list_box_template.h (items, layout, selection, painting) and
// ek_list_box_input.h (input, saved state, help, XML); this header includes
// both, so that other instances (menus, file lists) can be made anywhere.
#pragma once

#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "controls/ek_stml_list_item.h"
#include "core/ek_event.h"
#include "core/ek_list.h"
#include "core/ek_string.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <type_traits>

class EkDrawer;
class EkScrollBar;
class EkXmlItem;

// ---- Items.

// A plain item: its flags, a shared content and eight bytes that belong to
// whoever fills the list (the list never touches them).
class EkListBoxItem {
 public:
  EkListBoxItem() = default;
  explicit EkListBoxItem(const EkContentHandle& itemContent, uint64_t data = 0)
      : content(itemContent), userData(data) {}

  // The content attributes into the item's own copy of its content, then
  // "check" (low two bits), "hascheckbox", "enabled" and "selected".
  void LoadFromXml(EkXmlItem& element);

  uint8_t flags = EkListItemFlags::NewItem;
  EkContentHandle content;
  uint64_t userData = 0;
};

// An item that shows one line of text.
class EkStringListBoxItem {
 public:
  EkStringListBoxItem() = default;
  explicit EkStringListBoxItem(const EkString& itemText) : text(itemText) {}

  uint8_t flags = EkListItemFlags::NewItem;
  EkString text;
};

// The content of a row measured with drawer: its height at width, its natural
// height for widths of 0 or less; 0 for an empty content or without a drawer.
int32_t EkListItemContentHeight(const EkContentHandle& content, EkDrawer* drawer, int32_t width);

// What the list asks of an item type: its flags byte, its content (state: the
// flags as drawn when painting, 1 for the current item and 0 for others when
// measuring), its height at a width, its state id (empty: none) and the text
// FindItemByText compares. The general form serves the polymorphic items
// through their base, without a state id.
template <class T>
struct EkListItemTraits {
  static_assert(std::is_base_of_v<EkListBoxItemBaseWithFeatures, T>,
                "a list item type needs a traits specialisation or the EkListBoxItemBaseWithFeatures base");
  static uint8_t& Flags(T& item) { return static_cast<EkListBoxItemBaseWithFeatures&>(item).flags; }
  static EkContentHandle GetContent(T& item, EkControl* list, uint32_t state) { return item.GetContent(list, state); }
  static int32_t GetHeight(T& item, EkControl* list, EkDrawer* drawer, int32_t width, bool isCurrent) {
    return EkListItemContentHeight(GetContent(item, list, isCurrent ? 1 : 0), drawer, width);
  }
  static EkString GetStateId(T&, EkControl*) { return EkString(); }
  static EkString GetText(T& item, EkControl* list) {
    const EkContentHandle content = GetContent(item, list, 0);
    return content.IsEmpty() ? EkString() : content->GetText(content);
  }
};

template <>
struct EkListItemTraits<EkListBoxItem> {
  static uint8_t& Flags(EkListBoxItem& item) { return item.flags; }
  static EkContentHandle GetContent(EkListBoxItem& item, EkControl*, uint32_t) { return item.content; }
  static int32_t GetHeight(EkListBoxItem& item, EkControl*, EkDrawer* drawer, int32_t width, bool) {
    return EkListItemContentHeight(item.content, drawer, width);
  }
  static EkString GetStateId(EkListBoxItem& item, EkControl*);
  // The content's text.
  static EkString GetText(EkListBoxItem& item, EkControl* list) { return GetStateId(item, list); }
};

template <>
struct EkListItemTraits<EkStringListBoxItem> {
  static uint8_t& Flags(EkStringListBoxItem& item) { return item.flags; }
  // A new single-line content on every call, left and top.
  static EkContentHandle GetContent(EkStringListBoxItem& item, EkControl*, uint32_t);
  static int32_t GetHeight(EkStringListBoxItem& item, EkControl* list, EkDrawer* drawer, int32_t width, bool) {
    return EkListItemContentHeight(GetContent(item, list, 0), drawer, width);
  }
  static EkString GetStateId(EkStringListBoxItem& item, EkControl*) { return item.text; }
  static EkString GetText(EkStringListBoxItem& item, EkControl*) { return item.text; }
};

// ---- Helpers the template shares with every instance (ek_list_box.cpp).

// "Multi-selection listbox" or "Listbox" and its usage lines.
void EkStoreListBoxHelp(EkXmlItem& item, bool multiSelection, bool movableItems);

// State ids to the first index that carries each, compared as
// EkString::CompareNoCase compares (case of A-Z and accents folded).
class EkListStateIdIndex {
 public:
  // Room for about expected ids.
  explicit EkListStateIdIndex(int32_t expected = 0);
  ~EkListStateIdIndex();
  EkListStateIdIndex(const EkListStateIdIndex&) = delete;
  EkListStateIdIndex& operator=(const EkListStateIdIndex&) = delete;

  // Keeps the first index of an id; empty ids are not kept.
  void Add(const EkString& id, int32_t index);
  // -1 for an empty or unknown id. Finding the ids in the order they were
  // added costs no probe.
  int32_t Find(const EkString& id);

 private:
  struct Map;
  Map* map_;
};

// ---- The template.

template <class List>
class EkListBoxT;

template <class T>
class EkListBoxT<EkList<T, 2>> : public EkControl {
 public:
  using Item = T;
  using ItemList = EkList<T, 2>;
  using Traits = EkListItemTraits<T>;
  using ItemEvent = EkEvent<EkOnItemParams<T*>, EkHandlerNoAdditionals>;

  // The list's own flags (byte 10 of the control's flags).
  enum : uint8_t {
    OwnsItems = 0x01,
    MultiSelection = 0x02,
    SelectOnMove = 0x04,
    ItemChecks = 0x08,
    MovableItems = 0x10,
    ComputeColumnCount = 0x20,
    SkipDisabled = 0x40,
    UnscaledItemHeight = 0x80,
  };

  // Owns its items; the item height is the style's "defaultlistboxitemheight"
  // (already in pixels); a vertical bar "VScrollBar" at the right.
  EkListBoxT(EkControl* parent, const EkString& id);
  ~EkListBoxT() override;

  // ---- Overrides of EkControl.

  // The list attributes; hostile numbers throw "Invalid value ({1}) of attribute ({0}).".
  void LoadFromXml(EkXmlItem& element) override;
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  void GetLayoutDrivenAxes(uint8_t& bits) override;
  void UpdateGeometry() override;
  // The visible items, each clipped to its rectangle and the client area.
  void Paint(EkDrawer* drawer) override;
  // Clamps the current item, derives the column count or width, sets the
  // scroll range, selects the current item of a multi-selection list in which
  // nothing is selected, and repaints.
  void Refresh() override;
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }
  int32_t OnEvent(const EkSystemEvent& event) override;
  // "link" over an enabled item's check box, "no" over a disabled one's.
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  bool SaveState(EkXmlItem& item) override;
  // Clears every check and selection, then restores them; restored changes
  // post their events.
  void LoadState(EkXmlItem& item) override;

  // ---- The list's own virtual operations.

  // Draws content into r narrowed by 2 pixels at each side, in state.
  virtual void DrawItemContent(EkDrawer* drawer, const EkContentHandle& content, const EkRect& r, uint8_t state,
                               int32_t index);
  // Selector, check box and content of the item at index in its rectangle r.
  virtual void PaintItem(EkDrawer* drawer, const EkRect& r, int32_t index);
  // A click, wheel step or navigation key applied to the item at index;
  // indexes outside the list are ignored.
  virtual void OnItemStateEvent(const EkSystemEvent& event, int32_t index);

  // ---- Items.

  // The item list, made when there is none. Selected bits written straight
  // into items (through this list, GetItemAt, GetSelectedItem) are seen by
  // every operation; ones written through the items field or an event's item
  // need a Refresh before SelectAll.
  ItemList* EnsureItems();
  // Takes the item over and lays the list out again.
  void AddItemValue(T* item);
  // Deletes the item; other indexes do nothing.
  void RemoveItemAt(int32_t index);
  void RemoveItem(T* item);
  void RemoveAllItems();
  int32_t GetItemCount();
  // Null outside the list.
  T* GetItemAt(int32_t index);
  bool IsValidIndex(int32_t index);
  // The current item, or null.
  T* GetSelectedItem();
  // -1 when no item is selected.
  int32_t GetFirstSelectedIndex();
  // The first item whose state id equals id without regard to case; -1 for
  // an empty id or none.
  int32_t FindItemByStateId(const EkString& id);
  // Under the window lock for reading: the first item whose text equals text
  // by EkString::CompareNoCase (case of A-Z and accents folded); -1 for none,
  // also in an empty list.
  int32_t FindItemByText(const EkString& text);
  // Clears the check state and the selected bit of every item.
  void ClearItemStates();

  // ---- Settings.

  // A height in style units (0: content heights); lays out again in a
  // realised window.
  void SetItemHeight(int32_t height);
  // At least 1.
  void SetColumnCount(int32_t count);
  // At least 1; no new layout.
  void SetColumnWidth(int32_t width);
  void SetComputeColumnCount(bool on);
  // The row height in pixels: style units are scaled by the style unless the
  // list's height is in pixels already or unscaled.
  int32_t GetItemHeight();

  // ---- Selection and checks.

  void SetSelectedItem(int32_t index, bool notify);
  // Multi-selection lists only.
  void SetItemSelected(int32_t index, bool selected, bool notify);
  // Multi-selection lists only, disabled items too.
  void SelectAll(bool select, bool notify);
  // Stores the low two bits of state.
  void SetItemCheck(int32_t index, int32_t state, bool notify);
  // Checked or grayed becomes unchecked, unchecked checked; a selected item of
  // a multi-selection list takes its selection with it.
  void ToggleItemCheck(int32_t index, bool notify);
  // Every selected and enabled item of a multi-selection list.
  void SetCheckOfSelected(int32_t state, bool notify);

  // ---- Scrolling.

  void SetTopItem(int32_t index);
  // Scrolls until the item is fully shown.
  void EnsureVisible(int32_t index);
  void OnScrollBarChanged(EkOnNotifyParams& params);
  // Visible and fully visible counts, the bar's range and the top item.
  void UpdateScrollRange();

  // ---- Geometry, in the list's own coordinates.

  // The empty rectangle {0, 0, -1, -1} for an item not shown.
  EkRect GetItemRect(int32_t index);
  EkRect GetCheckBoxRect(int32_t index);
  // Clamped into the list; -1 for an empty list.
  int32_t ItemAtPoint(int32_t x, int32_t y);
  int32_t GetItemContentHeight(int32_t index);
  void InvalidateItem(int32_t index);

  // ---- Flags.

  uint8_t& ListFlags() { return flags[10]; }
  bool HasListFlag(uint8_t bit) { return (flags[10] & bit) != 0; }
  void SetListFlag(uint8_t bit, bool on) { flags[10] = static_cast<uint8_t>(on ? flags[10] | bit : flags[10] & ~bit); }

  // An item's flags without its check state and selection.
  static constexpr uint8_t kClearedStates =
      static_cast<uint8_t>(~(EkListItemFlags::CheckState | EkListItemFlags::Selected));

  // ---- Fields.

  ItemList* items = nullptr;
  int32_t checkBoxMargin = 4;
  int32_t itemHeight = 0;
  int32_t columnCount = 1;
  int32_t columnWidth = 10;
  int32_t minVisibleRows = 2;
  int32_t current = 0;
  int32_t anchor = 0;
  int32_t topItem = 0;
  int32_t visibleCount = 1;
  int32_t fullyVisibleCount = 1;
  int32_t fullRows = 1;
  bool mouseDown = false;
  bool itemsMoved = false;
  // The item height came from the style's metric, which the skin scaled
  // already; a height in style units clears it.
  bool heightInPixels = false;
  // Every selected item lies in selectionLow .. selectionHigh, so that
  // clearing the selection of a long list visits only that range.
  int32_t selectionLow = 0;
  int32_t selectionHigh = INT32_MAX;
  EkScrollBar* scrollBar = nullptr;
  // The scroll bar shows only while the rows do not fit the list without it.
  bool scrollBarOnlyWhenNeeded = false;
  NotifyEvent OnSelectionChange;
  ItemEvent OnItemCheck;
  NotifyEvent OnScroll;
  NotifyEvent OnItemsMove;
  NotifyEvent OnItemsMoveEnd;
  NotifyEvent OnItemActivate;

 protected:
  class Measurer;
  template <class Visit>
  void WalkColumns(Measurer& measure, Visit&& visit);

  bool IsFixedHeight() const { return itemHeight != 0; }
  int32_t Columns() const { return columnCount > 0 ? columnCount : 1; }
  int32_t ColumnWidth() const { return columnWidth > 0 ? columnWidth : 1; }
  // The width a column is placed with: with a computed column count the
  // columns share the client width, so that a row spans its column's share.
  int32_t PlacedColumnWidth() {
    if (!HasListFlag(ComputeColumnCount)) return ColumnWidth();
    return std::max((clientRect.right - clientRect.left + 1) / Columns(), ColumnWidth());
  }
  // GetItemHeight, at least 1.
  int32_t RowHeight();
  uint8_t& ItemFlags(int32_t index) { return Traits::Flags(*(*items)[index]); }
  bool ShowsCheckBox(int32_t index) {
    return HasListFlag(ItemChecks) && (ItemFlags(index) & EkListItemFlags::HasCheckBox) != 0;
  }
  // The check box inside an item's rectangle r.
  EkRect CheckBoxRectIn(const EkRect& r);
  // Refresh's first step: the current item into the list, past disabled items
  // when they are skipped; none stays none in a list that selects on move.
  void ClampCurrent();
  // In a multi-selection list in which no item is selected, the current one.
  void SelectCurrentIfNone();
  // Moves the selected items of a multi-selection list by d as a block.
  void MoveSelectedBy(int32_t d);
  void PostSelectionChange() { OnSelectionChange.Post(EventProcessor(), this); }
  void SelectionMayBeAnywhere() {
    selectionLow = 0;
    selectionHigh = INT32_MAX;
  }
  void NoteSelected(int32_t index) {
    selectionLow = std::min(selectionLow, index);
    selectionHigh = std::max(selectionHigh, index);
  }
  // Sets the selected bit of the item at index.
  void MarkSelected(int32_t index) {
    ItemFlags(index) |= EkListItemFlags::Selected;
    NoteSelected(index);
  }
  // A key press the key table handles; false passes it on.
  bool HandleKeyDown(const EkSystemEvent& event);
  // Whether Enter acts on this list (handled without an activation handler).
  bool EnterActs();
  // With item checks, a current item that has a check box.
  bool SpaceActs();
  // The column count or width for the client width, then UpdateScrollRange.
  void LayOutRows();
  // With scrollBarOnlyWhenNeeded: shows the bar exactly when the rows need
  // scrolling at the width they have without it.
  void FitScrollBar();
  // The layout steps of UpdateScrollRange in each mode.
  void UpdateFixedRange(int32_t n);
  void UpdateVariableRange(int32_t n);
  // The content-height layout from top: visible and fully visible counts,
  // whether the last column cut an item, and the end of the last column.
  struct VariableLayout {
    int32_t visible = 0;
    int32_t fully = 0;
    int32_t next = 0;  // the first item not placed
    int32_t y = 0;     // below the last placed item
    bool cut = false;
  };
  VariableLayout LayOutFrom(Measurer& measure, int32_t top);
  // The list's "selected" attribute: SetSelectedItem without notification.
  void ApplySelectedAttribute(EkXmlItem& element);
};

using EkListBoxOfItems = EkListBoxT<EkList<EkListBoxItem, 2>>;
using EkStringListBox = EkListBoxT<EkList<EkStringListBoxItem, 2>>;

// The general list of control-tree XML (element "listbox"): its items come
// from the "item" sub-elements.
class EkListBox : public EkListBoxOfItems {
 public:
  using EkListBoxOfItems::EkListBoxOfItems;

  // The list attributes, the items (each single-line, left and centred
  // vertically unless it says otherwise), then "selected" once more.
  void LoadFromXml(EkXmlItem& element) override;
};

#include "widgets/lists/ek_list_box_template.h"
#include "widgets/lists/ek_list_box_input.h"

extern template class EkListBoxT<EkList<EkListBoxItem, 2>>;
extern template class EkListBoxT<EkList<EkStringListBoxItem, 2>>;
