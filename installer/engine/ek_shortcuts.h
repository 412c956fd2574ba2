// The product's shortcuts: "shortcut" elements of the setup definition (or of
// "setup.state"), grouped by "shortcutdirectory" elements, made as desktop
// entries in the menu's applications folder or on the desktop and removed again.
//
//   <shortcut name="Manual" destination="$(main)/manual.pdf" arguments=""
//             desktop="0">description</shortcut>
//   <shortcut name="Update" preset="update"/>      setup.exe with "update"
//   <shortcutdirectory name="Tools"> ... </shortcutdirectory>
#pragma once

#include "core/ek_string.h"
#include "installer/definition/ek_definition_model.h"

#include <functional>
#include <vector>

class EkInstallJournal;
class EkXmlItem;

// What the shortcut operations take from the thread that calls them.
struct EkShortcutContext {
  // Chooses the all-users desktop (1) or the user's (0).
  bool adminRights = false;
  // The installation's main directory; presets point at its "setup.exe".
  EkString mainDirectory;
  // Expands the path macros of a "destination"; an empty function leaves it as it is.
  std::function<EkString(const EkString&)> expandPathMacros;
  // Notes the links and folders made, for undoing a failed installation; may be null.
  EkInstallJournal* journal = nullptr;
  // The product's name: a menu entry whose name does not hold it is named
  // "<product>: <name>". Empty: entries keep their names.
  EkString productName;
  // Receives every folder level made for a link (parents first); may be null.
  std::vector<EkString>* createdFolders = nullptr;
  // Receives the message, naming the file, of every link that could not be
  // written; null: such a failure throws.
  std::vector<EkString>* failures = nullptr;
};

// The menu entry's name for a shortcut named name.
EkString EkMenuEntryName(const EkString& productName, const EkString& name);

// Makes the shortcuts of the root's "shortcut" elements in folder (or on the
// desktop) as desktop entries ("<name>.desktop"), then those of its
// "shortcutdirectory" elements, also in folder, their file names prefixed by
// the directories' names ("Tools-Manual.desktop"): menus show no sub-folders.
// A missing folder is made. A program target is run, any other path (a
// document, a folder) opened by the desktop's opener. A shortcut whose target
// is neither an existing path nor an address with "://" is passed over; one
// whose folder or file cannot be written goes to the context's failures (a
// full disk throws: the installation cannot go on); a
// missing "name" or "destination", or a name that is absolute or climbs out of
// its folder (".."), throws. update-desktop-database, when on PATH, is run on
// the folder afterwards.
void CreateShortcuts(const EkShortcutContext& context, const EkString& folder,
                     const EkDefinition::ShortcutDirectory& shortcuts);
// The same for the shortcuts of element (EkDefinition::ReadShortcuts).
void CreateShortcuts(const EkShortcutContext& context, const EkString& folder, const EkXmlItem& element);

// Deletes those shortcuts, and the ".lnk"/".url" files and nested folders an
// older version made for them (inner folders first). Failures of single
// shortcuts and folders that are not empty are passed over; a
// "shortcutdirectory" without "name", or whose name leaves its folder, throws.
void RemoveShortcuts(const EkShortcutContext& context, const EkString& folder,
                     const EkDefinition::ShortcutDirectory& shortcuts);
void RemoveShortcuts(const EkShortcutContext& context, const EkString& folder, const EkXmlItem& element);

// Runs update-desktop-database on the applications folder when it is on PATH
// and the folder exists; its result is not looked at.
void EkUpdateDesktopDatabase(const EkString& folder);
