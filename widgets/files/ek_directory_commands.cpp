// The directory tree's commands: create, rename and delete a folder.
#include "widgets/files/ek_directory_tree_control.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "os/ek_os_files.h"
#include "widgets/ek_button.h"
#include "widgets/files/ek_file_commands.h"

#include <cerrno>
#include <string>
#include <vector>

namespace {

// {0} is the path concerned; the rename message also takes the new path as {1}.
const char* const kCreateFailed = "Could not create path \"{0}\".";
const char* const kRenameFailed = "Could not rename file \"{0}\" to \"{1}\".";
const char* const kDeleteFailed = "Could not delete file \"{0}\".";

// Throws, naming the folder, when some folder below path cannot be listed or
// lies on another file system (a mount point): deleting it would stop half-way
// or reach into the other one. Links are not followed.
void CheckWholeTreeDeletable(const EkString& path) {
  const std::string top = path.Utf8();
  if (ekos::IsSymbolicLink(top)) return;
  uint64_t device = 0;
  if (!ekos::FileSystemDevice(top, &device))
    throw EkException(EkString(), EkFileCommands::Message(kDeleteFailed, ekos::LastError(), path), 0);
  // Folders still to be listed wait in this vector, so deep nesting uses no call stack and only
  // one listing is open at a time. If the top holds a and b, both are queued and the one queued
  // last is examined first, along with everything below it.
  std::vector<std::string> pending{top};
  while (!pending.empty()) {
    // Copied, because pop_back destroys the element.
    const std::string dir = pending.back();
    pending.pop_back();
    ekos::DirectoryListing* listing = ekos::OpenDirectory(dir);
    if (listing == nullptr)
      throw EkException(EkString(), EkFileCommands::Message(kDeleteFailed, ekos::LastError(), EkString::FromUtf8(dir)),
                        0);
    ekos::DirectoryEntry entry;
    while (ekos::NextEntry(listing, &entry)) {
      // Only real folders are descended into. Skipping links keeps the walk inside the tree and
      // out of loops.
      if (!entry.directory || entry.link) continue;
      const std::string sub = dir + "/" + entry.name;
      uint64_t subDevice = 0;
      // A folder whose file system cannot be determined is refused in the same way as one on
      // another device.
      if (!ekos::FileSystemDevice(sub, &subDevice) || subDevice != device) {
        // The listing is a plain pointer that nothing closes during a throw, so it is closed by
        // hand first.
        ekos::CloseDirectory(listing);
        throw EkException(EkString(), EkFileCommands::Message(kDeleteFailed, EXDEV, EkString::FromUtf8(sub)), 0);
      }
      pending.push_back(sub);
    }
    ekos::CloseDirectory(listing);
  }
}

}  // namespace

void EkDirectoryTreeControl::AddCommandButtons(EkLayout* layout, bool flat) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkFileCommands::AddButton(this, layout, "create", "Create", flat)
      ->OnButtonClick.Connect(this, &EkDirectoryTreeControl::OnCreateDirectory);
  EkFileCommands::AddButton(this, layout, "rename", "Rename", flat)
      ->OnButtonClick.Connect(this, &EkDirectoryTreeControl::OnRename);
  EkFileCommands::AddButton(this, layout, "delete", "Delete", flat)
      ->OnButtonClick.Connect(this, &EkDirectoryTreeControl::OnDelete);
}

// The click handlers only forward, so each command can also be run without a button.
void EkDirectoryTreeControl::OnCreateDirectory(EkOnClickParams&) { CreateDirectory(); }
void EkDirectoryTreeControl::OnRename(EkOnClickParams&) { RenameSelected(); }
void EkDirectoryTreeControl::OnDelete(EkOnClickParams&) { DeleteSelected(); }

