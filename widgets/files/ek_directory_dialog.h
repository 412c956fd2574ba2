// EkDirectoryDialog: a modal window around a directory tree for picking a
// folder, with the chosen folder's path in a field above it, an empty
// container "custom" below it for callers' controls and optionally OK and
// Cancel. The caller selects the current folder (SelectRelativePath on
// "tree"), runs ShowModal and, after OK (1), reads GetSelectedPath.
//
// By keys: Tab goes through the field, the tree, its Create, Rename and
// Delete buttons, OK and Cancel. In the tree Enter opens a closed folder and
// on any other is OK; letters go to the next folder starting with them. A
// path typed into the field and entered selects it in the tree (its deepest
// existing folder); one typed from the root is the answer as it stands,
// whether it exists or not.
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
  void OnPathEntered(EkOnNotifyParams& params);
  // The field's text as a logical path; empty when it names none from the root.
  EkString TypedPath();
  void ShowSelectedPath();

  EkString shownPath;  // the field's text as the tree last set it
};
