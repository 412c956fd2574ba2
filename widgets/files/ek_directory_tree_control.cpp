// The directory tree control: construction, path selection and removal.
#include "widgets/files/ek_directory_tree_control.h"

#include "core/ek_file_system.h"
#include "core/ek_sync.h"
#include "widgets/trees/ek_tree_control_impl.h"

// Ties the generic tree control to directory nodes by path: builds the root node, reads paths back
// from nodes, and finds, selects and removes nodes. A path to select goes through FindByPath,
// which descends name by name and lists folders as it goes; SelectPath then opens the ancestors,
// scrolls to the node and selects it. Typed letters reach the same selection step through
// NextStartingWith. The shared state is root, selected and top under the window lock, which some
// methods take again while holding it. RemoveItem takes no lock itself and moves selected and top
// off a subtree before taking it out.
template class EkTreeControlT<EkDirectoryTreeDynamic>;

namespace {

constexpr uint8_t kCaptionTextFlags = 0x08;
constexpr int32_t kIconRowHeight = 18;  // style units: 16-pixel icons fit

}  // namespace

EkDirectoryTreeControl::EkDirectoryTreeControl(EkControl* parentControl, const EkString& controlId,
                                               const EkString& rootPath, bool includeFiles, bool iconsAndSettings)
    : EkTreeControlT(parentControl, controlId), rootCaption(EkContentHandle::FromText(rootPath, kCaptionTextFlags)) {
  if (iconsAndSettings) {
    // The metric's height is in pixels already; 18 is in style units.
    EkStyle* s = GetStyle();
    if (s != nullptr && RowHeight() < s->ScaleY(kIconRowHeight)) SetItemHeight(kIconRowHeight);
  }
  const auto options = static_cast<EkDirectoryOptions>((includeFiles ? kEkDirectoryIncludeFiles : 0) |
                                                       (iconsAndSettings ? kEkDirectoryIconsAndSettings : 0));
  auto* node = new Node(rootPath, options);
  SetRoot(node);
  node->SetFlag(kEkTreeItemOpen, true);
  EkContentHandle caption = EkContentHandle::FromText(EkTranslate("Root"), kCaptionTextFlags);
  caption->fontIndex = 2;  // italic
  SetRootContent(caption);
  // Over the computer the places are the top rows.
  if (rootPath.IsEmpty()) SetOption(ShowRoot, false);
}

EkDirectoryTreeControl::~EkDirectoryTreeControl() = default;

EkContentHandle EkDirectoryTreeControl::GetRootContent() { return rootCaption; }

void EkDirectoryTreeControl::SetRootContent(const EkContentHandle& content) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  rootCaption = content;
}

EkString EkDirectoryTreeControl::GetRootPath() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return root != nullptr ? root->GetPath() : EkString();
}

EkString EkDirectoryTreeControl::GetItemPathLocked(Node* item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return item != nullptr ? item->GetPath() : GetRootPath();
}

EkString EkDirectoryTreeControl::GetItemRelativePathLocked(Node* item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return item != nullptr ? item->GetRelativePath() : EkString();
}

EkString EkDirectoryTreeControl::GetSelectedPath() { return GetItemPathLocked(selected); }

EkString EkDirectoryTreeControl::GetSelectedRelativePath() { return GetItemRelativePathLocked(selected); }

