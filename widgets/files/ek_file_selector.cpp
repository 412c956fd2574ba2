// The file selector: construction, the relays, list refills, selection and state.
#include "widgets/files/ek_file_selector.h"

#include "core/ek_enum_tables.h"
#include "core/ek_file_system.h"
#include "core/ek_sync.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_splitter.h"

namespace {

// Couples a directory tree to a file list so that the list is a view of the tree's selected
// folder. A selection in the tree enters through OnTreeSelect, which refills the list and then
// passes the event on; SelectDirectory, SetFilters and LoadState reach the same refill,
// RefreshFileList, directly. The tree holds the current path, the list holds the current file, and
// the getters only ask them. Operations that change both controls hold the window lock
// exclusively.
constexpr int32_t kMinRows = 4;

// Passes a notification on with its sender: posted again through the
// processor that delivered it, or, when it was called directly, at once.
void Relay(EkControl::NotifyEvent& target, EkEventProcessor* processor, EkObject* sender) {
  if (processor != nullptr)
    target.Post(processor, sender);
  else
    target.Invoke(EkOnNotifyParams{nullptr, sender});
}

}  // namespace

EkFileSelector::EkFileSelector(EkControl* parentControl, const EkString& controlId, const EkString& rootPath,
                               const EkFileFilterList* fileFilters, uint32_t options)
    : EkPanel(parentControl, controlId, false), filters(fileFilters) {
  EkControl* container = this;
  // With NoTree the splitter stays null and container stays this panel, so the test on splitter
  // further down picks the matching layout.
  if ((options & NoTree) == 0) {
    splitter = new EkSplitter(this, "splitter", false);
    splitter->SetGridSize(2, 1);
    splitter->SetFlag(EkControlFlag::useParentHelp, true);
    SetClientControl(splitter);
    container = splitter;
  }
  // Made even with NoTree, and then hidden, because RefreshFileList, the path getters and
  // LoadState use tree without a null test.
  tree = new EkDirectoryTreeControl(container, "DirectoryTree", rootPath, false, (options & TreeIcons) != 0);
  if ((options & Captions) != 0) tree->SetCaption(EkTranslate("Directory tree"), EkCaptionType::Small);
  tree->OnSelect.Connect(this, &EkFileSelector::OnTreeSelect);
  tree->SetFlag(EkControlFlag::useParentHelp, true);
  tree->minVisibleRows = kMinRows;
  tree->scrollBarOnlyWhenNeeded = true;
  if ((options & TreeButtons) != 0) tree->AddCommandButtons(nullptr, false);

  bool showIcons = (options & ListIcons) != 0;
  // Decided once, from the filters given here; SetFilters does not revisit it. DialogOptions
  // (0x76) has both ListIcons (0x20) and NoSingleIcons (0x40), so its list shows icons unless the
  // filters hold a single extension.
  if (fileFilters != nullptr && (options & NoSingleIcons) != 0 && fileFilters->HasSingleExtension()) showIcons = false;
  list = new EkFileListBox(container, "FileList", false, showIcons);
  if ((options & Captions) != 0) list->SetCaption(EkTranslate("Available files"), EkCaptionType::Small);
  list->SetFlag(EkControlFlag::useParentHelp, true);
  list->minVisibleRows = kMinRows;
  list->scrollBarOnlyWhenNeeded = true;
  list->OnDoubleClick.Connect(this, &EkFileSelector::OnEntryDoubleClick);
  if ((options & ListButtons) != 0) list->AddCommandButtons(nullptr, false);
  list->OnSelectionChange.Connect(this, &EkFileSelector::OnListSelectionChange);
  list->OnClick.Connect(this, &EkFileSelector::OnListClick);

  if (splitter != nullptr) {
    splitter->SetCellControl(0, 0, tree);
    splitter->SetCellControl(1, 0, list);
  } else {
    tree->SetVisible(false);
    SetClientControl(list);
  }
  EkFileSystem::CreatePath(rootPath);
}

EkFileSelector::~EkFileSelector() = default;

void EkFileSelector::StoreHelpInfo(EkXmlItem& item) {
  item.SetAttribute("controlname", EkTranslate("File selector"));
  item.SetAttribute("control",
                    EkTranslate("File selector contains a directory tree you use to move across the file system. In "
                                "many cases the range is limited to a subtree to maintain better organisation. Next "
                                "to the tree you can see list of files present in selected directory. There is a "
                                "splitter between both of them you can use to change size of both of the lists."));
}