void EkDirectoryTreeControl::CreateDirectory() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (root == nullptr) return;
  EkString name;
  if (!EkFileCommands::AskName(this, EkTranslate("Enter new directory name"), name)) return;
  name.Trim();
  const EkString base = GetSelectedPath();
  // Without a drive the name would be taken relative to the current directory.
  if (base.IsEmpty()) {
    EkFileCommands::ShowError(this, EkFileCommands::Message(kCreateFailed, EPERM, name));
    return;
  }
  // A new name may cover several levels, unlike in RenameSelected, which accepts a single name.
  if (!EkFileCommands::IsNestedName(name)) {
    EkFileCommands::ShowError(this,
                              EkFileCommands::Message(kCreateFailed, EINVAL, EkFileCommands::ShownChild(base, name)));
    return;
  }
  const EkString path = EkString::CombinePath(base, name);
  try {
    EkFileSystem::CreatePath(path);
  } catch (const EkException& e) {
    // Levels made before the failure stay; the tree shows them below.
    EkFileCommands::ShowError(this, e.Message());
  }
  // Reached after a failure too. The loaded children are dropped before the path is selected, so
  // that the folder is read again and the new entry can be found.
  DropChildren(CurrentNode());
  SelectRelativePath(path, true);
  Refresh();
}

void EkDirectoryTreeControl::RenameSelected() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  Node* node = CurrentNode();
  if (node == nullptr) return;
  const EkString oldPath = GetItemPathLocked(node);
  // Drives, the computer entry and places cannot be renamed. No new name has been asked for yet,
  // so the message shows the old path twice.
  if (EkFileCommands::IsDriveOrComputer(oldPath) || node->IsPlace()) {
    EkFileCommands::ShowError(this, EkFileCommands::Message(kRenameFailed, EPERM, oldPath, oldPath));
    return;
  }
  // The root's name holds a full path, so only its last part is offered: a root at /data/projects
  // asks about "projects". The variable then receives the answer.
  EkString name = node == root ? oldPath.FileName() : node->name;
  if (!EkFileCommands::AskName(this, EkFormat(EkTranslate("Rename directory \"{0}\" to"), name), name)) return;
  name.Trim();
  // The new path is built on the old parent folder, so a rename never moves the folder elsewhere.
  const EkString directory = oldPath.FileDirectory();
  if (!EkFileCommands::IsOneName(name)) {
    EkFileCommands::ShowError(
        this, EkFileCommands::Message(kRenameFailed, EINVAL, oldPath, EkFileCommands::ShownChild(directory, name)));
    return;
  }
  const EkString newPath = EkString::CombinePath(directory, name);
  try {
    EkFileSystem::Rename(oldPath, newPath);
  } catch (const EkException& e) {
    EkFileCommands::ShowError(this, e.Message());
    // The node is changed only after the rename on disk has succeeded.
    return;
  }
  // The root stores its whole path twice, other nodes just their own name. Renaming /data/old to
  // "new" stores "/data/new" if it is the root and "new" otherwise.
  if (node == root) {
    node->rootPath = newPath;
    node->name = newPath;
  } else {
    node->name = name;
  }
  InvalidateItem(node);
}

void EkDirectoryTreeControl::DeleteSelected() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  Node* node = CurrentNode();
  if (node == nullptr) return;
  const EkString path = GetItemPathLocked(node);
  if (EkFileCommands::IsDriveOrComputer(path) || node->IsPlace()) {
    EkFileCommands::ShowError(this, EkFileCommands::Message(kDeleteFailed, EPERM, path));
    return;
  }
  const EkString name = node == root ? path.FileName() : node->name;
  if (!EkFileCommands::AskSure(
          this,
          EkFormat(EkTranslate("Are you sure you want to delete directory \"{0}\" and all subdirectories?"), name)))
    return;
  try {
    // The whole tree is checked before anything is removed, so a mount point deep inside stops the
    // command with every file still in place. The delete itself can still fail later, and the
    // catch handles both cases.
    CheckWholeTreeDeletable(path);
    EkFileSystem::DeleteTree(path, false);
  } catch (const EkException& e) {
    EkFileCommands::ShowError(this, e.Message());
    // A delete that stopped part-way: show what is left.
    DropChildren(node);
    Refresh();
    return;
  }
  // The node must not be used after this. It leaves the tree only once the folder is gone from the
  // disk.
  RemoveItem(node, false);
  Refresh();
  // Tells listeners that the selected folder no longer exists. The failure path returns earlier
  // and does not post this.
  OnSelect.Post(EventProcessor(), this);
}
