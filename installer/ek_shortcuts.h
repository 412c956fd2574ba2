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

#include <functional>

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
};

// Makes the shortcuts of element's "shortcut" children in folder (or on the
// desktop) as desktop entries ("<name>.desktop"), then those of its
// "shortcutdirectory" children, also in folder, their file names prefixed by
// the directories' names ("Tools-Manual.desktop"): menus show no sub-folders.
// A shortcut whose target is neither an existing path nor an address with
// "://", or whose link cannot be made, is passed over, but a link file that
// cannot be written (a full disk) throws; a missing "name" or "destination",
// or a name that is absolute or climbs out of its folder (".."), throws.
void CreateShortcuts(const EkShortcutContext& context, const EkString& folder, EkXmlItem& element);

// Deletes those shortcuts, and the ".lnk"/".url" files and nested folders an
// older version made for them (inner folders first). Failures of single
// shortcuts and folders that are not empty are passed over; a
// "shortcutdirectory" without "name", or whose name leaves its folder, throws.
void RemoveShortcuts(const EkShortcutContext& context, const EkString& folder, EkXmlItem& element);
