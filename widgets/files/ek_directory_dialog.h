// EkDirectoryDialog: a modal window around a directory tree for picking a
// folder, with the chosen folder's path in a field above it, an empty
// container "custom" below it for callers' controls and optionally OK and
// Cancel. The caller selects the current folder (SelectRelativePath on
// "tree"), runs ShowModal and, after OK (1), reads GetSelectedPath.
//
// By keys: Tab goes through the field, the tree, its Create, Rename and
// Delete buttons, OK and Cancel. Enter anywhere but on a button is OK; in the
// tree Right opens a folder (listed afresh) and letters go to the next folder
// starting with them. A folder typed into the field opens in the tree as soon
// as it exists; a path typed from the root is the answer as it stands,
// whether it exists or not. The tree opens on the deepest existing folder of
// the path the caller selects.
#pragma once

#include "controls/ek_window.h"
#include "widgets/ek_button.h"
#include "widgets/files/ek_directory_tree_control.h"

class EkEdit;

class EkDirectoryDialog : public EkWindow {
 public:
  EkDirectoryDialog(const EkString& id, const EkString& caption, const EkString& rootPath, bool withButtons);

  // The path typed into the field when the user changed it and it names one
  // from the root, else the tree's selected path (the root path when nothing
  // is selected).
  EkString GetSelectedPath();
  // Until the user types into it, the field shows the tree's selection from
  // the window's first layout on.
  void UpdateGeometry() override;

  EkDirectoryTreeControl* tree = nullptr;
  EkEdit* pathEdit = nullptr;
  EkContainer* custom = nullptr;
  EkButtonRow buttons;  // all null without buttons

 private:
  void OnTreeSelect(EkOnNotifyParams& params);
  // Follows a typed folder that exists in the tree.
  void OnPathTyped(EkOnNotifyParams& params);
  // The field's text as a logical path; empty when it names none from the root.
  EkString TypedPath();
  void ShowSelectedPath();

  EkString shownPath;  // the field's text as the tree last set it
};
