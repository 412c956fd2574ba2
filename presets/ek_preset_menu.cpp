// The preset menu's window: the kind's entries, then "Edit" and "Close",
// shown modally at the anchor and destroyed on every way out.
#include "core/ek_enum_tables.h"
#include "presets/ek_presets_file.h"
#include "widgets/menus/ek_menu.h"

#include <memory>

namespace {

int32_t RunPresetMenu(EkControl* anchor, const std::vector<EkPresetMenuEntry>& entries, const EkString& editText,
                      const EkString& closeText) {
  struct Destroyer {
    void operator()(EkMenu* menu) const {
      menu->DestroyWindowTree();
      delete menu;
    }
  };
  std::unique_ptr<EkMenu, Destroyer> menu(new EkMenu(anchor, EkString()));
  // The kind's content as it is: a name is never read as mark-up.
  for (const EkPresetMenuEntry& entry : entries) menu->AddItem(new EkMenuItem(entry.content, entry.value));
  menu->AddItem(new EkMenuItem("Edit", editText, EkStdIcon::Process, kPresetMenuEdit));
  menu->AddItem(new EkMenuItem("Close", closeText, EkStdIcon::Close, -1));
  menu->ShowModal(anchor);
  return menu->ChosenValue;
}

}  // namespace

EkPresetManagerBase::MenuRunner EkPresetManagerBase::menuRunner = &RunPresetMenu;
