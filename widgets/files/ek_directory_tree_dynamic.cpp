// The directory model: listing, leaf tests, icons and directory settings.
#include "widgets/files/ek_directory_tree_dynamic.h"

#include "controls/ek_control.h"
#include "core/ek_char.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "os/ek_os_files.h"
#include "os/ek_os_gdi.h"
#include "os/ek_os_shell_icon.h"
#include "platform/ek_bitmap.h"
#include "streams/ek_xml_item.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Images shared between nodes: ".directoryicon" files by path, the shell's
// generic images by kind and size. Held weakly, so that an image goes with
// the last node that shows it.
struct IconCache {
  // Held for one lookup or one store, not while an image is loaded. Two threads can therefore both
  // miss and load the same image; the later Keep takes the entry, and the earlier image lives on
  // with its holders.
  std::mutex lock;
  std::map<std::u16string, std::weak_ptr<EkBitmap>> images;

  // Null means either an unknown key or an image whose last holder is gone; callers load it anew
  // in both cases.
  std::shared_ptr<EkBitmap> Find(const std::u16string& key) {
    std::lock_guard<std::mutex> hold(lock);
    auto it = images.find(key);
    return it != images.end() ? it->second.lock() : nullptr;
  }
  // The sweep drops only expired entries, so 256 is where sweeping starts and not a limit on the
  // map's size.
  void Keep(const std::u16string& key, const std::shared_ptr<EkBitmap>& image) {
    std::lock_guard<std::mutex> hold(lock);
    // Entries of images no node holds any more go now and then.
    if (images.size() >= 256) std::erase_if(images, [](const auto& entry) { return entry.second.expired(); });
    images[key] = image;
  }
};

IconCache& Cache() {
  static IconCache cache;
  return cache;
}

std::u16string Units(const EkString& s) {
  std::u16string units(static_cast<size_t>(s.Length()), u'\0');
  for (int32_t i = 0; i < s.Length(); ++i) units[static_cast<size_t>(i)] = s[i];
  return units;
}

bool IsDrive(const EkString& path) { return path.Length() == 2 && path[1] == u':'; }

// Walks from path up through its parents until a usable image is found or no parent is left. The
// cache key is the image file's own path, so folders under the same ".directoryicon" share one
// bitmap. While a node holds that bitmap, a changed file is not read again. A walk that finds
// nothing is not remembered.
std::shared_ptr<EkBitmap> DirectoryIconFile(const EkString& path) {
  if (!EkFileSystem::DirectoryExists(path) || !EkFileSystem::IsAccessibleDirectory(path)) return nullptr;
  for (EkString dir = path; !dir.IsEmpty(); dir = dir.FileDirectory()) {
    const EkString candidate = EkString::CombinePath(dir, ".directoryicon");
    if (!EkFileSystem::Exists(candidate)) continue;
    const std::u16string key = u"file:" + Units(candidate);
    if (auto image = Cache().Find(key)) return image;
    auto image = std::make_shared<EkBitmap>();
    try {
      image->LoadPngFile(candidate);
    } catch (const EkException&) {
      // A broken image: the walk goes on with the parent.
      continue;
    }
    Cache().Keep(key, image);
    return image;
  }
  return nullptr;
}

// The key holds kind and size class but not the path: a folder at size 16 is "shell:folder:small",
// and the first image obtained for it serves later folders too.
std::shared_ptr<EkBitmap> ShellIcon(const EkString& path, bool isFile, int32_t size) {
  if (!ekos::ShellIconsEnabled()) return nullptr;
  const bool small = size <= 24;
  const bool slash = !path.IsEmpty() && path[path.Length() - 1] == u'/';
  EkString asked = path;
  if (!isFile && !slash) asked.Append(u'/');
  const char16_t* kind = IsDrive(path) ? u"drive" : isFile ? u"document" : u"folder";
  const std::u16string key = std::u16string(u"shell:") + kind + (small ? u":small" : u":large");
  if (auto image = Cache().Find(key)) {
    // Only for an item that is there: the shell answers nothing otherwise.
    if (EkFileSystem::Exists(path) || EkFileSystem::DirectoryExists(path)) return image;
    return nullptr;
  }
  void* handle = ekos::ShellFileIcon(asked.Utf8(), small);
  if (handle == nullptr) return nullptr;
  auto image = std::make_shared<EkBitmap>();
  const bool made = image->FromIcon(handle);
  // The handle is released before the result is tested, so a failed conversion does not leak it.
  ekos::DestroyIcon(handle);
  if (!made) return nullptr;
  Cache().Keep(key, image);
  return image;
}

