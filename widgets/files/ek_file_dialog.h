// EkFileDialog: the modal window for choosing a file to load or to save: a
// path line, a file selector, a file-name line when saving, a filter button,
// an empty container "custom" for the caller's controls, OK and Cancel. The
// caller makes it, runs ShowModal, reads GetFullPath after 1 (OK or a
// double-clicked file; Cancel gives 2) and destroys it.
//
// It stays inside its root: a typed or restored path that resolves outside
// it is refused like an inaccessible one, and a file name is one name.
#pragma once

#include "controls/ek_control.h"
#include "core/ek_file_filter.h"
#include "widgets/files/ek_file_selector.h"

class EkButton;
class EkEdit;
class EkMenu;

class EkFileDialog : public EkControl {
 public:
  // A third of the work area; the filters stay the caller's and must outlive
  // the dialog; options are the selector's (callers pass 0x76).
  EkFileDialog(const EkString& id, bool saveMode, const EkString& caption, const EkFileFilterList* filters,
               const EkString& rootPath, uint32_t options);
  ~EkFileDialog() override;

  // "Selector", "Custom", "filterindex" (two filters or more), "Path", "FileName".
  bool SaveState(EkXmlItem& item) override;
  // The selector (folder, then file), the custom area, the filter, then the
  // path and the file name, each only while its flag lets it.
  void LoadState(EkXmlItem& item) override;

  // The file-name line's text, or the selected file's name without one; the
  // current filter's single extension appended when the name lacks it.
  EkString GetFileName();
  // The absolute path of the file: the name in the chosen folder, or in the
  // folder the dialog opens in when none is chosen.
  EkString GetFullPath();
  // The folder the dialog opens in without a saved one: its root, over the
  // computer the user's home.
  EkString DefaultFolder();
  EkString GetSelectedRelativeDirectory();
  EkString GetRootPath();
  // "Text (txt;doc)", "Text" without patterns, "" without filters.
  EkString GetFilterText(int32_t index);

  // Enters a folder relative to the root (over the computer a whole path,
  // POSIX or drive form); one outside the root or not
  // accessible shows "Sorry, this directory is not accessible." and changes nothing.
  void SetPath(const EkString& relativePath, bool keepState);
  void SetFileName(const EkString& name, bool keepState);
  void UpdatePathText();
  // The path field's text as the dialog last set it.
  EkString shownPath;
  // The selected file's name into the file-name line or, without one (open
  // mode), the file's whole path into the path line.
  void TakeSelectedFile();
  // The current filter (a copy in activeFilters) to the selector and the button.
  void ApplyFilter();
  void ShowFilterMenu();
  void OnFilterChosen();
  // Ends with result; 1 in save mode asks before an existing file is replaced.
  void Finish(int32_t result);
  // Checks the choice and finishes with 1, or says "You have to select a file.".
  void Confirm();

  EkEdit* pathEdit = nullptr;
  EkFileSelector* selector = nullptr;
  EkEdit* fileNameEdit = nullptr;    // save mode only
  EkButton* filterButton = nullptr;  // with filters only
  EkContainer* custom = nullptr;
  EkButton* okButton = nullptr;
  EkButton* cancelButton = nullptr;
  EkMenu* filterMenu = nullptr;
  bool ownsFilterMenu = true;
  const EkFileFilterList* filters = nullptr;
  int32_t filterIndex = 0;
  EkFileFilterList activeFilters;
  bool saveMode = false;
  bool confirmOverwrite = true;

 private:
  void BuildWindow(const EkString& caption, const EkString& rootPath, uint32_t options);
  int32_t FilterCount() const { return filters != nullptr ? filters->Count() : 0; }
  // The current filter's pattern when it has exactly one, else "".
  EkString SinglePattern();
  // name without the single pattern's extension, when it has it.
  EkString WithoutSingleExtension(const EkString& name);
  void SetNameLine(const EkString& name);
  // A typed path entered in Path; in a save dialog one whose last name is no
  // folder while the rest is takes the folder and the name.
  void OnPathEntered(EkOnNotifyParams& params);
  // The resolved root and folder of a path as SetPath takes it; false when
  // the folder is outside the root or cannot be reached.
  bool ResolveFolder(const EkString& relativePath, EkString& root, EkString& full);
  void OnDirectoryChanged(EkOnNotifyParams& params);
  void OnFileClicked(EkOnNotifyParams& params);
  void OnFileActivated(EkOnNotifyParams& params);
  void OnOk(EkOnClickParams& params);
  void OnFilterButton(EkOnClickParams& params);
  void OnFilterMenuClosed(EkOnNotifyParams& params);
  void DeleteFilterMenu();
};
