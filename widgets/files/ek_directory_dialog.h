// EkDirectoryDialog: a modal window around a directory tree for picking a
// folder, with an empty container "custom" below it for callers' controls and
// optionally OK and Cancel. The caller selects the current folder
// (SelectRelativePath on "tree"), runs ShowModal and, after OK (1), reads
// GetSelectedPath.
#pragma once

#include "controls/ek_window.h"
#include "widgets/ek_button.h"
#include "widgets/files/ek_directory_tree_control.h"

class EkDirectoryDialog : public EkWindow {
 public:
  EkDirectoryDialog(const EkString& id, const EkString& caption, const EkString& rootPath, bool withButtons);

  // The tree's selected path; the root path when nothing is selected.
  EkString GetSelectedPath();

  EkDirectoryTreeControl* tree = nullptr;
  EkContainer* custom = nullptr;
  EkButtonRow buttons;  // all null without buttons
};
