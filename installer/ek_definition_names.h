// The names a setup definition is read by, in one place for the packer's
// check, the wizard, the install and uninstall threads and the update
// installer, and the file-mode attribute's text form.
#pragma once

#include "core/ek_string.h"

#include <cstdint>

namespace EkDefinition {

// A "file" element's permission bits as octal text: "755" (or "0755"). The
// packer writes "755" for a source whose owner may execute it; without the
// attribute a file is created as any other (0666 less the umask).
inline constexpr char kMode[] = "mode";

// A folder the installation made that did not exist before it, recorded in
// "setup.state" as <createdfolder path="..."/> under the root; the uninstaller
// removes each one that is empty when it is done.
inline constexpr char kCreatedFolder[] = "createdfolder";
inline constexpr char kPath[] = "path";

// The mode of "644", "755", "0700" ... : three octal digits, or four with a
// leading 0 (no set-id or sticky bits). False for any other text.
bool ParseFileMode(const EkString& text, uint32_t* mode);

}  // namespace EkDefinition

class EkXmlItem;

namespace EkDefinition {

// Every path of a definition that the installer expands and writes to or
// opens ("destination" of "files", "copy", "shortcut" and "execute", a
// "directory"'s "default" and its <default> texts) is checked: a macro in
// braces must be a standard folder, ".exe" or an earlier or later
// "directory"'s id, and a path the installer writes to must start with a
// macro or "/" (never relative to the current directory). fail gets the
// element and the problem; a fail that returns goes on with the next path.
using PathFailure = void (*)(void* context, const EkXmlItem* item, const EkString& problem);
void CheckPaths(const EkXmlItem& root, PathFailure fail, void* context);

}  // namespace EkDefinition
