#include "installer/engine/ek_shortcuts.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/engine/ek_install_journal.h"
#include "installer/engine/ek_install_operations.h"
#include "installer/definition/ek_path_macros.h"
#include "installer/engine/ek_registry.h"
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
    EkFileSystem::CreatePath(folder, ekos::kMadeFolderMode);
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

const EkString& DirectoryName(const EkDefinition::ShortcutDirectory& directory) {
  return EkDefinition::RequiredValue(directory.hasName, directory.name, EkDefinition::kName);
}

void CreateIn(const EkShortcutContext& context, const EkString& folder, const EkString& prefix,
              const EkDefinition::ShortcutDirectory& element) {
  for (const EkDefinition::Shortcut& shortcut : element.shortcuts) {
    EkString target;
    EkString arguments;
    if (shortcut.hasPreset) {
      const EkString& preset = shortcut.preset;
      if (preset.EqualsNoCase(EkDefinition::kUninstall) || preset.EqualsNoCase(EkDefinition::kUpdate)) {
        target = EkUninstallerPath(context.mainDirectory);
        arguments = preset;
      }
    } else {
      const EkString& written =
          EkDefinition::RequiredValue(shortcut.hasDestination, shortcut.destination, EkDefinition::kDestination);
      target = context.expandPathMacros ? context.expandPathMacros(written) : written;
      if (target.Find("://") < 0) target = EkPathMacros::RequireAbsolute(target, written);
      arguments = shortcut.arguments;
    }
    if (!EkFileSystem::Exists(target) && target.Find("://") < 0) continue;

    const EkString& name = EkDefinition::RequiredValue(shortcut.hasName, shortcut.name, EkDefinition::kName);
    const EkString& description = shortcut.text;
    const bool onDesktop = shortcut.desktop;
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
      EkCatchAll(
          "Links", [&] { EkFileSystem::CreateLink(target, linkPath, arguments, description, shownName); },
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

  for (const EkDefinition::ShortcutDirectory& directory : element.directories)
    CreateIn(context, folder, PrefixedName(folder, prefix, DirectoryName(directory)), directory);
}

// Removes the entries of element: the prefixed ones in folder and, at
// oldFolder (the nested folders an older version made), its links and then
// the folders themselves when empty.
void RemoveIn(const EkShortcutContext& context, const EkString& folder, const EkString& prefix,
              const EkString& oldFolder, const EkDefinition::ShortcutDirectory& element) {
  for (const EkDefinition::Shortcut& shortcut : element.shortcuts) {
    try {
      const EkString& name = EkDefinition::RequiredValue(shortcut.hasName, shortcut.name, EkDefinition::kName);
      const bool onDesktop = shortcut.desktop;
      const EkString desktop = onDesktop ? DesktopFolder(context) : EkString();
      EkList<EkString> links;
      links.Add(onDesktop ? EkInstallOperations::ContainedPath(desktop, name)
                          : EkInstallOperations::ContainedPath(folder, PrefixedName(folder, prefix, name)));
      if (!onDesktop && oldFolder != folder) links.Add(EkInstallOperations::ContainedPath(oldFolder, name));
      for (const EkString& link : links) {
        for (const char* extension : {".desktop", ".lnk", ".url"}) EkInstallJournal::RemoveLeftovers(link + extension);
        try {
          if (context.journal != nullptr) {
            // Set aside until the run commits.
            for (const char* extension : {".desktop", ".lnk", ".url"}) context.journal->Delete(link + extension);
          } else {
            EkFileSystem::DeleteLink(link);
          }
        } catch (const EkException&) {
          // Not there in this form.
        }
      }
    } catch (const EkException&) {
      // A shortcut that is gone or cannot be deleted does not stop the others.
    }
  }

  for (const EkDefinition::ShortcutDirectory& directory : element.directories) {
    const EkString& name = DirectoryName(directory);
    const EkString old = EkInstallOperations::ContainedPath(oldFolder, name);
    RemoveIn(context, folder, PrefixedName(folder, prefix, name), old, directory);
    try {
      if (EkFileSystem::DirectoryExists(old)) {
        if (context.journal != nullptr)
          context.journal->RemoveDirectory(old);
        else
          EkFileSystem::RemoveDirectory(old);
      }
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

void CreateShortcuts(const EkShortcutContext& context, const EkString& folder,
                     const EkDefinition::ShortcutDirectory& shortcuts) {
  CreateIn(context, folder, EkString(), shortcuts);
  EkUpdateDesktopDatabase(folder);
}

void CreateShortcuts(const EkShortcutContext& context, const EkString& folder, const EkXmlItem& element) {
  CreateShortcuts(context, folder, EkDefinition::ReadShortcuts(element));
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

void RemoveShortcuts(const EkShortcutContext& context, const EkString& folder,
                     const EkDefinition::ShortcutDirectory& shortcuts) {
  RemoveIn(context, folder, EkString(), folder, shortcuts);
}

void RemoveShortcuts(const EkShortcutContext& context, const EkString& folder, const EkXmlItem& element) {
  RemoveShortcuts(context, folder, EkDefinition::ReadShortcuts(element));
}
