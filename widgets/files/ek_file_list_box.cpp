// The file list: filling, sorting, the entry getters and its two commands.
#include "widgets/files/ek_file_list_box.h"

#include "core/ek_char.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "platform/ek_bitmap.h"
#include "widgets/ek_button.h"
#include "widgets/files/ek_directory_tree_dynamic.h"
#include "widgets/files/ek_file_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Instantiates the list template for this item type here, so that its member functions are
// compiled in this file.
template class EkListBoxT<EkList<EkFileListBoxItem, 2>>;

namespace {

constexpr int32_t kIconRowHeight = 18;  // style units: 16-pixel icons fit
constexpr int32_t kIconSize = 16;

// Compares code units without folding, so 0 means identical strings. If one text is the beginning
// of the other, the shorter comes first.
int32_t CompareUnits(const EkString& a, const EkString& b) {
  const int32_t n = std::min(a.Length(), b.Length());
  for (int32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return a.Length() - b.Length();
}

// The text folded as CompareNoCase folds it (accents, then A-Z lowered),
// appended as big-endian units.
void AppendFoldedKey(const EkString& text, std::string& keys) {
  for (int32_t i = 0; i < text.Length(); ++i) {
    char16_t c = text[i];
    // Accents are folded before the capitals are lowered, so a capital that comes out of
    // FoldAccent is lowered as well.
    if (c >= 0xC0) c = EkChar::FoldAccent(c);
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    // The high byte goes first so that memcmp orders bytes as the units are ordered: 0x00FF gives
    // 00 FF and 0x0100 gives 01 00, which is greater. With the low byte first the two would change
    // places.
    keys.push_back(static_cast<char>(c >> 8));
    keys.push_back(static_cast<char>(c & 0xFF));
  }
}

}  // namespace

EkContentHandle EkListItemTraits<EkFileListBoxItem>::GetContent(EkFileListBoxItem& item, EkControl* list, uint32_t) {
  // The icon is looked up when the content is first needed, not while the list is filled. The flag
  // is set before the lookup, so an entry without an icon is not looked up again each time; Rename
  // clears it.
  if (!item.iconAsked) {
    item.iconAsked = true;
    auto* files = dynamic_cast<EkFileListBox*>(list);
    if (files != nullptr && (item.isDirectory != 0 || files->showIcons))
      item.icon =
          EkDirectoryTreeDynamic::SharedIcon(EkString::CombinePath(files->directory, item.name), item.isDirectory == 0,
                                             std::max(EkDesktopPixels(kIconSize), kIconSize));
  }
  EkContentHandle content = EkContentHandle::FromText(item.text, 0x08);
  // Without a usable bitmap a folder falls back to the standard icon, and a file shows its text
  // alone.
  if (item.icon != nullptr && item.icon->width > 0 && item.icon->height > 0) {
    content->SetBitmap(item.icon.get());
    content->textAlignment = 0x18;
    content->alignment = EkAlignment::LeftCenter;
  } else if (item.isDirectory != 0) {
    content->SetStdIcon(EkStdIcon::Directory);
  }
  content->textAlignment |= 0x10;
  content->flags |= EkContentData::EndEllipsis;
  return content;
}

EkFileListBox::EkFileListBox(EkControl* parentControl, const EkString& controlId, bool withDirectories, bool withIcons)
    : EkListBoxT(parentControl, controlId), showDirectories(withDirectories), showIcons(withIcons) {
  EnsureItems();
  if (withIcons) {
    // The row height is in pixels already; 18 is in style units.
    EkStyle* s = GetStyle();
    // The row is only ever raised: if 18 units scale to 36 pixels, a row of 30 grows and one of 40
    // stays. Without a style the height is left alone.
    if (s != nullptr && RowHeight() < s->ScaleY(kIconRowHeight)) SetItemHeight(kIconRowHeight);
  }
}

EkFileListBox::~EkFileListBox() = default;

// The lower isDirectory value comes first, before any text is compared. Fill and Rename both sort
// by this order, so a renamed entry lands where a new Fill would put it.
int32_t EkFileListBox::CompareEntries(const Item& a, const Item& b) {
  if (a.isDirectory != b.isDirectory) return a.isDirectory < b.isDirectory ? -1 : 1;
  const int32_t c = a.text.CompareNoCase(b.text);
  if (c != 0) return c;
  // Names shown alike ("a.txt" and "a.TXT" both as "a") keep one order too.
  const int32_t t = CompareUnits(a.text, b.text);
  return t != 0 ? t : CompareUnits(a.name, b.name);
}

void EkFileListBox::Fill(const EkString& path, const EkFileFilterList* fileFilters) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  directory = path;
  // Only the pointer is kept and Rename reads it later, so the filters must stay alive until the
  // next Fill or the end of the list.
  filters = fileFilters;
  ItemList* list = EnsureItems();
  list->Clear();
  // These are positions in the list just cleared, so they go back to the start.
  current = anchor = topItem = 0;
  // Sorted before they join the list, each by a key folded once into one
  // buffer (big-endian units, so that bytes compare as the units do): the
  // same total order as comparing the texts pair by pair, at a fraction of the cost.
  struct Keyed {
    // An offset and not a pointer, because keys may move in memory while it grows.
    uint32_t offset;
    uint32_t length;
    Item* item;
  };
  std::vector<Keyed> entries;
  // Owns the items until the list takes them, so an exception from the finder frees those already
  // made. Growth of the vector moves the owners but not the items, which keeps the pointers in
  // entries valid.
  std::vector<std::unique_ptr<Item>> owned;
  std::string keys;
  try {
    EkFileFinder finder(path, showDirectories, true, fileFilters);
    finder.KeepLinksInDrive(true);
    const bool single = SingleExtension();
    EkFileEntry entry;
    while (finder.Next(entry)) {
      // The computer lists drives: shown by their POSIX place.
      const EkString text = path.IsEmpty()               ? EkFileSystem::DisplayPath(entry.name)
                            : !entry.directory && single ? entry.name.FileBaseName()
                                                         : entry.name;
      owned.push_back(std::make_unique<Item>(entry.name, text, entry.directory));
      // Each unit takes two bytes: "ab" as the first text gets offset 0 and length 4, and a
      // following "c" gets offset 4 and length 2.
      const size_t offset = keys.size();
      AppendFoldedKey(text, keys);
      entries.push_back(
          {static_cast<uint32_t>(offset), static_cast<uint32_t>(keys.size() - offset), owned.back().get()});
    }
  } catch (...) {
    // The old entries are gone by now, so the list is redrawn empty before the caller gets the
    // exception.
    Refresh();
    throw;
  }
  // Taken only after the last key is appended; an earlier pointer could be left behind when the
  // buffer grows.
  const char* base = keys.data();
  std::sort(entries.begin(), entries.end(), [base](const Keyed& a, const Keyed& b) {
    if (a.item->isDirectory != b.item->isDirectory) return a.item->isDirectory < b.item->isDirectory;
    const int c = std::memcmp(base + a.offset, base + b.offset, std::min(a.length, b.length));
    if (c != 0) return c < 0;
    // When one key begins the other, the shorter comes first: "ab" before "abc". Equal keys, as
    // for "A" and "a", are left to CompareEntries.
    if (a.length != b.length) return a.length < b.length;
    return CompareEntries(*a.item, *b.item) < 0;
  });
  for (auto& item : owned) item.release();  // each joins the list below
  for (const Keyed& entry : entries) list->Add(entry.item);
  Refresh();
}

