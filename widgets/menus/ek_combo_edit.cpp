// The combo edit with its drop-down menu of predefined texts, the combo
// edit's instance of the menu template, and the window menu.
#include "widgets/menus/ek_combo_edit.h"

#include "controls/ek_help.h"
#include "controls/ek_layout.h"
#include "core/ek_enum_tables.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_button.h"
#include "widgets/ek_key_codes.h"

// Couples an edit with a drop-down of predefined texts, and sets up a window that acts as a
// pop-up. The arrow keys and the button both end in Menu.Show, which gives no result; the outcome
// arrives later through OnClosed, where OnMenuClosed copies the choice into the edit. Each item
// keeps its plain text beside the content drawn for it, so that there is something to copy back.
template class EkMenuT<EkList<EkComboEdit::MenuItem, 2>>;

namespace {

// Text flags of an item: centred vertically.
constexpr uint8_t kItemTextFlags = 8;

}  // namespace

EkComboEdit::MenuItem::MenuItem(const EkString& text)
    : EkMenuItem(EkContentHandle::FromText(text, kItemTextFlags), 0), Text(text) {}

EkComboEdit::EkComboEdit(EkControl* parentControl, const EkString& controlId, const EkString& text)
    : EkEdit(parentControl, controlId, text), Menu(nullptr, EkString()) {
  MenuButton = new EkButton(this, "Menu", EkContentHandle::FromStdIcon(EkStdIcon::Down));
  MenuButton->OnButtonClick.Connect(this, &EkComboEdit::OnMenuButtonClick);
  MenuButton->SetFlag(EkControlFlag::useParentHelp, true);
  Menu.OnClosed.Connect(this, &EkComboEdit::OnMenuClosed);
  (new EkLayoutRight(this))->Add(MenuButton);
}

EkComboEdit::~EkComboEdit() = default;

void EkComboEdit::SetItems(const std::vector<EkString>& texts) {
  DropDown::ItemList* list = Menu.EnsureItems();
  list->Clear();
  for (const EkString& text : texts) list->Add(new MenuItem(text));
}

void EkComboEdit::LoadFromXml(EkXmlItem& element) {
  EkEdit::LoadFromXml(element);
  EkXmlItem* items = element.GetOrAddSubItem("items");
  // Texts are gathered before the menu is touched: if a required attribute is missing and the read
  // throws, SetItems is never reached.
  std::vector<EkString> texts;
  const EkString itemName("item");
  for (EkXmlItem* sub : items->SubItems())
    if (sub->GetName().EqualsNoCase(itemName)) texts.push_back(sub->GetRequiredAttribute("text"));
  SetItems(texts);
}

void EkComboEdit::StoreHelpInfo(EkXmlItem& item) {
  EkEdit::StoreHelpInfo(item);
  EkStoreComboEditHelp(item);
}

int32_t EkComboEdit::OnEvent(const EkSystemEvent& event) {
  const bool arrow = event.keyCode == EkKey::Up || event.keyCode == EkKey::Down;
  if (arrow && event.type == EkSystemEvent::KeyDown) {
    Menu.Show(this);
    return 1;
  }
  // The key-up is consumed as well, so the base edit never sees the release of a key whose press
  // it was not given.
  if (arrow && event.type == EkSystemEvent::KeyUp) return 1;
  return EkEdit::OnEvent(event);
}

void EkComboEdit::OnMenuClosed(EkOnNotifyParams&) {
  // Items here carry value 0, so a choice passes this test, while -1 means that nothing was
  // chosen.
  if (Menu.ChosenValue < 0 || Menu.ChosenItem == nullptr) return;
  {
    // The inner block releases this lock before PostChanged runs, by which time the new text is
    // already set.
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    SetText(Menu.ChosenItem->Text);
    Invalidate();
  }
  // The user changed the text.
  PostChanged();
}

void EkComboEdit::OnMenuButtonClick(EkOnClickParams&) { Menu.Show(this); }

void EkStoreComboEditHelp(EkXmlItem& item) {
  static constexpr const char* kLines[] = {
      // Space types a space: the field is an editor first.
      "<control>Up or Down key</control> or a click on the button shows the menu.",
  };
  EkStoreTypeHelp(item, "Combo-edit",
                  "Combo-edit control is editable like normal editor, however you can use button located on the "
                  "right side to show a menu containing predefined values ",
                  kLines);
}

// ---- The window menu.

EkWindowMenu::EkWindowMenu(const EkString& controlId) : EkWindow(nullptr, controlId, EkString(), 0) {
  // Centring is off so that the window can stay where its opener places it.
  SetFlag(EkControlFlag::moveToScreenCenter, false);
  SetFlag(EkControlFlag::autoSaveState, false);
  SetFlag(EkControlFlag::closeOnDeactivate, true);
  captionFlags = EkMenuDetail::kCaptionCloseOnly;
  controlType = EkControlType::Menu;
  captionType = 0;
}
