// The file dialog's filter menu: one entry per filter, its index as value,
// shown modelessly under the filter button; the closed menu's choice becomes the filter.
#include "widgets/files/ek_file_dialog.h"

#include "widgets/ek_button.h"
#include "widgets/menus/ek_menu.h"

void EkFileDialog::ShowFilterMenu() {
  if (FilterCount() < 2) return;
  auto* menu = new EkMenu(nullptr, "FilterMenu");
  for (int32_t i = 0; i < FilterCount(); ++i)
    menu->AddItemValue(new EkMenuItem(EkContentHandle::FromText(GetFilterText(i), 0x08), i));
  if (ownsFilterMenu) DeleteFilterMenu();
  filterMenu = menu;
  ownsFilterMenu = true;
  menu->OnClosed.Connect(this, &EkFileDialog::OnFilterMenuClosed);
  menu->ShowUnder(filterButton);
}

void EkFileDialog::OnFilterChosen() {
  const int32_t chosen = filterMenu != nullptr ? filterMenu->ChosenValue : -1;
  if (chosen < 0 || chosen >= FilterCount()) return;
  filterIndex = chosen;
  ApplyFilter();
}

void EkFileDialog::OnFilterMenuClosed(EkOnNotifyParams&) { OnFilterChosen(); }

void EkFileDialog::DeleteFilterMenu() {
  delete filterMenu;
  filterMenu = nullptr;
}
