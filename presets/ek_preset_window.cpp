// The preset window's shared part: construction, the list of the selected
// folder, saved state, saving, selecting and loading presets.
#include "presets/ek_preset_window.h"

#include "controls/ek_layout.h"
#include "controls/ek_measuring_drawer.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "presets/ek_presets_file.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_button.h"
#include "widgets/ek_splitter.h"

#include <algorithm>

namespace {

constexpr int32_t kSmallCaption = 1;
constexpr int32_t kIconLeft = 1;
constexpr uint8_t kSingleLine = 0x10;
constexpr int32_t kColumnPadding = 10;

}  // namespace

// While this constructor runs, the kind's overrides cannot be reached yet. It therefore lists no
// rows: Refresh returns early until the derived constructor calls SelectCurrentPreset, which sets
// kindReady.
EkPresetWindowBase::EkPresetWindowBase(EkPresetManagerBase* presetManager, EkControl* owner)
    : EkWindow(owner, presetManager->typeName + "presets", EkTranslate("Presets"), 1), manager(presetManager) {
  document.SetName(manager->typeName + "presets");
  // Has to come before the folder tree is made, since it creates the rootFolder that SetRoot is
  // given below.
  ReadDocument(owner);
  SetHelpText(EkTranslate("<name>Preset management window</name> provides management for your presets."));

  splitter = new EkSplitter(this, "splitter", false);
  splitter->SetGridSize(2, 1);
  SetClientControl(splitter);

  folderTree = new EkPresetTreeControl(splitter, "tree");
  folderTree->SetCaption(EkTranslate("Folders"), kSmallCaption);
  folderTree->OnSelect.Connect(this, &EkPresetWindowBase::OnFolderSelected);
  // The tree control owns rootFolder from here on. ReadDocument may delete and replace the root
  // only because it runs before this line.
  folderTree->SetRoot(rootFolder);
  folderTree->SetOption(EkPresetTreeControl::ShowRoot, true);
  folderTree->scrollBarOnlyWhenNeeded = true;
  folderTree->SetHelpText(
      EkTranslate("<name>Folders tree</name> lets you organize your presets into any number of folders. Use the "
                  "buttons in the bottom to create, rename or delete subfolders."));
  auto* folderRow = new EkLayoutBottom(folderTree);
  folderAdd = AddButton(folderTree, folderRow, "add", "Add", EkStdIcon::Add);
  folderRename = AddButton(folderTree, folderRow, "rename", "Rename", EkStdIcon::Process);
  folderDelete = AddButton(folderTree, folderRow, "delete", "Delete", EkStdIcon::Delete);
  folderExport = AddButton(folderTree, folderRow, "export", "Export", EkStdIcon::Save);
  folderImport = AddButton(folderTree, folderRow, "import", "Import", EkStdIcon::Load);
  folderAdd->OnButtonClick.Connect(this, &EkPresetWindowBase::OnNewFolder);
  folderRename->OnButtonClick.Connect(this, &EkPresetWindowBase::OnRenameFolder);
  folderDelete->OnButtonClick.Connect(this, &EkPresetWindowBase::OnDeleteFolder);
  folderExport->OnButtonClick.Connect(this, &EkPresetWindowBase::ExportDirectory);
  folderImport->OnButtonClick.Connect(this, &EkPresetWindowBase::ImportDirectory);

  presetList = new EkListBox(splitter, "listbox");
  presetList->SetCaption(EkTranslate("Presets"), kSmallCaption);
  presetList->SetItemHeight(0);
  presetList->EnsureItems();
  presetList->minClientSize = {150, 300};
  presetList->scrollBarOnlyWhenNeeded = true;
  // Double-click, activation of a row and the "Load" button all end in OnLoadPreset, so loading
  // has one path and one place that reports errors.
  presetList->OnDoubleClick.Connect(this, &EkPresetWindowBase::OnLoadPreset);
  presetList->OnItemActivate.Connect(this, &EkPresetWindowBase::OnListActivated);
  presetList->SetFocus();
  presetList->SetHelpText(
      EkTranslate("<name>Presets list</name> contains all presets available in selected folder. "
                  "<control>Double-click</control> or a preset or use <control>Load</control> button to load a "
                  "preset. Use buttons in the bottom of the list to perform additional changes."));
  auto* presetRow = new EkLayoutBottom(presetList);
  presetLoad = AddButton(presetList, presetRow, "load", "Load", EkStdIcon::Load);
  presetLoad->OnButtonClick.Connect(this, &EkPresetWindowBase::OnLoadPreset);
  presetAdd = AddButton(presetList, presetRow, "add", "Add", EkStdIcon::Add);
  presetReplace = AddButton(presetList, presetRow, "replace", "Replace", EkStdIcon::Process);
  presetDelete = AddButton(presetList, presetRow, "delete", "Delete", EkStdIcon::Delete);
  presetAdd->OnButtonClick.Connect(this, &EkPresetWindowBase::OnSaveNewPreset);
  presetReplace->OnButtonClick.Connect(this, &EkPresetWindowBase::OnReplacePreset);
  presetDelete->OnButtonClick.Connect(this, &EkPresetWindowBase::OnDeletePreset);

  splitter->SetCellControl(0, 0, folderTree);
  splitter->SetCellControl(1, 0, presetList);
  EkCloseButtonRow::Create(this);
}

