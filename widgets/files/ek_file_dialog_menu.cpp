// The file dialog's filter menu. It is built on the pop-up menus, which this
// branch does not have yet: until they come, the filter button opens nothing
// and the first filter stays (a saved "filterindex" still chooses another).
#include "widgets/files/ek_file_dialog.h"

void EkFileDialog::ShowFilterMenu() {}

void EkFileDialog::OnFilterChosen() {}

void EkFileDialog::OnFilterMenuClosed(EkOnNotifyParams&) { OnFilterChosen(); }

void EkFileDialog::DeleteFilterMenu() { filterMenu = nullptr; }
