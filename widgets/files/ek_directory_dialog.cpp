#include "widgets/files/ek_directory_dialog.h"

#include "controls/ek_layout.h"
#include "core/ek_enum_tables.h"
#include "core/ek_file_system.h"
#include "core/ek_sync.h"
#include "widgets/ek_edit.h"
#include "widgets/files/ek_file_commands.h"

namespace {

constexpr uint8_t kTextFlags = 0x08;

}  // namespace

EkDirectoryDialog::EkDirectoryDialog(const EkString& dialogId, const EkString& dialogCaption, const EkString& rootPath,
                                     bool withButtons)
    : EkWindow(nullptr, dialogId, dialogCaption, 1) {
  new EkLayoutTop(this);
  pathEdit = new EkEdit(this, "path", EkString());
  pathEdit->layoutBorder = {4, 4};  // clear of the window's edge
  AddLabeledControl(EkContentHandle::FromText(EkTranslate("Path"), kTextFlags), pathEdit);
  // A typed folder that exists opens in the tree as it is typed; Enter, as
  // everywhere but on a button, presses OK, which takes the typed path.
  pathEdit->OnChanged.Connect(this, &EkDirectoryDialog::OnPathTyped);
  pathEdit->SetHelpText(EkTranslate(
      "<name>Path</name> shows the chosen folder. Write a different one: the tree opens it when it exists, and OK "
      "or enter chooses it."));
  tree = new EkDirectoryTreeControl(this, "tree", rootPath, false, true);
  tree->minClientSize = {300, 300};
  tree->scrollBarOnlyWhenNeeded = true;
  tree->AddCommandButtons(nullptr, false);
  // The commands are reached by Tab here: the dialog is the tree's whole use.
  EkFileCommands::ReachCommandsByTab(tree);
  tree->OnSelect.Connect(this, &EkDirectoryDialog::OnTreeSelect);
  SetClientControl(tree);
  custom = new EkContainer(this, "custom", false);
  (new EkLayoutBottom(this))->Add(custom);
  if (withButtons) buttons = EkOkCancelButtonRow::Create(this, true);
  tree->SetFocus();
}

EkString EkDirectoryDialog::TypedPath() {
  EkString typed = pathEdit->GetText();
  typed.Trim();
  if (typed.IsEmpty() || !tree->GetRootPath().IsEmpty()) return EkString();
  const EkString logical = EkFileSystem::FromTypedPath(typed);
  // From the root: a drive form ("C:/...") after the typed POSIX one was read.
  if (logical.Length() < 2 || logical[1] != u':') return EkString();
  return EkFileSystem::MakeAbsolute(logical);
}

EkString EkDirectoryDialog::GetSelectedPath() {
  const EkString typed = pathEdit->GetText() != shownPath ? TypedPath() : EkString();
  return typed.IsEmpty() ? tree->GetSelectedPath() : typed;
}

void EkDirectoryDialog::UpdateGeometry() {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    if (pathEdit->GetText() == shownPath) ShowSelectedPath();
  }
  EkWindow::UpdateGeometry();
}

void EkDirectoryDialog::ShowSelectedPath() {
  const EkString path = tree->GetSelectedPath();
  shownPath = tree->GetRootPath().IsEmpty() ? EkFileSystem::DisplayPath(path)
                                            : EkString::RelativePath(path, tree->GetRootPath());
  pathEdit->SetText(shownPath);
}

void EkDirectoryDialog::OnTreeSelect(EkOnNotifyParams&) { ShowSelectedPath(); }

void EkDirectoryDialog::OnPathTyped(EkOnNotifyParams&) {
  EkString typed = pathEdit->GetText();
  if (typed == shownPath) return;  // the tree's own selection
  typed.Trim();
  if (typed.IsEmpty()) return;
  // Selected without notice: the field keeps what is being typed.
  if (tree->GetRootPath().IsEmpty()) {
    const EkString path = TypedPath();
    if (!path.IsEmpty() && EkFileSystem::DirectoryExists(path)) tree->SelectRelativePath(path, false);
  } else if (EkFileSystem::DirectoryExists(EkString::CombinePath(tree->GetRootPath(), typed))) {
    tree->SelectPath(typed, false);
  }
}