EkPresetWindowBase::~EkPresetWindowBase() = default;

// Reads the file, builds the folders, packs unpacked presets and then lets the exchange run, in
// that order. On every way out rootFolder is a usable tree over document, which is empty if
// reading failed; the failure's text stays in readError for Show and SavePresets.
void EkPresetWindowBase::ReadDocument(EkControl* owner) {
  try {
    presetsPath = manager->GetPresetsPath();
    manager->ReadPresetsFile(document);
  } catch (const EkException& e) {
    // What the reader left behind must never be saved over the user's file.
    readError = e.Message();
    document.ClearContent();
    // Still needed for the emptied document: the tree control and Refresh expect a root node.
    BuildFolders();
    return;
  }
  // Folders are checked before anything is written: a file whose tree
  // cannot be built stays as it is.
  BuildFolders();
  if (IsReadOnly()) return;
  try {
    // The file is rewritten only when packing changed something, so opening the window on an
    // already packed file does not touch it here.
    if (EkPresetManagerBase::CompressPresets(document) != 0) document.SaveFile(presetsPath, false, "utf-8");
  } catch (const EkException&) {
    // The document stays packed in memory; the next command saves it.
  }
  bool reloaded = false;
  try {
    reloaded = manager->ExchangeIfDue(document, owner);
  } catch (const EkException& e) {
    // The file the exchange wrote could not be read back: as above.
    readError = e.Message();
    document.ClearContent();
    // The content has just been cleared, so the folder nodes built earlier point at elements that
    // are gone and must be rebuilt as after a real reload.
    reloaded = true;
  }
  if (!reloaded) return;
  // The old nodes refer to elements of the document before the reload. No control holds them yet,
  // so they are freed here; BuildFolders itself overwrites rootFolder without freeing it.
  delete rootFolder;
  BuildFolders();
}

void EkPresetWindowBase::BuildFolders() {
  rootFolder = new EkPresetTree();
  try {
    EkPresetTree::Build(rootFolder, &document);
  } catch (const EkException& e) {
    readError = e.Message();
    // Build may have stopped halfway. The nodes go before the elements they point to, and the root
    // alone remains, standing for an empty document.
    rootFolder->DeleteChildren();
    document.ClearContent();
    // Refresh uses node->data without a null check, so the root must have its element even after a
    // failure.
    rootFolder->data = &document;
  }
}

EkButton* EkPresetWindowBase::AddButton(EkControl* parent, EkLayout* row, const char* id, const char* text,
                                        int32_t icon) {
  auto* button = new EkButton(parent, id, EkContentHandle::FromTextAndStdIcon(EkTranslate(text), icon, kIconLeft));
  // Keeps the button out of the tab order, so Tab does not stop at each button of the row.
  button->SetFlag(EkControlFlag::tabStop, false);
  row->Add(button);
  return button;
}

// Called by the kind's constructor once its overrides can be reached; from here on Refresh does
// its work. The manager's index counts presets over the whole document, and one out of range, such
// as -1 or one left from a longer file, selects nothing.
void EkPresetWindowBase::SelectCurrentPreset() {
  kindReady = true;
  EkPresetList presets;
  presets.Load(document);
  const int32_t index = manager->currentPreset;
  if (index < 0 || index >= presets.Count()) return;
  // Kept beyond the selection below because a later LoadState may restore another folder and row;
  // it then selects this preset again.
  pendingPreset = presets[index];
  SelectPreset(pendingPreset);
}

