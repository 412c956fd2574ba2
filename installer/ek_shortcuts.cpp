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

void CreateShortcuts(const EkShortcutContext& context, const EkString& folder, EkXmlItem& element) {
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
    EkString linkFolder = IsSet(*shortcut, "desktop") ? DesktopFolder(context) : folder;
    EkString linkPath = EkInstallOperations::ContainedPath(linkFolder, name);
    // No such folder (a user without a desktop): no link, as for a link that cannot be made.
    if (!EkFileSystem::DirectoryExists(linkFolder)) continue;
    if (context.journal != nullptr) context.journal->BeforeWrite(EkFileSystem::LinkFilePath(target, linkPath));
    // A link that cannot be made is passed over; one whose file cannot be
    // written (a full disk) fails the installation.
    bool writeFailed = false;
    EkString failure;
    EkCatchAll("Links", [&] { EkFileSystem::CreateLink(target, linkPath, arguments, description); },
               [&](const EkException& e) {
                 writeFailed = e.Code() == EkErrStream || e.Code() == EkErrOpen;
                 failure = e.Message();
               });
    if (writeFailed) throw EkException(EkString(), failure, EkErrStream);
  }

  EkXmlItemIterator directories(&element, "shortcutdirectory");
  while (EkXmlItem* directory = directories.Next()) {
    EkString path = EkInstallOperations::ContainedPath(folder, directory->GetRequiredAttribute("name"));
    if (context.journal != nullptr)
      context.journal->CreatePath(path);
    else
      EkFileSystem::CreatePath(path);
    CreateShortcuts(context, path, *directory);
  }
}

void RemoveShortcuts(const EkShortcutContext& context, const EkString& folder, EkXmlItem& element) {
  EkXmlItemIterator shortcuts(&element, "shortcut");
  while (EkXmlItem* shortcut = shortcuts.Next()) {
    try {
      EkString name = shortcut->GetRequiredAttribute("name");
      EkString linkFolder = IsSet(*shortcut, "desktop") ? DesktopFolder(context) : folder;
      EkString link = EkInstallOperations::ContainedPath(linkFolder, name);
      EkInstallJournal::RemoveLeftovers(link + ".lnk");
      EkInstallJournal::RemoveLeftovers(link + ".url");
      EkFileSystem::DeleteLink(link);
    } catch (const EkException&) {
      // A shortcut that is gone or cannot be deleted does not stop the others.
    }
  }

  EkXmlItemIterator directories(&element, "shortcutdirectory");
  while (EkXmlItem* directory = directories.Next()) {
    EkString path = EkInstallOperations::ContainedPath(folder, directory->GetRequiredAttribute("name"));
    RemoveShortcuts(context, path, *directory);
    try {
      EkFileSystem::RemoveDirectory(path);
    } catch (const EkException&) {
      // Not empty (foreign files) or missing: the folder stays.
    }
  }
}
