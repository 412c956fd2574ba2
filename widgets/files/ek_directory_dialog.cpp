#include "widgets/files/ek_directory_dialog.h"

#include "controls/ek_layout.h"

EkDirectoryDialog::EkDirectoryDialog(const EkString& dialogId, const EkString& dialogCaption, const EkString& rootPath,
                                     bool withButtons)
    : EkWindow(nullptr, dialogId, dialogCaption, 1) {
  tree = new EkDirectoryTreeControl(this, "tree", rootPath, false, true);
  tree->minClientSize = {300, 300};
  tree->scrollBarOnlyWhenNeeded = true;
  tree->AddCommandButtons(nullptr, false);
  SetClientControl(tree);
  custom = new EkContainer(this, "custom", false);
  (new EkLayoutBottom(this))->Add(custom);
  if (withButtons) buttons = EkOkCancelButtonRow::Create(this, true);
}

EkString EkDirectoryDialog::GetSelectedPath() { return tree->GetSelectedPath(); }
