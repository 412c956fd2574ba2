#include "installer/ek_shortcuts.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/ek_install_journal.h"
#include "installer/ek_install_operations.h"
#include "installer/ek_registry.h"
#include "streams/ek_xml_item.h"

namespace {

EkString DesktopFolder(const EkShortcutContext& context) {
  return EkFileSystem::GetSystemPath(context.adminRights ? EkFileSystem::Desktop : EkFileSystem::UserDesktop);
}

bool IsSet(const EkXmlItem& item, const char* attribute) {
  return item.GetAttribute(attribute, "0").ToInteger() != 0;
}

}  // namespace

namespace {

// The menu holds no sub-folders: a shortcut inside "shortcutdirectory"
// elements lies in the menu folder itself, its file name prefixed by their
// names ("Tools-Manual"). Each name is checked to stay inside its folder.
EkString PrefixedName(const EkString& folder, const EkString& prefix, const EkString& name) {
  EkInstallOperations::ContainedPath(folder, name);
  return prefix.IsEmpty() ? name : prefix + "-" + name;
}

void CreateIn(const EkShortcutContext& context, const EkString& folder, const EkString& prefix, EkXmlItem& element) {
  EkXmlItemIterator shortcuts(&element, "shortcut");
  while (EkXmlItem* shortcut = shortcuts.Next()) {
    EkString target;
    EkString arguments;
    if (shortcut->FindAttributeIndex("preset") >= 0) {
      EkString preset = shortcut->GetAttribute("preset");
      if (preset.EqualsNoCase("uninstall") || preset.EqualsNoCase("update")) {
        target = EkUninstallerPath(context.mainDirectory);
        arguments = preset;
      }
    } else {
      target = shortcut->GetRequiredAttribute("destination");
      if (context.expandPathMacros) target = context.expandPathMacros(target);
      arguments = shortcut->GetAttribute("arguments");
    }
    if (!EkFileSystem::Exists(target) && target.Find("://") < 0) continue;

    EkString name = shortcut->GetRequiredAttribute("name");
    EkString description = shortcut->GetText();
    const bool onDesktop = IsSet(*shortcut, "desktop");
    EkString linkFolder = onDesktop ? DesktopFolder(context) : folder;
    EkString linkPath =
        EkInstallOperations::ContainedPath(linkFolder, onDesktop ? name : PrefixedName(folder, prefix, name));
    // No such folder (a user without a desktop): no link, as for a link that cannot be made.
    if (!EkFileSystem::DirectoryExists(linkFolder)) continue;
    if (context.journal != nullptr) context.journal->BeforeWrite(EkFileSystem::LinkFilePath(target, linkPath));
    // A link that cannot be made is passed over; one whose file cannot be
    // written (a full disk) fails the installation.
    bool writeFailed = false;
    EkString failure;
    EkCatchAll("Links", [&] { EkFileSystem::CreateLink(target, linkPath, arguments, description, name); },
               [&](const EkException& e) {
                 writeFailed = e.Code() == EkErrStream || e.Code() == EkErrOpen;
                 failure = e.Message();
               });
    if (writeFailed) throw EkException(EkString(), failure, EkErrStream);
  }

  EkXmlItemIterator directories(&element, "shortcutdirectory");
  while (EkXmlItem* directory = directories.Next())
    CreateIn(context, folder, PrefixedName(folder, prefix, directory->GetRequiredAttribute("name")), *directory);
}

// Removes the entries of element: the prefixed ones in folder and, at
// oldFolder (the nested folders an older version made), its links and then
// the folders themselves when empty.
void RemoveIn(const EkShortcutContext& context, const EkString& folder, const EkString& prefix,
              const EkString& oldFolder, EkXmlItem& element) {
  EkXmlItemIterator shortcuts(&element, "shortcut");
  while (EkXmlItem* shortcut = shortcuts.Next()) {
    try {
      const EkString name = shortcut->GetRequiredAttribute("name");
      const bool onDesktop = IsSet(*shortcut, "desktop");
      const EkString desktop = onDesktop ? DesktopFolder(context) : EkString();
      EkList<EkString> links;
      links.Add(onDesktop ? EkInstallOperations::ContainedPath(desktop, name)
                          : EkInstallOperations::ContainedPath(folder, PrefixedName(folder, prefix, name)));
      if (!onDesktop && oldFolder != folder) links.Add(EkInstallOperations::ContainedPath(oldFolder, name));
      for (const EkString& link : links) {
        for (const char* extension : {".desktop", ".lnk", ".url"}) EkInstallJournal::RemoveLeftovers(link + extension);
        try {
          EkFileSystem::DeleteLink(link);
        } catch (const EkException&) {
          // Not there in this form.
        }
      }
    } catch (const EkException&) {
      // A shortcut that is gone or cannot be deleted does not stop the others.
    }
  }

  EkXmlItemIterator directories(&element, "shortcutdirectory");
  while (EkXmlItem* directory = directories.Next()) {
    const EkString name = directory->GetRequiredAttribute("name");
    const EkString old = EkInstallOperations::ContainedPath(oldFolder, name);
    RemoveIn(context, folder, PrefixedName(folder, prefix, name), old, *directory);
    try {
      if (EkFileSystem::DirectoryExists(old)) EkFileSystem::RemoveDirectory(old);
    } catch (const EkException&) {
      // Not empty (foreign files): the folder stays.
    }
  }
}

}  // namespace

void CreateShortcuts(const EkShortcutContext& context, const EkString& folder, EkXmlItem& element) {
  CreateIn(context, folder, EkString(), element);
}

void RemoveShortcuts(const EkShortcutContext& context, const EkString& folder, EkXmlItem& element) {
  RemoveIn(context, folder, EkString(), folder, element);
}