// The lock is exclusive because a search can list folders and drop old listings. An empty path
// gives the root. With deepest the result is null only when there is no root, as the last node
// matched is returned instead.
EkDirectoryTreeControl::Node* EkDirectoryTreeControl::FindByPath(const EkString& path, bool deepest) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (root == nullptr) return nullptr;
  EkList<EkString> names;
  path.Split(u'/', names);
  Node* node = root;
  // Over the computer the place nearest to the path takes it, so that a path
  // in the home folder opens below Home.
  if (root->rootPath.IsEmpty() && !path.IsEmpty()) {
    root->LoadChildrenOnce();
    Node* place = nullptr;
    // With places "C:" and "C:/home/ann", the path "C:/home/ann/docs" lies in both and the longer
    // name wins. The test for "/" after the name keeps "C:/home/ann" from taking "C:/home/anna".
    for (Node* child : root->children) {
      const EkString& p = child->name;
      const bool holds =
          path == p || (path.Length() > p.Length() && path.Mid(0, p.Length()) == p && path[p.Length()] == u'/');
      if (holds && (place == nullptr || p.Length() > place->name.Length())) place = child;
    }
    if (place != nullptr) {
      node = place;
      names.Clear();
      // In that example 11 + 1 = 12 units are cut and "docs" is left to search. A path equal to
      // the place leaves no names, so the place itself is the result.
      const int32_t below = place->name.Length() + 1;
      if (path.Length() > below) path.Mid(below, path.Length() - below).Split(u'/', names);
    }
  }
  for (const EkString& name : names) {
    // Leading, doubled and trailing slashes give empty names, so "a//b/" is searched as "a", "b".
    if (name.IsEmpty()) continue;
    int32_t i = ChildIndexOf(node, name);
    // A folder made since its parent was listed: the parent is listed afresh.
    if (i < 0 && node->ChildrenLoaded() &&
        EkFileSystem::DirectoryExists(EkString::CombinePath(node->GetPath(), name))) {
      // Reached only when the old listing lacks the name but the disk has it; a wrong name costs
      // one directory test, not a new listing.
      DropChildren(node);
      i = ChildIndexOf(node, name);
    }
    if (i < 0) return deepest ? node : nullptr;
    node = node->children[i];
  }
  node->LoadChildrenOnce();
  return node;
}

void EkDirectoryTreeControl::SelectPath(const EkString& path, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  Node* node = FindByPath(path, true);
  if (node == nullptr) return;
  SetAncestorsOpen(node, true);
  // Where the path does not exist whole, its deepest existing folder shows
  // what lies in it (listed afresh as it opens).
  if (!node->IsOpen() && FindByPath(path, false) == nullptr) ToggleItem(node);
  ScrollToItem(node);
  SelectItem(node, notify);
}

void EkDirectoryTreeControl::SelectRelativePath(const EkString& path, bool notify) {
  SelectPath(EkString::RelativePath(path, GetRootPath()), notify);
}

// The first pass runs from the row after the selection to the end, the second from the first row
// up to where the first began. With rows Apps, Docs, Data, Music and Docs selected, "d" gives
// Data, and "d" again wraps round to Docs. The selected row comes last, so it is the answer when
// it is the sole match.
EkDirectoryTreeControl::Node* EkDirectoryTreeControl::NextStartingWith(char16_t ch) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const EkString wanted = EkString(&ch, 1).ToLower();
  const auto starts = [&wanted](Node* item) {
    const EkString shown = item->label.IsEmpty() ? item->name : item->label;
    return !shown.IsEmpty() && shown.Mid(0, 1).ToLower() == wanted;
  };
  Node* first = Root();
  if (first != nullptr && IsHiddenRoot(first)) first = NextVisibleItem(first);
  Node* from = selected != nullptr ? NextVisibleItem(selected) : first;
  for (Node* item = from; item != nullptr; item = NextVisibleItem(item))
    if (starts(item)) return item;
  for (Node* item = first; item != nullptr && item != from; item = NextVisibleItem(item))
    if (starts(item)) return item;
  return nullptr;
}

int32_t EkDirectoryTreeControl::OnEvent(const EkSystemEvent& event) {
  using Ev = EkSystemEvent;
  const bool plain = (event.modifiers & (Ev::CtrlKey | Ev::AltKey)) == 0;
  if (event.type == Ev::Character && plain && event.character > 32 && event.character != 127) {
    Node* item = NextStartingWith(static_cast<char16_t>(event.character));
    if (item != nullptr) {
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      SelectItem(item, true);
      ScrollToItem(item);
    }
    // The letter is used up even when no row matches, so it does not reach the base class.
    return 1;
  }
  return EkTreeControlT::OnEvent(event);
}

void EkDirectoryTreeControl::RemoveItem(Node* node, bool notify) {
  if (node == nullptr) return;
  if (node == root) {
    top = nullptr;
    // The selection is cleared while the nodes still exist; the tree is deleted only when this
    // control owns it.
    SelectItem(nullptr, notify);
    if ((Options() & OwnsRoot) != 0) Node::DeleteTree(root);
    root = nullptr;
    Refresh();
    return;
  }
  // The row shown above: the previous sibling's last shown descendant or the parent.
  if (selected != nullptr && Contains(node, selected)) SelectItem(PreviousItem(node), notify);
  if (top != nullptr && Contains(node, top)) top = nullptr;
  node->parent->RemoveChild(node);
  Refresh();
}