// A sort key folded as CompareNoCase folds, once per name.
std::u16string FoldedKey(const EkString& name) {
  std::u16string key = Units(name);
  // Accents are folded first, so that a plain capital coming out of that step is still lowered by
  // the second one.
  for (char16_t& c : key) {
    if (c >= 0xC0) c = EkChar::FoldAccent(c);
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return key;
}

struct Named {
  std::u16string key;
  EkString name;
};

// When one name begins the other, the shorter comes first: "ab" before "abc".
bool UnitsBefore(const EkString& a, const EkString& b) {
  const int32_t n = std::min(a.Length(), b.Length());
  for (int32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i];
  return a.Length() < b.Length();
}

// Without regard to case, ties broken by exact code units, so that the order
// is the same on every run.
void SortNames(std::vector<Named>& names) {
  // std::sort does not keep the order of equal elements, so ties must be decided here. "Docs" and
  // "docs" share the key "docs"; "D" (68) is below "d" (100), so "Docs" comes first.
  std::sort(names.begin(), names.end(), [](const Named& a, const Named& b) {
    if (a.key != b.key) return a.key < b.key;
    return UnitsBefore(a.name, b.name);
  });
}

}  // namespace

EkDirectoryTreeDynamic::EkDirectoryTreeDynamic(const EkString& parentPath, EkDirectoryOptions nodeOptions,
                                               const EkString& nodeName, bool file)
    : EkTreeItemBase(kNodeFlags), name(nodeName), isFile(file), options(nodeOptions) {
  (void)parentPath;  // the path is rebuilt from the links when the display is read
}

EkDirectoryTreeDynamic::EkDirectoryTreeDynamic(const EkString& path, EkDirectoryOptions treeOptions)
    : EkTreeItemBase(kNodeFlags), name(path), rootPath(path), options(treeOptions) {
  // The root reads neither icon nor settings.
  displayLoaded = true;
}

EkDirectoryTreeDynamic::~EkDirectoryTreeDynamic() {
  data.Reset();
  DeleteChildren();
}

// ---- Paths.

EkString EkDirectoryTreeDynamic::GetRelativePath() const {
  std::vector<const EkDirectoryTreeDynamic*> way;
  for (const EkDirectoryTreeDynamic* p = this; p->parent != nullptr; p = p->parent) way.push_back(p);
  EkString path;
  for (auto it = way.rbegin(); it != way.rend(); ++it)
    path = path.IsEmpty() ? (*it)->name : EkString::CombinePath(path, (*it)->name);
  return path;
}

// No full path is stored below the root, so a changed name shows at once in the paths of its
// descendants. Under the computer the relative path is already complete, because it starts with
// the place's logical path; otherwise the root's path is put in front.
EkString EkDirectoryTreeDynamic::GetPath() const {
  const EkDirectoryTreeDynamic* root = this;
  while (root->parent != nullptr) root = root->parent;
  if (root == this) return rootPath;
  const EkString relative = GetRelativePath();
  return root->rootPath.IsEmpty() ? relative : EkString::CombinePath(root->rootPath, relative);
}

// ---- Icons and settings.

std::shared_ptr<EkBitmap> EkDirectoryTreeDynamic::SharedIcon(const EkString& path, bool file, int32_t size) {
  if (!file)
    if (auto image = DirectoryIconFile(path)) return image;
  return ShellIcon(path, file, size);
}

// A path that is no existing directory, a missing one included, is handled as a file. The pixels
// are copied so that the caller can change its image without touching the shared one.
void EkDirectoryTreeDynamic::LoadIcon(EkString path, EkBitmap& image, int32_t size) {
  const bool file = !EkFileSystem::DirectoryExists(path);
  if (auto shared = SharedIcon(path, file, size)) image.CopyFrom(*shared);
}

void EkDirectoryTreeDynamic::LoadDisplay() {
  // Set before any reading, so a failed load is not tried again each time the content is asked
  // for.
  displayLoaded = true;
  if ((options & kEkDirectoryIconsAndSettings) == 0) return;
  const EkString path = GetPath();
  icon = SharedIcon(path, isFile, std::max(EkDesktopPixels(16), 16));  // the desktop's size
  if (isFile || !EkFileSystem::IsAccessibleDirectory(path)) return;
  EkCatchAll("Load directory settings", [&] {
    const EkString settings = EkString::CombinePath(path, ".dirsettings");
    if (!EkFileSystem::Exists(settings)) return;
    EkXmlItem document;
    document.LoadFile(settings);
    // Without the attribute font stays -1 and GetContent leaves the content's font index alone;
    // with it font is at least 0 and is applied.
    if (!document.HasAttribute("font")) return;
    // An empty or unknown name is the normal font.
    font = std::max(EkStdFont::Parse(document.GetAttribute("font")), 0);
  });
}

EkContentHandle EkDirectoryTreeDynamic::GetContent(EkControl* control, uint8_t) {
  if (parent == nullptr) {
    auto* source = dynamic_cast<EkDirectoryRootContentSource*>(control);
    return source != nullptr ? source->GetRootContent() : EkContentHandle::FromText(name, 0x08 | 0x10);
  }
  if (!displayLoaded) LoadDisplay();
  EkContentHandle content = EkContentHandle::FromText(label.IsEmpty() ? name : label, 0x08 | 0x10);
  if (icon != nullptr && icon->width > 0 && icon->height > 0) content->SetBitmap(icon.get());
  if (font != -1) content->fontIndex = font;
  content->flags |= EkContentData::EndEllipsis;
  return content;
}