void EkPresetWindowBase::UpdateGeometry() {
  EkWindow::UpdateGeometry();
  // Row contents and the column width are computed when the rows are built, so a change of
  // geometry needs them built anew.
  Refresh();
}

EkXmlItem* EkPresetWindowBase::PresetOfRow(int32_t index) {
  EkListBoxItem* item = presetList->GetItemAt(index);
  // The row holds the address of its element as an integer. It is valid only as long as the
  // element lives in document, so rows must be rebuilt after elements are removed.
  return item != nullptr ? reinterpret_cast<EkXmlItem*>(static_cast<uintptr_t>(item->userData)) : nullptr;
}

EkXmlItem* EkPresetWindowBase::SelectedPreset() {
  return presetList->GetSelectedItem() != nullptr ? PresetOfRow(presetList->current) : nullptr;
}

// Rebuilds the rows from the selected folder's element, then sets the buttons to match. It is the
// single place for both, so whatever changes the folder, the document or the geometry calls it.
void EkPresetWindowBase::Refresh() {
  if (!kindReady || presetList == nullptr) return;
  // One lock for the whole rebuild rather than one per row.
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  Invalidate();
  // The selection is remembered by row number, not by preset: after row 2 is deleted, the preset
  // that moves up into row 2 is selected. If the number no longer exists, say row 5 in a folder of
  // three, row 0 is taken.
  const int32_t remembered = presetList->current;
  presetList->RemoveAllItems();
  EkListBox::ItemList* rows = presetList->EnsureItems();
  EkPresetTree* node = folderTree->GetSelected();
  if (node == nullptr) {
    node = rootFolder;
    folderTree->SelectItem(node, false);
  }
  EkMeasuringDrawer measure(this);
  int32_t widest = 0;
  // Lists only the presets directly in this folder; those of subfolders appear when their own node
  // is selected.
  for (EkXmlItem* sub : node->data->SubItems()) {
    if (sub->GetName().CompareNoCase("preset") != 0) continue;
    EkContentHandle content = EkContentHandle::Create();
    // A preset the kind cannot show gets no row, so row numbers may lag behind places in the
    // folder. Use PresetOfRow to get from a row to its preset.
    if (!MakeRowContent(*sub, content) || content.IsEmpty()) continue;
    int32_t width = 0, height = 0;
    // Without a drawer to measure with, the width stays 0 and the column is only as wide as the
    // padding. Otherwise a widest row of 120 gives a column of 130.
    if (measure.Get() != nullptr) content->GetSize(content, measure.Get(), width, height);
    widest = std::max(widest, width);
    content->textAlignment |= kSingleLine;
    rows->Add(new EkListBoxItem(content, reinterpret_cast<uintptr_t>(sub)));
  }
  presetList->SetColumnWidth(widest + kColumnPadding);
  presetList->SetComputeColumnCount(true);
  if (presetList->IsValidIndex(remembered))
    presetList->SetSelectedItem(remembered, false);
  else if (presetList->GetItemCount() > 0)
    presetList->SetSelectedItem(0, false);
  presetList->Refresh();

  const bool writable = !IsReadOnly();
  const bool hasRows = presetList->GetItemCount() > 0;
  for (EkButton* b : {folderAdd, folderExport, folderImport, presetAdd}) b->SetEnabled(writable);
  // The root stands for the document itself, which has no "Name" to change and no parent to be
  // removed from.
  folderRename->SetEnabled(writable && node != rootFolder);
  folderDelete->SetEnabled(writable && node != rootFolder);
  for (EkButton* b : {presetLoad, presetReplace, presetDelete}) b->SetEnabled(writable && hasRows);
}

