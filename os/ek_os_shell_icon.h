// The shell's file icons, stood in for: a generic drive, folder or document
// image drawn in code at 16 or 32 pixels, handed out as a new icon handle.
#pragma once

#include "os/ek_os_window.h"

#include <string>

namespace ekos {

// A new icon (the caller destroys it with DestroyIcon) for the item at a
// logical path: a drive ("X:" or "X:/"), a directory or a file; small (16
// pixels) or large (32). Null for a path that names nothing, or while shell
// icons are off.
Handle ShellFileIcon(const std::string& logical, bool small);
// Tests turn the icons off, so that nodes show none.
void EnableShellIcons(bool on);
bool ShellIconsEnabled();

}  // namespace ekos
