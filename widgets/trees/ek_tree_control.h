// EkTreeControlT<T>: the tree control, written once for every item type
// (ek_tree_item.h gives the item contract). It shows the open branches of an
// item hierarchy one row per item, with connector lines, expand boxes,
// optional check boxes and each item's content, keeps one selected item and
// scrolls by whole rows with a vertical scroll bar at its right side. Rows lie
// in the client rectangle the scroll bar's layout leaves.
//
// Display order: an item, then (when open) its children's shown subtrees, then
// its next sibling. With the root hidden its children form the first level.
// An item's display level L is depth + 1 with the root shown, else depth; its
// connector and expand box stand in indent column L - 1, its check box and
// content from column L on.
//
// Lock modes are those of the owner window's lock: queries shared, changes
// exclusive. Events are posted, never called.
//
// The definitions are in ek_tree_control_impl.h, included by the files that
// instantiate the template.
#pragma once

#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "core/ek_event.h"
#include "widgets/trees/ek_tree_item.h"

#include <algorithm>
#include <cstdint>

class EkScrollBar;
class EkXmlItem;

// The non-template parts every instance shares.
struct EkTreeControlShared {
  // "controlname" and the five usage lines, each translated.
  static void StoreHelp(EkXmlItem& item);
};

template <class T>
class EkTreeControlT : public EkControl {
 public:
  using ItemEvent = EkEvent<EkOnItemParams<T*>, EkHandlerNoAdditionals>;

  // Option bits (the control's own flag byte).
  enum : uint8_t { ItemChecks = 1, ShowRoot = 2, OwnsRoot = 4 };

  EkTreeControlT(EkControl* parent, const EkString& id);
  ~EkTreeControlT() override;

  uint8_t& Options() { return flags[10]; }
  bool HasItemChecks() { return (Options() & ItemChecks) != 0; }
  bool ShowsRoot() { return (Options() & ShowRoot) != 0; }
  void SetOption(uint8_t bit, bool on) { Options() = static_cast<uint8_t>(on ? Options() | bit : Options() & ~bit); }

  // ---- Virtual operations of the control.