EkString EkFileListBox::GetDirectory() { return directory; }

EkString EkFileListBox::GetEntryText(const Item& item) {
  return item.isDirectory == 0 && SingleExtension() ? item.name.FileBaseName() : item.name;
}

EkString EkFileListBox::GetSelectedFileName() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  Item* item = GetSelectedItem();
  // A selected folder gives "" like no selection at all; Delete relies on this to leave folders
  // alone.
  return item != nullptr && item->isDirectory == 0 ? item->name : EkString();
}

EkString EkFileListBox::GetSelectedText() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  Item* item = GetSelectedItem();
  return item != nullptr ? item->text : EkString();
}

EkString EkFileListBox::GetSelectedFilePath() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const EkString name = GetSelectedFileName();
  return name.IsEmpty() ? EkString() : EkString::CombinePath(directory, name);
}

void EkFileListBox::SelectSingleItem(int32_t index, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (!HasListFlag(MultiSelection)) {
    SetSelectedItem(index, notify);
    return;
  }
  if (!IsValidIndex(index)) return;
  // Silent here, because the other entries are still marked in a multiple selection. The change is
  // posted once, after the marks are replaced.
  SetSelectedItem(index, false);
  ClearItemStates();
  MarkSelected(index);
  InvalidateItem(index);
  if (notify) PostSelectionChange();
}

