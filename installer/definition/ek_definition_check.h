// What a setup definition may hold, decided in one place: the packing tool
// refuses a definition with the line of its first mistake, and the installer
// refuses the same definition, read back from its payload, before it shows a
// page or writes anything. So whatever the packer accepts, the installer
// installs as written.
#pragma once

#include "core/ek_string.h"

#include <functional>

class EkXmlItem;

namespace EkDefinition {

// Gets the element at fault and the problem; it throws.
using DefinitionFailure = std::function<void(const EkXmlItem& item, const EkString& problem)>;

// Checks, in this order, and reports the first problem (the definition is
// read into its model once, each problem noted with its step below; the
// first of the earliest step is reported, as that step meets them):
// - the root holds only its own attributes; every flag reads "0" or "1";
// - the elements below the root are known ones, and inside "files", "dir",
//   "file", "copy", "extension", "shortcutdirectory", "shortcut", "licence",
//   "topimage", "leftimage", "directory", "configuration" and the information
//   pages only the elements and attributes the installer reads stand (besides
//   what the packer fills in); "file" and "dir" have a known "op"; a
//   "licence", "topimage" or "leftimage" is given once;
// - no file is named twice in one directory;
// - every attribute the installer cannot do without is there (a file
//   without a name stands in its group, not in a "dir"); a required
//   group or copy has a destination (the wizard's rules here and below: not
//   in an update or a package);
// - no file or folder name is absolute, holds a control character or leaves
//   its folder (NameSteps), and no file or folder is listed twice in one
//   group (names compared as the file system compares them, EntryPlaces);
// - a "mode" is a file mode; every path names known macros only and, with
//   refuseRelative, a path written to is not relative (PathProblem);
// - a group's or copy's destination, and a shown directory's defaults, are
//   no root folder nor climb above the folder of the macro they start with
//   ("{programfiles}/.."); a destination and a shortcut's
//   name no macro of a directory left out of the wizard; a shown directory's
//   defaults name no directory's macro;
// - the values: the root's "updateaddress" names no port over 65535 (nor one
//   that is no number), an "info" type is a built-in screen's, a "time" reads as
//   "YYYY-MM-DD hh:mm:ss", a group's "configurations" names configurations
//   the definition has, no two groups (no two configurations, no two
//   directories) share a name (an id, folded), a shortcut's "preset" is a
//   known one; the product's name (and "installationname") and a shown
//   directory's or configuration's name are not empty;
// - names: the product's and every "name" hold no control character; a
//   shortcut's or shortcut directory's name holds no "/" or "\" and is no
//   "." or ".."; its text, "destination" and "arguments" hold none either
//   (the text may break lines and hold tabs);
// - a shortcut's or shortcut directory's name does not start as a drive
//   does ("C:");
// - a "link" (written by the packer) stays inside its group (LinkStaysInGroup);
// - no two files install at one place: two groups or copies into one
//   folder, or a group's folders left out ("ignoresubdirs"), names compared
//   as the file system compares them;
// - a shortcut or an information page's "execute" aimed into the product's
//   folders (a "directory" macro, or a group's or copy's destination) names
//   a file or folder a group installs;
// - the names the installer gives entries beyond their own stay inside
//   their folder: an unnamed file's (its group's "path", so it stands in the
//   group itself) and a copy's extension swaps;
// - in a whole product (not an update or a package, whose groups pair by
//   position and may be empty), every group holds a "file" or "dir".
// The model read on the way is dropped (ReadDefinition keeps it).
void CheckDefinition(const EkXmlItem& root, const DefinitionFailure& fail, bool refuseRelative = true);

// Whether a link with this text at the "file" element's place stays inside
// the folder its group (or a copy, its sub-folders left out or not) installs
// into: relative, without control characters, never climbing above it, and
// its ".." steps all first (a step up after a name, which may be a link,
// would climb from wherever that leads).
bool LinkStaysInGroup(const EkXmlItem& file, const EkString& text);
// The leading ".." steps of a link's text; -1 when a ".." follows a name.
int32_t LinkStepsUp(const EkString& text);

// The installer's side: throws an EkException (EkErrStream) with the first
// problem as "<element>: problem" (a problem that starts with the element's
// name, "<configuration> needs ...", as it is).
void RefuseInvalidDefinition(const EkXmlItem& root, bool refuseRelative = true);
// That failure: it throws the problem as RefuseInvalidDefinition does.
const DefinitionFailure& InstallerFailure();

}  // namespace EkDefinition
