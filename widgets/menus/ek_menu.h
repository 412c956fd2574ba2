// Pop-up menus: a list box of menu items shown in a top-level window of its
// own. A menu runs modally or modelessly, opens sub-menus to the right of
// items and keeps them in a chain (ParentMenu up, SubMenu down), reports the
// chosen item through the top menu of the chain, closes on Escape or when the
// focus leaves the chain, and lays its items out in as many columns as the
// work area needs.
//
// The template EkMenuT<EkList<T,2>> serves any item type that has the menu
// item's fields (Value, SubMenu of the same menu type, OnChosen); bodies in
// ek_menu_template.h, included below.
#pragma once

#include "widgets/ek_readable_content.h"
#include "widgets/lists/ek_list_box.h"

#include <cstdint>
#include <type_traits>

template <class List>
class EkMenuT;

class EkMenuItem;
using EkMenuOfItems = EkMenuT<EkList<EkMenuItem, 2>>;

// A menu item: a shared content that shows it, the value the menu reports
// when it is chosen, an optional sub-menu and an event posted when chosen.
// Texts given to the STML constructors are mark-up: outside text (file
// names, preset names) goes through EkEscapeSTML first.
class EkMenuItem : public EkListBoxItemBaseWithFeatures {
 public:
  using NotifyEvent = EkEvent<EkOnNotifyParams, EkHandlerNoAdditionals>;

  // Shares content.
  EkMenuItem(const EkContentHandle& content, int32_t value);
  // An icon cell (EkStdIcon, or -1 for none) and the text.
  EkMenuItem(const EkString& text, int32_t icon, int32_t value);
  // An icon cell, then the title in bold over the description.
  EkMenuItem(const EkString& title, const EkString& description, int32_t icon, int32_t value);
  // Deletes an owned sub-menu and the owned object.
  ~EkMenuItem() override;
  EkMenuItem(const EkMenuItem&) = delete;
  EkMenuItem& operator=(const EkMenuItem&) = delete;

  // What the list asks of its items.
  EkContentHandle GetContent(EkControl*, uint32_t) { return Content; }
  // The content's height at width, measured with list's drawer.
  int32_t GetHeight(EkControl* list, int32_t width, bool isCurrent);

  int32_t Value = 0;
  EkMenuOfItems* SubMenu = nullptr;
  uint8_t OwnsSubMenu = 0;
  EkContentHandle Content;
  NotifyEvent OnChosen;
  EkObject* OwnedObject = nullptr;
};

// The STML row of the two text constructors, exposed for the items that build
// their own content the same way.
EkContentHandle EkMenuItemRow(const EkString& cells);

template <class T>
class EkMenuT<EkList<T, 2>> : public EkListBoxT<EkList<T, 2>> {
 public:
  using Base = EkListBoxT<EkList<T, 2>>;
  using Menu = EkMenuT<EkList<T, 2>>;

  // A pop-up window of its own, created at once (no caption, not resizable,
  // no saved state, closed when it loses the focus), owned by owner's window
  // when given.
  EkMenuT(EkControl* owner, const EkString& id);
  ~EkMenuT() override;

  // ---- Overrides.

  // Columns, item width and row height from the work area and the items;
  // never higher than the work area's rows.
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  // The menu takes the size of its items: the minimal-size pass from 1 x 1.
  void ComputeSize() override;
  int32_t OnEvent(const EkSystemEvent& event) override;
  // "link" over an item, "no" elsewhere.
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  // At the mouse cursor, modally: 1 when something with a value other than -1
  // was chosen, else 2.
  int32_t ShowModal(EkControl* owner) override;
  // At the mouse cursor, modelessly; the window's OnClosed tells the outcome.
  void Show(EkControl* owner) override;
  // Modelessly, left-aligned under anchor (above it when the work area has no
  // room below), so the menu never covers the control that opened it.
  void ShowUnder(EkControl* anchor);
  void DrawItemContent(EkDrawer* drawer, const EkContentHandle& content, const EkRect& r, uint8_t state,
                       int32_t index) override;
  void OnItemStateEvent(const EkSystemEvent& event, int32_t index) override;
  // Only the window's own state; items keep no check or selection.
  bool SaveState(EkXmlItem& item) override;
  void LoadState(EkXmlItem& item) override;

  // ---- Items.

  // Appends item (the menu owns it) and lays the menu out again.
  void AddItem(T* item);

  // ---- The chain.

  Menu* GetTopMenu();
  // Hides menu's window and those of the menus open below it, clearing their
  // chain links; they can be shown again.
  static void CloseSubMenus(Menu* menu);
  // sub (or null) becomes the open sub-menu, level with item index; the
  // focus stays here.
  void OpenSubMenu(Menu* sub, int32_t index);
  // The item's sub-menu when the item is enabled, else none.
  void OpenItemSubMenu(int32_t index);
  void ActivateCurrentItem();
  void Cancel();
  // Closes this sub-menu (and those below it); its parent takes the focus.
  void BackToParent();
  void Close(int32_t result);
  void UpdateIconColumn();
  void PlaceAtCursor(EkControl* owner);
  // Drops the menu down at a screen point, owned by owner's window; the
  // chain's end is reported to notifyTarget as a MenuClosed event, and the
  // target closes the menu.
  void ShowAt(int32_t x, int32_t y, EkControl* owner, EkControl* notifyTarget);
  // Focus lost to window (null: outside the program).
  void OnFocusMoved(EkWindowClient* window);
  void OnCurrentItemChanged(EkOnNotifyParams& params);

  // The work area the menu lays itself out in.
  virtual EkRect MenuWorkArea() { return this->GetWindowWorkArea(); }

  T* ChosenItem = nullptr;
  int32_t ChosenValue = -1;
  uint8_t HasSubMenuColumn = 0;
  Menu* SubMenu = nullptr;
  Menu* ParentMenu = nullptr;
  EkControl* NotifyTarget = nullptr;
  int32_t SubMenuColumnSpacing = 12;

 protected:
  // The "right" icon's width plus the spacing, 0 without a style or icon.
  int32_t SubMenuColumnWidth();
  // Whether window is one of this chain's menus along SubMenu or ParentMenu links.
  bool InChain(EkWindowClient* window);
  // Moves the window so its top-left corner is at the screen point, kept
  // inside the work area.
  void MoveTo(EkPoint point);
  // A menu shows with no item highlighted, whatever was chosen last time:
  // the first Down highlights the first item, and Enter chooses nothing
  // until the pointer or a key has moved.
  void ClearHighlight();
  // The item's sub-menu; none for item types whose sub-menus are of another
  // menu type (the combo edit's items).
  static Menu* SubMenuOf(T* item) {
    if constexpr (std::is_convertible_v<decltype(item->SubMenu), Menu*>)
      return item->SubMenu;
    else
      return nullptr;
  }
};

// The menu of EkMenuItems, which can also be read from control-tree XML.
class EkMenu : public EkMenuOfItems {
 public:
  using EkMenuOfItems::EkMenuOfItems;

  // The list attributes, then one item per "item" child: "text" (STML),
  // "icon" (a standard icon name), "id" (the value, 32 bits). An item with
  // "item" children gets a sub-menu of its own read from it. At most 16
  // levels of menus and 1,024 sub-menus under one top menu.
  void LoadFromXml(EkXmlItem& element) override;

  static constexpr int32_t kMaxDepth = 16;
  static constexpr int32_t kMaxSubMenus = 1024;

 private:
  void LoadItems(EkXmlItem& element);
};

#include "widgets/menus/ek_menu_template.h"

extern template class EkMenuT<EkList<EkMenuItem, 2>>;
