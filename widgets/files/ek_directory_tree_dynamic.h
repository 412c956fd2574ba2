// EkDirectoryTreeDynamic: the directory model, the item type of the directory
// tree. One node per directory or file of the logical paths (os/), its
// children listed from the file system when the tree first needs them. Below a
// tree over the computer ("") lie places: "/" (C:), Home, Desktop and the other
// drives by their host directories, never drive letters.
//
// Two files in a directory change how it shows:
//   ".directoryicon"  a PNG: the icon of that directory and of every directory
//                     below it without a nearer one (a broken one is skipped)
//   ".dirsettings"    XML: the root element's "font" names the directory's
//                     standard font (empty or unknown: "normal")
// Both are read once per node, when its content is first asked for, so that
// listing a folder of many subfolders costs no lookups per child. Nodes share
// their icon images: one per ".directoryicon" file and one per generic kind.
//
// Links that lead out of a node's drive, and dangling ones, are never listed.
#pragma once

#include "controls/ek_content.h"
#include "core/ek_object.h"
#include "core/ek_string.h"
#include "widgets/trees/ek_tree_item.h"

#include <cstdint>
#include <memory>

class EkBitmap;
class EkControl;

// The options of a tree and its nodes; children inherit them.
enum EkDirectoryOptions : uint8_t {
  kEkDirectoryNoOptions = 0,
  kEkDirectoryIncludeFiles = 1,
  kEkDirectoryIconsAndSettings = 2,
};

// What the root node shows: the directory tree control keeps it.
class EkDirectoryRootContentSource {
 public:
  virtual EkContentHandle GetRootContent() = 0;

 protected:
  ~EkDirectoryRootContentSource() = default;
};

class EkDirectoryTreeDynamic : public EkTreeItemBase<EkDirectoryTreeDynamic> {
 public:
  static constexpr bool kLoadsOnDemand = true;
  // State bits.
  enum : uint8_t { ChildrenLoadedBit = 1, LeafKnown = 2, NoSubdirectories = 4 };
  // Item flags of every node: enabled, with check box, closed.
  static constexpr uint8_t kNodeFlags = 0x24;

  // A node named name below the directory parentPath.
  EkDirectoryTreeDynamic(const EkString& parentPath, EkDirectoryOptions options, const EkString& name, bool isFile);
  // The root node of a tree over rootPath ("" for all drives).
  EkDirectoryTreeDynamic(const EkString& rootPath, EkDirectoryOptions options);
  ~EkDirectoryTreeDynamic();

  // The icon of the item at path (16 pixels for every caller): the nearest
  // ".directoryicon" up to the drive, else the shell's; unchanged when none.
  static void LoadIcon(EkString path, EkBitmap& icon, int32_t size);
  // The same as a shared image, or null.
  static std::shared_ptr<EkBitmap> SharedIcon(const EkString& path, bool isFile, int32_t size);

  // Appends the children from the file system: subdirectories, then files when
  // included, each group sorted without regard to case (ties in code-unit
  // order). Never throws: a listing that fails keeps what was made.
  void LoadChildren();
  // Whether the node shows no expander; a listing that fails counts as children.
  bool IsLeaf();
  // The node before this one in the tree's order: the parent for a first
  // child, else the previous sibling's deepest last descendant (listed on the way).
  EkDirectoryTreeDynamic* LastDescendant();

  // The full path: the root's path joined with the names down to this node.
  EkString GetPath() const;
  // The path below the root; empty for the root.
  EkString GetRelativePath() const;

  // ---- The tree's item contract.
  EkString GetText() const { return name; }
  // The name, icon and font; the root shows control's root content.
  EkContentHandle GetContent(EkControl* control, uint8_t itemFlags);
  bool HasChildren() { return !IsLeaf(); }
  bool ChildrenLoaded() const { return (state & ChildrenLoadedBit) != 0; }
  void LoadChildrenOnce();
  // Deletes the children; the next use lists the directory again.
  void UnloadChildren();

  // Whether this is one of the places below the computer: a drive, Home or
  // Desktop. Places are never renamed or deleted.
  bool IsPlace() const { return parent != nullptr && parent->parent == nullptr && parent->rootPath.IsEmpty(); }

  // The name in the tree's order and saved state: a place's is its logical
  // path ("C:", "C:/home/ann"), which its children's paths start from.
  EkString name;
  EkString label;  // what a place shows instead of its name: "/", "Home", a host directory
  bool isFile = false;
  EkOwnedPointer data;
  uint8_t state = 0;
  EkString rootPath;
  uint8_t options = 0;
  std::shared_ptr<EkBitmap> icon;  // null: none
  int32_t font = -1;
  bool displayLoaded = false;  // icon and settings read

 private:
  void LoadDisplay();
  // The computer's children: "/" (drive C:), Home and Desktop when they exist,
  // then every other accessible drive, shown by its host directory.
  void LoadPlaces();
};