// Restores in two passes because the saved row only makes sense once its folder is listed. The
// first pass skips the list and restores the folder, Refresh then fills the list, and the second
// pass restores the list while skipping the tree. Each flag is switched back on so that later
// saves include both controls.
void EkPresetWindowBase::LoadState(EkXmlItem& element) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  presetList->SetFlag(EkControlFlag::enableSaveState, false);
  EkWindow::LoadState(element);
  presetList->SetFlag(EkControlFlag::enableSaveState, true);
  Refresh();
  folderTree->SetFlag(EkControlFlag::enableSaveState, false);
  EkWindow::LoadState(element);
  folderTree->SetFlag(EkControlFlag::enableSaveState, true);
  // The manager's current preset wins over the saved selection, but only once: it is cleared so
  // that a later LoadState keeps what was saved.
  if (pendingPreset != nullptr) {
    SelectPreset(pendingPreset);
    pendingPreset = nullptr;
  }
}

void EkPresetWindowBase::Show(EkControl* owner) {
  EkWindow::Show(owner);
  if (!IsReadOnly() || readErrorShown) return;
  // Set before the dialog opens, so the message appears once per window even if Show is called
  // again meanwhile.
  readErrorShown = true;
  EkString text = EkFormat(EkTranslate("The presets file \"{0}\" could not be read: {1}"), presetsPath, readError);
  text += "\n";
  text += EkTranslate("It is kept as it is; presets can be saved again once it is repaired or removed.");
  EkShowError(EkContentHandle::FromText(text), this, EkString());
}

void EkPresetWindowBase::SavePresets() {
  // The buttons are disabled in this state, but the check stands here as well so that no other
  // caller can write the emptied document over the user's file.
  if (IsReadOnly())
    throw EkException(EkFormat(EkTranslate("The presets file \"{0}\" could not be read: {1}"), presetsPath, readError));
  EkPresetManagerBase::CompressPresets(document);
  // A path without a directory part yields an empty folder, and then there is nothing to create.
  const EkString folder = presetsPath.FileDirectory();
  if (!folder.IsEmpty() && !EkFileSystem::Exists(folder)) EkFileSystem::CreatePath(folder);
  document.SaveFile(presetsPath, false, "utf-8");
}

void EkPresetWindowBase::SelectPreset(EkXmlItem* preset) {
  if (preset == nullptr) return;
  EkXmlItem* folder = preset->GetParent();
  // Climbs past elements that are neither a folder nor the document, because only those two kinds
  // have a tree node. If it runs out of parents, folder is null, no node matches and the selection
  // stays.
  while (folder != nullptr && folder != &document && folder->GetName().CompareNoCase("Directory") != 0)
    folder = folder->GetParent();
  EkPresetTree* node = EkPresetTree::FindByData(rootFolder, folder);
  if (node == nullptr) return;
  folderTree->SelectItem(node, false);
  folderTree->ScrollToItem(node);
  // The rows must be those of the new folder before they are searched. If the kind cannot show the
  // preset, the search finds nothing and the row chosen by Refresh stays selected.
  Refresh();
  // Rows exist only for presets the kind can show, so the row is found by its
  // preset, not by the preset's place in the folder.
  for (int32_t row = 0; row < presetList->GetItemCount(); ++row)
    if (PresetOfRow(row) == preset) {
      presetList->SetSelectedItem(row, false);
      break;
    }
}

void EkPresetWindowBase::SetCurrentPreset(EkXmlItem* preset) {
  EkPresetList presets;
  presets.Load(document);
  // The index counts over the whole document, not within the folder, because stepping to the next
  // or previous preset runs through the whole file: row 0 of a folder may well be preset 7.
  manager->currentPreset = presets.IndexOf(preset);
}

void EkPresetWindowBase::OnLoadPreset(EkOnClickParams&) {
  try {
    EkXmlItem* preset = SelectedPreset();
    if (preset == nullptr) return;
    // A damaged packed preset throws here, so the message is shown and the current preset stays. A
    // plain refusal by the kind's reader is not reported back, and the current preset moves all
    // the same.
    ApplyPreset(*preset);
    SetCurrentPreset(preset);
  } catch (const EkException& e) {
    EkShowError(EkContentHandle::FromText(e.Message()), this, EkString());
  }
}

void EkPresetWindowBase::OnListActivated(EkOnNotifyParams&) {
  // OnLoadPreset ignores its parameters and works from the selected row, so an empty set will do.
  EkOnClickParams click{};
  OnLoadPreset(click);
}

// Selecting a folder changes only what is listed; the manager's current preset moves when one is
// loaded.
void EkPresetWindowBase::OnFolderSelected(EkOnNotifyParams&) { Refresh(); }
