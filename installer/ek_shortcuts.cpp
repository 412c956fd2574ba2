#include "installer/ek_shortcuts.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/ek_definition_names.h"
#include "installer/ek_install_journal.h"
#include "installer/ek_install_operations.h"
#include "installer/ek_path_macros.h"
#include "installer/ek_registry.h"
#include "os/ek_os_files.h"
#include "os/ek_os_process.h"
#include "streams/ek_xml_item.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

EkString DesktopFolder(const EkShortcutContext& context) {
  return EkFileSystem::GetSystemPath(context.adminRights ? EkFileSystem::Folder::Desktop
                                                         : EkFileSystem::Folder::UserDesktop);
}

bool IsSet(const EkXmlItem& item, const char* attribute) {
  return item.GetAttribute(attribute, "0").ToInteger() != 0;
}

}  // namespace

namespace {

// Makes folder and its missing parents, noting each level made.
void MakeFolder(const EkShortcutContext& context, const EkString& folder) {
  std::vector<EkString> missing;
  for (EkString level = folder; !level.IsEmpty() && !EkFileSystem::DirectoryExists(level);) {
    missing.insert(missing.begin(), level);
    const EkString parent = level.FileDirectory();
    if (parent.Length() >= level.Length()) break;
    level = parent;
  }
  if (missing.empty()) return;
  if (context.journal != nullptr)
    context.journal->CreatePath(folder);
  else
    EkFileSystem::CreatePath(folder);
  if (context.createdFolders != nullptr)
    context.createdFolders->insert(context.createdFolders->end(), missing.begin(), missing.end());
}

// The menu holds no sub-folders: a shortcut inside "shortcutdirectory"
// elements lies in the menu folder itself, its file name prefixed by their
// names ("Tools-Manual"). Each name is checked to stay inside its folder.
EkString PrefixedName(const EkString& folder, const EkString& prefix, const EkString& name) {
  EkInstallOperations::ContainedPath(folder, name);
  return prefix.IsEmpty() ? name : prefix + "-" + name;
}

void CreateIn(const EkShortcutContext& context, const EkString& folder, const EkString& prefix, EkXmlItem& element) {
  EkXmlItemIterator shortcuts(&element, EkDefinition::kShortcut);
  while (EkXmlItem* shortcut = shortcuts.Next()) {
    EkString target;
    EkString arguments;
    if (shortcut->FindAttributeIndex(EkDefinition::kPreset) >= 0) {
      EkString preset = shortcut->GetAttribute(EkDefinition::kPreset);
      if (preset.EqualsNoCase(EkDefinition::kUninstall) || preset.EqualsNoCase(EkDefinition::kUpdate)) {
        target = EkUninstallerPath(context.mainDirectory);
        arguments = preset;
      }
    } else {
      const EkString written = shortcut->GetRequiredAttribute(EkDefinition::kDestination);
      target = context.expandPathMacros ? context.expandPathMacros(written) : written;
      if (target.Find("://") < 0) target = EkPathMacros::RequireAbsolute(target, written);
      arguments = shortcut->GetAttribute(EkDefinition::kArguments);
    }
    if (!EkFileSystem::Exists(target) && target.Find("://") < 0) continue;

    EkString name = shortcut->GetRequiredAttribute(EkDefinition::kName);
    EkString description = shortcut->GetText();
    const bool onDesktop = IsSet(*shortcut, EkDefinition::kDesktop);
    EkString linkFolder = onDesktop ? DesktopFolder(context) : folder;
    EkString linkPath =
        EkInstallOperations::ContainedPath(linkFolder, onDesktop ? name : PrefixedName(folder, prefix, name));
    const EkString shownName = onDesktop ? name : EkMenuEntryName(context.productName, name);
    // A link that cannot be made (its target vanished) is passed over.
    int32_t code = EkErrGeneral;
    EkString failure;
    try {
      MakeFolder(context, linkFolder);
    } catch (const EkException& e) {
      code = ekos::IsDiskFullError(ekos::LastError()) ? EkErrStream : EkErrOpen;
      failure = e.Message();
    }
    if (code == EkErrGeneral) {
      if (context.journal != nullptr) context.journal->BeforeWrite(EkFileSystem::LinkFilePath(target, linkPath));
      EkCatchAll("Links", [&] { EkFileSystem::CreateLink(target, linkPath, arguments, description, shownName); },
                 [&](const EkException& e) {
                   code = e.Code();
                   failure = e.Message();
                 });
    }
    if (code == EkErrGeneral) continue;
    // A full disk fails the installation, which is undone; any other failure
    // (a folder that cannot be written) leaves this shortcut out.
    if (code == EkErrStream || context.failures == nullptr) throw EkException(EkString(), failure, code);
    context.failures->push_back(failure);
  }

  EkXmlItemIterator directories(&element, EkDefinition::kShortcutDirectory);
  while (EkXmlItem* directory = directories.Next())
    CreateIn(context, folder, PrefixedName(folder, prefix, directory->GetRequiredAttribute(EkDefinition::kName)),
             *directory);
}

// Removes the entries of element: the prefixed ones in folder and, at
// oldFolder (the nested folders an older version made), its links and then
// the folders themselves when empty.
void RemoveIn(const EkShortcutContext& context, const EkString& folder, const EkString& prefix,
              const EkString& oldFolder, EkXmlItem& element) {
  EkXmlItemIterator shortcuts(&element, EkDefinition::kShortcut);
  while (EkXmlItem* shortcut = shortcuts.Next()) {
    try {
      const EkString name = shortcut->GetRequiredAttribute(EkDefinition::kName);
      const bool onDesktop = IsSet(*shortcut, EkDefinition::kDesktop);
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

  EkXmlItemIterator directories(&element, EkDefinition::kShortcutDirectory);
  while (EkXmlItem* directory = directories.Next()) {
    const EkString name = directory->GetRequiredAttribute(EkDefinition::kName);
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

EkString EkMenuEntryName(const EkString& productName, const EkString& name) {
  if (productName.IsEmpty() || name.ToLower().Find(productName.ToLower()) >= 0) return name;
  return productName + ": " + name;
}

void CreateShortcuts(const EkShortcutContext& context, const EkString& folder, EkXmlItem& element) {
  CreateIn(context, folder, EkString(), element);
  EkUpdateDesktopDatabase(folder);
}

void EkUpdateDesktopDatabase(const EkString& folder) {
  std::string host;
  if (!EkFileSystem::DirectoryExists(folder) || !ekos::HostPath(folder.Utf8(), &host)) return;
  if (ekos::SpawnProgram("update-desktop-database", {host}, std::string(), true) < 0) return;
  // A cache that lists no type (no entry names one) is as good as none: it
  // goes, so that the folder is left as it was, also after a run that was
  // killed between making the cache and removing it.
  std::ifstream made(host + "/mimeinfo.cache");
  for (std::string line; std::getline(made, line);)
    if (!line.empty() && line[0] != '[') return;
  made.close();
  EkCatchAll("Desktop database", [&] { EkFileSystem::Delete(EkString::CombinePath(folder, "mimeinfo.cache")); });
}

void RemoveShortcuts(const EkShortcutContext& context, const EkString& folder, EkXmlItem& element) {
  RemoveIn(context, folder, EkString(), folder, element);
}
