// EkDirectoryTreeControl: the tree control over the directory model, rooted at
// a base path ("" for all drives), with path-based selection. Control-tree XML
// makes one for "directorytree": empty id and root path, files left out, icons
// and settings read.
#pragma once

#include "widgets/files/ek_directory_tree_dynamic.h"
#include "widgets/trees/ek_tree_control.h"

class EkLayout;

extern template class EkTreeControlT<EkDirectoryTreeDynamic>;

class EkDirectoryTreeControl : public EkTreeControlT<EkDirectoryTreeDynamic>, public EkDirectoryRootContentSource {
 public:
  using Node = EkDirectoryTreeDynamic;

  // The root node is open from the start and shows "Root" in italics. With
  // icons and settings the rows are at least 18 style units high.
  EkDirectoryTreeControl(EkControl* parent, const EkString& id, const EkString& rootPath, bool includeFiles,
                         bool iconsAndSettings);
  ~EkDirectoryTreeControl() override;

  // Selects the node of a path relative to the root ("/" between names), or
  // its deepest existing ancestor; opens the ancestors and scrolls it in.
  void SelectPath(const EkString& path, bool notify);
  // The same for an absolute path.
  void SelectRelativePath(const EkString& path, bool notify);
  // The selected node's full path; the root path when nothing is selected.
  EkString GetSelectedPath();
  EkString GetSelectedRelativePath();
  EkString GetRootPath();
  EkContentHandle GetRootContent() override;
  // Replaces what the root shows (no redraw).
  void SetRootContent(const EkContentHandle& content);

  static EkString GetItemPath(Node* item) { return item->GetPath(); }
  static EkString GetItemRelativePath(Node* item) { return item->GetRelativePath(); }
  // The root path for null.
  EkString GetItemPathLocked(Node* item);
  // Empty for null.
  EkString GetItemRelativePathLocked(Node* item);

  // The node of a relative path, listing directories on the way; a name that
  // matches no child ends the search with null, or with the deepest node found.
  // Names match exactly first, then without regard to case.
  Node* FindByPath(const EkString& path, bool deepest);
  // Takes a deleted directory out: a selection inside it moves to the row
  // above, the top item inside it is forgotten; removing the root empties the tree.
  void RemoveItem(Node* node, bool notify);

  // "create", "rename" and "delete" under the tree (a new bottom layout
  // without layout); without background when flat.
  void AddCommandButtons(EkLayout* layout, bool flat);
  // The commands (ek_directory_commands.cpp). Each holds the window lock
  // throughout, its prompt included; names are asked and checked first, and a
  // failure is shown in an error box.
  void OnCreateDirectory(EkOnClickParams& params);
  void OnRename(EkOnClickParams& params);
  void OnDelete(EkOnClickParams& params);
  // A new folder below the current node ("/" names nested levels), then selected.
  void CreateDirectory();
  // The current node's folder under a new name; the node keeps its place.
  void RenameSelected();
  // The current node's folder with everything in it, after a check that every
  // folder below can be listed and lies on the same file system.
  void DeleteSelected();

  // Typed letters go to the next shown folder whose name starts with them.
  // Enter opens a closed folder only in a window without a default button
  // (which takes Enter: EkControl::TakesEnter).
  int32_t OnEvent(const EkSystemEvent& event) override;
  // The next shown item after the selection, round to the first, whose shown
  // name starts with ch (case ignored); null when none does.
  Node* NextStartingWith(char16_t ch);

  EkContentHandle rootCaption;

 private:
  // The current node: the selected one, else the root.
  Node* CurrentNode() { return selected != nullptr ? selected : root; }
};