int32_t EkFileListBox::FindByName(const EkString& name) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const int32_t n = GetItemCount();
  // An exact name wins over a shown text anywhere in the list; the text search then lets "notes"
  // find an entry shown that way for "notes.txt".
  for (int32_t i = 0; i < n; ++i)
    if ((*items)[i]->name == name) return i;
  return FindItemByText(name);
}

// ---- Commands.

void EkFileListBox::AddCommandButtons(EkLayout* layout, bool flat) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // If layout is null, the first call creates one in this local pointer and the second reuses it.
  // The ids are those ReachCommandsByTab looks for.
  EkFileCommands::AddButton(this, layout, "rename", "Rename", flat)
      ->OnButtonClick.Connect(this, &EkFileListBox::OnRename);
  EkFileCommands::AddButton(this, layout, "delete", "Delete", flat)
      ->OnButtonClick.Connect(this, &EkFileListBox::OnDelete);
}

void EkFileListBox::OnRename(EkOnClickParams&) { Rename(); }

void EkFileListBox::OnDelete(EkOnClickParams&) { Delete(); }

void EkFileListBox::Rename() {
  Item* item = GetSelectedItem();
  if (item == nullptr) return;
  // Name and kind are copied before the box opens. Afterwards item is no longer used, and the
  // entry is found again by its old name.
  const EkString name = item->name;
  const bool isDirectory = item->isDirectory != 0;
  const EkString path = EkString::CombinePath(directory, name);
  const char* kRenameFailed = "Could not rename file \"{0}\" to \"{1}\".";
  if (EkFileCommands::IsDriveOrComputer(path)) {
    EkFileCommands::ShowError(this, EkFileCommands::Message(kRenameFailed, EPERM, path, EkString()));
    return;
  }
  EkString answer = item->text;
  const EkString prompt =
      EkFormat(EkTranslate(isDirectory ? "Rename directory \"{0}\" to" : "Rename file \"{0}\" to"), item->text);
  if (!EkFileCommands::AskName(this, prompt, answer)) return;
  // Done before the extension is added, so "notes " becomes "notes.txt" and not "notes .txt".
  answer.TrimRight();
  if (!isDirectory && SingleExtension()) {
    const EkString extension = filters->GetFirstPattern();
    if (!answer.FileExtension().EqualsNoCase(extension)) answer.Append(u'.').Append(extension);
  }
  // One name, so that the new path stays in this folder.
  if (!EkFileCommands::IsOneName(answer)) {
    EkFileCommands::ShowError(this, EkFileCommands::Message(kRenameFailed, EINVAL, path,
                                                            EkFileCommands::ShownChild(path.FileDirectory(), answer)));
    return;
  }
  try {
    // A failure throws and returns below, so the entry changes only after the file has its new
    // name.
    EkFileSystem::Rename(path, EkString::CombinePath(path.FileDirectory(), answer));
  } catch (const EkException& e) {
    EkFileCommands::ShowError(this, e.Message());
    return;
  }
  // Taken only now, so the lock is not held here while the user answers the box.
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  const int32_t index = FindByName(name);
  if (index < 0) return;
  Item* renamed = (*items)[index];
  renamed->name = answer;
  renamed->text = GetEntryText(*renamed);
  // The icon belonged to the old name; clearing the flag makes GetContent ask again.
  renamed->icon.reset();
  renamed->iconAsked = false;
  // The new text must be set before sorting. The entry may move, so its position is then looked up
  // by pointer.
  items->BubbleSort([](const Item& a, const Item& b) { return CompareEntries(a, b); });
  const int32_t now = items->IndexOf(renamed);
  SelectSingleItem(now, false);
  EnsureVisible(now);
  Refresh();
}

void EkFileListBox::Delete() {
  // Only a file: the list never deletes a folder with its content.
  const EkString path = GetSelectedFilePath();
  if (path.IsEmpty()) return;
  if (!EkFileCommands::AskSure(
          this, EkFormat(EkTranslate("Are you sure you want to delete file \"{0}\"?"), GetSelectedText())))
    return;
  try {
    // The file goes first: if this throws, the entry stays in the list. Its position is looked up
    // only afterwards, since the list may have changed while the question was open.
    EkFileSystem::Delete(path);
    const int32_t index = FindByName(path.FileName());
    RemoveItemAt(index);
  } catch (const EkException& e) {
    EkFileCommands::ShowError(this, e.Message());
  }
  Refresh();
}
