// The product's shortcuts: "shortcut" elements of the setup definition (or of
// "setup.state"), grouped into nested "shortcutdirectory" folders, made as
// shortcut files in the start menu or on the desktop and removed again.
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
// desktop), then those of its "shortcutdirectory" children in sub-folders it
// creates. A shortcut whose target is neither an existing path nor an address
// with "://", or whose link cannot be made, is passed over, but a link file
// that cannot be written (a full disk) throws; a missing "name"
// or "destination", a name that is absolute or climbs out of its folder
// (".."), or a folder that cannot be created, throws.
void CreateShortcuts(const EkShortcutContext& context, const EkString& folder, EkXmlItem& element);

// Deletes those shortcuts and then each shortcut folder, inner folders first.
// Failures of single shortcuts and of folders that are not empty are passed
// over; a "shortcutdirectory" without "name", or whose name leaves its folder,
// throws.
void RemoveShortcuts(const EkShortcutContext& context, const EkString& folder, EkXmlItem& element);
