// EkFileSelector: a directory tree and a file list side by side in a
// splitter; the list always shows the entries of the folder selected in the
// tree that pass the current filters. It relays the user's moves as events
// of its own and restores a saved state folder first, then file. Control-tree
// XML makes one for "fileselector": empty id and root, no filters, 0x76.
#pragma once

#include "controls/ek_control.h"
#include "core/ek_file_filter.h"
#include "widgets/files/ek_directory_tree_control.h"
#include "widgets/files/ek_file_list_box.h"

class EkSplitter;

class EkFileSelector : public EkPanel {
 public:
  enum : uint32_t {
    Captions = 0x01,       // "Directory tree" and "Available files"
    TreeButtons = 0x02,    // create, rename and delete under the tree
    ListButtons = 0x04,    // rename and delete under the list
    TreeIcons = 0x10,      // the tree reads icons and folder settings
    ListIcons = 0x20,      // the list shows file icons
    NoSingleIcons = 0x40,  // but not when the first filters hold a single extension
    NoTree = 0x80,         // the list alone, for the root
    DialogOptions = 0x76,
  };

  // Creates rootPath with every missing folder above it ("Could not create
  // path" when that fails). The filters stay the caller's.
  EkFileSelector(EkControl* parent, const EkString& id, const EkString& rootPath, const EkFileFilterList* filters,
                 uint32_t options);
  ~EkFileSelector() override;

  void GetLayoutDrivenAxes(uint8_t& bits) override { bits = 3; }
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }
  // The tree's state first, then the list filled for the restored folder, then
  // the list's state (its selection by entry name).
  void LoadState(EkXmlItem& item) override;

  // Fills the list for the tree's folder and selects fileName; a folder that
  // is not accessible leaves the list disabled and empty.
  void RefreshFileList(const EkString& fileName);
  // The entry named name exactly, else without regard to case, becomes the
  // only selection (no notification).
  void SelectFile(const EkString& name);
  void SelectDirectory(const EkString& relativePath, const EkString& fileName);
  // Refills the list with new filters, keeping the selected file.
  void SetFilters(const EkFileFilterList* newFilters);
  EkString GetSelectedFileName();
  EkString GetSelectedDirectory();
  EkString GetSelectedRelativeDirectory();
  EkString GetRootPath();
  void SetMinVisibleRows(int32_t rows);

  void OnDirectorySelected();
  // A folder entry is entered; a file entry posts OnFileActivate.
  void OnEntryDoubleClick(EkOnClickParams& params);

  const EkFileFilterList* filters = nullptr;
  EkSplitter* splitter = nullptr;  // null with NoTree
  EkDirectoryTreeControl* tree = nullptr;
  EkFileListBox* list = nullptr;
  NotifyEvent OnDirectoryChange;
  NotifyEvent OnFileClick;
  NotifyEvent OnFileActivate;

 private:
  void OnTreeSelect(EkOnNotifyParams& params);
  void OnListSelectionChange(EkOnNotifyParams& params);
  void OnListClick(EkOnClickParams& params);
};