  // The common attributes, then "showroot", "itemchecks", "itemheight" and
  // "minvisiblerows" when present.
  void LoadFromXml(EkXmlItem& element) override;
  // 0 wide, minVisibleRows rows high.
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  void GetLayoutDrivenAxes(uint8_t& bits) override;
  void UpdateGeometry() override;
  void Paint(EkDrawer* drawer) override;
  // UpdateScrollRange, then Invalidate.
  void Refresh() override;
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }
  int32_t OnEvent(const EkSystemEvent& event) override;
  // "link" over a check box or an expander column.
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  bool SaveState(EkXmlItem& element) override;
  void LoadState(EkXmlItem& element) override;

  // Paints one row: selection, connector lines, expand box, ancestor lines,
  // content, check box. origin is the client rectangle's top-left corner.
  virtual void PaintItem(EkDrawer* drawer, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         const EkPoint& origin, T* item);
  // The item states of item's subtree into element; true when anything was written.
  virtual bool SaveItemState(T* item, EkXmlItem& element);
  virtual void LoadItemState(T* item, EkXmlItem& element);

  // ---- Items and settings.

  // No lock. Deletes an owned old root; in a realised window the selection
  // and the top item are chosen again by the next layout.
  void SetRoot(T* newRoot);
  T* GetRoot() { return root; }
  T* GetSelected() { return selected; }
  // Style units, scaled by ScaleY; forgets the selection and the top item in
  // a realised window.
  void SetItemHeight(int32_t height);
  // The pixel height of a row, at least 1.
  int32_t RowHeight();

  // ---- Display order (shared).

  // The first item shown: the root when shown, else its first child, else null.
  T* Root();
  T* NextVisibleItem(T* item);
  // The previous sibling's last shown descendant, else the parent (which may
  // be a hidden root).
  T* PreviousItem(T* item);
  T* LastItem();
  // The item at a display index counted from Root().
  T* ItemAtRow(int32_t index);
  // Display index from Root(), -1 when not shown.
  int32_t VisibleIndexOf(T* item);
  // The top item, chosen as Root() on first asking.
  T* FirstVisibleItem();
  // Whole rows in the client rectangle.
  int32_t VisibleRowCount();

  // ---- Layout (exclusive).

  int32_t CountItems();
  bool FillPage();
  void UpdateScrollRange();

  // ---- Geometry and hit tests (shared, control coordinates).

  // Row counted from the top item, at most pageRows + 1 rows looked at, else -1.
  int32_t RowOnScreen(T* item);
  // The row's rectangle; -1 leaves out unchanged.
  int32_t GetItemRect(T* item, EkRect& out);
  void InvalidateItem(T* item);
  // The item under a control y.
  T* ItemAtY(int32_t y);
  EkRect ItemCheckBoxRect(T* item, int32_t rowOffset);
  T* CheckBoxItemAt(EkPoint p);
  T* ExpanderItemAt(EkPoint p);

  // ---- Selection, scrolling, opening and checks.

  void SelectItem(T* item, bool notify);
  void SetTopItem(T* item);
  // Opens or closes every ancestor of item, not item itself.
  void SetAncestorsOpen(T* item, bool open);
  void ScrollToItem(T* item);
  void ToggleItem(T* item);
  void ToggleCheck(T* item);
  bool ClickCheckBox(EkPoint p);
  bool ClickExpander(EkPoint p);
  void PageUp();
  // Moves the top item by rows (up when negative) within the list; the
  // selection stays.
  void ScrollRows(int32_t rows);
  void PageDown();
  // The scroll bar moved: its position's item becomes the top item.
  void OnScrollBarMoved();

  // ---- Saved state.

  bool SaveItemPath(T* item, EkXmlItem& element, const EkString& name);
  T* LoadItemPath(EkXmlItem& element, const EkString& name);
  // An exact match first, then one without regard to case; -1 for an empty id.
  int32_t ChildIndexOf(T* item, const EkString& id);
  bool SaveItemCheck(T* item, EkXmlItem& element);
  void ResetItemStates(T* item);

  // A length in 96-dpi pixels on this desktop, never smaller.
  static int32_t TreeDp(int32_t length) { return std::max(EkDesktopPixels(length), length); }

  // ---- Fields.

  T* root = nullptr;
  T* selected = nullptr;
  T* top = nullptr;
  int32_t pageRows = 1;
  int32_t itemCount = 1;
  int32_t topIndex = 0;
  int32_t rowsFromTop = 0;
  EkScrollBar* scrollBar = nullptr;
  // The scroll bar shows only while there are more rows than the view holds.
  bool scrollBarOnlyWhenNeeded = false;
  int32_t drawLines = 1;
  int32_t rowHeight = 0;
  // Set while rowHeight came from the style's metric, which the skin loader
  // has already scaled; heights given in style units are scaled here.
  bool heightInPixels = true;
  // The indent columns, the lines and the expand box, in 96-dpi pixels at
  // the desktop's scale when the tree is made.
  int32_t margin = TreeDp(2);
  int32_t indent = TreeDp(14);
  int32_t lineOffset = TreeDp(5);
  int32_t connectorGap = TreeDp(4);
  int32_t expanderSize = TreeDp(9);
  int32_t checkSize = 0;
  int32_t checkGap = TreeDp(4);
  // Rows one wheel notch scrolls.
  static constexpr int32_t kWheelRows = 3;
  int32_t minVisibleRows = 2;
  NotifyEvent OnSelect;
  ItemEvent OnItemCheck;
  ItemEvent OnItemOpen;
  NotifyEvent OnScroll;

 protected:
  // The children of item, listed first for item types that load on demand.
  EkList<T, 2>& ChildrenOf(T* item) {
    if constexpr (T::kLoadsOnDemand) item->LoadChildrenOnce();
    return item->children;
  }
  int32_t Level(T* item) { return item->depth + (ShowsRoot() ? 1 : 0); }
  bool IsHiddenRoot(T* item) { return item == root && !ShowsRoot(); }
  // Whether ancestor is item or one of item's ancestors.
  static bool Contains(T* ancestor, T* item) {
    for (T* p = item; p != nullptr; p = p->parent)
      if (p == ancestor) return true;
    return false;
  }

 protected:
  // Frees node's children in a tree that lists on demand, moving a selection
  // inside them to node and forgetting a top item inside them first.
  void DropChildren(T* node) {
    if constexpr (T::kLoadsOnDemand) {
      if (selected != nullptr && selected != node && Contains(node, selected)) selected = node;
      if (top != nullptr && top != node && Contains(node, top)) top = nullptr;
      node->UnloadChildren();
    }
  }

 private:
  // The display-order steps without taking the lock, for walks that hold it.
  T* First();
  T* Next(T* item);
  T* Previous(T* item);
  void OnScrollBarChanged(EkOnNotifyParams& params);
  void PostSelect();
  void MoveSelection(T* candidate);
  int32_t HandleKey(int32_t keyCode);
};
