// The combo edit: an edit with a button at its right end that drops down a
// menu of predefined texts; choosing one puts it into the edit, while any
// other text can still be typed. And the window menu: a plain window that
// behaves and looks like a pop-up menu but holds any controls.
#pragma once

#include "controls/ek_window.h"
#include "widgets/ek_edit.h"
#include "widgets/menus/ek_menu.h"

#include <vector>

class EkButton;

class EkComboEdit : public EkEdit {
 public:
  // A predefined text: shown as a text content (flags 8), value 0.
  class MenuItem : public EkMenuItem {
   public:
    explicit MenuItem(const EkString& text);
    EkString Text;
  };
  using DropDown = EkMenuT<EkList<MenuItem, 2>>;

  EkComboEdit(EkControl* parent, const EkString& id, const EkString& text);
  ~EkComboEdit() override;

  // Replaces the menu's items with one per text, in order. Takes no lock and
  // lays nothing out: the menu measures itself when it is next shown.
  void SetItems(const std::vector<EkString>& texts);
  // The edit's attributes, then "items" (added empty when missing) with one
  // "item" per text; "text" is required. A failed load keeps the old items.
  void LoadFromXml(EkXmlItem& element) override;
  void StoreHelpInfo(EkXmlItem& item) override;
  // Up and Down show the menu at the mouse cursor; everything else, Space
  // included, is the edit's.
  int32_t OnEvent(const EkSystemEvent& event) override;
  // A choice replaces the whole text and posts the change; a cancel leaves it.
  void OnMenuClosed(EkOnNotifyParams& params);
  void OnMenuButtonClick(EkOnClickParams& params);

  DropDown Menu;
  EkButton* MenuButton = nullptr;
};

// "Combo-edit", its description and its usage line, after the edit's help.
void EkStoreComboEditHelp(EkXmlItem& item);

class EkWindowMenu : public EkWindow {
 public:
  // No owner and no caption; closed, when shown modally, as soon as the focus
  // goes to a window that is not one of its own modal windows.
  explicit EkWindowMenu(const EkString& id);
};

extern template class EkMenuT<EkList<EkComboEdit::MenuItem, 2>>;
