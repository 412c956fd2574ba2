// EkFileListBox: the list box over the entries of one directory, its files
// through file filters and optionally its subdirectories, files first, each
// group in case-insensitive order. With filters that hold a single extension
// in all, files are shown without it and the rename command adds it back.
// Control-tree XML makes one for "filelistbox": empty id, no folders, icons.
//
// Icons are looked up when an entry is first shown, not while filling, so
// that a folder of many files fills without one lookup per file.
#pragma once

#include "core/ek_file_filter.h"
#include "widgets/lists/ek_list_box.h"

#include <memory>

class EkBitmap;
class EkLayout;

class EkFileListBoxItem {
 public:
  EkFileListBoxItem(const EkString& entryName, const EkString& entryText, bool directory)
      : name(entryName), text(entryText), isDirectory(directory ? 1 : 0) {}

  uint8_t flags = 0x24;  // enabled, with check box
  EkString name;         // with its extension; the state id
  EkString text;         // what is shown
  uint8_t isDirectory = 0;
  std::shared_ptr<EkBitmap> icon;  // null: none
  bool iconAsked = false;
};

template <>
struct EkListItemTraits<EkFileListBoxItem> {
  static uint8_t& Flags(EkFileListBoxItem& item) { return item.flags; }
  // The text, single line; the entry's icon left and centred, else the
  // style's "directory" icon for a folder.
  static EkContentHandle GetContent(EkFileListBoxItem& item, EkControl* list, uint32_t);
  static int32_t GetHeight(EkFileListBoxItem& item, EkControl* list, EkDrawer* drawer, int32_t width, bool) {
    return EkListItemContentHeight(GetContent(item, list, 0), drawer, width);
  }
  static EkString GetStateId(EkFileListBoxItem& item, EkControl*) { return item.name; }
  // The name with its extension, which the shown text may leave out.
  static EkString GetText(EkFileListBoxItem& item, EkControl*) { return item.name; }
};

extern template class EkListBoxT<EkList<EkFileListBoxItem, 2>>;

class EkFileListBox : public EkListBoxT<EkList<EkFileListBoxItem, 2>> {
 public:
  using Item = EkFileListBoxItem;

  // With icons the rows are at least 18 style units high.
  EkFileListBox(EkControl* parent, const EkString& id, bool showDirectories, bool showIcons);
  ~EkFileListBox() override;

  // Lists directory anew (links that leave its drive are left out). A folder
  // that cannot be listed throws and leaves the list empty. The filters stay
  // the caller's and must outlive the list's use of them.
  void Fill(const EkString& directory, const EkFileFilterList* filters);
  EkString GetDirectory();
  // A folder's name; a file's name, without its extension when the filters
  // hold a single extension.
  EkString GetEntryText(const Item& item);
  // The current entry's name; empty without entries or for a folder.
  EkString GetSelectedFileName();
  // The current entry's text; empty without entries.
  EkString GetSelectedText();
  // The directory joined with GetSelectedFileName; empty when that is.
  EkString GetSelectedFilePath();
  // Makes index the current and only selected entry.
  void SelectSingleItem(int32_t index, bool notify);
  // The first entry named name exactly, else without regard to case; -1 for none.
  int32_t FindByName(const EkString& name);

  // "rename" and "delete" under the list (a new bottom layout without layout).
  void AddCommandButtons(EkLayout* layout, bool flat);
  // Asks for a new name of the current entry and renames it.
  void OnRename(EkOnClickParams& params);
  // Asks, then deletes the current file; a folder entry is refused unasked.
  void OnDelete(EkOnClickParams& params);
  void Rename();
  void Delete();

  EkString directory;
  bool showDirectories = false;
  bool showIcons = false;
  const EkFileFilterList* filters = nullptr;

 private:
  bool SingleExtension() const { return filters != nullptr && filters->HasSingleExtension(); }
  // Files before folders, case ignored, exact code units breaking ties.
  static int32_t CompareEntries(const Item& a, const Item& b);
};