// ---- Relays.

void EkFileSelector::OnTreeSelect(EkOnNotifyParams& params) {
  // The refill comes before the relays, so a handler of OnDirectoryChange or OnChanged finds the
  // list already showing the new folder.
  OnDirectorySelected();
  Relay(OnDirectoryChange, params.processor, params.sender);
  Relay(OnChanged, params.processor, params.sender);
}

void EkFileSelector::OnListSelectionChange(EkOnNotifyParams& params) {
  Relay(OnChanged, params.processor, params.sender);
}

void EkFileSelector::OnListClick(EkOnClickParams& params) { Relay(OnFileClick, params.processor, params.sender); }

// ---- The list follows the tree.

void EkFileSelector::RefreshFileList(const EkString& fileName) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  const EkString directory = tree->GetSelectedPath();
  bool filled = false;
  if (EkFileSystem::IsAccessibleDirectory(directory)) {
    try {
      list->Fill(directory, filters);
      filled = true;
    } catch (const EkException&) {
      // Gone or unreadable since the check: shown as inaccessible.
    }
  }
  // Set on each refill, so a list disabled by an inaccessible folder is enabled again by the next
  // one that fills.
  list->SetEnabled(filled);
  if (!filled) {
    // When the check fails, Fill never ran and the entries of the previous folder are still there.
    list->RemoveAllItems();
    return;
  }
  if (!fileName.IsEmpty()) SelectFile(fileName);
}

void EkFileSelector::SelectFile(const EkString& name) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // A name that is not listed gives -1 and leaves the selection as it is.
  const int32_t index = list->FindByName(name);
  if (index >= 0) list->SelectSingleItem(index, false);
}

void EkFileSelector::SelectDirectory(const EkString& relativePath, const EkString& fileName) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  tree->SelectPath(relativePath, false);
  // Refilled here rather than through OnTreeSelect, whose refill passes an empty name and would
  // not select fileName.
  RefreshFileList(fileName);
}

void EkFileSelector::SetFilters(const EkFileFilterList* newFilters) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  filters = newFilters;
  // The argument is evaluated before the call, so the name is read from the old list. If the new
  // filters hide that file, SelectFile finds nothing to select.
  RefreshFileList(GetSelectedFileName());
}

EkString EkFileSelector::GetSelectedFileName() { return list->GetSelectedFileName(); }

EkString EkFileSelector::GetSelectedDirectory() { return tree->GetSelectedPath(); }

EkString EkFileSelector::GetSelectedRelativeDirectory() { return tree->GetSelectedRelativePath(); }

EkString EkFileSelector::GetRootPath() { return tree->GetRootPath(); }

void EkFileSelector::SetMinVisibleRows(int32_t rows) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  tree->minVisibleRows = rows;
  list->minVisibleRows = rows;
}

void EkFileSelector::OnDirectorySelected() { RefreshFileList(EkString()); }

void EkFileSelector::OnEntryDoubleClick(EkOnClickParams&) {
  EkFileListBoxItem* item = list->GetSelectedItem();
  if (item == nullptr) return;
  if (item->isDirectory != 0) {
    const EkString relative = GetSelectedRelativeDirectory();
    // An empty relative path is the root itself, so the entry's name alone is the new path.
    SelectDirectory(relative.IsEmpty() ? item->name : EkString::CombinePath(relative, item->name), EkString());
  } else {
    OnFileActivate.Post(EventProcessor(), this);
  }
}

void EkFileSelector::LoadState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The state is loaded in two passes, with one control kept out of each. The list restores its
  // selection by entry name, so it must wait until the restored folder's entries are in it.
  list->SetFlag(EkControlFlag::enableSaveState, false);
  EkControl::LoadState(item);
  list->SetFlag(EkControlFlag::enableSaveState, true);
  RefreshFileList(EkString());
  // Keeps the second pass from restoring the tree again after the list was filled for its folder.
  tree->SetFlag(EkControlFlag::enableSaveState, false);
  EkControl::LoadState(item);
  tree->SetFlag(EkControlFlag::enableSaveState, true);
}