// ---- Children.

void EkDirectoryTreeDynamic::LoadPlaces() {
  const auto childOptions = static_cast<EkDirectoryOptions>(options);
  auto add = [&](const EkString& path, const EkString& shown) {
    auto* node = new EkDirectoryTreeDynamic(EkString(), childOptions, path, false);
    node->label = shown;
    AppendChild(node);
  };
  add("C:", "/");
  std::string homeFolder;
  const EkString home = ekos::HomeFolder(&homeFolder) ? EkString::FromUtf8(homeFolder) : EkString();
  if (!home.IsEmpty() && EkFileSystem::IsAccessibleDirectory(home)) add(home, EkTranslate("Home"));
  const EkString desktop = EkFileSystem::GetSystemPath(EkFileSystem::Folder::UserDesktop);
  // A desktop folder that is the home folder itself would give two rows for one path.
  if (!desktop.IsEmpty() && desktop != home && EkFileSystem::IsAccessibleDirectory(desktop))
    add(desktop, EkTranslate("Desktop"));
  for (const std::string& letter : ekos::LogicalDrives()) {
    const EkString drive = EkString::FromUtf8(letter);
    const EkString shown = EkFileSystem::DisplayPath(drive);
    // A drive over the host root (the program's own drive when C: is moved)
    // would be a second "/".
    if (drive != "C:" && shown != "/" && EkFileSystem::IsAccessibleDirectory(drive)) add(drive, shown);
  }
}

// Appends without clearing or marking the node as listed, so a second direct call would double the
// children. LoadChildrenOnce guards against that.
void EkDirectoryTreeDynamic::LoadChildren() {
  if (isFile) return;
  if (parent == nullptr && rootPath.IsEmpty()) {
    LoadPlaces();
    return;
  }
  const EkString path = GetPath();
  std::vector<Named> directories, files;
  const bool withFiles = (options & kEkDirectoryIncludeFiles) != 0;
  try {
    EkFileFinder finder(path, true, withFiles, nullptr);
    finder.KeepLinksInDrive(true);
    EkFileEntry entry;
    while (finder.Next(entry)) (entry.directory ? directories : files).push_back({FoldedKey(entry.name), entry.name});
  } catch (const EkException&) {
    // Not listed: what was read stays, nothing is reported.
  }
  SortNames(directories);
  SortNames(files);
  const auto childOptions = static_cast<EkDirectoryOptions>(options);
  for (const Named& n : directories) AppendChild(new EkDirectoryTreeDynamic(path, childOptions, n.name, false));
  for (const Named& n : files) AppendChild(new EkDirectoryTreeDynamic(path, childOptions, n.name, true));
}

void EkDirectoryTreeDynamic::LoadChildrenOnce() {
  if (ChildrenLoaded()) return;
  LoadChildren();
  // Set even when the listing failed: such a folder counts as listed, with what was read, until
  // UnloadChildren clears the bit.
  state |= ChildrenLoadedBit;
}

// Deletes the nodes below this one, so no pointer to them may be used after the call.
void EkDirectoryTreeDynamic::UnloadChildren() {
  DeleteChildren();
  // Listed and tested again on the next use: the folder may have changed.
  state &= static_cast<uint8_t>(~(ChildrenLoadedBit | LeafKnown | NoSubdirectories));
}

// A finished listing decides first. Otherwise the folder is probed for a single entry and the
// answer kept in two bits, as "not tested" must differ from "has children": an empty folder's
// state goes from 0 to 6, one with an entry to 2.
bool EkDirectoryTreeDynamic::IsLeaf() {
  if (ChildrenLoaded()) return children.IsEmpty();
  if (isFile) return true;
  if (parent == nullptr && rootPath.IsEmpty()) return false;
  if ((state & LeafKnown) == 0) {
    bool leaf = false;
    try {
      // The finder is set up as in LoadChildren; if the two differed, the expander could promise
      // children that the listing does not give.
      EkFileFinder finder(GetPath(), true, (options & kEkDirectoryIncludeFiles) != 0, nullptr);
      finder.KeepLinksInDrive(true);
      EkFileEntry entry;
      leaf = !finder.Next(entry);
    } catch (const EkException&) {
      leaf = false;  // the expander stays until the node is opened
    }
    state |= static_cast<uint8_t>(LeafKnown | (leaf ? NoSubdirectories : 0));
  }
  return (state & NoSubdirectories) != 0;
}

// Returns the node before this one, whether or not the nodes on the way are open, so it can list
// many folders from disk. If A holds B and C, and D follows A, then D gives C when C is empty, and
// B gives A. The root gives null.
EkDirectoryTreeDynamic* EkDirectoryTreeDynamic::LastDescendant() {
  if (previous == nullptr) return parent;
  EkDirectoryTreeDynamic* r = previous;
  for (;;) {
    r->LoadChildrenOnce();
    if (r->children.IsEmpty()) return r;
    r = r->children.Last();
  }
}
